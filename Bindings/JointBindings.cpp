// The internal calls of OrvexEngine.Joint, HingeJoint, SpringJoint,
// CharacterJoint and ConfigurableJoint (FixedJoint adds none), registered
// from the physics module's internal-call entry. A null or destroyed joint
// raises NullReferenceException without a message and changes nothing;
// getters answer the stored (clamped) values, also while the kit joint is
// broken; INTERNAL_ accessors copy vectors, quaternions and the joint
// records as raw memory in their field order; a boolean is any non-zero
// byte. The records' managed sizes are checked against the native ones each
// time the engine assembly's class caches are filled.
//
// Threading: main thread.

#include "Bindings/JointBindings.h"

#include <cstdint>
#include <iterator>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PropertyBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/Rigidbody.h"

using Bindings::ReadStruct;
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
// The configurable joint's indexed fields.
template<class T, auto Index, auto Getter>
T GetIndexed(MonoObject* self)
{
    // The type is fixed to ConfigurableJoint, so a wrapper around any other kind of joint raises
    // just as a destroyed one does.
    const ConfigurableJoint* joint = NativeObjectOrRaise<ConfigurableJoint>(self);
    // Index is a template argument, so the managed call carries no index and each property gets a
    // function of its own. The cast lets a getter that returns an enum answer as a 32-bit integer.
    return joint != nullptr ? T((joint->*Getter)(Index)) : T();
}

// The counterpart of GetIndexed for values that fit in an argument. In the table, a property's
// getter and setter must name the same index, or a script would write one slot and read another.
template<class T, auto Index, auto Setter>
void SetIndexed(MonoObject* self, T value)
{
    // The value is passed on as it came from the script, so any limit on its range is up to the
    // setter.
    if (ConfigurableJoint* joint = NativeObjectOrRaise<ConfigurableJoint>(self))
        (joint->*Setter)(Index, value);
}

// For indexed structs, which cross by address. Unlike GetRecord, it hands the getter's result to
// WriteStruct without first converting it to T.
template<class T, auto Index, auto Getter>
void GetIndexedRecord(MonoObject* self, T* out)
{
    // out stays unwritten if the joint is missing; the exception tells the caller not to use it.
    if (const ConfigurableJoint* joint = NativeObjectOrRaise<ConfigurableJoint>(self))
        WriteStruct((joint->*Getter)(Index), out);
}

// Replaces the whole record at Index. A script that wants to change one field first reads the
// record and then sends back all of it.
template<class T, auto Index, auto Setter>
void SetIndexedRecord(MonoObject* self, const T* in)
{
    // The record is read from managed memory after the joint is found, so a call on a destroyed
    // joint never touches in.
    if (ConfigurableJoint* joint = NativeObjectOrRaise<ConfigurableJoint>(self))
        (joint->*Setter)(Index, ReadStruct(in));
}

// --- Joint ---------------------------------------------------------------------------------

MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    // The raise does not leave this function, so a null joint reaches the next line and is tested
    // there.
    const Joint* joint = NativeObjectOrRaise<Joint>(self);
    // A null answer can mean a missing joint, in which case an exception has also been raised.
    return joint != nullptr ? Scripting::ScriptingWrapperFor(joint->GetConnectedRigidbody()) : nullptr;
}

// Two different rules apply to the two wrappers: a missing joint raises, while a missing body is
// accepted and clears the connection.
void Joint_set_connectedBody(MonoObject* self, MonoObject* body)
{
    // NativeObjectOf gives null for a null, destroyed or wrongly typed body, so one expression
    // covers every case and needs no test beforehand. The joint takes a PPtr built from the native
    // pointer, where the 2D joints take an instance ID.
    if (Joint* joint = NativeObjectOrRaise<Joint>(self))
        joint->SetConnectedBody(PPtr<Rigidbody>(NativeObjectOf<Rigidbody>(body)));
}

