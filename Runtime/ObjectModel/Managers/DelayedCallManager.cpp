/*
 * Keeps calls in a multiset ordered by due time and runs them from the front. CallDelayed turns a
 * delay into a clock value and stamps the call with the pass number; Update walks up to the first
 * call not yet due, skipping those whose mode, frame or pass does not fit. Walks that run
 * callbacks or cleanups hold a cursor in a linked list, which Queue::Remove corrects before it
 * erases a node.
 */
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"

#include <cfloat>
#include <cmath>
#include <set>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PoolNodeAllocator.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"

namespace
{
// The queue's nodes come from the delayed-call pool.
struct DelayedCallPoolTag
{
};

struct EarlierCall
{
    bool operator()(const DelayedCall& a, const DelayedCall& b) const { return a.time < b.time; }
};

// Equal keys go after the existing ones (insertion at the upper bound).
typedef std::multiset<DelayedCall, EarlierCall, PoolNodeAllocator<DelayedCall, DelayedCallPoolTag>> CallQueue;
typedef CallQueue::iterator CallIterator;

bool Matches(const DelayedCall& call, int32_t objectInstanceID, DelayedCallFunction callback,
             DelayedCallMatchFunction match, void* matchData)
{
    return call.object == objectInstanceID && call.callback == callback &&
           (match == nullptr || match(call.userData, matchData));
}

double NotNaN(double value)
{
    return std::isnan(value) ? 0.0 : value;
}

// A position in the queue that a running walk (an Update pass or a cancel)
// will visit next. Removals move cursors off the record they remove.
struct DelayedCallCursor
{
    CallIterator position;
    DelayedCallCursor* outer;
};
} // namespace

struct DelayedCallManager::Queue
{
    CallQueue calls;
    // Head of the list: the innermost running walk. The cursors live on the stack of the walking
    // functions, so they must be popped in reverse order of pushing, before those functions
    // return.
    DelayedCallCursor* cursors = nullptr;

    void PushCursor(DelayedCallCursor& cursor)
    {
        cursor.outer = cursors;
        cursors = &cursor;
    }
    void PopCursor(DelayedCallCursor& cursor) { cursors = cursor.outer; }
    void Remove(CallIterator it)
    {
        // Erasing a multiset node invalidates only iterators to that node, so it is enough to step
        // the cursors standing on it, and this has to happen before the erase.
        for (DelayedCallCursor* cursor = cursors; cursor != nullptr; cursor = cursor->outer)
        {
            if (cursor->position == it)
                ++cursor->position;
        }
        calls.erase(it);
    }
    // Every removal loop calls cleanups only after the record left the
    // queue, through this.
    template<class Predicate>
    void RemoveMatching(Predicate matches)
    {
        DelayedCallCursor cursor{calls.begin(), nullptr};
        PushCursor(cursor);
        while (cursor.position != calls.end())
        {
            CallIterator it = cursor.position++;
            if (!matches(*it))
                continue;
            DelayedCallCleanupFunction cleanup = it->cleanup;
            void* userData = it->userData;
            Remove(it);
            if (cleanup != nullptr)
                cleanup(userData);
        }
        PopCursor(cursor);
    }
};

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Queue(ORVEX_NEW(Queue, kMemManager))
{
}

DelayedCallManager::~DelayedCallManager()
{
    ORVEX_DELETE(m_Queue, kMemManager);
}

ORVEX_IMPLEMENT_CLASS(DelayedCallManager, 98)

