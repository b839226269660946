#pragma once

// The services' own HTTP transport: one request at a time over the legacy
// download object (Runtime/Web/WWW.h), polled once per frame, reporting its
// outcome to a result handler. Two handlers: RequestStatus, which only
// records done and error (the uploader's), and FileDownloadWriter, which
// writes the received body into a file (the configuration downloads and the
// container's file writes). ConfigFetchRequest is one configuration download
// with its entity-tag check.
//
// A request with post data is a POST, one without a GET. The response's
// status is the number of its first status line, or of the download's error
// text; with neither it is 200. 200 to 204 is success, anything else
// failure. A Send that creates no download (an empty URL: no service has a
// default endpoint) reports failure at the next Update, so an owner never
// waits for a completion that cannot come.
//
// Threading: the uploader sets up and sends on its service's worker thread
// while the main thread polls Update; the request's lock keeps the two
// apart. The handler hears the outcome on the polling thread, outside the
// lock.

#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"

class WWW;

typedef std::map<CoreString, CoreString> ServiceHeaderMap;

class HttpResultHandler
{
public:
    typedef void (*CompletionFunction)(void* userData);

    virtual ~HttpResultHandler() = default;
    // The number of bytes taken.
    virtual size_t ReceiveData(const void* bytes, size_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void Done();
    virtual void Failed();
    bool IsDone() const { return m_Done.load() != 0; }
    bool IsError() const { return m_Error.load() != 0; }
    void Reset();
    // Called after Done or Failed.
    void SetCompletionListener(CompletionFunction function, void* userData);

protected:
    void Finish(bool error);

private:
    std::atomic<uint8_t> m_Done{0};
    std::atomic<uint8_t> m_Error{0};
    CompletionFunction m_Listener = nullptr;
    void* m_ListenerData = nullptr;
};

// Takes and drops every byte.
class RequestStatus : public HttpResultHandler
{
public:
    size_t ReceiveData(const void*, size_t length) override { return length; }
    void ReceiveContentLength(uint64_t) override {}
};

// Writes what it receives into the file at its path, created or truncated
// at the first bytes (an empty body truncates it too). A file that cannot be
// opened or written turns Done into Failed.
class FileDownloadWriter : public HttpResultHandler
{
public:
    FileDownloadWriter();
    ~FileDownloadWriter() override;

    // Makes the parent folder and the file (empty) when missing; false when
    // the path is a folder or neither can be made.
    bool SetPath(const CoreString& path);
    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint64_t length) override { m_ContentLength = uint32_t(length); }
    void Done() override;
    void Failed() override;

    const CoreString& GetPath() const { return m_Path; }
    uint32_t BytesWritten() const { return m_Written; }
    bool OpenFailed() const { return m_OpenFailed; }

private:
    void CloseFile();

    bool m_Opened = false;
    bool m_OpenFailed = false;
    bool m_WriteFailed = false;
    CoreString m_Path;
    FileAccessor m_File;
    uint32_t m_ContentLength = 0;
    uint32_t m_Written = 0;
};

enum ServiceRequestOutcome : int32_t
{
    kServiceOutcomeNone = 0,
    kServiceOutcomeSuccess = 1,
    kServiceOutcomeFailure = 2,
};

// Parses a finished transfer: `headerText` is the raw response header text
// (lines split at "\n", a trailing "\r" dropped), `error` the download's
// error text. Names are stored upper-cased in ASCII.
ServiceRequestOutcome ParseServiceResponse(const CoreString& error, const CoreString& headerText, int32_t& status,
                                           ServiceHeaderMap& responseHeaders);

class ServiceHttpRequest
{
public:
    ServiceHttpRequest();
    ~ServiceHttpRequest();
    ServiceHttpRequest(const ServiceHttpRequest&) = delete;
    ServiceHttpRequest& operator=(const ServiceHttpRequest&) = delete;

    void SetUrl(const CoreString& url);
    // Not copied: the bytes stay the caller's until the next Send.
    void SetPostData(const char* bytes, size_t length);
    void SetResultHandler(HttpResultHandler* handler);
    // Replaces a value of the same name (names compare exactly).
    void SetRequestHeader(const CoreString& name, const CoreString& value);
    void SetRequestHeaders(const ServiceHeaderMap& headers);
    // False when absent.
    bool GetRequestHeader(const CoreString& name, CoreString& value) const;
    // The name as given, then upper-cased.
    bool GetResponseHeader(const CoreString& name, CoreString& value) const;
    ServiceHeaderMap RequestHeaders() const;

    // Clears the status, outcome and response headers, drops the download
    // and resets the handler.
    void Reset();
    // Reset, then a new download of the URL with the post data and the
    // request headers. False when none was made (the next Update fails).
    bool Send();
    bool IsDone() const;
    void Abort() {}
    bool NeedsUpdate() const { return true; }
    // Main thread, once per frame: delivers a finished transfer to the handler.
    void Update();
    int32_t StatusCode() const;
    ServiceRequestOutcome Outcome() const;

private:
    void ResetLocked();

    mutable Mutex m_Lock;
    CoreString m_Url;
    const char* m_PostData;
    size_t m_PostLength;
    HttpResultHandler* m_Handler;
    WWW* m_Download;
    bool m_SendFailed;
    int32_t m_Status;
    ServiceRequestOutcome m_Outcome;
    ServiceHeaderMap m_RequestHeaders;
    ServiceHeaderMap m_ResponseHeaders;
};

// One configuration download into a file of the service folder.
class ConfigFetchRequest
{
public:
    // The writer gets the path (a missing file now exists, empty); the
    // headers, when given, become the request's ("If-None-Match" carries the
    // stored entity tag).
    ConfigFetchRequest(const CoreString& name, const CoreString& url, const CoreString& path,
                       const ServiceHeaderMap* headers);

    bool Send() { return m_Request.Send(); }
    void Update() { m_Request.Update(); }
    bool IsDone() const { return m_Writer.IsDone(); }
    // After done: reads the "ETag" answer; `changed` stays set unless the
    // request sent "If-None-Match" with the same text.
    void CheckETag();

    const CoreString& GetName() const { return m_Name; }
    const CoreString& GetETag() const { return m_ETag; }
    bool IsChanged() const { return m_Changed; }
    int32_t StatusCode() const { return m_Request.StatusCode(); }
    FileDownloadWriter& GetWriter() { return m_Writer; }

private:
    FileDownloadWriter m_Writer;
    ServiceHttpRequest m_Request;
    CoreString m_ETag;
    bool m_Changed;
    CoreString m_Name;
};
