// A particle system driven by scripts: Simulate and its prewarm, the three
// ways to emit, the particle and custom-data copies, and the procedural
// regeneration of a cullable system set against a stepped run of the same
// seed. Expected values come from the settings: rates times times, the
// prewarm's window, ages from lifetimes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/LogCapture.h"
#include "Support/TestManager.h"
#include "tests/Runtime/Particles/ParticleGameObjectFixture.h"

namespace
{
constexpr float kFixed = 0.02f;

class ParticleScripting : public ParticleGameObjectFixture
{
protected:
    // A stopped system in its own game object, with a fixed seed, rate 10
    // and no shape (new particles leave the emitter along its z axis).
    ParticleSystem& Stopped(const char* name)
    {
        ParticleSystem& system = Spawn(name);
        system.main.autoRandomSeed = false;
        system.main.randomSeed = 7;
        system.main.playOnAwake = false;
        system.GetModules().shape.enabled = false;
        system.Stop(false);
        return system;
    }

    std::vector<ManagedParticle> Read(ParticleSystem& system)
    {
        std::vector<ManagedParticle> records(system.GetParticles().GetCount());
        system.GetScriptParticles(records.data(), uint32_t(records.size()));
        return records;
    }
};

ManagedParticle Record(const Vector3f& position, const Vector3f& velocity, float remaining, float lifetime)
{
    ManagedParticle p = {};
    p.position = position;
    p.velocity = velocity;
    p.axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
    p.startSize = Vector3f(1.0f, 1.0f, 1.0f);
    p.startColor = 0xFFFFFFFFu;
    p.remainingLifetime = remaining;
    p.startLifetime = lifetime;
    return p;
}

// The context object of every error the log pipeline writes.
std::vector<int32_t>& ErrorContexts()
{
    static std::vector<int32_t> contexts;
    return contexts;
}
LogEntryListener s_Previous = nullptr;
void ListenForContexts(const LogEntry& entry)
{
    if (entry.mode & kLogModeError)
        ErrorContexts().push_back(entry.instanceID);
    if (s_Previous)
        s_Previous(entry);
}
} // namespace

TEST_F(ParticleScripting, SimulateWithoutRestartAdvancesTheSystemAndLeavesItPaused)
{
    // A stopped system advances its clock without emitting.
    ParticleSystem& stopped = Stopped("Stopped");
    stopped.Simulate(1.5f, kParticleSimulateFixedTimeStep);
    EXPECT_NEAR(stopped.state.time, 1.5f, kFixed);
    EXPECT_EQ(stopped.GetParticles().GetCount(), 0u);
    EXPECT_TRUE(stopped.IsPaused());
    EXPECT_EQ(stopped.managerIndex, -1);

    // A paused one goes on emitting: 75 fixed steps of 0.02 s at 10
    // particles a second, none older than the time simulated.
    ParticleSystem& system = Stopped("Paused");
    system.Play();
    system.Pause();
    system.Simulate(1.5f, kParticleSimulateFixedTimeStep);
    EXPECT_NEAR(system.state.time, 1.5f, kFixed);
    EXPECT_NEAR(float(system.GetParticles().GetCount()), 15.0f, 1.0f);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_EQ(system.managerIndex, -1);
    for (const ManagedParticle& p : Read(system))
        EXPECT_LE(p.startLifetime - p.remainingLifetime, 1.5f + kFixed);
}

