#pragma once

// The interfaces through which a web request hands over its response body
// (DownloadHandler) and takes its request body (UploadHandler), and the two
// plain handlers: DownloadHandlerBuffer keeps the bytes, UploadHandlerRaw
// sends a private copy of a byte array with a content type. The texture,
// audio-clip, asset-bundle and script handlers have their own headers.
//
// Every handler is reference counted (the script object holds one
// reference, each request using it another) and lives under kMemWebRequest.
//
// The byte-keeping handlers (the buffer handler and those made from it)
// reserve a server's content length up front only up to 16 MiB and then grow
// by doubling in size_t; a growth that cannot be allocated consumes nothing,
// which stops the transfer, and the handler reports "Out of memory" (13)
// through IsOutOfMemory. Their bytes, length and capacity are guarded by the
// handler's own lock, so progress may be read while the worker appends.
//
// Threading: ReceiveData, ReceiveContentLength and OnTransferComplete run on
// the transfer's worker; CompleteContent on the worker unless
// NeedsMainThreadCompletion; the rest on the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/Web/WebRequestError.h"

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // At zero the handler is destroyed (any thread).
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // Slots in their order; the base behaviour where one is given.
    virtual ~DownloadHandler();
    virtual void OnAbandon() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr object) { (void)object; }
    // Bytes consumed; fewer than given stops the transfer.
    virtual size_t ReceiveData(const void* bytes, size_t length) = 0;
    virtual void ReceiveContentLength(uint32_t length) = 0;
    virtual void OnTransferComplete() {}
    virtual void CompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() const { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetCapacity() = 0;
    virtual uint32_t GetDataLength() = 0;
    virtual float GetProgress() = 0;
    // kWebErrorOKCached: the content is there and no transfer is needed.
    virtual WebRequestError OnRequestBegin() { return kWebErrorOK; }
    virtual void OnAbort() {}
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual WebRequestError GetErrorCode() const { return kWebErrorOK; }
    virtual bool IsBusy() const { return false; }
    // A growth of the received bytes failed.
    virtual bool IsOutOfMemory() const { return false; }

    void SetDataReceived() { m_DataReceived.store(true, std::memory_order_release); }
    bool HasReceivedData() const { return m_DataReceived.load(std::memory_order_acquire); }
    uint32_t GetReceivedBytes() const { return m_BytesReceived.load(std::memory_order_acquire); }

    ManagedObjectHandle& GetScriptObject() { return m_ScriptObject; }

protected:
    void SetDone() { m_Done.store(true, std::memory_order_release); }
    void AddReceivedBytes(size_t count)
    {
        m_BytesReceived.fetch_add(static_cast<uint32_t>(count), std::memory_order_acq_rel);
    }

    ManagedObjectHandle m_ScriptObject;

private:
    std::atomic<bool> m_DataReceived{false};
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_References{1};
    std::atomic<uint32_t> m_BytesReceived{0};
};

// Keeps every byte; the texture and audio-clip handlers are made from it.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // The most a content length reserves before any byte arrived.
    static constexpr size_t kMaxReserve = 16u << 20;

    static DownloadHandlerBuffer* Create();

    ~DownloadHandlerBuffer() override;
    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint32_t length) override;
    void CompleteContent() override { SetDone(); }
    const uint8_t* GetData() override;
    uint32_t GetCapacity() override;
    uint32_t GetDataLength() override;
    float GetProgress() override;
    bool IsOutOfMemory() const override { return m_OutOfMemory.load(std::memory_order_acquire); }

    // The byte count as size_t (the 32-bit slots clamp).
    size_t GetLength();
    // A copy of the bytes received so far, taken under the handler's lock
    // (the worker may be growing them).
    void CopyReceivedBytes(dynamic_array<uint8_t>& out);
    size_t GetCapacityBytes();
    // The largest block a growth may ask for (tests lower it to see the
    // out-of-memory path); SIZE_MAX by default.
    static void SetAllocationLimitForTests(size_t bytes);

    DownloadHandlerBuffer() = default;

protected:
    // False when the capacity cannot reach `needed`.
    bool Reserve(size_t needed);

    Mutex m_Lock;
    uint8_t* m_Bytes = nullptr;
    size_t m_Length = 0;
    size_t m_Capacity = 0;
    std::atomic<bool> m_OutOfMemory{false};
};

class UploadHandler
{
public:
    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    virtual ~UploadHandler() {}
    virtual void OnAbandon() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr object) { (void)object; }
    virtual void Rewind() = 0;
    // Bytes written into the buffer, 0 at the end, -1 to abort.
    virtual int64_t ReadData(void* buffer, size_t size, size_t count) = 0;
    virtual uint32_t GetRemainingBytes() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetSentBytes() = 0;
    virtual float GetProgress() = 0;

    // Sent as "Content-Type" unless the request has one; empty: the
    // request sends "application/octet-stream".
    const CoreString& GetContentType() const { return m_ContentType; }
    void SetContentType(const CoreString& type) { m_ContentType = type; }

    ManagedObjectHandle& GetScriptObject() { return m_ScriptObject; }

protected:
    ManagedObjectHandle m_ScriptObject;
    CoreString m_ContentType{kMemWebRequest};

private:
    std::atomic<int32_t> m_References{1};
};

class UploadHandlerRaw : public UploadHandler
{
public:
    // A private copy of the bytes; null (or a length of 0) makes a handler
    // without a body.
    static UploadHandlerRaw* Create(const void* bytes, uint32_t length);

    ~UploadHandlerRaw() override;
    void Rewind() override { m_Position.store(0, std::memory_order_release); }
    int64_t ReadData(void* buffer, size_t size, size_t count) override;
    uint32_t GetRemainingBytes() override;
    const uint8_t* GetData() override { return m_Bytes; }
    uint32_t GetSentBytes() override { return m_Position.load(std::memory_order_acquire); }
    float GetProgress() override;

    UploadHandlerRaw() = default;

private:
    uint8_t* m_Bytes = nullptr;
    uint32_t m_Length = 0;
    std::atomic<uint32_t> m_Position{0};
};
