// Scratch folders and the objdump reference for the analysis-tool tests.
#include "tests/analyze/support/scratch.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace analyze_test {

// Turns instruction words into objdump's text by way of a temporary file, and supplies the folder
// and file helpers for it. objdump_words packs the words into bytes, stores them through
// ScratchDir::write, then collects the command's standard output from a pipe. The failures checked
// here are recorded as non-fatal gtest failures, so the caller still gets a value and runs on.
ScratchDir::ScratchDir() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        path_ = base / fmt::format("quillfer-analyze-test-{:08x}{:08x}", random(), random());
        std::error_code ec;
        if (fs::create_directory(path_, ec)) return;  // false: the name is taken, draw another
        // A real error would probably recur with another name, so it ends the loop; path_ then
        // names a folder that was not made.
        if (ec) {
            ADD_FAILURE() << "cannot make a scratch folder in " << base << ": " << ec.message();
            return;
        }
    }
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path ScratchDir::write(const std::string& name, std::string_view bytes) const {
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the stream state tested next.
    out.close();
    EXPECT_TRUE(out) << "cannot write " << file;
    return file;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string objdump_words(const std::vector<std::uint32_t>& words, std::uint32_t base) {
    ScratchDir scratch;
    std::string bytes;
    for (std::uint32_t w : words) {
        // Low byte first, to match -EL: 0x3C088001 becomes 01 80 08 3C.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(w >> shift));
    }
    const fs::path file = scratch.write("words.bin", bytes);
    // -z: objdump would otherwise fold runs of zero words into "..."
    const std::string command = fmt::format(
        "mipsel-linux-gnu-objdump -D -z -b binary -m mips:3000 -EL -M no-aliases --adjust-vma={:#x} '{}'",
        base, file.string());
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    // pclose waits for the command and gives its exit status; scratch must outlive it, since
    // objdump reads the file there.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

}  // namespace analyze_test
