#pragma once

// The per-device translation tables of the OpenGL back end, at their least:
// the texture target of a dimension (the 2D target; the invalid marker for
// the others) and the GL formats the render-texture probes create.
// The fixed tables the API layer needs are constants here too.

#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

struct GraphicsCaps;

namespace gles
{
// By capability index (bit k of the cache).
constexpr int kCapabilityCount = 17;
extern const GLenum kCapabilities[kCapabilityCount];
// By topology: 0 triangles, 1 strip, 2 quads (invalid), 3 lines, 4 line strip, 5 points.
extern const GLenum kPrimitiveModes[6];
// By the engine's compare function 0 (disabled) to 8.
extern const GLenum kCompareFunctions[9];
// By the engine's stencil operation 0 to 7.
extern const GLenum kStencilOperations[8];
// By shader stage: vertex, tessellation control and evaluation, geometry,
// fragment, compute.
extern const GLenum kShaderTypes[6];
// Vertex attribute key bits by kind (0 to 2), component count (0 to 4) and
// component type (0 to 4); the key is their OR.
extern const uint32_t kVertexKindBits[3];
extern const uint32_t kVertexComponentBits[5];
extern const uint32_t kVertexTypeBits[5];

enum CapabilityIndex : int32_t
{
    kCapBlend = 0,
    kCapCullFace = 1,
    kCapDebugOutput = 2,
    kCapDebugOutputSynchronous = 3,
    kCapDepthTest = 4,
    kCapDither = 5,
    kCapFramebufferSRGB = 6,
    kCapLineSmooth = 7,
    kCapMultisample = 8,
    kCapPolygonOffsetFill = 9,
    kCapPolygonOffsetLine = 10,
    kCapRasterizerDiscard = 11,
    kCapSampleAlphaToCoverage = 12,
    kCapScissorTest = 13,
    kCapStencilTest = 14,
    kCapSeamlessCubeMaps = 15,
    kCapProgramPointSize = 16,
};
} // namespace gles

class TranslateGLES
{
public:
    struct Format
    {
        GLenum internalFormat;
        GLenum format;
        GLenum type;
    };

    void Build(const GraphicsCaps& caps, int32_t level);
    // The GL texture target of a texture dimension, gles::kInvalidEnum when
    // the device lacks it.
    GLenum TextureTarget(int32_t dimension) const;
    // The GL vertex type of an engine component type (0 float, 1 half,
    // 2 unsigned byte, 3 byte, 4 unsigned int).
    GLenum VertexType(int32_t type) const;
    // The format a render texture format is created with; internal format 0
    // when none.
    Format RenderTextureFormat(int32_t format) const;

private:
    int32_t m_Level = 0;
};
