// moire-shot's frames against the demo's own: the demo's frame loop, with the palette forced the
// way the tool forces it, shows the very pixels the tool writes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "moire/demo/demo.h"
#include "moire/demo/demo_internal.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/scene/scene.h"
#include "tests/scene/shot.h"
#include "tests/sdl/sdl_session.h"
#include "tests/support/picture.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

using shottest::MoireShot;
using shottest::Result;
using shottest::Shoot;

using Image = moire::IMGOwner;

// The demo's own frames, with the palette forced the same way, are the tool's frames.
struct Grab {
    std::vector<Image> frames;
    static void onFrame(void* context) {
        auto* grab = static_cast<Grab*>(context);
        if (grab->frames.empty()) SCENESetPalette(DemoTestScene(), 2);
        grab->frames.emplace_back(IMGCopy(DemoTestFrameImage()));
        if (grab->frames.size() == 8) sdltest::pushDown(SDLK_ESCAPE);
    }
};

TEST_F(MoireShot, FramesEqualTheDemosOwn) {
    Grab grab;
    {
        sdltest::SdlSession session;
        ASSERT_TRUE(session.ok());
        DemoTestSetFrameHook(&Grab::onFrame, &grab);
        EXPECT_EQ(DemoMain(0, nullptr), 0);
        DemoTestSetFrameHook(nullptr, nullptr);
    }
    // frames[k] was taken at the start of frame k: it holds frame k − 1 (frames[0] is blank).
    ASSERT_GE(grab.frames.size(), 8u);
    for (std::int32_t k : {0, 1, 6}) {
        SCOPED_TRACE(k);
        const fs::path out = ScratchFolder() / "same.ppm";
        const Result r =
            Shoot({"--frame", std::to_string(k), "--palette", "2", "--out", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        Image image(IMGLoadPNM(out.string().c_str()));
        ASSERT_TRUE(image);
        EXPECT_TRUE(SameImage(image.get(), grab.frames[k + 1].get(), "frame"));
    }
}

}  // namespace
