// pictures: draws the intro's nine pictures and writes them as 256-colour
// PCX files (version 5, run-length encoded, palette behind marker 12).
//
//   pictures OUTDIR [PREVIEWDIR]
//   pictures --icons ICONDIR SIZE...
//
// Each picture's palette holds 256 colours that stay distinct once the
// intro has loaded them at 16 bits (5:6:5): colours are chosen by median
// cut among the picture's 5:6:5 colours, every colour taking its box's.
// PREVIEWDIR, when given, receives PNG previews of the pictures as the intro sees them.
// --icons writes the programs' icon, the middle square of the first title
// picture, as ICONDIR/qb7inv-SIZE.png for each SIZE (pixels a side).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>


#include "pc/machine/output.h"
#include "pc/display/png.h"
#include "pictures.h"

namespace {

// A colour as the intro holds it: 5:6:5.
using Key = uint16_t;
int key_r(Key k) { return k >> 11; }
int key_g(Key k) { return k >> 5 & 63; }
int key_b(Key k) { return k & 31; }
Key make_key(int r, int g, int b) { return Key(r << 11 | g << 5 | b); }

Key to_key(Rgb c)
{
    auto q = [](float v, int top) { return int(std::lround(clamp01(v) * float(top))); };
    return make_key(q(c.r, 31), q(c.g, 63), q(c.b, 31));
}

// Channels in comparable steps: red and blue count double.
std::array<int, 3> units(Key k) { return {key_r(k) * 2, key_g(k), key_b(k) * 2}; }

struct Indexed {
    int width, height;
    std::vector<uint8_t> indices;
    std::array<Key, 256> palette;
};

struct Box {
    std::vector<std::pair<Key, int>> colours;   // distinct keys and their counts
};

// Fills the entries from `used` on with colours not yet in the palette, so
// that all 256 are distinct.
void complete_palette(std::array<Key, 256>& palette, int used)
{
    std::vector<bool> taken(65536);
    for (int i = 0; i < used; ++i) taken[palette[size_t(i)]] = true;
    uint32_t k = 0;
    for (int i = used; i < 256; ++i) {
        while (taken[k]) k = (k + 40503) & 0xFFFF;   // steps through all 65536
        palette[size_t(i)] = Key(k);
        taken[k] = true;
    }
}

Indexed quantize(const Picture& picture)
{
    std::map<Key, int> histogram;
    std::vector<Key> keys;
    keys.reserve(picture.pixels.size());
    for (const Rgb& c : picture.pixels) {
        keys.push_back(to_key(c));
        ++histogram[keys.back()];
    }
    std::vector<Box> boxes(1);
    for (auto& entry : histogram) boxes[0].colours.push_back(entry);

    // Split the box of the widest spread, weighted by its pixels, at its
    // median along that axis, until there are 256.
    while (boxes.size() < 256) {
        int best = -1, bestAxis = 0;
        double bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].colours.size() < 2) continue;
            std::array<int, 3> lo = {99, 99, 99}, hi = {-1, -1, -1};
            long population = 0;
            for (auto& [k, n] : boxes[i].colours) {
                auto u = units(k);
                for (int a = 0; a < 3; ++a) { lo[size_t(a)] = std::min(lo[size_t(a)], u[size_t(a)]); hi[size_t(a)] = std::max(hi[size_t(a)], u[size_t(a)]); }
                population += n;
            }
            for (int a = 0; a < 3; ++a) {
                double score = double(hi[size_t(a)] - lo[size_t(a)]) * std::sqrt(double(population));
                if (score > bestScore) { bestScore = score; best = int(i); bestAxis = a; }
            }
        }
        if (best < 0) break;
        auto& colours = boxes[size_t(best)].colours;
        std::sort(colours.begin(), colours.end(), [&](auto& a, auto& b) {
            int ua = units(a.first)[size_t(bestAxis)], ub = units(b.first)[size_t(bestAxis)];
            return ua != ub ? ua < ub : a.first < b.first;
        });
        long total = 0, half = 0;
        for (auto& c : colours) total += c.second;
        size_t cut = 0;
        while (cut < colours.size() - 1 && half + colours[cut].second <= total / 2) half += colours[cut++].second;
        if (cut == 0) cut = 1;
        Box upper;
        upper.colours.assign(colours.begin() + long(cut), colours.end());
        colours.resize(cut);
        boxes.push_back(std::move(upper));
    }

    Indexed out{picture.width, picture.height, {}, {}};
    std::vector<bool> taken(65536);
    for (size_t i = 0; i < boxes.size(); ++i) {
        double r = 0, g = 0, b = 0;
        long n = 0;
        for (auto& [k, count] : boxes[i].colours) {
            r += key_r(k) * double(count); g += key_g(k) * double(count); b += key_b(k) * double(count);
            n += count;
        }
        Key mean = make_key(int(std::lround(r / double(n))), int(std::lround(g / double(n))), int(std::lround(b / double(n))));
        // A mean another box already has gives way to the box's own most
        // frequent colour.
        if (taken[mean]) {
            auto own = boxes[i].colours;
            std::sort(own.begin(), own.end(), [](auto& a, auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
            for (auto& [k, count] : own)
                if (!taken[k]) { mean = k; break; }
        }
        for (int step = 1; taken[mean]; ++step)   // a last step aside to the nearest free value
            if (!taken[Key(mean + step)]) mean = Key(mean + step);
            else if (!taken[Key(mean - step)]) mean = Key(mean - step);
        taken[mean] = true;
        out.palette[i] = mean;
    }
    int used = int(boxes.size());
    complete_palette(out.palette, used);

    // Each colour takes its box's entry, so every box's entry is used.
    std::map<Key, uint8_t> entry;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (auto& [k, count] : boxes[i].colours) entry[k] = uint8_t(i);
    for (Key k : keys) out.indices.push_back(entry[k]);
    return out;
}

// The particle: a grey ramp, index = brightness in 64 steps; index 0 is
// black and loads to 0.
Indexed particle_picture(int size)
{
    std::vector<float> light = draw_particle(size);
    Indexed out{size, size, {}, {}};
    for (int i = 0; i < 64; ++i) out.palette[size_t(i)] = make_key(i >> 1, i, i >> 1);
    complete_palette(out.palette, 64);
    for (float v : light) out.indices.push_back(uint8_t(std::lround(clamp01(v) * 63)));
    return out;
}

// PCX bytes: scan lines run-length encoded (runs end with the line), then
// marker 12 and the palette, each 6-bit value v stored as the byte whose
// top six bits are v.
std::string pcx_bytes(const Indexed& picture)
{
    std::string out(128, '\0');
    auto put16 = [&](size_t at, int v) { out[at] = char(v & 0xFF); out[at + 1] = char(v >> 8 & 0xFF); };
    int bytesPerLine = (picture.width + 1) & ~1;
    out[0] = 10; out[1] = 5; out[2] = 1; out[3] = 8;
    put16(8, picture.width - 1);
    put16(10, picture.height - 1);
    put16(12, 72); put16(14, 72);
    out[65] = 1;
    put16(66, bytesPerLine);
    put16(68, 1);
    for (int y = 0; y < picture.height; ++y) {
        std::vector<uint8_t> line(size_t(bytesPerLine), 0);
        std::copy_n(picture.indices.begin() + long(y) * picture.width, picture.width, line.begin());
        for (size_t x = 0; x < line.size();) {
            size_t run = 1;
            while (x + run < line.size() && run < 63 && line[x + run] == line[x]) ++run;
            if (run > 1 || line[x] >= 0xC0) out += char(0xC0 | run);
            out += char(line[x]);
            x += run;
        }
    }
    out += char(12);
    for (Key k : picture.palette) {
        int six[3] = {key_r(k) << 1, key_g(k), key_b(k) << 1};
        for (int v : six) out += char(v << 2 | v >> 4);
    }
    return out;
}

// The picture as the intro shows it, 5:6:5 widened to 8 bits; 0 or an errno value.
int write_preview(const std::string& path, const Indexed& picture)
{
    std::vector<uint32_t> pixels(size_t(picture.width) * size_t(picture.height));
    for (size_t n = 0; n < pixels.size(); ++n) {
        Key k = picture.palette[picture.indices[n]];
        pixels[n] = uint32_t(key_r(k) * 255 / 31) << 16 | uint32_t(key_g(k) * 255 / 63) << 8 |
                    uint32_t(key_b(k) * 255 / 31);
    }
    return png_write(path.c_str(), picture.width, picture.height, pixels.data());
}

// Column (or row) weights of a box filter from `length` source pixels,
// starting at `first`, onto `size` pixels: weights[o] lists (source, share).
using Weights = std::vector<std::vector<std::pair<int, float>>>;
Weights box_weights(int first, int length, int size)
{
    Weights weights(static_cast<size_t>(size));
    float step = float(length) / float(size);
    for (int o = 0; o < size; ++o) {
        float from = float(o) * step, to = from + step;
        for (int c = int(from); c < length && float(c) < to; ++c) {
            float overlap = std::min(to, float(c + 1)) - std::max(from, float(c));
            if (overlap > 0) weights[size_t(o)].push_back({first + c, overlap / step});
        }
    }
    return weights;
}

// The square icon of `size` pixels from the middle of the picture.
std::vector<uint32_t> icon_pixels(const Picture& picture, int size)
{
    int side = std::min(picture.width, picture.height);
    auto columns = box_weights((picture.width - side) / 2, side, size);
    auto rows = box_weights((picture.height - side) / 2, side, size);
    std::vector<uint32_t> pixels;
    for (auto& row : rows)
        for (auto& column : columns) {
            Rgb sum;
            for (auto [y, wy] : row)
                for (auto [x, wx] : column) sum = sum + picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] * (wy * wx);
            auto byte = [](float v) { return uint32_t(std::lround(clamp01(v) * 255)); };
            pixels.push_back(byte(sum.r) << 16 | byte(sum.g) << 8 | byte(sum.b));
        }
    return pixels;
}

