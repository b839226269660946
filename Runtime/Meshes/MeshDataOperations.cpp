// The Mesh's operations on its vertex data (stream layout, channel reads,
// device re-format, colour order, submesh bounds, transformed copies) and on
// its skin (the two- and one-bone forms, their device buffers, bone index
// validation and the bone bounds).

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"

namespace
{
// Vectors shorter than this count as having no direction: at length 5e-6 NormalizeOrZero returns
// zero, at 0.001 it still scales the vector to unit length.
constexpr float kNormalizeEpsilon = 1e-5f;

// Returns zero instead of dividing by a tiny length, so a normal or tangent that a matrix flattens
// to nothing does not turn into infinities or NaN.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length < kNormalizeEpsilon)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// Works on each component by itself, so the result can be a corner that is neither of the two
// inputs.
Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// Reads `count` values of a channel converted to `format` x `dimension`.
void ReadChannel(const VertexData& vertices, uint32_t channel, ChannelFormat format, void* out)
{
    // The caller's memory is wrapped as vertex data holding just this channel, so CopyChannels
    // does the format conversion and writes straight into it. The buffer needs room for one value
    // per vertex of the source.
    VertexData destination(out, vertices.GetVertexCount(), channel, format);
    VertexData::CopyChannels(vertices.GetVertexCount(), 1u << channel, vertices, destination);
}
} // namespace

// --- vertex data ---------------------------------------------------------------------------

VertexStreamsLayout Mesh::GetStreamsLayoutForNewData() const
{
    // A mesh with a skin or blend shapes takes the fixed skinned layout, whatever its present
    // streams are.
    if (!m_Shared->m_Skin.empty() || m_Shapes.GetChannelCount() != 0)
        return kVertexStreamsSkinned;
    VertexStreamsLayout layout = m_Shared->m_VertexData.GetStreamsLayout();
    // Stream 0 takes each of the eight channel bits that streams 1 to 3 do not claim, so a channel
    // added later has a stream to go to. If stream 1 holds 0x02 and the other two are empty,
    // stream 0 becomes 0xFD.
    layout.channelMasks[0] = ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]) & 0xFFu;
    return layout;
}

// Writes tightly packed three-float positions, one per vertex, whatever format the channel is
// stored in. Without a position channel the output is left untouched, so the caller cannot rely on
// it being filled.
void Mesh::ReadPositions(Vector3f* out) const
{
    const VertexData& vertices = m_Shared->m_VertexData;
    if (!vertices.HasChannel(kVertexChannelPosition))
        return;
    ReadChannel(vertices, kVertexChannelPosition, ChannelFormat{kVertexFormatFloat, 3}, out);
}

void Mesh::ReadColors32(ColorRGBA32* out) const
{
    const VertexData& vertices = m_Shared->m_VertexData;
    if (!vertices.HasChannel(kVertexChannelColor))
        return;
    const ChannelInfo& info = vertices.GetChannel(kVertexChannelColor);
    // Colours in another format go through the converter and need no swap here, since
    // SwizzleColorsIfNeeded clears the swizzled flag for such channels.
    if (info.format != kVertexFormatColor)
    {
        ReadChannel(vertices, kVertexChannelColor, ChannelFormat{kVertexFormatColor, 4}, out);
        return;
    }
    StridedPointer at = vertices.GetChannelDataPointer(kVertexChannelColor);
    if (at.address == nullptr)
        return;
    // The stored bytes may be in the device's order. Red and blue are exchanged in the output
    // only, so callers see RGBA while the mesh data keeps its order.
    const bool swapped = (m_Flags & kMeshColorsSwizzled) != 0;
    for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v, at.address += at.stride)
    {
        std::memcpy(&out[v], at.address, 4);
        if (swapped)
            std::swap(out[v].r, out[v].b);
    }
}

