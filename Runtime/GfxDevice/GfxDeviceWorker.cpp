/*
 * Replays recorded graphics commands on the real device, on a thread of its own or on the thread
 * that calls RunPending. RunCommand reads an id, picks the Replay method from a table and lets it
 * read its arguments in recorded order, so a handler must consume what was written for it.
 * m_CurrentStream decides where the next command comes from: the main stream, a display list or a
 * job stream. Other threads are answered through the completion and numbered signals, the fence
 * counter and a few published atomics. Shutdown joins the thread before it destroys the device.
 */
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include <array>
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
#include "Runtime/GfxDevice/Internal/GfxPropertySheetBlock.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"

// Fence numbers run through the whole unsigned range and skip 0 on the wrap: 0xFFFFFFFF (-1 when
// signed) is followed by 1. The addition is unsigned because signed overflow is undefined;
// 0x7FFFFFFF simply steps to 0x80000000.
int32_t NextCPUFenceNumber(int32_t fence)
{
    uint32_t next = static_cast<uint32_t>(fence) + 1u;
    if (next == 0)
        next = 1;
    return static_cast<int32_t>(next);
}

// Positive when `fence` is ahead of `reference`, zero when equal, negative when behind. The
// wrapped difference keeps the order across the wrap: fence 1 against reference 0xFFFFFFFF gives
// 2, still ahead. This holds while the two are less than 2^31 apart.
int32_t CompareCPUFences(int32_t fence, int32_t reference)
{
    return static_cast<int32_t>(static_cast<uint32_t>(fence) - static_cast<uint32_t>(reference));
}

// Replay starts on the main stream, which stays the caller's: the destructor does not delete it.
// The list streams bound how deep display lists nest, and a request above kListStreamCount is
// clamped to it.
GfxDeviceWorker::GfxDeviceWorker(int32_t listStreamCount, CrossThreadStreamBuffer* mainStream)
    : m_CurrentStream(mainStream), m_MainStream(mainStream),
      m_ListStreamCount(listStreamCount < kListStreamCount ? listStreamCount : kListStreamCount)
{
    for (int32_t i = 0; i < m_ListStreamCount; ++i)
        m_ListStreams[i] = ORVEX_NEW(CrossThreadStreamBuffer, kMemGfxThread);
    m_ProgramRequests = CreateLockFreeQueue();
    // Signal 1 starts with one count, so the first wait on it passes without a replayed command
    // having signalled it.
    m_Signals[1].Signal();
}

// The order matters: Shutdown joins the thread first, so nothing replays while the lists are
// unwound and their streams deleted. Unwinding releases the reference that each list still on the
// stack holds.
GfxDeviceWorker::~GfxDeviceWorker()
{
    Shutdown();
    UnwindDisplayLists(0);
    for (int32_t i = 0; i < m_ListStreamCount; ++i)
        ORVEX_DELETE(m_ListStreams[i], kMemGfxThread);
    // Requests left in the queue get no result. Their nodes are freed but `done` is not signalled,
    // so no thread may still be waiting for one at this point.
    while (LockFreeNode* node = m_ProgramRequests->Dequeue())
        DestroyLockFreeNode(node);
    DestroyLockFreeQueue(m_ProgramRequests);
}

// Creates the real device on the calling thread and returns it, or returns null with the worker
// unchanged when creation fails. A device made here is owned, so Shutdown destroys it. Without
// startThread the calling thread keeps the device and replay has to be driven from outside, as
// with RunPending.
GfxDevice* GfxDeviceWorker::Startup(int32_t renderer, bool startThread, bool reference)
{
    GfxDevice* device = CreateRealGfxDevice(renderer, reference ? uint32_t(kGfxCreateReferenceDevice) : 0u);
    if (device == nullptr)
        return nullptr;
    m_RealDevice = device;
    m_OwnsRealDevice = true;
    // Published before any command runs, so a reader gets the device's own index even before the
    // first BeginFrame has replayed.
    m_SwapChainBufferIndex.store(device->GetCurrentSwapChainBufferIndex(), std::memory_order_release);
    SetRealGfxDevice(device);
    SetRealGfxDeviceThreadOwnership();
    if (startThread)
        StartThread();
    return device;
}

// A second call, or a call before there is a device, does nothing.
void GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr || m_RealDevice == nullptr)
        return;
    m_Thread = ORVEX_NEW(Thread, kMemGfxThread);
    m_Thread->SetName("OrvexGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(kTempAllocatorSize);
    // Given up before the thread runs, because ThreadEntry acquires the device as its first step.
    // From here on this thread must not use the device directly until a replayed GiveDevice
    // command hands it over.
    m_RealDevice->ReleaseThreadOwnership();
    // Priority and affinity stay the thread defaults (normal, every processor).
    m_Thread->Run(&GfxDeviceWorker::ThreadEntry, this);
}

// Binds the device to this thread before the first command replays: ownership is acquired and
// recorded, the device becomes the thread's current one, and only then is it told of the change.
// The thread ends when the loop does.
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

// Waits for the thread to leave its loop by itself. No quit is sent from here, so a WorkerQuit
// command must have been recorded, or replay must have stopped, or the wait does not end. A second
// call finds both pointers null and has nothing left to join or destroy.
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
        // This thread is recorded as the owner before the destroy call, since a worker thread that
        // held the device has ended by now.
        SetRealGfxDeviceThreadOwnership();
        DestroyRealGfxDevice();
    }
    m_RealDevice = nullptr;
    m_OwnsRealDevice = false;
    m_ChunkBuffer = dynamic_array<uint8_t>();
}

