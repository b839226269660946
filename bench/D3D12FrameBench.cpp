// Headless frames of the Direct3D 12 core device on Mesa's software device:
// one list with one clear of a 64 x 64 target, Flush, PresentFrame and the
// end of frame, with the submission thread and with "force-gfx-direct",
// beside the floor: the same work straight on the kit's objects (a clear,
// Close, ExecuteCommandLists, Signal, and a wait every third frame on the
// fence of the frame before last).
// Goal: the device's direct frame within 1.5x of the floor's. The threaded
// frame's extra cost is one stream write and one wake per command (three
// commands a frame: the lists, the present and the signal), read off the
// difference of the two device rows.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace
{
using namespace d3d12backend;

void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

// Can be called before each benchmark: modules are registered once per process, while the options
// are parsed again each time, so the direct and the threaded rows can run in one process.
void Prepare(bool direct)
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
            std::fprintf(stderr, "bench_d3d12_frame: no vkd3d\n");
            std::exit(1);
        }
        registered = true;
    }
    const char* argv[] = {"bench", "-force-gfx-direct"};
    // The count decides the mode: with 1 the parser sees only the program name, with 2 it also
    // sees the direct option. This comes before ParseGfxDeviceArgs, which is handed no arguments
    // itself.
    ParseCommonCommandLineOptions(direct ? 2 : 1, argv);
    ParseGfxDeviceArgs();
}

// A 64 x 64 render target and its view.
struct Target
{
    d3d12::Resource* texture = nullptr;
    d3d12::DescriptorHeap* heap = nullptr;
    d3d12::CpuDescriptorHandle view = {};

    // Makes the texture in the render-target state already, so both the device rows and the floor
    // can clear it without recording a transition of their own.
    explicit Target(d3d12::Device* device)
    {
        d3d12::ResourceDesc desc = {};
        desc.dimension = d3d12::kDimensionTexture2D;
        desc.width = 64;
        desc.height = 64;
        desc.depthOrArraySize = 1;
        desc.mipLevels = 1;
        desc.format = 28;
        desc.sampleDesc = {1, 0};
        desc.flags = d3d12::kResourceFlagAllowRenderTarget;
        const d3d12::HeapProperties heapProperties = {d3d12::kHeapTypeDefault, 0, 0, 1, 1};
        void* made = nullptr;
        device->CreateCommittedResource(&heapProperties, 0, &desc, d3d12::kStateRenderTarget, nullptr,
                                        d3d12::kIidResource, &made);
        texture = static_cast<d3d12::Resource*>(made);
        const d3d12::DescriptorHeapDesc heapDesc = {d3d12::kDescriptorHeapRtv, 1, 0, 0};
        device->CreateDescriptorHeap(&heapDesc, d3d12::kIidDescriptorHeap, &made);
        heap = static_cast<d3d12::DescriptorHeap*>(made);
        view = heap->GetCPUDescriptorHandleForHeapStart();
        device->CreateRenderTargetView(texture, nullptr, view);
    }
    // The owner must have waited for the GPU first, and the device must still exist. Both users
    // keep the target in an inner block for this, which ends before they tear the device down.
    ~Target()
    {
        d3d12::ReleaseAndNull(heap);
        d3d12::ReleaseAndNull(texture);
    }
};

const float kColor[4] = {0.25f, 0.5f, 1.0f, 1.0f};

