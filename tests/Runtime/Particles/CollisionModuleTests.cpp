// The collision module: planes from Transforms and the response to them, the
// stored form's conversions, the cache key's cells, and world collisions
// through fake 3D and 2D physics slots at high and medium quality.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Utilities/CollisionCellKey.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// The age percent a killed particle is left with. Floats near 100 are about 0.0000076 apart, so
// the literal stays distinct from 100 and can be compared exactly.
constexpr float kDead = 100.00001f;

// One particle as it stands at the end of a step. Tests leave out the trailing members: a size of
// 0 gives a collision radius of 0, so the particle meets a surface as a point.
struct TestParticle
{
    Vector3f position;
    Vector3f velocity;
    float size = 0.0f;
    float agePercent = 0.0f;
};

// A world-space system, not playing, holding the given particles.
struct CollidingSystem
{
    // The job points at this member, so a copied object would hold a job that still refers to the
    // source's system. Tests build each CollidingSystem in place.
    DetachedParticleSystem system;
    ParticleSystemJobData job;

    // The count is set before the loop because the loop writes straight into the per-component
    // arrays by index.
    explicit CollidingSystem(const std::vector<TestParticle>& list)
    {
        // In world space the planes and the particles share one frame, so planes given by AddPlane
        // need no conversion. The local-space test sets this back to 0 and calls TransformPlanes
        // itself.
        system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
        job.system = &system;
        CollisionModule& collision = Collision();
        collision.enabled = true;
        ParticleArrays& particles = system.GetParticles();
        particles.SetCount(uint32_t(list.size()));
        for (uint32_t i = 0; i < list.size(); ++i)
        {
            const TestParticle& p = list[i];
            particles.position.x[i] = p.position.x, particles.position.y[i] = p.position.y;
            particles.position.z[i] = p.position.z;
            particles.velocity.x[i] = p.velocity.x, particles.velocity.y[i] = p.velocity.y;
            particles.velocity.z[i] = p.velocity.z;
            // Zeroed so that velocity alone describes the motion that the expected numbers are
            // traced from.
            particles.animatedVelocity.x[i] = particles.animatedVelocity.y[i] = particles.animatedVelocity.z[i] = 0.0f;
            // Only the x size is filled. A test of three-dimensional sizes has to enable and fill
            // y and z after construction.
            particles.startSize.x[i] = p.size;
            particles.agePercent[i] = p.agePercent;
            particles.invStartLifetime[i] = 1.0f;
        }
    }
    CollisionModule& Collision() { return system.GetModules().collision; }
    ParticleArrays& Particles() { return system.GetParticles(); }
    Vector3f Position(uint32_t i)
    {
        return {Particles().position.x[i], Particles().position.y[i], Particles().position.z[i]};
    }
    Vector3f Velocity(uint32_t i)
    {
        return {Particles().velocity.x[i], Particles().velocity.y[i], Particles().velocity.z[i]};
    }
    // Puts a plane straight into the job, bypassing m_Planes and PrepareUpdate. Points p on it
    // satisfy dot(normal, p) + distance = 0, so the floor y = 1 has the distance -1. The id comes
    // back in the events.
    void AddPlane(const Vector3f& normal, float distance, int32_t id = 7)
    {
        ParticleCollisionPlane plane;
        plane.normal = normal;
        plane.distance = distance;
        plane.instanceID = id;
        job.collisionPlanes.push_back(plane);
    }
    // Runs the module from particle 0. Nothing here moves the particles: a stored position is the
    // end of the step, and its start is position - velocity * dt. A particle at y = -0.1 with
    // velocity -2 and dt 0.1 therefore started at y = 0.1.
    void Step(float dt = 0.1f) { Collision().Update(job, Particles(), 0, dt); }
};

// The tolerance of 1e-5 absorbs rounding and the 1e-6 by which the fake physics lifts its hit
// positions off the surface.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* name)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << name;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << name;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << name;
}
} // namespace