// Finds the channels whose format the device cannot read, widens them to float in one Resize, then
// settles the colour order. Meshes with no such channel skip the unsharing and the new layout.
void Mesh::FormatVerticesForDevice()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    VertexData& current = m_Shared->m_VertexData;
    ChannelFormat formats[kVertexChannelCount];
    current.GetChannelFormats(formats);
    uint32_t convert = 0;
    for (uint32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (!current.HasChannel(channel))
            continue;
        ChannelFormat& format = formats[channel];
        if ((format.format == kVertexFormatFloat16 && !caps.hasHalfVertexComponents) ||
            (format.format == kVertexFormatSNorm8 && !caps.hasSNorm8VertexComponents))
        {
            format.format = kVertexFormatFloat;
            convert |= 1u << channel;
        }
    }
    if (convert != 0)
    {
        // A converted normal is cut to three components, whatever its stored dimension. The other
        // converted channels keep theirs.
        if ((convert & (1u << kVertexChannelNormal)) != 0)
            formats[kVertexChannelNormal].dimension = 3;
        UnshareMeshData();
        // The data is fetched again through m_Shared, because unsharing may have put another block
        // there than the one `current` refers to.
        VertexData& vertices = m_Shared->m_VertexData;
        // Removing and adding the channels lays them out again in their new
        // formats, converting their values.
        vertices.Resize(vertices.GetVertexCount(), convert, 0, vertices.GetStreamsLayout(), formats);
    }
    SwizzleColorsIfNeeded(true);
}

// Brings the colour order and its flag in line with what the device wants. With convertData false
// only the flag changes and the bytes stay as they are, so the caller must know that they already
// have the wanted order.
void Mesh::SwizzleColorsIfNeeded(bool convertData)
{
    const VertexData& vertices = m_Shared->m_VertexData;
    if (!vertices.HasChannel(kVertexChannelColor) ||
        vertices.GetChannel(kVertexChannelColor).format != kVertexFormatColor)
    {
        // The flag has meaning only for a colour channel in the packed colour format, so it is
        // dropped when there is none.
        m_Flags &= ~kMeshColorsSwizzled;
        return;
    }
    const bool wanted = GetGraphicsCaps().usesSwappedVertexColors;
    // This early return keeps repeated calls from swapping the bytes back again.
    if (wanted == ((m_Flags & kMeshColorsSwizzled) != 0))
        return;
    if (convertData)
    {
        // The order flag belongs to this mesh while the bytes may be shared. Swapping them in
        // place would leave other users of the block with a flag that no longer matches.
        UnshareMeshData();
        SwapColorChannel();
    }
    if (wanted)
        m_Flags |= kMeshColorsSwizzled;
    else
        m_Flags &= ~kMeshColorsSwizzled;
}

