// Video encoded in segments side by side: the frames are cut into runs of a
// fixed number of frames, each coded from its own key frame by an encoder
// of its own, as many at once as there are workers; the packets leave in
// the stream's order, merged by time with the sound's.  A key frame starts
// a stream anew, so the segments join into one stream, the same bytes
// whatever the timing: the cuts fall by frame count.  The pictures wait at
// their own size, in a bounded store, and are made into frames by the
// worker that codes them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A picture of the display, 0x00RRGGBB, shared by the frames that show it.
struct SegmentPicture {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};
using SharedPicture = std::shared_ptr<const SegmentPicture>;

struct SegmentSettings {
    int frameWidth = 0, frameHeight = 0;
    int length = 0;          // frames a segment
    int workers = 1;         // segments coded at once
    size_t pictureBytes = 0; // pictures held waiting, at most (one more is let in)
    AVRational videoTimeBase{}, audioTimeBase{};  // the packets', as `write` takes them
    int videoStream = 0;
    // A new encoder, set up as every other; null, with why, when it does not open.
    AVCodecContext* (*openEncoder)(void* context, std::string* why) = nullptr;
    // A packet in its stream's time base above, its stream set, into the file:
    // false when the file failed, and no more is written.
    bool (*write)(void* context, AVPacket* packet) = nullptr;
    void* context = nullptr;
};

struct SegmentPool;

SegmentPool* segments_open(const SegmentSettings& settings);
// The pixels as a picture to show; waits while the store is full.
SharedPicture segments_picture(SegmentPool* pool, std::vector<uint32_t>&& pixels, int width, int height);
// Frame `number` (the frames come in order, from 0) shows `picture`.
void segments_frame(SegmentPool* pool, int64_t number, const SharedPicture& picture);
// A packet of the sound (in audioTimeBase, its stream set), in
// order: it is written where it falls among the video's.
void segments_audio(SegmentPool* pool, AVPacket* packet);
// Frames handed to the encoders so far.
int64_t segments_encoded(const SegmentPool* pool);
// Codes the last frames, writes what is left (the sound ended) and frees
// the pool; 0, or -1 with why in `why` when an encoder did not open or
// failed, or a frame could not be made (a failed write is the writer's to
// tell).
int segments_close(SegmentPool* pool, std::string* why);

// Frames of one size to fill, each taken again once its encoder has let go
// of it: a new frame's pages would be mapped and cleared for every picture.
struct FrameStore {
    int width = 0, height = 0;
    std::vector<AVFrame*> frames;
};
// The picture scaled and converted into a frame of the store; null when
// there is no memory for one.
AVFrame* frames_make(FrameStore* store, const uint32_t* pixels, int width, int height);
void frames_free(FrameStore* store);
