// fuzz_seeds TARGET FOLDER: writes small hand-made files of the format that
// the fuzz target TARGET reads into FOLDER, each showing one feature of it
// (the build adds the real data files beside them).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;
using namespace std::string_literals;  // bytes of 0 inside

// Appends the low 16 bits of v, low byte first: 320 goes out as 40h, 01h.
void put16(Bytes& b, int v) {
    b += char(v & 0xFF);
    b += char(v >> 8 & 0xFF);
}
void put32(Bytes& b, uint32_t v) {
    // The product 8 * i binds first, then the shift, then the mask, so byte i of v is cut out,
    // lowest first.
    for (int i = 0; i < 4; ++i) b += char(v >> 8 * i & 0xFF);
}

// Header of a version 5 run-length PCX file.
Bytes pcxHeader(int width, int height, int planes, int bytesPerLine) {
    Bytes b(128, '\0');
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
    // PCX stores the last column and row, not the size: 3 x 2 is written as 2 and 1. Only the low
    // byte of each field is set, so neither side may exceed 256.
    b[8] = char(width - 1), b[10] = char(height - 1);
    b[65] = char(planes);
    b[66] = char(bytesPerLine);
    return b;
}

Bytes pcxPalette() {
    // The byte 12 marks the 256-colour palette, which must be the last 769 bytes of the file.
    Bytes b(1, char(12));
    for (int i = 0; i < 768; ++i) b += char(i * 7);
    return b;
}

std::map<std::string, Bytes> pcxSeeds() {
    // 3 x 2 in 256 colours: a run, single bytes, a byte above BFh as a run of 1.
    Bytes paletted = pcxHeader(3, 2, 1, 4) + "\xC3\x05\x09" + "\x01\x02\xC1\xD0\x00"s + pcxPalette();
    // 2 x 2 in three planes (red, green, blue lines), a run across the planes.
    Bytes truecolour = pcxHeader(2, 2, 3, 2) + "\xC6\x40" + "\x01\x02\x03\x04\x05\x06";
    return {{"hand-256.pcx", paletted}, {"hand-truecolour.pcx", truecolour}};
}

Bytes tgaHeader(int type, int width, int height, int depth) {
    Bytes b(18, '\0');
    // The colour map flag: 1 for type 1, 0 for the others.
    b[1] = type == 1;
    b[2] = char(type);
    // The length is 16 bits, low byte first: 0 and 1 make 256.
    if (type == 1) b[5] = 0, b[6] = 1, b[7] = 24;  // 256 entries of 24 bits
    b[12] = char(width), b[14] = char(height);
    b[16] = char(depth);
    return b;
}

std::map<std::string, Bytes> tgaSeeds() {
    Bytes mapped = tgaHeader(1, 2, 2, 8);
    for (int i = 0; i < 768; ++i) mapped += char(i);
    // The s suffix keeps the leading 0 byte; as a plain C string this literal would end before its
    // first index.
    mapped += "\x00\x01\x02\x03"s;
    Bytes direct16 = tgaHeader(2, 2, 1, 16) + "\x1F\x00\xE0\x7F"s;
    Bytes direct24 = tgaHeader(2, 1, 2, 24) + "\x01\x02\x03\x04\x05\x06";
    // A repeated packet that runs into the next row, then two raw pixels.
    Bytes packed = tgaHeader(10, 3, 2, 24) + "\x83\x10\x20\x30" + "\x01\x01\x02\x03\x04\x05\x06";
    return {{"hand-mapped.tga", mapped}, {"hand-16.tga", direct16}, {"hand-24.tga", direct24},
            {"hand-rle.tga", packed}};
}

// A font of two letters, 'A' 2 x 3 and 'B' 1 x 3 pixels, at `bpp` bits,
// with a palette of `colors` bytes.
Bytes font(int bpp, int colors) {
    // Rounded up to whole bytes, so that a depth of 15 would take 2.
    int bytes = (bpp + 7) / 8;
    int pixels = 2 * 3 + 1 * 3;
    Bytes b;
    put32(b, uint32_t(pixels * bytes));
    for (int v : {3, 3, 1, 0, 4, bpp}) put16(b, v);  // width, height, gaps, blank, depth
    b += char(colors);
    b += '\0';  // base colour
    b += char(2);
    // One byte a character: the number of its letter record below, FFh for those without one.
    Bytes map(256, char(0xFF));
    map['A'] = 0, map['B'] = 1;
    b += map;
    // Each record is start, width and height. The start counts pixels, not bytes: B begins at 6,
    // after A's 2 x 3, at every depth.
    put32(b, 0), put16(b, 2), put16(b, 3);
    put32(b, 6), put16(b, 1), put16(b, 3);
    for (int i = 0; i < pixels * bytes; ++i) b += char(i % 3 == 0 ? 0 : 0x40 + i);
    for (int i = 0; i < colors; ++i) b += char(i * 9);
    return b;
}

std::map<std::string, Bytes> fontSeeds() {
    return {{"hand-16.fnt", font(16, 0)}, {"hand-8.fnt", font(8, 6)}, {"hand-32.fnt", font(32, 0)}};
}

