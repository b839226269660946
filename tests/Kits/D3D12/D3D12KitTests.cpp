// The Direct3D 12 kit over the real vkd3d on Mesa's software device: the
// machine's answers pass through, the profile's replace them, objects reach
// vkd3d as its own, and the kit leaves no object behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/DXGI/DxgiFactory.h"
#include "Kits/Win32/Win32Displays.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Threads/Semaphore.h"

namespace
{
using namespace d3d12;

// The DXGI format number of 8-bit RGBA with normalised values. A texel takes 4 bytes, which the
// pitch and tile arithmetic of the tests below builds on.
constexpr uint32_t kR8G8B8A8 = 28;

// Whole lines are compared, so a line that merely starts with the wanted text does not count. The
// place in the log and the number of repeats are not looked at: an entry left by an earlier call
// answers as well, and a test that must tell two calls apart clears the log between them.
bool Logged(const std::string& line)
{
    for (const std::string& entry : d3d12kit::GetCallLog())
        if (entry == line)
            return true;
    return false;
}

// One slice, one mip, one sample. The layout stays zero, which leaves the choice to the driver; a
// test that needs a mip chain or a tiled layout overwrites those fields after the call.
ResourceDesc Texture(uint32_t width, uint32_t height, uint32_t flags)
{
    ResourceDesc desc = {};
    desc.dimension = kDimensionTexture2D;
    desc.width = width;
    desc.height = height;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.format = kR8G8B8A8;
    desc.sampleDesc = {1, 0};
    desc.flags = flags;
    return desc;
}

// Direct3D 12 takes a buffer as a one-row resource: the width carries the byte count, height,
// depth and mips must be 1, the format stays unknown (zero) and the layout must be row-major. Any
// other combination makes the creation fail.
ResourceDesc Buffer(uint64_t bytes)
{
    ResourceDesc desc = {};
    desc.dimension = kDimensionBuffer;
    desc.width = bytes;
    desc.height = 1;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.sampleDesc = {1, 0};
    desc.layout = kLayoutRowMajor;
    return desc;
}

// The fixture owns the device alone. Whatever else a test creates it must release itself, or the
// live-object check in TearDown fails. A fatal assertion in the middle of a test skips its
// releases, so one fault can show as two failures; the first one is the cause.
class D3D12KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A driver named by the caller's environment wins; otherwise the build's path is used. The
        // variable has to be in place before a test loads the driver, and it stays set for the
        // rest of the process.
        if (std::getenv("VK_ICD_FILENAMES") == nullptr && ORVEX_LAVAPIPE_ICD[0] != '\0')
            setenv("VK_ICD_FILENAMES", ORVEX_LAVAPIPE_ICD, 1);
        // A fresh default profile, so that a test which sets none sees the machine's own answers.
        d3d12kit::SetDeviceProfile(d3d12kit::DeviceProfile());
    }
    void TearDown() override
    {
        // The device goes first: it counts as a live object itself, and the report below must come
        // out empty.
        ReleaseAndNull(m_Device);
        d3d12kit::UnregisterD3D12KitModules();
        d3d12kit::ResetDeviceProfile();
        EXPECT_EQ(d3d12kit::GetLiveObjects(), "");
    }
    // The device through "d3d12.dll", as the back end makes it.
    Device* MakeDevice()
    {
        // Gives null when a step fails, so callers assert on the result. The new pointer
        // overwrites m_Device without a release; a test that needs the device in a loop has to
        // reuse the one it holds instead of calling this again.
        if (!d3d12kit::RegisterD3D12KitModules())
            return nullptr;
        int32_t error = 0;
        void* module = win32::LoadLibrary("d3d12.dll", &error);
        if (module == nullptr)
            return nullptr;
        auto create = reinterpret_cast<CreateDeviceFunction>(win32::GetProcAddress(module, "D3D12CreateDevice", &error));
        // The null adapter asks for the default one, and 11.0 is the lowest level the caller
        // accepts. After a failure the member is put back to null, so that TearDown has no
        // half-made device to release.
        if (create == nullptr || create(nullptr, kFeatureLevel11_0, kIidDevice, reinterpret_cast<void**>(&m_Device)) != kOk)
            m_Device = nullptr;
        win32::FreeLibrary(module);
        return m_Device;
    }
    // The interface asked for is kIidResource whatever Object is, so Object has to be Resource or
    // a type with the same pointer. The caller owns the one reference returned.
    template<class Object>
    Object* Committed(uint32_t heapType, const ResourceDesc& desc, uint32_t state)
    {
        // Page property and memory pool must be "unknown" for the default, upload and read-back
        // heap types; just the custom type names them itself.
        HeapProperties heap = {heapType, kCpuPageUnknown, kMemoryPoolUnknown, 1, 1};
        Object* resource = nullptr;
        // A non-fatal check, because a fatal one cannot stand in a function that returns a value.
        // On failure the caller gets null, and the tests assert on that before they use the
        // resource.
        EXPECT_EQ(m_Device->CreateCommittedResource(&heap, kHeapFlagNone, &desc, state, nullptr, kIidResource,
                                                    reinterpret_cast<void**>(&resource)),
                  kOk);
        return resource;
    }

    Device* m_Device = nullptr;
};

TEST_F(D3D12KitTest, TheMachinesAnswersPassThrough)
{
    ASSERT_NE(MakeDevice(), nullptr);
    const int32_t levels[] = {kFeatureLevel11_0, kFeatureLevel11_1, kFeatureLevel12_0};
    // The device picks the highest level of the given list that it supports. The list reaches up
    // to 12.0 and the answer is 11.0, so the result is the device's limit and not the end of the
    // list.
    FeatureDataFeatureLevels featureLevels = {3, levels, 0};
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureFeatureLevels, &featureLevels, sizeof(featureLevels)), kOk);
    EXPECT_EQ(featureLevels.maxSupportedFeatureLevel, kFeatureLevel11_0);
    FeatureDataOptions options = {};
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureOptions, &options, sizeof(options)), kOk);
    // These figures belong to the software device and the vkd3d in use; another driver may answer
    // differently without a fault in the kit.
    EXPECT_EQ(options.resourceBindingTier, 3u);
    EXPECT_EQ(options.tiledResourcesTier, 0u);
    EXPECT_EQ(options.outputMergerLogicOp, 1);
    FeatureDataArchitecture architecture = {};
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureArchitecture, &architecture, sizeof(architecture)), kOk);
    EXPECT_EQ(architecture.uma, 1);
    EXPECT_EQ(architecture.cacheCoherentUma, 1);

    // Indexed by the descriptor heap type's number: shader views, samplers, render targets, depth
    // targets. Code that walks a heap must step by these sizes, so a wrapper that changed them
    // would make descriptors overlap.
    const uint32_t increments[] = {32, 32, 48, 48};
    for (uint32_t type = 0; type < 4; ++type)
        EXPECT_EQ(m_Device->GetDescriptorHandleIncrementSize(type), increments[type]) << "heap type " << type;

    const struct
    {
        uint32_t samples;
        uint32_t levels;
    } quality[] = {{2, 0}, {4, 1}, {8, 0}};
    for (const auto& row : quality)
    {
        // The count starts at 99, so an expected 0 proves that the call wrote an answer. The
        // result code is left unchecked here: for an unsupported sample count the number of
        // quality levels is what callers go by.
        FeatureDataMultisampleQualityLevels levelsOf = {kR8G8B8A8, row.samples, 0, 99};
        m_Device->CheckFeatureSupport(kFeatureMultisampleQualityLevels, &levelsOf, sizeof(levelsOf));
        EXPECT_EQ(levelsOf.numQualityLevels, row.levels) << row.samples << " samples";
    }

    // YUY2, R9G9B9E5, B5G6R5 and B4G4R4A4 are unknown to the driver; BC1 and
    // R8G8B8A8 are textures.
    const struct
    {
        uint32_t format;
        bool known;
    } formats[] = {{107, false}, {67, false}, {85, false}, {115, false}, {71, true}, {kR8G8B8A8, true}};
    for (const auto& row : formats)
    {
        // An unknown format is told by the error code and not by an empty support mask, so the kit
        // must hand the failure on instead of turning it into a success with zero bits.
        FeatureDataFormatSupport support = {row.format, 0, 0};
        HResult result = m_Device->CheckFeatureSupport(kFeatureFormatSupport, &support, sizeof(support));
        if (row.known)
        {
            EXPECT_EQ(result, kOk) << "format " << row.format;
            EXPECT_NE(support.support1 & kFormatSupportTexture2D, 0u) << "format " << row.format;
        }
        else
        {
            EXPECT_EQ(result, kInvalidArg) << "format " << row.format;
        }
    }
}

