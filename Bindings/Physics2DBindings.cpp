// The 2D physics module's registration and the calls of the static
// OrvexEngine.Physics2D: the 2D settings' properties, the ray, line, shape
// cast, ray intersection and overlap queries in their single, All and
// NonAlloc forms, the layer and pair rules, the touching and contact
// queries, the distance of two colliders and the lookups by instance
// identifier. Its initialise makes the manager (the 2D module interface) and
// its clean-up frees it; the 2D classes register through their own
// declarations, and the world comes up with the 2D settings' class
// (Runtime/Physics2D).
//
// Every hit reaches the scripts through the module's builders
// (Runtime/Physics2D/Physics2DScripting.h): the query runs into a native
// list and each managed hit is written field by field with the collider's
// wrapper stored last, so no managed array ever holds an engine pointer.
// The settings' properties with no 2D settings read as zero and set
// nothing.
//
// Threading: main thread.

#include <algorithm>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Effector2DBindings.h"
#include "Bindings/Joint2DBindings.h"
#include "Bindings/Physics2DBindings.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DCasts.h"
#include "Runtime/Physics2D/Physics2DContactQueries.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DScripting.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;
using Physics2DBindings::ArgumentObject;
using Physics2DBindings::WrapperOf;

namespace
{
// --- settings ---------------------------------------------------------------

template<class T, auto Getter>
T SettingsValue()
{
    // The settings object is looked up again on each call and no pointer is kept, so a property
    // read before the settings exist and one read after both work. The explicit T(...) turns the
    // getter's own return type into the type the script call returns.
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr ? T((settings->*Getter)()) : T();
}

// Setter is a template argument, so each property in the table gets its own plain function with
// its own address. That address is what the table stores, and no code per property is needed. With
// no settings the value is dropped quietly and no exception is raised.
template<class T, auto Setter>
void SetSettingsValue(T value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        (settings->*Setter)(value);
}

// A script bool arrives as one byte, so it is taken as uint8_t and compared with 0. A byte of 2,
// for instance, reaches the setter as true, where a plain bool parameter would need the byte to be
// exactly 0 or 1.
template<auto Setter>
void SetSettingsBool(uint8_t value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        (settings->*Setter)(value != 0);
}

// Records such as the gravity vector and the colours go out through the caller's pointer instead
// of the return value. With no settings, out is still written, with the value T() that
// SettingsValue gives, so the script does not keep what was in its variable before.
template<class T, auto Getter>
void SettingsRecord(T* out)
{
    Bindings::WriteStruct(SettingsValue<T, Getter>(), out);
}

// Reads the caller's record and passes it on by reference. The temporary from ReadStruct lives
// until the whole statement ends, so the reference stays valid while the setter runs; a setter
// that needs the value later has to copy it. The record is read even when there are no settings to
// store it in.
template<class T, auto Setter>
void SetSettingsRecord(const T* in)
{
    SetSettingsValue<const T&, Setter>(Bindings::ReadStruct(in));
}

// --- hit queries ------------------------------------------------------------

// The single form writes the caller's hit only when the query found one.
template<class Query>
void SingleHit(ScriptRaycastHit2D* out, Query query)
{
    // A local native hit with a capacity of 1 takes the result, so the query has nowhere to put a
    // second one. When it returns 0, out is left untouched, and the script sees whatever it placed
    // there before the call.
    RaycastHit2D hit;
    if (query(&hit, 1) == 1)
        WriteScriptHit2D(hit, *out);
}

// Shared body of the All forms. The caller's lambda fills the growing list, and one managed array
// is then built from it, sized by the number of hits.
template<class Query>
MonoArray* AllHits(Query query)
{
    // The list uses temporary memory and is destroyed on return, so the managed array has to hold
    // its own copy of each hit by then.
    RaycastHits2D hits(kMemTempAlloc);
    query(hits);
    return RaycastHit2DArrayFromHits(hits.data(), hits.size());
}

// The first min(found, length) hits into the caller's array; a null or
// empty array asks nothing.
template<class Query>
int32_t NonAllocHits(MonoArray* results, Query query)
{
    // Both checks stand before the query because the result would be thrown away otherwise: an
    // array without elements has no room, and without the script hit class the hits cannot be
    // written.
    if (Scripting::GetArrayLength(results) == 0 || GetPhysics2DScriptingClasses().raycastHit2D == nullptr)
        return 0;
    // All hits are gathered first and cut to the array's length only when written. With 5 hits and
    // an array of 3, the query still finds 5, the script gets the first 3 and the call returns 3.
    // The cost therefore follows the number of hits, not the size of the array.
    RaycastHits2D hits(kMemTempAlloc);
    query(hits);
    return WriteHitsToArray(results, hits.data(), hits.size());
}

// The cast calls below share one pattern: a lambda binds the script's arguments to the native
// query, and SingleHit, AllHits or NonAllocHits decides where the hits go. The pointers refer to
// the script's own values and are dereferenced without a check, so the script side has to pass
// real ones.
void Linecast(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, ScriptRaycastHit2D* out)
{
    // Capturing by reference is enough here, because SingleHit runs the lambda before it returns
    // and keeps no copy. The same holds for the other lambdas handed to these helpers.
    SingleHit(out, [&](RaycastHit2D* buffer, int32_t capacity)
              { return Physics2D::Linecast(*start, *end, *filter, nullptr, false, buffer, capacity); });
}
// Runs the list form of the native query, which has no capacity argument, so no hit is cut off.
MonoArray* LinecastAll(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter)
{
    return AllHits([&](RaycastHits2D& hits)
                   { return Physics2D::LinecastAll(*start, *end, *filter, nullptr, false, hits); });
}
int32_t LinecastNonAlloc(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, MonoArray* results)
{
    // This is the same native query as LinecastAll with the same arguments, so the two differ just
    // in where the hits are stored. The lambda is what reads start, end and filter, so with an
    // empty array none of them is touched.
    return NonAllocHits(results, [&](RaycastHits2D& hits)
                        { return Physics2D::LinecastAll(*start, *end, *filter, nullptr, false, hits); });
}

void Raycast(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter,
             ScriptRaycastHit2D* out)
{
    // The distance is passed by value and unchanged, together with the direction as the script
    // gave it. No normalising or clamping happens at this level, so any such rule belongs to the
    // native query.
    SingleHit(out, [&](RaycastHit2D* buffer, int32_t capacity)
              { return Physics2D::Raycast(*origin, *direction, distance, *filter, nullptr, false, buffer, capacity); });
}
MonoArray* RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter)
{
    return AllHits([&](RaycastHits2D& hits)
                   { return Physics2D::RaycastAll(*origin, *direction, distance, *filter, nullptr, false, hits); });
}
int32_t RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter,
                        MonoArray* results)
{
    // A change to the arguments of this query has to be made in RaycastAll as well, or the two
    // forms would start to answer differently for the same ray. Each All and NonAlloc pair in this
    // section is tied together in this way.
    return NonAllocHits(results,
                        [&](RaycastHits2D& hits) {
                            return Physics2D::RaycastAll(*origin, *direction, distance, *filter, nullptr, false, hits);
                        });
}

