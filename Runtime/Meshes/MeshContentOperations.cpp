// The Mesh's content operations: the vertex channels, indices per submesh,
// bone weights and bind poses set and read by scripts and other subsystems,
// clearing, and the recalculation of bounds, normals and tangents. Every
// check runs before the first change, so a refused call leaves the mesh as
// it was.

#include <cstring>
#include <utility>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/NormalTangentKernels.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"

namespace
{
// Index values are 16-bit.
constexpr uint32_t kMaxVertexCount = 65535;
// Channel sets are passed around as masks with one bit per channel; this is the bit for positions.
constexpr uint32_t kPositionBit = 1u << kVertexChannelPosition;

// The channels' names in messages.
const char* const kChannelNames[kVertexChannelCount] = {"vertices", "normals", "colors", "uv",
                                                        "uv2",      "uv3",     "uv4",    "tangents"};

// The channel is not range-checked, so it must be below kVertexChannelCount. The name table is
// indexed by channel number and has to stay in the order of the channel enum.
const char* ChannelName(uint32_t channel)
{
    return kChannelNames[channel];
}

// Wraps the caller's memory in a one-channel VertexData and lets CopyChannels convert into the
// asked format. The caller supplies room for one element per vertex. If the channel or the data is
// absent nothing is written, so callers that need defined values must initialize the buffer first.
void ReadChannel(const VertexData& vertices, uint32_t channel, ChannelFormat format, void* out)
{
    if (!vertices.HasChannel(channel) || vertices.GetDataPtr() == nullptr)
        return;
    VertexData destination(out, vertices.GetVertexCount(), channel, format);
    VertexData::CopyChannels(vertices.GetVertexCount(), 1u << channel, vertices, destination);
}

// Tests for an exact match of format and dimension. An absent channel gives false too, so the
// setters pair this with HasChannel: an absent channel is simply added, while a present one in
// another format has to be forced into a new layout.
bool HasFormat(const VertexData& vertices, uint32_t channel, uint8_t format, uint8_t dimension)
{
    if (!vertices.HasChannel(channel))
        return false;
    const ChannelInfo& info = vertices.GetChannel(channel);
    return info.format == format && info.dimension == dimension;
}

// A range test, which relies on the topology enumerators running without other meanings from
// triangles to points.
bool IsKnownTopology(int32_t topology)
{
    return topology >= kPrimitiveTriangles && topology <= kPrimitivePoints;
}
} // namespace

