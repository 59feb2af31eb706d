// Texture upload, cover drawing and clearing the frame.
#include "launcher/ui/image.h"

#include <cstdint>

#include <SDL2/SDL_opengl.h>

Texture make_texture(const Image& image) {
    // Only emptiness is checked here: pixels must hold width * height * 4 bytes, since GL reads
    // that many (16 for a 2 x 2 image). GL copies them, so the image may be freed afterwards.
    if (image.pixels.empty() || image.width <= 0 || image.height <= 0) return {};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default minifying filter expects mipmaps; none are uploaded, so without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    return {name, image.width, image.height};
}

void release_texture(Texture& texture) {
    if (texture.id != 0) {
        const GLuint name = texture.id;
        glDeleteTextures(1, &name);
    }
    // Clearing the id makes a second release harmless, but other copies of this Texture still hold
    // the deleted name.
    texture = {};
}

ImTextureID texture_id(const Texture& texture) {
    // The id is a number carried in a pointer type, widened first to pointer size; it must never
    // be dereferenced.
    return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture.id));
}

void draw_cover(ImDrawList* draw_list, const Texture& texture, ImVec2 p_min, ImVec2 p_max, ImU32 tint) {
    const float w = p_max.x - p_min.x;
    const float h = p_max.y - p_min.y;
    // The draw list only records the id, so the texture must outlive the frame's rendering.
    if (texture.id == 0 || w <= 0 || h <= 0) return;
    const CoverUv uv = cover_uv(w, h, static_cast<float>(texture.width), static_cast<float>(texture.height));
    draw_list->AddImage(texture_id(texture), p_min, p_max, ImVec2(uv.u0, uv.v0), ImVec2(uv.u1, uv.v1), tint);
}

void clear_frame(int width, int height, const ImVec4& colour) {
    glViewport(0, 0, width, height);
    glClearColor(colour.x, colour.y, colour.z, colour.w);
    glClear(GL_COLOR_BUFFER_BIT);
}
