/*
 * Steps the particle trail module over hand-filled particle arrays and checks the point histories
 * and vertex counts it leaves behind. Most tests use a small fixture: they write positions and
 * ages straight into the arrays, call the module's update and read the points back by particle and
 * by order, oldest first. The later tests work on a whole detached system, where the trail arrays
 * have to be brought in line with the module's enabled flag before a step or a read. Space changes
 * are requested in one call and carried out by the next update, so those tests check the pending
 * flag and the histories separately.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/Modules/AppearanceModuleAccess.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Support/LogCapture.h"
#include "Support/TransferBytes.h"

namespace
{
// `count` particles at rest at the origin, 1 s start lifetime, age 10 %,
// size 1, seeds 700 + i, with trail histories.
struct Trails
{
    ParticleArrays* arrays;
    TrailModule module;
    Matrix4x4f identity;

    explicit Trails(uint32_t count)
    {
        // The fixture owns these arrays from here to its destructor. SetCount has to come before
        // the loop, which writes by index.
        arrays = ParticleArrays::Create();
        arrays->SetCount(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            arrays->invStartLifetime[i] = 1.0f;
            arrays->agePercent[i] = 10.0f;
            arrays->startSize.x[i] = 1.0f;
            arrays->randomSeed[i] = 700u + i;
        }
        arrays->hasTrailData = true;
        // Sized by the capacity, not the count, so each slot the arrays can hold has room for a
        // history.
        arrays->trailData.Reserve(arrays->GetCapacity(), -1);
        module.enabled = true;
    }
    ~Trails() { arrays->Release(); }
    // The matrix handed on is the field above, so a test can move the simulation by writing a
    // translation into `identity` before a step.
    void Step(float dt = 0.01f) { module.Update(*arrays, 0, dt, identity, false); }
    int32_t Count(uint32_t p) const { return arrays->trailData.count[p]; }
    float PointX(uint32_t p, uint32_t i) const { return arrays->trailData.Point(p, i).x; }
};
} // namespace

TEST(TrailModule, RatioAndRestDecideWhoRecords)
{
    // At both ends of the range the outcome is the same for all eight seeds, so no draw is needed
    // to predict it.
    for (float ratio : {0.0f, 1.0f})
    {
        Trails trails(8);
        trails.module.ratio = ratio;
        for (int step = 0; step < 5; ++step)
            trails.Step();
        // A particle at rest gets exactly one point; ratio 0 none at all.
        for (uint32_t p = 0; p < 8; ++p)
            EXPECT_EQ(trails.Count(p), ratio == 0.0f ? 0 : 1) << ratio << " " << p;
    }
    // A share records for the particles whose draw it covers, for life.
    Trails trails(64);
    trails.module.ratio = 0.5f;
    trails.Step();
    // The draw depends on the seed alone, so the choice can be worked out again from 700 + p. A
    // draw equal to the ratio still records.
    for (uint32_t p = 0; p < 64; ++p)
        EXPECT_EQ(trails.Count(p), 0.5f >= TrailRatioRandom(700u + p) ? 1 : 0) << p;
}

TEST(TrailModule, PointsFollowTheMinimumDistance)
{
    const struct
    {
        float minDistance;
        float stepLength;
        // Points after eleven steps, the one at the start position included. Steps of 0.1 against
        // 0.2 record at steps 0, 3, 6 and 9, and a distance of 0 records at all eleven.
        int expected;
    } cases[] = {
        // 0.11 a step: 0.22 > 0.2 every second step (10 steps: 0, 2, .., 10).
        {0.2f, 0.11f, 6},
        // Exactly 0.2 apart is not beyond 0.2: every third step.
        {0.2f, 0.1f, 4},
        {0.0f, 0.1f, 11},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minDistance << " " << c.stepLength);
        Trails trails(1);
        trails.module.minVertexDistance = c.minDistance;
        // Points then live as long as the particle's 1 s. Eleven steps of 0.01 s stay far below
        // that, so none expires and the count shows the distance rule alone.
        trails.module.lifetime.SetScalar(1.0f);
        for (int step = 0; step <= 10; ++step)
        {
            trails.arrays->position.x[0] = float(step) * c.stepLength;
            trails.Step();
        }
        EXPECT_EQ(trails.Count(0), c.expected);
    }
}

TEST(TrailModule, AFullRingDoublesKeepingEveryParticlesOrder)
{
    Trails trails(3);
    trails.module.minVertexDistance = 0.0f;
    for (int step = 0; step < 6; ++step)
    {
        trails.arrays->position.x[0] = float(step);
        // Particle 2 mirrors particle 0, so a point that lands in the other one's ring while the
        // rings grow shows up with the wrong sign.
        trails.arrays->position.x[2] = -float(step);
        trails.Step();
    }
    const ParticleTrails& data = trails.arrays->trailData;
    // One ring size serves all particles: six points need a ring of eight, and the resting
    // particle gets the same size for its single point.
    EXPECT_EQ(data.maxPoints, 8u);
    ASSERT_EQ(trails.Count(0), 6);
    ASSERT_EQ(trails.Count(2), 6);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(trails.PointX(0, i), float(i));
        EXPECT_EQ(trails.PointX(2, i), -float(i));
    }
    // The resting particle kept its one point through the doubling.
    EXPECT_EQ(trails.Count(1), 1);
    EXPECT_EQ(data.Newest(0).x, 5.0f);
    // A trail of n points takes 2n + 4 vertices: 16 for each of the two moving particles and 6 for
    // the resting one, 38 in all.
    EXPECT_EQ(trails.module.CountVertices(*trails.arrays), (2u * 6 + 4) * 2 + (2u * 1 + 4));
}

TEST(TrailModule, ARingAtTheCapDropsItsOldestPointWithOneWarning)
{
    LogCapture log;
    Trails trails(2);
    trails.module.minVertexDistance = 0.0f;
    trails.module.lifetime.SetScalar(1.0f);
    // An inverse of 1e-6 is a start lifetime of a million seconds. No point expires during the
    // run, so the cap alone can remove one.
    trails.arrays->invStartLifetime[0] = 1e-6f;
    trails.arrays->invStartLifetime[1] = 1e-6f;
    const uint32_t cap = ParticleTrails::kMaxPointsPerParticle;
    for (uint32_t step = 0; step < cap + 10; ++step)
    {
        trails.arrays->position.x[0] = float(step);
        trails.arrays->position.x[1] = float(step);
        trails.Step();
    }
    EXPECT_EQ(trails.arrays->trailData.maxPoints, cap);
    EXPECT_EQ(trails.Count(0), int32_t(cap));
    // Steps 0 to cap + 9 each record a point. The ring holds `cap` of them, so the first ten are
    // gone and the oldest left is from step 10.
    EXPECT_EQ(trails.PointX(0, 0), 10.0f);
    EXPECT_EQ(trails.arrays->trailData.Newest(1).x, float(cap + 9));
    // Both particles overflow ten times, yet the twenty dropped points give a single log entry.
    EXPECT_EQ(log.Count("oldest points are dropped"), 1);
}

TEST(TrailModule, PointsExpireAfterTheirLifetime)
{
    const struct
    {
        bool sizeAffectsLifetime;
        float size;
        float lifetimeScalar;
        float startLifetime;
        // Seconds a point lives: the lifetime scalar times the start lifetime, times the size when
        // the flag is set. 0.5 x 4 s gives 2 s, and a size of 2 turns 1 s into 2 s in the second
        // case but not in the first.
        float expiresAfter;
    } cases[] = {
        {false, 2.0f, 1.0f, 1.0f, 1.0f},
        {true, 2.0f, 1.0f, 1.0f, 2.0f},
        {false, 1.0f, 0.5f, 4.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sizeAffectsLifetime << " " << c.lifetimeScalar);
        Trails trails(1);
        trails.module.sizeAffectsLifetime = c.sizeAffectsLifetime;
        trails.module.lifetime.SetScalar(c.lifetimeScalar);
        trails.arrays->startSize.x[0] = c.size;
        trails.arrays->invStartLifetime[0] = 1.0f / c.startLifetime;
        trails.Step(0.25f);
        // The particle dies: no new points, the old one expires on time.
        trails.arrays->agePercent[0] = 100.5f;
        // The two steps bracket the expiry. For a life of 1 s the point is looked at 0.875 s after
        // the first step, when it must still be there, and again at 1.125 s, when it must be gone.
        trails.Step(c.expiresAfter - 0.125f);
        EXPECT_EQ(trails.Count(0), 1);
        trails.Step(0.25f);
        EXPECT_EQ(trails.Count(0), 0);
        // The four extra vertices of a trail are counted from one point up; an empty history costs
        // nothing.
        EXPECT_EQ(trails.module.CountVertices(*trails.arrays), 0u);
    }
}

TEST(TrailModule, AWorldSpaceChangeEmptiesEveryTrailOnce)
{
    Trails trails(2);
    trails.module.minVertexDistance = 0.0f;
    for (int step = 0; step < 3; ++step)
    {
        trails.arrays->position.x[0] = float(step);
        trails.Step();
    }
    ASSERT_EQ(trails.Count(0), 3);
    // Setting the space it already has is no change and must not throw the histories away.
    trails.module.SetWorldSpace(false);
    EXPECT_FALSE(trails.module.resetPending);
    trails.module.SetWorldSpace(true);
    // World space under a moved simulation: points come through the matrix.
    trails.identity.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    trails.Step();
    // The old three points are emptied and a new one is recorded within the same update, so the
    // count is 1 and not 0.
    EXPECT_EQ(trails.Count(0), 1);
    EXPECT_EQ(trails.Count(1), 1);
    // Particle 0 still stands at x = 2 from the last pass of the loop; the translation adds 10.
    EXPECT_EQ(trails.arrays->trailData.Newest(0).x, 12.0f);
    trails.arrays->position.x[0] = 3.0f;
    trails.Step();
    // A second point shows that the request was used up by the step before. Were it still pending,
    // the count would be 1 again.
    EXPECT_EQ(trails.Count(0), 2);
}

TEST(TrailModule, ReadsClampTheSettings)
{
    TrailModule stored;
    stored.ratio = 3.0f;
    stored.minVertexDistance = -1.0f;
    stored.lifetime.SetScalar(7.0f);
    stored.widthOverTrail.SetScalar(-2.0f);
    stored.worldSpace = true;
    TrailModule read;
    // The values go through stored bytes into a fresh module, whose fields come out in range:
    // ratio 3 as 1, distance -1 as 0, and the two curve scalars 7 and -2 as 1 and 0.
    transferbytes::Read(read, transferbytes::Write(stored));
    EXPECT_EQ(read.ratio, 1.0f);
    EXPECT_EQ(read.minVertexDistance, 0.0f);
    EXPECT_EQ(read.lifetime.scalar, 1.0f);
    EXPECT_EQ(read.widthOverTrail.scalar, 0.0f);
    EXPECT_TRUE(read.worldSpace);
    // Reading a world-space module leaves the reset pending, as a change through SetWorldSpace
    // does.
    EXPECT_TRUE(read.resetPending);
    // Script-set values out of range are clamped at use: a negative
    // distance adds a point every step the particle moves.
    Trails trails(1);
    trails.module.minVertexDistance = -5.0f;
    trails.module.ratio = 9.0f;
    for (int step = 0; step < 4; ++step)
    {
        trails.arrays->position.y[0] = 0.001f * float(step);
        trails.Step();
    }
    // This step leaves the particle where it is. The gap has to exceed the distance even when that
    // is 0, so the count stays at the start point plus three moves of 0.001.
    trails.Step();
    EXPECT_EQ(trails.Count(0), 4);
}

TEST(TrailModule, ScriptAccessorsStoreValuesAsGivenAndEmptyTrailsOnASpaceChange)
{
    DetachedParticleSystem system;
    using namespace AppearanceModuleAccess;
    // The two member pointers pick the module and then its field. The store does not clamp, so -3
    // is read back, and it also marks the system as written by script.
    AppearanceModuleAccess::Set(system, &ParticleSystemModules::trail, &TrailModule::minVertexDistance, -3.0f);
    EXPECT_EQ(system.GetModules().trail.minVertexDistance, -3.0f);
    EXPECT_TRUE(system.state.scriptWritten);
    SetSizeBySpeedRange(system, Vector2f(5.0f, 5.0f));
    EXPECT_EQ(GetSizeBySpeedRange(system), Vector2f(5.0f, 5.0f));
    SetMultiplier(system, &ParticleSystemModules::uv, &UVModule::startFrame, 3.5f);
    EXPECT_EQ(system.GetModules().uv.startFrame.scalar, 3.5f);
    // The space has an accessor of its own because a plain store of the field would change it
    // without requesting the reset.
    SetTrailWorldSpace(system, false);
    EXPECT_FALSE(system.GetModules().trail.resetPending);
    SetTrailWorldSpace(system, true);
    EXPECT_TRUE(system.GetModules().trail.resetPending);
    EXPECT_TRUE(Get(system, &ParticleSystemModules::trail, &TrailModule::worldSpace));
}

TEST(TrailModule, ReenablingTheModuleStartsWithEmptyHistories)
{
    DetachedParticleSystem system;
    ParticleArrays& particles = system.GetParticles();
    particles.SetCount(4);
    system.GetModules().trail.enabled = true;
    ParticleSystem::UpdateOptionalArrays(system);
    ASSERT_TRUE(particles.hasTrailData);
    // Three points are claimed by hand, without a step, so the zero at the end can only come from
    // the histories being set up again.
    particles.trailData.count[2] = 3;
    system.GetModules().trail.enabled = false;
    ParticleSystem::UpdateOptionalArrays(system);
    EXPECT_FALSE(particles.hasTrailData);
    system.GetModules().trail.enabled = true;
    ParticleSystem::UpdateOptionalArrays(system);
    EXPECT_EQ(particles.trailData.count[2], 0);
}

TEST(TrailModule, TheUpdateJobKeepsADeadParticleUntilItsTrailHasFaded)
{
    DetachedParticleSystem system;
    // With emission on, new particles would join the one set up below, and the loop's count of 1
    // would no longer mean that this one is still kept.
    system.GetModules().emission.enabled = false;
    system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    system.main.autoRandomSeed = false;
    system.StartPlaying();
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    // This keeps the dead particle in the arrays while points remain.
    trail.dieWithParticles = false;
    trail.minVertexDistance = 0.0f;
    trail.lifetime.SetScalar(0.5f);
    ParticleArrays& particles = system.GetParticles();
    particles.SetCount(1);
    particles.invStartLifetime[0] = 2.0f; // 0.5 s of life, points live 0.25 s
    particles.velocity.x[0] = 1.0f;
    ParticleSystem::UpdateOptionalArrays(system);
    ParticleSystemJobData job;
    job.system = &system;
    job.maximumParticleDeltaTime = 0.03f;
    job.fixedDeltaTime = 0.02f;

    int framesDead = 0;
    int32_t mostPoints = 0;
    // The particle needs about 0.75 s, or 38 frames. The limit of 100 ends the loop if it is never
    // removed, and the count check after it then fails.
    for (int frame = 0; frame < 100 && particles.GetCount() == 1; ++frame)
    {
        ParticleSystem::UpdateJob(job, 0.02f, 0, 0);
        // Once the particle is removed, index 0 names no live entry and must not be read.
        if (particles.GetCount() == 0)
            break;
        const int32_t points = particles.trailData.count[0];
        mostPoints = std::max(mostPoints, points);
        EXPECT_EQ(trail.vertexTotal, points > 0 ? uint32_t(2 * points + 4) : 0u);
        if (particles.agePercent[0] > 100.0f)
        {
            ++framesDead;
            // A dead particle stands still, so its fading trail stays where it died.
            EXPECT_EQ(particles.velocity.x[0], 0.0f);
        }
    }
    EXPECT_EQ(particles.GetCount(), 0u);
    // 0.25 s of points at 0.02 s a frame, then 0.25 s to fade.
    EXPECT_GE(mostPoints, 12);
    // Both spans come to 12.5 frames, so the bounds leave room for the frame in which the first
    // and the last point fall.
    EXPECT_LE(mostPoints, 14);
    EXPECT_GE(framesDead, 11);
    EXPECT_LE(framesDead, 14);
}
