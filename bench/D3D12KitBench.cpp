// The Direct3D 12 kit's forwarding beside the same calls made directly on
// the vkd3d objects behind its wrappers (the floor), on Mesa's software
// device:
// - 100,000 (CopyDescriptorsSimple, SetGraphicsRootDescriptorTable,
//   DrawInstanced) triples recorded into one command list; goal: within
//   1.15x of the floor;
// - ResourceBarrier of 8 transitions, 10,000 a list; goal: within 1.3x (the
//   copy of the barriers with the inner resources is the kit's one cost).
// Without a pipeline state the driver records no draw: the floor is the
// cheapest a call can be, so the ratio is the kit's overhead at its worst.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"

#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#define VKD3D_WIN32_WCHAR
#define VKD3D_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#include <vkd3d.h>
#undef min
#undef max

#include "Kits/D3D12/KitObjects.h"
#include "bench/RatioReport.h"

namespace
{
// Times four recording loops in two pairs, one of each pair going through the kit's wrapper
// objects and the other calling the vkd3d objects those wrappers stand for. Both sides share one
// lazily built scene, so they record into the same underlying list, allocator and heaps, and a
// ratio compares the path of the call alone. Each iteration closes the list, resets the allocator,
// reopens the list and records afresh; no list is submitted to a queue, so no fence is needed
// before a reset. The run ends by printing the kit time over the floor time for each pair.
const int kTriples = 100000;
// Even on purpose: calls alternate between two opposite transitions, so 10,000 calls leave the
// buffers in the common state that the next list's first barrier names as its starting state.
const int kBarrierCalls = 10000;
const uint32_t kBarriers = 8;
// Size of both heaps and the modulus for picking a slot, so a table offset never passes the end of
// the heap.
const uint32_t kDescriptors = 64;

// The objects both sides record with: the kit's, and vkd3d's behind them.
struct Scene
{
    d3d12::Device* device = nullptr;
    d3d12::CommandAllocator* allocator = nullptr;
    d3d12::GraphicsCommandList* list = nullptr;
    d3d12::DescriptorHeap* staging = nullptr;
    d3d12::DescriptorHeap* visible = nullptr;
    d3d12::RootSignature* signature = nullptr;
    // Holds kBarriers buffers, one per transition, so that one barrier call names no resource
    // twice.
    std::vector<d3d12::Resource*> buffers;
    // Byte distance between neighbouring descriptors, asked of the device because it differs
    // between implementations. Both sides step by this one value.
    uint32_t increment = 0;

