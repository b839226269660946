/*
 * Steps script coroutines and tracks what each one waits for. Run calls MoveNext; while that
 * answers true, ProcessCoroutineCurrent reads the yielded value and HandleYieldInstruction parks
 * the record in a delayed call, an operation, a download or another coroutine. The first three
 * come back through ContinueCoroutine, which checks the owner and calls Run again; a finished
 * coroutine runs its waiter directly. A reference is taken before each wait is parked and given
 * back through CleanupCoroutine, so the two must stay paired on every path.
 */
#include "Runtime/Mono/Coroutine.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/Web/WWW.h"

namespace
{
// A plain integer, changed only by Create and Free. Finalizers on other threads must therefore
// queue their records and not free them.
int32_t s_LiveCoroutines = 0;

// Records whose managed object was finalized off the main thread. Never
// destroyed: a finalizer may run while statics are torn down.
std::mutex& FinalizedLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}
std::vector<Coroutine*>& FinalizedRecords()
{
    static std::vector<Coroutine*>* records = new std::vector<Coroutine*>();
    return *records;
}

// The word after the managed object header of a yielded engine object: the
// delay of a WaitForSeconds, the record of a Coroutine, the native operation
// of an AsyncOperation, the native transfer of a WWW.
template<class T>
T ReadFirstField(MonoObject* object)
{
    // T has to match the managed field exactly: float for a WaitForSeconds, a native pointer for
    // the other classes. Copying the bytes avoids aliasing the managed object as a T.
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + kMonoFirstFieldOffset, sizeof(T));
    return value;
}

bool IsOfClass(MonoClass* klass, MonoClass* wanted)
{
    // A class that was not found is null and matches nothing, so its yields end up in the
    // next-frame default.
    return wanted != nullptr && (klass == wanted || Scripting::IsSubclassOf(klass, wanted));
}
} // namespace

// --- the behaviour's list ---------------------------------------------------

Coroutine* CoroutineList::First() const
{
    // The sentinel is a bare CoroutineLinks, not a Coroutine, so it must be ruled out before the
    // cast.
    return IsEmpty() ? nullptr : static_cast<Coroutine*>(m_Head.next);
}

Coroutine* CoroutineList::Next(const Coroutine* coroutine) const
{
    return coroutine->next == &m_Head ? nullptr : static_cast<Coroutine*>(coroutine->next);
}

void CoroutineList::PushBack(Coroutine& coroutine)
{
    coroutine.RemoveFromList();
    // With A and B listed, the head's prev is B, and the new record goes between B and the head.
    // In an empty list the head's prev is the head itself, so the same four writes also set First.
    // The head's prev must be overwritten last, as two earlier lines read it.
    coroutine.prev = m_Head.prev;
    coroutine.next = &m_Head;
    m_Head.prev->next = &coroutine;
    m_Head.prev = &coroutine;
}

size_t CoroutineList::GetCount() const
{
    size_t count = 0;
    for (const CoroutineLinks* link = m_Head.next; link != &m_Head; link = link->next)
        ++count;
    return count;
}

void Coroutine::RemoveFromList()
{
    if (!IsInList())
        return;
    prev->next = next;
    next->prev = prev;
    // Null links are what IsInList tests, so a second removal does nothing.
    prev = next = nullptr;
}

// --- records ----------------------------------------------------------------

Coroutine* Coroutine::Create()
{
    // Frees records left by off-thread finalizers before adding another. The new record starts
    // with refCount 0 and in no list; its creator takes the first reference.
    ReleaseFinalized();
    ++s_LiveCoroutines;
    return ORVEX_NEW(Coroutine, kMemScriptManager);
}

void Coroutine::Free(Coroutine* coroutine)
{
    --s_LiveCoroutines;
    ORVEX_DELETE(coroutine, kMemScriptManager);
}

int32_t Coroutine::GetLiveCount()
{
    return s_LiveCoroutines;
}

int32_t Coroutine::OwnerInstanceID() const
{
    return behaviour != nullptr ? behaviour->GetInstanceID() : 0;
}

// --- stepping ---------------------------------------------------------------

