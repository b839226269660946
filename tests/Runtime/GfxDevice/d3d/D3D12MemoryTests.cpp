// Upload memory of a command list, RTV and DSV blocks, view descriptors
// with the null descriptors, and heap placement under the budget, on the
// kit.

#include <cstring>
#include <thread>

#include "D3D12KitFixture.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Support/LogCapture.h"

namespace
{
using namespace d3d12backend;

// The base class owns the device and deletes it in TearDown; `device` is the same object under its
// concrete type and must not be deleted here. Tests that need no core device skip Make and call
// Use and Start themselves.
class D3D12Memory : public D3D12KitFixture
{
protected:
    void Make()
    {
        Use(d3d12kit::DeviceProfile(), {});
        device = Create();
        ASSERT_NE(device, nullptr) << printed;
    }
    GfxDeviceD3D12* device = nullptr;
};

TEST_F(D3D12Memory, UploadsTakeTheirThreeRoads)
{
    Make();
    D3D12CommandList& list = *device->GetCurrentCommandList();
    struct Case
    {
        uint32_t size;
        uint64_t width; // of the resource that serves it
        uint64_t offset;
    };
    // The rows run in order, each on what the earlier ones left in the list. 70000 bytes exceed a
    // 64 KiB page, so they go to a 1 MiB buffer; the second request starts at 70000 rounded up to
    // 256, which is 274 * 256 = 70144. Too little is then left for 1048576 bytes, so a new buffer
    // is opened, and one byte more gets a resource of just its size. An offset of ~0 is not
    // checked.
    const Case cases[] = {
        {256, 2097152, ~0ull},        // a scratch page
        {65536, 2097152, ~0ull},      // a scratch page of its own
        {70000, 1048576, 0},          // the list's upload buffer
        {70000, 1048576, 70144},      // the same buffer, aligned
        {1048576, 1048576, 0},        // a fresh buffer, exactly full
        {1048577, 1048577, 0},        // a buffer for one frame
    };
    d3d12::Resource* previous = nullptr;
    for (const Case& c : cases)
    {
        const UploadAllocation a = list.AllocateUpload(c.size, 256);
        ASSERT_NE(a.cpuAddress, nullptr) << c.size;
        EXPECT_EQ(a.resource->GetDesc().width, c.width) << c.size;
        if (c.offset != ~0ull)
            EXPECT_EQ(a.offset, c.offset) << c.size;
        // Writing the full size checks that the mapped memory covers the whole allocation, not
        // just its start.
        std::memset(a.cpuAddress, 1, c.size);
        if (c.size == 1048576)
            EXPECT_NE(a.resource, previous);
        previous = a.resource;
    }
    // The two 1 MiB buffers go back to the free ones with their frame.
    EXPECT_EQ(device->GetFreeUploadBufferCount(), 0u);
    // The two are the buffer shared by the 70000-byte rows and the exactly full one; the
    // 1048577-byte buffer does not join them.
    for (int frame = 0; frame < 3; ++frame)
        device->PresentFrame();
    EXPECT_EQ(device->GetFreeUploadBufferCount(), 2u);
}

TEST_F(D3D12Memory, MoreThan512TargetsTakeASecondRtvBlock)
{
    Make();
    D3D12CommandList& list = *device->GetCurrentCommandList();
    DescriptorBlock* first = list.GetRTVBlock(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCapacity(), 512u);
    // The block is asked for anew before each Take, which also shows that the same one comes back
    // while it has a free slot.
    for (int i = 0; i < 512; ++i)
        list.GetRTVBlock(1)->Take(1);
    EXPECT_EQ(first->GetFree(), 0u);
    DescriptorBlock* second = list.GetRTVBlock(1);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetUsed(), 0u);
    DescriptorBlock* depth = list.GetDSVBlock(2);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetCapacity(), 128u);
    const d3d12::CpuDescriptorHandle a = depth->Take(2);
    const d3d12::CpuDescriptorHandle b = depth->Take(1);
    // Take(2) returns the first of two adjacent slots, so the next Take lies two increments
    // further on. Heap type 3 is the depth-stencil one.
    EXPECT_EQ(b.ptr - a.ptr, 2u * d3d12backend::GetD3D12Device()->GetDescriptorHandleIncrementSize(3));
}

