// Loading an information file: opening it, taking the block buffer, cutting
// the text into 80-cell rows and indexing every 375th row, with the messages
// printed on the way.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/marks.h"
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
size_t length = 0, at = 0;
int32_t chunkStart = 0;
bool textEnded = false;

// The piece and a mark for each byte of it (reader/marks.h), at the bytes
// that stop a plain run; the two reach past a full piece as far as the
// marking does, and a word of marks is read from any byte on.
uint8_t chunk[kCountChunkBytes + kMarksReach];
uint8_t stops[(kCountChunkBytes + kMarksReach) / 8 + 8];

// Moves what is left to the front, reads behind it, up to a Ctrl-Z, and
// marks the piece (the marks past its end are stale).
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
    marks_make(chunk, length, stops);
}

// The marks from byte `from` on, the first the lowest bit: at least 57 of
// them; those past the piece's end are stale.
inline uint64_t marksFrom(const uint8_t* marks, size_t from) {
    uint64_t word;
    std::memcpy(&word, marks + from / 8, 8);
    return word >> (from % 8);
}

// How many of the `limit` bytes from chunk[from] on are plain characters.
size_t plainRun(size_t from, size_t limit) {
    for (size_t run = 0; run < limit; run += 56)
        if (uint64_t marks = marksFrom(stops, from + run))
            return std::min(run + size_t(std::countr_zero(marks)), limit);
    return limit;
}

// The rows of the line from chunk[from], which starts a row, to chunk[end],
// its first byte below 0Eh, where they are plain to see, and where the next
// line begins in `next`; 0 where the line is to be measured a run at a
// time.  Plain is a line to a CR LF or LF within the piece (none of its
// bytes a tab, a lone CR or a rarer control character) whose `codes` colour
// codes each have three plain characters: each code and its characters
// take no cell, every other byte one, the cells fill rows of 80 and the
// line end closes the last (a line of 80 cells takes two).  Nearly every
// line of a real text is such.
inline int plainLineRows(size_t from, size_t end, size_t codes, size_t& next) {
    next = end + 1;
    if (chunk[end] == '\r') {
        // Unknown yet, or a lone CR (a character) at the end of the text.
        if (next == length || chunk[next] != '\n') return 0;
        ++next;
    } else if (chunk[end] != '\n') {
        return 0;
    }
    return int((end - from - 4 * codes) / kScreenColumns) + 1;
}

// The marks from chunk[64 * word] on, 64 of them.
inline uint64_t stopsWord(size_t word) {
    uint64_t marks;
    std::memcpy(&marks, stops + word * 8, 8);
    return marks;
}

// Takes the plain lines from the place counted on, up to `rows` rows (the
// index keeps where the row after them starts), and gives how many rows
// they were.  Each stop is the next of the marks left in a word of them:
// found from the marks, not from where the line began, it is one the
// processor can look for while the line before is still being taken.
int takeLines(int rows) {
    if (measureColumn != 0) return 0;
    int taken = 0;
    size_t here = at, word = here / 64, codes = 0;
    uint64_t left = stopsWord(word) & ~uint64_t(0) << (here % 64);
    for (size_t next;;) {
        while (!left) {
            if (++word * 64 >= length) {
                at = here;
                return taken;
            }
            left = stopsWord(word);
        }
        const size_t stop = word * 64 + size_t(std::countr_zero(left));
        if (stop >= length) break;
        if (chunk[stop] == kColourCode) {
            // Its three characters: none of them a stop, all in the piece.
            if (stop + 3 >= length || marksFrom(stops, stop + 1) & 7) break;
            ++codes;
            left &= left - 1;
            continue;
        }
        const int lineRows = plainLineRows(here, stop, codes, next);
        if (!lineRows || taken + lineRows > rows) break;
        taken += lineRows;
        here = next;
        codes = 0;
        if (here / 64 != word) {
            word = here / 64;
            left = stopsWord(word);
        }
        left &= ~uint64_t(0) << (here % 64);
    }
    at = here;
    return taken;
}

// The bytes a character can need behind it: a colour code's three
// characters, each a CR LF at most.  The piece holds them unless the text
// ends first.
constexpr size_t kLookahead = 1 + 3 * 2;

// The row from the place counted on, a run at a time: 1 where the text
// ended before it.
int measureRuns(DosFile* source) {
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

int viewer_measureRow(DosFile* source) { return takeLines(1) ? 0 : measureRuns(source); }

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
    readMore(viewerFile);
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
        if (int taken = takeLines(kBlockRows - rows % kBlockRows)) {
            rows += taken;
            continue;
        }
        ended = measureRuns(viewerFile);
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
