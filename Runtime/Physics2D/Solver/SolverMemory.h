#pragma once

// The 2D solver's memory: its one pair of allocation entry points (engine
// memory under the label "Physics2D", alignment 16, with a live-allocation
// count for balance checks), the small-block allocator each world keeps for
// its objects, the per-step stack allocator, the growable id stack of tree
// traversals, and the text log.
//
// Threading: none. Each allocator belongs to one world or one component
// operation on the main thread; the size map is built once by the first
// block allocator.

#include <cstdint>

namespace orvex
{
void* b2Alloc(int32_t size);
void b2Free(void* mem);
// Blocks handed out by b2Alloc and not yet returned, across the process.
int64_t b2GetLiveAllocationCount();

// printf-style text to standard output, through one sink that tests may
// replace. b2SetLogSink returns the sink it replaced; null restores the
// standard output.
using b2LogSink = void (*)(const char* text);
b2LogSink b2SetLogSink(b2LogSink sink);
void b2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr int32_t b2_chunkSize = 16 * 1024;
constexpr int32_t b2_maxBlockSize = 640;
constexpr int32_t b2_blockSizeCount = 14;
constexpr int32_t b2_chunkArrayIncrement = 128;

struct b2Block;
struct b2Chunk
{
    int32_t blockSize;
    b2Block* blocks;
};

// Small blocks from 16384-byte chunks in 14 size classes; larger requests go
// to b2Alloc. Chunks return to the engine only when the allocator is
// destroyed. Free must be given the size that Allocate was.
class b2BlockAllocator
{
public:
    b2BlockAllocator();
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    void* Allocate(int32_t size);
    void Free(void* p, int32_t size);
    void Clear();

    int32_t GetChunkCount() const { return m_chunkCount; }
    int32_t GetChunkSpace() const { return m_chunkSpace; }
    // The size class (0 .. 13) that serves a request of 1 .. 640 bytes.
    static int32_t GetSizeClass(int32_t size);

private:
    b2Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    b2Block* m_freeLists[b2_blockSizeCount];
};

inline constexpr int32_t b2_blockSizes[b2_blockSizeCount] = {16,  32,  64,  96,  128, 160, 192,
                                                             224, 256, 320, 384, 448, 512, 640};

constexpr int32_t b2_stackSize = 100 * 1024;
constexpr int32_t b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data;
    int32_t size;
    bool usedMalloc;
};

// Last-in-first-out scratch memory of one step inside the record; what does
// not fit comes from b2Alloc. Frees come in reverse order of the allocations.
class b2StackAllocator
{
public:
    b2StackAllocator() = default;
    ~b2StackAllocator() = default;
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    void* Allocate(int32_t size);
    void Free(void* p);

    int32_t GetIndex() const { return m_index; }
    int32_t GetEntryCount() const { return m_entryCount; }
    bool LastUsedMalloc() const { return m_entryCount > 0 && m_entries[m_entryCount - 1].usedMalloc; }
    // Allocations that did not fit the record and went to the heap, ever.
    int64_t GetHeapSpillCount() const { return m_heapSpills; }

private:
    char m_data[b2_stackSize];
    int32_t m_index = 0;
    b2StackEntry m_entries[b2_maxStackEntries];
    int32_t m_entryCount = 0;
    int64_t m_heapSpills = 0;
};

// A stack of ids with 256 entries inside, doubling on the heap beyond.
class b2GrowableStack
{
public:
    b2GrowableStack() : m_stack(m_array), m_count(0), m_capacity(kInside) {}
    ~b2GrowableStack();
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    void Push(int32_t element);
    int32_t Pop();
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    bool IsOnHeap() const { return m_stack != m_array; }

private:
    static constexpr int32_t kInside = 256;
    int32_t* m_stack;
    int32_t m_array[kInside];
    int32_t m_count;
    int32_t m_capacity;
};
} // namespace orvex
