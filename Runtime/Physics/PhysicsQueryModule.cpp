// The 3D physics services other subsystems reach through the query module
// interface, and the script "Collision" of a contact message: built from the
// queued report for the receiving side, its fields written at their managed
// offsets, references through the write barrier, the "ContactPoint" elements
// field by field (they hold instance identifiers, no references).
//
// Threading: main thread.

#include "Runtime/Physics/PhysicsQueryModule.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ColliderDescription.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
// The engine's height-field description as the kit's.
PxHeightFieldDesc KitHeightFieldDesc(const PhysicsHeightFieldDesc& desc)
{
    // The format goes over by its number, so both enums must agree on the values in use. Only the
    // sample pointer is copied, not the samples, so the caller's array has to stay alive until the
    // kit call taking this description returns.
    PxHeightFieldDesc kit;
    kit.nbRows = desc.rows;
    kit.nbColumns = desc.columns;
    kit.format = PxHeightFieldFormat::Enum(desc.format);
    kit.samples.count = desc.sampleCount;
    kit.samples.stride = desc.sampleStride;
    kit.samples.data = desc.samples;
    kit.thickness = desc.thickness;
    kit.convexEdgeThreshold = desc.convexEdgeThreshold;
    kit.flags = desc.flags;
    return kit;
}

// The script classes of a collision and their field offsets (from the
// object's start for "Collision", from the value's start for "ContactPoint").
struct CollisionClasses
{
    // Both classes must be found before any offset is looked up; if either is missing, the offsets
    // stay at -1 and usable stays false.
    MonoClass* collision = nullptr;
    MonoClass* contactPoint = nullptr;
    // -1 marks a field that was not found. It must never reach a write, because it would address
    // the byte before the object.
    int32_t impulse = -1, relativeVelocity = -1, rigidbody = -1, collider = -1, contacts = -1;
    int32_t pointSize = 0, point = -1, normal = -1, thisCollider = -1, otherCollider = -1, separation = -1;
    // Set last, and only when every offset was found and the element size fits.
    // ContactReportToCollision checks nothing else before writing to raw memory.
    bool usable = false;
};

CollisionClasses* s_Classes = nullptr;

// Mono counts the object header into a field's offset even for a value type, while array elements
// have no header. Callers pass the header size for elements and 0 for whole objects: with a
// 16-byte header, a field reported at 28 lies at 12 inside an element. A missing class or field
// gives -1, with no header subtracted.
int32_t FieldOffset(MonoClass* klass, const char* name, int32_t header)
{
    MonoClassField* field = klass != nullptr ? Scripting::GetClassField(klass, name) : nullptr;
    return field != nullptr ? int32_t(g_MonoFunctions.mono_field_get_offset(field)) - header : -1;
}

// Overwrites s_Classes without freeing it, so an earlier table must have gone through FreeClasses
// first. The table is allocated before the lookups, so Classes() has an object to return even when
// a class is missing.
void BuildClasses()
{
    s_Classes = ORVEX_NEW(CollisionClasses, kMemPhysics);
    CollisionClasses& c = *s_Classes;
    c.collision = Scripting::FindClassOrLog("OrvexEngine.dll", "OrvexEngine", "Collision");
    c.contactPoint = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "ContactPoint");
    if (c.collision == nullptr || c.contactPoint == nullptr)
        return;
    c.impulse = FieldOffset(c.collision, "m_Impulse", 0);
    c.relativeVelocity = FieldOffset(c.collision, "m_RelativeVelocity", 0);
    c.rigidbody = FieldOffset(c.collision, "m_Rigidbody", 0);
    c.collider = FieldOffset(c.collision, "m_Collider", 0);
    c.contacts = FieldOffset(c.collision, "m_Contacts", 0);
    const int32_t header = int32_t(kMonoObjectHeaderSize);
    // The instance size includes the header too. What is left is the stride from one array element
    // to the next.
    c.pointSize = Scripting::GetClassInstanceSize(c.contactPoint) - header;
    c.point = FieldOffset(c.contactPoint, "m_Point", header);
    c.normal = FieldOffset(c.contactPoint, "m_Normal", header);
    c.thisCollider = FieldOffset(c.contactPoint, "m_ThisColliderInstanceID", header);
    c.otherCollider = FieldOffset(c.contactPoint, "m_OtherColliderInstanceID", header);
    c.separation = FieldOffset(c.contactPoint, "m_Separation", header);
    // 36 is the sum of what is written per contact: two vectors of 12 bytes, two identifiers and
    // one float of 4 bytes each. A smaller element would let a write run into its neighbour.
    bool usable = c.pointSize >= 36;
    for (int32_t offset : {c.impulse, c.relativeVelocity, c.rigidbody, c.collider, c.contacts, c.point, c.normal,
                           c.thisCollider, c.otherCollider, c.separation})
        usable = usable && offset >= 0;
    for (int32_t offset : {c.point, c.normal, c.thisCollider, c.otherCollider, c.separation})
        usable = usable && offset + 4 <= c.pointSize;
    c.usable = usable;
}

