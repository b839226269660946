#pragma once

// Vertex and index buffers of the Direct3D 12 device, its vertex
// declarations and the default vertex streams.
//
// A buffer's usage mode picks its heap and first state:
//   0 DEFAULT (placed under the budget rule), COMMON, written by copies
//   1 UPLOAD, GENERIC_READ, written through a CPU map
//   2 UPLOAD, GENERIC_READ (the only state an upload resource takes),
//     written through a CPU map
//   3 DEFAULT, COMMON, unordered access, written by copies
// Vertex and index buffers (and mode 3) deny shader-resource access. A
// buffer whose creation failed stays a live object whose updates do
// nothing. Mapping a buffer the GPU may still read (its last use is past
// the frame fence's completed value) gives it a fresh resource first; the
// old one is released when its frame slot comes round again. Copies into
// DEFAULT buffers go through the calling device's list and its upload
// memory.
//
// A vertex declaration is always eight input elements, one per channel in
// channel order; an absent channel reads R8G8B8A8_UNORM at offset 0 of its
// template's slot. Layouts with the skinning inputs appended (slot 1) are
// made on first request per bones-per-vertex count and kept.
//
// Threading: buffers are created and deleted on the core device (under its
// mutex with graphics jobs); mapped and updated on the thread whose device
// is current; declarations as VertexDeclarationCache.h says.

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"

class GfxDevice;

namespace d3d12backend
{
// The target bits of a buffer description.
enum : int32_t
{
    kBufferTargetVertex = 1,
    kBufferTargetIndex = 2,
};

// The resource flags of a buffer of `target` bits and usage `mode`.
uint32_t BufferResourceFlags(int32_t target, int32_t mode);
// The first state of a buffer of usage `mode`.
uint32_t BufferInitialState(int32_t mode);
// The range a write of (offset, size) maps in a buffer of `bufferSize`
// bytes: all of it for (0, 0) and (0, bufferSize), else [offset, offset +
// size).
d3d12::Range BufferMapRange(uint32_t offset, uint32_t size, uint32_t bufferSize);

struct BufferD3D12 : GfxBuffer
{
    // Copies the description and makes the resource; the initial data, when
    // given and the resource exists, is written at once.
    BufferD3D12(const GfxBufferDesc& description, const void* initialData);
    ~BufferD3D12() override;

    // False (with "d3d12: failed to create a buffer ...") after a failure.
    bool CreateResource();
    // The CPU address of `offset` for a write of `size` bytes, or null.
    void* MapBufferForWrite(uint32_t offset, uint32_t size);
    // Unmaps the mapped range, if any.
    void Unmap();
    // Writes the whole buffer from `data`; `initial` marks the first data.
    void UpdateBufferContents(const void* data, bool initial);

    d3d12::Resource* resource = nullptr;
    uint64_t gpuAddress = 0;
    // The frame-fence value of the last submission that reads the buffer.
    uint64_t lastUse = 0;
    uint32_t mappedBegin = 0;
    uint32_t mappedEnd = 0;
};

// With the calling thread's device recording frame statistics: one upload
// of `bytes` for index data (target bit 0) and for vertex data (bit 1) -
// initial data, mapped writes and dynamic-geometry allocations alike.
void CountBufferUpload(int32_t target, uint64_t bytes);

// The process-wide blit quad: four vertices of {x, y, z, u, v} (stride 20)
// and six 16-bit indices, made once; released with ReleaseBlitQuadBuffers.
struct BlitQuadViews
{
    d3d12::VertexBufferView vertices;
    d3d12::IndexBufferView indices;
};
bool CreateBlitQuadBuffers();
const BlitQuadViews& GetBlitQuadViews();
void ReleaseBlitQuadBuffers();

// A returned layout: the elements and their count.
struct InputLayoutRef
{
    const d3d12::InputElementDesc* elements;
    uint32_t count;
};

class VertexDeclarationD3D12
{
public:
    explicit VertexDeclarationD3D12(const VertexChannelsInfo& layout);
    // The eight elements for 0 (or any count but 1, 2 and 4) bones per
    // vertex, else the eight and the skinning inputs.
    InputLayoutRef GetInputLayout(int32_t bonesPerVertex);
    // The channels the layout holds.
    uint32_t GetChannelMask() const { return m_ChannelMask; }

private:
    d3d12::InputElementDesc m_Elements[kVertexChannelCount];
    std::map<int32_t, dynamic_array<d3d12::InputElementDesc>> m_Skinned;
    uint32_t m_ChannelMask = 0;
};

// The vertex declaration cache's creator.
VertexDeclarationD3D12* CreateVertexDeclaration(const VertexChannelsInfo& layout);

class D3D12VertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~D3D12VertexDeclarationCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& layout) override;
    void DestroyVertexDecl(VertexDeclaration* declaration) override;
};

// Appends one view per channel that `needed` and the caps' default-able
// channels hold and `provided` lacks, in channel order: the device's default
// buffer of kind 1 for the normal and the tangent, kind 0 for the others,
// of `vertexCount` elements. Returns the number of views written (at most
// `room`).
int32_t AppendDefaultVertexStreams(GfxDevice& device, uint32_t provided, uint32_t needed, uint32_t vertexCount,
                                   d3d12::VertexBufferView* out, int32_t room);
} // namespace d3d12backend
