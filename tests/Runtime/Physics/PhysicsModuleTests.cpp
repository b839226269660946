/*
 * Checks the physics module as a whole: the kit objects present after start-up, the way kit
 * reports reach the log, the fixed step and the wiring into the player loop. The step tests add
 * actors directly through the kit, call Simulate and compare the fall with a formula, once inline
 * and once on job workers. The wiring test installs the module interface, loop hooks and primitive
 * hook, uses them and removes them again. These hooks and the job system are global, so each test
 * has to put back what it set.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
class PhysicsModuleTest : public PhysicsFixture
{
protected:
    // Runs after a failed assertion too, so hooks cannot leak into the next test. The wiring goes
    // before the fixture tears down the objects that the hooks work on.
    void TearDown() override
    {
        UninstallPhysicsWiring();
        SetPlayModeActiveThisFrame(false);
        PhysicsFixture::TearDown();
    }
};

TEST_F(PhysicsModuleTest, TheClassStartUpMakesTheKitObjectsWithTheirCallbacks)
{
    EXPECT_TRUE(IsPhysicsModuleInitialized());
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    ASSERT_NE(GetPhysicsScene(), nullptr);
    PxFoundation* foundation = PxGetFoundation();
    ASSERT_NE(foundation, nullptr);
    // The level is a mask of the reports let through: every bit but those of the two kinds of
    // warning.
    EXPECT_EQ(foundation->getErrorLevel(), ~PxU32(PxErrorCode::eDEBUG_WARNING | PxErrorCode::ePERF_WARNING));
    EXPECT_EQ(GetPhysicsScene()->getCpuDispatcher()->getWorkerCount(), PxU32(GetJobQueueThreadCount() + 1));
    // The kit's allocations come 16-byte aligned.
    void* block = foundation->getAllocatorCallback().allocate(24, "test", __FILE__, __LINE__);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    foundation->getAllocatorCallback().deallocate(block);
}

TEST_F(PhysicsModuleTest, KitReportsAreLoggedAsDataAndWarningsAreDropped)
{
    PhysicsErrorCallback& errors = GetPhysicsErrorCallback();
    {
        LogCapture log;
        // The message holds format marks on purpose. Used as a format string, %s would read an
        // argument that was never passed and %n would write through one.
        errors.reportError(PxErrorCode::eINVALID_PARAMETER, "bad %s%n value", "kit.cpp", 3);
        errors.reportError(PxErrorCode::eDEBUG_WARNING, "a debug warning", "kit.cpp", 4);
        errors.reportError(PxErrorCode::ePERF_WARNING, "a performance warning", "kit.cpp", 5);
        errors.reportError(PxErrorCode::eDEBUG_INFO, "some info", "kit.cpp", 6);
        const std::vector<CapturedLog>& logs = log.Logs();
        // Four reports give three entries: one for the bad parameter, none for the two warnings
        // and two for the info, first as a plain log and then as an error.
        ASSERT_EQ(logs.size(), 3u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the text may go on after the message.
        EXPECT_EQ(logs[0].text.rfind("[Physics.PhysX] bad %s%n value", 0), 0u) << logs[0].text;
        EXPECT_EQ(logs[0].type, kLogTypeError);
        EXPECT_EQ(logs[1].text.rfind("[Physics.PhysX] some info", 0), 0u) << logs[1].text;
        EXPECT_EQ(logs[1].type, kLogTypeLog);
        EXPECT_EQ(logs[2].type, kLogTypeError);
    }
    // A text past the buffer is cut, not overrun.
    LogCapture log;
    const std::string longText(10300, 'x');
    errors.reportError(PxErrorCode::eINTERNAL_ERROR, longText.c_str(), "kit.cpp", 7);
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Count("[Physics.PhysX] xxx"), 1);
}

TEST_F(PhysicsModuleTest, TheFixedStepRunsOnlyWithADynamicBody)
{
    PhysicsManager& manager = MakeManager();
    PxRigidStatic* ground = GetPhysicsSDK()->createRigidStatic(PxTransform());
    ground->createShape(PxBoxGeometry(5, 0.5f, 5), *GetDefaultPhysicsMaterial());
    GetPhysicsScene()->addActor(*ground);
    // A static cannot move, so Simulate returns without starting a step, and there are no results
    // to fetch afterwards.
    manager.Simulate(0.02f);
    EXPECT_FALSE(GetPhysicsScene()->fetchResults(false)) << "no step was started";

    PxRigidDynamic* ball = GetPhysicsSDK()->createRigidDynamic(PxTransform(PxVec3(0, 5, 0)));
    ball->createShape(PxSphereGeometry(0.5f), *GetDefaultPhysicsMaterial());
    ball->setMass(1.0f);
    GetPhysicsScene()->addActor(*ball);
    for (int step = 0; step < 10; ++step)
        manager.Simulate(0.02f);
    // Semi-implicit Euler from rest: y = 5 - g dt^2 n(n+1)/2.
    const float expected = 5.0f - 9.81f * 0.02f * 0.02f * 55.0f;
    // Ten steps make the sum 55, a fall of about 0.216, so the ball ends near 4.784. The ground's
    // top lies at 0.5, far below, and no contact disturbs the formula.
    EXPECT_NEAR(ball->getGlobalPose().p.y, expected, 1e-3f);
    ball->release();
    ground->release();
}

TEST_F(PhysicsModuleTest, OnTheJobWorkersTheStepMatchesTheInlineOne)
{
    PhysicsManager& manager = MakeManager();
    CreateJobSystem("Physics Test Jobs", "Worker Thread", 3);
    PxRigidDynamic* ball = GetPhysicsSDK()->createRigidDynamic(PxTransform(PxVec3(0, 5, 0)));
    ball->createShape(PxSphereGeometry(0.5f), *GetDefaultPhysicsMaterial());
    ball->setMass(1.0f);
    GetPhysicsScene()->addActor(*ball);
    // The scene was made before these three workers existed and still reports 3 + 1, so the
    // dispatcher takes the count from the job system when asked.
    EXPECT_EQ(GetPhysicsScene()->getCpuDispatcher()->getWorkerCount(), 4u);
    for (int step = 0; step < 10; ++step)
        manager.Simulate(0.02f);
    // Simulate must not return while workers still run the step, because the pose is read right
    // after it.
    EXPECT_TRUE(GetPhysicsCompletionTask().IsDone());
    EXPECT_NEAR(ball->getGlobalPose().p.y, 5.0f - 9.81f * 0.02f * 0.02f * 55.0f, 1e-3f);
    ball->release();
    // Comes last, once no step can need the workers any more, and lets later tests run inline
    // again.
    ShutdownJobSystem();
}

TEST_F(PhysicsModuleTest, TheWiringFillsTheSlotAndTheThreeHooks)
{
    PhysicsManager& manager = MakeManager();
    // A reference to the live table, so the same variable shows the hooks being set and later
    // cleared.
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    InstallPhysicsWiring();
    EXPECT_EQ(GetPhysicsModuleInterface(), &GetPhysicsModule());
    EXPECT_EQ(table[PlayerLoopSlot::PhysicsPreFixed], &PhysicsPreFixedUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::PhysicsFixedUpdate], &PhysicsFixedUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::PhysicsUpdate], &PhysicsInterpolationHook);
    // The manager is no mesh, so there is nothing to build a collision mesh from and the result is
    // null.
    EXPECT_EQ(GetPhysicsModule().CreateCollisionMesh(manager, kCollisionMeshConvex), nullptr);
    // The capsule primitive gets its height through the hook.
    GameObject* capsule = CreateDefaultPrimitive(kPrimitiveCapsule);
    ASSERT_NE(capsule, nullptr);
    auto* collider = static_cast<CapsuleCollider*>(capsule->QueryComponentByType(CapsuleCollider::GetTypeStatic()));
    ASSERT_NE(collider, nullptr);
    // The height of 2 is set by the primitive hook, so the capsule has to be created while the
    // wiring is installed.
    EXPECT_EQ(collider->GetHeight(), 2.0f);
    DestroyObjectHighLevel(capsule, true);
    UninstallPhysicsWiring();
    // A hook left behind would still be called for the next capsule, after the module had been
    // taken out.
    EXPECT_EQ(GetPrimitiveHooks().setCapsuleHeight, nullptr);
    EXPECT_EQ(GetPhysicsModuleInterface(), nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::PhysicsPreFixed], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::PhysicsFixedUpdate], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::PhysicsUpdate], nullptr);
}
} // namespace