// One body serves both properties because the joint reports force and torque through a single
// query. The flag picks the half to return: false is registered as the current force, true as the
// current torque.
template<bool Torque>
void Joint_get_currentForce(MonoObject* self, Vector3f* out)
{
    // The joint must be known before the query below, and on this early return out is left
    // unwritten.
    const Joint* joint = NativeObjectOrRaise<Joint>(self);
    if (joint == nullptr)
        return;
    // Both vectors are needed even though one is thrown away, since the query takes two outputs.
    // They get no values here and depend on the call to fill them.
    Vector3f force, torque;
    // Force comes first and torque second. Both are Vector3f, so the compiler would not notice if
    // they were swapped.
    joint->GetCurrentForceAndTorque(force, torque);
    // With Torque true the torque is copied and the force dropped. A script that reads both
    // properties therefore runs the query twice.
    WriteStruct(Torque ? torque : force, out);
}

// Registers what all the joints have in common. The type check accepts classes derived from Joint,
// so a hinge or fixed joint reaches these same functions through its own wrapper.
void RegisterJointCalls()
{
    using J = Joint;
    // Three forms of passing meet here: wrappers for the connected body, addresses for the
    // INTERNAL_ vectors, and plain values for floats and booleans. Each row's template must fit
    // the managed declaration, because the table stores untyped pointers and the compiler cannot
    // check the match.
    const BindingEntry entries[] = {
        {"get_connectedBody", BindingFunction(&Joint_get_connectedBody)},
        {"set_connectedBody", BindingFunction(&Joint_set_connectedBody)},
        {"INTERNAL_get_axis", BindingFunction(&GetRecord<J, Vector3f, &J::GetAxis>)},
        {"INTERNAL_set_axis", BindingFunction(&SetRecord<J, Vector3f, &J::SetAxis>)},
        {"INTERNAL_get_anchor", BindingFunction(&GetRecord<J, Vector3f, &J::GetAnchor>)},
        {"INTERNAL_set_anchor", BindingFunction(&SetRecord<J, Vector3f, &J::SetAnchor>)},
        {"INTERNAL_get_connectedAnchor", BindingFunction(&GetRecord<J, Vector3f, &J::GetConnectedAnchor>)},
        {"INTERNAL_set_connectedAnchor", BindingFunction(&SetRecord<J, Vector3f, &J::SetConnectedAnchor>)},
        {"get_autoConfigureConnectedAnchor", BindingFunction(&GetBool<J, &J::GetAutoConfigureConnectedAnchor>)},
        {"set_autoConfigureConnectedAnchor", BindingFunction(&SetBool<J, &J::SetAutoConfigureConnectedAnchor>)},
        {"get_breakForce", BindingFunction(&GetValue<J, float, &J::GetBreakForce>)},
        {"set_breakForce", BindingFunction(&SetValue<J, float, &J::SetBreakForce>)},
        {"get_breakTorque", BindingFunction(&GetValue<J, float, &J::GetBreakTorque>)},
        {"set_breakTorque", BindingFunction(&SetValue<J, float, &J::SetBreakTorque>)},
        {"get_enableCollision", BindingFunction(&GetBool<J, &J::GetEnableCollision>)},
        {"set_enableCollision", BindingFunction(&SetBool<J, &J::SetEnableCollision>)},
        {"get_enablePreprocessing", BindingFunction(&GetBool<J, &J::GetEnablePreprocessing>)},
        {"set_enablePreprocessing", BindingFunction(&SetBool<J, &J::SetEnablePreprocessing>)},
        {"INTERNAL_get_currentForce", BindingFunction(&Joint_get_currentForce<false>)},
        {"INTERNAL_get_currentTorque", BindingFunction(&Joint_get_currentForce<true>)},
    };
    // The names are built as class, "::" and method, for example
    // "OrvexEngine.Joint::get_breakForce". A row whose text differs from the managed method would
    // still compile.
    RegisterBindings("OrvexEngine.Joint", entries);
}

// --- HingeJoint and SpringJoint --------------------------------------------------------------

