#pragma once

// Batched destruction. The main thread reserves a batch, fills its slots with
// objects and commits it: CommitBatchDelete runs every object's destruction
// prologue under the object-creation lock (listeners told, id out of the map,
// wrapper unbound), so the ids stop resolving before it returns, and hands the
// batch to the deletion thread "BatchDeleteObjects", which runs the
// destructors and frees the memory later.
//
// The slots of a batch are reserved in the deletion thread's stream, behind
// the batch's capacity word, and committing publishes them. One batch at a
// time is reserved there; a batch created while another is still open (or
// while no deletion thread runs) is kept on the heap and copied into the
// stream when it is committed, or finished on the calling thread when that
// cannot be done yet.
//
// Threading: Start/Stop, CreateBatchDelete and CommitBatchDelete on the main
// thread. Without a running deletion thread a committed batch is finished on
// the calling thread.
//
// The deletion thread is an engine Thread at below-normal priority; its stream
// is a CrossThreadStreamBuffer ring of 524,288 bytes under label
// GarbageCollector. A batch is a 32-bit capacity word followed by
// pointer-sized, 8-byte aligned slots. Only one batch is reserved in the
// stream at a time because a submit publishes everything written. Stopping the
// thread while a batch is open finishes the batches committed before it and
// ends the thread when the open batch is committed (its slots live in the
// stream). A requested capacity of 0 is raised to 1 (0 is the thread's end
// mark).
//
// Destructors run on the deletion thread and must not touch main-thread
// state; IsBatchDeleteThread asserts guard it.

#include <cstdint>

class Object;

enum : uint32_t
{
    kMaxBatchDeleteCapacity = 256,
};

// The slots belong to the hand-over record they sit in, not to the batch.
struct BatchDelete
{
    uint32_t capacity;
    uint32_t count;
    Object** slots;
};

extern const char* const kBatchDeleteThreadName;

void StartBatchDeleteThread();
// Finishes every batch committed before, then ends and joins the thread. When
// a batch reserved in the thread's stream is still open, the thread ends (and
// is joined) when that batch is committed instead.
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();
// True on the deletion thread.
bool IsBatchDeleteThread();

// capacity = requested clamped to 1..256; count 0; all slots null.
void CreateBatchDelete(BatchDelete& batch, uint32_t requestedCount);
// Hands the objects of the ids to the deletion thread in batches of at most
// 256 slots, each batch as CommitBatchDelete does; an id that no longer
// resolves leaves its slot null. The caller has prepared the objects for
// destruction (main-thread work done, persistent objects forgotten).
void DeleteObjectsInBatches(const int32_t* instanceIDs, uint32_t count);

// Slots 0..count-1 that hold an object are unregistered now and deleted on
// the deletion thread; slots from count on are set to null. Never touches the
// persistent object store; the batch must not be used afterwards.
void CommitBatchDelete(BatchDelete& batch);
