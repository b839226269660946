// The client device in front of a test device made through the factory
// seam: record/replay equivalence by command family (threaded and
// forwarding), creation, mirrors, round trips and ownership, present
// pacing, CPU fences, the stream under load, and the client's lifetime.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GfxDeviceTestSupport.h"
#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBufferPooled.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GfxJobsDevices.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/Internal/GfxCommandStream.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Meshes/DynamicGeometry.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshesWiring.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Support/LogCapture.h"
#include "TestGfxDevice.h"

using namespace gfxtest;

namespace
{
// Property ids of the sheets the tests hand over.
enum
{
    // Fixed ids starting at 101, the others following up to 105, so these sheets need no interned
    // property names.
    kSheetFloat = 101,
    kSheetColors,
    kSheetMatrices,
    kSheetTexture,
    kSheetBuffer,
};

// The real device the factory makes; counts its destruction and logs the
// programs it creates. A slow present (when set) yields the processor for a
// while so the client runs ahead if it can.
class RealTestDevice : public TestGfxDevice
{
public:
    // Turns on the count of calls that arrive on a thread which does not own the device; most
    // threaded tests expect that count to stay at zero.
    explicit RealTestDevice(int32_t renderer) : TestGfxDevice(renderer) { checkOwner = true; }
    ~RealTestDevice() override
    {
        // The results go into statics because the object is gone when the test reads them. The
        // call log is a base-class member and can still be read in this destructor.
        ++Destroyed();
        ViewportsAtDestruction() = Calls("SetViewport").size();
    }
    static size_t& ViewportsAtDestruction()
    {
        static size_t count = 0;
        return count;
    }
    static int& Destroyed()
    {
        static int count = 0;
        return count;
    }
    // The buffers of the last GPU skinning record, as this device got them.
    void SkinOnGPU(GPUSkinningInfo*, const SkinMeshJobData* data) override
    {
        // The pointers are copied out before release is called below, since the record may not be
        // used after that. This device is the record's last user, so it has to make the release.
        skinBuffers[0] = data->gpuSourceBuffer;
        skinBuffers[1] = data->gpuSkinBuffer;
        skinBuffers[2] = data->gpuDestinationBuffer;
        Log("SkinOnGPU()");
        if (data->release != nullptr)
            data->release(data);
    }
    GfxBuffer* skinBuffers[3] = {};
    GpuProgram* CreateGpuProgram(int32_t type, const void* source, size_t size, void* output) override
    {
        Log("CreateGpuProgram(type=%d)", type);
        return TestGfxDevice::CreateGpuProgram(type, source, size, output);
    }
    void PresentFrame() override
    {
        // The yields come before the base call, so a slow present is logged and counted only at
        // its end. The index moves on after that.
        for (int i = 0; slowPresent && i < 2000; ++i)
            std::this_thread::yield();
        TestGfxDevice::PresentFrame();
        ++swapChainIndex;
    }
    // A swap chain whose buffer moves on at every frame begin and present,
    // kept in a plain member: only the owner of the device may read it. A
    // slow frame begin (when set) keeps the worker inside the call after the
    // move, while the client goes on.
    void BeginFrame() override
    {
        // The order is what the pacing tests rely on: the index moves before the yields and
        // begunFrames after them. A begunFrames of 3 therefore means that three begins have
        // returned, while the index may already show a fourth.
        TestGfxDevice::BeginFrame();
        ++swapChainIndex;
        for (int i = 0; slowBeginFrame && i < 2000; ++i)
            std::this_thread::yield();
        ++begunFrames;
    }
    int32_t GetCurrentSwapChainBufferIndex() const override
    {
        // The getter is const but has to count a misuse, hence the cast. A read by a thread that
        // does not own the device still answers; the tests look at the counter at the end.
        if (checkOwner && !IsRealGfxDeviceThreadOrNotThreaded())
            ++const_cast<RealTestDevice*>(this)->ownerViolations;
        return swapChainIndex;
    }
    // The texture and buffer of each applied sheet (the trace copies the
    // numeric values only).
    void ApplyPropertySheet(const ShaderPropertySource& sheet) override
    {
        // The base keeps the numeric values; the two ids are looked up here, while the sheet is
        // still valid. A property the sheet lacks leaves its id at 0, so an empty sheet adds the
        // pair {0, 0}.
        TestGfxDevice::ApplyPropertySheet(sheet);
        ShaderPropertyValue texture, buffer;
        TextureID textureId = 0;
        ComputeBufferID bufferId = 0;
        if (sheet.FindProperty(kSheetTexture, kShaderPropertyTexture, texture))
            textureId = reinterpret_cast<const ShaderTextureValue*>(texture.data)->textureId;
        if (sheet.FindProperty(kSheetBuffer, kShaderPropertyBuffer, buffer))
            std::memcpy(&bufferId, buffer.data, sizeof(bufferId));
        appliedBindings.emplace_back(textureId, bufferId);
    }
    // With pooledGeometry the device's chunks come from the pooled buffer,
    // which draws only the handles it issued (as the API devices' do).
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        // The flag is read when the buffer is made, so a test has to set it before the first use
        // of the device's dynamic geometry.
        if (!pooledGeometry)
            return TestGfxDevice::CreateDynamicGeometryBuffer();
        return ORVEX_NEW(DynamicGeometryBufferPooled, m_MemoryLabel, *this, DynamicGeometryBufferPooled::kModePacked,
                         4096, 1024, false);
    }
    // One pair for each applied sheet, in the order the sheets arrived.
    std::vector<std::pair<TextureID, ComputeBufferID>> appliedBindings;
    bool slowPresent = false;
    // Atomic because the test's thread sets it while the worker is the one that creates the
    // buffer.
    std::atomic<bool> pooledGeometry{false};
    int32_t swapChainIndex = 0;
    bool slowBeginFrame = false;
    // Frame begins that have returned (read by the client's thread).
    std::atomic<int> begunFrames{0};
};

// Points at the device made last and does not own it: deleting the client deletes the device too,
// so after Destroy the pointer is stale until the next Make.
RealTestDevice*& Real()
{
    static RealTestDevice* device = nullptr;
    return device;
}

GfxDevice* MakeRealTestDevice(int32_t renderer, uint32_t)
{
    // Kept in Real() so that a test can look behind the client at the device that does the work.
    Real() = ORVEX_NEW(RealTestDevice, kMemGfxDevice, renderer);
    return Real();
}

enum
{
    // The three ways to run a client: with a worker thread that replays the stream, with each call
    // passed straight on, and recording with no thread, where commands are replayed only when
    // somebody waits. The last one makes a hidden round trip visible.
    kThreaded = 1,
    kForwarding = 0,
    kRecordWithoutThread = 1 | 0x10,
};

// Gives each test a client made through the factory seam and a way to drain it. The client is
// owned here; the device behind it is reached through Real() and belongs to the client.
class GfxDeviceClientThread : public GfxDeviceFixture
{
protected:
    void SetUp() override
    {
        GfxDeviceFixture::SetUp();
        // Three renderer numbers lead to the test device; 21 leads to a factory that answers null,
        // which serves the test of a failed creation.
        for (int32_t renderer : {2, 17, 18})
            SetGfxDeviceFactory(renderer, &MakeRealTestDevice);
        SetGfxDeviceFactory(21, [](int32_t, uint32_t) -> GfxDevice* { return nullptr; });
        Real() = nullptr;
        RealTestDevice::Destroyed() = 0;
    }
    void TearDown() override
    {
        // The client goes first, while the state that the base fixture tears down is still there
        // for its worker.
        Destroy();
        GfxDeviceFixture::TearDown();
    }
    GfxDeviceClient* Make(uint32_t flags, int32_t renderer = 17)
    {
        // The creation line goes to standard output, so it is captured around the call. The cast
        // below holds for a null result as well, which is what a failed creation gives.
        testing::internal::CaptureStdout();
        GfxDevice* device = MakeGfxDeviceClient(renderer, flags);
        printed = testing::internal::GetCapturedStdout();
        client = static_cast<GfxDeviceClient*>(device);
        return client;
    }
    void Destroy()
    {
        // TearDown comes here again after tests that have destroyed their client themselves, so
        // this runs with a null pointer too; the reset below prevents a second deletion.
        ORVEX_DELETE(client, kMemGfxDevice);
        client = nullptr;
    }
    // Everything recorded so far has run (a round trip).
    void Sync() { client->FinishRendering(); }
    // The wait adds one FinishRendering entry at the end of the log, which is taken off the copy.
    // A direct run has no such entry, so the two logs can be compared as they are.
    std::vector<std::string> RealLog()
    {
        Sync();
        std::vector<std::string> log = Real()->log;
        log.pop_back(); // FinishRendering()
        return log;
    }

    GfxDeviceClient* client = nullptr;
    std::string printed;
};

// --- Record/replay equivalence ------------------------------------------------

uint8_t* HandedOver(size_t size, uint8_t seed)
{
    // Allocated under the texture label because callers hand the block over with the call and do
    // not free it; the recording test is the exception and frees its own. The bytes count up from
    // the seed and wrap at 256.
    uint8_t* data = static_cast<uint8_t*>(ORVEX_MALLOC(kMemTexture, size));
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(seed + i);
    return data;
}

// Steps of 5 from three times the seed, wrapping at 256: seed 1 gives 3, 8, 13. Neighbouring bytes
// differ, so a shifted or lost piece changes the checksum.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed * 3 + i * 5);
    return bytes;
}

// A pack with two stages of seeded bytes (stage 3 sized `bytes`).
ShaderParameterPack* MakePack(uint8_t seed, uint32_t bytes = 40)
{
    // The caller gets the only reference and has to release it. With seed 3, stage 0 holds 24
    // bytes 3, 4, 5 and so on, while stage 3 goes up in fours: 3, 7, 11.
    ShaderParameterPack* pack = ORVEX_NEW(ShaderParameterPack, kMemGfxDevice);
    for (int32_t stage : {0, 3})
    {
        ShaderParameterPack::Stage& entry = pack->BeginStage(stage);
        const uint32_t size = stage == 3 ? bytes : 24;
        for (uint32_t i = 0; i < size; ++i)
            entry.values.push_back(static_cast<uint8_t>(seed + i * (stage + 1)));
    }
    return pack;
}

// One group of related calls. The same script is run on a plain test device and on a client, so it
// may use only the common device interface or has to cope with both.
struct Family
{
    const char* name;
    std::function<void(GfxDevice&)> script;
    // A base operation that the client runs itself: the real device gets its
    // parts, not the call (dropped from the direct log).
    const char* runOnClient = nullptr;
};

