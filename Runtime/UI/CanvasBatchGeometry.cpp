/*
 * Turns a range of mesh vertices into the interleaved vertices a canvas batch draws, transformed
 * by a matrix and tinted by a color. The same channel flags drive three places that must agree:
 * the stride, the mask of channels present and the order in which the writer stores them. The
 * writer is a template over color byte order and color space, reached through four function
 * pointers and a selector. It first resolves each source channel to an address and step, checks
 * their extents, and only then writes, so a refused call leaves the destination untouched.
 */
#include "Runtime/UI/CanvasBatchGeometry.h"

#include <cstring>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Meshes/VertexData.h"

uint32_t ComputeVertexStride(uint32_t channels)
{
    // The channels every canvas vertex has: position (12 bytes), a four-byte color and the first
    // texture coordinate (8). With normal, second texture coordinate and tangent added, the stride
    // is 24 + 12 + 8 + 16 = 60.
    uint32_t stride = 24;
    if (channels & kCanvasChannelNormal)
        stride += 12;
    if (channels & kCanvasChannelTexCoord1)
        stride += 8;
    if (channels & kCanvasChannelTexCoord2)
        stride += 8;
    if (channels & kCanvasChannelTexCoord3)
        stride += 8;
    if (channels & kCanvasChannelTangent)
        stride += 16;
    return stride;
}

// Translates canvas channel flags into bits numbered by the mesh vertex channels; the two
// numberings are separate, so the flags can't be passed on as they are. A channel added here also
// needs its bytes in ComputeVertexStride and its write in FillCanvasVertices.
uint32_t CanvasVertexChannelMask(uint32_t channels)
{
    uint32_t mask = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
    if (channels & kCanvasChannelNormal)
        mask |= 1u << kVertexChannelNormal;
    if (channels & kCanvasChannelTexCoord1)
        mask |= 1u << kVertexChannelTexCoord1;
    if (channels & kCanvasChannelTexCoord2)
        mask |= 1u << kVertexChannelTexCoord2;
    if (channels & kCanvasChannelTexCoord3)
        mask |= 1u << kVertexChannelTexCoord3;
    if (channels & kCanvasChannelTangent)
        mask |= 1u << kVertexChannelTangent;
    return mask;
}

