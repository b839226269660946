/*
 * Builds transformed batch vertices on the CPU and holds counted snapshots of a mesh's buffers for
 * drawing. For batching, GetBatchVertexLayout works out the destination layout from the mesh's
 * channels and the requested fills, and TransformBatchVertices picks one of eight template loops
 * to write it. The loops write fields back to back, so their order must match the order in which
 * BuildBatchLayout hands out offsets. For drawing, a snapshot takes references to the mesh's
 * records when built and drops them when destroyed; GetSubMeshDrawParams gets its streams from
 * GetVertexBuffers and adds the index range.
 */
#include "Runtime/Meshes/MeshRenderingData.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"

bool MeshRenderingData::HasCpuVertices() const
{
    // The product is taken in 64 bits: 134217728 vertices of 32 bytes make 2^32, which would wrap
    // to 0 in 32 bits and pass the test.
    return vertexCount != 0 && stride != 0 && uint64_t(vertexCount) * stride <= vertices.size();
}

// A snapshot of a mesh keeps its vertices on the device only: its vertex
// buffer feeds the draw as well as a copy in memory does.
bool MeshRenderingData::PrepareVertexStreams(uint32_t) const
{
    // The channel mask argument is ignored; a position channel and some source of vertices are
    // enough.
    return vertexCount != 0 && stride != 0 && layout.channels[kVertexChannelPosition].dimension != 0 &&
           (HasCpuVertices() || vertexBuffer != nullptr);
}

// 0xFF marks a channel the mesh lacks, whatever format its unused entry holds.
void MeshRenderingData::GetChannelFormats(uint8_t formats[kVertexChannelCount]) const
{
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        formats[c] = layout.channels[c].dimension != 0 ? layout.channels[c].format : 0xFF;
}

