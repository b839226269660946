#pragma once

// Graphics-jobs devices: with graphics jobs on, the main client's
// ExecuteAsync (GfxDeviceClient.h) lets each render job record into a
// client of its own (flag 0x20): it shares the main client's worker and real
// device and writes into a chain of 128 KB blocks (a block hand-over stream,
// mode 4 of CrossThreadStreamBuffer) instead of the ring. The main stream
// gets kGfxCmdSwitchToJobStream per job in submission order, so the worker
// replays the jobs in that order whatever order they recorded in; each job
// stream ends with kGfxCmdEndJobStream, which hands the device back to the
// pool.
//
// Blocks: a request of n bytes takes ceil(n / kGfxJobBlockSize) blocks (at
// least 1); one block comes from the free stack or is allocated (label
// GfxThread, 16-byte alignment); several are allocated together as one piece
// (label TempJobAlloc) and are freed, not pooled, when given back. A unit
// that does not fit the current block (less the 256-byte reserved tail)
// continues in a new piece: ContinueInNewBlock copies the unpublished tail
// there and leaves kGfxCmdContinueInNextBlock at the old block's published
// position for the reader.
//
// Dynamic geometry: a job device's buffer is the recording client's
// (GfxDeviceClient.cpp), whose chunks are its own arrays; their bytes travel
// in the job stream and the worker gets, fills and draws a chunk of the real
// device's buffer for each, in submission order. The real buffer is used on
// the device's owner thread only, so its chunks carry that thread's frame
// stamps; the other-thread stamps belong to buffers made on other threads.
//
// Job devices start no thread and send no quit; they are pooled (free and
// in-use lists under one mutex) and destroyed by DestroyGfxJobsDevices.
//
// Threading: the pool lists under the jobs-device lock; the free blocks in a
// lock-free stack (a free block's first word is its link) with atomic
// counters. A job stream has one writer (its job) and one reader (the
// worker); round trips of a job device wait on the stream's own semaphore,
// which the worker releases for commands read from that stream.
//
// Block streams are published at command ends only (PublishInsideGfxCommand),
// so a block switch always meets the reader at the start of a command. A job
// device takes no thread ownership and inserts no CPU fences.
// DestroyGfxDevice destroys the job devices first.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"

class GfxDeviceClient;

constexpr uint32_t kGfxJobBlockSize = 0x20000;
constexpr uint32_t kGfxJobStreamReservedTail = 256;

// The stream of a job device.
class GfxJobStream : public BlockStreamBuffer
{
public:
    explicit GfxJobStream(GfxDeviceClient* owner);
    ~GfxJobStream() override;
    // Takes a first block when there is none and empties both sides.
    void Reset();
    // Gives the current block back (the reader and the writer are in the
    // same block then) and leaves the stream without one.
    void GiveBackBlock();
    // ContinueInNewBlock for this stream.
    void ContinueWriting(uint32_t* writeOffset, uint32_t* neededEnd);

    GfxDeviceClient* owner;
    // Released by the worker after a round trip read from this stream.
    Semaphore completion;
};

struct GfxJobBlockCounters
{
    int32_t blocksAllocated; // single blocks alive (pooled or in use)
    int64_t bytesInUse;      // handed out and not given back
    int32_t allocations;
    int32_t frees;
};

// At least `size` bytes in whole blocks; `granted` is the size handed out.
void* AllocateGfxJobBlocks(uint32_t size, uint32_t& granted);
void FreeGfxJobBlocks(void* memory, uint32_t granted);
GfxJobBlockCounters GetGfxJobBlockCounters();

// The write-overflow handler of job streams, and the reader's half
// (kGfxCmdContinueInNextBlock: moves to the new piece, gives the old block
// back); false when the unit could not be read.
void ContinueInNewBlock(BlockStreamBuffer* stream, uint32_t* writeOffset, uint32_t* neededEnd);
bool ReadGfxContinueBlock(CrossThreadStreamBuffer& stream);

// A job device from the free list, or a new one (InitializeGfxDevice with
// flag 0x20); it is in the in-use list afterwards.
GfxDeviceClient* AcquireGfxJobsDevice();
// Off the main thread: gives the device's block back and moves it to the
// free list. On the main thread it does nothing.
void ReleaseGfxJobsDevice(GfxDeviceClient* device);
// Destroys every job device and frees the pooled blocks.
void DestroyGfxJobsDevices();
int32_t GetGfxJobsDeviceCount(bool inUse);
