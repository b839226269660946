/*
 * Runs the packing and rendering of procedural materials on a worker thread and brings the results
 * back to the main thread. Requests collect in m_ProducerList; when the worker is idle, Update
 * swaps that list with m_ConsumerList and wakes it. The worker posts its results to m_MainQueue
 * under a flag lock, and a later Update merges them and uploads finished images in limited
 * batches. Materials cross between the threads as ProceduralMaterialData copies owned by the
 * command that carries them, or as instance ids looked up again on use. Atomic counters tell
 * waiting callers when the work has drained.
 */
#include "Runtime/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <utility>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/ProceduralWork.h"
#include "Runtime/Textures/Image.h"

namespace
{
SubstanceSystem* s_System = nullptr;

// ---------------------------------------------------------------------------
// The work seam's defaults: the real linking, render step and texture-input
// service.

constexpr ProceduralWorkHooks kDefaultWorkHooks = {&PackSubstances, &ProceduralMaterialData::Generate,
                                                   &ServeProceduralTextureInput};
ProceduralWorkHooks s_WorkHooks = kDefaultWorkHooks;

// ---------------------------------------------------------------------------
// Kit callbacks: memory under "Substance"; the others belong to the render
// step.

void* OnMalloc(size_t bytes, size_t alignment)
{
    // Alignments below 16 are raised: a request for 4 gets 16, one for 64 keeps 64.
    void* pointer = ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, bytes, std::max<size_t>(alignment, 16));
    if (pointer == nullptr)
        ORVEX_REPORT(kLogModeError, 0, "Could not allocate %d bytes in OnMalloc (SubstanceSystem)",
                     static_cast<int>(bytes));
    return pointer;
}

void OnFree(void* pointer)
{
    ORVEX_FREE(kMemSubstance, pointer);
}

void OnNothing() {}

// Commands and lists hold ids rather than pointers because a material may be destroyed while work
// for it is under way. A null result covers both a missing object and an id that now names another
// type.
ProceduralMaterial* FindMaterial(int32_t id)
{
    Object* object = InstanceIDToObject(id);
    return object != nullptr && object->IsDerivedFrom(ProceduralMaterial::GetTypeStatic())
               ? static_cast<ProceduralMaterial*>(object)
               : nullptr;
}

// Takes a snapshot, so the worker reads its own copy while the main thread goes on changing the
// material. The command that receives the copy owns it until a step deletes it or passes it on.
ProceduralMaterialData* NewCopy(ProceduralMaterial& material)
{
    ProceduralMaterialData* copy = ORVEX_NEW(ProceduralMaterialData, kMemSubstance);
    copy->CopyFromMaterial(material);
    return copy;
}

void DeleteCopy(ProceduralMaterialData* copy)
{
    ORVEX_DELETE(copy, kMemSubstance);
}

template<class T>
T* Payload(const SubstanceCommand& command, int word)
{
    return reinterpret_cast<T*>(command.words[word]);
}

// Word meanings depend on the kind. Signed ids survive the trip: -20 is sign-extended into the
// word, and the cast back to int32_t keeps the low 32 bits, giving -20 again.
SubstanceCommand MakeCommand(int32_t kind, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0,
                             uintptr_t e = 0)
{
    SubstanceCommand command;
    command.kind = kind;
    command.words[0] = a;
    command.words[1] = b;
    command.words[2] = c;
    command.words[3] = d;
    command.words[4] = e;
    return command;
}

// Width goes in the low 16 bits and height in the next 16: 512 by 256 becomes 0x01000200.
// UnpackImage must use the same layout.
uintptr_t PackImageSides(const SubstanceOutputImage& image)
{
    return uintptr_t(image.level0Width) | (uintptr_t(image.level0Height) << 16);
}

// One byte each, from the lowest: pixel format, channel order, mip count. Ten mip levels therefore
// appear as 0x0A0000.
uintptr_t PackImageFormat(const SubstanceOutputImage& image)
{
    return uintptr_t(image.pixelFormat) | (uintptr_t(image.channelsOrder) << 8) |
           (uintptr_t(image.mipmapCount) << 16);
}

// Rebuilds only the fields the command carries; the rest stay zero. The buffer pointer is moved,
// not copied, so whoever unpacks the image becomes responsible for freeing it.
SubstanceOutputImage UnpackImage(const SubstanceCommand& command)
{
    SubstanceOutputImage image = {};
    image.buffer = reinterpret_cast<void*>(command.words[2]);
    image.level0Width = static_cast<uint16_t>(command.words[3] & 0xffff);
    image.level0Height = static_cast<uint16_t>((command.words[3] >> 16) & 0xffff);
    image.pixelFormat = static_cast<uint8_t>(command.words[4] & 0xff);
    image.channelsOrder = static_cast<uint8_t>((command.words[4] >> 8) & 0xff);
    image.mipmapCount = static_cast<uint8_t>((command.words[4] >> 16) & 0xff);
    return image;
}