// On a ring stream, read space is given back after at most kReleaseEvery commands, so the writer
// gets room again even when no handler released any. In another mode the inner loop has no bound
// and runs until a quit or a failed command.
void GfxDeviceWorker::RunLoop()
{
    // Taken once before the loop, so it describes the stream replay starts on, even when a list or
    // a job stream becomes current later.
    const bool counted = m_CurrentStream->GetMode() == CrossThreadStreamBuffer::kModeRing;
    for (;;)
    {
        for (int32_t i = 0; i < kReleaseEvery || !counted; ++i)
        {
            // Tested before each read, so a WorkerQuit command ends the loop without anything
            // being read past it.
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

// Replays on the calling thread what has been published, then returns. The write position is read
// anew on each turn, so commands published meanwhile are replayed too. A failed command stops
// replay for good, and later calls then run no commands because m_Quit stays set.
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

// The list references are released first. m_Stopped is stored before the signals, so a waiter that
// wakes and tests for the stop finds it; WaitForFence needs that order to leave its loop.
void GfxDeviceWorker::StopReplay()
{
    UnwindDisplayLists(0);
    m_Quit = true;
    m_Stopped.store(true, std::memory_order_release);
    // Nothing will be replayed any more: let every waiter go.
    const int kMany = 0x100000;
    // The count, 0x100000 or 1,048,576, also lets through waits that begin after this point.
    m_Completion.Signal(kMany);
    m_Signals[0].Signal(kMany);
    m_Signals[2].Signal(kMany);
    if (m_JobStream != nullptr)
        m_JobStream->completion.Signal(kMany);
}

// Takes over one reference to the list, given back at once when the nesting is too deep and by
// PopDisplayList otherwise. With 4 list streams, say, calls made at depth 0 to 3 are entered and
// one made at depth 4 is logged and skipped.
bool GfxDeviceWorker::PushDisplayList(GfxDisplayList* list)
{
    if (m_ListDepth >= m_ListStreamCount)
    {
        ORVEX_ERROR("Display list nested deeper than %d levels; the call is skipped", m_ListStreamCount);
        list->Release();
        return false;
    }
    // Saved for the outermost list alone. A nested list returns to the list stream one level below
    // it.
    if (m_ListDepth == 0)
        m_ListReturnStream = m_CurrentStream;
    CrossThreadStreamBuffer* stream = m_ListStreams[m_ListDepth];
    // The stream is set over the list's own bytes, which is why the reference is held until the
    // pop.
    stream->CreateReadOnly(list->GetBytes(), list->GetSize());
    m_ListStack[m_ListDepth++] = list;
    m_CurrentStream = stream;
    return true;
}

// Resumes the stream below the top list: going from depth 2 to 1 that is m_ListStreams[0], going
// from 1 to 0 it is the saved return stream. At depth 0 there is nothing to pop and the call has
// no effect.
void GfxDeviceWorker::PopDisplayList()
{
    if (m_ListDepth == 0)
        return;
    GfxDisplayList* list = m_ListStack[--m_ListDepth];
    m_ListStack[m_ListDepth] = nullptr;
    m_CurrentStream = m_ListDepth == 0 ? m_ListReturnStream : m_ListStreams[m_ListDepth - 1];
    // Nothing reads the list's bytes after this.
    m_ListStreams[m_ListDepth]->CreateReadOnly(nullptr, 0);
    // Done last, because it may free the list and with it the bytes the stream was set over.
    list->Release();
}

// Pops until `depth` lists remain. With 0 the stream that was current before the first list
// becomes current again.
void GfxDeviceWorker::UnwindDisplayLists(int32_t depth)
{
    while (m_ListDepth > depth)
        PopDisplayList();
}

// Answers the side that is waiting. While a job stream replays, its recorder waits on the job's
// own completion; otherwise the waiter is on m_Completion. Signalling the other one would leave
// the recorder blocked and let an unrelated wait pass too early.
void GfxDeviceWorker::SignalRoundTrip()
{
    if (m_JobStream != nullptr)
        m_JobStream->completion.Signal();
    else
        m_Completion.Signal();
}

// Replays one list to its end on the calling thread. It is done when the depth is back at its
// starting value, so it also works while another list is being replayed. The push uses up a
// reference, hence the AddRef: the caller's own one is left alone.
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
            // Drops the lists this call entered and no others. Unlike the replay loops, a failure
            // here does not set m_Quit.
            UnwindDisplayLists(base);
            return;
        }
    }
}

void GfxDeviceWorker::ReportUnknownCommand(uint32_t lastCommand, uint32_t id, CrossThreadStreamBuffer&)
{
    ORVEX_ERROR("Gfx command not handled: %d (Last command: %d)", static_cast<int>(id), static_cast<int>(lastCommand));
}

// Returns at once when replay has stopped. A stop that falls between the test and the wait is
// covered by the many counts StopReplay adds.
void GfxDeviceWorker::WaitForCompletion()
{
    if (!HasStopped())
        m_Completion.WaitForSignal();
}

// The index fixes the meaning: 0 is signalled by a present that asks for it, 2 by each CPU fence.
// There is no test for a stop here; on those two, the counts StopReplay adds let the waiter
// through.
void GfxDeviceWorker::WaitForSignal(int32_t index)
{
    m_Signals[index].WaitForSignal();
}

void GfxDeviceWorker::WaitForSignalPumpingMessages(int32_t index)
{
    GetGfxDeviceHooks().waitPumpingMessages(&m_Signals[index]);
}

// Loops because a signal only says that some fence passed, perhaps an earlier one. With the
// counter at 5, waiting for 7 may use up the signals of 6 and 7, while waiting for 5 returns at
// once. A stop also ends the wait, so returning does not prove that the fence was replayed.
void GfxDeviceWorker::WaitForFence(int32_t fence)
{
    while (CompareCPUFences(fence, GetFenceCounter()) > 0 && !HasStopped())
        m_Signals[2].WaitForSignal();
}

// Queues the address alone, so the request and the result it points to must stay alive until
// `done` is signalled. Nothing is compiled until RunGpuProgramRequests drains the queue.
void GfxDeviceWorker::EnqueueGpuProgramRequest(GpuProgramRequest* request)
{
    LockFreeNode* node = CreateLockFreeNode();
    node->SetData(0, request);
    m_ProgramRequests->Enqueue(node);
}

// Must run on the thread that owns the device, as it creates the programs there. It goes on until
// the queue is empty, including requests added while it works.
void GfxDeviceWorker::RunGpuProgramRequests()
{
    while (LockFreeNode* node = m_ProgramRequests->Dequeue())
    {
        GpuProgramRequest* request = static_cast<GpuProgramRequest*>(node->GetData(0));
        DestroyLockFreeNode(node);
        *request->result = m_RealDevice->CreateGpuProgram(request->type, request->source.data(), request->source.size(),
                                                          request->output);
        // Signalled after the result is written, and the request is not touched again: the waiting
        // thread may free it as soon as it wakes.
        request->done.Signal();
    }
}

// Takes the lock that ReplaySynchronizeStats publishes under, so a reader does not get a mix of
// two frames. The values are those of the last SynchronizeStats command replayed.
void GfxDeviceWorker::CopyPublishedStats(GfxDeviceStats& out)
{
    Mutex::AutoLock lock(m_StatsLock);
    out.CopyAllFrom(m_PublishedStats);
}

// --- Replay -----------------------------------------------------------------

namespace
{
// The released chunks one frame keeps by number.
constexpr size_t kMaxReleasedChunks = 4096;

// Reads one unit by value. It is value-initialised first, so its fields are defined even where the
// read leaves them untouched.
template<class T>
T Read(CrossThreadStreamBuffer& stream)
{
    T unit{};
    ReadGfxUnit(stream, unit);
    return unit;
}
int32_t ReadInt(CrossThreadStreamBuffer& stream)
{
    return Read<GfxUnitInt>(stream).value;
}
// N int units, each read on its own, in the stream's order.
template<size_t N>
std::array<int32_t, N> ReadInts(CrossThreadStreamBuffer& stream)
{
    std::array<int32_t, N> values{};
    // The loop fixes the order of the reads. As separate arguments of one call they could run in
    // any order, since C++ leaves the evaluation order of function arguments open.
    for (int32_t& value : values)
        value = ReadInt(stream);
    return values;
}
bool ReadFlag(CrossThreadStreamBuffer& stream)
{
    return ReadInt(stream) != 0;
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
// The stream carries the address and not the object, so what it points to must stay alive until
// the command has replayed. T is not checked: it has to be the type that was recorded.
template<class T>
T* ReadPointer(CrossThreadStreamBuffer& stream)
{
    return static_cast<T*>(const_cast<void*>(Read<GfxUnitPointer>(stream).pointer));
}
// Copies the shared description field by field and leaves whatever else the target holds
// untouched, so the real surface keeps its own part.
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
// The direct and the indirect indexed draw share their units: topology,
// index buffer and two numbers (index and instance counts, or the argument
// buffer and its offset).
template<class Draw>
void DrawIndexedNullGeometryFrom(CrossThreadStreamBuffer& stream, Draw draw)
{
    const int32_t topology = ReadInt(stream);
    // The stream holds the client's buffer. It is resolved at replay and not when recorded,
    // because the real buffer exists only once the CreateBuffer command before it has replayed.
    GfxBuffer* indices = RealBuffer(ReadPointer<GfxBuffer>(stream));
    const int32_t first = ReadInt(stream);
    const int32_t second = ReadInt(stream);
    draw(topology, indices, first, second);
}
// The color and the depth creation share their units and their failure mark.
template<class Create>
void CreateRenderSurfacePlatformFrom(CrossThreadStreamBuffer& stream, Create create)
{
    // The real surface must exist by now: an AllocRenderSurface command for the same record has to
    // replay first, as the description is copied into record->real without a test.
    ClientRenderSurface* record = ReadPointer<ClientRenderSurface>(stream);
    const int32_t format = static_cast<int32_t>(Read<GfxUnitSurfaceFlags>(stream).flags);
    CopySurfaceDescription(*record, *record->real);
    // A failed creation is not a failed command. Replay goes on, and the failure stays behind as a
    // flag on the real surface.
    if (!create(record->real, format))
        record->real->flags |= RenderSurface::kCreateFailed;
    stream.ReleaseReadData();
}
// A surface of the client and the real surface it stands for.
RenderSurfaceHandle ReadRealSurface(CrossThreadStreamBuffer& stream)
{
    return RealSurface(ReadPointer<RenderSurfaceBase>(stream));
}
// Two surfaces, each read as its own unit.
struct SurfacePair
{
    RenderSurfaceHandle first;
    RenderSurfaceHandle second;
};
SurfacePair ReadRealSurfaces(CrossThreadStreamBuffer& stream)
{
    // Taken into a local before the pair is built, so the surface recorded first is also the one
    // read first.
    const RenderSurfaceHandle first = ReadRealSurface(stream);
    return SurfacePair{first, ReadRealSurface(stream)};
}
// The debug-name commands: the object as recorded and its name.
struct NamedObject
{
    // An address or a number in pointer form, depending on the command: surfaces and buffers are
    // named by the client's object, textures and compute buffers by number. Number() narrows the
    // latter back to 32 bits.
    void* object;
    // Never null, since a name that fails the checks is replaced. It may point into the bytes just
    // read, so it has to be used before the stream's data is given back.
    const char* name;
    int32_t Number() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(object)); }
};
NamedObject ReadNamedObject(CrossThreadStreamBuffer& stream)
{
    GfxUnitName u = Read<GfxUnitName>(stream);
    // The length counts the terminating zero: the name Sky has length 4, and bytes[3] is the zero
    // the check looks for.
    const char* bytes = static_cast<const char*>(ReadGfxBytesUnit(stream, u.length));
    // The terminating zero travels with the name; a damaged one is not trusted.
    const char* name = bytes != nullptr && u.length > 0 && bytes[u.length - 1] == '\0' ? bytes : "";
    return NamedObject{const_cast<void*>(u.object), name};
}
} // namespace

