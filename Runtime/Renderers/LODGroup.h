#pragma once

// A component that gives a set of renderers up to eight levels of detail.
// Each level (LOD) names the screen-relative height below which the next
// level takes over, a fade width, and the renderers that draw it. While its
// game object is active the group registers one record in the global
// LODGroupManager (group index above 0; index 0 while the component is
// disabled, -1 while not registered) and tags the renderer-scene node of
// every renderer it lists with that index (manager slot 0) and the bits of
// the levels that list it. A renderer belongs to one group: the first group
// that registers it keeps it.
//
// Persistent id 205, class version 2: the Component fields,
// "m_LocalReferencePoint", "m_Size", "m_FadeMode", "m_AnimateCrossFading"
// (aligned), "m_LODs" (vector of "LOD": "screenRelativeHeight",
// "fadeTransitionWidth", "renderers" (vector of "LODRenderer": "renderer"
// PPtr<Renderer>)), "m_Enabled" (aligned). Version 1 stored "LODStruct50"
// levels with a per-level "fadeMode" (1 SpeedTree, 2 CrossFade: swapped to
// today's numbers from the first level). Levels beyond 8 are dropped by the
// consistency check.
//
// Threading: main thread.
//
// Where the pieces live (levels of detail): the component
// Runtime/Renderers/LODGroup.h (it tags its renderers' scene nodes with the
// group index and level bits); the selection, cross-fades and per-camera
// caches Runtime/Renderers/LODGroupManager.h (the global manager is a start-up
// entry; manager slots come from one HandleTable; the clock is injectable).
// The billboard renderers, not built yet, fill the prototype-bounds seam
// (SetLODBillboardBoundsQuery); the billboard rule reads the renderer type.
// Quality levels and what applying one pushes:
// Runtime/Renderers/QualitySettings.h.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Renderer;

enum LODFadeMode : int32_t
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModeSpeedTree = 2,
};

struct LODRenderer
{
    PPtr<Renderer> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LOD
{
    LOD() : renderers(kMemDynamicArray) {}
    LOD(float height, float width)
        : screenRelativeHeight(height), fadeTransitionWidth(width), renderers(kMemDynamicArray)
    {
    }
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers;

    static const char* GetTypeString() { return "LOD"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The level layout of class version 1.
struct LODStruct50
{
    LODStruct50() : renderers(kMemDynamicArray) {}
    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers;

    static const char* GetTypeString() { return "LODStruct50"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
inline void LODRenderer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
}

template<class TransferFunction>
inline void LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
    transfer.Transfer(renderers, "renderers");
}

template<class TransferFunction>
inline void LODStruct50::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(fadeMode, "fadeMode");
    transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
    transfer.Transfer(renderers, "renderers");
}

// The box of a billboard renderer's asset (in the renderer's own space);
// false for a renderer without an asset. Filled by the billboard renderers;
// null: no renderer has one.
typedef bool (*LODBillboardBoundsQuery)(const Renderer& renderer, AABB& out);
void SetLODBillboardBoundsQuery(LODBillboardBoundsQuery query);

class LODGroup : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    LODGroup(MemoryLabel label, ObjectCreationMode mode);
    ~LODGroup() override;

    ORVEX_DECLARE_CLASS(LODGroup, Component)

    // The "OnTransformChanged" handler (position, rotation, scale).
    static void PostInitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetFromContext() override;
    void Deactivate(int32_t deactivationMode) override;
    // A group freed without being deactivated (an unload) unregisters too,
    // so neither its renderers nor the manager's record keep its address.
    void CleanupBeforeDestroy() override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    void Register();
    void Cleanup();
    // -1 not registered, 0 registered while disabled, else the record index.
    int32_t GetLODGroupIndex() const { return m_LODGroupIndex; }
    // The manager moved this group's record: the index is rewritten into the
    // nodes of the registered renderers.
    void SetLODGroupIndex(int32_t index);

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    float GetWorldSpaceSize() const;
    Vector3f GetWorldReferencePoint() const;
    int32_t GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int32_t mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);

    int32_t GetLODCount() const { return int32_t(m_LODs.size()); }
    const LOD& GetLOD(int32_t index) const { return m_LODs[uint32_t(index)]; }
    const dynamic_array<LOD>& GetLODs() const { return m_LODs; }
    // Replaces the levels (re-registering when registered).
    void SetLODsNative(const dynamic_array<LOD>& lods);
    // The scripts' form: at most 8 levels (warning), heights and widths
    // clamped into [0, 1], a height not below the previous one refused with
    // an error; then SetLODsNative and RecalculateBounds. False when refused.
    bool SetLODs(const dynamic_array<LOD>& lods);

    // Level `index` for every camera; -1 stops forcing.
    void ForceLOD(int32_t index);
    // The reference point and size from the renderers' bounds.
    void RecalculateBounds();
    // Min and max of the renderers' boxes in the group's local space; both
    // stay infinite when no renderer resolves.
    void CalculateLocalBoundsMinMax(Vector3f& outMin, Vector3f& outMax) const;

    // For Renderer::UpdateLODGroupInScene: the group index and the mask of
    // the levels that list the renderer.
    void GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& outIndex, uint8_t& outMask) const;
    void RemoveFromCachedRenderers(Renderer* renderer);
    uint32_t GetRegisteredRendererCount() const { return uint32_t(m_RegisteredRenderers.size()); }
    // The SpeedTree rule: the last level holds exactly one renderer, a
    // billboard renderer.
    bool LastLevelIsSingleBillboard() const;

    void OnTransformChanged(int32_t mask);

private:
    void RegisterCachedRenderers();
    void UnregisterCachedRenderers();
    void ConvertLegacyLODs(const dynamic_array<LODStruct50>& legacy);
    // Unregister and register again when registered.
    void Reregister();

    Vector3f m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Size = 1.0f;
    int32_t m_FadeMode = kLODFadeModeNone;
    bool m_AnimateCrossFading = false;
    dynamic_array<LOD> m_LODs;
    int32_t m_LODGroupIndex = -1;
    bool m_Enabled = true;
    dynamic_array<Renderer*> m_RegisteredRenderers;
};

// The box of a tree prototype's renderers in the group's local space
// (meshes, with their static-batch submeshes, and billboards); false when no
// renderer adds a finite box.
bool CalculateLODGroupPrototypeBounds(const LODGroup& group, MinMaxAABB& out);
