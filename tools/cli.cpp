#include "tools/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "moire/img/img.h"
#include "moire/util/owners.h"
#include "moire_version.h"
#include "tools/streams.h"

namespace cli {
namespace {

const char* gProgram = "moire";

using File = moire::FileOwner;

void Say(std::string_view file, std::string_view reason) {
    std::fprintf(stderr, "%s: %.*s: %.*s\n", gProgram, static_cast<int>(file.size()), file.data(),
                 static_cast<int>(reason.size()), reason.data());
}

// A new empty file in $TMPDIR (or /tmp), its name in *path; -1 with errno when none can be made.
// The temporary files that exist, so that an interrupted program removes them too. At most two
// exist at once (a copy of standard input, the output being made); a path too long for a slot
// is not kept, and that file would stay behind after an interrupt.
constexpr std::size_t kTemporarySlots = 4;
constexpr std::size_t kTemporaryPathMax = 1024;
char gTemporaries[kTemporarySlots][kTemporaryPathMax];
volatile std::sig_atomic_t gTemporaryKept[kTemporarySlots];

void keepTemporary(const std::string& path) {
    if (path.size() >= kTemporaryPathMax) return;
    for (std::size_t i = 0; i < kTemporarySlots; ++i) {
        if (gTemporaryKept[i] != 0) continue;
        std::memcpy(gTemporaries[i], path.c_str(), path.size() + 1);
        gTemporaryKept[i] = 1;
        return;
    }
}

// Removes path and stops keeping it.
void removeTemporary(const std::string& path) {
    for (std::size_t i = 0; i < kTemporarySlots; ++i) {
        if (gTemporaryKept[i] != 0 && path == gTemporaries[i]) gTemporaryKept[i] = 0;
    }
    RemoveFile(path.c_str());
}

// Run on Ctrl+C or SIGTERM.
void removeTemporaries() {
    for (std::size_t i = 0; i < kTemporarySlots; ++i) {
        if (gTemporaryKept[i] != 0) RemoveFile(gTemporaries[i]);
    }
}

int MakeTemporary(std::string* path) {
    std::string name = TemporaryFolder() + "/" + gProgram + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd >= 0) {
        *path = buffer.data();
        keepTemporary(*path);
    }
    return fd;
}

// Copies everything from in to out in blocks. 0, or the errno of the first failure; *inFailed
// tells which side it was.
int Copy(std::FILE* in, std::FILE* out, bool* inFailed) {
    static char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
        if (std::fwrite(block, 1, got, out) != got) {
            *inFailed = false;
            return errno != 0 ? errno : EIO;
        }
    }
    if (std::ferror(in)) {
        *inFailed = true;
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

// Copies of in what the PNM file reader can read (see Input) to out. 0, or the errno of the
// first failure (*inFailed tells which side); *tooLong, with nothing more copied, when a plain
// raster runs past PlainRasterEnd.
int CopyForReader(std::FILE* in, std::FILE* out, bool* inFailed, bool* tooLong) {
    static unsigned char block[1 << 16];
    // Past this the reader has refused a header that is not yet complete.
    constexpr std::int64_t kHeadLimit = kPNMMaxHeaderBytes + 2;
    std::vector<unsigned char> head;  // the input while its header is not yet known
    bool known = false;
    std::int64_t copied = 0;
    std::int64_t limit = INT64_MAX;  // where the copy stops
    std::int64_t plainEnd = -1;      // for a plain raster its latest end, else -1
    std::int64_t samplesLeft = 0;
    bool digitSamples = false;  // a plain bitmap: each digit is a sample
    bool inDigits = false;
    std::size_t got;
    while (copied < limit && (got = std::fread(block, 1, sizeof block, in)) > 0) {
        std::size_t from = 0;  // where this block's raster starts
        if (!known) {
            const auto room = static_cast<std::size_t>(kHeadLimit - std::int64_t(head.size()));
            head.insert(head.end(), block, block + std::min(got, room));
            IMGPNMHeader header;
            // The byte after the last number must be there: more digits could still follow.
            if (IMGParsePNMHeader(head.data(), head.size(), true, &header) &&
                header.rasterStart < std::int64_t(head.size())) {
                known = true;
                head.clear();
                from = static_cast<std::size_t>(header.rasterStart - copied);
                if (header.rasterBytes > 0) {
                    limit = header.rasterStart + header.rasterBytes;
                } else {
                    plainEnd = PlainRasterEnd(header);
                    samplesLeft = (plainEnd - header.rasterStart) / kPlainBytesPerSample;
                    digitSamples = header.magic == '1';
                }
            } else if (std::int64_t(head.size()) >= kHeadLimit) {
                limit = kHeadLimit;
            }
        }
        auto take = static_cast<std::size_t>(std::min<std::int64_t>(got, limit - copied));
        if (plainEnd >= 0) {
            // The reader takes a sample as a run of digits and the byte after it, or in a
            // bitmap as one digit.
            for (std::size_t i = from; i < take; ++i) {
                const bool digit = block[i] >= '0' && block[i] <= '9';
                const bool ends = digitSamples ? digit : !digit && inDigits;
                if (ends && --samplesLeft == 0) {
                    take = i + 1;
                    limit = copied + std::int64_t(take);
                    break;
                }
                inDigits = digit;
            }
            if (limit == INT64_MAX && copied + std::int64_t(take) > plainEnd) {
                *tooLong = true;
                return 0;
            }
        }
        if (std::fwrite(block, 1, take, out) != take) {
            *inFailed = false;
            return errno != 0 ? errno : EIO;
        }
        copied += std::int64_t(take);
    }
    if (std::ferror(in)) {
        *inFailed = true;
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

}  // namespace

void SetProgram(const char* name) {
    gProgram = name;
    BinaryStandardStreams();
    OnInterrupt(removeTemporaries);
}
const char* Program() {
    return gProgram;
}

void KeepLibraryReportsOffStdout() {
    // Dropped: each failure the program meets reaches its user as the program's own line,
    // which names the file and takes the reason from IMGLastError.
    IMGSetReportSink([](void*, const char*, const char*) {}, nullptr);
}

int Fail(std::string_view file, std::string_view reason) {
    Say(file, reason);
    return kExitFailed;
}

int FailErrno(std::string_view file, int error) {
    return Fail(file, std::strerror(error));
}

int FailPlain(std::string_view message) {
    std::fprintf(stderr, "%s: %.*s\n", gProgram, static_cast<int>(message.size()), message.data());
    return kExitFailed;
}

int UsageError(std::string_view what, std::string_view usage) {
    std::fprintf(stderr, "%s: %.*s\nusage: %.*s\n", gProgram, static_cast<int>(what.size()),
                 what.data(), static_cast<int>(usage.size()), usage.data());
    return kExitUsage;
}

void PrintVersion(std::FILE* out) {
    std::fprintf(out, "%s (moire) %s\n%s", gProgram, kMoireVersion, kMoireLicenceNote);
}

std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t lo, std::int64_t hi) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (value < (INT64_MIN + (c - '0')) / 10) return std::nullopt;
        value = value * 10 - (c - '0');
    }
    if (!negative) {
        if (value == INT64_MIN) return std::nullopt;
        value = -value;
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

std::string InputName(std::string_view arg) {
    return arg == "-" ? "standard input" : std::string(arg);
}

std::string OutputName(std::string_view arg) {
    return arg == "-" ? "standard output" : std::string(arg);
}

Input::~Input() {
    if (temporary_) removeTemporary(path_);
}

bool Input::Open(const char* arg, Reader reader) {
    name_ = InputName(arg);
    if (std::strcmp(arg, "-") != 0) {
        path_ = arg;
        struct stat info;
        if (::stat(arg, &info) != 0) {
            FailErrno(name_, errno);
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            FailErrno(name_, EISDIR);
            return false;
        }
        // A FIFO is not opened to try it: closing that trial end could end its writer (SIGPIPE)
        // before the reader opens it for real, which would then wait for a writer for ever.
        if (!S_ISREG(info.st_mode)) {
            if (::access(arg, R_OK) != 0) {
                FailErrno(name_, errno);
                return false;
            }
            return true;
        }
        File file(std::fopen(arg, "rb"));
        if (!file) {
            FailErrno(name_, errno);
            return false;
        }
        return true;
    }
    const int fd = MakeTemporary(&path_);
    if (fd < 0) {
        Fail(name_, std::string("cannot make a temporary copy: ") + std::strerror(errno));
        return false;
    }
    temporary_ = true;
    File copy(::fdopen(fd, "wb"));
    if (!copy) {
        ::close(fd);
        Fail(name_, std::string("cannot make a temporary copy: ") + std::strerror(errno));
        return false;
    }
    bool inFailed = false;
    bool tooLong = false;
    errno = 0;
    int error = reader == Reader::PnmFile ? CopyForReader(stdin, copy.get(), &inFailed, &tooLong)
                                          : Copy(stdin, copy.get(), &inFailed);
    if (std::fclose(copy.release()) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        if (inFailed) {
            FailErrno(name_, error);
        } else {
            Fail(name_, std::string("cannot make a temporary copy: ") + std::strerror(error));
        }
        return false;
    }
    if (tooLong) {
        Fail(name_, kPlainTooLong);
        return false;
    }
    return true;
}

TempFile::~TempFile() {
    if (!path_.empty()) removeTemporary(path_);
}

bool TempFile::Make() {
    std::string path;
    const int fd = MakeTemporary(&path);
    if (fd < 0) return false;
    ::close(fd);
    path_ = path;
    return true;
}

bool Output::Open(const char* arg) {
    arg_ = arg;
    name_ = OutputName(arg);
    if (!temp_.Make()) {
        Fail(name_, std::string("cannot make a temporary file: ") + std::strerror(errno));
        return false;
    }
    return true;
}

int AppendFile(const char* path, std::FILE* out, std::string_view outName) {
    File made(std::fopen(path, "rb"));
    if (!made) {
        return Fail(outName,
                    std::string("cannot read back the temporary file: ") + std::strerror(errno));
    }
    bool inFailed = false;
    errno = 0;
    const int error = Copy(made.get(), out, &inFailed);
    if (error != 0 && inFailed) {
        return Fail(outName,
                    std::string("cannot read back the temporary file: ") + std::strerror(error));
    }
    if (error != 0) return FailErrno(outName, error);
    return kExitOk;
}

int Output::Commit() {
    const bool toStdout = ToStdout();
    File file(toStdout ? nullptr : std::fopen(arg_.c_str(), "wb"));
    if (!toStdout && !file) return FailErrno(name_, errno);
    std::FILE* out = toStdout ? stdout : file.get();
    if (const int status = AppendFile(Path(), out, name_); status != kExitOk) return status;
    errno = 0;
    if ((toStdout ? std::fflush(out) : std::fclose(file.release())) != 0) {
        return FailErrno(name_, errno != 0 ? errno : EIO);
    }
    return kExitOk;
}

std::optional<int> Answer(const Parsed& parsed, std::string_view usage, void (*help)(),
                          bool takesOperands) {
    switch (parsed.ask) {
        case Parsed::Ask::Help:
            help();
            return WriteStdout("");
        case Parsed::Ask::Version:
            PrintVersion(stdout);
            return WriteStdout("");
        case Parsed::Ask::Usage:
            return UsageError(parsed.problem, usage);
        case Parsed::Ask::Run:
            break;
    }
    if (!takesOperands && !parsed.operands.empty()) {
        return UsageError("unexpected argument '" + std::string(parsed.operands[0]) + "'", usage);
    }
    return std::nullopt;
}

int WriteStdout(std::string_view bytes) {
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (!written || std::fflush(stdout) != 0) {
        return FailErrno(OutputName("-"), errno != 0 ? errno : EIO);
    }
    return kExitOk;
}

}  // namespace cli
