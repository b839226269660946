/*
 * Ties the renderers of a game object's detail levels to a slot in the LOD group manager and
 * writes that slot's index and a level mask into their scene nodes. Register obtains the slot and
 * claims the renderers; Cleanup releases both. The index m_LODGroupIndex holds the state: -1 is
 * not registered, 0 is registered without a slot, and above 0 is a manager slot. Changes to the
 * levels, reference point or size register the group again, while fade settings and transform
 * changes update the slot in place. The rest validates levels and computes bounds from the
 * renderers.
 */
#include "Runtime/Renderers/LODGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

namespace
{
// While this is null, billboard renderers add nothing to the prototype bounds.
LODBillboardBoundsQuery s_BillboardBounds = nullptr;

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// The levels whose bits fit a mask.
uint32_t MaskedLevelCount(const dynamic_array<LOD>& lods)
{
    return std::min<uint32_t>(uint32_t(lods.size()), kMaximumLODLevels);
}

// Sets the whole mask, so it suits a renderer's first level or its release; further levels must be
// added with an OR. The group index shares the flag word with other bits, which are kept.
void WriteNodeLOD(Renderer& renderer, uint32_t groupIndex, uint8_t mask)
{
    SceneNode& node = GetRendererScene().GetNode(renderer.GetSceneHandle());
    node.lodArrayIndex = 0;
    node.flags = (node.flags & ~uint32_t(SceneNode::kLODGroupMask)) | (groupIndex & SceneNode::kLODGroupMask);
    node.lodMask = mask;
}

// The message carries the transform change mask as its data. The cast holds because the callback
// is registered for the LODGroup type.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<LODGroup*>(receiver)->OnTransformChanged(int32_t(data.data));
}

bool IsFiniteBox(const AABB& box)
{
    for (int32_t axis = 0; axis < 3; ++axis)
        if (!std::isfinite(box.m_Center[axis]) || !std::isfinite(box.m_Extent[axis]))
            return false;
    return true;
}

// Transforms all eight corners, since under a rotation the box's own min and max need not give the
// extremes. The results only ever widen, so the caller has to start them at an empty, inverted
// range.
void GrowByBox(const AABB& box, const Matrix4x4f& matrix, Vector3f& min, Vector3f& max)
{
    Vector3f corners[8];
    box.GetCornerPoints(corners);
    for (const Vector3f& corner : corners)
    {
        const Vector3f point = matrix.MultiplyPoint3(corner);
        min = Vector3f(std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z));
        max = Vector3f(std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z));
    }
}

Matrix4x4f Multiplied(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

// The box a tree prototype's renderer adds, in its own space.
bool PrototypeRendererBox(const Renderer& renderer, AABB& out)
{
    if (renderer.GetRendererType() == kRendererTypeBillboard)
        return s_BillboardBounds != nullptr && s_BillboardBounds(renderer, out);
    if (renderer.IsDerivedFrom(MeshRenderer::GetTypeStatic()))
    {
        const GameObject* gameObject = renderer.GetGameObjectPtr();
        Component* filter =
            gameObject != nullptr ? gameObject->QueryComponentByType(MeshFilter::GetTypeStatic()) : nullptr;
        Object* object = filter != nullptr ? static_cast<MeshFilter*>(filter)->GetSharedMesh().Resolve() : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(Mesh::GetTypeStatic()))
            return false;
        const Mesh& mesh = *static_cast<const Mesh*>(object);
        const RendererSceneRecord& record = renderer.GetRecord();
        // A batch count of 0 means that the renderer draws the mesh as a whole. Otherwise only its
        // own run of submeshes counts, as the box of the whole mesh would also take in the other
        // submeshes.
        if (record.staticBatchSubMeshCount == 0)
        {
            out = mesh.GetBounds();
            return true;
        }
        MinMaxAABB range;
        const uint32_t first = record.staticBatchFirstSubMesh;
        // The end is cut to the mesh's submesh count: first 2 and count 3 on a mesh of 4 submeshes
        // reads 2 and 3. A run that starts past the end reads none and fails the validity test
        // below.
        const uint32_t end = std::min<uint32_t>(first + record.staticBatchSubMeshCount, mesh.GetSubMeshCount());
        for (uint32_t sub = first; sub < end; ++sub)
        {
            const AABB& box = mesh.GetSubMesh(sub).localAABB;
            range.Encapsulate(box.GetMin());
            range.Encapsulate(box.GetMax());
        }
        if (!range.IsValid())
            return false;
        out = range.ToAABB();
        return true;
    }
    return false;
}
} // namespace