void RegisterHingeAndSpringCalls()
{
    using H = HingeJoint;
    // Each record has a separate flag that turns it on: INTERNAL_set_motor calls SetMotor and
    // nothing else, so a script sets useMotor in a call of its own. The same goes for limits and
    // spring. Velocity and angle have getters alone.
    const BindingEntry hinge[] = {
        {"INTERNAL_get_motor", BindingFunction(&GetRecord<H, JointMotor, &H::GetMotor>)},
        {"INTERNAL_set_motor", BindingFunction(&SetRecord<H, JointMotor, &H::SetMotor>)},
        {"INTERNAL_get_limits", BindingFunction(&GetRecord<H, JointLimits, &H::GetLimits>)},
        {"INTERNAL_set_limits", BindingFunction(&SetRecord<H, JointLimits, &H::SetLimits>)},
        {"INTERNAL_get_spring", BindingFunction(&GetRecord<H, JointSpring, &H::GetSpring>)},
        {"INTERNAL_set_spring", BindingFunction(&SetRecord<H, JointSpring, &H::SetSpring>)},
        {"get_useMotor", BindingFunction(&GetBool<H, &H::GetUseMotor>)},
        {"set_useMotor", BindingFunction(&SetBool<H, &H::SetUseMotor>)},
        {"get_useLimits", BindingFunction(&GetBool<H, &H::GetUseLimits>)},
        {"set_useLimits", BindingFunction(&SetBool<H, &H::SetUseLimits>)},
        {"get_useSpring", BindingFunction(&GetBool<H, &H::GetUseSpring>)},
        {"set_useSpring", BindingFunction(&SetBool<H, &H::SetUseSpring>)},
        {"get_velocity", BindingFunction(&GetValue<H, float, &H::GetVelocity>)},
        {"get_angle", BindingFunction(&GetValue<H, float, &H::GetAngle>)},
    };
    // Registered before the spring joint's table by choice of layout alone; the two share no
    // state.
    RegisterBindings("OrvexEngine.HingeJoint", hinge);

    using S = SpringJoint;
    // Here spring is a single float, whereas the hinge's spring is a JointSpring record passed by
    // address. The distances are set by separate calls, so a script moving from 1 and 2 to 3 and 4
    // passes a minimum of 3 while the last maximum passed is still 2.
    const BindingEntry spring[] = {
        {"get_spring", BindingFunction(&GetValue<S, float, &S::GetSpring>)},
        {"set_spring", BindingFunction(&SetValue<S, float, &S::SetSpring>)},
        {"get_damper", BindingFunction(&GetValue<S, float, &S::GetDamper>)},
        {"set_damper", BindingFunction(&SetValue<S, float, &S::SetDamper>)},
        {"get_minDistance", BindingFunction(&GetValue<S, float, &S::GetMinDistance>)},
        {"set_minDistance", BindingFunction(&SetValue<S, float, &S::SetMinDistance>)},
        {"get_maxDistance", BindingFunction(&GetValue<S, float, &S::GetMaxDistance>)},
        {"set_maxDistance", BindingFunction(&SetValue<S, float, &S::SetMaxDistance>)},
        {"get_tolerance", BindingFunction(&GetValue<S, float, &S::GetTolerance>)},
        {"set_tolerance", BindingFunction(&SetValue<S, float, &S::SetTolerance>)},
    };
    // The class prefix keeps SpringJoint::get_spring apart from the hinge's INTERNAL_get_spring.
    RegisterBindings("OrvexEngine.SpringJoint", spring);
}

// --- CharacterJoint ----------------------------------------------------------------------------