TEST_F(D3D12KitTest, TheProfileDescribesAnotherMachine)
{
    // Each value differs from what the test above reads from the machine, for example binding tier
    // 2 against 3 and tiled tier 3 against 0. An answer that slipped through from the driver would
    // therefore show.
    d3d12kit::DeviceProfile profile;
    profile.resourceBindingTier = 2;
    profile.tiledResourcesTier = 3;
    profile.outputMergerLogicOp = 0;
    profile.uma = 0;
    profile.cacheCoherentUma = 0;
    profile.tileBasedRenderer = 1;
    profile.maxFeatureLevel = kFeatureLevel12_1;
    d3d12kit::SetDeviceProfile(profile);
    ASSERT_NE(MakeDevice(), nullptr);
    FeatureDataOptions options = {};
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureOptions, &options, sizeof(options)), kOk);
    EXPECT_EQ(options.resourceBindingTier, 2u);
    EXPECT_EQ(options.tiledResourcesTier, 3u);
    EXPECT_EQ(options.outputMergerLogicOp, 0);
    FeatureDataArchitecture architecture = {};
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureArchitecture, &architecture, sizeof(architecture)), kOk);
    EXPECT_EQ(architecture.uma, 0);
    EXPECT_EQ(architecture.cacheCoherentUma, 0);
    EXPECT_EQ(architecture.tileBasedRenderer, 1);
    // The list asks about 11.0 alone, yet 12.1 comes back: the profile's level is reported as it
    // stands and is not cut down to the levels the caller named.
    const int32_t levels[] = {kFeatureLevel11_0};
    FeatureDataFeatureLevels featureLevels = {1, levels, 0};
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureFeatureLevels, &featureLevels, sizeof(featureLevels)), kOk);
    EXPECT_EQ(featureLevels.maxSupportedFeatureLevel, kFeatureLevel12_1);

    // The device already exists when the profile changes, and its next answer follows the new
    // profile. Profiles are thus read at the time of the call, which other tests here rely on too.
    profile.featureLevelsResult = kFail;
    d3d12kit::SetDeviceProfile(profile);
    EXPECT_EQ(m_Device->CheckFeatureSupport(kFeatureFeatureLevels, &featureLevels, sizeof(featureLevels)), kFail);
}

TEST_F(D3D12KitTest, HeapsTakeThePoolsTheAdapterHas)
{
    // An adapter with unified memory has no L1 pool, so a custom heap there is refused with the
    // invalid-argument code; a discrete adapter accepts it. The log line of a refused call carries
    // the failure code at its end.
    const struct
    {
        bool discrete;
        uint32_t pool;
        HResult result;
        const char* line;
    } cases[] = {
        {false, kMemoryPoolL1, kInvalidArg, "CreateHeap 1048576 2 2 failed 0x80070057"},
        {false, kMemoryPoolL0, kOk, "CreateHeap 1048576 1 1"},
        {true, kMemoryPoolL1, kOk, "CreateHeap 1048576 2 1"},
    };
    for (const auto& row : cases)
    {
        d3d12kit::DeviceProfile profile;
        profile.discreteAdapter = row.discrete;
        d3d12kit::SetDeviceProfile(profile);
        // The device of the first row serves the later ones. Making another would lose the pointer
        // to the first, and keeping it shows that the discrete flag takes effect when the heap is
        // created.
        ASSERT_NE(m_Device != nullptr ? m_Device : MakeDevice(), nullptr);
        // 1 << 20 is the 1048576 of the log lines. The two deny flags leave a heap for plain
        // textures, the kind that is placed in it below; heaps of mixed content need a higher heap
        // tier.
        HeapDesc desc = {1 << 20, {kHeapTypeCustom, kCpuPageNotAvailable, row.pool, 1, 1}, 65536,
                         kHeapFlagDenyBuffers | kHeapFlagDenyRtDsTextures};
        Heap* heap = nullptr;
        EXPECT_EQ(m_Device->CreateHeap(&desc, kIidHeap, reinterpret_cast<void**>(&heap)), row.result) << row.line;
        EXPECT_TRUE(Logged(row.line)) << row.line;
        // The out pointer must agree with the result: set on success, null on failure. The refused
        // row ends here, as there is no heap to place anything in.
        EXPECT_EQ(heap != nullptr, row.result == kOk) << row.line;
        if (heap == nullptr)
            continue;
        // A texture placed in the heap.
        ResourceDesc texture = Texture(64, 64, kResourceFlagNone);
        Resource* placed = nullptr;
        // The offset must be a multiple of the 64 KiB placement alignment, and 65536 is the first
        // one after zero. A 64 x 64 texture of 4-byte texels has 16384 bytes of texel data, well
        // inside the 1 MiB heap.
        EXPECT_EQ(m_Device->CreatePlacedResource(heap, 65536, &texture, kStateCopyDest, nullptr, kIidResource,
                                                 reinterpret_cast<void**>(&placed)),
                  kOk);
        ReleaseAndNull(placed);
        ReleaseAndNull(heap);
    }
}

TEST_F(D3D12KitTest, TheDebugLayerExistsOnlyWhereTheProfileSaysSo)
{
    ASSERT_NE(MakeDevice(), nullptr);
    Debug* debug = nullptr;
    // A missing debug layer is an expected condition for a caller, so the refusal must have its
    // own code and leave the pointer null.
    EXPECT_EQ(d3d12kit::GetDebugInterfaceExport(kIidDebug, reinterpret_cast<void**>(&debug)), kNotImplemented);
    EXPECT_EQ(debug, nullptr);
    void* other = nullptr;
    // The debug interfaces of the device follow the same rule as the export: without the layer the
    // query is refused, and no reference is added that someone would have to give back.
    EXPECT_EQ(m_Device->QueryInterface(kIidDebugDevice, &other), kNoInterface);
    EXPECT_EQ(m_Device->QueryInterface(kIidInfoQueue, &other), kNoInterface);

    d3d12kit::DeviceProfile profile;
    profile.debugInterface = true;
    d3d12kit::SetDeviceProfile(profile);
    ASSERT_EQ(d3d12kit::GetDebugInterfaceExport(kIidDebug, reinterpret_cast<void**>(&debug)), kOk);
    // The log line is what counts here. In Direct3D 12 the layer has to be enabled before the
    // device is created to act on it, and this device exists already.
    debug->EnableDebugLayer();
    EXPECT_TRUE(Logged("EnableDebugLayer"));
    ReleaseAndNull(debug);
}

