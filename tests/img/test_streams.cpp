// The readers over streams that fail or never end. A read that fails anywhere in the data fails
// the reading with the system's reason, and is never taken for the end of a short file; the
// streams here fail where each case says, through glibc's fopencookie, which puts the test's
// own read function under a FILE. A pipe whose writer never stops sending what a reader passes
// over ends the reading all the same, once the reader's bound is passed. Both need POSIX
// (windows/test_streams.cpp stands in on Windows).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/owners.h"
#include "tests/support/capture.h"
#include "tests/support/scratch.h"

namespace {

// The bytes a stream hands out: `good` of them, then a read that fails with EIO (or the end,
// when the data is shorter).
struct Source {
    std::string bytes;
    std::size_t good;
    std::size_t pos = 0;
};

ssize_t readSource(void* cookie, char* out, std::size_t size) {
    auto* source = static_cast<Source*>(cookie);
    if (source->pos >= source->good && source->pos < source->bytes.size()) {
        errno = EIO;
        return -1;
    }
    const std::size_t end = std::min(source->good, source->bytes.size());
    const std::size_t n = std::min(size, end - std::min(end, source->pos));
    std::memcpy(out, source->bytes.data() + source->pos, n);
    source->pos += n;
    return static_cast<ssize_t>(n);
}

// The reader over a stream of the source, whole.
enum class Reader { file, memory, text };

IMG* readThrough(Reader reader, Source& source) {
    std::FILE* stream = fopencookie(&source, "r", {readSource, nullptr, nullptr, nullptr});
    if (stream == nullptr) return nullptr;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    IMG* image = nullptr;
    switch (reader) {
        case Reader::file:
            image = IMGReadPNM(stream);
            break;
        case Reader::memory:
            image = IMGRowsImage(IMGPNMRowsParseStream(stream));
            break;
        case Reader::text:
            image = IMGRowsImage(IMGTextRowsRead(stream));
            break;
    }
    std::fclose(stream);
    return image;
}

std::string pnm(const char* head, std::size_t rasterBytes, char fill) {
    return head + std::string(rasterBytes, fill);
}

TEST(Streams, AFailedReadAnywhereFailsWithTheSystemsReason) {
    const std::string plain = [] {
        std::string text = "P2 300 300 255\n";
        for (int i = 0; i < 300 * 300; ++i) text += "7 ";
        return text;
    }();
    const std::string imgText = [] {
        std::string text = "IMG{\nP3\n200 200\n255\n";
        for (int i = 0; i < 200 * 200; ++i) text += "1 2 3 ";
        return text;
    }();
    const struct {
        const char* name;
        Reader reader;
        std::string data;
        std::size_t good;  // bytes read before the failure
    } cases[] = {
        {"raw pixmap, in its second block", Reader::file, pnm("P6 600 100 255\n", 180000, 'a'),
         70000},
        {"raw pixmap, right after the header", Reader::file, pnm("P6 600 100 255\n", 180000, 'a'),
         15},
        {"raw greymap of two-byte samples", Reader::file, pnm("P5 400 200 65535\n", 160000, 'b'),
         100000},
        {"raw bitmap", Reader::file, pnm("P4 4000 200\n", 100000, 'c'), 80000},
        {"plain greymap", Reader::file, plain, 90000},
        {"inside the header", Reader::file, pnm("P6 600 100 255\n", 180000, 'a'), 5},
        {"the memory grammar over a stream, raw", Reader::memory,
         pnm("P6 600 100 255\n", 180000, 'a'), 70000},
        {"the memory grammar over a stream, plain", Reader::memory, plain, 90000},
        {"IMG text", Reader::text, imgText, 200000},
        {"IMG text, inside its header", Reader::text, imgText, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole data reads; the same data failing part way is refused for that.
        Source whole{c.data, c.data.size()};
        moire::IMGOwner read(readThrough(c.reader, whole));
        EXPECT_NE(read, nullptr) << IMGLastError();
        Source failing{c.data, c.good};
        IMG* image = nullptr;
        EXPECT_EQ(StdoutOf([&] { image = readThrough(c.reader, failing); }), "IMG error\n");
        EXPECT_EQ(image, nullptr);
        EXPECT_STREQ(IMGLastError(),
                     ("cannot read the file: " + std::string(std::strerror(EIO))).c_str());
        if (image != nullptr) IMGFree(&image);
    }
}

// A row reader's failed row is reported once; the rows before it came, and nothing comes after.
TEST(Streams, TheFailedRowIsTheLast) {
    Source source{pnm("P5 100000 3 255\n", 300000, '\x09'), 16 + 150000};
    std::FILE* stream = fopencookie(&source, "r", {readSource, nullptr, nullptr, nullptr});
    ASSERT_NE(stream, nullptr);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    IMGROWS* rows = IMGPNMRowsNew(stream);
    ASSERT_NE(rows, nullptr);
    std::vector<std::uint32_t> row(100000);
    std::string printed = StdoutOf([&] {
        EXPECT_TRUE(IMGRowsNext(rows, row.data()));
        EXPECT_EQ(row[99999], 0x00090909u);
        EXPECT_FALSE(IMGRowsNext(rows, row.data()));
        EXPECT_EQ(row[0], 0u) << "a failed row is black";
        EXPECT_FALSE(IMGRowsNext(rows, row.data()));
    });
    EXPECT_EQ(printed, "IMG error\n");
    IMGRowsFree(&rows);
    EXPECT_EQ(rows, nullptr);
    std::fclose(stream);
}

// A pipe whose writer sends `head`, then `fill` over and over until the reader closes its end.
class EndlessPipe {
  public:
    EndlessPipe(std::string head, std::string fill) {
        std::signal(SIGPIPE, SIG_IGN);  // a write after the reader has gone fails instead
        int ends[2];
        if (pipe(ends) != 0) return;
        writeEnd_ = ends[1];
        stream_ = fdopen(ends[0], "rb");
        writer_ = std::thread([this, head = std::move(head), fill = std::move(fill)] {
            std::string block = fill;
            while (block.size() < 65536) block += fill;
            if (!send(head)) return;
            while (send(block)) {
            }
        });
    }
    ~EndlessPipe() {
        if (stream_ != nullptr) std::fclose(stream_);
        if (writer_.joinable()) writer_.join();
        if (writeEnd_ >= 0) close(writeEnd_);
        std::signal(SIGPIPE, SIG_DFL);
    }
    std::FILE* stream() const { return stream_; }

  private:
    bool send(const std::string& bytes) const {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(writeEnd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    int writeEnd_ = -1;
    std::FILE* stream_ = nullptr;
    std::thread writer_;
};

// What a reader passes over (separators and comments between samples, before the IMG text's
// header) is bounded, so a stream that sends nothing else ends with the reason. A stream has
// no size to refuse a raster by: the bound is the reader's own.
TEST(Streams, EndlessSeparatorsEndTheReading) {
    const struct {
        const char* name;
        Reader reader;
        std::string head, fill;
        const char* reason;
    } cases[] = {
        {"white space between plain samples", Reader::file, "P2 2 2 255\n1 ", " ",
         "more than 65536 bytes of white space and comments before pixel (1, 0)"},
        {"comments between plain samples", Reader::file, "P3 1 1 255\n1 ", "#c\n",
         "more than 65536 bytes of white space and comments before pixel (0, 0)"},
        {"NUL bytes, white space to the file grammar", Reader::file, "P1 3 1\n1",
         std::string(1, '\0'),
         "more than 65536 bytes of white space and comments before pixel (1, 0)"},
        {"the memory grammar's separators", Reader::memory, "P2 2 2 255\n1 ", "\t",
         "before pixel (1, 0)"},
        {"letters between IMG text samples", Reader::text, "IMG{\nP3\n2 1\n255\n1 ", "y",
         "the IMG text has more than 65536 characters before a sample of pixel (0, 0)"},
        {"no IMG text header", Reader::text, "", "y", "no IMG text header in its first 1 MiB"},
        {"a PNM header that never ends", Reader::memory, "P6\n", " ",
         "no complete PNM header in the first 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessPipe pipe(c.head, c.fill);
        ASSERT_NE(pipe.stream(), nullptr);
        IMG* image = nullptr;
        EXPECT_EQ(StdoutOf([&] {
                      switch (c.reader) {
                          case Reader::file:
                              image = IMGReadPNM(pipe.stream());
                              break;
                          case Reader::memory:
                              image = IMGRowsImage(IMGPNMRowsParseStream(pipe.stream()));
                              break;
                          case Reader::text:
                              image = IMGRowsImage(IMGTextRowsRead(pipe.stream()));
                              break;
                      }
                  }),
                  "IMG error\n");
        EXPECT_EQ(image, nullptr);
        EXPECT_NE(std::string(IMGLastError()).find(c.reason), std::string::npos) << IMGLastError();
        if (image != nullptr) IMGFree(&image);
    }
}

// Nothing past the last sample is read: a whole image followed by a stream without end is the
// image (the reader may have taken one block more); so is the memory grammar's text cut by a
// NUL byte, the rest of the image black.
TEST(Streams, AWholeImageEndsTheReading) {
    const struct {
        const char* name;
        Reader reader;
        std::string head, fill;
        std::uint32_t first;
    } cases[] = {
        {"plain greymap", Reader::file, "P2 2 1 255\n7 9 ", "x", 0x00070707},
        {"plain bitmap", Reader::memory, "P1 3 1\n101", "1", 0x00FFFFFF},
        {"raw pixmap", Reader::file, "P6 1 1 255\n\x07\x08\x09", "\xFF", 0x00070809},
        {"IMG text", Reader::text, "IMG{\nP3\n1 1\n255\n7 8 9", " 1 2 3", 0x00070809},
        {"a plain pixmap, then NUL bytes, to the memory grammar", Reader::memory,
         "P3 2 2 255\n1 2 3 ", std::string(1, '\0'), 0x00010203},
        {"IMG text, then NUL bytes", Reader::text, "IMG{\nP3\n2 2\n255\n4 5 6 ",
         std::string(1, '\0'), 0x00040506},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessPipe pipe(c.head, c.fill);
        ASSERT_NE(pipe.stream(), nullptr);
        IMGROWS* rows = c.reader == Reader::file     ? IMGPNMRowsNew(pipe.stream())
                        : c.reader == Reader::memory ? IMGPNMRowsParseStream(pipe.stream())
                                                     : IMGTextRowsRead(pipe.stream());
        ASSERT_NE(rows, nullptr) << IMGLastError();
        std::vector<std::uint32_t> row(static_cast<std::size_t>(IMGRowsWidth(rows)));
        EXPECT_TRUE(IMGRowsNext(rows, row.data()));
        EXPECT_EQ(row[0], c.first);
        IMGRowsFree(&rows);
    }
}

// Data whose size the reader cannot know (a pipe, a FIFO), or a text that ends at a NUL byte
// before its file does, proves far too short for its raster only once it ends: it is refused
// then, with the reason a file of the same bytes gets before its raster is read. The same data
// from a stream, a regular file and memory reads alike; a raster merely short still reads.
TEST(Streams, DataThatEndsFarTooShortIsRefusedWhereverItComesFrom) {
    const std::string plain = [] {
        std::string text = "P2 300 300 255\n";
        for (int i = 0; i < 1000; ++i) text += "7 ";
        return text;
    }();
    const struct {
        const char* name;
        Reader reader;
        std::string data;
        const char* reason;  // empty: the image reads
    } cases[] = {
        {"a raw header alone", Reader::file, "P6 16384 16384 255\n",
         "the data holds 0 bytes of a 16384 x 16384 raster that needs 805306368"},
        {"a raw raster cut in its first block", Reader::file, pnm("P5 1000 1000 255\n", 5000, 'a'),
         "the data holds 5000 bytes of a 1000 x 1000 raster that needs 1000000"},
        {"a raw raster merely short", Reader::file, pnm("P6 2 2 255\n", 4, 'a'), ""},
        {"a raw raster missing less than the slack", Reader::file,
         pnm("P5 300 300 255\n", 30000, 'a'), ""},
        {"a plain raster cut short", Reader::file, plain,
         "the data holds 2000 bytes of a 300 x 300 raster that needs 179999"},
        {"the memory grammar, raw", Reader::memory, "P4 8000 8000\n",
         "the data holds 0 bytes of a 8000 x 8000 raster that needs 8000000"},
        {"the memory grammar, a plain raster cut by NUL bytes", Reader::memory,
         plain + std::string(200000, '\0'),
         "the data holds 2000 bytes of a 300 x 300 raster that needs 179999"},
        {"IMG text cut short", Reader::text, "IMG{\nP3\n16384 16384\n255\n1 2 3",
         "the data holds 5 bytes of a 16384 x 16384 raster that needs 1610612735"},
        {"IMG text cut by NUL bytes", Reader::text,
         "IMG{\nP3\n200 200\n255\n1 2 3 " + std::string(300000, '\0'),
         "the data holds 6 bytes of a 200 x 200 raster that needs 239999"},
        {"IMG text merely short", Reader::text, "IMG{\nP3\n2 2\n255\n1 2 3 4", ""},
    };
    const std::string file = WriteScratch("short", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScratch("short", c.data);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.data.data());
        const std::string terminated = c.data;  // for IMGFromASCII, which reads to a NUL
        std::string reasons[3];
        bool read[3];
        for (int from = 0; from < 3; ++from) {
            Source source{c.data, c.data.size()};
            moire::FileOwner regular(std::fopen(file.c_str(), "rb"));
            ASSERT_TRUE(regular);
            IMG* image = nullptr;
            StdoutOf([&] {
                if (from == 0) {
                    image = readThrough(c.reader, source);
                } else if (from == 1) {
                    image = c.reader == Reader::file ? IMGReadPNM(regular.get())
                            : c.reader == Reader::memory
                                ? IMGRowsImage(IMGPNMRowsParseStream(regular.get()))
                                : IMGRowsImage(IMGTextRowsRead(regular.get()));
                } else {
                    image = c.reader == Reader::file     ? IMGLoadPNM(file.c_str())
                            : c.reader == Reader::memory ? IMGParsePNMSized(bytes, c.data.size())
                                                         : IMGFromASCII(terminated.c_str());
                }
            });
            read[from] = image != nullptr;
            reasons[from] = image != nullptr ? "" : IMGLastError();
            if (image != nullptr) IMGFree(&image);
        }
        for (int from = 0; from < 3; ++from) {
            SCOPED_TRACE(from == 0 ? "a stream" : from == 1 ? "a regular file" : "memory or name");
            EXPECT_EQ(read[from], *c.reason == '\0') << reasons[from];
            EXPECT_EQ(reasons[from], c.reason);
        }
    }
    std::remove(file.c_str());
}

// A sparse file of 10 GB that holds only a header: what the readers pass over is bounded, or the
// text ends at the first NUL, so each ends at once, without a raster the size of the file.
TEST(Streams, ASparseFileEndsTheReading) {
    const std::string file = WriteScratch("sparse", "");
    const struct {
        const char* name;
        std::string head;
        bool read;  // an image (black) rather than a refusal
    } cases[] = {
        {"a plain greymap to the file reader", "P2 2 2 255\n1 ", false},
        {"a plain bitmap to the file reader", "P1 3 1\n", false},
        {"IMG text from a stream", "IMG{\nP3\n2 2\n255\n1 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScratch("sparse", c.head);
        ASSERT_EQ(truncate(file.c_str(), std::int64_t{10} << 30), 0);
        moire::FileOwner stream(std::fopen(file.c_str(), "rb"));
        ASSERT_TRUE(stream);
        std::setvbuf(stream.get(), nullptr, _IONBF, 0);
        IMG* image = nullptr;
        const std::string printed = StdoutOf([&] {
            image = c.head[0] == 'I' ? IMGRowsImage(IMGTextRowsRead(stream.get()))
                                     : IMGReadPNM(stream.get());
        });
        EXPECT_EQ(printed, c.read ? "" : "IMG error\n");
        EXPECT_EQ(image != nullptr, c.read) << IMGLastError();
        if (!c.read) {
            EXPECT_NE(std::string(IMGLastError()).find("more than 65536 bytes"), std::string::npos)
                << IMGLastError();
        }
        if (image != nullptr) IMGFree(&image);
    }
    std::remove(file.c_str());
}

}  // namespace