// The pointer is set back to null so that the next Classes() call builds a new table instead of
// reading freed memory.
void FreeClasses()
{
    ORVEX_DELETE(s_Classes, kMemPhysics);
    s_Classes = nullptr;
}

// Builds the table on first use and registers the build and free functions with the scripting
// layer at that point. Callers should fetch the reference anew each time, as FreeClasses ends its
// life.
const CollisionClasses& Classes()
{
    if (s_Classes == nullptr)
    {
        BuildClasses();
        Scripting::RegisterClassCache(&BuildClasses, &FreeClasses);
    }
    return *s_Classes;
}

// A null object gives a null wrapper, so a contact side without a body leaves a null reference in
// the script object.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The offset counts from the start of the managed object. Use this for every reference field; a
// plain memcpy would hide the new reference from the garbage collector.
void StoreReference(char* base, int32_t offset, MonoObject* value)
{
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(base + offset), value);
}

// 0 stands for no collider in the script's identifier fields.
int32_t InstanceIdOf(const Collider* collider)
{
    return collider != nullptr ? collider->GetInstanceID() : 0;
}

// The static_cast is valid only after the type check, so methods taking a plain Component go
// through here and handle the null result.
Rigidbody* BodyOf(Component& component)
{
    return component.GetType()->IsDerivedFrom(Rigidbody::GetTypeStatic()) ? static_cast<Rigidbody*>(&component)
                                                                          : nullptr;
}

