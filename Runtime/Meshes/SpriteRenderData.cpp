/*
 * Keeps a sprite's mesh as reference-counted CPU data and builds reference-counted device buffers
 * from it on demand. The mesh can come from a plain quad, from traced or given outlines, from
 * vertices and indices passed in, or from serialized data. Code that edits it first makes the CPU
 * data unshared, then raises uvDirty if positions changed, and buffersDirty. UpdateUVs() derives
 * texture coordinates from the positions through uvTransform and raises buffersDirty again, so it
 * has to run before CreateGpuBuffers(). IsRenderingDataReady() holds once both flags are clear and
 * a device buffer exists.
 */
#include "Runtime/Meshes/SpriteRenderData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int32_t kSpriteBufferTargetVertex = 1;
constexpr int32_t kSpriteBufferTargetIndex = 2;
constexpr uint32_t kSpriteChannels = (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0);

// n vertices with exactly the position and first texture coordinate.
void ResizeSpriteVertices(SharedMeshData& data, uint32_t count)
{
    VertexData& vertices = data.m_VertexData;
    const uint32_t current = vertices.GetChannelMask();
    // The two masks are the channels to add and the channels to drop. If the data now has the
    // position and one foreign channel, the first mask is the texture coordinate alone and the
    // second the foreign channel alone.
    vertices.Resize(count, kSpriteChannels & ~current, current & ~kSpriteChannels, kVertexStreamsSingle,
                    kDefaultChannelFormats);
}

void ResizeSpriteIndices(SharedMeshData& data, uint32_t count)
{
    // The buffer is counted in bytes, two per index: 6 indices take 12 bytes. The bytes are
    // uninitialized, so the caller must fill them all.
    data.m_IndexBuffer.resize_uninitialized(count * 2);
}

// Replaces whatever submeshes there were by one triangle list from the first index and vertex on.
// The counts must match the buffers, or FindMeshFault() reports the mesh.
void SetSingleSubMesh(SharedMeshData& data, uint32_t indexCount, uint32_t vertexCount)
{
    data.m_SubMeshes.clear();
    SubMesh& submesh = data.m_SubMeshes.emplace_back();
    submesh.firstByte = 0;
    submesh.indexCount = indexCount;
    submesh.topology = kPrimitiveTriangles;
    submesh.firstVertex = 0;
    submesh.vertexCount = vertexCount;
}

void SetPosition(SharedMeshData& data, uint32_t index, const Vector3f& position)
{
    StridedPointer at = data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, index);
    // Copied as bytes because the vertex data is an untyped, strided block; the other channels of
    // the vertex are left as they are.
    std::memcpy(at.address, &position, sizeof(position));
}
} // namespace

// Grows the rectangle outwards to whole pixels, then cuts it to the texture. A far edge may
// overshoot by up to one pixel: with a texture 64 wide, x = 0.5 and width = 63.7 end at 64.2,
// which rounds up to 65, is still accepted and is clamped to 64. The negated comparisons also send
// NaN to the outside branch, as any comparison with NaN is false.
SpritePixelRect CalculateSpritePixelRect(int32_t textureWidth, int32_t textureHeight, const Rectf& rect)
{
    SpritePixelRect r;
    const double x0 = std::floor(double(rect.x));
    const double y0 = std::floor(double(rect.y));
    const double x1 = std::ceil(double(rect.x) + rect.width);
    const double y1 = std::ceil(double(rect.y) + rect.height);
    // Compared in double: a huge or non-finite rectangle is outside, never
    // an overflowing integer.
    if (!(x0 >= 0.0) || !(y0 >= 0.0) || !(x1 <= double(textureWidth) + 1.0) || !(y1 <= double(textureHeight) + 1.0))
    {
        r.outside = true;
        return r;
    }
    r.x0 = int32_t(x0);
    r.y0 = int32_t(y0);
    r.x1 = std::min(int32_t(x1), textureWidth);
    r.y1 = std::min(int32_t(y1), textureHeight);
    return r;
}

SpriteRenderData::SpriteRenderData() : m_MeshData(SharedMeshData::Create(kMemSprites)) {}

// Assignment runs Clear() on this new object, so m_MeshData and m_Buffers must already be null
// from their declarations by then.
SpriteRenderData::SpriteRenderData(const SpriteRenderData& other)
{
    *this = other;
}

