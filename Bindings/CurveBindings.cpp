// The internal calls of OrvexEngine.AnimationCurve (in the math group): the
// managed curve owns a native AnimationCurve (Runtime/Core/Math/
// AnimationCurve.h) through its first field, from Init (its constructors,
// which the script-field serializer runs too) to Cleanup (its finalizer).
// Keys cross as 16-byte records, read through CopyArrayArgument. A negative
// key index raises before the curve is looked at, an index past the last key
// after. Main thread, but for Cleanup, which the finalizer thread runs.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
static_assert(sizeof(Keyframe) == 16, "the managed Keyframe layout");

AnimationCurve* CurveOf(MonoObject* self)
{
    return Bindings::GetOwnedRef<AnimationCurve>(self);
}

void RaiseIndex(const char* operation)
{
    Scripting::RaiseManagedException("System", "IndexOutOfRangeException", "%s", operation);
}

// The curve when `index` names one of its keys; otherwise raises and
// answers null.
AnimationCurve* CurveWithKey(MonoObject* self, int32_t index, const char* operation)
{
    if (index < 0)
    {
        RaiseIndex(operation);
        return nullptr;
    }
    AnimationCurve* curve = CurveOf(self);
    if (curve == nullptr)
        return nullptr;
    if (index >= curve->GetKeyCount())
    {
        RaiseIndex(operation);
        return nullptr;
    }
    return curve;
}

void AssignKeys(AnimationCurve& curve, MonoArray* keys)
{
    dynamic_array<Keyframe> copied(kMemTempAlloc);
    Bindings::CopyArrayArgument(keys, copied);
    curve.Assign(copied.begin(), copied.end());
}

// A null array leaves the new curve empty.
void Init(MonoObject* self, MonoArray* keys)
{
    AnimationCurve* curve = ORVEX_NEW(AnimationCurve, kMemMono);
    Scripting::SetCachedNativePointer(self, curve);
    AssignKeys(*curve, keys);
}

