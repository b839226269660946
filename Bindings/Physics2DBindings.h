#pragma once

// What the 2D physics bindings share: object arguments as native pointers
// or instance identifiers (null and destroyed objects read as none, never
// raising), wrappers of results and of stored references, and the
// registration of the body, collider and material calls. The 2D module's
// internal-call entry (Physics2DBindings.cpp) registers every 2D class in
// the scripts' class order: Physics2D, the bodies and colliders, the
// joints, the material and constant force, the effectors.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/PPtr.h"

namespace Physics2DBindings
{
// The native object of an argument that is only queried; null for a null
// or destroyed object.
template<class T>
T* ArgumentObject(MonoObject* wrapper)
{
    return wrapper != nullptr ? ObjectBindingSupport::NativeObjectOf<T>(wrapper) : nullptr;
}

// The instance identifier of an argument that is stored as a reference; 0
// for a null or destroyed object.
template<class T>
int32_t ArgumentInstanceID(MonoObject* wrapper)
{
    const T* object = ArgumentObject<T>(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}

inline MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The stored reference's object as its wrapper; null when it does not
// resolve.
template<class T>
MonoObject* WrapperOfReference(const PPtr<T>& reference)
{
    return WrapperOf(static_cast<T*>(reference));
}
} // namespace Physics2DBindings

// The module's internal-call entry: every 2D class's calls.
void RegisterPhysics2DInternalCalls();
void RegisterRigidbody2DInternalCalls();
void RegisterCollider2DInternalCalls();
void RegisterPhysicsMaterial2DInternalCalls();
