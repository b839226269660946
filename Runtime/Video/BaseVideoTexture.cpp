/*
 * Registers the abstract video texture class and builds it with an empty image buffer under the
 * video memory label.
 */
#include "Runtime/Video/BaseVideoTexture.h"

ORVEX_IMPLEMENT_CLASS(BaseVideoTexture, 237, .isAbstract = true)

BaseVideoTexture::BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_ImageData(kMemVideo)
{
}

BaseVideoTexture::~BaseVideoTexture() = default;

void BaseVideoTexture::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
}