// Like Raycast with a radius added after the origin. The radius is a plain float and reaches the
// native cast unchecked, so zero or negative values are left for it to judge.
void CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance,
                const QueryFilter2D* filter, ScriptRaycastHit2D* out)
{
    SingleHit(out,
              [&](RaycastHit2D* buffer, int32_t capacity) {
                  return Physics2D::CircleCast(*origin, radius, *direction, distance, *filter, nullptr, false, buffer,
                                               capacity);
              });
}
MonoArray* CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance,
                         const QueryFilter2D* filter)
{
    return AllHits(
        [&](RaycastHits2D& hits)
        { return Physics2D::CircleCastAll(*origin, radius, *direction, distance, *filter, nullptr, false, hits); });
}
int32_t CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, float distance,
                           const QueryFilter2D* filter, MonoArray* results)
{
    return NonAllocHits(
        results, [&](RaycastHits2D& hits)
        { return Physics2D::CircleCastAll(*origin, radius, *direction, distance, *filter, nullptr, false, hits); });
}

// Here size and direction are both vectors passed by pointer, with the angle between them.
// Swapping the two would still compile, so the order needs care when this signature or the calls
// below it change.
void BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
             const QueryFilter2D* filter, ScriptRaycastHit2D* out)
{
    SingleHit(out,
              [&](RaycastHit2D* buffer, int32_t capacity) {
                  return Physics2D::BoxCast(*origin, *size, angle, *direction, distance, *filter, nullptr, false,
                                            buffer, capacity);
              });
}
MonoArray* BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                      float distance, const QueryFilter2D* filter)
{
    return AllHits(
        [&](RaycastHits2D& hits)
        { return Physics2D::BoxCastAll(*origin, *size, angle, *direction, distance, *filter, nullptr, false, hits); });
}
int32_t BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                        float distance, const QueryFilter2D* filter, MonoArray* results)
{
    return NonAllocHits(
        results, [&](RaycastHits2D& hits)
        { return Physics2D::BoxCastAll(*origin, *size, angle, *direction, distance, *filter, nullptr, false, hits); });
}

// Two directions travel together: capsuleDirection is an integer that belongs to the capsule's
// shape, while direction is the vector along which the shape is cast. The integer is passed on as
// it comes, without a range check.
void CapsuleCast(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                 const Vector2f* direction, float distance, const QueryFilter2D* filter, ScriptRaycastHit2D* out)
{
    SingleHit(out,
              [&](RaycastHit2D* buffer, int32_t capacity)
              {
                  return Physics2D::CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, distance, *filter,
                                                nullptr, false, buffer, capacity);
              });
}
MonoArray* CapsuleCastAll(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                          const Vector2f* direction, float distance, const QueryFilter2D* filter)
{
    return AllHits(
        [&](RaycastHits2D& hits)
        {
            return Physics2D::CapsuleCastAll(*origin, *size, capsuleDirection, angle, *direction, distance, *filter,
                                             nullptr, false, hits);
        });
}
int32_t CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                            const Vector2f* direction, float distance, const QueryFilter2D* filter, MonoArray* results)
{
    return NonAllocHits(results,
                        [&](RaycastHits2D& hits)
                        {
                            return Physics2D::CapsuleCastAll(*origin, *size, capsuleDirection, angle, *direction,
                                                             distance, *filter, nullptr, false, hits);
                        });
}

