// Measurement of NUL-terminated texts.
//
// Lines are separated by the newline byte (10); every other byte, carriage returns and bytes
// 128 to 255 included, counts as one character. Each function makes one pass over the text.
#pragma once

#include <cstdint>

// Length of the longest line, newlines not counted. 0 for the empty text or a null text.
std::int32_t TXTWidth(const char* text);

// Number of lines: the newlines before the NUL plus one, so a trailing newline adds an empty
// line. 1 for the empty text; 0 for a null text.
std::int32_t TXTHeight(const char* text);

// Number of bytes before the NUL. 0 for a null text.
std::int32_t TXTLength(const char* text);
