// The internal calls of OrvexEngine.RectOffset (the GUI element group): the
// four margins of the managed offset's native record (Runtime/IMGUI/
// GUIStyle.h), their sums and the rectangles grown or shrunk by them; and the
// constructor's and finalizer's calls of the RectOffset wrapper. The
// managed object owns the record (its finalizer frees it); a wrapper without
// one raises NullReferenceException "GetRef".
//
// Threading: the caller's thread; a record belongs to one managed object.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"

namespace
{
using Bindings::GetOwnedRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// A zeroed record, the same kind the script-field serializer makes.
void RectOffset_Init(MonoObject* self)
{
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(RectOffset, kMemMono));
}

template<int32_t RectOffset::*Margin>
int32_t GetMargin(MonoObject* self)
{
    const RectOffset* offset = GetOwnedRef<RectOffset>(self);
    return offset != nullptr ? offset->*Margin : 0;
}

template<int32_t RectOffset::*Margin>
void SetMargin(MonoObject* self, int32_t value)
{
    if (RectOffset* offset = GetOwnedRef<RectOffset>(self))
        offset->*Margin = value;
}

int32_t RectOffset_get_horizontal(MonoObject* self)
{
    const RectOffset* offset = GetOwnedRef<RectOffset>(self);
    return offset != nullptr ? offset->left + offset->right : 0;
}

int32_t RectOffset_get_vertical(MonoObject* self)
{
    const RectOffset* offset = GetOwnedRef<RectOffset>(self);
    return offset != nullptr ? offset->top + offset->bottom : 0;
}

// Grown by the margins (sign +1) or shrunk by them (sign -1).
template<int Sign>
void Apply(MonoObject* self, const Rectf* in, Rectf* out)
{
    const RectOffset* offset = GetOwnedRef<RectOffset>(self);
    if (offset == nullptr)
        return;
    const Rectf rect = Bindings::ReadStruct(in);
    Rectf result;
    result.x = rect.x - float(Sign * offset->left);
    result.y = rect.y - float(Sign * offset->top);
    result.width = rect.width + float(Sign * (offset->left + offset->right));
    result.height = rect.height + float(Sign * (offset->top + offset->bottom));
    Bindings::WriteStruct(result, out);
}

// The wrappers' constructors and finalizers (RectOffset's and GUIStyle's
// alike, the records the script-field serializer fills) make and free their
// records.
template<class T>
void* Internal_Create()
{
    return ORVEX_NEW(T, kMemMono);
}

template<class T>
void Internal_Destroy(void* native)
{
    ORVEX_DELETE(static_cast<T*>(native), kMemMono);
}

void RegisterRectOffsetBindings()
{
    const BindingEntry offset[] = {
        {"Internal_Create", BindingFunction(&Internal_Create<RectOffset>)},
        {"Internal_Destroy", BindingFunction(&Internal_Destroy<RectOffset>)},
        {"Init", BindingFunction(&RectOffset_Init)},
        {"get_left", BindingFunction(&GetMargin<&RectOffset::left>)},
        {"set_left", BindingFunction(&SetMargin<&RectOffset::left>)},
        {"get_right", BindingFunction(&GetMargin<&RectOffset::right>)},
        {"set_right", BindingFunction(&SetMargin<&RectOffset::right>)},
        {"get_top", BindingFunction(&GetMargin<&RectOffset::top>)},
        {"set_top", BindingFunction(&SetMargin<&RectOffset::top>)},
        {"get_bottom", BindingFunction(&GetMargin<&RectOffset::bottom>)},
        {"set_bottom", BindingFunction(&SetMargin<&RectOffset::bottom>)},
        {"get_horizontal", BindingFunction(&RectOffset_get_horizontal)},
        {"get_vertical", BindingFunction(&RectOffset_get_vertical)},
        {"INTERNAL_CALL_Add", BindingFunction(&Apply<1>)},
        {"INTERNAL_CALL_Remove", BindingFunction(&Apply<-1>)},
    };
    RegisterBindings("OrvexEngine.RectOffset", offset);
}

const CoreInternalCallRegistration s_RectOffset(kCallsGUIElement, RegisterRectOffsetBindings, "RectOffset");
} // namespace
