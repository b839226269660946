/*
 * Keeps the latest advertising identifier result and two queues waiting for it, one of managed
 * delegates and one of native listeners. A new entry is queued first and then answered at once if
 * the stored result is still fresh; otherwise it stays queued and the status becomes 1.
 * SetIdentifierData only stores a result, while AnswerRequests and NotifyListeners deliver it and
 * empty their queue. The single instance is created and destroyed through the start-up
 * registration.
 */
#include "Runtime/Mono/AdvertisingIdentifierRequests.h"

#include <time.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"

namespace
{
// Limits both the age of a stored result and the time a managed request may wait.
constexpr double kStaleAfterSeconds = 120.0;

AdvertisingIdentifierRequests* s_Requests = nullptr;
TimeSinceStartupFunction s_TimeSource = nullptr;

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds since the first call, which start-up makes.
double ProcessTimeSinceStartup()
{
    // Initialised before the second clock reading below, so the difference does not go negative.
    static const double start = MonotonicSeconds();
    return MonotonicSeconds() - start;
}

double Now()
{
    return s_TimeSource != nullptr ? s_TimeSource() : ProcessTimeSinceStartup();
}

void InitRequests(void*)
{
    // Called for its side effect: it fixes the zero point of the fallback clock now, not at the
    // first request.
    ProcessTimeSinceStartup();
    CreateAdvertisingIdentifierRequests();
}

void CleanupRequests(void*)
{
    DestroyAdvertisingIdentifierRequests();
}

StaticRegistration s_RequestsRegistration("AdvertisingIdentifierRequests", InitRequests, CleanupRequests);
} // namespace

// Null returns to the fallback clock. Times already stored are not rebased, so ages are only
// meaningful while the clock keeps the same origin.
void SetAdvertisingTimeSource(TimeSinceStartupFunction function)
{
    s_TimeSource = function;
}

// Appends at the tail, so walking from `first` delivers entries in order of arrival.
template<class T>
void AdvertisingIdentifierRequests::List<T>::PushBack(const T& value)
{
    Node<T>* node = ORVEX_NEW(Node<T>, kMemDefault);
    node->previous = last;
    node->next = nullptr;
    node->value = value;
    if (last != nullptr)
        last->next = node;
    else
        first = node;
    last = node;
    ++count;
}

// Frees the nodes only. Handles inside requests must be released beforehand, as ReleaseRequests
// does.
template<class T>
void AdvertisingIdentifierRequests::List<T>::Clear()
{
    for (Node<T>* node = first; node != nullptr;)
    {
        Node<T>* next = node->next;
        DeleteWithLabel(node, kMemDefault);
        node = next;
    }
    first = last = nullptr;
    count = 0;
}

AdvertisingIdentifierRequests::AdvertisingIdentifierRequests() : m_Identifier(kMemString), m_Error(kMemString) {}

AdvertisingIdentifierRequests::~AdvertisingIdentifierRequests()
{
    ReleaseRequests();
    Mutex::AutoLock lock(m_ListenerMutex);
    m_Listeners.Clear();
}

// Replaces the whole result, with null strings stored as empty. `timeStamp` must come from the
// clock Now() reads, because CheckValid subtracts one from the other.
void AdvertisingIdentifierRequests::SetIdentifierData(const char* identifier, bool trackingEnabled, const char* error,
                                                      float timeStamp)
{
    m_Identifier = identifier != nullptr ? identifier : "";
    m_TrackingEnabled = trackingEnabled ? 1 : 0;
    m_Error = error != nullptr ? error : "";
    m_TimeStamp = timeStamp;
    m_Valid = 1;
}

// A result stamped 10 is valid up to and including 130. Once found stale it stays invalid until
// SetIdentifierData stores a new one.
bool AdvertisingIdentifierRequests::CheckValid()
{
    if (m_Valid != 0 && Now() - static_cast<double>(m_TimeStamp) > kStaleAfterSeconds)
        m_Valid = 0;
    return m_Valid != 0;
}

// Shared by both queues; `answer` is the method that delivers to and empties the queue the caller
// has just added to.
bool AdvertisingIdentifierRequests::AnswerWhenValid(void (AdvertisingIdentifierRequests::*answer)())
{
    if (!CheckValid())
    {
        m_Status = 1;
        return false;
    }
    (this->*answer)();
    return m_Status != 1;
}