void DeviceFrames(benchmark::State& state, bool direct)
{
    Prepare(direct);
    GfxDevice* made = CreateGfxDeviceD3D12();
    if (made == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    GfxDeviceD3D12* core = static_cast<GfxDeviceD3D12*>(made);
    {
        Target target(GetD3D12Device());
        // The texture was made outside the core device, so its starting state is given to the
        // submission queue. It is removed again below, before the texture is released.
        core->GetSubmissionQueue().SetResourceState(target.texture, kD3D12StateRenderTarget);
        for (auto _ : state)
        {
            // Fetched anew in each frame, because the Flush of the frame before has submitted the
            // earlier recording.
            D3D12CommandList* list = core->GetCurrentCommandList();
            // Tells this list the state the target is in, matching the queue's record, before the
            // clear is recorded directly on the kit's list that Begin returns. That clear bypasses
            // the core device's own target handling.
            list->SetResourceState(target.texture, kD3D12StateRenderTarget);
            list->Begin()->ClearRenderTargetView(target.view, kColor, 0, nullptr);
            core->Flush();
            core->PresentFrame();
        }
        // Submitted clears may still be using the target, so all rendering ends before its state
        // is forgotten and the block's end releases it.
        core->FinishRendering();
        core->GetSubmissionQueue().ForgetResourceState(target.texture);
    }
    ORVEX_DELETE(made, kMemGfxDevice);
    state.SetItemsProcessed(state.iterations());
}

void Frame_DeviceDirect(benchmark::State& state)
{
    DeviceFrames(state, true);
}
BENCHMARK(Frame_DeviceDirect)->Unit(benchmark::kMicrosecond);

void Frame_DeviceThreaded(benchmark::State& state)
{
    DeviceFrames(state, false);
}
BENCHMARK(Frame_DeviceThreaded)->Unit(benchmark::kMicrosecond);

void Frame_Floor(benchmark::State& state)
{
    // No core device is created here. Prepare is needed for the driver setting and the kit's
    // modules, and InitializeD3D12 then brings up just the device and queue, which ShutdownD3D12
    // takes down at the end.
    Prepare(true);
    if (!InitializeD3D12())
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    d3d12::Device* device = GetD3D12Device();
    d3d12::CommandQueue* queue = GetD3D12DirectQueue();
    {
        Target target(device);
        void* made = nullptr;
        // Three allocators with a list each, used in turn, so recording a frame need not wait for
        // the frame just submitted.
        d3d12::CommandAllocator* allocators[3] = {};
        d3d12::GraphicsCommandList* lists[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            device->CreateCommandAllocator(d3d12::kCommandListDirect, d3d12::kIidCommandAllocator, &made);
            allocators[i] = static_cast<d3d12::CommandAllocator*>(made);
            device->CreateCommandList(0, d3d12::kCommandListDirect, allocators[i], nullptr,
                                      d3d12::kIidGraphicsCommandList, &made);
            lists[i] = static_cast<d3d12::GraphicsCommandList*>(made);
            // Lists are created open, and the Reset at the start of each frame needs a closed one.
            lists[i]->Close();
        }
        device->CreateFence(0, 0, d3d12::kIidFence, &made);
        d3d12::Fence* fence = static_cast<d3d12::Fence*>(made);
        Semaphore event;
        uint64_t value = 0;
        for (auto _ : state)
        {
            // The value counts the frames submitted so far, so frames 0, 1, 2 and 3 use slots 0,
            // 1, 2 and 0.
            const int slot = static_cast<int>(value % 3);
            if (value >= 2 && value % 3 == 2 && fence->GetCompletedValue() < value - 1)
            {
                // Uses up signals left in the semaphore, so that the wait below ends only through
                // the completion requested after this loop.
                while (event.TryWaitForSignal())
                {
                }
                fence->SetEventOnCompletion(value - 1, &event);
                event.WaitForSignal();
            }
            allocators[slot]->Reset();
            lists[slot]->Reset(allocators[slot], nullptr);
            lists[slot]->ClearRenderTargetView(target.view, kColor, 0, nullptr);
            lists[slot]->Close();
            d3d12::CommandList* submitted[1] = {lists[slot]};
            queue->ExecuteCommandLists(1, submitted);
            // Incremented before it is signalled: the first frame signals 1, and the fence's
            // starting value of 0 means that no frame is done.
            queue->Signal(fence, ++value);
        }
        // The last frames may still be running when the timing loop ends. Waiting for the newest
        // value covers all of them, since the queue signals in order, and only then may the fence,
        // lists, allocators and target be released.
        if (fence->GetCompletedValue() < value)
        {
            fence->SetEventOnCompletion(value, &event);
            event.WaitForSignal();
        }
        fence->Release();
        for (int i = 0; i < 3; ++i)
        {
            lists[i]->Release();
            allocators[i]->Release();
        }
    }
    // Comes after the inner block, so the target has released its heap and texture while the
    // device was still up.
    ShutdownD3D12();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Frame_Floor)->Unit(benchmark::kMicrosecond);
} // namespace
