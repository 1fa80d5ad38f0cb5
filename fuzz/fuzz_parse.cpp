// IMGParsePNM on arbitrary data: NUL-terminated, and padded with zero bytes so that a raw
// raster the header declares fits, as the parser's contract asks of its callers. The buffer
// is exactly that large, so any read past it is an AddressSanitizer finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "img/img.h"
#include "img/pnm.h"

namespace {

// Inputs are a few kilobytes, so a larger image is almost all fill: it costs time and memory
// and takes no path a smaller one misses.
constexpr std::int64_t kMaxPixels = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> buffer(data, data + size);
    buffer.push_back(0);
    IMGPNMHeader header;
    const bool declared = IMGParsePNMHeader(buffer.data(), buffer.size(), false, &header);
    if (declared) {
        if (std::int64_t{header.width} * header.height > kMaxPixels) return -1;
        const auto need = static_cast<std::size_t>(header.rasterStart + header.rasterBytes);
        buffer.resize(std::max(buffer.size(), need), 0);
    }

    IMG* image = IMGParsePNM(buffer.data());
    if ((image != nullptr) != declared) std::abort();  // the probe and the parser disagree
    if (image != nullptr) {
        if (image->width != header.width || image->height != header.height) std::abort();
        IMGFree(&image);
    }
    return 0;
}
