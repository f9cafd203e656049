// The recorder module: pictures and music of a run into one video file
// through FFmpeg's libraries.  The machine's thread only queues; one thread
// of the module scales and converts the pictures and encodes the sound,
// another feeds the video encoder, which runs on threads of its own (VP9:
// segments.cpp codes segments side by side, converting there).  The
// file, which the stand-in PC opens and closes, is written through our own
// output, so every write is checked and a failed one cuts the file back to
// the last whole fragment (MP4) or cluster (Matroska), which plays as it
// stands.

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/video/frame.h"
#include "pc/video/held.h"
#include "pc/video/module.h"
#include "pc/video/segments.h"
#include "pc/video/subtitles.h"

namespace {

enum class ItemKind { picture, musicStart, music, musicStop, captionsFollow, captions, captionsEnd };

// A caption of one track: microseconds from the music's start.
struct Cue {
    int64_t start, end;
    std::string text, webvtt;
};
struct Track {
    std::string language;
    std::vector<Cue> cues;
    size_t next = 0;  // the first cue not yet in the file
    AVStream* stream = nullptr;
};
struct Chapter {
    int64_t start, end;
    std::string title;
};

struct Item {
    ItemKind kind;
    int64_t refresh = 0;  // picture
    int width = 0, height = 0;
    bool same = false;
    std::vector<uint32_t> pixels;
    int64_t start = 0;  // musicStart
    int rate = 0, channels = 0, bits = 0;
    std::vector<uint8_t> bytes;  // music
    std::vector<Track> tracks;   // captions; captionsEnd: at `start`, a cue a track in `tracks`
    int defaultTrack = 0;
    std::vector<Chapter> chapters;
};

// Pictures of up to 720x400 wait here; past this many the machine waits
// for the encoder rather than take memory without bound.
constexpr size_t kQueueLimit = 256;
// Converted frames waiting for the video encoder, each a whole frame.
constexpr size_t kFramesAhead = 8;

struct Format {
    const char* extension;
    const char* muxer;
    AVCodecID video, audio, subtitles;
};

struct Output {
    int fd = -1;  // the caller's: written here, closed there
    int64_t position = 0;  // where the next write goes
    int64_t end = 0;       // the file's size so far
    int64_t wholeEnd = 0;  // the end of the last whole fragment or cluster
    std::atomic<bool> failed{false};
    int error = 0;
};

struct Recorder {
    VideoOptions options{};
    std::string path;
    Output out;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    int trackRate = 48000;  // audio samples a second in the file

    // Video: one encoder, or VP9 in segments coded side by side.
    SegmentPool* segments = nullptr;
    SharedPicture picture;         // the picture on screen, for the segments
    AVFrame* lastFrame = nullptr;  // its frame, for the one encoder
    FrameStore frameStore;
    int64_t nextFrame = 0;         // the next video frame's number
    std::atomic<int64_t> written{0};
    // The frames to the video encoder's thread, with their times set.
    std::mutex framesLock;
    std::condition_variable framesChanged;
    std::deque<AVFrame*> frames;
    bool framesClosing = false;
    std::thread encoder;
    // The muxer takes the packets of the encoders, the segments and the
    // captions, one at a time.
    std::mutex muxLock;
    // The header waits for the first picture, or, when captions are to
    // follow, for them and the music's start; the packets made before it
    // (by the segments too) wait here, in their encoder's times.
    const Format* kind = nullptr;
    std::atomic<bool> headerWritten{false};  // set under muxLock
    bool captionsComing = false;
    HeldPackets held;
    // The captions once given; their times in the file's once the music
    // starts.
    std::vector<Track> tracks;
    int defaultTrack = 0;
    std::vector<Chapter> chapters;
    int64_t musicFrom = -1;  // the music's start, microseconds of the file
    bool captioned = false;  // the header has the captions' streams
    int64_t end = 0;         // microseconds of the file, once it is closed
    bool closed = false;     // and closed whole

    // Audio: the track's samples go through the FIFO into the encoder.
    AVAudioFifo* fifo = nullptr;
    SwrContext* resampler = nullptr;
    bool musicPlaying = false;
    int musicBytesPerFrame = 4;
    int64_t trackFilled = 0;  // samples of the track put into the FIFO
    int64_t skip = 0;         // music samples to drop (they overlap the track)
    int64_t audioPts = 0;     // the next audio frame's time, in samples

    // The queue to the module's thread.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Item> queue;
    bool closing = false;
    bool busy = false;  // the thread works on an item
    std::thread worker;

    // A write failure, reported once.
    std::mutex failureLock;
    std::string failure;
    bool failureReported = false;
};

Recorder* rec = nullptr;

void quietLog(void*, int, const char*, va_list) {}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void setFailure(const std::string& why) {
    std::lock_guard<std::mutex> guard(rec->failureLock);
    if (rec->failure.empty()) rec->failure = why;
}

// ---------------------------------------------------------------------------
// The file.

int writePacket(void* opaque, uint8_t* data, int size) {
    Output* out = static_cast<Output*>(opaque);
    if (out->failed) return AVERROR(EIO);
    int done = 0;
    while (done < size) {
        ssize_t n = pwrite(out->fd, data + done, size_t(size - done), out->position + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out->failed = true;
            out->error = n < 0 ? errno : ENOSPC;
            return AVERROR(out->error);
        }
        done += int(n);
    }
    out->position += size;
    out->end = std::max(out->end, out->position);
    return size;
}

// A seek of libavformat's in a file of `size` bytes read or written at
// `position`.
int64_t seekIn(int64_t* position, int64_t size, int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE) return size;
    whence &= ~AVSEEK_FORCE;
    if (whence == SEEK_SET) *position = offset;
    else if (whence == SEEK_CUR) *position += offset;
    else if (whence == SEEK_END) *position = size + offset;
    else return AVERROR(EINVAL);
    return *position;
}

int64_t seekOutput(void* opaque, int64_t offset, int whence) {
    Output* out = static_cast<Output*>(opaque);
    return seekIn(&out->position, out->end, offset, whence);
}

// After a failed write: the file back to its last whole part, and one line
// for the machine to print.
void cutAfterFailure() {
    Output& out = rec->out;
    if (ftruncate(out.fd, out.wholeEnd) != 0) {
        // Nothing more can be done about a file that will not shrink.
    }
    setFailure(std::string(std::strerror(out.error)) + "; the recording is cut where it was last whole");
}

