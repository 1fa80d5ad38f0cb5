// The scene inside the real frame loop: what DemoInit sets up, what the frames show, a new pass
// continuing the motion, and a run without a font image.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "moire/demo/demo.h"
#include "moire/demo/demo_internal.h"
#include "moire/demo/options.h"
#include "moire/scene/scene.h"
#include "tests/sdl/sdl_session.h"
#include "tests/support/capture.h"
#include "tests/support/scratch.h"

namespace {

using sdltest::pushDown;
using sdltest::SdlSession;

// What one frame start saw: the motion state, the pass, and the frame image the previous frame
// left behind (whether any pixel was lit, and whether the logo's top-left glyph was drawn at
// its cell).
struct Seen {
    std::int32_t pass;
    std::int32_t logoX, logoY, scrollPos, layer1XPos;
    std::int32_t logoColumn, logoRow;
    bool anyPixel;
    std::int32_t cellAtLogo;
};

// Runs DemoMain, pressing space at the frames listed and Escape at the last frame.
struct DemoRun {
    std::vector<int> spaces;
    int escapeAt = 0;
    std::vector<Seen> seen;

    static void onFrame(void* context) {
        auto* run = static_cast<DemoRun*>(context);
        const SCENE* scene = DemoTestScene();
        const IMG* frame = DemoTestFrameImage();
        Seen s{};
        s.pass = DemoTestPassCount();
        s.logoX = scene->logoXIndex;
        s.logoY = scene->logoYIndex;
        s.scrollPos = scene->scroller->pos;
        s.layer1XPos = scene->layers[0]->xSeq->pos;
        s.logoColumn = SCENELogoColumn(scene);
        s.logoRow = SCENELogoRow(scene);
        for (std::int32_t i = 0; i < frame->width * frame->height && !s.anyPixel; ++i)
            s.anyPixel = frame->pixels[i] != 0;
        s.cellAtLogo = scene->screen->cells[22 * 80 + 50];
        const int index = static_cast<int>(run->seen.size());
        run->seen.push_back(s);
        for (int at : run->spaces)
            if (at == index) pushDown(SDLK_SPACE);
        if (index == run->escapeAt) pushDown(SDLK_ESCAPE);
    }

    int go() {
        DemoTestSetFrameHook(&DemoRun::onFrame, this);
        const int status = DemoMain(0, nullptr);
        DemoTestSetFrameHook(nullptr, nullptr);
        return status;
    }
};

TEST(DemoScene, FramesMoveOnByOneAndANewPassContinuesWhereTheLastStopped) {
    SdlSession session;
    ASSERT_TRUE(session.ok());
    DemoRun run;
    run.spaces = {3, 5};
    run.escapeAt = 8;
    EXPECT_EQ(run.go(), 0);
    ASSERT_EQ(run.seen.size(), 9u);
    for (std::int32_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        const Seen& s = run.seen[k];
        EXPECT_EQ(s.pass, k <= 3 ? 1 : k <= 5 ? 2 : 3);
        EXPECT_EQ(s.logoX, k);
        EXPECT_EQ(s.logoY, k);
        EXPECT_EQ(s.scrollPos, k);
        EXPECT_EQ(s.layer1XPos, k);
        if (k >= 1) {
            EXPECT_TRUE(s.anyPixel) << "the previous frame showed something";
        }
    }
    // At frame 1's start the screen still holds frame 0: the logo at column 50, row 22.
    EXPECT_EQ(run.seen[0].logoColumn, 50);
    EXPECT_EQ(run.seen[0].logoRow, 22);
    EXPECT_EQ(run.seen[1].cellAtLogo, '|');
    EXPECT_EQ(DemoTestScene(), nullptr) << "the scene is released at tear-down";
}

TEST(DemoScene, SetUpDrawsThePaletteOnceAndSizesTheScene) {
    SdlSession session;
    ASSERT_TRUE(session.ok());
    DemoInit();
    const SCENE* scene = DemoTestScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->font, nullptr);
    EXPECT_NE(scene->font->image, nullptr) << "font8x8.ppm in the working directory";
    ASSERT_NE(scene->screen, nullptr);
    EXPECT_EQ(scene->screen->width, 80);
    EXPECT_EQ(scene->screen->height, 50);
    EXPECT_EQ(scene->scroller->y, 37);
    const std::int8_t first = scene->layers[0]->code;
    EXPECT_TRUE(first == 0 || first == 4 || first == 8) << int{first};
    EXPECT_EQ(scene->layers[1]->code, first + 1);
    EXPECT_EQ(scene->layers[2]->code, first + 2);
    DemoDone();
    EXPECT_EQ(DemoTestScene(), nullptr);
}

