#pragma once

// Background file reads: one "AsyncReadManager" thread serves read requests
// in queue order through a table of ten cached open files, so loaders read
// without blocking the main thread or reopening a file for every read.
//
// Threading: Request, WaitForRequest and CloseCachedFileSync from any thread.
// The cached files are touched by the worker thread only. A request must stay
// alive and untouched from Request until its status leaves pending.
//
// Requests still pending at destruction fail (status 2) and their waiters
// wake. Completion events are Semaphores. The worker reads a request's waiting
// flag before it publishes the status, so a caller that polls may free the
// request as soon as the status changes.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/FileUtilities.h"

enum AsyncReadStatus : int32_t
{
    kAsyncReadComplete = 0,
    kAsyncReadPending = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNotQueued = 3,
};

enum AsyncReadOperation : int32_t
{
    kAsyncReadOperationRead = 0,
    kAsyncReadOperationCloseFile = 1,
    kAsyncReadOperationCloseAll = 2,
};

struct AsyncReadRequest
{
    CoreString path;
    void* buffer = nullptr;
    // 64-bit, so reads of resource files past 4 GiB reach their bytes.
    uint64_t size = 0;
    uint64_t offset = 0;
    int32_t status = kAsyncReadNotQueued;
    int32_t operation = kAsyncReadOperationRead;
    void* userData = nullptr; // not used by the manager
    bool waiting = false;
    // Created by the caller; needed by WaitForRequest.
    Semaphore* completionEvent = nullptr;
};

// Blocks until the semaphore is signalled.
void WaitForSemaphoreSignal(Semaphore& semaphore);

class CachedFileTable
{
public:
    enum
    {
        kCachedFileCount = 10,
    };

    explicit CachedFileTable(MemoryLabel label);
    ~CachedFileTable();

    // The open file of the path, opening it (evicting the least recently used
    // entry) when it is not cached; null with an error when it cannot be
    // opened.
    File* OpenFileForRead(const CoreString& path);
    void CloseFile(const CoreString& path);
    void CloseAll();

    // For diagnostics and tests.
    const CoreString& GetPath(int index) const { return m_Paths[index]; }
    int32_t GetStamp(int index) const { return m_Stamps[index]; }

private:
    MemoryLabel m_Label;
    File m_Files[kCachedFileCount];
    CoreString m_Paths[kCachedFileCount];
    int32_t m_Stamps[kCachedFileCount];
    int32_t m_UseCounter;
};

class AsyncReadManager
{
public:
    explicit AsyncReadManager(MemoryLabel label = kMemFile);
    // Stops the worker; requests still pending fail (status 2) and their
    // waiters wake.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void Request(AsyncReadRequest* request);
    void WaitForRequest(AsyncReadRequest* request);
    void CloseCachedFileSync(const CoreString& path);

    // Worker thread only.
    File* OpenCachedFileForRead(const CoreString& path) { return m_Files.OpenFileForRead(path); }
    const CachedFileTable& GetCachedFileTable() const { return m_Files; }

private:
    static void* ThreadEntry(void* userData);
    void ThreadLoop();
    void Complete(AsyncReadRequest* request, int32_t status);

    dynamic_array<AsyncReadRequest*> m_Pending;
    Mutex m_Mutex;
    Thread m_Thread;
    Semaphore m_Semaphore;
    CachedFileTable m_Files;
    MemoryLabel m_Label;
};

void InitializeAsyncReadManager();
void CleanupAsyncReadManager();
AsyncReadManager* GetAsyncReadManager();
void QueueAsyncRead(AsyncReadRequest* request);
void CloseCachedFileForPath(const CoreString& path);
