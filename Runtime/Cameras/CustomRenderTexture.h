#pragma once

// CustomRenderTexture (persistent id 86, registered as "CustomRenderTexture"):
// a render texture whose contents the engine draws itself with the passes of
// a material, instead of a camera. The custom render texture manager
// (CustomRenderTextureManager.h) initializes it (from a colour, a texture or
// an initialization material) and updates it by drawing its update zones.
//
// Update zones: each zone (centre, size, rotation, pass, swap flag) becomes
// an entry of three arrays handed to the update material (centres, sizes
// with the rotation, primitive ids) and joins a draw command of at most 16
// zones; a swap flag always opens a command, and passes that resolve to the
// texture's own pass share one. No zones: one zone over the whole texture.
// With wrapping, a zone whose circle crosses an edge is drawn again on the
// opposite edge (depth is never wrapped).
//
// A double-buffered texture keeps a second render texture ("<name>_2",
// hide flags 61) of the same description: updates draw into it and read the
// texture itself, which the manager refreshes from it. Dependencies are the
// custom textures the texture's materials sample (never itself), dependents
// those that sample it; both are instance-id sets.
//
// Stored form after the render texture's: "m_Material", "m_InitSource",
// "m_InitMaterial", "m_InitColor", "m_InitTexture", "m_UpdateMode",
// "m_InitializationMode", "m_UpdateZoneSpace", "m_CurrentUpdateZoneSpace",
// "m_UpdateZones" (each "updateZoneCenter", "updateZoneSize", "rotation",
// "passIndex", "needSwap", aligned), "m_UpdatePeriod" (aligned),
// "m_ShaderPass", "m_CubemapFaceMask", "m_DoubleBuffered" (aligned),
// "m_WrapUpdateZones" (aligned). A read that finds a mode, source or space
// outside its values, or a zone with a non-finite value, logs a corrupt-data
// error naming the texture and the file and keeps that field's previous
// value (for the zones: the previous list).
//
// Threading: main thread.
//
// Where the pieces live (custom render textures and their per-frame manager):
// Runtime/Cameras/CustomRenderTexture.h and CustomRenderTextureManager.h,
// beside the blits they draw with (Blit.h, which also draws into an already
// bound target); the rendering module creates the manager and registers its
// rebuild on the level-load clean-up list
// (Runtime/Lighting/CustomRenderTextureSetup.h); player-loop order 83 runs its
// frame step (Runtime/Renderers/RenderingWiring.cpp).

#include <cstdint>
#include <set>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Textures/RenderTexture.h"

class Material;

enum CustomTextureUpdateMode : int32_t
{
    kCustomTextureOnce = 0,
    kCustomTextureEveryFrame = 1,
    kCustomTextureOnRequest = 2,
};

enum CustomTextureInitSource : int32_t
{
    kCustomTextureInitColorAndTexture = 0,
    kCustomTextureInitMaterial = 1,
};

enum UpdateZoneSpace : int32_t
{
    kUpdateZoneNormalized = 0,
    kUpdateZonePixel = 1,
};