// --- vertices ----------------------------------------------------------------------------

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wanted, uint32_t forced,
                          const ChannelFormat formats[kVertexChannelCount], const VertexStreamsLayout& layout)
{
    // This reference is used only up to the unsharing below. UnshareMeshData may put another
    // object behind m_Shared, so the later lines go through m_Shared again.
    VertexData& current = m_Shared->m_VertexData;
    const uint32_t channels = current.GetChannelMask();
    // The wanted mask is the complete set of channels after the call. With channels 0 and 1
    // present (0b011) and 0 and 2 wanted (0b101), remove is 0b010 and add is 0b100. Forced bits
    // join add even when the channel exists, which makes Resize lay it out again in the given
    // format.
    const uint32_t remove = channels & ~wanted;
    const uint32_t add = (wanted & ~channels) | forced;
    // With the same count and the same channels nothing is done, and in particular the data is not
    // unshared. A caller that writes vertex data afterwards cannot count on this method to have
    // given it a private copy.
    if (vertexCount == current.GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshData();
    constexpr uint32_t colorBit = 1u << kVertexChannelColor;
    // The swizzled flag describes byte colours with red and blue exchanged. If such a channel is
    // about to be converted to another format, the exchange is undone first; otherwise the
    // converted values would keep red and blue swapped with no flag to tell. It has to come after
    // the unsharing, since it rewrites the data, and before Resize, which converts it.
    if ((m_Flags & kMeshColorsSwizzled) != 0 && (wanted & colorBit) != 0 && (forced & colorBit) != 0 &&
        formats[kVertexChannelColor].format != kVertexFormatColor)
    {
        SwapColorChannel();
        m_Flags &= ~kMeshColorsSwizzled;
    }
    m_Shared->m_VertexData.Resize(vertexCount, add, remove, layout, formats);
    // A non-empty skin holds one entry per vertex, so it follows the vertex count, and caches
    // built from the old skin are dropped. An empty skin means the mesh has none and stays empty.
    if (!m_Shared->m_Skin.empty())
    {
        m_Shared->m_Skin.resize_initialized(vertexCount);
        m_Shared->ClearSkinCaches();
    }
    m_Flags |= kMeshVertexDataDirty;
}

// Nothing is forced here, so channels that exist and stay wanted are not laid out again in a
// default format; only the set of channels and the vertex count change.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels)
{
    ResizeVertices(vertexCount, channels, 0, kDefaultChannelFormats, GetStreamsLayoutForNewData());
}

bool Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    // A null array is treated as an empty one, so the index check below still decides whether the
    // vertices may go.
    if (positions == nullptr)
        count = 0;
    if (count > kMaxVertexCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return false;
    }
    const VertexData& vertices = m_Shared->m_VertexData;
    const uint32_t oldCount = vertices.GetVertexCount();
    const dynamic_array<uint8_t>& indexBytes = m_Shared->m_IndexBuffer;
    // Only shrinking can leave an index without its vertex, so growing skips the scan. Going from
    // 4 vertices to 3 is refused if any index is 3, which means a script that shrinks a mesh has
    // to replace or clear the triangles first.
    if (count < oldCount && indexBytes.size() >= 2)
    {
        const uint32_t indexCount = indexBytes.size() / 2;
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint16_t index;
            // The index buffer is stored as bytes, so each 16-bit value is copied out rather than
            // read through a cast pointer.
            std::memcpy(&index, indexBytes.data() + size_t(i) * 2, 2);
            if (index >= count)
            {
                ORVEX_REPORT(kLogModeError, GetInstanceID(),
                             "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                             "referenced by the triangles array.");
                return false;
            }
        }
    }
    // Positions are written as 3 floats: a position of another format is
    // laid out again.
    const uint32_t forced = vertices.HasChannel(kVertexChannelPosition) &&
                                    !HasFormat(vertices, kVertexChannelPosition, kVertexFormatFloat, 3)
                                ? kPositionBit
                                : 0u;
    // The other channels are kept by passing the present mask along with the position bit.
    ResizeVertices(count, vertices.GetChannelMask() | kPositionBit, forced, kDefaultChannelFormats,
                   GetStreamsLayoutForNewData());
    // Fetched again through m_Shared, because the resize may have unshared the data and replaced
    // the object that the earlier reference names.
    VertexData& resized = m_Shared->m_VertexData;
    const uint32_t others = resized.GetChannelMask() & ~kPositionBit;
    // When a filled mesh grows, the new tail of the other channels has no values from the caller.
    // Going from 4 to 6 vertices fills vertices 4 and 5 and leaves 0 to 3 as they were. Positions
    // are left out because they are all written below.
    if (oldCount != 0 && count > oldCount && others != 0)
    {
        resized.FillDefaults(oldCount, count - oldCount, others);
        // Float colours default to opaque white as well (0xFF bytes are no
        // float).
        if (HasFormat(resized, kVertexChannelColor, kVertexFormatFloat,
                      resized.GetChannel(kVertexChannelColor).dimension))
        {
            const uint32_t dimension = resized.GetChannel(kVertexChannelColor).dimension;
            for (uint32_t v = oldCount; v < count; ++v)
            {
                uint8_t* at = resized.GetChannelDataPointer(kVertexChannelColor, v).address;
                const float one = 1.0f;
                for (uint32_t c = 0; c < dimension; ++c)
                    std::memcpy(at + c * 4, &one, 4);
            }
        }
    }
    // The channel may be interleaved with others, so elements are stepped by the stride while only
    // the 12 bytes of a position are written. With an empty array the loop does not run and the
    // null positions pointer is never read.
    const StridedPointer at = resized.GetChannelDataPointer(kVertexChannelPosition);
    if (at.address != nullptr)
    {
        const uint32_t copied = std::min(count, resized.GetVertexCount());
        for (uint32_t v = 0; v < copied; ++v)
            std::memcpy(at.address + size_t(v) * at.stride, &positions[v], 12);
    }
    MarkDataDirty(true, false);
    // The bounds are recomputed only when the vertex count changes. After replacing positions with
    // the same number, a caller that needs fitting bounds calls RecalculateBounds itself.
    if (count != oldCount)
        RecalculateBounds();
    return true;
}

// Sets (or with no values removes) one Float channel of `dimension`
// components; the count must match the vertices.
bool Mesh::SetFloatChannel(uint32_t channel, const void* values, uint32_t dimension, uint32_t count)
{
    const VertexData& vertices = m_Shared->m_VertexData;
    const uint32_t bit = 1u << channel;
    // Having no values is a request to remove the channel. The vertex count is passed through
    // unchanged, so this path needs no size check.
    if (count == 0 || values == nullptr)
    {
        ResizeVertices(vertices.GetVertexCount(), vertices.GetChannelMask() & ~bit, 0, kDefaultChannelFormats,
                       GetStreamsLayoutForNewData());
        // The flag is cleared with the channel, or it would describe colours that no longer exist
        // and mislead whoever adds the next ones.
        if (channel == kVertexChannelColor)
            m_Flags &= ~kMeshColorsSwizzled;
    }
    else
    {
        // Positions alone set the vertex count. All other channels must match it exactly, so
        // scripts assign vertices before these arrays.
        if (count != vertices.GetVertexCount())
        {
            ORVEX_ERROR("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                        "array.",
                        ChannelName(channel));
            return false;
        }
        // The defaults are copied so that only this channel's entry differs. UV sets in particular
        // may have 1 to 4 components, whatever their default dimension is.
        ChannelFormat formats[kVertexChannelCount];
        std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
        formats[channel] = ChannelFormat{kVertexFormatFloat, uint8_t(dimension)};
        // A channel that exists in another format or dimension is forced into the new layout, for
        // instance a UV set of 2 floats that now receives 3. Without it, ResizeVertices would see
        // the channel as present and keep the narrower elements, and the copy below would write
        // past each of them.
        const uint32_t forced =
            vertices.HasChannel(channel) && !HasFormat(vertices, channel, kVertexFormatFloat, uint8_t(dimension)) ? bit
                                                                                                                  : 0u;
        ResizeVertices(count, vertices.GetChannelMask() | bit, forced, formats, GetStreamsLayoutForNewData());
        // Cleared after the resize, which still needs the flag to convert old byte colours
        // correctly. The floats written below are in plain red, green, blue order.
        if (channel == kVertexChannelColor)
            m_Flags &= ~kMeshColorsSwizzled;
        // ResizeVertices returns early when neither the count nor the channels change, so the data
        // may still be shared at this point. Without this call the copy below would also alter the
        // other users' mesh.
        UnshareMeshData();
        const StridedPointer at = m_Shared->m_VertexData.GetChannelDataPointer(int32_t(channel));
        if (at.address != nullptr)
        {
            const uint8_t* from = static_cast<const uint8_t*>(values);
            // The source is tightly packed and the destination strided. With 3 components, vertex
            // 2 is read from byte 24 and written at twice the stride.
            for (uint32_t v = 0; v < count; ++v)
                std::memcpy(at.address + size_t(v) * at.stride, from + size_t(v) * dimension * 4, dimension * 4);
        }
    }
    m_Flags |= kMeshVertexDataDirty;
    SendToUsers(&kOnDidModifyMesh);
    return true;
}

