// IMGParsePNMSized on arbitrary data, exactly the input's bytes, so that any read past them is
// an AddressSanitizer finding; and IMGParsePNM on a NUL-terminated copy padded to the raster
// its header declares, as that parser's contract asks, which must give the same image wherever
// the input holds the whole raster.
//
// The pixel budget is small, so inputs that declare large images take the limit paths at full
// speed; scripts/fuzz.sh runs this with -malloc_limit_mb so that any allocation beyond what the
// budget allows is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/reports.h"
#include "moire/img/img.h"
#include "moire/img/pnm.h"
#include "moire/util/budget.h"

namespace {

constexpr std::int64_t kFuzzBudget = std::int64_t{1} << 12;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::CountReports();
    BUDGETSetPixels(kFuzzBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IMGPNMHeader header;
    const bool declared = IMGParsePNMHeader(data, size, false, &header);
    const std::int64_t held = static_cast<std::int64_t>(size) - (declared ? header.rasterStart : 0);
    const bool expected = declared && !IMGPNMFarTooShort(header.leastRasterBytes, held);

    fuzz::ExpectReports(0);
    IMG* sized = IMGParsePNMSized(data, size);
    fuzz::ExpectReports(sized != nullptr ? 0 : 1);
    if ((sized != nullptr) != expected) std::abort();  // the probe and the parser disagree
    if (sized == nullptr) return 0;
    if (sized->width != header.width || sized->height != header.height) std::abort();

    if (held >= header.rasterBytes) {
        std::vector<unsigned char> padded(data, data + size);
        padded.push_back(0);
        const auto need = static_cast<std::size_t>(header.rasterStart + header.rasterBytes);
        padded.resize(std::max(padded.size(), need), 0);
        IMG* unsized = IMGParsePNM(padded.data());
        if (unsized == nullptr || !IMGEqual(sized, unsized)) std::abort();
        fuzz::ExpectReports(0);
        IMGFree(&unsized);
    }
    IMGFree(&sized);
    return 0;
}
