/*
 * Packs a mesh's channels, indices and skin into bit-packed vectors and rebuilds them. Compress
 * converts each present channel to plain floats before packing; an absent one leaves its vector
 * empty, and Decompress reads that emptiness as "no such channel". Decompress runs its checks on
 * counts and stored bytes first, then fills the indices, lays out the vertex data, and writes
 * channel by channel through the helpers above it. The two methods mirror each other, so the order
 * of texture coordinate sets, the interleaving of signs and the way a vertex's weights end must
 * change in both together.
 */
#include "Runtime/Meshes/CompressedMesh.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Weights of one vertex are made to reach this total, which is how the decoder finds where a
// vertex ends: no influence count is stored.
constexpr uint32_t kSkinWeightTotal = 31;
constexpr uint32_t kTexCoordSets = 4;
// 16-bit indices reach no further vertex.
constexpr uint32_t kMaxVertexCount = 65536;
// Items of zero bits take no stored bytes: without a bound a few bytes could
// ask for gigabytes of indices.
constexpr uint32_t kMaxIndexCount = 1u << 24;

// The vertices' values of one channel as `dimension` floats each, converted
// from the channel's format.
void ReadChannelFloats(const VertexData& vertices, uint32_t channel, uint32_t dimension, dynamic_array<float>& out)
{
    // The view lays vertex data with this single channel over the array's own memory, so
    // CopyChannels does the format conversion. The array must get its full size first, because the
    // view keeps the raw pointer.
    const uint32_t count = vertices.GetVertexCount();
    out.resize_initialized(count * dimension);
    VertexData view(out.data(), count, channel, {kVertexFormatFloat, uint8_t(dimension)});
    VertexData::CopyChannels(count, 1u << channel, vertices, view);
}

// Writes `dimension` floats per vertex into one channel, converted to its
// format.
void WriteChannelFloats(VertexData& vertices, uint32_t channel, uint32_t dimension, float* values)
{
    const uint32_t count = vertices.GetVertexCount();
    VertexData view(values, count, channel, {kVertexFormatFloat, uint8_t(dimension)});
    VertexData::CopyChannels(count, 1u << channel, view, vertices);
}

// Where `dimension` floats per vertex can go straight into the channel (its
// format is exactly that), the channel's pointer; else a null address.
StridedPointer FloatChannel(const VertexData& vertices, uint32_t channel, uint32_t dimension)
{
    // Both format and dimension must match: a float channel with another component count would
    // have its neighbours overwritten or its last components left unset by a direct write.
    ChannelFormat formats[kVertexChannelCount];
    vertices.GetChannelFormats(formats);
    if (formats[channel].format != kVertexFormatFloat || formats[channel].dimension != dimension)
        return {};
    return vertices.GetChannelDataPointer(int32_t(channel));
}

// Unpacks `dimension` floats per vertex from item `firstItem` on into one
// channel: directly when its format is that many floats, else through
// `values` and a conversion.
void UnpackChannel(const PackedFloatVector& vector, VertexData& vertices, uint32_t channel, uint32_t dimension,
                   uint32_t firstItem, float* values, const char* what)
{
    // The scratch array `values` must hold at least count * dimension floats; it is touched only
    // when the channel cannot be written directly.
    const uint32_t count = vertices.GetVertexCount();
    const StridedPointer direct = FloatChannel(vertices, channel, dimension);
    if (direct.address != nullptr)
    {
        vector.UnpackFloats(reinterpret_cast<float*>(direct.address), dimension, direct.stride, firstItem,
                            int32_t(count), what);
        return;
    }
    vector.UnpackFloats(values, dimension, dimension * 4, firstItem, int32_t(count), what);
    WriteChannelFloats(vertices, channel, dimension, values);
}

// The component count of each texture coordinate set (0: absent).
void GetTexCoordDimensions(const CompressedMesh& mesh, uint32_t vertexCount, uint32_t dimensions[kTexCoordSets])
{
    for (uint32_t set = 0; set < kTexCoordSets; ++set)
    {
        // A nibble of 6 has the present bit and 2 in the low bits, so 3 components; a nibble of 0
        // means absent. An info value of 0x65 therefore gives set 0 two components and set 1
        // three.
        const uint32_t nibble = (mesh.m_UVInfo >> (4 * set)) & 0xF;
        dimensions[set] = (nibble & 4) != 0 ? (nibble & 3) + 1 : 0;
    }
    if (mesh.m_UVInfo == 0 && mesh.m_UV.m_NumItems != 0)
    {
        // With 100 vertices, 400 items give two sets of 2 components, while 200 items give set 0
        // alone.
        dimensions[0] = 2;
        if (uint64_t(mesh.m_UV.m_NumItems) == 4 * uint64_t(vertexCount))
            dimensions[1] = 2;
    }
}

