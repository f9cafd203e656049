/*
 * Reads a video file back through FFmpeg's libraries and gathers what it holds in the caller's
 * DecodedVideo: stream properties, chapters, subtitle cues, picture times and brightness, chosen
 * pictures and the sound. video_decode notes the container's facts first, then hands packets to
 * their decoders; decoded frames go through take, subtitle packets through cueOf. While it runs, a
 * process-wide log callback adds FFmpeg's error lines to the same result through a pointer kept
 * under a lock. video_psnr stands apart and measures how close two pictures are.
 */
#include "tests/pc/video/decoded.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Taken for the pointer and for the append behind it, since FFmpeg may log from its decoders' own
// threads.
std::mutex errorsLock;
std::vector<std::string>* errorLines = nullptr;  // of the file being read

void keepErrors(void* context, int level, const char* format, va_list args) {
    // FFmpeg's level numbers grow as messages matter less, so this lets through errors and what is
    // graver.
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line(context, level, format, args, line, sizeof line, &prefix);
    std::lock_guard<std::mutex> guard(errorsLock);
    // Null outside a decode, when a late message is dropped.
    if (errorLines) errorLines->push_back(line);
}

// A subtitle packet's cue (its end the packet's duration's); false for an
// empty mov_text sample.
bool cueOf(const AVPacket* packet, const AVStream* stream, DecodedCue* cue) {
    // Packet times count units of the stream's time base: at 1/1000, pts 1500 with duration 2000
    // gives a cue from 1.5 s to 3.5 s.
    const double base = av_q2d(stream->time_base);
    cue->start = double(packet->pts) * base;
    cue->end = double(packet->pts + packet->duration) * base;
    const char* data = reinterpret_cast<const char*>(packet->data);
    if (stream->codecpar->codec_id != AV_CODEC_ID_MOV_TEXT) {
        cue->text.assign(data, size_t(packet->size));
        return true;
    }
    // A sample: the text's length in two bytes, big-endian, then the text.
    if (packet->size < 2) return false;
    const size_t length = size_t(packet->data[0]) << 8 | packet->data[1];
    // The stated length is capped by the bytes present, so a sample that claims too much is not
    // read past its end. Bytes after the text are left out.
    cue->text.assign(data + 2, std::min(length, size_t(packet->size) - 2));
    return !cue->text.empty();
}

// Whether the file is MP4 with a movie fragment among its top-level boxes.
bool inFragments(const std::string& path) {
    // Walks the file box by box, reading only headers: a box's size counts its own header, so
    // adding it to the offset lands on the next one. The walk ends when a full header can no
    // longer be read.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool found = false, isMp4 = false;
    for (int64_t at = 0;;) {
        uint8_t head[16];
        if (std::fseek(file, long(at), SEEK_SET) != 0 || std::fread(head, 1, 8, file) != 8) break;
        uint64_t size = uint64_t(head[0]) << 24 | uint64_t(head[1]) << 16 | uint64_t(head[2]) << 8 | head[3];
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        // The first box has to be ftyp; for another kind of file the loop stops before isMp4 is
        // set, and the answer is false.
        if (at == 0 && type != "ftyp") break;
        isMp4 = true;
        if (type == "moof") found = true;
        // A 32-bit size of 1 means that the real size follows the type as eight big-endian bytes.
        if (size == 1) {
            if (std::fread(head + 8, 1, 8, file) != 8) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
        }
        // A size of 0 means the box runs to the end of the file, so no box follows. Other sizes
        // under 8 could not cover the header, and stepping by them would misread what comes next.
        if (size < 8) break;
        at += int64_t(size);
    }
    std::fclose(file);
    return isMp4 && found;
}

// Owns the container and both decoders, so that each early return of video_decode frees them. Both
// free calls accept what was never opened.
struct Reader {
    AVFormatContext* format = nullptr;
    AVCodecContext* codecs[2] = {};
    ~Reader() {
        for (AVCodecContext*& c : codecs) avcodec_free_context(&c);
        avformat_close_input(&format);
    }
};

