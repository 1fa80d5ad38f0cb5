// Shared pieces of the effect tests: owning pointers for the effect records, one text screen
// per test program, and a readable picture of a screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/txtscr.h"

// Owning pointer for an effect record released by its C-style Free function:
// std::unique_ptr<SEQ, FreeWith<SEQFree>>.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* record) const {
        Free(record);
    }
};

// Text screens cannot be released, so each test program makes one and resizes it for every
// test; it stays the current text screen the effects bind to.
inline TXTSCR* TestScreen(std::int32_t width, std::int32_t height) {
    static TXTSCR* const screen = TXTSCRNew();
    TXTSCRSetSize(screen, width, height);
    return screen;
}

inline std::int32_t Cell(const TXTSCR* screen, std::int32_t x, std::int32_t y) {
    return screen->cells[static_cast<std::size_t>(y) * screen->width + x];
}

// One string per row: a blank cell (32) shows as '.', a printable code as itself, anything
// else as '?'.
inline std::vector<std::string> Picture(const TXTSCR* screen) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < screen->height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < screen->width; ++x) {
            const std::int32_t code = Cell(screen, x, y);
            row += code == 32 ? '.' : (code > 32 && code < 127 ? static_cast<char>(code) : '?');
        }
        rows.push_back(row);
    }
    return rows;
}

// The cells, exactly.
inline std::vector<std::int32_t> Cells(const TXTSCR* screen) {
    return {screen->cells,
            screen->cells + static_cast<std::size_t>(screen->width) * screen->height};
}
