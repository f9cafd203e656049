// Sound design: band-limited oscillators, a state-variable filter,
// envelopes, noise and a small room reverb make the drums, bass, pads,
// leads and effects of the score.

#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Turns a patch into one mono buffer of samples. synth_render stores the patch's rate in the
// shared sampleRate, picks the function for the patch's kind, and scales the result to the wanted
// peak. Each kind's function walks its buffer sample by sample, passing oscillators or noise
// through filters and an envelope, and several then call reverb, which lengthens the buffer.
// Oscillators, noise and filters are local objects that carry state from one sample to the next,
// so each must be stepped once per sample, in order. Because nearly every helper reads sampleRate,
// it has to be set first, and two renders must not run at the same time.
constexpr double kPi = 3.14159265358979323846;

// The rate of the sound being made (synth_render sets it).
int sampleRate = 44100;

// Equal temperament around note 69 at 440 Hz: 12 notes up doubles the frequency, so 81 gives 880
// Hz and 57 gives 220 Hz.
double frequency(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Deterministic white noise, so that every build makes the same module.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    double next() {
        // A linear congruential step that relies on unsigned wrap-around at 32 bits. Changing
        // either constant or a caller's seed changes the rendered noise.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits are kept, as the low bits of such a generator repeat after short
        // periods. Dividing by 2^23 and subtracting 1 gives a range from -1 to just under 1.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// PolyBLEP: removes the aliasing of a saw's jump.
double blep(double t, double dt) {
    // Just after the jump: the correction runs from -1 at t = 0 to 0 at t = dt. Here t is the
    // phase in 0..1 and dt the phase step per sample.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // Just before the jump: the correction rises from 0 at 1 - dt towards 1 at the wrap, so only
    // about one sample on either side is altered.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Saw {
    double phase = 0;
    double next(double hz) {
        double dt = hz / sampleRate;
        // At phase 0 the bare ramp gives -1 and blep gives -1, so the output is 0, the middle of
        // the jump from 1 to -1.
        double value = 2.0 * phase - 1.0 - blep(phase, dt);
        phase += dt;
        // One subtraction is enough only while hz stays below sampleRate; blep needs the phase to
        // be in 0..1.
        if (phase >= 1.0) {
            phase -= 1.0;
        }
        return value;
    }
};

struct Square {
    Saw a, b;
    bool started = false;
    double next(double hz) {
        if (!started) {
            b.phase = 0.5;
            started = true;
        }
        // Both saws must advance by the same hz, or they would drift from their half-cycle offset.
        return 0.5 * (a.next(hz) - b.next(hz));
    }
};

// Topology-preserving state-variable filter.
struct Filter {
    double ic1 = 0, ic2 = 0;
    double low = 0, band = 0, high = 0;
    // Advances the filter by one sample and leaves the three outputs in low, band and high until
    // the next call. The coefficients are worked out afresh every time, which lets callers sweep
    // the cutoff per sample. q must not be 0; at the cutoff the band output has a gain of q.
    void run(double x, double cutoff, double q) {
        // The upper limit keeps the tangent below finite, as it grows without bound when the
        // cutoff nears half the sample rate.
        cutoff = std::clamp(cutoff, 20.0, 0.45 * sampleRate);
        double g = std::tan(kPi * cutoff / sampleRate);
        double k = 1.0 / q;
        double a1 = 1.0 / (1.0 + g * (g + k));
        double a2 = g * a1;
        double a3 = g * a2;
        double v3 = x - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        // The two integrator states are updated only after v1 and v2 have been computed from their
        // old values.
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

// Attack, then decay towards the sustain level, and a fade over the last
// `release` seconds of `length`.
double envelope(double t, double attack, double decay, double sustain, double length, double release) {
    double level;
    // With an attack of 0 this branch is skipped for t = 0, so there is no division by zero.
    if (t < attack) {
        level = t / attack;
    } else {
        // decay is a time constant, not a duration: after that many seconds about 37% of the
        // distance to sustain is left.
        level = sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    }
    double untilEnd = length - t;
    // The fade multiplies whatever level is current. With a length of 3.6 and a release of 1.4 it
    // starts at 2.2 s, and at 2.9 s the factor is 0.5.
    if (untilEnd < release) {
        level *= std::max(untilEnd, 0.0) / release;
    }
    return level;
}

// A small room: four damped combs and two all-passes (Schroeder/Moorer).
void reverb(std::vector<float>& sound, double wet, double size) {
    if (wet <= 0) {
        return;
    }
    static const int combLengths[4] = {1557, 1617, 1491, 1422};
    static const int allpassLengths[2] = {556, 225};
    // Room for the echoes to ring out: at 44100 Hz and size 0.4 this adds 19404 samples of
    // silence.
    size_t tail = static_cast<size_t>(sampleRate * 1.1 * size);
    sound.resize(sound.size() + tail, 0.0f);
    std::vector<float> out(sound.size(), 0.0f);
    for (int c = 0; c < 4; c++) {
        // The delays are given for 44100 Hz and scaled to the current rate, so the room keeps its
        // size. The rate must be high enough to leave every delay at least one sample, since the
        // length is used as a divisor below.
        int length = static_cast<int>(combLengths[c] * (0.6 + 0.5 * size) * sampleRate / 44100);
        std::vector<double> line(static_cast<size_t>(length), 0.0);
        double store = 0;
        // Must stay below 1 or the echoes would grow. Size 1.0 gives 0.92, and the limit is
        // reached at a size of about 1.36.
        double feedback = 0.70 + 0.22 * size;
        for (size_t i = 0; i < sound.size(); i++) {
            size_t at = i % static_cast<size_t>(length);
            double delayed = line[at];
            // A one-pole low-pass inside the loop; its weights add up to 1, so it dulls each
            // repeat without raising the loop's gain.
            store = delayed * 0.65 + store * 0.35;  // damping
            // The slot is read before it is overwritten, which makes the line a ring buffer with a
            // delay of exactly length samples.
            line[at] = sound[i] + store * feedback;
            out[i] += static_cast<float>(delayed * 0.25);
        }
    }
    for (int a = 0; a < 2; a++) {
        int length = allpassLengths[a] * sampleRate / 44100;
        std::vector<double> line(static_cast<size_t>(length), 0.0);
        for (size_t i = 0; i < out.size(); i++) {
            size_t at = i % static_cast<size_t>(length);
            double delayed = line[at];
            double input = out[i];
            line[at] = input + delayed * 0.5;
            out[i] = static_cast<float>(delayed - input * 0.5);
        }
    }
    for (size_t i = 0; i < sound.size(); i++) {
        sound[i] = static_cast<float>(sound[i] * (1.0 - wet * 0.5) + out[i] * wet);
    }
    // Trim the silent end of the tail.
    size_t end = sound.size();
    // The threshold is absolute and applied before synth_render normalises the peak. At least one
    // sample of a non-empty sound is kept.
    while (end > 1 && std::fabs(sound[end - 1]) < 3e-4f) {
        end--;
    }
    sound.resize(end);
    // A 20 ms fade, 882 samples at 44100 Hz, or the whole sound if it is shorter. The last sample
    // is multiplied by 0, so the cut leaves no step.
    size_t fade = std::min<size_t>(end, sampleRate / 50);
    for (size_t i = 0; i < fade; i++) {
        sound[end - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
}

using Sound = std::vector<float>;

Sound buffer(double seconds) {
    return Sound(static_cast<size_t>(seconds * sampleRate), 0.0f);
}

double timeOf(size_t i) {
    return static_cast<double>(i) / sampleRate;
}

Sound kick(const Patch& p) {
    Sound s = buffer(p.get("length", 0.45));
    double top = p.get("top", 150), bottom = p.get("bottom", 46);
    double phase = 0;
    Noise noise(7);
    Filter click;
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        double hz = bottom + (top - bottom) * std::exp(-t / 0.032);
        // The phase is summed step by step because the pitch moves: from 150 Hz towards 46 Hz by
        // default, it is at about 84 Hz after 32 ms.
        phase += hz / sampleRate;
        double body = std::sin(2 * kPi * phase) * envelope(t, 0.002, p.get("decay", 0.22), 0.0, timeOf(s.size()), 0.02);
        click.run(noise.next(), 3000, 0.7);
        double snap = click.band * std::exp(-t / 0.004) * 0.6;
        // tanh rounds off the peaks where body and click add up, and keeps the result within
        // -1..1.
        s[i] = static_cast<float>(std::tanh(1.8 * (body + snap)));
    }
    return s;
}

Sound snare(const Patch& p) {
    Sound s = buffer(p.get("length", 0.35));
    Noise noise(11);
    Filter band, high;
    double phase1 = 0, phase2 = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        phase1 += 185.0 * (1 + 0.3 * std::exp(-t / 0.01)) / sampleRate;
        phase2 += 330.0 / sampleRate;
        double tone = (std::sin(2 * kPi * phase1) + 0.5 * std::sin(2 * kPi * phase2)) * std::exp(-t / 0.05);
        double n = noise.next();
        // Both filters get the same noise value, so the band and the high part are two views of
        // one rattle.
        band.run(n, p.get("cutoff", 2600), 0.8);
        high.run(n, 6000, 0.7);
        double rattle = (band.band * 1.6 + high.high * 0.5) * envelope(t, 0.001, p.get("decay", 0.12), 0.0, timeOf(s.size()), 0.05);
        s[i] = static_cast<float>(std::tanh(tone * 0.7 + rattle));
    }
    reverb(s, p.get("room", 0.2), 0.4);
    return s;
}

Sound clap(const Patch& p) {
    Sound s = buffer(0.4);
    Noise noise(23);
    Filter band;
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        double level = 0;
        // Three quick bursts at 0, 11 and 22 ms, then a longer tail from 30 ms. Taking the maximum
        // instead of the sum keeps overlapping bursts from getting louder than 1.
        for (int burst = 0; burst < 3; burst++) {
            double start = burst * 0.011;
            if (t >= start) {
                level = std::max(level, std::exp(-(t - start) / 0.006));
            }
        }
        if (t >= 0.03) {
            level = std::max(level, 0.8 * std::exp(-(t - 0.03) / 0.11));
        }
        band.run(noise.next(), 1250, 1.2);
        s[i] = static_cast<float>(band.band * level * 2.5);
    }
    reverb(s, p.get("room", 0.35), 0.6);
    return s;
}

// Hats and cymbals: six square waves at inharmonic ratios (the 808 way)
// plus noise, high-passed.
Sound metal(const Patch& p, double length, double decay, double cutoff, uint32_t seed) {
    Sound s = buffer(length);
    static const double ratios[6] = {1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637};
    Square squares[6];
    Noise noise(seed);
    Filter high, high2;
    double base = p.get("base", 410);
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        double m = 0;
        for (int k = 0; k < 6; k++) {
            m += squares[k].next(base * ratios[k]);
        }
        double x = m * 0.25 + noise.next() * p.get("noise", 0.8);
        // With the default base the highest square is at about 1092 Hz, below every cutoff used
        // here, so mostly upper harmonics and noise pass. The second high-pass steepens the slope.
        high.run(x, cutoff, 0.8);
        high2.run(high.high, cutoff * 1.2, 0.7);
        // The fade is limited to a quarter of the length, so that a 0.09 s hat fades over 22.5 ms
        // instead of more than half its time.
        s[i] = static_cast<float>(high2.high * envelope(t, 0.0015, decay, 0.0, length, std::min(0.05, length / 4)));
    }
    return s;
}

Sound stab(const Patch& p, int note) {
    Sound s = buffer(p.get("length", 0.8));
    // A minor chord with its octave by default; setting minor to 0 raises the third from 3 to 4
    // semitones.
    int intervals[4] = {0, p.get("minor", 1) != 0 ? 3 : 4, 7, 12};
    Saw saws[8];
    Filter filter;
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        double x = 0;
        for (int k = 0; k < 4; k++) {
            double hz = frequency(note + intervals[k]);
            // Each chord note has two saws 0.3% above and below its pitch, which beat slowly:
            // about 2.6 times a second at 440 Hz.
            x += saws[2 * k].next(hz * 1.003) + saws[2 * k + 1].next(hz * 0.997);
        }
        filter.run(x * 0.15, 500 + 6000 * std::exp(-t / 0.1), 1.4);
        s[i] = static_cast<float>(filter.low * envelope(t, 0.002, 0.2, 0.15, timeOf(s.size()), 0.2));
    }
    reverb(s, p.get("room", 0.4), 0.8);
    return s;
}

Sound bass(const Patch& p, int note) {
    double length = p.get("length", 0.5);
    Sound s = buffer(length);
    Saw saw1, saw2;
    double subPhase = 0;
    Filter filter;
    double hz = frequency(note);
    double cut = p.get("cutoff", 260), sweep = p.get("sweep", 2000), q = p.get("q", 1.6);
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        subPhase += hz / sampleRate;  // a sine under the saws keeps the low end round
        double x = 0.6 * saw1.next(hz) + 0.4 * saw2.next(hz * 1.005);
        filter.run(x, cut + sweep * std::exp(-t / p.get("fdecay", 0.08)), q);
        double y = filter.low + 0.55 * std::sin(2 * kPi * subPhase);
        // The envelope is applied after tanh, so the amount of saturation does not change as the
        // note fades.
        s[i] = static_cast<float>(std::tanh(1.4 * y) * envelope(t, 0.003, p.get("decay", 0.25), p.get("sustain", 0.6), length, 0.04));
    }
    return s;
}

