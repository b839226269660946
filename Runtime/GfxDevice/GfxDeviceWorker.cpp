#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GfxJobsDevices.h"
#include "Runtime/GfxDevice/Internal/GfxCommandStream.h"
#include "Runtime/GfxDevice/Internal/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"

int32_t NextCPUFenceNumber(int32_t fence)
{
    uint32_t next = static_cast<uint32_t>(fence) + 1u;
    if (next == 0)
        next = 1;
    return static_cast<int32_t>(next);
}

int32_t CompareCPUFences(int32_t fence, int32_t reference)
{
    return static_cast<int32_t>(static_cast<uint32_t>(fence) - static_cast<uint32_t>(reference));
}

GfxDeviceWorker::GfxDeviceWorker(int32_t listStreamCount, CrossThreadStreamBuffer* mainStream)
    : m_CurrentStream(mainStream), m_MainStream(mainStream),
      m_ListStreamCount(listStreamCount < kListStreamCount ? listStreamCount : kListStreamCount)
{
    for (int32_t i = 0; i < m_ListStreamCount; ++i)
        m_ListStreams[i] = ORVEX_NEW(CrossThreadStreamBuffer, kMemGfxThread);
    m_ProgramRequests = CreateLockFreeQueue();
    m_Signals[1].Signal();
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    Shutdown();
    UnwindDisplayLists(0);
    for (int32_t i = 0; i < m_ListStreamCount; ++i)
        ORVEX_DELETE(m_ListStreams[i], kMemGfxThread);
    while (LockFreeNode* node = m_ProgramRequests->Dequeue())
        DestroyLockFreeNode(node);
    DestroyLockFreeQueue(m_ProgramRequests);
}

GfxDevice* GfxDeviceWorker::Startup(int32_t renderer, bool startThread, bool reference)
{
    GfxDevice* device = CreateRealGfxDevice(renderer, reference ? uint32_t(kGfxCreateReferenceDevice) : 0u);
    if (device == nullptr)
        return nullptr;
    m_RealDevice = device;
    m_OwnsRealDevice = true;
    SetRealGfxDevice(device);
    SetRealGfxDeviceThreadOwnership();
    if (startThread)
        StartThread();
    return device;
}

void GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr || m_RealDevice == nullptr)
        return;
    m_Thread = ORVEX_NEW(Thread, kMemGfxThread);
    m_Thread->SetName("OrvexGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(kTempAllocatorSize);
    m_RealDevice->ReleaseThreadOwnership();
    // Priority and affinity stay the thread defaults (normal, every processor).
    m_Thread->Run(&GfxDeviceWorker::ThreadEntry, this);
}

void* GfxDeviceWorker::ThreadEntry(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    SetGfxDeviceForCurrentThread(worker->m_RealDevice);
    worker->m_RealDevice->OnThreadOwnershipChanged();
    worker->RunLoop();
    return nullptr;
}

void GfxDeviceWorker::Shutdown()
{
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit();
        ORVEX_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    if (m_RealDevice != nullptr && m_OwnsRealDevice)
    {
        SetRealGfxDeviceThreadOwnership();
        DestroyRealGfxDevice();
    }
    m_RealDevice = nullptr;
    m_OwnsRealDevice = false;
    m_ChunkBuffer = dynamic_array<uint8_t>();
}

void GfxDeviceWorker::RunLoop()
{
    const bool counted = m_CurrentStream->GetMode() == CrossThreadStreamBuffer::kModeRing;
    for (;;)
    {
        for (int32_t i = 0; i < kReleaseEvery || !counted; ++i)
        {
            if (m_Quit)
                return;
            if (!RunCommand(*m_CurrentStream))
            {
                StopReplay();
                return;
            }
        }
        m_CurrentStream->ReleaseReadData();
    }
}

void GfxDeviceWorker::RunPending()
{
    // A list that was called is replayed to its end before the next check.
    while (!m_Quit &&
           (m_ListDepth > 0 || m_CurrentStream->GetReadPosition() != m_CurrentStream->GetPublishedWritePosition()))
    {
        if (!RunCommand(*m_CurrentStream))
        {
            StopReplay();
            return;
        }
    }
    m_CurrentStream->ReleaseReadData();
}

void GfxDeviceWorker::StopReplay()
{
    UnwindDisplayLists(0);
    m_Quit = true;
    m_Stopped.store(true, std::memory_order_release);
    // Nothing will be replayed any more: let every waiter go.
    const int kMany = 0x100000;
    m_Completion.Signal(kMany);
    m_Signals[0].Signal(kMany);
    m_Signals[2].Signal(kMany);
    if (m_JobStream != nullptr)
        m_JobStream->completion.Signal(kMany);
}

bool GfxDeviceWorker::PushDisplayList(GfxDisplayList* list)
{
    if (m_ListDepth >= m_ListStreamCount)
    {
        ORVEX_ERROR("Display list nested deeper than %d levels; the call is skipped", m_ListStreamCount);
        list->Release();
        return false;
    }
    if (m_ListDepth == 0)
        m_ListReturnStream = m_CurrentStream;
    CrossThreadStreamBuffer* stream = m_ListStreams[m_ListDepth];
    stream->CreateReadOnly(list->GetBytes(), list->GetSize());
    m_ListStack[m_ListDepth++] = list;
    m_CurrentStream = stream;
    return true;
}

