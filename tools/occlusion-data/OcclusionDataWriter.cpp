#include "tools/occlusion-data/OcclusionDataWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The header as this writer lays it out (byte offsets).
enum : uint32_t
{
    kMagicVersion = 0x00,
    kTotalLength = 0x08,
    kSizeThreshold = 0x0C,
    kFlags = 0x10,
    kBoundsMin = 0x14,
    kBoundsMax = 0x20,
    kObjectCount = 0x40,
    kObjectBoxes = 0x44,
    kObjectDistances = 0x48,
    kNoUserIds = 0x4C,
    kUserIds = 0x50,
    kPortalCount = 0x68,
    kPortalUserIds = 0x6C,
    kGateGeometry = 0x70,
    kGateIndices = 0x78,
    kClusterCount = 0x7C,
    kClusterRecords = 0x80,
    kClusterPortals = 0x84,
    kLightRecords = 0x13C,
    kLightData = 0x140,
    kLightTable = 0x144,
    kCodesPerCell = 0x148,
    kHeaderBytes = 0x14C,
};

constexpr uint32_t kDirectionCells = 6 * 256;

class BlockBuilder
{
public:
    BlockBuilder() : m_Bytes(kHeaderBytes, 0) {}

    void Word(uint32_t at, uint32_t value) { std::memcpy(m_Bytes.data() + at, &value, 4); }
    void Float(uint32_t at, float value) { std::memcpy(m_Bytes.data() + at, &value, 4); }
    // Starts an array on a 16-byte boundary, its offset stored at `field`.
    uint32_t Begin(uint32_t field)
    {
        m_Bytes.resize((m_Bytes.size() + 15) & ~size_t(15), 0);
        const uint32_t at = uint32_t(m_Bytes.size());
        Word(field, at);
        return at;
    }
    void Append(uint32_t value) { AppendBytes(&value, 4); }
    void AppendFloat(float value) { AppendBytes(&value, 4); }
    void AppendBytes(const void* bytes, size_t count)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        m_Bytes.insert(m_Bytes.end(), p, p + count);
    }
    std::vector<uint8_t> Finish()
    {
        m_Bytes.resize((m_Bytes.size() + 15) & ~size_t(15), 0);
        Word(kTotalLength, uint32_t(m_Bytes.size()));
        return m_Bytes;
    }

private:
    std::vector<uint8_t> m_Bytes;
};

void WriteClusters(const OcclusionSceneDescription& d, BlockBuilder& block)
{
    block.Word(kClusterCount, uint32_t(d.clusters.size()));
    if (d.clusters.empty())
        return;
    block.Begin(kClusterRecords);
    uint32_t first = 0;
    for (const OcclusionSceneDescription::Cluster& cluster : d.clusters)
    {
        block.Append(first);
        block.Append(uint32_t(cluster.portals.size()));
        for (int i = 0; i < 3; ++i)
            block.Append(0);
        first += uint32_t(cluster.portals.size());
    }
    std::vector<int32_t> gates;
    std::vector<float> geometry;
    if (first != 0)
        block.Begin(kClusterPortals);
    for (const OcclusionSceneDescription::Cluster& cluster : d.clusters)
        for (const OcclusionSceneDescription::ClusterPortal& portal : cluster.portals)
        {
            uint32_t w0 = (portal.target & ((1u << 26) - 1)) | (portal.axis << 30);
            w0 |= portal.outside ? 1u << 28 : 0u;
            if (!portal.gated)
            {
                block.Append(w0);
                for (uint32_t word : portal.words)
                    block.Append(word);
                continue;
            }
            block.Append(w0 | (1u << 27));
            block.Append(uint32_t(portal.words[0]));
            block.Append((uint32_t(gates.size()) << 12) | uint32_t(portal.gates.size()));
            block.Append((uint32_t(geometry.size() / 3) << 12) | uint32_t(portal.geometry.size() / 3));
            gates.insert(gates.end(), portal.gates.begin(), portal.gates.end());
            geometry.insert(geometry.end(), portal.geometry.begin(), portal.geometry.end());
        }
    if (!gates.empty())
    {
        block.Begin(kGateIndices);
        for (int32_t gate : gates)
            block.Append(uint32_t(gate));
    }
    if (!geometry.empty())
    {
        block.Begin(kGateGeometry);
        for (float value : geometry)
            block.AppendFloat(value);
    }
}

void WriteLightBits(const OcclusionSceneDescription& d, BlockBuilder& block)
{
    const uint64_t count = d.objects.size();
    std::vector<uint32_t> bits(size_t((kDirectionCells * count + 31) / 32), 0u);
    for (uint64_t object = 0; object < count; ++object)
        for (uint32_t cell = 0; cell < kDirectionCells; ++cell)
        {
            const std::vector<uint8_t>& passes = d.objects[size_t(object)].lightPasses;
            if (cell < passes.size() && passes[cell] != 0)
            {
                const uint64_t bit = cell * count + object;
                bits[size_t(bit / 32)] |= 1u << (bit % 32);
            }
        }
    block.Begin(kLightData);
    for (uint32_t word : bits)
        block.Append(word);
}

