// Runs a piece of drawing under each form of the pixel loops the processor
// has and under the plain loops, to hold every form to the plain one.
#pragma once

#include <vector>

#include "bitmap/lanes.h"

// Every target this build made that the processor runs (Highway's own
// fallback among them), best last.
inline std::vector<int64_t> vectorLanes()
{
    return lanes_targets();
}

// draw() run under `form`, the active form restored after.
template <typename Draw>
void drawWith(int64_t form, Draw draw)
{
    const int64_t was = lanes_active();
    lanes_use(form);
    draw();
    lanes_use(was);
}
