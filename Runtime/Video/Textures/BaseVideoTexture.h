#pragma once

// The video textures' base: a texture whose pixels arrive as a stream of
// frames. It keeps a CPU image in the 32-bit ARGB format (bytes A, R, G, B;
// the allocation holds one spare row in front of the image, so a row written
// just before it stays inside), creates a matching 2D device texture and
// re-uploads the image whenever a frame was written into it. Registered as
// abstract class 237.
//
// Every awake video texture is on one list (VideoTextureList), through which
// the engine updates (the end-of-frame audio hook), pauses (a replacement of
// the loaded scenes) and stops and reloads (the quit sequence) them, all
// through the audio module's interface.
//
// Threading: main thread. Ownership: the texture owns its image; the list
// does not own its members (a texture leaves it at its clean-up).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    ORVEX_DECLARE_CLASS(BaseVideoTexture, Texture)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    int64_t GetRuntimeMemorySize() const override;

    // Sizes the image (a warning for a non-power-of-two size on a device
    // without such support; overflowing sizes log and leave no image) and
    // creates the device texture.
    virtual void InitVideoMemory(int32_t width, int32_t height);
    virtual void ReleaseVideoMemory();
    // The first image row (the bottom one); null without an image.
    virtual uint8_t* GetImageBuffer() const { return m_ImageBuffer; }
    virtual void UploadTextureData();
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual int32_t GetVideoRotationAngle() const { return m_RotationAngle; }
    virtual bool IsVideoVerticallyMirrored() const { return m_VerticallyMirrored; }
    virtual TextureFormat GetBufferTextureFormat() const { return kTexFormatARGB32; }

    void CreateDeviceTexture();
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool updated) { m_DidUpdateThisFrame = updated; }
    bool GetKeepImage() const { return m_KeepImage; }
    void SetKeepImage(bool keep) { m_KeepImage = keep; }
    bool IsPausedByList() const { return m_PausedByList; }
    void SetPausedByList(bool paused) { m_PausedByList = paused; }

    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                      int32_t imageIndex) const override;

protected:
    // Deletes the device texture of the texture's id.
    void DeleteDeviceTexture();

    int32_t m_Width = 16;
    int32_t m_Height = 16;
    int32_t m_RotationAngle = 0;
    bool m_VerticallyMirrored = false;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_KeepImage = true;
    bool m_PausedByList = false;

private:
    uint8_t* m_ImageAllocation = nullptr;
    uint8_t* m_ImageBuffer = nullptr;
};

// The list of every awake video texture, in the order they woke.
const dynamic_array<BaseVideoTexture*>& GetVideoTextureList();
// Clears every listed texture's update flag and updates the playing ones.
void UpdateVideoTextures();
// Pauses every listed texture (a playing one remembers it was paused by the
// list).
void PauseVideoTextures();
// Stops every listed texture, releases its device texture and reloads it.
void StopAndReloadVideoTextures();
