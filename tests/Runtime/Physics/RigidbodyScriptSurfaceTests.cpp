// The rigid body's script surface and the constant force over the real kit:
// force-mode conversion as the kit sees it (velocities after one step),
// refused rotations and tensors, density, explosions, point velocities, and
// the constant force's push, its missing-body message and kinematic bodies.

#include <gtest/gtest.h>

#include <cmath>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
// The expected velocities are written as an acceleration times this step: 3 * 0.02 = 0.06 after
// one step.
constexpr float kDt = 0.02f;

// Runs the real kit without gravity, so a velocity read after a step comes from what the test
// applied. A test that wants gravity sets it again itself.
class RigidbodySurfaceTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        m_Manager = &MakeManager();
        m_Manager->SetGravity(Vector3f(0, 0, 0));
    }
    // A body with a unit box collider, each far from the others.
    Rigidbody& Body(float mass = 1, const char* extra = nullptr)
    {
        // The list ends at its first null. With no extra component the third entry already ends
        // it; with "ConstantForce" the fourth one does.
        const char* components[] = {"BoxCollider", "Rigidbody", extra, nullptr};
        GameObject& gameObject = Root(CreateGameObject(CoreString("Body"), components));
        // The counter puts the bodies at z = 0, 10, 20 and so on, so their unit boxes never start
        // in contact and a push on one cannot disturb another.
        static_cast<Transform*>(gameObject.QueryTransform())->SetPosition(Vector3f(0, 0, 10.0f * m_Bodies++));
        Rigidbody& body = *static_cast<Rigidbody*>(gameObject.QueryComponentByType(Rigidbody::GetTypeStatic()));
        body.SetMass(mass);
        return body;
    }
    void Step() { m_Manager->Simulate(kDt); }
    // Reads the kit's actor, not the component, so the checks see what really reached the kit.
    static Vector3f Velocity(const Rigidbody& body) { return ToVector3(body.GetActor()->getLinearVelocity()); }

    PhysicsManager* m_Manager = nullptr;
    int m_Bodies = 0;
};

TEST(ForceModes, ForcesScaleByTheMassAndTorquesKeepTheirVector)
{
    struct Case
    {
        int32_t mode;
        float factor;
        int32_t kitMode;
    };
    // With a mass of 2, modes 2 and 5 hand the kit (2, 4, 6) for (1, 2, 3), while 0 and 1 pass the
    // vector through. Mode 7 matches none of the others and falls back to a plain force.
    for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{2, 2, 1}, Case{5, 2, 0}, Case{7, 1, 0}})
    {
        const KitForce kit = ConvertForceMode(Vector3f(1, 2, 3), c.mode, 2.0f);
        EXPECT_EQ(kit.vector, Vector3f(1, 2, 3) * c.factor) << c.mode;
        EXPECT_EQ(kit.kitMode, c.kitMode) << c.mode;
    }
    // A torque cannot be scaled by the mass, because its resistance is the inertia. The mode is
    // mapped to the kit's own velocity change (2) or acceleration (3) instead, and mode 3 falls
    // back to a force.
    EXPECT_EQ(ConvertTorqueMode(1), 1);
    EXPECT_EQ(ConvertTorqueMode(2), 2);
    EXPECT_EQ(ConvertTorqueMode(5), 3);
    EXPECT_EQ(ConvertTorqueMode(3), 0);
}

TEST_F(RigidbodySurfaceTest, AccelerationsMoveEveryMassAlikeAndForcesDependOnIt)
{
    // All three bodies weigh 2, so the modes differ in the result: mode 5 gives 2 / 2 * 0.02 =
    // 0.02, mode 0 gives 1 / 2 * 0.02 = 0.01, and mode 2 gives 1 whatever the step length.
    Rigidbody& accelerated = Body(2);
    accelerated.AddForce(Vector3f(1, 0, 0), 5);
    accelerated.AddTorque(Vector3f(0, 3, 0), 5);
    Rigidbody& pushed = Body(2);
    pushed.AddForce(Vector3f(1, 0, 0), 0);
    Rigidbody& kicked = Body(2);
    kicked.AddForce(Vector3f(1, 0, 0), 2);
    Step();
    EXPECT_NEAR(Velocity(accelerated).x, 1 * kDt, 1e-6f) << "the kit got twice the vector as a force";
    EXPECT_NEAR(accelerated.GetActor()->getAngularVelocity().y, 3 * kDt, 1e-5f)
        << "an angular acceleration, whatever the inertia";
    EXPECT_NEAR(Velocity(pushed).x, 0.5f * kDt, 1e-6f);
    EXPECT_NEAR(Velocity(kicked).x, 1.0f, 1e-5f) << "a velocity change";
}