// Pads: seven detuned saws, a slowly moving low-pass, long attack, and the
// room around them.
Sound pad(const Patch& p, int note) {
    double length = p.get("length", 3.6);
    Sound s = buffer(length);
    Saw saws[7];
    Filter left;
    static const double detune[7] = {0.0, -0.11, 0.11, -0.05, 0.05, -0.19, 0.19};
    for (int k = 0; k < 7; k++) {
        // Spreads the starting phases from 0 to 0.822, so the seven saws do not all jump together
        // at the start.
        saws[k].phase = k * 0.137;
    }
    double hz = frequency(note);
    double cut = p.get("cutoff", 1600);
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        double x = 0;
        for (int k = 0; k < 7; k++) {
            // detune is in semitones; the outermost saws are 0.19 of one away from the note.
            x += saws[k].next(hz * std::pow(2.0, detune[k] / 12.0));
        }
        double lfo = 1.0 + 0.35 * std::sin(2 * kPi * 0.35 * t);
        // The cutoff opens from 60% to full over the first 0.8 s, while the slow sine moves it by
        // up to 35% either way.
        left.run(x / 7.0, cut * lfo * (0.6 + 0.4 * std::min(t / 0.8, 1.0)), 0.9);
        s[i] = static_cast<float>(left.low * envelope(t, p.get("attack", 0.35), 1.2, 0.7, length, p.get("release", 1.4)));
    }
    reverb(s, p.get("room", 0.45), 1.0);
    return s;
}