// --palette takes the place of the random draw.
TEST(DemoScene, APaletteAskedForIsThePaletteShown) {
    for (const std::int32_t palette : {0, 1, 2}) {
        SCOPED_TRACE(palette);
        SdlSession session;
        ASSERT_TRUE(session.ok());
        DemoOptions options;
        options.palette = palette;
        DemoSetOptions(options);
        DemoInit();
        ASSERT_NE(DemoTestScene(), nullptr);
        EXPECT_EQ(DemoTestScene()->layers[0]->code, 4 * palette);
        DemoDone();
    }
    DemoSetOptions(DemoOptions{});
}

// The options' first frame and hold: every frame shows frame 593 of palette 1, as the scene
// seeked there composes it, and nothing moves while the keys still end the run.
TEST(DemoScene, AFirstFrameHeldStillShowsThatFrameEveryTime) {
    SdlSession session;
    ASSERT_TRUE(session.ok());
    DemoOptions options;
    options.frame = 593;
    options.palette = 1;
    options.still = true;
    DemoSetOptions(options);
    std::vector<std::int32_t> expected;
    {
        SCENE* scene = SCENENew();
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(SCENEBuild(scene));
        SCENESetPalette(scene, 1);
        SCENESeek(scene, 593);
        SCENEBeginPass(scene);
        SCENECompose(scene);
        expected.assign(scene->screen->cells, scene->screen->cells + 80 * 50);
        SCENEFree(&scene);
    }
    struct Check {
        std::vector<std::int32_t> expected;
        int frames = 0;
        int same = 0;
    } check{expected};
    DemoTestSetFrameHook(
        [](void* context) {
            auto* c = static_cast<Check*>(context);
            const TXTSCR* screen = DemoTestScene()->screen;
            // From the second frame on, the screen holds what the frame before composed.
            if (c->frames++ > 0 &&
                std::equal(c->expected.begin(), c->expected.end(), screen->cells))
                ++c->same;
            if (c->frames == 5) pushDown(SDLK_ESCAPE);
        },
        &check);
    EXPECT_EQ(DemoMain(0, nullptr), 0);
    DemoTestSetFrameHook(nullptr, nullptr);
    DemoSetOptions(DemoOptions{});
    EXPECT_EQ(check.frames, 5);
    EXPECT_EQ(check.same, 4);
}

// Changes the working directory for one test and back.
class InDirectory {
  public:
    explicit InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

// Without font8x8.ppm the reader's one line is all that is printed, every frame stays black,
// and the motion and the keys work as usual.
TEST(DemoScene, WithoutTheFontImageFramesStayBlackAndKeysStillWork) {
    const std::filesystem::path dir = ScratchFolder();  // holds no font8x8.ppm
    InDirectory inDir(dir);
    SdlSession session;
    ASSERT_TRUE(session.ok());
    DemoRun run;
    run.spaces = {2};
    run.escapeAt = 5;
    int status = -1;
    EXPECT_EQ(StdoutOf([&] { status = run.go(); }), "IMG error\n");
    EXPECT_EQ(status, 0);
    ASSERT_EQ(run.seen.size(), 6u);
    for (std::int32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(run.seen[k].anyPixel);
        EXPECT_EQ(run.seen[k].logoX, k);
        EXPECT_EQ(run.seen[k].pass, k <= 2 ? 1 : 2);
    }
    EXPECT_EQ(run.seen[1].cellAtLogo, '|') << "the scene is composed all the same";
}

}  // namespace
