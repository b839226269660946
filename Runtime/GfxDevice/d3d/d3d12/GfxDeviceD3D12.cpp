/*
 * Implements the D3D12 device in two layers: a base that records into a command list, used for
 * context devices in graphics jobs, and one core device that owns the shared caches, fences, pools
 * and the submission object. Recording goes into the current list, which is submitted with the
 * next frame fence value and comes back to a pool once that value completes. Objects given up
 * during a frame are parked in the release list of the current frame slot. EndOfFrame signals the
 * fence, moves to the next slot, waits for that slot's old value and only then frees or reuses
 * what it kept. ExecuteAsync lends context devices to jobs and submits their lists together in job
 * order.
 */
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobBatchScheduler.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Caps.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12ComputeBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DisplayManager.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DynamicGeometry.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Skinning.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SwapChain.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12UploadRing.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"

using namespace d3d12backend;

namespace
{
// Set and cleared by the core device itself. The base class methods reach the shared caches
// through it and must cope with null before the device exists and after its teardown.
GfxDeviceD3D12* g_CoreDevice = nullptr;

constexpr uint64_t kFirstFrameFenceValue = 3;
constexpr int32_t kFrameSlotCount = 3;
constexpr int32_t kNodeBlock = 64;

// Indirect argument kinds: draw, indexed draw, dispatch, and their strides.
const uint32_t kIndirectArgumentTypes[3] = {0, 1, 2};
// The strides are the sizes of the argument records in bytes: four 32-bit values for a draw (16),
// five for an indexed draw (20) and three for a dispatch (12).
const uint32_t kIndirectStrides[3] = {16, 20, 12};

// Deletes the buffers and blocks a release list keeps.
void FreeRetained(D3D12FrameReleaseList& list, GfxDeviceD3D12& device)
{
    // Each node only carries a pointer. The object is deleted here, and the node returns to the
    // device's pool, so this has to run before the pool is torn down.
    while (LockFreeNode* node = list.uploadBuffers.Pop())
    {
        ORVEX_DELETE(static_cast<UploadBuffer*>(node->GetData(0)), kMemGfxDevice);
        device.FreeNode(node);
    }
    for (LockFreeStack* blocks : {&list.rtvBlocks, &list.dsvBlocks})
        while (LockFreeNode* node = blocks->Pop())
        {
            ORVEX_DELETE(static_cast<DescriptorBlock*>(node->GetData(0)), kMemGfxDevice);
            device.FreeNode(node);
        }
}

// Moves every node of `from` onto `to`.
void GiveBack(LockFreeStack& from, LockFreeStack& to)
{
    LockFreeNode* node = from.PopAll();
    while (node != nullptr)
    {
        // The next link is read before the push, because Push relinks the node into the other
        // stack and the rest of the chain would be lost.
        LockFreeNode* next = node->GetNext();
        to.Push(node);
        node = next;
    }
}
} // namespace

// --- GfxDeviceD3D12Base --------------------------------------------------------

GfxDeviceD3D12Base::GfxDeviceD3D12Base(MemoryLabel label) : GfxDeviceD3D12Operations(label), m_Barriers(kMemGfxDevice)
{
    m_Barriers.reserve(64);
    m_ConstantBuffers = ORVEX_NEW(ConstantBufferCacheD3D11, kMemGfxDevice);
    InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererD3D12;
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferDepth = AllocRenderSurface(false);
    for (RenderSurfaceHandle surface : {m_BackBufferColor, m_BackBufferDepth})
    {
        surface->backBuffer = 1;
        surface->dimension = 2; // two-dimensional
    }
}

GfxDeviceD3D12Base::~GfxDeviceD3D12Base()
{
    // Buffer write jobs are ended before anything is released, so that none is still writing while
    // the buffers and surfaces go.
    EndAllBufferWriteJobs();
    ReleaseDefaultVertexBuffers();
    DeallocRenderSurface(m_BackBufferColor);
    DeallocRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    ORVEX_DELETE(m_ConstantBuffers, kMemGfxDevice);
    m_ConstantBuffers = nullptr;
}

void* GfxDeviceD3D12Base::GetNativeGfxDevice()
{
    return d3d12backend::GetD3D12Device();
}

DynamicGeometryBuffer* GfxDeviceD3D12Base::CreateDynamicGeometryBuffer()
{
    // Each device has its own (a context device's, made on its job thread,
    // numbers its chunks per generation); the memory and the mutexes they
    // share are the core device's.
    return ORVEX_NEW(D3D12DynamicGeometryBuffer, m_MemoryLabel);
}

void GfxDeviceD3D12Base::RegisterNativeTexture(TextureID, void*)
{
    ConsolePrintf("d3d12: RegisterNativeTexture is not implemented.\n");
}

void GfxDeviceD3D12Base::UpdateNativeTexture(TextureID, void*)
{
    ConsolePrintf("d3d12: UpdateNativeTexture is not implemented.\n");
}

// State objects are shared by the core device and the context devices, so the base class sends
// creation to the core device. Without a core device the result is null. The methods for the other
// states, pipelines and root signatures follow the same pattern.
DeviceBlendState* GfxDeviceD3D12Base::CreateBlendState(const BlendStateDesc& desc)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->CoreCreateBlendState(desc) : nullptr;
}

DeviceDepthState* GfxDeviceD3D12Base::CreateDepthState(const DepthStateDesc& desc)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->CoreCreateDepthState(desc) : nullptr;
}

DeviceStencilState* GfxDeviceD3D12Base::CreateStencilState(const StencilStateDesc& desc)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->CoreCreateStencilState(desc) : nullptr;
}

DeviceRasterState* GfxDeviceD3D12Base::CreateRasterState(const RasterStateDesc& desc)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->CoreCreateRasterState(desc) : nullptr;
}

// The call goes through the derived type, whose own version looks in the cache, so this forward
// does not call itself.
d3d12::PipelineState* GfxDeviceD3D12Base::GetGraphicsPipelineState(const GraphicsPipelineKey& key)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetGraphicsPipelineState(key) : nullptr;
}

d3d12::PipelineState* GfxDeviceD3D12Base::GetComputePipelineState(const d3d12::ComputePipelineStateDesc& desc)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetComputePipelineState(desc) : nullptr;
}

RootSignatureRecord* GfxDeviceD3D12Base::GetRootSignature(const RootSignatureKey& key)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    return core != nullptr ? core->GetRootSignature(key) : nullptr;
}

