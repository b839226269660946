#pragma once

// The run-time side of the realtime GI kit: the update manager with its
// worker and command ring, systems and their solution spaces, the output
// texture interfaces the engine implements, probe sets, lights and the
// thread group the engine supplies for the solve.
//
// The solve is a deterministic stand-in, not radiosity: a system's
// irradiance is, per channel, its albedo mean x the mean of its environment
// + its emissive mean; lights are held and counted but light nothing. Output
// 0 of a system is written as that irradiance in every texel of its region
// (RGB9e5 for texture type 11, RGBM with range 5 for type 3), output 1 as
// the constant (128, 128, 255, 255); a probe gets the DC coefficient
// environment mean / 0.2820948 per channel and zeros elsewhere.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Kits/Enlighten/include/EnlightenRecords.h"
#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

namespace Enlighten
{
class CpuSystem;
class CpuProbeSet;
class KitCommand;
class UpdateManagerWorker;

// Texture types the output writer knows (the updater's type test).
const int32_t kOutputTextureTypeRgbm = 3;
const int32_t kOutputTextureTypeRgb9e5 = 11;
// Irradiance formats of a solution space.
const int32_t kIrradianceFormatRgb9e5 = 5;
const int32_t kIrradianceFormatRgbm = 6;
const float kRgbmRange = 5.0f;
// Coefficients per colour channel of a probe (second-order harmonics).
const int32_t kProbeCoefficients = 9;
const int32_t kProbeOutputBytes = 3 * kProbeCoefficients * 4;

// ---- threads --------------------------------------------------------------

// Watches a running task: ShouldStop asks the task to end after its current
// run.
class ICancelMonitor
{
public:
    virtual ~ICancelMonitor() {}
    virtual void Begin() {}
    virtual void End() {}
    virtual bool ShouldStop() const = 0;
};

// One run of a task: answers whether work is left.
typedef bool (*TaskFunction)(void* argument);

struct TaskRecord
{
    TaskFunction m_Task = nullptr;
    ICancelMonitor* m_CancelMonitor = nullptr;
    void* m_Argument = nullptr;
};

// Runs a task record on the calling thread: one run after another while the
// run answers that work is left and the monitor (when present) does not ask
// to stop.
void RunTask(const TaskRecord& task);

// The threads the engine supplies for the solve. Operations in this order:
// Release, destructor, Start, Stop, GetNumThreads, Execute (one record per
// thread; runs each on its thread and returns when all have ended).
class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() {}
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int32_t GetNumThreads() const = 0;
    virtual void Execute(TaskRecord* tasks) = 0;
};

// ---- outputs --------------------------------------------------------------

// Where the kit writes one output of a system (the engine's). Operations in
// this order: Release, destructor, destination pointer, row bytes, the
// destination offset (bytes added to the pointer), whether writing is
// allowed, the four notifications around an update and a write, the type
// test.
class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() {}
    virtual void* GetTextureDataPointer() = 0;
    virtual int32_t GetRowBytes() = 0;
    virtual int32_t GetDestinationOffset() = 0;
    virtual bool CanWrite() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void BeginWrite() = 0;
    virtual void EndWrite() = 0;
    virtual bool IsTextureType(int32_t type) = 0;
};

// One output texture of a system: Release, destructor, the updater.
class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture() {}
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

// The outputs of one system: two textures (0 irradiance, 1 directionality)
// of the core's output size. The solve leaves an irradiance pending; the
// system's UpdateOutputs lets it write.
class SolutionSpace
{
public:
    static const int32_t kOutputCount = 2;

    bool HasPendingOutputUpdates() const { return m_Pending.load(std::memory_order_acquire); }
    // Writes every output that has a texture, an updater that allows writing
    // and a destination; sets its written flag; clears the pending state.
    void ProcessPendingOutputUpdates();
    bool IsOutputWritten(int32_t index) const;
    // True once every output that has a texture has been written.
    bool HoldsOutput() const;
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetIrradianceFormat() const { return m_IrradianceFormat; }
    IGpuTexture* GetOutputTexture(int32_t index) const { return m_Outputs[index]; }

