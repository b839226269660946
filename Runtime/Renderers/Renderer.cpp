/*
 * Keeps a renderer component's entry in the renderer scene in step with its enabled state, game
 * object, transform, materials and sorting settings. SetEnabled and AwakeAfterLoad go through
 * UpdateSceneMembership, which calls AddToScene or RemoveFromScene to claim or free the scene slot
 * and the interest in transform changes. For types registered by RegisterTransformUpdate, changes
 * come back through TransformUpdateJob to UpdateTransformInfo, which writes the record and the
 * scene's bounds. The scene node holds copies of the layer, shadow mode, LOD data and a message
 * bit, so a change to one of these has to reach the node as well. The counts, hierarchy system and
 * identity transform at file level last for one session and are dropped in CleanupClass.
 */
#include "Runtime/Renderers/Renderer.h"

#include <unordered_map>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

template<class TransferFunction>
void StaticBatchInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSubMesh, "firstSubMesh");
    transfer.Transfer(subMeshCount, "subMeshCount");
}

namespace
{
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    // Only the parent bit matters here, because a move or rotation cannot change which sorting
    // group lies above the renderer.
    if ((int32_t(data.data) & kTransformChangedParent) != 0)
        static_cast<Renderer*>(receiver)->UpdateSortingGroup();
}

void HandleLayersChanged(Object* receiver, int32_t, MessageData&)
{
    // The scene node carries its own copy of the layer, so it has to be rewritten when the game
    // object's layer changes.
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    if (renderer.IsInScene())
        GetRendererScene().GetNode(renderer.GetSceneHandle()).layer = renderer.GetLayer();
}

// Scene renderers per transform instance id: the first sets the
// hierarchy-change bit on the transform, the last clears it.
std::unordered_map<int32_t, int32_t>& TransformCounts()
{
    // The map is allocated once and never deleted, so it can still be used while other static
    // objects are being destroyed.
    static std::unordered_map<int32_t, int32_t>* counts = new std::unordered_map<int32_t, int32_t>();
    return *counts;
}

// The hierarchy-change system with the dispatch it was taken from: each
// object-model session makes its own dispatch.
struct HierarchySystem
{
    // The dispatch `index` was registered with; an index means nothing to another dispatch, so the
    // two are replaced together.
    TransformHierarchyChangeDispatch* dispatch = nullptr;
    int32_t index = -1;
};
HierarchySystem s_HierarchySystem;

// The hidden identity transform's instance id, 0 before one is made.
int32_t s_IdentityTransform = 0;

// Calls `visit` with every renderer on the game objects of the changed
// transforms.
template<class Visit>
void ForEachRendererOf(const TransformAccess* nodes, int count, Visit&& visit)
{
    // A node may have no transform or no game object, and a component slot may be null; these are
    // skipped. Only components on the changed object itself are visited, not those of its
    // children.
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (uint32_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(Renderer::GetTypeStatic()))
                visit(*static_cast<Renderer*>(component));
        }
    }
}

// A new parent may put a renderer into another sorting group.
void RendererHierarchyChanged(const TransformAccess* nodes, int count)
{
    ForEachRendererOf(nodes, count, [](Renderer& renderer) { renderer.UpdateSortingGroup(); });
}

// Registers the parent-change callback the first time a given dispatch is seen and returns the
// remembered index afterwards. Without a dispatch it is -1, which callers must test before using
// it.
int32_t HierarchySystemIndex()
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
    if (dispatch != s_HierarchySystem.dispatch)
    {
        s_HierarchySystem.dispatch = dispatch;
        s_HierarchySystem.index = dispatch != nullptr ? dispatch->RegisterSystem(
                                                            TransformHierarchyChangeDispatch::kParentChanged,
                                                            &RendererHierarchyChanged)
                                                      : -1;
    }
    return s_HierarchySystem.index;
}

// Turns parent-change notices for one transform on or off. The interest is per transform and not
// per renderer, which is why TransformCounts decides when this is called.
void SetHierarchyInterest(Transform& transform, bool on)
{
    const int32_t system = HierarchySystemIndex();
    const TransformAccess access = transform.GetTransformAccess();
    if (system >= 0 && access.hierarchy != nullptr)
        s_HierarchySystem.dispatch->SetSystemInterest(*access.hierarchy, access.index, system, on);
}