GpuProgram* GfxDeviceD3D12Base::CreateGpuProgram(int32_t type, const void* source, size_t sourceSize, void* output)
{
    // Types 13 to 22, both ends included, become D3D12 programs; other types are left to the
    // parent class. DestroyGpuProgram tells the two apart again by a dynamic cast.
    if (type >= 13 && type <= 22)
        return CreateGpuProgramD3D12(type, static_cast<const uint8_t*>(source), sourceSize);
    return GfxDeviceD3D12Operations::CreateGpuProgram(type, source, sourceSize, output);
}

void GfxDeviceD3D12Base::DestroyGpuProgram(GpuProgram* program)
{
    // A null program fails the cast and each test below, so nothing happens. A D3D12 program is
    // released with the frame when there is a core device, since submitted lists may still use
    // pipelines built from it; otherwise it is deleted at once.
    GpuProgramD3D12* own = dynamic_cast<GpuProgramD3D12*>(program);
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    if (own != nullptr && core != nullptr)
        core->DeferredRelease(kReleaseProgram, own);
    else if (own != nullptr)
        ORVEX_DELETE(own, kMemGfxDevice);
    else if (program != nullptr)
        DeleteGenericGpuProgram(program); // the base device's record of another program type, whole
}

// --- GfxDeviceD3D12 --------------------------------------------------------------

GfxDeviceD3D12* GetGfxDeviceD3D12()
{
    return g_CoreDevice;
}

// Consumes the caller's reference either way. With a core device the release waits for the frame,
// without one it happens immediately.
void ReleaseAfterFrameOrNow(d3d12::Unknown* object)
{
    if (object == nullptr)
        return;
    if (g_CoreDevice != nullptr)
        g_CoreDevice->ReleaseAfterFrame(object);
    else
        object->Release();
}

bool GfxDeviceD3D12::Initialize()
{
    return InitializeD3D12();
}

GfxDeviceD3D12::GfxDeviceD3D12(MemoryLabel label, bool graphicsJobs)
    : GfxDeviceD3D12Base(label), m_GraphicsJobs(graphicsJobs), m_FrameSlots(kMemGfxDevice)
{
    // The order of the steps below follows their needs: the fences come before the upload ring and
    // the submission object, the null descriptors' allocator before the texture registry, and the
    // main swap chain before the display manager that is given it.
    CreateStateCaches();
    m_VertexDeclarations = ORVEX_NEW(D3D12VertexDeclarationCache, kMemGfxDevice);
    m_FreeLists.reserve(8);
    // Set this early so that code reached while the remaining parts are built can already find the
    // device through GetGfxDeviceD3D12.
    g_CoreDevice = this;
    CreateSamplerCache();
    CreatePipelineCaches();
    CreateCommandSignatures();
    m_FrameFence = ORVEX_NEW(D3D12Fence, kMemGfxDevice, kFirstFrameFenceValue);
    m_CopyFence = ORVEX_NEW(D3D12Fence, kMemGfxDevice, 0);
    CreateUploadRing();
    // Fills the pool with 64 nodes up front; AllocateNode makes more one at a time when the pool
    // runs dry.
    for (int32_t i = 0; i < kNodeBlock; ++i)
        m_NodePool.Push(NewNode());
    // Each slot starts at the value the frame fence is created with, so the first trip through the
    // slots does not wait for a frame that was never submitted.
    for (int32_t i = 0; i < kFrameSlotCount; ++i)
        m_FrameSlots.push_back({kFirstFrameFenceValue, ORVEX_NEW(D3D12FrameReleaseList, kMemGfxDevice)});
    CreateNullDescriptors();
    // The registry's views come from the allocator the null descriptors use.
    CreateResourceRegistry();
    CreateMainSwapChain();
    const bool threaded = GetGfxDeviceArgs().threadingOption != kGfxThreadingOptionDirect;
    m_Submission = ORVEX_NEW(D3D12SubmissionQueue, kMemGfxDevice, threaded, m_FrameFence, m_CopyFence);
    m_Submission->SetContextDeviceReturn(&GfxDeviceD3D12::ReturnContextDevice);
    m_Submission->Start();
    // The free lists are still empty here, so this creates the first list. Recording and deferred
    // releases start with it and with the release list of slot 0.
    m_CurrentList = TakeCommandList();
    m_FrameReleaseList = m_FrameSlots[0].releaseList;
    SendGraphicsDeviceEvent(kGfxDeviceEventInitialize, kGfxRendererD3D12);
    CreateDisplayManager();
    CreatePageAllocators(kFirstFrameFenceValue, 0);
    // Every binding starts at the null views and the default sampler.
    InvalidateState();
}

void GfxDeviceD3D12::CreateSamplerCache()
{
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    if (device == nullptr)
        return;
    // This heap holds a single descriptor, the default sampler, separate from the sampler cache.
    // If the heap cannot be made, the cache stays unset and CreateResourceRegistry makes no
    // registry.
    const d3d12::DescriptorHeapDesc desc = {d3d12::kDescriptorHeapSampler, 1, 0, 0};
    void* heap = nullptr;
    if (!d3d12::Succeeded(device->CreateDescriptorHeap(&desc, d3d12::kIidDescriptorHeap, &heap)))
        return;
    m_SamplerHeap = static_cast<d3d12::DescriptorHeap*>(heap);
    m_SamplerCache = ORVEX_NEW(D3D12SamplerCache, kMemGfxDevice, device);
    m_DefaultSampler = m_SamplerHeap->GetCPUDescriptorHandleForHeapStart();
    const d3d12::SamplerDesc sampler = BuildSamplerDesc({0.0f, 0, 1, 1, 0});
    device->CreateSampler(&sampler, m_DefaultSampler);
}

void GfxDeviceD3D12::CreateUploadRing()
{
    constexpr uint32_t kUploadRingBytes = 4 * 1048576;
    m_UploadRing = ORVEX_NEW(UploadRing, kMemGfxDevice, d3d12backend::GetD3D12Device(), *m_CopyFence,
                             d3d12backend::GetD3D12CopyQueue());
    // The device can work without a ring: CopyContext sees the null pointer and sends uploads
    // through the calling device's list.
    if (!m_UploadRing->Create(kUploadRingBytes))
    {
        ORVEX_DELETE(m_UploadRing, kMemGfxDevice);
        m_UploadRing = nullptr;
    }
}

void GfxDeviceD3D12::CreateResourceRegistry()
{
    if (m_SamplerCache != nullptr && m_ViewDescriptors != nullptr)
        m_TextureRegistry = ORVEX_NEW(D3D12TextureRegistry, kMemGfxDevice, d3d12backend::GetD3D12Device(),
                                      *m_ViewDescriptors, *m_SamplerCache);
}

