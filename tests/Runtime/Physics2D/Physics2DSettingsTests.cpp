/*
 * Checks the 2D settings object by its getters, by its stored form and by its effect on the live
 * solver and world. The fixture resets the settings before a test starts, so values that a test
 * has not set yet are the defaults. Setters act on m_Settings, and their outcome is then read from
 * the getters, from the global solver record or from the world's gravity. The last two tests tear
 * down or remake the world itself, so they fetch it again after such a call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/Physics2DWiring.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace physics2dtest;

namespace
{
class Physics2DSettingsTest : public Physics2DFixture
{
};

TEST_F(Physics2DSettingsTest, IterationsAndTunablesAreClampedAndEveryTunableReachesTheSolver)
{
    struct IterationCase
    {
        int32_t given;
        int32_t stored;
    };
    // The floor is 1 for both counts: 0 and -3 rise to it, while 2 passes through unchanged.
    for (const IterationCase& c : {IterationCase{0, 1}, IterationCase{-3, 1}, IterationCase{2, 2}})
    {
        m_Settings->SetVelocityIterations(c.given);
        m_Settings->SetPositionIterations(c.given);
        EXPECT_EQ(m_Settings->GetVelocityIterations(), c.stored) << c.given;
        EXPECT_EQ(m_Settings->GetPositionIterations(), c.stored) << c.given;
    }
    // The contact offset is held between 0.0001 and 1, so 5 comes down to 1 and 0 rises to 0.0001.
    m_Settings->SetDefaultContactOffset(5.0f);
    EXPECT_EQ(m_Settings->GetDefaultContactOffset(), 1.0f);
    m_Settings->SetDefaultContactOffset(0.0f);
    EXPECT_EQ(m_Settings->GetDefaultContactOffset(), 0.0001f);
    // This clamped value, not -4, is what the solver record must hold further down. The same goes
    // for the linear correction, which is cut from 5e7 to 1e6.
    m_Settings->SetTimeToSleep(-4.0f);
    EXPECT_EQ(m_Settings->GetTimeToSleep(), 0.0001f);
    m_Settings->SetMaxLinearCorrection(5e7f);
    EXPECT_EQ(m_Settings->GetMaxLinearCorrection(), 1000000.0f);

    // The solver's record is rewritten whole by one setter: a value written
    // behind the settings' back comes back from the fields.
    orvex::b2SolverSettings& solver = orvex::b2GetSolverSettings();
    // 123 is a marker. No setter for this tolerance is called in the test, so its return to 0.01
    // shows that the setters below rewrite the fields they are not named for.
    solver.linearSleepTolerance = 123.0f;
    m_Settings->SetMaxRotationSpeed(90.0f);
    m_Settings->SetMaxTranslationSpeed(3.0f);
    m_Settings->SetAngularSleepTolerance(4.0f);
    EXPECT_EQ(solver.linearSleepTolerance, 0.01f);
    // The solver's polygon radius is the default contact offset, last clamped to 0.0001 above.
    EXPECT_EQ(solver.polygonRadius, 0.0001f);
    EXPECT_EQ(solver.timeToSleep, 0.0001f);
    EXPECT_EQ(solver.maxLinearCorrection, 1000000.0f);
    // The settings take angles in degrees and the solver wants radians: the default of 8 degrees
    // becomes about 0.1396. The compare is exact, so the conversion must use this same float
    // factor.
    EXPECT_EQ(solver.maxAngularCorrection, 8.0f * 0.017453292f);
    EXPECT_EQ(solver.angularSleepTolerance, 4.0f * 0.017453292f);
    EXPECT_EQ(solver.maxTranslation, 3.0f);
    EXPECT_EQ(solver.maxTranslationSquared, 9.0f);
    const float rotation = 90.0f * 0.017453292f;
    EXPECT_EQ(solver.maxRotation, rotation);
    // A product of two floats is exact in double and is rounded once here, so the exact compare
    // does not hang on the precision used for float expressions. With 90 degrees the rotation is
    // about 1.5708 and its square about 2.4674.
    EXPECT_EQ(solver.maxRotationSquared, float(double(rotation) * double(rotation)));

    // Reset has to reach the solver as well as the fields: the radius goes from 0.0001 back to
    // 0.01 and the translation from 3 to 100.
    m_Settings->Reset();
    EXPECT_EQ(solver.polygonRadius, 0.01f);
    EXPECT_EQ(solver.maxTranslation, 100.0f);
}

TEST_F(Physics2DSettingsTest, TheLayerMatrixKeepsIgnoresSymmetricAndMasksToOneRow)
{
    m_Settings->IgnoreLayerCollision(3, 5, true);
    // A set bit means that the two layers collide. Ignoring 3 and 5 clears bit 5 in row 3, giving
    // 0xFFFFFFDF, and bit 3 in row 5, giving 0xFFFFFFF7.
    EXPECT_EQ(m_Settings->GetLayerCollisionMask(3), ~(1u << 5));
    EXPECT_EQ(m_Settings->GetLayerCollisionMask(5), ~(1u << 3));
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(5, 3));
    // The pair is undone with its layers swapped, so the order of the arguments must not matter.
    m_Settings->IgnoreLayerCollision(5, 3, false);
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(3, 5));

    // Writing a whole row is not mirrored. Row 3 becomes empty while row 5 keeps bit 3, so the
    // getter's answer now depends on which layer comes first.
    m_Settings->SetLayerCollisionMask(3, 0);
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(5, 3)) << "only row 3 is written";
    EXPECT_EQ(m_Settings->GetLayerCollisionMask(4), 0xFFFFFFFFu);

    LogCapture log;
    // 32 and -1 lie just past the two ends of the range. A refused setter writes nothing, and a
    // refused getter answers as if the layers collide: false for the ignore query, a full mask for
    // the row.
    m_Settings->IgnoreLayerCollision(32, 0, true);
    m_Settings->SetLayerCollisionMask(-1, 0);
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(0, -1));
    EXPECT_EQ(m_Settings->GetLayerCollisionMask(32), 0xFFFFFFFFu);
    EXPECT_EQ(log.Count("Failed IgnoreLayerCollision : layer numbers must be between 0 and 31"), 1);
    EXPECT_EQ(log.Count("Failed SetLayerCollisionMask : layer numbers must be between 0 and 31"), 1);
    EXPECT_EQ(log.Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 1);
    EXPECT_EQ(log.Count("Failed GetLayerCollisionMask : layer numbers must be between 0 and 31"), 1);
    // Layer 0 was the valid half of the refused pair, so a half-applied ignore would show up in
    // its row.
    EXPECT_EQ(m_Settings->GetLayerCollisionMask(0), 0xFFFFFFFFu) << "a refused call changes nothing";
}

TEST_F(Physics2DSettingsTest, AZeroGravityWakesNoBodyAndAnotherWakesTheFallingOnes)
{
    GameObject& falling = Spawn("Falling", {"Rigidbody2D"});
    GameObject& floating = Spawn("Floating", {"Rigidbody2D"});
    GameObject& kinematic = Spawn("Kinematic", {"Rigidbody2D"});
    BodyOf(floating).SetGravityScale(0.0f);
    BodyOf(kinematic).SetBodyType(RigidbodyType2D::Kinematic);
    // The bodies are put to sleep by hand, so one found awake later was woken by SetGravity.
    for (GameObject* gameObject : {&falling, &floating, &kinematic})
        BodyOf(*gameObject).SetSleeping(true);

    m_Settings->SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(GetPhysics2DWorld()->gravity.y, 0.0f);
    EXPECT_TRUE(BodyOf(falling).IsSleeping());

    // Only the first body feels the new pull. A gravity scale of 0 and a kinematic type both keep
    // gravity from moving a body, so waking those two would be wasted work.
    m_Settings->SetGravity(Vector2f(0.0f, -20.0f));
    EXPECT_EQ(GetPhysics2DWorld()->gravity.y, -20.0f);
    EXPECT_FALSE(BodyOf(falling).IsSleeping());
    EXPECT_TRUE(BodyOf(floating).IsSleeping());
    EXPECT_TRUE(BodyOf(kinematic).IsSleeping());

    LogCapture log;
    // One bad component refuses the whole vector: y stays at -20 and does not become 1.
    m_Settings->SetGravity(Vector2f(NAN, 1.0f));
    EXPECT_EQ(m_Settings->GetGravity().y, -20.0f);
    EXPECT_EQ(log.Count("Physics2D gravity must be finite"), 1);
}

// The stored form of an older writer: the four old names, a short matrix, a
// non-finite gravity and values outside their clamps.
struct OldPhysics2DSettings
{
    // Only x is non-finite, yet the load replaces the pair, giving (0, -9.81) and not (0, -1).
    Vector2f m_Gravity{INFINITY, -1.0f};
    int32_t m_VelocityIterations = -7;
    float m_VelocityThreshold = 0.0f;
    float m_MaxRotationSpeed = NAN;
    // Arrives as the default contact offset. The other old names are the two m_Raycasts flags,
    // which become the two query flags, and m_DeleteStopsCallbacks, which becomes
    // ChangeStopsCallbacks.
    float m_MinPenetrationForPenalty = 0.25f;
    bool m_RaycastsHitTriggers = false;
    bool m_RaycastsStartInColliders = false;
    bool m_DeleteStopsCallbacks = true;
    dynamic_array<uint32_t> m_LayerCollisionMatrix{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Gravity, "m_Gravity");
        transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
        transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
        transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
        transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
        transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_RaycastsStartInColliders, "m_RaycastsStartInColliders");
        transfer.Transfer(m_DeleteStopsCallbacks, "m_DeleteStopsCallbacks");
        // Pads after the run of bools, which are narrower than the 32-bit values in the array that
        // follows.
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    }
};

TEST_F(Physics2DSettingsTest, OldDataLoadsThroughTheRenamesAndIsCheckedOnTheWayIn)
{
    OldPhysics2DSettings older;
    // One row out of 32, so the load has to fill in the other 31.
    older.m_LayerCollisionMatrix.push_back(0x0000FFFFu);
    StoredObject stored(older, "Physics2DSettings");
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { m_Settings->TransferMatchingRead(reader); });

    EXPECT_FALSE(m_Settings->GetQueriesHitTriggers());
    EXPECT_FALSE(m_Settings->GetQueriesStartInColliders());
    EXPECT_TRUE(m_Settings->GetChangeStopsCallbacks());
    EXPECT_EQ(m_Settings->GetDefaultContactOffset(), 0.25f);
    // Loaded values meet the same floor as the setter's: -7 iterations become 1.
    EXPECT_EQ(m_Settings->GetVelocityIterations(), 1);
    EXPECT_EQ(m_Settings->GetVelocityThreshold(), 0.0001f);
    // A NaN fails every ordered comparison, so a clamp has no sensible end to move it to.
    EXPECT_EQ(m_Settings->GetMaxRotationSpeed(), 360.0f) << "a NaN takes the default";
    EXPECT_EQ(m_Settings->GetGravity().x, 0.0f);
    EXPECT_EQ(m_Settings->GetGravity().y, -9.81f);
    EXPECT_EQ(log.Count("has a non-finite gravity; the default is used."), 1);
    // Stops the test here if the matrix has not grown to its full size, since the checks below
    // rely on rows 0 and 31.
    ASSERT_EQ(m_Settings->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(m_Settings->GetLayerCollisionMask(0), 0x0000FFFFu);
    EXPECT_EQ(m_Settings->GetLayerCollisionMask(31), 0xFFFFFFFFu) << "missing rows collide";
}

TEST_F(Physics2DSettingsTest, TheStoredFormRoundTripsAndALongMatrixIsTrimmed)
{
    m_Settings->SetGravity(Vector2f(1.5f, -3.0f));
    m_Settings->SetBaumgarteScale(0.4f);
    m_Settings->SetLayerCollisionMask(7, 0x1234u);
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*m_Settings);
    // The copy is a second settings object that is not placed in the manager slot, so m_Settings
    // stays the active one.
    Physics2DSettings& copy = Make<Physics2DSettings>();
    EXPECT_EQ(settingstest::ReadObject(bytes, copy), bytes.size());
    EXPECT_EQ(copy.GetGravity().x, 1.5f);
    EXPECT_EQ(copy.GetBaumgarteScale(), 0.4f);
    EXPECT_EQ(copy.GetLayerCollisionMask(7), 0x1234u);
    // Comparing the bytes of a second write also covers the stored fields that no getter above
    // reads.
    const dynamic_array<uint8_t> again = settingstest::WriteObject(copy);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
}

TEST_F(Physics2DSettingsTest, TheClassStartUpMakesTheWorldAndLeavesTheLoopSlotsToTheWiring)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    // The table is shared by the whole process, so its contents are copied here and put back at
    // the end.
    const PlayerLoopHookTable saved = table;
    // Starting from an empty table, a filled slot can only come from the calls below.
    table = PlayerLoopHookTable{};
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->gravity.y, -9.81f);
    EXPECT_EQ(GetPhysics2DWorldState()->manager, GetPhysics2DManagerPtr());

    // Components that outlive the world drop what it held for them.
    GameObject& body = Spawn("Body", {"Rigidbody2D", "BoxCollider2D"});
    // The body and its collider are still alive here, and pointers into the destroyed world would
    // dangle, so both must let go of them.
    CleanupPhysics2DHooks();
    EXPECT_EQ(BodyOf(body).GetBody(), nullptr);
    EXPECT_TRUE(Get<BoxCollider2D>(body).GetShapes().empty());
    EXPECT_EQ(GetPhysics2DWorldState(), nullptr);
    InitializePhysics2DHooks();
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DFixedUpdate], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DUpdate], nullptr);

    // The wiring's slots outlive a clean-up and a new start-up of the world.
    InstallPhysics2DWiring();
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DFixedUpdate], &Physics2DFixedUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DUpdate], &Physics2DUpdateHook);
    CleanupPhysics2DHooks();
    InitializePhysics2DHooks();
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DFixedUpdate], &Physics2DFixedUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DUpdate], &Physics2DUpdateHook);
    UninstallPhysics2DWiring();
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DFixedUpdate], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::Physics2DUpdate], nullptr);
    // Leaves a manager in place for TearDown to use and destroy, as SetUp did.
    CreatePhysics2DManager();
    table = saved;
}

TEST_F(Physics2DSettingsTest, ASceneUnloadRemakesOnlyAnEmptyWorldWithTheSettingsGravity)
{
    m_Settings->SetGravity(Vector2f(0.0f, -4.0f));
    // Kept for the identity check below and not read after the second reset, which may free this
    // world.
    orvex::b2World* before = GetPhysics2DWorld();
    GameObject& body = Spawn("Body", {"Rigidbody2D"});
    ResetEmptyWorldAfterSceneUnload(0);
    EXPECT_EQ(GetPhysics2DWorld(), before) << "a world with a body stays";

    DestroyObjectHighLevel(&body, true);
    // The root is already destroyed, and TearDown would destroy it again if it stayed in the list.
    m_Roots.clear();
    // Spoils the world's gravity, so the -4 found afterwards must have come from the settings.
    GetPhysics2DWorld()->gravity = orvex::b2Vec2(0.0f, 0.0f);
    ResetEmptyWorldAfterSceneUnload(0);
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->gravity.y, -4.0f);
    // The one body in a fresh world is the static ground body.
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
    EXPECT_EQ(GetPhysics2DGroundBody()->type, orvex::b2_staticBody);
}
} // namespace
