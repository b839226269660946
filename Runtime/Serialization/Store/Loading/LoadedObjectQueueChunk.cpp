#include "Runtime/Serialization/Store/Loading/LoadedObjectQueueChunk.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// 2 raised to the index of the highest set bit of 2n - 1: the smallest power
// of two not below n, for n in 1..2^31.
uint32_t CapacityFor(uint32_t requestedSize)
{
    // 0 would make 2n - 1 all ones (a 2 GiB ring) and sizes past 2^31 would
    // overflow 2n - 1: both are taken into range first.
    uint64_t n = requestedSize < 1u ? 1u : (requestedSize > 0x80000000u ? 0x80000000u : requestedSize);
    uint64_t bits = 2 * n - 1;
    uint32_t highest = 63u - static_cast<uint32_t>(__builtin_clzll(bits));
    return 1u << highest;
}
} // namespace

void LoadedObjectQueueChunk::ReleaseBuffer()
{
    if (ownsBuffer && buffer != nullptr)
        FreeWithLabel(buffer, memoryLabel);
    buffer = nullptr;
    ownsBuffer = false;
}

LoadedObjectQueueChunk* LoadedObjectQueueChunk::Init(MemoryLabel label, uint32_t requestedSize)
{
    ReleaseBuffer();
    readTotal.store(0, std::memory_order_relaxed);
    writeTotal.store(0, std::memory_order_relaxed);
    capacity = CapacityFor(requestedSize);
    buffer = static_cast<uint8_t*>(ORVEX_MALLOC(label, capacity));
    memoryLabel = label;
    ownsBuffer = true;
    next = nullptr;
    return this;
}
