#pragma once

// The script surface of the 3D physics beyond the Physics settings: each
// part registers its internal calls from the physics module's internal-call
// entry (Bindings/PhysicsBindings.cpp).
//
// Threading: main thread, while the scripting runtime registers its calls.

// The queries of "OrvexEngine.Physics" and RaycastHit's texture coordinate.
void RegisterPhysicsQueryInternalCalls();
// The members of "OrvexEngine.Rigidbody" and "OrvexEngine.ConstantForce".
void RegisterRigidbodyInternalCalls();
