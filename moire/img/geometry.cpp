#include "moire/img/geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "moire/img/img_internal.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/budget.h"
#include "moire/util/owners.h"
#include "moire/util/trig.h"

using namespace moire::img_internal;

namespace {

// ---------------------------------------------------------------------------------------------
// Sine table

constexpr std::int32_t kSineCount = 1024;

constexpr std::int16_t roundQ15(double v) {
    return static_cast<std::int16_t>(v < 0 ? -static_cast<std::int32_t>(-v + 0.5)
                                           : static_cast<std::int32_t>(v + 0.5));
}

constexpr IMGSINETABLE makeSineTable() {
    IMGSINETABLE table{};
    table.count = kSineCount;
    for (std::int32_t i = 0; i < kSineCount; ++i) {
        const double turn = i <= kSineCount / 2 ? i : i - kSineCount;
        table.entries[i] = roundQ15(32767.0 * TRIGSin(2.0 * std::numbers::pi * turn / kSineCount));
    }
    // The table the rotation was tuned against keeps its peak one short of full scale and
    // rounds these eight entries away from zero; its pictures depend on them.
    table.entries[256] = 32766;
    table.entries[768] = -32766;
    for (std::int32_t i : {129, 383}) table.entries[i] = 23312;
    for (std::int32_t i : {183, 329}) table.entries[i] = 29535;
    for (std::int32_t i : {641, 895}) table.entries[i] = -23312;
    for (std::int32_t i : {695, 841}) table.entries[i] = -29535;
    return table;
}

constexpr IMGSINETABLE kSine = makeSineTable();

constexpr bool sineIsSymmetric() {
    for (std::int32_t i = 0; i < kSineCount; ++i) {
        const std::int32_t mirrored = ((kSineCount / 2 - i) % kSineCount + kSineCount) % kSineCount;
        if (kSine.entries[mirrored] != kSine.entries[i]) return false;
        if (kSine.entries[(kSineCount - i) % kSineCount] != -kSine.entries[i]) return false;
    }
    return true;
}

constexpr std::int32_t sineLargest() {
    std::int32_t largest = kSine.entries[0];
    for (std::int16_t v : kSine.entries) largest = std::max<std::int32_t>(largest, v);
    return largest;
}

static_assert(kSine.count == 1024);
static_assert(sineIsSymmetric(), "T[512 - i] = T[i] and T[(1024 - i) mod 1024] = -T[i]");
static_assert(sineLargest() == 32766);
static_assert(kSine.entries[0] == 0 && kSine.entries[512] == 0);
static_assert(kSine.entries[256] == 32766 && kSine.entries[768] == -32766);
static_assert(kSine.entries[129] == 23312 && kSine.entries[383] == 23312);
static_assert(kSine.entries[183] == 29535 && kSine.entries[329] == 29535);
static_assert(kSine.entries[641] == -23312 && kSine.entries[895] == -23312);
static_assert(kSine.entries[695] == -29535 && kSine.entries[841] == -29535);
// Neighbours of the exceptions keep the plain rounding, near-ties included (171: 28410.504).
static_assert(kSine.entries[128] == 23170 && kSine.entries[130] == 23452);
static_assert(kSine.entries[1] == 201 && kSine.entries[255] == 32766);
static_assert(kSine.entries[171] == 28411 && kSine.entries[64] == 12539);

// ---------------------------------------------------------------------------------------------
// Shared helpers of the allocating operations

using Counts = moire::Malloced<std::int32_t[]>;

std::int64_t magnitude(std::int32_t v) {
    return v < 0 ? -static_cast<std::int64_t>(v) : v;
}

// ---------------------------------------------------------------------------------------------
// Scale

// Source index of each result index along one axis, from the spread of the new size over the
// old one. Growing (or keeping) the axis repeats source index k spread[k] times from the start;
// shrinking walks back from the last source index, stepping spread[j] for result index j; a
// shrinking row axis whose columns do not shrink walks forward from row 0 instead.
enum class AxisWalk { Repeat, StepBack, StepForward };

bool fillAxisMap(std::int32_t* map, std::int32_t newSize, std::int32_t oldSize, AxisWalk walk) {
    Counts spread(IMGSpread(newSize, oldSize));
    if (!spread) return false;
    switch (walk) {
        case AxisWalk::Repeat: {
            std::int32_t i = 0;
            for (std::int32_t k = 0; k < oldSize && i < newSize; ++k)
                for (std::int32_t n = 0; n < spread[k] && i < newSize; ++n) map[i++] = k;
            break;
        }
        case AxisWalk::StepBack: {
            std::int64_t pos = oldSize - 1;
            for (std::int32_t j = newSize - 1; j >= 0; --j) {
                map[j] = static_cast<std::int32_t>(pos);
                pos -= spread[j];
            }
            break;
        }
        case AxisWalk::StepForward: {
            std::int64_t pos = 0;
            for (std::int32_t j = 0; j < newSize; ++j) {
                map[j] = static_cast<std::int32_t>(pos);
                pos += spread[j];
            }
            break;
        }
    }
    return true;
}

}  // namespace

