/*
 * Keeps a CPU image and a device texture of the same size in step, and steps the awake video
 * textures through one shared list. AwakeAfterLoad puts a texture on the list and
 * CleanupBeforeDestroy takes it off; the update, pause and reload functions visit a copy of it.
 * InitVideoMemory must come before the first frame: it stores the size, allocates the image and
 * creates the device texture. A frame written into the image then reaches the device through
 * UploadTextureData, which also raises the update flag that the next UpdateVideoTextures clears.
 */
#include "Runtime/Video/Textures/BaseVideoTexture.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/GLTextureSettings.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/Textures/MoviePlayback.h"

ORVEX_IMPLEMENT_CLASS(BaseVideoTexture, 237, .isAbstract = true)

namespace
{
constexpr int32_t kWrapClamp = 1;
constexpr int32_t kFilterBilinear = 1;

dynamic_array<BaseVideoTexture*>& VideoTextures()
{
    // Built at first use, so the list exists however early the first texture wakes.
    static dynamic_array<BaseVideoTexture*> s_Textures(kMemVideo);
    return s_Textures;
}

bool IsPowerOfTwo(int32_t value)
{
    // value & (value - 1) clears the lowest set bit: 16 & 15 is 0, but 24 & 23 leaves 16.
    return value > 0 && (value & (value - 1)) == 0;
}

// Over a copy: a step may take a texture off the list.
template<class Visit>
void ForEachVideoTexture(Visit&& visit)
{
    // The copy holds plain pointers, so a visit must not destroy a texture still ahead in it.
    const dynamic_array<BaseVideoTexture*> textures(VideoTextures());
    for (BaseVideoTexture* texture : textures)
        visit(*texture);
}
} // namespace

const dynamic_array<BaseVideoTexture*>& GetVideoTextureList()
{
    return VideoTextures();
}

void UpdateVideoTextures()
{
    ForEachVideoTexture(
        [](BaseVideoTexture& texture)
        {
            // Cleared before Update, so a flag raised by a new frame lasts until the next walk;
            // textures that are not playing lose theirs too.
            texture.SetDidUpdateThisFrame(false);
            if (texture.IsPlaying())
                texture.Update();
        });
}

void PauseVideoTextures()
{
    ForEachVideoTexture(
        [](BaseVideoTexture& texture)
        {
            // Read before Pause, which clears it. A texture that was already paused gets false.
            const bool wasPlaying = texture.IsPlaying();
            texture.Pause();
            texture.SetPausedByList(wasPlaying);
        });
}

void StopAndReloadVideoTextures()
{
    ForEachVideoTexture(
        [](BaseVideoTexture& texture)
        {
            // The base class's unload and upload are empty, so without overrides only Stop acts.
            texture.Stop();
            texture.UnloadFromGfxDevice(false);
            texture.UploadToGfxDevice();
        });
}

BaseVideoTexture::BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode)
{
    m_TexelSizeX = 1.0f / 16.0f;
    m_TexelSizeY = 1.0f / 16.0f;
}

BaseVideoTexture::~BaseVideoTexture()
{
    // In a destructor the call reaches this class's version, so a subclass frees its own memory
    // itself.
    ReleaseVideoMemory();
}

void BaseVideoTexture::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    dynamic_array<BaseVideoTexture*>& textures = VideoTextures();
    // A repeated awake must not list the texture twice, or each walk would update it twice.
    if (std::find(textures.begin(), textures.end(), this) == textures.end())
        textures.push_back(this);
    InitYUVToRGBTables();
}

void BaseVideoTexture::CleanupBeforeDestroy()
{
    DeleteDeviceTexture();
    dynamic_array<BaseVideoTexture*>& textures = VideoTextures();
    textures.erase(std::remove(textures.begin(), textures.end(), this), textures.end());
    Texture::CleanupBeforeDestroy();
}

int64_t BaseVideoTexture::GetRuntimeMemorySize() const
{
    // Widened before multiplying; 1920 x 1080 gives 8294400 bytes, without the spare row.
    return int64_t(m_Width) * int64_t(m_Height) * 4;
}

