#pragma once

// 32-bit handles: a 24-bit slot index and an 8-bit generation, so that a
// handle to a freed and reused slot is recognised as stale. Slot 0 is never
// handed out. A slot in use holds its own index in its low 24 bits; a free
// slot holds the next free index there. No locks: one owner uses a table.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class HandleTable
{
public:
    HandleTable();
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    void Init(MemoryLabel label);
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    bool IsValid(uint32_t handle) const;
    void FreeIndex(uint32_t index);
    uint32_t Free(uint32_t handle);
    void FreeAll();
    void Destroy();

    uint32_t GetWordCount() const { return static_cast<uint32_t>(m_Count); }
    uint32_t GetFreeHead() const { return m_FreeHead; }

    enum : uint32_t
    {
        kIndexMask = 0x00FFFFFF,
        kGenerationShift = 24,
    };

private:
    void PushWord(uint32_t word);

    uint32_t* m_Words;
    size_t m_Count;
    size_t m_Capacity;
    MemoryLabel m_Label;
    uint32_t m_FreeHead;
};
