// The internal calls of OrvexEngine.CharacterController: the moves, the
// state of the last move and the properties. A null or destroyed object
// raises NullReferenceException without a message; the setters' rules are
// the component's own.
//
// Threading: main thread.

#include "Bindings/CharacterControllerBindings.h"

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PropertyBindings.h"
#include "Runtime/Physics/CharacterController.h"

using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;
using PropertyBindings::GetBool;
using PropertyBindings::GetRecord;
using PropertyBindings::GetValue;
using PropertyBindings::SetBool;
using PropertyBindings::SetRecord;
using PropertyBindings::SetValue;

namespace
{
using C = CharacterController;

// Wrappers here turn a managed self into the native component and flatten its results to plain
// integers or bools; the rest of the table is instantiated straight from the component's getters
// and setters by the property templates. Each wrapper resolves self first and calls the component
// only if that gave a pointer, otherwise it answers zero or false beside the raised exception. The
// registration function ties these functions to their managed names and has to run before managed
// code makes the first call.
int32_t CharacterController_Move(MonoObject* self, const Vector3f* motion)
{
    C* character = NativeObjectOrRaise<C>(self);
    // A 0 means either that no collision flag is set or that no component was found; only the
    // pending exception tells the two apart. The vector is read only once the component is known.
    return character != nullptr ? int32_t(character->Move(*motion)) : 0;
}

bool CharacterController_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    C* character = NativeObjectOrRaise<C>(self);
    // The && stops before the call when the component is missing, so speed is not dereferenced
    // then.
    return character != nullptr && character->SimpleMove(*speed);
}

int32_t CharacterController_get_collisionFlags(MonoObject* self)
{
    const C* character = NativeObjectOrRaise<C>(self);
    return character != nullptr ? int32_t(character->GetCollisionFlags()) : 0;
}
} // namespace

void RegisterCharacterControllerInternalCalls()
{
    // The names must match the managed extern declarations letter for letter. Vectors go through
    // GetRecord and SetRecord under INTERNAL_ names, floats by value through GetValue and
    // SetValue. isGrounded, velocity and collisionFlags have no setter entry, being results of a
    // move.
    const BindingEntry entries[] = {
        {"INTERNAL_CALL_Move", BindingFunction(&CharacterController_Move)},
        {"INTERNAL_CALL_SimpleMove", BindingFunction(&CharacterController_SimpleMove)},
        {"get_isGrounded", BindingFunction(&GetBool<C, &C::IsGrounded>)},
        {"INTERNAL_get_velocity", BindingFunction(&GetRecord<C, Vector3f, &C::GetVelocity>)},
        {"get_collisionFlags", BindingFunction(&CharacterController_get_collisionFlags)},
        {"get_radius", BindingFunction(&GetValue<C, float, &C::GetRadius>)},
        {"set_radius", BindingFunction(&SetValue<C, float, &C::SetRadius>)},
        {"get_height", BindingFunction(&GetValue<C, float, &C::GetHeight>)},
        {"set_height", BindingFunction(&SetValue<C, float, &C::SetHeight>)},
        {"INTERNAL_get_center", BindingFunction(&GetRecord<C, Vector3f, &C::GetCenter>)},
        {"INTERNAL_set_center", BindingFunction(&SetRecord<C, Vector3f, &C::SetCenter>)},
        {"get_slopeLimit", BindingFunction(&GetValue<C, float, &C::GetSlopeLimit>)},
        {"set_slopeLimit", BindingFunction(&SetValue<C, float, &C::SetSlopeLimit>)},
        {"get_stepOffset", BindingFunction(&GetValue<C, float, &C::GetStepOffset>)},
        {"set_stepOffset", BindingFunction(&SetValue<C, float, &C::SetStepOffset>)},
        {"get_skinWidth", BindingFunction(&GetValue<C, float, &C::GetSkinWidth>)},
        {"set_skinWidth", BindingFunction(&SetValue<C, float, &C::SetSkinWidth>)},
        {"get_minMoveDistance", BindingFunction(&GetValue<C, float, &C::GetMinMoveDistance>)},
        {"set_minMoveDistance", BindingFunction(&SetValue<C, float, &C::SetMinMoveDistance>)},
        {"get_detectCollisions", BindingFunction(&GetBool<C, &C::GetDetectCollisions>)},
        {"set_detectCollisions", BindingFunction(&SetBool<C, &C::SetDetectCollisions>)},
        {"get_enableOverlapRecovery", BindingFunction(&GetBool<C, &C::GetEnableOverlapRecovery>)},
        {"set_enableOverlapRecovery", BindingFunction(&SetBool<C, &C::SetEnableOverlapRecovery>)},
    };
    RegisterBindings("OrvexEngine.CharacterController", entries);
}
