// The internal calls of OrvexEngine.RectTransform and
// OrvexEngine.DrivenRectTransformTracker (one core group): the rectangle and
// its layout values. A layout setter given the stored value (within the
// RectTransform's ULP tolerance) changes nothing and leaves the rectangle
// clean. Nothing drives a RectTransform in the player: the driving object is
// null, the driven properties 0, and their setters only check the object.
// Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingFunction;

// The rectangle is written only when self resolves to a native RectTransform; otherwise value
// keeps what the caller put there.
void GetRect(MonoObject* self, Rectf* value)
{
    if (RectTransform* rect = GetRef<RectTransform>(self))
        WriteStruct(rect->GetRect(), value);
}

// The getter is a template argument, so each property gets its own function with the plain (self,
// value) shape the table needs. It accepts only const getters that return a const Vector2f
// reference.
template<const Vector2f& (RectTransform::*Get)() const>
void GetLayoutValue(MonoObject* self, Vector2f* value)
{
    if (RectTransform* rect = GetRef<RectTransform>(self))
        WriteStruct((rect->*Get)(), value);
}

// The value is handed on without being compared here. The test against the stored value belongs to
// the RectTransform setter behind Set, so a setter added to the table must bring its own.
template<void (RectTransform::*Set)(const Vector2f&)>
void SetLayoutValue(MonoObject* self, const Vector2f* value)
{
    if (RectTransform* rect = GetRef<RectTransform>(self))
        (rect->*Set)(ReadStruct(value));
}

MonoObject* GetDrivenByObject(MonoObject* self)
{
    // The result is dropped on purpose: the call is made for its check of self. Without it, a
    // wrapper that has no native object would quietly read as undriven.
    GetRef<RectTransform>(self);
    return nullptr;
}

void SetDrivenByObject(MonoObject* self, MonoObject* driver)
{
    (void)driver;
    GetRef<RectTransform>(self);
}

int32_t GetDrivenProperties(MonoObject* self)
{
    GetRef<RectTransform>(self);
    return 0;
}

void SetDrivenProperties(MonoObject* self, int32_t properties)
{
    (void)properties;
    GetRef<RectTransform>(self);
}

// There is no self parameter and so no object to check; the answer is the same for every caller.
bool CanRecordModifications()
{
    return true;
}

// Names and functions are paired by position: index 3, get_anchorMax, belongs to index 3 of
// kRectTransformFunctions, GetLayoutValue with GetAnchorMax. Add, remove or move an entry in both
// arrays together, and keep nullptr last, since no count is passed with them.
const char* const kRectTransformNames[] = {
    "OrvexEngine.RectTransform::INTERNAL_get_rect",
    "OrvexEngine.RectTransform::INTERNAL_get_anchorMin",
    "OrvexEngine.RectTransform::INTERNAL_set_anchorMin",
    "OrvexEngine.RectTransform::INTERNAL_get_anchorMax",
    "OrvexEngine.RectTransform::INTERNAL_set_anchorMax",
    "OrvexEngine.RectTransform::INTERNAL_get_anchoredPosition",
    "OrvexEngine.RectTransform::INTERNAL_set_anchoredPosition",
    "OrvexEngine.RectTransform::INTERNAL_get_sizeDelta",
    "OrvexEngine.RectTransform::INTERNAL_set_sizeDelta",
    "OrvexEngine.RectTransform::INTERNAL_get_pivot",
    "OrvexEngine.RectTransform::INTERNAL_set_pivot",
    "OrvexEngine.RectTransform::get_drivenByObject",
    "OrvexEngine.RectTransform::set_drivenByObject",
    "OrvexEngine.RectTransform::get_drivenProperties",
    "OrvexEngine.RectTransform::set_drivenProperties",
    nullptr,
};
// The entries are untyped pointers, so a getter placed where a setter belongs still compiles and
// would be called with the wrong signature.
const void* const kRectTransformFunctions[] = {
    BindingFunction(&GetRect),
    BindingFunction(&GetLayoutValue<&RectTransform::GetAnchorMin>),
    BindingFunction(&SetLayoutValue<&RectTransform::SetAnchorMin>),
    BindingFunction(&GetLayoutValue<&RectTransform::GetAnchorMax>),
    BindingFunction(&SetLayoutValue<&RectTransform::SetAnchorMax>),
    BindingFunction(&GetLayoutValue<&RectTransform::GetAnchoredPosition>),
    BindingFunction(&SetLayoutValue<&RectTransform::SetAnchoredPosition>),
    BindingFunction(&GetLayoutValue<&RectTransform::GetSizeDelta>),
    BindingFunction(&SetLayoutValue<&RectTransform::SetSizeDelta>),
    BindingFunction(&GetLayoutValue<&RectTransform::GetPivot>),
    BindingFunction(&SetLayoutValue<&RectTransform::SetPivot>),
    BindingFunction(&GetDrivenByObject),
    BindingFunction(&SetDrivenByObject),
    BindingFunction(&GetDrivenProperties),
    BindingFunction(&SetDrivenProperties),
    nullptr,
};
// This compares sizes and so catches a missing entry, but not a wrong order. Both arrays now hold
// 15 entries and the closing nullptr, 16 pointers each.
static_assert(sizeof(kRectTransformNames) == sizeof(kRectTransformFunctions), "one function per name");

const char* const kTrackerNames[] = {
    "OrvexEngine.DrivenRectTransformTracker::CanRecordModifications",
    nullptr,
};
const void* const kTrackerFunctions[] = {
    BindingFunction(&CanRecordModifications),
    nullptr,
};
static_assert(sizeof(kTrackerNames) == sizeof(kTrackerFunctions), "one function per name");

void RegisterDrivenRectTransformTrackerBindings()
{
    RegisterInternalCallTable(InternalCallTable{kTrackerNames, kTrackerFunctions});
}

void RegisterRectTransformBindings()
{
    RegisterInternalCallTable(InternalCallTable{kRectTransformNames, kRectTransformFunctions});
}

// Nothing refers to this object by name; it exists for its constructor, which receives the group,
// the function that registers the table, and a label.
const CoreInternalCallRegistration s_DrivenRectTransformTracker(kCallsRectTransform,
                                                                RegisterDrivenRectTransformTrackerBindings,
                                                                "DrivenRectTransformTracker");
const CoreInternalCallRegistration s_RectTransform(kCallsRectTransform, RegisterRectTransformBindings,
                                                   "RectTransform");
} // namespace
