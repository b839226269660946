#pragma once

// The physics module's object behind the query module interface
// (PhysicsQueryModuleInterface.h), made once and installed by the physics
// wiring, and the conversion of a queued contact into the script "Collision"
// the scripting runtime hands to collision messages.
//
// Threading: main thread.
// Ownership: the module owns its object until DestroyPhysicsQueryModule.

#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"

typedef struct _MonoObject MonoObject;
class Component;
struct ContactReport;

PhysicsQueryModuleInterface& GetPhysicsQueryModule();
// Clears the slot when it holds the object, then frees it.
void DestroyPhysicsQueryModule();

// The script "Collision" of the report for its receiving side: the other
// side's body and collider, the relative velocity of the other side, the
// impulse and one "ContactPoint" per point (normals negated for side 1);
// null without the script classes.
MonoObject* ContactReportToCollision(const ContactReport& report);

// `CapsuleCollider::SetHeight` for a capsule collider; nothing for others.
void SetCapsuleColliderHeight(Component& capsuleCollider, float height);
