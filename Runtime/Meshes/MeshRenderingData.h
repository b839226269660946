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
// Made from a Mesh (the per-frame snapshot a renderer takes), it also holds
// counted references to the mesh's SharedMeshData and MeshBuffers (and to an
// additional-streams mesh's), the drawn object's instance id, and two
// optional buffer holders: one replacing the first vertex stream, one adding
// the colour channel as an extra stream. The references are taken by the
// constructor and dropped by the destructor (shared data, additional shared
// data, buffers, additional buffers, first holder, second holder), so the
// frame keeps drawing with what it saw while the main thread rebuilds the
// mesh. Such a snapshot draws through GetVertexBuffers and
// GetSubMeshDrawParams; its interleaved copy (vertices) stays empty.
//
// Threading: read-only while drawn; jobs read it under their reference.
//
// Dynamic batching moves vertices through TransformBatchVertices below, only
// of layouts that IsVertexLayoutSuitableForBatch (VertexData.h) accepts and
// GetBatchVertexLayout can move. The transform is pure: any thread, no
// allocation.
//
// Where the pieces live (vertex and index kernels, in orvex_meshes): the batch
// vertex transform (`TransformBatchVertices`,
// Runtime/Meshes/MeshRenderingData.h), normal and tangent recalculation
// (NormalTangentKernels.h), strip and list conversion (IndexTopology.h).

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

class Mesh;
class MeshBuffers;
class SharedMeshData;
struct MeshDrawBuffers;
struct MeshDrawRange;

// A counted holder of one device buffer (a skinned or otherwise generated
// vertex stream a snapshot draws with).
struct GfxBufferHolder : GfxRefCountedObject
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

class MeshRenderingData : public GfxRefCountedObject
{
public:
    MeshRenderingData() : vertices(kMemVertexData), indices(kMemVertexData), subMeshes(kMemVertexData)
    {
        memoryLabel = kMemVertexData;
    }
    // The snapshot of `mesh` (with its additional streams, may be null).
    MeshRenderingData(Mesh& mesh, Mesh* additionalStreams, int32_t instanceID, GfxBufferHolder* firstStream,
                      GfxBufferHolder* colorStream);
    ~MeshRenderingData() override;
    // A copy takes references of its own (count 1).
    MeshRenderingData(const MeshRenderingData& other);
    MeshRenderingData& operator=(const MeshRenderingData&) = delete;

    // The snapshot's draw list: the mesh's vertex buffers, the first one
    // replaced by the first holder, then the additional mesh's, then (when
    // asked and there is room) the colour holder's. False without buffers.
    bool GetVertexBuffers(uint32_t channelsNeeded, MeshDrawBuffers& out, bool withoutDeclaration,
                          bool withColorStream) const;
    // The list without the colour stream and the range of the submesh (its
    // index clamped to the last one).
    bool GetSubMeshDrawParams(uint32_t channelsNeeded, uint32_t submesh, MeshDrawBuffers& out, MeshDrawRange& range,
                              bool withoutDeclaration) const;

    void AddRef() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    uint32_t GetChannelMask() const { return layout.GetChannelMask(); }
    // Whether the stream can feed the channels: it has a position and its
    // vertices, in memory or in a device buffer.
    bool PrepareVertexStreams(uint32_t channelMask) const;
    // Whether `vertices` holds every vertex (what the CPU-side batching reads).
    bool HasCpuVertices() const;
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

    SharedMeshData* sharedData = nullptr;
    SharedMeshData* additionalSharedData = nullptr;
    MeshBuffers* buffers = nullptr;
    MeshBuffers* additionalBuffers = nullptr;
    int32_t instanceID = 0;
    GfxBufferHolder* firstStreamHolder = nullptr;
    GfxBufferHolder* colorStreamHolder = nullptr;
};

