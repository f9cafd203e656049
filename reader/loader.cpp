// Loading an information file: opening it, taking the block buffer, cutting
// the text into 80-cell rows and indexing every 375th row, with the messages
// printed on the way.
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

int viewer_measureRow(DosFile* source) {
    int16_t column = measureColumn;
    while (column < kRowBytes) {
        int character = dos_fgetc(source);
        if (character == EOF || character == '\n') {
            if (character == EOF) lastRowHasText = column > 0;
            measureColumn = 0;
            return character == EOF;
        }
        if (character == '\t') {
            column += 8;
        } else if (character == kColourCode) {
            for (int k = 0; k < 3; ++k) dos_fgetc(source);
        } else {
            column += 2;
        }
    }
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
    int32_t rows = 0;
    indexEntries = 0;
    int ended = 0;
    while (!ended) {
        if (rows % kBlockRows == 0) {
            int32_t position = int32_t(dos_ftell(viewerFile));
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
    if (opened == -1) return 2;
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
