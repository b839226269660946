#pragma once

// The texturing half of a TerrainData: the splat layers (SplatPrototype), the
// alphamap textures that weigh them (layers 4t .. 4t + 3 in the r, g, b, a
// channels of texture t; ceil(layers / 4) textures of m_AlphamapResolution
// squared, format ARGB32 with mips, clamped, named "SplatAlpha %u"), and
// the two base textures generated from both on the CPU (SplatBaseMap.cpp):
// the base map (B x B RGBA32 with mips, B = m_BaseMapResolution) and its
// metallic/specular companion (S x S, S = min(alphamap resolution, B / 4)).
//
// Stored form "SplatDatabase": "m_Splats", "m_AlphaTextures",
// "m_AlphamapResolution", "m_BaseMapResolution", "m_ColorSpace",
// "m_MaterialRequiresMetallic", "m_MaterialRequiresSmoothness", aligned.
// The two resolutions are kept inside 16..2048 when read.
//
// Every problem is logged with the terrain data as context and the
// operation goes on with zeros or without the texture.
//
// Threading: main thread, except AreTexturesLoaded, GetAlphamapBytes with
// the look-up flag and RecalculateBasemap(true), which run on the loading
// thread while the asset loads (objects found through the thread-safe
// look-up, nothing registered or uploaded there).

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class TerrainData;
class Texture2D;

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};
    // xyz specular colour, w metallic.
    Vector4f specularMetallic{0.0f, 0.0f, 0.0f, 0.0f};
    float smoothness = 0.0f;

    static const char* GetTypeString() { return "SplatPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SplatDatabase
{
public:
    static constexpr int32_t kMinResolution = 16;
    static constexpr int32_t kMaxResolution = 2048;

    explicit SplatDatabase(TerrainData* owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    static const char* GetTypeString() { return "SplatDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // --- prototypes and alphamaps ---
    const dynamic_array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    // Grows the alphamap textures to ceil(count / 4) (the first new one all
    // layer 0 when there were none), destroys those beyond, replaces the
    // layers and regenerates the base map.
    void SetSplatPrototypes(const SplatPrototype* prototypes, int32_t count);
    int32_t GetAlphaTextureCount() const { return int32_t(m_AlphaTextures.size()); }
    // Null for a missing texture or an index outside the array.
    Texture2D* GetAlphamapTexture(int32_t index) const;
    int32_t GetAlphamapResolution() const { return m_AlphamapResolution; }
    int32_t GetBaseMapResolution() const { return m_BaseMapResolution; }
    // Resizes every alphamap texture (texture 0 all layer 0, the others
    // zero) and regenerates the base map.
    void SetAlphamapResolution(int32_t resolution);
    void SetBaseMapResolution(int32_t resolution);
    int32_t GetDepth() const { return int32_t(m_Splats.size()); }
    // width * height * layers floats, layer fastest, row after row.
    void GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* out) const;
    // The same layout written into mip 0 (channels past the last layer 0),
    // each texture applied; sets the dirty flag.
    void SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* in);
    // Every alphamap texel's layer weights as bytes (resolution² x layers);
    // the first texture's width wins over a differing resolution setting.
    // `onLoadingThread` looks textures up through the thread-safe path.
    void GetAlphamapBytes(dynamic_array<uint8_t>& out, bool onLoadingThread);
    // Makes every missing alphamap texture of the ceil(layers / 4) needed.
    void EnsureAlphamapTextures();
    // Every layer texture, then every alphamap texture, is a live texture.
    bool AreTexturesLoaded() const;

    // --- base textures ---
    // The base map and its companion (SplatBaseMap.cpp); `checkLoaded` is
    // the loading thread's mode: nothing until AreTexturesLoaded, and the
    // textures stay without instance ids for FinishBaseTextures.
    void RecalculateBasemap(bool checkLoaded);
    void RecalculateBasemapIfDirty();
    // Ids, hide flags and clamp for textures generated on the loading
    // thread, then their after-load step.
    void FinishBaseTextures();
    Texture2D* GetBaseMap() const { return m_BaseMap; }
    Texture2D* GetMetallicBaseMap() const { return m_MetallicBaseMap; }
    void DestroyBaseTextures();
    bool IsBasemapDirty() const { return m_BasemapDirty; }
    void SetBasemapDirty(bool dirty) { m_BasemapDirty = dirty; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }
    // Part of the materials' hand-over: a change marks the base map dirty.
    void SetMaterialRequirements(bool metallic, bool smoothness);

    // After load: the missing alphamap textures, then the base textures
    // finished (made on the loading thread) or generated.
    void AwakeAfterLoad();

private:
    // A new alphamap texture named "SplatAlpha <index>", all `color`.
    PPtr<Texture2D> CreateAlphamapTexture(const ColorRGBAf& color, uint32_t index);
    Texture2D* LookUp(PPtr<Texture2D> reference, bool onLoadingThread) const;
    int32_t OwnerID() const;

    dynamic_array<SplatPrototype> m_Splats;
    dynamic_array<PPtr<Texture2D>> m_AlphaTextures;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 1024;
    int32_t m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = false;
    bool m_MaterialRequiresSmoothness = false;
    Texture2D* m_BaseMap = nullptr;
    Texture2D* m_MetallicBaseMap = nullptr;
    TerrainData* m_Owner;
    bool m_BasemapDirty = false;
};
