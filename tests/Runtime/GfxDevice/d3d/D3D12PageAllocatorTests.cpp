// Paged GPU memory: the frame ring and concurrent page traffic on blocks
// without a device, then scratch pages, descriptor pages and the draw's
// descriptor check on the kit.

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "D3D12KitFixture.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"
#include "Support/LogCapture.h"

namespace
{
using namespace d3d12backend;

// Blocks of nothing but their masks.
class PlainPageAllocator : public FramePageAllocator
{
public:
    ~PlainPageAllocator() override { Destroy(); }
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    bool failCreation = false;

protected:
    FramePageBlock* CreateBlock() override
    {
        if (failCreation)
            return nullptr;
        ++created;
        return ORVEX_NEW(FramePageBlock, kMemGfxDevice);
    }
    void DestroyBlock(FramePageBlock* block) override
    {
        ++destroyed;
        ORVEX_DELETE(block, kMemGfxDevice);
    }
    void FillPage(FramePageRecord&, FramePageBlock&) override {}
};

TEST(D3D12FramePages, HandedBackPagesWaitForTheirFrame)
{
    PlainPageAllocator pages;
    pages.EndFrame(0, 3); // as the device does at construction
    FramePageRecord page;
    ASSERT_TRUE(pages.AcquirePage(page));
    EXPECT_EQ(page.block, 0);
    EXPECT_EQ(page.page, 0);
    pages.ReleasePage(page);
    EXPECT_EQ(page.block, -1);
    EXPECT_EQ(pages.GetFreeMask(0), 0xFFFFFFFEu);
    // Frame value 4 closes the frame; the GPU has reached 3.
    pages.EndFrame(3, 4);
    EXPECT_EQ(pages.GetFreeMask(0), 0xFFFFFFFEu);
    pages.EndFrame(3, 5);
    EXPECT_EQ(pages.GetFreeMask(0), 0xFFFFFFFEu);
    // Completed 4: the page is free again.
    pages.EndFrame(4, 6);
    EXPECT_EQ(pages.GetFreeMask(0), 0xFFFFFFFFu);
}

TEST(D3D12FramePages, AFullRingWaitsForTheLaterValue)
{
    PlainPageAllocator pages;
    pages.EndFrame(0, 3);
    FramePageRecord page;
    ASSERT_TRUE(pages.AcquirePage(page));
    pages.ReleasePage(page); // in the frame of value 4
    for (uint64_t value = 4; value < 10; ++value)
        pages.EndFrame(0, value); // the GPU never moves
    EXPECT_EQ(pages.GetFreeMask(0), 0xFFFFFFFEu);
    pages.EndFrame(4, 10); // the page waits with a later frame now
    EXPECT_EQ(pages.GetFreeMask(0), 0xFFFFFFFEu);
    pages.EndFrame(9, 11);
    EXPECT_EQ(pages.GetFreeMask(0), 0xFFFFFFFFu);
}

TEST(D3D12FramePages, ThirtyThreePagesMakeASecondBlock)
{
    PlainPageAllocator pages;
    pages.EndFrame(0, 3);
    std::vector<FramePageRecord> held(33);
    for (FramePageRecord& page : held)
        ASSERT_TRUE(pages.AcquirePage(page));
    EXPECT_EQ(pages.created.load(), 2);
    EXPECT_EQ(held[32].block, 1);
    EXPECT_EQ(held[32].page, 0);
    // A failed block creation gives no page and names none.
    PlainPageAllocator failing;
    failing.failCreation = true;
    FramePageRecord none;
    EXPECT_FALSE(failing.AcquirePage(none));
    EXPECT_EQ(none.block, -1);
}

TEST(D3D12FramePages, ThreadsNeverHoldOnePageTogether)
{
    PlainPageAllocator pages;
    pages.EndFrame(0, 3);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::atomic<int>> owners(kFramePageMaxBlocks * kFramePagesPerBlock);
    for (std::atomic<int>& owner : owners)
        owner = -1;
    std::atomic<int> collisions{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            FramePageRecord held[3];
            for (int round = 0; round < kRounds; ++round)
            {
                FramePageRecord& page = held[round % 3];
                if (page.block >= 0)
                {
                    owners[page.block * kFramePagesPerBlock + page.page].store(-1);
                    pages.ReleasePage(page);
                }
                if (!pages.AcquirePage(page))
                    continue;
                int expected = -1;
                if (!owners[page.block * kFramePagesPerBlock + page.page].compare_exchange_strong(expected, t))
                    ++collisions;
            }
            for (FramePageRecord& page : held)
                if (page.block >= 0)
                {
                    owners[page.block * kFramePagesPerBlock + page.page].store(-1);
                    pages.ReleasePage(page);
                }
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(collisions.load(), 0);
    // Nothing is freed before an end of frame: every page taken was a new one.
    EXPECT_EQ(pages.created.load(), (kThreads * kRounds + 31) / 32);
    pages.EndFrame(~uint64_t(0), 4);
    for (uint32_t b = 0; b < pages.GetBlockCount(); ++b)
        EXPECT_EQ(pages.GetFreeMask(b), 0xFFFFFFFFu) << b;
}

class D3D12PageAllocators : public D3D12KitFixture
{
protected:
    void SetUp() override
    {
        D3D12KitFixture::SetUp();
        Use(d3d12kit::DeviceProfile(), {});
        ASSERT_TRUE(Start()) << printed;
    }
    void TearDown() override
    {
        DestroyDescriptorPageAllocators();
        DestroyScratchPageAllocator();
        D3D12KitFixture::TearDown();
    }
};

TEST_F(D3D12PageAllocators, ScratchAllocationsFollowThePageRules)
{
    ScratchPageAllocator& scratch = *GetScratchPageAllocator();
    scratch.EndFrame(0, 3);
    EXPECT_EQ(scratch.GetBlockCount(), 1u);
    ScratchPageRecord page;
    UploadAllocation a;
    // One byte, alignment 1: a 256-byte piece.
    ASSERT_TRUE(scratch.Allocate(page, 1, 1, a));
    EXPECT_EQ(a.offset % 256, 0u);
    const uint64_t first = a.offset;
    ASSERT_TRUE(scratch.Allocate(page, 1, 3, a)); // 3 rounds up to 4, then to 256
    EXPECT_EQ(a.offset, first + 256);
    EXPECT_EQ(a.gpuAddress - a.offset, page.gpuAddress);
    EXPECT_EQ(a.cpuAddress - a.offset, page.cpuAddress);
    EXPECT_EQ(page.used, 512u);
    const int32_t current = page.page;
    // Exactly one page: a page of its own, never the current one.
    ASSERT_TRUE(scratch.Allocate(page, 65536, 256, a));
    EXPECT_EQ(a.offset % 65536, 0u);
    EXPECT_NE(static_cast<int32_t>(a.offset / 65536), current);
    EXPECT_EQ(page.page, current);
    EXPECT_EQ(page.used, 512u);
    // More than a page: refused.
    EXPECT_FALSE(scratch.Allocate(page, 65537, 256, a));
    const UploadAllocation refused = scratch.Allocate(page, 65537, 256);
    EXPECT_EQ(refused.cpuAddress, nullptr);
    EXPECT_EQ(refused.resource, nullptr);
    // What no longer fits moves to a new page at its start.
    ASSERT_TRUE(scratch.Allocate(page, 65536 - 256, 256, a));
    EXPECT_NE(page.page, current);
    EXPECT_EQ(a.offset % 65536, 0u);
    // Writing through the address lands in the buffer.
    a.cpuAddress[0] = 7;
    scratch.ReleasePage(page);
}

TEST_F(D3D12PageAllocators, ThirtyThreeScratchPagesMakeASecond2MiBBuffer)
{
    ScratchPageAllocator& scratch = *GetScratchPageAllocator();
    std::vector<ScratchPageRecord> held(33);
    for (ScratchPageRecord& page : held)
        ASSERT_TRUE(scratch.AcquirePage(page));
    EXPECT_EQ(scratch.GetBlockCount(), 2u);
    EXPECT_NE(held[32].resource, held[0].resource);
    EXPECT_EQ(held[32].resource->GetDesc().width, 2097152u);
}

TEST_F(D3D12PageAllocators, TheFirstSharedHeapServesEightBlocks)
{
    CreateDescriptorPageAllocators();
    DescriptorPageAllocator& views = *GetDescriptorPageAllocator(0);
    DescriptorPageAllocator& samplers = *GetDescriptorPageAllocator(1);
    ASSERT_EQ(views.GetSharedHeapCount(), 1u);
    EXPECT_EQ(views.GetSharedHeapSubBlocks(0), 8u);
    EXPECT_EQ(views.GetSharedHeapMask(0), 0xFEu);
    for (int block = 1; block < 8; ++block)
        ASSERT_TRUE(views.Grow());
    EXPECT_EQ(views.GetSharedHeapCount(), 1u);
    EXPECT_EQ(views.GetSharedHeapMask(0), 0u);
    ASSERT_TRUE(views.Grow());
    EXPECT_EQ(views.GetSharedHeapCount(), 2u);
    EXPECT_EQ(views.GetBlockCount(), 9u);

    DescriptorPageRecord a, b;
    ASSERT_TRUE(views.AcquirePage(a));
    ASSERT_TRUE(views.AcquirePage(b));
    EXPECT_EQ(a.capacity, 1024u);
    EXPECT_EQ(b.CpuHandle(0).ptr - a.CpuHandle(0).ptr, 1024u * a.increment);
    EXPECT_EQ(b.GpuHandle(3) - a.GpuHandle(0), (1024u + 3u) * a.increment);
    DescriptorPageRecord s;
    ASSERT_TRUE(samplers.AcquirePage(s));
    EXPECT_EQ(s.capacity, 64u);
    EXPECT_EQ(samplers.GetBlockCount(), 1u);
    views.ReleasePage(a);
    views.ReleasePage(b);
    samplers.ReleasePage(s);
}

TEST_F(D3D12PageAllocators, DrawsGetDescriptorPagesOrAreSkipped)
{
    CreateDescriptorPageAllocators();
    D3D12CommandList list;
    d3d12::DescriptorHeap* views = nullptr;
    d3d12::DescriptorHeap* samplers = nullptr;
    RootSignatureKey key = {};
    key.bytes[1] = 4; // pixel views, no samplers at all
    ASSERT_TRUE(EnsureDescriptorPages(key, list, views, samplers));
    EXPECT_GE(list.GetDescriptorPage(1).block, 0); // a sampler page all the same
    EXPECT_EQ(views, list.GetDescriptorPage(0).heap);
    EXPECT_EQ(samplers, list.GetDescriptorPage(1).heap);
    EXPECT_EQ(list.GetRecordingState(), 1);
    EXPECT_EQ(Count("SetDescriptorHeaps 2"), 1);
    // Nothing changed: the heaps are not bound again.
    d3d12kit::ClearCallLog();
    ASSERT_TRUE(EnsureDescriptorPages(key, list, views, samplers));
    EXPECT_EQ(Count("SetDescriptorHeaps"), 0);

    // Five stages of 16 samplers: more than a page holds.
    RootSignatureKey wide = {};
    for (int stage = 0; stage < 5; ++stage)
        wide.bytes[10 + stage] = 16;
    LogCapture logs;
    EXPECT_FALSE(EnsureDescriptorPages(wide, list, views, samplers));
    EXPECT_FALSE(EnsureDescriptorPages(wide, list, views, samplers));
    EXPECT_EQ(logs.Count("80 samplers"), 1);
}
} // namespace
