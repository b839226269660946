#pragma once

// The abstract base of every texture class (persistent id 27, registered as
// "Texture"): the sampler settings, the device texture id (made on the real
// device at construction, freed at clean-up), the stored lightmap format and
// colour space, the texel size, the mip count and the reference to streamed
// pixel data ("m_StreamData": a set path means the pixels live in a resource
// file and reach the device through the asynchronous upload).
//
// Engine-wide state, main thread only:
// - the master texture limit: how many top mip levels uploads skip; changing
//   it with reload re-uploads every texture with reloadable data;
// - the anisotropic filtering mode (0 off: limits 1..1; 1 per texture: 1..max;
//   2 forced: forcedMin..max, 9..16 at start), pushed into
//   GLTextureSettings's global limits and re-applied to every live texture;
// - the texture-id map, an ordered map from device texture id to texture
//   (not the device's TextureIdMap, which maps ids to native objects):
//   uploads enter the texture under each id they fill, destruction removes
//   them. It exists between the class's initialisation and clean-up (and is
//   made again when the device layer asks for its identifier table).
//
// After a reload of all textures the procedural materials regenerate theirs
// and sprites rebuild their render data: both are hooks (no-op defaults) of
// the libraries that own those classes.
//
// The library's wiring entry (TexturesWiring.h) fills the device layer's
// texture entries (the render-texture pair included): reloading all textures
// after a device reset, and the identifier table created and released with
// the device.
//
// Device calls go through GetGfxDevice (possibly the threaded client); ids
// are made and freed on the real device. Without a device (tools, fuzzing)
// textures keep id 0 and send nothing.
//
// Where the pieces live (texture classes): Runtime/Textures/Texture.h (the
// abstract base, the engine-wide texture state, the texture-id map, the device
// layer's texture entries), Texture2D.h (with the direct upload to the
// device: bit 0 of the upload flags hands the bytes over by pointer, and only
// the caller frees them, a texture through the device's shared-data
// reference; neither a device nor the recording client does), Texture3D.h (the volume texture in one owned block, uploaded
// whole), the shared pixel store and image extraction: SharedTextureData.h;
// sampler settings: GLTextureSettings.h; the streamed upload of pixels kept in
// resource files (ring buffer, read slots, per-frame budget):
// AsyncUploadManager.h, driven by the player loop's upload slot and the
// device's asynchronous-upload pair. Cube maps: Runtime/Textures/Cubemap.h (a
// Texture2D of six faces, with the seam fix-up FixupCubeEdges); the array
// textures, each in one owned block: Texture2DArray.h and CubemapArray.h,
// whose stored pixels are read through TexturePlainBlock.h; what the volume
// and array textures share (block, reload, upload, pixel access, stored-form
// frame): LayeredTexture.h; their script calls:
// Bindings/TextureClassBindings.cpp.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Textures/GLTextureSettings.h"

class GfxDevice;
class ImageReference;
struct AsyncUploadCommand;

// The handle of one queued asynchronous upload (two words; 0, 0 for none).
struct AsyncUploadHandle
{
    uint32_t index = 0;
    uint32_t version = 0;
    bool IsValid() const { return version != 0; }
};

enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

class Texture : public NamedObject
{
public:
    Texture(MemoryLabel label, ObjectCreationMode mode);
    ~Texture() override;

    ORVEX_DECLARE_CLASS(Texture, NamedObject)

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;

    virtual void ApplySettings();
    virtual TextureID GetTextureID() const { return m_TexID; }
    virtual int32_t GetGPUWidth() const { return GetDataWidth(); }
    virtual int32_t GetGPUHeight() const { return GetDataHeight(); }
    virtual void GetTexelSize(float& x, float& y) const
    {
        x = m_TexelSizeX;
        y = m_TexelSizeY;
    }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t GetMipmapCount() const { return m_MipCount; }
    virtual int32_t GetSamplingMode() const { return 2; }
    virtual bool UsesRenderFormatOneOrThree() const { return false; }
    virtual bool SupportsNPOTSize() const { return false; }
    virtual bool HasReloadableData() const { return true; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetDeviceImageCount() const { return 1; }
    virtual int32_t GetDimension() const = 0;
    virtual int32_t GetRenderTextureValue() const { return 0; }
    virtual bool TryUploadStreamedData();
    virtual bool GetIsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                              int32_t imageIndex) const = 0;

