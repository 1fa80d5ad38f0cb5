#include "moire/sdl/web_internal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// The shift of a channel mask that covers exactly one whole byte, or nothing.
std::optional<std::uint32_t> byteShift(std::uint32_t mask) {
    for (std::uint32_t shift = 0; shift < 32; shift += 8)
        if (mask == 0xFFu << shift) return shift;
    return std::nullopt;
}

// Emscripten's symbols for keys without a character: the key's scancode with this bit set.
constexpr std::int32_t kScancodeBit = 1 << 10;

struct KeyPair {
    std::int32_t scancode;  // as Emscripten reports it, without kScancodeBit
    std::int32_t desktop;   // the desktop SDL 1.2 symbol of the same key
};

// Every key without a character that a browser reports and desktop SDL 1.2 knows.
constexpr KeyPair kKeys[] = {
    {57, 301},                                                  // Caps Lock
    {58, 282},  {59, 283},  {60, 284},  {61, 285},  {62, 286},  // F1 to F5
    {63, 287},  {64, 288},  {65, 289},  {66, 290},  {67, 291},  // F6 to F10
    {68, 292},  {69, 293},                                      // F11, F12
    {70, 316},  {71, 302},  {72, 19},                           // Print, Scroll Lock, Pause
    {73, 277},  {74, 278},  {75, 280},  {76, 127},  {77, 279},  // Insert, Home, PgUp, Del, End
    {78, 281},                                                  // Page Down
    {79, 275},  {80, 276},  {81, 274},  {82, 273},              // right, left, down, up
    {83, 300},                                                  // Num Lock
    {84, 267},  {85, 268},  {86, 269},  {87, 270},  {88, 271},  // keypad / * - + Enter
    {89, 257},  {90, 258},  {91, 259},  {92, 260},  {93, 261},  // keypad 1 to 5
    {94, 262},  {95, 263},  {96, 264},  {97, 265},  {98, 256},  // keypad 6 to 9, 0
    {99, 266},  {101, 319}, {102, 320}, {103, 272},             // keypad . , Menu, Power, =
    {104, 294}, {105, 295}, {106, 296},                         // F13 to F15
    {117, 315}, {118, 319}, {122, 322}, {154, 317},             // Help, Menu, Undo, SysRq
    {224, 306}, {225, 304}, {226, 308}, {227, 311},             // left Ctrl, Shift, Alt, Super
    {228, 305}, {229, 303}, {230, 307}, {231, 312},             // right Ctrl, Shift, Alt, Super
};

constexpr bool ScancodesAscendAndFit() {
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        if (kKeys[i].scancode <= 0 || kKeys[i].scancode >= kScancodeBit) return false;
        if (i > 0 && kKeys[i].scancode <= kKeys[i - 1].scancode) return false;
    }
    return true;
}
static_assert(ScancodesAscendAndFit(), "one row per scancode, each below the scancode bit");

}  // namespace

bool SDLWEBWriteIMG(SDL_Surface* surface, const IMG* image, std::int32_t w, std::int32_t h) {
    if (surface == nullptr || surface->format == nullptr || surface->pixels == nullptr ||
        image == nullptr || image->pixels == nullptr)
        return false;
    const SDL_PixelFormat& format = *surface->format;
    if (format.BitsPerPixel != 32) return false;
    const auto rs = byteShift(format.Rmask);
    const auto gs = byteShift(format.Gmask);
    const auto bs = byteShift(format.Bmask);
    if (!rs || !gs || !bs || *rs == *gs || *gs == *bs || *rs == *bs) return false;
    if (w < 0 || h < 0 || w > image->width || h > image->height || w > surface->w ||
        h > surface->h || std::int64_t{surface->pitch} < std::int64_t{w} * 4)
        return false;

    const std::uint32_t r = *rs, g = *gs, b = *bs, alpha = format.Amask;
    const bool sameOrder = r == 16 && g == 8 && b == 0;
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint32_t* from = image->pixels + static_cast<std::size_t>(y) * image->width;
        auto* to = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                    static_cast<std::size_t>(y) * surface->pitch);
        if (sameOrder && alpha == 0) {
            std::memcpy(to, from, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
            continue;
        }
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t p = from[x];
            to[x] = ((p >> 16 & 0xFFu) << r) | ((p >> 8 & 0xFFu) << g) | ((p & 0xFFu) << b) | alpha;
        }
    }
    return true;
}

std::int32_t SDLWEBDesktopKey(std::int32_t symbol) {
    if (symbol < kScancodeBit || symbol >= 2 * kScancodeBit) return symbol;
    const std::int32_t scancode = symbol - kScancodeBit;
    for (const KeyPair& key : kKeys)
        if (key.scancode == scancode) return key.desktop;
    return 0;
}
