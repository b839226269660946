/*
 * Binds a wheel component to one slot of a PhysX no-drive vehicle on the nearest rigidbody and
 * keeps that slot's kit data in step with the component's values. Create finds the body,
 * AttachToRigidbody reuses a disabled slot or lets AddWheelToVehicle rebuild the vehicle with one
 * more wheel, and both paths end in SetupWheel. Cleanup gives the slot back and frees the vehicle
 * with its last wheel. Setters store their value first and write to the kit only while
 * GetAttachedVehicle confirms that the slot's user data is still this wheel. The vehicle, its
 * result block and its registry index live on the body and are shared by its wheels.
 */
#include "Runtime/Physics/Vehicles/WheelCollider.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/JointTransfer.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

using namespace orvexpx;

namespace
{
constexpr const char* kNoBodyMessage = "WheelCollider requires an attached Rigidbody to function.";
constexpr const char* kNoActorMessage =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
constexpr const char* kTooManyWheelsMessage =
    "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
// Floor for the radius and the travel handed to the kit; the stored values themselves may be 0.
constexpr float kMinKitLength = 1e-5f;
// Keeps the moment of inertia, 0.5 * mass * radius squared, above zero together with the radius
// floor.
constexpr float kMinWheelMass = 1e-5f;
constexpr float kMinDampingRate = 0.001f;
// Down in the body's frame, not the world's: the wheel offsets it is added to are body-local.
const PxVec3 kTravelDirection(0.0f, -1.0f, 0.0f);

JointSpring DefaultSuspensionSpring()
{
    JointSpring spring;
    spring.spring = 35000.0f;
    spring.damper = 4500.0f;
    spring.targetPosition = 0.5f;
    return spring;
}

// `low` for values below it and for NaN.
float AtLeast(float value, float low)
{
    // The test is written as `>=` so that NaN, which fails every comparison, ends up at `low`;
    // positive infinity passes through.
    return value >= low ? value : low;
}

// Negative, NaN and infinite values all become 0. Zero is acceptable here because KitRadius and
// KitTravel apply their own floor later.
float ClampNonNegative(float value)
{
    return std::isfinite(value) && value >= 0.0f ? value : 0.0f;
}

JointSpring ClampSpring(JointSpring spring)
{
    // The finite test comes first because std::clamp hands NaN back unchanged. An infinite target
    // becomes 0, not 1; strength and damper are not touched.
    spring.targetPosition =
        std::isfinite(spring.targetPosition) ? std::clamp(spring.targetPosition, 0.0f, 1.0f) : 0.0f;
    return spring;
}

// Exact comparison: a spring holding NaN never equals anything, so SetSuspensionSpring sends it
// through the clamp.
bool SameSpring(const JointSpring& a, const JointSpring& b)
{
    return a.spring == b.spring && a.damper == b.damper && a.targetPosition == b.targetPosition;
}

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// One bad number resets the whole curve, since its values only make sense together; the result
// tells the caller that something was replaced.
bool ReplaceNonFiniteCurve(WheelFrictionCurve& curve, const WheelFrictionCurve& reset)
{
    const float values[] = {curve.extremumSlip, curve.extremumValue, curve.asymptoteSlip, curve.asymptoteValue,
                            curve.stiffness};
    for (float v : values)
    {
        if (!std::isfinite(v))
        {
            curve = reset;
            return true;
        }
    }
    return false;
}

void HandleWheelLayersChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<WheelCollider*>(receiver)->OnWheelLayersChanged();
}

void PostInitializeWheelColliderClass()
{
    // Without a valid message index nothing is registered, and layer changes then do not reach
    // wheels through this handler.
    if (kOnLayersChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(WheelCollider::GetTypeStatic(), kOnLayersChanged,
                                                    HandleWheelLayersChanged, kOnLayersChanged.GetParameterType());
}

// Raw memory with room for the kit's maximum wheel count, each entry constructed in place. It is
// released with ORVEX_FREE, either by Cleanup with the last wheel or by AddWheelToVehicle when a
// first registration fails.
PxWheelQueryResult* AllocateWheelResults()
{
    auto* results = static_cast<PxWheelQueryResult*>(
        ORVEX_MALLOC(kMemPhysics, sizeof(PxWheelQueryResult) * PX_MAX_NB_WHEELS));
    for (PxU32 i = 0; i < PX_MAX_NB_WHEELS; ++i)
        new (&results[i]) PxWheelQueryResult();
    return results;
}
} // namespace

