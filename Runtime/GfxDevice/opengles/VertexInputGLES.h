#pragma once

// Binding a draw's vertex streams to the attribute locations a GL program's
// attribute names were given: locations follow the program's channel mask
// densely (channel c at the count of mask bits below c), so a channel the
// draw lacks leaves its location disabled without moving the others.
//
// Threading: the thread on which the device's GL context is current.

#include <cstdint>

#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;

// One vertex stream of a draw: its GL buffer and stride.
struct GLVertexStream
{
    GLuint buffer = 0;
    uint32_t stride = 0;
};

// Binds the channels of `channels` that the program's mask names; a channel
// whose stream index equals the stream count reads the device's default
// vertex data, of `defaultStreamSize` bytes (skipped when 0). Locations 1 and
// up that nothing bound are disabled.
void SetVertexInputsGL(ApiGLES& api, uint32_t programChannelMask, const VertexChannelsInfo& channels,
                       const GLVertexStream* streams, uint32_t firstVertex, uint32_t streamCount,
                       uint32_t defaultStreamSize, const GLVertexStream* defaultStream = nullptr);
// One attribute: a location past the device's maximum prints the warning
// and binds nothing.
void BindVertexAttributeGL(ApiGLES& api, uint32_t location, uint32_t format, GLuint buffer, uint32_t dimension,
                           uint32_t stride, uintptr_t offset, uint32_t& enabledMask);
