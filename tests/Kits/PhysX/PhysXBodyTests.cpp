// The physics kit's bodies and materials: mass properties from shapes,
// frozen rotation axes, combine modes and the bounce threshold, kinematic
// targets, and the refusal of values the rigid-body library must not see.

#include "PhysXTestSupport.h"

#include <cmath>
#include <functional>

namespace physxtest
{
namespace
{
using PhysXMass = PhysXFixture;

// The tolerance holds for each component, not for the distance between the vectors.
void ExpectVec(const PxVec3& got, const PxVec3& want, float tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST_F(PhysXMass, BoxInertiaIsAnalyticAndTakenAboutAFixedCentre)
{
    PxRigidDynamic* b = physics->createRigidDynamic(PxTransform());
    actors.push_back(b);
    b->createShape(PxBoxGeometry(1, 0.5f, 0.5f), *material); // 2 x 1 x 1
    // Neither a trigger nor a query-only shape counts.
    PxShape* trigger = b->createShape(PxSphereGeometry(3), *material, PxShapeFlag::eTRIGGER_SHAPE);
    trigger->setLocalPose(PxTransform(PxVec3(5, 0, 0)));
    PxShape* query = b->createShape(PxBoxGeometry(2, 2, 2), *material, PxShapeFlag::eSCENE_QUERY_SHAPE);
    query->setLocalPose(PxTransform(PxVec3(0, -4, 0)));

    // The 2 is the total mass. updateMassAndInertia, used in the next test, takes a density
    // instead.
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*b, 2));
    const float m = 2, a = 2, bb = 1, c = 1;
    EXPECT_FLOAT_EQ(b->getMass(), 2);
    // The centre stays at the origin only if the trigger at x 5 and the query box at y -4 add no
    // mass.
    ExpectVec(b->getCMassLocalPose().p, PxVec3(), 1e-6f);
    // Gives 2/12 * 2 = 0.333 about x and 2/12 * 5 = 0.833 about y and z.
    ExpectVec(b->getMassSpaceInertiaTensor(),
              PxVec3(m / 12 * (bb * bb + c * c), m / 12 * (a * a + c * c), m / 12 * (a * a + bb * bb)), 1e-5f);

    // About (0.5, 0, 0): the parallel-axis term m d^2 on y and z.
    PxVec3 centre(0.5f, 0, 0);
    // A given centre is used as it is, not averaged with the computed one. The shift along x adds
    // 2 * 0.25 = 0.5 to y and z, making 1.333, and leaves x at 0.333.
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*b, 2, &centre));
    ExpectVec(b->getCMassLocalPose().p, centre, 1e-6f);
    ExpectVec(b->getMassSpaceInertiaTensor(), PxVec3(m / 12 * 2, m / 12 * 5 + m * 0.25f, m / 12 * 5 + m * 0.25f),
              1e-5f);
}

TEST_F(PhysXMass, TwoShapesGiveTheCombinedCentreAndPrincipalAxes)
{
    PxRigidDynamic* b = physics->createRigidDynamic(PxTransform());
    actors.push_back(b);
    // Two unit cubes side by side along a diagonal of the xy plane.
    const float s = std::sqrt(0.5f);
    PxShape* one = b->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    PxShape* two = b->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    // The cubes are turned along with the diagonal, so they meet face to face: their centres lie 1
    // apart, the length of (s, s, 0).
    PxQuat turn(float(M_PI / 4), PxVec3(0, 0, 1));
    one->setLocalPose(PxTransform(PxVec3(1 + s * 0, 2, 0) - PxVec3(s, s, 0) * 0.5f, turn));
    two->setLocalPose(PxTransform(PxVec3(1, 2, 0) + PxVec3(s, s, 0) * 0.5f, turn));
    ASSERT_TRUE(PxRigidBodyExt::updateMassAndInertia(*b, 3)); // density 3: mass 6
    EXPECT_NEAR(b->getMass(), 6, 1e-5f);
    ExpectVec(b->getCMassLocalPose().p, PxVec3(1, 2, 0), 1e-5f);
    // In the principal frame it is a 2 x 1 x 1 box of mass 6: along the
    // diagonal m/12 (1 + 1), across it m/12 (4 + 1).
    PxVec3 inertia = b->getMassSpaceInertiaTensor();
    PxQuat axes = b->getCMassLocalPose().q;
    PxVec3 diagonal = turn.rotate(PxVec3(1, 0, 0));
    for (int k = 0; k < 3; ++k)
    {
        // The library may return the principal axes in any order and with either sign, so each is
        // recognised by its direction, and the absolute value accepts both signs. Mass 6 gives
        // 6/12 * 2 = 1 along the diagonal and 6/12 * 5 = 2.5 across it.
        PxVec3 axis = axes.rotate(PxVec3(k == 0, k == 1, k == 2));
        bool along = std::fabs(axis.dot(diagonal)) > 0.999f;
        EXPECT_NEAR(inertia[k], along ? 1.0f : 2.5f, 1e-4f) << "axis " << k;
    }
}

