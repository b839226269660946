/*
 * Changes the component format of one strided vertex channel by passing each component through a
 * 32-bit float: ReadFloat decodes it and WriteFloat encodes it for the destination.
 * ConvertVertexComponents checks the pair of formats first, so both helpers can treat a format
 * they don't name as plain Float. Nothing is kept between calls.
 */
#include "Runtime/Meshes/VertexFormatConversion.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

namespace
{
// The float nearest to 1/127.
constexpr double kSNorm8Scale = 0.007874015718698502;

float ReadFloat(const uint8_t* in, uint32_t format)
{
    switch (format)
    {
    case kVertexFormatFloat16:
    {
        uint16_t half;
        std::memcpy(&half, in, sizeof(half));
        // HalfToFloat hands back a bit pattern, so it is copied into the float below; a numeric
        // conversion would give a different value.
        const uint32_t bits = HalfToFloat(half);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    case kVertexFormatColor:
        return float(double(*in) / 255.0);
    case kVertexFormatSNorm8:
        // The byte is read as signed: 0x81 is -127 and gives about -1, while 0x80 is -128 and
        // lands slightly below -1.
        return float(double(int8_t(*in)) * kSNorm8Scale);
    default:
    {
        float value;
        std::memcpy(&value, in, sizeof(value));
        return value;
    }
    }
}

// NaN clamps to the lower bound.
float Clamp(float x, float low, float high)
{
    return x > low ? (x < high ? x : high) : low;
}

void WriteFloat(float value, uint8_t* out, uint32_t format)
{
    switch (format)
    {
    case kVertexFormatFloat16:
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        const uint16_t half = FloatToHalfFast(bits);
        std::memcpy(out, &half, sizeof(half));
        break;
    }
    case kVertexFormatColor:
    {
        // The cast drops the fraction, so the added half rounds: 0.5 gives 127.5, then 128. The
        // largest sum, 255.5, still fits the byte.
        const float scaled = Clamp(value, 0.0f, 1.0f) * 255.0f;
        *out = uint8_t(scaled + 0.5f);
        break;
    }
    case kVertexFormatSNorm8:
    {
        const float scaled = Clamp(value, -1.0f, 1.0f) * 127.0f;
        // Negative values need floor: -1 gives -126.5, which floors to -127, where a plain cast
        // would stop at -126.
        const float biased = scaled + 0.5f;
        *out = uint8_t(int8_t(std::floor(biased)));
        break;
    }
    default:
        std::memcpy(out, &value, sizeof(value));
        break;
    }
}

bool IsCompact(uint32_t format)
{
    return format == kVertexFormatFloat16 || format == kVertexFormatColor || format == kVertexFormatSNorm8;
}
} // namespace

bool ConvertVertexComponents(uint32_t sourceFormat, uint32_t destinationFormat, uint32_t vertexCount,
                             const void* source, uint32_t sourceStride, uint32_t sourceDimension, void* destination,
                             uint32_t destinationStride, uint32_t destinationDimension, float defaultW)
{
    // Exactly one side must be Float, so two equal formats are refused too.
    const bool supported = (sourceFormat == kVertexFormatFloat && IsCompact(destinationFormat)) ||
                           (destinationFormat == kVertexFormatFloat && IsCompact(sourceFormat));
    if (!supported)
    {
        ORVEX_ERROR("Unsupported conversion of vertex formats");
        return false;
    }
    const uint32_t sourceSize = GetVertexFormatSize(sourceFormat);
    const uint32_t destinationSize = GetVertexFormatSize(destinationFormat);
    const uint32_t converted = sourceDimension < destinationDimension ? sourceDimension : destinationDimension;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        for (uint32_t c = 0; c < converted; ++c)
            WriteFloat(ReadFloat(in + c * sourceSize, sourceFormat), out + c * destinationSize, destinationFormat);
        // Fillers are encoded like converted values: going from 2 to 4 components writes 0 to
        // component 2 and defaultW to component 3, where 1 becomes 255 in Color.
        for (uint32_t c = converted; c < destinationDimension; ++c)
            WriteFloat(c == 3 ? defaultW : 0.0f, out + c * destinationSize, destinationFormat);
        in += sourceStride;
        out += destinationStride;
    }
    return true;
}