// Rebuilds one submesh's box from the vertices its indices name. An index past the last submesh is
// ignored, and a submesh that is empty or cannot be read gets a zero box at the origin.
void Mesh::RecalculateSubMeshBounds(uint32_t index, bool notify)
{
    if (index >= m_Shared->m_SubMeshes.size())
        return;
    UnshareMeshData();
    SharedMeshData& data = *m_Shared;
    SubMesh& submesh = data.m_SubMeshes[index];
    const uint16_t* indices = GetSubMeshIndexData(index);
    const StridedPointer positions = data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition);
    const ChannelInfo& info = data.m_VertexData.GetChannel(kVertexChannelPosition);
    const bool readable = info.format == kVertexFormatFloat && info.dimension >= 3 && positions.address != nullptr;
    // The end of the index range is computed in 64 bits so that large values cannot wrap around
    // and pass the test. With firstByte 12 and 6 indices the range ends at byte 24, so the buffer
    // must hold at least 24 bytes.
    const bool inside = uint64_t(submesh.firstByte) + 2 * uint64_t(submesh.indexCount) <= data.m_IndexBuffer.size();
    if (submesh.indexCount == 0 || indices == nullptr || !readable || !inside)
        submesh.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    else
    {
        MinMaxAABB box;
        const uint32_t vertexCount = data.m_VertexData.GetVertexCount();
        for (uint32_t i = 0; i < submesh.indexCount; ++i)
        {
            uint16_t vertex;
            std::memcpy(&vertex, indices + i, 2);
            // Indices beyond the vertex data are skipped and do not spoil the box. If none remain,
            // the box stays invalid and the zero box below is used.
            if (vertex >= vertexCount)
                continue;
            Vector3f p;
            std::memcpy(&p, positions.address + size_t(vertex) * positions.stride, 12);
            box.Encapsulate(p);
        }
        // The box is stored as centre and half size: corners (1,0,0) and (3,4,0) give centre
        // (2,2,0) and half size (1,2,0).
        if (box.IsValid())
            submesh.localAABB = AABB((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
        else
            submesh.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }
    if (notify)
        SetBounds(m_LocalAABB);
}

// Replaces this mesh's vertices, indices, submeshes and skin with those of the source, passing
// positions, normals and tangents through the matrix. Copying a mesh onto itself does nothing.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    if (&source == this)
        return;
    // Must come before the Resize below, which would otherwise change data that other meshes,
    // possibly the source itself, still use.
    UnshareMeshData();
    SharedMeshData& data = *m_Shared;
    const VertexData& from = source.GetVertexData();
    ChannelFormat formats[kVertexChannelCount];
    from.GetChannelFormats(formats);
    // Channels the source lacks are removed and the rest take its formats and stream layout. The
    // writes below depend on this, as they store values in the source's own shape.
    data.m_VertexData.Resize(from.GetVertexCount(), from.GetChannelMask(),
                             kVertexChannelMaskAll & ~from.GetChannelMask(), from.GetStreamsLayout(), formats);
    VertexData& to = data.m_VertexData;
    const uint32_t count = std::min(from.GetVertexCount(), to.GetVertexCount());
    // Normals go through the inverse transpose so that they stay perpendicular under uneven scale.
    // With x scaled by 2, normal (1,1,0) becomes (0.5,1,0), then about (0.447,0.894,0) at unit
    // length. A matrix without an inverse leaves normal directions unchanged.
    Matrix4x4f normalMatrix;
    if (!InvertMatrix3x4(matrix, normalMatrix))
        normalMatrix.SetIdentity();
    normalMatrix.Transpose();

    if (to.GetDataPtr() != nullptr && from.GetDataPtr() != nullptr)
    {
        // Channels of another shape than the usual one are copied as they are.
        uint32_t copied = from.GetChannelMask() & 0x7Cu;
        const StridedRange positions = from.GetTypedChannelRange(kVertexChannelPosition);
        const StridedRange normals = from.GetTypedChannelRange(kVertexChannelNormal);
        const StridedRange tangents = from.GetTypedChannelRange(kVertexChannelTangent);
        if (from.HasChannel(kVertexChannelPosition) && positions.begin.address == nullptr)
            copied |= 1u << kVertexChannelPosition;
        if (from.HasChannel(kVertexChannelNormal) && normals.begin.address == nullptr)
            copied |= 1u << kVertexChannelNormal;
        if (from.HasChannel(kVertexChannelTangent) && tangents.begin.address == nullptr)
            copied |= 1u << kVertexChannelTangent;
        VertexData::CopyChannels(count, copied, from, to);
        for (uint32_t v = 0; v < count; ++v)
        {
            if (positions.begin.address != nullptr)
            {
                Vector3f p;
                std::memcpy(&p, positions.begin.address + size_t(v) * positions.begin.stride, 12);
                p = matrix.MultiplyPoint3(p);
                std::memcpy(to.GetChannelDataPointer(kVertexChannelPosition, v).address, &p, 12);
            }
            if (normals.begin.address != nullptr)
            {
                Vector3f n;
                std::memcpy(&n, normals.begin.address + size_t(v) * normals.begin.stride, 12);
                n = NormalizeOrZero(normalMatrix.MultiplyVector3(n));
                std::memcpy(to.GetChannelDataPointer(kVertexChannelNormal, v).address, &n, 12);
            }
            if (tangents.begin.address != nullptr)
            {
                float t[4];
                std::memcpy(t, tangents.begin.address + size_t(v) * tangents.begin.stride, 16);
                // A tangent lies along the surface, so it takes the matrix itself and not the
                // normal matrix. The fourth component is written back unchanged.
                const Vector3f turned = NormalizeOrZero(matrix.MultiplyVector3(Vector3f(t[0], t[1], t[2])));
                t[0] = turned.x;
                t[1] = turned.y;
                t[2] = turned.z;
                std::memcpy(to.GetChannelDataPointer(kVertexChannelTangent, v).address, t, 16);
            }
        }
    }
    data.m_IndexBuffer = source.m_Shared->m_IndexBuffer;
    data.m_SubMeshes = source.m_Shared->m_SubMeshes;
    data.m_Skin = source.m_Shared->m_Skin;
    // GetSkin judges its reduced copies by element count alone, so a new skin of the same length
    // would otherwise be served with the old weights.
    data.ClearSkinCaches();
    // Colour bytes were copied in the source's order, so the flag that describes that order has to
    // come along.
    m_Flags = (m_Flags & ~kMeshColorsSwizzled) | (source.m_Flags & kMeshColorsSwizzled);
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionData.MarkStale();
    if (from.GetChannelMask() != 0)
        m_Flags |= kMeshVertexDataDirty;
    m_Flags |= kMeshIndexDataDirty;
    // GetBoneBounds keeps its boxes for as long as the bone count matches, so they are dropped
    // here because positions and skin have changed.
    FreeBoneBounds();
    SendToUsers(&kOnDidModifyMesh);
}