// The game object's bit for "OnWillRenderObject" in its supported-message
// mask.
bool HandlesWillRenderObject(const GameObject* gameObject)
{
    // The range test comes before the shift: an index of -1 or of 32 and above has no bit in the
    // 32-bit mask and counts as not handled.
    const int32_t index = kOnWillRenderObject.GetMessageIndex();
    return gameObject != nullptr && index >= 0 && index < 32 &&
           (gameObject->GetMessageInterestMask() & (1u << uint32_t(index))) != 0;
}

void SendToGameObject(Renderer& renderer, const ScriptMessageId& message)
{
    // A message that has no index yet is dropped, as is one for a renderer without a game object.
    if (GameObject* gameObject = renderer.GetGameObjectPtr(); gameObject != nullptr && message.GetMessageIndex() >= 0)
    {
        MessageData data;
        gameObject->SendMessageAny(message, data);
    }
}

const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

void TransformUpdateJob(RendererUpdateContextHead* context, int, const TransformAccess* nodes, int count);

// A single update needs nothing from the renderer itself, so it allocates the same context head as
// the bulk path.
RendererUpdateContextHead* BeginSingleTransformUpdate(void* nodes, Renderer&, MemoryLabel label)
{
    return AllocateRendererUpdateContextHead(nodes, label);
}

const RendererUpdateTypeCallbacks kTransformUpdateCallbacks = {
    &AllocateRendererUpdateContextHead, &BeginSingleTransformUpdate, &FreeRendererUpdateContextHead,
    &TransformUpdateJob};

// The changed transforms' scene renderers whose types update through these
// callbacks (a type with callbacks of its own is left to them). Read-only
// towards the manager and the game objects; each renderer writes its own
// record and its own slot of the scene's bounds array.
void TransformUpdateJob(RendererUpdateContextHead* context, int, const TransformAccess* nodes, int count)
{
    const RendererUpdateManager& manager = GetRendererUpdateManager();
    const int32_t frame = context != nullptr ? context->counter : -1;
    ForEachRendererOf(nodes, count,
                      [&](Renderer& renderer)
                      {
                          const RendererUpdateTypeCallbacks* callbacks =
                              manager.GetTransformCallbacks(renderer.GetRendererTypeIndex());
                          // One game object can hold renderers of several types. The job pointer
                          // is compared so that a type registered with another job is not also
                          // updated here.
                          if (renderer.IsInScene() && callbacks != nullptr && callbacks->job == &TransformUpdateJob)
                              renderer.UpdateTransformInfo(frame);
                      });
}
} // namespace

bool Renderer::RegisterTransformUpdate(uint32_t rendererType)
{
    return GetRendererUpdateManager().RegisterTransformCallbacks(int32_t(rendererType), kTransformUpdateCallbacks);
}

void Renderer::UpdateTransformInfo(int32_t frame)
{
    // For a statically batched renderer this is the batch root or the identity transform, not the
    // transform of its own game object.
    const Transform* transform = GetRenderingTransform();
    Matrix4x4f world;
    uint32_t transformType = 0;
    if (transform != nullptr)
    {
        world = transform->GetLocalToWorldMatrix();
        transformType = transform->GetWorldTransformType();
    }
    // The bottom row is forced to 0, 0, 0, 1, so the record always holds an affine matrix whatever
    // the transform returned.
    world.Get(3, 0) = 0.0f;
    world.Get(3, 1) = 0.0f;
    world.Get(3, 2) = 0.0f;
    world.Get(3, 3) = 1.0f;
    SetTransformInfo(world, transformType, frame);
    // The scene keeps world boxes in an array beside its nodes; without this copy it would go on
    // using the old box.
    if (IsInScene())
        GetRendererScene().GetBoundingBox(GetSceneHandle()) = m_Record.worldBounds;
}

void Renderer::InitializeClass()
{
    TransformCounts().clear();
    RegisterRendererAnimationBindings();
    GetGlobalCallbacks().playerQuitting.Register(&Renderer::HideIdentityTransform);
}

