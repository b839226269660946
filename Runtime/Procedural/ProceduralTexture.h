#pragma once

// ProceduralTexture (persistent id 186), one output texture of a procedural
// material. Its pixels come from the image the kit generates (handed over by
// the SubstanceSystem's frame step through SetGeneratedImage), from baked
// pixels stored with it, or from a 1 x 1 opaque red placeholder until either
// exists. States: 0 nothing on the device, 1 placeholder, 3 baked data
// uploaded, 4 generated image uploaded.
//
// Stored after "m_Name": "m_SubstanceMaterial", "m_SubstanceTextureUID",
// "Type", "AlphaSource", "m_AlphaSourceUID", "AlphaSourceIsGrayscale",
// "m_AlphaSourceIsInverted" (aligned), "m_Mipmaps", "Format" (outside 0..3
// reads as 0), "m_TextureSettings", "m_BakedData", "m_BakedParameters",
// "m_TextureParameters", "m_LightmapFormat", "m_ColorSpace". Baked data is
// used only when its size is exactly the mip chain its parameters describe,
// in a known format within the device's size limit; otherwise the texture
// takes the placeholder with one error naming it and its file.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Texture.h"

struct SubstanceOutputImage;

struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 0;

    static const char* GetTypeString() { return "TextureParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The engine format of a kit pixel format (unknown ones: an error, 4).
int32_t SubstanceFormatToTextureFormat(int32_t kitFormat);

enum ProceduralTextureState : int32_t
{
    kProceduralTextureNone = 0,
    kProceduralTexturePlaceholder = 1,
    kProceduralTextureBaked = 3,
    kProceduralTextureGenerated = 4,
};

enum ProceduralTextureFlags : uint32_t
{
    kProceduralTextureOnDevice = 0x2,
    kProceduralTextureRebind = 0x4,
};

class ProceduralTexture : public Texture
{
public:
    DECLARE_OBJECT_SERIALIZE()
    ProceduralTexture(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;
    ORVEX_DECLARE_CLASS(ProceduralTexture, Texture)

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void AwakeAfterLoadOnLoadingThread() override;

    bool HasMipMap() const override { return m_TextureParameters.mipLevels != 1; }
    int32_t GetDataWidth() const override { return m_TextureParameters.width; }
    int32_t GetDataHeight() const override { return m_TextureParameters.height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    bool GetIsReadable() const override { return true; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                      int32_t imageIndex) const override;

    void SetGeneratedImage(const SubstanceOutputImage& image);
    void UploadBakedTexture();
    void UploadPlaceholder();
    int32_t ComputeTextureFormat();
    void RebindInMaterial();
    static ProceduralTexture* CreateClone(ProceduralTexture& source, ProceduralMaterial& material);
    // width x height RGBA8 pixels of the baked top level; false (warnings
    // for the format and readability) when there are none.
    bool GetPixels32(uint8_t* destination, size_t destinationBytes) const;

    bool HasBeenGenerated() const { return m_State == kProceduralTextureGenerated; }
    bool HasAlpha() const { return m_Format == 0 || m_Format == 1; }
    int32_t GetScriptFormat() const;
    ProceduralMaterial* GetProceduralMaterial() const;

    ProceduralOutputRecord& GetOutputRecord() { return m_Output; }
    int32_t GetState() const { return m_State; }
    uint32_t GetTextureFlags() const { return m_Flags; }
    bool HasParameters() const { return m_HasParameters; }
    const TextureParameters& GetTextureParameters() const { return m_TextureParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    TextureParameters& GetBakedParameters() { return m_BakedParameters; }
    dynamic_array<uint8_t>& GetBakedData() { return m_BakedData; }
    int32_t GetFormat() const { return m_Format; }
    void SetFormat(int32_t format) { m_Format = format; }
    void SetOwnerMaterial(int32_t material) { m_OwnerMaterial = material; }
    int32_t GetOwnerMaterial() const { return m_OwnerMaterial; }
    PPtr<ProceduralMaterial>& GetSubstanceMaterial() { return m_SubstanceMaterial; }
    void SetLightmapFormat(int32_t format) { m_LightmapFormat = format; }

private:
    void DeleteDeviceTexture();
    // Sends a whole chain of `format` under the texture's id.
    void UploadChain(const uint8_t* data, uint64_t size, int32_t width, int32_t height, int32_t mips,
                     int32_t format, int32_t colorSpace);
    void ApplySamplerSettings(bool mipmaps, int32_t colorSpace);
    bool BakedDataUsable() const;

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    uint64_t m_SubstanceTextureUID = 0;
    int32_t m_Type = 0;
    int32_t m_AlphaSource = 0;
    uint64_t m_AlphaSourceUID = 0;
    bool m_AlphaSourceIsGrayscale = false;
    bool m_AlphaSourceIsInverted = false;
    int32_t m_Mipmaps = 0;
    int32_t m_Format = 0;
    dynamic_array<uint8_t> m_BakedData{kMemTexture};
    TextureParameters m_BakedParameters;
    TextureParameters m_TextureParameters;

    int32_t m_OwnerMaterial = 0;
    TextureID m_ReplacedTextureID = 0;
    ProceduralOutputRecord m_Output;
    uint32_t m_Flags = 0;
    int32_t m_State = kProceduralTextureNone;
    int32_t m_UsageModeAtBinding = 0;
    bool m_HasParameters = false;
};