TEST_F(D3D12Memory, ViewDescriptorsComeBackByTheRememberedChunk)
{
    Make();
    // The device's null descriptors are its first four.
    ViewDescriptorAllocator& views = device->GetViewDescriptorAllocator();
    EXPECT_EQ(views.IndexOf(device->GetNullDescriptors().constantBuffer), 0u);
    EXPECT_EQ(views.IndexOf(device->GetNullDescriptors().unorderedAccess), 3u);

    ViewDescriptorAllocator own(d3d12backend::GetD3D12Device(), 0, 0);
    std::vector<ViewDescriptor> first;
    for (int i = 0; i < 256; ++i)
        first.push_back(own.Allocate());
    EXPECT_EQ(own.IndexOf(first[0]), 0u);
    EXPECT_EQ(own.IndexOf(first[1]), 1u);
    EXPECT_EQ(own.IndexOf(first[2]), 2u);
    EXPECT_EQ(own.GetChunkCount(), 1u);
    ViewDescriptor second = own.Allocate(); // the first chunk is full
    EXPECT_EQ(own.GetChunkCount(), 2u);
    EXPECT_EQ(own.IndexOf(second), 0u);
    // Freed into the remembered (second) chunk: the very next one.
    ViewDescriptor again = second;
    ASSERT_TRUE(own.Free(second));
    ViewDescriptor next = own.Allocate();
    EXPECT_EQ(next.handle.ptr, again.handle.ptr);
    // Freed into the first chunk: unused while the second has room.
    const size_t freedHandle = first[7].handle.ptr;
    ASSERT_TRUE(own.Free(first[7]));
    // `next` holds one of the second chunk's 256 slots, so 255 more fill it without touching the
    // freed one.
    for (int i = 0; i < 255; ++i)
        EXPECT_NE(own.Allocate().handle.ptr, freedHandle);
    // The second chunk is now full: the search reaches the first.
    EXPECT_EQ(own.Allocate().handle.ptr, freedHandle);

    // Freeing twice, or a handle outside the chunk, is refused.
    LogCapture logs;
    // The copy keeps the handle as it was before the free, so the second Free still gets a
    // filled-in descriptor.
    ViewDescriptor stale = first[3];
    ASSERT_TRUE(own.Free(first[3]));
    EXPECT_FALSE(own.Free(stale));
    ViewDescriptor outside = first[4];
    outside.handle.ptr += 4096 * 64;
    EXPECT_FALSE(own.Free(outside));
    EXPECT_EQ(logs.Count("freed twice"), 1);
    EXPECT_EQ(logs.Count("outside its heap"), 1);
}

