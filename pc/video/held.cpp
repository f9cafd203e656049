/*
 * Moves each packet's reference into one the list owns, keeping a byte total in step.
 */
#include "pc/video/held.h"

bool held_keep(HeldPackets* held, AVPacket* packet, size_t limit) {
    AVPacket* kept = av_packet_alloc();
    av_packet_move_ref(kept, packet);
    held->packets.push_back(kept);
    held->bytes += size_t(kept->size);
    // Strictly over: exactly `limit` bytes gives false, and the packet stays held either way.
    return held->bytes > limit;
}

void held_clear(HeldPackets* held) {
    // The vector holds bare pointers, so clearing alone would leak them.
    for (AVPacket*& packet : held->packets) av_packet_free(&packet);
    held->packets.clear();
    held->bytes = 0;
}
