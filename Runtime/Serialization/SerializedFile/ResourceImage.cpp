#include "Runtime/Serialization/SerializedFile/ResourceImage.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"

ResourceImage::ResourceImage(const char* path) : m_Data(nullptr), m_Size(0)
{
    FileSystemEntry entry(path);
    m_Size = size_t(entry.Size());
    if (m_Size == 0)
        return;
    m_Data = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemResource, m_Size, 16));
    FileAccessor file;
    size_t total = 0;
    if (file.Open(entry, kFileOpenRead))
    {
        // Handlers may return fewer bytes than asked; read until the end.
        uint64_t count = 0;
        while (total < m_Size && file.Read(m_Size - total, m_Data + total, &count) && count != 0)
            total += size_t(count);
        file.Close();
    }
    if (total != m_Size)
        ORVEX_ERROR("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        ORVEX_FREE(kMemResource, m_Data);
}