// The constructor, both resets and the repair of non-finite curves take their values from here, so
// they cannot drift apart.
WheelFrictionCurve DefaultForwardFriction()
{
    return WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
}

WheelFrictionCurve DefaultSidewaysFriction()
{
    return WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
}

// The strings are the stored field names; data saved under a name is found again only while that
// name stays the same.
template<class TransferFunction>
void WheelFrictionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(extremumSlip, "m_ExtremumSlip");
    transfer.Transfer(extremumValue, "m_ExtremumValue");
    transfer.Transfer(asymptoteSlip, "m_AsymptoteSlip");
    transfer.Transfer(asymptoteValue, "m_AsymptoteValue");
    transfer.Transfer(stiffness, "m_Stiffness");
}

ORVEX_IMPLEMENT_CLASS(WheelCollider, 146, .postInitCallback = PostInitializeWheelColliderClass)
IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)

WheelCollider::WheelCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_SuspensionSpring(DefaultSuspensionSpring()), m_SuspensionDistance(0.3f),
      m_ForceAppPointDistance(0.0f), m_Mass(20.0f), m_WheelDampingRate(0.25f),
      m_Friction{DefaultForwardFriction(), DefaultSidewaysFriction()}
{
}

// Writes the fields alone and leaves an attached vehicle as it is; ResetFromContext is the variant
// that also updates the kit.
void WheelCollider::Reset()
{
    Collider::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Radius = 0.5f;
    m_SuspensionSpring = DefaultSuspensionSpring();
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_Friction.forward = DefaultForwardFriction();
    m_Friction.sideways = DefaultSidewaysFriction();
}

// Goes through the setters, so an attached vehicle takes each default at once and is woken. The
// values must match those in Reset and the constructor.
void WheelCollider::ResetFromContext()
{
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    SetRadius(0.5f);
    SetSuspensionSpring(DefaultSuspensionSpring());
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(DefaultForwardFriction());
    SetSidewaysFriction(DefaultSidewaysFriction());
}

void WheelCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_SuspensionSpring = ClampSpring(m_SuspensionSpring);
    // Loaded values get the setters' clamps.
    m_Radius = ClampNonNegative(m_Radius);
    // The force application distance and the friction curves get no clamp, just as in their
    // setters.
    m_SuspensionDistance = ClampNonNegative(m_SuspensionDistance);
    m_Mass = AtLeast(m_Mass, kMinWheelMass);
    m_WheelDampingRate = AtLeast(m_WheelDampingRate, kMinDampingRate);
}

// Uses `|=` rather than a short-circuiting `||`, so every field is examined and repaired even
// after the first bad one.
bool WheelCollider::ReplaceNonFiniteValues()
{
    bool replaced = ReplaceNonFinite(m_Center, Vector3f(0.0f, 0.0f, 0.0f));
    replaced |= ReplaceNonFinite(m_Radius, 0.5f);
    const JointSpring reset = DefaultSuspensionSpring();
    replaced |= ReplaceNonFinite(m_SuspensionSpring.spring, reset.spring);
    replaced |= ReplaceNonFinite(m_SuspensionSpring.damper, reset.damper);
    replaced |= ReplaceNonFinite(m_SuspensionSpring.targetPosition, reset.targetPosition);
    replaced |= ReplaceNonFinite(m_SuspensionDistance, 0.3f);
    replaced |= ReplaceNonFinite(m_ForceAppPointDistance, 0.0f);
    replaced |= ReplaceNonFinite(m_Mass, 20.0f);
    replaced |= ReplaceNonFinite(m_WheelDampingRate, 0.25f);
    replaced |= ReplaceNonFiniteCurve(m_Friction.forward, DefaultForwardFriction());
    replaced |= ReplaceNonFiniteCurve(m_Friction.sideways, DefaultSidewaysFriction());
    return replaced;
}

