// IMGFromASCII on arbitrary text, and the text of every image it makes read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/reports.h"
#include "moire/img/img.h"
#include "moire/img/writers.h"
#include "moire/util/budget.h"

namespace {

// A small pixel budget: inputs that declare large images take the limit paths at full speed,
// and scripts/fuzz.sh's -malloc_limit_mb makes any allocation beyond it a finding.
constexpr std::int64_t kFuzzBudget = std::int64_t{1} << 12;
// Writing the text back is checked on images up to this size, to keep each run short.
constexpr std::size_t kMaxRoundTrip = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::CountReports();
    BUDGETSetPixels(kFuzzBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');

    IMG* image = IMGFromASCII(text.data());
    fuzz::ExpectReports(image != nullptr ? 0 : 1);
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
            fuzz::ExpectReports(0);
            IMGFree(&back);
        }
        std::free(again);
    }
    IMGFree(&image);
    return 0;
}
