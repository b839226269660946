// The external-forces module with wind zones listed by a fake terrain
// module, and the custom-data module, against their rules.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Renderers/RenderableBase.h"

#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Support/TerrainModuleStub.h"
#include "Runtime/Particles/MotionModuleSupport.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Runtime/Particles/ParticleSystemModules.h"

using namespace motiontest;

namespace
{
// The terrain slot with a list of wind zones (no culling nodes).
struct FakeWindTerrain : TerrainModuleStub
{
    std::vector<WindZoneRecord> zones;

    // Copies no more than `capacity` records but returns the full number, so a caller can learn
    // the size it needs before it asks for the records.
    uint32_t GetWindZones(WindZoneRecord* records, uint32_t capacity) const override
    {
        for (uint32_t i = 0; i < capacity && i < zones.size(); ++i)
            records[i] = zones[i];
        return uint32_t(zones.size());
    }
};

struct WindTest : testing::Test
{
    FakeWindTerrain terrain;
    void SetUp() override { SetTerrainModuleInterface(&terrain); }
    // The slot points at a member of this fixture and has to be emptied before the member is
    // destroyed.
    void TearDown() override { SetTerrainModuleInterface(nullptr); }

    // One external-forces update of `system` over its particles.
    void Push(ParticleSystem& system, float dt)
    {
        ParticleWindData wind;
        // The order matters: begin prepares the snapshot for the zones there are, the next call
        // fills it, the update reads it, and only then may it be freed.
        ExternalForcesModule::BeginWindSnapshot(wind);
        ExternalForcesModule::SnapshotWindZones(wind);
        system.GetModules().externalForces.Update(wind, system.main, system.state, system.GetParticles(), 0,
                                                  system.GetParticles().GetCount(), Lanes4(dt));
        ExternalForcesModule::FreeWindSnapshot(wind);
    }
};

// The pulse a zone is expected to follow: the mean of a cosine and two slower ones, worked out in
// double and narrowed at the end. For t = 37 and frequency 0.01, c is about 1.162 and the result
// about 0.767.
float Pulse(float t, float frequency)
{
    const double c = double(t) * 3.1415927 * double(frequency);
    return float((std::cos(c) + std::cos(0.375 * c) + std::cos(0.05 * c)) * 0.333);
}
} // namespace

TEST_F(WindTest, NoZonesAllocateNothingAndPushNothing)
{
    ParticleWindData wind;
    ExternalForcesModule::BeginWindSnapshot(wind);
    EXPECT_EQ(wind.zones, nullptr);
    EXPECT_EQ(wind.count, 0u);
    // An empty terrain slot gives the same as a terrain without zones. The snapshot can be begun
    // again without a free in between because it holds no memory.
    SetTerrainModuleInterface(nullptr);
    ExternalForcesModule::BeginWindSnapshot(wind);
    EXPECT_EQ(wind.zones, nullptr);
}

TEST_F(WindTest, DirectionalZonesPushAlongTheirScaledAxisWithTheirPulse)
{
    WindZoneRecord zone;
    // The z scale of 2 stays in the zone's axis, so it doubles the push instead of being
    // normalised away.
    zone.localToWorld.SetScale(Vector3f(1.0f, 1.0f, 2.0f));
    terrain.zones.push_back(zone);
    for (float magnitude : {0.5f, 0.0f})
    {
        terrain.zones[0].m_WindPulseMagnitude = magnitude;
        const ParticleWindZone record = ExternalForcesModule::MakeWindZone(terrain.zones[0], 37.0f);
        // Magnitude 0.5 gives a strength of about 1 + 0.5 x 0.767 = 1.383; magnitude 0 removes the
        // pulse and leaves the main strength of 1.
        EXPECT_NEAR(record.strength, 1.0f * (1.0f + magnitude * Pulse(37.0f, 0.01f)), 1e-6f) << magnitude;
    }
    // Without a pulse the strength is 1 at whatever time the snapshot is taken, so the velocity
    // below can be given as a plain number.
    terrain.zones[0].m_WindPulseMagnitude = 0.0f;
    DetachedParticleSystem system;
    Fill(system, 4);
    system.GetModules().externalForces.multiplier = 3.0f;
    Push(system, 0.1f);
    // main 1 x multiplier 3 x dt 0.1 along (0, 0, 2).
    EXPECT_NEAR(system.GetParticles().velocity.z[2], 0.6f, 1e-6f);
    EXPECT_EQ(system.GetParticles().velocity.x[2], 0.0f);
}