    // Finds the vkd3d object behind a kit object. The cast is unchecked: the caller must name the
    // vkd3d interface that matches the kit type passed in.
    template<class Inner>
    static Inner* InnerOf(d3d12::Unknown* object)
    {
        return reinterpret_cast<Inner*>(d3d12kit::LookupInner(object));
    }
};

// Ends the process unless a creation call gave both kOk and a pointer. The pointer alone would
// prove nothing, because GetScene reuses one variable for its results and it may still hold the
// previous object. The cast from void* is unchecked, so Object must match the interface id that
// was requested.
template<class Object>
Object* Require(d3d12::HResult result, void* object, const char* what)
{
    if (result != d3d12::kOk || object == nullptr)
    {
        std::fprintf(stderr, "bench_d3d12_kit: %s failed (0x%08x)\n", what, static_cast<unsigned>(result));
        std::exit(1);
    }
    return static_cast<Object*>(object);
}

// Builds the scene on the first call and returns the same one afterwards. The device pointer marks
// it as built although it is set early; that holds because each failure further down exits the
// process, so no caller meets a half-filled scene. The objects are not released here and last
// until the process ends.
Scene& GetScene()
{
    static Scene scene;
    if (scene.device != nullptr)
        return scene;
    // Must come before vkd3d starts Vulkan, whose loader reads this variable to choose a driver. A
    // value set by the user wins.
    if (std::getenv("VK_ICD_FILENAMES") == nullptr)
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    if (!d3d12kit::RegisterD3D12KitModules())
    {
        std::fprintf(stderr, "bench_d3d12_kit: no vkd3d\n");
        std::exit(1);
    }
    void* made = nullptr;
    d3d12::HResult result = d3d12kit::CreateDeviceExport(nullptr, d3d12::kFeatureLevel11_0, d3d12::kIidDevice, &made);
    scene.device = Require<d3d12::Device>(result, made, "the device");
    result = scene.device->CreateCommandAllocator(d3d12::kCommandListDirect, d3d12::kIidCommandAllocator, &made);
    scene.allocator = Require<d3d12::CommandAllocator>(result, made, "the allocator");
    result = scene.device->CreateCommandList(0, d3d12::kCommandListDirect, scene.allocator, nullptr,
                                             d3d12::kIidGraphicsCommandList, &made);
    scene.list = Require<d3d12::GraphicsCommandList>(result, made, "the list");
    // Not shader-visible, since Direct3D 12 wants the source of a descriptor copy in a heap the
    // CPU can read quickly; the shader-visible heap below is the destination.
    d3d12::DescriptorHeapDesc staging = {d3d12::kDescriptorHeapCbvSrvUav, kDescriptors, d3d12::kDescriptorHeapFlagNone,
                                         0};
    result = scene.device->CreateDescriptorHeap(&staging, d3d12::kIidDescriptorHeap, &made);
    scene.staging = Require<d3d12::DescriptorHeap>(result, made, "the staging heap");
    d3d12::DescriptorHeapDesc visible = {d3d12::kDescriptorHeapCbvSrvUav, kDescriptors,
                                         d3d12::kDescriptorHeapFlagShaderVisible, 0};
    result = scene.device->CreateDescriptorHeap(&visible, d3d12::kIidDescriptorHeap, &made);
    scene.visible = Require<d3d12::DescriptorHeap>(result, made, "the shader-visible heap");
    scene.increment = scene.device->GetDescriptorHandleIncrementSize(d3d12::kDescriptorHeapCbvSrvUav);

    // One table of one constant buffer.
    const d3d12::DescriptorRange range = {2, 1, 0, 0, 0};
    // The zeroed type field selects a descriptor table in Direct3D 12, so only the table's members
    // need filling in.
    d3d12::RootParameter parameter = {};
    parameter.descriptorTable.numDescriptorRanges = 1;
    parameter.descriptorTable.descriptorRanges = &range;
    const d3d12::RootSignatureDesc signatureDesc = {1, &parameter, 0, nullptr, 0};
    d3d12::Blob* blob = nullptr;
    result = d3d12kit::SerializeRootSignatureExport(&signatureDesc, 1, &blob, nullptr);
    // Called for its check alone; the blob already has its type.
    Require<d3d12::Blob>(result, blob, "the root signature's serialization");
    result = scene.device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                               d3d12::kIidRootSignature, &made);
    scene.signature = Require<d3d12::RootSignature>(result, made, "the root signature");
    // The blob has to outlive CreateRootSignature, which reads its bytes, and is of no use after
    // it.
    blob->Release();

    d3d12::ResourceDesc buffer = {};
    buffer.dimension = d3d12::kDimensionBuffer;
    buffer.width = 256;
    buffer.height = 1;
    buffer.depthOrArraySize = 1;
    buffer.mipLevels = 1;
    buffer.sampleDesc = {1, 0};
    buffer.layout = d3d12::kLayoutRowMajor;
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown,
                                        1, 1};
    for (uint32_t i = 0; i < kBarriers; ++i)
    {
        result = scene.device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &buffer, d3d12::kStateCommon,
                                                       nullptr, d3d12::kIidResource, &made);
        scene.buffers.push_back(Require<d3d12::Resource>(result, made, "a buffer"));
    }
    return scene;
}

