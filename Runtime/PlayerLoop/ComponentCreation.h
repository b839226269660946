#pragma once

// The one add path of the engine: adding components to game objects and
// creating game objects and primitive shapes at a caller's request. A request
// is checked first (AddComponentChecked builds the list of components to
// create, required ones before the component that needs them, and creates
// nothing); a refusal anywhere abandons the whole request and leaves the game
// object as it was. Only then are the listed components created in order.
//
// The rules of what may be added come from ComponentRequirements.h. Checking
// operations take an optional error text: without one they still refuse but
// write nothing; with one the refusal's message replaces its contents. The
// callers decide whether to log it; AddComponentsByName (and through it the
// game object and primitive creation) logs each refusal as an error.
//
// Script behaviours go through ScriptComponentHooks (ObjectModelHooks.h):
// finding a script class by name, binding it, and the script attribute
// queries; without them only engine classes can be added. The primitive
// shapes' meshes, material and collider set-up go through PrimitiveHooks;
// without them a primitive has its components and nothing else.
//
// The object model's callers below the player loop (the delayed destroy, the
// scene manager, the scripting runtime) reach this path through
// ObjectLifecycleHooks, which InstallPlayerLoopWiring fills.
//
// Threading: main thread only (Reset, Awake and "OnDidAddComponent" run
// component code).
//
// Without ObjectLifecycleHooks a destroy request is refused with an error and
// creation answers null, so tests of lower libraries that create or destroy
// through those callers install the player loop's wiring entry. What instantiation,
// the scene manager and the bindings need stays in the object model
// (Runtime/ObjectModel/GameObjectUtility.h; AddComponentUnchecked,
// GameObject.h, for the component-list repair). A null script attribute query
// answers "no attributes".
//
// Where the pieces live (adding and destroying objects):
// Runtime/PlayerLoop/ComponentCreation.h, ComponentRequirements.h,
// DestroyObjectHighLevel.h, UnusedAssetCollection.h;
// Runtime/ObjectModel/GameObjectUtility.h, BatchDelete.h.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/ComponentRequirements.h"

class Component;
class CoreString;
class GameObject;
class Object;
struct RuntimeTypeRecord;

// Checks one requested component and, recursively, the components it
// requires; appends to both lists; creates nothing.
bool AddComponentChecked(GameObject& gameObject, const RuntimeTypeRecord& type, ScriptingClassPtr scriptClass,
                         PendingComponentList& additions, PendingComponentList& visited, CoreString* error);

// Adds a component of the engine class (carrying `scriptClass` when not null)
// with every component it requires; returns the requested component, or null
// with the reason in `error` when given.
Component* AddComponentByType(GameObject& gameObject, const RuntimeTypeRecord& type, ScriptingClassPtr scriptClass,
                              CoreString* error);

// Drops a leading "OrvexEngine." and adds the engine class or script class of
// that name through AddComponentByType.
Component* AddComponentByClassName(GameObject& gameObject, const char* className, CoreString* error);

// Adds each class of `componentClassNames` (ending with a null entry; null for
// none) by name; every refusal is logged as an error and the next name is
// still tried.
void AddComponentsByName(GameObject& gameObject, const char* const* componentClassNames);

// Creates one checked component and attaches it; null with the reason in
// `error` (appended) when it cannot.
Component* CreateAndAttachComponent(CoreString* error, const RuntimeTypeRecord& type, GameObject& gameObject,
                                    ScriptingClassPtr scriptClass);

// Produces and resets a component that belongs to no game object yet.
Component* CreateComponentOfType(const RuntimeTypeRecord& type, CoreString* error);

// A new game object (label BaseObject), reset, named, awakened and active,
// with the components named by `componentClassNames` (ending with a null
// entry; null for none) added by name.
GameObject* CreateGameObject(const CoreString& name, const char* const* componentClassNames);
// The same with hide flags set before the reset; activated only when
// `activate` is set.
GameObject* CreateGameObjectWithFlags(const CoreString& name, bool activate, uint32_t hideFlags,
                                      const char* const* componentClassNames);

enum PrimitiveKind : int32_t
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
    kPrimitiveKindCount = 6,
};

// What primitive shapes need of the renderer and physics modules above this
// library (their meshes are the built-in resources, handed to the mesh
// filter directly). Null members: the capsule height is not set, the
// renderer keeps no material.
struct PrimitiveHooks
{
    void (*setCapsuleHeight)(Component& capsuleCollider, float height) = nullptr;
    // The renderer's material slot takes the default material.
    void (*setMaterial)(Component& renderer, int32_t slot, Object* material) = nullptr;
};
// Null restores the default.
void SetPrimitiveHooks(const PrimitiveHooks* hooks);
const PrimitiveHooks& GetPrimitiveHooks();
ORVEX_HOOK_PROVIDERS(PrimitiveHooks, "the renderers (orvex_rendering)",
                     "setCapsuleHeight: the 3D physics module's capsule collider (orvex_physics)")
ORVEX_HOOK_MEMBERS(PrimitiveHooks, setCapsuleHeight, setMaterial)

// A game object of the kind's components with its built-in mesh, collider
// set-up and default material; null for a kind outside 0..5.
GameObject* CreatePrimitive(const CoreString& name, int32_t kind);
// CreatePrimitive with the kind's default name ("Sphere", "Capsule", ...).
GameObject* CreateDefaultPrimitive(int32_t kind);

// The first component of the class (or derived) on the game object, else on
// its parent's game object, and so on up to the root; null for none.
Component* FindComponentInSelfOrParents(GameObject& gameObject, const RuntimeTypeRecord& type);
// Appends the components of the class (or derived) of the game object and,
// depth first in child order, of all its descendants; a game object adds its
// own only when `includeInactive` is set or it is active in the hierarchy.
void CollectComponentsInChildren(GameObject& gameObject, bool includeInactive, const RuntimeTypeRecord& type,
                                 dynamic_array<Component*>& out);
// "null", or "<name> (<full class name>)".
CoreString GetObjectDebugString(Object* object);
