// IMGROWS, the one shape of every row source, and the one loop that makes an image of rows.
#include <algorithm>
#include <cstdint>
#include <variant>

#include "moire/img/img.h"
#include "moire/img/img_internal.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/checked.h"

using namespace moire::img_internal;

struct IMGROWS {
    std::int32_t width;
    std::int32_t height;
    std::int32_t next = 0;  // the row made next
    bool spent = false;     // a row failed: nothing more comes
    RowState state;
};

namespace {

void freeAny(const RowState& state) {
    std::visit([](auto* kind) { freeState(kind); }, state);
}

}  // namespace

IMGROWS* moire::img_internal::newRows(RowState state, std::int32_t width, std::int32_t height) {
    IMGROWS* rows = ALLOCNew<IMGROWS>(IMGROWS{width, height, 0, false, state});
    if (rows == nullptr) {
        freeAny(state);
        return failed<IMGROWS*>(nullptr, "out of memory for the reader");
    }
    return rows;
}

std::int32_t IMGRowsWidth(const IMGROWS* rows) {
    return rows->width;
}

std::int32_t IMGRowsHeight(const IMGROWS* rows) {
    return rows->height;
}

bool IMGRowsNext(IMGROWS* rows, std::uint32_t* out) {
    if (rows->spent || rows->next >= rows->height) {
        std::fill_n(out, std::max(rows->width, 0), 0u);
        return !rows->spent;
    }
    const std::int32_t y = rows->next++;
    const bool made = std::visit([&](auto* kind) { return nextRow(*kind, y, out); }, rows->state);
    if (!made) {
        rows->spent = true;
        std::fill_n(out, std::max(rows->width, 0), 0u);
    }
    return made;
}

void IMGRowsFree(IMGROWS** rows) {
    if (rows == nullptr || *rows == nullptr) return;
    freeAny((*rows)->state);
    ALLOCDelete(*rows);
    *rows = nullptr;
}

IMG* IMGRowsImage(IMGROWS* rows) {
    return IMGRowsImageUntil(rows, nullptr);
}

IMG* IMGRowsImageUntil(IMGROWS* rows, bool (*stop)()) {
    if (rows == nullptr) return nullptr;
    IMG* image = IMGNewSized(rows->width, rows->height);
    // An empty image asks for no row: a height of two billion over a width of 0 costs nothing.
    if (image != nullptr && rows->width > 0) {
        for (std::int32_t y = 0; y < rows->height; ++y) {
            if (stop != nullptr && stop()) {
                failedVoid("stopped before row %d of %d", y, rows->height);
                IMGFree(&image);
                break;
            }
            if (!IMGRowsNext(rows, image->pixels + moire::RowMajorIndex(0, y, rows->width))) {
                IMGFree(&image);
                break;
            }
        }
    }
    IMGRowsFree(&rows);
    return image;
}
