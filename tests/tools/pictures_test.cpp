// The pictures of the run folder, read as the intro reads them: through
// the archive and from the loose files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "bitmap/pcx6.h"
#include "pak/vuzid.h"
#include "tests/pc/machine/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Loads each picture of the table below in both ways the intro can, from the archive and from
// loose files, and checks size, depth and colours. The table drives the fixture's check_all and
// the palette test; the shaded flag decides between the many-colours check and the rim-and-centre
// checks of a small glow. The remaining tests look at how the textures tile and whether the
// picture maker repeats its bytes.
struct Expected {
    const char* name;   // as the intro asks for it
    int width, height;
    bool shaded;        // a picture of many colours
} const pictures[] = {
    {"data\\foto1.pcx", 320, 240, true},   {"data\\foto2.pcx", 320, 240, true},
    {"data\\foto3.pcx", 320, 240, true},   {"data\\foto4.pcx", 320, 240, true},
    {"data\\titulo1.pcx", 320, 240, true}, {"data\\titulo2.pcx", 320, 240, true},
    {"data\\particle.pcx", 32, 32, false}, {"data\\plano1.pcx", 256, 256, true},
    {"data\\plano2.pcx", 256, 256, true},
};

// Two bytes per pixel, low byte first, rows packed without padding: (1, 2) in a 320-wide picture
// is at (2 * 320 + 1) * 2 = 1282. Only valid for a 16-bit bitmap.
uint16_t pixel(const Bitmap& b, int x, int y) { return uint16_t(b.pixels[(y * b.width + x) * 2] | b.pixels[(y * b.width + x) * 2 + 1] << 8); }

// Each test starts with neither data/ nor the archive in the folder and adds only the source it
// wants read.
class Pictures : public ::testing::Test {
protected:
    std::string dir = test_machine();
    void SetUp() override { clear(); }
    void TearDown() override {
        // Closed before clear() deletes the archive file.
        pak_close();
        pak_open(nullptr);
        clear();
    }
    // Missing paths are no error to remove_all and remove, so this also works before anything was
    // copied.
    void clear() {
        fs::remove_all(dir + "/data");
        fs::remove(dir + "/qb7inv.pak");
    }
    // The pictures of the run folder's data/, loose.
    void copy_pictures() {
        // copy_file refuses to overwrite, so this counts on clear() having emptied the folder.
        fs::create_directory(dir + "/data");
        for (const auto& f : fs::directory_iterator(std::string(QB7_RUN_DIR) + "/data"))
            if (f.path().extension() == ".pcx") fs::copy_file(f.path(), dir + "/data/" + f.path().filename().string());
    }

    void check_all(int source) {
        for (const Expected& e : pictures) {
            SCOPED_TRACE(e.name);
            Bitmap b = {};
            ASSERT_EQ(pcx_load(&b, e.name, source), 0);
            EXPECT_EQ(b.bpp, 16);
            EXPECT_EQ(b.width, e.width);
            EXPECT_EQ(b.height, e.height);
            EXPECT_EQ(b.palette, nullptr);
            if (!e.shaded) {
                EXPECT_LE(b.width, 64);
                // Being square lets the one index below walk the rows and the columns.
                EXPECT_EQ(b.width, b.height);
                // The rim is not drawn: it loads to 0; the centre glows.
                for (int i = 0; i < b.width; ++i) {
                    EXPECT_EQ(pixel(b, i, 0), 0);
                    EXPECT_EQ(pixel(b, i, b.height - 1), 0);
                    EXPECT_EQ(pixel(b, 0, i), 0);
                    EXPECT_EQ(pixel(b, b.width - 1, i), 0);
                }
                // The top five bits are red, 0 to 31, so the centre needs at least 25.
                EXPECT_GT(pixel(b, b.width / 2, b.height / 2) >> 11, 24);
            }
            bitmap_free(&b);
        }
    }
};

TEST_F(Pictures, ReadThroughTheArchive)
{
    fs::copy_file(std::string(QB7_RUN_DIR) + "/qb7inv.pak", dir + "/qb7inv.pak");
    ASSERT_EQ(pak_open("qb7inv.pak"), 0);
    check_all(PCX_SOURCE_PAK);   // no loose files: all from the archive
}