const std::vector<Family>& Families()
{
    // Each script runs six times in one test, twice for each of three flag values, so it has to
    // clean up what it creates and produce the same log lines every time.
    static const std::vector<Family> families = {
        {"state objects",
         [](GfxDevice& d)
         {
             BlendStateDesc additive;
             additive.renderTargets[0].srcBlend = 1;
             additive.renderTargets[0].dstBlend = 1;
             BlendStateDesc opaque;
             DepthStateDesc depth;
             depth.depthWrite = 0;
             StencilStateDesc stencil;
             stencil.enabled = 1;
             RasterStateDesc raster;
             raster.cullMode = 1;
             d.SetBlendState(d.CreateBlendState(additive));
             d.SetBlendState(d.CreateBlendState(opaque));
             d.SetDepthState(d.CreateDepthState(depth));
             d.SetStencilState(d.CreateStencilState(stencil), 3);
             d.SetRasterState(d.CreateRasterState(raster));
             d.SetSRGBWrite(true);
             d.SetWireframe(true);
             // Last in the script: it must arrive behind the states it invalidates, which the
             // order of the log shows.
             d.InvalidateState();
         }},
        {"matrices",
         [](GfxDevice& d)
         {
             Matrix4x4f m;
             m.m_Data[12] = 5.0f;
             d.SetWorldMatrix(m);
             m.m_Data[12] = -2.0f;
             d.SetViewMatrix(m);
             m.m_Data[0] = 0.5f;
             d.SetProjectionMatrix(m);
         }},
        {"viewport and scissor",
         [](GfxDevice& d)
         {
             d.SetViewport(Rectf(1, 2, 300, 200));
             d.SetScissorRect(Rectf(4, 5, 6, 7));
             d.DisableScissor();
             // The per-eye pair has no command of its own: it must still
             // arrive between the recorded calls around it.
             const Rectf eyes[2] = {Rectf(0, 0, 151, 100), Rectf(151, 0, 151, 100)};
             d.SetStereoScissorRects(eyes);
             d.DisableScissor();
             d.SetScissorRect(Rectf(8, 9, 10, 11));
         }},
        {"texture bindings",
         [](GfxDevice& d)
         {
             const TextureBinding bindings[2] = {{40, 1, 2, 0}, {41, 3, 4, 0}};
             d.SetTextures(1, 2, bindings);
             // A count of zero with a null pointer is a legal call and still has to arrive as a
             // call of its own.
             d.SetTextures(0, 0, nullptr);
             d.SetTextures(3, 1, bindings + 1);
             const int32_t wrap[3] = {0, 1, 2};
             d.SetTextureParams(40, 2, 1, wrap, 4, 0.25f);
             // A shadow map's comparison travels with its mip flag and
             // colour space.
             d.SetTextureParams(41, 2, 0, wrap, 1, 0.0f, false, 1, 0);
         }},
        {"buffers",
         [](GfxDevice& d)
         {
             GfxBufferDesc desc;
             desc.size = 32;
             desc.target = 1;
             std::vector<uint8_t> initial = Bytes(32, 1), update = Bytes(32, 2);
             // With a last argument of 0 the bytes stay the caller's, so the client has to copy
             // them before it returns. The second update passes 1 and gives its block away.
             GfxBuffer* buffer = d.CreateBuffer(desc, initial.data(), 0);
             d.UpdateBuffer(buffer, update.data(), 0);
             d.UpdateBuffer(buffer, HandedOver(32, 9), 1);
             // Maps 16 bytes from offset 8. A client cannot hand out the real device's memory
             // while recording, so what is written here has to travel with the end of the write.
             uint8_t* mapped = static_cast<uint8_t*>(d.BeginBufferWrite(buffer, 8, 16));
             for (int i = 0; i < 16; ++i)
                 mapped[i] = static_cast<uint8_t>(100 + i);
             d.EndBufferWrite(buffer, 16);
             d.DeleteBuffer(buffer);
             // A buffer without initial data takes a different path from one with data and is
             // tried separately.
             GfxBuffer* empty = d.CreateBuffer(desc, nullptr, 0);
             d.DeleteBuffer(empty);
         }},
        {"surfaces and targets",
         [](GfxDevice& d)
         {
             RenderSurfaceHandle color = d.CreateRenderColorSurface(7, 64, 32, 1, 1, 2, 3, 0);
             RenderSurfaceHandle depth = d.CreateRenderDepthSurface(7, 64, 32, 1, 1, 2, 1, 0);
             d.SetRenderTargets(1, &color, depth, 0, -1, 0);
             RenderSurfaceHandle back = d.GetBackBufferColorSurface();
             d.SetRenderTargets(1, &back, d.GetBackBufferDepthSurface(), 0, -1, 0);
             RenderSurfaceHandle second = d.CreateRenderColorSurface(8, 32, 16, 1, 1, 2, 3, 0);
             const RenderSurfaceHandle both[2] = {color, second};
             d.SetRenderTargets(2, both, depth, 1, 2, 5);
             d.DestroyRenderSurface(second);
             d.DestroyRenderSurface(color);
             d.DestroyRenderSurface(depth);
         }},
        {"uploads",
         [](GfxDevice& d)
         {
             // The sizes are picked for the stream: 10000 bytes are 50 * 50 texels of 4 bytes, and
             // 4097 is one byte more than 4096 and no multiple of 4, so padding must not leak into
             // the data.
             std::vector<uint8_t> chunked = Bytes(10000, 4), sub = Bytes(300, 5), volume = Bytes(4097, 6);
             // A cube upload's size covers its six faces; a cube array's is
             // one face's bytes: every face must arrive.
             std::vector<uint8_t> cube = Bytes(6 * 1000, 8), cubes = Bytes(2 * 6 * 500, 9);
             d.UploadTexture2D(11, 2, chunked.data(), chunked.size(), 50, 50, 4, 1, 0);
             d.UploadTexture2D(12, 2, HandedOver(64, 7), 64, 4, 4, 4, 1, 1);
             // No data and no size: the upload still has to reach the device as a call.
             d.UploadTexture2D(13, 2, nullptr, 0, 0, 0, 4, 1, 0);
             // The usage mode and the colour space travel with the upload.
             d.UploadTexture2D(17, 2, sub.data(), sub.size(), 5, 15, 4, 1, 0, 6, 1);
             d.UploadTextureSubData2D(11, sub.data(), sub.size(), 0, 1, 2, 10, 10, 4);
             d.UploadTextureCube(14, cube.data(), 6000, 1000, 4, 1, 0);
             // The size given is 500 bytes for one face, and 2 cubes of 6 faces make the 6000
             // bytes of the vector.
             d.UploadTextureCubeArray(16, cubes.data(), 500, 8, 2, 4, 1, 0);
             d.UploadTexture3D(15, volume.data(), volume.size(), 4, 4, 4, 4, 1, 0);
             d.DeleteTexture(12);
         }},
        {"draws",
         [](GfxDevice& d)
         {
             GfxBufferDesc desc;
             desc.size = 48;
             GfxBuffer* vertices = d.CreateBuffer(desc, nullptr, 0);
             desc.size = 12;
             desc.target = 1;
             GfxBuffer* indices = d.CreateBuffer(desc, nullptr, 0);
             VertexChannelsInfo layout = {};
             VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
             VertexStreamSource stream{vertices, 12};
             DrawBufferRange ranges[2];
             ranges[0].firstVertex = 3;
             ranges[1].indexCount = 6;
             ranges[1].instanceCount = 2;
             // Two ranges in one call, the second with two instances: the count of ranges travels
             // with the command, not as two commands.
             d.DrawBuffers(indices, &stream, 1, ranges, 2, declaration, 0x5);
             // No index buffer here, so the null has to stay null when client buffers are replaced
             // by the real ones.
             d.DrawBuffers(nullptr, &stream, 1, ranges, 1, declaration, 0x1);
             const VertexStreamSource streams[2] = {{indices, 4}, {vertices, 24}};
             // Starts at the second range and has no vertex declaration; the call after it has a
             // declaration but no ranges. Both empty cases must come through unchanged.
             d.DrawBuffers(indices, streams, 2, ranges + 1, 1, nullptr, 0x2);
             d.DrawBuffers(indices, streams, 2, nullptr, 0, declaration, 0x3);
             d.DeleteBuffer(vertices);
             d.DeleteBuffer(indices);
         }},
        {"dynamic-geometry chunks",
         [](GfxDevice& d)
         {
             // A vertex program in stage 1, so immediate mode draws.
             if (TestGfxDevice* test = dynamic_cast<TestGfxDevice*>(&d))
                 test->activeStages = 1u << 1;
             // The address 0x40 marks stage 1 as filled. No object is behind it, so nothing along
             // this path may look inside the program.
             GpuProgram* programs[6] = {
                 nullptr, reinterpret_cast<GpuProgram*>(uintptr_t(0x40)), nullptr, nullptr, nullptr, nullptr};
             const GpuProgramParamLayout* parameters[6] = {};
             d.SetShadersMainThread(programs, parameters);
             VertexChannelsInfo layout = {};
             VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
             DynamicGeometryBuffer& buffer = *d.GetDynamicGeometryBuffer();
             DynamicGeometryChunk chunk;
             ASSERT_TRUE(buffer.GetChunk(12, 8, 6, kPrimitiveTriangles, chunk));
             for (uint32_t i = 0; i < 12 * 4; ++i)
                 chunk.vertices[i] = static_cast<uint8_t>(3 * i + 1);
             for (uint16_t i = 0; i < 6; ++i)
                 chunk.indices[i] = static_cast<uint16_t>(5 - i);
             // Eight vertices were asked for and four are used, so only 48 bytes of vertex data
             // count. The draws below name the chunk, not its bytes, and must come after this
             // release.
             buffer.ReleaseChunk(chunk, 4, 6);
             buffer.DrawChunk(chunk, 0x3, 0x3, declaration, nullptr, 0);
             DrawBufferRange ranges[2];
             // The first range draws indices 0 to 2. The second starts at byte 6, which is index 3
             // with 16-bit indices, so together they cover all six.
             ranges[0].indexCount = 3;
             ranges[1].firstIndexByte = 6;
             ranges[1].indexCount = 3;
             buffer.DrawChunk(chunk, 0x1, 0x3, declaration, ranges, 2);
             // Vertices only, then an immediate-mode strip of two chunks.
             ASSERT_TRUE(buffer.GetChunk(16, 3, 0, kPrimitivePoints, chunk));
             // The chunk variable is reused: the draws of the first chunk were already made, so
             // its handle is no longer needed.
             std::memset(chunk.vertices, 0x5A, 16 * 3);
             buffer.ReleaseChunk(chunk, 3, 0);
             buffer.DrawChunk(chunk, 0x1, 0x1, declaration, nullptr, 0);
             d.ImmediateBegin(kPrimitiveLineStrip, -1);
             // An immediate-mode chunk is asked for with room for 768 vertices, so 800 make the
             // strip go on in a second one.
             for (int i = 0; i < 800; ++i)
             {
                 d.ImmediateColor(0.25f, 0.5f, static_cast<float>(i), 1.0f);
                 d.ImmediateVertex(static_cast<float>(i), 1.0f, 2.0f);
             }
             d.ImmediateEnd();
             // The frame number set here is compared between the two devices after the script.
             d.AdvanceDynamicGeometryFrame(7);
         }},
        {"dynamic batching and jobs",
         [](GfxDevice& d)
         {
             InstallMeshesWiring();
             // The job system is created and shut down inside the script, so that each run starts
             // and ends without one and the next run can create its own.
             CreateJobSystem("Client Jobs", "Worker Thread", 2);
             MeshRenderingData mesh;
             mesh.layout.channels[kVertexChannelPosition].dimension = 3;
             mesh.stride = 12;
             mesh.vertexCount = 6;
             // Fills the six 12-byte vertices with a byte pattern; the positions mean nothing, but
             // both runs batch the same bytes.
             for (uint32_t v = 0; v < 6 * 12; ++v)
                 mesh.vertices.push_back(static_cast<uint8_t>(v * 7));
             const uint16_t strip[] = {0, 1, 2, 3, 4, 5};
             Matrix4x4f moved;
             moved.m_Data[12] = 10.0f;
             d.BeginDynamicBatching(1, 1, 12, mesh.layout, 64, 64, kPrimitiveTriangleStrip);
             d.DynamicBatchMesh(Matrix4x4f(), mesh, 0, 6, strip, 6, 0);
             // The second mesh uses vertices 1 to 4 with the indices 1, 2, 3, 4, under a matrix
             // moved by 10. A mistake in the offset or in the matrix changes the batched bytes.
             d.DynamicBatchMesh(moved, mesh, 1, 4, strip + 1, 4, 0);
             d.EndDynamicBatching(0);
             d.AddBatchingStats();

             DynamicGeometryRequest requests[2];
             // Two requests share the one chunk filled in by the call: 3 + 2 vertices and 3 + 3
             // indices, each job writing its own part.
             requests[0].vertexCount = 3;
             requests[0].stride = 12;
             requests[0].indexCount = 3;
             requests[1].vertexCount = 2;
             requests[1].stride = 12;
             requests[1].indexCount = 3;
             DynamicGeometryChunk chunk;
             d.ScheduleDynamicGeometryJobs(
                 [](DynamicGeometryRequest* request)
                 {
                     std::memset(request->vertices, static_cast<int>(request->vertexCount),
                                 size_t(request->vertexCount) * request->stride);
                     for (uint32_t i = 0; i < request->indexCount; ++i)
                         request->indices[i] = static_cast<uint16_t>(i);
                 },
                 nullptr, nullptr, requests, 2, kPrimitiveTriangles, chunk);
             // The chunk is written by worker threads, so the jobs are finished before it is drawn
             // below.
             d.FinishDynamicGeometryJobs();
             VertexChannelsInfo layout = {};
             d.GetDynamicGeometryBuffer()->DrawChunk(chunk, 0x1, 0x1, d.GetVertexDeclaration(layout), nullptr, 0);

             GfxBufferDesc desc;
             desc.size = 64;
             GfxBuffer* buffer = d.CreateBuffer(desc, nullptr, 0);
             // The output is a local that the job reads through a raw pointer; it has to live
             // until the wait on the group below.
             BufferWriteOutput output;
             BufferWriteRequest request;
             request.groupId = d.AllocateBufferWriteJobGroup();
             request.output = &output;
             request.buffers[0] = buffer;
             // The recorded write maps what was written: the same sizes here.
             request.mapSizes[0] = 32;
             request.writeSizes[0] = 32;
             d.ScheduleBufferWriteJobs(
                 [](void* out)
                 {
                     BufferWriteOutput* o = static_cast<BufferWriteOutput*>(out);
                     std::memset(o->pointers[0], 0xAB, o->sizes[0]);
                 },
                 &request, 1);
             // The jobs write through mapped pointers, so the group is waited for and the writes
             // are ended before the buffer is deleted.
             d.WaitOnBufferWriteJobs(request.groupId);
             d.EndAllBufferWriteJobs();
             d.DeleteBuffer(buffer);
             ShutdownJobSystem();
         },
         "SetWorldMatrixAndType"},
        {"texture operations",
         [](GfxDevice& d)
         {
             // One address for both runs of the script, whatever stack
             // each runs on: the log prints it.
             static int native = 0;
             d.RegisterNativeTexture(21, &native);
             d.GenerateMips(21);
             // The two ids must keep their order, source before destination, through all three
             // forms of the copy.
             d.CopyTexture(21, 22);
             d.CopyTextureElement(21, 1, 2, 22, 3, 4);
             d.CopyTextureRegion(21, 1, 2, 3, 4, 50, 60, 22, 5, 6, 7, 8);
             d.UnregisterNativeTexture(21);
         }},
        {"compute and null geometry",
         [](GfxDevice& d)
         {
             GfxBufferDesc desc;
             desc.size = 36;
             desc.target = 1;
             GfxBuffer* indices = d.CreateBuffer(desc, nullptr, 0);
             d.DispatchComputeProgram(0x1234, 8, 4, 1);
             d.DispatchComputeProgramIndirect(0x1234, 17, 12);
             d.DrawNullGeometry(kPrimitiveTriangles, 3, 2);
             d.DrawNullGeometryIndirect(kPrimitivePoints, 17, 16);
             d.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, 18, 1);
             d.DrawIndexedNullGeometryIndirect(kPrimitiveLines, indices, 17, 20);
             d.DeleteBuffer(indices);
         }},
        {"frame and present",
         [](GfxDevice& d)
         {
             const float color[4] = {0.5f, 0, 0, 1};
             // Three rounds, so that a begin which waits for an earlier present is part of the
             // comparison.
             for (int frame = 0; frame < 3; ++frame)
             {
                 d.BeginFrame();
                 d.Clear(7, color, 1.0f, 0);
                 d.SetGlobalDepthBias(1.0f, 2.0f);
                 d.EndFrame();
                 d.PresentFrame();
             }
             d.Flush();
         }},
        {"shader parameters",
         [](GfxDevice& d)
         {
             // Recorded twice and released right after: the commands have to keep the values
             // alive, or carry them, until the worker has applied them.
             ShaderParameterPack* small = MakePack(3);
             d.ApplyShaderParameters(small);
             d.ApplyShaderParametersForward(small);
             small->Release();
             // Larger than an inline unit: the block travels chunked.
             ShaderParameterPack* large = MakePack(9, 20000);
             d.ApplyShaderParametersForward(large);
             d.ApplyShaderParameters(large);
             large->Release();
         }},
        {"plug-in events", [](GfxDevice& d) { d.IssuePluginEvent(7); }},
        {"debug names",
         [](GfxDevice& d)
         {
             GfxBufferDesc desc;
             desc.size = 24;
             GfxBuffer* buffer = d.CreateBuffer(desc, nullptr, 0);
             RenderSurfaceHandle surface = d.CreateRenderColorSurface(2, 16, 8, 1, 1, 2, 0, 0);
             // Lengths around the padding: with the final zero, "abc" fills 4 bytes exactly, while
             // "target" takes 7, the empty name 1 and "compute buffer" 15.
             d.SetTextureName(2, "abc");
             d.SetRenderSurfaceName(surface, "target");
             d.SetBufferName(buffer, "");
             d.SetComputeBufferName(9, "compute buffer");
             d.DestroyRenderSurface(surface);
             d.DeleteBuffer(buffer);
         }},
    };
    return families;
}

TEST_F(GfxDeviceClientThread, RecordedCallsReachTheRealDeviceAsDirectCallsDo)
{
    for (uint32_t flags : {static_cast<uint32_t>(kThreaded), static_cast<uint32_t>(kForwarding),
                           static_cast<uint32_t>(kRecordWithoutThread)})
    {
        for (const Family& family : Families())
        {
            SCOPED_TRACE(std::string(family.name) + " flags=" + std::to_string(flags));
            // The reference run comes first and on this thread, before a client exists. Its log is
            // what every mode has to reproduce line for line.
            TestGfxDevice direct;
            family.script(direct);
            // Such a call never reaches the real device under its own name, so every line that
            // begins with that name is removed from the reference.
            if (family.runOnClient != nullptr)
                direct.log.erase(std::remove_if(direct.log.begin(), direct.log.end(),
                                                [&](const std::string& line)
                                                { return line.rfind(family.runOnClient, 0) == 0; }),
                                 direct.log.end());

            ASSERT_NE(Make(flags), nullptr);
            // Waits until the calls made during creation have run and drops them, so the log holds
            // the script alone.
            Sync();
            Real()->log.clear();
            family.script(*client);
            // RealLog drains the stream first. The comparisons that follow read the real device's
            // members directly and depend on that wait.
            EXPECT_EQ(RealLog(), direct.log);
            // What the log lines leave out: every color target, the drawn
            // streams and the drawn ranges.
            EXPECT_EQ(Real()->boundColors, direct.boundColors);
            EXPECT_EQ(Real()->drawnStreams, direct.drawnStreams);
            ASSERT_EQ(Real()->drawnRanges.size(), direct.drawnRanges.size());
            for (size_t i = 0; i < direct.drawnRanges.size(); ++i)
                EXPECT_EQ(std::memcmp(&Real()->drawnRanges[i], &direct.drawnRanges[i], sizeof(DrawBufferRange)), 0)
                    << "range " << i;
            // Drawn geometry arrives with its bytes.
            const auto& directDraws = direct.Geometry().draws;
            const auto& realDraws = Real()->Geometry().draws;
            ASSERT_EQ(realDraws.size(), directDraws.size());
            for (size_t i = 0; i < directDraws.size(); ++i)
                EXPECT_EQ(realDraws[i].vertexBytes, directDraws[i].vertexBytes) << "draw " << i;
            EXPECT_EQ(Real()->Geometry().GetFrame(), direct.Geometry().GetFrame());
            EXPECT_EQ(Real()->ownerViolations.load(), 0) << "the real device is used by its owner only";
            // Every family gets a new client, so no cached state object, declaration or chunk
            // carries over into the next comparison.
            Destroy();
        }
    }
}