// The commands that are one call of the device operation of their name:
// without arguments, or with one argument that `read` takes from the stream.
#define ORVEX_REPLAY_CALL(name)                                                                                        \
    bool GfxDeviceWorker::Replay##name(GfxDevice& device, CrossThreadStreamBuffer&)                                    \
    {                                                                                                                  \
        device.name();                                                                                                 \
        return true;                                                                                                   \
    }
// SetStereoActiveEye with ReadInt, for example, becomes a method that reads one int unit and
// passes it to device.SetStereoActiveEye. These handlers give no read space back; it waits for a
// later handler or the replay loop to do so.
#define ORVEX_REPLAY_CALL_WITH(name, read)                                                                             \
    bool GfxDeviceWorker::Replay##name(GfxDevice& device, CrossThreadStreamBuffer& stream)                             \
    {                                                                                                                  \
        device.name(read(stream));                                                                                     \
        return true;                                                                                                   \
    }
// The commands whose arguments come in one read, `u`, given back (in batches)
// once the call is made.
#define ORVEX_REPLAY_CALL_AND_RELEASE(name, read, arguments)                                                           \
    bool GfxDeviceWorker::Replay##name(GfxDevice& device, CrossThreadStreamBuffer& stream)                             \
    {                                                                                                                  \
        auto u = read(stream);                                                                                         \
        device.name arguments;                                                                                         \
        stream.ReleaseReadDataBatched();                                                                               \
        return true;                                                                                                   \
    }

// Each line defines a Replay method that the table in RunCommand takes by name, so a command added
// to the list without such a method does not build.
ORVEX_REPLAY_CALL(InvalidateState)
ORVEX_REPLAY_CALL(ApplyDriverWorkarounds)
ORVEX_REPLAY_CALL(UpdateViewProjectionMatrix)
ORVEX_REPLAY_CALL(DisableScissor)
ORVEX_REPLAY_CALL(EndFrame)
ORVEX_REPLAY_CALL(ResetFrameStats)
ORVEX_REPLAY_CALL(BeginFrameStats)
ORVEX_REPLAY_CALL(EndFrameStats)
ORVEX_REPLAY_CALL(SaveFrameStats)
ORVEX_REPLAY_CALL(RestoreFrameStats)
ORVEX_REPLAY_CALL_WITH(SetMaxBufferedFrames, ReadInt)
ORVEX_REPLAY_CALL_WITH(SetPassStencilRef, ReadInt)
ORVEX_REPLAY_CALL_WITH(SetUserBackfaceMode, ReadFlag)
ORVEX_REPLAY_CALL_WITH(SetForceCullMode, ReadInt)
ORVEX_REPLAY_CALL_WITH(SetInvertProjectionMatrix, ReadFlag)
ORVEX_REPLAY_CALL_WITH(SetSRGBWrite, ReadFlag)
ORVEX_REPLAY_CALL_WITH(SetWorldMatrix, ReadMatrix)
ORVEX_REPLAY_CALL_WITH(SetViewMatrix, ReadMatrix)
ORVEX_REPLAY_CALL_WITH(SetProjectionMatrix, ReadMatrix)
ORVEX_REPLAY_CALL_WITH(SetStereoActiveEye, ReadInt)
ORVEX_REPLAY_CALL_WITH(SetRasterFlag, ReadFlag)
ORVEX_REPLAY_CALL_WITH(SetViewport, ReadRect)
ORVEX_REPLAY_CALL_WITH(SetScissorRect, ReadRect)
ORVEX_REPLAY_CALL_WITH(UnregisterNativeTexture, ReadInt)
ORVEX_REPLAY_CALL_WITH(SetWireframe, ReadFlag)
ORVEX_REPLAY_CALL_WITH(IssuePluginEvent, ReadInt)
ORVEX_REPLAY_CALL_WITH(DestroyGpuProgram, ReadPointer<GpuProgram>)
ORVEX_REPLAY_CALL_WITH(ReleaseRefCountedObject, ReadPointer<GfxRefCountedObject>)
ORVEX_REPLAY_CALL_WITH(ReleaseSharedGpuObject, ReadPointer<GfxRefCountedObject>)
ORVEX_REPLAY_CALL_WITH(ReleaseSharedData, ReadPointer<GfxRefCountedObject>)
ORVEX_REPLAY_CALL_AND_RELEASE(Clear, Read<GfxUnitClear>, (u.flags, u.color, u.depth, u.stencil))
ORVEX_REPLAY_CALL_AND_RELEASE(SetGlobalDepthBias, Read<GfxUnitFloat2>, (u.a, u.b))
ORVEX_REPLAY_CALL_AND_RELEASE(SetTextureParams, Read<GfxUnitTextureParams>,
                              (u.id, u.dimension, u.filter, u.wrap, u.anisotropy, u.mipBias, u.hasMips != 0,
                               u.colorSpace, u.samplingMode))
ORVEX_REPLAY_CALL_AND_RELEASE(DeleteTexture, ReadInt, (u))
ORVEX_REPLAY_CALL_AND_RELEASE(GenerateMips, ReadInt, (u))
ORVEX_REPLAY_CALL_AND_RELEASE(CopyTexture, Read<GfxUnitTwoInts>, (u.a, u.b))
ORVEX_REPLAY_CALL_AND_RELEASE(DestroyRenderSurfacePlatform, ReadRealSurface, (u))
// The device may change the handle it is given (a reference to `u`).
ORVEX_REPLAY_CALL_AND_RELEASE(DiscardContents, ReadRealSurface, (u))
ORVEX_REPLAY_CALL_AND_RELEASE(CopyRenderSurfaceHandle, ReadRealSurfaces, (u.first, u.second))
ORVEX_REPLAY_CALL_AND_RELEASE(ResolveColorSurface, ReadRealSurfaces, (u.first, u.second))

