#pragma once

// The download handler whose bytes a script consumes: the worker puts the
// body into a 65,536-byte single-producer ring, and once a frame (player
// loop order 14, PollDownloadHandlerScripts) the main thread hands what the
// ring holds to the script object's "ReceiveData"(byte[], int) overrides,
// through the script's preallocated array (at most its length per call) or
// a new array of the bytes available. A content length the server reports
// reaches "ReceiveContentLength"(int) at the next poll; the request's main
// thread completion calls "CompleteContent"(). "ReceiveData" answering false
// or any script exception closes the handler: the transfer stops at its
// next write and the handler leaves the poll list. A closed handler is never
// busy, so the request's finish never waits on a ring nobody drains.
//
// Threading: ReceiveData and ReceiveContentLength on the transfer's worker
// (the only producer); the poll, the binding and every script call on the
// main thread (the only consumer). The ring's counters, the pending length
// and the completed and closed flags are atomics; nothing else is shared.
// The poll list holds a reference on each listed handler.

#include <atomic>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Web/Requests/DownloadHandler.h"

typedef struct _MonoArray MonoArray;

class DownloadHandlerScript : public DownloadHandler
{
public:
    static constexpr uint32_t kRingSize = 65536;

    static DownloadHandlerScript* Create();

    ~DownloadHandlerScript() override;
    void OnAbandon() override;
    void OnBindScriptingObject(ScriptingObjectPtr object) override;
    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint32_t length) override;
    void CompleteContent() override;
    bool NeedsMainThreadCompletion() const override { return true; }
    const uint8_t* GetData() override { return nullptr; }
    uint32_t GetCapacity() override { return 0; }
    uint32_t GetDataLength() override { return 0; }
    float GetProgress() override;
    void OnAbort() override { Close(); }
    bool IsBusy() const override;

    // The script's array that every delivery reuses (replacing an earlier
    // one); null: a new array per delivery.
    void SetPreallocatedBuffer(MonoArray* array);
    bool IsClosed() const { return m_Closed.load(std::memory_order_acquire) != 0; }
    // Bytes in the ring.
    uint32_t GetPendingBytes() const;
    // One poll (algorithm of the order-14 hook); true when the handler leaves
    // the list.
    bool Poll();
    // Out of the poll list (its reference dropped); nothing when not listed.
    void Leave();

    DownloadHandlerScript();

private:
    void Close() { m_Closed.store(1, std::memory_order_release); }
    void ClearMethods();
    // The script's answer; false on an exception (which closes).
    bool Deliver(MonoArray* array, uint32_t count);

    ScriptingMethod m_ReceiveData;
    ScriptingMethod m_GetProgress;
    ScriptingMethod m_ReceiveContentLength;
    ScriptingMethod m_CompleteContent;
    ManagedObjectHandle m_Preallocated;
    uint32_t m_PreallocatedLength = 0;
    uint8_t* m_Ring = nullptr;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<uint32_t> m_PendingContentLength{0};
    std::atomic<int32_t> m_Completed{0};
    std::atomic<int32_t> m_Closed{0};
    bool m_Listed = false;
};

// The order-14 hook: polls every bound script handler.
void PollDownloadHandlerScripts();
// Handlers in the poll list.
int32_t GetPolledDownloadHandlerScriptCount();
