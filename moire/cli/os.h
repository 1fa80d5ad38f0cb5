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
// the file it leads to in the end, through every link and whether that file exists yet or not
// (a dangling link), so that the links stay and lead to the new file. False with errno (ELOOP
// for links that lead round in a circle).
bool ReplacementTarget(const std::string& path, std::string* target);

// A new file being made to take the place of a destination, from CreateBeside until Install
// puts it there or Discard drops it.
struct NewFile {
    int fd = -1;       // open for writing
    std::string temp;  // its name beside the destination; empty while it has none
};

// Makes the file that is to replace dest (a regular file, or nothing yet) in dest's folder.
// An existing dest the program may not write is refused with its errno (EACCES, EROFS), as cp
// refuses it. The new file gets the existing dest's permissions, and its owner and group where
// the program may give them (the set-user-ID and set-group-ID bits only with both); for a new
// dest, the permissions open(dest, O_CREAT, 0666) would give under the umask. Where the system
// can (Linux, O_TMPFILE), the file has no name until Install, so no way the program ends leaves
// it behind; elsewhere, or where the file system refuses that, it is named .moire-tmp.XXXXXX
// and registered for removal on a signal (RemoveOnSignal). False with errno.
bool CreateBeside(const std::string& dest, NewFile* file);

// Closes the new file and puts it in the place of dest in one step, so that dest is either the
// old file or the whole new one. False with errno (a close can report a full disk), the new
// file then removed.
bool Install(NewFile* file, const std::string& dest);

// Closes and removes the new file (best effort), which then is no more.
void Discard(NewFile* file);

// From now on CreateBeside makes named files only, as where the file system refuses unnamed
// ones: for the tests of that way, which cannot choose a file system.
void UseNamedFilesOnly();

// Opens an existing device or FIFO for writing; the descriptor, or -1 with errno.
int OpenForWriting(const std::string& path);

// Writes all size bytes to fd, retrying short writes; false with errno on the first failure.
bool WriteAll(int fd, const void* data, std::size_t size);

// Closes fd; false with errno when the close reports a failure (a full disk can show only here).
bool Close(int fd);

// Removes path (best effort) and unregisters it.
void Remove(const std::string& path);

// Registers path, open as fd, to be closed and removed when the program is interrupted
// (RemoveRegistered, which OnInterrupt runs): Windows cannot remove a file that is still open.
// Up to 4 paths at a time; false, with nothing registered, when there is no room or the path is
// too long. It allocates nothing, so that nothing can fail between a file's making and this.
bool RemoveOnSignal(const char* path, int fd);
// Unregisters path, which is no longer the program's to remove.
void Forget(const std::string& path);
// Closes the registered descriptors and removes every registered path; safe in a signal
// handler, which ends the program next.
void RemoveRegistered();

// Writes all size bytes to standard output, past its stdio buffer (flush that first); false
// with errno.
bool WriteStdout(const void* data, std::size_t size);

// The kind of file an open stream reads (Missing when it cannot be examined).
Kind KindOfStream(std::FILE* file);

// Puts standard input and standard output in binary mode, so that image data through "-"
// passes byte for byte. (On Windows they start in text mode, which turns "\n" into "\r\n";
// elsewhere there is no such mode and this does nothing.)
void BinaryStandardStreams();

// Puts the null device on each of standard input, output and error that the program was started
// without (its descriptor not open), so that no file the program opens takes that descriptor:
// a new file that took descriptor 0 would be read back as the input. The null device is
// opened the other way round (for writing on standard input, for reading on the others), so
// that using the stream fails as on a closed descriptor instead of giving or taking nothing.
void HoldClosedStandardStreams();

// True when HoldClosedStandardStreams found standard input closed.
bool StandardInputWasClosed();

// From now on, every signal that ends the program and can be caught calls cleanup and then
// ends the program as the signal would: on POSIX systems SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, the real-time
// signals and those of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS). A
// signal whose action is not the default one when this is called keeps it: ignored by the
// parent (SIGPIPE then gives EPIPE instead), or handled by a sanitizer. On Windows: Ctrl+C,
// Ctrl+Break and the console's closing (or the user's logging off) call it, and the program
// ends with status 128 + SIGINT, SIGBREAK or SIGTERM; Ctrl+C disabled by the parent stays so.
// cleanup runs in a signal handler: it may only do what is safe there.
void OnInterrupt(void (*cleanup)());

// Removes the file at path; safe in a signal handler.
void RemoveFile(const char* path);

// Closes the descriptor, ignoring failures; safe in a signal handler.
void CloseQuietly(int fd);

// The path of the running program's file, or empty when the system does not tell.
std::string ProgramPath();

}  // namespace os
