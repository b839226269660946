// The update manager: its command ring, worker thread, the kit's own
// commands, the step and the statistics.

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"

#include <cstring>

#include "Kits/Enlighten/src/EnlightenInternal.h"

namespace Enlighten
{
// ---- statistics -----------------------------------------------------------

namespace
{
// One set of counters for the whole process, shared by every manager in it, so the numbers cannot
// be split by manager.
struct KitCounters
{
    std::atomic<int64_t> m_Commands[kCommandKindCount];
    std::atomic<int64_t> m_LightKinds[3];
    std::atomic<int64_t> m_Counters[kCounterCount];
};
KitCounters g_Counters;

const size_t kDefaultRingBytes = 64 * 1024;
// The header size must stay a multiple of 16: the ring buffer is 16-byte aligned, and a payload
// placed 16 bytes after a slot start keeps that alignment.
const size_t kSlotHeaderBytes = 16;
const int32_t kMaxFaceResolution = 1024;

// Rounds up to the next multiple of 16: 1 gives 16, 16 stays 16 and 17 gives 32.
size_t RoundUp16(size_t bytes)
{
    return (bytes + 15) & ~size_t(15);
}

// Zero means the kind is unknown. Callers use that to refuse or skip the record, so a new light
// kind needs a case here before it can be stored.
size_t LightRecordBytes(int32_t kind)
{
    switch (kind)
    {
        case kLightSpot: return sizeof(SpotLight);
        case kLightPoint: return sizeof(PointLight);
        case kLightDirectional: return sizeof(DirectionalLight);
        default: return 0;
    }
}
} // namespace

// Relaxed order is enough because a counter guards no other data; only the atomic addition itself
// matters.
void AddKitCounter(KitCounter counter, int64_t amount)
{
    g_Counters.m_Counters[counter].fetch_add(amount, std::memory_order_relaxed);
}

// For counters that hold a current amount, such as lights held, rather than a running total. The
// last writer wins.
void SetKitCounter(KitCounter counter, int64_t value)
{
    g_Counters.m_Counters[counter].store(value, std::memory_order_relaxed);
}

void CountCommand(int kind)
{
    g_Counters.m_Commands[kind].fetch_add(1, std::memory_order_relaxed);
}

void CountLightKind(int kind)
{
    g_Counters.m_LightKinds[kind].fetch_add(1, std::memory_order_relaxed);
}

// Each counter is loaded on its own, so while a worker runs the values may come from slightly
// different moments. After a flush with nothing new queued they agree.
KitStatistics GetKitStatistics()
{
    KitStatistics statistics;
    for (int i = 0; i < kCommandKindCount; ++i)
        statistics.m_CommandsByKind[i] = g_Counters.m_Commands[i].load();
    for (int i = 0; i < 3; ++i)
        statistics.m_LightsAddedByKind[i] = g_Counters.m_LightKinds[i].load();
    const std::atomic<int64_t>* c = g_Counters.m_Counters;
    statistics.m_LightsHeld = c[kCounterLightsHeld].load();
    statistics.m_SystemsRegistered = c[kCounterSystemsRegistered].load();
    statistics.m_ProbeSetsRegistered = c[kCounterProbeSetsRegistered].load();
    statistics.m_Steps = c[kCounterSteps].load();
    statistics.m_Solves = c[kCounterSolves].load();
    statistics.m_ProbeSetSolves = c[kCounterProbeSetSolves].load();
    statistics.m_EnvironmentUpdates = c[kCounterEnvironmentUpdates].load();
    statistics.m_EnvironmentRemovals = c[kCounterEnvironmentRemovals].load();
    statistics.m_AlbedoInputs = c[kCounterAlbedoInputs].load();
    return statistics;
}

// The amounts held now are zeroed along with the totals. They show the real count again once a
// later command sets them, for example the next system added or removed.
void ResetKitStatistics()
{
    for (auto& counter : g_Counters.m_Commands)
        counter.store(0);
    for (auto& counter : g_Counters.m_LightKinds)
        counter.store(0);
    for (auto& counter : g_Counters.m_Counters)
        counter.store(0);
}

// ---- tasks ----------------------------------------------------------------

void RunTask(const TaskRecord& task)
{
    // The cancel monitor is asked only after a round has returned true, so a task with a function
    // runs at least once even when a stop was already requested.
    if (task.m_Task == nullptr)
        return;
    while (task.m_Task(task.m_Argument))
        if (task.m_CancelMonitor != nullptr && task.m_CancelMonitor->ShouldStop())
            break;
}

// ---- the command ring -----------------------------------------------------

struct CommandRing::SlotHeader
{
    // The whole length of the slot, header included, so adding it to a position leads straight to
    // the next slot. For padding it is the number of bytes left up to the end of the buffer.
    uint32_t m_Bytes;
    uint32_t m_IsPadding;
    // Brings the header to 16 bytes, the distance from a slot's start to its payload.
    uint64_t m_Reserved;
};

CommandRing::CommandRing(size_t capacity)
{
    // Capacity is a multiple of 16 and at least 256; a request for 300 gives 304. As slots are
    // also multiples of 16, any gap at the end of the buffer is 0 or at least 16 bytes, so a
    // padding header fits in it.
    m_Capacity = RoundUp16(capacity < 256 ? 256 : capacity);
    m_Buffer = static_cast<uint8_t*>(GEO_ALIGNED_MALLOC(m_Capacity, 16, "CommandRing"));
    if (m_Buffer == nullptr)
        m_Capacity = 0;
}

CommandRing::~CommandRing()
{
    GEO_ALIGNED_FREE(m_Buffer, "CommandRing");
}

// Reserves a contiguous payload for one producer and may block until the worker frees space.
// Nothing is visible to the worker until Commit, so each successful Reserve needs its Commit
// before the next Reserve. Null means there is no buffer or the slot is larger than the ring.
void* CommandRing::Reserve(size_t bytes)
{
    size_t need = kSlotHeaderBytes + RoundUp16(bytes);
    if (m_Buffer == nullptr || need > m_Capacity)
        return nullptr;
    // Head and tail are byte counts that only grow; the offset in the buffer is the count modulo
    // the capacity, and head minus tail is the space in use. That keeps a full ring distinct from
    // an empty one.
    uint64_t head = m_Head.load(std::memory_order_relaxed);
    size_t position = size_t(head % m_Capacity);
    // A slot is never split over the end of the buffer. With capacity 256, head 208 and a 48-byte
    // payload, need is 64 and 208 + 64 passes 256, so 48 bytes become padding and end is 320. The
    // tail must then have reached 64.
    size_t padding = position + need > m_Capacity ? m_Capacity - position : 0;
    uint64_t end = head + padding + need;
    // m_SeenTail is the producer's own copy of the tail. It can only be too old, which makes the
    // ring look fuller than it is, so the shared value is read only when the copy shows too little
    // space.
    while (end - m_SeenTail > m_Capacity)
    {
        m_SeenTail = m_Tail.load(std::memory_order_acquire);
        if (end - m_SeenTail <= m_Capacity)
            break;
        // Full: wait for the worker to hand slots back. The flag is raised
        // before the tail is read again, so a worker that publishes after
        // that read sees the flag.
        m_ProducerWaiting.store(true);
        // This load needs the default sequentially consistent order. PublishTail stores the tail
        // and then reads the flag, while here the flag is stored and then the tail read, so at
        // least one side sees the other's write and no wake-up is lost.
        m_SeenTail = m_Tail.load();
        if (end - m_SeenTail <= m_Capacity)
        {
            // The worker may have taken the flag and signalled just before this. Such a leftover
            // signal can end a later wait early, which is why the loop tests the space again after
            // waking.
            m_ProducerWaiting.store(false);
            break;
        }
        m_SpaceFreed.WaitForSignal();
    }
    if (padding > 0)
    {
        // The padding header may be written only now, after the wait: until then these bytes could
        // still hold commands the worker had not handed back.
        SlotHeader* header = reinterpret_cast<SlotHeader*>(m_Buffer + position);
        header->m_Bytes = uint32_t(padding);
        header->m_IsPadding = 1;
        position = 0;
    }
    // A lap is counted when the end of the buffer is skipped by padding or when the slot fills it
    // exactly, as with position 192 and need 64 in a ring of 256.
    if (padding > 0 || position + need == m_Capacity)
        m_Wraps.fetch_add(1, std::memory_order_relaxed);
    m_ReservedBytes = need;
    m_ReservedPadding = padding;
    return m_Buffer + position + kSlotHeaderBytes;
}

void CommandRing::Commit()
{
    // Skips the padding, if there was any, so the header lands at the start of the buffer,
    // directly before the payload that Reserve returned.
    uint64_t head = m_Head.load(std::memory_order_relaxed) + m_ReservedPadding;
    SlotHeader* header = reinterpret_cast<SlotHeader*>(m_Buffer + size_t(head % m_Capacity));
    header->m_Bytes = uint32_t(m_ReservedBytes);
    header->m_IsPadding = 0;
    // Publishes padding, header and payload in one step, so it must come after all of them are
    // written. It must also precede the read of the sleeping flag below, or a worker about to
    // sleep could miss the command.
    m_Head.store(head + m_ReservedBytes);
    m_ReservedBytes = 0;
    m_ReservedPadding = 0;
    // The plain load avoids the costlier exchange while the worker is awake. The exchange lets
    // just one side take the flag down, so one sleep gets at most one signal.
    if (m_WorkerSleeping.load() && m_WorkerSleeping.exchange(false))
        m_WorkerWake.Signal();
}

// Once the tail is stored the producer may overwrite everything before it, so the commands there
// must already be destroyed.
void CommandRing::PublishTail()
{
    m_Tail.store(m_OwnTail);
    if (m_ProducerWaiting.load() && m_ProducerWaiting.exchange(false))
        m_SpaceFreed.Signal();
}

// Returns the oldest command without removing it; it stays valid in the ring until Pop. Worker
// thread only, since m_OwnTail and m_SeenHead are not atomic.
Command* CommandRing::WaitForCommand()
{
    for (;;)
    {
        // The shared head is read again only after all commands known so far are used up, so a
        // burst of commands costs one read of it.
        if (m_SeenHead == m_OwnTail)
            m_SeenHead = m_Head.load(std::memory_order_acquire);
        if (m_SeenHead != m_OwnTail)
        {
            SlotHeader* header = reinterpret_cast<SlotHeader*>(m_Buffer + size_t(m_OwnTail % m_Capacity));
            if (header->m_IsPadding == 0)
                return reinterpret_cast<Command*>(reinterpret_cast<uint8_t*>(header) + kSlotHeaderBytes);
            // Padding reaches exactly to the end of the buffer, so this moves to offset 0. The
            // command behind it was published by the same head store and is therefore there
            // already.
            m_OwnTail += header->m_Bytes;
            continue;
        }
        // Empty: hand every ended slot back, then sleep unless a command came
        // in after the flag went up.
        PublishTail();
        m_WorkerSleeping.store(true);
        // The mirror of the check in Reserve: the flag goes up first, then the head is read. A
        // Commit that this read misses will see the flag and signal.
        m_SeenHead = m_Head.load();
        if (m_SeenHead != m_OwnTail)
        {
            m_WorkerSleeping.store(false);
            continue;
        }
        m_WorkerWake.WaitForSignal();
    }
}

// Ends the command WaitForCommand returned: runs its destructor in place and steps over its slot.
// Call it once per command, and do not touch the command afterwards.
void CommandRing::Pop()
{
    SlotHeader* header = reinterpret_cast<SlotHeader*>(m_Buffer + size_t(m_OwnTail % m_Capacity));
    reinterpret_cast<Command*>(reinterpret_cast<uint8_t*>(header) + kSlotHeaderBytes)->~Command();
    m_OwnTail += header->m_Bytes;
    // A quarter of the ring ended since the last hand-back: give it back now.
    if (m_OwnTail - m_Tail.load(std::memory_order_relaxed) >= m_Capacity / 4)
        PublishTail();
}

// ---- commands -------------------------------------------------------------

CallbackCommand::CallbackCommand(Function function, const void* data, size_t bytes) : m_Function(function)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    if (data != nullptr)
        std::memcpy(m_Data, data, bytes < kDataBytes ? bytes : kDataBytes);
}

