// The show: nine scenes on the music, from the title fade-in to the held
// last frame.  Every frame is composed whole in frameBuffer and presented;
// the scenes follow only the music position read after each frame.
#pragma once

// Starts the music and runs the scenes until the music leaves the last
// scene (order 31, or wrapped to 12 or less) or a key is waiting.  main
// calls it once, after intro_load succeeded, and goes on with the exit.
// 0; or 1 when the music ended before the show did (the kit told the end of
// the song, or the position stood still too long), which one line on
// standard error names.
int show_run(void);