    // Each stores the value and re-applies the settings only when it changed.
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetMipMapBias(float bias);
    void SetWrapMode(int32_t mode);
    void SetLightmapFormatApply(int32_t format);
    void SetStoredColorSpaceApply(int32_t colorSpace);
    // Without re-applying (while the texture is built).
    void SetStoredColorSpace(int32_t colorSpace) { m_ColorSpace = colorSpace; }

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    // The colour space sent to the device: the stored one in linear space,
    // else 0.
    int32_t GetEffectiveColorSpace() const;
    // The texture's own device id (GetTextureID may answer another one it
    // stands for).
    TextureID GetOwnTextureID() const { return m_TexID; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamData() { return m_StreamData; }
    AsyncUploadHandle GetUploadHandle() const { return m_UploadHandle; }
    void SetUploadHandle(AsyncUploadHandle handle) { m_UploadHandle = handle; }
    void* GetNativeTexturePtr() const;

    static int32_t GetMasterTextureLimit();
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures);
    static int32_t GetAnisotropicFiltering();
    static void SetAnisoFilteringMode(int32_t mode);
    // -1 stands for the start values (9 and 16).
    static void SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t max);
    static void GetGlobalAnisotropicFilteringLimits(int32_t& forcedMin, int32_t& max);
    static void ReloadAll(bool unload, bool upload, bool unloadArgument);

    // The texture uploaded under `id`, or null.
    static Texture* FindTextureByID(TextureID id);
    static void AddTextureIDEntry(TextureID id, Texture* texture);
    static void RemoveTextureIDEntries(TextureID id);
    static void CreateTextureIDMap();
    static void DestroyTextureIDMap();

protected:
    // A command of the asynchronous upload with this texture's id, name,
    // size, sampler and mip fields filled (one image, depth 1, no derived
    // sets); null without a stream path or an upload manager.
    AsyncUploadCommand* BeginAsyncUploadCommand(uint32_t uploadFlags);
    // Queues a begun and filled command; the handle is kept in the texture.
    void QueueAsyncUploadCommand(AsyncUploadCommand* command);
    // The command's file from the stream path: an archive name or a name
    // inside the data folder; false for a path outside those rules.
    bool ResolveStreamedUploadPath(AsyncUploadCommand& command) const;
    // A streamed upload still in flight would create a device texture under
    // an id about to be freed: destruction lets it finish first.
    void FinishPendingAsyncUpload();
    // Erases the id's map entries, frees it on the real device and zeroes it.
    static void ReleaseTextureID(TextureID& id);
    static void MakeTextureID(TextureID& id);

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadHandle m_UploadHandle;

private:
    static void SetAnisoFilteringModeInternal(int32_t mode, bool force);
    static void ReloadTextures(bool reloadableOnly, bool unload, bool upload, bool unloadArgument);
};

// The hooks of libraries above this one; null restores the no-op default.
struct TextureHooks
{
    // Regenerates the textures of every procedural material, told whether
    // the reload unloaded and uploaded the device textures.
    void (*reloadProceduralMaterials)(bool unload, bool upload);
    // Marks every sprite so that its render data is rebuilt.
    void (*markSpritesDirty)();
};
void SetTextureHooks(const TextureHooks* hooks);
const TextureHooks& GetTextureHooks();
ORVEX_HOOK_PROVIDERS(TextureHooks, "the sprites (orvex_meshes)",
                     "reloadProceduralMaterials: the procedural materials (orvex_procedural)")
ORVEX_HOOK_MEMBERS(TextureHooks, reloadProceduralMaterials, markSpritesDirty)