bool failed() { return rec->out.failed; }

constexpr AVRational kMicroseconds = {1, 1000000};
// The captions' streams are made with this time base.
constexpr AVRational kCueBase = {1, 1000};

// The time base a packet of stream `index` comes in: its encoder's (the
// stream's own until the header, which may change it) or, for a caption,
// kCueBase.
AVRational givenBase(int index) {
    if (index == rec->videoStream->index) return rec->video->time_base;
    if (index == rec->audioStream->index) return rec->audio->time_base;
    return kCueBase;
}

// A packet, its stream set, in the time base givenBase names, into the
// file, through the muxer's interleaving queue or, without `interleaved`,
// straight in; under muxLock.  The muxers hold a fragment (MP4) or cluster
// (Matroska) until it is complete: once a packet is through, the file holds
// whole ones only.
void writeOut(AVPacket* packet, bool interleaved) {
    av_packet_rescale_ts(packet, givenBase(packet->stream_index), rec->format->streams[packet->stream_index]->time_base);
    int result = interleaved ? av_interleaved_write_frame(rec->format, packet) : av_write_frame(rec->format, packet);
    if (result >= 0) avio_flush(rec->format->pb);
    if (failed()) {
        cutAfterFailure();
    } else if (result < 0) {
        // A packet the muxer refuses: what is written stays whole, and the
        // run says the recording ends there.
        rec->out.failed = true;
        if (ftruncate(rec->out.fd, rec->out.wholeEnd) != 0) {
            // Nothing more can be done about a file that will not shrink.
        }
        setFailure("the muxer refused a packet: " + avError(result) + "; the recording is cut where it was last whole");
    } else {
        rec->out.wholeEnd = rec->out.end;
    }
}

void beginWithHeld(bool withCaptions);

// What waits for the captions before the header is begun without them: the
// show not started after as long at its menu or never (a run that stops
// before it) would hold the whole recording in memory.
constexpr size_t kHeldLimit = size_t(64) << 20;

// A packet, its stream set, in the time base givenBase names, into the file
// or, before the header, held for it; false once the file has failed.
bool muxPacket(AVPacket* packet) {
    std::lock_guard<std::mutex> guard(rec->muxLock);
    if (failed()) return false;
    if (!rec->headerWritten) {
        if (held_keep(&rec->held, packet, kHeldLimit)) beginWithHeld(false);
        return !failed();
    }
    writeOut(packet, true);
    return !failed();
}