GfxDeviceD3D12::~GfxDeviceD3D12()
{
    // The users of the GPU go first: the plugins, the swap chains (each
    // finishes what was recorded), the list being recorded (never
    // submitted), the submission thread and the context devices.
    SendGraphicsDeviceEvent(kGfxDeviceEventShutdown, kGfxRendererD3D12);
    DestroyDisplays();
    // The open list is filed with the submitted ones only so that the cleanup below deletes it
    // together with them.
    if (m_CurrentList != nullptr)
        m_InFlightLists.push_back({m_FrameFence->GetLastValue(), m_CurrentList});
    m_CurrentList = nullptr;
    // Everything submitted completes before its objects go (the swap chain
    // finishes only when it had buffers).
    if (m_Submission != nullptr && !IsD3D12DeviceRemoved())
    {
        // The signal is handed to the submission object before its thread is stopped, and the wait
        // follows. Reaching this value means the work submitted before it has finished. On a
        // removed device there is no signal and no wait, only the stop.
        const uint64_t value = m_FrameFence->NextValue();
        m_Submission->SignalFrameFence(value);
        m_Submission->StopSubmissionThread();
        m_FrameFence->Wait(value);
    }
    else if (m_Submission != nullptr)
        m_Submission->StopSubmissionThread();
    // Context devices come back through the submission object, so they are collected after its
    // thread has stopped. Popping them also returns their nodes to the pool, which is emptied
    // further down.
    while (GfxDeviceD3D12Base* context = PopContextDevice())
        ORVEX_DELETE(context, kMemGfxDevice);

    // The buffers this device made go to the release lists, which then run
    // at once while the submission object still knows the resource states.
    DestroyBlitPrograms();
    ReleaseBlitQuadBuffers();
    DestroyAllComputeBuffers();
    ResetComputeBindings();
    ReleaseDynamicGeometryBuffer();
    // The base destructor makes the same call, but it runs after this body. Calling it here lets
    // the buffers pass through the release lists while the submission object still exists.
    ReleaseDefaultVertexBuffers();
    // From here on DeferredRelease has no list to add to and releases objects directly, so nothing
    // new can enter the lists while they are drained.
    m_FrameReleaseList = nullptr;
    for (D3D12FrameSlot& slot : m_FrameSlots)
    {
        // Reusable buffers and blocks are gathered in the device's list and deleted together after
        // the loop. The deferred objects are released per slot, while the pipeline caches they are
        // erased from still exist.
        GiveBack(slot.releaseList->uploadBuffers, m_DeviceReleaseList.uploadBuffers);
        GiveBack(slot.releaseList->rtvBlocks, m_DeviceReleaseList.rtvBlocks);
        GiveBack(slot.releaseList->dsvBlocks, m_DeviceReleaseList.dsvBlocks);
        DrainReleaseStack(slot.releaseList->deferredReleases);
        FreeRetained(*slot.releaseList, *this);
        ORVEX_DELETE(slot.releaseList, kMemGfxDevice);
    }
    m_FrameSlots.clear();
    FreeRetained(m_DeviceReleaseList, *this);
    // The pool only links nodes that m_NodeBlocks owns. It is emptied first so that it does not
    // keep pointers to the nodes deleted next.
    m_NodePool.PopAll();
    for (LockFreeNode* node : m_NodeBlocks)
        ORVEX_DELETE(node, kMemGfxDevice);
    m_NodeBlocks.clear();
    // Entries in this pool are raw allocations whose link sits at their start, so the popped node
    // pointer is also the address to free.
    while (LockFreeNode* entry = m_ReleaseEntryPool.Pop())
        ORVEX_FREE(kMemGfxDevice, entry);
    if (m_ViewDescriptors != nullptr)
        FreeNullDescriptors(*m_ViewDescriptors, m_NullDescriptors);

    // The lists, pools and caches: the wait above completed every list (a
    // removed device runs none any more).
    for (const InFlightList& entry : m_InFlightLists)
        m_FreeLists.push_back(entry.list);
    m_InFlightLists.clear();
    for (D3D12CommandList* list : m_FreeLists)
        ORVEX_DELETE(list, kMemGfxDevice);
    m_FreeLists.clear();
    DestroyScratchPageAllocator();
    DestroyDescriptorPageAllocators();
    ORVEX_DELETE(m_VertexDeclarations, kMemGfxDevice);
    m_VertexDeclarations = nullptr;
    // The ring goes before the copy fence, because its destructor submits, signals that fence and
    // waits on it.
    ORVEX_DELETE(m_UploadRing, kMemGfxDevice);
    m_UploadRing = nullptr;
    ORVEX_DELETE(m_CopyFence, kMemGfxDevice);
    ORVEX_DELETE(m_FrameFence, kMemGfxDevice);
    m_CopyFence = nullptr;
    m_FrameFence = nullptr;
    for (d3d12::CommandSignature*& signature : m_CommandSignatures)
        d3d12::ReleaseAndNull(signature);
    ReleaseSkinningPipelines();
    // The pipeline caches outlive the drained release lists, since releasing a program erases its
    // pipelines from them.
    ORVEX_DELETE(m_ComputePipelines, kMemGfxDevice);
    ORVEX_DELETE(m_GraphicsPipelines, kMemGfxDevice);
    ORVEX_DELETE(m_RootSignatures, kMemGfxDevice);
    m_ComputePipelines = nullptr;
    m_GraphicsPipelines = nullptr;
    m_RootSignatures = nullptr;
    // The render surfaces still alive give their resources and views back
    // (their records stay with their owners, empty); the textures left go
    // with the registry. Its views come from the allocator of the null
    // descriptors.
    if (m_TextureRegistry != nullptr)
        for (void* surface : m_TextureRegistry->GetRegisteredSurfaces())
            DestroyRenderSurfacePlatform(static_cast<RenderSurfaceHandle>(surface));
    // Textures released by the registry reach ReleaseObjectNow, which tells the submission object
    // to forget their states. So the registry goes before m_Submission, and also before the view
    // allocator and sampler cache it was built with.
    ORVEX_DELETE(m_TextureRegistry, kMemGfxDevice);
    m_TextureRegistry = nullptr;
    ORVEX_DELETE(m_ViewDescriptors, kMemGfxDevice);
    m_ViewDescriptors = nullptr;
    ORVEX_DELETE(m_Submission, kMemGfxDevice);
    m_Submission = nullptr;
    ORVEX_DELETE(m_RasterStates, kMemGfxDevice);
    ORVEX_DELETE(m_StencilStates, kMemGfxDevice);
    ORVEX_DELETE(m_DepthStates, kMemGfxDevice);
    ORVEX_DELETE(m_BlendStates, kMemGfxDevice);
    m_RasterStates = nullptr;
    m_StencilStates = nullptr;
    m_DepthStates = nullptr;
    m_BlendStates = nullptr;
    ORVEX_DELETE(m_SamplerCache, kMemGfxDevice);
    m_SamplerCache = nullptr;
    if (m_SamplerHeap != nullptr)
        m_SamplerHeap->Release();
    m_SamplerHeap = nullptr;

    // Last the process-wide objects.
    g_CoreDevice = nullptr;
    // The base destructor still runs after this. By then GetGfxDeviceD3D12 returns null, so its
    // releases cannot reach the core device's lists.
    ShutdownD3D12();
}