    // Solve side: the irradiance to write next.
    void SetIrradiance(const float rgb[3]);

private:
    friend SolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore*, IGpuTexture* const*, int32_t);
    friend void ReleaseSolutionSpace(SolutionSpace*);

    IGpuTexture* m_Outputs[kOutputCount] = {nullptr, nullptr};
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_IrradianceFormat = kIrradianceFormatRgb9e5;
    float m_Irradiance[3] = {0.0f, 0.0f, 0.0f};
    std::atomic<bool> m_Pending{false};
    std::atomic<bool> m_Written[kOutputCount] = {{false}, {false}};
};

// A solution space for the core's output size over two output textures (a
// null texture leaves that output empty) and the irradiance format (5 or 6);
// null with a report for a core without a valid size or another format.
SolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* outputs,
                                           int32_t irradianceFormat);
// Releases the textures, then the solution space. Only for one no system
// uses (the update manager's ReleaseSystemSolutionSpaces detaches it first).
void ReleaseSolutionSpace(SolutionSpace* space);

// ---- systems and probe sets -----------------------------------------------

// The albedo and emissive buffers of a system's albedo input.
struct AlbedoInput
{
    const AlbedoBuffer* m_Albedo = nullptr;
    const EmissiveBuffer* m_Emissive = nullptr;
};

// Where the input-lighting copy is handed out: the kit stores a copy of the
// system's input lighting (kit memory, label "InputLightingBuffer"; the
// receiver frees it) or null.
struct InputLightingCopy
{
    InputLightingBuffer** m_Destination = nullptr;
};

// A system the kit solves. The engine may derive from it (its own outputs
// step, its own destruction); it is made through the update manager's
// CreateSystem and destroyed by the kit with delete, which frees through the
// kit allocator.
class CpuSystem
{
public:
    CpuSystem() = default;
    virtual ~CpuSystem();
    CpuSystem(const CpuSystem&) = delete;
    CpuSystem& operator=(const CpuSystem&) = delete;

    static void* operator new(size_t size, const char* label) noexcept;
    static void operator delete(void* memory, const char* label) noexcept;
    static void operator delete(void* memory) noexcept;

    // After a solve: writes the solution space's pending outputs.
    virtual void UpdateOutputs();

    // Reads the input workspace (GUID, point count); false with a report when
    // its point block does not parse.
    bool Initialise(const InputWorkspace* workspace, const void* visibilityData, int32_t flags);

    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    const InputWorkspace* GetInputWorkspace() const { return m_InputWorkspace; }
    void SetSolutionSpaces(SolutionSpace* space) { m_SolutionSpace = space; }
    SolutionSpace* GetSolutionSpace() const { return m_SolutionSpace; }

    // The pending-update count: a solve lowers it to 0. Any thread.
    void SetPendingUpdateCount(int32_t count) { m_PendingUpdateCount.store(count); }
    int32_t GetPendingUpdateCount() const { return m_PendingUpdateCount.load(); }
    int32_t GetSolveCount() const { return m_SolveCount.load(); }

    // Worker operations (GUID commands).
    void SetEnvironmentGuid(Geo::GeoGuid environment);
    void SetAlbedoInput(AlbedoInput input);
    void CopyInputLighting(InputLightingCopy copy);
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }

    // The solve of one system with the environment mean; the worker's.
    void Solve(const float environmentMean[3]);

private:
    friend class UpdateManagerWorker;
    Geo::GeoGuid m_Guid;
    const InputWorkspace* m_InputWorkspace = nullptr;
    const void* m_VisibilityData = nullptr;
    SolutionSpace* m_SolutionSpace = nullptr;
    InputLightingBuffer* m_InputLighting = nullptr;
    Geo::GeoGuid m_EnvironmentGuid;
    float m_Albedo[3] = {0.0f, 0.0f, 0.0f};
    float m_Emissive[3] = {0.0f, 0.0f, 0.0f};
    std::atomic<int32_t> m_PendingUpdateCount{0};
    std::atomic<int32_t> m_SolveCount{0};
};

