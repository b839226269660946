#include "Runtime/Meshes/MeshVertexFormatManager.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Runtime/Meshes/VertexData.h"

struct MeshVertexFormatManagerFormats
{
    dynamic_array<VertexFormat*> formats{kMemDefault};
};

namespace
{
// Zero-filled static storage: usable by static initializers of any file.
struct StaticVertexFormatList
{
    StaticVertexFormat* entries[kMaxStaticVertexFormats];
    uint32_t count;
};
StaticVertexFormatList s_StaticFormats;

StaticObjectSlotOf<MeshVertexFormatManager> s_ManagerSlot("Managers", "MeshVertexFormatManager", kMemDefault, 16);
} // namespace

MeshVertexFormatManager::MeshVertexFormatManager() : m_Formats(ORVEX_NEW(MeshVertexFormatManagerFormats, kMemDefault))
{
}

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (VertexFormat* format : m_Formats->formats)
        ORVEX_DELETE(format, kMemDefault);
    ORVEX_DELETE(m_Formats, kMemDefault);
}

VertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsInfo& layout)
{
    for (VertexFormat* format : m_Formats->formats)
    {
        if (format->GetLayout() == layout)
            return format;
    }
    VertexFormat* format = ORVEX_NEW(VertexFormat, kMemDefault, layout);
    m_Formats->formats.push_back(format);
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

StaticVertexFormat::StaticVertexFormat(uint32_t mask) : channelMask(mask), format(nullptr)
{
    if (s_StaticFormats.count >= kMaxStaticVertexFormats)
    {
        // A record that is never resolved would hand its users a null format.
        std::fprintf(stderr, "Too many pre-declared vertex formats (at most %u)\n", unsigned(kMaxStaticVertexFormats));
        std::fflush(stderr);
        std::_Exit(-1);
    }
    s_StaticFormats.entries[s_StaticFormats.count++] = this;
}

void ResolveStaticVertexFormats()
{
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
