// Internal calls of OrvexEngine.GameObject and OrvexEngine.Component:
// creation, activation, tags, lookups by path and tag, component searches
// and messages.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ObjectBindings.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptedObjectCreation.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// Two paths share this text with different results: TagFromScriptString raises it as an exception,
// while GameObject_set_tag reports it as an error against the object and lets the script go on.
const char kNullTagText[] = "Tag: tag name is null.";

// The tag id of a script's tag name; a null name raises
// NullReferenceException, an unknown one OrvexException (answer -1).
int32_t TagFromScriptString(MonoString* name)
{
    // Null is tested before the conversion, so a null name gets its own exception and does not
    // reach the tag lookup as text.
    if (name == nullptr)
    {
        // Control comes back from the raise, hence the explicit return. Callers must test for -1
        // and leave before they use the value as a tag.
        Scripting::RaiseNullExceptionFormatted("%s", kNullTagText);
        return -1;
    }
    const CoreString text = Scripting::StringToUTF8(name);
    TagManager* tags = GetTagManager();
    // A missing tag manager counts as an unknown name: both give -1 and end in the "not defined"
    // exception below.
    const int32_t tag = tags != nullptr ? tags->StringToTag(text) : -1;
    if (tag == -1)
        Scripting::RaiseOrvexException("Tag: %s is not defined.", text.c_str());
    // This also returns -1 after the raise for an unknown name, so a single test in the caller
    // covers null and unknown alike.
    return tag;
}

// Takes whatever component stands at index 0 as the transform and does not check its type, so it
// depends on the transform being first in the component list. The count test keeps index 0 from
// being read on an object without components, which answers null.
MonoObject* TransformWrapperOf(GameObject& gameObject)
{
    Component* transform = gameObject.GetComponentCount() > 0 ? gameObject.GetComponentPtrAtIndex(0) : nullptr;
    return transform != nullptr ? Scripting::ScriptingWrapperFor(transform) : nullptr;
}

// The component's game object; a detached component counts as a null object.
GameObject* OwnerOrRaise(MonoObject* self)
{
    Component* component = NativeObjectOrRaise<Component>(self);
    // This returns at once so that the detached-component raise below is not reached without a
    // component to ask.
    if (component == nullptr)
        return nullptr;
    GameObject* gameObject = component->GetGameObjectPtr();
    // There is no return after this raise: gameObject is null here, so falling through hands the
    // caller the null it has to test for.
    if (gameObject == nullptr)
        Scripting::RaiseNullException();
    return gameObject;
}

// Writes the pointer-sized result word that ends at `end`.
void WriteResultBefore(void* end, MonoObject* value)
{
    // The slot is found by stepping back one pointer from the end address. With 8-byte pointers,
    // an end of 0x1010 gives a slot at 0x1008.
    MonoObject** slot = reinterpret_cast<MonoObject**>(static_cast<char*>(end) - sizeof(MonoObject*));
    // The word holds a managed reference, so it is stored through the scripting layer and not by a
    // plain assignment.
    Scripting::StoreManagedReference(slot, value);
}

// --- GameObject ------------------------------------------------------------------

void GameObject_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    const CoreString text = Scripting::StringToUTF8(name);
    // A null name is passed on as null and not as the converted text, so the creator can tell "no
    // name given" from a name that is empty. The text variable must outlive the call because c_str
    // points into it.
    GameObject* gameObject = CreateGameObjectFromScript(name != nullptr ? text.c_str() : nullptr);
    // The managed object already exists, since its own call led here, so it is joined to the new
    // native object. The other creation and lookup calls answer ScriptingWrapperFor instead.
    if (gameObject != nullptr && self != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, gameObject);
}

MonoObject* GameObject_CreatePrimitive(int32_t type)
{
    const ObjectLifecycleHooks& hooks = GetObjectLifecycleHooks();
    // The primitive factory is an optional hook. When none is installed the script gets null and
    // no exception is raised.
    GameObject* primitive = hooks.createPrimitive != nullptr ? hooks.createPrimitive(type) : nullptr;
    return primitive != nullptr ? Scripting::ScriptingWrapperFor(primitive) : nullptr;
}

MonoObject* GameObject_Find(MonoString* path)
{
    // The converted string is a temporary that lives to the end of this statement. Splitting the
    // line and keeping just the c_str pointer would leave it dangling.
    GameObject* found = FindGameObjectByPath(Scripting::StringToUTF8(path).c_str());
    // A path that matches nothing is an ordinary null answer, not an exception.
    return found != nullptr ? Scripting::ScriptingWrapperFor(found) : nullptr;
}

MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag)
{
    // A null or undefined tag has already raised by the time -1 comes back, so the return below
    // adds no error of its own.
    const int32_t id = TagFromScriptString(tag);
    if (id == -1)
        return nullptr;
    // The narrowing is sound because -1 has been turned away above; cast to uint16_t it would
    // become 65535 and be searched for as a tag.
    GameObject* found = FindGameObjectWithTag(static_cast<uint16_t>(id));
    return found != nullptr ? Scripting::ScriptingWrapperFor(found) : nullptr;
}

MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tag)
{
    const int32_t id = TagFromScriptString(tag);
    if (id == -1)
        return nullptr;
    dynamic_array<GameObject*> found(kMemTempAlloc);
    FindGameObjectsWithTag(static_cast<uint16_t>(id), found);
    // The search has to finish first, because the managed array gets its length from the number
    // found. A defined tag that no object carries gives an array of length 0; null is the answer
    // for a refused tag.
    MonoArray* array = Scripting::NewArray(Scripting::ManagedClassForType(&GameObject::GetTypeStatic()), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        Scripting::SetArrayElementObject(array, i, Scripting::ScriptingWrapperFor(found[i]));
    return array;
}

// The handle of the scene the game object's hierarchy belongs to (its root
// Transform's); 0 for none.
void GameObject_INTERNAL_get_scene(MonoObject* self, int32_t* handle)
{
    // On a null object the raise is the whole answer and *handle keeps the value the caller put
    // there.
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return;
    Transform* transform = static_cast<Transform*>(gameObject->QueryTransform());
    // The scene is asked of the root, so a grandchild reports the same handle as the top of its
    // hierarchy. An object without a transform takes the null path and ends as handle 0.
    Scene* scene = transform != nullptr ? transform->GetRoot().GetScene() : nullptr;
    *handle = scene != nullptr ? scene->GetHandle() : 0;
}

MonoObject* GameObject_get_transform(MonoObject* self)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    return gameObject != nullptr ? TransformWrapperOf(*gameObject) : nullptr;
}

MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // One request record drives the shared search behind five bindings in these two classes.
    // Fields that a binding does not set keep the record's defaults, so a changed default reaches
    // every binding that leaves the field out.
    GetComponentsRequest request;
    request.gameObject = gameObject;
    request.systemType = type;
    // Asks for one component as the result; the list-style searches leave this unset.
    request.single = true;
    request.includeInactive = true;
    request.typedResult = true;
    return Scripting::GetComponentsOfSystemType(request);
}

void GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type, void* resultEnd)
{
    // The non-raising lookup is used because the result slot must be written before the exception
    // is raised, and NativeObjectOrRaise would reverse that order.
    GameObject* gameObject = NativeObjectOf<GameObject>(self);
    if (gameObject == nullptr)
    {
        // Clearing the slot first means the caller's result word holds null, not stale stack
        // contents, when the exception is pending.
        WriteResultBefore(resultEnd, nullptr);
        Scripting::RaiseNullException();
        return;
    }
    // The answer travels through the slot and not a return value, so each path out of this
    // function has to write it exactly once.
    WriteResultBefore(resultEnd, Scripting::GetComponentFastPath(*gameObject, type));
}

MonoObject* GameObject_GetComponentInChildren(MonoObject* self, MonoObject* type, bool includeInactive)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    GetComponentsRequest request;
    request.gameObject = gameObject;
    request.systemType = type;
    request.single = true;
    // Recursion without a direction walks down into the children; GameObject_GetComponentInParent
    // sets direction to 1 to walk the other way.
    request.recursive = true;
    request.includeInactive = includeInactive;
    request.typedResult = true;
    return Scripting::GetComponentsOfSystemType(request);
}

// Same single, recursive search as the one for children, but upwards. The script passes no
// inactive flag here, so includeInactive stays at the record's default.
MonoObject* GameObject_GetComponentInParent(MonoObject* self, MonoObject* type)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    GetComponentsRequest request;
    request.gameObject = gameObject;
    request.systemType = type;
    request.single = true;
    request.recursive = true;
    request.direction = 1;
    request.typedResult = true;
    return Scripting::GetComponentsOfSystemType(request);
}

MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, bool useSearchTypeAsArrayReturnType,
                                             bool recursive, bool includeInactive, bool reverse, MonoObject* list)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    GetComponentsRequest request;
    request.gameObject = gameObject;
    request.systemType = type;
    // The list is handed on as given, next to the array return value; this function does not look
    // at which of the two the search fills.
    request.list = list;
    request.recursive = recursive;
    request.includeInactive = includeInactive;
    // The script's reverse flag becomes the same direction value that the parent search uses: true
    // gives 1, false gives 0.
    request.direction = reverse ? 1 : 0;
    // Decides whether the result array is typed by the class searched for. The single searches set
    // this to true themselves.
    request.typedResult = useSearchTypeAsArrayReturnType;
    return Scripting::GetComponentsOfSystemType(request);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* name)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    return gameObject != nullptr ? Scripting::GetComponentByName(*gameObject, Scripting::StringToUTF8(name).c_str())
                                 : nullptr;
}

MonoObject* GameObject_AddComponentInternal(MonoObject* self, MonoString* className)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // Adding can fail and give null, and that reaches the script as null. The wrapper is requested
    // only for a component that was really added.
    Component* component = AddComponentFromScriptByName(*gameObject, Scripting::StringToUTF8(className).c_str());
    return component != nullptr ? Scripting::ScriptingWrapperFor(component) : nullptr;
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoObject* type)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // The managed type object goes to the native side unchanged, so resolving it, and any
    // complaint about it, belongs to AddComponentFromScriptByType.
    Component* component = AddComponentFromScriptByType(*gameObject, type);
    return component != nullptr ? Scripting::ScriptingWrapperFor(component) : nullptr;
}

void GameObject_set_layer(MonoObject* self, int32_t layer)
{
    if (GameObject* gameObject = NativeObjectOrRaise<GameObject>(self))
        gameObject->SetLayer(static_cast<uint32_t>(layer));
}

// Answers the state from IsActive, where get_activeSelf uses the object's own flag from
// IsSelfActive. It is registered under get_active as well, so both names must keep this meaning. A
// null object gives false along with the raise.
bool GameObject_get_activeInHierarchy(MonoObject* self)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    return gameObject != nullptr && gameObject->IsActive();
}

bool GameObject_get_activeSelf(MonoObject* self)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    return gameObject != nullptr && gameObject->IsSelfActive();
}

// Switches this one object through Activate or Deactivate, and serves both SetActive and
// set_active in the table. SetActiveRecursively is a separate native call.
void GameObject_SetActive(MonoObject* self, bool value)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return;
    if (value)
        gameObject->Activate();
    else
        gameObject->Deactivate(0);
}

void GameObject_SetActiveRecursively(MonoObject* self, bool value)
{
    if (GameObject* gameObject = NativeObjectOrRaise<GameObject>(self))
        gameObject->SetActiveRecursively(value);
}

MonoString* GameObject_get_tag(MonoObject* self)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    TagManager* tags = GetTagManager();
    // Without a tag manager the name is empty, which then counts as an undefined tag, so one test
    // below handles both cases.
    const CoreString name = tags != nullptr ? tags->TagToString(gameObject->GetTag()) : CoreString();
    if (name.empty())
    {
        Scripting::RaiseOrvexException("GameObject has undefined tag!");
        return nullptr;
    }
    // The length is passed explicitly, so the managed string does not depend on finding a
    // terminator.
    return Scripting::NewStringWithLength(name.c_str(), static_cast<uint32_t>(name.size()));
}

void GameObject_set_tag(MonoObject* self, MonoString* tag)
{
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(self);
    if (gameObject == nullptr)
        return;
    // Assignment does not go through TagFromScriptString because that would raise. Here a null or
    // undefined tag is reported with the object's instance ID, the tag stays as it was and the
    // script runs on.
    if (tag == nullptr)
    {
        ORVEX_REPORT(kLogModeError, gameObject->GetInstanceID(), "%s", kNullTagText);
        return;
    }
    const CoreString text = Scripting::StringToUTF8(tag);
    TagManager* tags = GetTagManager();
    const int32_t id = tags != nullptr ? tags->StringToTag(text) : -1;
    if (id == -1)
    {
        ORVEX_REPORT(kLogModeError, gameObject->GetInstanceID(), "Tag: %s is not defined.", text.c_str());
        return;
    }
    // Reached with a defined id only, so the cast cannot turn the -1 marker into a tag value.
    gameObject->SetTag(static_cast<uint16_t>(id));
}