// Callers know only base types, so the methods that cast check the type first. A wrong type is not
// an error: setters do nothing, getters return null, false, zero or a default state.
class PhysicsQueryModule : public PhysicsQueryModuleInterface
{
public:
    void BoxOverlapCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                            uint32_t layerMask, int32_t triggerInteraction, BoxOverlapReceiver& receiver) override
    {
        // The result refers to the shared query object's own buffer, which the next query refills.
        // A collider appears once per touching shape.
        const dynamic_array<Collider*>& colliders = GetPhysicsQuery().Overlap(
            PxBoxGeometry(ToPxVec3(halfExtents)), PxTransform(ToPxVec3(center), ToPxQuat(orientation)), layerMask,
            triggerInteraction);
        // The receiver may query again: it walks a copy.
        dynamic_array<Collider*> accepted(colliders);
        for (Collider* collider : accepted)
            receiver.OnCollider(*collider);
    }
    bool DescribeColliderPrimitive(Component& collider, ColliderPrimitiveDesc& desc) override
    {
        // The leading :: selects the free function. Inside the class the member of the same name
        // hides it, and in methods such as GatherColliders, where the arguments also match, the
        // call would recurse without end.
        return ::DescribeColliderPrimitive(&collider, desc);
    }
    void GatherColliders(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                         dynamic_array<Component*>& colliders) override
    {
        ::GatherColliders(gameObject, includeInactive, includeDisabled, colliders);
    }
    // Goes through the body's own setters, pose first and then velocities, whereas
    // GetRigidbodyState reads the kit actor directly.
    void SetRigidbodyState(Component& rigidbody, const RigidbodyState& state) override
    {
        if (Rigidbody* body = BodyOf(rigidbody))
        {
            body->SetPosition(state.position);
            body->SetRotation(state.rotation);
            body->SetVelocity(state.velocity);
            body->SetAngularVelocity(state.angularVelocity);
        }
    }
    RigidbodyState GetRigidbodyState(Component& rigidbody) override
    {
        RigidbodyState state;
        Rigidbody* body = BodyOf(rigidbody);
        // A component that is no body, or a body without an actor, gives the default state, so the
        // caller cannot tell this from a real state by the result alone.
        if (body == nullptr || body->GetActor() == nullptr)
            return state;
        // Position and rotation come from one pose read, so they belong together.
        const PxTransform pose = body->GetActor()->getGlobalPose();
        state.position = ToVector3(pose.p);
        state.rotation = ToQuaternion(pose.q);
        state.velocity = ToVector3(body->GetActor()->getLinearVelocity());
        state.angularVelocity = ToVector3(body->GetActor()->getAngularVelocity());
        return state;
    }
    Vector3f GetRigidbodyVelocity(Component& rigidbody) override
    {
        Rigidbody* body = BodyOf(rigidbody);
        return body != nullptr ? body->GetVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
    }
    Vector3f GetGravity() override
    {
        // Without a manager gravity reads as zero.
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
    }
    bool IsRigidbodyKinematic(Component& rigidbody) override
    {
        Rigidbody* body = BodyOf(rigidbody);
        return body != nullptr && body->IsKinematic();
    }
    void SetCapsuleHeight(Component& capsuleCollider, float height) override
    {
        SetCapsuleColliderHeight(capsuleCollider, height);
    }
    void* ConvertContactReportToCollision(const void* contactReport) override
    {
        // The pointer is cast back unchecked: the caller must pass a ContactReport, with
        // receivingSide already set for the object that gets the message.
        return ContactReportToCollision(*static_cast<const ContactReport*>(contactReport));
    }
    Object* GetColliderMaterial(Component& collider) override
    {
        if (!collider.GetType()->IsDerivedFrom(Collider::GetTypeStatic()))
            return nullptr;
        // The material is a stored reference that is resolved here; the result may be null, which
        // callers must expect.
        return static_cast<Collider&>(collider).GetMaterial().Resolve();
    }
    Object* GetMeshColliderMesh(Component& meshCollider) override
    {
        if (!meshCollider.GetType()->IsDerivedFrom(MeshCollider::GetTypeStatic()))
            return nullptr;
        return static_cast<MeshCollider&>(meshCollider).GetSharedMesh().Resolve();
    }
    void* CreateCollisionMesh(Object& mesh, bool convex, bool inflate, const Matrix4x4f& bakeMatrix,
                              int32_t transformTypeFlags, float skinWidth) override
    {
        if (!mesh.GetType()->IsDerivedFrom(Mesh::GetTypeStatic()))
            return nullptr;
        return ::CreateCollisionMesh(static_cast<Mesh&>(mesh), convex, inflate, bakeMatrix,
                                     uint32_t(transformTypeFlags), skinWidth);
    }
    bool BakeCollisionMesh(Object& mesh, bool convex, bool inflate, int32_t targetFlag,
                           dynamic_array<uint8_t>& bytes) override
    {
        // Emptied before the type check, so a refused object does not leave bytes of an earlier
        // bake in the caller's buffer.
        bytes.clear();
        if (!mesh.GetType()->IsDerivedFrom(Mesh::GetTypeStatic()))
            return false;
        // Any nonzero target flag counts as true; its value is not passed on.
        return ::BakeCollisionMesh(static_cast<Mesh&>(mesh), convex, inflate, targetFlag != 0, bytes);
    }
    // Every kit object this interface hands out is a collision mesh or a
    // height field, each a kit base with its own release.
    void ReleaseKitObject(void* kitObject) override { ReleaseKitMesh(kitObject); }
    // The engine's description in the kit's form (the kit checks it).
    static_assert(int32_t(orvexpx::PxHeightFieldFormat::eS16_TM) == kPhysicsHeightFieldFormatS16TM,
                  "one sample format on both sides");
    void* CreateHeightField(const PhysicsHeightFieldDesc* desc) override
    {
        if (desc == nullptr)
            return nullptr;
        return ::CreateHeightField(KitHeightFieldDesc(*desc));
    }
    bool ModifyHeightFieldSamples(void* heightField, int32_t startColumn, int32_t startRow,
                                  const PhysicsHeightFieldDesc& desc, bool shrinkBounds) override
    {
        // The handle is untyped, so it is converted first, and a null result ends the call with
        // false. Note that the column comes before the row in the arguments that follow.
        orvexpx::PxHeightField* field = HeightFieldOf(heightField);
        if (field == nullptr)
            return false;
        return field->modifySamples(startColumn, startRow, KitHeightFieldDesc(desc), shrinkBounds);
    }
    void* CreateCookedMesh(bool convex, const uint8_t* data, size_t size) override
    {
        return ::CreateCookedMesh(convex, data, size);
    }
    // Matches memory obtained from the global operator new; blocks from the engine's labelled
    // allocators must not be passed here.
    void FreeBlock(void* block) override { ::operator delete(block); }
};

