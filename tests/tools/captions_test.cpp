// The captions the build wrote, against the show as it runs: in each
// language, a sample of cues starts (and ends) within one refresh of the
// first picture that shows its text, the intro run headless on the virtual
// clock with PC_SHOT pictures at the refreshes about each cue's edges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "font/font01.h"
#include "main/texts.h"
#include "main/timeline.h"
#include "tests/pc/display/display_support.h"
#include "tests/pc/machine/machine_fixture.h"
#include "main/captions.h"

namespace {

const char* const kCodes[4] = {"eus", "spa", "fra", "eng"};

struct Cue {
    int64_t start, end;  // refreshes from the music's start
    std::string text;
};

// "HH:MM:SS.mmm" to the refresh it was written for (a millisecond is less
// than a refresh).
int64_t refreshOf(const std::string& stamp) {
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(stamp.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) return -1;
    const int64_t total = ((int64_t(h) * 60 + m) * 60 + s) * 1000 + ms;
    return (total * kRefreshes + 500) / 1000;
}

std::vector<Cue> readCues(const std::string& path) {
    const std::vector<std::string> lines = text_lines(read_file(path));
    std::vector<Cue> cues;
    EXPECT_FALSE(lines.empty()) << path;
    if (lines.empty()) return cues;
    EXPECT_EQ(lines[0], "WEBVTT");
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t arrow = lines[i].find(" --> ");
        if (arrow == std::string::npos) continue;
        Cue cue{refreshOf(lines[i].substr(0, arrow)), refreshOf(lines[i].substr(arrow + 5)), ""};
        while (++i < lines.size() && !lines[i].empty()) cue.text += lines[i] + "\n";
        cues.push_back(cue);
    }
    return cues;
}

// A PC_SHOT item at refresh n of the clock: its start, to the microsecond.
std::string clockItem(int64_t n) {
    const int64_t us = n * 1000000 / kRefreshes;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", (long long)(us / 1000000), (long long)(us % 1000000));
    return text;
}

std::string shotPath(const std::string& folder, const std::string& item) {
    std::string name = item;
    for (char& c : name)
        if (c == ':') c = '-';
    return folder + "/shot-" + name + ".png";
}

