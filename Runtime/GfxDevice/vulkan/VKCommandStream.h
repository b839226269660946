#pragma once

// The recorded command stream of a VKCommandBuffer: commands that cannot go
// into the Vulkan command buffer open at the time (render pass begin and
// end, and inside render passes barriers, copies, blits, resolves and image
// clears), replayed later into the primary command buffer. Each command is a
// u32 identifier at a 4-aligned position, then its items, each at the next
// position aligned to its own alignment; arrays are the Vulkan structures as
// laid out on this platform. Writer and reader share these templates, so
// item sizes and alignments come from sizeof/alignof of one definition (an
// ended command buffer's handle is a pointer here, the begin info of a
// render pass 64 bytes).
//
// Items per command: 0 VkCommandBuffer; 1 VkRenderPassBeginInfo, its clear
// values; 2 u64 handle; 3 and 4 u32 source and destination stages, u32
// count, the barriers; 5 and 6 image, u32 layout, the clear value, u32
// count, the ranges; 7 source, destination, u32 count, VkBufferCopy; 8 and
// 12 source image, u32 layout, destination image, u32 layout, u32 count,
// regions; 9 buffer, image, u32 layout, u32 count, regions; 10 image, u32
// layout, buffer, u32 count, regions; 11 as 8 then u32 filter; 13 a 28-byte
// debug-marker record; 14 nothing; 15 u32 stage, query pool, u32 query; 16
// query pool, u32 count, destination buffer.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Utilities/GrowableBuffer.h"

enum VKStreamCommand : uint32_t
{
    kVKCmdExecuteSecondary = 0,
    kVKCmdBeginRenderPass = 1,
    kVKCmdEndRenderPass = 2,
    kVKCmdImageBarriers = 3,
    kVKCmdBufferBarriers = 4,
    kVKCmdClearDepthStencilImage = 5,
    kVKCmdClearColorImage = 6,
    kVKCmdCopyBuffer = 7,
    kVKCmdCopyImage = 8,
    kVKCmdCopyBufferToImage = 9,
    kVKCmdCopyImageToBuffer = 10,
    kVKCmdBlitImage = 11,
    kVKCmdResolveImage = 12,
    kVKCmdDebugMarkerBegin = 13,
    kVKCmdDebugMarkerEnd = 14,
    kVKCmdWriteTimestamp = 15,
    kVKCmdCopyQueryResults = 16,
    kVKCmdMemoryBarriers = 17,
};

class VKCommandStreamWriter
{
public:
    explicit VKCommandStreamWriter(GrowableBuffer& buffer) : m_Buffer(buffer) {}
    void Command(VKStreamCommand id) { Item(static_cast<uint32_t>(id)); }
    template<class T>
    void Item(const T& value)
    {
        std::memcpy(m_Buffer.WriteRecord(sizeof(T), alignof(T)), &value, sizeof(T));
    }
    // A command's identifier and its leading items, in order.
    template<class... T>
    void Command(VKStreamCommand id, const T&... items)
    {
        Command(id);
        (Item(items), ...);
    }
    template<class T>
    void Array(const T* values, uint32_t count)
    {
        void* destination = m_Buffer.WriteRecord(static_cast<uint32_t>(sizeof(T) * count), alignof(T));
        if (count != 0)
            std::memcpy(destination, values, sizeof(T) * count);
    }

private:
    GrowableBuffer& m_Buffer;
};

class VKCommandStreamReader
{
public:
    VKCommandStreamReader(const uint8_t* data, uint32_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return Align(m_Position, 4) >= m_Size; }
    uint32_t Position() const { return m_Position; }
    VKStreamCommand Command() { return static_cast<VKStreamCommand>(Item<uint32_t>()); }
    template<class T>
    T Item()
    {
        T value;
        std::memcpy(&value, Array<T>(1), sizeof(T));
        return value;
    }
    // The items in place (the stream keeps them aligned), found by the
    // writer's rounding of their start and end.
    template<class T>
    const T* Array(uint32_t count)
    {
        m_Position = Align(m_Position, alignof(T));
        const T* items = reinterpret_cast<const T*>(m_Data + m_Position);
        m_Position = Align(m_Position + static_cast<uint32_t>(sizeof(T) * count), alignof(T));
        return items;
    }

private:
    static uint32_t Align(uint32_t position, uint32_t alignment)
    {
        return (position + alignment - 1) & ~(alignment - 1);
    }
    const uint8_t* m_Data;
    uint32_t m_Size;
    uint32_t m_Position = 0;
};
