#include "Runtime/Text/TextWiring.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

void InstallTextWiring()
{
    GetPlayerLoopHookTable().fontTextureRebuild = &TrimTextMeshGeneratorCache;
    CallbackArray<>& unloaded = GetGlobalCallbacks().levelUnloaded;
    unloaded.Unregister(&ClearTextMeshGeneratorCache);
    unloaded.Register(&ClearTextMeshGeneratorCache);
}

void UninstallTextWiring()
{
    GetPlayerLoopHookTable().fontTextureRebuild = nullptr;
    GetGlobalCallbacks().levelUnloaded.Unregister(&ClearTextMeshGeneratorCache);
}
