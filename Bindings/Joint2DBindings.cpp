// The internal calls of OrvexEngine.Joint2D and its classes (anchored,
// spring, distance, friction, hinge, relative, slider, target, fixed and
// wheel joints), registered from the 2D physics module's internal-call
// entry. A null or destroyed joint raises NullReferenceException without a
// message and changes nothing; the records and vectors are copied raw in
// their field order; the setters clamp and reach the live solver joint as
// the components do (Runtime/Physics2D/Joints2D.h).
//
// Threading: main thread.

#include "Bindings/Joint2DBindings.h"

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PropertyBindings.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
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
// Stands outside the PropertyBindings templates because its result is an object reference: the
// native body has to be turned into a managed wrapper before it goes back.
MonoObject* Joint2D_get_connectedBody(MonoObject* self)
{
    // The raise comes back here with a null pointer, so the result is tested before use. A wrapper
    // whose native object is not derived from Joint2D is treated like a destroyed one.
    const Joint2D* joint = NativeObjectOrRaise<Joint2D>(self);
    // The null of the second branch accompanies the raised exception. The body pointer goes to
    // ScriptingWrapperFor untested, so a joint without a body relies on that function's own
    // handling.
    return joint != nullptr ? Scripting::ScriptingWrapperFor(joint->GetConnectedBody()) : nullptr;
}

// A destroyed or missing body stores none.
void Joint2D_set_connectedBody(MonoObject* self, MonoObject* body)
{
    // The joint is resolved before the body, so a missing joint raises whatever was passed as
    // body.
    Joint2D* joint = NativeObjectOrRaise<Joint2D>(self);
    if (joint == nullptr)
        return;
    // NativeObjectOf is used here, not the raising form: null is a valid argument that disconnects
    // the joint. A destroyed body, or a wrapper of another type, takes the same path without an
    // exception.
    const Rigidbody2D* native = body != nullptr ? NativeObjectOf<Rigidbody2D>(body) : nullptr;
    // The joint is given an instance ID, not a pointer, and 0 stands for no body. A live body with
    // ID 42 gives SetConnectedBody(42); a destroyed one gives SetConnectedBody(0).
    joint->SetConnectedBody(native != nullptr ? native->GetInstanceID() : 0);
}

// GetRecord takes getters without arguments, so this query with a time step has a body of its own.
// The vector goes back through out, as the other Vector2f values do.
void Joint2D_GetReactionForce(MonoObject* self, float timeStep, Vector2f* out)
{
    // When the joint is missing, out is left unwritten, so the managed side must not use it after
    // the exception.
    if (const Joint2D* joint = NativeObjectOrRaise<Joint2D>(self))
        WriteStruct(joint->GetReactionForce(timeStep), out);
}

// A query of a time step (reaction torque, motor torque or force).
template<class C, float (C::*Query)(float) const>
float TimeStepValue(MonoObject* self, float timeStep)
{
    // The query is a template argument, so each instantiation is a plain function with its own
    // address that can be put in a table. The spelled-out member type admits const queries from
    // float to float and nothing else.
    const C* joint = NativeObjectOrRaise<C>(self);
    // The time step is passed on unchanged. The 0 for a missing joint goes with the raised
    // exception and is not a marker in itself, since a query may also answer 0.
    return joint != nullptr ? (joint->*Query)(timeStep) : 0.0f;
}
} // namespace

