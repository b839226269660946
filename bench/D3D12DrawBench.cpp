// Draws of the Direct3D 12 core device on Mesa's software device: 10,000
// DrawNullGeometry calls a frame with unchanged state and one constant
// buffer changing before every draw, recorded into a 64 x 64 target, beside
// the floor: the same 10,000 draws recorded straight on the kit's objects
// with the same root signature and pipeline state, one constant-buffer view
// written and one descriptor table set before each draw.
// Target: the device's CPU time per draw within 3x of the floor's. The
// device rebuilds every table at each draw by design (a fresh descriptor
// copy per bound view, the constant buffer's upload and view); the floor's
// row is that rule's lower bound.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
using namespace d3d12backend;

constexpr int kDraws = 10000;
constexpr int32_t kPositionsName = 9001;
constexpr int32_t kColorName = 9002;

// Drops win32::LoadLibrary's second argument, so the address of this function fits the
// one-argument load slot of D3DSystemModules. KitExport does the same for the export lookup.
void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

// Runs before each scene is made. The module registration happens once per process, while the
// device arguments are parsed on each call. When registration fails the whole process exits with
// 1, so no later benchmark starts without its modules.
void Prepare()
{
    // A driver list already in the environment wins. The variable has to be set before the Vulkan
    // loader is first used, because the loader reads it when it looks for drivers.
    if (std::getenv("VK_ICD_FILENAMES") == nullptr)
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    static bool registered = false;
    if (!registered)
    {
        // Static, so the address handed to SetD3DSystemModules stays valid after this function
        // returns.
        static const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        if (!d3d12kit::RegisterD3D12KitModules())
        {
            std::fprintf(stderr, "bench_d3d12_draws: no vkd3d\n");
            std::exit(1);
        }
        registered = true;
    }
    ParseGfxDeviceArgs();
}