bool Coroutine::Run(bool* raisedException)
{
    // The step's own reference: the step may stop or release this record.
    ++refCount;
    bool exception = false;
    const bool more = InvokeMoveNext(&exception);
    // Read before the cleanup, which may free the record and make the count unreadable.
    const bool lastHolder = refCount == 1;
    CleanupCoroutine(this);
    if (lastHolder)
        return false;

    if (raisedException != nullptr)
        *raisedException = exception;
    // Abandoned: freed when its remaining holders let go.
    if (exception)
        return true;

    if (!more)
    {
        if (Coroutine* waiter = continueWhenFinished)
        {
            // Both links are cut before the waiter runs, since its step may begin a new wait or
            // free the waiter.
            waiter->waitingFor = nullptr;
            continueWhenFinished = nullptr;
            if (waiter->behaviour != nullptr)
            {
                // Set before the waiter's step: if that step yields this same coroutine again, it
                // continues at once and doesn't park on one that will not finish a second time.
                doneRunning = true;
                waiter->Run();
            }
            // The reference the waiter took when it began to wait.
            CleanupCoroutine(waiter);
        }
        return true;
    }
    if (behaviour != nullptr)
        ProcessCoroutineCurrent();
    return true;
}

bool Coroutine::InvokeMoveNext(bool* raisedException)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    *raisedException = false;
    MonoObject* target = GetEnumerator();
    // Without a target the answer is false with no exception, which Run treats as a normal finish
    // and so resumes the waiter.
    if (classes.invokeMoveNext == nullptr || target == nullptr)
        return false;
    bool result = false;
    ManagedMethodCall call(Scripting::MakeMethod(classes.invokeMoveNext));
    call.AddObject(target);
    // The managed helper delivers MoveNext's answer by writing through this pointer, so result
    // must outlive the Invoke call.
    call.AddIntPtr(&result);
    call.SetContext(OwnerInstanceID());
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    *raisedException = exception != nullptr;
    return result && exception == nullptr;
}

void Coroutine::ProcessCoroutineCurrent()
{
    MonoObject* target = GetEnumerator();
    if (target == nullptr || !currentMethod)
        return;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(target, currentMethod);
    call.SetContext(OwnerInstanceID());
    MonoObject* exception = nullptr;
    MonoObject* current = call.Invoke(&exception);
    // Nothing is scheduled when reading Current throws, so the record goes once its remaining
    // holders let go.
    if (exception != nullptr)
        return;
    if (current != nullptr)
    {
        HandleYieldInstruction(current);
        return;
    }
    // The queued call's reference. For a first step: the start call holds 1, Run goes to 2 and
    // back to 1, this makes it 2, and when the start call lets go the queued call alone keeps the
    // record alive.
    ++refCount;
    ScheduleContinuation(0.0f, kCoroutineNextFrameMode);
}

void Coroutine::ScheduleContinuation(float delay, uint32_t mode)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        // Nothing can ever run it: the reference taken for it goes at once.
        ORVEX_ERROR("Coroutine continuation dropped: no delayed call manager");
        CleanupCoroutine(this);
        return;
    }
    // The owner is passed as an instance ID, not a pointer. The cleanup callback returns the
    // reference that the queued call owns.
    manager->CallDelayed(&Coroutine::ContinueCoroutine, OwnerInstanceID(), delay, this, 0.0f,
                         &Coroutine::CleanupCoroutineCallback, mode);
}

