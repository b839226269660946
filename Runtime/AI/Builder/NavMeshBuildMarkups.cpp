#include "Runtime/AI/Builder/NavMeshBuildMarkups.h"

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace orvex
{
NavMeshMarkupLookup::NavMeshMarkupLookup(const NavMeshBuildMarkup* markups, int32_t count, int32_t defaultArea)
    : m_DefaultArea(defaultArea)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const NavMeshBuildMarkup& markup = markups[i];
        if (markup.ignoreFromBuild != 0)
            m_Ignore[markup.root] = 1;
        if (markup.overrideArea != 0)
            m_Area[markup.root] = markup.area;
    }
}

bool NavMeshMarkupLookup::IsIgnored(const Transform& transform)
{
    return Resolve(m_Ignore, transform, 0) != 0;
}

int32_t NavMeshMarkupLookup::GetArea(const Transform& transform)
{
    return Resolve(m_Area, transform, m_DefaultArea);
}

int32_t NavMeshMarkupLookup::Resolve(std::unordered_map<int32_t, int32_t>& table, const Transform& transform,
                                     int32_t fallback)
{
    dynamic_array<int32_t> visited(kMemTempAlloc);
    int32_t answer = fallback;
    for (const Transform* at = &transform; at != nullptr; at = at->GetParent())
    {
        const auto found = table.find(at->GetInstanceID());
        if (found != table.end())
        {
            answer = found->second;
            break;
        }
        visited.push_back(at->GetInstanceID());
    }
    for (int32_t id : visited)
        table[id] = answer;
    return answer;
}
} // namespace orvex

namespace orvex
{
namespace
{
bool IsUnder(const Transform& transform, const Transform& root)
{
    for (const Transform* at = &transform; at != nullptr; at = at->GetParent())
        if (at == &root)
            return true;
    return false;
}
} // namespace

namespace RuntimeNavMeshBuilder
{
bool CollectSources(int32_t includedLayerMask, const AABB& includeBounds, const Transform* root, bool useBounds,
                    int32_t geometryKind, int32_t defaultArea, const NavMeshBuildMarkup* markups, int32_t markupCount,
                    dynamic_array<NavMeshBuildSource>& out)
{
    out.clear();
    NavMeshMarkupLookup lookup(markups, markupCount, defaultArea);
    if (geometryKind == kNavMeshCollectPhysicsColliders)
    {
        // The colliders' geometry is read through the physics query slot;
        // its description is not readable from here yet, so the physics
        // kind collects nothing even with the module present.
        return GetPhysicsQueryModuleInterface() != nullptr;
    }
    RendererScene& scene = GetRendererScene();
    const int32_t nodeCount = scene.GetNodeCount();
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        Renderer* renderer = dynamic_cast<Renderer*>(scene.GetNodes()[i].renderable);
        if (renderer == nullptr || renderer->GetType() != &MeshRenderer::GetTypeStatic() ||
            !renderer->ShouldBeInScene())
            continue;
        Mesh* mesh = static_cast<MeshRenderer*>(renderer)->GetCachedMesh();
        GameObject* gameObject = renderer->GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? GetTransformFromObject(*gameObject) : nullptr;
        if (mesh == nullptr || transform == nullptr)
            continue;
        if ((uint32_t(includedLayerMask) & (1u << (gameObject->GetLayer() & 31))) == 0)
            continue;
        if (root != nullptr && !IsUnder(*transform, *root))
            continue;
        if (lookup.IsIgnored(*transform))
            continue;
        if (useBounds && !IntersectAABBAABB(renderer->GetWorldAABB(), includeBounds))
            continue;
        NavMeshBuildSource source;
        source.transform = transform->GetLocalToWorldMatrix();
        source.shape = kNavMeshBuildSourceMesh;
        source.area = lookup.GetArea(*transform);
        source.sourceObject = mesh->GetInstanceID();
        source.component = renderer->GetInstanceID();
        out.push_back(source);
    }
    return true;
}
} // namespace RuntimeNavMeshBuilder
} // namespace orvex