// The pixels a text lights, drawn with the intro's font on black.
std::vector<bool> letterPixels(const std::vector<std::pair<int16_t, const char*>>& lines, int16_t x, int32_t origin) {
    static const bool copied = [] {
        std::filesystem::copy(std::string(QB7_RUN_DIR) + "/data", test_machine() + "/data",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
        return true;
    }();
    EXPECT_TRUE(copied);
    Font* font = nullptr;
    EXPECT_EQ(font_load(&font, "data\\fuente.fnt"), 0);
    Bitmap target{};
    EXPECT_EQ(bitmap_make(&target, 320, 240, 16), 0);
    std::memset(target.pixels, 0, 320 * 240 * 2);
    for (const auto& [y, text] : lines) font_print(font, &target, x, y, text, origin, 0x63F);
    std::vector<bool> lit(320 * 240);
    const uint16_t* pixels = reinterpret_cast<const uint16_t*>(target.pixels);
    for (size_t n = 0; n < lit.size(); ++n) lit[n] = pixels[n] != 0;
    bitmap_free(&target);
    font_free(font);
    return lit;
}

// What tells that a cue's text is on a picture.
enum class Drawn {
    anyLight,   // on black: some pixel is not black (the title, the closing text)
    brightText, // nearly every letter pixel is white, as level 63 over any picture leaves it
};

struct Sample {
    int cue;  // in the file: 0 the title, 1-23 the words, 24-26 the lines, 27 the closing text
    bool atEnd;
    Drawn drawn;
    std::vector<bool> letters;  // brightText
};

bool isDrawn(const PngPicture& picture, const Sample& sample) {
    if (sample.drawn == Drawn::anyLight) {
        for (uint32_t p : picture.pixels)
            if (p != 0) return true;
        return false;
    }
    if (picture.width != 320 || picture.height != 240) return false;
    int letters = 0, white = 0;
    for (size_t n = 0; n < sample.letters.size(); ++n) {
        if (!sample.letters[n]) continue;
        ++letters;
        const uint32_t p = picture.pixels[n];
        white += (p >> 16) >= 0xF0 && (p >> 8 & 0xFF) >= 0xF4 && (p & 0xFF) >= 0xF0;
    }
    return letters > 50 && white * 10 >= letters * 9;
}

// The intro in `language` on the virtual clock with these pictures, ended
// by its music.
ProgramRun runIntro(int language, const std::string& folder, const std::vector<std::string>& items,
                    const std::string& keys = "") {
    ProgramCall call;
    call.program = "qb7inv";
    call.args = {"-l" + std::to_string(language)};
    call.env["PC_CLOCK"] = "virtual";
    call.env["PC_DUMP"] = folder;
    std::string shots;
    for (const std::string& item : items) shots += item + " ";
    call.env["PC_SHOT"] = shots;
    if (!keys.empty()) call.env["PC_KEYS"] = keys;
    call.timeoutSeconds = 280;
    return run_program(call);
}

// The refresh of the clock at which the music starts: the picture of the
// first refresh that hears order 4, row 1 (the particle field, a new picture
// every refresh) found among the pictures of every refresh up to 8 s before
// that row's time in the music.
constexpr int32_t kAnchorRow = timeline_linearRow(kFieldStarts, 1);
const char kAnchorItem[] = "4:1";

int64_t musicStart(const RowTimes& times, const std::string& folder) {
    // Not a row that starts on a refresh's own sample, which the machine's
    // microseconds may hear a refresh late.
    EXPECT_NE(times.firstSample[kAnchorRow] * kRefreshes % times.rate, 0);
    const int64_t anchor = captions_firstRefresh(times, kAnchorRow);
    std::vector<std::string> items = {kAnchorItem};
    for (int64_t n = anchor; n <= anchor + 8 * kRefreshes; ++n) items.push_back(clockItem(n));
    const ProgramRun run = runIntro(3, folder, items, "4:3:esc");
    EXPECT_TRUE(run.status == 0 || run.status == 3) << run.err;  // 3: the later items are not reached
    const std::string wanted = read_file(shotPath(folder, kAnchorItem));
    EXPECT_FALSE(wanted.empty());
    for (size_t i = 1; i < items.size(); ++i)
        if (read_file(shotPath(folder, items[i])) == wanted) return int64_t(i) - 1;
    return -1;
}

TEST(Captions, CuesStartWhereTheirTextIsFirstDrawn) {
    RowTimes times;
    ASSERT_EQ(captions_readModule(QB7_RUN_DIR "/data/qb7inv.it", &times), 0);
    const TempFolder anchorFolder("captions-anchor");
    const int64_t start = musicStart(times, anchorFolder.path);
    ASSERT_GE(start, 0) << "no picture of the clock is that of " << kAnchorItem;

    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(kCodes[language]);
        const std::vector<Cue> cues = readCues(std::string(QB7_RUN_DIR) + "/captions/qb7inv-" + kCodes[language] + ".vtt");
        ASSERT_EQ(cues.size(), size_t(1 + kWordEvents + kInfoGroups + 1));
        // A word and an information group of their own in each language,
        // and the end of the last group of lines, which no text follows.
        const int word = 5 * language + 1, group = language % kInfoGroups;
        const Placement& place = kWordPlaces[word % kPlacements];
        std::vector<std::pair<int16_t, const char*>> groupLines, lastLines;
        for (int i = 0; i < kInfoLines[group].count; ++i)
            groupLines.push_back({int16_t(kInfoLines[group].top + kLineSpacing * i),
                                  infoTexts[language][kInfoLines[group].first + i]});
        for (int i = 0; i < kInfoLines[kInfoGroups - 1].count; ++i)
            lastLines.push_back({int16_t(kInfoLines[kInfoGroups - 1].top + kLineSpacing * i),
                                 infoTexts[language][kInfoLines[kInfoGroups - 1].first + i]});
        const std::vector<Sample> samples = {
            {0, false, Drawn::anyLight, {}},
            {1 + word, false, Drawn::brightText,
             letterPixels({{place.y, featureWords[language][word % kFeatureWords]}}, place.x, place.origin)},
            {1 + kWordEvents + group, false, Drawn::brightText, letterPixels(groupLines, kTextX, 5)},
            {kWordEvents + kInfoGroups, true, Drawn::brightText, letterPixels(lastLines, kTextX, 5)},
            {1 + kWordEvents + kInfoGroups, false, Drawn::anyLight, {}},
        };
        // The pictures of the two refreshes before a cue's edge and the two after.
        const std::string anchorAtStart = clockItem(start + captions_firstRefresh(times, kAnchorRow));
        std::vector<std::string> items = {kAnchorItem, anchorAtStart};
        for (const Sample& s : samples) {
            const int64_t edge = start + (s.atEnd ? cues[size_t(s.cue)].end : cues[size_t(s.cue)].start);
            for (int64_t d = -2; d <= 2; ++d) items.push_back(clockItem(edge + d));
        }
        const TempFolder folder("captions-run");
        const ProgramRun run = runIntro(language, folder.path, items);
        ASSERT_EQ(run.status, 0) << run.err;
        // The music starts at the same refresh in every language.
        EXPECT_EQ(read_file(shotPath(folder.path, kAnchorItem)), read_file(shotPath(folder.path, anchorAtStart)));
        for (const Sample& s : samples) {
            const Cue& cue = cues[size_t(s.cue)];
            const int64_t edge = s.atEnd ? cue.end : cue.start;
            // The first of the five pictures with the text (after the end:
            // without it) is within one refresh of the edge.
            int64_t first = -9;
            for (int64_t d = -2; d <= 2 && first == -9; ++d) {
                PngPicture picture;
                ASSERT_TRUE(read_png(shotPath(folder.path, clockItem(start + edge + d)), &picture));
                if (isDrawn(picture, s) != s.atEnd) first = d;
            }
            EXPECT_LE(std::abs(first), 1) << "cue " << s.cue << (s.atEnd ? " ends" : " starts") << " at "
                                          << edge << ": " << cue.text;
        }
    }
}

