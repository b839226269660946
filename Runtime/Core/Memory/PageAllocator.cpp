/*
 * Hands out aligned pages from a fixed table of slots and cuts them into bump allocations. A
 * buffer takes a page from its allocator and advances an offset within it; blocks are not freed
 * singly. ReleaseAllPages frees the pages while buffers still hold pointers into them, so a buffer
 * needs Reset or AttachLazily before it allocates again.
 */
#include "Runtime/Core/Memory/PageAllocator.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

PageAllocator::PageAllocator(MemoryLabel label, const char* name)
    : m_Label(label), m_Name(name),
      m_Pages(static_cast<void**>(ORVEX_CALLOC(label, static_cast<size_t>(kMaxPages), sizeof(void*)))), m_PageCount(0)
{
}

PageAllocator::~PageAllocator()
{
    ReleaseAllPages();
    ORVEX_FREE(m_Label, m_Pages);
}

void* PageAllocator::AllocatePage(size_t size)
{
    // The atomic increment gives concurrent callers distinct slots, so storing the page needs no
    // lock.
    int index = m_PageCount.fetch_add(1);
    if (index >= kMaxPages || m_Pages == nullptr)
    {
        m_PageCount.fetch_sub(1);
        // 8,192 pages of 32 KB: 268,435,456 bytes.
        ORVEX_REPORT(kLogModeError | kLogModeFatal, 0, "%s Page Allocator out of memory. Maximum allowed memory: %s",
                     m_Name, "256.0 MB");
        return nullptr;
    }
    void* page = ORVEX_MALLOC_ALIGNED(m_Label, size, kPageAlignment);
    m_Pages[index] = page;
    return page;
}

void PageAllocator::ReleaseAllPages()
{
    int count = m_PageCount.load();
    // A refused claim raises the counter briefly before taking it back, so it can read above the
    // table's size.
    if (count > kMaxPages)
        count = kMaxPages;
    for (int i = 0; i < count; ++i)
    {
        ORVEX_FREE(m_Label, m_Pages[i]);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0);
}

int PageAllocator::GetPageCount() const
{
    return m_PageCount.load();
}

PagedBumpBuffer::PagedBumpBuffer(PageAllocator& pageAllocator) : allocator(&pageAllocator)
{
    AcquireNewPage(PageAllocator::kDefaultPageSize);
}

void PagedBumpBuffer::Reset(PageAllocator& pageAllocator)
{
    allocator = &pageAllocator;
    AcquireNewPage(PageAllocator::kDefaultPageSize);
}

void PagedBumpBuffer::AttachLazily(PageAllocator* pageAllocator)
{
    allocator = pageAllocator;
    page = nullptr;
    used = pageSize = 0;
}

void PagedBumpBuffer::AcquireNewPage(size_t size)
{
    page = static_cast<char*>(allocator->AllocatePage(size));
    pageSize = page ? size : 0;
    used = 0;
}

void* PagedBumpBuffer::Allocate(size_t bytes)
{
    // Rounds up to a multiple of 16: 20 bytes become 32, while 0 stays 0 and is refused below.
    bytes = (bytes + kAllocationAlignment - 1) & ~(kAllocationAlignment - 1);
    if (bytes == 0 || allocator == nullptr)
        return nullptr;
    if (page == nullptr || used + bytes > pageSize)
    {
        // The rest of the current page is abandoned. A request for 40,000 bytes gets a page of
        // exactly 40,000.
        AcquireNewPage(bytes > size_t(PageAllocator::kDefaultPageSize) ? bytes
                                                                        : size_t(PageAllocator::kDefaultPageSize));
        if (page == nullptr)
            return nullptr;
    }
    void* at = page + used;
    used += bytes;
    return at;
}
