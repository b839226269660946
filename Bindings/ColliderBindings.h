#pragma once

// The colliders' and physic materials' internal calls (OrvexEngine.Collider,
// BoxCollider, SphereCollider, CapsuleCollider and PhysicMaterial); the
// physics module's internal-call entry registers them.
//
// Threading: main thread.

void RegisterColliderInternalCalls();
