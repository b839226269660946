// The query half of the internal calls of OrvexEngine.Physics (raycasts,
// casts, checks, overlaps, penetration, closest point, ignored collider
// pairs) and RaycastHit's texture coordinate. Hits are converted in a native
// buffer and written into the script structs field by field at their
// managed offsets, the collider reference through the write barrier; a
// results array is filled up to its length and must be of exactly
// RaycastHit (or Collider) elements, else the argument exception is raised.
//
// Threading: main thread.

#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Bindings/PhysicsScriptBindings.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;
using namespace orvexpx;

namespace
{
// Script memory is read through this struct directly, so its two fields must keep the order and
// types of the managed ray. Swapping them would compile and cast every ray from its direction.
struct ScriptRay
{
    Vector3f origin;
    Vector3f direction;
};

// One null test covers the whole hit layout: while hitLayoutUsable is false no offset or size in
// the record may be used, and the callers stop before they touch a script struct.
const PhysicsScriptingClasses* HitClasses()
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    return classes.hitLayoutUsable ? &classes : nullptr;
}

// A hit or overlap slot without a collider becomes a null script reference instead of a wrapper
// lookup on null.
MonoObject* WrapperOf(Collider* collider)
{
    return collider != nullptr ? Scripting::ScriptingWrapperFor(collider) : nullptr;
}

// Writes the hit into the script value at `value`.
void WriteHit(const PhysicsScriptingClasses& classes, char* value, const RaycastHit& hit)
{
    // The plain fields are copied as raw bytes, so each size here must equal the size of the
    // managed field at that offset. The field order of the script struct does not matter, since
    // the offsets come from the class record.
    std::memcpy(value + classes.pointOffset, &hit.point, sizeof(Vector3f));
    std::memcpy(value + classes.normalOffset, &hit.normal, sizeof(Vector3f));
    std::memcpy(value + classes.faceIndexOffset, &hit.faceIndex, sizeof(int32_t));
    std::memcpy(value + classes.distanceOffset, &hit.distance, sizeof(float));
    // u and v are put side by side first, so that a single copy of eight bytes fills the script's
    // two-float coordinate.
    const float uv[2] = {hit.u, hit.v};
    std::memcpy(value + classes.uvOffset, uv, sizeof(uv));
    // This field is a managed reference, not plain data. A memcpy as used above would hide the
    // store from the garbage collector.
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(value + classes.colliderOffset),
                                     WrapperOf(hit.collider));
}

// Only the reference is reset. Point, normal, distance and the rest keep what the script's struct
// held before, so after a miss they carry no meaning.
void ClearHitCollider(const PhysicsScriptingClasses& classes, char* value)
{
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(value + classes.colliderOffset), nullptr);
}

// A single-hit query's answer written to the script's out hit.
bool AnswerHit(bool found, const RaycastHit& hit, char* scriptHit)
{
    // Without a usable layout the answer is false even if the query found something, and the
    // script's struct is left untouched.
    const PhysicsScriptingClasses* classes = HitClasses();
    if (classes == nullptr)
        return false;
    if (!found)
    {
        // A script may pass the same hit struct to several queries. Clearing the collider on a
        // miss keeps the collider of an earlier hit from looking like a new one.
        ClearHitCollider(*classes, scriptHit);
        return false;
    }
    WriteHit(*classes, scriptHit, hit);
    return true;
}