void CallbackCommand::Execute(UpdateManagerWorker* worker)
{
    if (m_Function != nullptr)
        m_Function(worker, m_Data);
}

// The manager's own commands: one operation of the manager on the worker.
class KitCommand : public Command
{
public:
    KitCommand(IUpdateManager* manager, CommandKind kind) : m_Manager(manager), m_Kind(kind) {}
    void Execute(UpdateManagerWorker*) override { m_Manager->ExecuteKit(*this); }
    CommandKind GetKind() const override { return m_Kind; }

    IUpdateManager* m_Manager;
    CommandKind m_Kind;
    Geo::GeoGuid m_Guid;
    // Depending on the kind this is a system, a probe set, a solution space, environment texels or
    // the semaphore of a flush. Only the address travels; what it points to must live until the
    // command has run.
    void* m_Pointer = nullptr;
    int32_t m_Value = 0;
    UpdateManagerWorkerProperties m_Properties;
    LightDescriptor m_Light;
    // The light's bytes travel inside the command. LightRecordBytes sets how much is copied here,
    // so a record type larger than SpotLight would need a larger array.
    alignas(16) uint8_t m_Record[sizeof(SpotLight)];
};

// ---- the worker's view ----------------------------------------------------

CpuSystem* UpdateManagerWorker::FindSystem(const Geo::GeoGuid& guid) const
{
    for (int32_t i = 0; i < m_Systems.GetSize(); ++i)
        if (m_Systems[i]->GetGuid() == guid)
            return m_Systems[i];
    return nullptr;
}