bool Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    return SetFloatChannel(kVertexChannelNormal, normals, 3, count);
}

bool Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    return SetFloatChannel(kVertexChannelTangent, tangents, 4, count);
}

bool Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    return SetFloatChannel(kVertexChannelColor, colors, 4, count);
}

// Stores colours as 4 bytes instead of 4 floats. It writes the channel itself rather than through
// SetFloatChannel, because the byte order depends on the graphics device and has to be recorded in
// a flag.
bool Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    // Removal does not depend on the format, so it goes through the shared path, which also clears
    // the swizzled flag.
    if (count == 0 || colors == nullptr)
        return SetFloatChannel(kVertexChannelColor, nullptr, 4, 0);
    const VertexData& vertices = m_Shared->m_VertexData;
    if (count != vertices.GetVertexCount())
    {
        ORVEX_ERROR("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                    "array.",
                    "colors");
        return false;
    }
    constexpr uint32_t bit = 1u << kVertexChannelColor;
    // Float colours from an earlier SetColors are forced to the byte format; otherwise 4 bytes
    // would be written into 16-byte elements and read back as floats.
    const uint32_t forced =
        vertices.HasChannel(kVertexChannelColor) && !HasFormat(vertices, kVertexChannelColor, kVertexFormatColor, 4)
            ? bit
            : 0u;
    ResizeVertices(count, vertices.GetChannelMask() | bit, forced, kDefaultChannelFormats,
                   GetStreamsLayoutForNewData());
    // Needed even after the resize, which leaves shared data alone when the layout already fits.
    UnshareMeshData();
    // Some devices want red and blue exchanged in memory. The flag must match what the loop below
    // writes, because ResizeVertices relies on it to restore the order before a format conversion.
    const bool swapped = GetGraphicsCaps().usesSwappedVertexColors;
    if (swapped)
        m_Flags |= kMeshColorsSwizzled;
    else
        m_Flags &= ~kMeshColorsSwizzled;
    StridedPointer at = m_Shared->m_VertexData.GetChannelDataPointer(kVertexChannelColor);
    if (at.address != nullptr)
    {
        for (uint32_t v = 0; v < count; ++v, at.address += at.stride)
        {
            // The exchange is done on a copy, so the caller's array stays as it was. Red 10 and
            // blue 200 are stored as red 200 and blue 10.
            ColorRGBA32 color = colors[v];
            if (swapped)
                std::swap(color.r, color.b);
            std::memcpy(at.address, &color, 4);
        }
    }
    m_Flags |= kMeshVertexDataDirty;
    SendToUsers(&kOnDidModifyMesh);
    return true;
}

// Accepts sets 0 to 3 with 1 to 4 floats per vertex and refuses others without a message. A null
// array removes the set, whatever count came with it.
bool Mesh::SetUV(int32_t set, const float* values, int32_t dimension, uint32_t count)
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return false;
    const uint32_t channel = kVertexChannelTexCoord0 + uint32_t(set);
    return SetFloatChannel(channel, values, uint32_t(dimension), values == nullptr ? 0 : count);
}

// Sends untyped data to the matching setter. The pointer is cast by channel, so the caller must
// supply the element type that setter takes: 3 floats for positions and normals, 4 for tangents.
// The setters' results are dropped, and a refusal shows only in the log.
void Mesh::SetArrayForChannel(int32_t channel, int32_t format, int32_t dimension, const void* values, uint32_t count)
{
    switch (channel)
    {
    case kVertexChannelPosition:
        SetVertices(static_cast<const Vector3f*>(values), count);
        break;
    case kVertexChannelNormal:
        SetNormals(static_cast<const Vector3f*>(values), count);
        break;
    case kVertexChannelColor:
        // Any format other than float is read as 4 bytes per colour.
        if (format == kVertexFormatFloat)
            SetColors(static_cast<const ColorRGBAf*>(values), count);
        else
            SetColors32(static_cast<const ColorRGBA32*>(values), count);
        break;
    case kVertexChannelTexCoord0:
    case kVertexChannelTexCoord1:
    case kVertexChannelTexCoord2:
    case kVertexChannelTexCoord3:
        // One-component UVs are ignored on this route, although SetUV itself takes them.
        if (dimension >= 2 && dimension <= 4)
            SetUV(channel - int32_t(kVertexChannelTexCoord0), static_cast<const float*>(values), dimension, count);
        break;
    case kVertexChannelTangent:
        SetTangents(static_cast<const Vector4f*>(values), count);
        break;
    default:
        break;
    }
}

