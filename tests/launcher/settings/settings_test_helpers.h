// Test helpers for the game settings: a scratch project with build folders, golden files, and Debian's
// Python parsing a written file back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "tests/launcher/support/failing_writes.h"
#include "tests/launcher/support/scratch.h"

namespace settings_test {

// The settings tests read them unqualified.
using test_support::FileSizeLimit;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::temporary_files;
using test_support::write_file;

// A game whose project lies in root/"game": the named build folders get the build marker, and the first
// of them also the game program, so it becomes GameEntry::build_dir.
GameEntry make_game(const std::filesystem::path& root, const std::vector<std::string>& marked_dirs,
                    const std::string& id = "vm1", const std::string& title = "Vexmoor I");

// Every LF turned into CR LF.
std::string crlf(const std::string& text);

// A file under tests/fixtures/settings.
std::filesystem::path fixture(const std::string& relative);

// The file parsed by /usr/bin/python3 (tomllib for "toml", configparser for "ini"), as lines
// "table.key=<json value>"; false with Python's message in out when it does not parse.
bool python_parse(const std::string& kind, const std::filesystem::path& file, std::string& out);

// The lines of a text file of names (one per line).
std::vector<std::string> read_name_list(const std::filesystem::path& file);

}  // namespace settings_test
