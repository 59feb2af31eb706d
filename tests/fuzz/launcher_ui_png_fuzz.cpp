// Fuzzes the PNG decoder behind the emblem and the covers: no bytes may crash or hang it, and a picture
// it accepts has exactly width x height x 4 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "launcher/ui/model/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Image image;
    if (decode_png(std::span(data, size), image) &&
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        std::abort();
    return 0;
}
