/*
 * Runs rendering, compute and presentation on Vulkan through one core device and a pool of context
 * devices that record graphics jobs. Draw state gathers in the shared base class and goes out in
 * BeforeDrawCall, while the core device switches its current command buffer between recording
 * inside and outside a render pass. EndCommandBuffers closes the upload commands and then the
 * current commands and hands them in that order to the executor, which submits and presents them.
 * Command buffers and semaphores wait in lists tagged with a frame number and are reused once that
 * frame has completed. Creation therefore runs from library, instance, device and fences to the
 * core device, and teardown first waits for the executor and the GPU.
 */
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobBatchScheduler.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandStream.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKGfxBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKPipelines.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VulkanPipelineCache.h"

using namespace vkapi;

namespace
{
// Set at the start of the core device's constructor and cleared by its destructor. Context devices
// reach the core through it to create, update and delete buffers, so they depend on it being set.
GfxDeviceVK* s_CoreDevice = nullptr;
// Set by CreateGfxDeviceVK once the core device has been constructed; it is null before the first
// successful start-up.
VkDevice s_ProgramDevice = VK_NULL_HANDLE;
// Passed to InitFrameFences, so it sets how many frames the fence bookkeeping is prepared for.
constexpr uint64_t kFramesInFlight = 3;
// The least number of list nodes allocated up front; a larger number of context devices raises it.
constexpr int32_t kNodePoolSize = 64;
constexpr size_t kListReserve = 8;
// 8388608 bytes of uniform data, shared by the core device, its context devices and the compute
// constant buffers.
constexpr uint32_t kConstantRingSize = 8 * 1024 * 1024;
// The heap policy of KeepFrameHeapResident: blocks below kHeapBlockLimit come
// from the heap, and up to kResidentHeapTop of its free top stays mapped.
constexpr int kHeapBlockLimit = 32 * 1024 * 1024;
constexpr int kResidentHeapTop = 512 * 1024 * 1024;

// Moves the pending entries whose frame has completed to the free array, in
// one move of the walked prefix; the walk stops at the first younger entry.
template<class T>
void CollectPending(dynamic_array<VKPendingEntry<T>>& pending, dynamic_array<T>& free, uint64_t completed)
{
    // Entries are appended with the frame number current at that moment, so the array is ordered
    // by frame. With completed = 5 and pending frames 3, 5, 6, two entries move to the free array
    // and the one of frame 6 stays.
    size_t walked = 0;
    while (walked < pending.size() && pending[walked].frame <= completed)
    {
        free.push_back(pending[walked].object);
        ++walked;
    }
    if (walked == 0)
        return;
    // The rest moves down to the front. Copying upwards from index 0 is right although the ranges
    // may overlap, because each source lies above its destination and is read before it is
    // overwritten.
    const size_t left = pending.size() - walked;
    for (size_t i = 0; i < left; ++i)
        pending[i] = pending[walked + i];
    pending.resize_uninitialized(left);
}

// The executor's present: the swap chain's, under its lock.
void PresentThroughSwapChain(void* swapChain, VkSemaphore semaphore, uint32_t imageIndex)
{
    static_cast<VKSwapChain*>(swapChain)->Present(semaphore, imageIndex);
}

// Deletes at once instead of going through the release queue, so the GPU must have finished with
// the image. The destructor calls it after waiting for the device to be idle. A null pointer is
// accepted, and the caller's pointer is null afterwards.
void DestroyImage(VKImage*& image)
{
    if (image != nullptr)
        ORVEX_DELETE(image, kMemGfxDevice);
    image = nullptr;
}
} // namespace

// The logged name tells whether the call came in on a context device, inside a graphics job, or on
// the core device.
void GfxDeviceVKNamed::Unsupported(const char* operation) const
{
    LogUnsupportedGfxDeviceOperation(m_IsContext ? "GfxDeviceVK graphics job" : "GfxDeviceVK", operation);
}

// --- GfxDeviceVKBase --------------------------------------------------

GfxDeviceVKBase::GfxDeviceVKBase(MemoryLabel label, VKContext* context)
    : GfxDeviceVKOperations(label), m_Context(context)
{
    // Tells the device layer which renderer this is; the core and the context devices both pass
    // through here.
    m_Renderer = kGfxRendererVulkan;
    m_RendererSubId = 0;
    // The core device binds its own back-buffer records in place of these.
    UsePlaceholderBackBuffers();
}

GfxDeviceVKBase::~GfxDeviceVKBase()
{
    // Its chunk buffers and default vertex buffers go through this device.
    EndAllBufferWriteJobs();
    ReleaseDefaultVertexBuffers();
    ReleaseDynamicGeometryBuffer();
    // On the core device the derived destructor has already deleted the binding and nulled the
    // pointer. On a context device this frees the copy that BeginJob made, if it ever ran a job.
    if (m_Binding != nullptr)
        ORVEX_DELETE(m_Binding, kMemGfxDevice);
}

void GfxDeviceVKBase::SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                       int32_t, int32_t, uint32_t)
{
    // Only the surfaces are remembered here; the three unnamed arguments have no effect in this
    // base version.
    m_ActiveTargets.Set(colorCount, colors, depth);
}

// This and the next three methods are base versions without an implementation: they log the call
// and report failure through their result.
bool GfxDeviceVKBase::CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*)
{
    Unsupported("CaptureScreenshot");
    return false;
}

bool GfxDeviceVKBase::CreateColorRenderSurfacePlatform(RenderSurfaceHandle, int32_t)
{
    Unsupported("CreateColorRenderSurfacePlatform");
    return false;
}

bool GfxDeviceVKBase::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle, int32_t)
{
    Unsupported("CreateDepthRenderSurfacePlatform");
    return false;
}

bool GfxDeviceVKBase::ReadbackImage(int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t)
{
    Unsupported("ReadbackImage");
    return false;
}

// Prepares a pooled context device for one job. Everything the job may inherit from the core
// device comes in through the state record, so nothing is read from the core device while it goes
// on recording. RunGraphicsJob calls it before RestoreState, and EndJob is its counterpart.
void GfxDeviceVKBase::BeginJob(const VKJobRenderState& state)
{
    // The device comes from a pool and may still carry the state of an earlier job, so that is
    // dropped before the new values are put in.
    InvalidateState();
    SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    m_CurrentCommandBuffer = state.commands;
    m_CurrentImageIndex = state.imageIndex;
    m_RenderPassCache = state.renderPasses;
    m_ConstantVertexBuffer = state.constantVertexBuffer;
    // The first job on this device allocates the binding and later jobs assign over it. The device
    // works on its own copy, so a job that changes targets leaves the core device's binding as it
    // was.
    if (m_Binding == nullptr)
        m_Binding = ORVEX_NEW_ALIGNED(VKRenderTargetBinding, kMemGfxDevice, 16, *state.binding);
    else
        *m_Binding = *state.binding;
    m_Viewport = state.viewport;
    m_Scissor = state.scissor;
    m_ScissorEnabled = state.scissorEnabled;
    m_Key = state.key;
    // The key was copied from the core device and may name the program set there, while this
    // device has just been given none. Clearing both fields keeps the key in step with m_Program
    // until SetGpuProgramSet fills it in again.
    m_Key.program = nullptr;
    m_Key.expressionMask = 0;
    m_StencilReference = state.stencilReference;
    m_TextureTargetFlip = state.textureTargetFlip;
    // A secondary Vulkan command buffer inherits no bound pipeline, descriptors or dynamic state,
    // so whatever was remembered as already recorded must not suppress the first commands of the
    // job.
    ResetRecordedState();
}

void GfxDeviceVKBase::EndJob()
{
    // The executor replays this command buffer once the jobs are done, and Vulkan requires it to
    // be ended by then.
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer->HasOpenBuffer())
        m_CurrentCommandBuffer->End();
    // The pointer is dropped, not freed: ExecuteAsync has put the command buffer in its list and
    // in the pending array, which returns it for reuse.
    m_CurrentCommandBuffer = nullptr;
    SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
    ResetRecordedState();
}

// Context devices use their own chunk size, since each one in the pool can hold a dynamic geometry
// buffer of its own.
DynamicGeometryBuffer* GfxDeviceVKBase::CreateDynamicGeometryBuffer()
{
    return ORVEX_NEW(DynamicGeometryBufferVK, m_MemoryLabel, *this,
                     m_IsContext ? kVKContextDynamicChunkSize : kVKDynamicChunkSize);
}

// State objects come from the cache that the core device shares with its context devices through
// ShareCaches, so a state made on one device can be used on the others. The same goes for the
// three methods after it.
DeviceBlendState* GfxDeviceVKBase::CreateBlendState(const BlendStateDesc& desc)
{
    return m_StateCache->CreateBlendState(desc);
}

DeviceDepthState* GfxDeviceVKBase::CreateDepthState(const DepthStateDesc& desc)
{
    return m_StateCache->CreateDepthState(desc);
}

DeviceStencilState* GfxDeviceVKBase::CreateStencilState(const StencilStateDesc& desc)
{
    return m_StateCache->CreateStencilState(desc);
}

DeviceRasterState* GfxDeviceVKBase::CreateRasterState(const RasterStateDesc& desc)
{
    return m_StateCache->CreateRasterState(desc);
}

// The declaration cache is likewise shared between the core and the context devices.
VertexDeclaration* GfxDeviceVKBase::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    return m_DeclarationCache->GetVertexDecl(layout);
}

// Makes a program current, or none, and rebuilds what depends on it: the key, the descriptor set
// layouts, the constant buffers and the places of the built-in matrices. The values are the packed
// parameters the program's expressions are evaluated from; they may be null with size 0, and
// ApplyPackedValues then supplies them later.
void GfxDeviceVKBase::SetGpuProgramSet(GpuProgramVK* program, const GpuProgramParamLayout* layout,
                                       const uint8_t* values, size_t size)
{
    // An empty program counts as no program, so the code after this needs to test for null alone.
    if (program != nullptr && program->IsEmpty())
        program = nullptr;
    m_Program = program;
    // A layout is kept only with its program, which lets the other methods test the pair before
    // they use either.
    m_Layout = program != nullptr ? layout : nullptr;
    m_Key.program = program;
    // The mask belongs to the old program's expressions. It is built up again by
    // EvaluateExpressions at the end, or stays 0 when there is no program.
    m_Key.expressionMask = 0;
    m_BuiltinPlaces = BuiltinMatrixLocations();
    // Bindings made for the old program's set layouts must not carry over to the new ones.
    m_DescriptorBindings.Reset();
    // A program without a layout stays current in m_Program, but it gets no constant buffers, and
    // the parameter methods return early for it.
    if (m_Program == nullptr || m_Layout == nullptr)
    {
        m_ConstantBufferSet.Clear();
        return;
    }
    // The tables give the highest binding, the descriptor counts and the binding types of each
    // set. The bindings need them before a resource is assigned, so they are passed on before the
    // constant buffers are touched.
    const VKProgramSetTables& tables = program->GetSetTables();
    for (uint32_t set = 0; set < tables.setCount; ++set)
        m_DescriptorBindings.SetSetLayout(int(set), program->GetSetLayout(int(set)), tables.maxBinding[set],
                                          tables.descriptorCounts[set], tables.bindingTypes[set]);
    m_DescriptorBindings.SetPipelineLayout(program->GetPipelineLayout(), tables.setCount);
    m_DescriptorBindings.SetPushConstantBinding(program->GetPushConstantBinding());
    // The constant buffers are laid out before the matrix places are resolved and the expressions
    // evaluated, because both of those work on the buffers of this layout.
    m_ConstantBufferSet.Reset(*layout);
    // The new program's constant block starts empty: the next draw writes
    // every camera matrix into it (with the render-texture turn), not only
    // those changed since the last program's draw.
    m_MatrixDirtyBits |= 3;
    // Looks up once where each built-in matrix lies, so that BeforeDrawCall can write by buffer
    // index and offset without a search at each draw.
    ResolveBuiltinMatrixBuffers(m_BuiltinPlaces, *layout);
    program->EvaluateExpressions(*layout, m_ConstantBufferSet, values, size, m_Key.expressionMask, this);
}

// The first stage that holds a Vulkan program stands for the whole set, and its layout is taken
// from the same index. With programs[0] null and programs[1] a Vulkan program, layouts[1] is used
// and the later stages are not looked at. If no stage has one, or the array is null, the current
// program is cleared.
void GfxDeviceVKBase::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts)
{
    for (int32_t stage = 0; programs != nullptr && stage < kShaderParameterStageCount; ++stage)
    {
        GpuProgramVK* program = dynamic_cast<GpuProgramVK*>(programs[stage]);
        if (program == nullptr)
            continue;
        // A switch of command buffer resets the recorded state. Doing it first keeps that reset
        // from falling after the new program has been set.
        EnsureRecording();
        SetGpuProgramSet(program, layouts != nullptr ? layouts[stage] : nullptr, nullptr, 0);
        return;
    }
    SetGpuProgramSet(nullptr, nullptr, nullptr, 0);
}

// Takes the values of the first stage that has a part in the pack, matching SetShadersMainThread,
// where one program stands for all stages. A null pack returns before recording is touched.
void GfxDeviceVKBase::ApplyShaderParameters(const ShaderParameterPack* stageValues)
{
    if (stageValues == nullptr)
        return;
    EnsureRecording();
    if (m_Program == nullptr || m_Layout == nullptr)
        return;
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
    {
        if (!stageValues->HasStage(stage))
            continue;
        // One block of packed values serves the whole program, so the loop ends after the first
        // stage found.
        const dynamic_array<uint8_t>& values = stageValues->stages[stage].values;
        ApplyPackedValues(values.data(), values.size());
        return;
    }
}

