// compose FONT OUT: composes a 160 x 100 picture and writes it as a P6 pixmap to OUT: a
// dark blue ground, a word copied glyph by glyph from the font image FONT with blits, a small
// sprite whose magenta pixels are transparent, and a white frame with both diagonals drawn as
// lines over everything. The white pixels are exactly the points of the five lines.
#include <moire/moire.hpp>

#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint32_t kGround = 0x00101840;
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kMagenta = 0x00FF00FF;

// An 8 x 8 diamond in two colours on magenta, the colour the blit leaves out; its black
// centre is drawn, since black is not the transparent colour here.
moire::Image sprite() {
    moire::Image image(8, 8);
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            const std::int32_t d = (x < 4 ? 3 - x : x - 4) + (y < 4 ? 3 - y : y - 4);
            image.Put(x, y, d > 3 ? kMagenta : d > 1 ? 0x00F0A020 : 0x00000000);
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: compose FONT OUT\n", stderr);
        return 2;
    }
    moire::Result<moire::Image> font = moire::ReadPNM(argv[1]);
    if (!font) {
        std::fprintf(stderr, "compose: %s: %s\n", argv[1], font.Reason().c_str());
        return 1;
    }
    moire::Image canvas(160, 100);
    for (std::uint32_t& pixel : canvas.Pixels()) pixel = kGround;

    // The word, twice as wide apart as the glyphs: each glyph is the 8 x 8 cell of its code in
    // the font image (16 cells a row), and its black pixels let the ground show through.
    const char word[] = "MOIRE";
    for (std::int32_t i = 0; word[i] != '\0'; ++i) {
        const std::int32_t code = word[i];
        moire::Blit(*font, canvas, 8 * (code % 16), 8 * (code / 16), 40 + 16 * i, 20, 8, 8);
    }
    // The sprite in a row, the last one half off the canvas: the blit clips it.
    const moire::Image diamond = sprite();
    for (std::int32_t i = 0; i < 6; ++i) moire::Blit(diamond, canvas, 36 + 20 * i, 60, kMagenta);
    moire::Blit(diamond, canvas, 156, 60, kMagenta);

    // The frame and the diagonals.
    const std::int32_t lines[][4] = {
        {0, 0, 159, 0}, {159, 0, 159, 99}, {159, 99, 0, 99}, {0, 99, 0, 0}, {0, 0, 159, 99},
    };
    for (const auto& l : lines) {
        if (moire::Status drawn = moire::DrawLine(canvas, l[0], l[1], l[2], l[3], kWhite); !drawn) {
            std::fprintf(stderr, "compose: %s\n", drawn.Reason().c_str());
            return 1;
        }
    }
    if (moire::Status saved = moire::WriteP6(canvas, argv[2]); !saved) {
        std::fprintf(stderr, "compose: %s: %s\n", argv[2], saved.Reason().c_str());
        return 1;
    }
    return 0;
}
