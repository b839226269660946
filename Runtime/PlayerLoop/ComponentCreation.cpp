/*
 * Adds components to game objects by type or class name, and builds whole objects and primitives
 * on top of that. An add runs in two phases: a recursive check first plans the component with
 * everything it requires and touches nothing, then the planned entries are created and attached in
 * order, requirements ahead of what needs them. Native types come from the type registry, while
 * script classes are reached through a table of optional callbacks. Failures return null or false,
 * usually with a text for the caller. The remaining functions search the transform hierarchy and
 * format an object's name for debugging.
 */
#include "Runtime/PlayerLoop/ComponentCreation.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Both spellings are arrays, so sizeof minus 1 gives their lengths without the terminator: 11 for
// the bare name and 12 with the dot.
constexpr const char kEngineNamespace[] = "OrvexEngine";
constexpr const char kEngineNamespacePrefix[] = "OrvexEngine.";

// Stands in when no hooks are installed, so the pointer below is never null and readers need to
// test just the single callback.
const PrimitiveHooks kDefaultPrimitiveHooks{};
const PrimitiveHooks* s_PrimitiveHooks = &kDefaultPrimitiveHooks;

// The primitives' meshes: the built-in resources of class Mesh by file name
// (null without the manager, and null with the manager's error when the file
// lacks them).
Mesh* BuiltinMesh(const char* name)
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager == nullptr)
        return nullptr;
    return static_cast<Mesh*>(manager->GetResource(&Mesh::GetTypeStatic(), CoreString(name)));
}

// One row of the primitive table. The texts are literals, so nothing is owned or freed.
struct PrimitiveDescription
{
    // Object name used by CreateDefaultPrimitive; CreatePrimitive takes its name from the caller
    // instead.
    const char* name;
    // Class name resolved through the registry at creation, so this code needs no link to the
    // collider classes.
    const char* collider;
    // File name of the mesh among the built-in resources, as BuiltinMesh expects it.
    const char* mesh;
};

// Indexed directly by the primitive kind, so the row order must match the kind values: kind 3
// gives a "Cube" with a BoxCollider and "Cube.fbx". Callers check the range before indexing. The
// cylinder shares the capsule's collider class.
const PrimitiveDescription kPrimitives[kPrimitiveKindCount] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},      {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"}, {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},          {"Quad", "MeshCollider", "Quad.fbx"},
};

// May be null when no scripting is set up, and single callbacks may be null too. Users of the
// table test both before a call, which lets native components work without scripting.
const ScriptComponentHooks* ScriptHooks()
{
    return GetScriptComponentHooks();
}

// Gives null both before the registry exists and for a record that can be found by name but isn't
// registered. Callers can therefore treat a class that isn't available like an unknown name.
const RuntimeTypeRecord* RegisteredClass(const char* name)
{
    if (!HasTypeRegistry())
        return nullptr;
    const RuntimeTypeRecord* type = FindTypeByName(name);
    return type != nullptr && IsRegisteredType(*type) ? type : nullptr;
}

// Compares record addresses, so a derived type does not match. An unregistered name yields null,
// which never equals the address of a real record.
bool IsExactly(const RuntimeTypeRecord& type, const char* name)
{
    return RegisteredClass(name) == &type;
}

// A class counts as its own subclass, and that case is answered without the hook. Null on either
// side matches nothing, so components without a script class can be passed in unchecked.
bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    const ScriptComponentHooks* hooks = ScriptHooks();
    if (klass == nullptr || parent == nullptr)
        return false;
    if (klass == parent)
        return true;
    return hooks != nullptr && hooks->isSubclassOf != nullptr && hooks->isSubclassOf(klass, parent);
}

// Returns an empty text instead of null, because the result goes straight into "%s" formats and
// name lookups.
const char* ClassName(ScriptingClassPtr klass)
{
    const ScriptComponentHooks* hooks = ScriptHooks();
    const char* name = hooks != nullptr && hooks->getClassName != nullptr ? hooks->getClassName(klass) : nullptr;
    return name != nullptr ? name : "";
}

