#pragma once

// The vertex writer of canvas batching: writes the vertices of one batched
// element (a submesh range of its mesh) into the canvas's vertex buffer,
// transformed into canvas space and coloured by the element colour.
//
// Canvas vertex layout, in order: position (3 floats); normal (3 floats,
// with kCanvasChannelNormal); colour (4 bytes in the device's order); first
// texture coordinate (2 floats); texture coordinates 1-3 (2 floats each,
// with their bits); tangent (4 floats, with kCanvasChannelTangent).
//
// Four writers differ only in the colour: the device's byte order (RGBA, or
// BGRA where GraphicsCaps::usesSwappedVertexColors is set) and the colour
// space (gamma, or linear where the vertex colour bytes go through the sRGB
// curve). GetCanvasVertexWriter picks one per call, so no flag is tested per
// vertex.
//
// Threading: pure functions; any thread (the geometry job's worker). The
// writer only reads the vertex data and writes the destination range.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"

class VertexData;

// The canvas's additional shader channels.
enum CanvasShaderChannel : uint32_t
{
    kCanvasChannelTexCoord1 = 1,
    kCanvasChannelTexCoord2 = 2,
    kCanvasChannelTexCoord3 = 4,
    kCanvasChannelNormal = 8,
    kCanvasChannelTangent = 16,
    kCanvasChannelsAll = 31,
};

// Bytes of one canvas vertex: 24 (position, colour, first texture
// coordinate), 36 with a normal, +8 for each further texture coordinate and
// +16 with a tangent. Bits outside kCanvasChannelsAll are ignored.
uint32_t ComputeVertexStride(uint32_t channels);

// The vertex mask of the canvas buffer for `channels`: position, colour and
// texture coordinate 0 always, plus the channels the bits ask for.
uint32_t CanvasVertexChannelMask(uint32_t channels);

// Writes vertices [firstVertex, firstVertex + vertexCount) of `vertexData`
// to destination + (vertexPosition + i) x stride. Returns false and writes
// nothing when the range lies outside the vertex data (or it has no bytes)
// or the stride is smaller than ComputeVertexStride(channels).
typedef bool (*CanvasVertexWriter)(const VertexData& vertexData, uint32_t vertexPosition, const Matrix4x4f& matrix,
                                   uint32_t firstVertex, uint32_t vertexCount, uint8_t* destination,
                                   const ColorRGBAf& color, uint32_t channels, uint32_t stride);

// The four writers (byte order, colour space).
extern const CanvasVertexWriter FillCanvasVerticesRGBAGamma;
extern const CanvasVertexWriter FillCanvasVerticesRGBALinear;
extern const CanvasVertexWriter FillCanvasVerticesBGRAGamma;
extern const CanvasVertexWriter FillCanvasVerticesBGRALinear;

CanvasVertexWriter GetCanvasVertexWriter(bool swappedColors, bool linear);

// A float colour component as a byte: clamped to [0, 1], x 255, + 0.5,
// truncated (NaN gives 0).
inline uint8_t CanvasUnitFloatToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}
