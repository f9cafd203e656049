// Segments coded side by side (see segments.h).  A worker takes the oldest
// segment no one codes yet, even while it is still being filled, and codes
// its frames as they come; its packets wait in the segment until every
// segment before it is written.  Whichever thread adds packets writes what
// may go, one thread at a time: a video packet once the sound has reached
// its time (or ended), a sound packet once the video has.

#include "pc/video/segments.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "pc/video/frame.h"

struct Segment {
    std::deque<std::pair<int64_t, SharedPicture>> frames;  // to code, in order
    bool full = false;   // no more frames come
    bool taken = false;  // a worker codes it
    bool coded = false;  // every packet is out of its encoder
    std::deque<AVPacket*> packets;  // in videoTimeBase
};

struct SegmentPool {
    SegmentSettings settings;
    std::mutex lock;
    std::condition_variable changed;
    // Oldest first; a segment leaves once all its packets are written.
    std::deque<std::unique_ptr<Segment>> segments;
    std::deque<AVPacket*> audio;
    bool audioEnded = false, closing = false;
    bool stopped = false;  // the file failed: nothing more is coded or written
    bool writing = false, moreToWrite = false;
    size_t held = 0;  // bytes of pictures alive
    std::atomic<int64_t> encoded{0};
    std::string why;  // an encoder that did not open or failed, a frame not made
    std::vector<std::thread> workers;
};

namespace {

bool before(const AVPacket* a, AVRational aBase, const AVPacket* b, AVRational bBase) {
    return av_compare_ts(a->dts, aBase, b->dts, bBase) < 0;
}

// The packets that may go now, in order, taken out of their queues.
// Called with the lock held.
std::vector<AVPacket*> writable(SegmentPool* pool) {
    std::vector<AVPacket*> out;
    for (;;) {
        while (!pool->segments.empty() && pool->segments.front()->coded && pool->segments.front()->packets.empty())
            pool->segments.pop_front();
        AVPacket* video = pool->segments.empty() ? nullptr : pool->segments.front()->packets.empty()
                                                                 ? nullptr
                                                                 : pool->segments.front()->packets.front();
        bool videoEnded = pool->closing && pool->segments.empty();
        AVPacket* audio = pool->audio.empty() ? nullptr : pool->audio.front();
        // Later packets of a stream are no earlier than its first waiting:
        // one may go when the other stream's next is later, or that stream
        // has ended.
        bool takeVideo;
        if (video && audio) takeVideo = !before(audio, pool->settings.audioTimeBase, video, pool->settings.videoTimeBase);
        else if (video && pool->audioEnded) takeVideo = true;
        else if (audio && videoEnded) takeVideo = false;
        else break;
        if (takeVideo) pool->segments.front()->packets.pop_front();
        else pool->audio.pop_front();
        out.push_back(takeVideo ? video : audio);
    }
    return out;
}

// Writes what may go; a thread that comes while another writes leaves it
// to that one, which looks again before it stops.
void writeReady(SegmentPool* pool) {
    std::unique_lock<std::mutex> guard(pool->lock);
    pool->moreToWrite = true;
    if (pool->writing) return;
    pool->writing = true;
    while (pool->moreToWrite) {
        pool->moreToWrite = false;
        std::vector<AVPacket*> packets = writable(pool);
        bool stopped = pool->stopped;
        guard.unlock();
        for (AVPacket*& packet : packets) {
            if (!stopped && !pool->settings.write(pool->settings.context, packet)) stopped = true;
            av_packet_free(&packet);
        }
        guard.lock();
        if (stopped && !pool->stopped) {
            pool->stopped = true;
            pool->changed.notify_all();
        }
    }
    pool->writing = false;
}

// Nothing more is coded or written, for `why`, which the close reports.
void stopWith(SegmentPool* pool, const std::string& why) {
    std::lock_guard<std::mutex> guard(pool->lock);
    if (pool->why.empty()) pool->why = why;
    pool->stopped = true;
    pool->changed.notify_all();
}

std::string encoderError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string("the VP9 encoder failed: ") + text;
}

// The encoder's packets so far into its segment.
void takePackets(SegmentPool* pool, AVCodecContext* encoder, Segment* segment) {
    std::vector<AVPacket*> packets;
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        const int result = packet ? avcodec_receive_packet(encoder, packet) : AVERROR(ENOMEM);
        if (result != 0) {
            av_packet_free(&packet);
            if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) stopWith(pool, encoderError(result));
            break;
        }
        av_packet_rescale_ts(packet, encoder->time_base, pool->settings.videoTimeBase);
        packet->stream_index = pool->settings.videoStream;
        packets.push_back(packet);
    }
    if (packets.empty()) return;
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        segment->packets.insert(segment->packets.end(), packets.begin(), packets.end());
    }
    writeReady(pool);
}