// The copy shares the mesh data by reference, which is why editing methods unshare it before they
// write. Device buffers are not shared: the copy drops its own and sets buffersDirty to build new
// ones. uvDirty is taken over as it is, since the shared data holds the same texture coordinates.
SpriteRenderData& SpriteRenderData::operator=(const SpriteRenderData& other)
{
    if (this == &other)
        return *this;
    SharedMeshData* mesh = other.AcquireMeshData();
    Clear();
    m_MeshData = mesh;
    texture = other.texture;
    alphaTexture = other.alphaTexture;
    textureRect = other.textureRect;
    textureRectOffset = other.textureRectOffset;
    atlasRectOffset = other.atlasRectOffset;
    uvTransform = other.uvTransform;
    settingsRaw = other.settingsRaw;
    uvDirty = other.uvDirty;
    buffersDirty = true;
    return *this;
}

SpriteRenderData::~SpriteRenderData()
{
    Clear();
}

// Leaves the object without mesh data, a state the other methods accept: AcquireMeshData() returns
// null and UnshareMeshData() creates fresh data. The dirty flags are not touched here.
void SpriteRenderData::Clear()
{
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = nullptr;
    ReleaseGpuBuffers();
}

// --- device buffers --------------------------------------------------------------------------

void ReleaseSpriteMeshBuffers(MeshBuffers* buffers)
{
    // Only the call that brings the count to zero deletes. The acquire-release order makes what
    // other threads did with the buffers before their release visible to the deleting thread. The
    // memory label is read from the object itself, so the caller need not know it.
    if (buffers != nullptr && __atomic_sub_fetch(&buffers->refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(buffers, static_cast<MemoryLabel>(buffers->memoryLabel));
}

void SpriteRenderData::ReleaseGpuBuffers()
{
    ReleaseSpriteMeshBuffers(m_Buffers);
    m_Buffers = nullptr;
}

// The caller owns the added reference and must give it back through ReleaseSpriteMeshBuffers().
// While it is held, this object moves to a new set instead of changing the acquired one. Returns
// null if no buffers exist.
MeshBuffers* SpriteRenderData::AcquireGpuBuffers() const
{
    if (m_Buffers != nullptr)
        m_Buffers->AddRef();
    return m_Buffers;
}

void SpriteRenderData::UnshareGpuBuffers()
{
    // A count of 1 means that this object is the sole holder and may change the set in place. With
    // a count of 2, the release below brings it to 1, the other holder keeps the old buffers, and
    // this object continues with an empty set.
    if (m_Buffers != nullptr && __atomic_load_n(&m_Buffers->refCount, __ATOMIC_ACQUIRE) == 1)
        return;
    ReleaseGpuBuffers();
    m_Buffers = ORVEX_NEW_ALIGNED(MeshBuffers, kMemVertexData, 16, kMemVertexData);
}

// Unsharing first also guarantees that m_Buffers is not null for ReleaseAll(), and keeps buffers
// alive that were acquired elsewhere.
void SpriteRenderData::InvalidateGpuBuffers()
{
    UnshareGpuBuffers();
    m_Buffers->ReleaseAll();
    uvDirty = true;
    buffersDirty = true;
}

// Clean flags are not enough: after CreateGpuBuffers() has run on an empty mesh both can be clear
// with no buffer created, and the result is then false.
bool SpriteRenderData::IsRenderingDataReady() const
{
    if (uvDirty || buffersDirty || m_Buffers == nullptr)
        return false;
    if (m_Buffers->indexBuffer != nullptr)
        return true;
    for (const VertexStreamSource& stream : m_Buffers->vertexBuffers)
        if (stream.buffer != nullptr)
            return true;
    return false;
}

// Uploads the mesh data as it stands and does not look at uvDirty, so stale texture coordinates
// would be uploaded as they are.
void SpriteRenderData::CreateGpuBuffers()
{
    // Without a device (tools, tests of the data alone) the flag stays set.
    if (!buffersDirty || GetGfxDevicePointer() == nullptr)
        return;
    UnshareGpuBuffers();
    MeshBuffers& buffers = *m_Buffers;
    // An unshared set may still hold the buffers of the previous upload; they go before new ones
    // are stored in the slots.
    buffers.ReleaseAll();
    GfxDevice& device = GetGfxDevice();
    // The extra reference keeps the data alive during the upload and is returned by the Release()
    // below.
    SharedMeshData* mesh = AcquireMeshData();
    if (mesh != nullptr)
    {
        const VertexData& vertices = mesh->m_VertexData;
        const uint32_t count = vertices.GetVertexCount();
        for (uint32_t s = 0; s < kMeshVertexBufferSlots; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            if (stream.channelMask == 0 || count == 0 || vertices.GetDataPtr() == nullptr)
                continue;
            // A stream that does not lie inside the vertex bytes gets no buffer.
            const uint64_t size = uint64_t(stream.stride) * count;
            // Summed in 64 bits so that a large offset or stride cannot wrap past the check; the
            // upper limit is there because the descriptor's size is a signed 32-bit value.
            if (uint64_t(stream.offset) + size > vertices.GetDataSize() || size > INT32_MAX)
                continue;
            GfxBufferDesc desc;
            desc.size = int32_t(size);
            desc.target = kSpriteBufferTargetVertex;
            VertexStreamSource& slot = buffers.vertexBuffers[s];
            slot.buffer = device.CreateBuffer(desc, vertices.GetDataPtr() + stream.offset, 0);
            if (slot.buffer != nullptr)
                device.SetBufferName(slot.buffer, "Sprite-Mesh-VB");
            slot.stride = stream.stride;
        }
        buffers.format = GetMeshVertexFormatManager().GetVertexFormat(vertices.GetChannels());
        // Clearing the lowest bit drops a trailing half index: 7 bytes become 6.
        const uint32_t indexBytes = mesh->m_IndexBuffer.size() & ~1u;
        if (indexBytes >= 2 && indexBytes <= INT32_MAX)
        {
            GfxBufferDesc desc;
            desc.size = int32_t(indexBytes);
            desc.target = kSpriteBufferTargetIndex;
            buffers.indexBuffer = device.CreateBuffer(desc, mesh->m_IndexBuffer.data(), 0);
            if (buffers.indexBuffer != nullptr)
                device.SetBufferName(buffers.indexBuffer, "Sprite-Mesh-IB");
        }
        mesh->Release();
    }
    // Cleared for a null or empty mesh too, so that the work is not repeated on the next call.
    buffersDirty = false;
}

// The caller must Release() the result if it is not null.
SharedMeshData* SpriteRenderData::AcquireMeshData() const
{
    if (m_MeshData != nullptr)
        m_MeshData->AddRef();
    return m_MeshData;
}

// Called before any write to the mesh data; m_MeshData is replaced if needed, so pointers into the
// data must be taken afterwards. The leading :: picks the free function, which the member of the
// same name would hide.
void SpriteRenderData::UnshareMeshData()
{
    if (m_MeshData == nullptr)
        m_MeshData = SharedMeshData::Create(kMemSprites);
    else
        ::UnshareMeshData(m_MeshData);
}

// The caller must release the returned reference. No dirty flag is raised here, so writing through
// the result does not by itself cause a new upload.
SharedMeshData* SpriteRenderData::AcquireUniqueMeshData()
{
    UnshareMeshData();
    return AcquireMeshData();
}

void SpriteRenderData::ResetMesh()
{
    Clear();
    m_MeshData = SharedMeshData::Create(kMemSprites);
    uvDirty = true;
    buffersDirty = true;
}

// Returns null for a consistent mesh, and also if there is none; otherwise a text naming the first
// fault found. The checks build on each other: the range test of a submesh is what keeps the index
// reads after it inside the buffer.
const char* SpriteRenderData::FindMeshFault() const
{
    if (m_MeshData == nullptr)
        return nullptr;
    const SharedMeshData& data = *m_MeshData;
    const uint64_t vertexCount = data.m_VertexData.GetVertexCount();
    const uint64_t indexBytes = data.m_IndexBuffer.size();
    // With at most 65535 vertices the highest valid index is 65534, so the index 65535 never
    // passes.
    if (vertexCount > 65535)
        return "more vertices than a sprite mesh may have";
    if ((indexBytes & 1) != 0)
        return "an odd number of index bytes";
    const uint8_t* indices = data.m_IndexBuffer.data();
    for (const SubMesh& submesh : data.m_SubMeshes)
    {
        if (submesh.topology < kPrimitiveTriangles || submesh.topology > kPrimitivePoints)
            return "a submesh of an unknown topology";
        // With 12 index bytes, a submesh at byte 6 with 3 indices ends at 12 and passes; with 4 it
        // would end at 14. The 64-bit sum cannot wrap.
        if ((submesh.firstByte & 1) != 0 || uint64_t(submesh.firstByte) + 2 * uint64_t(submesh.indexCount) > indexBytes)
            return "a submesh past the index data";
        if (uint64_t(submesh.firstVertex) + uint64_t(submesh.vertexCount) > vertexCount)
            return "a submesh past the vertices";
        for (uint64_t k = 0; k < submesh.indexCount; ++k)
        {
            uint16_t index;
            std::memcpy(&index, indices + submesh.firstByte + 2 * k, 2);
            // Measured against the whole mesh, not against the submesh's own firstVertex and
            // vertexCount.
            if (index >= vertexCount)
                return "an index past the vertices";
        }
    }
    return nullptr;
}

// Reading and writing share this one sequence, so the order of the calls is the layout of the
// data; moving, adding or removing one changes what can be read back.
template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    // Reading overwrites the data in place, so it must not be shared with a copy of this sprite.
    // Writing only needs it to exist.
    if constexpr (TransferFunction::IsReading())
        UnshareMeshData();
    else if (m_MeshData == nullptr)
        m_MeshData = SharedMeshData::Create(kMemSprites);
    SharedMeshData& data = *m_MeshData;
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(data.m_SubMeshes, "m_SubMeshes");
    transfer.Transfer(data.m_IndexBuffer, "m_IndexBuffer");
    // The index buffer is transferred as plain bytes, so the transfer cannot know that pairs of
    // them form 16-bit values. After a read from the other byte order each pair is swapped here:
    // the bytes 1, 0 become 0, 1.
    const bool swapped = transfer.HasFlag(kTransferSwapBytes);
    if constexpr (TransferFunction::IsReading())
        if (swapped)
            for (uint32_t i = 0; i + 1 < data.m_IndexBuffer.size(); i += 2)
                std::swap(data.m_IndexBuffer[i], data.m_IndexBuffer[i + 1]);
    transfer.Align();
    transfer.Transfer(data.m_VertexData, "m_VertexData");
    if constexpr (TransferFunction::IsReading())
        if (swapped)
            data.m_VertexData.SwapEndianess();
    transfer.Align();
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(atlasRectOffset, "atlasRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
    if constexpr (TransferFunction::IsReading())
    {
        // The device buffers and texture coordinates belong to the state before the read, so both
        // are rebuilt.
        uvDirty = true;
        buffersDirty = true;
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(SpriteRenderData)

void SpriteRenderData::GenerateRectMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits)
{
    const float hw = rect.width * 0.5f;
    const float hh = rect.height * 0.5f;
    const float ppu = pixelsToUnits;
    // Maps a position back to texture pixels as position * x + y, and likewise with z and w. With
    // rect.x = 10, width = 20, offset.x = 5 and 100 pixels per unit, y is 25; the left edge lies
    // at (-10 - 5) / 100 = -0.15, and -0.15 * 100 + 25 gives 10, the rectangle's left edge.
    uvTransform = Vector4f(ppu, rect.x + hw + offset.x, ppu, rect.y + hh + offset.y);
    UnshareMeshData();
    SharedMeshData& data = *m_MeshData;
    ResizeSpriteVertices(data, 4);
    ResizeSpriteIndices(data, 6);
    // The corners go top left, top right, bottom left, bottom right. The index list below relies
    // on this order to wind both triangles clockwise with y upwards.
    SetPosition(data, 0, Vector3f((-hw - offset.x) / ppu, (hh - offset.y) / ppu, 0.0f));
    SetPosition(data, 1, Vector3f((hw - offset.x) / ppu, (hh - offset.y) / ppu, 0.0f));
    SetPosition(data, 2, Vector3f((-hw - offset.x) / ppu, (-hh - offset.y) / ppu, 0.0f));
    SetPosition(data, 3, Vector3f((hw - offset.x) / ppu, (-hh - offset.y) / ppu, 0.0f));
    // Only placeholders: the real texture coordinates need the texture's size and are written by
    // UpdateUVs().
    data.m_VertexData.FillDefaults(0, 4, 1u << kVertexChannelTexCoord0);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data.m_IndexBuffer.data(), indices, sizeof(indices));
    SetSingleSubMesh(data, 6, 4);
    uvDirty = true;
    buffersDirty = true;
}

void SpriteRenderData::GenerateTightMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits, float detail,
                                         uint8_t extrude, Rectf& outBounds, bool isPolygon, Polygon2D* outline)
{
    // The generator writes straight into m_MeshData, so the data must exist and be unshared before
    // the call. The generator can also return early, for instance without a texture, and then the
    // previous mesh stays.
    UnshareMeshData();
    GenerateSpriteOutlineMesh(texture.Resolve(), pixelsToUnits, rect, offset, detail, 0, true, extrude, true,
                              !isPolygon, outline, m_MeshData, &outBounds, &uvTransform);
    uvDirty = true;
    buffersDirty = true;
}

void SpriteRenderData::SetVertices(const Vector2f* points, uint32_t count, const Vector2f& pivot,
                                   const Vector2f& rectSize, float pixelsToUnits)
{
    UnshareMeshData();
    SharedMeshData& data = *m_MeshData;
    // Points are in pixels from the rectangle's corner, and the pivot is a fraction of its size.
    // With a pivot of 0.5, a size of 100 and 100 pixels per unit, x = 100 becomes (100 - 50) / 100
    // = 0.5. uvTransform is not changed, so it must already suit these positions.
    ResizeSpriteVertices(data, count);
    for (uint32_t i = 0; i < count; ++i)
        SetPosition(data, i,
                    Vector3f((points[i].x - pivot.x * rectSize.x) / pixelsToUnits,
                             (points[i].y - pivot.y * rectSize.y) / pixelsToUnits, 0.0f));
    if (data.m_SubMeshes.size() > 0)
        data.m_SubMeshes[0].vertexCount = count;
    uvDirty = true;
    buffersDirty = true;
}

// The indices are not checked against the vertices, so the mesh may be inconsistent between a
// SetVertices() and the matching SetIndices(). uvDirty stays as it is, since texture coordinates
// depend on positions alone.
void SpriteRenderData::SetIndices(const uint16_t* indices, uint32_t count)
{
    UnshareMeshData();
    SharedMeshData& data = *m_MeshData;
    ResizeSpriteIndices(data, count);
    if (count > 0)
        std::memcpy(data.m_IndexBuffer.data(), indices, size_t(count) * 2);
    if (data.m_SubMeshes.size() > 0)
        data.m_SubMeshes[0].indexCount = count;
    buffersDirty = true;
}

void CalculateSpriteUVs(uint8_t* uv, uint32_t uvStride, const uint8_t* uvEnd, const uint8_t* position,
                        uint32_t positionStride, int32_t textureWidth, int32_t textureHeight, const Vector2f& pivot,
                        const Rectf& rect, const Vector4f& uvT, const Rectf& textureRect,
                        const Vector2f& textureRectOffset, uint32_t rotation)
{
    // On these inputs the texture coordinates are left unwritten. Otherwise uvStride must not be
    // zero, as the loop ends only when uv reaches uvEnd, and there must be a position for each
    // coordinate written.
    if (rotation > 4 || textureWidth <= 0 || textureHeight <= 0)
        return;
    const float w = float(textureWidth);
    const float h = float(textureHeight);
    // The right edge, in pixels, of the area to mirror within. With uvT.y = 20, rect.width = 20,
    // pivot.x = 0.5, textureRect.width = 16 and an offset of 2 it is 20 - 10 + 16 + 2 = 28; the
    // left edge is then 12. For a texture 64 wide this gives uMax = 0.4375 and uMin = 0.1875.
    const float right = uvT.y - rect.width * pivot.x + textureRect.width + textureRectOffset.x;
    const float top = uvT.w - pivot.y * rect.height + textureRect.height + textureRectOffset.y;
    const float uMax = right / w;
    const float uMin = (right - textureRect.width) / w;
    const float vMax = top / h;
    const float vMin = (top - textureRect.height) / h;
    for (; uv < uvEnd; uv += uvStride, position += positionStride)
    {
        float p[2];
        std::memcpy(p, position, sizeof(p));
        float u = (uvT.x * p[0] + uvT.y) / w;
        float v = (uvT.z * p[1] + uvT.w) / h;
        // Mirrors within the area, so that the two edges trade places: u = uMin yields uMax.
        // Rotation 3 takes this branch and the next, which together make a half turn.
        if (rotation == 1 || rotation == 3)
            u = uMax - u + uMin;
        if (rotation == 2 || rotation == 3)
            v = vMax - v + vMin;
        if (rotation == 4)
        {
            // A quarter turn exchanges the axes: u is computed from the y position and v from the
            // x position, replacing the values above.
            u = (uvT.x * p[1] + uvT.y) / w;
            v = (uvT.z * p[0] + uvT.w) / h;
        }
        const float out[2] = {u, v};
        std::memcpy(uv, out, sizeof(out));
    }
}

void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect)
{
    if (!uvDirty && !force)
        return;
    // Without a texture there is no size to divide by; returning before the flag is cleared lets a
    // later call try again.
    Texture2D* tex = texture.Resolve();
    if (tex == nullptr)
        return;
    // Must come before the channel pointers are taken, because it may replace the data they point
    // into.
    UnshareMeshData();
    VertexData& vertices = m_MeshData->m_VertexData;
    if (vertices.HasChannel(kVertexChannelPosition) && vertices.HasChannel(kVertexChannelTexCoord0) &&
        vertices.GetVertexCount() > 0)
    {
        const StridedPointer position = vertices.GetChannelDataPointer(kVertexChannelPosition);
        const StridedPointer uvs = vertices.GetChannelDataPointer(kVertexChannelTexCoord0);
        // The address of the vertex one past the last, used as the loop's end and not written to.
        const uint8_t* uvEnd =
            vertices.GetChannelDataPointer(kVertexChannelTexCoord0, vertices.GetVertexCount()).address;
        CalculateSpriteUVs(uvs.address, uvs.stride, uvEnd, position.address, position.stride, tex->GetGPUWidth(),
                           tex->GetGPUHeight(), pivot, spriteRect, uvTransform, textureRect, textureRectOffset,
                           GetPackingRotation());
    }
    uvDirty = false;
    // The new coordinates exist only in the CPU data so far; this makes CreateGpuBuffers() upload
    // them.
    buffersDirty = true;
}