void GfxDeviceWorker::PopDisplayList()
{
    if (m_ListDepth == 0)
        return;
    GfxDisplayList* list = m_ListStack[--m_ListDepth];
    m_ListStack[m_ListDepth] = nullptr;
    m_CurrentStream = m_ListDepth == 0 ? m_ListReturnStream : m_ListStreams[m_ListDepth - 1];
    // Nothing reads the list's bytes after this.
    m_ListStreams[m_ListDepth]->CreateReadOnly(nullptr, 0);
    list->Release();
}

void GfxDeviceWorker::UnwindDisplayLists(int32_t depth)
{
    while (m_ListDepth > depth)
        PopDisplayList();
}

void GfxDeviceWorker::SignalRoundTrip()
{
    if (m_JobStream != nullptr)
        m_JobStream->completion.Signal();
    else
        m_Completion.Signal();
}

void GfxDeviceWorker::RunDisplayList(GfxDisplayList& list)
{
    if (m_RealDevice == nullptr)
        return;
    const int32_t base = m_ListDepth;
    list.AddRef();
    if (!PushDisplayList(&list))
        return;
    while (m_ListDepth > base)
    {
        if (!RunCommand(*m_CurrentStream))
        {
            UnwindDisplayLists(base);
            return;
        }
    }
}

void GfxDeviceWorker::ReportUnknownCommand(uint32_t lastCommand, uint32_t id, CrossThreadStreamBuffer&)
{
    ORVEX_ERROR("Gfx command not handled: %d (Last command: %d)", static_cast<int>(id), static_cast<int>(lastCommand));
}

void GfxDeviceWorker::WaitForCompletion()
{
    if (!HasStopped())
        m_Completion.WaitForSignal();
}

void GfxDeviceWorker::WaitForSignal(int32_t index)
{
    m_Signals[index].WaitForSignal();
}

void GfxDeviceWorker::WaitForSignalPumpingMessages(int32_t index)
{
    GetGfxDeviceHooks().waitPumpingMessages(&m_Signals[index]);
}

void GfxDeviceWorker::WaitForFence(int32_t fence)
{
    while (CompareCPUFences(fence, GetFenceCounter()) > 0 && !HasStopped())
        m_Signals[2].WaitForSignal();
}

void GfxDeviceWorker::EnqueueGpuProgramRequest(GpuProgramRequest* request)
{
    LockFreeNode* node = CreateLockFreeNode();
    node->SetData(0, request);
    m_ProgramRequests->Enqueue(node);
}

void GfxDeviceWorker::RunGpuProgramRequests()
{
    while (LockFreeNode* node = m_ProgramRequests->Dequeue())
    {
        GpuProgramRequest* request = static_cast<GpuProgramRequest*>(node->GetData(0));
        DestroyLockFreeNode(node);
        *request->result = m_RealDevice->CreateGpuProgram(request->type, request->source.data(), request->source.size(),
                                                          request->output);
        request->done.Signal();
    }
}

void GfxDeviceWorker::CopyPublishedStats(GfxDeviceStats& out)
{
    Mutex::AutoLock lock(m_StatsLock);
    out.CopyAllFrom(m_PublishedStats);
}

// --- Replay -----------------------------------------------------------------

namespace
{
template<class T>
T Read(CrossThreadStreamBuffer& stream)
{
    T unit{};
    ReadGfxUnit(stream, unit);
    return unit;
}
Matrix4x4f ReadMatrix(CrossThreadStreamBuffer& stream)
{
    GfxUnitMatrix unit = Read<GfxUnitMatrix>(stream);
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, unit.m, sizeof(unit.m));
    return matrix;
}
Rectf ReadRect(CrossThreadStreamBuffer& stream)
{
    GfxUnitRect unit = Read<GfxUnitRect>(stream);
    return Rectf(unit.x, unit.y, unit.width, unit.height);
}
template<class T>
T* ReadPointer(CrossThreadStreamBuffer& stream)
{
    return static_cast<T*>(const_cast<void*>(Read<GfxUnitPointer>(stream).pointer));
}
// The creation commands of the four state kinds: the record gets the real state.
template<class Record, class Create>
void CreateState(CrossThreadStreamBuffer& stream, Create create)
{
    Record* record = ReadPointer<Record>(stream);
    record->real = create(record->desc);
    stream.ReleaseReadData();
}
void CopySurfaceDescription(const RenderSurfaceBase& from, RenderSurfaceBase& to)
{
    to.textureId = from.textureId;
    to.width = from.width;
    to.height = from.height;
    to.depthSlices = from.depthSlices;
    to.samples = from.samples;
    to.flags = from.flags;
    to.dimension = from.dimension;
    to.colorSurface = from.colorSurface;
    to.backBuffer = from.backBuffer;
}
} // namespace

