#include "tools/shot_help.h"

// MOIRE_DATA_FROM_BIN, the installed data folder seen from the programs' folder, comes from
// the build.
const char kShotFontHelp[] =
    "font image to read, - for standard input; without it, font8x8.ppm from\n"
    "the working directory, else from beside the program, else from the\n"
    "installed data folder (" MOIRE_DATA_FROM_BIN " seen from the program's folder)";
