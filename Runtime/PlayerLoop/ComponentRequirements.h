#pragma once

// Which components a game object may hold together: the classes a class
// requires, the classes it excludes and the classes that may appear more than
// once. The tables name engine classes by name and resolve them in the
// process's class registry when they are first queried; a pair naming a class
// the player does not register is skipped. A rule reaches every class derived
// from the class it names (a HingeJoint requires a Rigidbody through Joint).
//
// The tables are sorted arrays of class records searched by binary search,
// built once per class registry (a new registry, as tests make, rebuilds them
// on the next query) and freed by the start-up table's clean-up pass.
//
// Script classes add their own rules through the attribute queries of
// ScriptComponentHooks (ObjectModelHooks.h); without them scripts add none.
//
// Threading: main thread only.
//
// A new registry is told by GetTypeRegistryGeneration.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"

class Component;
class CoreString;
class GameObject;
struct RuntimeTypeRecord;

// One component of an add request: its engine class and, for a script
// behaviour, its script class.
struct PendingComponent
{
    const RuntimeTypeRecord* type;
    ScriptingClassPtr scriptClass;
};
typedef dynamic_array<PendingComponent> PendingComponentList;

// A sorted set of class records.
typedef dynamic_array<const RuntimeTypeRecord*> ComponentTypeSet;

// The classes `type` requires (empty when none).
const ComponentTypeSet& GetRequiredComponentTypes(const RuntimeTypeRecord& type);
// True for exactly the classes that may appear more than once.
bool AllowsMultipleInstances(const RuntimeTypeRecord& type);
// The first component of the game object whose class derives from a class of
// `type`'s conflict set; null for none.
Component* FindConflictingComponent(GameObject& gameObject, const RuntimeTypeRecord& type);
// The class of `type`'s conflict set from which the first conflicting entry of
// `pending` derives; null for none.
const RuntimeTypeRecord* FindConflictingPendingType(const PendingComponentList& pending, const RuntimeTypeRecord& type);
// False when a component of the class (or derived) is there and the class is
// not multiple, or when a component conflicts with it.
bool CanAddAnotherComponentOfType(GameObject& gameObject, const RuntimeTypeRecord& type);
// False, with the reason in `error` when given, when the component may not be
// removed from its game object (a Transform, or a component others depend
// on); true with `error` emptied otherwise.
bool CanRemoveComponent(Component& component, CoreString* error);

// The script class of a script behaviour (ScriptComponentHooks); null for
// other components and without the hooks.
ScriptingClassPtr GetComponentScriptClass(const Component& component);
// A script behaviour's class name + " (Script)", else the engine class name.
CoreString GetComponentDisplayName(const Component& component);

// How many components of the game object are of the class or derived from it.
uint32_t CountComponentsDerivedFrom(const GameObject& gameObject, const RuntimeTypeRecord& type);

// The tables' clean-up; the next query builds them again.
void DestroyComponentRequirementTables();
