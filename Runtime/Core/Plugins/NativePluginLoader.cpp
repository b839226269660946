#include "Runtime/Core/Plugins/NativePluginLoader.h"

#include <dlfcn.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"

void* OpenNativePluginModule(const char* path)
{
    if (path == nullptr)
        return nullptr;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        const char* reason = dlerror();
        ORVEX_ERROR("Failed to load '%s' with error '%s'.", path, reason != nullptr ? reason : "unknown error");
    }
    return module;
}

void StartNativePluginModule(void* module)
{
    if (module == nullptr)
        return;
    if (void* load = dlsym(module, "OrvexPluginLoad"))
        reinterpret_cast<OrvexPluginLoadFunction>(load)(GetPluginInterfaceRegistry());
    if (void* setQueue = dlsym(module, "OrvexSetEventQueue"))
    {
        if (PluginEventQueue* queue = GetPluginEventQueue())
            reinterpret_cast<OrvexSetEventQueueFunction>(setQueue)(queue);
    }
}

void* LoadNativePlugin(const char* path)
{
    void* module = OpenNativePluginModule(path);
    StartNativePluginModule(module);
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
