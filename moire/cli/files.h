// The files of the command-line tools: an input argument opened once, and an output put in
// place only when whole. "-" is standard input or standard output. Failures are reported as
// cli.h says, "PROGRAM: FILE: reason".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "moire/cli/cli.h"
#include "moire/cli/os.h"
#include "moire/img/img.h"

namespace cli {

// First thing in a tool's main (RunTool does it): SetProgram(name), the standard streams in
// binary mode (os::BinaryStandardStreams) for image data through "-" and held when closed
// (os::HoldClosedStandardStreams), and every signal that ends the program made to remove its
// named new files first (os::OnInterrupt).
void StartTool(const char* name);

// A tool's whole main: StartTool(name), then run(argc, argv), whose status it returns. What
// run throws ends the program as a failure rather than an abort: the unwinding closes and
// removes its unfinished files, and one line says why, "PROGRAM: out of memory" for
// std::bad_alloc and std::length_error (a size beyond any allocation), else "PROGRAM: " and
// the exception's own words; the status is then kExitFailed.
int RunTool(const char* name, int argc, char** argv, int (*run)(int argc, char** argv));

// A program's input argument, opened once: the checks (a missing file, a folder, a file that
// cannot be read) are made on the same open that the reading uses, and File() is that stream,
// unbuffered (the readers read whole blocks themselves). "-" is standard input, read in place
// whatever it is (a file, a pipe, a terminal): the readers bound what they take of a stream
// whose size no one knows. Open reports its failures itself, standard input that is not open
// among them.
class Input {
  public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input();

    // False, reported, when the file cannot be read.
    bool Open(const char* arg);
    std::FILE* File() const { return file_; }
    const std::string& Name() const { return name_; }

  private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;  // file_ is ours to close (not standard input)
    std::string name_;
};

// A program's output argument. A file is written to a new file in its own folder (for a
// symbolic link, in the folder of the file it leads to), which Commit puts in its place in one
// step, with the old file's permissions (and owner and group where they can be kept; a new
// file's under the umask), and which is gone on every other way out: unnamed until then where
// the system has such files, else removed, a signal included (os::CreateBeside). So a failed or
// interrupted program leaves the destination as it was and no file behind. A file the program
// may not write is refused, as cp refuses it. A device or FIFO is written in place.
// Standard output ("-") is gathered in memory and written once, at Commit: a whole image or
// nothing; unless opened AsItComes, for a stream of images that a reader takes as they come.
// Writes reach a file in blocks of kWriteBlock bytes or more, by a thread of the output's own
// while the program makes the next block.
class Output {
  public:
    static constexpr std::size_t kWriteBlock = std::size_t{2} << 20;

    Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    enum class Stdout { Whole, AsItComes };

    // False, reported, when the destination is a folder or no file can be made beside it.
    bool Open(const char* arg, Stdout stdoutMode = Stdout::Whole);
    const std::string& Name() const { return name_; }

    // Appends bytes. After the first failed write every later one is dropped; Commit reports
    // it. False once a write has failed.
    bool Write(const void* data, std::size_t size);
    // Appends the P6 header of a width × height image, then rows of pixels as P6 bytes.
    bool WriteP6Header(std::int32_t width, std::int32_t height);
    bool WriteP6Pixels(const std::uint32_t* pixels, std::size_t count);
    // The whole image as P6: header and raster.
    bool WriteP6(const IMG* image);

    // Hands what is gathered to standard output now, when it was opened AsItComes (a whole
    // picture of a stream, so that its reader need not wait for the next); false once a write
    // has failed.
    bool Push();

    // Finishes the output: kExitOk, or kExitFailed after "PROGRAM: FILE: reason" (or, when
    // the system would give no thread to write a file with, "PROGRAM: cannot start the
    // writing thread: reason").
    int Commit();

  private:
    // The thread that writes the blocks to a file while the program makes the next (output.cpp).
    class Writer;

    bool Flush();

    std::string name_;
    std::string target_;  // the file that the new file replaces
    os::NewFile file_;    // the new file while it is not yet in place
    bool replacing_ = false;
    int fd_ = -1;  // where the blocks go: file_'s, a device's; -1 for standard output
    bool toStdout_ = false;
    bool gather_ = false;        // standard output written whole, at Commit
    int error_ = 0;              // errno of the first failed write
    bool threadFailed_ = false;  // error_ tells why the writing thread could not start
    std::vector<unsigned char> buffer_;
    std::unique_ptr<Writer> writer_;  // started on the first block for a file
};

}  // namespace cli
