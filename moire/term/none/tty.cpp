// No terminal: the web page, whose picture is its canvas. A session cannot be opened.
#include "moire/term/tty_internal.h"

bool TTYOpen(const char** reason) {
    *reason = "there is no terminal here";
    return false;
}

void TTYClose() {}

bool TTYSize(std::int32_t*, std::int32_t*) {
    return false;
}

bool TTYResized() {
    return false;
}

TERMDepth TTYPlainDepth() {
    return TERMDepth::Basic16;
}

TERMCharset TTYCharset() {
    return TERMCharset::Ascii;
}

TTYWriteResult TTYWrite(const char*, std::size_t) {
    return TTYWriteResult::Gone;
}

std::size_t TTYReadKeys(unsigned char*, std::size_t, bool* gone) {
    *gone = true;
    return 0;
}

int TTYStopSignal() {
    return 0;
}

void TTYStop(int) {}

std::uint32_t TTYMilliseconds() {
    return 0;
}
