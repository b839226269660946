// The GI kit's worker: queue order, flushes over a wrapping ring, the busy
// state, shutdown, release, and the solve on the thread groups.

#include <atomic>
#include <vector>

#include "Kits/Enlighten/EnlightenTestSupport.h"

using namespace Enlighten;

namespace
{
class GIKitThread : public gikit::KitTest
{
protected:
    IUpdateManager* Start(IThreadGroup* group = nullptr, uint32_t ringBytes = 0)
    {
        UpdateManagerProperties properties;
        properties.m_ThreadGroup = group;
        properties.m_CommandRingBytes = ringBytes;
        IUpdateManager* manager = new ("HLRTManager (properties)") MultithreadCpuUpdateManager(properties);
        EXPECT_TRUE(manager->HasWorker());
        return manager;
    }
    CpuSystem* AddSystem(IUpdateManager* manager, uint64_t id, std::vector<uint8_t>& atlas)
    {
        atlas.assign(2 * 2 * 4 * 2, 0);
        CpuSystem* system = manager->AllocateSystem(Workspace(Guid(id), 2), nullptr, 1);
        EXPECT_TRUE(manager->AddSystem(system));
        IGpuTexture* outputs[2] = {gikit::NewBufferTexture(atlas.data(), 8, kOutputTextureTypeRgb9e5, &m_Released),
                                   gikit::NewBufferTexture(atlas.data() + 16, 8, 3, &m_Released)};
        system->SetSolutionSpaces(AllocateSystemSolutionSpace(Core(Guid(id), 2, 2), outputs, kIrradianceFormatRgb9e5));
        return system;
    }

