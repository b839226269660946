/*
 * Checks the pulley joint's rope arithmetic and the gear joint's coupling, along with the lifetime
 * rules that tie a gear to the two joints it refers to. The pulley tests call the solver phases
 * directly on a pair of hanging bodies. The gear tests run in a real b2World, because creation,
 * refusal and destruction depend on the world's joint list and the bodies' edge lists. There the
 * hinges or sliders must exist before the gear is defined, and destroying one of them takes its
 * gears along.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/PulleyJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "tests/Runtime/Core/Log/LogTestSupport.h"
#include "tests/Runtime/Physics2D/Solver/JointRig.h"

namespace orvex
{
namespace
{
using namespace solvertest;

// Body A hangs 3 below ground point (-2, 5), body B 3 below (2, 5).
struct PulleyRig
{
    // Both sides hang straight down at their stated length of 3, so the joint starts without
    // error. A test moves the bodies afterwards and so creates a known one.
    explicit PulleyRig(float ratio, b2BodyType typeA = b2_dynamicBody)
    {
        a = rig.Add(typeA, b2Vec2(-2, 2));
        b = rig.Add(b2_dynamicBody, b2Vec2(2, 2));
        def.bodyA = a;
        def.bodyB = b;
        def.groundAnchorA.Set(-2, 5);
        def.groundAnchorB.Set(2, 5);
        def.lengthA = 3.0f;
        def.lengthB = 3.0f;
        def.ratio = ratio;
        joint = rig.Create<b2PulleyJoint>(def);
    }
    JointRig rig;
    b2Body* a;
    b2Body* b;
    b2PulleyJointDef def;
    b2PulleyJoint* joint;
};

TEST(PulleyJointTest, WithRatioTwoShorteningSideAByOneLengthensSideBByAHalf)
{
    PulleyRig p(2.0f, b2_staticBody);
    // The constant is lengthA + ratio * lengthB, here 3 + 2 * 3 = 9. It is fixed at creation, so
    // moving body A afterwards shows up as an error.
    EXPECT_FLOAT_EQ(p.joint->constant, 9.0f);
    p.a->SetTransform(b2Vec2(-2, 3), 0.0f);
    b2SolverData& data = p.rig.Load();
    p.joint->InitVelocityConstraints(data);
    // One iteration moves the whole way, past the maximum correction.
    EXPECT_FALSE(p.joint->SolvePositionConstraints(data));
    // Side A is now 2 long, so side B must be (9 - 2) / 2 = 3.5, which puts the body at 5 - 3.5 =
    // 1.5. Body A is static and leaves the whole correction to B.
    EXPECT_NEAR(data.positions[1].c.y, 1.5f, 1e-5f);
    EXPECT_TRUE(p.joint->SolvePositionConstraints(data));
    EXPECT_EQ(data.positions[1].c.x, 2.0f);
}

TEST(PulleyJointTest, TheVelocitySolveMovesTheSidesInTheRatio)
{
    PulleyRig p(2.0f);
    p.a->linearVelocity.Set(0.0f, -1.0f);
    b2SolverData& data = p.rig.Load();
    p.joint->InitVelocityConstraints(data);
    p.joint->SolveVelocityConstraints(data);
    // Side A lengthens at the rate of side B shortening twice over.
    float rateA = -data.velocities[0].v.y;
    float rateB = -data.velocities[1].v.y;
    // The inverse masses give 1/4 + 4 * 1/4 = 1.25, so the impulse is 0.8. Side A then lengthens
    // at 0.8 while side B shortens at 0.4.
    EXPECT_NEAR(rateA + 2.0f * rateB, 0.0f, 1e-6f);
    EXPECT_GT(rateA, 0.0f);
    EXPECT_EQ(p.joint->GetReactionTorque(60.0f), 0.0f);
    // The force is the impulse along side B's downward direction without the ratio: 0.8 * 60 = 48,
    // pointing down.
    EXPECT_FLOAT_EQ(p.joint->GetReactionForce(60.0f).y, -60.0f * p.joint->impulse);
}

TEST(PulleyJointTest, ARopeSideOfAtMostTheShortestSegmentPullsNothing)
{
    PulleyRig p(1.0f);
    // This leaves side A only 5 - 4.96 = 0.04 long. The direction of so short a side is
    // unreliable, so the joint zeroes it and body A feels no rope.
    p.a->SetTransform(b2Vec2(-2, 4.96f), 0.0f);
    p.a->linearVelocity.Set(0.0f, -1.0f);
    p.b->linearVelocity.Set(0.0f, -1.0f);
    b2SolverData& data = p.rig.Load();
    p.joint->InitVelocityConstraints(data);
    EXPECT_EQ(p.joint->uA, b2Vec2(0, 0));
    p.joint->SolveVelocityConstraints(data);
    EXPECT_FLOAT_EQ(data.velocities[0].v.y, -1.0f);
    // Side B alone is pulled, against the pair's mass (A's mass stays in it).
    EXPECT_FLOAT_EQ(data.velocities[1].v.y, -0.5f);
    // Moving the origin to (1, 1) subtracts it from the ground points, which are held in world
    // coordinates and do not follow any body.
    p.joint->ShiftOrigin(b2Vec2(1, 1));
    EXPECT_EQ(p.joint->groundAnchorA, b2Vec2(-3, 4));
    EXPECT_EQ(p.joint->groundAnchorB, b2Vec2(1, 4));
}

// Two wheels hinged to a static ground, geared.
struct GearRig
{
    // The world and the wheel shape have initialisers in the class and are ready before this body
    // runs. The left wheel is turned by 0.2 against a reference of 0.1, so its joint angle starts
    // at 0.1 and the gear has a nonzero sum to keep.
    GearRig()
    {
        ground = MakeBody(&world, b2_staticBody, b2Vec2(0, 0));
        left = MakeBody(&world, b2_dynamicBody, b2Vec2(-2, 0), 0.2f);
        right = MakeBody(&world, b2_dynamicBody, b2Vec2(2, 0));
        AddShape(left, wheel);
        AddShape(right, wheel);
        hingeLeft = Hinge(left, b2Vec2(-2, 0), 0.1f);
        hingeRight = Hinge(right, b2Vec2(2, 0), 0.0f);
    }
    // The ground lies unrotated at the origin, so a world point serves directly as its local
    // anchor. The wheel's own anchor stays at its centre.
    b2RevoluteJoint* Hinge(b2Body* body, b2Vec2 at, float referenceAngle)
    {
        b2RevoluteJointDef def;
        def.bodyA = ground;
        def.bodyB = body;
        def.localAnchorA = at;
        def.referenceAngle = referenceAngle;
        return static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
    }
    // The definition's own bodies stay null: the gear does not use them.
    b2GearJointDef GearDef(b2Joint* j1, b2Joint* j2, float ratio = 1.0f)
    {
        b2GearJointDef def;
        def.joint1 = j1;
        def.joint2 = j2;
        def.ratio = ratio;
        return def;
    }

    b2World world{b2Vec2(0, -10)};
    b2CircleShape wheel = Circle(0.5f);
    b2Body* ground;
    b2Body* left;
    b2Body* right;
    b2RevoluteJoint* hingeLeft;
    b2RevoluteJoint* hingeRight;
};

TEST(GearJointTest, TwoGearedHingesKeepTheSumOfTheirAngles)
{
    GearRig g;
    b2GearJointDef def = g.GearDef(g.hingeLeft, g.hingeRight);
    auto* gear = static_cast<b2GearJoint*>(g.world.CreateJoint(&def));
    ASSERT_NE(gear, nullptr);
    // The gear takes the second body of each joint as its moving body and the first as the
    // reference, so the order of bodies in Hinge matters.
    EXPECT_EQ(gear->bodyA, g.left);
    EXPECT_EQ(gear->bodyB, g.right);
    EXPECT_EQ(gear->bodyC, g.ground);
    const float sum = g.hingeLeft->GetJointAngle() + g.hingeRight->GetJointAngle();
    EXPECT_NEAR(sum, 0.1f, 1e-6f);
    EXPECT_NEAR(gear->constant, 0.1f, 1e-6f);
    // Only the right wheel is driven. The left one has to turn backwards through the gear to keep
    // the sum.
    g.hingeRight->EnableMotor(true);
    g.hingeRight->SetMotorSpeed(3.0f);
    g.hingeRight->SetMaxMotorTorque(50.0f);
    for (int i = 0; i < 600; ++i)
    {
        g.world.Step(JointRig::kDt, 8, 3);
        ASSERT_NEAR(g.hingeLeft->GetJointAngle() + g.hingeRight->GetJointAngle(), sum, 0.01f) << i;
    }
    // Guards against an empty pass: a jammed pair would keep its sum as well.
    EXPECT_GT(g.hingeRight->GetJointAngle(), 5.0f);
}

TEST(GearJointTest, AHingeGearedToASliderCouplesAngleAndTranslation)
{
    GearRig g;
    b2Body* slider = MakeBody(&g.world, b2_dynamicBody, b2Vec2(0, 3));
    AddShape(slider, g.wheel);
    b2PrismaticJointDef prismatic;
    prismatic.bodyA = g.ground;
    prismatic.bodyB = slider;
    // The anchor matches the slider's position, so the translation starts at 0. With the hinge
    // also at 0, angle + 2 * translation must remain 0.
    prismatic.localAnchorA.Set(0, 3);
    prismatic.localAxisA.Set(1, 0);
    b2Joint* slide = g.world.CreateJoint(&prismatic);
    b2GearJointDef def = g.GearDef(g.hingeRight, slide, 2.0f);
    auto* gear = static_cast<b2GearJoint*>(g.world.CreateJoint(&def));
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->typeB, e_prismaticJoint);
    // Without gravity or a motor, the slider's initial velocity is the only thing that drives the
    // pair.
    g.world.gravity.SetZero();
    slider->linearVelocity.Set(1.0f, 0.0f);
    for (int i = 0; i < 120; ++i)
        g.world.Step(JointRig::kDt, 8, 3);
    auto* slideJoint = static_cast<b2PrismaticJoint*>(slide);
    EXPECT_NEAR(g.hingeRight->GetJointAngle() + 2.0f * slideJoint->GetJointTranslation(), 0.0f, 0.01f);
    EXPECT_GT(std::fabs(slideJoint->GetJointTranslation()), 0.1f);
}

TEST(GearJointTest, ThePositionSolveAlwaysReportsSuccess)
{
    GearRig g;
    b2GearJointDef def = g.GearDef(g.hingeLeft, g.hingeRight);
    b2Joint* gear = g.world.CreateJoint(&def);
    // No island is built here, so the indices by which the joint finds its bodies in the arrays
    // are set by hand. They must match the order of the positions below.
    g.ground->islandIndex = 0;
    g.left->islandIndex = 1;
    g.right->islandIndex = 2;
    b2Position positions[3] = {{g.ground->sweep.c, 0.0f}, {g.left->sweep.c, 2.0f}, {g.right->sweep.c, 1.0f}};
    b2Velocity velocities[3];
    b2SolverData data;
    data.step.dt = JointRig::kDt;
    data.positions = positions;
    data.velocities = velocities;
    gear->InitVelocityConstraints(data);
    // The solve returns true although it starts from a large error, so a caller cannot use a
    // gear's result to judge whether it has converged.
    EXPECT_TRUE(gear->SolvePositionConstraints(data));
    // The error is 1.9 + 1.0 - 0.1: half of it on each wheel, both of
    // equal inertia.
    EXPECT_NEAR(positions[1].a, 2.0f - 1.4f, 1e-5f);
    EXPECT_NEAR(positions[2].a, 1.0f - 1.4f, 1e-5f);
}

TEST(GearJointTest, GearsOverOtherKindsNullOrForeignJointsAreRefused)
{
    GearRig g;
    b2WeldJointDef weld;
    weld.bodyA = g.left;
    weld.bodyB = g.right;
    b2Joint* weldJoint = g.world.CreateJoint(&weld);
    b2World other(b2Vec2(0, 0));
    b2Body* o1 = MakeBody(&other, b2_staticBody, b2Vec2());
    b2Body* o2 = MakeBody(&other, b2_dynamicBody, b2Vec2());
    b2RevoluteJointDef foreignDef;
    foreignDef.bodyA = o1;
    foreignDef.bodyB = o2;
    b2Joint* foreign = other.CreateJoint(&foreignDef);
    // Taken before the attempts so that a refused gear can be shown to leave no count and no edge
    // behind.
    const int32_t joints = g.world.jointCount;
    b2JointEdge* leftHead = g.left->jointList;
    // A joint of an unsupported kind and a null are tried in both places, followed by a hinge from
    // another world.
    for (auto pair : {std::pair<b2Joint*, b2Joint*>{g.hingeLeft, weldJoint},
                      {weldJoint, g.hingeRight},
                      {nullptr, g.hingeRight},
                      {g.hingeLeft, nullptr},
                      {g.hingeLeft, foreign}})
    {
        b2GearJointDef def = g.GearDef(pair.first, pair.second);
        EXPECT_EQ(g.world.CreateJoint(&def), nullptr);
    }
    EXPECT_EQ(g.world.jointCount, joints);
    EXPECT_EQ(g.left->jointList, leftHead);
    EXPECT_EQ(other.jointCount, 1);
}

TEST(GearJointTest, DestroyingACoupledJointDestroysTheGearFirst)
{
    GearRig g;
    b2GearJointDef def = g.GearDef(g.hingeLeft, g.hingeRight);
    g.world.CreateJoint(&def);
    // The second gear swaps the two hinges, so the one destroyed below is the first joint of one
    // gear and the second joint of the other. Both places have to be searched.
    def = g.GearDef(g.hingeRight, g.hingeLeft);
    g.world.CreateJoint(&def);
    ASSERT_EQ(g.world.jointCount, 4);
    g.world.DestroyJoint(g.hingeRight);
    // Of the four joints only the left hinge remains. A gear points to both of its joints, so it
    // cannot be allowed to outlive either.
    EXPECT_EQ(g.world.jointCount, 1);
    EXPECT_EQ(g.world.jointList, g.hingeLeft);
    EXPECT_EQ(g.left->jointList->joint, g.hingeLeft);
    EXPECT_EQ(g.left->jointList->next, nullptr);
    EXPECT_EQ(g.right->jointList, nullptr);
}

TEST(GearJointTest, DestroyingABodyUnderAGearLeavesNoJointBehind)
{
    GearRig g;
    b2Body* slider = MakeBody(&g.world, b2_dynamicBody, b2Vec2(0, 3));
    b2PrismaticJointDef prismatic;
    prismatic.bodyA = g.left;
    prismatic.bodyB = slider;
    b2Joint* slide = g.world.CreateJoint(&prismatic);
    b2GearJointDef def = g.GearDef(g.hingeLeft, slide);
    g.world.CreateJoint(&def);
    def = g.GearDef(slide, g.hingeLeft);
    g.world.CreateJoint(&def);
    // The left wheel carries the hinge, the slider's base and both gears.
    g.world.DestroyBody(g.left);
    EXPECT_EQ(g.world.jointCount, 1);
    EXPECT_EQ(g.world.jointList, g.hingeRight);
    // The slider outlives the wheel as a body, but its edges to the slide and to both gears must
    // be gone.
    EXPECT_EQ(slider->jointList, nullptr);
    EXPECT_EQ(g.ground->jointList->joint, g.hingeRight);
    EXPECT_EQ(g.ground->jointList->next, nullptr);
}
} // namespace
} // namespace orvex
