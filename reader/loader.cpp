// Loading an information file: opening it, taking the block buffer, cutting
// the text into 80-cell rows and indexing every 375th row, with the messages
// printed on the way.
#include <algorithm>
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

// The text being counted, read a line (or a stretch of a longer one) at a
// time: a line's bytes before its line end lie one for one at the file's
// offsets from lineStart on.
uint8_t countedLine[1024];
size_t lineLength = 0, lineAt = 0;
int32_t lineStart = 0;
// The line's characters before its first tab, colour code or line end take
// a cell each, so a row takes as many of them as it holds at once.
size_t plainEnd = 0;

bool readLine(DosFile* source) {
    lineStart = int32_t(dos_ftell(source));
    lineLength = dos_freadLine(countedLine, sizeof countedLine, source);
    lineAt = 0;
    plainEnd = lineLength;
    if (plainEnd > 0 && countedLine[plainEnd - 1] == '\n') --plainEnd;
    for (int marker : {int('\t'), int(kColourCode)})
        if (const void* found = std::memchr(countedLine, marker, plainEnd))
            plainEnd = size_t(static_cast<const uint8_t*>(found) - countedLine);
    return lineLength > 0;
}

// The file offset of the next character to be counted.
int32_t countedPosition(DosFile* source) {
    return lineAt < lineLength ? lineStart + int32_t(lineAt) : int32_t(dos_ftell(source));
}

}  // namespace

int viewer_measureRow(DosFile* source) {
    int16_t column = measureColumn;
    // The place in the line is kept in a local while the row is read.
    size_t at = lineAt;
    auto next = [&]() -> int {
        if (at == lineLength) {
            at = 0;
            if (!readLine(source)) return EOF;
        }
        return countedLine[at++];
    };
    while (column < kRowBytes) {
        if (at < plainEnd) {
            size_t cells = std::min(plainEnd - at, size_t(kRowBytes - column + 1) / 2);
            at += cells;
            column = int16_t(column + 2 * cells);
            continue;
        }
        int character = next();
        if (character == EOF || character == '\n') {
            if (character == EOF) lastRowHasText = column > 0;
            lineAt = at;
            measureColumn = 0;
            return character == EOF;
        }
        if (character == '\t') {
            column += 8;
        } else if (character == kColourCode) {
            for (int k = 0; k < 3; ++k) next();
        } else {
            column += 2;
        }
    }
    lineAt = at;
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
    lineLength = lineAt = plainEnd = 0;
    int32_t rows = 0;
    indexEntries = 0;
    int ended = 0;
    while (!ended) {
        if (rows % kBlockRows == 0) {
            int32_t position = countedPosition(viewerFile);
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
