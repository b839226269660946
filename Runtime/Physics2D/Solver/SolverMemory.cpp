#include "Runtime/Physics2D/Solver/SolverMemory.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace orvex
{
namespace
{
// Counted from every thread that allocates (queries run on several at once).
std::atomic<int64_t> s_LiveAllocations{0};
b2LogSink s_LogSink = nullptr;

// For every size 1 .. 640 the smallest class that holds it, made by the
// compiler: nothing is built at run time, whichever thread allocates first.
constexpr std::array<uint8_t, b2_maxBlockSize + 1> MakeSizeClasses()
{
    std::array<uint8_t, b2_maxBlockSize + 1> classes{};
    int32_t j = 0;
    for (int32_t i = 1; i <= b2_maxBlockSize; ++i)
    {
        if (i > b2_blockSizes[j])
            ++j;
        classes[size_t(i)] = static_cast<uint8_t>(j);
    }
    return classes;
}
constexpr std::array<uint8_t, b2_maxBlockSize + 1> kSizeClasses = MakeSizeClasses();
} // namespace

struct b2Block
{
    b2Block* next;
};

static_assert(b2_blockSizes[b2_blockSizeCount - 1] == b2_maxBlockSize, "the largest class holds the largest block");

void* b2Alloc(int32_t size)
{
    s_LiveAllocations.fetch_add(1, std::memory_order_relaxed);
    return ORVEX_MALLOC_ALIGNED(kMemPhysics2D, static_cast<size_t>(size), 16);
}

void b2Free(void* mem)
{
    if (mem == nullptr)
        return;
    s_LiveAllocations.fetch_sub(1, std::memory_order_relaxed);
    ORVEX_FREE(kMemPhysics2D, mem);
}

int64_t b2GetLiveAllocationCount()
{
    return s_LiveAllocations.load(std::memory_order_relaxed);
}

b2LogSink b2SetLogSink(b2LogSink sink)
{
    b2LogSink previous = s_LogSink;
    s_LogSink = sink;
    return previous;
}

void b2Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (s_LogSink == nullptr)
    {
        vprintf(format, args);
        va_end(args);
        return;
    }
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    s_LogSink(text.data());
}

b2BlockAllocator::b2BlockAllocator()
{
    m_chunkSpace = b2_chunkArrayIncrement;
    m_chunkCount = 0;
    m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * static_cast<int32_t>(sizeof(b2Chunk))));
    memset(m_chunks, 0, static_cast<size_t>(m_chunkSpace) * sizeof(b2Chunk));
    memset(m_freeLists, 0, sizeof(m_freeLists));
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    b2Free(m_chunks);
}

int32_t b2BlockAllocator::GetSizeClass(int32_t size)
{
    return kSizeClasses[size_t(size)];
}

void* b2BlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return b2Alloc(size);

    int32_t index = kSizeClasses[size_t(size)];
    if (m_freeLists[index] != nullptr)
    {
        b2Block* block = m_freeLists[index];
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * static_cast<int32_t>(sizeof(b2Chunk))));
        memcpy(m_chunks, oldChunks, static_cast<size_t>(m_chunkCount) * sizeof(b2Chunk));
        memset(m_chunks + m_chunkCount, 0, static_cast<size_t>(b2_chunkArrayIncrement) * sizeof(b2Chunk));
        b2Free(oldChunks);
    }

    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<b2Block*>(b2Alloc(b2_chunkSize));
    int32_t blockSize = b2_blockSizes[index];
    chunk->blockSize = blockSize;
    int32_t blockCount = b2_chunkSize / blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        b2Block* block = reinterpret_cast<b2Block*>(base + blockSize * i);
        block->next = reinterpret_cast<b2Block*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<b2Block*>(base + blockSize * (blockCount - 1))->next = nullptr;
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void b2BlockAllocator::Free(void* p, int32_t size)
{
    if (size <= 0 || p == nullptr)
        return;
    if (size > b2_maxBlockSize)
    {
        b2Free(p);
        return;
    }
    int32_t index = kSizeClasses[size_t(size)];
#if ORVEX_ASSERTS_ENABLED
    // The block must lie in a chunk of its own class.
    bool found = false;
    for (int32_t i = 0; i < m_chunkCount && !found; ++i)
    {
        const char* base = reinterpret_cast<const char*>(m_chunks[i].blocks);
        const char* block = static_cast<const char*>(p);
        if (block >= base && block < base + b2_chunkSize)
        {
            ORVEX_ASSERT(m_chunks[i].blockSize == b2_blockSizes[index], "block freed with another size");
            found = true;
        }
    }
#endif
    b2Block* block = static_cast<b2Block*>(p);
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}

void b2BlockAllocator::Clear()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    m_chunkCount = 0;
    memset(m_chunks, 0, static_cast<size_t>(m_chunkSpace) * sizeof(b2Chunk));
    memset(m_freeLists, 0, sizeof(m_freeLists));
}

void* b2StackAllocator::Allocate(int32_t size)
{
    ORVEX_ASSERT(m_entryCount < b2_maxStackEntries, "more than 32 live stack entries");
    if (m_entryCount >= b2_maxStackEntries)
        return nullptr;
    b2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    if (m_index + size > b2_stackSize)
    {
        entry->data = static_cast<char*>(b2Alloc(size));
        entry->usedMalloc = true;
        ++m_heapSpills;
    }
    else
    {
        entry->data = m_data + m_index;
        entry->usedMalloc = false;
        m_index += size;
    }
    ++m_entryCount;
    return entry->data;
}

void b2StackAllocator::Free(void* p)
{
    ORVEX_ASSERT(m_entryCount > 0, "stack free without an allocation");
    if (m_entryCount <= 0)
        return;
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    ORVEX_ASSERT(p == entry->data, "stack free out of order");
    if (entry->usedMalloc)
        b2Free(entry->data);
    else
        m_index -= entry->size;
    --m_entryCount;
}

b2GrowableStack::~b2GrowableStack()
{
    if (m_stack != m_array)
        b2Free(m_stack);
}

void b2GrowableStack::Push(int32_t element)
{
    if (m_count == m_capacity)
    {
        int32_t* old = m_stack;
        m_capacity *= 2;
        m_stack = static_cast<int32_t*>(b2Alloc(m_capacity * static_cast<int32_t>(sizeof(int32_t))));
        memcpy(m_stack, old, static_cast<size_t>(m_count) * sizeof(int32_t));
        if (old != m_array)
            b2Free(old);
    }
    m_stack[m_count++] = element;
}

int32_t b2GrowableStack::Pop()
{
    ORVEX_ASSERT(m_count > 0, "pop of an empty stack");
    if (m_count <= 0)
        return -1;
    return m_stack[--m_count];
}
} // namespace orvex
