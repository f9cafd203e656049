// Packets held in memory until the file's header is written (it waits for
// a program's captions and the music's start), within a bound.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstddef>
#include <vector>

struct HeldPackets {
    std::vector<AVPacket*> packets;  // in the order they came
    size_t bytes = 0;                // their data's
};

// Takes `packet`'s data (the packet is left empty) after the others; true
// once they hold more than `limit` bytes: the header is to be written
// without waiting longer.
bool held_keep(HeldPackets* held, AVPacket* packet, size_t limit);
// Frees what is held.
void held_clear(HeldPackets* held);
