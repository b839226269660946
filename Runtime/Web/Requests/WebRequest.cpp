#include "Runtime/Web/Requests/WebRequest.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Web/CurlLibrary.h"
#include "Runtime/Web/CurlSetup.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/WebRequestScriptMethods.h"

namespace
{
bool s_Initialized = false;

Mutex& LiveListLock()
{
    static Mutex lock;
    return lock;
}

dynamic_array<OrvexWebRequest*>& LiveList()
{
    static dynamic_array<OrvexWebRequest*> list(kMemWebRequest);
    return list;
}

// A request made by CreateWebRequest: listed while it lives, one libcurl
// user.
class LiveWebRequest : public OrvexWebRequest
{
public:
    LiveWebRequest()
    {
        AddCurlUser();
        Mutex::AutoLock lock(LiveListLock());
        LiveList().push_back(this);
    }
    ~LiveWebRequest() override
    {
        {
            Mutex::AutoLock lock(LiveListLock());
            dynamic_array<OrvexWebRequest*>& list = LiveList();
            list.erase(std::remove(list.begin(), list.end(), static_cast<OrvexWebRequest*>(this)), list.end());
        }
        RemoveCurlUser();
    }
};

void QueueOnMainThread(JobFunction function, void* userData)
{
    GetBackgroundWorkerQueue()->Enqueue(function, userData);
}

bool IsNetworkScheme(const CoreString& url)
{
    return BeginsWithCaseInsensitive(url.c_str(), "http://") || BeginsWithCaseInsensitive(url.c_str(), "https://");
}

// "host:port" of a URL (the scheme's port when none is given); empty when
// it does not parse.
CoreString HostAndPort(const CoreString& url)
{
    CoreString result;
    CURLU* parsed = Curl().url();
    if (Curl().urlSet(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    {
        char* host = nullptr;
        char* port = nullptr;
        if (Curl().urlGet(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            Curl().urlGet(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        {
            result = host;
            result += ":";
            result += port;
        }
        Curl().free(host);
        Curl().free(port);
    }
    Curl().urlCleanup(parsed);
    return result;
}

const char* const kCredentialHeaders[] = {"Authorization", "Proxy-Authorization", "Cookie"};
} // namespace

// --- the request object -----------------------------------------------------------

OrvexWebRequest::OrvexWebRequest() : m_Transfer(m_ResponseLock)
{
    SetState(kWebRequestModifiable);
}

OrvexWebRequest::~OrvexWebRequest()
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    for (WebRequestResponse* response : m_Responses)
        ORVEX_DELETE(response, kMemWebRequest);
}

void OrvexWebRequest::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        Abort();
        OrvexWebRequest* self = this;
        ORVEX_DELETE(self, kMemWebRequest);
    }
}

float OrvexWebRequest::GetDownloadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint32_t OrvexWebRequest::GetDownloadedBytes()
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0;
}

float OrvexWebRequest::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint32_t OrvexWebRequest::GetUploadedBytes()
{
    return m_UploadHandler != nullptr ? m_UploadHandler->GetSentBytes() : 0;
}

WebRequestError OrvexWebRequest::SetMethod(int32_t method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_CustomMethod.clear();
    m_Method = method;
    return kWebErrorOK;
}

WebRequestError OrvexWebRequest::SetCustomMethod(const CoreString& method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_CustomMethod = method;
    m_Method = kWebRequestCustom;
    return kWebErrorOK;
}

WebRequestError OrvexWebRequest::SetUrl(const CoreString& url)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Url = url;
    return kWebErrorOK;
}

WebRequestError OrvexWebRequest::SetRequestHeader(const CoreString& name, const CoreString& value)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock lock(m_ResponseLock);
    return m_RequestHeaders.SetChecked(name, value, true);
}

bool OrvexWebRequest::GetRequestHeader(const CoreString& name, CoreString& value) const
{
    Mutex::AutoLock lock(m_ResponseLock);
    const CoreString* found = m_RequestHeaders.Find(name);
    if (found == nullptr)
        return false;
    value = *found;
    return true;
}

WebRequestError OrvexWebRequest::SetRedirectLimit(int32_t limit)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    if (static_cast<uint32_t>(limit) < static_cast<uint32_t>(m_RedirectCount) || limit > kMaxRedirectLimit)
        return kWebErrorRedirectLimitInvalid;
    m_RedirectLimit = limit < 0 ? -1 : limit;
    return kWebErrorOK;
}

