// The particle system as a component of a game object: playback, reset,
// the hierarchy's playOnAwake, the stored form and the manager's frame.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/TestManager.h"
#include "tests/Runtime/Particles/ParticleGameObjectFixture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// Spawn and m_Roots come from the base fixture; this class only adds the way from a system to the
// transform of its game object, which the tests use to move and parent emitters.
class ParticleSystemComponentTest : public ParticleGameObjectFixture
{
protected:
    // Dereferences the query's result without a check, so the system must sit on a game object
    // that has a transform.
    static Transform& TransformOf(ParticleSystem& system)
    {
        return *static_cast<Transform*>(system.GetGameObjectPtr()->QueryTransform());
    }
};

// Bytes of the native write.
dynamic_array<uint8_t> WriteNative(Object& object)
{
    // The backend is built on this array and the writer on the backend, so the order of setup
    // matters. CompleteWriting has to run before the return, because the cached writer may still
    // hold the end of the stream.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    object.TransferWrite(writer);
    writer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Counterpart of WriteNative. The reader gets the whole range from 0 to bytes.size(), so the array
// must hold the write of one object of the same type; nothing here matches fields by name.
void ReadNative(Object& object, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader backend(bytes);
    BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, bytes.size());
    object.TransferRead(reader);
}

// The main settings as the oldest files stored them: version 1 (a float
// start delay, no scaling mode, "speed"), up to version 4 (the space as a
// bool, the seed deciding the automatic seed).
struct OldMainSettings
{
    // Decides which of the fields below Transfer writes and under which names, so a test sets it
    // before the object is stored.
    int32_t version = 3;
    float lengthInSec = 2.0f;
    // Differs from the default speed of 1, so a test can tell a value that was read from one that
    // was left alone.
    float speed = 1.5f;
    bool looping = true;
    // Has to stay false for the delay below to survive a read: a looping system with prewarm gets
    // its start delay set to 0.
    bool prewarm = false;
    bool playOnAwake = true;
    bool autoRandomSeed = false;
    // This float and the curve after it share the stored name "startDelay"; Transfer writes the
    // float for version 1 and the curve for later ones.
    float startDelayValue = 0.75f;
    MinMaxCurve startDelay;
    // Shares the stored name "moveWithTransform" with the integer after it. The bool is written up
    // to version 4, the integer only above that.
    bool localSpace = true;
    int32_t space = 1;
    int32_t scalingMode = 0;
    int32_t randomSeed = 0;

    // The order and the names here are the stored layout that the conversion is tested against.
    // Renaming or moving a call changes what the reader finds, not just how this struct looks.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Comes before the fields, since the version is what tells the reading side how to take
        // the names and types that follow.
        transfer.SetVersion(version);
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(speed, version <= 1 ? "speed" : "simulationSpeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        // One name, two types: the reader cannot go by the name alone and needs the version to
        // know whether a float or a curve follows.
        if (version <= 1)
            transfer.Transfer(startDelayValue, "startDelay");
        else
            transfer.Transfer(startDelay, "startDelay");
        if (version <= 4)
            transfer.Transfer(localSpace, "moveWithTransform");
        else
            transfer.Transfer(space, "moveWithTransform");
        // A lone bool precedes this in the forms up to version 4, so padding is needed before the
        // integers that follow.
        transfer.Align();
        // Version 1 has no such field at all, so the reading system must supply a value itself;
        // the version 1 case below expects 2, not the 0 held here.
        if (version > 1)
            transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
    }
};
} // namespace