// The counterpart of SetArrayForChannel. The caller supplies room for one element per vertex, and
// the buffer is left untouched when the channel is absent or the arguments are out of range, so it
// should hold usable values beforehand.
void Mesh::GetArrayFromChannel(int32_t channel, int32_t format, int32_t dimension, void* values) const
{
    const VertexData& vertices = m_Shared->m_VertexData;
    if (values == nullptr || channel < 0 || channel >= int32_t(kVertexChannelCount))
        return;
    // Colours have their own branch because they may be stored as bytes or floats and be asked for
    // as either.
    if (channel == kVertexChannelColor)
    {
        if (!vertices.HasChannel(kVertexChannelColor))
            return;
        const bool colorBytes = vertices.GetChannel(kVertexChannelColor).format == kVertexFormatColor;
        if (format != kVertexFormatFloat)
            ReadColors32(static_cast<ColorRGBA32*>(values));
        else if (colorBytes)
        {
            // Stored bytes are first fetched through ReadColors32, the same route as a byte
            // request, and then scaled so that 255 becomes 1.0 and 51 becomes 0.2.
            dynamic_array<ColorRGBA32> bytes(kMemTempAlloc);
            bytes.resize_uninitialized(vertices.GetVertexCount());
            ReadColors32(bytes.data());
            ColorRGBAf* out = static_cast<ColorRGBAf*>(values);
            for (uint32_t v = 0; v < bytes.size(); ++v)
                out[v] = ColorRGBAf(bytes[v].r / 255.0f, bytes[v].g / 255.0f, bytes[v].b / 255.0f, bytes[v].a / 255.0f);
        }
        else
            ReadChannel(vertices, kVertexChannelColor, ChannelFormat{kVertexFormatFloat, 4}, values);
        return;
    }
    if (dimension < 2 || dimension > 4)
        return;
    ReadChannel(vertices, uint32_t(channel), ChannelFormat{kVertexFormatFloat, uint8_t(dimension)}, values);
}

bool Mesh::HasChannelForScripts(int32_t channel) const
{
    if (channel < 0 || channel >= int32_t(kVertexChannelCount))
        return false;
    const VertexData& vertices = m_Shared->m_VertexData;
    return vertices.HasChannel(uint32_t(channel)) && vertices.GetChannel(uint32_t(channel)).dimension != 0;
}

// --- indices -----------------------------------------------------------------------------

bool Mesh::CheckIndices(const void* indices, uint32_t count, uint32_t submesh, uint32_t submeshCount, int32_t topology,
                        uint32_t flags) const
{
    // Reserving space needs no source data, and an empty list may come with a null pointer.
    if (indices == nullptr && count > 0 && (flags & kIndicesReserveOnly) == 0)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "failed setting triangles. triangles is NULL");
        return false;
    }
    // The count is a parameter rather than the mesh's own, so that SetIndicesForSubMesh can check
    // against a submesh layout it has not made yet.
    if (submesh >= submeshCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (!IsKnownTopology(topology))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Failed setting triangles. Unknown topology %d.", topology);
        return false;
    }
    // Only triangle lists have their length checked. For quads, AppendTriangles ignores an
    // incomplete last group.
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    // Reserved indices are filled with zeros by SetIndices, so there are no supplied values to
    // compare with the vertex count.
    if ((flags & kIndicesReserveOnly) != 0)
        return true;
    const uint32_t vertexCount = GetVertexCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // The flag tells the width of the caller's elements. Reading 16-bit data without it would
        // join two indices into one and run past the end of the array.
        const uint32_t index = (flags & kIndices16Bit) != 0 ? static_cast<const uint16_t*>(indices)[i]
                                                            : static_cast<const uint32_t*>(indices)[i];
        if (index >= vertexCount)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: "
                         "%d, VertexCount: %d",
                         int32_t(count), int32_t(vertexCount));
            return false;
        }
    }
    return true;
}