void RegisterCharacterCalls()
{
    using C = CharacterJoint;
    // Two record types alternate in this table: SoftJointLimitSpring for the springs and
    // SoftJointLimit for the limits. There is one spring for twist and one for swing, but two
    // limits for each, so swing1 and swing2 have no separate spring rows. Using the wrong type in
    // a row would change what is copied through the caller's address.
    const BindingEntry entries[] = {
        {"INTERNAL_get_swingAxis", BindingFunction(&GetRecord<C, Vector3f, &C::GetSwingAxis>)},
        {"INTERNAL_set_swingAxis", BindingFunction(&SetRecord<C, Vector3f, &C::SetSwingAxis>)},
        {"INTERNAL_get_twistLimitSpring",
         BindingFunction(&GetRecord<C, SoftJointLimitSpring, &C::GetTwistLimitSpring>)},
        {"INTERNAL_set_twistLimitSpring",
         BindingFunction(&SetRecord<C, SoftJointLimitSpring, &C::SetTwistLimitSpring>)},
        {"INTERNAL_get_swingLimitSpring",
         BindingFunction(&GetRecord<C, SoftJointLimitSpring, &C::GetSwingLimitSpring>)},
        {"INTERNAL_set_swingLimitSpring",
         BindingFunction(&SetRecord<C, SoftJointLimitSpring, &C::SetSwingLimitSpring>)},
        {"INTERNAL_get_lowTwistLimit", BindingFunction(&GetRecord<C, SoftJointLimit, &C::GetLowTwistLimit>)},
        {"INTERNAL_set_lowTwistLimit", BindingFunction(&SetRecord<C, SoftJointLimit, &C::SetLowTwistLimit>)},
        {"INTERNAL_get_highTwistLimit", BindingFunction(&GetRecord<C, SoftJointLimit, &C::GetHighTwistLimit>)},
        {"INTERNAL_set_highTwistLimit", BindingFunction(&SetRecord<C, SoftJointLimit, &C::SetHighTwistLimit>)},
        {"INTERNAL_get_swing1Limit", BindingFunction(&GetRecord<C, SoftJointLimit, &C::GetSwing1Limit>)},
        {"INTERNAL_set_swing1Limit", BindingFunction(&SetRecord<C, SoftJointLimit, &C::SetSwing1Limit>)},
        {"INTERNAL_get_swing2Limit", BindingFunction(&GetRecord<C, SoftJointLimit, &C::GetSwing2Limit>)},
        {"INTERNAL_set_swing2Limit", BindingFunction(&SetRecord<C, SoftJointLimit, &C::SetSwing2Limit>)},
        {"get_enableProjection", BindingFunction(&GetBool<C, &C::GetEnableProjection>)},
        {"set_enableProjection", BindingFunction(&SetBool<C, &C::SetEnableProjection>)},
        {"get_projectionDistance", BindingFunction(&GetValue<C, float, &C::GetProjectionDistance>)},
        {"set_projectionDistance", BindingFunction(&SetValue<C, float, &C::SetProjectionDistance>)},
        {"get_projectionAngle", BindingFunction(&GetValue<C, float, &C::GetProjectionAngle>)},
        {"set_projectionAngle", BindingFunction(&SetValue<C, float, &C::SetProjectionAngle>)},
    };
    // The projection distance and angle registered here appear again for ConfigurableJoint, as
    // separate functions that check for that class.
    RegisterBindings("OrvexEngine.CharacterJoint", entries);
}

// --- ConfigurableJoint ---------------------------------------------------------------------------

using CJ = ConfigurableJoint;

