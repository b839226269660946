#pragma once

// The object model's small game-object helpers that instantiation and the
// scene manager use. The add path (Runtime/PlayerLoop/ComponentCreation.h)
// and the destroy path (Runtime/PlayerLoop/DestroyObjectHighLevel.h) live in
// the player loop; the object model reaches them through
// ObjectLifecycleHooks (ObjectModelHooks.h).
//
// Script classes stay opaque here: the scripting runtime installs
// ScriptComponentHooks (ObjectModelHooks.h) so that a copy of a script
// behaviour takes its source's script.
//
// Threading: main thread only.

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
