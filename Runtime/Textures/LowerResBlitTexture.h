#pragma once

// The screen-sized texture the screen manager binds for drawing at a lower
// resolution (registered as "LowerResBlitTexture" under an id outside the
// stored range: it is never saved). It holds no pixels: only a size (and
// texel size) and a texture id, whose device resources go with it.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Textures/Texture.h"

class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemoryLabel label, ObjectCreationMode mode);
    ~LowerResBlitTexture() override;

    ORVEX_DECLARE_CLASS(LowerResBlitTexture, Texture)

    // A registered, reset instance awoken with `awakeMode`.
    static LowerResBlitTexture* Create(int32_t awakeMode);

    void CleanupBeforeDestroy() override;
    void ApplySettings() override {}
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) const override { return false; }

    // The size and the texel size (1 / width, 1 / height; 1 for a side of 0).
    void SetSize(int32_t width, int32_t height);

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};