void GfxDeviceD3D12::CreateNullDescriptors()
{
    // The allocator is made without the shader-visible flag, and the texture registry shares it.
    // The call below names its namespace because this method has the same name and would hide the
    // function.
    m_ViewDescriptors = ORVEX_NEW(ViewDescriptorAllocator, kMemGfxDevice, d3d12backend::GetD3D12Device(),
                                  d3d12::kDescriptorHeapCbvSrvUav, d3d12::kDescriptorHeapFlagNone);
    d3d12backend::CreateNullDescriptors(d3d12backend::GetD3D12Device(), *m_ViewDescriptors, m_NullDescriptors);
}

// Reuses a buffer that EndOfFrame has given back, or makes a new one; null when that fails. The
// caller holds the buffer until it passes it to RetainForFrame, which parks it with a frame.
UploadBuffer* GfxDeviceD3D12::AcquireUploadBuffer()
{
    if (LockFreeNode* node = m_DeviceReleaseList.uploadBuffers.Pop())
    {
        UploadBuffer* buffer = static_cast<UploadBuffer*>(node->GetData(0));
        FreeNode(node);
        return buffer;
    }
    UploadBuffer* buffer = ORVEX_NEW(UploadBuffer, kMemGfxDevice, d3d12backend::GetD3D12Device(), kUploadBufferSize);
    if (!buffer->IsValid())
    {
        ORVEX_DELETE(buffer, kMemGfxDevice);
        return nullptr;
    }
    return buffer;
}

DescriptorBlock* GfxDeviceD3D12::AcquireDescriptorBlock(uint32_t heapType)
{
    // Any heap type other than the render target one uses the depth stencil stack, here and in
    // RetainForFrame, so a block must be retained with the type it was acquired with.
    LockFreeStack& free = heapType == d3d12::kDescriptorHeapRtv ? m_DeviceReleaseList.rtvBlocks
                                                                 : m_DeviceReleaseList.dsvBlocks;
    if (LockFreeNode* node = free.Pop())
    {
        DescriptorBlock* block = static_cast<DescriptorBlock*>(node->GetData(0));
        FreeNode(node);
        return block;
    }
    DescriptorBlock* block = ORVEX_NEW(DescriptorBlock, kMemGfxDevice, d3d12backend::GetD3D12Device(), heapType);
    if (!block->IsValid())
    {
        ORVEX_DELETE(block, kMemGfxDevice);
        return nullptr;
    }
    return block;
}

void GfxDeviceD3D12::RetainForFrame(D3D12FrameReleaseList& list, UploadBuffer* buffer)
{
    // The buffer stays in the frame's list until EndOfFrame comes round to that slot again and
    // moves the node to the device's list, where AcquireUploadBuffer finds it.
    LockFreeNode* node = AllocateNode();
    node->SetData(0, buffer);
    list.uploadBuffers.Push(node);
}

void GfxDeviceD3D12::RetainForFrame(D3D12FrameReleaseList& list, DescriptorBlock* block, uint32_t heapType)
{
    LockFreeNode* node = AllocateNode();
    node->SetData(0, block);
    (heapType == d3d12::kDescriptorHeapRtv ? list.rtvBlocks : list.dsvBlocks).Push(node);
}

size_t GfxDeviceD3D12::GetFreeUploadBufferCount() const
{
    // Counted by walking the chain (tests and diagnostics, no other thread).
    size_t count = 0;
    // The count takes the whole chain off the stack and puts it back in one push, which is why the
    // const has to be cast away. Another thread popping in between would see an empty stack.
    LockFreeStack& free = const_cast<LockFreeStack&>(m_DeviceReleaseList.uploadBuffers);
    LockFreeNode* chain = free.PopAll();
    LockFreeNode* last = nullptr;
    for (LockFreeNode* node = chain; node != nullptr; node = node->GetNext())
    {
        ++count;
        last = node;
    }
    // The tail found during the walk lets the chain go back as one piece in its old order.
    if (chain != nullptr)
        free.PushList(chain, last);
    return count;
}

void GfxDeviceD3D12::CreateStateCaches()
{
    m_BlendStates = ORVEX_NEW(RenderStateDescCache<BlendStateDesc>, kMemGfxDevice);
    m_DepthStates = ORVEX_NEW(RenderStateDescCache<DepthStateDesc>, kMemGfxDevice);
    m_StencilStates = ORVEX_NEW(RenderStateDescCache<StencilStateDesc>, kMemGfxDevice);
    m_RasterStates = ORVEX_NEW(RenderStateDescCache<RasterStateDesc>, kMemGfxDevice);
}

void GfxDeviceD3D12::CreatePipelineCaches()
{
    m_RootSignatures = ORVEX_NEW(RootSignatureCache, kMemGfxDevice);
    m_GraphicsPipelines = ORVEX_NEW(GraphicsPipelineCache, kMemGfxDevice);
    m_ComputePipelines = ORVEX_NEW(ComputePipelineCache, kMemGfxDevice);
    // The cache calls this function pointer when it has to build a pipeline, which keeps the
    // creation step replaceable.
    m_PipelineCreator = &CreateGraphicsPipelineState;
}

// The returned handle is the cache's own description under another type. The cache owns it, so
// callers must not free it, and it is valid until the destructor deletes the cache. The three
// methods below do the same.
DeviceBlendState* GfxDeviceD3D12::CoreCreateBlendState(const BlendStateDesc& desc)
{
    return reinterpret_cast<DeviceBlendState*>(const_cast<BlendStateDesc*>(m_BlendStates->GetOrCreate(desc)));
}

DeviceDepthState* GfxDeviceD3D12::CoreCreateDepthState(const DepthStateDesc& desc)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<DepthStateDesc*>(m_DepthStates->GetOrCreate(desc)));
}

DeviceStencilState* GfxDeviceD3D12::CoreCreateStencilState(const StencilStateDesc& desc)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<StencilStateDesc*>(m_StencilStates->GetOrCreate(desc)));
}

DeviceRasterState* GfxDeviceD3D12::CoreCreateRasterState(const RasterStateDesc& desc)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<RasterStateDesc*>(m_RasterStates->GetOrCreate(desc)));
}

