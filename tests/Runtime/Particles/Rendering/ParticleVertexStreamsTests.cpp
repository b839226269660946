// The stream writer's per-particle records: where each stream lands, the
// sheet blend and frame, the random streams, custom data and the neutral
// values of missing arrays; and Random01 against its formula.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Support/LogCapture.h"

namespace
{
class ParticleVertexStreams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        particles = ParticleArrays::Create();
        particles->SetCount(2);
        for (uint32_t i = 0; i < 2; ++i)
        {
            particles->randomSeed[i] = 100 + i;
            particles->agePercent[i] = 25.0f;
            particles->startSize.x[i] = 1.5f + float(i);
            particles->velocity.x[i] = 3.0f;
            particles->animatedVelocity.y[i] = 4.0f;
        }
        data.particles = particles;
        data.modules = &modules;
    }
    void TearDown() override
    {
        values.Free();
        particles->Release();
    }

    // Writes the list's records; returns particle `i`'s record as floats.
    std::vector<float> Write(std::vector<uint8_t> ids, uint32_t i = 0, bool sheet = false)
    {
        ids.resize(kParticleStreamBufferSize, kParticleStreamEnd);
        std::memcpy(data.settings.appliedStreams, ids.data(), kParticleStreamBufferSize);
        data.settings.appliedCustomStreams = true;
        values.Free();
        values.Allocate(particles->GetCount(), particles->uses3DSize, sheet, false);
        EvaluateParticleRenderValues(data, values);
        if (sheet)
            values.sheetFrames[0] = values.sheetFrames[1] = 0.9f;
        const ParticleStreamLayout layout = MakeParticleStreamLayout(data.settings);
        // Filled with garbage: every reserved byte must be written.
        std::vector<uint8_t> scratch(size_t(layout.customBytes) * 4u + 4u, 0xCD);
        ParticleSystemRenderer::WriteVertexStreams(data.settings.appliedStreams, scratch.data(), false, data, values);
        std::vector<float> record(size_t(layout.customBytes) / 4u);
        std::memcpy(record.data(), scratch.data() + size_t(i) * size_t(layout.customBytes), record.size() * 4u);
        return record;
    }

    ParticleArrays* particles = nullptr;
    ParticleSystemModules modules;
    ParticleGeometryJobData data;
    ParticleRenderValues values;
};

TEST_F(ParticleVertexStreams, ValuesLandInListOrderWithNeutralValuesForMissingArrays)
{
    // Position (no room), size 3, spin 3 without angular velocity, motion,
    // speed, age, DataA3 unallocated, TexCoord2 (kernel-owned, left zero).
    const std::vector<float> record = Write({0, 14, 18, 19, 20, 21, 33, 6}, 1);
    const std::vector<float> want = {2.5f, 2.5f, 2.5f, 0, 0, 0, 3, 4, 0, 5, 0.25f, 0, 0, 0, 0, 0};
    EXPECT_EQ(record, want);
}

TEST_F(ParticleVertexStreams, CustomDataWritesItsFirstComponents)
{
    particles->EnableCustomData(1);
    for (int k = 0; k < 4; ++k)
        particles->customData[1][k][0] = float(k + 1);
    EXPECT_EQ(Write({36, 38}), (std::vector<float>{1, 2, 1, 2, 3, 4}));
}

TEST_F(ParticleVertexStreams, SheetBlendAndFrameFollowTheFrameCount)
{
    data.sheetTileProduct = 8.0f;
    // 0.9 x 8 in double, rounded once: 7.1999998.
    const float frame = float(double(0.9f) * 8.0);
    const std::vector<float> record = Write({8, 9}, 0, true);
    EXPECT_EQ(record[1], frame);
    EXPECT_EQ(record[0], frame - 7.0f);
    EXPECT_EQ(Write({8, 9}, 0, false), (std::vector<float>{0, 0}));
}

TEST_F(ParticleVertexStreams, AgeRandomsChangeWithAgeWhileFixedRandomsStay)
{
    const std::vector<float> before = Write({23, 27});
    particles->agePercent[0] += 0.00002f;
    const std::vector<float> after = Write({23, 27});
    EXPECT_EQ(before[0], after[0]);
    EXPECT_NE(before[1], after[1]);
    EXPECT_EQ(before[0], Random01(100u + 0x3fb09a55u));
    const uint32_t ageKey = uint32_t(int64_t(double(particles->agePercent[0]) * 100000.0));
    EXPECT_EQ(after[1], Random01(100u + 0x3fb09a55u + ageKey));
    // Four components take consecutive keys.
    const std::vector<float> four = Write({26});
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(four[c], Random01(100u + 0x3fb09a55u + c)) << c;
}

TEST_F(ParticleVertexStreams, UnexpectedIdsAreReportedAndSkipped)
{
    LogCapture log;
    EXPECT_EQ(Write({40, 21}), (std::vector<float>{0.25f}));
    EXPECT_EQ(log.Count("Unexpected Particle System vertex stream (40)"), 1);
}

TEST(ParticleRandom01, MatchesItsFormulaBitForBit)
{
    // Computed outside from x = s, w = ((s k + 1) k + 1) k + 1, t = x ^ x << 11,
    // r = w ^ w >> 19 ^ t ^ t >> 8, (r & 0x7fffff) x 1.1920930376163597e-07.
    struct Case
    {
        uint32_t seed;
        uint32_t bits;
    };
    const Case cases[] = {{0u, 0x3f158a2du},          {1u, 0x3f7feb56u},          {7u, 0x3efafccau},
                          {0x12345678u, 0x3f5aeaa6u}, {0xFFFFFFFFu, 0x3e2d4441u}, {0x3fb09a55u, 0x3e80d861u}};
    for (const Case& c : cases)
    {
        const float value = Random01(c.seed);
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        EXPECT_EQ(bits, c.bits) << c.seed;
    }
}
} // namespace
