// What the processor the program runs on can do beyond what the build assumes, asked by the
// walks that have a faster form for some processors (img/blit.cpp, sdl/rows.cpp). Not
// installed.
#pragma once

namespace moire {

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// Each asks the processor itself (__builtin_cpu_init) first, so that the answer is right also
// in code that runs before the static initialisers, which otherwise fill in what it reads.
inline bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// AVX-512 F and VL, the parts that 512-bit and masked 256-bit walks use.
inline bool ProcessorHasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}
#else
// Another processor family: none of these.
inline bool ProcessorHasAvx2() {
    return false;
}
inline bool ProcessorHasAvx512() {
    return false;
}
#endif

}  // namespace moire