#undef ORVEX_REPLAY_CALL_AND_RELEASE
#undef ORVEX_REPLAY_CALL_WITH
#undef ORVEX_REPLAY_CALL

// --- Render state

// The render-state kinds: creating one fills the client's record with the
// real state; setting one hands the device the real state of a record.
#define ORVEX_REPLAY_CREATE_STATE(kind)                                                                                \
    bool GfxDeviceWorker::ReplayCreate##kind##State(GfxDevice& device, CrossThreadStreamBuffer& stream)                \
    {                                                                                                                  \
        Client##kind##State* record = ReadPointer<Client##kind##State>(stream);                                        \
        record->real = device.Create##kind##State(record->desc);                                                       \
        stream.ReleaseReadData();                                                                                      \
        return true;                                                                                                   \
    }
#define ORVEX_REPLAY_SET_STATE(kind)                                                                                   \
    bool GfxDeviceWorker::ReplaySet##kind##State(GfxDevice& device, CrossThreadStreamBuffer& stream)                   \
    {                                                                                                                  \
        device.Set##kind##State(Real##kind##State(ReadPointer<const Device##kind##State>(stream)));                    \
        return true;                                                                                                   \
    }

ORVEX_REPLAY_CREATE_STATE(Blend)
ORVEX_REPLAY_CREATE_STATE(Depth)
ORVEX_REPLAY_CREATE_STATE(Stencil)
ORVEX_REPLAY_CREATE_STATE(Raster)
ORVEX_REPLAY_SET_STATE(Blend)
ORVEX_REPLAY_SET_STATE(Depth)
ORVEX_REPLAY_SET_STATE(Raster)

#undef ORVEX_REPLAY_SET_STATE
#undef ORVEX_REPLAY_CREATE_STATE

bool GfxDeviceWorker::ReplaySetStencilState(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // Read in a statement of its own, because the state comes before the reference value in the
    // stream and two reads inside one argument list could run in either order.
    const DeviceStencilState* state = ReadPointer<const DeviceStencilState>(stream);
    device.SetStencilState(RealStencilState(state), ReadInt(stream));
    return true;
}

bool GfxDeviceWorker::ReplaySetStereoMatrix(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // The two ints are taken first, which leaves the matrix as the one read inside the call and
    // keeps the recorded order.
    const auto [eye, kind] = ReadInts<2>(stream);
    device.SetStereoMatrix(eye, kind, ReadMatrix(stream));
    return true;
}

bool GfxDeviceWorker::ReplaySetStereoViewport(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // Read before the call for the same reason: the eye precedes the rectangle in the stream.
    const int32_t eye = ReadInt(stream);
    device.SetStereoViewport(eye, ReadRect(stream));
    return true;
}

// --- Textures

bool GfxDeviceWorker::ReplaySetTextures(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // The header unit sizes the array behind it: a count of 3 means one block of 3 *
    // sizeof(TextureBinding) bytes. The device reads the bindings from that block directly, so it
    // must be done with them when SetTextures returns.
    GfxUnitTextures u = Read<GfxUnitTextures>(stream);
    const void* bindings = ReadGfxBytesUnit(stream, static_cast<uint32_t>(u.count) * sizeof(TextureBinding));
    device.SetTextures(u.stage, u.count, static_cast<const TextureBinding*>(bindings));
    return true;
}

// Must come after the device call, because the payload may lie in the chunk buffer or in the
// stream and both are given back here. Assigning an empty array drops the capacity, which the
// parameter commands further down do only above 64 KB.
void GfxDeviceWorker::EndUpload(CrossThreadStreamBuffer& stream)
{
    // The chunk buffer only lives for one upload.
    if (m_ChunkBuffer.capacity() != 0)
        m_ChunkBuffer = dynamic_array<uint8_t>();
    stream.ReleaseReadData();
}

bool GfxDeviceWorker::ReplayUploadTexture2D(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitUpload2D u = Read<GfxUnitUpload2D>(stream);
    // Bit 0 of the flags steers the payload read, while the device gets the whole value: flags of
    // 5 give true here and 5 in the call below.
    const void* data = ReadGfxPayload(stream, u.size, (u.flags & 1u) != 0, m_ChunkBuffer);
    device.UploadTexture2D(u.id, u.dimension, static_cast<const uint8_t*>(data), u.size, u.width, u.height, u.format,
                           u.mipCount, u.flags, u.lightmapFormat, u.colorSpace);
    EndUpload(stream);
    return true;
}

bool GfxDeviceWorker::ReplayUploadTextureSubData2D(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitUploadSub2D u = Read<GfxUnitUploadSub2D>(stream);
    const void* data = ReadGfxPayload(stream, u.size, false, m_ChunkBuffer);
    device.UploadTextureSubData2D(u.id, static_cast<const uint8_t*>(data), u.size, u.mip, u.x, u.y, u.width, u.height,
                                  u.format);
    EndUpload(stream);
    return true;
}

bool GfxDeviceWorker::ReplayUploadTextureCube(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitUploadCube u = Read<GfxUnitUploadCube>(stream);
    // u.payload says how many bytes follow in the stream, while the device is told u.size. Reading
    // by the wrong one would leave the stream in the middle of the data.
    const void* data = ReadGfxPayload(stream, u.payload, (u.flags & 1u) != 0, m_ChunkBuffer);
    device.UploadTextureCube(u.id, static_cast<const uint8_t*>(data), u.size, u.faceSize, u.format, u.mipCount,
                             u.flags);
    EndUpload(stream);
    return true;
}

// Shared by 3D textures and 2D arrays, which record the same unit and differ in the device call
// that `upload` makes. The data pointer is good only inside `upload`, as EndUpload runs right
// after it.
template<class Upload>
void GfxDeviceWorker::UploadVolume(CrossThreadStreamBuffer& stream, Upload upload)
{
    GfxUnitUpload3D u = Read<GfxUnitUpload3D>(stream);
    const void* data = ReadGfxPayload(stream, u.size, (u.flags & 1u) != 0, m_ChunkBuffer);
    upload(u, static_cast<const uint8_t*>(data));
    EndUpload(stream);
}

bool GfxDeviceWorker::ReplayUploadTexture3D(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    UploadVolume(
        stream, [&](const GfxUnitUpload3D& u, const uint8_t* data)
        { device.UploadTexture3D(u.id, data, u.size, u.width, u.height, u.depth, u.format, u.mipCount, u.flags); });
    return true;
}

bool GfxDeviceWorker::ReplayUploadTexture2DArray(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    UploadVolume(stream,
                 [&](const GfxUnitUpload3D& u, const uint8_t* data) {
                     device.UploadTexture2DArray(u.id, data, u.size, u.width, u.height, u.depth, u.format, u.mipCount,
                                                 u.flags);
                 });
    return true;
}

bool GfxDeviceWorker::ReplayUploadTextureCubeArray(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitUploadCubeArray u = Read<GfxUnitUploadCubeArray>(stream);
    // As for a single cube, the stream is read by u.payload and the device is told u.size.
    const void* data = ReadGfxPayload(stream, u.payload, (u.flags & 1u) != 0, m_ChunkBuffer);
    device.UploadTextureCubeArray(u.id, static_cast<const uint8_t*>(data), u.size, u.faceSize, u.cubeCount, u.format,
                                  u.mipCount, u.flags);
    EndUpload(stream);
    return true;
}

