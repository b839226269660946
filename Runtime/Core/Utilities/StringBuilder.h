#pragma once

// Text built from many appends without moving what is already written:
// blocks of the builder's block size (alignment 16, under its label) are
// chained, a new one started whenever the current one is full.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class CoreString;

class StringBuilder
{
public:
    explicit StringBuilder(MemoryLabel label = kMemString, size_t blockSize = 256);
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    StringBuilder& Append(const char* chars, size_t count);
    StringBuilder& Append(const char* text);
    StringBuilder& Append(const CoreString& text);

    size_t GetLength() const { return m_Length; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    CoreString ToString() const;
    void Clear();

private:
    MemoryLabel m_Label;
    size_t m_BlockSize;
    size_t m_UsedInLast;
    size_t m_Length;
    dynamic_array<char*> m_Blocks;
};