// The handlers join once the messages are numbered and reach every derived
// renderer.
void Renderer::PostInitializeClass()
{
    // A message with a negative index has not been numbered and cannot be registered, so its
    // handler is left out.
    MessageHandler& handler = GetMessageHandler();
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(Renderer::GetTypeStatic(), kOnTransformChanged, HandleTransformChanged,
                                        &MessageParameterTypes::Int);
    if (kOnLayersChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(Renderer::GetTypeStatic(), kOnLayersChanged, HandleLayersChanged,
                                        kOnLayersChanged.GetParameterType());
}

void Renderer::CleanupClass()
{
    // Its systems belong to this session's transform-change dispatch.
    DestroyRendererUpdateManager();
    GetGlobalCallbacks().playerQuitting.Unregister(&Renderer::HideIdentityTransform);
    // Forgetting the id makes MakeIdentityTransform build a new object in the next session instead
    // of looking up one from this session.
    s_IdentityTransform = 0;
    UnregisterRendererAnimationBindings();
    TransformCounts().clear();
    // Clearing the dispatch pointer matters as well as the index: a later dispatch at the same
    // address would otherwise pass for the old one and never get the callback registered.
    s_HierarchySystem = HierarchySystem();
}

int32_t Renderer::GetSceneRendererCount(int32_t transformInstanceID)
{
    const auto found = TransformCounts().find(transformInstanceID);
    return found != TransformCounts().end() ? found->second : 0;
}

// Unlike HierarchySystemIndex this never registers anything; it answers -1 when the current
// dispatch is not the one the index came from.
int32_t Renderer::GetHierarchySystem()
{
    return s_HierarchySystem.dispatch == GetTransformHierarchyChangeDispatch() ? s_HierarchySystem.index : -1;
}

ORVEX_IMPLEMENT_CLASS(Renderer, 25, .isAbstract = true, .initCallback = Renderer::InitializeClass,
                      .postInitCallback = Renderer::PostInitializeClass, .cleanupCallback = Renderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

Renderer::Renderer(uint32_t rendererType, MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), RenderableBase(rendererType)
{
    m_Record.SetMotionVectorMode(1);
    // The base constructor leaves both probe fields at 0, while components start with 1 in each;
    // for light probes that is kLightProbeUsageBlendProbes.
    m_Record.SetReflectionProbeUsage(1);
    m_Record.SetLightProbeUsage(1);
}

// The scene is left through Deactivate or SetEnabled before destruction; the
// base releases the property block.
Renderer::~Renderer() = default;

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    RendererSettings& s = m_Settings;
    RendererSceneRecord& r = m_Record;
    transfer.Transfer(s.enabled, "m_Enabled", kMetaHideInEditor);
    // The five flag fields are stored in the record's flag bits.
    uint8_t castShadows = uint8_t(r.GetShadowCastingMode());
    uint8_t receiveShadows = r.GetReceiveShadows() ? 1 : 0;
    uint8_t motionVectors = uint8_t(r.GetMotionVectorMode());
    uint8_t lightProbeUsage = uint8_t(r.GetLightProbeUsage());
    uint8_t reflectionProbeUsage = uint8_t(r.GetReflectionProbeUsage());
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows", kMetaTreatIntegerAsBoolean);
    transfer.Transfer(motionVectors, "m_MotionVectors");
    transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    // The locals are copied back only when reading; when writing, the record is already right.
    // SetField masks each value to its width, so a stored shadow mode of 5 becomes 1, and only bit
    // 0 of receiveShadows counts.
    if constexpr (TransferFunction::IsReading())
    {
        r.SetShadowCastingMode(castShadows);
        r.SetReceiveShadows((receiveShadows & 1) != 0);
        r.SetMotionVectorMode(motionVectors);
        r.SetLightProbeUsage(lightProbeUsage);
        r.SetReflectionProbeUsage(reflectionProbeUsage);
    }
    transfer.Align();
    const TransferMetaFlags lightmapMeta = TransferMetaFlags(0x800001);
    transfer.Transfer(r.lightmapIndex, "m_LightmapIndex", lightmapMeta);
    transfer.Transfer(r.realtimeLightmapIndex, "m_LightmapIndexDynamic", lightmapMeta);
    transfer.Transfer(r.lightmapScaleOffset, "m_LightmapTilingOffset", lightmapMeta);
    transfer.Transfer(r.realtimeLightmapScaleOffset, "m_LightmapTilingOffsetDynamic", lightmapMeta);
    transfer.Transfer(s.materials, "m_Materials");
    // The two record fields travel as one nested structure, so a temporary is filled first and
    // unpacked again after a read.
    StaticBatchInfo batch{r.staticBatchFirstSubMesh, r.staticBatchSubMeshCount};
    transfer.Transfer(batch, "m_StaticBatchInfo", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
    {
        r.staticBatchFirstSubMesh = batch.firstSubMesh;
        r.staticBatchSubMeshCount = batch.subMeshCount;
    }
    transfer.Transfer(s.staticBatchRoot, "m_StaticBatchRoot", kMetaHideInEditor);
    transfer.Transfer(s.probeAnchor, "m_ProbeAnchor");
    transfer.Transfer(s.lightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(s.sortingLayer, "m_SortingLayer", kMetaHideInEditor);
    transfer.Transfer(s.sortingOrder, "m_SortingOrder", kMetaHideInEditor);
    transfer.Align();
}

void Renderer::SetEnabled(bool enabled)
{
    // The flag is stored before membership is worked out, since ShouldBeInScene reads it. Enabling
    // a renderer on an inactive game object therefore adds nothing to the scene yet.
    m_Settings.enabled = enabled;
    UpdateSceneMembership();
}

void Renderer::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    if (IsInScene())
        RemoveFromScene();
}

// A renderer destroyed without being deactivated first must not leave a
// node pointing at it. Its game object may already be gone: only the scene
// slot and the counted transform (by id) are released, and no message sent.
void Renderer::UpdateLODGroupInScene()
{
    if (!IsInScene())
        return;
    // Index and mask stay 0 for a renderer without a LOD group, which also wipes what an earlier
    // group had written to the node.
    uint32_t index = 0;
    uint8_t mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(*this, index, mask);
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    node.lodArrayIndex = 0;
    node.lodMask = mask;
    // The group index takes the low 28 bits; the message, removal and shadow bits above it are
    // kept.
    node.flags = (node.flags & ~uint32_t(SceneNode::kLODGroupMask)) | (index & SceneNode::kLODGroupMask);
}

void Renderer::CleanupBeforeDestroy()
{
    // The group caches pointers to its renderers, so this one is taken out before the object goes
    // away.
    if (m_LODGroup != nullptr)
    {
        m_LODGroup->RemoveFromCachedRenderers(this);
        m_LODGroup = nullptr;
    }
    if (IsInScene())
    {
        GetRendererScene().RemoveRenderer(m_SceneHandle);
        m_SceneHandle = kInvalidSceneHandle;
        UncountTransform(true);
    }
    Super::CleanupBeforeDestroy();
}

// Undoes the counting done in AddToScene. The transform is looked up by the id saved there, so
// this works when the game object can no longer be reached, and the count is lowered even if the
// transform itself is gone. RemoveFromScene passes false because RemoveRendererInterest has
// already dealt with the type's interest.
void Renderer::UncountTransform(bool clearTypeInterest)
{
    Object* object = InstanceIDToObject(m_CountedTransformID);
    Transform* transform =
        object != nullptr && object->IsDerivedFrom(Transform::GetTypeStatic()) ? static_cast<Transform*>(object) : nullptr;
    if (transform != nullptr && clearTypeInterest)
    {
        const TransformAccess access = transform->GetTransformAccess();
        TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        const int32_t bit = GetRendererUpdateManager().GetInterestBit(GetRendererTypeIndex());
        if (access.hierarchy != nullptr && dispatch != nullptr && bit >= 0)
            dispatch->SetSystemInterest(*access.hierarchy, access.index, bit, false);
    }
    auto found = TransformCounts().find(m_CountedTransformID);
    // With two renderers counted on one transform, the first removal lowers 2 to 1 and keeps the
    // hierarchy bit; the second reaches 0, clears the bit and erases the entry.
    if (found != TransformCounts().end() && --found->second <= 0)
    {
        if (transform != nullptr)
            SetHierarchyInterest(*transform, false);
        TransformCounts().erase(found);
    }
    m_CountedTransformID = 0;
}

void Renderer::SupportedMessagesChanged(uint32_t mask)
{
    (void)mask;
    if (!IsInScene())
        return;
    // The bit is cleared and then set again from the game object's current mask, so both gaining
    // and losing a handler are covered. The argument is not used.
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    node.flags &= ~uint32_t(SceneNode::kHandlesVisibilityMessages);
    if (HandlesWillRenderObject(GetGameObjectPtr()))
        node.flags |= SceneNode::kHandlesVisibilityMessages;
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The batch range may not name more submeshes than there are materials. A loaded count of 5
    // with 2 materials becomes 2, and with no materials it becomes 0, which means not batched.
    m_Record.staticBatchSubMeshCount =
        uint16_t(std::min<uint32_t>(m_Record.staticBatchSubMeshCount, m_Settings.materials.size()));
}

void Renderer::ResetFromContext()
{
    Super::ResetFromContext();
    SetMaterialCount(1);
}

void Renderer::RendererBecameVisible()
{
    // The record's flag is set before the event and the message, so a handler that asks about
    // visibility already sees the new state.
    RenderableBase::RendererBecameVisible();
    Object::InvokeEvent(this, 0);
    SendToGameObject(*this, kOnBecameVisible);
}

void Renderer::RendererBecameInvisible()
{
    RenderableBase::RendererBecameInvisible();
    SendToGameObject(*this, kOnBecameInvisible);
    Object::InvokeEvent(this, 1);
}

int32_t Renderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    RenderNodeSource source;
    source.renderable = this;
    source.userWord = request.lodFade;
    // An empty node is placed first because the set-up needs its index to fill it in.
    source.nodeIndex = queue.AddNode(RenderNode(), request.nodeIndex);
    const int32_t index = PrepareRenderNodeForRenderer(queue, source);
    // A failed set-up leaves its slot to the next node.
    if (index < 0 && source.nodeIndex == queue.GetNodeCount() - 1)
        queue.PopNode();
    return index;
}

int32_t Renderer::GetLayer() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
}

