// The physics kit's scene: the drop onto a static box, pair flags from the
// filter shader, contact and trigger reports with their points and removal
// flags, the allocator routing and the scene's own refusals.

#include "PhysXTestSupport.h"
#include "Support/Scratch.h"

#include <cstdio>

namespace physxtest
{
namespace
{
using PhysXDrop = PhysXFixture;

TEST_F(PhysXDrop, RestsOnTheBoxAndSleepsUnlessTheThresholdIsZero)
{
    Ground();
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 5, 0));
    // At x = 3 the second ball is too far from the first to touch it, so neither can keep the
    // other awake or disturb its fall.
    PxRigidDynamic* awake = Body(PxSphereGeometry(0.5f), PxVec3(3, 5, 0));
    awake->setSleepThreshold(0);
    std::vector<float> heights;
    int sleptAt = -1;
    for (int i = 0; i < 400; ++i)
    {
        Step();
        heights.push_back(ball->getGlobalPose().p.y);
        // Only the first sleeping step is kept; the test needs to know that sleep happened, not
        // how long it lasted.
        if (sleptAt < 0 && ball->isSleeping())
            sleptAt = i;
    }
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.5f, 0.02f) << "at rest on the top within the contact offset";
    EXPECT_GE(sleptAt, 0) << "the ball falls asleep";
    EXPECT_FALSE(awake->isSleeping()) << "threshold 0 never sleeps";
    EXPECT_NEAR(awake->getGlobalPose().p.y, 0.5f, 0.02f);
    PxSimulationStatistics stats;
    scene->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbDynamicBodies, 2u);
    // Both balls are counted as dynamic bodies, but only the one with threshold 0 is still active.
    EXPECT_EQ(stats.nbActiveDynamicBodies, 1u);
    EXPECT_EQ(stats.nbStaticBodies, 1u);

    // The free fall is semi-implicit Euler under gravity (v += g dt; y += v dt).
    float v = 0, y = 5;
    // The comparison ends once the predicted height is down to 0.6, close to the rest height of
    // 0.5, because the formula knows nothing of the contact.
    for (size_t i = 0; i < heights.size() && y > 0.6f; ++i)
    {
        // The speed must be updated before the height. After one step this gives y = 5 - 9.81 dt²,
        // while the opposite order would leave y at 5 and miss the recorded heights.
        v += -9.81f * kDt;
        y += v * kDt;
        ASSERT_NEAR(heights[i], y, 1e-5f) << "step " << i;
    }
}

// The heights file read by physx_drop_check.py: "dt g y0" then one height a line.
TEST_F(PhysXDrop, HeightsFile)
{
    Ground();
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 5, 0));
    std::string path = testsupport::TestTempFolder() + "/physx-drop-heights.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Nine significant digits are enough to read a float back unchanged, so the file adds no
    // rounding of its own to the heights.
    std::fprintf(out, "%.9g %.9g %.9g\n", double(kDt), -9.81, 5.0);
    for (int i = 0; i < 300; ++i)
    {
        Step();
        // The start height stands only in the header, so the first line after it is the height
        // after one step.
        std::fprintf(out, "%.9g\n", double(ball->getGlobalPose().p.y));
    }
    std::fclose(out);
}

// --- pair flags ----------------------------------------------------------------------

struct PairCase
{
    const char* name;
    // Given to the ball only; the ground keeps the default data of Ground(), so the cases differ
    // by this value and the trigger flag.
    PxFilterData ballData;
    bool groundTrigger;
    bool restsOnGround;
    // Event totals over the whole run, the landing and the lift together. Contact events and
    // trigger events are counted apart.
    int found, lost, triggerFound, triggerLost;
    bool persistsEachStep;
};

class PhysXPairFlags : public PhysXFixture, public ::testing::WithParamInterface<PairCase>
{
};