// Outlines come from the paths of a non-empty outline argument, or else are traced from the
// texture's pixels, in which case an empty outline argument receives them. Both ways yield points
// in pixels of the block, which are then tessellated into the mesh. The outputs are optional, and
// the early returns leave mesh and outBounds as they were.
void GenerateSpriteOutlineMesh(Texture2D* texture, float pixelsToUnits, const Rectf& rect, const Vector2f& offset,
                               float detail, uint8_t alphaTolerance, bool holeDetection, uint32_t extrude,
                               bool simplify, bool round, Polygon2D* outline, SharedMeshData* mesh, Rectf* outBounds,
                               Vector4f* outUVTransform)
{
    if (texture == nullptr)
        return;
    const int32_t textureWidth = texture->GetDataWidth();
    const int32_t textureHeight = texture->GetDataHeight();
    const SpritePixelRect block = CalculateSpritePixelRect(textureWidth, textureHeight, rect);
    if (block.outside)
        return;
    const int32_t w = block.x1 - block.x0;
    const int32_t h = block.y1 - block.y0;
    // The sprite's origin in block pixels. For a rectangle at x = 10, 20 wide, with no offset, cx
    // is 10: block pixel 0 gets the position -10 / pixelsToUnits, and the transform below takes it
    // to -10 + 20 = 10, its place in the texture.
    const float cx = offset.x + float(w) * 0.5f - (rect.x - float(block.x0));
    const float cy = offset.y + float(h) * 0.5f - (rect.y - float(block.y0));
    if (outUVTransform != nullptr)
        *outUVTransform = Vector4f(pixelsToUnits, rect.x + cx, pixelsToUnits, rect.y + cy);

    SpriteOutlineGenerator generator;
    if (outline != nullptr && outline->GetPathCount() > 0)
    {
        dynamic_array<SpriteOutline>& outlines = generator.GetOutlines();
        for (const Polygon2D::TPath& path : outline->GetPaths())
        {
            SpriteOutline& o = outlines.emplace_back();
            for (const Vector2f& point : path)
            {
                OutlinePoint& p = o.points.emplace_back();
                // Path points are relative to the block's centre, while the generator counts from
                // its corner: in a block 20 wide, x = -10 becomes 0.
                p.x = point.x + float(w) * 0.5f;
                p.y = point.y + float(h) * 0.5f;
            }
            o.SetBlockSize(w, h);
        }
    }
    else
    {
        if (w <= 0 || h <= 0)
            return;
        // Only a readable texture keeps its pixels on the CPU.
        std::vector<ColorRGBA32> pixels;
        bool read = texture->GetIsReadable() && textureWidth > 0 && textureHeight > 0;
        if (read)
        {
            pixels.resize(size_t(textureWidth) * size_t(textureHeight));
            read = texture->GetPixels32(0, pixels.data(), int32_t(pixels.size()));
        }
        if (!read)
        {
            ORVEX_ERROR("Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                        "make the texture readable?");
            return;
        }
        std::vector<uint8_t> blockPixels(size_t(w) * size_t(h) * 4);
        // The generator takes the block's rows without gaps, so each is cut out of the wider
        // texture row. For a block at (10, 5) in a texture 64 wide, the first row starts at pixel
        // 5 * 64 + 10 = 330.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&blockPixels[size_t(y) * size_t(w) * 4],
                        &pixels[size_t(block.y0 + y) * size_t(textureWidth) + size_t(block.x0)], size_t(w) * 4);
        // The generator's scale runs the other way: 0.25 is passed as 0.75, and 1 or more as 0. A
        // negative detail is passed on unchanged.
        const float passedDetail = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
        // At least one pixel is always used, so 0 acts as 1, and values above 32 act as 32.
        const int32_t passedExtrude = int32_t(std::clamp<uint32_t>(extrude, 1, 32));
        generator.GenerateSpriteOutline(blockPixels.data(), w, h, passedDetail, alphaTolerance, holeDetection,
                                        passedExtrude, 1.0f, simplify);
        if (outline != nullptr)
        {
            outline->Clear();
            outline->SetPathCount(generator.GetOutlines().size());
            for (uint32_t i = 0; i < generator.GetOutlines().size(); ++i)
            {
                dynamic_array<Vector2f> path;
                // Stored relative to the same origin as the mesh positions, but in pixels, not
                // divided by pixelsToUnits.
                for (const OutlinePoint& p : generator.GetOutlines()[i].points)
                    path.push_back(Vector2f(p.x - cx, p.y - cy));
                outline->SetPath(int32_t(i), path);
            }
        }
    }

    if (mesh != nullptr)
    {
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        generator.TessellateSpriteOutline(vertices, indices, round);
        // Without triangles the old vertex and index bytes stay, but the submesh set below then
        // has no indices and draws nothing.
        if (indices.size() > 0)
        {
            ResizeSpriteVertices(*mesh, vertices.size());
            for (uint32_t i = 0; i < vertices.size(); ++i)
                SetPosition(*mesh, i,
                            Vector3f((vertices[i].x - cx) / pixelsToUnits, (vertices[i].y - cy) / pixelsToUnits, 0.0f));
            ResizeSpriteIndices(*mesh, indices.size());
            // The tessellator winds counter-clockwise; the sprite mesh is
            // drawn with the opposite winding, so the list is reversed.
            uint16_t* out = reinterpret_cast<uint16_t*>(mesh->m_IndexBuffer.data());
            // Reversing the whole list turns every triangle round, as its length is a multiple of
            // three: 0, 1, 2, 0, 2, 3 becomes 3, 2, 0, 2, 1, 0. Only the order of the triangles
            // changes besides.
            for (uint32_t i = 0; i < indices.size(); ++i)
                out[i] = indices[indices.size() - 1 - i];
        }
        SetSingleSubMesh(*mesh, indices.size(), vertices.size());
    }
    // If the generator has no bounds to give, the whole block stands in for them.
    if (outBounds != nullptr && !generator.GetBounds(*outBounds))
        *outBounds = Rectf(0.0f, 0.0f, float(w), float(h));
}