// Evaluates the current program's expressions over already packed values. It does not make sure
// that recording is on; ApplyShaderParameters and ApplyPropertySheet do that before they call it.
void GfxDeviceVKBase::ApplyPackedValues(const uint8_t* values, size_t size)
{
    if (m_Program == nullptr || m_Layout == nullptr)
        return;
    // The key's expression mask is passed along because the values can change it, and with it the
    // pipeline the next draw needs.
    m_Program->EvaluateExpressions(*m_Layout, m_ConstantBufferSet, values, size, m_Key.expressionMask, this);
}

// Packs the sheet's properties in the order of the current layout and then applies them like any
// other packed values. Without a program and a layout there is no order to pack by, so nothing
// happens.
void GfxDeviceVKBase::ApplyPropertySheet(const ShaderPropertySource& sheet)
{
    EnsureRecording();
    if (m_Program == nullptr || m_Layout == nullptr)
        return;
    // The member array serves as scratch space from call to call; it is emptied first so that
    // values of an earlier sheet do not stay in front.
    m_SheetValues.resize_uninitialized(0);
    m_Layout->PrepareValues(sheet, m_SheetValues);
    ApplyPackedValues(m_SheetValues.data(), m_SheetValues.size());
}

void GfxDeviceVKBase::SetInstanceData(const ShaderPropertySource& sheet)
{
    // The instancing buffer's arrays are parameters of the program like any
    // other: element i of each is instance i's value.
    ApplyPropertySheet(sheet);
}

// Brings everything a draw depends on up to date, in a fixed order: recording and the render pass
// first, then the matrices into the constant buffers, and last the constant buffers into the
// descriptor bindings. The last step has to follow the writes, because a write can give a buffer
// its range in the ring.
void GfxDeviceVKBase::BeforeDrawCall()
{
    EnsureRecording();
    // Targets changed since the open pass began: the draw belongs to the pass
    // of the new targets, which begins here.
    if (m_Binding != nullptr && m_CurrentCommandBuffer != nullptr && m_Binding->IsPending())
        m_Binding->EnsureOpen(*m_CurrentCommandBuffer);
    // After a world or view change the model-view matrix is made again.
    if (m_WorldViewDirty)
        GetWorldViewMatrix();
    // Copies one matrix, 16 floats or 64 bytes, to each place where the program declares it: the
    // main place and then the further ones. A matrix the program does not use costs one test.
    const auto write = [this](int kind, const Matrix4x4f& matrix)
    {
        if (!m_BuiltinPlaces.present[kind])
            return;
        const BuiltinMatrixPlace& main = m_BuiltinPlaces.main[kind];
        if (main.buffer >= 0)
            m_ConstantBufferSet.Write(main.buffer, matrix.m_Data, 64, uint32_t(main.offset), false);
        // A program can declare the same matrix in more than one constant buffer, and each copy
        // must get the value or part of the shader would work with an old matrix.
        for (const BuiltinMatrixPlace& place : m_BuiltinPlaces.further[kind])
        {
            // The list of further places has a fixed size, and the first negative offset marks its
            // end.
            if (place.offset < 0)
                break;
            if (place.buffer >= 0)
                m_ConstantBufferSet.Write(place.buffer, matrix.m_Data, 64, uint32_t(place.offset), false);
        }
    };
    // The world matrix goes out at each draw without a test of whether it changed, since it
    // normally differs from object to object.
    write(kPerDrawMatrixObjectToWorld, m_WorldMatrix);
    // The inverse is computed only for programs that read it, because it costs far more than the
    // test.
    if (m_BuiltinPlaces.present[kPerDrawMatrixWorldToObject])
    {
        Matrix4x4f inverse;
        InvertMatrix3x4(m_WorldMatrix, inverse);
        write(kPerDrawMatrixWorldToObject, inverse);
    }
    // While a render texture is the target the projection's y row goes out
    // negated (m_TextureTargetFlip).
    UpdateTextureTargetFlip();
    // Passes the camera matrices that changed to the callback, which decides whether the y row has
    // to be turned before the write.
    WriteChangedCameraMatrices(
        [this, &write](int kind, const Matrix4x4f& matrix)
        {
            // Only the projection and the view-projection lead to clip space, so only these two
            // are turned. The others are written as they are even when a render texture is the
            // target.
            if (!m_TextureTargetFlip || (kind != kPerDrawMatrixProjection && kind != kPerDrawMatrixViewProjection))
                return write(kind, matrix);
            // The turn is made on a copy; the device's own matrix keeps its sign and can be
            // written unturned when the target changes back.
            Matrix4x4f turned = matrix;
            // Matrices are stored column by column, so the y row lies at elements 1, 5, 9 and 13,
            // which is 4 * column + 1 for columns 0 to 3.
            for (int column = 0; column < 4; ++column)
                turned.m_Data[4 * column + 1] = -turned.m_Data[4 * column + 1];
            write(kind, turned);
        });
    // Hands each constant buffer's current ring range to the descriptor bindings. This is done for
    // all of them, changed or not, so the bindings are complete even after they have been reset.
    for (size_t i = 0; i < m_ConstantBufferSet.GetCount(); ++i)
    {
        ConstantBufferSet::Buffer& buffer = m_ConstantBufferSet.Get(i);
        // A buffer without an address has no range in the ring yet and cannot be bound, so it is
        // passed over.
        if (buffer.range.address != nullptr)
            m_DescriptorBindings.SetUniformBuffer(buffer.range.buffer, buffer.range.offset, buffer.size,
                                                  buffer.binding, buffer.range.address);
        buffer.changed = false;
    }
}

// --- GfxDeviceVK ------------------------------------------------------

GfxDeviceVK::GfxDeviceVK(MemoryLabel label, VKContext* context, bool graphicsJobs)
    : ImmediateDrawingDevice<GfxDeviceVKBase>(label, context), m_GraphicsJobs(graphicsJobs), m_PrimaryPending(kMemGfxDevice),
      m_PrimaryFree(kMemGfxDevice), m_RecordingPending(kMemGfxDevice), m_RecordingFree(kMemGfxDevice),
      m_SemaphorePending(kMemGfxDevice), m_SemaphoreFree(kMemGfxDevice), m_CpuSemaphorePending(kMemGfxDevice),
      m_CpuSemaphoreFree(kMemGfxDevice)
{
    // Reserves a few entries ahead, so that the lists seldom have to grow while frames are being
    // recorded.
    m_PrimaryPending.reserve(kListReserve);
    m_PrimaryFree.reserve(kListReserve);
    m_RecordingPending.reserve(kListReserve);
    m_RecordingFree.reserve(kListReserve);
    m_SemaphorePending.reserve(kListReserve);
    m_SemaphoreFree.reserve(kListReserve);
    m_CpuSemaphoreFree.reserve(kListReserve);
    // Published before the rest is built, so GetCoreGfxDeviceVK already answers for code that runs
    // during the construction.
    s_CoreDevice = this;
    m_IsContext = false;
    // The release queue comes first because the image manager, the constant ring and the swap
    // chain are all given it below.
    m_ReleaseQueue = ORVEX_NEW_ALIGNED(VKReleaseQueue, kMemGfxDevice, 16, context->device);
    m_ImageManager =
        ORVEX_NEW_ALIGNED(VKImageManager, kMemGfxDevice, 16, context->physicalDevice, context->device, m_ReleaseQueue);
    // Buffers get an allocator of their own, set up with the same block and chunk sizes that the
    // image manager names.
    m_BufferAllocator =
        ORVEX_NEW_ALIGNED(VKMemoryAllocator, kMemGfxDevice, 16, context->device, VKImageManager::kMinimumBlock,
                          VKImageManager::kChunkSize, VKImageManager::kChunkCount);
    m_BufferManager = ORVEX_NEW_ALIGNED(BufferMemoryManager, kMemGfxDevice, 16, context->device, *m_BufferAllocator,
                                        m_ImageManager->GetMemoryProperties());
    // The two managers need each other: the buffer manager is built from the image manager's
    // memory properties, so the link back can be made only now. The destructor cuts it again
    // before the buffer manager is deleted.
    m_ImageManager->SetBufferManager(m_BufferManager);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Each constant range must start at a multiple of the device's limit. Without known limits 256
    // is used, the largest value Vulkan allows a device to demand, so it fits any of them.
    const uint32_t constantAlignment =
        caps.vkLimits != nullptr ? static_cast<uint32_t>(caps.vkLimits->minUniformBufferOffsetAlignment) : 256;
    // One ring serves all devices here, and its part of a frame is flushed by EndCommandBuffers.
    // The non-coherent atom size matters for that flush, since Vulkan wants flushed ranges aligned
    // to it.
    m_ConstantRing = ORVEX_NEW_ALIGNED(
        VKUploadRing, kMemGfxDevice, 16, *m_BufferManager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kConstantRingSize, false,
        constantAlignment, *m_ReleaseQueue, caps.vkLimits != nullptr ? caps.vkLimits->nonCoherentAtomSize : 1,
        caps.vkHasHostCachedMemory);

    int32_t contextCount = 0;
    // One context device for each processor and one more: 8 processors give 9. Without graphics
    // jobs the pool stays empty.
    if (graphicsJobs)
        contextCount = GetGfxDeviceHooks().processorCount() + 1;
    // One allocation covers the nodes for the context devices and a stock of spare ones. With 9
    // context devices there are 64 nodes: 0 to 8 carry the devices and 9 to 63 go to the free
    // list.
    const int32_t nodeCount = contextCount > kNodePoolSize ? contextCount : kNodePoolSize;
    // The array is raw memory, so each node is constructed in place below. Nodes inside it are
    // freed together with the array and may not be deleted one by one.
    m_NodePool = static_cast<LockFreeNode*>(ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(LockFreeNode) * nodeCount, 16));
    for (int32_t i = 0; i < nodeCount; ++i)
        new (&m_NodePool[i]) LockFreeNode{nullptr, {nullptr, nullptr, nullptr}};
    m_NodePoolSize = nodeCount;
    // The first contextCount nodes are left out here; they receive their devices at the end of the
    // constructor.
    for (int32_t i = contextCount; i < nodeCount; ++i)
        m_FreeNodes.Push(&m_NodePool[i]);

    // The last argument is true for the primary command buffers, which are submitted, and false
    // for those from AcquireCommandBuffer, which the executor replays into them.
    m_FrameCommandBuffer =
        ORVEX_NEW_ALIGNED(VKCommandBuffer, kMemGfxDevice, 16, context->device, context->queueFamilyIndex, true);
    // With graphics jobs the executor works threaded, so the wait for the jobs' completion does
    // not have to happen on the recording thread; otherwise it runs in its direct mode.
    m_Executor = ORVEX_NEW_ALIGNED(VKTaskExecutor, kMemGfxDevice, 16, this, context,
                                   graphicsJobs ? kVKExecutorThreaded : kVKExecutorDirect);
    m_SwapChain = ORVEX_NEW_ALIGNED(VKSwapChain, kMemGfxDevice, 16, context, m_ReleaseQueue, m_ImageManager);
    m_RenderPassCache = ORVEX_NEW_ALIGNED(VKRenderPassCache, kMemGfxDevice, 16, context->device);
    m_StateCache = ORVEX_NEW_ALIGNED(VKRenderStateCache, kMemGfxDevice, 16);
    // The core device writes constants into the same ring as the context devices, with the same
    // alignment.
    m_ConstantBufferSet.SetRing(m_ConstantRing, constantAlignment);
    m_PipelineCache =
        ORVEX_NEW_ALIGNED(VulkanPipelineCache, kMemGfxDevice, 16, context->device, GetVKPipelineCacheDevice());
    m_DeclarationCache = ORVEX_NEW_ALIGNED(VertexDeclarationCacheVK, kMemGfxDevice, 16);
    // The framebuffer cache and the binding are both given the address of m_PassOptions, so they
    // read one set of options and a change reaches both.
    m_FramebufferCache = ORVEX_NEW_ALIGNED(VKFramebufferCache, kMemGfxDevice, 16, context->device, &m_PassOptions);
    m_Binding = ORVEX_NEW_ALIGNED(VKRenderTargetBinding, kMemGfxDevice, 16, m_FramebufferCache, m_RenderPassCache,
                                  &m_PassOptions);
    // The colour record stands for whichever swap-chain image is current, and an image of its own
    // is added only for multisampling. The depth record gets its image when the swap chain is
    // reset.
    m_BackBufferColor.colorSurface = 1;
    m_BackBufferColor.backBuffer = 1;
    m_BackBufferColor.samples = 1;
    m_BackBufferColor.dimension = kVKDim2D;
    m_BackBufferColor.swapChain = m_SwapChain;
    m_BackBufferDepth.colorSurface = 0;
    m_BackBufferDepth.backBuffer = 1;
    m_BackBufferDepth.samples = 1;
    m_BackBufferDepth.dimension = kVKDim2D;
    // The device layer's back-buffer handles are these records.
    GfxDevice::m_BackBufferColor = &m_BackBufferColor;
    GfxDevice::m_BackBufferDepth = &m_BackBufferDepth;
    // The present function has to be in place before the executor starts, because work handed over
    // afterwards may present.
    m_Executor->SetPresentFunction(&PresentThroughSwapChain, m_SwapChain);
    m_Executor->Start();
    m_Executor->SetCommandBuffer(m_FrameCommandBuffer);
    // No command buffer is current yet, so this call acquires one and begins it. The next line
    // dereferences m_CurrentCommandBuffer and relies on that.
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    m_Binding->SetRenderTargets(*m_CurrentCommandBuffer, MakeBackBufferSet());
    // A 16-byte vertex buffer holding four floats of 1.0. Context devices receive the pointer
    // through the job state and do not own it.
    GfxBufferDesc ones;
    ones.size = 16;
    ones.target = 1;
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_ConstantVertexBuffer = CreateBuffer(ones, one, 0);
    // The two varying arguments run through (0, 1), (1, 1), (0, 0) and (1, 0) for codes 0 to 3.
    // UpdateComputeResources picks from these samplers by code.
    for (uint32_t code = 0; code < 4; ++code)
        m_PredefinedSamplers[code] =
            m_ImageManager->GetSampler(MakeSamplerDescription(code & 1u, code < 2 ? 1u : 0u, 1, 0, 2));
    SendGraphicsDeviceEvent(kGfxDeviceEventInitialize, kGfxRendererVulkan);

    // The context devices come last because they share the state cache, the declaration cache and
    // the constant ring created above.
    for (int32_t i = 0; i < contextCount; ++i)
    {
        GfxDeviceVKBase* device = ORVEX_NEW_ALIGNED(GfxDeviceVKBase, kMemGfxDevice, 16, kMemGfxDevice, context);
        device->ShareCaches(m_StateCache, m_DeclarationCache);
        device->GetConstantBufferSet().SetRing(m_ConstantRing, constantAlignment);
        // Node i carries device i and goes to the pool; PopContextDevice later separates the two,
        // and any free node can carry the device back.
        m_NodePool[i].SetData(0, device);
        m_ContextPool.Push(&m_NodePool[i]);
        ++m_ContextDeviceCount;
    }
}