// Maps a material to a submesh of the mesh. In a batch with first 4 and count 3, material 1 gives
// 5, while materials past the range repeat the last submesh: material 5 gives 4 + 3 - 1 = 6.
// Outside a batch the count is 0 and nothing is clamped.
int32_t Renderer::GetSubsetIndex(int32_t materialIndex) const
{
    const int32_t first = m_Record.staticBatchFirstSubMesh;
    const int32_t count = m_Record.staticBatchSubMeshCount;
    if (count != 0 && materialIndex >= count)
        return first + count - 1;
    return first + materialIndex;
}

bool Renderer::ShouldBeInScene() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return m_Settings.enabled && gameObject != nullptr && gameObject->IsActive();
}

// Acts only when the wanted state and the current one differ, so it can be called after any change
// without adding or removing the renderer twice.
void Renderer::UpdateSceneMembership()
{
    const bool wanted = ShouldBeInScene();
    if (wanted && !IsInScene())
        AddToScene();
    else if (!wanted && IsInScene())
        RemoveFromScene();
}

void Renderer::WriteNodeShadowBits()
{
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    // The mode fills bits 30 and 31. GetShadowCastingMode returns at most 3, so the shift loses
    // nothing, and the LOD index and other flags below are left alone.
    node.flags = (node.flags & ~(3u << SceneNode::kShadowModeShift)) |
                 (m_Record.GetShadowCastingMode() << SceneNode::kShadowModeShift);
}