void GfxDeviceWorker::ExecuteUpload(CrossThreadStreamBuffer& stream, uint32_t id)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdUploadTexture2D:
    {
        GfxUnitUpload2D u = Read<GfxUnitUpload2D>(stream);
        const void* data = ReadGfxPayload(stream, u.size, (u.flags & 1u) != 0, m_ChunkBuffer);
        device.UploadTexture2D(u.id, u.dimension, static_cast<const uint8_t*>(data), u.size, u.width, u.height,
                               u.format, u.mipCount, u.flags);
        break;
    }
    case kGfxCmdUploadTextureSubData2D:
    {
        GfxUnitUploadSub2D u = Read<GfxUnitUploadSub2D>(stream);
        const void* data = ReadGfxPayload(stream, u.size, false, m_ChunkBuffer);
        device.UploadTextureSubData2D(u.id, static_cast<const uint8_t*>(data), u.size, u.mip, u.x, u.y, u.width,
                                      u.height, u.format);
        break;
    }
    case kGfxCmdUploadTextureCube:
    {
        GfxUnitUploadCube u = Read<GfxUnitUploadCube>(stream);
        const void* data = ReadGfxPayload(stream, u.size, (u.flags & 1u) != 0, m_ChunkBuffer);
        device.UploadTextureCube(u.id, static_cast<const uint8_t*>(data), u.size, u.faceSize, u.format, u.mipCount,
                                 u.flags);
        break;
    }
    case kGfxCmdUploadTexture3D:
    case kGfxCmdUploadTexture2DArray:
    {
        GfxUnitUpload3D u = Read<GfxUnitUpload3D>(stream);
        const void* data = ReadGfxPayload(stream, u.size, (u.flags & 1u) != 0, m_ChunkBuffer);
        if (id == kGfxCmdUploadTexture3D)
            device.UploadTexture3D(u.id, static_cast<const uint8_t*>(data), u.size, u.width, u.height, u.depth,
                                   u.format, u.mipCount, u.flags);
        else
            device.UploadTexture2DArray(u.id, static_cast<const uint8_t*>(data), u.size, u.width, u.height, u.depth,
                                        u.format, u.mipCount, u.flags);
        break;
    }
    case kGfxCmdUploadTextureCubeArray:
    {
        GfxUnitUploadCubeArray u = Read<GfxUnitUploadCubeArray>(stream);
        const void* data = ReadGfxPayload(stream, u.size, (u.flags & 1u) != 0, m_ChunkBuffer);
        device.UploadTextureCubeArray(u.id, static_cast<const uint8_t*>(data), u.size, u.faceSize, u.cubeCount,
                                      u.format, u.mipCount, u.flags);
        break;
    }
    default:
        break;
    }
    // The chunk buffer only lives for one upload.
    if (m_ChunkBuffer.capacity() != 0)
        m_ChunkBuffer = dynamic_array<uint8_t>();
    stream.ReleaseReadData();
}

void GfxDeviceWorker::ExecuteBufferWrite(CrossThreadStreamBuffer& stream)
{
    GfxUnitBufferWrite u = Read<GfxUnitBufferWrite>(stream);
    const void* data = ReadGfxPayload(stream, u.size, false, m_ChunkBuffer);
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(const_cast<void*>(u.buffer));
    GfxBuffer* real = record != nullptr ? record->real : nullptr;
    if (real == nullptr)
        return;
    const uint64_t size = static_cast<uint64_t>(real->desc.size);
    if (size < u.offset || size < u.size || size < static_cast<uint64_t>(u.offset) + u.size)
    {
        ORVEX_ERROR("Illegal offset/size in BeginBufferWrite()");
        return;
    }
    if (data == nullptr)
        return;
    void* mapped = m_RealDevice->BeginBufferWrite(real, u.offset, u.size);
    if (mapped == nullptr)
        return;
    std::memcpy(mapped, data, u.size);
    m_RealDevice->EndBufferWrite(real, u.size);
}

void GfxDeviceWorker::ExecuteGeometryChunk(CrossThreadStreamBuffer& stream)
{
    GfxUnitGeometryChunk u = Read<GfxUnitGeometryChunk>(stream);
    // The client clamps the counts to the request; a damaged unit is read
    // past rather than copied out of bounds.
    const bool sound = u.verticesWritten <= u.maxVertices && u.indicesWritten <= u.maxIndices &&
                       uint64_t(u.stride) * u.verticesWritten <= 0xFFFFFFFFu;
    const uint32_t vertexBytes = sound ? u.stride * u.verticesWritten : 0;
    const uint32_t indexBytes = sound ? u.indicesWritten * 2u : 0;
    DynamicGeometryBuffer* buffer = m_RealDevice->GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    const bool haveChunk =
        sound && buffer != nullptr && buffer->GetChunk(u.stride, u.maxVertices, u.maxIndices, u.topology, chunk);
    // The vertices are copied out before the indices reuse the chunk buffer.
    if (vertexBytes != 0)
    {
        const void* vertices = ReadGfxPayload(stream, vertexBytes, false, m_ChunkBuffer, true);
        if (haveChunk && chunk.vertices != nullptr && vertices != nullptr)
            std::memcpy(chunk.vertices, vertices, vertexBytes);
    }
    if (indexBytes != 0)
    {
        const void* indices = ReadGfxPayload(stream, indexBytes, false, m_ChunkBuffer, true);
        if (haveChunk && chunk.indices != nullptr && indices != nullptr)
            std::memcpy(chunk.indices, indices, indexBytes);
    }
    if (haveChunk)
        buffer->ReleaseChunk(chunk, u.verticesWritten, u.indicesWritten);
}

