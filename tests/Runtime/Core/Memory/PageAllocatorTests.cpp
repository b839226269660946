/*
 * Tests page-based bump allocation and the builder that packs several arrays into one block. A
 * PagedBumpBuffer cuts requests from pages that a PageAllocator owns, so releasing all pages ends
 * the life of everything cut from them.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/CombinedAllocationBuilder.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PageAllocator.h"
#include "Support/LogCapture.h"

TEST(PageAllocator, PagesAreAlignedAndTheTableIsBounded)
{
    PageAllocator pages(kMemRenderer, "Render");
    PagedBumpBuffer buffer(pages);
    ASSERT_NE(buffer.page, nullptr);
    EXPECT_EQ(buffer.pageSize, 32768u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.page) % 128, 0u);
    // The constructor has already taken one page, so this is the second, and filling restarts at
    // offset 0.
    buffer.AcquireNewPage(1024);
    EXPECT_EQ(buffer.used, 0u);
    EXPECT_EQ(pages.GetPageCount(), 2);
    // Starts at 2 for the pages the buffer holds, so the loop fills the table exactly and the next
    // request must fail.
    for (int i = 2; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(pages.AllocatePage(16), nullptr);
    LogCapture capture;
    EXPECT_EQ(pages.AllocatePage(16), nullptr);
    EXPECT_EQ(capture.Count("Render Page Allocator out of memory. Maximum allowed memory: 256.0 MB"), 1);
    pages.ReleaseAllPages();
    EXPECT_EQ(pages.GetPageCount(), 0);
}

TEST(PageAllocator, TheBumpBufferGivesLargeRequestsAPageOfTheirOwn)
{
    PageAllocator pages(kMemRenderer, "RenderNodeQueue");
    PagedBumpBuffer buffer(pages);
    void* small = buffer.Allocate(24);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
    // Unlike the memory manager, the bump buffer answers a zero size with null.
    EXPECT_EQ(buffer.Allocate(0), nullptr);
    void* large = buffer.Allocate(PageAllocator::kDefaultPageSize + 16);
    ASSERT_NE(large, nullptr);
    // Touches the last requested byte, to show that the page really was made larger.
    static_cast<char*>(large)[PageAllocator::kDefaultPageSize + 15] = 1;
    EXPECT_EQ(pages.GetPageCount(), 2);
    void* next = buffer.Allocate(24);
    EXPECT_EQ(pages.GetPageCount(), 3) << "the large page is not cut further";
    EXPECT_NE(next, nullptr);
    pages.ReleaseAllPages();
    EXPECT_EQ(pages.GetPageCount(), 0);
}

// The ints take 4 * 3 = 12 bytes, and the records start at the next multiple of 16 and end at 16 +
// 32 = 48. The third array adds 20 bytes, giving 68, which the padding raises to 128.
TEST(CombinedAllocationBuilder, PlansOffsetsAndFillsSlots)
{
    struct Record
    {
        int* values;
    };
    int* ints = nullptr;
    Record* records = nullptr;
    CombinedAllocationBuilder builder;
    // With parent -1 the first argument is the address of the pointer to fill. With a parent index
    // it is an offset inside that parent's first element.
    int first = builder.AddArray(reinterpret_cast<void**>(&ints), -1, 4, 3, 4);
    int second = builder.AddArray(reinterpret_cast<void**>(&records), -1, 16, 2, 16);
    EXPECT_EQ(builder.GetOffset(first), 0u);
    EXPECT_EQ(builder.GetOffset(second), 16u);
    EXPECT_EQ(builder.GetTotalSize(), 48u);
    EXPECT_EQ(builder.GetAlignment(), 16u);
    // An array whose pointer lives in the first record.
    builder.AddArray(reinterpret_cast<void**>(offsetof(Record, values)), second, 4, 5, 4);
    builder.PadToCacheLine();
    EXPECT_EQ(builder.GetTotalSize(), 128u);
    EXPECT_EQ(builder.GetAlignment(), 64u);
    char* block = static_cast<char*>(builder.Commit(kMemDefault));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(ints), block);
    EXPECT_EQ(reinterpret_cast<char*>(records), block + 16);
    EXPECT_EQ(reinterpret_cast<char*>(records[0].values), block + 48);
    // One free releases all three arrays, since they share the block.
    ORVEX_FREE(kMemDefault, block);
}