void Cleanup(MonoObject* self)
{
    AnimationCurve* curve = static_cast<AnimationCurve*>(Bindings::GetNativePointer(self));
    if (curve == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    ORVEX_DELETE(curve, kMemMono);
}

// A null array empties the curve.
void SetKeys(MonoObject* self, MonoArray* keys)
{
    if (AnimationCurve* curve = CurveOf(self))
        AssignKeys(*curve, keys);
}

float Evaluate(MonoObject* self, float time)
{
    AnimationCurve* curve = CurveOf(self);
    return curve != nullptr ? curve->Evaluate(time) : 0.0f;
}

int32_t AddKey(MonoObject* self, float time, float value)
{
    AnimationCurve* curve = CurveOf(self);
    return curve != nullptr ? curve->AddKeySmooth(time, value) : -1;
}

int32_t AddKeyInternal(MonoObject* self, const Keyframe* key)
{
    AnimationCurve* curve = CurveOf(self);
    return curve != nullptr ? curve->AddKey(Bindings::ReadStruct(key)) : -1;
}

int32_t MoveKey(MonoObject* self, int32_t index, const Keyframe* key)
{
    AnimationCurve* curve = CurveWithKey(self, index, "MoveKey");
    return curve != nullptr ? curve->MoveKey(index, Bindings::ReadStruct(key)) : -1;
}

void RemoveKey(MonoObject* self, int32_t index)
{
    if (AnimationCurve* curve = CurveWithKey(self, index, "RemoveKey"))
        curve->RemoveKeys(index, index + 1);
}

int32_t GetLength(MonoObject* self)
{
    AnimationCurve* curve = CurveOf(self);
    return curve != nullptr ? curve->GetKeyCount() : 0;
}

void GetKey(MonoObject* self, int32_t index, Keyframe* out)
{
    if (AnimationCurve* curve = CurveWithKey(self, index, "GetKey"))
        Bindings::WriteStruct(curve->GetKey(index), out);
}

MonoArray* GetKeys(MonoObject* self)
{
    AnimationCurve* curve = CurveOf(self);
    if (curve == nullptr)
        return nullptr;
    return Bindings::NewValueArray(Scripting::FindEngineClass("Keyframe"), curve->m_Curve.data(),
                                   uintptr_t(curve->m_Curve.size()));
}

void SmoothTangents(MonoObject* self, int32_t index, float weight)
{
    if (AnimationCurve* curve = CurveWithKey(self, index, "SmoothTangents"))
        SmoothKeyTangent(*curve, index, weight);
}

int32_t GetPreWrapMode(MonoObject* self)
{
    AnimationCurve* curve = CurveOf(self);
    return curve != nullptr ? curve->GetPreWrapMode() : 0;
}

void SetPreWrapMode(MonoObject* self, int32_t mode)
{
    if (AnimationCurve* curve = CurveOf(self))
        curve->SetPreWrapMode(mode);
}

int32_t GetPostWrapMode(MonoObject* self)
{
    AnimationCurve* curve = CurveOf(self);
    return curve != nullptr ? curve->GetPostWrapMode() : 0;
}

void SetPostWrapMode(MonoObject* self, int32_t mode)
{
    if (AnimationCurve* curve = CurveOf(self))
        curve->SetPostWrapMode(mode);
}

const char* const kCurveCallNames[] = {
    "OrvexEngine.AnimationCurve::Init",
    "OrvexEngine.AnimationCurve::Cleanup",
    "OrvexEngine.AnimationCurve::SetKeys",
    "OrvexEngine.AnimationCurve::Evaluate",
    "OrvexEngine.AnimationCurve::AddKey",
    "OrvexEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal",
    "OrvexEngine.AnimationCurve::INTERNAL_CALL_MoveKey",
    "OrvexEngine.AnimationCurve::RemoveKey",
    "OrvexEngine.AnimationCurve::get_length",
    "OrvexEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal",
    "OrvexEngine.AnimationCurve::GetKeys",
    "OrvexEngine.AnimationCurve::SmoothTangents",
    "OrvexEngine.AnimationCurve::get_preWrapMode",
    "OrvexEngine.AnimationCurve::set_preWrapMode",
    "OrvexEngine.AnimationCurve::get_postWrapMode",
    "OrvexEngine.AnimationCurve::set_postWrapMode",
    nullptr,
};
const void* const kCurveCallFunctions[] = {
    reinterpret_cast<const void*>(&Init),
    reinterpret_cast<const void*>(&Cleanup),
    reinterpret_cast<const void*>(&SetKeys),
    reinterpret_cast<const void*>(&Evaluate),
    reinterpret_cast<const void*>(&AddKey),
    reinterpret_cast<const void*>(&AddKeyInternal),
    reinterpret_cast<const void*>(&MoveKey),
    reinterpret_cast<const void*>(&RemoveKey),
    reinterpret_cast<const void*>(&GetLength),
    reinterpret_cast<const void*>(&GetKey),
    reinterpret_cast<const void*>(&GetKeys),
    reinterpret_cast<const void*>(&SmoothTangents),
    reinterpret_cast<const void*>(&GetPreWrapMode),
    reinterpret_cast<const void*>(&SetPreWrapMode),
    reinterpret_cast<const void*>(&GetPostWrapMode),
    reinterpret_cast<const void*>(&SetPostWrapMode),
    nullptr,
};
static_assert(sizeof(kCurveCallNames) == sizeof(kCurveCallFunctions), "one function per name");

void RegisterAnimationCurveBindings()
{
    RegisterInternalCallTable(InternalCallTable{kCurveCallNames, kCurveCallFunctions});
}

const CoreInternalCallRegistration s_AnimationCurve(kCallsMath, RegisterAnimationCurveBindings, "AnimationCurve");
} // namespace
