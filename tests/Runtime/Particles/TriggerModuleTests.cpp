// The trigger module through a fake 2D physics slot whose colliders fill
// the half space x < 0: the four actions, the inside bits across steps, the
// exit handling without colliders, the collider slots and the world-space
// test of a local system.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
// Every listed reference gives one collider; a particle is inside when its
// current position has x < 0.
struct HalfSpace2D : Physics2DModuleInterface
{
    // Cleared by a test to make the colliders vanish between two steps while the physics slot
    // itself stays filled.
    bool hasColliders = true;
    // Counts the overlap passes, which lets a test tell "never asked" from "asked and found nobody
    // inside".
    int tests = 0;
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t, Physics2DRaycastHit&) override { return false; }
    // Id 0 is an empty slot and is skipped, so the result can be shorter than `count`. The id
    // itself serves as the pointer value; this fake never follows it, since the overlap test below
    // ignores its collider list.
    int32_t GetCollidersFromInstanceIDs(const int32_t* ids, Component** colliders, int32_t count) override
    {
        int32_t found = 0;
        for (int32_t i = 0; i < count && hasColliders; ++i)
            if (ids[i] != 0)
                colliders[found++] = reinterpret_cast<Component*>(uintptr_t(ids[i]));
        return found;
    }
    // Each block holds four particles side by side. All four results are written, also in lanes of
    // the last block that carry no particle, so the module has to leave those lanes out itself.
    void TestParticlesInColliders(void* blocks, int32_t blockCount, Component* const*, int32_t) override
    {
        ++tests;
        auto* block = static_cast<ParticleOverlapBlock*>(blocks);
        for (int32_t b = 0; b < blockCount; ++b)
            for (int k = 0; k < 4; ++k)
                block[b].result[k] = block[b].endX[k] < 0.0f ? 1 : 0;
    }
};

class TriggerModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetPhysics2DModuleInterface(&m_Physics);
        // In world space the stored positions are tested as they stand. The local-system test
        // switches this off again.
        m_System.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
        m_Job.system = &m_System;
        TriggerModule& trigger = Trigger();
        trigger.enabled = true;
        // One non-zero id in slot 0 is enough for the fake to report a collider; the number itself
        // has no meaning.
        trigger.SetCollider(0, 77);
    }
    // The slot points at a member of this fixture, so it is emptied before that member goes away.
    void TearDown() override { SetPhysics2DModuleInterface(nullptr); }

    // Particles at the given x, resting, size 1.
    void Place(const std::vector<float>& xs)
    {
        ParticleArrays& particles = Particles();
        particles.SetCount(uint32_t(xs.size()));
        for (uint32_t i = 0; i < xs.size(); ++i)
        {
            particles.position.x[i] = xs[i];
            particles.position.y[i] = particles.position.z[i] = 0.0f;
            particles.velocity.x[i] = particles.velocity.y[i] = particles.velocity.z[i] = 0.0f;
            particles.animatedVelocity.x[i] = particles.animatedVelocity.y[i] = 0.0f;
            particles.animatedVelocity.z[i] = 0.0f;
            particles.startSize.x[i] = 1.0f;
            // The age is how a kill shows: a killed particle is set to 100, an untouched one keeps
            // its 10.
            particles.agePercent[i] = 10.0f;
        }
    }
    // One step, the lists of the frame emptied first.
    void Step()
    {
        for (dynamic_array<uint32_t>& list : Particles().triggerLists)
            list.clear();
        Trigger().Update(m_Job, Particles(), 0, Lanes4(0.1f));
    }
    // `type` is a condition such as kParticleTriggerEnter and selects its list; the entries are
    // particle indices.
    std::vector<uint32_t> List(int type)
    {
        const dynamic_array<uint32_t>& list = Particles().triggerLists[type];
        return std::vector<uint32_t>(list.begin(), list.end());
    }
    std::vector<float> Ages()
    {
        const dynamic_array<float>& ages = Particles().agePercent;
        return std::vector<float>(ages.begin(), ages.end());
    }
    TriggerModule& Trigger() { return m_System.GetModules().trigger; }
    ParticleArrays& Particles() { return m_System.GetParticles(); }

    HalfSpace2D m_Physics;
    DetachedParticleSystem m_System;
    ParticleSystemJobData m_Job;
};
} // namespace

TEST_F(TriggerModuleTest, TheDefaultsKillWhatIsInsideAtTheNextStep)
{
    // Five particles need two blocks of four, which leaves three padding lanes. The negative ones
    // are 0, 2 and 4.
    Place({-1.0f, 1.0f, -2.0f, 3.0f, -0.5f});
    Step();
    // Age 100: dead at the next step's integration; the padding lanes of the
    // second block touch nothing.
    EXPECT_EQ(Ages(), (std::vector<float>{100.0f, 10.0f, 100.0f, 10.0f, 100.0f}));
    // Only enter and exit compare with the step before. Both are ignored by default, so no inside
    // state is kept.
    EXPECT_FALSE(Particles().hasTriggerState);
}