// Null is returned only when the hit layout is unusable. A query without hits asks for an array of
// length zero, so a script can loop over the result without a null test.
MonoArray* NewHitArray(const dynamic_array<RaycastHit>& hits)
{
    const PhysicsScriptingClasses* classes = HitClasses();
    if (classes == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(classes->raycastHit, hits.size());
    // The elements are structs stored inline, so each is written in place at a stride of hitSize.
    // If hitSize were 48, element 2 would start 96 bytes after element 0.
    for (size_t i = 0; i < hits.size(); ++i)
        WriteHit(*classes, Scripting::GetArrayElementPtr(array, i, classes->hitSize), hits[i]);
    return array;
}

// Reads the class the array was created with, not the type of the script variable that holds it.
// That is what lets ResultsCapacity see a derived array behind a base-typed reference.
MonoClass* ElementClassOf(MonoArray* array)
{
    return g_MonoFunctions.mono_class_get_element_class(
        Scripting::GetObjectClass(reinterpret_cast<MonoObject*>(array)));
}

// The capacity of a results array of `element`, or -1 after raising.
int32_t ResultsCapacity(MonoArray* results, MonoClass* element, const char* elementName)
{
    if (results == nullptr)
    {
        // The callers treat the -1 like an empty array: they run no query and return 0 to the
        // script.
        Scripting::RaiseArgumentNullException("results");
        return -1;
    }
    // Exactly that class: an array of a derived class (which the script's
    // array covariance allows) could not hold every collider written.
    if (element == nullptr || ElementClassOf(results) != element)
    {
        // A null element class ends here as well. FillHitArray passes null when the hit layout is
        // unusable, so each non-null array is then refused, whatever its elements are.
        Scripting::RaiseArgumentException("The results array must hold %s elements", elementName);
        return -1;
    }
    const uintptr_t length = Scripting::GetArrayLength(results);
    // The native queries count in int32_t, while an array length is pointer-sized. A length of
    // 3000000000 is cut to 2147483647 rather than turning negative in the cast; the elements past
    // that are not filled.
    return length > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(length);
}

// A non-alloc cast or raycast: `run` fills a native buffer of the array's
// length; the hits are then written into the array.
template<class Run>
int32_t FillHitArray(MonoArray* results, Run&& run)
{
    const PhysicsScriptingClasses* classes = HitClasses();
    // A missing layout is handed on as a null element class, which makes ResultsCapacity return
    // -1. The return below is therefore always taken before classes could be dereferenced as null.
    const int32_t capacity = ResultsCapacity(results, classes != nullptr ? classes->raycastHit : nullptr, "RaycastHit");
    // Takes in both the raised cases (-1) and an array of length zero. For neither is the query
    // run.
    if (capacity <= 0)
        return 0;
    // The query writes native RaycastHit values, whose layout differs from the script struct, so
    // it cannot fill the managed array directly. The temporary buffer has one slot for each array
    // element.
    dynamic_array<RaycastHit> buffer(kMemTempAlloc);
    buffer.resize_initialized(size_t(capacity));
    // The count that run returns must lie within 0..capacity, since the loop below uses it
    // unchecked to index both the buffer and the managed array.
    const int32_t count = run(buffer.data(), capacity);
    // Only the first count elements are overwritten. With an array of 8 and 3 hits, elements 0 to
    // 2 are new and 3 to 7 keep their old contents, so a script must go by the returned count.
    for (int32_t i = 0; i < count; ++i)
        WriteHit(*classes, Scripting::GetArrayElementPtr(results, uintptr_t(i), classes->hitSize), buffer[i]);
    return count;
}

// Needs only the collider class and not the hit layout, so the overlap queries still answer when
// hitLayoutUsable is false.
MonoArray* NewColliderArray(const dynamic_array<Collider*>& colliders)
{
    MonoArray* array = Scripting::NewArray(GetPhysicsScriptingClasses().collider, colliders.size());
    // Here the elements are references, not inline structs. They go through the object setter
    // instead of a byte copy to an element address.
    for (size_t i = 0; i < colliders.size(); ++i)
        Scripting::SetArrayElementObject(array, i, WrapperOf(colliders[i]));
    return array;
}

// The collider counterpart of FillHitArray, with the same contract: 0 for a refused or empty
// array, otherwise the number of leading elements written. The shape is passed in ready-made, so
// one function serves sphere, capsule and box.
int32_t FillColliderArray(MonoArray* results, const PxGeometry& geometry, const PxTransform& pose, int32_t layerMask,
                          int32_t interaction)
{
    const int32_t capacity = ResultsCapacity(results, GetPhysicsScriptingClasses().collider, "Collider");
    if (capacity <= 0)
        return 0;
    // Holds raw native pointers. They are turned into script wrappers only after the query has
    // finished.
    dynamic_array<Collider*> buffer(kMemTempAlloc);
    buffer.resize_initialized(size_t(capacity));
    const int32_t count =
        GetPhysicsQuery().OverlapNonAlloc(geometry, pose, buffer.data(), capacity, uint32_t(layerMask), interaction);
    // Elements from count onward are not cleared and may still refer to colliders of an earlier
    // call.
    for (int32_t i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(results, uintptr_t(i), WrapperOf(buffer[i]));
    return count;
}

// The rotation defaults to identity for the sphere queries, where a turn about the centre changes
// nothing. Box callers must pass their orientation, or the box would silently be aligned to the
// axes.
PxTransform At(const Vector3f& position, const Quaternionf& rotation = Quaternionf::Identity())
{
    return PxTransform(ToPxVec3(position), ToPxQuat(rotation));
}

// Both the script and the PhysX box work in half edge lengths, so nothing is doubled or halved:
// extents of (0.5, 0.5, 0.5) describe a cube with edges of length 1.
PxBoxGeometry Box(const Vector3f* halfExtents)
{
    return PxBoxGeometry(ToPxVec3(*halfExtents));
}

// The script's radius goes through ClampQueryRadius before it reaches the PhysX geometry. All
// sphere queries here build their shape through this function, so they share the same limits.
PxSphereGeometry Sphere(float radius)
{
    return PxSphereGeometry(ClampQueryRadius(radius));
}

// --- raycasts ------------------------------------------------------------------

bool Internal_Raycast(const Vector3f* origin, const Vector3f* direction, char* hit, float maxDistance,
                      int32_t layerMask, int32_t interaction)
{
    // The query fills this native hit and AnswerHit alone touches the script's struct. The
    // single-hit casts and sweeps below follow the same two steps.
    RaycastHit result;
    const bool found =
        GetPhysicsQuery().Raycast(*origin, *direction, maxDistance, &result, uint32_t(layerMask), interaction);
    return AnswerHit(found, result, hit);
}

// Wants only a yes or no, so it takes no hit struct and does not depend on the hit layout. The
// mask cast keeps the bits: a script mask of -1 becomes 0xFFFFFFFF, with every layer bit set.
bool Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
                          int32_t interaction)
{
    return GetPhysicsQuery().RaycastTest(*origin, *direction, maxDistance, uint32_t(layerMask), interaction);
}

// The ray arrives as one struct here, while Internal_Raycast takes origin and direction as two
// pointers. Each form must match its managed declaration.
MonoArray* RaycastAll(const ScriptRay* ray, float maxDistance, int32_t layerMask, int32_t interaction)
{
    return NewHitArray(
        GetPhysicsQuery().RaycastAll(ray->origin, ray->direction, maxDistance, uint32_t(layerMask), interaction));
}

int32_t RaycastNonAlloc(const ScriptRay* ray, MonoArray* results, float maxDistance, int32_t layerMask,
                        int32_t interaction)
{
    // The lambda may capture by reference because FillHitArray calls it before returning and does
    // not keep it. It is called at most once, and not at all for a refused or empty array.
    return FillHitArray(results,
                        [&](RaycastHit* out, int32_t capacity)
                        {
                            return GetPhysicsQuery().RaycastNonAlloc(ray->origin, ray->direction, maxDistance, out,
                                                                     capacity, uint32_t(layerMask), interaction);
                        });
}

// --- casts ---------------------------------------------------------------------

bool Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                          char* hit, float maxDistance, int32_t layerMask, int32_t interaction)
{
    // Cast takes a geometry and a pose, not two points, so the capsule is converted first. Both
    // halves must come from the same MakeQueryCapsule result, as together they describe the one
    // shape.
    const QueryCapsule capsule = MakeQueryCapsule(*point1, *point2, radius);
    RaycastHit result;
    const bool found = GetPhysicsQuery().Cast(capsule.geometry, capsule.pose, *direction, maxDistance, &result,
                                              uint32_t(layerMask), interaction);
    return AnswerHit(found, result, hit);
}