WebRequestError OrvexWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    if (handler != nullptr)
        handler->Retain();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
    return kWebErrorOK;
}

WebRequestError OrvexWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    if (handler != nullptr)
        handler->Retain();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    return kWebErrorOK;
}

WebRequestError OrvexWebRequest::SetChunkedTransfer(bool chunked)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Chunked = chunked;
    return kWebErrorOK;
}

WebRequestError OrvexWebRequest::SetUse100Continue(bool use)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Use100Continue = use;
    return kWebErrorOK;
}

void OrvexWebRequest::SetAsyncOperation(WebRequestAsyncOperation* operation)
{
    m_AsyncOperation = operation;
}

WebRequestError OrvexWebRequest::Begin()
{
    if (!IsModifiable())
        return kWebErrorAlreadySent;
    // From here every setter refuses: the steps read the request on a worker.
    m_Sent.store(true, std::memory_order_release);
    PushStep(&FinishStep);
    PushStep(&PerformStep);
    PushStep(&PrepareStep);
    Retain();
    ScheduleSteps();
    return kWebErrorOK;
}

bool OrvexWebRequest::IsModifiable() const
{
    return GetState() == kWebRequestModifiable && !m_Sent.load(std::memory_order_acquire);
}

void OrvexWebRequest::ScheduleSteps()
{
    GetBackgroundWorkerQueue()->ScheduleJobDepends(m_StepFence, &RunWebRequestSteps, this, JobFence());
}

WebRequestResponse* OrvexWebRequest::LastResponse()
{
    return m_Responses.empty() ? nullptr : m_Responses.back();
}

int32_t OrvexWebRequest::GetResponseCode()
{
    Mutex::AutoLock lock(m_ResponseLock);
    WebRequestResponse* response = LastResponse();
    return response != nullptr ? response->GetCode() : 0;
}

bool OrvexWebRequest::GetResponseHeader(const CoreString& name, CoreString& value)
{
    Mutex::AutoLock lock(m_ResponseLock);
    WebRequestResponse* response = LastResponse();
    const CoreString* found = response != nullptr ? response->GetHeaders().Find(name) : nullptr;
    if (found == nullptr)
        return false;
    value = *found;
    return true;
}

dynamic_array<CoreString> OrvexWebRequest::GetResponseHeaderNames()
{
    dynamic_array<CoreString> names(kMemWebRequest);
    Mutex::AutoLock lock(m_ResponseLock);
    if (WebRequestResponse* response = LastResponse())
    {
        for (const HeaderMap::Map::value_type& header : response->GetHeaders().Entries())
            names.push_back(header.first);
    }
    return names;
}

int32_t OrvexWebRequest::GetResponseCount()
{
    Mutex::AutoLock lock(m_ResponseLock);
    return static_cast<int32_t>(m_Responses.size());
}

// --- steps ------------------------------------------------------------------------

void OrvexWebRequest::RunWebRequestSteps(void* userData)
{
    OrvexWebRequest& request = *static_cast<OrvexWebRequest*>(userData);
    bool finished = false;
    {
        Mutex::AutoLock lock(request.m_StepLock);
        for (;;)
        {
            if (request.m_Steps.empty())
            {
                finished = true;
                break;
            }
            WebRequestStep step = request.m_Steps.back();
            request.m_Steps.pop_back();
            if (step == nullptr)
                break;
            step(request);
        }
    }
    if (finished)
        request.Release();
}

void OrvexWebRequest::PrepareStep(OrvexWebRequest& request)
{
    {
        Mutex::AutoLock lock(request.m_ResponseLock);
        HeaderMap& headers = request.m_RequestHeaders;
        if (UploadHandler* upload = request.m_UploadHandler)
        {
            upload->Rewind();
            const CoreString contentType("Content-Type");
            if (!headers.Contains(contentType) && request.GetState() == kWebRequestModifiable)
            {
                const CoreString& type = upload->GetContentType();
                headers.SetChecked(contentType, type.empty() ? CoreString("application/octet-stream") : type, true);
            }
        }
        headers.Set(CoreString("X-Orvex-Version"), CoreString(kPlayerEngineVersion), true);
    }
    if (DownloadHandler* download = request.m_DownloadHandler)
    {
        WebRequestError begun = download->OnRequestBegin();
        request.SetResult(begun);
        if (begun != kWebErrorOK)
            return;
    }
    request.SetResult(request.IsAborted() ? kWebErrorAborted : kWebErrorOK);
}

