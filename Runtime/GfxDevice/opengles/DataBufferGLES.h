#pragma once

// Every GL buffer object of the OpenGL back end is a DataBufferGLES, and
// buffers are recycled rather than deleted: BufferManagerGLES keeps released
// buffers in one free list per usage kind, holds back those the GPU may still
// read (learnt through fence syncs, or by assuming the GPU runs four frames
// behind without them), and deletes buffers idle for a while. A buffer the GPU
// may still read is not rewritten: its owner takes another from the pool.
//
// ConstantBufferSetGLES keeps the device's uniform buffers: a CPU copy of each
// and its buffer, uploaded when the copy changed, bound at its binding index.
//
// Sizes are 64-bit throughout: a size above the GL limit (what a 32-bit
// GLsizeiptr holds) is refused with an error and no buffer.
//
// Threading: the thread that owns the device's GL context; no locks.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;
class BufferManagerGLES;

// Usage kinds: 0-2 vertex data (static, dynamic, stream), 3 copy target,
// 4-6 index data, 7 static draw, 8 uniform buffers, 9 compute buffers,
// 10 others.
constexpr int32_t kDataBufferUsageCount = 11;
constexpr uint64_t kDataBufferMaxSize = 0x7FFFFFFFu;

// The GL usage hint and target index of a usage kind; a kind outside 0-10
// logs "ERROR: Invalid DataBufferGLES usage: %d", answers GL_DYNAMIC_DRAW
// and the invalid target 0xDEADDEAD.
GLenum GetDataBufferUsageHint(int32_t kind);
int32_t GetDataBufferTargetIndex(int32_t kind);

class DataBufferGLES
{
public:
    // With allocate, storage of `size` bytes is made and zeroed at once.
    DataBufferGLES(BufferManagerGLES& manager, uint64_t size, int32_t kind, bool allocate);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void RecreateStorage(uint64_t size);
    void RecreateStorageWithData(uint64_t size, const void* data);
    void EnsureSize(uint64_t size);
    void Upload(uint64_t offset, uint64_t size, const void* data);
    void* Map(uint64_t offset, uint64_t size, GLbitfield access);
    void Unmap();
    void FlushMappedRange(uint64_t offset, uint64_t size);
    void CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t size);
    void RecordRender();
    void RecordWrite();
    bool IsInFlight() const;

    GLuint GetBuffer() const { return m_Buffer; }
    uint64_t GetSize() const { return m_Size; }
    int32_t GetUsage() const { return m_Usage; }
    GLenum GetUsageHint() const { return m_UsageHint; }
    bool HasStorage() const { return m_StorageAllocated != 0; }
    uint32_t GetLastRenderFrame() const { return m_LastRenderFrame; }
    uint32_t GetLastWriteFrame() const { return m_LastWriteFrame; }
    // The manager's ForgetAll: the GL object is gone already.
    void ForgetGLBuffer() { m_Buffer = 0; }
    void DeleteGLBuffer();

private:
    BufferManagerGLES* m_Manager;
    GLuint m_Buffer = 0;
    uint64_t m_Size;
    int32_t m_Usage;
    GLenum m_UsageHint;
    uint8_t m_StorageAllocated = 0;
    uint8_t m_ReadOnlyMapping = 0;
    uint32_t m_LastCreationFrame = 0;
    uint32_t m_LastWriteFrame = 0;
    uint32_t m_LastRenderFrame = 0;
};

class BufferManagerGLES
{
public:
    // The process's manager, made on first use.
    static BufferManagerGLES& Get();
    static bool Exists();
    // Frees the manager with every buffer it holds (the device's end).
    static void Destroy();

    explicit BufferManagerGLES(ApiGLES* api = nullptr);
    ~BufferManagerGLES();

    // A free buffer of the kind of at least `size` bytes and below 1.5 times
    // it, else a new one; null (with an error) for a size above the GL limit.
    DataBufferGLES* AcquireBuffer(uint64_t size, int32_t kind, bool clear);
    void ReleaseBuffer(DataBufferGLES* buffer);
    // After every buffer swap: completed frames, the frame counter, the
    // pending releases, and every tenth frame the collection.
    void AdvanceFrame();
    void ProcessPendingReleases();
    void CollectGarbage();
    void ReleaseAll();
    void ForgetAll();

    // The GL layer the buffers use: the one given, else gGL.
    ApiGLES& Api() const;
    void SetApi(ApiGLES* api) { m_Api = api; }
    uint32_t CurrentFrame() const { return m_CurrentFrame; }
    uint32_t LastCompletedFrame() const { return m_LastCompletedFrame; }
    bool IsDoneWith(const DataBufferGLES& buffer) const;
    size_t PendingCount() const { return m_Pending.size(); }
    size_t FreeCount(int32_t kind) const;
    size_t FenceCount() const { return m_Fences.size(); }

private:
    struct Fence
    {
        GLsync sync;
        uint32_t frame;
    };
    void DestroyBuffer(DataBufferGLES* buffer, bool forget);

    ApiGLES* m_Api;
    uint32_t m_CurrentFrame = 4;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<uint64_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    std::vector<Fence> m_Fences;
    uint32_t m_LastCompletedFrame = 0;
};

// Whether fence syncs are used: the entry points are present and the level
// is above OpenGL ES 2.0.
bool HasFenceSyncGLES(const ApiGLES& api);

class ConstantBufferSetGLES
{
public:
    ConstantBufferSetGLES() = default;
    ~ConstantBufferSetGLES() { Clear(); }
    ConstantBufferSetGLES(const ConstantBufferSetGLES&) = delete;
    ConstantBufferSetGLES& operator=(const ConstantBufferSetGLES&) = delete;

    static uint32_t Key(int32_t name, int32_t size)
    {
        return static_cast<uint32_t>(size) << 16 | (static_cast<uint32_t>(name) & 0xFFFFu);
    }
    // The record of (name, size): made with the data (zeros without) or
    // refilled; its index. -1 for a size that does not fit the key.
    int32_t Create(int32_t name, int32_t size, const void* data);
    // The record's index with its bind index set; -1 without one.
    int32_t Find(int32_t name, int32_t bindIndex, int32_t size);
    void ResetBindings();
    void SetValue(int32_t index, int32_t offset, const void* data, int32_t size);
    void LinkStereo(uint32_t leftKey, uint32_t rightKey, uint32_t sharedKey, int32_t size);
    // eye 0 or 1 uses the records' per-eye alternates, 2 the records.
    void UpdateAndBind(int32_t eye, bool skipIdentical);
    void RecordRender();
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(m_Records.size()); }
    bool IsDirty(int32_t index) const { return m_Records[index]->dirty != 0; }
    int16_t BindIndex(int32_t index) const { return m_Records[index]->bindIndex; }
    DataBufferGLES* Buffer(int32_t index) const { return m_Records[index]->buffer; }
    const uint8_t* Shadow(int32_t index) const { return m_Records[index]->shadow.data(); }

private:
    struct Record
    {
        Record* alternates[2] = {};
        std::vector<uint8_t> shadow;
        DataBufferGLES* buffer = nullptr;
        int16_t bindIndex = -1;
        uint8_t dirty = 1;
    };
    int32_t IndexOf(uint32_t key) const;

    std::vector<uint32_t> m_Keys;
    std::vector<Record*> m_Records;
};