// Tears down in dependency order: stop the jobs, submit what is left, wait for the executor and
// the GPU, release the objects that use the managers, and only then delete the managers, the
// fences and the Vulkan context. Moving a step ahead of the waits would destroy objects the GPU
// still uses.
GfxDeviceVK::~GfxDeviceVK()
{
    // Kept in a local variable because the handle is needed down to the last steps of the
    // teardown.
    VkDevice device = m_Context->device;
    // No job records on a context device any more.
    SyncAsyncJobs();
    // Plug-ins hear of the end first; what was recorded is submitted with
    // the frame's fence.
    SendGraphicsDeviceEvent(kGfxDeviceEventShutdown, kGfxRendererVulkan);
    // A pass still open (a frame that is never presented) ends first: the
    // draws recorded for it may only run inside it.
    if (m_CurrentCommandBuffer != nullptr && m_Binding->IsPassOpen())
        m_Binding->DiscardPass(*m_CurrentCommandBuffer);
    EndCommandBuffers();
    // Submitting with the frame's fence is what lets WaitForCurrentFrame below come to an end.
    m_Executor->SubmitCommands(GetFrameFence(device));
    // Goes through DeleteBuffer, which needs the buffer and release managers, so it has to happen
    // while they still exist.
    if (m_ConstantVertexBuffer != nullptr)
        DeleteBuffer(m_ConstantVertexBuffer);
    m_ConstantVertexBuffer = nullptr;
    // The driver's cache is saved once nothing is being submitted.
    m_Executor->Sync();
    m_PipelineCache->Save();
    ORVEX_DELETE(m_PipelineCache, kMemGfxDevice);
    m_PipelineCache = nullptr;
    // Everything handed to the submission side runs before the objects go.
    m_Executor->Stop();
    // The executor's own semaphore is in use until the last submission and
    // present have run on the GPU.
    if (device != VK_NULL_HANDLE)
        vkDeviceWaitIdle(device);
    // The executor may be deleted now: it has stopped, and the device was idle, so its semaphore
    // is no longer in use.
    ORVEX_DELETE(m_Executor, kMemGfxDevice);
    m_Executor = nullptr;
    WaitForCurrentFrame(device);
    vkQueueWaitIdle(m_Context->graphicsQueue);
    // Buffers the device still holds go to the release queue while it exists.
    ReleaseDynamicGeometryBuffer();
    ReleaseDefaultVertexBuffers();
    // Compute buffers that were not destroyed by their users are released here, while the release
    // queue can still take them.
    for (auto& entry : m_ComputeBuffers)
    {
        entry.second->Release(*m_ReleaseQueue);
        ORVEX_DELETE(entry.second, kMemGfxDevice);
    }
    m_ComputeBuffers.clear();
    m_ImageManager->DeleteAllTextures();
    // The swap chain's views go before the framebuffer cache that listens
    // for them.
    DestroyImage(m_BackBufferColor.ownImage);
    DestroyImage(m_BackBufferDepth.ownImage);
    ORVEX_DELETE(m_Binding, kMemGfxDevice);
    m_Binding = nullptr;
    ORVEX_DELETE(m_SwapChain, kMemGfxDevice);
    ORVEX_DELETE(m_FramebufferCache, kMemGfxDevice);
    ORVEX_DELETE(m_RenderPassCache, kMemGfxDevice);
    m_RenderPassCache = nullptr;
    ORVEX_DELETE(m_DeclarationCache, kMemGfxDevice);
    ORVEX_DELETE(m_StateCache, kMemGfxDevice);
    // First brings in the records still on the return stack, so the loops below meet each record
    // in the free list. The pending ones follow without a look at their frame, since the GPU has
    // finished all work.
    CollectCpuSemaphores();
    for (VKPendingEntry<VKCpuSemaphore*>& entry : m_CpuSemaphorePending)
        m_CpuSemaphoreFree.push_back(entry.object);
    m_CpuSemaphorePending.clear();
    // Tells the nodes of the array from those allocated singly when the free list ran dry. Only
    // the latter are deleted; the former go with m_NodePool.
    auto ownNode = [this](LockFreeNode* node) { return node >= m_NodePool && node < m_NodePool + m_NodePoolSize; };
    while (LockFreeNode* node = m_FreeNodes.Pop())
    {
        if (!ownNode(node))
            ORVEX_DELETE(node, kMemGfxDevice);
    }
    // A record and the semaphore it points to are two allocations, so both are deleted.
    for (VKCpuSemaphore* record : m_CpuSemaphoreFree)
    {
        ORVEX_DELETE(record->semaphore, kMemGfxDevice);
        ORVEX_DELETE(record, kMemGfxDevice);
    }
    if (m_CpuSemaphoreSpare != nullptr)
    {
        ORVEX_DELETE(m_CpuSemaphoreSpare->semaphore, kMemGfxDevice);
        ORVEX_DELETE(m_CpuSemaphoreSpare, kMemGfxDevice);
    }
    // The context devices go while s_CoreDevice is still set and the release queue exists: their
    // destructors give up buffers, and DeleteBuffer on a context device is carried out by the
    // core.
    while (LockFreeNode* node = m_ContextPool.Pop())
    {
        GfxDeviceVKBase* context = static_cast<GfxDeviceVKBase*>(node->GetData(0));
        ORVEX_DELETE(context, kMemGfxDevice);
        if (!ownNode(node))
            ORVEX_DELETE(node, kMemGfxDevice);
    }
    // Both stacks have been emptied by now, so nothing refers to a node of the array any more.
    ORVEX_FREE(kMemGfxDevice, m_NodePool);

    // Takes the pointer by reference and nulls it, and accepts null, so it can be applied to the
    // optional members and to the list entries alike.
    auto destroy = [](VKCommandBuffer*& buffer)
    {
        if (buffer != nullptr)
            ORVEX_DELETE(buffer, kMemGfxDevice);
        buffer = nullptr;
    };
    destroy(m_CurrentCommandBuffer);
    destroy(m_UploadCommandBuffer);
    destroy(m_FrameCommandBuffer);
    destroy(m_PrimarySpare);
    destroy(m_RecordingSpare);
    for (VKPendingEntry<VKCommandBuffer*>& entry : m_PrimaryPending)
        destroy(entry.object);
    for (VKCommandBuffer*& buffer : m_PrimaryFree)
        destroy(buffer);
    for (VKPendingEntry<VKCommandBuffer*>& entry : m_RecordingPending)
        destroy(entry.object);
    for (VKCommandBuffer*& buffer : m_RecordingFree)
        destroy(buffer);
    // Semaphores are destroyed from all three places where one can be: waiting for a frame, free,
    // and the spare. The waits above ensure that no submission still refers to them.
    for (VKPendingEntry<VkSemaphore>& entry : m_SemaphorePending)
        vkDestroySemaphore(device, entry.object, nullptr);
    for (VkSemaphore semaphore : m_SemaphoreFree)
        vkDestroySemaphore(device, semaphore, nullptr);
    if (m_SpareSemaphore != VK_NULL_HANDLE)
        vkDestroySemaphore(device, m_SpareSemaphore, nullptr);

    // The ring and the staging pool hand their buffers to the release queue,
    // whose teardown frees them into the buffer allocator.
    ORVEX_DELETE(m_ConstantRing, kMemGfxDevice);
    // Cuts the link made in the constructor, so the image manager does not keep a pointer to a
    // buffer manager that is about to go.
    m_ImageManager->SetBufferManager(nullptr);
    ORVEX_DELETE(m_ReleaseQueue, kMemGfxDevice);
    ORVEX_DELETE(m_BufferManager, kMemGfxDevice);
    ORVEX_DELETE(m_BufferAllocator, kMemGfxDevice);
    ORVEX_DELETE(m_ImageManager, kMemGfxDevice);
    // The pointer is cleared only if it still names this device, so a device created in the
    // meantime stays registered.
    if (s_CoreDevice == this)
        s_CoreDevice = nullptr;
    // The device owns the start-up's Vulkan objects from here on, so a later
    // start-up in this process begins afresh.
    DestroyFrameFences(device);
    DestroyVulkanContext(*m_Context);
}

// Gives out an empty command buffer for recording commands that the executor replays: a returned
// one first, then the spare, else a new one. The caller records into it and must see that it
// enters m_RecordingPending with its frame number, or it is not reused.
VKCommandBuffer* GfxDeviceVK::AcquireCommandBuffer()
{
    VKCommandBuffer* buffer = nullptr;
    {
        // The free list is also filled by CollectCompletedFrameResources, under the same mutex.
        // The lock covers only the choice, not the creation or the reset.
        Mutex::AutoLock lock(m_RecordingFreeMutex);
        if (!m_RecordingFree.empty())
        {
            buffer = m_RecordingFree.back();
            m_RecordingFree.pop_back();
        }
        else if (m_RecordingSpare != nullptr)
        {
            buffer = m_RecordingSpare;
            m_RecordingSpare = nullptr;
        }
    }
    if (buffer == nullptr)
        buffer = ORVEX_NEW_ALIGNED(VKCommandBuffer, kMemGfxDevice, 16, m_Context->device, m_Context->queueFamilyIndex,
                                   false);
    // The buffer belongs to the caller from here, so the reset needs no lock. It must not happen
    // earlier than the completion of its last frame, which the pending list guarantees.
    buffer->Reset();
    return buffer;
}

// Gives out a primary command buffer, for uploads and, through BeginFrameCommandBuffer, also as
// the frame's own. It has no lock of its own. The search order is the same as in
// AcquireCommandBuffer.
VKCommandBuffer* GfxDeviceVK::AcquireUploadCommandBuffer()
{
    VKCommandBuffer* buffer = nullptr;
    if (!m_PrimaryFree.empty())
    {
        buffer = m_PrimaryFree.back();
        m_PrimaryFree.pop_back();
    }
    else if (m_PrimarySpare != nullptr)
    {
        buffer = m_PrimarySpare;
        m_PrimarySpare = nullptr;
    }
    else
        buffer =
            ORVEX_NEW_ALIGNED(VKCommandBuffer, kMemGfxDevice, 16, m_Context->device, m_Context->queueFamilyIndex, true);
    buffer->Reset();
    return buffer;
}

// Returns a semaphore that no pending GPU work uses: the free list holds those whose frame has
// completed and those whose image acquire failed. A new one is created only when neither the list
// nor the spare has one.
VkSemaphore GfxDeviceVK::AcquireSemaphore()
{
    if (!m_SemaphoreFree.empty())
    {
        VkSemaphore semaphore = m_SemaphoreFree.back();
        m_SemaphoreFree.pop_back();
        return semaphore;
    }
    if (m_SpareSemaphore != VK_NULL_HANDLE)
    {
        VkSemaphore semaphore = m_SpareSemaphore;
        m_SpareSemaphore = VK_NULL_HANDLE;
        return semaphore;
    }
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    vkCreateSemaphore(m_Context->device, &info, nullptr, &semaphore);
    return semaphore;
}

// Supplies the record that a batch of graphics jobs counts down. A record from the free list still
// has the semaphore and counter of its last use, so ExecuteAsync sets both anew.
VKCpuSemaphore* GfxDeviceVK::AcquireCpuSemaphore()
{
    if (!m_CpuSemaphoreFree.empty())
    {
        VKCpuSemaphore* record = m_CpuSemaphoreFree.back();
        m_CpuSemaphoreFree.pop_back();
        return record;
    }
    if (m_CpuSemaphoreSpare != nullptr)
    {
        VKCpuSemaphore* record = m_CpuSemaphoreSpare;
        m_CpuSemaphoreSpare = nullptr;
        return record;
    }
    VKCpuSemaphore* record = ORVEX_NEW(VKCpuSemaphore, kMemGfxDevice);
    // The semaphore starts at 0, so a wait on it blocks until the last job signals.
    record->semaphore = ORVEX_NEW(Semaphore, kMemGfxDevice, 0);
    record->counter = 0;
    return record;
}

// Returns a record by way of a lock-free stack. It waits there until CollectCpuSemaphores moves it
// to the free list, so the plain array m_CpuSemaphoreFree is not touched here.
void GfxDeviceVK::ReleaseCpuSemaphoreLater(VKCpuSemaphore* record)
{
    // A node is taken from the free list or, if that is empty, allocated. Such extra nodes join
    // the lists like the others, and the destructor recognises them by their address.
    LockFreeNode* node = m_FreeNodes.Pop();
    if (node == nullptr)
        node = ORVEX_NEW(LockFreeNode, kMemGfxDevice);
    node->SetNext(nullptr);
    node->SetData(0, record);
    m_CpuSemaphoreReturns.Push(node);
}

