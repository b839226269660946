#pragma once

// The native web request: one HTTP exchange (URL, method, request headers,
// an optional upload handler for the body and download handler for the
// response) sent once through a short chain of steps.
//
// Sending (Begin) pushes FinishStep, PerformStep and PrepareStep on the step
// stack and schedules RunWebRequestSteps on a background worker, which pops
// and runs steps under the step lock; a null entry pauses the run until a
// main-thread step (queued to the background worker queue's main-thread
// list, run at player-loop order 15) schedules the next run. A redirect
// pauses for ComputeRedirectTarget (the managed WebRequestUtils.RedirectTo
// resolves the Location against the URL), a handler that must finish on the
// main thread pauses for CompleteOnMainThread. Complete sets the result and
// the final state, then queues the asynchronous operation's completion.
//
// Redirects are followed by the steps, never by libcurl: 302 and 303 turn
// the method into GET, only 307 sends the body again, a redirect without
// "Location" ends with 30, the redirect count against the limit with 18. A
// target whose scheme is not http or https from an http(s) URL ends with 30;
// "Authorization", "Proxy-Authorization" and "Cookie" are not sent to a hop
// on another host or port.
//
// References: the creator holds the first; Begin takes one that the step
// runner drops when the stack is empty; the asynchronous operation holds one.
// The last release sets the abort flag and destroys the request.
//
// Every setter refuses with 31 once Begin has run (the state stays
// Modifiable until the first hop, but the steps already read the request).
//
// Threading: creation, setters, Begin and queries on the main thread; Abort
// on any thread; the steps on the background workers. The response codes,
// response headers and the response list are guarded by the response lock,
// which the transfer's header callback takes too, so queries may run while
// a worker receives. WebRequestLiveList has a lock of its own. Lock order:
// the step lock, then the response lock; the live list's lock is never held
// with either.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/JobGroup.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/Web/HeaderMap.h"
#include "Runtime/Web/Requests/WebRequestTransfer.h"
#include "Runtime/Web/WebRequestError.h"

class DownloadHandler;
class UploadHandler;
class OrvexWebRequest;
class WebRequestAsyncOperation;

enum WebRequestState : int32_t
{
    kWebRequestConstructing = 0,
    kWebRequestModifiable = 1,
    kWebRequestSending = 2,
    kWebRequestDone = 3,
    kWebRequestFailed = 4,
};

typedef void (*WebRequestStep)(OrvexWebRequest& request);

class OrvexWebRequest
{
public:
    static constexpr int32_t kDefaultRedirectLimit = 32;
    static constexpr int32_t kMaxRedirectLimit = 128;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // At zero: the abort flag, then destruction (any thread).
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    virtual ~OrvexWebRequest();
    // 1 once Done or Failed; else the handler's, 0 without one.
    virtual float GetDownloadProgress();
    virtual uint32_t GetDownloadedBytes();
    virtual float GetUploadProgress();
    virtual uint32_t GetUploadedBytes();

    // --- setters: 31 unless Modifiable ---------------------------------------
    WebRequestError SetMethod(int32_t method);
    WebRequestError SetCustomMethod(const CoreString& method);
    WebRequestError SetUrl(const CoreString& url);
    // Scripts' path: validated, replacing.
    WebRequestError SetRequestHeader(const CoreString& name, const CoreString& value);
    // 29 when the limit (unsigned) is below the redirects followed or above
    // 128; a negative limit is stored as -1 (none).
    WebRequestError SetRedirectLimit(int32_t limit);
    // The previous handler is released, the new one retained.
    WebRequestError SetUploadHandler(UploadHandler* handler);
    WebRequestError SetDownloadHandler(DownloadHandler* handler);
    WebRequestError SetChunkedTransfer(bool chunked);
    WebRequestError SetUse100Continue(bool use);
    void SetAsyncOperation(WebRequestAsyncOperation* operation);

    // 35 unless Modifiable.
    WebRequestError Begin();
    // Any thread, any state.
    void Abort() { m_Transfer.Abort(); }
    bool IsAborted() const { return m_Transfer.IsAborted(); }

