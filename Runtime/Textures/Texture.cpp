/*
 * Keeps what the texture classes share: the device id, the sampler settings and the quality limits
 * that apply to all live textures. A setter stores its value and calls the virtual ApplySettings,
 * so a derived class decides which device ids receive it. ReloadTextures walks the live textures,
 * unloads and uploads them through virtual calls, and then runs the hooks for procedural materials
 * and sprites. Streamed pixels take another route: a command is begun here, completed by the
 * derived class and queued, and its handle stays in the texture.
 */
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
typedef std::map<TextureID, Texture*> TextureIDMap;
// Null before class initialisation and after clean-up; lookups then answer null and new entries
// are dropped.
TextureIDMap* s_TextureIDMap = nullptr;

// Each step halves the uploaded top level: with a limit of 2 a long enough 1024x1024 chain starts
// at 256x256. SkipMipLevels lowers the limit for small textures.
int32_t s_MasterTextureLimit = 0;
int32_t s_AnisoMode = 1;
constexpr int32_t kDefaultForcedMinAniso = 9;
constexpr int32_t kDefaultMaxAniso = 16;
// Both limits are stored in any mode, so a later switch to mode 2 picks them up.
int32_t s_ForcedMinAniso = kDefaultForcedMinAniso;
int32_t s_MaxAniso = kDefaultMaxAniso;

void NoHook() {}
// The procedural texture class, registered above this library.
constexpr int32_t kProceduralTexturePersistentTypeID = 186;
void NoReloadHook(bool, bool) {}

constexpr TextureHooks kDefaultHooks = {&NoReloadHook, &NoHook};
// Neither pointer is ever null, since SetTextureHooks replaces a null member by its no-op.
// AfterTexturesReloaded therefore calls both untested.
TextureHooks s_Hooks = kDefaultHooks;

void InitializeTextureClass()
{
    Texture::CreateTextureIDMap();
    InitializeAsyncUploadManager();
}

void CleanupTextureClass()
{
    // Reverse order of the initialisation: the id map still exists while the upload manager shuts
    // down.
    CleanupAsyncUploadManager();
    Texture::DestroyTextureIDMap();
}

void AfterTexturesReloaded(bool unload, bool upload)
{
    s_Hooks.reloadProceduralMaterials(unload, upload);
    s_Hooks.markSpritesDirty();
}

} // namespace

ORVEX_IMPLEMENT_CLASS(Texture, 27, .isAbstract = true, .initCallback = InitializeTextureClass,
                      .cleanupCallback = CleanupTextureClass)

Texture::Texture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    MakeTextureID(m_TexID);
}

Texture::~Texture() = default;

void Texture::MakeTextureID(TextureID& id)
{
    // 0 means "no id" to the other methods, so a texture made without a device never frees or maps
    // anything.
    id = 0;
    if (IsGfxDevice())
        GetRealGfxDevice().CreateTextureID(id);
}

void Texture::ReleaseTextureID(TextureID& id)
{
    if (id == 0)
        return;
    // The map entry goes before the id is freed; otherwise the device could hand the id out again
    // while the map still names this texture.
    RemoveTextureIDEntries(id);
    if (IsGfxDevice())
        GetRealGfxDevice().FreeTextureID(id);
    id = 0;
}

void Texture::CleanupBeforeDestroy()
{
    ReleaseTextureID(m_TexID);
    NamedObject::CleanupBeforeDestroy();
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    GLTextureSettings& s = m_TextureSettings;
    // Values outside the range move to the nearest end: a filter mode of 7 becomes 2, one of -3
    // becomes 0. Nothing is sent to the device here.
    if (s.m_FilterMode < 0)
        s.m_FilterMode = 0;
    else if (s.m_FilterMode > 2)
        s.m_FilterMode = 2;
    if (s.m_WrapMode > 1)
        s.m_WrapMode = 1;
    else if (s.m_WrapMode < 0)
        s.m_WrapMode = 0;
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    // The comparison needs the old name, so it comes before the base class stores the new one.
    // Null counts as the empty name.
    if (m_TexID != 0 && IsGfxDevice() && std::strcmp(name != nullptr ? name : "", GetName()) != 0)
        GetGfxDevice().SetTextureName(m_TexID, name != nullptr ? name : "");
    NamedObject::SetName(name);
}

int32_t Texture::GetEffectiveColorSpace() const
{
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    if (!IsGfxDevice())
        return;
    // One odd side is enough: 256x100 counts as not a power of two. The device size decides, not
    // the data size.
    const bool npot = !IsPowerOfTwo(GetGPUWidth()) || !IsPowerOfTwo(GetGPUHeight());
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap(), GetEffectiveColorSpace(),
                            GetSamplingMode(), npot);
}