CpuProbeSet* UpdateManagerWorker::FindProbeSet(const Geo::GeoGuid& guid) const
{
    for (int32_t i = 0; i < m_ProbeSets.GetSize(); ++i)
        if (m_ProbeSets[i]->GetGuid() == guid)
            return m_ProbeSets[i];
    return nullptr;
}

// Stores the record under its key, replacing the one held there. It marks no system or probe set
// for solving.
void UpdateManagerWorker::AddOrUpdateLight(const LightDescriptor& light)
{
    // The kind is the first four bytes of each light record. A null record leaves it at -1, which
    // has no size and is refused below.
    int32_t kind = -1;
    if (light.m_Record != nullptr)
        std::memcpy(&kind, light.m_Record, sizeof(kind));
    size_t bytes = LightRecordBytes(kind);
    if (bytes == 0)
    {
        Geo::GeoReport(Geo::kReportError, "AddOrUpdateLight failed : light kind %d", kind);
        return;
    }
    LightEntry* entry = nullptr;
    for (int32_t i = 0; i < m_Lights.GetSize() && entry == nullptr; ++i)
        if (m_Lights[i].m_Key == light.m_Key)
            entry = &m_Lights[i];
    if (entry == nullptr)
    {
        LightEntry added;
        added.m_Key = light.m_Key;
        if (!m_Lights.Push(added))
            return;
        entry = &m_Lights[m_Lights.GetSize() - 1];
    }
    entry->m_Kind = kind;
    // Clearing the whole array first keeps bytes of an earlier, larger record from staying behind
    // when a key changes to a smaller kind.
    std::memset(entry->m_Record, 0, sizeof(entry->m_Record));
    std::memcpy(entry->m_Record, light.m_Record, bytes);
    // Updates of a held light count here as well as new ones, so this total can exceed the number
    // of lights held.
    CountLightKind(kind);
    SetKitCounter(kCounterLightsHeld, m_Lights.GetSize());
}

void UpdateManagerWorker::RemoveLight(const Geo::GeoGuid& key)
{
    for (int32_t i = 0; i < m_Lights.GetSize(); ++i)
        if (m_Lights[i].m_Key == key)
        {
            m_Lights.RemoveSwap(i);
            break;
        }
    SetKitCounter(kCounterLightsHeld, m_Lights.GetSize());
}

