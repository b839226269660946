#pragma once

// Adding components by class and creating game objects with components, in
// the least form that the scripting entry points need until the player layer
// provides the full add path (required components, per-class limits).
//
// Script classes stay opaque here: the scripting runtime installs
// ScriptComponentHooks (ObjectModelHooks.h) so that a class name can resolve to a script class and
// a new script behaviour can take its class before it awakens. Without the
// hooks only engine classes can be added.
//
// Threading: main thread only.

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"

class Component;
class CoreString;
class GameObject;
class Object;
class Transform;
struct RuntimeTypeRecord;

// The script hook for a new copy of `source`; nothing without the hooks.
void CopyScriptForClone(Object& copy, const Object& source);

// The object itself when it is a game object, a component's game object,
// else null.
GameObject* GetGameObjectFromObject(Object& object);
// The game object's own Transform, a component's game object's Transform,
// else null.
Transform* GetTransformFromObject(Object& object);

// Drops a leading "OrvexEngine." and adds the engine class or script class of
// that name through AddComponentByType. Null, with the reason in `error` when
// given, when it cannot.
Component* AddComponentByClassName(GameObject& gameObject, const char* className, CoreString* error);

// Adds a component of the engine class (carrying `scriptClass` when not null).
// Refused, null with the reason in `error`: a class that is not a component
// class, an abstract class, a script class without the scripting hooks, a
// second Transform.
Component* AddComponentByType(GameObject& gameObject, const RuntimeTypeRecord& type, ScriptingClassPtr scriptClass,
                              CoreString* error);

// Creates a game object (label BaseObject), resets, names and awakens it and
// adds the components named by `componentClassNames` (ending with a null
// entry; null for none). The game object is not activated.
GameObject* CreateGameObject(const CoreString& name, const char* const* componentClassNames);
