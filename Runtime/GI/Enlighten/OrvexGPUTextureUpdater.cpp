/*
 * Pairs placement new in an aligned kit block with an explicit destructor call and a free under
 * the same label.
 */
#include "Runtime/GI/Enlighten/OrvexGPUTextureUpdater.h"

namespace
{
const char* const kLabel = "OrvexGPUTextureUpdater";
}

OrvexGPUTextureUpdater* OrvexGPUTextureUpdater::Create()
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(OrvexGPUTextureUpdater), 16, kLabel);
    return memory != nullptr ? new (memory) OrvexGPUTextureUpdater() : nullptr;
}

void OrvexGPUTextureUpdater::Release()
{
    this->~OrvexGPUTextureUpdater();
    GEO_ALIGNED_FREE(this, kLabel);
}
