#pragma once

// An open file of the memory and archive handlers, kept in the entry's second
// private word. Sizes, offsets and counts are 64-bit.

#include <cstdint>

#include "Runtime/Files/FileSystem/FileSystemTypes.h"

class FileStream
{
public:
    virtual ~FileStream() {}
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* count) { return ReadAt(Position(), size, buffer, count); }
    virtual bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) = 0;
    virtual bool Write(uint64_t size, const void* buffer, uint64_t* count)
    {
        return WriteAt(Position(), size, buffer, count);
    }
    virtual bool WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) = 0;
    virtual bool Seek(int64_t offset, FileSeekOrigin origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t Size() = 0;
    // Every stream of the system answers true.
    virtual bool IsValid() { return true; }
};