// The ray queries differ from the casts above: they take a bare layer mask instead of a
// QueryFilter2D, and the origin and direction come out of a single Ray record.
void GetRayIntersection(const Ray* ray, float distance, int32_t layerMask, ScriptRaycastHit2D* out)
{
    SingleHit(out,
              [&](RaycastHit2D* buffer, int32_t capacity)
              {
                  return Physics2D::GetRayIntersection(ray->m_Origin, ray->m_Direction, distance, layerMask, nullptr,
                                                       buffer, capacity);
              });
}
MonoArray* GetRayIntersectionAll(const Ray* ray, float distance, int32_t layerMask)
{
    return AllHits(
        [&](RaycastHits2D& hits) {
            return Physics2D::GetRayIntersectionAll(ray->m_Origin, ray->m_Direction, distance, layerMask, nullptr,
                                                    hits);
        });
}
// The results array stands second here, before distance and layerMask, while the other NonAlloc
// calls take it last. The order has to match the script's declaration, because the call is bound
// by name and function address, so a mismatch would not show up as a compile error.
int32_t GetRayIntersectionNonAlloc(const Ray* ray, MonoArray* results, float distance, int32_t layerMask)
{
    return NonAllocHits(results,
                        [&](RaycastHits2D& hits) {
                            return Physics2D::GetRayIntersectionAll(ray->m_Origin, ray->m_Direction, distance,
                                                                    layerMask, nullptr, hits);
                        });
}

// --- overlaps ---------------------------------------------------------------

template<class Query>
MonoArray* AllColliders(Query query)
{
    // Overlap queries yield colliders instead of hit records, so a different list and a different
    // builder are used. As with the hits, the native list ends with this function and just the
    // managed array leaves it.
    Colliders2D found(kMemTempAlloc);
    query(found);
    return ColliderArrayFromList(found);
}

// The collider counterpart of NonAllocHits. It tests the array's length alone, since the elements
// are object references and no script hit record has to be filled.
template<class Query>
int32_t NonAllocColliders(MonoArray* results, Query query)
{
    if (Scripting::GetArrayLength(results) == 0)
        return 0;
    Colliders2D found(kMemTempAlloc);
    // The complete list is gathered before FillColliderArray moves it into the script's array, and
    // the return value of that function becomes the script's count.
    query(found);
    return FillColliderArray(results, found);
}

MonoObject* OverlapPoint(const Vector2f* point, const QueryFilter2D* filter)
{
    // The single overlap form needs no helper and no list: the native query returns one collider
    // directly, and the script gets its wrapper. OverlapCircle, OverlapBox, OverlapArea and
    // OverlapCapsule work the same way.
    return WrapperOf(Physics2D::OverlapPoint(*point, *filter, nullptr));
}
MonoArray* OverlapPointAll(const Vector2f* point, const QueryFilter2D* filter)
{
    return AllColliders([&](Colliders2D& found)
                        { return Physics2D::OverlapPointAll(*point, *filter, nullptr, found); });
}
int32_t OverlapPointNonAlloc(const Vector2f* point, const QueryFilter2D* filter, MonoArray* results)
{
    // The point and the filter are read inside the lambda, so an empty results array returns 0
    // before either pointer is used.
    return NonAllocColliders(results, [&](Colliders2D& found)
                             { return Physics2D::OverlapPointAll(*point, *filter, nullptr, found); });
}

MonoObject* OverlapCircle(const Vector2f* point, float radius, const QueryFilter2D* filter)
{
    return WrapperOf(Physics2D::OverlapCircle(*point, radius, *filter, nullptr));
}
MonoArray* OverlapCircleAll(const Vector2f* point, float radius, const QueryFilter2D* filter)
{
    return AllColliders([&](Colliders2D& found)
                        { return Physics2D::OverlapCircleAll(*point, radius, *filter, nullptr, found); });
}
int32_t OverlapCircleNonAlloc(const Vector2f* point, float radius, const QueryFilter2D* filter, MonoArray* results)
{
    return NonAllocColliders(results, [&](Colliders2D& found)
                             { return Physics2D::OverlapCircleAll(*point, radius, *filter, nullptr, found); });
}

// The point is handed over as the box's position and the size as its full extent per axis, with no
// halving here. BoxOfArea relies on the same convention when it turns two corners into a middle
// and a size.
MonoObject* OverlapBox(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter)
{
    return WrapperOf(Physics2D::OverlapBox(*point, *size, angle, *filter, nullptr));
}
MonoArray* OverlapBoxAll(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter)
{
    return AllColliders([&](Colliders2D& found)
                        { return Physics2D::OverlapBoxAll(*point, *size, angle, *filter, nullptr, found); });
}
int32_t OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter,
                           MonoArray* results)
{
    return NonAllocColliders(results, [&](Colliders2D& found)
                             { return Physics2D::OverlapBoxAll(*point, *size, angle, *filter, nullptr, found); });
}

// The area between two corners is the box of their middle and their
// distances per axis, unturned.
struct AreaBox
{
    // The midpoint of the two corners, in the same space as the corners themselves.
    Vector2f centre;
    // Full width and height, not half extents, and not negative because each is an absolute
    // difference.
    Vector2f size;
};
AreaBox BoxOfArea(const Vector2f& a, const Vector2f& b)
{
    // For corners (4, 1) and (1, 5) the centre is (2.5, 3) and the size is (3, 4). Swapping the
    // corners gives the same box, so scripts may pass them in either order. Two equal corners give
    // a box of size (0, 0) at that point.
    return AreaBox{Vector2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f),
                   Vector2f(std::abs(a.x - b.x), std::abs(a.y - b.y))};
}

