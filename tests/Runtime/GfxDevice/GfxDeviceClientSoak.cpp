// Runs the threaded client device over the null device for many frames of
// mixed commands (state changes, draws, buffer writes, uploads of 20 MB
// through the 8 MB ring, fences, round trips, presents) and exits 0 when
// every frame went through; the CTest entry checks the console text.
// With "jobs" as the second argument, graphics jobs are on: every frame also
// records two render jobs through ExecuteAsync and calls a display list; at
// exit the job devices and their blocks are destroyed and the counters
// printed ("balanced" when every block and device is gone).

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GfxJobsDevices.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

namespace
{
// A render job: a few state changes and a draw on the job's device.
struct SoakJob : GfxDeviceAsyncContext
{
    int32_t frame = 0;
};

void RecordSoakJob(GfxDeviceAsyncContext* context, void*)
{
    // Answers the device set for the thread that runs the job, so the same function records into a
    // job device or, when run inline, into the caller's.
    GfxDevice& device = GetGfxDevice();
    const int32_t frame = static_cast<SoakJob*>(context)->frame;
    for (int draw = 0; draw < 8; ++draw)
    {
        device.SetViewport(Rectf(0, 0, static_cast<float>(frame & 0xFF), 480));
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    // A first argument that is not a number counts as 0 frames: setup and teardown still run and
    // the last line is still printed.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10000;
    const bool jobs = argc > 2 && std::strcmp(argv[2], "jobs") == 0;
    if (jobs)
    {
        // The hooks and the two worker threads are in place before the client device is made and
        // before a job is scheduled.
        GfxDeviceHooks hooks = {};
        hooks.getGraphicsJobs = [] { return true; };
        hooks.shadingContextGraphicsJobs = [] { return true; };
        SetGfxDeviceHooks(&hooks);
        CreateJobSystem("Soak Jobs", "Worker Thread", 2);
    }
    GfxDevice* device = CreateClientGfxDevice(kGfxRendererNull, 1);
    if (device == nullptr)
    {
        ConsolePrintf("no device\n");
        return 1;
    }
    SetGfxDeviceForCurrentThread(device);
    GfxDisplayList* list = nullptr;
    if (jobs)
    {
        ShaderParameterPack* pack = ORVEX_NEW(ShaderParameterPack, kMemGfxDevice);
        pack->BeginStage(0).values.resize_initialized(64);
        device->BeginRecording();
        device->SetViewport(Rectf(0, 0, 64, 64));
        device->ApplyShaderParameters(pack);
        device->DrawNullGeometry(kPrimitiveTriangles, 6, 1);
        device->EndRecording(&list, nullptr);
        // The list keeps what it needs of the pack, so this reference can go before the list is
        // called for the first time.
        pack->Release();
    }
    // These two contexts serve every frame. Their frame field is rewritten each time, which is
    // only sound because SyncAsyncJobs at the end of the loop waits for the jobs that read it.
    SoakJob soakJobs[2];
    GfxDeviceAsyncContext* contexts[2] = {&soakJobs[0], &soakJobs[1]};

    BlendStateDesc blends[2];
    // Makes the second description differ from the first, so the draws below switch between two
    // blend states.
    blends[1].renderTargets[0].dstBlend = 1;
    DepthStateDesc depth;
    RasterStateDesc raster;
    GfxBufferDesc desc;
    desc.size = 4096;
    GfxBuffer* vertices = device->CreateBuffer(desc, nullptr, 0);
    desc.size = 1024;
    desc.target = 1;
    GfxBuffer* indices = device->CreateBuffer(desc, nullptr, 0);
    VertexChannelsInfo layout = {};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    VertexStreamSource stream{vertices, 32};
    DrawBufferRange range;
    range.indexCount = 36;
    const TextureBinding bindings[2] = {{1, 0, 0, 0}, {2, 1, 1, 0}};
    // 20 MB is exactly 2048 * 2560 texels of 4 bytes, the size given to the upload below.
    std::vector<uint8_t> large(20u << 20, 0x5A);
    // 3000 bytes are 25 * 30 texels of 4 bytes.
    std::vector<uint8_t> small(3000, 0x33);
    const float color[4] = {0, 0, 0, 1};
    // Zero names no fence, so the wait in frame 0 returns at once.
    uint32_t fence = 0;

    for (int frame = 0; frame < frames; ++frame)
    {
        device->BeginFrame();
        device->Clear(7, color, 1.0f, 0);
        Matrix4x4f world;
        world.m_Data[12] = static_cast<float>(frame);
        for (int draw = 0; draw < 4; ++draw)
        {
            device->SetBlendState(device->CreateBlendState(blends[draw & 1]));
            device->SetDepthState(device->CreateDepthState(depth));
            device->SetRasterState(device->CreateRasterState(raster));
            device->SetWorldMatrix(world);
            device->SetViewport(Rectf(0, 0, 640, 480));
            device->SetScissorRect(Rectf(0, 0, 320, 240));
            device->SetTextures(0, 2, bindings);
            device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, 0x3);
        }
        device->DisableScissor();
        if (list != nullptr)
        {
            list->Call(nullptr);
            soakJobs[0].frame = soakJobs[1].frame = frame;
            device->ExecuteAsync(2, &RecordSoakJob, contexts, nullptr, nullptr);
        }
        // A null result means nothing was mapped, and then the write must not be ended either.
        if (void* mapped = device->BeginBufferWrite(vertices, 0, 256))
        {
            std::memset(mapped, frame & 0xFF, 256);
            device->EndBufferWrite(vertices, 256);
        }
        device->UploadTextureSubData2D(3, small.data(), small.size(), 0, 0, 0, 25, 30, 4);
        // Hits frames 1000, 3000, 5000 and so on: five large uploads in the default 10000 frames.
        if (frame % 2000 == 1000)
            device->UploadTexture2D(4, 2, large.data(), large.size(), 2048, 2560, 4, 1, 0);
        if (frame % 100 == 0)
        {
            // Waits for the fence set 100 frames earlier and then sets the next one, so the
            // recording stays a bounded distance ahead of the worker.
            device->WaitOnCPUFence(fence);
            fence = device->InsertCPUFence();
        }
        if (frame % 1000 == 999)
        {
            // The answer is written into a local, so this call has to wait for the worker: a full
            // round trip in the middle of a busy stream.
            int32_t info[2] = {};
            device->GetTextureRegionInfo(info, 3, 0);
        }
        device->EndFrame();
        device->PresentFrame();
        device->SyncAsyncJobs();
    }
    // Teardown order matters: pending work finishes, then buffers and list are given up, and the
    // second FinishRendering lets those deletions run while the device still exists.
    device->WaitOnCPUFence(fence);
    device->FinishRendering();
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
    if (list != nullptr)
        list->Release();
    device->FinishRendering();
    // Job devices use the client's worker, so they go before the client does.
    DestroyGfxJobsDevices();
    SetGfxDeviceForCurrentThread(nullptr);
    ORVEX_DELETE(device, kMemGfxDevice);
    if (jobs)
    {
        const GfxJobBlockCounters blocks = GetGfxJobBlockCounters();
        // False counts the idle job devices and true those in use; both must be zero for a
        // balanced result.
        const int32_t devices = GetGfxJobsDeviceCount(false) + GetGfxJobsDeviceCount(true);
        ConsolePrintf(
            "job blocks allocated=%d in use=%lld allocations=%d frees=%d job devices=%d%s\n", blocks.blocksAllocated,
            static_cast<long long>(blocks.bytesInUse), blocks.allocations, blocks.frees, devices,
            blocks.blocksAllocated == 0 && blocks.bytesInUse == 0 && blocks.allocations == blocks.frees && devices == 0
                ? " balanced"
                : "");
    }
    ConsolePrintf("soak done frames=%d\n", frames);
    return 0;
}