void codeSegment(SegmentPool* pool, Segment* segment, FrameStore* store) {
    AVCodecContext* encoder = nullptr;
    {
        std::string why;
        encoder = pool->settings.openEncoder(pool->settings.context, &why);
        if (!encoder) stopWith(pool, why);
    }
    SharedPicture made;  // the picture `frame` shows
    AVFrame* frame = nullptr;
    for (;;) {
        std::pair<int64_t, SharedPicture> next;
        {
            std::unique_lock<std::mutex> guard(pool->lock);
            pool->changed.wait(guard, [&] { return !segment->frames.empty() || segment->full || pool->stopped; });
            if (segment->frames.empty() || pool->stopped) break;
            next = std::move(segment->frames.front());
            segment->frames.pop_front();
        }
        if (next.second != made) {
            frame = frames_make(store, next.second->pixels.data(), next.second->width, next.second->height);
            made = std::move(next.second);
            if (!frame) {
                stopWith(pool, "no memory for a frame");
                break;
            }
        }
        // The frame's own time on a reference of the made frame.
        AVFrame* shown = av_frame_alloc();
        int result = shown ? av_frame_ref(shown, frame) : AVERROR(ENOMEM);
        if (result == 0) {
            shown->pts = next.first;
            result = avcodec_send_frame(encoder, shown);
        }
        av_frame_free(&shown);
        if (result < 0) {
            stopWith(pool, encoderError(result));
            break;
        }
        ++pool->encoded;
        takePackets(pool, encoder, segment);
    }
    made.reset();
    if (encoder) {
        avcodec_send_frame(encoder, nullptr);
        takePackets(pool, encoder, segment);
        avcodec_free_context(&encoder);
    }
    // A stopped pool's frames, not coded: their pictures leave the store
    // under its lock, so after the guard is gone.
    std::deque<std::pair<int64_t, SharedPicture>> dropped;
    std::lock_guard<std::mutex> guard(pool->lock);
    dropped.swap(segment->frames);
    segment->coded = true;
    pool->changed.notify_all();
}

void work(SegmentPool* pool) {
    FrameStore store{pool->settings.frameWidth, pool->settings.frameHeight, {}};
    for (;;) {
        Segment* segment = nullptr;
        {
            std::unique_lock<std::mutex> guard(pool->lock);
            auto untaken = [&] {
                for (auto& s : pool->segments)
                    if (!s->taken) return s.get();
                return static_cast<Segment*>(nullptr);
            };
            pool->changed.wait(guard, [&] { return untaken() || pool->closing; });
            segment = untaken();
            if (!segment) break;
            segment->taken = true;
        }
        codeSegment(pool, segment, &store);
        writeReady(pool);
    }
    frames_free(&store);
}

}  // namespace

SegmentPool* segments_open(const SegmentSettings& settings) {
    SegmentPool* pool = new SegmentPool;
    pool->settings = settings;
    for (int i = 0; i < std::max(1, settings.workers); ++i) pool->workers.emplace_back(work, pool);
    return pool;
}

SharedPicture segments_picture(SegmentPool* pool, std::vector<uint32_t>&& pixels, int width, int height) {
    size_t bytes = pixels.size() * sizeof(uint32_t);
    {
        std::unique_lock<std::mutex> guard(pool->lock);
        pool->changed.wait(guard, [&] { return pool->held <= pool->settings.pictureBytes || pool->stopped; });
        pool->held += bytes;
    }
    auto* picture = new SegmentPicture{std::move(pixels), width, height};
    // Its bytes leave the store when its last frame is coded.
    return SharedPicture(picture, [pool, bytes](const SegmentPicture* gone) {
        delete gone;
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->held -= bytes;
        pool->changed.notify_all();
    });
}

void segments_frame(SegmentPool* pool, int64_t number, const SharedPicture& picture) {
    std::lock_guard<std::mutex> guard(pool->lock);
    if (pool->stopped) return;
    int64_t length = std::max(1, pool->settings.length);
    if (number % length == 0 || pool->segments.empty()) {
        if (!pool->segments.empty()) pool->segments.back()->full = true;
        pool->segments.push_back(std::make_unique<Segment>());
    }
    pool->segments.back()->frames.emplace_back(number, picture);
    pool->changed.notify_all();
}

void segments_audio(SegmentPool* pool, AVPacket* packet) {
    AVPacket* kept = av_packet_clone(packet);
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->audio.push_back(kept);
    }
    writeReady(pool);
}

int64_t segments_encoded(const SegmentPool* pool) { return pool->encoded.load(); }

int segments_close(SegmentPool* pool, std::string* why) {
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        if (!pool->segments.empty()) pool->segments.back()->full = true;
        pool->closing = true;
        pool->audioEnded = true;
        pool->changed.notify_all();
    }
    for (std::thread& worker : pool->workers) worker.join();
    writeReady(pool);
    for (auto& segment : pool->segments)
        for (AVPacket*& packet : segment->packets) av_packet_free(&packet);
    for (AVPacket*& packet : pool->audio) av_packet_free(&packet);
    int result = pool->why.empty() ? 0 : -1;
    if (result) *why = pool->why;
    delete pool;
    return result;
}

AVFrame* frames_make(FrameStore* store, const uint32_t* pixels, int width, int height) {
    AVFrame* frame = nullptr;
    for (AVFrame* spare : store->frames)
        if (av_frame_is_writable(spare)) {
            frame = spare;
            break;
        }
    if (!frame) {
        frame = av_frame_alloc();
        if (!frame) return nullptr;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = store->width;
        frame->height = store->height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return nullptr;
        }
        store->frames.push_back(frame);
    }
    YuvPlanes planes = {{frame->data[0], frame->data[1], frame->data[2]},
                        {frame->linesize[0], frame->linesize[1], frame->linesize[2]}};
    frame_make(pixels, width, height, store->width, store->height, planes);
    return frame;
}

void frames_free(FrameStore* store) {
    for (AVFrame*& frame : store->frames) av_frame_free(&frame);
    store->frames.clear();
}
