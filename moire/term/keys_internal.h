// What a terminal in raw mode sends for the keys, read as the demo's key codes.
#pragma once

#include <cstddef>
#include <cstdint>

struct TERMKEYS {
    std::int8_t key;  // the code of the last key among the bytes (an ASCII code), or 0
    bool interrupt;   // Ctrl+C was among them
};

// Reads a batch of bytes as the terminal sent them. An Escape alone is the Escape key (27); an
// Escape that opens a control sequence (ESC [ ... final byte, ESC O x: arrows, function keys)
// is no key at all, and neither is a byte of a character beyond ASCII. Ctrl+C (byte 3) is an
// interrupt, not a key. Every other byte is its own code; the last one wins, as the last key
// pressed does on a desktop.
TERMKEYS TERMReadKeys(const unsigned char* bytes, std::size_t size);