PhysicsQueryModule* s_QueryModule = nullptr;
} // namespace

void SetCapsuleColliderHeight(Component& capsuleCollider, float height)
{
    if (capsuleCollider.GetType()->IsDerivedFrom(CapsuleCollider::GetTypeStatic()))
        static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
}

// Side 0 and side 1 share one report, so everything that depends on direction is chosen here by
// receivingSide. The object is filled through raw offsets, which is why an unusable class table
// ends the call before anything is allocated.
MonoObject* ContactReportToCollision(const ContactReport& report)
{
    const CollisionClasses& c = Classes();
    if (!c.usable)
        return nullptr;
    const bool side1 = report.receivingSide != 0;
    MonoObject* collision = Scripting::NewObject(c.collision);
    if (collision == nullptr)
        return nullptr;
    char* base = reinterpret_cast<char*>(collision);
    // The report holds the velocity as side 1 sees it. A stored (3, 0, 0) stays (3, 0, 0) for side
    // 1 and becomes (-3, 0, 0) for side 0. The impulse is written unchanged for both sides.
    const Vector3f relative = side1 ? report.relativeVelocity : report.relativeVelocity * -1.0f;
    // Plain values hold no references, so a byte copy is enough and needs no write barrier.
    std::memcpy(base + c.impulse, &report.impulse, sizeof(Vector3f));
    std::memcpy(base + c.relativeVelocity, &relative, sizeof(Vector3f));
    // Body and collider are those of the opposite side: a receiver on side 1 gets body0 and
    // collider0.
    StoreReference(base, c.rigidbody, WrapperOf(side1 ? report.body0 : report.body1));
    StoreReference(base, c.collider, WrapperOf(side1 ? report.collider0 : report.collider1));
    // A report without points still gets an array, of length 0.
    MonoArray* contacts = Scripting::NewArray(c.contactPoint, report.points.size());
    for (size_t i = 0; i < report.points.size(); ++i)
    {
        const ContactReportPoint& point = report.points[i];
        char* value = Scripting::GetArrayElementPtr(contacts, i, c.pointSize);
        // Stored normals suit side 0. A stored (0, 1, 0) reaches side 1 as (0, -1, 0).
        const Vector3f normal = side1 ? point.normal * -1.0f : point.normal;
        // Here the receiver's own collider comes first, the reverse of the choice made for the
        // collision's collider field. The colliders are taken per point, not from the report.
        const int32_t self = InstanceIdOf(side1 ? point.collider1 : point.collider0);
        const int32_t other = InstanceIdOf(side1 ? point.collider0 : point.collider1);
        std::memcpy(value + c.point, &point.point, sizeof(Vector3f));
        std::memcpy(value + c.normal, &normal, sizeof(Vector3f));
        std::memcpy(value + c.thisCollider, &self, sizeof(int32_t));
        std::memcpy(value + c.otherCollider, &other, sizeof(int32_t));
        std::memcpy(value + c.separation, &point.separation, sizeof(float));
    }
    StoreReference(base, c.contacts, reinterpret_cast<MonoObject*>(contacts));
    return collision;
}

// Creates the object on first use but does not install it in the interface slot. A call after
// DestroyPhysicsQueryModule creates a new one.
PhysicsQueryModuleInterface& GetPhysicsQueryModule()
{
    if (s_QueryModule == nullptr)
        s_QueryModule = ORVEX_NEW_ALIGNED(PhysicsQueryModule, kMemPhysics, 16);
    return *s_QueryModule;
}

void DestroyPhysicsQueryModule()
{
    if (s_QueryModule == nullptr)
        return;
    // The slot is cleared before the delete so nobody can reach the freed object through it. If
    // another implementation is installed, it stays.
    if (GetPhysicsQueryModuleInterface() == s_QueryModule)
        SetPhysicsQueryModuleInterface(nullptr);
    ORVEX_DELETE(s_QueryModule, kMemPhysics);
    s_QueryModule = nullptr;
}
