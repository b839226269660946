#pragma once

// The upload ring and the copy context. While the main thread uploads data
// into resources it has just made, the data is staged in a mapped upload
// buffer used as a ring and copied on the copy queue with a list of the
// ring's own; the direct queue waits for the copy fence before it runs
// anything later. The ring keeps the parts copies may still read, oldest
// first, each with the copy-fence value after which it is free; a request
// that fits nowhere submits the copy list and waits for the oldest part. A
// request larger than the ring replaces it with one of that size (whole
// MiB). The uploading thread waits for its copies at the end of each
// upload. Every other upload goes through the calling device's own list and
// upload memory: the copy context picks the road per upload.
//
// Threading: the ring on the main thread only; a copy context made on
// another thread always takes the calling device's list.

#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"

namespace d3d12backend
{
class D3D12CommandList;
class D3D12Fence;

class UploadRing
{
public:
    UploadRing(d3d12::Device* device, D3D12Fence& copyFence, d3d12::CommandQueue* copyQueue);
    ~UploadRing();
    UploadRing(const UploadRing&) = delete;
    UploadRing& operator=(const UploadRing&) = delete;

    // A mapped ring of `size` bytes rounded up to whole MiB; false after a
    // failure (the ring then has no buffer).
    bool Create(uint32_t size);
    // `alignment` 0 or a power of two; a null CPU address after a failure.
    UploadAllocation Allocate(uint32_t size, uint32_t alignment);
    // The current copy list, opened when there is none (null after a
    // failure).
    d3d12::GraphicsCommandList* GetCommandList();
    // Executes the current list on the copy queue and signals the copy
    // fence; the value signalled (the last one when nothing was open).
    uint64_t Submit();
    // Submits and drops the ring's buffer: at once after waiting for every
    // part, else with the frame.
    void Release(bool wait);

    uint32_t GetCapacity() const { return m_Capacity; }
    size_t GetInFlightCount() const { return m_InFlight.size(); }

private:
    struct Part
    {
        uint32_t offset;
        uint32_t size;
        uint64_t fenceValue;
    };
    struct ListInFlight
    {
        uint64_t fenceValue;
        d3d12::GraphicsCommandList* list;
    };
    void Retire(uint64_t completed);

    d3d12::Device* m_Device;
    D3D12Fence& m_CopyFence;
    d3d12::CommandQueue* m_Queue;
    uint32_t m_Capacity = 0;
    d3d12::Resource* m_Resource = nullptr;
    uint8_t* m_Cpu = nullptr;
    uint64_t m_Gpu = 0;
    std::deque<Part> m_InFlight;
    d3d12::CommandAllocator* m_Allocator = nullptr;
    std::vector<d3d12::GraphicsCommandList*> m_FreeLists;
    std::deque<ListInFlight> m_ListsInFlight;
    d3d12::GraphicsCommandList* m_Current = nullptr;
};

// One upload's road: the ring and the copy queue (asked for, on the main
// thread, with a ring) or the calling device's list.
class CopyContext
{
public:
    explicit CopyContext(bool useCopyQueue);
    bool UsesCopyQueue() const { return m_UseCopyQueue; }
    UploadAllocation Allocate(uint32_t size, uint32_t alignment);
    // The destination in COPY_DEST on the calling device's list, or the
    // ring's copy list.
    void CopyTextureRegion(const d3d12::TextureCopyLocation& destination, uint32_t x, uint32_t y, uint32_t z,
                           const d3d12::TextureCopyLocation& source, const d3d12::Box* box);
    // The destination moves from `state` to COPY_DEST and back around the
    // copy on the calling device's list.
    void CopyBufferRegion(uint32_t state, d3d12::Resource* destination, uint64_t destinationOffset,
                          d3d12::Resource* source, uint64_t sourceOffset, uint64_t bytes);
    // With the copy queue: submits the copy list, waits for it on the
    // calling thread and makes the direct queue wait for it.
    void Finish();

private:
    D3D12CommandList* List() const;

    bool m_UseCopyQueue;
    bool m_Recorded = false;
};
} // namespace d3d12backend
