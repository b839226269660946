#pragma once

// The navigation data asset of one agent type: the tile blobs the tile set
// loads, the build settings the tiles were built with, exact-height data
// (terrains whose heightmaps give the ground height, and height meshes) and
// the automatically generated off-mesh links. It arrives with a scene, whose
// NavMeshSettings references it, or is created empty by a script and filled
// by the run-time builder; the navigation manager adds its tiles at the
// data's position and rotation, read when the data is added.
//
// Stored as version 2 after the NamedObject part: "m_NavMeshTiles",
// "m_NavMeshBuildSettings", "m_Heightmaps", "m_HeightMeshes",
// "m_OffMeshLinks". Byte-swapped reads convert every non-empty tile blob to
// native order (header, then sections; a failing step is logged and reading
// goes on: the tile set refuses a bad blob when it is added). A converting
// read of version-1 data takes "m_NavMeshParams" into the agent height,
// radius, climb and cell size of the settings. Every stored count is checked
// against the bytes left before anything is sized, so a forged count never
// allocates more than a small multiple of the data; tile blobs are checked
// by the tile set and height meshes by the height query when they are used.
//
// Threading: main thread. Ownership: the asset owns its tiles and arrays;
// the navigation manager's instances point into its blobs without owning
// them and are removed before the asset goes (CleanupBeforeDestroy).
//
// Persistent id 238.

#include <cstdint>

#include "Runtime/AI/NavMeshBuildSettings.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

struct NavMeshTileData
{
    NavMeshTileData() : m_MeshData(kMemDynamicArray) {}
    // One tile blob, empty for an unused entry.
    dynamic_array<uint8_t> m_MeshData;
    // What the tile was built from.
    Hash128 m_Hash;

    static const char* GetTypeString() { return "NavMeshTileData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct HeightmapData
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    PPtr<Object> terrainData;

    static const char* GetTypeString() { return "HeightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A box of the height mesh's tree, stored depth first: i >= 0 is a leaf of
// the n triangles from triangle i; i < 0 an inner node whose subtree spans
// -i nodes.
struct HeightMeshBVNode
{
    Vector3f min = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f max = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t i = 0;
    int32_t n = 0;

    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct HeightMeshData
{
    HeightMeshData() : m_Vertices(kMemDynamicArray), m_Indices(kMemDynamicArray), m_Nodes(kMemDynamicArray) {}
    dynamic_array<Vector3f> m_Vertices;
    // Three per triangle, into m_Vertices.
    dynamic_array<int32_t> m_Indices;
    dynamic_array<HeightMeshBVNode> m_Nodes;
    AABB m_Bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

    static const char* GetTypeString() { return "HeightMeshData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct AutoOffMeshLinkData
{
    Vector3f m_Start = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_End = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Radius = 0.0f;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    uint8_t m_LinkDirection = 0;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class NavMeshData : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    NavMeshData(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshData() override;

    ORVEX_DECLARE_CLASS(NavMeshData, NamedObject)

    // Removes every navmesh instance and scene entry made from this data
    // (when the navigation manager exists).
    void CleanupBeforeDestroy() override;

    const orvex::NavMeshBuildSettings& GetNavMeshBuildSettings() const { return m_NavMeshBuildSettings; }
    void SetNavMeshBuildSettings(const orvex::NavMeshBuildSettings& settings) { m_NavMeshBuildSettings = settings; }

    const dynamic_array<NavMeshTileData>& GetNavMeshTiles() const { return m_NavMeshTiles; }
    dynamic_array<NavMeshTileData>& GetNavMeshTiles() { return m_NavMeshTiles; }
    const dynamic_array<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    dynamic_array<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    const dynamic_array<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    dynamic_array<HeightMeshData>& GetHeightMeshes() { return m_HeightMeshes; }
    const dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }
    dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() { return m_OffMeshLinks; }

    // Plain stores: instances already added keep their placement.
    const AABB& GetSourceBounds() const { return m_SourceBounds; }
    void SetSourceBounds(const AABB& bounds) { m_SourceBounds = bounds; }
    const Vector3f& GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    const Quaternionf& GetRotation() const { return m_Rotation; }
    void SetRotation(const Quaternionf& rotation) { m_Rotation = rotation; }
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t agentTypeID) { m_AgentTypeID = agentTypeID; }

    // Drops the tiles at the distinct, in-range `removeIndices` and every
    // tile with an empty blob, keeping the survivors' order, appends
    // `newTiles` (emptied) and lists where they went in `addedIndices`.
    void UpdateTiles(const dynamic_array<int32_t>& removeIndices, dynamic_array<NavMeshTileData>& newTiles,
                     dynamic_array<int32_t>& addedIndices);

private:
    orvex::NavMeshBuildSettings m_NavMeshBuildSettings;
    dynamic_array<NavMeshTileData> m_NavMeshTiles;
    dynamic_array<HeightmapData> m_Heightmaps;
    dynamic_array<HeightMeshData> m_HeightMeshes;
    dynamic_array<AutoOffMeshLinkData> m_OffMeshLinks;
    AABB m_SourceBounds;
    Quaternionf m_Rotation;
    Vector3f m_Position;
    int32_t m_AgentTypeID;
};

// The agent's build settings of version-1 data.
struct NavMeshParams
{
    float walkableHeight = 0.0f;
    float walkableRadius = 0.0f;
    float walkableClimb = 0.0f;
    float cellSize = 0.0f;

    static const char* GetTypeString() { return "NavMeshParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