// Empties the return stack in one step and moves its records to the free list. The nodes go back
// to m_FreeNodes for later use.
void GfxDeviceVK::CollectCpuSemaphores()
{
    LockFreeNode* node = m_CpuSemaphoreReturns.PopAll();
    while (node != nullptr)
    {
        // The successor is read before the node is pushed, because the push links the node into
        // another list and another thread may take it at once.
        LockFreeNode* next = node->next;
        m_CpuSemaphoreFree.push_back(static_cast<VKCpuSemaphore*>(node->GetData(0)));
        m_FreeNodes.Push(node);
        node = next;
    }
}

// The frame number must not be lower than that of the entries already waiting, since
// CollectPending stops at the first younger one.
void GfxDeviceVK::ReleaseSemaphoreLater(VkSemaphore semaphore, uint64_t frame)
{
    m_SemaphorePending.push_back({frame, semaphore});
}

// Makes sure that the current command buffer records in the given mode and returns at once if it
// already does. Otherwise it ends an open pass, closes the open buffer and begins again in the new
// mode, with a render pass where one is wanted and possible. Most methods that record start with
// this call, so it also creates the command buffer when there is none.
void GfxDeviceVK::SwitchCommandBufferMode(uint32_t mode)
{
    if (m_CurrentCommandBuffer != nullptr)
    {
        // A mode-1 buffer whose pass has ended records nothing until its
        // pass begins again, so it does not count as being in mode 1.
        const uint32_t current = m_CurrentCommandBuffer->GetMode();
        if (current == mode && (mode != kVKModeInsideRenderPass || m_CurrentCommandBuffer->HasOpenBuffer()))
            return;
        // What the next Vulkan command buffer got is recorded afresh.
        ResetRecordedState();
        // Leaving the inside mode has to finish the pass before the command buffer is ended,
        // because the binding records the end of the pass into it.
        if (current == kVKModeInsideRenderPass && current != mode)
            m_Binding->FinishPass(*m_CurrentCommandBuffer, 0, 3);
        // The object stays current after End; only a new recording begins in it below.
        if (m_CurrentCommandBuffer->HasOpenBuffer())
            m_CurrentCommandBuffer->End();
    }
    else
        m_CurrentCommandBuffer = AcquireCommandBuffer();
    // Inside a render pass: the back buffer's pass (loading its contents)
    // begins with the command buffer. Without swap-chain images (headless) a
    // mode-1 command buffer is a secondary one without a pass.
    // Render textures bound: their pass begins instead.
    if (mode == kVKModeInsideRenderPass && !m_CurrentCommandBuffer->HasOpenBuffer() && m_RenderTextureBound)
        m_Binding->Restart(*m_CurrentCommandBuffer);
    else if (mode == kVKModeInsideRenderPass && !m_CurrentCommandBuffer->HasOpenBuffer() && m_SwapChain->HasImages() &&
             m_CurrentImageIndex >= 0)
    {
        // The binding is pointed at the acquired image before the pass restarts, since the image
        // can differ from frame to frame.
        m_Binding->SetBackBuffer(m_CurrentImageIndex, 0);
        m_Binding->Restart(*m_CurrentCommandBuffer);
    }
    // Reached with nothing open when recording outside a pass, or inside without any image. Where
    // Restart has already begun the buffer, this is skipped.
    if (!m_CurrentCommandBuffer->HasOpenBuffer())
        m_CurrentCommandBuffer->Begin(mode, VK_NULL_HANDLE, VK_NULL_HANDLE);
}

// The core device records draws inside a pass, so asking for recording means asking for that mode.
// The base class calls this before it touches draw state.
void GfxDeviceVK::EnsureRecording()
{
    SwitchCommandBufferMode(kVKModeInsideRenderPass);
}

// Closes the recording so far and queues it with the executor: uploads first, then the current
// commands. Afterwards neither command buffer exists, so a caller that wants to go on recording
// must switch modes or acquire a new one. A render pass is not finished here; callers end or
// discard it beforehand.
void GfxDeviceVK::EndCommandBuffers()
{
    // Graphics jobs allocate from the constant ring and write what they
    // allocated afterwards: the ring's part of the frame closes only once
    // every job has finished, or the flush would miss their bytes.
    if (m_GraphicsJobs)
        SyncAsyncJobs();
    // Read once, so that all buffers closed by this call wait for the same frame.
    const uint64_t frame = GetCurrentFrameNumber();
    {
        // Context devices record buffer uploads into the upload command
        // buffer under this mutex.
        Mutex::AutoLock lock(m_BufferMutex);
        // The constant ring's part of the frame: flushes what it wrote.
        m_ConstantRing->Flush(m_UploadCommandBuffer);
        if (m_UploadCommandBuffer != nullptr)
        {
            if (m_UploadCommandBuffer->HasOpenBuffer())
                m_UploadCommandBuffer->End();
            // The uploads are queued ahead of the current commands because the draws in those read
            // the buffers that the uploads fill.
            m_Executor->ExecuteRecorded(&m_UploadCommandBuffer, 1);
            // The command buffer cannot be reset until the GPU has run it, so it waits in the
            // pending list with its frame number.
            m_PrimaryPending.push_back({frame, m_UploadCommandBuffer});
        }
        // GetUploadCommandBuffer sees the null pointer and takes a fresh command buffer for the
        // next upload.
        m_UploadCommandBuffer = nullptr;
    }
    if (m_CurrentCommandBuffer != nullptr)
    {
        if (m_CurrentCommandBuffer->HasOpenBuffer())
            m_CurrentCommandBuffer->End();
        m_Executor->ExecuteRecorded(&m_CurrentCommandBuffer, 1);
        m_RecordingPending.push_back({frame, m_CurrentCommandBuffer});
    }
    m_CurrentCommandBuffer = nullptr;
}

// Makes the resources of completed frames available again. It runs after the frame has advanced or
// the GPU has been waited for, when the completed frame number may have grown.
void GfxDeviceVK::CollectCompletedFrameResources()
{
    const uint64_t completed = GetCompletedFrameNumber();
    m_ReleaseQueue->Collect();
    CollectPending(m_SemaphorePending, m_SemaphoreFree, completed);
    // Records handed back through the stack skip the frame check; those in m_CpuSemaphorePending
    // wait for their frame on the next line.
    CollectCpuSemaphores();
    CollectPending(m_CpuSemaphorePending, m_CpuSemaphoreFree, completed);
    CollectPending(m_PrimaryPending, m_PrimaryFree, completed);
    // The lock is taken for this last list only, the one AcquireCommandBuffer also reads under the
    // mutex.
    Mutex::AutoLock lock(m_RecordingFreeMutex);
    CollectPending(m_RecordingPending, m_RecordingFree, completed);
}

// Submits what has been recorded without ending the frame, and goes on in the mode it was called
// in. Called inside a pass, it ends the pass, submits, and begins the pass again.
void GfxDeviceVK::Flush()
{
    // With no current command buffer there is no mode to return to, and the not-begun value
    // records that.
    const uint32_t mode = m_CurrentCommandBuffer != nullptr ? m_CurrentCommandBuffer->GetMode() : kVKModeNotBegun;
    if (m_CurrentCommandBuffer != nullptr)
        SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    EndCommandBuffers();
    // A null fence is passed because the frame is not over: its fence is signalled by the
    // submission that ends it.
    m_Executor->SubmitCommands(VK_NULL_HANDLE);
    if (mode != kVKModeNotBegun)
        SwitchCommandBufferMode(mode);
}

// Submits everything with the frame's fence and blocks until the GPU has run it. It closes the
// command buffers without finishing an open pass, which is why FinishRendering leaves the pass
// first.
void GfxDeviceVK::WaitForGpu()
{
    EndCommandBuffers();
    m_Executor->SubmitCommands(GetFrameFence(m_Context->device));
    // The executor may still hold the submission in its queue. It must have passed it to Vulkan
    // before a wait on the fence can make sense.
    m_Executor->Sync();
    WaitForCurrentFrame(m_Context->device);
    vkQueueWaitIdle(m_Context->graphicsQueue);
    // Everything submitted has completed, so this is a good moment to take the waiting resources
    // back.
    CollectCompletedFrameResources();
    // EndCommandBuffers left no current command buffer; this gives the caller one that is open
    // outside a pass.
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
}

// Ends the pass in the ordinary way and then waits. GetComputeBufferData uses this to see the
// results of all recorded work.
void GfxDeviceVK::FinishRendering()
{
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    WaitForGpu();
}

// A frame that ended without a present is completed here with its own submission and fence. The
// frame number then advances as it does after a present, so command buffers and semaphores become
// reusable although nothing is shown.
void GfxDeviceVK::BeginFrame()
{
    if (m_FrameEndedUnpresented)
    {
        m_FrameEndedUnpresented = false;
        // The pass ends as a flush ends it; the next draw begins it again,
        // loading what was drawn.
        SwitchCommandBufferMode(kVKModeOutsideRenderPass);
        EndCommandBuffers();
        m_Executor->SubmitCommands(GetFrameFence(m_Context->device));
        RetireFrameCommandBuffer();
        BeginFrameCommandBuffer();
    }
    GfxDeviceVKBase::BeginFrame();
}

// The submission is put off until the next BeginFrame, because a present may still follow and
// would complete the frame itself; PresentFrame clears the flag.
void GfxDeviceVK::EndFrame()
{
    if (m_InsideFrame)
        m_FrameEndedUnpresented = true;
    GfxDeviceVKBase::EndFrame();
}

// Closes the books on a submitted frame. The frame's command buffer is entered under the number of
// the frame that used it, and only then does the number advance; the other way round it would wait
// one frame too long.
void GfxDeviceVK::RetireFrameCommandBuffer()
{
    // The executor must have finished recording into the frame's command buffer and submitting it
    // before the buffer is taken away.
    m_Executor->Sync();
    m_Executor->ClearCommandBuffer();
    m_PrimaryPending.push_back({GetCurrentFrameNumber(), m_FrameCommandBuffer});
    AdvanceFrame(m_Context->device);
    CollectCompletedFrameResources();
}

// Counterpart of RetireFrameCommandBuffer: the executor gets a new primary command buffer to
// replay into, and recording begins outside a pass.
void GfxDeviceVK::BeginFrameCommandBuffer()
{
    m_FrameCommandBuffer = AcquireUploadCommandBuffer();
    m_Executor->SetCommandBuffer(m_FrameCommandBuffer);
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
}

