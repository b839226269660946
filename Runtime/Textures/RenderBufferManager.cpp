#include "Runtime/Textures/RenderBufferManager.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/RenderTexture.h"

RenderBufferManager::~RenderBufferManager()
{
    Cleanup();
}

RenderTexture* RenderBufferManager::GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat,
                                                  int32_t colorFormat, uint32_t flags, int32_t samples)
{
    if (width < 1 || height < 1)
        return nullptr;
    if (samples < 1)
        samples = 1;
    for (Entry& entry : m_Entries)
    {
        const RenderTexture& texture = *entry.texture;
        if (!entry.taken && entry.flags == flags && texture.GetWidth() == width && texture.GetHeight() == height &&
            texture.GetDepthFormat() == depthFormat && texture.GetColorFormat() == colorFormat &&
            texture.GetSampleCount() == samples)
        {
            entry.taken = true;
            return entry.texture;
        }
    }
    RenderTexture* texture = ORVEX_NEW(RenderTexture, kMemTexture, width, height, depthFormat, colorFormat, samples);
    m_Entries.push_back({texture, flags, true});
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    for (Entry& entry : m_Entries)
        if (entry.texture == texture)
            entry.taken = false;
}

void RenderBufferManager::Cleanup()
{
    for (Entry& entry : m_Entries)
        ORVEX_DELETE(entry.texture, kMemTexture);
    m_Entries.clear();
}

int32_t RenderBufferManager::GetFreeCount() const
{
    int32_t count = 0;
    for (const Entry& entry : m_Entries)
        count += entry.taken ? 0 : 1;
    return count;
}

RenderBufferManager& GetRenderBufferManager()
{
    // Never destroyed: its textures hold device surfaces that go with the
    // device at shut-down.
    static RenderBufferManager* s_Manager = ORVEX_NEW(RenderBufferManager, kMemTexture);
    return *s_Manager;
}
