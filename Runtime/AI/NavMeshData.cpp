/*
 * Streams the navigation data asset and its element types, and rewrites its tile list after a
 * partial rebuild. The same Transfer templates read and write, so the order of their calls is the
 * stored layout; repairs to what was read sit behind compile-time reading checks. Reading ends
 * with RefuseUnusableGrid, so later code finds either a usable tile grid or no tiles. UpdateTiles
 * moves blobs instead of copying them, because the navigation manager recognises a loaded tile by
 * the address of its blob.
 */
#include "Runtime/AI/NavMeshData.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshTransfer.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

using orvex::NavMeshDataHeader;

namespace
{
// The fewest stored bytes of each list element: what a forged count is
// checked against.
constexpr size_t kStoredTileBytes = 4 + 16;
// The position's three floats take 12 bytes, the terrain reference the other 12.
constexpr size_t kStoredHeightmapBytes = 12 + 12;
// Three list counts of 4 bytes each, plus the bounds as two vectors of 12: an element whose lists
// are all empty.
constexpr size_t kStoredHeightMeshBytes = 4 + 4 + 24 + 4;
constexpr size_t kStoredBVNodeBytes = 32;
// Two points of 12 bytes, the radius of 4, the type of 2 and two single bytes make 32.
constexpr size_t kStoredLinkBytes = 32;

// A blob of a byte-swapped stream in native order: header, then sections.
void ConvertSwappedBlob(dynamic_array<uint8_t>& data)
{
    // The size is tested first, so a blob too short for a header is never read as one.
    if (data.size() < sizeof(NavMeshDataHeader) ||
        !orvex::NavMeshHeaderSwapEndian(*reinterpret_cast<NavMeshDataHeader*>(data.data())))
        ORVEX_ERROR("!NavMeshHeaderSwapEndian (&data[0])");
    if (!orvex::NavMeshDataSwapEndian(data.data(), int32_t(data.size())))
        ORVEX_ERROR("!NavMeshDataSwapEndian (&data[0], data.size ())");
}

// Tiles lie on a grid of tileSize cells of cellSize each: without a positive
// whole tile size and a positive finite cell size there is no grid to find
// them on (the tile walk's coordinates would be infinities). Such data keeps
// no tiles, and the two sizes their defaults.
void RefuseUnusableGrid(NavMeshData& data, const char* path)
{
    orvex::NavMeshBuildSettings settings = data.GetNavMeshBuildSettings();
    // The finite test also turns away NaN. With the default sizes, 256 cells of 1/6, a tile is
    // about 42.7 units wide.
    if (settings.tileSize > 0 && std::isfinite(settings.cellSize) && settings.cellSize > 0.0f)
        return;
    ORVEX_ERROR("The NavMeshData '%s' in '%s' has a tile size of %d and a cell size of %g, which make no tile grid: "
                "its %u tiles are not used",
                data.GetName(), path != nullptr ? path : "", settings.tileSize, double(settings.cellSize),
                unsigned(data.GetNavMeshTiles().size()));
    data.GetNavMeshTiles().clear_dealloc();
    const orvex::NavMeshBuildSettings defaults;
    // Only the two grid sizes are reset; the agent's values stay as they were read.
    settings.tileSize = defaults.tileSize;
    settings.cellSize = defaults.cellSize;
    data.SetNavMeshBuildSettings(settings);
}
} // namespace

template<class TransferFunction>
void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_MeshData, "m_MeshData");
    // The blob can have any byte count, so the stream is aligned again before the hash.
    transfer.Align();
    // The stream sees the blob as plain bytes and cannot swap the numbers inside it, so they are
    // converted here, on reading only.
    if constexpr (TransferFunction::IsReading())
        if (transfer.HasFlag(kTransferSwapBytes) && !m_MeshData.empty())
            ConvertSwappedBlob(m_MeshData);
    transfer.Transfer(m_Hash, "m_Hash");
}

template<class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(terrainData, "terrainData");
}

template<class TransferFunction>
void HeightMeshBVNode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min");
    transfer.Transfer(max, "max");
    transfer.Transfer(i, "i");
    transfer.Transfer(n, "n");
}

template<class TransferFunction>
void HeightMeshData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_Indices, "m_Indices");
    // The bounds are stored before the nodes, although the struct declares them after; changing
    // the order here would change the format.
    transfer.Transfer(m_Bounds, "m_Bounds");
    TransferNavList(transfer, m_Nodes, "m_Nodes", kStoredBVNodeBytes);
}

template<class TransferFunction>
void AutoOffMeshLinkData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_Radius, "m_Radius");
    // A 2-byte value and two single bytes fill 4 bytes together, so no alignment is needed between
    // them.
    transfer.Transfer(m_LinkType, "m_LinkType");
    transfer.Transfer(m_Area, "m_Area");
    transfer.Transfer(m_LinkDirection, "m_LinkDirection");
}

template<class TransferFunction>
void NavMeshParams::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(walkableHeight, "walkableHeight");
    transfer.Transfer(walkableRadius, "walkableRadius");
    transfer.Transfer(walkableClimb, "walkableClimb");
    transfer.Transfer(cellSize, "cellSize");
}