void DelayedCallManager::CleanupBeforeDestroy()
{
    // Runs while the manager is still in its table slot, so callbacks that reach it through
    // GetDelayedCallManager still find it; the base call then empties the slot.
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

void DelayedCallManager::CallDelayed(DelayedCallFunction callback, int32_t objectInstanceID, float delay,
                                     void* userData, float repeatRate, DelayedCallCleanupFunction cleanup,
                                     uint32_t mode)
{
    const DelayedCallTimeHooks& time = GetDelayedCallTimeHooks();
    // Starts at the largest double so that the minimum below picks the frame time when only that
    // bit is set. With fixed time 10.00, frame time 10.02 and both bits set the clock is 10.00,
    // and a delay of 1.5 gives 11.50.
    double clock = DBL_MAX;
    if (mode & DelayedCallFixedStep)
        clock = time.getFixedTime();
    if (mode & DelayedCallFrame)
        clock = std::fmin(clock, time.getFrameTime());
    if ((mode & (DelayedCallFixedStep | DelayedCallFrame)) == 0)
        clock = time.getCurTime();

    // A NaN time compares false with everything and would break the order of
    // the queue, stalling every later call: NaN counts as 0.
    float rate = std::isnan(repeatRate) ? 0.0f : repeatRate;
    DelayedCall call;
    call.time = NotNaN(static_cast<double>(NotNaN(delay)) + clock);
    call.earliestFrame = (mode & DelayedCallNextFrame) ? time.getFrameCount() + 1 : -1;
    call.repeatRate = rate;
    call.repeat = rate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.object = objectInstanceID;
    call.mode = mode;
    // A call queued inside pass 5 is stamped 5 and skipped by that pass; one queued after it is
    // also stamped 5, but the next Update counts to 6 first and accepts it.
    call.pass = m_PassCounter;
    m_Queue->calls.insert(call);
}

void DelayedCallManager::Update(uint32_t mask)
{
    const DelayedCallTimeHooks& time = GetDelayedCallTimeHooks();
    double now = time.getCurTime();
    int32_t frame = time.getFrameCount();
    int32_t pass = ++m_PassCounter;

    CallQueue& calls = m_Queue->calls;
    DelayedCallCursor walk{calls.begin(), nullptr};
    m_Queue->PushCursor(walk);
    // Due times are compared with the current time, whichever clock they were computed from. The
    // order of the queue lets the walk stop at the first later call.
    while (walk.position != calls.end() && now >= walk.position->time)
    {
        CallIterator it = walk.position++;
        const DelayedCall& call = *it;
        if ((call.mode & mask) == 0 || call.pass == pass || call.earliestFrame > frame)
            continue;

        Object* object = FindObjectInInstanceIDMap(call.object);
        DelayedCallFunction callback = call.callback;
        DelayedCallCleanupFunction cleanup = call.cleanup;
        void* userData = call.userData;
        if (object == nullptr)
        {
            m_Queue->Remove(it);
            if (cleanup != nullptr)
                cleanup(userData);
        }
        else if (!call.repeat)
        {
            // Taken out before the callback, so a cancel made from inside it cannot find this call
            // and clean up user data still in use.
            m_Queue->Remove(it);
            int32_t result = callback(object, userData);
            if (cleanup != nullptr && result == 1)
                cleanup(userData);
        }
        else
        {
            DelayedCall next = call;
            // The rate is added to the scheduled time, not to the present one, so lateness does
            // not add up: due at 10.0 with rate 0.5 and run at 10.2, the copy is due at 10.5.
            next.time = NotNaN(call.time + static_cast<double>(call.repeatRate));
            if (next.mode & DelayedCallNextFrame)
                next.earliestFrame = time.getFrameCount() + 1;
            // A rate too small to move the time (or a negative one) would
            // make the copy due again in this pass for ever.
            if (!(next.time > call.time))
                next.pass = pass;
            // The copy is in the queue before the callback runs, so a cancel from inside it finds
            // the copy and ends the repetition. The result is ignored and no cleanup runs, since
            // the copy still holds the user data.
            calls.insert(next);
            m_Queue->Remove(it);
            callback(object, userData);
        }
    }
    m_Queue->PopCursor(walk);
}

void DelayedCallManager::CancelCallDelayed(int32_t objectInstanceID, DelayedCallFunction callback,
                                           DelayedCallMatchFunction match, void* matchData)
{
    m_Queue->RemoveMatching([&](const DelayedCall& call)
                            { return Matches(call, objectInstanceID, callback, match, matchData); });
}

void DelayedCallManager::CancelCallDelayedEither(int32_t objectInstanceID, DelayedCallFunction first,
                                                 DelayedCallFunction second)
{
    m_Queue->RemoveMatching(
        [&](const DelayedCall& call)
        { return call.object == objectInstanceID && (call.callback == first || call.callback == second); });
}

bool DelayedCallManager::HasDelayedCall(int32_t objectInstanceID, DelayedCallFunction callback,
                                        DelayedCallMatchFunction match, void* matchData) const
{
    for (const DelayedCall& call : m_Queue->calls)
    {
        if (Matches(call, objectInstanceID, callback, match, matchData))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // The records leave the queue before any callback runs, so callbacks and
    // cleanups that cancel or queue meet a consistent (empty) queue, and every
    // cleanup of the cleared records runs exactly once.
    dynamic_array<DelayedCall> cleared(kMemTempAlloc);
    cleared.reserve(static_cast<uint32_t>(m_Queue->calls.size()));
    for (const DelayedCall& call : m_Queue->calls)
        cleared.push_back(call);
    m_Queue->calls.clear();
    // Clearing invalidated every position. Set to the end, suspended walks stop once control
    // returns to them, and calls queued from here on are inserted before the end, so those walks
    // do not meet them.
    for (DelayedCallCursor* cursor = m_Queue->cursors; cursor != nullptr; cursor = cursor->outer)
        cursor->position = m_Queue->calls.end();

    for (const DelayedCall& call : cleared)
    {
        if (call.mode & DelayedCallRunOnClear)
        {
            // Looked up just before the call, since an earlier callback in this loop may have
            // destroyed the object. Neither due time nor phase matters here.
            Object* object = FindObjectInInstanceIDMap(call.object);
            if (object != nullptr)
                call.callback(object, call.userData);
        }
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

uint32_t DelayedCallManager::GetQueuedCallCount() const
{
    return static_cast<uint32_t>(m_Queue->calls.size());
}

int32_t DelayedCallManager::DestroyCallback(Object* object, void* userData)
{
    (void)userData;
    GetObjectLifecycleHooks().destroyObject(object, false);
    return 0;
}

DelayedCallManager* GetDelayedCallManager()
{
    Object* manager = GetManagerFromTable(kDelayedCallManagerSlot);
    if (manager == nullptr || !manager->IsDerivedFrom(DelayedCallManager::GetTypeStatic()))
        return nullptr;
    return static_cast<DelayedCallManager*>(manager);
}

void DestroyObjectDelayed(Object* object, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    // Holding the id instead of the pointer lets the object be destroyed sooner by other means;
    // the call then finds nothing and is dropped.
    manager->CallDelayed(DelayedCallManager::DestroyCallback, object != nullptr ? object->GetInstanceID() : 0, delay,
                         nullptr, 0.0f, nullptr, kDelayedCallDestroyMode);
}

PoolAllocator* GetDelayedCallPool()
{
    return PoolNodeAllocatorPool<DelayedCallPoolTag>();
}