TEST_P(PhysXPairFlags, ReportAndSolveAsTheFlagsSay)
{
    const PairCase& c = GetParam();
    PxRigidStatic* ground = Ground();
    // setFlags replaces the whole set, which also drops the simulation flag; a shape can't be a
    // trigger and a simulation shape at once. It is done before the ball exists, so their pair is
    // a trigger pair from the start.
    if (c.groundTrigger)
        FirstShape(ground)->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 3, 0), 1, c.ballData);
    // A sleeping pair stops sending persists events, which would break the count of one per step
    // below.
    ball->setSleepThreshold(0);
    int touchSteps = 0;
    for (int i = 0; i < 150; ++i)
        Step();
    // Read before the lift, since the new pose overwrites the result of the fall.
    float restY = ball->getGlobalPose().p.y;
    // Lift it clear and let it leave the ground (or the trigger) for good.
    ball->setGlobalPose(PxTransform(PxVec3(0, 30, 0)));
    // Without its old speed and without gravity the ball stays at y = 30, so no second touch can
    // add to the counts. The steps that follow give the lost event time to arrive.
    ball->setLinearVelocity(PxVec3(0, 0, 0));
    ball->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    Step(5);

    int found = 0, lost = 0, persists = 0;
    int firstFound = -1, lostAt = -1;
    // The recorder isn't cleared during this test, so the loop sees the landing and the lift in
    // one list.
    for (const ContactEvent& e : recorder.contacts)
    {
        if (e.events & PxPairFlag::eNOTIFY_TOUCH_FOUND)
            ++found, firstFound = e.step;
        if (e.events & PxPairFlag::eNOTIFY_TOUCH_LOST)
            ++lost, lostAt = e.step;
        if (e.events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS)
            ++persists;
    }
    int tFound = 0, tLost = 0;
    for (const PxTriggerPair& t : recorder.triggers)
    {
        // The comparison adds 1 for a match and 0 otherwise, so a trigger event with another
        // status would be left out of both totals.
        tFound += t.status == PxPairFlag::eNOTIFY_TOUCH_FOUND;
        tLost += t.status == PxPairFlag::eNOTIFY_TOUCH_LOST;
        EXPECT_EQ(t.triggerShape, FirstShape(ground));
        EXPECT_EQ(t.otherShape, FirstShape(ball));
    }
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(tFound, c.triggerFound);
    EXPECT_EQ(tLost, c.triggerLost);
    if (c.restsOnGround)
        EXPECT_NEAR(restY, 0.5f, 0.02f);
    else
        EXPECT_LT(restY, -1.0f) << "no contact: the ball falls through";
    if (c.persistsEachStep)
    {
        // The found and lost steps are not persists steps themselves. If the touch were found at
        // step 40 and lost at step 150, steps 41 to 149 would persist, which is 150 - 40 - 1 =
        // 109.
        touchSteps = lostAt - firstFound - 1;
        EXPECT_EQ(persists, touchSteps) << "persists on every step between found and lost";
        // A lower bound, so that the equality above can't pass on a touch of only a few steps.
        EXPECT_GT(persists, 50);
    }
    else
        EXPECT_EQ(persists, 0);
}