// One code slot per (object, face) and direction cell: the cell's codes
// come one after another, codes per cell = objects x 6, code base = object
// x 6 + face; each face's distinct limits make its table part.
void WriteLightCodes(const OcclusionSceneDescription& d, BlockBuilder& block)
{
    const uint32_t slots = uint32_t(d.objects.size()) * 6;
    std::vector<uint16_t> table;
    std::vector<uint32_t> codes(size_t((256ull * slots * 4 + 31) / 32), 0u);
    block.Begin(kLightRecords);
    for (size_t object = 0; object < d.objects.size(); ++object)
    {
        const OcclusionSceneDescription::StaticObject& o = d.objects[object];
        for (uint32_t face = 0; face < 6; ++face)
        {
            const uint32_t codeBase = uint32_t(object) * 6 + face;
            const uint32_t tableBase = uint32_t(table.size());
            std::vector<uint16_t> values;
            for (uint32_t position = 0; position < 256; ++position)
            {
                const uint32_t cell = face * 256 + position;
                const uint16_t limit = cell < o.lightLimits.size() ? o.lightLimits[cell] : uint16_t(0x7F7F);
                auto found = std::find(values.begin(), values.end(), limit);
                if (found == values.end())
                    found = values.insert(values.end(), limit);
                const uint32_t code = uint32_t(std::min<size_t>(size_t(found - values.begin()), 15));
                const uint64_t bit = 4ull * (uint64_t(position) * slots + codeBase);
                codes[size_t(bit / 32)] |= code << (bit % 32);
            }
            values.resize(std::min<size_t>(values.size(), 16));
            values.resize(16, 0x7F7F);
            table.insert(table.end(), values.begin(), values.end());
            block.Append(codeBase);
            block.Append(tableBase);
        }
        for (float value : o.referencePoint)
            block.AppendFloat(value);
        block.Append(0);
    }
    block.Word(kCodesPerCell, slots);
    block.Begin(kLightData);
    for (uint32_t word : codes)
        block.Append(word);
    block.Begin(kLightTable);
    block.AppendBytes(table.data(), table.size() * 2);
}
} // namespace

std::vector<uint8_t> WriteOcclusionData(const OcclusionSceneDescription& d)
{
    BlockBuilder block;
    block.Word(kMagicVersion, (d.magic << 16) | (d.version & 0xFFFF));
    block.Float(kSizeThreshold, d.baseSizeThreshold);
    for (int k = 0; k < 3; ++k)
    {
        block.Float(kBoundsMin + 4 * k, d.boundsMin[k]);
        block.Float(kBoundsMax + 4 * k, d.boundsMax[k]);
    }
    uint32_t flags = 0;
    if (!d.objects.empty() && d.lightForm == OcclusionSceneDescription::kLightBits)
        flags |= 2;
    if (!d.objects.empty() && d.lightForm == OcclusionSceneDescription::kLightCodes)
        flags |= 1;
    block.Word(kFlags, flags);

    block.Word(kObjectCount, uint32_t(d.objects.size()));
    if (!d.objects.empty())
    {
        block.Begin(kObjectBoxes);
        for (const OcclusionSceneDescription::StaticObject& o : d.objects)
        {
            for (float value : o.boxMin)
                block.AppendFloat(value);
            for (float value : o.boxMax)
                block.AppendFloat(value);
        }
        if (d.distanceRecords)
        {
            block.Begin(kObjectDistances);
            for (const OcclusionSceneDescription::StaticObject& o : d.objects)
            {
                for (float value : o.rangeMin)
                    block.AppendFloat(value);
                block.AppendFloat(o.nearestSquared);
                for (float value : o.rangeMax)
                    block.AppendFloat(value);
                block.AppendFloat(o.farthestSquared);
            }
        }
    }
    if (!d.userIds)
        block.Word(kNoUserIds, 1);
    else if (!d.objects.empty())
    {
        block.Begin(kUserIds);
        for (const OcclusionSceneDescription::StaticObject& o : d.objects)
            block.Append(uint32_t(o.userId));
    }

    block.Word(kPortalCount, uint32_t(d.portalUserIds.size()));
    if (!d.portalUserIds.empty())
    {
        block.Begin(kPortalUserIds);
        for (int32_t id : d.portalUserIds)
            block.Append(uint32_t(id));
    }
    WriteClusters(d, block);
    if ((flags & 2) != 0)
        WriteLightBits(d, block);
    else if ((flags & 1) != 0)
        WriteLightCodes(d, block);

    std::vector<uint8_t> bytes = block.Finish();
    if (d.otherByteOrder)
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            std::reverse(bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + 4));
    return bytes;
}

std::vector<uint8_t> WriteOcclusionGameData(const char* variant)
{
    const std::string name = variant != nullptr ? variant : "";
    if (name != "v18" && name != "v18-swapped" && name != "v17")
        return {};
    OcclusionSceneDescription d;
    d.version = name == "v17" ? 17 : 18;
    d.otherByteOrder = name == "v18-swapped";
    OcclusionSceneDescription::StaticObject cube;
    for (int k = 0; k < 3; ++k)
    {
        cube.boxMin[k] = -0.5f;
        cube.boxMax[k] = 0.5f;
    }
    cube.userId = 0;
    d.objects.push_back(cube);
    d.portalUserIds.push_back(1);
    return WriteOcclusionData(d);
}
