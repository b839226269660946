#pragma once

// Shared vertex formats: every channel layout used for drawing (mesh vertex
// data, sprites, dynamic batches, immediate and GUI geometry) is interned once
// as a VertexFormat in the MeshVertexFormatManager, ordered by
// CompareVertexLayouts, each with a running identifier (0, 1, ...). Formats
// live as long as the manager.
//
// A format turns the channels a shader asks for into a device vertex
// declaration: channels its layout lacks come from the device's default
// vertex streams (AddDefaultVertexStreams binds them to a draw), a missing
// texture coordinate reuses the layout's last lower one. Each distinct
// request is built once and kept in the format's small sorted cache; the
// device's own VertexDeclarationCache (one API object per layout) sits behind
// it and is asked only on a miss.
//
// Pre-declared formats (StaticVertexFormat) name only a channel mask and are
// resolved once the graphics device exists (InitializeStaticVertexFormats):
// the mask's channels in one stream with their default formats
// (VertexData::CalculateStreamLayout, VertexData.h).
//
// MeshBuffers holds a mesh's device buffers (index buffer, four vertex
// streams) and the format of its layout.
//
// Threading: the manager's map changes on the main thread only (mesh upload,
// static resolution at graphics start-up). GetVertexDeclaration runs on any
// thread (main, render threads, jobs): its cache sits behind a
// ReadWriteSpinLock; when two threads build the same request at once the
// cache keeps the first entry and each caller returns the declaration it
// built (the device's cache makes them the same object).

#include <cstdint>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

class GfxDevice;
struct VertexDeclaration;

enum : uint32_t
{
    kMaxStaticVertexFormats = 20,
    kMeshVertexBufferSlots = 4,
    // Streams of one draw: the layout's, an extra layout's and the defaults.
    kMaxVertexStreamSources = 8,
};

class VertexFormat
{
public:
    VertexFormat(int32_t identifier, const VertexChannelsInfo& layout);
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    int32_t GetIdentifier() const { return m_Identifier; }
    const VertexChannelsInfo& GetLayout() const { return m_Layout; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    // 1 + the largest stream index of a present channel (1 when none).
    uint32_t GetStreamCount() const;

    // The current device's declaration for the channels `requested` (bit c =
    // channel c) of this layout, overridden by the present channels of
    // `extra` (another layout in the streams after this one's; may be null);
    // lacking channels the device accepts are read from its default streams,
    // as bytes, or as floats when `floatDefaults`.
    VertexDeclaration* GetVertexDeclaration(uint32_t requested, const VertexChannelsInfo* extra, bool floatDefaults);

    // The cache key of a request: low word the request under (device channels
    // | this layout's | texture coordinates: those are kept even when neither
    // the device nor the layout lists them), with the float flag in bit 24;
    // high word the extra layout's channel mask.
    uint64_t GetDeclarationKey(uint32_t requested, const VertexChannelsInfo* extra, bool floatDefaults,
                               uint32_t deviceChannels) const;
    // The 8 channel descriptions a request gives, `deviceChannels` being the
    // channels the device fills from its default streams.
    void BuildDeclarationLayout(uint32_t requested, const VertexChannelsInfo* extra, bool floatDefaults,
                                uint32_t deviceChannels, VertexChannelsInfo& out) const;
    uint32_t GetCachedDeclarationCount();

private:
    struct CachedDeclaration
    {
        uint64_t key;
        VertexDeclaration* declaration;
    };

    int32_t m_Identifier;
    uint32_t m_ChannelMask;
    VertexChannelsInfo m_Layout;
    // Sorted by key (high word, then low word).
    dynamic_array<CachedDeclaration> m_Declarations;
    ReadWriteSpinLock m_CacheLock;
};

struct MeshVertexFormatManagerFormats;

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    // The shared format of the layout, made on first request; never null.
    VertexFormat* GetVertexFormat(const VertexChannelsInfo& layout);
    uint32_t GetFormatCount() const;

private:
    MeshVertexFormatManagerFormats* m_Formats;
    int32_t m_NextIdentifier = 0;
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

// Resolves every pre-declared format in list order (graphics start-up).
void InitializeStaticVertexFormats();
uint32_t GetStaticVertexFormatCount();

// Appends to `streams` (holding `streamCount` entries, room for
// kMaxVertexStreamSources) the device's default streams a draw of
// `vertexCount` vertices needs: for the channels requested, accepted by the
// device and not available, one stream for normal and tangent and one for
// every other channel, in channel order; a texture coordinate above an
// available one needs none (the declaration shares the lower one). Normal and
// tangent come from the device's byte form (default buffer kind 1), the others
// from kind 0. Returns the new stream count.
uint32_t AddDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, uint32_t streamCount,
                                 uint32_t vertexCount, uint32_t requested, uint32_t available);

// A mesh's device buffers. Reference counted (GfxRefCountedObject, count 1 at
// creation, released through the device's ReleaseRefCountedObject); buffers
// are created and deleted through the current device. When a mesh makes its
// record private it copies the handles into a new record, which takes them
// over: the old record stops owning them, so its last holder (a frame still
// drawing with them) frees the record without deleting them.
class MeshBuffers : public GfxRefCountedObject
{
public:
    explicit MeshBuffers(MemoryLabel label);
    ~MeshBuffers() override;
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;

    void AddRef() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }

    void ReleaseIndexBuffer();
    void ReleaseVertexBuffer(uint32_t slot);
    // The index buffer, the four vertex slots, and the format cleared.
    void ReleaseAll();

    // Replaces the content of `buffer` when it has the same descriptor, is
    // dynamic or streamed (usage 1 or 2) and has not lost its content;
    // otherwise deletes it and creates a new one with the data.
    static void UpdateOrCreateBuffer(GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data);

    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource vertexBuffers[kMeshVertexBufferSlots];
    // The format of the vertex layout; the mesh asks it for declarations with
    // byte defaults.
    VertexFormat* format = nullptr;
    // Whether destroying the record deletes its buffers.
    bool ownsBuffers = true;
};
