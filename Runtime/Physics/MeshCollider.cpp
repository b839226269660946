/*
 * Builds and keeps up to date the physics shape of a mesh-based collider. Create is the full path:
 * it tears down the old shape, gets a kit mesh from AcquireKitMesh and hands it to
 * CreateShapeWithMesh, which makes the shape or queues a refusal. Setters, loading and transform
 * changes end in that path when the m_Built* values or m_MeshModified show the shape to be out of
 * date, while ScaleChanged only swaps the geometry of a living shape. AcquireKitMesh also sets
 * m_UsesSharedMesh, which tells its callers whether they hold a reference they must release.
 */
#include "Runtime/Physics/MeshCollider.h"

#include <cmath>
#include <cstring>

#include "Kits/PhysX/include/PxCooking.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
constexpr float kMinSkinWidth = 1.00000005e-20f;
constexpr uint32_t kLargestSkinWidthBits = 0x7F7FFFFEu;
constexpr const char* kConcaveTriggerMessage = "Triggers on concave MeshColliders are not supported";
constexpr const char* kUnreadableMessage =
    "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.";
constexpr const char* kScaleFailedMessage =
    "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";

float LargestSkinWidth()
{
    // The bits are copied with memcpy because reading an integer through a float pointer would
    // break the aliasing rules.
    float value;
    std::memcpy(&value, &kLargestSkinWidthBits, sizeof(value));
    return value;
}

void HandleMeshDeleted(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because InitializeMeshColliderClass registers the handler for the
    // MeshCollider type. Cleanup leaves m_Mesh as it is and drops only the shape and the links.
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

void HandleMeshModified(Object* receiver, int32_t, MessageData&)
{
    // Only the flag is set: the present shape stays until SetSharedMesh, AwakeAfterLoad or another
    // rebuild comes along.
    static_cast<MeshCollider*>(receiver)->MarkMeshModified();
}

void InitializeMeshColliderClass()
{
    MessageHandler& handler = GetMessageHandler();
    const RuntimeTypeRecord& type = MeshCollider::GetTypeStatic();
    if (kOnDidModifyMeshDelete.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidModifyMeshDelete, HandleMeshDeleted,
                                        kOnDidModifyMeshDelete.GetParameterType());
    if (kOnDidModifyMesh.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidModifyMesh, HandleMeshModified,
                                        kOnDidModifyMesh.GetParameterType());
}

// Copies the 3x3 part only. The fourth row and column stay as the default constructor leaves them,
// so the Transform's position never gets into the cooked vertices.
Matrix4x4f ScaleMatrix(const Matrix3x3f& w)
{
    Matrix4x4f m;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = w.Get(row, column);
    return m;
}
} // namespace

float ClampMeshSkinWidth(float skinWidth)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends at the
    // minimum. With `skinWidth < kMinSkinWidth` a NaN would pass through both tests.
    if (!(skinWidth >= kMinSkinWidth))
        return kMinSkinWidth;
    return skinWidth > LargestSkinWidth() ? LargestSkinWidth() : skinWidth;
}

bool MeshScaleNeedsBaking(uint32_t transformType, const Matrix3x3f& w)
{
    if ((transformType & kNonUniformScaleTransformType) == 0)
        return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const float value = w.Get(row, column);
            // A shape's mesh scale here is one factor per axis, so mirroring and skew must go into
            // the vertices. Under a non-uniform scale, a diagonal of (2, 1, 3) with an
            // off-diagonal entry of 0.005 is not baked; an entry of 0.02, or a diagonal of (-2, 1,
            // 3), is.
            if (row == column ? value < 0.0f : std::fabs(value) > 0.01f)
                return true;
        }
    return false;
}

ORVEX_IMPLEMENT_CLASS(MeshCollider, 64, .postInitCallback = InitializeMeshColliderClass)
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_MeshUser(*this), m_RigidbodyNode(this)
{
}

bool MeshCollider::CanRecreate() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled();
}

void MeshCollider::RecreateWhenActive()
{
    if (CanRecreate())
        Create(nullptr);
}