// Ends the frame on screen and sets up the next one: finish the pass, bring the image into the
// present layout, submit and present, retire the frame, acquire the next image and bind it. The
// acquire can recreate the swap chain, and the back buffer is then resized before anything is
// drawn.
void GfxDeviceVK::PresentFrame()
{
    m_FrameEndedUnpresented = false;
    VKImage* presented = m_CurrentImageIndex >= 0 ? m_SwapChain->GetImage(m_CurrentImageIndex) : nullptr;
    // FinishPass and the barrier below record commands, so a command buffer has to exist even if
    // nothing was drawn.
    if (m_CurrentCommandBuffer == nullptr)
        m_CurrentCommandBuffer = AcquireCommandBuffer();
    // One sample gives kind 1. With 4 samples it is 2 if the pass options resolve automatically
    // and 3 if they do not.
    const int32_t storeKind = m_BackBufferColor.samples <= 1 ? 1 : (m_PassOptions.autoResolve ? 2 : 3);
    m_Binding->FinishPass(*m_CurrentCommandBuffer, 1, storeKind);
    // Vulkan presents an image only from this layout. If the pass has already left it there, the
    // barrier is not needed.
    if (presented != nullptr && presented->layout != VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
    {
        ImageBarrier(*m_CurrentCommandBuffer, *presented, presented->access, presented->layout,
                     VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                     VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, -1, -1, -1);
        // The image remembers its layout and access, and later barriers start from these values,
        // so they have to follow what was just recorded.
        presented->layout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        presented->access = VK_ACCESS_MEMORY_READ_BIT;
    }
    EndCommandBuffers();
    // Without an acquired image (no swap chain: the headless mode) nothing
    // is presented; the frame's submission still signals its fence.
    if (presented != nullptr)
        m_Executor->SubmitAndPresent(m_SwapChain, static_cast<uint32_t>(m_CurrentImageIndex),
                                     GetFrameFence(m_Context->device));
    else
        m_Executor->SubmitCommands(GetFrameFence(m_Context->device));
    RetireFrameCommandBuffer();
    // The acquire reports a recreation only through this count, so it is read before and compared
    // afterwards.
    const int32_t creations = m_SwapChain->GetCreateCount();
    AcquireNextSwapChainImage();
    // A command buffer must be open before the back buffer is rebuilt, because
    // SetupBackBufferMultisampling records an image transition.
    BeginFrameCommandBuffer();
    // The acquire recreated the swap chain (the window changed size or lost
    // its surface): the back buffer follows its new extent.
    if (m_SwapChain->GetCreateCount() != creations)
    {
        // A count of 0, as in a record that has not been set up, is taken as 1.
        const uint32_t samples = static_cast<uint32_t>(m_BackBufferColor.samples > 0 ? m_BackBufferColor.samples : 1);
        // The colour size is stored first, since RebuildBackBufferDepth copies its own size from
        // it.
        m_BackBufferColor.width = static_cast<int32_t>(m_SwapChain->GetWidth());
        m_BackBufferColor.height = static_cast<int32_t>(m_SwapChain->GetHeight());
        RebuildBackBufferDepth(samples);
        SetupBackBufferMultisampling(samples);
    }
    // The next frame begins on the back buffer, whatever the last targets.
    if (m_RenderTextureBound)
    {
        // The flag decides which pass SwitchCommandBufferMode begins, so it is cleared together
        // with the change of targets.
        m_RenderTextureBound = false;
        m_Binding->SetRenderTargets(*m_CurrentCommandBuffer, MakeBackBufferSet());
    }
    VKImage* next = m_CurrentImageIndex >= 0 ? m_SwapChain->GetImage(m_CurrentImageIndex) : nullptr;
    if (next != nullptr)
    {
        if (next->layout != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
        {
            // The old layout is given as undefined, which lets Vulkan discard the contents of the
            // image; the new frame does not build on what was in it.
            ImageBarrier(*m_CurrentCommandBuffer, *next, 0, VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, -1, -1, -1);
            next->layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            next->access = AccessOfLayout(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        }
        m_Binding->SetBackBuffer(m_CurrentImageIndex, 2);
    }
    else
        m_Binding->SetImageIndex(-1);
}

// Asks the swap chain for the next image and tells the executor which semaphore its submission has
// to wait for. After any failure m_CurrentImageIndex is -1, and the rest of the device then works
// without presenting.
void GfxDeviceVK::AcquireNextSwapChainImage()
{
    // Set before the first return, so an index from the last frame cannot stay behind.
    m_CurrentImageIndex = -1;
    if (!m_SwapChain->HasImages())
        return;
    VkSemaphore semaphore = AcquireSemaphore();
    uint32_t index = 0;
    const int32_t result = m_SwapChain->AcquireNextImage(semaphore, &index, nullptr);
    // A failed acquire signals nothing: the semaphore is free again and no
    // submission waits on it.
    if (result < 0 || result == VK_TIMEOUT || result == VK_NOT_READY || !m_SwapChain->HasImages())
    {
        m_SemaphoreFree.push_back(semaphore);
        return;
    }
    m_CurrentImageIndex = static_cast<int32_t>(index);
    // The image may still be in use by the display when the acquire returns; the GPU work waits
    // for the semaphore instead of this thread.
    m_Executor->SetAcquiredImage(index, semaphore);
    // Entered at once under the current frame, whose submission waits on it; it becomes reusable
    // when that frame has completed.
    ReleaseSemaphoreLater(semaphore, GetCurrentFrameNumber());
}

// Describes the back buffer as an ordinary target set with one colour and a depth surface. The set
// holds non-const pointers, hence the casts in this const method.
RenderTargetSet GfxDeviceVK::MakeBackBufferSet() const
{
    RenderTargetSet set;
    std::memset(&set, 0, sizeof(set));
    set.color[0] = const_cast<RenderSurfaceVK*>(&m_BackBufferColor);
    set.depth = const_cast<RenderSurfaceVK*>(&m_BackBufferDepth);
    set.colorCount = 1;
    set.face = -1;
    set.slice = 0;
    return set;
}

// True if the colour record is the only colour target, or if the back buffer's depth is bound with
// whatever colours.
bool GfxDeviceVK::RendersToBackBuffer() const
{
    const RenderTargetSet& set = m_Binding->GetCurrentSet();
    return (set.colorCount == 1 && set.color[0] == &m_BackBufferColor) || set.depth == &m_BackBufferDepth;
}

// Gives the colour record a multisampled image that matches the current swap-chain image, or none
// for a single sample. Needs an acquired image and an open current command buffer, as it records a
// transition. Without an image it stops after releasing the old one.
void GfxDeviceVK::SetupBackBufferMultisampling(uint32_t samples)
{
    if (m_BackBufferColor.ownImage != nullptr)
    {
        // Earlier frames may still draw into the old image, so it goes to the release queue
        // instead of being deleted here.
        m_BackBufferColor.ownImage->Release(*m_ReleaseQueue);
        m_BackBufferColor.ownImage = nullptr;
    }
    VKImage* image = m_CurrentImageIndex >= 0 ? m_SwapChain->GetImage(m_CurrentImageIndex) : nullptr;
    if (image == nullptr)
        return;
    // Extent, format, layers and mips are copied from the swap-chain image, since a resolve needs
    // matching formats and sizes.
    if (samples > 1)
        m_BackBufferColor.ownImage = m_ImageManager->CreateImage(
            kVKDim2D, image->layers, image->extent, image->format, image->mips,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
            SampleCountBits(samples), false, 0);
    if (m_BackBufferColor.ownImage != nullptr && m_BackBufferColor.ownImage->mainView == VK_NULL_HANDLE)
        m_BackBufferColor.ownImage->CreateViews(m_Context->device, nullptr, 0);
    // The swap-chain image itself is brought into the attachment layout in both cases, with or
    // without the multisampled image.
    image->Transition(*m_CurrentCommandBuffer, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                      VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
}

// Creates the depth image to match the back buffer. The colour record's width and height must be
// up to date, as they are copied from there; both callers set them first.
void GfxDeviceVK::RebuildBackBufferDepth(uint32_t samples)
{
    if (m_BackBufferDepth.ownImage != nullptr)
    {
        m_BackBufferDepth.ownImage->Release(*m_ReleaseQueue);
        m_BackBufferDepth.ownImage = nullptr;
    }
    m_BackBufferDepth.width = m_BackBufferColor.width;
    m_BackBufferDepth.height = m_BackBufferColor.height;
    m_BackBufferDepth.samples = static_cast<int32_t>(samples);
    // Off-screen without a swap chain, the record keeps its size and sample count but has no
    // image.
    if (!m_SwapChain->HasImages())
        return;
    const VKExtent extent = {m_SwapChain->GetWidth(), m_SwapChain->GetHeight(), 1};
    m_BackBufferDepth.ownImage =
        m_ImageManager->CreateDepthTarget(kVKDim2D, 1, extent, 2, 1, 0, SampleCountBits(samples));
}

// Picks a sample count the device supports, staying as near to the request as it can. It counts on
// a request that is a power of two, because Vulkan's flag for n samples has the value n and can
// then be tested directly against the mask.
uint32_t ChooseBackBufferSampleCount(uint32_t requested, uint32_t supportedCounts)
{
    if (requested <= 1)
        return 1;
    if ((supportedCounts & requested) != 0)
        return requested;
    // With a mask of 5, that is 1 and 4 samples, a request for 2 goes up to 4 so that it does not
    // lose multisampling altogether.
    if (requested == 2 && (supportedCounts & 4) != 0)
        return 4;
    // Otherwise the count is halved until one fits: with the same mask of 5, a request for 8 tries
    // 4 and returns it. If nothing from 2 upwards fits, the result is 1.
    for (uint32_t count = requested / 2; count >= 2; count /= 2)
    {
        if ((supportedCounts & count) != 0)
            return count;
    }
    return 1;
}

// Recreates the swap chain for new parameters and rebuilds the back buffer around it. All recorded
// work is submitted and waited for first, because the old images go away. It returns whether the
// swap chain was created; on failure the device goes on without one.
bool GfxDeviceVK::ResetSwapChain(const SwapChainParams& params)
{
    // Asked before anything changes, as it decides at the end whether the back buffer is bound
    // again or other targets stay in place.
    const bool toBackBuffer = RendersToBackBuffer();
    if (toBackBuffer && m_Binding->IsBackBufferBound() && m_CurrentCommandBuffer != nullptr)
        m_Binding->DiscardPass(*m_CurrentCommandBuffer);
    // Submitted without a fence, since the frame goes on after the reset. The sync and the idle
    // wait below ensure that neither the executor nor the GPU uses the old images.
    EndCommandBuffers();
    m_Executor->SubmitCommands(VK_NULL_HANDLE);
    m_Executor->Sync();
    vkDeviceWaitIdle(m_Context->device);

    const bool recreated = m_SwapChain->Recreate(params, nullptr);
    if (!recreated && !m_SwapChainFailureLogged)
    {
        // The failure is logged only for a window that has a native counterpart, and once per
        // device. A window without one has nothing to present to.
        void* display = nullptr;
        uint64_t xWindow = 0;
        if (params.window != nullptr && GetGfxDeviceHooks().getNativeXWindow(params.window, &display, &xWindow))
        {
            ORVEX_ERROR("vulkan: no swap chain for the window; rendering off-screen.");
            m_SwapChainFailureLogged = true;
        }
    }
    // Every reset acquires, so that the frame's present has an image of the
    // new swap chain.
    AcquireNextSwapChainImage();

    uint32_t samples = 1;
    // More than one sample is considered only if there are images, because the supported counts
    // depend on the swap chain's format. If the query fails, the count stays 1.
    if (params.samples > 1 && m_SwapChain->HasImages())
    {
        VkImageFormatProperties properties = {};
        if (vkGetPhysicalDeviceImageFormatProperties(
                m_Context->physicalDevice, static_cast<VkFormat>(m_SwapChain->GetFormat()), VK_IMAGE_TYPE_2D,
                VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties) == VK_SUCCESS)
            samples = ChooseBackBufferSampleCount(params.samples, properties.sampleCounts);
    }
    // Size and samples are stored before the rebuild functions run, since they read from this
    // record.
    m_BackBufferColor.width = static_cast<int32_t>(m_SwapChain->GetWidth());
    m_BackBufferColor.height = static_cast<int32_t>(m_SwapChain->GetHeight());
    m_BackBufferColor.samples = static_cast<int32_t>(samples);
    // EndCommandBuffers took the command buffer away, and the rebuild below records into a new
    // one.
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    RebuildBackBufferDepth(samples);
    SetupBackBufferMultisampling(samples);
    m_Binding->SetImageIndex(m_CurrentImageIndex);
    if (toBackBuffer && m_CurrentImageIndex >= 0)
        m_Binding->SetBackBuffer(m_CurrentImageIndex, 2);
    return recreated;
}

// Copying context data is meant for other devices than the core one, so the call is reported and
// changes nothing.
void GfxDeviceVK::CopyContextDataFrom(const GfxDevice&)
{
    ORVEX_ERROR("vulkan: CopyContextDataFrom call is invalid on core device.");
}

// --- Graphics jobs ----------------------------------------------------

namespace
{
// One job: what it runs, the state its context device starts from and the
// completion record it counts down.
struct VKGraphicsJob
{
    // Copies the core device's binding into the job, so the core can change targets while the job
    // still waits to run.
    explicit VKGraphicsJob(const VKRenderTargetBinding& targets) : binding(targets) {}
    GfxAsyncJobFunction function;
    GfxDeviceAsyncContext* context;
    void* userData;
    GfxDeviceVK* core;
    // A separate allocation owned by the job; RunGraphicsJob deletes it after the device has taken
    // the state over.
    GfxDeviceState* saved;
    // Shared by all jobs of one ExecuteAsync call and not owned by any of them.
    VKCpuSemaphore* completion;
    VKJobRenderState state;
    // The core device's render-target binding when the jobs were started.
    VKRenderTargetBinding binding;
};

// Up to 16 jobs need no allocation for the list. The array has one slot more, for the core
// device's own command buffer in front of those of the jobs.
constexpr int32_t kJobListOnStack = 16;
} // namespace

// Takes a context device for one job; any worker thread may call this. The node that carried the
// device goes to the free list, so device and node are not tied to each other.
GfxDeviceVKBase* GfxDeviceVK::PopContextDevice()
{
    LockFreeNode* node = m_ContextPool.Pop();
    if (node == nullptr)
    {
        // More jobs at once than the pool holds: one more context device,
        // kept in the pool afterwards.
        GfxDeviceVKBase* device = ORVEX_NEW_ALIGNED(GfxDeviceVKBase, kMemGfxDevice, 16, kMemGfxDevice, m_Context);
        // A new device needs the same setup as those made in the constructor: the shared caches
        // and the common constant ring with its alignment.
        device->ShareCaches(m_StateCache, m_DeclarationCache);
        device->GetConstantBufferSet().SetRing(m_ConstantRing, m_ConstantBufferSet.GetAlignment());
        return device;
    }
    GfxDeviceVKBase* device = static_cast<GfxDeviceVKBase*>(node->GetData(0));
    m_FreeNodes.Push(node);
    return device;
}

// Returns a device to the pool in whatever node is free, allocating one if there is none. The
// caller must be done with the device, because another thread can take it at once.
void GfxDeviceVK::PushContextDevice(GfxDeviceVKBase* device)
{
    LockFreeNode* node = m_FreeNodes.Pop();
    if (node == nullptr)
        node = ORVEX_NEW(LockFreeNode, kMemGfxDevice);
    node->SetNext(nullptr);
    node->SetData(0, device);
    m_ContextPool.Push(node);
}

// Runs on a job thread: borrows a context device, makes it the thread's current device, replays
// the core's state into it, calls the job function and puts everything back. The order at the end
// matters, as the final countdown allows the executor to use the recorded commands.
void GfxDeviceVK::RunGraphicsJob(void* data)
{
    VKGraphicsJob* job = static_cast<VKGraphicsJob*>(data);
    GfxDeviceVK& core = *job->core;
    // The thread may have a current device of its own, for instance when the recording thread
    // takes jobs while it waits. It is put back after the job.
    GfxDevice* previous = GetGfxDevicePointer();
    GfxDeviceVKBase* device = core.PopContextDevice();
    SetGfxDeviceForCurrentThread(device);
    job->context->device = device;
    // BeginJob clears what the device remembered, so it has to come before RestoreState, which
    // would otherwise be undone.
    device->BeginJob(job->state);
    device->RestoreState(*job->saved);
    device->BeginFrame();
    job->function(job->context, job->userData);
    job->context->Complete();
    device->EndFrame();
    // Ends the command buffer, which must have happened before the countdown below lets it be
    // replayed.
    device->EndJob();
    job->context->device = nullptr;
    SetGfxDeviceForCurrentThread(previous);
    // Returned before the countdown, so the device is back in the pool by the time the batch
    // counts as finished.
    core.PushContextDevice(device);
    // The last job to finish lets the submission thread replay the list.
    VKCpuSemaphore* completion = job->completion;
    // The completion pointer was copied out first, since the job that held it is deleted here.
    ORVEX_DELETE(job->saved, kMemTempJobAlloc);
    ORVEX_DELETE(job, kMemTempJobAlloc);
    // fetch_sub returns the value before the subtraction: with three jobs they see 3, 2 and 1, and
    // the one that sees 1 signals. The acquire-release order makes the recording of the other jobs
    // visible before the signal.
    if (completion->counter.fetch_sub(1, std::memory_order_acq_rel) == 1)
        completion->semaphore->Signal();
}

// Splits work over several jobs that each record their own command buffer, and queues these in job
// order behind what the core device has recorded. Without graphics jobs or a job system the base
// version does the work. The executor is given the wait and the list before the jobs start, and
// the call returns when all jobs have recorded.
int32_t GfxDeviceVK::ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts,
                                  void* userData, JobFence* fence)
{
    if (!m_GraphicsJobs || !IsJobSystemCreated())
        return GfxDevice::ExecuteAsync(count, function, contexts, userData, fence);
    if (count <= 0)
        return 0;
    VKCommandBuffer* onStack[kJobListOnStack + 1];
    VKCommandBuffer** list = onStack;
    if (count > kJobListOnStack)
        list = static_cast<VKCommandBuffer**>(
            ORVEX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(VKCommandBuffer*) * size_t(count + 1), alignof(void*)));

    // The jobs record inside the pass of the current targets: a pending
    // pass begins in the command buffer that closes here.
    EnsureRecording();
    if (m_Binding->IsPending())
        m_Binding->EnsureOpen(*m_CurrentCommandBuffer);
    // Remembered before the command buffer closes, as it decides whether the core device's next
    // one continues inside the pass.
    const bool insidePass = m_CurrentCommandBuffer->GetMode() == kVKModeInsideRenderPass && m_Binding->IsPassOpen();
    if (m_CurrentCommandBuffer->HasOpenBuffer())
        m_CurrentCommandBuffer->End();
    // What the core recorded up to now comes first in the list, so the draws of the jobs follow
    // it.
    list[0] = m_CurrentCommandBuffer;
    m_CurrentCommandBuffer = nullptr;

    VKCpuSemaphore* completion = AcquireCpuSemaphore();
    // A record may come from an earlier batch. A new semaphore ensures that the count starts at 0
    // and the executor waits for this batch.
    ORVEX_DELETE(completion->semaphore, kMemGfxDevice);
    completion->semaphore = ORVEX_NEW(Semaphore, kMemGfxDevice, 0);
    // Stored before any job is scheduled, so no job can count down an unset value and no stronger
    // memory order is needed.
    completion->counter.store(count, std::memory_order_relaxed);

    JobBatchScheduler batch(0, JobBatchScheduler::kNeverFlush);
    // Without a fence from the caller an empty one is used, and the jobs depend on nothing.
    const JobFence dependency = fence != nullptr ? *fence : JobFence();
    for (int32_t i = 0; i < count; ++i)
    {
        // Each job gets its own copy of the binding and, below, of the device state, so the jobs
        // share no data that one of them could change.
        VKGraphicsJob* job = ORVEX_NEW_ALIGNED(VKGraphicsJob, kMemTempJobAlloc, 16, *m_Binding);
        job->function = function;
        job->context = contexts[i];
        job->userData = userData;
        job->core = this;
        job->saved = ORVEX_NEW(GfxDeviceState, kMemTempJobAlloc);
        // Saved anew for each job, because RunGraphicsJob deletes the copy when its job is done.
        SaveState(*job->saved);
        job->completion = completion;
        VKJobRenderState& state = job->state;
        // Vulkan allows one thread at a time to record into a command buffer, so each job needs
        // its own.
        state.commands = AcquireCommandBuffer();
        state.binding = &job->binding;
        state.renderPasses = m_RenderPassCache;
        state.constantVertexBuffer = m_ConstantVertexBuffer;
        state.imageIndex = m_CurrentImageIndex;
        state.viewport = m_Viewport;
        state.scissor = m_Scissor;
        state.scissorEnabled = m_ScissorEnabled;
        state.key = m_Key;
        state.stencilReference = m_StencilReference;
        state.textureTargetFlip = m_TextureTargetFlip;
        // The position in the list follows the job index, not the order in which the jobs finish;
        // job 0 is replayed right after the core's commands in slot 0.
        list[i + 1] = state.commands;
        JobFence done;
        batch.ScheduleJobDepends(done, &GfxDeviceVK::RunGraphicsJob, job, dependency);
        // Registers the fence with the device, so that SyncAsyncJobs waits for this job.
        AddAsyncJobFence(done);
    }

    // Queued ahead of the list: the executor may not touch the command buffers until the last job
    // has signalled.
    m_Executor->WaitForHandle(completion->semaphore);
    m_Executor->ExecuteRecorded(list, uint32_t(count + 1));
    const uint64_t frame = GetCurrentFrameNumber();
    m_CpuSemaphorePending.push_back({frame, completion});
    // Runs up to and including count, since the list has count + 1 entries: 3 jobs give 4 command
    // buffers that wait for the frame.
    for (int32_t i = 0; i <= count; ++i)
        m_RecordingPending.push_back({frame, list[i]});

    // Recording goes on here at once, inside the same pass.
    m_CurrentCommandBuffer = AcquireCommandBuffer();
    // Continues the same render pass by naming it and its framebuffer. Otherwise the new command
    // buffer stays unopened, and the next mode switch begins it.
    if (insidePass)
        m_CurrentCommandBuffer->Begin(kVKModeInsideRenderPass, m_Binding->GetRenderPass(),
                                      m_Binding->GetFramebufferState().framebuffer);
    ResetRecordedState();
    // The new command buffer has no descriptor sets bound, so the bindings made for the old one
    // are dropped as well.
    m_DescriptorBindings.Reset();
    if (list != onStack)
        ORVEX_FREE(kMemTempAlloc, list);
    // The jobs start only now, when the list is queued and the core device already has its next
    // command buffer.
    batch.KickJobs();
    // The render loops free what their jobs read (and what the jobs'
    // dependency works on) once this returns: the jobs record in parallel,
    // and this thread waits (taking jobs itself) until all of them have.
    SyncAsyncJobs();
    return 0;
}

int32_t GfxDeviceVK::GetDefaultHDRRenderTextureFormat() const
{
    return GetGraphicsCaps().defaultHDRRenderTextureFormat;
}

// --- Process-wide -----------------------------------------------------

GfxDeviceVK* GetCoreGfxDeviceVK()
{
    return s_CoreDevice;
}

// With native graphics jobs the calling thread may be recording on a context device, so its
// current device is returned; otherwise the real device. The cast is unchecked and requires that
// the device in use is a Vulkan one.
GfxDeviceVKBase* GetCurrentGfxDeviceVK()
{
    if (s_CoreDevice != nullptr && s_CoreDevice->UsesNativeGraphicsJobs())
        return static_cast<GfxDeviceVKBase*>(&GetGfxDevice());
    return static_cast<GfxDeviceVKBase*>(&GetRealGfxDevice());
}

VkDevice GetVulkanProgramDevice()
{
    return s_ProgramDevice;
}

namespace
{
// A software Vulkan device takes tens of megabytes of C heap a frame at a
// thousand draws (its copies of the per-draw state, the binned triangles) and
// frees them once the frame is drawn. With glibc's defaults each such free
// past 128 KiB of free heap top hands the top back to the system, and blocks
// past the moving mmap threshold are unmapped: the next frame faults every
// page in again, which costs more than the drawing. The device fixes the mmap
// threshold (kHeapBlockLimit) and keeps up to kResidentHeapTop of free heap
// top mapped. Those settings hold only for the main heap: a thread's heap of
// its own (glibc gives threads further arenas of 64 MiB heaps) unmaps each of
// its heaps past the first as soon as it is free again, whatever the trim
// threshold, so the driver's queue thread, which frees a frame's worth of
// state at its end, would fault tens of megabytes in again every frame. With
// the arena limit of 1 glibc makes no further arenas: the threads started from
// then on (the driver's among them) share those that exist, the main heap
// first. A GLIBC_TUNABLES that names a setting is left to rule for it.
void KeepFrameHeapResident()
{
#if defined(__GLIBC__)
    // The environment variable lists the settings that the user has chosen for glibc, and the
    // lambda finds a setting by its name in it.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const auto names = [tunables](const char* setting)
    { return tunables != nullptr && std::strstr(tunables, setting) != nullptr; };
    // The two thresholds work together, so naming either one leaves both alone. Setting them also
    // stops glibc from adjusting the mmap threshold by itself.
    if (!names("trim_threshold") && !names("mmap_threshold"))
    {
        mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
        mallopt(M_TRIM_THRESHOLD, kResidentHeapTop);
    }
    if (!names("arena_max"))
        mallopt(M_ARENA_MAX, 1);
#endif
}
} // namespace

// Starts Vulkan step by step and returns null if the library, the instance or the device is not
// available. The steps build on each other: device functions need the instance, and the fences and
// format tables need the device.
GfxDevice* CreateGfxDeviceVK()
{
    // Comes first, so that the limit on arenas already holds when the driver starts its threads.
    KeepFrameHeapResident();
    if (!LoadVulkanLibrary())
        return nullptr;
    VKContext& context = GetVKContext();
    if (CreateVulkanInstance(context) == VK_NULL_HANDLE)
        return nullptr;
    LoadVulkanDeviceFunctions(context.instance);
    if (!CreateVulkanDevice(context))
    {
        // The instance exists by now and would stay behind if only the device creation failed, so
        // the context is taken down before returning.
        DestroyVulkanContext(context);
        return nullptr;
    }
    // The fences must exist before the core device does, because its submissions and its teardown
    // ask for the current frame's fence.
    InitFrameFences(context.device, kFramesInFlight);
    InitVulkanFormatProperties(context.physicalDevice);
    PrintVulkanCaps(GetGraphicsCaps(), context);
    const bool graphicsJobs = GetGfxDeviceHooks().getGraphicsJobs();
    GfxDevice* device = ORVEX_NEW_ALIGNED(GfxDeviceVK, kMemGfxDevice, 16, kMemGfxDevice, &context, graphicsJobs);
    // Published only after the constructor has returned.
    s_ProgramDevice = context.device;
    return device;
}

// Packs its arguments into the parameter record and resets the core device's swap chain. Without a
// core device the result is false.
bool InitializeOrResetSwapChain(void* window, int32_t passThrough0, int32_t passThrough1, int32_t width, int32_t height,
                                int32_t refreshRate, bool exclusive, bool stereo, uint32_t vSyncCount, uint32_t samples)
{
    ConsolePrintf("InitializeOrResetSwapChain %dx%d samples=%d\n", width, height, static_cast<int32_t>(samples));
    SwapChainParams params = {};
    params.window = window;
    // Both values go into the record unchanged; SwitchResolutionOnDevice puts the back-buffer
    // width and height here.
    params.passThrough[0] = passThrough0;
    params.passThrough[1] = passThrough1;
    params.width = width;
    params.height = height;
    params.refreshRate = refreshRate;
    params.exclusive = exclusive ? 1 : 0;
    params.stereo = stereo ? 1 : 0;
    params.vSyncCount = vSyncCount;
    params.samples = samples;
    GfxDeviceVK* device = GetCoreGfxDeviceVK();
    return device != nullptr && device->ResetSwapChain(params);
}

namespace
{
// Both arguments of the factory signature are ignored; the device takes its settings from the
// hooks and the graphics caps.
GfxDevice* FactoryVulkan(int32_t, uint32_t)
{
    return CreateGfxDeviceVK();
}

// The screen code's switch and resize, once a core device exists.
bool SwitchResolutionOnDevice(const SwitchResolutionArgs& args)
{
    // Without a core device there is no swap chain to switch, and that counts as success so the
    // screen code can go on.
    if (GetCoreGfxDeviceVK() == nullptr)
        return true;
    // The sample count is passed as 1, so a switch of resolution sets the back buffer to a single
    // sample.
    const bool reset = InitializeOrResetSwapChain(args.window, args.backBufferWidth, args.backBufferHeight, args.width,
                                                  args.height, args.refreshRate, args.exclusive, args.stereo,
                                                  static_cast<uint32_t>(args.vSyncCount), 1);
    // A window that no window system shows (batch mode, no display) has no
    // surface by design: the device renders off-screen and the switch stands.
    void* display = nullptr;
    uint64_t xWindow = 0;
    // A failed reset is an error only if the window has a native X window. For 1920x1080 in batch
    // mode the reset returns false, the hook finds no window, and the result is still true.
    return reset || !GetGfxDeviceHooks().getNativeXWindow(args.window, &display, &xWindow);
}

// Takes the parameters of the last reset and changes only the size, so window, vertical sync and
// sample count stay as they were.
void ResizeSwapChainOnDevice(int32_t width, int32_t height)
{
    GfxDeviceVK* device = GetCoreGfxDeviceVK();
    if (device == nullptr)
        return;
    SwapChainParams params = device->GetSwapChain().GetParams();
    params.width = width;
    params.height = height;
    device->ResetSwapChain(params);
}

// Has static lifetime because InstallVulkanGfxDeviceFactory registers its address.
const VulkanScreenEntry kScreenEntry = {&SwitchResolutionOnDevice, &ResizeSwapChainOnDevice};
} // namespace

// Registers the device factory, the screen functions and the program factory together. The device
// itself is created later, when the factory is called; the function after this one takes all three
// back.
void InstallVulkanGfxDeviceFactory()
{
    SetGfxDeviceFactory(kGfxRendererVulkan, &FactoryVulkan);
    SetVulkanScreenEntry(&kScreenEntry);
    InstallVulkanGpuProgramFactory();
}

void UninstallVulkanGfxDeviceFactory()
{
    SetGfxDeviceFactory(kGfxRendererVulkan, nullptr);
    SetVulkanScreenEntry(nullptr);
    UninstallVulkanGpuProgramFactory();
}

// Vertex and index buffers.

namespace
{
constexpr int32_t kMapNoIntent = 0;
constexpr int32_t kMapRead = 1;

// An unchecked cast: the buffer must have been made by this backend's CreateBuffer.
VKGfxBuffer* AsVKBuffer(GfxBuffer* buffer)
{
    return static_cast<VKGfxBuffer*>(buffer);
}
} // namespace

// Context devices forward creation, update and deletion to the core device, which guards them with
// m_BufferMutex. That makes these three usable from graphics jobs; without a core device nothing
// is created.
GfxBuffer* GfxDeviceVKBase::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags)
{
    GfxDeviceVK* core = GetCoreGfxDeviceVK();
    return core != nullptr ? core->CreateBuffer(desc, data, flags) : nullptr;
}

void GfxDeviceVKBase::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (GfxDeviceVK* core = GetCoreGfxDeviceVK())
        core->UpdateBuffer(buffer, data, flags);
}

