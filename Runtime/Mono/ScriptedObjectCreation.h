#pragma once

// The native side of the script calls that create game objects and add
// components ("OrvexEngine.GameObject::Internal_CreateGameObject",
// "::AddComponentInternal", "::Internal_AddComponentWithType"). Every failure
// is logged with the game object as context and answered with null; no
// managed exception is raised. The bindings hand components back through
// Scripting::ScriptingWrapperFor.
//
// Threading: main thread only.

typedef struct _MonoObject MonoObject;
class Component;
class GameObject;

// A game object named `name` ("New Game Object" for null) with a Transform.
GameObject* CreateGameObjectFromScript(const char* name);
// AddComponentByClassName; a refusal is logged as a plain message.
Component* AddComponentFromScriptByName(GameObject& gameObject, const char* className);
// Adds the engine class or script class of a System.Type object.
Component* AddComponentFromScriptByType(GameObject& gameObject, MonoObject* systemType);
