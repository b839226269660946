#pragma once

// Runs callbacks for objects at a later time: delayed destruction, delayed and
// repeating script invocations, coroutine continuations in a later frame,
// download polling and deferred starts. A call names its object by instance
// id, a delay in seconds, an optional repeat rate, opaque user data, a
// callback, an optional cleanup and mode bits that choose the clock and the
// player-loop phases in which it may run. Calls are kept in time order (equal
// times in queue order); a call whose object is gone when it comes due is
// dropped and its cleanup runs.
//
// Callbacks and cleanups may queue, cancel and destroy freely while the queue
// is walked. The manager is the global manager of manager-table slot 8; it
// serializes no fields.
//
// Threading: main thread only; no lock.
//
// The manager has persistent id 98. Its queue is a std::multiset kept in the
// .cpp, whose nodes come from the "mempoolalloc" pool (label PoolAlloc, block
// size of one node, fixed by the first node allocation). Every running walk
// (an update pass, a cancel) registers a cursor, and every removal moves the
// cursors off the removed record, so callbacks and cleanups may cancel
// anything, the record a cancel visits next included. ClearAll takes all
// records out before it runs any callback; calls queued by those callbacks
// stay queued. A NaN delay or repeat rate counts as 0, and a repeated copy
// whose time did not move forward (a rate too small for the clock, or a
// negative one) is not visited again in the same pass.
//
// The delayed-call probe (tests/Runtime/ObjectModel/DelayedCallProbe.cpp)
// drives the manager, the time values (Runtime/PlayerLoop/TimeManager.h) and
// the loop flags through five frames against delayed_calls.expected.

#include <cstdint>

#include "Runtime/ObjectModel/Managers/GameManager.h"

class Object;
class PoolAllocator;

// A call's work: (its object, user data). A result of 1 lets the cleanup run
// after a call that does not repeat; a callback that keeps the user data for a
// new call returns something else.
typedef int32_t (*DelayedCallFunction)(Object* object, void* userData);
typedef void (*DelayedCallCleanupFunction)(void* userData);
// (the queued call's user data, the match data) -> whether the call matches.
typedef bool (*DelayedCallMatchFunction)(void* callUserData, void* matchData);

enum : uint32_t
{
    // Measured on the fixed-step time; runs in the fixed-step phase.
    DelayedCallFixedStep = 0x01,
    // Measured on the frame time (the earlier of both clocks together with
    // 0x01); runs after the Update and after the LateUpdate phase.
    DelayedCallFrame = 0x02,
    // Runs in the phase before the fixed-step sub-loop.
    DelayedCallBeforeFixedStep = 0x04,
    // Not before the frame after the one it was queued (or repeated) in.
    DelayedCallNextFrame = 0x08,
    // Runs at the end of the frame.
    DelayedCallEndOfFrame = 0x20,
    // The callback still runs when the queue is cleared.
    DelayedCallRunOnClear = 0x40,
};

// The mode of delayed destruction.
constexpr uint32_t kDelayedCallDestroyMode = DelayedCallRunOnClear | DelayedCallFrame | DelayedCallFixedStep;

// One queued call.
struct DelayedCall
{
    // Clock value (seconds) at which the call is due.
    double time;
    // -1: no limit.
    int32_t earliestFrame;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallFunction callback;
    DelayedCallCleanupFunction cleanup;
    // 0 when queued without an object (such a call is dropped when due).
    int32_t object;
    uint32_t mode;
    // The manager's pass counter when the call was queued.
    int32_t pass;
};

class DelayedCallManager : public GlobalGameManager
{
public:
    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
    // Returns every queued call to the pool without running callbacks or
    // cleanups.
    ~DelayedCallManager() override;

    ORVEX_DECLARE_CLASS(DelayedCallManager, GlobalGameManager)
    // Clears the queue (pending destructions are carried out, every cleanup
    // runs once), then leaves the manager table.
    void CleanupBeforeDestroy() override;

    // Queues a call. A NaN delay counts as 0 and a NaN repeat rate as 0 (no
    // repeat), so the time order of the queue always holds.
    void CallDelayed(DelayedCallFunction callback, int32_t objectInstanceID, float delay, void* userData,
                     float repeatRate, DelayedCallCleanupFunction cleanup, uint32_t mode);
    // Removes every call of the object with the callback that `match`, when
    // given, accepts for (call's user data, matchData); each cleanup runs.
    void CancelCallDelayed(int32_t objectInstanceID, DelayedCallFunction callback, DelayedCallMatchFunction match,
                           void* matchData);
    // Removes every call of the object whose callback is either one; cleanups
    // run.
    void CancelCallDelayedEither(int32_t objectInstanceID, DelayedCallFunction first, DelayedCallFunction second);
    // Whether CancelCallDelayed with the same arguments would remove a call.
    bool HasDelayedCall(int32_t objectInstanceID, DelayedCallFunction callback, DelayedCallMatchFunction match,
                        void* matchData) const;

    // Runs the due calls whose mode shares a bit with `mask`; calls queued
    // during the pass wait for the next one.
    virtual void Update(uint32_t mask);
    // Empties the queue: calls with DelayedCallRunOnClear whose object is
    // alive run, and every cleanup runs once. Calls queued by those callbacks
    // and cleanups stay queued.
    void ClearAll();

    uint32_t GetQueuedCallCount() const;

    // Destroys the object through the player loop's destroy path
    // (ObjectLifecycleHooks, ObjectModelHooks.h), dependencies checked;
    // returns 0.
    static int32_t DestroyCallback(Object* object, void* userData);

private:
    struct Queue;
    Queue* m_Queue;
    int32_t m_PassCounter = 0;
};

// The manager in slot 8 of the manager table; null while the slot holds none.
DelayedCallManager* GetDelayedCallManager();

// Queues the destruction of `object` (null queues a call for id 0, dropped
// when due) after `delay` seconds, mode kDelayedCallDestroyMode. Nothing
// without a manager.
void DestroyObjectDelayed(Object* object, float delay);

// The pool of all queue nodes (label PoolAlloc, "mempoolalloc"); null until
// the first call is queued.
PoolAllocator* GetDelayedCallPool();