Sound lead(const Patch& p, int note) {
    double length = p.get("length", 1.8);
    Sound s = buffer(length);
    Saw saw1, saw2;
    Square square;
    Filter filter;
    double hz = frequency(note);
    double cut = p.get("cutoff", 1400), sweep = p.get("sweep", 3500);
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        // Vibrato of at most 0.18 semitones at 5.3 Hz, absent until 0.25 s and at full depth from
        // 0.55 s. synth_hold relies on this rate and on that ramp being over.
        double vibrato = std::pow(2.0, 0.18 / 12.0 * std::sin(2 * kPi * 5.3 * t) * std::min(std::max(t - 0.25, 0.0) / 0.3, 1.0));
        double f = hz * vibrato;
        double x = 0.45 * saw1.next(f * 1.004) + 0.45 * saw2.next(f * 0.996) + 0.35 * square.next(f * 0.5);
        filter.run(x, cut + sweep * std::exp(-t / 0.22), 1.3);
        s[i] = static_cast<float>(filter.low * envelope(t, 0.008, 0.35, p.get("sustain", 0.65), length, 0.35));
    }
    reverb(s, p.get("room", 0.25), 0.6);
    return s;
}

Sound pluck(const Patch& p, int note) {
    double length = p.get("length", 0.5);
    Sound s = buffer(length);
    Saw saw;
    Square square;
    Filter filter;
    double hz = frequency(note);
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        double x = 0.6 * saw.next(hz) + 0.4 * square.next(hz * 2.0);
        filter.run(x, 300 + p.get("sweep", 5000) * std::exp(-t / 0.06), 1.1);
        s[i] = static_cast<float>(filter.low * envelope(t, 0.002, 0.12, 0.0, length, 0.05));
    }
    reverb(s, p.get("room", 0.5), 0.7);
    return s;
}

