#include "Runtime/Web/Services/ServiceHttpRequest.h"

#include <cstring>

#include "Runtime/Core/Disk/DiskTypes.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Web/WWW.h"

namespace
{
constexpr uint32_t kWrittenFileFlags = kFileAttributeNotContentIndexed | 8;

// The decimal number at the start of the text, or 0.
int32_t LeadingNumber(const char* text, size_t length)
{
    int64_t value = 0;
    size_t i = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9' && value < 100000000)
        value = value * 10 + (text[i++] - '0');
    return int32_t(value);
}

CoreString UpperCased(const CoreString& text)
{
    CoreString upper(text, kMemCloudService);
    for (CoreString::size_type i = 0; i < upper.size(); ++i)
        upper.MutableData()[i] = ToUpperASCII(upper[i]);
    return upper;
}

bool FindIn(const ServiceHeaderMap& map, const CoreString& name, CoreString& value)
{
    ServiceHeaderMap::const_iterator found = map.find(name);
    if (found == map.end())
        return false;
    value = found->second;
    return true;
}
} // namespace

void HttpResultHandler::Reset()
{
    m_Done.store(0);
    m_Error.store(0);
}

void HttpResultHandler::SetCompletionListener(CompletionFunction function, void* userData)
{
    m_Listener = function;
    m_ListenerData = userData;
}

void HttpResultHandler::Finish(bool error)
{
    m_Error.store(error ? 1 : 0);
    m_Done.store(1);
    if (m_Listener != nullptr)
        m_Listener(m_ListenerData);
}

void HttpResultHandler::Done()
{
    Finish(false);
}

void HttpResultHandler::Failed()
{
    Finish(true);
}

FileDownloadWriter::FileDownloadWriter() : m_Path(kMemCloudService) {}

FileDownloadWriter::~FileDownloadWriter()
{
    CloseFile();
}

void FileDownloadWriter::CloseFile()
{
    if (m_Opened)
        m_File.Close();
    m_Opened = false;
}

bool FileDownloadWriter::SetPath(const CoreString& path)
{
    CloseFile();
    m_OpenFailed = m_WriteFailed = false;
    m_Written = 0;
    m_Path = path;
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    const char* backslash = std::strrchr(text, '\\');
    if (backslash != nullptr && (slash == nullptr || backslash > slash))
        slash = backslash;
    if (slash != nullptr && slash != text)
    {
        const CoreString parent(text, CoreString::size_type(slash - text), kMemCloudService);
        if (!IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
            return false;
    }
    return CreateFileIfMissing(text);
}

size_t FileDownloadWriter::ReceiveData(const void* bytes, size_t length)
{
    if (m_OpenFailed)
        return 0;
    if (!m_Opened)
    {
        SetFileFlags(m_Path, kWrittenFileFlags, kWrittenFileFlags);
        if (!m_File.Open(m_Path.c_str(), kFileOpenWrite))
        {
            m_OpenFailed = true;
            return 0;
        }
        m_Opened = true;
    }
    if (length == 0)
        return 0;
    uint64_t written = 0;
    if (!m_File.Write(length, bytes, &written) || written != length)
        m_WriteFailed = true;
    m_Written += uint32_t(written);
    return size_t(written);
}

void FileDownloadWriter::Done()
{
    CloseFile();
    if (m_OpenFailed || m_WriteFailed)
        HttpResultHandler::Failed();
    else
        HttpResultHandler::Done();
}

void FileDownloadWriter::Failed()
{
    CloseFile();
    HttpResultHandler::Failed();
}

ServiceRequestOutcome ParseServiceResponse(const CoreString& error, const CoreString& headerText, int32_t& status,
                                           ServiceHeaderMap& responseHeaders)
{
    status = 0;
    responseHeaders.clear();
    const char* text = headerText.c_str();
    const size_t size = headerText.size();
    bool headerSeen = false;
    size_t start = 0;
    while (start < size)
    {
        const char* newline = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        size_t end = newline != nullptr ? size_t(newline - text) : size;
        const size_t next = end + 1;
        if (end > start && text[end - 1] == '\r')
            --end;
        const CoreString line(text + start, CoreString::size_type(end - start), kMemCloudService);
        start = next;
        const char* separator = std::strstr(line.c_str(), ": ");
        if (!headerSeen && separator == nullptr && line.size() >= 4 && std::strncmp(line.c_str(), "HTTP", 4) == 0)
        {
            const char* space = std::strchr(line.c_str(), ' ');
            while (space != nullptr && *space == ' ')
                ++space;
            if (space != nullptr && *space != '\0')
                status = LeadingNumber(space, std::strlen(space));
            continue;
        }
        if (separator == nullptr)
            continue;
        headerSeen = true;
        const CoreString name(line.c_str(), CoreString::size_type(separator - line.c_str()), kMemCloudService);
        responseHeaders[UpperCased(name)] = CoreString(separator + 2, kMemCloudService);
    }
    if (!error.empty())
        status = LeadingNumber(error.c_str(), error.size());
    else if (status == 0)
        status = 200;
    return status >= 200 && status <= 204 ? kServiceOutcomeSuccess : kServiceOutcomeFailure;
}

ServiceHttpRequest::ServiceHttpRequest()
    : m_Url(kMemCloudService), m_PostData(nullptr), m_PostLength(0), m_Handler(nullptr), m_Download(nullptr),
      m_SendFailed(false), m_Status(0), m_Outcome(kServiceOutcomeNone)
{
}

ServiceHttpRequest::~ServiceHttpRequest()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

void ServiceHttpRequest::SetUrl(const CoreString& url)
{
    Mutex::AutoLock lock(m_Lock);
    m_Url = url;
}

void ServiceHttpRequest::SetPostData(const char* bytes, size_t length)
{
    Mutex::AutoLock lock(m_Lock);
    m_PostData = bytes;
    m_PostLength = length;
}

void ServiceHttpRequest::SetResultHandler(HttpResultHandler* handler)
{
    Mutex::AutoLock lock(m_Lock);
    m_Handler = handler;
}

void ServiceHttpRequest::SetRequestHeader(const CoreString& name, const CoreString& value)
{
    Mutex::AutoLock lock(m_Lock);
    m_RequestHeaders[name] = value;
}

void ServiceHttpRequest::SetRequestHeaders(const ServiceHeaderMap& headers)
{
    Mutex::AutoLock lock(m_Lock);
    m_RequestHeaders = headers;
}

bool ServiceHttpRequest::GetRequestHeader(const CoreString& name, CoreString& value) const
{
    Mutex::AutoLock lock(m_Lock);
    return FindIn(m_RequestHeaders, name, value);
}

bool ServiceHttpRequest::GetResponseHeader(const CoreString& name, CoreString& value) const
{
    Mutex::AutoLock lock(m_Lock);
    return FindIn(m_ResponseHeaders, name, value) || FindIn(m_ResponseHeaders, UpperCased(name), value);
}

ServiceHeaderMap ServiceHttpRequest::RequestHeaders() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_RequestHeaders;
}