template<class TransferFunction>
void WheelCollider::ValidateAfterRead(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        // The replacement has to run before the clamps: CheckConsistency would turn a NaN radius
        // into 0 without a word, while here it becomes the default 0.5 and is reported.
        if (ReplaceNonFiniteValues())
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "WheelCollider '%s' in '%s' has values that are not finite numbers; they are reset",
                         GetName(), JointReaderPathName(transfer));
        CheckConsistency();
    }
}

template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // The component part only: a wheel has no material and no trigger flag.
    Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance");
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate");
    transfer.Transfer(m_Friction.forward, "m_ForwardFriction");
    transfer.Transfer(m_Friction.sideways, "m_SidewaysFriction");
    transfer.Transfer(EnabledField(), "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
    ValidateAfterRead(transfer);
}

void WheelCollider::AwakeAfterLoad(int32_t awakeMode)
{
    // A wheel that is already attached keeps its slot and only has its kit data rewritten;
    // creation or cleanup is decided further down.
    if (GetAttachedVehicle() != nullptr)
    {
        // Every value again, so the kit data follow what was loaded.
        const Vector3f center = m_Center;
        // Copies, because these setters take references and would otherwise be handed the very
        // members they assign.
        const JointSpring spring = m_SuspensionSpring;
        const WheelFrictionCurve forward = m_Friction.forward, sideways = m_Friction.sideways;
        // In the setters that compare, an equal value skips the store, so what counts here is the
        // kit write that follows it.
        SetCenter(center);
        SetRadius(m_Radius);
        SetSuspensionSpring(spring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(forward);
        SetSidewaysFriction(sideways);
    }
    // The collider part, with the wheel's own creation rule: only a wheel
    // that is not attached is created (it has no shape to tell).
    Component::AwakeAfterLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    // An inactive or disabled wheel gives up its slot instead of staying in the vehicle unused.
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        if (m_AttachedBody == nullptr)
            Create(nullptr);
    }
    else
        Cleanup();
}

void WheelCollider::CleanupBeforeDestroy()
{
    Collider::CleanupBeforeDestroy();
}

void WheelCollider::Deactivate(int32_t deactivationMode)
{
    Collider::Deactivate(deactivationMode);
    Cleanup();
}

// --- attachment ---------------------------------------------------------------------

Rigidbody* WheelCollider::FindAttachedRigidbody(Rigidbody* ignore) const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // The wheel's own object comes first, then its ancestors from the nearest upward. `ignore` is
    // passed over at every level, so the search goes on to the next body above it.
    auto* own = static_cast<Rigidbody*>(gameObject->QueryComponentByType(Rigidbody::GetTypeStatic()));
    if (own != nullptr && own != ignore)
        return own;
    Transform* transform = GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* owner = parent->GetGameObjectPtr();
        // A parent without a game object does not end the walk; the search continues above it.
        if (owner == nullptr)
            continue;
        auto* body = static_cast<Rigidbody*>(owner->QueryComponentByType(Rigidbody::GetTypeStatic()));
        if (body != nullptr && body != ignore)
            return body;
    }
    return nullptr;
}

void WheelCollider::Create(Rigidbody* ignore)
{
    // Either trace of an earlier attachment is enough to clean up first, so a wheel never holds
    // two slots.
    if (m_AttachedBody != nullptr || m_WheelIndex >= 0)
        Cleanup();
    Rigidbody* body = FindAttachedRigidbody(ignore);
    if (body == nullptr)
    {
        // Having no body is only a warning: the wheel stays detached, and a later Create may still
        // find one.
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "%s", kNoBodyMessage);
        return;
    }
    AttachToRigidbody(*body);
}

void WheelCollider::AttachToRigidbody(Rigidbody& body)
{
    // The actor has to exist before a vehicle can be set up on it, and EnsureReady must have
    // prepared the vehicle library before anything is allocated from it.
    body.CreateActor(true);
    m_AttachedBody = &body;
    if (body.GetActor() == nullptr || !GetVehiclesModule().EnsureReady())
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", kNoActorMessage);
        return;
    }
    if (PxVehicleNoDrive* vehicle = body.GetVehicle())
    {
        // The first disabled slot is reused, which spares a rebuild and keeps the other wheels'
        // slots. With four slots and slot 1 disabled, the new wheel becomes wheel 1 and the count
        // stays 4.
        for (PxU32 i = 0; i < vehicle->getNbWheels(); ++i)
        {
            if (vehicle->mWheelsSimData.getIsWheelDisabled(i))
            {
                SetupWheel(body, *vehicle, int32_t(i));
                GetVehiclesModule().MarkVehicleDirty(body.GetVehicleIndex());
                return;
            }
        }
    }
    AddWheelToVehicle(body);
}

