// IMGLoadPNM on arbitrary file contents. Each input is written to one memory-backed file made
// at start (memfd_create), which costs microseconds where a scratch file on disk costs
// milliseconds to reopen for writing; the reader opens it by its /proc/self/fd path as it would
// any file, and sees a regular file of exactly the input's size.
//
// The pixel budget is small, so inputs that declare large images take the limit paths at full
// speed; scripts/fuzz.sh runs this with -malloc_limit_mb so that any allocation beyond what the
// budget allows is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/reports.h"
#include "moire/img/img.h"
#include "moire/img/pnm.h"
#include "moire/util/budget.h"

namespace {

constexpr std::int64_t kFuzzBudget = std::int64_t{1} << 12;

int scratch = -1;
std::string scratchPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::CountReports();
    scratch = memfd_create("moire-fuzz-load", 0);
    if (scratch < 0) std::abort();
    scratchPath = "/proc/self/fd/" + std::to_string(scratch);
    BUDGETSetPixels(kFuzzBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(scratch, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = pwrite(scratch, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }

    // What the header probe and the size rule predict, against what the reader does.
    IMGPNMHeader header;
    const bool declared = IMGParsePNMHeader(data, size, true, &header);
    const bool expected =
        declared && !IMGPNMFarTooShort(header.leastRasterBytes,
                                       static_cast<std::int64_t>(size) - header.rasterStart);
    fuzz::ExpectReports(0);
    IMG* image = IMGLoadPNM(scratchPath.c_str());
    fuzz::ExpectReports(image != nullptr ? 0 : 1);
    if ((image != nullptr) != expected) std::abort();
    if (image != nullptr) {
        if (image->width != header.width || image->height != header.height) std::abort();
        IMGFree(&image);
    }
    return 0;
}
