#pragma once

// The guarded destroy path for game objects and components, in the least form
// the object model needs until the player layer provides the full one:
// - null is ignored;
// - an immediate destroy while IsDestroyImmediateForbidden() is refused with
//   an error;
// - a game object goes with its whole hierarchy: every game object of it is
//   marked as being destroyed (BeginDestruction), the root Transform leaves
//   its father, then deepest first each game object that is active has its
//   components deactivated with mode 1, and its components and the game
//   object itself are destroyed;
// - a component of an active game object is deactivated with mode 1, detached
//   (the game object's remaining components get "OnDidRemoveComponent") and
//   destroyed;
// - any other object is destroyed.
//
// Threading: main thread only.
//
// Marking the whole hierarchy first and going deepest first means no Transform
// outlives its father or its block. The walk is iterative.

class Object;

enum : int
{
    // The deactivation mode of a component that is about to be destroyed.
    kDeactivateForDestruction = 1,
};

void DestroyObjectHighLevel(Object* object, bool immediate);