void writePackets(AVCodecContext* codec, AVStream* stream) {
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(codec, packet) == 0) {
        packet->stream_index = stream->index;
        // Segments write the sound among their video, in time order.
        if (rec->segments) segments_audio(rec->segments, packet);
        else muxPacket(packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

// ---------------------------------------------------------------------------
// The header, the captions and the chapters.

bool movText() { return rec->kind->subtitles == AV_CODEC_ID_MOV_TEXT; }

// A subtitle stream for each track, tagged with its language, the default
// one marked.
std::vector<AVStream*> captionStreams(AVFormatContext* format) {
    const bool movText = ::movText();
    std::vector<AVStream*> streams;
    for (size_t t = 0; t < rec->tracks.size(); ++t) {
        const Track& track = rec->tracks[t];
        AVStream* stream = avformat_new_stream(format, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        stream->codecpar->codec_id = rec->kind->subtitles;
        stream->time_base = kCueBase;
        if (movText) {
            const std::vector<uint8_t> description = subtitles_movTextDescription();
            stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(description.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(stream->codecpar->extradata, description.data(), description.size());
            stream->codecpar->extradata_size = int(description.size());
        }
        // MP4 takes ISO 639-2/T (ISO/IEC 14496-12), Matroska's Language the
        // bibliographic form; libavformat writes either as given.
        const std::string language = movText ? track.language : subtitles_bibliographic(track.language);
        av_dict_set(&stream->metadata, "language", language.c_str(), 0);
        if (int(t) == rec->defaultTrack) stream->disposition |= AV_DISPOSITION_DEFAULT;
        streams.push_back(stream);
    }
    return streams;
}

// The chapters that begin before microsecond `end` of the file, none
// past it.
void addChapters(AVFormatContext* format, int64_t end) {
    for (size_t c = 0; c < rec->chapters.size(); ++c) {
        // The first takes in what comes before it: the program's start.
        const int64_t start = c == 0 ? 0 : rec->musicFrom + rec->chapters[c].start;
        if (start >= end) break;
        AVChapter* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        chapter->id = int64_t(c) + 1;
        chapter->time_base = kMicroseconds;
        chapter->start = start;
        chapter->end = std::min(rec->musicFrom + rec->chapters[c].end, end);
        av_dict_set(&chapter->metadata, "title", rec->chapters[c].title.c_str(), 0);
        format->chapters = static_cast<AVChapter**>(
            av_realloc_f(format->chapters, size_t(format->nb_chapters) + 1, sizeof(AVChapter*)));
        format->chapters[format->nb_chapters++] = chapter;
    }
}

// The captions' streams, their times placed by the music's start, and for
// MP4 the chapters.  Matroska's wait for the trailer, where the run's end
// is known (its muxer writes them there when the header had none); the MP4
// file is written again whole at the close, with the chapters as they end.
void addCaptions() {
    const std::vector<AVStream*> streams = captionStreams(rec->format);
    int64_t longest = 0;
    for (size_t t = 0; t < rec->tracks.size(); ++t) {
        Track& track = rec->tracks[t];
        track.stream = streams[t];
        for (Cue& cue : track.cues) {
            cue.start += rec->musicFrom;
            cue.end += rec->musicFrom;
            longest = std::max(longest, cue.end - cue.start);
        }
    }
    rec->captioned = true;
    // A WebVTT cue goes into the file once the pictures reach its end, so
    // that a run cut short cuts it; the muxer's queue waits for it that long.
    if (!movText()) rec->format->max_interleave_delta = longest + 1000000;
    else addChapters(rec->format, INT64_MAX);
}

void writeMovText(Track& track);

// The video and audio streams of a file, from their encoders.
void addStreams(AVFormatContext* format, AVStream** video, AVStream** audio) {
    *video = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context((*video)->codecpar, rec->video);
    (*video)->time_base = rec->video->time_base;
    (*video)->avg_frame_rate = rec->video->framerate;
    (*video)->sample_aspect_ratio = rec->video->sample_aspect_ratio;
    *audio = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context((*audio)->codecpar, rec->audio);
    (*audio)->time_base = rec->audio->time_base;
    // Once a caption track is the default, Matroska marks only the streams
    // said to be: the picture and the sound are what every player plays.
    (*video)->disposition = AV_DISPOSITION_DEFAULT;
    (*audio)->disposition = AV_DISPOSITION_DEFAULT;
}

// Our own output to `out`, for a muxer.
AVIOContext* fileOutput(Output* out) {
    constexpr int kBufferSize = 1 << 16;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    return avio_alloc_context(buffer, kBufferSize, 1, out, nullptr, writePacket, seekOutput);
}

// The file's header.
int beginFile(AVFormatContext* format) {
    AVDictionary* muxing = nullptr;
    // Fragments, each whole in itself: a cut file plays up to its last one.
    if (rec->kind->video == AV_CODEC_ID_H264) av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    // Matroska's segment and track identifiers are random otherwise: the
    // same run makes the same bytes.
    if (rec->kind->video == AV_CODEC_ID_VP9) format->flags |= AVFMT_FLAG_BITEXACT;
    int result = avformat_write_header(format, &muxing);
    av_dict_free(&muxing);
    return result;
}

// The header, with the captions given by then or without, then the packets
// made before it; under muxLock.
void beginWithHeld(bool withCaptions) {
    if (withCaptions && !rec->tracks.empty() && rec->musicFrom >= 0) addCaptions();
    int result = beginFile(rec->format);
    rec->headerWritten = true;
    if (result >= 0) avio_flush(rec->format->pb);
    if (result < 0 && !failed()) {
        rec->out.failed = true;
        setFailure("the file cannot be begun: " + avError(result));
    } else if (failed()) {
        cutAfterFailure();
    } else {
        rec->out.wholeEnd = rec->out.end;
    }
    if (movText())
        for (Track& track : rec->tracks)
            if (track.stream) writeMovText(track);
    for (AVPacket* packet : rec->held.packets)
        if (!failed()) writeOut(packet, true);
    held_clear(&rec->held);
}

void writeHeader() {
    std::lock_guard<std::mutex> guard(rec->muxLock);
    if (!rec->headerWritten) beginWithHeld(true);
}

// One sample of stream `stream`, from `start` to `end` (microseconds of the
// file), in kCueBase.
AVPacket* cueSample(const std::string& sample, int64_t start, int64_t end, int stream) {
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, int(sample.size()));
    std::memcpy(packet->data, sample.data(), sample.size());
    packet->pts = packet->dts = av_rescale_q(start, kMicroseconds, kCueBase);
    packet->duration = av_rescale_q(end, kMicroseconds, kCueBase) - packet->pts;
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->stream_index = stream;
    return packet;
}

// The Matroska cues up to microsecond `until` of the file into it, each once
// the pictures reach its end, so that a run cut short cuts it; with `cut`
// (the file ends there) those begun by then too, ended there.
void cuesUntil(int64_t until, bool cut) {
    if (movText()) return;
    for (Track& track : rec->tracks) {
        for (; track.stream && track.next < track.cues.size(); ++track.next) {
            const Cue& cue = track.cues[track.next];
            if (cue.end > until && (!cut || cue.start >= until)) break;
            AVPacket* packet = cueSample(subtitles_webvttSample(cue.webvtt), cue.start, std::min(cue.end, until), track.stream->index);
            muxPacket(packet);
            av_packet_free(&packet);
        }
    }
}

// A mov_text track's samples from its cues, in order into `put`: one
// sample after another with no gap from the file's start, each showing the
// texts of the cues on screen over it (none between them).
void movTextSamples(const std::vector<Cue>& cues, int stream, const std::function<void(AVPacket*)>& put) {
    int64_t from = 0;
    for (;;) {
        int64_t next = INT64_MAX;
        for (const Cue& cue : cues) {
            if (cue.start > from) next = std::min(next, cue.start);
            if (cue.end > from) next = std::min(next, cue.end);
        }
        if (next == INT64_MAX) break;
        std::string text;
        for (const Cue& cue : cues)
            if (cue.start <= from && from < cue.end) text += cue.text;
        AVPacket* packet = cueSample(subtitles_movTextSample(text), from, next, stream);
        put(packet);
        av_packet_free(&packet);
        from = next;
    }
}

// A mov_text track whole, straight after the header (muxLock held).  MP4's
// muxer (libavformat 59) aborts when it cuts a fragment while a sparse text
// track's next sample waits in its queue, so the samples go in before any
// other packet, all in the first fragment.
void writeMovText(Track& track) {
    movTextSamples(track.cues, track.stream->index, [](AVPacket* packet) {
        if (!failed()) writeOut(packet, false);
    });
    track.next = track.cues.size();
}

// The cues end at the item's time: those on screen there, later ones
// dropped; its own cues, one a track, follow.
void endCaptions(const Item& item) {
    for (size_t t = 0; t < rec->tracks.size(); ++t) {
        std::vector<Cue>& cues = rec->tracks[t].cues;
        // Matroska's cues before `next` are in the file; MP4's timed text
        // went in whole after the header, and its cues as they end go into
        // the file written again at the close.
        size_t keep = movText() ? 0 : rec->tracks[t].next;
        while (keep < cues.size() && cues[keep].start < item.start) {
            cues[keep].end = std::min(cues[keep].end, item.start);
            ++keep;
        }
        cues.resize(keep);
        if (t < item.tracks.size()) cues.insert(cues.end(), item.tracks[t].cues.begin(), item.tracks[t].cues.end());
    }
}

// Microseconds of the file the frames so far reach.
int64_t framesReach() { return rec->nextFrame * 1000000 / rec->options.rate; }

// ---------------------------------------------------------------------------
// Audio.

void encodeAudio(bool last) {
    AVCodecContext* codec = rec->audio;
    int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
    bool smallLast = codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE ||
                     codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    // No further than the pictures reach, so that the sound of a run cut
    // short (a signal, a machine that fell behind its refreshes) is still
    // in the FIFO to drop where the last picture ends.
    int64_t reach = rec->nextFrame * rec->trackRate / rec->options.rate;
    while ((av_audio_fifo_size(rec->fifo) >= frameSize && (last || rec->audioPts + frameSize <= reach)) ||
           (last && av_audio_fifo_size(rec->fifo) > 0)) {
        int count = std::min(frameSize, av_audio_fifo_size(rec->fifo));
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = smallLast ? count : frameSize;
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        av_frame_get_buffer(frame, 0);
        av_samples_set_silence(frame->data, 0, frame->nb_samples, codec->ch_layout.nb_channels, codec->sample_fmt);
        av_audio_fifo_read(rec->fifo, reinterpret_cast<void**>(frame->data), count);
        frame->pts = rec->audioPts;
        rec->audioPts += frame->nb_samples;
        avcodec_send_frame(codec, frame);
        av_frame_free(&frame);
        writePackets(codec, rec->audioStream);
    }
}

void silenceUntil(int64_t sample) {
    if (sample <= rec->trackFilled) return;
    int count = int(sample - rec->trackFilled);
    std::vector<uint8_t*> planes(size_t(rec->audio->ch_layout.nb_channels));
    av_samples_alloc(planes.data(), nullptr, rec->audio->ch_layout.nb_channels, count, rec->audio->sample_fmt, 0);
    av_samples_set_silence(planes.data(), 0, count, rec->audio->ch_layout.nb_channels, rec->audio->sample_fmt);
    av_audio_fifo_write(rec->fifo, reinterpret_cast<void**>(planes.data()), count);
    av_freep(&planes[0]);
    rec->trackFilled = sample;
}

// Takes the last `count` samples out of the FIFO (sound past the last picture).
void dropLast(int64_t count) {
    int keep = std::max(0, av_audio_fifo_size(rec->fifo) - int(count));
    int channels = rec->audio->ch_layout.nb_channels;
    auto planes = std::vector<uint8_t*>(size_t(channels));
    av_samples_alloc(planes.data(), nullptr, channels, std::max(keep, 1), rec->audio->sample_fmt, 0);
    av_audio_fifo_read(rec->fifo, reinterpret_cast<void**>(planes.data()), keep);
    av_audio_fifo_reset(rec->fifo);
    av_audio_fifo_write(rec->fifo, reinterpret_cast<void**>(planes.data()), keep);
    av_freep(&planes[0]);
    rec->trackFilled -= count;
}

int64_t trackSampleAt(int64_t micros) { return micros * rec->trackRate / 1000000; }

void startMusic(const Item& item) {
    swr_free(&rec->resampler);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, item.channels);
    AVSampleFormat format = item.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    swr_alloc_set_opts2(&rec->resampler, &rec->audio->ch_layout, rec->audio->sample_fmt, rec->trackRate, &layout,
                        format, item.rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (!rec->resampler || swr_init(rec->resampler) < 0) {
        swr_free(&rec->resampler);
        return;
    }
    rec->musicBytesPerFrame = item.channels * (item.bits == 8 ? 1 : 2);
    rec->musicFrom = item.start;
    if (!rec->headerWritten) writeHeader();
    int64_t start = trackSampleAt(item.start);
    silenceUntil(start);
    rec->skip = rec->trackFilled - start;
    rec->musicPlaying = true;
}

void addMusic(const uint8_t* data, int frames) {
    if (!rec->resampler) return;
    int room = swr_get_out_samples(rec->resampler, frames);
    if (room <= 0) return;
    std::vector<uint8_t*> planes(size_t(rec->audio->ch_layout.nb_channels));
    av_samples_alloc(planes.data(), nullptr, rec->audio->ch_layout.nb_channels, room, rec->audio->sample_fmt, 0);
    const uint8_t* in[1] = {data};
    int got = swr_convert(rec->resampler, planes.data(), room, data ? in : nullptr, frames);
    if (got > 0) {
        int drop = int(std::min<int64_t>(rec->skip, got));
        rec->skip -= drop;
        std::vector<void*> from(planes.size());
        int bytesPerSample = av_get_bytes_per_sample(rec->audio->sample_fmt);
        bool planar = av_sample_fmt_is_planar(rec->audio->sample_fmt);
        for (size_t c = 0; c < planes.size(); ++c)
            from[c] = planes[c] + size_t(drop) * bytesPerSample * (planar ? 1 : planes.size());
        av_audio_fifo_write(rec->fifo, from.data(), got - drop);
        rec->trackFilled += got - drop;
    }
    av_freep(&planes[0]);
}

void stopMusic() {
    if (rec->resampler) addMusic(nullptr, 0);  // what the filter still holds
    swr_free(&rec->resampler);
    rec->musicPlaying = false;
}

// ---------------------------------------------------------------------------
// Video.

// The first video frame that shows refresh `refresh`.
int64_t firstFrameOf(int64_t refresh) { return (refresh * rec->options.rate + 69) / 70; }

void sendVideoFrame(int64_t number) {
    if (rec->segments) {
        segments_frame(rec->segments, number, rec->picture);
        return;
    }
    AVFrame* frame = av_frame_alloc();
    av_frame_ref(frame, rec->lastFrame);
    frame->pts = number;
    std::unique_lock<std::mutex> guard(rec->framesLock);
    rec->framesChanged.wait(guard, [] { return rec->frames.size() < kFramesAhead; });
    rec->frames.push_back(frame);
    rec->framesChanged.notify_all();
}

// The video encoder's thread: the frames in order into the encoder, its
// packets into the file.
void encodeFrames() {
    bool stopped = false;  // the encoder failed
    for (;;) {
        AVFrame* frame;
        {
            std::unique_lock<std::mutex> guard(rec->framesLock);
            rec->framesChanged.wait(guard, [] { return !rec->frames.empty() || rec->framesClosing; });
            if (rec->frames.empty()) return;
            frame = rec->frames.front();
            rec->frames.pop_front();
            rec->framesChanged.notify_all();
        }
        if (!failed() && !stopped) {
            const int result = avcodec_send_frame(rec->video, frame);
            if (result < 0) {
                // As a segment's encoder: the frames coded so far end the
                // file, and the close says why.
                setFailure(std::string("the ") + rec->video->codec->name + " encoder failed: " + avError(result));
                stopped = true;
            } else {
                rec->written = frame->pts + 1;
                writePackets(rec->video, rec->videoStream);
            }
        }
        av_frame_free(&frame);
    }
}

bool pictureShown() { return rec->lastFrame || rec->picture; }

// Frames up to the one before `until` show the picture on screen.
void holdUntil(int64_t until) {
    if (!pictureShown()) return;
    while (rec->nextFrame < until) sendVideoFrame(rec->nextFrame++);
}

void showPicture(Item& item) {
    int64_t first = firstFrameOf(item.refresh), next = firstFrameOf(item.refresh + 1);
    holdUntil(first);
    if (!item.same || !pictureShown()) {
        if (item.pixels.empty()) return;
        if (rec->segments) rec->picture = segments_picture(rec->segments, std::move(item.pixels), item.width, item.height);
        else if (!(rec->lastFrame = frames_make(&rec->frameStore, item.pixels.data(), item.width, item.height))) {
            rec->out.failed = true;
            setFailure("no memory for a frame");
            return;
        }
    }
    // The first picture stands for the refreshes before it too: the real
    // clock skips those it ran late for while the recorder started.
    holdUntil(next);
    cuesUntil(framesReach(), false);
    if (!rec->musicPlaying) silenceUntil(trackSampleAt(item.refresh * 1000000 / 70));
    encodeAudio(false);
}

void work() {
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> guard(rec->lock);
            rec->busy = false;
            rec->changed.notify_all();
            rec->changed.wait(guard, [] { return !rec->queue.empty() || rec->closing; });
            if (rec->queue.empty()) return;
            item = std::move(rec->queue.front());
            rec->queue.pop_front();
            rec->busy = true;
            rec->changed.notify_all();
        }
        if (failed()) continue;
        switch (item.kind) {
        case ItemKind::picture:
            if (!rec->headerWritten && !rec->captionsComing) writeHeader();
            showPicture(item);
            break;
        case ItemKind::captionsFollow: rec->captionsComing = !rec->headerWritten; break;
        case ItemKind::captions: {
            std::lock_guard<std::mutex> guard(rec->muxLock);
            if (!rec->headerWritten) {
                rec->tracks = std::move(item.tracks);
                rec->defaultTrack = item.defaultTrack;
                rec->chapters = std::move(item.chapters);
            }
            break;
        }
        case ItemKind::musicStart: startMusic(item); break;
        case ItemKind::music: addMusic(item.bytes.data(), int(item.bytes.size() / size_t(rec->musicBytesPerFrame))); break;
        case ItemKind::musicStop: stopMusic(); break;
        case ItemKind::captionsEnd: endCaptions(item); break;
        }
    }
}

void enqueue(Item&& item) {
    std::unique_lock<std::mutex> guard(rec->lock);
    rec->changed.wait(guard, [] { return rec->queue.size() < kQueueLimit; });
    rec->queue.push_back(std::move(item));
    rec->changed.notify_all();
}

// ---------------------------------------------------------------------------
// Set-up.

const Format kFormats[] = {
    {".mp4", "mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT},
    {".mkv", "matroska", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS, AV_CODEC_ID_WEBVTT},
    {".webm", "webm", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS, AV_CODEC_ID_WEBVTT},
};

const Format* formatOf(const char* path) {
    std::string name = path;
    for (const Format& format : kFormats) {
        size_t n = std::strlen(format.extension);
        if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, format.extension) == 0) return &format;
    }
    return nullptr;
}

