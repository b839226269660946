// The kit's queries over the real library: scene raycasts, sweeps and
// overlaps with their filter calls, touch blocks and blocks; single-geometry
// penetration and point distance.

#include "Kits/PhysX/include/PxQuery.h"
#include "PhysXTestSupport.h"

#include <cmath>

namespace physxtest
{
namespace
{
// Blocks or touches every shape; counts the calls and can reject one shape.
struct CountingFilter : PxQueryFilterCallback
{
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        ++pre;
        return shape == rejected ? PxQueryHitType::eNONE : type;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        ++post;
        // The cast needs a hit that carries a distance, as raycast and sweep hits do. Overlap hits
        // have none, so overlap queries must leave ePOSTFILTER out. A hit at distance 0 is dropped
        // whatever type says.
        return static_cast<const PxLocationHit&>(hit).distance > 0 ? type : PxQueryHitType::eNONE;
    }
    PxQueryHitType::Enum type = PxQueryHitType::eTOUCH;
    const PxShape* rejected = nullptr;
    int pre = 0, post = 0;
};

// Collects every touch, block by block.
template<class Hit>
struct Collect : PxHitCallback<Hit>
{
    Collect() : PxHitCallback<Hit>(buffer, 2) {}
    // The hits are copied because the query refills the same buffer after a full block. Returning
    // true lets it go on.
    bool processTouches(const Hit* hits, PxU32 count) override
    {
        ++blocks;
        all.insert(all.end(), hits, hits + count);
        return true;
    }
    // Touches still in the buffer at the end get no processTouches call; without this copy the
    // last ones would be missing from all.
    void finalizeQuery() override { all.insert(all.end(), this->touches, this->touches + this->nbTouches); }
    Hit buffer[2];
    std::vector<Hit> all;
    int blocks = 0;
};

constexpr PxQueryFlags kFiltered =
    PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;

class PhysXQuery : public PhysXFixture
{
protected:
    // Unit boxes along +x at x = 2, 4, .. (static).
    std::vector<PxRigidStatic*> Row(int count)
    {
        // Centres lie 2 apart and the boxes are 1 wide, so the near faces stand at x = 1.5, 3.5,
        // 5.5 and so on.
        std::vector<PxRigidStatic*> row;
        for (int i = 0; i < count; ++i)
        {
            PxRigidStatic* s = physics->createRigidStatic(PxTransform(PxVec3(2.0f * (i + 1), 0, 0)));
            s->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
            scene->addActor(*s);
            actors.push_back(s);
            row.push_back(s);
        }
        return row;
    }
};

TEST_F(PhysXQuery, RaycastKeepsTheNearestBlockAndItsGeometry)
{
    Row(3);
    PxHitBuffer<PxRaycastHit> hit;
    // Height 0.25 is off the box centre, so the y check below tells the impact point from the
    // actor's position.
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(0, 0.25f, 0), PxVec3(1, 0, 0), 100, hit));
    ASSERT_TRUE(hit.hasBlock);
    EXPECT_NEAR(hit.block.distance, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.block.position.x, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.block.position.y, 0.25f, 1e-4f);
    EXPECT_NEAR(hit.block.normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.block.actor, actors[0]);
    EXPECT_FALSE(PxSceneQuery::raycast(*scene, PxVec3(0, 0, 0), PxVec3(1, 0, 0), 1.4f, hit)) << "short of the box";
    EXPECT_FALSE(PxSceneQuery::raycast(*scene, PxVec3(0, 2, 0), PxVec3(1, 0, 0), 100, hit)) << "above the row";
    EXPECT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(0, 0, 0), PxVec3(1, 0, 0), INFINITY, hit));
    EXPECT_NEAR(hit.block.distance, 1.5f, 1e-4f) << "an infinite ray stops past the scene";
}

TEST_F(PhysXQuery, ARayShorterThanOneIsWalkedWholeThroughTheBroadPhase)
{
    // A ground whose top is y = 0, and rays shorter than 1 from above it.
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    ground->createShape(PxBoxGeometry(5.0f, 0.5f, 5.0f), *material);
    scene->addActor(*ground);
    actors.push_back(ground);
    // Each height is below the ray length of 0.7, so the ray must reach y = 0 and the expected
    // distance is the height itself.
    for (float height : {0.1f, 0.35f, 0.6f})
    {
        PxHitBuffer<PxRaycastHit> hit;
        ASSERT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(1, height, 2), PxVec3(0, -1, 0), 0.7f, hit)) << height;
        EXPECT_NEAR(hit.block.distance, height, 1e-3f);
    }
}

TEST_F(PhysXQuery, TouchesArriveInFullBlocksWithOneFilterCallEachSide)
{
    std::vector<PxRigidStatic*> row = Row(5);
    CountingFilter filter;
    filter.rejected = FirstShape(row[1]);
    Collect<PxRaycastHit> hits;
    EXPECT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100, hits, PxHitFlag::eDEFAULT,
                                      PxQueryFilterData(kFiltered), &filter));
    // All five shapes reach the pre-filter. row[1] gets eNONE there, so four go on to the exact
    // test and the post-filter.
    EXPECT_EQ(filter.pre, 5);
    EXPECT_EQ(filter.post, 4) << "a rejected shape is not tested";
    ASSERT_EQ(hits.all.size(), 4u);
    // The third touch flushes the first two; the last two arrive through finalizeQuery, which
    // makes 2 + 2 = 4.
    EXPECT_EQ(hits.blocks, 1) << "the third touch found the buffer of two full";
    for (const PxRaycastHit& hit : hits.all)
        EXPECT_NE(hit.actor, row[1]);
}