void MeshCollider::Refuse(const char* text)
{
    // The text is kept by pointer, and ForgetRefusal passes the same pointer to withdraw the
    // message, so it must outlive the collider; the class's constant strings do.
    m_Refusal = text;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->QueueColliderMessage(*this, text, false);
}

void MeshCollider::ForgetRefusal()
{
    if (m_Refusal != nullptr)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->ForgetColliderMessage(*this, m_Refusal);
    m_Refusal = nullptr;
}

// Returns a mesh in one of two ownership states. With m_UsesSharedMesh true it belongs to the Mesh
// and must not be released; with it false the caller holds a reference and must call
// ReleaseKitMesh once the shape has taken its own. On null the flag means nothing and there is
// nothing to release.
void* MeshCollider::AcquireKitMesh(Vector3f& geometryScale)
{
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Transform* transform = GetTransformPtr();
    const uint32_t flags = transform != nullptr ? transform->GetWorldTransformType() : 0;
    const Matrix3x3f w = transform != nullptr ? transform->GetWorldScale() : Matrix3x3f();
    // Recorded only for inflated builds, since SetSkinWidth and AwakeAfterLoad compare against it
    // only while inflation is on.
    if (m_InflateMesh)
        m_BuiltSkinWidth = m_SkinWidth;
    void* made = nullptr;
    // The Mesh's shared kit mesh serves while it is not stale (the mesh's
    // geometry did not change after it was made) and the collider needs no
    // mesh of its own; otherwise the collider cooks its own.
    if (!m_InflateMesh && !MeshScaleNeedsBaking(flags, w) && !mesh->GetCollisionData().needsRebuild)
    {
        // Sharing leaves the vertices unscaled, so the diagonal becomes the geometry's scale: a
        // box scaled by (2, 1, 3) reuses the unscaled mesh with that scale.
        geometryScale = Vector3f(w.Get(0, 0), w.Get(1, 1), w.Get(2, 2));
        m_UsesSharedMesh = true;
        made = m_Convex ? mesh->GetConvexCollisionMesh() : mesh->GetTriangleCollisionMesh();
        if (made == nullptr)
            return nullptr;
    }
    else
    {
        if (!mesh->IsReadable())
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", kUnreadableMessage);
            return nullptr;
        }
        made = CreateCollisionMesh(*mesh, m_Convex, m_InflateMesh, ScaleMatrix(w), flags, m_SkinWidth);
        if (made == nullptr)
            return nullptr;
        m_UsesSharedMesh = false;
        // The world scale is already in the cooked vertices; passing it on again would apply it
        // twice, turning a factor of 2 into 4.
        geometryScale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    // A zero scale axis leaves no usable geometry.
    if (!PxMeshScale(ToPxVec3(geometryScale)).isValid())
    {
        if (!m_UsesSharedMesh)
            ReleaseKitMesh(made);
        return nullptr;
    }
    // The shape holds its own reference on its mesh: an old cooked one goes
    // with the shape's geometry.
    return made;
}

void MeshCollider::CreateShapeWithMesh(void* kitMesh, Rigidbody* ignore, const Vector3f& geometryScale)
{
    ForgetRefusal();
    const PxMeshScale scale(ToPxVec3(geometryScale));
    // The handle's real type picks the branch, not m_Convex. A hull may be a trigger and may sit
    // on a moving body, so it skips the checks that follow.
    if (PxConvexMesh* hull = ConvexMeshOf(kitMesh))
    {
        CreateShapeAndActor(PxConvexMeshGeometry(hull, scale), ignore);
        return;
    }
    PxTriangleMesh* triangles = TriangleMeshOf(kitMesh);
    if (triangles == nullptr)
        return;
    if (Rigidbody* body = FindNewAttachedRigidbody(ignore))
    {
        // Linked before the kinematic test, so that the body still knows a collider it refuses
        // here and can have it tried again when it turns kinematic.
        body->LinkNonConvexMeshCollider(m_RigidbodyNode);
        if (!body->IsKinematic())
        {
            Refuse(kNonKinematicMessage);
            return;
        }
    }
    // The setters already turn this pairing down, but Transfer writes the fields directly, so
    // loaded data can still arrive here concave and marked as a trigger.
    if (GetIsTrigger())
    {
        Refuse(kTriggerMessage);
        return;
    }
    CreateShapeAndActor(PxTriangleMeshGeometry(triangles, scale), ignore);
}

