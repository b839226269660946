/*
 * Arranges vertex channels in one memory block of interleaved streams, converts blocks between
 * such arrangements and serialises them. Layout is the centre: it works out offsets, strides and
 * the total size without touching memory, and the copying constructor, Resize and reading call it
 * before they allocate. Because it overwrites the current description, Resize first saves the old
 * one and then lets CopyChannels move the data across. An object either owns its block or borrows
 * it, and only an owned block is freed.
 */
#include "Runtime/Meshes/VertexData.h"

#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/VertexFormatConversion.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// "ChannelInfo": four "UInt8" fields; the record moves as one block.
template<>
struct SerializeTraits<ChannelInfo> : SerializeTraitsValueRecord<ChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};
static_assert(sizeof(ChannelInfo) == 4, "a stored channel record is 4 bytes");

// Indexed by channel number. Stored data without usable channel records are laid out with these
// formats.
const ChannelFormat kDefaultChannelFormats[kVertexChannelCount] = {
    {kVertexFormatFloat, 3}, {kVertexFormatFloat, 3}, {kVertexFormatColor, 4}, {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2}, {kVertexFormatFloat, 2}, {kVertexFormatFloat, 2}, {kVertexFormatFloat, 4}};

// All channels interleaved in stream 0.
const VertexStreamsLayout kVertexStreamsSingle = {{kVertexChannelMaskAll, 0, 0, 0}};
// Splits the channels over streams 0 and 1, so each group lies together in its own part of the
// block.
const VertexStreamsLayout kVertexStreamsSkinned = {
    {kVertexSkinnedStream0Channels, kVertexSkinnedStream1Channels, 0, 0}};

namespace
{
enum : uint32_t
{
    kVertexDataAlignment = 32,
    // Extra bytes past the data in every owned block. AllocateBlock and the reallocation in Resize
    // both have to add them.
    kVertexDataPadding = 16,
    // Must stay a power of two, because Layout rounds stream offsets with a bit mask.
    kStreamAlignment = 16,
    // The largest component count a stored channel may have.
    kMaxChannelDimension = 4,
};

uint32_t ChannelBytes(const ChannelInfo& channel)
{
    // Zero for an absent channel, whose dimension is 0.
    return GetVertexFormatSize(channel.format) * channel.dimension;
}

// Copies `bytes` per vertex (the destination's further `pad` bytes zeroed).
template<uint32_t kBytes>
void CopyFixed(const uint8_t* in, uint32_t inStride, uint8_t* out, uint32_t outStride, uint32_t count)
{
    // With the size known at compile time, each memcpy can become a few plain moves.
    for (uint32_t v = 0; v < count; ++v, in += inStride, out += outStride)
        std::memcpy(out, in, kBytes);
}

void CopyComponents(const uint8_t* in, uint32_t inStride, uint8_t* out, uint32_t outStride, uint32_t count,
                    uint32_t bytes, uint32_t pad)
{
    // The three shortcuts cover unpadded elements of one, two or three floats; other sizes and
    // padded copies take the general loop.
    if (pad == 0 && bytes == 4)
        return CopyFixed<4>(in, inStride, out, outStride, count);
    if (pad == 0 && bytes == 8)
        return CopyFixed<8>(in, inStride, out, outStride, count);
    if (pad == 0 && bytes == 12)
        return CopyFixed<12>(in, inStride, out, outStride, count);
    for (uint32_t v = 0; v < count; ++v, in += inStride, out += outStride)
    {
        std::memcpy(out, in, bytes);
        std::memset(out + bytes, 0, pad);
    }
}

template<class TransferFunction>
const char* ReadPath(TransferFunction& transfer)
{
    // The path is used only in messages and is empty when the reader has no backend.
    const CacheReaderBase* backend = transfer.GetCachedReader().GetBackend();
    return backend != nullptr ? backend->GetPathName() : "";
}
} // namespace