TEST_F(PhysXQuery, ARayFromInsideHitsAtZeroAndAnyHitStopsAtTheFirstBlock)
{
    std::vector<PxRigidStatic*> row = Row(3);
    PxHitBuffer<PxRaycastHit> hit;
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(2, 0, 0), PxVec3(1, 0, 0), 100, hit));
    EXPECT_EQ(hit.block.distance, 0.0f) << "the box the ray starts in";
    EXPECT_EQ(hit.block.actor, row[0]);

    CountingFilter filter;
    filter.type = PxQueryHitType::eBLOCK;
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(2, 0, 0), PxVec3(1, 0, 0), 100, hit, PxHitFlag::eDEFAULT,
                                      PxQueryFilterData(kFiltered), &filter));
    // The start box reports distance 0 and is turned away. The next near face is at x = 3.5, which
    // is 3.5 - 2 = 1.5 from the origin.
    EXPECT_NEAR(hit.block.distance, 1.5f, 1e-4f) << "the post-filter drops the start box";
    // The origin is now outside every box, so whichever shape is tried first gives a positive
    // distance and passes the post-filter. One pre-filter call is then enough, in any order of
    // visits.
    filter.pre = 0;
    PxSceneQuery::raycast(*scene, PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100, hit, PxHitFlag::eDEFAULT,
                          PxQueryFilterData(kFiltered | PxQueryFlag::eANY_HIT), &filter);
    EXPECT_EQ(filter.pre, 1);
}

TEST_F(PhysXQuery, OverlapsAndSweepsFindTheShapesTheyMeet)
{
    std::vector<PxRigidStatic*> row = Row(3);
    PxRigidDynamic* body = Body(PxSphereGeometry(0.5f), PxVec3(4, 3, 0));
    Collect<PxOverlapHit> touching;
    CountingFilter filter;
    // The nearest faces of the boxes at 2 and 4 are 0.5 from the sphere's centre, within its
    // radius of 1.2; the box at 6 is 2.5 away and the body more than 2. ePOSTFILTER is cleared
    // because the filter would read a distance.
    EXPECT_TRUE(PxSceneQuery::overlap(*scene, PxSphereGeometry(1.2f), PxTransform(PxVec3(3, 0, 0)), touching,
                                      PxQueryFilterData(kFiltered & ~PxQueryFlag::ePOSTFILTER), &filter));
    EXPECT_EQ(touching.all.size(), 2u) << "the boxes at 2 and 4";
    PxQueryFilterData statics(PxQueryFlag::eSTATIC);
    PxHitBuffer<PxOverlapHit> any;
    // The query box covers y from 2 to 4 and the row ends at y = 0.5, so the body is the only
    // shape it can meet.
    EXPECT_FALSE(PxSceneQuery::overlap(*scene, PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(4, 3, 0)), any, statics))
        << "the body is dynamic";
    EXPECT_TRUE(PxSceneQuery::overlap(*scene, PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(4, 3, 0)), any));
    EXPECT_EQ(any.block.actor, body);

    PxHitBuffer<PxSweepHit> swept;
    // The sphere's centre stops one radius above the box top, at 0.5 + 0.25 = 0.75, after
    // travelling 4.25. At x = 6 it passes well clear of the body at x = 4.
    ASSERT_TRUE(PxSceneQuery::sweep(*scene, PxSphereGeometry(0.25f), PxTransform(PxVec3(6, 5, 0)), PxVec3(0, -1, 0), 10,
                                    swept));
    EXPECT_NEAR(swept.block.distance, 5 - 0.5f - 0.25f, 2e-3f);
    EXPECT_NEAR(swept.block.normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(swept.block.actor, row[2]);
}

TEST(PhysXGeometryQuery, PenetrationSeparatesAndPointDistanceIsExact)
{
    PxVec3 direction;
    float depth = 0;
    const PxBoxGeometry box(0.5f, 0.5f, 0.5f);
    // The boxes overlap by 1 - 0.8 = 0.2 along x, 0.9 along y and 1 along z, so the shortest way
    // out is along x. The direction is the one that moves the first box off the second.
    ASSERT_TRUE(PxGeometryQuery::computePenetration(direction, depth, box, PxTransform(PxVec3(0.8f, 0.1f, 0)), box,
                                                    PxTransform(PxVec3(0, 0, 0))));
    EXPECT_NEAR(depth, 0.2f, 1e-3f);
    EXPECT_NEAR(direction.x, 1.0f, 1e-3f);
    EXPECT_FALSE(PxGeometryQuery::computePenetration(direction, depth, box, PxTransform(PxVec3(1.2f, 0, 0)), box,
                                                     PxTransform(PxVec3(0, 0, 0))));

    PxVec3 closest;
    EXPECT_EQ(PxGeometryQuery::pointDistance(PxVec3(0.1f, 0.2f, 0), PxSphereGeometry(1), PxTransform(PxVec3(0, 0, 0)),
                                             &closest),
              0.0f);
    EXPECT_EQ(closest, PxVec3(0.1f, 0.2f, 0)) << "inside: the point itself";
    // The expected value is the distance itself, 3 - 1 = 2, not its square.
    EXPECT_NEAR(
        PxGeometryQuery::pointDistance(PxVec3(3, 0, 0), PxSphereGeometry(1), PxTransform(PxVec3(0, 0, 0)), &closest),
        2.0f, 1e-4f);
    EXPECT_NEAR(closest.x, 1.0f, 1e-4f);
}
} // namespace
} // namespace physxtest
