#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "Runtime/Physics2D/Solver/Contact.h"
#include "tests/Runtime/Physics2D/Solver/PyramidScene.h"

namespace orvex
{
namespace
{
// The hash of the 20-row pyramid after 600 steps. It is this build's own
// (SSE2 floats without contraction or fast maths, the C library's sinf and
// cosf) and holds in every flavour; a change of it is a reviewed change.
constexpr uint64_t kPyramidHash = 0xca53eadcd269795cull;

TEST(PyramidTest, TwentyRowsSettleToTheSameBitsEveryRun)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    pyramid::Build(&world, 20);
    ASSERT_EQ(world.GetBodyCount(), 211);
    int asleepAt = -1;
    for (int step = 1; step <= 600; ++step)
    {
        world.Step(pyramid::kStep, pyramid::kVelocityIterations, pyramid::kPositionIterations);
        if (asleepAt < 0)
        {
            bool allAsleep = true;
            for (const b2Body* b = world.bodyList; b; b = b->next)
                allAsleep = allAsleep && (b->type == b2_staticBody || !b->IsAwake());
            if (allAsleep)
                asleepAt = step;
        }
    }
    uint64_t hash = pyramid::StateHash(world);
    std::printf("pyramid: hash 0x%016" PRIx64 ", asleep at step %d, touching %d, top %.4f\n", hash, asleepAt,
                pyramid::TouchingCount(world), pyramid::TopHeight(world));
    // The pyramid stands: the top box rests where the 20 layers of boxes,
    // each with two skins of 0.01, leave it: between 19.5 (sharp boxes
    // touching) and 19.9 (every skin apart).
    EXPECT_GT(pyramid::TopHeight(world), 19.5f);
    EXPECT_LT(pyramid::TopHeight(world), 19.9f);
    EXPECT_GT(asleepAt, 0);
    EXPECT_EQ(hash, kPyramidHash);
}
} // namespace
} // namespace orvex
