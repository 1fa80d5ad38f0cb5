// What the command-line programs need from the system for their files and standard streams,
// one implementation per system (posix/streams.cpp, windows/streams.cpp), chosen by the build.
#pragma once

#include <string>

namespace cli {

// Puts standard input and standard output in binary mode, so that image data through "-"
// passes byte for byte. (On Windows they start in text mode, which turns "\n" into "\r\n";
// elsewhere there is no such mode and this does nothing.)
void BinaryStandardStreams();

// The folder for temporary files: TMPDIR, else /tmp; on Windows TEMP or TMP, else the working
// folder.
std::string TemporaryFolder();

}  // namespace cli
