#pragma once

// The 2D physics library (orvex_physics2d, Runtime/Physics2D without Solver/):
// the 2D physics components over the 2D solver and the player loop: the
// module's manager and world, the fixed step and interpolation, the 2D
// settings, rigid bodies, the 2D physics material, the colliders, the joints,
// the effectors and constant forces, the contact records and messages, the 2D
// queries, the module's script side and this wiring. Nothing below includes
// it.
//
// Layering: the components rank above the audio library, not beside the
// solver: they read the time manager (the fixed delta, the frame and fixed
// clocks) and write their own loop slots 46 and 51 into the player loop's
// table, so they stand on the player loop, which ranks above the solver.
// Neither 2D library includes the other's rank upward: the components include
// the solver, the solver never a component (a solver body reaches its owner
// through b2BodyOwner). Lower code (the camera's 2D ray test, particles,
// message invocation) reaches 2D physics only through the
// Physics2DModuleInterface slot. The module's registration (kModulePhysics2D)
// lives in Bindings/Physics2DBindings.cpp, whose initialise and clean-up make
// and free the manager.
//
// The one wiring entry ("physics2d" in the player's wiring list): installing
// puts the manager in the Physics2DModuleInterface slot and writes the
// player-loop slots 46 (Physics2DFixedUpdateHook: the fixed step) and 51
// (Physics2DUpdateHook: the interpolation), each doing its work only while
// play mode is active this frame. Uninstalling empties them again; nothing
// else writes those two slots. When the world goes (class
// clean-up), the colliders, bodies and joints still alive drop their solver
// pointers first.
//
// Colliders: outlines are decomposed under the odd winding rule without a
// second tessellator operation: their paths first go through the solver's
// integer clipper with the even-odd rule, whose outer rings and holes wind
// opposite ways, so the tessellator hook's one non-zero rule fills the same
// area; the triangles are then merged into convex pieces of at most 8
// vertices. The contact records keep instance identifiers beside their
// collider and body pointers: a queued message whose objects no longer resolve
// is skipped, and a collider disabled, removed or moved off its body while
// messages are sent stops the queued copies naming it (state 0, read by the
// settings' change-stops-callbacks switch).
//
// Joints (Joint2D.h, Joints2D.h): the breakable list is kept in the joint
// module itself (an intrusive list, oldest first); the manager's fixed step
// calls its break pass (BreakJoints2D) in the joint-break slot, so the manager
// stores no joint state. A body that loses its solver body first tells the
// joints hanging on it to drop their solver joints, and a teleport or a scale
// change re-creates them, through DestroyJointsAttachedTo and
// RecreateJointsAttachedTo walking the solver body's joint list (the body's
// own constraint joints carry no owner and are skipped). A joint's connected
// body is a typed reference: anything but a Rigidbody2D reads as none. The
// joint components clamp what they pass; the solver's joints keep its
// arithmetic for any value.
//
// Effectors (Effectors2D.h): their update list is kept the same way (an
// intrusive node in each effector, oldest first; the module's lists share
// Physics2DListNode), and the manager's effector slot calls their pass
// (UpdateEffectors2D). The contact listener hands each new and ended solver
// contact to the effectors of its two colliders (BeginEffectorContact,
// EndEffectorContact) before its own pair records; an effector's records keep
// the instance identifiers of their colliders and of the other body's
// Rigidbody2D, and a record that no longer resolves is dropped before any
// force. The contact filter lets an effector's collider mask replace the layer
// matrix. ConstantForce2D works in the fixed behaviour list (ordering value
// -1), not in the manager.
//
// Queries (Physics2DQueries.h, Physics2DCasts.h, Physics2DContactQueries.h):
// they copy and normalise the caller's filter, keep one hit per collider and
// sort with their own introspective sort, whose insertion sort over ranges of
// up to 32 keeps ties in the order found. The native hit holds an engine
// pointer (40 bytes here); the script bindings write the managed hit field by
// field with the collider's wrapper last and never copy the record whole. The
// particle module asks through slot 6 with a ParticleCollisionRequest2D and a
// dynamic_array<ParticleCollision2D> behind the two opaque pointers, so it
// includes nothing of 2D physics. A horizontal query capsule lies along its
// local x axis. Casts, the collider distance and the particle query make their
// temporary contacts in a block allocator of their own and clear each
// contact's points before freeing it, so no query wakes a body or touches the
// world's contact lists.
//
// Scripts: the module's script side lives in this library
// (Physics2DScripting.h, over orvex_mono), not with the module caches of
// Bindings/ModuleScriptingClasses.h: its class cache (Collision2D,
// ContactPoint2D, RaycastHit2D, Vector2), the builders of hit, collider and
// point arrays, and the manager's collision conversion behind interface slot
// 3, which the message invocation (Runtime/Mono/MonoBehaviourCalls.cpp) calls
// for the 2D collision kind and whose refusal skips the message. The cache
// holds each record class only when the runtime's size and field offsets match
// the native mirror (64-bit: the hit is 40 bytes with its collider at 32, the
// collision's velocity follows its array reference at 24); managed records
// never hold an engine pointer: every reference is stored through the
// runtime's reference store after the values. Collider2D's class record is the
// trigger messages' parameter record, as the 3D collider's is. The calls
// (Bindings/Physics2D*.cpp, Joint2DBindings.cpp, Effector2DBindings.cpp)
// register per class from the module's one internal-call entry.
//
// Threading: main thread, outside any frame.

void InstallPhysics2DWiring();
void UninstallPhysics2DWiring();

void Physics2DFixedUpdateHook();
void Physics2DUpdateHook();