void WheelCollider::AddWheelToVehicle(Rigidbody& body)
{
    VehiclesModule& module = GetVehiclesModule();
    PxVehicleNoDrive* old = body.GetVehicle();
    // The old wheel count is also the new wheel's slot: with three wheels the new vehicle gets
    // four, and this wheel takes slot 3.
    const PxU32 n = old != nullptr ? old->getNbWheels() : 0;
    if (n >= PxU32(kMaxWheelsPerVehicle))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", kTooManyWheelsMessage);
        m_AttachedBody = nullptr;
        return;
    }
    // A kit vehicle has a fixed number of wheels, so one more wheel means a new vehicle into which
    // the old one's data are copied.
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(n + 1);
    PxVehicleWheelsSimData* sim = PxVehicleWheelsSimData::allocate(n + 1);
    if (vehicle == nullptr || sim == nullptr)
    {
        // Either allocation can fail alone, so whichever one succeeded is given back; an existing
        // vehicle stays in use on the body.
        if (vehicle != nullptr)
            vehicle->release();
        if (sim != nullptr)
            sim->free();
        m_AttachedBody = nullptr;
        return;
    }
    // The results live as long as the body has a vehicle: one block with
    // room for every slot, so a rebuild keeps the old results in place.
    PxWheelQueryResult* results = old != nullptr ? body.GetWheelQueryResults() : AllocateWheelResults();
    // Remembered now because SetVehicleIndex overwrites it below. The old and new vehicles are
    // registered side by side for a while, so even a rebuild needs a free place in the registry.
    const int32_t oldIndex = body.GetVehicleIndex();
    const int32_t index = module.RegisterVehicle(*vehicle, results);
    if (index < 0)
    {
        vehicle->release();
        sim->free();
        // Only a block allocated in this call is freed; with an old vehicle the results are still
        // in use by its wheels.
        if (old == nullptr)
            ORVEX_FREE(kMemPhysics, results);
        m_AttachedBody = nullptr;
        return;
    }
    body.SetVehicle(vehicle, results);
    body.SetVehicleIndex(index);
    m_WheelIndex = int32_t(n);

    // Floor of the divisor in the kit's longitudinal slip, which keeps the slip bounded when the
    // vehicle is almost standing still.
    sim->setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
    {
        sim->copyVehicleSettings(old->mWheelsSimData);
        // AttachToRigidbody comes here only when no slot is disabled, so each old slot belongs to
        // a live wheel and keeps its number.
        for (PxU32 i = 0; i < n; ++i)
        {
            sim->copy(old->mWheelsSimData, i, i);
            PxFilterData data = sim->getSceneQueryFilterData(i);
            // Replaces the vehicle part in the high half and keeps the low half. Index 4 gives 5
            // << 16, which is 0x00050000; the + 1 leaves 0 for a wheel without a vehicle.
            data.word2 = (uint32_t(index + 1) << 16) | (data.word2 & 0xFFFFu);
            sim->setSceneQueryFilterData(i, data);
        }
    }
    // The kit copies the settings during setup, so the temporary block can be freed straight
    // after.
    vehicle->setup(GetPhysicsSDK(), body.GetActor(), *sim);
    sim->free();
    vehicle->setToRestState();
    PxVehicleWheelsDynData& dyn = vehicle->mWheelsDynData;
    // Has to follow setToRestState, which zeroes the wheel rotation; copied earlier, the running
    // wheels would stop at each added wheel. The shader data are addresses of the wheels' own
    // curves and stay valid across the rebuild.
    for (PxU32 i = 0; i < n; ++i)
    {
        dyn.setUserData(i, old->mWheelsDynData.getUserData(i));
        dyn.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
        dyn.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
        dyn.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
    }
    SetupWheel(body, *vehicle, int32_t(n));
    dyn.setTireForceShaderFunction(&WheelTireForceShader);
    if (old != nullptr)
    {
        // The old vehicle goes last because its wheel data were read until now. Unregistering
        // moves the registry's last vehicle into the freed index, so the body's index may differ
        // from `index` afterwards.
        module.UnregisterVehicle(oldIndex);
        old->release();
    }
}

