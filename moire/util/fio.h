// Whole-file transfer between disk and memory.
//
// Files are raw bytes: they are opened in binary mode, so no newline translation happens in
// either direction. Sizes are signed 32-bit; files of 2 GiB or more are treated as files that
// cannot be sized. No function reports an error: bad input gets a neutral result.
#pragma once

#include <cstdint>

// Size of the file in bytes. 0 when the path is null, the file cannot be opened or sized, or
// it is 2 GiB or larger.
std::int32_t FIOSize(const char* path);

// A new buffer holding the whole file followed by one NUL byte; release it with free().
// An empty file gives a one-byte buffer holding 0. If fewer bytes arrive than the size
// promised, the rest of the buffer stays 0. Null when the path is null, the file cannot be
// opened or sized, or the buffer cannot be allocated.
char* FIORead(const char* path);

// Writes the bytes of text before its NUL to path, creating the file or cutting it to
// nothing first. Nothing is written (and no file touched) when either argument is null.
void FIOWrite(const char* text, const char* path);
