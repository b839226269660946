#include "Runtime/ObjectModel/ObjectModelHooks.h"

// The records of the scripting, script-component and RectTransform hooks live
// with their readers (ManagedObjectHandle.cpp, ComponentCreation.cpp,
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

const DelayedCallTimeHooks kDefaultTimeHooks = {&ReadZeroTime, &ReadZeroTime, &ReadZeroTime, &ReadZeroFrame};
const SpriteRendererHooks kDefaultSpriteHooks = {&NoSprite};

const DelayedCallTimeHooks* s_TimeHooks = &kDefaultTimeHooks;
const SpriteRendererHooks* s_SpriteHooks = &kDefaultSpriteHooks;
} // namespace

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