void WheelCollider::SetupWheel(Rigidbody& body, PxVehicleNoDrive& vehicle, int32_t slot)
{
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const PxU32 i = PxU32(slot);
    sim.enableWheel(i);
    // Applies to the whole vehicle: five substeps while the forward speed is below 5, one above
    // it. Slow wheels need the finer steps to stay stable.
    sim.setSubStepCount(5.0f, 5, 1);
    m_WheelIndex = slot;
    m_AttachedBody = &body;
    // The slot is this wheel's from here on (the offsets below ask).
    vehicle.mWheelsDynData.setUserData(i, this);

    const float r = KitRadius(), d = KitTravel(), t = m_SuspensionSpring.targetPosition;
    PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    // The target position splits the travel. With a travel of 0.3 and a target of 0.25, the wheel
    // can rise 0.225 and drop 0.075 from rest; the two always add up to the travel.
    suspension.mMaxCompression = (1.0f - t) * d;
    suspension.mMaxDroop = t * d;
    // A starting value of the full body mass; UpdateSprungMasses runs below, once this wheel's
    // offset is known.
    suspension.mSprungMass = body.GetMass();
    sim.setSuspensionData(i, suspension);
    PxVehicleWheelData wheel;
    wheel.mRadius = r;
    wheel.mWidth = 0.1f;
    wheel.mMass = AtLeast(m_Mass, kMinWheelMass);
    // Moment of inertia of a solid cylinder: mass 20 and radius 0.5 give 0.5 * 20 * 0.25 = 2.5.
    wheel.mMOI = 0.5f * wheel.mMass * r * r;
    wheel.mDampingRate = m_WheelDampingRate;
    wheel.mMaxBrakeTorque = 1500.0f;
    wheel.mMaxHandBrakeTorque = 0.0f;
    wheel.mMaxSteer = 0.0f;
    wheel.mToeAngle = 0.0f;
    sim.setWheelData(i, wheel);
    sim.setTireData(i, PxVehicleTireData());
    sim.setSuspTravelDirection(i, kTravelDirection);
    UpdateWheelOffsets();
    // -1 tells the kit that no actor shape belongs to this wheel, so it moves none.
    sim.setWheelShapeMapping(i, -1);
    const uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetLayer() : 0;
    // Filter words of the suspension ray: layer, this collider's registry slot, and vehicle index
    // + 1 in the high half, by which the pre-filter leaves out the vehicle's own shapes.
    sim.setSceneQueryFilterData(
        i, PxFilterData(layer, EnsureRegistrySlot(), uint32_t(body.GetVehicleIndex() + 1) << 16, 0));
    GetVehiclesModule().UpdateSprungMasses(&vehicle, body.GetMass());
    // The kit keeps the address of this wheel's curves, forward then sideways, so later curve
    // changes take effect without another kit write.
    vehicle.mWheelsDynData.setTireForceShaderData(i, &m_Friction);
}

void WheelCollider::UpdateWheelOffsets()
{
    PxVehicleNoDrive* vehicle = GetAttachedVehicle();
    Transform* bodyTransform = m_AttachedBody != nullptr ? TransformOf(*m_AttachedBody) : nullptr;
    Transform* own = GetTransformPtr();
    if (vehicle == nullptr || bodyTransform == nullptr || own == nullptr)
        return;
    const PxQuat rotation = ToPxQuat(bodyTransform->GetRotation());
    const PxVec3 massLocal = m_AttachedBody->GetActor()->getCMassLocalPose().p;
    // World position of the centre of mass, the point from which the kit measures wheel offsets.
    // The local pose is only rotated, as the actor carries no scale.
    const PxVec3 centre = ToPxVec3(bodyTransform->GetPosition()) + rotation.rotate(massLocal);
    const PxVec3 wheel = ToPxVec3(own->TransformPoint(m_Center));
    PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    const PxU32 i = PxU32(m_WheelIndex);
    const PxVec3 direction = sim.getSuspTravelDirection(i);
    const float t = m_SuspensionSpring.targetPosition;
    // Brings the wheel into the body's frame and lowers it to its rest position. With a target of
    // 0.5 and a travel of 0.3 it rests 0.15 below m_Center, so full compression lifts it back to
    // m_Center and full droop takes it 0.3 below.
    const PxVec3 offset = rotation.rotateInv(wheel - centre) + direction * ((1.0f - t) * KitTravel());
    sim.setWheelCentreOffset(i, offset);
    // The force points are computed from the offset just stored, so they must be written after it.
    WriteForcePoints(*vehicle);
}

