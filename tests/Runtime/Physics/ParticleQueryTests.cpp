// The particles' batched queries through the physics module interface over
// a unit box whose top is y = 0: where a falling particle stops, padding
// lanes, the collider cap, accepted initial overlaps, and the overlap
// results of every lane.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

using namespace physicstest;

namespace
{
// Fills four-lane blocks with particle segments, passes them to the physics module and checks what
// comes back. A single box collider with its top at y = 0 is the only target, so expected
// positions follow from the particle radius of 0.1. Collision queries give their hits in a
// separate array, while overlap queries write into the blocks themselves.
class ParticleQueryTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        MakeManager();
        // No Transform is named, yet the object is expected to have one, as the position is set
        // through it. The centre at -0.5 puts the top of the unit box at 0.
        const char* components[] = {"BoxCollider", nullptr};
        GameObject& box = Root(CreateGameObject(CoreString("Box"), components));
        static_cast<Transform*>(box.QueryTransform())->SetPosition(Vector3f(0, -0.5f, 0));
        m_Box = static_cast<BoxCollider*>(box.QueryComponentByType(BoxCollider::GetTypeStatic()));
    }
    // Every lane from `start` to `end` with radius 0.1, indices 10, 11, ..
    template<class Block>
    static Block Lanes(const Vector3f& start, const Vector3f& end)
    {
        // The braces zero every field that is not set below, including the results of overlap
        // blocks.
        Block block{};
        for (int lane = 0; lane < 4; ++lane)
        {
            // Indices start at 10 so that a record giving the lane number instead of the
            // particle's index would be noticed.
            block.index[lane] = 10 + lane;
            block.startX[lane] = start.x, block.startY[lane] = start.y, block.startZ[lane] = start.z;
            block.endX[lane] = end.x, block.endY[lane] = end.y, block.endZ[lane] = end.z;
            block.radius[lane] = 0.1f;
        }
        return block;
    }
    // Replaces one lane's segment only. Index and radius stay as they were, so the block should
    // come from Lanes first.
    static void SetLane(ParticleCollisionBlock& block, int lane, const Vector3f& start, const Vector3f& end)
    {
        block.startX[lane] = start.x, block.startY[lane] = start.y, block.startZ[lane] = start.z;
        block.endX[lane] = end.x, block.endY[lane] = end.y, block.endZ[lane] = end.z;
    }

    PhysicsModuleInterface& m_Module = GetPhysicsModule();
    BoxCollider* m_Box = nullptr;
};

TEST_F(ParticleQueryTest, AFallingParticleStopsItsRadiusAboveTheSurfaceAndPaddingMakesNoRecords)
{
    const ParticleCollisionBlock block = Lanes<ParticleCollisionBlock>(Vector3f(0.2f, 2, 0), Vector3f(0.2f, -1, 0));
    dynamic_array<ParticleCollision> hits(kMemTempAlloc);
    // The 2 counts particles, not blocks: all four lanes hold a valid falling segment, but only
    // the first two may produce records.
    m_Module.CollideParticles(&block, 2, hits, 0xFFFFFFFFu, false, 8, 0, false);
    ASSERT_EQ(hits.size(), 2u) << "lanes 2 and 3 are padding";
    const ParticleCollision& hit = hits[0];
    EXPECT_EQ(hit.particleIndex, 10);
    EXPECT_NEAR(hit.segmentDirection.y, -1.0f, 1e-6f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    // The position is the particle's centre at contact, one radius above the top at y = 0, hence
    // 0.1.
    EXPECT_NEAR(hit.position.y, 0.1f, 2e-3f);
    EXPECT_NEAR(hit.position.x, 0.2f, 2e-3f);
    EXPECT_EQ(hit.colliderInstanceId, m_Box->GetInstanceID());
    EXPECT_EQ(hit.bodyInstanceId, m_Box->GetInstanceID()) << "no body: the collider itself";

    hits.clear();
    m_Module.CollideParticles(&block, 4, hits, 0xFFFFFFFFu, false, 0, 0, false);
    EXPECT_TRUE(hits.empty()) << "a maximum of 0 colliders";
    // Passing a mask of 0 while the collider maximum is back at 8 makes the mask the only possible
    // reason for an empty result.
    m_Module.CollideParticles(&block, 4, hits, 0, false, 8, 0, false);
    EXPECT_TRUE(hits.empty()) << "no layer in the mask";
}

TEST_F(ParticleQueryTest, InitialOverlapsCountOnlyWhenAcceptedAndPointBackToTheStart)
{
    // Zero length, inside the box near its top.
    const ParticleCollisionBlock block = Lanes<ParticleCollisionBlock>(Vector3f(0, -0.2f, 0), Vector3f(0, -0.2f, 0));
    dynamic_array<ParticleCollision> hits(kMemTempAlloc);
    m_Module.CollideParticles(&block, 1, hits, 0xFFFFFFFFu, false, 8, 0, false);
    EXPECT_TRUE(hits.empty());
    // The same query with only the last argument changed, so the extra record comes from accepting
    // initial overlaps.
    m_Module.CollideParticles(&block, 1, hits, 0xFFFFFFFFu, false, 8, 0, true);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].segmentDirection, Vector3f(0, 0, 0)) << "a zero-length segment has no direction";
    const Vector3f back = hits[0].normal;
    // The normal must have unit length even though the segment offers no direction to take it
    // from; normalising a zero vector would fail here.
    EXPECT_NEAR(back.x * back.x + back.y * back.y + back.z * back.z, 1.0f, 1e-4f);
}

TEST_F(ParticleQueryTest, OverlapsWriteEveryLaneOfBlocksThatMeetACollider)
{
    ParticleOverlapBlock blocks[2];
    blocks[0] = Lanes<ParticleOverlapBlock>(Vector3f(5, 5, 5), Vector3f(5, 5, 5));
    SetLane(blocks[0], 0, Vector3f(0, -0.5f, 0), Vector3f(0, -0.5f, 0));
    // The centre is 0.05 above the box and the radius is 0.1, so the sphere reaches 0.05 into it.
    // A test of the centre alone would report no overlap.
    SetLane(blocks[0], 3, Vector3f(0, 0.05f, 0), Vector3f(0, 0.05f, 0)); // within its radius of the top
    blocks[1] = Lanes<ParticleOverlapBlock>(Vector3f(50, 50, 50), Vector3f(51, 50, 50));
    for (ParticleOverlapBlock& block : blocks)
        for (int32_t& result : block.result)
            result = 7;
    Component* colliders[] = {m_Box};
    // Here the 2 counts blocks, unlike the particle count of CollideParticles.
    m_Module.OverlapParticles(blocks, 2, colliders, 1);
    EXPECT_EQ(blocks[0].result[0], 1);
    EXPECT_EQ(blocks[0].result[1], 0);
    EXPECT_EQ(blocks[0].result[2], 0);
    EXPECT_EQ(blocks[0].result[3], 1);
    EXPECT_EQ(blocks[1].result[0], 7) << "a block far from every collider keeps its results";
}
} // namespace
