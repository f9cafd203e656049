// Rendering of the enriched text into text-mode cells: one block of rows at a
// time into blockBuffer, with the colour codes turned into attributes.
#include <cstdio>

#include "reader/viewer.h"

uint8_t enriched_attribute(const int code[3]) {
    // A decimal number as atoi reads it: blanks and tabs first, one sign,
    // digits up to the first other byte; the low 8 bits are the attribute.
    int k = 0;
    while (k < 3 && (code[k] == ' ' || code[k] == '\t')) ++k;
    bool negative = false;
    if (k < 3 && (code[k] == '+' || code[k] == '-')) negative = code[k++] == '-';
    int value = 0;
    for (; k < 3 && code[k] >= '0' && code[k] <= '9'; ++k) value = value * 10 + (code[k] - '0');
    return uint8_t(negative ? -value : value);
}

static void putCell(int32_t at, uint8_t character, uint8_t attribute) {
    blockBuffer[at] = character;
    blockBuffer[at + 1] = attribute;
}

static void fillBlank(int32_t from, int32_t to, uint8_t attribute) {
    for (int32_t at = from; at < to; at += 2) putCell(at, ' ', attribute);
}

void viewer_renderBlock(uint16_t block) {
    uint8_t attribute = kPlainAttribute;
    dos_fseek(viewerFile, rowIndex[block], SEEK_SET);
    int32_t filePos = rowIndex[block];
    // The block's first row starts behind the blanks that a tab of the row
    // before spilled into it.
    int32_t at = blockStartColumn[block];
    fillBlank(0, at, attribute);
    const int32_t limit = (textRows + kBlockRows) * kRowBytes;
    while (filePos < viewerSettings.endOffset && at < limit) {
        int character = dos_fgetc(viewerFile);
        if (character == EOF) break;
        if (character == '\t') {
            fillBlank(at, at + 8, attribute);
            at += 8;
        } else if (character == '\n') {
            int32_t next = (at / kRowBytes + 1) * kRowBytes;
            fillBlank(at, next, attribute);
            at = next;
        } else if (character == kColourCode) {
            int code[3];
            for (int& byte : code) byte = dos_fgetc(viewerFile);
            attribute = enriched_attribute(code);
        } else {
            putCell(at, uint8_t(character), attribute);
            at += 2;
        }
        // The real position, so that lines ended by LF alone count right.
        filePos = int32_t(dos_ftell(viewerFile));
    }
    // The row where the text stopped ends blank; so do the first screen's
    // rows of a text shorter than a screen.
    int32_t rowEnd = (at / kRowBytes + 1) * kRowBytes;
    fillBlank(at, rowEnd, attribute);
    if (rowEnd < textRows * kRowBytes) fillBlank(rowEnd, textRows * kRowBytes, attribute);
}
