#pragma once

// The native halves of the script operations that search, destroy, message
// and schedule engine objects: GetComponent and its relatives, the object
// searches, Destroy and DestroyImmediate, the messages sent by name and the
// delayed invokes of a behaviour. Results go back as managed wrappers.
//
// Component searches match by the System.Type's class: a class that maps to
// an engine class matches components of that class or a derived one; an
// interface matches components whose managed class implements it; any other
// class matches script behaviours whose script class derives from it.
// Children are searched depth first, each object's own components before its
// children; a recursive search below always looks at the starting object and
// descends into a child only when the child's own active flag is set (or
// inactive objects are included). A search upwards looks at each object only
// while it is active in the hierarchy (or inactive ones are included) and
// always goes on to the parent.
//
// Managed lists are filled through their fields "_items", "_size" and
// "_version" found by name; every store of a reference goes through
// Scripting::StoreManagedReference.
//
// Threading: main thread, inside internal calls (raisers leave a pending
// exception and return).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ScriptingApi.h"

class Component;
class GameObject;
class MonoBehaviour;
class Object;
struct RuntimeTypeRecord;

struct GetComponentsRequest
{
    GameObject* gameObject = nullptr;
    // The managed System.Type searched for.
    MonoObject* systemType = nullptr;
    // A List<T> to fill, or null for a new array.
    MonoObject* list = nullptr;
    bool recursive = false;
    bool single = false;
    bool includeInactive = false;
    // 0 children, 1 parents.
    int32_t direction = 0;
    // The array's element class is the searched class, else Component's.
    bool typedResult = false;
};

namespace Scripting
{
// The engine class of an engine assembly class (the class or its nearest
// engine base in namespace OrvexEngine or one of its sub-namespaces that
// names a registered class); null
// for a script class or a class outside the engine assembly.
const RuntimeTypeRecord* EngineTypeOfManagedClass(MonoClass* klass);
// The managed class a component is seen as: its script class, or the engine
// assembly's class of its engine class.
MonoClass* ManagedClassOfComponent(Component& component);

// Single: the first match's wrapper or null. Else the given list is filled
// (null returned) or a new array of the matches returned. A null type raises
// ArgumentException "Type cannot be null.".
MonoObject* GetComponentsOfSystemType(const GetComponentsRequest& request);
// The first component of the type on the game object, not recursive.
MonoObject* GetComponentFastPath(GameObject& gameObject, MonoObject* systemType);
// By an engine class name, a script's full name, or a script class name.
MonoObject* GetComponentByName(GameObject& gameObject, const char* name);
// Element i becomes component i's wrapper; the count.
uint32_t FillArrayWithWrappers(MonoArray* array, const dynamic_array<Component*>& components);
// The list's items (grown to exactly the count when short), size and version.
void FillManagedList(MonoObject* list, MonoClass* elementClass, const dynamic_array<Component*>& components);

// Modes: 0 assets included, 1 scene objects only, 2 everything (hidden too).
MonoArray* FindAllObjectsOfType(MonoObject* systemType, int32_t mode);
bool IsSceneObjectForFind(Object& object);

// Destroys after `delay` seconds through the delayed destroy; at 0 or less
// the object's behaviours are first disabled (a game object's own and its
// direct children's). Nothing for null.
void DestroyObjectFromScript(Object* object, float delay);
// Destroys now through the run-time objects' destroy path.
void DestroyObjectImmediateFromScript(Object* object, bool allowDestroyingAssets);
// Both destroys do nothing, after CheckDestroyAllowed's error, for an object
// that may not be destroyed now.

// An asset that may be unloaded alone: not a game object, component (a
// ScriptableObject excepted) or asset bundle.
bool IsIndividualAsset(Object& object);
// Removes a loaded asset from memory; a reference to it loads it again from
// its file. Anything else is refused with an error; nothing for null.
void UnloadAssetFromScript(Object* object);

// Calls the method of that name on each script behaviour of the game object
// (a returned enumerator starts a coroutine); whether any had it. An inactive
// game object gets nothing. Sent while game objects awake, a message still
// goes out after a warning.
bool SendMessageToGameObject(GameObject& gameObject, const char* method, MonoObject* argument);
// The game object, then every descendant.
bool BroadcastMessage(GameObject& gameObject, const char* method, MonoObject* argument);
// The game object, then each active ancestor.
bool SendMessageUpwards(GameObject& gameObject, const char* method, MonoObject* argument);

// Queues the behaviour's parameterless method `method` after `delay`,
// repeating every `repeatRate` seconds when it is not 0. A rate that is
// neither 0 nor above 0.00001 raises OrvexException.
void InvokeDelayed(MonoBehaviour& behaviour, const char* method, float delay, float repeatRate);
void CancelInvokeAll(MonoBehaviour& behaviour);
void CancelInvokeByName(MonoBehaviour& behaviour, const char* method);
bool IsInvokingAny(MonoBehaviour& behaviour);
bool IsInvokingByName(MonoBehaviour& behaviour, const char* method);
} // namespace Scripting