// Replaces one submesh's indices in a buffer that holds all submeshes end to end. With 6, 3 and 6
// indices the ranges start at bytes 0, 12 and 18. Giving the middle one 6 indices keeps bytes 0 to
// 11, writes 12 new bytes, appends the old bytes 18 to 29, and moves the third submesh's start to
// 24.
bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t flags)
{
    if (!CheckIndices(indices, count, submesh, GetSubMeshCount(), topology, flags))
        return false;
    // Comes before the references into the shared data are taken, since they would otherwise name
    // the copy that other users still hold.
    UnshareMeshData();
    SharedMeshData& data = *m_Shared;
    SubMesh& target = data.m_SubMeshes[submesh];

    // The submesh's bytes are replaced in place; the later submeshes' bytes
    // move with them.
    const uint32_t size = data.m_IndexBuffer.size();
    // The stored range is clamped to the buffer, so the sizes below cannot go negative when a
    // submesh claims more bytes than exist. The end is computed in 64 bits so that doubling a
    // large index count does not wrap.
    const uint32_t begin = std::min(target.firstByte, size);
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(begin) + 2 * uint64_t(target.indexCount), size));
    dynamic_array<uint8_t> bytes(data.m_IndexBuffer.get_label());
    bytes.resize_uninitialized(begin + 2 * count + (size - end));
    if (begin != 0)
        std::memcpy(bytes.data(), data.m_IndexBuffer.data(), begin);
    uint8_t* written = bytes.data() + begin;
    if ((flags & kIndicesReserveOnly) != 0)
        std::memset(written, 0, size_t(count) * 2);
    else if ((flags & kIndices16Bit) != 0)
        std::memcpy(written, indices, size_t(count) * 2);
    else
    {
        const uint32_t* wide = static_cast<const uint32_t*>(indices);
        for (uint32_t i = 0; i < count; ++i)
        {
            // CheckIndices has held each index below the vertex count. For the counts SetVertices
            // accepts, at most 65535, the narrowing therefore loses nothing.
            const uint16_t low = uint16_t(wide[i]);
            std::memcpy(written + size_t(i) * 2, &low, 2);
        }
    }
    if (size != end)
        std::memcpy(written + size_t(count) * 2, data.m_IndexBuffer.data() + end, size - end);
    data.m_IndexBuffer = std::move(bytes);
    target.indexCount = count;
    target.topology = topology;
    // Each later start is derived from the submesh before it, so the loop must run upwards and
    // after the target's index count has been updated.
    for (uint32_t s = submesh + 1; s < data.m_SubMeshes.size(); ++s)
        data.m_SubMeshes[s].firstByte = data.m_SubMeshes[s - 1].firstByte + 2 * data.m_SubMeshes[s - 1].indexCount;

    // The caller declares that the submesh covers the whole mesh, so the vertex range and bounds
    // are taken from the mesh without scanning the indices.
    if ((flags & kIndicesWholeMesh) != 0)
    {
        target.firstVertex = 0;
        target.vertexCount = GetVertexCount();
        target.localAABB = m_LocalAABB;
    }
    else
    {
        // The vertex range is the span from the lowest to the highest index used: indices 4, 7 and
        // 5 give firstVertex 4 and vertexCount 4. The starting values only serve the search, and
        // an empty list gets 0 and 0 instead.
        uint32_t lowest = 0xFFFFFFFFu;
        uint32_t highest = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint16_t index;
            std::memcpy(&index, written + size_t(i) * 2, 2);
            lowest = std::min<uint32_t>(lowest, index);
            highest = std::max<uint32_t>(highest, index);
        }
        target.firstVertex = count != 0 ? lowest : 0;
        target.vertexCount = count != 0 ? highest - lowest + 1 : 0;
        // The bounds step can be skipped by a caller that supplies bounds itself; the vertex range
        // above is updated either way.
        if ((flags & kIndicesNoBounds) == 0)
            RecalculateSubMeshBounds(submesh, false);
    }
    // Collision data was built from the old triangles, so it is marked stale here and not rebuilt
    // on the spot.
    if ((flags & kIndicesRebuildCollision) != 0)
        m_CollisionData.MarkStale();
    MarkDataDirty(false, true);
    return true;
}

bool Mesh::SetIndicesForSubMesh(const int32_t* indices, uint32_t count, int32_t submesh, int32_t topology,
                                bool calculateBounds)
{
    const uint32_t flags = calculateBounds ? kIndicesRebuildCollision : kIndicesRebuildCollision | kIndicesNoBounds;
    // Submesh -1 means that these indices become the mesh's only submesh. Other negative values
    // turn into very large unsigned numbers and are refused by the bounds check in SetIndices.
    if (submesh == -1)
    {
        // Checked against the one submesh the mesh is about to have, so a
        // refusal changes nothing.
        if (!CheckIndices(indices, count, 0, 1, topology, flags))
            return false;
        SetSubMeshCount(1, true);
        submesh = 0;
    }
    return SetIndices(indices, count, uint32_t(submesh), topology, flags);
}

// The 16-bit twin of SetIndicesForSubMesh. The kIndices16Bit flag has to reach both CheckIndices
// and SetIndices, as each reads the array by that width.
bool Mesh::SetIndicesForSubMesh16(const uint16_t* indices, uint32_t count, int32_t submesh, int32_t topology,
                                  bool calculateBounds)
{
    uint32_t flags = kIndices16Bit | kIndicesRebuildCollision;
    if (!calculateBounds)
        flags |= kIndicesNoBounds;
    if (submesh == -1)
    {
        // Run before SetSubMeshCount, which would already have dropped the other submeshes by the
        // time SetIndices could refuse.
        if (!CheckIndices(indices, count, 0, 1, topology, flags))
            return false;
        SetSubMeshCount(1, true);
        submesh = 0;
    }
    return SetIndices(indices, count, uint32_t(submesh), topology, flags);
}

