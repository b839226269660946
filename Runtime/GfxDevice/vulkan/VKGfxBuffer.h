#pragma once

// VKGfxBuffer: a vertex or index buffer of the Vulkan device. It owns a
// current version (a VKBuffer) and replaces it whenever the CPU writes while
// the GPU may still read the old contents. Dynamic buffers (usage mode 2)
// keep their earlier versions in `spares`, oldest first, and take the oldest
// back once the GPU is done with it; other buffers hand old versions to the
// frame-fenced release queue. Modes 1 and 2 live in host-visible memory; the
// others in device-local memory filled through staging copies when the
// device has a heap that is not device-local, else host-visible.
//
// Threading: the core device creates and updates buffers under its buffer
// mutex; a buffer is mapped and written by one thread at a time.

#include <cstdint>
#include <deque>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"

class VKGfxBuffer : public GfxBuffer
{
public:
    static constexpr int32_t kUsageDynamic = 2;

    VKGfxBuffer(const GfxBufferDesc& description, BufferMemoryManager& memory, VKReleaseQueue& releaseQueue,
                bool deviceLocal);
    ~VKGfxBuffer() override;
    VKGfxBuffer(const VKGfxBuffer&) = delete;
    VKGfxBuffer& operator=(const VKGfxBuffer&) = delete;

    // Makes the next current version; false when none could be made.
    bool NewVersion();
    bool IsDynamic() const { return desc.usage == kUsageDynamic; }
    // The usage and memory flags every version is made with.
    VkFlags GetVersionUsage() const;
    VkMemoryPropertyFlags GetVersionMemoryFlags() const;

    VKBuffer* current = nullptr;
    std::deque<VKBuffer*> spares;

private:
    // A dynamic buffer keeps the current version as its newest spare; any
    // other releases it.
    void RetireCurrent();
    void ReleaseSpares();

    BufferMemoryManager& m_Memory;
    VKReleaseQueue& m_ReleaseQueue;
    bool m_DeviceLocal;
};
