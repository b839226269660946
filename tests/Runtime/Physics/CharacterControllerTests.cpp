// Character controllers over the real kit: the scaled capsule, the
// refused descriptions and the setters' clamps, SimpleMove on a floor and
// off a ledge, the Transform following the moves, overlap recovery for the
// whole manager, and the stored form's slope limit of old data.

#include <gtest/gtest.h>

#include <memory>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/TestManager.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
// The null entry ends the list.
const char* const kTransformOnly[] = {"Transform", nullptr};
// Seconds for each move. A speed of 3 therefore covers 0.06 in one call, the figure behind most
// distances below.
constexpr float kDt = 0.02f;

class CharacterControllerTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        InstallPhysicsWiring();
        // The manager fills the time slot while this object lives; resetting the pointer in
        // TearDown takes it out again.
        m_Time = std::make_unique<TestManager<TimeManager>>(kTimeManagerSlot);
        (*m_Time)->SetDeltaTime(kDt, kDt);
        m_Manager = &MakeManager();
    }
    void TearDown() override
    {
        // The wiring goes in after the base set-up and comes out after the base tear-down, so it
        // is still in place while the base fixture clears up.
        m_Time.reset();
        PhysicsFixture::TearDown();
        UninstallPhysicsWiring();
    }

    GameObject& Object(const char* name, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject(CoreString(name), kTransformOnly);
        Root(gameObject);
        // The position is set before Box or Character adds its component, so a collider or
        // controller is made where it belongs and needs no later move.
        TransformOf(*gameObject).SetPosition(position);
        return *gameObject;
    }
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.QueryTransform());
    }
    // A box of the half extents centred at the position.
    BoxCollider& Box(const Vector3f& centre, const Vector3f& half)
    {
        GameObject& gameObject = Object("Box", centre);
        auto& box =
            *static_cast<BoxCollider*>(AddComponentByType(gameObject, BoxCollider::GetTypeStatic(), nullptr, nullptr));
        box.SetSize(half * 2.0f);
        return box;
    }
    CharacterController& Character(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject& gameObject = Object("Character", position);
        // Set before the controller is added, so its first kit capsule already has the scaled
        // size.
        TransformOf(gameObject).SetLocalScale(scale);
        auto& character = *static_cast<CharacterController*>(
            AddComponentByType(gameObject, CharacterController::GetTypeStatic(), nullptr, nullptr));
        // Added without a renderer the capsule fits radius 0.5: the defaults
        // of the stored form instead.
        character.SetRadius(0.3f);
        return character;
    }

    std::unique_ptr<TestManager<TimeManager>> m_Time;
    PhysicsManager* m_Manager = nullptr;
};

TEST_F(CharacterControllerTest, TheKitCapsuleFollowsTheScale)
{
    struct Case
    {
        Vector3f scale;
        float radius, height;
    } cases[] = {{Vector3f(1, 1, 1), 0.3f, 1.4f}, {Vector3f(2, 1, 3), 0.9f, 0.2f}, {Vector3f(1, 0, 1), 0.3f, 1e-5f}};
    for (const Case& c : cases)
    {
        // Height 2 and radius 0.3 go in. The larger of the x and z scales applies to the radius,
        // and the kit height is the scaled height without the two round ends: for (2, 1, 3) that
        // is 0.3 x 3 = 0.9 and 2 - 2 x 0.9 = 0.2. A y scale of 0 would give -0.6 and is held at
        // 1e-5.
        const ScaledCapsule capsule = ComputeScaledCapsule(2.0f, 0.3f, c.scale);
        EXPECT_NEAR(capsule.kitRadius, c.radius, 1e-6f);
        EXPECT_NEAR(capsule.kitHeight, c.height, 1e-6f);
    }
    CharacterController& character = Character(Vector3f(0, 5, 0), Vector3f(2, 1, 3));
    ASSERT_NE(character.GetController(), nullptr);
    EXPECT_NEAR(character.GetController()->getRadius(), 0.9f, 1e-6f);
    EXPECT_NEAR(character.GetController()->getHeight(), 0.2f, 1e-6f);
    // The shape's user data leads from the kit back to the component.
    EXPECT_EQ(character.GetShape()->userData, &character);
}

