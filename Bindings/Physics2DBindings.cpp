// The 2D physics module's registration and the query calls of
// OrvexEngine.Physics2D: rays, lines and the point, circle and box overlaps
// in their single and array-filling forms. Its initialise makes the manager
// (the 2D module interface) and its clean-up frees it. The 2D classes
// register through their own declarations, and the world comes up with the
// 2D settings' class (Runtime/Physics2D).
//
// A hit goes to scripts field by field, with the collider's wrapper in the
// last field; the native record (an engine pointer there) is never copied
// as a whole.
//
// Threading: main thread.

#include <algorithm>
#include <cstdint>

#include "Bindings/Effector2DBindings.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Joint2DBindings.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// The scripts' hit: the native fields with the collider's wrapper last.
struct ScriptRaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    MonoObject* collider;
};

MonoObject* WrapperOf(Collider2D* collider)
{
    return collider != nullptr ? Scripting::ScriptingWrapperFor(collider) : nullptr;
}

void ToScript(const RaycastHit2D& hit, ScriptRaycastHit2D& out)
{
    out.centroid = hit.centroid;
    out.point = hit.point;
    out.normal = hit.normal;
    out.distance = hit.distance;
    out.fraction = hit.fraction;
    out.collider = WrapperOf(hit.collider);
}

// The single form writes the caller's hit only when one was found.
void Raycast(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter,
             ScriptRaycastHit2D* out)
{
    RaycastHit2D hit;
    if (Physics2D::Raycast(*origin, *direction, distance, *filter, nullptr, false, &hit, 1) == 1)
        ToScript(hit, *out);
}

void Linecast(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, ScriptRaycastHit2D* out)
{
    RaycastHit2D hit;
    if (Physics2D::Linecast(*start, *end, *filter, nullptr, false, &hit, 1) == 1)
        ToScript(hit, *out);
}

int32_t RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter,
                        MonoArray* results)
{
    if (results == nullptr)
    {
        Scripting::RaiseArgumentNullException("results");
        return 0;
    }
    const int32_t capacity = int32_t(Scripting::GetArrayLength(results));
    RaycastHits2D hits(kMemTempAlloc);
    Physics2D::RaycastAll(*origin, *direction, distance, *filter, nullptr, false, hits);
    const int32_t count = std::min<int32_t>(capacity, int32_t(hits.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        ToScript(hits[i], *reinterpret_cast<ScriptRaycastHit2D*>(
                              Scripting::GetArrayElementPtr(results, uintptr_t(i), sizeof(ScriptRaycastHit2D))));
    }
    return count;
}

// The first min(found, length) colliders into the script's array.
int32_t FillColliders(const Colliders2D& found, MonoArray* results)
{
    const int32_t count = std::min<int32_t>(int32_t(Scripting::GetArrayLength(results)), int32_t(found.size()));
    for (int32_t i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(results, uintptr_t(i), WrapperOf(found[i]));
    return count;
}

MonoObject* OverlapPoint(const Vector2f* point, const QueryFilter2D* filter)
{
    return WrapperOf(Physics2D::OverlapPoint(*point, *filter, nullptr));
}

int32_t OverlapPointNonAlloc(const Vector2f* point, const QueryFilter2D* filter, MonoArray* results)
{
    if (results == nullptr)
    {
        Scripting::RaiseArgumentNullException("results");
        return 0;
    }
    Colliders2D found(kMemTempAlloc);
    Physics2D::OverlapPointAll(*point, *filter, nullptr, found);
    return FillColliders(found, results);
}

MonoObject* OverlapCircle(const Vector2f* point, float radius, const QueryFilter2D* filter)
{
    return WrapperOf(Physics2D::OverlapCircle(*point, radius, *filter, nullptr));
}

int32_t OverlapCircleNonAlloc(const Vector2f* point, float radius, const QueryFilter2D* filter, MonoArray* results)
{
    if (results == nullptr)
    {
        Scripting::RaiseArgumentNullException("results");
        return 0;
    }
    Colliders2D found(kMemTempAlloc);
    Physics2D::OverlapCircleAll(*point, radius, *filter, nullptr, found);
    return FillColliders(found, results);
}

MonoObject* OverlapBox(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter)
{
    return WrapperOf(Physics2D::OverlapBox(*point, *size, angle, *filter, nullptr));
}

void RegisterPhysics2DInternalCalls()
{
    const BindingEntry entries[] = {
        {"INTERNAL_CALL_Internal_Raycast", BindingFunction(&Raycast)},
        {"INTERNAL_CALL_Internal_RaycastNonAlloc", BindingFunction(&RaycastNonAlloc)},
        {"INTERNAL_CALL_Internal_Linecast", BindingFunction(&Linecast)},
        {"INTERNAL_CALL_Internal_OverlapPoint", BindingFunction(&OverlapPoint)},
        {"INTERNAL_CALL_Internal_OverlapPointNonAlloc", BindingFunction(&OverlapPointNonAlloc)},
        {"INTERNAL_CALL_Internal_OverlapCircle", BindingFunction(&OverlapCircle)},
        {"INTERNAL_CALL_Internal_OverlapCircleNonAlloc", BindingFunction(&OverlapCircleNonAlloc)},
        {"INTERNAL_CALL_Internal_OverlapBox", BindingFunction(&OverlapBox)},
    };
    RegisterBindings("OrvexEngine.Physics2D", entries);
    RegisterJoint2DInternalCalls();
    RegisterEffector2DInternalCalls();
}

ModuleEntryPoints Physics2DEntryPoints()
{
    ModuleEntryPoints entries;
    entries.initialize = &CreatePhysics2DManager;
    entries.cleanup = &DestroyPhysics2DManager;
    entries.registerInternalCalls = &RegisterPhysics2DInternalCalls;
    return entries;
}

const ModuleRegistration s_Physics2DModule(kModulePhysics2D, Physics2DEntryPoints());
} // namespace