TEST_F(PhysXMass, AZeroInertiaComponentFreezesThatAxis)
{
    // Without gravity and, below, without damping, the torque alone sets the angular velocity, so
    // the values can be compared closely.
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* b = Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 5, 0), 1);
    b->setAngularDamping(0);
    // PhysX reads a zero component as infinite inertia, so that axis cannot turn.
    b->setMassSpaceInertiaTensor(PxVec3(0, 1, 1));
    b->addTorque(PxVec3(10, 0, 0));
    Step();
    EXPECT_EQ(b->getAngularVelocity(), PxVec3()) << "a torque about the frozen axis changes nothing";
    b->addTorque(PxVec3(0, 10, 0));
    Step();
    // With inertia 1, one step of torque 10 adds exactly 10 times the step length.
    EXPECT_NEAR(b->getAngularVelocity().y, 10 * kDt, 1e-5f);
    EXPECT_EQ(b->getAngularVelocity().x, 0.0f);
}

TEST_F(PhysXMass, MovingTheCentreOfMassKeepsTheActorAndItsShapesInPlace)
{
    PxRigidDynamic* b = physics->createRigidDynamic(PxTransform(PxVec3(0, 5, 0)));
    actors.push_back(b);
    PxShape* box = b->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    box->setLocalPose(PxTransform(PxVec3(2, 0, 0)));
    // A factor of 1 gives the bounds without enlargement.
    PxBounds3 before = box->getWorldBounds(1);
    PxQuat turn(0.7f, PxVec3(0, 1, 0));
    // Moves and turns the mass frame only. A kit that tracks the body by its centre of mass has to
    // correct for this, or the actor's pose and the shape's bounds would jump.
    b->setCMassLocalPose(PxTransform(PxVec3(2, 0, 0), turn));
    ExpectVec(b->getGlobalPose().p, PxVec3(0, 5, 0), 1e-5f);
    PxBounds3 after = box->getWorldBounds(1);
    ExpectVec(after.minimum, before.minimum, 1e-5f);
    ExpectVec(after.maximum, before.maximum, 1e-5f);
    // Gravity through the centre of mass: it falls without turning.
    scene->addActor(*b);
    Step(20);
    // Gravity applied at the actor's origin, 2 m from the box, would turn the body and swing it
    // sideways.
    EXPECT_NEAR(b->getGlobalPose().p.x, 0, 1e-4f);
    EXPECT_LT(b->getGlobalPose().p.y, 5.0f);
    EXPECT_NEAR(b->getAngularVelocity().magnitude(), 0, 1e-5f);
}

// --- materials ---------------------------------------------------------------------------

struct BounceCase
{
    // Becomes part of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    float ball, ground;
    PxCombineMode::Enum ballMode, groundMode;
    // The rebound speed divided by the impact speed.
    float expected;
};

class PhysXMaterials : public PhysXFixture, public ::testing::WithParamInterface<BounceCase>
{
};