// As with ClassName, a missing answer becomes an empty text, which then reads as "no namespace" in
// IsEngineNamespace and GetObjectDebugString.
const char* ClassNamespace(ScriptingClassPtr klass)
{
    const ScriptComponentHooks* hooks = ScriptHooks();
    const char* name =
        hooks != nullptr && hooks->getClassNamespace != nullptr ? hooks->getClassNamespace(klass) : nullptr;
    return name != nullptr ? name : "";
}

// The managed class a pending entry or a component stands for.
ScriptingClassPtr ManagedClassOf(const RuntimeTypeRecord& type, ScriptingClassPtr scriptClass)
{
    // The script class wins because the engine type alone would describe just the common base of
    // all scripts. The mapping hook is needed for native components, and without it they have no
    // managed class and match no requirement.
    if (scriptClass != nullptr)
        return scriptClass;
    const ScriptComponentHooks* hooks = ScriptHooks();
    return hooks != nullptr && hooks->managedClassOfEngineType != nullptr ? hooks->managedClassOfEngineType(type)
                                                                          : nullptr;
}

// Accepts the engine's namespace and those nested in it. With the length 11, "OrvexEngine" ends at
// index 11 and "OrvexEngine.UI" has the dot there, so both pass; "OrvexEngineTools" has a 'T'
// there and fails.
bool IsEngineNamespace(const char* space)
{
    const size_t length = sizeof(kEngineNamespace) - 1;
    if (strncasecmp(space, kEngineNamespace, length) != 0)
        return false;
    return space[length] == '\0' || std::strncmp(space, kEngineNamespacePrefix, length + 1) == 0;
}

// Replaces the text rather than appending, and lets callers pass null when they don't want a
// reason.
void SetError(CoreString* error, const CoreString& text)
{
    if (error != nullptr)
        *error = text;
}

// "Adding component failed." naming every concrete class derived from the
// abstract requirement.
bool CheckRequiredTypeIsConcrete(GameObject& gameObject, const RuntimeTypeRecord& required, CoreString* error)
{
    if (!required.isAbstract)
        return true;
    if (error != nullptr)
    {
        // The registry search is made only when someone reads the text. For an abstract
        // requirement with two concrete classes the list becomes "'BoxCollider' or
        // 'SphereCollider'".
        dynamic_array<const RuntimeTypeRecord*> concrete(kMemTempAlloc);
        GetTypeRegistry().FindAllDerivedClasses(required, concrete, kFindOnlyNonAbstractClasses);
        CoreString list(kMemTempAlloc);
        for (const RuntimeTypeRecord* type : concrete)
        {
            if (!list.empty())
                list += " or ";
            list += "'";
            list += type->className;
            list += "'";
        }
        *error = FormatString("Adding component failed. Add required component of type %s to the game object '%s' "
                              "first.",
                              list.c_str(), gameObject.GetName());
    }
    return false;
}

// Enforces a script's "one per object" rule across its family. The hook names the class in the
// script's ancestry that carries the rule, and an attached script of that class or a subclass
// blocks the add. If Weapon carries it, adding Bow beside an existing Sword fails with the longer
// message, which also names Weapon; beside a plain Weapon the shorter one is enough.
bool CheckScriptDisallowMultiple(GameObject& gameObject, ScriptingClassPtr scriptClass, CoreString* error)
{
    const ScriptComponentHooks* hooks = ScriptHooks();
    if (hooks == nullptr || hooks->getParentTypeDisallowingMultiple == nullptr)
        return true;
    ScriptingClassPtr parent = hooks->getParentTypeDisallowingMultiple(scriptClass);
    if (parent == nullptr)
        return true;
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* component = gameObject.GetComponentPtrAtIndex(i);
        // Null for an empty slot or a component without a script; IsSubclassOf then answers false
        // and the loop moves on.
        ScriptingClassPtr existing = component != nullptr ? GetComponentScriptClass(*component) : nullptr;
        if (!IsSubclassOf(existing, parent))
            continue;
        if (existing == parent)
            SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                         ClassName(scriptClass), gameObject.GetName(), ClassName(existing)));
        else
            SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game "
                                         "object!\nA GameObject can only contain one '%s' component.",
                                         ClassName(scriptClass), gameObject.GetName(), ClassName(existing),
                                         ClassName(parent)));
        return false;
    }
    return true;
}

