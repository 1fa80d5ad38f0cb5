// IMGFromASCII on arbitrary text, and the text of every image it makes read back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "img/img.h"
#include "img/writers.h"

namespace {

// Inputs are a few kilobytes, so a larger image is almost all fill: it costs time and memory
// and takes no path a smaller one misses.
constexpr std::int64_t kMaxPixels = 1 << 18;
// Writing the text back is checked on images up to this size, to keep each run short.
constexpr std::size_t kMaxRoundTrip = 1 << 16;

// The size the header declares, read as the reader does (width straight after "P3\n", one
// separator character after it, saturating digits), or -1 without a header.
std::int64_t declaredPixels(const char* text) {
    std::size_t at = 0;
    for (const char* mark : {"IMG", "{", "P3\n"}) {
        const char* found = std::strstr(text + at, mark);
        if (found == nullptr) return -1;
        at = static_cast<std::size_t>(found - text) + std::strlen(mark);
    }
    const char* p = text + at;
    std::int64_t size[2] = {0, 0};
    for (std::int64_t& n : size) {
        for (; *p >= '0' && *p <= '9'; ++p)
            n = std::min<std::int64_t>(n * 10 + (*p - '0'), INT32_MAX);
        if (*p != '\0') ++p;
    }
    return size[0] * size[1];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    if (declaredPixels(text.data()) > kMaxPixels) return -1;

    IMG* image = IMGFromASCII(text.data());
    if (image == nullptr) return 0;
    const std::size_t count =
        static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    if (count <= kMaxRoundTrip) {
        // The text keeps 24 bits a pixel; masked that way the image must come back exactly.
        for (std::size_t i = 0; i < count; ++i) image->pixels[i] &= 0x00FFFFFF;
        char* again = IMGToASCII(image);
        if (again == nullptr) std::abort();
        if (count > 0) {
            IMG* back = IMGFromASCII(again);
            if (back == nullptr || !IMGEqual(image, back)) std::abort();
            IMGFree(&back);
        }
        std::free(again);
    }
    IMGFree(&image);
    return 0;
}
