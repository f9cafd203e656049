// The intro's music: starts the music kit, loads the module through the pak
// archive, starts and stops playback, and once a frame reads the position
// heard, which the scene timeline follows.  Each read is also shown on the
// debug monitor (column 70 of rows 1 to 4).
#pragma once

#include <cstdint>

struct MusicPosition {
    int32_t order;    // index in the order list of the pattern heard
    int32_t row;      // row in that pattern
    int32_t counter;  // time since playback started, 70 counts a second
};

// 0 ready; -1 the kit did not start.  setup = 1 shows the kit's set-up.
int music_init(int setup);
// 0 loaded; -1 the file cannot be read; the kit loader's negative code
// (-26 not a module, -27 unplayable) when it refuses the module, with
// everything taken given back.
int music_load(const char* fileName);
// Nonzero when playback started.
int music_play(void);
void music_getPosition(MusicPosition* position);
// Nonzero once the music heard is past the end of the song (the kit plays
// it again from its restart position): no later position of it will come.
int music_ended(void);
// The kit's result of freeing the module.
int music_stop(void);
// The kit's result of closing.
int music_shutdown(void);
