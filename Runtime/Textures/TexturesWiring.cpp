/*
 * Connects the texture classes to the device layer and the loader by filling two tables of
 * function pointers. The small functions between them adapt the signatures: the upload ones fetch
 * the upload manager on each call, so an absent manager means no work or a finished upload, and a
 * handle travels to the loader as two plain numbers. Installing fills both tables, while
 * uninstalling touches only the loader's.
 */
#include "Runtime/Textures/TexturesWiring.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The device's asynchronous-upload operations, run with the device that
// executes them.
void AsyncResourceUpload(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, uint32_t textureID)
{
    if (AsyncUploadManager* manager = GetAsyncUploadManager())
        manager->Update(device, timeSliceMs, bufferSizeMB, textureID);
}

void SyncAsyncResourceUpload(GfxDevice& device, uint32_t textureID, const void* handle, int32_t bufferSizeMB)
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    // The handle arrives untyped and must point to an AsyncUploadHandle; a null one makes the call
    // do nothing.
    if (manager != nullptr && handle != nullptr)
        manager->SyncUpload(device, textureID, *static_cast<const AsyncUploadHandle*>(handle), bufferSizeMB);
}

// The loader's view of a texture's pending upload: (command index, generation).
void GetPendingTextureUpload(Object& object, uint32_t& command, uint32_t& fence)
{
    // Zeroed first, so every early return reports 0, 0: not a texture, no manager, an invalid
    // handle or an upload already done.
    command = 0;
    fence = 0;
    if (!object.IsDerivedFrom(Texture::GetTypeStatic()))
        return;
    const AsyncUploadHandle handle = static_cast<Texture&>(object).GetUploadHandle();
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (manager == nullptr || !handle.IsValid() || manager->IsUploadDone(handle))
        return;
    command = handle.index;
    fence = handle.version;
}

bool IsTextureUploadFinished(uint32_t command, uint32_t fence)
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    AsyncUploadHandle handle;
    handle.index = command;
    handle.version = fence;
    // Without a manager no upload can be pending, so the loader is told it has finished.
    return manager == nullptr || manager->IsUploadDone(handle);
}

void ReloadAllTexturesForDevice()
{
    Texture::ReloadAll(true, true, false);
}

void SetBackBufferActive(int32_t mipLevel, int32_t face)
{
    RenderTexture::SetActive(nullptr, mipLevel, face, 0, 0);
}

void SetLoadingMembers(bool installed)
{
    // Starts from the hooks in force, so members set elsewhere survive; an empty table here would
    // wipe them.
    LoadingHooks loading = GetLoadingHooks();
    loading.refreshTextureUploadSettings = installed ? &ApplyAsyncUploadQualitySettings : nullptr;
    loading.getPendingUpload = installed ? &GetPendingTextureUpload : nullptr;
    loading.isUploadFinished = installed ? &IsTextureUploadFinished : nullptr;
    SetLoadingHooks(loading);
}
} // namespace

void InstallTexturesWiring()
{
    // Entries not named below keep their defaults.
    GfxDeviceHooks hooks = {};
    hooks.reloadAllTextures = &ReloadAllTexturesForDevice;
    hooks.createTextureIdTable = &Texture::CreateTextureIDMap;
    hooks.releaseTextureIdTable = &Texture::DestroyTextureIDMap;
    hooks.asyncResourceUpload = &AsyncResourceUpload;
    hooks.syncAsyncResourceUpload = &SyncAsyncResourceUpload;
    hooks.recreateAllRenderTextures = &RenderTexture::RecreateAll;
    hooks.setBackBufferActive = &SetBackBufferActive;
    SetGfxDeviceHooks(&hooks);
    SetLoadingMembers(true);
}

void UninstallTexturesWiring()
{
    SetLoadingMembers(false);
}