TEST_F(ParticleScripting, PrewarmStartsTheLastLifetimeBeforeTheGivenTime)
{
    struct Case
    {
        bool looping;
        bool prewarm;
        float t;
        bool alive;
        float simulate;
        float start;
    };
    // Length 2, lifetime 3, fixed steps of 0.02: the window is the last
    // lifetime before t; without prewarm it starts no earlier than 0; with
    // it, a negative start wraps into the cycle.
    const Case cases[] = {
        {false, false, 4.0f, true, 3.0f, 1.0f},  {false, false, 2.5f, true, 2.5f, 0.0f},
        {false, false, 5.5f, false, 0.0f, 0.0f}, {true, true, 0.0f, true, 3.0f, 1.0f},
        {true, false, 0.0f, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Stopped("Prewarm");
        system.main.lengthInSec = 2.0f;
        system.main.looping = c.looping;
        system.main.prewarm = c.prewarm;
        system.GetModules().initial.startLifetime.SetScalar(3.0f);
        float simulate = -1.0f;
        EXPECT_EQ(system.Prewarm(simulate, c.t), c.alive) << c.t;
        if (!c.alive)
            continue;
        EXPECT_NEAR(simulate, c.simulate, 1e-4f) << c.t;
        EXPECT_NEAR(system.state.time, c.start, 1e-4f) << c.t;
    }
}

TEST_F(ParticleScripting, SimulateWithRestartKeepsOnlyWhatTheLastLifetimeLeaves)
{
    // Not looping, length 2, lifetime 3: after 4 s only particles born in
    // the second half of the cycle live, aged 2 to 3 s.
    ParticleSystem& system = Stopped("Restart");
    system.main.lengthInSec = 2.0f;
    system.main.looping = false;
    system.GetModules().initial.startLifetime.SetScalar(3.0f);
    system.Simulate(4.0f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    EXPECT_TRUE(system.IsPaused());
    const std::vector<ManagedParticle> particles = Read(system);
    EXPECT_NEAR(float(particles.size()), 10.0f, 1.0f);
    for (const ManagedParticle& p : particles)
    {
        const float age = p.startLifetime - p.remainingLifetime;
        EXPECT_GE(age, 2.0f - kFixed);
        EXPECT_LE(age, 3.0f);
    }

    // Past the length and the lifetime nothing is alive: stopped and clear.
    system.Simulate(5.5f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    EXPECT_EQ(system.GetParticles().GetCount(), 0u);
    EXPECT_TRUE(system.IsStopped());

    // Looping with prewarm: a full lifetime's worth before the 10 s, so the
    // steady 10 x 3 particles.
    system.main.looping = true;
    system.main.prewarm = true;
    system.Simulate(10.0f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    EXPECT_NEAR(float(system.GetParticles().GetCount()), 30.0f, 1.0f);
    EXPECT_TRUE(system.IsPaused());
}

TEST_F(ParticleScripting, ATooLongCycleForFloatStepsIsReportedOncePerPlay)
{
    ParticleSystem& system = Stopped("Precision");
    system.main.lengthInSec = 100000.0f;
    system.main.looping = true;
    system.main.prewarm = true;
    system.GetModules().initial.startLifetime.SetScalar(1.0e7f);
    ErrorContexts().clear();
    s_Previous = SetLogEntryListener(&ListenForContexts);
    LogCapture capture;
    system.Play();
    EXPECT_EQ(capture.Count("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                            "likely a too large value."),
              1);
    system.Stop(false);
    system.Play();
    SetLogEntryListener(s_Previous);
    EXPECT_EQ(capture.Count("Precision issue while prewarming"), 2);
    ASSERT_EQ(ErrorContexts().size(), 2u);
    EXPECT_EQ(ErrorContexts()[0], system.GetInstanceID());
    EXPECT_EQ(system.GetParticles().GetCount(), 0u);
    // Stopped; the manager drops it at the end of the frame.
    EXPECT_TRUE(system.IsStopped());
}

TEST_F(ParticleScripting, EmitShowsParticlesAtOnceAndTheSystemStopsWhenTheyDie)
{
    ParticleSystem& system = Stopped("Emit");
    system.GetModules().initial.startLifetime.SetScalar(0.3f);
    system.Emit(0);
    system.Emit(-3);
    EXPECT_EQ(system.GetParticles().GetCount(), 0u);
    EXPECT_TRUE(system.IsStopped());
    system.Emit(5);
    EXPECT_EQ(system.GetParticles().GetCount(), 5u);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_FALSE(system.IsEmitting());
    for (const ManagedParticle& p : Read(system))
        EXPECT_EQ(p.remainingLifetime, p.startLifetime) << "born now";

    ParticleSystemManager& manager = GetParticleSystemManager();
    for (int frame = 0; frame < 5 && system.managerIndex >= 0; ++frame)
    {
        manager.UpdateAll(0.1f, 1.0 + 0.1 * frame);
        manager.SyncJobs(0.1f);
    }
    EXPECT_EQ(system.GetParticles().GetCount(), 0u);
    EXPECT_TRUE(system.IsStopped());
}

TEST_F(ParticleScripting, EmitWithParamsKeepsTheGivenValuesFromTheShapeAndStartSpeed)
{
    struct Case
    {
        bool position;
        bool applyShape;
        bool velocity;
    };
    for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}})
    {
        ParticleSystem& system = Stopped("Params");
        ParticleSystemModules& modules = system.GetModules();
        modules.shape.enabled = true;
        modules.initial.startSpeed.SetScalar(5.0f);
        ScriptEmitParams params = {};
        params.particle = Record(Vector3f(10.0f, 20.0f, 30.0f), Vector3f(0.0f, 2.0f, 0.0f), 4.0f, 4.0f);
        params.set[kScriptEmitPosition] = c.position;
        params.set[kScriptEmitVelocity] = c.velocity;
        params.set[kScriptEmitStartLifetime] = 1;
        params.applyShapeToPosition = c.applyShape;
        system.EmitWithParams(params, 6);
        ASSERT_EQ(system.GetParticles().GetCount(), 6u);
        EXPECT_TRUE(system.state.scriptWritten);
        for (const ManagedParticle& p : Read(system))
        {
            const bool kept = c.position && !c.applyShape;
            EXPECT_EQ(p.position.x == 10.0f && p.position.y == 20.0f && p.position.z == 30.0f, kept);
            const float speed =
                std::sqrt(p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y + p.velocity.z * p.velocity.z);
            // A given velocity keeps its length 2; otherwise the unit
            // direction takes the start speed 5.
            EXPECT_NEAR(speed, c.velocity ? 2.0f : 5.0f, 1e-4f);
            EXPECT_EQ(p.startLifetime, 4.0f);
        }
    }

    // Values a script gives are stored as they are, NaN included, and a
    // count past the maximum is cut to it.
    ParticleSystem& system = Stopped("Odd");
    system.GetModules().initial.maxNumParticles = 3;
    ScriptEmitParams params = {};
    params.particle = Record(Vector3f(NAN, INFINITY, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 1.0f);
    params.set[kScriptEmitPosition] = params.set[kScriptEmitVelocity] = 1;
    system.EmitWithParams(params, 1000000);
    ASSERT_EQ(system.GetParticles().GetCount(), 3u);
    EXPECT_TRUE(std::isnan(Read(system)[0].position.x));
}

TEST_F(ParticleScripting, SetParticlesStoresNewbornsDropsTheDeadAndTurnsOnTheStreamsTheyNeed)
{
    ParticleSystem& system = Stopped("Set");
    std::vector<ManagedParticle> records = {
        Record(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 5.0f, 2.0f),
        Record(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 2.0f),
        Record(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 1.0f, 2.0f),
    };
    records[2].rotation = Vector3f(0.5f, 0.0f, 0.0f);
    records[2].startSize = Vector3f(1.0f, 2.0f, 1.0f);
    system.SetParticles(records.data(), uint32_t(records.size()));
    const ParticleArrays& particles = system.GetParticles();
    ASSERT_EQ(particles.GetCount(), 2u) << "the one with nothing left is gone";
    EXPECT_TRUE(particles.uses3DRotation);
    EXPECT_TRUE(particles.uses3DSize);
    EXPECT_TRUE(system.uses3DRotationFromScript);
    std::map<float, ManagedParticle> byX;
    for (const ManagedParticle& p : Read(system))
        byX[p.position.x] = p;
    ASSERT_EQ(byX.count(1.0f), 1u);
    EXPECT_EQ(byX[1.0f].remainingLifetime, 2.0f) << "newborn";
    EXPECT_NEAR(byX[3.0f].remainingLifetime, 1.0f, 1e-6f);
    EXPECT_EQ(byX[3.0f].rotation.x, 0.5f);

    // A smaller array takes that many.
    ManagedParticle one[1];
    EXPECT_EQ(system.GetScriptParticles(one, 1), 1u);
    // Half a second later each has moved by its velocity (the last fixed
    // step may fall short by rounding).
    system.Simulate(0.5f, kParticleSimulateFixedTimeStep);
    const std::vector<ManagedParticle> moved = Read(system);
    ASSERT_EQ(moved.size(), 2u);
    for (const ManagedParticle& p : moved)
    {
        const ManagedParticle& given = p.position.y == 0.0f ? records[0] : records[2];
        EXPECT_NEAR(p.position.x, given.position.x + 0.5f * given.velocity.x, kFixed * given.velocity.x + 1e-4f);
        EXPECT_NEAR(p.position.y, given.position.y + 0.5f * given.velocity.y, kFixed * given.velocity.y + 1e-4f);
    }

    system.SetParticles(nullptr, 0);
    EXPECT_EQ(particles.GetCount(), 0u);
}

TEST_F(ParticleScripting, CustomDataReadsBackWhatWasSetForTheParticlesItCovers)
{
    ParticleSystem& system = Stopped("Custom");
    system.Emit(3);
    const Vector4f values[5] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(-1, NAN, 0, 1),
                                Vector4f(9, 9, 9, 9), Vector4f(8, 8, 8, 8)};
    system.SetCustomParticleData(values, 5, 1);
    Vector4f read[5] = {};
    ASSERT_EQ(system.GetCustomParticleData(read, 5, 1), 3u);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            if (!std::isnan(values[i][c]))
                EXPECT_EQ(read[i][c], values[i][c]) << i << " " << c;
    EXPECT_TRUE(std::isnan(read[2].y));
    EXPECT_EQ(read[3].x, 0.0f) << "past the particles nothing is read";
    // The other stream starts at zero.
    ASSERT_EQ(system.GetCustomParticleData(read, 2, 0), 2u);
    EXPECT_EQ(read[1].w, 0.0f);
}

TEST_F(ParticleScripting, AProceduralRestartMatchesASteppedRunOfTheSameSeed)
{
    // Gravity, a start speed, a constant velocity and force and a rotation:
    // every particle regenerated in closed form sits where the stepped run
    // of the same seed put it, within the stepping's own error.
    auto configure = [](ParticleSystem& system)
    {
        system.main.lengthInSec = 5.0f;
        system.main.looping = false;
        ParticleSystemModules& modules = system.GetModules();
        modules.initial.startLifetime.SetScalar(4.0f);
        modules.initial.startSpeed.SetScalar(3.0f);
        modules.initial.gravityModifier.SetScalar(1.0f);
        modules.velocity.enabled = true;
        modules.velocity.x.SetScalar(1.0f);
        modules.force.enabled = true;
        modules.force.y.SetScalar(2.0f);
        modules.rotation.enabled = true;
        modules.rotation.curve.SetScalar(1.5f);
    };
    ParticleSystem& procedural = Stopped("Procedural");
    ParticleSystem& stepped = Stopped("Stepped");
    configure(procedural);
    configure(stepped);
    // A trigger module keeps a system from being culled, and so stepped.
    stepped.GetModules().trigger.enabled = true;
    procedural.Simulate(2.5f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    stepped.Simulate(2.5f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    ASSERT_TRUE(procedural.state.canCull);
    ASSERT_FALSE(stepped.state.canCull);
    EXPECT_FALSE(procedural.state.emissionBatches.empty());
    EXPECT_TRUE(stepped.state.emissionBatches.empty());

    // One particle at most is born per step (10 a second): the particles
    // pair up by age.
    auto byAge = [](std::vector<ManagedParticle> particles)
    {
        std::sort(particles.begin(), particles.end(),
                  [](const ManagedParticle& a, const ManagedParticle& b)
                  { return a.remainingLifetime < b.remainingLifetime; });
        return particles;
    };
    const std::vector<ManagedParticle> reference = byAge(Read(stepped));
    const std::vector<ManagedParticle> generated = byAge(Read(procedural));
    EXPECT_NEAR(float(generated.size()), 25.0f, 1.0f);
    ASSERT_EQ(generated.size(), reference.size());
    const float g = 9.81f;
    for (size_t i = 0; i < generated.size(); ++i)
    {
        const ManagedParticle& p = generated[i];
        const ManagedParticle& q = reference[i];
        const float age = p.startLifetime - p.remainingLifetime;
        // Each fixed step integrates the accelerations once: at most
        // (|g| + |force|) x age x step apart.
        const float tolerance = (g + 2.0f) * age * kFixed + 1e-3f;
        EXPECT_NEAR(p.position.x, q.position.x, tolerance);
        EXPECT_NEAR(p.position.y, q.position.y, tolerance);
        EXPECT_NEAR(p.position.z, q.position.z, tolerance);
        EXPECT_NEAR(age, q.startLifetime - q.remainingLifetime, 1e-3f);
        EXPECT_NEAR(p.rotation.z, q.rotation.z, 1.5f * kFixed + 1e-3f);
    }
}

TEST_F(ParticleScripting, AnAnimatedSimulationSpeedIsReadWithinTheLoadLimits)
{
    // A clip stores any speed; the update reads at most 100, so a huge one
    // advances 100 times the frame and a NaN one not at all.
    ParticleSystem& system = Stopped("Speed");
    system.main.lengthInSec = 1000.0f;
    system.main.looping = false;
    system.Play();
    system.main.simulationSpeed = 1.0e30f;
    system.Update(0.1f);
    EXPECT_NEAR(system.state.time, 10.0f, 0.05f);
    system.main.simulationSpeed = NAN;
    system.Update(0.1f);
    EXPECT_NEAR(system.state.time, 10.0f, 0.05f);
}

TEST_F(ParticleScripting, ACulledSystemSeenAgainCatchesUpWithASteppedTwin)
{
    // Culled at time 0 and seen 5 s later, the system simulates the 5 s in
    // fixed steps; its twin runs the same 5 s as 250 frames of 0.02 s.
    TestManager<TimeManager> time(kTimeManagerSlot);
    time->SetCurTime(0.0);
    auto configure = [](ParticleSystem& system)
    {
        system.main.lengthInSec = 10.0f;
        system.GetModules().initial.startLifetime.SetScalar(3.0f);
        system.GetModules().initial.startSpeed.SetScalar(2.0f);
        system.GetModules().initial.gravityModifier.SetScalar(1.0f);
        system.Play();
    };
    ParticleSystem& culled = Stopped("Culled");
    ParticleSystem& twin = Stopped("Twin");
    configure(culled);
    configure(twin);
    ASSERT_TRUE(culled.state.canCull);
    culled.state.culled = true;
    culled.state.cullTime = 0.0;
    ParticleSystem::RemoveFromManager(culled);
    for (int frame = 0; frame < 250; ++frame)
        twin.Update(kFixed);
    time->SetCurTime(5.0);
    culled.OnBecameVisible();
    EXPECT_FALSE(culled.state.culled);
    EXPECT_TRUE(culled.IsPlaying());
    EXPECT_GE(culled.managerIndex, 0);
    EXPECT_NEAR(culled.state.time, twin.state.time, kFixed);

    auto byAge = [](std::vector<ManagedParticle> particles)
    {
        std::sort(particles.begin(), particles.end(),
                  [](const ManagedParticle& a, const ManagedParticle& b)
                  { return a.remainingLifetime < b.remainingLifetime; });
        return particles;
    };
    const std::vector<ManagedParticle> seen = byAge(Read(culled));
    const std::vector<ManagedParticle> stepped = byAge(Read(twin));
    // 10 a second for the last 3 s of lifetime.
    EXPECT_NEAR(float(seen.size()), 30.0f, 1.0f);
    ASSERT_EQ(seen.size(), stepped.size());
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_NEAR(seen[i].remainingLifetime, stepped[i].remainingLifetime, kFixed);
        EXPECT_NEAR(seen[i].position.y, stepped[i].position.y, 9.81f * 3.0f * kFixed);
        EXPECT_NEAR(seen[i].position.z, stepped[i].position.z, 2.0f * kFixed);
    }
}

TEST_F(ParticleScripting, EmitOldAddsOneParticleAsGivenUnlessItHasNoLifeLeft)
{
    ParticleSystem& system = Stopped("Old");
    system.EmitOld(Record(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 2.0f));
    EXPECT_EQ(system.GetParticles().GetCount(), 0u);
    EXPECT_TRUE(system.IsStopped()) << "nothing emitted, nothing played";

    ManagedParticle record = Record(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 1.0f, 0.0f), 3.0f, 2.0f);
    record.angularVelocity = Vector3f(0.5f, 0.0f, 0.0f);
    record.startSize = Vector3f(4.0f, 4.0f, 4.0f);
    system.EmitOld(record);
    system.EmitOld(record);
    ASSERT_EQ(system.GetParticles().GetCount(), 2u);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_FALSE(system.IsEmitting());
    EXPECT_TRUE(system.GetParticles().uses3DRotation) << "an angular velocity about x";
    EXPECT_EQ(system.state.largestScriptSize, 4.0f);
    for (const ManagedParticle& p : Read(system))
    {
        EXPECT_EQ(p.position.y, 2.0f);
        EXPECT_EQ(p.remainingLifetime, 2.0f) << "cut to the start lifetime";
        EXPECT_EQ(p.angularVelocity.x, 0.5f);
    }
}

TEST_F(ParticleScripting, TheFixedTimeStepFlagStepsByTheFixedDeltaTime)
{
    // 0.12 s: two whole fixed steps of 0.05 with the flag; without it four
    // equal steps of at most the particle time step of 0.03.
    TestManager<TimeManager> time(kTimeManagerSlot);
    time->SetFixedDeltaTime(0.05f);
    time->SetMaximumParticleDeltaTime(0.03f);
    ParticleSystem& fixed = Stopped("Fixed");
    ParticleSystem& free = Stopped("Free");
    for (ParticleSystem* system : {&fixed, &free})
    {
        system->Play();
        system->Pause();
    }
    fixed.Simulate(0.12f, kParticleSimulateFixedTimeStep);
    free.Simulate(0.12f, 0);
    EXPECT_NEAR(fixed.state.time, 0.10f, 1e-5f);
    EXPECT_NEAR(fixed.state.pendingTime, 0.02f, 1e-5f);
    EXPECT_NEAR(free.state.time, 0.12f, 1e-5f);
    EXPECT_NEAR(free.state.pendingTime, 0.0f, 1e-5f);
}

TEST_F(ParticleScripting, AGivenAxisOfRotationKeepsTheShapeFromWritingAxes)
{
    for (bool given : {true, false})
    {
        ParticleSystem& system = Stopped("Axis");
        system.GetModules().shape.enabled = true;
        ScriptEmitParams params = {};
        params.particle = Record(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 1.0f);
        params.particle.axisOfRotation = Vector3f(1.0f, 0.0f, 0.0f);
        params.set[kScriptEmitAxisOfRotation] = given;
        system.EmitWithParams(params, 8);
        ASSERT_TRUE(system.GetParticles().hasAxisOfRotation);
        int kept = 0;
        for (const ManagedParticle& p : Read(system))
            kept += p.axisOfRotation.x == 1.0f && p.axisOfRotation.y == 0.0f && p.axisOfRotation.z == 0.0f;
        EXPECT_EQ(kept, given ? 8 : 0) << given;
    }
}

TEST_F(ParticleScripting, ATimeNoStepCanShortenIsDroppedInsteadOfSteppedForever)
{
    // Infinite, huge and NaN times from a script end: the backlog is
    // dropped, and a plain time afterwards steps as usual.
    for (bool looping : {true, false})
    {
        ParticleSystem& system = Stopped("Endless");
        system.main.looping = looping;
        system.main.lengthInSec = 5.0f;
        for (float t : {INFINITY, 1.0e30f, NAN})
        {
            system.Simulate(t, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
            system.Simulate(t, kParticleSimulateFixedTimeStep);
            EXPECT_EQ(system.state.pendingTime, 0.0f) << t;
            EXPECT_FALSE(std::isnan(system.state.time)) << t;
        }
        system.Simulate(1.0f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
        EXPECT_NEAR(system.state.time, 1.0f, kFixed) << looping;
        EXPECT_TRUE(system.IsPaused());
    }
}