// The first two cases share their first word with the last one, which does report; the third word
// alone turns both the reports and the contact off. With all words zero the ball still rests on
// the ground but nothing is reported. A trigger case sends its events through the trigger list and
// leaves the contact counts at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhysXPairFlags,
    ::testing::Values(PairCase{"suppress", PxFilterData(0x21c << 8, 0, 0x10, 0), false, false, 0, 0, 0, 0, false},
                      PairCase{"kill", PxFilterData(0x21c << 8, 0, 0x20, 0), false, false, 0, 0, 0, 0, false},
                      PairCase{"solve_only", PxFilterData(0, 0, 0, 0), false, true, 0, 0, 0, 0, false},
                      PairCase{"trigger", PxFilterData(0, 0, 0, 0), true, false, 0, 0, 1, 1, false},
                      PairCase{"found_persists_lost", PxFilterData(0x21c << 8, 0, 0, 0), false, true, 1, 1, 0, 0,
                               true}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// --- contact points and impulses ----------------------------------------------------------

using PhysXReports = PhysXFixture;

TEST_F(PhysXReports, RestingBoxPointsAndImpulsesBalanceItsWeight)
{
    Ground();
    // Report flags with points; the second box's pair has no solve bit, so
    // it sinks through and its points carry no impulses.
    PxRigidDynamic* box =
        Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.5f, 0), 2, PxFilterData(0x21c << 8, 0, 0, 0));
    PxRigidDynamic* ghost =
        Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(4, 0.6f, 0), 2, PxFilterData(0, 0, 0, 0x61c | 0x400 | 0x200));
    // The resting box has to stay awake, or its pair would no longer be reported when it is
    // measured after the loop.
    box->setSleepThreshold(0);
    bool sinkingReported = false, sinkingImpulses = false;
    for (int i = 0; i < 100; ++i)
    {
        // Clearing before each step means the loop below looks at every event once, in the step
        // that produced it.
        recorder.Clear();
        Step();
        // Either actor of a pair may come first, so both places are compared.
        for (const ContactEvent& e : recorder.contacts)
            if ((e.actors[0] == ghost || e.actors[1] == ghost) && !e.points.empty())
            {
                sinkingReported = true;
                // Impulses are looked for in two ways, the pair's flag and the value in each
                // point; either one is enough to fail the check below.
                sinkingImpulses = sinkingImpulses || (e.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
                for (const PxContactPairPoint& p : e.points)
                    sinkingImpulses = sinkingImpulses || p.impulse != PxVec3();
            }
    }
    // The sum below must cover exactly one step to equal m g dt, so the last loop step is thrown
    // away first.
    recorder.Clear();
    Step();
    // Points into recorder.contacts, so it is good only until the recorder is cleared or steps
    // again.
    const ContactEvent* resting = nullptr;
    for (const ContactEvent& e : recorder.contacts)
        if (e.actors[0] == box || e.actors[1] == box)
            resting = &e;
    ASSERT_NE(resting, nullptr);
    // A box lying flat touches with at least its four lower corners.
    ASSERT_GE(resting->points.size(), 4u);
    EXPECT_TRUE(resting->flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
    PxVec3 impulse;
    // The impulse acts on shape 0 along the normal, so the signs of both checks flip when the box
    // is shape 1.
    bool boxIsFirst = resting->actors[0] == box;
    for (const PxContactPairPoint& p : resting->points)
    {
        EXPECT_LE(p.separation, 1e-5f) << "touching or penetrating (to float noise)";
        EXPECT_NEAR(p.position.y, 0.0f, 0.02f);
        // The normal points from shape 1 to shape 0.
        EXPECT_NEAR(p.normal.y, boxIsFirst ? 1.0f : -1.0f, 1e-4f);
        impulse += p.impulse;
    }
    // The box has mass 2, so one step of gravity gives it 2 * 9.81 * dt = 19.62 dt of momentum,
    // which the contact has to cancel. One percent is left for the solver.
    float weight = 2 * 9.81f * kDt;
    EXPECT_NEAR(boxIsFirst ? impulse.y : -impulse.y, weight, 0.01f * weight) << "impulse on the box balances m g dt";

    // This has to hold for the next check to mean anything: with no points reported there would be
    // no impulses to find either.
    EXPECT_TRUE(sinkingReported) << "the unsolved pair reports its points";
    EXPECT_FALSE(sinkingImpulses) << "without the solve flag there are no impulses";
    EXPECT_LT(ghost->getGlobalPose().p.y, 0.0f);
}

TEST_F(PhysXReports, ReleasedShapesAndActorsAreFlaggedAndNeverNamedAgain)
{
    // With gravity off nothing leaves its place, so a lost event in this test can only come from a
    // release.
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidStatic* zone = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    zone->createShape(PxBoxGeometry(2, 2, 2), *material, PxShapeFlag::eTRIGGER_SHAPE);
    scene->addActor(*zone);
    actors.push_back(zone);
    PxRigidDynamic* inside = Body(PxSphereGeometry(0.5f), PxVec3(0, 0, 0));
    PxShape* insideShape = FirstShape(inside);
    // A pair of touching boxes with contact reports.
    PxRigidDynamic* a = Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(10, 0, 0), 1, PxFilterData(0x21c << 8, 0, 0, 0));
    // The centres are 0.99 apart and the boxes 1 wide, so they overlap by 0.01 from the first
    // step. Both are far outside the trigger zone, which ends at x = 2.
    PxRigidDynamic* b =
        Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(10.99f, 0, 0), 1, PxFilterData(0x21c << 8, 0, 0, 0));
    a->setSleepThreshold(0);
    b->setSleepThreshold(0);
    Step(2);
    // Two steps give one event: a trigger pair reports the start of the overlap and doesn't repeat
    // it while the overlap lasts.
    ASSERT_EQ(recorder.triggers.size(), 1u);
    EXPECT_EQ(recorder.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(recorder.triggers[0].otherShape, insideShape);
    recorder.Clear();

    // Only the shape goes; its actor stays in the scene. From here on insideShape is compared as
    // an address and must not be dereferenced.
    insideShape->release();
    // The addresses are saved before the release, because the shape can't be asked for afterwards.
    // The void pointer keeps the actor's address usable for comparing only.
    void* releasedActor = b;
    PxShape* releasedBoxShape = FirstShape(b);
    Release(b);
    // The lost reports for both releases are read after this step.
    Step();
    ASSERT_EQ(recorder.triggers.size(), 1u);
    EXPECT_EQ(recorder.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    // Only the other shape's flag is set, as the trigger shape itself still exists.
    EXPECT_EQ(recorder.triggers[0].flags, PxTriggerPairFlag::eREMOVED_SHAPE_OTHER);
    EXPECT_EQ(recorder.triggers[0].otherShape, insideShape);
    bool lostWithRemoval = false;
    for (const ContactEvent& e : recorder.contacts)
    {
        bool names = e.actors[0] == releasedActor || e.actors[1] == releasedActor;
        if (!names)
            continue;
        // The released box can be on either side of the pair, and the removal flags and the shape
        // slot must match that side.
        int side = e.actors[0] == releasedActor ? 0 : 1;
        EXPECT_TRUE(e.headerFlags & (side == 0 ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0
                                               : PxContactPairHeaderFlag::eREMOVED_ACTOR_1));
        EXPECT_TRUE(e.flags & (side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1));
        EXPECT_EQ(e.shapes[side], releasedBoxShape);
        lostWithRemoval = lostWithRemoval || (e.events & PxPairFlag::eNOTIFY_TOUCH_LOST);
    }
    // The loop above checks only what it finds, so without this line a run with no lost event
    // would pass.
    EXPECT_TRUE(lostWithRemoval);
    recorder.Clear();
    Step(5);
    for (const ContactEvent& e : recorder.contacts)
    {
        EXPECT_NE(e.actors[0], releasedActor);
        EXPECT_NE(e.actors[1], releasedActor);
    }
    for (const PxTriggerPair& t : recorder.triggers)
        EXPECT_NE(t.otherShape, insideShape);
}

TEST_F(PhysXReports, EachShapeOfACompoundReportsAndTriggersFollowTheirBody)
{
    Ground(PxFilterData(0x21c << 8, 0, 0, 0));
    // The target spans x from -0.2 to 0.2, inside the gap from -1 to 1 between the body's two
    // boxes, so the body comes down around it without touching.
    PxRigidStatic* target = physics->createRigidStatic(PxTransform(PxVec3(0, 1.5f, 0)));
    target->createShape(PxBoxGeometry(0.2f, 0.2f, 0.2f), *material);
    scene->addActor(*target);
    actors.push_back(target);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 4, 0)));
    PxShape* left = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    PxShape* right = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    left->setLocalPose(PxTransform(PxVec3(-1.5f, 0, 0)));
    right->setLocalPose(PxTransform(PxVec3(1.5f, 0, 0)));
    // Above the body: reaches the target only once the body has landed.
    PxShape* sensor = body->createShape(PxSphereGeometry(0.6f), *material, PxShapeFlag::eTRIGGER_SHAPE);
    // With the body at rest at y = 0.5 the sensor's centre is at 2.0 and its lowest point at 1.4,
    // below the target's top at 1.7. That point stays above the ground, so the target is the only
    // thing it meets.
    sensor->setLocalPose(PxTransform(PxVec3(0, 1.5f, 0)));
    // Mass properties are worked out from the attached shapes and their local poses, so this has
    // to follow both.
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 2);
    body->setSleepThreshold(0);
    scene->addActor(*body);
    actors.push_back(body);
    Step(150);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
    // Both boxes belong to one actor pair with the ground, so the shapes, not the actors, tell
    // their reports apart.
    bool leftFound = false, rightFound = false;
    for (const ContactEvent& e : recorder.contacts)
        if (e.events & PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            leftFound = leftFound || e.shapes[0] == left || e.shapes[1] == left;
            rightFound = rightFound || e.shapes[0] == right || e.shapes[1] == right;
        }
    EXPECT_TRUE(leftFound);
    EXPECT_TRUE(rightFound);
    ASSERT_EQ(recorder.triggers.size(), 1u);
    EXPECT_EQ(recorder.triggers[0].triggerShape, sensor);
    EXPECT_EQ(recorder.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(recorder.triggers[0].otherActor, target);
}

