/*
 * Moves floats between one writer and one reader through a byte ring; Read and Write share one
 * copy routine with the roles of the two positions swapped. Positions run on without being reduced
 * to the capacity, so equal positions mean empty and a difference of capacity means full. Without
 * a buffer both sides move 0 floats.
 */
#include "Runtime/Core/Threads/SampleRing.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// One side's copy: from the position `own` of this side against `other`'s,
// `room` being how many bytes the side may move given both.
template<class Copy>
uint32_t MoveGranules(uint32_t capacity, std::atomic<uint32_t>& own, const std::atomic<uint32_t>& other,
                      uint64_t wanted, uint32_t granule, bool reading, Copy copy)
{
    uint64_t done = 0;
    for (int32_t pass = 0; pass < 2 && done < wanted; ++pass)
    {
        const uint32_t mine = own.load(std::memory_order_relaxed);
        const uint32_t theirs = other.load(std::memory_order_acquire);
        // Unsigned subtraction stays right when a position passes 2^32: write 4 minus read
        // 0xFFFFFFFC gives 8.
        const uint32_t used = reading ? theirs - mine : mine - theirs;
        const uint32_t room = reading ? used : capacity - used;
        const uint32_t offset = mine & (capacity - 1);
        // Reading 8 bytes from position 12 of a 16-byte ring in 4-byte granules takes 4 bytes up
        // to the end, then 4 from offset 0 in the second pass.
        uint64_t part = std::min<uint64_t>({uint64_t(capacity - offset), room, wanted - done});
        part -= part % granule;
        if (part == 0)
            break;
        copy(offset, done, part);
        // Advanced after the copy, so the other side does not touch bytes that are still being
        // moved.
        own.fetch_add(uint32_t(part), std::memory_order_release);
        done += part;
    }
    return uint32_t(done);
}
} // namespace

bool SampleRing::Allocate(uint32_t bytes, MemoryLabel memoryLabel)
{
    FreeBuffer();
    buffer = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(memoryLabel, bytes, 16));
    if (buffer == nullptr)
        return false;
    std::memset(buffer, 0, bytes);
    ownsBuffer = true;
    label = memoryLabel;
    capacity = bytes;
    readPosition.store(0, std::memory_order_relaxed);
    writePosition.store(0, std::memory_order_relaxed);
    return true;
}

void SampleRing::FreeBuffer()
{
    // A buffer the ring does not own is only forgotten.
    if (ownsBuffer && buffer != nullptr)
        ORVEX_FREE(label, buffer);
    buffer = nullptr;
    ownsBuffer = false;
    capacity = 0;
}

uint32_t SampleRing::Read(float* destination, uint32_t count, uint32_t granularity)
{
    if (buffer == nullptr || granularity == 0)
        return 0;
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    return MoveGranules(capacity, readPosition, writePosition, uint64_t(count) * 4, granularity * 4, true,
                        [&](uint32_t offset, uint64_t done, uint64_t part)
                        { std::memcpy(out + done, buffer + offset, size_t(part)); }) /
           4;
}

uint32_t SampleRing::Write(const float* source, uint32_t count, uint32_t granularity)
{
    if (buffer == nullptr || granularity == 0)
        return 0;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(source);
    return MoveGranules(capacity, writePosition, readPosition, uint64_t(count) * 4, granularity * 4, false,
                        [&](uint32_t offset, uint64_t done, uint64_t part)
                        { std::memcpy(buffer + offset, in + done, size_t(part)); }) /
           4;
}

uint32_t SampleRing::GetAvailableBytes() const
{
    // The consumer gets a lower bound and the producer an upper one, since the other side may move
    // on meanwhile.
    return writePosition.load(std::memory_order_acquire) - readPosition.load(std::memory_order_acquire);
}

uint64_t SampleRingCapacityFor(int32_t channels, int32_t sampleRate)
{
    if (channels <= 0 || sampleRate <= 0)
        return 0;
    // The product can come close to 2^62, where times 8 would overflow 64 bits; hence the cap at
    // 2^59.
    const uint64_t frames = uint64_t(channels) * uint64_t(sampleRate);
    // Far past any ring a track may have.
    if (frames > (uint64_t(1) << 56))
        return uint64_t(1) << 59;
    // 2 channels at 48,000 give a limit of 767,999 and a capacity of 524,288.
    const uint64_t limit = frames * 8 - 1;
    uint64_t capacity = 1;
    while (capacity <= limit / 2)
        capacity *= 2;
    return capacity;
}
