// Runs a piece of drawing under each vector form the processor has and
// under the plain loops, to hold every form to the plain one.
#pragma once

#include <vector>

#include "bitmap/lanes.h"

// The vector forms this processor can run; the active form is left as it
// was.
inline std::vector<Lanes> vectorLanes()
{
    const Lanes was = lanes_active();
    std::vector<Lanes> forms;
    for (Lanes lanes : {LANES_SSE2, LANES_AVX2, LANES_AVX512})
        if (lanes_use(lanes) == 0)
            forms.push_back(lanes);
    lanes_use(was);
    return forms;
}

inline bool processorRuns(Lanes lanes)
{
    for (Lanes form : vectorLanes())
        if (form == lanes)
            return true;
    return false;
}

// draw() run under `lanes`, the active form restored after.
template <typename Draw>
void drawWith(Lanes lanes, Draw draw)
{
    const Lanes was = lanes_active();
    lanes_use(lanes);
    draw();
    lanes_use(was);
}