// An environment that is not held gives black. The solving threads call this at the same time
// without a lock, which works because the list changes only through commands, and none runs during
// a step.
void UpdateManagerWorker::GetEnvironmentMean(const Geo::GeoGuid& environment, float rgb[3]) const
{
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    for (int32_t i = 0; i < m_Environments.GetSize(); ++i)
        if (m_Environments[i].m_Guid == environment)
            std::memcpy(rgb, m_Environments[i].m_Mean, sizeof(float) * 3);
}

// Raises a count to 1 only when nothing is pending: 0 becomes 1, while a system that still has 3
// updates due keeps its 3.
void UpdateManagerWorker::MarkAll()
{
    for (int32_t i = 0; i < m_Systems.GetSize(); ++i)
        if (m_Systems[i]->GetPendingUpdateCount() <= 0)
            m_Systems[i]->SetPendingUpdateCount(1);
    for (int32_t i = 0; i < m_ProbeSets.GetSize(); ++i)
        m_ProbeSets[i]->m_Pending = true;
}

void UpdateManagerWorker::MarkEnvironmentUsers(const Geo::GeoGuid& environment)
{
    for (int32_t i = 0; i < m_Systems.GetSize(); ++i)
        if (m_Systems[i]->GetEnvironmentGuid() == environment && m_Systems[i]->GetPendingUpdateCount() <= 0)
            m_Systems[i]->SetPendingUpdateCount(1);
    for (int32_t i = 0; i < m_ProbeSets.GetSize(); ++i)
        if (m_ProbeSets[i]->GetEnvironmentGuid() == environment)
            m_ProbeSets[i]->m_Pending = true;
}

// ---- the manager ----------------------------------------------------------

IUpdateManager::IUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties),
      m_Ring(properties.m_CommandRingBytes != 0 ? properties.m_CommandRingBytes : kDefaultRingBytes)
{
    // Steps hand this monitor to their tasks, so raising m_Stopping is what lets a running step
    // end early.
    m_CancelMonitor.m_Stopping = &m_Stopping;
    if (IThreadGroup* group = m_Properties.m_ThreadGroup)
    {
        // The group is started before its threads are counted, and one task record is kept per
        // thread. With no threads or no memory the count stays 0 and RunStep solves on its own
        // thread alone.
        group->Start();
        int32_t threads = group->GetNumThreads();
        if (threads > 0)
        {
            m_TaskRecords = static_cast<TaskRecord*>(
                GEO_ALIGNED_MALLOC(sizeof(TaskRecord) * size_t(threads), 16, "IUpdateManager task records"));
            m_TaskRecordCount = m_TaskRecords != nullptr ? threads : 0;
        }
    }
}

IUpdateManager::~IUpdateManager()
{
    // The order matters: Shutdown runs what is queued and joins the worker. Only then may this
    // thread free the objects the worker was using, and m_Stopping rises too late to cut short a
    // queued step.
    Shutdown();
    m_Stopping.store(true);
    DestroyAll();
    GEO_ALIGNED_FREE(m_TaskRecords, "IUpdateManager task records");
}

static_assert(alignof(MultithreadCpuUpdateManager) <= 16, "a manager fits any 16-byte aligned kit allocation");

// As this is noexcept, a null result makes the new expression yield null without running the
// constructor, so callers must test the pointer.
void* IUpdateManager::operator new(size_t size, const char* label) noexcept
{
    return GEO_ALIGNED_MALLOC(size, 16, label);
}

// The form with a label matches the operator new above; the language calls it only when a
// constructor throws. A normal delete uses the one below.
void IUpdateManager::operator delete(void* memory, const char*) noexcept
{
    GEO_ALIGNED_FREE(memory, "IUpdateManager");
}

void IUpdateManager::operator delete(void* memory) noexcept
{
    GEO_ALIGNED_FREE(memory, "IUpdateManager");
}

void IUpdateManager::Release()
{
    delete this;
}

CpuSystem* IUpdateManager::CreateSystem()
{
    return new ("CpuSystem") CpuSystem();
}

bool IUpdateManager::StartWorker()
{
    // A second call just reports the present state, and after Shutdown the worker cannot be
    // started again.
    if (m_WorkerRunning || m_ShutDown)
        return m_WorkerRunning;
    if (!m_Ring.IsValid())
    {
        Geo::GeoReport(Geo::kReportError, "Update manager worker not started : no command ring");
        return false;
    }
    m_Thread.SetName("EnlightenUpdate");
    m_WorkerRunning = m_Thread.Run(&IUpdateManager::WorkerEntry, this);
    return m_WorkerRunning;
}

void* IUpdateManager::WorkerEntry(void* argument)
{
    IUpdateManager* manager = static_cast<IUpdateManager*>(argument);
    for (;;)
    {
        Command* command = manager->m_Ring.WaitForCommand();
        // The kind is read into a local because Pop destroys the command, and the checks below
        // still need it.
        CommandKind kind = command->GetKind();
        CountCommand(kind);
        command->Execute(&manager->m_Worker);
        manager->m_Ring.Pop();
        // The flush is reported after Pop, so its own slot has ended by the time the waiting
        // thread goes on.
        if (kind == kCommandFlush)
            manager->EndFlush();
        if (kind == kCommandQuit)
            return nullptr;
    }
}

