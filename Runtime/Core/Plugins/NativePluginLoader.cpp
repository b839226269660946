#include "Runtime/Core/Plugins/NativePluginLoader.h"

#include <dlfcn.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"

void* LoadNativePlugin(const char* path)
{
    if (path == nullptr)
        return nullptr;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        const char* reason = dlerror();
        ORVEX_ERROR("Plugin '%s' could not be loaded: %s", path, reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    if (void* load = dlsym(module, "OrvexPluginLoad"))
        reinterpret_cast<OrvexPluginLoadFunction>(load)(GetPluginInterfaceRegistry());
    if (void* setQueue = dlsym(module, "OrvexSetEventQueue"))
    {
        if (PluginEventQueue* queue = GetPluginEventQueue())
            reinterpret_cast<OrvexSetEventQueueFunction>(setQueue)(queue);
    }
    return module;
}

void UnloadNativePlugin(void* module)
{
    if (module != nullptr)
        dlclose(module);
}

void* FindNativePluginSymbol(void* module, const char* name)
{
    return module != nullptr ? dlsym(module, name) : nullptr;
}