void MeshCollider::Create(Rigidbody* ignore)
{
    // Must come first: it releases the old shape and takes the collider off the lists of its old
    // mesh and body, which the steps below may join anew.
    Cleanup();
    // Both values are stored before the mesh is acquired, so they describe the last attempt, even
    // one that produced no shape.
    m_BuiltInflate = m_InflateMesh;
    m_BuiltMesh = m_Mesh.GetInstanceID();
    Vector3f geometryScale(1.0f, 1.0f, 1.0f);
    void* kitMesh = AcquireKitMesh(geometryScale);
    if (kitMesh == nullptr)
        return;
    if (Mesh* mesh = m_Mesh.Resolve())
        mesh->AddUser(m_MeshUser);
    CreateShapeWithMesh(kitMesh, ignore, geometryScale);
    // A cooked mesh lives on the shape's reference alone (none when the
    // shape was refused).
    if (!m_UsesSharedMesh)
        ReleaseKitMesh(kitMesh);
    m_MeshModified = false;
}

// Replaces the geometry inside the existing shape. On failure the shape keeps its former geometry
// and only a warning is logged, as with a shared mesh and a scale of (1, 0, 1).
void MeshCollider::ScaleChanged()
{
    PxShape* shape = GetShape();
    if (shape == nullptr)
        return;
    Vector3f geometryScale(1.0f, 1.0f, 1.0f);
    void* kitMesh = AcquireKitMesh(geometryScale);
    if (kitMesh == nullptr)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "%s", kScaleFailedMessage);
        return;
    }
    const PxMeshScale scale(ToPxVec3(geometryScale));
    // PhysX requires the new geometry to be of the shape's own type. The release further down must
    // wait until setGeometry has let the shape take its reference, or a freshly cooked mesh would
    // be gone before use.
    if (PxConvexMesh* hull = ConvexMeshOf(kitMesh))
        shape->setGeometry(PxConvexMeshGeometry(hull, scale));
    else if (PxTriangleMesh* triangles = TriangleMeshOf(kitMesh))
        shape->setGeometry(PxTriangleMeshGeometry(triangles, scale));
    if (!m_UsesSharedMesh)
        ReleaseKitMesh(kitMesh);
}

void MeshCollider::Cleanup()
{
    m_MeshUser.Unlink();
    m_RigidbodyNode.RemoveFromList();
    ForgetRefusal();
    // The shape holds the only reference on a mesh this collider cooked,
    // so the mesh goes with it.
    Collider::Cleanup();
    m_MeshModified = false;
}

void MeshCollider::TransformChanged(int32_t changeMask)
{
    // No shape may mean that an earlier build was refused or had no mesh, so each transform change
    // is another try.
    if (GetShape() == nullptr)
    {
        RecreateWhenActive();
        return;
    }
    // A different body needs a rebuild, which replaces the cheaper steps below. A mask of 0x48
    // with a new body ends at ReCreate; with the same body it goes on to ScaleChanged and then
    // ShapeFollowsTransform.
    if ((changeMask & 0x40) != 0 && FindNewAttachedRigidbody(nullptr) != GetRigidbody())
    {
        ReCreate();
        return;
    }
    if ((changeMask & 0x8) != 0)
        ScaleChanged();
    ShapeFollowsTransform(changeMask);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    // Mirror of the test in SetConvex: whichever of the two settings is changed second is the one
    // turned down, and the collider keeps its previous state.
    if (trigger && !m_Convex)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", kConcaveTriggerMessage);
        return;
    }
    Collider::SetIsTrigger(trigger);
}

