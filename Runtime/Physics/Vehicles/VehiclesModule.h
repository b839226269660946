#pragma once

// The vehicles module: the registry of every kit vehicle the wheel colliders
// built (with their bodies' wheel results), the dirty list of vehicles whose
// filter words must be refreshed, the suspension raycast block with its
// batch query and pre-filter, and the update that runs inside each fixed
// step before the scene simulates. Also the tire model: the value of a
// friction curve at a slip and the tire forces of a wheel from its two
// curves. A vehicle's registry index + 1 sits in the high 16 bits of query
// filter word 2 of its body's shapes and its wheels, so at most 65535
// vehicles are registered at once.
//
// The module object is made on first use and set up lazily for the scene
// that exists: the physics module starts with the object world, before the
// vehicles module's slot is filled.
//
// Threading: main thread, outside the scene's step.
// Ownership: the registry points at vehicles and results owned by their
// bodies; the module owns its raycast block, batch query and friction table.

#include <cstdint>

#include "Kits/PhysX/include/PxVehicle.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/VehiclesModuleInterface.h"

struct WheelFrictionCurve;
class Rigidbody;

// The curve's value at |slip|: a cubic rise to the extremum, a smooth step
// to the asymptote, then the asymptote.
float WheelFrictionCurveValue(const WheelFrictionCurve& curve, float slip);

struct WheelTireForce
{
    float longitudinal = 0.0f;
    float lateral = 0.0f;
    float wheelTorque = 0.0f;
};

// The forces of a tire with `curves` (forward, then sideways) at the two
// slips under `load`, kept inside the friction circle in the curves'
// normalised units; a curve with an extremum value of 0 adds nothing to
// that circle (its force is used as it is).
WheelTireForce ComputeWheelTireForce(const WheelFrictionCurve* curves, float longSlip, float latSlip,
                                     float radius, float load);

// The kit's tire-force shader over ComputeWheelTireForce (the shader data is
// the wheel's forward curve, followed by its sideways curve).
void WheelTireForceShader(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber,
                          float wheelOmega, float wheelRadius, float recipWheelRadius, float restTireLoad,
                          float normalisedTireLoad, float tireLoad, float gravity, float recipGravity,
                          orvexpx::PxVehicleTireForces& forces);

// Whether a suspension ray with the wheel's filter words `query` may hit a
// shape with `object`: never its own vehicle's shapes, triggers, pairs of
// layers the matrix excludes, colliders that ignore each other, nor shapes
// with collisions off.
orvexpx::PxQueryHitType::Enum SuspensionRaycastPreFilter(orvexpx::PxFilterData query, orvexpx::PxFilterData object,
                                                         const void* constantBlock, orvexpx::PxU32 constantBlockSize,
                                                         orvexpx::PxHitFlags& hitFlags);

// The least and the headroom of the raycast block, in wheels.
constexpr uint32_t kVehicleRaycastStartCapacity = 128;
constexpr uint32_t kVehicleRaycastHeadroom = 32;
constexpr int32_t kMaxRegisteredVehicles = 65535;

class VehiclesModule final : public VehiclesModuleInterface
{
public:
    VehiclesModule();
    ~VehiclesModule() override;

    bool HasVehicles() override;
    void ForgetCollider(Object& collider) override;
    void UpdateVehicles(float deltaTime) override;
    void UpdateSprungMasses(void* vehicle, float totalMass) override;
    Object* GetWheelCollider(void* vehicle, int32_t slot) override;
    void MarkVehicleDirty(int32_t registryIndex) override;
    void InitializeVehicles() override;
    void OnPhysicsSceneCreated() override;
    void OnPhysicsSceneReleased() override;
    void ShutdownVehicles() override;

    // The vehicle library and the scene's buffers, made when missing or
    // made for another scene; false without a kit scene.
    bool EnsureReady();
    // The new vehicle's index, marked dirty; -1 (with an error) when the
    // registry is full.
    int32_t RegisterVehicle(orvexpx::PxVehicleNoDrive& vehicle, orvexpx::PxWheelQueryResult* results);
    // Moves the last vehicle into `index` (its body learns the new index).
    void UnregisterVehicle(int32_t index);

    uint32_t GetTotalWheelCount() const { return m_TotalWheels; }
    size_t GetVehicleCount() const { return m_Vehicles.size(); }
    orvexpx::PxVehicleNoDrive* GetVehicleAt(size_t index) const { return m_Vehicles[index]; }
    uint32_t GetRaycastCapacity() const { return m_RaycastCapacity; }
    size_t GetDirtyCount() const { return m_Dirty.size(); }

private:
    void CreateRaycastBlock(uint32_t capacity);
    void ReleaseRaycastBlock();
    void RefreshFilterWords(int32_t index);

    dynamic_array<orvexpx::PxVehicleNoDrive*> m_Vehicles;
    dynamic_array<orvexpx::PxVehicleWheelQueryResult> m_Results;
    dynamic_array<int32_t> m_Dirty;
    dynamic_array<uint8_t> m_DirtyBits;
    uint32_t m_TotalWheels = 0;
    orvexpx::PxScene* m_Scene = nullptr;
    orvexpx::PxRaycastQueryResult* m_RaycastBlock = nullptr;
    uint32_t m_RaycastCapacity = 0;
    orvexpx::PxBatchQuery* m_BatchQuery = nullptr;
    orvexpx::PxVehicleDrivableSurfaceToTireFrictionPairs* m_FrictionPairs = nullptr;
};

// The one module object (made on first use) and its end.
VehiclesModule& GetVehiclesModule();
void DestroyVehiclesModule();
// Puts the module object in its slot, or takes it out.
void InstallVehiclesModule();
void UninstallVehiclesModule();