MonoObject* OverlapArea(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter)
{
    // The native side is asked for a box, so an area query follows the same rules as OverlapBox
    // with an angle of 0.
    const AreaBox box = BoxOfArea(*pointA, *pointB);
    return WrapperOf(Physics2D::OverlapBox(box.centre, box.size, 0.0f, *filter, nullptr));
}
MonoArray* OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter)
{
    const AreaBox box = BoxOfArea(*pointA, *pointB);
    return AllColliders([&](Colliders2D& found)
                        { return Physics2D::OverlapBoxAll(box.centre, box.size, 0.0f, *filter, nullptr, found); });
}
int32_t OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter,
                            MonoArray* results)
{
    // The box is built before the results array is looked at, so both corner pointers are read
    // even when the array is empty. The filter is still read just when the query runs.
    const AreaBox box = BoxOfArea(*pointA, *pointB);
    return NonAllocColliders(results, [&](Colliders2D& found)
                             { return Physics2D::OverlapBoxAll(box.centre, box.size, 0.0f, *filter, nullptr, found); });
}

MonoObject* OverlapCapsule(const Vector2f* point, const Vector2f* size, int32_t direction, float angle,
                           const QueryFilter2D* filter)
{
    // The direction is the capsule's own integer setting, passed through as in CapsuleCast; an
    // overlap has no cast direction and no distance.
    return WrapperOf(Physics2D::OverlapCapsule(*point, *size, direction, angle, *filter, nullptr));
}
MonoArray* OverlapCapsuleAll(const Vector2f* point, const Vector2f* size, int32_t direction, float angle,
                             const QueryFilter2D* filter)
{
    return AllColliders(
        [&](Colliders2D& found)
        { return Physics2D::OverlapCapsuleAll(*point, *size, direction, angle, *filter, nullptr, found); });
}
int32_t OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size, int32_t direction, float angle,
                               const QueryFilter2D* filter, MonoArray* results)
{
    return NonAllocColliders(
        results, [&](Colliders2D& found)
        { return Physics2D::OverlapCapsuleAll(*point, *size, direction, angle, *filter, nullptr, found); });
}

// --- rules, touching, contacts ----------------------------------------------

void IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    // The change goes through Physics2D and not straight to the settings, while the matching
    // getter below reads the settings themselves. Whoever changes one path should check that the
    // other still sees the same rule.
    Physics2D::IgnoreLayerCollision(layer1, layer2, ignore != 0);
}

bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // With no settings the answer is false, meaning that no pair of layers is reported as ignored.
    return settings != nullptr && settings->GetIgnoreLayerCollision(layer1, layer2);
}

void SetLayerCollisionMask(int32_t layer, int32_t mask)
{
    // Scripts have the mask as a signed integer and the settings store it unsigned. The cast keeps
    // all 32 bits: -1 from the script becomes 0xFFFFFFFF, a mask with each bit set.
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetLayerCollisionMask(layer, uint32_t(mask));
}

int32_t GetLayerCollisionMask(int32_t layer)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // The reverse cast gives the script the same 32 bits back, so a full mask reads as -1 and not
    // as a large positive number. A result of 0 can mean either an empty mask or that there are no
    // settings.
    return settings != nullptr ? int32_t(settings->GetLayerCollisionMask(layer)) : 0;
}

void IgnoreCollision(MonoObject* collider1, MonoObject* collider2, uint8_t ignore)
{
    // The native pointers are passed on just as ArgumentObject returns them, and this call raises
    // nothing itself. How a missing collider is treated is therefore decided by
    // Physics2D::IgnoreCollision; the getter and the touching calls below hand over their
    // arguments in the same way.
    Physics2D::IgnoreCollision(ArgumentObject<Collider2D>(collider1), ArgumentObject<Collider2D>(collider2),
                               ignore != 0);
}

bool GetIgnoreCollision(MonoObject* collider1, MonoObject* collider2)
{
    return Physics2D::GetIgnoreCollision(ArgumentObject<Collider2D>(collider1), ArgumentObject<Collider2D>(collider2));
}

bool IsTouching(MonoObject* collider1, MonoObject* collider2)
{
    return Physics2D::IsTouching(ArgumentObject<Collider2D>(collider1), ArgumentObject<Collider2D>(collider2));
}

// Three native overloads of IsTouching stand behind differently named functions here. The separate
// names let the call table take each address without having to pick an overload.
bool IsTouchingFiltered(MonoObject* collider1, MonoObject* collider2, const QueryFilter2D* filter)
{
    return Physics2D::IsTouching(ArgumentObject<Collider2D>(collider1), ArgumentObject<Collider2D>(collider2), *filter);
}

bool IsTouchingAnything(MonoObject* collider, const QueryFilter2D* filter)
{
    // One collider with a filter selects the overload that asks about contact with anything the
    // filter lets through, instead of with a second given collider.
    return Physics2D::IsTouching(ArgumentObject<Collider2D>(collider), *filter);
}

