// Loading an information file: opening it, taking the block buffer, cutting
// the text into 80-cell rows and indexing every 375th row, with the messages
// printed on the way.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/viewer.h"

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
uint8_t chunk[kCountChunkBytes];
size_t length = 0, at = 0;
int32_t chunkStart = 0;
bool textEnded = false;

// Moves what is left to the front and reads behind it, up to a Ctrl-Z.
void readMore(DosFile* source) {
    if (textEnded) return;
    std::memmove(chunk, chunk + at, length - at);
    chunkStart += int32_t(at);
    length -= at;
    at = 0;
    size_t read = dos_fread(chunk + length, 1, sizeof chunk - length, source);
    if (const void* ctrlZ = std::memchr(chunk + length, kCtrlZ, read)) {
        read = size_t(static_cast<const uint8_t*>(ctrlZ) - (chunk + length));
        textEnded = true;
    }
    if (read == 0) textEnded = true;
    length += read;
}

// The bytes that stop a row's plain run: control characters (line end, tab,
// CR, and those that are plain after all) and the colour code, marked by
// their top bit, eight at a time.  Only a word's first mark is exact (a
// borrow runs on into the bytes after it), and only that one is used; the
// first byte is the lowest on a little-endian processor.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t kEveryByte = 0x0101010101010101u;
inline uint64_t stopMarks(uint64_t word) {
    uint64_t control = (word - 0x20 * kEveryByte) & ~word;
    uint64_t code = word ^ (kColourCode * kEveryByte);
    code = (code - kEveryByte) & ~code;
    return (control | code) & (0x80 * kEveryByte);
}

// How many of the `limit` bytes from `bytes` on are plain characters.
size_t plainRun(const uint8_t* bytes, size_t limit) {
    size_t run = 0;
    for (; run + 8 <= limit; run += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + run, 8);
        if (uint64_t marks = stopMarks(word)) return run + size_t(std::countr_zero(marks) / 8);
    }
    while (run < limit && bytes[run] >= 0x20 && bytes[run] != kColourCode) ++run;
    return run;
}

// The bytes a character can need behind it: a colour code's three
// characters, each a CR LF at most.  The piece holds them unless the text
// ends first.
constexpr size_t kLookahead = 1 + 3 * 2;

}  // namespace

int viewer_measureRow(DosFile* source) {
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
        size_t run = plainRun(chunk + here, std::min(length - here, size_t(kRowBytes - column) / 2));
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
        ended = viewer_measureRow(viewerFile);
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