// Tells whether a required class is already covered, by the plan so far or by an attached
// component. Both are compared as managed classes, so a native component can satisfy a script's
// requirement and a subclass counts for its base. Looking at the visited entries is also what ends
// the recursion when two scripts require each other.
bool IsProvidedBy(const PendingComponentList& visited, const GameObject& gameObject, ScriptingClassPtr klass)
{
    for (const PendingComponent& entry : visited)
        if (IsSubclassOf(ManagedClassOf(*entry.type, entry.scriptClass), klass))
            return true;
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr &&
            IsSubclassOf(ManagedClassOf(*component->GetType(), GetComponentScriptClass(*component)), klass))
            return true;
    }
    return false;
}

// Plans what a script class requires, recursing through AddComponentChecked. The visited list
// grows during the loop, so a class listed twice, or pulled in by an earlier requirement, is
// skipped the second time. With no hook to ask, the script simply has no requirements.
bool AddRequiredComponentsOfScript(GameObject& gameObject, ScriptingClassPtr scriptClass,
                                   PendingComponentList& additions, PendingComponentList& visited, CoreString* error)
{
    const ScriptComponentHooks* hooks = ScriptHooks();
    if (hooks == nullptr || hooks->getRequiredComponents == nullptr)
        return true;
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    hooks->getRequiredComponents(scriptClass, required);
    const RuntimeTypeRecord* component = &Component::GetTypeStatic();
    const RuntimeTypeRecord* monoBehaviour = RegisteredClass("MonoBehaviour");
    for (ScriptingClassPtr klass : required)
    {
        if (klass == nullptr || IsProvidedBy(visited, gameObject, klass))
            continue;
        // Engine classes are looked up as native types first. When the name is not a registered
        // component type, control falls out of this block and the class gets its chance as a
        // script.
        if (IsEngineNamespace(ClassNamespace(klass)))
        {
            const RuntimeTypeRecord* type = RegisteredClass(ClassName(klass));
            if (type != nullptr && type->IsDerivedFrom(*component))
            {
                if (!CheckRequiredTypeIsConcrete(gameObject, *type, error) ||
                    !AddComponentChecked(gameObject, *type, nullptr, additions, visited, error))
                    return false;
                continue;
            }
        }
        // A required class that is neither a native component nor backed by a script is passed
        // over; it does not make the add fail.
        if (monoBehaviour == nullptr || hooks->hasScript == nullptr || !hooks->hasScript(klass))
            continue;
        // Script components share the one native type, so the entry is told apart by the script
        // class given with it.
        if (!AddComponentChecked(gameObject, *monoBehaviour, klass, additions, visited, error))
            return false;
    }
    return true;
}

// Announces a new component to its game object. The message carries the component's address as an
// integer, typed as the base class Component, so a receiver must cast it back to Component and not
// to the concrete type.
void AddAwakeMessage(GameObject& gameObject, Component& component)
{
    MessageData data;
    data.type = &Component::GetTypeStatic();
    data.data = reinterpret_cast<intptr_t>(&component);
    gameObject.SendMessageAny(kOnDidAddComponent, data);
}
} // namespace

// Keeps the pointer and copies nothing, so the table must outlive its use. Null restores the empty
// defaults.
void SetPrimitiveHooks(const PrimitiveHooks* hooks)
{
    s_PrimitiveHooks = hooks != nullptr ? hooks : &kDefaultPrimitiveHooks;
}

const PrimitiveHooks& GetPrimitiveHooks()
{
    return *s_PrimitiveHooks;
}