void Coroutine::HandleYieldInstruction(MonoObject* yielded)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(yielded);

    if (IsOfClass(klass, classes.waitForSeconds))
    {
        ++refCount;
        const float delay = ReadFirstField<float>(yielded);
        // NaN is reported but still queued unchanged.
        if (std::isnan(delay))
            ORVEX_REPORT(kLogModeError, OwnerInstanceID(),
                         "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.");
        ScheduleContinuation(delay, kCoroutineNextFrameMode);
        return;
    }
    if (IsOfClass(klass, classes.waitForFixedUpdate))
    {
        ++refCount;
        ScheduleContinuation(0.0f, DelayedCallFixedStep);
        return;
    }
    if (IsOfClass(klass, classes.waitForEndOfFrame))
    {
        ++refCount;
        ScheduleContinuation(-1.0f, DelayedCallEndOfFrame);
        return;
    }
    if (IsOfClass(klass, classes.enumeratorInterface))
    {
        ++refCount;
        Coroutine* child = nullptr;
        if (behaviour == nullptr || !behaviour->StartCoroutineManaged(yielded, ScriptingMethod(), &child))
        {
            // Never resumed; the reference goes with the record's last holder.
            CleanupCoroutine(this);
            return;
        }
        // Started, but with no record to wait for: the parent goes on next frame, and the
        // reference taken above passes to that queued call.
        if (child == nullptr)
        {
            ScheduleContinuation(0.0f, kCoroutineNextFrameMode);
            return;
        }
        // While the parent waits it has no queued call of its own. The flag lets the stop
        // predicates find the parent through the child's queued continuation.
        chained = child->chained = true;
        child->continueWhenFinished = this;
        waitingFor = child;
        return;
    }
    if (IsOfClass(klass, classes.coroutine))
    {
        if (Coroutine* target = ReadFirstField<Coroutine*>(yielded))
        {
            if (target->doneRunning)
            {
                ContinueCoroutine(behaviour, this);
                return;
            }
            // There is one waiter slot. A second waiter gets no reference and no continuation, so
            // this yield never resumes it.
            if (target->continueWhenFinished != nullptr)
            {
                ORVEX_REPORT(kLogModeLog, OwnerInstanceID(),
                             "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                             "can wait for another coroutine!");
                return;
            }
            ++refCount;
            target->continueWhenFinished = this;
            waitingFor = target;
            return;
        }
    }
    if (IsOfClass(klass, classes.asyncOperation))
    {
        if (AsyncOperation* operation = ReadFirstField<AsyncOperation*>(yielded))
        {
            ++refCount;
            if (operation->IsDone())
            {
                ScheduleContinuation(0.0f, kCoroutineNextFrameMode);
                return;
            }
            // An operation also has a single waiter slot, but here the refused coroutine goes on
            // next frame.
            if (operation->HasWaitingCoroutine())
            {
                ORVEX_REPORT(kLogModeError, OwnerInstanceID(),
                             "This asynchronous operation is already being yielded from another coroutine. An "
                             "asynchronous operation can only be yielded once.");
                ScheduleContinuation(0.0f, kCoroutineNextFrameMode);
                return;
            }
            operation->SetWaitingCoroutine(&Coroutine::ContinueCoroutine, behaviour, this,
                                           &Coroutine::CleanupCoroutineCallback);
            // Retain comes before Release because both may be the same operation, whose last
            // reference could otherwise be dropped in between.
            operation->Retain();
            if (asyncOperation != nullptr)
                asyncOperation->Release();
            asyncOperation = operation;
            return;
        }
    }
    if (IsOfClass(klass, classes.www))
    {
        // A disposed download is never waited for: the coroutine stops here.
        WWW* download = ReadFirstField<WWW*>(yielded);
        if (download == nullptr)
            return;
        ++refCount;
        // Set before the call is registered, so that a continuation clearing the flag can't be
        // overwritten afterwards.
        waitsForDownload = true;
        download->CallWhenDone(&Coroutine::ContinueCoroutine, behaviour, this, &Coroutine::CleanupCoroutineCallback);
        return;
    }
    ++refCount;
    ScheduleContinuation(0.0f, kCoroutineNextFrameMode);
}

int32_t Coroutine::ContinueCoroutine(Object* owner, void* userData)
{
    // This frees only records whose count is 0, so one kept by its continuation's reference
    // survives it.
    ReleaseFinalized();
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    coroutine->waitsForDownload = false;
    // Stop clears the behaviour, so a continuation that arrives after a stop ends here without a
    // step.
    if (owner == nullptr || static_cast<Object*>(coroutine->behaviour) != owner)
    {
        ORVEX_ERROR("Coroutine continue failure");
        return 1;
    }
    return coroutine->Run() ? 1 : 0;
}