void Texture::SetFilterMode(int32_t mode)
{
    // This and the setters below compare with the stored value. After a direct write through
    // GetSettings, a setter called with the same value sends nothing, and ApplySettings has to be
    // called instead.
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetLightmapFormatApply(int32_t format)
{
    if (m_LightmapFormat == format)
        return;
    // ApplySettings does not pass the lightmap format on; the device receives it with an upload.
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetStoredColorSpaceApply(int32_t colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void* Texture::GetNativeTexturePtr() const
{
    return IsGfxDevice() ? GetGfxDevice().GetNativeTexturePointer(GetTextureID()) : nullptr;
}

bool Texture::TryUploadStreamedData()
{
    // False tells the caller to upload its own pixels. True means the stream is responsible for
    // them, even when the error below was reported.
    if (m_StreamData.path.empty())
        return false;
    // The upload may have been queued on the loading thread, while the map belongs to the main
    // thread, so the entry is made here.
    AddTextureIDEntry(m_TexID, this);
    // The asynchronous upload owns pending handles; without one the pixels
    // were never read.
    if (!m_UploadHandle.IsValid())
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "No texture data available. Please mark the texture readable or don't instantiate it.");
    return true;
}

// --- Engine-wide state ----------------------------------------------------------

int32_t Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::ReloadTextures(bool reloadableOnly, bool unload, bool upload, bool unloadArgument)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(Texture::GetTypeStatic(), textures);
    // The class is looked up by its persistent id because it lives in a higher library. Null means
    // it is not registered, and then no texture is skipped.
    const RuntimeTypeRecord* procedural = TypeRecordFromPersistentTypeID(kProceduralTexturePersistentTypeID);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        // Procedural textures are reloaded by their materials, after the rest.
        if (procedural != nullptr && texture->GetType()->IsDerivedFrom(*procedural))
            continue;
        if (reloadableOnly && !texture->HasReloadableData())
            continue;
        if (unload)
            texture->UnloadFromGfxDevice(unloadArgument);
        if (upload)
            texture->UploadToGfxDevice();
    }
    AfterTexturesReloaded(unload, upload);
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    if (limit == s_MasterTextureLimit)
        return;
    // Stored before the reload, because uploads read the limit through GetMasterTextureLimit.
    s_MasterTextureLimit = limit;
    // The reload leaves out textures without reloadable data, whose pixels could not be brought
    // back after the unload. Without a reload the hooks still run, told that nothing was unloaded.
    if (reloadTextures)
        ReloadTextures(true, true, true, false);
    else
        AfterTexturesReloaded(false, true);
}

void Texture::ReloadAll(bool unload, bool upload, bool unloadArgument)
{
    ReloadTextures(false, unload, upload, unloadArgument);
}

int32_t Texture::GetAnisotropicFiltering()
{
    return s_AnisoMode;
}

void Texture::SetAnisoFilteringMode(int32_t mode)
{
    SetAnisoFilteringModeInternal(mode, false);
}

void Texture::SetAnisoFilteringModeInternal(int32_t mode, bool force)
{
    // The force argument covers changed limits under an unchanged mode.
    if (mode == s_AnisoMode && !force)
        return;
    s_AnisoMode = mode;
    // With the start values, mode 0 sends 1 and 1, mode 2 sends 9 and 16, and any other mode sends
    // 1 and 16. The limits must be set before the loop below re-applies the samplers.
    if (mode == 0)
        GLTextureSettings::SetGlobalAnisoLimits(1, 1);
    else if (mode == 2)
        GLTextureSettings::SetGlobalAnisoLimits(s_ForcedMinAniso, s_MaxAniso);
    else
        GLTextureSettings::SetGlobalAnisoLimits(1, s_MaxAniso);
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(Texture::GetTypeStatic(), textures);
    for (Object* texture : textures)
        static_cast<Texture*>(texture)->ApplySettings();
}

void Texture::SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t max)
{
    // Replaced before the comparison, so passing -1 twice while the start values are in force does
    // no work.
    if (forcedMin == -1)
        forcedMin = kDefaultForcedMinAniso;
    if (max == -1)
        max = kDefaultMaxAniso;
    if (forcedMin == s_ForcedMinAniso && max == s_MaxAniso)
        return;
    s_ForcedMinAniso = forcedMin;
    s_MaxAniso = max;
    SetAnisoFilteringModeInternal(s_AnisoMode, true);
}

void Texture::GetGlobalAnisotropicFilteringLimits(int32_t& forcedMin, int32_t& max)
{
    forcedMin = s_ForcedMinAniso;
    max = s_MaxAniso;
}

// --- Texture-id map -------------------------------------------------------------

void Texture::CreateTextureIDMap()
{
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = ORVEX_NEW(TextureIDMap, kMemTexture);
}

void Texture::DestroyTextureIDMap()
{
    ORVEX_DELETE(s_TextureIDMap, kMemTexture);
    s_TextureIDMap = nullptr;
}

Texture* Texture::FindTextureByID(TextureID id)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    TextureIDMap::const_iterator found = s_TextureIDMap->find(id);
    return found != s_TextureIDMap->end() ? found->second : nullptr;
}