bool IsVertexLayoutSuitableForBatch(const VertexChannelsInfo& layout)
{
    // An absent channel passes; a present one must be made of floats.
    for (uint32_t c : {kVertexChannelPosition, kVertexChannelNormal, kVertexChannelTangent})
        if (layout.channels[c].dimension != 0 && layout.channels[c].format != kVertexFormatFloat)
            return false;
    // The texture coordinates together must fill whole 4-byte units. Two channels of two half
    // floats take 8 bytes and pass, while a single one of three half floats takes 6 and fails.
    uint32_t texCoordBytes = 0;
    for (uint32_t c = kVertexChannelTexCoord0; c <= kVertexChannelTexCoord3; ++c)
        texCoordBytes += ChannelBytes(layout.channels[c]);
    return texCoordBytes % 4 == 0;
}

VertexData::VertexData() = default;

VertexData::~VertexData()
{
    FreeData();
}

// Copies the chosen channels while keeping the source's formats and division into streams. A
// channel the source lacks is left out. If the allocation fails, the layout stays but there is no
// data.
VertexData::VertexData(const VertexData& source, uint32_t channels, MemoryLabel label)
{
    m_MemoryLabel = label;
    ChannelFormat formats[kVertexChannelCount];
    source.GetChannelFormats(formats);
    // A subset of the source's layout: it fits wherever the source's did.
    const uint64_t size =
        Layout(source.m_VertexCount, channels, kVertexChannelMaskAll, source.GetStreamsLayout(), formats);
    ORVEX_ASSERT(size <= UINT32_MAX);
    // Without source data only the layout is taken over.
    if (source.m_Data == nullptr || m_VertexCount == 0)
        return;
    m_Data = AllocateBlock(size);
    if (m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannels(m_VertexCount, m_CurrentChannels, source, *this);
}

// Wraps memory of the caller, who must keep it alive and free it. The single channel is tightly
// packed in stream 0: 100 vertices of three floats have stride 12 and take 1200 bytes. A channel
// out of range or a dimension of 0 leaves an object without channels.
VertexData::VertexData(void* memory, uint32_t vertexCount, uint32_t channel, ChannelFormat format)
{
    ORVEX_ASSERT(channel < kVertexChannelCount);
    m_Data = static_cast<uint8_t*>(memory);
    m_OwnsData = false;
    m_VertexCount = vertexCount;
    if (channel >= kVertexChannelCount || format.dimension == 0)
        return;
    ChannelInfo& info = m_Channels.channels[channel];
    info.format = format.format;
    info.dimension = format.dimension;
    const uint32_t stride = ChannelBytes(info);
    ORVEX_ASSERT(stride <= 255);
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = uint8_t(stride);
    m_VertexSize = stride;
    m_CurrentChannels = 1u << channel;
    m_DataSize = vertexCount * stride;
    m_BatchingCompatible = IsVertexLayoutSuitableForBatch(m_Channels);
}

// Drops the block but leaves the layout and m_DataSize as they are. Ownership returns to true
// because the next block assigned is normally one allocated here.
void VertexData::FreeData()
{
    if (m_Data != nullptr && m_OwnsData)
        ORVEX_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
    m_OwnsData = true;
}

// Gives a zeroed block, or null when the size needs more than 32 bits or memory runs out, so
// callers have to check.
uint8_t* VertexData::AllocateBlock(uint64_t size)
{
    if (size > UINT32_MAX)
        return nullptr;
    return static_cast<uint8_t*>(
        ORVEX_CALLOC_ALIGNED_NULL(kMemVertexData, size_t(size) + kVertexDataPadding, 1, kVertexDataAlignment));
}

uint64_t VertexData::Layout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                            const VertexStreamsLayout& streams, const ChannelFormat formats[kVertexChannelCount])
{
    // Adding wins over removing. With position and normal present, adding a texture coordinate and
    // removing the normal leaves position and texture coordinate; a kept channel retains its
    // format.
    const uint32_t channels = (addChannels | (m_CurrentChannels & ~removeChannels)) & kVertexChannelMaskAll;
    m_VertexCount = vertexCount;
    // Refilled stream by stream below, which lets each stream see the channels already taken. A
    // channel that no stream names is therefore lost.
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    uint64_t running = 0;
    for (uint32_t s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        // A channel named by two streams lies in the first.
        uint32_t mask = streams.channelMasks[s] & channels & ~m_CurrentChannels;
        uint32_t stride = 0;
        // Channels are packed in ascending number without gaps: two channels of three floats get
        // offsets 0 and 12 and a stride of 24.
        for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            ChannelInfo& info = m_Channels.channels[c];
            // Only added channels read the formats argument.
            if (addChannels & (1u << c))
            {
                ORVEX_ASSERT(formats[c].format < kVertexFormatCount && formats[c].dimension <= kMaxChannelDimension);
                info.format = formats[c].format;
                info.dimension = formats[c].dimension;
            }
            // A channel without components is absent.
            if (info.dimension == 0)
            {
                mask &= ~(1u << c);
                continue;
            }
            info.stream = uint8_t(s);
            info.offset = uint8_t(stride);
            stride += ChannelBytes(info);
        }
        // An empty stream keeps its default record and takes no space.
        if (mask == 0)
            continue;
        // Strides and channel offsets are each stored in one byte.
        ORVEX_ASSERT(stride <= 255);
        m_CurrentChannels |= mask;
        // Streams start on 16-byte boundaries. Three vertices of 12 bytes end at 36, so the next
        // stream starts at 48.
        const uint64_t offset = (running + kStreamAlignment - 1) & ~uint64_t(kStreamAlignment - 1);
        stream.channelMask = mask;
        stream.offset = uint32_t(offset);
        stream.stride = uint8_t(stride);
        m_VertexSize += stride;
        running = offset + uint64_t(stride) * vertexCount;
    }
    // Absent channels go back to the default record; leftovers would make equal layouts compare as
    // different in Resize.
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels.channels[c] = ChannelInfo();
    // The member holds only 32 bits. The returned 64-bit size tells whether the value fits, and
    // callers must test it before relying on the layout.
    m_DataSize = uint32_t(running);
    m_BatchingCompatible = IsVertexLayoutSuitableForBatch(m_Channels);
    return running;
}

