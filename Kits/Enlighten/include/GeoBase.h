#pragma once

// The base layer of the realtime GI kit (namespace Geo): identifiers, the
// memory hook every kit allocation goes through, the report channel, the
// input-stream interface the engine's readers implement, a small array and
// the kit's RGBX texture.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace Geo
{
// Four floats on a 16-byte boundary: positions (w 1), directions and
// colours.
struct alignas(16) v128
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// A 128-bit identifier of a system, probe set, light or environment: two
// 64-bit words, the first 16 bytes of the record it names.
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;

    static GeoGuid FromBytes(const void* bytes)
    {
        GeoGuid guid;
        std::memcpy(&guid, bytes, sizeof(guid));
        return guid;
    }
    bool IsNull() const { return A == 0 && B == 0; }
    bool operator==(const GeoGuid& other) const { return A == other.A && B == other.B; }
    bool operator!=(const GeoGuid& other) const { return !(*this == other); }
    bool operator<(const GeoGuid& other) const { return A != other.A ? A < other.A : B < other.B; }
};

// ---- memory ---------------------------------------------------------------

// The allocator the engine installs. Every call names the kit's source file,
// line and a label text saying what the memory is for; a free repeats the
// label of its kind of object.
class IGeoMemoryAllocator
{
public:
    virtual ~IGeoMemoryAllocator() {}
    virtual void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* label) = 0;
    virtual void Free(void* memory, const char* file, int line, const char* label) = 0;
};

// Over the aligned C heap (aligned_alloc with the size rounded up to the
// alignment, at least 8).
class AnsiAllocator : public IGeoMemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* label) override;
    void Free(void* memory, const char* file, int line, const char* label) override;
};

// Installs the allocator (null uninstalls it) and answers the previous one.
// Without an allocator every kit allocation answers null with a report.
IGeoMemoryAllocator* SetMemoryAllocator(IGeoMemoryAllocator* allocator);
IGeoMemoryAllocator* GetMemoryAllocator();

void* AllocateMemory(size_t size, size_t alignment, const char* file, int line, const char* label);
// A null pointer is ignored.
void FreeMemory(void* memory, const char* file, int line, const char* label);

#define GEO_ALIGNED_MALLOC(size, alignment, label) ::Geo::AllocateMemory((size), (alignment), __FILE__, __LINE__, (label))
#define GEO_ALIGNED_FREE(memory, label) ::Geo::FreeMemory((memory), __FILE__, __LINE__, (label))

// Constructs a T in kit memory (alignment at least 16); null when the memory
// cannot be had. GeoDelete destroys and frees it with the label.
template<class T, class... Args>
T* GeoNew(const char* label, Args&&... args)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label);
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}
template<class T>
void GeoDelete(T* object, const char* label)
{
    if (object != nullptr)
    {
        object->~T();
        GEO_ALIGNED_FREE(object, label);
    }
}

// ---- reports --------------------------------------------------------------

enum GeoReportLevel
{
    kReportInfo = 2,
    kReportWarning = 4,
    kReportError = 16,
};

typedef void (*GeoReportHandler)(int level, const char* text);

