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

// A page being filled, cut by one user (a job or the main thread). Users may
// bump `used` themselves or call Allocate, which cuts 16-byte aligned blocks
// and takes a fresh page when the current one is full (a request larger than
// the default page gets a page of its own size).
struct PagedBumpBuffer
{
    static constexpr size_t kAllocationAlignment = 16;

    // Without an allocator: Allocate answers null.
    PagedBumpBuffer() = default;
    // Takes a first page at once.
    explicit PagedBumpBuffer(PageAllocator& allocator);
    void Reset(PageAllocator& allocator);
    // Forgets the page being filled (the allocator keeps it); the first
    // Allocate takes a page.
    void AttachLazily(PageAllocator* allocator);
    void AcquireNewPage(size_t size);
    // Null for 0 bytes, without an allocator or when no page can be had.
    void* Allocate(size_t bytes);

    char* page = nullptr;
    size_t used = 0;
    size_t pageSize = 0;
    PageAllocator* allocator = nullptr;
};
