/*
 * Turns a song held in memory into the bytes of an IT module, built in one growing buffer that
 * goes back to the caller. The header, orders and three offset tables come first, then
 * instruments, sample headers, patterns and, last, the sample data. A block's offset is known only
 * once the block is reached, so the tables are reserved as zeros and patched along the way. Values
 * are narrowed to their fields without range checks, so the song must arrive in range, with cells,
 * pans and volumes matching its channel count.
 */
#include "itfile.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Appends numbers low byte first whatever the host's byte order: u32(0x12345678) gives 78 56 34
// 12.
struct Out {
    std::vector<uint8_t> bytes;
    void u8(int v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(int v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>(v >> 16));
    }
    // Fills exactly `width` bytes, and the last is always 0, so at most width - 1 characters
    // survive. Tags without a terminator are therefore written one byte wider and the 0 dropped
    // again.
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; i++) {
            u8(i < s.size() && i + 1 < width ? static_cast<uint8_t>(s[i]) : 0);
        }
    }
    // Overwrites four bytes that must already exist; the buffer does not grow.
    void put32At(size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
};

// Empty cells cost nothing and each row ends in a 0, so a blank row is one byte. A cell in channel
// 0 with note 60 and instrument 1 packs as 0x81, 3, 60, 1.
std::vector<uint8_t> packPattern(const ItPattern& pattern, int channels) {
    Out out;
    for (int row = 0; row < pattern.rows; row++) {
        for (int channel = 0; channel < channels; channel++) {
            const ItCell& c = pattern.cells[static_cast<size_t>(row * channels + channel)];
            // Note and volume count from 0, as 0 is a real value there and -1 means none. A
            // parameter without a command is not written.
            int mask = (c.note >= 0 ? 1 : 0) | (c.instrument > 0 ? 2 : 0) | (c.volume >= 0 ? 4 : 0) |
                       (c.command > 0 ? 8 : 0);
            if (mask == 0) {
                continue;
            }
            // Channels count from 1 here, so this byte can't be taken for the row's closing 0; the
            // high bit says a mask byte follows.
            out.u8((channel + 1) | 0x80);
            out.u8(mask);
            if (mask & 1) out.u8(c.note);
            if (mask & 2) out.u8(c.instrument);
            if (mask & 4) out.u8(c.volume);
            if (mask & 8) {
                out.u8(c.command);
                out.u8(c.parameter);
            }
        }
        out.u8(0);
    }
    return out.bytes;
}

// An IMPI instrument: 554 bytes.
void writeInstrument(Out& out, const ItInstrument& in) {
    size_t start = out.bytes.size();
    out.text("IMPI", 5);
    out.bytes.resize(out.bytes.size() - 1);
    out.text(in.name.substr(0, 8) + ".iti", 13);
    out.u8(0);    // new note action: cut, as in samples mode
    out.u8(0);    // no duplicate check
    out.u8(0);
    out.u16(0);   // fadeout: none
    out.u8(0);    // pitch-pan separation
    out.u8(60);   // pitch-pan centre
    out.u8(128);  // global volume
    out.u8(32 + 128);  // default pan: not used, the channel's pan holds
    out.u8(0);    // random volume, random pan
    out.u8(0);
    out.u16(0x0214);
    // Counts distinct samples, with 0 taken out because it means none: a table holding only 0, 1
    // and 2 gives 2.
    std::set<int> samples(in.sample, in.sample + kItNotes);
    samples.erase(0);
    out.u8(static_cast<int>(samples.size()));
    out.u8(0);
    out.text(in.name, 26);
    out.u8(0);  // no filter
    out.u8(0);
    out.u8(0);  // no MIDI
    out.u8(0);
    out.u16(0);
    for (int n = 0; n < kItNotes; n++) {
        out.u8(in.note[n]);
        out.u8(in.sample[n]);
    }
    // Volume envelope, then the unused pan and pitch envelopes.
    for (int e = 0; e < 3; e++) {
        const std::vector<ItEnvelopeNode> none;
        const std::vector<ItEnvelopeNode>& nodes = e == 0 ? in.volume : none;
        out.u8(nodes.empty() ? 0 : 1);
        out.u8(static_cast<int>(nodes.size()));
        out.u8(0);  // loop and sustain loop: none
        out.u8(0);
        out.u8(0);
        out.u8(0);
        // All 25 slots are written even when unused, which keeps each envelope at 82 bytes and the
        // instrument at its fixed size.
        for (int i = 0; i < kItEnvelopeNodes; i++) {
            bool used = i < static_cast<int>(nodes.size());
            out.u8(used ? nodes[static_cast<size_t>(i)].value : 0);
            out.u16(used ? nodes[static_cast<size_t>(i)].tick : 0);
        }
        out.u8(0);
    }
    // The fields above come to 550 bytes; this adds the last four as zeros.
    out.bytes.resize(start + 554);
}

}  // namespace