TEST_F(D3D12KitTest, AFenceSignalsTheCallersSemaphoreOnceReached)
{
    ASSERT_NE(MakeDevice(), nullptr);
    Fence* fence = nullptr;
    // The fence starts at 3 and the wait below is for 5, so the wait cannot be met by the initial
    // value.
    ASSERT_EQ(m_Device->CreateFence(3, 0, kIidFence, reinterpret_cast<void**>(&fence)), kOk);
    EXPECT_EQ(fence->GetCompletedValue(), 3u);
    CommandQueueDesc queueDesc = {kCommandListDirect, 0, 0, 0};
    CommandQueue* queue = nullptr;
    ASSERT_EQ(m_Device->CreateCommandQueue(&queueDesc, kIidCommandQueue, reinterpret_cast<void**>(&queue)), kOk);

    // The kit takes a Semaphore where Direct3D 12 takes an event handle. It lives on the stack, so
    // the signal must have arrived before the test ends.
    Semaphore event;
    ASSERT_EQ(fence->SetEventOnCompletion(5, &event), kOk);
    // Nothing has signalled the fence yet, so this short wait has to run out. It catches a kit
    // that signals as soon as the wait is registered.
    EXPECT_FALSE(event.WaitForSignalFor(0.01));
    ASSERT_EQ(queue->Signal(fence, 5), kOk);
    // Ten seconds is an upper bound for a slow machine; the wait returns as soon as the signal
    // comes. The try that follows finds the semaphore empty again, so one completion gives exactly
    // one signal.
    EXPECT_TRUE(event.WaitForSignalFor(10.0));
    EXPECT_FALSE(event.TryWaitForSignal());
    EXPECT_EQ(fence->GetCompletedValue(), 5u);
    EXPECT_TRUE(Logged("Signal 5"));
    ReleaseAndNull(queue);
    ReleaseAndNull(fence);
}

// A clear, a transition and a copy into a read-back buffer: every object
// the list names must reach vkd3d as its own.
TEST_F(D3D12KitTest, AClearedTargetReadsBackThroughTheWrappedObjects)
{
    ASSERT_NE(MakeDevice(), nullptr);
    CommandQueueDesc queueDesc = {kCommandListDirect, 0, 0, 0};
    CommandQueue* queue = nullptr;
    ASSERT_EQ(m_Device->CreateCommandQueue(&queueDesc, kIidCommandQueue, reinterpret_cast<void**>(&queue)), kOk);
    CommandAllocator* allocator = nullptr;
    ASSERT_EQ(m_Device->CreateCommandAllocator(kCommandListDirect, kIidCommandAllocator,
                                               reinterpret_cast<void**>(&allocator)),
              kOk);
    GraphicsCommandList* list = nullptr;
    // A command list is created open for recording, so commands can follow at once. The allocator
    // holds their memory and must live until the queue has finished them.
    ASSERT_EQ(m_Device->CreateCommandList(0, kCommandListDirect, allocator, nullptr, kIidGraphicsCommandList,
                                          reinterpret_cast<void**>(&list)),
              kOk);
    DescriptorHeapDesc heapDesc = {kDescriptorHeapRtv, 1, kDescriptorHeapFlagNone, 0};
    DescriptorHeap* views = nullptr;
    ASSERT_EQ(m_Device->CreateDescriptorHeap(&heapDesc, kIidDescriptorHeap, reinterpret_cast<void**>(&views)), kOk);

    Resource* target = Committed<Resource>(kHeapTypeDefault, Texture(64, 64, kResourceFlagAllowRenderTarget),
                                           kStateRenderTarget);
    ASSERT_NE(target, nullptr);
    // The name is given after the creation, yet the creation's log line is expected to carry it
    // further down. The log therefore shows the name an object has later, not the one it had
    // during the call.
    target->SetName(u"target");
    PlacedSubresourceFootprint footprint = {};
    uint64_t total = 0;
    ResourceDesc targetDesc = target->GetDesc();
    EXPECT_EQ(targetDesc.width, 64u);
    // Asks the device how the texture lies in a buffer; total becomes the size of the read-back
    // buffer. Rows are aligned to 256 bytes, and 64 texels of 4 bytes fill just that.
    m_Device->GetCopyableFootprints(&targetDesc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    ASSERT_GE(footprint.footprint.rowPitch, 256u);
    Resource* readback = Committed<Resource>(kHeapTypeReadback, Buffer(total), kStateCopyDest);
    ASSERT_NE(readback, nullptr);

    CpuDescriptorHandle view = views->GetCPUDescriptorHandleForHeapStart();
    m_Device->CreateRenderTargetView(target, nullptr, view);
    const float color[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    list->ClearRenderTargetView(view, color, 0, nullptr);
    ResourceBarrier barrier = {};
    barrier.type = kBarrierTransition;
    // The copy may read the target only in the copy-source state. The read-back buffer needs no
    // barrier: it was created as a copy destination, the state its heap type requires.
    barrier.transition = {target, kAllSubresources, kStateRenderTarget, kStateCopySource};
    list->ResourceBarrier(1, &barrier);
    TextureCopyLocation to = {};
    // The two sides are described differently: the buffer by the footprint computed above, the
    // texture by its subresource number. Each location holds a wrapper pointer that must be
    // replaced by vkd3d's own object.
    to.resource = readback;
    to.type = kCopyPlacedFootprint;
    to.placedFootprint = footprint;
    TextureCopyLocation from = {};
    from.resource = target;
    from.type = kCopySubresourceIndex;
    from.subresourceIndex = 0;
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    // The queue accepts closed lists only, and recording errors come to light here rather than at
    // the call that caused them.
    ASSERT_EQ(list->Close(), kOk);
    CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);

    // Execution is asynchronous. Without this wait the map below could read the buffer before the
    // copy has run, and the releases at the end could take objects away from under the queue.
    Fence* fence = nullptr;
    ASSERT_EQ(m_Device->CreateFence(0, 0, kIidFence, reinterpret_cast<void**>(&fence)), kOk);
    Semaphore done;
    ASSERT_EQ(queue->Signal(fence, 1), kOk);
    ASSERT_EQ(fence->SetEventOnCompletion(1, &done), kOk);
    ASSERT_TRUE(done.WaitForSignalFor(30.0));

    void* texels = nullptr;
    Range read = {0, static_cast<size_t>(total)};
    ASSERT_EQ(readback->Map(0, &read, &texels), kOk);
    const uint8_t* bytes = static_cast<const uint8_t*>(texels);
    int wrong = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            // Rows are stepped by the pitch the device gave, not by 64 * 4, because a device may
            // choose a wider one.
            const uint8_t* texel = bytes + y * footprint.footprint.rowPitch + x * 4;
            // The clear colour in 8 bits: 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 gives 128
            // and 1.0 gives 255. Bad texels are counted, so a broken copy reports one line and not
            // 4096.
            wrong += !(texel[0] == 64 && texel[1] == 128 && texel[2] == 255 && texel[3] == 255);
        }
    EXPECT_EQ(wrong, 0) << "first texel " << int(bytes[0]) << " " << int(bytes[1]) << " " << int(bytes[2]) << " "
                        << int(bytes[3]);
    // An empty range tells the driver that the processor wrote nothing, so there is nothing to
    // carry back.
    Range written = {0, 0};
    readback->Unmap(0, &written);

    // After the name come the heap type and the initial state as numbers: 1 is the default heap
    // and 4 the render target state; below, 3 is the read-back heap and 1024 the copy destination.
    EXPECT_TRUE(Logged("CreateCommittedResource target 1 4"));
    EXPECT_TRUE(Logged("CreateCommittedResource unnamed 3 1024"));
    EXPECT_TRUE(Logged("ResourceBarrier 1"));
    EXPECT_TRUE(Logged("ExecuteCommandLists 1"));
    EXPECT_EQ(d3d12kit::GetDebugName(target), "target");

    for (Unknown* object : std::vector<Unknown*>{fence, readback, target, views, list, allocator, queue})
        object->Release();
    // The device's last reference must be this one: a count above 0 would mean that a released
    // child still holds the wrapper. The member is then cleared, or TearDown would release the
    // device a second time.
    EXPECT_EQ(m_Device->Release(), 0u);
    m_Device = nullptr;
}