TEST_F(RigidbodySurfaceTest, ZeroForcesAndKinematicBodiesAreLeftAlone)
{
    Rigidbody& body = Body();
    body.GetActor()->putToSleep();
    body.AddForce(Vector3f(0, 0, 0), 0);
    // Negative zero compares equal to zero, so it must count as no force too.
    body.AddForce(Vector3f(0, -0.0f, 0), 1);
    EXPECT_TRUE(body.GetActor()->isSleeping()) << "a zero vector wakes nothing";
    // The square of 1e-30 underflows to zero in a float, so a check on the squared length would
    // drop this vector. It still has to wake the body.
    body.AddForce(Vector3f(0, 1e-30f, 0), 0);
    EXPECT_FALSE(body.GetActor()->isSleeping());
    body.SetIsKinematic(true);
    body.AddForce(Vector3f(0, 100, 0), 2);
    EXPECT_EQ(Velocity(body), Vector3f(0, 0, 0));
}

TEST_F(RigidbodySurfaceTest, VelocitiesRotationsAndTensorsFollowTheSettersRules)
{
    Rigidbody& body = Body();
    // The constraint is in place before the velocity is set, so the setter drops the frozen y
    // component: (1, 2, 3) becomes (1, 0, 3).
    body.SetConstraints(kFreezePositionY);
    body.SetVelocity(Vector3f(1, 2, 3));
    EXPECT_EQ(Velocity(body), Vector3f(1, 0, 3));

    LogCapture log;
    // The length is 0.995, which is accepted. The pose then reads 0.6 and not 0.597, because the
    // quaternion is normalised on the way.
    body.SetRotation(Quaternionf(0, 0.6f, 0, 0.8f) * 0.995f);
    EXPECT_TRUE(log.Get().empty()) << "near enough to unit length, and normalised for the kit";
    EXPECT_NEAR(body.GetActor()->getGlobalPose().q.y, 0.6f, 1e-6f);
    // A length of 0.98 is already too far from 1. The NaN has no length that compares as valid,
    // and each of the two calls logs the message once.
    body.SetRotation(Quaternionf(0, 0, 0, 0.98f));
    body.MoveRotation(Quaternionf(0, 0, NAN, 1));
    EXPECT_EQ(log.Count("Rotation quaternions must be unit length."), 2);
    EXPECT_NEAR(body.GetActor()->getGlobalPose().q.y, 0.6f, 1e-6f) << "refused rotations change nothing";

    // One zero component refuses the whole tensor. The box's own tensor stays, and a cube has
    // three equal moments, hence the comparison with its x value.
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_EQ(log.Count("Inertia tensor must be larger then zero in all coordinates."), 1);
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor(),
              PxVec3(1, 1, 1) * body.GetActor()->getMassSpaceInertiaTensor().x);

    // Volume 1 times density 10 gives the kit a mass of 10, while the component goes on reporting
    // the 1 that was set.
    body.SetDensity(10);
    EXPECT_NEAR(body.GetActor()->getMass(), 10.0f, 1e-4f) << "a unit box of density 10";
    EXPECT_EQ(body.GetMass(), 1.0f) << "the stored mass stays";
}