// Mixes the indexed templates above with the general ones. Motions, limit springs and drives are
// reached through an index; limits, targets and projection settings have members of their own and
// use GetRecord, GetValue and the like.
void RegisterConfigurableCalls()
{
    // set_angularYMotion, for example, is SetIndexed with kAngularY, and a call with value v
    // becomes joint->SetMotion(kAngularY, v). There are six motions, three limit springs and six
    // drives, each group with its own constants and its own getter and setter. The Y and Z angular
    // limits are separate records but share the angularYZ spring, and likewise one angularYZ
    // drive. A new row must take its constant and its member functions from the same group.
    const BindingEntry entries[] = {
        {"INTERNAL_get_secondaryAxis", BindingFunction(&GetRecord<CJ, Vector3f, &CJ::GetSecondaryAxis>)},
        {"INTERNAL_set_secondaryAxis", BindingFunction(&SetRecord<CJ, Vector3f, &CJ::SetSecondaryAxis>)},
        {"get_xMotion", BindingFunction(&GetIndexed<int32_t, CJ::kX, &CJ::GetMotion>)},
        {"set_xMotion", BindingFunction(&SetIndexed<int32_t, CJ::kX, &CJ::SetMotion>)},
        {"get_yMotion", BindingFunction(&GetIndexed<int32_t, CJ::kY, &CJ::GetMotion>)},
        {"set_yMotion", BindingFunction(&SetIndexed<int32_t, CJ::kY, &CJ::SetMotion>)},
        {"get_zMotion", BindingFunction(&GetIndexed<int32_t, CJ::kZ, &CJ::GetMotion>)},
        {"set_zMotion", BindingFunction(&SetIndexed<int32_t, CJ::kZ, &CJ::SetMotion>)},
        {"get_angularXMotion", BindingFunction(&GetIndexed<int32_t, CJ::kAngularX, &CJ::GetMotion>)},
        {"set_angularXMotion", BindingFunction(&SetIndexed<int32_t, CJ::kAngularX, &CJ::SetMotion>)},
        {"get_angularYMotion", BindingFunction(&GetIndexed<int32_t, CJ::kAngularY, &CJ::GetMotion>)},
        {"set_angularYMotion", BindingFunction(&SetIndexed<int32_t, CJ::kAngularY, &CJ::SetMotion>)},
        {"get_angularZMotion", BindingFunction(&GetIndexed<int32_t, CJ::kAngularZ, &CJ::GetMotion>)},
        {"set_angularZMotion", BindingFunction(&SetIndexed<int32_t, CJ::kAngularZ, &CJ::SetMotion>)},
        {"INTERNAL_get_linearLimitSpring",
         BindingFunction(&GetIndexedRecord<SoftJointLimitSpring, CJ::kLinearLimitSpring, &CJ::GetLimitSpring>)},
        {"INTERNAL_set_linearLimitSpring",
         BindingFunction(&SetIndexedRecord<SoftJointLimitSpring, CJ::kLinearLimitSpring, &CJ::SetLimitSpring>)},
        {"INTERNAL_get_angularXLimitSpring",
         BindingFunction(&GetIndexedRecord<SoftJointLimitSpring, CJ::kAngularXLimitSpring, &CJ::GetLimitSpring>)},
        {"INTERNAL_set_angularXLimitSpring",
         BindingFunction(&SetIndexedRecord<SoftJointLimitSpring, CJ::kAngularXLimitSpring, &CJ::SetLimitSpring>)},
        {"INTERNAL_get_angularYZLimitSpring",
         BindingFunction(&GetIndexedRecord<SoftJointLimitSpring, CJ::kAngularYZLimitSpring, &CJ::GetLimitSpring>)},
        {"INTERNAL_set_angularYZLimitSpring",
         BindingFunction(&SetIndexedRecord<SoftJointLimitSpring, CJ::kAngularYZLimitSpring, &CJ::SetLimitSpring>)},
        {"INTERNAL_get_linearLimit", BindingFunction(&GetRecord<CJ, SoftJointLimit, &CJ::GetLinearLimit>)},
        {"INTERNAL_set_linearLimit", BindingFunction(&SetRecord<CJ, SoftJointLimit, &CJ::SetLinearLimit>)},
        {"INTERNAL_get_lowAngularXLimit", BindingFunction(&GetRecord<CJ, SoftJointLimit, &CJ::GetLowAngularXLimit>)},
        {"INTERNAL_set_lowAngularXLimit", BindingFunction(&SetRecord<CJ, SoftJointLimit, &CJ::SetLowAngularXLimit>)},
        {"INTERNAL_get_highAngularXLimit", BindingFunction(&GetRecord<CJ, SoftJointLimit, &CJ::GetHighAngularXLimit>)},
        {"INTERNAL_set_highAngularXLimit", BindingFunction(&SetRecord<CJ, SoftJointLimit, &CJ::SetHighAngularXLimit>)},
        {"INTERNAL_get_angularYLimit", BindingFunction(&GetRecord<CJ, SoftJointLimit, &CJ::GetAngularYLimit>)},
        {"INTERNAL_set_angularYLimit", BindingFunction(&SetRecord<CJ, SoftJointLimit, &CJ::SetAngularYLimit>)},
        {"INTERNAL_get_angularZLimit", BindingFunction(&GetRecord<CJ, SoftJointLimit, &CJ::GetAngularZLimit>)},
        {"INTERNAL_set_angularZLimit", BindingFunction(&SetRecord<CJ, SoftJointLimit, &CJ::SetAngularZLimit>)},
        {"INTERNAL_get_targetPosition", BindingFunction(&GetRecord<CJ, Vector3f, &CJ::GetTargetPosition>)},
        {"INTERNAL_set_targetPosition", BindingFunction(&SetRecord<CJ, Vector3f, &CJ::SetTargetPosition>)},
        {"INTERNAL_get_targetRotation", BindingFunction(&GetRecord<CJ, Quaternionf, &CJ::GetTargetRotation>)},
        {"INTERNAL_set_targetRotation", BindingFunction(&SetRecord<CJ, Quaternionf, &CJ::SetTargetRotation>)},
        {"INTERNAL_get_targetVelocity", BindingFunction(&GetRecord<CJ, Vector3f, &CJ::GetTargetVelocity>)},
        {"INTERNAL_set_targetVelocity", BindingFunction(&SetRecord<CJ, Vector3f, &CJ::SetTargetVelocity>)},
        {"INTERNAL_get_targetAngularVelocity",
         BindingFunction(&GetRecord<CJ, Vector3f, &CJ::GetTargetAngularVelocity>)},
        {"INTERNAL_set_targetAngularVelocity",
         BindingFunction(&SetRecord<CJ, Vector3f, &CJ::SetTargetAngularVelocity>)},
        {"INTERNAL_get_xDrive", BindingFunction(&GetIndexedRecord<JointDrive, CJ::kXDrive, &CJ::GetDrive>)},
        {"INTERNAL_set_xDrive", BindingFunction(&SetIndexedRecord<JointDrive, CJ::kXDrive, &CJ::SetDrive>)},
        {"INTERNAL_get_yDrive", BindingFunction(&GetIndexedRecord<JointDrive, CJ::kYDrive, &CJ::GetDrive>)},
        {"INTERNAL_set_yDrive", BindingFunction(&SetIndexedRecord<JointDrive, CJ::kYDrive, &CJ::SetDrive>)},
        {"INTERNAL_get_zDrive", BindingFunction(&GetIndexedRecord<JointDrive, CJ::kZDrive, &CJ::GetDrive>)},
        {"INTERNAL_set_zDrive", BindingFunction(&SetIndexedRecord<JointDrive, CJ::kZDrive, &CJ::SetDrive>)},
        {"INTERNAL_get_angularXDrive",
         BindingFunction(&GetIndexedRecord<JointDrive, CJ::kAngularXDrive, &CJ::GetDrive>)},
        {"INTERNAL_set_angularXDrive",
         BindingFunction(&SetIndexedRecord<JointDrive, CJ::kAngularXDrive, &CJ::SetDrive>)},
        {"INTERNAL_get_angularYZDrive",
         BindingFunction(&GetIndexedRecord<JointDrive, CJ::kAngularYZDrive, &CJ::GetDrive>)},
        {"INTERNAL_set_angularYZDrive",
         BindingFunction(&SetIndexedRecord<JointDrive, CJ::kAngularYZDrive, &CJ::SetDrive>)},
        {"INTERNAL_get_slerpDrive", BindingFunction(&GetIndexedRecord<JointDrive, CJ::kSlerpDrive, &CJ::GetDrive>)},
        {"INTERNAL_set_slerpDrive", BindingFunction(&SetIndexedRecord<JointDrive, CJ::kSlerpDrive, &CJ::SetDrive>)},
        {"get_rotationDriveMode", BindingFunction(&GetValue<CJ, int32_t, &CJ::GetRotationDriveMode>)},
        {"set_rotationDriveMode", BindingFunction(&SetValue<CJ, int32_t, &CJ::SetRotationDriveMode>)},
        {"get_projectionMode", BindingFunction(&GetValue<CJ, int32_t, &CJ::GetProjectionMode>)},
        {"set_projectionMode", BindingFunction(&SetValue<CJ, int32_t, &CJ::SetProjectionMode>)},
        {"get_projectionDistance", BindingFunction(&GetValue<CJ, float, &CJ::GetProjectionDistance>)},
        {"set_projectionDistance", BindingFunction(&SetValue<CJ, float, &CJ::SetProjectionDistance>)},
        {"get_projectionAngle", BindingFunction(&GetValue<CJ, float, &CJ::GetProjectionAngle>)},
        {"set_projectionAngle", BindingFunction(&SetValue<CJ, float, &CJ::SetProjectionAngle>)},
        {"get_configuredInWorldSpace", BindingFunction(&GetBool<CJ, &CJ::GetConfiguredInWorldSpace>)},
        {"set_configuredInWorldSpace", BindingFunction(&SetBool<CJ, &CJ::SetConfiguredInWorldSpace>)},
        {"get_swapBodies", BindingFunction(&GetBool<CJ, &CJ::GetSwapBodies>)},
        {"set_swapBodies", BindingFunction(&SetBool<CJ, &CJ::SetSwapBodies>)},
    };
    // The array's length is deduced here too, so rows can be added or removed above without
    // touching this call.
    RegisterBindings("OrvexEngine.ConfigurableJoint", entries);
}