MonoArray* CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                          float maxDistance, int32_t layerMask, int32_t interaction)
{
    // The query's hit list is needed only until NewHitArray has copied it into managed memory.
    const QueryCapsule capsule = MakeQueryCapsule(*point1, *point2, radius);
    return NewHitArray(GetPhysicsQuery().CastAll(capsule.geometry, capsule.pose, *direction, maxDistance,
                                                 uint32_t(layerMask), interaction));
}

int32_t CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                            MonoArray* results, float maxDistance, int32_t layerMask, int32_t interaction)
{
    // Built outside the lambda and captured by reference, so it has to stay alive until
    // FillHitArray returns.
    const QueryCapsule capsule = MakeQueryCapsule(*point1, *point2, radius);
    return FillHitArray(results,
                        [&](RaycastHit* out, int32_t capacity)
                        {
                            return GetPhysicsQuery().CastNonAlloc(capsule.geometry, capsule.pose, *direction,
                                                                  maxDistance, out, capacity, uint32_t(layerMask),
                                                                  interaction);
                        });
}

// The orientation comes before the direction here, while BoxCastAll and BoxCastNonAlloc take the
// direction first. Each order belongs to the managed signature of that call, so the three must not
// be brought into line on the native side alone.
bool Internal_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                      const Vector3f* direction, char* hit, float maxDistance, int32_t layerMask, int32_t interaction)
{
    RaycastHit result;
    const bool found = GetPhysicsQuery().Cast(Box(halfExtents), At(*center, *orientation), *direction, maxDistance,
                                              &result, uint32_t(layerMask), interaction);
    return AnswerHit(found, result, hit);
}

