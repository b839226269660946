/*
 * Tests how GI work leaves the calling thread: how many worker threads a processor usage gives,
 * how a thread group runs a batch of tasks, and how queued commands reach the kit. The thread
 * tests pass a CountingTask to RunGITask or to a group and read its counter afterwards. The
 * command tests write to the manager's ring and call Flush before they read any result, because a
 * worker runs the commands. The last test joins both halves by giving a manager a thread group and
 * counting the solves.
 */
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/GIWorkerCommands.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/GI/GITestSupport.h"

namespace
{
// Counts matches that do not overlap, since the search goes on behind each match. The part must
// not be empty, or the search would find the same place for ever.
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A task that runs `runs` times (answering more work until then) after a
// random delay of up to 3 ms, and counts its runs.
struct CountingTask
{
    // Atomic because several workers may run the same task and the test thread reads the count.
    std::atomic<int> runs{0};
    int wanted = 1;
    int delayMicroseconds = 0;
    // Static, because a task record holds a plain function and an untyped argument. The argument
    // must point to a CountingTask.
    static bool Run(void* argument)
    {
        CountingTask* task = static_cast<CountingTask*>(argument);
        if (task->delayMicroseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(task->delayMicroseconds));
        // True asks to be run again. With three runs wanted the answers are true, true, false. A
        // finished task that is run again counts once more and answers false.
        return ++task->runs < task->wanted;
    }
};

struct StopAtOnce : Enlighten::ICancelMonitor
{
    bool ShouldStop() const override { return true; }
};
} // namespace

TEST(GIWorkerThreadCount, TierUsageOfTheProcessors)
{
    const struct
    {
        int32_t processors;
        int32_t usage;
        int32_t threads;
    } cases[] = {{8, 25, 2}, {8, 0, 1}, {8, 150, 8}, {4, 33, 1}, {8, 100, 8}, {8, -20, 1}, {1, 100, 1}, {16, 50, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(GIWorkerThreadCountForUsage(c.processors, c.usage), c.threads)
            << c.processors << " processors at " << c.usage;
}

class GIWorkerThreadSettings : public EngineFixture
{
};

TEST_F(GIWorkerThreadSettings, TheActiveTiersUsageCounts)
{
    // Without settings there is no usage to read, and the count falls back to a single thread.
    EXPECT_EQ(GIWorkerThreadCount(8), 1) << "no graphics settings";
    GraphicsSettings* graphics = static_cast<GraphicsSettings*>(
        Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kGraphicsSettingsSlot, graphics);
    // Two tiers get different values so that reading the wrong tier is noticed: 25 percent of 8 is
    // 2, 75 percent is 6.
    graphics->m_TierSettings[0].realtimeGICPUUsage = 25;
    graphics->m_TierSettings[2].realtimeGICPUUsage = 75;
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process, so the active tier is put back for the
    // tests that follow.
    const int32_t saved = caps.activeTier;
    caps.activeTier = 0;
    EXPECT_EQ(GIWorkerThreadCount(8), 2);
    caps.activeTier = 2;
    EXPECT_EQ(GIWorkerThreadCount(8), 6);
    caps.activeTier = saved;
    SetManagerInContext(kGraphicsSettingsSlot, nullptr);
    DestroyAndFreeObject(graphics);
}

TEST(GIWorkerThreadTask, CancelMonitorEndsTheTaskAfterOneRun)
{
    CountingTask task;
    task.wanted = 5;
    StopAtOnce stop;
    RunGITask({&CountingTask::Run, &stop, &task});
    // The task asked for more work, but the monitor is consulted after the run, so even a monitor
    // that stops at once allows one.
    EXPECT_EQ(task.runs.load(), 1);
    RunGITask({&CountingTask::Run, nullptr, &task});
    // The same counter goes on from 1, so this call makes four more runs to reach 5.
    EXPECT_EQ(task.runs.load(), 5);
    // A record without a function is accepted and runs nothing.
    RunGITask({nullptr, nullptr, nullptr});
}

TEST(GIWorkerThreadGroup, ExecuteWaitsForEveryWorkerWhateverTheirOrder)
{
    testing::internal::CaptureStdout();
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(3);
    EXPECT_EQ(group->GetNumThreads(), 3);
    group->Start();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(group->GetThread(i), nullptr);
        EXPECT_STREQ(group->GetThread(i)->GetName(), "EnlightenWorker");
    }
    // A fixed seed repeats the same delays on every test run, while the workers still finish in a
    // different order from round to round.
    std::mt19937 random(7);
    StopAtOnce stop;
    for (int round = 0; round < 20; ++round)
    {
        // Tasks and records live on this stack. That works only because Execute does not return
        // before every worker has finished with them.
        CountingTask tasks[3];
        Enlighten::TaskRecord records[3];
        for (int i = 0; i < 3; ++i)
        {
            tasks[i].delayMicroseconds = int(random() % 3000);
            tasks[i].wanted = 3;
            records[i] = {&CountingTask::Run, i == 1 ? &stop : nullptr, &tasks[i]};
        }
        group->Execute(records);
        EXPECT_EQ(tasks[0].runs.load(), 3) << round;
        EXPECT_EQ(tasks[1].runs.load(), 1) << round; // its monitor asks to stop
        EXPECT_EQ(tasks[2].runs.load(), 3) << round;
    }
    // Restarting stops the old threads first; stopping waiting workers runs
    // no task.
    CountingTask idle;
    // The second start replaces three live threads, which is why six thread lines are expected at
    // the end.
    group->Start();
    group->Stop();
    // Stopping a stopped group does nothing, and its thread entries are null afterwards.
    group->Stop();
    EXPECT_EQ(group->GetThread(0), nullptr);
    EXPECT_EQ(idle.runs.load(), 0);
    // Without started workers the tasks run on the caller.
    Enlighten::TaskRecord records[3] = {{&CountingTask::Run, nullptr, &idle},
                                        {&CountingTask::Run, nullptr, &idle},
                                        {&CountingTask::Run, nullptr, &idle}};
    group->Execute(records);
    // The idle task wants one run, so each of the three records runs it once and is done.
    EXPECT_EQ(idle.runs.load(), 3);
    group->Release();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "Setting up 3 worker threads for Enlighten.\n"), 2);
    EXPECT_EQ(CountOf(out, "  Thread -> id: "), 6);
    EXPECT_EQ(CountOf(out, " -> priority: 1 \n"), 6);
}

