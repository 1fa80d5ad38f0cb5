// The scene's set-up when one of the image and text modules' allocations fails (the k-th, for
// every k that the set-up makes): no crash, at most one report, and nothing left allocated
// once the scene is freed, which the sanitizer build's leak check sees at the end of the
// program. A set-up that met no failure draws the frame it always draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "moire/demo/scene.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/util/alloc.h"

namespace {

// Reports counted instead of printed while it lives.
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

// Sets up a scene as the demo does, renders one frame and frees it; the frame's checksum, or
// 0 when the scene record itself could not be made.
std::uint64_t setUpAndRender(const std::string& font) {
    SCENE* scene = SCENENew();
    if (scene == nullptr) return 0;
    SCENEMakeFont(scene, font.c_str());
    SCENEBuild(scene);
    SCENESetPalette(scene, 1);
    SCENEBeginPass(scene);
    SCENECompose(scene);
    moire::IMGOwner frame(IMGNew());
    std::uint64_t sum = 0;
    if (frame) {
        IMGSetSize(frame.get(), 640, 400);
        if (frame->pixels != nullptr) {
            SCENERender(scene, frame.get());
            for (std::int64_t i = 0; i < 640 * 400; ++i) sum = sum * 31 + frame->pixels[i];
        }
    }
    SCENEFree(&scene);
    return sum;
}

TEST(SceneAllocationFailure, SetUpSurvivesEachAllocationFailing) {
    const std::string font =
        (std::filesystem::path(MOIRE_SOURCE_DIR) / "data" / "font8x8.ppm").string();
    const std::uint64_t whole = setUpAndRender(font);
    ASSERT_NE(whole, 0u);
    std::int64_t k = 1;
    for (;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CountedReports reports;
        ALLOCFailAt(k);
        const std::uint64_t sum = setUpAndRender(font);
        const std::int64_t calls = ALLOCCalls();
        ALLOCFailAt(0);
        if (calls < k) {
            EXPECT_EQ(sum, whole);
            EXPECT_EQ(reports.count(), 0);
            break;
        }
        EXPECT_LE(reports.count(), 1);
    }
    EXPECT_GT(k, 1);
}

}  // namespace
