// The intro's nine pictures, drawn from code.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

// A finished picture in full colour, width x height.
struct Picture {
    int width, height;
    std::vector<Rgb> pixels;
};

// The four party photographs, 320x240; number 1 to 4.
Picture draw_photo(int number);
// The two title pictures, 320x240; number 1 or 2.
Picture draw_title(int number);
// The floor (1) and ceiling (2) textures, 256x256, tiling seamlessly.
Picture draw_plane(int number);
// The particle sprite's brightness, size x size, 0 (outside) to 1.
std::vector<float> draw_particle(int size);

// Letters through FreeType: a coverage mask (0..1) of the canvas's fine
// size with `text` drawn in the font found by fontconfig for `family`
// (e.g. "DejaVu Sans:bold"), `pixels` high (final-picture units), centred
// on x and with its baseline at y.
std::vector<float> text_mask(const Canvas& canvas, const std::string& family, const std::string& text, float pixels,
                             float x, float baseline, float tracking = 0);
// Gives back the fonts and FreeType's and fontconfig's state.
void letters_finish();
// Paints the mask onto the canvas with `paint`, blended by coverage.
void paint_mask(Canvas& canvas, const std::vector<float>& mask, const Canvas::Shader& paint, float alpha = 1);
// Box blur (three passes) of a fine mask, radius in fine pixels.
std::vector<float> blur_mask(const Canvas& canvas, const std::vector<float>& mask, int radius);
