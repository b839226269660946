// Memory hook, reports, the memory stream and the RGBX texture.

#include "Kits/Enlighten/include/GeoBase.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Geo
{
namespace
{
std::atomic<IGeoMemoryAllocator*> g_Allocator{nullptr};
std::atomic<GeoReportHandler> g_ReportHandler{nullptr};

const uint32_t kRgbxFormTag = 0x58455452u; // "RTEX"
const uint32_t kRgbxBodyTag = 0x59444f42u; // "BODY"
const int32_t kRgbxMaxSide = 16384;

void WriteWord(uint8_t*& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<uint8_t>(value >> (8 * i));
}

bool ReadWord(IGeoInputStream* stream, uint32_t* value)
{
    uint8_t bytes[4];
    if (stream->Read(bytes, 4, 1) != 1)
        return false;
    *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}
} // namespace

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, int, const char*)
{
    if (alignment < 8)
        alignment = 8;
    size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void AnsiAllocator::Free(void* memory, const char*, int, const char*)
{
    std::free(memory);
}

IGeoMemoryAllocator* SetMemoryAllocator(IGeoMemoryAllocator* allocator)
{
    return g_Allocator.exchange(allocator);
}

IGeoMemoryAllocator* GetMemoryAllocator()
{
    return g_Allocator.load();
}

void* AllocateMemory(size_t size, size_t alignment, const char* file, int line, const char* label)
{
    IGeoMemoryAllocator* allocator = g_Allocator.load();
    if (allocator == nullptr)
    {
        GeoReport(kReportError, "Allocation of %zu bytes (%s) failed : no memory allocator installed", size,
                  label != nullptr ? label : "");
        return nullptr;
    }
    void* memory = allocator->Allocate(size, alignment, file, line, label);
    if (memory == nullptr)
        GeoReport(kReportError, "Allocation of %zu bytes (%s) failed", size, label != nullptr ? label : "");
    return memory;
}

void FreeMemory(void* memory, const char* file, int line, const char* label)
{
    if (memory == nullptr)
        return;
    if (IGeoMemoryAllocator* allocator = g_Allocator.load())
        allocator->Free(memory, file, line, label);
    else
        GeoReport(kReportError, "Free (%s) failed : no memory allocator installed", label != nullptr ? label : "");
}

void GeoReport(int level, const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (GeoReportHandler handler = g_ReportHandler.load())
        handler(level, text);
    else
        std::fprintf(stderr, "[GI kit %d] %s\n", level, text);
}

GeoReportHandler SetReportHandler(GeoReportHandler handler)
{
    return g_ReportHandler.exchange(handler);
}

void* IGeoInputStream::ReadAll(size_t* sizeOut, const char* label)
{
    *sizeOut = 0;
    size_t capacity = 0;
    uint8_t* data = nullptr;
    for (;;)
    {
        size_t grown = capacity == 0 ? 4096 : capacity * 2;
        uint8_t* bigger = static_cast<uint8_t*>(GEO_ALIGNED_MALLOC(grown, 16, label));
        if (bigger == nullptr)
        {
            GEO_ALIGNED_FREE(data, label);
            *sizeOut = 0;
            return nullptr;
        }
        if (*sizeOut > 0)
            std::memcpy(bigger, data, *sizeOut);
        GEO_ALIGNED_FREE(data, label);
        data = bigger;
        capacity = grown;
        while (*sizeOut < capacity)
        {
            size_t got = Read(data + *sizeOut, 1, capacity - *sizeOut);
            *sizeOut += got;
            if (got == 0)
            {
                if (*sizeOut == 0)
                {
                    GEO_ALIGNED_FREE(data, label);
                    return nullptr;
                }
                return data;
            }
        }
    }
}

size_t GeoMemoryInputStream::Read(void* destination, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    size_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    size_t whole = left / elementSize < count ? left / elementSize : count;
    if (whole < count)
        m_Ok = false;
    if (whole > 0)
        std::memcpy(destination, m_Data + m_Position, whole * elementSize);
    m_Position += whole * elementSize;
    return whole;
}

bool GeoMemoryInputStream::Seek(int64_t position)
{
    if (position < 0)
        return false;
    m_Position = static_cast<size_t>(position);
    return true;
}

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    return GeoNew<GeoRGBXTexture>("GeoRGBXTexture");
}

void GeoRGBXTexture::Release()
{
    GeoDelete(this, "GeoRGBXTexture");
}

GeoRGBXTexture::~GeoRGBXTexture()
{
    Clear();
}