TEST_F(CharacterControllerTest, ImpossibleStepOffsetsAreRefusedAndClamped)
{
    CharacterController& character = Character(Vector3f(0, 5, 0));
    LogCapture log;
    character.SetStepOffset(-1.0f);
    EXPECT_EQ(character.GetStepOffset(), 0.0f);
    EXPECT_EQ(log.Count("Step offset can't be negative"), 1);
    // The setter's upper bound is the unscaled height, so 5 becomes 2.
    character.SetStepOffset(5.0f);
    EXPECT_EQ(character.GetStepOffset(), 2.0f);
    EXPECT_EQ(log.Count("Step offset can't be greater than the height of the character controller"), 1);

    // A step the scaled capsule cannot take: the next creation refuses it
    // with the literal text and leaves no controller.
    CharacterController& squat = Character(Vector3f(3, 5, 0), Vector3f(1, 0.5f, 1));
    // A step of 2 passes the setter, which does not look at the scale, and the controller already
    // made stays as it is.
    squat.SetStepOffset(2.0f);
    ASSERT_NE(squat.GetController(), nullptr);
    // A new slope limit makes the controller again, and only then is the step held against the
    // scaled capsule. At a y scale of 0.5 that is 1 tall in all, less than the step of 2, so the
    // old controller is gone and no new one takes its place.
    squat.SetSlopeLimit(45.0f);
    EXPECT_EQ(squat.GetController(), nullptr);
    EXPECT_EQ(squat.GetShape(), nullptr);
    EXPECT_EQ(log.Count("Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2"), 1);
    EXPECT_EQ(log.Count("Uncaught error"), 0);
    EXPECT_EQ(log.Count("Slope Limit"), 0) << "the slope is tested only when creation fails otherwise";
    // Without a controller a move does nothing: no collision flags, and not grounded.
    EXPECT_EQ(squat.Move(Vector3f(1, 0, 0)), 0u);
    EXPECT_FALSE(squat.SimpleMove(Vector3f(1, 0, 0)));
}

TEST_F(CharacterControllerTest, SimpleMoveIgnoresTheVerticalSpeedAndKeepsItsSpeedOffALedge)
{
    Box(Vector3f(0, -0.5f, 0), Vector3f(1, 0.5f, 5)); // a floor ending at x = 1
    CharacterController& character = Character(Vector3f(0, 1.2f, 0));
    // The character starts 0.12 above its resting height. Ten moves without speed let gravity
    // bring it down, so the measurements start from a standing character.
    for (int i = 0; i < 10; ++i)
        character.SimpleMove(Vector3f(0, 0, 0));
    ASSERT_TRUE(character.IsGrounded());
    Transform& transform = TransformOf(*character.GetGameObjectPtr());
    const Vector3f start = transform.GetPosition();
    EXPECT_NEAR(start.y, 1.0f + 0.08f, 3e-3f) << "half height plus skin width above the floor";
    EXPECT_TRUE(character.SimpleMove(Vector3f(3, 10, 0)));
    EXPECT_NEAR(transform.GetPosition().x - start.x, 3 * kDt, 1e-4f);
    EXPECT_NEAR(transform.GetPosition().y, start.y, 3e-3f) << "the 10 is never used";
    EXPECT_NEAR(character.GetVelocity().x, 3.0f, 1e-2f);
    // Off the ledge: falling with the speed it had when it last stood,
    // whatever it is asked for then.
    for (int i = 0; i < 60 && character.SimpleMove(Vector3f(3, 0, 0)); ++i)
    {
    }
    ASSERT_FALSE(character.IsGrounded());
    bool left = true;
    for (int i = 0; i < 20; ++i)
    {
        const float x = transform.GetPosition().x;
        // The call stands first in the && so that the move is made even when `left` is already
        // false.
        left = !character.SimpleMove(Vector3f(0, 0, 0)) && left;
        EXPECT_NEAR(transform.GetPosition().x - x, 3 * kDt, 1e-3f) << i;
    }
    EXPECT_TRUE(left);
    // Twenty moves are 0.4 s of falling, about 0.8 down at 9.81. The fall speed is negative on the
    // way down.
    EXPECT_LT(transform.GetPosition().y, start.y - 0.5f);
    EXPECT_LT(character.GetFallSpeed(), -1.0f);
}

TEST_F(CharacterControllerTest, OverlapRecoveryPushesOutAndIsOneSwitchForAll)
{
    Box(Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));
    // The box ends at x = 0.5 and the capsule reaches back to 0.6 - 0.3 = 0.3, so they overlap by
    // 0.2.
    CharacterController& inside = Character(Vector3f(0.6f, 1, 0));
    CharacterController& other = Character(Vector3f(5, 1, 0));
    // The move has no x part, so a change in x can only come from the recovery.
    inside.Move(Vector3f(0, 0, 0.01f));
    EXPECT_GE(TransformOf(*inside.GetGameObjectPtr()).GetPosition().x, 0.5f + 0.3f - 1e-3f);
    // The switch sits on the kit's controller manager, which both characters share. Turning it off
    // through one is therefore seen through the other.
    other.SetEnableOverlapRecovery(false);
    EXPECT_FALSE(inside.GetController()->getControllerManager()->getOverlapRecoveryModule());
    // Back into the same overlap: with the recovery off, the same move leaves x at 0.6.
    TransformOf(*inside.GetGameObjectPtr()).SetPosition(Vector3f(0.6f, 1, 0));
    inside.Move(Vector3f(0, 0, 0.01f));
    EXPECT_NEAR(TransformOf(*inside.GetGameObjectPtr()).GetPosition().x, 0.6f, 1e-4f);
}

