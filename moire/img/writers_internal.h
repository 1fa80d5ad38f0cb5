// What the tests hold IMGPackRGB against. Not installed.
#pragma once

#include <cstddef>
#include <cstdint>

// IMGPackRGB's packing three bytes a pixel, always: the reference its faster packing must
// match, and the packing of the pixels that do not fill a group of four.
void IMGPackRGBPlain(const std::uint32_t* pixels, std::size_t count, unsigned char* out);