void OrvexWebRequest::PerformStep(OrvexWebRequest& request)
{
    if (request.GetResult() != kWebErrorOK)
        return;
    UploadHandler* body = nullptr;
    WebRequestResponse* response = nullptr;
    {
        Mutex::AutoLock lock(request.m_ResponseLock);
        WebRequestResponse* last = request.LastResponse();
        if (last != nullptr && last->IsFinal())
            return;
        if (last == nullptr || (last->IsRedirect() && last->GetCode() == 307))
            body = request.m_UploadHandler;
        response = ORVEX_NEW(WebRequestResponse, kMemWebRequest);
        request.m_Responses.push_back(response);
    }
    if (request.m_UploadHandler != nullptr)
        request.m_UploadHandler->Rewind();
    request.SetState(kWebRequestSending);
    request.m_HopUrl = request.m_Url;

    WebRequestHop hop;
    hop.url = request.m_Url.c_str();
    hop.method = request.m_Method;
    hop.customMethod = request.m_CustomMethod.c_str();
    hop.chunked = request.m_Chunked;
    hop.use100Continue = request.m_Use100Continue;
    hop.headers = &request.m_RequestHeaders;
    hop.body = body;
    hop.download = request.m_DownloadHandler;
    hop.response = response;
    WebRequestError result = request.m_Transfer.Perform(hop);
    request.SetResult(result);
    if (result == kWebErrorOK || result == kWebErrorOKCached)
        request.SetResult(request.EvaluateHop());
}

WebRequestError OrvexWebRequest::EvaluateHop()
{
    const int32_t code = m_Transfer.GetResponseCode();
    bool hasLocation = false;
    {
        Mutex::AutoLock lock(m_ResponseLock);
        WebRequestResponse* response = LastResponse();
        response->SetCode(code);
        hasLocation = response->GetHeaders().Contains(CoreString("Location"));
    }
    if (!WebRequestResponse::IsRedirectCode(code))
    {
        m_Transfer.FreeHeaderList();
        return kWebErrorOK;
    }
    ++m_RedirectCount;
    if (m_RedirectLimit != -1 && m_RedirectCount > m_RedirectLimit)
        return kWebErrorTooManyRedirects;
    if (!hasLocation)
        return kWebErrorInvalidRedirect;
    PushStep(&PerformStep);
    PushStep(&RedirectFixupStep);
    PushStep(nullptr);
    QueueOnMainThread(&ComputeRedirectTarget, this);
    return kWebErrorOK;
}

void OrvexWebRequest::ComputeRedirectTarget(void* userData)
{
    OrvexWebRequest& request = *static_cast<OrvexWebRequest*>(userData);
    CoreString location;
    request.GetResponseHeader(CoreString("Location"), location);
    request.m_Url = Redirect(request.m_Url, location);
    request.ScheduleSteps();
}

CoreString OrvexWebRequest::Redirect(const CoreString& url, const CoreString& location)
{
    const WebRequestScriptMethods& methods = GetWebRequestScriptMethods();
    if (!methods.redirectTo)
        return CoreString(kMemWebRequest);
    ManagedMethodCall call(methods.redirectTo);
    call.SetLogException(false);
    call.AddString(url.c_str());
    call.AddString(location.c_str());
    MonoObject* exception = nullptr;
    MonoObject* target = call.Invoke(&exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0, "OrvexWebRequest redirect failed: ");
        return CoreString(kMemWebRequest);
    }
    return target != nullptr ? Scripting::StringToUTF8(reinterpret_cast<MonoString*>(target)) : CoreString();
}

void OrvexWebRequest::RedirectFixupStep(OrvexWebRequest& request)
{
    const int32_t code = request.GetResponseCode();
    if (code == 302 || code == 303)
    {
        request.m_Method = kWebRequestGet;
        request.m_CustomMethod.clear();
        if (request.m_DownloadHandler == nullptr)
            ORVEX_WARNING("Redirect to %s expects a GET, but DownloadHandler is not set", request.m_Url.c_str());
    }
    request.m_Transfer.FreeHeaderList();
    // A network request never follows a server onto another scheme (a local
    // file, ftp); an empty target is left to fail in the transfer.
    if (IsNetworkScheme(request.m_HopUrl) && !request.m_Url.empty() && !IsNetworkScheme(request.m_Url))
    {
        request.SetResult(kWebErrorInvalidRedirect);
        return;
    }
    // Credentials stay with the host they were meant for.
    if (HostAndPort(request.m_HopUrl) != HostAndPort(request.m_Url))
    {
        Mutex::AutoLock lock(request.m_ResponseLock);
        for (const char* name : kCredentialHeaders)
            request.m_RequestHeaders.Erase(CoreString(name));
    }
    request.SetResult(kWebErrorOK);
}

