// Loading an information file: opening it, taking the block buffer, cutting
// the text into 80-cell rows and indexing every 375th row, with the messages
// printed on the way.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bitmap/lanes.h"
#include "reader/viewer.h"

#ifndef READER_LOADER_PLAIN
#define READER_LOADER_PLAIN
namespace {

// The bytes that stop a row's plain run: the line ends, a tab and the colour
// code.  Every other byte, control characters among them, takes a cell.
inline bool stopsRun(uint8_t byte) {
    return byte == '\n' || byte == '\r' || byte == '\t' || byte == kColourCode;
}

// The piece counted and one bit per byte of it, set where a byte stops a
// run (the first byte the lowest bit of the first mark byte).  The marks are
// made over whole vectors, so both reach past a full piece by the widest
// vector; the walk reads a mark word of eight bytes from any byte on.
constexpr size_t kWidestVector = 256;
uint8_t chunk[kCountChunkBytes + kWidestVector];
uint8_t stops[(kCountChunkBytes + kWidestVector) / 8 + 8];

// The marks of bytes[0, count), eight bytes a mark byte (count rounded up).
void markStopsPlain(const uint8_t* bytes, size_t count, uint8_t* marks) {
    for (size_t i = 0; i < count; i += 8) {
        uint8_t mark = 0;
        for (int k = 0; k < 8; ++k) mark |= uint8_t(stopsRun(bytes[i + k]) << k);
        marks[i / 8] = mark;
    }
}

}  // namespace
#endif

// The marking loop below is compiled once for each Highway target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "reader/loader.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Highway's one-lane fallback, for a processor with none of its vector
// targets, is the plain loop.
void markStopsVectors(const uint8_t* bytes, size_t count, uint8_t* marks) {
    markStopsPlain(bytes, count, marks);
}
#else
static_assert(HWY_MAX_BYTES <= kWidestVector);

