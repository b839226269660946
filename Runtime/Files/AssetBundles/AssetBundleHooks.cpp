/*
 * Keeps one record for the whole process: setting it overwrites the members by copy, while a
 * reference from the getter stays valid and shows the new values; the unload checks its hook
 * before calling.
 */
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"

namespace
{
AssetBundleHooks s_Hooks;
}

const AssetBundleHooks& GetAssetBundleHooks()
{
    return s_Hooks;
}

void SetAssetBundleHooks(const AssetBundleHooks& hooks)
{
    s_Hooks = hooks;
}

const AssetBundleCacheHooks* GetAssetBundleCacheHooks()
{
    return s_Hooks.cache;
}

void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllObjects)
{
    ORVEX_ERROR_RETURN_VOID(s_Hooks.unloadBundle != nullptr,
                            "AssetBundle '%s' cannot be unloaded: no unload installed.", bundle.GetName());
    s_Hooks.unloadBundle(bundle, unloadAllObjects);
}
