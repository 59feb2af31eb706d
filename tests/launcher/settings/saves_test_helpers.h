// Helpers for the tests of memory cards, save import, quick saves and crash reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/launcher/support/scratch.h"

namespace saves_test {

using test_support::ScratchDir;
using test_support::write_file;

// A file under tests/fixtures.
std::filesystem::path fixture(const std::string& relative);
// Whole files as byte vectors (card images); write_bytes creates the parent folders.
std::vector<uint8_t> read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// Sets a file's last write time to Unix seconds plus nanoseconds.
void set_write_time(const std::filesystem::path& file, int64_t seconds, int64_t nanoseconds = 0);

// Card images built in place: directory frame i at i × 128, block b at b × 8192.
uint8_t* dir_frame(std::vector<uint8_t>& card, int frame);
void set_dir_frame(std::vector<uint8_t>& card, int frame, uint8_t state, uint32_t size, uint16_t link,
                   const std::string& name = "");
// Fills block b with `fill`, with "SC" and a plain title at its start when the title is not empty.
void set_block(std::vector<uint8_t>& card, int block, uint8_t fill, const std::string& title = "");
// True when byte 127 of every frame of the directory block is the XOR of its bytes 0 to 126.
bool directory_checksums_ok(const std::vector<uint8_t>& card, int first_frame = 0, int last_frame = 15);

}  // namespace saves_test