const IMGSINETABLE IMGSineTable = kSine;

std::int32_t* IMGSpread(std::int32_t a, std::int32_t b) {
    const std::int64_t big = std::max(magnitude(a), magnitude(b));
    const std::int64_t small = std::min(magnitude(a), magnitude(b));
    // Count 0 is the largest: ⌈big / small⌉, or big + 1 when small is 0. Refuse what a signed
    // 32-bit count or length cannot hold rather than wrap.
    const std::int64_t largest = small == 0 ? big + 1 : (big + small - 1) / small;
    if (small + 1 > INT32_MAX || largest > INT32_MAX) return nullptr;
    auto* counts = static_cast<std::int32_t*>(BUDGETAlloc(small + 1, sizeof(std::int32_t)));
    if (counts == nullptr) return nullptr;
    if (small == 0) {
        counts[0] = static_cast<std::int32_t>(big + 1);
        return counts;
    }
    // t × small / big reaches k first at t = ⌈k × big / small⌉, so count k is the distance to
    // where it reaches k + 1 (the last count ends at big). In closed form, so that a long axis
    // costs no more than its small + 1 counts.
    const auto firstReaching = [big, small](std::int64_t k) {
        return std::min((k * big + small - 1) / small, big + 1);
    };
    for (std::int64_t k = 0; k <= small; ++k) {
        counts[k] = static_cast<std::int32_t>(firstReaching(k + 1) - firstReaching(k));
    }
    return counts;
}

IMGSCALEPLAN* IMGScalePlanNewSized(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                   std::int32_t newWidth, std::int32_t newHeight) {
    if (sourceWidth < 0 || sourceHeight < 0) {
        return failed<IMGSCALEPLAN*>(nullptr, "negative source size %d x %d", sourceWidth,
                                     sourceHeight);
    }
    if (newWidth < 0 || newHeight < 0) {
        return failed<IMGSCALEPLAN*>(nullptr, "negative size %d x %d", newWidth, newHeight);
    }
    if (!imageSizeAccepted(newWidth, newHeight)) return nullptr;
    auto* plan = static_cast<IMGSCALEPLAN*>(ALLOCZeroed(1, sizeof(IMGSCALEPLAN)));
    if (plan == nullptr) return failed<IMGSCALEPLAN*>(nullptr, "out of memory for the scale");
    plan->sourceWidth = sourceWidth;
    plan->sourceHeight = sourceHeight;
    plan->width = newWidth;
    plan->height = newHeight;
    const std::int32_t width = sourceWidth, height = sourceHeight;
    // An empty source samples nothing: every result row stays black.
    if (width == 0 || height == 0 || newWidth == 0 || newHeight == 0) return plan;

    const bool narrower = newWidth < width;
    const AxisWalk columnWalk = narrower ? AxisWalk::StepBack : AxisWalk::Repeat;
    const AxisWalk rowWalk = newHeight >= height ? AxisWalk::Repeat
                             : narrower          ? AxisWalk::StepBack
                                                 : AxisWalk::StepForward;
    plan->columns = static_cast<std::int32_t*>(BUDGETAlloc(newWidth, sizeof(std::int32_t)));
    plan->rows = static_cast<std::int32_t*>(BUDGETAlloc(newHeight, sizeof(std::int32_t)));
    if (plan->columns == nullptr || plan->rows == nullptr ||
        !fillAxisMap(plan->columns, newWidth, width, columnWalk) ||
        !fillAxisMap(plan->rows, newHeight, height, rowWalk)) {
        IMGScalePlanFree(&plan);
        return failed<IMGSCALEPLAN*>(nullptr, "out of memory for the scale's maps");
    }
    return plan;
}

