#include "moire/util/txt.h"

#include <algorithm>

// Lengths are signed 32-bit; a text longer than that saturates rather than wrapping, so a
// caller never sees a negative length.
namespace {
constexpr std::int32_t kMaxLength = INT32_MAX;

void countOne(std::int32_t& n) {
    if (n < kMaxLength) ++n;
}
}  // namespace

std::int32_t TXTWidth(const char* text) {
    if (text == nullptr) return 0;
    std::int32_t widest = 0;
    std::int32_t line = 0;
    for (; *text != '\0'; ++text) {
        if (*text == '\n') {
            widest = std::max(widest, line);
            line = 0;
        } else {
            countOne(line);
        }
    }
    return std::max(widest, line);
}

std::int32_t TXTHeight(const char* text) {
    if (text == nullptr) return 0;
    std::int32_t lines = 1;
    for (; *text != '\0'; ++text) {
        if (*text == '\n') countOne(lines);
    }
    return lines;
}

std::int32_t TXTLength(const char* text) {
    if (text == nullptr) return 0;
    std::int32_t n = 0;
    for (; *text != '\0'; ++text) countOne(n);
    return n;
}
