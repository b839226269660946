#pragma once

// A whole resource file read into memory (label "Resource", 16-byte
// aligned) for the serialized file that owns it.

#include <cstddef>
#include <cstdint>

class ResourceImage
{
public:
    // Reads the file through the virtual file system; an incomplete read logs
    // an error and keeps the buffer.
    explicit ResourceImage(const char* path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    size_t m_Size;
};