TEST_F(PhysXReports, BreaksThenContactsThenTriggers)
{
    PxRigidStatic* ground = Ground(PxFilterData(0x21c << 8, 0, 0, 0));
    PxRigidStatic* zone = physics->createRigidStatic(PxTransform(PxVec3(0, 1, 0)));
    // The zone covers y from 0 to 2, so the sphere below starts inside it while also sinking 0.01
    // into the ground. Both events are then due in the same single step.
    zone->createShape(PxBoxGeometry(1, 1, 1), *material, PxShapeFlag::eTRIGGER_SHAPE);
    scene->addActor(*zone);
    actors.push_back(zone);
    (void)ground;
    Body(PxSphereGeometry(0.5f), PxVec3(0, 0.49f, 0));
    PxConstraintInfo info;
    // Any pointer would do here; the test's own address serves as a mark to recognise the break
    // by.
    info.externalReference = this;
    // The break is reported by hand, so no joint has to be built and overloaded.
    scene->reportBrokenConstraint(info);
    Step();
    EXPECT_EQ(recorder.order, "bct");
    ASSERT_EQ(recorder.breaks.size(), 1u);
    EXPECT_EQ(recorder.breaks[0].externalReference, this);
}

TEST_F(PhysXReports, TheShaderRunsOncePerShapePairAndAgainAfterNewFilterData)
{
    Ground();
    // The ground is alone in the scene at this point, so the count starts just before the first
    // pair can form.
    gShaderCalls = 0;
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 0.5f, 0));
    ball->setSleepThreshold(0);
    Step(50);
    // Fifty steps of lasting contact still give one call: the shader's answer is kept for the
    // pair, not asked for again each step.
    EXPECT_EQ(gShaderCalls.load(), 1);
    FirstShape(ball)->setSimulationFilterData(PxFilterData(0, 0, 0x10, 0));
    Step(20);
    EXPECT_EQ(gShaderCalls.load(), 2);
    EXPECT_LT(ball->getGlobalPose().p.y, 0.0f) << "suppressed now: it falls through";
}