void BaseVideoTexture::DeleteDeviceTexture()
{
    if (m_TexID != 0 && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
}

void BaseVideoTexture::InitVideoMemory(int32_t width, int32_t height)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (caps.npotSupport == 0)
            ORVEX_REPORT(kLogModeWarning | kLogModeDontExtractStacktrace, GetInstanceID(),
                         "Warning! Video texture requires non-power-of-two-textures support in hardware.");
    }
    // Stored before the checks below, so the image pointer, not the size, tells whether an image
    // exists.
    m_Width = width;
    m_Height = height;
    m_TexelSizeX = width != 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height != 0 ? 1.0f / float(height) : 1.0f;

    if (m_KeepImage)
    {
        // Freed before the new size is checked, so a rejected size cannot leave an image of the
        // old one.
        ReleaseVideoMemory();
        if (width < 0 || height < 0)
            return;
        if (height == std::numeric_limits<int32_t>::max())
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "integer overflow in addition");
            return;
        }
        // One row more than the height: 640 x 480 takes 640 * 481 * 4 = 1231360 bytes, with the
        // image 2560 bytes in.
        const uint64_t pixels = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height) + 1u);
        if (pixels > std::numeric_limits<uint32_t>::max() || pixels * 4u > std::numeric_limits<uint32_t>::max())
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "integer overflow in multiplication");
            return;
        }
        const size_t bytes = size_t(pixels) * 4u;
        m_ImageAllocation = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(GetMemoryLabel(), std::max<size_t>(bytes, 4), 16));
        // Points inside the allocation, so only m_ImageAllocation may be freed.
        m_ImageBuffer = m_ImageAllocation + size_t(width) * 4u;
        // Opaque black: bytes 255, 0, 0, 0.
        uint8_t* pixel = m_ImageBuffer;
        for (size_t i = 0, count = size_t(width) * size_t(height); i < count; ++i, pixel += 4)
        {
            pixel[0] = 255;
            pixel[1] = 0;
            pixel[2] = 0;
            pixel[3] = 0;
        }
    }
    CreateDeviceTexture();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageAllocation != nullptr)
        ORVEX_FREE(GetMemoryLabel(), m_ImageAllocation);
    m_ImageAllocation = nullptr;
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::CreateDeviceTexture()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const int32_t colorSpace = GetEffectiveColorSpace();
    if (m_KeepImage)
    {
        if (m_ImageBuffer == nullptr)
            return;
        device.DeleteTexture(m_TexID);
        device.UploadTexture2D(m_TexID, kTexDim2D, m_ImageBuffer, size_t(m_Width) * size_t(m_Height) * 4u, m_Width,
                               m_Height, kTexFormatARGB32, 1, 0, 0, colorSpace);
        Texture::AddTextureIDEntry(m_TexID, this);
        m_DidUpdateThisFrame = true;
    }
    // Bilinear, clamped, anisotropic level 1, no bias, no mip maps.
    const int32_t wrap[3] = {kWrapClamp, kWrapClamp, kWrapClamp};
    // Without a kept image, this is the only device step here.
    device.SetTextureParams(m_TexID, kTexDim2D, kFilterBilinear, wrap, 1, 0.0f);
}

void BaseVideoTexture::UploadTextureData()
{
    // With an image the flag rises even without a device; with a kept but missing image nothing
    // happens.
    if (m_ImageBuffer != nullptr)
    {
        if (IsGfxDevice())
            GetGfxDevice().UploadTextureSubData2D(m_TexID, m_ImageBuffer, size_t(m_Width) * size_t(m_Height) * 4u, 0,
                                                  0, 0, m_Width, m_Height, kTexFormatARGB32);
        m_DidUpdateThisFrame = true;
    }
    else if (!m_KeepImage)
        m_DidUpdateThisFrame = true;
}

bool BaseVideoTexture::ExtractImage(ImageReference& destination, int32_t blitMode, bool, int32_t) const
{
    if (m_ImageBuffer == nullptr)
        return false;
    // One image and one level exist, so the mip choice and image index are ignored.
    const ImageReference source(m_Width, m_Height, m_Width * 4, kTexFormatARGB32, m_ImageBuffer);
    destination.BlitImage(source, blitMode);
    return true;
}