TEST_F(CharacterControllerTest, TheKitGetsTheFixedTimeSinceTheLastMove)
{
    CharacterController& character = Character(Vector3f(0, 5, 0));
    // The first move has no earlier one to measure from and passes 0. After that it is the
    // difference of the fixed times: 0.02 from 0.02 to 0.04, 0 for a second move within one fixed
    // step, and 0.04 when a step went by without a move.
    const float expected[] = {0.0f, 0.02f, 0.0f, 0.04f};
    const double fixedTimes[] = {0.02, 0.04, 0.04, 0.08};
    for (int i = 0; i < 4; ++i)
    {
        (*m_Time)->SetFixedTime(fixedTimes[i]);
        character.Move(Vector3f(0.1f, 0, 0));
        EXPECT_NEAR(character.GetController()->getLastElapsedTime(), expected[i], 1e-6f) << i;
    }
}

// A character as version 1 stored it.
struct VersionOneCharacter
{
    PPtr<GameObject> m_GameObject;
    PPtr<PhysicMaterial> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    float m_Height = 2.0f, m_Radius = 0.3f, m_SlopeLimit = 60.0f, m_StepOffset = 0.3f, m_SkinWidth = 0.08f,
          m_MinMoveDistance = 0.0f;
    Vector3f m_Center = Vector3f(0.0f, 1.0f, 0.0f);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This version marks the data as old for the character's reader, which lowers the slope
        // limit on that ground.
        transfer.SetVersion(1);
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_Enabled, "m_Enabled");
        // The two bools leave the data between boundaries; the padding puts the floats after them
        // back on one.
        transfer.Align();
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
        transfer.Transfer(m_StepOffset, "m_StepOffset");
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
        transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
        transfer.Transfer(m_Center, "m_Center");
    }
};

TEST_F(CharacterControllerTest, OldDataLowersASlopeLimitAbove45)
{
    for (float stored : {60.0f, 30.0f})
    {
        VersionOneCharacter older;
        older.m_SlopeLimit = stored;
        // Stored under the character's class name, so the matching reader can pair these fields
        // with those of the present class.
        StoredObject bytes(older, "CharacterController");
        CharacterController& character = Make<CharacterController>();
        bytes.Read([&](TypeTreeMatchingReader& reader) { character.TransferMatchingRead(reader); });
        // 60 is lowered to 45; 30 is already below and stays, so the limit is a ceiling and not a
        // replacement.
        EXPECT_EQ(character.GetSlopeLimit(), std::min(stored, 45.0f));
        EXPECT_EQ(character.GetCenter(), Vector3f(0, 1, 0));
    }
}

