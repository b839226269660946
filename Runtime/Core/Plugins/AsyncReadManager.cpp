/*
 * Runs file operations on one worker thread, which alone uses the table of open files while it
 * runs. Callers append to m_Pending under the mutex and signal the semaphore; the worker takes the
 * whole queue, performs each operation unlocked and publishes its status under the mutex again.
 * The same mutex orders a completion against a caller about to wait, so a wake-up is not lost. The
 * free functions at the end forward to one shared manager and check whether it exists.
 */
#include "Runtime/Core/Plugins/AsyncReadManager.h"

#include "Runtime/Core/Disk/DiskTypes.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
AsyncReadManager* g_Manager = nullptr;
}

void WaitForSemaphoreSignal(Semaphore& semaphore)
{
    semaphore.WaitForSignal();
}

CachedFileTable::CachedFileTable(MemoryLabel label) : m_Label(label), m_UseCounter(0)
{
    for (int i = 0; i < kCachedFileCount; ++i)
        m_Stamps[i] = 0;
}

CachedFileTable::~CachedFileTable()
{
    CloseAll();
}

// Stamps order the entries by last use. Unused entries carry 0 and so are taken first: stamps 5,
// 0, 3 pick the second. The returned file is usable only until its entry is evicted or closed.
File* CachedFileTable::OpenFileForRead(const CoreString& path)
{
    ++m_UseCounter;
    for (int i = 0; i < kCachedFileCount; ++i)
    {
        // The empty test keeps an empty path from matching an unused entry.
        if (!m_Paths[i].empty() && m_Paths[i] == path)
        {
            m_Stamps[i] = m_UseCounter;
            return &m_Files[i];
        }
    }
    int entry = 0;
    for (int i = 1; i < kCachedFileCount; ++i)
        if (m_Stamps[i] < m_Stamps[entry])
            entry = i;
    if (m_Files[entry].IsOpen())
        m_Files[entry].Close();
    if (m_Files[entry].Open(path, kFileOpenRead))
    {
        m_Stamps[entry] = m_UseCounter;
        m_Paths[entry] = path;
        return &m_Files[entry];
    }
    ORVEX_ERROR("Could not open file %s for read", path.c_str());
    // The entry's previous file is already closed, so the entry must become unused.
    m_Stamps[entry] = 0;
    m_Paths[entry].clear();
    return nullptr;
}

void CachedFileTable::CloseFile(const CoreString& path)
{
    for (int i = 0; i < kCachedFileCount; ++i)
    {
        if (!m_Paths[i].empty() && m_Paths[i] == path)
        {
            m_Files[i].Close();
            m_Paths[i].clear();
            m_Stamps[i] = 0;
            return;
        }
    }
}

void CachedFileTable::CloseAll()
{
    for (int i = 0; i < kCachedFileCount; ++i)
    {
        if (m_Files[i].IsOpen())
            m_Files[i].Close();
        m_Paths[i].clear();
        m_Stamps[i] = 0;
    }
}

