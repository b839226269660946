/*
 * Turns a draw's vertex channels into attribute calls on ApiGLES. SetVertexInputsGL walks the
 * program's channel mask, picks a stream for each named channel and hands it to
 * BindVertexAttributeGL, which records the location in a mask of enabled ones. That mask then
 * decides which locations are disabled, so binding has to come first.
 */
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

namespace
{
uint32_t MaxVertexAttributes()
{
    // A capability of zero or less yields 0, which makes BindVertexAttributeGL refuse every
    // location.
    const int32_t caps = GetGraphicsCaps().gl.maxVertexAttribs;
    const int32_t maximum = caps < ApiGLES::kMaxVertexAttributes ? caps : ApiGLES::kMaxVertexAttributes;
    return maximum > 0 ? static_cast<uint32_t>(maximum) : 0u;
}
} // namespace

void BindVertexAttributeGL(ApiGLES& api, uint32_t location, uint32_t format, GLuint buffer, uint32_t dimension,
                           uint32_t stride, uintptr_t offset, uint32_t& enabledMask)
{
    const uint32_t maximum = MaxVertexAttributes();
    if (location >= maximum)
    {
        ConsolePrintf("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n",
                      static_cast<int>(location), static_cast<int>(maximum));
        return;
    }
    enabledMask |= 1u << location;
    // Attribute kinds: 2 integer, 1 normalised, 0 float.
    const int32_t kind = format == kVertexFormatPacked32 ? 2 : format == kVertexFormatColor ? 1 : 0;
    api.SetVertexAttribute(location, buffer, kind, static_cast<int32_t>(dimension), static_cast<int32_t>(format),
                           static_cast<GLsizei>(stride), offset);
}

void SetVertexInputsGL(ApiGLES& api, uint32_t programChannelMask, const VertexChannelsInfo& channels,
                       const GLVertexStream* streams, uint32_t firstVertex, uint32_t streamCount,
                       uint32_t defaultStreamSize, const GLVertexStream* defaultStream)
{
    uint32_t location = 0;
    uint32_t enabled = 0;
    // The second condition ends the walk after the mask's highest bit: mask 0b1011 gives channels
    // 0, 1 and 3 the locations 0, 1 and 2, and channel 4 is not reached because 16 > 11.
    for (uint32_t channel = 0; channel < kVertexChannelCount && (1u << channel) <= programChannelMask; ++channel)
    {
        if ((programChannelMask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = channels.channels[channel];
        if (info.dimension != 0 && info.stream <= streamCount)
        {
            const GLVertexStream* stream = nullptr;
            if (info.stream < streamCount)
                stream = &streams[info.stream];
            else if (defaultStreamSize != 0)
                stream = defaultStream;
            if (stream != nullptr && stream->buffer != 0)
            {
                const uint32_t dimension = info.format == kVertexFormatColor ? 4u : info.dimension;
                // The first vertex is folded into the byte offset, widened before the
                // multiplication: channel offset 12, first vertex 100 and stride 32 give 3212.
                BindVertexAttributeGL(api, location, info.format, stream->buffer, dimension, stream->stride,
                                      info.offset + static_cast<uintptr_t>(firstVertex) * stream->stride, enabled);
            }
        }
        ++location;
    }
    const uint32_t maximum = MaxVertexAttributes();
    // Location 0 is left as it is, even when nothing was bound to it.
    for (uint32_t unused = 1; unused < maximum; ++unused)
    {
        if ((enabled & (1u << unused)) == 0)
            api.DisableVertexAttribute(unused);
    }
}