MonoArray* BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                      const Quaternionf* orientation, float maxDistance, int32_t layerMask, int32_t interaction)
{
    return NewHitArray(GetPhysicsQuery().CastAll(Box(halfExtents), At(*center, *orientation), *direction, maxDistance,
                                                 uint32_t(layerMask), interaction));
}

// The results array sits between direction and orientation, a third parameter order among the box
// casts.
int32_t BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                        MonoArray* results, const Quaternionf* orientation, float maxDistance, int32_t layerMask,
                        int32_t interaction)
{
    return FillHitArray(results,
                        [&](RaycastHit* out, int32_t capacity)
                        {
                            return GetPhysicsQuery().CastNonAlloc(Box(halfExtents), At(*center, *orientation),
                                                                  *direction, maxDistance, out, capacity,
                                                                  uint32_t(layerMask), interaction);
                        });
}

// --- checks and overlaps -----------------------------------------------------------

bool CheckSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t interaction)
{
    // No rotation is passed, so At supplies the identity.
    return GetPhysicsQuery().Check(Sphere(radius), At(*position), uint32_t(layerMask), interaction);
}

// The checks answer a plain bool from the query, without creating managed objects and without
// using the hit layout.
bool CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int32_t layerMask, int32_t interaction)
{
    const QueryCapsule capsule = MakeQueryCapsule(*start, *end, radius);
    return GetPhysicsQuery().Check(capsule.geometry, capsule.pose, uint32_t(layerMask), interaction);
}

bool CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t layerMask,
              int32_t interaction)
{
    return GetPhysicsQuery().Check(Box(halfExtents), At(*center, *orientation), uint32_t(layerMask), interaction);
}

// The returned array has exactly one element for each collider in the query's list, so its length
// is the count.
MonoArray* OverlapSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t interaction)
{
    return NewColliderArray(GetPhysicsQuery().Overlap(Sphere(radius), At(*position), uint32_t(layerMask), interaction));
}

MonoArray* OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t layerMask,
                          int32_t interaction)
{
    const QueryCapsule capsule = MakeQueryCapsule(*point0, *point1, radius);
    return NewColliderArray(
        GetPhysicsQuery().Overlap(capsule.geometry, capsule.pose, uint32_t(layerMask), interaction));
}

MonoArray* OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                      int32_t layerMask, int32_t interaction)
{
    return NewColliderArray(
        GetPhysicsQuery().Overlap(Box(halfExtents), At(*center, *orientation), uint32_t(layerMask), interaction));
}

// Unlike OverlapSphere, the script owns the array and learns from the return value how many
// leading elements count.
int32_t OverlapSphereNonAlloc(const Vector3f* position, float radius, MonoArray* results, int32_t layerMask,
                              int32_t interaction)
{
    return FillColliderArray(results, Sphere(radius), At(*position), layerMask, interaction);
}

int32_t OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, MonoArray* results,
                               int32_t layerMask, int32_t interaction)
{
    const QueryCapsule capsule = MakeQueryCapsule(*point0, *point1, radius);
    return FillColliderArray(results, capsule.geometry, capsule.pose, layerMask, interaction);
}

// The results array comes before the orientation here, as the managed signature has it, though At
// needs centre and orientation together.
int32_t OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, MonoArray* results,
                           const Quaternionf* orientation, int32_t layerMask, int32_t interaction)
{
    return FillColliderArray(results, Box(halfExtents), At(*center, *orientation), layerMask, interaction);
}

// --- colliders -----------------------------------------------------------------------

