#pragma once

// One power-of-two ring of a loaded-object queue chain. The loading thread
// writes entries, the main thread reads them; each side only ever adds to its
// own running total, and both totals wrap at 2^32: the byte of total t lies at
// offset t & (capacity - 1). Buffer, ownership, label and capacity are set by
// Init before the chunk is linked into a chain and never change afterwards.
//
// Threading: one producer and one consumer; the totals are atomic.
//
// The chunk needs only memory. Init takes a size within 1..2^31 and frees a
// buffer it already owned.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

struct LoadedObjectQueueChunk
{
    LoadedObjectQueueChunk() = default;
    // Frees an owned buffer under its label.
    ~LoadedObjectQueueChunk() { ReleaseBuffer(); }
    LoadedObjectQueueChunk(const LoadedObjectQueueChunk&) = delete;
    LoadedObjectQueueChunk& operator=(const LoadedObjectQueueChunk&) = delete;

    // Resets both totals and allocates an owned buffer of the smallest power
    // of two not below `requestedSize` (alignment 16, under `label`). The size
    // is taken within 1..2^31. A buffer the chunk already owned is freed
    // first. Returns the chunk.
    LoadedObjectQueueChunk* Init(MemoryLabel label, uint32_t requestedSize);

    // Bytes written and not yet read, and bytes that may still be written.
    uint32_t GetUsedBytes() const { return LoadWriteTotal() - LoadReadTotal(); }
    uint32_t GetFreeBytes() const { return capacity - GetUsedBytes(); }
    // Bytes from the current write / read position to the end of the buffer.
    uint32_t GetWritableBytesBeforeEnd() const { return capacity - (LoadWriteTotal() & (capacity - 1)); }
    uint32_t GetReadableBytesBeforeEnd() const { return capacity - (LoadReadTotal() & (capacity - 1)); }
    uint8_t* GetWritePointer() const { return buffer + (LoadWriteTotal() & (capacity - 1)); }
    const uint8_t* GetReadPointer() const { return buffer + (LoadReadTotal() & (capacity - 1)); }
    // Publishes written bytes (producer) / releases read bytes (consumer).
    void CommitWrite(uint32_t bytes) { writeTotal.fetch_add(bytes, std::memory_order_release); }
    void CommitRead(uint32_t bytes) { readTotal.fetch_add(bytes, std::memory_order_release); }

    uint32_t LoadWriteTotal() const { return writeTotal.load(std::memory_order_acquire); }
    uint32_t LoadReadTotal() const { return readTotal.load(std::memory_order_acquire); }

    uint8_t* buffer = nullptr;
    bool ownsBuffer = false;
    MemoryLabel memoryLabel = kMemSerialization;
    uint32_t capacity = 0;
    std::atomic<uint32_t> readTotal{0};
    std::atomic<uint32_t> writeTotal{0};
    LoadedObjectQueueChunk* next = nullptr;

private:
    void ReleaseBuffer();
};
