#include "tools/shot_help.h"

// The zip keeps the font beside the programs, and Windows has no installed data folder to
// speak of, so the help names only the two folders a user meets.
const char kShotFontHelp[] =
    "font image to read, - for standard input; without it, font8x8.ppm from\n"
    "the folder it is started in, else from beside moire-shot.exe, where the\n"
    "zip keeps it";