void GfxDeviceWorker::ExecuteGeometryDraw(CrossThreadStreamBuffer& stream)
{
    GfxUnitGeometryDraw u = Read<GfxUnitGeometryDraw>(stream);
    const uint32_t rangeCount = u.rangeCount > 0 ? static_cast<uint32_t>(u.rangeCount) : 0;
    const void* rangeBytes = ReadGfxBytesUnit(stream, rangeCount * sizeof(DrawBufferRange));
    // Copied out: the unit may sit on a 4-byte boundary.
    dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
    if (rangeCount > 0 && rangeBytes != nullptr)
    {
        ranges.resize_uninitialized(rangeCount);
        std::memcpy(ranges.data(), rangeBytes, ranges.size() * sizeof(DrawBufferRange));
    }
    stream.ReleaseReadData();
    DynamicGeometryBuffer* buffer = m_RealDevice->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    DynamicGeometryChunk chunk;
    chunk.id = u.id;
    std::memcpy(chunk.reserved, u.reserved, sizeof(chunk.reserved));
    VertexDeclaration* declaration =
        RealDeclaration(*m_RealDevice, static_cast<VertexDeclaration*>(const_cast<void*>(u.declaration)));
    buffer->DrawChunk(chunk, u.shaderChannels, u.meshChannels, declaration, ranges.empty() ? nullptr : ranges.data(),
                      static_cast<int32_t>(ranges.size()));
}

void GfxDeviceWorker::ExecuteShaderParameters(CrossThreadStreamBuffer& stream)
{
    const uint32_t size = Read<GfxUnitInt>(stream).value;
    const void* block = ReadGfxPayload(stream, size, false, m_ChunkBuffer);
    ShaderParameterPack pack(kMemTempAlloc);
    if (size != 0 && !pack.Deserialize(static_cast<const uint8_t*>(block), size))
        ORVEX_ERROR("Gfx shader parameter block of %u bytes is damaged; its values are not applied", size);
    else
        m_RealDevice->ApplyShaderParameters(&pack);
    if (m_ChunkBuffer.capacity() > 0x10000)
        m_ChunkBuffer = dynamic_array<uint8_t>();
}

void GfxDeviceWorker::ExecuteCallDisplayList(CrossThreadStreamBuffer& stream)
{
    GfxDisplayList* list = ReadPointer<GfxDisplayList>(stream);
    if (list == nullptr)
        return;
    // The values of this call go into the recorded bytes before they replay.
    const GfxDisplayListPatches& patches = list->GetPatches();
    for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
    {
        if (patches.kinds[kind].empty())
            continue;
        const void* values = ReadGfxBytesUnit(stream, patches.GetValueBytes(kind));
        if (values != nullptr)
            list->ApplyValues(kind, static_cast<const uint8_t*>(values));
    }
    // A call recorded inside another list replays once per replay of that
    // list: each replay takes its own reference (the recording holds the
    // one Call took).
    if (m_ListDepth > 0)
        list->AddRef();
    PushDisplayList(list);
}