void Renderer::AddToScene()
{
    RendererScene& scene = GetRendererScene();
    m_SceneHandle = scene.AddRenderer(*this);
    // When the scene hands out no slot, everything below is skipped, so no interest or count is
    // left to undo.
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    SceneNode& node = scene.GetNode(m_SceneHandle);
    if (HandlesWillRenderObject(GetGameObjectPtr()))
        node.flags |= SceneNode::kHandlesVisibilityMessages;
    WriteNodeShadowBits();
    UpdateLODGroupInScene();
    // Time may have passed since the renderer was last in the scene. With -1 the next update
    // copies the new matrix into the previous one, so no motion appears from the old place.
    m_PreviousMatrixFrame = -1;
    // GetRenderingTransform answers null for such a renderer until the identity transform exists,
    // so it is made before the update manager is asked to follow the renderer.
    if (UsesIdentityTransform())
        MakeIdentityTransform();
    GetRendererUpdateManager().AddRendererInterest(*this);
    if (Transform* transform = GetTransformFromObject(*this))
    {
        // The counted transform is the renderer's own, even in a batch, because the sorting group
        // depends on its own parents. The id is kept so that UncountTransform finds the same entry
        // later.
        m_CountedTransformID = transform->GetInstanceID();
        int32_t& count = TransformCounts()[m_CountedTransformID];
        // A missing entry starts at 0, so only the first renderer on a transform switches the
        // hierarchy bit on.
        if (count++ == 0)
            SetHierarchyInterest(*transform, true);
    }
    OnAddedToScene();
}