TEST_F(ParticleSystemComponentTest, PlayPauseAndStopMoveThroughTheirStates)
{
    // Follows one system through start, pause, resume, both kinds of stop, restart and a refused
    // start. The steps build on each other, so their order cannot be changed freely.
    ParticleSystem& system = Spawn("Sparks");
    // Fixes the manager's random sequence, so the seeds drawn by the two starts below are the same
    // in each run and the final inequality cannot fail by chance.
    SeedParticleSystemManagerRandom(11);
    // Makes the next Play a real start whatever state Spawn left the system in; a Play that merely
    // resumes would draw no seed.
    system.Stop(false);
    system.Play();
    // Read after Play, because the start itself replaces the seed while autoRandomSeed is on.
    const uint32_t firstSeed = system.main.randomSeed;
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.IsEmitting());
    // At the default rate of 10 a second this gives about five particles, enough to show later
    // which calls keep them and which clear them.
    system.Update(0.5f);
    ASSERT_GT(system.GetParticles().GetCount(), 0u);
    const float time = system.state.time;
    system.Pause();
    EXPECT_TRUE(system.IsPaused());
    // An index of -1 means the system is not in the manager's list, so a paused system gets no
    // frame updates.
    EXPECT_EQ(system.managerIndex, -1);
    system.Play();
    // Pause then play goes on where it was.
    EXPECT_EQ(system.state.time, time);
    EXPECT_EQ(system.main.randomSeed, firstSeed);

    // Stop(true) ends emission only: the living particles go on, so the system still counts as
    // playing. Stop(false) further down clears them and reaches the stopped state at once.
    system.Stop(true);
    EXPECT_FALSE(system.IsEmitting());
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_GT(system.GetParticles().GetCount(), 0u);
    system.Stop(false);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticles().GetCount(), 0u);
    EXPECT_FALSE(system.IsAlive());
    // A restart with an automatic seed draws a new one.
    system.Play();
    EXPECT_NE(system.main.randomSeed, firstSeed);

    // Nothing plays on an inactive game object.
    system.Stop(false);
    // Stopped first, so that IsPlaying can only become true through the Play that follows, which
    // the inactive object must refuse.
    system.GetGameObjectPtr()->SetActive(false);
    system.Play();
    EXPECT_FALSE(system.IsPlaying());
}

TEST_F(ParticleSystemComponentTest, ResetGivesTheDefaultsARendererAndAFreshSeed)
{
    ParticleSystem& system = Spawn("Fresh");
    EXPECT_NE(system.GetGameObjectPtr()->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()), nullptr);
    // Moves several settings away from their defaults first; without this the checks below would
    // pass even if Reset did nothing.
    system.main.lengthInSec = 9.0f;
    system.main.looping = false;
    system.GetModules().velocity.enabled = true;
    // Reseeding directly before Reset makes the new seed predictable: it must be the first number
    // drawn from a generator seeded with 5.
    SeedParticleSystemManagerRandom(5);
    system.Reset();
    const ParticleSystemMainSettings& main = system.main;
    EXPECT_EQ(main.lengthInSec, 5.0f);
    EXPECT_EQ(main.simulationSpeed, 1.0f);
    EXPECT_TRUE(main.looping && main.playOnAwake && main.autoRandomSeed);
    EXPECT_EQ(main.moveWithTransform, kParticleSystemSimulationSpaceLocal);
    EXPECT_EQ(main.scalingMode, 1);
    EXPECT_EQ(main.startDelay.scalar, 0.0f);
    EXPECT_FALSE(system.GetModules().velocity.enabled);
    EXPECT_TRUE(system.GetModules().emission.enabled);
    // A separate generator with the same seed repeats that first draw. The check fails if Reset
    // draws another number from the manager before it picks the seed.
    Random expected(5);
    EXPECT_EQ(main.randomSeed, expected.GetNext());
}

TEST_F(ParticleSystemComponentTest, TheSystemReadsTheRendererOfItsGameObjectWhileItIsThere)
{
    // Gives null when the object has no renderer, since a static_cast of a null pointer stays
    // null; the checks after the destruction rely on this.
    auto rendererOf = [](const ParticleSystem& system)
    {
        return static_cast<ParticleSystemRenderer*>(
            system.GetGameObjectPtr()->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()));
    };
    // The renderer the system's reset adds.
    ParticleSystem& system = Spawn("Linked");
    ASSERT_NE(rendererOf(system), nullptr);
    // Compares addresses, not contents: the system points into the renderer's own data, so later
    // changes to the renderer are seen without copying.
    EXPECT_EQ(system.renderer, &rendererOf(system)->GetData());

    // Because the system holds a raw pointer into the renderer, destroying the renderer must also
    // clear that pointer, or it would dangle.
    DestroyObjectHighLevel(rendererOf(system), false);
    EXPECT_EQ(rendererOf(system), nullptr);
    EXPECT_EQ(system.renderer, nullptr);

    CoreString error;
    AddComponentByType(*system.GetGameObjectPtr(), ParticleSystemRenderer::GetTypeStatic(), nullptr, &error);
    ASSERT_NE(rendererOf(system), nullptr) << error.c_str();
    EXPECT_EQ(system.renderer, &rendererOf(system)->GetData());

    // A system added to a game object that already has its renderer.
    const char* names[] = {"ParticleSystemRenderer", "ParticleSystem", nullptr};
    // The order of the names is the point here: the renderer exists before the system, so the link
    // has to be made when the system is added rather than when the renderer is.
    GameObject* later = CreateGameObject(CoreString("RendererFirst"), names);
    // Created without Spawn, so it is entered by hand in the fixture's list of roots.
    m_Roots.push_back(later);
    const auto& second =
        *static_cast<const ParticleSystem*>(later->QueryComponentByType(ParticleSystem::GetTypeStatic()));
    EXPECT_EQ(second.renderer, &rendererOf(second)->GetData());
}

