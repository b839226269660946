// The Direct3D 12 kit harness: registers the kit's modules, makes the
// factory, the first adapter and a device through their exports, prints the
// adapter's description and the answers of the capability queries, clears a
// 64 x 64 R8G8B8A8 target to (0.25, 0.5, 1, 1), reads it back through a
// read-back buffer and writes the texels (row after row, four bytes each)
// to <folder>/texels.rgba. It prints the factory's tearing answer too (set
// where an X window's surface presents immediately).
//   d3d12-kit-harness <folder>
// Exits 2 when the machine has no Direct3D 12 (vkd3d does not open), 1 on
// any other failure.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Threads/Semaphore.h"

namespace
{
using namespace d3d12;

constexpr uint32_t kSize = 64;
constexpr uint32_t kR8G8B8A8 = 28;

// Returns 1, the exit code for a general failure, so main can print and leave in one statement.
// Made uses it for the message alone.
int Fail(const char* what, HResult result)
{
    std::fprintf(stderr, "d3d12-kit-harness: %s failed (0x%08x)\n", what, static_cast<unsigned>(result));
    return 1;
}

// Null stands for both a module that does not load and a name it does not export, so main needs
// one test for each function.
void* Export(const char* module, const char* name)
{
    int32_t error = 0;
    void* handle = win32::LoadLibrary(module, &error);
    return handle == nullptr ? nullptr : win32::GetProcAddress(handle, name, &error);
}

// Keeps ASCII and turns every other UTF-16 unit into '?', so a character stored as a surrogate
// pair becomes two. The text must end with a zero unit.
std::string Narrow(const char16_t* text)
{
    std::string narrow;
    for (; *text != 0; ++text)
        narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return narrow;
}

void PrintCaps(Device* device)
{
    // The query answers with the highest supported level among those listed, so a device beyond
    // 12_1 is still reported as 12_1. The 4 in the next statement has to match this array's
    // length.
    const int32_t levels[] = {kFeatureLevel11_0, kFeatureLevel11_1, kFeatureLevel12_0, kFeatureLevel12_1};
    FeatureDataFeatureLevels featureLevels = {4, levels, 0};
    if (device->CheckFeatureSupport(kFeatureFeatureLevels, &featureLevels, sizeof(featureLevels)) == kOk)
        std::printf("max feature level: 0x%X\n", static_cast<unsigned>(featureLevels.maxSupportedFeatureLevel));
    FeatureDataOptions options = {};
    // Each answer is printed only when its query succeeds, so a refused query leaves its lines out
    // and the rest still appear.
    if (device->CheckFeatureSupport(kFeatureOptions, &options, sizeof(options)) == kOk)
        std::printf("resource binding tier: %u\ntiled resources tier: %u\noutput merger logic op: %d\n",
                    options.resourceBindingTier, options.tiledResourcesTier, options.outputMergerLogicOp);
    FeatureDataArchitecture architecture = {};
    if (device->CheckFeatureSupport(kFeatureArchitecture, &architecture, sizeof(architecture)) == kOk)
        std::printf("uma: %d\ncache coherent uma: %d\ntile based renderer: %d\n", architecture.uma,
                    architecture.cacheCoherentUma, architecture.tileBasedRenderer);
    std::printf("descriptor increments:");
    // Direct3D 12 numbers its descriptor heap types 0 to 3: shader resources, samplers, render
    // targets and depth targets, in that order.
    for (uint32_t type = 0; type < 4; ++type)
        std::printf(" %u", device->GetDescriptorHandleIncrementSize(type));
    std::printf("\n");
}

// The object a creation call made through `create(void** out)`, or null
// (the failure printed).
template<class Object, class Create>
Object* Made(const char* what, Create create)
{
    // Creation calls write through a void**, so the pointer is received untyped and cast
    // afterwards. Nothing checks that cast: the interface id inside the `create` callback must
    // belong to `Object`.
    void* object = nullptr;
    const HResult result = create(&object);
    if (result != kOk)
    {
        Fail(what, result);
        return nullptr;
    }
    return static_cast<Object*>(object);
}

// The cleared target's texels, kSize rows of kSize * 4 bytes.
bool ClearAndRead(Device* device, std::vector<uint8_t>& texels)
{
    // Creation runs straight through without early returns. Whatever fails stays null, a single
    // test guards the GPU work, and the loop at the end releases whatever was made.
    CommandQueueDesc queueDesc = {kCommandListDirect, 0, 0, 0};
    auto* queue = Made<CommandQueue>(
        "queue", [&](void** out) { return device->CreateCommandQueue(&queueDesc, kIidCommandQueue, out); });
    auto* allocator = Made<CommandAllocator>("allocator", [&](void** out) {
        return device->CreateCommandAllocator(kCommandListDirect, kIidCommandAllocator, out);
    });
    GraphicsCommandList* list = nullptr;
    // A command list is created on an allocator, so this step is skipped without one. The new list
    // is already open for recording and needs no reset.
    if (allocator != nullptr)
        list = Made<GraphicsCommandList>("command list", [&](void** out) {
            return device->CreateCommandList(0, kCommandListDirect, allocator, nullptr, kIidGraphicsCommandList, out);
        });
    DescriptorHeapDesc heapDesc = {kDescriptorHeapRtv, 1, kDescriptorHeapFlagNone, 0};
    auto* views = Made<DescriptorHeap>(
        "view heap", [&](void** out) { return device->CreateDescriptorHeap(&heapDesc, kIidDescriptorHeap, out); });
    // The layout field stays zero, which leaves the texel arrangement to the driver. That is why
    // the texels go through a buffer with a known footprint instead of being mapped directly.
    ResourceDesc desc = {};
    desc.dimension = kDimensionTexture2D;
    desc.width = kSize;
    desc.height = kSize;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.format = kR8G8B8A8;
    desc.sampleDesc = {1, 0};
    desc.flags = kResourceFlagAllowRenderTarget;
    HeapProperties defaultHeap = {kHeapTypeDefault, kCpuPageUnknown, kMemoryPoolUnknown, 1, 1};
    // Created in the render target state, so the clear can be recorded without a barrier before
    // it.
    auto* target = Made<Resource>("target", [&](void** out) {
        return device->CreateCommittedResource(&defaultHeap, kHeapFlagNone, &desc, kStateRenderTarget, nullptr,
                                               kIidResource, out);
    });
    PlacedSubresourceFootprint footprint = {};
    uint64_t total = 0;
    // Asks the device how the texture's one subresource must lie in a buffer. `total` sizes the
    // read-back buffer and `footprint` serves both the copy and the row loop, so all three agree.
    device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    // Direct3D 12 describes a buffer as a one-row resource: the width is its byte size, the other
    // extents are 1, the format stays unknown and the layout must be row major.
    ResourceDesc bufferDesc = {};
    bufferDesc.dimension = kDimensionBuffer;
    bufferDesc.width = total;
    bufferDesc.height = 1;
    bufferDesc.depthOrArraySize = 1;
    bufferDesc.mipLevels = 1;
    bufferDesc.sampleDesc = {1, 0};
    bufferDesc.layout = kLayoutRowMajor;
    HeapProperties readbackHeap = {kHeapTypeReadback, kCpuPageUnknown, kMemoryPoolUnknown, 1, 1};
    // A read-back heap resource has to be created in the copy destination state and stay there, so
    // no barrier is recorded for it.
    auto* readback = Made<Resource>("read-back buffer", [&](void** out) {
        return device->CreateCommittedResource(&readbackHeap, kHeapFlagNone, &bufferDesc, kStateCopyDest, nullptr,
                                               kIidResource, out);
    });
    // Starts at 0, so the value 1 signalled below is reached only through the queue.
    auto* fence = Made<Fence>("fence", [&](void** out) { return device->CreateFence(0, 0, kIidFence, out); });

    bool done = false;
    if (queue != nullptr && list != nullptr && views != nullptr && target != nullptr && readback != nullptr &&
        fence != nullptr)
    {
        CpuDescriptorHandle view = views->GetCPUDescriptorHandleForHeapStart();
        device->CreateRenderTargetView(target, nullptr, view);
        const float color[4] = {0.25f, 0.5f, 1.0f, 1.0f};
        list->ClearRenderTargetView(view, color, 0, nullptr);
        // The copy needs its source in the copy source state. The barrier sits between clear and
        // copy, so the clear's writes are finished before they are read.
        ResourceBarrier barrier = {};
        barrier.type = kBarrierTransition;
        barrier.transition = {target, kAllSubresources, kStateRenderTarget, kStateCopySource};
        list->ResourceBarrier(1, &barrier);
        TextureCopyLocation to = {};
        to.resource = readback;
        to.type = kCopyPlacedFootprint;
        to.placedFootprint = footprint;
        // The zeroed subresource index already selects the texture's only mip, so it is not set.
        TextureCopyLocation from = {};
        from.resource = target;
        from.type = kCopySubresourceIndex;
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        CommandList* lists[] = {list};
        Semaphore finished;
        void* mapped = nullptr;
        Range read = {0, static_cast<size_t>(total)};
        // A list must be closed before it can be executed, and Close also reports errors made
        // while recording.
        if (list->Close() == kOk)
        {
            queue->ExecuteCommandLists(1, lists);
            // The order carries the synchronisation: the signal is queued behind the list, so the
            // fence reaches 1 only after the copy has finished. The chain stops at the first
            // failure, so the buffer is mapped only once the wait, of at most 60 seconds, has
            // succeeded.
            done = queue->Signal(fence, 1) == kOk && fence->SetEventOnCompletion(1, &finished) == kOk &&
                   finished.WaitForSignalFor(60.0) && readback->Map(0, &read, &mapped) == kOk;
        }
        if (done)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(mapped);
            // Copies row by row because rows in the buffer are rowPitch apart, and Direct3D 12
            // aligns that pitch to 256 bytes. At 64 texels a row is 64 x 4 = 256 bytes and fills
            // it exactly; another kSize could leave padding, which this loop drops.
            for (uint32_t y = 0; y < kSize; ++y)
                texels.insert(texels.end(), bytes + y * footprint.footprint.rowPitch,
                              bytes + y * footprint.footprint.rowPitch + kSize * 4);
            // An empty range tells the driver that the CPU wrote nothing to the buffer.
            Range written = {0, 0};
            readback->Unmap(0, &written);
        }
        else
        {
            std::fprintf(stderr, "d3d12-kit-harness: the clear did not complete\n");
        }
    }
    // Releases users before what they were made from: the list goes before its allocator, and the
    // queue goes last. Null entries are steps that failed or were skipped.
    for (Unknown* object : std::vector<Unknown*>{fence, readback, target, views, list, allocator, queue})
        if (object != nullptr)
            object->Release();
    return done;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: d3d12-kit-harness <folder>\n");
        return 1;
    }
    if (!d3d12kit::RegisterD3D12KitModules())
    {
        std::printf("d3d12: no D3D12 installed.\n");
        return 2;
    }
    // Looked up only after the kit's modules are registered, since these names are resolved
    // through the Win32 loader.
    auto createFactory = reinterpret_cast<d3d11::CreateDxgiFactory2Function>(Export("dxgi.dll", "CreateDXGIFactory2"));
    auto createDevice = reinterpret_cast<CreateDeviceFunction>(Export("d3d12.dll", "D3D12CreateDevice"));
    if (createFactory == nullptr || createDevice == nullptr)
        return Fail("finding the exports", kFail);

    d3d11::DxgiFactory4* factory = nullptr;
    HResult result = createFactory(0, d3d11::kIidDxgiFactory4, reinterpret_cast<void**>(&factory));
    if (result != kOk)
        return Fail("CreateDXGIFactory2", result);
    d3d11::DxgiAdapter* adapter = nullptr;
    result = factory->EnumAdapters(0, &adapter);
    if (result != kOk)
        return Fail("EnumAdapters", result);
    d3d11::AdapterDesc desc;
    adapter->GetDesc(&desc);
    std::printf("adapter: %s\nvendor: 0x%x\ndevice: 0x%x\ndedicated video memory: %llu\nshared system memory: "
                "%llu\n",
                Narrow(desc.description).c_str(), desc.vendorId, desc.deviceId,
                static_cast<unsigned long long>(desc.dedicatedVideoMemory),
                static_cast<unsigned long long>(desc.sharedSystemMemory));

    d3d11::DxgiFactory5* factory5 = nullptr;
    // Stays 0 when the factory has no version 5 interface, so the line below is printed in either
    // case. The query writes a 32-bit flag, which sets this variable's type.
    int32_t tearing = 0;
    if (factory->QueryInterface(d3d11::kIidDxgiFactory5, reinterpret_cast<void**>(&factory5)) == kOk)
    {
        factory5->CheckFeatureSupport(d3d11::kDxgiFeaturePresentAllowTearing, &tearing, sizeof(tearing));
        factory5->Release();
    }
    std::printf("allow tearing: %d\n", tearing);

    Device* device = nullptr;
    // 11_0 is the minimum the adapter has to meet, not a cap; PrintCaps then asks the device for
    // its highest level.
    result = createDevice(adapter, kFeatureLevel11_0, kIidDevice, reinterpret_cast<void**>(&device));
    if (result != kOk)
        return Fail("D3D12CreateDevice", result);
    PrintCaps(device);
    std::vector<uint8_t> texels;
    const bool read = ClearAndRead(device, texels);
    // The objects made in ClearAndRead are already released, so the device goes next, then the
    // adapter and the factory it came from, and the modules are unregistered last.
    device->Release();
    adapter->Release();
    factory->Release();
    d3d12kit::UnregisterD3D12KitModules();
    // Tested after the releases, so a failed read takes the same cleanup path.
    if (!read)
        return 1;
    // A successful read leaves 64 x 64 x 4 = 16384 bytes, so these indices exist. The clear colour
    // should show as about 64, 128, 255, 255, since 0.25 x 255 = 63.75 and 0.5 x 255 = 127.5.
    std::printf("texel 0 0: %u %u %u %u\n", texels[0], texels[1], texels[2], texels[3]);
    const std::string path = std::string(argv[1]) + "/texels.rgba";
    FILE* file = std::fopen(path.c_str(), "wb");
    // A null file short-circuits the write, and the branch closes the file only if it was opened.
    if (file == nullptr || std::fwrite(texels.data(), 1, texels.size(), file) != texels.size())
    {
        std::fprintf(stderr, "d3d12-kit-harness: cannot write %s\n", path.c_str());
        if (file != nullptr)
            std::fclose(file);
        return 1;
    }
    std::fclose(file);
    // Asked after every release above, so a name listed here points to a reference still held.
    const std::string live = d3d12kit::GetLiveObjects();
    std::printf("live objects: %s\n", live.empty() ? "none" : live.c_str());
    return 0;
}