// The device with its programs bound and a 64 x 64 colour target set.
struct Scene
{
    GfxDeviceD3D12* core = nullptr;
    d3d12::Resource* texture = nullptr;
    // SetRenderTargets is given the address of this member, so the surface lives as long as the
    // device that draws into it. The same holds for the two layouts below, whose addresses go to
    // SetShadersMainThread.
    D3D12RenderSurface surface;
    GpuProgram* vertex = nullptr;
    GpuProgram* pixel = nullptr;
    GpuProgramParamLayout vertexLayout;
    GpuProgramParamLayout pixelLayout;
    // Three vertices of four floats, 12 x 4 = 48 bytes, which is the size used for kPositionsName
    // in the layout, the registration and the lookup. DeviceFrame rewrites the first float before
    // each draw.
    float positions[12] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, 0, 0.5f, 0, 1};

    // Returns false when there is no device or when either program could not be made. A scene
    // without a device may still be destroyed, since the destructor stops at a null core.
    bool Make()
    {
        Prepare();
        core = static_cast<GfxDeviceD3D12*>(CreateGfxDeviceD3D12());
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
        // The texture was made directly on the kit's device, so the submission queue is told the
        // state it was created in. Transitions worked out from the tracked state then start from
        // the real one.
        core->GetSubmissionQueue().SetResourceState(texture, kD3D12StateCommon);
        // Clears the fields that are not set below. The cast to void* keeps the compiler from
        // warning about a memset over a class type.
        std::memset(static_cast<void*>(&surface), 0, sizeof surface);
        surface.width = surface.height = 64;
        surface.samples = 1;
        surface.colorSurface = 1;
        surface.resource = texture;
        surface.viewDimension = 4;
        surface.format = surface.linearFormat = 28;
        surface.cubeFace = surface.depthSlice = -1;
        const uint8_t counts[5] = {0, 1, 0, 0, 0};
        const std::vector<uint8_t> vs = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteVertexIdTriangleProgram(), counts);
        const std::vector<uint8_t> ps =
            dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
        vertex = core->CreateGpuProgram(16, vs.data(), vs.size(), nullptr);
        pixel = core->CreateGpuProgram(18, ps.data(), ps.size(), nullptr);
        // The tuples hold pointers to the layouts, so the push_back reaches the scene's own
        // members although each tuple is copied. Name and size have to match the
        // RegisterConstantBuffer calls below: 9001 with 48 bytes for the vertex program, 9002 with
        // 16 bytes for the pixel program.
        for (auto [layout, name, size] : {std::tuple{&vertexLayout, kPositionsName, 48},
                                          std::tuple{&pixelLayout, kColorName, 16}})
        {
            ConstantBufferParameter buffer;
            buffer.name = name;
            buffer.size = size;
            layout->constantBuffers.push_back(buffer);
        }
        const float color[4] = {1, 0.5f, 0.25f, 1};
        core->RegisterConstantBuffer(kPositionsName, 48, positions);
        core->RegisterConstantBuffer(kColorName, 16, color);
        // Programs and layouts are parallel arrays: index 1 holds the vertex program and its
        // layout, index 2 the pixel program and its layout.
        GpuProgram* programs[6] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
        const GpuProgramParamLayout* layouts[6] = {nullptr, &vertexLayout, &pixelLayout, nullptr, nullptr, nullptr};
        core->SetShadersMainThread(programs, layouts);
        RenderSurfaceHandle colors[1] = {&surface};
        core->SetRenderTargets(1, colors, nullptr, 0, -1, 0);
        core->SetViewport(Rectf(0, 0, 64, 64));
        return vertex != nullptr && pixel != nullptr;
    }
    // One frame of draws through the device.
    void DeviceFrame()
    {
        // Found once, outside the draw loop, by the same name and size that Make registered, so
        // the lookup is not part of the cost of each draw.
        ConstantBufferD3D11* buffer = core->GetConstantBufferMap().Find(kPositionsName, 48);
        for (int i = 0; i < kDraws; ++i)
        {
            // Moves the first vertex through 100 positions: draw 0 gives -0.5, draw 99 gives
            // -0.401, and draw 100 is back at -0.5. Neighbouring draws therefore always carry
            // different data.
            positions[0] = -0.5f + static_cast<float>(i % 100) * 0.001f;
            std::memcpy(buffer->cpu.data(), positions, sizeof positions);
            // The bytes are written straight into the buffer's CPU copy, past any setter of the
            // device, so the change has to be flagged by hand before the draw.
            buffer->dirty = true;
            core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        }
        core->Flush();
        core->PresentFrame();
    }
    // The order matters. Rendering finishes before anything it uses is released, the programs are
    // unbound before they are destroyed, and the texture's tracked state is dropped while its
    // pointer is still valid. The device goes last because the steps before it are calls on it.
    ~Scene()
    {
        if (core == nullptr)
            return;
        core->FinishRendering();
        core->SetShadersMainThread(nullptr, nullptr);
        core->GetSubmissionQueue().ForgetResourceState(texture);
        d3d12::ReleaseAndNull(texture);
        core->DestroyGpuProgram(vertex);
        core->DestroyGpuProgram(pixel);
        ORVEX_DELETE(core, kMemGfxDevice);
    }
};