TEST_F(ParticleSystemComponentTest, PlayOnAwakeChangesForTheWholeChainOfSystems)
{
    ParticleSystem& root = Spawn("Root");
    ParticleSystem& child = Spawn("Child", &TransformOf(root));
    ParticleSystem& grandchild = Spawn("Grandchild", &TransformOf(child));
    ParticleSystem& sibling = Spawn("Sibling", &TransformOf(root));
    // Called on the deepest system on purpose. For the sibling to change, the call must climb past
    // the child to the root and then go down the other branch as well.
    grandchild.SetPlayOnAwakeInHierarchy(false);
    for (ParticleSystem* system : {&root, &child, &grandchild, &sibling})
        EXPECT_FALSE(system->main.playOnAwake);
}

TEST_F(ParticleSystemComponentTest, StoredFormsReadBackAndApplyTheRulesOfARead)
{
    ParticleSystem& source = Spawn("Source");
    // Fields are set directly, so the source really holds values outside the allowed ranges and
    // writes them as they are. The corrections checked below can then only come from the read.
    source.main.lengthInSec = 0.0f;
    source.main.simulationSpeed = 250.0f;
    source.main.looping = false;
    source.main.prewarm = true;
    source.main.randomSeed = 99;
    source.GetModules().emission.rateOverTime.SetScalar(33.0f);
    source.GetModules().emission.m_BurstCount = 1;
    source.GetModules().emission.m_Bursts[0] = {0.5f, 5, 3, 2, 0.25f};
    source.GetModules().velocity.enabled = true;
    source.GetModules().velocity.y.SetScalar(2.0f);
    source.GetModules().initial.startLifetime.SetScalar(0.01f);
    dynamic_array<uint8_t> bytes = WriteNative(source);

    // Two read paths get the same source: the plain binary stream, and the stored form matched
    // through its type tree. Both must end with the same corrected values.
    ParticleSystem& native = Spawn("Native");
    ReadNative(native, bytes);
    StoredObject stored(source, "ParticleSystem");
    ParticleSystem& converted = Spawn("Converted");
    stored.Read([&](TypeTreeMatchingReader& reader) { converted.TransferMatchingRead(reader); });
    for (ParticleSystem* system : {&native, &converted})
    {
        EXPECT_EQ(system->main.lengthInSec, 0.1f);
        EXPECT_EQ(system->main.simulationSpeed, 100.0f);
        // Prewarm needs looping, which the source switched off, so the stored true is dropped.
        EXPECT_FALSE(system->main.prewarm);
        EXPECT_EQ(system->main.randomSeed, 99u);
        EXPECT_EQ(system->GetModules().emission.rateOverTime.scalar, 33.0f);
        const ParticleSystemEmissionBurst& burst = system->GetModules().emission.m_Bursts[0];
        // Loaded min 5 / max 3 becomes 5..5; the time is cut to the duration.
        EXPECT_EQ(burst.maxCount, 5u);
        // Shows the order of the corrections: the stored duration 0 is first raised to 0.1, then
        // the burst time 0.5 is cut to it. The other way round the burst would end up at 0.
        EXPECT_EQ(burst.time, 0.1f);
        EXPECT_TRUE(system->GetModules().velocity.enabled);
        EXPECT_EQ(system->GetModules().velocity.y.scalar, 2.0f);
        // The stored 0.01 lies below the smallest start lifetime a read accepts and is raised to
        // 0.05.
        EXPECT_EQ(system->GetModules().initial.startLifetime.scalar, 0.05f);
        EXPECT_TRUE(system->state.scriptWritten);
    }
    // Written again, the read system stores what it read.
    dynamic_array<uint8_t> again = WriteNative(native);
    ParticleSystem& third = Spawn("Third");
    ReadNative(third, again);
    dynamic_array<uint8_t> thirdBytes = WriteNative(third);
    // Compares the second and third writes, not the first, whose out-of-range values the read has
    // changed. Equal bytes mean that correcting already corrected values changes nothing.
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()),
              std::vector<uint8_t>(thirdBytes.begin(), thirdBytes.end()));
}

