/*
 * Interns vertex layouts as shared formats, turns a format and a channel request into a device
 * vertex declaration, and owns the device buffers of a mesh. A layout goes through GetVertexFormat
 * to one VertexFormat, whose GetVertexDeclaration looks in its own cache and, on a miss, builds
 * the channel layout and asks the device. Streams are numbered the layout's first, then the extra
 * layout's, then the defaults, and AddDefaultVertexStreams must append buffers in the order
 * BuildDeclarationLayout numbered them, or channels read the wrong buffer. Pre-declared records
 * put themselves in a static list during construction and get their format when
 * InitializeStaticVertexFormats runs.
 */
#include "Runtime/Meshes/MeshVertexFormatManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"

namespace
{
// Orders the map by layout content, so two separately built but equal layouts find the same entry.
// The comparison has to agree with the equality test in GetVertexFormat: layouts that compare as 0
// but are unequal would miss the lookup and then fail to insert.
struct LayoutLess
{
    bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const
    {
        return CompareVertexLayouts(a, b) < 0;
    }
};
// The key is const because a labelled allocator for std::map must be declared for the map's exact
// value type.
typedef std::pair<const VertexChannelsInfo, VertexFormat*> FormatEntry;
} // namespace

struct MeshVertexFormatManagerFormats
{
    std::map<VertexChannelsInfo, VertexFormat*, LayoutLess, LabelledAllocator<FormatEntry, kMemGeometry>> formats;
};

namespace
{
// Zero-filled static storage: usable by static initializers of any file.
struct StaticVertexFormatList
{
    // Filled from index 0 in construction order; the StaticVertexFormat constructor keeps count
    // within the array.
    StaticVertexFormat* entries[kMaxStaticVertexFormats];
    uint32_t count;
};
StaticVertexFormatList s_StaticFormats;

StaticObjectSlotOf<MeshVertexFormatManager> s_ManagerSlot("Managers", "MeshVertexFormatManager", kMemDefault, 16);

// 1 + the largest stream index among the present channels (1 when none).
uint32_t CountStreams(const VertexChannelsInfo& layout)
{
    uint32_t count = 1;
    for (const ChannelInfo& channel : layout.channels)
    {
        // Absent channels are skipped because their stream number means nothing. Present channels
        // in streams 0 and 2 give 3, so an unused stream 1 still takes up a number.
        if (channel.dimension != 0)
            count = std::max<uint32_t>(count, channel.stream + 1u);
    }
    return count;
}

bool IsTexCoordChannel(uint32_t channel)
{
    return channel >= kVertexChannelTexCoord0 && channel <= kVertexChannelTexCoord3;
}

bool IsNormalOrTangent(uint32_t channel)
{
    return channel == kVertexChannelNormal || channel == kVertexChannelTangent;
}

// How a lacking channel is read from its default stream.
ChannelInfo DefaultChannel(uint32_t channel, uint8_t stream, bool floatDefaults)
{
    // Start from the byte form, four components in one 4-byte colour value; the branches below
    // change only what differs.
    ChannelInfo info;
    info.stream = stream;
    info.dimension = 4;
    info.format = kVertexFormatColor;
    if (channel == kVertexChannelNormal)
    {
        info.offset = 0;
        if (floatDefaults)
        {
            info.format = kVertexFormatFloat;
            info.dimension = 3;
        }
    }
    else if (channel == kVertexChannelTangent)
    {
        // The tangent follows the normal in the same stream: after 3 floats (12 bytes) in the
        // float form, after one 4-byte value in the byte form. Its dimension stays 4 in both.
        info.offset = floatDefaults ? 12 : 4;
        info.format = floatDefaults ? kVertexFormatFloat : kVertexFormatColor;
    }
    else
    {
        // The other default stream holds two 4-byte values: colour reads the first, and the
        // remaining channels all share the second.
        info.offset = channel == kVertexChannelColor ? 0 : 4;
    }
    return info;
}

constexpr int32_t kUnassignedStream = -1;
} // namespace

// --- VertexFormat ----------------------------------------------------------------

