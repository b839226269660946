/*
 * Holds the part of a graphics device that does not depend on the graphics API, along with the
 * process-wide record of which device is in use. Matrix setters keep the shader-visible built-in
 * values current and mark what changed, while surface, program and geometry calls do the shared
 * bookkeeping and leave API work to overridable functions. Three pointers steer access: the main
 * device, the real device behind a client, and a per-thread device, with fallbacks between them.
 * Lists of job fences and live buffers tie asynchronous work and buffer lifetime to the device.
 * Work still running is waited for before the objects it may use are freed.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/ThreadLocalValue.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Internal/GeometryState.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

// Fences collected by AddAsyncJobFence and waited for by SyncAsyncJobs, which leaves the list
// empty.
struct GfxDevice::AsyncFences
{
    explicit AsyncFences(MemoryLabel label) : fences(label) {}
    dynamic_array<JobFence> fences;
};

namespace
{
GfxDevice* g_MainDevice = nullptr;
// Null while no separate real device is set; the thread check and the projection conversion then
// fall back to the device at hand.
GfxDevice* g_RealDevice = nullptr;
ThreadId g_RealDeviceOwner = 0;
int32_t g_ThreadingMode = kGfxThreadingNone;
// One lock shared by all devices, taken just while a device's geometry buffer is first created.
Mutex g_DynamicGeometryBufferLock;

ThreadLocalValue& DeviceSlot()
{
    // Built on first use, so the slot exists even for a caller that runs during static
    // initialisation.
    static ThreadLocalValue slot;
    return slot;
}

// Stereo kinds in storage order 0, 1, 2, 3, 16, 17, 4, 5; -1 for the rest.
int StereoSlot(int32_t kind)
{
    switch (kind)
    {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    case 16:
        return 4;
    case 17:
        return 5;
    case 4:
        return 6;
    case 5:
        return 7;
    default:
        return -1;
    }
}

// The device whose API decides the projection conversion: the real device
// behind a client, else the device itself.
const GfxDevice& ProjectionConverter(const GfxDevice* self)
{
    return g_RealDevice != nullptr ? *g_RealDevice : *self;
}

void ReleaseCounted(GfxRefCountedObject* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    // The atomic decrement lets exactly one thread see the count reach 0 and delete. Its
    // acquire-release order makes writes by the other holders visible to that thread before the
    // destructor runs.
    if (__atomic_sub_fetch(&object->refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(object, label);
}
} // namespace

// --- BuiltinShaderParamValues and GfxDeviceStats ----------------------------

void BuiltinShaderParamValues::Reset()
{
    for (Vector4f& v : vectors)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (Matrix4x4f& m : matrices)
        m.SetZero();
    // Must follow the zeroing loop above, which would wipe it. The eight light positions end as
    // (1, 0, 0, 0).
    for (int i = 0; i < 8; ++i)
        vectors[kBuiltinVectorLightPosition0 + i].x = 1.0f;
    for (BuiltinTextureValue& t : textures)
        t = BuiltinTextureValue();
}

void GfxDeviceStats::SetScreenParams(int32_t width, int32_t height, int32_t depthBytes, int32_t colorBytes,
                                     int32_t extraBytes)
{
    screen.width = width;
    screen.height = height;
    // A negative byte count keeps the earlier value, so a caller can change the size alone. For
    // example, 1920 x 1080 with 4 colour, 4 depth and 0 extra bytes gives a total of 16588800.
    if (colorBytes >= 0)
        screen.colorBytes = colorBytes;
    if (depthBytes >= 0)
        screen.depthBytes = depthBytes;
    if (extraBytes >= 0)
        screen.extraBytes = extraBytes;
    screen.total = width * height * (screen.colorBytes + screen.depthBytes + screen.extraBytes);
}

void GfxDeviceStats::ResetFrame()
{
    // The screen figures are left alone, since they describe the target and not one frame.
    counters = Counters();
    recording = false;
    startTime = 0.0;
    frameTime = 0.0;
    renderTime = 0.0;
    batchingTime = 0.0;
    clearTime = 0.0;
}

void GfxDeviceStats::BeginFrameStats(double now)
{
    recording = true;
    startTime = now;
}

void GfxDeviceStats::EndFrameStats(double now)
{
    recording = false;
    // Times add up over several begin/end pairs until a reset. EndRenderStats measures from the
    // same start but leaves recording on, so it can be called inside an open frame.
    frameTime += now - startTime;
}

void GfxDeviceStats::EndRenderStats(double now)
{
    renderTime += now - startTime;
}

void GfxDeviceStats::ResetClientStats()
{
    // Unlike ResetFrame, this leaves `recording` and the batching time as they are, so it can run
    // in the middle of a recorded frame.
    startTime = 0.0;
    frameTime = 0.0;
    renderTime = 0.0;
    clearTime = 0.0;
    counters = Counters();
}

void GfxDeviceStats::CopyAllFrom(const GfxDeviceStats& other)
{
    // Neither the screen figures nor the recording flag are copied; SaveFrameStats and
    // RestoreFrameStats copy the screen themselves.
    counters = other.counters;
    CopyTimesFrom(other);
}

void GfxDeviceStats::CopyTimesFrom(const GfxDeviceStats& other)
{
    startTime = other.startTime;
    frameTime = other.frameTime;
    renderTime = other.renderTime;
    batchingTime = other.batchingTime;
    clearTime = other.clearTime;
}

void GfxDeviceStats::AddDynamicBatch(int32_t meshes, uint32_t triangles, uint32_t vertices, double seconds)
{
    if (!recording)
        return;
    counters.batches += 1;
    counters.batchedDrawCalls += meshes;
    // The counters are signed, so a larger unsigned count is capped before the cast and cannot
    // turn negative.
    counters.batchedTriangles += static_cast<int32_t>(std::min<uint32_t>(triangles, INT32_MAX));
    counters.batchedVertices += static_cast<int32_t>(std::min<uint32_t>(vertices, INT32_MAX));
    batchingTime += seconds;
}

void GfxDeviceStats::AddClearTime(double seconds)
{
    if (recording)
        clearTime += seconds;
}

void GfxDeviceStats::AddShadowCasters(int32_t count)
{
    if (recording)
        counters.shadowCasters += count;
}

double EngineSeconds()
{
    // Seconds since the first call, which itself answers nearly 0. The steady clock does not jump
    // when the system time is changed.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- Construction ----------------------------------------------------------

GfxDevice::GfxDevice(MemoryLabel label) : m_MemoryLabel(label)
{
    static std::atomic<uint32_t> s_NextSerial{1};
    m_Serial = s_NextSerial.fetch_add(1);
    m_AsyncFences = ORVEX_NEW(AsyncFences, label, label);
    m_Immediate = ORVEX_NEW(ImmediateModeState, kMemGfxDevice);
    m_GeometryJobs = ORVEX_NEW(GeometryJobs, kMemGfxDevice, label);
    m_LiveBuffers = ORVEX_NEW(GfxBufferLink, kMemGfxDevice);
    // The head links to itself, which makes an empty ring. Inserting and removing then need no
    // special case for the first or last buffer.
    m_LiveBuffers->prev = m_LiveBuffers;
    m_LiveBuffers->next = m_LiveBuffers;
    for (auto& kind : m_StereoMatrices)
        for (Matrix4x4f& m : kind)
            m.SetIdentity();
    ResetState();
}

void GfxDevice::ResetState()
{
    m_FrameStats.ResetFrame();
    m_SavedFrameStats.ResetFrame();
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_ExtraStencilRefBits = 0;
    m_ActiveFace = -1;
    m_ActiveMipLevel = 0;
    m_ActiveSlice = 0;
    m_StereoEyeIndexFlag = 0;
    m_SinglePassStereoMode = 0;
    m_InsideFrame = false;
    std::memset(m_FrameFlags, 0, sizeof(m_FrameFlags));
    m_ForceCullMode = -1;
    m_MatrixDirtyBits = 0;
    m_BackBufferDepthFormat = 0;
    // The pointers are dropped here without releasing anything, so after construction this may run
    // only when the geometry buffer and the default buffers are already gone.
    m_DynamicGeometryBuffer = nullptr;
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
        buffer = nullptr;
    m_StereoEnabled = false;
}

GfxDevice::~GfxDevice()
{
    // The derived device has ended the buffer writes and deleted the default
    // buffers (they need its buffer operations).
    FinishDynamicGeometryJobs();
    // Jobs may still be writing into chunks of this buffer, so it goes after they are finished,
    // and the job state goes after both.
    ReleaseDynamicGeometryBuffer();
    ORVEX_DELETE(m_GeometryJobs, kMemGfxDevice);
    ORVEX_DELETE(m_Immediate, kMemGfxDevice);
    // Buffers still listed stay with their owners; only the head goes.
    GfxBufferLink* head = m_LiveBuffers;
    for (GfxBufferLink* b = head->next; b != head;)
    {
        // The next link is read before this one is cleared. Clearing takes the buffer out of the
        // ring, so that a later UnregisterBuffer returns at once and does not touch the deleted
        // head.
        GfxBufferLink* next = b->next;
        b->prev = b->next = nullptr;
        b = next;
    }
    ORVEX_DELETE(m_LiveBuffers, kMemGfxDevice);
    ORVEX_DELETE(m_AsyncFences, m_MemoryLabel);
}

// --- State ----------------------------------------------------------------

void GfxDevice::InvalidateState()
{
    // Called on both sides of a plug-in callback, so that values remembered from before it are not
    // relied on after it.
    m_UserBackfaceMode = 0;
    m_ForceCullMode = -1;
    m_Immediate->ResetCurrentVertex();
}

void GfxDevice::BeforePluginEvent()
{
    InvalidateState();
}

void GfxDevice::AfterPluginEvent()
{
    InvalidateState();
}

void GfxDevice::SetActiveTier(int32_t tier)
{
    GetGraphicsCaps().activeTier = tier;
}

int32_t GfxDevice::GetParallelJobCount(int32_t items) const
{
    (void)items;
    if (!GetGfxDeviceHooks().shadingContextGraphicsJobs())
        return 1;
    const int count = GetJobQueueThreadCount();
    // At least 1 is returned, so a caller can divide its items by the result.
    return count > 0 ? count : 1;
}

// --- Matrices ----------------------------------------------------------------

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    SetWorldMatrix(matrix);
    // Just the bit of value 4 matters here: types 4 and 5 set the flag, type 3 clears it.
    SetRasterFlag((transformType & 4) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // The product is put off until GetWorldViewMatrix asks for it, so several world changes in a
    // row cost one multiplication.
    m_WorldViewDirty = true;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = true;
    Matrix4x4f* mats = m_BuiltinValues.matrices;
    mats[kBuiltinMatrixView] = matrix;
    InvertMatrix3x4(matrix, mats[kBuiltinMatrixInverseView]);
    // Setting the view resets the world matrix to identity. A caller must therefore set the view
    // first and the world after it, or its world matrix is lost.
    m_WorldMatrix.SetIdentity();
    MultiplyMatrices4x4(&mats[kBuiltinMatrixProjection], &mats[kBuiltinMatrixView],
                        &mats[kBuiltinMatrixViewProjection]);
    // Bit 1 marks a changed view and bit 2 a changed projection.
    m_MatrixDirtyBits |= 1;
    if (m_StereoEnabled)
    {
        SetStereoMatrix(0, kStereoMatrixView, matrix);
        SetStereoMatrix(1, kStereoMatrixView, matrix);
    }
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& device = m_BuiltinValues.matrices[kBuiltinMatrixProjection];
    device = matrix;
    // The copy inside the built-in values is converted in place, while m_ProjectionMatrix below
    // keeps the matrix as the caller gave it.
    ProjectionConverter(this).CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesNativeDepthRange,
                                                              m_InvertProjection);
    m_ProjectionMatrix = matrix;
    // The view-projection follows at once, as after a view change: a caller
    // that sets the projection and then only the world (the sky) draws with
    // the new projection.
    Matrix4x4f* mats = m_BuiltinValues.matrices;
    MultiplyMatrices4x4(&mats[kBuiltinMatrixProjection], &mats[kBuiltinMatrixView],
                        &mats[kBuiltinMatrixViewProjection]);
    m_MatrixDirtyBits |= 2;
    if (m_StereoEnabled)
    {
        // The unconverted matrix is passed on because SetStereoMatrix converts projections itself;
        // handing it the device matrix would convert twice.
        SetStereoMatrix(0, kStereoMatrixProjection, matrix);
        SetStereoMatrix(1, kStereoMatrixProjection, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    Matrix4x4f* mats = m_BuiltinValues.matrices;
    MultiplyMatrices4x4(&mats[kBuiltinMatrixProjection], &mats[kBuiltinMatrixView],
                        &mats[kBuiltinMatrixViewProjection]);
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The code below flips signs in place, so running it again for an unchanged setting would undo
    // the inversion.
    if (enable == m_InvertProjection)
        return;
    m_InvertProjection = enable;
    m_BuiltinValues.vectors[kBuiltinVectorProjectionParams].x = enable ? -1.0f : 1.0f;
    Matrix4x4f& device = m_BuiltinValues.matrices[kBuiltinMatrixProjection];
    device.m_Data[5] = -device.m_Data[5];
    device.m_Data[13] = -device.m_Data[13];
    m_MatrixDirtyBits |= 2;
    UpdateViewProjectionMatrix();
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    // The flag is raised by world and view changes alike, as both are factors of the product.
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(&m_BuiltinValues.matrices[kBuiltinMatrixView], &m_WorldMatrix, &m_WorldViewMatrix);
        m_WorldViewDirty = false;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix() const
{
    return m_BuiltinValues.matrices[kBuiltinMatrixView];
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const
{
    return m_BuiltinValues.matrices[kBuiltinMatrixProjection];
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool nativeDepthRange, bool invert) const
{
    // An API that takes the engine's depth range directly gets the matrix back as it was given.
    if (nativeDepthRange)
        return;
    float* m = matrix.m_Data;
    if (invert)
    {
        m[1] = -m[1];
        m[5] = -m[5];
        m[9] = -m[9];
        m[13] = -m[13];
    }
    // Elements 4c + 2 and 4c + 3 are the z and w rows of column c, so this maps clip z from [-w,
    // w] to [0, w] as z * k + w * 0.5. With w = 1, z = -1 gives 0 and z = 1 gives 1; with a
    // reversed buffer k is negative and the two results swap.
    const float k = GetGraphicsCaps().usesReversedZBuffer ? -0.5f : 0.5f;
    for (int c = 0; c < 4; ++c)
        m[4 * c + 2] = m[4 * c + 2] * k + m[4 * c + 3] * 0.5f;
}

void GfxDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    const int slot = StereoSlot(kind);
    // The combined view-projection is refused because it is derived further down and not set from
    // outside.
    if (slot < 0 || kind == kStereoMatrixUnused || kind == kStereoMatrixViewProjection)
    {
        ORVEX_ERROR("Trying to set an unsupported stereo matrix.");
        return;
    }
    const int e = eye == 1 ? 1 : 0;
    // Eye 2 stands for both eyes, but just while stereo is on. Otherwise any value except 1 lands
    // on eye 0.
    if (m_StereoEnabled && eye == 2)
    {
        SetStereoMatrix(0, kind, matrix);
        SetStereoMatrix(1, kind, matrix);
        return;
    }
    m_StereoMatrices[slot][e] = matrix;
    if (kind == kStereoMatrixProjection)
        ProjectionConverter(this).CalculateDeviceProjectionMatrix(
            m_StereoMatrices[slot][e], GetGraphicsCaps().usesNativeDepthRange, m_InvertProjection);
    else if (kind == kStereoMatrixView)
        MultiplyMatrices4x4(&m_StereoMatrices[0][e], &m_StereoMatrices[1][e], &m_StereoMatrices[3][e]);
}

void GfxDevice::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& out) const
{
    const int slot = StereoSlot(kind);
    // The view-projection may be read although it cannot be set. On an error `out` keeps what it
    // held, so the caller should initialise it.
    if (slot < 0 || kind == kStereoMatrixUnused)
    {
        ORVEX_ERROR("Trying to get an unsupported stereo matrix.");
        return;
    }
    out = m_StereoMatrices[slot][eye == 1 ? 1 : 0];
}

void GfxDevice::SetStereoViewport(int32_t eye, const Rectf& rect)
{
    m_StereoViewports[eye == 1 ? 1 : 0] = rect;
}

void GfxDevice::SetStereoScissorRects(const Rectf rects[2])
{
    m_StereoScissorRects[0] = rects[0];
    m_StereoScissorRects[1] = rects[1];
}

void GfxDevice::SetStereoEyeIndexFlag(bool on)
{
    m_StereoEyeIndexFlag = on ? 1 : 0;
    // The flag is mirrored into the built-in vector so that shaders see the same eye as the
    // device.
    m_BuiltinValues.vectors[kBuiltinVectorStereoEyeIndex].x = on ? 1.0f : 0.0f;
}

bool GfxDevice::ShouldDrawForStereoEye(int32_t a, uint32_t mask, int32_t b) const
{
    // Outside mode 1 everything is drawn. In mode 1 the mask bit is a ^ b: a = 1 with b = 1 tests
    // bit 0, a = 1 with b = 0 tests bit 1.
    return m_SinglePassStereoMode != 1 || (mask & (1u << (a ^ b))) != 0;
}

void TransposeMatrix(const float in[16], float out[16])
{
    // The result is built in a temporary, so `in` and `out` may be the same array.
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c * 4 + r] = in[r * 4 + c];
    std::memcpy(out, t, sizeof(t));
}

// --- Programs, buffers and the geometry paths --------------------------------

bool GfxDevice::EndRecording(GfxDisplayList** list, const ShaderPropertySource*)
{
    // The base device records nothing: it clears the caller's pointer, so no stale list is used,
    // and reports false.
    if (list != nullptr)
        *list = nullptr;
    return false;
}

int32_t GfxDevice::CallDisplayList(GfxDisplayList& list, const ShaderPropertySource*)
{
    // Takes over the list's stencil reference bits and answers the device's value after that.
    SetExtraStencilRefBits(list.GetStencilRefBits());
    return GetExtraStencilRefBits();
}

void GfxDevice::ApplyShaderParametersForward(const ShaderParameterPack* stageValues)
{
    ApplyShaderParameters(stageValues);
}

GpuProgram* GfxDevice::CreateGpuProgram(int32_t type, const void* source, size_t sourceSize, void* output)
{
    // Called on the real device by its owner thread, so this device's renderer
    // is the real device's.
    return CreateGpuProgramOfType(m_Renderer, type, source, sourceSize, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        DestroySubProgram(program);
}

void GfxDevice::AddAsyncJobFence(const JobFence& fence)
{
    m_AsyncFences->fences.push_back(fence);
}

void GfxDevice::SyncAsyncJobs()
{
    // Fences are waited for from the newest to the oldest, each removed once its wait has ended.
    // The declaration cache is flushed after the last wait, when the jobs listed here are done.
    dynamic_array<JobFence>& fences = m_AsyncFences->fences;
    while (fences.size() > 0)
    {
        SyncFence(fences.back());
        fences.pop_back();
    }
    if (GetGfxDeviceHooks().getGraphicsJobs())
        FlushVertexDeclarationCache();
}

void GfxDevice::ReleaseRefCountedObject(GfxRefCountedObject* object)
{
    // The null test has to come here because the label is read from the object before
    // ReleaseCounted is entered.
    if (object != nullptr)
        ReleaseCounted(object, static_cast<MemoryLabel>(object->memoryLabel));
}

void GfxDevice::ReleaseSharedGpuObject(GfxRefCountedObject* object)
{
    // The label is fixed, so objects released this way must have been allocated under kMemTexture.
    // ReleaseSharedData has the same rule with kMemTempJobAlloc.
    ReleaseCounted(object, kMemTexture);
}

void GfxDevice::ReleaseSharedData(GfxRefCountedObject* object)
{
    ReleaseCounted(object, kMemTempJobAlloc);
}

// --- Render surfaces -------------------------------------------------------

RenderSurfaceHandle GfxDevice::CreateRenderSurface(bool color, TextureID id, int32_t width, int32_t height,
                                                   int32_t samples, int32_t depthSlices, int32_t dimension,
                                                   int32_t format, uint32_t flags)
{
    // The common fields are filled in before the platform call, which receives the surface and may
    // read them. A failure does not give null: the surface comes back marked kCreateFailed and
    // still has to be destroyed.
    RenderSurfaceHandle s = AllocRenderSurface(color);
    s->textureId = id;
    s->width = width;
    s->height = height;
    s->samples = samples;
    s->depthSlices = depthSlices;
    s->dimension = dimension;
    s->flags = flags;
    s->backBuffer = 0;
    const bool created =
        color ? CreateColorRenderSurfacePlatform(s, format) : CreateDepthRenderSurfacePlatform(s, format);
    if (!created)
        s->flags |= RenderSurface::kCreateFailed;
    return s;
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID id, int32_t width, int32_t height, int32_t samples,
                                                        int32_t depthSlices, int32_t dimension, int32_t format,
                                                        uint32_t flags)
{
    return CreateRenderSurface(true, id, width, height, samples, depthSlices, dimension, format, flags);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID id, int32_t width, int32_t height, int32_t samples,
                                                        int32_t depthSlices, int32_t dimension, int32_t format,
                                                        uint32_t flags)
{
    return CreateRenderSurface(false, id, width, height, samples, depthSlices, dimension, format, flags);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    // Back buffers are not destroyed through here, and in that case the caller's handle stays as
    // it is.
    if (handle == nullptr || handle->backBuffer)
        return;
    // A thread without a device slot (a loading thread) syncs the main device;
    // a device that is neither syncs itself.
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
        current = g_MainDevice != nullptr ? g_MainDevice : this;
    // Jobs may still refer to the surface, so they are waited for before its platform part and
    // then its memory are released.
    current->SyncAsyncJobs();
    DestroyRenderSurfacePlatform(handle);
    DeallocRenderSurface(handle);
    handle = nullptr;
}

int32_t GfxDevice::GetActiveRenderSurfaces(RenderSurfaceHandle* colorOut, RenderSurfaceHandle* depthOut) const
{
    // `colorOut` must have room for as many handles as there are active colour targets, as nothing
    // here limits the count.
    const int32_t count = GetActiveRenderTargetCount();
    for (int32_t i = 0; i < count; ++i)
        colorOut[i] = GetActiveRenderColorSurface(i);
    *depthOut = GetActiveRenderDepthSurface();
    return count;
}

int32_t GfxDevice::GetActiveRenderTargetWidth() const
{
    // The size is that of colour target 0; without one the answer is 0, even if a depth surface is
    // bound.
    RenderSurfaceHandle s = GetActiveRenderColorSurface(0);
    return s != nullptr ? s->width : 0;
}

int32_t GfxDevice::GetActiveRenderTargetHeight() const
{
    RenderSurfaceHandle s = GetActiveRenderColorSurface(0);
    return s != nullptr ? s->height : 0;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (color != nullptr && m_BackBufferColor != nullptr)
    {
        // The contents are copied into the existing object, so handles already given out stay
        // valid. The copy also overwrites the back-buffer mark, which is why it is set again
        // afterwards.
        CopyRenderSurfaceHandle(m_BackBufferColor, color);
        m_BackBufferColor->backBuffer = 1;
    }
    if (depth != nullptr && m_BackBufferDepth != nullptr)
    {
        CopyRenderSurfaceHandle(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = 1;
    }
}

RenderSurfaceHandle GfxDevice::AllocRenderSurface(bool color)
{
    // The size differs between colour and depth surfaces and covers the whole platform structure,
    // so the zero fill also clears fields this layer does not know.
    const size_t size = RenderSurfaceStructMemorySize(color);
    RenderSurfaceHandle s = static_cast<RenderSurfaceHandle>(ORVEX_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    std::memset(static_cast<void*>(s), 0, size);
    s->colorSurface = color ? 1 : 0;
    s->samples = 1;
    return s;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceHandle surface)
{
    ORVEX_FREE(kMemGfxDevice, surface);
}

void GfxDevice::CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    // A raw byte copy of the source's size: the destination must be a surface of the same kind, or
    // the copy would run past it or leave part of it unset.
    std::memcpy(static_cast<void*>(destination), source, RenderSurfaceStructMemorySize(source->colorSurface != 0));
}

bool GfxDevice::CheckRenderTargetSize(int32_t width, int32_t height) const
{
    const int32_t limit = GetGraphicsCaps().maxRenderTextureSize;
    return width <= limit && height <= limit;
}

RenderSurfaceHandle GfxDevice::CloneRenderSurface(RenderSurfaceHandle source)
{
    RenderSurfaceHandle copy = AllocRenderSurface(source->colorSurface != 0);
    CopyRenderSurfaceHandle(copy, source);
    return copy;
}

RenderSurfaceHandle GfxDevice::CloneRenderSurfaceForTexture(TextureID id, RenderSurfaceHandle source)
{
    RenderSurfaceHandle copy = CloneRenderSurface(source);
    // The copy still carries the source's id at this point. It is kept because the platform update
    // needs both the old and the new one.
    const TextureID previous = copy->textureId;
    copy->textureId = id;
    UpdateRenderSurfacePlatform(copy, previous);
    return copy;
}

void GfxDevice::SetRenderTargetsAndRemember(const RenderTargetSetup& setup)
{
    // The face, mip level and slice are remembered here because SetRenderTargets does not receive
    // the slice.
    m_ActiveFace = setup.cubeFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveSlice = setup.depthSlice;
    SetRenderTargets(setup.colorCount, setup.color, setup.depth, setup.mipLevel, setup.cubeFace, setup.flags);
}

// --- Textures -------------------------------------------------------------

void GfxDevice::CreateTextureID(TextureID& out)
{
    out = CreateNextTextureID();
}

void GfxDevice::CreateComputeBufferID(ComputeBufferID& out)
{
    out = CreateNextComputeBufferID();
}

void GfxDevice::RegisterNativeTexture(TextureID id, void* native)
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->Update(id, native);
}

void GfxDevice::UnregisterNativeTexture(TextureID id)
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->Remove(id);
}

// --- Frames ----------------------------------------------------------------

DynamicGeometryBuffer* GfxDevice::GetDynamicGeometryBuffer()
{
    if (m_DynamicGeometryBuffer == nullptr)
    {
        Mutex::AutoLock lock(g_DynamicGeometryBufferLock);
        // Tested again under the lock: two threads may both have found null above, and the second
        // must use the buffer the first one made. If creation answers null, the next call tries
        // again.
        if (m_DynamicGeometryBuffer == nullptr)
            m_DynamicGeometryBuffer = CreateDynamicGeometryBuffer();
    }
    return m_DynamicGeometryBuffer;
}

void GfxDevice::AdvanceDynamicGeometryFrame(uint32_t frame)
{
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        buffer->AdvanceFrame(frame);
}

// --- Statistics ------------------------------------------------------------

void GfxDevice::ResetFrameStats()
{
    m_FrameStats.ResetFrame();
}

void GfxDevice::BeginFrameStats()
{
    m_FrameStats.BeginFrameStats(EngineSeconds());
}

void GfxDevice::EndFrameStats()
{
    m_FrameStats.EndFrameStats(EngineSeconds());
}

void GfxDevice::SaveFrameStats()
{
    m_SavedFrameStats.CopyAllFrom(m_FrameStats);
    // Copied separately because CopyAllFrom leaves the screen figures out.
    m_SavedFrameStats.screen = m_FrameStats.screen;
}

void GfxDevice::RestoreFrameStats()
{
    m_FrameStats.CopyAllFrom(m_SavedFrameStats);
    m_FrameStats.screen = m_SavedFrameStats.screen;
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::GetGlobalDepthBias(float& bias, float& slopeBias) const
{
    bias = m_GlobalDepthBias;
    slopeBias = m_GlobalSlopeDepthBias;
}

// --- Plug-ins, VR, uploads ---------------------------------------------------

void GfxDevice::IssuePluginEvent(int32_t eventId)
{
    if (!IsGfxDevice())
        return;
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    GfxDevice& real = GetRealGfxDevice();
    const int32_t count = hooks.getPluginRenderEventCount();
    for (int32_t i = 0; i < count; ++i)
    {
        PluginRenderEventFunction callback = hooks.getPluginRenderEvent(i);
        if (callback == nullptr)
            continue;
        // The pair surrounds each callback and not the whole loop, so what one plug-in changes is
        // forgotten before the next one runs.
        real.BeforePluginEvent();
        callback(eventId);
        real.AfterPluginEvent();
    }
}

void GfxDevice::IssuePluginEventCallback(PluginRenderEventFunction callback, int32_t eventId)
{
    // Both invalidations happen even when the callback is null.
    BeforePluginEvent();
    if (callback != nullptr)
        callback(eventId);
    AfterPluginEvent();
}

intptr_t GfxDevice::IssueVREvent(int32_t event, intptr_t data)
{
    return GetGfxDeviceHooks().issueVREvent(event, data);
}

// The asynchronous upload manager comes with the texture layer.
void GfxDevice::SetAsyncUploadSettings(int32_t timeSlice, int32_t bufferSize, uint32_t textureID)
{
    // The hook is optional; without it the request has no effect.
    if (auto upload = GetGfxDeviceHooks().asyncResourceUpload)
        upload(*this, timeSlice, bufferSize, textureID);
}

void GfxDevice::QueueAsyncUpload(int32_t textureID, void* handle, int32_t bufferSize)
{
    if (auto sync = GetGfxDeviceHooks().syncAsyncResourceUpload)
        sync(*this, uint32_t(textureID), handle, bufferSize);
}

// --- Saved state and asynchronous work ---------------------------------------

void GfxDevice::SaveState(GfxDeviceState& out) const
{
    // A field added here must also be added to RestoreState, or it is saved and then lost. The
    // world-view matrix travels with its dirty flag, so an outdated product is recomputed after
    // the restore.
    out.builtins = m_BuiltinValues;
    out.worldMatrix = m_WorldMatrix;
    out.projectionMatrix = m_ProjectionMatrix;
    out.worldViewMatrix = m_WorldViewMatrix;
    out.worldViewDirty = m_WorldViewDirty;
    out.insideFrame = m_InsideFrame;
    std::memcpy(out.frameFlags, m_FrameFlags, sizeof(m_FrameFlags));
    out.activeFace = m_ActiveFace;
    out.activeMipLevel = m_ActiveMipLevel;
    out.activeSlice = m_ActiveSlice;
    out.stereoEyeIndexFlag = m_StereoEyeIndexFlag;
    out.singlePassStereoMode = m_SinglePassStereoMode;
    out.invertProjection = m_InvertProjection;
    out.userBackfaceMode = m_UserBackfaceMode;
    out.forceCullMode = m_ForceCullMode;
    out.globalDepthBias = m_GlobalDepthBias;
    out.globalSlopeDepthBias = m_GlobalSlopeDepthBias;
}

void GfxDevice::RestoreState(const GfxDeviceState& in)
{
    m_BuiltinValues = in.builtins;
    m_WorldMatrix = in.worldMatrix;
    m_ProjectionMatrix = in.projectionMatrix;
    m_WorldViewMatrix = in.worldViewMatrix;
    m_WorldViewDirty = in.worldViewDirty;
    m_InsideFrame = in.insideFrame;
    std::memcpy(m_FrameFlags, in.frameFlags, sizeof(m_FrameFlags));
    m_ActiveFace = in.activeFace;
    m_ActiveMipLevel = in.activeMipLevel;
    m_ActiveSlice = in.activeSlice;
    m_StereoEyeIndexFlag = in.stereoEyeIndexFlag;
    m_SinglePassStereoMode = in.singlePassStereoMode;
    m_InvertProjection = in.invertProjection;
    m_UserBackfaceMode = in.userBackfaceMode;
    m_ForceCullMode = in.forceCullMode;
    m_GlobalDepthBias = in.globalDepthBias;
    m_GlobalSlopeDepthBias = in.globalSlopeDepthBias;
}

void GfxDevice::CopyContextDataFrom(const GfxDevice& other)
{
    // The snapshot is a temporary heap object, so both devices need to stay unchanged by others
    // just for the length of this call.
    GfxDeviceState* state = ORVEX_NEW(GfxDeviceState, kMemTempAlloc);
    other.SaveState(*state);
    RestoreState(*state);
    ORVEX_DELETE(state, kMemTempAlloc);
}

int32_t GfxDevice::ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts,
                                void* userData, JobFence* fence)
{
    // Work the caller depends on ends first; then the contexts run one after another on the
    // calling thread. The result is that of the last context, or 0 when `count` is 0.
    if (fence != nullptr)
        SyncFence(*fence);
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        contexts[i]->device = this;
        function(contexts[i], userData);
        result = contexts[i]->Complete();
    }
    return result;
}

void GfxDevice::SetGpuRecorder(int32_t slot, intptr_t recorder, intptr_t value)
{
    (void)recorder;
    // The mask keeps the index within four slots, so slot 5 shares slot 1. Just `value` is stored.
    m_GpuRecorders[slot & 3] = value;
}

void GfxDevice::ReleaseGpuRecorder(int32_t slot)
{
    if (m_GpuRecorders[slot & 3] != 0)
        m_GpuRecorders[slot & 3] = 0;
}

// --- Render targets and back-buffer placeholders ---------------------------

namespace
{
RenderSurfaceBase MakePlaceholderBackBuffer(bool color)
{
    RenderSurfaceBase s;
    std::memset(&s, 0, sizeof(s));
    s.samples = 1;
    s.dimension = 2;
    s.colorSurface = color ? 1 : 0;
    // The mark makes DestroyRenderSurface leave these objects alone. They are static and must not
    // reach the allocator.
    s.backBuffer = 1;
    return s;
}
// One pair for the whole process: devices that use the placeholders point at the same two objects.
RenderSurfaceBase s_PlaceholderBackBufferColor = MakePlaceholderBackBuffer(true);
RenderSurfaceBase s_PlaceholderBackBufferDepth = MakePlaceholderBackBuffer(false);
} // namespace

void GfxDevice::UsePlaceholderBackBuffers()
{
    m_BackBufferColor = &s_PlaceholderBackBufferColor;
    m_BackBufferDepth = &s_PlaceholderBackBufferDepth;
}

void ActiveRenderTargets::Set(int32_t count, const RenderSurfaceHandle* surfaces, RenderSurfaceHandle depthSurface)
{
    // Counts outside 0 to 8 are clamped. Entries past the count are cleared, so no target from an
    // earlier, larger set remains.
    colorCount = std::clamp(count, 0, 8);
    for (int32_t i = 0; i < 8; ++i)
        colors[i] = i < colorCount && surfaces != nullptr ? surfaces[i] : nullptr;
    depth = depthSurface;
}

RenderSurfaceHandle ActiveRenderTargets::Color(int32_t index, RenderSurfaceHandle backBuffer) const
{
    // An index out of range and an empty entry both answer the back buffer.
    RenderSurfaceHandle s = index >= 0 && index < 8 ? colors[index] : nullptr;
    return s != nullptr ? s : backBuffer;
}

// --- Operations a back end does not support ----------------------------------

namespace
{
// The pairs already logged, by hash: a fixed table, so logging allocates
// nothing; once it is full every further pair logs each time.
constexpr int kUnsupportedLogSlots = 256;
uint64_t s_UnsupportedLogged[kUnsupportedLogSlots];
int32_t s_UnsupportedLoggedCount = 0;
Mutex s_UnsupportedLogMutex;

uint64_t HashOperationPair(const char* device, const char* operation)
{
    uint64_t hash = 14695981039346656037ull;
    // The colon between the two names keeps pairs such as ("ab", "c") and ("a", "bc") from hashing
    // the same text.
    for (const char* text : {device, ":", operation})
        for (const char* c = text; *c != 0; ++c)
            hash = (hash ^ static_cast<uint8_t>(*c)) * 1099511628211ull;
    return hash;
}
} // namespace

void LogUnsupportedGfxDeviceOperation(const char* device, const char* operation)
{
    const uint64_t hash = HashOperationPair(device, operation);
    {
        // The lock covers the lookup and the insertion together, so two threads reporting the same
        // pair do not both add it. It is released before the warning is written.
        Mutex::AutoLock lock(s_UnsupportedLogMutex);
        for (int32_t i = 0; i < s_UnsupportedLoggedCount; ++i)
            if (s_UnsupportedLogged[i] == hash)
                return;
        if (s_UnsupportedLoggedCount < kUnsupportedLogSlots)
            s_UnsupportedLogged[s_UnsupportedLoggedCount++] = hash;
    }
    ORVEX_WARNING("%s: %s is not supported", device, operation);
}

void ResetUnsupportedGfxDeviceOperationLog()
{
    Mutex::AutoLock lock(s_UnsupportedLogMutex);
    // Resetting the count is enough, as entries beyond it are not looked at.
    s_UnsupportedLoggedCount = 0;
}

// --- Live buffers ----------------------------------------------------------

void GfxDevice::RegisterBuffer(GfxBufferLink* buffer)
{
    if (buffer == nullptr || buffer == m_LiveBuffers)
        return;
    // A buffer that is already listed, here or with another device, is unlinked first, so
    // registering again moves it to the front. Skipping this would leave its old neighbours
    // pointing at it.
    if (buffer->IsInList())
    {
        buffer->prev->next = buffer->next;
        buffer->next->prev = buffer->prev;
    }
    buffer->next = m_LiveBuffers->next;
    buffer->prev = m_LiveBuffers;
    m_LiveBuffers->next->prev = buffer;
    m_LiveBuffers->next = buffer;
}

void GfxDevice::UnregisterBuffer(GfxBufferLink* buffer)
{
    // Removing a buffer twice does nothing the second time, because its links are null after the
    // first. The ring is found through the links alone.
    if (buffer == nullptr || !buffer->IsInList())
        return;
    buffer->prev->next = buffer->next;
    buffer->next->prev = buffer->prev;
    buffer->prev = buffer->next = nullptr;
}

// --- Process-wide accessors -------------------------------------------------

GfxDevice* GetGfxDevicePointer()
{
    return static_cast<GfxDevice*>(DeviceSlot().GetValue());
}

GfxDevice& GetGfxDevice()
{
    // The thread must have a device in its slot. GetUncheckedGfxDevice is the variant that falls
    // back to the main device, which then has to exist.
    return *GetGfxDevicePointer();
}

GfxDevice& GetUncheckedGfxDevice()
{
    GfxDevice* device = GetGfxDevicePointer();
    return device != nullptr ? *device : *g_MainDevice;
}

GfxDevice& GetRealGfxDevice()
{
    return g_RealDevice != nullptr ? *g_RealDevice : GetUncheckedGfxDevice();
}

GfxDevice* GetMainGfxDevice()
{
    return g_MainDevice;
}

bool IsGfxDevice()
{
    return g_MainDevice != nullptr;
}

bool IsRealGfxDeviceThreadOrNotThreaded()
{
    // Without a real device every thread passes. With one, just the thread that last took
    // ownership does.
    return g_RealDevice == nullptr || g_RealDeviceOwner == CurrentThreadId();
}

void SetRealGfxDeviceThreadOwnership()
{
    g_RealDeviceOwner = CurrentThreadId();
}

void SetRealGfxDevice(GfxDevice* device)
{
    g_RealDevice = device;
    // The calling thread becomes the owner. If another thread is to drive the device, that thread
    // must call SetRealGfxDeviceThreadOwnership itself.
    SetRealGfxDeviceThreadOwnership();
}

void DestroyRealGfxDevice()
{
    ORVEX_DELETE(g_RealDevice, kMemGfxDevice);
    g_RealDevice = nullptr;
}

void SetMainGfxDevice(GfxDevice* device)
{
    g_MainDevice = device;
}

void SetGfxDeviceForCurrentThread(GfxDevice* device)
{
    // Affects the calling thread alone; other threads keep their own entry, or null if they set
    // none.
    DeviceSlot().SetValue(device);
}

void SetGfxThreadingMode(int32_t mode)
{
    g_ThreadingMode = mode;
}

int32_t GetGfxThreadingMode()
{
    return g_ThreadingMode;
}

void SyncAsyncJobsOnCurrentDevice()
{
    if (GfxDevice* device = GetGfxDevicePointer())
        device->SyncAsyncJobs();
}

intptr_t IssueVREventForwarder(GfxDevice* device, int32_t event, intptr_t data)
{
    return device->IssueVREvent(event, data);
}

Rectf FlipRectVertically(const Rectf& rect, int32_t height)
{
    Rectf r = rect;
    const float h = static_cast<float>(height);
    // With height 100, a rectangle at y 10 of height 30 moves to 100 - 40 = 60 and keeps height
    // 30. One at y 80 of height 40 would start at -20; it is moved to 0 and its height cut to 100
    // - 80 - 0 = 20, the part inside the target.
    float y = h - (rect.y + rect.height);
    if (y < 0.0f)
        y = 0.0f;
    float newHeight = h - rect.y - y;
    if (newHeight < 0.0f)
        newHeight = 0.0f;
    r.y = y;
    r.height = newHeight;
    return r;
}

void ReloadGfxResources(uint32_t flags)
{
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    // The bits are independent, so a value of 5 reloads the textures and then recreates the render
    // textures.
    if (flags & 4)
        hooks.reloadAllTextures();
    if (flags & 2)
        ORVEX_ERROR("Cannot reload shaders on this platform");
    if (flags & 1)
    {
        // The back buffer is made active first, so that the render textures are not being drawn to
        // while they are recreated.
        hooks.setBackBufferActive(0, -1);
        hooks.recreateAllRenderTextures();
    }
}
