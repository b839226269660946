// The internal calls of OrvexEngine.Transform (its core group): the pose in
// local and world space, the conversions between the two, parent, children
// and sibling order, the change flag and the hierarchy's capacity, each over
// the Transform operation of the object model. LookAt is worked out here:
// the look rotation, or for a direction along the up vector the turn from
// the forward axis, or no change for a direction of no length.
// `get_childCount` (the child count) is bound beside the group's calls.
// Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingFunction;

// The sibling index that SetSiblingIndex takes for the last place.
constexpr int kLastSiblingIndex = 2147483647;

// Scripts receive wrappers, never native pointers, so every call here that returns a transform
// ends in this function. GetParent and Find may pass it null.
MonoObject* WrapperOf(Transform* transform)
{
    return Scripting::ScriptingWrapperFor(transform);
}

// A Transform argument; null for a null wrapper or a destroyed object.
Transform* TransformArgument(MonoObject* wrapper)
{
    // Raises no exception, unlike GetRef, because a null parent is a valid argument: it makes the
    // transform a root.
    return static_cast<Transform*>(Bindings::GetNativePointer(wrapper));
}

// --- Pose ---------------------------------------------------------------------

template<Vector3f (Transform::*Get)() const>
void GetVector(MonoObject* self, Vector3f* value)
{
    // For a missing transform GetRef raises the exception and value stays unwritten. The getter is
    // a template argument, so each Transform getter yields its own plain function for the table
    // below.
    if (Transform* transform = GetRef<Transform>(self))
        WriteStruct((transform->*Get)(), value);
}

// The vector arrives by pointer and is read only once the transform is known to exist.
template<void (Transform::*Set)(const Vector3f&)>
void SetVector(MonoObject* self, const Vector3f* value)
{
    if (Transform* transform = GetRef<Transform>(self))
        (transform->*Set)(ReadStruct(value));
}

template<Quaternionf (Transform::*Get)() const>
void GetQuaternion(MonoObject* self, Quaternionf* value)
{
    if (Transform* transform = GetRef<Transform>(self))
        WriteStruct((transform->*Get)(), value);
}

template<void (Transform::*Set)(const Quaternionf&)>
void SetQuaternion(MonoObject* self, const Quaternionf* value)
{
    if (Transform* transform = GetRef<Transform>(self))
        (transform->*Set)(ReadStruct(value));
}

// Serves both matrix directions; which one is returned is settled in the function table.
template<Matrix4x4f (Transform::*Get)() const>
void GetMatrix(MonoObject* self, Matrix4x4f* value)
{
    if (Transform* transform = GetRef<Transform>(self))
        WriteStruct((transform->*Get)(), value);
}

// The order number comes before the result here but after the angles in the setter. Each signature
// has to follow its managed declaration, so the two should not be made alike on this side only.
void GetLocalEulerAngles(MonoObject* self, int32_t order, Vector3f* value)
{
    if (Transform* transform = GetRef<Transform>(self))
        WriteStruct(transform->GetLocalEulerAngles(order), value);
}

void SetLocalEulerAngles(MonoObject* self, const Vector3f* degrees, int32_t order)
{
    // Angles are in degrees, while the RotateAround calls take radians.
    if (Transform* transform = GetRef<Transform>(self))
        transform->SetLocalEulerAngles(ReadStruct(degrees), order);
}

void SetPositionAndRotation(MonoObject* self, const Vector3f* position, const Quaternionf* rotation)
{
    // Both values go to the transform in one operation, not through SetPosition and then
    // SetRotation.
    if (Transform* transform = GetRef<Transform>(self))
        transform->SetPositionAndRotation(ReadStruct(position), ReadStruct(rotation));
}

// The conversions between local and world space: in, then the result.
template<Vector3f (Transform::*Convert)(const Vector3f&) const>
void ConvertVector(MonoObject* self, const Vector3f* in, Vector3f* result)
{
    // The input is read and the conversion finished before result is written, so in and result may
    // point to the same vector.
    if (Transform* transform = GetRef<Transform>(self))
        WriteStruct((transform->*Convert)(ReadStruct(in)), result);
}

