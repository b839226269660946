/*
 * Serves a byte range of a local file or of a downloaded URL to the WebM parser. The reader
 * creates one source, chosen by the path, and keeps it only when its range is not empty; positions
 * are then relative to the range's start. A source clips a read at the range's end and the reader
 * turns a clipped read into an error, so the parser gets all the bytes it asked for or a failure.
 */
#include "Runtime/Video/WebM/WebMSources.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Web/WWW.h"

WebMFileSource::~WebMFileSource()
{
    if (m_Open)
        m_File.Close();
}

bool WebMFileSource::Open(const char* path, uint64_t offset, uint64_t size)
{
    if (m_Open)
        m_File.Close();
    m_Offset = m_Size = 0;
    m_Open = path != nullptr && m_File.Open(path, kFileOpenRead);
    if (!m_Open)
        return false;
    const uint64_t length = m_File.Size();
    // An empty file fails here too (0 >= 0), and the subtraction below cannot wrap.
    if (offset >= length)
    {
        m_File.Close();
        m_Open = false;
        return false;
    }
    const uint64_t left = uint64_t(length) - offset;
    m_Offset = offset;
    // With 1000 bytes and offset 200, size 0 gives 800, size 300 gives 300 and size 900 is cut to
    // 800.
    m_Size = size == 0 ? left : std::min(size, left);
    return true;
}

size_t WebMFileSource::Read(uint64_t position, size_t length, uint8_t* buffer)
{
    // Checked first, or the unsigned m_Size - position below could wrap.
    if (position >= m_Size)
        return 0;
    const uint64_t count = std::min<uint64_t>(length, m_Size - position);
    uint64_t read = 0;
    if (!m_File.ReadAt(m_Offset + position, count, buffer, &read))
        return 0;
    return size_t(read);
}

bool WebMMemorySource::Open(const char* url, uint64_t offset, uint64_t size)
{
    m_Bytes.clear();
    if (url == nullptr)
        return false;
    WWW* download = WWW::Create(url, nullptr, 0, WWWHeaders(kMemVideo), false, Hash128(), 0);
    if (download == nullptr)
        return false;
    const size_t length = download->GetSize();
    const uint8_t* data = download->GetData();
    // An error status's body is not the video.
    if (data != nullptr && download->GetError().empty() && length <= kWebMMemorySourceCap && offset < length)
    {
        const uint64_t left = length - offset;
        const uint64_t count = size == 0 ? left : std::min(size, left);
        // Copied because the download is let go below.
        m_Bytes.assign(data + offset, data + offset + count);
    }
    // Reached by accepted and refused downloads alike; a refused one leaves m_Bytes empty, which
    // the return value reports as failure.
    download->ReleaseFromAnyThread();
    return !m_Bytes.empty();
}

size_t WebMMemorySource::Read(uint64_t position, size_t length, uint8_t* buffer)
{
    if (position >= m_Bytes.size())
        return 0;
    const size_t count = size_t(std::min<uint64_t>(length, m_Bytes.size() - position));
    std::memcpy(buffer, m_Bytes.data() + position, count);
    return count;
}

bool WebMByteReader::Open(const char* path, uint64_t offset, uint64_t size)
{
    // The earlier source goes first, so a failed Open leaves the reader closed.
    Close();
    if (path == nullptr)
        return false;
    const bool remote = IsURL(CoreString(path)) && !BeginsWithCaseInsensitive(path, "file:");
    WebMByteSource* source = remote ? static_cast<WebMByteSource*>(ORVEX_NEW(WebMMemorySource, kMemVideo))
                                    : static_cast<WebMByteSource*>(ORVEX_NEW(WebMFileSource, kMemVideo));
    if (!source->Open(path, offset, size))
    {
        ORVEX_DELETE(source, kMemVideo);
        return false;
    }
    m_Source = source;
    return true;
}

void WebMByteReader::Close()
{
    if (m_Source != nullptr)
        ORVEX_DELETE(m_Source, kMemVideo);
    m_Source = nullptr;
}

int WebMByteReader::Read(int64_t position, int64_t length, uint8_t* buffer)
{
    if (position < 0 || length < 0 || m_Source == nullptr)
        return -1;
    if (length == 0)
        return 0;
    // A partial read counts as failure, though the buffer may already hold its first bytes.
    return m_Source->Read(uint64_t(position), size_t(length), buffer) == size_t(length) ? 0 : -1;
}

int WebMByteReader::Length(int64_t* total, int64_t* available) const
{
    if (m_Source == nullptr)
        return -1;
    const int64_t length = int64_t(m_Source->GetLength());
    if (total != nullptr)
        *total = length;
    if (available != nullptr)
        *available = length;
    return 0;
}
