// The VESA kernel's flag word, which every kernel module (vesa01, modes,
// direct, emulate, convert) reads at each log site and output decision.
#pragma once

#include <cstdint>

// Flag word bits.
constexpr uint16_t kVesaLog = 1;        // every kernel module writes its log lines
constexpr uint16_t kVesaNoReport = 2;   // only the banner on standard output
constexpr uint16_t kVesaEmulate = 4;    // VESA_setMode may emulate a missing mode
constexpr uint16_t kVesaQuiet = 8;      // nothing at all on standard output

extern uint16_t vesaFlags;

// flag word |= bits, flag word &= ~bits; each logs the bits.
void VESA_setFlag(uint16_t bits);
void VESA_unsetFlag(uint16_t bits);
