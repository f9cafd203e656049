#include "reader/marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader/viewer.h"
#include "tests/support/lanes.h"

namespace {

// Whether byte `at`'s mark is set.
bool marked(const std::vector<uint8_t>& marks, size_t at) { return marks[at / 8] >> (at % 8) & 1; }

// Every form marks every byte of a text as the plain form does and reaches
// no further than it says: texts of every length about a vector's and a
// block's, their bytes the ones that matter (the last below 0Eh, 0Eh, the
// colour code and its neighbours) among plain ones.
TEST(Marks, EveryFormMarksAsThePlainForm) {
    const uint8_t special[] = {0x00, 0x09, 0x0A, 0x0D, 0x0E, 0x1A, 0xA9, kColourCode, 0xAB, 0xFF, 'a'};
    std::mt19937 random(22);
    for (int64_t form : vectorLanes())
        for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(32),
                              size_t(33), size_t(63), size_t(64), size_t(65), size_t(255), size_t(257),
                              size_t(65536)}) {
            SCOPED_TRACE(std::string(lanes_name(form)) + ", " + std::to_string(length) + " bytes");
            std::vector<uint8_t> text(length + kMarksReach);
            for (uint8_t& byte : text) byte = special[random() % sizeof special];
            const size_t markBytes = (length + kMarksReach) / 8;
            std::vector<uint8_t> stops(markBytes), plainStops(markBytes);
            marks_makePlain(text.data(), length, plainStops.data());
            drawWith(form, [&] { marks_make(text.data(), length, stops.data()); });
            for (size_t at = 0; at < length; ++at) {
                ASSERT_EQ(marked(stops, at), marked(plainStops, at)) << "byte " << at;
                ASSERT_EQ(marked(plainStops, at), text[at] < 0x0E || text[at] == kColourCode) << "byte " << at;
            }
        }
}

}  // namespace
