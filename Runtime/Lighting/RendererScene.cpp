#include "Runtime/Lighting/RendererScene.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Runtime/Lighting/OcclusionCulling.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
StaticObjectSlotOf<RendererScene> s_RendererScene("Lighting", "RendererScene", kMemRenderer, alignof(RendererScene), 0,
                                                  kStaticObjectSlotLazy);

// Scene nodes only ever hold renderers' embedded bases.
Renderer* RendererOf(RenderableBase* renderable)
{
    return static_cast<Renderer*>(renderable);
}

const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
} // namespace

RendererScene& GetRendererScene()
{
    return *s_RendererScene.GetOrCreate();
}

RendererScene::RendererScene()
    : m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray), m_BoundingBoxes(kMemDynamicArray),
      m_VisibilityFlags(kMemDynamicArray)
{
}

RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    ResetStaticMapping();
}

SceneHandle RendererScene::AddRenderer(Renderer& renderer)
{
    if (m_PreventAddRemoveCount > 0)
    {
        const GameObject* gameObject = renderer.GetGameObjectPtr();
        ORVEX_REPORT(kLogModeError, renderer.GetInstanceID(),
                     "Enabling or adding a Renderer during rendering; this is not allowed. Renderer '%s' will not be "
                     "added.",
                     gameObject != nullptr ? gameObject->GetName() : "<null>");
        return kInvalidSceneHandle;
    }
    return AddNode(&renderer, renderer.GetLayer());
}

SceneHandle RendererScene::AddNode(RenderableBase* renderable, int32_t layer)
{
    const SceneHandle handle = SceneHandle(m_Nodes.size());
    SceneNode node;
    node.renderable = renderable;
    node.layer = layer;
    m_Nodes.push_back(node);
    m_BoundingBoxes.push_back(kZeroBox);
    m_VisibilityFlags.push_back(0);
    return handle;
}

void RendererScene::SetHandleOf(SceneHandle handle)
{
    if (RenderableBase* renderable = m_Nodes[uint32_t(handle)].renderable)
        RendererOf(renderable)->SetSceneHandle(handle);
}

RenderableBase* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ORVEX_ERROR("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[uint32_t(handle)];
    RenderableBase* renderable = node.renderable;
    if (m_PreventAddRemoveCount > 0)
    {
        m_PendingRemovals.push_back(handle);
        node.flags |= SceneNode::kRemovalPending;
        return renderable;
    }
    if (handle < m_StaticNodeCount)
    {
        node.renderable = nullptr;
        m_VisibilityFlags[uint32_t(handle)] = 0;
        return renderable;
    }
    const SceneHandle last = GetNodeCount() - 1;
    if (handle != last)
    {
        m_Nodes[uint32_t(handle)] = m_Nodes[uint32_t(last)];
        m_BoundingBoxes[uint32_t(handle)] = m_BoundingBoxes[uint32_t(last)];
        m_VisibilityFlags[uint32_t(handle)] = m_VisibilityFlags[uint32_t(last)];
        SetHandleOf(handle);
    }
    m_Nodes.pop_back();
    m_BoundingBoxes.pop_back();
    m_VisibilityFlags.pop_back();
    return renderable;
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    // Highest first, so that a move from the end never relocates a handle
    // still waiting. The renderers already forgot these handles.
    dynamic_array<SceneHandle> pending(m_PendingRemovals);
    m_PendingRemovals.clear();
    for (size_t i = pending.size(); i-- > 0;)
    {
        if (i + 1 < pending.size() && pending[i] == pending[i + 1])
            continue;
        RemoveRenderer(pending[i]);
    }
}

void RendererScene::InvalidateStaticMapping()
{
    ResetStaticMapping();
    m_StaticMappingDirty = true;
}

void RendererScene::ResetStaticMapping()
{
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    if (m_PortalStates != nullptr && occlusion != nullptr)
        occlusion->DestroyPortalStateBits(m_PortalStates);
    m_PortalStates = nullptr;
    m_OcclusionData = nullptr;
    m_StaticNodeCount = 0;
    for (SceneNode& node : m_Nodes)
        node.staticIndex = -1;
    for (OcclusionPortal* portal = GetOcclusionPortalList(); portal != nullptr; portal = portal->GetNextInList())
        portal->SetPortalIndex(-1);
    // Every node is dynamic now: the empty static slots go.
    for (SceneHandle i = 0; i < GetNodeCount();)
    {
        if (m_Nodes[uint32_t(i)].renderable == nullptr)
            RemoveRenderer(i);
        else
            ++i;
    }
}

void RendererScene::SwapNodes(SceneHandle a, SceneHandle b)
{
    std::swap(m_Nodes[uint32_t(a)], m_Nodes[uint32_t(b)]);
    std::swap(m_BoundingBoxes[uint32_t(a)], m_BoundingBoxes[uint32_t(b)]);
    std::swap(m_VisibilityFlags[uint32_t(a)], m_VisibilityFlags[uint32_t(b)]);
    SetHandleOf(a);
    SetHandleOf(b);
}

