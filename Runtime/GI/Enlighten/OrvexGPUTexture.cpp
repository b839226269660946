/*
 * Builds the texture by placement new in an aligned kit block and undoes that by hand.
 */
#include "Runtime/GI/Enlighten/OrvexGPUTexture.h"

namespace
{
const char* const kLabel = "OrvexGPUTexture";
}

OrvexGPUTexture* OrvexGPUTexture::Create(OrvexGPUTextureUpdater* updater)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(OrvexGPUTexture), 16, kLabel);
    if (memory == nullptr)
    {
        // Ownership passed to this call on entry, so the updater would leak otherwise.
        if (updater != nullptr)
            updater->Release();
        return nullptr;
    }
    return new (memory) OrvexGPUTexture(updater);
}

void OrvexGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    this->~OrvexGPUTexture();
    GEO_ALIGNED_FREE(this, kLabel);
}
