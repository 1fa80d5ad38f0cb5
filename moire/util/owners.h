// Owning handles for what the C library and moire's C-style modules hand out, each released the
// right way when the handle goes, whichever way the caller leaves: a FILE* through fclose, a
// malloc'd block through free, a module's record through its own Free.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace moire {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open stream, closed when the handle goes; null when fopen failed.
using FileOwner = std::unique_ptr<std::FILE, FileCloser>;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// A block from malloc, calloc or a function documented to return one (FIORead, IMGToASCII,
// IMGLinePoints, IMGSpread, IMGEncodePPM), released with free(). T may be an array type:
// Malloced<int[]>.
template <typename T>
using Malloced = std::unique_ptr<T, FreeDeleter>;

// The deleter for a Free that takes the address of the caller's pointer (IMGFree, FONTFree,
// TXTSCRFree): std::unique_ptr<FONT, FreeAt<FONTFree>>.
template <auto Free>
struct FreeAt {
    template <typename T>
    void operator()(T* record) const {
        Free(&record);
    }
};

// The deleter for a Free that takes the record (SEQFree, CHECKERFree, ...):
// std::unique_ptr<SEQ, FreeWith<SEQFree>>.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* record) const {
        Free(record);
    }
};

}  // namespace moire
