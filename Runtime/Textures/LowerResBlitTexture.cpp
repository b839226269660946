/*
 * Creates the texture object, records its size and deletes its device texture on cleanup; no
 * pixels are held or uploaded here.
 */
#include "Runtime/Textures/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"

ORVEX_IMPLEMENT_CLASS(LowerResBlitTexture, 1480428607)

LowerResBlitTexture::LowerResBlitTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

LowerResBlitTexture::~LowerResBlitTexture() = default;

LowerResBlitTexture* LowerResBlitTexture::Create(int32_t awakeMode)
{
    Object* object = Object::Produce(&GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (object == nullptr)
        return nullptr;
    LowerResBlitTexture* texture = static_cast<LowerResBlitTexture*>(object);
    // Reset comes before the awake so that the awake sees default settings.
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    // An id of 0 means there is nothing to delete, and the device may already be gone.
    if (m_TexID != 0 && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    Texture::CleanupBeforeDestroy();
}

void LowerResBlitTexture::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    // A negative side also gives 1, avoiding a division by zero or a negative texel size.
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
}
