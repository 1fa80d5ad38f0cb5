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
// signed 32-bit size (IMGTextLength) or for memory.
char* IMGToASCII(const IMG* image);

// The length (its NUL not counted) of IMGToASCII's text of a width × height image, for a caller
// that refuses an image too large for IMG text before reading it. -1, reported, for a negative
// size or when IMGToASCII would refuse the size as too large.
std::int64_t IMGTextLength(std::int32_t width, std::int32_t height);

// A new image read from IMG text: "IMG", "{" and "P3\n" are searched in turn, within the text's
// first IMGPNMMaxHeaderBytes (moire/img/pnm.h); the width must follow "P3\n" at once, and one
// separator character follows the width, the height and the maximum value (which is ignored).
// Samples are read as unmasked decimal numbers (saturating at INT32_MAX), whatever stands
// between them passed over; samples missing at the text's NUL count as 0. Nothing past the NUL
// is read, nor past the last sample the size declares. An image 0 wide or 0 high is made at
// once, whatever the other side. Null, reported, for null text, a missing "IMG", "{" or "P3\n",
// a width or height beyond INT32_MAX, an image that cannot be made, samples of which the text
// is far too short to hold even half (the rule of IMGPNMFarTooShort, a sample taking a digit
// and a separator), or more than 64 KiB of other characters before a sample.
IMG* IMGFromASCII(const char* text);

// IMGFromASCII a row at a time (the row sources of moire/img/img.h): IMGFromASCII is
// IMGRowsImage(IMGTextRowsNew(text)). The rows borrow the text, which must outlive them.
// Reads the header as IMGFromASCII does. Null, reported, for the failures of IMGFromASCII but
// the image's own allocation and the samples' faults.
IMGROWS* IMGTextRowsNew(const char* text);

// The same from an open stream, from its position on: the rows of IMGFromASCII of the
// stream's bytes up to their first NUL, read as they come. The reader bounds itself (the
// header within its first 1 MiB, no more than 64 KiB between two samples, nothing past the last
// sample), so a stream that never ends costs no more than the image; a failed read fails, and
// so does the row that meets the text's end, when the text proves far too short for the samples
// (the rule of IMGFromASCII, which a stream of unknown size, or a file with a NUL byte before
// its end, can apply only there).
IMGROWS* IMGTextRowsRead(std::FILE* stream);

// What IMGFromASCII makes of the header of an IMG text, for a caller that reads the text in
// pieces and must know how far the pixels can reach before holding all of it.
struct IMGTEXTHEADER {
    std::int32_t width;
    std::int32_t height;
    std::int64_t pixelStart;  // offset of the first character after the header
};

// Reads the header of the NUL-terminated text as IMGFromASCII does and fills *header. False,
// silently, when "IMG", "{" or "P3\n" is missing or not within the first 1 MiB, the text ends
// before the separator after the maximum value (more of the header may follow), or the width or
// height is beyond INT32_MAX.
bool IMGParseTextHeader(const char* text, IMGTEXTHEADER* header);

// Index just past the first occurrence of pattern in text, or 0 when it does not occur, the
// pattern is empty, or the index would not fit in 32 bits. Reports a null argument (0).
std::int32_t IMGFindText(const char* text, const char* pattern);