// The file's form: the header and the note on its times, one cue per text
// in the show's order, each text in UTF-8 as the tables give it (code page
// 437), the closing text without its tabs and blank lines.
TEST(Captions, EachFileHoldsEveryTextOfItsLanguage) {
    for (int language = 0; language < 4; ++language) {
        SCOPED_TRACE(kCodes[language]);
        const std::string path = std::string(QB7_RUN_DIR) + "/captions/qb7inv-" + kCodes[language] + ".vtt";
        const std::string text = read_file(path);
        EXPECT_EQ(text.rfind("WEBVTT\n\nNOTE\n", 0), 0u);
        EXPECT_NE(text.find("Times are seconds of the\nmusic from its start"), std::string::npos);
        const std::vector<Cue> cues = readCues(path);
        ASSERT_EQ(cues.size(), size_t(1 + kWordEvents + kInfoGroups + 1));
        auto utf8 = [](const std::string& cp437) {
            std::string out;
            for (unsigned char c : cp437) out += c < 0x80 ? std::string(1, char(c)) : cp437_toUtf8(c);
            return out;
        };
        std::string title;
        for (const char* line : titleTexts[language]) title += utf8(line) + "\n";
        EXPECT_EQ(cues[0].text, title);
        for (int k = 0; k < kWordEvents; ++k) {
            EXPECT_EQ(cues[size_t(1 + k)].text, utf8(featureWords[language][k % kFeatureWords]) + "\n") << k;
            EXPECT_LT(cues[size_t(1 + k)].start, cues[size_t(1 + k)].end);
            if (k > 0) {
                EXPECT_LT(cues[size_t(k)].start, cues[size_t(1 + k)].start);
            }
        }
        for (int g = 0; g < kInfoGroups; ++g) {
            std::string lines;
            for (int i = 0; i < kInfoLines[g].count; ++i) lines += utf8(infoTexts[language][kInfoLines[g].first + i]) + "\n";
            EXPECT_EQ(cues[size_t(1 + kWordEvents + g)].text, lines) << g;
        }
        const std::string& closing = cues.back().text;
        EXPECT_EQ(closing.find('\t'), std::string::npos);
        EXPECT_EQ(closing.find("\n\n"), std::string::npos);
        EXPECT_EQ(closing.rfind(utf8(std::string(closingTexts[language][0]).substr(0, 20)), 0), 0u);
        EXPECT_EQ(text_lines(closing).size(), 11u);  // title and group, the seven credit lines, the farewell
    }
    // The accented letters of code page 437 come out in UTF-8.
    EXPECT_NE(read_file(std::string(QB7_RUN_DIR) + "/captions/qb7inv-fra.vtt").find("r\xc3\xa9seau pour tous"),
              std::string::npos);
}