// Returns false in every case, so that a caller can log and fail in one return statement.
bool Corrupt(const char* reason)
{
    ORVEX_ERROR("Corrupt compressed mesh: %s", reason);
    return false;
}

// Unit-length vector from a stored x and y: z from the unit length, or the
// xy direction when x and y lie outside the unit circle; `positive` picks the
// sign of z.
void RebuildZ(float x, float y, bool positive, float out[3])
{
    // Rounding in the packed x and y can push them past unit length. For x = 0.8 and y = 0.7, s is
    // -0.13, so the square root is not taken; dividing by the length 1.063 gives about (0.753,
    // 0.659, 0). The length is never zero in that branch, since it is only reached when the
    // squares add up to more than 1.
    const float s = 1.0f - x * x - y * y;
    if (s >= 0.0f)
    {
        out[0] = x;
        out[1] = y;
        out[2] = std::sqrt(s);
    }
    else
    {
        const float length = std::sqrt(x * x + y * y);
        out[0] = x / length;
        out[1] = y / length;
        out[2] = 0.0f;
    }
    if (!positive)
        out[2] = -out[2];
}
} // namespace

// The vertex data pointer is required; the index buffer and the skin may be null. Resetting the
// record first matters because fields of absent channels are not written below and m_UVInfo is
// built up with |=.
void CompressedMesh::Compress(const MeshCompressionData& mesh, const MeshCompressionBits& bits)
{
    *this = CompressedMesh();
    const VertexData& vertices = *mesh.vertexData;
    const uint32_t count = vertices.GetVertexCount();
    dynamic_array<float> values(kMemTempAlloc);

    if (vertices.HasChannel(kVertexChannelPosition))
    {
        ReadChannelFloats(vertices, kVertexChannelPosition, 3, values);
        m_Vertices.PackFloats(values.data(), 3, 12, count, bits.positions, false);
    }

    if (mesh.indexBuffer != nullptr)
    {
        // Two bytes make one index. The copy is skipped when empty, so memcpy never gets a null
        // pointer.
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(mesh.indexBuffer->size() / 2);
        if (!indices.empty())
            std::memcpy(indices.data(), mesh.indexBuffer->data(), indices.size() * 2);
        m_Triangles.PackInts(indices.data(), indices.size());
    }

    // The sets are laid end to end, all vertices of one set before the next, and packed by one
    // call. Decompress relies on this order when it steps its item offset.
    dynamic_array<float> uvs(kMemTempAlloc);
    uint32_t totalComponents = 0;
    for (uint32_t set = 0; set < kTexCoordSets; ++set)
    {
        const uint32_t channel = kVertexChannelTexCoord0 + set;
        if (!vertices.HasChannel(channel))
            continue;
        const uint32_t dimension = vertices.GetChannel(channel).dimension;
        // Two components become (2 - 1) | 4 = 5; in set 1 that is shifted to 0x50. The present bit
        // keeps a one-component set, whose low bits are 0, apart from an absent one.
        m_UVInfo |= ((dimension - 1) | 4) << (4 * set);
        totalComponents += dimension;
        ReadChannelFloats(vertices, channel, dimension, values);
        for (float value : values)
            uvs.push_back(value);
    }
    if (totalComponents != 0)
        m_UV.PackFloats(uvs.data(), uvs.size(), 0, 1, bits.uvs, true);

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (vertices.HasChannel(kVertexChannelNormal))
    {
        ReadChannelFloats(vertices, kVertexChannelNormal, 3, values);
        // Two floats are taken from every 12 bytes, so z is skipped; only its sign is kept, and
        // RebuildZ derives the size from x and y. A z of exactly 0 counts as not positive.
        m_Normals.PackFloats(values.data(), 2, 12, count, bits.normals, false);
        signs.resize_uninitialized(count);
        for (uint32_t v = 0; v < count; ++v)
            signs[v] = values[v * 3 + 2] > 0.0f ? 1 : 0;
        m_NormalSigns.PackInts(signs.data(), count);
    }
    if (vertices.HasChannel(kVertexChannelTangent))
    {
        // Tangents use the bit size of the normals. Their signs are interleaved per vertex, z
        // first and then w, so there are twice as many as for normals.
        ReadChannelFloats(vertices, kVertexChannelTangent, 4, values);
        m_Tangents.PackFloats(values.data(), 2, 16, count, bits.normals, false);
        signs.resize_uninitialized(count * 2);
        for (uint32_t v = 0; v < count; ++v)
        {
            signs[v * 2] = values[v * 4 + 2] > 0.0f ? 1 : 0;
            signs[v * 2 + 1] = values[v * 4 + 3] > 0.0f ? 1 : 0;
        }
        m_TangentSigns.PackInts(signs.data(), count * 2);
    }
    if (vertices.HasChannel(kVertexChannelColor))
    {
        ReadChannelFloats(vertices, kVertexChannelColor, 4, values);
        m_FloatColors.PackFloats(values.data(), 4, 16, count, bits.colors, false);
    }

    // Leaving here keeps m_Weights empty, which makes Decompress leave the target's skin alone.
    if (mesh.skin == nullptr || mesh.skin->empty())
        return;
    dynamic_array<uint32_t> weights(kMemTempAlloc);
    dynamic_array<uint32_t> boneIndices(kMemTempAlloc);
    for (const BoneWeights4& skin : *mesh.skin)
    {
        // This is the position of the last positive weight plus one, not a count of positive
        // weights: (0.5, 0, 0.5, 0) gives 3, and the zero in the middle is stored too. It is at
        // least 1, so every vertex stores a weight.
        uint32_t influences = 1;
        for (uint32_t j = 1; j < 4; ++j)
            if (skin.weight[j] > 0.0f)
                influences = j + 1;
        uint32_t sum = 0;
        uint32_t j = 0;
        // At most three weights are written, and none after the total is reached: a first weight
        // of 1 becomes 31 and ends the vertex. Weights (0.5, 0.3, 0.2, 0) truncate to 15, 9 and 6,
        // a sum of 30.
        for (; j < influences && j < 3 && sum < kSkinWeightTotal; ++j)
        {
            // A weight outside [0, 1] (or not a number) takes the nearest bound.
            const float scaled = skin.weight[j] * float(kSkinWeightTotal);
            // The bounds are tested before the cast because converting a negative, too large or
            // not-a-number float to an unsigned integer is undefined. The literal 31 must follow
            // kSkinWeightTotal.
            const uint32_t weight = scaled > 0.0f ? (scaled < 31.0f ? uint32_t(scaled) : kSkinWeightTotal) : 0;
            weights.push_back(weight);
            boneIndices.push_back(uint32_t(skin.boneIndex[j]));
            sum += weight;
        }
        if (sum < kSkinWeightTotal)
        {
            // A fourth influence stores only its bone, its weight being the remainder: (0.4, 0.3,
            // 0.2, 0.1) stores 12, 9 and 6, leaving 4. Otherwise the last stored weight takes what
            // truncation lost, so 15, 9, 6 becomes 15, 9, 7. Without that the decoder would run on
            // into the next vertex.
            if (influences == 4 && j == 3)
                boneIndices.push_back(uint32_t(skin.boneIndex[3]));
            else
                weights.back() += kSkinWeightTotal - sum;
        }
    }
    m_Weights.PackInts(weights.data(), weights.size());
    m_BoneIndices.PackInts(boneIndices.data(), boneIndices.size());
}

