/*
 * Keeps the slots of the navigation tile set: tiles, polygon links and off-mesh link records live
 * in growable arrays whose free entries are chained by index. AddTile checks a blob, takes a slot,
 * enters it in its surface's coordinate lookup, copies the surface's placement into the tile and
 * then has it linked; RemoveTile undoes this and changes the slot's salt, so that references
 * handed out earlier no longer match. The accessors decode a reference into slot, salt and polygon
 * index and compare these with the slot before reading from it. Growing an array may move it, so
 * code holds indices across an allocation and takes pointers only afterwards. The last functions
 * reverse the byte order of a blob, header and sections separately.
 */
#include "Runtime/AI/NavMesh/NavMesh.h"

#include <cstring>
#include <limits>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/Intersection.h"

namespace orvex
{
namespace
{
const size_t kPoolAlignment = 16;

// Grows a pool array to twice its capacity (4 from empty), chaining the new
// entries into the free list in ascending order. False when the memory
// cannot be had; the pool stays as it was.
// `limit` is the most entries whose indices fit their reference field.
template<class T, class Init>
bool GrowPool(T*& entries, int32_t& capacity, int32_t& freeHead, int64_t limit, Init init)
{
    // Call this only with an empty free list, since the old head is overwritten at the end. From
    // capacity 4 the pool grows to 8: entries 4, 5 and 6 point to 5, 6 and 7, entry 7 holds -1,
    // and the head becomes 4.
    const int64_t grown = capacity == 0 ? 4 : int64_t(capacity) * 2;
    // Capacities are powers of two, so a limit that is not one stops the pool early: with
    // 0xFFFFFFF the last size reached is 2^27, because 2^28 is one above the limit.
    if (grown > limit)
        return false;
    // The block may move, so pointers and references into the pool from before this call must not
    // be used after it.
    void* block = ORVEX_REALLOC_ALIGNED_NULL(kMemAI, entries, size_t(grown) * sizeof(T), kPoolAlignment);
    if (block == nullptr)
        return false;
    entries = static_cast<T*>(block);
    for (int32_t i = capacity; i < int32_t(grown); ++i)
    {
        // The new part of the block holds no defined values; every field that init does not set
        // starts as zero.
        std::memset(static_cast<void*>(&entries[i]), 0, sizeof(T));
        init(entries[i], i + 1 < int32_t(grown) ? i + 1 : -1);
    }
    freeHead = capacity;
    capacity = int32_t(grown);
    return true;
}

// Salts run from 1 to 0xFFFF and round again: 0xFFFF + 1 is masked to 0, which is replaced by 1,
// so no slot comes back with salt 0.
uint32_t NextSalt(uint32_t salt)
{
    const uint32_t next = (salt + 1) & 0xFFFF;
    return next == 0 ? 1 : next;
}

// Moves each byte to its mirrored place: 0x11223344 gives 0x11 | 0x2200 | 0x330000 | 0x44000000 =
// 0x44332211. Applied twice it restores the value.
uint32_t SwapBytes(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Copies through a local, so p needs no alignment and may point at a field of any type, floats
// included.
void Swap32(void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = SwapBytes(v);
    std::memcpy(p, &v, 4);
}

void Swap16(void* p)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    const uint8_t t = b[0];
    b[0] = b[1];
    b[1] = t;
}

// The content checks of a blob whose sizes already match its header.
bool TileContentsValid(const NavMeshDataHeader& h, const NavMeshPoly* polys, const NavMeshPolyDetail* details,
                       const NavMeshDetailTri* tris, const NavMeshBVNode* nodes)
{
    // A neighbour code is a polygon index + 1 below 0x8000: polygon 0x7FFF
    // and beyond could not be named.
    if (h.polyCount >= 0x7FFF)
        return false;
    if (h.polyCount > 0 && h.detailMeshCount < h.polyCount)
        return false; // every polygon reads its detail mesh
    // Later code indexes vertices, neighbours, detail meshes and tree nodes without testing them
    // again, so each index stored in the blob has to be proved in range here.
    for (int32_t i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& p = polys[i];
        if (p.vertexCount < 3 || p.vertexCount > kNavMeshVertsPerPoly)
            return false;
        for (int j = 0; j < p.vertexCount; ++j)
        {
            if (p.verts[j] >= h.vertCount)
                return false;
            // A code without the external flag may be 0 or up to polyCount: with 10 polygons, 10
            // names polygon 9 and 11 is refused. With the flag set, bits 8 to 14 must be clear.
            const uint16_t n = p.neis[j];
            const bool border = (n & kNavMeshExternalLink) != 0;
            if (border ? (n & 0x7F00) != 0 : n > h.polyCount)
                return false;
        }
        const NavMeshPolyDetail& d = details[i];
        // The sums are taken in 64 bits. In 32 bits a first index of 0xFFFFFFFF plus a count of 1
        // would wrap to 0 and pass.
        if (uint64_t(d.firstDetailVert) + d.vertexCount > uint64_t(h.detailVertCount) ||
            uint64_t(d.firstDetailTri) + d.detailTriCount > uint64_t(h.detailTriCount))
            return false;
        // Corner indices count the polygon's own vertices first and its detail vertices after
        // them. With 5 and 2 of these, 0 to 6 are valid; GetDetailTriangle relies on this split.
        const uint32_t limit = uint32_t(p.vertexCount) + d.vertexCount;
        for (uint32_t t = 0; t < d.detailTriCount; ++t)
        {
            const NavMeshDetailTri& tri = tris[d.firstDetailTri + t];
            if (tri.v[0] >= limit || tri.v[1] >= limit || tri.v[2] >= limit)
                return false;
        }
    }
    for (int32_t i = 0; i < h.bvNodeCount; ++i)
    {
        // A value from 0 up is a polygon index. A negative one is a step forward whose size,
        // counted from node i, may reach the end of the array but not pass it: with 7 nodes, node
        // 3 may hold -4 but not -5. The 64-bit negation also handles the smallest int32, which has
        // no positive counterpart.
        const int32_t v = nodes[i].i;
        if (v >= 0 ? v >= h.polyCount : -int64_t(v) > int64_t(h.bvNodeCount) - i)
            return false;
    }
    return true;
}
} // namespace

// Adds the header and six arrays, in the order in which they lie in the blob. For 4 vertices, 1
// polygon, 1 detail mesh and 2 detail triangles that is the header plus 48 + 32 + 12 + 16 = 108
// bytes.
int64_t NavMeshDataSize(const NavMeshDataHeader& h)
{
    const int32_t counts[] = {h.vertCount,       h.polyCount,      h.detailMeshCount,
                              h.detailVertCount, h.detailTriCount, h.bvNodeCount};
    // Bytes per element, in the order of counts. CheckTileData and NavMeshDataSwapEndian step
    // through the blob with the same strides, so a changed record size has to be changed in all
    // three.
    const int64_t sizes[] = {12, 32, 12, 12, 8, 16};
    int64_t total = sizeof(NavMeshDataHeader);
    for (int i = 0; i < 6; ++i)
    {
        if (counts[i] < 0)
            return -1;
        total += int64_t(counts[i]) * sizes[i];
    }
    return total;
}

// Undoes LocalToWorld in reverse order: the position comes off first, then the conjugate, which is
// the inverse of a unit quaternion, turns the point back. Without a tile or a placement, both
// spaces are the same.
Vector3f NavMeshTile::WorldToLocal(const NavMeshTile* tile, const Vector3f& point)
{
    if (tile == nullptr || !tile->hasPlacement)
        return point;
    return RotateVectorByQuat(Conjugate(tile->rotation), point - tile->position);
}

Vector3f NavMeshTile::LocalToWorld(const NavMeshTile* tile, const Vector3f& point)
{
    if (tile == nullptr || !tile->hasPlacement)
        return point;
    return RotateVectorByQuat(tile->rotation, point) + tile->position;
}

// A direction has no place, so only the rotation applies; adding the position as for a point would
// bend it.
Vector3f NavMeshTile::RotateToWorld(const NavMeshTile* tile, const Vector3f& direction)
{
    if (tile == nullptr || !tile->hasPlacement)
        return direction;
    return RotateVectorByQuat(tile->rotation, direction);
}

// Binary search for the first entry not below (x, y), ordered by x and then by y; gives the end
// when all entries are smaller. Insertions happen at exactly this place, which is what keeps the
// array sorted.
TileLookupEntry* TileLookup::LowerBound(int32_t x, int32_t y) const
{
    TileLookupEntry* first = const_cast<TileLookupEntry*>(m_Entries.data());
    size_t count = m_Entries.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        TileLookupEntry* mid = first + half;
        if (mid->x < x || (mid->x == x && mid->y < y))
        {
            first = mid + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

// A new entry starts with tile index 0, which is also the number of a real slot, so the caller
// must assign the index at once, as AddTile does. The reference holds only until the lookup next
// changes.
int32_t& TileLookup::FindOrInsert(int32_t x, int32_t y)
{
    TileLookupEntry* at = LowerBound(x, y);
    if (at != m_Entries.end() && at->x == x && at->y == y)
        return at->tileIndex;
    // The position is kept as an index because the insertion may move the array and leave `at`
    // pointing into the old one.
    const size_t index = size_t(at - m_Entries.begin());
    m_Entries.insert(at, TileLookupEntry{x, y, 0});
    return m_Entries[index].tileIndex;
}

// Gives -1 for a missing entry, as 0 is a valid slot.
int32_t TileLookup::Find(int32_t x, int32_t y) const
{
    const TileLookupEntry* at = LowerBound(x, y);
    if (at != m_Entries.end() && at->x == x && at->y == y)
        return at->tileIndex;
    return -1;
}

bool TileLookup::Erase(int32_t x, int32_t y)
{
    TileLookupEntry* at = LowerBound(x, y);
    if (at == m_Entries.end() || at->x != x || at->y != y)
        return false;
    m_Entries.erase(at);
    return true;
}

// All list heads start at -1, meaning empty, so the first allocation from each pool makes it grow
// from nothing to 4 entries.
NavMesh::NavMesh()
    : m_Surfaces(kMemAI), m_FreeTileHead(-1), m_TileCapacity(0), m_Tiles(nullptr), m_FreeLinkHead(-1),
      m_LinkCapacity(0), m_Links(nullptr), m_FreeOffMeshLinkHead(-1), m_OffMeshLinkCapacity(0), m_OffMeshLinks(nullptr),
      m_ActiveOffMeshLinkHead(-1), m_ChangeCounter(1)
{
}

NavMesh::~NavMesh()
{
    for (int32_t i = 0; i < m_TileCapacity; ++i)
    {
        // A null header marks a free slot, which has neither a blob nor link heads to release.
        NavMeshTile& tile = m_Tiles[i];
        if (tile.header == nullptr)
            continue;
        if (tile.tileFlags & kNavMeshTileOwnsData)
            ORVEX_FREE(kMemAI, tile.data);
        ORVEX_FREE(kMemAI, tile.linkHead);
    }
    // The pools go last: the loop above still reads the tile array.
    ORVEX_FREE(kMemAI, m_OffMeshLinks);
    ORVEX_FREE(kMemAI, m_Links);
    ORVEX_FREE(kMemAI, m_Tiles);
}

SurfaceRecord* NavMesh::FindSurface(int32_t surfaceId)
{
    return const_cast<SurfaceRecord*>(GetSurface(surfaceId));
}

// The surfaces are kept sorted by id. The result is where the id is or would be inserted, and
// equals the size when every id is smaller, so callers test the bound before comparing.
size_t NavMesh::SurfaceLowerBound(int32_t surfaceId) const
{
    size_t lo = 0, hi = m_Surfaces.size();
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        if (m_Surfaces[mid].surfaceId < surfaceId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const NavMeshBuildSettings* NavMesh::GetSurfaceBuildSettings(int32_t surfaceId) const
{
    const SurfaceRecord* surface = GetSurface(surfaceId);
    return surface != nullptr ? &surface->settings : nullptr;
}

const SurfaceRecord* NavMesh::GetSurface(int32_t surfaceId) const
{
    const size_t lo = SurfaceLowerBound(surfaceId);
    if (lo < m_Surfaces.size() && m_Surfaces[lo].surfaceId == surfaceId)
        return &m_Surfaces[lo];
    return nullptr;
}

// Inserting shifts the later records and may move the whole array, so a SurfaceRecord pointer
// obtained earlier must be fetched again once a new surface has been created.
SurfaceRecord* NavMesh::GetOrCreateSurface(int32_t surfaceId)
{
    const size_t lo = SurfaceLowerBound(surfaceId);
    if (lo < m_Surfaces.size() && m_Surfaces[lo].surfaceId == surfaceId)
        return &m_Surfaces[lo];
    SurfaceRecord record;
    record.surfaceId = surfaceId;
    m_Surfaces.insert(m_Surfaces.begin() + lo, record);
    return &m_Surfaces[lo];
}

int32_t NavMesh::AddSurface(int expectedTileCount, const NavMeshBuildSettings& settings, const Vector3f& position,
                            const Quaternionf& rotation)
{
    // A process-wide counter, skipping 0 and identifiers in use.
    static int32_t s_NextSurfaceId = 0;
    int32_t id;
    do
    {
        // Returns to 1 at the largest value instead of overflowing. The loop is needed because
        // SetSurfaceSettings and AddTile create surfaces under ids chosen by the caller, which the
        // counter may run into.
        s_NextSurfaceId = s_NextSurfaceId == std::numeric_limits<int32_t>::max() ? 1 : s_NextSurfaceId + 1;
        id = s_NextSurfaceId;
    } while (id == 0 || GetSurface(id) != nullptr);
    SurfaceRecord* surface = GetOrCreateSurface(id);
    surface->settings = settings;
    // AddTile copies the placement into each tile as it is added; a tile does not look it up here
    // again.
    surface->position = position;
    surface->rotation = rotation;
    if (expectedTileCount > 0)
        surface->tileLookup.Reserve(size_t(expectedTileCount));
    return id;
}

// Creates the surface when the id is unknown. AddTile reads the agent climb while it links, so new
// settings do not alter border links that already exist.
void NavMesh::SetSurfaceSettings(int32_t surfaceId, const NavMeshBuildSettings& settings)
{
    GetOrCreateSurface(surfaceId)->settings = settings;
}

// On failure both outputs keep the values they had.
NavMeshStatus NavMesh::GetSurfaceTransform(int32_t surfaceId, Vector3f& position, Quaternionf& rotation) const
{
    const SurfaceRecord* surface = GetSurface(surfaceId);
    if (surface == nullptr)
        return kNavMeshFailure;
    position = surface->position;
    rotation = surface->rotation;
    return kNavMeshSuccess;
}

// Drops only the record with its lookup. Tiles added under this id stay in their slots and still
// answer to their references; RemoveTile skips the lookup step when the surface is gone.
bool NavMesh::RemoveSurface(int32_t surfaceId)
{
    SurfaceRecord* surface = FindSurface(surfaceId);
    if (surface == nullptr)
        return false;
    m_Surfaces.erase(surface);
    return true;
}

// Takes the head of the free list, growing the pool first when the list is empty; -1 means no slot
// could be had. A fresh slot has salt 1, while a reused one keeps the salt RemoveTile gave it.
int32_t NavMesh::AllocTileSlot()
{
    if (m_FreeTileHead == -1 && !GrowPool(m_Tiles, m_TileCapacity, m_FreeTileHead, int64_t(0xFFFFFFF),
                                          [](NavMeshTile& t, int32_t next)
                                          {
                                              t.salt = 1;
                                              t.nextFree = next;
                                              t.rotation = Quaternionf::Identity();
                                          }))
        return -1;
    const int32_t index = m_FreeTileHead;
    m_FreeTileHead = m_Tiles[index].nextFree;
    return index;
}

// Returns an entry whose `next` still holds its free-list successor, so the caller has to set that
// field before the link joins a list; AddLink fills in every field.
int32_t NavMesh::AllocLink()
{
    if (m_FreeLinkHead == -1 && !GrowPool(m_Links, m_LinkCapacity, m_FreeLinkHead, int64_t(1) << 30,
                                          [](NavMeshPolyLink& l, int32_t next) { l.next = next; }))
        return -1;
    const int32_t index = m_FreeLinkHead;
    m_FreeLinkHead = m_Links[index].next;
    return index;
}

// Overwrites `next`, so whoever walks a list must read the successor and take the link out of its
// list before freeing it.
void NavMesh::FreeLink(int32_t index)
{
    m_Links[index].next = m_FreeLinkHead;
    m_FreeLinkHead = index;
}

int32_t NavMesh::AllocOffMeshLink()
{
    // The limit of 0x10000 allows indices 0 to 0xFFFF. Doubling from 4 lands exactly on 65536, so
    // the full range can be used.
    if (m_FreeOffMeshLinkHead == -1 &&
        !GrowPool(m_OffMeshLinks, m_OffMeshLinkCapacity, m_FreeOffMeshLinkHead, int64_t(0x10000),
                  [](OffMeshLinkRecord& r, int32_t next)
                  {
                      r.salt = 1;
                      r.next = next;
                      r.linkHead = -1;
                      r.bounds = MinMaxAABB();
                  }))
        return -1;
    const int32_t index = m_FreeOffMeshLinkHead;
    m_FreeOffMeshLinkHead = m_OffMeshLinks[index].next;
    return index;
}

void NavMesh::BumpChangeCounter()
{
    // The counter skips 0 when it wraps, as it does at the start, where it is 1.
    ++m_ChangeCounter;
    if (m_ChangeCounter == 0)
        m_ChangeCounter = 1;
}

// Puts the link at the front of the list, so the newest link is visited first. `head` is read
// after AllocLink, which may move the link pool, and so must point outside that pool. When no link
// can be had, the list stays as it was.
void NavMesh::AddLink(int32_t* head, NavMeshPolyRef target, uint8_t edge, uint8_t side, uint8_t spanMin,
                      uint8_t spanMax)
{
    const int32_t index = AllocLink();
    if (index < 0)
        return;
    NavMeshPolyLink& link = m_Links[index];
    link.target = target;
    link.edgeIndex = edge;
    link.borderSide = side;
    link.spanMin = spanMin;
    link.spanMax = spanMax;
    link.next = *head;
    *head = index;
}

namespace
{
// AddTile's checks: fills the view's header and section pointers on success.
NavMeshStatus CheckTileData(NavMeshTile& view, const uint8_t* data, int32_t dataSize)
{
    // The header stays null until every check has passed, so a refused view can be told by it. The
    // checks build on each other: the length before the header is read, magic and version before
    // the counts are used, the total size before the sections are located, and the contents last.
    view.header = nullptr;
    if (data == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (dataSize < int32_t(sizeof(NavMeshDataHeader)))
        return kNavMeshFailure;
    uint8_t* bytes = const_cast<uint8_t*>(data);
    NavMeshDataHeader* header = reinterpret_cast<NavMeshDataHeader*>(bytes);
    if (header->magic != kNavMeshMagic)
        return kNavMeshFailure | kNavMeshWrongMagic;
    if (header->version != kNavMeshVersion)
        return kNavMeshFailure | kNavMeshWrongVersion;
    // The length must match exactly; extra bytes at the end are refused like missing ones. A
    // negative count gives -1, which cannot equal a length that passed the test above.
    if (NavMeshDataSize(*header) != int64_t(dataSize))
        return kNavMeshFailure;

    // No section stores its offset; each begins where the one before it ends, so the order of
    // these steps is the blob's layout.
    uint8_t* at = bytes + sizeof(NavMeshDataHeader);
    Vector3f* verts = reinterpret_cast<Vector3f*>(at);
    at += size_t(header->vertCount) * 12;
    NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(at);
    at += size_t(header->polyCount) * 32;
    NavMeshPolyDetail* details = reinterpret_cast<NavMeshPolyDetail*>(at);
    at += size_t(header->detailMeshCount) * 12;
    Vector3f* detailVerts = reinterpret_cast<Vector3f*>(at);
    at += size_t(header->detailVertCount) * 12;
    NavMeshDetailTri* detailTris = reinterpret_cast<NavMeshDetailTri*>(at);
    at += size_t(header->detailTriCount) * 8;
    NavMeshBVNode* nodes = reinterpret_cast<NavMeshBVNode*>(at);
    if (!TileContentsValid(*header, polys, details, detailTris, nodes))
        return kNavMeshFailure | kNavMeshInvalidParam;
    view.header = header;
    view.verts = verts;
    view.polys = polys;
    view.detailMeshes = details;
    view.detailVerts = detailVerts;
    view.detailTris = detailTris;
    // A tile without tree nodes gets a null pointer here rather than the address of the blob's
    // end.
    view.bvTree = header->bvNodeCount > 0 ? nodes : nullptr;
    view.data = bytes;
    view.dataSize = dataSize;
    return kNavMeshSuccess;
}
} // namespace

// The view points into `data` and copies nothing, so the blob must outlive it. As the memory is
// zeroed, the view has no placement and WorldToLocal returns points unchanged.
bool InitTileViewFromData(NavMeshTile& view, const uint8_t* data, int32_t dataSize)
{
    std::memset(static_cast<void*>(&view), 0, sizeof(NavMeshTile));
    view.rotation = Quaternionf::Identity();
    return NavMeshStatusSucceeded(CheckTileData(view, data, dataSize));
}

NavMeshStatus NavMesh::AddTile(uint8_t* data, int32_t dataSize, uint32_t flags, int32_t surfaceId,
                               NavMeshPolyRef* outRef)
{
    if (outRef != nullptr)
        *outRef = 0;
    // The blob is checked in a local tile first, so a refused one takes no slot and creates no
    // surface. On any failure the blob is not freed and stays with the caller, even when the flags
    // would hand it over.
    NavMeshTile checked;
    const NavMeshStatus status = CheckTileData(checked, data, dataSize);
    if (NavMeshStatusFailed(status))
        return status;

    // The slot comes before the surface, so running out of memory here leaves no lookup entry
    // without a tile. Nothing after this step returns a failure.
    const int32_t index = AllocTileSlot();
    if (index < 0)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    SurfaceRecord* surface = GetOrCreateSurface(surfaceId);
    const NavMeshDataHeader* header = checked.header;
    // A later tile at the same coordinates takes the entry; the earlier one
    // stays loaded in its slot.
    surface->tileLookup.FindOrInsert(header->x, header->y) = index;

    const Vector3f lo(header->bmin[0], header->bmin[1], header->bmin[2]);
    const Vector3f hi(header->bmax[0], header->bmax[1], header->bmax[2]);
    // The box is passed as centre and half size: 0 to 10 along an axis gives 5 and 5. The
    // surface's bounds only grow here, and RemoveTile does not shrink them.
    surface->bounds.EncapsulateBox(
        MinMaxAABB(TransformAABBByRotation(AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f), surface->position,
                                           surface->rotation)));

    // Taken only now because AllocTileSlot may have moved the tile array.
    NavMeshTile& tile = m_Tiles[index];
    tile.header = checked.header;
    tile.verts = checked.verts;
    tile.polys = checked.polys;
    tile.detailMeshes = checked.detailMeshes;
    tile.detailVerts = checked.detailVerts;
    tile.detailTris = checked.detailTris;
    tile.bvTree = checked.bvTree;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.tileFlags = flags;
    tile.surfaceId = surfaceId;
    tile.linkHead = nullptr;
    // A placement within 1e-5 of the identity leaves the tile in world
    // coordinates.
    const float kPlacementTolerance = 1e-5f;
    // The squared length is compared with the squared tolerance, which avoids a square root.
    const bool identity = SqrMagnitude(surface->position) <= kPlacementTolerance * kPlacementTolerance &&
                          CompareApproximatelyQuaternion(surface->rotation, Quaternionf::Identity(),
                                                         kPlacementTolerance);
    // Within the tolerance the exact identity is stored, so the fields agree with hasPlacement,
    // which lets the conversions return points untouched.
    tile.rotation = identity ? Quaternionf::Identity() : surface->rotation;
    tile.position = identity ? Vector3f(0.0f, 0.0f, 0.0f) : surface->position;
    tile.hasPlacement = !identity;

    LinkTileInterior(&tile);
    // Border matching takes the agent climb as its height tolerance
    // (docs/navigation-carving.md).
    const float climb = surface->settings.agentClimb;
    // The four neighbours in turn: +x, +y, -x and -y. Their side codes are twice the index, so 0,
    // 2, 4 and 6, and opposite sides differ by 4.
    const int dx[4] = {1, 0, -1, 0};
    const int dy[4] = {0, 1, 0, -1};
    for (int s = 0; s < 4; ++s)
    {
        // Computed in 64 bits, because a tile at the largest or smallest int32 coordinate has a
        // neighbour position that does not fit; that side is skipped.
        const int64_t nx = int64_t(header->x) + dx[s];
        const int64_t ny = int64_t(header->y) + dy[s];
        if (nx < std::numeric_limits<int32_t>::min() || nx > std::numeric_limits<int32_t>::max() ||
            ny < std::numeric_limits<int32_t>::min() || ny > std::numeric_limits<int32_t>::max())
            continue;
        // The surface array does not move below this point: the lookup is
        // read afresh for each side.
        const int32_t other = GetSurface(surfaceId)->tileLookup.Find(int32_t(nx), int32_t(ny));
        if (other < 0 || other == index)
            continue;
        NavMeshTile* neighbour = &m_Tiles[other];
        const int side = s * 2;
        // Two calls, one for each direction, the second with the tiles exchanged and the opposite
        // side: side 6 becomes (6 + 4) & 7 = 2, and side 0 becomes 4.
        LinkTileBorder(&tile, neighbour, side, climb);
        LinkTileBorder(neighbour, &tile, (side + 4) & 7, climb);
    }
    ConnectOffMeshLinksToTile(&tile);
    if (outRef != nullptr)
        *outRef = GetTileRef(&tile);
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::RemoveTile(NavMeshPolyRef ref, int32_t surfaceId, uint8_t** outData, int32_t* outDataSize)
{
    if (ref == 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const uint32_t index = DecodeRefTile(ref);
    if (index >= uint32_t(m_TileCapacity))
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshTile& tile = m_Tiles[index];
    // The salt refuses references to a tile that held this slot earlier, and the header test
    // refuses a slot that is free now. A second removal with the same reference therefore fails
    // without touching anything.
    if (tile.salt != DecodeRefSalt(ref) || tile.header == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;

    if (SurfaceRecord* surface = FindSurface(surfaceId))
    {
        // Only the entry that names this slot goes.
        if (surface->tileLookup.Find(tile.header->x, tile.header->y) == int32_t(index))
            surface->tileLookup.Erase(tile.header->x, tile.header->y);
    }
    // Unlinking has to come before the fields are cleared and the salt changes: GetTileRef builds
    // the reference from the present salt, and links elsewhere name the tile by that one.
    UnlinkTile(&tile);
    DetachOffMeshLinksFromTile(GetTileRef(&tile));

    if (tile.tileFlags & kNavMeshTileOwnsData)
    {
        // A blob owned by the tile set is gone after this, so the caller gets null and 0;
        // otherwise the caller gets its own pointer and length back.
        ORVEX_FREE(kMemAI, tile.data);
        if (outData != nullptr)
            *outData = nullptr;
        if (outDataSize != nullptr)
            *outDataSize = 0;
    }
    else
    {
        if (outData != nullptr)
            *outData = tile.data;
        if (outDataSize != nullptr)
            *outDataSize = tile.dataSize;
    }
    ORVEX_FREE(kMemAI, tile.linkHead);
    // The surface id and the placement stay as they were.
    tile.linkHead = nullptr;
    tile.header = nullptr;
    tile.polys = nullptr;
    tile.verts = nullptr;
    tile.detailMeshes = nullptr;
    tile.detailVerts = nullptr;
    tile.detailTris = nullptr;
    tile.bvTree = nullptr;
    tile.data = nullptr;
    tile.dataSize = 0;
    tile.tileFlags = 0;
    // From here on, all references to the removed tile fail the salt test. The slot goes to the
    // front of the free list and is the next one handed out.
    tile.salt = NextSalt(tile.salt);
    tile.nextFree = m_FreeTileHead;
    m_FreeTileHead = int32_t(index);
    return kNavMeshSuccess;
}

// The polygon index in the reference is ignored, so the reference of any polygon finds its tile.
const NavMeshTile* NavMesh::GetTileByRef(NavMeshPolyRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t index = DecodeRefTile(ref);
    if (index >= uint32_t(m_TileCapacity) || m_Tiles[index].salt != DecodeRefSalt(ref))
        return nullptr;
    return &m_Tiles[index];
}

NavMeshStatus NavMesh::ResolvePolyRef(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
{
    if (ref == 0)
        return kNavMeshFailure;
    const uint32_t index = DecodeRefTile(ref);
    if (index >= uint32_t(m_TileCapacity))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshTile& t = m_Tiles[index];
    if (t.salt != DecodeRefSalt(ref) || t.header == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (IsOffMeshRef(ref))
    {
        *tile = nullptr;
        *poly = nullptr;
        return kNavMeshSuccess;
    }
    // The index is compared with this tile's own polygon count, as the salt shows only that the
    // tile is the right one. The outputs are written on success only.
    const uint32_t ip = DecodeRefIndex(ref);
    if (ip >= uint32_t(t.header->polyCount))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *tile = &t;
    *poly = &t.polys[ip];
    return kNavMeshSuccess;
}

// For references already known to be valid: neither slot, salt nor polygon index is tested, and a
// stale reference would read whatever the slot holds now. Off-mesh references give null for both
// outputs, so callers must allow for that.
void NavMesh::ResolvePolyRefUnchecked(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
{
    if (IsOffMeshRef(ref))
    {
        *tile = nullptr;
        *poly = nullptr;
        return;
    }
    const NavMeshTile* t = &m_Tiles[DecodeRefTile(ref)];
    *tile = t;
    *poly = &t->polys[DecodeRefIndex(ref)];
}

// Off-mesh references are sent to their own pool first, since they are looked up by index and salt
// there and have no tile slot.
bool NavMesh::IsRefValid(NavMeshPolyRef ref) const
{
    if (ref == 0)
        return false;
    if (IsOffMeshRef(ref))
        return GetOffMeshLinkByRef(ref) != nullptr;
    const uint32_t index = DecodeRefTile(ref);
    if (index >= uint32_t(m_TileCapacity))
        return false;
    const NavMeshTile& t = m_Tiles[index];
    return t.salt == DecodeRefSalt(ref) && t.header != nullptr && DecodeRefIndex(ref) < uint32_t(t.header->polyCount);
}

// The slot number is the distance from the start of the pool, so the tile must be an element of
// it; a view filled by InitTileViewFromData is not. The polygon index is 0, which makes this also
// the reference of the tile's first polygon.
NavMeshPolyRef NavMesh::GetTileRef(const NavMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    return EncodePolyRef(tile->salt, uint32_t(tile - m_Tiles), 0);
}

const OffMeshLinkRecord* NavMesh::GetOffMeshLinkByRef(NavMeshPolyRef ref) const
{
    if (!IsOffMeshRef(ref))
        return nullptr;
    const uint32_t index = DecodeRefIndex(ref);
    if (index >= uint32_t(m_OffMeshLinkCapacity) || m_OffMeshLinks[index].salt != DecodeRefSalt(ref))
        return nullptr;
    return &m_OffMeshLinks[index];
}

OffMeshLinkRecord* NavMesh::MutableOffMeshLink(NavMeshPolyRef ref)
{
    return const_cast<OffMeshLinkRecord*>(GetOffMeshLinkByRef(ref));
}

// Gives the place where the list head is stored, so that callers can change it. For an off-mesh
// link that place is inside the record pool and is lost when the pool grows.
int32_t* NavMesh::LinkHeadOf(NavMeshPolyRef ref)
{
    if (!IsRefValid(ref))
        return nullptr;
    if (IsOffMeshRef(ref))
        return &MutableOffMeshLink(ref)->linkHead;
    NavMeshTile& tile = m_Tiles[DecodeRefTile(ref)];
    if (tile.linkHead == nullptr)
        return nullptr;
    return &tile.linkHead[DecodeRefIndex(ref)];
}

const NavMeshPolyLink* NavMesh::GetFirstLink(NavMeshPolyRef ref) const
{
    // The cast only shares the lookup with the code that changes lists; the head is read here and
    // not written.
    const int32_t* head = const_cast<NavMesh*>(this)->LinkHeadOf(ref);
    return head == nullptr ? nullptr : GetLink(*head);
}

// Active records are chained through `next`, the same field that chains free ones, so a record is
// in one list at a time. The walk starts here and ends at a negative index.
const OffMeshLinkRecord* NavMesh::GetFirstOffMeshLink() const
{
    return m_ActiveOffMeshLinkHead < 0 ? nullptr : &m_OffMeshLinks[m_ActiveOffMeshLinkHead];
}

const OffMeshLinkRecord* NavMesh::GetNextOffMeshLink(const OffMeshLinkRecord* record) const
{
    return record->next < 0 ? nullptr : &m_OffMeshLinks[record->next];
}

uint32_t NavMesh::GetRefFlags(NavMeshPolyRef ref) const
{
    uint32_t flags;
    // The local needs no initial value, because the call sets it to 0 before testing the
    // reference.
    GetRefFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t NavMesh::GetRefArea(NavMeshPolyRef ref) const
{
    uint8_t area;
    GetRefFlagsAndArea(ref, nullptr, &area);
    return area;
}

// Either output may be null. An invalid reference gives 0 for both, which cannot be told from a
// valid polygon that stores 0.
void NavMesh::GetRefFlagsAndArea(NavMeshPolyRef ref, uint32_t* flags, uint8_t* area) const
{
    if (flags != nullptr)
        *flags = 0;
    if (area != nullptr)
        *area = 0;
    if (!IsRefValid(ref))
        return;
    uint32_t f;
    uint8_t a;
    if (IsOffMeshRef(ref))
    {
        const OffMeshLinkRecord* record = GetOffMeshLinkByRef(ref);
        f = record->flags;
        a = record->area;
    }
    else
    {
        const NavMeshPoly& poly = m_Tiles[DecodeRefTile(ref)].polys[DecodeRefIndex(ref)];
        f = poly.flags;
        a = poly.area;
    }
    if (flags != nullptr)
        *flags = f;
    if (area != nullptr)
        *area = a;
}

// Returns the vertex count, or 0 for an off-mesh or invalid reference. Vertices are in tile
// coordinates, and `verts` needs room for kNavMeshVertsPerPoly of them.
int NavMesh::GetPolyGeometry(NavMeshPolyRef ref, Vector3f* verts, NavMeshPolyRef* neighbours,
                             int maxNeighboursPerEdge) const
{
    if (IsOffMeshRef(ref) || !IsRefValid(ref))
        return 0;
    const NavMeshTile& tile = m_Tiles[DecodeRefTile(ref)];
    const uint32_t ip = DecodeRefIndex(ref);
    const NavMeshPoly& poly = tile.polys[ip];
    const int n = poly.vertexCount;
    for (int i = 0; i < n; ++i)
        verts[i] = tile.verts[poly.verts[i]];
    if (neighbours != nullptr && maxNeighboursPerEdge > 0)
    {
        // The array is a table with one row per edge: with 2 neighbours per edge, edge 3 uses
        // slots 6 and 7. It needs vertex count times maxNeighboursPerEdge entries, and 0 marks an
        // unused one.
        std::memset(neighbours, 0, sizeof(NavMeshPolyRef) * size_t(n) * size_t(maxNeighboursPerEdge));
        for (const NavMeshPolyLink* link = tile.linkHead ? GetLink(tile.linkHead[ip]) : nullptr; link != nullptr;
             link = GetNextLink(link))
        {
            if (IsOffMeshRef(link->target) || link->edgeIndex >= n)
                continue;
            NavMeshPolyRef* slots = neighbours + size_t(link->edgeIndex) * size_t(maxNeighboursPerEdge);
            // Takes the first free slot of the row. A border edge can have several neighbours, and
            // those beyond the row's length are left out.
            for (int k = 0; k < maxNeighboursPerEdge; ++k)
                if (slots[k] == 0)
                {
                    slots[k] = link->target;
                    break;
                }
        }
    }
    return n;
}

// Corners below the polygon's vertex count are its own vertices, the rest its detail vertices:
// with 5 vertices, corner 3 is the polygon's vertex 3 and corner 6 is detail vertex
// firstDetailVert + 1. The indices are not tested here; TileContentsValid has done that for `tri`
// below detailTriCount.
void GetDetailTriangle(const NavMeshTile* tile, uint32_t polyIndex, int tri, Vector3f out[3])
{
    const NavMeshPoly& poly = tile->polys[polyIndex];
    const NavMeshPolyDetail& detail = tile->detailMeshes[polyIndex];
    const NavMeshDetailTri& t = tile->detailTris[detail.firstDetailTri + uint32_t(tri)];
    for (int c = 0; c < 3; ++c)
        out[c] = t.v[c] < poly.vertexCount ? tile->verts[poly.verts[t.v[c]]]
                                           : tile->detailVerts[detail.firstDetailVert + (t.v[c] - poly.vertexCount)];
}

// Works in both directions, because either byte order is recognised and then reversed. Magic and
// version must agree on the order; otherwise the header is left as it was.
bool NavMeshHeaderSwapEndian(NavMeshDataHeader& header)
{
    const uint32_t magic = uint32_t(header.magic);
    const uint32_t version = uint32_t(header.version);
    const bool native = magic == uint32_t(kNavMeshMagic) && version == uint32_t(kNavMeshVersion);
    const bool swapped = magic == SwapBytes(uint32_t(kNavMeshMagic)) && version == SwapBytes(uint32_t(kNavMeshVersion));
    if (!native && !swapped)
        return false;
    uint8_t* p = reinterpret_cast<uint8_t*>(&header);
    for (int i = 0; i < 18; ++i)
        Swap32(p + i * 4);
    return true;
}

// Needs the header in native order, since its counts steer the walk, and does not change it. To
// read a foreign blob, reverse the header first and then call this; to write one, call this first
// and reverse the header last.
bool NavMeshDataSwapEndian(uint8_t* data, int32_t dataSize)
{
    if (data == nullptr || dataSize < int32_t(sizeof(NavMeshDataHeader)))
        return false;
    NavMeshDataHeader header;
    // Works on a copy, so the header can be read whatever the alignment of `data`.
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kNavMeshMagic || header.version != kNavMeshVersion ||
        NavMeshDataSize(header) != int64_t(dataSize))
        return false;
    uint8_t* at = data + sizeof(NavMeshDataHeader);
    // The products of count and field number cannot overflow: the size check has already bound
    // each section's byte size by an int32 length.
    for (int32_t i = 0; i < header.vertCount * 3; ++i, at += 4)
        Swap32(at);
    for (int32_t i = 0; i < header.polyCount; ++i, at += 32)
    {
        // A polygon is twelve 16-bit fields followed by a 32-bit one at offset 24. The last four
        // bytes are not reversed.
        for (int k = 0; k < 12; ++k)
            Swap16(at + k * 2);
        Swap32(at + 24);
    }
    for (int32_t i = 0; i < header.detailMeshCount; ++i, at += 12)
    {
        // Two 32-bit first indices, then two 16-bit counts.
        Swap32(at);
        Swap32(at + 4);
        Swap16(at + 8);
        Swap16(at + 10);
    }
    for (int32_t i = 0; i < header.detailVertCount * 3; ++i, at += 4)
        Swap32(at);
    for (int32_t i = 0; i < header.detailTriCount * 4; ++i, at += 2)
        Swap16(at);
    for (int32_t i = 0; i < header.bvNodeCount; ++i, at += 16)
    {
        // A tree node has six 16-bit bounds and then its 32-bit index at offset 12, which is
        // reversed as a whole so that its sign survives.
        for (int k = 0; k < 6; ++k)
            Swap16(at + k * 2);
        Swap32(at + 12);
    }
    return true;
}
} // namespace orvex