void Renderer::RemoveFromScene()
{
    // Interest is dropped first, while the renderer still has its scene handle.
    GetRendererUpdateManager().RemoveRendererInterest(*this);
    // Visibility is read before the slot goes and reported after the handle is invalid, so code
    // run by the message does not find the old node. A renderer that was not visible sends
    // nothing.
    const bool wasVisible = m_Record.IsVisible();
    GetRendererScene().RemoveRenderer(m_SceneHandle);
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible)
        RendererBecameInvisible();
    UncountTransform(false);
    OnRemovedFromScene();
}

void Renderer::SetTransformInfoDirty()
{
    // Outside the scene nothing is queued; GetWorldAABB and GetLocalAABB refresh the record
    // themselves when asked.
    if (IsInScene())
        GetRendererUpdateManager().DirtyRenderer(*this);
}

void Renderer::SetMaterialCount(int32_t count)
{
    if (count < 0 || uint32_t(count) == m_Settings.materials.size())
        return;
    m_Settings.materials.resize_initialized(uint32_t(count));
    // The batch range is kept within the material list, as in CheckConsistency. A count of 0 takes
    // the renderer out of its batch and so changes its rendering transform, which is one reason
    // the transform is marked dirty below.
    m_Record.staticBatchSubMeshCount = uint16_t(std::min<int32_t>(m_Record.staticBatchSubMeshCount, count));
    SetTransformInfoDirty();
}

void Renderer::SetMaterial(int32_t slot, Object* material)
{
    if (slot < 0)
        return;
    // The list grows to reach the slot: setting slot 3 in a list of 1 gives 4 entries. A null
    // material is stored as instance id 0, and negative slots are ignored.
    if (m_Settings.materials.size() <= uint32_t(slot))
        m_Settings.materials.resize_initialized(uint32_t(slot) + 1);
    m_Settings.materials[uint32_t(slot)] = PPtr<Material>::FromInstanceID(material != nullptr ? material->GetInstanceID() : 0);
}

Material* Renderer::InstantiateMaterial(int32_t index, bool allowOutsidePlayMode)
{
    if (index < 0)
        return nullptr;
    // An index past the end, or a reference that does not resolve, is passed on as a null material
    // instead of being refused.
    Material* current = uint32_t(index) < m_Settings.materials.size() ? m_Settings.materials[uint32_t(index)].Resolve()
                                                                       : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(current, this, allowOutsidePlayMode);
    // The list is touched only when a different material comes back, so asking again for one that
    // is already an instance changes nothing, and a null result leaves the slot as it was.
    if (instance != nullptr && instance != current)
    {
        if (m_Settings.materials.size() <= uint32_t(index))
            m_Settings.materials.resize_initialized(uint32_t(index) + 1);
        m_Settings.materials[uint32_t(index)] = instance;
    }
    return instance;
}

// Returns a block that this renderer alone holds, creating or copying it when needed. Writing to a
// block with other holders would change their properties too.
ShaderPropertySheet& Renderer::GetPropertyBlockForWrite()
{
    ShaderPropertySheet* block = m_Record.propertyBlock;
    if (block == nullptr)
    {
        block = ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        SetPropertyBlock(block);
        // SetPropertyBlock took the record's own reference, so the one from creation is given
        // back. That leaves a count of 1, and the next write needs no copy.
        block->Release();
    }
    else if (block->GetRefCount() != 1)
    {
        // The copy is made before SetPropertyBlock releases the shared block, while its contents
        // are still held.
        ShaderPropertySheet* copy = ORVEX_NEW(ShaderPropertySheet, block->GetLabel(), block->GetLabel(), *block);
        SetPropertyBlock(copy);
        copy->Release();
    }
    return *m_Record.propertyBlock;
}

void Renderer::SetPropertyBlockFrom(ShaderPropertySheet& sheet)
{
    // Equal hashes count as equal contents, which avoids splitting a shared block just to write
    // the same values.
    if (m_Record.propertyBlock != nullptr && m_Record.propertyBlock->GetHash() == sheet.GetHash())
        return;
    GetPropertyBlockForWrite().CopyFrom(sheet);
}