TEST_F(RigidbodySurfaceTest, ExplosionsAndPointVelocities)
{
    Rigidbody& body = Body();
    // Radius 0: the full force along the line from the centre to the closest point.
    body.AddExplosionForce(10, body.GetWorldCenterOfMass() - Vector3f(5, 0, 0), 0, 0, 2);
    // No step has run: a mode 2 push shows in the velocity at once, and on a mass of 1 the force
    // 10 is a speed of 10.
    EXPECT_NEAR(Velocity(body).x, 10.0f, 1e-4f);
    EXPECT_NEAR(Velocity(body).y, 0.0f, 1e-4f);
    // A centre inside the body pushes along centre -> centre of mass; at it, up.
    Rigidbody& other = Body();
    // The distance is 0, so nothing is lost to falloff within radius 1, and the direction has no
    // length, so the push goes up with the full 4.
    other.AddExplosionForce(4, other.GetWorldCenterOfMass(), 1, 0, 2);
    EXPECT_NEAR(Velocity(other).y, 4.0f, 1e-4f);

    Rigidbody& turning = Body();
    // 0.785398 is a quarter of pi, the half angle of a 90 degree turn about y. If the point turned
    // with the body, r would be (1, 0, 0) and the result (0, 0, -2), so the checks below tell the
    // two readings apart.
    turning.SetRotation(Quaternionf(0, std::sin(0.785398f), 0, std::cos(0.785398f)));
    turning.SetAngularVelocity(Vector3f(0, 2, 0));
    const Vector3f relative = turning.GetRelativePointVelocity(Vector3f(0, 0, 1));
    // w x r with r = (0, 0, 1) in world axes: (2, 0, 0).
    EXPECT_NEAR(relative.x, 2.0f, 1e-5f);
    EXPECT_NEAR(relative.z, 0.0f, 1e-5f);
    const Vector3f center = turning.GetWorldCenterOfMass();
    // The query point lies 3 away along x and is brought back to the box's face, half an edge from
    // the centre.
    const Vector3f closest = turning.ClosestPointOnBounds(center + Vector3f(3, 0, 0));
    EXPECT_NEAR(closest.x - center.x, 0.5f, 1e-5f);
    EXPECT_NEAR(closest.z - center.z, 0.0f, 1e-5f);
}

TEST_F(RigidbodySurfaceTest, AConstantForcePushesItsBodyEveryFixedStep)
{
    m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
    Rigidbody& body = Body(1, "ConstantForce");
    ConstantForce& force =
        *static_cast<ConstantForce*>(body.GetGameObjectPtr()->QueryComponentByType(ConstantForce::GetTypeStatic()));
    force.SetForce(Vector3f(0, 10, 0));
    for (int i = 0; i < 50; ++i)
    {
        // The push lasts for one step, so the hook has to run before each of the 50 steps, which
        // make up 50 * 0.02 = 1 second.
        force.FixedUpdateHook();
        Step();
    }
    EXPECT_NEAR(Velocity(body).y, 0.19f, 1e-4f) << "10 - 9.81 for one second";

    LogCapture log;
    body.SetIsKinematic(true);
    force.FixedUpdateHook();
    EXPECT_TRUE(log.Get().empty()) << "a kinematic body is not pushed and nothing is logged";

    // Without a body the message comes with each call, not just the first, so two calls count two.
    ConstantForce& alone = Make<ConstantForce>();
    alone.FixedUpdateHook();
    alone.FixedUpdateHook();
    EXPECT_EQ(log.Count("ConstantForce requires a Rigidbody component, but non is present."), 2);
}
TEST_F(RigidbodySurfaceTest, RelativeForcesAndTorquesTurnWithTheBody)
{
    Rigidbody& body = Body(1, "ConstantForce");
    // A quarter turn about z: the body's y axis points along world -x.
    body.SetRotation(Quaternionf(0, 0, std::sin(0.785398f), std::cos(0.785398f)));
    ConstantForce& force =
        *static_cast<ConstantForce*>(body.GetGameObjectPtr()->QueryComponentByType(ConstantForce::GetTypeStatic()));
    // The quarter turn carries the relative (0, 10, 0) to (-10, 0, 0) in the world. The world
    // force lies on z, so the two can be checked apart.
    force.SetRelativeForce(Vector3f(0, 10, 0));
    force.SetForce(Vector3f(0, 0, 5));
    force.FixedUpdateHook();
    Step();
    EXPECT_NEAR(Velocity(body).x, -10 * kDt, 1e-5f);
    EXPECT_NEAR(Velocity(body).y, 0.0f, 1e-5f);
    EXPECT_NEAR(Velocity(body).z, 5 * kDt, 1e-5f) << "the world force does not turn";

    Rigidbody& spun = Body();
    spun.SetRotation(Quaternionf(0, 0, std::sin(0.785398f), std::cos(0.785398f)));
    // Mode 5 makes this an angular acceleration: (0, 2, 0) turns to (-2, 0, 0), which gives -0.04
    // about x after one step.
    spun.AddRelativeTorque(Vector3f(0, 2, 0), 5);
    Step();
    EXPECT_NEAR(spun.GetAngularVelocity().x, -2 * kDt, 1e-5f);
}
} // namespace
