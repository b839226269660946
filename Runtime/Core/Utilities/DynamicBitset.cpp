#include "Runtime/Core/Utilities/DynamicBitset.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

dynamic_bitset::dynamic_bitset(size_t bitCount, uint32_t initialBits, MemoryLabel label)
    : m_Label(label), m_Words(nullptr), m_BitCount(bitCount), m_WordCount(WordCountForBits(bitCount))
{
    if (m_WordCount == 0)
        return;
    m_Words = static_cast<uint32_t*>(ORVEX_MALLOC_ALIGNED_NULL(label, m_WordCount * sizeof(uint32_t), 4));
    if (m_Words == nullptr)
    {
        m_WordCount = 0;
        return;
    }
    std::memset(m_Words, 0, m_WordCount * sizeof(uint32_t));
    // Only the initial value's bits that lie within the set.
    const uint32_t kept = bitCount >= 32 ? initialBits : initialBits & ((1u << bitCount) - 1);
    m_Words[0] = kept;
}

dynamic_bitset::~dynamic_bitset()
{
    if (m_Words != nullptr)
        ORVEX_FREE(m_Label, m_Words);
}