// A probe set: writes probe count x 27 floats (red, green, blue, nine
// coefficients each) at its output pointer when solved.
class CpuProbeSet
{
public:
    void Release();

    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    int32_t GetProbeCount() const { return m_ProbeCount; }
    // Grows by one per step that wrote the output. Any thread.
    int32_t GetOutputCounter() const { return m_OutputCounter.load(std::memory_order_acquire); }

    // Worker operations.
    void SetEnvironmentGuid(Geo::GeoGuid environment);
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    void Solve(const float environmentMean[3]);

private:
    friend class IUpdateManager;
    friend class UpdateManagerWorker;
    template<class T, class... Args>
    friend T* Geo::GeoNew(const char* label, Args&&... args);
    template<class T>
    friend void Geo::GeoDelete(T* object, const char* label);
    CpuProbeSet() = default;
    ~CpuProbeSet() = default;

    Geo::GeoGuid m_Guid;
    Geo::GeoGuid m_EnvironmentGuid;
    int32_t m_ProbeCount = 0;
    const void* m_Positions = nullptr;
    float* m_Output = nullptr;
    bool m_Pending = true;
    std::atomic<int32_t> m_OutputCounter{0};
};

// ---- lights ---------------------------------------------------------------

enum LightKind
{
    kLightSpot = 0,
    kLightPoint = 1,
    kLightDirectional = 2,
};

struct SpotLight
{
    int32_t m_LightType = kLightSpot;
    int32_t m_Reserved[3] = {0, 0, 0};
    Geo::v128 m_Position;
    Geo::v128 m_Direction;
    Geo::v128 m_Colour;
    float m_Zero = 0.0f;
    float m_Range = 0.0f;
    float m_OuterConeAngle = 0.0f;
    float m_InnerConeAngle = 0.0f;
    const float* m_FalloffTable = nullptr;
};

struct PointLight
{
    int32_t m_LightType = kLightPoint;
    int32_t m_Reserved[3] = {0, 0, 0};
    Geo::v128 m_Position;
    Geo::v128 m_Colour;
    float m_Zero = 0.0f;
    float m_Range = 0.0f;
    const float* m_FalloffTable = nullptr;
};

struct DirectionalLight
{
    int32_t m_LightType = kLightDirectional;
    int32_t m_Reserved[3] = {0, 0, 0};
    Geo::v128 m_Direction;
    Geo::v128 m_Colour;
    int32_t m_Reserved2 = -1;
};

// What add-or-update is given: the light's key, its record (one of the three
// above, told apart by the first word), two values and two flags.
struct LightDescriptor
{
    Geo::GeoGuid m_Key;
    const void* m_Record = nullptr;
    int32_t m_FirstValue = 0;
    int32_t m_SecondValue = 0;
    uint8_t m_FirstFlag = 0;
    uint8_t m_SecondFlag = 0;
};

// ---- commands -------------------------------------------------------------

enum CommandKind
{
    kCommandOther = 0,
    kCommandCallback,
    kCommandSystemGuid,
    kCommandProbeSetGuid,
    kCommandLight,
    kCommandRemoveLight,
    kCommandEnvironment,
    kCommandRemoveEnvironment,
    kCommandUpdateAll,
    kCommandForceUpdate,
    kCommandWorkerProperties,
    kCommandAddSystem,
    kCommandRemoveSystem,
    kCommandAddProbeSet,
    kCommandRemoveProbeSet,
    kCommandReleaseSolutionSpaces,
    kCommandStep,
    kCommandFlush,
    kCommandQuit,
    kCommandKindCount
};