TEST_F(ParticleSystemComponentTest, OlderStoredVersionsConvertTheirMainSettings)
{
    // The version, seed and localSpace are stored; space and scalingMode are only expected
    // results. autoSeed is the expected result too, and also determines the flag that is stored.
    struct Case
    {
        const char* name;
        int32_t version;
        int32_t randomSeed;
        bool localSpace;
        bool autoSeed;
        int32_t space;
        int32_t scalingMode;
    };
    const Case cases[] = {
        {"v3 seed 0 picks automatic seeds", 3, 0, false, true, kParticleSystemSimulationSpaceWorld, 0},
        {"v3 seed 7 keeps it", 3, 7, false, false, kParticleSystemSimulationSpaceWorld, 0},
        {"v4 moveWithTransform true is local", 4, 7, true, false, kParticleSystemSimulationSpaceLocal, 0},
        {"v1 scales the shape and has a constant delay", 1, 7, true, false, kParticleSystemSimulationSpaceLocal, 2},
    };
    for (const Case& c : cases)
    {
        OldMainSettings old;
        old.version = c.version;
        old.randomSeed = c.randomSeed;
        old.localSpace = c.localSpace;
        // Up to version 3 the stored flag gives way to the seed.
        old.autoRandomSeed = c.version > 3 ? c.autoSeed : !c.autoSeed;
        // Stored under the type name "ParticleSystem", so the real component reads this struct's
        // layout as an earlier form of itself.
        StoredObject stored(old, "ParticleSystem");
        ParticleSystem& system = Spawn(c.name);
        // Set to a value of its own before the read, so the check at the end can tell kept module
        // values from ones that were reset or overwritten.
        system.GetModules().noise.strength.SetScalar(0.5f);
        stored.Read([&](TypeTreeMatchingReader& reader) { system.TransferMatchingRead(reader); });
        EXPECT_EQ(system.main.autoRandomSeed, c.autoSeed) << c.name;
        EXPECT_EQ(system.main.randomSeed, uint32_t(c.randomSeed)) << c.name;
        EXPECT_EQ(system.main.moveWithTransform, c.space) << c.name;
        EXPECT_EQ(system.main.scalingMode, c.scalingMode) << c.name;
        // Holds for each case although version 1 stores the value as "speed" and the others as
        // "simulationSpeed", so both names are covered.
        EXPECT_EQ(system.main.simulationSpeed, 1.5f) << c.name;
        if (c.version == 1)
        {
            // The plain float of version 1 must arrive as a constant curve with that value, 0.75,
            // as its scalar.
            EXPECT_EQ(system.main.startDelay.minMaxState, kMinMaxCurveConstant);
            EXPECT_EQ(system.main.startDelay.scalar, 0.75f);
        }
        // No module node: the modules keep their values.
        EXPECT_EQ(system.GetModules().noise.strength.scalar, 0.5f) << c.name;
        EXPECT_EQ(system.GetModules().emission.rateOverTime.scalar, 10.0f) << c.name;
    }
}

TEST_F(ParticleSystemComponentTest, TheManagerUpdatesListedSystemsOncePerFrameAndDropsFinishedOnes)
{
    ParticleSystemManager& manager = GetParticleSystemManager();
    ParticleSystem& a = Spawn("A");
    ParticleSystem& b = Spawn("B");
    ParticleSystem& c = Spawn("C");
    for (ParticleSystem* system : {&a, &b, &c})
        system->Play();
    // A feeds B and C, both feed C; C feeds A back: every system still runs
    // once, and the cycle is reported once.
    a.GetModules().sub.enabled = true;
    // Entries refer to their targets by instance ID, not by pointer. Together they make two loops,
    // A to C to A and A to B to C to A, yet only one message is expected.
    a.GetModules().sub.subEmitters.push_back({b.GetInstanceID(), 0, 0});
    a.GetModules().sub.subEmitters.push_back({c.GetInstanceID(), 0, 0});
    b.GetModules().sub.enabled = true;
    b.GetModules().sub.subEmitters.push_back({c.GetInstanceID(), 0, 0});
    c.GetModules().sub.enabled = true;
    c.GetModules().sub.subEmitters.push_back({a.GetInstanceID(), 0, 0});

    // A frame of 0 does nothing.
    manager.UpdateAll(0.0f, 0.0);
    // No job may be started for an empty frame; a pending one here would mean that UpdateAll went
    // on regardless.
    EXPECT_FALSE(a.jobPending);
    LogCapture capture;
    // UpdateAll starts the frame's work and SyncJobs finishes it, so the systems' state is read
    // only after the second call. Both take the same frame length.
    manager.UpdateAll(0.1f, 1.0);
    manager.SyncJobs(0.1f);
    for (ParticleSystem* system : {&a, &b, &c})
        EXPECT_NEAR(system->state.time, 0.1f, 1e-6f) << system->GetName();
    EXPECT_EQ(capture.Count("sub-emitters lead back"), 1);
    manager.UpdateAll(0.1f, 1.1);
    manager.SyncJobs(0.1f);
    // The count covers both frames, so a value still at 1 shows that the loop is not reported
    // again on later frames.
    EXPECT_EQ(capture.Count("sub-emitters lead back"), 1);

    // A system that stopped emitting leaves the list with its last particle.
    ParticleSystem& d = Spawn("D");
    // Particles born in the single frame before the stop live at most 0.3 s, three frames of 0.1
    // s. The limit of 4 below leaves one frame for rounding and for leaving the list.
    d.GetModules().initial.startLifetime.SetScalar(0.3f);
    d.Play();
    manager.UpdateAll(0.1f, 1.2);
    manager.SyncJobs(0.1f);
    d.Stop(true);
    ASSERT_GT(d.GetParticles().GetCount(), 0u);
    int frames = 0;
    // The cap of 20 keeps a system that never leaves the list from hanging the test; the checks
    // after the loop then report it.
    while (d.managerIndex >= 0 && frames < 20)
    {
        manager.UpdateAll(0.1f, 2.0 + 0.1 * frames++);
        manager.SyncJobs(0.1f);
    }
    EXPECT_EQ(d.GetParticles().GetCount(), 0u);
    EXPECT_EQ(d.managerIndex, -1);
    EXPECT_TRUE(d.IsStopped());
    EXPECT_LE(frames, 4);
}

