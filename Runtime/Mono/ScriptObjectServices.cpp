/*
 * Carries out what scripts ask of engine objects: finding components and objects by managed type
 * or name, destroying and unloading, sending messages by method name, and delayed invokes. A
 * component search turns the managed class into a match rule, walks the game object hierarchy down
 * or up into a native list, and only then builds the wrapper, array or managed list that the
 * script receives. Messages run script code that may destroy the objects being walked, so those
 * paths note instance ids beforehand and look them up again after the calls. Delayed invokes keep
 * no state here: the delayed call manager holds them, keyed by the behaviour's instance id and one
 * shared callback, which is how cancelling and querying find them again.
 */
#include "Runtime/Mono/ScriptObjectServices.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/LazyScriptMethodCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
// The result can be null, and the callers in this file test it before they walk to children or a
// parent.
Transform* TransformOf(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.QueryTransform());
}

// The hide flag that keeps an object out of the script searches below mode 2.
constexpr uint32_t kHideFlagDontSaveInEditor = 4;

// How a searched class matches a component.
struct ComponentMatch
{
    // The class searched for; the interface and script class tests use it, the engine type test
    // does not.
    MonoClass* klass = nullptr;
    // Set when the searched class is itself an engine class; it then decides the match alone, by
    // native type.
    const RuntimeTypeRecord* engineType = nullptr;
    bool isInterface = false;

    // The tests run from the most general kind of class to the narrowest. An engine type is
    // compared natively, so a search for the behaviour base type also finds behaviours whose
    // script class is missing. An interface is tested on the managed class of whatever component
    // it is, and a script class can only match a script behaviour.
    bool Matches(Component& component) const
    {
        if (engineType != nullptr)
            return component.IsDerivedFrom(*engineType);
        if (isInterface)
            return Scripting::IsSubclassOf(Scripting::ManagedClassOfComponent(component), klass);
        if (!component.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
            return false;
        // A behaviour may have no script class, for which the subclass test must not be asked;
        // such a behaviour matches no script class search.
        MonoClass* scriptClass = static_cast<MonoBehaviour&>(component).GetScriptClass();
        return scriptClass != nullptr && (scriptClass == klass || Scripting::IsSubclassOf(scriptClass, klass));
    }

    static bool IsInterface(MonoClass* klass) { return g_MonoFunctions.mono_orvex_class_is_interface(klass) != 0; }
};

// Expects a class that is not null. The interface question is put only when no engine type was
// found, so at most one of the two special rules is in force.
ComponentMatch MatchFor(MonoClass* klass)
{
    ComponentMatch match;
    match.klass = klass;
    match.engineType = Scripting::EngineTypeOfManagedClass(klass);
    match.isInterface = match.engineType == nullptr && ComponentMatch::IsInterface(klass);
    return match;
}

// Appends the matching components of one game object; false when a single
// search found its match.
bool CollectOwn(GameObject& gameObject, const ComponentMatch& match, bool single, dynamic_array<Component*>& out)
{
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && match.Matches(*component))
        {
            // The result keeps component order, so a single search answers the first match on the
            // object.
            out.push_back(component);
            if (single)
                return false;
        }
    }
    return true;
}

// Depth first, each object before its children: for A with children B and D, and C under B, the
// order is A, B, C, D. The false of a single search passes up through every level of the
// recursion, so nothing is searched after the first match.
bool CollectChildren(GameObject& gameObject, const ComponentMatch& match, const GetComponentsRequest& request,
                     dynamic_array<Component*>& out)
{
    // The object's own active state is not asked here. The start object of a search is therefore
    // searched even when it is inactive; only the children below are filtered.
    if (!CollectOwn(gameObject, match, request.single, out))
        return false;
    Transform* transform = TransformOf(gameObject);
    if (transform == nullptr)
        return true;
    for (uint32_t i = 0; i < transform->GetChildrenCount(); ++i)
    {
        GameObject* child = transform->GetChild(i)->GetGameObjectPtr();
        // The child's own flag is enough, because the walk comes from above and an inactive child
        // is skipped together with its whole subtree.
        if (child == nullptr || (!request.includeInactive && !child->IsSelfActive()))
            continue;
        if (!CollectChildren(*child, match, request, out))
            return false;
    }
    return true;
}

