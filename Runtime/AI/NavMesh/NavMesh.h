#pragma once

// The in-memory tile set of the navigation mesh: a growable pool of tiles
// (each one validated blob of polygons, vertices, detail meshes and a BV
// tree, placed by its surface's rotation and position), the surfaces that
// group tiles with a tile lookup by coordinates, one global pool of polygon
// links, and a pool of off-mesh link records. Everything is addressed by
// salted 64-bit references; a reference whose salt no longer matches is
// refused. Adding a tile links it inside, across its borders to the tiles of
// its surface, and to the off-mesh links over it; removing it takes those
// links away both ways.
//
// Threading: no lock is taken. Tiles, links and off-mesh links change only on
// the main thread, outside the crowd's job phases; queries on other threads
// only read and must not overlap with a change.
// Ownership: the tile set owns its pools, its surfaces and the blobs added
// with kNavMeshTileOwnsData (freed under the AI label); other blobs stay the
// caller's and are handed back by RemoveTile.

#include "Runtime/AI/NavMesh/NavMeshTypes.h"

namespace orvex
{
class PolygonQueryCallback
{
public:
    virtual ~PolygonQueryCallback() = default;
    // Up to 32 polygons of one tile.
    virtual void Process(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys,
                         int count) = 0;
};

struct OffMeshLinkParams
{
    Vector3f startPoint;
    Vector3f endPoint;
    Vector3f up = Vector3f(0.0f, 1.0f, 0.0f);
    float width = 0.0f;
    float costOverride = -1.0f;
    uint8_t bidirectional = 1;
    uint32_t flags = 1;
    uint8_t area = 0;
    uint16_t linkType = 0;
    void* owner = nullptr;
    int32_t agentTypeID = 0;
};

struct OffMeshLinkEnd
{
    Vector3f pos;
    Vector3f segA;
    Vector3f segB;
    NavMeshPolyRef connectedRef;
};

struct OffMeshLinkRecord
{
    int32_t agentTypeID;
    MinMaxAABB bounds;
    OffMeshLinkEnd ends[2];
    Vector3f axis;
    Vector3f up;
    Vector3f forward;
    float width;
    float costOverride;
    uint8_t bidirectional;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    void* owner;
    int32_t linkHead;
    uint32_t salt;
    int32_t next;
};

class NavMesh
{
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Surfaces.
    SurfaceRecord* GetOrCreateSurface(int32_t surfaceId);
    const SurfaceRecord* GetSurface(int32_t surfaceId) const;
    // The settings the surface was added with; null for an unknown surface.
    const NavMeshBuildSettings* GetSurfaceBuildSettings(int32_t surfaceId) const;
    int32_t AddSurface(int expectedTileCount, const NavMeshBuildSettings& settings, const Vector3f& position,
                       const Quaternionf& rotation);
    void SetSurfaceSettings(int32_t surfaceId, const NavMeshBuildSettings& settings);
    NavMeshStatus GetSurfaceTransform(int32_t surfaceId, Vector3f& position, Quaternionf& rotation) const;
    bool RemoveSurface(int32_t surfaceId);
    int GetSurfaceCount() const { return int(m_Surfaces.size()); }
    const SurfaceRecord& GetSurfaceAt(int i) const { return m_Surfaces[i]; }

    // Tiles. The blob must be 4-byte aligned; every content field is checked
    // before any link is built.
    NavMeshStatus AddTile(uint8_t* data, int32_t dataSize, uint32_t flags, int32_t surfaceId, NavMeshPolyRef* outRef);
    NavMeshStatus RemoveTile(NavMeshPolyRef ref, int32_t surfaceId, uint8_t** outData, int32_t* outDataSize);