size_t GfxDeviceD3D12::GetRenderStateCount()
{
    return m_BlendStates->GetCount() + m_DepthStates->GetCount() + m_StencilStates->GetCount() +
           m_RasterStates->GetCount();
}

d3d12::PipelineState* GfxDeviceD3D12::GetGraphicsPipelineState(const GraphicsPipelineKey& key)
{
    return m_GraphicsPipelines->Get(key, m_PipelineCreator);
}

d3d12::PipelineState* GfxDeviceD3D12::GetComputePipelineState(const d3d12::ComputePipelineStateDesc& desc)
{
    return m_ComputePipelines->Get(desc, d3d12backend::GetD3D12Device());
}

RootSignatureRecord* GfxDeviceD3D12::GetRootSignature(const RootSignatureKey& key)
{
    return m_RootSignatures->Get(key, d3d12backend::GetD3D12Device(), GetD3D12RootSignatureSerializer());
}

// Puts an object into the current frame's release list; EndOfFrame lets go of it when that slot
// comes round again and its fence value has been reached. The kind decides how DrainReleaseStack
// disposes of the pointer, so the two must match.
void GfxDeviceD3D12::DeferredRelease(uint32_t kind, void* object)
{
    if (object == nullptr)
        return;
    // Past the teardown's last drain nothing runs on the GPU any more: an
    // object released then (the registry's textures and heaps) goes at once.
    if (m_FrameReleaseList == nullptr)
    {
        if (kind == kReleaseObject)
            ReleaseObjectNow(static_cast<d3d12::Unknown*>(object));
        return;
    }
    // Entries are reused through a pool and allocated only when it is empty. The cast between node
    // and entry relies on `link` being at the start of ReleaseEntry.
    ReleaseEntry* entry = reinterpret_cast<ReleaseEntry*>(m_ReleaseEntryPool.Pop());
    if (entry == nullptr)
        entry = static_cast<ReleaseEntry*>(ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ReleaseEntry), 16));
    entry->link.next = nullptr;
    entry->kind = kind;
    entry->object = object;
    m_FrameReleaseList->deferredReleases.Push(&entry->link);
}

void GfxDeviceD3D12::ReleaseObjectNow(d3d12::Unknown* object)
{
    void* resource = nullptr;
    // Only resources have a tracked state, so the object is asked whether it is one. The state is
    // forgotten before the last release, because a later resource may be given the same address
    // and would inherit the old state.
    if (d3d12::Succeeded(object->QueryInterface(d3d12::kIidResource, &resource)) && resource != nullptr)
    {
        if (m_Submission != nullptr)
            m_Submission->ForgetResourceState(static_cast<d3d12::Resource*>(resource));
        // Gives back the reference QueryInterface added; the release below then drops the one
        // handed over by the caller.
        static_cast<d3d12::Unknown*>(resource)->Release();
    }
    object->Release();
}

void GfxDeviceD3D12::DrainReleaseStack(LockFreeStack& stack)
{
    // The entry goes back to the pool after its object is gone, so its fields must not be used
    // past the push. Callers must make sure that the GPU has finished with the frame the stack
    // belongs to.
    while (LockFreeNode* node = stack.Pop())
    {
        ReleaseEntry* entry = reinterpret_cast<ReleaseEntry*>(node);
        switch (entry->kind)
        {
            case kReleaseProgram:
            {
                GpuProgramD3D12* program = static_cast<GpuProgramD3D12*>(entry->object);
                // The cached pipelines are found by the address of the bytecode record, so they
                // are erased while the program that holds the record is still alive.
                m_GraphicsPipelines->EraseProgram(&program->GetBytecodeRecord());
                ORVEX_DELETE(program, kMemGfxDevice);
                break;
            }
            case kReleaseObject:
                ReleaseObjectNow(static_cast<d3d12::Unknown*>(entry->object));
                break;
            case kReleaseComputeProgram:
            {
                // A compute program arrives as a small record whose first pointer serves as the
                // pipeline cache's key. The pipelines are erased by that key before the memory
                // behind it is freed, then the record itself goes.
                void** record = static_cast<void**>(entry->object);
                m_ComputePipelines->EraseProgram(record[0]);
                if (record[0] != nullptr)
                    ORVEX_FREE(kMemGfxDevice, record[0]);
                ORVEX_FREE(kMemGfxDevice, record);
                break;
            }
            default:
                break;
        }
        entry->object = nullptr;
        m_ReleaseEntryPool.Push(&entry->link);
    }
}

// Makes a separate upload buffer of exactly the requested size that lives for the current frame. A
// null CPU address in the result means failure.
UploadAllocation GfxDeviceD3D12::CreateFrameUploadBuffer(uint64_t size)
{
    UploadAllocation result;
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    if (device == nullptr)
        return result;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeUpload, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    d3d12::ResourceDesc desc = {};
    // D3D12 requires a buffer to have height, depth and mip count 1, one sample and the row-major
    // layout; only the width carries the size.
    desc.dimension = d3d12::kDimensionBuffer;
    desc.width = size;
    desc.height = 1;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.sampleDesc = {1, 0};
    desc.layout = d3d12::kLayoutRowMajor;
    void* out = nullptr;
    const d3d12::HResult hr = device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc,
                                                              d3d12::kStateGenericRead, nullptr, d3d12::kIidResource,
                                                              &out);
    if (!d3d12::Succeeded(hr) || out == nullptr)
    {
        ConsolePrintf("d3d12: could not create an upload buffer of %llu bytes [%x]\n",
                      static_cast<unsigned long long>(size), static_cast<uint32_t>(hr));
        return result;
    }
    d3d12::Resource* resource = static_cast<d3d12::Resource*>(out);
    // The release is arranged before Map, so the buffer is freed with the frame both when mapping
    // fails and when it succeeds. The caller therefore gets no ownership and must not use the
    // address in a later frame.
    DeferredRelease(kReleaseObject, resource);
    const d3d12::Range none = {0, 0};
    void* cpu = nullptr;
    if (!d3d12::Succeeded(resource->Map(0, &none, &cpu)))
        return result;
    result.cpuAddress = static_cast<uint8_t*>(cpu);
    result.gpuAddress = resource->GetGPUVirtualAddress();
    result.resource = resource;
    result.offset = 0;
    return result;
}

void GfxDeviceD3D12::CreateCommandSignatures()
{
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    if (device == nullptr)
        return;
    for (int32_t kind = 0; kind < 3; ++kind)
    {
        d3d12::IndirectArgumentDesc argument = {};
        argument.type = kIndirectArgumentTypes[kind];
        // Each signature describes one argument per command. The arguments change no root
        // bindings, so no root signature has to be passed to the creation call.
        const d3d12::CommandSignatureDesc desc = {kIndirectStrides[kind], 1, &argument, 0};
        void* signature = nullptr;
        if (d3d12::Succeeded(device->CreateCommandSignature(&desc, nullptr, d3d12::kIidCommandSignature, &signature)))
            m_CommandSignatures[kind] = static_cast<d3d12::CommandSignature*>(signature);
    }
}

