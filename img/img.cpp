/*
 * Keeps a 32-bit-per-pixel image as a heap record that owns a separate row-by-row array. Creation
 * gives a zeroed 16 × 16 image, and resizing swaps the array for a new zeroed one, so a copy is
 * made by creating, resizing and then copying the entries. Failures are reported through one
 * printed line, except that a failed resize shows only as a null array, which the other operations
 * check before they touch pixels.
 */
#include "img/img.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/checked.h"

static_assert(sizeof(bool) == 1, "IMGEqual's truth value is one byte");

namespace {
constexpr std::int32_t kNewSize = 16;

// Zero-filled array of w × h pixels, or null when the size is negative, not representable
// or cannot be allocated. calloc of 0 bytes may return null, so an empty image asks for one
// pixel to keep "an empty image still has an array" true.
std::uint32_t* allocPixels(std::int32_t w, std::int32_t h) {
    auto count = CheckedCount(w, h, sizeof(std::uint32_t));
    if (!count) return nullptr;
    std::size_t n = *count == 0 ? 1 : static_cast<std::size_t>(*count);
    return static_cast<std::uint32_t*>(std::calloc(n, sizeof(std::uint32_t)));
}

// Entries of the array; a negative size (outside the contract) counts as empty, so no
// operation walks memory for it.
std::size_t pixelCount(const IMG* image) {
    if (image->width <= 0 || image->height <= 0) return 0;
    // Widened before multiplying: 50000 × 50000 is 2,500,000,000, more than a 32-bit signed
    // product can hold.
    return static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
}

bool inside(const IMG* image, std::int32_t x, std::int32_t y) {
    return x >= 0 && x < image->width && y >= 0 && y < image->height;
}

// Valid only for coordinates that inside() accepts. With width 16, (3, 2) gives 2 × 16 + 3 = 35.
std::size_t entry(const IMG* image, std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
           static_cast<std::size_t>(x);
}
}  // namespace

void IMGError() {
    std::printf("IMG error\n");
}

IMG* IMGNew() {
    auto* image = static_cast<IMG*>(std::calloc(1, sizeof(IMG)));
    if (image == nullptr) {
        IMGError();
        return nullptr;
    }
    image->width = kNewSize;
    image->height = kNewSize;
    image->pixels = allocPixels(kNewSize, kNewSize);
    if (image->pixels == nullptr) {
        std::free(image);
        IMGError();
        return nullptr;
    }
    return image;
}

// Takes the address of the caller's pointer so it can be nulled; a second call through the same
// variable then reports an error instead of freeing twice.
void IMGFree(IMG** image) {
    if (image == nullptr || *image == nullptr) {
        IMGError();
        return;
    }
    std::free((*image)->pixels);
    std::free(*image);
    *image = nullptr;
}

void IMGSetSize(IMG* image, std::int32_t w, std::int32_t h) {
    if (image == nullptr) {
        IMGError();
        return;
    }
    // The old pixels go first, so they are lost even if the size is unchanged or the new
    // allocation fails, and saved pointers into the array become invalid.
    std::free(image->pixels);
    image->pixels = allocPixels(w, h);
    image->width = w;
    image->height = h;
}

void IMGClear(IMG* image) {
    if (image == nullptr || image->pixels == nullptr) {
        IMGError();
        return;
    }
    std::memset(image->pixels, 0, pixelCount(image) * sizeof(std::uint32_t));
}

void IMGPutPixel(IMG* image, std::int32_t x, std::int32_t y, std::uint32_t value) {
    if (image == nullptr || image->pixels == nullptr) {
        IMGError();
        return;
    }
    if (inside(image, x, y)) image->pixels[entry(image, x, y)] = value;
}

std::uint32_t IMGGetPixel(const IMG* image, std::int32_t x, std::int32_t y) {
    if (image == nullptr) {
        IMGError();
        return 0;
    }
    // Tested before the array, so an outside coordinate reads as 0 without a report even when the
    // array is null; IMGPutPixel checks the array first and would report.
    if (!inside(image, x, y)) return 0;
    if (image->pixels == nullptr) {
        IMGError();
        return 0;
    }
    return image->pixels[entry(image, x, y)];
}

bool IMGEqual(const IMG* a, const IMG* b) {
    if (a == nullptr || b == nullptr) {
        IMGError();
        return false;
    }
    if (a->width != b->width || a->height != b->height) return false;
    const std::size_t n = pixelCount(a);
    // Equal sizes without pixels match before the arrays are looked at, so null arrays are no
    // error here.
    if (n == 0) return true;
    if (a->pixels == nullptr || b->pixels == nullptr) {
        IMGError();
        return false;
    }
    // Compares all 32 bits, so 0x00FFFFFF and 0xFFFFFFFF differ.
    return std::memcmp(a->pixels, b->pixels, n * sizeof(std::uint32_t)) == 0;
}

IMG* IMGCopy(const IMG* source) {
    if (source == nullptr) {
        IMGError();
        return nullptr;
    }
    const std::size_t n = pixelCount(source);
    if (n != 0 && source->pixels == nullptr) {
        IMGError();
        return nullptr;
    }
    IMG* copy = IMGNew();
    // IMGNew has already reported, so a second report here would print the line twice.
    if (copy == nullptr) return nullptr;
    IMGSetSize(copy, source->width, source->height);
    if (copy->pixels == nullptr) {
        IMGFree(&copy);
        IMGError();
        return nullptr;
    }
    if (n != 0) std::memcpy(copy->pixels, source->pixels, n * sizeof(std::uint32_t));
    return copy;
}
