// The information-file reader's viewer: loading a file and cutting it into
// screen rows (loader.cpp), rendering its colour mark-up (enriched.cpp) and
// showing it with a status line and smooth scrolling (screen.cpp).  The
// program's entry and language menu are in telvaro.cpp.
#pragma once

#include <cstdint>

#include "pc/dos.h"

// What the menu hands to the viewer.
struct ViewerSettings {
    const char* fileName;
    int16_t firstScreenRow;  // first and last screen row of the text area
    int16_t lastScreenRow;
    int32_t startOffset;     // file offset at which the text begins
    int32_t endOffset;       // at which it ends; -1: the end of the file
};

constexpr int32_t kBlockRows = 375;      // rows rendered per block
constexpr uint16_t kBlockBytes = 64000;  // blockBuffer: 400 rows of 160 bytes
constexpr int kRowBytes = 160;           // character and attribute per cell
constexpr int kScreenColumns = 80;
constexpr uint32_t kTextMemory = 0xB8000;
// The index is gathered inside blockBuffer, four bytes an entry.
constexpr int32_t kMaxIndexEntries = kBlockBytes / 4;
constexpr uint8_t kColourCode = 0xAA;  // "¬" and three bytes: an attribute
constexpr uint8_t kPlainAttribute = 0x07;

// ---------------------------------------------------------------------------
// Loader state, shared by the loader and the display.

extern ViewerSettings viewerSettings;
extern DosFile* viewerFile;    // open in text mode for the whole viewing
extern int32_t fileSize;
extern uint8_t* blockBuffer;   // one rendered block
extern int32_t* rowIndex;      // entry b: file offset of row 375 * b
extern int32_t indexEntries;
extern int32_t lastRow;        // rows counted - 1
extern int16_t measureColumn;  // byte column at which the next measured row begins
// Entry b: the byte column at which row 375 * b begins, where a tab at the
// end of the row before spilled into it; kept beside the offsets.
extern uint8_t blockStartColumn[kMaxIndexEntries];
// The row in which the end of the file was met holds text: the file's last
// line has no line end, so the top row may go one further to show it whole.
extern uint16_t lastRowHasText;
extern int16_t textRows;       // rows of the text area (24)

// Runs the whole viewing of one file: 0 after a normal end, 2 when the file
// cannot be opened, 3 when the block buffer cannot be had, 4 when the row
// index cannot be had or the file is too long for it (2 GiB or more, or
// more index entries than it can hold).
int viewer_run(const ViewerSettings* settings);
constexpr int kViewerNoFile = 2;  // viewer_run: the file cannot be opened
// Opens the file and prints its size; 0, -1 when it cannot be opened, -2
// when its size does not fit 32 bits (refused with a line, the file closed).
int viewer_open(const char* fileName);
// Takes blockBuffer; 0 or -1.
int viewer_reserveBuffer(void);
// Counts the rows, printing the progress, and builds rowIndex; 0 or -1.
int viewer_countRows(void);
// Reads one row's characters without drawing them; updates measureColumn.
// Returns 1 when the row met the end of the file.
int viewer_measureRow(DosFile* source);
// First text, the number in decimal, second text, on standard output.
void print_number(const char* first, int32_t number, const char* second);

// ---------------------------------------------------------------------------
// Rendering of the mark-up (enriched.cpp).

// The attribute that the three bytes after a colour code spell as a decimal
// number (EOF among them ends the number).
uint8_t enriched_attribute(const int code[3]);
// Renders block `block` (rows 375 * block on) into blockBuffer.
void viewer_renderBlock(uint16_t block);

// ---------------------------------------------------------------------------
// Display state and operations (screen.cpp).

extern int32_t scrollPos;       // in sixteenths of a row (scan lines)
extern int16_t scrollVelocity;  // -128..128
extern int16_t scrollStep;      // added to scrollPos each frame
extern volatile uint16_t smoothScroll;
extern volatile uint16_t frameLimit;
extern volatile uint16_t keyEsc, keyUp, keyDown, keyPageUp, keyPageDown, keyHome, keyEnd;
extern uint16_t currentBlock, shownBlock;
extern int16_t shownTop;
extern uint32_t lastClock;

// Split screen on, text area cleared, block 0 rendered, first frame drawn.
void viewer_setupScreen(void);
// Frames until Esc, then viewer_close.
void viewer_loop(void);
// One frame's arithmetic on the keys, velocity, step and position (the loop's
// steps before the screen work).
void viewer_advance(void);
// One frame's screen work.
void viewer_present(void);
// CRT controller back, keyboard vector back, memory freed, file closed.
void viewer_close(void);
void viewer_resetCrtc(void);
// The interrupt 09h handler: key flags and toggles.
void viewer_keyboardHandler(void);
// Installs the handler, keeping the vector it replaces for viewer_close.
void viewer_hookKeyboard(void);

// CRT controller registers through 3D4h/3D5h (video.cpp).
uint8_t crtc_read(uint8_t index);
void crtc_write(uint8_t index, uint8_t value);
void crtc_setRowScan(uint8_t value);
void video_setCursor(uint8_t row, uint8_t column);
void video_setCursorShape(uint8_t start, uint8_t end);