// --- Creation and lifetime ----------------------------------------------------

TEST_F(GfxDeviceClientThread, CreationPrintsTheModeAndAttachesTheBackBuffers)
{
    struct Case
    {
        uint32_t flags;
        const char* line;
        int32_t mode;
        bool thread;
    };
    // Mode 1 stands for a client with a worker thread and mode 2 for one without; the printed flag
    // and HasWorkerThread must agree with it.
    for (const Case& c : {Case{kThreaded, "GfxDevice: creating device client; threaded=1\n", 1, true},
                          Case{kForwarding, "GfxDevice: creating device client; threaded=0\n", 2, false}})
    {
        ASSERT_NE(Make(c.flags), nullptr);
        EXPECT_EQ(printed, c.line);
        EXPECT_EQ(GetGfxThreadingMode(), c.mode);
        EXPECT_EQ(client->HasWorkerThread(), c.thread);
        EXPECT_EQ(client->GetRenderer(), 17);
        // A client's surface record is larger than the plain one because it also leads to the real
        // surface, and colour and depth records have the same size.
        EXPECT_EQ(client->RenderSurfaceStructMemorySize(true), client->RenderSurfaceStructMemorySize(false));
        EXPECT_GT(client->RenderSurfaceStructMemorySize(true), sizeof(RenderSurfaceBase));
        // The link between the two back-buffer records exists as soon as the client is made,
        // before anything has been rendered.
        EXPECT_EQ(GfxDeviceClient::GetRealSurfaceOf(client->GetBackBufferColorSurface()),
                  Real()->GetBackBufferColorSurface());
        EXPECT_EQ(GfxDeviceClient::GetRealSurfaceOf(client->GetBackBufferDepthSurface()),
                  Real()->GetBackBufferDepthSurface());
        EXPECT_TRUE(client->GetBackBufferColorSurface()->backBuffer);
        Destroy();
        EXPECT_EQ(RealTestDevice::Destroyed(), 1) << "destroying the client destroys the real device";
        // The counter is static, so the second case would otherwise see 2.
        RealTestDevice::Destroyed() = 0;
    }
}

TEST_F(GfxDeviceClientThread, NoRealDeviceGivesNullAndModeZero)
{
    // The line is printed before the factory is asked, so it appears although no device comes out
    // of it. The threading mode must not keep the value for a client that does not exist.
    EXPECT_EQ(Make(kThreaded, 21), nullptr);
    EXPECT_EQ(printed, "GfxDevice: creating device client; threaded=1\n");
    EXPECT_EQ(GetGfxThreadingMode(), 0);
}

TEST_F(GfxDeviceClientThread, NoClientFlagAnswersTheApiDevice)
{
    // Not made through the fixture's Make, since the result is no client and must not be cast to
    // one. The fixture's own pointer stays null, and the test deletes the device itself.
    GfxDevice* device = MakeGfxDeviceClient(17, kGfxCreateNoClient);
    EXPECT_EQ(device, Real());
    ORVEX_DELETE(device, kMemGfxDevice);
}

TEST_F(GfxDeviceClientThread, DestructionQuitsTheWorkerAfterEverythingRecorded)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    // Nothing here waits, so many of the 1000 commands can still be pending when the client is
    // destroyed.
    for (int i = 0; i < 1000; ++i)
        client->SetViewport(Rectf(0, 0, 1, static_cast<float>(i)));
    Destroy();
    EXPECT_EQ(RealTestDevice::Destroyed(), 1);
    // Taken in the real device's destructor: all 1000 must have been replayed by then, and none
    // may be dropped by the quit.
    EXPECT_EQ(RealTestDevice::ViewportsAtDestruction(), 1000u);
}

TEST_F(GfxDeviceClientThread, ClientsShareOneDeclarationCache)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    GfxDeviceClient* first = client;
    void* memory = ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GfxDeviceClient), 32);
    // Built in place in memory from the same label that ORVEX_DELETE is given below, since that
    // call frees the block as well.
    GfxDeviceClient* second = new (memory) GfxDeviceClient(kMemGfxDevice, false, 8, 0);
    VertexChannelsInfo layout = {};
    layout.channels[0].dimension = 3;
    // Compares addresses: the same layout must lead to the very same declaration on both clients.
    EXPECT_EQ(first->GetVertexDeclaration(layout), second->GetVertexDeclaration(layout));
    // Only the last client may take the shared cache down, so the order here is the interesting
    // one: one goes while the other lives on.
    ORVEX_DELETE(second, kMemGfxDevice);
    // The first client still has the cache and its declarations.
    EXPECT_EQ(first->GetVertexDeclaration(layout), first->GetVertexDeclaration(layout));
}

// --- Mirrors ------------------------------------------------------------------

TEST_F(GfxDeviceClientThread, ScissorMirrorAnswersBeforeTheWorkerRuns)
{
    // Without a thread and without a wait nothing is replayed, so an answer that is right here can
    // only come from the client's own copy.
    ASSERT_NE(Make(kRecordWithoutThread), nullptr);
    EXPECT_FALSE(client->IsScissorEnabled());
    client->SetScissorRect(Rectf(1, 2, 3, 4));
    EXPECT_TRUE(client->IsScissorEnabled()) << "nothing was replayed yet";
    EXPECT_TRUE(Real()->Calls("SetScissorRect").empty());
    EXPECT_EQ(client->GetScissorRect().width, 3.0f);
    client->DisableScissor();
    EXPECT_FALSE(client->IsScissorEnabled());
    client->SetViewport(Rectf(5, 6, 7, 8));
    EXPECT_EQ(client->GetViewport().x, 5.0f);
    client->SetWireframe(true);
    EXPECT_TRUE(client->GetWireframe());
    const Rectf eyes[2] = {Rectf(0, 0, 5, 6), Rectf(5, 0, 5, 6)};
    client->SetStereoScissorRects(eyes);
    EXPECT_EQ(client->GetStereoScissorRect(1).x, 5.0f) << "the pair is kept on the client too";
    // Read without a wait: the pair has no command in the stream, so the call itself must have
    // reached the real device by the time it returns.
    EXPECT_EQ(Real()->GetStereoScissorRect(1).x, 5.0f);
}

// The pass reference reaches the real device in every mode; the client
// answers it at once.
TEST_F(GfxDeviceClientThread, PassStencilReferenceReachesTheRealDevice)
{
    for (uint32_t flags : {static_cast<uint32_t>(kThreaded), static_cast<uint32_t>(kForwarding),
                           static_cast<uint32_t>(kRecordWithoutThread)})
    {
        SCOPED_TRACE(flags);
        ASSERT_NE(Make(flags), nullptr);
        client->SetPassStencilRef(3);
        // The second value replaces the first, and both the client's answer and the real device's
        // must be the later one.
        client->SetPassStencilRef(0x45);
        EXPECT_EQ(client->GetPassStencilRef(), 0x45);
        Sync();
        EXPECT_EQ(Real()->GetPassStencilRef(), 0x45);
        Destroy();
    }
}

TEST_F(GfxDeviceClientThread, DebugNameTravelsAsObjectLengthAndPaddedBytes)
{
    ASSERT_NE(Make(kRecordWithoutThread), nullptr);
    // With no worker to read the ring, the bytes just written stay where they are and can be
    // looked at before the wait.
    CrossThreadStreamBuffer& stream = *client->GetCommandStream();
    const uint32_t start = stream.GetWritePosition();
    client->SetTextureName(4, "abc");
    // Four bytes in front, then the unit, then "abc" with its final zero, which makes exactly four
    // and needs no padding.
    EXPECT_EQ(stream.GetWritePosition() - start, 4u + sizeof(GfxUnitName) + 4u);
    GfxUnitName unit;
    // Copied rather than read through a cast pointer, as the bytes in the ring are not an object
    // of this type.
    std::memcpy(&unit, static_cast<const uint8_t*>(stream.GetWriteBuffer()) + start + 4, sizeof(unit));
    EXPECT_EQ(unit.length, 4u) << "the terminating zero counts";
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(stream.GetWriteBuffer()) + start + 4 + sizeof(unit), "abc", 4),
              0);
    Sync();
    EXPECT_EQ(Real()->Calls("SetTextureName"), (std::vector<std::string>{"SetTextureName(4, abc)"}));
}

TEST_F(GfxDeviceClientThread, SameStateDescriptionGivesOneHandleAndOneCreation)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    BlendStateDesc desc;
    desc.flags = 2;
    DeviceBlendState* first = client->CreateBlendState(desc);
    DeviceBlendState* second = client->CreateBlendState(desc);
    // Going back to another value of the flags makes a second distinct description, so three calls
    // must lead to two creations on the real device.
    desc.flags = 0;
    DeviceBlendState* other = client->CreateBlendState(desc);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    Sync();
    EXPECT_EQ(Real()->Calls("CreateBlendState").size(), 2u);
}

TEST_F(GfxDeviceClientThread, MismatchedDepthSurfaceIsReportedOncePerCallExceptForTheBackBuffer)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    LogCapture logs;
    RenderSurfaceHandle color = client->CreateRenderColorSurface(3, 64, 64, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = client->CreateRenderDepthSurface(3, 32, 32, 1, 1, 2, 0, 0);
    // The colour surface is 64 by 64 and the depth surface 32 by 32. The same call is made twice
    // because the message is not held back the second time.
    client->SetRenderTargets(1, &color, depth, 0, -1, 0);
    client->SetRenderTargets(1, &color, depth, 0, -1, 0);
    EXPECT_EQ(logs.Count("Dimensions of color surface does not match dimensions of depth surface"), 2);
    EXPECT_EQ(client->GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(client->GetActiveRenderDepthSurface(), depth);
    // The size comes from the colour surface and is known on the client at once, without waiting
    // for the worker.
    EXPECT_EQ(client->GetActiveRenderTargetWidth(), 64);
    RenderSurfaceHandle back = client->GetBackBufferColorSurface();
    client->SetRenderTargets(1, &back, depth, 0, -1, 0);
    // Still 2: the back buffer is bound with the same odd depth surface and adds no message.
    EXPECT_EQ(logs.Count("Dimensions of color surface does not match dimensions of depth surface"), 2);
    Sync();
    // The message does not stop the call, so all three bindings reach the real device.
    EXPECT_EQ(Real()->Calls("SetRenderTargets").size(), 3u);
    client->DestroyRenderSurface(color);
    client->DestroyRenderSurface(depth);
}

// Recording without a worker thread: nothing reaches the real device until
// someone waits, so an operation that makes a round trip shows at once.
TEST_F(GfxDeviceClientThread, GeometryTexturesAndNullDrawsAreRecordedWithoutARoundTrip)
{
    ASSERT_NE(Make(kRecordWithoutThread), nullptr);
    Sync();
    Real()->log.clear();
    // Only slot 1 is named; the other five are null by initialisation. A program there lets
    // immediate mode draw.
    GpuProgram* programs[6] = {nullptr, reinterpret_cast<GpuProgram*>(uintptr_t(0x40))};
    const GpuProgramParamLayout* parameters[6] = {};
    client->SetShadersMainThread(programs, parameters);
    DynamicGeometryBuffer& buffer = *client->GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(buffer.GetChunk(12, 4, 0, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertices, 1, 12 * 3);
    buffer.ReleaseChunk(chunk, 3, 0);
    buffer.DrawChunk(chunk, 0x1, 0x1, nullptr, nullptr, 0);
    client->ImmediateBegin(kPrimitiveTriangles, -1);
    for (int i = 0; i < 3; ++i)
        client->ImmediateVertex(1.0f, 2.0f, 3.0f);
    client->ImmediateEnd();
    client->AdvanceDynamicGeometryFrame(3);
    client->GenerateMips(5);
    client->CopyTexture(5, 6);
    client->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    client->DispatchComputeProgram(9, 1, 1, 1);
    // The point of the test: after all these calls the real device has seen nothing. One operation
    // that waited for an answer would have replayed the whole stream and left lines here.
    EXPECT_TRUE(Real()->log.empty());

    Sync();
    // The first request arrives with the 4 vertices asked for, not the 3 that were used. The
    // second is the chunk of immediate mode, 768 vertices of 88 bytes.
    EXPECT_EQ(Real()->Calls("GetChunk"),
              (std::vector<std::string>{"GetChunk(stride=12, vertices=4, indices=0, topology=0)",
                                        "GetChunk(stride=88, vertices=768, indices=0, topology=0)"}));
    EXPECT_EQ(Real()->Calls("DrawChunk").size(), 2u);
    // Draw 1 is the immediate-mode one: the 3 vertices issued, not the 768 its chunk has room for.
    EXPECT_EQ(Real()->Geometry().draws.at(1).vertices, 3u);
    EXPECT_EQ(Real()->Geometry().GetFrame(), 3u);
    EXPECT_EQ(Real()->Calls("CopyTexture"), (std::vector<std::string>{"CopyTexture(5, 6)"}));
    Destroy();
}

// A released object outlives the commands recorded before its release and
// dies when the worker reaches the release; the release costs no round trip,
// is made once when it happens during a recording, and a display-list call
// (with its stencil-reference bits) waits for nothing either.
TEST_F(GfxDeviceClientThread, ReleasesAndListCallsAreRecordedWithoutARoundTrip)
{
    // Adds its destruction to a static counter, which can still be read when the object is gone.
    struct Counted : GfxRefCountedObject
    {
        ~Counted() override { ++Destroyed(); }
        static int& Destroyed()
        {
            static int count = 0;
            return count;
        }
    };
    Counted::Destroyed() = 0;
    auto make = [](int32_t references)
    {
        Counted* object = ORVEX_NEW(Counted, kMemGfxDevice);
        // The count and the label are set by hand: the last release needs both, one to know that
        // it is the last and the other to free the memory.
        object->refCount = references;
        object->memoryLabel = kMemGfxDevice;
        return object;
    };
    ASSERT_NE(Make(kRecordWithoutThread), nullptr);
    Sync();
    Real()->log.clear();
    Counted* mesh = make(1);
    Counted* texture = make(1);
    Counted* data = make(1);
    // Two references: one is released inside the recording and the other keeps the object alive,
    // so its count can be read after the replays.
    Counted* inList = make(2);
    client->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    client->ReleaseRefCountedObject(mesh);
    client->ReleaseSharedGpuObject(texture);
    client->ReleaseSharedData(data);
    // A null object is accepted and adds nothing to the counts below.
    client->ReleaseRefCountedObject(nullptr);
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport(Rectf(1, 2, 3, 4));
    // This release must be made once only. If it became part of the list, each of the two calls
    // below would drop a reference again.
    client->ReleaseRefCountedObject(inList);
    client->SetExtraStencilRefBits(6);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    ASSERT_NE(list, nullptr);
    // Puts the client's bits back to 0, so a result of 6 can only come from what the list
    // remembers.
    client->SetExtraStencilRefBits(0);
    EXPECT_EQ(client->CallDisplayList(*list, nullptr), 6);
    EXPECT_EQ(client->CallDisplayList(*list, nullptr), 6);
    EXPECT_TRUE(Real()->log.empty());
    // All releases are still waiting in the stream, behind the draw that came before them, so no
    // object may be gone yet.
    EXPECT_EQ(Counted::Destroyed(), 0);

    Sync();
    // The mesh, the texture and the data are gone; the object released during the recording had a
    // second reference and survives.
    EXPECT_EQ(Counted::Destroyed(), 3);
    EXPECT_EQ(inList->refCount, 1) << "released once, not at each replay of the list";
    EXPECT_EQ(Real()->Calls("SetViewport").size(), 3u) << "the recording's own run and two calls";
    list->Release();
    // Drops the last reference of that object, which brings the count of destroyed objects to 4.
    client->ReleaseRefCountedObject(inList);
    Sync();
    EXPECT_EQ(Counted::Destroyed(), 4);
    Destroy();
}

// A chunk whose release wrote nothing, or no indices where indices were
// asked for, records nothing.
TEST_F(GfxDeviceClientThread, EmptyChunkReleaseRecordsNothing)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    Sync();
    Real()->log.clear();
    DynamicGeometryBuffer& buffer = *client->GetDynamicGeometryBuffer();
    DynamicGeometryChunk vertexOnly, indexed, other;
    ASSERT_TRUE(buffer.GetChunk(12, 4, 0, kPrimitiveTriangles, vertexOnly));
    EXPECT_FALSE(buffer.GetChunk(12, 4, 0, kPrimitiveTriangles, other)) << "one chunk open at a time";
    // Closing the chunk with nothing in it has to end the open state as well, or the next GetChunk
    // would be refused.
    buffer.ReleaseChunk(vertexOnly, 0, 0);
    ASSERT_TRUE(buffer.GetChunk(12, 4, 6, kPrimitiveTriangles, indexed));
    // Three vertices but none of the six indices that were asked for: an indexed chunk without
    // indices has nothing to draw.
    buffer.ReleaseChunk(indexed, 3, 0);
    EXPECT_FALSE(buffer.GetChunk(0, 0, 0, kPrimitiveTriangles, other)) << "an empty request";
    EXPECT_TRUE(RealLog().empty());
    Destroy();
}

TEST_F(GfxDeviceClientThread, EmptyBufferWriteRecordsNothing)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = client->CreateBuffer(desc, nullptr, 0);
    // A size of 0 asks for the whole buffer, so the pointer is valid even though the caller then
    // reports that it wrote nothing.
    EXPECT_NE(client->BeginBufferWrite(buffer, 0, 0), nullptr) << "the whole buffer is staged";
    client->EndBufferWrite(buffer, 0);
    Sync();
    // The real device must not see so much as an empty mapping.
    EXPECT_TRUE(Real()->Calls("BeginBufferWrite").empty());
    client->DeleteBuffer(buffer);
}

