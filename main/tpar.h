// The 3D scene of orders 13 to 20: a textured ceiling and floor scrolling
// along the line of sight, a dark horizon band, and six coloured emitters
// swinging in front of the camera, each leaving a trail of particles.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

struct TparParticle {
    int32_t x, y, z;     // world units, fixed at birth
    uint16_t life;       // 210 at birth; 0 once it has left the screen
    uint32_t birth;      // the time at birth
};

struct TparEmitter {
    int32_t x, y, z;
    int32_t baseX, baseY, baseZ;
    uint16_t colour;         // 5:6:5
    Bitmap sprite;           // the particle sprite tinted with the colour
    uint16_t* ramp;          // 64 steps of the colour, from 1/64 to full
    TparParticle* particles; // a ring of `capacity` records
    uint16_t first;          // the oldest particle that may be alive
    uint16_t next;           // where the next particle is written
    uint16_t capacity;
};

struct TparPlanes {
    const uint16_t* ceiling;   // 256x256 texture
    const uint16_t* floor;     // 256x256 texture
    uint16_t* table;           // per screen pixel: texel row << 8 | column
    uint16_t speedAcross;
    uint16_t speedAlong;
};

// 0; a failing pcx_load's code; -1 an emitter or the plane table cannot be
// made.  The floor and ceiling must be at least 256x256.
int tpar_init(void);
// Overwrites the whole 320x240x16 frame; time is the music counter since
// the scene began.
void tpar_draw(Bitmap* frame, uint32_t time);
// What tpar_draw does but for the pixels, for a frame that something else
// covers whole: the emitters move and emit, and their particles age and die
// exactly as in a drawn frame, so the frames drawn after it are the same.
void tpar_advance(uint32_t time);
void tpar_free(void);

TparEmitter* tpar_newEmitter(int32_t baseX, int32_t baseY, int32_t baseZ, uint16_t colour, uint16_t capacity);
void tpar_freeEmitter(TparEmitter* emitter);
void tpar_emit(TparEmitter* emitter, int32_t count, uint32_t time);
void tpar_drawEmitter(Bitmap* frame, TparEmitter* emitter, uint32_t time, int32_t cameraX, int32_t cameraY,
                      int32_t cameraZ);
int tpar_initPlanes(TparPlanes* planes, const uint16_t* ceiling, const uint16_t* floor, uint16_t speedAcross,
                    uint16_t speedAlong);
void tpar_drawPlanes(const TparPlanes* planes, uint16_t* frame, float position);
void tpar_freePlanes(TparPlanes* planes);

// The emitters as the last tpar_draw left them (for tests).
TparEmitter* tpar_emitter(int index);