bool GfxDeviceWorker::RunCommand(CrossThreadStreamBuffer& stream)
{
    // A worker whose device failed to start replays nothing (the client being
    // torn down still sends its quit).
    if (m_RealDevice == nullptr)
        return false;
    uint32_t id = 0;
    if (!ReadGfxUnit(stream, id))
        return false;
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdInvalidateState:
        device.InvalidateState();
        break;
    case kGfxCmdSetMaxBufferedFrames:
        device.SetMaxBufferedFrames(Read<GfxUnitInt>(stream).value);
        break;
    case kGfxCmdClear:
    {
        GfxUnitClear u = Read<GfxUnitClear>(stream);
        device.Clear(u.flags, u.color, u.depth, u.stencil);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdSetUserBackfaceMode:
        device.SetUserBackfaceMode(Read<GfxUnitInt>(stream).value != 0);
        break;
    case kGfxCmdSetForceCullMode:
        device.SetForceCullMode(Read<GfxUnitInt>(stream).value);
        break;
    case kGfxCmdSetInvertProjectionMatrix:
        device.SetInvertProjectionMatrix(Read<GfxUnitInt>(stream).value != 0);
        break;
    case kGfxCmdApplyDriverWorkarounds:
        device.ApplyDriverWorkarounds();
        break;
    case kGfxCmdCreateBlendState:
        CreateState<ClientBlendState>(stream, [&](const BlendStateDesc& d) { return device.CreateBlendState(d); });
        break;
    case kGfxCmdCreateDepthState:
        CreateState<ClientDepthState>(stream, [&](const DepthStateDesc& d) { return device.CreateDepthState(d); });
        break;
    case kGfxCmdCreateStencilState:
        CreateState<ClientStencilState>(stream,
                                        [&](const StencilStateDesc& d) { return device.CreateStencilState(d); });
        break;
    case kGfxCmdCreateRasterState:
        CreateState<ClientRasterState>(stream, [&](const RasterStateDesc& d) { return device.CreateRasterState(d); });
        break;
    case kGfxCmdSetBlendState:
        device.SetBlendState(RealBlendState(ReadPointer<const DeviceBlendState>(stream)));
        break;
    case kGfxCmdSetDepthState:
        device.SetDepthState(RealDepthState(ReadPointer<const DeviceDepthState>(stream)));
        break;
    case kGfxCmdSetStencilState:
    {
        const DeviceStencilState* state = ReadPointer<const DeviceStencilState>(stream);
        device.SetStencilState(RealStencilState(state), Read<GfxUnitInt>(stream).value);
        break;
    }
    case kGfxCmdSetRasterState:
        device.SetRasterState(RealRasterState(ReadPointer<const DeviceRasterState>(stream)));
        break;
    case kGfxCmdSetSRGBWrite:
        device.SetSRGBWrite(Read<GfxUnitInt>(stream).value != 0);
        break;
    case kGfxCmdSetWorldMatrix:
        device.SetWorldMatrix(ReadMatrix(stream));
        break;
    case kGfxCmdSetViewMatrix:
        device.SetViewMatrix(ReadMatrix(stream));
        break;
    case kGfxCmdSetProjectionMatrix:
        device.SetProjectionMatrix(ReadMatrix(stream));
        break;
    case kGfxCmdUpdateViewProjectionMatrix:
        device.UpdateViewProjectionMatrix();
        break;
    case kGfxCmdSetStereoMatrix:
    {
        const int32_t eye = Read<GfxUnitInt>(stream).value;
        const int32_t kind = Read<GfxUnitInt>(stream).value;
        device.SetStereoMatrix(eye, kind, ReadMatrix(stream));
        break;
    }
    case kGfxCmdSetStereoActiveEye:
        device.SetStereoActiveEye(Read<GfxUnitInt>(stream).value);
        break;
    case kGfxCmdSetRasterFlag:
        device.SetRasterFlag(Read<GfxUnitInt>(stream).value != 0);
        break;
    case kGfxCmdSetViewport:
        device.SetViewport(ReadRect(stream));
        break;
    case kGfxCmdSetStereoViewport:
    {
        const int32_t eye = Read<GfxUnitInt>(stream).value;
        device.SetStereoViewport(eye, ReadRect(stream));
        break;
    }
    case kGfxCmdSetScissorRect:
        device.SetScissorRect(ReadRect(stream));
        break;
    case kGfxCmdDisableScissor:
        device.DisableScissor();
        break;
    case kGfxCmdSetTextures:
    {
        GfxUnitTextures u = Read<GfxUnitTextures>(stream);
        const void* bindings = ReadGfxBytesUnit(stream, static_cast<uint32_t>(u.count) * sizeof(TextureBinding));
        device.SetTextures(u.stage, u.count, static_cast<const TextureBinding*>(bindings));
        break;
    }
    case kGfxCmdSetTextureParams:
    {
        GfxUnitTextureParams u = Read<GfxUnitTextureParams>(stream);
        device.SetTextureParams(u.id, u.dimension, u.filter, u.wrap, u.anisotropy, u.mipBias);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdUploadTexture2D:
    case kGfxCmdUploadTextureSubData2D:
    case kGfxCmdUploadTextureCube:
    case kGfxCmdUploadTexture3D:
    case kGfxCmdUploadTexture2DArray:
    case kGfxCmdUploadTextureCubeArray:
        ExecuteUpload(stream, id);
        break;
    case kGfxCmdDeleteTexture:
        device.DeleteTexture(Read<GfxUnitInt>(stream).value);
        stream.ReleaseReadData();
        break;
    case kGfxCmdCreateBuffer:
    {
        ClientGfxBuffer* record = ReadPointer<ClientGfxBuffer>(stream);
        GfxUnitBufferCreate u = Read<GfxUnitBufferCreate>(stream);
        const void* data = nullptr;
        if (u.hasData != 0)
            data = ReadGfxPayload(stream, static_cast<uint32_t>(record->desc.size), (u.flags & 1u) != 0, m_ChunkBuffer);
        record->real = device.CreateBuffer(record->desc, data, u.flags);
        break;
    }
    case kGfxCmdUpdateBuffer:
    {
        GfxUnitBufferUpdate u = Read<GfxUnitBufferUpdate>(stream);
        ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(const_cast<void*>(u.buffer));
        const void* data = nullptr;
        if (u.hasData != 0)
            data = ReadGfxPayload(stream, static_cast<uint32_t>(record->desc.size), (u.flags & 1u) != 0, m_ChunkBuffer);
        device.UpdateBuffer(record->real, data, u.flags);
        break;
    }
    case kGfxCmdEndBufferWrite:
        ExecuteBufferWrite(stream);
        break;
    case kGfxCmdSetShadersMainThread:
    {
        GfxUnitShaders u = Read<GfxUnitShaders>(stream);
        GpuProgram* programs[6];
        const GpuProgramParameters* parameters[6];
        for (int32_t stage = 0; stage < 6; ++stage)
        {
            programs[stage] = static_cast<GpuProgram*>(const_cast<void*>(u.programs[stage]));
            parameters[stage] = static_cast<const GpuProgramParameters*>(u.parameters[stage]);
        }
        device.SetShadersMainThread(programs, parameters);
        break;
    }
    case kGfxCmdGenerateMips:
        device.GenerateMips(Read<GfxUnitInt>(stream).value);
        stream.ReleaseReadData();
        break;
    case kGfxCmdRegisterNativeTexture:
    {
        GfxUnitNativeTexture u = Read<GfxUnitNativeTexture>(stream);
        device.RegisterNativeTexture(u.id, const_cast<void*>(u.native));
        break;
    }
    case kGfxCmdUnregisterNativeTexture:
        device.UnregisterNativeTexture(Read<GfxUnitInt>(stream).value);
        break;
    case kGfxCmdCopyTexture:
    {
        GfxUnitTwoInts u = Read<GfxUnitTwoInts>(stream);
        device.CopyTexture(u.a, u.b);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdCopyTextureElement:
    {
        const GfxUnitCopyTextureElement u = Read<GfxUnitCopyTextureElement>(stream);
        const int32_t* a = u.arguments;
        device.CopyTextureElement(a[0], a[1], a[2], a[3], a[4], a[5]);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdCopyTextureRegion:
    {
        GfxUnitCopyTextureRegion u = Read<GfxUnitCopyTextureRegion>(stream);
        const int32_t* a = u.arguments;
        device.CopyTextureRegion(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdDispatchComputeProgram:
    {
        const intptr_t program = reinterpret_cast<intptr_t>(Read<GfxUnitPointer>(stream).pointer);
        const int32_t x = Read<GfxUnitInt>(stream).value;
        const int32_t y = Read<GfxUnitInt>(stream).value;
        const int32_t z = Read<GfxUnitInt>(stream).value;
        device.DispatchComputeProgram(program, x, y, z);
        break;
    }
    case kGfxCmdDispatchComputeProgramIndirect:
    {
        const intptr_t program = reinterpret_cast<intptr_t>(Read<GfxUnitPointer>(stream).pointer);
        const int32_t arguments = Read<GfxUnitInt>(stream).value;
        const uint32_t offset = static_cast<uint32_t>(Read<GfxUnitInt>(stream).value);
        device.DispatchComputeProgramIndirect(program, arguments, offset);
        break;
    }
    case kGfxCmdDrawNullGeometry:
    {
        const int32_t topology = Read<GfxUnitInt>(stream).value;
        const int32_t vertexCount = Read<GfxUnitInt>(stream).value;
        device.DrawNullGeometry(topology, vertexCount, Read<GfxUnitInt>(stream).value);
        break;
    }
    case kGfxCmdDrawNullGeometryIndirect:
    {
        const int32_t topology = Read<GfxUnitInt>(stream).value;
        const int32_t arguments = Read<GfxUnitInt>(stream).value;
        device.DrawNullGeometryIndirect(topology, arguments, static_cast<uint32_t>(Read<GfxUnitInt>(stream).value));
        break;
    }
    case kGfxCmdDrawIndexedNullGeometry:
    case kGfxCmdDrawIndexedNullGeometryIndirect:
    {
        const int32_t topology = Read<GfxUnitInt>(stream).value;
        GfxBuffer* indices = RealBuffer(ReadPointer<GfxBuffer>(stream));
        const int32_t first = Read<GfxUnitInt>(stream).value;
        const int32_t second = Read<GfxUnitInt>(stream).value;
        if (id == kGfxCmdDrawIndexedNullGeometry)
            device.DrawIndexedNullGeometry(topology, indices, first, second);
        else
            device.DrawIndexedNullGeometryIndirect(topology, indices, first, static_cast<uint32_t>(second));
        break;
    }
    case kGfxCmdGeometryReleaseChunk:
        ExecuteGeometryChunk(stream);
        break;
    case kGfxCmdGeometryDrawChunk:
        ExecuteGeometryDraw(stream);
        break;
    case kGfxCmdAdvanceDynamicGeometryFrame:
        device.AdvanceDynamicGeometryFrame(static_cast<uint32_t>(Read<GfxUnitInt>(stream).value));
        break;
    case kGfxCmdDeleteBuffer:
    {
        ClientGfxBuffer* record = ReadPointer<ClientGfxBuffer>(stream);
        device.DeleteBuffer(record->real);
        ORVEX_DELETE(record, kMemGfxThread);
        break;
    }
    case kGfxCmdDrawBuffers:
    {
        GfxUnitDrawBuffers u = Read<GfxUnitDrawBuffers>(stream);
        const uint8_t* streams = static_cast<const uint8_t*>(
            ReadGfxBytesUnit(stream, static_cast<uint32_t>(u.streamCount) * sizeof(GfxUnitVertexStream)));
        VertexStreamSource sources[16];
        const int32_t streamCount = u.streamCount < 16 ? u.streamCount : 16;
        for (int32_t i = 0; i < streamCount; ++i)
        {
            GfxUnitVertexStream s;
            std::memcpy(&s, streams + i * sizeof(s), sizeof(s));
            sources[i].buffer = RealBuffer(static_cast<GfxBuffer*>(const_cast<void*>(s.buffer)));
            sources[i].stride = s.stride;
        }
        // The ranges are copied out: the unit may sit on a 4-byte boundary.
        const void* rangeBytes =
            ReadGfxBytesUnit(stream, static_cast<uint32_t>(u.rangeCount) * sizeof(DrawBufferRange));
        dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
        ranges.resize_uninitialized(static_cast<size_t>(u.rangeCount));
        if (u.rangeCount > 0)
            std::memcpy(ranges.data(), rangeBytes, ranges.size() * sizeof(DrawBufferRange));
        device.DrawBuffers(RealBuffer(static_cast<GfxBuffer*>(const_cast<void*>(u.indexBuffer))), sources, streamCount,
                           ranges.data(), u.rangeCount,
                           RealDeclaration(device, static_cast<VertexDeclaration*>(const_cast<void*>(u.layout))),
                           u.channels);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdAllocRenderSurface:
    {
        ClientRenderSurface* record = ReadPointer<ClientRenderSurface>(stream);
        record->real = device.AllocRenderSurface(Read<GfxUnitInt>(stream).value != 0);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdCreateColorRenderSurfacePlatform:
    case kGfxCmdCreateDepthRenderSurfacePlatform:
    {
        ClientRenderSurface* record = ReadPointer<ClientRenderSurface>(stream);
        const int32_t format = static_cast<int32_t>(Read<GfxUnitSurfaceFlags>(stream).flags);
        CopySurfaceDescription(*record, *record->real);
        const bool created = id == kGfxCmdCreateColorRenderSurfacePlatform
                                 ? device.CreateColorRenderSurfacePlatform(record->real, format)
                                 : device.CreateDepthRenderSurfacePlatform(record->real, format);
        if (!created)
            record->real->flags |= RenderSurface::kCreateFailed;
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdDestroyRenderSurfacePlatform:
        device.DestroyRenderSurfacePlatform(RealSurface(ReadPointer<RenderSurfaceBase>(stream)));
        stream.ReleaseReadData();
        break;
    case kGfxCmdDeallocRenderSurface:
    {
        ClientRenderSurface* record = ReadPointer<ClientRenderSurface>(stream);
        if (record->real != nullptr)
            device.DeallocRenderSurface(record->real);
        ORVEX_FREE(kMemGfxThread, record);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdCopyRenderSurfaceHandle:
    {
        RenderSurfaceHandle destination = ReadPointer<RenderSurfaceBase>(stream);
        RenderSurfaceHandle source = ReadPointer<RenderSurfaceBase>(stream);
        device.CopyRenderSurfaceHandle(RealSurface(destination), RealSurface(source));
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdDiscardContents:
    {
        RenderSurfaceHandle real = RealSurface(ReadPointer<RenderSurfaceBase>(stream));
        device.DiscardContents(real);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdResolveColorSurface:
    {
        RenderSurfaceHandle source = ReadPointer<RenderSurfaceBase>(stream);
        RenderSurfaceHandle destination = ReadPointer<RenderSurfaceBase>(stream);
        device.ResolveColorSurface(RealSurface(source), RealSurface(destination));
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdSetBackBufferColorDepthSurface:
    {
        RenderSurfaceHandle color = ReadPointer<RenderSurfaceBase>(stream);
        RenderSurfaceHandle depth = ReadPointer<RenderSurfaceBase>(stream);
        device.SetBackBufferColorDepthSurface(RealSurface(color), RealSurface(depth));
        break;
    }
    case kGfxCmdSetRenderTargets:
    {
        GfxUnitRenderTargets u = Read<GfxUnitRenderTargets>(stream);
        RenderSurfaceHandle colors[8] = {};
        const int32_t count = u.colorCount < 8 ? u.colorCount : 8;
        for (int32_t i = 0; i < count; ++i)
        {
            colors[i] = RealSurface(static_cast<RenderSurfaceHandle>(const_cast<void*>(u.colors[i])));
            if (colors[i] == nullptr)
                colors[i] = device.GetBackBufferColorSurface();
        }
        RenderSurfaceHandle depth = RealSurface(static_cast<RenderSurfaceHandle>(const_cast<void*>(u.depth)));
        if (depth == nullptr)
            depth = device.GetBackBufferDepthSurface();
        device.SetRenderTargets(count, colors, depth, u.mipLevel, u.cubeFace, u.flags);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdBeginFrame:
        device.BeginFrame();
        break;
    case kGfxCmdEndFrame:
        device.EndFrame();
        break;
    case kGfxCmdPresentFrame:
    {
        GfxUnitPresent u = Read<GfxUnitPresent>(stream);
        if (u.display == -1)
            device.PresentFrame();
        else
            device.PresentFrameForDisplay(u.display);
        m_PresentedCount.store(static_cast<int32_t>(u.presentCount), std::memory_order_release);
        if (u.signal != 0)
            m_Signals[0].Signal();
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdFlush:
        device.Flush();
        stream.ReleaseReadData();
        break;
    case kGfxCmdFinishRendering:
        device.FinishRendering();
        stream.ReleaseReadData();
        SignalRoundTrip();
        break;
    case kGfxCmdInsertCPUFence:
        stream.ReleaseReadData();
        m_FenceCounter.store(NextCPUFenceNumber(m_FenceCounter.load(std::memory_order_relaxed)),
                             std::memory_order_release);
        m_Signals[2].Signal();
        break;
    case kGfxCmdResetFrameStats:
        device.ResetFrameStats();
        break;
    case kGfxCmdBeginFrameStats:
        device.BeginFrameStats();
        break;
    case kGfxCmdEndFrameStats:
        device.EndFrameStats();
        break;
    case kGfxCmdSaveFrameStats:
        device.SaveFrameStats();
        break;
    case kGfxCmdRestoreFrameStats:
        device.RestoreFrameStats();
        break;
    case kGfxCmdSynchronizeStats:
    {
        Mutex::AutoLock lock(m_StatsLock);
        m_PublishedStats.CopyAllFrom(device.GetFrameStats());
        break;
    }
    case kGfxCmdSetGlobalDepthBias:
    {
        GfxUnitFloat2 u = Read<GfxUnitFloat2>(stream);
        device.SetGlobalDepthBias(u.a, u.b);
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmdSetWireframe:
        device.SetWireframe(Read<GfxUnitInt>(stream).value != 0);
        break;
    case kGfxCmdWorkerQuit:
        m_Quit = true;
        stream.ReleaseReadData();
        m_Completion.Signal();
        break;
    case kGfxCmdGiveDevice:
        device.ReleaseThreadOwnership();
        stream.ReleaseReadData();
        m_Completion.Signal();
        break;
    case kGfxCmdTakeDevice:
        device.AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        stream.ReleaseReadData();
        m_Completion.Signal();
        break;
    case kGfxCmdIssuePluginEvent:
        device.IssuePluginEvent(Read<GfxUnitInt>(stream).value);
        break;
    case kGfxCmdIssuePluginEventCallback:
    {
        GfxUnitRunOnWorker u = Read<GfxUnitRunOnWorker>(stream);
        device.IssuePluginEventCallback(
            reinterpret_cast<PluginRenderEventFunction>(reinterpret_cast<void (*)()>(u.function)),
            static_cast<int32_t>(reinterpret_cast<intptr_t>(u.userData)));
        break;
    }
    case kGfxCmdDestroyGpuProgram:
        device.DestroyGpuProgram(ReadPointer<GpuProgram>(stream));
        break;
    case kGfxCmdSetTextureName:
    case kGfxCmdSetRenderSurfaceName:
    case kGfxCmdSetBufferName:
    case kGfxCmdSetComputeBufferName:
    {
        GfxUnitName u = Read<GfxUnitName>(stream);
        const char* bytes = static_cast<const char*>(ReadGfxBytesUnit(stream, u.length));
        // The terminating zero travels with the name; a damaged one is not trusted.
        const char* name = bytes != nullptr && u.length > 0 && bytes[u.length - 1] == '\0' ? bytes : "";
        void* object = const_cast<void*>(u.object);
        const int32_t number = static_cast<int32_t>(reinterpret_cast<intptr_t>(object));
        if (id == kGfxCmdSetTextureName)
            device.SetTextureName(number, name);
        else if (id == kGfxCmdSetRenderSurfaceName)
            device.SetRenderSurfaceName(RealSurface(static_cast<RenderSurfaceHandle>(object)), name);
        else if (id == kGfxCmdSetBufferName)
            device.SetBufferName(RealBuffer(static_cast<GfxBuffer*>(object)), name);
        else
            device.SetComputeBufferName(number, name);
        break;
    }
    case kGfxCmdRunGpuProgramRequests:
        RunGpuProgramRequests();
        break;
    case kGfxCmdApplyShaderParameters:
        ExecuteShaderParameters(stream);
        break;
    case kGfxCmdApplyShaderParametersPrepared:
    {
        ShaderParameterPack* pack = ReadPointer<ShaderParameterPack>(stream);
        if (pack != nullptr)
        {
            device.ApplyShaderParametersForward(pack);
            pack->Release();
        }
        break;
    }
    case kGfxCmdCallDisplayList:
        ExecuteCallDisplayList(stream);
        break;
    case kGfxCmdEndDisplayList:
        PopDisplayList();
        break;
    case kGfxCmdSwitchToJobStream:
    {
        GfxJobStream* job = ReadPointer<GfxJobStream>(stream);
        if (job == nullptr || m_JobStream != nullptr)
            break;
        // What was read of the main stream is given back before the job is
        // waited for.
        stream.ReleaseReadData();
        m_JobReturnStream = m_CurrentStream;
        m_JobStream = job;
        m_CurrentStream = job;
        break;
    }
    case kGfxCmdContinueInNextBlock:
        if (!ReadGfxContinueBlock(stream))
            return false;
        break;
    case kGfxCmdEndJobStream:
    {
        GfxDeviceClient* client = ReadPointer<GfxDeviceClient>(stream);
        stream.ReleaseReadData();
        if (m_JobStream == nullptr || &stream != m_JobStream)
            break;
        // The device goes back to the pool; its stream is not read again.
        m_CurrentStream = m_JobReturnStream;
        m_JobStream = nullptr;
        m_JobReturnStream = nullptr;
        ReleaseGfxJobsDevice(client);
        break;
    }
    case kGfxCmdRunOnWorker:
    {
        GfxUnitRunOnWorker u = Read<GfxUnitRunOnWorker>(stream);
        u.function(u.userData);
        stream.ReleaseReadData();
        SignalRoundTrip();
        break;
    }
    default:
        ReportUnknownCommand(GetLastCommand(), id, stream);
        m_LastCommand.store(id, std::memory_order_relaxed);
        return false;
    }
    m_LastCommand.store(id, std::memory_order_relaxed);
    return true;
}