// A GPU skinning record names the client's buffers; the real device gets
// its own buffers behind them (a null one stays null).
TEST_F(GfxDeviceClientThread, SkinningRecordsReachTheRealDeviceWithItsBuffers)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    GfxBuffer* made[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        GfxBufferDesc desc;
        // Sizes of 16 and 32 bytes tell the two buffers apart on the real device, where their
        // addresses are unknown to the test.
        desc.size = 16 * (i + 1);
        made[i] = client->CreateBuffer(desc, nullptr, 0);
    }
    SkinMeshInfo* info = AllocateSkinMeshInfo(1, 0, false);
    info->gpuSourceBuffer = made[0];
    info->gpuSkinBuffer = nullptr;
    info->gpuDestinationBuffer = made[1];
    // The record is given away with the call: the real device calls its release function once it
    // has read it, so it is not freed here.
    client->SkinOnGPU(nullptr, info);
    // The worker fills skinBuffers, so they may be read only after this wait.
    Sync();
    RealTestDevice& real = *Real();
    ASSERT_NE(real.skinBuffers[0], nullptr);
    ASSERT_NE(real.skinBuffers[2], nullptr);
    // A client buffer reaching the real device would be the wrong object altogether; the sizes
    // below then show that it is the right one of the two.
    EXPECT_NE(real.skinBuffers[0], made[0]);
    EXPECT_NE(real.skinBuffers[2], made[1]);
    EXPECT_EQ(real.skinBuffers[0]->desc.size, 16);
    EXPECT_EQ(real.skinBuffers[2]->desc.size, 32);
    EXPECT_EQ(real.skinBuffers[1], nullptr);
    for (GfxBuffer* buffer : made)
        client->DeleteBuffer(buffer);
}

// --- Round trips and ownership -------------------------------------------------

TEST_F(GfxDeviceClientThread, ProgramsFromANonOwnerGoThroughTheWorker)
{
    // Set before the client is made, so the device and its programs see the same capability value
    // throughout.
    GetGraphicsCaps().d3d11FeatureLevelClass = 4;
    ASSERT_NE(Make(kThreaded, kGfxRendererD3D11), nullptr);
    const uint8_t source[8] = {};
    GpuProgram* program = client->CreateGpuProgram(15, source, sizeof(source), nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(static_cast<GenericGpuProgram*>(program)->GetClass(), kGpuProgramD3D11Vertex);
    // Read without a wait: the program was returned to the caller, so the worker must already have
    // made it.
    EXPECT_EQ(Real()->Calls("CreateGpuProgram"), (std::vector<std::string>{"CreateGpuProgram(type=15)"}));
    client->DestroyGpuProgram(program);
    Sync();
    EXPECT_EQ(Real()->ownerViolations.load(), 0);
}

TEST_F(GfxDeviceClientThread, NestedOwnershipSendsOneHandOverAndCallsGoDirect)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    // Lets the hand-overs made during creation finish, so the two counts taken below are steady.
    Sync();
    const size_t acquires = Real()->Calls("AcquireThreadOwnership").size();
    const size_t releases = Real()->Calls("ReleaseThreadOwnership").size();
    client->AcquireThreadOwnership();
    // Taken a second time by the thread that already has it: this only raises the nesting depth
    // and must not send another hand-over.
    client->AcquireThreadOwnership();
    EXPECT_FALSE(client->IsSerializing());
    client->SetViewport(Rectf(1, 1, 1, 1));
    // No wait before this check. While the thread owns the device the client does not record, it
    // calls the real device directly.
    EXPECT_EQ(Real()->Calls("SetViewport").size(), 1u) << "reached the real device on this thread at once";
    GpuProgram* program = client->CreateGpuProgram(3, "x", 1, nullptr);
    EXPECT_EQ(Real()->Calls("CreateGpuProgram").size(), 1u);
    // Also made directly and inside the ownership, so neither creation nor destruction of the
    // program goes through the worker.
    client->DestroyGpuProgram(program);
    client->ReleaseThreadOwnership();
    EXPECT_FALSE(client->IsSerializing()) << "the inner release keeps the device";
    client->ReleaseThreadOwnership();
    EXPECT_TRUE(client->IsSerializing());
    client->SetViewport(Rectf(2, 2, 2, 2));
    Sync();
    // One hand-over each way: the worker gives the device (release), this
    // thread takes it (acquire), gives it back, and the worker takes it.
    EXPECT_EQ(Real()->Calls("AcquireThreadOwnership").size(), acquires + 2);
    EXPECT_EQ(Real()->Calls("ReleaseThreadOwnership").size(), releases + 2);
    EXPECT_EQ(Real()->Calls("SetViewport").size(), 2u);
    EXPECT_EQ(Real()->ownerViolations.load(), 0);
}

// The screen code resets the swap chain holding the device: the back-buffer
// records the callers read the target size from take the new size when the
// device is given back (each time, a later resize too).
TEST_F(GfxDeviceClientThread, BackBufferRecordsTakeTheRealSizeWhenOwnershipIsGivenBack)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    Sync();
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{800, 600}})
    {
        client->AcquireThreadOwnership();
        // Changes the real records in place, as a swap-chain reset would. This is allowed only
        // while the thread owns the device.
        for (RenderSurfaceHandle real : {Real()->GetBackBufferColorSurface(), Real()->GetBackBufferDepthSurface()})
        {
            real->width = width;
            real->height = height;
        }
        client->ReleaseThreadOwnership();
        // The client's records are separate objects. They take the new size during the release
        // itself, so no wait is needed before reading them.
        EXPECT_EQ(client->GetBackBufferColorSurface()->width, width);
        EXPECT_EQ(client->GetBackBufferColorSurface()->height, height);
        EXPECT_EQ(client->GetBackBufferDepthSurface()->width, width);
        EXPECT_EQ(client->GetBackBufferDepthSurface()->height, height);
        EXPECT_EQ(client->GetActiveRenderTargetWidth(), width);
        EXPECT_EQ(client->GetActiveRenderTargetHeight(), height);
    }
    // Only the size is taken over; the client's record must still lead to the same real surface.
    EXPECT_EQ(client->GetRealSurfaceOf(client->GetBackBufferColorSurface()), Real()->GetBackBufferColorSurface());
    EXPECT_EQ(Real()->ownerViolations.load(), 0);
}

// A recorded chunk is drawn through the handle the real buffer gave the
// worker's chunk, not the client's own: a buffer that checks its handles
// draws what a direct caller's draws.
TEST_F(GfxDeviceClientThread, RecordedChunksDrawThroughTheRealBuffersHandle)
{
    // Makes an indexed chunk drawn whole, the same chunk drawn in two ranges, and a chunk with
    // vertices only. The same function feeds the direct device and the client.
    const auto script = [](GfxDevice& d)
    {
        VertexChannelsInfo layout = {};
        VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
        DynamicGeometryBuffer& buffer = *d.GetDynamicGeometryBuffer();
        DynamicGeometryChunk chunk;
        ASSERT_TRUE(buffer.GetChunk(12, 4, 6, kPrimitiveTriangles, chunk));
        std::memset(chunk.vertices, 7, 12 * 4);
        for (uint16_t i = 0; i < 6; ++i)
            chunk.indices[i] = static_cast<uint16_t>(i % 4);
        buffer.ReleaseChunk(chunk, 4, 6);
        buffer.DrawChunk(chunk, 0x1, 0x1, declaration, nullptr, 0);
        DrawBufferRange ranges[2];
        ranges[0].indexCount = 3;
        ranges[1].firstIndexByte = 6;
        ranges[1].indexCount = 3;
        buffer.DrawChunk(chunk, 0x1, 0x1, declaration, ranges, 2);
        ASSERT_TRUE(buffer.GetChunk(16, 3, 0, kPrimitiveTriangles, chunk));
        std::memset(chunk.vertices, 9, 16 * 3);
        buffer.ReleaseChunk(chunk, 3, 0);
        buffer.DrawChunk(chunk, 0x1, 0x1, declaration, nullptr, 0);
    };
    RealTestDevice direct(17);
    // Set before the script's first use of dynamic geometry, since the buffer is made then and its
    // kind cannot change later.
    direct.pooledGeometry = true;
    script(direct);
    const std::vector<std::string> directDraws = direct.Calls("DrawBuffers");
    // Three DrawChunk calls give three DrawBuffers lines, the two ranges going out in one of them.
    // The check also keeps the comparison from passing with two empty lists.
    ASSERT_EQ(directDraws.size(), 3u);

    ASSERT_NE(Make(kThreaded), nullptr);
    Real()->pooledGeometry = true;
    script(*client);
    Sync();
    // Makes sure the test did what it is for: with the plain test buffer every handle would be
    // taken and the comparison would prove little.
    ASSERT_NE(dynamic_cast<DynamicGeometryBufferPooled*>(Real()->GetDynamicGeometryBuffer()), nullptr);
    EXPECT_EQ(Real()->Calls("DrawBuffers"), directDraws);
    EXPECT_EQ(Real()->ownerViolations.load(), 0);
}

// A recorded chunk drawn after a later chunk's release still draws its own
// vertices (a line's chunk, made while culling, drawn after a sprite's).
TEST_F(GfxDeviceClientThread, AnEarlierRecordedChunkDrawsAfterALaterOnesRelease)
{
    // Releases a 12-byte chunk and then a 16-byte one, and draws them in the opposite order. A
    // replay that remembered only the latest chunk would draw the second one twice.
    const auto script = [](GfxDevice& d)
    {
        VertexChannelsInfo layout = {};
        VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
        DynamicGeometryBuffer& buffer = *d.GetDynamicGeometryBuffer();
        DynamicGeometryChunk first, second;
        ASSERT_TRUE(buffer.GetChunk(12, 4, 0, kPrimitiveTriangles, first));
        std::memset(first.vertices, 7, 12 * 4);
        buffer.ReleaseChunk(first, 4, 0);
        ASSERT_TRUE(buffer.GetChunk(16, 3, 0, kPrimitiveTriangles, second));
        std::memset(second.vertices, 9, 16 * 3);
        buffer.ReleaseChunk(second, 3, 0);
        buffer.DrawChunk(second, 0x1, 0x1, declaration, nullptr, 0);
        buffer.DrawChunk(first, 0x1, 0x1, declaration, nullptr, 0);
    };
    // Each draw's stream (its stride) and first vertex and count.
    const auto drawn = [](const RealTestDevice& device)
    {
        std::vector<std::string> draws = device.drawnStreams;
        // Streams and ranges are kept in two lists of the real device that run in step, one entry
        // for each draw here; the second condition stops at the shorter list.
        for (size_t i = 0; i < device.drawnRanges.size() && i < draws.size(); ++i)
            draws[i] += " from " + std::to_string(device.drawnRanges[i].firstVertex) + " count " +
                        std::to_string(device.drawnRanges[i].vertexCount);
        return draws;
    };
    RealTestDevice direct(17);
    direct.pooledGeometry = true;
    script(direct);
    const std::vector<std::string> directDraws = drawn(direct);
    ASSERT_EQ(directDraws.size(), 2u);
    // Without a difference between the two draws, a swap of the chunks could not be seen in the
    // comparison below.
    ASSERT_NE(directDraws[0], directDraws[1]);

    ASSERT_NE(Make(kThreaded), nullptr);
    Real()->pooledGeometry = true;
    script(*client);
    Sync();
    EXPECT_EQ(drawn(*Real()), directDraws);
}