// Checks one component and, depth first, everything it requires, without changing the game object.
// "visited" records types on the way down and "additions" on the way up. If A and B require each
// other, asking for A gives visited A, B; B finds A pending and stops, so additions come out as B,
// A. After a false result the lists can hold a partial plan and must be dropped.
bool AddComponentChecked(GameObject& gameObject, const RuntimeTypeRecord& type, ScriptingClassPtr scriptClass,
                         PendingComponentList& additions, PendingComponentList& visited, CoreString* error)
{
    if (gameObject.GetActivationState() == kGameObjectBeingDestroyed)
    {
        SetError(error, CoreString("Can't add component to object that is being destroyed."));
        return false;
    }
    // Comes before the conflict and count tests, which are about components, so a wrong type is
    // reported as such.
    if (!type.IsDerivedFrom(Component::GetTypeStatic()))
    {
        SetError(error,
                 FormatString("Can't add component because '%s' is not derived from Component.", type.className));
        return false;
    }
    if (Component* existing = FindConflictingComponent(gameObject, type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' "
                                     "derived component!",
                                     type.className, gameObject.GetName(), existing->GetType()->className));
        return false;
    }
    // Conflicts must be looked for in the plan as well, since its entries are not attached yet and
    // the test above can't see them.
    if (const RuntimeTypeRecord* pending = FindConflictingPendingType(visited, type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived "
                                     "component!",
                                     type.className, gameObject.GetName(), pending->className));
        return false;
    }
    if (CountComponentsDerivedFrom(gameObject, type) > 0 && !AllowsMultipleInstances(type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to "
                                     "the game object!",
                                     type.className, gameObject.GetName()));
        return false;
    }
    // Both conditions are needed for the refusal: an object that isn't persistent may carry the
    // flag and still take components.
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8) != 0)
    {
        SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab "
                                     "and can only be modified through an AssetPostprocessor.",
                                     type.className, gameObject.GetName()));
        return false;
    }
    if (type.isAbstract)
    {
        SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of "
                                     "type that is derived from '%s' instead.",
                                     type.className, type.className));
        return false;
    }
    // Must come before the requirements are walked, otherwise a circular requirement would recurse
    // without end.
    visited.push_back(PendingComponent{&type, scriptClass});

    for (const RuntimeTypeRecord* required : GetRequiredComponentTypes(type))
    {
        // A derived component satisfies the requirement, so an object that already has a suitable
        // subclass gets nothing extra.
        if (CountComponentsDerivedFrom(gameObject, *required) > 0)
            continue;
        bool pending = false;
        // Includes the entry just pushed and those of outer calls, so a requirement planned
        // further up is not planned twice.
        for (const PendingComponent& entry : visited)
            pending = pending || entry.type->IsDerivedFrom(*required);
        if (pending)
            continue;
        // The concrete check runs first because its message lists the classes to choose from; the
        // recursive call would reject an abstract type with a more general text.
        if (!CheckRequiredTypeIsConcrete(gameObject, *required, error) ||
            !AddComponentChecked(gameObject, *required, nullptr, additions, visited, error))
            return false;
    }

    // Script rules come after the native requirements, so IsProvidedBy already sees the native
    // types planned above.
    if (scriptClass != nullptr && IsExactly(type, "MonoBehaviour"))
    {
        if (!CheckScriptDisallowMultiple(gameObject, scriptClass, error) ||
            !AddRequiredComponentsOfScript(gameObject, scriptClass, additions, visited, error))
            return false;
    }
    // Pushed last so that creation in list order attaches the requirements first.
    additions.push_back(PendingComponent{&type, scriptClass});
    return true;
}

