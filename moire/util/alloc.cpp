#include "moire/util/alloc.h"

#include <cstdlib>

namespace {
std::int64_t gCalls = 0;
std::int64_t gFailAt = 0;  // 0: no failure armed
}  // namespace

void* ALLOCZeroed(std::size_t count, std::size_t size) {
    ++gCalls;
    if (gCalls == gFailAt) return nullptr;
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    // calloc of 0 bytes may return null, which would read as a failure.
    if (count == 0 || size == 0) count = size = 1;
    return std::calloc(count, size);
}

void ALLOCFailAt(std::int64_t k) {
    gFailAt = k > 0 ? k : 0;
    gCalls = 0;
}

std::int64_t ALLOCCalls() {
    return gCalls;
}

void ALLOCRelease(void* block) {
    std::free(block);
}