bool GfxDeviceWorker::ReplayRegisterNativeTexture(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitNativeTexture u = Read<GfxUnitNativeTexture>(stream);
    device.RegisterNativeTexture(u.id, const_cast<void*>(u.native));
    return true;
}

bool GfxDeviceWorker::ReplayCopyTextureElement(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const GfxUnitCopyTextureElement u = Read<GfxUnitCopyTextureElement>(stream);
    // The arguments travel as a plain array, so position alone gives them meaning: the recorder
    // has to write them in the parameter order of the device method. CopyTextureRegion works the
    // same way with twelve.
    const int32_t* a = u.arguments;
    device.CopyTextureElement(a[0], a[1], a[2], a[3], a[4], a[5]);
    stream.ReleaseReadData();
    return true;
}

bool GfxDeviceWorker::ReplayCopyTextureRegion(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitCopyTextureRegion u = Read<GfxUnitCopyTextureRegion>(stream);
    const int32_t* a = u.arguments;
    device.CopyTextureRegion(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    stream.ReleaseReadData();
    return true;
}

// --- Buffers and drawing

bool GfxDeviceWorker::ReplayCreateBuffer(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // The client handed out this record before a real buffer existed. Filling record->real is what
    // lets later commands resolve it, so none that uses the buffer may replay before this one.
    ClientGfxBuffer* record = ReadPointer<ClientGfxBuffer>(stream);
    GfxUnitBufferCreate u = Read<GfxUnitBufferCreate>(stream);
    const void* data = nullptr;
    // Without data there is no payload in the stream, and reading one would swallow the commands
    // that follow. The device then gets null.
    if (u.hasData != 0)
        data = ReadGfxPayload(stream, static_cast<uint32_t>(record->desc.size), (u.flags & 1u) != 0, m_ChunkBuffer);
    record->real = device.CreateBuffer(record->desc, data, u.flags);
    return true;
}

bool GfxDeviceWorker::ReplayUpdateBuffer(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitBufferUpdate u = Read<GfxUnitBufferUpdate>(stream);
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(const_cast<void*>(u.buffer));
    const void* data = nullptr;
    // An update carries the whole buffer. The length is taken from the record at replay, so
    // desc.size must still be what it was when the bytes were recorded.
    if (u.hasData != 0)
        data = ReadGfxPayload(stream, static_cast<uint32_t>(record->desc.size), (u.flags & 1u) != 0, m_ChunkBuffer);
    device.UpdateBuffer(record->real, data, u.flags);
    return true;
}

bool GfxDeviceWorker::ReplayEndBufferWrite(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitBufferWrite u = Read<GfxUnitBufferWrite>(stream);
    // Read before any of the checks below: an early return that left the payload in the stream
    // would make RunCommand take data for the next command id.
    const void* data = ReadGfxPayload(stream, u.size, false, m_ChunkBuffer);
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(const_cast<void*>(u.buffer));
    GfxBuffer* real = record != nullptr ? record->real : nullptr;
    if (real == nullptr)
        return true;
    // The sum is formed in 64 bits, so two large values cannot wrap to a small one. In a buffer of
    // 256 bytes, offset 156 with size 100 just fits, while offset 200 with size 100 ends at 300
    // and is refused.
    const uint64_t size = static_cast<uint64_t>(real->desc.size);
    if (size < u.offset || size < u.size || size < static_cast<uint64_t>(u.offset) + u.size)
    {
        // Returning true drops this write alone. The payload has been read, so the stream already
        // stands at the next command.
        ORVEX_ERROR("Illegal offset/size in BeginBufferWrite()");
        return true;
    }
    if (data == nullptr)
        return true;
    // EndBufferWrite is paired only with a mapping that succeeded; on null the write is dropped.
    void* mapped = device.BeginBufferWrite(real, u.offset, u.size);
    if (mapped == nullptr)
        return true;
    std::memcpy(mapped, data, u.size);
    device.EndBufferWrite(real, u.size);
    return true;
}

bool GfxDeviceWorker::ReplayDeleteBuffer(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // The record is freed here and not when the client asks for the deletion, because commands
    // recorded earlier may still point to it. No command replayed after this one may carry its
    // address.
    ClientGfxBuffer* record = ReadPointer<ClientGfxBuffer>(stream);
    device.DeleteBuffer(record->real);
    ORVEX_DELETE(record, kMemGfxThread);
    return true;
}

bool GfxDeviceWorker::ReplayDrawBuffers(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitDrawBuffers u = Read<GfxUnitDrawBuffers>(stream);
    const uint8_t* streams = static_cast<const uint8_t*>(
        ReadGfxBytesUnit(stream, static_cast<uint32_t>(u.streamCount) * sizeof(GfxUnitVertexStream)));
    VertexStreamSource sources[16];
    // The device gets at most 16 sources. The block above was read at its recorded length, so a
    // larger count drops the surplus without losing the place in the stream.
    const int32_t streamCount = u.streamCount < 16 ? u.streamCount : 16;
    for (int32_t i = 0; i < streamCount; ++i)
    {
        GfxUnitVertexStream s;
        // Copied by bytes for the same alignment reason as the ranges below, since the struct
        // holds a pointer.
        std::memcpy(&s, streams + i * sizeof(s), sizeof(s));
        sources[i].buffer = RealBuffer(static_cast<GfxBuffer*>(const_cast<void*>(s.buffer)));
        sources[i].stride = s.stride;
    }
    // The ranges are copied out: the unit may sit on a 4-byte boundary.
    const void* rangeBytes = ReadGfxBytesUnit(stream, static_cast<uint32_t>(u.rangeCount) * sizeof(DrawBufferRange));
    dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
    ranges.resize_uninitialized(static_cast<size_t>(u.rangeCount));
    if (u.rangeCount > 0)
        std::memcpy(ranges.data(), rangeBytes, ranges.size() * sizeof(DrawBufferRange));
    // The index buffer, the stream buffers and the vertex layout are recorded as client objects;
    // the device must be given its own, so all three are resolved before the draw.
    device.DrawBuffers(RealBuffer(static_cast<GfxBuffer*>(const_cast<void*>(u.indexBuffer))), sources, streamCount,
                       ranges.data(), u.rangeCount,
                       RealDeclaration(device, static_cast<VertexDeclaration*>(const_cast<void*>(u.layout))),
                       u.channels);
    stream.ReleaseReadData();
    return true;
}

bool GfxDeviceWorker::ReplayDispatchComputeProgram(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // A handle in pointer form: it is passed on as a number and never followed here.
    const intptr_t program = reinterpret_cast<intptr_t>(Read<GfxUnitPointer>(stream).pointer);
    const auto [x, y, z] = ReadInts<3>(stream);
    device.DispatchComputeProgram(program, x, y, z);
    return true;
}

bool GfxDeviceWorker::ReplayDispatchComputeProgramIndirect(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const intptr_t program = reinterpret_cast<intptr_t>(Read<GfxUnitPointer>(stream).pointer);
    const auto [arguments, offset] = ReadInts<2>(stream);
    // The offset travels as a signed int, and the cast restores offsets from 2 GB up: -2147483648
    // becomes 0x80000000.
    device.DispatchComputeProgramIndirect(program, arguments, static_cast<uint32_t>(offset));
    return true;
}

bool GfxDeviceWorker::ReplayDrawNullGeometry(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const auto [topology, vertexCount, instanceCount] = ReadInts<3>(stream);
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    return true;
}

bool GfxDeviceWorker::ReplayDrawNullGeometryIndirect(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const auto [topology, arguments, offset] = ReadInts<3>(stream);
    device.DrawNullGeometryIndirect(topology, arguments, static_cast<uint32_t>(offset));
    return true;
}

bool GfxDeviceWorker::ReplayDrawIndexedNullGeometry(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    DrawIndexedNullGeometryFrom(stream, [&](int32_t topology, GfxBuffer* indices, int32_t first, int32_t second)
                                { device.DrawIndexedNullGeometry(topology, indices, first, second); });
    return true;
}

bool GfxDeviceWorker::ReplayDrawIndexedNullGeometryIndirect(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    DrawIndexedNullGeometryFrom(
        stream, [&](int32_t topology, GfxBuffer* indices, int32_t first, int32_t second)
        { device.DrawIndexedNullGeometryIndirect(topology, indices, first, static_cast<uint32_t>(second)); });
    return true;
}

// Copies recorded vertices and indices into a chunk of the device's dynamic geometry buffer and
// remembers the chunk for the draws that follow. When a sound unit gets no chunk, its data is
// still read so that the stream reaches the next command.
bool GfxDeviceWorker::ReplayGeometryReleaseChunk(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitGeometryChunk u = Read<GfxUnitGeometryChunk>(stream);
    // The client clamps the counts to the request; a damaged unit is read
    // past rather than copied out of bounds.
    const bool sound = u.verticesWritten <= u.maxVertices && u.indicesWritten <= u.maxIndices &&
                       uint64_t(u.stride) * u.verticesWritten <= 0xFFFFFFFFu;
    // The test above multiplied in 64 bits, so this 32-bit product is exact when it is used.
    // Stride 32 with 100 vertices gives 3200 bytes, and 150 indices of 2 bytes each give 300.
    const uint32_t vertexBytes = sound ? u.stride * u.verticesWritten : 0;
    const uint32_t indexBytes = sound ? u.indicesWritten * 2u : 0;
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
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
    // Reset first, so that a release which got no chunk leaves an empty one behind. An unnumbered
    // draw would otherwise repeat the geometry of an earlier release.
    m_ReleasedChunk = DynamicGeometryChunk();
    if (haveChunk)
    {
        buffer->ReleaseChunk(chunk, u.verticesWritten, u.indicesWritten);
        // Stored after ReleaseChunk, so the copy has any change that call makes to the chunk.
        m_ReleasedChunk = chunk;
        // A nonzero number lets later draws pick this chunk even after others were released. With
        // 0 it can be drawn only while it is the latest.
        if (u.reserved[0] != 0)
        {
            // A frame that never advances keeps only its latest chunks.
            if (m_ReleasedChunks.size() >= kMaxReleasedChunks)
                m_ReleasedChunks.erase(m_ReleasedChunks.begin());
            // With 4096 entries held, the oldest has just been erased to make room, and a later
            // draw that names it finds nothing and is skipped.
            m_ReleasedChunks.push_back({u.reserved[0], chunk});
        }
    }
    return true;
}

bool GfxDeviceWorker::ReplayGeometryDrawChunk(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitGeometryDraw u = Read<GfxUnitGeometryDraw>(stream);
    // A negative count is taken as 0; cast directly, it would become a huge size for the read
    // below.
    const uint32_t rangeCount = u.rangeCount > 0 ? static_cast<uint32_t>(u.rangeCount) : 0;
    const void* rangeBytes = ReadGfxBytesUnit(stream, rangeCount * sizeof(DrawBufferRange));
    // Copied out: the unit may sit on a 4-byte boundary.
    dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
    if (rangeCount > 0 && rangeBytes != nullptr)
    {
        ranges.resize_uninitialized(rangeCount);
        std::memcpy(ranges.data(), rangeBytes, ranges.size() * sizeof(DrawBufferRange));
    }
    // Can be given back before the draw, because the unit and the ranges have both been copied
    // out.
    stream.ReleaseReadData();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    const DynamicGeometryChunk* chunk = &m_ReleasedChunk;
    // Number 0 draws the chunk released last. Another number is searched from the newest entry
    // back, so if it was used twice the later chunk wins. If it is not found, chunk stays null and
    // the draw is skipped without an error.
    if (u.reserved[0] != 0)
    {
        chunk = nullptr;
        for (size_t i = m_ReleasedChunks.size(); i-- > 0 && chunk == nullptr;)
            if (m_ReleasedChunks[i].first == u.reserved[0])
                chunk = &m_ReleasedChunks[i].second;
    }
    if (buffer == nullptr || chunk == nullptr || !chunk->IsValid())
        return true;
    VertexDeclaration* declaration =
        RealDeclaration(device, static_cast<VertexDeclaration*>(const_cast<void*>(u.declaration)));
    buffer->DrawChunk(*chunk, u.shaderChannels, u.meshChannels, declaration, ranges.empty() ? nullptr : ranges.data(),
                      static_cast<int32_t>(ranges.size()));
    return true;
}

bool GfxDeviceWorker::ReplayAdvanceDynamicGeometryFrame(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // Numbered chunks last for one dynamic geometry frame. They are forgotten before the device
    // advances, so a draw after it cannot name a chunk whose space the new frame may reuse.
    m_ReleasedChunks.clear();
    device.AdvanceDynamicGeometryFrame(static_cast<uint32_t>(ReadInt(stream)));
    return true;
}

// --- Shaders

bool GfxDeviceWorker::ReplayApplyShaderParameters(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const uint32_t size = ReadInt(stream);
    const void* block = ReadGfxPayload(stream, size, false, m_ChunkBuffer);
    ShaderParameterPack pack(kMemTempAlloc);
    // Size 0 is valid: the pack stays empty and is still applied. A block that does not
    // deserialize is logged and dropped, and replay goes on because its bytes have been read.
    if (size != 0 && !pack.Deserialize(static_cast<const uint8_t*>(block), size))
        ORVEX_ERROR("Gfx shader parameter block of %u bytes is damaged; its values are not applied", size);
    else
        device.ApplyShaderParameters(&pack);
    // Kept for the next block while it is at most 0x10000 bytes (64 KB), so small blocks reuse it
    // and one large block does not pin its memory.
    if (m_ChunkBuffer.capacity() > 0x10000)
        m_ChunkBuffer = dynamic_array<uint8_t>();
    return true;
}

bool GfxDeviceWorker::ReplayApplyShaderParametersPrepared(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // The pack itself is not in the stream, just its address. The command carries one reference,
    // which keeps the pack alive until replay and is released once the device call has returned.
    ShaderParameterPack* pack = ReadPointer<ShaderParameterPack>(stream);
    if (pack != nullptr)
    {
        device.ApplyShaderParametersForward(pack);
        pack->Release();
    }
    return true;
}

namespace
{
// Reads the copied sheet of a SetInstanceData or ApplyPropertySheet command
// and hands it to `apply`; a damaged block is logged and applies nothing.
void ReplayPropertySheetCommand(GfxDevice& device, CrossThreadStreamBuffer& stream, dynamic_array<uint8_t>& chunkBuffer,
                                void (GfxDevice::*apply)(const ShaderPropertySource&))
{
    PropertySheetBlockSource sheet;
    const uint32_t size = static_cast<uint32_t>(ReadInt(stream));
    const void* block = size != 0 ? ReadGfxPayload(stream, size, false, chunkBuffer) : nullptr;
    // Size 0 has no payload to read, yet the device call is still made, with a sheet that holds no
    // values.
    if (size == 0 || sheet.Read(static_cast<const uint8_t*>(block), size))
        (device.*apply)(sheet);
    else
        ORVEX_ERROR("Gfx property sheet block of %u bytes is damaged; its values are not applied", size);
    if (chunkBuffer.capacity() > 0x10000)
        chunkBuffer = dynamic_array<uint8_t>();
}
} // namespace

bool GfxDeviceWorker::ReplaySetInstanceData(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    ReplayPropertySheetCommand(device, stream, m_ChunkBuffer, &GfxDevice::SetInstanceData);
    return true;
}

bool GfxDeviceWorker::ReplayApplyPropertySheet(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    ReplayPropertySheetCommand(device, stream, m_ChunkBuffer, &GfxDevice::ApplyPropertySheet);
    return true;
}

bool GfxDeviceWorker::ReplaySetShadersMainThread(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // Unlike buffers and surfaces, programs and layouts are recorded as the pointers the device
    // takes, so they need no lookup. The arrays live on this stack frame, so the device must not
    // keep their addresses.
    GfxUnitShaders u = Read<GfxUnitShaders>(stream);
    GpuProgram* programs[6];
    const GpuProgramParamLayout* parameters[6];
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        programs[stage] = static_cast<GpuProgram*>(const_cast<void*>(u.programs[stage]));
        parameters[stage] = static_cast<const GpuProgramParamLayout*>(u.parameters[stage]);
    }
    device.SetShadersMainThread(programs, parameters);
    return true;
}

