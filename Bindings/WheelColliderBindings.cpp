// The vehicles module's registration and the internal calls of
// OrvexEngine.WheelCollider: the stored wheel values (the setters' clamps
// are the component's), the torques and steer angle handed to the body's
// kit vehicle, what the vehicle reads back (spin, sprung mass, ground
// contact) and the wheel's world pose. Without an attached vehicle the
// getters answer 0 or false and the setters do nothing. "WheelGroundHit"
// holds a collider reference: it is written field by field at the offsets
// of the engine assembly's struct, the reference through the write barrier.
// A null or destroyed object raises NullReferenceException without message.
//
// Threading: main thread.

#include <cmath>
#include <cstring>
#include <iterator>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PropertyBindings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

using namespace orvexpx;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;
using PropertyBindings::GetRecord;
using PropertyBindings::GetValue;
using PropertyBindings::SetRecord;
using PropertyBindings::SetValue;

namespace
{
// One full turn in radians. The steer angle and rpm conversions divide by it to get turns, then
// scale to degrees or to minutes.
constexpr float kTwoPi = 6.2831855f;

// The wheel's vehicle and slot for the kit calls; null when not attached.
PxVehicleNoDrive* VehicleOf(MonoObject* self, const WheelCollider** wheel)
{
    // The wheel goes out even when no vehicle is attached, so a caller can tell a dead object
    // (wheel null, exception already raised) from an unattached one (wheel set, vehicle null). A
    // non-null return therefore implies a non-null wheel.
    const WheelCollider* native = NativeObjectOrRaise<WheelCollider>(self);
    *wheel = native;
    return native != nullptr ? native->GetAttachedVehicle() : nullptr;
}

// The kit getter is a template argument, so each instantiation is a plain function whose address
// can stand in the binding table.
template<float (PxVehicleNoDrive::*Getter)(PxU32) const>
float GetWheelValue(MonoObject* self)
{
    const WheelCollider* wheel = nullptr;
    const PxVehicleNoDrive* vehicle = VehicleOf(self, &wheel);
    // The kit addresses wheels by slot, so the index is read only once a vehicle is known.
    return vehicle != nullptr ? (vehicle->*Getter)(PxU32(wheel->GetWheelIndex())) : 0.0f;
}

// The kit's wake: an awake actor's wake counter starts again as well, so a
// car whose torques or steering a script sets every step stays awake, while
// one left alone falls asleep by the sleep rule.
void WakeVehicleActor(PxRigidDynamic* actor)
{
    // PhysX does not allow wakeUp on an actor outside a scene or on a kinematic one, so both cases
    // are ruled out first.
    if (actor != nullptr && actor->getScene() != nullptr &&
        (actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
        actor->wakeUp();
}

// The value goes to the kit as given; a setter that needs a clamp or a unit change, such as
// SetSteerAngle, does it before calling here.
template<void (PxVehicleNoDrive::*Setter)(PxU32, float)>
void SetWheelValue(MonoObject* self, float value)
{
    const WheelCollider* wheel = nullptr;
    PxVehicleNoDrive* vehicle = VehicleOf(self, &wheel);
    if (vehicle == nullptr)
        return;
    (vehicle->*Setter)(PxU32(wheel->GetWheelIndex()), value);
    // The wake follows every set, also one that repeats the stored value, since the call itself is
    // what keeps the car awake.
    WakeVehicleActor(vehicle->getRigidDynamicActor());
}

float GetSteerAngle(MonoObject* self)
{
    return GetWheelValue<&PxVehicleNoDrive::getSteerAngle>(self) / kTwoPi * 360.0f;
}

void SetSteerAngle(MonoObject* self, float degrees)
{
    // NaN and both infinities become 0 before the clamp; finite values are held to one turn either
    // way, so 400 becomes 360 and -500 becomes -360.
    float clamped = std::isfinite(degrees) ? std::fmax(-360.0f, std::fmin(360.0f, degrees)) : 0.0f;
    // Angles smaller than 0.00001 degree count as straight ahead, so a rounding residue reaches
    // the kit as an exact 0.
    if (std::fabs(clamped) < 1e-5f)
        clamped = 0.0f;
    // The inverse of GetSteerAngle: 90 / 360 * kTwoPi hands 1.5707964 to the kit.
    SetWheelValue<&PxVehicleNoDrive::setSteerAngle>(self, clamped / 360.0f * kTwoPi);
}

// Reads the wheel's last query result and not the vehicle, so a wheel that has none yet answers
// false.
bool GetIsGrounded(MonoObject* self)
{
    const WheelCollider* wheel = NativeObjectOrRaise<WheelCollider>(self);
    const PxWheelQueryResult* result = wheel != nullptr ? wheel->GetWheelQueryResult() : nullptr;
    return result != nullptr && !result->isInAir;
}

// The mass is part of the suspension data the vehicle holds for this slot; it is not the wheel's
// own mass, which "get_mass" returns.
float GetSprungMass(MonoObject* self)
{
    const WheelCollider* wheel = nullptr;
    const PxVehicleNoDrive* vehicle = VehicleOf(self, &wheel);
    return vehicle != nullptr ? vehicle->mWheelsSimData.getSuspensionData(PxU32(wheel->GetWheelIndex())).mSprungMass
                              : 0.0f;
}

// The kit gives radians per second: 62.83 divided by kTwoPi is about 10 turns a second, times 60
// gives 600 rpm.
float GetRpm(MonoObject* self)
{
    const WheelCollider* wheel = nullptr;
    const PxVehicleNoDrive* vehicle = VehicleOf(self, &wheel);
    return vehicle != nullptr
               ? vehicle->mWheelsDynData.getWheelRotationSpeed(PxU32(wheel->GetWheelIndex())) / kTwoPi * 60.0f
               : 0.0f;
}

// The substep counts belong to the whole vehicle, so a call through one wheel holds for all wheels
// of the body and the last call wins. "below" is used under the speed threshold, "above" from
// there on.
void ConfigureVehicleSubsteps(MonoObject* self, float speedThreshold, int32_t below, int32_t above)
{
    const WheelCollider* wheel = nullptr;
    PxVehicleNoDrive* vehicle = VehicleOf(self, &wheel);
    // A null wheel means the exception is already raised; the report further down needs a live
    // object for its instance id.
    if (wheel == nullptr)
        return;
    // The arguments are judged before the vehicle is looked at, so a bad call is reported on an
    // unattached wheel too. The negated comparison also catches NaN, which is not greater than 0;
    // infinity falls to the second test.
    if (!(speedThreshold > 0.0f) || !std::isfinite(speedThreshold) || below <= 0 || above <= 0)
    {
        ORVEX_REPORT(kLogModeError, wheel->GetInstanceID(), "Invalid configuration of vehicle substeps.");
        return;
    }
    if (vehicle != nullptr)
        vehicle->mWheelsSimData.setSubStepCount(speedThreshold, PxU32(below), PxU32(above));
}

// "WheelGroundHit"'s field offsets in the engine assembly, from the start of
// the value; filled with the engine assembly's class caches.
struct GroundHitLayout
{
    // -1 marks a field that was not found; the range checks in FillGroundHitLayout turn it into an
    // unusable layout.
    int32_t point = -1, normal = -1, forward = -1, sideways = -1;
    int32_t force = -1, forwardSlip = -1, sidewaysSlip = -1, collider = -1;
    // GetGroundHit writes through the offsets only while this is set, so a mismatched struct is
    // never written to.
    bool usable = false;
};
// Filled and cleared with the class caches and read by GetGroundHit. An offset kept across a
// reload of the script assemblies could point into a changed struct.
GroundHitLayout s_GroundHit;

int32_t FieldOffset(MonoClass* klass, const char* name)
{
    // Mono counts a field's offset from the start of the boxed object, header included, while the
    // script passes the bare value. With a 16-byte header, a field Mono reports at 28 lies at 12
    // in the value.
    MonoClassField* field = Scripting::GetClassField(klass, name);
    return field != nullptr ? int32_t(g_MonoFunctions.mono_field_get_offset(field)) - int32_t(kMonoObjectHeaderSize)
                            : -1;
}

void FillGroundHitLayout()
{
    GroundHitLayout& layout = s_GroundHit;
    // The reset comes first, so a class that is not found leaves an unusable layout and not the
    // offsets of an earlier fill.
    layout = GroundHitLayout();
    MonoClass* klass = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "WheelGroundHit");
    if (klass == nullptr)
        return;
    layout.point = FieldOffset(klass, "m_Point");
    layout.normal = FieldOffset(klass, "m_Normal");
    layout.forward = FieldOffset(klass, "m_ForwardDir");
    layout.sideways = FieldOffset(klass, "m_SidewaysDir");
    layout.force = FieldOffset(klass, "m_Force");
    layout.forwardSlip = FieldOffset(klass, "m_ForwardSlip");
    layout.sidewaysSlip = FieldOffset(klass, "m_SidewaysSlip");
    layout.collider = FieldOffset(klass, "m_Collider");
    // The instance size includes the object header as well; taking it off puts size and offsets on
    // the same base.
    const int32_t size = Scripting::GetClassInstanceSize(klass) - int32_t(kMonoObjectHeaderSize);
    const int32_t vectors[] = {layout.point, layout.normal, layout.forward, layout.sideways};
    const int32_t floats[] = {layout.force, layout.forwardSlip, layout.sidewaysSlip};
    // The collider is stored as a pointer through the write barrier, so its slot must be pointer
    // aligned as well as inside the struct.
    bool usable = layout.collider >= 0 && layout.collider % int32_t(sizeof(void*)) == 0 &&
                  layout.collider + int32_t(sizeof(void*)) <= size;
    // A missing field fails the test for 0 or more; a field too near the end fails the size test,
    // so no copy can run past the caller's struct.
    for (int32_t offset : vectors)
        usable = usable && offset >= 0 && offset + int32_t(sizeof(Vector3f)) <= size;
    for (int32_t offset : floats)
        usable = usable && offset >= 0 && offset + 4 <= size;
    layout.usable = usable;
    // Reported once for each fill; afterwards GetGroundHit just answers false.
    if (!usable)
        ORVEX_ERROR("The script struct WheelGroundHit does not hold the fields the wheel colliders write");
}

// The curves are copied raw: their managed value size must match; the
// ground hit is written at its fields' offsets.
void FillWheelClassCache()
{
    const Bindings::ManagedLayout layouts[] = {
        {"WheelFrictionCurve", int32_t(sizeof(WheelFrictionCurve))},
    };
    Bindings::CheckManagedLayouts("OrvexEngine", layouts, std::size(layouts));
    FillGroundHitLayout();
}

void ClearWheelClassCache()
{
    s_GroundHit = GroundHitLayout();
}

bool GetGroundHit(MonoObject* self, char* hit)
{
    const WheelCollider* wheel = NativeObjectOrRaise<WheelCollider>(self);
    const PxWheelQueryResult* result = wheel != nullptr ? wheel->GetWheelQueryResult() : nullptr;
    const GroundHitLayout* layout = &s_GroundHit;
    // Without a contact shape there is nothing to describe. On each false return the caller's
    // struct keeps what it held.
    if (result == nullptr || result->tireContactShape == nullptr || !layout->usable || hit == nullptr)
        return false;
    const Vector3f vectors[] = {ToVector3(result->tireContactPoint), ToVector3(result->tireContactNormal),
                                ToVector3(result->tireLongitudinalDir), ToVector3(result->tireLateralDir)};
    const int32_t vectorOffsets[] = {layout->point, layout->normal, layout->forward, layout->sideways};
    // "hit" is raw bytes, so the vectors are copied by memcpy at their offsets; the two arrays
    // must keep the same order.
    for (int k = 0; k < 4; ++k)
        std::memcpy(hit + vectorOffsets[k], &vectors[k], sizeof(Vector3f));
    std::memcpy(hit + layout->force, &result->suspSpringForce, sizeof(float));
    std::memcpy(hit + layout->forwardSlip, &result->longitudinalSlip, sizeof(float));
    std::memcpy(hit + layout->sidewaysSlip, &result->lateralSlip, sizeof(float));
    // The shape's user data is read as a Collider pointer, so whoever creates a shape a wheel can
    // touch has to store exactly that type there.
    auto* collider = static_cast<Collider*>(result->tireContactShape->userData);
    // The garbage collector must learn of a reference written into managed memory, which a plain
    // copy would hide from it. A shape without a collider stores null.
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(hit + layout->collider),
                                     collider != nullptr ? Scripting::ScriptingWrapperFor(collider) : nullptr);
    return true;
}

// Needs the vehicle, a query result and the body's transform; if one is missing, both outputs stay
// as the caller passed them.
void GetWorldPose(MonoObject* self, Vector3f* position, Quaternionf* rotation)
{
    const WheelCollider* wheel = nullptr;
    const PxVehicleNoDrive* vehicle = VehicleOf(self, &wheel);
    const PxWheelQueryResult* result = wheel != nullptr ? wheel->GetWheelQueryResult() : nullptr;
    Rigidbody* body = wheel != nullptr ? wheel->GetAttachedRigidbody() : nullptr;
    Transform* transform = body != nullptr && body->GetGameObjectPtr() != nullptr
                               ? static_cast<Transform*>(body->GetGameObjectPtr()->QueryTransform())
                               : nullptr;
    if (vehicle == nullptr || result == nullptr || transform == nullptr)
        return;
    const PxU32 slot = PxU32(wheel->GetWheelIndex());
    const PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    // The wheel centre is stored relative to the centre of mass, hence the first term. Jounce is
    // measured against the travel direction: with travel (0, -1, 0) and a jounce of 0.1, the wheel
    // sits 0.1 higher than its rest offset.
    const PxVec3 local = body->GetActor()->getCMassLocalPose().p + sim.getWheelCentreOffset(slot) -
                         sim.getSuspTravelDirection(slot) * result->suspJounce;
    // A quaternion holds the sine and cosine of half the angle, so both angles are halved here.
    const float steer = result->steerAngle * 0.5f;
    const float spin = vehicle->mWheelsDynData.getWheelRotationAngle(slot) * 0.5f;
    // The right factor acts first: the wheel spins about its own X axis and the spinning wheel is
    // then steered about Y. Swapped, the spin axis would not follow the steering.
    const PxQuat localRotation =
        PxQuat(0.0f, std::sin(steer), 0.0f, std::cos(steer)) * PxQuat(std::sin(spin), 0.0f, 0.0f, std::cos(spin));
    // The pose builds on the transform and not on the actor, so the wheel lines up with what the
    // script sees of the body.
    const PxQuat world = ToPxQuat(transform->GetRotation());
    *position = ToVector3(ToPxVec3(transform->GetPosition()) + world.rotate(local));
    *rotation = ToQuaternion(world * localRotation);
}

void RegisterWheelColliderInternalCalls()
{
    using W = WheelCollider;
    // The names must match the script class's extern methods, and each function's signature the
    // one declared there, since the table holds untyped pointers. Struct properties go through
    // GetRecord and SetRecord, single values through GetValue and SetValue.
    const BindingEntry entries[] = {
        {"INTERNAL_get_center", BindingFunction(&GetRecord<W, Vector3f, &W::GetCenter>)},
        {"INTERNAL_set_center", BindingFunction(&SetRecord<W, Vector3f, &W::SetCenter>)},
        {"get_radius", BindingFunction(&GetValue<W, float, &W::GetRadius>)},
        {"set_radius", BindingFunction(&SetValue<W, float, &W::SetRadius>)},
        {"get_suspensionDistance", BindingFunction(&GetValue<W, float, &W::GetSuspensionDistance>)},
        {"set_suspensionDistance", BindingFunction(&SetValue<W, float, &W::SetSuspensionDistance>)},
        {"INTERNAL_get_suspensionSpring", BindingFunction(&GetRecord<W, JointSpring, &W::GetSuspensionSpring>)},
        {"INTERNAL_set_suspensionSpring", BindingFunction(&SetRecord<W, JointSpring, &W::SetSuspensionSpring>)},
        {"get_forceAppPointDistance", BindingFunction(&GetValue<W, float, &W::GetForceAppPointDistance>)},
        {"set_forceAppPointDistance", BindingFunction(&SetValue<W, float, &W::SetForceAppPointDistance>)},
        {"get_mass", BindingFunction(&GetValue<W, float, &W::GetMass>)},
        {"set_mass", BindingFunction(&SetValue<W, float, &W::SetMass>)},
        {"get_wheelDampingRate", BindingFunction(&GetValue<W, float, &W::GetWheelDampingRate>)},
        {"set_wheelDampingRate", BindingFunction(&SetValue<W, float, &W::SetWheelDampingRate>)},
        {"INTERNAL_get_forwardFriction", BindingFunction(&GetRecord<W, WheelFrictionCurve, &W::GetForwardFriction>)},
        {"INTERNAL_set_forwardFriction", BindingFunction(&SetRecord<W, WheelFrictionCurve, &W::SetForwardFriction>)},
        {"INTERNAL_get_sidewaysFriction",
         BindingFunction(&GetRecord<W, WheelFrictionCurve, &W::GetSidewaysFriction>)},
        {"INTERNAL_set_sidewaysFriction",
         BindingFunction(&SetRecord<W, WheelFrictionCurve, &W::SetSidewaysFriction>)},
        {"get_motorTorque", BindingFunction(&GetWheelValue<&PxVehicleNoDrive::getDriveTorque>)},
        {"set_motorTorque", BindingFunction(&SetWheelValue<&PxVehicleNoDrive::setDriveTorque>)},
        {"get_brakeTorque", BindingFunction(&GetWheelValue<&PxVehicleNoDrive::getBrakeTorque>)},
        {"set_brakeTorque", BindingFunction(&SetWheelValue<&PxVehicleNoDrive::setBrakeTorque>)},
        {"get_steerAngle", BindingFunction(&GetSteerAngle)},
        {"set_steerAngle", BindingFunction(&SetSteerAngle)},
        {"get_isGrounded", BindingFunction(&GetIsGrounded)},
        {"get_sprungMass", BindingFunction(&GetSprungMass)},
        {"get_rpm", BindingFunction(&GetRpm)},
        {"ConfigureVehicleSubsteps", BindingFunction(&ConfigureVehicleSubsteps)},
        {"GetGroundHit", BindingFunction(&GetGroundHit)},
        {"GetWorldPose", BindingFunction(&GetWorldPose)},
    };
    RegisterBindings("OrvexEngine.WheelCollider", entries);
    // The ground hit offsets depend on the loaded engine assembly, so they are filled and dropped
    // together with the other class caches.
    Scripting::RegisterClassCache(&FillWheelClassCache, &ClearWheelClassCache);
}

// The interface object comes with the module's start and goes with its
// clean-up; the physics wiring puts it in its slot.
void InitializeVehiclesModule()
{
    InstallVehiclesModule();
}

void CleanupVehiclesModule()
{
    DestroyVehiclesModule();
}

ModuleEntryPoints VehiclesEntryPoints()
{
    ModuleEntryPoints entries;
    // Only the three entries set here differ from the defaults of ModuleEntryPoints.
    entries.registerInternalCalls = &RegisterWheelColliderInternalCalls;
    entries.initialize = &InitializeVehiclesModule;
    entries.cleanup = &CleanupVehiclesModule;
    return entries;
}

// The WheelCollider class registers through its own declaration.
const ModuleRegistration RegisterVehiclesModule(kModuleVehicles, VehiclesEntryPoints());
} // namespace
