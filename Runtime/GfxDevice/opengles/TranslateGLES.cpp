/*
 * Turns the engine's small integer ids for formats, blend states, buffer kinds and the like into
 * GL enumerants, and a few GL values back into ids. Constant arrays hold what does not depend on
 * the device; Build fills TranslateGLES's own tables from the capabilities and the GL level, and
 * const lookups read them afterwards. A texture format id becomes a row index, may move to the
 * sRGB twin row, and the row then gives the GL formats, flags, swizzle and size. Row numbers are
 * written out in the id maps, the twin switch and Build, so moving a row means changing them all.
 */
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace gles
{
// The order is that of CapabilityIndex, since the position is also the bit number in the cache:
// entry 13, GL_SCISSOR_TEST, is kCapScissorTest. A new capability needs the enum, this array and
// kCapabilityCount changed together.
const GLenum kCapabilities[kCapabilityCount] = {
    GL_BLEND,          GL_CULL_FACE,          GL_DEBUG_OUTPUT,        GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_TEST,     GL_DITHER,             GL_FRAMEBUFFER_SRGB,    GL_LINE_SMOOTH,
    GL_MULTISAMPLE,    GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,   GL_TEXTURE_CUBE_MAP_SEAMLESS,
    GL_PROGRAM_POINT_SIZE};
// The invalid marker holds the place of topology 2, so that lines, line strip and points keep
// their indices 3 to 5.
const GLenum kPrimitiveModes[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kInvalidEnum, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// Entries 0 and 8 are both GL_ALWAYS: a disabled comparison passes everything, just as the
// engine's explicit "always" does.
const GLenum kCompareFunctions[9] = {GL_ALWAYS, GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOperations[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                      GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// GetShaderStageGL searches this same array and returns the position, so the order defines the
// stage numbers in both directions.
const GLenum kShaderTypes[6] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
// The three tables fill separate bit fields, which is why their values can be ORed: kind in bits 0
// and 1, component count in bits 2 and 3, type from bit 4 up. Kind 1 with 3 components of type 2
// gives 1 | 8 | 48 = 57.
const uint32_t kVertexKindBits[3] = {0, 1, 2};
// Counts 1 to 4 are stored as count - 1 shifted left by 2. Count 0 instead sets both kind bits, a
// pattern that no entry of kVertexKindBits has.
const uint32_t kVertexComponentBits[5] = {3, 0, 4, 8, 12};
const uint32_t kVertexTypeBits[5] = {0, 16, 48, 32, 64};
// Each record lists where the shader's R, G, B and A come from. Record 7 reads alpha from the red
// channel and zero for the colours, which lets a one-channel red texture stand in for an
// alpha-only one.
const GLenum kSwizzles[9][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},     {0x1903, GL_ZERO, GL_ZERO, GL_ONE}, {0x1903, 0x1904, GL_ZERO, GL_ONE},
    {0x1903, 0x1904, 0x1905, GL_ONE},        {0x1903, 0x1904, 0x1905, 0x1906},   {0x1905, 0x1904, 0x1903, GL_ONE},
    {0x1905, 0x1904, 0x1903, 0x1906},        {GL_ZERO, GL_ZERO, GL_ZERO, 0x1903}, {0x1906, 0x1903, 0x1904, 0x1905}};
const GLbitfield kBlitMasks[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                  GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
} // namespace gles

using namespace gles;

namespace
{
// GL enumerants of the format table.
enum : GLenum
{
    kRed = 0x1903, kRG = 0x8227, kRGB = 0x1907, kRGBA = 0x1908, kAlpha = 0x1906, kBGRA = 0x80E1,
    kRGB8 = 0x8051, kRGBA8 = 0x8058, kSRGB8 = 0x8C41, kSRGB = 0x8C40, kSRGB8A8 = 0x8C43, kSRGBA = 0x8C42,
    kBGRA8 = 0x93A1, kRGB10A2 = 0x8059, kUInt2101010 = 0x8368, kR8 = 0x8229, kR16 = 0x822A, kRG16 = 0x822C,
    kRGBA16 = 0x805B, kRGB565 = 0x8D62, kUShort565 = 0x8363, kRGB5A1 = 0x8057, kUShort5551 = 0x8034,
    kRGBA4 = 0x8056, kUShort4444 = 0x8033, kR16F = 0x822D, kRG16F = 0x822F, kRGBA16F = 0x881A, kR32F = 0x822E,
    kRG32F = 0x8230, kRGB32F = 0x8815, kRGBA32F = 0x8814, kRGB9E5 = 0x8C3D, kUInt5999 = 0x8C3E,
    kR11G11B10F = 0x8C3A, kUInt10F11F11F = 0x8C3B, kR32I = 0x8235, kRG32I = 0x823B, kRGBA32I = 0x8D82,
    kRedInteger = 0x8D94, kRGInteger = 0x8228, kRGBAInteger = 0x8D99, kInt = 0x1404, kDepth16 = 0x81A5,
    kDepth16NonLinear = 0x8E2C, kDepthComponent = 0x1902, kDepth24 = 0x81A6, kDepth24Stencil8 = 0x88F0,
    kDepthStencil = 0x84F9, kUInt248 = 0x84FA, kStencil8 = 0x8D48, kCoverage4 = 0x8ED1,
    kTexture3D = 0x806F, kTextureCube = 0x8513, kTexture2DArray = 0x8C1A, kTextureCubeArray = 0x9009,
    kTextureBuffer = 0x8C2A, kETC1 = 0x8D64, kETC2RGB = 0x9274, kETC2SRGB = 0x9275,
};

const uint32_t kCompressed = kGLFormatCompressed;

// The compressed rows 37 to 81 without their level, storage and sRGB rules:
// internal format, its sRGB variant (0: the row is fixed), kind (0 DXT,
// 1 plain, 2 ETC), swizzle, bytes per block.
struct CompressedRow
{
    GLenum format;
    // Takes the place of format only when the device supports sRGB; otherwise the row falls back
    // to the linear format.
    GLenum srgb;
    // Selects only the flags Build gives the row: whether it may be immutable and whether it
    // carries the small-mip flag.
    int32_t kind;
    uint32_t swizzle;
    uint32_t bytes;
};
// Entry k is row 37 + k of the format table, so the order is fixed by the numbers in
// kTextureFormatMap and SRGBTwinOf. The array size is tied to kGLFormatCount, but an initializer
// that is too short would still compile and leave zeroed rows at the end.
const CompressedRow kCompressedRows[kGLFormatCount - 37] = {
    {0x83F0, 0, 0, 3, 8},       {0x83F0, 0x8C4C, 0, 3, 8},  {0x83F2, 0, 0, 4, 16},      {0x83F2, 0x8C4E, 0, 4, 16},
    {0x83F3, 0, 0, 4, 16},      {0x83F3, 0x8C4F, 0, 4, 16}, {0x8DBB, 0, 1, 1, 8},       {0x8DBD, 0, 1, 2, 16},
    {0x8E8F, 0, 1, 3, 16},      {0x8E8C, 0, 1, 4, 16},      {0x8E8C, 0x8E8D, 1, 4, 16}, {0x8C01, 0, 1, 3, 32},
    {0x8C01, 0x8A54, 1, 3, 32}, {0x8C00, 0, 1, 3, 32},      {0x8C00, 0x8A55, 1, 3, 32}, {0x8C03, 0, 1, 4, 32},
    {0x8C03, 0x8A56, 1, 4, 32}, {0x8C02, 0, 1, 4, 32},      {0x8C02, 0x8A57, 1, 4, 32}, {0x8C92, 0, 1, 3, 8},
    {0x87EE, 0, 1, 4, 16},      {kETC2RGB, 0, 2, 3, 16},    {kETC2SRGB, 0, 2, 3, 16},   {0x9274, 0, 2, 3, 8},
    {0x9275, 0, 2, 3, 8},       {0x9276, 0, 2, 4, 8},       {0x9277, 0, 2, 4, 8},       {0x9278, 0, 2, 4, 16},
    {0x9279, 0, 2, 4, 16},      {0x9270, 0, 2, 1, 8},       {0x9271, 0, 2, 1, 8},       {0x9272, 0, 2, 2, 16},
    {0x9273, 0, 2, 2, 16},      {0x93B0, 0, 1, 4, 16},      {0x93D0, 0, 1, 4, 16},      {0x93B2, 0, 1, 4, 16},
    {0x93D2, 0, 1, 4, 16},      {0x93B4, 0, 1, 4, 16},      {0x93D4, 0, 1, 4, 16},      {0x93B7, 0, 1, 4, 16},
    {0x93D7, 0, 1, 4, 16},      {0x93BB, 0, 1, 4, 16},      {0x93DB, 0, 1, 4, 16},      {0x93BD, 0, 1, 4, 16},
    {0x93DD, 0, 1, 4, 16}};

// TextureFormat id -> GL format index (0: none).
const int8_t kTextureFormatMap[kGLTextureFormatMapSize] = {
    0,  13, 20, 1,  3,  9,  27, 17, 5,  14, 37, 39, 41, 19, 7,  21, 22, 23, 24, 25, 27,
    0,  28, 26, 45, 46, 43, 44, 0,  0,  48, 52, 50, 54, 58, 56, 57, 0,  0,  0,  0,  66,
    67, 68, 69, 60, 62, 64, 70, 72, 74, 76, 78, 80, 70, 72, 74, 76, 78, 80, 0,  0};
// Two values mean that there is no GL format: ids 1, 3, 7 and 9 give row 0 and id 21 gives -1.
// GetFormatRecord answers both with an all-zero record.
const int8_t kRenderTextureFormatMap[kGLRenderTextureFormatMapSize] = {
    3, 0, 23, 0, 17, 19, 18, 0, 11, 0, 16, 27, 25, 22, 24, 21, 12, 32, 31, 30, 7, -1, 29, 15};

// A twin is the row right after its linear one, so a new pair must be adjacent and its linear row
// added to the switch. No result is itself a case, so applying this twice is harmless: 3 becomes
// 4, and 4 stays 4. Rows without a twin return unchanged.
int32_t SRGBTwinOf(int32_t index)
{
    switch (index)
    {
    case 1: case 3: case 5: case 7: case 9: case 37: case 39: case 41: case 46: case 48: case 50: case 52:
    case 54: case 58: case 60: case 62: case 64: case 70: case 72: case 74: case 76: case 78: case 80:
        return index + 1;
    default:
        return index;
    }
}

// It has static storage, so GetFormatRecord can return a reference to it for an index outside the
// table. It is also row 0 of the table.
const GLFormatRecord kNoFormat = {0, 0, 0, 0, 0, 0};
} // namespace

namespace gles
{
GLenum GetBlendFactorGL(int32_t factor)
{
    static const GLenum kFactors[11] = {GL_ZERO, GL_ONE, 0x0306, 0x0300, 0x0307, 0x0302,
                                        0x0301,  0x0304, 0x0305, 0x0308, 0x0303};
    return factor >= 0 && factor < 11 ? kFactors[factor] : kInvalidEnum;
}

GLenum GetBlendOperationGL(int32_t operation)
{
    static const GLenum kBasic[5] = {GL_FUNC_ADD, 0x800A, 0x800B, 0x8007, 0x8008};
    // The enumerants have gaps, so they are listed instead of computed from a base: operation 29
    // gives 0x929C, but operation 30 gives 0x929E.
    static const GLenum kAdvanced[15] = {0x9294, 0x9295, 0x9296, 0x9297, 0x9298, 0x9299, 0x929A, 0x929B,
                                         0x929C, 0x929E, 0x92A0, 0x92AD, 0x92AE, 0x92AF, 0x92B0};
    if (operation >= 0 && operation < 5)
        return kBasic[operation];
    // The engine's numbers 5 to 20 have no entry in either table and end at the invalid marker.
    if (operation >= 21 && operation <= 35)
        return kAdvanced[operation - 21];
    return kInvalidEnum;
}

GLenum GetReadBufferGL(int32_t index)
{
    // Zero is GL_NONE, a valid read buffer, and so differs from the invalid marker that index 1
    // gives.
    if (index == 0)
        return 0;
    if (index == 2)
        return GL_BACK;
    // Index 3 is the first colour attachment, so index 5 reads attachment 2.
    if (index >= 3 && index <= 10)
        return GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index - 3);
    return kInvalidEnum;
}

int32_t GetShaderStageGL(GLenum type)
{
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        if (kShaderTypes[stage] == type)
            return stage;
    }
    return -1;
}
} // namespace gles

void TranslateGLES::Build(const GraphicsCaps& caps, int32_t level)
{
    // VertexType's fallback also reads the level.
    m_Level = level;
    const GLCaps& gl = caps.gl;
    // The engine's formats onto the table.
    for (int32_t i = 0; i < kGLTextureFormatMapSize; ++i)
        m_TextureFormats[i] = kTextureFormatMap[i];
    // Position is the engine's depth format: none, then row 33 (16-bit depth), then row 34 (depth
    // with stencil). These numbers must follow the rows array below.
    m_DepthFormats[0] = 0;
    m_DepthFormats[1] = 33;
    m_DepthFormats[2] = 34;
    for (int32_t i = 0; i < kGLRenderTextureFormatMapSize; ++i)
        m_RenderTextureFormats[i] = kRenderTextureFormatMap[i];

    // The format table.
    const uint32_t S = gl.hasTextureStorage ? kGLFormatImmutable : 0;
    // Level 1 without texture storage is the one case where the sRGB rows use unsized internal
    // formats, because glTexStorage accepts sized formats only.
    const bool sized = level != 1 || gl.hasTextureStorage;
    const bool srgbSupported = caps.hasSRGBReadWrite;
    const GLenum srgbI = sized ? kSRGB8 : kSRGB;
    const GLenum srgbaI = sized ? kSRGB8A8 : kSRGBA;
    // With unsized formats the transfer format must equal the internal format, so an sRGB upload
    // names the sRGB format in both places. A sized sRGB format is filled from plain RGB or RGBA
    // data.
    const GLenum srgbF = srgbSupported && !sized ? kSRGB : kRGB;
    const GLenum srgbaF = srgbSupported && !sized ? kSRGBA : kRGBA;
    GLenum bgraI = sized ? kRGBA8 : kRGBA;
    GLenum bgraF = kRGBA;
    // Value 1 uploads BGRA data with a BGRA transfer format. Otherwise the bytes go up as RGBA,
    // and the row's swizzle index 6 describes the exchange of red and blue. The index stays 6 in
    // both cases.
    if (gl.textureSwizzleSupport == 1)
    {
        bgraF = kBGRA;
        bgraI = level >= 5 ? kRGBA8 : (gl.hasTextureStorage ? kBGRA8 : kBGRA);
    }
    // With value 2 the alpha-only row 13 is stored as one red channel, and its swizzle record 7
    // brings that channel back as alpha. Otherwise it uses GL's alpha format directly.
    const bool swizzle = gl.textureSwizzleSupport == 2;
    const GLenum a8I = swizzle ? kR8 : kAlpha;
    const GLenum a8F = swizzle ? kRed : kAlpha;
    const uint32_t sA8 = gl.hasTextureStorage && gl.textureSwizzleSupport != 0 && level != 1 ? kGLFormatImmutable : 0;
    // The OES extension's half-float enumerant has a different value from the core one, so the two
    // cannot be interchanged.
    const GLenum half = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const GLenum d16 = gl.hasNVNonLinearDepth ? kDepth16NonLinear : kDepth16;
    // Row 34 takes the best format on offer: packed 24-bit depth with 8-bit stencil, else 24-bit
    // depth, else the 16-bit format set here. The row keeps its depth and stencil flags whichever
    // is chosen.
    GLenum dsI = d16, dsF = kDepthComponent, dsT = GL_UNSIGNED_SHORT;
    if (gl.hasPackedDepthStencil)
    {
        dsI = kDepth24Stencil8;
        dsF = kDepthStencil;
        dsT = kUInt248;
    }
    else if (gl.hasDepth24)
    {
        dsI = kDepth24;
        dsF = kDepthComponent;
        dsT = GL_UNSIGNED_BYTE;
    }
    const GLenum ub = GL_UNSIGNED_BYTE;
    // The position is the format index used throughout. Flags are added, not ORed, which works
    // because each term is a separate bit and none is added twice; S contributes the immutable bit
    // or nothing.
    const GLFormatRecord rows[37] = {
        kNoFormat,
        {kRGB8, kRGB, ub, S, 3, 3},
        {srgbI, srgbF, ub, S, 3, 3},
        {kRGBA8, kRGBA, ub, S, 4, 4},
        {srgbaI, srgbaF, ub, S, 4, 4},
        {kRGB8, kRGB, ub, S, 5, 3},
        {srgbI, srgbF, ub, S, 5, 3},
        {bgraI, bgraF, ub, S, 6, 4},
        {srgbaI, bgraF, ub, S, 6, 4},
        {kRGBA8, kRGBA, ub, S, 8, 4},
        {srgbaI, kRGBA, ub, S, 8, 4},
        {kRGB10A2, kRGBA, kUInt2101010, S, 4, 4},
        {kR8, kRed, ub, S, 1, 1},
        {a8I, a8F, ub, sA8, 7, 1},
        {kR16, kRed, GL_UNSIGNED_SHORT, S, 7, 2},
        {kRG16, kRG, GL_UNSIGNED_SHORT, S, 2, 4},
        {kRGBA16, kRGBA, GL_UNSIGNED_SHORT, S, 4, 8},
        {kRGB565, kRGB, kUShort565, S, 3, 2},
        {kRGB5A1, kRGBA, kUShort5551, S, 4, 2},
        {kRGBA4, kRGBA, kUShort4444, S, 4, 2},
        {kRGBA4, kRGBA, kUShort4444, S, 6, 2},
        {kR16F, kRed, half, kGLFormatHalf + S, 1, 2},
        {kRG16F, kRG, half, kGLFormatHalf + S, 2, 4},
        {kRGBA16F, kRGBA, half, kGLFormatHalf + S, 4, 8},
        {kR32F, kRed, GL_FLOAT, kGLFormatFloat + S, 1, 4},
        {kRG32F, kRG, GL_FLOAT, kGLFormatFloat + S, 2, 8},
        {kRGB32F, kRGB, GL_FLOAT, kGLFormatFloat + S, 3, 12},
        {kRGBA32F, kRGBA, GL_FLOAT, kGLFormatFloat + S, 4, 16},
        {kRGB9E5, kRGB, kUInt5999, S, 3, 4},
        {kR11G11B10F, kRGB, kUInt10F11F11F, S, 3, 4},
        {kR32I, kRedInteger, kInt, kGLFormatInteger + S, 1, 4},
        {kRG32I, kRGInteger, kInt, kGLFormatInteger + S, 2, 8},
        {kRGBA32I, kRGBAInteger, kInt, kGLFormatInteger + S, 4, 16},
        {d16, kDepthComponent, GL_UNSIGNED_SHORT, kGLFormatDepth + S, 4, 2},
        {dsI, dsF, dsT, kGLFormatDepth + kGLFormatStencil + S, 4, 3},
        {kStencil8, 0, 0, kGLFormatStencil + S, 4, 1},
        {kCoverage4, 0, 0, S, 4, 0}};
    for (int32_t i = 0; i < 37; ++i)
        m_Formats[i] = rows[i];
    // DXT rows on a Vivante GPU never get the immutable flag, even where texture storage exists;
    // the other compressed rows keep it.
    const uint32_t dxt = kCompressed + (gl.isVivanteGpu ? 0 : S);
    for (int32_t i = 37; i < kGLFormatCount; ++i)
    {
        const CompressedRow& row = kCompressedRows[i - 37];
        // Row 38, for example, becomes 0x8C4C with sRGB support and stays 0x83F0, the same format
        // as row 37, without it.
        GLenum internal = row.srgb != 0 && srgbSupported ? row.srgb : row.format;
        // At level 1 this pair falls back to ETC1. Both rows then name the same format, so asking
        // for the sRGB twin of row 58 changes nothing there.
        if ((i == 58 || i == 59) && level == 1)
            internal = kETC1;
        // The 3 is kGLFormatCompressed plus kGLFormatNoSmallMips. Transfer format and type stay 0
        // in the record below, because GL's compressed uploads take neither.
        const uint32_t flags = row.kind == 0 ? dxt : (row.kind == 2 ? 3 + S : kCompressed + S);
        m_Formats[i] = {internal, 0, 0, flags, row.swizzle, row.bytes};
    }

    // Texture targets by dimension 2 to 7.
    m_TextureTargets[0] = GL_TEXTURE_2D;
    // The slot is the dimension minus 2. A missing target is stored as the invalid marker, which
    // the sampler loop below uses to leave out that dimension's sampler types, so the targets must
    // be filled first.
    m_TextureTargets[1] = caps.supports3DTextures ? kTexture3D : kInvalidEnum;
    m_TextureTargets[2] = kTextureCube;
    m_TextureTargets[3] = caps.supports2DArrayTextures ? kTexture2DArray : kInvalidEnum;
    m_TextureTargets[4] = caps.supportsCubemapArrayTextures ? kTextureCubeArray : kInvalidEnum;
    m_TextureTargets[5] = gl.hasTextureBuffer ? kTextureBuffer : kInvalidEnum;

    // Sampler types of the dimensions that have a target, sorted by type.
    static const SamplerType kSamplers[] = {
        {0x8B5E, 2}, {0x8B62, 2}, {0x9108, 2}, {0x8DCA, 2}, {0x9109, 2}, {0x8DD2, 2}, {0x910A, 2},
        {0x8B5F, 3}, {0x8DCB, 3}, {0x8DD3, 3}, {0x8B60, 4}, {0x8DC5, 4}, {0x8DCC, 4}, {0x8DD4, 4},
        {0x8DC1, 5}, {0x900C, 6}, {0x8DC2, 7}, {0x8DD0, 7}, {0x8DD8, 7}};
    // Starting from zero lets Build run again without appending to the old list. The member array
    // has 20 places and kSamplers 19 entries, so more than one new sampler type needs a larger
    // array.
    m_SamplerTypeCount = 0;
    for (const SamplerType& sampler : kSamplers)
    {
        if (m_TextureTargets[sampler.dimension - 2] == kInvalidEnum)
            continue;
        // Insertion sort, keeping the list ascending for the binary search in GetDimension. When
        // 0x8DCA arrives after 0x8B5E, 0x8B62 and 0x9108, the last moves up one place and the new
        // type lands at position 2.
        int32_t at = m_SamplerTypeCount++;
        while (at > 0 && m_SamplerTypes[at - 1].type > sampler.type)
        {
            m_SamplerTypes[at] = m_SamplerTypes[at - 1];
            --at;
        }
        m_SamplerTypes[at] = sampler;
    }

    // A non-zero first entry also tells VertexType that the table has been built.
    m_VertexTypes[0] = GL_FLOAT;
    m_VertexTypes[1] = half;
    m_VertexTypes[2] = GL_UNSIGNED_BYTE;
    m_VertexTypes[3] = GL_BYTE;
    m_VertexTypes[4] = GL_UNSIGNED_INT;

    const GLenum buffers[10] = {GL_ELEMENT_ARRAY_BUFFER,      GL_ARRAY_BUFFER,          GL_COPY_WRITE_BUFFER,
                                GL_COPY_READ_BUFFER,          GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
                                GL_UNIFORM_BUFFER,            GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER,
                                GL_ATOMIC_COUNTER_BUFFER};
    for (int32_t i = 0; i < 10; ++i)
        m_BufferTargets[i] = buffers[i];

    // Only the first five kinds have differing names in the two label extensions; the last five
    // use the same enumerant either way. The core names need both the capability and level 5 or
    // higher.
    const bool khr = gl.hasDebugLabel && level >= 5;
    const GLenum labels[10] = {khr ? GL_BUFFER : GL_BUFFER_OBJECT_EXT,
                               khr ? GL_SHADER : GL_SHADER_OBJECT_EXT,
                               khr ? GL_PROGRAM : GL_PROGRAM_OBJECT_EXT,
                               khr ? GL_VERTEX_ARRAY : GL_VERTEX_ARRAY_OBJECT_EXT,
                               khr ? GL_QUERY : GL_QUERY_OBJECT_EXT,
                               GL_TRANSFORM_FEEDBACK,
                               GL_SAMPLER,
                               GL_TEXTURE,
                               GL_RENDERBUFFER,
                               GL_FRAMEBUFFER};
    for (int32_t i = 0; i < 10; ++i)
        m_LabelTypes[i] = labels[i];

    // Without separate draw and read targets both slots hold GL_FRAMEBUFFER, so a bind for reading
    // also replaces the one for drawing.
    const bool separate = gl.drawFramebufferTarget == GL_DRAW_FRAMEBUFFER;
    m_FramebufferTargets[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTargets[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

const GLFormatRecord& TranslateGLES::GetFormatRecord(int32_t index) const
{
    return index >= 0 && index < kGLFormatCount ? m_Formats[index] : kNoFormat;
}

int32_t TranslateGLES::GetSRGBTwin(int32_t index) const
{
    return index >= 0 && index < kGLFormatCount ? SRGBTwinOf(index) : index;
}

int32_t TranslateGLES::GetFormatIndexForTextureFormat(int32_t id, bool srgb) const
{
    // An unknown id falls to row 0, which has no twin, so the result is 0 with or without srgb.
    const int32_t index = id >= 0 && id < kGLTextureFormatMapSize ? m_TextureFormats[id] : 0;
    return srgb ? GetSRGBTwin(index) : index;
}

const GLFormatRecord& TranslateGLES::GetFormatRecordForTextureFormat(int32_t id, bool srgb) const
{
    return GetFormatRecord(GetFormatIndexForTextureFormat(id, srgb));
}

int32_t TranslateGLES::GetFormatIndexForRenderTextureFormat(int32_t id, bool srgb) const
{
    // An id out of range gives -1 here, whereas the texture format lookup gives 0.
    const int32_t index = id >= 0 && id < kGLRenderTextureFormatMapSize ? m_RenderTextureFormats[id] : -1;
    return srgb && index >= 0 ? GetSRGBTwin(index) : index;
}

int32_t TranslateGLES::GetDepthFormatIndex(int32_t depthFormat) const
{
    return depthFormat >= 0 && depthFormat < 3 ? m_DepthFormats[depthFormat] : 0;
}

int32_t TranslateGLES::GetDimension(GLenum value) const
{
    for (int32_t i = 0; i < 6; ++i)
    {
        // The marker test keeps a query for kInvalidEnum from matching a dimension the device
        // lacks.
        if (m_TextureTargets[i] != kInvalidEnum && m_TextureTargets[i] == value)
            return i + 2;
    }
    // Anything that is not a target is looked up as a sampler type. This relies on the ascending
    // order Build leaves; with an empty list high starts at -1 and the loop is skipped.
    int32_t low = 0;
    int32_t high = m_SamplerTypeCount - 1;
    while (low <= high)
    {
        const int32_t middle = (low + high) / 2;
        if (m_SamplerTypes[middle].type == value)
            return m_SamplerTypes[middle].dimension;
        if (m_SamplerTypes[middle].type < value)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

GLenum TranslateGLES::TextureTarget(int32_t dimension) const
{
    if (dimension < 2 || dimension > 7)
        return kInvalidEnum;
    // Before Build every target but 2D is unknown.
    const GLenum target = m_TextureTargets[dimension - 2];
    if (dimension == 2)
        return GL_TEXTURE_2D;
    // An unfilled slot is 0, which is turned into the invalid marker so that callers have one
    // value to test.
    return target != 0 ? target : kInvalidEnum;
}

GLenum TranslateGLES::VertexType(int32_t type) const
{
    if (type < 0 || type > 4)
        return kInvalidEnum;
    // An unfilled table is answered from local constants, so vertex types can be asked for before
    // Build has run.
    if (m_VertexTypes[0] == 0)
    {
        const GLenum fallback[5] = {GL_FLOAT, m_Level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT, GL_UNSIGNED_BYTE,
                                    GL_BYTE, GL_UNSIGNED_INT};
        return fallback[type];
    }
    return m_VertexTypes[type];
}

GLenum TranslateGLES::BufferTarget(int32_t index) const
{
    // Needs Build first: until then an index in range gives 0, not the invalid marker. LabelType
    // and FramebufferTarget behave the same way.
    return index >= 0 && index < 10 ? m_BufferTargets[index] : kInvalidEnum;
}

GLenum TranslateGLES::LabelType(int32_t kind) const
{
    return kind >= 0 && kind < 10 ? m_LabelTypes[kind] : kInvalidEnum;
}

GLenum TranslateGLES::FramebufferTarget(int32_t kind) const
{
    return kind == 0 || kind == 1 ? m_FramebufferTargets[kind] : kInvalidEnum;
}

bool IsDepthStencilFormatGL(const TranslateGLES& translate, int32_t index)
{
    const uint32_t flags = translate.GetFormatRecord(index).flags;
    // Both bits are required, so the depth-only row 33 and the stencil-only row 35 give false
    // while row 34 gives true.
    return (flags & kGLFormatDepth) != 0 && (flags & kGLFormatStencil) != 0;
}

bool IsFloatFormatGL(const TranslateGLES& translate, int32_t index)
{
    // True for rows 21 to 27. The packed formats in rows 28 and 29 and the compressed rows carry
    // neither flag and count as not float.
    return (translate.GetFormatRecord(index).flags & (kGLFormatFloat | kGLFormatHalf)) != 0;
}

bool IsIntegerFormatGL(const TranslateGLES& translate, int32_t index)
{
    return (translate.GetFormatRecord(index).flags & kGLFormatInteger) != 0;
}


// Uses no member table, so it can be called before Build, and its answer does not vary with the
// level or the capabilities.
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
        // Ids 10, 16, 20 and 23 end here although kRenderTextureFormatMap gives them a row, so an
        // internal format of 0 does not mean that the format table lacks the format.
        default: return {0, 0, 0};
    }
}
