#pragma once

// Where the kit's CPU solver writes one output of a system: straight into
// the pixels of the system's region in a lightmap atlas texture. The manager
// sets every field when it registers the system; the updater never copies,
// so the kit writes the texels itself at the destination with the row
// bytes. Lives in kit memory ("OrvexGPUTextureUpdater"); the kit releases it.

#include <cstdint>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"

class OrvexGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Null without kit memory.
    static OrvexGPUTextureUpdater* Create();

    void Release() override;
    void* GetTextureDataPointer() override { return m_Destination; }
    int32_t GetRowBytes() override { return m_RowBytes; }
    int32_t GetDestinationOffset() override { return 0; }
    bool CanWrite() override { return true; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void BeginWrite() override {}
    void EndWrite() override {}
    bool IsTextureType(int32_t type) override { return type == m_TextureType; }

    int32_t m_TextureType = 0;
    int32_t m_RowBytes = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_Destination = nullptr;
    int32_t m_ColorSpace = 0;
    // 0 irradiance, 1 directionality.
    int32_t m_OutputIndex = 0;
};