TEST_F(D3D12KitTest, ObjectsAnswerTheirOwnInterfacesThroughOneWrapper)
{
    ASSERT_NE(MakeDevice(), nullptr);
    Resource* buffer = Committed<Resource>(kHeapTypeUpload, Buffer(256), kStateGenericRead);
    ASSERT_NE(buffer, nullptr);
    void* first = nullptr;
    void* second = nullptr;
    // The creation gave one reference and the two queries add one each, which makes three. The
    // refused query below adds none, so the two releases after it return 2 and then 1.
    ASSERT_EQ(buffer->QueryInterface(kIidResource, &first), kOk);
    ASSERT_EQ(buffer->QueryInterface(kIidUnknown, &second), kOk);
    EXPECT_EQ(first, buffer);
    // COM identifies an object by its Unknown pointer, so a query must lead back to the same
    // wrapper and not to a new one around the same vkd3d object.
    EXPECT_EQ(second, static_cast<Unknown*>(buffer));
    void* none = nullptr;
    EXPECT_EQ(buffer->QueryInterface(kIidHeap, &none), kNoInterface);
    EXPECT_EQ(buffer->Release(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_NE(buffer->GetGPUVirtualAddress(), 0u);
    // The report counts wrappers and not references: two extra references had been taken on the
    // buffer, and it is still one Resource.
    EXPECT_EQ(d3d12kit::GetLiveObjects(), "Device=1 Resource=1");
    buffer->Release();

    // A root signature through the serializer.
    RootSignatureDesc empty = {0, nullptr, 0, nullptr, 1};
    Blob* blob = nullptr;
    // Version 1 is root signature version 1.0. The last pointer would take an error text, and null
    // says the caller wants none.
    ASSERT_EQ(d3d12kit::SerializeRootSignatureExport(&empty, 1, &blob, nullptr), kOk);
    ASSERT_NE(blob, nullptr);
    RootSignature* signature = nullptr;
    EXPECT_EQ(m_Device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), kIidRootSignature,
                                            reinterpret_cast<void**>(&signature)),
              kOk);
    ReleaseAndNull(signature);
    // vkd3d's deserializer reads it back: the flag, nothing else; bytes
    // that are no root signature are refused.
    d3d12kit::DeserializedRootSignature read;
    ASSERT_EQ(d3d12kit::DeserializeRootSignature(blob->GetBufferPointer(), blob->GetBufferSize(), read), kOk);
    // The flag is the 1 at the end of the description above; a reader that failed to fill its
    // output would not bring it back.
    EXPECT_EQ(read.flags, 1u);
    EXPECT_TRUE(read.parameters.empty());
    // A copy of the first half of the blob. The damaged input must end in an error code; the blob
    // itself stays whole until it is released below.
    std::vector<uint8_t> cut(static_cast<const uint8_t*>(blob->GetBufferPointer()),
                             static_cast<const uint8_t*>(blob->GetBufferPointer()) + blob->GetBufferSize() / 2);
    EXPECT_NE(d3d12kit::DeserializeRootSignature(cut.data(), cut.size(), read), kOk);
    ReleaseAndNull(blob);
}

TEST_F(D3D12KitTest, AnInjectedFailureCreatesNothing)
{
    d3d12kit::DeviceProfile profile;
    // Failures are keyed by the method's name, so the device itself is still created and just this
    // call fails. The driver is not really short of memory.
    profile.failures["CreateCommittedResource"] = kOutOfMemory;
    d3d12kit::SetDeviceProfile(profile);
    ASSERT_NE(MakeDevice(), nullptr);
    ResourceDesc desc = Buffer(256);
    HeapProperties heap = {kHeapTypeUpload, kCpuPageUnknown, kMemoryPoolUnknown, 1, 1};
    // Starts as some non-null pointer, so the null expected below proves that the failing call
    // cleared it. Callers often test the pointer and not the result.
    void* resource = &desc;
    EXPECT_EQ(m_Device->CreateCommittedResource(&heap, kHeapFlagNone, &desc, kStateGenericRead, nullptr, kIidResource,
                                                &resource),
              kOutOfMemory);
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(d3d12kit::GetLiveObjects(), "Device=1");
    EXPECT_TRUE(Logged("CreateCommittedResource failed 0x8007000e"));
}