// Dynamic-geometry jobs (a particle system's, scheduled while culling) are
// drawn without being finished first, and other geometry asks for a chunk
// while they are pending: the client finishes them as the API devices'
// pooled buffer does, so their chunk is released (its data recorded) before
// its draw and the next chunk is given. Both chunks' handles hold for their
// frame only.
TEST_F(GfxDeviceClientThread, DynamicGeometryJobsDrawWithoutBeingFinishedFirst)
{
    const auto script = [](GfxDevice& d)
    {
        VertexChannelsInfo layout = {};
        VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
        DynamicGeometryBuffer& buffer = *d.GetDynamicGeometryBuffer();
        // Fills each request with its vertex count plus one, so the two jobs leave 5s and 4s. The
        // modulo keeps every index within the vertices of its own request.
        const auto fill = [](DynamicGeometryRequest* request)
        {
            std::memset(request->vertices, static_cast<int>(request->vertexCount + 1),
                        size_t(request->vertexCount) * request->stride);
            for (uint32_t i = 0; i < request->indexCount; ++i)
                request->indices[i] = static_cast<uint16_t>(i % request->vertexCount);
        };
        // Round 0 draws while the jobs are pending, round 1 asks for another chunk while they are.
        // Each of the two must finish the jobs by itself.
        for (int round = 0; round < 2; ++round)
        {
            DynamicGeometryRequest requests[2];
            requests[0].vertexCount = 4;
            requests[0].stride = 12;
            requests[0].indexCount = 6;
            requests[1].vertexCount = 3;
            requests[1].stride = 12;
            requests[1].indexCount = 3;
            DynamicGeometryChunk scheduled;
            d.ScheduleDynamicGeometryJobs(fill, nullptr, nullptr, requests, 2, kPrimitiveTriangles, scheduled);
            // The handle is already valid while the jobs may still be running, because the room is
            // reserved when they are scheduled.
            EXPECT_TRUE(buffer.ValidateHandle(scheduled)) << round;
            DynamicGeometryChunk other;
            // First round: the jobs' chunk drawn at once; second: another
            // chunk asked for before it.
            if (round == 0)
                buffer.DrawChunk(scheduled, 0x1, 0x1, declaration, nullptr, 0);
            ASSERT_TRUE(buffer.GetChunk(16, 3, 0, kPrimitiveTriangles, other)) << round;
            EXPECT_TRUE(buffer.ValidateHandle(other)) << round;
            std::memset(other.vertices, 9 + round, 16 * 3);
            buffer.ReleaseChunk(other, 3, 0);
            if (round == 1)
                buffer.DrawChunk(scheduled, 0x1, 0x1, declaration, nullptr, 0);
            buffer.DrawChunk(other, 0x1, 0x1, declaration, nullptr, 0);
            // Moving to the next frame number ends the life of this round's chunks, so both
            // handles must be refused from here on.
            d.AdvanceDynamicGeometryFrame(buffer.GetFrame() + 1);
            EXPECT_FALSE(buffer.ValidateHandle(scheduled)) << round;
            EXPECT_FALSE(buffer.ValidateHandle(other)) << round;
        }
    };
    RealTestDevice direct(17);
    direct.pooledGeometry = true;
    script(direct);
    const std::vector<std::string> directDraws = direct.Calls("DrawBuffers");
    // Two rounds with two draws each.
    ASSERT_EQ(directDraws.size(), 4u);

    // With a thread the jobs and the replay run side by side; without one every finish has to come
    // from the client, which makes a forgotten one visible.
    for (uint32_t flags : {static_cast<uint32_t>(kThreaded), static_cast<uint32_t>(kRecordWithoutThread)})
    {
        SCOPED_TRACE(flags);
        ASSERT_NE(Make(flags), nullptr);
        Real()->pooledGeometry = true;
        script(*client);
        Sync();
        EXPECT_EQ(Real()->Calls("DrawBuffers"), directDraws);
        EXPECT_EQ(Real()->drawnStreams, direct.drawnStreams);
        EXPECT_EQ(Real()->ownerViolations.load(), 0);
        Destroy();
    }
}

// --- Pacing ----------------------------------------------------------------------

// A frame that ended without a present (a minimised window) gives the next
// begin no present to wait for: it waits until the worker has begun the
// frame instead, so the client stays as close to the device as with
// presents, however long presents stay off.
TEST_F(GfxDeviceClientThread, FramesWithoutAPresentKeepTheClientAtMostOneFrameAhead)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    Sync();
    // Written while the worker is idle after the wait, since the flag is a plain bool that the
    // worker reads.
    Real()->slowBeginFrame = true;
    for (int frame = 1; frame <= 8; ++frame)
    {
        client->BeginFrame();
        // The first begin follows no earlier frame, so there is nothing it has to wait for and its
        // count is left unchecked.
        if (frame > 1)
        {
            // Equal, not merely at least: the worker has finished this very begin, and no later
            // one has been recorded yet. As the begin is slow, a client that did not wait would
            // read a smaller number.
            EXPECT_EQ(Real()->begunFrames.load(), frame) << frame;
        }
        client->SetViewport(Rectf(0, 0, 1, 1));
        client->EndFrame();
    }
    Sync();
    EXPECT_EQ(Real()->Calls("PresentFrame").size(), 0u);
}

TEST_F(GfxDeviceClientThread, TwoPresentsWithoutBeginFrameSignalOnce)
{
    // Nothing runs until Sync, so both presents are recorded before the first is replayed and the
    // result does not depend on timing.
    ASSERT_NE(Make(kRecordWithoutThread), nullptr);
    client->BeginFrame();
    client->EndFrame();
    client->PresentFrame();
    client->PresentFrame();
    Sync();
    EXPECT_EQ(Real()->Calls("PresentFrame").size(), 2u);
    EXPECT_EQ(client->GetWorker()->GetPresentedCount(), 2);
    // Takes the signal to show that it is there, then tries again to show that there is no second
    // one. It is put back below because the next BeginFrame waits for it.
    EXPECT_TRUE(client->GetWorker()->TryTakeSignal(0));
    EXPECT_FALSE(client->GetWorker()->TryTakeSignal(0)) << "only the first present signals";
    client->GetWorker()->ReleaseSignal(0);
    client->BeginFrame(); // waits once for the pending present
    client->EndFrame();
    client->PresentFrame();
    Sync();
    EXPECT_TRUE(client->GetWorker()->TryTakeSignal(0)) << "after BeginFrame the next present signals again";
}

// The cached swap-chain index comes from the worker, never from the real
// device while the worker replays on it: the begin after a presented frame
// reads the index without waiting for the worker to replay the begin, so
// the worker may be inside a slow frame begin meanwhile. The device counts
// every read of the index off the thread that owns it.
TEST_F(GfxDeviceClientThread, SwapChainIndexIsReadWithoutTouchingTheWorkersDevice)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    Sync();
    Real()->slowBeginFrame = true;
    const float color[4] = {0, 0, 0, 1};
    for (int frame = 0; frame < 200; ++frame)
    {
        client->BeginFrame();
        client->Clear(1, color, 1.0f, 0);
        client->EndFrame();
        // At frame 3 the worker has moved the index by 4 begins and 1 present, which gives 5. The
        // begin just recorded is not counted, as it may still be running. At frame 7 it is 8
        // begins, the extra begin of frame 3 and 2 presents: 11.
        if (frame % 4 == 3)
        {
            client->PresentFrame();
            client->BeginFrame();
            // Each frame's begin and present moved the buffer on, and the
            // present was waited for: the index after it.
            EXPECT_EQ(client->GetCurrentSwapChainBufferIndex(), (frame + 1) + 2 * ((frame + 1) / 4) - 1) << frame;
            client->EndFrame();
        }
    }
    // Two presents a frame: only the first is waited for, so the next frame
    // begins while the worker is inside the second (slow) one, which moves
    // the buffer on at its end. The index never goes back.
    Sync();
    // Changed only after the wait above, while the worker is idle; both flags are plain members
    // that it reads.
    Real()->slowBeginFrame = false;
    Real()->slowPresent = true;
    int32_t seen = client->GetCurrentSwapChainBufferIndex();
    for (int frame = 0; frame < 20; ++frame)
    {
        client->BeginFrame();
        // An exact value cannot be asked for here, because the second present may or may not have
        // ended. What has to hold is that the index never falls.
        EXPECT_GE(client->GetCurrentSwapChainBufferIndex(), seen) << frame;
        seen = client->GetCurrentSwapChainBufferIndex();
        client->EndFrame();
        client->PresentFrame();
        client->PresentFrame();
    }
    Sync();
    // The real subject of the test: not one read of the index may have come from a thread that did
    // not own the device.
    EXPECT_EQ(Real()->ownerViolations.load(), 0);
}

TEST_F(GfxDeviceClientThread, SlowPresentsKeepTheClientAtMostOneFrameAhead)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    Sync();
    Real()->slowPresent = true;
    for (int frame = 1; frame <= 8; ++frame)
    {
        client->BeginFrame();
        // When frame n begins, the present of frame n - 1 must be done: the third begin, for
        // example, needs at least two. The worker may not be further than that, so the check is a
        // lower bound.
        EXPECT_GE(client->GetWorker()->GetPresentedCount(), frame - 1) << frame;
        client->SetViewport(Rectf(0, 0, 1, 1));
        client->EndFrame();
        client->PresentFrame();
    }
    Sync();
}

// Static because the hook is a captureless function and has to find the current mode by itself.
int32_t& FullscreenMode()
{
    static int32_t mode = 1;
    return mode;
}
int& PumpingWaits()
{
    static int count = 0;
    return count;
}

TEST_F(GfxDeviceClientThread, MessagePumpingWaitOnlyForWindowedDirect3D)
{
    GfxDeviceHooks hooks = {};
    hooks.getD3D11FullscreenMode = [] { return FullscreenMode(); };
    hooks.waitPumpingMessages = [](Semaphore* semaphore)
    {
        ++PumpingWaits();
        // The hook takes the place of the client's own wait, so it must really take the signal;
        // returning early would let the client run ahead.
        semaphore->WaitForSignal();
    };
    SetGfxDeviceHooks(&hooks);
    struct Case
    {
        int32_t renderer;
        int32_t mode;
        int pumping;
    };
    // Renderers 2 and 18 pump while the mode is 0. Renderer 2 in mode 1 and renderer 17 in either
    // case use the plain wait.
    for (const Case& c : {Case{2, 0, 1}, Case{18, 0, 1}, Case{2, 1, 0}, Case{17, 0, 0}})
    {
        SCOPED_TRACE(std::to_string(c.renderer) + " mode " + std::to_string(c.mode));
        FullscreenMode() = c.mode;
        PumpingWaits() = 0;
        ASSERT_NE(Make(kThreaded, c.renderer), nullptr);
        client->BeginFrame();
        client->EndFrame();
        client->PresentFrame();
        // This is the begin with a present to wait for; the first one has none, so the expected
        // number of pumping waits is at most one.
        client->BeginFrame();
        client->EndFrame();
        EXPECT_EQ(PumpingWaits(), c.pumping);
        Destroy();
    }
}

// --- CPU fences -------------------------------------------------------------------

TEST_F(GfxDeviceClientThread, FencesWithoutAWorkerThreadAreZero)
{
    ASSERT_NE(Make(kForwarding), nullptr);
    // With calls passed straight on there is nothing to wait for, so no fence number is used up
    // either.
    EXPECT_EQ(client->InsertCPUFence(), 0u);
    EXPECT_EQ(client->GetNextCPUFence(), 0u);
    client->WaitOnCPUFence(0);
    // A number that was never given out must return at once as well: without a worker nobody would
    // ever complete it.
    client->WaitOnCPUFence(17);
}

TEST_F(GfxDeviceClientThread, FenceWaitReturnsAfterEverythingBeforeItRan)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    // Zero names no fence. The wait returns although no fence has been inserted yet.
    client->WaitOnCPUFence(0);
    for (int i = 0; i < 300; ++i)
        client->SetViewport(Rectf(0, 0, 1, static_cast<float>(i)));
    const uint32_t fence = client->InsertCPUFence();
    EXPECT_EQ(fence, 1u);
    client->WaitOnCPUFence(fence);
    // Read without another wait: the fence was recorded behind the 300 commands, so its completion
    // means that all of them have run.
    EXPECT_EQ(Real()->Calls("SetViewport").size(), 300u);
}

// Commands published in batches are held back until a batch gathers; every
// wait of the client must hand them over first. Without a worker thread the
// replay reads only what was published, so a wait that forgot would hang or
// miss the commands.
TEST_F(GfxDeviceClientThread, CommandsHeldInABatchReachTheWorkerAtEveryWait)
{
    struct Wait
    {
        const char* name;
        void (*wait)(GfxDeviceClient& client);
        // Without a worker thread no fence is given out, so waiting on one would say nothing about
        // the stream.
        bool needsThread;
    };
    const Wait waits[] = {
        {"finish", [](GfxDeviceClient& c) { c.FinishRendering(); }, false},
        {"present",
         [](GfxDeviceClient& c)
         {
             // The present alone does not wait; it is the begin after it that does, and that has
             // to publish the commands before it.
             c.PresentFrame();
             c.BeginFrame();
         },
         false},
        {"fence", [](GfxDeviceClient& c) { c.WaitOnCPUFence(c.InsertCPUFence()); }, true},
    };
    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t flags : {static_cast<uint32_t>(kThreaded), static_cast<uint32_t>(kRecordWithoutThread)})
    {
        for (const Wait& wait : waits)
        {
            if (wait.needsThread && flags != kThreaded)
                continue;
            SCOPED_TRACE(std::string(wait.name) + " flags=" + std::to_string(flags));
            ASSERT_NE(Make(flags), nullptr);
            for (uint32_t i = 0; i < 3; ++i)
                client->Clear(1u, color, 1.0f, i);
            wait.wait(*client);
            // No Sync in front of this on purpose: it would publish the commands itself and hide a
            // wait that did not.
            EXPECT_EQ(Real()->Calls("Clear").size(), 3u);
            Destroy();
        }
    }
}

// A command that is not published by itself still reaches a worker that went
// to sleep for want of data: it is published as it is recorded.
TEST_F(GfxDeviceClientThread, UnpublishedCommandsReachASleepingWorker)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    Sync();
    CrossThreadStreamBuffer* ring = client->GetCommandStream();
    // The worker sleeps once its spin over the empty ring ends.
    bool published = false;
    // The moment at which the worker falls asleep cannot be seen from here, so the test keeps
    // recording one command at a time until one is published. Up to 5000 tries with a pause of a
    // millisecond leave it ample time.
    for (int attempt = 0; attempt < 5000 && !published; ++attempt)
    {
        client->SetViewport(Rectf(0.0f, 0.0f, 8.0f, static_cast<float>(attempt)));
        // Equal positions mean that nothing is held back: the command just recorded is visible to
        // the worker.
        published = ring->GetPublishedWritePosition() == ring->GetWritePosition();
        if (!published)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(published);
}

