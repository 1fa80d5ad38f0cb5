// What the command-line programs need from the system for their files and standard streams,
// one implementation per system (posix/streams.cpp, windows/streams.cpp), chosen by the build.
#pragma once

#include <string>

namespace cli {

// Puts standard input and standard output in binary mode, so that image data through "-"
// passes byte for byte. (On Windows they start in text mode, which turns "\n" into "\r\n";
// elsewhere there is no such mode and this does nothing.)
void BinaryStandardStreams();

// From now on, Ctrl+C (SIGINT), SIGTERM and (where there is one) SIGHUP call cleanup and then
// end the program as the signal would (on Windows with status 128 + the signal's number). cleanup
// runs in a signal handler: it may only do what is safe there. A signal that the parent set to be
// ignored stays ignored.
void OnInterrupt(void (*cleanup)());

// Removes the file at path; safe in a signal handler.
void RemoveFile(const char* path);

// The folder for temporary files: TMPDIR, else /tmp; on Windows TEMP or TMP, else the working
// folder.
std::string TemporaryFolder();

}  // namespace cli
