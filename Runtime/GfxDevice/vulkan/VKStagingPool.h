#pragma once

// VKStagingPool: host-visible transfer-source buffers kept for reuse by
// texture uploads, so that an upload writes into memory the process already
// touched instead of a fresh allocation (on a software device every new
// mapping is zero-filled page by page on first write).
//
// Acquire gives the smallest kept buffer that holds the request, is no more
// than four times its size rounded up to 256 KB and whose last frame has
// completed; otherwise a new one of the rounded size. Recycle takes a buffer back after
// its copy was recorded (and the buffer stamped with MarkUsed): it is kept
// while the kept bytes stay within the capacity, else released through the
// release queue. Requests larger than the capacity are served and released
// like any other buffer. The pool's buffers go to the release queue when it
// is destroyed.
//
// Threading: Acquire and Recycle take the pool's mutex (uploads come from the
// device thread and from graphics-job threads).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"

class VKBuffer;
class BufferMemoryManager;
class VKReleaseQueue;

class VKStagingPool
{
public:
    static constexpr uint64_t kDefaultCapacity = 64ull << 20;
    static constexpr uint64_t kSizeStep = 256ull << 10;

    VKStagingPool(BufferMemoryManager& manager, VKReleaseQueue& releaseQueue,
                  uint64_t capacity = kDefaultCapacity);
    ~VKStagingPool();
    VKStagingPool(const VKStagingPool&) = delete;
    VKStagingPool& operator=(const VKStagingPool&) = delete;

    // A mapped buffer of at least `size` bytes, or null when none could be
    // made or mapped.
    VKBuffer* Acquire(uint64_t size);
    void Recycle(VKBuffer* buffer);

    uint64_t GetKeptBytes() const { return m_KeptBytes; }
    size_t GetKeptCount() const { return m_Kept.size(); }

private:
    BufferMemoryManager& m_Manager;
    VKReleaseQueue& m_ReleaseQueue;
    uint64_t m_Capacity;
    Mutex m_Mutex;
    std::vector<VKBuffer*> m_Kept;
    uint64_t m_KeptBytes = 0;
};