bool ComputePenetration(MonoObject* colliderA, const Vector3f* positionA, const Quaternionf* rotationA,
                        MonoObject* colliderB, const Vector3f* positionB, const Quaternionf* rotationB,
                        Vector3f* direction, float* distance)
{
    *direction = Vector3f(0.0f, 0.0f, 0.0f);
    *distance = 0.0f;
    // Both outputs are already zero at this point, so a script that catches the exception below
    // reads a zero direction and distance instead of leftovers.
    Collider* a = NativeObjectOf<Collider>(colliderA);
    Collider* b = NativeObjectOf<Collider>(colliderB);
    if (a == nullptr || b == nullptr)
    {
        // Only one argument is named: when both colliders are missing, the exception names
        // colliderA.
        Scripting::RaiseArgumentNullException(a == nullptr ? "colliderA" : "colliderB");
        return false;
    }
    return ComputeColliderPenetration(*a, *positionA, *rotationA, *b, *positionB, *rotationB, *direction, *distance);
}

void ClosestPoint(const Vector3f* point, MonoObject* collider, const Vector3f* position, const Quaternionf* rotation,
                  Vector3f* value)
{
    *value = *point;
    // The answer was preset to the query point itself, which is what remains when the collider is
    // missing and the exception is raised.
    Collider* native = NativeObjectOf<Collider>(collider);
    if (native == nullptr)
    {
        Scripting::RaiseArgumentNullException("collider");
        return;
    }
    *value = ClosestPointOfColliderShape(*native, *position, *rotation, *point);
}

// The one entry serves both directions: ignore set to true switches the pair off, false switches
// it on again. Both colliders must resolve before the pair is touched.
void IgnoreColliderPair(MonoObject* collider1, MonoObject* collider2, bool ignore)
{
    Collider* first = NativeObjectOf<Collider>(collider1);
    Collider* second = NativeObjectOf<Collider>(collider2);
    if (first == nullptr || second == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    IgnoreCollision(*first, *second, ignore);
}

// --- rigid-body sweeps ---------------------------------------------------------------

bool SweepTest(MonoObject* self, const Vector3f* direction, char* hit, float maxDistance, int32_t interaction)
{
    // Without a native body the answer is false and the script's hit struct is not written, not
    // even its collider.
    const Rigidbody* body = Bindings::GetRef<Rigidbody>(self);
    if (body == nullptr)
        return false;
    RaycastHit result;
    const bool found = GetPhysicsQuery().SweepRigidbody(*body, *direction, maxDistance, interaction, &result);
    return AnswerHit(found, result, hit);
}

// Null means that there was no body or no usable hit layout. A sweep that touches nothing goes
// through NewHitArray and so gives an array of length zero.
MonoArray* SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance, int32_t interaction)
{
    const Rigidbody* body = Bindings::GetRef<Rigidbody>(self);
    if (body == nullptr)
        return nullptr;
    return NewHitArray(GetPhysicsQuery().SweepRigidbodyAll(*body, *direction, maxDistance, interaction));
}

MonoObject* ColliderFromInstanceId(int32_t instanceId)
{
    // Id 0 stands for no object and skips the lookup.
    MonoObject* wrapper = instanceId != 0 ? Scripting::ScriptingWrapperForInstanceID(instanceId) : nullptr;
    // The id may belong to an object of another kind, so the wrapper is handed out only if a
    // native Collider stands behind it; otherwise the script gets null.
    return NativeObjectOf<Collider>(wrapper) != nullptr ? wrapper : nullptr;
}

// Collider.Raycast: the collider's own ray test; the hit's collider is
// cleared first.
bool Collider_Internal_Raycast(MonoObject* self, const ScriptRay* ray, char* hit, float maxDistance)
{
    const Collider* collider = NativeObjectOf<Collider>(self);
    if (collider == nullptr)
    {
        Scripting::RaiseNullException();
        return false;
    }
    // The test runs against this one collider, so it takes neither a layer mask nor a trigger
    // interaction, unlike the scene queries above.
    RaycastHit result;
    const bool found = RaycastCollider(*collider, ray->origin, ray->direction, maxDistance, result);
    return AnswerHit(found, result, hit);
}

// A terrain collider answers the hit point in 0..1 terrain coordinates;
// mesh colliders give theirs once their triangles are read here; every other
// collider answers (0, 0).
void CalculateRaycastTexCoord(MonoObject* collider, const Vector2f*, const Vector3f* point, int32_t, int32_t,
                              Vector2f* value)
{
    *value = Vector2f(0.0f, 0.0f);
    const Collider* hit = NativeObjectOf<Collider>(collider);
    // Filled only when GetInverseTerrainSize returns true; on false the function leaves before
    // reading it.
    Vector3f inverseSize;
    if (hit == nullptr || !hit->GetInverseTerrainSize(inverseSize))
        return;
    // The point is taken relative to the terrain's position and scaled by x and z; height plays no
    // part. With origin (10, 0, 20) and inverse size 0.01 in x and 0.005 in z, a point at x 60, z
    // 70 gives (0.5, 0.25). The result is not clamped.
    const Vector3f origin = hit->GetTransformPosition();
    *value = Vector2f((point->x - origin.x) * inverseSize.x, (point->z - origin.z) * inverseSize.z);
}
} // namespace