TEST(CollisionModule, PlaneResponsesFollowBounceDampenAndTheKillSpeeds)
{
    // The floor y = 0; the particle ended its step 0.1 below it moving
    // (1, -2, 0): it met the floor at t = -0.05, at (-0.05, 0, 0).
    struct Case
    {
        const char* name;
        // The kill limits are speeds. The incoming speed is sqrt(5), about 2.24, so a minimum of 3
        // kills the particle, as does a maximum of 0, while the range 0 to 10000 lets it live.
        float bounce, dampen, minKill, maxKill;
        Vector3f position, velocity;
        float age;
    } const cases[] = {
        // Mirrored about the floor: the offset (0.05, -0.1) becomes (0.05, 0.1).
        {"bounce 1 mirrors", 1.0f, 0.0f, 0.0f, 10000.0f, {0.0f, 0.1f, 0.0f}, {1.0f, 2.0f, 0.0f}, 0.0f},
        // No normal part left: on the floor, sliding.
        {"bounce 0 stays on the plane", 0.0f, 0.0f, 0.0f, 10000.0f, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.0f},
        // Half the speed: offset and velocity mirrored and halved.
        {"dampen 0.5", 1.0f, 0.5f, 0.0f, 10000.0f, {-0.025f, 0.05f, 0.0f}, {0.5f, 1.0f, 0.0f}, 0.0f},
        // |v|^2 = 5 is above 0: the particle dies where it lands.
        {"max kill speed 0", 1.0f, 0.0f, 0.0f, 0.0f, {0.0f, 0.1f, 0.0f}, {1.0f, 2.0f, 0.0f}, kDead},
        {"below the min kill speed", 1.0f, 0.0f, 3.0f, 10000.0f, {0.0f, 0.1f, 0.0f}, {1.0f, 2.0f, 0.0f}, kDead},
    };
    for (const Case& c : cases)
    {
        // A fresh system for each case, since a step overwrites position, velocity and age.
        CollidingSystem s({{{0.0f, -0.1f, 0.0f}, {1.0f, -2.0f, 0.0f}}});
        CollisionModule& collision = s.Collision();
        collision.m_Bounce.SetScalar(c.bounce);
        collision.m_Dampen.SetScalar(c.dampen);
        collision.minKillSpeed = c.minKill;
        collision.maxKillSpeed = c.maxKill;
        s.AddPlane({0.0f, 1.0f, 0.0f}, 0.0f);
        // Traced for dampen 0.5: the offset past the hit, (0.05, -0.1), is mirrored to (0.05, 0.1)
        // and halved to (0.025, 0.05). Added to the hit at (-0.05, 0) it gives (-0.025, 0.05).
        s.Step();
        ExpectNear(s.Position(0), c.position, c.name);
        ExpectNear(s.Velocity(0), c.velocity, c.name);
        // Compared exactly: a collision step does not age a survivor, which stays at 0. The two
        // killed cases still expect the bounced position and velocity, so dying does not skip the
        // response.
        EXPECT_EQ(s.Particles().agePercent[0], c.age) << c.name;
    }
}