// A unit of work for the worker: copied into the command ring, executed
// there in queue order, then destroyed. Operations: destructor, Execute,
// GetKind.
class Command
{
public:
    virtual ~Command() {}
    virtual void Execute(UpdateManagerWorker* worker) = 0;
    virtual CommandKind GetKind() const { return kCommandOther; }
};

// Calls function (worker, data copy).
class CallbackCommand : public Command
{
public:
    typedef void (*Function)(UpdateManagerWorker* worker, void* data);
    static const size_t kDataBytes = 32;
    CallbackCommand(Function function, const void* data, size_t bytes);
    void Execute(UpdateManagerWorker* worker) override;
    CommandKind GetKind() const override { return kCommandCallback; }

private:
    Function m_Function;
    alignas(16) uint8_t m_Data[kDataBytes];
};

// Runs a member operation on the system (probe set) of a GUID; nothing for a
// GUID the worker does not hold.
template<class Target, class Parameter>
class GuidCommand : public Command
{
public:
    typedef void (Target::*Operation)(Parameter);
    GuidCommand(Geo::GeoGuid guid, Operation operation, Parameter parameter)
        : m_Guid(guid), m_Operation(operation), m_Parameter(parameter)
    {
    }
    void Execute(UpdateManagerWorker* worker) override;
    CommandKind GetKind() const override;

private:
    Geo::GeoGuid m_Guid;
    Operation m_Operation;
    Parameter m_Parameter;
};

template<class Parameter>
using SystemGuidCommand = GuidCommand<CpuSystem, Parameter>;
template<class Parameter>
using ProbeSetGuidCommand = GuidCommand<CpuProbeSet, Parameter>;

// The command ring: one producer (the thread that owns the update manager),
// one consumer (the worker). Reserve waits while the ring is full; Commit
// publishes the reserved slot and wakes the worker.
class CommandRing
{
public:
    // capacity: bytes, rounded up to a multiple of 16 (at least 256).
    explicit CommandRing(size_t capacity);
    ~CommandRing();
    CommandRing(const CommandRing&) = delete;
    CommandRing& operator=(const CommandRing&) = delete;
    bool IsValid() const { return m_Buffer != nullptr; }
    size_t GetCapacity() const { return m_Capacity; }

    // A slot of at least bytes (16-byte aligned); null when a command of that
    // size can never fit.
    void* Reserve(size_t bytes);
    void Commit();
    // Producer side: whether the worker has ended every command published.
    bool IsDrained() const { return m_Head.load(std::memory_order_relaxed) == m_Tail.load(std::memory_order_acquire); }

    // Worker side: the oldest command, waiting while there is none.
    Command* WaitForCommand();
    // Ends the oldest command (destroys it, frees its slot). Freed slots are
    // handed back to the producer in batches, and whenever the worker finds
    // the ring empty.
    void Pop();
    // Worker side: hands every ended slot back now.
    void HandBack() { PublishTail(); }
    int64_t GetWraps() const { return m_Wraps.load(); }

private:
    struct SlotHeader;
    void PublishTail();
    uint8_t* m_Buffer = nullptr;
    size_t m_Capacity = 0;
    size_t m_ReservedBytes = 0;
    size_t m_ReservedPadding = 0;
    // The producer's side: what it published and the tail it saw last; a
    // cache line apart from the worker's side (the padding keeps the class
    // on the alignment of its members, so any kit allocation can hold it).
    uint8_t m_ProducerSeparation[64] = {};
    std::atomic<uint64_t> m_Head{0};
    uint64_t m_SeenTail = 0;
    std::atomic<bool> m_ProducerWaiting{false};
    uint8_t m_WorkerSeparation[64] = {};
    // The worker's side: the tail it published, its own tail (ahead of the
    // published one by the slots it ended since) and the head it saw last.
    std::atomic<uint64_t> m_Tail{0};
    uint64_t m_OwnTail = 0;
    uint64_t m_SeenHead = 0;
    std::atomic<bool> m_WorkerSleeping{false};
    std::atomic<int64_t> m_Wraps{0};
    Semaphore m_WorkerWake;
    Semaphore m_SpaceFreed;
};