// Walks from the start object to the root. An inactive object is passed over but does not end the
// walk, so its parents are still searched.
void CollectParents(GameObject& start, const ComponentMatch& match, const GetComponentsRequest& request,
                    dynamic_array<Component*>& out)
{
    for (GameObject* gameObject = &start; gameObject != nullptr;)
    {
        if (request.includeInactive || gameObject->IsActive())
            if (!CollectOwn(*gameObject, match, request.single, out))
                return;
        // Without recursion only the start object is looked at, even though the direction is
        // upwards.
        if (!request.recursive)
            return;
        Transform* transform = TransformOf(*gameObject);
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
}

// Element class for results that are not typed; null as long as the engine image is not loaded.
MonoClass* ComponentClass()
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    return classes.engineImage != nullptr
               ? g_MonoFunctions.mono_class_from_name(classes.engineImage, "OrvexEngine", "Component")
               : nullptr;
}

MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The type test has to come before the cast. A behaviour without a managed instance has nothing to
// call a method on or to hand to a script.
bool IsScriptBehaviourWithInstance(Component* component)
{
    return component != nullptr && component->IsDerivedFrom(MonoBehaviour::GetTypeStatic()) &&
           static_cast<MonoBehaviour*>(component)->GetInstance() != nullptr;
}

// The per-component calls of a message on one game object; `stopped` is set
// when the game object went away during a call.
bool SendToComponents(GameObject& gameObject, const char* method, MonoObject* argument, bool& stopped)
{
    // Read before the first call, since the game object may no longer exist when the id is needed.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool handled = false;
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (!IsScriptBehaviourWithInstance(component))
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        // Looked up on the behaviour's own class, so one name can lead to a different method on
        // each component; a component without the method is skipped and does not count as handled.
        ScriptingMethod found = FindMethodCached(behaviour.GetScriptClass(), method);
        if (!found)
            continue;
        behaviour.CallMethodWithArgument(found, argument);
        handled = true;
        // The called method may have destroyed the game object. Only the pointer is compared,
        // without touching the object, and the loop must end here because its next step would read
        // the component list. The answer is true, since a call was made.
        if (FindObjectInInstanceIDMap(gameObjectID) != &gameObject)
        {
            stopped = true;
            return true;
        }
    }
    return handled;
}

// The script type of a script behaviour's class; -1 (none) for anything
// else.
int32_t ScriptTypeOf(Object& object)
{
    if (!object.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return -1;
    // The callers compare the result only with the scriptable object type, so a behaviour without
    // a class counts as an ordinary component for them.
    MonoClass* scriptClass = static_cast<MonoBehaviour&>(object).GetScriptClass();
    return scriptClass != nullptr ? Scripting::GetScriptTypeOfClass(scriptClass) : -1;
}

// While game objects awake, destroying at once is forbidden; a message sent
// then still goes out.
void WarnIfSentDuringAwake()
{
    if (IsDestroyImmediateForbidden())
        ORVEX_WARNING("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
}

// --- delayed invokes ---------------------------------------------------------

int32_t InvokeDelayedCallback(Object* object, void* userData)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    // The behaviour can have lost its managed instance between scheduling and the call; the invoke
    // then does nothing.
    if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
        behaviour->CallMethodByNameNoArgs(static_cast<const char*>(userData));
    return 1;
}

// Handed to the manager along with the name, which must come from the runtime's allocator to be
// freed this way.
void FreeInvokeName(void* userData)
{
    g_MonoFunctions.g_free(userData);
}

// The first argument is the name stored with a call, the second the one asked for. The comparison
// is exact, so "fire" does not match a call stored as "Fire".
bool SameInvokeName(void* callUserData, void* name)
{
    return std::strcmp(static_cast<const char*>(callUserData), static_cast<const char*>(name)) == 0;
}
} // namespace

