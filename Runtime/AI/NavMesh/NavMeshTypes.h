#pragma once

// The records of the navigation mesh: polygon references and the status word
// of every navigation operation, the tile blob's header and sections as they
// lie in memory, the tile slot, the polygon links, surfaces with their tile
// lookup; a surface keeps its build settings (NavMeshBuildSettings.h).
//
// Threading: plain records, no locking. Ownership: a tile slot points into
// its blob, which the tile set owns only when the slot's ownership bit is set.

#include <cstdint>

#include "Runtime/AI/NavMeshBuildSettings.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
// 64 bits: salt (48-63), tile index (20-47), type (16-19: 1 = off-mesh link
// record), polygon or record index (0-15). 0 is the null reference.
typedef uint64_t NavMeshPolyRef;

typedef uint32_t NavMeshStatus;

enum : NavMeshStatus
{
    kNavMeshFailure = 0x80000000u,
    kNavMeshSuccess = 0x40000000u,
    kNavMeshInProgress = 0x20000000u,
    kNavMeshStatusDetailMask = 0x00FFFFFFu,
    kNavMeshWrongMagic = 0x1,
    kNavMeshWrongVersion = 0x2,
    kNavMeshOutOfMemory = 0x4,
    kNavMeshInvalidParam = 0x8,
    kNavMeshBufferTooSmall = 0x10,
    kNavMeshOutOfNodes = 0x20,
    kNavMeshPartialResult = 0x40,
};

inline bool NavMeshStatusFailed(NavMeshStatus status)
{
    return (status & kNavMeshFailure) != 0;
}
inline bool NavMeshStatusSucceeded(NavMeshStatus status)
{
    return (status & kNavMeshSuccess) != 0;
}

enum
{
    kNavMeshMagic = 0x444E4156,
    kNavMeshVersion = 16,
    kNavMeshVertsPerPoly = 6,
    // Neighbour codes: bit 15 marks an edge on the tile border, its low
    // 8 bits the side (0 +x, 2 +z, 4 -x, 6 -z).
    kNavMeshExternalLink = 0x8000,
    kNavMeshNullLink = -1,
    kNavMeshOffMeshType = 1,
    kNavMeshBatchSize = 32,
};

const uint32_t kNavMeshTileOwnsData = 1;
const uint8_t kNavMeshInsideTile = 0xFF;

// The 72-byte tile header: eighteen 32-bit fields.
struct NavMeshDataHeader
{
    int32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t agentTypeId;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};
static_assert(sizeof(NavMeshDataHeader) == 72, "the tile header is 72 bytes");

struct NavMeshPoly
{
    uint16_t verts[kNavMeshVertsPerPoly];
    uint16_t neis[kNavMeshVertsPerPoly];
    uint32_t flags;
    uint8_t vertexCount;
    uint8_t area;
    uint8_t pad[2];
};
static_assert(sizeof(NavMeshPoly) == 32, "a polygon record is 32 bytes");

struct NavMeshPolyDetail
{
    uint32_t firstDetailVert;
    uint32_t firstDetailTri;
    uint16_t vertexCount;
    uint16_t detailTriCount;
};
static_assert(sizeof(NavMeshPolyDetail) == 12, "a detail mesh record is 12 bytes");

// Three vertex indices and flags: an index below the polygon's vertexCount
// names its own vertex, a larger one detail vertex firstDetailVert + index -
// vertexCount.
struct NavMeshDetailTri
{
    uint16_t v[3];
    uint16_t flags;
};

struct NavMeshBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    // >= 0: a leaf holding polygon i; < 0: an inner node whose subtree spans
    // -i nodes.
    int32_t i;
};
static_assert(sizeof(NavMeshBVNode) == 16, "a BV node is 16 bytes");

struct NavMeshPolyLink
{
    NavMeshPolyRef target;
    int32_t next;
    uint8_t edgeIndex;
    uint8_t borderSide;
    uint8_t spanMin;
    uint8_t spanMax;
};

struct NavMeshTile
{
    int32_t surfaceId;
    uint32_t salt;
    NavMeshDataHeader* header;
    int32_t* linkHead;
    NavMeshPoly* polys;
    Vector3f* verts;
    NavMeshPolyDetail* detailMeshes;
    Vector3f* detailVerts;
    NavMeshDetailTri* detailTris;
    NavMeshBVNode* bvTree;
    uint8_t* data;
    int32_t dataSize;
    uint32_t tileFlags;
    int32_t nextFree;
    Quaternionf rotation;
    Vector3f position;
    bool hasPlacement;

    static Vector3f WorldToLocal(const NavMeshTile* tile, const Vector3f& point);
    static Vector3f LocalToWorld(const NavMeshTile* tile, const Vector3f& point);
    // The direction rotated by the placement, without translation.
    static Vector3f RotateToWorld(const NavMeshTile* tile, const Vector3f& direction);
};

struct TileLookupEntry
{
    int32_t x;
    int32_t y;
    int32_t tileIndex;
};

// Tiles of one surface by (x, y), sorted by x then y.
class TileLookup
{
public:
    TileLookup() : m_Entries(kMemAI) {}
    // The tile index slot of (x, y), a zero entry inserted at its sorted
    // place when absent.
    int32_t& FindOrInsert(int32_t x, int32_t y);
    // The tile index of (x, y), or -1.
    int32_t Find(int32_t x, int32_t y) const;
    // Removes (x, y); false when it was not there.
    bool Erase(int32_t x, int32_t y);
    size_t Size() const { return m_Entries.size(); }
    void Reserve(size_t count) { m_Entries.reserve(count); }

private:
    TileLookupEntry* LowerBound(int32_t x, int32_t y) const;
    dynamic_array<TileLookupEntry> m_Entries;
};

struct SurfaceRecord
{
    int32_t surfaceId = 0;
    NavMeshBuildSettings settings;
    MinMaxAABB bounds;
    Quaternionf rotation;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    TileLookup tileLookup;
};

// Reference packing.
inline NavMeshPolyRef EncodePolyRef(uint32_t salt, uint32_t tileIndex, uint32_t polyIndex)
{
    return (NavMeshPolyRef(salt & 0xFFFF) << 48) | (NavMeshPolyRef(tileIndex & 0xFFFFFFF) << 20) |
           NavMeshPolyRef(polyIndex & 0xFFFF);
}
inline NavMeshPolyRef EncodeOffMeshRef(uint32_t salt, uint32_t index)
{
    return (NavMeshPolyRef(salt & 0xFFFF) << 48) | (NavMeshPolyRef(0xFFFF) << 32) | (NavMeshPolyRef(0xFFF1) << 16) |
           NavMeshPolyRef(index & 0xFFFF);
}
inline uint32_t DecodeRefSalt(NavMeshPolyRef ref)
{
    return uint32_t(ref >> 48);
}
inline uint32_t DecodeRefTile(NavMeshPolyRef ref)
{
    return uint32_t((ref >> 20) & 0xFFFFFFF);
}
inline uint32_t DecodeRefIndex(NavMeshPolyRef ref)
{
    return uint32_t(ref & 0xFFFF);
}
inline uint32_t DecodeRefType(NavMeshPolyRef ref)
{
    return uint32_t((ref >> 16) & 0xF);
}
inline bool IsOffMeshRef(NavMeshPolyRef ref)
{
    return DecodeRefType(ref) == kNavMeshOffMeshType;
}
} // namespace orvex
