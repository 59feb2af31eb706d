// Fuzzes the readers of what the install pipeline's children and toolchain packs write: the output
// line and its progress fields, and the descriptor's version. None may crash, hang or throw.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/install/child_runner.h"
#include "launcher/install/toolchain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)read_output_line(std::string(text));
    std::string out;
    json_str(text, "message", out);
    (void)progress_fraction(text);
    (void)descriptor_version(text);
    (void)version_numbers(text);
    return 0;
}
