/*
 * Moves the 2D physics results into managed memory for scripts: ray hits, collider lists, points
 * and collision records. Native mirror structs are written straight over the managed fields, so
 * each mirrored class is first compared field by field with what the runtime laid out, and a
 * mismatch leaves a null class that the converters refuse. The looked-up classes and methods sit
 * in one shared record, filled on first use and registered with the class cache for refilling and
 * clearing. Hit and collision conversions fetch that record first; collider arrays get their class
 * from the Mono manager instead.
 */
#include "Runtime/Physics2D/Physics2DScripting.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DContactQueries.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Null until the first fill and again after a clear. The record is owned here, so references
// handed out by the getter die at the next clear or fill.
Physics2DScriptingClasses* s_Classes = nullptr;

constexpr const char* kAssembly = "OrvexEngine.dll";
constexpr const char* kNamespace = "OrvexEngine";

struct FieldLayout
{
    // The field's name as the script class declares it, which may differ from the native member's
    // name.
    const char* name;
    // Bytes from the start of the native mirror, with no managed object header counted.
    size_t offset;
};

// The class when the runtime lays out every named field where the native
// mirror has it (and a value type is exactly `valueSize` bytes); else null,
// with the difference logged.
MonoClass* CheckedLayout(MonoClass* klass, const char* className, const FieldLayout* fields, size_t count,
                         size_t valueSize, bool isValueType)
{
    if (klass == nullptr)
        return nullptr;
    if (isValueType)
    {
        // The runtime's instance size includes the object header even for a value type, whereas
        // array elements hold the bare value, so the header is taken off before comparing with
        // sizeof.
        const int32_t size = Scripting::GetClassInstanceSize(klass) - int32_t(kMonoObjectHeaderSize);
        if (size != int32_t(valueSize))
        {
            ORVEX_ERROR("The script struct %s is %d bytes, the 2D physics writes %d", className, size,
                        int32_t(valueSize));
            return nullptr;
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        MonoClassField* field = Scripting::GetClassField(klass, fields[i].name);
        // A missing field yields -1, which no offsetof can equal, so absent and displaced fields
        // fail the same test below. Runtime offsets count the header, hence the subtraction.
        const int64_t offset =
            field != nullptr ? int64_t(Scripting::GetFieldOffset(field)) - int64_t(kMonoObjectHeaderSize) : -1;
        if (offset != int64_t(fields[i].offset))
        {
            ORVEX_ERROR("The script type %s has its field %s at %d, the 2D physics writes it at %d", className,
                        fields[i].name, int32_t(offset), int32_t(fields[i].offset));
            return nullptr;
        }
    }
    return klass;
}

#define ORVEX_FIELD(record, member, name)                                                                              \
    {                                                                                                                  \
        name, offsetof(record, member)                                                                                 \
    }

MonoClass* CheckedHit(MonoClass* klass)
{
    const FieldLayout fields[] = {
        ORVEX_FIELD(ScriptRaycastHit2D, centroid, "m_Centroid"),
        ORVEX_FIELD(ScriptRaycastHit2D, point, "m_Point"),
        ORVEX_FIELD(ScriptRaycastHit2D, normal, "m_Normal"),
        ORVEX_FIELD(ScriptRaycastHit2D, distance, "m_Distance"),
        ORVEX_FIELD(ScriptRaycastHit2D, fraction, "m_Fraction"),
        ORVEX_FIELD(ScriptRaycastHit2D, collider, "m_Collider"),
    };
    return CheckedLayout(klass, "RaycastHit2D", fields, std::size(fields), sizeof(ScriptRaycastHit2D), true);
}

MonoClass* CheckedContact(MonoClass* klass)
{
    // The sides cross here: the native otherColliderID lies over the script's m_Collider, and
    // colliderID over m_OtherCollider; the bodies do likewise. Reordering the struct or renaming a
    // script field makes this check fail and turns collision conversion off.
    const FieldLayout fields[] = {
        ORVEX_FIELD(ContactPoint2D, point, "m_Point"),
        ORVEX_FIELD(ContactPoint2D, normal, "m_Normal"),
        ORVEX_FIELD(ContactPoint2D, relativeVelocity, "m_RelativeVelocity"),
        ORVEX_FIELD(ContactPoint2D, separation, "m_Separation"),
        ORVEX_FIELD(ContactPoint2D, normalImpulse, "m_NormalImpulse"),
        ORVEX_FIELD(ContactPoint2D, tangentImpulse, "m_TangentImpulse"),
        ORVEX_FIELD(ContactPoint2D, otherColliderID, "m_Collider"),
        ORVEX_FIELD(ContactPoint2D, colliderID, "m_OtherCollider"),
        ORVEX_FIELD(ContactPoint2D, otherRigidbodyID, "m_Rigidbody"),
        ORVEX_FIELD(ContactPoint2D, rigidbodyID, "m_OtherRigidbody"),
        ORVEX_FIELD(ContactPoint2D, enabled, "m_Enabled"),
    };
    return CheckedLayout(klass, "ContactPoint2D", fields, std::size(fields), sizeof(ContactPoint2D), true);
}

MonoClass* CheckedCollision(MonoClass* klass)
{
    // Unlike the contact point, the names here match side for side, so the crossing is done when
    // the values are assigned. The type is a class, so the size argument of 0 is never looked at.
    const FieldLayout fields[] = {
        ORVEX_FIELD(ScriptCollision2D, colliderID, "m_Collider"),
        ORVEX_FIELD(ScriptCollision2D, otherColliderID, "m_OtherCollider"),
        ORVEX_FIELD(ScriptCollision2D, rigidbodyID, "m_Rigidbody"),
        ORVEX_FIELD(ScriptCollision2D, otherRigidbodyID, "m_OtherRigidbody"),
        ORVEX_FIELD(ScriptCollision2D, contacts, "m_Contacts"),
        ORVEX_FIELD(ScriptCollision2D, relativeVelocity, "m_RelativeVelocity"),
        ORVEX_FIELD(ScriptCollision2D, enabled, "m_Enabled"),
    };
    return CheckedLayout(klass, "Collision2D", fields, std::size(fields), 0, false);
}

#undef ORVEX_FIELD

MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// An ID of 0 stands for no object, such as a collider without a body.
int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

void FillPhysics2DScriptingClasses()
{
    // A fill without a clear before it replaces the record.
    ClearPhysics2DScriptingClasses();
    // The record is completed in a local and published last, so s_Classes never points at a
    // half-filled one.
    Physics2DScriptingClasses* record = ORVEX_NEW(Physics2DScriptingClasses, kMemScriptManager);
    record->collision2D = CheckedCollision(Scripting::FindClassOrLog(kAssembly, kNamespace, "Collision2D"));
    record->contactPoint2D = CheckedContact(Scripting::FindClassOrLog(kAssembly, kNamespace, "ContactPoint2D"));
    record->raycast = Scripting::FindMethodOrLog(kAssembly, kNamespace, "Physics2D", "Raycast");
    record->getRayIntersectionAll =
        Scripting::FindMethodOrLog(kAssembly, kNamespace, "Physics2D", "GetRayIntersectionAll");
    record->raycastHit2D = CheckedHit(Scripting::FindClassOrLog(kAssembly, kNamespace, "RaycastHit2D"));
    record->vector2 = Scripting::FindClassOrLog(kAssembly, kNamespace, "Vector2");
    s_Classes = record;
}

void ClearPhysics2DScriptingClasses()
{
    ORVEX_DELETE(s_Classes, kMemScriptManager);
    // The null makes the next getter call fill a new record instead of returning the deleted one.
    s_Classes = nullptr;
}

// Fills lazily, so the reference is usable at once, but single classes inside may be null and
// callers must test the ones they need.
const Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        FillPhysics2DScriptingClasses();
        // Once: a use between a domain's unload and the next load fills the
        // record again without a second registration.
        static bool registered = false;
        if (!registered)
            Scripting::RegisterClassCache(&FillPhysics2DScriptingClasses, &ClearPhysics2DScriptingClasses);
        registered = true;
    }
    return *s_Classes;
}

