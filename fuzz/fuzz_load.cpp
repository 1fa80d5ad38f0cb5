// IMGLoadPNM on arbitrary file contents, held to what the header probe and the plain raster's
// rule (fuzz/plain_oracle.h) predict. Each input is written to a memory-backed file
// (fuzz/memory_file.h), which the reader opens by its path as it would any file.
//
// The pixel budget is small, so inputs that declare large images take the limit paths at full
// speed; scripts/fuzz.sh runs this with -malloc_limit_mb so that any allocation beyond what the
// budget allows is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/memory_file.h"
#include "fuzz/plain_oracle.h"
#include "fuzz/reports.h"
#include "moire/img/img.h"
#include "moire/img/pnm.h"
#include "moire/util/budget.h"

namespace {

constexpr std::int64_t kFuzzBudget = std::int64_t{1} << 12;

std::unique_ptr<fuzz::MemoryFile> scratch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::CountReports();
    scratch = std::make_unique<fuzz::MemoryFile>("moire-fuzz-load");
    BUDGETSetPixels(kFuzzBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    scratch->Hold(data, size);

    // What the header probe, the size rule and the plain raster's rule predict, against what
    // the reader does.
    IMGPNMHeader header;
    const bool declared = IMGParsePNMHeader(data, size, true, &header);
    const bool expected =
        declared &&
        !IMGPNMFarTooShort(header.leastRasterBytes,
                           static_cast<std::int64_t>(size) - header.rasterStart) &&
        (header.rasterBytes > 0 || fuzz::PlainRasterReads(data, size, header, true));
    fuzz::ExpectReports(0);
    IMG* image = IMGLoadPNM(scratch->Path().c_str());
    fuzz::ExpectReports(image != nullptr ? 0 : 1);
    if ((image != nullptr) != expected) std::abort();
    if (image != nullptr) {
        if (image->width != header.width || image->height != header.height) std::abort();
        IMGFree(&image);
    }
    return 0;
}
