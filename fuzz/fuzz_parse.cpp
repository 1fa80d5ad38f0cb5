// IMGParsePNMSized on arbitrary data, exactly the input's bytes, so that any read past them is
// an AddressSanitizer finding, held to what the header probe and the plain raster's rule
// (fuzz/plain_oracle.h) predict; the memory grammar over a stream of the same bytes, which must
// give the same image or the same refusal; and IMGParsePNM on a NUL-terminated copy padded to
// the raster its header declares, as that parser's contract asks, which must give the same
// image wherever the input holds the whole raster.
//
// The pixel budget is small, so inputs that declare large images take the limit paths at full
// speed; scripts/fuzz.sh runs this with -malloc_limit_mb so that any allocation beyond what the
// budget allows is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    scratch = std::make_unique<fuzz::MemoryFile>("moire-fuzz-parse");
    BUDGETSetPixels(kFuzzBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IMGPNMHeader header;
    const bool declared = IMGParsePNMHeader(data, size, false, &header);
    const std::int64_t held = static_cast<std::int64_t>(size) - (declared ? header.rasterStart : 0);
    const bool expected =
        declared && !IMGPNMFarTooShort(header.leastRasterBytes, held) &&
        (header.rasterBytes > 0 || fuzz::PlainRasterReads(data, size, header, false));

    fuzz::ExpectReports(0);
    IMG* sized = IMGParsePNMSized(data, size);
    fuzz::ExpectReports(sized != nullptr ? 0 : 1);
    if ((sized != nullptr) != expected) std::abort();  // the probe and the parser disagree
    const std::string reason = IMGLastError();

    // The same grammar over a stream: the same image, or the same refusal for the same reason.
    scratch->Hold(data, size);
    std::FILE* stream = scratch->Open();
    IMG* streamed = IMGRowsImage(IMGPNMRowsParseStream(stream));
    std::fclose(stream);
    fuzz::ExpectReports(streamed != nullptr ? 0 : 1);
    if ((streamed != nullptr) != (sized != nullptr)) std::abort();
    if (streamed == nullptr && reason != IMGLastError()) std::abort();
    if (streamed != nullptr) {
        if (!IMGEqual(streamed, sized)) std::abort();
        IMGFree(&streamed);
    }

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
