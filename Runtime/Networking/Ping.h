#pragma once

// The ICMP ping for scripts. A PingRequest holds the target's address text,
// the round-trip time in milliseconds (-1 until known) and the done flag,
// all under its lock, and an atomic reference count; the last Release frees
// it. PingThreadMain sends one echo of 56 'X' bytes and waits at most
// 1000 ms for the reply, over an ICMP datagram socket when the system admits
// the process's group (net.ipv4.ping_group_range), else a raw socket.
//
// PingService runs the requests one at a time on one thread, "Ping", in the
// order they were started: Start runs a request at once when the thread is
// idle and queues it otherwise; Update (once per frame) starts the next
// queued one when the thread has finished.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <sys/socket.h>
#include <sys/types.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CoreString.h"

class PingRequest
{
public:
    // A new request with one reference (Create allocates it under the
    // Network label).
    explicit PingRequest(const char* address);
    static PingRequest* Create(const char* address);
    void Retain();
    void Release();

    int32_t GetTime();
    bool IsDone();
    CoreString GetAddress();
    int GetReferenceCount() const { return m_References.load(); }

    // The ping thread's updates.
    void Reset();
    void SetReply(int32_t milliseconds);

private:
    Mutex m_Lock;
    int32_t m_Time;
    bool m_Done;
    CoreString m_Address;
    std::atomic<int32_t> m_References;
};

// The thread routine: takes the reference the service added for it and
// releases it at the end.
void* PingThreadMain(void* request);

// Tests stand in for the echo's send (to drop it): the hook gets the socket,
// the bytes and the target and returns what sendto would.
typedef ssize_t (*PingSendHook)(int handle, const void* data, size_t size, const sockaddr* target,
                                socklen_t length);
PingSendHook SetPingSendHook(PingSendHook hook);

class PingService
{
public:
    PingService();
    // Waits for the running ping and releases the queued ones.
    ~PingService();
    PingService(const PingService&) = delete;
    PingService& operator=(const PingService&) = delete;

    void Start(PingRequest* request);
    void Update();
    bool IsPinging() const { return m_Thread.IsRunning(); }
    size_t GetQueuedCount() const { return m_Queue.size(); }

private:
    void RunNext(PingRequest* request);

    Thread m_Thread;
    std::deque<PingRequest*> m_Queue;
};