bool GfxDeviceWorker::ReplayRunGpuProgramRequests(GfxDevice&, CrossThreadStreamBuffer&)
{
    // The command does not name a request. It runs whatever is queued, including requests added
    // after it was recorded, so a later command of this kind may find the queue empty.
    RunGpuProgramRequests();
    return true;
}

// --- Render surfaces

bool GfxDeviceWorker::ReplayAllocRenderSurface(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    ClientRenderSurface* record = ReadPointer<ClientRenderSurface>(stream);
    record->real = device.AllocRenderSurface(ReadFlag(stream));
    stream.ReleaseReadData();
    return true;
}

bool GfxDeviceWorker::ReplayCreateColorRenderSurfacePlatform(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    CreateRenderSurfacePlatformFrom(stream, [&](RenderSurfaceHandle surface, int32_t format)
                                    { return device.CreateColorRenderSurfacePlatform(surface, format); });
    return true;
}

bool GfxDeviceWorker::ReplayCreateDepthRenderSurfacePlatform(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    CreateRenderSurfacePlatformFrom(stream, [&](RenderSurfaceHandle surface, int32_t format)
                                    { return device.CreateDepthRenderSurfacePlatform(surface, format); });
    return true;
}

bool GfxDeviceWorker::ReplayDeallocRenderSurface(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    ClientRenderSurface* record = ReadPointer<ClientRenderSurface>(stream);
    // A record whose real surface was never made has nothing to give back to the device, but the
    // record itself is still freed.
    if (record->real != nullptr)
        device.DeallocRenderSurface(record->real);
    // Freed with ORVEX_FREE and not with the ORVEX_DELETE that buffer records get, so it has to
    // match how the client allocates surface records.
    ORVEX_FREE(kMemGfxThread, record);
    stream.ReleaseReadData();
    return true;
}

