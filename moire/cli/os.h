// The file operations of the command-line programs that differ between systems: standard
// streams in binary mode, a new file beside its destination, whole writes, putting a finished
// file in place, and the unfinished files to remove when the program is interrupted. One source
// file per system implements them (posix/os.cpp, windows/os.cpp), chosen by
// moire/cli/CMakeLists.txt, beside the portable registry in os.cpp; the rest of the programs stay
// free of system calls.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace os {

// What a path names now, as a destination sees it.
enum class Kind { Missing, Regular, Directory, Other };

// The kind of path; symbolic links are followed. Other covers devices and FIFOs, which are
// written in place since they cannot be replaced. Missing also when the path cannot be
// examined (opening it then tells the reason).
Kind KindOf(const std::string& path);

// The file a replacement of path must take the place of: path itself, or for a symbolic link
// the file it leads to, so that the link stays and leads to the new file.
std::string ReplacementTarget(const std::string& path);

// Creates a new empty file for writing in the folder of dest, with the permissions a file
// newly made at dest would get, and registers it for removal on a signal (see below). Its
// descriptor, and its name in *temp; -1 with errno when it cannot be made.
int CreateBeside(const std::string& dest, std::string* temp);

// Opens an existing device or FIFO for writing; the descriptor, or -1 with errno.
int OpenForWriting(const std::string& path);

// Writes all size bytes to fd, retrying short writes; false with errno on the first failure.
bool WriteAll(int fd, const void* data, std::size_t size);

// Closes fd; false with errno when the close reports a failure (a full disk can show only here).
bool Close(int fd);

// Puts the finished file temp in the place of dest in one step, so that dest is either the old
// file or the whole new one; false with errno. Unregisters temp.
bool Replace(const std::string& temp, const std::string& dest);

// Removes path (best effort) and unregisters it.
void Remove(const std::string& path);

// Registers path, open as fd, to be closed and removed when the program is interrupted
// (RemoveRegistered, which OnInterrupt runs): Windows cannot remove a file that is still open.
// Up to 4 paths at a time; false, with nothing registered, when there is no room or the path is
// too long.
bool RemoveOnSignal(const std::string& path, int fd);
// Unregisters path, which is no longer the program's to remove.
void Forget(const std::string& path);
// Closes the registered descriptors and removes every registered path; safe in a signal
// handler, which ends the program next.
void RemoveRegistered();

// A new temporary file, opened for writing and reading back ("w+b"), that has no name from the
// start, so nothing is left behind however the program ends; null with errno.
std::FILE* UnnamedTemporary();

// Writes all size bytes to standard output, past its stdio buffer (flush that first); false
// with errno.
bool WriteStdout(const void* data, std::size_t size);

// The size of the regular file the stream reads, or -1.
long long FileSize(std::FILE* file);

// The kind of file an open stream reads (Missing when it cannot be examined).
Kind KindOfStream(std::FILE* file);

// Puts standard input and standard output in binary mode, so that image data through "-"
// passes byte for byte. (On Windows they start in text mode, which turns "\n" into "\r\n";
// elsewhere there is no such mode and this does nothing.)
void BinaryStandardStreams();

// From now on, Ctrl+C (SIGINT), SIGTERM and (where there is one) SIGHUP call cleanup and then
// end the program as the signal would. On Windows: Ctrl+C, Ctrl+Break and the console's closing
// (or the user's logging off) call it, and the program ends with status 128 + SIGINT, SIGBREAK
// or SIGTERM. cleanup runs in a signal handler: it may only do what is safe there. A signal that
// the parent set to be ignored (on Windows, Ctrl+C disabled) stays ignored.
void OnInterrupt(void (*cleanup)());

// Removes the file at path; safe in a signal handler.
void RemoveFile(const char* path);

// Closes the descriptor, ignoring failures; safe in a signal handler.
void CloseQuietly(int fd);

// The path of the running program's file, or empty when the system does not tell.
std::string ProgramPath();

// The folder for temporary files: TMPDIR, else /tmp; on Windows TEMP or TMP, else the working
// folder.
std::string TemporaryFolder();

}  // namespace os
