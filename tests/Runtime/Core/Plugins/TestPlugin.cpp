// A native plug-in as a game would ship it: it finds the graphics interface
// through the registry it is given and records the renderer.

#include <cstdint>
#include <cstdio>

#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"

extern "C"
{
    __attribute__((visibility("default"))) int32_t g_TestPluginRenderer = -1;
    __attribute__((visibility("default"))) void* g_TestPluginQueue = nullptr;

    __attribute__((visibility("default"))) void OrvexPluginLoad(PluginInterfaceRegistry* registry)
    {
        auto* graphics = static_cast<PluginGraphicsInterface*>(
            registry->GetInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
        if (graphics != nullptr)
        {
            g_TestPluginRenderer = graphics->GetRenderer();
            std::printf("renderer %d\n", g_TestPluginRenderer);
        }
    }

    __attribute__((visibility("default"))) void OrvexSetEventQueue(PluginEventQueue* queue)
    {
        g_TestPluginQueue = queue;
        static const uint32_t value = 42;
        queue->functions->SendEvent(queue, PluginGUID{0xABCD, 0x1234}, &value, sizeof(value));
    }
}
