#pragma once

// Reading through a block cache. A backend (CacheReaderBase) owns fixed-size
// blocks and hands out one block at a time as a byte range; the cursor
// (BufferedFileReader) walks a position through those blocks, so the stream
// kinds read small values with one pointer comparison and a copy and call out
// only when a value crosses a block end.
//
// The cursor is bound to a range [start, start + size) of the backend, the
// data of one object. Any read outside the range or past the backend's end
// logs the corrupt-file error once and makes every later read of that cursor
// yield zero bytes.
//
// Threading: a cursor and its backend are used by one thread at a time.
//
// The cursor's inline paths stop at the range end in every block, not only the
// first, so a value past an object's data always reaches the bounds check (and
// reads zeros) instead of reading the next object's bytes. Once the cursor has
// failed it gives its block back and closes its inline window; reads, skips
// and Align still move the position, so the end position tells how many bytes
// the pass tried to read (a seek after the failure does nothing).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class ResourceImage;

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase();
    // Copies bytes at an absolute position without going through the blocks.
    virtual void ReadDirectAt(void* dst, size_t position, size_t size) = 0;
    // Makes block `block` available and returns its bytes as [*start, *end);
    // the range is empty for a block at or past the end.
    virtual void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) = 0;
    // The cursor no longer uses the block.
    virtual void ReleaseBlock(size_t block) = 0;
    // A multiple of 4; every block but the last is full.
    virtual size_t GetBlockSize() const = 0;
    // The name used in messages.
    virtual const char* GetPathName() const = 0;
    virtual size_t GetLength() const = 0;
    // The whole content, when the backend keeps it contiguous; the base
    // logs an error and answers null.
    virtual void* GetAddressOfMemory();
};

// Copies [position, position + size) block by block (acquire, copy, release),
// without a cursor. Bytes past the backend's end are left untouched.
void ReadFileCache(CacheReaderBase& backend, void* dst, size_t position, size_t size);

enum
{
    // Slots of a serialized file's resource images ("resG", "res", "resS").
    kResourceImageCount = 3,
};

class BufferedFileReader
{
public:
    static constexpr size_t kNoBlock = ~size_t(0);

    BufferedFileReader();
    // Releases a block that End did not release.
    ~BufferedFileReader();
    BufferedFileReader(const BufferedFileReader&) = delete;
    BufferedFileReader& operator=(const BufferedFileReader&) = delete;

    // Binds the cursor to [position, position + size) of the backend and puts
    // it at `position`.
    void InitRead(CacheReaderBase& backend, size_t position, size_t size);

    // Copies `size` bytes at the cursor and advances; zeros once failed.
    void Read(void* dst, size_t size);
    // The same for large sizes: whole blocks are read straight from the
    // backend into the destination.
    void ReadDirect(void* dst, size_t size);
    void Skip(int64_t count);
    // The next multiple of 4 of the absolute position.
    void Align4();
    // Checks the final position, releases the block and returns the position.
    size_t End();

    size_t GetPosition() const
    {
        return m_Block == kNoBlock ? m_DetachedPosition : m_Block * m_BlockSize + size_t(m_Current - m_CacheStart);
    }
    // Seeks to an absolute position of the backend.
    void SetAbsolutePosition(size_t position);
    bool HasFailed() const { return m_Failed; }

    size_t GetRangeStart() const { return m_RangeStart; }
    size_t GetRangeEnd() const { return m_RangeEnd; }
    // Bytes between the cursor and the range end (0 when past it).
    size_t GetBytesLeftInRange() const
    {
        const size_t position = GetPosition();
        return position < m_RangeEnd ? m_RangeEnd - position : 0;
    }
    CacheReaderBase* GetBackend() const { return m_Backend; }
    // The path of the file being read ("" without a backend), for errors
    // about its data.
    const char* GetPathName() const { return m_Backend != nullptr ? m_Backend->GetPathName() : ""; }

    // Reports the corrupt-file error (unless the cursor failed before) and
    // makes every later read yield zeros. For callers that find the data
    // inconsistent, for example a count larger than the bytes left.
    void ReportCorruption();

    // The resource images of the serialized file being read; null unless the
    // reader of that file binds them.
    ResourceImage* GetResourceImage(int slot) const { return m_ResourceImages[slot]; }
    void SetResourceImage(int slot, ResourceImage* image) { m_ResourceImages[slot] = image; }

    // A stored bool is true for any byte but 0: the byte is never copied
    // into the bool as it is (a bool holding anything but 0 or 1 is not a
    // value).
    template<class T>
    void ReadValue(T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            ReadValue(byte);
            value = byte != 0;
            return;
        }
        else if (m_Current + sizeof(T) <= m_CacheEnd)
        {
            std::memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            Read(&value, sizeof(T));
    }

    // SetAbsolutePosition(position) then ReadValue, without the seek when
    // the value lies in the current block's window: the value's address
    // comes from the position alone, not from the cursor's last move.
    template<class T>
    void ReadValueAt(size_t position, T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            ReadValueAt(position, byte);
            value = byte != 0;
        }
        else
        {
            // Without a block the window is empty.
            const size_t blockStart = m_Block * m_BlockSize;
            if (position >= m_RangeStart && position >= blockStart &&
                position - blockStart + sizeof(T) <= size_t(m_CacheEnd - m_CacheStart))
            {
                uint8_t* at = m_CacheStart + (position - blockStart);
                std::memcpy(&value, at, sizeof(T));
                m_Current = at + sizeof(T);
                return;
            }
            if (GetPosition() != position)
                SetAbsolutePosition(position);
            ReadValue(value);
        }
    }

    // The current block's window clipped to the range: `size` bytes at `*at`
    // holding the data from absolute position `*first` on; 0 (both left
    // untouched) when no block is held or none of it lies in the range.
    size_t GetWindow(size_t* first, uint8_t** at) const
    {
        if (m_Block == kNoBlock)
            return 0;
        const size_t blockStart = m_Block * m_BlockSize;
        const size_t skip = m_RangeStart > blockStart ? m_RangeStart - blockStart : 0;
        const size_t windowSize = size_t(m_CacheEnd - m_CacheStart);
        if (skip >= windowSize)
            return 0;
        *first = blockStart + skip;
        *at = m_CacheStart + skip;
        return windowSize - skip;
    }

    // Public for the stream kinds' inline fast paths.
    uint8_t* m_Current;
    uint8_t* m_CacheStart;
    uint8_t* m_CacheEnd;

private:
    void Seek(size_t position);
    void AcquireBlockAt(size_t block);
    void ReleaseCurrentBlock();
    // Logs and fails for each violated bound; false when the cursor has
    // failed (now or before).
    bool CheckBounds(size_t position, size_t size);
    // The same; a failed check fills the destination with zeros.
    bool CheckBoundsOrZeroFill(size_t position, void* dst, size_t size);
    void MarkFailed();

    CacheReaderBase* m_Backend;
    size_t m_Block;
    size_t m_BlockSize;
    size_t m_RangeStart;
    size_t m_RangeEnd;
    // The position while no block is acquired.
    size_t m_DetachedPosition;
    bool m_Failed;
    ResourceImage* m_ResourceImages[kResourceImageCount];
};