// --- skin ----------------------------------------------------------------------------------

const void* Mesh::GetSkin(int32_t bones)
{
    SharedMeshData& data = *m_Shared;
    if (data.m_Skin.empty())
        return nullptr;
    const uint32_t count = data.m_Skin.size();
    if (bones == 4)
        return data.m_Skin.data();
    if (bones == 2)
    {
        if (data.m_Skin2.size() != count)
        {
            data.m_Skin2.resize_uninitialized(count);
            for (uint32_t v = 0; v < count; ++v)
            {
                const BoneWeights4& in = data.m_Skin[v];
                BoneWeights2& out = data.m_Skin2[v];
                const float sum = in.weight[0] + in.weight[1];
                // The two kept weights are scaled to add up to one again: 0.5 and 0.3 become 0.625
                // and 0.375. When their sum is zero both stay zero, which avoids a division by
                // zero.
                const float scale = sum != 0.0f ? 1.0f / sum : 0.0f;
                out.weight[0] = in.weight[0] * scale;
                out.weight[1] = in.weight[1] * scale;
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return data.m_Skin2.data();
    }
    if (bones == 1)
    {
        if (data.m_Skin1.size() != count)
        {
            data.m_Skin1.resize_uninitialized(count);
            // The first influence is taken as it stands, without comparing weights, so the result
            // follows the order stored in the skin.
            for (uint32_t v = 0; v < count; ++v)
                data.m_Skin1[v] = data.m_Skin[v].boneIndex[0];
        }
        return data.m_Skin1.data();
    }
    return nullptr;
}

// Creates the device copy of one skin form on first use and keeps it in a slot per form. Later
// calls return the kept buffer without looking at the skin again.
GfxBuffer* Mesh::GetSkinDeviceBuffer(int32_t bones)
{
    const uint32_t slot = bones == 4 ? 0u : bones == 2 ? 1u : bones == 1 ? 2u : 3u;
    if (slot > 2 || GetGfxDevicePointer() == nullptr)
        return nullptr;
    if (m_SkinBuffers[slot] != nullptr)
        return m_SkinBuffers[slot];
    const void* skin = GetSkin(bones);
    if (skin == nullptr || m_Buffers->indexBuffer == nullptr)
        return nullptr;
    // These sizes must match the element types GetSkin returns: four weights and four indices take
    // 32 bytes, two of each 16, a lone index 4. A two-bone skin of 100 vertices needs 1600 bytes.
    const uint32_t bytesPerVertex = bones == 4 ? 32u : bones == 2 ? 16u : 4u;
    GfxBufferDesc desc;
    desc.size = int32_t(bytesPerVertex * m_Shared->m_Skin.size());
    desc.target = 1;
    desc.usage = 0;
    m_SkinBuffers[slot] = GetGfxDevice().CreateBuffer(desc, skin, (m_Flags & kMeshBufferFlag) != 0 ? 1u : 0u);
    return m_SkinBuffers[slot];
}

// Scans the skin once and caches the result in m_MaxBoneIndex: -1 means not scanned yet, -2 that a
// negative index was found, anything else is the largest index. Largest index 3 passes with 4
// bones and fails with 3. Influences of zero weight count too.
bool Mesh::ValidateBoneIndices(int32_t boneCount)
{
    if (m_MaxBoneIndex == -1)
    {
        int32_t largest = 0;
        for (const BoneWeights4& influence : m_Shared->m_Skin)
        {
            for (int32_t bone : influence.boneIndex)
            {
                if (bone < 0)
                {
                    largest = -2;
                    break;
                }
                largest = std::max(largest, bone);
            }
            // The inner break leaves only one vertex's influences. This one ends the scan, so that
            // a later vertex cannot raise the -2 marker back to a valid index.
            if (largest == -2)
                break;
        }
        m_MaxBoneIndex = largest;
    }
    if (m_MaxBoneIndex == -2)
        return false;
    return m_MaxBoneIndex < boneCount;
}

// Returns one box per bone, in the space its bind pose maps to, around the vertices that bone
// influences. The boxes are cached until their number differs from the bind poses or they are
// freed. Bad bone indices are reported and give an empty array.
const dynamic_array<MinMaxAABB>& Mesh::GetBoneBounds()
{
    const SharedMeshData& data = *m_Shared;
    const uint32_t bones = data.m_BindPose.size();
    if (m_BoneBounds.size() == bones && bones != 0)
        return m_BoneBounds;
    if (!ValidateBoneIndices(int32_t(bones)))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Bone influences index is not within the number of bones.");
        m_BoneBounds.clear_dealloc();
        return m_BoneBounds;
    }
    m_BoneBounds.clear();
    m_BoneBounds.resize_initialized(bones);
    const VertexData& vertices = data.m_VertexData;
    const StridedRange positions = vertices.GetTypedChannelRange(kVertexChannelPosition);
    // Without readable positions the boxes stay as initialised, with no point added to them.
    if (positions.begin.address == nullptr)
        return m_BoneBounds;
    // Skin and vertex data may differ in length, so only vertices present in both are visited.
    const uint32_t count = std::min(vertices.GetVertexCount(), data.m_Skin.size());

    // With blend shapes every vertex spans the corners its deltas reach.
    dynamic_array<Vector3f> low(kMemTempAlloc), high(kMemTempAlloc);
    const bool shaped = !m_Shapes.vertices.empty();
    if (shaped)
    {
        low.resize_uninitialized(count);
        high.resize_uninitialized(count);
        for (uint32_t v = 0; v < count; ++v)
        {
            std::memcpy(&low[v], positions.begin.address + size_t(v) * positions.begin.stride, 12);
            high[v] = low[v];
        }
        // Each delta is added to the base position by itself and widens that vertex's range. A
        // vertex at x = 1 with deltas of +2 and -3 spans x from -2 to 3.
        for (const BlendShapeVertex& delta : m_Shapes.vertices)
        {
            if (delta.index >= count)
                continue;
            Vector3f position;
            std::memcpy(&position, positions.begin.address + size_t(delta.index) * positions.begin.stride, 12);
            const Vector3f moved = position + delta.vertex;
            low[delta.index] = Min(low[delta.index], moved);
            high[delta.index] = Max(high[delta.index], moved);
        }
    }
    for (uint32_t v = 0; v < count; ++v)
    {
        Vector3f position;
        std::memcpy(&position, positions.begin.address + size_t(v) * positions.begin.stride, 12);
        const BoneWeights4& influence = data.m_Skin[v];
        for (int k = 0; k < 4; ++k)
        {
            // Written as a negated test so that a NaN weight is skipped along with zero and
            // negative ones.
            if (!(influence.weight[k] > 0.0f))
                continue;
            // Indexing by bone without a further test relies on ValidateBoneIndices having passed
            // above.
            const Matrix4x4f& pose = data.m_BindPose[uint32_t(influence.boneIndex[k])];
            MinMaxAABB& box = m_BoneBounds[uint32_t(influence.boneIndex[k])];
            if (shaped)
            {
                box.Encapsulate(pose.MultiplyPoint3(low[v]));
                box.Encapsulate(pose.MultiplyPoint3(high[v]));
            }
            else
                box.Encapsulate(pose.MultiplyPoint3(position));
        }
    }
    return m_BoneBounds;
}
