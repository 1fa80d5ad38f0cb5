// Every allocation of the image and text modules can fail: an operation that meets the failure
// of any one of its allocations must end with its neutral result and exactly one report (none
// from the modules that report only through their trace switch), and leave nothing allocated,
// which the sanitizer build's leak check sees at the end of the test program. The k-th
// allocation is made to fail for every k until the operation makes fewer than k, which it then
// must survive unharmed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/text/font.h"
#include "moire/util/alloc.h"
#include "moire/util/owners.h"
#include "tests/support/scratch.h"

namespace {

using Image = moire::IMGOwner;

// The reports made while it lives are counted instead of printed.
class CountedReports {
  public:
    CountedReports() {
        previous_ = IMGGetReportSink(&previousUser_);
        IMGSetReportSink([](void* user, const char*, const char*) { ++*static_cast<int*>(user); },
                         &count_);
    }
    ~CountedReports() { IMGSetReportSink(previous_, previousUser_); }
    CountedReports(const CountedReports&) = delete;
    CountedReports& operator=(const CountedReports&) = delete;
    int count() const { return count_; }

  private:
    int count_ = 0;
    IMGReportSink previous_ = nullptr;
    void* previousUser_ = nullptr;
};

class AllocationFailure : public ScratchTest {
  protected:
    void TearDown() override { ALLOCFailAt(0); }
};

TEST_F(AllocationFailure, EveryOperationSurvivesEachOfItsAllocationsFailing) {
    const std::string raster = "abcdefghijklmnopqr";
    const std::string pnm = "P6 3 2 255\n" + raster;
    const std::string file = write("in.ppm", pnm);
    const std::string plain = write("in.pgm", "P2 3 2 255 1 2 3 4 5 6");
    const std::string fontFile =
        (std::filesystem::path(MOIRE_SOURCE_DIR) / "data" / "font8x8.ppm").string();
    const char* text = "IMG{\nP3\n2 2\n255\n1 2 3 4 5 6 7 8 9 10 11 12\n}\n";
    Image source(IMGLoadPNM(file.c_str()));
    ASSERT_NE(source, nullptr);

    // Each operation gives true when it succeeded, and frees what it made.
    const struct {
        const char* name;
        int reports;  // on a failure: 1, or 0 for a module that reports only through traces
        std::function<bool()> run;
    } rows[] = {
        {"load", 1, [&] { return Image(IMGLoadPNM(file.c_str())) != nullptr; }},
        {"load plain", 1, [&] { return Image(IMGLoadPNM(plain.c_str())) != nullptr; }},
        {"parse", 1,
         [&] {
             const auto* data = reinterpret_cast<const unsigned char*>(pnm.data());
             return Image(IMGParsePNMSized(data, pnm.size())) != nullptr;
         }},
        {"scale up", 1, [&] { return Image(IMGScale(source.get(), 7, 5)) != nullptr; }},
        {"scale down", 1, [&] { return Image(IMGScale(source.get(), 2, 1)) != nullptr; }},
        {"rotate", 1, [&] { return Image(IMGRotate(source.get(), 100)) != nullptr; }},
        {"to-text", 1,
         [&] { return moire::Malloced<char[]>(IMGToASCII(source.get())) != nullptr; }},
        {"from-text", 1, [&] { return Image(IMGFromASCII(text)) != nullptr; }},
        {"font record", 0,
         [&] {
             FONT* font = FONTNew();
             const bool made = font != nullptr;
             if (made) FONTFree(&font);
             return made;
         }},
        {"font image", 1,
         [&] {
             FONT* font = FONTNew();
             if (font == nullptr) return false;
             font->image = IMGLoadPNM(fontFile.c_str());
             const bool made = font->image != nullptr;
             FONTFree(&font);
             return made;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::int64_t k = 1;
        for (;; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            CountedReports reports;
            ALLOCFailAt(k);
            const bool made = row.run();
            const std::int64_t calls = ALLOCCalls();
            ALLOCFailAt(0);
            if (calls < k) {
                // No allocation failed: the operation must have done its work, silently.
                EXPECT_TRUE(made);
                EXPECT_EQ(reports.count(), 0);
                break;
            }
            EXPECT_FALSE(made);
            // The font record reports through a trace only, but a failure inside the image
            // it loads is the image module's, with its one report.
            const int want = row.reports == 0 || (k == 1 && std::string(row.name) == "font image")
                                 ? 0
                                 : row.reports;
            EXPECT_EQ(reports.count(), want);
        }
        EXPECT_GT(k, 1) << "the operation made no allocation at all";
    }
}

}  // namespace
