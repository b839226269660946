#pragma once

// The process-wide procedural-material service. It owns the kit context, one
// worker thread ("OrvexSubstanceThread") that links and renders, the command
// lists between the main thread and the worker, and the frame step (loop
// slot 82) that uploads finished images into their ProceduralTextures, at
// most 40 materials a frame.
//
// The main thread puts worker commands on the producer list; Update hands the
// whole list to the worker (swapping storage) when the worker is idle. The
// worker posts main-thread commands to the main queue under the main-queue
// flag (a compare-exchange, no kernel lock) and waits on the main semaphore
// while the main thread holds it. Materials and textures are referred to by
// instance id and looked up again at every step; a vanished one drops its
// work. A list of at most 42 commands keeps its storage after execution, a
// longer one frees it.
//
// Threading: see each member; counters are atomic words.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Procedural/ProceduralMaterial.h"

class ImageReference;
class ProceduralMaterial;

enum SubstanceCommandKind : int32_t
{
    kSubstanceCommandRegisterHandle = 0,
    kSubstanceCommandResetBudget = 1,
    kSubstanceCommandError = 2,
    kSubstanceCommandPack = 3,
    kSubstanceCommandEnableRendering = 5,
    kSubstanceCommandRender = 6,
    kSubstanceCommandQueueReset = 7,
    kSubstanceCommandAddToPackList = 8,
    kSubstanceCommandPackedRender = 9,
    kSubstanceCommandDestroyHandle = 10,
    kSubstanceCommandMerge = 11,
    kSubstanceCommandImage = 12,
    kSubstanceCommandFence = 13,
    kSubstanceCommandCancel = 14,
};

// Kind and five pointer-sized payload words.
struct SubstanceCommand
{
    int32_t kind = 0;
    uintptr_t words[5] = {0, 0, 0, 0, 0};
};

// Lists of at most this many commands keep their storage once executed.
constexpr size_t kSubstanceCommandListKeep = 42;
constexpr int32_t kSubstanceMaxUploadsPerFrame = 40;

class SubstanceSystem
{
public:
    SubstanceSystem();
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // Main thread.
    void Update(bool skipAnimation);
    bool IsBusy() const;
    void WaitForQueue();
    void WaitForMaterial(ProceduralMaterial& material);
    void StopRebuilds();
    bool QueueForPacking(ProceduralMaterial& material);
    void DestroyHandle(SubstanceHandle* handle);
    void SetInputValue(ProceduralMaterial& material, SubstanceInput& input, const SubstanceValue& value);
    void SetProcessorUsage(int32_t usage);
    int32_t GetProcessorUsage() const { return m_ProcessorUsage.load(); }
    void UnregisterMaterial(SubstanceHandle* handle, int32_t material);
    void ForgetLinkedData(SubstanceLinkedData* linked);
    void ReleaseTextureInputCopies(SubstanceHandle* handle);
    void AddAnimatedMaterial(ProceduralMaterial& material);
    void RemoveAnimatedMaterial(int32_t material);
    void Shutdown();

    // Worker (during packing and rendering).
    void PostError(const char* message, const ProceduralMaterialData& copy, unsigned int code);
    void RegisterMaterialWithHandle(SubstanceHandle* handle, int32_t material);
    // Blocks until the main thread has filled `image` with the texture's
    // pixels (its frame step, a wait loop or the shutdown serves it).
    void RequestTextureInput(int32_t material, int32_t texture, ImageReference& image);
    // An image fetched for a texture during the current render.
    void AddCurrentImage(int32_t texture, const SubstanceOutputImage& image);
    // The images of the current render, by texture instance id.
    const std::map<int32_t, SubstanceOutputImage>& GetCurrentImages() const { return m_CurrentImages; }
    ProceduralMaterialData* GetCurrentMaterial() const { return m_CurrentMaterial; }
    // The records of the outputs queued in the current render, by linked UID.
    std::map<uint32_t, ProceduralOutputRecord>& GetInFlightOutputs() { return m_InFlightOutputs; }
    // Hands the linked data's kit handle its budget (88-byte record: the
    // cores of the processor usage, the memory of its level when `useLevel`,
    // else of its cache size); `raise` first raises its level, and without
    // it a run applies the record at once.
    void UpdateMemoryBudget(SubstanceLinkedData& linked, bool useLevel, bool raise);
    // Makes `linked` the active linked data: the previous one (another
    // handle) falls back to its cache-size budget, the new one gets its
    // level's.
    void SwitchActiveLinkedData(SubstanceLinkedData* linked);
    SubstanceLinkedData* GetActiveLinkedData() const { return m_ActiveLinkedData.load(); }
    void BuildResourceRecord(SubstanceHardResources& record, uint32_t budget) const;
    // Kit callbacks of the render (ProceduralRender.cpp).
    static void OnOutputCompleted(SubstanceHandle* handle, unsigned int outputIndex, size_t userData);
    static void OnMemoryBudgetRequest(SubstanceHandle* handle, size_t budget, size_t need);
    static void OnInputImageRequest(SubstanceHandle* handle, unsigned int inputIndex,
                                    SubstanceTextureInputRequest* image);

