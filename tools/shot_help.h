// The lines of moire-shot's --help that differ between systems, one implementation per system
// (posix/shot_help.cpp, windows/shot_help.cpp), chosen by the build.
#pragma once

// The help of --font: what it takes, and where the font is looked for without it. Its lines
// are joined by line ends and it ends without one, as an option's help does.
extern const char kShotFontHelp[];