// Makes a component that belongs to no game object yet. The error text is appended, since
// AddComponentByType carries on after a failed entry and an earlier message would otherwise be
// lost.
Component* CreateComponentOfType(const RuntimeTypeRecord& type, CoreString* error)
{
    Component* component =
        static_cast<Component*>(Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (component == nullptr)
    {
        if (error != nullptr)
            *error += FormatString("Failure to create component of type '%s' (0x%08X)", type.className,
                                   static_cast<uint32_t>(type.persistentTypeID));
        return nullptr;
    }
    component->Reset();
    return component;
}

// Creates one planned entry and brings it to life on the object. The order matters: bind the
// script class, attach, reset with the object known, announce, then awaken. It repeats no conflict
// checks beyond the one for Transform, so AddComponentChecked has to run first.
Component* CreateAndAttachComponent(CoreString* error, const RuntimeTypeRecord& type, GameObject& gameObject,
                                    ScriptingClassPtr scriptClass)
{
    // Null when Transform is not registered; the comparison with the address of a real record is
    // then false and the type is treated as an ordinary one.
    const RuntimeTypeRecord* transform = RegisteredClass("Transform");
    const bool isTransform = transform == &type;
    if (isTransform && gameObject.QueryComponentExactType(type) != nullptr)
    {
        if (error != nullptr)
            *error += FormatString("Can't add a %s component because one is already added.", type.className);
        return nullptr;
    }
    // Tested before anything is produced, so a refusal leaves no unattached component behind, and
    // the binding below can call the hook without another test.
    if (scriptClass != nullptr && (ScriptHooks() == nullptr || ScriptHooks()->bindScriptClass == nullptr))
    {
        if (error != nullptr)
            *error += FormatString("Can't add script component '%s' to %s because no scripting runtime is running.",
                                   ClassName(scriptClass), gameObject.GetName());
        return nullptr;
    }
    Component* component = CreateComponentOfType(type, error);
    if (component == nullptr)
        return nullptr;
    // The script class must be in place before the behaviour awakens.
    if (scriptClass != nullptr)
        ScriptHooks()->bindScriptClass(*component, scriptClass);
    // Read before attaching, because the component may no longer exist afterwards. The lookup then
    // compares addresses without touching the object, and a script component that has gone ends
    // the call with null and no error text.
    const int32_t instanceID = component->GetInstanceID();
    gameObject.AddComponentInternal(component);
    if (scriptClass != nullptr && FindObjectInInstanceIDMap(instanceID) != component)
        return nullptr;

    // Creation already reset the component on its own; this second pass runs while it is attached,
    // so defaults that depend on the game object can be found.
    component->Reset();
    component->ResetFromContext();
    const bool isRectTransform = IsExactly(type, "RectTransform");
    if (isTransform || isRectTransform)
        gameObject.CheckComponentsConsistency(isTransform, true);
    // Sent before the component awakens, so receivers must not count on its awake step having run.
    AddAwakeMessage(gameObject, *component);
    component->AwakeAfterLoad(kAwakeModeAddComponent);
    return component;
}

// Plans first and creates only when the whole plan passed, so a rejected requirement leaves the
// object unchanged.
Component* AddComponentByType(GameObject& gameObject, const RuntimeTypeRecord& type, ScriptingClassPtr scriptClass,
                              CoreString* error)
{
    PendingComponentList additions(kMemTempAlloc);
    PendingComponentList visited(kMemTempAlloc);
    if (!AddComponentChecked(gameObject, type, scriptClass, additions, visited, error))
        return nullptr;
    // The requested type is the last entry of the plan, so the loop ends with its result. A
    // requirement that fails to be created doesn't stop the loop; its text stays in the error even
    // when the requested component is returned.
    Component* created = nullptr;
    for (const PendingComponent& entry : additions)
        created = CreateAndAttachComponent(error, *entry.type, gameObject, entry.scriptClass);
    return created;
}

// Resolves a name to a native component type first and to a script class second, so a native
// component wins over a script of the same name. A registered class that is not a component still
// gets the script lookup, and only if that fails too does the final message tell the two cases
// apart.
Component* AddComponentByClassName(GameObject& gameObject, const char* className, CoreString* error)
{
    if (className == nullptr)
        className = "";
    // "OrvexEngine.Light" is looked up as "Light". The pointer moves forward within the caller's
    // text, so nothing is copied, and error messages show the shortened name.
    const size_t prefixLength = sizeof(kEngineNamespacePrefix) - 1;
    if (std::strncmp(className, kEngineNamespacePrefix, prefixLength) == 0)
        className += prefixLength;

    const RuntimeTypeRecord* type = RegisteredClass(className);
    if (type != nullptr && type->IsDerivedFrom(Component::GetTypeStatic()))
        return AddComponentByType(gameObject, *type, nullptr, error);

    const ScriptComponentHooks* hooks = ScriptHooks();
    ScriptingClassPtr scriptClass = nullptr;
    const RuntimeTypeRecord* scriptType = nullptr;
    if (hooks != nullptr && hooks->findScriptClass != nullptr &&
        hooks->findScriptClass(className, &scriptClass, &scriptType) && scriptType != nullptr)
        return AddComponentByType(gameObject, *scriptType, scriptClass, error);

    if (type == nullptr)
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", className));
    else
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
    return nullptr;
}

// The list ends at its first null, and a null list adds nothing. Each name stands alone: a failure
// is logged and the next one is still tried.
void AddComponentsByName(GameObject& gameObject, const char* const* componentClassNames)
{
    for (const char* const* className = componentClassNames; className != nullptr && *className != nullptr; ++className)
    {
        CoreString error(kMemTempAlloc);
        // Creation can end in null without a text, as when a script component is gone right after
        // attaching; nothing is logged then.
        if (AddComponentByClassName(gameObject, *className, &error) == nullptr && !error.empty())
            ORVEX_REPORT_TEXT(kLogModeError, 0, error.c_str());
    }
}

// The object is fully set up, named and, if asked, active before its components are added, so they
// awaken on an object in its final state. The result is null only when the object itself can't be
// made; components that fail are logged and the object is still returned.
GameObject* CreateGameObjectWithFlags(const CoreString& name, bool activate, uint32_t hideFlags,
                                      const char* const* componentClassNames)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (gameObject == nullptr)
        return nullptr;
    if (hideFlags != 0)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    gameObject->AwakeAfterLoad(kAwakeModeAddComponent);
    if (activate)
        gameObject->Activate();
    AddComponentsByName(*gameObject, componentClassNames);
    return gameObject;
}

