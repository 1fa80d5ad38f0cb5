/*
 * Holds one adjustable limit and tests each requested element count against it before ALLOCZeroed
 * is asked for memory.
 */
#include "moire/util/budget.h"

#include <cstdlib>

#include "moire/util/alloc_internal.h"

namespace {
std::int64_t gPixels = BUDGETDefaultPixels;
}  // namespace

std::int64_t BUDGETPixels() {
    return gPixels;
}

void BUDGETSetPixels(std::int64_t pixels) {
    gPixels = pixels < 0 ? 0 : pixels;
}

bool BUDGETAllows(std::int64_t count) {
    return count >= 0 && count <= gPixels;
}

void* BUDGETAlloc(std::int64_t count, std::size_t elemSize) {
    // A refusal here never reaches ALLOCZeroed, so ALLOCCalls does not count it; a zero elemSize
    // would break the division below.
    if (!BUDGETAllows(count) || elemSize == 0) return nullptr;
    // Also keeps the cast of count to size_t below lossless where size_t has 32 bits.
    if (static_cast<std::uint64_t>(count) > SIZE_MAX / elemSize) return nullptr;
    // calloc of 0 bytes may return null, which would read as a failure.
    const std::size_t n = count == 0 ? 1 : static_cast<std::size_t>(count);
    return ALLOCZeroed(n, elemSize);
}