TEST_F(D3D12Memory, DefaultResourcesNearTheBudgetGoToSystemMemory)
{
    dxgi::FactoryProfile factory;
    dxgi::AdapterProfile adapter;
    // 60 of 64 MiB in use leave 4 MiB. The profile goes in before Start, so the adapter the back
    // end finds already reports these figures.
    adapter.budget = 64 << 20;
    adapter.usage = 60 << 20;
    factory.adapters = {adapter};
    dxgi::SetFactoryProfile(&factory);
    Use(d3d12kit::DeviceProfile(), {});
    ASSERT_TRUE(Start()) << printed;
    d3d12::Device* d3d = d3d12backend::GetD3D12Device();
    const d3d12::ResourceDesc small = Texture2DResourceDesc(28, 64, 64, 1, 1, 1, 0, 0, 0, 0);
    const d3d12::ResourceDesc large = Texture2DResourceDesc(28, 2048, 2048, 1, 1, 1, 0, 0, 0, 0);
    struct Case
    {
        const d3d12::ResourceDesc* desc;
        uint32_t heapType;
        uint64_t headroom;
        uint32_t expectedType;
    };
    // The small texture takes 64 * 64 * 4 bytes = 16 KiB and fits the 4 MiB left, until a headroom
    // of 8 MiB claims more than that. The upload row keeps its heap type although its texture is
    // too large for the budget.
    const Case cases[] = {
        {&small, d3d12::kHeapTypeDefault, 0, d3d12::kHeapTypeDefault},
        {&large, d3d12::kHeapTypeDefault, 0, 4},          // 16 MiB above the 4 left
        {&small, d3d12::kHeapTypeDefault, 8u << 20, 4},   // the headroom takes the rest
        {&large, d3d12::kHeapTypeUpload, 0, d3d12::kHeapTypeUpload},
    };
    for (const Case& c : cases)
    {
        const d3d12::HeapProperties heap = ChooseDefaultHeap(*c.desc, c.heapType, d3d, GetDXGIAdapter(), c.headroom);
        EXPECT_EQ(heap.type, c.expectedType);
        if (c.expectedType == 4)
        {
            // Type 4 is a custom heap, which must state its own page property and pool: here no
            // CPU access, and pool L0, which is system memory.
            EXPECT_EQ(heap.cpuPageProperty, 1u);
            EXPECT_EQ(heap.memoryPoolPreference, 1u);
            EXPECT_EQ(heap.creationNodeMask, 0u);
        }
        else
            EXPECT_EQ(heap.creationNodeMask, 1u);
    }
    const d3d12::ResourceDesc buffer = BufferResourceDesc(4096, 4, 65536);
    EXPECT_EQ(buffer.dimension, d3d12::kDimensionBuffer);
    EXPECT_EQ(buffer.alignment, 65536u);
    EXPECT_EQ(buffer.flags, 4u);
    EXPECT_EQ(buffer.layout, d3d12::kLayoutRowMajor);
}
TEST_F(D3D12Memory, BlitLayoutTiledTexturesAndMainThreadFlags)
{
    ChannelInfo channels[kVertexChannelCount];
    // Three 4-byte components at offset 0 and two at offset 12 make the stride 12 + 8 = 20; a
    // channel that is not used has dimension 0.
    EXPECT_EQ(BlitVertexLayout(channels), 20u);
    EXPECT_EQ(channels[0].offset, 0);
    EXPECT_EQ(channels[0].dimension, 3);
    EXPECT_EQ(channels[3].offset, 12);
    EXPECT_EQ(channels[3].dimension, 2);
    EXPECT_EQ(channels[1].dimension, 0);

    if (IsMainThread())
        EXPECT_EQ(MainThreadOnly(4).value, 4u);
    // Starting at 1 shows that the 0 was written by the thread, and the join makes the plain
    // variable readable afterwards.
    uint32_t elsewhere = 1;
    std::thread([&elsewhere] { elsewhere = MainThreadOnly(4).value; }).join();
    EXPECT_EQ(elsewhere, 0u);

    Use(d3d12kit::DeviceProfile(), {});
    ASSERT_TRUE(Start()) << printed;
    GraphicsCaps caps;
    caps.supportsSparseTextures = 1;
    const d3d12::ResourceDesc mipped = Texture2DResourceDesc(28, 256, 256, 1, 4, 1, 0, 0, 0, 0);
    const d3d12::ResourceDesc single = Texture2DResourceDesc(28, 256, 256, 1, 1, 1, 0, 0, 0, 0);
    const d3d12::ResourceDesc array = Texture2DResourceDesc(28, 256, 256, 2, 4, 1, 0, 0, 0, 0);
    d3d12::Device* d3d = d3d12backend::GetD3D12Device();
    EXPECT_FALSE(IsTiledTextureSupported(single, caps, d3d));
    EXPECT_FALSE(IsTiledTextureSupported(array, caps, d3d));
    // From here the mipped texture is tried against one adverse setting at a time: unified memory
    // with sparse textures on, then sparse textures off without unified memory.
    caps.d3d12UnifiedMemory = true;
    EXPECT_FALSE(IsTiledTextureSupported(mipped, caps, d3d));
    caps.supportsSparseTextures = 0;
    caps.d3d12UnifiedMemory = false;
    EXPECT_FALSE(IsTiledTextureSupported(mipped, caps, d3d));
}
} // namespace
