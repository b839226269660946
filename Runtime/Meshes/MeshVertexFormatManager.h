#pragma once

// Shared vertex formats: one VertexFormat per distinct channel layout, made
// on first request and kept while the manager lives. Pre-declared formats
// (StaticVertexFormat) name only a channel mask and are resolved to their
// shared format once the graphics device exists (ResolveStaticVertexFormats).
//
// Threading: main thread.

#include <cstdint>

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
    kVertexFormatUNorm8 = 2,
};

enum : uint32_t
{
    kMaxStaticVertexFormats = 20,
};

struct VertexChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    // 0: the channel is absent.
    uint8_t dimension = 0;

    bool operator==(const VertexChannelInfo& other) const
    {
        return stream == other.stream && offset == other.offset && format == other.format &&
               dimension == other.dimension;
    }
};

struct VertexChannelsLayout
{
    VertexChannelInfo channels[kVertexChannelCount];

    bool operator==(const VertexChannelsLayout& other) const;
    // Bit c set for every present channel c.
    uint32_t GetChannelMask() const;
};

// The layout of `channelMask` in one stream with the default format of each
// channel: position, normal 3 floats, colour 4 bytes, texture coordinates 2
// floats, tangent 4 floats, packed in channel order.
VertexChannelsLayout BuildDefaultChannelsLayout(uint32_t channelMask);

class VertexFormat
{
public:
    explicit VertexFormat(const VertexChannelsLayout& layout) : m_Layout(layout) {}
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }
    uint32_t GetChannelMask() const { return m_Layout.GetChannelMask(); }

private:
    VertexChannelsLayout m_Layout;
};

struct MeshVertexFormatManagerFormats;

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    // The shared format of the layout, made on first request.
    VertexFormat* GetVertexFormat(const VertexChannelsLayout& layout);
    uint32_t GetFormatCount() const;

private:
    MeshVertexFormatManagerFormats* m_Formats;
};

// The module's manager (its start-up slot creates it; made here when asked
// earlier).
MeshVertexFormatManager& GetMeshVertexFormatManager();

// A pre-declared format: the mask, and the shared format once resolved (null
// before). Construction appends the record to the list of pre-declared
// formats, which holds kMaxStaticVertexFormats.
struct StaticVertexFormat
{
    explicit StaticVertexFormat(uint32_t mask);
    StaticVertexFormat(const StaticVertexFormat&) = delete;
    StaticVertexFormat& operator=(const StaticVertexFormat&) = delete;

    uint32_t channelMask;
    VertexFormat* format;
};

// Resolves every pre-declared format in list order.
void ResolveStaticVertexFormats();
uint32_t GetStaticVertexFormatCount();
