#pragma once

// Shared vertex formats: one VertexFormat per distinct channel layout, made
// on first request and kept while the manager lives. Pre-declared formats
// (StaticVertexFormat) name only a channel mask and are resolved to their
// shared format once the graphics device exists (ResolveStaticVertexFormats):
// the mask's channels in one stream with their default formats
// (VertexData::CalculateStreamLayout, VertexData.h).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/GfxDevice/VertexChannelsInfo.h"

enum : uint32_t
{
    kMaxStaticVertexFormats = 20,
};

class VertexFormat
{
public:
    explicit VertexFormat(const VertexChannelsInfo& layout) : m_Layout(layout) {}
    const VertexChannelsInfo& GetLayout() const { return m_Layout; }
    uint32_t GetChannelMask() const { return m_Layout.GetChannelMask(); }

private:
    VertexChannelsInfo m_Layout;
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
    VertexFormat* GetVertexFormat(const VertexChannelsInfo& layout);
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