// The caller owns the decoder returned. Null means that none exists or that it did not open:
// avcodec_free_context also clears the pointer, which is then returned.
AVCodecContext* openDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    // Tells the decoder the unit of the packets' times, which it needs to move a frame's time past
    // samples it skips.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
    return context;
}

// Adds one decoded frame to the result. Pictures are numbered from 0 in the order the decoder
// gives them, and keep refers to those numbers; sound is appended as interleaved floats.
void take(AVFrame* frame, AVRational timeBase, bool isVideo, const std::set<int64_t>& keep, DecodedVideo* out) {
    if (isVideo) {
        int64_t number = out->frames++;
        // Still in the stream's time base here; video_decode turns the whole list into frame
        // numbers at its end. At 30 frames a second and a time base of 1/15360, 1024 becomes 2.
        out->pts.push_back(frame->best_effort_timestamp);
        if (frame->key_frame) out->keyFrames.push_back(number);
        double sum = 0;
        int64_t count = 0;
        // The mean of the first plane, taken from every second pixel of every second row: 76800
        // samples for a 640x480 picture.
        for (int y = 0; y < frame->height; y += 2)
            for (int x = 0; x < frame->width; x += 2, ++count) sum += frame->data[0][size_t(y) * frame->linesize[0] + x];
        out->brightness.push_back(float(count ? sum / double(count) : 0));
        if (!keep.count(number)) return;
        YuvImage image;
        image.width = frame->width;
        image.height = frame->height;
        std::vector<uint8_t>* planes[3] = {&image.y, &image.u, &image.v};
        for (int p = 0; p < 3; ++p) {
            // The second and third planes are taken at half the width and height, one byte a
            // sample: 160x100 for a 320x200 picture.
            int w = p ? frame->width / 2 : frame->width, h = p ? frame->height / 2 : frame->height;
            planes[p]->resize(size_t(w) * h);
            // Copied row by row because linesize may include padding; the copy has none.
            for (int y = 0; y < h; ++y)
                std::memcpy(planes[p]->data() + size_t(y) * w, frame->data[p] + size_t(y) * frame->linesize[p], size_t(w));
        }
        out->kept.emplace_back(number, std::move(image));
        return;
    }
    int channels = frame->ch_layout.nb_channels;
    // A player starts the sound where its first frame's time says (after
    // Opus's pre-skip, a few milliseconds in): silence before it.
    if (out->sound.empty() && frame->best_effort_timestamp > 0)
        out->sound.assign(size_t(av_rescale_q(frame->best_effort_timestamp, timeBase, AVRational{1, frame->sample_rate})) *
                              size_t(channels),
                          0.f);
    // Planar formats keep a buffer for each channel, packed ones interleave them in the first: in
    // stereo, sample 10 of channel 1 is at index 21. 16-bit values are divided by 32768, so 16384
    // becomes 0.5.
    for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < channels; ++c) {
            float value = 0;
            switch (frame->format) {
            case AV_SAMPLE_FMT_FLTP: value = reinterpret_cast<const float*>(frame->extended_data[c])[i]; break;
            case AV_SAMPLE_FMT_FLT: value = reinterpret_cast<const float*>(frame->data[0])[i * channels + c]; break;
            case AV_SAMPLE_FMT_S16P: value = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i] / 32768.f; break;
            case AV_SAMPLE_FMT_S16: value = reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c] / 32768.f; break;
            default: break;
            }
            out->sound.push_back(value);
        }
}

}  // namespace

