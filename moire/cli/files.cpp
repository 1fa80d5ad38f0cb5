#include "moire/cli/files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "moire/cli/os.h"

namespace cli {
namespace {

// Copies of in what the PNM file reader can read (see Input) to out. 0, or the errno of the
// first failure (*inFailed tells which side); *tooLong, with nothing more copied, when a plain
// raster runs past PlainRasterEnd.
int CopyForReader(std::FILE* in, std::FILE* out, bool* inFailed, bool* tooLong) {
    static unsigned char block[1 << 16];
    // Past this the reader has refused a header that is not yet complete.
    constexpr std::int64_t kHeadLimit = IMGPNMMaxHeaderBytes + 2;
    std::vector<unsigned char> head;  // the input while its header is not yet known
    bool known = false;
    std::int64_t copied = 0;
    std::int64_t limit = INT64_MAX;  // where the copy stops
    std::int64_t plainEnd = -1;      // for a plain raster its latest end, else -1
    PlainSamples samples(0, false);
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
                    samples = PlainSamples(header);
                }
            } else if (std::int64_t(head.size()) >= kHeadLimit) {
                limit = kHeadLimit;
            }
        }
        auto take = static_cast<std::size_t>(std::min<std::int64_t>(got, limit - copied));
        if (plainEnd >= 0) {
            // The file reader consumes the byte that ends a sample: the copy keeps it too.
            take = from + samples.Take(block + from, take - from);
            if (samples.Done()) {
                limit = copied + std::int64_t(take);
            } else if (copied + std::int64_t(take) > plainEnd) {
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

void StartTool(const char* name) {
    SetProgram(name);
    os::BinaryStandardStreams();
    os::OnInterrupt(os::RemoveRegistered);
}

PlainSamples::PlainSamples(const IMGPNMHeader& header)
    : PlainSamples(std::int64_t{header.width} * header.height * (header.magic == '3' ? 3 : 1),
                   header.magic == '1') {}

std::size_t PlainSamples::Take(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size && left_ > 0; ++i) {
        const bool digit = bytes[i] >= '0' && bytes[i] <= '9';
        const bool ends = digits_ ? digit : !digit && inDigits_;
        inDigits_ = digit;
        if (ends && --left_ == 0) return i + 1;
    }
    return left_ > 0 ? size : 0;
}
Input::~Input() {
    if (owned_) std::fclose(file_);
}

bool Input::Open(const char* arg, Reader reader) {
    name_ = InputName(arg);
    if (std::strcmp(arg, "-") != 0) {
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
        if (os::KindOfStream(file_) == os::Kind::Directory) {
            FailErrno(name_, EISDIR);
            return false;
        }
        std::setvbuf(file_, nullptr, _IONBF, 0);
        return true;
    }
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    // A regular file is read in place rather than copied.
    if (reader == Reader::Direct || os::KindOfStream(stdin) == os::Kind::Regular) {
        file_ = stdin;
        return true;
    }
    file_ = os::UnnamedTemporary();
    if (file_ == nullptr) {
        Fail(name_, std::string("cannot make a temporary copy: ") + std::strerror(errno));
        return false;
    }
    owned_ = true;
    bool inFailed = false;
    bool tooLong = false;
    errno = 0;
    int error = CopyForReader(stdin, file_, &inFailed, &tooLong);
    if (error == 0 && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)) {
        error = errno != 0 ? errno : EIO;
    }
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
}  // namespace cli
