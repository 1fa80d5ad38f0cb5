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

// The header IMGSavePPM writes for a width × height image (size line, comments, maximum
// value), into out, which has room for `room` bytes; its length, or 0 when it does not fit.
// IMGPPMHeaderRoom bytes are always enough.
constexpr std::size_t IMGPPMHeaderRoom = 128;
std::size_t IMGPPMHeader(std::int32_t width, std::int32_t height, char* out, std::size_t room);

// The raster bytes of count pixels as IMGSavePPM writes them (red, green, blue; the top byte
// dropped), 3 × count bytes into out. For writers that hand out an image a row at a time.
// Four pixels at a time, as three 32-bit stores, on the usual little-endian processors.
void IMGPackRGB(const std::uint32_t* pixels, std::size_t count, unsigned char* out);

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

// IMGFromASCII a row at a time, for a caller that hands out the image without holding it
// whole: IMGFromASCII is IMGTextRowsNew, then IMGTextRowsNext for each of the height rows in
// order. The rows borrow the text, which must outlive them.
struct IMGTEXTROWS;

// Reads the header as IMGFromASCII does. Null, reported, for the failures of IMGFromASCII but
// the image's own allocation.
IMGTEXTROWS* IMGTextRowsNew(const char* text);
std::int32_t IMGTextRowsWidth(const IMGTEXTROWS* rows);
std::int32_t IMGTextRowsHeight(const IMGTEXTROWS* rows);
// The next row, width pixels, into out; pixels past the text's end are black.
void IMGTextRowsNext(IMGTEXTROWS* rows, std::uint32_t* out);
// Releases the rows (not the text) and sets *rows to null; null does nothing.
void IMGTextRowsFree(IMGTEXTROWS** rows);

// What IMGFromASCII makes of the header of an IMG text, for a caller that reads the text in
// pieces and must know how far the pixels can reach before holding all of it.
struct IMGTEXTHEADER {
    std::int32_t width;
    std::int32_t height;
    std::int64_t pixelStart;  // offset of the first character after the header
};

// Reads the header of the NUL-terminated text as IMGFromASCII does and fills *header. False,
// silently, when "IMG", "{" or "P3\n" is missing, the text ends before the separator after the
// maximum value (more of the header may follow), or the width or height is beyond INT32_MAX.
bool IMGParseTextHeader(const char* text, IMGTEXTHEADER* header);

// Index just past the first occurrence of pattern in text, or 0 when it does not occur, the
// pattern is empty, or the index would not fit in 32 bits. Reports a null argument (0).
std::int32_t IMGFindText(const char* text, const char* pattern);
