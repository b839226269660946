#pragma once

// The ring of decoded samples between a video's audio track and the sound
// kit: one producer (the video side writes whole sample frames) and one
// consumer (the kit's mixer reads in its DSP callback), 32-bit floats
// interleaved by channel, a power-of-two capacity in bytes. The read and
// write positions are running 32-bit byte counts that wrap around 2^32;
// available bytes are write - read. Each side advances only its own
// position (an atomic add that publishes its copy) and reads the other's
// with an acquire load; there is no lock and no other shared state.
//
// Threading: one producer thread and one consumer thread; set-up and
// tear-down on the main thread while neither runs. Ownership: the ring
// frees its buffer when it owns it.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

struct SampleRing
{
    uint8_t* buffer = nullptr;
    bool ownsBuffer = false;
    MemoryLabel label = kMemAudio;
    uint32_t capacity = 0;
    std::atomic<uint32_t> readPosition{0};
    std::atomic<uint32_t> writePosition{0};

    // A zeroed buffer of `bytes` (a power of two) under the label; false
    // when it cannot be had.
    bool Allocate(uint32_t bytes, MemoryLabel memoryLabel);
    void FreeBuffer();

    // At most `count` floats, in whole granules of `granularity` floats,
    // in at most two copies (across the end of the buffer); the floats read
    // or written.
    uint32_t Read(float* destination, uint32_t count, uint32_t granularity);
    uint32_t Write(const float* source, uint32_t count, uint32_t granularity);
    uint32_t GetAvailableBytes() const;
};

// The largest power of two not above channels x sampleRate x 8 - 1, in 64
// bits; 0 for non-positive arguments.
uint64_t SampleRingCapacityFor(int32_t channels, int32_t sampleRate);
