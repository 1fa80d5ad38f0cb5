/*
 * Makes, resizes, copies, compares and frees images, and carries the module's failure reports. A
 * size is classified once by sizeFault, whose answer imageSizeAccepted turns into a report and
 * imageSizeAllowed returns silently. Reports with a reason pass through reportWithReason, which
 * fills one static buffer and then calls the current sink. Buffer, sink and user pointer are
 * shared by the whole process without a lock, so calls that may report belong on one thread.
 */
#include "moire/img/img.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "moire/img/img_internal.h"
#include "moire/img/pnm.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/budget.h"

static_assert(sizeof(bool) == 1, "IMGEqual's truth value is one byte");

using namespace moire::img_internal;

namespace {
constexpr std::int32_t kNewSize = 16;

// The reason of the failure reported last; a report without one leaves it empty.
char gReason[256] = "";

constexpr const char kReportLine[] = "IMG error\n";

// The default sink: the line on standard output, through formatted output as the demo has
// always printed it.
void printReport(void*, const char* line, const char*) {
    std::printf("%s", line);
}

// Never null, since IMGSetReportSink swaps a null sink for printReport; the reporting functions
// therefore call it unchecked.
IMGReportSink gSink = printReport;
void* gSinkUser = nullptr;

// Zero-filled array of w × h pixels, or null when the size is negative, not representable,
// beyond the pixel budget or cannot be allocated.
std::uint32_t* allocPixels(std::int32_t w, std::int32_t h) {
    auto count = moire::CheckedCount(w, h, sizeof(std::uint32_t));
    if (!count) return nullptr;
    return static_cast<std::uint32_t*>(BUDGETAlloc(*count, sizeof(std::uint32_t)));
}

// Both ranges exclude their upper end, so a 16-wide row takes x from 0 to 15, and a width or
// height of 0 or less admits no position.
bool inside(const IMG* image, std::int32_t x, std::int32_t y) {
    return x >= 0 && x < image->width && y >= 0 && y < image->height;
}
}  // namespace

void moire::img_internal::reportWithReason(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // A reason longer than 255 characters is cut, still terminated. No argument may point into
    // gReason, which is being overwritten here.
    std::vsnprintf(gReason, sizeof gReason, format, args);
    va_end(args);
    gSink(gSinkUser, kReportLine, gReason);
}

namespace {

enum class SizeFault { none, negative, unrepresentable, budget };

// The first fault found wins. The product is taken in 64 bits because two 32-bit sides can
// overflow 32 bits: 46341 × 46341 is 2147488281, above INT32_MAX.
SizeFault sizeFault(std::int32_t w, std::int32_t h) {
    if (w < 0 || h < 0) return SizeFault::negative;
    if (!moire::CheckedCount(w, h, sizeof(std::uint32_t))) return SizeFault::unrepresentable;
    if (!BUDGETAllows(std::int64_t{w} * h)) return SizeFault::budget;
    return SizeFault::none;
}

}  // namespace

bool moire::img_internal::imageSizeAccepted(std::int32_t w, std::int32_t h) {
    switch (sizeFault(w, h)) {
        case SizeFault::negative:
            return failed(false, "negative image size %d x %d", w, h);
        case SizeFault::unrepresentable:
            return failed(false, "image of %d x %d pixels is too large to represent", w, h);
        case SizeFault::budget:
            return failed(false, "image of %d x %d pixels exceeds the pixel budget of %lld", w, h,
                          static_cast<long long>(BUDGETPixels()));
        case SizeFault::none:
            break;
    }
    return true;
}

bool moire::img_internal::imageSizeAllowed(std::int32_t w, std::int32_t h) {
    return sizeFault(w, h) == SizeFault::none;
}

bool moire::img_internal::rasterHeld(std::int64_t need, std::int64_t have, std::int32_t w,
                                     std::int32_t h) {
    if (have < 0 || !IMGPNMFarTooShort(need, have)) return true;
    return failed(false, "the data holds %lld bytes of a %d x %d raster that needs %lld",
                  static_cast<long long>(have), w, h, static_cast<long long>(need));
}

IMG* IMGNewSized(std::int32_t w, std::int32_t h) {
    // Checking first gives a bad size its own reason and leaves a missing array after IMGSetSize,
    // which reports nothing itself, to mean a failed allocation.
    if (!imageSizeAccepted(w, h)) return nullptr;
    IMG* image = IMGNew();
    // IMGNew has already reported, so a second report here would break the rule of one per
    // failure.
    if (image == nullptr) return nullptr;
    IMGSetSize(image, w, h);
    if (image->pixels == nullptr) {
        IMGFree(&image);
        return failed<IMG*>(nullptr, "out of memory for %d x %d pixels", w, h);
    }
    return image;
}