// Speed settings that keep the letters sharp: the fastest of each encoder
// at a quality high enough for them.  x264 at one quantiser for every frame
// (20) needs no look at the frames ahead, which its constant rate factor
// does, and keeps the busiest 3D frames of the show above 40 dB where
// CRF 16 let them fall to 37.7 dB, in a file of the same size.  libvpx's
// real-time mode at its fastest setting, its frame cut into as many tile
// columns as the width allows (it takes no more) and their rows coded on
// threads of their own: its good mode was ten times slower for a file a
// fifth smaller.  CRF 28 keeps the busiest 3D frames above 40 dB in half
// the lossless file; CRF 12 made a file larger than the lossless one.
void videoSettings(AVCodecContext* codec, AVDictionary** settings, int quality) {
    if (codec->codec_id == AV_CODEC_ID_H264) {
        av_dict_set(settings, "preset", "ultrafast", 0);
        if (quality == kVideoSmall) av_dict_set(settings, "crf", "28", 0);
        else av_dict_set(settings, "qp", quality == kVideoLossless ? "0" : "20", 0);
    } else {
        av_dict_set(settings, "deadline", "realtime", 0);
        av_dict_set(settings, "cpu-used", "8", 0);
        av_dict_set(settings, "row-mt", "1", 0);
        av_dict_set(settings, "tile-columns", "6", 0);
        // Real-time coding looks at no frame ahead: its look-ahead buffers
        // would only take memory, some 30 MB an encoder at 1280x960.
        av_dict_set(settings, "lag-in-frames", "0", 0);
        if (quality == kVideoLossless) av_dict_set(settings, "lossless", "1", 0);
        else av_dict_set(settings, "crf", quality == kVideoSmall ? "40" : "28", 0);
        codec->bit_rate = 0;
    }
}

