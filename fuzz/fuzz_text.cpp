// IMGFromASCII on arbitrary text, held to what its header and the far-too-short rule predict;
// the reader over a stream of the same bytes, which must give the same image or the same
// refusal; and the text of every image it makes read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/memory_file.h"
#include "fuzz/reports.h"
#include "moire/img/img.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/budget.h"

namespace {

// A small pixel budget: inputs that declare large images take the limit paths at full speed,
// and scripts/fuzz.sh's -malloc_limit_mb makes any allocation beyond it a finding.
constexpr std::int64_t kFuzzBudget = std::int64_t{1} << 12;
// Writing the text back is checked on images up to this size, to keep each run short.
constexpr std::size_t kMaxRoundTrip = 1 << 16;

std::unique_ptr<fuzz::MemoryFile> scratch;

// Whether a text whose whole header the probe read must give an image: a size within the
// budget, samples the text is not far too short for (a digit and a separator each), and no
// more than 64 KiB of other characters before any sample.
bool TextReads(const char* text, const IMGTEXTHEADER& header) {
    const std::int64_t count = std::int64_t{header.width} * header.height;
    if (count > kFuzzBudget) return false;
    const char* pixels = text + header.pixelStart;
    const std::int64_t have = static_cast<std::int64_t>(std::strlen(pixels));
    if (count > 0 && IMGPNMFarTooShort(6 * count - 1, have)) return false;
    const char* p = pixels;
    for (std::int64_t n = 0; n < 3 * count && *p != '\0'; ++n) {
        const char* start = p;
        while (*p != '\0' && (*p < '0' || *p > '9')) {
            if (p - start >= (1 << 16)) return false;
            ++p;
        }
        while (*p >= '0' && *p <= '9') ++p;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::CountReports();
    scratch = std::make_unique<fuzz::MemoryFile>("moire-fuzz-text");
    BUDGETSetPixels(kFuzzBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');

    IMGTEXTHEADER header;
    const bool whole = IMGParseTextHeader(text.data(), &header);
    IMG* image = IMGFromASCII(text.data());
    fuzz::ExpectReports(image != nullptr ? 0 : 1);
    if (whole && (image != nullptr) != TextReads(text.data(), header)) std::abort();
    const std::string reason = IMGLastError();

    // The same text from a stream: the same image, or the same refusal for the same reason.
    scratch->Hold(data, size);
    std::FILE* stream = scratch->Open();
    IMG* streamed = IMGRowsImage(IMGTextRowsRead(stream));
    std::fclose(stream);
    fuzz::ExpectReports(streamed != nullptr ? 0 : 1);
    if ((streamed != nullptr) != (image != nullptr)) std::abort();
    if (streamed == nullptr && reason != IMGLastError()) std::abort();
    if (streamed != nullptr) {
        if (!IMGEqual(streamed, image)) std::abort();
        IMGFree(&streamed);
    }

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