TEST(CollisionModule, PlanesSkipParallelMotionUseTheRadiusAndSortEventsByComponent)
{
    // Size 1 and radius scale 1: radius 0.5. The floor is plane 5, the wall
    // x = 0 plane 2.
    CollidingSystem s({{{5.0f, 0.3f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1.0f},
                       {{5.0f, 0.4f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1.0f},
                       {{5.0f, 0.6f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1.0f},
                       {{-0.1f, 5.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 1.0f}});
    // The floor goes in first but has the larger id, so the order in which planes are tested
    // differs from the order of the ids. That is what lets the event checks below tell sorting
    // from insertion order.
    s.AddPlane({0.0f, 1.0f, 0.0f}, 0.0f, 5);
    s.AddPlane({1.0f, 0.0f, 0.0f}, 0.0f, 2);
    s.Collision().collisionMessages = true;
    s.Step();
    // Parallel inside the radius: untouched.
    ExpectNear(s.Position(0), {5.0f, 0.3f, 0.0f}, "parallel");
    ExpectNear(s.Velocity(0), {1.0f, 0.0f, 0.0f}, "parallel");
    // 0.1 inside the floor's radius: back out to 0.6.
    ExpectNear(s.Position(1), {5.0f, 0.6f, 0.0f}, "inside the radius");
    // The centre fell from 0.5 to 0.4 and touched at y = 0.5, the radius. The 0.1 travelled beyond
    // that point is mirrored to 0.6.
    ExpectNear(s.Velocity(1), {0.0f, 1.0f, 0.0f}, "inside the radius");
    // This one fell from 0.7 to 0.6 and did not reach 0.5, so 0.6 is its unchanged position. It
    // shares the number with particle 1 but adds no event.
    ExpectNear(s.Position(2), {5.0f, 0.6f, 0.0f}, "outside the radius");
    // The centre moved from x = 0 to -0.1, so it was inside the wall's radius before the step
    // began. The contact is still taken at x = 0.5, further back along its path, and the offset of
    // -0.6 is mirrored to 0.5 + 0.6 = 1.1.
    ExpectNear(s.Position(3), {1.1f, 5.0f, 0.0f}, "off the wall");
    // Found floor first, reported wall first.
    const dynamic_array<ParticleCollisionEvent>& events = s.Particles().collisionEvents;
    // Two events for four particles: the parallel one and the one that stayed outside the radius
    // report nothing.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].particleIndex, 3u);
    // A plane has no separate body, so its one id serves as both component and collider id. The
    // wall is checked through the first and the floor through the second.
    EXPECT_EQ(events[0].componentInstanceID, 2);
    EXPECT_EQ(events[1].particleIndex, 1u);
    EXPECT_EQ(events[1].colliderInstanceID, 5);
    // The event holds the centre at the moment of contact, one radius above the floor, and not the
    // point on the floor itself.
    ExpectNear(events[1].intersection, {5.0f, 0.5f, 0.0f}, "event point");
    // This is the incoming velocity. The particle itself already moves up at this point.
    ExpectNear(events[1].velocity, {0.0f, -1.0f, 0.0f}, "event velocity");
}

// The loss is a fraction of the whole lifetime and is added to the age percent: 10 + 0.5 * 100 =
// 60 after the first hit. The second would give 110, which passes 100, so the particle gets the
// dead age instead of the sum.
TEST(CollisionModule, EnergyLossKillsAtTheCollisionThatPassesTheLifetime)
{
    CollidingSystem s({{{0.0f, -0.1f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.0f, 10.0f}});
    s.Collision().m_EnergyLossOnCollision.SetScalar(0.5f);
    s.AddPlane({0.0f, 1.0f, 0.0f}, 0.0f);
    s.Step();
    EXPECT_FLOAT_EQ(s.Particles().agePercent[0], 60.0f);
    // The first hit left the particle above the floor and moving up. Without putting position and
    // velocity back, the second step would have nothing to collide with.
    s.Particles().position.y[0] = -0.1f;
    s.Particles().velocity.y[0] = -1.0f;
    s.Step();
    EXPECT_EQ(s.Particles().agePercent[0], kDead);
}

TEST(CollisionModule, ReadsKeepTheLimitsAndConvertOlderVersions)
{
    CollisionModule module;
    // Each value is placed outside its range on one side, so every line exercises one limit of
    // CheckConsistency.
    module.m_Dampen.SetScalar(-1.0f);
    module.m_Bounce.SetScalar(3.0f);
    module.m_EnergyLossOnCollision.SetScalar(2.0f);
    module.maxKillSpeed = -5.0f;
    module.minKillSpeed = 4.0f;
    module.radiusScale = 0.0f;
    module.maxCollisionShapes = -3;
    module.CheckConsistency();
    EXPECT_EQ(module.m_Dampen.scalar, 0.0f);
    EXPECT_EQ(module.m_Bounce.scalar, 2.0f);
    EXPECT_EQ(module.m_EnergyLossOnCollision.scalar, 1.0f);
    EXPECT_EQ(module.maxKillSpeed, 0.0f);
    // The minimum may not exceed the maximum. The maximum was raised from -5 to 0, so the minimum
    // of 4 falls to 0 with it.
    EXPECT_EQ(module.minKillSpeed, 0.0f);
    // A scale of 0 is lifted to a small positive value, so a collision radius does not vanish
    // through the scale alone.
    EXPECT_EQ(module.radiusScale, 0.01f);
    EXPECT_EQ(module.maxCollisionShapes, 0);
}

namespace
{
// The module's fields up to version 2: plain floats in version 1.
struct OldCollisionModule
{
    // The defaults describe a version 2 module that collides with the 3D world. The test overrides
    // version, type and mode and leaves the rest.
    int32_t version = 2;
    bool enabled = true;
    int32_t type = 1;
    int32_t collisionMode = 0;
    // Three different values, so a dampen, bounce or energy loss read into the wrong member would
    // show.
    float dampen = 0.25f, bounce = 0.5f, energyLoss = 0.75f;
    MinMaxCurve curves[3];
    float radiusScale = 1.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored data, where the current module's read can choose its
        // conversion by it.
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        // Versions 1 and 2 store the same three settings under different names and types. This
        // branch and the one after radiusScale exclude each other, so only one form is ever
        // written.
        if (version >= 2)
        {
            transfer.Transfer(curves[0], "m_Dampen");
            transfer.Transfer(curves[1], "m_Bounce");
            transfer.Transfer(curves[2], "m_EnergyLossOnCollision");
        }
        transfer.Transfer(radiusScale, "radiusScale");
        if (version < 2)
        {
            transfer.Transfer(dampen, "dampen");
            transfer.Transfer(bounce, "bounce");
            transfer.Transfer(energyLoss, "energyLossOnCollision");
        }
    }
};
} // namespace

// All cases store a radius scale of 1. It loads as 0.01 only where type is 1 and collisionMode is
// 0. The 2D and plane rows change one of these each and keep 1, and the version 1 row shows that
// the rule reaches further back than version 2.
TEST(CollisionModule, VersionTwoWorldModulesFor3DLoadTheSmallRadiusScale)
{
    struct Case
    {
        const char* name;
        int32_t version, type, mode;
        float radiusScale;
    } const cases[] = {
        {"v2 world 3D", 2, 1, 0, 0.01f},
        {"v2 world 2D", 2, 1, 1, 1.0f},
        {"v2 planes", 2, 0, 0, 1.0f},
        {"v1 world 3D", 1, 1, 0, 0.01f},
    };
    for (const Case& c : cases)
    {
        OldCollisionModule old;
        old.version = c.version;
        old.type = c.type;
        old.collisionMode = c.mode;
        StoredObject stored(old, "CollisionModule");
        CollisionModule module;
        stored.ReadInto(module, 0, "CollisionModule");
        EXPECT_TRUE(module.enabled) << c.name;
        EXPECT_EQ(module.radiusScale, c.radiusScale) << c.name;
        // The plain floats of version 1 have to arrive as the constants of the curves that
        // replaced them.
        if (c.version == 1)
        {
            EXPECT_EQ(module.m_Dampen.scalar, 0.25f);
            EXPECT_EQ(module.m_Bounce.scalar, 0.5f);
            EXPECT_EQ(module.m_EnergyLossOnCollision.scalar, 0.75f);
        }
    }
}

TEST(CollisionModule, CacheCellsAreFourTimesTallerThanWideAndKeepTheDirection)
{
    const float c = 0.5f;
    const Vector3f down(0.0f, -1.0f, 0.0f);
    // A cell is c = 0.5 wide and 4 * c = 2 high. The heights 0.25 and 1.75 both lie in [0, 2), so
    // the keys match.
    EXPECT_EQ(ParticleCollisionCacheKey({0.1f, 0.5f * c, 0.1f}, down, c),
              ParticleCollisionCacheKey({0.1f, 3.5f * c, 0.1f}, down, c));
    // The same two distances along x fall into cells 0 and 3, so the keys differ.
    EXPECT_NE(ParticleCollisionCacheKey({0.5f * c, 0.1f, 0.1f}, down, c),
              ParticleCollisionCacheKey({3.5f * c, 0.1f, 0.1f}, down, c));
    // One cell, six directions, six keys differing in the low bits only.
    const Vector3f directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The key for +x carries direction number 0, so it can serve as the base that the other five
    // are compared with.
    const uint64_t base = ParticleCollisionCacheKey({0.1f, 0.1f, 0.1f}, directions[0], c);
    for (uint64_t d = 0; d < 6; ++d)
        EXPECT_EQ(ParticleCollisionCacheKey({0.1f, 0.1f, 0.1f}, directions[d], c), base ^ d);
    // Ties go to x before y before z.
    EXPECT_EQ(ParticleCollisionCacheKey({0.1f, 0.1f, 0.1f}, {-1.0f, 1.0f, 1.0f}, c), base ^ 1u);
}

namespace
{
// Physics whose only collider is the floor y = 0 (collider 41, body 42):
// the records of 21.105, the centre pushed out along the normal.
struct FloorPhysics : PhysicsModuleInterface
{
    // Counts calls, not particles. Tests use it to show that a step was batched into one call or
    // did not reach 3D physics at all.
    int calls = 0;
    // Particle indices in the order they were queried, whether or not they hit. The medium quality
    // test reads the raycast window from it.
    std::vector<int32_t> queried;
    void* CreateCollisionMesh(Object&, CollisionMeshKind) override { return nullptr; }
    void* CreateCollisionMeshFromBakedData(CollisionMeshKind, const uint8_t*, size_t) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    // Walks the blocks of four lanes and adds one record for each segment that crosses the floor.
    // Particles without a crossing get no record, so callers must match records by particleIndex
    // and not by position in the list.
    void CollideParticles(const ParticleCollisionBlock* blocks, int32_t particleCount,
                          dynamic_array<ParticleCollision>& collisions, uint32_t, bool, int32_t, int32_t, bool) override
    {
        ++calls;
        // There is no block count to stop at. The loop relies on the indices in the lanes to find
        // the last block.
        for (int32_t b = 0;; ++b)
        {
            const ParticleCollisionBlock& block = blocks[b];
            bool more = false;
            for (int k = 0; k < 4; ++k)
            {
                // An index at or past the count marks a lane that holds no particle, as when the
                // count is not a multiple of four.
                if (block.index[k] >= particleCount)
                    continue;
                more = true;
                queried.push_back(block.index[k]);
                const Vector3f from(block.startX[k], block.startY[k], block.startZ[k]);
                const Vector3f to(block.endX[k], block.endY[k], block.endZ[k]);
                const float r = block.radius[k];
                // A hit needs the centre to start at or above the radius and to end below it.
                // Passing this also means from.y > to.y, so the division for t and the Normalize
                // of the segment are not given a zero.
                if (!(from.y >= r && to.y < r))
                    continue;
                const float t = (from.y - r) / (from.y - to.y);
                const Vector3f hit = from + (to - from) * t;
                ParticleCollision& record = collisions.emplace_back();
                record.particleIndex = block.index[k];
                record.segmentStart = from;
                record.segmentDirection = Normalize(to - from);
                record.normal = Vector3f(0.0f, 1.0f, 0.0f);
                // The centre is set one radius above the floor plus 1e-6, so that it lies just
                // outside the surface.
                record.position = Vector3f(hit.x, r + 1e-6f, hit.z);
                record.colliderInstanceId = 41;
                record.bodyInstanceId = 42;
            }
            // Stops at a block without particles or at the one holding the last index, before a
            // block past the end is read. With 8 particles, the block 0..3 goes on because 3 < 7,
            // and the block 4..7 ends the loop because 7 >= 7.
            if (!more || block.index[3] >= particleCount - 1)
                break;
        }
    }
};

// Installs the fake 3D physics in the global slot for each test. The 2D slot is left for a test to
// fill.
class CollisionWorldTest : public testing::Test
{
protected:
    void SetUp() override { SetPhysicsModuleInterface(&m_Physics); }
    void TearDown() override
    {
        // The slots are global and keep bare pointers, so both are emptied here. Otherwise later
        // tests would reach a fake that no longer exists.
        SetPhysicsModuleInterface(nullptr);
        SetPhysics2DModuleInterface(nullptr);
    }
    FloorPhysics m_Physics;
};
} // namespace

TEST_F(CollisionWorldTest, HighQualityMapsTheHitRecordsIntoTheResponseAndTheEvents)
{
    // Falling at 1 for 0.1: from y = 0.55 to 0.45 with radius 0.5 * 0.2.
    CollidingSystem s(
        {{{0.0f, 0.05f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.2f}, {{2.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.2f}});
    CollisionModule& collision = s.Collision();
    collision.type = 1;
    // The radius is half the size times this scale: 0.5 * 0.2 * 1 = 0.1.
    collision.radiusScale = 1.0f;
    collision.collisionMessages = true;
    collision.PrepareUpdate(s.job);
    // The first centre goes from y = 0.15 to 0.05 and reaches the radius height 0.1 at t = 0.5.
    // The remaining 0.05 is mirrored to 0.15. The second goes from 1.1 to 1 and stays clear.
    s.Step();
    // Both particles travel in a single query.
    EXPECT_EQ(m_Physics.calls, 1);
    // The centre touched the floor at y = radius, 0.05 above where it ended.
    ExpectNear(s.Position(0), {0.0f, 0.15f, 0.0f}, "bounced");
    ExpectNear(s.Velocity(0), {0.0f, 1.0f, 0.0f}, "bounced");
    ExpectNear(s.Position(1), {2.0f, 1.0f, 0.0f}, "above");
    const dynamic_array<ParticleCollisionEvent>& events = s.Particles().collisionEvents;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].colliderInstanceID, 41);
    // The component id comes from the body and the collider id from the collider. The fake gives
    // them different numbers so that a swap would be noticed.
    EXPECT_EQ(events[0].componentInstanceID, 42);
    // Tighter than ExpectNear, yet wide enough for the 1e-6 the fake adds to the height.
    EXPECT_NEAR(events[0].intersection.y, 0.1f, 2e-6f);
    ExpectNear(events[0].normal, {0.0f, 1.0f, 0.0f}, "normal");
}

TEST_F(CollisionWorldTest, EmptySlotsAndUnknownModesCollideWithNothing)
{
    // Mode 1 asks for 2D physics, whose slot is empty in this test, and mode 2 is no known mode.
    // The particle would cross the floor in 3D, so an unchanged position shows that neither falls
    // back to it.
    for (int32_t mode : {1, 2})
    {
        CollidingSystem s({{{0.0f, 0.05f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.2f}});
        s.Collision().type = 1;
        s.Collision().collisionMode = mode;
        s.Step();
        ExpectNear(s.Position(0), {0.0f, 0.05f, 0.0f}, "no 2D physics");
    }
    CollidingSystem s({{{0.0f, 0.05f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.2f}});
    s.Collision().type = 5;
    s.Step();
    // Covers all three steps, since the fixture's counter is not reset between them.
    EXPECT_EQ(m_Physics.calls, 0);
    ExpectNear(s.Position(0), {0.0f, 0.05f, 0.0f}, "unknown type");
}

namespace
{
// 2D physics that answers every particle with a hit on the floor y = 0.
struct Floor2D : Physics2DModuleInterface
{
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t, Physics2DRaycastHit&) override { return false; }
    // Both arguments arrive as untyped pointers and are cast without a check, so the caller must
    // pass exactly these two types.
    int32_t CollideParticles(const void* query, void* results) override
    {
        const auto& request = *static_cast<const ParticleCollisionRequest2D*>(query);
        auto& records = *static_cast<dynamic_array<ParticleCollision2D>*>(results);
        // Reads the first lane of the first block only, which is enough for the single particle of
        // the test that uses it.
        const ParticleBlock2D& block = request.blocks[0];
        ParticleCollision2D& record = records.emplace_back();
        record.particleIndex = block.index[0];
        record.previousPosition[0] = block.previousX[0];
        record.previousPosition[1] = block.previousY[0];
        record.previousPosition[2] = block.previousZ[0];
        // The direction is fixed to straight down, and the hit below keeps the starting x. Both
        // hold only for a particle that falls vertically.
        record.direction[0] = 0.0f, record.direction[1] = -1.0f, record.direction[2] = 0.0f;
        record.normal[0] = 0.0f, record.normal[1] = 1.0f, record.normal[2] = 0.0f;
        record.position[0] = block.previousX[0];
        record.position[1] = block.radius[0] + 1e-6f;
        record.position[2] = 0.0f;
        record.colliderInstanceID = 51;
        // The body has the collider's id here, unlike in the 3D fake.
        record.rigidbodyInstanceID = 51;
        return 1;
    }
};
} // namespace

TEST_F(CollisionWorldTest, TwoDimensionalCollisionsGoThroughTheTwoDimensionalSlot)
{
    Floor2D physics2D;
    // The slot now points at a local of this test. TearDown empties it again.
    SetPhysics2DModuleInterface(&physics2D);
    CollidingSystem s({{{0.0f, 0.05f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.2f}});
    s.Collision().type = 1;
    s.Collision().collisionMode = 1;
    s.Collision().collisionMessages = true;
    s.Step();
    EXPECT_EQ(m_Physics.calls, 0);
    // Same fall, size and floor as in the 3D test, so the same 0.15 is expected by way of the
    // other interface.
    ExpectNear(s.Position(0), {0.0f, 0.15f, 0.0f}, "bounced in 2D");
    ASSERT_EQ(s.Particles().collisionEvents.size(), 1u);
    EXPECT_EQ(s.Particles().collisionEvents[0].colliderInstanceID, 51);
}

TEST_F(CollisionWorldTest, MediumQualityQueriesTheWindowAndTheRestOnlyHitWhatTheCacheHolds)
{
    // Particles 0..3 and 4..5 start in the cell of x, z in [0, 0.5), 6..7 far
    // off; all cross the floor this step.
    std::vector<TestParticle> list;
    // Particles 0 to 5 stand at x = 0 to 0.25, and 6 and 7 at x = 16 and 17. Each falls from y =
    // 0.05 to -0.05 with radius 0.
    for (int i = 0; i < 8; ++i)
        list.push_back({{i < 6 ? 0.05f * float(i) : 10.0f + float(i), -0.05f, 0.1f}, {0.0f, -1.0f, 0.0f}, 0.0f});
    CollidingSystem s(list);
    CollisionModule& collision = s.Collision();
    collision.type = 1;
    collision.quality = 1;
    // Has to come before the step, which looks up hits in the cache that is checked for next.
    collision.PrepareUpdate(s.job);
    ASSERT_NE(collision.GetCache(), nullptr);
    s.system.state.raycastStart = 0;
    // Allows four queries this step, beginning at raycastStart. The other four particles must do
    // with the cache.
    s.system.state.raycastBudget4 = 4;
    s.Step();
    // Particles 4 and 5 are not queried, yet they bounce below. They use what the window's queries
    // put into their shared cell during this same step.
    EXPECT_EQ(m_Physics.queried, (std::vector<int32_t>{0, 1, 2, 3}));
    // The window has moved on by the four queries made, so the next one would begin with particle
    // 4.
    EXPECT_EQ(s.system.state.raycastStart, 4);
    EXPECT_EQ(s.system.state.raycastBudget4, 0);
    for (uint32_t i = 0; i < 8; ++i)
    {
        // The probe's hit moved onto the particle's own step: y = 0 at
        // s = 0.5, mirrored to 0.05 above.
        const float y = i < 6 ? 0.05f : -0.05f;
        EXPECT_NEAR(s.Position(i).y, y, 1e-5f) << i;
    }
}

namespace
{
// Builds real game objects, because the module finds its planes by resolving the instance ids of
// Transforms.
class CollisionPlaneTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The objects go before the base fixture is torn down, while the engine they were created
        // in is still there.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        EngineFixture::TearDown();
    }
    // Makes a game object with only a Transform at the given pose. The list of component names
    // ends with a null pointer. The object is kept in m_Objects, both for TearDown and for tests
    // that need the game object's own id.
    Transform& Plane(const Vector3f& position, const Quaternionf& rotation)
    {
        const char* names[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Plane"), names);
        m_Objects.push_back(gameObject);
        Transform& transform = *static_cast<Transform*>(gameObject->QueryTransform());
        transform.SetPositionAndRotation(position, rotation);
        return transform;
    }
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(CollisionPlaneTest, SlotsResolveInOrderSkippingEmptyAndWrongReferences)
{
    // No particles are needed: the test looks only at the planes PrepareUpdate puts into the job.
    CollidingSystem s({});
    CollisionModule& collision = s.Collision();
    // A quarter turn about z takes the up axis to (-1, 0, 0).
    const float h = std::sqrt(0.5f);
    // The sine and cosine of 45 degrees, half the turn of 90, both equal sqrt(0.5).
    const Quaternionf quarter(0.0f, 0.0f, h, h);
    int32_t ids[6];
    for (int i = 0; i < 6; ++i)
        ids[i] = Plane({float(i), 2.0f, 0.0f}, i == 4 ? quarter : Quaternionf::Identity()).GetInstanceID();
    for (int i = 0; i < 6; ++i)
        collision.m_Planes[i] = ids[i];
    // An empty slot in the middle. Planes 3 and 4 are still expected, so resolving has to skip the
    // gap and not stop at it.
    collision.m_Planes[2] = 0;
    // A game object is no Transform.
    collision.m_Planes[5] = m_Objects[5]->GetInstanceID();
    collision.PrepareUpdate(s.job);
    ASSERT_EQ(s.job.collisionPlanes.size(), 4u);
    const int expected[4] = {0, 1, 3, 4};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(s.job.collisionPlanes[k].instanceID, ids[expected[k]]) << k;
    ExpectNear(s.job.collisionPlanes[0].normal, {0.0f, 1.0f, 0.0f}, "up");
    // The distance is -dot(normal, position): the plane stands at y = 2 and faces up, which gives
    // -2.
    EXPECT_NEAR(s.job.collisionPlanes[0].distance, -2.0f, 1e-6f);
    // The turned plane through (4, 2, 0): -x + 4 = 0.
    ExpectNear(s.job.collisionPlanes[3].normal, {-1.0f, 0.0f, 0.0f}, "turned");
    EXPECT_NEAR(s.job.collisionPlanes[3].distance, 4.0f, 1e-5f);
    // Empties the job's list, which PrepareUpdate filled.
    CollisionModule::FreePlanes(s.job);
    EXPECT_TRUE(s.job.collisionPlanes.empty());
}

TEST(CollisionModule, LocalSystemsMeetThePlanesInSimulationSpace)
{
    // The system sits at (0, 3, 0) scaled by 2: the world floor y = 1 is the
    // simulation plane y = -1.
    CollidingSystem s({{{0.0f, -1.05f, 0.0f}, {0.0f, -1.0f, 0.0f}}});
    // Leaves world space, so positions and velocities are now in the system's own frame.
    s.system.main.moveWithTransform = 0;
    Matrix4x4f toWorld;
    toWorld.SetIdentity();
    toWorld.Get(0, 0) = toWorld.Get(1, 1) = toWorld.Get(2, 2) = 2.0f;
    // World y is now 2 * y + 3, which puts the simulation height -1 at the world height 1.
    toWorld.Get(1, 3) = 3.0f;
    s.system.ApplyTransformInfo(toWorld, Matrix4x4f());
    s.AddPlane({0.0f, 1.0f, 0.0f}, -1.0f);
    s.Collision().collisionMessages = true;
    // Converts the job's planes in place and must run before the step. World y - 1 = 0 becomes 2 *
    // y + 2 = 0, and scaled back to a unit normal y + 1 = 0, hence the distance 1.
    s.Collision().TransformPlanes(s.job);
    ExpectNear(s.job.collisionPlanes[0].normal, {0.0f, 1.0f, 0.0f}, "normal");
    EXPECT_NEAR(s.job.collisionPlanes[0].distance, 1.0f, 1e-6f);
    // In simulation space the particle goes from -0.95 to -1.05, meets the plane at -1 and is
    // mirrored back to -0.95.
    s.Step();
    ExpectNear(s.Position(0), {0.0f, -0.95f, 0.0f}, "bounced");
    // Events are in the world: the point on the floor, the velocity doubled.
    ASSERT_EQ(s.Particles().collisionEvents.size(), 1u);
    ExpectNear(s.Particles().collisionEvents[0].intersection, {0.0f, 1.0f, 0.0f}, "world point");
    ExpectNear(s.Particles().collisionEvents[0].velocity, {0.0f, -2.0f, 0.0f}, "world velocity");
}

TEST(CollisionModule, ThreeDimensionalSizesCollideWithTheirLargestAxis)
{
    // Sizes (0.2, 1, 0.1): radius 0.5, so 0.4 above the floor is inside it.
    CollidingSystem s({{{0.0f, 0.4f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.2f}});
    ParticleArrays& particles = s.Particles();
    // Comes before the writes to the y and z sizes, which the constructor left unset.
    particles.Enable3DSize();
    particles.startSize.y[0] = 1.0f;
    particles.startSize.z[0] = 0.1f;
    s.AddPlane({0.0f, 1.0f, 0.0f}, 0.0f);
    // The centre falls from 0.5 to 0.4. With a radius from x alone, 0.1, it would not touch. With
    // 0.5 it touches at the start of the step and is mirrored to 0.6.
    s.Step();
    ExpectNear(s.Position(0), {0.0f, 0.6f, 0.0f}, "largest axis");
}