bool GfxDeviceWorker::ReplaySetBackBufferColorDepthSurface(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const auto [color, depth] = ReadRealSurfaces(stream);
    device.SetBackBufferColorDepthSurface(color, depth);
    return true;
}

bool GfxDeviceWorker::ReplaySetRenderTargets(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitRenderTargets u = Read<GfxUnitRenderTargets>(stream);
    RenderSurfaceHandle colors[8] = {};
    // At most 8 colors are taken; the slots from the count up stay null through the initialiser.
    const int32_t count = u.colorCount < 8 ? u.colorCount : 8;
    for (int32_t i = 0; i < count; ++i)
        colors[i] = static_cast<RenderSurfaceHandle>(const_cast<void*>(u.colors[i]));
    // RealSurface is not applied here, unlike in the other surface commands: the recorded handles
    // go to SetRealRenderTargets as they are.
    SetRealRenderTargets(device, count, colors, static_cast<RenderSurfaceHandle>(const_cast<void*>(u.depth)),
                         u.mipLevel, u.cubeFace, u.flags);
    stream.ReleaseReadData();
    return true;
}

// --- Frames, fences and statistics

bool GfxDeviceWorker::ReplayBeginFrame(GfxDevice& device, CrossThreadStreamBuffer&)
{
    device.BeginFrame();
    // Read after BeginFrame, as that call may have moved the device on to another buffer.
    m_SwapChainBufferIndex.store(device.GetCurrentSwapChainBufferIndex(), std::memory_order_release);
    return true;
}

bool GfxDeviceWorker::ReplayPresentFrame(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitPresent u = Read<GfxUnitPresent>(stream);
    // -1 selects the plain present. Any other value, 0 included, presents that one display.
    if (u.display == -1)
        device.PresentFrame();
    else
        device.PresentFrameForDisplay(u.display);
    // Published before the present signal, so the client's next frame reads
    // the index after this present.
    m_SwapChainBufferIndex.store(device.GetCurrentSwapChainBufferIndex(), std::memory_order_release);
    // Stores the number recorded with the command instead of adding one, so the value names the
    // present replayed last.
    m_PresentedCount.store(static_cast<int32_t>(u.presentCount), std::memory_order_release);
    // Given only on request: a signal nobody waits for would stay counted and let a later wait
    // pass too early.
    if (u.signal != 0)
        m_Signals[0].Signal();
    stream.ReleaseReadData();
    return true;
}

bool GfxDeviceWorker::ReplayFlush(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    device.Flush();
    stream.ReleaseReadData();
    return true;
}

bool GfxDeviceWorker::ReplayFinishRendering(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    device.FinishRendering();
    // The space goes back before the signal, so the recorder finds the room free once it wakes.
    stream.ReleaseReadData();
    SignalRoundTrip();
    return true;
}

bool GfxDeviceWorker::ReplayInsertCPUFence(GfxDevice&, CrossThreadStreamBuffer& stream)
{
    stream.ReleaseReadData();
    // Relaxed is enough for the load, as the counter is stored only here, on the replaying thread.
    // The release store lets a thread that acquires the new number see the work done before the
    // fence. It must precede the signal: WaitForFence could otherwise wake, still read the old
    // number, use up the signal and wait again.
    m_FenceCounter.store(NextCPUFenceNumber(m_FenceCounter.load(std::memory_order_relaxed)), std::memory_order_release);
    m_Signals[2].Signal();
    return true;
}

bool GfxDeviceWorker::ReplaySynchronizeStats(GfxDevice& device, CrossThreadStreamBuffer&)
{
    // Held for the copy into m_PublishedStats. Readers get that copy and not the device's own
    // statistics, which go on changing with the replay.
    Mutex::AutoLock lock(m_StatsLock);
    m_PublishedStats.CopyAllFrom(device.GetFrameStats());
    return true;
}

// --- The worker and the device's thread

void GfxDeviceWorker::ReleaseAndSignalCompletion(CrossThreadStreamBuffer& stream)
{
    // Always answers on m_Completion, even while a job stream is current, where SignalRoundTrip
    // would answer the job. The stream is not touched after the signal, since the waiting thread
    // may go on to tear it down.
    stream.ReleaseReadData();
    m_Completion.Signal();
}

bool GfxDeviceWorker::ReplayWorkerQuit(GfxDevice&, CrossThreadStreamBuffer& stream)
{
    // An orderly end: the loop leaves at its next test of m_Quit. StopReplay is not run, so
    // m_Stopped is not set and no extra counts are given.
    m_Quit = true;
    ReleaseAndSignalCompletion(stream);
    return true;
}

bool GfxDeviceWorker::ReplayGiveDevice(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // Released before the signal, so the waiting thread can acquire the device as soon as it
    // wakes. No command that needs the device may replay until TakeDevice has brought it back.
    device.ReleaseThreadOwnership();
    ReleaseAndSignalCompletion(stream);
    return true;
}

