#pragma once

// The vehicles module's operations as the 3D physics module, its bodies and
// its colliders call them: its start-up and shut-down beside the physics
// object, the scene's creation and release, the update inside each fixed
// step, and the marks and look-ups its wheel colliders' bodies need. The
// slot (GetVehiclesModuleInterface, ModuleSlots.h) stays empty until a
// vehicles module installs its object; every caller tests it. A vehicle is
// passed as the kit vehicle's address (the object model knows no kit type).
//
// Threading: main thread, outside the scene's step.

#include <cstdint>

class Object;

class VehiclesModuleInterface
{
public:
    virtual ~VehiclesModuleInterface() = default;

    // True while any vehicle is registered or awaits its filter refresh
    // (the scene then steps without bodies).
    virtual bool HasVehicles() = 0;
    // Drops every wheel contact with the collider's shape (it goes away).
    virtual void ForgetCollider(Object& collider) = 0;
    // The vehicles' step of `deltaTime` seconds, before the scene's.
    virtual void UpdateVehicles(float deltaTime) = 0;
    // The sprung masses of the vehicle's enabled wheels for `totalMass`.
    virtual void UpdateSprungMasses(void* vehicle, float totalMass) = 0;
    // The wheel collider of a slot (null for a free slot).
    virtual Object* GetWheelCollider(void* vehicle, int32_t slot) = 0;
    // The vehicle of a registry index refreshes its filter words before its
    // next update.
    virtual void MarkVehicleDirty(int32_t registryIndex) = 0;
    virtual void InitializeVehicles() = 0;
    virtual void OnPhysicsSceneCreated() = 0;
    virtual void OnPhysicsSceneReleased() = 0;
    virtual void ShutdownVehicles() = 0;
};