// --- the kit's refusals and bookkeeping ---------------------------------------------------------

using PhysXKit = PhysXFixture;

TEST_F(PhysXKit, BulletAllocatesThroughTheInstalledAllocator)
{
    Ground();
    Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 2, 0));
    Step(10);
    // A lower bound rather than an exact count, since how often the library allocates is its own
    // affair.
    EXPECT_GT(allocator.libraryAllocations.load(), 10);
    // Stop() checks that every allocation came back.
}

TEST_F(PhysXKit, ErrorLevelAndVersionChecks)
{
    // The level is a mask of the codes let through. The negative friction is reported under
    // another code, so it doesn't reach the error callback.
    foundation->setErrorLevel(PxErrorCode::eINVALID_OPERATION);
    physics->createMaterial(-1, 0, 0); // an invalid parameter: filtered out
    EXPECT_EQ(errors.Count(), 0u);
    foundation->setErrorLevel(PxErrorCode::eMASK_ALL);
    physics->createMaterial(-1, 0, 0);
    EXPECT_EQ(errors.Count(), 1u);
    EXPECT_EQ(PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale()), nullptr) << "one at a time";
    EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors), nullptr);
    EXPECT_EQ(PxCreateFoundation(0x03040000, allocator, errors), nullptr);
    // One error from the material and one from each of the three refused creations: 1 + 3 = 4.
    EXPECT_EQ(errors.Count(), 4u);
}