// The kit's worker runs each command kind with its payload.
class GIWorkerCommandThreads : public gikit::KitTest
{
protected:
    void SetUp() override
    {
        gikit::KitTest::SetUp();
        // The second argument asks for a worker thread, which these tests need in order to see
        // commands run away from the caller.
        m_Manager = new ("HLRTManager") HLRTManager(Enlighten::UpdateManagerProperties(), true);
        ASSERT_TRUE(m_Manager->HasWorker());
    }
    void TearDown() override
    {
        m_Manager->Release();
        gikit::KitTest::TearDown();
    }
    HLRTManager* m_Manager = nullptr;
};

namespace
{
struct CallbackSeen
{
    // Set last by the callback, after the data is copied. Whoever sees a worker here also sees the
    // complete data.
    std::atomic<Enlighten::UpdateManagerWorker*> worker{nullptr};
    uint8_t data[16] = {};
};
CallbackSeen g_Callback;
void RecordCallback(Enlighten::UpdateManagerWorker* worker, void* data)
{
    std::memcpy(g_Callback.data, data, sizeof(g_Callback.data));
    g_Callback.worker = worker;
}
} // namespace

TEST(GIWorkerCommandSizes, FitTheirRingSlots)
{
    // The sizes are those of the types; each fills whole 16-byte ring steps.
    EXPECT_EQ(sizeof(GICallbackCommand), 32u);
    EXPECT_EQ(sizeof(GILightCommand), 144u);
    EXPECT_EQ(sizeof(GISmallLightCommand), 112u);
    // The GUID commands take 56 bytes, which is no multiple of 16, so the loop below leaves them
    // out.
    EXPECT_EQ(sizeof(GIGuidCommand56), 56u);
    EXPECT_EQ(sizeof(GISystemGuidCommand48), 56u);
    for (size_t size : {sizeof(GICallbackCommand), sizeof(GILightCommand), sizeof(GISmallLightCommand)})
        EXPECT_EQ(size % 16, 0u);
    GILightCommand light;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&light);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&light.m_Light) - base, 16);
    // The record takes the 96 bytes from 16 to 112 here and only 64, from 16 to 80, in the small
    // command. That is the whole difference between 144 and 112 bytes.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&light.m_Key) - base, 112);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&light.m_FirstValue) - base, 132);
    GISmallLightCommand small;
    const uint8_t* smallBase = reinterpret_cast<const uint8_t*>(&small);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&small.m_Key) - smallBase, 80);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&small.m_SecondValue) - smallBase, 104);
    // Each takes its size and a 16-byte slot header: the two light commands
    // fill 288 bytes of a 304-byte ring, and a callback no longer fits
    // (Reserve would wait for a worker), so only the capacity is asked.
    Geo::AnsiAllocator ansi;
    // The ring takes its memory from the current allocator. The inner block destroys it before the
    // previous allocator returns, so memory is freed where it was taken.
    Geo::IGeoMemoryAllocator* previous = Geo::SetMemoryAllocator(&ansi);
    {
        // The light commands take 16 + 144 = 160 and 16 + 112 = 128 bytes. Of 304 bytes 16 remain,
        // fewer than the 48 that a callback needs.
        Enlighten::CommandRing ring(304);
        EXPECT_TRUE(QueueGILightCommand(ring, light));
        EXPECT_TRUE(QueueGISmallLightCommand(ring, small));
        EXPECT_LT(ring.GetCapacity() - (16 + sizeof(GILightCommand)) - (16 + sizeof(GISmallLightCommand)),
                  16 + sizeof(GICallbackCommand));
    }
    Geo::SetMemoryAllocator(previous);
}

