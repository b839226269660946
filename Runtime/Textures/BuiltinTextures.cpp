/*
 * Builds the engine's small stock textures (plain colours, lookup tables, dither masks and one
 * default per texture dimension) in code, with no asset behind them. CreateBuiltinTextures runs as
 * a graphics-initialized callback: it fills byte tables, turns them and the per-pixel functions
 * into textures, stores these in file-level slot and default arrays, then publishes their ids to
 * DefaultTextureValues and the device's shader parameters. The getters only read those arrays, so
 * they answer null or 0 until creation has run. ForgetBuiltinTextures and DestroyBuiltinTextures
 * both return the arrays to that empty state and let creation run again.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/DefaultTextureValues.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
constexpr int32_t kDimensionCount = 7;
constexpr float kTwoPi = 6.2831855f;

// Makes CreateBuiltinTextures a no-op while a set exists. Forgetting and destroying both clear it,
// otherwise a later graphics start would leave every slot null.
bool g_Created = false;
Texture* g_Slots[kBuiltinTextureSlotCount] = {};
// Indexed by dimension. Entry 1 holds the same pointer as the kTexDim2D entry, so code that frees
// or counts textures must skip one of the two.
Texture* g_Defaults[kDimensionCount] = {};
TextureID g_DefaultIds[kDimensionCount] = {};

// One shader texture value per dimension, kept in static storage so that GetDefaultTexEnv can hand
// out references.
struct DefaultTexEnvs
{
    ShaderTextureValue values[kDimensionCount];
    DefaultTexEnvs() { Reset(); }
    // Each entry's dimension and expected dimension equal its index. Creation later writes only
    // textureId, so these two fields must already be right from here.
    void Reset()
    {
        for (int32_t i = 0; i < kDimensionCount; ++i)
        {
            values[i] = ShaderTextureValue();
            values[i].dimension = i;
            values[i].expectedDimension = i;
        }
    }
};
DefaultTexEnvs g_TexEnvs;

// Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5,
// which truncates to 255.
uint8_t ToByte(float value)
{
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return uint8_t(value * 255.0f + 0.5f);
}

// The 16-bit counterpart of ToByte: 0.5 becomes 32768 and 1.0 becomes 65535.
uint16_t ToWord(float value)
{
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return uint16_t(value * 65535.0f + 0.5f);
}

void Store32(uint8_t* pixel, ColorRGBA32 color)
{
    pixel[0] = color.r;
    pixel[1] = color.g;
    pixel[2] = color.b;
    pixel[3] = color.a;
}

// One value into an R16 or Alpha8 pixel.
void StoreScalar(uint8_t* pixel, float value, bool sixteenBit)
{
    if (sixteenBit)
    {
        // Copied bytewise, so the word is in the machine's byte order and the pixel address needs
        // no alignment.
        const uint16_t word = ToWord(value);
        std::memcpy(pixel, &word, 2);
    }
    else
        pixel[0] = ToByte(value);
}

// Must agree with the format of the texture being filled: when true, StoreScalar writes two bytes
// per pixel, which would run past the end of an Alpha8 buffer. CreateBuiltinTextures sets it from
// the same capability that picks the lookup format, before any lookup texture is made.
bool g_SixteenBitLookups = false;

// The pixel functions share one signature so that FillTexture2D can call any of them; each must
// write exactly the bytes of one pixel in its texture's format. This grey is 127, one step below
// the 128 of the default textures.
void GreyPixel(uint8_t* p, int32_t, int32_t, int32_t, int32_t)
{
    Store32(p, ColorRGBA32(127, 127, 127, 127));
}
void RedPixel(uint8_t* p, int32_t, int32_t, int32_t, int32_t)
{
    Store32(p, ColorRGBA32(255, 0, 0, 0));
}
void NormalPixel(uint8_t* p, int32_t, int32_t, int32_t, int32_t)
{
    Store32(p, ColorRGBA32(127, 127, 255, 127));
}
void WhitePixel(uint8_t* p, int32_t, int32_t, int32_t, int32_t)
{
    Store32(p, ColorRGBA32(255, 255, 255, 255));
}
void BlackPixel(uint8_t* p, int32_t, int32_t, int32_t, int32_t)
{
    Store32(p, ColorRGBA32(0, 0, 0, 0));
}
void Default2DPixel(uint8_t* p, int32_t, int32_t, int32_t, int32_t)
{
    Store32(p, ColorRGBA32(128, 128, 128, 128));
}
// The column number is the value, so the texture has to be 256 wide for the ramp to run once from
// 0 to 255; a wider one would start over at column 256.
void RampPixel(uint8_t* p, int32_t x, int32_t, int32_t, int32_t)
{
    const uint8_t v = uint8_t(x);
    Store32(p, ColorRGBA32(v, v, v, v));
}
// A round spot, brightest in the middle and 0 from the inscribed circle outwards. The half-pixel
// offset makes it symmetric: at width 64, columns 0 and 63 give u = -0.984 and +0.984. Squared
// distance is used directly, so the falloff is quadratic.
void HaloPixel(uint8_t* p, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t cx = width / 2;
    const int32_t cy = height / 2;
    const float u = (float(x - cx) + 0.5f) / float(cx);
    const float v = (float(y - cy) + 0.5f) / float(cy);
    float g = u * u + v * v;
    // The corners lie outside the unit circle; without the limit, 1 - g would go negative before
    // the cast to an unsigned byte.
    g = g < 1.0f ? g : 1.0f;
    p[0] = uint8_t((1.0f - g) * 255.0f + 0.5f);
}
// The column stands for the squared distance as a fraction of the squared range. Dividing by the
// width and not by width - 1 means the last of 1024 texels samples 1023/1024, just short of the
// end of the range.
void AttenuationPixel(uint8_t* p, int32_t x, int32_t, int32_t width, int32_t)
{
    StoreScalar(p, LightAttenuationNormalized(float(x) / float(width)), g_SixteenBitLookups);
}
void NHxRoughnessPixel(uint8_t* p, int32_t x, int32_t y, int32_t width, int32_t height)
{
    StoreScalar(p, NHxRoughnessValue(x, y, width, height), g_SixteenBitLookups);
}

// The random rotations are generated whole and handed out pixel by pixel.
uint8_t g_RandomRotation[16 * 16 * 4];
// Indexes the table with the texture's own width, so the texture must be 16 by 16 like the table.
void RandomRotationPixel(uint8_t* p, int32_t x, int32_t y, int32_t width, int32_t)
{
    std::memcpy(p, &g_RandomRotation[(y * width + x) * 4], 4);
}
// 4 columns by 64 rows. The 2D mask reads it as one tall image and the 3D mask as 16 consecutive
// slices of 4 by 4, so both hold the same bytes.
uint8_t g_DitherMask[4 * 64];
void DitherPixel(uint8_t* p, int32_t x, int32_t y, int32_t width, int32_t)
{
    p[0] = g_DitherMask[y * width + x];
}

// Fills one new texture's pixels in creation order.
void FillTexture2D(Texture2D& texture, BuiltinPixelFunction pixel)
{
    // Writes width * height pixels from the start of the data, which is the first mip of the first
    // image only.
    SharedTextureData* data = texture.GetTextureData();
    const int32_t width = data->width;
    const int32_t height = data->height;
    const int32_t bytes = int32_t(GetBytesFromTextureFormat(data->format));
    uint8_t* cursor = data->data.data();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, cursor += bytes)
            pixel(cursor, x, y, width, height);
}

// Returns null if the object cannot be produced. The new texture has no size or pixels yet; a
// caller whose initialization fails must destroy it itself.
template<class T>
T* ProduceTexture(const char* name, uint32_t hideFlags)
{
    Object* object = Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (object == nullptr)
        return nullptr;
    object->SetHideFlags(hideFlags);
    T* texture = static_cast<T*>(object);
    texture->SetName(name);
    return texture;
}

// The 2D creation path; `clamp` sets the wrap mode before the upload
// applies the settings.
Texture2D* MakeTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format,
                         BuiltinPixelFunction pixel, int32_t colorSpace, bool mipmaps, bool clamp)
{
    Texture2D* texture = ProduceTexture<Texture2D>(name, kBuiltinHideFlags2D);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, format, mipmaps ? uint32_t(kTextureCreateMipMap) : 0u, 1))
    {
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    // Colour space, anisotropy and wrap mode are all set ahead of the upload below, as the upload
    // is what applies them.
    texture->SetStoredColorSpace(colorSpace);
    texture->GetSettings().m_Aniso = 0;
    if (clamp)
        texture->GetSettings().m_WrapMode = 1;
    FillTexture2D(*texture, pixel);
    if (mipmaps)
        texture->Apply();
    else
        texture->UploadTexture(false);
    return texture;
}

// With `bytes` given, it must hold width * height * depth pixels in `format`. With null, the
// volume is filled with `color` at four bytes per pixel whatever the format, so that path needs a
// 32-bit format.
Texture* CreateBuiltinTexture3D(int32_t depth, const char* name, int32_t width, int32_t height, TextureFormat format,
                                const uint8_t* bytes, ColorRGBA32 color, int32_t colorSpace, bool pointFilter)
{
    Texture3D* texture = ProduceTexture<Texture3D>(name, kBuiltinHideFlagsOther);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, depth, format, false))
    {
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    texture->SetStoredColorSpace(colorSpace);
    if (pointFilter)
        texture->GetSettings().m_FilterMode = 0;
    // The volume's bytes are the texture's own block, written in place
    // before the first upload.
    uint8_t* block = const_cast<uint8_t*>(texture->GetData());
    const int32_t pixels = width * height * depth;
    if (bytes != nullptr)
        std::memcpy(block, bytes, size_t(pixels) * GetBytesFromTextureFormat(format));
    else
        FillPixels32(block, depth, height, width, color);
    texture->Apply(false);
    return texture;
}

// The one-colour textures below are RGBA32 without mips, hide flags 61,
// uploaded once filled; null when the class refuses the size on this device.
// `init` sizes the new texture and answers whether it could.
template<class T, class Init>
T* ProduceSizedTexture(const char* name, int32_t colorSpace, Init init)
{
    T* texture = ProduceTexture<T>(name, kBuiltinHideFlagsOther);
    if (texture == nullptr)
        return nullptr;
    if (!init(*texture))
    {
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    texture->SetStoredColorSpace(colorSpace);
    return texture;
}

Texture* CreateBuiltinCubemap(int32_t size, const char* name, ColorRGBA32 color, int32_t colorSpace)
{
    Cubemap* texture = ProduceSizedTexture<Cubemap>(
        name, colorSpace, [&](Cubemap& t) { return t.InitTexture(size, size, kTexFormatRGBA32, 0); });
    if (texture == nullptr)
        return nullptr;
    // The image count comes from the initialized data, so every face is filled without a face
    // count being repeated here.
    SharedTextureData* data = texture->GetTextureData();
    FillPixels32(data->data.data(), data->imageCount, size, size, color);
    texture->UploadTexture(false);
    return texture;
}

Texture* CreateBuiltinTexture2DArray(int32_t depth, const char* name, int32_t width, int32_t height, ColorRGBA32 color,
                                     int32_t colorSpace)
{
    Texture2DArray* texture = ProduceSizedTexture<Texture2DArray>(
        name, colorSpace,
        [&](Texture2DArray& t) { return t.InitTexture(width, height, depth, kTexFormatRGBA32, false); });
    if (texture == nullptr)
        return nullptr;
    FillPixels32(const_cast<uint8_t*>(texture->GetData()), depth, height, width, color);
    texture->Apply(false);
    return texture;
}

Texture* CreateBuiltinCubemapArray(int32_t size, const char* name, int32_t cubeCount, ColorRGBA32 color,
                                   int32_t colorSpace)
{
    CubemapArray* texture = ProduceSizedTexture<CubemapArray>(
        name, colorSpace,
        [&](CubemapArray& t) { return t.InitTexture(size, size, cubeCount, kTexFormatRGBA32, false); });
    if (texture == nullptr)
        return nullptr;
    // Each cube contributes six consecutive images to the block.
    FillPixels32(const_cast<uint8_t*>(texture->GetData()), cubeCount * 6, size, size, color);
    texture->Apply(false);
    return texture;
}

// 0 stands for "no texture" throughout, which lets callers pass a slot that was never filled.
TextureID IdOf(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// Records one default in three places that must stay in step: the pointer, the cached id and the
// value in DefaultTextureValues. A null texture, as for a dimension the device lacks, is recorded
// with id 0.
void SetDefault(int32_t dimension, Texture* texture)
{
    g_Defaults[dimension] = texture;
    g_DefaultIds[dimension] = IdOf(texture);
    DefaultTextureValue value;
    value.textureId = IdOf(texture);
    value.dimension = dimension;
    if (texture != nullptr)
        texture->GetTexelSize(value.texelWidth, value.texelHeight);
    DefaultTextureValues::Set(dimension, value);
}

// Parameter index -> slot (-1 not assigned here).
const int8_t kParamSlots[kBuiltinTextureCount] = {
    kBuiltinSlotWhite,
    kBuiltinSlotBlack,
    kBuiltinSlotRed,
    kBuiltinSlotGrey,
    kBuiltinSlotGrey,
    kBuiltinSlotGrayscaleRamp,
    kBuiltinSlotGrayscaleRamp,
    kBuiltinSlotNormalMap,
    kBuiltinSlotBlackCube,
    kBuiltinSlotBlack,
    kBuiltinSlotBlack,
    kBuiltinSlotBlack,
    kBuiltinSlotWhite,
    kBuiltinSlotBlack,
    kBuiltinSlotBlack,
    kBuiltinSlotBlack,
    kBuiltinSlotDitherMask3D,
    kBuiltinSlotDitherMask2D,
    kBuiltinSlotRandomRotation,
    kBuiltinSlotNHxRoughness,
    kBuiltinSlotBlackCube,
    -1,
    -1,
};

// Copies ids as they are at the time of the call, so it must run after the slots are filled; a
// slot changed later does not reach the device until this runs again. A parameter mapped to -1 is
// left untouched, and one whose slot is empty gets id 0 and dimension 1.
void SetBuiltinTextureParams()
{
    if (!IsGfxDevice())
        return;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (int32_t i = 0; i < kBuiltinTextureCount; ++i)
    {
        if (kParamSlots[i] < 0)
            continue;
        const Texture* texture = g_Slots[kParamSlots[i]];
        BuiltinTextureValue& value = values.textures[i];
        value.textureId = IdOf(texture);
        value.dimension = texture != nullptr ? texture->GetDimension() : 1;
    }
}
} // namespace

// Returns the position just past the last pixel written, so fills can be chained. The product is
// taken in 64 bits, and a count of zero writes nothing.
uint8_t* FillPixels32(uint8_t* destination, int32_t count, int32_t rows, int32_t columns, ColorRGBA32 color)
{
    const int64_t total = int64_t(count) * rows * columns;
    for (int64_t i = 0; i < total; ++i, destination += 4)
        Store32(destination, color);
    return destination;
}

// Writes 16 * 16 RGBA pixels, 1024 bytes, each a 2x2 rotation matrix. The generator is a 128-bit
// xorshift started from fixed values, so every run yields the same table.
void GenerateRandomRotationPixels(uint8_t* out)
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;
    for (int32_t i = 0; i < 16 * 16; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        // The low 23 bits are scaled to a fraction of a full turn.
        const float theta = float(w & 0x7FFFFF) * 1.192093e-7f * kTwoPi;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        uint8_t* p = out + i * 4;
        // The matrix is stored as cos, -sin, sin, cos, each moved from -1..1 to 0..1. An angle of
        // 0 gives the bytes 255, 128, 128, 255.
        p[0] = ToByte(c * 0.5f + 0.5f);
        p[1] = ToByte(0.5f - s * 0.5f);
        p[2] = ToByte(s * 0.5f + 0.5f);
        p[3] = ToByte(c * 0.5f + 0.5f);
    }
}

// A specular lobe tabulated with the half-vector cosine term along x and roughness down y, stored
// gamma-encoded. The width must exceed 1, since x is divided by width - 1.
float NHxRoughnessValue(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const float r = float(y) / (float(height) - 0.5f);
    // Keeps s between about 0.03 and 0.998. The logarithm below is therefore never taken of 0 and
    // never yields 0, which would break the division.
    const float s = (1.0f - r) * 0.968f + 0.03f;
    const float n = 10.0f / (std::log(s) / 0.6931472f);
    // The exponent falls steeply with the row: at height 64, row 0 has s = 0.998 and m near 3
    // million, while row 63 has s near 0.038 and m near 1.1.
    const float m = n * n * 0.25f;
    const float t = float(x) / float(width - 1);
    const float p = std::pow(std::pow(t, 0.25f), m);
    float v = p * (m + 2.0f) / kTwoPi;
    // Scales the lobe down so that peaks up to the linear value of 16 fit in 0..1; higher ones are
    // cut off by the clamp.
    v = v / GammaToLinearSpace(16.0f);
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    v = LinearToGammaSpace(v);
    // Fades the last column for the sharpest rows, where the clamped peak would otherwise stay at
    // full strength. At height 64 this touches rows 0 to 3: row 0 becomes 0 and row 3 keeps about
    // 94 percent.
    if (r <= 0.05f && x >= width - 1)
        v = v * r / 0.05f;
    return v;
}

// Sixteen 4x4 patterns of rising coverage, 256 bytes in all, every byte either 0 or 255.
void GenerateDitherMaskPixels(uint8_t* out)
{
    // Ranks 0 to 7 appear once each and 9 fills the other eight cells in a checkerboard.
    static const uint8_t kThresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int32_t row = 0; row < 64; ++row)
    {
        const int32_t slice = row / 4;
        for (int32_t column = 0; column < 4; ++column)
        {
            const uint8_t cell = kThresholds[(row % 4) * 4 + column];
            // The lower slices light ranks from 0 up, the upper ones from 7 down together with all
            // the 9s. Slice 0 lights nothing, slice 7 lights 7 cells, slice 8 lights 9 and slice
            // 15 all 16, so a pattern with exactly 8 is skipped.
            const bool lit = slice < 8 ? cell < slice : cell >= 15 - slice;
            out[row * 4 + column] = lit ? 255 : 0;
        }
    }
}

// Takes the squared distance divided by the squared range. It gives 1 at 0 and 1/17 near 0.64;
// from there a linear fade multiplies the curve, so 0.82 gives 1/21.5 * 0.5, about 0.023, and the
// light ends at 0 without a step.
float LightAttenuationNormalized(float distanceSquared)
{
    const float x = distanceSquared;
    const float attenuation = float(1.0 / (1.0 + 25.0 * double(x)));
    // The fade starts at the float just above 0.64 and reaches 0 at 1.
    const float fadeStart = 0.64000004529953f;
    if (x < fadeStart)
        return attenuation;
    if (x > 1.0f)
        return 0.0f;
    return attenuation * (1.0f - (x - fadeStart) / 0.35999995470046997f);
}

Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format,
                                  BuiltinPixelFunction pixel, int32_t colorSpace, bool mipmaps)
{
    return MakeTexture2D(name, width, height, format, pixel, colorSpace, mipmaps, false);
}

void CreateBuiltinTextures()
{
    if (g_Created)
        return;
    // Set before the work is done, so a texture that fails leaves its slot null and is not tried
    // again until the set is forgotten or destroyed.
    g_Created = true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    g_SixteenBitLookups = caps.supportsTextureFormat[kTexFormatR16];
    const TextureFormat lookupFormat = g_SixteenBitLookups ? kTexFormatR16 : kTexFormatAlpha8;
    // Both tables must be complete before the textures below copy from them.
    GenerateRandomRotationPixels(g_RandomRotation);
    GenerateDitherMaskPixels(g_DitherMask);

    // The colour-space argument is 1 for the plain colours and 0 for textures that carry data,
    // such as normals, rotations and lookup values.
    g_Slots[kBuiltinSlotNormalMap] =
        CreateBuiltinTexture2D("OrvexNormalMap", 4, 4, kTexFormatRGBA32, NormalPixel, 0, false);
    g_Slots[kBuiltinSlotWhite] = CreateBuiltinTexture2D("OrvexWhite", 4, 4, kTexFormatRGBA32, WhitePixel, 1, false);
    g_Slots[kBuiltinSlotBlack] = CreateBuiltinTexture2D("OrvexBlack", 4, 4, kTexFormatRGBA32, BlackPixel, 1, false);
    g_Slots[kBuiltinSlotRandomRotation] =
        CreateBuiltinTexture2D("OrvexRandomRotation", 16, 16, kTexFormatRGBA32, RandomRotationPixel, 0, false);
    g_Slots[kBuiltinSlotRed] = CreateBuiltinTexture2D("OrvexRed", 4, 4, kTexFormatRGBA32, RedPixel, 1, true);
    g_Slots[kBuiltinSlotGrey] = CreateBuiltinTexture2D("OrvexGrey", 4, 4, kTexFormatRGBA32, GreyPixel, 1, false);
    g_Slots[kBuiltinSlotGrayscaleRamp] =
        MakeTexture2D("OrvexGrayscaleRamp", 256, 2, kTexFormatRGBA32, RampPixel, 0, false, true);
    g_Slots[kBuiltinSlotHalo] = MakeTexture2D("OrvexHalo", 64, 64, kTexFormatAlpha8, HaloPixel, 0, false, true);
    g_Slots[kBuiltinSlotAttenuation] =
        MakeTexture2D("OrvexAttenuation", 1024, 1, lookupFormat, AttenuationPixel, 0, false, true);
    g_Slots[kBuiltinSlotBlackCube] = CreateBuiltinCubemap(1, "OrvexBlackCube", ColorRGBA32(0, 0, 0, 0), 1);

    const ColorRGBA32 grey(128, 128, 128, 128);
    SetDefault(kTexDim2D, CreateBuiltinTexture2D("OrvexDefault2D", 16, 16, kTexFormatRGBA32, Default2DPixel, 1, false));
    SetDefault(kTexDim3D, caps.supports3DTextures ? CreateBuiltinTexture3D(1, "OrvexDefault3D", 1, 1, kTexFormatRGBA32,
                                                                           nullptr, grey, 1, false)
                                                  : nullptr);
    SetDefault(kTexDim2DArray, caps.supports2DArrayTextures
                                   ? CreateBuiltinTexture2DArray(1, "OrvexDefault2DArray", 1, 1, grey, 1)
                                   : nullptr);
    SetDefault(kTexDimCubeArray, caps.supportsCubemapArrayTextures
                                     ? CreateBuiltinCubemapArray(1, "OrvexDefaultCubeArray", 1, grey, 1)
                                     : nullptr);
    SetDefault(kTexDimCube, CreateBuiltinCubemap(1, "OrvexDefaultCube", grey, 1));
    // Only the ids are filled in; the dimensions were set by Reset.
    for (int32_t d = 0; d < kDimensionCount; ++d)
        g_TexEnvs.values[d].textureId = g_DefaultIds[d];

    // Built by hand because MakeTexture2D uploads before returning, which is too late for the
    // filter mode, and uses the other set of hide flags.
    Texture2D* mask2D = ProduceTexture<Texture2D>("OrvexDitherMask2D", kBuiltinHideFlagsOther);
    if (mask2D != nullptr && mask2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1))
    {
        mask2D->GetSettings().m_Aniso = 0;
        mask2D->GetSettings().m_FilterMode = 0;
        FillTexture2D(*mask2D, DitherPixel);
        mask2D->UploadTexture(false);
        g_Slots[kBuiltinSlotDitherMask2D] = mask2D;
    }
    else if (mask2D != nullptr)
        DestroyAndFreeObject(mask2D);
    if (caps.supports3DTextures)
        g_Slots[kBuiltinSlotDitherMask3D] = CreateBuiltinTexture3D(16, "OrvexDitherMask3D", 4, 4, kTexFormatAlpha8,
                                                                   g_DitherMask, ColorRGBA32(), 0, true);
    g_Slots[kBuiltinSlotNHxRoughness] =
        MakeTexture2D("OrvexNHxRoughness", 256, 64, lookupFormat, NHxRoughnessPixel, 0, false, true);

    // Dimension 1 shares the 2D default rather than owning a texture; DestroyBuiltinTextures
    // depends on this.
    g_Defaults[1] = g_Defaults[kTexDim2D];
    g_DefaultIds[1] = g_DefaultIds[kTexDim2D];
    SetBuiltinTextureParams();
}

void RegisterBuiltinTexturesAtGraphicsStart()
{
    GetGlobalCallbacks().graphicsInitialized.Register(CreateBuiltinTextures);
}

// Drops the pointers without destroying the textures, so their destruction is left to other code.
// It also removes the callback, so a later graphics start creates nothing unless it is registered
// again.
void ForgetBuiltinTextures()
{
    GetGlobalCallbacks().graphicsInitialized.Unregister(CreateBuiltinTextures);
    for (Texture*& slot : g_Slots)
        slot = nullptr;
    for (int32_t d = 0; d < kDimensionCount; ++d)
    {
        g_Defaults[d] = nullptr;
        g_DefaultIds[d] = 0;
        DefaultTextureValues::Set(d, DefaultTextureValue());
    }
    g_TexEnvs.Reset();
    g_Created = false;
}

// Destroys the textures but keeps the callback registered, so the next graphics start builds a new
// set.
void DestroyBuiltinTextures()
{
    // Pointers are gathered first and every global cleared before anything is destroyed, so no
    // getter can return a texture that is being freed. The array has room for every slot and every
    // dimension.
    Texture* owned[kBuiltinTextureSlotCount + kDimensionCount] = {};
    int32_t count = 0;
    for (Texture*& slot : g_Slots)
    {
        if (slot != nullptr)
            owned[count++] = slot;
        slot = nullptr;
    }
    for (int32_t d = 0; d < kDimensionCount; ++d)
    {
        // Entry 1 is the 2D default again; collecting it would destroy that texture twice.
        if (g_Defaults[d] != nullptr && d != 1)
            owned[count++] = g_Defaults[d];
        g_Defaults[d] = nullptr;
        g_DefaultIds[d] = 0;
        DefaultTextureValues::Set(d, DefaultTextureValue());
    }
    for (int32_t i = 0; i < count; ++i)
        DestroyAndFreeObject(owned[i]);
    g_TexEnvs.Reset();
    // Clears the ids the device still holds for the destroyed textures; without a device there is
    // nothing to clear.
    if (IsGfxDevice())
        for (BuiltinTextureValue& value : GetGfxDevice().GetBuiltinParamValues().textures)
            value = BuiltinTextureValue();
    g_Created = false;
}

Texture* GetBuiltinTexture(int32_t slot)
{
    return slot >= 0 && slot < kBuiltinTextureSlotCount ? g_Slots[slot] : nullptr;
}

// The downcast holds because this slot is filled only from CreateBuiltinTexture2D. The result is
// null outside the textures' lifetime.
Texture2D* GetWhiteTexture()
{
    return static_cast<Texture2D*>(g_Slots[kBuiltinSlotWhite]);
}

Texture2D* GetBlackTexture()
{
    return static_cast<Texture2D*>(g_Slots[kBuiltinSlotBlack]);
}

Texture* GetBlackCubeTexture()
{
    return g_Slots[kBuiltinSlotBlackCube];
}

Texture2D* GetAttenuationTexture()
{
    return static_cast<Texture2D*>(g_Slots[kBuiltinSlotAttenuation]);
}

Texture2D* GetHaloTexture()
{
    return static_cast<Texture2D*>(g_Slots[kBuiltinSlotHalo]);
}

TextureID GetBlackTextureID()
{
    return IdOf(g_Slots[kBuiltinSlotBlack]);
}

TextureID GetBlackCubeTextureID()
{
    return IdOf(g_Slots[kBuiltinSlotBlackCube]);
}

// Reads the cached id without touching the texture. 0 means an index out of range, a dimension the
// device does not support, or no textures at present.
TextureID GetDefaultTextureID(int32_t dimension)
{
    return dimension >= 0 && dimension < kDimensionCount ? g_DefaultIds[dimension] : 0;
}

Texture* GetDefaultTexture(int32_t dimension)
{
    return dimension >= 0 && dimension < kDimensionCount ? g_Defaults[dimension] : nullptr;
}

// An index out of range falls back to entry 0, so the reference is always valid. It points at
// shared static data whose contents change when textures are created, forgotten or destroyed.
const ShaderTextureValue& GetDefaultTexEnv(int32_t dimension)
{
    return g_TexEnvs.values[dimension >= 0 && dimension < kDimensionCount ? dimension : 0];
}
