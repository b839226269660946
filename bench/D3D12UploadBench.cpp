// Texture uploads of the Direct3D 12 core device on Mesa's software device:
// UploadTexture2D of new 1024 x 1024 RGBA32 textures with their eleven mips
// from the main thread (the copy queue and its ring), the same data into an
// existing texture (the device's direct list), RGB24 data (converted to
// RGBA32 on the way: the conversion's cost), new textures from a worker
// thread's graphics job on a context device (its own direct list, submitted
// through the submission object), each followed by the wait for the GPU and
// the end of a frame (what earlier frames deleted is released), beside the
// floor: the same bytes written into one mapped upload
// buffer, one CopyTextureRegion per mip on a list of our own and one fence
// wait. Target: the main-thread upload within 1.5x of the floor.
//
// Sampler lookups: hits of the cache on 64 keys as a texture's sampler slot
// takes them (the lookup under the cache's lock, then the reference
// dropped through the entry) beside a std::unordered_map lookup and count of
// the same keys (target: not slower), and the same map behind the project's
// mutex taken once a lookup (the bound a lock sets).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
using namespace d3d12backend;

constexpr int32_t kSide = 1024;
constexpr int32_t kMips = 11;

void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

GfxDeviceD3D12* MakeDevice()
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
            std::fprintf(stderr, "bench_d3d12_upload: no vkd3d\n");
            std::exit(1);
        }
        registered = true;
    }
    // The benchmark's thread is the engine's main thread: new textures go
    // up on the copy queue.
    ClaimMainThread();
    ParseGfxDeviceArgs();
    return static_cast<GfxDeviceD3D12*>(CreateGfxDeviceD3D12());
}

// The mip chain of one texture in `format`.
std::vector<uint8_t> MipChain(TextureFormat format)
{
    size_t bytes = 0;
    for (int32_t mip = 0, side = kSide; mip<kMips; ++mip, side = side> 1 ? side / 2 : 1)
        bytes += static_cast<size_t>(CalculateImageSize(side, side, format));
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(i * 31u);
    return data;
}

void Upload(benchmark::State& state, TextureFormat format, bool reuse)
{
    GfxDeviceD3D12* core = MakeDevice();
    if (core == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    const std::vector<uint8_t> data = MipChain(format);
    TextureID id = 1000;
    if (reuse)
        core->UploadTexture2D(id, 2, data.data(), data.size(), kSide, kSide, format, kMips, 0, 0, 0);
    for (auto _ : state)
    {
        if (!reuse)
            ++id;
        core->UploadTexture2D(id, 2, data.data(), data.size(), kSide, kSide, format, kMips, 0, 0, 0);
        core->FinishRendering();
        if (!reuse)
            core->DeleteTexture(id);
        // A frame ends, as in a game: what the frames before left for
        // release (textures, one-frame upload buffers) goes.
        core->PresentFrame();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MipChain(kTexFormatRGBA32).size()));
    if (reuse)
        core->DeleteTexture(id);
    core->FinishRendering();
    ORVEX_DELETE(core, kMemGfxDevice);
}

void Upload_NewTexturesMainThread(benchmark::State& state)
{
    Upload(state, kTexFormatRGBA32, false);
}
BENCHMARK(Upload_NewTexturesMainThread)->Unit(benchmark::kMillisecond);

void Upload_ExistingTextureDirectList(benchmark::State& state)
{
    Upload(state, kTexFormatRGBA32, true);
}
BENCHMARK(Upload_ExistingTextureDirectList)->Unit(benchmark::kMillisecond);

void Upload_NewTexturesRGB24(benchmark::State& state)
{
    Upload(state, kTexFormatRGB24, false);
}
BENCHMARK(Upload_NewTexturesRGB24)->Unit(benchmark::kMillisecond);

// The job of one worker upload: a new texture through the context device
// the job runs on.
struct WorkerUpload
{
    const std::vector<uint8_t>* data;
    TextureID id;
};

void UploadOnWorker(GfxDeviceAsyncContext*, void* userData)
{
    const WorkerUpload& upload = *static_cast<const WorkerUpload*>(userData);
    GetGfxDevice().UploadTexture2D(upload.id, 2, upload.data->data(), upload.data->size(), kSide, kSide,
                                   kTexFormatRGBA32, kMips, 0, 0, 0);
}

