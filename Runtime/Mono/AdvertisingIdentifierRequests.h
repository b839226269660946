#pragma once

// The process-wide advertising-identifier state: the identifier data, the
// script requests waiting for it (strong handles on managed delegates) and
// the native listeners. Nothing on this platform obtains the identifier, so
// the data stays invalid and requests and listeners stay queued until
// shutdown. Data older than 120 seconds is stale and no longer handed out.
//
// Threading: main thread; the listener list is guarded by the record's mutex.
//
// Requests are held by strong handles until they are answered; a request
// queued more than 120 seconds ago is dropped (its handle released) when the
// next one is added, and what remains at shutdown. The clock is replaceable
// (SetAdvertisingTimeSource) for tests. The state is made by a start-up
// registration entry, like ApplicationInfo.

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

typedef struct _MonoObject MonoObject;

class AdvertisingIdentifierListener
{
public:
    virtual ~AdvertisingIdentifierListener() = default;
    virtual void OnAdvertisingIdentifier(const char* identifier, bool trackingEnabled, const char* error) = 0;
};

// Seconds since start-up; replaceable for tests (null restores the clock).
typedef double (*TimeSinceStartupFunction)();
void SetAdvertisingTimeSource(TimeSinceStartupFunction function);

class AdvertisingIdentifierRequests
{
public:
    AdvertisingIdentifierRequests();
    ~AdvertisingIdentifierRequests();
    AdvertisingIdentifierRequests(const AdvertisingIdentifierRequests&) = delete;
    AdvertisingIdentifierRequests& operator=(const AdvertisingIdentifierRequests&) = delete;

    // Drops the requests queued more than 120 seconds ago, queues the
    // delegate, and answers it (and every queued one) at once while the data
    // is valid. False when the request has to wait.
    bool AddRequest(MonoObject* managedDelegate);
    bool AddListener(AdvertisingIdentifierListener* listener);

    // The platform layer's entry once it has obtained the data (valid from
    // then on, stamped `timeStamp` seconds since start-up).
    void SetIdentifierData(const char* identifier, bool trackingEnabled, const char* error, float timeStamp);

    bool IsValid() const { return m_Valid != 0; }
    int32_t GetStatus() const { return m_Status; }
    uint32_t GetRequestCount() const { return m_Requests.count; }
    uint32_t GetListenerCount() const { return m_Listeners.count; }

private:
    template<class T>
    struct Node
    {
        Node* previous;
        Node* next;
        T value;
    };
    template<class T>
    struct List
    {
        Node<T>* first = nullptr;
        Node<T>* last = nullptr;
        uint32_t count = 0;
        void PushBack(const T& value);
        void Clear();
    };

    // Clears the valid flag of stale data; the resulting flag.
    bool CheckValid();
    // Answers with `answer` while the data is valid, else marks the wait.
    bool AnswerWhenValid(void (AdvertisingIdentifierRequests::*answer)());
    void AnswerRequests();
    void InvokeRequest(ManagedObjectHandle& handle);
    // Releases and unlinks the requests queued before `oldest`.
    void DropRequestsQueuedBefore(double oldest);
    // Releases every queued request's handle and empties the queue.
    void ReleaseRequests();
    void NotifyListeners();

    CoreString m_Identifier;
    uint8_t m_TrackingEnabled = 0;
    CoreString m_Error;
    float m_TimeStamp = 0.0f;
    uint8_t m_Valid = 0;
    int32_t m_Status = 0;
    // A script's delegate and when it was queued (seconds since start-up).
    struct Request
    {
        ManagedObjectHandle handle;
        double queuedAt;
    };
    List<Request> m_Requests;
    List<AdvertisingIdentifierListener*> m_Listeners;
    Mutex m_ListenerMutex;
};

// Null outside the registration table's init and cleanup passes.
AdvertisingIdentifierRequests* GetAdvertisingIdentifierRequests();
void CreateAdvertisingIdentifierRequests();
void DestroyAdvertisingIdentifierRequests();
