#include "bitmap/lanes.h"

#include <algorithm>

#include <hwy/highway.h>
#include <hwy/targets.h>

// With more than one target Highway dispatches at run time through its
// library, whose mock of the processor's targets narrows the choice; with
// one (WebAssembly, where the page links no libhwy) that target is all
// there is.
#define LANES_DISPATCHED ((HWY_TARGETS & (HWY_TARGETS - 1)) != 0)

std::vector<int64_t> lanes_targets(void)
{
#if !LANES_DISPATCHED
    return {HWY_STATIC_TARGET};
#else
    // Highway lists them best first; the processor's own, with no mock.
    // Its one-lane fallback (HWY_SCALAR, where GCC before 12.3 miscompiles
    // the 128-bit emulation) runs the plain loops: it is no form of its own.
    const int64_t narrowed = lanes_active();
    hwy::SetSupportedTargetsForTest(0);
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    std::erase(targets, HWY_SCALAR);
    std::reverse(targets.begin(), targets.end());
    if (narrowed != LANES_PLAIN && (targets.empty() || narrowed != targets.back()))
        hwy::SetSupportedTargetsForTest(narrowed);
    return targets;
#endif
}

// Kept here: asking Highway costs a look at the processor each time.
static int64_t activeForm = [] {
    const std::vector<int64_t> targets = lanes_targets();
    return targets.empty() ? LANES_PLAIN : targets.back();
}();

int64_t lanes_active(void)
{
    return activeForm;
}

int lanes_use(int64_t form)
{
    if (form != LANES_PLAIN) {
        const std::vector<int64_t> targets = lanes_targets();
        if (std::find(targets.begin(), targets.end(), form) == targets.end())
            return -1;
#if LANES_DISPATCHED
        // HWY_DYNAMIC_DISPATCH takes the best target the mock allows.
        hwy::SetSupportedTargetsForTest(form == targets.back() ? 0 : form);
#endif
    }
    activeForm = form;
    return 0;
}

const char* lanes_name(int64_t form)
{
    return form == LANES_PLAIN ? "plain" : hwy::TargetName(form);
}