// Answers the native type only for a class that the engine image itself declares. A script class
// deriving from an engine class gets null, which sends the searches to their interface or script
// class rule.
const RuntimeTypeRecord* Scripting::EngineTypeOfManagedClass(MonoClass* klass)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    if (klass == nullptr || classes.engineImage == nullptr)
        return nullptr;
    // The engine's classes live in "OrvexEngine" and its sub-namespaces
    // ("OrvexEngine.AI", "OrvexEngine.Audio", ...).
    const char* nameSpace = g_MonoFunctions.mono_class_get_namespace(klass);
    // "OrvexEngine" has 11 characters, so index 11 is the one right after the prefix: the end for
    // "OrvexEngine", a dot for "OrvexEngine.AI", and an "X" for "OrvexEngineX", which is refused.
    // Index 11 is read only once the prefix has matched, so it never lies beyond the terminator.
    if (g_MonoFunctions.mono_class_get_image(klass) != classes.engineImage ||
        std::strncmp(nameSpace, "OrvexEngine", 11) != 0 || (nameSpace[11] != '\0' && nameSpace[11] != '.'))
        return nullptr;
    const RuntimeTypeRecord* type = FindTypeByName(g_MonoFunctions.mono_class_get_name(klass));
    // The type was found by its bare name, without the namespace, so a hit that is not an engine
    // object is discarded.
    return type != nullptr && type->IsDerivedFrom(Object::GetTypeStatic()) ? type : nullptr;
}

