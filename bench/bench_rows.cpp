// The display's 16-bit row packer over one 640 × 400 frame on a 5-6-5 screen, in each of its
// forms in the same run: the plain walk that defines the result, the blocks the compiler
// vectorizes for the build's processor (SSE2 on x86-64), and the same for AVX2. The AVX2 form
// stays only while it is at least 10 % faster than the blocks.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "moire/sdl/present_internal.h"
#include "moire/util/owners.h"

namespace {

using namespace moire::sdl_internal;

constexpr std::int32_t kWidth = 640, kHeight = 400;

void packFrame(benchmark::State& state, PackRow16 pack) {
    // A surface for its pixel format alone: the one a 5-6-5 screen has.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> format(
        SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0), &SDL_FreeSurface);
    if (!format) {
        state.SkipWithError("no 16-bit surface");
        return;
    }
    std::vector<std::uint32_t> frame(std::size_t{kWidth} * kHeight);
    std::uint32_t seed = 12345;
    for (std::uint32_t& p : frame) p = (seed = seed * 1103515245u + 12345u) >> 8;
    std::vector<std::uint16_t> screen(frame.size());
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kHeight; ++y)
            pack(screen.data() + y * kWidth, frame.data() + y * kWidth, kWidth, *format->format);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}

void BM_PackFrame16Plain(benchmark::State& state) {
    packFrame(state, &packRow16Plain);
}
BENCHMARK(BM_PackFrame16Plain);

void BM_PackFrame16Blocks(benchmark::State& state) {
    packFrame(state, &packRow16Blocks);
}
BENCHMARK(BM_PackFrame16Blocks);

void BM_PackFrame16Avx2(benchmark::State& state) {
    if (const PackRow16 avx2 = packRow16Avx2()) {
        packFrame(state, avx2);
    } else {
        state.SkipWithError("this processor has no AVX2");
    }
}
BENCHMARK(BM_PackFrame16Avx2);

}  // namespace