void WriteScriptHit2D(const RaycastHit2D& hit, ScriptRaycastHit2D& out)
{
    out.centroid = hit.centroid;
    out.point = hit.point;
    out.normal = hit.normal;
    out.distance = hit.distance;
    out.fraction = hit.fraction;
    // The collider is a managed reference, so it goes through the runtime's store rather than a
    // plain assignment like the values above.
    Scripting::StoreManagedReference(&out.collider, WrapperOf(hit.collider));
}

namespace
{
// Stepping by the native struct's size is right only because CheckedHit demands that the script
// struct has the same size. The array must therefore hold RaycastHit2D elements.
ScriptRaycastHit2D& HitElement(MonoArray* array, size_t index)
{
    return *reinterpret_cast<ScriptRaycastHit2D*>(
        Scripting::GetArrayElementPtr(array, uintptr_t(index), int(sizeof(ScriptRaycastHit2D))));
}
} // namespace

MonoArray* RaycastHit2DArrayFromHits(const RaycastHit2D* hits, size_t count)
{
    MonoClass* klass = GetPhysics2DScriptingClasses().raycastHit2D;
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(klass, uintptr_t(count));
    // The array test in the condition covers a failed allocation: nothing is written and null is
    // returned. A count of 0 asks for an empty array, not null.
    for (size_t i = 0; array != nullptr && i < count; ++i)
        WriteScriptHit2D(hits[i], HitElement(array, i));
    return array;
}