bool IsTouchingLayers(MonoObject* collider, int32_t layerMask)
{
    return Physics2D::IsTouchingLayers(ArgumentObject<Collider2D>(collider), layerMask);
}

// The checks of the contact calls, in order: the subject, then the
// results; an empty array answers 0 before anything is asked. True when
// the call goes on.
bool ContactArguments(MonoObject* subject, const char* subjectName, MonoArray* results)
{
    // This tests the script reference itself, not the native object behind it. A wrapper whose
    // native object is gone passes here, which is why the callers test the native pointer again
    // afterwards.
    if (subject == nullptr)
    {
        Scripting::RaiseArgumentNullException(subjectName);
        // Returning at once means that one exception is raised for the first bad argument. If both
        // the subject and the results are null, the script is told about the subject.
        return false;
    }
    if (results == nullptr)
    {
        Scripting::RaiseArgumentNullException("results");
        return false;
    }
    // False covers three cases: two with an exception raised and one quiet case, the empty array.
    // The callers need not tell them apart, because they return 0 for each.
    return Scripting::GetArrayLength(results) != 0;
}

// The contact points go straight into the caller's array (they hold no
// references), whole manifolds only.
template<class T>
int32_t GetContacts(MonoObject* subject, const char* subjectName, const QueryFilter2D* filter, MonoArray* results)
{
    // The argument checks run first, so a null argument raises its exception even when the script
    // contact class is missing. A missing class then gives 0, as nothing could be written in its
    // form.
    if (!ContactArguments(subject, subjectName, results) || GetPhysics2DScriptingClasses().contactPoint2D == nullptr)
        return 0;
    const T* native = ArgumentObject<T>(subject);
    // A subject without a native object counts as having no contacts and raises nothing.
    // OverlapCollider below treats the same case differently and raises.
    if (native == nullptr)
        return 0;
    const uintptr_t length = Scripting::GetArrayLength(results);
    // Element 0 exists because ContactArguments has turned away empty arrays. The array's memory
    // is used directly as native records, so ContactPoint2D has to match the script struct in size
    // and field layout; a field added on one side alone would shift each point after it.
    auto* buffer =
        reinterpret_cast<ContactPoint2D*>(Scripting::GetArrayElementPtr(results, 0, int(sizeof(ContactPoint2D))));
    // The native query takes a 32-bit capacity, so a longer array is capped instead of wrapping
    // round: a length of 3000000000 would be passed as 2147483647. The capacity also keeps the
    // query within the caller's array.
    return Physics2D::GetContacts(*native, *filter, buffer, int32_t(std::min<uintptr_t>(length, INT32_MAX)));
}

int32_t GetColliderContacts(MonoObject* collider, const QueryFilter2D* filter, MonoArray* results)
{
    // The text "collider" is the parameter name given in the exception for a null subject, so it
    // should follow the name used in the script's declaration.
    return GetContacts<Collider2D>(collider, "collider", filter, results);
}

int32_t GetRigidbodyContacts(MonoObject* rigidbody, const QueryFilter2D* filter, MonoArray* results)
{
    return GetContacts<Rigidbody2D>(rigidbody, "rigidbody", filter, results);
}

// Same checks as GetContacts, but the results are object references. They go through a native list
// and FillColliderArray and are not written into the array's memory as raw records. The contact
// point class plays no part, so it is not tested.
template<class T>
int32_t GetContactColliders(MonoObject* subject, const char* subjectName, const QueryFilter2D* filter,
                            MonoArray* results)
{
    if (!ContactArguments(subject, subjectName, results))
        return 0;
    const T* native = ArgumentObject<T>(subject);
    if (native == nullptr)
        return 0;
    Colliders2D found(kMemTempAlloc);
    // The native query gets no capacity, so it gathers all colliders in contact; how many of them
    // reach the script is settled when the array is filled.
    Physics2D::GetContactColliders(*native, *filter, found);
    return FillColliderArray(results, found);
}

int32_t GetColliderContactsCollidersOnly(MonoObject* collider, const QueryFilter2D* filter, MonoArray* results)
{
    return GetContactColliders<Collider2D>(collider, "collider", filter, results);
}

int32_t GetRigidbodyContactsCollidersOnly(MonoObject* rigidbody, const QueryFilter2D* filter, MonoArray* results)
{
    return GetContactColliders<Rigidbody2D>(rigidbody, "rigidbody", filter, results);
}

// The result is returned by value, so the native ColliderDistance2D has to have the same layout as
// the script's struct.
ColliderDistance2D Distance(MonoObject* colliderA, MonoObject* colliderB)
{
    const Collider2D* a = ArgumentObject<Collider2D>(colliderA);
    // Unlike ContactArguments, this tests the native pointer, so a collider wrapper with no native
    // object behind it is reported in the same way as a null reference. The first collider is
    // checked before the second is even looked up, so with both missing the message names
    // colliderA.
    if (a == nullptr)
    {
        Scripting::RaiseArgumentNullException("The colliderA cannot be null.");
        return ColliderDistance2D();
    }
    const Collider2D* b = ArgumentObject<Collider2D>(colliderB);
    if (b == nullptr)
    {
        Scripting::RaiseArgumentNullException("The colliderB cannot be null.");
        return ColliderDistance2D();
    }
    // Both references are valid from here on, which the native call needs because it takes objects
    // and not pointers.
    return Physics2D::Distance(*a, *b);
}

