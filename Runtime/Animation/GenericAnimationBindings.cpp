#include "Runtime/Animation/GenericAnimationBindings.h"

#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"

namespace
{
void DropScriptTables()
{
    GetGenericBindingCache().ClearScriptTables();
}
} // namespace

void GenericAnimationBindingRegistry::RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind,
                                                             AnimationBinding* binding)
{
    GetGenericBindingCache().RegisterCustomBinder(type, bindingKind, binding);
}

void GenericAnimationBindingRegistry::UnregisterGenericBinding(AnimationBinding* binding)
{
    GetGenericBindingCache().UnregisterCustomBinder(binding);
}

bool GenericAnimationBindingRegistry::FindFloatBinding(const RuntimeTypeRecord& type, const char* attribute,
                                                       Match& match) const
{
    const GenericBindingCache& cache = GetGenericBindingCache();
    int32_t kind = 0;
    uint32_t bound = 0;
    if (!cache.FindCustomBinding(type, attribute, false, kind, bound))
        return false;
    match = {kind, cache.GetCustomBinder(kind), bound};
    return true;
}

GenericAnimationBindingRegistry& GetGenericAnimationBindingRegistry()
{
    static GenericAnimationBindingRegistry s_Registry;
    return s_Registry;
}

void InstallGenericAnimationBindings()
{
    GenericBindingCache& cache = GetGenericBindingCache();
    cache.ClearCustomBinders();
    for (const ClassAnimationBinding& entry : GetClassAnimationBindings())
        cache.RegisterCustomBinder(*entry.type, entry.bindingKind, entry.binding);
    if (!GetGlobalCallbacks().scriptAssembliesReloaded.IsRegistered(DropScriptTables))
        GetGlobalCallbacks().scriptAssembliesReloaded.Register(DropScriptTables);
}

void UninstallGenericAnimationBindings()
{
    GetGlobalCallbacks().scriptAssembliesReloaded.Unregister(DropScriptTables);
    GetGenericBindingCache().Clear();
}