AsyncReadManager::AsyncReadManager(MemoryLabel label) : m_Pending(label), m_Files(label), m_Label(label)
{
    m_Pending.reserve(16);
    m_Thread.SetName("AsyncReadManager");
    // Comes last, since the worker may use the other members at once.
    m_Thread.Run(&ThreadEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    m_Thread.SignalQuit();
    // Wakes a worker blocked on the semaphore, which would otherwise not see the quit flag. It
    // still serves whatever it finds queued on that pass.
    m_Semaphore.Signal();
    m_Thread.WaitForExit();
    // Nobody will serve what is still queued: fail it so that no waiter hangs.
    Mutex::AutoLock lock(m_Mutex);
    for (AsyncReadRequest* request : m_Pending)
        Complete(request, kAsyncReadFailed);
    m_Pending.clear();
}

void* AsyncReadManager::ThreadEntry(void* userData)
{
    static_cast<AsyncReadManager*>(userData)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::Complete(AsyncReadRequest* request, int32_t status)
{
    // Under the lock: a waiter sets its flag only while the status is pending.
    // The flag and the event are read before the status leaves pending: a
    // caller that polls may free the request as soon as it sees the result.
    Semaphore* event = __atomic_load_n(&request->waiting, __ATOMIC_ACQUIRE) ? request->completionEvent : nullptr;
    __atomic_store_n(&request->status, status, __ATOMIC_RELEASE);
    if (event != nullptr)
        event->Signal();
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadRequest*> serving(m_Label);
    serving.reserve(16);
    while (!m_Thread.IsQuitSignaled())
    {
        // One pass may take several requests, so a later wake can find the queue empty and do
        // nothing.
        WaitForSemaphoreSignal(m_Semaphore);
        {
            Mutex::AutoLock lock(m_Mutex);
            // Moved to a private list so that callers can queue more while files are being read.
            for (AsyncReadRequest* request : m_Pending)
                serving.push_back(request);
            m_Pending.clear();
        }
        for (AsyncReadRequest* request : serving)
        {
            int32_t status = kAsyncReadFailed;
            switch (request->operation)
            {
            case kAsyncReadOperationRead:
                // A short read counts as failed: 100 bytes out of a requested 200 do not complete.
                if (File* file = m_Files.OpenFileForRead(request->path))
                    status = file->ReadAt(request->offset, request->buffer, size_t(request->size)) == request->size
                                 ? kAsyncReadComplete
                                 : kAsyncReadFailed;
                break;
            case kAsyncReadOperationCloseFile:
                m_Files.CloseFile(request->path);
                status = kAsyncReadComplete;
                break;
            case kAsyncReadOperationCloseAll:
                m_Files.CloseAll();
                status = kAsyncReadComplete;
                break;
            default:
                break;
            }
            Mutex::AutoLock lock(m_Mutex);
            Complete(request, status);
        }
        serving.clear();
    }
}

void AsyncReadManager::Request(AsyncReadRequest* request)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Set before the worker can see the request; done later, it could overwrite a finished
        // status.
        __atomic_store_n(&request->status, static_cast<int32_t>(kAsyncReadPending), __ATOMIC_RELEASE);
        m_Pending.push_back(request);
    }
    m_Semaphore.Signal();
}

void AsyncReadManager::WaitForRequest(AsyncReadRequest* request)
{
    if (__atomic_load_n(&request->status, __ATOMIC_ACQUIRE) != kAsyncReadPending)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        // The request may have finished since the unlocked test; waiting then would block on a
        // signal that was not sent.
        if (request->status != kAsyncReadPending)
            return;
        __atomic_store_n(&request->waiting, true, __ATOMIC_RELEASE);
    }
    WaitForSemaphoreSignal(*request->completionEvent);
    // The completer read the flag before it signalled and touches the request
    // no more; the manager is not touched either, since a shutdown wakes its
    // waiters and may already have freed it.
    __atomic_store_n(&request->waiting, false, __ATOMIC_RELEASE);
}

// Served in queue order, so reads queued earlier finish first. Must not be called on the worker
// thread, which would wait for itself.
void AsyncReadManager::CloseCachedFileSync(const CoreString& path)
{
    Semaphore completion;
    AsyncReadRequest request;
    request.path = path;
    request.operation = kAsyncReadOperationCloseFile;
    request.completionEvent = &completion;
    Request(&request);
    WaitForRequest(&request);
}

void InitializeAsyncReadManager()
{
    if (g_Manager == nullptr)
        g_Manager = ORVEX_NEW(AsyncReadManager, kMemFile, kMemFile);
}

void CleanupAsyncReadManager()
{
    ORVEX_DELETE(g_Manager, kMemFile);
    g_Manager = nullptr;
}

AsyncReadManager* GetAsyncReadManager()
{
    return g_Manager;
}

// Without a manager the request fails at once and its event is not signalled, so callers must
// check the status before waiting on the event.
void QueueAsyncRead(AsyncReadRequest* request)
{
    if (g_Manager != nullptr)
        g_Manager->Request(request);
    else
        request->status = kAsyncReadFailed;
}

void CloseCachedFileForPath(const CoreString& path)
{
    if (g_Manager != nullptr)
        g_Manager->CloseCachedFileSync(path);
}