IMGSCALEPLAN* IMGScalePlanNew(const IMG* source, std::int32_t newWidth, std::int32_t newHeight) {
    if (source == nullptr || source->pixels == nullptr) {
        return failed<IMGSCALEPLAN*>(nullptr, "no image or no pixels to scale");
    }
    // A source whose size is negative (outside the contract) samples nothing, as an empty one.
    IMGSCALEPLAN* plan = IMGScalePlanNewSized(std::max(source->width, 0),
                                              std::max(source->height, 0), newWidth, newHeight);
    if (plan != nullptr) plan->source = source;
    return plan;
}

void IMGScalePlanRowFrom(const IMGSCALEPLAN* plan, const std::uint32_t* sourceRow,
                         std::uint32_t* out) {
    if (plan->rows == nullptr) {
        std::fill_n(out, plan->width, 0u);
        return;
    }
    const std::int32_t* columns = plan->columns;
    for (std::int32_t i = 0; i < plan->width; ++i) out[i] = sourceRow[columns[i]];
}

void IMGScalePlanRow(const IMGSCALEPLAN* plan, std::int32_t y, std::uint32_t* out) {
    const std::uint32_t* from =
        plan->rows == nullptr
            ? nullptr
            : plan->source->pixels + moire::RowMajorIndex(0, plan->rows[y], plan->sourceWidth);
    IMGScalePlanRowFrom(plan, from, out);
}

void IMGScalePlanFree(IMGSCALEPLAN** plan) {
    if (plan == nullptr || *plan == nullptr) return;
    std::free((*plan)->columns);
    std::free((*plan)->rows);
    std::free(*plan);
    *plan = nullptr;
}

struct moire::img_internal::ScaleRows {
    IMGSCALEPLAN* plan = nullptr;
    // For the scale of rows: the source rows (owned), the last source row read and its index.
    IMGROWS* source = nullptr;
    std::uint32_t* sourceRow = nullptr;
    std::int32_t have = -1;
};

bool moire::img_internal::nextRow(ScaleRows& rows, std::int32_t y, std::uint32_t* out) {
    const IMGSCALEPLAN* plan = rows.plan;
    if (rows.source == nullptr || plan->rows == nullptr) {
        IMGScalePlanRow(plan, y, out);
        return true;
    }
    // The plan's rows never go back, so the source is read once, in order.
    for (const std::int32_t want = plan->rows[y]; rows.have < want; ++rows.have) {
        if (!IMGRowsNext(rows.source, rows.sourceRow)) return false;
    }
    IMGScalePlanRowFrom(plan, rows.sourceRow, out);
    return true;
}

void moire::img_internal::freeState(ScaleRows* rows) {
    IMGScalePlanFree(&rows->plan);
    IMGRowsFree(&rows->source);
    std::free(rows->sourceRow);
    ALLOCDelete(rows);
}

namespace {

// The rows of plan (null: already reported), with the source rows when given; whatever comes
// in is freed on failure. Null after one report.
IMGROWS* scaleRows(IMGSCALEPLAN* plan, IMGROWS* source) {
    if (plan == nullptr) {
        IMGRowsFree(&source);
        return nullptr;
    }
    ScaleRows* rows = ALLOCNew<ScaleRows>();
    if (rows != nullptr) {
        rows->plan = plan;
        rows->source = source;
    } else {
        IMGScalePlanFree(&plan);
        IMGRowsFree(&source);
        return failed<IMGROWS*>(nullptr, "out of memory for the scale");
    }
    if (source != nullptr) {
        const std::int32_t width = IMGRowsWidth(source);
        rows->sourceRow =
            static_cast<std::uint32_t*>(ALLOCZeroed(std::size_t(width), sizeof(std::uint32_t)));
        if (rows->sourceRow == nullptr) {
            freeState(rows);
            return failed<IMGROWS*>(nullptr, "out of memory for a row of %d pixels", width);
        }
    }
    return newRows(rows, plan->width, plan->height);
}

}  // namespace

