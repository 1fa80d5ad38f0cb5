#include "moire/fx/scroll.h"

#include <algorithm>
#include <new>

#include "moire/util/txt.h"

namespace {

constexpr const char kDefaultText[] = "A scroll's default text. ";

const char* currentChar(const SEQ* text) {
    return static_cast<const char*>(SEQCurrent(text));
}

// Moves the text sequence `steps` characters on from where it is, in one step of the
// sequence whatever the distance.
void advance(SEQ* text, std::int32_t steps) {
    text->step = steps;
    SEQStep(text);
    text->step = 1;
}

}  // namespace

SCROLL* SCROLLNew() {
    TXTSCR* screen = TXTSCRCurrent();
    if (screen == nullptr) return nullptr;
    auto* scroll = new (std::nothrow) SCROLL{};
    if (scroll == nullptr) return nullptr;
    scroll->screen = screen;
    scroll->x = 0;
    scroll->y = 0;
    scroll->text = SEQNew();
    scroll->font = ASCFONTNew();
    if (scroll->text == nullptr || scroll->font == nullptr) {
        SCROLLFree(scroll);
        return nullptr;
    }
    SEQSet(scroll->text, kDefaultText, 1, TXTLength(kDefaultText), 1);
    scroll->pos = 0;
    scroll->speed = 1;
    return scroll;
}

void SCROLLFree(SCROLL* scroll) {
    if (scroll == nullptr) return;
    SEQFree(scroll->text);
    ASCFONTFree(scroll->font);
    delete scroll;
}

void SCROLLDraw(SCROLL* scroll) {
    if (scroll == nullptr) return;
    SEQ* text = scroll->text;
    ASCFONT* font = scroll->font;
    if (!SEQUsable(text) || font == nullptr || scroll->screen == nullptr) return;
    const std::int32_t glyph = font->glyphWidth;
    if (glyph <= 0) return;  // no glyph would ever reach the right edge

    // Division and remainder truncate toward zero: a negative pos shifts right, and the
    // sequence's floored wrap turns a negative first character into one from the end.
    const std::int32_t first = scroll->pos / glyph;
    const std::int32_t shift = scroll->pos % glyph;
    text->pos = 0;
    advance(text, first);

    // Columns in 64 bits: x − shift and the right edge plus a glyph may leave 32 bits.
    std::int64_t col = static_cast<std::int64_t>(scroll->x) - shift;
    // The font refuses glyphs at or beyond the width, so stopping short of the 32-bit limit
    // on a huge screen changes nothing drawn.
    const std::int64_t end = std::min<std::int64_t>(
        static_cast<std::int64_t>(scroll->screen->width) + glyph, std::int64_t{INT32_MAX} + 1);

    // Glyphs starting left of −glyphWidth are refused by the font; skip them all at once so
    // that a far-left x costs no more than a visible one.
    const std::int64_t leftmost = -static_cast<std::int64_t>(glyph);
    if (col < leftmost) {
        const std::int64_t skipped = (leftmost - col + glyph - 1) / glyph;
        col += skipped * glyph;
        advance(text, static_cast<std::int32_t>(skipped % text->count));
    }

    for (; col < end; col += glyph) {
        const std::int32_t code = static_cast<std::int8_t>(*currentChar(text));
        ASCFONTDrawChar(font, static_cast<std::int32_t>(col), scroll->y, code);
        SEQStep(text);
    }
}

void SCROLLStep(SCROLL* scroll) {
    if (scroll == nullptr) return;
    scroll->pos = static_cast<std::int32_t>(static_cast<std::uint32_t>(scroll->pos) +
                                            static_cast<std::uint32_t>(scroll->speed));
}

void SCROLLSeek(SCROLL* scroll, std::int64_t n) {
    if (scroll == nullptr || n <= 0) return;
    // Unsigned 32-bit arithmetic is arithmetic modulo 2^32, where the wrapping steps live: n
    // counts there only by its low 32 bits, and the product and sum wrap as the steps would.
    const auto steps = static_cast<std::uint32_t>(static_cast<std::uint64_t>(n));
    scroll->pos = static_cast<std::int32_t>(static_cast<std::uint32_t>(scroll->pos) +
                                            steps * static_cast<std::uint32_t>(scroll->speed));
}
