/*
 * Checks the 2D physics manager: the depth lists that order its bodies, the fixed step, the
 * write-back of solver poses to transforms, interpolation, the module wiring and the particle
 * slots. Tests spawn objects through the fixture, step or call the manager, and compare the result
 * with values worked out by hand. The solver body, the stored poses and the transform are separate
 * states, so a test can change one and watch what reaches the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/Physics2DWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"

using namespace physics2dtest;

namespace
{
class Physics2DManagerTest : public Physics2DFixture
{
protected:
    // The bodies in the manager's lists, in write-back order.
    std::vector<Rigidbody2D*> WriteBackOrder()
    {
        // Goes through the lists from depth 0 upwards and keeps each list's own order, so an index
        // in the result is the body's place in the write-back.
        std::vector<Rigidbody2D*> order;
        for (int32_t depth = 0; depth < kPhysics2DDepthLists; ++depth)
            Manager().GetDepthList(depth).ForEach([&](Rigidbody2D& body) { order.push_back(&body); });
        return order;
    }
};

TEST(Physics2DTwist, TheZTwistIsReplacedAndTiltAboutXAndYSurvives)
{
    // 40 degrees of tilt about x, then 30 degrees about z.
    const float tilt = 40.0f * 0.017453292f;
    const float twist = 30.0f * 0.017453292f;
    const Quaternionf tilted(std::sin(tilt / 2), 0.0f, 0.0f, std::cos(tilt / 2));
    // The twist is the left factor, so it is applied after the tilt and can be taken off again
    // from the left below.
    const Quaternionf turned = Quaternionf(0.0f, 0.0f, std::sin(twist / 2), std::cos(twist / 2)) * tilted;
    EXPECT_NEAR(ZTwistOf(turned), twist, 1e-5f);
    EXPECT_NEAR(ZTwistOf(turned * -1.0f), twist, 1e-5f) << "w is made non-negative first";

    // WithZTwist sets the angle to 1 radian and does not add to the 30 degrees already there; the
    // half angle of -0.5 below undoes exactly that radian.
    const Quaternionf rewritten = WithZTwist(turned, 1.0f);
    EXPECT_NEAR(ZTwistOf(rewritten), 1.0f, 1e-5f);
    // Taking the new twist away again leaves the tilt.
    const Quaternionf untwisted = Quaternionf(0.0f, 0.0f, std::sin(-0.5f), std::cos(-0.5f)) * rewritten;
    EXPECT_NEAR(untwisted.x, tilted.x, 1e-5f);
    EXPECT_NEAR(untwisted.z, 0.0f, 1e-5f);
    EXPECT_NEAR(untwisted.w, tilted.w, 1e-5f);
}

TEST_F(Physics2DManagerTest, DeepBodiesGoToTheLastDepthListAndAreWrittenAfterShallowerOnes)
{
    // Root has depth 0, the 69 links follow, and Deep ends at 70, past the last list at index 63.
    // Deep is spawned first, so creation order would fail the check.
    GameObject& root = Spawn("Root", {});
    Transform* parent = TransformOf(root);
    for (int i = 0; i < 69; ++i)
        parent = TransformOf(Spawn("Link", {}, Vector3f(0, 0, 0), parent));
    GameObject& deep = Spawn("Deep", {"Rigidbody2D"}, Vector3f(0, 0, 0), parent);
    ASSERT_EQ(TransformOf(deep)->GetDepth(), 70);
    GameObject& shallow = Spawn("Shallow", {"Rigidbody2D"});
    GameObject& middle = Spawn("Middle", {"Rigidbody2D"}, Vector3f(0, 0, 0), TransformOf(root));

    // Shallow has depth 0, Middle depth 1, and Deep shares the last list. Parents have to be
    // written first, because moving a parent later would carry an already placed child along.
    const std::vector<Rigidbody2D*> order = WriteBackOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &BodyOf(shallow));
    EXPECT_EQ(order[1], &BodyOf(middle));
    EXPECT_EQ(order[2], &BodyOf(deep));
    EXPECT_FALSE(Manager().GetDepthList(63).IsEmpty());

    // Registering again moves a body to the end of its list.
    GameObject& second = Spawn("Second", {"Rigidbody2D"});
    // Before this call list 0 holds Shallow, Second; afterwards it holds Second, Shallow.
    Manager().RegisterBodyDepth(BodyOf(shallow));
    EXPECT_EQ(WriteBackOrder()[0], &BodyOf(second));
}

TEST_F(Physics2DManagerTest, StaticBodiesAreWrittenBackOnlyBelowARoot)
{
    // Parent has no body. It only puts a transform above ChildStatic, the difference that decides
    // whether a static body is written back.
    GameObject& parent = Spawn("Parent", {});
    GameObject& rootStatic = Spawn("RootStatic", {"Rigidbody2D"}, Vector3f(1, 2, 3));
    GameObject& childStatic = Spawn("ChildStatic", {"Rigidbody2D"}, Vector3f(4, 5, 6), TransformOf(parent));
    BodyOf(rootStatic).SetBodyType(RigidbodyType2D::Static);
    BodyOf(childStatic).SetBodyType(RigidbodyType2D::Static);
    // Move both solver bodies behind their transforms' back.
    BodyOf(rootStatic).GetBody()->SetTransform(orvex::b2Vec2(-1, -1), 0.0f);
    BodyOf(childStatic).GetBody()->SetTransform(orvex::b2Vec2(-2, -2), 0.5f);
    Steps(1);
    EXPECT_EQ(TransformOf(rootStatic)->GetPosition().x, 1.0f);
    const Vector3f child = TransformOf(childStatic)->GetPosition();
    EXPECT_EQ(child.x, -2.0f);
    EXPECT_EQ(child.y, -2.0f);
    EXPECT_FLOAT_EQ(child.z, 6.0f) << "the transform keeps its z";
    EXPECT_NEAR(ZTwistOf(TransformOf(childStatic)->GetRotation()), 0.5f, 1e-5f);
}

TEST_F(Physics2DManagerTest, ANonFinitePoseIsResetToTheOriginAtRest)
{
    GameObject& body = Spawn("Body", {"Rigidbody2D"}, Vector3f(3, 3, 0));
    orvex::b2Body* solver = BodyOf(body).GetBody();
    // The velocities below are non-zero so that the test can tell a reset of the motion from a
    // body that never moved.
    solver->SetTransform(orvex::b2Vec2(NAN, 1.0f), INFINITY);
    solver->linearVelocity = orvex::b2Vec2(5, 5);
    solver->angularVelocity = 3.0f;
    m_Settings->SetGravity(Vector2f(0, 0));
    Steps(1);
    const Vector3f position = TransformOf(body)->GetPosition();
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(solver->linearVelocity.x, 0.0f);
    EXPECT_EQ(solver->angularVelocity, 0.0f);
    EXPECT_EQ(solver->GetAngle(), 0.0f);
}

TEST_F(Physics2DManagerTest, AFallingBodyFollowsTheSemiImplicitEulerRule)
{
    GameObject& body = Spawn("Body", {"Rigidbody2D"}, Vector3f(0, 10, 0));
    BodyOf(body).SetDrag(0.5f);
    BodyOf(body).SetGravityScale(2.0f);
    // v += dt (g s); v *= 1 / (1 + dt drag); y += dt v, in float.
    float velocity = 0.0f;
    float y = 10.0f;
    for (int step = 0; step < 50; ++step)
    {
        // The new velocity already moves the body in the same step. First step: 0.02 x -19.62 =
        // -0.3924, damped by 1 / 1.01 to about -0.3885, so y goes from 10 to about 9.9922.
        velocity += kFixedStep * (-9.81f * 2.0f);
        velocity *= 1.0f / (1.0f + kFixedStep * 0.5f);
        y += kFixedStep * velocity;
        Steps(1);
        ASSERT_NEAR(TransformOf(body)->GetPosition().y, y, 1e-4f) << step;
    }
    EXPECT_NEAR(BodyOf(body).GetVelocity().y, velocity, 1e-4f);
}

TEST_F(Physics2DManagerTest, InterpolationBlendsBetweenStepsAndExtrapolationRunsAhead)
{
    GameObject& blended = Spawn("Blended", {"Rigidbody2D"}, Vector3f(0, 0, 7));
    GameObject& ahead = Spawn("Ahead", {"Rigidbody2D"}, Vector3f(5, 0, 0));
    BodyOf(blended).SetInterpolation(kInterpolate);
    BodyOf(ahead).SetInterpolation(kExtrapolate);
    m_Settings->SetGravity(Vector2f(0, 0));
    BodyOf(blended).SetVelocity(Vector2f(1, 0));
    BodyOf(ahead).SetVelocity(Vector2f(0, 2));
    Steps(2);
    // At 1 unit per second each step of 0.02 s adds 0.02. After a single step the previous pose
    // would still be the spawn position.
    ASSERT_EQ(BodyOf(blended).GetPreviousPose().position.x, 0.02f);
    ASSERT_EQ(BodyOf(blended).GetCurrentPose().position.x, 0.04f);

    struct Case
    {
        double sinceStep;
        float blendedX;
    };
    // s = elapsed / 0.02, clamped to [0, 1].
    for (const Case& c : {Case{0.0, 0.02f}, Case{0.01, 0.03f}, Case{0.5, 0.04f}, Case{-0.01, 0.02f}})
    {
        // Setting both clocks by hand fixes the elapsed time without another step. For 0.01, s =
        // 0.5 and x = 0.02 + 0.5 x 0.02 = 0.03; 0.5 gives s = 25, clamped to 1, and -0.01 gives s
        // = -0.5, clamped to 0.
        m_Time->SetFixedTime(1000.0);
        m_Time->SetCurTime(1000.0 + c.sinceStep);
        Manager().Interpolate();
        EXPECT_NEAR(TransformOf(blended)->GetPosition().x, c.blendedX, 1e-6f) << c.sinceStep;
        EXPECT_FLOAT_EQ(TransformOf(blended)->GetPosition().z, 7.0f);
    }
    // Extrapolation: the position moves by velocity x elapsed.
    m_Time->SetCurTime(1000.25);
    // The fixed clock still reads 1000, so 0.25 s have passed. That is more than twelve steps, yet
    // the lead of 2 x 0.25 = 0.5 is not capped.
    Manager().Interpolate();
    EXPECT_NEAR(TransformOf(ahead)->GetPosition().y, BodyOf(ahead).GetCurrentPose().position.y + 2.0f * 0.25f, 1e-5f);
    // The interpolation's own transform write does not teleport the body.
    EXPECT_FLOAT_EQ(BodyOf(blended).GetPosition().x, 0.04f);
}

TEST_F(Physics2DManagerTest, TheInterpolationTakesTheClockDifferenceInDouble)
{
    GameObject& blended = Spawn("Blended", {"Rigidbody2D"});
    BodyOf(blended).SetInterpolation(kInterpolate);
    m_Settings->SetGravity(Vector2f(0, 0));
    BodyOf(blended).SetVelocity(Vector2f(1, 0));
    Steps(2);
    // After about 3 days the float forms of the two clocks are 31 ms apart
    // from each other at best; the double difference is exact.
    m_Time->SetFixedTime(262144.0);
    // Floats near 262144 are 0.03125 apart, so 262144.01 would round back to 262144, giving s = 0
    // and x = 0.02 instead of 0.03.
    m_Time->SetCurTime(262144.0 + 0.01);
    Manager().Interpolate();
    EXPECT_NEAR(TransformOf(blended)->GetPosition().x, 0.03f, 1e-6f);
}

TEST_F(Physics2DManagerTest, TheWiringFillsTheSlotsAndTheHooksWaitForPlayMode)
{
    UninstallPhysics2DWiring();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DFixedUpdate], nullptr);
    EXPECT_EQ(GetPhysics2DModuleInterface(), nullptr);
    InstallPhysics2DWiring();
    EXPECT_EQ(GetPhysics2DModuleInterface(), GetPhysics2DManagerPtr());
    ASSERT_EQ(table[PlayerLoopSlot::Physics2DFixedUpdate], &Physics2DFixedUpdateHook);

    GameObject& body = Spawn("Body", {"Rigidbody2D"}, Vector3f(0, 1, 0));
    // The hook is called directly here, so it has to check the flag itself: off, the body stays at
    // y = 1; on, one call lets it fall.
    SetPlayModeActiveThisFrame(false);
    Physics2DFixedUpdateHook();
    EXPECT_EQ(TransformOf(body)->GetPosition().y, 1.0f);
    SetPlayModeActiveThisFrame(true);
    Physics2DFixedUpdateHook();
    SetPlayModeActiveThisFrame(false);
    EXPECT_LT(TransformOf(body)->GetPosition().y, 1.0f);

    // The interface answers for the body it is given.
    Physics2DModuleInterface& module = *GetPhysics2DModuleInterface();
    EXPECT_LT(module.GetRigidbodyVelocity(BodyOf(body)).y, 0.0f);
    EXPECT_FALSE(module.IsRigidbodyKinematic(BodyOf(body)));
    BodyOf(body).SetBodyType(RigidbodyType2D::Kinematic);
    EXPECT_TRUE(module.IsRigidbodyKinematic(BodyOf(body)));
    // A component that is not a Rigidbody2D gets false, even though the body on the same object
    // has just become kinematic.
    EXPECT_FALSE(module.IsRigidbodyKinematic(*TransformOf(body)));
}
TEST_F(Physics2DManagerTest, TheParticleSlotsFindCollidersAndFlagLanesInsideOrCrossingThem)
{
    GameObject& round = Spawn("Round", {"CircleCollider2D"});
    GameObject& crate = Spawn("Crate", {"BoxCollider2D"}, Vector3f(5, 0, 0));
    GameObject& bare = Spawn("Bare", {});
    const int32_t ids[] = {TransformOf(round)->GetInstanceID(), bare.GetInstanceID(), 123456789,
                           TransformOf(crate)->GetInstanceID()};
    Component* colliders[4] = {};
    // The results are packed: Crate is fourth in ids but lands in colliders[1], so a result's
    // index does not tell which ID it came from.
    ASSERT_EQ(Manager().GetCollidersFromInstanceIDs(ids, colliders, 4), 2);
    EXPECT_EQ(colliders[0], round.QueryComponentByType(Collider2D::GetTypeStatic()));
    EXPECT_EQ(colliders[1], crate.QueryComponentByType(Collider2D::GetTypeStatic()));

    // One block: lane 0 starts inside the circle, lane 1 crosses the box,
    // lane 2 misses both, lane 3 was flagged before and stays flagged.
    const float previous[4][2] = {{0.1f, 0.1f}, {3, 0}, {0, 3}, {0, 3}};
    const float next[4][2] = {{0.2f, 0.1f}, {7, 0}, {1, 3}, {1, 3}};
    // A block is 9 rows of 4 lanes, addressed as row x 4 + lane. Rows 1 and 2 take the previous x
    // and y, rows 4 and 5 the next x and y, row 8 the flags; lane 1's next x is word 17.
    uint32_t block[9 * 4] = {};
    for (int lane = 0; lane < 4; ++lane)
    {
        std::memcpy(&block[1 * 4 + lane], &previous[lane][0], 4);
        std::memcpy(&block[2 * 4 + lane], &previous[lane][1], 4);
        std::memcpy(&block[4 * 4 + lane], &next[lane][0], 4);
        std::memcpy(&block[5 * 4 + lane], &next[lane][1], 4);
    }
    // Lane 3 takes the same path as lane 2, which misses, so its flag can only come from this
    // line.
    block[8 * 4 + 3] = 1;
    Manager().TestParticlesInColliders(block, 1, colliders, 2);
    EXPECT_EQ(block[8 * 4 + 0], 1u);
    EXPECT_EQ(block[8 * 4 + 1], 1u);
    EXPECT_EQ(block[8 * 4 + 2], 0u);
    EXPECT_EQ(block[8 * 4 + 3], 1u) << "a flag is never cleared";
}
} // namespace
