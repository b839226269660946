/*
 * Serves reads and writes on an open file through a single one-page window. Reads try the window,
 * then a refill of it, then the file itself; writes gather in the same window until one does not
 * continue it, or until Flush or the destructor runs. The dirty flag decides who may replace the
 * window's contents, so a refill never overwrites unwritten bytes. The accessor must stay open
 * until the stream is destroyed.
 */
#include "Runtime/GI/Enlighten/GIFileStream.h"

#include <cstring>

#include "Runtime/Files/FileSystem/FileAccessor.h"

GIFileStream::GIFileStream(FileAccessor* file) : m_File(file)
{
    m_FileSize = m_File != nullptr ? m_File->Size() : 0;
}

GIFileStream::~GIFileStream()
{
    if (m_WindowDirty)
        Flush();
}

uint64_t GIFileStream::BytesLeft() const
{
    // The comparison keeps the unsigned subtraction from wrapping to a huge count.
    return m_Position < m_FileSize ? m_FileSize - m_Position : 0;
}

bool GIFileStream::Seek(int64_t position)
{
    // The window is left alone, so seeking within the buffered page costs no file access. The
    // position is not checked here; a bad one shows at the next read.
    m_Position = static_cast<uint64_t>(position);
    return true;
}

size_t GIFileStream::Read(void* destination, size_t elementSize, size_t count)
{
    uint64_t total = 0;
    // A product that wraps cannot be read.
    if (__builtin_mul_overflow(uint64_t(elementSize), uint64_t(count), &total))
    {
        m_Ok = 0;
        return 0;
    }
    // Reading nothing is no failure and leaves the ok flag set. It also rules out a zero element
    // size before the division at the end.
    if (total == 0)
        return 0;
    // The common case first: the range lies inside the window.
    if (m_Position >= m_WindowStart && m_Position - m_WindowStart <= m_WindowLength &&
        total <= m_WindowLength - (m_Position - m_WindowStart))
    {
        std::memcpy(destination, m_Window + (m_Position - m_WindowStart), size_t(total));
        m_Position += total;
        return count;
    }
    const uint64_t end = m_Position + total;
    // The mask needs a power-of-two window. At position 4100 the page starts at 4096 and 100 bytes
    // fit; 4 bytes at 8190 would end at 8194, past 8192, and go straight to the file.
    const uint64_t pageStart = m_Position & ~(kWindowBytes - 1);
    // A range that fits in the page of its position refills the window.
    if (m_File != nullptr && !m_WindowDirty && end > m_Position && end <= pageStart + kWindowBytes)
    {
        uint64_t got = 0;
        if (!m_File->ReadAt(pageStart, kWindowBytes, m_Window, &got))
        {
            // The failed read may have overwritten part of the window, so its old contents must
            // not be served again.
            m_WindowLength = 0;
            m_Ok = 0;
            return 0;
        }
        m_WindowStart = pageStart;
        // The last page of a file may be short. A range beyond what arrived falls through to the
        // direct read.
        m_WindowLength = got;
        if (end <= m_WindowStart + m_WindowLength)
        {
            std::memcpy(destination, m_Window + (m_Position - m_WindowStart), size_t(total));
            m_Position = end;
            return count;
        }
    }
    // Straight from the file into the destination.
    uint64_t got = 0;
    // The position moves only on a full read. A short one clears the ok flag, yet still answers
    // the whole elements that arrived.
    if (m_File != nullptr && m_File->ReadAt(m_Position, total, destination, &got) && got == total)
        m_Position = end;
    else
        m_Ok = 0;
    return size_t(got / elementSize);
}

bool GIFileStream::Flush()
{
    if (m_File == nullptr)
        return false;
    uint64_t written = 0;
    const bool ok = m_WindowLength == 0 ||
                    (m_File->WriteAt(m_WindowStart, m_WindowLength, m_Window, &written) && written == m_WindowLength);
    // Cleared on failure too, so the same bytes are not written again by the destructor.
    m_WindowDirty = false;
    if (!ok)
        m_Ok = 0;
    else if (m_WindowStart + m_WindowLength > m_FileSize)
        m_FileSize = m_WindowStart + m_WindowLength;
    return ok;
}

size_t GIFileStream::Write(const void* source, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0 || m_File == nullptr)
        return 0;
    uint64_t total = 0;
    if (__builtin_mul_overflow(uint64_t(elementSize), uint64_t(count), &total))
    {
        m_Ok = 0;
        return 0;
    }
    // A write continues the buffered bytes only where they end.
    const bool continues = m_WindowDirty && m_Position == m_WindowStart + m_WindowLength &&
                           m_WindowLength + total <= kWindowBytes;
    if (!continues)
    {
        if (m_WindowDirty && !Flush())
            return 0;
        m_WindowStart = m_Position;
        m_WindowLength = 0;
    }
    // Earlier buffered bytes have been flushed by now, so the file receives the writes in order.
    if (total > kWindowBytes)
    {
        uint64_t written = 0;
        if (!m_File->WriteAt(m_Position, total, source, &written) || written != total)
        {
            m_Ok = 0;
            return 0;
        }
        m_Position += total;
        if (m_Position > m_FileSize)
            m_FileSize = m_Position;
        return count;
    }
    std::memcpy(m_Window + m_WindowLength, source, size_t(total));
    m_WindowLength += total;
    // The known file size does not grow until Flush, so BytesLeft does not count these bytes yet.
    m_WindowDirty = true;
    m_Position += total;
    return count;
}