void WheelCollider::Cleanup()
{
    Collider::Cleanup();
    Rigidbody* body = m_AttachedBody;
    PxVehicleNoDrive* vehicle = body != nullptr ? body->GetVehicle() : nullptr;
    // The slot is touched only while its user data still names this wheel; after a rebuild or
    // release the same number may belong to another one.
    if (vehicle != nullptr && m_WheelIndex >= 0 && PxU32(m_WheelIndex) < vehicle->getNbWheels() &&
        vehicle->mWheelsDynData.getUserData(PxU32(m_WheelIndex)) == this)
    {
        const PxU32 i = PxU32(m_WheelIndex);
        vehicle->mWheelsDynData.setUserData(i, nullptr);
        // The slot is disabled, not removed, so the other wheels keep their numbers and
        // AttachToRigidbody can hand it out again.
        vehicle->mWheelsSimData.disableWheel(i);
        vehicle->mWheelsSimData.setSceneQueryFilterData(i, PxFilterData());
        // Clears the last result, so the slot's next wheel does not start with this one's contact.
        if (body->GetWheelQueryResults() != nullptr)
            body->GetWheelQueryResults()[i] = PxWheelQueryResult();
        bool anyEnabled = false;
        for (PxU32 k = 0; k < vehicle->getNbWheels(); ++k)
            anyEnabled = anyEnabled || !vehicle->mWheelsSimData.getIsWheelDisabled(k);
        if (!anyEnabled)
        {
            // Unregister first, while the vehicle and its index are still valid, then release it,
            // free the results and clear the body's pointers.
            GetVehiclesModule().UnregisterVehicle(body->GetVehicleIndex());
            vehicle->release();
            ORVEX_FREE(kMemPhysics, body->GetWheelQueryResults());
            body->SetVehicle(nullptr, nullptr);
            body->SetVehicleIndex(-1);
        }
        else
        {
            m_WheelIndex = -1;
            m_AttachedBody = nullptr;
            // The remaining wheels carry the whole body.
            GetVehiclesModule().UpdateSprungMasses(vehicle, body->GetMass());
        }
    }
    // Also reached when the vehicle is already gone, so the wheel ends up detached on every path.
    m_WheelIndex = -1;
    m_AttachedBody = nullptr;
}

void WheelCollider::TransformChanged(int32_t changeMask)
{
    // With this bit set only the attachment is checked: the wheel is created anew when the nearest
    // body is no longer the one it hangs on.
    if ((changeMask & 0x40) != 0)
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (FindAttachedRigidbody(nullptr) != m_AttachedBody && gameObject != nullptr && gameObject->IsActive() &&
            GetEnabled())
            Create(nullptr);
        return;
    }
    PxVehicleNoDrive* vehicle = GetAttachedVehicle();
    if (vehicle == nullptr)
        return;
    UpdateWheelOffsets();
    // A moved wheel changes how the body's mass is shared, so the sprung masses follow the new
    // offsets.
    GetVehiclesModule().UpdateSprungMasses(vehicle, m_AttachedBody->GetMass());
    // Radius and travel depend on the vertical scale, so they are rewritten only for this bit;
    // SetCenter passes 3 and skips them.
    if ((changeMask & 8) != 0)
    {
        WriteRadiusAndForcePoints(*vehicle);
        WriteTravel(*vehicle);
    }
    WakeVehicle();
}