// Adds the submesh to the list as plain triangles without clearing it, which lets GetTriangles and
// GetTriangle join several submeshes. Problems are returned as codes and not logged, so each
// caller decides what to report.
int32_t Mesh::AppendTriangles(dynamic_array<int32_t>& out, int32_t submesh) const
{
    if (submesh < 0 || uint32_t(submesh) >= GetSubMeshCount())
        return kTrianglesBadSubMesh;
    const SharedMeshData& data = *m_Shared;
    const SubMesh& range = data.m_SubMeshes[uint32_t(submesh)];
    // Relies on the enum order: triangles, strips and quads come before lines. The final else
    // branch below treats whatever passes here and is neither a list nor a strip as quads.
    if (!IsKnownTopology(range.topology) || range.topology >= kPrimitiveLines)
        return kTrianglesUnsupportedTopology;
    const uint16_t* indices = GetSubMeshIndexData(uint32_t(submesh));
    // Computed in 64 bits so that a large range cannot wrap and appear to fit. A range that does
    // not fit, like an empty one, adds nothing and counts as done.
    const bool inside = uint64_t(range.firstByte) + 2 * uint64_t(range.indexCount) <= data.m_IndexBuffer.size();
    if (indices == nullptr || !inside || range.indexCount == 0)
        return kTrianglesDone;
    auto at = [indices](uint32_t i)
    {
        uint16_t value;
        std::memcpy(&value, indices + i, 2);
        return int32_t(value);
    };
    if (range.topology == kPrimitiveTriangles)
    {
        for (uint32_t i = 0; i < range.indexCount; ++i)
            out.push_back(at(i));
    }
    else if (range.topology == kPrimitiveTriangleStrip)
    {
        dynamic_array<uint16_t> strip(kMemTempAlloc);
        strip.resize_uninitialized(range.indexCount);
        std::memcpy(strip.data(), indices, size_t(range.indexCount) * 2);
        dynamic_array<uint32_t> list(kMemTempAlloc);
        AppendStripAsTriangleList32(strip.data(), int32_t(range.indexCount), list);
        for (uint32_t index : list)
            out.push_back(int32_t(index));
    }
    else
    {
        // Each quad a, b, c, d becomes the triangles a, b, c and a, c, d, which share the diagonal
        // from a to c and keep the winding. With 10 indices two quads are converted and the last 2
        // indices are ignored.
        for (uint32_t q = 0; q + 4 <= range.indexCount; q += 4)
        {
            const int32_t a = at(q), b = at(q + 1), c = at(q + 2), d = at(q + 3);
            const int32_t triangles[6] = {a, b, c, a, c, d};
            for (int32_t index : triangles)
                out.push_back(index);
        }
    }
    return kTrianglesDone;
}

void Mesh::GetTrianglesForSubMesh(dynamic_array<int32_t>& out, int32_t submesh) const
{
    out.clear();
    const int32_t result = AppendTriangles(out, submesh);
    if (result == kTrianglesBadSubMesh)
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Failed getting triangles. Submesh index is out of bounds.");
    else if (result == kTrianglesUnsupportedTopology)
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Failed getting triangles. Submesh topology is lines or points.");
}

// Joins the triangles of all submeshes in submesh order. One made of lines or points is reported
// and skipped, and the rest are still returned. The loop stays within the submesh count, so the
// bad-submesh code cannot occur.
void Mesh::GetTriangles(dynamic_array<int32_t>& out) const
{
    out.clear();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        if (AppendTriangles(out, int32_t(s)) == kTrianglesUnsupportedTopology)
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Failed getting triangles. Submesh topology is lines or points.");
}

// Returns the indices as stored, with no conversion to triangles. Lines and points are therefore
// allowed, and a strip comes back as a strip.
void Mesh::GetIndices(dynamic_array<int32_t>& out, int32_t submesh) const
{
    out.clear();
    if (submesh < 0 || uint32_t(submesh) >= GetSubMeshCount())
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& range = m_Shared->m_SubMeshes[uint32_t(submesh)];
    const uint16_t* indices = GetSubMeshIndexData(uint32_t(submesh));
    if (indices == nullptr ||
        uint64_t(range.firstByte) + 2 * uint64_t(range.indexCount) > m_Shared->m_IndexBuffer.size())
        return;
    for (uint32_t i = 0; i < range.indexCount; ++i)
    {
        uint16_t value;
        std::memcpy(&value, indices + i, 2);
        out.push_back(int32_t(value));
    }
}

// Numbers the triangles across all submeshes, after strips and quads have been converted. The
// whole list is rebuilt for each call, so it is costly inside a loop; GetTriangles suits that
// better. On false, out is not written.
bool Mesh::GetTriangle(uint32_t t, uint32_t out[3]) const
{
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        AppendTriangles(triangles, int32_t(s));
    // Triangle 1 needs at least 6 entries and reads 3 to 5. The sum is done in 64 bits so that a
    // huge t cannot wrap and pass.
    if (uint64_t(triangles.size()) < 3 * (uint64_t(t) + 1))
        return false;
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = uint32_t(triangles[3 * t + i]);
    return true;
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    SharedMeshData& data = *m_Shared;
    const uint32_t current = data.m_SubMeshes.size();
    if (count == 0)
    {
        data.m_IndexBuffer.clear_dealloc();
        data.m_SubMeshes.clear_dealloc();
    }
    else if (count < current)
    {
        // Submeshes lie end to end, so the first dropped one's start is where the kept bytes end.
        // It must be read before the array is shortened.
        const uint32_t cut = std::min(data.m_SubMeshes[count].firstByte, data.m_IndexBuffer.size());
        data.m_IndexBuffer.resize_uninitialized(cut);
        data.m_SubMeshes.resize_uninitialized(count);
    }
    else if (count > current)
    {
        SubMesh added;
        // All added submeshes start at the present end of the index buffer. SetIndices moves the
        // later starts when one of them is filled.
        added.firstByte = data.m_IndexBuffer.size();
        for (uint32_t s = current; s < count; ++s)
            data.m_SubMeshes.push_back(added);
        if (recalculateBounds)
            RecalculateBounds();
    }
}

