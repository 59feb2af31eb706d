// Pictures on the screen: uploading an image as a texture, drawing a texture cropped to a rectangle,
// and clearing the frame. The only file of the interface that makes GL calls.
#pragma once

#include <imgui.h>

#include "launcher/ui/model/picture.h"

// Uploads the image as a 2D texture with linear filters and clamped edges; {0, 0, 0} for an empty image.
Texture make_texture(const Image& image);

// Deletes the texture (nothing for id 0) and sets it to {0, 0, 0}.
void release_texture(Texture& texture);

// The texture as Dear ImGui names it.
ImTextureID texture_id(const Texture& texture);

// Draws the texture over p_min..p_max with the centre crop and the tint; nothing for id 0 or an empty
// rectangle.
void draw_cover(ImDrawList* draw_list, const Texture& texture, ImVec2 p_min, ImVec2 p_max, ImU32 tint);

// Sets the viewport to the whole drawable of width x height pixels and clears it to `colour`.
void clear_frame(int width, int height, const ImVec4& colour);