int32_t OverlapCollider(MonoObject* collider, const QueryFilter2D* filter, MonoArray* results)
{
    // An empty results array ends the call here with 0, before the native collider is looked at. A
    // destroyed collider therefore raises just when the array has room for at least one element.
    if (!ContactArguments(collider, "collider", results))
        return 0;
    Collider2D* native = ArgumentObject<Collider2D>(collider);
    if (native == nullptr)
    {
        // The script reference was not null but has no native object, so the exception raised is a
        // different one from the argument exception of ContactArguments.
        Scripting::RaiseNullException();
        return 0;
    }
    Colliders2D found(kMemTempAlloc);
    Physics2D::OverlapCollider(*native, nullptr, *filter, found);
    return FillColliderArray(results, found);
}

// Only an object of the asked class answers; any other is none.
template<class T>
MonoObject* FromInstanceID(int32_t instanceID)
{
    // The identifier may belong to any kind of object, or to none. The type test accepts derived
    // classes, so asking for a Collider2D finds each concrete collider kind, while the identifier
    // of a Rigidbody2D gives null there.
    Object* object = FindObjectInInstanceIDMap(instanceID);
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? WrapperOf(object) : nullptr;
}

void RegisterPhysics2DCalls()
{
    using S = Physics2DSettings;
    // The names must match the script declarations letter for letter, since they are all that ties
    // a script call to its function. Prefixes differ from call to call: the single ray
    // intersection has "Internal_" in its name while its All and NonAlloc forms do not. The array
    // is local, so the registration has to be finished with it on return.
    const BindingEntry entries[] = {
        {"get_velocityIterations", BindingFunction(&SettingsValue<int32_t, &S::GetVelocityIterations>)},
        {"set_velocityIterations", BindingFunction(&SetSettingsValue<int32_t, &S::SetVelocityIterations>)},
        {"get_positionIterations", BindingFunction(&SettingsValue<int32_t, &S::GetPositionIterations>)},
        {"set_positionIterations", BindingFunction(&SetSettingsValue<int32_t, &S::SetPositionIterations>)},
        {"INTERNAL_get_gravity", BindingFunction(&SettingsRecord<Vector2f, &S::GetGravity>)},
        {"INTERNAL_set_gravity", BindingFunction(&SetSettingsRecord<Vector2f, &S::SetGravity>)},
        {"get_queriesHitTriggers", BindingFunction(&SettingsValue<bool, &S::GetQueriesHitTriggers>)},
        {"set_queriesHitTriggers", BindingFunction(&SetSettingsBool<&S::SetQueriesHitTriggers>)},
        {"get_queriesStartInColliders", BindingFunction(&SettingsValue<bool, &S::GetQueriesStartInColliders>)},
        {"set_queriesStartInColliders", BindingFunction(&SetSettingsBool<&S::SetQueriesStartInColliders>)},
        {"get_changeStopsCallbacks", BindingFunction(&SettingsValue<bool, &S::GetChangeStopsCallbacks>)},
        {"set_changeStopsCallbacks", BindingFunction(&SetSettingsBool<&S::SetChangeStopsCallbacks>)},
        {"get_velocityThreshold", BindingFunction(&SettingsValue<float, &S::GetVelocityThreshold>)},
        {"set_velocityThreshold", BindingFunction(&SetSettingsValue<float, &S::SetVelocityThreshold>)},
        {"get_maxLinearCorrection", BindingFunction(&SettingsValue<float, &S::GetMaxLinearCorrection>)},
        {"set_maxLinearCorrection", BindingFunction(&SetSettingsValue<float, &S::SetMaxLinearCorrection>)},
        {"get_maxAngularCorrection", BindingFunction(&SettingsValue<float, &S::GetMaxAngularCorrection>)},
        {"set_maxAngularCorrection", BindingFunction(&SetSettingsValue<float, &S::SetMaxAngularCorrection>)},
        {"get_maxTranslationSpeed", BindingFunction(&SettingsValue<float, &S::GetMaxTranslationSpeed>)},
        {"set_maxTranslationSpeed", BindingFunction(&SetSettingsValue<float, &S::SetMaxTranslationSpeed>)},
        {"get_maxRotationSpeed", BindingFunction(&SettingsValue<float, &S::GetMaxRotationSpeed>)},
        {"set_maxRotationSpeed", BindingFunction(&SetSettingsValue<float, &S::SetMaxRotationSpeed>)},
        {"get_defaultContactOffset", BindingFunction(&SettingsValue<float, &S::GetDefaultContactOffset>)},
        {"set_defaultContactOffset", BindingFunction(&SetSettingsValue<float, &S::SetDefaultContactOffset>)},
        {"get_baumgarteScale", BindingFunction(&SettingsValue<float, &S::GetBaumgarteScale>)},
        {"set_baumgarteScale", BindingFunction(&SetSettingsValue<float, &S::SetBaumgarteScale>)},
        {"get_baumgarteTOIScale", BindingFunction(&SettingsValue<float, &S::GetBaumgarteTOIScale>)},
        {"set_baumgarteTOIScale", BindingFunction(&SetSettingsValue<float, &S::SetBaumgarteTOIScale>)},
        {"get_timeToSleep", BindingFunction(&SettingsValue<float, &S::GetTimeToSleep>)},
        {"set_timeToSleep", BindingFunction(&SetSettingsValue<float, &S::SetTimeToSleep>)},
        {"get_linearSleepTolerance", BindingFunction(&SettingsValue<float, &S::GetLinearSleepTolerance>)},
        {"set_linearSleepTolerance", BindingFunction(&SetSettingsValue<float, &S::SetLinearSleepTolerance>)},
        {"get_angularSleepTolerance", BindingFunction(&SettingsValue<float, &S::GetAngularSleepTolerance>)},
        {"set_angularSleepTolerance", BindingFunction(&SetSettingsValue<float, &S::SetAngularSleepTolerance>)},
        {"get_alwaysShowColliders", BindingFunction(&SettingsValue<bool, &S::GetAlwaysShowColliders>)},
        {"set_alwaysShowColliders", BindingFunction(&SetSettingsBool<&S::SetAlwaysShowColliders>)},
        {"get_showColliderSleep", BindingFunction(&SettingsValue<bool, &S::GetShowColliderSleep>)},
        {"set_showColliderSleep", BindingFunction(&SetSettingsBool<&S::SetShowColliderSleep>)},
        {"get_showColliderContacts", BindingFunction(&SettingsValue<bool, &S::GetShowColliderContacts>)},
        {"set_showColliderContacts", BindingFunction(&SetSettingsBool<&S::SetShowColliderContacts>)},
        {"get_showColliderAABB", BindingFunction(&SettingsValue<bool, &S::GetShowColliderAABB>)},
        {"set_showColliderAABB", BindingFunction(&SetSettingsBool<&S::SetShowColliderAABB>)},
        {"get_contactArrowScale", BindingFunction(&SettingsValue<float, &S::GetContactArrowScale>)},
        {"set_contactArrowScale", BindingFunction(&SetSettingsValue<float, &S::SetContactArrowScale>)},
        {"INTERNAL_get_colliderAwakeColor", BindingFunction(&SettingsRecord<ColorRGBAf, &S::GetColliderAwakeColor>)},
        {"INTERNAL_set_colliderAwakeColor", BindingFunction(&SetSettingsRecord<ColorRGBAf, &S::SetColliderAwakeColor>)},
        {"INTERNAL_get_colliderAsleepColor", BindingFunction(&SettingsRecord<ColorRGBAf, &S::GetColliderAsleepColor>)},
        {"INTERNAL_set_colliderAsleepColor",
         BindingFunction(&SetSettingsRecord<ColorRGBAf, &S::SetColliderAsleepColor>)},
        {"INTERNAL_get_colliderContactColor",
         BindingFunction(&SettingsRecord<ColorRGBAf, &S::GetColliderContactColor>)},
        {"INTERNAL_set_colliderContactColor",
         BindingFunction(&SetSettingsRecord<ColorRGBAf, &S::SetColliderContactColor>)},
        {"INTERNAL_get_colliderAABBColor", BindingFunction(&SettingsRecord<ColorRGBAf, &S::GetColliderAABBColor>)},
        {"INTERNAL_set_colliderAABBColor", BindingFunction(&SetSettingsRecord<ColorRGBAf, &S::SetColliderAABBColor>)},

        {"INTERNAL_CALL_Internal_Linecast", BindingFunction(&Linecast)},
        {"INTERNAL_CALL_Internal_LinecastAll", BindingFunction(&LinecastAll)},
        {"INTERNAL_CALL_Internal_LinecastNonAlloc", BindingFunction(&LinecastNonAlloc)},
        {"INTERNAL_CALL_Internal_Raycast", BindingFunction(&Raycast)},
        {"INTERNAL_CALL_Internal_RaycastAll", BindingFunction(&RaycastAll)},
        {"INTERNAL_CALL_Internal_RaycastNonAlloc", BindingFunction(&RaycastNonAlloc)},
        {"INTERNAL_CALL_Internal_CircleCast", BindingFunction(&CircleCast)},
        {"INTERNAL_CALL_Internal_CircleCastAll", BindingFunction(&CircleCastAll)},
        {"INTERNAL_CALL_Internal_CircleCastNonAlloc", BindingFunction(&CircleCastNonAlloc)},
        {"INTERNAL_CALL_Internal_BoxCast", BindingFunction(&BoxCast)},
        {"INTERNAL_CALL_Internal_BoxCastAll", BindingFunction(&BoxCastAll)},
        {"INTERNAL_CALL_Internal_BoxCastNonAlloc", BindingFunction(&BoxCastNonAlloc)},
        {"INTERNAL_CALL_Internal_CapsuleCast", BindingFunction(&CapsuleCast)},
        {"INTERNAL_CALL_Internal_CapsuleCastAll", BindingFunction(&CapsuleCastAll)},
        {"INTERNAL_CALL_Internal_CapsuleCastNonAlloc", BindingFunction(&CapsuleCastNonAlloc)},
        {"INTERNAL_CALL_Internal_GetRayIntersection", BindingFunction(&GetRayIntersection)},
        {"INTERNAL_CALL_GetRayIntersectionAll", BindingFunction(&GetRayIntersectionAll)},
        {"INTERNAL_CALL_GetRayIntersectionNonAlloc", BindingFunction(&GetRayIntersectionNonAlloc)},
        {"INTERNAL_CALL_Internal_OverlapPoint", BindingFunction(&OverlapPoint)},
        {"INTERNAL_CALL_Internal_OverlapPointAll", BindingFunction(&OverlapPointAll)},
        {"INTERNAL_CALL_Internal_OverlapPointNonAlloc", BindingFunction(&OverlapPointNonAlloc)},
        {"INTERNAL_CALL_Internal_OverlapCircle", BindingFunction(&OverlapCircle)},
        {"INTERNAL_CALL_Internal_OverlapCircleAll", BindingFunction(&OverlapCircleAll)},
        {"INTERNAL_CALL_Internal_OverlapCircleNonAlloc", BindingFunction(&OverlapCircleNonAlloc)},
        {"INTERNAL_CALL_Internal_OverlapBox", BindingFunction(&OverlapBox)},
        {"INTERNAL_CALL_Internal_OverlapBoxAll", BindingFunction(&OverlapBoxAll)},
        {"INTERNAL_CALL_Internal_OverlapBoxNonAlloc", BindingFunction(&OverlapBoxNonAlloc)},
        {"INTERNAL_CALL_Internal_OverlapArea", BindingFunction(&OverlapArea)},
        {"INTERNAL_CALL_Internal_OverlapAreaAll", BindingFunction(&OverlapAreaAll)},
        {"INTERNAL_CALL_Internal_OverlapAreaNonAlloc", BindingFunction(&OverlapAreaNonAlloc)},
        {"INTERNAL_CALL_Internal_OverlapCapsule", BindingFunction(&OverlapCapsule)},
        {"INTERNAL_CALL_Internal_OverlapCapsuleAll", BindingFunction(&OverlapCapsuleAll)},
        {"INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc", BindingFunction(&OverlapCapsuleNonAlloc)},

        {"IgnoreLayerCollision", BindingFunction(&IgnoreLayerCollision)},
        {"GetIgnoreLayerCollision", BindingFunction(&GetIgnoreLayerCollision)},
        {"SetLayerCollisionMask", BindingFunction(&SetLayerCollisionMask)},
        {"GetLayerCollisionMask", BindingFunction(&GetLayerCollisionMask)},
        {"IgnoreCollision", BindingFunction(&IgnoreCollision)},
        {"GetIgnoreCollision", BindingFunction(&GetIgnoreCollision)},
        {"IsTouching", BindingFunction(&IsTouching)},
        {"INTERNAL_CALL_Internal_IsTouching", BindingFunction(&IsTouchingFiltered)},
        {"INTERNAL_CALL_IsTouching", BindingFunction(&IsTouchingAnything)},
        {"IsTouchingLayers", BindingFunction(&IsTouchingLayers)},
        {"INTERNAL_CALL_GetColliderContacts", BindingFunction(&GetColliderContacts)},
        {"INTERNAL_CALL_GetRigidbodyContacts", BindingFunction(&GetRigidbodyContacts)},
        {"INTERNAL_CALL_GetColliderContactsCollidersOnly", BindingFunction(&GetColliderContactsCollidersOnly)},
        {"INTERNAL_CALL_GetRigidbodyContactsCollidersOnly", BindingFunction(&GetRigidbodyContactsCollidersOnly)},
        {"Distance", BindingFunction(&Distance)},
        {"INTERNAL_CALL_OverlapCollider", BindingFunction(&OverlapCollider)},
        {"GetColliderFromInstanceID", BindingFunction(&FromInstanceID<Collider2D>)},
        {"GetRigidbodyFromInstanceID", BindingFunction(&FromInstanceID<Rigidbody2D>)},
    };
    // The count is made up of 52 property accessors, 33 queries (11 kinds in three forms each) and
    // 18 remaining calls. A row added or lost stops the build here, but a misspelt name or a wrong
    // function does not, so those need checking by eye.
    static_assert(std::size(entries) == 103, "the Physics2D class has 103 calls");
    RegisterBindings("OrvexEngine.Physics2D", entries);
}

} // namespace