// FM bell: a modulator at 3.5 times the carrier, its index dying away.
Sound bell(const Patch& p, int note) {
    double length = p.get("length", 2.5);
    Sound s = buffer(length);
    double hz = frequency(note);
    double carrier = 0, modulator = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        modulator += hz * 3.5 / sampleRate;
        carrier += hz / sampleRate;
        // The falling index takes the bell from bright to nearly a plain sine; it is down to about
        // 0.4 at 0.8 s, where synth_hold starts the loop.
        double index = 3.0 * std::exp(-t / 0.4);
        double x = std::sin(2 * kPi * carrier + index * std::sin(2 * kPi * modulator));
        s[i] = static_cast<float>(x * envelope(t, 0.001, p.get("decay", 0.9), 0.0, length, 0.1));
    }
    reverb(s, p.get("room", 0.5), 0.9);
    return s;
}

// Rising noise sweep, for the bars that lead into a new section.
Sound riser(const Patch& p) {
    double length = p.get("length", 3.75);
    Sound s = buffer(length);
    Noise noise(31);
    Filter band;
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        double progress = t / length;
        // The centre climbs from 300 to 6000 Hz by equal ratios in equal times, passing about 1342
        // Hz halfway.
        band.run(noise.next(), 300 * std::pow(20.0, progress), 2.0);
        // The level grows with the square of progress and is highest at the end, so the last 10 ms
        // are faded to avoid a click.
        s[i] = static_cast<float>(band.band * progress * progress * (t > length - 0.01 ? (length - t) / 0.01 : 1.0));
    }
    return s;
}

