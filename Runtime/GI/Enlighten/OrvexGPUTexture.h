#pragma once

// One output texture of a system as the kit sees it: it owns the updater
// through which the kit writes the output. Lives in kit memory
// ("OrvexGPUTexture"); the kit releases it with the system's solution space.

#include "Runtime/GI/Enlighten/OrvexGPUTextureUpdater.h"

class OrvexGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Owns the updater from here on; null (the updater released) without kit
    // memory.
    static OrvexGPUTexture* Create(OrvexGPUTextureUpdater* updater);

    // Releases the updater, then destroys and frees the texture.
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    explicit OrvexGPUTexture(OrvexGPUTextureUpdater* updater) : m_Updater(updater) {}
    ~OrvexGPUTexture() override = default;

    OrvexGPUTextureUpdater* m_Updater;
};