TEST_F(GfxDeviceClientThread, FenceNumbersSkipZeroAndKeepOrderAcrossTheSignBoundary)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    LogCapture logs;
    // The number after -1 would be 0, which means no fence, so it is skipped and the next one is
    // 1.
    client->StartCPUFencesAt(-1);
    EXPECT_EQ(client->GetNextCPUFence(), 1u);
    EXPECT_EQ(client->InsertCPUFence(), 1u);
    client->WaitOnCPUFence(1);

    // The next two numbers are 0x7fffffff and 0x80000000. Read as signed, the second is the
    // smallest value there is, so a plain signed comparison would put it before the first.
    client->StartCPUFencesAt(0x7ffffffe);
    const uint32_t below = client->InsertCPUFence();
    const uint32_t above = client->InsertCPUFence();
    EXPECT_EQ(below, 0x7fffffffu);
    EXPECT_EQ(above, 0x80000000u);
    client->WaitOnCPUFence(above);
    // An older fence after a newer one: it is already done, and must be seen as done rather than
    // as one still to come.
    client->WaitOnCPUFence(below);
    EXPECT_EQ(logs.Count("CPU fence is invalid or very old!"), 0);
    // This number was never inserted. Waiting for it would not end, so it is reported once and the
    // call returns.
    client->WaitOnCPUFence(above + 1);
    EXPECT_EQ(logs.Count("CPU fence is invalid or very old!"), 1) << "ahead of the last one: no wait";
}

// --- Property sheets ----------------------------------------------------------------

// A sheet of every kind, seeded; `instances` elements in its matrix array.
ShaderPropertySheet* MakeSheet(float seed, int32_t instances)
{
    // The caller owns the sheet and deletes it under the same label. The ids follow the seed: seed
    // 2 gives texture 42 and buffer 72.
    ShaderPropertySheet* sheet = ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    sheet->SetFloat(kSheetFloat, seed);
    const Vector4f colors[3] = {{seed, 1, 2, 3}, {4, seed, 5, 6}, {7, 8, seed, 9}};
    sheet->SetArrayProperty(kSheetColors, kShaderPropertyVector, colors, 3);
    std::vector<Matrix4x4f> matrices(static_cast<size_t>(instances));
    // Every float of every matrix gets its own value, counted on from the seed, so a lost or moved
    // matrix cannot look right.
    for (int32_t i = 0; i < instances; ++i)
        for (int32_t e = 0; e < 16; ++e)
            matrices[size_t(i)].m_Data[e] = seed + float(i * 16 + e);
    sheet->SetArrayProperty(kSheetMatrices, kShaderPropertyMatrix, matrices.data(), instances);
    sheet->SetTextureId(kSheetTexture, TextureID(40 + int32_t(seed)), 2);
    sheet->SetBuffer(kSheetBuffer, ComputeBufferID(70 + int32_t(seed)));
    return sheet;
}

void ExpectSameValues(const TestGfxDevice::SheetCopy& got, const TestGfxDevice::SheetCopy& want)
{
    // A different length ends the helper here, before the loop below would index past the shorter
    // list.
    ASSERT_EQ(got.values.size(), want.values.size());
    for (size_t i = 0; i < want.values.size(); ++i)
    {
        EXPECT_EQ(got.values[i].name, want.values[i].name) << i;
        EXPECT_EQ(got.values[i].kind, want.values[i].kind) << i;
        EXPECT_EQ(got.values[i].count, want.values[i].count) << i;
        EXPECT_EQ(got.values[i].floats, want.values[i].floats) << i;
    }
}

// Each sheet is released right after its call, before the worker runs: the
// real device still gets every value, in order, as a direct call gives them.
TEST_F(GfxDeviceClientThread, SheetsReachTheRealDeviceWithTheirValuesAfterTheCallerReleasesThem)
{
    for (uint32_t flags : {static_cast<uint32_t>(kThreaded), static_cast<uint32_t>(kForwarding),
                           static_cast<uint32_t>(kRecordWithoutThread)})
    {
        SCOPED_TRACE("flags=" + std::to_string(flags));
        ASSERT_NE(Make(flags), nullptr);
        // Drops the calls made during creation, so the log holds the sheets alone.
        Sync();
        Real()->log.clear();
        // The reference device reads each sheet during the call, while it is alive, and shows what
        // the client has to deliver later.
        TestGfxDevice direct;
        struct Call
        {
            bool instanceData;
            float seed;
            int32_t instances;
        };
        // The last one carries 1023 matrices (64 KB).
        const Call calls[] = {{true, 1, 2}, {false, 2, 1}, {false, 3, 4}, {true, 4, 1023}};
        for (const Call& call : calls)
        {
            ShaderPropertySheet* sheet = MakeSheet(call.seed, call.instances);
            // The same sheet goes to both devices, so a difference in the results can only come
            // from the recording.
            call.instanceData ? direct.SetInstanceData(*sheet) : direct.ApplyPropertySheet(*sheet);
            call.instanceData ? client->SetInstanceData(*sheet) : client->ApplyPropertySheet(*sheet);
            // Overwritten and released before the worker reads it.
            sheet->SetFloat(kSheetFloat, -1.0f);
            // The client may not keep a pointer to the sheet: in the mode without a thread,
            // nothing has been replayed when it is deleted.
            ORVEX_DELETE(sheet, kMemShader);
        }
        // An empty sheet is forwarded as one.
        ShaderPropertySheet empty(kMemShader);
        direct.ApplyPropertySheet(empty);
        client->ApplyPropertySheet(empty);

        EXPECT_EQ(RealLog(), direct.log);
        // Two of the four calls carry instance data; the other two and the empty sheet make the
        // three applied ones.
        ASSERT_EQ(Real()->instanceUploads.size(), 2u);
        ASSERT_EQ(Real()->appliedSheets.size(), 3u);
        for (size_t i = 0; i < 2; ++i)
            ExpectSameValues(Real()->instanceUploads[i], direct.instanceUploads[i]);
        for (size_t i = 0; i < 3; ++i)
            ExpectSameValues(Real()->appliedSheets[i], direct.appliedSheets[i]);
        EXPECT_EQ(Real()->instanceUploads[1].Find(kSheetMatrices)->count, 1023);
        // The seeds of the applied sheets are 2 and 3, so the ids are 40 and 70 plus the seed; the
        // last pair is that of the empty sheet.
        const std::vector<std::pair<TextureID, ComputeBufferID>> bindings = {{42, 72}, {43, 73}, {0, 0}};
        EXPECT_EQ(Real()->appliedBindings, bindings);
        EXPECT_EQ(Real()->ownerViolations.load(), 0);
        Destroy();
    }
}

// --- The stream under load -----------------------------------------------------------

TEST_F(GfxDeviceClientThread, TwentyMegabyteUploadPassesThroughTheRing)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    // More than twice the size of the ring, so the client has to send the data in pieces and wait
    // for the worker to make room. A wait without handing over the earlier pieces would never end.
    std::vector<uint8_t> texels = Bytes(20u << 20, 8);
    client->UploadTexture2D(9, 2, texels.data(), texels.size(), 2048, 2560, 4, 1, 0);
    char expected[96];
    // The size and the checksum come first in the log line, so comparing the beginning covers the
    // data and leaves out the remaining arguments.
    std::snprintf(expected, sizeof(expected), "UploadTexture2D(id=9, dim=2, size=%zu, sum=%08x", texels.size(),
                  TestGfxDevice::Checksum(texels.data(), texels.size()));
    const std::vector<std::string> uploads = [&]
    {
        Sync();
        return Real()->Calls("UploadTexture2D");
    }();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].rfind(expected, 0), 0u) << uploads[0];
}

TEST_F(GfxDeviceClientThread, RingFilledWithoutPublishingKeepsMoving)
{
    ASSERT_NE(Make(kThreaded), nullptr);
    Sync();
    // Stops the device from storing a log line for each of the calls that follow; they are only
    // counted. Set while the worker is idle.
    Real()->countOnly = true;
    const size_t before = Real()->loggedCalls;
    // Small unpublished commands: 20 bytes each, well past 8 MB.
    const int kSmall = 600000;
    // 600000 commands of 20 bytes are 12 million bytes, so the ring has to wrap and the writer has
    // to wait at least once.
    for (int i = 0; i < kSmall; ++i)
        client->SetViewport(Rectf(0, 0, 1, 1));
    // Fewer than 128 large ones: each SetTextures unit is 1.2 MB.
    std::vector<TextureBinding> bindings(100000, TextureBinding{1, 0, 0, 0});
    // 20 units of 100000 bindings with 12 bytes each are 24 MB. Each must fit the ring in one
    // piece, and the client has to publish before it waits for room.
    for (int i = 0; i < 20; ++i)
        client->SetTextures(0, static_cast<int32_t>(bindings.size()), bindings.data());
    Sync();
    // The extra 1 is the FinishRendering of the wait itself.
    EXPECT_EQ(Real()->loggedCalls - before, static_cast<size_t>(kSmall + 20 + 1));
}
} // namespace

// --- Display lists ------------------------------------------------------------

// A program stage's layout and a changing (global) sheet; the pack is
// prepared for recording from that sheet, so every value is patched.
class GfxDisplayListThread : public GfxDeviceClientThread
{
protected:
    void SetUp() override
    {
        GfxDeviceClientThread::SetUp();
        InstallShadersWiring();
        // The name map serves the whole process, so only the first test that needs it sets it up.
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
        // The values are packed without gaps: the float at 0, three weights from 4 to 16, the
        // vector from 16 to 32, and two matrices from 32 to 160.
        layout.AddVectorParam("_Scale", 0, 0, 0, 1, -1, nullptr);
        layout.AddVectorParam("_Weights", 4, 3, 0, 1, -1, nullptr);
        layout.AddVectorParam("_Tint", 16, 0, 0, 4, -1, nullptr);
        layout.AddMatrixParam("_Mats", 32, 2, 0, 4, 4, -1, nullptr);
        layout.AddTextureParam("_MainTex", 2, 5, 2, nullptr);
        layout.AddBufferParam("_Data", 1, 0, nullptr);
        // Has to follow the last parameter, since the size is worked out from all that were added.
        layout.CalculateValuesBufferSize();
    }
    void TearDown() override
    {
        // This thread's device is the client, so the pointer is cleared before the base fixture
        // deletes it.
        SetGfxDeviceForCurrentThread(nullptr);
        GfxDeviceClientThread::TearDown();
    }
    // A client that is also this thread's device (lists are called on it).
    GfxDeviceClient* MakeCurrent(uint32_t flags, int32_t renderer = 17)
    {
        GfxDeviceClient* made = Make(flags, renderer);
        // Call on a list takes no device: it goes to the device of the calling thread, which is
        // why the client has to be set here.
        SetGfxDeviceForCurrentThread(made);
        return made;
    }
    static int32_t Id(const char* name) { return InternShaderPropertyName(name); }
    // A full sheet whose values all derive from `base`.
    static void Fill(ShaderPropertySheet& sheet, float base)
    {
        // Marks the values as changing, so that the recording notes where each one goes and every
        // call of the list can write its own. With base 10 the weights are 11, 12, 13, the texture
        // is 40 and the buffer 0x10a.
        sheet.SetValuesMayChangeAfterRecording(true);
        sheet.SetFloat(Id("_Scale"), base);
        const float weights[3] = {base + 1, base + 2, base + 3};
        sheet.SetArrayProperty(Id("_Weights"), kShaderPropertyFloat, weights, 3);
        sheet.SetVector(Id("_Tint"), Vector4f(base, base, base, base));
        // Both start as identity and differ in one element, so swapped or repeated matrices are
        // noticed.
        Matrix4x4f mats[2];
        mats[0].m_Data[12] = base;
        mats[1].m_Data[13] = base;
        sheet.SetArrayProperty(Id("_Mats"), kShaderPropertyMatrix, mats, 2);
        sheet.SetTextureId(Id("_MainTex"), 30 + static_cast<int32_t>(base), 2);
        sheet.SetBuffer(Id("_Data"), 0x100 + static_cast<int32_t>(base));
    }
    // The pack prepared for recording from `sheet`.
    ShaderParameterPack* Prepare(const ShaderPropertySheet& sheet)
    {
        ShaderParameterPack* pack = ORVEX_NEW(ShaderParameterPack, kMemGfxDevice);
        ShaderParameterPack::Stage& stage = pack->BeginStage(0);
        bool patched = false;
        // Packs the values as they are now and notes in stage.patches where each has to be
        // replaced later. The pack is returned with one reference, which the caller releases.
        layout.PrepareValuesRecording(nullptr, &sheet, stage.values, stage.patches, patched);
        EXPECT_TRUE(patched);
        // The fixture keeps its own copy, because ValueIn needs the offsets long after the pack is
        // gone.
        patches.assign(stage.patches.begin(), stage.patches.end());
        return pack;
    }
    // The bytes the real device got for stage 0 at its `call`th apply.
    std::vector<uint8_t> Applied(size_t call) const
    {
        // Too few applies give an empty result, which ends as a failed check in ValueIn and not as
        // a read past the end.
        return call < Real()->appliedValues.size() ? Real()->appliedValues[call][0] : std::vector<uint8_t>();
    }
    // `count` elements of `size` bytes of the value named `name` in packed bytes.
    std::vector<uint8_t> ValueIn(const std::vector<uint8_t>& bytes, const char* name, size_t size) const
    {
        // The offsets come from the recording, so the search does not repeat the packing rules.
        // For the weights, size 4 and 3 elements give the 12 bytes at their offset. A value that
        // would reach past the end is treated as not packed.
        for (const PreparedValuePatch& patch : patches)
            if (patch.name == Id(name) && size_t(patch.outputOffset) + size * patch.elementCount <= bytes.size())
                return std::vector<uint8_t>(bytes.begin() + patch.outputOffset,
                                            bytes.begin() + patch.outputOffset + size * patch.elementCount);
        ADD_FAILURE() << name << " not packed";
        return {};
    }
    // Records viewport, the pack, a draw and the stencil bits 5.
    GfxDisplayList* Record(const ShaderPropertySheet& recordedWith, const ShaderPropertySource* firstCall,
                           bool* result = nullptr)
    {
        EXPECT_TRUE(client->BeginRecording());
        client->SetViewport(Rectf(1, 2, 3, 4));
        ShaderParameterPack* pack = Prepare(recordedWith);
        client->ApplyShaderParameters(pack);
        // Given up during the recording: the list must hold what it needs of the pack by itself.
        pack->Release();
        client->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        client->SetExtraStencilRefBits(5);
        GfxDisplayList* list = nullptr;
        // EndRecording runs the commands once with the values of firstCall. The list comes back
        // through the pointer, which stays null if none was made; otherwise the caller has to
        // release it.
        const bool ended = client->EndRecording(&list, firstCall);
        if (result != nullptr)
            *result = ended;
        return list;
    }
    static std::vector<uint8_t> Floats(std::initializer_list<float> values)
    {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    }

    GpuProgramParamLayout layout;
    std::vector<PreparedValuePatch> patches;
};