// The list is always open on entry, either fresh from creation or left recording by the previous
// iteration or benchmark. It must be closed first, because an allocator cannot be reset while a
// list is recording into it, and the list can reopen only after that.
void Restart(Scene& scene)
{
    scene.list->Close();
    scene.allocator->Reset();
    scene.list->Reset(scene.allocator, nullptr);
}

// Runs inside the timed loop with its restart included, as the floor does, so the cost of closing
// and resetting weighs on both sides of the ratio.
void RecordTriples_Kit(benchmark::State& state)
{
    Scene& scene = GetScene();
    d3d12::DescriptorHeap* heaps[] = {scene.visible};
    const d3d12::CpuDescriptorHandle source = scene.staging->GetCPUDescriptorHandleForHeapStart();
    const d3d12::CpuDescriptorHandle cpu = scene.visible->GetCPUDescriptorHandleForHeapStart();
    const d3d12::GpuDescriptorHandle gpu = scene.visible->GetGPUDescriptorHandleForHeapStart();
    for (auto _ : state)
    {
        Restart(scene);
        // A reset list has lost its heaps and root signature, so both are set again, and before
        // the first table that depends on them.
        scene.list->SetDescriptorHeaps(1, heaps);
        scene.list->SetGraphicsRootSignature(scene.signature);
        for (int i = 0; i < kTriples; ++i)
        {
            // Walks the heap in a ring: draw 65 writes and binds slot 1, one increment past the
            // start. Overwriting a slot that earlier draws refer to does no harm here because the
            // list is never executed.
            const uint32_t slot = static_cast<uint32_t>(i) % kDescriptors;
            scene.device->CopyDescriptorsSimple(1, {cpu.ptr + slot * scene.increment}, source,
                                                d3d12::kDescriptorHeapCbvSrvUav);
            scene.list->SetGraphicsRootDescriptorTable(0, {gpu.ptr + slot * scene.increment});
            scene.list->DrawInstanced(3, 1, 0, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTriples);
}
BENCHMARK(RecordTriples_Kit)->Unit(benchmark::kMillisecond);

void RecordTriples_Floor(benchmark::State& state)
{
    Scene& scene = GetScene();
    // The lookups happen once, ahead of the loop, so that the floor's time holds no kit work.
    ID3D12Device* device = Scene::InnerOf<ID3D12Device>(scene.device);
    ID3D12GraphicsCommandList* list = Scene::InnerOf<ID3D12GraphicsCommandList>(scene.list);
    ID3D12DescriptorHeap* visible = Scene::InnerOf<ID3D12DescriptorHeap>(scene.visible);
    ID3D12DescriptorHeap* staging = Scene::InnerOf<ID3D12DescriptorHeap>(scene.staging);
    ID3D12CommandAllocator* allocator = Scene::InnerOf<ID3D12CommandAllocator>(scene.allocator);
    ID3D12RootSignature* signature = Scene::InnerOf<ID3D12RootSignature>(scene.signature);
    ID3D12DescriptorHeap* heaps[] = {visible};
    const D3D12_CPU_DESCRIPTOR_HANDLE source = staging->GetCPUDescriptorHandleForHeapStart();
    const D3D12_CPU_DESCRIPTOR_HANDLE cpu = visible->GetCPUDescriptorHandleForHeapStart();
    const D3D12_GPU_DESCRIPTOR_HANDLE gpu = visible->GetGPUDescriptorHandleForHeapStart();
    for (auto _ : state)
    {
        // The same three steps as Restart, written out on the vkd3d objects. They leave the list
        // open at the end too, which lets kit and floor benchmarks follow each other in any order.
        list->Close();
        allocator->Reset();
        list->Reset(allocator, nullptr);
        list->SetDescriptorHeaps(1, heaps);
        list->SetGraphicsRootSignature(signature);
        for (int i = 0; i < kTriples; ++i)
        {
            const uint32_t slot = static_cast<uint32_t>(i) % kDescriptors;
            device->CopyDescriptorsSimple(1, {cpu.ptr + slot * scene.increment}, source,
                                          D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
            list->SetGraphicsRootDescriptorTable(0, {gpu.ptr + slot * scene.increment});
            list->DrawInstanced(3, 1, 0, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTriples);
}
BENCHMARK(RecordTriples_Floor)->Unit(benchmark::kMillisecond);

void Barriers_Kit(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Both arrays are filled before timing starts, so the loop only chooses between them. They
    // hold kit resources, which the kit has to exchange for the inner ones on each call.
    d3d12::ResourceBarrier there[kBarriers] = {};
    d3d12::ResourceBarrier back[kBarriers] = {};
    for (uint32_t i = 0; i < kBarriers; ++i)
    {
        there[i].type = back[i].type = d3d12::kBarrierTransition;
        there[i].transition = {scene.buffers[i], d3d12::kAllSubresources, d3d12::kStateCommon, d3d12::kStateCopyDest};
        back[i].transition = {scene.buffers[i], d3d12::kAllSubresources, d3d12::kStateCopyDest, d3d12::kStateCommon};
    }
    for (auto _ : state)
    {
        Restart(scene);
        // Call 0 moves the buffers from common to copy destination, call 1 moves them back, and so
        // on, so each call's before state is the one the previous call left.
        for (int i = 0; i < kBarrierCalls; ++i)
            scene.list->ResourceBarrier(kBarriers, i % 2 == 0 ? there : back);
    }
    // An item is one call of eight transitions: 10,000 an iteration, not 80,000.
    state.SetItemsProcessed(state.iterations() * kBarrierCalls);
}
BENCHMARK(Barriers_Kit)->Unit(benchmark::kMillisecond);

void Barriers_Floor(benchmark::State& state)
{
    Scene& scene = GetScene();
    ID3D12GraphicsCommandList* list = Scene::InnerOf<ID3D12GraphicsCommandList>(scene.list);
    ID3D12CommandAllocator* allocator = Scene::InnerOf<ID3D12CommandAllocator>(scene.allocator);
    D3D12_RESOURCE_BARRIER there[kBarriers] = {};
    D3D12_RESOURCE_BARRIER back[kBarriers] = {};
    for (uint32_t i = 0; i < kBarriers; ++i)
    {
        // Resolved here so that the timed calls pass inner resources straight to vkd3d.
        ID3D12Resource* resource = Scene::InnerOf<ID3D12Resource>(scene.buffers[i]);
        there[i].Type = back[i].Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        there[i].Transition = {resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COMMON,
                               D3D12_RESOURCE_STATE_COPY_DEST};
        back[i].Transition = {resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_DEST,
                              D3D12_RESOURCE_STATE_COMMON};
    }
    for (auto _ : state)
    {
        list->Close();
        allocator->Reset();
        list->Reset(allocator, nullptr);
        for (int i = 0; i < kBarrierCalls; ++i)
            list->ResourceBarrier(kBarriers, i % 2 == 0 ? there : back);
    }
    state.SetItemsProcessed(state.iterations() * kBarrierCalls);
}
BENCHMARK(Barriers_Floor)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The ratios are looked up by benchmark name, so these strings must follow any renaming of the
    // functions above. The goals are only printed beside the results; nothing in this callback
    // fails the run when one is missed.
    return benchratio::RunWithRatios(argc, argv, [](benchratio::Times& times) {
        std::printf("recorded triples kit/floor %.2f (goal <= 1.15)\n",
                    benchratio::Ratio(times, "RecordTriples_Kit", "RecordTriples_Floor"));
        std::printf("8-barrier calls kit/floor %.2f (goal <= 1.3)\n",
                    benchratio::Ratio(times, "Barriers_Kit", "Barriers_Floor"));
    });
}