void GfxDeviceVKBase::DeleteBuffer(GfxBuffer* buffer)
{
    if (GfxDeviceVK* core = GetCoreGfxDeviceVK())
        core->DeleteBuffer(buffer);
}

// Returns a pointer into the mapped buffer for writing size bytes at offset, or null if there is
// no buffer or the range does not fit. EndBufferWrite has to follow so that the bytes are flushed.
// This one works on the buffer directly instead of going through the core device.
void* GfxDeviceVKBase::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    VKGfxBuffer* vk = AsVKBuffer(buffer);
    // A dynamic buffer in flight gets a new version for a write at offset 0 but keeps the old one
    // at offset 256, since data in front of that may still be needed. A buffer that is not dynamic
    // gets a new version in either case.
    const bool usable = vk->current != nullptr && vk->current->GetHandle() != VK_NULL_HANDLE;
    // A dynamic buffer written behind data already submitted keeps its
    // version; anything else the GPU may still read gets a new one.
    if (!usable || (vk->current->IsInFlight() && (!vk->IsDynamic() || offset == 0)))
        vk->NewVersion();
    // The new version can fail to be allocated, so the pointer is tested again after NewVersion.
    if (vk->current == nullptr)
    {
        ConsolePrintf("Vulkan: attempting to map a null buffer\n");
        return nullptr;
    }
    // Compares with the space left instead of adding offset and size, because a sum could wrap
    // around. In a buffer of 128 bytes, offset 60 leaves 68, so a size of 100 is refused.
    if (offset > vk->current->GetSize() || size > vk->current->GetSize() - offset)
        return nullptr;
    // The buffer is mapped from its start, so the offset is added to the result here.
    uint8_t* mapped = static_cast<uint8_t*>(vk->current->Map(kMapNoIntent));
    return mapped != nullptr ? mapped + offset : nullptr;
}