namespace
{
const std::vector<std::string> kRecordedCalls = {"SetViewport(1, 2, 3, 4)", "ApplyShaderParameters",
                                                 "DrawNullGeometry"};

// The real log without the pack checksums, so replays of one list compare.
std::vector<std::string> CallNames(const std::vector<std::string>& log)
{
    // The checksum in such a line depends on the values, which differ on each call of a list, so
    // only the name is kept. Other lines stay whole, so the viewport's numbers are still compared.
    std::vector<std::string> names;
    for (const std::string& line : log)
        names.push_back(line.rfind("ApplyShaderParameters", 0) == 0
                            ? "ApplyShaderParameters"
                            : (line.rfind("DrawNullGeometry", 0) == 0 ? "DrawNullGeometry" : line));
    return names;
}
} // namespace

TEST_F(GfxDisplayListThread, RecordingRunsOnceAtTheEndAndEachCallReplaysWithItsOwnValues)
{
    for (uint32_t flags : {static_cast<uint32_t>(kThreaded), static_cast<uint32_t>(kForwarding),
                           static_cast<uint32_t>(kRecordWithoutThread)})
    {
        SCOPED_TRACE("flags=" + std::to_string(flags));
        ASSERT_NE(MakeCurrent(flags), nullptr);
        Sync();
        Real()->log.clear();
        Real()->appliedValues.clear();
        // Four sheets with different bases. The one used for recording has base 1, which must
        // never reach the real device: the first run already takes the values of the sheet given
        // at the end.
        ShaderPropertySheet recorded, first, second, third;
        Fill(recorded, 1);
        Fill(first, 10);
        Fill(second, 20);
        Fill(third, 30);
        bool ended = false;
        GfxDisplayList* list = Record(recorded, &first, &ended);
        EXPECT_TRUE(ended);
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(client->IsRecording());
        // Exactly one run so far, made by the end of the recording, although nobody has called the
        // list yet.
        EXPECT_EQ(CallNames(RealLog()), kRecordedCalls);
        Real()->log.clear();

        // Two calls before the worker runs, then the stencil bits of the list.
        client->SetExtraStencilRefBits(9);
        const size_t before = Real()->log.size();
        EXPECT_EQ(list->Call(&second), 5);
        // Passing calls on directly leaves nothing to wait for, so the lines must be there
        // already. In the recording modes they come later, so they are not checked at this point.
        if (flags == kForwarding)
        {
            EXPECT_EQ(Real()->log.size(), before + kRecordedCalls.size()) << "replayed within the call";
        }
        EXPECT_EQ(list->Call(&third), 5);
        // The 9 set before the calls is replaced: a call leaves the bits of the list behind on the
        // client, without waiting for the replay.
        EXPECT_EQ(client->GetExtraStencilRefBits(), 5);
        std::vector<std::string> expected = kRecordedCalls;
        expected.insert(expected.end(), kRecordedCalls.begin(), kRecordedCalls.end());
        EXPECT_EQ(CallNames(RealLog()), expected);

        ASSERT_EQ(Real()->appliedValues.size(), 3u);
        // The run at the end of the recording has base 10 and the two calls 20 and 30. Both calls
        // were made before a wait, so each must have kept its own values.
        const float bases[3] = {10, 20, 30};
        for (size_t call = 0; call < 3; ++call)
        {
            const float b = bases[call];
            const std::vector<uint8_t> bytes = Applied(call);
            EXPECT_EQ(ValueIn(bytes, "_Scale", 4), Floats({b})) << call;
            EXPECT_EQ(ValueIn(bytes, "_Weights", 4), Floats({b + 1, b + 2, b + 3})) << call;
            EXPECT_EQ(ValueIn(bytes, "_Tint", 16), Floats({b, b, b, b})) << call;
            TextureBinding binding;
            const std::vector<uint8_t> texture = ValueIn(bytes, "_MainTex", sizeof(TextureBinding));
            ASSERT_EQ(texture.size(), sizeof(binding));
            // Copied out because packed bytes have no alignment to rely on. The texture id follows
            // the sheet, while the units 2 and 5 come from the layout and stay the same.
            std::memcpy(&binding, texture.data(), sizeof(binding));
            EXPECT_EQ(binding.textureId, 30 + static_cast<int32_t>(b));
            EXPECT_EQ(binding.textureUnit, 2);
            EXPECT_EQ(binding.samplerUnit, 5);
            const std::vector<uint8_t> buffer = ValueIn(bytes, "_Data", 8);
            uint64_t handle = 0;
            std::memcpy(&handle, buffer.data(), 8);
            EXPECT_EQ(handle, 0x100u + static_cast<uint64_t>(b));
        }
        list->Release();
        EXPECT_EQ(Real()->ownerViolations.load(), 0);
        Destroy();
    }
}

TEST_F(GfxDisplayListThread, MissingValuesAreFilledWithTheDefaults)
{
    ASSERT_NE(MakeCurrent(kThreaded), nullptr);
    ShaderPropertySheet recorded, partial;
    Fill(recorded, 1);
    partial.SetValuesMayChangeAfterRecording(true);
    // One weight where the layout has room for three, and below one matrix for two: the rest of
    // each array has to be filled in, not left with what the recording held.
    const float oneWeight = 4.0f;
    partial.SetArrayProperty(Id("_Weights"), kShaderPropertyFloat, &oneWeight, 1);
    Matrix4x4f one;
    one.m_Data[12] = 8;
    partial.SetArrayProperty(Id("_Mats"), kShaderPropertyMatrix, &one, 1);
    // The first run uses the partial sheet, and the call after it passes no sheet at all.
    GfxDisplayList* list = Record(recorded, &partial);
    ASSERT_NE(list, nullptr);
    list->Call(nullptr);
    Sync();
    ASSERT_EQ(Real()->appliedValues.size(), 2u);
    Matrix4x4f identity;
    for (size_t call = 0; call < 2; ++call)
    {
        SCOPED_TRACE(call == 0 ? "partial sheet" : "no sheet");
        const std::vector<uint8_t> bytes = Applied(call);
        EXPECT_EQ(ValueIn(bytes, "_Scale", 4), Floats({0}));
        // The partial sheet gives 4, 0, 0: the one value it has, then zeros. Without a sheet all
        // three are 0.
        EXPECT_EQ(ValueIn(bytes, "_Weights", 4), Floats({call == 0 ? 4.0f : 0.0f, 0, 0}));
        EXPECT_EQ(ValueIn(bytes, "_Tint", 16), Floats({kShaderDefaultVector[0], kShaderDefaultVector[1],
                                                       kShaderDefaultVector[2], kShaderDefaultVector[3]}));
        std::vector<uint8_t> mats(128);
        // The first matrix comes from the partial sheet, or is identity without one. The second is
        // identity in both cases, not zero.
        std::memcpy(mats.data(), (call == 0 ? one : identity).m_Data, 64);
        std::memcpy(mats.data() + 64, identity.m_Data, 64);
        EXPECT_EQ(ValueIn(bytes, "_Mats", 64), mats);
        // An absent texture leaves the whole binding zero, the units from the layout included.
        EXPECT_EQ(ValueIn(bytes, "_MainTex", sizeof(TextureBinding)), std::vector<uint8_t>(sizeof(TextureBinding)));
        EXPECT_EQ(ValueIn(bytes, "_Data", 8), std::vector<uint8_t>(8));
    }
    list->Release();
}

TEST_F(GfxDisplayListThread, ResourceCommandsMakeARecordingRunOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(GfxDeviceClient&)> command;
    };
    // Texture memory the caller owns and frees itself: the client copies
    // the bytes and must leave the block alone.
    uint8_t* handedOver = nullptr;
    // The lambda takes the pointer by reference, because a new block is allocated for every round
    // of the loop below.
    const Case cases[] = {
        // 1 MB handed over: copied into the recording (never by pointer, never
        // chunked); the caller's copy stays the caller's (checked below).
        {"texture upload",
         [&handedOver](GfxDeviceClient& c) { c.UploadTexture2D(40, 2, handedOver, 1 << 20, 512, 512, 4, 1, 1); }},
        {"texture copy", [](GfxDeviceClient& c) { c.CopyTexture(40, 41); }},
        {"program destruction",
         [](GfxDeviceClient& c)
         {
             const uint8_t source[4] = {1, 2, 3, 4};
             c.DestroyGpuProgram(c.CreateGpuProgram(15, source, sizeof(source), nullptr));
         }},
        {"compute buffer data",
         [](GfxDeviceClient& c)
         {
             const uint8_t data[16] = {};
             c.SetComputeBufferData(3, data, sizeof(data), 0);
         }},
        {"compute program", [](GfxDeviceClient& c) { c.CreateComputeProgram(nullptr, 0); }},
        {"debug name", [](GfxDeviceClient& c) { c.SetTextureName(40, "name"); }},
    };
    for (uint32_t flags : {static_cast<uint32_t>(kThreaded), static_cast<uint32_t>(kForwarding)})
    {
        ASSERT_NE(MakeCurrent(flags), nullptr);
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::string(test.name) + " flags=" + std::to_string(flags));
            Sync();
            Real()->log.clear();
            // Allocated before the memory is measured, so the figure taken below includes this
            // block.
            handedOver = HandedOver(1 << 20, 3);
            AllocatorBase* textures = GetMemoryManager().GetAllocator(kMemTexture);
            const size_t textureBytes = textures->GetAllocatedMemorySize();
            ASSERT_TRUE(client->BeginRecording());
            client->SetViewport(Rectf(5, 6, 7, 8));
            test.command(*client);
            // Starts as a non-null value that no list could have, so the check below proves that
            // EndRecording writes the null.
            GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
            // False means that there is no list to call again; the commands themselves still run
            // once, as the viewport below shows.
            EXPECT_FALSE(client->EndRecording(&list, nullptr));
            EXPECT_EQ(list, nullptr);
            // The one run is recorded like any other call of a list.
            Sync();
            EXPECT_EQ(Real()->Calls("SetViewport"), (std::vector<std::string>{"SetViewport(5, 6, 7, 8)"}));
            if (std::string(test.name) == "texture upload")
            {
                std::vector<uint8_t> expected(1 << 20);
                for (size_t i = 0; i < expected.size(); ++i)
                    expected[i] = static_cast<uint8_t>(3 + i);
                char line[128];
                // Built from the known pattern and not from the block, so a client that changed
                // the caller's bytes would be noticed too.
                std::snprintf(line, sizeof(line), "UploadTexture2D(id=40, dim=2, size=%d, sum=%08x", 1 << 20,
                              TestGfxDevice::Checksum(expected.data(), expected.size()));
                const std::vector<std::string> uploads = Real()->Calls("UploadTexture2D");
                ASSERT_EQ(uploads.size(), 1u);
                EXPECT_EQ(uploads[0].rfind(line, 0), 0u) << uploads[0];
            }
            // Freeing the block would lower the figure by 1 MB. The allowance of half a megabyte
            // covers other allocations changing meanwhile, yet is too small to hide that.
            EXPECT_GT(textures->GetAllocatedMemorySize() + (1 << 19), textureBytes)
                << "the caller's block was freed by the client";
            // Every case frees its block here, also those that never used it.
            ORVEX_FREE(kMemTexture, handedOver);
        }
        Destroy();
    }
}

TEST_F(GfxDisplayListThread, ProgramCreationWhileRecordingReachesTheWorkerAtOnce)
{
    GetGraphicsCaps().d3d11FeatureLevelClass = 4;
    ASSERT_NE(MakeCurrent(kThreaded, kGfxRendererD3D11), nullptr);
    ASSERT_TRUE(client->BeginRecording());
    const uint8_t source[4] = {1, 2, 3, 4};
    // The caller needs the program now, so the creation cannot wait in the recording. It goes
    // around it to the worker, which is why the list below stays usable.
    GpuProgram* program = client->CreateGpuProgram(15, source, sizeof(source), nullptr);
    EXPECT_NE(program, nullptr);
    EXPECT_EQ(Real()->Calls("CreateGpuProgram").size(), 1u) << "created before the recording ends";
    client->SetViewport(Rectf(1, 1, 1, 1));
    GfxDisplayList* list = nullptr;
    EXPECT_TRUE(client->EndRecording(&list, nullptr));
    ASSERT_NE(list, nullptr);
    list->Call(nullptr);
    Sync();
    EXPECT_EQ(Real()->Calls("CreateGpuProgram").size(), 1u) << "replays create nothing";
    // Once at the end of the recording and once for the call.
    EXPECT_EQ(Real()->Calls("SetViewport(1, 1, 1, 1)").size(), 2u);
    list->Release();
    // Destroyed outside a recording, since doing it inside one would make that recording run only
    // once.
    client->DestroyGpuProgram(program);
}

TEST_F(GfxDisplayListThread, PendingCallsKeepTheListAlive)
{
    ASSERT_NE(MakeCurrent(kThreaded), nullptr);
    ShaderPropertySheet sheet;
    Fill(sheet, 1);
    GfxDisplayList* list = Record(sheet, &sheet);
    ASSERT_NE(list, nullptr);
    // With this the test has one reference and the creator another; each pending call has to add
    // its own.
    list->AddRef(); // the test's own look at the count
    for (int i = 0; i < 3; ++i)
        list->Call(&sheet);
    // The calls may still be waiting in the stream. Had they taken no reference, only the test's
    // own would keep the list alive here.
    list->Release(); // the creator's
    Sync();
    // Read after the wait, when the replays are over: of all the references only the test's is
    // left.
    EXPECT_EQ(list->GetRefCount(), 1) << "every pending replay dropped its reference";
    list->Release();
}

TEST_F(GfxDisplayListThread, NestingDeeperThanFourLevelsIsSkipped)
{
    for (uint32_t flags : {static_cast<uint32_t>(kThreaded), static_cast<uint32_t>(kForwarding)})
    {
        SCOPED_TRACE("flags=" + std::to_string(flags));
        ASSERT_NE(MakeCurrent(flags), nullptr);
        // Level n sets a viewport of width n, then calls level n - 1.
        std::vector<GfxDisplayList*> lists;
        LogCapture capture;
        for (int level = 1; level <= 5; ++level)
        {
            ASSERT_TRUE(client->BeginRecording());
            client->SetViewport(Rectf(0, 0, static_cast<float>(level), 1));
            // Called while the next list is being recorded, so the call becomes part of that list
            // instead of running now.
            if (!lists.empty())
                lists.back()->Call(nullptr);
            GfxDisplayList* list = nullptr;
            Real()->log.clear();
            ASSERT_TRUE(client->EndRecording(&list, nullptr));
            lists.push_back(list);
            Sync();
            // Level 3, for example, sets the widths 3, 2 and 1. Level 5 would be five deep, so the
            // innermost list is left out and four viewports remain.
            EXPECT_EQ(Real()->Calls("SetViewport").size(), static_cast<size_t>(level < 5 ? level : 4))
                << "level " << level;
        }
        const std::vector<std::string> messages = capture.Get();
        // Only the run of the fifth level goes too deep, so there is one message for each mode.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m)
                                { return m.find("nested deeper than 4 levels") != std::string::npos; }),
                  1);
        EXPECT_EQ(Real()->Calls("SetViewport(0, 0, 1, 1)").size(), 0u) << "the fifth level is skipped";
        for (GfxDisplayList* list : lists)
            list->Release();
        Destroy();
    }
}

// --- Graphics jobs ------------------------------------------------------------------