TEST_F(ParticleSystemComponentTest, TheRaycastBudgetIsSharedAmongMediumQualitySystems)
{
    ParticleSystemManager& manager = GetParticleSystemManager();
    std::vector<ParticleSystem*> systems;
    // One system needs fewer queries than an even share and two need as many as the whole budget,
    // so the sharing has something to redistribute.
    for (uint32_t count : {2u, 10u, 10u})
    {
        ParticleSystem& system = Spawn("Colliding");
        system.Play();
        // No particles may be added, because the expected budgets depend on the counts set by hand
        // below.
        system.GetModules().emission.enabled = false;
        CollisionModule& collision = system.GetModules().collision;
        collision.enabled = true;
        collision.type = 1;
        collision.quality = 1;
        system.GetParticles().SetCount(count);
        for (uint32_t i = 0; i < count; ++i)
            system.GetParticles().invStartLifetime[i] = 1e-6f;
        systems.push_back(&system);
    }
    std::vector<int32_t> budgets;
    manager.ShareRaycastBudget(10);
    for (ParticleSystem* system : systems)
        budgets.push_back(system->raycastBudget);
    // The sum 2 + 5 + 3 uses the budget of 10 exactly. The first system gets no more than its two
    // particles can use, and the remaining eight are split between the others.
    EXPECT_EQ(budgets, (std::vector<int32_t>{2, 5, 3}));

    // At low quality a system queries on one frame out of five.
    for (ParticleSystem* system : systems)
        system->GetModules().collision.quality = 2;
    std::vector<int32_t> firstBudgets;
    // Ten frames cover the cycle twice: the first system gets nothing for four frames, its full 2
    // on the fifth, and the same again up to the tenth.
    for (int frame = 0; frame < 10; ++frame)
    {
        manager.ShareRaycastBudget(10);
        firstBudgets.push_back(systems[0]->raycastBudget);
    }
    EXPECT_EQ(firstBudgets, (std::vector<int32_t>{0, 0, 0, 0, 2, 0, 0, 0, 0, 2}));
}

namespace
{
// The manager's frame on the job system: a sub-emitter diamond (A feeds B
// and C, both feed T) and a cycle (D feeds E, E feeds D), at one and at four
// workers; the systems joined by sub-emitters run one after another.
class ParticleSystemJobsTest : public ParticleSystemComponentTest, public testing::WithParamInterface<int>
{
protected:
    // The job system has to exist before the base fixture sets up anything that may schedule work,
    // and TearDown goes in reverse so that the objects are gone before the workers are.
    void SetUp() override
    {
        CreateJobSystem("Particle Jobs", "Worker Thread", GetParam());
        ParticleSystemComponentTest::SetUp();
    }
    void TearDown() override
    {
        ParticleSystemComponentTest::TearDown();
        ShutdownJobSystem();
    }
};

// Adds one edge of the sub-emitter graph and turns the module on. Entries are appended without a
// check, so calling it twice with the same pair lists the target twice.
void Feed(ParticleSystem& from, ParticleSystem& to)
{
    from.GetModules().sub.enabled = true;
    from.GetModules().sub.subEmitters.push_back({to.GetInstanceID(), 0, 0});
}
} // namespace

