// Interpolation and extrapolation of rigid bodies between fixed steps, over
// the real kit with the time manager's clocks set by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/TestManager.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
class RigidbodyInterpolationTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        // Made before the physics manager and bodies, so the tests can set its clocks by hand.
        // TearDown releases it before the base destroys the bodies.
        m_Time = std::make_unique<TestManager<TimeManager>>(kTimeManagerSlot);
        m_Manager = &MakeManager();
        // With no gravity a body keeps its given velocity, and the expected positions stay simple
        // products.
        m_Manager->SetGravity(Vector3f(0, 0, 0));
    }
    void TearDown() override
    {
        m_Time.reset();
        PhysicsFixture::TearDown();
    }

    // A body at the origin in `mode` moving along x by 1 per fixed step.
    Rigidbody& Body(int32_t mode)
    {
        const char* components[] = {"Rigidbody", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Body"), components);
        Root(gameObject);
        Rigidbody& body = *static_cast<Rigidbody*>(gameObject->QueryComponentByType(Rigidbody::GetTypeStatic()));
        body.SetInterpolation(mode);
        // 50 units per second over a step of 0.02 s moves the body by 1. It has no collider, so
        // several bodies can share the origin.
        body.SetVelocity(Vector3f(50, 0, 0));
        return body;
    }
    static Transform& TransformOf(Rigidbody& body)
    {
        return *static_cast<Transform*>(body.GetGameObjectPtr()->QueryTransform());
    }
    // One fixed step ending at time 0.02, then the frame clock `ahead` past it.
    void StepThenAt(double ahead)
    {
        // The fixed time is set to 0.02 and not advanced, so the helper fits one step per test.
        m_Manager->Simulate(0.02f);
        (*m_Time)->SetFixedTime(0.02);
        (*m_Time)->SetCurTime(0.02 + ahead);
    }

    std::unique_ptr<TestManager<TimeManager>> m_Time;
    PhysicsManager* m_Manager = nullptr;
};

TEST_F(RigidbodyInterpolationTest, InterpolateBlendsThePosesOfTheLastStepAndTheResetRestoresTheSimulatedOne)
{
    Rigidbody& body = Body(1);
    ASSERT_NE(body.GetInterpolationNode(), nullptr);
    StepThenAt(0.005);
    ASSERT_NEAR(body.GetActor()->getGlobalPose().p.x, 1.0f, 1e-5f);
    m_Manager->InterpolateRigidbodies();
    // The step went from x = 0 to x = 1, so a fraction of 0.005 / 0.02 gives 0.25.
    EXPECT_NEAR(TransformOf(body).GetPosition().x, 0.25f, 1e-5f) << "a quarter of the step: 0.005 of 0.02";
    EXPECT_NEAR(body.GetActor()->getGlobalPose().p.x, 1.0f, 1e-5f) << "the actor does not follow the blended pose";
    m_Manager->ResetInterpolatedTransforms();
    // The reset puts the simulated pose back, so a blended one is not left in the transform.
    EXPECT_NEAR(TransformOf(body).GetPosition().x, 1.0f, 1e-5f);
}

TEST_F(RigidbodyInterpolationTest, BlendStopsAtTheLastPoseWhileExtrapolationRunsOnByVelocity)
{
    Rigidbody& interpolated = Body(1);
    Rigidbody& extrapolated = Body(2);
    extrapolated.SetAngularVelocity(Vector3f(0, 0, 2));
    StepThenAt(0.05); // more than one fixed delta ahead
    // Read before interpolating, as the reference from which the extrapolated rotation is
    // measured.
    const PxQuat stepped = extrapolated.GetActor()->getGlobalPose().q;
    const float rate = extrapolated.GetActor()->getAngularVelocity().z; // after the step's damping
    m_Manager->InterpolateRigidbodies();
    EXPECT_NEAR(TransformOf(interpolated).GetPosition().x, 1.0f, 1e-5f) << "t is clamped at 1";
    // The clock is 2.5 steps ahead: blending holds at 1, while extrapolation goes on to 1 + 50 *
    // 0.05 = 3.5.
    EXPECT_NEAR(TransformOf(extrapolated).GetPosition().x, 1.0f + 50.0f * 0.05f, 1e-4f);
    // About z by the actor's rate times 0.05 past the stepped rotation.
    const float stepAngle = 2.0f * std::atan2(stepped.z, stepped.w);
    const Quaternionf rotation = TransformOf(extrapolated).GetRotation();
    EXPECT_NEAR(2.0f * std::atan2(rotation.z, rotation.w), stepAngle + rate * 0.05f, 1e-5f);
    // Zero x and y parts show that the axis is still z.
    EXPECT_NEAR(rotation.x * rotation.x + rotation.y * rotation.y, 0.0f, 1e-10f);
}

TEST_F(RigidbodyInterpolationTest, NewNodesWaitForAStepAndSleepingBodiesAreLeftAlone)
{
    Rigidbody& body = Body(1);
    (*m_Time)->SetFixedTime(0.0);
    (*m_Time)->SetCurTime(0.01);
    // The clock is halfway through a step, but without a recorded step there is nothing to blend.
    m_Manager->InterpolateRigidbodies();
    EXPECT_EQ(TransformOf(body).GetPosition().x, 0.0f) << "no previous pose recorded yet";

    Rigidbody& sleeper = Body(2);
    StepThenAt(0.01);
    sleeper.GetActor()->putToSleep();
    // Moves the transform without telling the body, whose actor stays near x = 1. Extrapolating or
    // resetting the sleeper would overwrite the 7s.
    TransformOf(sleeper).SetPositionAndRotationWithoutNotification(Vector3f(7, 7, 7), Quaternionf::Identity());
    m_Manager->InterpolateRigidbodies();
    m_Manager->ResetInterpolatedTransforms();
    EXPECT_EQ(TransformOf(sleeper).GetPosition(), Vector3f(7, 7, 7)) << "neither interpolated nor reset";
}

TEST_F(RigidbodyInterpolationTest, TheNodeFollowsTheModeAndTheBodysSceneMembership)
{
    Rigidbody& body = Body(0);
    EXPECT_EQ(body.GetInterpolationNode(), nullptr);
    body.SetInterpolation(2);
    EXPECT_NE(body.GetInterpolationNode(), nullptr);
    body.SetInterpolation(7);
    EXPECT_EQ(body.GetInterpolation(), 2) << "out-of-range modes are refused";
    // Leaving the scene drops the node but keeps mode 2, from which reactivation makes a new one.
    body.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(body.GetInterpolationNode(), nullptr) << "out of the scene";
    body.GetGameObjectPtr()->SetActive(true);
    EXPECT_NE(body.GetInterpolationNode(), nullptr);
    body.SetInterpolation(0);
    EXPECT_EQ(body.GetInterpolationNode(), nullptr);
}

TEST(AngularVelocityRotation, SmallRatesGiveIdentity)
{
    // A turn this small gives exact identity rather than a tiny rotation.
    EXPECT_EQ(AngularVelocityRotation(Vector3f(0, 0.000005f, 0), 1.0f), Quaternionf::Identity());
    // Half a second at pi radians per second is a quarter turn, and the quaternion holds half that
    // angle, pi / 4.
    const Quaternionf q = AngularVelocityRotation(Vector3f(0, 3.14159265f, 0), 0.5f);
    EXPECT_NEAR(q.y, std::sin(3.14159265f / 4), 1e-6f);
    EXPECT_NEAR(q.w, std::cos(3.14159265f / 4), 1e-6f);
}
} // namespace
