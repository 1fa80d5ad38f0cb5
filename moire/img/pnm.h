// PNM reading: Netpbm P1 to P6 (plain and raw bitmap, greymap, pixmap) into a new IMG.
//
// One header grammar and one raster reader serve both readers and either byte source:
// IMGLoadPNM reads a file, IMGParsePNM a buffer in memory, and each can read a stream too.
// They read as netpbm reads, with these exceptions: a bitmap's 1 is white (the reverse of the
// usual Netpbm reading); the magic number may stand after the numbers; every control byte, DEL
// and byte with the top bit set counts as white space; and the maximum value decides how
// samples are read:
//   - 255 or less: it is not applied; a raw sample is one byte, and samples are used as they
//     stand, never masked, so a text sample above 255 runs into the neighbouring channel;
//   - 256 to 65535: a raw sample is two bytes, most significant first, and every sample, raw
//     or text, is scaled to 0–255 rounded to nearest, (v × 255 + max / 2) / max, as netpbm's
//     `pamdepth 255` does; a sample above the maximum value gives 255;
//   - 0, or above 65535 (more than two bytes hold): a failure.
// A comment, from '#' to the next carriage return or line feed, may stand between any two
// tokens and follow any token directly, in the header and in a plain raster. After the last
// header number one byte ends the header, or a comment that follows the number directly, its
// line end included; the raster starts after it. A header token that is no number (nor the
// magic) is a failure. In a plain raster a sample is a run of digits (P2, P3) or a single digit
// 0 or 1 (P1, whose digits may stand with or without white space between them); anything else
// where a sample should begin is a failure that names its place.
// The two grammars differ on purpose, and only here:
//   - the byte that ends a number (in the header or a plain raster): the file grammar
//     consumes it, whatever it is, the memory grammar leaves it to start the next token (so in
//     memory "1A2" is refused at the 'A', and a file reads 1 and 2);
//   - the memory grammar's text (header and plain raster) ends at the first NUL byte; to the
//     file grammar NUL is white space;
//   - after a magic number that comes last, the raster starts, in a file, at the next byte,
//     and in memory one byte later.
// On bitmaps they agree, as netpbm reads them: the image is as wide as the header says; a P4
// row starts on a fresh byte, and the unused bits of its last byte are skipped.
// A raster cut short is not a failure: every byte read past the end is -1, so raw pixels past
// the end are 0xFFFFFFFF (P5, P6: any pixel one of whose bytes is missing, with one-byte or
// two-byte samples) or white (P4); missing text samples are 0. A read that fails is a failure
// wherever it happens, with the system's reason.
//
// Text numbers saturate at INT32_MAX instead of wrapping, so a long run of digits with any
// non-zero digit in it stays non-zero. A width or height beyond INT32_MAX, or a size whose
// pixel array cannot be represented or allocated is a failure.
//
// Hostile data is bounded, and whatever the header settles is refused before a raster byte is
// read:
//   - a header (comments and white space included) longer than IMGPNMMaxHeaderBytes is a
//     failure, so an endless comment, /dev/zero or a stream of white space ends at once;
//   - an image beyond the pixel budget (moire/util/budget.h) is a failure, as for every image;
//   - a raster that the data cannot hold: when the reader knows how many bytes remain (a
//     regular file, or the length given to IMGParsePNMSized), a raster of which less than
//     half is there, with more than IMGPNMShortSlack bytes of it missing, is refused, since such
//     data would cost memory out of all proportion to its size (a 19-byte file declaring a
//     46340 × 46340 raw pixmap, an 18 MB file declaring a 144 MB raster). A file that is merely
//     short (cut in its second half, or missing less than the slack) still reads by the rule
//     above. For a plain raster the fewest bytes it can take count (a digit and a separator a
//     sample), so a plain header over an empty body is refused the same way. Where the reader
//     cannot know beforehand (a pipe, a FIFO, a buffer of unknown length), and where the
//     memory grammar's text ends at a NUL byte before the data does, the same rule is applied to
//     what the data held once it ends: the row that meets the end fails instead, so that a pipe
//     holding a header alone, or a header over a file of NUL bytes, is refused all the same;
//   - more than 64 KiB of white space and comments before a sample of a plain raster is a
//     failure, so that a stream whose size no one knows (a pipe, a FIFO) ends however long it
//     sends separators; and no reader looks past the last sample or raw byte the image uses
//     (beyond the block it has read).
//
// Every failure is reported once through IMGError ("IMG error\n", on standard output unless
// the program chose another sink) and returns null; IMGLastError then tells the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "moire/img/img.h"

// Longest header the readers accept: far beyond any real header with its comments, short
// enough that a header that never ends is refused within milliseconds.
constexpr std::int64_t IMGPNMMaxHeaderBytes = std::int64_t{1} << 20;

// Missing raster bytes that never make data "far too short" on their own (see above): a test
// file or a small image cut anywhere still reads with its missing bytes as -1.
constexpr std::int64_t IMGPNMShortSlack = std::int64_t{1} << 16;

