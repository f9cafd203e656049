// The exit sequence: back to text mode, every resource given back in a
// fixed order, the leak report, then the closing text faded in.
#pragma once

// Called once by main after the show, with the music already stopped.
void intro_exit(void);
