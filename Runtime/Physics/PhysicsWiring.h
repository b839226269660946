#pragma once

// The physics library's one wiring entry ("physics" in the player's
// wiring list): installing puts the module's interface object in the physics
// module slot and fills the player-loop slots 35 (PhysicsPreFixedUpdateHook:
// the interpolated bodies' reset before a due fixed step), 45
// (PhysicsFixedUpdateHook: the fixed step) and 50 (PhysicsInterpolationHook:
// the bodies' interpolation), each only while play mode is active this
// frame. It also fills the primitive hook that sets a capsule collider's
// height (get, change that member, set). Uninstalling empties them again,
// after the kit meshes that Meshes still hold went back to the kit.
//
// Threading: main thread, outside any frame.

class PhysicsModuleInterface;

void InstallPhysicsWiring();
void UninstallPhysicsWiring();

// The module's interface object (made on first use, freed by the module's
// clean-up).
PhysicsModuleInterface& GetPhysicsModule();
void DestroyPhysicsModuleObject();

void PhysicsPreFixedUpdateHook();
void PhysicsFixedUpdateHook();
void PhysicsInterpolationHook();