LockFreeNode* GfxDeviceD3D12::AllocateNode()
{
    if (LockFreeNode* node = m_NodePool.Pop())
        return node;
    return NewNode();
}

LockFreeNode* GfxDeviceD3D12::NewNode()
{
    LockFreeNode* node = ORVEX_NEW(LockFreeNode, kMemGfxDevice);
    node->next = nullptr;
    node->data[0] = node->data[1] = node->data[2] = nullptr;
    // This list is the owner of the nodes; the stacks only link them. The destructor deletes nodes
    // from here, wherever they were last used.
    m_NodeBlocks.push_back(node);
    return node;
}

void GfxDeviceD3D12::FreeNode(LockFreeNode* node)
{
    // Clears the first data slot so that a pooled node no longer points to an object that has
    // moved on or been deleted. Callers read that slot before freeing the node.
    node->SetData(0, nullptr);
    m_NodePool.Push(node);
}

void GfxDeviceD3D12::PushContextDevice(GfxDeviceD3D12Base* device)
{
    LockFreeNode* node = AllocateNode();
    node->SetData(0, device);
    m_ContextDevices.Push(node);
}

GfxDeviceD3D12Base* GfxDeviceD3D12::PopContextDevice()
{
    LockFreeNode* node = m_ContextDevices.Pop();
    if (node == nullptr)
        return nullptr;
    GfxDeviceD3D12Base* device = static_cast<GfxDeviceD3D12Base*>(node->GetData(0));
    FreeNode(node);
    return device;
}

// The constructor registers this with the submission object as the way back for context devices.
// The command list and release list are only detached: the list is already in m_InFlightLists and
// is recycled from there, and the release list belongs to a frame slot.
void GfxDeviceD3D12::ReturnContextDevice(void* device)
{
    GfxDeviceD3D12Base* context = static_cast<GfxDeviceD3D12Base*>(device);
    context->EndAllBufferWriteJobs();
    context->SetCurrentCommandList(nullptr);
    context->SetCurrentFrameReleaseList(nullptr);
    if (g_CoreDevice != nullptr)
        g_CoreDevice->PushContextDevice(context);
}

uint64_t GfxDeviceD3D12::GetNextFrameFenceValue() const
{
    return m_Submission->GetLastSignalledValue() + 1;
}

D3D12CommandList* GfxDeviceD3D12::TakeCommandList()
{
    if (!m_FreeLists.empty())
    {
        D3D12CommandList* list = m_FreeLists.back();
        m_FreeLists.pop_back();
        // Resetting again is cheap for a list that RecycleCommandLists has already reset.
        list->Reset();
        return list;
    }
    return ORVEX_NEW(D3D12CommandList, kMemGfxDevice);
}

void GfxDeviceD3D12::SubmitCurrentList(bool takeNew)
{
    D3D12CommandList* list = m_CurrentList;
    if (list != nullptr)
    {
        // The list is tagged with the value the next signal will use. With 7 as the last value it
        // gets 8, and so do further lists submitted before the signal, so that one signal of 8
        // covers them.
        const uint64_t value = m_FrameFence->GetLastValue() + 1;
        D3D12CommandListBase* lists[1] = {list};
        m_Submission->SubmitCommandLists(value, 1, lists);
        m_InFlightLists.push_back({value, list});
        // The pointer is cleared so that nothing more is recorded into a submitted list. Callers
        // that end the frame pass false, because EndOfFrame can take a list after recycling the
        // finished ones.
        if (m_CurrentList == list)
            m_CurrentList = nullptr;
    }
    if (takeNew && m_CurrentList == nullptr)
        m_CurrentList = TakeCommandList();
}

void GfxDeviceD3D12::Flush()
{
    SubmitCurrentList(true);
}

void GfxDeviceD3D12::FinishRendering()
{
    Flush();
    // This is the value Flush has just tagged the list with. Once it is reached, the lists in
    // flight can be reused; if the wait fails they stay where they are. The frame slot does not
    // change, so deferred releases still wait for EndOfFrame.
    const uint64_t value = m_FrameFence->NextValue();
    m_Submission->SignalFrameFence(value);
    if (m_FrameFence->Wait(value))
        RecycleCommandLists(value);
}

void GfxDeviceD3D12::RecycleCommandLists(uint64_t completedValue)
{
    // Lists the GPU is done with are reset as they come back (the driver
    // gives back what their recording held here, outside any job), so that
    // taking one later, as a job's list or the next one of the frame, is
    // cheap; the pages they held are freed frames later by their allocators.
    while (!m_InFlightLists.empty() && m_InFlightLists.front().value <= completedValue)
    {
        D3D12CommandList* list = m_InFlightLists.front().list;
        list->Reset();
        m_FreeLists.push_back(list);
        m_InFlightLists.pop_front();
    }
}

void GfxDeviceD3D12::CreateMainSwapChain()
{
    m_MainSwapChain = ORVEX_NEW_ALIGNED(D3D12SwapChain, kMemGfxDevice, 16, *this, true);
    // The device renders into the main window's surfaces; their buffers
    // arrive with the resolution switch.
    SetBackBufferColorDepthSurface(m_MainSwapChain->GetColorSurface(0), m_MainSwapChain->GetDepthSurface(0));
}

void GfxDeviceD3D12::CreateDisplayManager()
{
    m_DisplayManager = ORVEX_NEW(D3D12DisplayManager, kMemGfxDevice, *this, m_MainSwapChain);
    SetDisplayManager(m_DisplayManager);
}

// The display manager was given the main swap chain, so it goes first. The global pointer is
// cleared only when it still refers to this device's manager.
void GfxDeviceD3D12::DestroyDisplays()
{
    if (m_DisplayManager != nullptr)
    {
        if (GetDisplayManager() == m_DisplayManager)
            SetDisplayManager(nullptr);
        ORVEX_DELETE(m_DisplayManager, kMemGfxDevice);
        m_DisplayManager = nullptr;
    }
    if (m_MainSwapChain != nullptr)
        ORVEX_DELETE(m_MainSwapChain, kMemGfxDevice);
    m_MainSwapChain = nullptr;
}