// Formats and hands the text to the installed handler (standard error with a
// level prefix when none is installed). Any thread.
void GeoReport(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Installs a handler (null restores standard error); answers the previous one.
GeoReportHandler SetReportHandler(GeoReportHandler handler);

// ---- streams --------------------------------------------------------------

// The byte stream the engine's readers give the kit. Operations in this
// order: destructor, Read, ReadAll, Tell, Seek, IsEof, IsOk.
class IGeoInputStream
{
public:
    virtual ~IGeoInputStream() {}
    // Reads up to count elements of elementSize bytes; answers the whole
    // elements read.
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // Reads everything from the position to the end into kit memory of the
    // given label (size through sizeOut); null when nothing could be read.
    virtual void* ReadAll(size_t* sizeOut, const char* label);
    virtual int64_t Tell() const = 0;
    virtual bool Seek(int64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};

// A stream over bytes in memory (not owned): the kit's own writers and tests.
class GeoMemoryInputStream : public IGeoInputStream
{
public:
    GeoMemoryInputStream(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t Tell() const override { return static_cast<int64_t>(m_Position); }
    bool Seek(int64_t position) override;
    bool IsEof() const override { return m_Position >= m_Size; }
    bool IsOk() const override { return m_Ok; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Ok = true;
};

// ---- arrays ---------------------------------------------------------------

// A growable array of trivially copyable elements in kit memory.
template<class T>
class GeoArray
{
public:
    explicit GeoArray(const char* label = "GeoArray") : m_Label(label) {}
    ~GeoArray() { GEO_ALIGNED_FREE(m_Data, m_Label); }
    GeoArray(const GeoArray&) = delete;
    GeoArray& operator=(const GeoArray&) = delete;

    // False (the array unchanged) when the memory cannot be had.
    bool Push(const T& value)
    {
        if (m_Size == m_Capacity && !Reserve(m_Capacity == 0 ? 8 : m_Capacity * 2))
            return false;
        m_Data[m_Size++] = value;
        return true;
    }
    bool Reserve(int32_t capacity)
    {
        if (capacity <= m_Capacity)
            return true;
        T* data = static_cast<T*>(GEO_ALIGNED_MALLOC(sizeof(T) * static_cast<size_t>(capacity), 16, m_Label));
        if (data == nullptr)
            return false;
        if (m_Size > 0)
            std::memcpy(static_cast<void*>(data), m_Data, sizeof(T) * static_cast<size_t>(m_Size));
        GEO_ALIGNED_FREE(m_Data, m_Label);
        m_Data = data;
        m_Capacity = capacity;
        return true;
    }
    // Moves the last element into the slot.
    void RemoveSwap(int32_t index)
    {
        m_Data[index] = m_Data[m_Size - 1];
        --m_Size;
    }
    void Clear() { m_Size = 0; }
    int32_t GetSize() const { return m_Size; }
    T* GetArray() { return m_Data; }
    const T* GetArray() const { return m_Data; }
    T& operator[](int32_t index) { return m_Data[index]; }
    const T& operator[](int32_t index) const { return m_Data[index]; }

private:
    T* m_Data = nullptr;
    int32_t m_Size = 0;
    int32_t m_Capacity = 0;
    const char* m_Label;
};

// ---- RGBX texture ---------------------------------------------------------

// Width x height texels of four bytes (red, green, blue, unused). Its stream
// form is a container: the tag "RTEX", the 32-bit length of what follows,
// then chunks (four-letter tag, 32-bit length, bytes); the "BODY" chunk holds
// the 32-bit width and height and the texels row after row. Other chunks are
// skipped. All numbers little-endian.
class GeoRGBXTexture
{
public:
    // An empty texture in kit memory; null without memory.
    static GeoRGBXTexture* Create();
    void Release();

    // Reads the stream form. streamLength is the number of bytes the stream
    // holds from its position, -1 when unknown. False with a report on a
    // wrong tag, a chunk longer than its container or than the stream, or a
    // body shorter than its width and height need; the texture is then empty.
    bool Load(IGeoInputStream* stream, int64_t streamLength);
    // Texels of the given size, zeroed; false without memory or for a size
    // outside 1..16384 on either side.
    bool Resize(int32_t width, int32_t height);
    // Writes the stream form into destination (when it holds capacity bytes
    // or more) and answers the bytes it needs.
    size_t Write(void* destination, size_t capacity) const;

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    uint8_t* GetPixels() { return m_Pixels; }
    const uint8_t* GetPixels() const { return m_Pixels; }

private:
    GeoRGBXTexture() = default;
    ~GeoRGBXTexture();
    void Clear();
    template<class T, class... Args>
    friend T* GeoNew(const char* label, Args&&... args);
    template<class T>
    friend void GeoDelete(T* object, const char* label);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint8_t* m_Pixels = nullptr;
};
} // namespace Geo
