// IMGLoadPNM on arbitrary file contents: the input is written to a scratch file and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "img/img.h"
#include "img/pnm.h"

namespace {

// Inputs are a few kilobytes, so a larger image is almost all fill: it costs time and memory
// and takes no path a smaller one misses.
constexpr std::int64_t kMaxPixels = 1 << 18;

std::string scratchPath;

void removeScratch() {
    std::remove(scratchPath.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // "IMG error" lines on standard output would only slow the run down.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    char name[] = "/tmp/moire-fuzz-load-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    scratchPath = name;
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IMGPNMHeader header;
    const bool declared = IMGParsePNMHeader(data, size, true, &header);
    if (declared && std::int64_t{header.width} * header.height > kMaxPixels) return -1;
    std::FILE* file = std::fopen(scratchPath.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    IMG* image = IMGLoadPNM(scratchPath.c_str());
    if ((image != nullptr) != declared) std::abort();  // the probe and the reader disagree
    if (image != nullptr) {
        if (image->width != header.width || image->height != header.height) std::abort();
        IMGFree(&image);
    }
    return 0;
}
