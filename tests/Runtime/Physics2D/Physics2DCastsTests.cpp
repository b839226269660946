/*
 * Runs shape casts, distance queries, particle collisions and body queries against small scenes
 * and compares the answers with geometry worked out by hand. A test spawns colliders through the
 * shared fixture, queries them directly, and steps the world just where a contact has to exist
 * first. Particle tests pack their input with Particles into blocks of four lanes, then go through
 * the module slot or straight to Physics2D::CollideParticles. Expected values either include the
 * 0.01 skin of a box or leave room for it in the tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DCasts.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueryTestSupport.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/World.h"

using namespace physics2dtest;

namespace
{
using Physics2DCastsTest = Physics2DQueryFixture;

TEST_F(Physics2DCastsTest, CircleCastStopsAtTheFace)
{
    // The box's face is at x = 3 (its skin makes the surface 2.99).
    BoxCollider2D& wall = Box("Wall", Vector3f(3.5f, 0, 0));
    const QueryFilter2D filter;
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D::CircleCast(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10.0f, filter, nullptr, false, &hit, 1), 1);
    EXPECT_EQ(hit.collider, &wall);
    // The circle's front starts at x = 0.5 and meets the surface at 2.99, so it travels about 2.49
    // of the 10 units: a fraction near 0.249.
    EXPECT_NEAR(hit.fraction, 0.25f, 0.002f);
    EXPECT_NEAR(hit.distance, 2.5f, 0.02f);
    // The centroid is the circle's centre at the moment of impact, one radius short of the contact
    // point checked below.
    EXPECT_NEAR(hit.centroid.x, 2.5f, 0.02f);
    EXPECT_NEAR(hit.centroid.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.point.x, 2.99f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 0.0f, 1e-4f);

    // A fraction of an infinite distance would be useless, so here the fraction is expected to
    // carry the distance itself, about 2.5.
    ASSERT_EQ(Physics2D::CircleCast(Vector2f(0, 0), 0.5f, Vector2f(1, 0), INFINITY, filter, nullptr, false, &hit, 1),
              1);
    EXPECT_NEAR(hit.fraction, hit.distance, 0.01f);
    EXPECT_NEAR(hit.fraction, 2.5f, 0.02f);
}

TEST_F(Physics2DCastsTest, CastsStartingInsideFollowTheStartInCollidersRule)
{
    // This box spans -1 to 1 on both axes, so the circle of radius 0.25 starts wholly inside it.
    BoxCollider2D& around = Box("Around", Vector3f(0, 0, 0), Vector2f(2, 2));
    Box("Wall", Vector3f(5.5f, 0, 0));
    const QueryFilter2D filter;
    RaycastHits2D hits(kMemTempAlloc);
    Physics2D::CircleCastAll(Vector2f(0, 0), 0.25f, Vector2f(1, 0), 10.0f, filter, nullptr, false, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NE(hits[0].collider, &around);

    m_Settings->SetQueriesStartInColliders(true);
    hits.clear();
    Physics2D::CircleCastAll(Vector2f(0, 0), 0.25f, Vector2f(1, 0), 10.0f, filter, nullptr, false, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &around);
    // A start inside counts as a hit at fraction 0, which puts it ahead of the wall.
    EXPECT_EQ(hits[0].fraction, 0.0f);

    // Ignoring the own body leaves out the static ground's colliders here.
    hits.clear();
    EXPECT_EQ(Physics2D::CircleCastAll(Vector2f(0, 0), 0.25f, Vector2f(1, 0), 10.0f, filter, &around, true, hits), 0);
}

TEST_F(Physics2DCastsTest, CapacityKeepsTheEarliestAndDegenerateSizesGiveNothing)
{
    // The far box is spawned first, so returning colliders in creation order would fail the test.
    Box("Far", Vector3f(8.5f, 0, 0));
    BoxCollider2D& near = Box("Near", Vector3f(4.5f, 0, 0));
    const QueryFilter2D filter;
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D::BoxCast(Vector2f(0, 0), Vector2f(1, 1), 0.0f, Vector2f(1, 0), 20.0f, filter, nullptr, false,
                                 &hit, 1),
              1);
    EXPECT_EQ(hit.collider, &near);
    // The near face is at x = 4 and the cast box reaches 0.5 ahead. Both shapes carry a 0.01 skin,
    // so the travel is 4 - 0.5 - 0.02 = 3.48.
    EXPECT_NEAR(hit.distance, 3.48f, 0.03f);

    RaycastHits2D hits(kMemTempAlloc);
    const float nan = NAN;
    struct Case
    {
        const char* name;
        int32_t count;
    };
    // The casts run while this array is being initialised, in the order listed, and the loop below
    // just compares their counts. Each row spoils one argument and keeps the others usable, so a
    // failure names the input that got through.
    const Case cases[] = {
        {"box (0, 1)",
         Physics2D::BoxCastAll(Vector2f(0, 0), Vector2f(0, 1), 0, Vector2f(1, 0), 20, filter, nullptr, false, hits)},
        {"circle r 0.0001",
         Physics2D::CircleCastAll(Vector2f(0, 0), 0.0001f, Vector2f(1, 0), 20, filter, nullptr, false, hits)},
        {"circle nan r",
         Physics2D::CircleCastAll(Vector2f(0, 0), nan, Vector2f(1, 0), 20, filter, nullptr, false, hits)},
        {"capsule nan size", Physics2D::CapsuleCastAll(Vector2f(0, 0), Vector2f(nan, 1), 0, 0, Vector2f(1, 0), 20,
                                                       filter, nullptr, false, hits)},
        {"nan origin",
         Physics2D::CircleCastAll(Vector2f(nan, 0), 0.5f, Vector2f(1, 0), 20, filter, nullptr, false, hits)},
        {"nan distance",
         Physics2D::CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), nan, filter, nullptr, false, hits)},
        {"capacity -1",
         Physics2D::CircleCast(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 20, filter, nullptr, false, &hit, -1)},
        {"box nan angle",
         Physics2D::BoxCast(Vector2f(0, 0), Vector2f(1, 1), nan, Vector2f(1, 0), 20, filter, nullptr, false, &hit, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.count, 0) << c.name;
    // The list is shared by the CastAll rows, so it also shows that none of them appended a hit
    // while returning 0.
    EXPECT_TRUE(hits.empty());
}

TEST_F(Physics2DCastsTest, HorizontalCapsuleLiesAlongItsXAxis)
{
    // A small box 1.5 to the side of the cast's line, 5 above.
    BoxCollider2D& aside = Box("Aside", Vector3f(1.5f, 5, 0), Vector2f(0.5f, 0.5f));
    // Lying flat, the capsule reaches x = -2 to 2, and its straight top runs from -1.5 to 1.5. The
    // box spans 1.25 to 1.75, so the flat part meets it. Upright, the half width is 0.5 and the
    // box is missed by 0.75.
    const QueryFilter2D filter;
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D::CapsuleCast(Vector2f(0, 0), Vector2f(4, 1), 1, 0.0f, Vector2f(0, 1), 10.0f, filter, nullptr,
                                     false, &hit, 1),
              1);
    EXPECT_EQ(hit.collider, &aside);
    // Its top is at y = 0.5: it touches the box's bottom at 4.75 (skins aside).
    EXPECT_NEAR(hit.distance, 4.25f, 0.03f);
    // The normal points from the box back toward the capsule, against the upward cast.
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-3f);
    // Turned a quarter, it is 1 wide and passes by.
    EXPECT_EQ(Physics2D::CapsuleCast(Vector2f(0, 0), Vector2f(4, 1), 1, 90.0f, Vector2f(0, 1), 10.0f, filter, nullptr,
                                     false, &hit, 1),
              0);
}

TEST_F(Physics2DCastsTest, DistanceBetweenCollidersSignedByOverlap)
{
    CircleCollider2D& a = Circle("A", Vector3f(0, 0, 0), 0.5f);
    CircleCollider2D& b = Circle("B", Vector3f(3, 0, 0), 0.5f);
    // The centres are 3 apart and the radii add up to 1, which leaves a gap of 2 between the
    // points at x = 0.5 and 2.5.
    ColliderDistance2D apart = Physics2D::Distance(a, b);
    EXPECT_EQ(apart.isValid, 1);
    EXPECT_NEAR(apart.distance, 2.0f, 1e-5f);
    EXPECT_NEAR(apart.pointA.x, 0.5f, 1e-5f);
    EXPECT_NEAR(apart.pointB.x, 2.5f, 1e-5f);
    // While the colliders are apart the normal points from b toward a; once they overlap, the same
    // pair gives the opposite sign.
    EXPECT_NEAR(apart.normal.x, -1.0f, 1e-6f);

    a.SetRadius(1.0f);
    b.SetRadius(1.0f);
    // No step runs between this move and the query, so the distance has to follow the new
    // transform by itself. The centres are now 1.5 apart with radii adding up to 2, hence -0.5,
    // and each point lies inside the other circle.
    TransformOf(*b.GetGameObjectPtr())->SetPosition(Vector3f(1.5f, 0, 0));
    ColliderDistance2D overlap = Physics2D::Distance(a, b);
    EXPECT_EQ(overlap.isValid, 1);
    EXPECT_NEAR(overlap.distance, -0.5f, 1e-5f);
    EXPECT_NEAR(overlap.normal.x, 1.0f, 1e-6f);
    EXPECT_NEAR(overlap.pointA.x, 1.0f, 1e-5f);
    EXPECT_NEAR(overlap.pointB.x, 0.5f, 1e-5f);

    // Of a collider's several fixtures the closest one answers: the second
    // square's face (5, skin 0.01) to the circle's surface at 6.5.
    PolygonCollider2D& pair = Get<PolygonCollider2D>(Spawn("Pair", {"PolygonCollider2D"}, Vector3f(0, 10, 0)));
    const Vector2f first[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vector2f second[] = {{4, 0}, {5, 0}, {5, 1}, {4, 1}};
    pair.SetPathCount(2);
    pair.SetPath(0, first, 4);
    pair.SetPath(1, second, 4);
    // The test needs two separate shapes here; with one merged shape the choice between them would
    // not be exercised.
    ASSERT_EQ(pair.GetShapes().size(), 2u);
    // The height of 10.5 is the middle of the squares, which span y = 10 to 11, so the nearest
    // point lies on the flat face and the gap is purely horizontal: 6.5 - 5.01 = 1.49.
    CircleCollider2D& far = Circle("Far", Vector3f(7, 10.5f, 0), 0.5f);
    ColliderDistance2D closest = Physics2D::Distance(pair, far);
    EXPECT_NEAR(closest.distance, 1.49f, 1e-4f);
    EXPECT_NEAR(closest.pointA.x, 5.01f, 1e-4f);
    EXPECT_NEAR(closest.pointB.x, 6.5f, 1e-4f);

    b.SetEnabled(false);
    ColliderDistance2D none = Physics2D::Distance(a, b);
    // A distance of 0 alone would read as two surfaces just touching, so isValid has to be looked
    // at first.
    EXPECT_EQ(none.isValid, 0);
    EXPECT_EQ(none.distance, 0.0f);
}

// Blocks of `count` particles, the last one padded by repeating a lane.
std::vector<ParticleBlock2D> Particles(const std::vector<std::array<float, 5>>& particles)
{
    // Rounds up to whole blocks: 5 particles give (5 + 3) / 4 = 2 blocks, which is 8 lanes. An
    // empty list gives no blocks, so the loop never reaches the size() - 1 below, which would wrap
    // around.
    std::vector<ParticleBlock2D> blocks((particles.size() + 3) / 4);
    for (size_t i = 0; i < blocks.size() * 4; ++i)
    {
        // Each entry holds the previous x and y, the next x and y, and the radius, in that order.
        // Lanes past the end reuse the last entry.
        const std::array<float, 5>& p = particles[std::min(i, particles.size() - 1)];
        ParticleBlock2D& block = blocks[i / 4];
        const size_t lane = i % 4;
        // Padding lanes keep counting, so with 5 particles they get the indices 5 to 7, all
        // outside the particle count given to the query.
        block.index[lane] = int32_t(i);
        block.previousX[lane] = p[0];
        block.previousY[lane] = p[1];
        // Depth is the same before and after the move, which lets a test check that it reaches the
        // record unchanged.
        block.previousZ[lane] = 0.5f;
        block.nextX[lane] = p[2];
        block.nextY[lane] = p[3];
        block.nextZ[lane] = 0.5f;
        block.radius[lane] = p[4];
    }
    return blocks;
}

TEST_F(Physics2DCastsTest, ParticlesCollideThroughTheModuleSlot)
{
    BoxCollider2D& ground = Box("Ground", Vector3f(0, -0.5f, 0));
    // The first particle falls through the ground's top at y = 0, the second starts below it, and
    // the third crosses it with a radius of 0.0001. Two records are expected, so the tiny one
    // gives none.
    const std::vector<ParticleBlock2D> blocks =
        Particles({{0, 2, 0, -2, 0.1f}, {0.2f, -0.1f, 0.2f, -0.2f, 0.1f}, {-0.3f, 2, -0.3f, -2, 0.0001f}});
    ParticleCollisionRequest2D request;
    request.blocks = blocks.data();
    request.blockCount = int32_t(blocks.size());
    request.particleCount = 3;
    request.maxCandidates = 8;
    dynamic_array<ParticleCollision2D> records(kMemTempAlloc);
    Physics2DModuleInterface* slot = GetPhysics2DModuleInterface();
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->CollideParticles(&request, &records), 2);

    const ParticleCollision2D& drop = records[0];
    EXPECT_EQ(drop.particleIndex, 0);
    EXPECT_NEAR(drop.position[0], 0.0f, 1e-4f);
    // The time of impact stops 3 slops inside the radii (0.1 + the box's
    // 0.01 skin); the push-out then gives back a fifth of the depth.
    EXPECT_NEAR(drop.position[1], 0.1f, 0.005f);
    EXPECT_EQ(drop.position[2], 0.5f);
    EXPECT_NEAR(drop.normal[1], 1.0f, 1e-5f);
    EXPECT_EQ(drop.normal[2], 0.0f);
    EXPECT_NEAR(drop.direction[1], -1.0f, 1e-6f);
    EXPECT_EQ(drop.colliderInstanceID, ground.GetInstanceID());
    // The ground has no body to name, and the record is expected to repeat the collider's ID here
    // instead of holding 0.
    EXPECT_EQ(drop.rigidbodyInstanceID, ground.GetInstanceID());
    // Starting inside: time 0, pushed up by at most 0.2.
    const ParticleCollision2D& inside = records[1];
    EXPECT_EQ(inside.particleIndex, 1);
    EXPECT_GT(inside.position[1], -0.1f);
    EXPECT_LE(inside.position[1], -0.1f + 0.2f + 1e-6f);

    // Excluded layers, sensors without the setting and no candidates give nothing.
    records.clear();
    // This mask has every layer but 0, the one the ground is on.
    request.layerMask = ~1;
    EXPECT_EQ(slot->CollideParticles(&request, &records), 0);
    request.layerMask = -1;
    // The trigger flag and the setting work together: the ground is skipped because it is a
    // trigger and queries are told not to hit triggers.
    ground.SetIsTrigger(true);
    m_Settings->SetQueriesHitTriggers(false);
    EXPECT_EQ(slot->CollideParticles(&request, &records), 0);
    // The ground is made solid again so that the candidate limit alone accounts for the last empty
    // answer.
    ground.SetIsTrigger(false);
    request.maxCandidates = 0;
    EXPECT_EQ(slot->CollideParticles(&request, &records), 0);
}

TEST_F(Physics2DCastsTest, OneCandidateLimitsEveryParticleToTheFirstFixture)
{
    Box("Left", Vector3f(-2, -0.5f, 0));
    Box("Right", Vector3f(2, -0.5f, 0));
    const std::vector<ParticleBlock2D> blocks = Particles({{-2, 2, -2, -2, 0.1f}, {2, 2, 2, -2, 0.1f}});
    dynamic_array<ParticleCollision2D> records(kMemTempAlloc);
    // The block's two padding lanes repeat the second particle, which does hit. Getting 2 records
    // and not 4 shows that the particle count cuts them off.
    Physics2D::CollideParticles(blocks.data(), int32_t(blocks.size()), 2, records, -1, 8);
    EXPECT_EQ(records.size(), 2u);
    records.clear();
    // The limit applies to the colliders gathered for the whole call, not to each particle. With
    // one candidate, one of the two boxes is left out and the particle above it finds nothing.
    // Which box that is stays open here.
    Physics2D::CollideParticles(blocks.data(), int32_t(blocks.size()), 2, records, -1, 1);
    EXPECT_EQ(records.size(), 1u);

    // A lane of non-finite positions gives no record and leaves the others alone.
    const float nan = NAN;
    // Both particles share one block, and the padding repeats the non-finite one, so three of its
    // four lanes are unusable while lane 0 must still answer.
    std::vector<ParticleBlock2D> odd = Particles({{2, 2, 2, -2, 0.1f}, {nan, 2, 0, nan, 0.1f}});
    records.clear();
    Physics2D::CollideParticles(odd.data(), int32_t(odd.size()), 2, records, -1, 8);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].particleIndex, 0);
    odd = Particles({{nan, nan, nan, nan, nan}});
    records.clear();
    Physics2D::CollideParticles(odd.data(), int32_t(odd.size()), 1, records, -1, 8);
    EXPECT_TRUE(records.empty());
}
// Particle systems query the 2D world from their update jobs, several at
// once, while the world is left alone: the queries read the world only, so
// every job answers as the main thread does and the world still takes
// changes afterwards.
struct ParticleQueryJobs
{
    // Shared by all jobs and read without a lock, so it must stay unchanged until the fence is
    // synced.
    const ParticleCollisionRequest2D* request;
    // Sized before scheduling, one element per job. A job writes just the element of its own
    // index, and resizing the vector while jobs run would break that.
    std::vector<std::vector<ParticleCollision2D>>* answers;
};

void RunParticleQueryJob(void* userData, unsigned index)
{
    const ParticleQueryJobs& jobs = *static_cast<const ParticleQueryJobs*>(userData);
    // The records live in the job's own temporary memory, so they are copied out before the
    // function returns.
    dynamic_array<ParticleCollision2D> records(kMemTempJobAlloc);
    GetPhysics2DModuleInterface()->CollideParticles(jobs.request, &records);
    (*jobs.answers)[index].assign(records.begin(), records.end());
}

TEST_F(Physics2DCastsTest, ParticleQueriesFromConcurrentJobsAnswerAsTheMainThread)
{
    Box("Ground", Vector3f(0, -0.5f, 0), Vector2f(8, 1));
    Circle("Ball", Vector3f(2, 1, 0), 0.5f);
    // The ground spans x = -4 to 4. The first, third and fifth particles land on it and the second
    // meets the ball, while the fourth, at x = 5, has nothing below it: 4 records.
    const std::vector<ParticleBlock2D> blocks = Particles(
        {{0, 2, 0, -2, 0.1f}, {2, 3, 2, 0, 0.1f}, {-3, 2, -3, -2, 0.2f}, {5, 2, 5, 1, 0.1f}, {1, 1, 1.5f, -1, 0.1f}});
    ParticleCollisionRequest2D request;
    request.blocks = blocks.data();
    request.blockCount = int32_t(blocks.size());
    request.particleCount = 5;
    request.maxCandidates = 8;

    constexpr unsigned kJobs = 64;
    std::vector<std::vector<ParticleCollision2D>> answers(kJobs);
    ParticleQueryJobs jobs{&request, &answers};
    CreateJobSystem("Particle Jobs", "Worker Thread", 4);
    JobFence fence;
    ScheduleJobForEach(fence, &RunParticleQueryJob, &jobs, kJobs, nullptr);
    // The jobs hold pointers to locals of this test, so they have to finish before the answers are
    // read or the job system is shut down.
    SyncFence(fence);
    ShutdownJobSystem();

    dynamic_array<ParticleCollision2D> expected(kMemTempAlloc);
    ASSERT_EQ(GetPhysics2DModuleInterface()->CollideParticles(&request, &expected), 4);
    for (unsigned job = 0; job < kJobs; ++job)
    {
        ASSERT_EQ(answers[job].size(), expected.size()) << "job " << job;
        // Comparing bytes demands the same order and bit-identical floats, which is stricter than
        // comparing within a tolerance.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(std::memcmp(&answers[job][i], &expected[i], sizeof(ParticleCollision2D)), 0)
                << "job " << job << ", record " << i;
    }
    // No query is still open: the world takes a new collider, which the
    // next query finds.
    ASSERT_FALSE(GetPhysics2DWorld()->RefusesStructuralChange());
    // The post's top is at y = 1. The fourth particle ends at y = 1 with a radius of 0.1, so it
    // now hits as well and the count rises from 4 to 5.
    Box("Post", Vector3f(5, 0.5f, 0));
    expected.clear();
    EXPECT_EQ(GetPhysics2DModuleInterface()->CollideParticles(&request, &expected), 5);
}

TEST_F(Physics2DCastsTest, ABodySweepsItsCollidersAndSkipsItsOwn)
{
    // A body of a unit box and a circle of radius 0.5 at 1.5 to its right.
    GameObject& mover = Spawn("Mover", {"Rigidbody2D", "BoxCollider2D"});
    // Without gravity the body stays where the distances below expect it when the world is stepped
    // at the end.
    BodyOf(mover).SetGravityScale(0.0f);
    GameObject& arm = Spawn("Arm", {"CircleCollider2D"}, Vector3f(1.5f, 0, 0), TransformOf(mover));
    Get<CircleCollider2D>(arm).SetRadius(0.5f);
    BoxCollider2D& wall = Box("Wall", Vector3f(5.5f, 0, 0));
    Rigidbody2D& body = BodyOf(mover);

    RaycastHit2D hits[4];
    // Each attached collider reports the wall: the circle's front (x = 2)
    // reaches its face (5, skin 0.01) before the box's (x = 0.5 + 0.01).
    ASSERT_EQ(body.Cast(Vector2f(1, 0), 10.0f, hits, 4), 2);
    EXPECT_EQ(hits[0].collider, &wall);
    EXPECT_EQ(hits[1].collider, &wall);
    EXPECT_NEAR(hits[0].distance, 2.99f, 0.02f);
    EXPECT_NEAR(hits[1].distance, 4.48f, 0.02f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-3f);
    // Sweeping left, the circle passes through the body's own box, so an empty result shows that
    // attached colliders are skipped.
    EXPECT_EQ(body.Cast(Vector2f(-1, 0), 10.0f, hits, 4), 0);
    // A layer the body's layer does not collide with is not hit.
    wall.GetGameObjectPtr()->SetLayer(9);
    m_Settings->IgnoreLayerCollision(0, 9, true);
    EXPECT_EQ(body.Cast(Vector2f(1, 0), 10.0f, hits, 4), 0);
    // An explicit filter takes the place of the one built from the body's layer, so the ignored
    // layer pair no longer matters and both colliders report the wall again.
    EXPECT_EQ(body.Cast(Vector2f(1, 0), 10.0f, QueryFilter2D(), hits, 4), 2);

    // This point is about 0.22 from the circle's centre. The next one is right of the box's edge
    // at 0.5 and about 0.81 from that centre, so it falls between the two colliders.
    EXPECT_TRUE(body.OverlapPoint(Vector2f(1.6f, 0.2f)));
    EXPECT_FALSE(body.OverlapPoint(Vector2f(0.8f, 0.4f)));
    // The wall now spans x = 1.9 to 2.9 and overlaps the circle, whose front is at 2, by 0.1.
    TransformOf(*wall.GetGameObjectPtr())->SetPosition(Vector3f(2.4f, 0, 0));
    Colliders2D found(kMemTempAlloc);
    EXPECT_EQ(body.OverlapCollider(QueryFilter2D(), found), 1);
    EXPECT_EQ(found[0], &wall);
    // Touching is answered from contacts, so the layers have to collide again and a step has to
    // run before the checks below can hold.
    m_Settings->IgnoreLayerCollision(0, 9, false);
    Steps(1);
    EXPECT_TRUE(body.IsTouching(&wall));
    EXPECT_TRUE(body.IsTouchingLayers(1 << 9));
    EXPECT_FALSE(body.IsTouching(nullptr));
}
} // namespace