// Slots go back before the signal, so the thread that waited finds the ring drained. The semaphore
// lives on the stack of Flush and may vanish right after Signal, so the member is cleared first
// and nothing touches it later.
void IUpdateManager::EndFlush()
{
    m_Ring.HandBack();
    Semaphore* done = m_FlushWaiter;
    m_FlushWaiter = nullptr;
    if (done != nullptr)
        done->Signal();
}

// Runs the command on the calling thread against the same worker state, without a lock, so it must
// not be used while the worker thread is executing commands.
void IUpdateManager::ExecuteNow(Command* command)
{
    CountCommand(command->GetKind());
    command->Execute(&m_Worker);
}

void IUpdateManager::Update()
{
    // m_Busy stays up from here until the step has ended, so calls made meanwhile are dropped and
    // at most one step is queued.
    if (m_Busy.exchange(true))
        return;
    // A worker that has ended every command is idle and publishes nothing
    // more: what it holds can be read here. With nothing to solve the step
    // would only be counted, so it is counted here without waking the worker.
    if (m_WorkerRunning && m_Ring.IsDrained() && !HasStepWork())
    {
        CountCommand(kCommandStep);
        AddKitCounter(kCounterSteps, 1);
        // No step command will run to lower the flag, so it is lowered here; otherwise every later
        // Update would return at once.
        m_Busy.store(false);
        return;
    }
    EnqueueCommand(KitCommand(this, kCommandStep));
}

// Must use the same tests as RunStep, because Update skips the step when this is false. Called off
// the worker thread, it is valid only while the ring is drained.
bool IUpdateManager::HasStepWork() const
{
    const UpdateManagerWorker& worker = m_Worker;
    for (int32_t i = 0; i < worker.m_Systems.GetSize(); ++i)
        if (worker.m_Systems[i]->GetPendingUpdateCount() > 0)
            return true;
    for (int32_t i = 0; i < worker.m_ProbeSets.GetSize(); ++i)
        if (worker.m_ProbeSets[i]->m_Pending)
            return true;
    return false;
}

void IUpdateManager::Flush()
{
    // On the worker thread a flush would wait for itself, since only that thread can run the flush
    // command.
    if (!m_WorkerRunning || m_Thread.IsCurrentThread())
        return;
    // Nothing before it to wait for (the worker published the end of its
    // last command after running it).
    if (!m_Busy.load() && m_Ring.IsDrained())
    {
        // Counted as a flush that ran: the statistics show the same order.
        CountCommand(kCommandFlush);
        return;
    }
    Semaphore done;
    KitCommand flush(this, kCommandFlush);
    // The address of a local is fine here because this method does not return before the worker
    // has signalled it.
    flush.m_Pointer = &done;
    EnqueueCommand(flush);
    done.WaitForSignal();
}

// Quit is queued behind everything else, so earlier commands still run. The thread group stops
// only after the worker has exited, as a step may be using it. A second call does nothing.
void IUpdateManager::Shutdown()
{
    if (m_WorkerRunning)
    {
        EnqueueCommand(KitCommand(this, kCommandQuit));
        m_Thread.WaitForExit();
        m_WorkerRunning = false;
    }
    if (!m_ShutDown && m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Stop();
    m_ShutDown = true;
}

CpuSystem* IUpdateManager::AllocateSystem(const InputWorkspace* workspace, const void* visibilityData, int32_t flags)
{
    CpuSystem* system = CreateSystem();
    if (system == nullptr)
    {
        Geo::GeoReport(Geo::kReportError, "AllocateSystem failed : no system object");
        return nullptr;
    }
    // The list of unadded systems owns the object until AddSystem, so DestroyAll can free one that
    // was never added. If either part fails, the system is deleted and the caller gets null.
    if (!system->Initialise(workspace, visibilityData, flags) || !m_UnaddedSystems.Push(system))
    {
        delete system;
        return nullptr;
    }
    return system;
}

bool IUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr)
        return false;
    // m_AddedSystems is the caller's side of the worker's list and is updated at once, so this
    // also catches a duplicate whose add is still in the ring.
    if (HasSystem(system->GetGuid()))
    {
        Geo::GeoReport(Geo::kReportError, "AddSystem failed : system %016llx%016llx held already",
                       static_cast<unsigned long long>(system->GetGuid().A),
                       static_cast<unsigned long long>(system->GetGuid().B));
        return false;
    }
    SystemEntry entry = {system->GetGuid(), system};
    if (!m_AddedSystems.Push(entry))
        return false;
    // Taking the system off this list hands it over to the worker. Left on both lists it would be
    // deleted twice by DestroyAll.
    for (int32_t i = 0; i < m_UnaddedSystems.GetSize(); ++i)
        if (m_UnaddedSystems[i] == system)
        {
            m_UnaddedSystems.RemoveSwap(i);
            break;
        }
    KitCommand add(this, kCommandAddSystem);
    add.m_Pointer = system;
    EnqueueCommand(add);
    return true;
}

void IUpdateManager::RemoveSystem(const Geo::GeoGuid& guid, int32_t)
{
    // A system never added is unknown to the worker and can be deleted right here. This list is
    // searched first, so if an unadded and an added system share a guid, the unadded one goes.
    for (int32_t i = 0; i < m_UnaddedSystems.GetSize(); ++i)
        if (m_UnaddedSystems[i]->GetGuid() == guid)
        {
            CpuSystem* system = m_UnaddedSystems[i];
            m_UnaddedSystems.RemoveSwap(i);
            delete system;
            return;
        }
    for (int32_t i = 0; i < m_AddedSystems.GetSize(); ++i)
        if (m_AddedSystems[i].m_Guid == guid)
        {
            // The guid is free for a new AddSystem from here on, although the old system still
            // exists: the ring keeps order, so the worker removes the old one before it adds the
            // new one.
            m_AddedSystems.RemoveSwap(i);
            KitCommand remove(this, kCommandRemoveSystem);
            remove.m_Guid = guid;
            EnqueueCommand(remove);
            return;
        }
}

