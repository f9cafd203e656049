// The particle field of orders 4 to 11: a title picture with a cloud of 49
// glowing points turning in 3D, each point the particle sprite scaled by its
// depth and added with saturation.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

// The two title pictures (320x240x16), kept loaded until the exit: the show
// also uses them as slides.
extern Bitmap titlePictures[2];

// 0; -1 the sprite cannot be loaded; -2 a title picture cannot be loaded
// (or is not 320x240); -3 no memory for the cloud.
int particle_init(void);
// Overwrites the whole 320x240x16 frame: phase is order - 4, time the music
// counter since the scene began.
void particle_draw(Bitmap* frame, int32_t phase, int32_t row, int32_t time);
void particle_free(void);

// Puts a sprite scaled by `scale` with its top-left corner at (x, y), adding
// every nonzero source pixel onto the destination with saturation.
void particle_putScaled(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight,
                        uint16_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                        int32_t x, int32_t y, float scale);