struct UpdateZoneInfo
{
    Vector3f updateZoneCenter{0.5f, 0.5f, 0.5f};
    Vector3f updateZoneSize{1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;
    // -1: the texture's m_ShaderPass.
    int32_t passIndex = -1;
    bool needSwap = false;

    static const char* GetTypeString() { return "UpdateZoneInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One draw of consecutive zones.
struct ZoneDrawCommand
{
    int32_t pass;
    uint32_t zoneCount;
    bool needSwap;
};

class CustomRenderTexture : public RenderTexture
{
public:
    DECLARE_OBJECT_SERIALIZE()

    CustomRenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;

    ORVEX_DECLARE_CLASS(CustomRenderTexture, RenderTexture)

    // No depth buffer, the render texture's validation, then the manager.
    void AwakeAfterLoad(int32_t awakeMode) override;
    // Re-files the texture in the manager's lists, a negative period becomes
    // 0, the zones are rebuilt at the next frame (converted first when their
    // stored space is not the one asked).
    void CheckConsistency() override;
    // Leaves the manager, then the render texture's clean-up, then the
    // second buffer goes.
    void CleanupBeforeDestroy() override;

    // The fields.
    Material* GetMaterial() const;
    void SetMaterial(Material* material);
    Material* GetInitMaterial() const;
    void SetInitMaterial(Material* material);
    Texture* GetInitTexture() const;
    void SetInitTexture(Texture* texture);
    uint32_t GetShaderPass() const { return m_ShaderPass; }
    void SetShaderPass(uint32_t pass) { m_ShaderPass = pass; }
    int32_t GetInitSource() const { return m_InitSource; }
    void SetInitSource(int32_t source) { m_InitSource = source; }
    int32_t GetInitializationMode() const { return m_InitializationMode; }
    void SetInitializationMode(int32_t mode) { m_InitializationMode = mode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    const ColorRGBAf& GetInitColor() const { return m_InitColor; }
    void SetInitColor(const ColorRGBAf& color) { m_InitColor = color; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    void SetUpdatePeriod(float period) { m_UpdatePeriod = period; }
    float GetElapsedTime() const { return m_ElapsedTime; }
    void SetElapsedTime(float seconds) { m_ElapsedTime = seconds; }
    int32_t GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    void SetUpdateZoneSpace(int32_t space) { m_UpdateZoneSpace = space; }
    int32_t GetCurrentUpdateZoneSpace() const { return m_CurrentUpdateZoneSpace; }
    const dynamic_array<UpdateZoneInfo>& GetUpdateZones() const { return m_UpdateZones; }
    // The zones are rebuilt at the next RebuildZoneData.
    void SetUpdateZones(const dynamic_array<UpdateZoneInfo>& zones);
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    void SetCubemapFaceMask(uint32_t mask) { m_CubemapFaceMask = mask; }
    bool GetDoubleBuffered() const { return m_DoubleBuffered; }
    void SetDoubleBuffered(bool doubleBuffered) { m_DoubleBuffered = doubleBuffered; }
    bool GetWrapUpdateZones() const { return m_WrapUpdateZones; }
    void SetWrapUpdateZones(bool wrap);

    // The derived zone data, valid after RebuildZoneData.
    const dynamic_array<ZoneDrawCommand>& GetDrawCommands() const { return m_DrawCommands; }
    const dynamic_array<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const dynamic_array<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const dynamic_array<uint32_t>& GetZonePrimitiveIDs() const { return m_ZonePrimitiveIDs; }
    bool AreZonesDirty() const { return m_ZonesDirty; }

    // The second buffer when double-buffered, else the texture itself.
    RenderTexture* GetRenderTarget();
    RenderTexture* GetSecondBuffer() const { return m_SecondBuffer; }
    // True for -1 and for m_ShaderPass.
    bool UsesTexturePass(int32_t passIndex) const;
    // Rebuilds the zone arrays and commands while the zones are dirty.
    void RebuildZoneData();
    // Makes, replaces or destroys the second buffer to match the texture.
    void SyncSecondBuffer();

    // The update slices of a volume texture: [first, end) from the zones (the
    // whole depth without zones), limited to 0 .. depth.
    void GetUpdateSliceRange(int32_t& first, int32_t& end) const;

    // Dependencies.
    bool MaterialsChanged() const;
    void RebuildDependencies();
    void ClearDependencies();
    // Only when the texture leaves: each dependent rebuilds its dependencies
    // (and updates once) at the next frame.
    void ClearDependents();
    const std::set<int32_t>& GetDependencies() const { return m_Dependencies; }
    const std::set<int32_t>& GetDependents() const { return m_Dependents; }
    // Every custom texture reachable through dependency sets, depth first,
    // each once, never this texture.
    void GetDependencyClosure(dynamic_array<CustomRenderTexture*>& closure) const;
    void ForgetMaterialHashes() { m_UpdateMaterialHash = m_InitMaterialHash = 0; }

private:
    void AddZone(const Vector4f& center, const Vector4f& sizeAndRotation, uint32_t primitive, int32_t pass,
                 bool swap);
    void AddWrappedZones(const UpdateZoneInfo& zone, uint32_t primitive);
    void ConvertZoneSpace();
    void CollectDependencies(Material* material);
    void CreateSecondBuffer();
    void DestroySecondBuffer();
    bool SecondBufferMatches() const;

    PPtr<Material> m_Material;
    uint32_t m_ShaderPass = 0;
    uint32_t m_UpdateMaterialHash = 0;
    int32_t m_InitSource = kCustomTextureInitColorAndTexture;
    PPtr<Material> m_InitMaterial;
    uint32_t m_InitMaterialHash = 0;
    int32_t m_InitializationMode = kCustomTextureOnRequest;
    ColorRGBAf m_InitColor{1.0f, 1.0f, 1.0f, 1.0f};
    PPtr<Texture> m_InitTexture;
    int32_t m_UpdateMode = kCustomTextureOnce;
    float m_UpdatePeriod = 0.0f;
    float m_ElapsedTime = 0.0f;
    int32_t m_UpdateZoneSpace = kUpdateZoneNormalized;
    int32_t m_CurrentUpdateZoneSpace = kUpdateZoneNormalized;
    dynamic_array<ZoneDrawCommand> m_DrawCommands;
    dynamic_array<UpdateZoneInfo> m_UpdateZones;
    dynamic_array<Vector4f> m_ZoneCenters;
    dynamic_array<Vector4f> m_ZoneSizesAndRotations;
    dynamic_array<uint32_t> m_ZonePrimitiveIDs;
    bool m_ZonesDirty = true;
    uint32_t m_CubemapFaceMask = 0xFFFFFFFFu;
    bool m_DoubleBuffered = false;
    RenderTexture* m_SecondBuffer = nullptr;
    bool m_WrapUpdateZones = false;
    std::set<int32_t> m_Dependencies;
    std::set<int32_t> m_Dependents;
};
