#pragma once

// The one destroy path of the engine: a component, a game object with its
// whole hierarchy, or any other object, at once. Every request passes a fixed
// sequence of guards; a refused request logs its reason as an error and
// changes nothing.
//
// A game object hierarchy is deactivated, marked as being destroyed with
// every component told (BeginDestruction), its root detached from its
// father, and then queued for batched deletion (Runtime/ObjectModel/
// BatchDelete.h): children before their parents, each game object's
// components before it. The ids leave the instance-id map when a batch is
// committed; the destructors and frees run on the deletion thread. The walks
// are iterative, so hierarchy depth costs no stack.
//
// A lone component and any other object are destructed and freed on the
// calling thread. A component whose own callbacks destroy it during its
// deactivation or will-destroy notification ends the destroy silently.
//
// The object model's callers (the delayed destroy, the scene manager) reach
// this through ObjectLifecycleHooks (ObjectModelHooks.h).
//
// Threading: main thread only.

#include <cstdint>

class GameObject;
class Object;

enum : int
{
    // The deactivation mode of a component that is about to be destroyed.
    kDeactivateForDestruction = 1,
    // The deactivation mode of a game object hierarchy that is destroyed.
    kDeactivateHierarchyForDestruction = 2,
};

// `skipDependencyCheck` lets a component go even when others on its game
// object require it.
void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck);
// The game-object branch of DestroyObjectHighLevel after its guards.
void DestroyGameObjectHierarchy(GameObject& gameObject);
// Destroys the hierarchy of every root game object of the scenes: those with
// a Transform and no parent, neither persistent (loaded from an asset file)
// nor hidden (any hide flag). Returns how many hierarchies went.
int32_t DestroyRootGameObjects();