// Removes every channel, which makes the data size 0. The vertex count and the block are left
// alone.
void VertexData::ClearLayout()
{
    Layout(m_VertexCount, 0, kVertexChannelMaskAll, kVertexStreamsSingle, kDefaultChannelFormats);
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const VertexStreamsLayout& streams, const ChannelFormat formats[kVertexChannelCount])
{
    // Saves the old description, since Layout overwrites it. From there the block is kept,
    // reallocated or replaced by a new one with the shared channels copied over. Vertices and
    // channels that are new start as zeros. If memory runs out, the old contents are lost and the
    // data pointer is null.
    VertexData old;
    old.m_Channels = m_Channels;
    std::memcpy(old.m_Streams, m_Streams, sizeof(m_Streams));
    old.m_VertexSize = m_VertexSize;
    old.m_Data = m_Data;
    old.m_CurrentChannels = m_CurrentChannels;
    old.m_VertexCount = m_VertexCount;
    old.m_DataSize = m_DataSize;
    // `old` only reads the block; this object frees it.
    old.m_OwnsData = false;
    const bool ownedOld = m_OwnsData;
    m_Data = nullptr;
    m_OwnsData = true;

    const uint64_t size = Layout(vertexCount, addChannels, removeChannels, streams, formats);
    // Too large a request ends as an empty object: with the count at 0, the branches below keep
    // nothing and the old block is freed.
    if (size > UINT32_MAX)
    {
        ORVEX_ERROR("Vertex data of %u vertices with %u bytes each do not fit in 32 bits", vertexCount, m_VertexSize);
        m_VertexCount = 0;
        ClearLayout();
    }
    // Stream offsets are part of the comparison. Going from 4 to 8 vertices with a 12-byte first
    // stream moves the second from 48 to 96, so the data must be copied channel by channel rather
    // than reallocated.
    bool sameLayout = old.m_Channels == m_Channels;
    for (uint32_t s = 0; s < kMaxVertexStreams; ++s)
        sameLayout = sameLayout && old.m_Streams[s] == m_Streams[s];

    if (m_VertexCount == 0)
    {
        // Nothing to keep.
    }
    else if (old.m_Data != nullptr && ownedOld && sameLayout && m_DataSize == old.m_DataSize)
    {
        // The same layout and size: the block stays as it is.
        m_Data = old.m_Data;
        return;
    }
    else if (old.m_Data != nullptr && ownedOld && sameLayout)
    {
        uint8_t* block = static_cast<uint8_t*>(ORVEX_REALLOC_ALIGNED_NULL(
            kMemVertexData, old.m_Data, size_t(m_DataSize) + kVertexDataPadding, kVertexDataAlignment));
        if (block != nullptr)
        {
            // Reallocation leaves the added bytes undefined. Growing from 120 to 240 data bytes
            // clears 136 bytes, from 120 up to the end of the padding.
            if (m_DataSize + kVertexDataPadding > old.m_DataSize)
                std::memset(block + old.m_DataSize, 0, m_DataSize + kVertexDataPadding - old.m_DataSize);
            m_Data = block;
            return;
        }
        // A failed reallocation leaves the old block to free.
    }
    else
    {
        m_Data = AllocateBlock(m_DataSize);
        if (m_Data != nullptr && old.m_Data != nullptr)
        {
            // When shrinking, the vertices past the new count are dropped.
            const uint32_t count = old.m_VertexCount < m_VertexCount ? old.m_VertexCount : m_VertexCount;
            CopyChannels(count, old.m_CurrentChannels & m_CurrentChannels, old, *this);
        }
    }
    // Reached when nothing was kept, when the reallocation failed and after copying. A borrowed
    // block is left to its owner.
    if (ownedOld && old.m_Data != nullptr)
        ORVEX_FREE(kMemVertexData, old.m_Data);
}

