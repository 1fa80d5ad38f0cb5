#include "moire/cli/files.h"

#include <cerrno>
#include <cstring>

#include "moire/cli/os.h"

namespace cli {

void StartTool(const char* name) {
    SetProgram(name);
    os::BinaryStandardStreams();
    os::HoldClosedStandardStreams();
    os::OnInterrupt(os::RemoveRegistered);
}

Input::~Input() {
    if (owned_) std::fclose(file_);
}

bool Input::Open(const char* arg) {
    name_ = InputName(arg);
    if (std::strcmp(arg, "-") == 0) {
        if (os::StandardInputWasClosed()) {
            Fail(name_, "not open (the program was started with it closed)");
            return false;
        }
        file_ = stdin;
    } else {
        // A FIFO blocks here until its writer comes; it is opened once, so no trial open can
        // end that writer first.
        file_ = std::fopen(arg, "rb");
        if (file_ == nullptr) {
            // Windows refuses to open a folder at all, with "Permission denied": say what it is.
            const bool folder = errno == EACCES && os::KindOf(arg) == os::Kind::Directory;
            FailErrno(name_, folder ? EISDIR : errno);
            return false;
        }
        owned_ = true;
    }
    if (os::KindOfStream(file_) == os::Kind::Directory) {
        FailErrno(name_, EISDIR);
        return false;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

}  // namespace cli
