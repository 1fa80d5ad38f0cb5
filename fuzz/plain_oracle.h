// What the PNM harnesses expect of a plain raster (P1 to P3), restated here apart from the
// readers so that each input checks them against it: the samples the header declares, each
// after white space (a byte up to 0x20, or from 0x7F) and comments ('#' to a carriage return
// or line feed), at most 64 KiB of them before a sample; a sample is a run of digits (P2, P3),
// whose ending byte the file grammar consumes unless it starts a comment, or one digit 0 or 1
// (P1). The text ends with the data, and in the memory grammar at a NUL byte too; samples
// missing there are no fault. Anything else where a sample should begin is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "moire/img/pnm.h"

namespace fuzz {

inline bool PlainRasterReads(const std::uint8_t* data, std::size_t size, const IMGPNMHeader& header,
                             bool asFile) {
    constexpr std::size_t kMostBetween = std::size_t{1} << 16;
    std::size_t end = size;
    if (!asFile) {
        for (std::size_t i = static_cast<std::size_t>(header.rasterStart); i < size; ++i) {
            if (data[i] == 0) {
                end = i;
                break;
            }
        }
    }
    const auto digit = [](int c) { return c >= '0' && c <= '9'; };
    const std::int64_t samples =
        std::int64_t{header.width} * header.height * (header.magic == '3' ? 3 : 1);
    std::size_t p = static_cast<std::size_t>(header.rasterStart);
    for (std::int64_t n = 0; n < samples; ++n) {
        // White space and comments, each byte looked at until the sample or the end.
        const std::size_t start = p;
        bool inComment = false;
        for (; p < end; ++p) {
            if (p - start > kMostBetween) return false;
            const int c = data[p];
            if (inComment) {
                inComment = c != '\n' && c != '\r';
            } else if (c == '#') {
                inComment = true;
            } else if (!(c <= 0x20 || c >= 0x7F)) {
                break;
            }
        }
        if (p >= end) return true;  // the text ended: the rest is black
        if (header.magic == '1') {
            if (data[p] != '0' && data[p] != '1') return false;
            ++p;
            continue;
        }
        if (!digit(data[p])) return false;
        while (p < end && digit(data[p])) ++p;
        if (asFile && p < end && data[p] != '#') ++p;
    }
    return true;
}

}  // namespace fuzz