// Packs the channels of both masks into a single stream without needing a VertexData and returns
// the stride. Where both masks name a channel, formatsA decides. Entries of channels in neither
// mask are not written.
uint32_t VertexData::CalculateStreamLayout(uint32_t maskA, const ChannelFormat formatsA[kVertexChannelCount],
                                           uint32_t maskB, const ChannelFormat formatsB[kVertexChannelCount],
                                           ChannelInfo channels[kVertexChannelCount])
{
    uint32_t stride = 0;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        const uint32_t bit = 1u << c;
        if (((maskA | maskB) & bit) == 0)
            continue;
        const ChannelFormat& format = (maskA & bit) ? formatsA[c] : formatsB[c];
        ChannelInfo& info = channels[c];
        info.stream = 0;
        info.offset = uint8_t(stride);
        info.format = format.format;
        info.dimension = format.dimension;
        stride += ChannelBytes(info);
    }
    return stride;
}

uint32_t VertexData::CalculateStreamLayout(uint32_t channelMask, const ChannelFormat formats[kVertexChannelCount],
                                           ChannelInfo channels[kVertexChannelCount])
{
    // With an empty second mask, its formats are never read.
    return CalculateStreamLayout(channelMask, formats, 0, formats, channels);
}

uint32_t VertexData::CalculateStreamLayout(uint32_t channelMask, const ChannelFormat formats[kVertexChannelCount],
                                           uint8_t offsets[kVertexChannelCount])
{
    ChannelInfo channels[kVertexChannelCount];
    const uint32_t stride = CalculateStreamLayout(channelMask, formats, channels);
    // Only masked channels were given an offset; the caller's other entries stay unchanged.
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        if (channelMask & (1u << c))
            offsets[c] = channels[c].offset;
    return stride;
}

