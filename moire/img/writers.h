// Outward image formats besides PNM reading: the raw P6 writer and the IMG text format.
//
// The IMG text format is a plain PNM pixmap (P3, maximum value 255) wrapped in the lines
// "IMG{" and "}": the size line "W H", then every pixel's red, green and blue sample, each
// masked to 0-255 and printed right-aligned in 3 characters, 6 pixels a line, samples
// separated by single spaces and every line ended by a line feed. An image with no pixels is
// the five characters "IMG{}".
//
// Every failure is reported once through IMGError ("IMG error\n", on standard output unless
// the program chose another sink) and returns the neutral result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "moire/img/img.h"

// Writes image to fileName as a raw P6 file (bytes unchanged, three comment lines in the
// header, maximum value 255, the top byte of each pixel dropped). True when the whole file
// was written; false, reported, for a null image, no pixel array, a null name, a width or
// height of 0, a file that cannot be created, or a write that fails (the partial file stays).
bool IMGSavePPM(const IMG* image, const char* fileName);

// Writes image to an open stream as the same P6 data IMGSavePPM writes to a file, from the
// stream's position on, then flushes it; the stream stays open. True when every byte was
// written; false, reported, for the faults IMGSavePPM refuses (a null stream for the name)
// and for a failed write or flush. Open the stream in binary mode where that matters.
bool IMGWritePPM(const IMG* image, std::FILE* stream);

// The P6 data IMGSavePPM would write, as a new block of *size bytes that the caller releases
// with free(). Null, reported, for the faults IMGSavePPM refuses (a null size for the name)
// or when the block cannot be allocated; *size is then unchanged.
unsigned char* IMGEncodePPM(const IMG* image, std::size_t* size);

// The image in the IMG text format, as a new NUL-terminated string that the caller releases
// with free(). Null, reported, for a null image, no pixel array, or a text too large for a
// signed 32-bit size or for memory.
char* IMGToASCII(const IMG* image);

// A new image read from IMG text: "IMG", "{" and "P3\n" are searched in turn; the width must
// follow "P3\n" at once, and one separator character follows the width, the height and the
// maximum value (which is ignored). Samples are read as unmasked decimal numbers (saturating
// at INT32_MAX); samples missing at the text's NUL count as 0. Nothing past the NUL is read.
// Null, reported, for null text, a missing "IMG", "{" or "P3\n", a width or height beyond
// INT32_MAX, or an image that cannot be made.
IMG* IMGFromASCII(const char* text);

// Index just past the first occurrence of pattern in text, or 0 when it does not occur, the
// pattern is empty, or the index would not fit in 32 bits. Reports a null argument (0).
std::int32_t IMGFindText(const char* text, const char* pattern);
