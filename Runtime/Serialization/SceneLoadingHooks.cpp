/*
 * Holds one shared hook record; setting it replaces every member, null ones included.
 */
#include "Runtime/Serialization/SceneLoadingHooks.h"

namespace
{
SceneLoadingHooks s_Hooks;
}

void SetSceneLoadingHooks(const SceneLoadingHooks& hooks)
{
    s_Hooks = hooks;
}

const SceneLoadingHooks& GetSceneLoadingHooks()
{
    return s_Hooks;
}