// A behaviour answers its script class, the more specific one; without a script class it falls
// back to the class for its native type, like any other component.
MonoClass* Scripting::ManagedClassOfComponent(Component& component)
{
    if (component.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        if (MonoClass* scriptClass = static_cast<MonoBehaviour&>(component).GetScriptClass())
            return scriptClass;
    return Scripting::ManagedClassForType(component.GetType());
}

// Direction 0 searches downwards and 1 upwards; any other value finds nothing. The result has
// three forms: a single search gives a wrapper or null, a search with a list fills that list and
// returns null, and the rest return a new array, which is empty rather than null when nothing
// matched.
MonoObject* Scripting::GetComponentsOfSystemType(const GetComponentsRequest& request)
{
    if (request.systemType == nullptr)
    {
        Scripting::RaiseArgumentException("Type cannot be null.");
        return nullptr;
    }
    MonoClass* klass = Scripting::ClassFromSystemType(request.systemType);
    if (klass == nullptr || request.gameObject == nullptr)
        return nullptr;
    const ComponentMatch match = MatchFor(klass);
    dynamic_array<Component*> found;
    if (request.direction == 0)
    {
        if (request.recursive)
            CollectChildren(*request.gameObject, match, request, found);
        else
            CollectOwn(*request.gameObject, match, request.single, found);
    }
    else if (request.direction == 1)
        CollectParents(*request.gameObject, match, request, found);

    if (request.single)
        return found.empty() ? nullptr : WrapperOf(found[0]);
    // Decides the element type of the array the script gets: the searched class itself, or the
    // general component class.
    MonoClass* elementClass = request.typedResult ? klass : ComponentClass();
    if (request.list != nullptr)
    {
        FillManagedList(request.list, elementClass, found);
        return nullptr;
    }
    MonoArray* array = Scripting::NewArray(elementClass, found.size());
    FillArrayWithWrappers(array, found);
    return reinterpret_cast<MonoObject*>(array);
}

// An engine class is answered by the native type query, without building a result list. Script
// classes and interfaces take the general search, limited to the first match; typedResult has no
// influence there, because a single search returns before any array is made.
MonoObject* Scripting::GetComponentFastPath(GameObject& gameObject, MonoObject* systemType)
{
    MonoClass* klass = Scripting::ClassFromSystemType(systemType);
    if (const RuntimeTypeRecord* engineType = EngineTypeOfManagedClass(klass))
        return WrapperOf(gameObject.QueryComponentByType(*engineType));
    GetComponentsRequest request;
    request.gameObject = &gameObject;
    request.systemType = systemType;
    request.single = true;
    request.includeInactive = true;
    request.typedResult = true;
    return GetComponentsOfSystemType(request);
}

// Tries the name as an engine component type first, and that answer is final: if the type exists
// but the object has no such component, the result is null and no script is looked up. Otherwise
// the name is resolved to a script class, and then an instance of that class is searched.
MonoObject* Scripting::GetComponentByName(GameObject& gameObject, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const RuntimeTypeRecord* type = FindTypeByName(name);
    if (type != nullptr && type->IsDerivedFrom(Component::GetTypeStatic()))
        return WrapperOf(gameObject.QueryComponentByType(*type));
    // The class of the script of that name, else of a behaviour's script
    // class of that name.
    MonoClass* wanted = nullptr;
    if (MonoManager* manager = GetMonoManagerPtr())
        if (MonoScript* script = MonoScript::FindByFullName(manager->GetScripts(), name))
            wanted = script->GetClass();
    // Runs only when the script list gave no class, and stops at the first behaviour whose full
    // name fits: class "Enemy" in namespace "Game" matches "Game.Enemy", but not "Enemy". An empty
    // name skips the loop.
    for (uint32_t i = 0; i < gameObject.GetComponentCount() && wanted == nullptr && *name != '\0'; ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
            continue;
        MonoClass* scriptClass = static_cast<MonoBehaviour*>(component)->GetScriptClass();
        if (scriptClass == nullptr)
            continue;
        const char* nameSpace = g_MonoFunctions.mono_class_get_namespace(scriptClass);
        CoreString fullName = nameSpace != nullptr && *nameSpace != '\0'
                                  ? CoreString(nameSpace) + "." + g_MonoFunctions.mono_class_get_name(scriptClass)
                                  : CoreString(g_MonoFunctions.mono_class_get_name(scriptClass));
        if (fullName == name)
            wanted = scriptClass;
    }
    if (wanted == nullptr)
        return nullptr;
    // A second pass, because the behaviour that supplied the class may have no instance, and
    // because an instance of a derived class is accepted as well.
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (!IsScriptBehaviourWithInstance(component))
            continue;
        MonoObject* instance = static_cast<MonoBehaviour*>(component)->GetInstance();
        if (Scripting::IsSubclassOf(g_MonoFunctions.mono_object_get_class(instance), wanted) ||
            g_MonoFunctions.mono_object_get_class(instance) == wanted)
            return instance;
    }
    return nullptr;
}

// The array must have room for all components. Elements beyond them are left as they are, which
// matters when a longer list array is reused.
uint32_t Scripting::FillArrayWithWrappers(MonoArray* array, const dynamic_array<Component*>& components)
{
    for (size_t i = 0; i < components.size(); ++i)
        Scripting::SetArrayElementObject(array, i, WrapperOf(components[i]));
    return static_cast<uint32_t>(components.size());
}

// Writes directly into the managed list's private fields, so it depends on their names and on a
// 32-bit size and version. A list lacking one of the fields is reported and left unchanged.
void Scripting::FillManagedList(MonoObject* list, MonoClass* elementClass, const dynamic_array<Component*>& components)
{
    MonoClass* listClass = g_MonoFunctions.mono_object_get_class(list);
    MonoClassField* itemsField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_size");
    MonoClassField* versionField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_version");
    ORVEX_ERROR_RETURN_VOID(itemsField != nullptr && sizeField != nullptr && versionField != nullptr,
                            "The list to fill has no _items, _size and _version fields");
    // The fields' offsets count from the object's start, header included.
    char* base = reinterpret_cast<char*>(list);
    MonoObject** itemsSlot = reinterpret_cast<MonoObject**>(base + g_MonoFunctions.mono_field_get_offset(itemsField));
    MonoArray* items = reinterpret_cast<MonoArray*>(*itemsSlot);
    // The existing array is kept when it is long enough. With a length of 4, three components
    // reuse it, while six get a new array of exactly six.
    if (Scripting::GetArrayLength(items) < components.size())
    {
        items = Scripting::NewArray(elementClass, components.size());
        // The new array goes in through the runtime's reference store and not by plain assignment,
        // so that the garbage collector learns of the reference.
        Scripting::StoreManagedReference(itemsSlot, reinterpret_cast<MonoObject*>(items));
    }
    FillArrayWithWrappers(items, components);
    const int32_t size = static_cast<int32_t>(components.size());
    std::memcpy(base + g_MonoFunctions.mono_field_get_offset(sizeField), &size, sizeof(size));
    int32_t version = 0;
    char* versionAddress = base + g_MonoFunctions.mono_field_get_offset(versionField);
    std::memcpy(&version, versionAddress, sizeof(version));
    // The list's own methods raise the version on a change, and its enumerators compare it; a
    // script that is enumerating the list thus notices the refill.
    ++version;
    std::memcpy(versionAddress, &version, sizeof(version));
}