TEST_P(ParticleSystemJobsTest, EverySystemOfADiamondOrACycleRunsOncePerFrame)
{
    ParticleSystem& a = Spawn("A");
    ParticleSystem& b = Spawn("B");
    ParticleSystem& c = Spawn("C");
    ParticleSystem& t = Spawn("T");
    ParticleSystem& d = Spawn("D");
    ParticleSystem& e = Spawn("E");
    std::vector<ParticleSystem*> all = {&a, &b, &c, &t, &d, &e};
    for (ParticleSystem* system : all)
    {
        system->Play();
        // At 200 a second a frame of 0.02 s emits about four particles, so the diamond's targets
        // have something to receive early in the run.
        system->GetModules().emission.rateOverTime.SetScalar(200.0f);
    }
    Feed(a, b);
    Feed(a, c);
    Feed(b, t);
    Feed(c, t);
    Feed(d, e);
    Feed(e, d);
    ParticleSystemManager& manager = GetParticleSystemManager();
    LogCapture capture;
    for (int frame = 1; frame <= 5; ++frame)
    {
        manager.UpdateAll(0.02f, 0.02 * frame);
        manager.SyncJobs(0.02f);
        // Targets without particles leave the list at the end of a frame;
        // the diamond's come back through A, the cycle's have no feeder
        // left and stay after their one update.
        for (ParticleSystem* system : all)
        {
            // After five frames A, B, C and T must stand at 0.1 s while D and E stay at 0.02 s. T
            // is fed twice, through B and through C, and would run ahead if it were updated once
            // per feeder.
            const int updates = system == &d || system == &e ? 1 : frame;
            EXPECT_NEAR(system->state.time, 0.02f * float(updates), 1e-5f) << system->GetName();
            EXPECT_FALSE(system->jobPending);
        }
    }
    // The roots emit; targets never emit on their own and only receive
    // spawns: the diamond's from A's particles (T through B and C), the
    // cycle's nothing, since neither of its systems emits.
    EXPECT_GT(a.GetParticles().GetCount(), 0u);
    for (ParticleSystem* target : {&b, &c, &t})
        EXPECT_GT(target->GetParticles().GetCount(), 0u) << target->GetName();
    for (ParticleSystem* target : {&d, &e})
        EXPECT_EQ(target->GetParticles().GetCount(), 0u) << target->GetName();
    // Only D and E form a loop. T is reached by two paths, which must not be mistaken for one, and
    // five frames must not repeat the message.
    EXPECT_EQ(capture.Count("sub-emitters lead back"), 1);
}

// Runs each TEST_P of this fixture at both worker counts, those defined further down included.
INSTANTIATE_TEST_SUITE_P(Workers, ParticleSystemJobsTest, testing::Values(1, 4));

TEST_F(ParticleSystemComponentTest, AMovedTransformMovesTheRendererBoundsWithoutSimulating)
{
    ParticleSystem& system = Spawn("Moved");
    system.Play();
    // No manager frame runs in this test, so it makes the calls around the update itself: the
    // transform is taken over before the step and the update is ended before the bounds are read.
    system.RefreshTransformInfo();
    system.Update(0.5f);
    system.EndUpdate();
    const uint32_t count = system.GetParticles().GetCount();
    ASSERT_GT(count, 0u);
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(
        system.GetGameObjectPtr()->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()));
    // Held by value, so the later move cannot change what the new bounds are compared with.
    const AABB before = renderer.GetWorldAABB();
    // The move reaches the system as "OnTransformChanged".
    TransformOf(system).SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    const AABB after = renderer.GetWorldAABB();
    // The default simulation space is local, so the box moves with the emitter: its centre shifts
    // by the same 3 along x, and its z centre and extent stay as they were.
    EXPECT_NEAR(after.m_Center.x, before.m_Center.x + 3.0f, 1e-5f);
    EXPECT_NEAR(after.m_Center.z, before.m_Center.z, 1e-5f);
    EXPECT_NEAR(after.m_Extent.z, before.m_Extent.z, 1e-5f);
    EXPECT_EQ(system.GetParticles().GetCount(), count);
}

namespace
{
// FNV-1a over every stream of the system's particles.
uint64_t HashStreams(const ParticleArrays& particles)
{
    uint64_t hash = 1469598103934665603ull;
    // Works byte by byte and carries the hash along, so the result depends on the order of the
    // streams as well as their contents, and floats must agree to the last bit.
    auto add = [&](const void* data, size_t bytes)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    // Hashed first and then used as the limit for each array, so contents past the count do not
    // influence the result.
    const uint32_t n = particles.GetCount();
    add(&n, sizeof(n));
    for (const ParticleVectorArrays* v : {&particles.position, &particles.velocity, &particles.animatedVelocity})
        for (const dynamic_array<float>* a : {&v->x, &v->y, &v->z})
            add(a->data(), n * sizeof(float));
    // Rotation enters with its z part and start size with its x part only.
    for (const dynamic_array<float>* a :
         {&particles.rotation.z, &particles.startSize.x, &particles.agePercent, &particles.invStartLifetime})
        add(a->data(), n * sizeof(float));
    add(particles.startColor.data(), n * sizeof(uint32_t));
    add(particles.randomSeed.data(), n * sizeof(uint32_t));
    return hash;
}
} // namespace

