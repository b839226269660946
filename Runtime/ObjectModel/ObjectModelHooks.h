#pragma once

// Every upward hook of the object model in one place. Higher libraries (the
// scripting runtime, the renderers, the player loop) fill these
// from their install functions; until then each hook keeps the safe default
// named next to it, so the object model runs alone (most tests, a player
// without the module). Module interface slots are in
// Interfaces/ModuleSlots.h.
//
// Installers: InstallScriptingRuntimeHooks (Runtime/Mono/ScriptingClasses.h),
// InstallRenderingWiring (Runtime/Renderers/RenderingWiring.h),
// InstallPlayerLoopWiring (Runtime/PlayerLoop/PlayerLoopWiring.h).
//
// Threading: installed on the main thread during start-up, before the object
// model is used from other threads; each record must outlive its use.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class Component;
class CoreString;
class GameObject;
class Object;
class RectTransform;
struct RuntimeTypeRecord;

// A managed object and a managed class of the scripting runtime.
typedef void* ScriptingObjectPtr;
typedef void* ScriptingClassPtr;

// --- Scripting runtime (GC handles, wrappers) -------------------------------
// Default: no runtime; no handle is ever taken and unbinding does nothing.
struct ScriptingRuntimeHooks
{
    // Takes a GC handle of the kind on the object; -1 when none could be had.
    int32_t (*acquireHandle)(ScriptingObjectPtr object, int32_t kind);
    void (*releaseHandle)(int32_t handle);
    ScriptingObjectPtr (*getHandleTarget)(int32_t handle);
    // Stores the native-object pointer into the wrapper (null to unbind).
    void (*setWrapperNativePointer)(ScriptingObjectPtr wrapper, void* nativeObject);
    // The scripting layer's per-thread slot (Scripting::GetThreadLocalSlot
    // and SetThreadLocalSlot); null: no slot.
    void* (*getThreadLocalSlot)();
    void (*setThreadLocalSlot)(void* value);
};
// Null restores "no scripting runtime".
void SetScriptingRuntimeHooks(const ScriptingRuntimeHooks* hooks);
const ScriptingRuntimeHooks* GetScriptingRuntimeHooks();
ORVEX_HOOK_PROVIDERS(ScriptingRuntimeHooks, "the scripting runtime (orvex_mono)")
ORVEX_HOOK_MEMBERS(ScriptingRuntimeHooks, acquireHandle, releaseHandle, getHandleTarget, setWrapperNativePointer,
                   getThreadLocalSlot, setThreadLocalSlot)

// --- Script components (add path, instantiation) ----------------------------
// Default: none; only engine classes can be added and copies get no script.
struct ScriptComponentHooks
{
    // The script class named `name` and the engine class that carries it;
    // false when there is none.
    bool (*findScriptClass)(const char* name, ScriptingClassPtr* scriptClass, const RuntimeTypeRecord** engineType);
    // Gives a newly produced component its script class before it is attached.
    void (*bindScriptClass)(Component& component, ScriptingClassPtr scriptClass);
    // Gives a new copy of a script behaviour the source's script before the
    // copy reads its data; other classes are left alone.
    void (*copyScriptFrom)(Object& copy, const Object& source);

    // The script attribute queries of the add and remove rules. Each may stay
    // null, which answers "no attributes" (nothing required, nothing
    // disallowed) and "no script class".
    // The script class of a script behaviour; null for other components.
    ScriptingClassPtr (*getScriptClass)(const Component& component);
    // True while a script behaviour is already being destroyed.
    bool (*isDestroyUnderWay)(const Component& component);
    // The managed classes the script's required-components attribute names.
    void (*getRequiredComponents)(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out);
    // The class of the script's ancestry (itself included) that allows one
    // instance per game object; null for none.
    ScriptingClassPtr (*getParentTypeDisallowingMultiple)(ScriptingClassPtr scriptClass);
    // True when `klass` is `parent` or derives from it.
    bool (*isSubclassOf)(ScriptingClassPtr klass, ScriptingClassPtr parent);
    // The managed class that stands for an engine class; null for none.
    ScriptingClassPtr (*managedClassOfEngineType)(const RuntimeTypeRecord& type);
    const char* (*getClassName)(ScriptingClassPtr klass);
    const char* (*getClassNamespace)(ScriptingClassPtr klass);
    // True when the game's scripts include one of that class.
    bool (*hasScript)(ScriptingClassPtr klass);
};
// Null removes the hooks.
void SetScriptComponentHooks(const ScriptComponentHooks* hooks);
const ScriptComponentHooks* GetScriptComponentHooks();
ORVEX_HOOK_PROVIDERS(ScriptComponentHooks, "the scripting runtime (orvex_mono)")
ORVEX_HOOK_MEMBERS(ScriptComponentHooks, findScriptClass, bindScriptClass, copyScriptFrom, getScriptClass,
                   isDestroyUnderWay, getRequiredComponents, getParentTypeDisallowingMultiple, isSubclassOf,
                   managedClassOfEngineType, getClassName, getClassNamespace, hasScript)

