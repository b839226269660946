#pragma once

// The wheel collider (class id 146): a collider without a shape of its own
// that makes the nearest rigid body above it a kit vehicle without drive.
// Every wheel collider attached to one body is one wheel slot of that body's
// vehicle; its fields (centre, radius, suspension spring and travel, force
// application height, mass, damping, two friction curves) and its
// Transform's scale become the slot's suspension, wheel and tire data. A new
// wheel takes the body's lowest disabled slot, or rebuilds the vehicle with
// one slot more (at most 20), keeping the other wheels' spin. The tire forces
// come from the two friction curves, which lie next to each other so the kit
// reads them through one pointer.
//
// Threading: main thread, outside the scene's step.
// Ownership: the body owns its vehicle and wheel results (made and freed
// here and by the vehicles module); the wheel owns neither.

#include <cstddef>
#include <cstdint>

#include "Kits/PhysX/include/PxVehicle.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/JointRecords.h"

class Rigidbody;

// One tire curve: the value rises to the extremum, then eases to the
// asymptote; the force is value x stiffness x load.
struct WheelFrictionCurve
{
    float extremumSlip = 1.0f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 1.0f;
    float stiffness = 1.0f;
    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    bool operator==(const WheelFrictionCurve& other) const = default;
};

// The two curves of a wheel, forward then sideways: the kit reads both
// through the address of the first.
struct WheelFrictionCurves
{
    WheelFrictionCurve forward;
    WheelFrictionCurve sideways;
};
static_assert(offsetof(WheelFrictionCurves, sideways) == sizeof(WheelFrictionCurve) &&
                  sizeof(WheelFrictionCurves) == 40,
              "the tire-force data are the two curves back to back");

constexpr int32_t kMaxWheelsPerVehicle = 20;

class WheelCollider : public Collider
{
    DECLARE_OBJECT_SERIALIZE()

public:
    WheelCollider(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(WheelCollider, Collider)

    void Reset() override;
    void ResetFromContext() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int32_t deactivationMode) override;
    bool SupportsMaterial() const override { return false; }
    bool SupportsIsTrigger() const override { return false; }

    void Create(Rigidbody* ignore) override;
    void Cleanup() override;
    void ScaleChanged() override {}
    void TransformChanged(int32_t changeMask) override;
    void OnWheelLayersChanged();

    // The body of the wheel's own game object, else the nearest parent's,
    // skipping `ignore`; activity plays no part.
    Rigidbody* FindAttachedRigidbody(Rigidbody* ignore) const;
    void AttachToRigidbody(Rigidbody& body);
    void AddWheelToVehicle(Rigidbody& body);
    void SetupWheel(Rigidbody& body, orvexpx::PxVehicleNoDrive& vehicle, int32_t slot);
    void UpdateWheelOffsets();

    Rigidbody* GetAttachedRigidbody() const { return m_AttachedBody; }
    int32_t GetWheelIndex() const { return m_WheelIndex; }
    // The body's vehicle when the wheel holds a slot of it (null otherwise).
    orvexpx::PxVehicleNoDrive* GetAttachedVehicle() const;
    // The slot's query result while attached.
    const orvexpx::PxWheelQueryResult* GetWheelQueryResult() const;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_Friction.forward; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_Friction.sideways; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    // The kit's scaled values: r = max(|radius sy|, 1e-5), d = max(|travel
    // sy|, 1e-5), f = force height |sy|.
    float KitRadius() const;
    float KitTravel() const;
    float KitForceHeight() const;

private:
    template<class TransferFunction>
    void ValidateAfterRead(TransferFunction& transfer);
    // Puts the reset value into every non-finite field; true when any was.
    bool ReplaceNonFiniteValues();
    float ScaleY() const;
    // The kit update of the setters: only when attached with a vehicle.
    orvexpx::PxVehicleNoDrive* KitVehicleForUpdate() const;
    void WriteRadiusAndForcePoints(orvexpx::PxVehicleNoDrive& vehicle);
    void WriteTravel(orvexpx::PxVehicleNoDrive& vehicle);
    void WriteForcePoints(orvexpx::PxVehicleNoDrive& vehicle);
    void WakeVehicle() const;

    Vector3f m_Center;
    float m_Radius;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance;
    float m_ForceAppPointDistance;
    float m_Mass;
    float m_WheelDampingRate;
    // "m_ForwardFriction" and "m_SidewaysFriction".
    WheelFrictionCurves m_Friction;

    Rigidbody* m_AttachedBody = nullptr;
    int32_t m_WheelIndex = -1;
};

// The default curves of a new wheel.
WheelFrictionCurve DefaultForwardFriction();
WheelFrictionCurve DefaultSidewaysFriction();