// Calls are grouped by the managed class that declares them, with one RegisterBindings call for
// each class.
void RegisterPhysicsQueryInternalCalls()
{
    // Each name must equal the managed method's name, and the function beside it must take that
    // method's parameters in the same order. A misspelt name still compiles.
    const BindingEntry entries[] = {
        {"INTERNAL_CALL_Internal_Raycast", BindingFunction(&Internal_Raycast)},
        {"INTERNAL_CALL_Internal_RaycastTest", BindingFunction(&Internal_RaycastTest)},
        {"INTERNAL_CALL_RaycastAll", BindingFunction(&RaycastAll)},
        {"INTERNAL_CALL_RaycastNonAlloc", BindingFunction(&RaycastNonAlloc)},
        {"INTERNAL_CALL_Internal_CapsuleCast", BindingFunction(&Internal_CapsuleCast)},
        {"INTERNAL_CALL_CapsuleCastAll", BindingFunction(&CapsuleCastAll)},
        {"INTERNAL_CALL_CapsuleCastNonAlloc", BindingFunction(&CapsuleCastNonAlloc)},
        {"INTERNAL_CALL_Internal_BoxCast", BindingFunction(&Internal_BoxCast)},
        {"INTERNAL_CALL_BoxCastAll", BindingFunction(&BoxCastAll)},
        {"INTERNAL_CALL_BoxCastNonAlloc", BindingFunction(&BoxCastNonAlloc)},
        {"INTERNAL_CALL_CheckSphere", BindingFunction(&CheckSphere)},
        {"INTERNAL_CALL_CheckCapsule", BindingFunction(&CheckCapsule)},
        {"INTERNAL_CALL_CheckBox", BindingFunction(&CheckBox)},
        {"INTERNAL_CALL_OverlapSphere", BindingFunction(&OverlapSphere)},
        {"INTERNAL_CALL_OverlapCapsule", BindingFunction(&OverlapCapsule)},
        {"INTERNAL_CALL_OverlapBox", BindingFunction(&OverlapBox)},
        {"INTERNAL_CALL_OverlapSphereNonAlloc", BindingFunction(&OverlapSphereNonAlloc)},
        {"INTERNAL_CALL_OverlapCapsuleNonAlloc", BindingFunction(&OverlapCapsuleNonAlloc)},
        {"INTERNAL_CALL_OverlapBoxNonAlloc", BindingFunction(&OverlapBoxNonAlloc)},
        {"INTERNAL_CALL_ComputePenetration", BindingFunction(&ComputePenetration)},
        {"INTERNAL_CALL_ClosestPoint", BindingFunction(&ClosestPoint)},
        {"IgnoreCollision", BindingFunction(&IgnoreColliderPair)},
    };
    RegisterBindings("OrvexEngine.Physics", entries);
    const BindingEntry hitEntries[] = {
        {"INTERNAL_CALL_CalculateRaycastTexCoord", BindingFunction(&CalculateRaycastTexCoord)},
    };
    RegisterBindings("OrvexEngine.RaycastHit", hitEntries);
    const BindingEntry contactEntries[] = {
        {"ColliderFromInstanceId", BindingFunction(&ColliderFromInstanceId)},
    };
    RegisterBindings("OrvexEngine.ContactPoint", contactEntries);
    const BindingEntry bodyEntries[] = {
        {"INTERNAL_CALL_SweepTest", BindingFunction(&SweepTest)},
        {"INTERNAL_CALL_SweepTestAll", BindingFunction(&SweepTestAll)},
    };
    RegisterBindings("OrvexEngine.Rigidbody", bodyEntries);
    // The entry has the same name as the first one of the Physics table. The class name given to
    // RegisterBindings is what keeps the two apart, so this entry cannot move into another table.
    const BindingEntry colliderEntries[] = {
        {"INTERNAL_CALL_Internal_Raycast", BindingFunction(&Collider_Internal_Raycast)},
    };
    RegisterBindings("OrvexEngine.Collider", colliderEntries);
}
