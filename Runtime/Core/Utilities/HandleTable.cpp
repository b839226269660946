/*
 * Hands out slot handles from one word array that also carries the free list. Init must run before
 * Allocate, and again after Destroy, because it fills slot 0 and sets the free head to 1.
 * FreeIndex puts a slot back at the head, so the last one freed is reused first.
 */
#include "Runtime/Core/Utilities/HandleTable.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

HandleTable::HandleTable() : m_Words(nullptr), m_Count(0), m_Capacity(0), m_Label(kMemDynamicArray), m_FreeHead(0) {}

HandleTable::~HandleTable()
{
    Destroy();
}

void HandleTable::PushWord(uint32_t word)
{
    if (m_Count == m_Capacity)
    {
        // Growth doubles, starting from one word.
        size_t capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
        m_Words = static_cast<uint32_t*>(ORVEX_REALLOC(m_Label, m_Words, capacity * sizeof(uint32_t)));
        m_Capacity = capacity;
    }
    m_Words[m_Count++] = word;
}

void HandleTable::Init(MemoryLabel label)
{
    Destroy();
    m_Label = label;
    PushWord(kIndexMask);
    m_FreeHead = 1;
}

uint32_t HandleTable::Allocate()
{
    // The chain ends one past the last word, so reaching that index means no freed slot is left.
    // After Init this pushes the word 2 into slot 1, and the first handle is 0x01000001.
    if (m_FreeHead == m_Count)
        PushWord((m_FreeHead + 1) & kIndexMask);
    uint32_t b = m_FreeHead;
    uint32_t word = m_Words[b];
    m_FreeHead = word & kIndexMask;
    uint32_t generation = ((word >> kGenerationShift) + 1) & 0xFF;
    m_Words[b] = (generation << kGenerationShift) | b;
    return m_Words[b];
}

bool HandleTable::IsValid(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Count && m_Words[index] == handle;
}

void HandleTable::FreeIndex(uint32_t index)
{
    if (index == 0 || index >= m_Count)
        return;
    // The generation stays, so the next Allocate of this slot raises it and old handles stop
    // matching.
    m_Words[index] = (m_Words[index] & ~static_cast<uint32_t>(kIndexMask)) | (m_FreeHead & kIndexMask);
    m_FreeHead = index;
}

uint32_t HandleTable::Free(uint32_t handle)
{
    uint32_t index = handle & kIndexMask;
    FreeIndex(index);
    return index;
}

void HandleTable::FreeAll()
{
    // A slot that holds its own index is in use; the others are already in the free chain.
    for (size_t i = 1; i < m_Count; ++i)
        if ((m_Words[i] & kIndexMask) == i)
            FreeIndex(static_cast<uint32_t>(i));
}

void HandleTable::Destroy()
{
    if (m_Words != nullptr)
        ORVEX_FREE(m_Label, m_Words);
    m_Words = nullptr;
    m_Count = m_Capacity = 0;
    m_FreeHead = 0xFFFFFFFFu;
}
