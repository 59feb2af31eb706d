// Names of the console BIOS functions reached through the dispatch vectors 0xA0, 0xB0 and 0xC0.
#pragma once

#include <cstdint>
#include <string_view>

namespace Quillfer::Analysis {

// The name of function `number` of dispatch vector 0xA0, 0xB0 or 0xC0; the empty text for another
// vector, a number past the vector's table, or a number the BIOS leaves unnamed. The text is static.
std::string_view bios_call_name(std::uint32_t vector, std::uint32_t number);

}  // namespace Quillfer::Analysis
