// Graphics jobs of the Direct3D 12 core device on Mesa's software device:
// ExecuteAsync of 8 jobs of 1,000 DrawNullGeometry calls each, every job on
// a context device of its own, with 1, 2 and 4 job workers, timed to the end
// of the last job's recording (the job fences), beside the floor: the same
// 8,000 draws recorded on the core device on the calling thread. Each
// iteration ends the frame (outside the timing) so that lists and upload
// memory come back.
// Target: at 4 workers at most 0.5x the floor's time (the recording spreads
// over the workers; the lists go to the queue as one submission).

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
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
using namespace d3d12backend;

constexpr int kJobs = 8;
constexpr int kDrawsPerJob = 1000;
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

// The device (with or without graphics jobs), its programs and a 64 x 64
// colour target.
struct Scene
{
    GfxDeviceD3D12* core = nullptr;
    d3d12::Resource* texture = nullptr;
    D3D12RenderSurface surface;
    GpuProgram* programs[6] = {};
    GpuProgramParamLayout vertexLayout;
    GpuProgramParamLayout pixelLayout;
    const GpuProgramParamLayout* layouts[6] = {};

    bool Make(bool graphicsJobs)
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
        desc.width = desc.height = 64;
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
        surface.width = surface.height = 64;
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
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kJobs * kDrawsPerJob);
}
BENCHMARK(Jobs_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