IMGROWS* IMGScaleRowsNew(const IMG* source, std::int32_t newWidth, std::int32_t newHeight) {
    return scaleRows(IMGScalePlanNew(source, newWidth, newHeight), nullptr);
}

IMGROWS* IMGScaleRowsOf(IMGROWS* source, std::int32_t newWidth, std::int32_t newHeight) {
    if (source == nullptr) return nullptr;
    return scaleRows(
        IMGScalePlanNewSized(IMGRowsWidth(source), IMGRowsHeight(source), newWidth, newHeight),
        source);
}

IMG* IMGScale(const IMG* source, std::int32_t newWidth, std::int32_t newHeight) {
    return IMGRowsImage(IMGScaleRowsNew(source, newWidth, newHeight));
}

namespace {

// The size IMGRotate gives a w × h source: 92667 / 65536 is just under √2. Sizes whose
// product would leave 32 bits are taken at their true value; false when the result no longer
// fits a signed 32-bit size.
bool rotatedSize(std::int64_t w, std::int64_t h, std::int64_t* rw, std::int64_t* rh) {
    constexpr std::int64_t kGrowth = 92667;
    *rw = (w * kGrowth) >> 16;
    *rh = (h * kGrowth) >> 16;
    return *rw >= 0 && *rh >= 0 && *rw <= INT32_MAX && *rh <= INT32_MAX;
}

// The same, refused (false, after one report) as IMGRotate refuses it.
bool rotatedSizeAccepted(std::int32_t w, std::int32_t h, std::int32_t* width,
                         std::int32_t* height) {
    std::int64_t rw, rh;
    if (!rotatedSize(w, h, &rw, &rh)) {
        return failed(false, "the turned image of %d x %d pixels is too large", w, h);
    }
    if (!imageSizeAccepted(static_cast<std::int32_t>(rw), static_cast<std::int32_t>(rh))) {
        return false;
    }
    *width = static_cast<std::int32_t>(rw);
    *height = static_cast<std::int32_t>(rh);
    return true;
}

}  // namespace

bool IMGRotateSize(const IMG* source, std::int32_t* width, std::int32_t* height) {
    if (source == nullptr || source->pixels == nullptr) {
        return failed(false, "no image or no pixels to rotate");
    }
    return rotatedSizeAccepted(source->width, source->height, width, height);
}

void IMGRotateRow(const IMG* source, std::int32_t angle, std::int32_t y, std::uint32_t* out) {
    std::int64_t rw, rh;
    rotatedSize(source->width, source->height, &rw, &rh);
    const std::int32_t a = (angle % kSineCount + kSineCount) % kSineCount;
    const std::int64_t p = kSine.entries[(kSineCount - a) % kSineCount];
    const std::int64_t q =
        kSine.entries[(kSineCount - (a + kSineCount / 4) % kSineCount) % kSineCount];
    const std::int64_t sw = source->width, sh = source->height;
    const std::int64_t scx = sw / 2, scy = sh / 2;
    const std::int64_t rcx = rw / 2, rcy = rh / 2;
    const std::int64_t ey = y - rcy;
    // Each product is shifted on its own: >> on a signed value floors.
    const std::int64_t uRow = scx - ((ey * p) >> 15);
    const std::int64_t vRow = scy + ((ey * q) >> 15);
    for (std::int64_t x = 0; x < rw; ++x) {
        const std::int64_t ex = x - rcx;
        const std::int64_t u = uRow + ((ex * q) >> 15);
        const std::int64_t v = vRow + ((ex * p) >> 15);
        out[x] = u >= 0 && u < sw && v >= 0 && v < sh
                     ? source->pixels[static_cast<std::size_t>(v * sw + u)]
                     : 0u;
    }
}

struct moire::img_internal::RotateRows {
    const IMG* source = nullptr;
    IMG* owned = nullptr;  // the source, when the rows read it themselves
    std::int32_t angle = 0;
};