// Flushes the whole buffer whatever the number of bytes written; the size argument is not used.
void GfxDeviceVKBase::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    if (buffer != nullptr && AsVKBuffer(buffer)->current != nullptr)
        AsVKBuffer(buffer)->current->FlushAll();
}

// Returns the frame's upload command buffer, open for recording. CreateBuffer and UpdateBuffer
// call it with m_BufferMutex held, as several threads can upload at once and EndCommandBuffers
// takes the buffer away under the same mutex.
VKCommandBuffer* GfxDeviceVK::GetUploadCommandBuffer()
{
    if (m_UploadCommandBuffer == nullptr)
        m_UploadCommandBuffer = AcquireUploadCommandBuffer();
    if (!m_UploadCommandBuffer->HasOpenBuffer())
        m_UploadCommandBuffer->Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE);
    return m_UploadCommandBuffer;
}

// Creates a buffer and, if data is given, its first version with that content. Without data no
// version is made yet; BeginBufferWrite or UpdateBuffer then makes it.
GfxBuffer* GfxDeviceVK::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t)
{
    Mutex::AutoLock lock(m_BufferMutex);
    // On a device with a heap that is not device-local, buffers are placed in device memory and
    // filled through the upload command buffer. Otherwise no such command buffer is needed, and
    // null is passed on.
    const bool deviceLocal = GetGraphicsCaps().vkHasNonLocalHeap;
    VKCommandBuffer* upload = deviceLocal ? GetUploadCommandBuffer() : nullptr;
    VKGfxBuffer* buffer =
        ORVEX_NEW_ALIGNED(VKGfxBuffer, kMemGfxDevice, 16, desc, *m_BufferManager, *m_ReleaseQueue, deviceLocal);
    if (data != nullptr && buffer->NewVersion())
        buffer->current->WriteData(data, static_cast<uint64_t>(desc.size), 0, upload, *m_BufferManager,
                                   *m_ReleaseQueue);
    RegisterBuffer(buffer);
    return buffer;
}

// Replaces the whole content. The GPU may still read the old version, so a new one is made unless
// the current one can be overwritten.
void GfxDeviceVK::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    Mutex::AutoLock lock(m_BufferMutex);
    VKGfxBuffer* vk = AsVKBuffer(buffer);
    VKCommandBuffer* upload = GetGraphicsCaps().vkHasNonLocalHeap ? GetUploadCommandBuffer() : nullptr;
    // Overwriting in place needs a valid buffer, a usage of 1 or 2, and no GPU work in flight on
    // it. If one of these fails, draws already recorded keep the old version and its data.
    const bool keep = vk->current != nullptr && vk->current->GetHandle() != VK_NULL_HANDLE &&
                      (vk->desc.usage == 1 || vk->desc.usage == 2) && !vk->current->IsInFlight();
    if (!keep)
        vk->NewVersion();
    if (vk->current != nullptr && data != nullptr)
        vk->current->WriteData(data, static_cast<uint64_t>(vk->desc.size), 0, upload, *m_BufferManager,
                               *m_ReleaseQueue);
}

void GfxDeviceVK::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    Mutex::AutoLock lock(m_BufferMutex);
    // Taken out of the device's register before the deletion, so the register does not hold a
    // pointer to a deleted buffer.
    UnregisterBuffer(buffer);
    VKGfxBuffer* vk = AsVKBuffer(buffer);
    ORVEX_DELETE(vk, kMemGfxDevice);
}

// Compute buffers.

VKComputeBuffer* GfxDeviceVK::FindComputeBuffer(ComputeBufferID id)
{
    // The lock protects the map during the lookup. It does not cover the use of the returned
    // pointer, which is valid until the buffer is destroyed or replaced under the same id.
    Mutex::AutoLock lock(m_ComputeBufferMutex);
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// Creates a buffer of count * stride bytes under the given id. An id already in use has its old
// buffer released and replaced.
void GfxDeviceVK::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    // Rejects zero values and a product that would not fit in size_t. The test divides, because
    // the multiplication itself could wrap around and come out small.
    if (id == 0 || count == 0 || stride == 0 || count > SIZE_MAX / stride)
        return;
    VKComputeBuffer* buffer =
        ORVEX_NEW_ALIGNED(VKComputeBuffer, kMemGfxDevice, 16, count * stride, flags, *m_BufferManager);
    {
        Mutex::AutoLock lock(m_ComputeBufferMutex);
        // A reference to the map entry: a new id yields a null slot, a known one the buffer to be
        // replaced.
        VKComputeBuffer*& slot = m_ComputeBuffers[id];
        if (slot != nullptr)
        {
            slot->Release(*m_ReleaseQueue);
            ORVEX_DELETE(slot, kMemGfxDevice);
        }
        slot = buffer;
    }
    // Called outside the locked block, because SetComputeBufferData looks the buffer up again and
    // takes the same mutex.
    SetComputeBufferData(id, nullptr, count * stride, 0);
}

namespace
{
// A program on the release queue: its pipelines, layouts and modules stay
// until the frames that may have recorded draws with it have completed.
class ReleasedGpuProgram final : public FrameTrackedObject
{
public:
    explicit ReleasedGpuProgram(GpuProgramVK* program) : m_Program(program) {}
    // Runs when the release queue lets go of the object, and only that deletes the program itself.
    ~ReleasedGpuProgram() override { DeleteGpuProgramVK(m_Program); }

private:
    GpuProgramVK* m_Program;
};
} // namespace

// Deletes a Vulkan program at once if it was never drawn with, and otherwise hands it to the
// release queue. Programs of other kinds go to the base class.
void GfxDeviceVK::DestroyGpuProgram(GpuProgram* program)
{
    GpuProgramVK* own = dynamic_cast<GpuProgramVK*>(program);
    if (own == nullptr)
    {
        GfxDeviceVKBase::DestroyGpuProgram(program);
        return;
    }
    // Draws with it need one of its pipelines: without any, no recorded
    // command refers to it. With one, the frame being recorded may hold draws
    // with it, and earlier frames may still run on the GPU.
    bool drawn = false;
    // The callback ignores the entries; a single call is enough to show that at least one pipeline
    // exists.
    own->GetPipelines().ForEach([&drawn](const VKPipelineKey&, uint64_t) { drawn = true; });
    if (!drawn)
    {
        DeleteGpuProgramVK(own);
        return;
    }
    ReleasedGpuProgram* released = ORVEX_NEW(ReleasedGpuProgram, kMemGfxDevice, own);
    // Marked as used before the release, so the queue holds it back for the frame now being
    // recorded as well as for the earlier ones.
    released->MarkUsed();
    released->Release(*m_ReleaseQueue);
}

// The handle given to the caller is the program's pointer as an integer. The other compute methods
// cast it back and treat 0 as no program.
intptr_t GfxDeviceVK::CreateComputeProgram(const uint8_t* code, size_t size)
{
    return reinterpret_cast<intptr_t>(CreateComputeProgramVK(m_Context->device, code, size));
}

// Stores which binding each kernel resource uses. PrepareDispatch builds the pipeline from this
// description, so the call belongs before the first dispatch.
void GfxDeviceVK::QueryComputeProgramInfo(intptr_t program, const ComputeKernelResources& resources)
{
    if (ComputeProgramVK* own = reinterpret_cast<ComputeProgramVK*>(program))
        own->SetBindingDesc(MakeVKComputeBindingDesc(resources));
}

// No Vulkan object stands behind these buffers; their data goes into the constant ring at each
// update. The handles are index plus one, so three buffers get 1, 2 and 3 and none of them looks
// like null.
void GfxDeviceVK::CreateComputeConstantBuffers(int32_t count, const uint32_t*, void* out)
{
    for (int32_t i = 0; out != nullptr && i < count; ++i)
        static_cast<void**>(out)[i] = reinterpret_cast<void*>(intptr_t(i + 1));
}

// Nothing has to be released, so the handles are just cleared.
void GfxDeviceVK::DestroyComputeConstantBuffers(int32_t count, void* buffers)
{
    for (int32_t i = 0; buffers != nullptr && i < count; ++i)
        static_cast<void**>(buffers)[i] = nullptr;
}

// Binds textures, input buffers and output buffers for the next dispatch. Bindings left from the
// last one are dropped first. Resources that are not found are passed over, and their slot stays
// unbound.
void GfxDeviceVK::UpdateComputeResources(const ComputeResourceUpdate& update)
{
    m_ComputeBindings.ForgetOtherBindings();
    // Vulkan allows neither a dispatch nor most barriers inside a render pass, so the pass ends
    // before any access is tracked.
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    VKCommandBuffer& commands = *m_CurrentCommandBuffer;
    for (int32_t i = 0; update.textureIds != nullptr && update.textureBindPoints != nullptr && i < update.textureCount;
         ++i)
    {
        VKTexture* texture = update.textureIds[i] != 0 ? m_ImageManager->FindTexture(int32_t(update.textureIds[i]))
                                                       : nullptr;
        if (texture == nullptr)
            continue;
        const uint32_t word = uint32_t(update.textureBindPoints[i]);
        // A sampler entry on the texture's binding picks a predefined
        // sampler; otherwise the texture's own.
        VKSampler* sampler = texture->GetSampler();
        // The low 16 bits of an entry are the binding and the high 16 bits the sampler code:
        // 0x00020005 puts predefined sampler 2 on binding 5. The first entry that matches the
        // texture's binding decides.
        for (int32_t s = 0; update.samplers != nullptr && s < update.samplerCount; ++s)
            if ((update.samplers[s] & 0xFFFFu) == VKBindingNumber(word))
            {
                if (VKSampler* predefined = GetPredefinedSampler(update.samplers[s] >> 16))
                    sampler = predefined;
                break;
            }
        if (sampler == nullptr)
            continue;
        // Marked as used so that the sampler stays alive until the frame with this dispatch has
        // completed.
        sampler->MarkUsed();
        m_ComputeBindings.SetSampledImage(*texture, word, sampler->sampler, commands);
    }
    for (int32_t i = 0; i < update.inBufferCount; ++i)
    {
        VKComputeBuffer* buffer = FindComputeBuffer(update.inBufferIds[i]);
        if (buffer == nullptr || buffer->buffer == nullptr)
            continue;
        const uint32_t word = uint32_t(update.inBufferBindPoints[i]);
        // Records the read in the stages that the binding names, so that earlier writes to the
        // buffer are visible to the shader.
        TrackBufferAccess(commands, buffer->buffer->GetHandle(), buffer->buffer->access, VKBindingPipelineStages(word),
                          VK_ACCESS_SHADER_READ_BIT);
        m_ComputeBindings.SetBufferDescriptor(*buffer->buffer, word);
    }
    for (int32_t i = 0; i < update.outCount; ++i)
    {
        // The sign distinguishes the two kinds of output: negative values are textures and have
        // their marker bit removed below, the others are buffers.
        const int32_t value = int32_t(update.outBindPoints[i]);
        // Negative values name textures, bound as storage images.
        if (value < 0)
        {
            const TextureID id = update.outTextureIds != nullptr ? update.outTextureIds[i] : 0;
            if (VKTexture* texture = id != 0 ? m_ImageManager->FindTexture(int32_t(id)) : nullptr)
                m_ComputeBindings.SetStorageImage(*texture, uint32_t(value) & ~kComputeBindPointTextureBit, commands);
            continue;
        }
        VKComputeBuffer* buffer = FindComputeBuffer(update.outBufferIds[i]);
        if (buffer == nullptr || buffer->buffer == nullptr)
            continue;
        const uint32_t word = uint32_t(value);
        // Outputs are tracked as read and written, because a shader may do both with a storage
        // buffer.
        const VkAccessFlags access = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        TrackBufferAccess(commands, buffer->buffer->GetHandle(), buffer->buffer->access, VKBindingPipelineStages(word),
                          access);
        m_ComputeBindings.SetBufferDescriptor(*buffer->buffer, word);
        // A buffer with a counter takes two bindings: its data at the given word and the counter
        // at the next one.
        if (buffer->counter != nullptr)
        {
            TrackBufferAccess(commands, buffer->counter->GetHandle(), buffer->counter->access,
                              VKBindingPipelineStages(word), access);
            m_ComputeBindings.SetBufferDescriptor(*buffer->counter, word + 1);
        }
    }
}