VertexFormat::VertexFormat(int32_t identifier, const VertexChannelsInfo& layout)
    : m_Identifier(identifier), m_ChannelMask(layout.GetChannelMask()), m_Layout(layout), m_Declarations(kMemGeometry)
{
}

uint32_t VertexFormat::GetStreamCount() const
{
    return CountStreams(m_Layout);
}

uint64_t VertexFormat::GetDeclarationKey(uint32_t requested, const VertexChannelsInfo* extra, bool floatDefaults,
                                         uint32_t deviceChannels) const
{
    // Channels dropped by this mask do not split the cache into separate entries. As an example,
    // surviving channels 0x3 with float defaults give the low word 0x01000003, and an extra mask
    // of 0x8 makes the whole key 0x0000000801000003.
    const uint32_t low =
        (requested & (deviceChannels | m_ChannelMask | kVertexTexCoordChannelsMask)) | (floatDefaults ? 1u << 24 : 0u);
    const uint32_t high = extra != nullptr ? extra->GetChannelMask() : 0u;
    return (uint64_t(high) << 32) | low;
}

void VertexFormat::BuildDeclarationLayout(uint32_t requested, const VertexChannelsInfo* extra, bool floatDefaults,
                                          uint32_t deviceChannels, VertexChannelsInfo& out) const
{
    out = VertexChannelsInfo();
    // Next free stream number. With a layout of 2 streams and an extra layout of 1, the extra's
    // stream 0 becomes 2 and the first default stream is 3.
    uint32_t nextStream = GetStreamCount();
    VertexChannelsInfo shifted;
    if (extra != nullptr)
    {
        // The renumbering works on a copy, since the caller's extra layout is const and keeps its
        // own numbering from 0.
        shifted = *extra;
        for (ChannelInfo& channel : shifted.channels)
        {
            if (channel.dimension != 0)
                channel.stream = static_cast<uint8_t>(channel.stream + nextStream);
        }
        nextStream += CountStreams(*extra);
    }
    // 0: colour and every other channel; 1: normal and tangent as bytes;
    // 2: normal and tangent as floats.
    int32_t defaultStreams[3] = {kUnassignedStream, kUnassignedStream, kUnassignedStream};
    const ChannelInfo* lastTexCoord = nullptr;
    // The second condition ends the loop after the highest requested bit: a request of 0x9 visits
    // channels 0 to 3. A request of 0 visits none and leaves the output as reset above.
    for (uint32_t i = 0; i < kVertexChannelCount && (1u << i) <= requested; ++i)
    {
        const ChannelInfo* channel = &m_Layout.channels[i];
        if (extra != nullptr && shifted.channels[i].dimension != 0)
            channel = &shifted.channels[i];
        // Remembered before the request test below, so a lower texture coordinate that the shader
        // did not ask for can still stand in for a higher one that is lacking.
        if (IsTexCoordChannel(i) && channel->dimension != 0)
            lastTexCoord = channel;
        if ((requested & (1u << i)) == 0)
            continue;
        // Sources are tried in this order: real data, a lower texture coordinate, then a device
        // default. A channel with none of them keeps its reset description.
        if (channel->dimension != 0)
            out.channels[i] = *channel;
        else if (IsTexCoordChannel(i) && lastTexCoord != nullptr)
            out.channels[i] = *lastTexCoord;
        else if ((deviceChannels & (1u << i)) != 0)
        {
            // A default stream gets its number when the first channel needs it, and later channels
            // of the same group reuse it. Groups that nobody needs take no number, which keeps the
            // streams contiguous.
            int32_t& stream = defaultStreams[IsNormalOrTangent(i) ? (floatDefaults ? 2 : 1) : 0];
            if (stream == kUnassignedStream)
                stream = static_cast<int32_t>(nextStream++);
            out.channels[i] = DefaultChannel(i, static_cast<uint8_t>(stream), floatDefaults);
        }
    }
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(uint32_t requested, const VertexChannelsInfo* extra,
                                                      bool floatDefaults)
{
    const uint32_t deviceChannels = GetGraphicsCaps().vertexDeclarationChannels;
    const uint64_t key = GetDeclarationKey(requested, extra, floatDefaults, deviceChannels);
    auto keyLess = [](const CachedDeclaration& entry, uint64_t k) { return entry.key < k; };
    {
        // Readers share the lock, so hits do not block each other. The entry is read before the
        // lock goes, because an insertion may move the array.
        ReadWriteSpinLock::SharedLock lock(m_CacheLock);
        const CachedDeclaration* found = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key, keyLess);
        if (found != m_Declarations.end() && found->key == key)
            return found->declaration;
    }
    // Built without holding the lock, so a slow device call does not stall threads that look up
    // other requests.
    VertexChannelsInfo layout;
    BuildDeclarationLayout(requested, extra, floatDefaults, deviceChannels, layout);
    // A job thread without a device of its own asks the main device (whose
    // declaration cache takes any thread).
    VertexDeclaration* declaration = GetUncheckedGfxDevice().GetVertexDeclaration(layout);
    ReadWriteSpinLock::ExclusiveLock lock(m_CacheLock);
    // The search is repeated because the array may have changed since the shared lock was
    // released; the earlier position cannot be used for the insertion.
    CachedDeclaration* at = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key, keyLess);
    // Another thread may have built the same request meanwhile: keep its entry.
    if (at == m_Declarations.end() || at->key != key)
        m_Declarations.insert(at, CachedDeclaration{key, declaration});
    return declaration;
}