void Renderer::SetShadowCastingMode(uint32_t mode)
{
    m_Record.SetShadowCastingMode(mode);
    // The node's copy is refreshed at once; outside the scene there is no node, and AddToScene
    // writes the bits later.
    if (IsInScene())
        WriteNodeShadowBits();
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_Record.staticBatchFirstSubMesh = firstSubMesh;
    m_Record.staticBatchSubMeshCount = subMeshCount;
}

void Renderer::ClearStaticBatchInfo()
{
    m_Record.staticBatchFirstSubMesh = 0;
    m_Record.staticBatchSubMeshCount = 0;
    // With a count of 0 the renderer goes back from the batch root to its own transform, so the
    // matrices and world box in the record are out of date.
    SetTransformInfoDirty();
}

void Renderer::SetLightmapScaleOffsetIfChanged(int32_t which, const Vector4f& scaleOffset)
{
    const Vector4f& current = which == 0 ? m_Record.lightmapScaleOffset : m_Record.realtimeLightmapScaleOffset;
    // The comparison is exact, component by component, so even the smallest difference is stored.
    if (current.x != scaleOffset.x || current.y != scaleOffset.y || current.z != scaleOffset.z ||
        current.w != scaleOffset.w)
        SetLightmapScaleOffset(which, scaleOffset);
}

namespace
{
// The first renderer of the game object when its box (local or world) has
// an extent other than 0, with that box; null otherwise.
const Renderer* FirstRendererWithBox(const GameObject& gameObject, bool local, AABB& box)
{
    // Only the renderer the query returns is tried. If its box is empty the answer is null, even
    // when the game object has another renderer with a real box.
    const Renderer* renderer = static_cast<const Renderer*>(gameObject.QueryComponentByType(Renderer::GetTypeStatic()));
    if (renderer == nullptr)
        return nullptr;
    box = local ? renderer->GetLocalAABB() : renderer->GetWorldAABB();
    const bool extent = box.m_Extent.x != 0.0f || box.m_Extent.y != 0.0f || box.m_Extent.z != 0.0f;
    return extent ? renderer : nullptr;
}
} // namespace

// The submesh count decides whether the renderer is batched. The result can be null: for a batch
// without a root until MakeIdentityTransform has run, and for a renderer without a game object.
Transform* Renderer::GetRenderingTransform() const
{
    if (m_Record.staticBatchSubMeshCount != 0)
    {
        Transform* root = m_Settings.staticBatchRoot.Resolve();
        return root != nullptr ? root : GetIdentityTransform();
    }
    return GetGameObjectPtr() != nullptr ? static_cast<Transform*>(GetGameObjectPtr()->QueryTransform()) : nullptr;
}

bool Renderer::UsesIdentityTransform() const
{
    return m_Record.staticBatchSubMeshCount != 0 && m_Settings.staticBatchRoot.Resolve() == nullptr;
}

Transform* Renderer::GetIdentityTransform()
{
    // Holding an id instead of a pointer means a destroyed transform is simply not found, and
    // MakeIdentityTransform then builds another.
    Object* object = InstanceIDToObject(s_IdentityTransform);
    return object != nullptr && object->IsDerivedFrom(Transform::GetTypeStatic()) ? static_cast<Transform*>(object)
                                                                                   : nullptr;
}

Transform& Renderer::MakeIdentityTransform()
{
    if (Transform* existing = GetIdentityTransform())
        return *existing;
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ORVEX_ASSERT(gameObject != nullptr);
    // The game object is reset and awakened before the Transform is added, and the id of the
    // Transform, not of the game object, is what later lookups use.
    gameObject->Reset();
    gameObject->SetName("InternalIdentityTransform");
    gameObject->AwakeAfterLoad(kAwakeModeAddComponent);
    Component* transform = AddComponentUnchecked(*gameObject, Transform::GetTypeStatic());
    ORVEX_ASSERT(transform != nullptr);
    gameObject->SetHideFlags(kHideAndDontSaveOrDestroy);
    s_IdentityTransform = transform->GetInstanceID();
    return *static_cast<Transform*>(transform);
}

