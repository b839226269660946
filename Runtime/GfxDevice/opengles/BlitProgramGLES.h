#pragma once

// The back end's own blit program: a tiny GLSL program, generated for the
// current GL level, that draws a texture into the viewport rectangle with one
// triangle, keeping or replacing alpha and optionally converting linear
// colour to sRGB. One record per device context; a zeroed record is not
// built.
//
// Threading: the thread on which the device's GL context is current.

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;
class GfxDevice;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

struct BlitProgramGLES
{
    GLint program = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLint textureLocation = 0;
    GLint uvOffsetAndScaleLocation = 0;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
};

// The stage texts at a GL level. Alpha mode 0 writes alpha 1, 1 keeps the
// texture's; conversion 1 converts linear colour to sRGB, 0 copies.
std::string GetBlitVertexTextGLES(int32_t level);
std::string GetBlitFragmentTextGLES(int32_t level, int32_t alphaMode, int32_t conversion);

// Builds the record unless its program is set; whether a program exists.
// Compile and link results are not examined.
bool CreateBlitProgramGLES(BlitProgramGLES& blit, GfxDevice& device, ApiGLES& api, int32_t alphaMode,
                           int32_t conversion);
// Draws the GL texture (name and target) with the texture coordinates'
// offset and scale.
void DrawBlitProgramGLES(BlitProgramGLES& blit, GfxDevice& device, ApiGLES& api, GLuint texture, GLenum target,
                         const float uvOffsetAndScale[4]);
// Draws the source rectangle of a texture of the given size into the
// destination rectangle (the viewport), restoring the viewport and scissor.
void BlitTextureGLES(BlitProgramGLES& blit, GfxDevice& device, ApiGLES& api, int32_t sourceWidth, int32_t sourceHeight,
                     GLuint texture, GLenum target, const int32_t sourceRect[4], const int32_t destinationRect[4]);
// Deletes the program and buffers and zeroes the record (the state objects
// belong to the device's caches).
void ReleaseBlitProgramGLES(BlitProgramGLES& blit, ApiGLES& api);