int32_t WriteHitsToArray(MonoArray* results, const RaycastHit2D* hits, size_t count)
{
    // The caller's array is never grown: 5 hits into 3 elements writes 3 and returns 3. Elements
    // past the written ones keep their old contents.
    const size_t written = std::min<size_t>(count, size_t(Scripting::GetArrayLength(results)));
    for (size_t i = 0; i < written; ++i)
        WriteScriptHit2D(hits[i], HitElement(results, i));
    return int32_t(written);
}

// Returns the list's full size, not the number stored. With an array of 4, start 3 and a list of
// 3, one element is written and 3 is returned.
size_t ScriptingObjectArrayFromList(MonoArray* array, const dynamic_array<Collider2D*>& list, size_t start)
{
    const size_t length = size_t(Scripting::GetArrayLength(array));
    for (size_t i = 0; i < list.size() && start + i < length; ++i)
        Scripting::SetArrayElementObject(array, uintptr_t(start + i), WrapperOf(list[i]));
    return list.size();
}

MonoArray* ColliderArrayFromList(const dynamic_array<Collider2D*>& list)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager != nullptr ? manager->GetClassForEngineType(Collider2D::GetTypeStatic()) : nullptr;
    if (klass == nullptr)
        return nullptr;
    // Sized to the list, so the fill from index 0 stores every collider.
    MonoArray* array = Scripting::NewArray(klass, uintptr_t(list.size()));
    if (array != nullptr)
        ScriptingObjectArrayFromList(array, list, 0);
    return array;
}