// Angles in radians.
template<void (Transform::*Rotate)(const Vector3f&, float)>
void RotateAround(MonoObject* self, const Vector3f* axis, float radians)
{
    // The axis is handed on as given, without being normalised here. World and local rotation
    // differ only in the member function chosen in the table.
    if (Transform* transform = GetRef<Transform>(self))
        (transform->*Rotate)(ReadStruct(axis), radians);
}

// Tries the look rotation first, which honours worldUp, and falls back to a plain turn of the
// forward axis when that has no solution. Target and up are both in world space, as is the
// rotation that gets set.
void LookAt(MonoObject* self, const Vector3f* worldTarget, const Vector3f* worldUp)
{
    Transform* transform = GetRef<Transform>(self);
    if (transform == nullptr)
        return;
    // Points from the transform to the target and is not normalised, so its length still tells
    // whether the target lies on the transform itself.
    const Vector3f direction = ReadStruct(worldTarget) - transform->GetPosition();
    Quaternionf rotation = Quaternionf::Identity();
    // With the transform at the origin, a target of (0, 5, 0) and an up of (0, 1, 0), the
    // direction runs along up and leaves no sideways axis to build a rotation from, so this
    // answers false.
    if (LookRotationToQuaternion(direction, ReadStruct(worldUp), rotation))
    {
        transform->SetRotation(rotation);
        return;
    }
    // Separates the two reasons for a false answer: a direction along up still has a length and
    // can be looked at, a target at the transform's own place cannot.
    const float length = Magnitude(direction);
    // The limit also keeps the division away from zero. For the direction (0, 5, 0) the length is
    // 5, the unit direction (0, 1, 0), and the result a quarter turn about the X axis that takes
    // (0, 0, 1) there; worldUp has no say in the roll. At or below the limit the old rotation
    // stays.
    if (length > 1e-5f)
        transform->SetRotation(QuaternionFromMatrix3x3(FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), direction / length)));
}

// --- Parent and children --------------------------------------------------------

MonoObject* GetParent(MonoObject* self)
{
    Transform* transform = GetRef<Transform>(self);
    // A transform without a parent has a null parent, so a null result does not by itself mean
    // failure.
    return transform != nullptr ? WrapperOf(transform->GetParent()) : nullptr;
}

// The body of the parent property's setter; it does the same as SetParent with worldPositionStays
// true.
void SetParentKeepingWorldPose(MonoObject* self, MonoObject* parent)
{
    if (Transform* transform = GetRef<Transform>(self))
        transform->SetParent(TransformArgument(parent), kTransformKeepWorldPose);
}

void SetParent(MonoObject* self, MonoObject* parent, bool worldPositionStays)
{
    // The flag picks what survives the move. Keeping the world pose means the local values are
    // worked out anew under the new parent; keeping the local pose lets the object move in the
    // world. Whether the change was accepted is not reported to the script.
    if (Transform* transform = GetRef<Transform>(self))
        transform->SetParent(TransformArgument(parent),
                             worldPositionStays ? kTransformKeepWorldPose : kTransformKeepLocalPose);
}

// Takes child 0 again and again, because each successful detach shortens the list and moves the
// next child to the front: three children take three passes, all at index 0. Counting an index
// upwards would skip every second child. The children keep their world pose.
void DetachChildren(MonoObject* self)
{
    Transform* transform = GetRef<Transform>(self);
    if (transform == nullptr)
        return;
    // A refused detach leaves the child in place: stop rather than retry it.
    while (transform->GetChildrenCount() != 0)
        if (!transform->GetChild(0)->SetParent(nullptr, kTransformKeepWorldPose))
            break;
}

MonoObject* GetRoot(MonoObject* self)
{
    Transform* transform = GetRef<Transform>(self);
    // GetRoot returns a reference, so there is no null case as there is with GetParent.
    return transform != nullptr ? WrapperOf(&transform->GetRoot()) : nullptr;
}