// The factory makes swap chains on the kit's queues only (headless here: the
// window is no window system's); their buffers are the kit's resources, a
// resize waits for the buffers to be given back and presents go round the
// three buffers.
TEST_F(D3D12KitTest, TheFactoryMakesSwapChainsOnTheKitsQueues)
{
    ASSERT_NE(MakeDevice(), nullptr);
    CommandQueueDesc queueDesc = {};
    CommandQueue* queue = nullptr;
    ASSERT_EQ(m_Device->CreateCommandQueue(&queueDesc, kIidCommandQueue, reinterpret_cast<void**>(&queue)), kOk);
    dxgi::Factory* factory = nullptr;
    ASSERT_EQ(dxgi::CreateDXGIFactory(&factory), kOk);
    // A made-up handle. It serves as a value to pass along and belongs to no window, which is why
    // the log line below ends in "headless".
    void* const window = reinterpret_cast<void*>(0x5150);
    d3d11::SwapChainDesc1 desc;
    desc.width = 64;
    desc.height = 32;
    desc.format = kR8G8B8A8;
    desc.bufferUsage = 0x30;
    desc.bufferCount = 3;
    desc.swapEffect = d3d11::kSwapEffectFlipSequential;
    desc.flags = d3d11::kSwapChainFlagAllowModeSwitch;
    // The two namespaces declare their own Unknown types, unrelated in C++. The cast works because
    // both follow the same COM table layout.
    d3d11::Unknown* asQueue = reinterpret_cast<d3d11::Unknown*>(queue);
    d3d11::DxgiSwapChain1* made = nullptr;

    // Neither a stranger (no device maker is installed) nor two buffers.
    int stranger = 0;
    // The stranger is the address of an int, which has no method table. The factory must recognise
    // its queues by address; calling through the pointer to ask would crash. The int must also
    // still be 0 afterwards.
    EXPECT_EQ(factory->CreateSwapChainForHwnd(reinterpret_cast<d3d11::Unknown*>(&stranger), window, &desc, nullptr,
                                              nullptr, &made),
              dxgi::kInvalidCall);
    EXPECT_EQ(stranger, 0);
    desc.bufferCount = 2;
    EXPECT_EQ(factory->CreateSwapChainForHwnd(asQueue, window, &desc, nullptr, nullptr, &made), kInvalidArg);
    // Covers both refused calls: neither may leave something in the out pointer.
    EXPECT_EQ(made, nullptr);
    desc.bufferCount = 3;
    // Leaves just the lines from here on, so the creation line checked below comes from this call
    // and not from a refused one.
    d3d12kit::ClearCallLog();
    ASSERT_EQ(factory->CreateSwapChainForHwnd(asQueue, window, &desc, nullptr, nullptr, &made), kOk);
    EXPECT_TRUE(Logged("CreateSwapChain 64 32 3 2 headless"));
    void* found = nullptr;
    // The query adds a reference for the later interface; releasing the first pointer right after
    // leaves the chain with one, owned through "chain".
    ASSERT_EQ(made->QueryInterface(d3d11::kIidDxgiSwapChain3, &found), kOk);
    made->Release();
    d3d11::DxgiSwapChain3* chain = static_cast<d3d11::DxgiSwapChain3*>(found);

    Resource* buffer = nullptr;
    ASSERT_EQ(chain->GetBuffer(1, kIidResource, reinterpret_cast<void**>(&buffer)), kOk);
    EXPECT_EQ(buffer->GetDesc().width, 64u);
    EXPECT_EQ(buffer->GetDesc().format, kR8G8B8A8);
    EXPECT_EQ(buffer->GetDesc().flags, static_cast<uint32_t>(kResourceFlagAllowRenderTarget));
    // Three buffers have the indices 0 to 2, so 3 is the first one past the end. The call may
    // change "found", but the chain's pointer has been copied out of it by then.
    EXPECT_NE(chain->GetBuffer(3, kIidResource, reinterpret_cast<void**>(&found)), kOk);
    // The buffer fetched above is still held, so the resize must be refused. Once it is released
    // the same call succeeds, which shows that the held reference was the one obstacle.
    EXPECT_EQ(chain->ResizeBuffers(3, 80, 40, kR8G8B8A8, 2), kDxgiInvalidCall);
    buffer->Release();
    EXPECT_EQ(chain->ResizeBuffers(3, 80, 40, kR8G8B8A8, 2), kOk);
    d3d11::SwapChainDesc current;
    ASSERT_EQ(chain->GetDesc(&current), kOk);
    EXPECT_EQ(current.mode.width, 80u);
    EXPECT_EQ(current.bufferCount, 3u);
    EXPECT_TRUE(current.windowed);

    const d3d11::PresentParameters parameters;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The index starts at 0 after the resize and moves on with each present: 0, 1, 2 and then
        // 0 again for i = 3.
        EXPECT_EQ(chain->GetCurrentBackBufferIndex(), i % 3);
        EXPECT_EQ(chain->Present1(0, d3d11::kPresentAllowTearing, &parameters), kOk);
    }
    // Sync interval 0, then the flags as a number (512 is the allow-tearing bit), then the size
    // after the resize. DXGI allows tearing with interval 0 only.
    EXPECT_TRUE(Logged("Present1 0 512 80x40"));
    EXPECT_EQ(chain->SetFullscreenState(true, nullptr), kOk);
    bool fullscreen = false;
    ASSERT_EQ(chain->GetFullscreenState(&fullscreen, nullptr), kOk);
    EXPECT_TRUE(fullscreen);
    EXPECT_TRUE(Logged("SetFullscreenState 1"));
    chain->Release();
    factory->Release();
    queue->Release();
    EXPECT_EQ(dxgi::GetLiveObjectCount("SwapChain"), 0);
}

TEST_F(D3D12KitTest, AnAdapterPastTheEndOrALevelAboveTheDevicesHasNoDevice)
{
    ASSERT_TRUE(d3d12kit::RegisterD3D12KitModules());
    // An adapter object with an index far beyond the machine's, made directly since the factory
    // would not hand one out.
    auto* adapter = new dxgi::Adapter(64);
    // Non-null before the call, so that the null afterwards shows the failing call cleared it. The
    // second attempt below is prepared in the same way.
    void* device = &adapter;
    EXPECT_EQ(d3d12kit::CreateDeviceExport(adapter, kFeatureLevel11_0, kIidDevice, &device), kDxgiNotFound);
    EXPECT_EQ(device, nullptr);
    adapter->Release();

    // The software device stops at 11.0: vkd3d refuses a higher minimum and
    // its answer is the kit's.
    device = &adapter;
    const HResult refused = d3d12kit::CreateDeviceExport(nullptr, kFeatureLevel12_1, kIidDevice, &device);
    // Failure codes are negative. The exact code is vkd3d's choice, so the test builds the
    // expected log line from whatever came back.
    EXPECT_LT(refused, 0);
    EXPECT_EQ(device, nullptr);
    char line[64];
    std::snprintf(line, sizeof(line), "CreateDevice failed 0x%08x", static_cast<unsigned>(refused));
    EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(d3d12kit::GetLiveObjects(), "");
}

TEST_F(D3D12KitTest, WithoutVkd3dNoModuleIsRegistered)
{
    d3d12kit::SetVkd3dLibraryName("/nonexistent/libvkd3d.so.1");
    // Registration needs the library, and without it neither module may appear: a program that
    // finds no "d3d12.dll" can choose another back end, while a module without working exports
    // would mislead it.
    EXPECT_FALSE(d3d12kit::RegisterD3D12KitModules());
    int32_t error = 0;
    EXPECT_EQ(win32::LoadLibrary("d3d12.dll", &error), nullptr);
    EXPECT_EQ(win32::LoadLibrary("dxgi.dll", &error), nullptr);
    // Null brings the default name back. The name is process-wide state and must not reach the
    // next test. The registration after it also shows that an earlier failure is not remembered.
    d3d12kit::SetVkd3dLibraryName(nullptr);
    EXPECT_TRUE(d3d12kit::RegisterD3D12KitModules());
}

TEST_F(D3D12KitTest, AMissingExportIsMissingFromTheModule)
{
    d3d12kit::DeviceProfile profile;
    // Set before the registration, so that the module is built without this export. The other
    // export must still resolve: one missing entry does not empty the module.
    profile.exportsCreateDevice = false;
    d3d12kit::SetDeviceProfile(profile);
    ASSERT_TRUE(d3d12kit::RegisterD3D12KitModules());
    int32_t error = 0;
    void* module = win32::LoadLibrary("d3d12.dll", &error);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win32::GetProcAddress(module, "D3D12CreateDevice", &error), nullptr);
    EXPECT_NE(win32::GetProcAddress(module, "D3D12SerializeRootSignature", &error), nullptr);
    win32::FreeLibrary(module);
}

