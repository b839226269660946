#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace gles
{
const GLenum kCapabilities[kCapabilityCount] = {
    GL_BLEND,          GL_CULL_FACE,          GL_DEBUG_OUTPUT,        GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_TEST,     GL_DITHER,             GL_FRAMEBUFFER_SRGB,    GL_LINE_SMOOTH,
    GL_MULTISAMPLE,    GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,   GL_TEXTURE_CUBE_MAP_SEAMLESS,
    GL_PROGRAM_POINT_SIZE};
const GLenum kPrimitiveModes[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kInvalidEnum, GL_LINES, GL_LINE_STRIP, GL_POINTS};
const GLenum kCompareFunctions[9] = {GL_ALWAYS, GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOperations[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                      GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kShaderTypes[6] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
const uint32_t kVertexKindBits[3] = {0, 1, 2};
const uint32_t kVertexComponentBits[5] = {3, 0, 4, 8, 12};
const uint32_t kVertexTypeBits[5] = {0, 16, 48, 32, 64};
} // namespace gles

using namespace gles;

void TranslateGLES::Build(const GraphicsCaps&, int32_t level)
{
    m_Level = level;
}

GLenum TranslateGLES::TextureTarget(int32_t dimension) const
{
    return dimension == 2 ? GL_TEXTURE_2D : kInvalidEnum;
}

GLenum TranslateGLES::VertexType(int32_t type) const
{
    switch (type)
    {
        case 0: return GL_FLOAT;
        case 1: return m_Level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
        case 2: return GL_UNSIGNED_BYTE;
        case 3: return GL_BYTE;
        case 4: return GL_UNSIGNED_INT;
        default: return kInvalidEnum;
    }
}

TranslateGLES::Format TranslateGLES::RenderTextureFormat(int32_t format) const
{
    // Sized colour formats of the render texture formats the probes create.
    constexpr GLenum kRed = 0x1903, kRG = 0x8227, kRGB = 0x1907, kRedInteger = 0x8D94, kRGInteger = 0x8228,
                     kRGBAInteger = 0x8D99, kInt = 0x1404;
    switch (format)
    {
        case 0: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case 2: return {0x881A, GL_RGBA, GL_HALF_FLOAT};
        case 4: return {0x8D62, kRGB, 0x8363};
        case 5: return {0x8056, GL_RGBA, 0x8033};
        case 6: return {0x8057, GL_RGBA, 0x8034};
        case 8: return {0x8059, GL_RGBA, 0x8368};
        case 11: return {0x8814, GL_RGBA, GL_FLOAT};
        case 12: return {0x8230, kRG, GL_FLOAT};
        case 13: return {0x822F, kRG, GL_HALF_FLOAT};
        case 14: return {0x822E, kRed, GL_FLOAT};
        case 15: return {0x822D, kRed, GL_HALF_FLOAT};
        case 17: return {0x8D82, kRGBAInteger, kInt};
        case 18: return {0x823B, kRGInteger, kInt};
        case 19: return {0x8235, kRedInteger, kInt};
        case 22: return {0x8C3A, kRGB, 0x8C3B};
        default: return {0, 0, 0};
    }
}
