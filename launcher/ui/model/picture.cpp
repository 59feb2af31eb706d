// PNG decoding through stb_image, the cover crop and local date texts.
#include "launcher/ui/model/picture.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <string_view>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
// covers and thumbnails are far smaller; a larger claim would only cost memory
#define STBI_MAX_DIMENSIONS 8192
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#include "launcher/platform/local_time.h"

namespace {

uint32_t read_be32(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | static_cast<uint32_t>(bytes[at + 3]);
}

// Refused before stb_image sees them: an empty image-data chunk before any image data (stb copies it to
// a null buffer, which the compiler may take as proof the buffer exists and drop stb's own "no image
// data" check), and a chunk claiming more bytes than the file holds (stb sizes its buffer from the claim,
// up to 2 GiB, before it finds the data missing). Anything else about the chunks is left to stb.
bool png_chunks_refused(std::span<const uint8_t> bytes) {
    std::size_t at = 8;  // after the signature
    bool image_data = false;
    while (at + 8 <= bytes.size()) {
        const uint32_t length = read_be32(bytes, at);
        if (length > bytes.size() - at - 8) return true;
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (type == "IDAT") {
            if (length == 0 && !image_data) return true;
            image_data = true;
        }
        if (type == "IEND") return false;
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

}  // namespace

bool decode_png(std::span<const uint8_t> bytes, Image& image) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    if (png_chunks_refused(bytes)) return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (data == nullptr) return false;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    image.pixels.assign(data, data + size);
    image.width = width;
    image.height = height;
    stbi_image_free(data);
    return true;
}

bool load_png(const std::filesystem::path& path, Image& image) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return false;
    return decode_png(bytes, image);
}

CoverUv cover_uv(float rect_w, float rect_h, float tex_w, float tex_h) {
    CoverUv uv;
    if (rect_w <= 0 || rect_h <= 0 || tex_w <= 0 || tex_h <= 0) return uv;
    const float r = rect_w / rect_h;
    const float t = tex_w / tex_h;
    if (t > r) {
        uv.u0 = (1 - r / t) * 0.5f;
        uv.u1 = uv.u0 + r / t;
    } else {
        uv.v0 = (1 - t / r) * 0.5f;
        uv.v1 = uv.v0 + t / r;
    }
    return uv;
}

std::string date_text(int64_t time, const char* format) {
    const std::optional<std::tm> local = platform::local_time(time);
    if (!local) return "";
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &*local);
    return std::string(buffer, n);
}