// Materials with these behaviours are not rendered just because they were loaded; PackPending
// renders them only when a render was asked for.
bool IsUncachedLoadBehaviour(int32_t behaviour)
{
    return behaviour == kProceduralLoadingDoNothing || behaviour == kProceduralLoadingDoNothingAndCache;
}
} // namespace

void SetProceduralWorkHooks(const ProceduralWorkHooks* hooks)
{
    // Starting from the defaults means that a table with only generate set replaces the render
    // step and puts the other two back, whatever was installed before.
    s_WorkHooks = kDefaultWorkHooks;
    if (hooks == nullptr)
        return;
    if (hooks->packSubstances != nullptr)
        s_WorkHooks.packSubstances = hooks->packSubstances;
    if (hooks->generate != nullptr)
        s_WorkHooks.generate = hooks->generate;
    if (hooks->serviceTextureInputRequest != nullptr)
        s_WorkHooks.serviceTextureInputRequest = hooks->serviceTextureInputRequest;
}

const ProceduralWorkHooks& GetProceduralWorkHooks()
{
    return s_WorkHooks;
}

// ---------------------------------------------------------------------------
// Life

SubstanceSystem::SubstanceSystem()
{
    substanceContextCreate(&m_Context, this, kSubstanceEngineVersion, nullptr);
    if (m_Context != nullptr)
    {
        substanceContextBindCallback(m_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
        substanceContextBindCallback(m_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&OnFree));
        substanceContextBindCallback(m_Context, kSubstanceCallbackInputImage,
                                     reinterpret_cast<void*>(&SubstanceSystem::OnInputImageRequest));
        substanceContextBindCallback(m_Context, kSubstanceCallbackNoOp, reinterpret_cast<void*>(&OnNothing));
        substanceContextBindCallback(m_Context, kSubstanceCallbackMemoryBudget,
                                     reinterpret_cast<void*>(&SubstanceSystem::OnMemoryBudgetRequest));
        substanceContextBindCallback(m_Context, kSubstanceCallbackOutputCompleted,
                                     reinterpret_cast<void*>(&SubstanceSystem::OnOutputCompleted));
    }
    m_Worker.SetName("OrvexSubstanceThread");
    m_Worker.SetPriority(kThreadPriorityLowest);
    // The thread starts last, after the callbacks are bound, because it may use the context as
    // soon as it runs.
    m_Worker.Run(&SubstanceSystem::ThreadLoop, this, 0, 0xffffffffu);
}

SubstanceSystem::~SubstanceSystem()
{
    Shutdown();
}

void SubstanceSystem::Shutdown()
{
    if (m_Worker.IsRunning() || m_Worker.GetThreadId() != 0)
    {
        // Quit is signalled before the semaphore, so a sleeping worker wakes, sees the request and
        // leaves its loop without taking another list.
        m_Worker.SignalQuit();
        m_WorkerSemaphore.Signal();
        // The worker may wait for the main queue or a texture input that only
        // this thread serves: keep serving while it ends.
        while (m_Worker.IsRunning())
        {
            // Passing true answers a waiting texture request with the plain red image instead of
            // calling the service hook.
            ServiceTextureInputRequest(true);
            m_MainSemaphore.Signal();
            ThreadSleep(0.001);
        }
        m_Worker.WaitForExit();
    }
    m_HandleRegistry.clear();
    if (m_Context != nullptr)
        substanceContextDestroy(m_Context);
    m_Context = nullptr;
    m_AnimatedMaterials.clear();
    // These buffers were handed over by image commands that have already run, so the command lists
    // below no longer refer to them.
    for (auto& entry : m_FinishedOutputs)
        for (auto& output : entry.second)
            FreeImage(output.second);
    m_FinishedOutputs.clear();
    m_OutputsAwaitingUpload = 0;
    for (auto& entry : m_CurrentImages)
        FreeImage(entry.second);
    m_CurrentImages.clear();
    for (ProceduralMaterialData* copy : m_PackList)
        DeleteCopy(copy);
    m_PackList.clear();
    // Commands never executed still own their copies and images.
    for (dynamic_array<SubstanceCommand>* list : {&m_MainQueue, &m_ProducerList, &m_ConsumerList})
    {
        for (const SubstanceCommand& command : *list)
        {
            switch (command.kind)
            {
            case kSubstanceCommandResetBudget:
            case kSubstanceCommandRender:
            case kSubstanceCommandAddToPackList:
            case kSubstanceCommandPackedRender:
            case kSubstanceCommandMerge:
                DeleteCopy(Payload<ProceduralMaterialData>(command, 0));
                break;
            case kSubstanceCommandImage:
            {
                SubstanceOutputImage image = UnpackImage(command);
                // The image is unpacked only to reach its buffer, which the unexecuted command
                // still owned.
                FreeImage(image);
                break;
            }
            default:
                break;
            }
        }
        list->clear_dealloc();
    }
    m_QueuedCommands = 0;
}

