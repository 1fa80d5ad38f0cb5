// Where a picture goes on the screen (moire/sdl/layout_internal.h).
#include <algorithm>
#include <cstdint>

#include "moire/sdl/layout_internal.h"
#include "moire/sdl/sdldpy.h"

namespace moire::sdl_internal {

namespace {
bool known(Size s) {
    return s.w > 0 && s.h > 0;
}

// The picture n times as large, in 64 bits: n and the picture are small, but the product of two
// 32-bit sides is not.
Size times(Size picture, std::int64_t n) {
    const auto side = [n](std::int32_t v) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(v * n, INT32_MAX));
    };
    return {side(picture.w), side(picture.h)};
}

// The largest whole factor at which picture fits into room; 0 when not even once.
std::int32_t wholeFactor(Size room, Size picture) {
    return std::min(room.w / picture.w, room.h / picture.h);
}

// The picture's shape at the size that fills room's height or its width, whichever it meets
// first, rounded down.
Size filling(Size room, Size picture) {
    if (std::int64_t{room.w} * picture.h >= std::int64_t{room.h} * picture.w) {
        return {static_cast<std::int32_t>(std::int64_t{room.h} * picture.w / picture.h), room.h};
    }
    return {room.w, static_cast<std::int32_t>(std::int64_t{room.w} * picture.h / picture.w)};
}

Layout own(Size picture) {
    return {picture, 0, 0, picture};
}

// A mode of the display's size with the picture of the given size centred on it.
Layout centred(Size display, Size shown) {
    return {display, (display.w - shown.w) / 2, (display.h - shown.h) / 2, shown};
}

bool offered(const ScreenFacts& facts, Size size) {
    if (!facts.takesListed) return false;
    return facts.anyMode ||
           std::find(facts.modes.begin(), facts.modes.end(), size) != facts.modes.end();
}

Layout windowed(const ScreenFacts& facts, Size picture, std::int32_t scale) {
    if (scale >= 1) return own(times(picture, scale));
    const Size area = known(facts.workArea) ? facts.workArea : facts.display;
    if (!known(area)) return own(picture);
    // A window that leaves a tenth of the area free each way: room for its frame, a panel,
    // and the rest of the desktop.
    const Size room{area.w - area.w / 10, area.h - area.h / 10};
    if (scale == SDLDPYScaleFit) return own(filling(room, picture));
    return own(times(picture, std::max(wholeFactor(room, picture), 1)));
}
}  // namespace

Layout LayOut(const ScreenFacts& facts, Size picture, std::int32_t scale) {
    if (!known(picture) || facts.smallMode == SmallMode::page) return own(picture);
    if (facts.windowed) return windowed(facts, picture, scale);
    const Size display = facts.display;
    // The picture's own mode, as the demo has always asked for; on sdl12-compat, which would
    // stretch that mode blurred over the display, the picture at its own size in the middle.
    if (scale == 1) {
        return facts.smallMode == SmallMode::smooth && known(display) ? centred(display, picture)
                                                                      : own(picture);
    }
    if (scale >= 2) {
        const Size shown = times(picture, scale);
        if (!known(display) || shown.w > display.w || shown.h > display.h) return own(shown);
        return centred(display, shown);
    }
    if (!known(display)) return own(picture);
    if (scale == SDLDPYScaleFit || facts.smallMode == SmallMode::smooth) {
        return centred(display, filling(display, picture));
    }
    // The largest whole factor.
    if (offered(facts, picture)) return own(picture);
    const std::int32_t n = wholeFactor(display, picture);
    if (n < 1) return own(picture);
    return centred(display, times(picture, n));
}

}  // namespace moire::sdl_internal
