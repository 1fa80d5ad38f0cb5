#include "moire/util/alloc_internal.h"

#include <cstdlib>

namespace {
std::int64_t gCalls = 0;
std::int64_t gFailAt = 0;  // 0: no failure armed
bool gFailOnward = false;  // every call from gFailAt on fails, not that one alone
}  // namespace

bool ALLOCTake() {
    ++gCalls;
    if (gFailAt == 0) return false;
    return gFailOnward ? gCalls >= gFailAt : gCalls == gFailAt;
}

void* ALLOCZeroed(std::size_t count, std::size_t size) {
    if (ALLOCTake()) return nullptr;
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    // calloc of 0 bytes may return null, which would read as a failure.
    if (count == 0 || size == 0) count = size = 1;
    return std::calloc(count, size);
}

void ALLOCFailAt(std::int64_t k) {
    gFailAt = k > 0 ? k : 0;
    gFailOnward = false;
    gCalls = 0;
}

void ALLOCFailFrom(std::int64_t k) {
    ALLOCFailAt(k);
    gFailOnward = gFailAt != 0;
}

std::int64_t ALLOCCalls() {
    return gCalls;
}

void ALLOCRelease(void* block) {
    std::free(block);
}
