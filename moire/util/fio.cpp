#include "moire/util/fio.h"

#include <cstdio>
#include <cstdlib>

#include "moire/util/alloc_internal.h"
#include "moire/util/owners.h"
#include "moire/util/txt.h"

namespace {
moire::FileOwner openFile(const char* path, const char* mode) {
    return moire::FileOwner(std::fopen(path, mode));
}

// Size of an open stream, or -1 when it cannot be sized or does not fit in 32 bits.
long streamSize(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(f);
    if (size < 0 || size > INT32_MAX - 1) return -1;  // -1 leaves room for the NUL of FIORead
    return size;
}
}  // namespace

std::int32_t FIOSize(const char* path) {
    if (path == nullptr) return 0;
    moire::FileOwner f = openFile(path, "rb");
    if (!f) return 0;
    long size = streamSize(f.get());
    return size < 0 ? 0 : static_cast<std::int32_t>(size);
}

char* FIORead(const char* path) {
    if (path == nullptr) return nullptr;
    // The file is opened twice, as the size is taken on its own first; a file that cannot
    // be sized is refused rather than read as empty.
    long size;
    {
        moire::FileOwner f = openFile(path, "rb");
        if (!f) return nullptr;
        size = streamSize(f.get());
        if (size < 0) return nullptr;
    }
    moire::Malloced<char[]> buffer(
        static_cast<char*>(ALLOCZeroed(static_cast<std::size_t>(size) + 1, 1)));
    if (!buffer) return nullptr;
    moire::FileOwner f = openFile(path, "rb");
    if (!f) return nullptr;
    if (size > 0) std::fread(buffer.get(), 1, static_cast<std::size_t>(size), f.get());
    return buffer.release();
}

void FIOWrite(const char* text, const char* path) {
    if (text == nullptr || path == nullptr) return;
    std::int32_t length = TXTLength(text);
    moire::FileOwner f = openFile(path, "wb");
    if (!f) return;
    if (length > 0) std::fwrite(text, 1, static_cast<std::size_t>(length), f.get());
}