void SetLODBillboardBoundsQuery(LODBillboardBoundsQuery query)
{
    s_BillboardBounds = query;
}

ORVEX_IMPLEMENT_CLASS(LODGroup, 205, .postInitCallback = LODGroup::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    // Only readers can meet data of version 1, where the same field name holds the older level
    // layout; writers use the current one. The conversion must follow the reading of m_FadeMode
    // above, because it may replace that value.
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.IsOldVersion(1))
        {
            dynamic_array<LODStruct50> legacy(kMemTempAlloc);
            transfer.Transfer(legacy, "m_LODs");
            ConvertLegacyLODs(legacy);
        }
        else
            transfer.Transfer(m_LODs, "m_LODs");
    }
    else
        transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaHideInEditor);
    transfer.Align();
}

LODGroup::LODGroup(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_LODs(kMemDynamicArray), m_RegisteredRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup() {}

void LODGroup::PostInitializeClass()
{
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(LODGroup::GetTypeStatic(), kOnTransformChanged,
                                                    HandleTransformChanged, &MessageParameterTypes::Int);
}

void LODGroup::ConvertLegacyLODs(const dynamic_array<LODStruct50>& legacy)
{
    // Old data without levels leaves both the current levels and the fade mode as they are.
    if (legacy.size() == 0)
        return;
    m_LODs.clear();
    for (const LODStruct50& level : legacy)
    {
        // The old layout kept a fade mode in each level. Only that of the first level survives, as
        // the mode of the whole group.
        LOD lod(level.screenRelativeHeight, level.fadeTransitionWidth);
        lod.renderers = level.renderers;
        m_LODs.push_back(lod);
    }
    // The old numbering had SpeedTree and CrossFade the other way round.
    if (legacy[0].fadeMode == 1)
        m_FadeMode = kLODFadeModeSpeedTree;
    else if (legacy[0].fadeMode == 2)
        m_FadeMode = kLODFadeModeCrossFade;
}

void LODGroup::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The group may already be registered when its data is loaded again. Cleanup works from the
    // list of claimed renderers, so it releases the right ones even though m_LODs has already
    // changed.
    Cleanup();
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->IsActive())
        Register();
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize_initialized(kMaximumLODLevels);
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::ResetFromContext()
{
    // Appends three levels with falling screen heights, so it expects the empty list that Reset
    // leaves.
    m_LODs.push_back(LOD(0.6f, 0.0f));
    m_LODs.push_back(LOD(0.3f, 0.0f));
    m_LODs.push_back(LOD(0.1f, 0.0f));
}

void LODGroup::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    Cleanup();
}

void LODGroup::CleanupBeforeDestroy()
{
    Cleanup();
    Super::CleanupBeforeDestroy();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    // A disabled group on an active object does not stay at -1: Register gives it index 0, so it
    // still claims its renderers but takes no manager slot.
    Cleanup();
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->IsActive())
        Register();
}

