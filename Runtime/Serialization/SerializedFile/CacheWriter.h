#pragma once

// Writing through a block cache: the backend (CacheWriterBase) hands out one
// block at a time, the cursor (BufferedFileWriter) fills it and moves on to
// the next block when a write reaches the block's end. Small values are
// stored inline with one comparison and a copy.
//
// Threading: a cursor and its backend are used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase();
    // Fixes the written size; false when the backend could not keep it.
    virtual bool CompleteWriting(size_t size) = 0;
    // No backend of the player writes to a file of its own: 0 everywhere.
    virtual int32_t GetFileHandle() const { return 0; }
    // Makes block `block` writable and returns it as [*start, *end).
    virtual void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    // A multiple of 4.
    virtual size_t GetBlockSize() const = 0;
    virtual const char* GetPathName() const = 0;
    // The whole content, when the backend keeps it contiguous; the base
    // logs an error and answers null.
    virtual void* GetAddressOfMemory();
};

class BufferedFileWriter
{
public:
    static constexpr size_t kNoBlock = ~size_t(0);

    BufferedFileWriter();
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

    // Acquires block 0 and puts the cursor at its start.
    void InitWrite(CacheWriterBase& backend);
    // Copies the part that fits and continues in the following blocks. The
    // cursor never rests at a block's end.
    void Write(const void* src, size_t size);
    // Large data (arrays, blobs); crosses blocks like Write.
    void WriteBlock(const void* src, size_t size);
    // Zero bytes up to the next multiple of 4 of the position.
    void Align4();
    size_t GetPosition() const
    {
        return m_Block == kNoBlock ? m_DetachedPosition : m_Block * m_BlockSize + size_t(m_Current - m_CacheStart);
    }
    // Releases the block and lets the backend fix the written size.
    bool CompleteWriting();

    template<class T>
    void WriteValue(const T& value)
    {
        if (m_Current + sizeof(T) < m_CacheEnd)
        {
            std::memcpy(m_Current, &value, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            Write(&value, sizeof(T));
    }

    // Public for the stream kinds' inline fast paths.
    uint8_t* m_Current;
    uint8_t* m_CacheStart;
    uint8_t* m_CacheEnd;

private:
    void NextBlock();

    size_t m_Block;
    CacheWriterBase* m_Backend;
    size_t m_BlockSize;
    size_t m_DetachedPosition;
};
