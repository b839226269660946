/*
 * Turns graphics calls into commands that a worker replays on the real device, or passes them to
 * that device at once while the client is not serializing. A typical method updates the client's
 * mirror of the state, tries Forwarded, and otherwise writes an id, units and payload between
 * BeginCommand and EndCommand, whose options decide how soon the worker sees them. Callers get
 * client records at once; the real objects behind them are looked up when a command runs. Calls
 * that need an answer go through CallReal, which waits for the worker. BeginRecording,
 * EndRecording and the thread ownership calls switch the shared m_Serialize flag, and recording
 * also swaps the current stream and context. A worker has to be started or attached before
 * anything reaches a real device.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/JobBatchScheduler.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GfxJobsDevices.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/Internal/GfxCommandStream.h"
#include "Runtime/GfxDevice/Internal/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/Internal/GfxPropertySheetBlock.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
// A forwarding buffer that grew past this is given back after the command.
constexpr uint32_t kForwardStreamKeep = 1u << 20;

// The process-wide declaration cache of every client: its records are the
// client-side declarations; the worker makes the real ones on first use.
class ClientVertexDeclarationCache : public VertexDeclarationCache
{
protected:
    // The returned pointer is a ClientVertexDeclaration under another type. It must pass through
    // RealDeclaration before a real device sees it, and DestroyVertexDecl casts it back to free it
    // with the same label.
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& layout) override
    {
        ClientVertexDeclaration* record = ORVEX_NEW(ClientVertexDeclaration, kMemGfxThread);
        record->layout = layout;
        return reinterpret_cast<VertexDeclaration*>(record);
    }
    void DestroyVertexDecl(VertexDeclaration* declaration) override
    {
        ORVEX_DELETE(reinterpret_cast<ClientVertexDeclaration*>(declaration), kMemGfxThread);
    }
};
// One cache shared by all clients in the process. It exists from the first reference taken in a
// constructor until the last one dropped in a destructor, and is null outside that span.
ClientVertexDeclarationCache* s_DeclarationCache = nullptr;
std::atomic<int32_t> s_DeclarationCacheReferences{0};

// fetch_add returns the count from before the call, so the caller that sees 0 makes the cache.
// With two clients, the first sees 0 and creates it, the second sees 1 and shares it.
void AddDeclarationCacheReference()
{
    if (s_DeclarationCacheReferences.fetch_add(1) == 0)
        s_DeclarationCache = ORVEX_NEW(ClientVertexDeclarationCache, kMemGfxDevice);
}
// fetch_sub returns the count from before the call, so the caller that sees 1 holds the last
// reference and takes the cache down. With two clients, the first to go sees 2 and leaves the
// cache for the other.
void DropDeclarationCacheReference()
{
    if (s_DeclarationCacheReferences.fetch_sub(1) == 1)
    {
        // Emptied while the object is still a ClientVertexDeclarationCache: once the base class
        // destructor runs, a virtual call no longer reaches the DestroyVertexDecl override above.
        s_DeclarationCache->Clear();
        ORVEX_DELETE(s_DeclarationCache, kMemGfxDevice);
        s_DeclarationCache = nullptr;
    }
}

// The record is raw zeroed memory with no constructor run, so each field not set below, the real
// handle included, starts as zero or null. Such a record is given back with ORVEX_FREE, not
// ORVEX_DELETE, as the client's destructor does for the back buffer pair.
ClientRenderSurface* NewSurfaceRecord(bool color)
{
    void* memory = ORVEX_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16);
    std::memset(memory, 0, sizeof(ClientRenderSurface));
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(memory);
    record->colorSurface = color ? 1 : 0;
    record->samples = 1;
    record->dimension = 2;
    return record;
}

GfxUnitMatrix MatrixUnit(const Matrix4x4f& matrix)
{
    GfxUnitMatrix unit;
    std::memcpy(unit.m, matrix.m_Data, sizeof(unit.m));
    return unit;
}
GfxUnitRect RectUnit(const Rectf& rect)
{
    return GfxUnitRect{rect.x, rect.y, rect.width, rect.height};
}
// Narrows an upload size to the 32 bits a command carries. 4294967295 still passes; 4294967296 is
// logged and becomes 0, so the caller goes on and writes its command with an empty payload.
uint32_t PayloadSize(size_t size)
{
    if (size > 0xFFFFFFFFu)
    {
        ORVEX_ERROR("Gfx upload of %zu bytes is larger than the command stream can carry; it is dropped", size);
        return 0;
    }
    return static_cast<uint32_t>(size);
}

// The bytes of `faces` faces of `faceBytes` each; 0 (logged) when the
// stream cannot carry them.
uint32_t FacesPayloadSize(size_t faceBytes, int64_t faces)
{
    // The limit is tested by dividing, because the product itself could wrap round to a small,
    // plausible size. SIZE_MAX is then passed on so that the logging and the zero result stay in
    // one place.
    if (faceBytes != 0 && uint64_t(faces) > uint64_t(SIZE_MAX) / faceBytes)
        return PayloadSize(SIZE_MAX);
    // For example, 12 faces of 1048576 bytes give 12582912 bytes, which fits in 32 bits and is
    // returned as it is.
    return PayloadSize(faceBytes * size_t(faces));
}
} // namespace

// The client's dynamic geometry buffer. While recording, chunks are handed
// out from two growing arrays of its own, each numbered in its handle's
// first reserved word and stamped with the frame that issued it (the handle
// holds for that frame, as the real buffer's do), and the filled data
// travels with the release (10114); draws are recorded (10115) with the
// number of the chunk they draw. The worker asks the real
// buffer for a chunk of the same request, so the real buffer sees the calls
// a direct caller would make. Without recording every operation reaches the
// real device's buffer at once. As the real buffers do, getting or drawing
// a chunk first finishes the client's pending dynamic-geometry jobs: their
// chunk is released (its data recorded) before a draw of it, and the one
// open chunk is free again for the next caller.
class DynamicGeometryBufferClient : public DynamicGeometryBuffer
{
public:
    explicit DynamicGeometryBufferClient(GfxDeviceClient& client)
        : m_Client(client), m_Vertices(kMemGfxThread), m_Indices(kMemGfxThread)
    {
    }
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                  DynamicGeometryChunk& chunk) override
    {
        m_Client.FinishDynamicGeometryJobs();
        // Cleared before any test, so a refused request leaves the caller with an empty chunk
        // rather than one from an earlier call.
        chunk = DynamicGeometryChunk();
        if (!m_Client.IsSerializing())
        {
            DynamicGeometryBuffer* real = RealBuffer();
            return real != nullptr && real->GetChunk(stride, maxVertices, maxIndices, topology, chunk);
        }
        // Widened to 64 bits before multiplying, so the limit below sees the true size: a stride
        // of 65536 with 65536 vertices is 4294967296 bytes, which 32 bits would turn into 0.
        const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
        // Indices are 16 bits wide, hence two bytes each; m_Indices is therefore sized by index
        // count while m_Vertices is sized in bytes.
        const uint64_t indexBytes = uint64_t(maxIndices) * 2u;
        // One chunk may be open at a time, as all chunks are filled in the same two arrays. A
        // request for no bytes at all is refused too, and so is one where either part exceeds
        // kMaxChunkBytes, which is 67108864 bytes.
        if (m_Open || (vertexBytes == 0 && indexBytes == 0) || vertexBytes > kMaxChunkBytes ||
            indexBytes > kMaxChunkBytes)
            return false;
        // The arrays only grow: a steady frame makes no allocation.
        if (m_Vertices.size() < vertexBytes)
            m_Vertices.resize_uninitialized(static_cast<size_t>(vertexBytes));
        if (m_Indices.size() < maxIndices)
            m_Indices.resize_uninitialized(maxIndices);
        m_Open = true;
        // The request is kept as it was made: ReleaseChunk limits the written counts by it and
        // sends it along, so the worker can ask the real buffer for the same chunk.
        m_Request = GfxUnitGeometryChunk{stride, maxVertices, maxIndices, topology, 0, 0, {0, 0}, kRecordedChunk};
        // A part that was not asked for is given as null, even when the array holds memory from an
        // earlier chunk.
        chunk.vertices = vertexBytes != 0 ? m_Vertices.data() : nullptr;
        chunk.indices = indexBytes != 0 ? m_Indices.data() : nullptr;
        chunk.id = kRecordedChunk;
        chunk.stamp = FrameStamp();
        // The chunk's number travels with its release and its draws, so the
        // worker draws this chunk even after later ones were released.
        if (++m_Serial == 0)
            m_Serial = 1;
        // ReleaseChunk copies this word into its command and DrawChunk repeats it, which is how
        // the replay matches a draw with its data. Zero is skipped on wrap because ValidateHandle
        // takes 0 for a handle without a number.
        chunk.reserved[0] = m_Serial;
        return true;
    }
    void ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        // A handle that came from the real buffer while calls were forwarded goes back to that
        // buffer, even if the client has started recording since.
        if (chunk.id != kRecordedChunk)
        {
            if (DynamicGeometryBuffer* real = RealBuffer())
                real->ReleaseChunk(chunk, verticesWritten, indicesWritten);
            return;
        }
        if (!m_Open || !chunk.IsValid())
            return;
        // Closed before the early return for empty chunks below, so a chunk that was released
        // without data also makes room for the next GetChunk.
        m_Open = false;
        GfxUnitGeometryChunk unit = m_Request;
        // The caller's counts are cut to what was asked for, since the arrays hold no more than
        // that for this chunk. With maxVertices 400, a claim of 500 is sent as 400.
        unit.verticesWritten = verticesWritten < unit.maxVertices ? verticesWritten : unit.maxVertices;
        unit.indicesWritten = indicesWritten < unit.maxIndices ? indicesWritten : unit.maxIndices;
        std::memcpy(unit.reserved, chunk.reserved, sizeof(unit.reserved));
        // Nothing to draw: no vertices, or indices asked for and none written.
        if (unit.verticesWritten == 0 || (unit.maxIndices != 0 && unit.indicesWritten == 0))
            return;
        // The command is the unit, then the vertex bytes, then index bytes if there are any. Only
        // the written part travels: 100 vertices of stride 32 and 150 indices make payloads of
        // 3200 and 300 bytes, however large the request was.
        CrossThreadStreamBuffer& stream = m_Client.BeginCommand(kGfxCmdGeometryReleaseChunk);
        m_Client.WriteUnit(unit);
        WriteGfxPayload(stream, m_Vertices.data(), unit.stride * unit.verticesWritten, false, true);
        if (unit.indicesWritten != 0)
            WriteGfxPayload(stream, m_Indices.data(), unit.indicesWritten * 2u, false, true);
        m_Client.EndCommand(GfxDeviceClient::kPublish);
    }
    // The jobs are finished first so that a chunk one of them still fills is released, and its
    // data recorded, ahead of this draw. The targets are marked as drawn to on both the forwarded
    // and the recorded path.
    void DrawChunk(const DynamicGeometryChunk& chunk, ChannelAssigns shaderChannels, uint32_t meshChannels,
                   VertexDeclaration* declaration, const DrawBufferRange* ranges, int32_t rangeCount) override
    {
        m_Client.FinishDynamicGeometryJobs();
        m_Client.BeforeDrawCall();
        if (chunk.id != kRecordedChunk)
        {
            GfxDevice* device = m_Client.GetRealDevice();
            // RealBuffer gives a buffer only when there is a real device, so device can be
            // dereferenced inside this branch. The declaration is swapped for the real one here
            // because the real buffer knows nothing of client records.
            if (DynamicGeometryBuffer* real = RealBuffer())
                real->DrawChunk(chunk, shaderChannels, meshChannels, RealDeclaration(*device, declaration), ranges,
                                rangeCount);
            return;
        }
        CrossThreadStreamBuffer& stream = m_Client.BeginCommand(kGfxCmdGeometryDrawChunk);
        uint32_t rangeBytes =
            ranges != nullptr && rangeCount > 0 ? static_cast<uint32_t>(rangeCount) * sizeof(DrawBufferRange) : 0;
        // Ranges that the stream cannot carry are left out, but the command is still written
        // whole. The count in the unit is worked out from rangeBytes, so it agrees with the bytes
        // that follow.
        if (!GfxUnitFitsStream(stream, rangeBytes))
            rangeBytes = 0;
        GfxUnitGeometryDraw unit{declaration,  shaderChannels,
                                 meshChannels, {chunk.reserved[0], chunk.reserved[1]},
                                 chunk.id,     static_cast<int32_t>(rangeBytes / sizeof(DrawBufferRange))};
        m_Client.WriteUnit(unit);
        WriteGfxBytesUnit(stream, ranges, rangeBytes);
        m_Client.EndCommand(GfxDeviceClient::kPublish);
    }
    // Both sides move on: the base call for this client-side buffer, the command for the real one.
    // The command travels in the same order as the chunks, so the worker changes frame after the
    // releases and draws recorded before it.
    void AdvanceFrame(uint32_t frame) override
    {
        DynamicGeometryBuffer::AdvanceFrame(frame);
        m_Client.WriteIntCommand(kGfxCmdAdvanceDynamicGeometryFrame, static_cast<int32_t>(frame),
                                 GfxDeviceClient::kPublish);
    }

    // For a chunk of the client's own arrays the handle must have a number and carry the stamp of
    // the present frame, so a handle kept from an earlier frame is turned down without asking the
    // worker.
    bool ValidateHandle(const DynamicGeometryChunk& chunk) const override
    {
        if (chunk.id == kRecordedChunk)
            return chunk.IsValid() && chunk.reserved[0] != 0 && chunk.stamp == FrameStamp();
        // A real buffer's handle (given while forwarding) is the real
        // buffer's to judge, and only while the worker does not own it.
        if (m_Client.IsSerializing())
            return false;
        const DynamicGeometryBuffer* real = RealBuffer();
        return real != nullptr && real->ValidateHandle(chunk);
    }

private:
    // The id of chunks from the client's own arrays (the real buffers' ids
    // are 0 and up).
    static constexpr int32_t kRecordedChunk = -2;

    // The bit that marks another thread is masked out, so the stamp written by GetChunk and the
    // one compared in ValidateHandle differ only when the frame does.
    uint32_t FrameStamp() const { return GetFrame() & ~kOtherThreadStampBit; }
    // Far above any real buffer's chunk; a request past it is refused here.
    static constexpr uint64_t kMaxChunkBytes = 64u << 20;

    DynamicGeometryBuffer* RealBuffer() const
    {
        GfxDevice* device = m_Client.GetRealDevice();
        return device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    }

    GfxDeviceClient& m_Client;
    // Memory behind the pointers that GetChunk hands out. The next chunk starts at the same place
    // and may move the array as it grows, so a caller must not keep the pointers past
    // ReleaseChunk.
    dynamic_array<uint8_t, 16> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    GfxUnitGeometryChunk m_Request{};
    // True from a successful GetChunk until the matching ReleaseChunk. Forwarded chunks do not
    // touch it.
    bool m_Open = false;
    // The number of the last chunk handed out (never 0).
    uint32_t m_Serial = 0;
};

// --- Construction -----------------------------------------------------------

GfxDeviceClient::GfxDeviceClient(MemoryLabel label, bool threaded, uint32_t flags, uint32_t streamSize)
    : ImmediateDrawingDevice<GfxDevice>(label), m_CreationFlags(flags),
      m_JobsDevice((flags & kGfxCreateJobsDevice) != 0), m_Threaded(threaded || m_JobsDevice),
      m_Serialize(m_Threaded), m_Contexts{GfxRecordingContext(kMemGfxDevice), GfxRecordingContext(kMemGfxDevice)},
      m_Viewport(0.0f, 0.0f, 0.0f, 0.0f), m_ScissorRect(0.0f, 0.0f, 0.0f, 0.0f)
{
    // A job device records into a job stream that the worker switches to when told; any other
    // client writes to a stream of its own.
    if (m_JobsDevice)
    {
        m_MainStream = ORVEX_NEW(GfxJobStream, kMemGfxThread, this);
    }
    else
    {
        m_MainStream = ORVEX_NEW(CrossThreadStreamBuffer, kMemGfxThread);
        // The ring is set up for a threaded client alone. One without threading starts with
        // m_Serialize false, and its commands run from m_ForwardStream instead.
        if (threaded)
            m_MainStream->Create(CrossThreadStreamBuffer::kModeRing, streamSize, kMemGfxThread);
    }
    m_CurrentStream = m_MainStream;
    // A growing buffer, since a display list has no reader while it is being recorded and
    // EndRecording needs all of its bytes in one piece.
    m_ListStream = ORVEX_NEW(CrossThreadStreamBuffer, kMemGfxThread);
    m_ListStream->Create(CrossThreadStreamBuffer::kModeGrowing, 0, kMemGfxThread);
    // Context 0 belongs to the main stream and context 1 to the display list being recorded.
    // BeginRecording and EndRecording switch the current context and stream together, and the two
    // must stay paired.
    m_Contexts[0].stream = m_MainStream;
    m_Contexts[1].stream = m_ListStream;
    m_CurrentContext = &m_Contexts[0];
    m_ForwardStream = ORVEX_NEW(CrossThreadStreamBuffer, kMemGfxThread);
    m_ForwardStream->Create(CrossThreadStreamBuffer::kModeGrowing, 0, kMemGfxThread);
    // With this flag bit set no worker is made, and StartWorker then returns false. A job device
    // has none of its own either: AttachJobsWorker lends it the main client's.
    if ((flags & 8u) == 0 && !m_JobsDevice)
        m_Worker = new GfxDeviceWorker(GfxDeviceWorker::kListStreamCount, m_MainStream);
    // The pair exists before there is any real device, so the surface getters have something to
    // fall back on. AttachRealBackBuffers fills in the real handles and sizes later.
    ClientRenderSurface* color = NewSurfaceRecord(true);
    color->backBuffer = 1;
    ClientRenderSurface* depth = NewSurfaceRecord(false);
    depth->backBuffer = 1;
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    AddDeclarationCacheReference();
}

// The order matters: shared objects go first, then the worker is told to quit and waited for, and
// only then are the streams it reads from deleted. The state records go after that, when no
// command can point to them any more.
GfxDeviceClient::~GfxDeviceClient()
{
    s_DeclarationCache->Flush();
    DropDeclarationCacheReference();
    if (m_RealDevice != nullptr)
    {
        // Done before the quit command is written, so anything these calls still record has a
        // worker to replay it.
        EndAllBufferWriteJobs();
        ReleaseDefaultVertexBuffers();
        ReleaseDynamicGeometryBuffer();
    }
    // Only a client that owns a running worker stops it. For a job device the worker belongs to
    // another client and has to go on.
    if (m_Worker != nullptr && m_Threaded && !m_JobsDevice && !m_Worker->HasStopped())
    {
        if (m_OwnershipDepth > 0)
        {
            // Nested ownership is cut to one level so that a single release hands the device back:
            // a depth of 3 becomes 1, ReleaseThreadOwnership takes it to 0 and sends the take
            // command, and the worker holds the device again when it quits.
            m_OwnershipDepth = 1;
            ReleaseThreadOwnership();
        }
        // The last command in the ring. WaitForWorker submits it and returns on the worker's
        // signal, by which time all that was recorded earlier has been replayed.
        WriteGfxCommandId(*m_MainStream, kGfxCmdWorkerQuit);
        m_MainStream->SubmitData();
        WaitForWorker();
    }
    m_Contexts[0].Reset();
    m_Contexts[1].Reset();
    // A job device borrows the main client's worker.
    if (!m_JobsDevice)
        delete m_Worker;
    m_Worker = nullptr;
    m_RealDevice = nullptr;
    ORVEX_DELETE(m_MainStream, kMemGfxThread);
    ORVEX_DELETE(m_ListStream, kMemGfxThread);
    ORVEX_DELETE(m_ForwardStream, kMemGfxThread);
    m_MainStream = m_CurrentStream = m_ListStream = m_ForwardStream = nullptr;
    // State records live as long as the client, because each request for an equal description is
    // answered with the same pointer. They are freed here and nowhere earlier.
    for (auto& entry : m_BlendStates)
        ORVEX_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_DepthStates)
        ORVEX_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_StencilStates)
        ORVEX_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_RasterStates)
        ORVEX_DELETE(entry.second, kMemGfxThread);
    ORVEX_FREE(kMemGfxThread, m_BackBufferColor);
    ORVEX_FREE(kMemGfxThread, m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

// Makes the real device first and starts the thread last, so that everything copied from the
// device in between is read while no other thread replays on it.
bool GfxDeviceClient::StartWorker(int32_t renderer, bool startThread, bool reference)
{
    if (m_Worker == nullptr)
        return false;
    m_RealDevice = m_Worker->Startup(renderer, false, reference);
    // On failure the client stays without a real device, and MakeGfxDeviceClient destroys it. No
    // thread has been started at this point.
    if (m_RealDevice == nullptr)
        return false;
    // Copied so that the client can answer for these values itself once the worker has the device.
    m_Renderer = m_RealDevice->GetRenderer();
    m_RendererSubId = m_RealDevice->GetRendererSubId();
    m_BackBufferDepthFormat = m_RealDevice->GetBackBufferDepthFormat();
    m_SwapChainBufferIndex = m_RealDevice->GetCurrentSwapChainBufferIndex();
    AttachRealBackBuffers();
    if (startThread)
        m_Worker->StartThread();
    return true;
}

void GfxDeviceClient::AttachRealBackBuffers()
{
    // Read while the calling thread owns the real device.
    ClientRenderSurface* pair[2] = {static_cast<ClientRenderSurface*>(m_BackBufferColor),
                                    static_cast<ClientRenderSurface*>(m_BackBufferDepth)};
    RenderSurfaceHandle reals[2] = {m_RealDevice->GetBackBufferColorSurface(),
                                    m_RealDevice->GetBackBufferDepthSurface()};
    for (int i = 0; i < 2; ++i)
    {
        // The handle is replaced even by null, while the size and format fields below are taken
        // only from a surface that exists. A missing real surface therefore leaves the old
        // description in place.
        pair[i]->real = reals[i];
        if (reals[i] != nullptr)
        {
            pair[i]->textureId = reals[i]->textureId;
            pair[i]->width = reals[i]->width;
            pair[i]->height = reals[i]->height;
            pair[i]->depthSlices = reals[i]->depthSlices;
            pair[i]->samples = reals[i]->samples;
        }
    }
}

RenderSurfaceHandle GfxDeviceClient::GetRealSurfaceOf(RenderSurfaceHandle surface)
{
    return RealSurface(surface);
}

// --- Writing commands -------------------------------------------------------

// Every recorded command goes through BeginCommand and EndCommand, which are
// made in place at each of them: a command costs a few nanoseconds, and two
// calls would be a good part of that.
[[gnu::always_inline]] inline CrossThreadStreamBuffer& GfxDeviceClient::BeginCommand(GfxCommand id)
{
    // The id opens the command. Its units and payload must follow on this same stream, in the
    // order the replay reads them, before EndCommand is called.
    CrossThreadStreamBuffer& stream = CommandStream();
    WriteGfxCommandId(stream, id);
    return stream;
}

bool GfxDeviceClient::HasWorkerThread() const
{
    return m_Worker != nullptr && m_Worker->IsThreaded();
}

void GfxDeviceClient::WaitForWorker()
{
    if (m_JobsDevice)
    {
        // The worker answers a job's round trips on the job stream's own
        // semaphore (the main client may be waiting on its own).
        if (!m_Worker->HasStopped())
            GetJobStream()->completion.WaitForSignal();
        return;
    }
    // Whatever a batched publication held back goes first: the worker must
    // reach the command waited for.
    m_MainStream->SubmitData();
    // Recording without a worker thread: the calling thread replays what it
    // recorded, then takes the completion signal.
    if (!HasWorkerThread())
        m_Worker->RunPending();
    m_Worker->WaitForCompletion();
}

// The options pick how the data becomes visible. kWait or kSubmit hand it over at once, kPublish
// lets it go out in a batch, and 0 passes it on just when the reader is idle. So a matrix setter,
// which ends with 0, may sit in the stream until a later draw, which ends with kPublish, moves it
// along.
[[gnu::always_inline]] inline void GfxDeviceClient::EndCommand(uint32_t options)
{
    if (!m_Serialize)
    {
        // While forwarding, the command was written to the forwarding stream and is replayed from
        // there at once. The options then matter only for the completion signal of a round trip.
        RunForwardedCommand(options);
        return;
    }
    if ((options & (kWait | kSubmit)) != 0)
        m_CurrentStream->SubmitData();
    else if ((options & kPublish) != 0)
        m_CurrentStream->SubmitDataBatched();
    else
        m_CurrentStream->SubmitDataIfConsumerIdle();
    // A command recorded into a display list runs when the list replays.
    if ((options & kWait) != 0 && m_RecordingDepth == 0)
        WaitForWorker();
}

// Returns true whenever the client is not serializing, even if there is no real device and the
// call was dropped. The caller must then return without writing a command. On false nothing has
// happened yet and the command is still to be recorded.
template<class F>
[[gnu::always_inline]] inline bool GfxDeviceClient::Forwarded(F&& call)
{
    if (m_Serialize)
        return false;
    // The real device that a forwarded command would reach (none for a
    // client without a worker).
    if (m_Worker != nullptr && m_RealDevice != nullptr)
        call(*m_RealDevice);
    return true;
}

void GfxDeviceClient::RunForwardedCommand(uint32_t options)
{
    // Forwarding: the command runs at once on this thread.
    m_ForwardStream->SubmitData();
    // Without a worker and a real device the command is not run; its bytes are thrown away when
    // the stream is rewound or remade below.
    if (m_Worker != nullptr && m_RealDevice != nullptr)
    {
        m_Worker->RunCommand(*m_ForwardStream);
        // The worker signals the commands that are round trips; nobody waits
        // here, so the signal is taken back.
        if ((options & kWait) != 0)
            m_Worker->WaitForCompletion();
    }
    if (m_ForwardStream->GetBufferSize() > kForwardStreamKeep)
    {
        m_ForwardStream->Destroy();
        m_ForwardStream->Create(CrossThreadStreamBuffer::kModeGrowing, 0, kMemGfxThread);
    }
    else
    {
        // Rewound rather than freed, so each forwarded command starts at offset 0 and a buffer of
        // up to 1048576 bytes is used again and again.
        m_ForwardStream->SetStreamPosition(0);
    }
}

template<class T>
void GfxDeviceClient::WriteUnit(const T& unit)
{
    WriteGfxUnit(CommandStream(), unit);
}

// Builds the unit directly in the stream right after the id, so there is no copy to move. The
// fields must be given in the order T is initialised with. EndCommand is still the caller's to
// make.
template<class T, class... Fields>
void GfxDeviceClient::EmplaceCommand(GfxCommand id, Fields... fields)
{
    WriteGfxCommandWith<T>(CommandStream(), id, [&](void* destination) { new (destination) T{fields...}; });
}

// Runs a function against the real device and returns after it has run. With no real device it
// does nothing at all, which is why callers set their results to a default first.
void GfxDeviceClient::RunOnRealDevice(void (*function)(GfxDevice& device, void* userData), void* userData)
{
    if (m_RealDevice == nullptr)
        return;
    if (!m_Serialize)
    {
        function(*m_RealDevice, userData);
        return;
    }
    // Packs the function, its data and the device into one object for the worker, which knows only
    // a function taking a void pointer. The object lies on this stack frame and stays there
    // because each path that sends it waits for the worker.
    struct Call
    {
        void (*function)(GfxDevice&, void*);
        void* userData;
        GfxDevice* device;
        static void Run(void* self)
        {
            Call* call = static_cast<Call*>(self);
            call->function(*call->device, call->userData);
        }
    };
    Call call{function, userData, m_RealDevice};
    if (m_RecordingDepth > 0)
    {
        // A round trip never enters a recording (its arguments live in this
        // frame): it runs now, on a client without a worker thread here.
        if (!m_Threaded)
        {
            function(*m_RealDevice, userData);
            return;
        }
        // Goes to the main stream although the list stream is current. The wait is made directly,
        // because EndCommand does not wait while a display list is recorded.
        WriteGfxCommandId(*m_MainStream, kGfxCmdRunOnWorker);
        WriteGfxUnit(*m_MainStream, GfxUnitRunOnWorker{&Call::Run, &call});
        m_MainStream->SubmitData();
        WaitForWorker();
        return;
    }
    BeginCommand(kGfxCmdRunOnWorker);
    WriteUnit(GfxUnitRunOnWorker{&Call::Run, &call});
    // kWait makes the recorded call behave like a direct one: all earlier commands have run, then
    // this one, and only then does the caller go on.
    EndCommand(kPublish | kWait);
}

// Lets a capturing lambda be used where RunOnRealDevice takes a plain function and a pointer. The
// lambda is passed by address and may capture locals by reference, as the caller's frame outlives
// the round trip. Its cost is a full wait for the worker, so it suits calls that need an answer or
// are rare.
template<class F>
void GfxDeviceClient::CallReal(F&& function)
{
    using Function = typename std::remove_reference<F>::type;
    RunOnRealDevice([](GfxDevice& d, void* f) { (*static_cast<Function*>(f))(d); }, &function);
}

void GfxDeviceClient::WriteMatrixCommand(GfxCommand id, const Matrix4x4f& matrix)
{
    WriteGfxCommand(CommandStream(), id, MatrixUnit(matrix));
    EndCommand(0);
}

void GfxDeviceClient::WriteRectCommand(GfxCommand id, const Rectf& rect)
{
    WriteGfxCommand(CommandStream(), id, RectUnit(rect));
    EndCommand(0);
}

void GfxDeviceClient::WriteIntCommand(GfxCommand id, int32_t value, uint32_t options)
{
    WriteGfxCommand(CommandStream(), id, GfxUnitInt{value});
    EndCommand(options);
}

// Kept out of line: inlined into the state setters it would make their
// forwarded path save registers it does not use.
[[gnu::noinline]] void GfxDeviceClient::WritePointerCommand(GfxCommand id, const void* pointer, uint32_t options)
{
    WriteGfxCommand(CommandStream(), id, GfxUnitPointer{pointer});
    EndCommand(options);
}

// --- State ------------------------------------------------------------------

void GfxDeviceClient::InvalidateState()
{
    // The base class keeps the client-side copy of the state. It is changed before the path is
    // chosen, so it is the same whether the call is forwarded or recorded.
    GfxDevice::InvalidateState();
    if (Forwarded([](GfxDevice& d) { d.InvalidateState(); }))
        return;
    BeginCommand(kGfxCmdInvalidateState);
    EndCommand(0);
}

int32_t GfxDeviceClient::GetRendererLevel() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetRendererLevel() : 0;
}

void GfxDeviceClient::SetActiveTier(int32_t tier)
{
    GfxDevice::SetActiveTier(tier);
    // A round trip, not a command: when this returns, the real device has the tier as well, and
    // whatever is recorded next already finds it set.
    CallReal([&](GfxDevice& d) { d.SetActiveTier(tier); });
}

void GfxDeviceClient::SetMaxBufferedFrames(int32_t count)
{
    GfxDevice::SetMaxBufferedFrames(count);
    if (Forwarded([&](GfxDevice& d) { d.SetMaxBufferedFrames(count); }))
        return;
    WriteIntCommand(kGfxCmdSetMaxBufferedFrames, count);
}

// Marks the surfaces first, then clears. Bit 1 of the flags concerns the colour targets, and
// either of bits 2 and 4 the depth surface, so flags of 7 mark them all while flags of 4 mark the
// depth surface alone.
void GfxDeviceClient::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    // The client's own mirrors (no call through the device table per clear).
    if ((flags & 1u) != 0)
        for (int32_t i = 0; i < m_ActiveColorCount; ++i)
            MarkSurface(GfxDeviceClient::GetActiveRenderColorSurface(i), 1);
    if ((flags & 6u) != 0)
        MarkSurface(GfxDeviceClient::GetActiveRenderDepthSurface(), 1);
    if (Forwarded([&](GfxDevice& d) { d.Clear(flags, color, depth, stencil); }))
        return;
    // The four colour floats are written into the unit by value, so the caller's array may go away
    // before the worker performs the clear.
    EmplaceCommand<GfxUnitClear>(kGfxCmdClear, flags, color[0], color[1], color[2], color[3], depth, stencil);
    EndCommand(kPublish);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // An unchanged value costs no command. RecordMirroredRenderState needs the command even then,
    // and so writes it itself instead of calling this method.
    if (enable == m_InvertProjection)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (Forwarded([&](GfxDevice& d) { d.SetInvertProjectionMatrix(enable); }))
        return;
    WriteIntCommand(kGfxCmdSetInvertProjectionMatrix, enable ? 1 : 0);
}

void GfxDeviceClient::ApplyDriverWorkarounds()
{
    if (Forwarded([](GfxDevice& d) { d.ApplyDriverWorkarounds(); }))
        return;
    BeginCommand(kGfxCmdApplyDriverWorkarounds);
    EndCommand(0);
}

int32_t GfxDeviceClient::GetParallelJobCount(int32_t items) const
{
    // Asked directly on the calling thread, without a round trip, even while the worker replays.
    // The real device's method therefore has to be a query that can run beside the replay.
    return m_RealDevice != nullptr ? m_RealDevice->GetParallelJobCount(items) : GfxDevice::GetParallelJobCount(items);
}

int32_t GfxDeviceClient::GetMinItemsPerJob() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetMinItemsPerJob() : GfxDevice::GetMinItemsPerJob();
}

namespace
{
// A record per distinct description; the creation command only on a miss.
template<class Map, class Record, class Desc>
Record* FindOrAddState(Map& map, const Desc& desc, bool& added)
{
    Desc key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key = desc;
    auto found = map.find(key);
    // For two calls with equal descriptions the first adds a record and has its creation recorded;
    // the second gets the same pointer and records nothing.
    added = found == map.end();
    if (!added)
        return found->second;
    Record* record = ORVEX_NEW(Record, kMemGfxThread);
    record->desc = key;
    // The record's address is handed out and travels in commands, so it is allocated on its own
    // and not stored in the map by value.
    map.emplace(key, record);
    return record;
}
} // namespace

// The caller gets a ClientBlendState under the device's type at once; the real state is made when
// the creation command runs. As the command precedes any use of the pointer, later commands can
// refer to the record straight away.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const BlendStateDesc& desc)
{
    bool added = false;
    ClientBlendState* record = FindOrAddState<decltype(m_BlendStates), ClientBlendState>(m_BlendStates, desc, added);
    if (added)
        WritePointerCommand(kGfxCmdCreateBlendState, record, kPublish);
    return reinterpret_cast<DeviceBlendState*>(record);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const DepthStateDesc& desc)
{
    bool added = false;
    ClientDepthState* record = FindOrAddState<decltype(m_DepthStates), ClientDepthState>(m_DepthStates, desc, added);
    if (added)
        WritePointerCommand(kGfxCmdCreateDepthState, record, kPublish);
    return reinterpret_cast<DeviceDepthState*>(record);
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const StencilStateDesc& desc)
{
    bool added = false;
    ClientStencilState* record =
        FindOrAddState<decltype(m_StencilStates), ClientStencilState>(m_StencilStates, desc, added);
    if (added)
        WritePointerCommand(kGfxCmdCreateStencilState, record, kPublish);
    return reinterpret_cast<DeviceStencilState*>(record);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const RasterStateDesc& desc)
{
    bool added = false;
    ClientRasterState* record =
        FindOrAddState<decltype(m_RasterStates), ClientRasterState>(m_RasterStates, desc, added);
    if (added)
        WritePointerCommand(kGfxCmdCreateRasterState, record, kPublish);
    return reinterpret_cast<DeviceRasterState*>(record);
}

// On the forwarded path the record is exchanged for the real state here. On the recorded path the
// record itself travels, because the real state may not exist until the worker has reached the
// creation command.
void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (Forwarded([&](GfxDevice& d) { d.SetBlendState(RealBlendState(state)); }))
        return;
    WritePointerCommand(kGfxCmdSetBlendState, state, 0);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (Forwarded([&](GfxDevice& d) { d.SetRasterState(RealRasterState(state)); }))
        return;
    // The raster record is sent as it is, on the same terms as in SetBlendState.
    WritePointerCommand(kGfxCmdSetRasterState, state, 0);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (Forwarded([&](GfxDevice& d) { d.SetDepthState(RealDepthState(state)); }))
        return;
    WritePointerCommand(kGfxCmdSetDepthState, state, 0);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int32_t reference)
{
    if (Forwarded([&](GfxDevice& d) { d.SetStencilState(RealStencilState(state), reference); }))
        return;
    BeginCommand(kGfxCmdSetStencilState);
    // The pointer goes first and the reference second. The stream carries no field names, so the
    // replay depends on this order.
    WriteUnit(GfxUnitPointer{state});
    WriteUnit(GfxUnitInt{reference});
    EndCommand(0);
}

void GfxDeviceClient::SetPassStencilRef(int32_t reference)
{
    GfxDevice::SetPassStencilRef(reference);
    if (Forwarded([&](GfxDevice& d) { d.SetPassStencilRef(reference); }))
        return;
    WriteIntCommand(kGfxCmdSetPassStencilRef, reference);
}

void GfxDeviceClient::SetExtraStencilRefBits(int32_t bits)
{
    GfxDevice::SetExtraStencilRefBits(bits);
    // Kept in the context too: EndRecording builds the display list from the context, and
    // CallDisplayList sets the list's bits on this client again after each call.
    m_CurrentContext->stencilRefBits = bits;
    // The value is read on the recording side (the render loops add it to the
    // stencil references they pass): a recording client keeps it to itself
    // instead of a round trip per display-list call.
    Forwarded([&](GfxDevice& d) { d.SetExtraStencilRefBits(bits); });
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    // Remembered because a job's stream has to open with this value: CopyContextDataFrom hands it
    // to the job device and RecordMirroredRenderState writes it out.
    m_SRGBWrite = enable;
    if (Forwarded([&](GfxDevice& d) { d.SetSRGBWrite(enable); }))
        return;
    WriteIntCommand(kGfxCmdSetSRGBWrite, enable ? 1 : 0);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    // Stored as a number, and turned back into a bool when RecordMirroredRenderState repeats the
    // setting at the start of a stream.
    m_UserBackfaceMode = enable ? 1 : 0;
    if (Forwarded([&](GfxDevice& d) { d.SetUserBackfaceMode(enable); }))
        return;
    WriteIntCommand(kGfxCmdSetUserBackfaceMode, enable ? 1 : 0);
}

void GfxDeviceClient::SetForceCullMode(int32_t mode)
{
    m_ForceCullMode = mode;
    if (Forwarded([&](GfxDevice& d) { d.SetForceCullMode(mode); }))
        return;
    WriteIntCommand(kGfxCmdSetForceCullMode, mode);
}

void GfxDeviceClient::SetWireframe(bool enable)
{
    m_Wireframe = enable;
    if (Forwarded([&](GfxDevice& d) { d.SetWireframe(enable); }))
        return;
    WriteIntCommand(kGfxCmdSetWireframe, enable ? 1 : 0);
}

// --- Matrices, viewport, scissor ---------------------------------------------

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // The matrix is also kept on this side, so the client knows it without waiting for the worker.
    GfxDevice::SetWorldMatrix(matrix);
    if (Forwarded([&](GfxDevice& d) { d.SetWorldMatrix(matrix); }))
        return;
    // The whole matrix is copied into the stream, so the caller may change its own right after the
    // call.
    WriteMatrixCommand(kGfxCmdSetWorldMatrix, matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    if (Forwarded([&](GfxDevice& d) { d.SetViewMatrix(matrix); }))
        return;
    WriteMatrixCommand(kGfxCmdSetViewMatrix, matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    if (Forwarded([&](GfxDevice& d) { d.SetProjectionMatrix(matrix); }))
        return;
    WriteMatrixCommand(kGfxCmdSetProjectionMatrix, matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    if (Forwarded([](GfxDevice& d) { d.UpdateViewProjectionMatrix(); }))
        return;
    BeginCommand(kGfxCmdUpdateViewProjectionMatrix);
    EndCommand(0);
}

void GfxDeviceClient::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    // No Forwarded shortcut here: when the client is not serializing, EndCommand replays this
    // command from the forwarding stream at once, so the same lines serve both cases.
    BeginCommand(kGfxCmdSetStereoMatrix);
    WriteUnit(GfxUnitInt{eye});
    WriteUnit(GfxUnitInt{kind});
    WriteUnit(MatrixUnit(matrix));
    EndCommand(0);
}

void GfxDeviceClient::SetStereoViewport(int32_t eye, const Rectf& rect)
{
    GfxDevice::SetStereoViewport(eye, rect);
    BeginCommand(kGfxCmdSetStereoViewport);
    WriteUnit(GfxUnitInt{eye});
    WriteUnit(RectUnit(rect));
    EndCommand(0);
}

void GfxDeviceClient::SetStereoScissorRects(const Rectf rects[2])
{
    // Kept here for the getter; the stream has no command of its own for it,
    // so the real device gets it directly.
    GfxDevice::SetStereoScissorRects(rects);
    const Rectf copy[2] = {rects[0], rects[1]};
    CallReal([&](GfxDevice& d) { d.SetStereoScissorRects(copy); });
}

void GfxDeviceClient::SetStereoEyeData(const void* record)
{
    // The record is passed by address and not copied into a stream. That works because the caller
    // is held here until the real device's call has returned.
    CallReal([&](GfxDevice& d) { d.SetStereoEyeData(record); });
}

void* GfxDeviceClient::GetStereoEyeData(int32_t leftName, int32_t rightName, int32_t combinedName, int32_t size)
{
    // Stays null when there is no real device, as the lambda is then not run.
    void* result = nullptr;
    CallReal([&](GfxDevice& d) { result = d.GetStereoEyeData(leftName, rightName, combinedName, size); });
    return result;
}

void GfxDeviceClient::RenderTargetBarrier()
{
    CallReal([](GfxDevice& d) { d.RenderTargetBarrier(); });
}

void GfxDeviceClient::SetStereoActiveEye(int32_t eye)
{
    m_StereoActiveEye = eye;
    if (Forwarded([&](GfxDevice& d) { d.SetStereoActiveEye(eye); }))
        return;
    WriteIntCommand(kGfxCmdSetStereoActiveEye, eye);
}

void GfxDeviceClient::SaveStereoConstants(void* out)
{
    CallReal([&](GfxDevice& d) { d.SaveStereoConstants(out); });
}

void GfxDeviceClient::RestoreStereoConstants(const void* in)
{
    CallReal([&](GfxDevice& d) { d.RestoreStereoConstants(in); });
}

void GfxDeviceClient::SetRasterFlag(bool oddNegativeScale)
{
    if (Forwarded([&](GfxDevice& d) { d.SetRasterFlag(oddNegativeScale); }))
        return;
    WriteIntCommand(kGfxCmdSetRasterFlag, oddNegativeScale ? 1 : 0);
}

void GfxDeviceClient::SetViewport(const Rectf& rect)
{
    // The client's own copy of the viewport, updated on both paths without asking the device.
    m_Viewport = rect;
    if (Forwarded([&](GfxDevice& d) { d.SetViewport(rect); }))
        return;
    WriteRectCommand(kGfxCmdSetViewport, rect);
}

void GfxDeviceClient::SetScissorRect(const Rectf& rect)
{
    m_ScissorRect = rect;
    // Setting a rectangle also switches scissoring on in the client's mirror. DisableScissor
    // clears this flag but leaves the last rectangle where it is.
    m_ScissorEnabled = 1;
    if (Forwarded([&](GfxDevice& d) { d.SetScissorRect(rect); }))
        return;
    WriteRectCommand(kGfxCmdSetScissorRect, rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    if (Forwarded([](GfxDevice& d) { d.DisableScissor(); }))
        return;
    BeginCommand(kGfxCmdDisableScissor);
    EndCommand(0);
}

// --- Textures and shaders ----------------------------------------------------

void GfxDeviceClient::SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings)
{
    // The device reads the bindings during the call, so the caller's array
    // serves; no count is too large here, as nothing is written to a stream.
    if (Forwarded([&](GfxDevice& d) { d.SetTextures(stage, count > 0 ? count : 0, count > 0 ? bindings : nullptr); }))
        return;
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdSetTextures);
    // A count of zero or less becomes zero bytes, so the binding pointer is not relied on in that
    // case.
    uint32_t bytes = count > 0 ? static_cast<uint32_t>(count) * sizeof(TextureBinding) : 0;
    if (!GfxUnitFitsStream(stream, bytes))
        count = 0, bytes = 0;
    // When the bindings do not fit the stream, the command still goes out with a count of 0 and no
    // bytes, which keeps unit and payload in step for the reader.
    WriteUnit(GfxUnitTextures{stage, count > 0 ? count : 0});
    WriteGfxBytesUnit(stream, bindings, bytes);
    EndCommand(0);
}

void GfxDeviceClient::SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3],
                                       int32_t anisotropy, float mipBias, bool hasMips, int32_t colorSpace,
                                       int32_t samplingMode)
{
    if (Forwarded(
            [&](GfxDevice& d) {
                d.SetTextureParams(id, dimension, filter, wrap, anisotropy, mipBias, hasMips, colorSpace, samplingMode);
            }))
        return;
    // The three wrap modes are copied one by one into the unit, so the caller's array is not
    // needed after the call.
    BeginCommand(kGfxCmdSetTextureParams);
    WriteUnit(GfxUnitTextureParams{id,
                                   dimension,
                                   filter,
                                   {wrap[0], wrap[1], wrap[2]},
                                   anisotropy,
                                   mipBias,
                                   hasMips ? 1 : 0,
                                   colorSpace,
                                   samplingMode});
    EndCommand(kPublish);
}

void GfxDeviceClient::WriteShaderParameterBlock(const ShaderParameterPack& pack)
{
    // The replay rebuilds the same stages, values and patches from the
    // block: the caller's pack serves as it is.
    if (Forwarded([&](GfxDevice& d) { d.ApplyShaderParameters(&pack); }))
        return;
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdApplyShaderParameters);
    // The size is written ahead of the block so that the reader knows how much follows. A block
    // too large for the stream is sent as size 0, and then no block is written.
    uint32_t size = pack.GetSerializedSize();
    if (!GfxUnitFitsStream(stream, size))
        size = 0;
    WriteUnit(GfxUnitInt{static_cast<int32_t>(size)});
    // The size and the stream decide the form. Inline reserves one piece of the stream and
    // serializes into it, chunked needs the finished block in memory first, and any other result
    // writes no block.
    switch (ChooseGfxPayloadForm(stream, size, false))
    {
    case kGfxPayloadInline:
    {
        // Written in place, so a recording knows where every value lies.
        PublishInsideGfxCommand(stream);
        // Where the block starts in the recording. AddShaderParameterPatches adds each value's
        // place within the block to this, so it has to be read before the space is reserved.
        const uint32_t blockOffset = stream.GetWriteOffset();
        uint8_t* block = static_cast<uint8_t*>(stream.GetWriteDataPointer(size, 4));
        // If the space cannot be reserved, nothing is serialized and, further down, no patches are
        // added that would point at it.
        if (block != nullptr)
            pack.Serialize(block);
        PublishInsideGfxCommand(stream);
        // Patches matter only to a display list, whose values are fetched anew for each call. In
        // the ordinary stream the values are used once, just as they were written.
        if (m_RecordingDepth > 0 && block != nullptr)
            AddShaderParameterPatches(pack, blockOffset);
        break;
    }
    case kGfxPayloadChunked:
    {
        // The temporary block lives until the payload has been written to the stream, then goes
        // away with this scope.
        dynamic_array<uint8_t> block(kMemTempAlloc);
        block.resize_uninitialized(size);
        pack.Serialize(block.data());
        WriteGfxPayload(stream, block.data(), size, false);
        break;
    }
    default:
        break;
    }
    EndCommand(kPublish);
}

void GfxDeviceClient::AddShaderParameterPatches(const ShaderParameterPack& pack, uint32_t blockOffset)
{
    // Every value the pack prepared for recording from a changing sheet is
    // fetched again by each call of the list.
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
    {
        if (!pack.HasStage(stage))
            continue;
        const ShaderParameterPack::Stage& entry = pack.stages[stage];
        // Turns a place within a stage into a place within the recording. With the block at 256,
        // the stage's values 64 bytes into it and a value at output offset 16, the patch offset is
        // 336.
        const uint32_t valuesOffset = blockOffset + static_cast<uint32_t>(pack.GetSerializedValuesOffset(stage));
        for (const PreparedValuePatch& prepared : entry.patches)
        {
            // Entries the patch cannot express are passed over and keep the value that was
            // recorded. The upper bound on the element count is there because the patch stores it
            // in 16 bits: 65535 fits, 65536 would turn into 0.
            if (prepared.kind < 0 || prepared.kind >= kShaderPropertyKindCount || prepared.outputOffset < 0 ||
                prepared.elementCount <= 0 || prepared.elementCount > 0xFFFF)
                continue;
            GfxDisplayListPatch patch{valuesOffset + static_cast<uint32_t>(prepared.outputOffset),
                                      prepared.name,
                                      -1,
                                      0,
                                      0,
                                      static_cast<uint16_t>(prepared.elementCount),
                                      0};
            if (prepared.kind == kShaderPropertyTexture)
            {
                // The binding's units come from the packed binding itself.
                TextureBinding binding{};
                // The binding is read only if it lies wholly inside the stage's packed values;
                // otherwise this value gets no patch.
                if (size_t(prepared.outputOffset) + sizeof(binding) > entry.values.size())
                    continue;
                // Copied out rather than read through a cast pointer, as the packed bytes need not
                // be aligned for a TextureBinding.
                std::memcpy(&binding, entry.values.data() + prepared.outputOffset, sizeof(binding));
                patch.textureUnit = binding.textureUnit;
                patch.samplerUnit = static_cast<uint16_t>(binding.samplerUnit);
            }
            // Patches are filed by property kind, and CallDisplayList writes the fetched values in
            // the same grouping, one kind after another.
            m_CurrentContext->patches.Add(static_cast<ShaderPropertyKind>(prepared.kind), patch);
        }
    }
}

void GfxDeviceClient::ApplyShaderParameters(const ShaderParameterPack* stageValues)
{
    if (stageValues == nullptr)
        return;
    WriteShaderParameterBlock(*stageValues);
}

void GfxDeviceClient::ApplyShaderParametersForward(const ShaderParameterPack* stageValues)
{
    if (stageValues == nullptr)
        return;
    // A recording must stay replayable, so it copies the values; otherwise
    // the pack travels by pointer and the worker drops the reference.
    if (!m_Serialize || m_RecordingDepth > 0)
    {
        // The copying path also serves forwarded calls, where the pack is applied before this
        // returns and no extra reference is needed.
        WriteShaderParameterBlock(*stageValues);
        return;
    }
    ShaderParameterPack* pack = const_cast<ShaderParameterPack*>(stageValues);
    // Taken before the pointer enters the stream, so the pack stays alive even if the caller lets
    // go of it right after the call. The worker reads the values later, so the caller must not
    // change them in the meantime.
    pack->AddRef();
    WritePointerCommand(kGfxCmdApplyShaderParametersPrepared, pack, 0);
}

// Writes a property sheet as a size and a flat block. The sheet is copied during the call, so it
// may change afterwards. There is no separate forwarded path: EndCommand replays the block at once
// in that case.
void GfxDeviceClient::WritePropertySheetCommand(GfxCommand command, const ShaderPropertySource& sheet)
{
    CrossThreadStreamBuffer& stream = BeginCommand(command);
    uint32_t size = GetPropertySheetBlockSize(sheet);
    if (!GfxUnitFitsStream(stream, size))
        size = 0;
    WriteUnit(GfxUnitInt{static_cast<int32_t>(size)});
    // A size of 0, from an empty result or a block too big for the stream, ends the command after
    // its size unit.
    if (size != 0)
    {
        dynamic_array<uint8_t> block(kMemTempAlloc);
        block.resize_uninitialized(size);
        WritePropertySheetBlock(sheet, block.data(), size);
        WriteGfxPayload(stream, block.data(), size, false);
    }
    EndCommand(kPublish);
}

void GfxDeviceClient::SetInstanceData(const ShaderPropertySource& sheet)
{
    WritePropertySheetCommand(kGfxCmdSetInstanceData, sheet);
}

void GfxDeviceClient::ApplyPropertySheet(const ShaderPropertySource& sheet)
{
    WritePropertySheetCommand(kGfxCmdApplyPropertySheet, sheet);
}

// Program creation has to return its result, but it uses a queued request with its own signal
// instead of RunOnRealDevice. The source is copied into the request, a command tells the worker to
// look at the queue, and this thread waits on the request.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t type, const void* source, size_t sourceSize, void* output)
{
    if (m_RealDevice == nullptr)
        return nullptr;
    // While this thread has the device, or the client has no threading, the real device is called
    // directly and no request is made.
    if (!m_Threaded || !m_Serialize)
        return m_RealDevice->CreateGpuProgram(type, source, sourceSize, output);
    // Without a worker thread this thread does the replaying. What was recorded earlier is run
    // first, so the program is made after it.
    if (!HasWorkerThread())
    {
        m_MainStream->SubmitData();
        m_Worker->RunPending();
    }
    GpuProgram* result = nullptr;
    GfxDeviceWorker::GpuProgramRequest* request = ORVEX_NEW(GfxDeviceWorker::GpuProgramRequest, kMemTempJobAlloc);
    request->type = type;
    request->source.resize_uninitialized(sourceSize);
    if (sourceSize > 0)
        std::memcpy(request->source.data(), source, sourceSize);
    request->output = output;
    // Points at a local variable, which is valid because this function does not return before the
    // request is done or the worker is known to have stopped.
    request->result = &result;
    // Queued before the command is written: the worker looks for requests when it reaches the
    // command, so the request must be there by then.
    m_Worker->EnqueueGpuProgramRequest(request);
    // Through the main ring even while a display list is recorded.
    WriteGfxCommandId(*m_MainStream, kGfxCmdRunGpuProgramRequests);
    m_MainStream->SubmitData();
    if (!HasWorkerThread())
        m_Worker->RunPending();
    // A stopped worker would not signal, so it is not waited for, and the result may then still be
    // null.
    if (!m_Worker->HasStopped())
        request->done.WaitForSignal();
    ORVEX_DELETE(request, kMemTempJobAlloc);
    return result;
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* parameters)
{
    // Collects one bit per stage that has a program. Programs in stages 0 and 1 give 1 | 2 = 3; a
    // null array gives 0.
    uint8_t stages = 0;
    for (int32_t stage = 0; stage < 6; ++stage)
        if (programs != nullptr && programs[stage] != nullptr)
            stages |= static_cast<uint8_t>(1u << stage);
    m_CurrentContext->stages = stages;
    // Tells a display list made from this context that it changes shaders, so CallDisplayList
    // knows to take over the list's stage mask.
    m_CurrentContext->setsShaders = true;
    // As the worker passes them: six entries each, null where none is given.
    if (Forwarded(
            [&](GfxDevice& d)
            {
                GpuProgram* given[6];
                const GpuProgramParamLayout* layouts[6];
                for (int32_t stage = 0; stage < 6; ++stage)
                {
                    given[stage] = programs != nullptr ? programs[stage] : nullptr;
                    layouts[stage] = parameters != nullptr ? parameters[stage] : nullptr;
                }
                d.SetShadersMainThread(given, layouts);
            }))
        return;
    // The parameter sources travel as pointers: their owners release them
    // through the device, after this command.
    GfxUnitShaders unit{};
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        unit.programs[stage] = programs != nullptr ? programs[stage] : nullptr;
        unit.parameters[stage] = parameters != nullptr ? parameters[stage] : nullptr;
    }
    BeginCommand(kGfxCmdSetShadersMainThread);
    WriteUnit(unit);
    EndCommand(0);
}

bool GfxDeviceClient::IsShaderActive(int32_t stage) const
{
    // Answered from the mask that SetShadersMainThread keeps, without asking the device. With a
    // mask of 3, stage 1 is active and stage 2 is not; a stage outside 0 to 5 is reported as
    // inactive instead of shifting by a bad amount.
    return stage >= 0 && stage < 6 && ((m_CurrentContext->stages >> stage) & 1u) != 0;
}

void GfxDeviceClient::DestroySubProgram(void* program)
{
    MarkResourceCommand();
    CallReal([&](GfxDevice& d) { d.DestroySubProgram(program); });
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (m_RealDevice == nullptr)
        return;
    MarkResourceCommand();
    if (!m_Threaded || !m_Serialize)
    {
        m_RealDevice->DestroyGpuProgram(program);
        return;
    }
    // Recorded in order, so the program is destroyed after the commands written before it that may
    // still use it.
    WritePointerCommand(kGfxCmdDestroyGpuProgram, program, 0);
}

void GfxDeviceClient::UpdateConstantBuffer(int32_t name, int32_t size, const void* data)
{
    CallReal([&](GfxDevice& d) { d.UpdateConstantBuffer(name, size, data); });
}

// --- Buffers ----------------------------------------------------------------

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags)
{
    ClientGfxBuffer* record = ORVEX_NEW(ClientGfxBuffer, kMemGfxThread);
    record->desc = desc;
    RegisterBuffer(record);
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdCreateBuffer);
    WriteUnit(GfxUnitPointer{record});
    const bool hasData = data != nullptr;
    WriteUnit(GfxUnitBufferCreate{hasData ? 1 : 0, flags});
    // The payload's length comes from the description and not from the caller, so data must hold
    // at least desc.size bytes. A negative size counts as 0.
    if (hasData)
        WriteGfxPayload(stream, data, static_cast<uint32_t>(desc.size > 0 ? desc.size : 0), (flags & 1u) != 0);
    EndCommand(kPublish);
    return record;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (buffer == nullptr)
        return;
    // Cancels what a BeginBufferWrite had open: a later EndBufferWrite takes the smaller of its
    // count and this size, and so sends 0 bytes.
    static_cast<ClientGfxBuffer*>(buffer)->stagingSize = 0;
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdUpdateBuffer);
    const bool hasData = data != nullptr;
    WriteUnit(GfxUnitBufferUpdate{buffer, hasData ? 1 : 0, flags});
    if (hasData)
        WriteGfxPayload(stream, data, static_cast<uint32_t>(buffer->desc.size > 0 ? buffer->desc.size : 0),
                        (flags & 1u) != 0);
    // An update with contents is published for the worker to pick up; one without can stay in the
    // stream until something else moves it.
    EndCommand(hasData ? kPublish : 0);
}

// While serializing, the caller writes into a staging block on this side, which EndBufferWrite
// sends on. While forwarding, it gets the real device's own memory. The same mode must hold for
// both calls of a pair, since each looks at m_Serialize anew.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(buffer);
    if (!m_Serialize)
        return m_RealDevice != nullptr ? m_RealDevice->BeginBufferWrite(record->real, offset, size) : nullptr;
    // An offset and size of 0 together mean the whole buffer, so for a buffer of 1024 bytes the
    // staging block gets 1024. With any other offset a size of 0 stays 0.
    if (offset == 0 && size == 0)
        size = static_cast<size_t>(record->desc.size > 0 ? record->desc.size : 0);
    // Frees the block of a write that was begun and never ended, so a buffer has at most one
    // staging block.
    ORVEX_FREE(kMemGfxThread, record->staging);
    // At least one byte is asked for, so an empty range still has a block of its own for the
    // caller to hold.
    record->staging = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemGfxThread, size > 0 ? size : 1, 32));
    record->stagingOffset = static_cast<uint32_t>(offset);
    record->stagingSize = static_cast<uint32_t>(size);
    return record->staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(buffer);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->EndBufferWrite(record->real, bytesWritten);
        return;
    }
    if (bytesWritten > 0 && record->staging != nullptr)
    {
        // Cut to the size that was staged: with 4096 bytes staged, a claim of 5000 sends 4096.
        const uint32_t size =
            static_cast<uint32_t>(bytesWritten < record->stagingSize ? bytesWritten : record->stagingSize);
        CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdEndBufferWrite);
        WriteUnit(GfxUnitBufferWrite{record, record->stagingOffset, size});
        WriteGfxPayload(stream, record->staging, size, false);
        EndCommand(kPublish);
    }
    // Reached with or without a command, so a write that ends with 0 bytes gives its staging block
    // back as well.
    ORVEX_FREE(kMemGfxThread, record->staging);
    record->staging = nullptr;
    record->stagingSize = 0;
}

// The record is not freed here, as commands still in the stream may name it. It travels in the
// delete command, while the staging block, which the worker does not read, goes at once.
void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(buffer);
    UnregisterBuffer(record);
    ORVEX_FREE(kMemGfxThread, record->staging);
    record->staging = nullptr;
    WritePointerCommand(kGfxCmdDeleteBuffer, record, kPublish);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    // The cache is shared by all clients, so a job device and the main client ask the same one for
    // their layouts.
    return s_DeclarationCache->GetVertexDecl(layout);
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                  const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                  ChannelAssigns channels)
{
    BeforeDrawCall();
    // Limited to the 16 entries of the local arrays below, on both paths. A negative count becomes
    // 0, which also keeps the byte count further down from turning huge.
    streamCount = streamCount < 0 ? 0 : (streamCount > 16 ? 16 : streamCount);
    // The caller's ranges serve as they are: no count is too large when
    // nothing is written to a stream.
    if (Forwarded(
            [&](GfxDevice& d)
            {
                // The real device must not see client records, so the streams are rebuilt with its
                // own buffers. Only the first streamCount entries are filled and passed.
                VertexStreamSource real[16];
                for (int32_t i = 0; i < streamCount; ++i)
                    real[i] = VertexStreamSource{RealBuffer(streams[i].buffer), streams[i].stride};
                d.DrawBuffers(RealBuffer(indexBuffer), real, streamCount, rangeCount > 0 ? ranges : nullptr,
                              rangeCount > 0 ? rangeCount : 0, RealDeclaration(d, declaration), channels);
            }))
        return;
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdDrawBuffers);
    uint32_t rangeBytes = rangeCount > 0 ? static_cast<uint32_t>(rangeCount) * sizeof(DrawBufferRange) : 0;
    if (!GfxUnitFitsStream(stream, rangeBytes))
        rangeBytes = 0;
    // Worked back from the bytes, so a range list that was dropped for size gives a count of 0
    // that agrees with the empty payload.
    rangeCount = static_cast<int32_t>(rangeBytes / sizeof(DrawBufferRange));
    WriteUnit(GfxUnitDrawBuffers{indexBuffer, declaration, streamCount, rangeCount, channels, 0});
    // Only the filled part of this array is written: with two streams, two units' worth of bytes
    // go out and the remaining entries stay unset.
    GfxUnitVertexStream units[16];
    for (int32_t i = 0; i < streamCount; ++i)
        units[i] = GfxUnitVertexStream{streams[i].buffer, streams[i].stride, 0};
    WriteGfxBytesUnit(stream, units, static_cast<uint32_t>(streamCount) * sizeof(GfxUnitVertexStream));
    WriteGfxBytesUnit(stream, ranges, rangeBytes);
    EndCommand(kPublish);
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams,
                                          int32_t streamCount, int32_t topology, VertexDeclaration* declaration,
                                          ChannelAssigns channels, ComputeBufferID argumentBuffer, uint32_t offset)
{
    BeforeDrawCall();
    // A round trip, unlike DrawBuffers: the buffers are looked up on the replaying side, after any
    // creation commands recorded before, and the caller's stream array is read in place.
    CallReal(
        [&](GfxDevice& d)
        {
            VertexStreamSource real[16];
            const int32_t count = streamCount < 16 ? streamCount : 16;
            for (int32_t i = 0; i < count; ++i)
                real[i] = VertexStreamSource{RealBuffer(streams[i].buffer), streams[i].stride};
            d.DrawBuffersIndirect(RealBuffer(indexBuffer), real, count, topology, RealDeclaration(d, declaration),
                                  channels, argumentBuffer, offset);
        });
}

// A release is recorded, not waited for: the worker drops the reference once
// the commands recorded before it (which may read the object) have run. It
// goes into the main stream even while a display list records, so that it
// happens once and not at every replay of the list.
void GfxDeviceClient::RecordRelease(GfxCommand id, GfxRefCountedObject* object,
                                    void (GfxDevice::*release)(GfxRefCountedObject*))
{
    // Nothing to release without a real device or an object, and no command is spent on either
    // case.
    if (m_RealDevice == nullptr || object == nullptr)
        return;
    if (!m_Serialize)
    {
        (m_RealDevice->*release)(object);
        return;
    }
    WriteGfxCommand(*m_MainStream, id, GfxUnitPointer{object});
    // Not pushed out at once: a release may sit in the stream until the reader runs idle or a
    // later command publishes it.
    m_MainStream->SubmitDataIfConsumerIdle();
}

void GfxDeviceClient::ReleaseRefCountedObject(GfxRefCountedObject* object)
{
    RecordRelease(kGfxCmdReleaseRefCountedObject, object, &GfxDevice::ReleaseRefCountedObject);
}

void GfxDeviceClient::ReleaseSharedGpuObject(GfxRefCountedObject* object)
{
    RecordRelease(kGfxCmdReleaseSharedGpuObject, object, &GfxDevice::ReleaseSharedGpuObject);
}

void GfxDeviceClient::ReleaseSharedData(GfxRefCountedObject* object)
{
    RecordRelease(kGfxCmdReleaseSharedData, object, &GfxDevice::ReleaseSharedData);
}

GPUSkinningInfo* GfxDeviceClient::CreateGPUSkinningInfo()
{
    GPUSkinningInfo* result = nullptr;
    CallReal([&](GfxDevice& d) { result = d.CreateGPUSkinningInfo(); });
    return result;
}

void GfxDeviceClient::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    CallReal([&](GfxDevice& d) { d.DeleteGPUSkinningInfo(info); });
}

void GfxDeviceClient::SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data)
{
    // A record that names buffers names this client's: the real device gets
    // its own, looked up once the buffers' creation has run. The record is
    // the caller's (allocated writable) and is only read by the device from
    // here on.
    CallReal(
        [&](GfxDevice& d)
        {
            if (data != nullptr)
            {
                // The buffers are exchanged in the caller's own record, which therefore names the
                // real device's buffers after the call. It has to be filled with client buffers
                // again before it can be passed a second time.
                SkinMeshJobData* record = const_cast<SkinMeshJobData*>(data);
                record->gpuSkinBuffer = RealBuffer(record->gpuSkinBuffer);
                record->gpuSourceBuffer = RealBuffer(record->gpuSourceBuffer);
                record->gpuDestinationBuffer = RealBuffer(record->gpuDestinationBuffer);
            }
            d.SkinOnGPU(info, data);
        });
}

void GfxDeviceClient::UpdateSkinSurface(GPUSkinningInfo* info, const void* data)
{
    CallReal([&](GfxDevice& d) { d.UpdateSkinSurface(info, data); });
}

// --- Surfaces and targets ----------------------------------------------------

void GfxDeviceClient::MarkSurface(RenderSurfaceHandle surface, uint8_t contents)
{
    // The mark records what a surface holds: 0 after a discard or a present, 1 after a clear, 2
    // after a draw, and 3 once it is unbound with something in it. Null is accepted because the
    // target getters may return it.
    if (surface != nullptr)
        surface->contents = contents;
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    BeginCommand(kGfxCmdResolveColorSurface);
    // The source goes first, then the destination, both as client records that the replay turns
    // into real surfaces.
    WriteUnit(GfxUnitPointer{source});
    WriteUnit(GfxUnitPointer{destination});
    EndCommand(0);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    CallReal([&](GfxDevice& d) { d.ResolveDepthIntoTexture(RealSurface(color), RealSurface(depth)); });
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& handle)
{
    if (handle == nullptr)
        return;
    // The client's mark changes now, at the point of the call, while the real discard follows in
    // stream order.
    handle->contents = 0;
    WritePointerCommand(kGfxCmdDiscardContents, handle, 0);
}

void GfxDeviceClient::ClearActiveSurfaceContentFlags()
{
    for (int32_t i = 0; i < m_ActiveColorCount; ++i)
        MarkSurface(GetActiveRenderColorSurface(i), 0);
    MarkSurface(GetActiveRenderDepthSurface(), 0);
}

void GfxDeviceClient::MarkSurfaceRestoreExpected(RenderSurfaceHandle surface)
{
    MarkSurface(surface, 0);
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int32_t index) const
{
    // Eight colour slots exist. An empty slot 0 stands for the back buffer, whereas an empty slot
    // from 1 to 7 gives null.
    if (index < 0 || index >= 8)
        return nullptr;
    if (m_ActiveColorSurfaces[index] != nullptr)
        return m_ActiveColorSurfaces[index];
    return index == 0 ? m_BackBufferColor : nullptr;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    // With no depth surface bound, the back buffer's depth record is the answer, as for colour
    // slot 0.
    return m_ActiveDepthSurface != nullptr ? m_ActiveDepthSurface : m_BackBufferDepth;
}

int32_t GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    if (surface == nullptr)
        return 0;
    // The client's record usually answers at once. A width of 0 means that it is not known on this
    // side, and only then is the real surface asked, at the price of a round trip.
    if (surface->width != 0)
        return surface->width;
    int32_t width = 0;
    // The const_cast is needed because even a question writes to the command stream.
    const_cast<GfxDeviceClient*>(this)->CallReal(
        [&](GfxDevice&)
        {
            if (RenderSurfaceHandle real = RealSurface(surface))
                width = real->width;
        });
    return width;
}

int32_t GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    if (surface == nullptr)
        return 0;
    // As for the width, 0 means unknown here rather than a surface without height.
    if (surface->height != 0)
        return surface->height;
    int32_t height = 0;
    const_cast<GfxDeviceClient*>(this)->CallReal(
        [&](GfxDevice&)
        {
            if (RenderSurfaceHandle real = RealSurface(surface))
                height = real->height;
        });
    return height;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    BeginCommand(kGfxCmdSetBackBufferColorDepthSurface);
    WriteUnit(GfxUnitPointer{color});
    WriteUnit(GfxUnitPointer{depth});
    EndCommand(kPublish);
    // The pair keeps its own records (and their real handles); it takes the
    // given surfaces' descriptions.
    if (color != nullptr)
    {
        std::memcpy(static_cast<void*>(m_BackBufferColor), color, sizeof(RenderSurfaceBase));
        // Set again, since the copy has just overwritten this field with the given surface's own
        // value.
        m_BackBufferColor->backBuffer = 1;
    }
    if (depth != nullptr)
    {
        std::memcpy(static_cast<void*>(m_BackBufferDepth), depth, sizeof(RenderSurfaceBase));
        m_BackBufferDepth->backBuffer = 1;
    }
}

size_t GfxDeviceClient::RenderSurfaceStructMemorySize(bool) const
{
    return sizeof(ClientRenderSurface);
}

// The record can be used at once, while its real surface is made when the worker gets there.
// Colour or depth is also sent as a unit of its own.
RenderSurfaceHandle GfxDeviceClient::AllocRenderSurface(bool color)
{
    ClientRenderSurface* record = NewSurfaceRecord(color);
    BeginCommand(kGfxCmdAllocRenderSurface);
    WriteUnit(GfxUnitPointer{record});
    WriteUnit(GfxUnitInt{color ? 1 : 0});
    EndCommand(0);
    return record;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    // The record is left alone on this side, because commands already in the stream may still
    // point to it.
    WritePointerCommand(kGfxCmdDeallocRenderSurface, surface, 0);
}

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    BeginCommand(kGfxCmdCreateColorRenderSurfacePlatform);
    WriteUnit(GfxUnitPointer{surface});
    WriteUnit(GfxUnitSurfaceFlags{static_cast<uint32_t>(format)});
    EndCommand(0);
    // Says that the command was written, not that a surface was made: the real device's outcome
    // does not come back to this side.
    return true;
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    BeginCommand(kGfxCmdCreateDepthRenderSurfacePlatform);
    WriteUnit(GfxUnitPointer{surface});
    WriteUnit(GfxUnitSurfaceFlags{static_cast<uint32_t>(format)});
    EndCommand(0);
    return true;
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceHandle surface)
{
    WritePointerCommand(kGfxCmdDestroyRenderSurfacePlatform, surface, 0);
}

void GfxDeviceClient::CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // Only the shared base part is copied, so the destination keeps its own real handle. The
    // client's description is right at once, and the command deals with the real surfaces in
    // stream order.
    std::memcpy(static_cast<void*>(destination), source, sizeof(RenderSurfaceBase));
    BeginCommand(kGfxCmdCopyRenderSurfaceHandle);
    WriteUnit(GfxUnitPointer{destination});
    WriteUnit(GfxUnitPointer{source});
    EndCommand(0);
}

void GfxDeviceClient::UpdateRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID previousId)
{
    CallReal(
        [&](GfxDevice& d)
        {
            if (RenderSurfaceHandle real = RealSurface(surface))
            {
                // The real surface takes the new texture id before the device is called, which
                // gets the old id as an argument. If there is no real surface, both steps are left
                // out.
                real->textureId = surface->textureId;
                d.UpdateRenderSurfacePlatform(real, previousId);
            }
        });
}

bool GfxDeviceClient::CheckRenderTargetSize(int32_t width, int32_t height) const
{
    return m_RealDevice != nullptr ? m_RealDevice->CheckRenderTargetSize(width, height)
                                   : GfxDevice::CheckRenderTargetSize(width, height);
}

void GfxDeviceClient::SetRenderSurfaceOption(RenderSurfaceHandle surface, int32_t option)
{
    CallReal([&](GfxDevice& d) { d.SetRenderSurfaceOption(RealSurface(surface), option); });
}

void GfxDeviceClient::SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                       int32_t mipLevel, int32_t cubeFace, uint32_t flags)
{
    // Limited to the eight slots of the mirror and of the unit, so the loops below cannot run past
    // either.
    colorCount = colorCount < 0 ? 0 : (colorCount > 8 ? 8 : colorCount);
    // Surfaces that are no longer bound keep what was rendered into them.
    for (int32_t i = 0; i < 8; ++i)
    {
        RenderSurfaceHandle previous = m_ActiveColorSurfaces[i];
        // Surfaces are compared slot by slot. If two surfaces are bound and only the first is
        // bound again in slot 0, the first keeps its mark and the second goes to 3. Had the two
        // swapped slots, both would get 3. A mark of 0 is left alone, as there is nothing to keep.
        if (previous != nullptr && previous->contents != 0 && (i >= colorCount || colors[i] != previous))
            previous->contents = 3;
    }
    if (m_ActiveDepthSurface != nullptr && m_ActiveDepthSurface->contents != 0 && m_ActiveDepthSurface != depth)
        m_ActiveDepthSurface->contents = 3;
    // The whole mirror is rewritten, so slots past the new count are emptied and not left from the
    // binding before.
    for (int32_t i = 0; i < 8; ++i)
        m_ActiveColorSurfaces[i] = i < colorCount ? colors[i] : nullptr;
    m_ActiveDepthSurface = depth;
    m_ActiveColorCount = colorCount;
    RenderSurfaceHandle color = colorCount > 0 ? colors[0] : nullptr;
    // Compares the first colour target with the depth surface and leaves out the back buffer. A
    // mismatch is logged, and the binding goes ahead all the same.
    if (color != nullptr && !color->backBuffer && depth != nullptr &&
        (color->width != depth->width || color->height != depth->height))
        ORVEX_ERROR("Dimensions of color surface does not match dimensions of depth surface");
    if (Forwarded([&](GfxDevice& d) { SetRealRenderTargets(d, colorCount, colors, depth, mipLevel, cubeFace, flags); }))
        return;
    // Zeroed first, so colour slots past colorCount travel as null.
    GfxUnitRenderTargets unit{};
    for (int32_t i = 0; i < colorCount; ++i)
        unit.colors[i] = colors[i];
    unit.depth = depth;
    unit.colorCount = colorCount;
    unit.mipLevel = mipLevel;
    unit.cubeFace = cubeFace;
    unit.flags = flags;
    BeginCommand(kGfxCmdSetRenderTargets);
    WriteUnit(unit);
    EndCommand(kPublish);
}

void GfxDeviceClient::BeforeDrawCall()
{
    // Covers the slots in use, and through the getter an empty slot 0 marks the back buffer. With
    // a colour count of 0 the depth surface is still marked.
    for (int32_t i = 0; i < m_ActiveColorCount; ++i)
        MarkSurface(GetActiveRenderColorSurface(i), 2);
    MarkSurface(GetActiveRenderDepthSurface(), 2);
}

// --- Texture uploads ----------------------------------------------------------

void GfxDeviceClient::FreeTextureID(TextureID id)
{
    CallReal([&](GfxDevice& d) { d.FreeTextureID(id); });
}

void GfxDeviceClient::RegisterNativeTexture(TextureID id, void* native)
{
    BeginCommand(kGfxCmdRegisterNativeTexture);
    WriteUnit(GfxUnitNativeTexture{id, 0, native});
    EndCommand(kPublish);
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID id)
{
    if (Forwarded([&](GfxDevice& d) { d.UnregisterNativeTexture(id); }))
        return;
    WriteIntCommand(kGfxCmdUnregisterNativeTexture, id, kPublish);
}

void GfxDeviceClient::UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                                      int32_t height, int32_t format, int32_t mipCount, uint32_t flags,
                                      int32_t lightmapFormat, int32_t colorSpace)
{
    // When the size is too large this is 0, and the upload is still recorded, with its dimensions
    // but without data.
    const uint32_t bytes = PayloadSize(size);
    MarkResourceCommand();
    // Adjusted before the unit is written, so that the flags the worker reads and the way the
    // payload is written agree.
    flags = PayloadFlags(flags);
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdUploadTexture2D);
    WriteUnit(
        GfxUnitUpload2D{id, dimension, bytes, width, height, format, mipCount, flags, lightmapFormat, colorSpace});
    WriteGfxPayload(stream, data, bytes, (flags & 1u) != 0);
    EndCommand(kPublish);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x,
                                             int32_t y, int32_t width, int32_t height, int32_t format)
{
    MarkResourceCommand();
    const uint32_t bytes = PayloadSize(size);
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdUploadTextureSubData2D);
    WriteUnit(GfxUnitUploadSub2D{id, bytes, mip, x, y, width, height, format});
    WriteGfxPayload(stream, data, bytes, false);
    EndCommand(kPublish);
}

void GfxDeviceClient::UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                        int32_t format, int32_t mipCount, uint32_t flags)
{
    // `size` covers the six faces (`faceSize` is one face's bytes).
    const uint32_t bytes = PayloadSize(size);
    const uint32_t payload = bytes;
    MarkResourceCommand();
    flags = PayloadFlags(flags);
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdUploadTextureCube);
    WriteUnit(GfxUnitUploadCube{id, bytes, faceSize, format, mipCount, flags, payload, 0});
    WriteGfxPayload(stream, data, payload, (flags & 1u) != 0);
    EndCommand(kPublish);
}

void GfxDeviceClient::UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                      int32_t depth, int32_t format, int32_t mipCount, uint32_t flags)
{
    const uint32_t bytes = PayloadSize(size);
    MarkResourceCommand();
    flags = PayloadFlags(flags);
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdUploadTexture3D);
    WriteUnit(GfxUnitUpload3D{id, bytes, width, height, depth, format, mipCount, flags});
    WriteGfxPayload(stream, data, bytes, (flags & 1u) != 0);
    EndCommand(kPublish);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width,
                                           int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                           uint32_t flags)
{
    const uint32_t bytes = PayloadSize(size);
    MarkResourceCommand();
    flags = PayloadFlags(flags);
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdUploadTexture2DArray);
    // Uses the same unit as UploadTexture3D; the command id is what tells the two apart.
    WriteUnit(GfxUnitUpload3D{id, bytes, width, height, depth, format, mipCount, flags});
    WriteGfxPayload(stream, data, bytes, (flags & 1u) != 0);
    EndCommand(kPublish);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                             int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t flags)
{
    // `size` is one face's bytes; the 6 x cubeCount faces follow one another.
    const uint32_t payload = FacesPayloadSize(size, 6 * int64_t(std::max(cubeCount, 1)));
    // One face's size, or 0 when all the faces together were refused, so both numbers say the
    // same. For a face of 1000 bytes and 2 cubes the payload is 12 x 1000 = 12000 and this stays
    // 1000.
    const uint32_t bytes = payload != 0 ? static_cast<uint32_t>(size) : 0;
    MarkResourceCommand();
    flags = PayloadFlags(flags);
    CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdUploadTextureCubeArray);
    WriteUnit(GfxUnitUploadCubeArray{id, bytes, faceSize, cubeCount, format, mipCount, flags, payload});
    WriteGfxPayload(stream, data, payload, (flags & 1u) != 0);
    EndCommand(kPublish);
}

void GfxDeviceClient::DeleteTexture(TextureID id)
{
    // Comes before either path, as a job that is still running may be using the texture that is
    // about to go.
    SyncAsyncJobs();
    if (Forwarded([&](GfxDevice& d) { d.DeleteTexture(id); }))
        return;
    WriteIntCommand(kGfxCmdDeleteTexture, id);
}

void GfxDeviceClient::GenerateMips(TextureID id)
{
    if (Forwarded([&](GfxDevice& d) { d.GenerateMips(id); }))
        return;
    WriteIntCommand(kGfxCmdGenerateMips, id, kPublish);
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX,
                                        int32_t srcY, int32_t width, int32_t height, TextureID destination,
                                        int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    // Marked before the path is chosen, so a recording that contains a copy is run once by
    // EndRecording and not handed out.
    MarkResourceCommand();
    if (Forwarded(
            [&](GfxDevice& d)
            {
                d.CopyTextureRegion(source, srcElement, srcMip, srcX, srcY, width, height, destination, dstElement,
                                    dstMip, dstX, dstY);
            }))
        return;
    BeginCommand(kGfxCmdCopyTextureRegion);
    WriteUnit(GfxUnitCopyTextureRegion{
        {source, srcElement, srcMip, srcX, srcY, width, height, destination, dstElement, dstMip, dstX, dstY}});
    EndCommand(kPublish);
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                                         int32_t dstElement, int32_t dstMip)
{
    MarkResourceCommand();
    if (Forwarded([&](GfxDevice& d)
                  { d.CopyTextureElement(source, srcElement, srcMip, destination, dstElement, dstMip); }))
        return;
    BeginCommand(kGfxCmdCopyTextureElement);
    WriteUnit(GfxUnitCopyTextureElement{{source, srcElement, srcMip, destination, dstElement, dstMip}});
    EndCommand(kPublish);
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    MarkResourceCommand();
    if (Forwarded([&](GfxDevice& d) { d.CopyTexture(source, destination); }))
        return;
    BeginCommand(kGfxCmdCopyTexture);
    // Source first, then destination; both are plain ids, so nothing needs to be looked up during
    // the replay.
    WriteUnit(GfxUnitTwoInts{source, destination});
    EndCommand(kPublish);
}

void GfxDeviceClient::GetTextureRegionInfo(int32_t out[2], TextureID id, int32_t mip)
{
    MarkResourceCommand();
    // A result of 1 by 1 stands if there is no real device to ask.
    out[0] = out[1] = 1;
    CallReal([&](GfxDevice& d) { d.GetTextureRegionInfo(out, id, mip); });
}

void GfxDeviceClient::CreateSparseTexture(TextureID id, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                          int32_t colorSpace, int32_t& tileWidth, int32_t& tileHeight)
{
    // Set to 1 beforehand, so the caller has usable tile sizes even when the real call does not
    // take place.
    tileWidth = tileHeight = 1;
    CallReal([&](GfxDevice& d)
             { d.CreateSparseTexture(id, width, height, format, mipCount, colorSpace, tileWidth, tileHeight); });
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip,
                                              const uint8_t* data, size_t size)
{
    CallReal([&](GfxDevice& d) { d.UploadSparseTextureTile(id, tileX, tileY, mip, data, size); });
}

// --- Frames -------------------------------------------------------------------

int32_t GfxDeviceClient::GetPresentMode() const
{
    // A threaded client answers 1 by itself; the real device is asked only when there is no
    // threading.
    if (m_Threaded)
        return 1;
    return m_RealDevice != nullptr ? m_RealDevice->GetPresentMode() : 0;
}

void GfxDeviceClient::FlushVertexDeclarationCache()
{
    s_DeclarationCache->Flush();
}

void GfxDeviceClient::WaitForPresent()
{
    // With Direct3D a present may send messages to the window's thread. If that is the thread
    // waiting here, it has to go on handling messages or both sides could stand still, so for
    // these renderers, in this fullscreen mode, the wait pumps them.
    const bool pumping = (m_Renderer == kGfxRendererD3D11 || m_Renderer == kGfxRendererD3D12) &&
                         GetGfxDeviceHooks().getD3D11FullscreenMode() == 0;
    // The present may still sit unpublished in the stream, and waiting for a command the worker
    // cannot see would not end.
    m_MainStream->SubmitData();
    if (!HasWorkerThread())
        m_Worker->RunPending();
    if (pumping)
        m_Worker->WaitForSignalPumpingMessages(0);
    else
        m_Worker->WaitForSignal(0);
    m_PresentPending = false;
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    // Keeps this thread from running far ahead. A present in frame 1 leaves the pending flag set,
    // and the start of frame 2 waits here until the worker has signalled that present.
    if (m_Serialize && m_PresentPending)
        WaitForPresent();
    // Read and cleared together, so one unpresented frame causes one extra wait and not a wait in
    // each frame after it.
    const bool unpresented = m_FrameEndedUnpresented;
    m_FrameEndedUnpresented = false;
    BeginCommand(kGfxCmdBeginFrame);
    EndCommand(0);
    // A frame that ended without a present left no present to wait for: the
    // worker is waited for once it has begun this frame instead (the real
    // device ends the frame before on the GPU's frame ring there), so frames
    // that are never presented keep the main thread as close to the GPU as
    // presented ones do.
    if (unpresented && !m_JobsDevice)
        RunOnRealDevice([](GfxDevice&, void*) {}, nullptr);
    // While recording, the worker may be using the real device: the index
    // comes from what the worker published.
    if (m_Serialize && m_Worker != nullptr)
        m_SwapChainBufferIndex = m_Worker->GetSwapChainBufferIndex();
    else if (m_RealDevice != nullptr)
        m_SwapChainBufferIndex = m_RealDevice->GetCurrentSwapChainBufferIndex();
}

void GfxDeviceClient::EndFrame()
{
    // An end without a begin, or a second end, is ignored and records nothing.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    // Assumed until shown otherwise: PresentFrameForDisplay clears it, so a present counts for
    // this frame only if it comes after EndFrame.
    m_FrameEndedUnpresented = true;
    BeginCommand(kGfxCmdEndFrame);
    EndCommand(0);
    // With graphics jobs on, the shared cache is left alone here, since jobs may still be looking
    // up declarations in it.
    if (!GetGfxDeviceHooks().getGraphicsJobs())
        s_DeclarationCache->Flush();
}

void GfxDeviceClient::PresentFrameForDisplay(int32_t display)
{
    m_FrameEndedUnpresented = false;
    // After a present the back buffer's contents are no longer counted on, so both records go back
    // to 0.
    m_BackBufferColor->contents = 0;
    m_BackBufferDepth->contents = 0;
    GfxUnitPresent unit{0, display, 0};
    if (m_Serialize)
    {
        ++m_PresentCount;
        // Only one signal is asked for until WaitForPresent has taken it. If displays 0 and 1 are
        // presented in one frame, the first present asks for the signal and the second does not,
        // which matches the single wait in BeginFrame.
        unit.signal = m_PresentPending ? 0 : 1;
        unit.presentCount = m_PresentCount;
        m_PresentPending = true;
    }
    BeginCommand(kGfxCmdPresentFrame);
    WriteUnit(unit);
    // Submitted at once rather than batched, so the worker can present without waiting for more
    // commands.
    EndCommand(kSubmit);
}

void GfxDeviceClient::AdvanceDynamicGeometryFrame(uint32_t frame)
{
    // The client's buffer records the frame for the real one.
    GfxDevice::AdvanceDynamicGeometryFrame(frame);
}

bool GfxDeviceClient::IsValidState()
{
    return m_RealDevice != nullptr ? m_RealDevice->IsValidState() : true;
}

bool GfxDeviceClient::HandleInvalidState()
{
    // Counts as handled when there is no real device to ask.
    bool result = true;
    CallReal([&](GfxDevice& d) { result = d.HandleInvalidState(); });
    return result;
}

void GfxDeviceClient::ResetDevice()
{
    CallReal([&](GfxDevice& d) { d.ResetDevice(); });
}

void GfxDeviceClient::Flush()
{
    BeginCommand(kGfxCmdFlush);
    // Hands everything to the worker and returns without waiting. FinishRendering is the call that
    // waits.
    EndCommand(kSubmit);
}

void GfxDeviceClient::FinishRendering()
{
    BeginCommand(kGfxCmdFinishRendering);
    EndCommand(kPublish | kWait);
}

// --- Display lists ---------------------------------------------------------------

void GfxDeviceClient::MarkResourceCommand()
{
    // Notes that the recording contains work that must not be repeated, or that went past the list
    // through a round trip. EndRecording then runs the list once and does not give it out, as
    // another replay would upload or destroy again, or lack what was done outside it.
    m_CurrentContext->hasResourceCommands = true;
}

// Clears bit 0 while a display list is being recorded, so 5 becomes 4, and leaves the flags alone
// otherwise. The upload methods pass that bit on to WriteGfxPayload.
uint32_t GfxDeviceClient::PayloadFlags(uint32_t flags) const
{
    return m_RecordingDepth > 0 ? flags & ~1u : flags;
}

bool GfxDeviceClient::BeginRecording()
{
    // One level only, and a client without a worker cannot replay.
    if (m_RecordingDepth > 0 || m_Worker == nullptr || m_RealDevice == nullptr)
        return false;
    ++m_RecordingDepth;
    GfxRecordingContext& context = m_Contexts[1];
    context.Reset();
    // The list starts with the shaders that are active outside it, so IsShaderActive gives the
    // same answer just after recording begins as just before.
    context.stages = m_Contexts[0].stages;
    m_CurrentContext = &context;
    m_FrameFlags[kFrameFlagRecording] = 1;
    m_ListStream->SetStreamPosition(0);
    m_CurrentStream = m_ListStream;
    // Forced on even for a client that forwards its calls, since otherwise they would run at once
    // and not land in the list. EndRecording works the right value out again.
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** out, const ShaderPropertySource* parameters)
{
    if (out != nullptr)
        *out = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    GfxRecordingContext& context = *m_CurrentContext;
    // The replay stops at this marker, so it has to be the last thing written before the list is
    // made from the bytes.
    WriteGfxCommandId(*m_ListStream, kGfxCmdEndDisplayList);
    const bool hadResourceCommands = context.hasResourceCommands;
    // Built from the stream's bytes and the context, and therefore before either is reset below.
    // The stream is then reused for the next recording.
    GfxDisplayList* list = ORVEX_NEW(GfxDisplayList, kMemGfxDevice, m_ListStream->GetWriteBuffer(),
                                     m_ListStream->GetWriteOffset(), context);
    context.Reset();
    if (m_ListStream->GetBufferSize() > kForwardStreamKeep)
    {
        m_ListStream->Destroy();
        m_ListStream->Create(CrossThreadStreamBuffer::kModeGrowing, 0, kMemGfxThread);
    }
    m_ListStream->SetStreamPosition(0);
    --m_RecordingDepth;
    m_FrameFlags[kFrameFlagRecording] = 0;
    // Worked out afresh rather than restored: a threaded client goes back to recording, but one
    // whose thread owns the device, or that has no threading, goes back to forwarding.
    m_Serialize = m_Threaded && m_OwnershipDepth == 0;
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    // The list runs once with the values given.
    CallDisplayList(*list, parameters);
    // The commands have taken effect through the call above, yet the list must not run again. The
    // caller gets false and a null list.
    if (hadResourceCommands)
    {
        // Drops the creator's reference. If the call is still waiting in the stream, it holds a
        // reference of its own and the list lives until the replay is over.
        list->Release();
        return false;
    }
    if (out != nullptr)
        *out = list;
    else
        list->Release();
    return true;
}

// Runs a list with fresh parameter values. While serializing, the values travel behind the call so
// the list itself stays unchanged; while forwarding, they are patched into the list just before it
// runs. Afterwards the client's mirror takes on the shader stages and stencil bits the list leaves
// behind.
int32_t GfxDeviceClient::CallDisplayList(GfxDisplayList& list, const ShaderPropertySource* parameters)
{
    if (m_Serialize)
    {
        const GfxDisplayListPatches& patches = list.GetPatches();
        // Checked for every kind before anything is written, because a command cannot be taken
        // back once it is half in the stream.
        bool fits = true;
        for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
            fits = fits && GfxUnitFitsStream(*m_CurrentStream, patches.GetValueBytes(kind));
        // Held by the replay (dropped at the list's end), or, inside a
        // recording, by the list being recorded.
        list.AddRef();
        if (m_RecordingDepth > 0)
            m_CurrentContext->calledLists.push_back(&list);
        CrossThreadStreamBuffer& stream = BeginCommand(kGfxCmdCallDisplayList);
        // If any kind of value does not fit, the command carries null in place of the list and no
        // values follow.
        WriteUnit(GfxUnitPointer{fits ? &list : nullptr});
        for (int32_t kind = 0; fits && kind < kShaderPropertyKindCount; ++kind)
        {
            if (patches.kinds[kind].empty())
                continue;
            const uint32_t bytes = patches.GetValueBytes(kind);
            // The values are fetched now, with the parameters of this call, and written straight
            // into the stream. Kinds come in rising order and empty ones are skipped, which the
            // replay can repeat from the list's own patches.
            if (uint8_t* values = static_cast<uint8_t*>(stream.GetWriteDataPointer(bytes, 4)))
                list.FetchValues(kind, *this, parameters, values);
        }
        EndCommand(kPublish);
        // The worker received null and so has no reference to drop; it is given back here. Inside
        // a recording, the entry in calledLists keeps it.
        if (!fits && m_RecordingDepth == 0)
            list.Release();
    }
    else
    {
        // The values go into the list's own memory, which is possible here because the list is run
        // below on this thread before anyone can patch it again.
        list.PatchInPlace(*this, parameters);
        // A client without a worker (the null renderer) has nothing to replay on.
        if (m_Worker != nullptr && m_RealDevice != nullptr)
            m_Worker->RunDisplayList(list);
    }
    // A list without shader changes leaves the stage mask as it was. If this call is itself being
    // recorded, the outer list takes on the inner one's stages and is marked as setting shaders.
    if (list.SetsShaders())
    {
        m_CurrentContext->stages = list.GetStages();
        m_CurrentContext->setsShaders = true;
    }
    SetExtraStencilRefBits(list.GetStencilRefBits());
    return GetExtraStencilRefBits();
}

// --- Graphics jobs ---------------------------------------------------------------

GfxJobStream* GfxDeviceClient::GetJobStream() const
{
    // The cast holds because the constructor makes a GfxJobStream exactly when m_JobsDevice is
    // set; other clients get null.
    return m_JobsDevice ? static_cast<GfxJobStream*>(m_MainStream) : nullptr;
}

void GfxDeviceClient::AttachJobsWorker(const GfxDeviceClient& main)
{
    // Borrowed, not owned: the destructor of a job device leaves the worker alone, and the main
    // client must outlive the use of it here.
    m_Worker = main.m_Worker;
    m_RealDevice = main.m_RealDevice;
    m_Renderer = main.m_Renderer;
    m_RendererSubId = main.m_RendererSubId;
    m_BackBufferDepthFormat = main.m_BackBufferDepthFormat;
    m_SwapChainBufferIndex = main.m_SwapChainBufferIndex;
    // The real back buffers as the main client knows them.
    std::memcpy(static_cast<void*>(m_BackBufferColor), main.m_BackBufferColor, sizeof(ClientRenderSurface));
    // The whole records are copied, real handles included, unlike in
    // SetBackBufferColorDepthSurface, which copies only the base part and keeps the handles.
    std::memcpy(static_cast<void*>(m_BackBufferDepth), main.m_BackBufferDepth, sizeof(ClientRenderSurface));
}

void GfxDeviceClient::RecordMirroredRenderState()
{
    // Written even when unchanged: the next stream starts from a known state.
    WriteIntCommand(kGfxCmdSetInvertProjectionMatrix, m_InvertProjection ? 1 : 0);
    // These setters do not compare with the old value, so passing each mirror back to its own
    // setter is enough to get a command written. SetInvertProjectionMatrix would return early,
    // which is why its command is written directly above.
    SetUserBackfaceMode(m_UserBackfaceMode != 0);
    SetForceCullMode(m_ForceCullMode);
    SetGlobalDepthBias(m_GlobalDepthBias, m_GlobalSlopeDepthBias);
    SetSRGBWrite(m_SRGBWrite);
}

namespace
{
// The arguments of one job. ExecuteAsync allocates it, since the job runs after that call may have
// returned, and RunGfxJob deletes it at its end.
struct GfxJobRecord
{
    GfxAsyncJobFunction function;
    GfxDeviceAsyncContext* context;
    void* userData;
    GfxDeviceClient* device;
};
} // namespace

void GfxDeviceClient::RunGfxJob(void* data)
{
    GfxJobRecord* record = static_cast<GfxJobRecord*>(data);
    GfxDeviceClient& device = *record->device;
    // The thread's current device is swapped for the job's, so graphics calls made inside the
    // job's function are recorded into the job's own stream. The old pointer is put back before
    // the job ends.
    GfxDevice* previous = GetGfxDevicePointer();
    SetGfxDeviceForCurrentThread(&device);
    // The job's stream starts from the state copied from the main client.
    device.RecordMirroredRenderState();
    record->function(record->context, record->userData);
    // The context is completed and loses its device before the end marker is written. After the
    // marker the device may already belong to someone else, and the context must not lead to it.
    record->context->Complete();
    record->context->device = nullptr;
    // After this the worker may hand the device to another job.
    WriteGfxCommandId(*device.m_MainStream, kGfxCmdEndJobStream);
    WriteGfxUnit(*device.m_MainStream, GfxUnitPointer{&device});
    // Makes the end marker visible to the worker, which is replaying this stream and cannot return
    // to the main stream without it.
    device.m_MainStream->SubmitData();
    SetGfxDeviceForCurrentThread(previous);
    ORVEX_DELETE(record, kMemTempJobAlloc);
}

// Spreads the calls over job devices and keeps their order. For each one the main stream gets a
// command to switch to that job's stream, so with three jobs the worker replays stream 0, then 1,
// then 2, whichever finishes recording first.
int32_t GfxDeviceClient::ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts,
                                      void* userData, JobFence* fence)
{
    // Jobs are used only by a main client that is recording for a running worker thread, outside a
    // display list. In any other case the base class takes over the whole call.
    const bool jobs = m_Serialize && !m_JobsDevice && m_RecordingDepth == 0 && HasWorkerThread() &&
                      IsJobSystemCreated() && GetGfxDeviceHooks().shadingContextGraphicsJobs();
    if (!jobs)
        return GfxDevice::ExecuteAsync(count, function, contexts, userData, fence);
    if (count <= 0)
        return 0;
    // Set never to flush by itself, so that no job starts before KickJobs below, after the main
    // stream has been submitted.
    JobBatchScheduler batch(0, JobBatchScheduler::kNeverFlush);
    // Copied once, so all the jobs depend on the fence as it stood when the call was made.
    const JobFence dependency = fence != nullptr ? *fence : JobFence();
    for (int32_t i = 0; i < count; ++i)
    {
        GfxDeviceClient* device = AcquireGfxJobsDevice();
        if (device == nullptr)
        {
            // No job device: this job runs here, in order.
            contexts[i]->device = this;
            if (fence != nullptr)
                SyncFence(*fence);
            function(contexts[i], userData);
            contexts[i]->Complete();
            continue;
        }
        device->CopyContextDataFrom(*this);
        contexts[i]->device = device;
        // Emptied before its address enters the main stream, so the worker finds no commands there
        // from the job that used it last.
        device->GetJobStream()->Reset();
        WritePointerCommand(kGfxCmdSwitchToJobStream, device->GetJobStream(), 0);
        GfxJobRecord* record =
            ORVEX_NEW(GfxJobRecord, kMemTempJobAlloc, GfxJobRecord{function, contexts[i], userData, device});
        JobFence done;
        batch.ScheduleJobDepends(done, &GfxDeviceClient::RunGfxJob, record, dependency);
        // Remembered with the client, so that waiting for its async jobs later includes this one.
        AddAsyncJobFence(done);
    }
    // The main stream goes on from a known state after the jobs' streams.
    RecordMirroredRenderState();
    // The switch commands go out before the jobs are kicked, so the worker can follow a job's
    // stream while the job is still writing it.
    m_CurrentStream->SubmitData();
    batch.KickJobs();
    return 0;
}

// --- Fences and ownership -------------------------------------------------------

uint32_t GfxDeviceClient::InsertCPUFence()
{
    // Fences count on the main stream only.
    if (!HasWorkerThread() || m_JobsDevice)
        return 0;
    // Always through the ring: the worker passes the fence in stream order.
    WriteGfxCommandId(*m_MainStream, kGfxCmdInsertCPUFence);
    m_MainStream->SubmitData();
    // The command carries no number: this side and the worker each count the fences they pass. One
    // step here must therefore match exactly one command in the ring.
    m_LastCPUFence = NextCPUFenceNumber(m_LastCPUFence);
    return static_cast<uint32_t>(m_LastCPUFence);
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    // Gives the number that the next InsertCPUFence will return, without inserting anything.
    // Clients that insert no fences get 0.
    return HasWorkerThread() && !m_JobsDevice ? static_cast<uint32_t>(NextCPUFenceNumber(m_LastCPUFence)) : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!HasWorkerThread() || m_JobsDevice)
        return;
    const int32_t number = static_cast<int32_t>(fence);
    // A number beyond the last one inserted belongs to no command in the stream, so waiting for it
    // could go on without end.
    if (CompareCPUFences(number, m_LastCPUFence) > 0)
    {
        // Returns as if passed: callers must not reuse memory on this path.
        ORVEX_ERROR("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitForFence(number);
}

void GfxDeviceClient::StartCPUFencesAt(int32_t value)
{
    // Both counters are set to the same value, as a difference between them would make each later
    // wait look for the wrong fence.
    m_LastCPUFence = value;
    if (m_Worker != nullptr)
        m_Worker->SetFenceCounter(value);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    // A job never takes the real device from the worker that replays it.
    if (!HasWorkerThread() || m_JobsDevice)
        return;
    // Ownership nests: only the first acquire talks to the worker, and further ones just raise the
    // count. Each needs its own release.
    if (m_OwnershipDepth++ > 0)
        return;
    WriteGfxCommandId(*m_MainStream, kGfxCmdGiveDevice);
    m_MainStream->SubmitData();
    // The worker must have let go of the device before this thread takes it, so the signal is
    // awaited first. By then it has also replayed everything recorded before the command.
    m_Worker->WaitForCompletion();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    // A display list being recorded keeps recording.
    m_Serialize = m_RecordingDepth > 0;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!HasWorkerThread() || m_JobsDevice || m_OwnershipDepth <= 0)
        return;
    // Inner releases only lower the count: at a depth of 2 the first release leaves 1, and the
    // device stays with this thread.
    if (--m_OwnershipDepth > 0)
        return;
    // What the owner did to the real device (a swap chain made or resized)
    // shows in the back buffer's size: the records take it while this thread
    // still owns the device.
    AttachRealBackBuffers();
    // This thread gives the device up before the command below tells the worker to take it, so the
    // two do not hold it at the same time.
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    WriteGfxCommandId(*m_MainStream, kGfxCmdTakeDevice);
    m_MainStream->SubmitData();
    // Returns once the worker has the device again, so whatever is recorded next is replayed by
    // its owner.
    m_Worker->WaitForCompletion();
}

// --- Read-backs -------------------------------------------------------------------

bool GfxDeviceClient::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    // Stays false without a real device. Otherwise the pixels are in the caller's memory when this
    // returns, as the call is a round trip.
    bool result = false;
    CallReal([&](GfxDevice& d) { result = d.CaptureScreenshot(left, bottom, width, height, rgba32); });
    return result;
}

bool GfxDeviceClient::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                                    int32_t destinationPitch, int32_t format)
{
    bool result = false;
    CallReal([&](GfxDevice& d)
             { result = d.ReadbackImage(left, bottom, width, height, destination, destinationPitch, format); });
    return result;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                                            int32_t width, int32_t height)
{
    CallReal([&](GfxDevice& d)
             { d.GrabIntoRenderTexture(RealSurface(color), RealSurface(depth), x, y, width, height); });
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    CallReal(
        [&](GfxDevice& d)
        {
            d.SetActiveContext(context);
            // Switching the context can change which surfaces are the back buffer, so both real
            // handles are read again. This happens inside the round trip, while the calling thread
            // waits and cannot read the records.
            static_cast<ClientRenderSurface*>(m_BackBufferColor)->real = d.GetBackBufferColorSurface();
            static_cast<ClientRenderSurface*>(m_BackBufferDepth)->real = d.GetBackBufferDepthSurface();
        });
}

// --- Statistics ---------------------------------------------------------------------

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (Forwarded([](GfxDevice& d) { d.ResetFrameStats(); }))
        return;
    BeginCommand(kGfxCmdResetFrameStats);
    EndCommand(0);
}

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    // The back buffer starts the new statistics frame with nothing marked as rendered into it.
    m_BackBufferColor->contents = 0;
    m_BackBufferDepth->contents = 0;
    if (Forwarded([](GfxDevice& d) { d.BeginFrameStats(); }))
        return;
    BeginCommand(kGfxCmdBeginFrameStats);
    EndCommand(0);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (Forwarded([](GfxDevice& d) { d.EndFrameStats(); }))
        return;
    BeginCommand(kGfxCmdEndFrameStats);
    EndCommand(0);
}

void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    if (Forwarded([](GfxDevice& d) { d.SaveFrameStats(); }))
        return;
    BeginCommand(kGfxCmdSaveFrameStats);
    EndCommand(0);
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    if (Forwarded([](GfxDevice& d) { d.RestoreFrameStats(); }))
        return;
    BeginCommand(kGfxCmdRestoreFrameStats);
    EndCommand(0);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (HasWorkerThread())
    {
        // Takes what the worker published last and then asks it to publish again, without waiting.
        // The figures are therefore those of an earlier synchronisation and lag behind the
        // commands recorded since.
        m_Worker->CopyPublishedStats(m_FrameStats);
        BeginCommand(kGfxCmdSynchronizeStats);
        EndCommand(0);
    }
    else if (m_RealDevice != nullptr)
    {
        m_FrameStats.CopyAllFrom(m_RealDevice->GetFrameStats());
    }
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    // The base class keeps both values, and RecordMirroredRenderState passes them back through
    // this method when a stream has to start from a known state.
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (Forwarded([&](GfxDevice& d) { d.SetGlobalDepthBias(bias, slopeBias); }))
        return;
    BeginCommand(kGfxCmdSetGlobalDepthBias);
    WriteUnit(GfxUnitFloat2{bias, slopeBias});
    EndCommand(0);
}

// --- Debug names, native pointers, plug-ins ------------------------------------------------

void GfxDeviceClient::WriteNameCommand(GfxCommand id, const void* object, const char* name)
{
    MarkResourceCommand();
    if (name == nullptr)
        name = "";
    CrossThreadStreamBuffer& stream = BeginCommand(id);
    // One more than the visible characters, for the closing zero: a name of 4 letters is sent as 5
    // bytes, so the replay can use it as a C string.
    uint32_t length = static_cast<uint32_t>(std::strlen(name)) + 1;
    // Name and length are replaced together when the name does not fit, so the byte count in the
    // unit still matches what is written after it.
    if (!GfxUnitFitsStream(stream, length))
        name = "", length = 1;
    WriteUnit(GfxUnitName{object, length, 0});
    WriteGfxBytesUnit(stream, name, length);
    EndCommand(0);
}

void GfxDeviceClient::SetTextureName(TextureID id, const char* name)
{
    // The id travels in the pointer field of the unit; it is a number in disguise, not an address
    // to follow. SetComputeBufferName does the same.
    WriteNameCommand(kGfxCmdSetTextureName, reinterpret_cast<const void*>(static_cast<intptr_t>(id)), name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    WriteNameCommand(kGfxCmdSetRenderSurfaceName, surface, name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    WriteNameCommand(kGfxCmdSetBufferName, buffer, name);
}

void GfxDeviceClient::SetComputeBufferName(ComputeBufferID id, const char* name)
{
    WriteNameCommand(kGfxCmdSetComputeBufferName, reinterpret_cast<const void*>(static_cast<intptr_t>(id)), name);
}

void GfxDeviceClient::PrepareComputeDispatch(void* program, void* constantBuffers, void* resources)
{
    CallReal([&](GfxDevice& d) { d.PrepareComputeDispatch(program, constantBuffers, resources); });
}

void GfxDeviceClient::FlushCommandStream()
{
    if (m_Threaded)
        m_MainStream->SignalReader();
}

int32_t GfxDeviceClient::GetDefaultRenderTextureFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRenderTextureFormat() : 0;
}

int32_t GfxDeviceClient::GetDefaultHDRRenderTextureFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRenderTextureFormat() : 2;
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    void* result = nullptr;
    CallReal([&](GfxDevice& d) { result = d.GetNativeGfxDevice(); });
    return result;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID id)
{
    void* result = nullptr;
    CallReal([&](GfxDevice& d) { result = d.GetNativeTexturePointer(id); });
    return result;
}

void* GfxDeviceClient::GetNativeVertexBufferPtr(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    void* result = nullptr;
    // RealBuffer is called inside the lambda, so it runs on the replaying side after the buffer's
    // creation command and finds the real buffer in place.
    CallReal([&](GfxDevice& d) { result = d.GetNativeVertexBufferPtr(RealBuffer(buffer)); });
    return result;
}

void* GfxDeviceClient::GetNativeIndexBufferPtr(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    void* result = nullptr;
    CallReal([&](GfxDevice& d) { result = d.GetNativeIndexBufferPtr(RealBuffer(buffer)); });
    return result;
}

void* GfxDeviceClient::GetNativeComputeBufferPtr(ComputeBufferID id)
{
    if (id == 0)
        return nullptr;
    void* result = nullptr;
    CallReal([&](GfxDevice& d) { result = d.GetNativeComputeBufferPtr(id); });
    return result;
}

void* GfxDeviceClient::GetNativeRenderBufferPtr(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return nullptr;
    void* result = nullptr;
    CallReal([&](GfxDevice& d) { result = d.GetNativeRenderBufferPtr(RealSurface(surface)); });
    return result;
}

void GfxDeviceClient::IssuePluginEvent(int32_t eventId)
{
    if (Forwarded([&](GfxDevice& d) { d.IssuePluginEvent(eventId); }))
        return;
    WriteIntCommand(kGfxCmdIssuePluginEvent, eventId);
}

void GfxDeviceClient::IssuePluginEventCallback(PluginRenderEventFunction callback, int32_t eventId)
{
    BeginCommand(kGfxCmdIssuePluginEventCallback);
    // Through void(*)(): the worker casts back to the plug-in's own type.
    WriteUnit(GfxUnitRunOnWorker{reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(callback)),
                                 reinterpret_cast<void*>(static_cast<intptr_t>(eventId))});
    EndCommand(0);
}

// --- Compute ------------------------------------------------------------------------

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    MarkResourceCommand();
    // Waits until the data has been handed over, so the caller's memory can be reused after the
    // call and no copy in the stream is needed.
    CallReal([&](GfxDevice& d) { d.SetComputeBufferData(id, data, size, offset); });
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
{
    CallReal([&](GfxDevice& d) { d.GetComputeBufferData(id, out, size, offset); });
}

void GfxDeviceClient::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    CallReal([&](GfxDevice& d) { d.SetComputeBufferCounterValue(id, value); });
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    CallReal([&](GfxDevice& d) { d.CopyComputeBufferCount(source, destination, offset); });
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int32_t index, TextureID id)
{
    // Kept here so that HasRandomWriteTargets can answer without a round trip. One flag covers
    // textures and buffers, and one ClearRandomWriteTargets resets it for both.
    m_RandomWriteTargetsBound = true;
    CallReal([&](GfxDevice& d) { d.SetRandomWriteTargetTexture(index, id); });
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id)
{
    m_RandomWriteTargetsBound = true;
    CallReal([&](GfxDevice& d) { d.SetRandomWriteTargetBuffer(index, id); });
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsBound = false;
    CallReal([&](GfxDevice& d) { d.ClearRandomWriteTargets(); });
}

bool GfxDeviceClient::HasRandomWriteTargets() const
{
    return m_RandomWriteTargetsBound;
}

intptr_t GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    MarkResourceCommand();
    // A result of 0 means that no program was made, and DestroyComputeProgram treats it as nothing
    // to destroy.
    intptr_t result = 0;
    CallReal([&](GfxDevice& d) { result = d.CreateComputeProgram(code, size); });
    return result;
}

void GfxDeviceClient::DestroyComputeProgram(intptr_t& program)
{
    if (program == 0)
        return;
    CallReal([&](GfxDevice& d) { d.DestroyComputeProgram(program); });
}

void GfxDeviceClient::QueryComputeProgramInfo(intptr_t program, const ComputeKernelResources& resources)
{
    CallReal([&](GfxDevice& d) { d.QueryComputeProgramInfo(program, resources); });
}

void GfxDeviceClient::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out)
{
    // The sizes are read from the caller's memory, and the output is written into it, before this
    // returns.
    CallReal([&](GfxDevice& d) { d.CreateComputeConstantBuffers(count, sizes, out); });
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int32_t count, void* buffers)
{
    CallReal([&](GfxDevice& d) { d.DestroyComputeConstantBuffers(count, buffers); });
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    CallReal([&](GfxDevice& d) { d.CreateComputeBuffer(id, count, stride, flags); });
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID id)
{
    CallReal([&](GfxDevice& d) { d.DestroyComputeBuffer(id); });
}

void GfxDeviceClient::SetComputeUniform(intptr_t program, int32_t name, size_t size, const void* data)
{
    CallReal([&](GfxDevice& d) { d.SetComputeUniform(program, name, size, data); });
}

void GfxDeviceClient::UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update)
{
    // The update is passed by reference and not copied. The caller is held until the real call is
    // over, so whatever it points to stays in place meanwhile.
    CallReal([&](GfxDevice& d) { d.UpdateComputeConstantBuffers(update); });
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResourceUpdate& update)
{
    CallReal([&](GfxDevice& d) { d.UpdateComputeResources(update); });
}

void GfxDeviceClient::SetComputeProgram(intptr_t program)
{
    CallReal([&](GfxDevice& d) { d.SetComputeProgram(program); });
}

void GfxDeviceClient::DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset)
{
    if (Forwarded([&](GfxDevice& d) { d.DispatchComputeProgramIndirect(program, arguments, offset); }))
        return;
    BeginCommand(kGfxCmdDispatchComputeProgramIndirect);
    // The program handle is sent as a pointer-sized unit so that none of its bits are lost; the
    // remaining arguments fit in 32-bit units.
    WriteUnit(GfxUnitPointer{reinterpret_cast<const void*>(program)});
    WriteUnit(GfxUnitInt{static_cast<int32_t>(arguments)});
    WriteUnit(GfxUnitInt{static_cast<int32_t>(offset)});
    EndCommand(kPublish);
}

void GfxDeviceClient::DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z)
{
    if (Forwarded([&](GfxDevice& d) { d.DispatchComputeProgram(program, x, y, z); }))
        return;
    BeginCommand(kGfxCmdDispatchComputeProgram);
    WriteUnit(GfxUnitPointer{reinterpret_cast<const void*>(program)});
    WriteUnit(GfxUnitInt{x});
    WriteUnit(GfxUnitInt{y});
    WriteUnit(GfxUnitInt{z});
    EndCommand(kPublish);
}

void GfxDeviceClient::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    // The targets are marked before the path is chosen, so the client's marks do not depend on
    // whether the draw is forwarded or recorded.
    BeforeDrawCall();
    if (Forwarded([&](GfxDevice& d) { d.DrawNullGeometry(topology, vertexCount, instanceCount); }))
        return;
    BeginCommand(kGfxCmdDrawNullGeometry);
    WriteUnit(GfxUnitInt{topology});
    WriteUnit(GfxUnitInt{vertexCount});
    WriteUnit(GfxUnitInt{instanceCount});
    EndCommand(kPublish);
}

void GfxDeviceClient::DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset)
{
    BeforeDrawCall();
    if (Forwarded([&](GfxDevice& d) { d.DrawNullGeometryIndirect(topology, arguments, offset); }))
        return;
    BeginCommand(kGfxCmdDrawNullGeometryIndirect);
    WriteUnit(GfxUnitInt{topology});
    WriteUnit(GfxUnitInt{static_cast<int32_t>(arguments)});
    WriteUnit(GfxUnitInt{static_cast<int32_t>(offset)});
    EndCommand(kPublish);
}

void GfxDeviceClient::DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                              int32_t instanceCount)
{
    BeforeDrawCall();
    if (Forwarded([&](GfxDevice& d)
                  { d.DrawIndexedNullGeometry(topology, RealBuffer(indices), indexCount, instanceCount); }))
        return;
    BeginCommand(kGfxCmdDrawIndexedNullGeometry);
    WriteUnit(GfxUnitInt{topology});
    // The client's record is sent here, while the forwarded path above passes the real buffer. The
    // exchange has to wait for the replay, as the buffer may not have been created yet.
    WriteUnit(GfxUnitPointer{indices});
    WriteUnit(GfxUnitInt{indexCount});
    WriteUnit(GfxUnitInt{instanceCount});
    EndCommand(kPublish);
}

void GfxDeviceClient::DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                                      uint32_t offset)
{
    BeforeDrawCall();
    if (Forwarded([&](GfxDevice& d)
                  { d.DrawIndexedNullGeometryIndirect(topology, RealBuffer(indices), arguments, offset); }))
        return;
    BeginCommand(kGfxCmdDrawIndexedNullGeometryIndirect);
    WriteUnit(GfxUnitInt{topology});
    WriteUnit(GfxUnitPointer{indices});
    WriteUnit(GfxUnitInt{static_cast<int32_t>(arguments)});
    WriteUnit(GfxUnitInt{static_cast<int32_t>(offset)});
    EndCommand(kPublish);
}

// --- Stereo, displays, uploads, misc ---------------------------------------------------

void GfxDeviceClient::SetStereoTargetMode(int32_t mode)
{
    CallReal([&](GfxDevice& d) { d.SetStereoTargetMode(mode); });
}

void GfxDeviceClient::SetSinglePassStereo(int32_t mode)
{
    // An unchanged mode returns at once, which saves a full wait for the worker.
    if (mode == m_SinglePassStereoMode)
        return;
    m_SinglePassStereoMode = mode;
    CallReal([&](GfxDevice& d) { d.SetSinglePassStereo(mode); });
}

intptr_t GfxDeviceClient::IssueVREvent(int32_t event, intptr_t data)
{
    intptr_t result = 0;
    CallReal([&](GfxDevice& d) { result = d.IssueVREvent(event, data); });
    return result;
}

int32_t GfxDeviceClient::GetSwapChainBufferCount() const
{
    // One buffer is assumed when there is no real device.
    return m_RealDevice != nullptr ? m_RealDevice->GetSwapChainBufferCount() : 1;
}

bool GfxDeviceClient::ActivateDisplay(int32_t display)
{
    bool result = false;
    CallReal([&](GfxDevice& d) { result = d.ActivateDisplay(display); });
    return result;
}

bool GfxDeviceClient::SetActiveDisplay(int32_t display)
{
    bool result = false;
    CallReal([&](GfxDevice& d) { result = d.SetActiveDisplay(display); });
    return result;
}

void GfxDeviceClient::SetAsyncUploadSettings(int32_t timeSlice, int32_t bufferSize, uint32_t textureID)
{
    CallReal([&](GfxDevice& d) { d.SetAsyncUploadSettings(timeSlice, bufferSize, textureID); });
}

void GfxDeviceClient::QueueAsyncUpload(int32_t textureID, void* handle, int32_t bufferSize)
{
    CallReal([&](GfxDevice& d) { d.QueueAsyncUpload(textureID, handle, bufferSize); });
}

bool GfxDeviceClient::IsRenderingThreadSafe() const
{
    return !GetGfxDeviceHooks().getGraphicsJobs();
}

void GfxDeviceClient::CopyContextDataFrom(const GfxDevice& other)
{
    GfxDevice::CopyContextDataFrom(other);
    // The bound targets are not taken over from the other device. Until the new user binds its
    // own, slot 0 and the depth getter fall back to the back buffer records.
    for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
        surface = nullptr;
    m_ActiveDepthSurface = nullptr;
    // The other device need not be a client; if it is not, the sRGB setting already held here is
    // kept.
    if (const GfxDeviceClient* client = dynamic_cast<const GfxDeviceClient*>(&other))
        m_SRGBWrite = client->m_SRGBWrite;
}

DynamicGeometryBuffer* GfxDeviceClient::CreateDynamicGeometryBuffer()
{
    // The buffer keeps a reference to this client and records through it, so it must not be used
    // once the client is gone.
    return ORVEX_NEW(DynamicGeometryBufferClient, m_MemoryLabel, *this);
}

void GfxDeviceClient::SetShadersPrepared(GpuProgram* const* programs, const PreparedParameterBlock* const* blocks)
{
    CallReal([&](GfxDevice& d) { d.SetShadersPrepared(programs, blocks); });
}

bool GfxDeviceClient::PrefersPreparedParameterBlocks() const
{
    return m_RealDevice != nullptr && m_RealDevice->PrefersPreparedParameterBlocks();
}

void GfxDeviceClient::PrepareForResolutionSwitch()
{
    CallReal([&](GfxDevice& d) { d.PrepareForResolutionSwitch(); });
}

void GfxDeviceClient::SendGraphicsDeviceEventToPlugins(int32_t eventType)
{
    CallReal([&](GfxDevice& d) { d.SendGraphicsDeviceEventToPlugins(eventType); });
}

// --- Creation -----------------------------------------------------------------------------

GfxDevice* MakeGfxDeviceClient(int32_t renderer, uint32_t flags)
{
    if ((flags & kGfxCreateNoClient) != 0)
        return CreateRealGfxDevice(renderer, flags);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    if ((flags & kGfxCreateJobsDevice) != 0)
    {
        // A job device borrows the worker of the calling thread's client.
        // Without a client with a worker thread to borrow from, a client of
        // its own is made as for any other flags.
        GfxDeviceClient* main = dynamic_cast<GfxDeviceClient*>(GetGfxDevicePointer());
        // A job device itself is not accepted as a lender, and neither is a client whose worker
        // has no thread, since job streams are replayed beside the recording thread.
        if (main != nullptr && !main->IsJobsDevice() && main->HasWorkerThread())
        {
            // Allocated by hand to get 32-byte alignment. A client made this way is ended by
            // calling its destructor and then ORVEX_FREE, as on the failure path below.
            void* memory = ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GfxDeviceClient), 32);
            GfxDeviceClient* client = new (memory) GfxDeviceClient(kMemGfxDevice, true, flags, kGfxStreamSize);
            client->AttachJobsWorker(*main);
            return client;
        }
        // Cleared because the constructor would otherwise build a job device, which has no worker
        // of its own, and StartWorker would then fail.
        flags &= ~uint32_t(kGfxCreateJobsDevice);
    }
    ConsolePrintf("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingClientWorker : kGfxThreadingClientNoWorker);
    void* memory = ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GfxDeviceClient), 32);
    GfxDeviceClient* client = new (memory) GfxDeviceClient(kMemGfxDevice, threaded, flags, kGfxStreamSize);
    // Threading can be asked for with the thread left out. The client still records, but
    // HasWorkerThread is then false and the calling thread replays the commands itself whenever it
    // has to wait.
    const bool startThread = threaded && (flags & 0x10u) == 0;
    if (!client->StartWorker(renderer, startThread, (flags & kGfxCreateReferenceDevice) != 0))
    {
        // The mode was announced before the device existed, so it is taken back when no device
        // comes of it.
        SetGfxThreadingMode(kGfxThreadingNone);
        client->~GfxDeviceClient();
        ORVEX_FREE(kMemGfxDevice, memory);
        return nullptr;
    }
    // The device is taken over and given back once, so that OnThreadOwnershipChanged runs while
    // this thread owns it. Without a worker thread both ownership calls return at once and only
    // the notification is made.
    client->AcquireThreadOwnership();
    client->GetRealDevice()->OnThreadOwnershipChanged();
    client->ReleaseThreadOwnership();
    return client;
}
