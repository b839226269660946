/*
 * Checks the text that joints write when dumped, which is C++ source that would recreate them.
 * DumpRig creates a joint from a definition, gives it a fixed index and returns the captured log,
 * while Framed builds the expected text from a header, the shared body lines and the lines of that
 * joint type. The comparison is on whole strings, so order, spacing, number format and the
 * defaults of fields left unset are all pinned. The gear joint is tested apart, as it needs two
 * existing joints and prints other bodies than its definition names.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Physics2D/Solver/FrictionJoint.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/PulleyJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "tests/Runtime/Physics2D/Solver/JointRig.h"

namespace orvex
{
namespace
{
using namespace solvertest;

// Lines common to the joints dumped through DumpRig. The 3, the 4 and the bool(1) repeat what
// DumpRig sets, so they have to change together.
const char* const kFrame = "  jd.bodyA = bodies[3];\n"
                           "  jd.bodyB = bodies[4];\n"
                           "  jd.collideConnected = bool(1);\n";

// Two bodies in one world, shared by successive dumps. Earlier joints stay in the world, which
// does no harm because a dump writes just the joint it is called on.
struct DumpRig
{
    DumpRig()
    {
        a = rig.Add(b2_dynamicBody, b2Vec2(0, 0));
        b = rig.Add(b2_dynamicBody, b2Vec2(3, 0));
        // Replaces the 0 and 1 given by Add. The dump prints islandIndex as the subscript of
        // bodies[], and values unlike the creation order show that it is really read from the
        // body.
        a->islandIndex = 3;
        b->islandIndex = 4;
    }
    // Overwrites the bodies and collideConnected of the caller's definition, so a test sets only
    // the fields special to its joint type.
    std::string Dump(b2JointDef& def)
    {
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = true;
        b2Joint* joint = rig.world.CreateJoint(&def);
        // Printed as the subscript in the closing joints[2] line, so it has to be set before Dump
        // and match the number in Framed.
        joint->index = 2;
        // Starts after the joint exists and empties the shared buffer, so neither output from
        // creation nor text of an earlier dump gets into the result.
        DumpCapture capture;
        joint->Dump();
        // The return value is a copy, so it stays valid when the next capture clears the static
        // buffer.
        return DumpCapture::Text();
    }
    JointRig rig;
    b2Body* a;
    b2Body* b;
};

// Puts the parts in the order of the dump: the declaration, the shared body lines, the type's own
// lines, then the call that creates the joint.
std::string Framed(const char* header, const char* lines)
{
    // The first operand has to be a std::string, since two C string pointers cannot be added.
    return std::string(header) + kFrame + lines + "  joints[2] = m_world->CreateJoint(&jd);\n";
}

// Numbers appear in scientific form with 15 decimals. Values such as 0.5 and 0.25 are exact in
// binary and print without a rounding tail.
TEST(JointDumpTest, EachKindWritesItsDefinitionLines)
{
    DumpRig d;
    b2RevoluteJointDef revolute;
    revolute.localAnchorA.Set(0.5f, 0.0f);
    // Limits and motor values are printed whether or not they are enabled: the motor is off here,
    // yet its speed of 3 and torque of 4 appear.
    revolute.referenceAngle = 0.25f;
    revolute.enableLimit = true;
    revolute.lowerAngle = -1.0f;
    revolute.upperAngle = 2.0f;
    revolute.motorSpeed = 3.0f;
    revolute.maxMotorTorque = 4.0f;
    EXPECT_EQ(d.Dump(revolute), Framed("  b2RevoluteJointDef jd;\n",
                                       "  jd.localAnchorA.Set(5.000000000000000e-01f, 0.000000000000000e+00f);\n"
                                       "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                       "  jd.referenceAngle = 2.500000000000000e-01f;\n"
                                       "  jd.enableLimit = bool(1);\n"
                                       "  jd.lowerAngle = -1.000000000000000e+00f;\n"
                                       "  jd.upperAngle = 2.000000000000000e+00f;\n"
                                       "  jd.enableMotor = bool(0);\n"
                                       "  jd.motorSpeed = 3.000000000000000e+00f;\n"
                                       "  jd.maxMotorTorque = 4.000000000000000e+00f;\n"));

    b2WeldJointDef weld;
    weld.frequencyHz = 5.0f;
    weld.dampingRatio = 0.5f;
    EXPECT_EQ(d.Dump(weld), Framed("  b2WeldJointDef jd;\n",
                                   "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                   "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                   "  jd.referenceAngle = 0.000000000000000e+00f;\n"
                                   "  jd.frequencyHz = 5.000000000000000e+00f;\n"
                                   "  jd.dampingRatio = 5.000000000000000e-01f;\n"));

    // The prismatic axis is printed normalised, the wheel axis as given.
    b2PrismaticJointDef prismatic;
    // A length of 2 makes the scaling visible, as an axis of unit length would print the same
    // either way.
    prismatic.localAxisA.Set(0.0f, 2.0f);
    prismatic.enableMotor = true;
    // Only the lower limit is set, so the upper one prints its default of 0, and both appear
    // although the limit is disabled.
    prismatic.lowerTranslation = -0.5f;
    prismatic.maxMotorForce = 8.0f;
    EXPECT_EQ(d.Dump(prismatic), Framed("  b2PrismaticJointDef jd;\n",
                                        "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                        "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                        "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
                                        "  jd.referenceAngle = 0.000000000000000e+00f;\n"
                                        "  jd.enableLimit = bool(0);\n"
                                        "  jd.lowerTranslation = -5.000000000000000e-01f;\n"
                                        "  jd.upperTranslation = 0.000000000000000e+00f;\n"
                                        "  jd.enableMotor = bool(1);\n"
                                        "  jd.motorSpeed = 0.000000000000000e+00f;\n"
                                        "  jd.maxMotorForce = 8.000000000000000e+00f;\n"));

    b2WheelJointDef wheel;
    wheel.localAxisA.Set(0.0f, 2.0f);
    // The damping ratio is left at its default, the float nearest to 0.7, which prints as
    // 6.999999880790710e-01. Expecting 7.0e-01 would fail.
    wheel.frequencyHz = 4.0f;
    EXPECT_EQ(d.Dump(wheel), Framed("  b2WheelJointDef jd;\n",
                                    "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                    "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                    "  jd.localAxisA.Set(0.000000000000000e+00f, 2.000000000000000e+00f);\n"
                                    "  jd.enableMotor = bool(0);\n"
                                    "  jd.motorSpeed = 0.000000000000000e+00f;\n"
                                    "  jd.maxMotorTorque = 0.000000000000000e+00f;\n"
                                    "  jd.frequencyHz = 4.000000000000000e+00f;\n"
                                    "  jd.dampingRatio = 6.999999880790710e-01f;\n"));

    b2FrictionJointDef friction;
    friction.maxForce = 10.0f;
    friction.maxTorque = 1.0f;
    EXPECT_EQ(d.Dump(friction), Framed("  b2FrictionJointDef jd;\n",
                                       "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                       "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                       "  jd.maxForce = 1.000000000000000e+01f;\n"
                                       "  jd.maxTorque = 1.000000000000000e+00f;\n"));

    // This joint has no anchor lines; offsets take their place. The force and torque caps are left
    // unset and print as 0.
    b2MotorJointDef motor;
    motor.linearOffset.Set(1.0f, -1.0f);
    motor.angularOffset = 0.5f;
    motor.correctionFactor = 0.25f;
    EXPECT_EQ(d.Dump(motor), Framed("  b2MotorJointDef jd;\n",
                                    "  jd.linearOffset.Set(1.000000000000000e+00f, -1.000000000000000e+00f);\n"
                                    "  jd.angularOffset = 5.000000000000000e-01f;\n"
                                    "  jd.maxForce = 0.000000000000000e+00f;\n"
                                    "  jd.maxTorque = 0.000000000000000e+00f;\n"
                                    "  jd.correctionFactor = 2.500000000000000e-01f;\n"));

    b2PulleyJointDef pulley;
    // The ground anchors lie 5 above the bodies at (0, 0) and (3, 0), so the two lengths of 5
    // match the actual distances.
    pulley.groundAnchorA.Set(0.0f, 5.0f);
    pulley.groundAnchorB.Set(3.0f, 5.0f);
    pulley.lengthA = 5.0f;
    pulley.lengthB = 5.0f;
    pulley.ratio = 2.0f;
    EXPECT_EQ(d.Dump(pulley), Framed("  b2PulleyJointDef jd;\n",
                                     "  jd.groundAnchorA.Set(0.000000000000000e+00f, 5.000000000000000e+00f);\n"
                                     "  jd.groundAnchorB.Set(3.000000000000000e+00f, 5.000000000000000e+00f);\n"
                                     "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                     "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                     "  jd.lengthA = 5.000000000000000e+00f;\n"
                                     "  jd.lengthB = 5.000000000000000e+00f;\n"
                                     "  jd.ratio = 2.000000000000000e+00f;\n"));

    // The message replaces the whole definition, without body lines or a closing call, so the
    // expected text does not go through Framed.
    b2MouseJointDef mouse;
    EXPECT_EQ(d.Dump(mouse), "Mouse joint dumping is not supported.\n");
}

// The definition names ground twice, but the gear takes over the second body of each hinge, so the
// dump shows left and right, bodies 1 and 2 in creation order.
TEST(JointDumpTest, AGearPrintsItsJointsAndTheReplacedBodies)
{
    JointRig rig;
    b2Body* ground = rig.Add(b2_staticBody, b2Vec2(0, 0));
    b2Body* left = rig.Add(b2_dynamicBody, b2Vec2(-2, 0));
    b2Body* right = rig.Add(b2_dynamicBody, b2Vec2(2, 0));
    b2RevoluteJointDef hinge;
    hinge.bodyA = ground;
    hinge.bodyB = left;
    b2Joint* first = rig.world.CreateJoint(&hinge);
    // The definition is reused with only the second body changed, so both hinges hang from the
    // same ground.
    hinge.bodyB = right;
    b2Joint* second = rig.world.CreateJoint(&hinge);
    // Set by hand before the dump, as the gear refers to its two joints by these numbers in
    // joints[5] and joints[6].
    first->index = 5;
    second->index = 6;
    b2GearJointDef def;
    // Ground has index 0, so bodies[0] would show up in the text if these two were printed as
    // given.
    def.bodyA = ground;
    def.bodyB = ground;
    def.joint1 = first;
    def.joint2 = second;
    def.ratio = -1.5f;
    b2Joint* gear = rig.world.CreateJoint(&def);
    gear->index = 7;
    DumpCapture capture;
    gear->Dump();
    EXPECT_EQ(DumpCapture::Text(), "  b2GearJointDef jd;\n"
                                   "  jd.bodyA = bodies[1];\n"
                                   "  jd.bodyB = bodies[2];\n"
                                   "  jd.collideConnected = bool(0);\n"
                                   "  jd.joint1 = joints[5];\n"
                                   "  jd.joint2 = joints[6];\n"
                                   "  jd.ratio = -1.500000000000000e+00f;\n"
                                   "  joints[7] = m_world->CreateJoint(&jd);\n");
}
} // namespace
} // namespace orvex
