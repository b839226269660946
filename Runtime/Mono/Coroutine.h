#pragma once

// The native record of a running script coroutine: the managed enumerator a
// coroutine method returned, stepped by the engine one MoveNext at a time.
// What the enumerator yields decides when the next step runs: null on the
// next frame (after Update), WaitForSeconds after its delay, WaitForFixedUpdate
// in the fixed step, WaitForEndOfFrame at the end of the same frame, a nested
// enumerator when the child coroutine started from it finishes, a Coroutine
// when that one finishes, an AsyncOperation when it completes; anything else
// on the next frame. Continuations are delayed calls of the
// DelayedCallManager (mode bits there), so every step runs on the main thread
// inside the passes that drain them.
//
// Ownership: a record is reference counted. Holders are the start call, the
// running step, each queued continuation, a parked wait on an operation and a
// coroutine waiting for this one. The release that brings the count to 0
// unlinks the record from its behaviour's list, drops its links and the
// enumerator handle and frees it, unless a managed OrvexEngine.Coroutine
// object still points at it (referencedByManaged): then the managed
// finalizer frees it (ReleaseFromManaged). A record is always unlinked before
// it is freed, so a behaviour's list never holds freed records.
//
// The behaviour's list is intrusive: a sentinel CoroutineLinks inside the
// behaviour, records linked oldest first.
//
// Threading: main thread only, apart from ReleaseFromFinalizer, whose queue
// is locked.
//
// An operation wait parks through AsyncOperation::SetWaitingCoroutine. A
// managed Coroutine finalized off the main thread only queues its record for
// the main thread.

#include <cstdint>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

// The two links of a record in a behaviour's list; the list head is one of
// these pointing at itself when empty. A record not in a list has both null.
struct CoroutineLinks
{
    CoroutineLinks* prev = nullptr;
    CoroutineLinks* next = nullptr;
};

class CoroutineList
{
public:
    CoroutineList() { m_Head.prev = m_Head.next = &m_Head; }
    CoroutineList(const CoroutineList&) = delete;
    CoroutineList& operator=(const CoroutineList&) = delete;

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Oldest first; null when empty.
    class Coroutine* First() const;
    // The record after `coroutine`, null at the end.
    class Coroutine* Next(const class Coroutine* coroutine) const;
    void PushBack(class Coroutine& coroutine);
    size_t GetCount() const;

private:
    CoroutineLinks m_Head;
};

class Coroutine : public CoroutineLinks
{
public:
    Coroutine() = default;
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    bool IsInList() const { return next != nullptr; }
    // Takes the record out of the list it is in; nothing when in none.
    void RemoveFromList();

    void SetMoveNextMethod(const ScriptingMethod& method) { moveNextMethod = method; }
    void SetCurrentMethod(const ScriptingMethod& method) { currentMethod = method; }
    MonoObject* GetEnumerator() const { return static_cast<MonoObject*>(enumerator.Resolve()); }

    // One step. False when the record was freed during it (do not touch it
    // again). `raisedException`, when given, tells whether the step threw.
    bool Run(bool* raisedException = nullptr);
    // One MoveNext: true only when it answered true and threw nothing.
    bool InvokeMoveNext(bool* raisedException);
    // Reads Current and schedules the next step from it.
    void ProcessCoroutineCurrent();
    // Interprets a non-null yielded value.
    void HandleYieldInstruction(MonoObject* yielded);

    // The continuation of every delayed call, download and operation wait a
    // coroutine schedules: runs one step when `owner` is still the record's
    // behaviour, else logs "Coroutine continue failure" (returns 1).
    static int32_t ContinueCoroutine(Object* owner, void* coroutine);
    // Drops one reference; 0 when the record was freed.
    static int32_t CleanupCoroutine(Coroutine* coroutine);
    // CleanupCoroutine as the cleanup of a delayed call or an operation wait.
    static void CleanupCoroutineCallback(void* coroutine);
    // The managed Coroutine object was finalized.
    static void ReleaseFromManaged(Coroutine* coroutine);
    // The finalizer's entry: on the main thread ReleaseFromManaged at once;
    // from the finalizer thread the record is queued under a lock and
    // released by the main thread's next ReleaseFinalized (each coroutine
    // start and continuation runs it). Null does nothing.
    static void ReleaseFromFinalizer(Coroutine* coroutine);
    static void ReleaseFinalized();

    // Predicates of DelayedCallManager::CancelCallDelayed over a queued
    // continuation's record: its start method has the name; its enumerator
    // (or, when chained, its waiter's) is the object; it (or, when chained,
    // its waiter) is the record.
    static bool MatchesMethodName(void* coroutine, void* methodName);
    static bool MatchesEnumerator(void* coroutine, void* enumerator);
    static bool MatchesCoroutine(void* coroutine, void* key);

    // A stop took the record out of its behaviour: unlinks it, clears its
    // behaviour and drops the reference of a wait on another coroutine or on
    // an operation that still holds it.
    static void Stop(Coroutine* coroutine);

    // Queues ContinueCoroutine for this record after `delay` in the passes
    // of `mode`; the queued call owns a reference the caller already took.
    void ScheduleContinuation(float delay, uint32_t mode);

    // Live records in the process (for tests: every record is freed once).
    static int32_t GetLiveCount();

    ManagedObjectHandle enumerator;
    // Null when started from an enumerator object.
    ScriptingMethod startMethod;
    ScriptingMethod moveNextMethod;
    ScriptingMethod currentMethod;
    // Cleared when the coroutine is stopped.
    MonoBehaviour* behaviour = nullptr;
    int32_t refCount = 0;
    int32_t referencedByManaged = 0;
    bool doneRunning = false;
    // The coroutine that resumes when this one finishes.
    Coroutine* continueWhenFinished = nullptr;
    // The coroutine this one waits for.
    Coroutine* waitingFor = nullptr;
    // Holds one reference on the operation.
    AsyncOperation* asyncOperation = nullptr;
    // A download's done call is pending for this coroutine.
    bool waitsForDownload = false;
    // Set on parent and child when a bare enumerator was yielded.
    bool chained = false;

    // Makes and frees records (label ScriptManager).
    static Coroutine* Create();

private:
    static void Free(Coroutine* coroutine);
    int32_t OwnerInstanceID() const;
};

// The delayed-call mode of a continuation on the next frame: after Update
// and LateUpdate, not in the frame it was queued in.
constexpr uint32_t kCoroutineNextFrameMode = 0x02 | 0x08;
