/*
 * Checks the PhysicsManager's settings on their way to the kit scene, the layer matrix with the
 * filter shader that reads it, the loading of old stored data and the renewal of the scene. Each
 * test calls MakeManager first and then compares the manager's getters with the live scene from
 * GetPhysicsScene. Gravity and the bounce threshold reach that scene at once, whereas a scene flag
 * such as PCM waits until ResetSceneIfEmpty builds a new one. The shader tests call
 * PhysicsFilterShader directly with filter words made by hand, so no step has to run. The loading
 * tests write a VersionOneSettings through StoredObject and read it into a manager.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
class PhysicsManagerTest : public PhysicsFixture
{
};

TEST_F(PhysicsManagerTest, AFreshManagerHasTheDefaultSettingsAndTheKitItsDefaultMaterial)
{
    PhysicsManager& manager = MakeManager();
    EXPECT_EQ(manager.GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(manager.GetBounceThreshold(), 2.0f);
    EXPECT_EQ(manager.GetSleepThreshold(), 0.005f);
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(manager.GetSolverIterationCount(), 6);
    EXPECT_EQ(manager.GetSolverVelocityIterationCount(), 1);
    EXPECT_TRUE(manager.GetQueriesHitTriggers());
    EXPECT_FALSE(manager.GetQueriesHitBackfaces());
    EXPECT_FALSE(manager.GetEnableAdaptiveForce());
    EXPECT_TRUE(manager.GetEnablePCM());
    // One 32-bit mask for each layer: bit j of mask i says whether layers i and j collide, so all
    // ones means that everything does.
    ASSERT_EQ(manager.GetLayerCollisionMatrix().size(), 32u);
    for (uint32_t mask : manager.GetLayerCollisionMatrix())
        EXPECT_EQ(mask, 0xFFFFFFFFu);

    PxScene* scene = GetPhysicsScene();
    ASSERT_NE(scene, nullptr);
    // Adaptive force is off by default, so its flag must be missing here; the comparison is exact
    // and an extra flag would fail it.
    EXPECT_EQ(scene->getFlags(), PxSceneFlags(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM));
    EXPECT_EQ(scene->getGravity(), PxVec3(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(scene->getBounceThresholdVelocity(), 2.0f);
    // Without a default PhysicMaterial colliders use friction 0.6, restitution 0.
    PxMaterial* first = nullptr;
    // The buffer has room for one pointer, so the count of 1 shows only that a first material
    // exists. What matters is that the default one comes first.
    ASSERT_EQ(GetPhysicsSDK()->getMaterials(&first, 1), 1u);
    EXPECT_EQ(first, GetDefaultPhysicsMaterial());
    EXPECT_EQ(first->getDynamicFriction(), 0.6f);
    EXPECT_EQ(first->getStaticFriction(), 0.6f);
    EXPECT_EQ(first->getRestitution(), 0.0f);
}

TEST_F(PhysicsManagerTest, SolverCountsAreClampedAndContactOffsetsMustBePositive)
{
    PhysicsManager& manager = MakeManager();
    const struct
    {
        // Both counts are held between 1 and 255: -5 is raised to 1 and 300 is cut to 255, while
        // 255 itself passes unchanged.
        int32_t set, stored;
    } cases[] = {{0, 1}, {-5, 1}, {300, 255}, {255, 255}, {9, 9}};
    for (const auto& c : cases)
    {
        manager.SetSolverIterationCount(c.set);
        manager.SetSolverVelocityIterationCount(c.set);
        EXPECT_EQ(manager.GetSolverIterationCount(), c.stored) << c.set;
        EXPECT_EQ(manager.GetSolverVelocityIterationCount(), c.stored) << c.set;
    }

    LogCapture log;
    manager.SetDefaultContactOffset(0.0f);
    manager.SetDefaultContactOffset(-1.0f);
    // Zero is refused like a negative offset, and a refused value is not clamped: the former 0.01
    // stays in force.
    EXPECT_EQ(log.Count("The default contact offset must be greater than zero"), 2);
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    manager.SetDefaultContactOffset(0.05f);
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.05f);

    // These two setters write through to the running scene, with no need for a new scene or a
    // step.
    manager.SetBounceThreshold(3.5f);
    EXPECT_EQ(GetPhysicsScene()->getBounceThresholdVelocity(), 3.5f);
    manager.SetGravity(Vector3f(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(GetPhysicsScene()->getGravity(), PxVec3(0.0f, -1.0f, 0.0f));
}

TEST_F(PhysicsManagerTest, IgnoringLayersKeepsTheMatrixSymmetricAndRefusesLayersOutOfRange)
{
    PhysicsManager& manager = MakeManager();
    manager.IgnoreLayerCollision(3, 5, true);
    // One call clears two bits, bit 5 in mask 3 and bit 3 in mask 5. If only one were cleared, the
    // answer for a pair would depend on the order in which its layers are given.
    EXPECT_EQ(manager.GetLayerCollisionMask(3), ~(1u << 5));
    EXPECT_EQ(manager.GetLayerCollisionMask(5), ~(1u << 3));
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(5, 3));
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(3, 4));

    // A repeat changes nothing and filters no shape anew: the kit would ask
    // the shader again for a shape whose filter data were set.
    PxRigidDynamic* body = GetPhysicsSDK()->createRigidDynamic(PxTransform());
    PxShape* shape = body->createShape(PxSphereGeometry(0.5f), *GetDefaultPhysicsMaterial());
    // Word 0 holds layer 3, word 1 the collider slot, where 0 means no collider, and word 2 the
    // kind of actor. The shape thus sits on one of the two layers whose pairing is changed below.
    shape->setSimulationFilterData(PxFilterData(3, 0, kFilterDynamicActor, 0));
    GetPhysicsScene()->addActor(*body);
    manager.IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(manager.GetLayerCollisionMask(3), ~(1u << 5));
    manager.IgnoreLayerCollision(3, 5, false);
    EXPECT_EQ(manager.GetLayerCollisionMask(3), 0xFFFFFFFFu);
    EXPECT_EQ(manager.GetLayerCollisionMask(5), 0xFFFFFFFFu);
    // The actor was made directly through the kit, so the test releases it itself, which also
    // takes it out of the scene.
    body->release();

    LogCapture log;
    manager.IgnoreLayerCollision(32, 0, true);
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(-1, 0));
    // The setter refuses layer 32 and the getter refuses layer -1, one message each. A shift by
    // either number would be undefined for a 32-bit mask, so the check has to come first.
    EXPECT_EQ(log.Count("layer numbers must be between 0 and 31"), 2);
    for (uint32_t mask : manager.GetLayerCollisionMatrix())
        EXPECT_EQ(mask, 0xFFFFFFFFu);
}

// One call of the filter shader: the attributes and filter words of both shapes, and the filter
// result and pair flags expected from it.
struct FilterCase
{
    const char* name;
    // The kit gives a rigid static the value 0, so a plain 0 in the table stands for a static that
    // is no trigger.
    PxFilterObjectAttributes attributes0;
    PxFilterData data0;
    PxFilterObjectAttributes attributes1;
    PxFilterData data1;
    PxFilterFlags filter;
    PxPairFlags pair;
};

TEST_F(PhysicsManagerTest, TheFilterShaderSuppressesIgnoredPairsAndAddsTheReportAndContinuousFlags)
{
    PhysicsManager& manager = MakeManager();
    // Layers 3 and 5 are the sole ignored pair, so the other cases stay on layers that collide and
    // test the remaining bits alone.
    manager.IgnoreLayerCollision(3, 5, true);
    const PxFilterObjectAttributes dynamic = PxFilterObjectFlag::eRIGID_DYNAMIC;
    const PxFilterObjectAttributes trigger = PxFilterObjectFlag::eRIGID_STATIC | PxFilterObjectFlag::eTRIGGER;
    const PxU32 staticBit = kFilterStaticActor, dynamicBit = kFilterDynamicActor;
    // A contact gives 0x401, solving plus discrete detection; continuous detection adds 0x800,
    // which makes 0xC01. A trigger gives 0x414: touch found, touch lost and detection, without
    // solving. Report flags lie eight bits up in word 0, so 0x0400 on one side and 0x0800 on the
    // other add 0x4 and 0x8. In word 2, bit 16 turns collisions off, bit 4 asks for continuous
    // detection against statics, and bits 4 and 8 together ask for it against dynamics too.
    const FilterCase cases[] = {
        {"ignored layers", dynamic, {3, 0, dynamicBit, 0}, dynamic, {5, 0, dynamicBit, 0}, 2, 0x7777},
        {"collisions off", dynamic, {0, 0, dynamicBit | 16, 0}, dynamic, {0, 0, dynamicBit, 0}, 2, 0x7777},
        {"a contact", dynamic, {0, 0, dynamicBit, 0}, 0, {0, 0, staticBit, 0}, 0, 0x401},
        {"a trigger", dynamic, {0, 0, dynamicBit, 0}, trigger, {0, 0, staticBit, 0}, 0, 0x414},
        {"report flags of both sides", dynamic, {0x0400 | 1, 0, dynamicBit, 0}, 0, {0x0800, 0, staticBit, 0}, 0,
         0x401 | 0x4 | 0x8},
        {"continuous against a static", dynamic, {0, 0, dynamicBit | 4, 0}, 0, {0, 0, staticBit, 0}, 0, 0xC01},
        {"continuous static bit against a dynamic", dynamic, {0, 0, dynamicBit | 4, 0}, dynamic,
         {0, 0, dynamicBit, 0}, 0, 0x401},
        {"continuous dynamic against a dynamic", dynamic, {0, 0, dynamicBit | 12, 0}, dynamic,
         {0, 0, dynamicBit, 0}, 0, 0xC01},
        {"continuous on the second side", 0, {0, 0, staticBit, 0}, dynamic, {0, 0, dynamicBit | 4, 0}, 0, 0xC01},
        {"the high half of word 2 takes no part", dynamic, {0, 0, dynamicBit | 0x40000, 0}, 0,
         {0, 0, staticBit | 0x10000, 0}, 0, 0x401},
    };
    for (const FilterCase& c : cases)
    {
        // The odd starting value shows two things: a suppressed pair leaves the flags untouched,
        // and any other pair has them assigned and not merged, since 0x401 comes out without the
        // remaining bits.
        PxPairFlags pair = 0x7777;
        EXPECT_EQ(PhysicsFilterShader(c.attributes0, c.data0, c.attributes1, c.data1, pair, nullptr, 0), c.filter)
            << c.name;
        EXPECT_EQ(pair, c.pair) << c.name;
    }
}

TEST_F(PhysicsManagerTest, TheFilterShaderAsksTheCollidersWhetherTheyIgnoreEachOther)
{
    MakeManager();
    // The query answers yes for 7 and 9 in this order only, so the test also fixes that the shader
    // passes the first shape's slot first.
    SetColliderIgnoreQuery([](uint32_t first, uint32_t second) { return first == 7 && second == 9; });
    PxPairFlags pair = 0;
    EXPECT_EQ(PhysicsFilterShader(1, {0, 7, 2, 0}, 0, {0, 9, 1, 0}, pair, nullptr, 0), PxFilterFlags(2));
    EXPECT_EQ(PhysicsFilterShader(1, {0, 7, 2, 0}, 0, {0, 8, 1, 0}, pair, nullptr, 0), PxFilterFlags(0));
    EXPECT_EQ(PhysicsFilterShader(1, {0, 0, 2, 0}, 0, {0, 9, 1, 0}, pair, nullptr, 0), PxFilterFlags(0))
        << "slot 0 is no collider";
    // The query is set globally and would outlive this test, so it is taken away again.
    SetColliderIgnoreQuery(nullptr);
}

// The stored form of class version 1, with the old names.
struct VersionOneSettings
{
    // The finite values differ from the manager's defaults, so a field that failed to load would
    // show up in the checks.
    Vector3f m_Gravity = Vector3f(0.0f, -3.0f, 0.0f);
    PPtr<PhysicMaterial> m_DefaultMaterial;
    // This spelling, like the other old names, must stay as it is: the names passed to Transfer
    // are the keys under which the data is stored.
    float m_BounceTreshold = 4.0f;
    float m_SleepThreshold = 0.25f;
    // The three numbers from here on are out of range on purpose: the offset is refused, 0
    // iterations become 1 and 400 become 255.
    float m_DefaultContactOffset = -1.0f;
    int32_t m_SolverIterationCount = 0;
    int32_t m_SolverVelocityIterations = 400;
    bool m_RaycastsHitTriggers = false;
    bool m_EnableAdaptiveForce = true;
    bool m_EnablePCM = false;
    dynamic_array<uint32_t> m_LayerCollisionMatrix{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the stored data as class version 1, the form in which these old names were used.
        transfer.SetVersion(1);
        transfer.Transfer(m_Gravity, "m_Gravity");
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(m_BounceTreshold, "m_BounceTreshold");
        transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
        transfer.Transfer(m_SolverVelocityIterations, "m_SolverVelocityIterations");
        transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
        transfer.Transfer(m_EnablePCM, "m_EnablePCM");
        // The bools take one byte each, so padding is needed before the array to bring the stream
        // back to its alignment.
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    }
};

TEST_F(PhysicsManagerTest, OldDataLoadsThroughTheRenamesAndIsCheckedOnTheWayIn)
{
    VersionOneSettings older;
    // Two masks out of 32 are stored; the rest must be filled in while loading.
    older.m_LayerCollisionMatrix.push_back(0x0000FFFFu);
    older.m_LayerCollisionMatrix.push_back(0x12345678u);
    StoredObject stored(older, "PhysicsManager");
    PhysicsManager& manager = MakeManager();
    // The capture starts after the manager exists, so it counts messages from the load alone.
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { manager.TransferMatchingRead(reader); });

    EXPECT_EQ(manager.GetGravity(), Vector3f(0.0f, -3.0f, 0.0f));
    EXPECT_EQ(manager.GetBounceThreshold(), 4.0f);
    EXPECT_EQ(manager.GetSleepThreshold(), 0.25f);
    EXPECT_FALSE(manager.GetQueriesHitTriggers());
    EXPECT_FALSE(manager.GetQueriesHitBackfaces()) << "absent from the stored data";
    EXPECT_TRUE(manager.GetEnableAdaptiveForce());
    EXPECT_FALSE(manager.GetEnablePCM());
    EXPECT_EQ(manager.GetSolverIterationCount(), 1);
    EXPECT_EQ(manager.GetSolverVelocityIterationCount(), 255);
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    // A stored offset meets the same rule as one given to the setter: -1 is logged once and the
    // default 0.01 stays.
    EXPECT_EQ(log.Count("The default contact offset must be greater than zero"), 1);
    // A short matrix is padded with layers that collide.
    ASSERT_EQ(manager.GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(manager.GetLayerCollisionMask(0), 0x0000FFFFu);
    EXPECT_EQ(manager.GetLayerCollisionMask(1), 0x12345678u);
    // A zero here would make layer 31 collide with nothing, so the padding has to be all ones.
    EXPECT_EQ(manager.GetLayerCollisionMask(31), 0xFFFFFFFFu);
}

TEST_F(PhysicsManagerTest, NonFiniteStoredValuesTakeTheirDefaults)
{
    VersionOneSettings older;
    // A NaN in y alone is enough to bring back the default gravity. Passed on to the kit, it would
    // spread to the velocity and position of every body that gravity moves.
    older.m_Gravity = Vector3f(0.0f, NAN, 0.0f);
    older.m_BounceTreshold = INFINITY;
    older.m_SleepThreshold = NAN;
    older.m_DefaultContactOffset = NAN;
    StoredObject stored(older, "PhysicsManager");
    PhysicsManager& manager = MakeManager();
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { manager.TransferMatchingRead(reader); });
    EXPECT_EQ(manager.GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(manager.GetBounceThreshold(), 2.0f);
    EXPECT_EQ(manager.GetSleepThreshold(), 0.005f);
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    // Two of the four replacements are checked for their message as well; the sleep threshold and
    // the contact offset are checked by value only.
    EXPECT_EQ(log.Count("non-finite gravity"), 1);
    EXPECT_EQ(log.Count("non-finite bounce threshold"), 1);
}

TEST_F(PhysicsManagerTest, AnUnloadKeepsASceneWithActorsAndRecreatesAnEmptyOneWithTheCurrentFlags)
{
    PhysicsManager& manager = MakeManager();
    // The manager stores the setting at once, but the kit takes this flag when a scene is created,
    // so the present scene keeps PCM.
    manager.SetEnablePCM(false);
    PxScene* before = GetPhysicsScene();
    PxRigidStatic* ground = GetPhysicsSDK()->createRigidStatic(PxTransform());
    ground->createShape(PxBoxGeometry(1, 1, 1), *GetDefaultPhysicsMaterial());
    before->addActor(*ground);
    // The static ground alone makes the scene count as occupied. Replacing the scene now would
    // leave that actor without one.
    manager.ResetSceneIfEmpty();
    EXPECT_EQ(GetPhysicsScene(), before);
    EXPECT_NE(GetPhysicsScene()->getFlags() & PxSceneFlag::eENABLE_PCM, 0u) << "the flag waits for a new scene";

    // Releasing the actor removes it from the scene, which is then empty and may be replaced.
    ground->release();
    manager.SetGravity(Vector3f(0.0f, -2.0f, 0.0f));
    manager.ResetSceneIfEmpty();
    ASSERT_NE(GetPhysicsScene(), nullptr);
    // The missing PCM flag is the proof of a new scene; comparing addresses would prove nothing,
    // since memory that was freed can be handed out again.
    EXPECT_EQ(GetPhysicsScene()->getFlags(), PxSceneFlags(PxSceneFlag::eENABLE_CCD));
    EXPECT_EQ(GetPhysicsScene()->getGravity(), PxVec3(0.0f, -2.0f, 0.0f)) << "the manager's values again";
    // Materials belong to the SDK and not to the scene, so the default one outlives the exchange
    // with its values.
    EXPECT_EQ(GetDefaultPhysicsMaterial()->getDynamicFriction(), 0.6f);
}
} // namespace