// ---- the update manager ---------------------------------------------------

// The worker's tuning record, sent as one piece. The stand-in stores it.
struct UpdateManagerWorkerProperties
{
    int32_t m_Mode = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_TemporalCoherenceThreshold = 1.0f;
    float m_FifthValue = 0.0625f;
    float m_SixthValue = 1.0f;
    float m_SeventhValue = 0.0f;
    uint32_t m_Flags = 0x78;
};

// What a manager is built from. The unnamed words are kept as given.
struct UpdateManagerProperties
{
    int32_t m_LeadingWords[2] = {0, 0};
    int32_t m_IrradianceOutputFormat = kIrradianceFormatRgb9e5;
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 1;
    int32_t m_SolveType = 0;
    int32_t m_TrailingWords[2] = {4, 0};
    void* m_StatsProfile = nullptr;
    IThreadGroup* m_ThreadGroup = nullptr;
    void* m_Limiter = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    uint64_t m_WorkerThreadAffinity = ~uint64_t(0);
    int32_t m_InputLightingPrecisionHint = 0;
    bool m_UseEntireProbeSetSolver = false;
    bool m_UseProbeSetLod = false;
    // The command ring's bytes (0: 64 KiB).
    uint32_t m_CommandRingBytes = 0;
};

// The worker's view of the kit: what commands act on. Only the thread that
// executes commands (the worker, or the caller when no worker runs) uses it.
class UpdateManagerWorker
{
public:
    CpuSystem* FindSystem(const Geo::GeoGuid& guid) const;
    CpuProbeSet* FindProbeSet(const Geo::GeoGuid& guid) const;
    // The GUID commands' lookup, by the target's type.
    CpuSystem* Find(CpuSystem*, const Geo::GeoGuid& guid) const { return FindSystem(guid); }
    CpuProbeSet* Find(CpuProbeSet*, const Geo::GeoGuid& guid) const { return FindProbeSet(guid); }
    // Copies the record by its kind; a held key is replaced (the count stays).
    void AddOrUpdateLight(const LightDescriptor& light);
    void RemoveLight(const Geo::GeoGuid& key);
    int32_t GetLightCount() const { return m_Lights.GetSize(); }
    // The environment's stored mean (zeros for one not held).
    void GetEnvironmentMean(const Geo::GeoGuid& environment, float rgb[3]) const;

private:
    friend class IUpdateManager;
    friend class CpuSystem;
    struct LightEntry
    {
        Geo::GeoGuid m_Key;
        int32_t m_Kind;
        alignas(16) uint8_t m_Record[sizeof(SpotLight)];
    };
    struct EnvironmentEntry
    {
        Geo::GeoGuid m_Guid;
        float m_Mean[3];
    };
    void MarkAll();
    void MarkEnvironmentUsers(const Geo::GeoGuid& environment);

    Geo::GeoArray<CpuSystem*> m_Systems{"UpdateManagerWorker systems"};
    Geo::GeoArray<CpuProbeSet*> m_ProbeSets{"UpdateManagerWorker probe sets"};
    Geo::GeoArray<LightEntry> m_Lights{"UpdateManagerWorker lights"};
    Geo::GeoArray<EnvironmentEntry> m_Environments{"UpdateManagerWorker environments"};
    UpdateManagerWorkerProperties m_Properties;
};

// The update manager. Operations that change what the kit holds are
// commands: executed in queue order on the worker when one runs, else at
// once on the caller. The manager itself lives in kit memory: made with
// new (label) and destroyed by Release.
class IUpdateManager
{
public:
    explicit IUpdateManager(const UpdateManagerProperties& properties);
    virtual ~IUpdateManager();
    IUpdateManager(const IUpdateManager&) = delete;
    IUpdateManager& operator=(const IUpdateManager&) = delete;