bool IUpdateManager::HasSystem(const Geo::GeoGuid& guid) const
{
    for (int32_t i = 0; i < m_AddedSystems.GetSize(); ++i)
        if (m_AddedSystems[i].m_Guid == guid)
            return true;
    return false;
}

// Each non-null space gets its own command, so it is freed only after the commands queued before
// it. The array itself is read here and need not outlive the call.
void IUpdateManager::ReleaseSystemSolutionSpaces(SolutionSpace* const* spaces, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (spaces[i] != nullptr)
        {
            KitCommand release(this, kCommandReleaseSolutionSpaces);
            release.m_Pointer = spaces[i];
            EnqueueCommand(release);
        }
}

CpuProbeSet* IUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int32_t, const void* positions,
                                              int32_t coefficients, void* output, size_t outputBytes)
{
    int32_t count = GetProbeCount(core);
    if (count < 0)
    {
        Geo::GeoReport(Geo::kReportError, "AllocateProbeSet failed : no valid probe set core");
        return nullptr;
    }
    if (coefficients != kProbeCoefficients)
    {
        Geo::GeoReport(Geo::kReportError, "AllocateProbeSet failed : %d coefficients per channel", coefficients);
        return nullptr;
    }
    // The product is formed in 64 bits so a large probe count cannot wrap around. A null output
    // passes only with zero probes.
    if ((count > 0 && output == nullptr) || uint64_t(outputBytes) < uint64_t(count) * kProbeOutputBytes)
    {
        Geo::GeoReport(Geo::kReportError, "AllocateProbeSet failed : output of %zu bytes for %d probes", outputBytes,
                       count);
        return nullptr;
    }
    CpuProbeSet* probeSet = Geo::GeoNew<CpuProbeSet>("CpuProbeSet");
    if (probeSet == nullptr)
        return nullptr;
    probeSet->m_Guid = GetProbeSetGuid(core);
    probeSet->m_ProbeCount = count;
    // Positions and output are kept as pointers, so both must outlive the probe set. The manager
    // records the set only in AddProbeSet; until then it belongs to the caller.
    probeSet->m_Positions = positions;
    probeSet->m_Output = static_cast<float*>(output);
    return probeSet;
}

bool IUpdateManager::AddProbeSet(CpuProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return false;
    for (int32_t i = 0; i < m_AddedProbeSets.GetSize(); ++i)
        if (m_AddedProbeSets[i] == probeSet->GetGuid())
        {
            Geo::GeoReport(Geo::kReportError, "AddProbeSet failed : probe set held already");
            return false;
        }
    if (!m_AddedProbeSets.Push(probeSet->GetGuid()))
        return false;
    KitCommand add(this, kCommandAddProbeSet);
    add.m_Pointer = probeSet;
    EnqueueCommand(add);
    return true;
}

void IUpdateManager::RemoveProbeSet(const Geo::GeoGuid& guid, int32_t)
{
    // Only guids are kept on this side, because the worker may release the object at any time
    // after the command is queued. An unknown guid is ignored.
    for (int32_t i = 0; i < m_AddedProbeSets.GetSize(); ++i)
        if (m_AddedProbeSets[i] == guid)
        {
            m_AddedProbeSets.RemoveSwap(i);
            KitCommand remove(this, kCommandRemoveProbeSet);
            remove.m_Guid = guid;
            EnqueueCommand(remove);
            return;
        }
}

void IUpdateManager::UpdateEnvironmentInfo(const Geo::GeoGuid& environment, int32_t faceResolution, const void* buffer)
{
    KitCommand update(this, kCommandEnvironment);
    update.m_Guid = environment;
    update.m_Value = faceResolution;
    // The texels are not copied. The worker reads them when the command runs, so the buffer must
    // stay valid until then, for instance until a Flush returns. The cast only makes the pointer
    // fit the field; it is read, not written.
    update.m_Pointer = const_cast<void*>(buffer);
    EnqueueCommand(update);
}

void IUpdateManager::RemoveEnvironment(const Geo::GeoGuid& environment)
{
    KitCommand remove(this, kCommandRemoveEnvironment);
    remove.m_Guid = environment;
    EnqueueCommand(remove);
}

void IUpdateManager::UpdateAll()
{
    EnqueueCommand(KitCommand(this, kCommandUpdateAll));
}

void IUpdateManager::ForceUpdate(int32_t which)
{
    KitCommand force(this, kCommandForceUpdate);
    force.m_Value = which;
    EnqueueCommand(force);
}

void IUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    KitCommand set(this, kCommandWorkerProperties);
    set.m_Properties = properties;
    EnqueueCommand(set);
}

