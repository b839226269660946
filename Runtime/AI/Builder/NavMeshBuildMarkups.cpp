/*
 * Collects the build sources of a scene from mesh renderers or from physics colliders, and settles
 * by markup which of them are left out and which area they get. CollectSources builds one
 * NavMeshMarkupLookup per call and passes every candidate's transform through it. The lookup walks
 * up the parent chain and writes its answers back into its tables, so one lookup is only good
 * while the hierarchy stays as it is. Sources name their meshes and components by instance
 * identifier, not by pointer.
 */
#include "Runtime/AI/Builder/NavMeshBuildMarkups.h"

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/ColliderDescription.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace orvex
{
NavMeshMarkupLookup::NavMeshMarkupLookup(const NavMeshBuildMarkup* markups, int32_t count, int32_t defaultArea)
    : m_DefaultArea(defaultArea)
{
    // A root may be named more than once: the last area override wins, while an ignore entry stays
    // set whatever later markups say. One markup can do both, since the two tables are filled
    // independently.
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
    // Remembers the transforms passed without an entry, so that the answer can be written back to
    // them. If only a grandparent is marked with area 3, a query on the child records 3 for the
    // child and its parent, and a sibling's query then stops at the parent.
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
    // The fallback is recorded too, so an unmarked chain is walked to its top only once. This is
    // why one table must always be queried with the same fallback, as both callers do.
    for (int32_t id : visited)
        table[id] = answer;
    return answer;
}
} // namespace orvex

namespace orvex
{
namespace
{
// A transform counts as being under itself, so the root's own renderer is collected as well.
bool IsUnder(const Transform& transform, const Transform& root)
{
    for (const Transform* at = &transform; at != nullptr; at = at->GetParent())
        if (at == &root)
            return true;
    return false;
}

// Adapts the physics module's overlap callback to a plain list. It keeps a reference to that list,
// which must outlive it.
class ColliderList : public BoxOverlapReceiver
{
public:
    explicit ColliderList(dynamic_array<Component*>& colliders) : m_Colliders(colliders) {}
    void OnCollider(Component& collider) override { m_Colliders.push_back(&collider); }

private:
    dynamic_array<Component*>& m_Colliders;
};

// The colliders under `root`, else those overlapping the region (the bounds,
// or everything), each described by the physics module: meshes with their
// world placement and scale, spheres, capsules and boxes with their pose and
// size.
void CollectColliders(PhysicsQueryModuleInterface& physics, int32_t includedLayerMask, const AABB& includeBounds,
                      const Transform* root, bool useBounds, NavMeshMarkupLookup& lookup,
                      dynamic_array<NavMeshBuildSource>& out)
{
    dynamic_array<Component*> colliders(kMemTempAlloc);
    if (root != nullptr)
    {
        if (GameObject* gameObject = root->GetGameObjectPtr())
            physics.GatherColliders(*gameObject, false, false, colliders);
    }
    else
    {
        // Without bounds the query box reaches 1e10 units from the origin along each axis, which
        // stands in for everything.
        const AABB region = useBounds ? includeBounds : AABB(Vector3f(0, 0, 0), Vector3f(1e10f, 1e10f, 1e10f));
        ColliderList list(colliders);
        physics.BoxOverlapCallback(region.m_Center, region.m_Extent, Quaternionf::Identity(), 0xFFFFFFFFu, 0, list);
    }
    for (Component* collider : colliders)
    {
        GameObject* gameObject = collider->GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? GetTransformFromObject(*gameObject) : nullptr;
        // The layer test is made here so that it holds for both ways of gathering. Layer 8, for
        // example, tests bit 0x100 of the mask; masking the layer with 31 keeps the shift within
        // the word.
        if (transform == nullptr || (uint32_t(includedLayerMask) & (1u << (gameObject->GetLayer() & 31))) == 0 ||
            lookup.IsIgnored(*transform))
            continue;
        ColliderPrimitiveDesc desc;
        if (!physics.DescribeColliderPrimitive(*collider, desc))
            continue;
        NavMeshBuildSource source;
        source.area = lookup.GetArea(*transform);
        source.component = collider->GetInstanceID();
        switch (desc.kind)
        {
        case kColliderPrimitiveMesh:
            // Inside the switch, continue goes on with the next collider, so a mesh collider
            // without a mesh adds no source.
            if (desc.mesh == nullptr)
                continue;
            // A mesh carries its scale in the matrix. The primitives below get a matrix of
            // position and rotation only and keep their dimensions in the size field.
            source.transform.SetTRS(desc.position, desc.rotation, desc.size);
            source.shape = kNavMeshBuildSourceMesh;
            source.sourceObject = desc.mesh->GetInstanceID();
            break;
        case kColliderPrimitiveSphere:
        case kColliderPrimitiveCapsule:
        // A kind that is neither mesh, sphere nor capsule is taken as a box.
        default:
            source.transform.SetTR(desc.position, desc.rotation);
            source.size = desc.size;
            source.shape = desc.kind == kColliderPrimitiveSphere    ? kNavMeshBuildSourceSphere
                           : desc.kind == kColliderPrimitiveCapsule ? kNavMeshBuildSourceCapsule
                                                                    : kNavMeshBuildSourceBox;
            break;
        }
        out.push_back(source);
    }
}
} // namespace

namespace RuntimeNavMeshBuilder
{
bool CollectSources(int32_t includedLayerMask, const AABB& includeBounds, const Transform* root, bool useBounds,
                    int32_t geometryKind, int32_t defaultArea, const NavMeshBuildMarkup* markups, int32_t markupCount,
                    dynamic_array<NavMeshBuildSource>& out)
{
    // Cleared before the physics module is looked for, so a false return leaves the list empty.
    out.clear();
    NavMeshMarkupLookup lookup(markups, markupCount, defaultArea);
    if (geometryKind == kNavMeshCollectPhysicsColliders)
    {
        PhysicsQueryModuleInterface* physics = GetPhysicsQueryModuleInterface();
        if (physics == nullptr)
            return false;
        CollectColliders(*physics, includedLayerMask, includeBounds, root, useBounds, lookup, out);
        return true;
    }
    RendererScene& scene = GetRendererScene();
    const int32_t nodeCount = scene.GetNodeCount();
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        // A scene node's renderable need not be a Renderer, hence the checked cast.
        Renderer* renderer = dynamic_cast<Renderer*>(scene.GetNodes()[i].renderable);
        // The type is compared exactly, so classes derived from MeshRenderer are passed over too;
        // the static cast below relies on this test.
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
        // The test uses the renderer's world bounds, so a mesh may be collected although none of
        // its triangles reaches the region.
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