SubstanceSystem* CreateSubstanceSystem()
{
    if (s_System == nullptr)
        s_System = ORVEX_NEW_ALIGNED(SubstanceSystem, kMemSubstance, 16);
    return s_System;
}

SubstanceSystem* GetSubstanceSystem()
{
    return s_System;
}

void DestroySubstanceSystem()
{
    if (s_System == nullptr)
        return;
    // s_System stays set during the shutdown, so linked data released meanwhile still finds the
    // system through GetSubstanceSystem.
    s_System->Shutdown();
    ORVEX_DELETE(s_System, kMemSubstance);
    s_System = nullptr;
}

void* SubstanceSystem::ThreadLoop(void* userData)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(userData);
    while (!system.m_Worker.IsQuitSignaled())
    {
        system.m_WorkerSemaphore.WaitForSignal();
        // Tested again after waking because Shutdown uses the same semaphore to end the wait.
        if (system.m_Worker.IsQuitSignaled())
            break;
        system.ProcessCommands(system.m_ConsumerList);
        // Cleared only once the list is finished and emptied; from here Update may swap
        // m_ConsumerList again, so the worker must not touch it until the next signal.
        system.m_WorkerBusy.store(0);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Queues

void SubstanceSystem::PutWorkerCommand(const SubstanceCommand& command)
{
    // The producer list has no lock and belongs to the main thread. Counting before the append
    // keeps IsBusy from missing the command.
    m_QueuedCommands.fetch_add(1);
    m_ProducerList.push_back(command);
}

void SubstanceSystem::LockMainQueue()
{
    for (;;)
    {
        int32_t expected = 0;
        // Takes the queue by moving the flag from 0 to 1. Update holds it while it runs the queued
        // results, so the worker may have to wait here.
        if (m_MainQueueFlag.compare_exchange_strong(expected, 1))
            return;
        // Asks Update for a wake-up. If Update released the flag just before this store, the next
        // Update that gets the queue sees the waiter and signals then. The semaphore also serves
        // texture requests, so a wake-up proves nothing and the loop tries the flag again.
        m_MainQueueWaiter.store(1);
        m_MainSemaphore.WaitForSignal();
    }
}

void SubstanceSystem::UnlockMainQueue()
{
    // What a step posted counts at once: a render's merge and its images
    // come into the count together.
    m_QueuedCommands.fetch_add(m_PostedUnderLock);
    m_PostedUnderLock = 0;
    // Released after the count is raised, so the main thread cannot run and subtract commands that
    // have not been counted yet.
    m_MainQueueFlag.store(0);
}

void SubstanceSystem::PostMain(const SubstanceCommand& command)
{
    // The caller must hold the main queue, which protects both this plain counter and the list.
    ++m_PostedUnderLock;
    m_MainQueue.push_back(command);
}

// Small lists keep their memory for the next round; one that grew past kSubstanceCommandListKeep
// gives it back.
void SubstanceSystem::EmptyList(dynamic_array<SubstanceCommand>& list)
{
    if (list.size() <= kSubstanceCommandListKeep)
        list.resize_uninitialized(0);
    else
        list.clear_dealloc();
}

void SubstanceSystem::ProcessCommands(dynamic_array<SubstanceCommand>& list)
{
    // Executing may append to another list, never to this one.
    for (size_t i = 0; i < list.size(); ++i)
    {
        ExecuteCommand(list[i]);
        // Subtracted after the command has run, so work it queued in turn is already counted. A
        // packed render that queues a render moves the count from 1 to 2 and back to 1, never
        // through 0.
        m_QueuedCommands.fetch_sub(1);
    }
    EmptyList(list);
}

// Used by both threads: the worker runs it over m_ConsumerList, the main thread over m_MainQueue.
// The list a kind is put in therefore decides its thread: merges, images, cancels, errors and
// handle registrations are posted to the main queue, while packing, rendering, budget resets and
// fences go to the worker.
void SubstanceSystem::ExecuteCommand(const SubstanceCommand& command)
{
    switch (command.kind)
    {
    case kSubstanceCommandRegisterHandle:
        m_HandleRegistry[Payload<SubstanceHandle>(command, 0)].insert(static_cast<int32_t>(command.words[1]));
        break;
    case kSubstanceCommandResetBudget:
    {
        ProceduralMaterialData* copy = Payload<ProceduralMaterialData>(command, 0);
        // The copy serves only to reach the shared linked data and its handle; it is deleted
        // whether or not there was a budget to update.
        if (copy->linked != nullptr && copy->linked->handle != nullptr)
            UpdateMemoryBudget(*copy->linked, false, false);
        DeleteCopy(copy);
        break;
    }
    case kSubstanceCommandError:
    {
        const int32_t id = static_cast<int32_t>(command.words[0]);
        // The material may have gone since the error was posted; the message is then reported
        // without an object, under the name INVALID.
        ProceduralMaterial* material = FindMaterial(id);
        ORVEX_REPORT(kLogModeError, material != nullptr ? id : 0, "%s Material(%s) Error Code (%u)",
                     Payload<const char>(command, 2), material != nullptr ? material->GetName() : "INVALID",
                     static_cast<unsigned int>(command.words[1]));
        break;
    }
    case kSubstanceCommandPack:
        PackPending();
        break;
    case kSubstanceCommandEnableRendering:
        // Reached in list order, so renders queued before StopRebuilds have been cancelled by now
        // and those queued after it will run.
        m_RenderingEnabled.store(1);
        break;
    case kSubstanceCommandRender:
        RenderMaterial(Payload<ProceduralMaterialData>(command, 0));
        break;
    case kSubstanceCommandQueueReset:
        if (ProceduralMaterial* material = FindMaterial(static_cast<int32_t>(command.words[0])))
            QueueSubstance(*material, true);
        break;
    case kSubstanceCommandAddToPackList:
        m_PackList.push_back(Payload<ProceduralMaterialData>(command, 0));
        break;
    case kSubstanceCommandPackedRender:
    {
        ProceduralMaterial* material = nullptr;
        // The merge comes first so that the material has its packing result before QueueSubstance
        // looks for a handle. MergeResults deletes the copy, which is why the material comes back
        // through the pointer.
        MergeResults(Payload<ProceduralMaterialData>(command, 0), &material);
        if (material != nullptr)
            QueueSubstance(*material, false);
        break;
    }
    case kSubstanceCommandDestroyHandle:
        substanceHandleDestroy(Payload<SubstanceHandle>(command, 0));
        break;
    case kSubstanceCommandMerge:
        MergeResults(Payload<ProceduralMaterialData>(command, 0), nullptr);
        break;
    case kSubstanceCommandImage:
        // Images gather per material until UploadFinishedOutputs takes them; the waiting count
        // rises before this command leaves the queue count, so IsBusy stays true across the
        // change.
        m_FinishedOutputs[static_cast<int32_t>(command.words[0])].emplace_back(
            static_cast<int32_t>(command.words[1]), UnpackImage(command));
        m_OutputsAwaitingUpload.fetch_add(1);
        break;
    case kSubstanceCommandFence:
    {
        // The worker's own device, else the main device.
        GfxDevice* device = GetGfxDevicePointer() != nullptr ? GetGfxDevicePointer() : GetMainGfxDevice();
        if (device != nullptr)
            device->WaitOnCPUFence(static_cast<uint32_t>(command.words[0]));
        // Lowered only after the wait, so a caller of WaitForQueue also waits for the device to
        // reach the fence.
        m_FencesOutstanding.fetch_sub(1);
        break;
    }
    case kSubstanceCommandCancel:
        // Ends a request that will bring no images, since otherwise only an upload would lower the
        // processing count and WaitForMaterial would not return.
        if (ProceduralMaterial* material = FindMaterial(static_cast<int32_t>(command.words[0])))
            material->DecrementProcessingCount();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The frame step

void SubstanceSystem::Update(bool skipAnimation)
{
    // 1. Packing requested since the last frame.
    if (m_PackRequests.exchange(0) > 0)
        PutWorkerCommand(MakeCommand(kSubstanceCommandPack));

    // 2. The worker's results.
    int32_t expected = 0;
    // A single attempt: if the worker holds the queue, the frame goes on and the results wait for
    // a later Update.
    if (m_MainQueueFlag.compare_exchange_strong(expected, 1))
    {
        ProcessCommands(m_MainQueue);
        m_MainQueueFlag.store(0);
        // The flag is released before the signal, so the woken worker can take the queue at once.
        int32_t waiter = 1;
        if (m_MainQueueWaiter.compare_exchange_strong(waiter, 0))
            m_MainSemaphore.Signal();
    }

    // 3. Hand-over to an idle worker.
    int32_t idle = 0;
    // While the worker is busy, requests stay in the producer list, where QueueSubstance can still
    // fold a repeated one into them. Moving the busy flag from 0 to 1 gives this thread the right
    // to touch m_ConsumerList.
    if (!m_ProducerList.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        dynamic_array<SubstanceCommand> produced(std::move(m_ProducerList));
        // The list the worker emptied becomes the new producer list, so its kept memory is used
        // again. The signal must follow the swap, because the worker reads m_ConsumerList as soon
        // as it wakes.
        m_ProducerList = std::move(m_ConsumerList);
        m_ConsumerList = std::move(produced);
        m_WorkerSemaphore.Signal();
    }

    // 4. A texture input the worker waits for.
    ServiceTextureInputRequest(false);

    // 5. Animation.
    if (!m_Waiting && !skipAnimation)
    {
        const float time = GetTimeManagerPtr() != nullptr ? static_cast<float>(GetTimeManager().GetCurTime()) : 0.0f;
        for (size_t i = 0; i < m_AnimatedMaterials.size();)
        {
            ProceduralMaterial* material = FindMaterial(m_AnimatedMaterials[i]);
            if (material == nullptr)
            {
                // The index stays put after an erase, as the next id has moved into this position.
                m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + static_cast<long>(i));
                continue;
            }
            material->UpdateAnimation(time);
            ++i;
        }
    }

    // 6. and 7. Uploads.
    UploadFinishedOutputs();
}

void SubstanceSystem::UploadFinishedOutputs()
{
    // The limit counts materials, not images: each entry taken is uploaded with its whole image
    // list. The map is ordered, so the lowest instance ids go first.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(m_FinishedOutputs.size()),
                                            kSubstanceMaxUploadsPerFrame);
    for (int32_t n = 0; n < count; ++n)
    {
        auto entry = m_FinishedOutputs.begin();
        std::vector<std::pair<int32_t, SubstanceOutputImage>>& images = entry->second;
        ProceduralMaterial* material = FindMaterial(entry->first);
        if (material == nullptr)
        {
            // Nobody is left to receive the images, so their buffers are freed and the whole list
            // leaves the waiting count at once.
            for (auto& image : images)
                FreeImage(image.second);
            m_OutputsAwaitingUpload.fetch_sub(static_cast<int32_t>(images.size()));
        }
        else
        {
            std::map<int32_t, SubstanceOutputImage> uploaded;
            for (auto& image : images)
            {
                ProceduralTexture* texture = ResolveInstanceID<ProceduralTexture>(image.first);
                if (texture == nullptr)
                    FreeImage(image.second);
                else
                {
                    texture->SetGeneratedImage(image.second);
                    SubstanceOutputImage& kept = uploaded[image.first];
                    // When a texture occurs twice, the later image wins and the earlier buffer is
                    // freed here. The comparison covers two entries sharing one buffer, which must
                    // be freed only once.
                    if (kept.buffer != nullptr && kept.buffer != image.second.buffer)
                        FreeImage(kept);
                    kept = image.second;
                }
                m_OutputsAwaitingUpload.fetch_sub(1);
            }
            // Once for the material's entry, not once per image: an entry with four textures
            // lowers the count by one.
            material->DecrementProcessingCount();
            for (auto& kept : uploaded)
                FreeImage(kept.second);
        }
        m_FinishedOutputs.erase(entry);
    }
    if (count > 0 && m_OutputsAwaitingUpload.load() == 0)
    {
        // Inserted once the last waiting output has been handled. The worker does the waiting, so
        // the frame does not stall, and the count raised here keeps IsBusy true until it is done.
        // Without a device the fence value is 0.
        m_FencesOutstanding.fetch_add(1);
        const uint32_t fence = IsGfxDevice() ? GetGfxDevice().InsertCPUFence() : 0;
        PutWorkerCommand(MakeCommand(kSubstanceCommandFence, fence));
    }
}

void SubstanceSystem::FreeImage(SubstanceOutputImage& image)
{
    if (image.buffer != nullptr)
        ORVEX_FREE(kMemSubstance, image.buffer);
    image.buffer = nullptr;
}

// ---------------------------------------------------------------------------
// Worker steps

void SubstanceSystem::PackPending()
{
    if (m_PackList.empty())
        return;
    // Runs before the main queue is locked, so a long link does not keep Update from the results
    // already posted.
    s_WorkHooks.packSubstances(m_PackList);
    LockMainQueue();
    bool rendersAtLoad = false;
    for (ProceduralMaterialData* copy : m_PackList)
    {
        const bool uncached = IsUncachedLoadBehaviour(copy->loadingBehavior);
        // Three outcomes: an invalid copy is only merged; a DoNothing copy is merged, and rendered
        // only if kProceduralRenderRequested was set; a copy with a behaviour outside the two
        // uncached ones is always merged and rendered.
        if ((copy->flags & kProceduralInvalid) != 0 || ((copy->flags & kProceduralRenderRequested) == 0 && uncached))
            PostMain(MakeCommand(kSubstanceCommandMerge, reinterpret_cast<uintptr_t>(copy)));
        else
        {
            PostMain(MakeCommand(kSubstanceCommandPackedRender, reinterpret_cast<uintptr_t>(copy)));
            rendersAtLoad = rendersAtLoad || !uncached;
        }
    }
    // One reset serves the batch. Posted last, it runs after the packed renders, so the budget
    // reset it queues stands behind their render commands. Reading m_PackList.back() is valid
    // because the main thread cannot run the merges, which delete the copies, before the unlock.
    if (rendersAtLoad)
        PostMain(MakeCommand(kSubstanceCommandQueueReset, static_cast<uintptr_t>(m_PackList.back()->material)));
    UnlockMainQueue();
    m_PackList.clear();
}

void SubstanceSystem::RenderMaterial(ProceduralMaterialData* copy)
{
    // Set to 0 by StopRebuilds. The request is answered with a cancel, so its processing count
    // still comes down, and the copy ends here because no merge will take it.
    if (m_RenderingEnabled.load() == 0)
    {
        LockMainQueue();
        PostMain(MakeCommand(kSubstanceCommandCancel, static_cast<uintptr_t>(copy->material)));
        UnlockMainQueue();
        DeleteCopy(copy);
        return;
    }
    m_CurrentMaterial = copy;
    m_CurrentImages.clear();
    // Runs unlocked, as it may wait in RequestTextureInput for the main thread. Images arrive in
    // m_CurrentImages through AddCurrentImage meanwhile.
    const bool replaced = s_WorkHooks.generate(*copy);
    LockMainQueue();
    // The id is read before the copy is handed over, because the merge command owns the copy from
    // the next line on.
    const int32_t id = copy->material;
    PostMain(MakeCommand(kSubstanceCommandMerge, reinterpret_cast<uintptr_t>(copy)));
    // A render that replaced nothing (an invalid copy, a failed run) ends its
    // request as a cancelled one would: no upload would ever end it.
    if (replaced && !m_CurrentImages.empty())
    {
        // Buffer ownership passes to the commands, so clearing m_CurrentImages below drops the
        // pointers without freeing them. They follow the merge in the queue, so the material is
        // merged before its images are collected.
        for (const auto& image : m_CurrentImages)
            PostMain(MakeCommand(kSubstanceCommandImage, static_cast<uintptr_t>(id),
                                 static_cast<uintptr_t>(image.first), reinterpret_cast<uintptr_t>(image.second.buffer),
                                 PackImageSides(image.second), PackImageFormat(image.second)));
    }
    else
    {
        for (auto& image : m_CurrentImages)
            FreeImage(image.second);
        PostMain(MakeCommand(kSubstanceCommandCancel, static_cast<uintptr_t>(id)));
    }
    UnlockMainQueue();
    m_CurrentImages.clear();
    m_InFlightOutputs.clear();
    m_CurrentMaterial = nullptr;
}

void SubstanceSystem::RequestTextureInput(int32_t material, int32_t texture, ImageReference& image)
{
    // The request fields are written before the flag becomes 1, since that store is what lets the
    // main thread read them. Must not be called on the main thread, which is the one that answers.
    m_RequestMaterial = material;
    m_RequestTexture = texture;
    m_RequestImage = &image;
    m_RequestFlag.store(1);
    // The loop tests the flag again because the semaphore is also signalled for the main queue.
    // The image may be passed by address because this call does not return before it has been
    // served.
    while (m_RequestFlag.load() != 0)
        m_MainSemaphore.WaitForSignal();
}

void SubstanceSystem::ServiceTextureInputRequest(bool shuttingDown)
{
    int32_t pending = 1;
    // The flag goes from 0 (no request) to 1 (posted) to 2 (being served) and back to 0. With no
    // request posted the call returns at once, so it can run every frame.
    if (!m_RequestFlag.compare_exchange_strong(pending, 2))
        return;
    ImageReference& image = *m_RequestImage;
    if (shuttingDown || !s_WorkHooks.serviceTextureInputRequest(m_RequestMaterial, m_RequestTexture, image))
        image.ClearImage(ColorRGBA32(255, 0, 0, 255), 0xF);
    // Cleared before the flag returns to 0: after that store the worker may post its next request,
    // and a later clear could wipe the new pointer.
    m_RequestImage = nullptr;
    m_RequestFlag.store(0);
    m_MainSemaphore.Signal();
}

void SubstanceSystem::AddCurrentImage(int32_t texture, const SubstanceOutputImage& image)
{
    SubstanceOutputImage& slot = m_CurrentImages[texture];
    // A second image for the same texture replaces the first, whose buffer is freed unless both
    // share it. The map owns the buffer until RenderMaterial hands it on.
    if (slot.buffer != nullptr && slot.buffer != image.buffer)
        FreeImage(slot);
    slot = image;
}

// Takes over the copy and deletes it even when the material is gone; the caller then receives null
// through merged.
void SubstanceSystem::MergeResults(ProceduralMaterialData* copy, ProceduralMaterial** merged)
{
    ProceduralMaterial* material = FindMaterial(copy->material);
    if (material != nullptr)
        material->MergeFromData(*copy);
    DeleteCopy(copy);
    if (merged != nullptr)
        *merged = material;
}

void SubstanceSystem::PostError(const char* message, const ProceduralMaterialData& copy, unsigned int code)
{
    // The message travels as a bare pointer and is read later on the main thread, so it must stay
    // valid until then; a string literal does.
    LockMainQueue();
    PostMain(MakeCommand(kSubstanceCommandError, static_cast<uintptr_t>(copy.material), code,
                         reinterpret_cast<uintptr_t>(message)));
    UnlockMainQueue();
}

void SubstanceSystem::RegisterMaterialWithHandle(SubstanceHandle* handle, int32_t material)
{
    LockMainQueue();
    // Posted rather than inserted directly, so that the registry is filled on the main thread,
    // where it is also read and erased without a lock.
    PostMain(MakeCommand(kSubstanceCommandRegisterHandle, reinterpret_cast<uintptr_t>(handle),
                         static_cast<uintptr_t>(material)));
    UnlockMainQueue();
}

// ---------------------------------------------------------------------------
// Main-thread requests

bool SubstanceSystem::IsBusy() const
{
    // Covers the stages in turn: commands in a list or running, images waiting for upload, and
    // fences the worker has not passed.
    return m_QueuedCommands.load() > 0 || m_OutputsAwaitingUpload.load() > 0 || m_FencesOutstanding.load() > 0;
}

void SubstanceSystem::WaitForQueue()
{
    // Keeps Update from advancing animations during the wait, so they add no new work to the queue
    // being drained.
    m_Waiting = 1;
    while (IsBusy())
    {
        // On the main thread the wait must drive Update itself, as nothing else would hand over
        // work or run the results. Other threads just sleep in 1 ms steps and rely on the main
        // thread's own updates.
        if (IsMainThread())
            Update(false);
        ThreadSleep(0.001);
    }
    m_Waiting = 0;
}

void SubstanceSystem::WaitForMaterial(ProceduralMaterial& material)
{
    m_Waiting = 1;
    const int32_t id = material.GetInstanceID();
    for (;;)
    {
        // Looked up afresh on each pass, since an Update may end with the material destroyed; the
        // reference passed in is not used after its id is read.
        ProceduralMaterial* alive = FindMaterial(id);
        if (alive == nullptr || alive->GetProcessingCount() == 0)
            break;
        if (IsMainThread())
            Update(false);
        ThreadSleep(0.001);
    }
    m_Waiting = 0;
}

void SubstanceSystem::StopRebuilds()
{
    // Takes effect at once for renders the worker has not started, while the enable command joins
    // the end of the queue. With render A queued, then this call, then render B, A is cancelled
    // and B runs.
    m_RenderingEnabled.store(0);
    PutWorkerCommand(MakeCommand(kSubstanceCommandEnableRendering));
}

bool SubstanceSystem::QueueForPacking(ProceduralMaterial& material)
{
    ProceduralMaterialData& data = material.GetData();
    // Materials that are invalid or already linked need no packing.
    if ((data.flags & kProceduralInvalid) != 0 || data.GetHandle() != nullptr)
        return false;
    const int32_t id = material.GetInstanceID();
    // Returns true only here, when an earlier add for the same material is still waiting; false
    // covers both a new add and nothing to do.
    for (const SubstanceCommand& command : m_ProducerList)
        if (command.kind == kSubstanceCommandAddToPackList && Payload<ProceduralMaterialData>(command, 0)->material == id)
            return true;
    PutWorkerCommand(MakeCommand(kSubstanceCommandAddToPackList, reinterpret_cast<uintptr_t>(NewCopy(material))));
    // Only counted here. The next Update turns any number of requests into one pack command placed
    // behind the adds: three materials give add, add, add, pack, so they are linked together.
    m_PackRequests.fetch_add(1);
    return false;
}

void SubstanceSystem::DestroyHandle(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return;
    // A busy worker may be using the kit, so the main thread queues the destruction behind the
    // current list. On the worker itself, or while it is idle, the handle can go immediately.
    if (IsMainThread() && m_WorkerBusy.load() > 0)
        PutWorkerCommand(MakeCommand(kSubstanceCommandDestroyHandle, reinterpret_cast<uintptr_t>(handle)));
    else
        substanceHandleDestroy(handle);
}

void SubstanceSystem::SetInputValue(ProceduralMaterial& material, SubstanceInput& input, const SubstanceValue& value)
{
    if ((material.GetFlags() & kProceduralInvalid) != 0)
        return;
    material.ApplyInputValue(input, value);
}

void SubstanceSystem::SetProcessorUsage(int32_t usage)
{
    m_ProcessorUsage.store(usage);
    // Usage 2 or 3 raises the worker to normal priority; other values return it to the lowest.
    m_Worker.SetPriority(usage == 2 || usage == 3 ? kThreadPriorityNormal : kThreadPriorityLowest);
}

void SubstanceSystem::UnregisterMaterial(SubstanceHandle* handle, int32_t material)
{
    auto found = m_HandleRegistry.find(handle);
    if (found != m_HandleRegistry.end())
        found->second.erase(material);
}

void SubstanceSystem::ForgetLinkedData(SubstanceLinkedData* linked)
{
    if (linked == nullptr)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ActiveLock);
        // The active pointer is cleared only if it still names this record; another record that
        // has become active is left alone.
        SubstanceLinkedData* expected = linked;
        m_ActiveLinkedData.compare_exchange_strong(expected, nullptr);
    }
    // The registry has no lock of its own, so only the main thread may erase from it.
    if (IsMainThread())
        m_HandleRegistry.erase(linked->handle);
}

