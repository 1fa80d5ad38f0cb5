#include "moire/util/alloc.h"

#include <cstdlib>

namespace {
std::int64_t gCounted = 0;
std::int64_t gFailAt = 0;  // ≤ 0: nothing fails
bool gOnward = false;      // every allocation from gFailAt on fails, not that one alone
}  // namespace

bool ALLOCTake() {
    ++gCounted;
    if (gFailAt <= 0) return false;
    return gOnward ? gCounted >= gFailAt : gCounted == gFailAt;
}

void ALLOCFailAt(std::int64_t k) {
    gCounted = 0;
    gFailAt = k;
    gOnward = false;
}

void ALLOCFailFrom(std::int64_t k) {
    gCounted = 0;
    gFailAt = k;
    gOnward = true;
}

std::int64_t ALLOCCounted() {
    return gCounted;
}

void* ALLOCZeroed(std::size_t count, std::size_t size) {
    if (ALLOCTake()) return nullptr;
    return std::calloc(count, size);
}

void* ALLOCBlock(std::size_t size) {
    if (ALLOCTake()) return nullptr;
    return std::malloc(size);
}