void IMGError() {
    // Without this the sink and IMGLastError would see the reason of an earlier failure.
    gReason[0] = '\0';
    gSink(gSinkUser, kReportLine, gReason);
}

void IMGSetReportSink(IMGReportSink sink, void* user) {
    gSink = sink != nullptr ? sink : printReport;
    gSinkUser = sink != nullptr ? user : nullptr;
}

IMGReportSink IMGGetReportSink(void** user) {
    if (user != nullptr) *user = gSinkUser;
    // The default is given as null, so handing the result and its user pointer back to
    // IMGSetReportSink restores either kind of sink.
    return gSink == printReport ? nullptr : gSink;
}

const char* IMGLastError() {
    return gReason;
}

IMG* IMGNew() {
    auto* image = static_cast<IMG*>(ALLOCZeroed(1, sizeof(IMG)));
    if (image == nullptr) return failed<IMG*>(nullptr, "out of memory for an image record");
    image->width = kNewSize;
    image->height = kNewSize;
    // The fixed 16 × 16 start is no size anyone asked for, so it does not ask the pixel budget:
    // every image of the module starts here, and a budget below 256 pixels must still allow
    // the images it allows.
    image->pixels =
        static_cast<std::uint32_t*>(ALLOCZeroed(kNewSize * kNewSize, sizeof(std::uint32_t)));
    if (image->pixels == nullptr) {
        std::free(image);
        return failed<IMG*>(nullptr, "out of memory for a new image");
    }
    return image;
}

void IMGFree(IMG** image) {
    if (image == nullptr || *image == nullptr) return failedVoid("no image to free");
    std::free((*image)->pixels);
    std::free(*image);
    *image = nullptr;
}

void IMGSetSize(IMG* image, std::int32_t w, std::int32_t h) {
    if (image == nullptr) return failedVoid("no image");
    // Freed before the new array is requested, so the two never coexist in memory; pointers taken
    // from image->pixels are dead from here on, even if the allocation fails.
    std::free(image->pixels);
    image->pixels = allocPixels(w, h);
    image->width = w;
    image->height = h;
}

void IMGClear(IMG* image) {
    if (image == nullptr || image->pixels == nullptr) return failedVoid("no image or no pixels");
    std::memset(image->pixels, 0, pixelCount(image) * sizeof(std::uint32_t));
}

void IMGPutPixel(IMG* image, std::int32_t x, std::int32_t y, std::uint32_t value) {
    if (image == nullptr || image->pixels == nullptr) return failedVoid("no image or no pixels");
    // The position is tested before the index is formed. With width 16, (3, 2) is entry 2 × 16 + 3
    // = 35.
    if (inside(image, x, y)) image->pixels[entryOf(image, x, y)] = value;
}

std::uint32_t IMGGetPixel(const IMG* image, std::int32_t x, std::int32_t y) {
    if (image == nullptr) return failed<std::uint32_t>(0, "no image");
    // Tested before the array, so an outside position stays silent even on an image without
    // pixels; IMGPutPixel reports in that case.
    if (!inside(image, x, y)) return 0;
    if (image->pixels == nullptr) return failed<std::uint32_t>(0, "no pixels");
    return image->pixels[entryOf(image, x, y)];
}

bool IMGEqual(const IMG* a, const IMG* b) {
    if (a == nullptr || b == nullptr) return failed(false, "no image to compare");
    if (a->width != b->width || a->height != b->height) return false;
    const std::size_t n = pixelCount(a);
    // Two empty images of equal size are equal even when an array is null.
    if (n == 0) return true;
    if (a->pixels == nullptr || b->pixels == nullptr) return failed(false, "no pixels");
    // Compares all 32 bits, so pixels differing only in the top byte are unequal.
    return std::memcmp(a->pixels, b->pixels, n * sizeof(std::uint32_t)) == 0;
}

IMG* IMGCopy(const IMG* source) {
    if (source == nullptr) return failed<IMG*>(nullptr, "no image to copy");
    const std::size_t n = pixelCount(source);
    if (n != 0 && source->pixels == nullptr) return failed<IMG*>(nullptr, "no pixels to copy");
    // A negative source size counts as 0 pixels above and is refused, with its report, here.
    IMG* copy = IMGNewSized(source->width, source->height);
    if (copy == nullptr) return nullptr;
    if (n != 0) std::memcpy(copy->pixels, source->pixels, n * sizeof(std::uint32_t));
    return copy;
}
