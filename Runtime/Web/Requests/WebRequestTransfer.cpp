#include "Runtime/Web/Requests/WebRequestTransfer.h"


#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Web/CurlLibrary.h"
#include "Runtime/Web/CurlSetup.h"
#include "Runtime/Web/Requests/DownloadHandler.h"

bool WebRequestResponse::IsRedirectCode(int32_t code)
{
    return code == 300 || code == 301 || code == 302 || code == 303 || code == 305 || code == 307;
}

bool WebRequestResponse::IsRedirectRangeCode(int32_t code)
{
    return code >= 300 && code <= 307 && code != 304 && code != 306;
}

bool WebRequestResponse::IsFinal() const
{
    return !IsRedirectRangeCode(m_Code) && m_Code != 100 && m_Code != 101;
}

WebRequestError MapCurlCode(int32_t curlCode)
{
    switch (curlCode)
    {
    case CURLE_OK: return kWebErrorOK;
    case CURLE_FAILED_INIT: return kWebErrorSDKError;
    case CURLE_URL_MALFORMAT: return kWebErrorMalformattedUrl;
    case CURLE_COULDNT_RESOLVE_PROXY: return kWebErrorCannotResolveProxy;
    case CURLE_COULDNT_RESOLVE_HOST: return kWebErrorCannotResolveHost;
    case CURLE_COULDNT_CONNECT: return kWebErrorCannotConnectToHost;
    case CURLE_REMOTE_ACCESS_DENIED: return kWebErrorAccessDenied;
    case CURLE_HTTP_RETURNED_ERROR: return kWebErrorGenericHttpError;
    case CURLE_WRITE_ERROR: return kWebErrorWriteError;
    case CURLE_READ_ERROR: return kWebErrorReadError;
    case CURLE_OUT_OF_MEMORY: return kWebErrorOutOfMemory;
    case CURLE_OPERATION_TIMEDOUT: return kWebErrorTimeout;
    case CURLE_HTTP_POST_ERROR: return kWebErrorHttpPostError;
    case CURLE_SSL_CONNECT_ERROR: return kWebErrorSslCannotConnect;
    case CURLE_ABORTED_BY_CALLBACK: return kWebErrorAborted;
    case CURLE_TOO_MANY_REDIRECTS: return kWebErrorTooManyRedirects;
    case CURLE_GOT_NOTHING: return kWebErrorReceivedNoData;
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED: return kWebErrorSslNotSupported;
    case CURLE_SEND_ERROR: return kWebErrorFailedToSendData;
    case CURLE_RECV_ERROR: return kWebErrorFailedToReceiveData;
    case CURLE_SSL_CERTPROBLEM: return kWebErrorSslCertificateError;
    case CURLE_SSL_CIPHER: return kWebErrorSslCipherNotAvailable;
    case CURLE_PEER_FAILED_VERIFICATION: return kWebErrorSslCACertError;
    case CURLE_BAD_CONTENT_ENCODING: return kWebErrorUnrecognizedContentEncoding;
    case CURLE_LOGIN_DENIED: return kWebErrorLoginFailed;
    case CURLE_SSL_SHUTDOWN_FAILED: return kWebErrorSslShutdownFailed;
    default: return kWebErrorUnknown;
    }
}

WebRequestTransfer::WebRequestTransfer(Mutex& responseLock) : m_ResponseLock(responseLock)
{
    AddCurlUser();
    m_Easy = Curl().easyInit();
}

WebRequestTransfer::~WebRequestTransfer()
{
    FreeHeaderList();
    if (m_Easy != nullptr)
        Curl().easyCleanup(m_Easy);
    RemoveCurlUser();
}

void WebRequestTransfer::FreeHeaderList()
{
    Curl().slistFreeAll(m_HeaderList);
    m_HeaderList = nullptr;
}