float LODGroup::GetWorldSpaceSize() const
{
    const Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return m_Size;
    const Vector3f scale = transform->GetLossyScale();
    // The axis with the largest absolute scale decides, so mirrored axes count too: size 1.5 under
    // scale (2, -3, 1) gives 4.5.
    return m_Size * std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    const Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

// Expects an unregistered group; a call on a registered one would overwrite the index and lose the
// old slot. The index must be set before the renderers are claimed, because it is written into
// their nodes.
void LODGroup::Register()
{
    LODGroupManager* manager = GetLODGroupManager();
    // Without a manager (before start-up) the renderers draw as outside any
    // group.
    if (m_Enabled && manager != nullptr)
        m_LODGroupIndex = int32_t(manager->AddLODGroup(this, GetWorldReferencePoint(), GetWorldSpaceSize()));
    else
        m_LODGroupIndex = 0;
    RegisterCachedRenderers();
}

void LODGroup::Cleanup()
{
    // Makes repeated calls harmless, so deactivation and destruction can both call this.
    if (m_LODGroupIndex == -1)
        return;
    // The nodes let go of the index before the slot is removed, so none of them is left naming a
    // slot that is gone.
    UnregisterCachedRenderers();
    if (m_LODGroupIndex > 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->RemoveLODGroup(uint32_t(m_LODGroupIndex));
    m_LODGroupIndex = -1;
}

void LODGroup::Reregister()
{
    // Setters may be called while the object is inactive; they then only store the value, and the
    // next Register picks it up.
    if (m_LODGroupIndex == -1)
        return;
    Cleanup();
    Register();
}

void LODGroup::RegisterCachedRenderers()
{
    const uint32_t levels = MaskedLevelCount(m_LODs);
    for (uint32_t i = 0; i < levels; ++i)
    {
        const uint8_t bit = uint8_t(1u << i);
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            // Instance ID 0 is an empty entry and is skipped without a lookup.
            if (entry.renderer.GetInstanceID() == 0)
                continue;
            Renderer* renderer = entry.renderer.Resolve();
            if (renderer == nullptr)
                continue;
            if (renderer->GetLODGroup() == nullptr)
            {
                // A renderer outside the scene is claimed all the same, only without a node to
                // write. GetLODGroupIndexAndMask yields its index and mask from the levels.
                renderer->SetLODGroup(this);
                if (renderer->IsInScene())
                    WriteNodeLOD(*renderer, uint32_t(m_LODGroupIndex), bit);
                // Added on the first claim only, so a renderer listed in several levels appears
                // here once.
                m_RegisteredRenderers.push_back(renderer);
            }
            else if (renderer->GetLODGroup() == this)
            {
                // A renderer may serve several levels of its group: in levels 0 and 2 it starts
                // with mask 1 and ends with 1 | 4 = 5.
                if (renderer->IsInScene())
                    GetRendererScene().GetNode(renderer->GetSceneHandle()).lodMask |= bit;
            }
            else
                ORVEX_REPORT(kLogModeWarning, renderer->GetInstanceID(),
                             "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                             renderer->GetName(), GetName(), renderer->GetLODGroup()->GetName());
        }
    }
}

void LODGroup::UnregisterCachedRenderers()
{
    // Walks the claimed renderers and not m_LODs, because SetLODsNative replaces the levels before
    // the old registration is undone. The list holds plain pointers, so a renderer that goes away
    // has to be taken out with RemoveFromCachedRenderers first.
    for (Renderer* renderer : m_RegisteredRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (renderer->IsInScene())
            WriteNodeLOD(*renderer, 0, 0);
    }
    m_RegisteredRenderers.clear();
}

// Moves a registered group to another index without calling the manager. Unlike WriteNodeLOD it
// leaves each node's level mask alone, since the levels have not changed.
void LODGroup::SetLODGroupIndex(int32_t index)
{
    m_LODGroupIndex = index;
    for (Renderer* renderer : m_RegisteredRenderers)
        if (renderer->IsInScene())
        {
            SceneNode& node = GetRendererScene().GetNode(renderer->GetSceneHandle());
            node.lodArrayIndex = 0;
            node.flags =
                (node.flags & ~uint32_t(SceneNode::kLODGroupMask)) | (uint32_t(index) & SceneNode::kLODGroupMask);
        }
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    Reregister();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    Reregister();
}

void LODGroup::SetFadeMode(int32_t mode)
{
    if (m_FadeMode == mode)
        return;
    // The fade mode is not part of the scene nodes, so the slot is updated in place and the
    // renderers stay claimed.
    m_FadeMode = mode;
    if (m_LODGroupIndex > 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->UpdateLODGroupParameters(uint32_t(m_LODGroupIndex), this, GetWorldReferencePoint(),
                                              GetWorldSpaceSize());
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (m_AnimateCrossFading == animate)
        return;
    m_AnimateCrossFading = animate;
    if (m_LODGroupIndex > 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->UpdateLODGroupParameters(uint32_t(m_LODGroupIndex), this, GetWorldReferencePoint(),
                                              GetWorldSpaceSize());
}

void LODGroup::SetLODsNative(const dynamic_array<LOD>& lods)
{
    // Stores the levels unchecked; the limits and the order of heights are enforced in SetLODs.
    m_LODs = lods;
    Reregister();
}

bool LODGroup::SetLODs(const dynamic_array<LOD>& lods)
{
    // Works on a copy, so a rejected list leaves the group as it was.
    dynamic_array<LOD> levels(lods);
    if (levels.size() > kMaximumLODLevels)
    {
        ORVEX_WARNING("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping",
                      int(kMaximumLODLevels));
        levels.resize_initialized(kMaximumLODLevels);
    }
    for (size_t i = 0; i < levels.size(); ++i)
    {
        // Clamping comes before the order test, so heights 1.5 and 1.2 both become 1 and are
        // rejected as equal. Heights must fall strictly from level to level: 0.6, 0.3, 0.1 passes.
        levels[i].screenRelativeHeight = std::clamp(levels[i].screenRelativeHeight, 0.0f, 1.0f);
        levels[i].fadeTransitionWidth = std::clamp(levels[i].fadeTransitionWidth, 0.0f, 1.0f);
        if (i > 0 && levels[i].screenRelativeHeight >= levels[i - 1].screenRelativeHeight)
        {
            ORVEX_ERROR("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a "
                        "higher detail LOD level.");
            return false;
        }
    }
    SetLODsNative(levels);
    // New levels can bring other renderers, so point and size are worked out again. Each of the
    // two setters inside registers a registered group once more.
    RecalculateBounds();
    return true;
}

void LODGroup::ForceLOD(int32_t index)
{
    const char* kOutside = "SetLODs: Attempting to force a LOD outside the number available LODs";
    // The comparison is signed, so a negative index passes and gives mask 0, which names no level.
    // Index 2 gives mask 4.
    if (index >= int32_t(MaskedLevelCount(m_LODs)))
    {
        ORVEX_WARNING("%s", kOutside);
        return;
    }
    const uint32_t mask = index < 0 ? 0u : 1u << uint32_t(index);
    if (m_LODGroupIndex == -1)
    {
        ORVEX_WARNING("%s", kOutside);
        return;
    }
    // With index 0 there is no slot to hold a forced mask, and the call ends without a warning.
    if (m_LODGroupIndex > 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->SetForcedMask(uint32_t(m_LODGroupIndex), mask);
}

void LODGroup::CalculateLocalBoundsMinMax(Vector3f& outMin, Vector3f& outMax) const
{
    const float inf = std::numeric_limits<float>::infinity();
    // Starts from an inverted range. If no renderer contributes, the infinities stay, and
    // RecalculateBounds recognises them as empty.
    outMin = Vector3f(inf, inf, inf);
    outMax = Vector3f(-inf, -inf, -inf);
    const Transform* transform = TransformOf(*this);
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f();
    for (const LOD& level : m_LODs)
        for (const LODRenderer& entry : level.renderers)
        {
            Renderer* renderer = entry.renderer.Resolve();
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            AABB bounds;
            if (!CalculateRendererLocalBounds(*renderer->GetGameObjectPtr(), bounds))
                continue;
            // Takes each box from the renderer's space to the world and from there into the
            // group's space, so the result does not depend on where the group stands.
            GrowByBox(bounds, Multiplied(worldToLocal, renderer->GetLocalToWorldMatrix()), outMin, outMax);
        }
}

void LODGroup::RecalculateBounds()
{
    Vector3f min, max;
    CalculateLocalBoundsMinMax(min, max);
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f point(0.0f, 0.0f, 0.0f);
    float size = 1.0f;
    // Without any box the defaults remain, point 0 and size 1. Otherwise min (-1, 0, -1) and max
    // (1, 4, 1) give point (0, 2, 0) and size 4, the longest side.
    if (!(min == Vector3f(inf, inf, inf)) && !(max == Vector3f(-inf, -inf, -inf)))
    {
        point = (max + min) * 0.5f;
        const Vector3f extent = max - min;
        size = std::max(extent.x, std::max(extent.y, extent.z));
    }
    SetLocalReferencePoint(point);
    SetSize(size);
}

void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& outIndex, uint8_t& outMask) const
{
    // Both -1 and 0 are reported as 0, the index of no group.
    outIndex = m_LODGroupIndex > 0 ? uint32_t(m_LODGroupIndex) : 0u;
    outMask = 0;
    const int32_t id = renderer.GetInstanceID();
    const uint32_t levels = MaskedLevelCount(m_LODs);
    for (uint32_t i = 0; i < levels; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == id)
            {
                outMask |= uint8_t(1u << i);
                // Leaves only the inner loop, so later levels are still searched: a renderer in
                // levels 1 and 2 gets 2 | 4 = 6.
                break;
            }
}

void LODGroup::RemoveFromCachedRenderers(Renderer* renderer)
{
    for (size_t i = 0; i < m_RegisteredRenderers.size(); ++i)
        if (m_RegisteredRenderers[i] == renderer)
        {
            // The last entry fills the gap, so the order of the list is not kept. One removal is
            // enough because a renderer is listed once. The scene node and the renderer's group
            // pointer are left to the caller.
            m_RegisteredRenderers[i] = m_RegisteredRenderers.back();
            m_RegisteredRenderers.pop_back();
            return;
        }
}

bool LODGroup::LastLevelIsSingleBillboard() const
{
    // Must come before the lookup below, where a level count of 0 minus 1 would wrap around.
    if (m_LODs.size() == 0)
        return false;
    const LOD& last = m_LODs[MaskedLevelCount(m_LODs) - 1];
    if (last.renderers.size() != 1)
        return false;
    const Renderer* renderer = last.renderers[0].renderer.Resolve();
    return renderer != nullptr && renderer->GetRendererType() == kRendererTypeBillboard;
}

void LODGroup::OnTransformChanged(int32_t mask)
{
    // Without a slot there is nothing to update; a later Register reads the transform afresh.
    if (m_LODGroupIndex <= 0)
        return;
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr)
        return;
    const Vector3f point = GetWorldReferencePoint();
    // Only a change of scale alters the world size. A move or rotation can shift the reference
    // point alone, which the cheaper position update covers.
    if ((mask & kTransformChangedScale) != 0)
        manager->UpdateLODGroupParameters(uint32_t(m_LODGroupIndex), this, point, GetWorldSpaceSize());
    else
        manager->UpdateLODGroupPosition(uint32_t(m_LODGroupIndex), point);
}

// Differs from CalculateLocalBoundsMinMax in its sources: boxes come from PrototypeRendererBox and
// matrices from GetRenderingWorldMatrix. Returns false when no renderer gave a usable box.
bool CalculateLODGroupPrototypeBounds(const LODGroup& group, MinMaxAABB& out)
{
    out = MinMaxAABB();
    const Transform* transform = TransformOf(group);
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f();
    for (const LOD& level : group.GetLODs())
        for (const LODRenderer& entry : level.renderers)
        {
            const Renderer* renderer = entry.renderer.Resolve();
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            AABB box;
            // A single infinite box would stretch the whole result to infinity, so boxes that are
            // not finite are left out.
            if (!PrototypeRendererBox(*renderer, box) || !IsFiniteBox(box))
                continue;
            GrowByBox(box, Multiplied(worldToLocal, renderer->GetRenderingWorldMatrix()), out.m_Min, out.m_Max);
        }
    return out.IsValid();
}