    // Accessors.
    const NavMeshTile* GetTileByRef(NavMeshPolyRef ref) const;
    NavMeshStatus ResolvePolyRef(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const;
    void ResolvePolyRefUnchecked(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const;
    bool IsRefValid(NavMeshPolyRef ref) const;
    NavMeshPolyRef GetTileRef(const NavMeshTile* tile) const;
    const OffMeshLinkRecord* GetOffMeshLinkByRef(NavMeshPolyRef ref) const;
    const NavMeshPolyLink* GetFirstLink(NavMeshPolyRef ref) const;
    const NavMeshPolyLink* GetLink(int32_t index) const { return index < 0 ? nullptr : &m_Links[index]; }
    const NavMeshPolyLink* GetNextLink(const NavMeshPolyLink* link) const { return GetLink(link->next); }
    const OffMeshLinkRecord* GetFirstOffMeshLink() const;
    const OffMeshLinkRecord* GetNextOffMeshLink(const OffMeshLinkRecord* record) const;
    uint32_t GetRefFlags(NavMeshPolyRef ref) const;
    uint8_t GetRefArea(NavMeshPolyRef ref) const;
    void GetRefFlagsAndArea(NavMeshPolyRef ref, uint32_t* flags, uint8_t* area) const;
    int GetPolyGeometry(NavMeshPolyRef ref, Vector3f* verts, NavMeshPolyRef* neighbours,
                        int maxNeighboursPerEdge) const;
    int GetTileCapacity() const { return m_TileCapacity; }
    const NavMeshTile* GetTile(int index) const { return &m_Tiles[index]; }
    int GetLinkCapacity() const { return m_LinkCapacity; }
    int GetOffMeshLinkCapacity() const { return m_OffMeshLinkCapacity; }
    uint32_t GetChangeCounter() const { return m_ChangeCounter; }

    // Spatial collection (the spatial queries' file).
    void CollectPolygonsInBox(int32_t agentTypeID, const Vector3f& centre, const Vector3f& extents,
                              PolygonQueryCallback& callback) const;
    void CollectPolygonsInTile(const NavMeshTile* tile, const Vector3f& localCentre, const Vector3f& localExtents,
                               PolygonQueryCallback& callback) const;
    NavMeshPolyRef FindNearestPolygonUnfiltered(int32_t agentTypeID, const Vector3f& centre, const Vector3f& extents,
                                                Vector3f* outPoint) const;

    // Off-mesh links.
    NavMeshPolyRef AddOffMeshLink(const OffMeshLinkParams& params, float radius, float height);
    void AttachOffMeshLink(int32_t index, float radius, float height);
    void DetachOffMeshLink(int32_t index);
    NavMeshStatus RemoveOffMeshLink(NavMeshPolyRef ref);
    void DetachOffMeshLinksFromTile(NavMeshPolyRef tileRef);
    void ConnectOffMeshLinksToTile(const NavMeshTile* tile);
    NavMeshStatus SetOffMeshLinkCostOverride(NavMeshPolyRef ref, float cost);
    NavMeshStatus SetOffMeshLinkFlags(NavMeshPolyRef ref, uint32_t flags);
    NavMeshStatus GetOffMeshLinkOwner(NavMeshPolyRef ref, void** owner) const;
    NavMeshStatus SetOffMeshLinkOwner(NavMeshPolyRef ref, void* owner);
    NavMeshStatus GetOffMeshLinkEnds(NavMeshPolyRef previous, NavMeshPolyRef link, Vector3f& start,
                                     Vector3f& end) const;
    NavMeshStatus GetOffMeshLinkTraversePoints(NavMeshPolyRef previous, NavMeshPolyRef link, NavMeshPolyRef next,
                                               const Vector3f& agentPos, Vector3f& start, Vector3f& end) const;
    // Removes the owner's first link to target; false when there was none.
    bool RemoveLinkTo(NavMeshPolyRef owner, NavMeshPolyRef target);
    // For tests: the change counter as it stands.
    void SetChangeCounterForTest(uint32_t value) { m_ChangeCounter = value; }

    // Linking (the linking file).
    void LinkTileInterior(NavMeshTile* tile);
    void LinkTileBorder(NavMeshTile* tile, const NavMeshTile* neighbour, int side, float climb);
    void UnlinkTile(NavMeshTile* tile);
    NavMeshStatus GetEdgeDetailPoints(const NavMeshTile* tile, int polyIndex, int edgeIndex, Vector3f* points,
                                      int& count, int maxPoints) const;
    int FindBorderNeighbours(const Vector3f* profile, int profileCount, const NavMeshTile* neighbour, int side,
                             float* intervals, NavMeshPolyRef* refs, int maxResults, float climb) const;

private:
    int32_t AllocLink();
    void FreeLink(int32_t index);
    int32_t AllocTileSlot();
    int32_t AllocOffMeshLink();
    void BumpChangeCounter();
    int32_t* LinkHeadOf(NavMeshPolyRef ref);
    OffMeshLinkRecord* MutableOffMeshLink(NavMeshPolyRef ref);
    void AddLink(int32_t* head, NavMeshPolyRef target, uint8_t edge, uint8_t side, uint8_t spanMin, uint8_t spanMax);
    SurfaceRecord* FindSurface(int32_t surfaceId);
    size_t SurfaceLowerBound(int32_t surfaceId) const;

    dynamic_array<SurfaceRecord> m_Surfaces;
    int32_t m_FreeTileHead;
    int32_t m_TileCapacity;
    NavMeshTile* m_Tiles;
    int32_t m_FreeLinkHead;
    int32_t m_LinkCapacity;
    NavMeshPolyLink* m_Links;
    int32_t m_FreeOffMeshLinkHead;
    int32_t m_OffMeshLinkCapacity;
    OffMeshLinkRecord* m_OffMeshLinks;
    int32_t m_ActiveOffMeshLinkHead;
    uint32_t m_ChangeCounter;
};

// The three corners (tile-local) of detail triangle `tri` of polygon
// `polyIndex`.
void GetDetailTriangle(const NavMeshTile* tile, uint32_t polyIndex, int tri, Vector3f out[3]);

// A read-only view of a blob that is not added to the tile set (carving
// reads its source tiles so): the header and the six section pointers, after
// the checks AddTile makes, the length included. False, with a null header,
// for a blob AddTile would refuse.
bool InitTileViewFromData(NavMeshTile& view, const uint8_t* data, int32_t dataSize);

// Byte order of a tile header: accepts the native or the byte-reversed
// (magic, version) pair, reverses all eighteen fields and answers true.
bool NavMeshHeaderSwapEndian(NavMeshDataHeader& header);
// Byte order of the sections of a blob whose header is already native.
bool NavMeshDataSwapEndian(uint8_t* data, int32_t dataSize);
// The blob size the header's counts describe (64-bit, so counts cannot wrap);
// -1 for a negative count.
int64_t NavMeshDataSize(const NavMeshDataHeader& header);
} // namespace orvex
