#pragma once

// Pages for render-side bump buffers, taken under one label and released all
// at once. Up to kMaxPages pages; the page index is taken atomically.

#include <atomic>
#include <cstddef>

#include "Runtime/Core/Memory/MemoryLabel.h"

class PageAllocator
{
public:
    enum
    {
        kMaxPages = 8192,
        kPageAlignment = 128,
        kDefaultPageSize = 32768,
    };

    PageAllocator(MemoryLabel label, const char* name);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    void* AllocatePage(size_t size);
    void ReleaseAllPages();
    int GetPageCount() const;

private:
    MemoryLabel m_Label;
    const char* m_Name;
    void** m_Pages;
    std::atomic<int> m_PageCount;
};

// A page being filled; users bump `used` themselves.
struct PagedBumpBuffer
{
    explicit PagedBumpBuffer(PageAllocator& allocator);
    void Reset(PageAllocator& allocator);
    void AcquireNewPage(size_t size);

    char* page;
    size_t used;
    size_t pageSize;
    PageAllocator* allocator;
};