GameObject* CreateGameObject(const CoreString& name, const char* const* componentClassNames)
{
    return CreateGameObjectWithFlags(name, true, 0, componentClassNames);
}

// Builds the object with its components first and fills them in afterwards: mesh, collider, then
// material. Each later step is skipped when its component or hook is missing, so a returned
// primitive can lack parts. A kind outside the table gives null.
GameObject* CreatePrimitive(const CoreString& name, int32_t kind)
{
    if (kind < 0 || kind >= kPrimitiveKindCount)
        return nullptr;
    const PrimitiveDescription& primitive = kPrimitives[kind];
    // The closing null is required, as AddComponentsByName has no other way to find the end.
    const char* const components[] = {"MeshFilter", primitive.collider, "MeshRenderer", nullptr};
    GameObject* gameObject = CreateGameObject(name, components);
    if (gameObject == nullptr)
        return nullptr;

    // Must precede the collider step below, where the box and mesh colliders take their shape from
    // this mesh.
    if (Component* filter = gameObject->QueryComponentByType(MeshFilter::GetTypeStatic()))
        static_cast<MeshFilter*>(filter)->SetSharedMesh(PPtr<Object>(BuiltinMesh(primitive.mesh)));

    // These two share the capsule collider and get a height of 2 through the hook; without the
    // hook the collider keeps the height it was created with.
    if (kind == kPrimitiveCapsule || kind == kPrimitiveCylinder)
    {
        const RuntimeTypeRecord* capsule = RegisteredClass("CapsuleCollider");
        Component* collider = capsule != nullptr ? gameObject->QueryComponentByType(*capsule) : nullptr;
        if (collider != nullptr && s_PrimitiveHooks->setCapsuleHeight != nullptr)
            s_PrimitiveHooks->setCapsuleHeight(*collider, 2.0f);
    }
    else if (kind != kPrimitiveSphere)
    {
        // Reached by the cube, plane and quad. Asking for the common class Collider covers both
        // their box and mesh colliders, while a sphere keeps its collider as created.
        const RuntimeTypeRecord* colliderType = RegisteredClass("Collider");
        if (Component* collider = colliderType != nullptr ? gameObject->QueryComponentByType(*colliderType) : nullptr)
        {
            // Fits itself to the mesh just assigned.
            collider->Reset();
            collider->ResetFromContext();
            collider->AwakeAfterLoad(0);
        }
    }

    // The renderers' library takes the default material (made on first use)
    // through the hook; without it the renderer keeps none.
    const RuntimeTypeRecord* rendererType = RegisteredClass("Renderer");
    Component* renderer = rendererType != nullptr ? gameObject->QueryComponentByType(*rendererType) : nullptr;
    if (renderer != nullptr && s_PrimitiveHooks->setMaterial != nullptr)
        s_PrimitiveHooks->setMaterial(*renderer, 0, GetDefaultStandardMaterial());
    return gameObject;
}