// Common end of both CompareTag bindings. The caller resolves the object, and raises if it must,
// so a null here means the error has been dealt with and false is enough.
bool CompareTagOf(GameObject* gameObject, MonoString* tag)
{
    if (gameObject == nullptr)
        return false;
    // Comparing with a name that is not a defined tag raises an exception; it does not quietly
    // answer false.
    const int32_t id = TagFromScriptString(tag);
    return id != -1 && gameObject->GetTag() == id;
}

bool GameObject_CompareTag(MonoObject* self, MonoString* tag)
{
    return CompareTagOf(NativeObjectOrRaise<GameObject>(self), tag);
}

// Used as a template argument, so each kind yields a separate function with its own address. The
// binding tables need that, since an entry holds a function and no extra data.
enum MessageKind
{
    kSendMessage,
    kSendMessageUpwards,
    kBroadcastMessage
};

// The single place where a kind is mapped to a scripting call, for GameObject and Component alike.
// The last branch takes whatever is not one of the first two kinds, so a new kind needs a branch
// of its own or it will broadcast.
void SendMessageOf(GameObject* gameObject, MessageKind kind, MonoString* method, MonoObject* value)
{
    if (gameObject == nullptr)
        return;
    const CoreString name = Scripting::StringToUTF8(method);
    if (kind == kSendMessage)
        Scripting::SendMessageToGameObject(*gameObject, name.c_str(), value);
    else if (kind == kSendMessageUpwards)
        Scripting::SendMessageUpwards(*gameObject, name.c_str(), value);
    else
        Scripting::BroadcastMessage(*gameObject, name.c_str(), value);
}

// Resolves the object from a GameObject wrapper. Component_Message does the same job but starts
// from the component's owner.
template<MessageKind Kind>
void GameObject_Message(MonoObject* self, MonoString* method, MonoObject* value, int32_t options)
{
    (void)options;
    SendMessageOf(NativeObjectOrRaise<GameObject>(self), Kind, method, value);
}

// --- Component -------------------------------------------------------------------

MonoObject* Component_get_transform(MonoObject* self)
{
    Component* component = NativeObjectOrRaise<Component>(self);
    if (component == nullptr)
        return nullptr;
    // Tested here and not through OwnerOrRaise, because a detached component gets its own
    // exception text for this property.
    if (component->GetGameObjectPtr() == nullptr)
    {
        Scripting::RaiseOrvexException("The component is not attached to any game object!");
        return nullptr;
    }
    return TransformWrapperOf(*component->GetGameObjectPtr());
}

// Gentler than OwnerOrRaise: a component that exists but has no game object answers null without
// any raise in this function.
MonoObject* Component_get_gameObject(MonoObject* self)
{
    Component* component = NativeObjectOrRaise<Component>(self);
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? Scripting::ScriptingWrapperFor(gameObject) : nullptr;
}

void Component_GetComponentFastPath(MonoObject* self, MonoObject* type, void* resultEnd)
{
    Component* component = NativeObjectOf<Component>(self);
    // A null component and a detached one fall together into the same null game object, so both
    // clear the slot and then raise.
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
    {
        WriteResultBefore(resultEnd, nullptr);
        Scripting::RaiseNullException();
        return;
    }
    WriteResultBefore(resultEnd, Scripting::GetComponentFastPath(*gameObject, type));
}

// The caller's list is where the results go; the search's return value is dropped. Inactive
// components are included.
void Component_GetComponentsForListInternal(MonoObject* self, MonoObject* type, MonoObject* list)
{
    GameObject* gameObject = OwnerOrRaise(self);
    if (gameObject == nullptr)
        return;
    GetComponentsRequest request;
    request.gameObject = gameObject;
    request.systemType = type;
    request.list = list;
    request.includeInactive = true;
    Scripting::GetComponentsOfSystemType(request);
}

MonoObject* Component_GetComponent(MonoObject* self, MonoString* name)
{
    // The lookup runs on the owner, so the component found may be a sibling of self or self
    // itself.
    GameObject* gameObject = OwnerOrRaise(self);
    return gameObject != nullptr ? Scripting::GetComponentByName(*gameObject, Scripting::StringToUTF8(name).c_str())
                                 : nullptr;
}