uint32_t VertexFormat::GetCachedDeclarationCount()
{
    ReadWriteSpinLock::SharedLock lock(m_CacheLock);
    return m_Declarations.size();
}

// --- MeshVertexFormatManager -------------------------------------------------------

MeshVertexFormatManager::MeshVertexFormatManager() : m_Formats(ORVEX_NEW(MeshVertexFormatManagerFormats, kMemGeometry))
{
}

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    // The map holds plain pointers, so the formats are deleted one by one before the map itself.
    // Pointers handed out by GetVertexFormat are invalid from here on.
    for (const FormatEntry& entry : m_Formats->formats)
        ORVEX_DELETE(entry.second, kMemGeometry);
    ORVEX_DELETE(m_Formats, kMemGeometry);
}

VertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsInfo& layout)
{
    // lower_bound gives the first layout not less than the requested one, which may be a different
    // layout, hence the equality test. On a miss the same position serves as the insertion hint
    // and saves a second search.
    auto found = m_Formats->formats.lower_bound(layout);
    if (found != m_Formats->formats.end() && found->first == layout)
        return found->second;
    VertexFormat* format = ORVEX_NEW(VertexFormat, kMemGeometry, m_NextIdentifier++, layout);
    m_Formats->formats.emplace_hint(found, layout, format);
    return format;
}

uint32_t MeshVertexFormatManager::GetFormatCount() const
{
    return static_cast<uint32_t>(m_Formats->formats.size());
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    return *s_ManagerSlot.GetOrCreate();
}

// --- Pre-declared formats -------------------------------------------------------------

StaticVertexFormat::StaticVertexFormat(uint32_t mask) : channelMask(mask), format(nullptr)
{
    if (s_StaticFormats.count >= kMaxStaticVertexFormats)
    {
        // A record that is never resolved would hand its users a null format.
        std::fprintf(stderr, "Too many pre-declared vertex formats (at most %u)\n", unsigned(kMaxStaticVertexFormats));
        std::fflush(stderr);
        std::_Exit(-1);
    }
    // Only the address is stored, so the record must stay in place until it has been resolved.
    s_StaticFormats.entries[s_StaticFormats.count++] = this;
}

void InitializeStaticVertexFormats()
{
    // Records with equal masks produce equal layouts and end up sharing one format. Running this
    // again finds the same formats, so the pointers do not change.
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    for (uint32_t i = 0; i < s_StaticFormats.count; ++i)
    {
        StaticVertexFormat* record = s_StaticFormats.entries[i];
        VertexChannelsInfo layout;
        VertexData::CalculateStreamLayout(record->channelMask, kDefaultChannelFormats, layout.channels);
        record->format = manager.GetVertexFormat(layout);
    }
}