// Copies the constant data of a dispatch into the ring and binds the copies. Each update gets new
// ranges, so dispatches recorded earlier keep the values they were given.
void GfxDeviceVK::UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update)
{
    m_ComputeBindings.ForgetUniformBuffers();
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    for (int32_t i = 0; i < update.count; ++i)
    {
        // A bind point of -1 marks a constant buffer that the kernel does not use.
        if (update.bindPoints == nullptr || update.bindPoints[i] == -1 || update.sizes == nullptr ||
            update.offsets == nullptr || update.data == nullptr)
            continue;
        // The sum in the test below is formed in 64 bits: offset 4294967280 plus size 32 gives
        // 4294967312 and is refused, while in 32 bits it would wrap around to 16 and pass.
        const uint32_t size = update.sizes[i];
        // Game data names the ranges: nothing past the data is read.
        if (size == 0 || uint64_t(update.offsets[i]) + size > update.dataSize)
            continue;
        // The ring may have no room; the range then has no address, and this buffer is left out
        // instead of being written.
        const VKUploadAllocation range = m_ConstantRing->Allocate(size, m_CurrentCommandBuffer);
        if (range.address == nullptr)
            continue;
        std::memcpy(range.address, update.data + update.offsets[i], size);
        m_ComputeBindings.SetUniformBuffer(range.buffer, range.offset, size, uint32_t(update.bindPoints[i]),
                                           range.address);
    }
}

// Gets everything ready for a dispatch: pipeline, set layouts and descriptor sets. Returns the
// open command buffer, or null if the dispatch cannot take place. Resources and constants must
// have been set beforehand, since the descriptors are written from them here.
VkCommandBuffer GfxDeviceVK::PrepareDispatch(intptr_t handle)
{
    ComputeProgramVK* program = reinterpret_cast<ComputeProgramVK*>(handle);
    if (program == nullptr)
        return VK_NULL_HANDLE;
    // Fetched before the mode switch, so a program without a pipeline leaves an open render pass
    // undisturbed.
    const VkPipeline pipeline = program->GetPipeline(program->GetBindingDesc());
    if (pipeline == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    VkCommandBuffer commands = m_CurrentCommandBuffer->GetOpenBuffer();
    if (commands == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    // The compute bindings are shared by all programs, so they get the layouts of this one before
    // the sets are bound.
    for (uint32_t set = 0; set < program->GetSetCount(); ++set)
        m_ComputeBindings.SetSetLayout(int(set), program->GetSetLayout(int(set)), 15, program->GetDescriptorCounts(int(set)),
                                       program->GetBindingTypes(int(set)));
    m_ComputeBindings.SetPipelineLayout(program->GetPipelineLayout(), program->GetSetCount());
    VKCommandBindTarget target(commands);
    m_ComputeBindings.BindForDraw(target, *program);
    return commands;
}

void GfxDeviceVK::DispatchComputeProgram(intptr_t handle, int32_t x, int32_t y, int32_t z)
{
    const VkCommandBuffer commands = PrepareDispatch(handle);
    if (commands != VK_NULL_HANDLE)
        vkCmdDispatch(commands, uint32_t(x), uint32_t(y), uint32_t(z));
}

// Takes the group counts from a buffer that the GPU may have written itself. The buffer is checked
// before PrepareDispatch, so a missing one records nothing.
void GfxDeviceVK::DispatchComputeProgramIndirect(intptr_t handle, ComputeBufferID arguments, uint32_t offset)
{
    VKComputeBuffer* buffer = FindComputeBuffer(arguments);
    if (buffer == nullptr || buffer->buffer == nullptr)
        return;
    const VkCommandBuffer commands = PrepareDispatch(handle);
    if (commands == VK_NULL_HANDLE)
        return;
    // Shader writes to the arguments must be finished and visible before the indirect stage reads
    // them. The barrier follows PrepareDispatch, which has made sure that recording is outside a
    // pass.
    TrackBufferAccess(*m_CurrentCommandBuffer, buffer->buffer->GetHandle(), buffer->buffer->access,
                      VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    buffer->buffer->MarkUsed();
    vkCmdDispatchIndirect(commands, buffer->buffer->GetHandle(), offset);
}

void GfxDeviceVK::DestroyComputeProgram(intptr_t& program)
{
    DeleteComputeProgramVK(reinterpret_cast<ComputeProgramVK*>(program));
    // The handle is passed by reference and set to 0, so a later dispatch with it is turned down
    // by PrepareDispatch.
    program = 0;
}

// Removes the buffer from the map under the lock and releases it afterwards. From then on no
// lookup finds it, while the release queue keeps its memory until the GPU is done.
void GfxDeviceVK::DestroyComputeBuffer(ComputeBufferID id)
{
    VKComputeBuffer* buffer = nullptr;
    {
        Mutex::AutoLock lock(m_ComputeBufferMutex);
        auto found = m_ComputeBuffers.find(id);
        if (found == m_ComputeBuffers.end())
            return;
        buffer = found->second;
        m_ComputeBuffers.erase(found);
    }
    buffer->Release(*m_ReleaseQueue);
    ORVEX_DELETE(buffer, kMemGfxDevice);
}

namespace
{
// Host stage and access for host-visible memory, else transfer.
void TrackWrite(VKCommandBuffer& commands, VKBuffer& buffer)
{
    const bool host = buffer.IsHostVisible();
    TrackBufferAccess(commands, buffer.GetHandle(), buffer.access,
                      host ? VK_PIPELINE_STAGE_HOST_BIT : VK_PIPELINE_STAGE_TRANSFER_BIT,
                      host ? VK_ACCESS_HOST_WRITE_BIT : VK_ACCESS_TRANSFER_WRITE_BIT);
}
} // namespace

// Writes into a compute buffer in the order of the recorded commands. The access is tracked first,
// so earlier shader work on the buffer is finished before the write. An unknown id is ignored.
void GfxDeviceVK::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    VKComputeBuffer* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || buffer->buffer == nullptr)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    TrackWrite(*m_CurrentCommandBuffer, *buffer->buffer);
    buffer->buffer->WriteData(data, size, offset, m_CurrentCommandBuffer, *m_BufferManager, *m_ReleaseQueue);
}

// Makes what was drawn into colour and depth targets visible to shaders and to later passes. The
// pass has to end first, since this barrier is meant to stand between passes. With nothing
// recorded there is nothing to wait for.
void GfxDeviceVK::RenderTargetBarrier()
{
    if (m_CurrentCommandBuffer == nullptr)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    VkMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // Waits from the last stages that write targets to the first ones that can read them: vertex
    // and fragment shaders, the early depth test and the colour output.
    m_CurrentCommandBuffer->MemoryBarriers(
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
        VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
        1, &barrier);
}

// The counter is a buffer of its own beside the data and holds one 32-bit value. Buffers without a
// counter are ignored.
void GfxDeviceVK::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    VKComputeBuffer* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || buffer->counter == nullptr)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    TrackWrite(*m_CurrentCommandBuffer, *buffer->counter);
    buffer->counter->WriteData(&value, sizeof(value), 0, m_CurrentCommandBuffer, *m_BufferManager, *m_ReleaseQueue);
}

// Binds a compute buffer as a shader input of ordinary draws. It goes into the draw bindings, not
// the compute ones, and takes effect when the next draw binds its descriptors.
void GfxDeviceVK::BindComputeBufferForDraw(uint32_t word, ComputeBufferID id)
{
    VKComputeBuffer* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || buffer->buffer == nullptr)
        return;
    if (m_CurrentCommandBuffer != nullptr)
        TrackBufferAccess(*m_CurrentCommandBuffer, buffer->buffer->GetHandle(), buffer->buffer->access,
                          VKBindingPipelineStages(word), VK_ACCESS_SHADER_READ_BIT);
    m_DescriptorBindings.SetBufferDescriptor(*buffer->buffer, word);
}

void GfxDeviceVK::SetTextures(int32_t, int32_t count, const TextureBinding* bindings)
{
    if (count <= 0 || bindings == nullptr)
        return;
    // Binding a texture can record a layout change, so a command buffer is needed, though its mode
    // is left as it is.
    if (m_CurrentCommandBuffer == nullptr)
        m_CurrentCommandBuffer = AcquireCommandBuffer();
    BindTexturesById(count, bindings, *m_CurrentCommandBuffer);
}

void GfxDeviceVK::BindTexturesById(int32_t count, const TextureBinding* bindings, VKCommandBuffer& commands)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const TextureBinding& binding = bindings[i];
        VKTexture* texture = binding.textureId != 0 ? m_ImageManager->FindTexture(int32_t(binding.textureId)) : nullptr;
        // Unknown textures and those without a sampler are passed over, because a sampled image is
        // bound together with its sampler.
        if (texture == nullptr || texture->GetSampler() == nullptr)
            continue;
        m_DescriptorBindings.SetSampledImage(*texture, VKTextureBindingWord(binding), texture->GetSampler()->sampler,
                                             commands);
    }
}

// Copies the 4-byte counter of one buffer into the data of another on the GPU, so the count can
// serve as an argument of an indirect call without a wait.
void GfxDeviceVK::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    VKComputeBuffer* from = FindComputeBuffer(source);
    VKComputeBuffer* to = FindComputeBuffer(destination);
    // The size is tested first, so that subtracting 4 cannot wrap around. A destination of 16
    // bytes accepts an offset of 12 and refuses 13.
    if (from == nullptr || from->counter == nullptr || to == nullptr || to->buffer == nullptr ||
        to->buffer->GetSize() < 4 || offset > to->buffer->GetSize() - 4)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    TrackBufferAccess(*m_CurrentCommandBuffer, to->buffer->GetHandle(), to->buffer->access,
                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    TrackBufferAccess(*m_CurrentCommandBuffer, from->counter->GetHandle(), from->counter->access,
                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    VkBufferCopy region = {};
    region.srcOffset = 0;
    region.dstOffset = offset;
    region.size = 4;
    m_CurrentCommandBuffer->CopyBuffer(from->counter->GetHandle(), to->buffer->GetHandle(), 1, &region);
    // Both buffers are marked, so that destroying either one afterwards does not free it before
    // the copy has run.
    from->counter->MarkUsed();
    to->buffer->MarkUsed();
}

// Reads data back to the CPU and blocks until the GPU has finished all recorded work. Memory the
// CPU can map is read directly; other memory is first copied into a temporary buffer.
void GfxDeviceVK::GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
{
    VKComputeBuffer* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || buffer->buffer == nullptr || out == nullptr || size == 0)
        return;
    VKBuffer& main = *buffer->buffer;
    if (offset >= main.GetSize())
        return;
    // Cuts the request off at the end of the buffer: with 100 bytes, offset 80 and size 64, 20
    // bytes are copied. The rest of the output is left untouched.
    const size_t count = size < main.GetSize() - offset ? size : static_cast<size_t>(main.GetSize() - offset);
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    VKBuffer* source = &main;
    size_t sourceOffset = offset;
    VKBuffer* readback = nullptr;
    if (main.IsHostVisible())
        TrackBufferAccess(*m_CurrentCommandBuffer, main.GetHandle(), main.access, VK_PIPELINE_STAGE_HOST_BIT,
                          VK_ACCESS_HOST_READ_BIT);
    else
    {
        // Holds just the requested part, so the data starts at 0 there; sourceOffset is changed to
        // match after the copy is recorded.
        readback =
            m_BufferManager->CreateBuffer(count, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (readback == nullptr)
            return;
        TrackBufferAccess(*m_CurrentCommandBuffer, main.GetHandle(), main.access, VK_PIPELINE_STAGE_TRANSFER_BIT,
                          VK_ACCESS_TRANSFER_READ_BIT);
        VkBufferCopy region = {};
        region.srcOffset = offset;
        region.dstOffset = 0;
        region.size = count;
        m_CurrentCommandBuffer->CopyBuffer(main.GetHandle(), readback->GetHandle(), 1, &region);
        main.MarkUsed();
        source = readback;
        sourceOffset = 0;
    }
    // The read waits for everything recorded so far.
    FinishRendering();
    // The GPU is done by now, so the mapped memory holds the final contents.
    const uint8_t* mapped = static_cast<const uint8_t*>(source->Map(kMapRead));
    if (mapped != nullptr)
        std::memcpy(out, mapped + sourceOffset, count);
    source->Unmap(kMapRead);
    // The temporary buffer can be deleted directly, as the wait above has completed the only
    // commands that used it.
    if (readback != nullptr)
        ORVEX_DELETE(readback, kMemGfxDevice);
}

// Hands out the VkBuffer handle itself. The device remains its owner, and the handle ends with the
// compute buffer.
void* GfxDeviceVK::GetNativeComputeBufferPtr(ComputeBufferID id)
{
    VKComputeBuffer* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || buffer->buffer == nullptr)
        return nullptr;
    return buffer->buffer->GetHandle();
}