TEST_F(PhysXKit, RemovedActorsReportRemovalAndCanComeBack)
{
    Ground(PxFilterData(0x21c << 8, 0, 0, 0));
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 0.5f, 0));
    ball->setSleepThreshold(0);
    Step(3);
    recorder.Clear();
    scene->removeActor(*ball);
    // The actor leaves the scene at once, but the lost event is read only after the next step.
    EXPECT_EQ(ball->getScene(), nullptr);
    Step();
    ASSERT_EQ(recorder.contacts.size(), 1u);
    const ContactEvent& e = recorder.contacts[0];
    // Equality, not a bit test: the event must carry the lost bit and no other.
    EXPECT_EQ(e.events, PxPairFlag::eNOTIFY_TOUCH_LOST);
    int side = e.actors[0] == ball ? 0 : 1;
    EXPECT_TRUE(e.headerFlags &
                (side == 0 ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1));
    // The reference e points into this list and must not be used after the clear.
    recorder.Clear();
    scene->addActor(*ball);
    Step(2);
    ASSERT_FALSE(recorder.contacts.empty());
    EXPECT_TRUE(recorder.contacts[0].events & PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.5f, 0.02f);
}

TEST_F(PhysXKit, ActorsStayWhileTheSceneSimulatesOnAThread)
{
    ThreadDispatcher threads;
    // The fixture is already running with its own dispatcher, so it is taken down and started
    // again with the threaded one.
    Stop();
    Start(threads);
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 2, 0));
    scene->simulate(kDt);
    // This call and the two after it come between simulate and fetchResults. Each is refused with
    // one error, which gives the count of 3, and the ball is still in the scene afterwards.
    ball->release();
    scene->removeActor(*ball);
    scene->simulate(kDt);
    // Passing true waits for the worker threads, so the checks below don't race with the step.
    EXPECT_TRUE(scene->fetchResults(true));
    EXPECT_EQ(errors.Count(), 3u);
    EXPECT_EQ(ball->getScene(), scene);
    // The scene uses the local dispatcher, so it has to be gone before threads leaves scope at the
    // end of the test.
    Stop();
}

TEST_F(PhysXKit, SecondSceneIsRefused)
{
    // The description has its dispatcher and filter shader, so the scene that already exists is
    // the only reason left to refuse it.
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.cpuDispatcher = &inlineDispatcher;
    desc.filterShader = TestShader;
    EXPECT_EQ(physics->createScene(desc), nullptr);
    ASSERT_EQ(errors.Count(), 1u);
    EXPECT_EQ(errors.codes[0], PxErrorCode::eINVALID_OPERATION);
}

TEST_F(PhysXKit, FlagsAreStoredAndReadBack)
{
    // Only one scene may exist at a time, so the fixture's own is released first. The pointer is
    // cleared so that it doesn't dangle until the new scene is stored.
    scene->release();
    scene = nullptr;
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.cpuDispatcher = &inlineDispatcher;
    desc.filterShader = TestShader;
    desc.flags = PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE | PxSceneFlag::eENABLE_PCM;
    scene = physics->createScene(desc);
    ASSERT_NE(scene, nullptr);
    // The whole mask is compared, so an extra flag fails the test just as a lost one does.
    EXPECT_EQ(scene->getFlags(), 0x214u);
    // Nothing here sets this value; it comes from the description's default, which is derived from
    // the tolerances scale.
    EXPECT_FLOAT_EQ(scene->getBounceThresholdVelocity(), 2.0f);
}

} // namespace
} // namespace physxtest