// Works through eleven blocks, one for each managed class. A block's scope lets every table reuse
// the names C and entries, and no block depends on what another one did. BindingFunction turns
// each function into an untyped pointer, so the compiler cannot compare a signature with its
// managed declaration: a change to a parameter or return type has to be made on both sides.
void RegisterJoint2DInternalCalls()
{
    {
        using C = Joint2D;
        // The table can be a local because registration is handed the function addresses, which
        // outlive it. The reaction force is returned by address and the reaction torque by value,
        // hence the two different bodies for two similar queries.
        const BindingEntry entries[] = {
            {"get_connectedBody", BindingFunction(&Joint2D_get_connectedBody)},
            {"set_connectedBody", BindingFunction(&Joint2D_set_connectedBody)},
            {"get_enableCollision", BindingFunction(&GetBool<C, &C::GetEnableCollision>)},
            {"set_enableCollision", BindingFunction(&SetBool<C, &C::SetEnableCollision>)},
            {"get_breakForce", BindingFunction(&GetValue<C, float, &C::GetBreakForce>)},
            {"set_breakForce", BindingFunction(&SetValue<C, float, &C::SetBreakForce>)},
            {"get_breakTorque", BindingFunction(&GetValue<C, float, &C::GetBreakTorque>)},
            {"set_breakTorque", BindingFunction(&SetValue<C, float, &C::SetBreakTorque>)},
            {"Internal_GetReactionForce", BindingFunction(&Joint2D_GetReactionForce)},
            {"INTERNAL_CALL_GetReactionTorque", BindingFunction(&TimeStepValue<Joint2D, &Joint2D::GetReactionTorque>)},
        };
        // The class name and "::" form a prefix of 21 characters. For each row the name buffer is
        // cut back to 21 and the method is appended, giving for example
        // "OrvexEngine.Joint2D::get_breakForce". A misspelled name compiles all the same.
        RegisterBindings("OrvexEngine.Joint2D", entries);
    }
    {
        using C = AnchoredJoint2D;
        // The INTERNAL_get_ and INTERNAL_set_ rows in these tables pass an address and so use
        // GetRecord and SetRecord. The plain get_ and set_ rows pass the value itself. The prefix
        // and the template have to be changed together.
        const BindingEntry entries[] = {
            {"INTERNAL_get_anchor", BindingFunction(&GetRecord<C, Vector2f, &C::GetAnchor>)},
            {"INTERNAL_set_anchor", BindingFunction(&SetRecord<C, Vector2f, &C::SetAnchor>)},
            {"INTERNAL_get_connectedAnchor", BindingFunction(&GetRecord<C, Vector2f, &C::GetConnectedAnchor>)},
            {"INTERNAL_set_connectedAnchor", BindingFunction(&SetRecord<C, Vector2f, &C::SetConnectedAnchor>)},
            {"get_autoConfigureConnectedAnchor", BindingFunction(&GetBool<C, &C::GetAutoConfigureConnectedAnchor>)},
            {"set_autoConfigureConnectedAnchor", BindingFunction(&SetBool<C, &C::SetAutoConfigureConnectedAnchor>)},
        };
        // The full name includes the class, so INTERNAL_get_anchor can be registered here and
        // again for TargetJoint2D without a clash.
        RegisterBindings("OrvexEngine.AnchoredJoint2D", entries);
    }
    {
        using C = SpringJoint2D;
        // SetValue hands each float on as it came. A script that reads a property back gets the
        // component's stored value, which may differ from the one it set.
        const BindingEntry entries[] = {
            {"get_autoConfigureDistance", BindingFunction(&GetBool<C, &C::GetAutoConfigureDistance>)},
            {"set_autoConfigureDistance", BindingFunction(&SetBool<C, &C::SetAutoConfigureDistance>)},
            {"get_distance", BindingFunction(&GetValue<C, float, &C::GetDistance>)},
            {"set_distance", BindingFunction(&SetValue<C, float, &C::SetDistance>)},
            {"get_dampingRatio", BindingFunction(&GetValue<C, float, &C::GetDampingRatio>)},
            {"set_dampingRatio", BindingFunction(&SetValue<C, float, &C::SetDampingRatio>)},
            {"get_frequency", BindingFunction(&GetValue<C, float, &C::GetFrequency>)},
            {"set_frequency", BindingFunction(&SetValue<C, float, &C::SetFrequency>)},
        };
        RegisterBindings("OrvexEngine.SpringJoint2D", entries);
    }
    {
        using C = DistanceJoint2D;
        // Four of these names also occur in the SpringJoint2D table, yet they become separate
        // functions because C differs, each checking for its own type. When a block is copied, the
        // alias must change along with the class name: shared member names would still compile
        // against the wrong class, and the type check would then reject the joints.
        const BindingEntry entries[] = {
            {"get_autoConfigureDistance", BindingFunction(&GetBool<C, &C::GetAutoConfigureDistance>)},
            {"set_autoConfigureDistance", BindingFunction(&SetBool<C, &C::SetAutoConfigureDistance>)},
            {"get_distance", BindingFunction(&GetValue<C, float, &C::GetDistance>)},
            {"set_distance", BindingFunction(&SetValue<C, float, &C::SetDistance>)},
            {"get_maxDistanceOnly", BindingFunction(&GetBool<C, &C::GetMaxDistanceOnly>)},
            {"set_maxDistanceOnly", BindingFunction(&SetBool<C, &C::SetMaxDistanceOnly>)},
        };
        RegisterBindings("OrvexEngine.DistanceJoint2D", entries);
    }
    {
        using C = FrictionJoint2D;
        // GetValue answers float(), which is 0, for a missing joint, together with the exception.
        const BindingEntry entries[] = {
            {"get_maxForce", BindingFunction(&GetValue<C, float, &C::GetMaxForce>)},
            {"set_maxForce", BindingFunction(&SetValue<C, float, &C::SetMaxForce>)},
            {"get_maxTorque", BindingFunction(&GetValue<C, float, &C::GetMaxTorque>)},
            {"set_maxTorque", BindingFunction(&SetValue<C, float, &C::SetMaxTorque>)},
        };
        RegisterBindings("OrvexEngine.FrictionJoint2D", entries);
    }
    {
        using C = HingeJoint2D;
        // Motor and limits cross as whole records, so a script changes one field by reading the
        // record, editing its copy and writing it all back. A field added to either struct must be
        // added in the same place on the managed side. The limit state is converted to a 32-bit
        // integer by GetValue's cast. It and the angle and speed rows below it have no setter.
        const BindingEntry entries[] = {
            {"get_useMotor", BindingFunction(&GetBool<C, &C::GetUseMotor>)},
            {"set_useMotor", BindingFunction(&SetBool<C, &C::SetUseMotor>)},
            {"get_useLimits", BindingFunction(&GetBool<C, &C::GetUseLimits>)},
            {"set_useLimits", BindingFunction(&SetBool<C, &C::SetUseLimits>)},
            {"INTERNAL_get_motor", BindingFunction(&GetRecord<C, JointMotor2D, &C::GetMotor>)},
            {"INTERNAL_set_motor", BindingFunction(&SetRecord<C, JointMotor2D, &C::SetMotor>)},
            {"INTERNAL_get_limits", BindingFunction(&GetRecord<C, JointAngleLimits2D, &C::GetLimits>)},
            {"INTERNAL_set_limits", BindingFunction(&SetRecord<C, JointAngleLimits2D, &C::SetLimits>)},
            {"get_limitState", BindingFunction(&GetValue<C, int32_t, &C::GetLimitState>)},
            {"get_referenceAngle", BindingFunction(&GetValue<C, float, &C::GetReferenceAngle>)},
            {"get_jointAngle", BindingFunction(&GetValue<C, float, &C::GetJointAngle>)},
            {"get_jointSpeed", BindingFunction(&GetValue<C, float, &C::GetJointSpeed>)},
            {"INTERNAL_CALL_GetMotorTorque", BindingFunction(&TimeStepValue<C, &C::GetMotorTorque>)},
        };
        RegisterBindings("OrvexEngine.HingeJoint2D", entries);
    }
    {
        using C = RelativeJoint2D;
        // The target has a getter row alone, while the linear and angular offsets can be both read
        // and written.
        const BindingEntry entries[] = {
            {"get_maxForce", BindingFunction(&GetValue<C, float, &C::GetMaxForce>)},
            {"set_maxForce", BindingFunction(&SetValue<C, float, &C::SetMaxForce>)},
            {"get_maxTorque", BindingFunction(&GetValue<C, float, &C::GetMaxTorque>)},
            {"set_maxTorque", BindingFunction(&SetValue<C, float, &C::SetMaxTorque>)},
            {"get_correctionScale", BindingFunction(&GetValue<C, float, &C::GetCorrectionScale>)},
            {"set_correctionScale", BindingFunction(&SetValue<C, float, &C::SetCorrectionScale>)},
            {"get_autoConfigureOffset", BindingFunction(&GetBool<C, &C::GetAutoConfigureOffset>)},
            {"set_autoConfigureOffset", BindingFunction(&SetBool<C, &C::SetAutoConfigureOffset>)},
            {"INTERNAL_get_linearOffset", BindingFunction(&GetRecord<C, Vector2f, &C::GetLinearOffset>)},
            {"INTERNAL_set_linearOffset", BindingFunction(&SetRecord<C, Vector2f, &C::SetLinearOffset>)},
            {"get_angularOffset", BindingFunction(&GetValue<C, float, &C::GetAngularOffset>)},
            {"set_angularOffset", BindingFunction(&SetValue<C, float, &C::SetAngularOffset>)},
            {"INTERNAL_get_target", BindingFunction(&GetRecord<C, Vector2f, &C::GetTarget>)},
        };
        // maxForce and maxTorque repeat the names of the friction joint, kept apart by this class
        // prefix.
        RegisterBindings("OrvexEngine.RelativeJoint2D", entries);
    }
    {
        using C = SliderJoint2D;
        // The limits rows carry the same method names as the hinge's but another record type,
        // JointTranslationLimits2D in place of JointAngleLimits2D. The type argument decides what
        // is copied through the address, so it has to be the struct that the managed property of
        // this class uses. The motor record is shared with the hinge and wheel joints.
        const BindingEntry entries[] = {
            {"get_autoConfigureAngle", BindingFunction(&GetBool<C, &C::GetAutoConfigureAngle>)},
            {"set_autoConfigureAngle", BindingFunction(&SetBool<C, &C::SetAutoConfigureAngle>)},
            {"get_angle", BindingFunction(&GetValue<C, float, &C::GetAngle>)},
            {"set_angle", BindingFunction(&SetValue<C, float, &C::SetAngle>)},
            {"get_useMotor", BindingFunction(&GetBool<C, &C::GetUseMotor>)},
            {"set_useMotor", BindingFunction(&SetBool<C, &C::SetUseMotor>)},
            {"get_useLimits", BindingFunction(&GetBool<C, &C::GetUseLimits>)},
            {"set_useLimits", BindingFunction(&SetBool<C, &C::SetUseLimits>)},
            {"INTERNAL_get_motor", BindingFunction(&GetRecord<C, JointMotor2D, &C::GetMotor>)},
            {"INTERNAL_set_motor", BindingFunction(&SetRecord<C, JointMotor2D, &C::SetMotor>)},
            {"INTERNAL_get_limits", BindingFunction(&GetRecord<C, JointTranslationLimits2D, &C::GetLimits>)},
            {"INTERNAL_set_limits", BindingFunction(&SetRecord<C, JointTranslationLimits2D, &C::SetLimits>)},
            {"get_limitState", BindingFunction(&GetValue<C, int32_t, &C::GetLimitState>)},
            {"get_referenceAngle", BindingFunction(&GetValue<C, float, &C::GetReferenceAngle>)},
            {"get_jointTranslation", BindingFunction(&GetValue<C, float, &C::GetJointTranslation>)},
            {"get_jointSpeed", BindingFunction(&GetValue<C, float, &C::GetJointSpeed>)},
            {"INTERNAL_CALL_GetMotorForce", BindingFunction(&TimeStepValue<C, &C::GetMotorForce>)},
        };
        RegisterBindings("OrvexEngine.SliderJoint2D", entries);
    }
    {
        using C = TargetJoint2D;
        // Here the target is writable, unlike the one of RelativeJoint2D, so it has a setter row
        // and the flag for configuring it automatically.
        const BindingEntry entries[] = {
            {"INTERNAL_get_anchor", BindingFunction(&GetRecord<C, Vector2f, &C::GetAnchor>)},
            {"INTERNAL_set_anchor", BindingFunction(&SetRecord<C, Vector2f, &C::SetAnchor>)},
            {"INTERNAL_get_target", BindingFunction(&GetRecord<C, Vector2f, &C::GetTarget>)},
            {"INTERNAL_set_target", BindingFunction(&SetRecord<C, Vector2f, &C::SetTarget>)},
            {"get_autoConfigureTarget", BindingFunction(&GetBool<C, &C::GetAutoConfigureTarget>)},
            {"set_autoConfigureTarget", BindingFunction(&SetBool<C, &C::SetAutoConfigureTarget>)},
            {"get_maxForce", BindingFunction(&GetValue<C, float, &C::GetMaxForce>)},
            {"set_maxForce", BindingFunction(&SetValue<C, float, &C::SetMaxForce>)},
            {"get_dampingRatio", BindingFunction(&GetValue<C, float, &C::GetDampingRatio>)},
            {"set_dampingRatio", BindingFunction(&SetValue<C, float, &C::SetDampingRatio>)},
            {"get_frequency", BindingFunction(&GetValue<C, float, &C::GetFrequency>)},
            {"set_frequency", BindingFunction(&SetValue<C, float, &C::SetFrequency>)},
        };
        RegisterBindings("OrvexEngine.TargetJoint2D", entries);
    }
    {
        using C = FixedJoint2D;
        // The reference angle is read-only here, as it is for the hinge and slider joints.
        const BindingEntry entries[] = {
            {"get_dampingRatio", BindingFunction(&GetValue<C, float, &C::GetDampingRatio>)},
            {"set_dampingRatio", BindingFunction(&SetValue<C, float, &C::SetDampingRatio>)},
            {"get_frequency", BindingFunction(&GetValue<C, float, &C::GetFrequency>)},
            {"set_frequency", BindingFunction(&SetValue<C, float, &C::SetFrequency>)},
            {"get_referenceAngle", BindingFunction(&GetValue<C, float, &C::GetReferenceAngle>)},
        };
        RegisterBindings("OrvexEngine.FixedJoint2D", entries);
    }
    {
        using C = WheelJoint2D;
        // The wheel has separate rows for linear speed and joint speed, each with its own getter,
        // so neither stands in for the other. Its motor query is a torque, as for the hinge, where
        // the slider's is a force.
        const BindingEntry entries[] = {
            {"INTERNAL_get_suspension", BindingFunction(&GetRecord<C, JointSuspension2D, &C::GetSuspension>)},
            {"INTERNAL_set_suspension", BindingFunction(&SetRecord<C, JointSuspension2D, &C::SetSuspension>)},
            {"get_useMotor", BindingFunction(&GetBool<C, &C::GetUseMotor>)},
            {"set_useMotor", BindingFunction(&SetBool<C, &C::SetUseMotor>)},
            {"INTERNAL_get_motor", BindingFunction(&GetRecord<C, JointMotor2D, &C::GetMotor>)},
            {"INTERNAL_set_motor", BindingFunction(&SetRecord<C, JointMotor2D, &C::SetMotor>)},
            {"get_jointTranslation", BindingFunction(&GetValue<C, float, &C::GetJointTranslation>)},
            {"get_jointLinearSpeed", BindingFunction(&GetValue<C, float, &C::GetJointLinearSpeed>)},
            {"get_jointSpeed", BindingFunction(&GetValue<C, float, &C::GetJointSpeed>)},
            {"get_jointAngle", BindingFunction(&GetValue<C, float, &C::GetJointAngle>)},
            {"INTERNAL_CALL_GetMotorTorque", BindingFunction(&TimeStepValue<C, &C::GetMotorTorque>)},
        };
        // Adding a class means another block like this one. RegisterBindings takes the number of
        // rows from the array's type, so adding a row needs no count to be updated.
        RegisterBindings("OrvexEngine.WheelJoint2D", entries);
    }
}