// A vector's marks at once (count rounded up to whole vectors).
void markStopsVectors(const uint8_t* bytes, size_t count, uint8_t* marks) {
    const hn::ScalableTag<uint8_t> d;
    const auto lf = hn::Set(d, '\n'), cr = hn::Set(d, '\r'), tab = hn::Set(d, '\t');
    const auto code = hn::Set(d, kColourCode);
    const size_t width = hn::Lanes(d);
    for (size_t i = 0; i < count; i += width) {
        const auto v = hn::LoadU(d, bytes + i);
        const auto stop = hn::Or(hn::Or(hn::Eq(v, lf), hn::Eq(v, cr)), hn::Or(hn::Eq(v, tab), hn::Eq(v, code)));
        hn::StoreMaskBits(d, stop, marks + i / 8);
    }
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
HWY_EXPORT(markStopsVectors);

ViewerSettings viewerSettings;
DosFile* viewerFile = nullptr;
int32_t fileSize = 0;
uint8_t* blockBuffer = nullptr;
int32_t* rowIndex = nullptr;
int32_t indexEntries = 0;
int32_t lastRow = 0;
int16_t measureColumn = 0;
uint8_t blockStartColumn[kMaxIndexEntries];
uint16_t lastRowHasText = 0;
int16_t textRows = 0;

void print_number(const char* first, int32_t number, const char* second) {
    dos_printf("%s%ld%s", first, long(number), second);
}

// The line that refuses a file the reader cannot hold; it overwrites the
// progress when the counting finds out.
static void printTooLong(void) { dos_printf("\rFichero demasiado largo.\n"); }

int viewer_open(const char* fileName) {
    viewerFile = dos_fopen(fileName, "r");
    if (!viewerFile) return -1;
    if (viewerSettings.endOffset == -1) {
        long length = dos_filelength(viewerFile);
        // The size and every offset are 32-bit: a file of 2 GiB or more is
        // refused before its size is printed or a byte of it read.
        if (length > INT32_MAX) {
            printTooLong();
            dos_fclose(viewerFile);
            viewerFile = nullptr;
            return -2;
        }
        fileSize = int32_t(length);
    } else {
        fileSize = viewerSettings.endOffset - viewerSettings.startOffset + 1;
    }
    print_number("Tama\xA4o del fichero: ", fileSize, " byte.\n");  // "Tamaño"
    return 0;
}

int viewer_reserveBuffer(void) {
    blockBuffer = static_cast<uint8_t*>(std::calloc(kBlockBytes, 1));
    if (!blockBuffer) {
        dos_fclose(viewerFile);
        return -1;
    }
    print_number("Memoria reservada (1): ", kBlockBytes, " byte.\n");
    return 0;
}

namespace {

// The text being counted.  The index keeps rows' file offsets, which text
// mode's reads do not tell (a line end there stands for CR LF or for LF
// alone), so the file is read in binary, a large piece at a time, and taken
// in text mode's terms here: CR LF is one line end, a CR before anything
// else a character, and a Ctrl-Z ends the text (the piece is cut short
// there).  chunk[at, length) is still to be counted, from the file offset
// chunkStart + at.
constexpr uint8_t kCtrlZ = 0x1A;
size_t length = 0, at = 0;
int32_t chunkStart = 0;
bool textEnded = false;

// Moves what is left to the front, reads behind it, up to a Ctrl-Z, and
// marks the piece's stops.
void readMore(DosFile* source) {
    if (textEnded) return;
    std::memmove(chunk, chunk + at, length - at);
    chunkStart += int32_t(at);
    length -= at;
    at = 0;
    size_t read = dos_fread(chunk + length, 1, kCountChunkBytes - length, source);
    if (const void* ctrlZ = std::memchr(chunk + length, kCtrlZ, read)) {
        read = size_t(static_cast<const uint8_t*>(ctrlZ) - (chunk + length));
        textEnded = true;
    }
    if (read == 0) textEnded = true;
    length += read;
    if (lanes_active() != LANES_PLAIN)
        HWY_DYNAMIC_DISPATCH(markStopsVectors)(chunk, length, stops);
    else
        markStopsPlain(chunk, length, stops);
}

// How many of the `limit` bytes from chunk[from] on are plain characters.
// A mark word read from any byte holds at least 57 of its marks; those past
// the piece's end are stale, and the limit never reaches them.
static_assert(std::endian::native == std::endian::little);
size_t plainRun(size_t from, size_t limit) {
    for (size_t run = 0; run < limit; run += 56) {
        uint64_t marks;
        std::memcpy(&marks, stops + (from + run) / 8, 8);
        marks >>= (from + run) % 8;
        if (marks) return std::min(run + size_t(std::countr_zero(marks)), limit);
    }
    return limit;
}

// The bytes a character can need behind it: a colour code's three
// characters, each a CR LF at most.  The piece holds them unless the text
// ends first.
constexpr size_t kLookahead = 1 + 3 * 2;

// The row from the place counted on: 1 where the text ended before it.
// Inlined into the count's loop, with the place in the piece in a local.
inline int measureRow(DosFile* source) {
    int column = measureColumn;
    // The place in the piece is kept in a local while the row is read.
    size_t here = at;
    // Whether the piece must be read on before its next character is taken.
    auto readOn = [&] { return length - here < kLookahead && !textEnded; };
    for (;;) {
        if (readOn()) {
            at = here;
            readMore(source);
            here = at;
        }
        if (here == length) {
            at = here;
            lastRowHasText = column > 0;
            measureColumn = 0;
            return 1;
        }
        size_t run = plainRun(here, std::min(length - here, size_t(kRowBytes - column) / 2));
        here += run;
        column += 2 * int(run);
        if (column >= kRowBytes) break;
        if (readOn() || here == length) continue;
        uint8_t character = chunk[here++];
        bool crlf = character == '\r' && here < length && chunk[here] == '\n';
        if (character == '\n' || crlf) {
            at = here + crlf;
            measureColumn = 0;
            return 0;
        }
        if (character == kColourCode) {
            for (int k = 0; k < 3 && here < length; ++k)
                here += chunk[here] == '\r' && here + 1 < length && chunk[here + 1] == '\n' ? 2 : 1;
        } else {
            column += character == '\t' ? 8 : 2;
            if (column >= kRowBytes) break;
        }
    }
    at = here;
    // The row is full; what a tab put past its end starts the next one.
    measureColumn = int16_t(column - kRowBytes);
    return 0;
}

}  // namespace

int viewer_measureRow(DosFile* source) { return measureRow(source); }

// The share of the file read so far, in 32-bit arithmetic as the progress
// has always been computed; an empty file is read whole from the start.
static int32_t progressPercent(int32_t position) {
    if (fileSize == 0) return 100;
    return int32_t(uint32_t(position - viewerSettings.startOffset) * 100u) / fileSize;
}

static void releaseLoad(void) {
    std::free(blockBuffer);
    blockBuffer = nullptr;
    dos_fclose(viewerFile);
}

int viewer_countRows(void) {
    dos_printf(" 0%%");
    dos_fseek(viewerFile, viewerSettings.startOffset, SEEK_SET);
    bool text = dos_setmode(viewerFile, false);
    length = at = 0;
    chunkStart = viewerSettings.startOffset;
    textEnded = false;
    int32_t rows = 0;
    indexEntries = 0;
    int ended = 0;
    while (!ended) {
        if (rows % kBlockRows == 0) {
            int32_t position = chunkStart + int32_t(at);
            print_number("\b\b\b", progressPercent(position), "%");
            if (position > viewerSettings.endOffset) break;
            // The gathering place holds no more entries: refuse the file
            // rather than write past the buffer.
            if (indexEntries == kMaxIndexEntries) {
                printTooLong();
                releaseLoad();
                return -1;
            }
            std::memcpy(blockBuffer + indexEntries * 4, &position, 4);
            blockStartColumn[indexEntries] = uint8_t(measureColumn);
            ++indexEntries;
        }
        ended = measureRow(viewerFile);
        ++rows;
    }
    dos_setmode(viewerFile, text);
    lastRow = rows - 1;
    print_number("\rLineas en total: ", lastRow, ".\n");

    uint16_t indexBytes = uint16_t(indexEntries * 4);
    int32_t* index = static_cast<int32_t*>(std::malloc(indexBytes));
    if (!index) {
        dos_printf("Memoria insuficiente (2)\n");
        releaseLoad();
        return -1;
    }
    print_number("Memoria reservada (2): ", indexBytes, ".\n");
    for (int32_t entry = indexEntries - 1; entry >= 0; --entry)
        std::memcpy(&index[entry], blockBuffer + entry * 4, 4);
    rowIndex = index;
    return 0;
}

int viewer_run(const ViewerSettings* settings) {
    viewerSettings = *settings;
    textRows = int16_t(viewerSettings.lastScreenRow - viewerSettings.firstScreenRow + 1);
    int opened = viewer_open(viewerSettings.fileName);
    if (opened == -1) return kViewerNoFile;
    if (opened == -2) return 4;
    if (viewerSettings.endOffset == -1) viewerSettings.endOffset = fileSize;
    if (viewer_reserveBuffer() == -1) return 3;
    if (viewer_countRows() == -1) return 4;
    viewer_hookKeyboard();
    video_setCursorShape(16, 0);  // start below the cell: hidden
    viewer_setupScreen();
    viewer_loop();
    video_setCursorShape(13, 14);
    return 0;
}
#endif  // HWY_ONCE