void VertexData::CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                              VertexData& destination)
{
    // The counts are limited again below, so a build without active asserts still stays within
    // both vertex counts.
    ORVEX_ASSERT(vertexCount <= source.m_VertexCount && vertexCount <= destination.m_VertexCount);
    if (vertexCount > source.m_VertexCount)
        vertexCount = source.m_VertexCount;
    if (vertexCount > destination.m_VertexCount)
        vertexCount = destination.m_VertexCount;
    // Each channel is copied separately, because its stream, offset and stride may differ between
    // the two sides.
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const StridedPointer in = source.GetChannelDataPointer(int32_t(c));
        const StridedPointer out = destination.GetChannelDataPointer(int32_t(c));
        // A channel that either side lacks has a null address and is skipped.
        if (in.address == nullptr || out.address == nullptr)
            continue;
        const ChannelInfo& from = source.m_Channels.channels[c];
        const ChannelInfo& to = destination.m_Channels.channels[c];
        if (from.format == to.format)
        {
            const uint32_t size = GetVertexFormatSize(from.format);
            // Surplus source components are dropped and missing ones become zero: two floats
            // copied to four give 8 bytes copied and 8 cleared.
            const uint32_t kept = from.dimension < to.dimension ? from.dimension : to.dimension;
            CopyComponents(in.address, in.stride, out.address, out.stride, vertexCount, kept * size,
                           (to.dimension - kept) * size);
            // A widened position is a point: its fourth component is 1.
            if (c == kVertexChannelPosition && kept < 4 && to.dimension == 4 &&
                (to.format == kVertexFormatFloat || to.format == kVertexFormatFloat16))
            {
                const float oneFloat = 1.0f;
                // The bit pattern of 1.0 as a half float.
                const uint16_t oneHalf = 0x3C00;
                const void* one = to.format == kVertexFormatFloat ? static_cast<const void*>(&oneFloat)
                                                                  : static_cast<const void*>(&oneHalf);
                // Overwrites the zero that the copy above put into the fourth component, so it has
                // to run after that copy.
                for (uint32_t v = 0; v < vertexCount; ++v)
                    std::memcpy(out.address + size_t(v) * out.stride + 3 * size, one, size);
            }
        }
        else
            ConvertVertexComponents(from.format, to.format, vertexCount, in.address, in.stride, from.dimension,
                                    out.address, out.stride, to.dimension, c == kVertexChannelPosition ? 1.0f : 0.0f);
    }
}

void VertexData::GetChannelFormats(ChannelFormat formats[kVertexChannelCount]) const
{
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        formats[c].format = m_Channels.channels[c].format;
        formats[c].dimension = m_Channels.channels[c].dimension;
    }
}

VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    // Only the channel masks are passed on; Layout works out offsets and strides anew.
    VertexStreamsLayout layout;
    for (uint32_t s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

// Returns an empty pointer when there is no data or the channel is absent or out of range. The
// vertex index is not checked.
StridedPointer VertexData::GetChannelDataPointer(int32_t channel, uint32_t vertexIndex) const
{
    if (m_Data == nullptr || channel < 0 || channel >= int32_t(kVertexChannelCount) || !HasChannel(uint32_t(channel)))
        return StridedPointer();
    const ChannelInfo& info = m_Channels.channels[channel];
    const StreamInfo& stream = m_Streams[info.stream];
    StridedPointer pointer;
    // With stream offset 48, channel offset 12 and stride 24, vertex 2 lies at 48 + 12 + 48 = 108.
    pointer.address = m_Data + stream.offset + info.offset + size_t(vertexIndex) * stream.stride;
    pointer.stride = stream.stride;
    return pointer;
}

StridedRange VertexData::GetTypedChannelRange(uint32_t channel) const
{
    // The range stays empty unless the stored format is exactly one that typed access can read.
    // Texture coordinates never qualify.
    StridedRange range;
    if (channel >= kVertexChannelCount)
        return range;
    const ChannelInfo& info = m_Channels.channels[channel];
    bool typed = false;
    if (channel == kVertexChannelPosition || channel == kVertexChannelNormal)
        typed = info.format == kVertexFormatFloat && info.dimension >= 3;
    else if (channel == kVertexChannelColor)
        typed = info.format == kVertexFormatColor && info.dimension == 4;
    else if (channel == kVertexChannelTangent)
        typed = info.format == kVertexFormatFloat && info.dimension == 4;
    if (!typed)
        return range;
    range.begin = GetChannelDataPointer(int32_t(channel), 0);
    // One past the last vertex, used as an end marker and not to be read.
    range.end = GetChannelDataPointer(int32_t(channel), m_VertexCount);
    return range;
}

void VertexData::FillDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    ORVEX_ASSERT(uint64_t(firstVertex) + count <= m_VertexCount);
    // Leaving early keeps the subtraction below from wrapping around. With 10 vertices, a start of
    // 8 and a count of 5, two vertices are filled.
    if (firstVertex >= m_VertexCount)
        return;
    if (count > m_VertexCount - firstVertex)
        count = m_VertexCount - firstVertex;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const StridedPointer at = GetChannelDataPointer(int32_t(c), firstVertex);
        if (at.address == nullptr)
            continue;
        const uint32_t bytes = ChannelBytes(m_Channels.channels[c]);
        // Colours are filled with 0xFF bytes and all other channels with zeros.
        const int value = c == kVertexChannelColor ? 0xFF : 0;
        for (uint32_t v = 0; v < count; ++v)
            std::memset(at.address + size_t(v) * at.stride, value, bytes);
    }
}

