#pragma once

// Dense slot indices with any number of registered parallel arrays: bit
// arrays and fixed-size data arrays that the table keeps sized to its slot
// capacity. Taking a slot writes each array's default into it, freeing writes
// the free value. The arrays belong to the owner, which holds their pointers;
// the table reallocates them (alignment 16, label kMemDefault). Register
// arrays before the first slot is taken. No locks: one owner uses a table.

#include <cstddef>
#include <cstdint>

class SlotTable
{
public:
    SlotTable();
    ~SlotTable();
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;

    void RegisterBitArray(uint32_t** words, uint32_t* setCount, bool defaultBit);
    void RegisterDataArray(uint32_t elementSize, void** data, const void* initialValue, const void* freeValue);
    void UnregisterBitArray(uint32_t** words);
    void UnregisterDataArray(void** data);

    uint32_t AllocateSlot();
    void FreeSlot(uint32_t index);

    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetOwnCounter() const { return m_OwnCounter; }

private:
    struct BitArrayRegistration
    {
        uint32_t** words;
        uint32_t* setCount;
        uint8_t defaultBit;
    };
    struct DataArrayRegistration
    {
        uint32_t elementSize;
        void** data;
        const void* initialValue;
        const void* freeValue;
    };
    template<class T>
    struct Array
    {
        T* data = nullptr;
        size_t size = 0;
        size_t capacity = 0;
    };
    template<class T>
    static void Push(Array<T>& a, const T& value);
    template<class T>
    static void Release(Array<T>& a);

    uint32_t m_SlotCount;
    uint32_t m_Capacity;
    uint32_t m_OwnCounter;
    Array<uint32_t> m_FreeIndices;
    Array<BitArrayRegistration> m_BitArrays;
    Array<DataArrayRegistration> m_DataArrays;
};
