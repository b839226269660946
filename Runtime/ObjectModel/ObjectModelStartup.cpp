#include "Runtime/ObjectModel/ObjectModelStartup.h"

#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
// What InitializeObjectModel got through, for CleanupObjectModel to undo.
enum ObjectModelStage
{
    kObjectModelStopped,
    kObjectModelRegistryMade,
    kObjectModelClassesStarted,
};

ObjectModelStage s_Stage = kObjectModelStopped;
} // namespace

bool InitializeObjectModel(const ObjectModelStartupOptions& options)
{
    Object::ResetInstanceIDCounter();
    CreateInstanceIDMap();
    CreateTypeRegistry();
    s_Stage = kObjectModelRegistryMade;
    TypeRegistry& registry = GetTypeRegistry();
    RegisterCoreClasses();
    if (options.registerClasses != nullptr)
        options.registerClasses(registry, options.userData);
    if (!registry.InitializeAllTypes())
        return false;
    // Class initialisers set their groups and orders.
    GetClassOrderTable().Create(registry.GetTypeCount());

    MessageHandler& handler = GetMessageHandler();
    handler.Initialize(registry, *GetObjectTypeRecord());
    s_Stage = kObjectModelClassesStarted;
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    if (options.registerMessageCallbacks != nullptr)
        options.registerMessageCallbacks(handler, options.userData);
    handler.BuildHandlerTable();
    return true;
}

uint32_t CleanupObjectModel()
{
    if (s_Stage == kObjectModelClassesStarted)
    {
        GetMessageHandler().Clear();
        GetTypeRegistry().CallCleanupCallbacks();
    }
    GetClassOrderTable().Destroy();
    if (s_Stage != kObjectModelStopped)
        DestroyTypeRegistry();
    s_Stage = kObjectModelStopped;
    const uint32_t live = GetLiveObjectCount();
    DestroyInstanceIDMap();
    return live;
}