enum : uint32_t
{
    // Flags of TransformBatchVertices. The four fill flags write a default
    // for a channel the source lacks (colour and the texture coordinate are
    // written whenever asked).
    kBatchFillNormal = 1,
    kBatchFillColor = 2,
    kBatchFillTexCoord0 = 4,
    kBatchFillTangent = 8,
    kBatchFillMask = 0xF,
    // Normals turn by the inverse transpose of the matrix's 3x3 part (for
    // non-uniform scale) instead of the 3x3 part itself.
    kBatchInverseTransposeNormals = 0x10,
    // The sign s of the default normal's z and the default tangent's w is -1
    // (else +1).
    kBatchNegativeSign = 0x20,
    // Mirror positions: the matrix element (0, 0), resp. (1, 1), is negated
    // for positions only.
    kBatchFlipX = 0x40,
    kBatchFlipY = 0x80,
};

// The batch vertex transform. Per vertex it writes, tightly packed:
//   position'   = matrix x (x, y, z, 1) (3 floats; flips applied),
//   normal'     = normal matrix x normal (3 floats, not renormalised), or the
//                 default normal matrix x (0, 0, s) when the source has none
//                 and kBatchFillNormal is set,
//   colour      = `color` (4 bytes) with kBatchFillColor,
//   (0, 0)      (2 floats) with kBatchFillTexCoord0,
//   copy        `copySize` bytes from `copySource` (which advances by
//               `copyStride`) when a copy source is given,
//   tangent'    = (3x3 part x tangent.xyz, tangent.w) (4 floats), or the
//                 default (the matrix's first column, s) when the source has
//                 none and kBatchFillTangent is set.
// The source vertex holds its position as 3 floats at offset 0, a 3-float
// normal at `normalOffset` and a 4-float tangent at `tangentOffset` (-1:
// absent); it advances by `sourceStride`. The member loop is chosen once per
// call from the presence of normal and tangent and whether any fill flag is
// set, so the per-vertex loop does not branch on the layout.
//
// It reads `vertexCount` source vertices and copy sources and writes
// `vertexCount` packed vertices: callers check those ranges against the
// arrays they hold (the mesh form below does).
void TransformBatchVertices(uint8_t* output, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* source,
                            int32_t normalOffset, int32_t tangentOffset, uint32_t sourceStride,
                            const uint8_t* copySource, uint32_t copyStride, uint32_t copySize, uint32_t flags,
                            uint32_t color);

// How a mesh's vertices go through the batch transform, and the layout they
// come out in: position (the mesh's must be 3 floats at offset 0), the normal
// (the mesh's, 3 floats, or the filled default), the filled colour and
// texture coordinate 0, the mesh's other channels as one verbatim copy of the
// bytes they span, and the tangent (the mesh's, 4 floats, or the filled
// default). Fills are asked by `flags` and taken only for channels the mesh
// lacks; a fill that would push a channel past the one-byte offsets is left
// out of `fillFlags`. `stride` is 0 when the mesh's layout cannot be moved (a
// position, normal or tangent of another shape, a channel in another stream,
// or a channel outside the vertex).
struct BatchVertexLayout
{
    VertexChannelsInfo layout;
    uint32_t stride = 0;
    uint32_t fillFlags = 0;
    // The source side, in bytes of a mesh vertex.
    int32_t normalOffset = -1;
    int32_t tangentOffset = -1;
    uint32_t copyOffset = 0;
    uint32_t copySize = 0;
};
BatchVertexLayout GetBatchVertexLayout(const MeshRenderingData& mesh, uint32_t flags);

// The fill flags for channels the shader reads (`shaderChannels`, a channel
// mask) that a mesh with `meshChannels` lacks: every such channel the
// transform can fill (no device capability limits the fill).
uint32_t GetBatchFillFlags(uint32_t shaderChannels, uint32_t meshChannels);

// The mesh form: `count` vertices from `first` into `destination`, laid out as
// GetBatchVertexLayout(mesh, flags) says, filled colour `color` (opaque white
// by default, what the device binds for a missing colour). False, writing
// nothing, when the layout cannot be moved or the range lies outside the
// mesh's vertices.
bool TransformBatchVertices(const Matrix4x4f& matrix, const MeshRenderingData& mesh, uint32_t first, uint32_t count,
                            uint8_t* destination, uint32_t flags, uint32_t color = 0xFFFFFFFFu);