    static void* operator new(size_t size, const char* label) noexcept;
    static void operator delete(void* memory, const char* label) noexcept;
    static void operator delete(void* memory) noexcept;

    // Destroys the manager with everything it holds (systems, probe sets,
    // solution spaces still attached, lights, the ring); shuts down first.
    virtual void Release();
    // One solve step: queued; a step already waiting or running absorbs it.
    // On a worker that has ended every command and holds nothing pending the
    // step is counted and ended on the caller (the worker is not woken).
    virtual void Update();
    // Makes the object for AllocateSystem (a CpuSystem, label "CpuSystem").
    virtual CpuSystem* CreateSystem();

    // Queues a flush command and returns once the worker ran everything
    // queued before it; at once without a worker, or when the worker has
    // ended every command and no step is waiting or running.
    void Flush();
    // Runs what is queued, stops the worker and the thread group. Later
    // commands execute on the caller.
    void Shutdown();
    // True from a step's queuing until it has ended.
    bool IsBusy() const { return m_Busy.load(); }
    bool HasWorker() const { return m_WorkerRunning; }

    CpuSystem* AllocateSystem(const InputWorkspace* workspace, const void* visibilityData, int32_t flags);
    // False for a null system or a GUID held already.
    bool AddSystem(CpuSystem* system);
    // Removes and destroys the system of the GUID (on the worker); a system
    // that was allocated and never added is destroyed at once.
    void RemoveSystem(const Geo::GeoGuid& guid, int32_t flags);
    bool HasSystem(const Geo::GeoGuid& guid) const;
    // Detaches each solution space from its system, then releases it.
    void ReleaseSystemSolutionSpaces(SolutionSpace* const* spaces, int32_t count);
    void ReleaseSystemSolutionSpaces(const Geo::GeoArray<SolutionSpace*>& spaces)
    {
        ReleaseSystemSolutionSpaces(spaces.GetArray(), spaces.GetSize());
    }

    // Null with a report when outputBytes < probe count x 108 or the core does
    // not parse. coefficients must be 9.
    CpuProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t flags, const void* positions,
                                  int32_t coefficients, void* output, size_t outputBytes);
    bool AddProbeSet(CpuProbeSet* probeSet);
    void RemoveProbeSet(const Geo::GeoGuid& guid, int32_t flags);

    // The environment of a GUID: 6 faces of faceResolution^2 texels of four
    // floats, read on the worker (the buffer must live until then).
    void UpdateEnvironmentInfo(const Geo::GeoGuid& environment, int32_t faceResolution, const void* buffer);
    // Forgets the environment; the systems and probe sets using it solve
    // with 0 next.
    void RemoveEnvironment(const Geo::GeoGuid& environment);
    // Marks every system and probe set for update.
    void UpdateAll();
    // -1 marks every system and probe set; other values mark nothing.
    void ForceUpdate(int32_t which);
    void SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    void AddOrUpdateLight(const LightDescriptor& light);
    void RemoveLight(const Geo::GeoGuid& key);

    // Queues a command (or executes it at once without a worker).
    template<class T>
    void EnqueueCommand(const T& command)
    {
        if (m_WorkerRunning)
        {
            if (void* slot = m_Ring.Reserve(sizeof(T)))
            {
                new (slot) T(command);
                m_Ring.Commit();
                return;
            }
            Geo::GeoReport(Geo::kReportError, "EnqueueCommand failed : command of %zu bytes exceeds the ring",
                           sizeof(T));
            return;
        }
        T copy(command);
        ExecuteNow(&copy);
    }
    CommandRing& GetCommandRing() { return m_Ring; }
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }

protected:
    // Starts the worker thread and the thread group (MultithreadCpuUpdateManager).
    bool StartWorker();