// A deep impact: falling sine with a burst of filtered noise.
Sound boom(const Patch& p) {
    double length = p.get("length", 1.6);
    Sound s = buffer(length);
    Noise noise(41);
    Filter low;
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = timeOf(i);
        phase += (40 + 60 * std::exp(-t / 0.15)) / sampleRate;
        low.run(noise.next(), 900, 0.7);
        double x = std::sin(2 * kPi * phase) * std::exp(-t / 0.6) + low.low * std::exp(-t / 0.08);
        // The sine still has about 7% of its level at 1.6 s, hence the closing 50 ms fade before
        // the reverb is added.
        s[i] = static_cast<float>(std::tanh(1.5 * x) * (t > length - 0.05 ? (length - t) / 0.05 : 1.0));
    }
    reverb(s, p.get("room", 0.3), 1.0);
    return s;
}

}  // namespace

// A stored 0 counts as a setting, so room=0 turns a reverb off instead of selecting the default.
// Looking up a key never adds it.
double Patch::get(const std::string& key, double fallback) const {
    auto found = settings.find(key);
    return found == settings.end() ? fallback : found->second;
}

bool synth_isPitched(const std::string& kind) {
    return kind == "stab" || kind == "bass" || kind == "pad" || kind == "lead" || kind == "pluck" || kind == "bell";
}

// This list and the one in synth_isPitched must be kept in step with the chain in synth_render,
// where an unknown kind yields an empty sound.
bool synth_knows(const std::string& kind) {
    return synth_isPitched(kind) || kind == "kick" || kind == "snare" || kind == "clap" || kind == "hat" ||
           kind == "openhat" || kind == "crash" || kind == "riser" || kind == "boom";
}

Hold synth_hold(const Patch& patch) {
    const std::string& k = patch.kind;
    // After the attacks, the filter sweeps and the decays towards the
    // sustain level; a lead loops over two of its vibrato's cycles, a bell
    // once its modulation has died, a crash on its noise.
    if (k == "pad") return {1.2, 0.5};
    // The length is two whole cycles of the 5.3 Hz vibrato in lead, so the pitch matches at both
    // ends of the loop; change both together. With the default length it ends near 1.18 s, before
    // the fade begins at 1.45 s.
    if (k == "lead") return {0.8, 2 / 5.3};
    if (k == "bass") return {0.9, 0.3};
    if (k == "bell") return {0.8, 0.25};
    if (k == "stab") return {0.4, 0.15};
    if (k == "crash") return {0.3, 0.5};
    return {};
}

int synth_rate(const Patch& patch) {
    return static_cast<int>(patch.get("rate", 44100));
}

std::vector<float> synth_render(const Patch& patch, int note, double peak) {
    const std::string& k = patch.kind;
    // Has to come before any sound is made, since buffer sizes, phase steps and filters all depend
    // on it.
    sampleRate = synth_rate(patch);
    Sound s;
    if (k == "kick") s = kick(patch);
    else if (k == "snare") s = snare(patch);
    else if (k == "clap") s = clap(patch);
    else if (k == "hat") s = metal(patch, patch.get("length", 0.09), patch.get("decay", 0.025), 7000, 3);
    else if (k == "openhat") s = metal(patch, patch.get("length", 0.45), patch.get("decay", 0.16), 6500, 5);
    else if (k == "crash") {
        s = metal(patch, patch.get("length", 2.8), patch.get("decay", 0.9), 4200, 9);
        // metal has no reverb of its own, so that hats stay dry; only the crash gets a room, added
        // here.
        reverb(s, patch.get("room", 0.3), 1.0);
    }
    else if (k == "stab") s = stab(patch, note);
    else if (k == "bass") s = bass(patch, note);
    else if (k == "pad") s = pad(patch, note);
    else if (k == "lead") s = lead(patch, note);
    else if (k == "pluck") s = pluck(patch, note);
    else if (k == "bell") s = bell(patch, note);
    else if (k == "riser") s = riser(patch);
    else if (k == "boom") s = boom(patch);
    float top = 0;
    for (float v : s) {
        top = std::max(top, std::fabs(v));
    }
    // A silent or empty sound is left as it is, which avoids dividing by zero. Otherwise a top of
    // 0.45 and a peak of 0.9 give a scale of 2.
    if (top > 0) {
        float scale = static_cast<float>(peak) / top;
        for (float& v : s) {
            v *= scale;
        }
    }
    return s;
}