int fail(char* error, size_t size, const std::string& why) {
    std::snprintf(error, size, "%s", why.c_str());
    return -1;
}

// Encoder threads beyond the cores this process may run on only wait for
// each other; two at the least.
int usableCores() { return std::max(2, frame_usableCores()); }

// VP9 is coded in segments side by side: at its real-time speed one libvpx
// encoder is no faster with four threads of its own (tile columns, rows)
// than with two.  Each segment is the two seconds from a key frame to the next, where the
// one encoder put its key frames too.  Two threads an encoder: its bytes are
// the same with two or more (one turns its row threads off), so the file is
// the same on any machine; one thread each was barely faster for twice the
// encoders and their memory.  A frame too large for more than a few
// encoders at once gives each the cores left; one too large for two (above
// some 6 megapixels: 3840x2160) is coded by one encoder on every core, as
// before, which the conversion beside it keeps up with: one segment at a
// time, converting and coding by turns, took a third longer.
constexpr int kSegmentThreads = 2;
// Pictures waiting for the segments' encoders (a 320x240 picture is 300 KB):
// room for the frames of a few segments ahead, so every worker has its own.
constexpr size_t kSegmentPictureBytes = size_t(256) << 20;
// An open VP9 encoder takes some 90 bytes a pixel of the frame (110 MB at
// 1280x960); those of the workers at once are held within this.
constexpr double kSegmentEncoderBytes = double(1u << 30);

