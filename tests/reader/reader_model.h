// What the reader should make of a text, worked out here from the row and
// mark-up rules alone: the text as a list of 80-cell rows.  The tests compare
// the reader's counting and rendering with it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct ModelCell {
    uint8_t character;
    uint8_t attribute;
    bool operator==(const ModelCell&) const = default;
};
using ModelRow = std::vector<ModelCell>;  // 80 cells

// atoi's reading of the three bytes of a colour code, low 8 bits.
inline uint8_t model_attribute(const std::string& code) {
    return uint8_t(std::atoi(code.c_str()));
}

// A file read as the reader reads it, in text mode: its rows of 80 cells
// and the real byte offset at which each row begins.  Every line is a run
// of cells that wraps every 80 cells; a line end closes the row it is in,
// blank to its end, so a line of 80k cells is followed by an empty row; the
// end of the file closes the last row the same way.
struct ModelText {
    std::vector<ModelRow> rows;
    std::vector<size_t> rowStarts;
    int32_t lastRow() const { return int32_t(rows.size()) - 1; }
};

inline ModelText model_read(const std::string& file, uint8_t attribute = 0x07) {
    ModelText text;
    size_t at = 0;
    // The next character as text mode gives it (CR LF as LF), -1 at the end
    // or at a Ctrl-Z.
    auto next = [&]() -> int {
        if (at >= file.size() || file[at] == '\x1A') return -1;
        if (file[at] == '\r' && at + 1 < file.size() && file[at + 1] == '\n') at += 1;
        return uint8_t(file[at++]);
    };
    ModelRow current;
    text.rowStarts.push_back(0);
    auto close = [&](ModelRow& row) {
        while (row.size() < 80) row.push_back({' ', attribute});
        text.rows.push_back(row);
        text.rowStarts.push_back(at);
    };
    for (int c = next(); c != -1; c = next()) {
        if (c == '\n') {
            close(current);
            current.clear();
            continue;
        }
        if (c == 0xAA) {
            std::string code;
            for (int k = 0; k < 3; ++k) {
                int b = next();
                if (b != -1) code += char(b);
            }
            attribute = model_attribute(code);
            continue;
        }
        if (c == '\t') {
            for (int k = 0; k < 4; ++k) current.push_back({' ', attribute});
        } else {
            current.push_back({uint8_t(c), attribute});
        }
        if (current.size() >= 80) {
            ModelRow spill(current.begin() + 80, current.end());
            current.resize(80);
            close(current);
            current = spill;
        }
    }
    close(current);
    text.rowStarts.pop_back();  // no row begins after the last
    return text;
}

inline std::string model_rowText(const ModelRow& row) {
    std::string text;
    for (const ModelCell& cell : row) text += char(cell.character);
    return text;
}
