#pragma once

// One hop of a web request as one blocking libcurl easy transfer:
// WebRequestTransfer sets the options (user agent, no redirects followed by
// libcurl, the protocols the URL's scheme allows, the proxy rule, the method
// with its body and headers), runs curl_easy_perform and maps libcurl's
// result (MapCurlCode). Its callbacks pass the status and header lines to the
// hop's WebRequestResponse, the body to the download handler (a redirect's
// body is dropped), and take the body from the upload handler.
//
// Protocols: "http,https" for a network URL and "file" alone for a file://
// one, so a server cannot steer a transfer onto another scheme.
//
// Threading: Perform and its callbacks on one background worker per hop;
// the abort flag is written by any thread. The response's code and headers
// are written under the response lock the owner passes, which its readers
// take too.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/HeaderMap.h"
#include "Runtime/Web/WebRequestError.h"

class DownloadHandler;
class UploadHandler;
struct curl_slist;
typedef void CURL;

enum WebRequestMethod : int32_t
{
    kWebRequestGet = 0,
    kWebRequestPost = 1,
    kWebRequestPut = 2,
    kWebRequestHead = 3,
    kWebRequestCustom = 4,
};

class WebRequestResponse
{
public:
    virtual ~WebRequestResponse() {}
    virtual int32_t GetCode() const { return m_Code; }
    virtual void SetCode(int32_t code) { m_Code = code; }
    virtual bool IsError() const { return m_Code >= 400; }
    // Neither a redirect-range code (300 .. 307 but 304 and 306) nor 100 or 101.
    virtual bool IsFinal() const;
    // 300, 301, 302, 303, 305, 307.
    virtual bool IsRedirect() const { return IsRedirectCode(m_Code); }

    static bool IsRedirectCode(int32_t code);
    static bool IsRedirectRangeCode(int32_t code);

    HeaderMap& GetHeaders() { return m_Headers; }
    const HeaderMap& GetHeaders() const { return m_Headers; }

private:
    int32_t m_Code = 0;
    HeaderMap m_Headers;
};

WebRequestError MapCurlCode(int32_t curlCode);

struct WebRequestHop
{
    const char* url = "";
    int32_t method = kWebRequestGet;
    const char* customMethod = "";
    bool chunked = true;
    bool use100Continue = true;
    const HeaderMap* headers = nullptr;
    UploadHandler* body = nullptr;
    DownloadHandler* download = nullptr;
    WebRequestResponse* response = nullptr;
};

class WebRequestTransfer
{
public:
    // `responseLock` guards the responses' codes and headers.
    explicit WebRequestTransfer(Mutex& responseLock);
    ~WebRequestTransfer();
    WebRequestTransfer(const WebRequestTransfer&) = delete;
    WebRequestTransfer& operator=(const WebRequestTransfer&) = delete;

    WebRequestError Perform(const WebRequestHop& hop);
    // The HTTP status of the last hop.
    int32_t GetResponseCode() const;
    void FreeHeaderList();

    void Abort() { m_Abort.store(true, std::memory_order_release); }
    bool IsAborted() const { return m_Abort.load(std::memory_order_acquire); }

private:
    static int ProgressCallback(void* self, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);
    static size_t WriteCallback(char* bytes, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
    static size_t HeaderCallback(char* bytes, size_t size, size_t count, void* self);

    std::atomic<bool> m_Abort{false};
    CURL* m_Easy = nullptr;
    bool m_ContentLengthReported = false;
    curl_slist* m_HeaderList = nullptr;
    WebRequestResponse* m_Response = nullptr;
    UploadHandler* m_Body = nullptr;
    DownloadHandler* m_Download = nullptr;
    Mutex& m_ResponseLock;
};