// --- skin ----------------------------------------------------------------------------------

bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    ClearDerivedData();
    if (weights == nullptr)
        count = 0;
    if (count == 0)
    {
        UnshareMeshData();
        m_Shared->m_Skin.clear_dealloc();
    }
    else
    {
        // Skin entries are matched to vertices by position, so there must be exactly one per
        // vertex. ResizeVertices keeps this true when the vertex count changes later.
        if (count != GetVertexCount())
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                         "Mesh.vertices array.");
            return false;
        }
        UnshareMeshData();
        m_Shared->m_Skin.resize_uninitialized(count);
        std::memcpy(m_Shared->m_Skin.data(), weights, size_t(count) * sizeof(BoneWeights4));
        m_Shared->ClearSkinCaches();
        SendToUsers(&kOnDidModifyMesh);
    }
    // Runs for removal as well as replacement, once the skin has its new content.
    FormatVerticesForDevice();
    return true;
}

// A null array counts as an empty list and removes the poses. The count is not tied to the
// vertices, because there is one pose per bone.
void Mesh::SetBindposes(const Matrix4x4f* poses, uint32_t count)
{
    if (poses == nullptr)
        count = 0;
    UnshareMeshData();
    m_Shared->m_BindPose.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(m_Shared->m_BindPose.data(), poses, size_t(count) * sizeof(Matrix4x4f));
}

void Mesh::ClearBlendShapes()
{
    m_Shapes.Clear();
    MarkDataDirty(true, false);
}

// Returns null on success and otherwise the reason for the refusal, which the caller has to
// report. The mesh is marked dirty only if the frame was added. The present vertex count goes
// along as the size of the delta arrays.
const char* Mesh::AddBlendShapeFrame(const char* name, float weight, const Vector3f* deltaVertices,
                                     const Vector3f* deltaNormals, const Vector3f* deltaTangents)
{
    const char* refusal = m_Shapes.AddFrame(name, weight, deltaVertices, deltaNormals, deltaTangents, GetVertexCount());
    if (refusal == nullptr)
        MarkDataDirty(true, false);
    return refusal;
}

// The hashes belong to this Mesh and not to the shared data, so no unsharing is needed.
void Mesh::SetBoneNameHashes(const uint32_t* hashes, uint32_t count)
{
    m_BoneNameHashes.resize_uninitialized(hashes != nullptr ? count : 0);
    if (hashes != nullptr && count != 0)
        std::memcpy(m_BoneNameHashes.data(), hashes, size_t(count) * 4);
}

// --- clearing and recalculation ----------------------------------------------------------

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    SharedMeshData& data = *m_Shared;
    // Noted before the resize below removes the channels, since the dirty marking at the end
    // depends on whether there were any.
    const bool hadChannels = data.m_VertexData.GetChannelMask() != 0;
    data.m_SubMeshes.clear_dealloc();
    m_Shapes.Clear();
    data.m_IndexBuffer.clear_dealloc();
    VertexData& vertices = data.m_VertexData;
    if (vertices.GetVertexCount() != 0)
    {
        ChannelFormat formats[kVertexChannelCount];
        vertices.GetChannelFormats(formats);
        // Keeping the layout empties the mesh but leaves its channels, formats and streams in
        // place, which suits a mesh that is refilled with the same kinds of data. Otherwise every
        // channel is removed.
        if (keepVertexLayout)
            vertices.Resize(0, 0, 0, vertices.GetStreamsLayout(), formats);
        else
        {
            vertices.Resize(0, 0, kVertexChannelMaskAll, kVertexStreamsSingle, formats);
            m_Flags |= kMeshVertexDataDirty;
        }
    }
    data.m_Skin.clear_dealloc();
    m_Flags &= ~kMeshColorsSwizzled;
    ClearDerivedData();
    MarkDataDirty(hadChannels, true);
}