void GfxDeviceD3D12::PresentSwapChain(D3D12SwapChain& chain, bool endFrame)
{
    // The preparation is recorded into the current list, which must be submitted before the
    // present is queued.
    if (m_CurrentList != nullptr)
        chain.PrepareForPresent(*m_CurrentList);
    // When the frame goes on, as for a secondary display, a fresh list is taken at once; at the
    // end of the frame EndOfFrame does that.
    SubmitCurrentList(!endFrame);
    // The present runs through the submission object to keep its place behind the lists. A
    // negative sync interval is passed as 0.
    m_Submission->PresentOnSubmissionThread(&D3D12SwapChain::PresentCommand, &chain,
                                            static_cast<uint32_t>(chain.GetSyncInterval() < 0 ? 0 : chain.GetSyncInterval()),
                                            chain.GetPresentFlags());
    chain.Advance();
    if (endFrame)
        EndOfFrame();
}

void GfxDeviceD3D12::PresentFrame()
{
    // The other displays go first, because presenting the main chain ends the frame and switches
    // to the next slot.
    if (m_DisplayManager != nullptr)
        m_DisplayManager->PresentDisplays();
    if (m_MainSwapChain != nullptr && m_MainSwapChain->GetSwapChain() != nullptr)
    {
        PresentSwapChain(*m_MainSwapChain, true);
        return;
    }
    // No main DXGI swap chain yet: nothing to move into the present state or
    // to present; the submission object still recycles its fix-up lists.
    SubmitCurrentList(false);
    m_Submission->PresentOnSubmissionThread(nullptr, nullptr, 0, 0);
    EndOfFrame();
}

bool GfxDeviceD3D12::ActivateDisplay(int32_t display)
{
    return m_DisplayManager != nullptr && m_DisplayManager->ActivateDisplay(display);
}

bool GfxDeviceD3D12::SetActiveDisplay(int32_t display)
{
    return m_DisplayManager != nullptr && m_DisplayManager->SetDisplayTarget(display);
}

int32_t GfxDeviceD3D12::GetSwapChainBufferCount() const
{
    return static_cast<int32_t>(D3D12SwapChain::kBufferCount);
}

int32_t GfxDeviceD3D12::GetCurrentSwapChainBufferIndex() const
{
    return m_MainSwapChain != nullptr ? static_cast<int32_t>(m_MainSwapChain->GetCurrentIndex()) : 0;
}

// Closes the frame and opens the next slot. Three slots are used in turn, index 2 being followed
// by 0. If the first three frames end with values 4, 5 and 6, the third end returns to slot 0 and
// waits for 4, so the CPU runs ahead of the GPU by a bounded number of frames.
void GfxDeviceD3D12::EndOfFrame()
{
    const uint64_t value = m_FrameFence->NextValue();
    m_Submission->SignalFrameFence(value);
    MarkConstantBuffersForUpload();
    // The slot being left remembers the value that covers its work. Its release list is not
    // touched until the index comes back to it.
    m_FrameSlots[m_FrameIndex].fenceValue = value;
    m_FrameIndex = (m_FrameIndex + 1) % kFrameSlotCount;
    D3D12FrameSlot& slot = m_FrameSlots[m_FrameIndex];
    if (m_FrameFence->GetCompletedValue() < slot.fenceValue)
        m_FrameFence->Wait(slot.fenceValue);
    // Reuse starts only after the wait above: before it the GPU could still be reading these
    // upload buffers.
    GiveBack(slot.releaseList->uploadBuffers, m_DeviceReleaseList.uploadBuffers);
    GiveBack(slot.releaseList->rtvBlocks, m_DeviceReleaseList.rtvBlocks);
    GiveBack(slot.releaseList->dsvBlocks, m_DeviceReleaseList.dsvBlocks);
    RecycleCommandLists(slot.fenceValue);
    // m_FrameReleaseList still points to the previous slot here, so a release caused by the drain
    // lands in that list and not in the one being emptied.
    DrainReleaseStack(slot.releaseList->deferredReleases);
    if (m_CurrentList == nullptr)
        m_CurrentList = TakeCommandList();
    m_FrameReleaseList = slot.releaseList;
    // The completed value is read again because the fence may have moved past the slot's value,
    // which lets the allocators free more.
    RetirePageAllocators(m_FrameFence->GetCompletedValue(), value);
    AdvanceResourceRegistry();
    // The textures' step: top mips follow the video-memory budget.
    if (m_TextureRegistry != nullptr)
        m_TextureRegistry->EndFrame();
}

void GfxDeviceD3D12::CreatePageAllocators(uint64_t frameValue, uint64_t completedValue)
{
    GetScratchPageAllocator();
    CreateDescriptorPageAllocators();
    // The two values change places here: this method takes the frame value first, while
    // RetirePageAllocators takes the completed one first.
    RetirePageAllocators(completedValue, frameValue);
}

void GfxDeviceD3D12::RetirePageAllocators(uint64_t completedValue, uint64_t signalledValue)
{
    if (ScratchPageAllocator* scratch = FindScratchPageAllocator())
        scratch->EndFrame(completedValue, signalledValue);
    EndFrameDescriptorPageAllocators(completedValue, signalledValue);
}

void GfxDeviceD3D12::CopyContextDataFrom(const GfxDevice&)
{
    ORVEX_ERROR("d3d12: CopyContextDataFrom call is invalid on core device.");
}

void GfxDeviceD3D12::AttachContextDevice(GfxDeviceD3D12Base& context)
{
    // The render state, then the binding tables the copy does not cover.
    context.GfxDevice::CopyContextDataFrom(*this);
    // The context gets its own copy of the bindings and its own list, but shares the core device's
    // release list, so what a job gives up is released with the same frame.
    context.CopyStateBlockFrom(*this);
    context.GetConstantBufferMap().CopyEntriesFrom(GetConstantBufferMap());
    context.SetCurrentCommandList(TakeCommandList());
    context.SetCurrentFrameReleaseList(m_FrameReleaseList);
}

namespace
{
void RunGraphicsJobBody(void* job)
{
    RunD3D12GraphicsJob(static_cast<D3D12GraphicsJob*>(job));
}
} // namespace

