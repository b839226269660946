#pragma once

// MeshRenderingData: what a render node draws of a mesh: one interleaved
// vertex stream with its channel layout, the 16-bit indices with the index
// buffer they live in, the sub-mesh records, and whether the CPU still has
// the data (batching reads it). Reference counted (GfxRefCountedObject): the
// batch jobs hold an extra reference while they read it.
//
// Least form: one vertex stream, no extra streams; stream preparation
// checks that the stream exists.
//
// Threading: read-only while drawn; jobs read it under their reference.
//
// TransformVerticesForBatch moves only layouts that
// IsVertexLayoutSuitableForBatch (VertexData.h) accepts.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Meshes/VertexData.h"

struct SubMeshRecord
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    // The indices converted to triangles (quads and strips).
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
};

class MeshRenderingData : public GfxRefCountedObject
{
public:
    MeshRenderingData() : vertices(kMemVertexData), indices(kMemVertexData), subMeshes(kMemVertexData)
    {
        memoryLabel = kMemVertexData;
    }

    void AddRef() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    uint32_t GetChannelMask() const { return layout.GetChannelMask(); }
    // Whether the stream can feed the channels: it has data and a position.
    bool PrepareVertexStreams(uint32_t channelMask) const;
    // The channel formats of the stream (format per channel, 0xFF absent).
    void GetChannelFormats(uint8_t formats[kVertexChannelCount]) const;

    VertexChannelsInfo layout;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    dynamic_array<uint8_t, 16> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<SubMeshRecord> subMeshes;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    bool cpuReadable = true;
    bool hasExtraStreams = false;
};

enum : uint32_t
{
    // Fill flags of TransformVerticesForBatch.
    kBatchFillNormal = 1,
    kBatchFillColor = 2,
    kBatchFillTexCoord0 = 4,
    kBatchFillTangent = 8,
    kBatchRenormalize = 0x10,
};

// The layout TransformVerticesForBatch writes for a mesh and fill flags: the
// mesh's own channels where they are, then each channel the flags ask for
// and the mesh lacks, after the mesh's bytes in the order normal (3 floats),
// colour (4 bytes), texture coordinate 0 (2 floats), tangent (4 floats). A
// fill that would not fit the one-byte channel offsets is left out of
// `fillFlags`.
struct BatchVertexLayout
{
    VertexChannelsInfo layout;
    uint32_t stride = 0;
    uint32_t fillFlags = 0;
};
BatchVertexLayout GetBatchVertexLayout(const MeshRenderingData& mesh, uint32_t flags);

// The fill flags for channels the shader reads (`shaderChannels`, a channel
// mask) that a mesh with `meshChannels` lacks.
uint32_t GetBatchFillFlags(uint32_t shaderChannels, uint32_t meshChannels);

// Copies `count` vertices from `first` into `destination` in the layout of
// GetBatchVertexLayout(mesh, flags): the position transformed by `matrix`,
// the normal and the tangent's direction by its upper 3x3 (renormalized with
// kBatchRenormalize), and the filled channels given the defaults the device
// binds for missing channels: normal (0, 0, -1), opaque white, (0, 0) and
// tangent (1, 0, 0, -1).
void TransformVerticesForBatch(const Matrix4x4f& matrix, const MeshRenderingData& mesh, uint32_t first, uint32_t count,
                               uint8_t* destination, uint32_t flags);