    // What the worker's callbacks record; read on the test's thread after a
    // flush.
    struct Recording
    {
        std::vector<int> m_Order;
        const void* m_Worker = nullptr;
    };
    static void Record(UpdateManagerWorker* worker, void* data)
    {
        Recording* recording = *static_cast<Recording**>(data);
        recording->m_Order.push_back(static_cast<int*>(data)[2]);
        recording->m_Worker = worker;
    }
    static CallbackCommand Callback(Recording* recording, int value)
    {
        struct
        {
            Recording* m_Recording;
            int m_Value;
        } data = {recording, value};
        static_assert(offsetof(decltype(data), m_Value) == 2 * sizeof(int), "value after the pointer");
        return CallbackCommand(&Record, &data, sizeof(data));
    }
    int m_Released = 0;
};

TEST_F(GIKitThread, CommandsOfMixedKindsRunInQueueOrder)
{
    IUpdateManager* manager = Start();
    Recording recording;
    SpotLight spot;
    LightDescriptor light;
    light.m_Record = &spot;
    std::vector<float> environment(6 * 4 * 4 * 4, 0.5f);
    for (int i = 0; i < 50; ++i)
    {
        manager->EnqueueCommand(Callback(&recording, i));
        light.m_Key = Guid(uint64_t(i % 5) + 1);
        manager->AddOrUpdateLight(light);
        manager->UpdateEnvironmentInfo(Guid(100), 4, environment.data());
        manager->EnqueueCommand(
            SystemGuidCommand<Geo::GeoGuid>(Guid(uint64_t(1000 + i)), &CpuSystem::SetEnvironmentGuid, Guid(1)));
    }
    manager->Flush();
    ASSERT_EQ(recording.m_Order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(recording.m_Order[i], i);
    KitStatistics statistics = GetKitStatistics();
    EXPECT_EQ(statistics.m_CommandsByKind[kCommandCallback], 50);
    EXPECT_EQ(statistics.m_CommandsByKind[kCommandLight], 50);
    EXPECT_EQ(statistics.m_CommandsByKind[kCommandEnvironment], 50);
    EXPECT_EQ(statistics.m_CommandsByKind[kCommandSystemGuid], 50) << "unknown GUIDs execute and do nothing";
    EXPECT_EQ(statistics.m_CommandsByKind[kCommandFlush], 1);
    EXPECT_EQ(statistics.m_LightsHeld, 5);
    manager->Shutdown();
    manager->Release();
}

TEST_F(GIKitThread, FlushWaitsForEverythingBeforeItOnAWrappedFullRing)
{
    IUpdateManager* manager = Start(nullptr, 256);
    Recording recording;
    for (int i = 0; i < 400; ++i)
        manager->EnqueueCommand(Callback(&recording, i));
    manager->Flush();
    ASSERT_EQ(recording.m_Order.size(), 400u);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(recording.m_Order[i], i);
    EXPECT_GT(manager->GetCommandRing().GetWraps(), 10);
    manager->Shutdown();
    manager->Release();
}

TEST_F(GIKitThread, BusyWhileTheGroupHoldsTheStepsTask)
{
    gikit::StdThreadGroup group(2, true);
    IUpdateManager* manager = Start(&group);
    std::vector<uint8_t> atlas;
    CpuSystem* system = AddSystem(manager, 1, atlas);
    system->SetPendingUpdateCount(1);
    EXPECT_FALSE(manager->IsBusy());
    manager->Update();
    group.WaitUntilHeld();
    EXPECT_TRUE(manager->IsBusy());
    manager->Update();
    group.Open();
    manager->Flush();
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(system->GetSolveCount(), 1);
    EXPECT_EQ(GetKitStatistics().m_Steps, 1) << "an update while busy is absorbed";
    manager->Shutdown();
    manager->Release();
}

TEST_F(GIKitThread, AStepWithNothingToSolveEndsOnTheCaller)
{
    IUpdateManager* manager = Start();
    std::vector<uint8_t> atlas;
    CpuSystem* system = AddSystem(manager, 1, atlas);
    manager->Flush();
    const KitStatistics before = GetKitStatistics();
    manager->Update();
    EXPECT_FALSE(manager->IsBusy()) << "an idle worker with nothing pending is not handed the step";
    EXPECT_EQ(GetKitStatistics().m_Steps, before.m_Steps + 1);
    EXPECT_EQ(GetKitStatistics().m_CommandsByKind[kCommandStep], before.m_CommandsByKind[kCommandStep] + 1);
    EXPECT_EQ(system->GetSolveCount(), 0);
    // Marks still queued when the step is asked for: the step goes to the
    // worker behind them and solves.
    manager->ForceUpdate(-1);
    manager->Update();
    manager->Flush();
    EXPECT_EQ(system->GetSolveCount(), 1);
    EXPECT_EQ(GetKitStatistics().m_Steps, before.m_Steps + 2);
    // A count set while the worker is idle is seen.
    system->SetPendingUpdateCount(1);
    manager->Update();
    manager->Flush();
    EXPECT_EQ(system->GetSolveCount(), 2);
    manager->Shutdown();
    manager->Release();
}
TEST_F(GIKitThread, ShutdownRunsWaitingCommandsFirst)
{
    IUpdateManager* manager = Start(nullptr, 512);
    Recording recording;
    for (int i = 0; i < 100; ++i)
        manager->EnqueueCommand(Callback(&recording, i));
    manager->Shutdown();
    EXPECT_FALSE(manager->HasWorker());
    EXPECT_EQ(recording.m_Order.size(), 100u);
    manager->EnqueueCommand(Callback(&recording, 100));
    EXPECT_EQ(recording.m_Order.size(), 101u) << "after shutdown commands run on the caller";
    manager->Flush();
    manager->Release();
}

TEST_F(GIKitThread, ReleaseGivesEveryAllocationBack)
{
    gikit::InlineThreadGroup group(1);
    IUpdateManager* manager = Start(&group);
    EXPECT_TRUE(m_Allocator.SawLabel("HLRTManager (properties)"));
    std::vector<uint8_t> atlas1, atlas2;
    AddSystem(manager, 1, atlas1);
    AddSystem(manager, 2, atlas2);
    std::vector<float> probes(27 * 2);
    CpuProbeSet* probeSet = manager->AllocateProbeSet(ProbeCore(Guid(3), 2), 0, nullptr, 9, probes.data(), 216);
    ASSERT_TRUE(manager->AddProbeSet(probeSet));
    LightDescriptor light;
    PointLight point;
    light.m_Record = &point;
    manager->AddOrUpdateLight(light);
    manager->ForceUpdate(-1);
    manager->Update();
    manager->Flush();
    EXPECT_EQ(probeSet->GetOutputCounter(), 1);
    // a system allocated and never added is the kit's too
    EXPECT_NE(manager->AllocateSystem(Workspace(Guid(4), 1), nullptr, 1), nullptr);
    manager->Shutdown();
    EXPECT_EQ(group.m_Starts, 1);
    EXPECT_EQ(group.m_Stops, 1);
    manager->Release();
    FreeRecords();
    EXPECT_EQ(m_Allocator.LiveCount(), 0u) << m_Allocator.LiveLabels();
    EXPECT_EQ(m_Released, 2 * 2 * 2);
}

TEST_F(GIKitThread, GroupOfOneRunsEverySystemInTurn)
{
    gikit::InlineThreadGroup group(1);
    IUpdateManager* manager = Start(&group);
    std::vector<uint8_t> atlases[3];
    CpuSystem* systems[3];
    for (int i = 0; i < 3; ++i)
        systems[i] = AddSystem(manager, uint64_t(i) + 1, atlases[i]);
    manager->ForceUpdate(-1);
    manager->Update();
    manager->Flush();
    EXPECT_EQ(group.m_Executes, 1);
    for (CpuSystem* system : systems)
    {
        EXPECT_EQ(system->GetSolveCount(), 1);
        EXPECT_TRUE(system->GetSolutionSpace()->HoldsOutput());
    }
    manager->Shutdown();
    manager->Release();
}

TEST_F(GIKitThread, CancelMonitorEndsATaskAfterItsCurrentRun)
{
    struct StopAt : ICancelMonitor
    {
        bool ShouldStop() const override { return m_Runs->load() >= 2; }
        std::atomic<int>* m_Runs;
    };
    std::atomic<int> runs{0};
    StopAt monitor;
    monitor.m_Runs = &runs;
    TaskRecord task;
    task.m_Task = [](void* argument) {
        static_cast<std::atomic<int>*>(argument)->fetch_add(1);
        return true;
    };
    task.m_CancelMonitor = &monitor;
    task.m_Argument = &runs;
    RunTask(task);
    EXPECT_EQ(runs.load(), 2);
    task.m_CancelMonitor = nullptr;
    task.m_Task = [](void* argument) { return static_cast<std::atomic<int>*>(argument)->fetch_add(1) < 9; };
    RunTask(task);
    EXPECT_EQ(runs.load(), 10);
}

TEST_F(GIKitThread, FourThreadsSolveEverySystemOnce)
{
    gikit::StdThreadGroup group(4);
    IUpdateManager* manager = Start(&group);
    const int kSystems = 16;
    std::vector<uint8_t> atlases[kSystems];
    CpuSystem* systems[kSystems];
    for (int i = 0; i < kSystems; ++i)
        systems[i] = AddSystem(manager, uint64_t(i) + 1, atlases[i]);
    for (int round = 0; round < 3; ++round)
    {
        manager->ForceUpdate(-1);
        manager->Update();
        manager->Flush();
    }
    for (CpuSystem* system : systems)
    {
        EXPECT_EQ(system->GetSolveCount(), 3);
        EXPECT_EQ(system->GetPendingUpdateCount(), 0);
    }
    EXPECT_EQ(GetKitStatistics().m_Solves, 3 * kSystems);
    for (int i = 0; i < kSystems; i += 2)
        manager->RemoveSystem(Guid(uint64_t(i) + 1), 0);
    manager->Flush();
    EXPECT_EQ(GetKitStatistics().m_SystemsRegistered, kSystems / 2);
    EXPECT_FALSE(manager->HasSystem(Guid(1)));
    EXPECT_TRUE(manager->HasSystem(Guid(2)));
    manager->Shutdown();
    manager->Release();
}
} // namespace
