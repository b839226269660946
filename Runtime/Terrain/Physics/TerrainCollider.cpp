/*
 * Gives a terrain its collision: one height field shape, plus box, capsule and sphere shapes
 * copied from the tree prototypes' prefabs for the placed trees. Create runs the whole path: it
 * tears down the old state, asks the terrain module for the height field, makes the shape, links
 * itself to the heightmap and then adds the tree shapes. The link carries later edits back, as a
 * rebuild or as HeightsModified. Tree shapes hang on separate static actors that share the
 * terrain's pose, so whatever moves the terrain must move them too, and they copy their settings
 * from the terrain's shape, which must therefore exist first.
 */
#include "Runtime/Terrain/Physics/TerrainCollider.h"

#include <algorithm>
#include <cmath>

#include "Kits/PhysX/include/PxHeightField.h"
#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Terrain/TerrainData.h"

using namespace orvexpx;

namespace
{
constexpr const char* kUnsupportedMessage = "TerrainCollider: %s is not supported on terrain at the moment.";

// One collider of a tree prototype's prefab: the collider, its pose
// relative to the prefab root (centre included) and its game object's layer.
struct TreeColliderRecord
{
    int32_t prototype = 0;
    // Borrowed from the prefab; records live only for the duration of one CreateTreeColliders
    // call.
    Collider* collider = nullptr;
    Matrix4x4f transform;
    uint32_t layer = 0;
};

// Drops shape, tree actors and link when the terrain data announces its end. The value is compared
// whole, so other change notifications pass through; sample and size changes arrive through the
// heightmap's collider list instead.
void HandleTerrainChanged(Object* receiver, int32_t, MessageData& data)
{
    if (int32_t(data.data) == kTerrainDataWillBeDestroyed)
        static_cast<TerrainCollider*>(receiver)->Cleanup();
}

void InitializeTerrainColliderClass()
{
    // Data stored under the first name is read into the field that Transfer calls by the second.
    RegisterSerializedFieldRename("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
}

void PostInitializeTerrainColliderClass()
{
    if (kOnTerrainChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(TerrainCollider::GetTypeStatic(), kOnTerrainChanged,
                                                    HandleTerrainChanged, kOnTerrainChanged.GetParameterType());
}

// A prefab is kept out of the scene by its own root being inactive: below
// the root every object up to the collider's must be active itself.
bool ActiveBelowRoot(const GameObject& root, GameObject& gameObject)
{
    // Climbs from the collider's object towards the root. Reaching the root answers true without
    // testing the root's own flag, and one inactive object on the way answers false.
    for (Transform* at = static_cast<Transform*>(gameObject.QueryTransform()); at != nullptr; at = at->GetParent())
    {
        GameObject* owner = at->GetGameObjectPtr();
        if (owner == nullptr || owner == &root)
            return owner == &root || at->GetParent() == nullptr;
        if (!owner->IsSelfActive())
            return false;
    }
    return true;
}

void CollectPrototypeColliders(int32_t prototype, GameObject& prefab, dynamic_array<TreeColliderRecord>& out)
{
    dynamic_array<Component*> colliders(kMemTempAlloc);
    CollectComponentsInChildren(prefab, true, Collider::GetTypeStatic(), colliders);
    Transform* root = static_cast<Transform*>(prefab.QueryTransform());
    // The root's scale is kept out of the inverse, so it stays in the relative positions. That
    // matches LossyScaleOf, whose scale for the geometry also includes the root's.
    const Matrix4x4f rootInverse = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f();
    for (Component* component : colliders)
    {
        Collider* collider = static_cast<Collider*>(component);
        GameObject* owner = collider->GetGameObjectPtr();
        if (owner == nullptr || !collider->GetEnabled() || !ActiveBelowRoot(prefab, *owner))
            continue;
        // CreateTreeShape knows just these three kinds and casts whatever is neither box nor
        // capsule to a sphere, so a kind admitted here needs its own branch there.
        if (!collider->IsDerivedFrom(BoxCollider::GetTypeStatic()) &&
            !collider->IsDerivedFrom(CapsuleCollider::GetTypeStatic()) &&
            !collider->IsDerivedFrom(SphereCollider::GetTypeStatic()))
        {
            ORVEX_REPORT(kLogModeWarning, prefab.GetInstanceID(), kUnsupportedMessage, collider->GetClassName());
            continue;
        }
        TreeColliderRecord record;
        record.prototype = prototype;
        record.collider = collider;
        const Matrix4x4f global = collider->GetGlobalPoseMatrix();
        MultiplyMatrices4x4(&rootInverse, &global, &record.transform);
        // Cut to eight bits because WithLayer ors it into the low byte of a filter word, where a
        // larger value would spill into the other bits.
        record.layer = owner->GetLayer() & 0xFF;
        out.push_back(record);
    }
}

Vector3f LossyScaleOf(const Collider& collider)
{
    GameObject* owner = collider.GetGameObjectPtr();
    Transform* transform = owner != nullptr ? static_cast<Transform*>(owner->QueryTransform()) : nullptr;
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

// The record's shape on the cell's actor, its geometry under the tree's
// extra scale; null when the kit refuses it.
PxShape* CreateTreeShape(PxRigidStatic& actor, const TreeColliderRecord& record, const Vector3f& extra,
                         PxMaterial* material)
{
    const Vector3f lossy = LossyScaleOf(*record.collider);
    // Prefab scale and tree scale multiply per axis: a lossy height of 2 on a tree with height
    // scale 1.5 gives 3.
    const Vector3f scale(lossy.x * extra.x, lossy.y * extra.y, lossy.z * extra.z);
    const PxShapeFlags flags =
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;
    if (record.collider->IsDerivedFrom(BoxCollider::GetTypeStatic()))
    {
        bool negative = false;
        const auto& box = *static_cast<const BoxCollider*>(record.collider);
        return actor.createShape(PxBoxGeometry(BoxHalfExtents(box.GetSize(), scale, negative)), &material, 1, flags);
    }
    if (record.collider->IsDerivedFrom(CapsuleCollider::GetTypeStatic()))
    {
        const auto& capsule = *static_cast<const CapsuleCollider*>(record.collider);
        return actor.createShape(CapsuleGeometry(capsule.GetRadius(), capsule.GetHeight(), capsule.GetDirection(), scale),
                                 &material, 1, flags);
    }
    const auto& sphere = *static_cast<const SphereCollider*>(record.collider);
    return actor.createShape(PxSphereGeometry(SphereWorldRadius(sphere.GetRadius(), scale)), &material, 1, flags);
}

// Replaces the low byte of word0 and keeps the rest: 0x1203 with layer 5 becomes 0x1205.
PxFilterData WithLayer(PxFilterData data, uint32_t layer)
{
    data.word0 = (data.word0 & ~0xFFu) | layer;
    return data;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(TerrainCollider, 154, .initCallback = InitializeTerrainColliderClass,
                      .postInitCallback = PostInitializeTerrainColliderClass)
IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

TerrainCollider::TerrainCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_HeightmapLink(*this), m_TreeActors(kMemTerrainPhysics)
{
}

TerrainData* TerrainCollider::GetTerrainData() const
{
    return m_TerrainData.Resolve();
}

// The same instance ID is no change and keeps the present shape. Otherwise Create first leaves the
// previous heightmap's list, which works although the reference is already replaced, because
// unlinking goes through the node and not through the data.
void TerrainCollider::SetTerrainData(PPtr<TerrainData> data)
{
    if (data.GetInstanceID() == m_TerrainData.GetInstanceID())
        return;
    m_TerrainData = data;
    Create(nullptr);
}

void TerrainCollider::SetEnableTreeColliders(bool enable)
{
    if (enable == m_EnableTreeColliders)
        return;
    m_EnableTreeColliders = enable;
    // Without a shape there is nothing to rebuild; the flag is read again by the next Create.
    if (GetShape() != nullptr)
        Create(nullptr);
}

void TerrainCollider::SetIsTrigger(bool trigger)
{
    if (trigger)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "%s", kTriggerMessage);
        return;
    }
    Collider::SetIsTrigger(false);
}

// Cleanup comes first, so every early return below leaves the collider with no shape, no tree
// actors and no link. It can thus be called in any state, also to switch the collision off when
// the object is inactive or the data are gone.
void TerrainCollider::Create(Rigidbody* ignore)
{
    Cleanup();
    TerrainData* data = GetTerrainData();
    GameObject* gameObject = GetGameObjectPtr();
    if (data == nullptr || gameObject == nullptr || !gameObject->IsActive() || !GetEnabled())
        return;
    TerrainModuleInterface* terrain = GetTerrainModuleInterface();
    if (terrain == nullptr)
        return;
    Heightmap& heightmap = data->GetHeightmap();
    PxHeightField* field = HeightFieldOf(terrain->GetPhysicsHeightField(heightmap));
    if (field == nullptr)
        return;
    const Vector3f size = terrain->GetTerrainSize(heightmap);
    m_InvSize = Vector3f(1.0f / size.x, 1.0f / size.y, 1.0f / size.z);
    const Vector3f& scale = heightmap.GetScale();
    // The height factor turns raw samples into world units: with scale.y 600, sample 16383 lies at
    // 300. Rows take scale.x and columns scale.z because the samples are stored x major.
    CreateShapeAndActor(PxHeightFieldGeometry(field, 0, scale.y / Heightmap::kMaxHeightValue, scale.x, scale.z),
                        ignore);
    if (GetShape() == nullptr)
        return;
    // Linked only once the shape exists, so the heightmap does not call back colliders that failed
    // to build.
    heightmap.AddCollider(m_HeightmapLink);
    if (m_EnableTreeColliders && IsPlayModeActive())
        CreateTreeColliders();
}

void TerrainCollider::CreateTreeColliders()
{
    TerrainData* data = GetTerrainData();
    PxPhysics* physics = GetPhysicsSDK();
    PxShape* terrainShape = GetShape();
    if (data == nullptr || physics == nullptr || terrainShape == nullptr)
        return;
    const TreeDatabase& trees = data->GetTreeDatabase();
    const dynamic_array<TreePrototype>& prototypes = trees.GetPrototypes();
    dynamic_array<TreeColliderRecord> records(kMemTempAlloc);
    // Records keep the prototype's index in the full list, so a prototype without a prefab is
    // skipped without shifting the numbers that tree instances refer to.
    for (size_t p = 0; p < prototypes.size(); ++p)
        if (GameObject* prefab = prototypes[p].prefab.Resolve())
            CollectPrototypeColliders(int32_t(p), *prefab, records);
    if (records.empty())
        return;

    const dynamic_array<TreeInstance>& instances = trees.GetInstances();
    // Trees are grouped in a square grid of actors, at about 64 or fewer per cell on average. For
    // 1000 trees, 1000 / 64 is 15.6, its root 3.95, so the grid is 4 x 4. With no trees it is 0
    // and the loop below does not run.
    const int32_t grid = int32_t(std::ceil(std::sqrt(double(instances.size()) / 64.0)));
    m_TreeActors.resize_initialized(size_t(grid) * size_t(grid));

    PxMaterial* material = nullptr;
    if (PhysicMaterial* own = GetMaterial().Resolve())
        material = own->GetPxMaterial();
    // With no material of its own the collider takes the first one registered with the physics
    // SDK, since a shape cannot be created without one.
    if (material == nullptr)
        physics->getMaterials(&material, 1, 0);

    const PxTransform pose = GlobalPose();
    const Vector3f size = data->GetHeightmap().GetSize();
    const int32_t lastCell = grid * grid - 1;
    for (const TreeInstance& tree : instances)
    {
        // With a grid of 4, a tree at x 0.3, z 0.6 gets 2 * 4 + 1 = 9. Only the final index is
        // clamped, so x 1.0 in row 0 gives 4, the first cell of the next row. That affects the
        // grouping alone, as the shape's place comes from its own offset.
        const int32_t cell = std::clamp(int32_t(float(grid) * tree.position.z) * grid +
                                            int32_t(float(grid) * tree.position.x),
                                        0, lastCell);
        // A reference into the array, so a new actor is owned by it at once and ReleaseTreeActors
        // finds it if a later step fails.
        PxRigidStatic*& actor = m_TreeActors[size_t(cell)];
        if (actor == nullptr)
        {
            actor = physics->createRigidStatic(pose);
            if (actor == nullptr)
            {
                ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", kTreeActorFailure);
                ReleaseTreeActors();
                return;
            }
            actor->userData = nullptr;
            if (PxScene* scene = GetPhysicsScene())
                scene->addActor(*actor);
        }
        const Vector3f offset(size.x * tree.position.x, size.y * tree.position.y, size.z * tree.position.z);
        // The width scale serves both x and z; the height scale serves y.
        const Vector3f extra(tree.widthScale, tree.heightScale, tree.widthScale);
        for (const TreeColliderRecord& record : records)
        {
            if (record.prototype != tree.index)
                continue;
            const Vector3f at = record.transform.GetPosition();
            // The collider's offset within the prefab grows with the tree: 2 units up at height
            // scale 1.5 ends 3 above the tree's position. The actor already has the terrain's
            // pose, so this stays relative to the terrain.
            const Vector3f translation(offset.x + at.x * extra.x, offset.y + at.y * extra.y,
                                       offset.z + at.z * extra.z);
            const PxTransform local(ToPxVec3(translation),
                                    ToPxQuat(Normalize(Matrix4x4ToQuaternion(record.transform))));
            // A non-finite tree scale leaves no pose the kit takes.
            PxShape* shape = local.isValid() ? CreateTreeShape(*actor, record, extra, material) : nullptr;
            if (shape == nullptr)
            {
                // One failed shape discards the tree actors of all cells, not just this one; the
                // terrain's own shape remains.
                ORVEX_REPORT(kLogModeError, 0, "%s", kTreeShapeFailure);
                ReleaseTreeActors();
                return;
            }
            shape->setLocalPose(local);
            // Replaces the flags given at creation, so tree shapes behave like the terrain's
            // shape. The shared userData makes a hit on a tree lead to the same object as a hit on
            // the ground; only the layer byte of the filter data comes from the prefab.
            shape->setFlags(terrainShape->getFlags());
            shape->setContactOffset(terrainShape->getContactOffset());
            shape->setRestOffset(terrainShape->getRestOffset());
            shape->userData = terrainShape->userData;
            shape->setSimulationFilterData(WithLayer(terrainShape->getSimulationFilterData(), record.layer));
            shape->setQueryFilterData(WithLayer(terrainShape->getQueryFilterData(), record.layer));
        }
    }
}

// Releasing an actor also removes it from its scene and frees its shapes. Cells no tree fell into
// are null, and clearing the array makes a second call harmless.
void TerrainCollider::ReleaseTreeActors()
{
    for (PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->release();
    m_TreeActors.clear();
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    ReleaseTreeActors();
    m_HeightmapLink.GetHeightmapNode().RemoveFromList();
}

void TerrainCollider::HeightsModified()
{
    PxShape* shape = GetShape();
    if (shape == nullptr || shape->getActor() == nullptr)
        return;
    // The samples changed under a shape that stayed the same, so the scene is told to drop the
    // actor's existing interactions and filter its pairs again instead of keeping contacts from
    // the former surface.
    if (PxScene* scene = GetPhysicsScene())
        scene->resetFiltering(*shape->getActor());
}

Matrix4x4f TerrainCollider::GetGlobalPoseMatrix() const
{
    // Only the position is taken: a rotated or scaled transform leaves the terrain axis aligned
    // and at its own size.
    Matrix4x4f matrix;
    matrix.SetTranslate(GetTransformPosition());
    return matrix;
}

void TerrainCollider::PlaceTreeActors()
{
    const PxTransform pose = GlobalPose();
    for (PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

void TerrainCollider::UpdateStaticActorPose()
{
    Collider::UpdateStaticActorPose();
    PlaceTreeActors();
}

void TerrainCollider::TransformChanged(int32_t changeMask)
{
    if (GetShape() == nullptr)
        return;
    // A different body means the shape belongs on another actor, which moving cannot mend, so the
    // collider is made anew and the pose update below is skipped.
    if ((changeMask & 0x40) != 0 && FindNewAttachedRigidbody(nullptr) != GetRigidbody())
    {
        ReCreate();
        return;
    }
    // A static shape's actor moves with the tree actors there; on a body
    // the tree actors follow here.
    ShapeFollowsTransform(changeMask);
    if (GetRigidbody() != nullptr)
        PlaceTreeActors();
}

bool TerrainCollider::GetInverseTerrainSize(Vector3f& inverseSize) const
{
    // Filled by Create once a height field was had, and not reset by Cleanup, so the value
    // describes the last build.
    inverseSize = m_InvSize;
    return true;
}

void TerrainCollider::CleanupBeforeDestroy()
{
    // Unlinked before the base class tears down, so the heightmap's list holds no node of a
    // collider on its way out.
    m_HeightmapLink.GetHeightmapNode().RemoveFromList();
    Collider::CleanupBeforeDestroy();
}

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    // The base class's fields come first and the alignment follows them; this order is part of the
    // stored layout, so reading and writing must share it.
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
    // A terrain collider is never a trigger, whatever a file says.
    if constexpr (TransferFunction::IsReading())
        if (GetIsTrigger())
            Collider::SetIsTrigger(false);
}