ORVEX_IMPLEMENT_UNLISTED_CLASS(NavMeshData, 238)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshData)
INSTANTIATE_TEMPLATE_TRANSFER(NavMeshParams)

NavMeshData::NavMeshData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_NavMeshTiles(kMemAI), m_Heightmaps(kMemDynamicArray), m_HeightMeshes(kMemAI),
      m_OffMeshLinks(kMemAI), m_SourceBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)),
      m_Rotation(0.0f, 0.0f, 0.0f, 1.0f), m_Position(0.0f, 0.0f, 0.0f), m_AgentTypeID(0)
{
}

NavMeshData::~NavMeshData() = default;

void NavMeshData::CleanupBeforeDestroy()
{
    // The manager may already be gone. While it exists, its tiles point into this asset's blobs,
    // so they leave the mesh before the base class cleans up.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveAllInstancesOf(this);
    Super::CleanupBeforeDestroy();
}

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferNavList(transfer, m_NavMeshTiles, "m_NavMeshTiles", kStoredTileBytes);
    transfer.Transfer(m_NavMeshBuildSettings, "m_NavMeshBuildSettings");
    TransferNavList(transfer, m_Heightmaps, "m_Heightmaps", kStoredHeightmapBytes);
    TransferNavList(transfer, m_HeightMeshes, "m_HeightMeshes", kStoredHeightMeshBytes);
    TransferNavList(transfer, m_OffMeshLinks, "m_OffMeshLinks", kStoredLinkBytes);
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.IsOldVersion(1))
        {
            NavMeshParams params;
            // The record starts from the settings just read, so a value that the transfer leaves
            // alone is copied back unchanged.
            params.walkableHeight = m_NavMeshBuildSettings.agentHeight;
            params.walkableRadius = m_NavMeshBuildSettings.agentRadius;
            params.walkableClimb = m_NavMeshBuildSettings.agentClimb;
            params.cellSize = m_NavMeshBuildSettings.cellSize;
            transfer.Transfer(params, "m_NavMeshParams");
            m_NavMeshBuildSettings.agentHeight = params.walkableHeight;
            m_NavMeshBuildSettings.agentRadius = params.walkableRadius;
            m_NavMeshBuildSettings.agentClimb = params.walkableClimb;
            m_NavMeshBuildSettings.cellSize = params.cellSize;
        }
    }
    // This check comes after the version-1 step, which can still change the cell size.
    if constexpr (TransferFunction::IsReading())
        RefuseUnusableGrid(*this, transfer.GetCachedReader().GetPathName());
}

void NavMeshData::UpdateTiles(const dynamic_array<int32_t>& removeIndices, dynamic_array<NavMeshTileData>& newTiles,
                              dynamic_array<int32_t>& addedIndices)
{
    addedIndices.clear_dealloc();
    // The old entries are moved aside, which frees the member list to be refilled from the front
    // while the blobs keep their addresses.
    dynamic_array<NavMeshTileData> scratch(kMemTempAlloc);
    scratch.resize_initialized(m_NavMeshTiles.size());
    for (uint32_t i = 0; i < m_NavMeshTiles.size(); ++i)
        scratch[i] = std::move(m_NavMeshTiles[i]);
    for (int32_t index : removeIndices)
    {
        if (index < 0 || uint32_t(index) >= scratch.size())
            continue;
        scratch[uint32_t(index)].m_Hash = Hash128();
        // An empty blob is the mark for a dropped tile: the loop over the scratch list passes over
        // it, just as it does over entries that were empty before.
        scratch[uint32_t(index)].m_MeshData.clear_dealloc();
    }
    // Only a first estimate: 5 tiles, 2 removed and 1 new give 4. Entries that were already empty
    // make the real count smaller and ignored indices make it larger, so the placing step grows
    // the list and the last resize trims it. The sum is signed, so that more removals than tiles
    // cannot wrap around.
    const int64_t finalCount =
        int64_t(m_NavMeshTiles.size()) + int64_t(newTiles.size()) - int64_t(removeIndices.size());
    m_NavMeshTiles.resize_initialized(uint32_t(finalCount > 0 ? finalCount : 0));
    uint32_t d = 0;
    auto place = [&](NavMeshTileData& tile)
    {
        if (d >= m_NavMeshTiles.size())
            m_NavMeshTiles.resize_initialized(d + 1);
        m_NavMeshTiles[d++] = std::move(tile);
    };
    for (NavMeshTileData& tile : scratch)
        if (!tile.m_MeshData.empty())
            place(tile);
    for (NavMeshTileData& tile : newTiles)
    {
        // The position is noted before placing advances it. With tiles A to E, indices 1 and 3
        // removed and X new, the list becomes A, C, E, X and the added index is 3.
        addedIndices.push_back(int32_t(d));
        place(tile);
    }
    m_NavMeshTiles.resize_initialized(d);
    newTiles.clear_dealloc();
}
