#pragma once

// Small services that the runtime and the scripting bindings share: the main
// camera (the tag searches are Runtime/ObjectModel/GameObjectUtility.h), component searches that understand script
// classes, hierarchy paths for messages, the object reference registry that
// keeps objects alive through the unused-asset collection, and the start-up
// prompt that gives a developer the chance to attach a debugger.
// Broadcasting an engine message to every active game object is
// SendMessageToAllGameObjects (Runtime/ObjectModel/GameObject.h).
//
// Threading: main thread only.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"

class Component;
class GameObject;
class Object;
class ScriptMessageId;
struct MessageData;
struct RuntimeTypeRecord;

enum : uint16_t
{
    // The built-in tag "MainCamera".
    kMainCameraTag = 5,
};

// The enabled Camera of the first game object tagged "MainCamera" that has
// one; null for none.
Component* FindMainCamera();

// For a class other than MonoBehaviour the first component of that class (or
// derived); for MonoBehaviour the first behaviour whose script class is
// `scriptClass` or derives from it. Null for none.
Component* GetComponentOfTypeOrScript(GameObject& gameObject, const RuntimeTypeRecord& type,
                                      ScriptingClassPtr scriptClass);
// Appends the game object's components of the class (or derived).
void CollectComponentsOfClass(GameObject& gameObject, const RuntimeTypeRecord& type, dynamic_array<Component*>& out);
// The same over the game object and every descendant (depth first, child
// order), active or not.
void CollectComponentsOfClassRecursive(GameObject& gameObject, const RuntimeTypeRecord& type,
                                       dynamic_array<Component*>& out);

// The names from the root down to the game object (or a component's game
// object) joined by "/"; empty for anything else.
CoreString GetHierarchyPath(Object* object);
// "Scene hierarchy path \"<path>\"", or empty when the path is.
CoreString GetSceneHierarchyPathText(Object* object);

// The object reference registry: counted references that keep objects alive
// through the unused-asset collection (its root-marking list holds the
// registry while it exists).
void AddObjectReference(Object* object);
void ReleaseObjectReference(Object* object);
// How many references the object holds; 0 for none.
uint32_t GetObjectReferenceCount(Object* object);

// Shows the debugger-attach prompt once per process when the environment
// variable "ORVEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER" is set; blocks until it is
// closed. The platform installs the prompt (a message box with the text "You
// can attach a debugger now if you want" and the caption "Debug"); without
// one the text goes to the log.
void ShowDebuggerAttachMessage();
typedef void (*DebuggerAttachPrompt)(const char* text, const char* caption);
void SetDebuggerAttachPrompt(DebuggerAttachPrompt prompt);