    // --- queries ------------------------------------------------------------
    WebRequestState GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() == kWebRequestDone || GetState() == kWebRequestFailed; }
    // Begin has run.
    bool IsSent() const { return m_Sent.load(std::memory_order_acquire); }
    WebRequestError GetResult() const { return m_Result.load(std::memory_order_acquire); }
    const CoreString& GetUrl() const { return m_Url; }
    int32_t GetMethod() const { return m_Method; }
    const CoreString& GetCustomMethod() const { return m_CustomMethod; }
    int32_t GetRedirectLimit() const { return m_RedirectLimit; }
    int32_t GetRedirectCount() const { return m_RedirectCount; }
    bool GetChunkedTransfer() const { return m_Chunked; }
    bool GetUse100Continue() const { return m_Use100Continue; }
    bool GetRequestHeader(const CoreString& name, CoreString& value) const;
    HeaderMap& GetRequestHeaders() { return m_RequestHeaders; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    WebRequestAsyncOperation* GetAsyncOperation() const { return m_AsyncOperation; }
    // Of the last response; 0 and false while there is none.
    int32_t GetResponseCode();
    bool GetResponseHeader(const CoreString& name, CoreString& value);
    dynamic_array<CoreString> GetResponseHeaderNames();
    int32_t GetResponseCount();
    // The fence of the last scheduled run (tests wait on it).
    const JobFence& GetStepFence() const { return m_StepFence; }

    // --- steps ----------------------------------------------------------------
    static void RunWebRequestSteps(void* request);
    static void PrepareStep(OrvexWebRequest& request);
    static void PerformStep(OrvexWebRequest& request);
    static void RedirectFixupStep(OrvexWebRequest& request);
    static void FinishStep(OrvexWebRequest& request);
    static void Complete(OrvexWebRequest& request);
    static void ComputeRedirectTarget(void* request);
    static void CompleteOnMainThread(void* request);
    // The managed WebRequestUtils.RedirectTo(url, location); empty when the
    // scripting runtime has no such method or it raises (logged).
    static CoreString Redirect(const CoreString& url, const CoreString& location);

protected:
    OrvexWebRequest();

private:
    friend OrvexWebRequest* CreateWebRequest();

    void PushStep(WebRequestStep step) { m_Steps.push_back(step); }
    void ScheduleSteps();
    void SetResult(WebRequestError result) { m_Result.store(result, std::memory_order_release); }
    void SetState(WebRequestState state) { m_State.store(state, std::memory_order_release); }
    // Modifiable and not yet sent.
    bool IsModifiable() const;
    WebRequestResponse* LastResponse();
    // Evaluation of the hop just run (algorithm 5).
    WebRequestError EvaluateHop();

    std::atomic<int32_t> m_References{1};
    mutable Mutex m_ResponseLock;
    WebRequestTransfer m_Transfer;
    int32_t m_RedirectLimit = kDefaultRedirectLimit;
    int32_t m_RedirectCount = 0;
    HeaderMap m_RequestHeaders;
    dynamic_array<WebRequestResponse*> m_Responses{kMemWebRequest};
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    CoreString m_Url{kMemWebRequest};
    int32_t m_Method = kWebRequestGet;
    CoreString m_CustomMethod{kMemWebRequest};
    std::atomic<WebRequestError> m_Result{kWebErrorOK};
    std::atomic<WebRequestState> m_State{kWebRequestConstructing};
    std::atomic<bool> m_Sent{false};
    dynamic_array<WebRequestStep> m_Steps{kMemWebRequest};
    Mutex m_StepLock;
    WebRequestAsyncOperation* m_AsyncOperation = nullptr;
    JobFence m_StepFence;
    bool m_Chunked = true;
    bool m_Use100Continue = true;
    // The URL of the hop just run, for the redirect rules.
    CoreString m_HopUrl{kMemWebRequest};
};

// The operation a script waits on: done with the request; its progress the
// mean of the handlers' progress. Completed (main thread) runs the waiting
// continuation, then drops the request's hold on the operation.
class WebRequestAsyncOperation : public AsyncOperation
{
public:
    // Holds a reference on the request.
    static WebRequestAsyncOperation* Create(OrvexWebRequest& request);
    ~WebRequestAsyncOperation() override;

    bool IsDone() const override { return m_Request->IsDone(); }
    float GetProgress() const override;
    int32_t GetPriority() const override { return 0; }
    void SetPriority(int32_t) override {}
    bool GetAllowSceneActivation() const override { return true; }
    void SetAllowSceneActivation(bool) override {}
    void Perform() override {}
    const char* GetDebugName() override { return "WebRequestAsyncOperation"; }
    OrvexWebRequest& GetRequest() const { return *m_Request; }

    static void Completed(void* operation);

    explicit WebRequestAsyncOperation(OrvexWebRequest& request);

private:
    OrvexWebRequest* m_Request;
};

// Null, with the error "Cannot create web request without initializing the
// system", before InitializeWebRequests.
OrvexWebRequest* CreateWebRequest();
// The module's start-up (a libcurl user, the order-14 hook) and shutdown
// (every request sent and not yet done aborted, the user dropped).
void InitializeWebRequests();
void ShutdownWebRequests();
bool AreWebRequestsInitialized();
// Requests made by CreateWebRequest that are still alive.
int32_t GetLiveWebRequestCount();