std::vector<uint8_t> it_write(const ItSong& song) {
    Out out;
    std::vector<int> orders = song.orders;
    // Added to a copy, before the order count is written, so the count includes the end mark.
    orders.push_back(255);  // end of song
    out.text("IMPM", 5);
    out.bytes.resize(4);
    out.text(song.name, 26);
    out.u8(0x04);  // row highlight: beat every 4 rows, bar every 16
    out.u8(0x10);
    out.u16(static_cast<int>(orders.size()));
    out.u16(static_cast<int>(song.instruments.size()));
    out.u16(static_cast<int>(song.samples.size()));
    out.u16(static_cast<int>(song.patterns.size()));
    out.u16(0x0214);  // made with: 2.14
    out.u16(0x0214);  // compatible with: 2.14
    out.u16(0x0001 | 0x0004 | 0x0008);  // stereo, instruments, linear slides
    out.u16(0);  // no message
    out.u8(song.globalVolume);
    out.u8(song.mixVolume);
    out.u8(song.speed);
    out.u8(song.tempo);
    out.u8(128);  // panning separation
    out.u8(0);    // pitch wheel depth
    out.u16(0);   // message length
    out.u32(0);   // message offset
    out.u32(0);   // reserved
    for (int c = 0; c < 64; c++) {
        out.u8(c < song.channels ? song.channelPan[static_cast<size_t>(c)] : 32 + 128);  // 128: channel off
    }
    for (int c = 0; c < 64; c++) {
        out.u8(c < song.channels ? song.channelVolume[static_cast<size_t>(c)] : 64);
    }
    for (int order : orders) {
        out.u8(order);
    }
    // The header is 192 bytes, so with 4 order bytes, 2 instruments and 1 sample the tables start
    // at 196, 204 and 208.
    size_t instrumentTable = out.bytes.size();
    out.bytes.resize(out.bytes.size() + 4 * song.instruments.size());
    size_t sampleTable = out.bytes.size();
    out.bytes.resize(out.bytes.size() + 4 * song.samples.size());
    size_t patternTable = out.bytes.size();
    out.bytes.resize(out.bytes.size() + 4 * song.patterns.size());

    for (size_t i = 0; i < song.instruments.size(); i++) {
        out.put32At(instrumentTable + 4 * i, static_cast<uint32_t>(out.bytes.size()));
        writeInstrument(out, song.instruments[i]);
    }
    // Where each sample header keeps its data offset, in sample order, for the final loop to fill.
    std::vector<size_t> dataPointer;
    for (size_t i = 0; i < song.samples.size(); i++) {
        const ItSample& s = song.samples[i];
        out.put32At(sampleTable + 4 * i, static_cast<uint32_t>(out.bytes.size()));
        out.text("IMPS", 5);
        out.bytes.resize(out.bytes.size() - 1);
        std::string dosName = s.name.substr(0, 8) + ".raw";
        out.text(dosName, 13);  // 12 characters and a 0
        out.u8(64);             // global volume
        bool looped = s.loopEnd > 0;
        out.u8(0x01 | 0x02 | (looped ? 0x10 : 0));  // sample present, 16-bit, looped
        out.u8(s.volume);
        out.text(s.name, 26);
        out.u8(0x01);  // signed samples
        out.u8(32);    // default pan, not used
        // Length and loop points count samples, not bytes: 1000 samples take 2000 bytes of data.
        out.u32(static_cast<uint32_t>(s.data.size()));
        out.u32(static_cast<uint32_t>(looped ? s.loopBegin : 0));
        out.u32(static_cast<uint32_t>(looped ? s.loopEnd : 0));
        out.u32(static_cast<uint32_t>(s.c5speed));
        out.u32(0);  // sustain loop
        out.u32(0);
        dataPointer.push_back(out.bytes.size());
        out.u32(0);  // sample data, filled below
        out.u8(0);   // vibrato speed, depth, rate, type
        out.u8(0);
        out.u8(0);
        out.u8(0);
    }
    for (size_t i = 0; i < song.patterns.size(); i++) {
        // Packed first because the length goes ahead of the data. That length has 16 bits; 64 rows
        // of 64 full cells at 7 bytes each make 28736 with the row ends, which fits.
        std::vector<uint8_t> packed = packPattern(song.patterns[i], song.channels);
        out.put32At(patternTable + 4 * i, static_cast<uint32_t>(out.bytes.size()));
        out.u16(static_cast<int>(packed.size()));
        out.u16(song.patterns[i].rows);
        out.u32(0);
        out.bytes.insert(out.bytes.end(), packed.begin(), packed.end());
    }
    for (size_t i = 0; i < song.samples.size(); i++) {
        out.put32At(dataPointer[i], static_cast<uint32_t>(out.bytes.size()));
        for (int16_t v : song.samples[i].data) {
            out.u16(static_cast<uint16_t>(v));
        }
    }
    return out.bytes;
}