int encodersInMemory(const VideoOptions* options) {
    return int(kSegmentEncoderBytes / (90.0 * options->width * options->height));
}

bool inSegments(AVCodecID id, const VideoOptions* options) {
    return id == AV_CODEC_ID_VP9 && encodersInMemory(options) >= 2;
}

int segmentWorkers(const VideoOptions* options) {
    return std::max(1, std::min(usableCores() / kSegmentThreads, encodersInMemory(options)));
}

// x264's frame threads each wait for the rows of the frame before that
// they refer to: half as many again as the cores keep the cores busy, as
// x264 itself would choose (2160p on ten cores: 63-68 s against 78-83 s).
int videoThreads(AVCodecID id, const VideoOptions* options) {
    if (id == AV_CODEC_ID_H264) return usableCores() * 3 / 2;
    if (!inSegments(id, options)) return usableCores();
    return std::max(kSegmentThreads, usableCores() / segmentWorkers(options));
}

// `threads` for a video encoder.
AVCodecContext* openCodec(AVCodecID id, const VideoOptions* options, bool isVideo, int threads, std::string* why) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        *why = std::string("no ") + avcodec_get_name(id) + " encoder in this FFmpeg";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVDictionary* settings = nullptr;
    if (isVideo) {
        context->width = options->width;
        context->height = options->height;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational{1, options->rate};
        context->framerate = AVRational{options->rate, 1};
        context->gop_size = options->rate * 2;
        // Frames leave in the order they come: a fragmented file has no
        // edit list to hide the reordering delay of B-frames.
        context->max_b_frames = 0;
        context->color_range = AVCOL_RANGE_MPEG;
        context->colorspace = AVCOL_SPC_SMPTE170M;
        context->color_primaries = AVCOL_PRI_SMPTE170M;
        context->color_trc = AVCOL_TRC_SMPTE170M;
        // Square pixels: the frame keeps the picture's 4:3 between bars.
        context->sample_aspect_ratio = AVRational{1, 1};
        context->thread_count = threads;
        videoSettings(context, &settings, options->quality);
    } else {
        context->sample_rate = id == AV_CODEC_ID_OPUS ? 48000 : 44100;
        context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&context->ch_layout, 2);
        context->bit_rate = options->quality == kVideoSmall ? 96000 : options->quality == kVideoLossless ? 320000 : 192000;
        context->time_base = AVRational{1, context->sample_rate};
        // FFmpeg's AAC encoder searches its quantisers at length by default.
        if (id == AV_CODEC_ID_AAC) av_dict_set(&settings, "aac_coder", "fast", 0);
    }
    if (rec->format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(context, codec, &settings);
    av_dict_free(&settings);
    if (result < 0) {
        *why = std::string("the ") + codec->name + " encoder does not open: " + avError(result);
        avcodec_free_context(&context);
    }
    return context;
}

void release() {
    if (!rec) return;
    avcodec_free_context(&rec->video);
    avcodec_free_context(&rec->audio);
    if (rec->format) {
        if (rec->format->pb) {
            av_freep(&rec->format->pb->buffer);
            avio_context_free(&rec->format->pb);
        }
        avformat_free_context(rec->format);
    }
    frames_free(&rec->frameStore);
    held_clear(&rec->held);
    av_audio_fifo_free(rec->fifo);
    swr_free(&rec->resampler);
    delete rec;
    rec = nullptr;
}

SegmentSettings segmentSettings() {
    SegmentSettings settings;
    settings.frameWidth = rec->options.width;
    settings.frameHeight = rec->options.height;
    settings.length = rec->video->gop_size;
    settings.workers = segmentWorkers(&rec->options);
    settings.pictureBytes = kSegmentPictureBytes;
    // The packets go to muxPacket in their encoders' time bases.
    settings.videoTimeBase = rec->video->time_base;
    settings.audioTimeBase = rec->audio->time_base;
    settings.videoStream = rec->videoStream->index;
    settings.openEncoder = [](void*, std::string* why) {
        return openCodec(AV_CODEC_ID_VP9, &rec->options, true, videoThreads(AV_CODEC_ID_VP9, &rec->options), why);
    };
    settings.write = [](void*, AVPacket* packet) { return muxPacket(packet); };
    return settings;
}

int recorderOpen(const VideoOptions* options, char* error, size_t errorSize) {
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(quietLog);
    const Format* kind = formatOf(options->path);
    if (!kind) return fail(error, errorSize, "the file name ends in none of .mp4, .mkv, .webm");
    rec = new Recorder;
    rec->options = *options;
    rec->path = options->path;
    rec->options.path = rec->path.c_str();
    rec->out.fd = options->fd;
    rec->frameStore = {options->width, options->height, {}};
    avformat_alloc_output_context2(&rec->format, nullptr, kind->muxer, nullptr);
    std::string why;
    if (rec->format) {
        rec->video = openCodec(kind->video, &rec->options, true, videoThreads(kind->video, &rec->options), &why);
        if (rec->video) rec->audio = openCodec(kind->audio, &rec->options, false, 0, &why);
    } else {
        why = std::string("no ") + kind->muxer + " muxer in this FFmpeg";
    }
    if (!rec->video || !rec->audio) {
        release();
        return fail(error, errorSize, why);
    }
    rec->trackRate = rec->audio->sample_rate;
    rec->kind = kind;
    addStreams(rec->format, &rec->videoStream, &rec->audioStream);
    rec->fifo = av_audio_fifo_alloc(rec->audio->sample_fmt, rec->audio->ch_layout.nb_channels, rec->trackRate);
    // The encoder's first packet stands for the samples before its input
    // (its delay), and both streams start at 0: the track's first samples,
    // silence before any music, are that delay.  Matroska also says how
    // many to drop (the codec delay) and gives the packets' times less it,
    // so there they are handed on later by as many.
    rec->trackFilled = rec->audio->initial_padding;
    rec->audioPts = rec->audio->initial_padding * (kind->video == AV_CODEC_ID_H264 ? 1 : 2);

    rec->format->pb = fileOutput(&rec->out);
    rec->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The header waits (for the captions of a program that gives them), so
    // a file that cannot take one is found here, by a header of the same
    // streams, then the file is emptied again.
    AVFormatContext* trial = nullptr;
    avformat_alloc_output_context2(&trial, nullptr, kind->muxer, nullptr);
    AVStream* streams[2];
    addStreams(trial, &streams[0], &streams[1]);
    trial->pb = fileOutput(&rec->out);
    trial->flags |= AVFMT_FLAG_CUSTOM_IO;
    int result = beginFile(trial);
    if (result >= 0) avio_flush(trial->pb);
    av_freep(&trial->pb->buffer);
    avio_context_free(&trial->pb);
    avformat_free_context(trial);
    if (result < 0 || rec->out.failed || ftruncate(rec->out.fd, 0) != 0) {
        why = rec->out.failed ? std::strerror(rec->out.error) : result < 0 ? avError(result) : std::strerror(errno);
        release();
        return fail(error, errorSize, why);
    }
    rec->out.position = rec->out.end = 0;
    if (inSegments(kind->video, &rec->options)) rec->segments = segments_open(segmentSettings());
    else rec->encoder = std::thread(encodeFrames);
    rec->worker = std::thread(work);
    return 0;
}