// Reverses the bytes of every float and half float component in place; other formats are left
// alone. A second call restores the data.
void VertexData::SwapEndianess()
{
    if (m_Data == nullptr)
        return;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& info = m_Channels.channels[c];
        const uint32_t size = GetVertexFormatSize(info.format);
        if (!HasChannel(c) || (info.format != kVertexFormatFloat && info.format != kVertexFormatFloat16))
            continue;
        const StridedPointer at = GetChannelDataPointer(int32_t(c));
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* component = at.address + size_t(v) * at.stride;
            for (uint32_t k = 0; k < info.dimension; ++k, component += size)
                for (uint32_t i = 0; i < size / 2; ++i)
                {
                    const uint8_t byte = component[i];
                    component[i] = component[size - 1 - i];
                    component[size - 1 - i] = byte;
                }
        }
    }
}

template<class TransferFunction>
void VertexData::ReadChannels(TransferFunction& transfer, uint32_t storedChannels, const ChannelInfo* records,
                              uint32_t recordCount)
{
    // Starts with every channel absent, so those the stored records do not mention stay out of the
    // layout.
    ChannelInfo taken[kVertexChannelCount] = {};
    uint32_t mask = storedChannels;
    switch (recordCount)
    {
    case 0:
        // The oldest data: bit 5 was the tangent.
        mask = (((mask >> 5) << 7) & kVertexChannelMaskAll) | (mask & 0x1F);
        break;
    case 6:
        // The first five records match the current channels and the sixth is the tangent. The two
        // channels in between stay absent.
        for (uint32_t c = 0; c < 5; ++c)
            taken[c] = records[c];
        taken[kVertexChannelTangent] = records[5];
        // The colour was one packed component.
        if (taken[kVertexChannelColor].format == kVertexFormatColor && taken[kVertexChannelColor].dimension != 0)
            taken[kVertexChannelColor].dimension = 4;
        break;
    case kVertexChannelCount:
        for (uint32_t c = 0; c < kVertexChannelCount; ++c)
            taken[c] = records[c];
        break;
    default:
        ORVEX_ERROR("Unknown shader channel count");
        // Together with the empty records this leads to a layout without channels.
        mask = 0;
        break;
    }

    VertexStreamsLayout streams = {};
    ChannelFormat formats[kVertexChannelCount];
    uint32_t present = 0;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        // The stored offset is not used. Layout derives offsets again from the channel order, the
        // formats and the streams.
        const ChannelInfo& record = taken[c];
        formats[c].format = record.format;
        formats[c].dimension = record.dimension;
        // Absent channels are passed over before the checks, so whatever format or stream they
        // carry is ignored.
        if (record.dimension == 0)
            continue;
        // The stream number has to be checked before it indexes the masks below.
        if (record.format >= kVertexFormatCount || record.stream >= kMaxVertexStreams ||
            record.dimension > kMaxChannelDimension)
        {
            ORVEX_ERROR("Corrupt vertex data in '%s': channel %u has stream %u, format %u and dimension %u",
                        ReadPath(transfer), c, unsigned(record.stream), unsigned(record.format),
                        unsigned(record.dimension));
            // One bad record discards them all: with both masks cleared, Layout produces no
            // channels.
            present = 0;
            mask = 0;
            break;
        }
        present |= 1u << c;
        streams.channelMasks[record.stream] |= 1u << c;
    }

    const uint32_t vertexCount = m_VertexCount;
    uint64_t size;
    if (present != 0)
        size = Layout(vertexCount, present, ~present, streams, formats);
    else
        size = Layout(vertexCount, mask, ~mask, kVertexStreamsSingle, kDefaultChannelFormats);
    // The vertex count comes from the stored data and can make the layout too large for 32 bits.
    // The channels are then dropped while the count remains.
    if (size > UINT32_MAX)
    {
        ORVEX_ERROR("Corrupt vertex data in '%s': %u vertices of %u bytes do not fit in 32 bits", ReadPath(transfer),
                    vertexCount, m_VertexSize);
        ClearLayout();
    }
}

