// The motion paths of the moiré scene: the logo's column and row wobble, and for each of the
// three checker layers its column offset, row offset and square side. Shared by the scene and
// its tests; the values, and the properties they are known to have (checked at compile time),
// are in motion.cpp.
#pragma once

#include <cstdint>

namespace moire::motion {

// A path: count signed 32-bit values, the form a sequence is bound with.
struct MotionTable {
    std::int32_t count;          // number of values
    const std::int32_t* values;  // the first of them
};

// The logo's column offset (58 values, starting at its maximum) and row offset (58, in step).
extern const MotionTable kLogoX;
extern const MotionTable kLogoY;

// Each layer's paths, back (4-cell squares) to front (36-cell squares): column offset, row
// offset and square side, in the order the scene binds them.
extern const MotionTable kLayerPaths[3][3];

}  // namespace moire::motion