// Steps the falling ball; returns the impact speed (the approach speed in
// the step of the first contact, after that step's gravity) and the largest
// rebound speed after it.
std::pair<float, float> Bounce(PhysXFixture& f, PxRigidDynamic* ball, int steps)
{
    float impact = 0, rebound = 0;
    for (int i = 0; i < steps; ++i)
    {
        float before = ball->getLinearVelocity().y;
        f.scene->simulate(PhysXFixture::kDt);
        f.scene->fetchResults(true);
        float after = ball->getLinearVelocity().y;
        // In free fall the velocity drops with every step, so the first step that leaves it higher
        // than before is the one with the contact. A ball that never lands returns 0 for both
        // speeds.
        if (impact == 0 && before < 0 && after > before)
            impact = -before;
        // Takes in the contact step itself. Gravity slows the ball afterwards, so the largest
        // value is the speed at which it left the ground.
        if (impact > 0)
            rebound = std::max(rebound, after);
    }
    return {impact, rebound};
}

TEST_P(PhysXMaterials, ReboundFollowsTheCombinedRestitution)
{
    const BounceCase& c = GetParam();
    PxMaterial* ballMaterial = physics->createMaterial(0.5f, 0.5f, c.ball);
    ballMaterial->setRestitutionCombineMode(c.ballMode);
    material->setRestitution(c.ground);
    material->setRestitutionCombineMode(c.groundMode);
    Ground();
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 3, 0), 1, {}, ballMaterial);
    ballMaterial->release(); // the shape keeps it
    auto [impact, rebound] = Bounce(*this, ball, 60);
    // The ball falls 2.5 m and lands at about 7 m/s. The check proves that it landed, and fast
    // enough to be well above the bounce threshold of 2.
    ASSERT_GT(impact, 5.0f);
    // The margin is 2 % plus a small constant, 0.014 for an expected 0.6, far below the gap
    // between the results of different modes.
    EXPECT_NEAR(rebound / impact, c.expected, 0.02f * c.expected + 0.002f);
}

// When the two materials name different modes, the stronger one wins, in the order average,
// minimum, multiply, maximum. The cases set different modes on the two sides to show this: average
// against multiply gives 0.8 * 0.5 = 0.4, and maximum against minimum gives 0.8.
INSTANTIATE_TEST_SUITE_P(
    Modes, PhysXMaterials,
    ::testing::Values(BounceCase{"average", 0.8f, 0.4f, PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.6f},
                      BounceCase{"minimum", 0.8f, 0.4f, PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.4f},
                      BounceCase{"multiply", 0.8f, 0.5f, PxCombineMode::eAVERAGE, PxCombineMode::eMULTIPLY, 0.4f},
                      BounceCase{"maximum", 0.8f, 0.4f, PxCombineMode::eMAX, PxCombineMode::eMIN, 0.8f}),
    [](const ::testing::TestParamInfo<BounceCase>& info) { return std::string(info.param.name); });

struct FrictionCase
{
    const char* name;
    float box, ground;
    PxCombineMode::Enum boxMode, groundMode;
    // The combined friction coefficient, which times g gives the deceleration.
    float expected;
};

class PhysXFriction : public PhysXFixture, public ::testing::WithParamInterface<FrictionCase>
{
};

TEST_P(PhysXFriction, ASlidingBoxSlowsAtTheCombinedFrictionTimesG)
{
    const FrictionCase& c = GetParam();
    PxMaterial* boxMaterial = physics->createMaterial(c.box, c.box, 0);
    boxMaterial->setFrictionCombineMode(c.boxMode);
    // Only the dynamic value of the ground matters, because the box slides for the whole
    // measurement.
    material->setDynamicFriction(c.ground);
    material->setFrictionCombineMode(c.groundMode);
    Ground();
    PxRigidDynamic* box = Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.5f, 0), 1, {}, boxMaterial);
    boxMaterial->release();
    box->setLinearVelocity(PxVec3(8, 0, 0));
    // Lets the contact settle before the first speed is taken.
    Step(5);
    float v0 = box->getLinearVelocity().x;
    Step(10);
    float v1 = box->getLinearVelocity().x;
    // A box that had stopped would show too small a deceleration. Even at friction 0.6 the 15
    // steps take less than 2 of the 8 m/s.
    ASSERT_GT(v1, 0.0f) << "still sliding";
    // The solver's friction per contact point lands within a few per cent of
    // mu g; the modes' values lie 25 % or more apart.
    EXPECT_NEAR((v0 - v1) / (10 * kDt), c.expected * 9.81f, 0.06f * c.expected * 9.81f);
}

