// The internal calls of OrvexEngine.CullingGroup (its own core group): the
// managed group owns a native CullingGroup (Runtime/RenderLoops/
// CullingGroup.h) through its first field, from Init (its constructor) to
// Dispose. The sphere array is read in place: the group keeps a strong
// handle on it and the address of its first element (the runtime's array
// layout). Every call but Init raises NullReferenceException "GetRef" for a
// group already disposed. Main thread; FinalizerFailure runs on the
// finaliser thread and only queues the native group for the main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/RenderLoops/CullingGroup.h"

namespace
{
// Bytes per element of the managed sphere array. SetBoundingSpheres reads the elements as
// Vector4f, so both layouts must agree: at 16 bytes, element 3 starts at byte 48.
constexpr int kBoundingSphereSize = 16;

// A null result means the exception has already been raised, so callers must return at once with a
// neutral value and not touch the group.
CullingGroup* GroupOf(MonoObject* self)
{
    return Bindings::GetOwnedRef<CullingGroup>(self);
}

// Resolves the wrapper through its instance ID instead of using a pointer stored in it. The
// dynamic_cast turns an object of another type into null, and a failed lookup stays null, so
// callers pass on either a real T or null.
template<class T>
T* EngineObjectOf(MonoObject* wrapper)
{
    return dynamic_cast<T*>(InstanceIDToObject(Scripting::GetInstanceIDFromWrapper(wrapper)));
}

void Init(MonoObject* self)
{
    CullingGroup* group = ORVEX_NEW_ALIGNED(CullingGroup, kMemCulling, 16);
    group->SetScriptObject(self);
    // The wrapper gets the address last, once the group already knows its script object. From here
    // on the wrapper owns the group, until Dispose or FinalizerFailure clears the field.
    Scripting::SetCachedNativePointer(self, group);
}

void Dispose(MonoObject* self)
{
    CullingGroup* group = static_cast<CullingGroup*>(Bindings::GetNativePointer(self));
    // Cleared before the delete, so the wrapper never holds the address of a freed group. A second
    // Dispose then reads null and deletes nothing.
    Scripting::SetCachedNativePointer(self, nullptr);
    if (group != nullptr)
        ORVEX_DELETE(group, kMemCulling);
}

// The error is logged on every run, even if no group is attached. The group is detached first and
// then queued rather than deleted here, because the main thread may still be working with it.
void FinalizerFailure(MonoObject* self)
{
    ORVEX_ERROR("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
                "likely result in a crash.");
    CullingGroup* group = static_cast<CullingGroup*>(Bindings::GetNativePointer(self));
    Scripting::SetCachedNativePointer(self, nullptr);
    if (group != nullptr)
        GetCullingGroupManager().QueueDestroy(group);
}

bool GetEnabled(MonoObject* self)
{
    CullingGroup* group = GroupOf(self);
    return group != nullptr && group->GetEnabled();
}

void SetEnabled(MonoObject* self, bool enabled)
{
    if (CullingGroup* group = GroupOf(self))
        group->SetEnabled(enabled);
}

MonoObject* GetTargetCamera(MonoObject* self)
{
    CullingGroup* group = GroupOf(self);
    return group != nullptr ? Scripting::ScriptingWrapperFor(group->GetTargetCamera()) : nullptr;
}

// A wrapper that does not resolve to a Camera reaches the group as null, not as an error.
void SetTargetCamera(MonoObject* self, MonoObject* camera)
{
    if (CullingGroup* group = GroupOf(self))
        group->SetTargetCamera(EngineObjectOf<Camera>(camera));
}

void SetBoundingSpheres(MonoObject* self, MonoArray* array)
{
    CullingGroup* group = GroupOf(self);
    if (group == nullptr)
        return;
    const uintptr_t length = Scripting::GetArrayLength(array);
    Vector4f* spheres = array != nullptr
                            ? reinterpret_cast<Vector4f*>(Scripting::GetArrayElementPtr(array, 0, kBoundingSphereSize))
                            : nullptr;
    // The clamp keeps the cast from going negative: a length of 3,000,000,000 becomes
    // 2,147,483,647 instead of -1,294,967,296.
    const int32_t count = length > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(length);
    // The array object goes along with the element address because the group goes on reading that
    // memory after this call returns, and needs the object to keep it alive. A null array passes
    // null for both.
    group->SetBoundingSpheres(reinterpret_cast<MonoObject*>(array), spheres, count);
}

void SetBoundingSphereCount(MonoObject* self, int32_t count)
{
    if (CullingGroup* group = GroupOf(self))
        group->SetBoundingSphereCount(count);
}

void EraseSwapBack(MonoObject* self, int32_t index)
{
    if (CullingGroup* group = GroupOf(self))
        group->EraseSwapBack(index);
}

// Returns what the group's query returns, or 0 when the group is gone, firstIndex is negative or
// the result array is empty. Only the first two raise an exception.
int32_t QueryIndices(MonoObject* self, bool visible, int32_t distanceIndex, int32_t options, MonoArray* result,
                     int32_t firstIndex)
{
    CullingGroup* group = GroupOf(self);
    if (group == nullptr)
        return 0;
    // Tested before the array is looked at, so a negative start raises even with a null or empty
    // result.
    if (firstIndex < 0)
    {
        Scripting::RaiseOutOfRangeException("firstIndex must not be negative.");
        return 0;
    }
    // These defaults are what a null result array sends to the group: no output and length 0. An
    // empty array would look just the same, which is why it returns early below.
    int32_t* out = nullptr;
    int32_t length = 0;
    if (result != nullptr)
    {
        const uintptr_t managedLength = Scripting::GetArrayLength(result);
        length = managedLength > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(managedLength);
        out = length > 0 ? reinterpret_cast<int32_t*>(Scripting::GetArrayElementPtr(result, 0, sizeof(int32_t)))
                         : nullptr;
        if (out == nullptr)
        {
            // An empty result array scans nothing.
            return 0;
        }
    }
    return group->QueryIndices(visible, distanceIndex, options, out, firstIndex, length);
}

// Accepts 0 up to the count minus one: with 5 spheres, 4 passes while 5 and -1 raise. With no
// spheres every index raises. The false result lets callers stop in the same && chain.
bool CheckSphereIndex(const CullingGroup& group, int32_t index)
{
    if (index < 0 || index >= group.GetBoundingSphereCount())
    {
        Scripting::RaiseOutOfRangeException("Sphere index is out of range.");
        return false;
    }
    return true;
}

// The order of the terms matters: the group must exist before it is dereferenced, and the index
// must pass before the group is asked.
bool IsVisible(MonoObject* self, int32_t index)
{
    CullingGroup* group = GroupOf(self);
    return group != nullptr && CheckSphereIndex(*group, index) && group->IsVisible(index);
}

// The && binds tighter than the ?:, so both tests guard the query. A 0 from a failed test comes
// with an exception already raised; otherwise it is the group's own answer.
int32_t GetDistance(MonoObject* self, int32_t index)
{
    CullingGroup* group = GroupOf(self);
    return group != nullptr && CheckSphereIndex(*group, index) ? group->GetDistance(index) : 0;
}

void SetBoundingDistances(MonoObject* self, MonoArray* distances)
{
    CullingGroup* group = GroupOf(self);
    if (group == nullptr)
        return;
    const uintptr_t length = Scripting::GetArrayLength(distances);
    const float* values =
        length > 0 ? reinterpret_cast<const float*>(Scripting::GetArrayElementPtr(distances, 0, sizeof(float)))
                   : nullptr;
    // More than the maximum is refused by the group; a longer length only
    // needs to stay above it.
    const int32_t count = length > uintptr_t(kMaxCullingGroupDistances + 1) ? kMaxCullingGroupDistances + 1
                                                                            : int32_t(length);
    // An empty array arrives as null with count 0. Without the cap above, a length of
    // 4,294,967,296 would be cut to 0 by the cast and pass for an empty array instead of being
    // refused.
    group->SetBoundingDistances(values, count);
}

void SetDistanceReferencePointVector(MonoObject* self, const Vector3f* point)
{
    if (CullingGroup* group = GroupOf(self))
        group->SetDistanceReferencePoint(Bindings::ReadStruct(point));
}

void SetDistanceReferenceTransform(MonoObject* self, MonoObject* transform)
{
    if (CullingGroup* group = GroupOf(self))
        group->SetDistanceReferenceTransform(EngineObjectOf<Transform>(transform));
}

// Entry i here belongs to entry i of the function table, and both end with null. The last two
// names are the two forms of the reference point call: the prefixed one takes a vector by address,
// the plain one a Transform.
const char* const kCullingGroupCallNames[] = {
    "OrvexEngine.CullingGroup::Init",
    "OrvexEngine.CullingGroup::Dispose",
    "OrvexEngine.CullingGroup::FinalizerFailure",
    "OrvexEngine.CullingGroup::get_enabled",
    "OrvexEngine.CullingGroup::set_enabled",
    "OrvexEngine.CullingGroup::get_targetCamera",
    "OrvexEngine.CullingGroup::set_targetCamera",
    "OrvexEngine.CullingGroup::SetBoundingSpheres",
    "OrvexEngine.CullingGroup::SetBoundingSphereCount",
    "OrvexEngine.CullingGroup::EraseSwapBack",
    "OrvexEngine.CullingGroup::QueryIndices",
    "OrvexEngine.CullingGroup::IsVisible",
    "OrvexEngine.CullingGroup::GetDistance",
    "OrvexEngine.CullingGroup::SetBoundingDistances",
    "OrvexEngine.CullingGroup::INTERNAL_CALL_SetDistanceReferencePoint",
    "OrvexEngine.CullingGroup::SetDistanceReferencePoint",
    nullptr,
};
// The casts drop the signatures, so two swapped rows would still compile and scripts would reach
// the wrong function. Add or move a row in both tables together.
const void* const kCullingGroupCallFunctions[] = {
    reinterpret_cast<const void*>(&Init),
    reinterpret_cast<const void*>(&Dispose),
    reinterpret_cast<const void*>(&FinalizerFailure),
    reinterpret_cast<const void*>(&GetEnabled),
    reinterpret_cast<const void*>(&SetEnabled),
    reinterpret_cast<const void*>(&GetTargetCamera),
    reinterpret_cast<const void*>(&SetTargetCamera),
    reinterpret_cast<const void*>(&SetBoundingSpheres),
    reinterpret_cast<const void*>(&SetBoundingSphereCount),
    reinterpret_cast<const void*>(&EraseSwapBack),
    reinterpret_cast<const void*>(&QueryIndices),
    reinterpret_cast<const void*>(&IsVisible),
    reinterpret_cast<const void*>(&GetDistance),
    reinterpret_cast<const void*>(&SetBoundingDistances),
    reinterpret_cast<const void*>(&SetDistanceReferencePointVector),
    reinterpret_cast<const void*>(&SetDistanceReferenceTransform),
    nullptr,
};
// Compares sizes only: 16 calls plus the null make 17 pointers on each side. It catches a row
// missing from one table, not rows in a different order.
static_assert(sizeof(kCullingGroupCallNames) == sizeof(kCullingGroupCallFunctions), "one function per name");

void RegisterCullingGroupBindings()
{
    RegisterInternalCallTable(InternalCallTable{kCullingGroupCallNames, kCullingGroupCallFunctions});
}

const CoreInternalCallRegistration s_CullingGroup(kCallsCullingGroup, RegisterCullingGroupBindings);
} // namespace