void Draws_Device(benchmark::State& state)
{
    Scene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    for (auto _ : state)
        scene.DeviceFrame();
    // One iteration is 10,000 draws, so the reported item rate is draws per second and can be set
    // beside the floor's row.
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(Draws_Device)->Unit(benchmark::kMillisecond);

// The floor: the device's root signature and pipeline state (made by one
// device draw), then the kit's own allocator, list, heaps and upload memory.
void Draws_Floor(benchmark::State& state)
{
    // Stays alive to the end of the function: the root signature and pipeline state taken from it
    // below are borrowed pointers, and the floor also draws into its texture.
    Scene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    scene.DeviceFrame();
    // Taken after the full frame has been presented and before the single draw, so the pass read
    // back below is the one that draw records.
    D3D12CommandList* deviceList = scene.core->GetCurrentCommandList();
    scene.core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // Copied by value, so the table indexes and pointers can still be read after the list itself
    // has been submitted by FinishRendering.
    const D3D12RenderPassState recorded = deviceList->GetRecordedPass();
    d3d12::RootSignature* signature = recorded.rootSignature->signature;
    d3d12::PipelineState* pipeline = recorded.pipelineState;
    const uint8_t vertexTable = recorded.rootSignature->resourceTable[0];
    const uint8_t pixelTable = recorded.rootSignature->resourceTable[1];
    scene.core->FinishRendering();

    d3d12::Device* device = GetD3D12Device();
    void* made = nullptr;
    device->CreateCommandAllocator(d3d12::kCommandListDirect, d3d12::kIidCommandAllocator, &made);
    d3d12::CommandAllocator* allocator = static_cast<d3d12::CommandAllocator*>(made);
    device->CreateCommandList(0, d3d12::kCommandListDirect, allocator, nullptr, d3d12::kIidGraphicsCommandList, &made);
    d3d12::GraphicsCommandList* list = static_cast<d3d12::GraphicsCommandList*>(made);
    // A new command list is open for recording, but Reset needs a closed one. Closing it here lets
    // the first iteration begin like the later ones.
    list->Close();
    // Holds 10,001 views: slots 0 to 9,999 belong to the draws' positions, and slot 10,000 to the
    // colour that all draws share.
    const d3d12::DescriptorHeapDesc viewsDesc = {d3d12::kDescriptorHeapCbvSrvUav, kDraws + 1, 1, 0};
    device->CreateDescriptorHeap(&viewsDesc, d3d12::kIidDescriptorHeap, &made);
    d3d12::DescriptorHeap* views = static_cast<d3d12::DescriptorHeap*>(made);
    const d3d12::DescriptorHeapDesc samplersDesc = {d3d12::kDescriptorHeapSampler, 1, 1, 0};
    device->CreateDescriptorHeap(&samplersDesc, d3d12::kIidDescriptorHeap, &made);
    d3d12::DescriptorHeap* samplers = static_cast<d3d12::DescriptorHeap*>(made);
    const d3d12::DescriptorHeapDesc rtvDesc = {d3d12::kDescriptorHeapRtv, 1, 0, 0};
    device->CreateDescriptorHeap(&rtvDesc, d3d12::kIidDescriptorHeap, &made);
    d3d12::DescriptorHeap* rtvHeap = static_cast<d3d12::DescriptorHeap*>(made);
    device->CreateRenderTargetView(scene.texture, nullptr, rtvHeap->GetCPUDescriptorHandleForHeapStart());
    d3d12::ResourceDesc uploadDesc = {};
    uploadDesc.dimension = d3d12::kDimensionBuffer;
    // Direct3D 12 wants constant-buffer views to start at multiples of 256 bytes and to have sizes
    // that are multiples of 256. Each 48-byte position block therefore takes a full 256-byte
    // slice, and the colour starts at 256 x 10,000 = 2,560,000.
    uploadDesc.width = 256ull * (kDraws + 1);
    uploadDesc.height = 1;
    uploadDesc.depthOrArraySize = 1;
    uploadDesc.mipLevels = 1;
    uploadDesc.sampleDesc = {1, 0};
    uploadDesc.layout = d3d12::kLayoutRowMajor;
    const d3d12::HeapProperties uploadHeap = {d3d12::kHeapTypeUpload, 0, 0, 1, 1};
    device->CreateCommittedResource(&uploadHeap, 0, &uploadDesc, kD3D12StateGenericRead, nullptr, d3d12::kIidResource,
                                    &made);
    d3d12::Resource* upload = static_cast<d3d12::Resource*>(made);
    void* mapped = nullptr;
    upload->Map(0, nullptr, &mapped);
    uint8_t* memory = static_cast<uint8_t*>(mapped);
    const uint64_t gpu = upload->GetGPUVirtualAddress();
    const uint32_t increment = device->GetDescriptorHandleIncrementSize(d3d12::kDescriptorHeapCbvSrvUav);
    const d3d12::CpuDescriptorHandle cpuStart = views->GetCPUDescriptorHandleForHeapStart();
    const d3d12::GpuDescriptorHandle gpuStart = views->GetGPUDescriptorHandleForHeapStart();
    const float color[4] = {1, 0.5f, 0.25f, 1};
    // The colour never changes, so its bytes and its view are written once before the timing
    // starts.
    std::memcpy(memory + 256ull * kDraws, color, sizeof color);
    const d3d12::ConstantBufferViewDesc colorView = {gpu + 256ull * kDraws, 256};
    device->CreateConstantBufferView(&colorView, {cpuStart.ptr + static_cast<size_t>(kDraws) * increment});
    d3d12::CommandQueue* queue = GetD3D12DirectQueue();
    D3D12Fence fence(0);
    uint64_t value = 0;
    const d3d12::CpuDescriptorHandle rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
    const d3d12::Viewport viewport = {0, 0, 64, 64, 0, 1};
    const d3d12::Rect scissor = {0, 0, 64, 64};
    for (auto _ : state)
    {
        // An allocator may be reset only when the GPU has finished with its commands. The fence
        // wait at the end of the previous iteration makes sure of that, and it also frees the
        // upload memory and the views for overwriting.
        allocator->Reset();
        list->Reset(allocator, nullptr);
        RecordTransition(list, scene.texture, kD3D12StateCommon, kD3D12StateRenderTarget, 0xFFFFFFFFu);
        d3d12::DescriptorHeap* heaps[2] = {views, samplers};
        // The heaps and the root signature come before the descriptor tables, because table
        // handles must point into the bound heaps and setting a new root signature drops the root
        // arguments set earlier.
        list->SetDescriptorHeaps(2, heaps);
        list->SetGraphicsRootSignature(signature);
        list->SetPipelineState(pipeline);
        list->OMSetRenderTargets(1, &rtv, 1, nullptr);
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(kTopologyTriangleList);
        // Set once per frame: the pixel table stays in place while the loop changes only the
        // vertex table.
        list->SetGraphicsRootDescriptorTable(pixelTable, {gpuStart.ptr + static_cast<uint64_t>(kDraws) * increment});
        float positions[12];
        std::memcpy(positions, scene.positions, sizeof positions);
        for (int i = 0; i < kDraws; ++i)
        {
            positions[0] = -0.5f + static_cast<float>(i % 100) * 0.001f;
            // Each draw writes its own slice, draw 3 at byte 768 for example. The GPU reads the
            // memory only after submission, so with one shared slice every draw would see the last
            // positions.
            std::memcpy(memory + 256ull * i, positions, sizeof positions);
            const d3d12::ConstantBufferViewDesc view = {gpu + 256ull * i, 256};
            device->CreateConstantBufferView(&view, {cpuStart.ptr + static_cast<size_t>(i) * increment});
            list->SetGraphicsRootDescriptorTable(vertexTable, {gpuStart.ptr + static_cast<uint64_t>(i) * increment});
            list->DrawInstanced(3, 1, 0, 0);
        }
        // Takes the target back to the common state, from which the next iteration's first
        // transition starts.
        RecordTransition(list, scene.texture, kD3D12StateRenderTarget, kD3D12StateCommon, 0xFFFFFFFFu);
        list->Close();
        d3d12::CommandList* lists[1] = {list};
        queue->ExecuteCommandLists(1, lists);
        queue->Signal(fence.GetFence(), ++value);
        fence.Wait(value);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    upload->Unmap(0, nullptr);
    // The last fence wait has already passed, so no submitted work still uses these objects. The
    // borrowed signature and pipeline state are not in the list, since they belong to the scene's
    // device.
    for (d3d12::Unknown* object : std::initializer_list<d3d12::Unknown*>{upload, rtvHeap, samplers, views, list,
                                                                          allocator})
        object->Release();
}
BENCHMARK(Draws_Floor)->Unit(benchmark::kMillisecond);
} // namespace