// Every 2D class in the scripts' class order.
void RegisterPhysics2DInternalCalls()
{
    // The module's entry points name just this one function, so a new 2D class has to be added to
    // this list for its calls to be registered.
    RegisterPhysics2DCalls();
    RegisterRigidbody2DInternalCalls();
    RegisterCollider2DInternalCalls();
    RegisterJoint2DInternalCalls();
    RegisterPhysicsMaterial2DInternalCalls();
    RegisterEffector2DInternalCalls();
}

namespace
{
ModuleEntryPoints Physics2DEntryPoints()
{
    // Three entry points are filled in and the others keep what ModuleEntryPoints starts them
    // with. Function addresses are stored and nothing is called yet, which matters because this
    // runs while static objects are still being set up, before the engine has started.
    ModuleEntryPoints entries;
    entries.initialize = &CreatePhysics2DManager;
    entries.cleanup = &DestroyPhysics2DManager;
    entries.registerInternalCalls = &RegisterPhysics2DInternalCalls;
    return entries;
}

// The constructor of this object does the work, by announcing the module during static
// initialisation. Nothing reads the variable afterwards, yet removing it would leave the module,
// its manager and its script calls unknown to the registry.
const ModuleRegistration s_Physics2DModule(kModulePhysics2D, Physics2DEntryPoints());
} // namespace