int32_t GetChildCount(MonoObject* self)
{
    Transform* transform = GetRef<Transform>(self);
    return transform != nullptr ? int32_t(transform->GetChildrenCount()) : 0;
}

MonoObject* GetChild(MonoObject* self, int32_t index)
{
    Transform* transform = GetRef<Transform>(self);
    if (transform == nullptr)
        return nullptr;
    // The sign is tested before the cast, which would turn -1 into 4294967295. With three
    // children, 0 to 2 pass and 3 raises the exception; with none, every index does.
    if (index < 0 || uint32_t(index) >= transform->GetChildrenCount())
    {
        Scripting::RaiseOrvexException("Transform child out of bounds");
        return nullptr;
    }
    return WrapperOf(transform->GetChild(uint32_t(index)));
}

MonoObject* Find(MonoObject* self, MonoString* path)
{
    Transform* transform = GetRef<Transform>(self);
    if (transform == nullptr)
        return nullptr;
    // Holds the converted path for as long as Find uses it; the pointer from c_str must not
    // outlive this object.
    const Bindings::StringArgument text(path);
    // An unsuccessful search gives a null transform, which is passed on without an exception.
    return WrapperOf(transform->Find(text.c_str(), false));
}

bool IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform* transform = GetRef<Transform>(self);
    if (transform == nullptr)
        return false;
    // The parent goes through GetRef, not TransformArgument, so a null or destroyed parent raises
    // NullReferenceException instead of just answering false.
    Transform* ancestor = GetRef<Transform>(parent);
    return ancestor != nullptr && transform->IsChildOf(*ancestor);
}

void SetAsFirstSibling(MonoObject* self)
{
    if (Transform* transform = GetRef<Transform>(self))
        transform->SetSiblingIndex(0, true);
}

void SetAsLastSibling(MonoObject* self)
{
    // Passing the largest int saves asking the parent how many children it has.
    if (Transform* transform = GetRef<Transform>(self))
        transform->SetSiblingIndex(kLastSiblingIndex, true);
}

void SetSiblingIndex(MonoObject* self, int32_t index)
{
    // The index is not checked against the number of siblings here.
    if (Transform* transform = GetRef<Transform>(self))
        transform->SetSiblingIndex(index, true);
}

int32_t GetSiblingIndex(MonoObject* self)
{
    Transform* transform = GetRef<Transform>(self);
    // 0 is also the index of a first sibling; for a missing transform the raised exception makes
    // the difference.
    return transform != nullptr ? transform->GetSiblingIndex() : 0;
}

// --- Change flag and hierarchy --------------------------------------------------

bool GetHasChanged(MonoObject* self)
{
    Transform* transform = GetRef<Transform>(self);
    // Reading does not reset the flag here; a script that wants to notice the next change clears
    // it through the setter.
    return transform != nullptr && transform->GetHasChanged();
}

void SetHasChanged(MonoObject* self, bool changed)
{
    if (Transform* transform = GetRef<Transform>(self))
        transform->SetHasChanged(changed);
}

int32_t GetHierarchyCapacity(MonoObject* self)
{
    Transform* transform = GetRef<Transform>(self);
    return transform != nullptr ? int32_t(transform->GetHierarchyCapacity()) : 0;
}

// The capacity may not fall below the number of transforms already in the hierarchy. With 10
// transforms, a request for 4 logs a warning and sets 10; a request for 64 is passed on unchanged.
void SetHierarchyCapacity(MonoObject* self, int32_t capacity)
{
    Transform* transform = GetRef<Transform>(self);
    if (transform == nullptr)
        return;
    // Converted to signed so that the comparison below is signed as well. Compared as unsigned, a
    // capacity of -1 would count as 4294967295 and slip past the test.
    const int32_t count = int32_t(transform->GetHierarchyCount());
    if (capacity < count)
    {
        // Logged before capacity is overwritten, so that the message shows the requested number
        // beside the one used.
        ORVEX_REPORT(kLogModeWarning, transform->GetInstanceID(),
                     "Changing desired transform hierarchy capacity (%i) to the current transform count (%i)",
                     capacity, count);
        capacity = count;
    }
    // After the adjustment capacity is at least the count, so no negative request reaches this
    // cast.
    transform->SetHierarchyCapacity(uint32_t(capacity));
}

