// text FONT OUT: draws a 40 x 12 text screen, a title, a few lines and a small checkerboard of
// the font's coloured tiles (codes 0, 1 and 2), renders it through the 8 x 8 font FONT into a
// 320 x 96 picture and writes that as a P6 pixmap to OUT ("-" for standard output).
#include <moire/moire.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: text FONT OUT\n", stderr);
        return 2;
    }
    // The shipped font's cells are 8 x 8, the default.
    moire::Result<moire::Font> font = moire::Font::Load(argv[1]);
    if (!font) {
        std::fprintf(stderr, "text: %s: %s\n", argv[1], font.Reason().c_str());
        return 1;
    }

    moire::TextScreen screen(40, 12);
    screen.Print(1, 1, "moire text screen\n-----------------");
    screen.Print(1, 4, "Codes 33-126 are letters;\n0-2, 4-6, 8-10 tiles.");
    // A checkerboard of 2 x 2-cell squares in the tiles of the first palette.
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            const auto tile = static_cast<std::int8_t>((x + y) % 3);
            screen.FillRect(2 * x + 1, y + 7, 2 * x + 2, y + 7, tile);
        }
    }
    screen.Line(20, 7, 38, 10, '*');

    moire::Result<moire::Image> picture = moire::Render(screen, *font);
    if (!picture) {
        std::fprintf(stderr, "text: %s\n", picture.Reason().c_str());
        return 1;
    }
    moire::Status saved = std::strcmp(argv[2], "-") == 0 ? moire::WriteP6(*picture, stdout)
                                                         : moire::WriteP6(*picture, argv[2]);
    if (!saved) {
        std::fprintf(stderr, "text: %s: %s\n", argv[2], saved.Reason().c_str());
        return 1;
    }
    return 0;
}
