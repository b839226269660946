// The splat database's base textures, blended on the CPU: the base map (the
// terrain's colour, smoothness in alpha where the materials need it) and its
// metallic/specular companion, both sampled nearest-texel from each layer's
// texture with 16.16 fixed-point coordinates wrapped by masks, at the mip
// whose texels roughly match a base-map pixel, and weighted by the alphamap
// bytes. Layers stored in sRGB blend in linear space when the project
// renders linear (sqrt of the weighted squares), otherwise in bytes, two
// channels per packed multiply.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainTextures.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

// --- generated textures -------------------------------------------------------------------

Texture2D* CreateGeneratedTexture(bool registered)
{
    Texture2D* texture;
    if (registered)
        texture = static_cast<Texture2D*>(
            Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    else
    {
        texture =
            static_cast<Texture2D*>(Texture2D::GetTypeStatic().factory(kMemBaseObject, kObjectCreateCallerRegisters));
        if (texture != nullptr)
            Object::CacheRuntimeTypeIndex(texture);
    }
    if (texture != nullptr)
        texture->Reset();
    return texture;
}

void FinishGeneratedTexture(Texture2D& texture)
{
    if (texture.GetInstanceID() == 0)
        Object::AssignNewInstanceID(&texture);
    texture.SetHideFlags(kHideAndDontSave);
    texture.SetWrapMode(1);
}

void DestroyUnregisteredTexture(Texture2D*& texture)
{
    if (texture != nullptr && texture->GetInstanceID() == 0)
        DestroyObjectWithoutCleanup(texture);
    texture = nullptr;
}

namespace
{
// A float as an int without undefined conversions: NaN is 0, the rest
// saturates.
int32_t SaturatingInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(value);
}

// Whether `texture` already is size x size RGBA32 with mips; else resized
// or made so. False when that fails.
bool PrepareBaseTexture(Texture2D*& texture, int32_t size, bool registered)
{
    if (texture != nullptr)
    {
        if (texture->GetDataWidth() == size && texture->GetDataHeight() == size &&
            texture->GetTextureFormat() == kTexFormatRGBA32 && texture->HasMipMap())
            return true;
        return texture->Resize(size, size, kTexFormatRGBA32, true);
    }
    Texture2D* made = CreateGeneratedTexture(registered);
    if (made == nullptr)
        return false;
    if (!made->InitTexture(size, size, kTexFormatRGBA32, kTextureCreateMipMap))
    {
        if (registered)
            DestroyAndFreeObject(made);
        else
            DestroyObjectWithoutCleanup(made);
        return false;
    }
    texture = made;
    return true;
}

// One layer's texels (packed r, g, b, a from the low byte) and its walk
// over them in 16.16 fixed point.
struct LayerSampler
{
    dynamic_array<uint32_t> texels{kMemTempAlloc};
    dynamic_array<ColorRGBAf> linear{kMemTempAlloc};
    int32_t width = 1;
    uint32_t maskX = 0, maskZ = 0;
    int32_t stepX = 0, stepZ = 0;
    int32_t offsetX = 0, offsetZ = 0;
    uint32_t v = 0;

    uint32_t RowStartU() const { return uint32_t(stepX / 2 + offsetX) & maskX; }
    uint32_t RowStart() const { return (v >> 16) * uint32_t(width); }
    void EndRow() { v = (v + uint32_t(stepZ)) & maskZ; }
};

uint32_t Pack(const ColorRGBA32& c)
{
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// Per channel (channel * weight) >> 8 accumulated as two lanes of two
// channels each: r and b in `redBlue`, g and a in `greenAlpha`.
struct ByteBlend
{
    uint32_t redBlue = 0, greenAlpha = 0;

    void Add(uint32_t texel, uint32_t weight)
    {
        redBlue += (((texel & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
        greenAlpha += ((((texel >> 8) & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    }
    void Store(uint8_t* rgba) const
    {
        rgba[0] = uint8_t(std::min<uint32_t>(redBlue & 0xFFFFu, 255u));
        rgba[1] = uint8_t(std::min<uint32_t>(greenAlpha & 0xFFFFu, 255u));
        rgba[2] = uint8_t(std::min<uint32_t>(redBlue >> 16, 255u));
        rgba[3] = uint8_t(std::min<uint32_t>(greenAlpha >> 16, 255u));
    }
};

// A row of byte-blend sums, (channel * weight) >> 8 per channel, in two
// lanes of two channels per pixel: r and b in `redBlue`, g and a in
// `greenAlpha`.
struct ByteBlendRow
{
    explicit ByteBlendRow(uint32_t width)
    {
        redBlue.resize_uninitialized(width);
        greenAlpha.resize_uninitialized(width);
    }
    void Clear()
    {
        std::memset(redBlue.data(), 0, redBlue.size() * sizeof(uint32_t));
        std::memset(greenAlpha.data(), 0, greenAlpha.size() * sizeof(uint32_t));
    }
    // Layers first .. first + N - 1 along the row: each one's texel under
    // its walk weighed by its weight at the column's offset, N at a time so
    // the walks stay in registers.
    template<int N>
    void AddLayers(const LayerSampler* samplers, const uint8_t* weights, const uint32_t* offsets)
    {
        const uint32_t* rows[N];
        uint32_t step[N], mask[N], u[N];
        for (int i = 0; i < N; ++i)
        {
            rows[i] = samplers[i].texels.data() + samplers[i].RowStart();
            step[i] = uint32_t(samplers[i].stepX);
            mask[i] = samplers[i].maskX;
            u[i] = samplers[i].RowStartU();
        }
        uint32_t* rb = redBlue.data();
        uint32_t* ga = greenAlpha.data();
        const uint32_t width = redBlue.size();
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* w = weights + offsets[x];
            uint32_t sumRB = 0, sumGA = 0;
            for (int i = 0; i < N; ++i)
            {
                const uint32_t texel = rows[i][u[i] >> 16];
                u[i] = (u[i] + step[i]) & mask[i];
                const uint32_t weight = w[i];
                sumRB += (((texel & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
                sumGA += ((((texel >> 8) & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
            }
            rb[x] += sumRB;
            ga[x] += sumGA;
        }
    }
    void AddLayers(const LayerSampler* samplers, uint32_t count, const uint8_t* weights, const uint32_t* offsets)
    {
        for (; count >= 4; count -= 4, samplers += 4, weights += 4)
            AddLayers<4>(samplers, weights, offsets);
        if (count == 3)
            AddLayers<3>(samplers, weights, offsets);
        else if (count == 2)
            AddLayers<2>(samplers, weights, offsets);
        else if (count == 1)
            AddLayers<1>(samplers, weights, offsets);
    }
    // A sum above 255 (weights summing past 255) saturates its channel.
    void Store(uint8_t* rgba) const
    {
        for (uint32_t x = 0; x < redBlue.size(); ++x, rgba += 4)
        {
            rgba[0] = uint8_t(std::min<uint32_t>(redBlue[x] & 0xFFFFu, 255u));
            rgba[1] = uint8_t(std::min<uint32_t>(greenAlpha[x] & 0xFFFFu, 255u));
            rgba[2] = uint8_t(std::min<uint32_t>(redBlue[x] >> 16, 255u));
            rgba[3] = uint8_t(std::min<uint32_t>(greenAlpha[x] >> 16, 255u));
        }
    }

    dynamic_array<uint32_t> redBlue{kMemTempAlloc}, greenAlpha{kMemTempAlloc};
};

// One row of the linear blend: per channel sqrt of the weighted squares.
void BlendRowLinear(const dynamic_array<LayerSampler>& samplers, const uint8_t* weights, const uint32_t* offsets,
                    int32_t width, uint8_t* row)
{
    const uint32_t layers = samplers.size();
    dynamic_array<uint32_t> u(kMemTempAlloc);
    for (const LayerSampler& sampler : samplers)
        u.push_back(sampler.RowStartU());
    for (int32_t x = 0; x < width; ++x)
    {
        float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < layers; ++i)
        {
            const LayerSampler& sampler = samplers[i];
            const ColorRGBAf& c = sampler.linear[sampler.RowStart() + (u[i] >> 16)];
            u[i] = (u[i] + uint32_t(sampler.stepX)) & sampler.maskX;
            const float weight = weights[offsets[x] + i] / 255.0f;
            for (int k = 0; k < 4; ++k)
                sums[k] += weight * c[k] * c[k];
        }
        for (int k = 0; k < 4; ++k)
            row[4 * x + k] = uint8_t(std::clamp(SaturatingInt(std::sqrt(sums[k]) * 255.0f), 0, 255));
    }
}

uint8_t ChannelByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

void SplatDatabase::RecalculateBasemap(bool checkLoaded)
{
    if (checkLoaded && !AreTexturesLoaded())
        return;
    const int32_t baseSize = m_BaseMapResolution;
    const int32_t secondSize = std::min(m_AlphamapResolution, baseSize / 4);
    if (!PrepareBaseTexture(m_BaseMap, baseSize, !checkLoaded) ||
        !PrepareBaseTexture(m_MetallicBaseMap, secondSize, !checkLoaded))
    {
        ORVEX_REPORT(kLogModeError, OwnerID(), "Unable to create base map");
        return;
    }

    const int32_t layers = GetDepth();
    Vector3f terrainSize(0.0f, 0.0f, 0.0f);
    if (m_Owner != nullptr)
        terrainSize = m_Owner->GetHeightmap().GetSize();
    const float baseSizeF = float(baseSize);

    // Step 4: the samplers.
    dynamic_array<LayerSampler> samplers(kMemTempAlloc);
    samplers.resize_initialized(uint32_t(layers));
    bool someLayerSRGB = false;
    for (int32_t i = 0; i < layers; ++i)
    {
        const SplatPrototype& prototype = m_Splats[uint32_t(i)];
        LayerSampler& sampler = samplers[uint32_t(i)];
        Texture2D* texture = LookUp(prototype.texture, checkLoaded);
        if (texture == nullptr)
        {
            ORVEX_REPORT(kLogModeError, OwnerID(), "TerrainData is missing splat texture %d.", i);
            sampler.texels.push_back(0xFFFFFFFFu);
            continue;
        }
        if (texture->GetStoredColorSpace() == 1)
            someLayerSRGB = true;

        // Tiles across the terrain; a size or tile size that is zero or not
        // finite counts as one tile without offset.
        float tiles[2], offsets[2];
        const float sizes[2] = {terrainSize.x, terrainSize.z};
        const float tileSizes[2] = {prototype.tileSize.x, prototype.tileSize.y};
        const float tileOffsets[2] = {prototype.tileOffset.x, prototype.tileOffset.y};
        for (int axis = 0; axis < 2; ++axis)
        {
            const float count = sizes[axis] / tileSizes[axis];
            const bool usable = std::isfinite(sizes[axis]) && sizes[axis] != 0.0f && std::isfinite(tileSizes[axis]) &&
                                tileSizes[axis] != 0.0f && std::isfinite(count) && count != 0.0f;
            tiles[axis] = usable ? count : 1.0f;
            offsets[axis] = usable ? tileOffsets[axis] / sizes[axis] * count : 0.0f;
            if (!std::isfinite(offsets[axis]))
                offsets[axis] = 0.0f;
        }
        const int32_t pixelsX = std::max(1, SaturatingInt(baseSizeF / tiles[0]));
        const int32_t pixelsZ = std::max(1, SaturatingInt(baseSizeF / tiles[1]));

        // The mip whose texels roughly match a base-map pixel.
        const int64_t ratio =
            int64_t(texture->GetDataWidth()) * texture->GetDataHeight() / (int64_t(pixelsX) * int64_t(pixelsZ));
        int32_t mip = ratio > 0 ? SaturatingInt(std::log2(double(ratio)) * 0.5) : 0;
        mip = std::clamp(mip, 0, std::max(0, texture->CountMipmaps() - 1));
        const TextureFormat format = texture->GetTextureFormat();
        const int32_t minimum = std::max(1, GetMinimumMipSizeForFormat(format));
        const int32_t width = std::max(texture->GetDataWidth() >> mip, minimum);
        const int32_t height = std::max(texture->GetDataHeight() >> mip, minimum);

        dynamic_array<ColorRGBA32> pixels(kMemTempAlloc);
        pixels.resize_with_value(uint32_t(width) * uint32_t(height), ColorRGBA32(0, 0, 0, 0));
        if (!texture->GetPixels32(mip, pixels.data(), width * height))
        {
            std::memset(static_cast<void*>(pixels.data()), 0, pixels.size() * sizeof(ColorRGBA32));
            ORVEX_REPORT(kLogModeError, OwnerID(), "Failed to get pixels of splat texture");
        }
        if (m_MaterialRequiresSmoothness && !HasAlphaTextureFormat(format))
        {
            const uint8_t alpha = uint8_t(std::clamp(SaturatingInt(double(prototype.smoothness) * 255.0), 0, 255));
            for (ColorRGBA32& texel : pixels)
                texel.a = alpha;
        }
        sampler.texels.resize_uninitialized(pixels.size());
        for (uint32_t t = 0; t < pixels.size(); ++t)
            sampler.texels[t] = Pack(pixels[t]);
        sampler.width = width;
        sampler.maskX = uint32_t(width) * 65536u - 1u;
        sampler.maskZ = uint32_t(height) * 65536u - 1u;
        sampler.stepX = SaturatingInt(double(width) * tiles[0] / baseSizeF * 65536.0);
        sampler.stepZ = SaturatingInt(double(height) * tiles[1] / baseSizeF * 65536.0);
        sampler.offsetX = SaturatingInt(double(width) * offsets[0] * 65536.0);
        sampler.offsetZ = SaturatingInt(double(height) * offsets[1] * 65536.0);
        sampler.v = uint32_t(sampler.stepZ / 2 + sampler.offsetZ) & sampler.maskZ;
    }

    // Step 5: the colour space of the blend.
    m_BaseMap->SetStoredColorSpace(someLayerSRGB ? 1 : 0);
    const bool blendLinear = someLayerSRGB && GetActiveColorSpace() == 1;
    if (blendLinear)
        for (LayerSampler& sampler : samplers)
        {
            sampler.linear.resize_uninitialized(sampler.texels.size());
            for (uint32_t t = 0; t < sampler.texels.size(); ++t)
            {
                const uint32_t c = sampler.texels[t];
                sampler.linear[t] = ColorRGBAf(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                               float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
            }
        }

    // Step 6: the weights (the resolution may follow the first alphamap).
    dynamic_array<uint8_t> weights(kMemTempAlloc);
    GetAlphamapBytes(weights, checkLoaded);
    const int32_t alphaResolution = m_AlphamapResolution;
    const bool haveWeights =
        layers > 0 && weights.size() == uint32_t(alphaResolution) * uint32_t(alphaResolution) * uint32_t(layers) &&
        alphaResolution > 0;
    auto weightsAt = [&](uint32_t ay, uint32_t ax)
    { return weights.data() + (size_t(ay >> 16) * size_t(alphaResolution) + size_t(ax >> 16)) * size_t(layers); };

    // Step 7 (and 8): the base map.
    ImageReference image;
    if (m_BaseMap->GetWriteImageReference(image, 0, 0))
    {
        if (layers == 0 || !haveWeights)
        {
            for (int32_t y = 0; y < image.GetHeight(); ++y)
                std::memset(image.GetRow(y), layers == 0 ? 255 : 0, size_t(image.GetWidth()) * 4);
        }
        else
        {
            const uint32_t alphaStep = uint32_t((int64_t(alphaResolution) * 65536) / baseSize);
            // Each base column's weights within an alphamap row.
            dynamic_array<uint32_t> weightOffsets(kMemTempAlloc);
            weightOffsets.resize_uninitialized(uint32_t(baseSize));
            for (int32_t x = 0; x < baseSize; ++x)
                weightOffsets[uint32_t(x)] = ((uint32_t(x) * alphaStep) >> 16) * uint32_t(layers);
            // The byte blend sums a row, up to four layers a pass, into two
            // lanes of two channels (integer sums: the order is free).
            ByteBlendRow sums{uint32_t(baseSize)};
            for (int32_t y = 0; y < baseSize; ++y)
            {
                const uint8_t* weightRow =
                    weights.data() + size_t((uint32_t(y) * alphaStep) >> 16) * size_t(alphaResolution) * size_t(layers);
                uint8_t* row = image.GetRow(y);
                if (blendLinear)
                    BlendRowLinear(samplers, weightRow, weightOffsets.data(), baseSize, row);
                else
                {
                    sums.Clear();
                    sums.AddLayers(samplers.data(), uint32_t(layers), weightRow, weightOffsets.data());
                    sums.Store(row);
                }
                for (LayerSampler& sampler : samplers)
                    sampler.EndRow();
            }
        }
    }

    // Steps 9 and 10: the metallic/specular companion.
    dynamic_array<uint32_t> colours(kMemTempAlloc);
    for (const SplatPrototype& prototype : m_Splats)
    {
        const Vector4f& value = prototype.specularMetallic;
        const ColorRGBAf colour = m_MaterialRequiresMetallic ? ColorRGBAf(value.w, value.w, value.w, 1.0f)
                                                             : ColorRGBAf(value.x, value.y, value.z, value.w);
        colours.push_back(Pack(ColorRGBA32(ChannelByte(colour.r), ChannelByte(colour.g), ChannelByte(colour.b), 255)));
    }
    if (m_MetallicBaseMap->GetWriteImageReference(image, 0, 0))
    {
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            std::memset(image.GetRow(y), 0, size_t(image.GetWidth()) * 4);
        if (layers > 0 && haveWeights && secondSize > 0)
        {
            const uint32_t alphaStep = uint32_t((int64_t(alphaResolution) * 65536) / secondSize);
            for (int32_t y = 0; y < secondSize; ++y)
            {
                uint8_t* row = image.GetRow(y);
                for (int32_t x = 0; x < secondSize; ++x)
                {
                    const uint8_t* w = weightsAt(uint32_t(y) * alphaStep, uint32_t(x) * alphaStep);
                    ByteBlend blend;
                    for (int32_t i = 0; i < layers; ++i)
                        blend.Add(colours[uint32_t(i)], w[i]);
                    blend.Store(row + 4 * x);
                }
            }
        }
    }

    // Steps 11 to 13.
    m_BaseMap->RebuildMipMap();
    m_MetallicBaseMap->RebuildMipMap();
    if (!checkLoaded)
        for (Texture2D* texture : {m_BaseMap, m_MetallicBaseMap})
        {
            FinishGeneratedTexture(*texture);
            texture->AwakeAfterLoad(kTextureMadeFromCodeAwakeMode);
        }
    m_ColorSpace = GetActiveColorSpace();
    m_BasemapDirty = false;
}