void recorderPicture(int64_t refresh, const uint32_t* pixels, int width, int height, bool same) {
    Item item;
    item.kind = ItemKind::picture;
    item.refresh = refresh;
    item.width = width;
    item.height = height;
    item.same = same;
    if (!same) item.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    enqueue(std::move(item));
}

void recorderMusicStart(int64_t start, int rate, int channels, int bits) {
    Item item;
    item.kind = ItemKind::musicStart;
    item.start = start;
    item.rate = rate;
    item.channels = channels;
    item.bits = bits;
    enqueue(std::move(item));
}

void recorderMusic(const uint8_t* data, size_t bytes) {
    Item item;
    item.kind = ItemKind::music;
    item.bytes.assign(data, data + bytes);
    enqueue(std::move(item));
}

void recorderMusicStop() {
    Item item;
    item.kind = ItemKind::musicStop;
    enqueue(std::move(item));
}

void recorderCaptionsFollow() {
    Item item;
    item.kind = ItemKind::captionsFollow;
    enqueue(std::move(item));
}

void recorderCaptions(const VideoCaptions* captions) {
    Item item;
    item.kind = ItemKind::captions;
    for (int t = 0; t < captions->trackCount; ++t) {
        const VideoTrack& given = captions->tracks[t];
        Track track;
        track.language = given.language;
        for (int c = 0; c < given.count; ++c)
            track.cues.push_back({given.cues[c].start, given.cues[c].end, given.cues[c].text, given.cues[c].webvtt});
        item.tracks.push_back(std::move(track));
    }
    item.defaultTrack = captions->defaultTrack;
    for (int c = 0; c < captions->chapterCount; ++c)
        item.chapters.push_back({captions->chapters[c].start, captions->chapters[c].end, captions->chapters[c].title});
    enqueue(std::move(item));
}

void recorderCaptionsEnd(int64_t at, const VideoCue* last, int count) {
    Item item;
    item.kind = ItemKind::captionsEnd;
    item.start = at;
    for (int t = 0; t < count; ++t) {
        Track track;
        track.cues.push_back({last[t].start, last[t].end, last[t].text, last[t].webvtt});
        item.tracks.push_back(std::move(track));
    }
    enqueue(std::move(item));
}

int64_t recorderFramesWritten() {
    if (!rec) return 0;
    return rec->segments ? segments_encoded(rec->segments) : rec->written.load();
}

int recorderWriteFailed(char* error, size_t size) {
    std::lock_guard<std::mutex> guard(rec->failureLock);
    if (rec->failure.empty() || rec->failureReported) return 0;
    rec->failureReported = true;
    std::snprintf(error, size, "%s", rec->failure.c_str());
    return 1;
}

void drain(AVCodecContext* codec, AVStream* stream) {
    avcodec_send_frame(codec, nullptr);
    writePackets(codec, stream);
}

int recorderClose(int64_t endRefresh, char* error, size_t size) {
    if (!rec) return 0;
    {
        std::lock_guard<std::mutex> guard(rec->lock);
        rec->closing = true;
        rec->changed.notify_all();
    }
    rec->worker.join();
    if (!rec->headerWritten) writeHeader();
    if (!failed()) {
        holdUntil(firstFrameOf(endRefresh));
        rec->end = framesReach();
        cuesUntil(rec->end, true);
    }
    {
        std::lock_guard<std::mutex> guard(rec->framesLock);
        rec->framesClosing = true;
        rec->framesChanged.notify_all();
    }
    if (rec->encoder.joinable()) rec->encoder.join();
    if (!failed()) {
        if (rec->musicPlaying) stopMusic();
        // The sound lasts as long as the pictures.
        int64_t end = rec->nextFrame * rec->trackRate / rec->options.rate;
        silenceUntil(end);
        if (rec->trackFilled > end) dropLast(rec->trackFilled - end);
        encodeAudio(true);
        if (!rec->segments) drain(rec->video, rec->videoStream);
        drain(rec->audio, rec->audioStream);
    }
    if (rec->segments) {
        std::string why;
        rec->picture.reset();
        if (segments_close(rec->segments, &why) != 0) setFailure(why);
        rec->segments = nullptr;
    }
    if (!failed()) {
        if (rec->captioned && !movText()) addChapters(rec->format, rec->end);
        av_write_trailer(rec->format);
        avio_flush(rec->format->pb);
        if (failed()) cutAfterFailure();
    }
    int result = 0;
    {
        std::lock_guard<std::mutex> guard(rec->failureLock);
        if (!rec->failure.empty()) {
            if (!rec->failureReported) std::snprintf(error, size, "%s", rec->failure.c_str());
            else if (size) error[0] = 0;
            result = -1;
        }
    }
    rec->closed = result == 0;
    return result;
}

bool recorderRewrites() { return rec && rec->closed && movText(); }

// ---------------------------------------------------------------------------
// The file again, whole.

// The closed file, read through our own input.
struct Input {
    int fd = -1;
    int64_t position = 0, size = 0;
};