TEST_P(ParticleSystemJobsTest, A300FrameRunGivesTheSameStreamsAtAnyWorkerCount)
{
    // World space on a moving emitter with bursts, gravity and velocity
    // between two constants: every stream depends on the whole run.
    ParticleSystem& system = Spawn("Golden");
    system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    // A fixed seed is what makes the golden value possible; an automatic one would give other
    // streams on each start.
    system.main.autoRandomSeed = false;
    system.main.randomSeed = 4242;
    ParticleSystemModules& modules = system.GetModules();
    modules.emission.rateOverTime.SetScalar(40.0f);
    modules.emission.m_BurstCount = 1;
    modules.emission.m_Bursts[0] = {0.25f, 10, 20, 0, 0.5f};
    modules.initial.startLifetime.SetScalar(1.5f);
    modules.initial.gravityModifier.SetScalar(0.5f);
    modules.velocity.enabled = true;
    modules.velocity.x.minMaxState = kMinMaxCurveTwoConstants;
    modules.velocity.x.minCurve.AddKey(KeyframeTpl<float>(0.0f, -1.0f));
    modules.velocity.x.maxCurve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    modules.velocity.x.SetScalar(1.0f);
    system.Play();
    ParticleSystemManager& manager = GetParticleSystemManager();
    // 300 frames of 1/60 s make 5 s, more than three times the lifetime of 1.5 s, so the run
    // covers births, deaths and the reuse of slots as well as movement.
    for (int frame = 1; frame <= 300; ++frame)
    {
        // The move comes before UpdateAll so that the frame already sees the new place; moving
        // afterwards would shift the path by one frame and change the hash.
        TransformOf(system).SetPosition(Vector3f(0.01f * float(frame), 0.0f, 0.0f));
        manager.UpdateAll(1.0f / 60.0f, double(frame) / 60.0);
        manager.SyncJobs(1.0f / 60.0f);
    }
    // Makes sure the hash below is not that of an empty system. The golden value is tied to the
    // settings above, to the step's arithmetic and to the order of random draws, so changing one
    // of these calls for a new value.
    EXPECT_GT(system.GetParticles().GetCount(), 0u);
    // The streams of this run (its cone shape included), the same at every
    // worker count (the golden value was taken at one worker and agreed at
    // four).
    EXPECT_EQ(HashStreams(system.GetParticles()), 15773162454406087870ull);
}

TEST_P(ParticleSystemJobsTest, WorldCollisionSystemsAreDoneWhenTheFrameStartReturns)
{
    ParticleSystem& system = Spawn("Colliding");
    system.Play();
    system.GetModules().collision.enabled = true;
    system.GetModules().collision.type = 1;
    GetParticleSystemManager().UpdateAll(0.1f, 0.1);
    // Pending and done are separate things: the job's work is finished when UpdateAll returns, but
    // the flag stays set until SyncJobs has completed the system's frame.
    EXPECT_TRUE(system.jobPending);
    EXPECT_TRUE(IsFenceDone(system.updateFence));
    // Still required although the fence is done, so that the system is not torn down with its job
    // marked as pending.
    GetParticleSystemManager().SyncJobs(0.1f);
}

TEST_F(ParticleSystemComponentTest, SpacesFollowTheTransformAndAnUnresolvedCustomOneKeepsTheEmitters)
{
    ParticleSystem& system = Spawn("Spaced");
    TransformOf(system).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ParticleSystem& space = Spawn("Space");
    TransformOf(space).SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    system.main.moveWithTransform = kParticleSystemSimulationSpaceCustom;
    // An ID chosen to match no object. The lookup fails, and both matrices then carry the
    // emitter's own place, x 1 in one and z 3 in the other.
    system.main.moveWithCustomTransform = 987654;
    system.RefreshTransformInfo();
    EXPECT_EQ(system.state.simulationToWorld.GetPosition().x, 1.0f);
    EXPECT_EQ(system.state.emitterToSimulation.GetPosition().z, 3.0f);
    // A resolvable one: the emitter's matrix relative to it.
    system.main.moveWithCustomTransform = TransformOf(space).GetInstanceID();
    // The matrices are worked out in this call, so changing the space setting alone would leave
    // the earlier ones in place.
    system.RefreshTransformInfo();
    EXPECT_EQ(system.state.simulationToWorld.GetPosition().x, 10.0f);
    // The emitter stands at x 1 and the space at x 10, so seen from the space the emitter lies at
    // 1 - 10 = -9.
    EXPECT_FLOAT_EQ(system.state.emitterToSimulation.GetPosition().x, -9.0f);
}

