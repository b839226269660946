// Graphics jobs of the Direct3D 12 core device on Mesa's software device:
// ExecuteAsync of 8 jobs of 1,000 DrawNullGeometry calls each, every job on
// a context device of its own, with 1, 2 and 4 job workers, timed to the end
// of the last job's recording (the job fences), beside the floor: the same
// 8,000 draws recorded on the core device on the calling thread. Each
// iteration ends the frame and waits for the GPU (outside the timing) so
// that lists and upload memory come back and the software device's
// execution of the draws does not fall into the next iteration's timing.
// Target: at 4 workers at most 0.5x the floor's time (the recording spreads
// over the workers; the lists go to the queue as one submission).
//
// Read-back: ReadbackImage of a 256 x 256 RGBA8 target into RGBA32 pixels
// beside its floor, the same copy of the same resource with the same
// footprint recorded on a list of its own, executed on the direct queue,
// waited for on a fence and mapped, its rows copied out bottom row first.
// Target: at most 1.2x the floor (ReadbackImage's own cost is the full flush
// of what the device recorded before it).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
using namespace d3d12backend;

constexpr int kJobs = 8;
constexpr int kDrawsPerJob = 1000;
constexpr int kReadbackSize = 256;
constexpr int32_t kPositionsName = 9001;
constexpr int32_t kColorName = 9002;

void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

bool s_GraphicsJobs = false;

void Prepare()
{
    if (std::getenv("VK_ICD_FILENAMES") == nullptr)
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    static bool registered = false;
    if (!registered)
    {
        static const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        if (!d3d12kit::RegisterD3D12KitModules())
        {
            std::fprintf(stderr, "bench_d3d12_jobs: no vkd3d\n");
            std::exit(1);
        }
        registered = true;
    }
    ParseGfxDeviceArgs();
}

// The device (with or without graphics jobs), its programs and a square
// RGBA8 colour target (64 x 64 unless asked).
struct Scene
{
    GfxDeviceD3D12* core = nullptr;
    d3d12::Resource* texture = nullptr;
    D3D12RenderSurface surface;
    GpuProgram* programs[6] = {};
    GpuProgramParamLayout vertexLayout;
    GpuProgramParamLayout pixelLayout;
    const GpuProgramParamLayout* layouts[6] = {};

    bool Make(bool graphicsJobs, uint32_t size = 64)
    {
        Prepare();
        const GfxDeviceHooks saved = GetGfxDeviceHooks();
        GfxDeviceHooks hooks = saved;
        s_GraphicsJobs = graphicsJobs;
        hooks.getGraphicsJobs = [] { return s_GraphicsJobs; };
        SetGfxDeviceHooks(&hooks);
        core = static_cast<GfxDeviceD3D12*>(CreateGfxDeviceD3D12());
        SetGfxDeviceHooks(&saved);
        if (core == nullptr)
            return false;
        d3d12::ResourceDesc desc = {};
        desc.dimension = d3d12::kDimensionTexture2D;
        desc.width = desc.height = size;
        desc.depthOrArraySize = 1;
        desc.mipLevels = 1;
        desc.format = 28;
        desc.sampleDesc = {1, 0};
        desc.flags = d3d12::kResourceFlagAllowRenderTarget;
        const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, 0, 0, 1, 1};
        void* made = nullptr;
        GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, d3d12::kStateCommon, nullptr, d3d12::kIidResource,
                                                  &made);
        texture = static_cast<d3d12::Resource*>(made);
        core->GetSubmissionQueue().SetResourceState(texture, kD3D12StateCommon);
        std::memset(static_cast<void*>(&surface), 0, sizeof surface);
        surface.width = surface.height = static_cast<int32_t>(size);
        surface.samples = 1;
        surface.dimension = 2;
        surface.colorSurface = 1;
        surface.resource = texture;
        surface.viewDimension = 4;
        surface.format = surface.linearFormat = 28;
        surface.cubeFace = surface.depthSlice = -1;
        const uint8_t counts[5] = {0, 1, 0, 0, 0};
        const std::vector<uint8_t> vs = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteVertexIdTriangleProgram(), counts);
        const std::vector<uint8_t> ps =
            dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
        programs[1] = core->CreateGpuProgram(16, vs.data(), vs.size(), nullptr);
        programs[2] = core->CreateGpuProgram(18, ps.data(), ps.size(), nullptr);
        for (auto [layout, name, size] : {std::tuple{&vertexLayout, kPositionsName, 48},
                                          std::tuple{&pixelLayout, kColorName, 16}})
        {
            ConstantBufferParameter buffer;
            buffer.name = name;
            buffer.size = size;
            layout->constantBuffers.push_back(buffer);
        }
        layouts[1] = &vertexLayout;
        layouts[2] = &pixelLayout;
        const float positions[12] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, 0, 0.5f, 0, 1};
        const float color[4] = {1, 0.5f, 0.25f, 1};
        core->RegisterConstantBuffer(kPositionsName, 48, positions);
        core->RegisterConstantBuffer(kColorName, 16, color);
        Bind(*core);
        return programs[1] != nullptr && programs[2] != nullptr;
    }
    void Bind(GfxDeviceD3D12Base& device)
    {
        device.SetShadersMainThread(programs, layouts);
        RenderSurfaceHandle colors[1] = {&surface};
        device.SetRenderTargets(1, colors, nullptr, 0, -1, 0);
        device.SetViewport(Rectf(0, 0, 64, 64));
    }
    ~Scene()
    {
        if (core == nullptr)
            return;
        core->FinishRendering();
        core->SetShadersMainThread(nullptr, nullptr);
        core->GetSubmissionQueue().ForgetResourceState(texture);
        d3d12::ReleaseAndNull(texture);
        core->DestroyGpuProgram(programs[1]);
        core->DestroyGpuProgram(programs[2]);
        ORVEX_DELETE(core, kMemGfxDevice);
    }
};

