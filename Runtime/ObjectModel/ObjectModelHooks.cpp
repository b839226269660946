#include "Runtime/ObjectModel/ObjectModelHooks.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Object.h"

// The records of the scripting, script-component and RectTransform hooks live
// with their readers (ManagedObjectHandle.cpp, GameObjectUtility.cpp,
// Transform/RectTransform.cpp); the records below have no single reader file.

namespace
{
double ReadZeroTime()
{
    return 0.0;
}

int32_t ReadZeroFrame()
{
    return 0;
}

bool NoSprite(GameObject&, GameObjectSpriteInfo&)
{
    return false;
}

void NoDestroyPath(Object* object, bool)
{
    if (object != nullptr)
        ORVEX_REPORT(kLogModeError, object->GetInstanceID(), "Cannot destroy \"%s\": no destroy path is installed.",
                     object->GetName());
}

GameObject* NoCreateGameObject(const CoreString&, const char* const*)
{
    return nullptr;
}

Component* NoAddByName(GameObject&, const char*, CoreString*)
{
    return nullptr;
}

Component* NoAddByType(GameObject&, const RuntimeTypeRecord&, ScriptingClassPtr, CoreString*)
{
    return nullptr;
}

const ObjectLifecycleHooks kDefaultLifecycleHooks = {&NoDestroyPath, &NoCreateGameObject, &NoAddByName, &NoAddByType,
                                                     nullptr};
const DelayedCallTimeHooks kDefaultTimeHooks = {&ReadZeroTime, &ReadZeroTime, &ReadZeroTime, &ReadZeroFrame};
const SpriteRendererHooks kDefaultSpriteHooks = {&NoSprite};

const ObjectLifecycleHooks* s_LifecycleHooks = &kDefaultLifecycleHooks;
const DelayedCallTimeHooks* s_TimeHooks = &kDefaultTimeHooks;
const SpriteRendererHooks* s_SpriteHooks = &kDefaultSpriteHooks;
} // namespace

void SetObjectLifecycleHooks(const ObjectLifecycleHooks* hooks)
{
    s_LifecycleHooks = hooks != nullptr ? hooks : &kDefaultLifecycleHooks;
}

const ObjectLifecycleHooks& GetObjectLifecycleHooks()
{
    return *s_LifecycleHooks;
}

void SetDelayedCallTimeHooks(const DelayedCallTimeHooks* hooks)
{
    s_TimeHooks = hooks != nullptr ? hooks : &kDefaultTimeHooks;
}

const DelayedCallTimeHooks& GetDelayedCallTimeHooks()
{
    return *s_TimeHooks;
}

void SetSpriteRendererHooks(const SpriteRendererHooks* hooks)
{
    s_SpriteHooks = hooks != nullptr ? hooks : &kDefaultSpriteHooks;
}

const SpriteRendererHooks& GetSpriteRendererHooks()
{
    return *s_SpriteHooks;
}