private:
    struct SystemEntry
    {
        Geo::GeoGuid m_Guid;
        CpuSystem* m_System;
    };
    friend class KitCommand;
    void ExecuteKit(const KitCommand& command);
    void ExecuteNow(Command* command);
    void RunStep();
    // Wakes the thread waiting in Flush once its command has ended and every
    // slot is handed back, so that a flush leaves the ring drained.
    void EndFlush();
    // Whether a step would solve anything: a system or probe set pending.
    bool HasStepWork() const;
    static void* WorkerEntry(void* manager);
    static bool SolveTaskRun(void* job);
    void DestroyAll();

    UpdateManagerProperties m_Properties;
    CommandRing m_Ring;
    UpdateManagerWorker m_Worker;
    Thread m_Thread;
    bool m_WorkerRunning = false;
    bool m_ShutDown = false;
    std::atomic<bool> m_Busy{false};
    // The flush being run on the worker (worker side only).
    Semaphore* m_FlushWaiter = nullptr;
    std::atomic<bool> m_Stopping{false};
    // The owner's view of the systems it added (HasSystem) and of those
    // allocated and not added yet.
    Geo::GeoArray<SystemEntry> m_AddedSystems{"IUpdateManager systems"};
    Geo::GeoArray<CpuSystem*> m_UnaddedSystems{"IUpdateManager unadded systems"};
    Geo::GeoArray<Geo::GeoGuid> m_AddedProbeSets{"IUpdateManager probe sets"};
    // The step's scratch: the systems to solve and one task record per thread.
    Geo::GeoArray<CpuSystem*> m_StepSystems{"IUpdateManager step"};
    TaskRecord* m_TaskRecords = nullptr;
    int32_t m_TaskRecordCount = 0;
    struct StepCancelMonitor : ICancelMonitor
    {
        const std::atomic<bool>* m_Stopping = nullptr;
        bool ShouldStop() const override { return m_Stopping->load(); }
    } m_CancelMonitor;
    std::atomic<int32_t> m_NextStepSystem{0};
};

// The manager without a worker: commands execute on the caller.
class CpuUpdateManager : public IUpdateManager
{
public:
    explicit CpuUpdateManager(const UpdateManagerProperties& properties) : IUpdateManager(properties) {}
};

// The manager with one worker thread of its own ("EnlightenUpdateManager")
// that executes the command ring; the thread group (when given) is started
// with it and runs each step's tasks.
class MultithreadCpuUpdateManager : public CpuUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
};

inline CommandKind GuidCommandKind(CpuSystem*)
{
    return kCommandSystemGuid;
}
inline CommandKind GuidCommandKind(CpuProbeSet*)
{
    return kCommandProbeSetGuid;
}

template<class Target, class Parameter>
void GuidCommand<Target, Parameter>::Execute(UpdateManagerWorker* worker)
{
    if (Target* target = worker->Find(static_cast<Target*>(nullptr), m_Guid))
        (target->*m_Operation)(m_Parameter);
}

template<class Target, class Parameter>
CommandKind GuidCommand<Target, Parameter>::GetKind() const
{
    return GuidCommandKind(static_cast<Target*>(nullptr));
}

// ---- statistics -----------------------------------------------------------

// What the kit did, for the engine's tests: process-wide, reset by them.
struct KitStatistics
{
    int64_t m_CommandsByKind[kCommandKindCount] = {};
    int64_t m_LightsHeld = 0;
    int64_t m_LightsAddedByKind[3] = {};
    int64_t m_SystemsRegistered = 0;
    int64_t m_ProbeSetsRegistered = 0;
    int64_t m_Steps = 0;
    int64_t m_Solves = 0;
    int64_t m_ProbeSetSolves = 0;
    int64_t m_EnvironmentUpdates = 0;
    int64_t m_EnvironmentRemovals = 0;
    int64_t m_AlbedoInputs = 0;
};

KitStatistics GetKitStatistics();
void ResetKitStatistics();
} // namespace Enlighten
