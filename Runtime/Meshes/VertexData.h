#pragma once

// VertexData: the per-vertex attributes of a mesh or sprite. Up to eight
// channels (VertexChannel, Runtime/GfxDevice/VertexChannelsInfo.h), each with
// its own component format and count, packed into up to four streams inside
// one owned block.
//
// Layout: the channels of a stream are packed in ascending channel order
// without gaps; a stream's stride is the sum of its channels' sizes; each
// stream starts on a 16-byte boundary after the previous one's vertices; the
// data size is the end of the last stream (not rounded). Absent channels have
// all four ChannelInfo bytes zero, so the channel table is the layout key the
// device's declaration cache and the shared vertex formats use.
//
// Ownership: the block belongs to the VertexData: data size + 16 bytes,
// 32-byte aligned, label kMemVertexData, zero-filled before anything is
// written. A failed allocation leaves the data null (every channel pointer is
// then null). A VertexData wrapping a caller's array never frees it.
// A VertexData is not shared by itself: sharing happens through the
// reference-counted mesh data that hold it.
//
// Stored form ("VertexData"): "m_CurrentChannels", "m_VertexCount",
// "m_Channels" (ChannelInfo records), "m_DataSize" with the bytes. Writing
// stores 8 records. Reading takes 8 records as they are, 6 records from older
// data (the tangent moves from record 5 to 7 and a colour widens to 4
// components) or none (the oldest data: the channel mask is remapped and laid
// out with the default formats in one stream); the stream records are rebuilt
// from the channel table. Records outside the format, stream and dimension
// ranges, a layout beyond 32 bits or another record count leave the data
// without channels, with an error. The stored byte count is kept even when
// it differs from the layout's (with a warning); the block covers both.
// Reading does not swap bytes: the owner calls SwapEndianess after a
// byte-swapped read.
//
// Threading: one thread at a time; readers of shared mesh data only read.
//
// Where the pieces live (vertex data): Runtime/Meshes/VertexData.h (the
// channel layout every layer shares: Runtime/GfxDevice/VertexChannelsInfo.h),
// VertexFormatConversion.h; tangents: TangentFrames.h; shared vertex formats,
// their declaration request caches (in front of each device's
// VertexDeclarationCache), the default vertex streams and `MeshBuffers`:
// MeshVertexFormatManager.h. These live in orvex_meshes, not with the
// renderers, so the texture and mesh code below rendering can call them.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

enum : uint32_t
{
    kMaxVertexStreams = 4,
    kVertexChannelMaskAll = 0xFF,
    // Position, normal and tangent in stream 0, the rest in stream 1.
    kVertexSkinnedStream0Channels = 0x83,
    kVertexSkinnedStream1Channels = 0x7C,
};

// The component format and count of one channel (count 0: absent).
struct ChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0;
};

// The default format of every channel: position and normal 3 floats, colour
// 4 Color bytes, texture coordinates 2 floats, tangent 4 floats.
extern const ChannelFormat kDefaultChannelFormats[kVertexChannelCount];

// The channels each stream holds.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};
// Every channel in stream 0.
extern const VertexStreamsLayout kVertexStreamsSingle;
// kVertexSkinnedStream0Channels and kVertexSkinnedStream1Channels.
extern const VertexStreamsLayout kVertexStreamsSkinned;

struct StreamInfo
{
    uint32_t channelMask = 0;
    // Of the stream's first vertex in the block.
    uint32_t offset = 0;
    uint8_t stride = 0;

    bool operator==(const StreamInfo& other) const
    {
        return channelMask == other.channelMask && offset == other.offset && stride == other.stride;
    }
};

// An address inside vertex data and the bytes from one vertex to the next.
struct StridedPointer
{
    uint8_t* address = nullptr;
    uint32_t stride = 1;
};

// The first and one-past-last vertex of a channel.
struct StridedRange
{
    StridedPointer begin;
    StridedPointer end;
};

class VertexData
{
public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // A copy of `source` with only `channels` (of those it has), in the
    // source's streams and formats, for the owner whose label is `label`.
    VertexData(const VertexData& source, uint32_t channels, MemoryLabel label);

    // A view of a caller's array as the one channel `channel` in stream 0
    // (stride = the format's size x dimension); the memory stays the
    // caller's. A source or destination of CopyChannels.
    VertexData(void* memory, uint32_t vertexCount, uint32_t channel, ChannelFormat format);