void Texture::AddTextureIDEntry(TextureID id, Texture* texture)
{
    // Textures without a device share id 0, so it is never a key. An existing entry for the id is
    // overwritten.
    if (s_TextureIDMap != nullptr && id != 0)
        (*s_TextureIDMap)[id] = texture;
}

void Texture::RemoveTextureIDEntries(TextureID id)
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(id);
}

// --- Hooks ----------------------------------------------------------------------

void SetTextureHooks(const TextureHooks* hooks)
{
    if (hooks == nullptr)
    {
        s_Hooks = kDefaultHooks;
        return;
    }
    s_Hooks.reloadProceduralMaterials =
        hooks->reloadProceduralMaterials != nullptr ? hooks->reloadProceduralMaterials : &NoReloadHook;
    s_Hooks.markSpritesDirty = hooks->markSpritesDirty != nullptr ? hooks->markSpritesDirty : &NoHook;
}

const TextureHooks& GetTextureHooks()
{
    return s_Hooks;
}

// --- Streamed upload ----------------------------------------------------------------

AsyncUploadCommand* Texture::BeginAsyncUploadCommand(uint32_t uploadFlags)
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (m_StreamData.path.empty() || manager == nullptr)
        return nullptr;
    // Taken from the manager only after the checks, so an early return leaves no command behind.
    // The fields are then all given a starting value, and the derived class fills in format, size
    // and path.
    AsyncUploadCommand* command = manager->GetCommand();
    command->textureID = m_TexID;
    command->secondTextureID = 0;
    command->dataSize = command->faceDataSize = command->sliceDataSize = 0;
    command->imageCount = 1;
    command->cubeCount = 0;
    command->depth = 1;
    command->name = GetName();
    command->dataWidth = GetDataWidth();
    command->dataHeight = GetDataHeight();
    command->uploadFlags = uploadFlags;
    command->mipBias = m_TextureSettings.m_MipBias;
    const int32_t colorSpace = GetEffectiveColorSpace();
    // Each value is masked to its own width so that it cannot spill into a neighbouring field. The
    // mip count is clamped first: 300 becomes 255 instead of losing its high bits.
    command->packed = (uint32_t(std::clamp(m_MipCount, 0, 255)) & kAsyncUploadMipCountMask) |
                      ((uint32_t(m_TextureSettings.GetEffectiveAnisoLevel()) & 0x3F) << kAsyncUploadAnisoShift) |
                      ((uint32_t(GetDimension()) & 0xF) << kAsyncUploadDimensionShift) |
                      ((uint32_t(m_LightmapFormat) & 0xF) << kAsyncUploadLightmapShift) |
                      ((uint32_t(m_TextureSettings.m_FilterMode) & 0x7) << kAsyncUploadFilterShift) |
                      ((uint32_t(m_TextureSettings.m_WrapMode) & 0x3) << kAsyncUploadWrapShift) |
                      ((uint32_t(colorSpace) & 0x3) << kAsyncUploadColorSpaceShift);
    command->texture = this;
    command->invalid = false;
    command->ownedData = nullptr;
    command->padded = AsyncUploadImageSet();
    command->scaled = AsyncUploadImageSet();
    command->derivedMipCount = 1;
    return command;
}

void Texture::QueueAsyncUploadCommand(AsyncUploadCommand* command)
{
    // The manager is not tested for null: the command must come from BeginAsyncUploadCommand,
    // which returns one only when a manager exists.
    m_UploadHandle = GetAsyncUploadManager()->QueueUpload(command);
}

bool Texture::ResolveStreamedUploadPath(AsyncUploadCommand& command) const
{
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (store == nullptr || !store->MayOpenDownloadedReference(m_StreamData.path))
        return false;
    const char* name = m_StreamData.path.c_str();
    command.path = store->RemapPath(name);
    // A relative name that no remap names lies in the data folder.
    const CoreString dataFolder = GetDataPath();
    // Absolute and archive names are kept as remapped. For another name, a result equal to its
    // plain absolute form means that no remap applied, so the name is remapped once more with the
    // data folder in front.
    if (!dataFolder.empty() && name[0] != '/' && std::strncmp(name, "archive:/", 9) != 0)
    {
        const CoreString unmapped =
            IsFileSystemCreated() ? GetFileSystem()->ToAbsolutePath(name) : CoreString(name, kMemTexture);
        if (command.path == unmapped)
            command.path = store->RemapPath((dataFolder + "/" + m_StreamData.path).c_str());
    }
    return true;
}

void Texture::FinishPendingAsyncUpload()
{
    // The ring size of a wait for one streamed upload (the quality default).
    constexpr int32_t kWaitBufferSizeMB = 4;
    // Must run before the ids are released. It does nothing when no upload was queued, when it is
    // already done, or without a device.
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (manager != nullptr && m_UploadHandle.IsValid() && !manager->IsUploadDone(m_UploadHandle) && IsGfxDevice())
        GetGfxDevice().QueueAsyncUpload(int32_t(m_TexID), &m_UploadHandle, kWaitBufferSizeMB);
}
