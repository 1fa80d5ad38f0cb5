// consumer IN OUT: reads the PNM file IN with the toolkit and writes it to OUT as P6; prints
// the image's size. Exit status 0 when both worked.
#include <moire/img/img.h>
#include <moire/img/img_owner.h>
#include <moire/img/pnm.h>
#include <moire/img/writers.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: consumer IN OUT\n", stderr);
        return 2;
    }
    moire::IMGOwner image(IMGLoadPNM(argv[1]));
    if (!image || !IMGSavePPM(image.get(), argv[2])) return 1;
    std::printf("%d x %d\n", image->width, image->height);
    return 0;
}