namespace
{
// What absent texture coordinates read.
const uint32_t kZeroTexCoord[2] = {0, 0};

// One source channel: its first vertex's address and the bytes to the next;
// a null address reads the channel's default.
struct SourceChannel
{
    const uint8_t* address = nullptr;
    uint32_t stride = 0;
};

SourceChannel GetSource(const VertexData& data, uint32_t channel, uint32_t firstVertex, uint32_t format,
                        uint32_t minimumDimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    SourceChannel source;
    // The format must match exactly, while extra components are accepted and ignored. The stream
    // index is tested before GetStream uses it.
    if (info.dimension < minimumDimension || info.format != format || info.stream >= kMaxVertexStreams)
        return source;
    const StreamInfo& stream = data.GetStream(info.stream);
    source.address = data.GetDataPtr() + stream.offset + info.offset + size_t(firstVertex) * stream.stride;
    source.stride = stream.stride;
    return source;
}

// Texture coordinates are copied as two raw words whatever their format, so
// the channel must hold at least 8 bytes.
SourceChannel GetTexCoordSource(const VertexData& data, uint32_t channel, uint32_t firstVertex)
{
    const ChannelInfo& info = data.GetChannel(channel);
    // Size decides, not type: two 32-bit floats pass, and so do four 16-bit components, whose 8
    // bytes are copied unconverted. Otherwise the source is the zero pair with step 0, so each
    // vertex reads the same two words.
    if (info.dimension == 0 || GetVertexFormatSize(info.format) * info.dimension < 8 ||
        info.stream >= kMaxVertexStreams)
        return SourceChannel{reinterpret_cast<const uint8_t*>(kZeroTexCoord), 0};
    const StreamInfo& stream = data.GetStream(info.stream);
    return SourceChannel{data.GetDataPtr() + stream.offset + info.offset + size_t(firstVertex) * stream.stride,
                         stream.stride};
}

// The last byte a channel of the range reads must lie inside the block.
bool SourceFits(const VertexData& data, const SourceChannel& source, uint32_t vertexCount, uint32_t bytes)
{
    if (source.address == nullptr || source.address == reinterpret_cast<const uint8_t*>(kZeroTexCoord))
        return true;
    // Needs a vertexCount of at least 1, since the last vertex is vertexCount - 1. With start 12,
    // 4 vertices, stride 24 and 12 bytes read, the end is 12 + 72 + 12 = 96, which the block must
    // hold. The 64-bit arithmetic keeps large counts from wrapping.
    const uint64_t start = uint64_t(source.address - data.GetDataPtr());
    return start + uint64_t(vertexCount - 1) * source.stride + bytes <= data.GetDataSize();
}

// Applies only the upper 3x3 part of the column-major matrix, leaving out the translation in
// elements 12 to 14, because directions don't move. The result is not normalized, so a scale in
// the matrix changes its length.
inline Vector3f Rotate(const Matrix4x4f& m, float x, float y, float z)
{
    return Vector3f(m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z, m[2] * x + m[6] * y + m[10] * z);
}

// Takes the cursor by reference and advances it past what it wrote, so the order of calls sets the
// vertex layout.
inline void StoreFloats(uint8_t*& out, const float* values, uint32_t count)
{
    std::memcpy(out, values, count * sizeof(float));
    out += count * sizeof(float);
}

template<bool kSwapped, bool kLinear>
bool FillCanvasVertices(const VertexData& data, uint32_t vertexPosition, const Matrix4x4f& m, uint32_t firstVertex,
                        uint32_t vertexCount, uint8_t* destination, const ColorRGBAf& color, uint32_t channels,
                        uint32_t stride)
{
    // An empty range succeeds before any pointer is looked at, and keeps the vertexCount - 1 in
    // SourceFits from wrapping.
    if (vertexCount == 0)
        return true;
    // A stride larger than needed is allowed; the extra bytes stay unwritten. The destination's
    // size is not known here: the caller provides room for vertexPosition + vertexCount vertices.
    if (data.GetDataPtr() == nullptr || destination == nullptr || stride < ComputeVertexStride(channels) ||
        uint64_t(firstVertex) + vertexCount > data.GetVertexCount())
        return false;

    const SourceChannel position = GetSource(data, kVertexChannelPosition, firstVertex, kVertexFormatFloat, 3);
    if (position.address == nullptr)
        return false;
    const SourceChannel normal = GetSource(data, kVertexChannelNormal, firstVertex, kVertexFormatFloat, 3);
    // Both lookups read the same channel and differ in format, so at most one of them gets an
    // address. With neither, the vertex color is white and the result is the tint alone.
    const SourceChannel byteColor = GetSource(data, kVertexChannelColor, firstVertex, kVertexFormatColor, 4);
    const SourceChannel floatColor = GetSource(data, kVertexChannelColor, firstVertex, kVertexFormatFloat, 4);
    const SourceChannel tangent = GetSource(data, kVertexChannelTangent, firstVertex, kVertexFormatFloat, 4);
    const SourceChannel texCoords[4] = {
        GetTexCoordSource(data, kVertexChannelTexCoord0, firstVertex),
        GetTexCoordSource(data, kVertexChannelTexCoord1, firstVertex),
        GetTexCoordSource(data, kVertexChannelTexCoord2, firstVertex),
        GetTexCoordSource(data, kVertexChannelTexCoord3, firstVertex),
    };
    if (!SourceFits(data, position, vertexCount, 12) || !SourceFits(data, normal, vertexCount, 12) ||
        !SourceFits(data, byteColor, vertexCount, 4) || !SourceFits(data, floatColor, vertexCount, 16) ||
        !SourceFits(data, tangent, vertexCount, 16))
        return false;
    for (const SourceChannel& texCoord : texCoords)
    {
        if (!SourceFits(data, texCoord, vertexCount, 8))
            return false;
    }
    const bool writeTexCoord[4] = {true, (channels & kCanvasChannelTexCoord1) != 0,
                                   (channels & kCanvasChannelTexCoord2) != 0,
                                   (channels & kCanvasChannelTexCoord3) != 0};

    // The multiplier of each byte position: the device's order puts blue at
    // byte 0 in the swapped layout.
    const float factor[4] = {kSwapped ? color.b : color.r, color.g, kSwapped ? color.r : color.b, color.a};

    uint8_t* out = destination + size_t(vertexPosition) * stride;
    for (uint32_t i = 0; i < vertexCount; ++i, out = destination + (size_t(vertexPosition) + i) * stride)
    {
        uint8_t* cursor = out;
        float p[3];
        std::memcpy(p, position.address + size_t(i) * position.stride, sizeof(p));
        const float transformed[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                                      m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                      m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
        StoreFloats(cursor, transformed, 3);

        if (channels & kCanvasChannelNormal)
        {
            // A mesh without normals gets one facing along negative z, which is still rotated by
            // the matrix like a stored one.
            float n[3] = {0.0f, 0.0f, -1.0f};
            if (normal.address != nullptr)
                std::memcpy(n, normal.address + size_t(i) * normal.stride, sizeof(n));
            const Vector3f r = Rotate(m, n[0], n[1], n[2]);
            const float rotated[3] = {r.x, r.y, r.z};
            StoreFloats(cursor, rotated, 3);
        }

        uint8_t source[4] = {255, 255, 255, 255};
        if (byteColor.address != nullptr)
        {
            std::memcpy(source, byteColor.address + size_t(i) * byteColor.stride, 4);
        }
        else if (floatColor.address != nullptr)
        {
            float c[4];
            std::memcpy(c, floatColor.address + size_t(i) * floatColor.stride, sizeof(c));
            // Float colors are stored red first, so they are reordered here; byte colors are
            // copied as they stand and taken to be in the device's order already.
            source[0] = CanvasUnitFloatToByte(kSwapped ? c[2] : c[0]);
            source[1] = CanvasUnitFloatToByte(c[1]);
            source[2] = CanvasUnitFloatToByte(kSwapped ? c[0] : c[2]);
            source[3] = CanvasUnitFloatToByte(c[3]);
        }
        for (int k = 0; k < 4; ++k)
        {
            float value = source[k] / 255.0f;
            // Only the vertex's color channels are converted, before the tint multiplies them;
            // alpha stays linear and the tint is used as passed in.
            if (kLinear && k < 3)
                value = GammaToLinearSpace(value);
            cursor[k] = CanvasUnitFloatToByte(value * factor[k]);
        }
        cursor += 4;

        for (int t = 0; t < 4; ++t)
        {
            if (!writeTexCoord[t])
                continue;
            // Coordinates not asked for take no space, so later channels move up: without the
            // second and third, the fourth directly follows the first.
            std::memcpy(cursor, texCoords[t].address + size_t(i) * texCoords[t].stride, 8);
            cursor += 8;
        }

        if (channels & kCanvasChannelTangent)
        {
            float tg[4] = {1.0f, 0.0f, 0.0f, -1.0f};
            if (tangent.address != nullptr)
                std::memcpy(tg, tangent.address + size_t(i) * tangent.stride, sizeof(tg));
            const Vector3f r = Rotate(m, tg[0], tg[1], tg[2]);
            // The fourth component is the handedness sign of the tangent, not part of the
            // direction, so it is copied without rotation.
            const float rotated[4] = {r.x, r.y, r.z, tg[3]};
            StoreFloats(cursor, rotated, 4);
        }
    }
    return true;
}
} // namespace

const CanvasVertexWriter FillCanvasVerticesRGBAGamma = FillCanvasVertices<false, false>;
const CanvasVertexWriter FillCanvasVerticesRGBALinear = FillCanvasVertices<false, true>;
const CanvasVertexWriter FillCanvasVerticesBGRAGamma = FillCanvasVertices<true, false>;
const CanvasVertexWriter FillCanvasVerticesBGRALinear = FillCanvasVertices<true, true>;

// Both choices are fixed per instantiation, so the vertex loop doesn't decide them at run time.
CanvasVertexWriter GetCanvasVertexWriter(bool swappedColors, bool linear)
{
    if (swappedColors)
        return linear ? FillCanvasVerticesBGRALinear : FillCanvasVerticesBGRAGamma;
    return linear ? FillCanvasVerticesRGBALinear : FillCanvasVerticesRGBAGamma;
}