int32_t GfxDeviceD3D12::ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts,
                                     void* userData, JobFence* fence)
{
    // Without graphics jobs or a job system the generic version of the parent class does the work.
    if (!m_GraphicsJobs || !IsJobSystemCreated())
        return GfxDevice::ExecuteAsync(count, function, contexts, userData, fence);
    if (count < 0)
        count = 0;
    // The jobs wait for the dependency; without jobs it is waited for here,
    // as the caller's data may go once this returns.
    if (count == 0 && fence != nullptr)
        SyncFence(*fence);
    // Everything recorded so far runs before the jobs' lists.
    Flush();
    // Jobs are only collected while the loop runs and start at KickJobs, after each slot and list
    // entry has been filled in.
    JobBatchScheduler batch(0, JobBatchScheduler::kNeverFlush);
    const JobFence dependency = fence != nullptr ? *fence : JobFence();
    // Each job's device and fence, and the lists in submission order: on the
    // stack while they stay small.
    struct JobSlot
    {
        GfxDeviceD3D12Base* device;
        JobFence done;
    };
    // The arrays share a budget of 2000 bytes. If a slot took 24 bytes and a pointer 8, 2000 / 32
    // = 62 jobs would fit; larger counts use temporary memory, which is freed at the end.
    constexpr int32_t kOnStack = 2000 / static_cast<int32_t>(sizeof(JobSlot) + sizeof(D3D12CommandListBase*));
    JobSlot slotsOnStack[kOnStack];
    D3D12CommandListBase* listsOnStack[kOnStack];
    JobSlot* slots = slotsOnStack;
    D3D12CommandListBase** lists = listsOnStack;
    if (count > kOnStack)
    {
        slots = static_cast<JobSlot*>(ORVEX_MALLOC(kMemTempAlloc, sizeof(JobSlot) * static_cast<size_t>(count)));
        lists = static_cast<D3D12CommandListBase**>(
            ORVEX_MALLOC(kMemTempAlloc, sizeof(D3D12CommandListBase*) * static_cast<size_t>(count)));
    }
    for (int32_t i = 0; i < count; ++i)
    {
        GfxDeviceD3D12Base* context = PopContextDevice();
        if (context == nullptr)
            context = ORVEX_NEW_ALIGNED(GfxDeviceD3D12Base, kMemGfxDevice, 16, kMemGfxDevice);
        // Old bindings are cleared before the core device's state is copied in; the other way
        // round would wipe the copy.
        context->InvalidateState();
        AttachContextDevice(*context);
        // The list is noted now, because the context's pointer to it is cleared when the device is
        // returned. The index keeps the lists in job order, whichever job finishes first.
        lists[i] = context->GetCurrentCommandList();
        // The job object belongs to the job from here on: RunD3D12GraphicsJob deletes it when it
        // is done.
        D3D12GraphicsJob* job = ORVEX_NEW(D3D12GraphicsJob, kMemGfxDevice);
        *job = {context, function, contexts[i], userData};
        contexts[i]->device = context;
        slots[i] = {context, JobFence()};
        batch.ScheduleJobDepends(slots[i].done, &RunGraphicsJobBody, job, dependency);
        AddAsyncJobFence(slots[i].done);
    }
    batch.KickJobs();
    // The render loops free what their jobs read once this returns: the
    // jobs record in parallel on the workers, and this thread waits (taking
    // jobs itself) until all of them have. Only then does the submission
    // thread see the job fences: a thread that waits for a job no worker has
    // taken yet runs it itself, and the submission thread, waiting for one
    // fence after another, would record the jobs one after another.
    SyncAsyncJobs();
    // One submission of every job's list with the value of the next end of
    // frame, after each job's fence; the devices return once it went through.
    for (int32_t i = 0; i < count; ++i)
        m_Submission->WaitForJobFence(slots[i].done);
    // The job lists share one tag, the value of the next signal. The Flush above gave the core
    // device a new list, so what it records after this call is submitted behind them.
    const uint64_t value = m_FrameFence->GetLastValue() + 1;
    m_Submission->SubmitCommandLists(value, static_cast<uint32_t>(count), lists);
    for (int32_t i = 0; i < count; ++i)
    {
        m_InFlightLists.push_back({value, static_cast<D3D12CommandList*>(lists[i])});
        // Queued behind the submission, so a context device cannot be taken for new work while its
        // list is still waiting to go through.
        m_Submission->ReturnContextDevice(slots[i].device);
    }
    if (slots != slotsOnStack)
    {
        ORVEX_FREE(kMemTempAlloc, slots);
        ORVEX_FREE(kMemTempAlloc, lists);
    }
    return 0;
}

namespace
{
// The event lives on the heap because the submission thread may run it after the issuing call has
// returned; RunPluginEvent deletes it after the callback.
struct PluginEvent
{
    PluginRenderEventFunction callback;
    int32_t eventId;
};

void RunPluginEvent(void* argument)
{
    PluginEvent* event = static_cast<PluginEvent*>(argument);
    event->callback(event->eventId);
    ORVEX_DELETE(event, kMemGfxDevice);
}
} // namespace

void GfxDeviceD3D12::IssuePluginEventCallback(PluginRenderEventFunction callback, int32_t eventId)
{
    if (callback == nullptr)
        return;
    BeforePluginEvent();
    PluginEvent* event = ORVEX_NEW(PluginEvent, kMemGfxDevice);
    event->callback = callback;
    event->eventId = eventId;
    // Sending the callback through the submission object keeps its order relative to the lists
    // submitted around it.
    m_Submission->RunOnSubmissionThread(&RunPluginEvent, event);
    AfterPluginEvent();
}

// Body of one graphics job. It makes the context device current, runs the caller's function and
// puts things back. The list is left for ExecuteAsync to submit, which waits for the jobs first.
void RunD3D12GraphicsJob(D3D12GraphicsJob* job)
{
    GfxDeviceD3D12Base* context = job->device;
    D3D12CommandList* list = context->GetCurrentCommandList();
    if (list != nullptr && list->GetRecordingState() == 2)
        list->Reset();
    // The waiting thread may run jobs itself, so its own device has to be restored afterwards;
    // otherwise its later calls would record into the context device.
    GfxDevice* previous = GetGfxDevicePointer();
    SetGfxDeviceForCurrentThread(context);
    if (job->record != nullptr)
        job->record->device = context;
    if (job->function != nullptr)
        job->function(job->record, job->userData);
    if (job->record != nullptr)
    {
        // The record is completed while it still has its device, which is detached only
        // afterwards.
        job->record->Complete();
        job->record->device = nullptr;
    }
    SetGfxDeviceForCurrentThread(previous);
    ORVEX_DELETE(job, kMemGfxDevice);
}

GfxDevice* CreateGfxDeviceD3D12()
{
    ResetD3D12DeviceRemoved();
    // The D3D12 device and its queues have to exist before the object is built, since the
    // constructor creates heaps and buffers from them. On failure no object is made and the caller
    // gets null.
    if (!GfxDeviceD3D12::Initialize())
        return nullptr;
    InitUploadFormatTable();
    PrintD3D12Caps(GetGraphicsCaps());
    const bool graphicsJobs = GetGfxDeviceHooks().getGraphicsJobs();
    return ORVEX_NEW_ALIGNED(GfxDeviceD3D12, kMemGfxDevice, 16, kMemGfxDevice, graphicsJobs);
}
