// turn IN OUT [ANGLE]: reads the PNM picture IN, doubles its size, turns it ANGLE 1024ths of a
// turn anticlockwise (128, an eighth of a turn, unless told) and writes OUT as a P6 pixmap.
// The turned picture lies whole on a black square canvas, its centre on the canvas's centre;
// at ANGLE 0 it is the doubled picture as it is.
//
// Load, scale, rotate, save: every step returns its result or the reason it failed, and
// nothing needs freeing.
#include <moire/moire.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: turn IN OUT [ANGLE]\n", stderr);
        return 2;
    }
    const int angle = argc == 4 ? std::atoi(argv[3]) : 128;

    moire::Result<moire::Image> picture = moire::ReadPNM(argv[1]);
    if (!picture) {
        std::fprintf(stderr, "turn: %s: %s\n", argv[1], picture.Reason().c_str());
        return 1;
    }
    moire::Result<moire::Image> doubled =
        moire::Scale(*picture, 2 * picture->Width(), 2 * picture->Height());
    if (!doubled) {
        std::fprintf(stderr, "turn: cannot double %s: %s\n", argv[1], doubled.Reason().c_str());
        return 1;
    }
    moire::Result<moire::Image> turned = moire::Rotate(*doubled, angle);
    if (!turned) {
        std::fprintf(stderr, "turn: cannot turn %s: %s\n", argv[1], turned.Reason().c_str());
        return 1;
    }
    if (moire::Status saved = moire::WriteP6(*turned, argv[2]); !saved) {
        std::fprintf(stderr, "turn: %s: %s\n", argv[2], saved.Reason().c_str());
        return 1;
    }
    return 0;
}