bool CompressedMesh::IsValid() const
{
    // Positions set the vertex count, and an attribute with no items passes as absent. The 64-bit
    // count keeps the multiplications from wrapping. Texture coordinates, weights and indices are
    // not judged here.
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    const uint64_t count = m_Vertices.m_NumItems / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * count || m_NormalSigns.m_NumItems != count))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * count || m_TangentSigns.m_NumItems != 2 * count))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * count)
        return false;
    return true;
}

bool CompressedMesh::Decompress(MeshCompressionData& mesh) const
{
    ORVEX_ERROR_RETURN(IsValid(), false, "Corrupt compressed mesh");
    const uint32_t count = m_Vertices.m_NumItems / 3;
    if (count > kMaxVertexCount)
        return Corrupt("more vertices than 16-bit indices reach");
    if (m_Triangles.m_NumItems > kMaxIndexCount)
        return Corrupt("too many indices");
    uint32_t dimensions[kTexCoordSets];
    GetTexCoordDimensions(*this, count, dimensions);
    uint64_t uvItems = 0;
    for (uint32_t set = 0; set < kTexCoordSets; ++set)
        uvItems += uint64_t(dimensions[set]) * count;
    // Only a shortage is refused; surplus items are ignored.
    if (uvItems > m_UV.m_NumItems)
        return Corrupt("the texture coordinates need more items than are stored");
    // Every vector's bytes are checked before anything changes.
    const struct
    {
        bool stored;
        const char* name;
    } checks[] = {
        {m_Vertices.CheckStorage("m_Vertices"), "m_Vertices"},
        {m_UV.CheckStorage("m_UV"), "m_UV"},
        {m_Normals.CheckStorage("m_Normals"), "m_Normals"},
        {m_Tangents.CheckStorage("m_Tangents"), "m_Tangents"},
        {m_Weights.CheckStorage("m_Weights"), "m_Weights"},
        {m_NormalSigns.CheckStorage("m_NormalSigns"), "m_NormalSigns"},
        {m_TangentSigns.CheckStorage("m_TangentSigns"), "m_TangentSigns"},
        {m_FloatColors.CheckStorage("m_FloatColors"), "m_FloatColors"},
        {m_BoneIndices.CheckStorage("m_BoneIndices"), "m_BoneIndices"},
        {m_Triangles.CheckStorage("m_Triangles"), "m_Triangles"},
    };
    // All the vectors were already checked while the table was built; the loop reports the first
    // failure in table order.
    for (const auto& check : checks)
        if (!check.stored)
            return Corrupt(check.name);

    // Unlike in Compress, the index buffer must not be null here. The limit on the index count
    // keeps the byte size at 32 MB or less.
    dynamic_array<uint8_t>& indexBuffer = *mesh.indexBuffer;
    indexBuffer.clear();
    indexBuffer.resize_initialized(m_Triangles.m_NumItems * 2);
    m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(indexBuffer.data()), m_Triangles.m_NumItems, "m_Triangles");

    // Default formats apply except where the record says otherwise: texture coordinates take their
    // stored component count, and colours may be widened to floats.
    ChannelFormat formats[kVertexChannelCount];
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= 1u << kVertexChannelPosition;
    if (m_Normals.m_NumItems != 0)
        channels |= 1u << kVertexChannelNormal;
    for (uint32_t set = 0; set < kTexCoordSets; ++set)
        if (dimensions[set] != 0)
        {
            channels |= 1u << (kVertexChannelTexCoord0 + set);
            formats[kVertexChannelTexCoord0 + set] = {kVertexFormatFloat, uint8_t(dimensions[set])};
        }
    if (m_Tangents.m_NumItems != 0)
        channels |= 1u << kVertexChannelTangent;
    if (m_FloatColors.m_NumItems != 0)
    {
        channels |= 1u << kVertexChannelColor;
        // Start and start plus range bound the stored values, so this is decided without
        // unpacking. A start of 0 with a range of 2 reaches 2 and gets four floats per vertex.
        if (m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f)
            formats[kVertexChannelColor] = {kVertexFormatFloat, 4};
    }
    VertexData& vertices = *mesh.vertexData;
    vertices.Resize(count, channels, kVertexChannelMaskAll, mesh.streams, formats);
    if (count == 0 || vertices.GetDataPtr() == nullptr)
        return count == 0;

    dynamic_array<float> values(kMemTempAlloc);
    // Four floats per vertex is the widest channel, so this one scratch array serves every channel
    // in turn.
    values.resize_uninitialized(count * 4);
    if (m_Vertices.m_NumItems != 0)
        UnpackChannel(m_Vertices, vertices, kVertexChannelPosition, 3, 0, values.data(), "m_Vertices");
    // Counts items, not sets or bytes. With 100 vertices, a two-component set 0 and a
    // three-component set 2, the reads start at items 0 and 200.
    uint32_t offset = 0;
    for (uint32_t set = 0; set < kTexCoordSets; ++set)
    {
        const uint32_t dimension = dimensions[set];
        if (dimension == 0)
            continue;
        UnpackChannel(m_UV, vertices, kVertexChannelTexCoord0 + set, dimension, offset, values.data(), "m_UV");
        offset += dimension * count;
    }

    dynamic_array<float> xy(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (m_Normals.m_NumItems != 0)
    {
        xy.resize_uninitialized(count * 2);
        signs.resize_uninitialized(count);
        m_Normals.UnpackFloats(xy.data(), 2, 8, 0, int32_t(count), "m_Normals");
        m_NormalSigns.UnpackInts(signs.data(), count, "m_NormalSigns");
        const StridedPointer direct = FloatChannel(vertices, kVertexChannelNormal, 3);
        if (direct.address != nullptr)
        {
            // RebuildZ writes three adjacent floats, so it can work straight in the vertex memory,
            // stepping by the channel's stride.
            for (uint32_t v = 0; v < count; ++v)
                RebuildZ(xy[v * 2], xy[v * 2 + 1], signs[v] != 0,
                         reinterpret_cast<float*>(direct.address + uint64_t(v) * direct.stride));
        }
        else
        {
            for (uint32_t v = 0; v < count; ++v)
                RebuildZ(xy[v * 2], xy[v * 2 + 1], signs[v] != 0, &values[v * 3]);
            WriteChannelFloats(vertices, kVertexChannelNormal, 3, values.data());
        }
    }
    if (m_Tangents.m_NumItems != 0)
    {
        xy.resize_uninitialized(count * 2);
        signs.resize_uninitialized(count * 2);
        m_Tangents.UnpackFloats(xy.data(), 2, 8, 0, int32_t(count), "m_Tangents");
        m_TangentSigns.UnpackInts(signs.data(), count * 2, "m_TangentSigns");
        for (uint32_t v = 0; v < count; ++v)
        {
            // RebuildZ fills x, y and z only; w comes from the second sign of the pair and is
            // always 1 or -1.
            RebuildZ(xy[v * 2], xy[v * 2 + 1], signs[v * 2] != 0, &values[v * 4]);
            values[v * 4 + 3] = signs[v * 2 + 1] != 0 ? 1.0f : -1.0f;
        }
        WriteChannelFloats(vertices, kVertexChannelTangent, 4, values.data());
    }
    if (m_FloatColors.m_NumItems != 0)
        UnpackChannel(m_FloatColors, vertices, kVertexChannelColor, 4, 0, values.data(), "m_FloatColors");

    if (m_Weights.m_NumItems == 0 || mesh.skin == nullptr)
        return true;
    dynamic_array<uint32_t> weights(kMemTempAlloc);
    dynamic_array<uint32_t> boneIndices(kMemTempAlloc);
    // A vertex takes at most 3 weights and 4 bone indices.
    weights.resize_uninitialized(count * 3);
    // Both arrays start at the largest size a well-formed record can need, then shrink to the
    // number actually decoded, so the loop below can use their sizes as limits.
    boneIndices.resize_uninitialized(count * 4);
    weights.resize_uninitialized(m_Weights.UnpackFirstInts(weights.data(), weights.size(), "m_Weights"));
    boneIndices.resize_uninitialized(
        m_BoneIndices.UnpackFirstInts(boneIndices.data(), boneIndices.size(), "m_BoneIndices"));
    dynamic_array<BoneWeights4>& skin = *mesh.skin;
    skin.clear();
    skin.resize_initialized(count);
    // `w` and `bone` walk the two stored lists separately, because a vertex with four influences
    // uses three weights but four bones; `slot` and `sum` belong to the current vertex.
    uint32_t vertex = 0;
    uint32_t slot = 0;
    uint32_t sum = 0;
    uint32_t bone = 0;
    uint32_t w = 0;
    for (; w < weights.size() && vertex < count && bone < boneIndices.size(); ++w)
    {
        BoneWeights4& record = skin[vertex];
        record.weight[slot] = float(weights[w]) / float(kSkinWeightTotal);
        record.boneIndex[slot] = int32_t(boneIndices[bone++]);
        sum += weights[w];
        ++slot;
        // This must be tested before the slot count: 15, 9, 7 reaches 31 at the third weight and
        // takes no further bone. Testing with >= also ends a vertex whose weights overshoot the
        // total.
        if (sum >= kSkinWeightTotal)
        {
            for (; slot < 4; ++slot)
            {
                record.weight[slot] = 0.0f;
                record.boneIndex[slot] = 0;
            }
        }
        else if (slot == 3)
        {
            // Leaving before `w` and `vertex` advance makes the comparison after the loop notice
            // the cut-off vertex.
            if (bone >= boneIndices.size())
                break;
            // The sum is below 31 here, so the subtraction cannot wrap. After 12, 9 and 6 the
            // fourth weight is 4/31, about 0.129.
            record.weight[3] = float(kSkinWeightTotal - sum) / float(kSkinWeightTotal);
            record.boneIndex[3] = int32_t(boneIndices[bone++]);
        }
        else
            continue;
        ++vertex;
        slot = 0;
        sum = 0;
    }
    // Compares with the stored counts rather than the shortened arrays, so surplus weights or
    // bones are noticed as well. A mismatch still counts as success, and the skin keeps what was
    // decoded.
    if (w != m_Weights.m_NumItems || vertex != count || bone != m_BoneIndices.m_NumItems)
        ORVEX_WARNING("Compressed mesh skin data do not match its %u vertices: %u weights and %u bone indices stored, "
                      "%u vertices decoded",
                      count, m_Weights.m_NumItems, m_BoneIndices.m_NumItems, vertex);
    return true;
}

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}

// The template body lives in this source file, so the instantiations other files link against have
// to be produced here.
INSTANTIATE_TEMPLATE_TRANSFER(CompressedMesh)
