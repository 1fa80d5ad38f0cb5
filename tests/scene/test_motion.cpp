#include "moire/scene/motion_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "moire/fx/seq.h"
#include "tests/support/owners.h"

using namespace moire::motion;

namespace {

// A sequence bound to a table the way the scene binds one: element size 4, step 1, the
// count taken from the table.
SeqPtr Bind(MotionTable table) {
    SeqPtr seq(SEQNew());
    SEQSet(seq.get(), table.values, 4, table.count, 1);
    return seq;
}

std::int32_t Current(const SEQ* seq) {
    return *static_cast<const std::int32_t*>(SEQCurrent(seq));
}

// Each table as the scene binds it: its count, and its values from the first to the last.
TEST(Motion, TablesGiveTheStoredCountAndValues) {
    const struct {
        const char* name;
        MotionTable table;
        std::int32_t count, first, last;
    } cases[] = {
        {"LogoX", kLogoX, 58, 20, 20},
        {"LogoY", kLogoY, 58, 0, -1},
        {"Layer1X", kLayerPaths[0][0], 78, 0, -1},
        {"Layer1Y", kLayerPaths[0][1], 76, 0, -1},
        {"Layer2X", kLayerPaths[1][0], 150, 0, -1},
        {"Layer2Y", kLayerPaths[1][1], 124, 0, -1},
        {"Layer3X", kLayerPaths[2][0], 178, 0, -2},
        {"Layer3Y", kLayerPaths[2][1], 78, 0, -1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.table.count, c.count) << c.name;
        EXPECT_EQ(c.table.values[0], c.first) << c.name;
        EXPECT_EQ(c.table.values[c.count - 1], c.last) << c.name;
    }
}

// The logo's two indices move together and wrap at 58, so it is back at (20, 0) every 58
// frames and nowhere else on the way; it passes the points of a clockwise circuit.
TEST(Motion, LogoReturnsEvery58Frames) {
    const MotionTable x = kLogoX;
    const MotionTable y = kLogoY;
    std::int32_t xi = 0;
    std::int32_t yi = 0;
    for (int frame = 1; frame <= 3 * 58; ++frame) {
        if (++xi >= x.count) xi = 0;
        if (++yi >= y.count) yi = 0;
        const bool home = x.values[xi] == 20 && y.values[yi] == 0;
        EXPECT_EQ(home, frame % 58 == 0) << "frame " << frame;
    }
    struct Waypoint {
        int index;
        std::int32_t x, y;
    };
    for (Waypoint w :
         {Waypoint{0, 20, 0}, Waypoint{14, 0, 9}, Waypoint{29, -20, 0}, Waypoint{43, 0, -9}}) {
        EXPECT_EQ(x.values[w.index], w.x) << w.index;
        EXPECT_EQ(y.values[w.index], w.y) << w.index;
    }
}

struct LayerPaths {
    const char* name;
    MotionTable x, y, size;
    std::int32_t side;
};

const LayerPaths kLayers[] = {
    {"Layer1", kLayerPaths[0][0], kLayerPaths[0][1], kLayerPaths[0][2], 4},
    {"Layer2", kLayerPaths[1][0], kLayerPaths[1][1], kLayerPaths[1][2], 12},
    {"Layer3", kLayerPaths[2][0], kLayerPaths[2][1], kLayerPaths[2][2], 36},
};

// A layer's offset pair repeats only after the least common multiple of its two counts: the
// shortest period of the pair sequence, among the divisors of that multiple, is the multiple.
TEST(Motion, OffsetPairsRepeatOnlyAfterTheLeastCommonMultiple) {
    const std::int32_t expectedPeriods[] = {2964, 9300, 6942};
    for (int layer = 0; layer < 3; ++layer) {
        const LayerPaths& paths = kLayers[layer];
        const std::int32_t lcm = std::lcm(paths.x.count, paths.y.count);
        EXPECT_EQ(lcm, expectedPeriods[layer]) << paths.name;
        SeqPtr x = Bind(paths.x);
        SeqPtr y = Bind(paths.y);
        std::vector<std::int64_t> pairs;
        for (std::int32_t frame = 0; frame < 2 * lcm; ++frame) {
            pairs.push_back(std::int64_t{Current(x.get())} * 1000 + Current(y.get()));
            SEQStep(x.get());
            SEQStep(y.get());
        }
        std::int32_t period = lcm;
        for (std::int32_t p = 1; p < lcm; ++p) {
            if (lcm % p != 0) continue;
            bool repeats = true;
            for (std::int32_t i = 0; repeats && i < lcm; ++i) repeats = pairs[i] == pairs[i + p];
            if (repeats) {
                period = p;
                break;
            }
        }
        EXPECT_EQ(period, lcm) << paths.name;
        for (std::int32_t i = 0; i < lcm; ++i) ASSERT_EQ(pairs[i], pairs[i + lcm]) << paths.name;
    }
}

struct RunCase {
    const char* name;
    MotionTable table;
    std::int32_t from;
    std::vector<std::int32_t> values;
};

TEST(Motion, PairsAgainstTheSwingShowWhenStepped) {
    const RunCase cases[] = {
        {"Layer1XFalling", kLayerPaths[0][0], 35, {4, 2, 3, 1, 0}},
        {"Layer1XRising", kLayerPaths[0][0], 74, {-4, -3, -2, -1, 0}},
        {"Layer3YFalling", kLayerPaths[2][1], 35, {4, 2, 3, 1, 0}},
        {"Layer3YRising", kLayerPaths[2][1], 74, {-4, -2, -3, -1, 0}},
    };
    for (const RunCase& c : cases) {
        SeqPtr seq = Bind(c.table);
        seq->pos = c.from;
        std::vector<std::int32_t> seen;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            seen.push_back(Current(seq.get()));
            SEQStep(seq.get());
        }
        EXPECT_EQ(seen, c.values) << c.name;
    }
}

TEST(Motion, SizesWrapEvery12FramesWithoutChange) {
    for (const LayerPaths& paths : kLayers) {
        SeqPtr seq = Bind(paths.size);
        for (int frame = 0; frame < 30; ++frame) {
            EXPECT_EQ(seq->pos, frame % 12) << paths.name;
            EXPECT_EQ(Current(seq.get()), paths.side) << paths.name;
            SEQStep(seq.get());
        }
    }
}

}  // namespace
