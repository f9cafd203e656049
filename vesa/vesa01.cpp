// The VESA kernel: its flag word.
#include "vesa/vesa01.h"

#include "debug/debug.h"

static const char* const SOURCE = "vesa\\vesa01";

uint16_t vesaFlags = 0;

void VESA_setFlag(uint16_t bits)
{
    vesaFlags |= bits;
    if (vesaFlags & kVesaLog) debug_logHex("VESA", SOURCE, __LINE__, "Flag set:", bits);
}

void VESA_unsetFlag(uint16_t bits)
{
    vesaFlags &= uint16_t(~bits);
    if (vesaFlags & kVesaLog) debug_logHex("VESA", SOURCE, __LINE__, "Flag unset:", bits);
}
