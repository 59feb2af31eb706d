// Output files of the analysis tool: the one way every writer opens, fills and closes a file, the
// JSON text helpers, and the JSON documents of --out (analysis.json, edges.json, indirect.json,
// refs.json).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace Quillfer::Analysis {

struct AnalysisDb;

// One output file while it is written. A new or regular file is written to a temporary sibling that
// close_out renames over it, so a failed write leaves any earlier file whole; a device, FIFO or
// symbolic link is written in place. Destroying an OutFile that was not closed discards the temporary.
class OutFile {
public:
    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    std::ostream& stream() { return stream_; }

private:
    friend bool open_out(const std::filesystem::path& path, OutFile& out, std::string& err);
    friend bool close_out(OutFile& out, std::string& err);
    void discard();

    std::ofstream stream_;
    std::filesystem::path path_;
    std::filesystem::path temp_;  // empty when writing in place
};

// Creates the missing folders above path (errors ignored) and opens the file for binary writing,
// replacing any content. False with "cannot write <path>" in err when it cannot be opened.
bool open_out(const std::filesystem::path& path, OutFile& out, std::string& err);

// Flushes and closes the file and puts it in place. False with "cannot write <path>" in err when any
// byte did not reach the file; the writer must then not report the file as written.
bool close_out(OutFile& out, std::string& err);

// The JSON-escaped body of a string (no quotes); bytes from 0x20 up, UTF-8 included, pass unchanged.
std::string json_escape(std::string_view text);

// text escaped and between double quotes.
std::string q(std::string_view text);

// Names of the registers set in mask, in register order, joined by "|" (register 30 is "fp").
std::string saved_regs_str(std::uint32_t mask);

// Writes analysis.json, edges.json, indirect.json and, when write_refs, refs.json into dir (created
// when missing). False with "cannot write <file>" in err at the first file that fails; the documents
// written before it stay.
bool write_json_bundle(const AnalysisDb& db, const std::filesystem::path& dir, bool write_refs,
                       std::string& err);

}  // namespace Quillfer::Analysis