// Follows the same order of modes: multiply beats minimum, 0.5 * 0.6 = 0.3 where the minimum would
// be 0.5, and maximum beats average.
INSTANTIATE_TEST_SUITE_P(
    Modes, PhysXFriction,
    ::testing::Values(FrictionCase{"average", 0.2f, 0.6f, PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.4f},
                      FrictionCase{"minimum", 0.2f, 0.6f, PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.2f},
                      FrictionCase{"multiply", 0.5f, 0.6f, PxCombineMode::eMULTIPLY, PxCombineMode::eMIN, 0.3f},
                      FrictionCase{"maximum", 0.2f, 0.6f, PxCombineMode::eAVERAGE, PxCombineMode::eMAX, 0.6f}),
    [](const ::testing::TestParamInfo<FrictionCase>& info) { return std::string(info.param.name); });

using PhysXBounce = PhysXFixture;

TEST_F(PhysXBounce, BelowTheBounceThresholdTheBallDoesNotBounce)
{
    material->setRestitution(1);
    Ground();
    // Impact at about 1.4 m/s, below the threshold of 2.
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 0.6f, 0));
    auto [impact, rebound] = Bounce(*this, ball, 30);
    // The lower limit proves that the ball fell and touched the ground, the upper one that it
    // stayed under the threshold.
    ASSERT_GT(impact, 1.0f);
    ASSERT_LT(impact, 2.0f);
    // Restitution 1 would send it back at the impact speed; what is left is
    // the push out of the penetration.
    EXPECT_LT(rebound, 0.1f * impact);
}

// --- kinematic targets -------------------------------------------------------------------------

using PhysXKinematic = PhysXFixture;

TEST_F(PhysXKinematic, TargetsPushADynamicBoxAndTheContactDoesNotMoveIt)
{
    Ground();
    PxRigidDynamic* box = Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(1.2f, 0.5f, 0), 1);
    PxRigidDynamic* pusher = Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.5f, 0), 1);
    // From here on the body ignores forces and contacts and follows its targets.
    pusher->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    Step(20);
    for (int i = 1; i <= 60; ++i)
    {
        PxTransform target(PxVec3(i * 0.02f, 0.5f, 0));
        pusher->setKinematicTarget(target);
        Step();
        // Compared exactly: a kinematic body takes over the target pose itself, so neither
        // rounding nor the pushed box may move it.
        ASSERT_EQ(pusher->getGlobalPose().p, target.p) << "step " << i;
        ASSERT_EQ(pusher->getGlobalPose().q, target.q);
    }
    // Each target lies 0.02 m further on, and a step lasts 0.02 s.
    EXPECT_NEAR(pusher->getLinearVelocity().x, 1.0f, 1e-4f) << "the velocity that reaches the target in one step";
    // The pusher ends at x 1.2 and two half widths keep the centres 1 m apart, so the box should
    // be near 2.2; 1.8 leaves room for the solver.
    EXPECT_GT(box->getGlobalPose().p.x, 1.2f + 0.6f) << "pushed along";
}

// --- geometry, sweeping and waking ------------------------------------------------------------

using PhysXShapes = PhysXFixture;

TEST_F(PhysXShapes, CapsulesLieAlongLocalXAndBoundsFollowThePose)
{
    PxRigidStatic* a = physics->createRigidStatic(PxTransform(PxVec3(1, 2, 3)));
    actors.push_back(a);
    PxShape* capsule = a->createShape(PxCapsuleGeometry(0.5f, 1), *material);
    PxBounds3 b = capsule->getWorldBounds(1);
    // Along x the capsule reaches its half height of 1 plus the radius of 0.5, across it the
    // radius alone.
    ExpectVec(b.minimum, PxVec3(1 - 1.5f, 2 - 0.5f, 3 - 0.5f), 1e-5f);
    ExpectVec(b.maximum, PxVec3(1 + 1.5f, 2 + 0.5f, 3 + 0.5f), 1e-5f);
    // Turned -90 degrees about Z, as a Y-axis capsule collider places it.
    capsule->setLocalPose(PxTransform(PxQuat(float(-M_PI / 2), PxVec3(0, 0, 1))));
    // The factor scales the extents about the centre: 1.5 along y becomes 3, 0.5 becomes 1, and
    // the centre stays put.
    b = PxShapeExt::getWorldBounds(*capsule, 2);
    ExpectVec(b.getExtents(), PxVec3(1, 3, 1), 1e-5f);
    ExpectVec(b.getCenter(), PxVec3(1, 2, 3), 1e-5f);
}

