// mistakes FOLDER: makes the usual mistakes with the toolkit on purpose, in a scratch FOLDER,
// and prints what each result says went wrong, one line each: "what: reason". Exit status 0
// when every mistake was refused with a reason. The reasons come with the results; nothing
// else is printed.
#include <moire/moire.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int refused = 0;
int accepted = 0;

// Prints what a result says, counting the ones that failed as they should.
template <typename R>
void expectFailure(const char* what, const R& result) {
    if (result) {
        std::printf("%s: accepted\n", what);
        ++accepted;
    } else {
        std::printf("%s: %s\n", what, result.Reason().c_str());
        ++refused;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mistakes FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];

    expectFailure("a file that is not there", moire::ReadPNM(folder + "/missing.ppm"));
    if (std::FILE* f = std::fopen((folder + "/notes.txt").c_str(), "wb")) {
        std::fputs("shopping list\n", f);
        std::fclose(f);
    }
    expectFailure("a file that is not a picture", moire::ReadPNM(folder + "/notes.txt"));
    const std::vector<std::uint8_t> cut = {'P', '6', ' ', '4', '0', '0', '0', '0'};
    expectFailure("bytes that stop in the header", moire::ReadPNM(std::span(cut)));
    expectFailure("a picture of negative width", moire::Image::Blank(-640, 400));
    expectFailure("a picture of 100000 x 100000", moire::Image::Blank(100000, 100000));
    expectFailure("writing a picture with no pixels",
                  moire::WriteP6(moire::Image(0, 10), folder + "/empty.ppm"));
    expectFailure("writing into a folder that is not there",
                  moire::WriteP6(moire::Image(1, 1), folder + "/no/such/folder/x.ppm"));
    expectFailure("a font with cells of no width", moire::Font::Make(moire::Image(8, 8), 0, 8));
    expectFailure("a text screen of -1 rows", moire::TextScreen::Blank(80, -1));

    std::fflush(stdout);
    std::fprintf(stderr, "mistakes: %d refused with a reason, %d accepted\n", refused, accepted);
    return accepted == 0 ? 0 : 1;
}
