// PNM reading: Netpbm P1 to P6 (plain and raw bitmap, greymap, pixmap) into a new IMG.
//
// Two readers share one header grammar: IMGLoadPNM reads a file, IMGParsePNM a buffer in
// memory. Both read the maximum value and ignore it, take raw samples as single bytes, map a
// bitmap's 1 to white (the reverse of the usual Netpbm reading) and never mask a sample, so
// a text sample above 255 runs into the neighbouring channel. They differ on purpose:
//   - the byte that ends a header number: the file reader consumes it, the memory reader
//     looks at it again as the start of the next token (so "5#" starts a comment only in
//     memory);
//   - the memory reader rounds a bitmap's width up to a multiple of 8 when the magic came
//     before the width, for P1 as for P4; the file reader never rounds;
//   - the raster starts, in a file, at the next unread byte, and in memory one byte after the
//     last header token;
//   - a P1 raster in a file is runs of digits, one pixel per run (the run's whole value
//     decides it); in memory it is one pixel per digit character.
// A raster cut short is not a failure: in a file every byte read past the end is -1, so raw
// pixels past the end are 0xFFFFFFFF (P5, P6) or white (P4); missing text samples are 0.
//
// Text numbers saturate at INT32_MAX instead of wrapping, so a long run of digits with any
// non-zero digit in it stays non-zero. A width or height beyond INT32_MAX, a rounded width
// beyond it, or a size whose pixel array cannot be represented or allocated is a failure.
//
// Every failure prints "IMG error\n" once on standard output and returns null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "img/img.h"

// Reads the PNM file at fileName (opened "rb", closed on every return). Null, reported, for a
// null name, a file that cannot be opened, a bad or incomplete header, a width or height of 0
// or an image that cannot be made.
IMG* IMGLoadPNM(const char* fileName);

// Reads PNM data from memory. The header and a plain raster (P1 to P3) are text that ends at
// the first NUL byte; nothing past that NUL is read for them. A raw raster (P4 to P6) is taken
// byte by byte after the header and may hold NUL bytes, so the parser cannot see where it
// ends: the caller must supply all of it, width × height × 3 bytes for P6, width × height for
// P5, and for P4 one bit a pixel (whole bytes, with the rounded width). IMGParsePNMHeader
// tells how far that is. Null, reported, for null data and for the header failures of
// IMGLoadPNM, and for a byte that can start no token while only the magic is missing.
IMG* IMGParsePNM(const unsigned char* data);

// What IMGParsePNM (or, with asFile, IMGLoadPNM) makes of the header of a PNM text, for a
// caller that must size a buffer or refuse a large image before reading it.
struct IMGPNMHeader {
    std::int32_t magic;  // '1' … '6'
    std::int32_t width;  // as the reader sizes the image: rounded for bitmaps in memory
    std::int32_t height;
    std::int64_t rasterStart;  // offset of the first raster byte
    std::int64_t rasterBytes;  // bytes a raw raster takes from rasterStart on; 0 for plain
};

// Reads the header of the first `length` bytes of data the way the chosen reader does (the
// memory grammar also stops at a NUL byte) and fills *header. False, silently, when the
// header is incomplete or invalid or the reader would refuse its size (0, or not
// representable as a pixel array); *header is then unspecified.
bool IMGParsePNMHeader(const unsigned char* data, std::size_t length, bool asFile,
                       IMGPNMHeader* header);
