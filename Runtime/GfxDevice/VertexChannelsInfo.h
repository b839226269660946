#pragma once

// The vertex channel layout every layer shares: 8 channels of {stream,
// offset, format, dimension} bytes (32 bytes), the key of the shared vertex
// formats (Runtime/Meshes/MeshVertexFormatManager.h) and of the devices'
// vertex declaration caches (VertexDeclarationCache.h). Keys are ordered by
// their 32 bytes compared as unsigned bytes, first to last. The vertex data
// that own such a table are Runtime/Meshes/VertexData.h.

#include <cstdint>
#include <cstring>

enum VertexChannel : uint32_t
{
    kVertexChannelPosition = 0,
    kVertexChannelNormal = 1,
    kVertexChannelColor = 2,
    kVertexChannelTexCoord0 = 3,
    kVertexChannelTexCoord1 = 4,
    kVertexChannelTexCoord2 = 5,
    kVertexChannelTexCoord3 = 6,
    kVertexChannelTangent = 7,
    kVertexChannelCount = 8,
};

// The texture coordinate channels 0-3 (bits 3-6 of a channel mask; bit 2 is
// colour).
constexpr uint32_t kVertexTexCoordChannelsMask = 0x78;

// Component formats of a channel. Packed32 is an opaque 32-bit value: copied,
// never converted or byte-swapped.
enum VertexChannelFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    // Unsigned normalized byte (value / 255).
    kVertexFormatColor = 2,
    // Signed normalized byte (value / 127).
    kVertexFormatSNorm8 = 3,
    kVertexFormatPacked32 = 4,
    kVertexFormatCount = 5,
};

// Bytes of one component of the format (0 for an id outside the table).
inline uint32_t GetVertexFormatSize(uint32_t format)
{
    constexpr uint8_t kSizes[kVertexFormatCount] = {4, 2, 1, 1, 4};
    return format < kVertexFormatCount ? kSizes[format] : 0u;
}

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    // 0: the channel is absent.
    uint8_t dimension = 0;

    bool operator==(const ChannelInfo& other) const
    {
        return stream == other.stream && offset == other.offset && format == other.format &&
               dimension == other.dimension;
    }
};

static_assert(sizeof(ChannelInfo) == 4, "a channel description is 4 bytes");

struct VertexChannelsInfo
{
    ChannelInfo channels[kVertexChannelCount];

    bool operator==(const VertexChannelsInfo& other) const;
    // Bit c set for every present channel c.
    uint32_t GetChannelMask() const;
};
static_assert(sizeof(VertexChannelsInfo) == 32, "a channel layout is 32 bytes");

// The 24-byte vertex of the immediate screen and billboard draws (GUI
// textures, flares, halos): float3 position at 0, colour bytes at 12 and a
// float2 first texture coordinate at 16, in stream 0.
inline VertexChannelsInfo PositionColorTexCoordLayout()
{
    VertexChannelsInfo layout{};
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelColor] = {0, 12, kVertexFormatColor, 4};
    layout.channels[kVertexChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
    return layout;
}

// The byte-wise order of two layouts (<0, 0, >0).
inline int CompareVertexLayouts(const VertexChannelsInfo& a, const VertexChannelsInfo& b)
{
    return std::memcmp(&a, &b, sizeof(VertexChannelsInfo));
}

inline bool VertexChannelsInfo::operator==(const VertexChannelsInfo& other) const
{
    return CompareVertexLayouts(*this, other) == 0;
}

inline uint32_t VertexChannelsInfo::GetChannelMask() const
{
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kVertexChannelCount; ++i)
    {
        if (channels[i].dimension != 0)
            mask |= 1u << i;
    }
    return mask;
}
