// 256-colour PCX files made in code for the effects' tests, written into the
// test machine's DOS folder, where pcx_load finds them when no archive is
// open.  Colours are given as the 5:6:5 pixel that pcx_load must make.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pc/machine/machine_fixture.h"

// A picture of palette indices with its palette as 5:6:5 pixels: red and
// blue scaled to 8 bits as r << 3, green as g << 2, so that pcx_load's
// ((r >> 1) << 11) | (g << 5) | (b >> 1) on the 6-bit values gives them back.
struct TestPicture {
    int width, height;
    std::vector<uint8_t> indices;    // width x height
    std::vector<uint16_t> colours;   // up to 256 pixels
};

inline std::string pcx_bytes(const TestPicture& picture) {
    std::string b(128, '\0');
    auto put16 = [&](size_t at, int v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8 & 0xFF);
    };
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    put16(8, picture.width - 1);
    put16(10, picture.height - 1);
    b[65] = 1;
    put16(66, picture.width);
    for (uint8_t v : picture.indices) {
        b += char(0xC1);  // every pixel a run of 1
        b += char(v);
    }
    b += char(12);
    for (int i = 0; i < 256; ++i) {
        const uint16_t p = i < int(picture.colours.size()) ? picture.colours[i] : 0;
        b += char((p >> 11) << 3);
        b += char(((p >> 5) & 63) << 2);
        b += char((p & 31) << 3);
    }
    return b;
}

inline TestPicture plain_picture(int width, int height, uint16_t colour) {
    return {width, height, std::vector<uint8_t>(size_t(width) * height, 1), {0, colour}};
}

// Writes the picture under its DOS name (e.g. "data\\particle.pcx").
inline void put_picture(const std::string& dosName, const TestPicture& picture) {
    std::string path = test_machine() + "/";
    for (char c : dosName) path += c == '\\' ? '/' : c;
    std::filesystem::create_directories(path.substr(0, path.rfind('/')));
    write_file(path, pcx_bytes(picture));
}

inline void remove_picture(const std::string& dosName) {
    std::string path = test_machine() + "/";
    for (char c : dosName) path += c == '\\' ? '/' : c;
    std::remove(path.c_str());
}
