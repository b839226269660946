#pragma once

// Internal-call bodies for a component's plain properties, shaped by the
// class and its getter or setter: values by value, booleans as one byte
// (any non-zero byte is true), vectors and records by address, copied raw.
// A null or destroyed object raises NullReferenceException without a message
// and the call returns at once (getters answer the zero value).
//
// Threading: the managed caller's thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"

namespace PropertyBindings
{
template<class C, class T, auto Getter>
T GetValue(MonoObject* self)
{
    const C* object = ObjectBindingSupport::NativeObjectOrRaise<C>(self);
    return object != nullptr ? T((object->*Getter)()) : T();
}

template<class C, class T, auto Setter>
void SetValue(MonoObject* self, T value)
{
    if (C* object = ObjectBindingSupport::NativeObjectOrRaise<C>(self))
        (object->*Setter)(value);
}

template<class C, auto Getter>
bool GetBool(MonoObject* self)
{
    const C* object = ObjectBindingSupport::NativeObjectOrRaise<C>(self);
    return object != nullptr && (object->*Getter)();
}

template<class C, auto Setter>
void SetBool(MonoObject* self, uint8_t value)
{
    if (C* object = ObjectBindingSupport::NativeObjectOrRaise<C>(self))
        (object->*Setter)(value != 0);
}

template<class C, class T, auto Getter>
void GetRecord(MonoObject* self, T* out)
{
    if (const C* object = ObjectBindingSupport::NativeObjectOrRaise<C>(self))
        Bindings::WriteStruct(T((object->*Getter)()), out);
}

template<class C, class T, auto Setter>
void SetRecord(MonoObject* self, const T* in)
{
    if (C* object = ObjectBindingSupport::NativeObjectOrRaise<C>(self))
        (object->*Setter)(Bindings::ReadStruct(in));
}
} // namespace PropertyBindings