bool Component_CompareTag(MonoObject* self, MonoString* tag)
{
    // The owner's tag is compared, because components have none of their own here. OwnerOrRaise
    // gives null after raising and CompareTagOf turns that into false.
    return CompareTagOf(OwnerOrRaise(self), tag);
}

template<MessageKind Kind>
void Component_Message(MonoObject* self, MonoString* method, MonoObject* value, int32_t options)
{
    (void)options;
    SendMessageOf(OwnerOrRaise(self), Kind, method, value);
}
} // namespace

void RegisterGameObjectBindings()
{
    // Pairs managed method names with native functions. The compiler cannot compare a function
    // with its managed declaration, so a changed parameter list has to be changed on both sides.
    // Two pairs of names share a function: get_active with get_activeInHierarchy, and SetActive
    // with set_active.
    const BindingEntry entries[] = {
        {"Internal_CreateGameObject", BindingFunction(&GameObject_Internal_CreateGameObject)},
        {"CreatePrimitive", BindingFunction(&GameObject_CreatePrimitive)},
        {"Find", BindingFunction(&GameObject_Find)},
        {"FindGameObjectWithTag", BindingFunction(&GameObject_FindGameObjectWithTag)},
        {"FindGameObjectsWithTag", BindingFunction(&GameObject_FindGameObjectsWithTag)},
        {"INTERNAL_get_scene", BindingFunction(&GameObject_INTERNAL_get_scene)},
        {"get_transform", BindingFunction(&GameObject_get_transform)},
        {"GetComponent", BindingFunction(&GameObject_GetComponent)},
        {"GetComponentFastPath", BindingFunction(&GameObject_GetComponentFastPath)},
        {"GetComponentInChildren", BindingFunction(&GameObject_GetComponentInChildren)},
        {"GetComponentInParent", BindingFunction(&GameObject_GetComponentInParent)},
        {"GetComponentsInternal", BindingFunction(&GameObject_GetComponentsInternal)},
        {"GetComponentByName", BindingFunction(&GameObject_GetComponentByName)},
        {"AddComponentInternal", BindingFunction(&GameObject_AddComponentInternal)},
        {"Internal_AddComponentWithType", BindingFunction(&GameObject_Internal_AddComponentWithType)},
        {"set_layer", BindingFunction(&GameObject_set_layer)},
        {"get_active", BindingFunction(&GameObject_get_activeInHierarchy)},
        {"get_activeInHierarchy", BindingFunction(&GameObject_get_activeInHierarchy)},
        {"get_activeSelf", BindingFunction(&GameObject_get_activeSelf)},
        {"SetActive", BindingFunction(&GameObject_SetActive)},
        {"set_active", BindingFunction(&GameObject_SetActive)},
        {"SetActiveRecursively", BindingFunction(&GameObject_SetActiveRecursively)},
        {"get_tag", BindingFunction(&GameObject_get_tag)},
        {"set_tag", BindingFunction(&GameObject_set_tag)},
        {"CompareTag", BindingFunction(&GameObject_CompareTag)},
        {"SendMessage", BindingFunction(&GameObject_Message<kSendMessage>)},
        {"SendMessageUpwards", BindingFunction(&GameObject_Message<kSendMessageUpwards>)},
        {"BroadcastMessage", BindingFunction(&GameObject_Message<kBroadcastMessage>)},
    };
    RegisterBindings("OrvexEngine.GameObject", entries);
}

void RegisterComponentBindings()
{
    // Names such as GetComponent and SendMessage also occur in the GameObject table; the class
    // name given to RegisterBindings keeps them apart.
    const BindingEntry entries[] = {
        {"get_transform", BindingFunction(&Component_get_transform)},
        {"get_gameObject", BindingFunction(&Component_get_gameObject)},
        {"GetComponentFastPath", BindingFunction(&Component_GetComponentFastPath)},
        {"GetComponentsForListInternal", BindingFunction(&Component_GetComponentsForListInternal)},
        {"GetComponent", BindingFunction(&Component_GetComponent)},
        {"CompareTag", BindingFunction(&Component_CompareTag)},
        {"SendMessage", BindingFunction(&Component_Message<kSendMessage>)},
        {"SendMessageUpwards", BindingFunction(&Component_Message<kSendMessageUpwards>)},
        {"BroadcastMessage", BindingFunction(&Component_Message<kBroadcastMessage>)},
    };
    RegisterBindings("OrvexEngine.Component", entries);
}