bool GfxDeviceWorker::ReplayTakeDevice(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    // Runs on the replaying thread, so the other thread must have released the device before it
    // records this command, and must leave it alone afterwards.
    device.AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    ReleaseAndSignalCompletion(stream);
    return true;
}

bool GfxDeviceWorker::ReplayIssuePluginEventCallback(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    GfxUnitRunOnWorker u = Read<GfxUnitRunOnWorker>(stream);
    // The event borrows the unit of RunOnWorker. The callback travels as a function pointer of
    // another type and must be cast back to its own before it is called; the event number travels
    // in userData. Nothing is signalled, so the recorder cannot wait for the callback with this
    // command.
    device.IssuePluginEventCallback(
        reinterpret_cast<PluginRenderEventFunction>(reinterpret_cast<void (*)()>(u.function)),
        static_cast<int32_t>(reinterpret_cast<intptr_t>(u.userData)));
    return true;
}

bool GfxDeviceWorker::ReplayRunOnWorker(GfxDevice&, CrossThreadStreamBuffer& stream)
{
    GfxUnitRunOnWorker u = Read<GfxUnitRunOnWorker>(stream);
    // Runs after the commands recorded before it in this stream. The signal comes only once the
    // function has returned, so userData may live on the stack of a thread that waits for it.
    u.function(u.userData);
    stream.ReleaseReadData();
    SignalRoundTrip();
    return true;
}

// --- Debug names

bool GfxDeviceWorker::ReplaySetTextureName(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const NamedObject named = ReadNamedObject(stream);
    device.SetTextureName(named.Number(), named.name);
    return true;
}

bool GfxDeviceWorker::ReplaySetRenderSurfaceName(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const NamedObject named = ReadNamedObject(stream);
    device.SetRenderSurfaceName(RealSurface(static_cast<RenderSurfaceHandle>(named.object)), named.name);
    return true;
}

bool GfxDeviceWorker::ReplaySetBufferName(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const NamedObject named = ReadNamedObject(stream);
    device.SetBufferName(RealBuffer(static_cast<GfxBuffer*>(named.object)), named.name);
    return true;
}

bool GfxDeviceWorker::ReplaySetComputeBufferName(GfxDevice& device, CrossThreadStreamBuffer& stream)
{
    const NamedObject named = ReadNamedObject(stream);
    device.SetComputeBufferName(named.Number(), named.name);
    return true;
}

// --- Display lists and job streams

bool GfxDeviceWorker::ReplayCallDisplayList(GfxDevice&, CrossThreadStreamBuffer& stream)
{
    GfxDisplayList* list = ReadPointer<GfxDisplayList>(stream);
    // Ends the command before any values are read, so none may have been recorded behind a null
    // list.
    if (list == nullptr)
        return true;
    // The values of this call go into the recorded bytes before they replay.
    const GfxDisplayListPatches& patches = list->GetPatches();
    // The values follow the list pointer as one block per property kind, in kind order. A kind
    // without patches has no block, and the recorder must have left out the same ones or the
    // following reads are out of step.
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
    // This only enters the list; its commands replay through the next RunCommand calls until
    // EndDisplayList pops it. A push refused for depth still counts as handled, so replay goes on
    // after the call.
    PushDisplayList(list);
    return true;
}

bool GfxDeviceWorker::ReplayEndDisplayList(GfxDevice&, CrossThreadStreamBuffer&)
{
    // Changes m_CurrentStream, which the replay loops look up anew for each command, so the next
    // one comes from the stream that called the list.
    PopDisplayList();
    return true;
}

bool GfxDeviceWorker::ReplaySwitchToJobStream(GfxDevice&, CrossThreadStreamBuffer& stream)
{
    GfxJobStream* job = ReadPointer<GfxJobStream>(stream);
    // Job streams do not nest: a switch met while one is replaying is ignored, and replay stays on
    // the current stream.
    if (job == nullptr || m_JobStream != nullptr)
        return true;
    // What was read of the main stream is given back before the job is
    // waited for.
    stream.ReleaseReadData();
    // Saves whichever stream is current, so that EndJobStream resumes right behind this command.
    m_JobReturnStream = m_CurrentStream;
    // From here until EndJobStream, round trips are answered on the job's own completion.
    m_JobStream = job;
    m_CurrentStream = job;
    return true;
}

bool GfxDeviceWorker::ReplayContinueInNextBlock(GfxDevice&, CrossThreadStreamBuffer& stream)
{
    // False when the unit could not be read: replay stops there.
    return ReadGfxContinueBlock(stream);
}

bool GfxDeviceWorker::ReplayEndJobStream(GfxDevice&, CrossThreadStreamBuffer& stream)
{
    GfxDeviceClient* client = ReadPointer<GfxDeviceClient>(stream);
    stream.ReleaseReadData();
    // An end that does not belong to the running job is ignored. Its unit has been read by now, so
    // the stream stands at the next command.
    if (m_JobStream == nullptr || &stream != m_JobStream)
        return true;
    // The device goes back to the pool; its stream is not read again.
    m_CurrentStream = m_JobReturnStream;
    // Cleared before the release, because the pool may hand the device and its stream to another
    // job at once. After that call neither this method nor RunCommand touches the stream.
    m_JobStream = nullptr;
    m_JobReturnStream = nullptr;
    ReleaseGfxJobsDevice(client);
    return true;
}

// --- Dispatch

bool GfxDeviceWorker::RunCommand(CrossThreadStreamBuffer& stream)
{
    // A worker whose device failed to start replays nothing (the client being
    // torn down still sends its quit).
    if (m_RealDevice == nullptr)
        return false;
    // False means the stream cannot be followed any further: no readable id, an unknown id or a
    // handler that failed. The length of an unhandled command is not known, so callers must stop
    // and not read on.
    uint32_t id = 0;
    if (!ReadGfxUnit(stream, id))
        return false;
    // Indexed by id - kGfxCommandIdBase: the handler of each replayed command
    // of the list, null for the reserved ids and those between.
    static constexpr std::array<CommandHandler, kGfxCommandIdSpan> kHandlers = []
    {
        // Built at compile time, so it needs no set-up at run time. The braces set the slots to
        // null, and those no list entry fills stay that way.
        std::array<CommandHandler, kGfxCommandIdSpan> handlers{};
#define ORVEX_GFX_COMMAND(name, id) handlers[kGfxCmd##name - kGfxCommandIdBase] = &GfxDeviceWorker::Replay##name;
#include "Runtime/GfxDevice/Internal/GfxCommandList.h"
#undef ORVEX_GFX_COMMAND
        return handlers;
    }();
    // An id below the base wraps to a large slot and fails the bound too.
    const uint32_t slot = id - kGfxCommandIdBase;
    // The bound is tested before the table is indexed. With a base of 100, say, id 103 gives slot
    // 3, while id 97 gives 4294967293 and so a null handler.
    const CommandHandler handler = slot < kGfxCommandIdSpan ? kHandlers[slot] : nullptr;
    if (handler == nullptr)
    {
        // Reported before m_LastCommand is overwritten, so the message names the last command that
        // replayed in full, the first one to look at when the stream has lost its place.
        ReportUnknownCommand(GetLastCommand(), id, stream);
        m_LastCommand.store(id, std::memory_order_relaxed);
        return false;
    }
    // The handler may switch m_CurrentStream or give the stream back to a pool, so only the id is
    // used after it. A failed one leaves m_LastCommand at the command before.
    if (!(this->*handler)(*m_RealDevice, stream))
        return false;
    m_LastCommand.store(id, std::memory_order_relaxed);
    return true;
}
