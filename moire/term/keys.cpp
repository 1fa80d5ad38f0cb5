#include "moire/term/keys_internal.h"

namespace {
constexpr unsigned char kInterrupt = 3;
constexpr unsigned char kEscape = 27;
}  // namespace

TERMKEYS TERMReadKeys(const unsigned char* bytes, std::size_t size) {
    TERMKEYS keys{0, false};
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        if (b == kInterrupt) {
            keys.interrupt = true;
        } else if (b == kEscape && i + 1 < size && bytes[i + 1] == '[') {
            // CSI: parameter and intermediate bytes, then one final byte from 0x40 to 0x7E.
            i += 2;
            while (i < size && (bytes[i] < 0x40 || bytes[i] > 0x7E)) ++i;
        } else if (b == kEscape && i + 1 < size && bytes[i + 1] == 'O') {
            i += 2;  // SS3 and the one byte it shifts
        } else if (b < 0x80 && b != 0) {
            keys.key = static_cast<std::int8_t>(b);
        }
    }
    return keys;
}
