#pragma once

// A service's uploader: posts event blocks to the service's endpoint, one
// request at a time on the service's transport. It takes the queue's closed
// blocks while idle and otherwise finds blocks stored in the archive folder
// (from this run or an earlier one). A block goes out in batches of the
// configured size; its folder is deleted after the last one. Transfer
// errors, redirects and 5xx answers wait the configured delays and send the
// same body again; a 4xx answer counts as delivered. Blocks older than the
// archive expiry are dropped unsent and counted in the next request's
// "expired_session_dropped". A folder that cannot be deleted gets the "d"
// marker and one "delete_failed" report.
//
// Threading: Init, Start, Stop, Kick, ResetRetryTimers and Tick run on the
// main thread, and so does the request's completion (from the transport's
// Update). Building and sending requests, and every block and folder step,
// run on the scheduler's one worker. The state and the retry wait cross
// threads atomically; the configuration is copied under its lock.

#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/Services/EventBlock.h"
#include "Runtime/Web/Services/EventBlockQueue.h"
#include "Runtime/Web/Services/ServiceDispatchConfig.h"
#include "Runtime/Web/Services/ServiceHttpRequest.h"

class CloudJobScheduler;

class EventDispatcher : public EventBlockListener
{
public:
    EventDispatcher();
    ~EventDispatcher() override;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    bool Init(const CoreString& archiveFolder, EventReadBuffer* buffer, CloudJobScheduler* scheduler,
              ServiceHttpRequest* transport);
    // Stores the configuration and runs; true when already running.
    bool Start(const ServiceDispatchConfig& config);
    bool Stop();
    // The container's shut-down: straight to 0.
    void Shutdown() { m_State.store(kServiceStateNone); }
    void Kick();
    void ResetRetryTimers();
    void Tick();

    void OnBlockStarted(EventBlock& block) override;
    void OnBlockClosed(EventBlock& block) override;

    int32_t GetState() const { return m_State.load(); }
    // Seconds of the pending wait; 0 when none.
    uint32_t GetPendingWait() const { return m_Wait.load(); }

private:
    static void DrainJob(void* userData);
    static void RetryJob(void* userData);
    static void AfterPostJob(void* userData);
    static void OnRequestDoneThunk(void* userData);

    ServiceDispatchConfig Config() const;
    void OnRequestDone();
    void PostClosedBlock(EventBlock& block);
    uint32_t PostBlock(EventBlock& block);
    void SetBatchHeaders(uint32_t posted);
    void Send();
    void Retry();
    void AfterPost();
    void DrainStored();
    EventBlock* FindStoredBlock();
    void ReportDeleteFailure(EventBlock& block);
    void Release(EventBlock& block);
    void CountFailedDelete(const CoreString& name, bool deleted);
    bool IsRunning() const { return m_State.load() == kServiceStateRunning; }

    std::atomic<int32_t> m_State;
    mutable Mutex m_ConfigLock;
    ServiceDispatchConfig m_Config;
    CoreString m_Archive;
    CloudJobScheduler* m_Scheduler;
    Mutex m_FillingLock;
    CoreString m_Filling;
    EventReadBuffer* m_Buffer;
    uint32_t m_Posted;
    uint32_t m_Skipped;
    uint32_t m_RetryCount;
    std::atomic<uint32_t> m_RetryIndex;
    std::atomic<uint32_t> m_RetryStart;
    std::atomic<uint32_t> m_Wait;
    uint32_t m_Continuous;
    uint32_t m_Expired;
    ServiceHttpRequest* m_Transport;
    RequestStatus m_Status;
    CoreString m_Body;
    EventBlock* m_InFlight;
    bool m_Idle;
    EventBlock m_DiskBlock;
    std::map<CoreString, uint32_t> m_FailedDeletes;
};