namespace
{
// Static so that the captureless hook can read it and a test can switch jobs off while the client
// exists.
bool& GraphicsJobsOn()
{
    static bool on = false;
    return on;
}

// A render job: its index, what it records and, optionally, the number of
// jobs that must have finished before it records (to finish in reverse).
struct TestJob : GfxDeviceAsyncContext
{
    // The index appears as the x of each viewport and as the fill of the geometry, which tells the
    // jobs apart on the real device.
    int32_t index = 0;
    int32_t waitFor = 0;
    int32_t viewports = 1;
    int32_t bindings = 0;
    // Upload payloads: inline (up to half a block) or chunked.
    std::vector<size_t> uploads;
    // One chunk of three 12-byte vertices filled with the job's index.
    bool geometry = false;
    // Shared by all jobs of one test. Null means that the job does not wait and is not counted.
    std::atomic<int32_t>* finished = nullptr;
    GfxDevice* recordedOn = nullptr;
    int32_t completions = 0;
    int32_t Complete() override
    {
        // Counts the calls so that a test can ask for exactly one completion of each job.
        ++completions;
        return 0;
    }
};

void RecordTestJob(GfxDeviceAsyncContext* context, void*)
{
    TestJob& job = *static_cast<TestJob*>(context);
    // Jobs with waitFor above 0 hold their thread. With two workers, jobs 0 and 1 could take both
    // while 2 and 3 had not started, so a waiting job runs others instead of only sleeping.
    while (job.finished != nullptr && job.finished->load() < job.waitFor)
        if (!ExecuteOneJob())
            std::this_thread::yield();
    GfxDevice& device = GetGfxDevice();
    job.recordedOn = &device;
    // Each job changes the cull mode, so a job that started from its predecessor's state, or a
    // main stream that did not set its own again, would show 0.
    device.SetForceCullMode(0);
    for (int32_t i = 0; i < job.viewports; ++i)
        device.SetViewport(Rectf(static_cast<float>(job.index), static_cast<float>(i), 1, 1));
    if (job.bindings > 0)
    {
        // One unit larger than a block.
        std::vector<TextureBinding> bindings(job.bindings, TextureBinding{7, 1, 2, 3});
        // The vector dies at the end of this block, before the worker replays, so the bindings
        // have to be copied into the job's stream.
        device.SetTextures(0, job.bindings, bindings.data());
    }
    for (size_t size : job.uploads)
    {
        // The seed comes from the size, so a test can build the same bytes again from the size
        // alone.
        const std::vector<uint8_t> bytes = Bytes(size, static_cast<uint8_t>(size));
        device.UploadTextureSubData2D(50, bytes.data(), bytes.size(), 0, 0, 0, 4, 4, 4);
    }
    if (job.geometry)
    {
        DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
        DynamicGeometryChunk chunk;
        if (buffer.GetChunk(12, 4, 0, kPrimitiveTriangles, chunk))
        {
            // Index plus one, so that no job writes zeros, which untouched memory could hold as
            // well.
            std::memset(chunk.vertices, job.index + 1, 12 * 3);
            buffer.ReleaseChunk(chunk, 3, 0);
            buffer.DrawChunk(chunk, 0x1, 0x1, nullptr, nullptr, 0);
        }
    }
    // Comes after the last command of the job: whoever waits for this count may rely on the
    // recording being complete.
    if (job.finished != nullptr)
        job.finished->fetch_add(1);
}
} // namespace

class GfxJobsDeviceThread : public GfxDeviceClientThread
{
protected:
    void SetUp() override
    {
        GfxDeviceClientThread::SetUp();
        GraphicsJobsOn() = true;
        GfxDeviceHooks hooks = {};
        hooks.shadingContextGraphicsJobs = [] { return GraphicsJobsOn(); };
        SetGfxDeviceHooks(&hooks);
        CreateJobSystem("Gfx Jobs", "Worker Thread", 2);
        // The baseline is taken before the client exists, so blocks that earlier tests left
        // allocated do not disturb the comparisons.
        startBlocks = GetGfxJobBlockCounters();
        ASSERT_NE(Make(kThreaded), nullptr);
        // ExecuteAsync can run jobs inline on the calling thread, and those look up the device of
        // that thread.
        SetGfxDeviceForCurrentThread(client);
    }
    void TearDown() override
    {
        // Jobs may still be recording, so they are waited for first. Job devices go next, as they
        // share the worker of the client that the base fixture then deletes.
        client->SyncAsyncJobs();
        DestroyGfxJobsDevices();
        SetGfxDeviceForCurrentThread(nullptr);
        GfxDeviceClientThread::TearDown();
    }
    // Runs the jobs through ExecuteAsync and waits until the worker replayed
    // everything.
    void Execute(std::vector<TestJob>& jobs)
    {
        std::vector<GfxDeviceAsyncContext*> contexts;
        for (TestJob& job : jobs)
            contexts.push_back(&job);
        client->ExecuteAsync(static_cast<int32_t>(contexts.size()), &RecordTestJob, contexts.data(), nullptr, nullptr);
        // Two waits for two things: the first for the jobs to be recorded, the second for the
        // worker to have replayed them. The contexts are locals of this function and must outlive
        // the jobs.
        client->SyncAsyncJobs();
        Sync();
    }
    // The x of every viewport the real device got (-1 for the main thread's).
    std::vector<int> ViewportOwners() const
    {
        std::vector<int> owners;
        for (const std::string& line : Real()->Calls("SetViewport("))
        {
            float x = 0;
            std::sscanf(line.c_str(), "SetViewport(%f", &x);
            // A run of equal values counts once: viewports with x 0, 0, 0, 1, 1 give 0, 1. A job
            // whose commands were split up by another's would therefore appear twice.
            if (owners.empty() || owners.back() != static_cast<int>(x))
                owners.push_back(static_cast<int>(x));
        }
        return owners;
    }

    GfxJobBlockCounters startBlocks{};
};

TEST_F(GfxJobsDeviceThread, JobsReplayInSubmissionOrderEvenWhenTheyFinishInReverse)
{
    // State of the main client set before the jobs: each job has to start with it, and it has to
    // be back in force after them.
    client->SetForceCullMode(2);
    client->SetSRGBWrite(true);
    // The viewports with x 100 and 200 mark the main thread's commands before and after the jobs.
    client->SetViewport(Rectf(100, 0, 1, 1));
    std::atomic<int32_t> finished{0};
    std::vector<TestJob> jobs(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        jobs[i].index = i;
        jobs[i].waitFor = 3 - i; // job 3 records first, job 0 last
        jobs[i].finished = &finished;
        jobs[i].viewports = 3;
    }
    jobs[2].viewports = 0; // records nothing of its own: still ends its stream
    Execute(jobs);
    client->SetViewport(Rectf(200, 0, 1, 1));
    Sync();
    // Job 2 has no viewport and leaves no mark, but the jobs behind it must still follow: a stream
    // without commands may not hold up the rest.
    EXPECT_EQ(ViewportOwners(), (std::vector<int>{100, 0, 1, 3, 200}));
    for (const TestJob& job : jobs)
    {
        EXPECT_EQ(job.completions, 1);
        ASSERT_NE(job.recordedOn, nullptr);
        EXPECT_NE(job.recordedOn, client) << "each job records into a job device";
    }
    // Each job starts from the main client's state, and the main stream sets
    // it again after the jobs.
    const std::vector<std::string> culls = Real()->Calls("SetForceCullMode");
    ASSERT_FALSE(culls.empty());
    // The jobs themselves set the mode to 0, so the last value shows that the main stream put its
    // own back.
    EXPECT_EQ(culls.back(), "SetForceCullMode(2)");
    EXPECT_EQ(Real()->Calls("SetSRGBWrite").back(), "SetSRGBWrite(1)");
    // The main thread's own, one at the start of each job, one after the jobs.
    EXPECT_EQ(std::count(culls.begin(), culls.end(), "SetForceCullMode(2)"), 1 + 4 + 1);
    EXPECT_EQ(Real()->ownerViolations.load(), 0);
}

TEST_F(GfxJobsDeviceThread, NoJobsOrJobsOffRecordNoJobStream)
{
    // No jobs, no contexts: the call returns 0 and must not take a job device for it.
    EXPECT_EQ(client->ExecuteAsync(0, &RecordTestJob, nullptr, nullptr, nullptr), 0);
    Sync();
    EXPECT_EQ(GetGfxJobsDeviceCount(false) + GetGfxJobsDeviceCount(true), 0);

    // The hook is asked again for each call, so the switch takes effect on the client that already
    // exists.
    GraphicsJobsOn() = false;
    std::vector<TestJob> jobs(2);
    jobs[1].index = 1;
    Execute(jobs);
    for (const TestJob& job : jobs)
        EXPECT_EQ(job.recordedOn, client) << "run inline on the calling device";
    EXPECT_EQ(GetGfxJobsDeviceCount(false) + GetGfxJobsDeviceCount(true), 0);
    // Run one after the other on the calling thread, so the order is that of the submission
    // without further sorting.
    EXPECT_EQ(ViewportOwners(), (std::vector<int>{0, 1}));
}

TEST_F(GfxJobsDeviceThread, LongJobsContinueThroughBlocksAndGiveThemBack)
{
    std::vector<TestJob> jobs(2);
    jobs[0].viewports = 20000; // about three blocks of commands
    jobs[1].index = 1;
    jobs[1].bindings = 12000; // one unit of 144000 bytes: a piece of two blocks
    Execute(jobs);
    const std::vector<std::string> viewports = Real()->Calls("SetViewport(0, ");
    ASSERT_EQ(viewports.size(), 20000u);
    // The last one is checked by its number: a command lost or repeated at the border of two
    // blocks would shift it or change the count.
    EXPECT_EQ(viewports[19999], "SetViewport(0, 19999, 1, 1)");
    const std::vector<std::string> textures = Real()->Calls("SetTextures");
    ASSERT_EQ(textures.size(), 1u);
    // The first binding shows that the oversized unit starts in the right place, and the count
    // that it came through as one call.
    EXPECT_EQ(textures[0].rfind("SetTextures(stage=0, count=12000, {7 1 2}", 0), 0u) << textures[0].substr(0, 60);
    const GfxJobBlockCounters during = GetGfxJobBlockCounters();
    // Back at the baseline once the worker has read the streams, with the job devices still alive:
    // it is the replay that gives the blocks back.
    EXPECT_EQ(during.bytesInUse, startBlocks.bytesInUse);
}

TEST_F(GfxJobsDeviceThread, PayloadsCrossBlocksInlineAndChunked)
{
    std::vector<TestJob> jobs(1);
    jobs[0].viewports = 3000;                        // the first payload starts late in the first block
    jobs[0].uploads = {10000, 64000, 300000, 70000}; // the second overflows the first block
    Execute(jobs);
    const std::vector<std::string> uploads = Real()->Calls("UploadTextureSubData2D");
    ASSERT_EQ(uploads.size(), jobs[0].uploads.size());
    for (size_t i = 0; i < uploads.size(); ++i)
    {
        // The same size gives the same seed as in the job, so the expected bytes are made again
        // here and compared by checksum.
        const size_t size = jobs[0].uploads[i];
        const std::vector<uint8_t> bytes = Bytes(size, static_cast<uint8_t>(size));
        char prefix[96];
        std::snprintf(prefix, sizeof(prefix), "UploadTextureSubData2D(id=50, size=%zu, sum=%08x", size,
                      TestGfxDevice::Checksum(bytes.data(), bytes.size()));
        EXPECT_EQ(uploads[i].rfind(prefix, 0), 0u) << uploads[i];
    }
    const GfxJobBlockCounters during = GetGfxJobBlockCounters();
    EXPECT_EQ(during.bytesInUse, startBlocks.bytesInUse) << "every block came back";
    // Blocks in use and blocks allocated are different counts: returned blocks are kept for the
    // next job and stay allocated.
    EXPECT_GT(during.blocksAllocated, startBlocks.blocksAllocated);
    DestroyGfxJobsDevices();
    const GfxJobBlockCounters after = GetGfxJobBlockCounters();
    // Destroying the job devices frees the kept blocks too, which brings both counts back to the
    // baseline.
    EXPECT_EQ(after.blocksAllocated, startBlocks.blocksAllocated);
    EXPECT_EQ(after.bytesInUse, startBlocks.bytesInUse);
}

// Each job device records its chunks; the worker gets them from the real
// device's buffer and draws them in submission order, whatever order the
// jobs recorded in.
TEST_F(GfxJobsDeviceThread, JobDeviceChunksReachTheRealBufferInSubmissionOrder)
{
    Sync();
    // Cleared while the worker is idle, so the positions below count from the first job's draw.
    Real()->Geometry().draws.clear();
    std::atomic<int32_t> finished{0};
    std::vector<TestJob> jobs(3);
    for (int32_t i = 0; i < 3; ++i)
    {
        jobs[i].index = i;
        // Job 2 records first and job 0 last, the reverse of the order in which they must be
        // drawn.
        jobs[i].waitFor = 2 - i;
        jobs[i].finished = &finished;
        jobs[i].viewports = 0;
        jobs[i].geometry = true;
    }
    Execute(jobs);
    const auto& draws = Real()->Geometry().draws;
    ASSERT_EQ(draws.size(), 3u);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(draws[i].vertices, 3u);
        ASSERT_EQ(draws[i].vertexBytes.size(), 36u);
        // The first byte names the job: draw 0 has to hold 1, draw 1 has to hold 2, and draw 2 has
        // to hold 3.
        EXPECT_EQ(draws[i].vertexBytes[0], uint8_t(i + 1)) << "draw " << i;
    }
    EXPECT_EQ(Real()->Calls("GetChunk").size(), 3u);
}

TEST_F(GfxJobsDeviceThread, ReleasedDevicesAreReusedAndShareTheWorker)
{
    std::vector<TestJob> first(1), second(1);
    Execute(first);
    Execute(second);
    EXPECT_EQ(first[0].recordedOn, second[0].recordedOn) << "the released device is acquired again";
    // One idle device and none in use: the second job took the device of the first instead of
    // making another.
    EXPECT_EQ(GetGfxJobsDeviceCount(false), 1);
    EXPECT_EQ(GetGfxJobsDeviceCount(true), 0);

    GfxDeviceClient* device = AcquireGfxJobsDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsJobsDevice());
    EXPECT_EQ(device->GetWorker(), client->GetWorker()) << "no worker of its own";
    ReleaseGfxJobsDevice(device); // the main thread: stays in use
    EXPECT_EQ(GetGfxJobsDeviceCount(true), 1);
    // Also takes down the device that is still counted as in use, so nothing may touch that
    // pointer afterwards.
    DestroyGfxJobsDevices();
    EXPECT_EQ(GetGfxJobsDeviceCount(true) + GetGfxJobsDeviceCount(false), 0);
    // Destroying job devices sent no quit: the worker still replays.
    client->SetViewport(Rectf(300, 0, 1, 1));
    // If a job device had sent a quit to the shared worker when it was destroyed, this wait would
    // find nobody to answer it.
    Sync();
    EXPECT_EQ(Real()->Calls("SetViewport(300").size(), 1u);
}
