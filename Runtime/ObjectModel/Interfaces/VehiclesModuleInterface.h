#pragma once

// The vehicles module's operations as the 3D physics module calls them: its
// start-up and shut-down beside the physics object, the scene's creation and
// release, the update inside each fixed step, and the marks its wheel
// colliders' bodies need. The slot (GetVehiclesModuleInterface,
// ModuleSlots.h) stays empty until a vehicles module installs its object;
// every caller tests it.
//
// Threading: main thread, outside the scene's step.

class Object;

class VehiclesModuleInterface
{
public:
    virtual ~VehiclesModuleInterface() = default;

    virtual void InitializeVehicles() = 0;
    virtual void ShutdownVehicles() = 0;
    virtual void OnPhysicsSceneCreated() = 0;
    virtual void OnPhysicsSceneReleased() = 0;
    // The vehicles' step of `deltaTime` seconds, before the scene's.
    virtual void UpdateVehicles(float deltaTime) = 0;
    // True while any vehicle exists (the scene then steps without bodies).
    virtual bool HasVehicles() = 0;
    // The vehicle carried by `rigidbody` rebuilds before its next update.
    virtual void MarkVehicleDirty(Object& rigidbody) = 0;
};