bool AdvertisingIdentifierRequests::AddRequest(MonoObject* managedDelegate)
{
    const double now = Now();
    // With now at 200, requests queued before 80 are released without being invoked; one queued at
    // exactly 80 stays.
    DropRequestsQueuedBefore(now - kStaleAfterSeconds);
    Request request;
    // The strong handle keeps the delegate from being collected while it waits, so each path that
    // removes a request has to release it.
    request.handle.AcquireStrong(managedDelegate);
    request.queuedAt = now;
    m_Requests.PushBack(request);
    return AnswerWhenValid(&AdvertisingIdentifierRequests::AnswerRequests);
}

bool AdvertisingIdentifierRequests::AddListener(AdvertisingIdentifierListener* listener)
{
    {
        // The lock ends with this inner scope because NotifyListeners, which may run next, takes
        // the same mutex.
        Mutex::AutoLock lock(m_ListenerMutex);
        m_Listeners.PushBack(listener);
    }
    return AnswerWhenValid(&AdvertisingIdentifierRequests::NotifyListeners);
}

void AdvertisingIdentifierRequests::AnswerRequests()
{
    for (Node<Request>* node = m_Requests.first; node != nullptr; node = node->next)
        InvokeRequest(node->value.handle);
    ReleaseRequests();
}

void AdvertisingIdentifierRequests::ReleaseRequests()
{
    for (Node<Request>* node = m_Requests.first; node != nullptr; node = node->next)
        node->value.handle.Release();
    m_Requests.Clear();
}

// Walks the whole list and unlinks old nodes in place. Where a neighbour is missing, the list's
// own end pointer is updated instead, so removing the only node leaves `first` and `last` null.
void AdvertisingIdentifierRequests::DropRequestsQueuedBefore(double oldest)
{
    for (Node<Request>* node = m_Requests.first; node != nullptr;)
    {
        // Read before the node may be deleted.
        Node<Request>* next = node->next;
        if (node->value.queuedAt < oldest)
        {
            node->value.handle.Release();
            (node->previous != nullptr ? node->previous->next : m_Requests.first) = next;
            (next != nullptr ? next->previous : m_Requests.last) = node->previous;
            DeleteWithLabel(node, kMemDefault);
            --m_Requests.count;
        }
        node = next;
    }
}

void AdvertisingIdentifierRequests::InvokeRequest(ManagedObjectHandle& handle)
{
    MonoObject* target = static_cast<MonoObject*>(handle.Resolve());
    if (target == nullptr)
        return;
    // Looks up the three-parameter Invoke on the delegate's own class, so the arguments below must
    // stay three and in this order: identifier, tracking flag, error. A delegate without such a
    // method is skipped.
    MonoMethod* invoke =
        g_MonoFunctions.mono_class_get_method_from_name(g_MonoFunctions.mono_object_get_class(target), "Invoke", 3);
    if (invoke == nullptr)
        return;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(target, Scripting::MakeMethod(invoke));
    call.AddString(m_Identifier.c_str());
    call.AddBool(m_TrackingEnabled);
    call.AddString(m_Error.c_str());
    call.Invoke(nullptr);
}

void AdvertisingIdentifierRequests::NotifyListeners()
{
    // Held through the calls and the Clear, so a listener added from another thread waits and is
    // not cleared unanswered. Listeners are not owned here and must outlive their stay in the
    // queue.
    Mutex::AutoLock lock(m_ListenerMutex);
    for (Node<AdvertisingIdentifierListener*>* node = m_Listeners.first; node != nullptr; node = node->next)
        node->value->OnAdvertisingIdentifier(m_Identifier.c_str(), m_TrackingEnabled != 0, m_Error.c_str());
    m_Listeners.Clear();
}

AdvertisingIdentifierRequests* GetAdvertisingIdentifierRequests()
{
    return s_Requests;
}

// A repeated call keeps the existing instance and its queues.
void CreateAdvertisingIdentifierRequests()
{
    if (s_Requests == nullptr)
        s_Requests = ORVEX_NEW(AdvertisingIdentifierRequests, kMemManager);
}

void DestroyAdvertisingIdentifierRequests()
{
    DeleteWithLabel(s_Requests, kMemManager);
    // Makes the getter return null from here on and lets a later create build a new instance.
    s_Requests = nullptr;
}