// The chapters, one after another from the title's, at the first pictures
// of their scenes: the information lines' with their first caption, the
// last with the closing text's, ending with it.
TEST(Captions, ChaptersFollowTheScenesTheLastTheClosingText) {
    RowTimes times;
    ASSERT_EQ(captions_readModule(QB7_RUN_DIR "/data/qb7inv.it", &times), 0);
    const uint8_t grey[3] = {42, 42, 42};  // the text screen's colour 7
    const std::vector<Chapter> chapters = captions_chapters(times, grey);
    const std::vector<Caption> english = captions_make(times, 3, grey);
    const char* const titles[] = {"Title", "Particle field", "Slide", "3D", "Information", "Photographs", "End"};
    ASSERT_EQ(chapters.size(), std::size(titles));
    for (size_t i = 0; i < chapters.size(); ++i) {
        EXPECT_STREQ(chapters[i].title, titles[i]);
        EXPECT_LT(chapters[i].start, chapters[i].end) << titles[i];
        if (i > 0) {
            EXPECT_EQ(chapters[i].start, chapters[i - 1].end) << titles[i];
        }
    }
    EXPECT_LE(chapters[0].start, english[0].start);
    EXPECT_EQ(chapters[4].start, english[size_t(1 + kWordEvents)].start);
    EXPECT_EQ(chapters[6].start, english.back().start);
    EXPECT_EQ(chapters[6].end, english.back().end);
}

// A module that cannot time the show's texts is one line and status 1, and
// no file is written.
TEST(Captions, AModuleThatCannotTimeTheTextsIsAnError) {
    const std::string module = read_file(std::string(QB7_RUN_DIR) + "/data/qb7inv.it");
    ASSERT_EQ(uint8_t(module[0xC0 + 32]), 0xFF);  // the order list from C0h: 32 orders, then the end
    std::string shortSong = module, fastRows = module;
    shortSong[0xC0 + 6] = char(0xFF);  // the song ends after order 5
    fastRows[0x32] = 1;                // rows of 1 tick at tempo 255: 10 ms, less than a refresh
    fastRows[0x33] = char(255);
    const struct {
        const char* what;
        std::string bytes;
        const char* message;  // after "captions: FILE: "
    } cases[] = {
        {"not a module", "IMPM but no more\n", "not a module libxmp plays"},
        {"a song that ends at order 5", shortSong, "the music never reaches order 31"},
        {"rows shorter than a refresh", fastRows, "no refresh hears row 6:0 on its own, where word 1 comes up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder("captions-bad");
        const std::string file = folder.path + "/in.it";
        write_file(file, c.bytes);
        ProgramCall call;
        call.program = CAPTIONS;
        call.args = {file, folder.path};
        const ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "captions: " + file + ": " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder.path + "/qb7inv-eus.vtt"));
    }
}

}  // namespace
