#pragma once

// The wind asset (persistent id 228, a NamedObject): one SpeedTreeWind
// ("m_Wind"). Loading registers the wind with the wind manager
// (SpeedTreeWindManager.h); the clean-up step removes it again.
//
// The Tree component (persistent id 193, a Component) names the wind asset
// of a tree object ("m_SpeedTreeWindAsset", null for trees without wind) and
// keeps the tree's run-time wind state: the time of its last wind update
// (-1 for none), its local wind (null while it uses the shared one) and its
// own oscillation offsets. It handles "OnWillRenderObject": the wind values
// of the tree's renderer are brought up to date (once per frame for all the
// levels of a level-of-detail group) and a MeshRenderer's wind-enabled flag
// takes the answer. A tree without an asset gets "_Wind", the zones' total
// wind with its direction in the tree's local space. Before the component
// is destroyed its MeshRenderer's values and flag are cleared and its local
// wind goes back to the pool.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class Renderer;
struct SpeedTreeLocalWind;

class SpeedTreeWindAsset : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    SpeedTreeWindAsset(MemoryLabel label, ObjectCreationMode mode);
    ~SpeedTreeWindAsset() override;

    ORVEX_DECLARE_CLASS(SpeedTreeWindAsset, NamedObject)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    SpeedTreeWind m_Wind;
};

class Tree : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Tree(MemoryLabel label, ObjectCreationMode mode);
    ~Tree() override;

    ORVEX_DECLARE_CLASS(Tree, Component)

    // The "OnWillRenderObject" handler.
    static void PostInitializeClass();

    uint32_t GetMessageInterestMask() const override;
    // Before the component goes: the MeshRenderer's wind values and flag
    // cleared, the local wind returned.
    void PrepareForGameObjectDestruction() override;
    void CleanupBeforeDestroy() override;

    SpeedTreeWindAsset* GetWindAsset() const { return m_SpeedTreeWindAsset.Resolve(); }
    PPtr<SpeedTreeWindAsset> GetWindAssetPPtr() const { return m_SpeedTreeWindAsset; }
    void SetWindAsset(PPtr<SpeedTreeWindAsset> asset) { m_SpeedTreeWindAsset = asset; }

    // The wind values of the game object's renderer brought up to date;
    // true when the renderer draws with wind.
    bool OnWillRenderObject();
    // The wind-asset case (the renderer has a wind asset).
    bool TreeWindUpdate(Renderer& renderer, SpeedTreeWindAsset& asset);

    float GetLastUpdateTime() const { return m_LastUpdateTime; }
    SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }
    const TreeWindOffsets& GetOffsets() const { return m_Offsets; }

private:
    void ReleaseLocalWind();

    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastUpdateTime = -1.0f;
    SpeedTreeLocalWind* m_LocalWind = nullptr;
    TreeWindOffsets m_Offsets;
};