// Repeats the range check because the table is read here for the name before CreatePrimitive can
// test the kind.
GameObject* CreateDefaultPrimitive(int32_t kind)
{
    if (kind < 0 || kind >= kPrimitiveKindCount)
        return nullptr;
    return CreatePrimitive(CoreString(kPrimitives[kind].name), kind);
}

// Starts with the object itself, so the nearest match wins. Activity isn't considered, and the
// climb ends at an object without a transform or parent.
Component* FindComponentInSelfOrParents(GameObject& gameObject, const RuntimeTypeRecord& type)
{
    GameObject* current = &gameObject;
    while (current != nullptr)
    {
        if (Component* found = current->QueryComponentByType(type))
            return found;
        Transform* transform = static_cast<Transform*>(current->QueryTransform());
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

// Appends to "out" without clearing it, so results of several calls can be gathered. An inactive
// object is left out unless asked for, yet its children are still visited and judged on their own.
void CollectComponentsInChildren(GameObject& gameObject, bool includeInactive, const RuntimeTypeRecord& type,
                                 dynamic_array<Component*>& out)
{
    // Depth first in child order, without recursion.
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.push_back(&gameObject);
    while (!pending.empty())
    {
        GameObject* current = pending.back();
        pending.pop_back();
        if (includeInactive || current->IsActive())
        {
            for (uint32_t i = 0; i < current->GetComponentCount(); ++i)
            {
                Component* component = current->GetComponentPtrAtIndex(i);
                if (component != nullptr && component->IsDerivedFrom(type))
                    out.push_back(component);
            }
        }
        Transform* transform = static_cast<Transform*>(current->QueryTransform());
        if (transform == nullptr)
            continue;
        // Pushed from last to first because the list is used as a stack. With children A and B, B
        // goes in before A; A is taken next, and its own children land above B, so A's branch is
        // finished before B starts. The unsigned counter is tested before it is decreased, so zero
        // children end the loop at once.
        for (uint32_t i = transform->GetChildrenCount(); i-- > 0;)
        {
            Transform* child = transform->GetChild(i);
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                pending.push_back(child->GetGameObjectPtr());
        }
    }
}

// Gives the name with the most specific class known: "Hero (Game.Mover)" for a script in a
// namespace, "Hero (Mover)" for one without, and "Hero (OrvexEngine.Camera)" for an object with no
// script class. A null object is allowed and reads "null".
CoreString GetObjectDebugString(Object* object)
{
    if (object == nullptr)
        return CoreString("null");
    ScriptingClassPtr scriptClass = nullptr;
    // The script class can be asked of components alone, so the type is tested before the cast;
    // other objects take the last format.
    if (object->IsDerivedFrom(Component::GetTypeStatic()))
        scriptClass = GetComponentScriptClass(static_cast<const Component&>(*object));
    if (scriptClass != nullptr)
    {
        const char* space = ClassNamespace(scriptClass);
        if (*space != '\0')
            return FormatString("%s (%s.%s)", object->GetName(), space, ClassName(scriptClass));
        return FormatString("%s (%s)", object->GetName(), ClassName(scriptClass));
    }
    return FormatString("%s (OrvexEngine.%s)", object->GetName(), object->GetType()->className);
}