// --- Adding components, creating and destroying game objects ----------------
// The player loop's add path (Runtime/PlayerLoop/ComponentCreation.h) and
// destroy path (Runtime/PlayerLoop/DestroyObjectHighLevel.h), for the callers
// below it: the delayed destroy, the scene manager's unload and the scripting
// runtime's creation calls. InstallPlayerLoopWiring fills them.
// Default: none; a destroy request leaves the object alone and logs an error,
// creating a game object or adding a component answers null.
struct ObjectLifecycleHooks
{
    void (*destroyObject)(Object* object, bool skipDependencyCheck);
    // `componentClassNames` ends with a null entry (null for none).
    GameObject* (*createGameObject)(const CoreString& name, const char* const* componentClassNames);
    Component* (*addComponentByClassName)(GameObject& gameObject, const char* className, CoreString* error);
    Component* (*addComponentByType)(GameObject& gameObject, const RuntimeTypeRecord& type,
                                     ScriptingClassPtr scriptClass, CoreString* error);
    // A primitive of the kind (0 sphere .. 5 quad) under its default name;
    // null for any other kind.
    GameObject* (*createPrimitive)(int32_t kind);
};
// Null restores the default.
void SetObjectLifecycleHooks(const ObjectLifecycleHooks* hooks);
const ObjectLifecycleHooks& GetObjectLifecycleHooks();
ORVEX_HOOK_PROVIDERS(ObjectLifecycleHooks, "the component creation (orvex_playerloop)")
ORVEX_HOOK_MEMBERS(ObjectLifecycleHooks, destroyObject, createGameObject, addComponentByClassName, addComponentByType,
                   createPrimitive)

// --- RectTransform's managed side ---------------------------------------------
// Default: none; RectTransform::SendReapplyDrivenProperties does nothing.
struct RectTransformScriptHooks
{
    // Calls the managed RectTransform class's "SendReapplyDrivenProperties"
    // with the object's wrapper.
    void (*sendReapplyDrivenProperties)(RectTransform& rectTransform);
};
// Null removes the hooks.
void SetRectTransformScriptHooks(const RectTransformScriptHooks* hooks);
const RectTransformScriptHooks* GetRectTransformScriptHooks();
ORVEX_HOOK_PROVIDERS(RectTransformScriptHooks, "the scripting runtime (orvex_mono)")
ORVEX_HOOK_MEMBERS(RectTransformScriptHooks, sendReapplyDrivenProperties)

// --- Time source of the delayed calls ---------------------------------------
// Default: every clock reads 0 and the frame count is 0.
struct DelayedCallTimeHooks
{
    double (*getFixedTime)();
    double (*getFrameTime)();
    // The fixed-step time while the fixed-step sub-loop runs, else the frame
    // time.
    double (*getCurTime)();
    int32_t (*getFrameCount)();
};
// Null restores the default.
void SetDelayedCallTimeHooks(const DelayedCallTimeHooks* hooks);
const DelayedCallTimeHooks& GetDelayedCallTimeHooks();
ORVEX_HOOK_PROVIDERS(DelayedCallTimeHooks, "the time manager (orvex_playerloop)")
ORVEX_HOOK_MEMBERS(DelayedCallTimeHooks, getFixedTime, getFrameTime, getCurTime, getFrameCount)

// --- The sprite drawn on a game object (RectTransform's context reset) -------
struct GameObjectSpriteInfo
{
    // False when the renderer has no sprite.
    bool hasSprite = false;
    // In texture pixels.
    Rectf rect;
    float pixelsToUnits = 100.0f;
    // In the sprite's local space (world units).
    AABB bounds;
};
// Default: false, no game object draws a sprite.
struct SpriteRendererHooks
{
    // True when the game object has a sprite renderer; `out` then describes
    // its sprite.
    bool (*querySprite)(GameObject& gameObject, GameObjectSpriteInfo& out);
};
// Null restores the default.
void SetSpriteRendererHooks(const SpriteRendererHooks* hooks);
const SpriteRendererHooks& GetSpriteRendererHooks();
ORVEX_HOOK_PROVIDERS(SpriteRendererHooks, "the sprite renderer (orvex_rendering)")
ORVEX_HOOK_MEMBERS(SpriteRendererHooks, querySprite)