TEST_F(ParticleSystemComponentTest, RateOverDistanceEmitsOnlyInWorldSpace)
{
    for (int32_t space : {kParticleSystemSimulationSpaceLocal, kParticleSystemSimulationSpaceWorld})
    {
        ParticleSystem& system = Spawn("Trailing");
        system.main.moveWithTransform = space;
        // With no emission over time, whatever particles appear must come from the distance
        // travelled.
        system.GetModules().emission.rateOverTime.SetScalar(0.0f);
        system.GetModules().emission.rateOverDistance.SetScalar(10.0f);
        system.Play();
        ParticleSystemManager& manager = GetParticleSystemManager();
        for (int frame = 1; frame <= 5; ++frame)
        {
            // Moves one unit per frame, before the update. The run lasts only 0.5 s, well within
            // the default lifetime of 5 s, so no particle dies and the count equals what was
            // emitted.
            TransformOf(system).SetPosition(Vector3f(float(frame), 0.0f, 0.0f));
            manager.UpdateAll(0.1f, 0.1 * frame);
            manager.SyncJobs(0.1f);
        }
        // Four frames of one unit each at 10 a unit (the first frame only
        // takes the emitter's place).
        EXPECT_EQ(system.GetParticles().GetCount(), space == kParticleSystemSimulationSpaceWorld ? 40u : 0u) << space;
        // Destroys this round's system so the next starts alone. The list entry must go too, or
        // the fixture would keep a pointer to a destroyed object; the last entry is the right one
        // because Spawn has just added it.
        DestroyObjectHighLevel(system.GetGameObjectPtr(), true);
        m_Roots.pop_back();
    }
}

TEST_F(ParticleSystemComponentTest, ACulledSystemAnswersFromTheClockAndStopsWhenSeenFinished)
{
    // Puts a clock under the test's control in the time manager's slot, since a culled system
    // works out its state from the current time instead of from steps.
    TestManager<TimeManager> time(kTimeManagerSlot);
    time->SetCurTime(1.0);
    ParticleSystem& system = Spawn("Culled");
    // With a duration of 1 s and a lifetime of 2 s the system is over 3 s after its start. A
    // looping system would have no such end.
    system.main.looping = false;
    system.main.lengthInSec = 1.0f;
    system.GetModules().initial.startLifetime.SetScalar(2.0f);
    // Restarts after the clock has been set, so the start belongs to the controlled time and not
    // to whatever Spawn did before.
    system.Stop(false);
    system.Play();
    system.Update(0.1f);
    const ParticleSystemRenderer& renderer = *static_cast<const ParticleSystemRenderer*>(
        system.GetGameObjectPtr()->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()));
    // The culling calls below depend on the renderer being in the scene, so without that the test
    // is skipped rather than failed.
    if (!renderer.IsInScene())
        GTEST_SKIP() << "the renderer is not in the scene in this suite";
    // Culled at clock 1.0 with 0.1 s simulated, so the end falls at about 1.0 + 2.9 = 3.9. The two
    // times set below, 2.5 and 4.5, lie on either side of it.
    system.OnBecameInvisible();
    ASSERT_TRUE(system.state.culled);
    EXPECT_EQ(system.managerIndex, -1);
    // Within the duration and lifetime it still plays, unsimulated.
    time->SetCurTime(2.5);
    EXPECT_TRUE(system.IsAlive());
    EXPECT_TRUE(system.IsPlaying());
    // Past them it is over without a step being taken.
    const uint32_t count = system.GetParticles().GetCount();
    // The particles are still in their arrays at this point; the answers change because of the
    // clock alone, which the unchanged count confirms.
    time->SetCurTime(4.5);
    EXPECT_FALSE(system.IsAlive());
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticles().GetCount(), count);
    // Becoming visible turns the answer into real state: the system leaves culling, its stored
    // play state becomes stopped and the leftover particles are cleared.
    system.OnBecameVisible();
    EXPECT_FALSE(system.state.culled);
    EXPECT_EQ(system.state.playState, kParticleSystemStopped);
    EXPECT_EQ(system.GetParticles().GetCount(), 0u);
}
