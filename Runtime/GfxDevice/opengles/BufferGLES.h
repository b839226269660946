#pragma once

// The OpenGL device's vertex and index buffers and vertex declarations.
//
// A BufferGLES keeps its contents in a DataBufferGLES taken from the pool;
// a write to a buffer the GPU may still read takes another one (orphaning)
// instead of waiting. Writes go through a GL mapping where the driver maps
// buffer ranges and the buffer's mode allows it, else through a CPU staging
// array uploaded at the write's end (freed then for static buffers).
//
// Threading: the thread that owns the device's GL context.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class DataBufferGLES;
struct VertexDeclaration;

// Buffer targets and modes of the engine's buffer descriptions.
constexpr int32_t kGfxBufferTargetVertexGLES = 1;
constexpr int32_t kGfxBufferTargetIndexGLES = 2;
constexpr int32_t kGfxBufferModeStreamOutput = 3;

// The pool kind of a buffer description: index data 4 (static), 6 (mode 2),
// 5 (others); vertex data 0 (static), 2 (mode 2), 3 (stream output), 1
// (others); any other target 0.
int32_t GetBufferUsageKindGLES(int32_t target, int32_t mode);

class BufferGLES : public GfxBuffer
{
public:
    explicit BufferGLES(const GfxBufferDesc& description);
    ~BufferGLES() override;
    BufferGLES(const BufferGLES&) = delete;
    BufferGLES& operator=(const BufferGLES&) = delete;

    // Gives the buffer a data buffer of at least `size` bytes that the GPU
    // is done with (the old one goes back to the pool).
    void EnsureDataBuffer(uint64_t size);
    // All bytes of the description's size (`data` may be null: nothing).
    void Upload(const void* data);
    // Null for an unmappable mode when mapping is used (see the notes).
    void* BeginWrite(size_t offset, size_t size);
    void EndWrite(size_t bytes);
    // Marks the data buffer as read by the current frame's draws.
    void RecordRender();

    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    int32_t GetUsageKind() const { return m_UsageKind; }
    size_t GetStagingCapacity() const { return m_Staging.capacity(); }
    bool IsWriteMapped() const { return m_WriteMapped; }

private:
    DataBufferGLES* m_Data = nullptr;
    int32_t m_UsageKind = 0;
    std::vector<uint8_t> m_Staging;
    size_t m_WriteOffset = 0;
    size_t m_WriteSize = 0;
    bool m_WriteMapped = false;
};

// A vertex layout as the device keeps it: the 8 channel entries and the
// mask of the channels present.
struct VertexDeclarationGLES
{
    VertexChannelsInfo layout;
    uint32_t channelMask = 0;
};

inline const VertexDeclarationGLES* AsVertexDeclarationGLES(const VertexDeclaration* declaration)
{
    return reinterpret_cast<const VertexDeclarationGLES*>(declaration);
}

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& layout) override;
    void DestroyVertexDecl(VertexDeclaration* declaration) override;
};