// Runs when the player quits and replaces the flags set in MakeIdentityTransform by
// kHideAndDontSave. If no identity transform was made, there is nothing to do.
void Renderer::HideIdentityTransform()
{
    if (Transform* transform = GetIdentityTransform())
        if (GameObject* gameObject = transform->GetGameObjectPtr())
            gameObject->SetHideFlags(kHideAndDontSave);
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    const Transform* transform = GetRenderingTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    const Transform* transform = GetRenderingTransform();
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f();
}

AABB Renderer::GetWorldAABB() const
{
    // The record is the cache of the transform: refreshing it changes no
    // value the caller could tell apart from an up-to-date renderer.
    const_cast<Renderer*>(this)->UpdateTransformInfoNow();
    return m_Record.worldBounds;
}

AABB Renderer::GetLocalAABB() const
{
    const_cast<Renderer*>(this)->UpdateTransformInfoNow();
    return m_Record.localBounds;
}

void Renderer::UpdateTransformInfoNow()
{
    // A batch without a root needs its identity transform before the update asks for the rendering
    // transform.
    if (UsesIdentityTransform())
        MakeIdentityTransform();
    GetRendererUpdateManager().UpdateSingleRenderer(*this, GetRendererScene().GetNodes());
}

bool CalculateRendererWorldBounds(const GameObject& gameObject, AABB& out)
{
    AABB world;
    const bool found = FirstRendererWithBox(gameObject, false, world) != nullptr;
    // FirstRendererWithBox may write a box even when it returns null, so the zero box is chosen
    // from the result and callers never see a leftover.
    out = found ? world : kZeroBox;
    return found;
}

bool CalculateRendererLocalBounds(const GameObject& gameObject, AABB& out)
{
    AABB local;
    const Renderer* renderer = FirstRendererWithBox(gameObject, true, local);
    out = kZeroBox;
    if (renderer == nullptr)
        return false;
    Matrix4x4f toLocal;
    if (const Transform* transform = renderer->GetRenderingTransform())
        toLocal = transform->GetWorldToLocalMatrix();
    // The rightmost matrix applies first: the box goes to world space by the rendering matrix,
    // then into the space of the rendering transform. When the two cancel out, the local box comes
    // back unchanged apart from rounding.
    toLocal *= renderer->GetRenderingWorldMatrix();
    out = TransformAABB(local, toLocal);
    return true;
}

void Renderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateSceneMembership();
    UpdateSortingKey();
    UpdateSortingGroup();
    // A renderer that was already in the scene does not pass through AddToScene again, so a shadow
    // mode changed by loading has to be copied to the node here.
    if (IsInScene())
        WriteNodeShadowBits();
}

// The key is a packed copy of layer and order, so it must be rebuilt whenever either of them
// changes.
void Renderer::UpdateSortingKey()
{
    m_Record.sortingKey = PackSortingKey(m_Settings.sortingLayer, m_Settings.sortingOrder);
}

void Renderer::SetSortingLayerID(uint32_t uniqueID)
{
    // An id that matches no layer leaves the current layer and key untouched.
    if (!SortingLayerValueFromUniqueID(uniqueID, m_Settings.sortingLayer))
        return;
    UpdateSortingKey();
    UpdateSortingGroup();
}

uint32_t Renderer::GetSortingLayerID() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerUniqueIDFromValue(m_Settings.sortingLayer) : 0;
}

void Renderer::SetSortingLayerName(const CoreString& name)
{
    const TagManager* tags = GetTagManager();
    // Names go through the id, so both setters share one check; without a tag manager id 0 is
    // used.
    SetSortingLayerID(tags != nullptr ? tags->GetSortingLayerUniqueIDFromName(name) : 0);
}

CoreString Renderer::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromValue(m_Settings.sortingLayer) : CoreString();
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_Settings.sortingOrder)
        return;
    m_Settings.sortingOrder = order;
    UpdateSortingKey();
    UpdateSortingGroup();
}

void Renderer::UpdateSortingGroup()
{
    // Inside a group the renderer only marks the group dirty and leaves its own index alone.
    // Outside one the index is reset at once, so a renderer moved out of a group does not keep its
    // old place.
    if (SortingGroup* group = FindSortingGroupForRenderer(*this))
        group->MarkDirty();
    else
        SetSortingGroupIndex(kNoSortingGroup);
}
