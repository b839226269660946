#pragma once

// The vertex channel layout every layer shares: 8 channels of {stream,
// offset, format, dimension} bytes (32 bytes), the key of the shared vertex
// formats (Runtime/Meshes/MeshVertexFormatManager.h) and of the devices'
// vertex declaration caches (VertexDeclarationCache.h).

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

enum VertexChannelFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatUNorm8 = 2,
    kVertexFormatCount = 3,
};

// Bytes of one component of the format.
inline uint32_t GetVertexFormatSize(uint32_t format)
{
    return format == kVertexFormatFloat ? 4u : format == kVertexFormatFloat16 ? 2u : 1u;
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

struct VertexChannelsInfo
{
    ChannelInfo channels[kVertexChannelCount];

    bool operator==(const VertexChannelsInfo& other) const;
    // Bit c set for every present channel c.
    uint32_t GetChannelMask() const;
};
static_assert(sizeof(VertexChannelsInfo) == 32, "a channel layout is 32 bytes");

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
