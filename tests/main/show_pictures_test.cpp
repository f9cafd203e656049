// The show's pictures do not depend on the build: the intro runs headless
// on the virtual clock in each language, PC_SHOT takes pictures across the
// scenes and of the closing text, and a checksum of each picture's pixels
// must be the one kept in tests/main/show_pictures.sums.  After a change
// that is meant to change the pictures, scripts/picture-sums.sh writes the
// list anew (through this test, with QB7_PICTURE_SUMS set to a folder).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

const char* const kLanguages[4] = {"eus", "esp", "fra", "eng"};

// Music positions across the scenes: the title, a word coming up over the
// particle field and the field turning, a photograph and a title picture
// flashing, the 3D scene alone and with photographs building up, the
// information lines early and late, the last frame held.  Esc at 236 s of
// the clock ends the show; the closing text has faded in almost whole at
// 238.95 s, just before the intro ends.
const char* const kShots[] = {"1:20", "5:61", "7:58", "12:3", "12:25", "14:12",
                              "17:40", "21:40", "25:30", "30:10", "238.95"};
const char kKeys[] = "236:esc";

// The picture's size and an FNV-1a checksum of its RGB bytes, as the list
// keeps them ("320x240 0123456789abcdef"); empty when there is no picture.
std::string pictureSum(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return "";
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return "";
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : rgb) hash = (hash ^ byte) * 1099511628211ull;
    char text[64];
    std::snprintf(text, sizeof text, "%ux%u %016llx", image.width, image.height,
                  static_cast<unsigned long long>(hash));
    return text;
}

// The kept list: "language item size checksum" per line, '#' comments.
std::map<std::string, std::string> keptSums() {
    std::map<std::string, std::string> sums;
    std::istringstream lines(read_file(std::string(QB7_SOURCE_DIR) + "/tests/main/show_pictures.sums"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string language, item, size, sum;
        words >> language >> item >> size >> sum;
        sums[language + " " + item] = size + " " + sum;
    }
    return sums;
}

class ShowPictures : public ::testing::TestWithParam<int> {};

TEST_P(ShowPictures, MatchTheKeptChecksums) {
    const int language = GetParam();
    const TempFolder folder("show-pictures");
    std::string items;
    for (const char* shot : kShots) items += std::string(items.empty() ? "" : " ") + shot;
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l" + std::to_string(language)};
    call.env["PC_DUMP"] = folder.path;
    call.env["PC_SHOT"] = items;
    call.env["PC_KEYS"] = kKeys;
    call.timeoutSeconds = 280;
    const ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string name = kLanguages[language];
    std::string made;
    std::vector<std::pair<std::string, std::string>> sums;
    for (std::string shot : kShots) {
        std::string file = shot;
        for (char& c : file)
            if (c == ':') c = '-';
        const std::string sum = pictureSum(folder.path + "/shot-" + file + ".png");
        EXPECT_NE(sum, "") << "no picture at " << shot;
        sums.emplace_back(shot, sum);
        made += name + " " + shot + " " + sum + "\n";
    }
    if (const char* out = std::getenv("QB7_PICTURE_SUMS")) {
        std::ofstream(std::string(out) + "/" + name + ".sums") << made;
        return;
    }
    const std::map<std::string, std::string> kept = keptSums();
    for (const auto& [shot, sum] : sums) {
        auto found = kept.find(name + " " + shot);
        ASSERT_NE(found, kept.end()) << name << " " << shot << " is not in the list";
        EXPECT_EQ(sum, found->second) << name << " " << shot;
    }
}

INSTANTIATE_TEST_SUITE_P(EachLanguage, ShowPictures, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return kLanguages[info.param]; });

}  // namespace