namespace
{
// Everything a member loop reads, set up once per call.
struct BatchTransform
{
    uint8_t* output;
    uint32_t count;
    const uint8_t* source;
    uint32_t sourceStride;
    // Negative when the source has no normals; the sign selects the template loop. The tangent
    // offset works the same way.
    int32_t normalOffset;
    int32_t tangentOffset;
    // Null when there is nothing to copy. Otherwise it points at the first vertex's block and
    // moves on by copyStride per vertex.
    const uint8_t* copySource;
    uint32_t copyStride;
    uint32_t copySize;
    float position[16]; // the matrix with the flips
    // Equals the direction matrix unless the flags ask for the inverse transpose.
    float normal[9];    // column-major 3x3
    float direction[9]; // the matrix's 3x3 part, for tangents
    float defaultNormal[3];
    float defaultTangent[4];
    uint32_t color;
    // The fill switches are read only by the loops built with kDefaults.
    bool fillNormal;
    bool fillColor;
    bool fillTexCoord;
    bool fillTangent;
};

// The output pointer is taken by reference and advanced, so successive calls pack their fields
// without padding.
inline void Store(uint8_t*& out, const void* bytes, size_t size)
{
    std::memcpy(out, bytes, size);
    out += size;
}

// Three floats into lanes 0-2, reading exactly 12 bytes (any alignment).
inline __m128 Load3(const void* p)
{
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(f, p, 3 * sizeof(float));
    return _mm_loadu_ps(f);
}

// Lanes 0-2, writing exactly 12 bytes (any alignment).
inline void Store3(uint8_t*& out, __m128 v)
{
    float f[4];
    _mm_storeu_ps(f, v);
    Store(out, f, 3 * sizeof(float));
}

// A 3x3 matrix as its columns.
struct Columns
{
    __m128 x, y, z;
};

// The stride counts floats: 4 picks elements 0-2, 4-6 and 8-10 of a 4x4 matrix and skips its
// bottom row, 3 reads a packed 3x3.
inline Columns LoadColumns(const float* m, int columnStride)
{
    return {Load3(m), Load3(m + columnStride), Load3(m + 2 * columnStride)};
}

// Sums the columns weighted by lanes 0-2 of v, so (1, 2, 3) gives x + 2y + 3z. Lane 3 of v is
// never read, which is why LoadVector3 may bring in foreign bytes there.
inline __m128 Multiply(const Columns& m, __m128 v)
{
    const __m128 x = _mm_mul_ps(m.x, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m128 y = _mm_mul_ps(m.y, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 z = _mm_mul_ps(m.z, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
    return _mm_add_ps(_mm_add_ps(x, y), z);
}

// The loop invariants, in locals so the stores through the output pointer
// cannot make the compiler reload them.
struct TransformLocals
{
    Columns position;
    __m128 translation;
    Columns normal;
    Columns direction;
    int32_t normalOffset;
    int32_t tangentOffset;
    uint32_t copyStride;
    uint32_t copySize;
};

// Every vertex but the last loads and stores its 3-float values 16 bytes at
// a time: the extra source bytes lie inside the next vertex, and the extra
// output bytes are overwritten by what follows. The last vertex moves exactly
// its bytes.
template<bool kLast>
inline __m128 LoadVector3(const uint8_t* p)
{
    if constexpr (kLast)
        return Load3(p);
    else
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

template<bool kLast>
inline void StoreVector3(uint8_t*& out, __m128 v)
{
    if constexpr (kLast)
    {
        Store3(out, v);
    }
    else
    {
        // Writes 16 bytes but advances 12, so the next store begins on the 4 surplus bytes.
        _mm_storeu_ps(reinterpret_cast<float*>(out), v);
        out += 12;
    }
}

// Writes one vertex in the order position, normal, filled color, filled texture coordinate, copied
// block, tangent. BuildBatchLayout assigns offsets in this same order, so a change here needs the
// same change there. It advances copy and out; the caller advances in.
template<bool kNormal, bool kTangent, bool kDefaults, bool kLast>
inline void TransformVertex(const BatchTransform& t, const TransformLocals& l, const uint8_t* in, const uint8_t*& copy,
                            uint8_t*& out)
{
    // An affine transform: the matrix's bottom row is not used and there is no divide by w.
    StoreVector3<kLast>(out, _mm_add_ps(Multiply(l.position, LoadVector3<kLast>(in)), l.translation));
    if constexpr (kNormal)
    {
        // The result is not normalized, so scale in the matrix changes the normal's length.
        StoreVector3<kLast>(out, Multiply(l.normal, LoadVector3<kLast>(in + l.normalOffset)));
    }
    else if constexpr (kDefaults)
    {
        // A fill applies only when the source has no normal, so the field is never written twice.
        if (t.fillNormal)
            Store(out, t.defaultNormal, sizeof(t.defaultNormal));
    }
    if constexpr (kDefaults)
    {
        if (t.fillColor)
            Store(out, &t.color, sizeof(t.color));
        if (t.fillTexCoord)
        {
            const float zero[2] = {0.0f, 0.0f};
            Store(out, zero, sizeof(zero));
        }
    }
    if (copy != nullptr)
    {
        Store(out, copy, l.copySize);
        copy += l.copyStride;
    }
    if constexpr (kTangent)
    {
        // A tangent has four floats of its own, so the 16-byte load is exact even for the last
        // vertex.
        const __m128 tangent = _mm_loadu_ps(reinterpret_cast<const float*>(in + l.tangentOffset));
        const __m128 turned = Multiply(l.direction, tangent);
        // (x', y', z', w): lanes 0-1 of the turned tangent, then its z and the source's w.
        const __m128 zw = _mm_shuffle_ps(turned, tangent, _MM_SHUFFLE(3, 3, 2, 2));
        // zw holds (z', z', w, w), so taking its lanes 0 and 2 appends z' and the untouched w to
        // x' and y'.
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(turned, zw, _MM_SHUFFLE(2, 0, 1, 0)));
        out += 16;
    }
    else if constexpr (kDefaults)
    {
        if (t.fillTangent)
            Store(out, t.defaultTangent, sizeof(t.defaultTangent));
    }
}

template<bool kNormal, bool kTangent, bool kDefaults>
void TransformMember(const BatchTransform& t)
{
    const TransformLocals l = {LoadColumns(t.position, 4),
                               Load3(t.position + 12),
                               LoadColumns(t.normal, 3),
                               LoadColumns(t.direction, 3),
                               t.normalOffset,
                               t.tangentOffset,
                               t.copyStride,
                               t.copySize};
    // Needs a count of at least 1, since 0 would wrap to 4294967295; the public function returns
    // early for that. With a count of 1 the loop is skipped and only the exact-size path runs.
    const uint32_t last = t.count - 1;
    const uint32_t sourceStride = t.sourceStride;
    uint8_t* out = t.output;
    const uint8_t* in = t.source;
    const uint8_t* copy = t.copySource;
    for (uint32_t v = 0; v < last; ++v, in += sourceStride)
        TransformVertex<kNormal, kTangent, kDefaults, false>(t, l, in, copy, out);
    TransformVertex<kNormal, kTangent, kDefaults, true>(t, l, in, copy, out);
}

// Indexed by normal | tangent << 1 | defaults << 2.
void (*const kTransformMembers[8])(const BatchTransform&) = {
    &TransformMember<false, false, false>, &TransformMember<true, false, false>, &TransformMember<false, true, false>,
    &TransformMember<true, true, false>,   &TransformMember<false, false, true>, &TransformMember<true, false, true>,
    &TransformMember<false, true, true>,   &TransformMember<true, true, true>,
};
} // namespace

// Works on raw pointers: the caller must provide room for vertexCount packed output vertices, and
// source data that covers every offset passed. A negative normal or tangent offset means the
// source lacks that channel.
void TransformBatchVertices(uint8_t* output, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* source,
                            int32_t normalOffset, int32_t tangentOffset, uint32_t sourceStride,
                            const uint8_t* copySource, uint32_t copyStride, uint32_t copySize, uint32_t flags,
                            uint32_t color)
{
    if (vertexCount == 0)
        return;
    BatchTransform t;
    t.output = output;
    t.count = vertexCount;
    t.source = source;
    t.sourceStride = sourceStride;
    t.normalOffset = normalOffset;
    t.tangentOffset = tangentOffset;
    // A size of 0 is turned into a null pointer, because the loop tests only the pointer.
    t.copySource = copySize != 0 ? copySource : nullptr;
    t.copyStride = copyStride;
    t.copySize = copySize;
    std::memcpy(t.position, matrix.m_Data, sizeof(t.position));
    // Flips negate one diagonal term of the position matrix, here what the source x adds to the
    // output x. Normals, tangents and the default values come from the unflipped matrix.
    if (flags & kBatchFlipX)
        t.position[0] = -t.position[0];
    if (flags & kBatchFlipY)
        t.position[5] = -t.position[5];
    Matrix3x3f direction(matrix);
    std::memcpy(t.direction, direction.m_Data, sizeof(t.direction));
    // The inverse transpose keeps normals perpendicular under uneven scale. With scale (2, 1, 1)
    // the edge (1, 1, 0) becomes (2, 1, 0) and its normal (1, -1, 0) becomes (0.5, -1, 0), dot
    // product 0; the plain matrix would give (2, -1, 0), dot product 3.
    Matrix3x3f normal(matrix);
    if (flags & kBatchInverseTransposeNormals)
        normal.InvertTranspose();
    std::memcpy(t.normal, normal.m_Data, sizeof(t.normal));
    const float s = (flags & kBatchNegativeSign) != 0 ? -1.0f : 1.0f;
    // Elements 6-8 are the third column, so the default is the transformed z axis times the sign.
    for (int r = 0; r < 3; ++r)
        t.defaultNormal[r] = normal.m_Data[6 + r] * s;
    // The default tangent is the transformed x axis, with the sign in w.
    t.defaultTangent[0] = matrix.m_Data[0];
    t.defaultTangent[1] = matrix.m_Data[1];
    t.defaultTangent[2] = matrix.m_Data[2];
    t.defaultTangent[3] = s;
    t.color = color;
    t.fillNormal = (flags & kBatchFillNormal) != 0;
    t.fillColor = (flags & kBatchFillColor) != 0;
    t.fillTexCoord = (flags & kBatchFillTexCoord0) != 0;
    t.fillTangent = (flags & kBatchFillTangent) != 0;
    // Source normals, no tangents and some fill give 1 | 4 = 5, which is TransformMember<true,
    // false, true>. The bit order must match the table.
    const uint32_t member =
        (normalOffset >= 0 ? 1u : 0u) | (tangentOffset >= 0 ? 2u : 0u) | ((flags & kBatchFillMask) != 0 ? 4u : 0u);
    kTransformMembers[member](t);
}

namespace
{
// Ties a fill flag to the channel it supplies, so that requests, missing channels and retries all
// work from one table.
struct FillChannel
{
    uint32_t flag;
    uint32_t channel;
};
// In the order the fills are given up when the layout would not fit.
constexpr FillChannel kFillChannels[] = {
    {kBatchFillNormal, kVertexChannelNormal},
    {kBatchFillColor, kVertexChannelColor},
    {kBatchFillTexCoord0, kVertexChannelTexCoord0},
    {kBatchFillTangent, kVertexChannelTangent},
};

uint32_t ChannelSize(const ChannelInfo& channel)
{
    return channel.dimension * GetVertexFormatSize(channel.format);
}

// Format and dimension must match exactly, since the loops read these channels as raw floats.
bool IsFloatChannel(const ChannelInfo& channel, uint8_t dimension)
{
    return channel.format == kVertexFormatFloat && channel.dimension == dimension;
}

// The destination layout with the fills `fills`; false when a channel would
// start past the one-byte offsets.
bool BuildBatchLayout(const MeshRenderingData& mesh, const BatchVertexLayout& source, uint32_t fills,
                      BatchVertexLayout& result)
{
    result.layout = VertexChannelsInfo();
    uint32_t offset = 0;
    auto place = [&](uint32_t channel, uint8_t format, uint8_t dimension, uint32_t size)
    {
        // Only the start has to fit in a byte: a 16-byte tangent at offset 252 is accepted and
        // brings the stride to 268.
        if (offset > 255)
            return false;
        result.layout.channels[channel] = {0, uint8_t(offset), format, dimension};
        offset += size;
        return true;
    };
    bool fits = place(kVertexChannelPosition, kVertexFormatFloat, 3, 12);
    if (source.normalOffset >= 0 || (fills & kBatchFillNormal))
        fits = fits && place(kVertexChannelNormal, kVertexFormatFloat, 3, 12);
    if (fills & kBatchFillColor)
        fits = fits && place(kVertexChannelColor, kVertexFormatColor, 4, 4);
    if (fills & kBatchFillTexCoord0)
        fits = fits && place(kVertexChannelTexCoord0, kVertexFormatFloat, 2, 8);
    // Copied channels keep their spacing inside the block. They cannot collide with a filled color
    // or texture coordinate, because the caller allows fills only for channels the mesh lacks.
    for (uint32_t c = kVertexChannelColor; c <= kVertexChannelTexCoord3; ++c)
    {
        const ChannelInfo& channel = mesh.layout.channels[c];
        if (channel.dimension == 0)
            continue;
        // Shifts the channel from its place in the source block to the block's new start. If the
        // source block begins at 40 with a channel at 44, and 24 bytes are already placed, the
        // channel lands at 24 + (44 - 40) = 28.
        const uint32_t at = offset + (channel.offset - source.copyOffset);
        if (at > 255)
            return false;
        result.layout.channels[c] = {0, uint8_t(at), channel.format, channel.dimension};
    }
    // The whole block counts, gaps included, because the loop copies it as one run of bytes.
    offset += source.copySize;
    if (source.tangentOffset >= 0 || (fills & kBatchFillTangent))
        fits = fits && place(kVertexChannelTangent, kVertexFormatFloat, 4, 16);
    result.stride = offset;
    return fits;
}
} // namespace

// Both masks hold one bit per channel. A missing channel that has no entry in the fill table
// yields no flag.
uint32_t GetBatchFillFlags(uint32_t shaderChannels, uint32_t meshChannels)
{
    const uint32_t lacking = shaderChannels & ~meshChannels;
    uint32_t flags = 0;
    for (const FillChannel& fill : kFillChannels)
        if (lacking & (1u << fill.channel))
            flags |= fill.flag;
    return flags;
}

// A mesh that cannot be batched yields a default layout, which the caller recognizes by its stride
// of 0. Otherwise the result holds source offsets for reading together with the destination layout
// and stride.
BatchVertexLayout GetBatchVertexLayout(const MeshRenderingData& mesh, uint32_t flags)
{
    BatchVertexLayout source;
    const ChannelInfo* channels = mesh.layout.channels;
    // Every present channel lies in the one stream, inside the vertex.
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        if (channels[c].dimension != 0 &&
            (channels[c].stream != 0 || channels[c].offset + ChannelSize(channels[c]) > mesh.stride))
            return BatchVertexLayout();
    const ChannelInfo& position = channels[kVertexChannelPosition];
    const ChannelInfo& normal = channels[kVertexChannelNormal];
    const ChannelInfo& tangent = channels[kVertexChannelTangent];
    // The loops read the position at the start of each vertex without adding an offset, so it must
    // lie at 0.
    if (!IsFloatChannel(position, 3) || position.offset != 0)
        return BatchVertexLayout();
    if (normal.dimension != 0)
    {
        if (!IsFloatChannel(normal, 3))
            return BatchVertexLayout();
        source.normalOffset = normal.offset;
    }
    if (tangent.dimension != 0)
    {
        if (!IsFloatChannel(tangent, 4))
            return BatchVertexLayout();
        source.tangentOffset = tangent.offset;
    }
    // Finds the smallest byte range that spans the color and texture coordinate channels. Whatever
    // lies between them is copied along; UINT32_MAX left in begin means there are none.
    uint32_t begin = UINT32_MAX;
    uint32_t end = 0;
    for (uint32_t c = kVertexChannelColor; c <= kVertexChannelTexCoord3; ++c)
    {
        if (channels[c].dimension == 0)
            continue;
        begin = std::min<uint32_t>(begin, channels[c].offset);
        end = std::max<uint32_t>(end, channels[c].offset + ChannelSize(channels[c]));
    }
    if (begin != UINT32_MAX)
    {
        source.copyOffset = begin;
        source.copySize = end - begin;
    }
    // The other pieces are 4, 8, 12 or 16 bytes long, so this test keeps the stride and the
    // tangent's offset multiples of 4. A block of 6 bytes is refused.
    if (source.copySize % 4 != 0)
        return BatchVertexLayout();

    // Requests for channels the mesh already has are dropped, so no channel is placed twice.
    uint32_t fills = 0;
    for (const FillChannel& fill : kFillChannels)
        if ((flags & fill.flag) && channels[fill.channel].dimension == 0)
            fills |= fill.flag;
    // Tries all fills first, then gives them up from the end of the table: tangent, texture
    // coordinate, color, normal. At -1 none are left, and a layout that still does not fit is
    // refused.
    for (int drop = 3;; --drop)
    {
        // Each try starts from a fresh copy, which carries the source offsets into the result.
        BatchVertexLayout result = source;
        if (BuildBatchLayout(mesh, source, fills, result))
        {
            // Reports the fills that remained, which can be fewer than the flags asked for.
            result.fillFlags = fills;
            return result;
        }
        if (drop < 0)
            return BatchVertexLayout();
        fills &= ~kFillChannels[drop].flag;
    }
}

bool TransformBatchVertices(const Matrix4x4f& matrix, const MeshRenderingData& mesh, uint32_t first, uint32_t count,
                            uint8_t* destination, uint32_t flags, uint32_t color)
{
    // The destination must hold count times the stride that GetBatchVertexLayout returns for the
    // same mesh and flags.
    const BatchVertexLayout target = GetBatchVertexLayout(mesh, flags);
    // The sum is taken in 64 bits, since first 4294967295 plus count 2 would wrap to 1. The size
    // test refuses meshes whose vertices are not in memory.
    if (target.stride == 0 || uint64_t(first) + count > mesh.vertexCount ||
        uint64_t(mesh.vertexCount) * mesh.stride > mesh.vertices.size())
        return false;
    // An empty range inside the mesh succeeds and leaves the destination untouched.
    if (count == 0)
        return true;
    const uint8_t* source = mesh.vertices.data() + size_t(first) * mesh.stride;
    // The caller's fill bits are replaced by the accepted ones. A fill that was given up would
    // otherwise still be written and push every later field off its offset. The copied block lies
    // inside the source vertex, so it advances by the mesh's stride.
    TransformBatchVertices(destination, matrix, count, source, target.normalOffset, target.tangentOffset, mesh.stride,
                           target.copySize != 0 ? source + target.copyOffset : nullptr, mesh.stride, target.copySize,
                           (flags & ~kBatchFillMask) | target.fillFlags, color);
    return true;
}

// --- the snapshot of a Mesh ------------------------------------------------------------------

namespace
{
template<class T>
void Acquire(T* object)
{
    // Relaxed order is enough to add a reference, because the caller already has one that keeps
    // the object alive.
    if (object != nullptr)
        __atomic_add_fetch(&object->refCount, 1, __ATOMIC_RELAXED);
}

// Drops one reference; the last holder destroys the record where it stands
// (a frame may end after the mesh rebuilt or destroyed its records).
void Drop(GfxRefCountedObject* object)
{
    // Acquire-release order makes the other holders' earlier writes visible to the thread that
    // deletes. Null is accepted, so optional records need no test.
    if (object != nullptr && __atomic_sub_fetch(&object->refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(object, static_cast<MemoryLabel>(object->memoryLabel));
}

void AppendStreams(const MeshBuffers& buffers, MeshDrawBuffers& out)
{
    for (const VertexStreamSource& slot : buffers.vertexBuffers)
    {
        // Stops at the first empty slot, so buffers behind a gap are not taken. New streams go
        // after those already in out, up to the slot limit.
        if (slot.buffer == nullptr || out.vertexBufferCount >= kMeshVertexBufferSlots)
            break;
        out.vertexBuffers[out.vertexBufferCount++] = slot;
    }
}
} // namespace

MeshRenderingData::MeshRenderingData(Mesh& mesh, Mesh* additionalStreams, int32_t id, GfxBufferHolder* firstStream,
                                     GfxBufferHolder* colorStream)
    : MeshRenderingData()
{
    // The destructor drops one reference for each record obtained here. The two stream holders
    // arrive as plain pointers and are counted explicitly below.
    sharedData = mesh.AcquireSharedMeshData();
    buffers = mesh.AcquireMeshBuffers();
    if (additionalStreams != nullptr)
    {
        additionalSharedData = additionalStreams->AcquireSharedMeshData();
        additionalBuffers = additionalStreams->AcquireMeshBuffers();
    }
    instanceID = id;
    firstStreamHolder = firstStream;
    colorStreamHolder = colorStream;
    Acquire(firstStreamHolder);
    Acquire(colorStreamHolder);

    // The fields the single-stream readers look at.
    const VertexData& vertexData = sharedData->m_VertexData;
    // These fields describe stream 0 of the main mesh only; the additional streams show up just in
    // hasExtraStreams.
    layout = vertexData.GetChannels();
    stride = vertexData.GetStream(0).stride;
    vertexCount = vertexData.GetVertexCount();
    vertexBuffer = buffers->vertexBuffers[0].buffer;
    indexBuffer = buffers->indexBuffer;
    // The vertex bytes are not brought over, so readers must use the device buffer.
    cpuReadable = false;
    hasExtraStreams = additionalStreams != nullptr || colorStream != nullptr;
    for (const SubMesh& submesh : sharedData->m_SubMeshes)
    {
        SubMeshRecord record;
        record.firstByte = submesh.firstByte;
        record.indexCount = submesh.indexCount;
        record.topology = submesh.topology;
        record.firstVertex = submesh.firstVertex;
        record.vertexCount = submesh.vertexCount;
        // Both index ranges are kept, the submesh's own and its triangle list.
        record.triangleFirstByte = submesh.triangleListFirstByte;
        record.triangleIndexCount = submesh.triangleListIndexCount;
        subMeshes.push_back(record);
    }
}

// The base is default-constructed rather than copied, so the new object does not inherit the
// other's reference count.
MeshRenderingData::MeshRenderingData(const MeshRenderingData& other)
    : GfxRefCountedObject(), layout(other.layout), stride(other.stride), vertexCount(other.vertexCount),
      vertices(other.vertices), indices(other.indices), subMeshes(other.subMeshes), vertexBuffer(other.vertexBuffer),
      indexBuffer(other.indexBuffer), cpuReadable(other.cpuReadable), hasExtraStreams(other.hasExtraStreams),
      sharedData(other.sharedData), additionalSharedData(other.additionalSharedData), buffers(other.buffers),
      additionalBuffers(other.additionalBuffers), instanceID(other.instanceID),
      firstStreamHolder(other.firstStreamHolder), colorStreamHolder(other.colorStreamHolder)
{
    memoryLabel = other.memoryLabel;
    // The record pointers were copied raw; without these calls the two destructors would drop the
    // same references twice.
    Acquire(sharedData);
    Acquire(additionalSharedData);
    Acquire(buffers);
    Acquire(additionalBuffers);
    Acquire(firstStreamHolder);
    Acquire(colorStreamHolder);
}

MeshRenderingData::~MeshRenderingData()
{
    Drop(sharedData);
    Drop(additionalSharedData);
    Drop(buffers);
    Drop(additionalBuffers);
    Drop(firstStreamHolder);
    Drop(colorStreamHolder);
}

// Fills slots in a fixed order: mesh streams, additional streams, color stream, then defaults for
// missing channels. Whenever it returns false, out has been reset and holds no buffers.
bool MeshRenderingData::GetVertexBuffers(uint32_t channelsNeeded, MeshDrawBuffers& out, bool withoutDeclaration,
                                         bool withColorStream) const
{
    out = MeshDrawBuffers();
    if (sharedData == nullptr || buffers == nullptr || buffers->format == nullptr ||
        sharedData->m_VertexData.GetVertexCount() == 0)
        return false;
    // Leaving out the declaration leaves out the index buffer as well.
    if (!withoutDeclaration)
        out.indexBuffer = buffers->indexBuffer;
    AppendStreams(*buffers, out);
    if (firstStreamHolder != nullptr)
    {
        // Only the buffer of slot 0 is replaced; its stride stays. The maximum below makes the
        // slot count even when the mesh brought no stream.
        out.vertexBuffers[0].buffer = firstStreamHolder->buffer;
        out.vertexBufferCount = std::max(out.vertexBufferCount, 1u);
    }
    const VertexChannelsInfo* additionalLayout = nullptr;
    if (additionalBuffers != nullptr)
    {
        const uint32_t before = out.vertexBufferCount;
        AppendStreams(*additionalBuffers, out);
        // The additional layout counts only if at least one of its streams found a slot; otherwise
        // the declaration would describe buffers that are not bound.
        if (out.vertexBufferCount > before && additionalBuffers->format != nullptr)
            additionalLayout = &additionalBuffers->format->GetLayout();
    }
    uint32_t needed = channelsNeeded;
    uint32_t present = sharedData->m_VertexData.GetChannelMask();
    if (additionalLayout != nullptr && additionalSharedData != nullptr)
        present |= additionalSharedData->m_VertexData.GetChannelMask();
    // With all slots taken the color stream is left out, and the masks stay as they were.
    if (withColorStream && colorStreamHolder != nullptr && out.vertexBufferCount < kMeshVertexBufferSlots)
    {
        out.vertexBuffers[out.vertexBufferCount].buffer = colorStreamHolder->buffer;
        out.vertexBuffers[out.vertexBufferCount].stride = out.vertexBuffers[0].stride;
        ++out.vertexBufferCount;
        // The color bit goes into both masks: needed, so the declaration asks for it, and present,
        // so it does not count as missing.
        needed |= 1u << kVertexChannelColor;
        present |= 1u << kVertexChannelColor;
    }
    if (!withoutDeclaration)
    {
        // Without a device no default streams are added, but the declaration is still looked up.
        if (GetGfxDevicePointer() != nullptr)
            out.vertexBufferCount = AddDefaultVertexStreams(GetGfxDevice(), out.vertexBuffers, out.vertexBufferCount,
                                                            sharedData->m_VertexData.GetVertexCount(), needed, present);
        out.declaration = buffers->format->GetVertexDeclaration(needed, additionalLayout, false);
    }
    return out.indexBuffer != nullptr || out.vertexBufferCount != 0;
}

bool MeshRenderingData::GetSubMeshDrawParams(uint32_t channelsNeeded, uint32_t submesh, MeshDrawBuffers& out,
                                             MeshDrawRange& range, bool withoutDeclaration) const
{
    range = MeshDrawRange();
    if (!GetVertexBuffers(channelsNeeded, out, withoutDeclaration, false))
        return false;
    const dynamic_array<SubMesh>& list = sharedData->m_SubMeshes;
    // A mesh without submeshes still succeeds, with the default range. Leaving here also keeps
    // size() - 1 below from wrapping.
    if (list.empty())
        return true;
    // An index past the end uses the last submesh: 7 out of 3 submeshes reads entry 2.
    const SubMesh& sub = list[std::min(submesh, list.size() - 1)];
    const bool tessellation = GetGfxDevicePointer() != nullptr && IsTessellationActive(GetGfxDevice());
    range.topology = sub.topology;
    range.firstByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    // Quads are drawn from their triangle list unless tessellation is active, and strips only when
    // it is. In both cases topology, first byte and index count must change together, while the
    // vertex range stays the submesh's own.
    if ((sub.topology == kPrimitiveQuads && !tessellation) || (sub.topology == kPrimitiveTriangleStrip && tessellation))
    {
        range.topology = kPrimitiveTriangles;
        range.firstByte = sub.triangleListFirstByte;
        range.indexCount = sub.triangleListIndexCount;
    }
    return true;
}