TEST_F(WindTest, SphericalZonesPullTowardTheirCentreWithinTheirRadiusAndTheBounds)
{
    WindZoneRecord zone;
    zone.m_Mode = kParticleWindSpherical;
    zone.m_Radius = 4.0f;
    zone.m_WindPulseMagnitude = 0.0f;
    zone.localToWorld.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    terrain.zones.push_back(zone);
    DetachedParticleSystem system;
    Fill(system, 4);
    ParticleArrays& particles = system.GetParticles();
    // With the centre at x = 10 these lie at distances 0, 2, 4 and 10, against a radius of 4.
    const float xs[4] = {10.0f, 8.0f, 14.0f, 20.0f};
    for (uint32_t i = 0; i < 4; ++i)
    {
        particles.position.x[i] = xs[i];
        particles.position.y[i] = particles.position.z[i] = 0.0f;
    }
    // Set by hand to span the positions above, since the update checks a spherical zone against
    // these bounds before it pushes.
    system.state.bounds = MinMaxAABB(Vector3f(8.0f, 0.0f, 0.0f), Vector3f(20.0f, 0.0f, 0.0f));
    Push(system, 1.0f);
    // The centre, the radius and beyond it: no push; at distance 2 the
    // falloff leaves 1 - (2 / 4)^2.
    EXPECT_EQ(particles.velocity.x[0], 0.0f);
    // From x = 8 the centre lies toward positive x, so the sign shows a pull. With dt 1 and
    // strength 1 the falloff is the velocity gained.
    EXPECT_NEAR(particles.velocity.x[1], 0.75f, 1e-6f);
    EXPECT_EQ(particles.velocity.x[2], 0.0f);
    EXPECT_EQ(particles.velocity.x[3], 0.0f);

    // Bounds the sphere misses: nothing, even for particles inside it.
    particles.velocity.x[1] = 0.0f;
    // The sphere reaches from x = 6 to 14 and the bounds start at 15. The particle at x = 8 is
    // still at distance 2, so only the bounds can keep the push away.
    system.state.bounds = MinMaxAABB(Vector3f(15.0f, 0.0f, 0.0f), Vector3f(20.0f, 0.0f, 0.0f));
    Push(system, 1.0f);
    EXPECT_EQ(particles.velocity.x[1], 0.0f);
}

TEST(CustomDataModule, AReadBoundsTheComponentCounts)
{
    CustomDataModule module;
    module.vectorComponentCount[0] = 0;
    module.vectorComponentCount[1] = 7;
    // A stream has component arrays 0 to 3, so the count is held between 1 and 4: 0 becomes 1 and
    // 7 becomes 4.
    module.CheckConsistency();
    EXPECT_EQ(module.vectorComponentCount[0], 1);
    EXPECT_EQ(module.vectorComponentCount[1], 4);
}

TEST(CustomDataModule, VectorsWriteTheirComponentsWithIndependentRandomsAndColoursUnclamped)
{
    DetachedParticleSystem system;
    Fill(system, 6);
    CustomDataModule& custom = system.GetModules().customData;
    custom.enabled = true;
    custom.mode[0] = kCustomDataVector;
    custom.vectorComponentCount[0] = 2;
    custom.mode[1] = kCustomDataColor;
    // Three channels lie outside 0 to 1 and must arrive as they are.
    custom.color[1].maxColor = ColorRGBAf(2.0f, -1.0f, 0.5f, 3.0f);
    // Constants 0 and 1 make each curve's value the random fraction itself, so the output can be
    // compared with the draw directly.
    for (int s = 0; s < 2; ++s)
        for (MinMaxCurve& curve : custom.vector[s])
        {
            curve = MinMaxCurve();
            curve.minMaxState = kMinMaxCurveTwoConstants;
            curve.minCurve = particlestest::MakeCurve({Keyframe(0.0f, 0.0f)});
            curve.maxCurve = particlestest::MakeCurve({Keyframe(0.0f, 1.0f)});
            // The optimised form is derived from the min and max curves, so it is rebuilt after
            // both have been replaced.
            curve.RebuildOptimizedCurves();
        }
    // Makes the arrays of the two streams. The assertion after it guards the indexing that
    // follows.
    ParticleSystem::UpdateOptionalArrays(system);
    ParticleArrays& particles = system.GetParticles();
    ASSERT_TRUE(particles.hasCustomData[0] && particles.hasCustomData[1]);
    // Stream 0 uses two components. The mark of -5 in the other two shows whether the update
    // writes past that count.
    for (uint32_t i = 0; i < 6; ++i)
        particles.customData[0][2][i] = particles.customData[0][3][i] = -5.0f;
    custom.Update(particles, 0, 6);
    for (uint32_t i = 0; i < 6; ++i)
    {
        const uint32_t seed = particles.randomSeed[i];
        EXPECT_FLOAT_EQ(particles.customData[0][0][i], Fraction(seed + 0x73A7F7BBu)) << i;
        // Component 1 adds a constant one higher than component 0 does, which gives two different
        // fractions from the same particle seed.
        EXPECT_FLOAT_EQ(particles.customData[0][1][i], Fraction(seed + 0x73A7F7BCu)) << i;
        EXPECT_NE(particles.customData[0][0][i], particles.customData[0][1][i]) << i;
        EXPECT_EQ(particles.customData[0][2][i], -5.0f) << i;
        EXPECT_EQ(particles.customData[0][3][i], -5.0f) << i;
        EXPECT_EQ(particles.customData[1][0][i], 2.0f) << i;
        EXPECT_EQ(particles.customData[1][1][i], -1.0f) << i;
        EXPECT_EQ(particles.customData[1][3][i], 3.0f) << i;
    }
}