TEST_F(TriggerModuleTest, CallbacksListEachConditionAndEnterReportsOnce)
{
    TriggerModule& trigger = Trigger();
    trigger.inside = kParticleTriggerCallback;
    trigger.outside = kParticleTriggerCallback;
    trigger.enter = kParticleTriggerCallback;
    trigger.exit = kParticleTriggerCallback;
    Place({-1.0f, 1.0f});
    Step();
    EXPECT_EQ(List(kParticleTriggerInside), (std::vector<uint32_t>{0}));
    EXPECT_EQ(List(kParticleTriggerOutside), (std::vector<uint32_t>{1}));
    // No particle counts as inside before the first step, so one that starts there is listed as
    // inside and as entering in the same step.
    EXPECT_EQ(List(kParticleTriggerEnter), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(List(kParticleTriggerExit).empty());
    // Staying inside enters no more; the other one crossing in enters.
    Particles().position.x[1] = -1.0f;
    Step();
    EXPECT_EQ(List(kParticleTriggerEnter), (std::vector<uint32_t>{1}));
    Particles().position.x[0] = 2.0f;
    // Particle 0 has left for x = 2 and particle 1 stays where it was, so this step has one exit
    // and no enter.
    Step();
    EXPECT_TRUE(List(kParticleTriggerEnter).empty());
    EXPECT_EQ(List(kParticleTriggerExit), (std::vector<uint32_t>{0}));
    EXPECT_EQ(Ages(), (std::vector<float>{10.0f, 10.0f}));
}

TEST_F(TriggerModuleTest, ExitKillWithTheCollidersGoneKillsWhatWasInside)
{
    TriggerModule& trigger = Trigger();
    // Inside must not kill here, or the first step would already set both ages to 100 and hide
    // what the exit does.
    trigger.inside = kParticleTriggerIgnore;
    trigger.outside = kParticleTriggerKill;
    trigger.exit = kParticleTriggerKill;
    Place({-1.0f, -2.0f});
    Step();
    // An exit action needs to know who was inside, so the first step has made the state and set
    // the bit of both particles.
    ASSERT_TRUE(Particles().hasTriggerState);
    // One particle stays at x < 0 and the other moves to 5, yet both die below: without colliders
    // the old bit decides, not the position.
    Particles().position.x[1] = 5.0f;
    Particles().agePercent[1] = 10.0f;
    m_Physics.hasColliders = false;
    const int tests = m_Physics.tests;
    Step();
    // No collider: outside kill does nothing, the exit handling kills the
    // particles that were inside and clears the bits.
    EXPECT_EQ(m_Physics.tests, tests);
    EXPECT_EQ(Ages(), (std::vector<float>{100.0f, 100.0f}));
    EXPECT_EQ(Particles().triggerState[0], 0);
    Particles().agePercent[0] = Particles().agePercent[1] = 10.0f;
    // With the bits cleared nobody is left to exit. A bit still set would kill again and take the
    // age from 10 to 100.
    Step();
    EXPECT_EQ(Ages(), (std::vector<float>{10.0f, 10.0f}));
}

TEST_F(TriggerModuleTest, WithoutPhysicsSlotsNothingHappens)
{
    SetPhysics2DModuleInterface(nullptr);
    SetPhysicsModuleInterface(nullptr);
    // This is the telling action: if finding no collider counted as being outside, both particles
    // would die.
    Trigger().outside = kParticleTriggerKill;
    Place({-1.0f, 1.0f});
    Step();
    EXPECT_EQ(Ages(), (std::vector<float>{10.0f, 10.0f}));
}

TEST_F(TriggerModuleTest, UnknownActionsIgnore)
{
    TriggerModule& trigger = Trigger();
    trigger.inside = 7;
    trigger.outside = -1;
    Place({-1.0f, 1.0f});
    Step();
    // An unknown value acts as ignore before any position is looked at. With all four actions
    // ignored there is nothing to decide, and the overlap test is not run.
    EXPECT_EQ(m_Physics.tests, 0);
    EXPECT_EQ(Ages(), (std::vector<float>{10.0f, 10.0f}));
}

TEST_F(TriggerModuleTest, ALocalSystemIsTestedAtWorldPositions)
{
    m_System.main.moveWithTransform = 0;
    Matrix4x4f toWorld;
    // Row 0, column 3 holds the x translation.
    toWorld.Get(0, 3) = -5.0f;
    m_System.ApplyTransformInfo(toWorld, Matrix4x4f());
    // Both local positions are positive, so a test in local space would kill neither. The shift of
    // -5 puts them at -4 and 1, and the first is inside.
    Place({1.0f, 6.0f});
    Step();
    EXPECT_EQ(Ages(), (std::vector<float>{100.0f, 10.0f}));
}

TEST(TriggerModule, ColliderIndicesClampAndTheRadiusScaleKeepsItsFloor)
{
    TriggerModule trigger;
    // There are six slots, 0 to 5. Index 9 lands in slot 5 and -1 in slot 0, and reads clamp the
    // same way, so 99 finds slot 5 again.
    trigger.SetCollider(9, 12);
    trigger.SetCollider(-1, 13);
    EXPECT_EQ(trigger.GetCollider(5), 12);
    EXPECT_EQ(trigger.GetCollider(0), 13);
    EXPECT_EQ(trigger.GetCollider(99), 12);
    EXPECT_EQ(TriggerModule::GetMaxColliderCount(), 6);
    // The scale is stored as given; CheckConsistency lifts it to the floor of 0.01.
    trigger.radiusScale = 0.0f;
    trigger.CheckConsistency();
    EXPECT_EQ(trigger.radiusScale, 0.01f);
    // The defaults: kill inside, ignore the rest.
    TriggerModule defaults;
    EXPECT_EQ(defaults.inside, kParticleTriggerKill);
    EXPECT_EQ(defaults.outside, kParticleTriggerIgnore);
    EXPECT_EQ(defaults.enter, kParticleTriggerIgnore);
    EXPECT_EQ(defaults.exit, kParticleTriggerIgnore);
}