void GeoRGBXTexture::Clear()
{
    GEO_ALIGNED_FREE(m_Pixels, "GeoRGBXTexture pixels");
    m_Pixels = nullptr;
    m_Width = 0;
    m_Height = 0;
}

bool GeoRGBXTexture::Resize(int32_t width, int32_t height)
{
    Clear();
    if (width < 1 || height < 1 || width > kRgbxMaxSide || height > kRgbxMaxSide)
        return false;
    size_t bytes = size_t(width) * size_t(height) * 4;
    m_Pixels = static_cast<uint8_t*>(GEO_ALIGNED_MALLOC(bytes, 16, "GeoRGBXTexture pixels"));
    if (m_Pixels == nullptr)
        return false;
    std::memset(m_Pixels, 0, bytes);
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Load(IGeoInputStream* stream, int64_t streamLength)
{
    Clear();
    uint32_t tag = 0;
    uint32_t formLength = 0;
    if (stream == nullptr || !ReadWord(stream, &tag) || !ReadWord(stream, &formLength))
    {
        GeoReport(kReportError, "GeoRGBXTexture::Load failed : corrupt data");
        return false;
    }
    if (tag != kRgbxFormTag)
    {
        GeoReport(kReportError, "GeoRGBXTexture::Load failed : invalid data format");
        return false;
    }
    if (streamLength >= 0 && int64_t(formLength) > streamLength - 8)
    {
        GeoReport(kReportError, "GeoRGBXTexture::Load failed : corrupt data (container longer than the stream)");
        return false;
    }
    int64_t left = formLength;
    while (left >= 8)
    {
        uint32_t chunkTag = 0;
        uint32_t chunkLength = 0;
        if (!ReadWord(stream, &chunkTag) || !ReadWord(stream, &chunkLength))
            break;
        left -= 8;
        if (int64_t(chunkLength) > left)
        {
            GeoReport(kReportError, "GeoRGBXTexture::Load failed : corrupt data (chunk longer than its container)");
            return false;
        }
        if (chunkTag != kRgbxBodyTag)
        {
            if (!stream->Seek(stream->Tell() + int64_t(chunkLength)))
                break;
            left -= chunkLength;
            continue;
        }
        uint32_t width = 0;
        uint32_t height = 0;
        if (chunkLength < 8 || !ReadWord(stream, &width) || !ReadWord(stream, &height))
        {
            GeoReport(kReportError, "GeoRGBXTexture::Load failed : corrupt data (short BODY)");
            return false;
        }
        // The sizes are tested before their product, and the texel count
        // (at most 2^62) against the texels the body holds, so that no
        // product overflows.
        const bool positive = int32_t(width) >= 1 && int32_t(height) >= 1;
        const int64_t texels = positive ? int64_t(width) * int64_t(height) : 0;
        if (!positive || texels > (int64_t(chunkLength) - 8) / 4)
        {
            GeoReport(kReportError, "GeoRGBXTexture::Load failed : corrupt data (BODY of %d x %d texels holds %u bytes)",
                      int32_t(width), int32_t(height), chunkLength);
            return false;
        }
        const int64_t bytes = texels * 4;
        if (!Resize(int32_t(width), int32_t(height)))
        {
            GeoReport(kReportError, "GeoRGBXTexture::Load failed : texture of %d x %d texels refused", int32_t(width),
                      int32_t(height));
            return false;
        }
        if (stream->Read(m_Pixels, 1, size_t(bytes)) != size_t(bytes))
        {
            Clear();
            GeoReport(kReportError, "GeoRGBXTexture::Load failed : corrupt data (truncated BODY)");
            return false;
        }
        return true;
    }
    GeoReport(kReportError, "GeoRGBXTexture::Load failed : corrupt data (no BODY)");
    return false;
}

size_t GeoRGBXTexture::Write(void* destination, size_t capacity) const
{
    size_t texels = size_t(m_Width) * size_t(m_Height) * 4;
    size_t total = 8 + 8 + 8 + texels;
    if (destination == nullptr || capacity < total)
        return total;
    uint8_t* out = static_cast<uint8_t*>(destination);
    WriteWord(out, kRgbxFormTag);
    WriteWord(out, uint32_t(total - 8));
    WriteWord(out, kRgbxBodyTag);
    WriteWord(out, uint32_t(8 + texels));
    WriteWord(out, uint32_t(m_Width));
    WriteWord(out, uint32_t(m_Height));
    if (texels > 0)
        std::memcpy(out, m_Pixels, texels);
    return total;
}
} // namespace Geo
