#pragma once

// An open file over shared memory file data. From the end, a seek moves to
// the size minus the offset. Used by one thread at a time; the data guards
// itself.

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Files/FileSystem/FileStream.h"

class MemoryFileData;

class MemoryFileStream : public FileStream
{
public:
    // Takes a reference on `data`; without data it makes a new block file.
    MemoryFileStream(MemoryLabel label, MemoryFileData* data, FileOpenMode mode);
    ~MemoryFileStream() override;

    bool IsOpen() override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
    bool WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) override;
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetSize(uint64_t size) override;
    uint64_t Size() override;

    MemoryFileData* GetData() { return m_Data; }
    FileOpenMode GetMode() const { return m_Mode; }

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    MemoryLabel m_Label;
    uint64_t m_Position;
};