TEST_F(CharacterControllerTest, RootMotionMovesWithWeightedGravityAndTurnsTheCharacter)
{
    Box(Vector3f(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    // High enough above the floor that neither move touches it.
    CharacterController& character = Character(Vector3f(0, 3, 0));
    Transform& transform = TransformOf(*character.GetGameObjectPtr());
    CharacterRootMotion motion;
    motion.deltaPosition = Vector3f(0.1f, 0.5f, 0);
    // A turn of 45 degrees about y: the parts are the sine and cosine of 22.5 degrees.
    motion.rotation = Quaternionf(0, 0.38268343f, 0, 0.92387953f);
    motion.gravityWeight = 0.0f;
    character.ApplyRootMotion(motion);
    EXPECT_TRUE(motion.handled);
    EXPECT_NEAR(transform.GetPosition().x, 0.1f, 1e-4f);
    EXPECT_NEAR(transform.GetPosition().y, 3.5f, 1e-4f) << "without gravity weight the delta's own height";
    EXPECT_NEAR(transform.GetRotation().y, 0.38268343f, 1e-5f);
    motion.gravityWeight = 1.0f;
    // Read before the second call, which advances the fall speed itself.
    const float fall = character.GetFallSpeed();
    character.ApplyRootMotion(motion);
    // At full weight the delta's height of 0.5 is dropped. The fall speed first gains one step of
    // gravity, 9.81 x 0.02 = 0.196, and the height then changes by that speed times 0.02.
    EXPECT_NEAR(transform.GetPosition().y, 3.5f + (fall - 9.81f * kDt) * kDt, 1e-4f) << "the fall speed alone";
}

TEST_F(CharacterControllerTest, DetectCollisionsSwitchesTheShapesCollisionsOffBit)
{
    CharacterController& character = Character(Vector3f(0, 3, 0));
    character.SetDetectCollisions(false);
    EXPECT_NE(character.GetShape()->getSimulationFilterData().word2 & kFilterCollisionsOff, 0u);
    // The new slope limit replaces the kit controller and its shape with it. The bit must be put
    // on the new shape, and a shape pointer taken earlier is no longer good, so GetShape is called
    // again for each check.
    character.SetSlopeLimit(30.0f);
    ASSERT_NE(character.GetShape(), nullptr);
    EXPECT_NE(character.GetShape()->getSimulationFilterData().word2 & kFilterCollisionsOff, 0u) << "kept when re-made";
    character.SetDetectCollisions(true);
    EXPECT_EQ(character.GetShape()->getSimulationFilterData().word2 & kFilterCollisionsOff, 0u);
}

TEST_F(CharacterControllerTest, CharactersOnIgnoredLayersWalkThroughEachOther)
{
    Box(Vector3f(0, -0.5f, 0), Vector3f(10, 0.5f, 5));
    CharacterController& walker = Character(Vector3f(0, 1.1f, 0));
    CharacterController& standing = Character(Vector3f(1.5f, 1.1f, 0));
    // Layers 8 and 9 collide until the manager is told otherwise, so the first move is the blocked
    // one.
    walker.GetGameObjectPtr()->SetLayer(8);
    standing.GetGameObjectPtr()->SetLayer(9);
    Transform& transform = TransformOf(*walker.GetGameObjectPtr());
    walker.Move(Vector3f(2, -0.1f, 0));
    EXPECT_NEAR(transform.GetPosition().x, 1.5f - 2 * 0.3f - 0.08f, 3e-3f) << "blocked by the other character";
    m_Manager->IgnoreLayerCollision(8, 9, true);
    // Starting from about 0.82, an unhindered move of 2 ends near 2.82, beyond the other character
    // at 1.5.
    walker.Move(Vector3f(2, -0.1f, 0));
    EXPECT_GT(transform.GetPosition().x, 2.5f) << "the layers ignore each other";
}

TEST_F(CharacterControllerTest, ASlopeLimitAbove90StillMakesAController)
{
    CharacterController& character = Character(Vector3f(0, 2, 0));
    LogCapture log;
    // The kit takes the limit as a cosine. For 120 degrees that is -0.5, which is raised to 0 and
    // not refused.
    character.SetSlopeLimit(120.0f);
    ASSERT_NE(character.GetController(), nullptr);
    EXPECT_EQ(character.GetController()->getSlopeLimit(), 0.0f) << "a negative cosine is 0";
    EXPECT_TRUE(log.Logs().empty());
}

TEST_F(CharacterControllerTest, TheClosestPointIsOnTheUprightCapsule)
{
    CharacterController& character = Character(Vector3f(0, 2, 0));
    character.SetCenter(Vector3f(0, 1, 0));
    // A quarter turn about z would lay the capsule on its side if it followed the rotation, and
    // the closest point would be a different one.
    TransformOf(*character.GetGameObjectPtr()).SetRotation(Quaternionf(0, 0, 0.70710678f, 0.70710678f));
    // The position 2 and the centre offset 1 put the middle at y = 3. The cylinder part is 1.4
    // long and covers 2.3 to 3.7, so a point at 3.5 maps straight onto the side, one radius from
    // the axis.
    const Vector3f closest =
        ClosestPointOfColliderShape(character, Vector3f(0, 2, 0), Quaternionf::Identity(), Vector3f(5, 3.5f, 0));
    EXPECT_NEAR(closest.x, 0.3f, 2e-3f) << "the side of the cylinder part";
    EXPECT_NEAR(closest.y, 3.5f, 2e-3f);
}

TEST_F(CharacterControllerTest, NeverATriggerAndBoundsAreTheCapsules)
{
    CharacterController& character = Character(Vector3f(1, 2, 3));
    LogCapture log;
    character.SetIsTrigger(true);
    EXPECT_FALSE(character.GetIsTrigger());
    EXPECT_EQ(log.Count("A Character Controller cannot be a trigger."), 1);
    const AABB bounds = character.GetBounds();
    EXPECT_EQ(bounds.m_Center, Vector3f(1, 2, 3));
    // Half the cylinder part plus one round end: 1.4 / 2 + 0.3.
    EXPECT_NEAR(bounds.m_Extent.y, 0.7f + 0.3f, 1e-6f);
    EXPECT_NEAR(bounds.m_Extent.x, 0.3f, 1e-6f);
}
} // namespace