int32_t GetHierarchyCount(MonoObject* self)
{
    Transform* transform = GetRef<Transform>(self);
    // Counts the transforms of the whole hierarchy, not only the children of this one; it is the
    // lower limit that SetHierarchyCapacity applies.
    return transform != nullptr ? int32_t(transform->GetHierarchyCount()) : 0;
}

// Neighbouring string literals are joined when compiling, so "SetParent" becomes
// "OrvexEngine.Transform::SetParent". This table needs full names, whereas RegisterBindings takes
// the class name separately.
#define ORVEX_TRANSFORM_CALL(name) "OrvexEngine.Transform::" name

// Paired by position with kTransformCallFunctions: entry n here names function n there. A new call
// must be inserted at the same place in both arrays, before the closing null, which marks the end
// because the table carries no length.
const char* const kTransformCallNames[] = {
    ORVEX_TRANSFORM_CALL("INTERNAL_get_position"),
    ORVEX_TRANSFORM_CALL("INTERNAL_set_position"),
    ORVEX_TRANSFORM_CALL("INTERNAL_get_localPosition"),
    ORVEX_TRANSFORM_CALL("INTERNAL_set_localPosition"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_GetLocalEulerAngles"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_SetLocalEulerAngles"),
    ORVEX_TRANSFORM_CALL("INTERNAL_get_rotation"),
    ORVEX_TRANSFORM_CALL("INTERNAL_set_rotation"),
    ORVEX_TRANSFORM_CALL("INTERNAL_get_localRotation"),
    ORVEX_TRANSFORM_CALL("INTERNAL_set_localRotation"),
    ORVEX_TRANSFORM_CALL("INTERNAL_get_localScale"),
    ORVEX_TRANSFORM_CALL("INTERNAL_set_localScale"),
    ORVEX_TRANSFORM_CALL("INTERNAL_get_lossyScale"),
    ORVEX_TRANSFORM_CALL("INTERNAL_get_worldToLocalMatrix"),
    ORVEX_TRANSFORM_CALL("INTERNAL_get_localToWorldMatrix"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_SetPositionAndRotation"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_TransformDirection"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_InverseTransformDirection"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_TransformVector"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_InverseTransformVector"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_TransformPoint"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_InverseTransformPoint"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_RotateAround"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_RotateAroundInternal"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_RotateAroundLocal"),
    ORVEX_TRANSFORM_CALL("INTERNAL_CALL_LookAt"),
    ORVEX_TRANSFORM_CALL("get_parentInternal"),
    ORVEX_TRANSFORM_CALL("set_parentInternal"),
    ORVEX_TRANSFORM_CALL("SetParent"),
    ORVEX_TRANSFORM_CALL("DetachChildren"),
    ORVEX_TRANSFORM_CALL("get_root"),
    ORVEX_TRANSFORM_CALL("get_childCount"),
    ORVEX_TRANSFORM_CALL("GetChild"),
    ORVEX_TRANSFORM_CALL("Find"),
    ORVEX_TRANSFORM_CALL("IsChildOf"),
    ORVEX_TRANSFORM_CALL("SetAsFirstSibling"),
    ORVEX_TRANSFORM_CALL("SetAsLastSibling"),
    ORVEX_TRANSFORM_CALL("SetSiblingIndex"),
    ORVEX_TRANSFORM_CALL("GetSiblingIndex"),
    ORVEX_TRANSFORM_CALL("get_hasChanged"),
    ORVEX_TRANSFORM_CALL("set_hasChanged"),
    ORVEX_TRANSFORM_CALL("get_hierarchyCapacity"),
    ORVEX_TRANSFORM_CALL("set_hierarchyCapacity"),
    ORVEX_TRANSFORM_CALL("get_hierarchyCount"),
    nullptr,
};