// Returns an empty string on success, else what stopped it; out may then be partly filled. The log
// callback and errorLines are shared by the whole process, so only one decode may run at a time.
std::string video_decode(const std::string& path, const std::set<int64_t>& keep, DecodedVideo* out) {
    {
        std::lock_guard<std::mutex> guard(errorsLock);
        errorLines = &out->errors;
    }
    av_log_set_callback(keepErrors);
    // Undoes the logging set-up on every return. Being declared before the reader it is destroyed
    // after it, so errors logged while the decoders close are still kept.
    struct Restore {
        ~Restore() {
            av_log_set_callback(av_log_default_callback);
            av_log_set_level(AV_LOG_QUIET);
            std::lock_guard<std::mutex> guard(errorsLock);
            errorLines = nullptr;
        }
    } restore;
    Reader reader;
    if (avformat_open_input(&reader.format, path.c_str(), nullptr, nullptr) < 0) return "cannot open " + path;
    if (avformat_find_stream_info(reader.format, nullptr) < 0) return "no stream information in " + path;
    int video = av_find_best_stream(reader.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audio = av_find_best_stream(reader.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 || audio < 0) return "a stream is missing";
    // From here on index 0 is the picture and 1 the sound, in streams, codecs and lastDts alike.
    AVStream* streams[2] = {reader.format->streams[video], reader.format->streams[audio]};
    for (int i = 0; i < 2; ++i)
        if (!(reader.codecs[i] = openDecoder(streams[i]))) return "no decoder";
    out->videoCodec = avcodec_get_name(streams[0]->codecpar->codec_id);
    out->audioCodec = avcodec_get_name(streams[1]->codecpar->codec_id);
    out->pixelFormat = av_get_pix_fmt_name(AVPixelFormat(streams[0]->codecpar->format));
    out->width = streams[0]->codecpar->width;
    out->height = streams[0]->codecpar->height;
    AVRational aspect = av_guess_sample_aspect_ratio(reader.format, streams[0], nullptr);
    out->sampleAspectWidth = aspect.num;
    out->sampleAspectHeight = aspect.den;
    out->frameRate = av_q2d(streams[0]->avg_frame_rate);
    // The container's duration is in microseconds; an unknown one is negative and is given as 0.
    out->duration = reader.format->duration > 0 ? double(reader.format->duration) / AV_TIME_BASE : 0;
    out->audioRate = streams[1]->codecpar->sample_rate;
    out->audioChannels = streams[1]->codecpar->ch_layout.nb_channels;
    out->fragmented = inFragments(path);
    out->pictureAndSoundDefault =
        (streams[0]->disposition & AV_DISPOSITION_DEFAULT) && (streams[1]->disposition & AV_DISPOSITION_DEFAULT);
    for (unsigned c = 0; c < reader.format->nb_chapters; ++c) {
        const AVChapter* chapter = reader.format->chapters[c];
        const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
        out->chapters.push_back({double(chapter->start) * av_q2d(chapter->time_base),
                                 double(chapter->end) * av_q2d(chapter->time_base), title ? title->value : ""});
    }
    // Each subtitle stream by index, with its decoder.
    std::map<int, size_t> subtitleOf;
    // Runs parallel to out->subtitles and lastOpen: if streams 2 and 3 are subtitles, they have
    // places 0 and 1 in all three.
    std::vector<AVCodecContext*> subtitleDecoders;
    for (unsigned i = 0; i < reader.format->nb_streams; ++i) {
        const AVStream* stream = reader.format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0);
        subtitleOf[int(i)] = out->subtitles.size();
        out->subtitles.push_back({avcodec_get_name(stream->codecpar->codec_id), language ? language->value : "",
                                  (stream->disposition & AV_DISPOSITION_DEFAULT) != 0, {}});
        // A null is stored too, to keep the places aligned; such a stream's cues are still read,
        // but not test-decoded.
        subtitleDecoders.push_back(openDecoder(reader.format->streams[i]));
        if (!subtitleDecoders.back()) out->errors.push_back("no decoder for stream " + std::to_string(i));
    }
    std::vector<bool> lastOpen(out->subtitles.size(), false);  // a mov_text sample waiting for the next
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t lastDts[2] = {AV_NOPTS_VALUE, AV_NOPTS_VALUE};
    // One packet may give no frame or several, so this empties the decoder after each send,
    // leaving it ready for the next packet.
    auto receive = [&](int i) {
        while (avcodec_receive_frame(reader.codecs[i], frame) == 0) {
            take(frame, streams[i]->time_base, i == 0, keep, out);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(reader.format, packet) >= 0) {
        int i = packet->stream_index == video ? 0 : packet->stream_index == audio ? 1 : -1;
        double* start = i == 0 ? &out->videoStart : i == 1 ? &out->audioStart : nullptr;
        // The start is NaN until the first packet with a time sets it; later packets leave it
        // alone.
        if (start && std::isnan(*start) && packet->pts != AV_NOPTS_VALUE)
            *start = double(packet->pts) * av_q2d(streams[i]->time_base);
        if (i >= 0 && packet->dts != AV_NOPTS_VALUE) {
            // Decoding times must rise strictly within a stream, so a repeated one is reported as
            // well.
            if (lastDts[i] != AV_NOPTS_VALUE && packet->dts <= lastDts[i]) {
                char line[128];
                std::snprintf(line, sizeof line, "stream %d: dts %lld after %lld", packet->stream_index,
                              static_cast<long long>(packet->dts), static_cast<long long>(lastDts[i]));
                out->errors.push_back(line);
            }
            lastDts[i] = packet->dts;
        }
        if (i >= 0 && avcodec_send_packet(reader.codecs[i], packet) >= 0) receive(i);
        if (auto sub = subtitleOf.find(packet->stream_index); sub != subtitleOf.end() && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            const AVStream* stream = reader.format->streams[packet->stream_index];
            DecodedSubtitles& track = out->subtitles[sub->second];
            const bool movText = stream->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT;
            // A mov_text sample lasts until the next one, even an empty one: a cue from 2.0 s
            // followed by an empty sample at 3.5 s ends at 3.5 s. This must come before the new
            // cue is added, while back() is still the old one.
            if (movText && lastOpen[sub->second]) track.cues.back().end = double(packet->pts) * av_q2d(stream->time_base);
            DecodedCue cue;
            // cueOf stands first so that it fills the cue for other codecs too; the flag stays set
            // only after a mov_text sample with text.
            lastOpen[sub->second] = cueOf(packet, stream, &cue) && movText;
            if (!cue.text.empty()) track.cues.push_back(cue);
            if (!cue.text.empty() && packet->duration <= 0) ++track.untimed;
            // Decoded only to learn whether a decoder accepts the cue; the text kept is cueOf's.
            if (AVCodecContext* decoder = subtitleDecoders[sub->second]) {
                AVSubtitle subtitle;
                int got = 0;
                if (avcodec_decode_subtitle2(decoder, &subtitle, &got, packet) < 0)
                    out->errors.push_back("stream " + std::to_string(packet->stream_index) + ": a cue does not decode");
                if (got) avsubtitle_free(&subtitle);
            }
        }
        av_packet_unref(packet);
    }
    for (int i = 0; i < 2; ++i) {
        // A null packet tells the decoder that the stream is over, and it gives up the frames it
        // was still holding back.
        avcodec_send_packet(reader.codecs[i], nullptr);
        receive(i);
    }
    // Frame times in frames of the declared rate.
    for (int64_t& t : out->pts)
        t = av_rescale_q(t, streams[0]->time_base, av_inv_q(streams[0]->avg_frame_rate));
    for (AVCodecContext*& decoder : subtitleDecoders) avcodec_free_context(&decoder);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return "";
}

// Peak signal-to-noise ratio in decibels over three 8-bit channels a pixel; higher is closer.
// Pictures of different sizes, or empty ones, give 0.
double video_psnr(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16}) {
            double d = double(a.pixels[i] >> shift & 0xFF) - double(b.pixels[i] >> shift & 0xFF);
            sum += d * d;
        }
    double mse = sum / (double(a.pixels.size()) * 3);
    // Equal pictures would divide by zero and get 99 instead. If every channel is off by 1 the
    // mean square error is 1, which gives about 48.1.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}