// Returns the number written, which stops at the array's length, where
// ScriptingObjectArrayFromList returns the list's size.
int32_t FillColliderArray(MonoArray* results, const dynamic_array<Collider2D*>& list)
{
    const size_t count = std::min<size_t>(list.size(), size_t(Scripting::GetArrayLength(results)));
    for (size_t i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(results, uintptr_t(i), WrapperOf(list[i]));
    return int32_t(count);
}

// Copies the Vector2f at the head of each stride, so points can be drawn from larger records: with
// a stride of 24, element 2 is read from byte 48. The elements of `klass` must be as large as
// Vector2f. Null points give an empty array, a null class gives null.
MonoArray* Vector2ArrayFromPoints(const void* points, size_t count, MonoClass* klass, size_t stride)
{
    if (klass == nullptr)
        return nullptr;
    if (points == nullptr)
        count = 0;
    MonoArray* array = Scripting::NewArray(klass, uintptr_t(count));
    const char* source = static_cast<const char*>(points);
    for (size_t i = 0; array != nullptr && i < count; ++i)
        std::memcpy(Scripting::GetArrayElementPtr(array, uintptr_t(i), int(sizeof(Vector2f))), source + i * stride,
                    sizeof(Vector2f));
    return array;
}

size_t SumPathPointCounts(const dynamic_array<dynamic_array<Vector2f>>& paths)
{
    size_t total = 0;
    for (const dynamic_array<Vector2f>& path : paths)
        total += path.size();
    return total;
}

// The record as the receiving collider sees it: with the receiver the
// record's second collider, the sides change places and the normals and
// relative velocities turn round.
bool Physics2DManager::ConvertCollisionForScripting(const void* collision, void* managedCollision)
{
    // The out parameter is a slot for one managed object. It is nulled before the remaining
    // checks, so every later failure leaves null there along with the false result.
    MonoObject** out = static_cast<MonoObject**>(managedCollision);
    if (collision == nullptr || out == nullptr)
        return false;
    *out = nullptr;
    const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    // Both are needed, and either is null when its layout check failed; stopping here keeps the
    // raw writes below off mismatched fields.
    if (classes.collision2D == nullptr || classes.contactPoint2D == nullptr)
        return false;
    const ContactPairRecord2D& record = *static_cast<const ContactPairRecord2D*>(collision);
    // A null receiver takes the first collider's view. If the receiver is collider2, own and other
    // change places and a normal of (0, 1) reaches the script as (0, -1).
    const bool swap = record.receiver != nullptr && record.receiver == record.collider2;
    const float sign = swap ? -1.0f : 1.0f;
    const int32_t enabled = record.enabled ? 1 : 0;
    const int32_t ownCollider = InstanceIDOf(swap ? record.collider2 : record.collider1);
    const int32_t otherCollider = InstanceIDOf(swap ? record.collider1 : record.collider2);
    const int32_t ownBody = InstanceIDOf(swap ? record.rigidbody2 : record.rigidbody1);
    const int32_t otherBody = InstanceIDOf(swap ? record.rigidbody1 : record.rigidbody2);

    // A managed array has a fixed length, so the points are counted first. Both passes must clamp
    // alike or `next` would miss the total: point counts 2, 0 and 1 give 3 elements. The clamp
    // also bounds the index into the manifold's point arrays.
    size_t total = 0;
    for (const ContactManifold2D& manifold : record.manifolds)
        total += size_t(std::clamp(manifold.pointCount, 0, 2));
    MonoArray* contacts = Scripting::NewArray(classes.contactPoint2D, uintptr_t(total));
    if (contacts == nullptr)
        return false;
    size_t next = 0;
    for (const ContactManifold2D& manifold : record.manifolds)
    {
        for (int32_t p = 0; p < std::clamp(manifold.pointCount, 0, 2); ++p)
        {
            ContactPoint2D point;
            point.point = manifold.points[p];
            point.normal = manifold.normal * sign;
            point.relativeVelocity = manifold.relativeVelocities[p] * sign;
            point.separation = manifold.separations[p];
            point.otherColliderID = otherCollider;
            point.colliderID = ownCollider;
            point.otherRigidbodyID = otherBody;
            point.rigidbodyID = ownBody;
            point.enabled = enabled;
            // A raw copy is enough because colliders and bodies travel as instance IDs, not as
            // managed references.
            std::memcpy(Scripting::GetArrayElementPtr(contacts, uintptr_t(next++), int(sizeof(ContactPoint2D))), &point,
                        sizeof(point));
        }
    }

    MonoObject* object = Scripting::NewObject(classes.collision2D);
    if (object == nullptr)
        return false;
    // An object's fields begin after its header, the same header that CheckedLayout subtracts, so
    // the mirror lines up with the checked offsets.
    ScriptCollision2D& fields =
        *reinterpret_cast<ScriptCollision2D*>(reinterpret_cast<char*>(object) + kMonoObjectHeaderSize);
    // The script's m_Collider receives the other side and m_OtherCollider the receiver's own. With
    // collider1 receiving, m_Collider holds collider2's ID, in agreement with the contact points.
    fields.colliderID = otherCollider;
    fields.otherColliderID = ownCollider;
    fields.rigidbodyID = otherBody;
    fields.otherRigidbodyID = ownBody;
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(&fields.contacts),
                                     reinterpret_cast<MonoObject*>(contacts));
    // Only the first manifold is consulted: when it has no points the velocity is zero, even if a
    // later manifold has some.
    const bool hasPoint = !record.manifolds.empty() && record.manifolds[0].pointCount > 0;
    fields.relativeVelocity = hasPoint ? record.manifolds[0].relativeVelocities[0] * sign : Vector2f(0.0f, 0.0f);
    fields.enabled = enabled;
    *out = object;
    return true;
}