struct DrawJob : GfxDeviceAsyncContext
{
};

void RecordDraws(GfxDeviceAsyncContext* context, void* userData)
{
    Scene& scene = *static_cast<Scene*>(userData);
    GfxDeviceD3D12Base& device = static_cast<GfxDeviceD3D12Base&>(*context->device);
    scene.Bind(device);
    for (int i = 0; i < kDrawsPerJob; ++i)
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
}

void Jobs_ExecuteAsync(benchmark::State& state)
{
    const bool ownJobs = !IsJobSystemCreated();
    if (ownJobs)
        CreateJobSystem("D3D12 Bench Jobs", "Worker Thread", static_cast<int>(state.range(0)));
    {
        Scene scene;
        if (!scene.Make(true))
        {
            state.SkipWithError("no Direct3D 12 device");
            return;
        }
        DrawJob jobs[kJobs];
        GfxDeviceAsyncContext* contexts[kJobs];
        for (int i = 0; i < kJobs; ++i)
            contexts[i] = &jobs[i];
        for (auto _ : state)
        {
            scene.core->ExecuteAsync(kJobs, &RecordDraws, contexts, &scene, nullptr);
            scene.core->SyncAsyncJobs();
            state.PauseTiming();
            scene.core->PresentFrame();
            scene.core->FinishRendering();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kJobs * kDrawsPerJob);
    }
    if (ownJobs)
        ShutdownJobSystem();
}
BENCHMARK(Jobs_ExecuteAsync)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same draws on the core device on this thread.
void Jobs_Floor(benchmark::State& state)
{
    Scene scene;
    if (!scene.Make(false))
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kJobs * kDrawsPerJob; ++i)
            scene.core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        state.PauseTiming();
        scene.core->PresentFrame();
        scene.core->FinishRendering();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kJobs * kDrawsPerJob);
}
BENCHMARK(Jobs_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
void ReadbackImage(benchmark::State& state, bool direct)
{
    // -force-gfx-direct: the lists go to the queue from this thread rather
    // than through the submission thread.
    const char* const directArgs[2] = {"bench_d3d12_jobs", "-force-gfx-direct"};
    const char* const plainArgs[1] = {"bench_d3d12_jobs"};
    if (direct)
        ParseCommonCommandLineOptions(2, directArgs);
    Scene scene;
    const bool made = scene.Make(false, kReadbackSize);
    ParseCommonCommandLineOptions(1, plainArgs);
    if (!made)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(kReadbackSize) * kReadbackSize * 4);
    for (auto _ : state)
    {
        if (!scene.core->ReadbackImage(0, 0, kReadbackSize, kReadbackSize, pixels.data(), kReadbackSize * 4,
                                       kTexFormatRGBA32))
        {
            state.SkipWithError("ReadbackImage failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
void Readback_Image(benchmark::State& state)
{
    ReadbackImage(state, false);
}
BENCHMARK(Readback_Image)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same without the submission thread: what its hand-over costs.
void Readback_ImageDirect(benchmark::State& state)
{
    ReadbackImage(state, true);
}
BENCHMARK(Readback_ImageDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the copy, the fence wait and the map through the kit, with a
// list, allocator and read-back buffer made once.
void Readback_Floor(benchmark::State& state)
{
    Scene scene;
    if (!scene.Make(false, kReadbackSize))
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    scene.core->FinishRendering();
    d3d12::Device* device = GetD3D12Device();
    d3d12::CommandQueue* queue = GetD3D12DirectQueue();
    constexpr uint32_t kPitch = kReadbackSize * 4;
    d3d12::ResourceDesc desc = {};
    desc.dimension = d3d12::kDimensionBuffer;
    desc.width = static_cast<uint64_t>(kPitch) * kReadbackSize;
    desc.height = 1;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.sampleDesc = {1, 0};
    desc.layout = d3d12::kLayoutRowMajor;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeReadback, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1,
                                        1};
    void* made = nullptr;
    device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc, d3d12::kStateCopyDest, nullptr,
                                    d3d12::kIidResource, &made);
    d3d12::Resource* buffer = static_cast<d3d12::Resource*>(made);
    void* allocatorMade = nullptr;
    device->CreateCommandAllocator(d3d12::kCommandListDirect, d3d12::kIidCommandAllocator, &allocatorMade);
    d3d12::CommandAllocator* allocator = static_cast<d3d12::CommandAllocator*>(allocatorMade);
    void* listMade = nullptr;
    if (allocator != nullptr)
        device->CreateCommandList(0, d3d12::kCommandListDirect, allocator, nullptr, d3d12::kIidGraphicsCommandList,
                                  &listMade);
    d3d12::GraphicsCommandList* list = static_cast<d3d12::GraphicsCommandList*>(listMade);
    if (buffer == nullptr || list == nullptr || queue == nullptr)
    {
        state.SkipWithError("no read-back objects");
        return;
    }
    list->Close();
    D3D12Fence fence(0);
    d3d12::TextureCopyLocation to = {};
    to.resource = buffer;
    to.type = d3d12::kCopyPlacedFootprint;
    to.placedFootprint = {0, {28, kReadbackSize, kReadbackSize, 1, kPitch}};
    d3d12::TextureCopyLocation from = {};
    from.resource = scene.texture;
    from.type = d3d12::kCopySubresourceIndex;
    from.subresourceIndex = 0;
    const d3d12::Box box = {0, 0, 0, kReadbackSize, kReadbackSize, 1};
    std::vector<uint8_t> pixels(static_cast<size_t>(kPitch) * kReadbackSize);
    for (auto _ : state)
    {
        allocator->Reset();
        list->Reset(allocator, nullptr);
        list->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
        list->Close();
        d3d12::CommandList* lists[1] = {list};
        queue->ExecuteCommandLists(1, lists);
        const uint64_t value = fence.NextValue();
        fence.Signal(value, queue);
        fence.Wait(value);
        void* data = nullptr;
        const d3d12::Range range = {0, static_cast<size_t>(kPitch) * kReadbackSize};
        if (!d3d12::Succeeded(buffer->Map(0, &range, &data)) || data == nullptr)
        {
            state.SkipWithError("no map");
            break;
        }
        // Rows arrive top first and go to the image from its bottom.
        for (int row = 0; row < kReadbackSize; ++row)
            std::memcpy(&pixels[static_cast<size_t>(kReadbackSize - 1 - row) * kPitch],
                        static_cast<const uint8_t*>(data) + static_cast<size_t>(row) * kPitch, kPitch);
        const d3d12::Range written = {0, 0};
        buffer->Unmap(0, &written);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    list->Release();
    allocator->Release();
    buffer->Release();
}
BENCHMARK(Readback_Floor)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