void IUpdateManager::AddOrUpdateLight(const LightDescriptor& light)
{
    KitCommand add(this, kCommandLight);
    add.m_Light = light;
    int32_t kind = -1;
    if (light.m_Record != nullptr)
        std::memcpy(&kind, light.m_Record, sizeof(kind));
    std::memset(add.m_Record, 0, sizeof(add.m_Record));
    if (size_t bytes = LightRecordBytes(kind))
        std::memcpy(add.m_Record, light.m_Record, bytes);
    // The command is copied on its way into the ring, so a pointer to this local's record would
    // dangle. ExecuteKit points it at the record inside the command it is given.
    add.m_Light.m_Record = nullptr;
    EnqueueCommand(add);
}

void IUpdateManager::RemoveLight(const Geo::GeoGuid& key)
{
    KitCommand remove(this, kCommandRemoveLight);
    remove.m_Guid = key;
    EnqueueCommand(remove);
}

void IUpdateManager::ExecuteKit(const KitCommand& command)
{
    UpdateManagerWorker& worker = m_Worker;
    switch (command.m_Kind)
    {
        case kCommandStep:
            RunStep();
            // Lowered only after the solve, so an Update during the step is dropped rather than
            // queued behind it.
            m_Busy.store(false);
            break;
        case kCommandFlush:
            // Signalled once the command has ended (EndFlush).
            m_FlushWaiter = static_cast<Semaphore*>(command.m_Pointer);
            break;
        case kCommandAddSystem:
            if (worker.m_Systems.Push(static_cast<CpuSystem*>(command.m_Pointer)))
                SetKitCounter(kCounterSystemsRegistered, worker.m_Systems.GetSize());
            break;
        case kCommandRemoveSystem:
            for (int32_t i = 0; i < worker.m_Systems.GetSize(); ++i)
                if (worker.m_Systems[i]->GetGuid() == command.m_Guid)
                {
                    CpuSystem* system = worker.m_Systems[i];
                    worker.m_Systems.RemoveSwap(i);
                    delete system;
                    break;
                }
            SetKitCounter(kCounterSystemsRegistered, worker.m_Systems.GetSize());
            break;
        case kCommandAddProbeSet:
            if (worker.m_ProbeSets.Push(static_cast<CpuProbeSet*>(command.m_Pointer)))
                SetKitCounter(kCounterProbeSetsRegistered, worker.m_ProbeSets.GetSize());
            break;
        case kCommandRemoveProbeSet:
            for (int32_t i = 0; i < worker.m_ProbeSets.GetSize(); ++i)
                if (worker.m_ProbeSets[i]->GetGuid() == command.m_Guid)
                {
                    CpuProbeSet* probeSet = worker.m_ProbeSets[i];
                    worker.m_ProbeSets.RemoveSwap(i);
                    probeSet->Release();
                    break;
                }
            SetKitCounter(kCounterProbeSetsRegistered, worker.m_ProbeSets.GetSize());
            break;
        case kCommandReleaseSolutionSpaces:
            // Systems let go of the space before it is freed below, so none is left with a pointer
            // to freed memory here.
            for (int32_t i = 0; i < worker.m_Systems.GetSize(); ++i)
                if (worker.m_Systems[i]->GetSolutionSpace() == command.m_Pointer)
                    worker.m_Systems[i]->SetSolutionSpaces(nullptr);
            // The unadded list belongs to the calling thread, which may change it at any moment,
            // so it is touched only when no worker thread runs.
            for (int32_t i = 0; !m_WorkerRunning && i < m_UnaddedSystems.GetSize(); ++i)
                if (m_UnaddedSystems[i]->GetSolutionSpace() == command.m_Pointer)
                    m_UnaddedSystems[i]->SetSolutionSpaces(nullptr);
            ReleaseSolutionSpace(static_cast<SolutionSpace*>(command.m_Pointer));
            break;
        case kCommandEnvironment:
        {
            int32_t n = command.m_Value;
            if (command.m_Pointer == nullptr || n < 1 || n > kMaxFaceResolution)
            {
                Geo::GeoReport(Geo::kReportError, "UpdateEnvironmentInfo failed : face resolution %d", n);
                break;
            }
            const float* texels = static_cast<const float*>(command.m_Pointer);
            // Six square faces of n by n texels, four floats each with the fourth skipped: n = 2
            // gives 24 texels in 96 floats. At the limit of 1024 it is 6291456 texels.
            int64_t count = int64_t(6) * n * n;
            // Doubles keep small texel values from being lost when they are added to a sum over
            // millions of texels.
            double sums[3] = {0.0, 0.0, 0.0};
            for (int64_t t = 0; t < count; ++t)
                for (int c = 0; c < 3; ++c)
                    sums[c] += texels[t * 4 + c];
            UpdateManagerWorker::EnvironmentEntry* entry = nullptr;
            for (int32_t i = 0; i < worker.m_Environments.GetSize() && entry == nullptr; ++i)
                if (worker.m_Environments[i].m_Guid == command.m_Guid)
                    entry = &worker.m_Environments[i];
            if (entry == nullptr)
            {
                UpdateManagerWorker::EnvironmentEntry added = {command.m_Guid, {0.0f, 0.0f, 0.0f}};
                if (!worker.m_Environments.Push(added))
                    break;
                entry = &worker.m_Environments[worker.m_Environments.GetSize() - 1];
            }
            for (int c = 0; c < 3; ++c)
                entry->m_Mean[c] = float(sums[c] / double(count));
            worker.MarkEnvironmentUsers(command.m_Guid);
            AddKitCounter(kCounterEnvironmentUpdates, 1);
            break;
        }
        case kCommandRemoveEnvironment:
            for (int32_t i = 0; i < worker.m_Environments.GetSize(); ++i)
                if (worker.m_Environments[i].m_Guid == command.m_Guid)
                {
                    worker.m_Environments.RemoveSwap(i);
                    break;
                }
            // Marked after the removal, so the users solve again with the black that
            // GetEnvironmentMean now returns. This happens even if the environment was not held.
            worker.MarkEnvironmentUsers(command.m_Guid);
            AddKitCounter(kCounterEnvironmentRemovals, 1);
            break;
        case kCommandUpdateAll:
            worker.MarkAll();
            break;
        case kCommandForceUpdate:
            // Only -1, meaning everything, has an effect; other values are accepted and do
            // nothing.
            if (command.m_Value == -1)
                worker.MarkAll();
            break;
        case kCommandWorkerProperties:
            worker.m_Properties = command.m_Properties;
            break;
        case kCommandLight:
        {
            LightDescriptor light = command.m_Light;
            // Points into the command in the ring, valid until Pop. The worker copies the bytes,
            // so it keeps no pointer to them.
            light.m_Record = command.m_Record;
            worker.AddOrUpdateLight(light);
            break;
        }
        case kCommandRemoveLight:
            worker.RemoveLight(command.m_Guid);
            break;
        default:
            break;
    }
}

