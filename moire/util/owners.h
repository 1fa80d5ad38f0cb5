// Owning handles for what the C library hands out: a FILE* goes back through fclose and a
// malloc'd block through free when the handle goes, whichever way the caller leaves.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open stream, closed when the handle goes; null when fopen failed.
using FileOwner = std::unique_ptr<std::FILE, FileCloser>;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// A block from malloc, calloc or a function documented to return one (FIORead, IMGToASCII,
// IMGLinePoints, IMGSpread), released with free(). T may be an array type: Malloced<int[]>.
template <typename T>
using Malloced = std::unique_ptr<T, FreeDeleter>;