int write_icons(const std::string& dir, char** sizes, int count)
{
    Picture title = draw_title(1);
    letters_finish();
    for (int i = 0; i < count; ++i) {
        int size = std::atoi(sizes[i]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "pictures: an icon size is 1 to 1024 pixels, not %s\n", sizes[i]);
            return 2;
        }
        std::string path = dir + "/qb7inv-" + std::to_string(size) + ".png";
        std::vector<uint32_t> pixels = icon_pixels(title, size);
        if (int error = png_write(path.c_str(), size, size, pixels.data())) {
            std::fprintf(stderr, "pictures: cannot write %s: %s\n", path.c_str(), std::strerror(error));
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    output_start();
    if (argc >= 4 && std::strcmp(argv[1], "--icons") == 0) return write_icons(argv[2], argv + 3, argc - 3);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: pictures OUTDIR [PREVIEWDIR]\n       pictures --icons ICONDIR SIZE...\n");
        return 2;
    }
    std::string outDir = argv[1];
    std::string previewDir = argc == 3 ? argv[2] : "";
    struct Job {
        std::string name;
        Indexed picture;
    };
    std::vector<Job> jobs;
    for (int i = 1; i <= 4; ++i) jobs.push_back({"foto" + std::to_string(i), quantize(draw_photo(i))});
    for (int i = 1; i <= 2; ++i) jobs.push_back({"titulo" + std::to_string(i), quantize(draw_title(i))});
    jobs.push_back({"particle", particle_picture(32)});
    for (int i = 1; i <= 2; ++i) jobs.push_back({"plano" + std::to_string(i), quantize(draw_plane(i))});
    letters_finish();
    for (const Job& job : jobs) {
        std::string path = outDir + "/" + job.name + ".pcx";
        std::string bytes = pcx_bytes(job.picture);
        int error = output_write(path.c_str(), bytes.data(), bytes.size());
        if (error == 0 && !previewDir.empty()) {
            path = previewDir + "/" + job.name + ".png";
            error = write_preview(path, job.picture);
        }
        if (error != 0) {
            std::fprintf(stderr, "pictures: cannot write %s: %s\n", path.c_str(), std::strerror(error));
            return 1;
        }
    }
    return 0;
}