// One round of solving, run by several threads at once. The atomic add gives each index to one
// thread, so no system is solved twice in a step. With 3 systems, indices 0 and 1 return true, 2
// returns false, and a late caller drawing 3 returns false without solving.
bool IUpdateManager::SolveTaskRun(void* argument)
{
    IUpdateManager* manager = static_cast<IUpdateManager*>(argument);
    int32_t index = manager->m_NextStepSystem.fetch_add(1);
    int32_t count = manager->m_StepSystems.GetSize();
    if (index >= count)
        return false;
    CpuSystem* system = manager->m_StepSystems[index];
    float environment[3];
    manager->m_Worker.GetEnvironmentMean(system->GetEnvironmentGuid(), environment);
    system->Solve(environment);
    return index + 1 < count;
}

void IUpdateManager::RunStep()
{
    UpdateManagerWorker& worker = m_Worker;
    // The list is complete before any task starts and stays unchanged while tasks run, which lets
    // them read it without a lock.
    m_StepSystems.Clear();
    for (int32_t i = 0; i < worker.m_Systems.GetSize(); ++i)
        if (worker.m_Systems[i]->GetPendingUpdateCount() > 0)
            m_StepSystems.Push(worker.m_Systems[i]);
    if (m_StepSystems.GetSize() > 0)
    {
        m_NextStepSystem.store(0);
        TaskRecord task;
        task.m_Task = &IUpdateManager::SolveTaskRun;
        task.m_CancelMonitor = &m_CancelMonitor;
        task.m_Argument = this;
        // A record count above 0 implies there is a thread group, so the pointer needs no test of
        // its own. After Shutdown the group is stopped and must not be used.
        if (m_TaskRecordCount > 0 && !m_ShutDown)
        {
            for (int32_t i = 0; i < m_TaskRecordCount; ++i)
                m_TaskRecords[i] = task;
            m_Properties.m_ThreadGroup->Execute(m_TaskRecords);
        }
        // Without a group this solves the whole list on this thread. After Execute it takes
        // whatever is left, and if all indices are gone its first round solves nothing.
        RunTask(task);
    }
    for (int32_t i = 0; i < worker.m_ProbeSets.GetSize(); ++i)
    {
        CpuProbeSet* probeSet = worker.m_ProbeSets[i];
        // Probe sets are solved one by one on this thread, after the systems, and those not
        // pending are skipped.
        if (!probeSet->m_Pending)
            continue;
        float environment[3];
        worker.GetEnvironmentMean(probeSet->GetEnvironmentGuid(), environment);
        probeSet->Solve(environment);
    }
    // A step with nothing to solve counts too, which is why Update adds the same count when it
    // skips the command.
    AddKitCounter(kCounterSteps, 1);
}

// Touches the worker's state directly, so the worker thread must have ended. A system is owned by
// either the worker's list or the unadded list, and m_AddedSystems merely repeats pointers, so it
// is cleared without deleting.
void IUpdateManager::DestroyAll()
{
    UpdateManagerWorker& worker = m_Worker;
    for (int32_t i = 0; i < worker.m_Systems.GetSize(); ++i)
        delete worker.m_Systems[i];
    worker.m_Systems.Clear();
    for (int32_t i = 0; i < worker.m_ProbeSets.GetSize(); ++i)
        worker.m_ProbeSets[i]->Release();
    worker.m_ProbeSets.Clear();
    for (int32_t i = 0; i < m_UnaddedSystems.GetSize(); ++i)
        delete m_UnaddedSystems[i];
    m_UnaddedSystems.Clear();
    m_AddedSystems.Clear();
    m_AddedProbeSets.Clear();
    worker.m_Lights.Clear();
    worker.m_Environments.Clear();
    SetKitCounter(kCounterSystemsRegistered, 0);
    SetKitCounter(kCounterProbeSetsRegistered, 0);
    SetKitCounter(kCounterLightsHeld, 0);
}

// The thread starts only once the base class, with its ring and worker state, is fully built. If
// it cannot start, the object still exists and m_WorkerRunning stays false.
MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : CpuUpdateManager(properties)
{
    StartWorker();
}
} // namespace Enlighten