void WheelCollider::OnWheelLayersChanged()
{
    PxVehicleNoDrive* vehicle = GetAttachedVehicle();
    if (vehicle == nullptr || GetGameObjectPtr() == nullptr)
        return;
    PxFilterData data = vehicle->mWheelsSimData.getSceneQueryFilterData(PxU32(m_WheelIndex));
    // Only the layer word changes; the collider slot and the vehicle index in the other words stay
    // valid.
    data.word0 = GetGameObjectPtr()->GetLayer();
    vehicle->mWheelsSimData.setSceneQueryFilterData(PxU32(m_WheelIndex), data);
}

PxVehicleNoDrive* WheelCollider::GetAttachedVehicle() const
{
    if (m_AttachedBody == nullptr || m_WheelIndex < 0 || m_AttachedBody->GetActor() == nullptr)
        return nullptr;
    // A wheel whose vehicle was freed under it (a scene release) still
    // names a slot that may now be another wheel's.
    PxVehicleNoDrive* vehicle = m_AttachedBody->GetVehicle();
    return vehicle != nullptr && PxU32(m_WheelIndex) < vehicle->getNbWheels() &&
                   vehicle->mWheelsDynData.getUserData(PxU32(m_WheelIndex)) == this
               ? vehicle
               : nullptr;
}

// Points into the block the body holds, at the wheel's own slot. It stays usable only until the
// vehicle's last wheel is cleaned up, so it should not be kept.
const PxWheelQueryResult* WheelCollider::GetWheelQueryResult() const
{
    return GetAttachedVehicle() != nullptr && m_AttachedBody->GetWheelQueryResults() != nullptr
               ? &m_AttachedBody->GetWheelQueryResults()[m_WheelIndex]
               : nullptr;
}

// --- the kit values -------------------------------------------------------------------

float WheelCollider::ScaleY() const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetLossyScale().y : 1.0f;
}

float WheelCollider::KitRadius() const
{
    // The absolute value makes a mirrored scale harmless: radius 0.5 at scale -2 gives 1. A radius
    // or scale of 0 gives the floor instead.
    return std::max(std::fabs(m_Radius * ScaleY()), kMinKitLength);
}

float WheelCollider::KitTravel() const
{
    return std::max(std::fabs(m_SuspensionDistance * ScaleY()), kMinKitLength);
}

float WheelCollider::KitForceHeight() const
{
    // No floor and no absolute value on the distance: 0 and negative heights are allowed.
    return m_ForceAppPointDistance * std::fabs(ScaleY());
}

PxVehicleNoDrive* WheelCollider::KitVehicleForUpdate() const
{
    return GetAttachedVehicle();
}

void WheelCollider::WriteForcePoints(PxVehicleNoDrive& vehicle)
{
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const PxU32 i = PxU32(m_WheelIndex);
    // Measured from the wheel centre along the travel. With radius 0.5, a height of 0 puts the
    // point 0.5 below the centre, at the tread, and a height of 0.1 puts it at 0.4.
    const PxVec3 point = sim.getWheelCentreOffset(i) + sim.getSuspTravelDirection(i) * (KitRadius() - KitForceHeight());
    sim.setSuspForceAppPointOffset(i, point);
    sim.setTireForceAppPointOffset(i, point);
}

void WheelCollider::WriteRadiusAndForcePoints(PxVehicleNoDrive& vehicle)
{
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const PxU32 i = PxU32(m_WheelIndex);
    // Reads the whole record back so that mass, damping and brake limits survive the write.
    PxVehicleWheelData wheel = sim.getWheelData(i);
    const float r = KitRadius();
    wheel.mRadius = r;
    // The inertia follows the radius: at mass 20, going from 0.5 to 1 raises it from 2.5 to 10.
    wheel.mMOI = 0.5f * wheel.mMass * r * r;
    sim.setWheelData(i, wheel);
    WriteForcePoints(vehicle);
}

void WheelCollider::WriteTravel(PxVehicleNoDrive& vehicle)
{
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const PxU32 i = PxU32(m_WheelIndex);
    // Starts from the stored record to keep the spring, the damper and the sprung mass, which are
    // set elsewhere.
    PxVehicleSuspensionData suspension = sim.getSuspensionData(i);
    const float d = KitTravel(), t = m_SuspensionSpring.targetPosition;
    suspension.mMaxCompression = (1.0f - t) * d;
    suspension.mMaxDroop = t * d;
    sim.setSuspensionData(i, suspension);
}