    // The processor count the budget uses instead of the machine's (0: the
    // machine's); tests of the core table.
    void SetProcessorCountOverride(int32_t count) { m_ProcessorCountOverride = count; }

    // Puts a command on the main thread's producer list (QueueSubstance).
    void PutWorkerCommand(const SubstanceCommand& command);
    dynamic_array<SubstanceCommand>& GetProducerList() { return m_ProducerList; }

    SubstanceContext* GetContext() const { return m_Context; }
    int32_t GetOutputsAwaitingUpload() const { return m_OutputsAwaitingUpload.load(); }
    int32_t GetQueuedCommands() const { return m_QueuedCommands.load(); }
    int32_t GetFencesOutstanding() const { return m_FencesOutstanding.load(); }
    int32_t GetWorkerPriority() const { return m_Worker.GetPriority(); }
    size_t GetAnimatedMaterialCount() const { return m_AnimatedMaterials.size(); }
    const std::map<SubstanceHandle*, std::set<int32_t>>& GetHandleRegistry() const { return m_HandleRegistry; }
    // The consumer list's storage (tests of the list-reuse rule).
    const dynamic_array<SubstanceCommand>& GetConsumerList() const { return m_ConsumerList; }
    // Executes and empties a list by the kind table (either thread's kinds).
    void ProcessCommands(dynamic_array<SubstanceCommand>& list);

private:
    static void* ThreadLoop(void* userData);
    void LockMainQueue();
    void UnlockMainQueue();
    // With the main-queue flag held.
    void PostMain(const SubstanceCommand& command);
    void ExecuteCommand(const SubstanceCommand& command);
    void PackPending();
    void RenderMaterial(ProceduralMaterialData* copy);
    void MergeResults(ProceduralMaterialData* copy, ProceduralMaterial** merged);
    void UploadFinishedOutputs();
    // Main thread: serves a pending texture-input request; `shuttingDown`
    // answers it with opaque red.
    void ServiceTextureInputRequest(bool shuttingDown);
    void FreeImage(SubstanceOutputImage& image);
    static void EmptyList(dynamic_array<SubstanceCommand>& list);

    SubstanceContext* m_Context = nullptr;
    Semaphore m_WorkerSemaphore;
    Semaphore m_MainSemaphore;
    std::atomic<int32_t> m_QueuedCommands{0};
    std::atomic<int32_t> m_WorkerBusy{0};
    dynamic_array<SubstanceCommand> m_ProducerList{kMemDynamicArray};
    dynamic_array<SubstanceCommand> m_ConsumerList{kMemDynamicArray};
    dynamic_array<SubstanceCommand> m_MainQueue{kMemSubstance};
    std::atomic<int32_t> m_MainQueueFlag{0};
    std::atomic<int32_t> m_MainQueueWaiter{0};
    // Commands posted since the main-queue flag was taken (its holder's).
    int32_t m_PostedUnderLock = 0;
    std::atomic<int32_t> m_PackRequests{0};
    std::vector<ProceduralMaterialData*> m_PackList;
    ProceduralMaterialData* m_CurrentMaterial = nullptr;
    std::map<int32_t, SubstanceOutputImage> m_CurrentImages;
    std::map<uint32_t, ProceduralOutputRecord> m_InFlightOutputs;
    std::atomic<SubstanceLinkedData*> m_ActiveLinkedData{nullptr};
    std::recursive_mutex m_ActiveLock;
    int32_t m_ProcessorCountOverride = 0;
    std::map<int32_t, std::vector<std::pair<int32_t, SubstanceOutputImage>>> m_FinishedOutputs;
    std::atomic<int32_t> m_OutputsAwaitingUpload{0};
    std::atomic<int32_t> m_FencesOutstanding{0};
    std::atomic<int32_t> m_RenderingEnabled{1};
    int32_t m_RequestMaterial = 0;
    int32_t m_RequestTexture = 0;
    ImageReference* m_RequestImage = nullptr;
    std::atomic<int32_t> m_RequestFlag{0};
    std::vector<int32_t> m_AnimatedMaterials;
    Thread m_Worker;
    std::atomic<int32_t> m_ProcessorUsage{1};
    uint8_t m_Waiting = 0;
    std::map<SubstanceHandle*, std::set<int32_t>> m_HandleRegistry;
};

// Allocates and constructs the system (label "Substance"); null on failure.
SubstanceSystem* CreateSubstanceSystem();
SubstanceSystem* GetSubstanceSystem();
// Shuts the system down and frees it (the class clean-up).
void DestroySubstanceSystem();

// The texture-input service of the frame step (ProceduralRender.cpp): the
// texture's pixels for the material, a packed normal map unpacked, flipped
// vertically; false (with the error naming why) when they cannot be had.
bool ServeProceduralTextureInput(int32_t material, int32_t texture, ImageReference& image);

// reset false asks for a render, true for a reset of the package's kit cache
// and budget.
void QueueSubstance(ProceduralMaterial& material, bool reset);
