// Pictures as the launcher keeps them: decoded RGBA8 images, the uploaded textures that stand for them,
// the centre crop that fits a picture into a rectangle, and the local date texts shown beside them.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// A decoded picture: RGBA8, rows top to bottom; no pixels means no image.
struct Image {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// An uploaded picture: the OpenGL texture name (0 = none) and its pixel size.
struct Texture {
    uint32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Decodes PNG bytes (any colour type) into `image`; false, and `image` untouched, when they do not decode.
bool decode_png(std::span<const uint8_t> bytes, Image& image);

// Reads and decodes the PNG file; false, and `image` untouched, when it cannot be read or decoded.
bool load_png(const std::filesystem::path& path, Image& image);

// Texture coordinates of the part of a picture that fills a rectangle without distortion.
struct CoverUv {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// The centre crop of a tex_w x tex_h picture for a rect_w x rect_h rectangle: a wider picture loses
// equal strips left and right, a taller one top and bottom. Full coordinates when a size is not positive.
CoverUv cover_uv(float rect_w, float rect_h, float tex_w, float tex_h);

// The local time of `time` (seconds since 1970) formatted with strftime; "" when it cannot be converted.
std::string date_text(int64_t time, const char* format);
