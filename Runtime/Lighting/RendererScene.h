#pragma once

// The flat mirror of every renderer that can be drawn: three parallel arrays
// (scene nodes, world boxes, visibility bytes) indexed by a renderer's scene
// handle, which culling jobs walk instead of game objects. The first
// GetStaticNodeCount() slots belong to the static renderers of the active
// occlusion data, in the data's object order (an occlusion result's object
// index is a handle); every other renderer follows.
//
// Nothing moves while the prevent counter is above 0 (around rendering and
// scene callbacks): additions are refused and removals queued, then applied
// highest handle first. A removed dynamic node is replaced by the last one
// (whose renderer learns its new handle); a removed static node leaves an
// empty slot until the static part is rebuilt.
//
// Visibility byte: bit 0 seen this frame, bit 1 seen the previous frame,
// bit 2 became-visible already sent this frame. NotifyBecameVisible runs
// after each culling; NotifyBecameInvisible once at the start of a frame.
//
// Threading: changed on the main thread only; culling jobs read the arrays
// between the windows the prevent counter guards.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Renderers/IntermediateRenderer.h"

class RenderableBase;
class Renderer;
struct OcclusionDataHeader;
struct PortalStateBits;

typedef int32_t SceneHandle;
inline constexpr SceneHandle kInvalidSceneHandle = -1;

class RendererScene
{
public:
    enum : uint8_t
    {
        kVisibleThisFrame = 1,
        kVisiblePreviousFrame = 2,
        kBecameVisibleSent = 4,
    };

    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // -1 and an error naming the game object while additions are
    // prevented; otherwise a new dynamic node.
    SceneHandle AddRenderer(Renderer& renderer);
    SceneHandle AddNode(RenderableBase* renderable, int32_t layer);
    // The renderable the slot held; null and "Invalid SceneHandle" for a
    // handle outside the arrays.
    RenderableBase* RemoveRenderer(SceneHandle handle);
    void ApplyPendingRemovals();
    void SetPreventAddRemove(bool prevent) { m_PreventAddRemoveCount += prevent ? 1 : -1; }
    bool IsAddRemovePrevented() const { return m_PreventAddRemoveCount > 0; }

    int32_t GetNodeCount() const { return int32_t(m_Nodes.size()); }
    int32_t GetStaticNodeCount() const { return m_StaticNodeCount; }
    int32_t GetDynamicNodeCount() const { return GetNodeCount() - m_StaticNodeCount; }
    SceneNode* GetNodes() { return m_Nodes.data(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + m_StaticNodeCount; }
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[uint32_t(handle)]; }
    AABB* GetBoundingBoxes() { return m_BoundingBoxes.data(); }
    AABB* GetDynamicBoundingBoxes() { return m_BoundingBoxes.data() + m_StaticNodeCount; }
    AABB& GetBoundingBox(SceneHandle handle) { return m_BoundingBoxes[uint32_t(handle)]; }
    uint8_t* GetVisibilityFlags() { return m_VisibilityFlags.data(); }
    const dynamic_array<SceneHandle>& GetPendingRemovals() const { return m_PendingRemovals; }

    // Resets the static part and marks it for a rebuild before the next
    // camera (occlusion data or settings loaded or destroyed).
    void InvalidateStaticMapping();
    bool IsStaticMappingDirty() const { return m_StaticMappingDirty; }
    // The data is the active occlusion culling settings' asset; without the
    // occlusion module, settings or a loaded handle the scene keeps no
    // static part. The static renderers and portals are looked up in the
    // ranges of every loaded scene whose settings use the same asset. Every
    // static object gets a node (a placeholder when its renderer
    // is out of the table, not live or already placed), so object i sits at
    // handle i.
    void RebuildStaticMapping();
    // Drops the static part: every node becomes dynamic and the empty slots
    // are removed.
    void ResetStaticMapping();
    void SetOcclusionPortalOpen(int32_t portal, bool open);
    // The active occlusion data the static part was built for, or null.
    OcclusionDataHeader* GetOcclusionData() const { return m_OcclusionData; }
    PortalStateBits* GetPortalStates() const { return m_PortalStates; }

    // Marks the listed nodes of the static (index as is) and dynamic (index
    // plus dynamicFirst) culling groups seen, then sends became-visible to
    // those seen now and not last frame. The dynamic group of a camera that
    // culled with the occlusion data starts after the static part (the
    // default); without the data every node is in it, from 0.
    static constexpr int32_t kDynamicAfterStatic = -1;
    void NotifyBecameVisible(const int32_t* staticVisible, int32_t staticCount, const int32_t* dynamicVisible,
                             int32_t dynamicCount, int32_t dynamicFirst = kDynamicAfterStatic);
    // Sends became-invisible to nodes seen last frame only, ages every
    // byte, then applies the queued removals.
    void NotifyBecameInvisible();

    // The scene-wide one-frame renderers, drawn by every camera; the scene
    // owns them until ClearIntermediateRenderers (the end of the frame).
    void AddIntermediateRenderer(IntermediateRenderer& renderer) { m_IntermediateRenderers.Add(renderer); }
    const IntermediateRenderers& GetIntermediateRenderers() const { return m_IntermediateRenderers; }
    int32_t GetIntermediateRendererCount() const { return int32_t(m_IntermediateRenderers.GetCount()); }
    void ClearIntermediateRenderers() { m_IntermediateRenderers.ClearFrom(0); }

private:
    void SetHandleOf(SceneHandle handle);
    void SwapNodes(SceneHandle a, SceneHandle b);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<SceneHandle> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_BoundingBoxes;
    dynamic_array<uint8_t> m_VisibilityFlags;
    PortalStateBits* m_PortalStates = nullptr;
    OcclusionDataHeader* m_OcclusionData = nullptr;
    int32_t m_StaticNodeCount = 0;
    int32_t m_PreventAddRemoveCount = 0;
    bool m_StaticMappingDirty = false;
};

// The one scene, made on first use (a start-up slot frees it at shut-down).
RendererScene& GetRendererScene();