// One scene's share of the bound data: its settings and its entry.
struct StaticMappingSource
{
    const OcclusionCullingSettings* settings;
    const OcclusionScene* entry;
};

namespace
{
// The active settings and every loaded scene's settings that use `data`,
// in load order, with their entries (entries with negative ranges bind
// nothing).
void CollectMappingSources(OcclusionCullingSettings& active, const OcclusionCullingData& data,
                           dynamic_array<StaticMappingSource>& out)
{
    dynamic_array<const OcclusionCullingSettings*> settings(kMemTempAlloc);
    dynamic_array<Scene*> scenes(kMemTempAlloc);
    GetSceneManager().CollectLoadedScenes(scenes);
    for (Scene* scene : scenes)
    {
        Object* manager = scene->GetLevelGameManager(kOcclusionCullingSettingsSlot);
        if (manager != nullptr && manager->IsDerivedFrom(OcclusionCullingSettings::GetTypeStatic()))
            settings.push_back(static_cast<const OcclusionCullingSettings*>(manager));
    }
    if (std::find(settings.begin(), settings.end(), &active) == settings.end())
        settings.insert(settings.begin(), &active);
    for (const OcclusionCullingSettings* candidate : settings)
    {
        if (candidate->GetOcclusionCullingData().GetInstanceID() != data.GetInstanceID())
            continue;
        const OcclusionScene* entry = data.FindScene(candidate->GetSceneGUID());
        if (entry != nullptr && entry->HasValidRanges())
            out.push_back({candidate, entry});
    }
}

// The instance identifier at `index` of a table that each source fills
// from `first(entry)` on with its `list(settings)` (a later source writes
// over an earlier one), within [0, limit); 0 where nothing was written.
template<class FirstOf, class ListOf>
int32_t MappedInstanceID(const dynamic_array<StaticMappingSource>& sources, int64_t index, int64_t limit,
                         FirstOf firstOf, ListOf listOf)
{
    if (index < 0 || index >= limit)
        return 0;
    for (size_t s = sources.size(); s-- > 0;)
    {
        const auto& list = listOf(*sources[s].settings);
        const int64_t offset = index - int64_t(firstOf(*sources[s].entry));
        if (offset >= 0 && offset < int64_t(list.size()))
            return list[size_t(offset)].GetInstanceID();
    }
    return 0;
}
// Binds the baked portals to the loaded scenes' portals (portal i's user id
// less the static renderer count indexes the scenes' portal lists) and
// writes their states into new portal-state bits, where a portal that
// matches no component stays closed; null when the data has no portals or
// no scene supplies any.
PortalStateBits* BindPortals(OcclusionModuleInterface& occlusion, OcclusionDataHeader* data,
                             const dynamic_array<StaticMappingSource>& sources, int64_t rendererCount)
{
    const int32_t portalCount = occlusion.GetPortalCount(data);
    bool anySupplied = false;
    for (const StaticMappingSource& source : sources)
        anySupplied = anySupplied || !source.settings->GetPortals().empty();
    if (portalCount <= 0 || !anySupplied)
        return nullptr;
    PortalStateBits* states = occlusion.CreatePortalStateBits(data);
    if (states == nullptr)
        return nullptr;
    // The portal table holds at most one entry per baked portal.
    for (int32_t i = 0; i < portalCount; ++i)
    {
        const int64_t entry = int64_t(occlusion.GetPortalUserId(data, i)) - rendererCount;
        const int32_t id = MappedInstanceID(
            sources, entry, portalCount, [](const OcclusionScene& scene) { return scene.indexPortals; },
            [](const OcclusionCullingSettings& s) -> const auto& { return s.GetPortals(); });
        Object* object = id != 0 ? InstanceIDToObject(id) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(OcclusionPortal::GetTypeStatic()))
            continue;
        OcclusionPortal& portal = *static_cast<OcclusionPortal*>(object);
        portal.SetPortalIndex(i);
        occlusion.SetOcclusionPortalState(data, states, uint32_t(i), portal.GetOpen());
    }
    return states;
}
} // namespace