uint32_t GetStaticVertexFormatCount()
{
    return s_StaticFormats.count;
}

// --- Default streams --------------------------------------------------------------------

uint32_t AddDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, uint32_t streamCount,
                                 uint32_t vertexCount, uint32_t requested, uint32_t available)
{
    // A channel counts as lacking only when it is requested, accepted by the device and not
    // available; for instance, requested 0x7, accepted 0x6 and available 0x2 leave 0x4.
    const uint32_t lacking = GetGraphicsCaps().vertexDeclarationChannels & ~available & requested;
    bool added[2] = {false, false}; // other, normal and tangent
    for (uint32_t i = 0; i < kVertexChannelCount; ++i)
    {
        if ((lacking & (1u << i)) == 0)
            continue;
        // The declaration reads a texture coordinate above an available one
        // from that one: no default stream, or the streams after it would
        // not be where the declaration expects them.
        if (IsTexCoordChannel(i) && (available & kVertexTexCoordChannelsMask & ((1u << i) - 1u)) != 0)
            continue;
        // The group number doubles as the device's default buffer kind. One buffer serves all
        // channels of a group, so at most two streams are added per call.
        const uint32_t group = IsNormalOrTangent(i) ? 1u : 0u;
        if (added[group])
            continue;
        ORVEX_ASSERT(streamCount < kMaxVertexStreamSources);
        if (streamCount >= kMaxVertexStreamSources)
            break;
        added[group] = true;
        const DefaultVertexBuffer source =
            device.GetDefaultVertexBuffer(static_cast<int32_t>(group), static_cast<int32_t>(vertexCount));
        streams[streamCount].buffer = source.buffer;
        streams[streamCount].stride = source.stride;
        ++streamCount;
    }
    return streamCount;
}

// --- MeshBuffers -----------------------------------------------------------------------------

MeshBuffers::MeshBuffers(MemoryLabel label)
{
    memoryLabel = static_cast<int32_t>(label);
}

MeshBuffers::~MeshBuffers()
{
    // A record whose handles were taken over by another has this flag cleared, and must leave the
    // buffers to the new owner.
    if (ownsBuffers)
        ReleaseAll();
}

void MeshBuffers::ReleaseIndexBuffer()
{
    if (indexBuffer != nullptr)
        GetGfxDevice().DeleteBuffer(indexBuffer);
    // Clearing the pointer makes a second release harmless.
    indexBuffer = nullptr;
}

void MeshBuffers::ReleaseVertexBuffer(uint32_t slot)
{
    ORVEX_ASSERT(slot < kMeshVertexBufferSlots);
    if (slot >= kMeshVertexBufferSlots)
        return;
    VertexStreamSource& stream = vertexBuffers[slot];
    if (stream.buffer != nullptr)
        GetGfxDevice().DeleteBuffer(stream.buffer);
    // Resets the whole entry, so no stale stride remains beside the null buffer.
    stream = VertexStreamSource();
}

void MeshBuffers::ReleaseAll()
{
    ReleaseIndexBuffer();
    for (uint32_t slot = 0; slot < kMeshVertexBufferSlots; ++slot)
        ReleaseVertexBuffer(slot);
    // Only the pointer is dropped: the format belongs to the manager and may be shared by other
    // meshes.
    format = nullptr;
}

void MeshBuffers::UpdateOrCreateBuffer(GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data)
{
    GfxDevice& device = GetGfxDevice();
    // The whole descriptor must match, so any difference in it leads to a new buffer, as does a
    // usage other than 1 or 2.
    if (buffer != nullptr && buffer->desc == desc && (desc.usage == 1 || desc.usage == 2) && !buffer->IsContentLost())
    {
        device.UpdateBuffer(buffer, data, 0);
        return;
    }
    if (buffer != nullptr)
        device.DeleteBuffer(buffer);
    // The caller's handle is replaced through the reference. A copy of the old handle held
    // elsewhere refers to a deleted buffer after this path.
    buffer = device.CreateBuffer(desc, data, 0);
}