// Lays out a 100-byte head, one 40-byte record a file (32 of name, 4 of offset, 4 of size), then
// the contents in the same order.
Bytes archive(const std::vector<std::pair<Bytes, Bytes>>& files) {
    Bytes head(100, '\0');
    head[0] = 0x2B;
    // Only the count's low byte is written, which holds for up to 255 files.
    head[1] = char(files.size());
    Bytes directory, data;
    // Offsets count from the start of the archive: with two files the first lies at 180, and if it
    // has 7 bytes the second lies at 187.
    uint32_t offset = uint32_t(100 + 40 * files.size());
    for (const auto& [name, contents] : files) {
        Bytes field(32, '\0');
        // Overwrites the zeros in place. A name of 32 bytes leaves no 0 at its end; a longer one
        // would stretch the field and shift all that follows.
        field.replace(0, name.size(), name);
        directory += field;
        put32(directory, offset);
        put32(directory, uint32_t(contents.size()));
        data += contents;
        offset += uint32_t(contents.size());
    }
    return head + directory + data;
}

std::map<std::string, Bytes> pakSeeds() {
    // The two names differ in case.
    return {{"hand-two.pak", archive({{"data\\foto1.pcx", "picture"}, {"DATA\\FUENTE.FNT", "font"}})},
            {"hand-empty-entry.pak", archive({{"a", ""}, {"b", "x"}})},
            {"hand-long-name.pak", archive({{Bytes(32, 'n'), "no end"}})}};
}

std::map<std::string, Bytes> readerSeeds() {
    // The literal is split after AAh because a hex escape takes every hex digit that follows, and
    // would swallow the 014.
    Bytes text = "\xAA" "014Title\r\n\tTabbed\xAA" "031 white on blue\r\nLF alone\n" + Bytes(170, 'w') +
                 "\r\n\xAA-12x\r\n\r\nlast line without an end";
    Bytes tabs;
    for (int i = 0; i < 30; ++i) tabs += "\t";
    // 1Ah is DOS's end-of-file character; text is left standing behind it.
    return {{"hand-marks.txt", text}, {"hand-tabs.txt", tabs + "x\r\n\x1A after the end"}, {"hand-empty.txt", ""}};
}

std::map<std::string, Bytes> musicSeeds() {
    // 4 + 26 + 162 bytes make 192, the fixed part of an IT header, with every count in it 0. The
    // short seed stops one byte before the signature is whole.
    Bytes header = "IMPM" + Bytes(26, 'n') + Bytes(162, '\0');
    return {{"hand-header.it", header}, {"hand-short.it", "IMP"}};
}

// The statements refer to each other by name: voices to samples, the group to voices, the
// progression to chords, the orders to lines. Renaming one means renaming its uses.
std::map<std::string, Bytes> composerSeeds() {
    Bytes score =
        "song Seed # a comment\n"
        "speed 6\ntempo 125\n"
        "sample kick kick decay=0.2\nsample lead lead rate=22050 length=0.5\n"
        "voice k kick 64 32\nvoice l1 lead 40 20\nvoice l2 lead 40 44\n"
        "group g l1 l2\n"
        "chord Am A3 C4 E4\nchord G G3 B3 D4\nprog p Am G\n"
        "line beat k x . o . X . , .\n"
        "line tune l1 1 2+ 3- C#5 Eb3:40 ^ . .\n"
        "line pads g c . . .\n"
        "echo late l2 tune 2\n"
        "order 0-1 p beat tune@in pads@50\norder 2 p beat@out late\n"
        "at 1:8 k X:64\n";
    return {{"hand.score", score}};
}

std::map<std::string, Bytes> infotextSeeds() {
    // The accented letters are two bytes of UTF-8, the box-drawing bar three. No character after
    // an escape may be a hex digit, or it would join the escape.
    Bytes source = "{yellow}Borvint{{ \xC3\xA9t\xC3\xA9 {white/blue}bleu{031}\n\tTab \xC3\xB1 \xE2\x94\x82\r\n\n";
    return {{"hand-marks.txt", source}, {"hand-empty.txt", ""}};
}

// One value of a setting (or a variable's name) a file.
std::map<std::string, Bytes> settingsSeeds() {
    // No value ends in a newline, since the settings target takes the whole file as the text.
    return {{"hand-size", "320x240"},        {"hand-named-size", "2160p"}, {"hand-rate", "70"},
            {"hand-seconds", "2.5"},
            {"hand-latest", "999999999.999999"}, {"hand-position", "12:7"}, {"hand-key", "pgdn"},
            {"hand-mistyped", "PC_DISPLY"},  {"hand-case", "pc_video_size"}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds TARGET FOLDER\n");
        return 2;
    }
    // Functions rather than finished maps, so only the chosen target's seeds are built. Both
    // archive readers share one set.
    const std::map<std::string, std::map<std::string, Bytes> (*)()> makers = {
        {"pcx", pcxSeeds},       {"tga", tgaSeeds},           {"font", fontSeeds},
        {"pak", pakSeeds},       {"mkpak", pakSeeds},         {"reader", readerSeeds},
        {"music", musicSeeds},   {"composer", composerSeeds}, {"infotext", infotextSeeds},
        {"settings", settingsSeeds}};
    auto maker = makers.find(argv[1]);
    if (maker == makers.end()) {
        std::fprintf(stderr, "fuzz_seeds: no seeds for %s\n", argv[1]);
        return 2;
    }
    for (const auto& [name, bytes] : maker->second()) {
        std::string path = std::string(argv[2]) + "/" + name;
        // Binary, so that no line end is translated. The folder must exist already: a stream
        // creates the file but not its folder.
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushing brings a failed write to light here; a file that could not be opened fails this
        // test too. Seeds written before the failure stay.
        if (!out.flush()) {
            std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