// The records are copied raw: their managed value sizes must match.
void CheckJointRecordLayouts()
{
    // Lists the six joint records that the tables above copy; a new record type used there belongs
    // here as well. What is compared is the size, so two fields of equal size that trade places
    // would pass unnoticed, and the field order has to be kept in step by hand.
    const Bindings::ManagedLayout layouts[] = {
        {"JointSpring", int32_t(sizeof(JointSpring))},
        {"JointMotor", int32_t(sizeof(JointMotor))},
        {"JointLimits", int32_t(sizeof(JointLimits))},
        {"SoftJointLimit", int32_t(sizeof(SoftJointLimit))},
        {"SoftJointLimitSpring", int32_t(sizeof(SoftJointLimitSpring))},
        {"JointDrive", int32_t(sizeof(JointDrive))},
    };
    // The count is taken from the array, 6 at present, so it follows the list when an entry is
    // added.
    Bindings::CheckManagedLayouts("OrvexEngine", layouts, std::size(layouts));
}

// RegisterClassCache takes a pair of functions. The layout check stores nothing between runs, so
// its partner has nothing to do.
void NoJointLayoutCache() {}
} // namespace

// Joins the layout check and the call tables into one entry point, so that whoever registers the
// calls also gets the check on the records they copy.
void RegisterJointInternalCalls()
{
    // This call hands over the check without running it: the comparison needs managed classes, so
    // it takes place when the class caches are filled.
    Scripting::RegisterClassCache(&CheckJointRecordLayouts, &NoJointLayoutCache);
    // The four calls from here on cover five managed classes. Their order is free, since each one
    // registers names under its own class prefixes and reads nothing from the others.
    RegisterJointCalls();
    // Covers two classes in one call. FixedJoint has no such call because the Joint table already
    // serves it.
    RegisterHingeAndSpringCalls();
    RegisterCharacterCalls();
    // A further joint class would get its own function and a call here, and its records an entry
    // in CheckJointRecordLayouts.
    RegisterConfigurableCalls();
}
