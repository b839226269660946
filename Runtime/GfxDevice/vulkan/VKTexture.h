#pragma once

// VKTexture: the device object behind one engine texture identifier, kept in
// the device layer's TextureIdMap by the image manager (GetOrCreateTexture).
// It holds its image, the sampler for its description and the texture
// format as requested (-1 for render targets) with the colour space (1
// sRGB). The format the image was made in can differ from the requested one
// along the format table's fallback chain (VKFormats.h); it is kept so that
// region updates convert their bytes as whole uploads do.
//
// Whole uploads (CreateFromData) make a new image through one staging
// buffer, converting or decompressing pixels when the device lacks the
// format. Region updates (UpdateData) write into the image; when a frame in
// flight still reads it, the texture first gets a new image (a whole
// single-mip update makes it from the data, anything else copies the old
// contents) and the old one is released after its frame. A replaced image is
// never destroyed while a frame in flight may read it.
//
// Pixel data comes layer by layer (one layer for 2D and 3D, six for a cube,
// the slice count for arrays); within a layer mip 0 first and each mip
// directly behind the previous one, a 3D mip holding its slices in turn.
//
// Render surfaces: CreateColorSurfaceImages and CreateDepthSurfaceImages make
// the images of a surface (its texture's, or a stand-alone one for surfaces
// without a texture or with several samples) and clear them.
//
// Threading: the recording thread of the command buffer; the core device
// serialises uploads under its buffer mutex.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

struct VkDescriptorImageInfo;
class VKImageManager;
class VKSampler;
class VKCommandBuffer;
struct RenderSurfaceVK;

struct VKPixelData
{
    const uint8_t* pixels = nullptr;
    uint64_t bytesPerLayer = 0;
    int32_t layers = 1;
};

// Bytes of the staging buffer of an upload in `vkFormat`: every mip of every
// layer, each mip's start aligned to CopyOffsetAlignment.
uint64_t TextureStagingSize(int32_t layers, const VKExtent& extent, int32_t mips, int32_t textureFormat,
                            uint32_t vkFormat);
// Bytes of one layer of source data: the mips of the extent, at least one
// pixel each.
uint64_t TextureSourceLayerSize(const VKExtent& extent, int32_t mips, int32_t textureFormat);
// The colour space an upload of the format is made in: linear for the
// formats that hold no colour (alpha, R16, half, float, BC6H, EAC).
int32_t TextureUploadColorSpace(int32_t textureFormat, int32_t colorSpace);
void GetSurfaceExtentAndLayers(const RenderSurfaceBase& surface, VKExtent& extent, int32_t& layers);

class VKTexture
{
public:
    explicit VKTexture(VKImageManager& manager);
    ~VKTexture();
    VKTexture(const VKTexture&) = delete;
    VKTexture& operator=(const VKTexture&) = delete;

    // Stores the format words and releases the image (at once when no frame
    // in flight uses it, else through the release queue).
    void SetImage(int32_t textureFormat, int32_t colorSpace);
    // False when the upload was refused (data shorter than its mips need, no
    // staging memory): the texture keeps its old image. A format the device
    // has no VkFormat for leaves the texture without an image.
    bool CreateFromData(VKCommandBuffer& commands, int32_t dimension, const VKPixelData& data, const VKExtent& extent,
                        int32_t textureFormat, int32_t colorSpace, int32_t mips);
    void CreateColorRenderTarget(VKCommandBuffer& commands, int32_t dimension, int32_t layers, const VKExtent& extent,
                                 int32_t renderTextureFormat, int32_t colorSpace, int32_t mips, bool randomWrite);
    void CreateDepthRenderTarget(VKCommandBuffer& commands, int32_t dimension, int32_t layers, const VKExtent& extent,
                                 int32_t depthKind, uint32_t comparison, int32_t mips);
    // False (with an error, nothing recorded) for a region outside the mip,
    // fewer bytes than the region needs, a render target or no image.
    bool UpdateData(VKCommandBuffer& commands, const VKPixelData& data, int32_t mip, int32_t x, int32_t y,
                    const VKExtent& extent);
    void Release() { SetImage(-1, 0); }
    // The packed sampler description (VKSampler.h).
    void SetSamplerDescription(uint64_t description);
    void UpdateSampler();

    int32_t GetLayerCount() const;
    int32_t GetMipCount() const;
    VKExtent GetExtent() const;
    void SetDebugName(const char*) {}
    VKImage* GetImage() const { return m_Image; }
    // Marks the image used this frame.
    VKImage* GetImageForUse();
    void PrepareAttachment(VKAttachmentRef& reference, VKCommandBuffer& commands, int32_t face, int32_t slice,
                           int32_t mip);
    // The descriptor of the image sampled with `sampler` by `stages`: an
    // attachment image is first moved whole to SHADER_READ_ONLY_OPTIMAL
    // unless it is there already and only fragment shaders read it. False
    // without an image.
    bool DescribeSampled(VKCommandBuffer& commands, VkPipelineStageFlags stages, VkSampler sampler,
                         VkDescriptorImageInfo& info);
    // The storage view in GENERAL, to which the image moves every time.
    bool DescribeStorage(VKCommandBuffer& commands, VkPipelineStageFlags stages, VkDescriptorImageInfo& info);

    VKSampler* GetSampler() const { return m_Sampler; }
    uint64_t GetSamplerDescription() const { return m_SamplerDescription; }
    int32_t GetTextureFormat() const { return m_TextureFormat; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    // The texture format the image was made in (0 without an image).
    int32_t GetImageTextureFormat() const { return m_ImageFormat; }

private:
    VKImageManager& m_Manager;
    VKSampler* m_Sampler;
    uint64_t m_SamplerDescription;
    VKImage* m_Image = nullptr;
    int32_t m_TextureFormat = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_ImageFormat = 0;
};

// True; a depth render-texture format or a surface whose creation failed
// makes nothing.
bool CreateColorSurfaceImages(RenderSurfaceVK& surface, VKCommandBuffer& commands, VKImageManager& manager,
                              int32_t renderTextureFormat);
bool CreateDepthSurfaceImages(RenderSurfaceVK& surface, VKCommandBuffer& commands, VKImageManager& manager,
                              int32_t depthKind);