// The graphics infrastructure's factory over the kit: "dxgi.dll"'s later
// export, the machine's adapters and the memory the kit's objects hold.
class D3D12KitAdapterTest : public D3D12KitTest
{
protected:
    // The factory is released before its profile and the displays are reset. The base class then
    // releases the device and the modules, and the DXGI report comes last, when nothing of the
    // test should be left.
    void TearDown() override
    {
        d3d11::ReleaseAndNull(m_Factory);
        dxgi::SetFactoryProfile(nullptr);
        win32::SetFakeDisplays({});
        D3D12KitTest::TearDown();
        EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
    }
    d3d11::DxgiFactory5* MakeFactory()
    {
        // Tests that use both makers register the modules twice, so a repeated registration has to
        // report success as well.
        if (!d3d12kit::RegisterD3D12KitModules())
            return nullptr;
        int32_t error = 0;
        void* module = win32::LoadLibrary("dxgi.dll", &error);
        if (module == nullptr)
            return nullptr;
        auto create = reinterpret_cast<d3d11::CreateDxgiFactory2Function>(
            win32::GetProcAddress(module, "CreateDXGIFactory2", &error));
        if (create == nullptr || create(0, d3d11::kIidDxgiFactory5, reinterpret_cast<void**>(&m_Factory)) != kOk)
            m_Factory = nullptr;
        win32::FreeLibrary(module);
        return m_Factory;
    }
    // Needs a factory made before. Gives null for an index past the end or when the later
    // interface is missing. The query adds its own reference and the plain pointer is released, so
    // the caller owns exactly one.
    d3d11::DxgiAdapter3* Adapter(uint32_t index)
    {
        d3d11::DxgiAdapter* adapter = nullptr;
        d3d11::DxgiAdapter3* adapter3 = nullptr;
        if (m_Factory->EnumAdapters(index, &adapter) == kOk)
            adapter->QueryInterface(d3d11::kIidDxgiAdapter3, reinterpret_cast<void**>(&adapter3));
        d3d11::ReleaseAndNull(adapter);
        return adapter3;
    }
    static uint64_t LocalUsage(d3d11::DxgiAdapter3* adapter)
    {
        d3d11::VideoMemoryInfo info;
        EXPECT_EQ(adapter->QueryVideoMemoryInfo(0, d3d11::kMemorySegmentGroupLocal, &info), kOk);
        return info.currentUsage;
    }

    d3d11::DxgiFactory5* m_Factory = nullptr;
};

// Keeps the low byte of each character, which is right for ASCII text such as the adapter names
// compared here; anything else would come out garbled.
std::string Narrow(const char16_t* text)
{
    std::string narrow;
    for (; *text != 0; ++text)
        narrow.push_back(static_cast<char>(*text));
    return narrow;
}

TEST_F(D3D12KitAdapterTest, TheFactoryListsTheMachinesAdaptersAndTheSoftwareOne)
{
    ASSERT_NE(MakeFactory(), nullptr);
    d3d11::DxgiAdapter3* adapter = Adapter(0);
    ASSERT_NE(adapter, nullptr);
    d3d11::AdapterDesc desc;
    ASSERT_EQ(adapter->GetDesc(&desc), kOk);
    // Mesa's software device: its memory is the system's.
    EXPECT_EQ(Narrow(desc.description).rfind("llvmpipe (LLVM ", 0), 0u) << Narrow(desc.description);
    EXPECT_EQ(desc.vendorId, 0x10005u);
    EXPECT_EQ(desc.deviceId, 0u);
    // No memory of its own is reported. The shared figure is 2048 << 20 bytes, that is 2 GiB, and
    // the budget below is the same number.
    EXPECT_EQ(desc.dedicatedVideoMemory, 0u);
    EXPECT_EQ(desc.sharedSystemMemory, 2048ull << 20);
    d3d11::VideoMemoryInfo info;
    ASSERT_EQ(adapter->QueryVideoMemoryInfo(0, d3d11::kMemorySegmentGroupLocal, &info), kOk);
    EXPECT_EQ(info.budget, 2048ull << 20);
    adapter->Release();

    d3d11::DxgiAdapter* past = nullptr;
    // The machine has one adapter, so index 1 ends the list. The software adapter does not appear
    // in the enumeration; it is reached through its own call.
    EXPECT_EQ(m_Factory->EnumAdapters(1, &past), kDxgiNotFound);
    EXPECT_EQ(past, nullptr);

    d3d11::DxgiAdapter* warp = nullptr;
    ASSERT_EQ(m_Factory->EnumWarpAdapter(d3d11::kIidDxgiAdapter, reinterpret_cast<void**>(&warp)), kOk);
    ASSERT_EQ(warp->GetDesc(&desc), kOk);
    EXPECT_EQ(desc.vendorId, 0x1414u);
    EXPECT_EQ(desc.deviceId, 0x8Cu);
    d3d11::DxgiOutput* output = nullptr;
    EXPECT_EQ(warp->EnumOutputs(0, &output), kDxgiNotFound);
    // The software adapter makes a device on the same physical device.
    auto create = reinterpret_cast<CreateDeviceFunction>(&d3d12kit::CreateDeviceExport);
    ASSERT_EQ(create(warp, kFeatureLevel11_0, kIidDevice, reinterpret_cast<void**>(&m_Device)), kOk);
    warp->Release();

    // Without a window system nothing presents, let alone immediately (the
    // harness's check compares the answer under a display with vulkaninfo).
    const char* display = std::getenv("DISPLAY");
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // variable is removed.
    const std::string kept = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    // Starts at 7, so the expected 0 is a written answer. The last argument of the check is the
    // size of this variable in bytes.
    int32_t tearing = 7;
    EXPECT_EQ(m_Factory->CheckFeatureSupport(d3d11::kDxgiFeaturePresentAllowTearing, &tearing, 4), kOk);
    EXPECT_EQ(tearing, 0);
    if (display != nullptr)
        setenv("DISPLAY", kept.c_str(), 1);
}

TEST_F(D3D12KitAdapterTest, UsageIsTheMemoryOfTheLiveResourcesAndHeaps)
{
    ASSERT_NE(MakeFactory(), nullptr);
    ASSERT_NE(MakeDevice(), nullptr);
    d3d11::DxgiAdapter3* adapter = Adapter(0);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(LocalUsage(adapter), 0u);

    const ResourceDesc buffer = Buffer(100000);
    // The expected usage is the allocated size and not the 100000 bytes asked for. With 64 KiB
    // alignment, for example, the buffer takes two units, 131072 bytes.
    const uint64_t bufferBytes = m_Device->GetResourceAllocationInfo(0, 1, &buffer).sizeInBytes;
    Resource* resource = Committed<Resource>(kHeapTypeDefault, buffer, kStateCommon);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(LocalUsage(adapter), bufferBytes);

    HeapDesc heapDesc = {1u << 20, {kHeapTypeDefault, kCpuPageUnknown, kMemoryPoolUnknown, 1, 1}, 0, 0};
    Heap* heap = nullptr;
    ASSERT_EQ(m_Device->CreateHeap(&heapDesc, kIidHeap, reinterpret_cast<void**>(&heap)), kOk);
    const ResourceDesc texture = Texture(64, 64, 0);
    Resource* placed = nullptr;
    ASSERT_EQ(m_Device->CreatePlacedResource(heap, 65536, &texture, kStateCommon, nullptr, kIidResource,
                                             reinterpret_cast<void**>(&placed)),
              kOk);
    // A placed resource takes the heap's memory, not more.
    EXPECT_EQ(LocalUsage(adapter), bufferBytes + (1u << 20));

    ReleaseAndNull(placed);
    ReleaseAndNull(heap);
    ReleaseAndNull(resource);
    // Back to zero: usage follows the objects alive at the moment and is no running total.
    EXPECT_EQ(LocalUsage(adapter), 0u);

    EXPECT_EQ(adapter->SetVideoMemoryReservation(0, d3d11::kMemorySegmentGroupLocal, 12345), kOk);
    EXPECT_EQ(dxgi::GetVideoMemoryReservation(), 12345u);
    adapter->Release();
}