AABB Mesh::CalculateBoundsFromVertices() const
{
    const uint32_t vertexCount = GetVertexCount();
    // With no positions the box would never take in a point, so its centre and size would mean
    // nothing. A zero box at the origin is returned instead.
    if (vertexCount == 0 || !m_Shared->m_VertexData.HasChannel(kVertexChannelPosition) ||
        m_Shared->m_VertexData.GetDataPtr() == nullptr)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_initialized(vertexCount);
    ReadPositions(positions.data());
    MinMaxAABB box;
    for (const Vector3f& p : positions)
        box.Encapsulate(p);
    // Each blend shape delta is applied alone to its base position, so the box covers every single
    // frame at full strength but not the sum of several shapes. The index test is needed because
    // the shapes are stored apart from the vertices and may name one beyond the present count.
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
        if (delta.index < vertexCount)
            box.Encapsulate(positions[delta.index] + delta.vertex);
    // AABB takes a centre and half sizes: a minimum of -1 and a maximum of 3 on one axis give
    // centre 1 and extent 2.
    return AABB((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

void Mesh::RecalculateBounds()
{
    // The submesh boxes lie in the shared data, so a private copy is needed before they are
    // rewritten.
    UnshareMeshData();
    m_LocalAABB = CalculateBoundsFromVertices();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        RecalculateSubMeshBounds(s, false);
    SetBounds(m_LocalAABB);
}

void Mesh::RecalculateNormals()
{
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0 && m_Shared->m_VertexData.GetDataPtr() != nullptr)
    {
        const VertexData& vertices = m_Shared->m_VertexData;
        constexpr uint32_t normalBit = 1u << kVertexChannelNormal;
        const uint32_t forced = vertices.HasChannel(kVertexChannelNormal) &&
                                        !HasFormat(vertices, kVertexChannelNormal, kVertexFormatFloat, 3)
                                    ? normalBit
                                    : 0u;
        // Normals are added if absent and forced to 3 floats if stored otherwise, because the
        // kernel writes its results straight into the channel.
        ResizeVertices(vertexCount, vertices.GetChannelMask() | kPositionBit | normalBit, forced,
                       kDefaultChannelFormats, GetStreamsLayoutForNewData());
        UnshareMeshData();
        // The kernel gets a tightly packed float copy of the positions, so the stored format and
        // stride do not matter to it.
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize_initialized(vertexCount);
        ReadPositions(positions.data());
        dynamic_array<int32_t> triangles(kMemTempAlloc);
        // Submeshes of lines or points are reported here and contribute no triangles.
        GetTriangles(triangles);
        const StridedPointer normals = m_Shared->m_VertexData.GetChannelDataPointer(kVertexChannelNormal);
        if (normals.address != nullptr)
            RecalculateNormalsKernel(positions.data(), sizeof(Vector3f), triangles.data(), vertexCount,
                                     triangles.size() / 3, normals.address, normals.stride);
    }
    m_Flags |= kMeshVertexDataDirty;
    SendToUsers(&kOnDidModifyMesh);
}

// Tangents need positions, normals, the first UV set and triangles. If normals, UVs or indices are
// absent, each vertex gets a constant tangent instead, so the channel exists after the call either
// way.
void Mesh::RecalculateTangents()
{
    const VertexData& vertices = m_Shared->m_VertexData;
    constexpr uint32_t tangentBit = 1u << kVertexChannelTangent;
    const uint32_t forced =
        vertices.HasChannel(kVertexChannelTangent) && !HasFormat(vertices, kVertexChannelTangent, kVertexFormatFloat, 4)
            ? tangentBit
            : 0u;
    const uint32_t vertexCount = vertices.GetVertexCount();
    ResizeVertices(vertexCount, vertices.GetChannelMask() | tangentBit, forced, kDefaultChannelFormats,
                   GetStreamsLayoutForNewData());
    UnshareMeshData();
    // Taken again after the unsharing, because the reference at the top may name the data that was
    // shared before.
    const VertexData& current = m_Shared->m_VertexData;
    const StridedPointer tangents = current.GetChannelDataPointer(kVertexChannelTangent);
    if (vertexCount != 0 && tangents.address != nullptr)
    {
        dynamic_array<int32_t> triangles(kMemTempAlloc);
        GetTriangles(triangles);
        // Tested on the data after the resize. The index test looks at the whole buffer and not at
        // the number of triangles found.
        const bool computable = current.HasChannel(kVertexChannelNormal) &&
                                current.HasChannel(kVertexChannelTexCoord0) && !m_Shared->m_IndexBuffer.empty();
        if (computable)
        {
            dynamic_array<Vector3f> positions(kMemTempAlloc);
            dynamic_array<Vector3f> normals(kMemTempAlloc);
            dynamic_array<Vector2f> uvs(kMemTempAlloc);
            // Initialized because ReadChannel leaves its buffer untouched when there is nothing to
            // read.
            positions.resize_initialized(vertexCount);
            normals.resize_initialized(vertexCount);
            uvs.resize_initialized(vertexCount);
            ReadPositions(positions.data());
            ReadChannel(current, kVertexChannelNormal, ChannelFormat{kVertexFormatFloat, 3}, normals.data());
            ReadChannel(current, kVertexChannelTexCoord0, ChannelFormat{kVertexFormatFloat, 2}, uvs.data());
            RecalculateTangentsKernel(positions.data(), sizeof(Vector3f), normals.data(), sizeof(Vector3f), uvs.data(),
                                      sizeof(Vector2f), triangles.data(), vertexCount, triangles.size(),
                                      tangents.address, tangents.stride);
        }
        else
        {
            // The fallback points along x with w set to 1, written as 4 floats, the format the
            // channel was given above.
            const float unit[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            for (uint32_t v = 0; v < vertexCount; ++v)
                std::memcpy(tangents.address + size_t(v) * tangents.stride, unit, 16);
        }
    }
    m_Flags |= kMeshVertexDataDirty;
    SendToUsers(&kOnDidModifyMesh);
}