struct SweepCase
{
    const char* name;
    PxSceneFlags sceneFlags;
    bool bodyFlag;
    // Passed as the last word of the ball's filter data. The values 0xC01 and 0x401 differ in the
    // bit 0x800 alone, so that is the bit the "no_pair_flag" case takes away.
    PxU32 pairFlags;
    bool stopped;
};

class PhysXSweep : public PhysXFixture, public ::testing::WithParamInterface<SweepCase>
{
public:
    // Starts the scene with the flags of the case, because PhysX wants the sweeping flag when a
    // scene is created, not later.
    void SetUp() override { Start(inlineDispatcher, GetParam().sceneFlags); }
};

TEST_P(PhysXSweep, AFastBallCrossesAThinWallUnlessAllThreeAskForSweeping)
{
    const SweepCase& c = GetParam();
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidStatic* wall = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    wall->createShape(PxBoxGeometry(0.05f, 5, 5), *material);
    scene->addActor(*wall);
    actors.push_back(wall);
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.1f), PxVec3(-3, 0, 0), 1, PxFilterData(0, 0, 0, c.pairFlags));
    ball->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, c.bodyFlag);
    // From x -3 the ball goes to 2, 7 and 12. The wall is 0.1 m thick at x 0, so no step ends in
    // contact with it and only a sweep between the poses can find it.
    ball->setLinearVelocity(PxVec3(250, 0, 0)); // 5 m a step
    Step(3);
    if (c.stopped)
        EXPECT_LT(ball->getGlobalPose().p.x, 0.0f);
    else
        EXPECT_GT(ball->getGlobalPose().p.x, 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Flags, PhysXSweep,
                         ::testing::Values(SweepCase{"all", PxSceneFlag::eENABLE_CCD, true, 0xC01, true},
                                           SweepCase{"no_scene_flag", 0, true, 0xC01, false},
                                           SweepCase{"no_body_flag", PxSceneFlag::eENABLE_CCD, false, 0xC01, false},
                                           SweepCase{"no_pair_flag", PxSceneFlag::eENABLE_CCD, true, 0x401, false}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

TEST_F(PhysXShapes, ASleepingBodyWakesWhenAnotherHitsIt)
{
    Ground();
    PxRigidDynamic* resting = Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0, 0.5f, 0));
    Step(100);
    ASSERT_TRUE(resting->isSleeping());
    PxRigidDynamic* falling = Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0.3f, 3, 0));
    // Keeps the falling box from going to sleep itself, so only the resting one changes state.
    falling->setSleepThreshold(0);
    bool woke = false;
    // The box drops 1.5 m onto the top of the resting one, which takes about 28 steps; 40 leaves
    // some to spare.
    for (int i = 0; i < 40 && !woke; ++i)
    {
        Step();
        woke = !resting->isSleeping();
    }
    EXPECT_TRUE(woke);
    // Putting a body to sleep by hand also clears its velocity.
    resting->putToSleep();
    EXPECT_TRUE(resting->isSleeping());
    EXPECT_EQ(resting->getLinearVelocity(), PxVec3());
}