void OrvexWebRequest::FinishStep(OrvexWebRequest& request)
{
    DownloadHandler* download = request.m_DownloadHandler;
    if (download == nullptr)
    {
        Complete(request);
        return;
    }
    while (download->IsBusy())
        ThreadSleep(0.01);
    if (IsWebRequestFailure(request.GetResult()))
    {
        download->OnAbort();
        Complete(request);
        return;
    }
    download->OnTransferComplete();
    if (download->NeedsMainThreadCompletion())
    {
        request.PushStep(&Complete);
        request.PushStep(nullptr);
        QueueOnMainThread(&CompleteOnMainThread, &request);
        return;
    }
    download->CompleteContent();
    Complete(request);
}

void OrvexWebRequest::CompleteOnMainThread(void* userData)
{
    OrvexWebRequest& request = *static_cast<OrvexWebRequest*>(userData);
    request.m_DownloadHandler->CompleteContent();
    request.ScheduleSteps();
}

void OrvexWebRequest::Complete(OrvexWebRequest& request)
{
    if (request.m_DownloadHandler != nullptr && !IsWebRequestFailure(request.GetResult()))
    {
        // A handler's own failure wins; its success keeps a cached result.
        WebRequestError content = request.m_DownloadHandler->GetErrorCode();
        if (content != kWebErrorOK)
            request.SetResult(content);
    }
    request.SetState(IsWebRequestFailure(request.GetResult()) ? kWebRequestFailed : kWebRequestDone);
    if (WebRequestAsyncOperation* operation = request.m_AsyncOperation)
    {
        request.m_AsyncOperation = nullptr;
        QueueOnMainThread(&WebRequestAsyncOperation::Completed, operation);
    }
}

// --- the asynchronous operation -------------------------------------------------------

WebRequestAsyncOperation::WebRequestAsyncOperation(OrvexWebRequest& request)
    : AsyncOperation(kMemWebRequest), m_Request(&request)
{
    request.Retain();
}

WebRequestAsyncOperation* WebRequestAsyncOperation::Create(OrvexWebRequest& request)
{
    return ORVEX_NEW(WebRequestAsyncOperation, kMemWebRequest, request);
}

WebRequestAsyncOperation::~WebRequestAsyncOperation()
{
    m_Request->Release();
}

float WebRequestAsyncOperation::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    float sum = 0.0f;
    int32_t count = 0;
    if (m_Request->GetUploadHandler() != nullptr)
    {
        sum += m_Request->GetUploadProgress();
        ++count;
    }
    if (m_Request->GetDownloadHandler() != nullptr)
    {
        sum += m_Request->GetDownloadProgress();
        ++count;
    }
    float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    return std::min(1.0f, std::max(0.0f, mean));
}

void WebRequestAsyncOperation::Completed(void* userData)
{
    WebRequestAsyncOperation* operation = static_cast<WebRequestAsyncOperation*>(userData);
    operation->ResumeWaitingCoroutine();
    operation->Release();
}

// --- the module --------------------------------------------------------------------------

OrvexWebRequest* CreateWebRequest()
{
    if (!s_Initialized)
    {
        ORVEX_ERROR("Cannot create web request without initializing the system");
        return nullptr;
    }
    return ORVEX_NEW(LiveWebRequest, kMemWebRequest);
}

void InitializeWebRequests()
{
    if (s_Initialized)
        return;
    AddCurlUser();
    RegisterWebRequestScriptMethods();
    s_Initialized = true;
}

void ShutdownWebRequests()
{
    if (!s_Initialized)
        return;
    {
        Mutex::AutoLock lock(LiveListLock());
        for (OrvexWebRequest* request : LiveList())
        {
            if (request->IsSent() && !request->IsDone())
                request->Abort();
        }
    }
    RemoveCurlUser();
    s_Initialized = false;
}

bool AreWebRequestsInitialized()
{
    return s_Initialized;
}

int32_t GetLiveWebRequestCount()
{
    Mutex::AutoLock lock(LiveListLock());
    return static_cast<int32_t>(LiveList().size());
}