int readInput(void* opaque, uint8_t* data, int size) {
    Input* in = static_cast<Input*>(opaque);
    for (;;) {
        ssize_t n = pread(in->fd, data, size_t(size), in->position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR_EOF;
        in->position += n;
        return int(n);
    }
}

int64_t seekInput(void* opaque, int64_t offset, int whence) {
    Input* in = static_cast<Input*>(opaque);
    return seekIn(&in->position, in->size, offset, whence);
}

struct Rewriting {
    Input input;
    Output output;
    AVFormatContext* from = nullptr;
    AVFormatContext* to = nullptr;
    AVPacket* packet = av_packet_alloc();
    ~Rewriting() {
        av_packet_free(&packet);
        for (AVFormatContext* format : {from, to})
            if (format && format->pb) {
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
        avformat_free_context(to);
        avformat_close_input(&from);
    }
};

// Why a write failed or the muxer refused: the write's error first.
std::string outputError(const Output& out, int result) {
    return out.failed ? std::strerror(out.error) : avError(result);
}

// The video and sound packets copied as they are; the streams from the
// same encoders, so the same as the fragments'; the captions and chapters
// from the run's own, as they ended, each text sample lasting to the next.
std::string writeWhole(int from, int to) {
    Rewriting w;
    struct stat status;
    if (fstat(from, &status) != 0) return std::string("cannot be read back: ") + std::strerror(errno);
    w.input = {from, 0, status.st_size};
    w.output.fd = to;
    constexpr int kBufferSize = 1 << 16;
    w.from = avformat_alloc_context();
    w.from->pb = avio_alloc_context(static_cast<uint8_t*>(av_malloc(kBufferSize)), kBufferSize, 0, &w.input, readInput,
                                    nullptr, seekInput);
    // The packets as stored: no parser splits or joins them.
    w.from->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    AVIOContext* input = w.from->pb;
    int result = avformat_open_input(&w.from, nullptr, av_find_input_format("mp4"), nullptr);
    if (result < 0) {
        // A context that does not open is freed, our input not.
        av_freep(&input->buffer);
        avio_context_free(&input);
        return "cannot be read back: " + avError(result);
    }
    avformat_alloc_output_context2(&w.to, nullptr, "mp4", nullptr);
    if (!w.to) return "no mp4 muxer in this FFmpeg";
    AVStream *video, *audio;
    addStreams(w.to, &video, &audio);
    // The packets come as stored, H.264's with their lengths before their
    // units, which its parameter sets stored say (the encoder's are start
    // codes).
    for (AVStream* stream : {video, audio}) {
        const AVCodecParameters* stored = w.from->streams[stream->index]->codecpar;
        av_freep(&stream->codecpar->extradata);
        stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(size_t(stored->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(stream->codecpar->extradata, stored->extradata, size_t(stored->extradata_size));
        stream->codecpar->extradata_size = stored->extradata_size;
    }
    std::vector<AVStream*> captions;
    if (rec->captioned) {
        captions = captionStreams(w.to);
        addChapters(w.to, rec->end);
    }
    w.to->pb = fileOutput(&w.output);
    w.to->flags |= AVFMT_FLAG_CUSTOM_IO;
    if ((result = avformat_write_header(w.to, nullptr)) < 0) return outputError(w.output, result);
    // The text samples first, the whole of each track together, as in the
    // fragments.
    for (size_t t = 0; t < captions.size() && result >= 0; ++t) {
        std::vector<Cue> cues;
        for (const Cue& cue : rec->tracks[t].cues)
            if (cue.start < rec->end) cues.push_back({cue.start, std::min(cue.end, rec->end), cue.text, cue.webvtt});
        movTextSamples(cues, captions[t]->index, [&](AVPacket* packet) {
            av_packet_rescale_ts(packet, kCueBase, captions[t]->time_base);
            if (result >= 0) result = av_write_frame(w.to, packet);
        });
    }
    if (result < 0) return outputError(w.output, result);
    // The packets' lengths, which the fragments' reader does not give: a
    // frame each picture, a frame of the encoder's each packet of sound, the
    // last up to the pictures' end.
    const AVRational videoBase = w.from->streams[rec->videoStream->index]->time_base;
    const AVRational audioBase = w.from->streams[rec->audioStream->index]->time_base;
    const int64_t frameLength = av_rescale_q(1, rec->video->time_base, videoBase);
    const int64_t soundLength = av_rescale_q(rec->audio->frame_size, rec->audio->time_base, audioBase);
    const int64_t soundEnd = av_rescale_q(rec->nextFrame * rec->trackRate / rec->options.rate, {1, rec->trackRate}, audioBase);
    while ((result = av_read_frame(w.from, w.packet)) >= 0) {
        const int index = w.packet->stream_index;
        if (index == rec->videoStream->index) w.packet->duration = frameLength;
        if (index == rec->audioStream->index)
            w.packet->duration = std::max<int64_t>(0, std::min(soundLength, soundEnd - w.packet->pts));
        if (index == rec->videoStream->index || index == rec->audioStream->index) {
            av_packet_rescale_ts(w.packet, w.from->streams[index]->time_base, w.to->streams[index]->time_base);
            w.packet->pos = -1;
            result = av_interleaved_write_frame(w.to, w.packet);
            if (result < 0) return outputError(w.output, result);
        }
        av_packet_unref(w.packet);
    }
    if (result != AVERROR_EOF) return "cannot be read back: " + avError(result);
    result = av_write_trailer(w.to);
    if (result >= 0) avio_flush(w.to->pb);
    if (result < 0 || w.output.failed) return outputError(w.output, result);
    return "";
}

int recorderRewrite(int from, int to, char* error, size_t size) {
    const std::string why = writeWhole(from, to);
    return why.empty() ? 0 : fail(error, size, why);
}

const VideoRecorder kRecorder = {recorderOpen,          recorderPicture,       recorderMusicStart,
                                 recorderMusic,         recorderMusicStop,     recorderCaptionsFollow,
                                 recorderCaptions,      recorderCaptionsEnd,   recorderFramesWritten, recorderWriteFailed,
                                 recorderClose,         recorderRewrites,      recorderRewrite,       release};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VideoRecorder* qb7_videoRecorder(void) { return &kRecorder; }