    // Lays the data out again for `vertexCount` vertices with the channels
    // (current & ~removeChannels) | addChannels; added channels take their
    // formats from `formats`, the others keep theirs. The values of the
    // channels that stay are kept (converted where a format changed) for the
    // vertices that stay; added channels and vertices are zero. 0 vertices
    // free the block.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                const ChannelFormat formats[kVertexChannelCount]);

    // Lays out the channels of `channelMask` in one stream (stream 0) in
    // ascending order with their formats from `formats` and returns the
    // stride (no alignment). Channels outside the mask are not written.
    static uint32_t CalculateStreamLayout(uint32_t channelMask, const ChannelFormat formats[kVertexChannelCount],
                                          ChannelInfo channels[kVertexChannelCount]);
    // The same, writing only the offsets.
    static uint32_t CalculateStreamLayout(uint32_t channelMask, const ChannelFormat formats[kVertexChannelCount],
                                          uint8_t offsets[kVertexChannelCount]);
    // The union of two masks: a channel of `maskA` takes its format from
    // `formatsA`, any other from `formatsB`.
    static uint32_t CalculateStreamLayout(uint32_t maskA, const ChannelFormat formatsA[kVertexChannelCount],
                                          uint32_t maskB, const ChannelFormat formatsB[kVertexChannelCount],
                                          ChannelInfo channels[kVertexChannelCount]);

    // Copies `vertexCount` values of each channel of `channelMask` from the
    // source's layout into the destination's, converting formats where they
    // differ (VertexFormatConversion.h; the position's fourth component
    // defaults to 1, others to 0). A channel either side lacks is skipped.
    static void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                             VertexData& destination);

    void GetChannelFormats(ChannelFormat formats[kVertexChannelCount]) const;
    VertexStreamsLayout GetStreamsLayout() const;

    // data + stream offset + channel offset + vertexIndex x stride; null
    // with stride 1 without data or channel.
    StridedPointer GetChannelDataPointer(int32_t channel, uint32_t vertexIndex = 0) const;
    // The channel's vertices when it has its usual type: position and normal
    // Float with at least 3 components, colour Color with 4, tangent Float
    // with 4; null addresses otherwise (and for texture coordinates).
    StridedRange GetTypedChannelRange(uint32_t channel) const;

    // Zero bytes for the vertices [firstVertex, firstVertex + count) of the
    // channels of `channelMask`, 0xFF (opaque white) for the colour.
    void FillDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask);

    // Frees the block; the channel layout and vertex count stay (a mesh that
    // keeps no CPU copy after upload).
    void FreeVertexBytes() { FreeData(); }

    // Reverses the bytes of every Float and Float16 component (data of the
    // other byte order); Color, SNorm8 and Packed32 stay.
    void SwapEndianess();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }
    // An owner that names a read whose stored bytes disagree with the channel
    // layout itself (with the object's name): the read's own warning stays out.
    void SetOwnerNamesSizeMismatch(bool owner) { m_OwnerNamesSizeMismatch = owner; }

    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    const ChannelInfo& GetChannel(uint32_t channel) const { return m_Channels.channels[channel]; }
    const StreamInfo& GetStream(uint32_t stream) const { return m_Streams[stream]; }
    bool HasChannel(uint32_t channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    bool IsBatchingCompatible() const { return m_BatchingCompatible; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    void SetMemoryLabel(MemoryLabel label) { m_MemoryLabel = label; }

private:
    // The records of the layout; returns the data size in 64 bits.
    uint64_t Layout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                    const VertexStreamsLayout& streams, const ChannelFormat formats[kVertexChannelCount]);
    void ClearLayout();
    void FreeData();
    // A zero-filled block of size + 16 bytes (null on failure).
    static uint8_t* AllocateBlock(uint64_t size);
    template<class TransferFunction>
    void ReadChannels(TransferFunction& transfer, uint32_t storedChannels, const ChannelInfo* records,
                      uint32_t recordCount);

    VertexChannelsInfo m_Channels;
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
    bool m_BatchingCompatible = true;
    bool m_OwnsData = true;
    bool m_OwnerNamesSizeMismatch = false;
    MemoryLabel m_MemoryLabel = kMemVertexData;
};

// Whether dynamic batching can move vertices of the layout: position, normal
// and tangent are absent or Float, and the texture coordinates of one vertex
// take a multiple of 4 bytes.
bool IsVertexLayoutSuitableForBatch(const VertexChannelsInfo& layout);