void ServiceHttpRequest::ResetLocked()
{
    m_Status = 0;
    m_Outcome = kServiceOutcomeNone;
    m_SendFailed = false;
    m_ResponseHeaders.clear();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
    if (m_Handler != nullptr)
        m_Handler->Reset();
}

void ServiceHttpRequest::Reset()
{
    Mutex::AutoLock lock(m_Lock);
    ResetLocked();
}

bool ServiceHttpRequest::Send()
{
    Mutex::AutoLock lock(m_Lock);
    ResetLocked();
    if (m_Url.empty())
    {
        m_SendFailed = true;
        return false;
    }
    WWWHeaders headers(kMemCloudService);
    for (const ServiceHeaderMap::value_type& header : m_RequestHeaders)
        headers.push_back(WWWHeader{header.first, header.second});
    const bool post = m_PostData != nullptr && m_PostLength != 0;
    m_Download = WWW::Create(m_Url.c_str(), post ? m_PostData : nullptr, post ? m_PostLength : 0, headers, false,
                             Hash128(), 0);
    m_SendFailed = m_Download == nullptr;
    return m_Download != nullptr;
}

bool ServiceHttpRequest::IsDone() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Download != nullptr && m_Download->IsDone();
}

void ServiceHttpRequest::Update()
{
    HttpResultHandler* handler = nullptr;
    WWW* download = nullptr;
    ServiceRequestOutcome outcome;
    {
        Mutex::AutoLock lock(m_Lock);
        handler = m_Handler;
        if (handler == nullptr)
            return;
        if (m_SendFailed)
        {
            m_SendFailed = false;
            m_Outcome = kServiceOutcomeFailure;
            outcome = kServiceOutcomeFailure;
        }
        else
        {
            if (m_Download == nullptr || !m_Download->IsDone())
                return;
            download = m_Download;
            m_Download = nullptr;
            m_Outcome = ParseServiceResponse(download->GetError(), download->GetResponseHeaders(), m_Status,
                                             m_ResponseHeaders);
            outcome = m_Outcome;
        }
    }
    if (outcome == kServiceOutcomeSuccess)
    {
        handler->ReceiveData(download->GetData(), download->GetSize());
        download->Release();
        handler->Done();
        return;
    }
    if (download != nullptr)
        download->Release();
    handler->Failed();
}

int32_t ServiceHttpRequest::StatusCode() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Status;
}

ServiceRequestOutcome ServiceHttpRequest::Outcome() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Outcome;
}

ConfigFetchRequest::ConfigFetchRequest(const CoreString& name, const CoreString& url, const CoreString& path,
                                       const ServiceHeaderMap* headers)
    : m_ETag(kMemCloudService), m_Changed(false), m_Name(name)
{
    m_Request.SetUrl(url);
    m_Request.SetResultHandler(&m_Writer);
    m_Writer.SetPath(path);
    if (headers != nullptr)
        m_Request.SetRequestHeaders(*headers);
}

void ConfigFetchRequest::CheckETag()
{
    m_Changed = true;
    CoreString tag(kMemCloudService);
    if (!m_Request.GetResponseHeader(CoreString("ETag"), tag))
        return;
    m_ETag = tag;
    CoreString sent(kMemCloudService);
    if (m_Request.GetRequestHeader(CoreString("If-None-Match"), sent))
        m_Changed = sent != tag;
}
