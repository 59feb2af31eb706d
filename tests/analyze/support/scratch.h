// Test support shared by every analysis-tool test program: a scratch folder that goes away with the
// test, and the disassembly binutils gives for a block of words (the reference nobody here wrote).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace analyze_test {

// A fresh folder under the system's temporary folder, removed with everything in it when the test ends.
// Its name is random and made exclusively, so tests running in parallel never share one.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes the bytes to a file of that name in the folder; its path.
    std::filesystem::path write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& file);

// `mipsel-linux-gnu-objdump -D -z -b binary -m mips:3000 -EL -M no-aliases` of the words placed at
// `base`, as it printed it; fails the test when objdump cannot be run.
std::string objdump_words(const std::vector<std::uint32_t>& words, std::uint32_t base);

}  // namespace analyze_test