bool moire::img_internal::nextRow(RotateRows& rows, std::int32_t y, std::uint32_t* out) {
    IMGRotateRow(rows.source, rows.angle, y, out);
    return true;
}

void moire::img_internal::freeState(RotateRows* rows) {
    if (rows->owned != nullptr) IMGFree(&rows->owned);
    ALLOCDelete(rows);
}

namespace {

// The rows of source turned by angle, of the accepted size; the rows own the source when
// `owned`, which is freed on failure. Null after one report.
IMGROWS* rotateRows(const IMG* source, std::int32_t angle, std::int32_t width, std::int32_t height,
                    IMG* owned) {
    RotateRows* rows = ALLOCNew<RotateRows>();
    if (rows == nullptr) {
        if (owned != nullptr) IMGFree(&owned);
        return failed<IMGROWS*>(nullptr, "out of memory for the rotation");
    }
    *rows = RotateRows{source, owned, angle};
    return newRows(rows, width, height);
}

}  // namespace

IMGROWS* IMGRotateRowsNew(const IMG* source, std::int32_t angle) {
    std::int32_t width, height;
    if (!IMGRotateSize(source, &width, &height)) return nullptr;
    return rotateRows(source, angle, width, height, nullptr);
}

IMGROWS* IMGRotateRowsOf(IMGROWS* source, std::int32_t angle) {
    if (source == nullptr) return nullptr;
    std::int32_t width, height;
    // What the source's size settles is refused before a row of it is read.
    if (!rotatedSizeAccepted(IMGRowsWidth(source), IMGRowsHeight(source), &width, &height)) {
        IMGRowsFree(&source);
        return nullptr;
    }
    IMG* image = IMGRowsImage(source);
    if (image == nullptr) return nullptr;
    return rotateRows(image, angle, width, height, image);
}

IMG* IMGRotate(const IMG* source, std::int32_t angle) {
    return IMGRowsImage(IMGRotateRowsNew(source, angle));
}

bool IMGLineWalkBegin(IMGLINEWALK* walk, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1) {
    const std::int64_t dx = static_cast<std::int64_t>(x1) - x0;
    const std::int64_t dy = static_cast<std::int64_t>(y1) - y0;
    const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx > ady;
    const std::int64_t major = xMajor ? adx : ady;
    // The array's element 0 holds 2 × major + 2 as a signed 32-bit value, and the pixel budget
    // counts its values, as it counts an image's pixels.
    if (major > (INT32_MAX - 2) / 2 || !BUDGETAllows(2 * major + 3)) {
        walk->left = 0;
        return false;
    }
    walk->xMajor = xMajor;
    walk->along = xMajor ? x0 : y0;
    walk->across = xMajor ? y0 : x0;
    walk->alongStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    walk->acrossStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    walk->major = major;
    walk->minor = xMajor ? ady : adx;
    walk->error = major >> 1;
    walk->left = major + 1;
    return true;
}

bool IMGLineWalkNext(IMGLINEWALK* walk, std::int32_t* x, std::int32_t* y) {
    if (walk->left <= 0) return false;
    --walk->left;
    *x = static_cast<std::int32_t>(walk->xMajor ? walk->along : walk->across);
    *y = static_cast<std::int32_t>(walk->xMajor ? walk->across : walk->along);
    // The walk steps once past the end point, which may lie outside 32 bits: it keeps 64.
    walk->along += walk->alongStep;
    walk->error -= walk->minor;
    // The minor coordinate steps on error ≤ 0, not error < 0.
    if (walk->error <= 0 && walk->minor != 0) {
        walk->error += walk->major;
        walk->across += walk->acrossStep;
    }
    return true;
}

std::int32_t* IMGLinePoints(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    IMGLINEWALK walk;
    if (!IMGLineWalkBegin(&walk, x0, y0, x1, y1)) return nullptr;
    const std::int64_t count = walk.left;
    auto* points = static_cast<std::int32_t*>(BUDGETAlloc(2 * count + 1, sizeof(std::int32_t)));
    if (points == nullptr) return nullptr;
    points[0] = static_cast<std::int32_t>(2 * count);
    std::int32_t* out = points + 1;
    while (IMGLineWalkNext(&walk, out, out + 1)) out += 2;
    return points;
}