// A 3 x 3 x 3 pile of touching boxes, and one box on its own beside it.
class PhysXPile : public PhysXFixture
{
protected:
    // Boxes are added by layer, then x, then z, so the index is layer * 9 + (i + 1) * 3 + (k + 1).
    // The tests rely on this order: 4 is the middle of the bottom layer, 13 the middle of the
    // pile, and 26, the last, a top corner.
    void Build()
    {
        Ground();
        for (int layer = 0; layer < 3; ++layer)
            for (int i = -1; i <= 1; ++i)
                for (int k = -1; k <= 1; ++k)
                    pile.push_back(Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(float(i), 0.5f + float(layer), float(k))));
        // Stands well clear of the pile, whose side ends at x 1.5, so it shares no contact and
        // forms an island of its own.
        lone = Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(6, 0.5f, 0));
    }
    int Asleep() const
    {
        return int(std::count_if(pile.begin(), pile.end(), [](PxRigidDynamic* b) { return b->isSleeping(); }));
    }
    std::vector<PxRigidDynamic*> pile;
    PxRigidDynamic* lone = nullptr;
};

TEST_F(PhysXPile, SleepsAsAWholeAndWakesAsAWholeWhenOneBoxIsPushed)
{
    Build();
    // The middle box rests for longer than the others, as the last box of a
    // pile to settle: the others wait for it rather than sleep on their own.
    pile[13]->setWakeCounter(1.0f);
    // One second of rest in steps of 0.02 s makes 50 steps, the earliest at which the pile may
    // sleep.
    const int restSteps = int(std::ceil(1.0f / kDt));
    int sleptAt = -1;
    for (int i = 1; i <= 300 && sleptAt < 0; ++i)
    {
        Step();
        int asleep = Asleep();
        // Checked after each step, since a pile that fell asleep box by box would look the same at
        // the end.
        ASSERT_TRUE(asleep == 0 || asleep == int(pile.size())) << asleep << " of the pile asleep at step " << i;
        if (asleep > 0)
            sleptAt = i;
    }
    ASSERT_GE(sleptAt, restSteps) << "the pile sleeps, and not before its boxes rested for their wake counter";
    EXPECT_TRUE(lone->isSleeping());
    for (int i = 0; i < 100; ++i)
    {
        Step();
        ASSERT_EQ(Asleep(), int(pile.size())) << "the library keeps the island asleep, step " << i;
    }
    // Pushes the top corner box. Its neighbours have to wake through the contacts, because nothing
    // is set on them directly.
    pile.back()->setLinearVelocity(PxVec3(2, 0, 0));
    Step();
    EXPECT_EQ(Asleep(), 0) << "the push wakes the whole pile in one step";
    EXPECT_TRUE(lone->isSleeping()) << "a box outside the pile's island sleeps on";
    for (PxRigidDynamic* b : pile)
        EXPECT_GT(b->getWakeCounter(), 0) << "a woken box rests for its wake counter again";
}

TEST_F(PhysXPile, ABoxThatNeverSleepsKeepsItsWholePileAwake)
{
    Build();
    // With a threshold of 0 the box never counts as resting, so the island it belongs to must not
    // sleep either.
    pile[4]->setSleepThreshold(0); // the middle of the bottom layer
    for (int i = 1; i <= 200; ++i)
    {
        Step();
        ASSERT_EQ(Asleep(), 0) << "step " << i;
    }
    EXPECT_TRUE(lone->isSleeping()) << "islands sleep on their own";
}

// --- refusals ----------------------------------------------------------------------------------

using PhysXErrors = PhysXFixture;