TEST_F(Pictures, ReadFromTheLooseFiles)
{
    copy_pictures();
    // With no archive in the folder, the archive source has to find the loose files too.
    check_all(PCX_SOURCE_PAK);
    check_all(PCX_SOURCE_DISK);
}

// Every palette colour stays distinct at 5:6:5, and the shaded pictures use
// most of them.
TEST_F(Pictures, PalettesAreDistinctAtSixteenBits)
{
    copy_pictures();
    for (const Expected& e : pictures) {
        SCOPED_TRACE(e.name);
        Bitmap b = {};
        // pcx_read, unlike pcx_load, leaves the palette and one index byte per pixel, which both
        // counts below need.
        ASSERT_EQ(pcx_read(&b, e.name, PCX_SOURCE_DISK), 0);
        std::set<int> colours, used;
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = b.palette + 3 * i;
            // Components run to 63, so red and blue lose a bit and green keeps all six: 63, 63, 63
            // packs to FFFFh. Two entries that pack alike would shrink the set below 256.
            colours.insert((c[0] >> 1) << 11 | c[1] << 5 | c[2] >> 1);
        }
        for (int i = 0; i < b.width * b.height; ++i) used.insert(b.pixels[i]);
        EXPECT_EQ(colours.size(), 256u);
        if (e.shaded) {
            EXPECT_GE(used.size(), 200u);
        }
        bitmap_free(&b);
    }
}

// Repeated side by side, a texture's edges meet as smoothly as its
// neighbouring columns and rows do.
TEST_F(Pictures, TexturesTileWithoutSeams)
{
    copy_pictures();
    for (const char* name : {"data\\plano1.pcx", "data\\plano2.pcx"}) {
        SCOPED_TRACE(name);
        Bitmap b = {};
        ASSERT_EQ(pcx_load(&b, name, PCX_SOURCE_DISK), 0);
        // Green has six bits to the others' five, so its difference is halved: white against black
        // gives 31 + 31 + 31 = 93.
        auto difference = [&](int x0, int y0, int x1, int y1) {
            uint16_t p = pixel(b, x0, y0), q = pixel(b, x1, y1);
            return std::abs((p >> 11) - (q >> 11)) + std::abs((p >> 5 & 63) - (q >> 5 & 63)) / 2 + std::abs((p & 31) - (q & 31));
        };
        double inside = 0, seamX = 0, seamY = 0;
        for (int a = 0; a < 256; ++a) {
            for (int k = 0; k < 255; ++k) inside += difference(k, a, k + 1, a) + difference(a, k, a, k + 1);
            seamX += difference(255, a, 0, a);
            seamY += difference(a, 255, a, 0);
        }
        // The sum covers 255 steps in each of two directions, so this leaves the average for one
        // line of 256 pairs, the same number each seam adds up.
        inside /= 2 * 255;
        EXPECT_LE(seamX, 1.5 * inside);
        EXPECT_LE(seamY, 1.5 * inside);
        bitmap_free(&b);
    }
}

// The picture maker draws the same bytes every time.
TEST(PicturesTool, Deterministic)
{
    std::string out = make_temp_dir("pictures");
    // A destructor removes the folder even when the ASSERT below leaves the test early.
    struct Remove {
        std::string dir;
        ~Remove() { fs::remove_all(dir); }
    } remove{out};
    ProgramCall call;
    call.program = PICTURES;
    call.args = {out};
    ASSERT_EQ(run_program(call).status, 0);
    for (const char* name : {"foto1", "foto2", "foto3", "foto4", "titulo1", "titulo2", "particle", "plano1", "plano2"}) {
        SCOPED_TRACE(name);
        std::string made = read_file(out + "/" + name + ".pcx");
        // Two empty strings would pass the comparison that follows.
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == read_file(std::string(QB7_RUN_DIR) + "/data/" + name + ".pcx"));
    }
}

}  // namespace