void WheelCollider::WakeVehicle() const
{
    // A sleeping body is not simulated, so without this a changed value would show no effect until
    // something else woke it.
    if (m_AttachedBody != nullptr)
        WakeUpRigidActor(m_AttachedBody->GetActor());
}

// --- setters --------------------------------------------------------------------------

void WheelCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (KitVehicleForUpdate() == nullptr)
        return;
    // Neither the reattachment bit nor the scale bit is in 3, so this refreshes the offsets and
    // sprung masses and wakes the body.
    TransformChanged(3);
}

void WheelCollider::SetRadius(float radius)
{
    // Only the store depends on a change; the kit write below runs for an equal value too, which
    // AwakeAfterLoad relies on.
    if (radius != m_Radius)
        m_Radius = ClampNonNegative(radius);
    if (PxVehicleNoDrive* vehicle = KitVehicleForUpdate())
    {
        WriteRadiusAndForcePoints(*vehicle);
        WakeVehicle();
    }
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    if (!SameSpring(spring, m_SuspensionSpring))
        m_SuspensionSpring = ClampSpring(spring);
    if (PxVehicleNoDrive* vehicle = KitVehicleForUpdate())
    {
        // The target position takes part in the rest offset, so the offset is redone as well as
        // the spring data.
        UpdateWheelOffsets();
        PxVehicleSuspensionData suspension = vehicle->mWheelsSimData.getSuspensionData(PxU32(m_WheelIndex));
        suspension.mSpringStrength = m_SuspensionSpring.spring;
        suspension.mSpringDamperRate = m_SuspensionSpring.damper;
        vehicle->mWheelsSimData.setSuspensionData(PxU32(m_WheelIndex), suspension);
        // Comes after the spring values are stored, because WriteTravel reads the same record back
        // and changes only its travel limits.
        WriteTravel(*vehicle);
        WakeVehicle();
    }
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    if (distance != m_SuspensionDistance)
        m_SuspensionDistance = ClampNonNegative(distance);
    if (PxVehicleNoDrive* vehicle = KitVehicleForUpdate())
    {
        // The travel enters both the rest offset and the compression and droop limits, so both are
        // rewritten.
        UpdateWheelOffsets();
        WriteTravel(*vehicle);
        WakeVehicle();
    }
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    // Stored without a clamp, unlike the radius and the travel.
    if (distance != m_ForceAppPointDistance)
        m_ForceAppPointDistance = distance;
    if (PxVehicleNoDrive* vehicle = KitVehicleForUpdate())
    {
        WriteForcePoints(*vehicle);
        WakeVehicle();
    }
}

void WheelCollider::SetMass(float mass)
{
    if (mass != m_Mass)
        m_Mass = AtLeast(mass, kMinWheelMass);
    if (PxVehicleNoDrive* vehicle = KitVehicleForUpdate())
    {
        PxVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(PxU32(m_WheelIndex));
        // Takes the radius already in the kit, with scale and floor applied, so the inertia
        // matches what is simulated.
        const float r = wheel.mRadius;
        wheel.mMass = m_Mass;
        wheel.mMOI = 0.5f * m_Mass * r * r;
        vehicle->mWheelsSimData.setWheelData(PxU32(m_WheelIndex), wheel);
        WakeVehicle();
    }
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    // A rate below 0.001 or NaN is raised to that floor, so the wheel's spin always loses some
    // speed.
    if (rate != m_WheelDampingRate)
        m_WheelDampingRate = AtLeast(rate, kMinDampingRate);
    if (PxVehicleNoDrive* vehicle = KitVehicleForUpdate())
    {
        PxVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(PxU32(m_WheelIndex));
        wheel.mDampingRate = m_WheelDampingRate;
        vehicle->mWheelsSimData.setWheelData(PxU32(m_WheelIndex), wheel);
        WakeVehicle();
    }
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    // The tire shader reads this member through the address given in SetupWheel, so storing the
    // curve is enough and the body only has to be awake.
    m_Friction.forward = curve;
    if (KitVehicleForUpdate() != nullptr)
        WakeVehicle();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    m_Friction.sideways = curve;
    if (KitVehicleForUpdate() != nullptr)
        WakeVehicle();
}