TEST_F(GIWorkerCommandThreads, EveryKindReachesItsOperationWithItsPayload)
{
    Enlighten::CommandRing& ring = m_Manager->GetCommandRing();
    // The callback, with its data.
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(QueueGICallbackCommand(ring, GICallbackCommand(&RecordCallback, data, sizeof(data))));
    m_Manager->Flush();
    EXPECT_NE(g_Callback.worker.load(), nullptr);
    EXPECT_EQ(std::memcmp(g_Callback.data, data, 16), 0);

    // Lights: the descriptor carries the key, the command's record, the
    // values and the flags as queued.
    GILightCommand spot;
    spot.m_Key = Guid(40);
    spot.m_Light.m_Range = 12.0f;
    spot.m_FirstValue = 3;
    spot.m_SecondValue = -4;
    spot.m_FirstFlag = 1;
    spot.m_SecondFlag = 0;
    const Enlighten::LightDescriptor descriptor = spot.GetDescriptor();
    EXPECT_EQ(descriptor.m_Key, Guid(40));
    // The descriptor points into the command instead of copying the light, so it is valid only as
    // long as the command is.
    EXPECT_EQ(descriptor.m_Record, &spot.m_Light);
    EXPECT_EQ(descriptor.m_FirstValue, 3);
    EXPECT_EQ(descriptor.m_SecondValue, -4);
    EXPECT_EQ(descriptor.m_FirstFlag, 1);
    EXPECT_EQ(descriptor.m_SecondFlag, 0);
    GISmallLightCommand point;
    point.m_Key = Guid(41);
    GISmallLightCommand directional;
    directional.m_Light.m_Directional = Enlighten::DirectionalLight();
    directional.m_Key = Guid(42);
    directional.m_FirstFlag = directional.m_SecondFlag = 1;
    ASSERT_TRUE(QueueGILightCommand(ring, spot));
    ASSERT_TRUE(QueueGISmallLightCommand(ring, point));
    ASSERT_TRUE(QueueGISmallLightCommand(ring, directional));
    // The same key again replaces its light.
    ASSERT_TRUE(QueueGISmallLightCommand(ring, point));
    m_Manager->Flush();
    const Enlighten::KitStatistics statistics = Enlighten::GetKitStatistics();
    // Four light commands ran, but the point light came twice under one key, so three lights are
    // held.
    EXPECT_EQ(statistics.m_LightsHeld, 3);
    EXPECT_EQ(statistics.m_LightsAddedByKind[Enlighten::kLightSpot], 1);
    EXPECT_EQ(statistics.m_LightsAddedByKind[Enlighten::kLightDirectional], 1);
    EXPECT_EQ(statistics.m_CommandsByKind[Enlighten::kCommandLight], 4);
    EXPECT_EQ(statistics.m_CommandsByKind[Enlighten::kCommandCallback], 1);

    // GUID commands: a system's albedo input and environment, a probe set's
    // environment; a GUID the worker does not hold does nothing.
    Enlighten::CpuSystem* system = m_Manager->AllocateSystem(Workspace(Guid(7), 2), nullptr, 1);
    ASSERT_TRUE(m_Manager->AddSystem(system));
    // Two probes: four floats of position each, and 27 output floats each, which is nine
    // coefficients for three colours. The output size is passed in bytes, 54 * 4 = 216.
    std::vector<float> positions(8, 0.0f);
    std::vector<float> output(2 * 27, 0.0f);
    Enlighten::CpuProbeSet* probes = m_Manager->AllocateProbeSet(ProbeCore(Guid(8), 2), 0, positions.data(), 9,
                                                                 output.data(), output.size() * 4);
    ASSERT_NE(probes, nullptr);
    ASSERT_TRUE(m_Manager->AddProbeSet(probes));
    Geo::GeoGuid environment;
    environment.A = 99;
    ASSERT_TRUE(QueueGIGuidCommand56(ring, GIGuidCommand56(Guid(7), &Enlighten::CpuSystem::SetAlbedoInput,
                                                           Enlighten::AlbedoInput())));
    ASSERT_TRUE(QueueGIGuidCommand48(
        ring, GISystemGuidCommand48(Guid(7), &Enlighten::CpuSystem::SetEnvironmentGuid, environment)));
    ASSERT_TRUE(QueueGIGuidCommand48(
        ring, GIProbeSetGuidCommand48(Guid(8), &Enlighten::CpuProbeSet::SetEnvironmentGuid, environment)));
    // No system has this GUID. The command still runs and is counted, which is why three commands
    // are expected below for two changed objects.
    ASSERT_TRUE(QueueGIGuidCommand48(
        ring, GISystemGuidCommand48(Guid(9), &Enlighten::CpuSystem::SetEnvironmentGuid, environment)));
    m_Manager->Flush();
    EXPECT_EQ(system->GetEnvironmentGuid(), environment);
    EXPECT_EQ(probes->GetEnvironmentGuid(), environment);
    EXPECT_EQ(Enlighten::GetKitStatistics().m_AlbedoInputs, 1);
    EXPECT_EQ(Enlighten::GetKitStatistics().m_CommandsByKind[Enlighten::kCommandSystemGuid], 3);
}