// True when a raster needing `need` bytes is refused in data that holds `have` of them: less
// than half is there and more than IMGPNMShortSlack bytes are missing.
constexpr bool IMGPNMFarTooShort(std::int64_t need, std::int64_t have) {
    return need - have > IMGPNMShortSlack && have < need - need / 2;
}
static_assert(!IMGPNMFarTooShort(6, 1) && !IMGPNMFarTooShort(IMGPNMShortSlack, 0));
static_assert(IMGPNMFarTooShort(144000000, 18000000) && !IMGPNMFarTooShort(144000000, 72000000));

// Reads the PNM file at fileName (opened "rb", closed on every return). Null, reported, for a
// null name, a file that cannot be opened, a bad or incomplete header, a size or maximum value
// it refuses (see above), junk in a plain raster, a failed read or an image that cannot be made.
IMG* IMGLoadPNM(const char* fileName);

// Reads a PNM image from an open stream, from its position on, by the rules of IMGLoadPNM
// (whose file reader it is): the same file gives the same image, or the same failure, either
// way, and so do the same bytes through a stream that is not a regular file (a pipe, a
// terminal), though what a file's size settles before its raster is read may show there only
// once the data ends. The reader takes the stream's bytes a block at a time, so it may have read
// past the image when it returns; the stream stays open. Null, reported, for a null stream
// and the failures of IMGLoadPNM.
IMG* IMGReadPNM(std::FILE* stream);

// The readers a row at a time (the row sources of moire/img/img.h), for a caller that hands out
// the image without holding it whole: IMGReadPNM is IMGRowsImage(IMGPNMRowsNew(stream)), and
// IMGParsePNMSized the same of IMGPNMRowsParse. A reader borrows its stream or data, which must
// stay open (or alive) while it reads. A row that meets junk in a plain raster or a failed read
// fails (IMGRowsNext).

// Reads the header from the stream's current position and checks what it declares as
// IMGReadPNM does. Null, reported, for the failures of IMGReadPNM but the image's own
// allocation and those of the raster.
IMGROWS* IMGPNMRowsNew(std::FILE* stream);
// The same over memory, as IMGParsePNMSized reads it.
IMGROWS* IMGPNMRowsParse(const unsigned char* data, std::size_t length);
// The memory grammar over a stream, from its position to its end: the rows of
// IMGParsePNMSized of those bytes, read as they come, so that a caller need not hold them. As
// the reader bounds itself, a stream that never ends costs no more than the image.
IMGROWS* IMGPNMRowsParseStream(std::FILE* stream);

// Reads PNM data from memory. The header and a plain raster (P1 to P3) are text that ends at
// the first NUL byte; nothing past that NUL is read for them. A raw raster (P4 to P6) is taken
// byte by byte after the header and may hold NUL bytes, so the parser cannot see where it
// ends: the caller must supply all of it, width × height × 3 bytes for P6, width × height for
// P5 (either twice that with a maximum value above 255), and for P4 one bit a pixel in whole
// bytes a row, (width + 7) / 8 × height. IMGParsePNMHeader tells how far that is. Null,
// reported, for null data and the failures of IMGLoadPNM but the file's own.
IMG* IMGParsePNM(const unsigned char* data);

// IMGParsePNM over the first `length` bytes of data, never reading past them: the header and a
// plain raster end at the first NUL byte or at the length; a raw raster cut short by the
// length reads like one cut short in a file (missing bytes are -1), and one that the length
// holds less than half of is refused (IMGPNMFarTooShort). Where the length holds the whole
// raster the image equals IMGParsePNM's. Null, reported, for null data and the failures of
// IMGParsePNM.
IMG* IMGParsePNMSized(const unsigned char* data, std::size_t length);

// What IMGParsePNM (or, with asFile, IMGLoadPNM) makes of the header of a PNM text, for a
// caller that must size a buffer or refuse a large image before reading it.
struct IMGPNMHeader {
    std::int32_t magic;  // '1' … '6'
    std::int32_t width;  // as the header declares it
    std::int32_t height;
    std::int64_t rasterStart;       // offset of the first raster byte
    std::int64_t rasterBytes;       // bytes a raw raster takes from rasterStart on (two a
                                    // sample above maximum value 255); 0 for plain
    std::int64_t leastRasterBytes;  // fewest bytes a whole raster can take: rasterBytes for
                                    // raw; for plain two a sample (a digit and a separator,
                                    // less the last), one a pixel for P1
};

// Reads the header of the first `length` bytes of data the way the chosen reader does (the
// memory grammar also stops at a NUL byte) and fills *header. False, silently, when the
// header is incomplete, invalid or longer than IMGPNMMaxHeaderBytes, or the reader would refuse
// its size (0, not representable as a pixel array, or beyond the pixel budget) or its maximum
// value (0, or beyond 65535); *header is then unspecified. Whether the data holds enough of the
// raster is the caller's to ask (IMGPNMFarTooShort of leastRasterBytes and what follows
// rasterStart).
bool IMGParsePNMHeader(const unsigned char* data, std::size_t length, bool asFile,
                       IMGPNMHeader* header);