TEST_F(PhysXErrors, NonFiniteValuesAreRefusedAndChangeNothing)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    PxRigidDynamic* b = Body(PxSphereGeometry(0.5f), PxVec3(1, 2, 3));
    PxShape* shape = FirstShape(b);
    const PxTransform pose = b->getGlobalPose();
    struct Call
    {
        const char* name;
        std::function<void()> call;
    };
    // Covers setters, creation calls and the step itself. Besides nan and infinity there are
    // finite values out of range: a quaternion of length 2, a negative mass, inertia or radius,
    // and a box with a zero side. Creation calls must also return null.
    std::vector<Call> calls = {
        {"setGlobalPose", [&] { b->setGlobalPose(PxTransform(PxVec3(nan, 0, 0))); }},
        {"setGlobalPose quat", [&] { b->setGlobalPose(PxTransform(PxVec3(), PxQuat(0, 0, 0, 2))); }},
        {"setLinearVelocity", [&] { b->setLinearVelocity(PxVec3(inf, 0, 0)); }},
        {"setAngularVelocity", [&] { b->setAngularVelocity(PxVec3(0, nan, 0)); }},
        {"setMass", [&] { b->setMass(-1); }},
        {"setMass nan", [&] { b->setMass(nan); }},
        {"setMassSpaceInertiaTensor", [&] { b->setMassSpaceInertiaTensor(PxVec3(1, -1, 1)); }},
        {"setCMassLocalPose", [&] { b->setCMassLocalPose(PxTransform(PxVec3(0, inf, 0))); }},
        {"addForce", [&] { b->addForce(PxVec3(nan, 0, 0)); }},
        {"setLinearDamping", [&] { b->setLinearDamping(nan); }},
        {"setLocalPose", [&] { shape->setLocalPose(PxTransform(PxVec3(0, 0, nan))); }},
        {"setGeometry", [&] { shape->setGeometry(PxSphereGeometry(-1)); }},
        {"createShape", [&] { EXPECT_EQ(b->createShape(PxBoxGeometry(1, 0, 1), *material), nullptr); }},
        {"createShape capsule", [&] { EXPECT_EQ(b->createShape(PxCapsuleGeometry(inf, 1), *material), nullptr); }},
        {"createRigidDynamic",
         [&] { EXPECT_EQ(physics->createRigidDynamic(PxTransform(PxVec3(inf, 0, 0))), nullptr); }},
        {"createMaterial", [&] { EXPECT_EQ(physics->createMaterial(nan, 0, 0), nullptr); }},
        {"setGravity", [&] { scene->setGravity(PxVec3(0, nan, 0)); }},
        {"simulate", [&] { scene->simulate(nan); }},
    };
    for (const Call& c : calls)
    {
        // Errors add up over the calls, so each call is measured against the count just before it.
        size_t before = errors.Count();
        c.call();
        // Exactly one report: a silent refusal fails here, and so does a call that reports the
        // same value twice.
        ASSERT_EQ(errors.Count(), before + 1) << c.name;
        EXPECT_EQ(errors.codes.back(), PxErrorCode::eINVALID_PARAMETER) << c.name;
        EXPECT_FALSE(errors.messages.back().empty()) << c.name;
    }
    // The refused setters must leave the values from before, not a zero or a partly written
    // vector.
    EXPECT_EQ(b->getGlobalPose(), pose);
    EXPECT_EQ(b->getLinearVelocity(), PxVec3());
    EXPECT_FLOAT_EQ(b->getMass(), 1);
    EXPECT_EQ(shape->getLocalPose(), PxTransform());
    EXPECT_EQ(scene->getGravity(), PxVec3(0, -9.81f, 0));
    // A bad value that had slipped in unseen would spread to the pose within these steps.
    Step(5);
    EXPECT_TRUE(b->getGlobalPose().p.isFinite());
}

TEST_F(PhysXErrors, The65536thMaterialIsRefusedAndTheFirstIsNumberZero)
{
    // The fixture's own material already counts towards the limit, so the loop makes one fewer
    // than PX_MAX_MATERIALS.
    std::vector<PxMaterial*> made;
    while (physics->getNbMaterials() < PX_MAX_MATERIALS)
        made.push_back(physics->createMaterial(0.1f, 0.1f, 0));
    PxMaterial* first = nullptr;
    physics->getMaterials(&first, 1);
    // The fixture made its material before any of these, so it has to come first in the list.
    EXPECT_EQ(first, material);
    // Filling up to the limit must raise no error, so that the single one below belongs to the
    // refused material.
    EXPECT_EQ(errors.Count(), 0u);
    EXPECT_EQ(physics->createMaterial(0.1f, 0.1f, 0), nullptr);
    ASSERT_EQ(errors.Count(), 1u);
    EXPECT_NE(errors.messages[0].find("65535"), std::string::npos);
    // Releases only what the loop made; the fixture's material is not in this list.
    for (PxMaterial* m : made)
        m->release();
}

} // namespace
} // namespace physxtest