// How far a channel layout may exceed its stored bytes (twice the stored
// size plus this) before the data count as corrupt.
constexpr uint64_t kMaxLayoutBeyondStoredBytes = 1u << 20;

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    int32_t currentChannels = int32_t(m_CurrentChannels);
    transfer.Transfer(currentChannels, "m_CurrentChannels");
    // Has to be read before ReadChannels, which sizes the layout with it.
    transfer.Transfer(m_VertexCount, "m_VertexCount");

    dynamic_array<ChannelInfo> records(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        // Writing always stores a record for every channel, absent ones included, so such data are
        // read back through the full-count case.
        records.resize_uninitialized(kVertexChannelCount);
        for (uint32_t c = 0; c < kVertexChannelCount; ++c)
            records[c] = m_Channels.channels[c];
    }
    transfer.Transfer(records, "m_Channels");

    // An object without a block stores a size of 0, whatever its layout would take.
    uint32_t dataSize = m_Data != nullptr ? m_DataSize : 0;
    if constexpr (TransferFunction::IsReading())
    {
        ReadChannels(transfer, uint32_t(currentChannels), records.data(), uint32_t(records.size()));
        transfer.TransferTypelessDataSize(dataSize, "m_DataSize", kNoTransferFlags);
        // A layout far larger than the stored bytes comes from a damaged
        // vertex count or channel table: zero-filling it would let a few bytes
        // of data claim gigabytes.
        if (uint64_t(m_DataSize) > 2 * uint64_t(dataSize) + kMaxLayoutBeyondStoredBytes)
        {
            ORVEX_ERROR("Corrupt vertex data in '%s': the channel layout of %u vertices takes %u bytes where %u are "
                        "stored",
                        ReadPath(transfer), m_VertexCount, m_DataSize, dataSize);
            ClearLayout();
        }
        // Kept aside because m_DataSize is replaced by the stored count below.
        const uint32_t layoutSize = m_DataSize;
        FreeData();
        // A mismatch alone does not stop the read.
        if (dataSize != layoutSize && !m_OwnerNamesSizeMismatch)
            ORVEX_WARNING("Vertex data in '%s' hold %u bytes where their channel layout takes %u", ReadPath(transfer),
                          dataSize, layoutSize);
        // Channel addresses follow the layout, the stored bytes their count:
        // the block covers both.
        const uint32_t blockSize = dataSize > layoutSize ? dataSize : layoutSize;
        // With nothing stored and an empty layout, the data pointer stays null.
        if (blockSize != 0)
            m_Data = AllocateBlock(blockSize);
        // From here on this is the number of stored bytes, not the layout's size. If fewer bytes
        // were stored than the layout takes, the rest of the new block stays zero.
        m_DataSize = dataSize;
        transfer.TransferTypelessDataBytes(dataSize, m_Data);
    }
    else
    {
        // The size goes before the bytes, in the same order as when reading.
        transfer.TransferTypelessDataSize(dataSize, "m_DataSize", kNoTransferFlags);
        transfer.TransferTypelessDataBytes(dataSize, m_Data);
    }
}

// Transfer is a template defined in a source file, so its versions have to be instantiated here
// for other code to link against them.
INSTANTIATE_TEMPLATE_TRANSFER(VertexData)