TEST_F(D3D12KitAdapterTest, AFactoryProfileTakesTheMachinesPlace)
{
    dxgi::FactoryProfile profile;
    dxgi::AdapterProfile discrete;
    // A discrete card with 8 GiB of its own, a budget of 6 GiB and 5 GiB in use. The usage is the
    // profile's fixed figure; no resource is created here that could account for it.
    discrete.desc.vendorId = 0x10DE;
    discrete.desc.dedicatedVideoMemory = 8ull << 30;
    discrete.budget = 6ll << 30;
    discrete.usage = 5ll << 30;
    profile.adapters = {discrete};
    profile.warpAdapter = false;
    profile.allowTearing = 1;
    dxgi::SetFactoryProfile(&profile);
    ASSERT_NE(MakeFactory(), nullptr);
    d3d11::DxgiAdapter3* adapter = Adapter(0);
    ASSERT_NE(adapter, nullptr);
    d3d11::AdapterDesc desc;
    ASSERT_EQ(adapter->GetDesc(&desc), kOk);
    EXPECT_EQ(desc.vendorId, 0x10DEu);
    d3d11::VideoMemoryInfo info;
    ASSERT_EQ(adapter->QueryVideoMemoryInfo(0, d3d11::kMemorySegmentGroupLocal, &info), kOk);
    EXPECT_EQ(info.budget, 6ull << 30);
    EXPECT_EQ(info.currentUsage, 5ull << 30);
    adapter->Release();

    void* warp = nullptr;
    EXPECT_EQ(m_Factory->EnumWarpAdapter(d3d11::kIidDxgiAdapter, &warp), kDxgiNotFound);
    int32_t tearing = 0;
    ASSERT_EQ(m_Factory->CheckFeatureSupport(d3d11::kDxgiFeaturePresentAllowTearing, &tearing, 4), kOk);
    EXPECT_EQ(tearing, 1);

    // Without the later interfaces the factory answers only the earlier ones.
    profile.hasFactory5 = false;
    dxgi::SetFactoryProfile(&profile);
    void* later = nullptr;
    EXPECT_EQ(m_Factory->QueryInterface(d3d11::kIidDxgiFactory4, &later), kNoInterface);
}

// The screen code enumerates the first adapter's outputs: they stay the
// display source's attached monitors.
TEST_F(D3D12KitAdapterTest, TheFirstAdapterKeepsTheDisplaySourcesMonitors)
{
    win32::SourceMonitor left;
    left.deviceName = "\\\\.\\DISPLAY1";
    left.rect = {0, 0, 1920, 1080};
    // Copies of the first monitor, so fields not set afterwards keep its values. The second copy
    // is taken from "left" and not from "detached", and so stays attached.
    win32::SourceMonitor detached = left;
    detached.attached = false;
    win32::SourceMonitor right = left;
    right.deviceName = "\\\\.\\DISPLAY2";
    right.rect = {1920, 0, 3200, 1024};
    win32::SetFakeDisplays({left, detached, right});
    ASSERT_NE(MakeFactory(), nullptr);
    d3d11::DxgiAdapter* adapter = nullptr;
    ASSERT_EQ(m_Factory->EnumAdapters(0, &adapter), kOk);
    std::vector<int32_t> lefts;
    d3d11::DxgiOutput* output = nullptr;
    // Enumeration ends at the first index that fails. The detached monitor must therefore be
    // skipped without leaving a gap: index 1 has to give the right-hand monitor, or the loop would
    // stop after one.
    for (uint32_t i = 0; adapter->EnumOutputs(i, &output) == kOk; ++i)
    {
        dxgi::OutputDesc desc;
        // The description used here is the kit's own type, which the DXGI interface does not
        // offer, hence the cast to the kit's class.
        EXPECT_EQ(static_cast<dxgi::Output*>(output)->GetDesc(desc), kOk);
        lefts.push_back(desc.desktopCoordinates.left);
        output->Release();
    }
    EXPECT_EQ(lefts, (std::vector<int32_t>{0, 1920}));
    adapter->Release();
}

TEST_F(D3D12KitAdapterTest, WithoutAVulkanDriverTheFactoryKeepsTheBareAdapter)
{
    const std::string driver = std::getenv("VK_ICD_FILENAMES") != nullptr ? std::getenv("VK_ICD_FILENAMES") : "";
    // Must come before the factory is made, while the Vulkan driver is still to be looked up.
    setenv("VK_ICD_FILENAMES", "/nonexistent/driver.json", 1);
    d3d11::DxgiFactory5* factory = MakeFactory();
    // Put back before the first assertion, so that a failure cannot leave later tests without a
    // driver. The adapter read below still has no vendor, so its description does not come from
    // the restored driver.
    setenv("VK_ICD_FILENAMES", driver.c_str(), 1);
    ASSERT_NE(factory, nullptr);
    d3d11::DxgiAdapter3* adapter = Adapter(0);
    ASSERT_NE(adapter, nullptr);
    d3d11::AdapterDesc desc;
    ASSERT_EQ(adapter->GetDesc(&desc), kOk);
    EXPECT_EQ(desc.vendorId, 0u);
    adapter->Release();
    d3d11::DxgiAdapter* past = nullptr;
    EXPECT_EQ(m_Factory->EnumAdapters(1, &past), kDxgiNotFound);
    void* warp = nullptr;
    EXPECT_EQ(m_Factory->EnumWarpAdapter(d3d11::kIidDxgiAdapter, &warp), kDxgiNotFound);
}

TEST_F(D3D12KitAdapterTest, AnotherKitsDxgiModuleIsLeftAlone)
{
    // Static, so that the table outlasts the registration. The address of Narrow merely fills the
    // entry and is not called; what matters is that this module has no "CreateDXGIFactory2".
    static const win32::ModuleExport other[] = {{"CreateDXGIFactory1", reinterpret_cast<void*>(&Narrow)}};
    win32::AddBuiltinModule("dxgi.dll", other, 1, false);
    // Registration must succeed although the name is taken. The lookup below tells whose module
    // answers: the kit's would have the later export.
    ASSERT_TRUE(d3d12kit::RegisterD3D12KitModules());
    int32_t error = 0;
    void* module = win32::LoadLibrary("dxgi.dll", &error);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win32::GetProcAddress(module, "CreateDXGIFactory2", &error), nullptr);
    win32::FreeLibrary(module);
    // The kit may take away just what it added. The other module must still load afterwards, and
    // the test, which put it there, removes it itself.
    d3d12kit::UnregisterD3D12KitModules();
    module = win32::LoadLibrary("dxgi.dll", &error);
    EXPECT_NE(module, nullptr);
    win32::FreeLibrary(module);
    win32::RemoveBuiltinModule("dxgi.dll");

    // Its own module lacks the export the profile removes.
    d3d12kit::DeviceProfile profile;
    // The name is free again by now, so the next registration adds the kit's own module. Before
    // the removal above this part would have examined the other one.
    profile.exportsCreateFactory2 = false;
    d3d12kit::SetDeviceProfile(profile);
    ASSERT_TRUE(d3d12kit::RegisterD3D12KitModules());
    module = win32::LoadLibrary("dxgi.dll", &error);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win32::GetProcAddress(module, "CreateDXGIFactory2", &error), nullptr);
    win32::FreeLibrary(module);
}
} // namespace

