#pragma once

// The video textures' base: a texture whose image comes from a movie or a
// camera, with the play, pause, stop and is-playing operations the scripts
// see, its size and format, the current image, and how the picture is turned
// (rotation angle in degrees, vertically mirrored). This build decodes
// nothing: a video texture keeps its state and answers an empty image.
// Registered as abstract class 237.
//
// Threading: main thread. Ownership: the texture owns its image bytes.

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

    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }

    void SetSize(int32_t width, int32_t height);
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    // The current picture (width x height x 4 bytes once a frame exists;
    // empty before).
    const dynamic_array<uint8_t>& GetImageData() const { return m_ImageData; }
    int32_t GetVideoRotationAngle() const { return m_RotationAngle; }
    bool IsVideoVerticallyMirrored() const { return m_VerticallyMirrored; }

    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) const override { return false; }

protected:
    int32_t m_Width = 16;
    int32_t m_Height = 16;
    TextureFormat m_Format = kTexFormatRGBA32;
    dynamic_array<uint8_t> m_ImageData;
    int32_t m_RotationAngle = 0;
    bool m_VerticallyMirrored = false;
    bool m_IsPlaying = false;
};