int32_t Coroutine::CleanupCoroutine(Coroutine* coroutine)
{
    if (--coroutine->refCount > 0)
        return 1;
    coroutine->doneRunning = true;
    // A normal finish has already detached its waiter in Run. This one ended early, so the waiter
    // loses its reference without being resumed. The links are cut first, or the waiter's own
    // cleanup would write back into this record.
    if (Coroutine* waiter = coroutine->continueWhenFinished)
    {
        coroutine->continueWhenFinished = nullptr;
        waiter->waitingFor = nullptr;
        CleanupCoroutine(waiter);
    }
    if (Coroutine* awaited = coroutine->waitingFor)
    {
        // Otherwise the awaited coroutine would later resume a record that is gone.
        awaited->continueWhenFinished = nullptr;
        coroutine->waitingFor = nullptr;
    }
    coroutine->RemoveFromList();
    if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        coroutine->asyncOperation = nullptr;
        operation->SetWaitingCoroutine(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    coroutine->enumerator.Release();
    // The record stays as an empty shell with doneRunning set, so a script that yields it later
    // continues immediately.
    if (coroutine->referencedByManaged)
        return 1;
    Free(coroutine);
    return 0;
}

void Coroutine::CleanupCoroutineCallback(void* coroutine)
{
    CleanupCoroutine(static_cast<Coroutine*>(coroutine));
}

void Coroutine::ReleaseFromManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr || !coroutine->referencedByManaged)
        return;
    // Whichever ends last, the references or the managed object, frees the record.
    if (coroutine->refCount != 0)
    {
        // The last CleanupCoroutine frees it.
        coroutine->referencedByManaged = 0;
        return;
    }
    if (coroutine->IsInList())
    {
        ORVEX_ERROR("coroutine->IsInList()");
        coroutine->RemoveFromList();
    }
    Free(coroutine);
}

void Coroutine::Stop(Coroutine* coroutine)
{
    coroutine->RemoveFromList();
    // Kept for CancelCallWhenDone, which needs the owner after the field is cleared. A
    // continuation in the DelayedCallManager is not cancelled here.
    MonoBehaviour* owner = coroutine->behaviour;
    coroutine->behaviour = nullptr;
    if (coroutine->waitsForDownload)
    {
        // The pending done call holds the wait's reference; cancelling it
        // runs its cleanup, which drops that reference (and may free the
        // record): nothing else is waited for.
        coroutine->waitsForDownload = false;
        WWW::CancelCallWhenDone(owner, coroutine);
        return;
    }
    // The drop is put off to the end because it may free the record while its fields are still
    // being cleared.
    bool heldReference = false;
    if (Coroutine* awaited = coroutine->waitingFor)
    {
        awaited->continueWhenFinished = nullptr;
        coroutine->waitingFor = nullptr;
        heldReference = true;
    }
    if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        // Only a wait still parked in the operation holds a reference; one the
        // operation already resumed has given it back.
        if (operation->HasWaitingCoroutine() && operation->GetWaitingUserData() == coroutine)
        {
            operation->SetWaitingCoroutine(nullptr, nullptr, nullptr, nullptr);
            heldReference = true;
        }
        coroutine->asyncOperation = nullptr;
        operation->Release();
    }
    if (heldReference)
        CleanupCoroutine(coroutine);
}

void Coroutine::ReleaseFromFinalizer(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    if (IsMainThread())
    {
        ReleaseFromManaged(coroutine);
        return;
    }
    // Reference counts and lists are not locked, so another thread may only store the pointer.
    std::lock_guard<std::mutex> lock(FinalizedLock());
    FinalizedRecords().push_back(coroutine);
}

void Coroutine::ReleaseFinalized()
{
    std::vector<Coroutine*> released;
    {
        std::lock_guard<std::mutex> lock(FinalizedLock());
        if (FinalizedRecords().empty())
            return;
        // Swapping the queue out keeps the lock short: records are released after it is dropped,
        // without blocking finalizers.
        released.swap(FinalizedRecords());
    }
    for (Coroutine* coroutine : released)
        ReleaseFromManaged(coroutine);
}

// --- stop predicates --------------------------------------------------------

bool Coroutine::MatchesMethodName(void* userData, void* methodName)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(userData);
    // A coroutine started from an enumerator object has no start method and so never matches a
    // name.
    return coroutine->startMethod && std::strcmp(Scripting::GetMethodName(coroutine->startMethod.method),
                                                 static_cast<const char*>(methodName)) == 0;
}

bool Coroutine::MatchesEnumerator(void* userData, void* enumeratorObject)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(userData);
    if (coroutine->GetEnumerator() == enumeratorObject)
        return true;
    // If P yielded a bare enumerator that became child C, stopping by P's enumerator has to match
    // C's record, because C holds the queued call.
    return coroutine->chained && coroutine->continueWhenFinished != nullptr &&
           coroutine->continueWhenFinished->GetEnumerator() == enumeratorObject;
}

bool Coroutine::MatchesCoroutine(void* userData, void* key)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(userData);
    // The key is only compared by address, never read.
    return coroutine == key || (coroutine->chained && coroutine->continueWhenFinished == key);
}
