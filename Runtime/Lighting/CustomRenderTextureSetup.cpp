/*
 * Ties the custom render texture manager's life to its callback on the level-load clean-up list,
 * which is added after the manager is made and removed before it is destroyed.
 */
#include "Runtime/Lighting/CustomRenderTextureSetup.h"

#include "Runtime/Cameras/CustomRenderTextureManager.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"

namespace
{
void RebuildAllCustomRenderTextures()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManagerPointer())
        manager->RebuildAll();
}
} // namespace

void CreateCustomRenderTextureManager()
{
    CreateCustomRenderTextureManagerInstance();
    CallbackArray<>& rebuild = GetGlobalCallbacks().levelLoadCleanup;
    // Keeps a repeated creation call from registering the callback twice.
    if (!rebuild.IsRegistered(&RebuildAllCustomRenderTextures))
        rebuild.Register(&RebuildAllCustomRenderTextures);
}

void DestroyCustomRenderTextureManager()
{
    GetGlobalCallbacks().levelLoadCleanup.Unregister(&RebuildAllCustomRenderTextures);
    DestroyCustomRenderTextureManagerInstance();
}