void MeshCollider::SetSharedMesh(Mesh* mesh)
{
    const int32_t id = mesh != nullptr ? mesh->GetInstanceID() : 0;
    // Setting the same mesh again still rebuilds if it was modified since the last build, which is
    // how a caller brings edited geometry into the shape. A null mesh counts as id 0.
    if (id == m_BuiltMesh && !m_MeshModified)
        return;
    m_Mesh = mesh;
    RecreateWhenActive();
}

void MeshCollider::SetConvex(bool convex)
{
    if (GetIsTrigger() && !convex)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", kConcaveTriggerMessage);
        return;
    }
    // There is no test for an unchanged value, and AwakeAfterLoad relies on that: it passes
    // m_Convex itself to force a rebuild.
    m_Convex = convex;
    RecreateWhenActive();
}

void MeshCollider::SetInflateMesh(bool inflate)
{
    m_InflateMesh = inflate;
    // Cooking reads the inflate setting only for hulls, so a concave collider just stores it.
    if (m_Convex && inflate != m_BuiltInflate)
        RecreateWhenActive();
}

void MeshCollider::SetSkinWidth(float skinWidth)
{
    m_SkinWidth = ClampMeshSkinWidth(skinWidth);
    // The clamped width is compared, so out-of-range input does not cause repeated cooking:
    // setting -1 twice stores the minimum both times, and the second call finds it already built.
    if (m_Convex && m_InflateMesh && m_SkinWidth != m_BuiltSkinWidth)
        RecreateWhenActive();
}

void MeshCollider::Reset()
{
    Collider::Reset();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && m_Mesh.GetInstanceID() == 0)
    {
        if (auto* filter = static_cast<MeshFilter*>(gameObject->QueryComponentByType(MeshFilter::GetTypeStatic())))
        {
            const int32_t id = filter->GetSharedMesh().GetInstanceID();
            // m_Mesh is empty here, so this is false only for a filter that has no mesh either.
            if (id != m_Mesh.GetInstanceID())
            {
                m_Mesh = PPtr<Mesh>::FromInstanceID(id);
                if (gameObject->IsActive())
                    Create(nullptr);
            }
        }
    }
    m_Convex = false;
    m_InflateMesh = false;
    m_SkinWidth = 0.01f;
    // Makes the next SetSharedMesh rebuild even when it is given the mesh already built.
    m_MeshModified = true;
}

void MeshCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_SkinWidth = ClampMeshSkinWidth(m_SkinWidth);
}

void MeshCollider::AwakeAfterLoad(int32_t awakeMode)
{
    // A load may have overwritten the fields under a living shape, so they are checked against
    // what the shape was built from. Each rebuild refreshes the m_Built* values: if both convexity
    // and mesh changed, SetConvex builds with both and the mesh test below then finds nothing to
    // do.
    if (PxShape* shape = GetShape())
    {
        const bool shapeConvex = shape->getGeometryType() == PxGeometryType::eCONVEXMESH;
        if (shapeConvex != m_Convex)
            SetConvex(m_Convex);
        // The shape is asked for again because the SetConvex above may have ended without one.
        if (GetShape() != nullptr && (m_Mesh.GetInstanceID() != m_BuiltMesh || m_MeshModified))
            RecreateWhenActive();
        m_SkinWidth = ClampMeshSkinWidth(m_SkinWidth);
        if (m_Convex && m_InflateMesh && m_SkinWidth != m_BuiltSkinWidth)
            RecreateWhenActive();
    }
    Collider::AwakeAfterLoad(awakeMode);
}

void MeshCollider::CleanupBeforeDestroy()
{
    m_MeshUser.Unlink();
    m_RigidbodyNode.RemoveFromList();
    ForgetRefusal();
    Collider::CleanupBeforeDestroy();
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(2);
    // The order of these calls is the order of the stored data. Align pads after the two bools so
    // that the float that follows starts on an aligned offset.
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Transfer(m_InflateMesh, "m_InflateMesh");
    transfer.Align();
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_Mesh, "m_Mesh");
    // Clamps a stored skin width as soon as it is read, before a build can use it.
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}