TEST_F(GIWorkerCommandThreads, TheGroupSolvesUnderTheManagersWorker)
{
    testing::internal::CaptureStdout();
    // The thread group is handed over when a manager is constructed, so the fixture's manager is
    // replaced rather than changed.
    m_Manager->Release();
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(2);
    Enlighten::UpdateManagerProperties properties;
    properties.m_ThreadGroup = group;
    m_Manager = new ("HLRTManager") HLRTManager(properties, true);
    for (uint64_t id = 1; id <= 4; ++id)
        ASSERT_TRUE(m_Manager->AddSystem(m_Manager->AllocateSystem(Workspace(Guid(id), 2), nullptr, 1)));
    m_Manager->UpdateAll();
    m_Manager->Update();
    m_Manager->Flush();
    // The manager goes before the group, since its worker hands solves to the group's threads.
    m_Manager->Release();
    // TearDown releases m_Manager without a check, so a new manager without a worker takes its
    // place.
    m_Manager = new ("HLRTManager") HLRTManager(Enlighten::UpdateManagerProperties(), false);
    // One update solves each of the four systems once.
    EXPECT_EQ(Enlighten::GetKitStatistics().m_Solves, 4);
    group->Release();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "Setting up 2 worker threads for Enlighten.\n"), 1);
}
