#pragma once

// The pool of temporary render textures. GetTempBuffer hands out a free
// texture whose description matches the request (size, volume depth,
// formats, dimension, VR usage, sample count and the sRGB, random-write and
// sample-only-depth flags; the mip flags and the shadow sampling mode are not
// compared) or makes a new one ("TempBuffer <counter> <w>x<h>", hide flags
// 61, created at once unless a script asked for it); ReleaseTempBuffer
// returns it. A texture is either taken (known by its instance id, with the
// description it was requested with) or free (oldest release first);
// GarbageCollect destroys free textures older than the given number of
// frames. Sizes of 0 or below are taken from the current camera: 0 or more
// is the camera's size, -n the camera's size divided by n. When a scene has
// finished loading (the global scene-loaded list), every free texture is
// destroyed (GarbageCollect(0)).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Textures/RenderTexture.h"

// Request flags of GetTempBuffer and GetTempBufferWithFlags.
enum : uint32_t
{
    kRTFlagCube = 0x01,
    kRTFlagCreatedFromScript = 0x02,
    kRTFlagSampleOnlyDepth = 0x04,
    kRTFlagRandomWrite = 0x10,
    kRTFlag2DArray = 0x20,
};

class RenderBufferManager
{
public:
    RenderBufferManager() = default;
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // readWriteMode 1 is linear (no sRGB). Null for a cube that is not
    // square and a power of two, a sample count other than 1, 2, 4 or 8, or a
    // size from a camera when there is none.
    RenderTexture* GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                 uint32_t flags = 0, int32_t readWriteMode = 0, int32_t vrUsage = 0,
                                 int32_t antiAliasing = 1);
    RenderTexture* GetTempBufferWithFlags(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                          uint32_t flags, int32_t volumeDepth, int32_t readWriteMode,
                                          int32_t vrUsage, int32_t antiAliasing);
    RenderTexture* GetTempBufferInternal(const RenderTextureDesc& desc);
    // A texture that is not taken logs an error and changes nothing.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the frame counter and destroys every free texture released
    // more than `maxAge` frames ago.
    void GarbageCollect(int32_t maxAge);
    // Destroys every pooled texture, taken or free.
    void Cleanup();

    int32_t GetTextureCount() const { return int32_t(m_Free.size() + m_Taken.size()); }
    int32_t GetFreeCount() const { return int32_t(m_Free.size()); }
    int32_t GetTempBufferCounter() const { return m_TempBufferCounter; }
    int32_t GetDefaultVRUsage() const { return m_DefaultVRUsage; }
    void SetDefaultVRUsage(int32_t usage) { m_DefaultVRUsage = usage; }

private:
    struct TempBufferFreeEntry
    {
        int32_t releasedFrame;
        int32_t texture;
        RenderTextureDesc desc;
    };
    struct TakenEntry
    {
        int32_t texture;
        RenderTextureDesc desc;
    };
    TakenEntry* FindTaken(int32_t instanceID);

    // Free textures, oldest release first.
    dynamic_array<TempBufferFreeEntry> m_Free{kMemTexture};
    // Taken textures by instance id, ascending.
    dynamic_array<TakenEntry> m_Taken{kMemTexture};
    int32_t m_DefaultVRUsage = 0;
    int32_t m_TempBufferCounter = 0;
    int32_t m_FrameCounter = 0;
};

RenderBufferManager& GetRenderBufferManager();