namespace
{
// The discrete-tiled profile: a reserved 512 x 512 RGBA8 texture of ten mips
// in 128 x 128 tiles (mips 0..2 standard: 16, 4 and 1 tiles; mips 3..9,
// 21844 bytes, packed into one tile), a mapping recorded per tile, and the
// heaps' residency in the adapter's usage.
TEST_F(D3D12KitAdapterTest, TheDiscreteTiledProfileRecordsTileMappingsAndResidency)
{
    d3d12kit::SetDeviceProfile(d3d12kit::DiscreteTiledProfile());
    ASSERT_NE(MakeFactory(), nullptr);
    ASSERT_NE(MakeDevice(), nullptr);
    FeatureDataOptions options = {};
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureOptions, &options, sizeof options), kOk);
    EXPECT_EQ(options.tiledResourcesTier, 2u);
    FeatureDataArchitecture architecture = {};
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureArchitecture, &architecture, sizeof architecture), kOk);
    EXPECT_EQ(architecture.uma, 0);
    FeatureDataFormatSupport support = {};
    support.format = kR8G8B8A8;
    ASSERT_EQ(m_Device->CheckFeatureSupport(kFeatureFormatSupport, &support, sizeof support), kOk);
    EXPECT_NE(support.support2 & kFormatSupport2Tiled, 0u);

    ResourceDesc desc = Texture(512, 512, kResourceFlagNone);
    // 512 halves nine times down to 1, which makes ten levels with the full size. A reserved
    // texture also needs the 64 KiB layout set next, the one tile mappings are defined for.
    desc.mipLevels = 10;
    desc.layout = kLayout64KbUndefinedSwizzle;
    Resource* resource = nullptr;
    ASSERT_EQ(m_Device->CreateReservedResource(&desc, kStateCommon, nullptr, kIidResource,
                                               reinterpret_cast<void**>(&resource)),
              kOk);
    EXPECT_EQ(resource->GetDesc().layout, uint32_t(kLayout64KbUndefinedSwizzle));
    // "count" works both ways: it goes in as the room in the array and comes back as the number of
    // entries written.
    uint32_t total = 0, count = 10;
    PackedMipInfo packed = {};
    TileShape shape = {};
    SubresourceTiling tilings[10] = {};
    m_Device->GetResourceTiling(resource, &total, &packed, &shape, &count, 0, tilings);
    EXPECT_EQ(total, 22u);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(shape.widthInTexels, 128u);
    EXPECT_EQ(shape.heightInTexels, 128u);
    EXPECT_EQ(packed.numStandardMips, 3);
    EXPECT_EQ(packed.numPackedMips, 7);
    EXPECT_EQ(packed.numTilesForPackedMips, 1u);
    EXPECT_EQ(packed.startTileIndexInOverallResource, 21u);
    // Width and height in tiles, then the first tile. Mip 0 has 4 x 4 = 16 tiles, so mip 1 starts
    // at 16; its 2 x 2 tiles put mip 2 at 20, and that one tile leaves 21 for the packed mips, 22
    // in total.
    const uint32_t expected[3][3] = {{4, 4, 0}, {2, 2, 16}, {1, 1, 20}};
    for (int mip = 0; mip < 3; ++mip)
    {
        EXPECT_EQ(tilings[mip].widthInTiles, expected[mip][0]) << mip;
        EXPECT_EQ(tilings[mip].heightInTiles, expected[mip][1]) << mip;
        EXPECT_EQ(tilings[mip].startTileIndexInOverallResource, expected[mip][2]) << mip;
    }
    // Packed mips share their tile, so they have no start of their own; Direct3D 12 marks them
    // with this value.
    EXPECT_EQ(tilings[3].startTileIndexInOverallResource, 0xFFFFFFFFu);

    d3d11::DxgiAdapter3* adapter = Adapter(0);
    ASSERT_NE(adapter, nullptr);
    HeapDesc heapDesc = {8 * 65536, {kHeapTypeCustom, kCpuPageNotAvailable, kMemoryPoolL1, 0, 0}, 0,
                         kHeapFlagDenyBuffers | kHeapFlagDenyRtDsTextures};
    Heap* heap = nullptr;
    ASSERT_EQ(m_Device->CreateHeap(&heapDesc, kIidHeap, reinterpret_cast<void**>(&heap)), kOk);
    // The usage with the heap in it, taken as the base for the residency checks, so that they need
    // not know what else is counted.
    const uint64_t withHeap = LocalUsage(adapter);
    CommandQueueDesc queueDesc = {kCommandListDirect, 0, 0, 0};
    CommandQueue* queue = nullptr;
    ASSERT_EQ(m_Device->CreateCommandQueue(&queueDesc, kIidCommandQueue, reinterpret_cast<void**>(&queue)), kOk);
    // Mip 1 (a 2 x 2 box) from heap tile 5, the packed tile from heap tile 1.
    const TiledResourceCoordinate at[2] = {{0, 0, 0, 1}, {0, 0, 0, 3}};
    const TileRegionSize sizes[2] = {{4, 1, 2, 2, 1}, {1, 0, 0, 0, 0}};
    const uint32_t starts[2] = {5, 1};
    const uint32_t counts[2] = {4, 1};
    queue->UpdateTileMappings(resource, 2, at, sizes, heap, 2, nullptr, starts, counts, 0);
    uint32_t heapTile = 99;
    for (uint32_t tile = 0; tile < total; ++tile)
    {
        const bool mapped = (tile >= 16 && tile < 20) || tile == 21;
        // Tiles outside the two regions must report no heap. The heap tile is compared for mapped
        // tiles alone, since the variable may keep an old value for the others; tile 21, for
        // instance, must give 1.
        EXPECT_EQ(d3d12kit::GetTileMapping(resource, tile, &heapTile), mapped ? heap : nullptr) << tile;
        if (mapped)
            EXPECT_EQ(heapTile, tile == 21 ? 1u : 5u + (tile - 16)) << tile;
    }
    // A null range unmaps the box's second row only.
    const TiledResourceCoordinate row = {0, 1, 0, 1};
    const TileRegionSize rowSize = {2, 1, 2, 1, 1};
    // The flag for a null range. Such a range needs no heap and no start, and with a single range
    // the count may be left out, as it then covers the whole region.
    const uint32_t nullRange = 1;
    queue->UpdateTileMappings(resource, 1, &row, &rowSize, nullptr, 1, &nullRange, nullptr, nullptr, 0);
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 17, nullptr), heap);
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 18, nullptr), nullptr);
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 19, nullptr), nullptr);

    // Residency: an evicted heap leaves the usage; a failure changes nothing.
    Pageable* pageable = heap;
    EXPECT_EQ(m_Device->Evict(1, &pageable), kOk);
    EXPECT_FALSE(d3d12kit::IsHeapResident(heap));
    // Exactly the heap's 524288 bytes leave the usage. The object stays alive meanwhile, so usage
    // goes by residency and not by the existence of the heap.
    EXPECT_EQ(LocalUsage(adapter), withHeap - 8 * 65536);
    EXPECT_EQ(m_Device->MakeResident(1, &pageable), kOk);
    EXPECT_TRUE(d3d12kit::IsHeapResident(heap));
    EXPECT_EQ(LocalUsage(adapter), withHeap);
    // Built from the same profile again, so that the injected failure is the one thing that
    // changes. A default profile would also turn the adapter into another machine under the live
    // objects.
    d3d12kit::DeviceProfile failing = d3d12kit::DiscreteTiledProfile();
    failing.failures["Evict"] = static_cast<int32_t>(0x8007000Eu);
    d3d12kit::SetDeviceProfile(failing);
    EXPECT_EQ(m_Device->Evict(1, &pageable), static_cast<HResult>(0x8007000Eu));
    // A refused eviction must leave the kit's own record alone, or the usage would drop for memory
    // that is still resident.
    EXPECT_TRUE(d3d12kit::IsHeapResident(heap));
    EXPECT_TRUE(Logged("Evict 1 failed 0x8007000e"));

    queue->Release();
    ReleaseAndNull(resource);
    ReleaseAndNull(heap);
    adapter->Release();
}
} // namespace
