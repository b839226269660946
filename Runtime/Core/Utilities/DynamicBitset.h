#pragma once

// A fixed-size bit array whose words come from the memory manager under a
// label: (bit count + 31) / 32 words (alignment 4), cleared at construction
// but for the bits of an initial value among the first 32, freed with the
// same label. A failed allocation leaves no words (data() null, word_count()
// 0); the bit operations then must not be used (valid() tells).
//
// Threading: plain value; one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/BitArray.h"

class dynamic_bitset
{
public:
    dynamic_bitset(size_t bitCount, uint32_t initialBits, MemoryLabel label);
    ~dynamic_bitset();
    dynamic_bitset(const dynamic_bitset&) = delete;
    dynamic_bitset& operator=(const dynamic_bitset&) = delete;

    bool valid() const { return m_Words != nullptr || m_BitCount == 0; }
    size_t size() const { return m_BitCount; }
    size_t word_count() const { return m_WordCount; }
    MemoryLabel get_label() const { return m_Label; }
    uint32_t* data() { return m_Words; }
    const uint32_t* data() const { return m_Words; }

    bool test(size_t i) const { return TestBit(m_Words, i); }
    void set(size_t i) { SetBit(m_Words, i); }
    void reset(size_t i) { ClearBit(m_Words, i); }
    // Marks bit i and answers whether it was clear before.
    bool test_and_set(size_t i)
    {
        const bool wasClear = !TestBit(m_Words, i);
        SetBit(m_Words, i);
        return wasClear;
    }

private:
    MemoryLabel m_Label;
    uint32_t* m_Words;
    size_t m_BitCount;
    size_t m_WordCount;
};
