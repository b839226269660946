/*
 * Keeps a terrain's splat layers and the alphamap textures that store their weights, four layers
 * to a texture: layer i is channel i % 4 (r, g, b, a) of texture i / 4. Changing the layers or a
 * resolution blends the base maps again at once, while painting weights or changing the material's
 * needs only sets m_BasemapDirty for RecalculateBasemapIfDirty. After a load, AwakeAfterLoad first
 * fills gaps in the alphamaps, then either finishes base maps that were already blended but not
 * yet registered, or blends them itself.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainTextures.h"
#include "Runtime/Terrain/TerrainTransfer.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Full weight for layer 0 in the red channel, so a fresh first alphamap shows that layer
// everywhere and the weights of each texel still sum to one. Later textures start at zero for the
// same reason.
const ColorRGBAf kFirstLayer(1.0f, 0.0f, 0.0f, 0.0f);
const ColorRGBAf kNoLayer(0.0f, 0.0f, 0.0f, 0.0f);

// Rounds up: 4 layers need (4 + 3) / 4 = 1 texture, 5 need 2, and zero or a negative count needs
// none.
int32_t TexturesFor(int32_t layers)
{
    return (std::max(0, layers) + 3) / 4;
}

// Clamps, then rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ToByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Mip 0 of an ARGB32 texture all `color`; false when its pixels cannot be
// had.
bool FillAlphamap(Texture2D& texture, const ColorRGBAf& color)
{
    ImageReference image;
    // The format is checked because the texel below is laid out by hand for ARGB32; in another
    // format its bytes would land in the wrong channels.
    if (!texture.GetWriteImageReference(image, 0, 0) || image.GetFormat() != kTexFormatARGB32)
        return false;
    // ARGB32 keeps alpha in the first byte, so kFirstLayer becomes 0, 255, 0, 0.
    const uint8_t texel[4] = {ToByte(color.a), ToByte(color.r), ToByte(color.g), ToByte(color.b)};
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetRow(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            std::memcpy(row + 4 * x, texel, 4);
    }
    return true;
}
} // namespace

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
    transfer.Transfer(specularMetallic, "specularMetallic");
    transfer.Transfer(smoothness, "smoothness");
}
INSTANTIATE_TERRAIN_TRANSFER(SplatPrototype, Transfer)

SplatDatabase::SplatDatabase(TerrainData* owner) : m_Splats(kMemTerrain), m_AlphaTextures(kMemTerrain), m_Owner(owner)
{
}

// Only base textures whose instance ID is still 0 are freed here. Registered ones are left alone;
// DestroyBaseTextures is what releases them.
SplatDatabase::~SplatDatabase()
{
    // Textures generated on the loading thread and never registered are
    // found by nobody else.
    DestroyUnregisteredTexture(m_BaseMap);
    DestroyUnregisteredTexture(m_MetallicBaseMap);
}

int32_t SplatDatabase::OwnerID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// The base maps and the dirty flag are not stored, so the base maps have to be blended anew after
// a load. The strings are the stored field names and must stay as they are for existing data to be
// read.
template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // The resolutions size textures and buffers, and the base map's is a divisor in the blend,
        // so bad values are caught on reading: 0 becomes 16 and 4096 becomes 2048.
        for (int32_t* resolution : {&m_AlphamapResolution, &m_BaseMapResolution})
        {
            if (*resolution >= kMinResolution && *resolution <= kMaxResolution)
                continue;
            ORVEX_REPORT(kLogModeError, OwnerID(),
                         "Corrupt terrain data '%s' in '%s': a splat resolution of %d is outside 16..2048; it is "
                         "clamped",
                         m_Owner != nullptr ? m_Owner->GetName() : "", TerrainStoredPath(transfer), *resolution);
            *resolution = std::clamp(*resolution, kMinResolution, kMaxResolution);
        }
    }
}
INSTANTIATE_TERRAIN_TRANSFER(SplatDatabase, Transfer)

// --- alphamap textures ------------------------------------------------------------------

Texture2D* SplatDatabase::LookUp(PPtr<Texture2D> reference, bool onLoadingThread) const
{
    // An ID that resolves to an object of another type counts as missing, which keeps the static
    // cast valid.
    Object* object = InstanceIDToObjectThreadSafe(reference.GetInstanceID(), onLoadingThread);
    return object != nullptr && object->IsDerivedFrom(Texture2D::GetTypeStatic()) ? static_cast<Texture2D*>(object)
                                                                                  : nullptr;
}

// Returns an empty reference when the texture cannot be produced. When only the fill fails, the
// error is logged and the texture is still returned.
PPtr<Texture2D> SplatDatabase::CreateAlphamapTexture(const ColorRGBAf& color, uint32_t index)
{
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return PPtr<Texture2D>();
    texture->Reset();
    // The size and format must be set before FillAlphamap, which writes whatever mip 0 is there
    // and refuses formats other than ARGB32.
    texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
    texture->SetWrapMode(1);
    if (!FillAlphamap(*texture, color))
        ORVEX_REPORT(kLogModeError, OwnerID(), "Unable to retrieve image reference");
    texture->Apply();
    texture->SetName(FormatString("SplatAlpha %u", index).c_str());
    return PPtr<Texture2D>(texture);
}

Texture2D* SplatDatabase::GetAlphamapTexture(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return LookUp(m_AlphaTextures[uint32_t(index)], false);
}

// Textures that are still needed keep their weights: going from 4 to 5 layers appends one zero
// texture, and going back destroys it. A null array means no layers. The array must not point into
// m_Splats, which is cleared before the copy.
void SplatDatabase::SetSplatPrototypes(const SplatPrototype* prototypes, int32_t count)
{
    count = prototypes != nullptr ? std::max(0, count) : 0;
    const uint32_t needed = uint32_t(TexturesFor(count));
    // The size is read before the append, so it is the new texture's index, and only a texture
    // added to an empty list starts with layer 0 at full weight.
    while (m_AlphaTextures.size() < needed)
        m_AlphaTextures.push_back(
            CreateAlphamapTexture(m_AlphaTextures.empty() ? kFirstLayer : kNoLayer, m_AlphaTextures.size()));
    if (m_AlphaTextures.size() > needed)
    {
        // The objects are destroyed before the list shrinks, as the references are gone
        // afterwards.
        for (uint32_t t = needed; t < m_AlphaTextures.size(); ++t)
            DestroyAndFreeObject(LookUp(m_AlphaTextures[t], false));
        m_AlphaTextures.resize_uninitialized(needed);
    }
    m_Splats.clear();
    for (int32_t i = 0; i < count; ++i)
        m_Splats.push_back(prototypes[i]);
    RecalculateBasemap(false);
}

// Discards all painted weights: every alphamap is resized and refilled with layer 0 at full
// weight. A caller that wants to keep them must read them first and write them back resampled.
void SplatDatabase::SetAlphamapResolution(int32_t resolution)
{
    m_AlphamapResolution = resolution;
    for (uint32_t t = 0; t < m_AlphaTextures.size(); ++t)
    {
        Texture2D* texture = LookUp(m_AlphaTextures[t], false);
        if (texture == nullptr)
            continue;
        texture->Resize(resolution, resolution, kTexFormatARGB32, true);
        if (!FillAlphamap(*texture, t == 0 ? kFirstLayer : kNoLayer))
            ORVEX_REPORT(kLogModeError, OwnerID(), "Unable to retrieve image reference");
        texture->Apply();
    }
    RecalculateBasemap(false);
}

void SplatDatabase::SetBaseMapResolution(int32_t resolution)
{
    m_BaseMapResolution = resolution;
    RecalculateBasemap(false);
}

// Writes rows of texels with the layers of a texel side by side, so out needs width * height *
// layers floats. With 5 layers, texel 2 of layer 4 comes from red of texture 1 and goes to 2 * 5 +
// 4 = 14. An empty block or no layers leaves out untouched.
void SplatDatabase::GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* out) const
{
    const int32_t layers = GetDepth();
    if (width <= 0 || height <= 0 || layers == 0)
        return;
    const uint32_t texels = uint32_t(width) * uint32_t(height);
    dynamic_array<ColorRGBAf> block(kMemTempAlloc);
    for (uint32_t t = 0; t < m_AlphaTextures.size() && int32_t(4 * t) < layers; ++t)
    {
        block.clear();
        // Cleared for each texture, so a missing one yields zero weights instead of those of the
        // texture before it.
        block.resize_with_value(texels, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        if (Texture2D* texture = LookUp(m_AlphaTextures[t], false))
            texture->GetPixels(x, y, width, height, 0, 0, block.data());
        else
            ORVEX_REPORT(kLogModeError, OwnerID(), "splatdatabase alphamap %d is null", int32_t(t));
        // The last texture may be partly used: with 6 layers, texture 1 supplies min(4, 6 - 4) = 2
        // channels.
        const int32_t channels = std::min(4, layers - int32_t(4 * t));
        for (uint32_t p = 0; p < texels; ++p)
            for (int32_t k = 0; k < channels; ++k)
                out[size_t(p) * size_t(layers) + 4 * t + uint32_t(k)] = block[p][k];
    }
}

// Takes the layout GetAlphamaps writes. Weights are stored as given, without being normalised, so
// the caller sees to it that they sum to one.
void SplatDatabase::SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* in)
{
    const int32_t layers = GetDepth();
    if (width > 0 && height > 0 && layers > 0)
    {
        const uint32_t texels = uint32_t(width) * uint32_t(height);
        dynamic_array<ColorRGBAf> block(kMemTempAlloc);
        for (uint32_t t = 0; t < m_AlphaTextures.size() && int32_t(4 * t) < layers; ++t)
        {
            Texture2D* texture = LookUp(m_AlphaTextures[t], false);
            if (texture == nullptr)
            {
                ORVEX_REPORT(kLogModeError, OwnerID(), "splatdatabase alphamap %d is null", int32_t(t));
                continue;
            }
            block.clear();
            // Channels past the last layer stay zero and are written as such: with 5 layers,
            // texture 1 gets only red from the input.
            block.resize_with_value(texels, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
            const int32_t channels = std::min(4, layers - int32_t(4 * t));
            for (uint32_t p = 0; p < texels; ++p)
                for (int32_t k = 0; k < channels; ++k)
                    block[p][k] = in[size_t(p) * size_t(layers) + 4 * t + uint32_t(k)];
            texture->SetPixels(x, y, width, height, block.data(), texels, 0, 0);
            texture->Apply();
        }
    }
    // The blend is left to RecalculateBasemapIfDirty, so a run of brush strokes costs one blend
    // rather than one each.
    m_BasemapDirty = true;
}

// Works in two passes: the first settles the resolution, the second copies the weights as bytes in
// the GetAlphamaps layout. Because m_AlphamapResolution may change here, a caller must read it
// after this call to index the result.
void SplatDatabase::GetAlphamapBytes(dynamic_array<uint8_t>& out, bool onLoadingThread)
{
    for (uint32_t t = 0; t < m_AlphaTextures.size(); ++t)
    {
        Texture2D* texture = LookUp(m_AlphaTextures[t], onLoadingThread);
        if (texture == nullptr)
        {
            ORVEX_REPORT(kLogModeError, OwnerID(), "splatdatabase alphamap %d is null", int32_t(t));
            continue;
        }
        if (texture->GetDataWidth() == m_AlphamapResolution)
            continue;
        if (t == 0)
        {
            ORVEX_REPORT(kLogModeWarning, OwnerID(),
                         "splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: please "
                         "resave the terrain asset.",
                         int32_t(t));
            // Texture 0 decides: with a setting of 512 and a first texture of 256, the resolution
            // becomes 256 and the later textures are compared with that. This has to precede the
            // sizing of the output.
            m_AlphamapResolution = texture->GetDataWidth();
        }
        else
            ORVEX_REPORT(kLogModeError, OwnerID(),
                         "splatdatabase alphamap %d texture size doesn't match to other alphamap textures.",
                         int32_t(t));
    }
    const int32_t resolution = std::max(0, m_AlphamapResolution), layers = GetDepth();
    const uint32_t texels = uint32_t(resolution) * uint32_t(resolution);
    out.clear();
    // Starting from zero means that the layers of a texture skipped below simply have no weight.
    out.resize_with_value(texels * uint32_t(layers), uint8_t(0));
    if (texels == 0 || layers == 0)
        return;
    dynamic_array<ColorRGBA32> pixels(kMemTempAlloc);
    for (uint32_t t = 0; t < m_AlphaTextures.size() && int32_t(4 * t) < layers; ++t)
    {
        Texture2D* texture = LookUp(m_AlphaTextures[t], onLoadingThread);
        pixels.resize_uninitialized(texels);
        // The size tests come first because the buffer holds exactly resolution * resolution
        // texels; the pixels are fetched only if they fit.
        const bool valid = texture != nullptr && texture->GetDataWidth() == resolution &&
                           texture->GetDataHeight() == resolution &&
                           texture->GetPixels32(0, pixels.data(), int32_t(texels));
        if (!valid)
        {
            ORVEX_REPORT(kLogModeError, OwnerID(), "splatdatabase alphamap %d is invalid", int32_t(t));
            continue;
        }
        const int32_t channels = std::min(4, layers - int32_t(4 * t));
        for (uint32_t p = 0; p < texels; ++p)
        {
            const uint8_t bytes[4] = {pixels[p].r, pixels[p].g, pixels[p].b, pixels[p].a};
            for (int32_t k = 0; k < channels; ++k)
                out[p * uint32_t(layers) + 4 * t + uint32_t(k)] = bytes[k];
        }
    }
}

// Existing textures are kept, whatever their size; only references that do not resolve to a
// texture are replaced.
void SplatDatabase::EnsureAlphamapTextures()
{
    const uint32_t needed = uint32_t(TexturesFor(GetDepth()));
    // Empty references pad the list so that the loop below can treat absent and broken entries
    // alike, each replaced at its own index.
    while (m_AlphaTextures.size() < needed)
        m_AlphaTextures.push_back(PPtr<Texture2D>());
    for (uint32_t t = 0; t < needed; ++t)
    {
        if (LookUp(m_AlphaTextures[t], false) != nullptr)
            continue;
        m_AlphaTextures[t] = CreateAlphamapTexture(t == 0 ? kFirstLayer : kNoLayer, t);
        // The new weights differ from what any existing base map was blended with.
        m_BasemapDirty = true;
    }
}

// Checks just what the blend reads, so normal maps are not looked at. A single empty reference
// gives false, and RecalculateBasemap(true) then returns without making anything.
bool SplatDatabase::AreTexturesLoaded() const
{
    auto loaded = [](int32_t instanceID)
    {
        Object* object = InstanceIDToObjectThreadSafe(instanceID, true);
        return object != nullptr && object->IsDerivedFrom(Texture::GetTypeStatic());
    };
    for (const SplatPrototype& prototype : m_Splats)
        if (!loaded(prototype.texture.GetInstanceID()))
            return false;
    for (const PPtr<Texture2D>& texture : m_AlphaTextures)
        if (!loaded(texture.GetInstanceID()))
            return false;
    return true;
}

// --- base textures ---------------------------------------------------------------------

void SplatDatabase::RecalculateBasemapIfDirty()
{
    // The flag is cleared at the end of a blend. If the base textures cannot be made it stays set,
    // and the next call tries again.
    if (m_BasemapDirty)
        RecalculateBasemap(false);
}

// Unchanged needs return early, so repeated calls with the same values cause no new blend.
void SplatDatabase::SetMaterialRequirements(bool metallic, bool smoothness)
{
    if (metallic == m_MaterialRequiresMetallic && smoothness == m_MaterialRequiresSmoothness)
        return;
    m_MaterialRequiresMetallic = metallic;
    m_MaterialRequiresSmoothness = smoothness;
    m_BasemapDirty = true;
}

// Completes textures made by RecalculateBasemap(true), which have no instance ID yet. Once they
// have one, the destructor no longer frees them.
void SplatDatabase::FinishBaseTextures()
{
    for (Texture2D* texture : {m_BaseMap, m_MetallicBaseMap})
    {
        if (texture == nullptr)
            continue;
        FinishGeneratedTexture(*texture);
        texture->AwakeAfterLoad(kTextureMadeFromCodeAwakeMode);
    }
}

void SplatDatabase::DestroyBaseTextures()
{
    DestroyAndFreeObject(m_BaseMap);
    DestroyAndFreeObject(m_MetallicBaseMap);
    // Cleared so that the next blend makes new textures and the destructor does not read freed
    // ones.
    m_BaseMap = m_MetallicBaseMap = nullptr;
}

void SplatDatabase::AwakeAfterLoad()
{
    // Must run first, since the blend below reads the alphamaps.
    EnsureAlphamapTextures();
    // An instance ID of 0 marks a base map that was blended during the load and only needs
    // registering. In every other case, such as textures that were not loaded in time, the blend
    // happens now.
    if (m_BaseMap != nullptr && m_BaseMap->GetInstanceID() == 0)
        FinishBaseTextures();
    else
        RecalculateBasemap(false);
}
