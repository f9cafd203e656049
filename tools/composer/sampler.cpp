#include "sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::vector<std::pair<int, int>> sampler_ranges(const std::set<int>& notes) {
    std::vector<std::pair<int, int>> ranges;
    for (int note : notes) {
        if (ranges.empty() || note >= ranges.back().first + kRangeNotes) {
            ranges.push_back({note, note});
        } else {
            ranges.back().second = note;
        }
    }
    return ranges;
}

namespace {

// Loop length in samples: a whole number of the note's periods near
// `seconds`, the count whose periods come closest to whole samples.
int loopLength(const Patch& patch, int note, double seconds, int rate) {
    if (!synth_isPitched(patch.kind)) {
        return static_cast<int>(std::lround(seconds * rate));
    }
    double period = rate / (440.0 * std::pow(2.0, (note - 69) / 12.0));
    int around = std::max(1, static_cast<int>(std::lround(seconds * rate / period)));
    double bestError = 2;
    int best = around;
    for (int k = std::max(1, around - around / 8); k <= around + around / 8; k++) {
        double length = k * period;
        double error = std::fabs(length - std::round(length));
        if (error < bestError) {
            bestError = error;
            best = k;
        }
    }
    return static_cast<int>(std::lround(best * period));
}

double energy(const std::vector<float>& sound, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < sound.size(); i++) {
        sum += static_cast<double>(sound[i]) * sound[i];
    }
    return sum;
}

}  // namespace

Sampled sampler_make(const Patch& patch, int note, int written, double tickSeconds) {
    Sampled made;
    int rate = synth_rate(patch);
    std::vector<float> sound = synth_render(patch, note, 0.89);
    made.sample.c5speed = synth_isPitched(patch.kind)
                              ? static_cast<int>(std::lround(rate * std::pow(2.0, (kItMiddleC - (note + written)) / 12.0)))
                              : rate;
    std::vector<float> data = sound;
    Hold hold = synth_hold(patch);
    size_t begin = static_cast<size_t>(hold.start * rate);
    size_t length = hold.length > 0 ? static_cast<size_t>(loopLength(patch, note, hold.length, rate)) : 0;
    size_t fade = length / 2;
    size_t tick = static_cast<size_t>(std::max(1.0, tickSeconds * rate));
    // Looped only where the sound goes on well past the loop.
    if (length > 0 && fade <= begin && begin + length + 8 * tick < sound.size()) {
        size_t end = begin + length;
        data.resize(end);
        // The loop's last stretch fades into the stretch before its start,
        // so that the wrap goes on as the sound did.
        for (size_t i = 0; i < fade; i++) {
            double w = (static_cast<double>(i) + 0.5) / static_cast<double>(fade);
            data[end - fade + i] = static_cast<float>(sound[end - fade + i] * (1 - w) + sound[begin - fade + i] * w);
        }
        made.sample.loopBegin = static_cast<int>(begin);
        made.sample.loopEnd = static_cast<int>(end);
        // The loop as played for as long as the sound lasts.
        std::vector<float> played(sound.size());
        for (size_t i = 0; i < played.size(); i++) {
            played[i] = data[i < end ? i : begin + (i - begin) % length];
        }
        // The envelope: full until the loop has played once, then the
        // sound's level over the loop's, in steps of a few ticks, down to
        // nothing where the sound ends.
        size_t ticks = (sound.size() + tick - 1) / tick;
        size_t first = (end + tick - 1) / tick;
        made.envelope.push_back({0, 64});
        made.envelope.push_back({static_cast<int>(first), 64});
        size_t nodes = static_cast<size_t>(kItEnvelopeNodes) - 4;
        size_t step = std::max<size_t>(1, (ticks - first + nodes - 1) / nodes);
        for (size_t at = first + step; at < ticks; at += step) {
            size_t from = (at - step / 2) * tick, to = (at + step / 2 + 1) * tick;
            double heard = energy(played, from, to);
            double value = heard > 0 ? 64.0 * std::sqrt(energy(sound, from, to) / heard) : 0.0;
            made.envelope.push_back({static_cast<int>(at), std::clamp(static_cast<int>(std::lround(value)), 0, 64)});
        }
        // Silent for two ticks before the envelope's end, where the player
        // may stop the note without a ramp.
        made.envelope.push_back({static_cast<int>(ticks), 0});
        made.envelope.push_back({static_cast<int>(ticks) + 2, 0});
    } else {
        // A sound that rings out ends where it is 50 dB down, faded over
        // the last 10 ms.
        size_t end = data.size();
        while (end > 0 && std::fabs(data[end - 1]) < 0.89f * 0.0032f) {
            end--;
        }
        data.resize(end);
        size_t out = std::min<size_t>(end, static_cast<size_t>(rate / 100));
        for (size_t i = 0; i < out; i++) {
            data[end - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
        }
    }
    for (float v : data) {
        made.sample.data.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
    }
    return made;
}