void SubstanceSystem::ReleaseTextureInputCopies(SubstanceHandle* handle)
{
    // The texture-input copies of the live materials under the handle;
    // materials that are gone leave the set.
    auto found = m_HandleRegistry.find(handle);
    if (found == m_HandleRegistry.end())
        return;
    for (auto it = found->second.begin(); it != found->second.end();)
    {
        ProceduralMaterial* material = FindMaterial(*it);
        if (material == nullptr)
        {
            // erase returns the following element, so the loop continues without a further step.
            it = found->second.erase(it);
            continue;
        }
        material->GetData().ReleaseTextureInputCopies();
        ++it;
    }
}

void SubstanceSystem::AddAnimatedMaterial(ProceduralMaterial& material)
{
    if ((material.GetFlags() & kProceduralAnimated) == 0)
        return;
    const int32_t id = material.GetInstanceID();
    // Kept without duplicates, so a material added twice is still advanced once per Update.
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), id) == m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(id);
}

void SubstanceSystem::RemoveAnimatedMaterial(int32_t material)
{
    m_AnimatedMaterials.erase(std::remove(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), material),
                              m_AnimatedMaterials.end());
}

// ---------------------------------------------------------------------------

void QueueSubstance(ProceduralMaterial& material, bool reset)
{
    // Entry point for rendering a material. A linked one gets a render or budget reset command; an
    // unlinked one is sent to packing first, and PackPending's results bring it back here once it
    // has a handle.
    SubstanceSystem* system = GetSubstanceSystem();
    ProceduralMaterialData& data = material.GetData();
    if (system == nullptr || (data.flags & kProceduralInvalid) != 0)
        return;
    if (material.ErrorIfFrozen("QueueSubstance"))
        return;
    const int32_t id = material.GetInstanceID();
    if (SubstanceHandle* handle = data.GetHandle())
    {
        if (reset)
        {
            system->ReleaseTextureInputCopies(handle);
            // The budget belongs to the shared linked data, so one waiting reset is enough for the
            // materials that share it; the comparison is on linked, not on the material id.
            for (const SubstanceCommand& command : system->GetProducerList())
                if (command.kind == kSubstanceCommandResetBudget &&
                    Payload<ProceduralMaterialData>(command, 0)->linked == data.linked)
                    return;
            system->PutWorkerCommand(MakeCommand(kSubstanceCommandResetBudget,
                                                 reinterpret_cast<uintptr_t>(NewCopy(material))));
            return;
        }
        for (const SubstanceCommand& command : system->GetProducerList())
            if (command.kind == kSubstanceCommandRender && Payload<ProceduralMaterialData>(command, 0)->material == id)
            {
                // A render not yet handed over is refreshed with the latest state instead of
                // queued again. Two requests then end in one render, which lowers the processing
                // count once, so the other request's share is given back here.
                Payload<ProceduralMaterialData>(command, 0)->CopyFromMaterial(material);
                material.DecrementProcessingCount();
                return;
            }
        system->PutWorkerCommand(MakeCommand(kSubstanceCommandRender, reinterpret_cast<uintptr_t>(NewCopy(material))));
        return;
    }
    // Remembers the request through packing: the flag must be set before QueueForPacking copies
    // the material, or PackPending would merge the copy without rendering it.
    if (IsUncachedLoadBehaviour(data.loadingBehavior))
        data.flags |= kProceduralRenderRequested;
    // True means an earlier add already stands for this material, so this request will have no
    // result of its own and gives its count back.
    if (system->QueueForPacking(material) && data.loadingBehavior != kProceduralLoadingBakeAndDiscard)
        material.DecrementProcessingCount();
}