// Persistent objects, those that belong to a file, are out. Game objects and components count only
// while active in the scene, and other objects always count.
bool Scripting::IsSceneObjectForFind(Object& object)
{
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(GameObject::GetTypeStatic()))
        return static_cast<GameObject&>(object).IsActive();
    if (!object.IsDerivedFrom(Component::GetTypeStatic()))
        return true;
    // A scriptable object is natively a behaviour and thus a component, but it needs no game
    // object; without this case the test below would drop it.
    if (ScriptTypeOf(object) == kScriptTypeScriptableObject)
        return true;
    GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// Mode 2 keeps hidden objects too, mode 1 narrows the result to scene objects, and any other mode
// leaves out just the hidden ones. An invalid type is logged and answered with null, whereas a
// valid type without objects gives an empty array.
MonoArray* Scripting::FindAllObjectsOfType(MonoObject* systemType, int32_t mode)
{
    MonoClass* klass = Scripting::ClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        ORVEX_ERROR("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const RuntimeTypeRecord* engineType = Scripting::NativeTypeForManagedClass(klass);
    if (engineType == nullptr)
    {
        ORVEX_ERROR("FindAllObjectsOfType: The type has to be derived from OrvexEngine.Object. Type is %s.",
                    Scripting::GetClassName(klass));
        return nullptr;
    }
    std::vector<Object*> objects;
    // The native search knows only engine types, so for a script class it returns a wider set; the
    // managed class of each wrapper is compared further down.
    Object::FindObjectsOfType(*engineType, objects, true);
    std::vector<MonoObject*> kept;
    for (Object* object : objects)
    {
        // Tests a single bit, so flags of 5 (4 + 1) count as hidden and flags of 3 do not.
        const bool hidden = (object->GetHideFlags() & kHideFlagDontSaveInEditor) != 0;
        if (hidden && mode != 2)
            continue;
        if (mode == 1 && !IsSceneObjectForFind(*object))
            continue;
        MonoObject* wrapper = WrapperOf(object);
        if (wrapper != nullptr && Scripting::IsSubclassOf(g_MonoFunctions.mono_object_get_class(wrapper), klass))
            kept.push_back(wrapper);
        else if (wrapper != nullptr && g_MonoFunctions.mono_object_get_class(wrapper) == klass)
            kept.push_back(wrapper);
    }
    // Created after the filtering, when the final count is known, so the array has no empty
    // elements for rejected objects.
    MonoArray* array = Scripting::NewArray(klass, kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        Scripting::SetArrayElementObject(array, i, kept[i]);
    return array;
}

// --- destruction --------------------------------------------------------------

void Scripting::DestroyObjectFromScript(Object* object, float delay)
{
    // A refused destroy changes nothing, so it is asked before the
    // behaviours are disabled.
    if (object == nullptr || !CheckDestroyAllowed(object))
        return;
    // Only an immediate request disables now. With a delay of 2 the behaviours stay enabled while
    // the object waits for its destruction.
    if (delay <= 0.0f)
    {
        auto disableBehaviours = [](GameObject& gameObject)
        {
            for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
                if (Component* component = gameObject.GetComponentPtrAtIndex(i))
                    if (component->HasEnabledFlag())
                        component->SetEnabled(false);
        };
        if (object->IsDerivedFrom(GameObject::GetTypeStatic()))
        {
            GameObject& gameObject = static_cast<GameObject&>(*object);
            disableBehaviours(gameObject);
            // This reaches one level down: the direct children's components are disabled here,
            // those of deeper objects are not.
            if (Transform* transform = TransformOf(gameObject))
                for (uint32_t i = 0; i < transform->GetChildrenCount(); ++i)
                    if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
                        disableBehaviours(*child);
        }
        else if (object->IsDerivedFrom(Component::GetTypeStatic()) && static_cast<Component*>(object)->HasEnabledFlag())
            static_cast<Component*>(object)->SetEnabled(false);
    }
    DestroyObjectDelayed(object, delay);
}

// Destroys through the installed lifecycle hook, which also receives the decision about assets.
// Without a hook an error is reported and the object stays.
void Scripting::DestroyObjectImmediateFromScript(Object* object, bool allowDestroyingAssets)
{
    if (object == nullptr || !CheckDestroyAllowed(object))
        return;
    const ObjectLifecycleHooks& hooks = GetObjectLifecycleHooks();
    ORVEX_ERROR_RETURN_VOID(hooks.destroyObject != nullptr, "Destroying object \"%s\" is not allowed at this time.",
                            object->GetName());
    hooks.destroyObject(object, allowDestroyingAssets);
}

// Game objects, asset bundles and components are not individual assets. The behaviour test must
// precede the general component test, because a scriptable object is natively a component and
// would otherwise be refused.
bool Scripting::IsIndividualAsset(Object& object)
{
    // The asset-bundle class is named: its library is not linked with this one.
    const RuntimeTypeRecord* bundle = FindTypeByName("AssetBundle");
    if (object.IsDerivedFrom(GameObject::GetTypeStatic()) || (bundle != nullptr && object.IsDerivedFrom(*bundle)))
        return false;
    if (object.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return ScriptTypeOf(object) == kScriptTypeScriptableObject;
    return !object.IsDerivedFrom(Component::GetTypeStatic());
}

void Scripting::UnloadAssetFromScript(Object* object)
{
    if (object == nullptr)
        return;
    // Both checks report against the object's instance id and leave the object untouched when they
    // fail. This one refuses objects that do not come from a file.
    ORVEX_REPORT_RETURN_VOID(object->IsPersistent(), kLogModeError, object->GetInstanceID(),
                             "UnloadAsset can only be used on assets;");
    ORVEX_REPORT_RETURN_VOID(IsIndividualAsset(*object), kLogModeError, object->GetInstanceID(),
                             "UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                             "Components or AssetBundles");
    // Deleted from memory only: the store keeps the id's file association,
    // so a later dereference reads the object again from its file.
    DestroyObjectLocked(object);
}

// --- messages -------------------------------------------------------------------

bool Scripting::SendMessageToGameObject(GameObject& gameObject, const char* method, MonoObject* argument)
{
    if (!gameObject.IsActive())
        return false;
    WarnIfSentDuringAwake();
    bool stopped = false;
    // The caller learns nothing about the object's disappearance, so it must look the object up
    // again before using it, as BroadcastMessage does.
    return SendToComponents(gameObject, method, argument, stopped);
}

// Sends to the object first and then, recursively, to its children. An inactive object does not
// stop the descent; each object decides for itself whether it receives.
bool Scripting::BroadcastMessage(GameObject& gameObject, const char* method, MonoObject* argument)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool handled = SendMessageToGameObject(gameObject, method, argument);
    // The reference passed in may be dead after the message, so the walk continues only with what
    // the id still resolves to.
    GameObject* self = static_cast<GameObject*>(FindObjectInInstanceIDMap(gameObjectID));
    Transform* transform = self != nullptr ? TransformOf(*self) : nullptr;
    if (transform == nullptr)
        return handled;
    // The children are named first: a receiver may destroy any of them.
    std::vector<int32_t> children;
    for (uint32_t i = 0; i < transform->GetChildrenCount(); ++i)
        if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
            children.push_back(child->GetInstanceID());
    for (int32_t id : children)
    {
        // A child destroyed by an earlier receiver no longer resolves and is skipped. The type is
        // checked before the cast, because the id alone does not prove what it names.
        Object* child = FindObjectInInstanceIDMap(id);
        if (child != nullptr && child->IsDerivedFrom(GameObject::GetTypeStatic()))
            handled |= BroadcastMessage(*static_cast<GameObject*>(child), method, argument);
    }
    return handled;
}

// Inactive objects are skipped, but their parents still get the message. The walk ends early when
// a receiver destroys the object it currently stands on.
bool Scripting::SendMessageUpwards(GameObject& gameObject, const char* method, MonoObject* argument)
{
    bool handled = false;
    for (GameObject* current = &gameObject; current != nullptr;)
    {
        const int32_t currentID = current->GetInstanceID();
        if (current->IsActive())
        {
            WarnIfSentDuringAwake();
            bool stopped = false;
            handled |= SendToComponents(*current, method, argument, stopped);
            if (stopped)
                return true;
        }
        if (FindObjectInInstanceIDMap(currentID) != current)
            return handled;
        // The parent is read after the calls, so if a receiver moved the object, the walk follows
        // its new parent.
        Transform* transform = TransformOf(*current);
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return handled;
}

// --- delayed invokes ------------------------------------------------------------

void Scripting::InvokeDelayed(MonoBehaviour& behaviour, const char* method, float delay, float repeatRate)
{
    // Zero and rates above 0.00001 pass; 0.000005 and -1 raise. Written as a negated condition, it
    // refuses NaN as well, for which both comparisons are false.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
    {
        Scripting::RaiseOrvexException("Invoke repeat rate has to be larger than 0.00001F)");
        return;
    }
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr || method == nullptr)
        return;
    // Freed with the runtime's allocator, as the runtime's own copies are.
    MonoString* managed = Scripting::NewStringUTF8(method);
    char* name = g_MonoFunctions.mono_string_to_utf8(managed);
    // The call is registered by instance id, not by pointer. The name now goes with the call,
    // together with the function that frees it.
    manager->CallDelayed(InvokeDelayedCallback, behaviour.GetInstanceID(), delay, name, repeatRate, FreeInvokeName,
                         DelayedCallFixedStep | DelayedCallFrame);
}

// Passes no name and no comparison, so only the behaviour and the shared callback select the
// calls; delayed calls with other callbacks are not addressed.
void Scripting::CancelInvokeAll(MonoBehaviour& behaviour)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(behaviour.GetInstanceID(), InvokeDelayedCallback, nullptr, nullptr);
}

void Scripting::CancelInvokeByName(MonoBehaviour& behaviour, const char* method)
{
    // A null name cancels nothing and does not fall back to cancelling all invokes.
    if (DelayedCallManager* manager = GetDelayedCallManager(); manager != nullptr && method != nullptr)
        manager->CancelCallDelayed(behaviour.GetInstanceID(), InvokeDelayedCallback, SameInvokeName,
                                   const_cast<char*>(method));
}

bool Scripting::IsInvokingAny(MonoBehaviour& behaviour)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager != nullptr &&
           manager->HasDelayedCall(behaviour.GetInstanceID(), InvokeDelayedCallback, nullptr, nullptr);
}

// Uses the same key and comparison as cancelling by name, so it answers for exactly the calls that
// CancelInvokeByName would address. Without a manager or a name the answer is false.
bool Scripting::IsInvokingByName(MonoBehaviour& behaviour, const char* method)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager != nullptr && method != nullptr &&
           manager->HasDelayedCall(behaviour.GetInstanceID(), InvokeDelayedCallback, SameInvokeName,
                                   const_cast<char*>(method));
}