#undef ORVEX_TRANSFORM_CALL

// Follows the order of the names above exactly. RotateAroundWorldAxis stands here twice because
// INTERNAL_CALL_RotateAround and INTERNAL_CALL_RotateAroundInternal share it; removing the
// repeated line would shift every later function onto the wrong name.
const void* const kTransformCallFunctions[] = {
    BindingFunction(&GetVector<&Transform::GetPosition>),
    BindingFunction(&SetVector<&Transform::SetPosition>),
    BindingFunction(&GetVector<&Transform::GetLocalPosition>),
    BindingFunction(&SetVector<&Transform::SetLocalPosition>),
    BindingFunction(&GetLocalEulerAngles),
    BindingFunction(&SetLocalEulerAngles),
    BindingFunction(&GetQuaternion<&Transform::GetRotation>),
    BindingFunction(&SetQuaternion<&Transform::SetRotation>),
    BindingFunction(&GetQuaternion<&Transform::GetLocalRotation>),
    BindingFunction(&SetQuaternion<&Transform::SetLocalRotation>),
    BindingFunction(&GetVector<&Transform::GetLocalScale>),
    BindingFunction(&SetVector<&Transform::SetLocalScale>),
    BindingFunction(&GetVector<&Transform::GetLossyScale>),
    BindingFunction(&GetMatrix<&Transform::GetWorldToLocalMatrix>),
    BindingFunction(&GetMatrix<&Transform::GetLocalToWorldMatrix>),
    BindingFunction(&SetPositionAndRotation),
    BindingFunction(&ConvertVector<&Transform::TransformDirection>),
    BindingFunction(&ConvertVector<&Transform::InverseTransformDirection>),
    BindingFunction(&ConvertVector<&Transform::TransformVector>),
    BindingFunction(&ConvertVector<&Transform::InverseTransformVector>),
    BindingFunction(&ConvertVector<&Transform::TransformPoint>),
    BindingFunction(&ConvertVector<&Transform::InverseTransformPoint>),
    BindingFunction(&RotateAround<&Transform::RotateAroundWorldAxis>),
    BindingFunction(&RotateAround<&Transform::RotateAroundWorldAxis>),
    BindingFunction(&RotateAround<&Transform::RotateAroundLocalAxis>),
    BindingFunction(&LookAt),
    BindingFunction(&GetParent),
    BindingFunction(&SetParentKeepingWorldPose),
    BindingFunction(&SetParent),
    BindingFunction(&DetachChildren),
    BindingFunction(&GetRoot),
    BindingFunction(&GetChildCount),
    BindingFunction(&GetChild),
    BindingFunction(&Find),
    BindingFunction(&IsChildOf),
    BindingFunction(&SetAsFirstSibling),
    BindingFunction(&SetAsLastSibling),
    BindingFunction(&SetSiblingIndex),
    BindingFunction(&GetSiblingIndex),
    BindingFunction(&GetHasChanged),
    BindingFunction(&SetHasChanged),
    BindingFunction(&GetHierarchyCapacity),
    BindingFunction(&SetHierarchyCapacity),
    BindingFunction(&GetHierarchyCount),
    nullptr,
};
// Both arrays hold pointers of one size, so equal byte sizes mean equal numbers of entries. This
// catches a forgotten line but not two lines in the wrong order, which would bind a name to
// another call's function.
static_assert(sizeof(kTransformCallNames) == sizeof(kTransformCallFunctions), "one function per name");

void RegisterTransformBindings()
{
    // Only the addresses of the two arrays are handed over; being namespace constants, they last
    // as long as the program.
    RegisterInternalCallTable(InternalCallTable{kTransformCallNames, kTransformCallFunctions});
}

// Its construction at program start puts the function above into the transform group; the object
// is not used otherwise.
const CoreInternalCallRegistration s_Transform(kCallsTransform, RegisterTransformBindings);
} // namespace