int32_t WebRequestTransfer::GetResponseCode() const
{
    long code = 0;
    if (m_Easy != nullptr)
        Curl().easyGetinfo(m_Easy, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int32_t>(code);
}

WebRequestError WebRequestTransfer::Perform(const WebRequestHop& hop)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (m_Easy == nullptr)
        return kWebErrorSDKError;
    m_ContentLengthReported = false;
    m_Body = hop.body;
    m_Download = hop.download;

    CURL* easy = m_Easy;
    Curl().easySetopt(easy, CURLOPT_URL, hop.url);
    const bool local = BeginsWithCaseInsensitive(hop.url, "file://");
    Curl().easySetopt(easy, CURLOPT_PROTOCOLS_STR, local ? "file" : "http,https");
    Curl().easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, local ? "file" : "http,https");
    Curl().easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
    Curl().easySetopt(easy, CURLOPT_XFERINFODATA, this);
    Curl().easySetopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    Curl().easySetopt(easy, CURLOPT_WRITEDATA, this);
    Curl().easySetopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
    Curl().easySetopt(easy, CURLOPT_READDATA, this);
    Curl().easySetopt(easy, CURLOPT_READFUNCTION, &ReadCallback);
    Curl().easySetopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    Curl().easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easySetopt(easy, CURLOPT_USERAGENT, GetWebRequestUserAgent());
    Curl().easySetopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    Curl().easySetopt(easy, CURLOPT_HEADERDATA, this);
    SetupCurlProxy(easy, hop.url);
    FreeHeaderList();

    // The handle is reused for every hop: what an earlier method set goes.
    Curl().easySetopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    Curl().easySetopt(easy, CURLOPT_NOBODY, 0L);
    Curl().easySetopt(easy, CURLOPT_HTTPGET, 1L);

    long bodyLength = 0;
    switch (hop.method)
    {
    case kWebRequestGet:
        break;
    case kWebRequestPost:
        Curl().easySetopt(easy, CURLOPT_POST, 1L);
        Curl().easySetopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        m_HeaderList = Curl().slistAppend(m_HeaderList, hop.chunked ? "Transfer-Encoding: chunked"
                                                                   : "Transfer-Encoding: identity");
        if (hop.body != nullptr)
            bodyLength = static_cast<long>(hop.body->GetRemainingBytes());
        Curl().easySetopt(easy, CURLOPT_POSTFIELDSIZE, bodyLength);
        break;
    case kWebRequestHead:
        Curl().easySetopt(easy, CURLOPT_NOBODY, 1L);
        break;
    case kWebRequestCustom:
    case kWebRequestPut:
        if (hop.method == kWebRequestCustom)
        {
            if (hop.customMethod == nullptr || hop.customMethod[0] == '\0')
                return kWebErrorInvalidMethod;
            Curl().easySetopt(easy, CURLOPT_CUSTOMREQUEST, hop.customMethod);
        }
        Curl().easySetopt(easy, CURLOPT_UPLOAD, 1L);
        if (hop.body != nullptr)
            bodyLength = static_cast<long>(hop.body->GetRemainingBytes());
        Curl().easySetopt(easy, CURLOPT_INFILESIZE, bodyLength);
        break;
    default:
        return kWebErrorInvalidMethod;
    }
    if (!(hop.use100Continue && bodyLength > 0))
        m_HeaderList = Curl().slistAppend(m_HeaderList, "Expect:");
    if (hop.headers != nullptr)
    {
        for (const HeaderMap::Map::value_type& header : hop.headers->Entries())
        {
            CoreString line(header.first, kMemWebRequest);
            line += ": ";
            line.Append(header.second);
            m_HeaderList = Curl().slistAppend(m_HeaderList, line.c_str());
        }
    }
    Curl().easySetopt(easy, CURLOPT_HTTPHEADER, m_HeaderList);
    if (IsAborted())
        return kWebErrorAborted;

    m_Response = hop.response;
    CURLcode result = Curl().easyPerform(easy);
    m_Response = nullptr;
    if (result == CURLE_WRITE_ERROR && m_Download != nullptr && m_Download->IsOutOfMemory())
        return kWebErrorOutOfMemory;
    return MapCurlCode(result);
}

int WebRequestTransfer::ProgressCallback(void* self, int64_t dltotal, int64_t, int64_t, int64_t)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(self);
    if (transfer.IsAborted())
        return 1;
    // A redirect's own body length says nothing about the content.
    if (!transfer.m_ContentLengthReported && dltotal > 0 && transfer.m_Download != nullptr &&
        !WebRequestResponse::IsRedirectRangeCode(transfer.GetResponseCode()))
    {
        transfer.m_Download->ReceiveContentLength(static_cast<uint32_t>(dltotal));
        transfer.m_ContentLengthReported = true;
    }
    return 0;
}

size_t WebRequestTransfer::WriteCallback(char* bytes, size_t size, size_t count, void* self)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(self);
    if (transfer.IsAborted())
        return 0;
    const size_t length = size * count;
    if (transfer.m_Download == nullptr || WebRequestResponse::IsRedirectRangeCode(transfer.GetResponseCode()))
        return length;
    transfer.m_Download->SetDataReceived();
    return transfer.m_Download->ReceiveData(bytes, length);
}

size_t WebRequestTransfer::ReadCallback(char* buffer, size_t size, size_t count, void* self)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(self);
    if (transfer.IsAborted() || transfer.m_Body == nullptr)
        return CURL_READFUNC_ABORT;
    int64_t written = transfer.m_Body->ReadData(buffer, size, count);
    return written < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(written);
}

size_t WebRequestTransfer::HeaderCallback(char* bytes, size_t size, size_t count, void* self)
{
    WebRequestTransfer& transfer = *static_cast<WebRequestTransfer*>(self);
    const size_t length = size * count;
    if (length == 0)
        return 0;
    if (transfer.m_Response != nullptr)
    {
        Mutex::AutoLock lock(transfer.m_ResponseLock);
        transfer.m_Response->GetHeaders().ParseLines(bytes, length);
    }
    return length;
}
