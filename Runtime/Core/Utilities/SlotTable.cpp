/*
 * Hands out slot indices and keeps a set of caller-owned parallel arrays in step with them.
 * Callers register the address of their array pointer; the table then allocates, grows and fills
 * the storage behind it. Allocation reuses a freed index if there is one and otherwise extends the
 * range, doubling all registered arrays together. Arrays need to be registered before slots are
 * allocated, because registering only sets the pointer to null and storage appears when capacity
 * grows.
 */
#include "Runtime/Core/Utilities/SlotTable.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/BitArray.h"

// Doubles on demand: 1, 2, 4, 8. Elements move by reallocation, so T must be trivially copyable.
template<class T>
void SlotTable::Push(Array<T>& a, const T& value)
{
    if (a.size == a.capacity)
    {
        size_t capacity = a.capacity == 0 ? 1 : a.capacity * 2;
        a.data = static_cast<T*>(ORVEX_REALLOC(kMemDynamicArray, a.data, capacity * sizeof(T)));
        a.capacity = capacity;
    }
    a.data[a.size++] = value;
}

template<class T>
void SlotTable::Release(Array<T>& a)
{
    if (a.data != nullptr)
        ORVEX_FREE(kMemDynamicArray, a.data);
    a = Array<T>();
}

SlotTable::SlotTable() : m_SlotCount(0), m_Capacity(0), m_OwnCounter(0) {}

// Frees only the table's own lists. The storage of registered arrays is freed by the unregister
// calls.
SlotTable::~SlotTable()
{
    Release(m_FreeIndices);
    Release(m_BitArrays);
    Release(m_DataArrays);
}

void SlotTable::RegisterBitArray(uint32_t** words, uint32_t* setCount, bool defaultBit)
{
    // Arrays registered without a counter share m_OwnCounter, so it tells nothing about any one of
    // them.
    if (setCount == nullptr)
        setCount = &m_OwnCounter;
    Push(m_BitArrays, BitArrayRegistration{words, setCount, static_cast<uint8_t>(defaultBit ? 1 : 0)});
    *words = nullptr;
    *setCount = 0;
}

// Both value pointers are kept, not their contents, so they must stay readable for elementSize
// bytes as long as the array is registered.
void SlotTable::RegisterDataArray(uint32_t elementSize, void** data, const void* initialValue, const void* freeValue)
{
    Push(m_DataArrays, DataArrayRegistration{elementSize, data, initialValue, freeValue});
    *data = nullptr;
}

void SlotTable::UnregisterBitArray(uint32_t** words)
{
    for (size_t i = 0; i < m_BitArrays.size; ++i)
    {
        if (m_BitArrays.data[i].words != words)
            continue;
        if (*words != nullptr)
            ORVEX_FREE(kMemDefault, *words);
        *words = nullptr;
        // The last registration fills the gap, so the order of registrations is not kept.
        m_BitArrays.data[i] = m_BitArrays.data[--m_BitArrays.size];
        return;
    }
}

void SlotTable::UnregisterDataArray(void** data)
{
    for (size_t i = 0; i < m_DataArrays.size; ++i)
    {
        if (m_DataArrays.data[i].data != data)
            continue;
        if (*data != nullptr)
            ORVEX_FREE(kMemDefault, *data);
        *data = nullptr;
        m_DataArrays.data[i] = m_DataArrays.data[--m_DataArrays.size];
        return;
    }
}

// Growth may move every registered array, so callers must reread their array pointers after this
// call and not keep element addresses across it.
uint32_t SlotTable::AllocateSlot()
{
    uint32_t index;
    // The most recently freed index comes back first: after freeing 3 and then 5, the next calls
    // return 5, 3 and then a new index.
    if (m_FreeIndices.size > 0)
        index = m_FreeIndices.data[--m_FreeIndices.size];
    else
    {
        index = m_SlotCount;
        if (index >= m_Capacity)
        {
            uint32_t oldCapacity = m_Capacity;
            // With 4 slots in use at capacity 4, index 4 raises it to 8, and an array of 16-byte
            // elements grows from 64 to 128 bytes.
            m_Capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
            for (size_t i = 0; i < m_BitArrays.size; ++i)
            {
                size_t oldWords = WordCountForBits(oldCapacity), newWords = WordCountForBits(m_Capacity);
                if (oldWords == newWords)
                    continue;
                uint32_t** words = m_BitArrays.data[i].words;
                *words =
                    static_cast<uint32_t*>(ORVEX_REALLOC_ALIGNED(kMemDefault, *words, newWords * sizeof(uint32_t), 16));
                // New words start clear so that whole-word operations see no stray bits.
                memset(*words + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
            }
            for (size_t i = 0; i < m_DataArrays.size; ++i)
            {
                DataArrayRegistration& r = m_DataArrays.data[i];
                *r.data = ORVEX_REALLOC_ALIGNED(kMemDefault, *r.data, size_t(m_Capacity) * r.elementSize, 16);
            }
        }
        ++m_SlotCount;
    }

    for (size_t i = 0; i < m_BitArrays.size; ++i)
    {
        BitArrayRegistration& r = m_BitArrays.data[i];
        if (r.defaultBit)
        {
            SetBit(*r.words, index);
            // The count follows the set bits, so an owner that flips a bit directly must adjust it
            // too.
            ++*r.setCount;
        }
        else
            ClearBit(*r.words, index);
    }
    for (size_t i = 0; i < m_DataArrays.size; ++i)
    {
        DataArrayRegistration& r = m_DataArrays.data[i];
        // Reused and new slots alike are filled here; fresh data storage is not cleared when it
        // grows.
        memcpy(static_cast<uint8_t*>(*r.data) + size_t(index) * r.elementSize, r.initialValue, r.elementSize);
    }
    return index;
}

// The index must be in use and freed just once, since a repeated entry in the free list would be
// handed out to two users.
void SlotTable::FreeSlot(uint32_t index)
{
    for (size_t i = 0; i < m_BitArrays.size; ++i)
    {
        BitArrayRegistration& r = m_BitArrays.data[i];
        // Only a set bit was counted, so a clear one must not lower the count.
        if (TestBit(*r.words, index))
        {
            --*r.setCount;
            ClearBit(*r.words, index);
        }
    }
    for (size_t i = 0; i < m_DataArrays.size; ++i)
    {
        DataArrayRegistration& r = m_DataArrays.data[i];
        // The slot stays inside the arrays after it is freed, and freeValue is what whole-array
        // loops will find there until reuse.
        memcpy(static_cast<uint8_t*>(*r.data) + size_t(index) * r.elementSize, r.freeValue, r.elementSize);
    }
    Push(m_FreeIndices, index);
}
