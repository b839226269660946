#pragma once

// The translation tables of the OpenGL back end. Fixed tables are constants;
// the per-device ones (TranslateGLES) depend on the GL level and the
// capabilities and are built once after them: the GL format table (one record
// per GL format index: internal format, transfer format and type, flags,
// swizzle, bytes per pixel or block), the engine's texture and render-texture
// formats mapped onto it with their sRGB twins, the texture targets, the
// sampler types, vertex types, buffer targets, label types and framebuffer
// targets. A value the device lacks is the invalid marker 0xBEEFBEEF.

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

// Fixed lookups; an index outside its table gives the invalid marker.
GLenum GetBlendFactorGL(int32_t factor);
GLenum GetBlendOperationGL(int32_t operation);
// Swizzle records: the R, G, B, A sources of swizzle index 0 to 8.
extern const GLenum kSwizzles[9][4];
// By blit kind: 0 colour, 1 depth, 2 stencil, 3 colour and depth.
extern const GLbitfield kBlitMasks[4];
// By read-buffer index: 0 none, 1 invalid, 2 back, 3 to 10 colour 0 to 7.
GLenum GetReadBufferGL(int32_t index);
// The shader stage of a GL shader type, -1 when none.
int32_t GetShaderStageGL(GLenum type);

enum GLFormatFlags : uint32_t
{
    kGLFormatCompressed = 1,
    kGLFormatNoSmallMips = 2,
    kGLFormatImmutable = 4,
    kGLFormatDepth = 8,
    kGLFormatStencil = 16,
    kGLFormatFloat = 32,
    kGLFormatHalf = 64,
    kGLFormatInteger = 128,
};

struct GLFormatRecord
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t flags;
    uint32_t swizzle;
    uint32_t bytes;
};
constexpr int32_t kGLFormatCount = 82;
constexpr int32_t kGLTextureFormatMapSize = 62;
constexpr int32_t kGLRenderTextureFormatMapSize = 24;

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

using gles::GLFormatRecord;
using gles::kGLFormatCount;
using gles::kGLRenderTextureFormatMapSize;
using gles::kGLTextureFormatMapSize;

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

    const GLFormatRecord& GetFormatRecord(int32_t index) const;
    int32_t GetFormatIndexForTextureFormat(int32_t id, bool srgb) const;
    const GLFormatRecord& GetFormatRecordForTextureFormat(int32_t id, bool srgb) const;
    // -1 for a format without a GL format.
    int32_t GetFormatIndexForRenderTextureFormat(int32_t id, bool srgb) const;
    int32_t GetSRGBTwin(int32_t index) const;
    int32_t GetDepthFormatIndex(int32_t depthFormat) const;
    // 2 to 7 for a texture target or a sampler type, else -1.
    int32_t GetDimension(GLenum targetOrSamplerType) const;
    // The GL texture target of a texture dimension, gles::kInvalidEnum when
    // the device lacks it.
    GLenum TextureTarget(int32_t dimension) const;
    // The GL vertex type of an engine component type (0 float, 1 half,
    // 2 unsigned byte, 3 byte, 4 unsigned int).
    GLenum VertexType(int32_t type) const;
    // By buffer target index 0 to 9.
    GLenum BufferTarget(int32_t index) const;
    // By object kind 0 to 9.
    GLenum LabelType(int32_t kind) const;
    // 0 draw, 1 read.
    GLenum FramebufferTarget(int32_t kind) const;
    // The format a render texture format is created with by the capability
    // probes; internal format 0 when none.
    Format RenderTextureFormat(int32_t format) const;

private:
    int32_t m_Level = 0;
    GLenum m_FramebufferTargets[2] = {};
    GLenum m_TextureTargets[6] = {};
    struct SamplerType
    {
        GLenum type;
        int32_t dimension;
    };
    SamplerType m_SamplerTypes[20] = {};
    int32_t m_SamplerTypeCount = 0;
    GLFormatRecord m_Formats[kGLFormatCount] = {};
    int32_t m_TextureFormats[kGLTextureFormatMapSize] = {};
    int32_t m_RenderTextureFormats[kGLRenderTextureFormatMapSize] = {};
    int32_t m_DepthFormats[3] = {};
    GLenum m_VertexTypes[5] = {};
    GLenum m_BufferTargets[10] = {};
    GLenum m_LabelTypes[10] = {};
};

bool IsDepthStencilFormatGL(const TranslateGLES& translate, int32_t index);
bool IsFloatFormatGL(const TranslateGLES& translate, int32_t index);
bool IsIntegerFormatGL(const TranslateGLES& translate, int32_t index);