void RendererScene::RebuildStaticMapping()
{
    ResetStaticMapping();
    m_StaticMappingDirty = false;
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    OcclusionCullingSettings* settings = GetOcclusionCullingSettings();
    OcclusionCullingData* asset = settings != nullptr ? settings->GetOcclusionCullingData().Resolve() : nullptr;
    OcclusionDataHeader* data = asset != nullptr ? asset->GetVisibilityHandle() : nullptr;
    if (occlusion == nullptr || data == nullptr)
        return;
    m_OcclusionData = data;
    dynamic_array<StaticMappingSource> sources(kMemTempAlloc);
    CollectMappingSources(*settings, *asset, sources);
    // The table's size and offsets come from the file: the table is never
    // built, each index is looked up in the sources' ranges.
    const int64_t rendererCount = asset->GetStaticRendererCount();
    const int32_t staticCount = std::max(occlusion->GetStaticObjectCount(data), 0);

    // Every static object gets a node, a placeholder when its renderer is
    // outside the table, not live, not in the scene or already placed, so
    // that no dynamic node ever sits at a static index.
    for (int32_t i = 0; i < staticCount; ++i)
    {
        const int32_t id = MappedInstanceID(
            sources, occlusion->GetStaticObjectUserId(data, i), rendererCount,
            [](const OcclusionScene& entry) { return entry.indexRenderers; },
            [](const OcclusionCullingSettings& s) -> const auto& { return s.GetStaticRenderers(); });
        Renderer* renderer = nullptr;
        if (id != 0)
        {
            Object* object = InstanceIDToObject(id);
            if (object != nullptr && object->IsDerivedFrom(Renderer::GetTypeStatic()))
                renderer = static_cast<Renderer*>(object);
        }
        const SceneHandle handle = renderer != nullptr ? renderer->GetSceneHandle() : kInvalidSceneHandle;
        if (handle >= 0 && handle < GetNodeCount() && m_Nodes[uint32_t(handle)].staticIndex == -1 &&
            m_Nodes[uint32_t(handle)].renderable == renderer)
            m_Nodes[uint32_t(handle)].staticIndex = i;
        else
            m_Nodes[uint32_t(AddNode(nullptr, 0))].staticIndex = i;
    }

    // Each static node to its object's index; every index is taken once, so
    // each swap puts one node in its final place.
    for (SceneHandle k = 0; k < GetNodeCount(); ++k)
    {
        for (;;)
        {
            const int32_t target = m_Nodes[uint32_t(k)].staticIndex;
            if (target == -1 || target == k || target < 0 || target >= GetNodeCount())
                break;
            SwapNodes(k, target);
        }
    }
    m_StaticNodeCount = staticCount;
    m_PortalStates = BindPortals(*occlusion, data, sources, rendererCount);
}

void RendererScene::SetOcclusionPortalOpen(int32_t portal, bool open)
{
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    if (occlusion != nullptr && m_OcclusionData != nullptr)
        occlusion->SetOcclusionPortalState(m_OcclusionData, m_PortalStates, uint32_t(portal), open);
}

void RendererScene::NotifyBecameVisible(const int32_t* staticVisible, int32_t staticCount,
                                        const int32_t* dynamicVisible, int32_t dynamicCount, int32_t dynamicFirst)
{
    const int32_t nodeCount = GetNodeCount();
    const int32_t first = dynamicFirst == kDynamicAfterStatic ? m_StaticNodeCount : dynamicFirst;
    for (int32_t i = 0; i < staticCount; ++i)
        if (staticVisible[i] >= 0 && staticVisible[i] < nodeCount)
            m_VisibilityFlags[uint32_t(staticVisible[i])] |= kVisibleThisFrame;
    for (int32_t i = 0; i < dynamicCount; ++i)
    {
        const int32_t index = dynamicVisible[i] + first;
        if (dynamicVisible[i] >= 0 && index < nodeCount)
            m_VisibilityFlags[uint32_t(index)] |= kVisibleThisFrame;
    }
    SetPreventAddRemove(true);
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        if (m_VisibilityFlags[uint32_t(i)] != kVisibleThisFrame)
            continue;
        const SceneNode& node = m_Nodes[uint32_t(i)];
        if (node.renderable != nullptr && (node.flags & SceneNode::kRemovalPending) == 0)
            node.renderable->RendererBecameVisible();
        m_VisibilityFlags[uint32_t(i)] |= kBecameVisibleSent;
    }
    SetPreventAddRemove(false);
}

namespace
{
// One node's start of frame: seen last frame only → became invisible (not
// for a node whose removal is queued); this frame's bit moves to the last.
void AgeVisibility(uint8_t& flags, const SceneNode& node)
{
    if (flags == RendererScene::kVisiblePreviousFrame && node.renderable != nullptr &&
        (node.flags & SceneNode::kRemovalPending) == 0)
        node.renderable->RendererBecameInvisible();
    flags = uint8_t((flags & RendererScene::kVisibleThisFrame) << 1);
}
} // namespace

void RendererScene::NotifyBecameInvisible()
{
    SetPreventAddRemove(true);
    const uint32_t nodeCount = uint32_t(GetNodeCount());
    uint8_t* flags = m_VisibilityFlags.data();
    // Eight bytes at a time: a word without a byte seen last frame only has
    // nothing to notify and is aged in one step.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    uint32_t i = 0;
    for (; i + 8 <= nodeCount; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, flags + i, sizeof(word));
        const uint64_t seenLastOnly = word ^ (kOnes * kVisiblePreviousFrame);
        if (((seenLastOnly - kOnes) & ~seenLastOnly & kHighs) != 0)
        {
            for (uint32_t j = i; j < i + 8; ++j)
                AgeVisibility(flags[j], m_Nodes[j]);
            continue;
        }
        word = (word & (kOnes * kVisibleThisFrame)) << 1;
        std::memcpy(flags + i, &word, sizeof(word));
    }
    for (; i < nodeCount; ++i)
        AgeVisibility(flags[i], m_Nodes[i]);
    SetPreventAddRemove(false);
    ApplyPendingRemovals();
}