void Upload_NewTexturesWorkerContext(benchmark::State& state)
{
    GfxDeviceD3D12* core = MakeDevice();
    if (core == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    const std::vector<uint8_t> data = MipChain(kTexFormatRGBA32);
    GfxDeviceD3D12Base* context = ORVEX_NEW(GfxDeviceD3D12Base, kMemGfxDevice, kMemGfxDevice);
    D3D12CommandList list;
    list.Close();
    context->SetCurrentCommandList(&list);
    WorkerUpload upload = {&data, 5000};
    for (auto _ : state)
    {
        ++upload.id;
        GfxDeviceAsyncContext record;
        D3D12GraphicsJob* job = ORVEX_NEW(D3D12GraphicsJob, kMemGfxDevice);
        *job = {context, &UploadOnWorker, &record, &upload};
        std::thread worker([job] { RunD3D12GraphicsJob(job); });
        worker.join();
        D3D12CommandListBase* lists[1] = {&list};
        core->GetSubmissionQueue().SubmitCommandLists(core->GetFrameFence().GetLastValue() + 1, 1, lists);
        core->FinishRendering();
        core->DeleteTexture(upload.id);
        core->PresentFrame();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    core->FinishRendering();
    context->SetCurrentCommandList(nullptr);
    ORVEX_DELETE(context, kMemGfxDevice);
    ORVEX_DELETE(core, kMemGfxDevice);
}
BENCHMARK(Upload_NewTexturesWorkerContext)->Unit(benchmark::kMillisecond);

// The floors: one texture of our own, one mapped upload buffer at the
// device's footprints, a CopyTextureRegion per mip and one fence wait, on
// the direct queue; and what the copy road requires at the least: the same
// on the copy queue, then a signal of the direct queue waited for (the
// direct queue's work after the copy).
void UploadFloor(benchmark::State& state, bool copyQueue)
{
    GfxDeviceD3D12* core = MakeDevice();
    if (core == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    d3d12::Device* device = GetD3D12Device();
    const std::vector<uint8_t> data = MipChain(kTexFormatRGBA32);
    const d3d12::ResourceDesc desc =
        Texture2DResourceDesc(28, kSide, kSide, 1, kMips, 1, 0, d3d12::kLayoutUnknown, 0, 0);
    d3d12::PlacedSubresourceFootprint footprints[kMips];
    uint32_t rows[kMips];
    uint64_t rowSizes[kMips];
    uint64_t total = 0;
    device->GetCopyableFootprints(&desc, 0, kMips, 0, footprints, rows, rowSizes, &total);
    const d3d12::HeapProperties uploadHeap = {d3d12::kHeapTypeUpload, 0, 0, 1, 1};
    const d3d12::ResourceDesc uploadDesc = BufferResourceDesc(total, 0, 0);
    void* made = nullptr;
    device->CreateCommittedResource(&uploadHeap, 0, &uploadDesc, kD3D12StateGenericRead, nullptr, d3d12::kIidResource,
                                    &made);
    d3d12::Resource* upload = static_cast<d3d12::Resource*>(made);
    void* mapped = nullptr;
    upload->Map(0, nullptr, &mapped);
    const uint32_t listType = copyQueue ? d3d12::kCommandListCopy : d3d12::kCommandListDirect;
    device->CreateCommandAllocator(listType, d3d12::kIidCommandAllocator, &made);
    d3d12::CommandAllocator* allocator = static_cast<d3d12::CommandAllocator*>(made);
    device->CreateCommandList(0, listType, allocator, nullptr, d3d12::kIidGraphicsCommandList, &made);
    d3d12::GraphicsCommandList* list = static_cast<d3d12::GraphicsCommandList*>(made);
    list->Close();
    d3d12::CommandQueue* queue = copyQueue ? GetD3D12CopyQueue() : GetD3D12DirectQueue();
    D3D12Fence fence(0);
    D3D12Fence directFence(0);
    uint64_t value = 0;
    const d3d12::HeapProperties defaultHeap = {d3d12::kHeapTypeDefault, 0, 0, 1, 1};
    for (auto _ : state)
    {
        device->CreateCommittedResource(&defaultHeap, 0, &desc, d3d12::kStateCopyDest, nullptr, d3d12::kIidResource,
                                        &made);
        d3d12::Resource* texture = static_cast<d3d12::Resource*>(made);
        allocator->Reset();
        list->Reset(allocator, nullptr);
        const uint8_t* source = data.data();
        for (int32_t mip = 0, side = kSide; mip<kMips; ++mip, side = side> 1 ? side / 2 : 1)
        {
            uint8_t* out = static_cast<uint8_t*>(mapped) + footprints[mip].offset;
            for (int32_t row = 0; row < side; ++row)
                std::memcpy(out + size_t(row) * footprints[mip].footprint.rowPitch, source + size_t(row) * side * 4,
                            size_t(side) * 4);
            source += size_t(side) * side * 4;
            d3d12::TextureCopyLocation to = {};
            to.resource = texture;
            to.type = d3d12::kCopySubresourceIndex;
            to.subresourceIndex = static_cast<uint32_t>(mip);
            d3d12::TextureCopyLocation from = {};
            from.resource = upload;
            from.type = d3d12::kCopyPlacedFootprint;
            from.placedFootprint = footprints[mip];
            list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        }
        list->Close();
        d3d12::CommandList* lists[1] = {list};
        queue->ExecuteCommandLists(1, lists);
        queue->Signal(fence.GetFence(), ++value);
        fence.Wait(value);
        if (copyQueue)
        {
            GetD3D12DirectQueue()->Signal(directFence.GetFence(), value);
            directFence.Wait(value);
        }
        texture->Release();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    upload->Unmap(0, nullptr);
    list->Release();
    allocator->Release();
    upload->Release();
    core->FinishRendering();
    ORVEX_DELETE(core, kMemGfxDevice);
}

void Upload_Floor(benchmark::State& state)
{
    UploadFloor(state, false);
}
BENCHMARK(Upload_Floor)->Unit(benchmark::kMillisecond);

void Upload_CopyQueueFloor(benchmark::State& state)
{
    UploadFloor(state, true);
}
BENCHMARK(Upload_CopyQueueFloor)->Unit(benchmark::kMillisecond);

std::vector<D3D12SamplerKey> SamplerKeys()
{
    std::vector<D3D12SamplerKey> keys;
    for (int i = 0; i < 64; ++i)
        keys.push_back({0.25f * static_cast<float>(i % 4), static_cast<uint8_t>(i % 3), static_cast<uint8_t>(i % 2),
                        static_cast<uint8_t>(1 + i / 8), 0});
    return keys;
}

void Sampler_CacheHits(benchmark::State& state)
{
    GfxDeviceD3D12* core = MakeDevice();
    if (core == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    D3D12SamplerCache& cache = *core->GetSamplerCache();
    const std::vector<D3D12SamplerKey> keys = SamplerKeys();
    for (const D3D12SamplerKey& key : keys)
        cache.GetOrCreateSampler(key);
    for (auto _ : state)
        for (const D3D12SamplerKey& key : keys)
        {
            SamplerEntry* entry = cache.Acquire(key);
            benchmark::DoNotOptimize(entry->descriptor.handle);
            D3D12SamplerCache::Release(*entry);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
    core->FinishRendering();
    ORVEX_DELETE(core, kMemGfxDevice);
}
BENCHMARK(Sampler_CacheHits);

// The peers: the same keys found in a std::unordered_map and counted, alone
// and behind a mutex.
template <bool kLocked>
void FindInUnorderedMap(benchmark::State& state)
{
    const std::vector<D3D12SamplerKey> keys = SamplerKeys();
    std::unordered_map<uint64_t, std::pair<uint64_t, int32_t>> map;
    Mutex lock;
    const auto word = [](const D3D12SamplerKey& key)
    {
        uint64_t value = 0;
        std::memcpy(&value, &key, sizeof key);
        return value;
    };
    for (const D3D12SamplerKey& key : keys)
        map[word(key)] = {map.size(), 1};
    for (auto _ : state)
        for (const D3D12SamplerKey& key : keys)
        {
            if (kLocked)
                lock.Lock();
            auto found = map.find(word(key));
            ++found->second.second;
            if (kLocked)
                lock.Unlock();
            benchmark::DoNotOptimize(found->second.first);
            --found->second.second;
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void Sampler_UnorderedMapPeer(benchmark::State& state)
{
    FindInUnorderedMap<false>(state);
}
BENCHMARK(Sampler_UnorderedMapPeer);

void Sampler_MutexUnorderedMapPeer(benchmark::State& state)
{
    FindInUnorderedMap<true>(state);
}
BENCHMARK(Sampler_MutexUnorderedMapPeer);
} // namespace
