// What the tests and benchmarks hold IMGBlit against: its plain pixel-by-pixel walk, the
// reference every faster walk must match, and the choice of walk. Not installed.
#pragma once

#include <cstdint>

#include "moire/img/blit.h"

// The blit walked one pixel at a time, always. Same contract as IMGBlit.
void IMGBlitPlain(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                  std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h);

// The row walks of IMGBlit: one pixel at a time, or a group of 4 (SSE2; plain C++ off x86) or
// 8 (AVX-512) pixels a step. Every walk gives the same result.
enum class IMGBLITWALK : std::int32_t { plain, sse2, avx512 };

// The walk IMGBlit and IMGBlitRow take: the fastest this processor runs, unless
// IMGBlitUseWalk chose another.
IMGBLITWALK IMGBlitWalk();

// Makes IMGBlit and IMGBlitRow take walk from now on, and returns true, when this processor
// can run it; false, and no change, otherwise.
bool IMGBlitUseWalk(IMGBLITWALK walk);
