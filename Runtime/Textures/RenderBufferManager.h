#pragma once

// The pool of temporary render textures, in its least form: GetTempBuffer
// hands out a free pooled texture of the same description or makes a new
// one; ReleaseTempBuffer returns it to the pool. Textures stay in the pool
// until Cleanup destroys them all (player shut-down); ageing out unused
// textures comes with the renderer components.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class RenderTexture;

class RenderBufferManager
{
public:
    RenderBufferManager() = default;
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // width and height must be at least 1 (null otherwise); depthFormat 0 is
    // no depth buffer. A reused texture keeps its surfaces; a new one is not
    // yet created. Not named: the caller names it.
    RenderTexture* GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                 uint32_t flags = 0, int32_t samples = 1);
    // A texture not handed out by this pool (or already returned) is ignored.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Destroys every pooled texture, handed out or not.
    void Cleanup();

    int32_t GetTextureCount() const { return int32_t(m_Entries.size()); }
    int32_t GetFreeCount() const;

private:
    struct Entry
    {
        RenderTexture* texture;
        uint32_t flags;
        bool taken;
    };
    dynamic_array<Entry> m_Entries{kMemTexture};
};

RenderBufferManager& GetRenderBufferManager();
