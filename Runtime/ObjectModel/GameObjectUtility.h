#pragma once

// The object model's small game-object helpers that instantiation, the
// scene manager and the scripting bindings use, and the searches over the
// active-object lists (by tag, by hierarchy path). The add path (Runtime/PlayerLoop/ComponentCreation.h)
// and the destroy path (Runtime/PlayerLoop/DestroyObjectHighLevel.h) live in
// the player loop; the object model reaches them through
// ObjectLifecycleHooks (ObjectModelHooks.h).
//
// Script classes stay opaque here: the scripting runtime installs
// ScriptComponentHooks (ObjectModelHooks.h) so that a copy of a script
// behaviour takes its source's script.
//
// Threading: main thread only.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class GameObject;
class Object;
class Transform;

// The script hook for a new copy of `source`; nothing without the hooks.
void CopyScriptForClone(Object& copy, const Object& source);

// The object itself when it is a game object, a component's game object,
// else null.
GameObject* GetGameObjectFromObject(Object& object);
// The game object's own Transform, a component's game object's Transform,
// else null.
Transform* GetTransformFromObject(Object& object);

// The active game objects with the tag, in the active list's order.
void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);
GameObject* FindGameObjectWithTag(uint16_t tag);

// The first active game object that the path names: the names from an
// ancestor down to the game object joined by "/" (the last name is the game
// object's own). A leading "/" asks for the first name to be a root's; without
// it the path may start at any ancestor. Null for an empty path or when no
// active game object matches.
GameObject* FindGameObjectByPath(const char* path);
