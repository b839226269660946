/*
 * Answers point and route queries on a navigation mesh. The point queries find the nearest
 * polygon, outline or surface point by moving the point into the tile's frame, working there and
 * moving the result back, while off-mesh links are answered straight from the ends in their
 * record. Route search is an A* run in slices: InitPathSearch seeds it, UpdatePathSearch is
 * repeated while the status is in progress, one of the two finalize calls turns the parent chain
 * round, and GetPathSearchResult copies the references out and clears the state. These steps share
 * m_State, the main node pool and the open heap, so a query holds one search at a time. The pool
 * finds the node of a reference by hash, and the heap orders those same nodes by estimated total
 * cost.
 */
#include "Runtime/AI/NavMesh/NavMeshQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace orvex
{
namespace
{
// The bucket count has to be a power of two, because the pool picks a bucket by masking the hash
// with the count minus one.
const int kSmallPoolNodes = 64;
const int kSmallPoolBuckets = 32;

// Stores the pool index plus one, so that 0 can mean no parent. The open and closed bits in the
// same word are left as they are.
void SetParent(SearchNode* node, uint32_t indexPlusOne)
{
    node->parentAndFlags = (node->parentAndFlags & ~kSearchNodeParentMask) | (indexPlusOne & kSearchNodeParentMask);
}

uint32_t ParentOf(const SearchNode* node)
{
    return node->parentAndFlags & kSearchNodeParentMask;
}

// The detail height under a tile-local point: a containing triangle, else the
// nearest detail edge; the largest float without triangles.
float DetailHeight(const NavMeshTile* tile, uint32_t ip, const Vector3f& p)
{
    const NavMeshPolyDetail& detail = tile->detailMeshes[ip];
    // The first triangle that contains the point decides the height; the edge search below runs
    // only when none does.
    for (int k = 0; k < detail.detailTriCount; ++k)
    {
        Vector3f v[3];
        GetDetailTriangle(tile, ip, k, v);
        float h;
        if (ClosestHeightPointTriangle(h, p, v[0], v[1], v[2]))
            return h;
    }
    float best = FLT_MAX;
    float height = FLT_MAX;
    for (int k = 0; k < detail.detailTriCount; ++k)
    {
        Vector3f v[3];
        GetDetailTriangle(tile, ip, k, v);
        for (int e = 0; e < 3; ++e)
        {
            const Vector3f& a = v[e];
            const Vector3f& b = v[(e + 1) % 3];
            float t;
            const float d = PointSegmentDistSqr2D(p, a, b, t);
            if (d < best)
            {
                best = d;
                // The height runs linearly along the edge: with a.y = 1, b.y = 3 and t = 0.25 it
                // is 1.5. The distance is horizontal, so the height of p has no say in which edge
                // wins.
                height = a.y + (b.y - a.y) * t;
            }
        }
    }
    return height;
}

// The outline point of a convex polygon nearest to p in the horizontal plane
// (p itself when inside), all coordinates interpolated.
Vector3f ClosestPointOnPolygonOutline(const Vector3f& p, const Vector3f* verts, int n)
{
    bool inside = false;
    float best = FLT_MAX;
    int bestEdge = 0;
    float bestT = 0.0f;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        // Even-odd test: each edge that crosses the line through p along x, on the side of larger
        // x, flips the result. The first half also rules out edges with equal z at both ends, so
        // the division cannot be by zero.
        if (((vi.z > p.z) != (vj.z > p.z)) && (p.x < (vj.x - vi.x) * (p.z - vi.z) / (vj.z - vi.z) + vi.x))
            inside = !inside;
    }
    if (inside)
        return p;
    for (int j = 0; j < n; ++j)
    {
        float t;
        const float d = PointSegmentDistSqr2D(p, verts[j], verts[j + 1 < n ? j + 1 : 0], t);
        if (d < best)
        {
            best = d;
            bestEdge = j;
            bestT = t;
        }
    }
    // Edge bestEdge runs from that vertex to the next one, and the last edge wraps to vertex 0.
    return Lerp3(verts[bestEdge], verts[bestEdge + 1 < n ? bestEdge + 1 : 0], bestT);
}

// Keeps the nearest polygon over all the batches handed to Process. The query and the filter are
// held by reference, so both must outlive it. bestPoint stays in the frame of the tile of bestRef,
// and the caller has to convert it; bestRef is 0 when nothing passed.
class NearestPolyQuery : public PolygonQueryCallback
{
public:
    NearestPolyQuery(const NavMeshQuery& query, const NavQueryFilter& filter, const Vector3f& centre)
        : m_Query(query), m_Filter(filter), m_Centre(centre)
    {
    }
    void Process(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys,
                 int count) override
    {
        const Vector3f local = NavMeshTile::WorldToLocal(tile, m_Centre);
        for (int i = 0; i < count; ++i)
        {
            const NavMeshPoly& poly = *polys[i];
            // One shared flag bit is enough to let a polygon through.
            if ((poly.flags & m_Filter.allowedFlags) == 0)
                continue;
            Vector3f verts[kNavMeshVertsPerPoly];
            for (int k = 0; k < poly.vertexCount; ++k)
                verts[k] = tile->verts[poly.verts[k]];
            // Inside the outline this is the centre itself, so its height still has to be replaced
            // by that of the surface before the distance is measured.
            Vector3f point = ClosestPointOnPolygonOutline(local, verts, poly.vertexCount);
            float h;
            if (NavMeshStatusSucceeded(m_Query.SampleSurfaceHeight(refs[i], point, h)))
                point.y = h;
            // This distance is in three dimensions, so of two floors above each other the one
            // closer in height wins. A polygon without detail triangles gets the largest float as
            // its height; the square overflows to infinity and the polygon is never chosen. On a
            // tie the earlier polygon stays.
            const float d = SqrMagnitude(point - local);
            if (d < bestDistance)
            {
                bestDistance = d;
                bestRef = refs[i];
                bestPoint = point;
            }
        }
    }

    float bestDistance = FLT_MAX;
    NavMeshPolyRef bestRef = 0;
    Vector3f bestPoint = Vector3f(0.0f, 0.0f, 0.0f);

private:
    const NavMeshQuery& m_Query;
    const NavQueryFilter& m_Filter;
    Vector3f m_Centre;
};
} // namespace

// The cost per unit of distance for crossing a polygon or link. A link's own override wins unless
// it is exactly -1, which means that the area's cost in the filter applies. The mask keeps the
// area index within 0 to 31.
float GetPolyCost(NavMeshPolyRef ref, const NavMesh& navMesh, const NavQueryFilter& filter)
{
    if (const OffMeshLinkRecord* record = navMesh.GetOffMeshLinkByRef(ref))
        return record->costOverride != -1.0f ? record->costOverride : filter.costPerArea[record->area & 31];
    return filter.costPerArea[navMesh.GetRefArea(ref) & 31];
}

// The smallest power of two that is not below a quarter of the node count, as the pool's mask
// needs: 1000 nodes give a quarter of 250 and so 256 buckets, and fewer than 8 nodes give 1.
int SearchNodeHashSize(int maxNodes)
{
    const int quarter = maxNodes / 4;
    int size = 1;
    while (size < quarter)
        size <<= 1;
    return size;
}

// Mixes all 64 bits of the reference into the low ones, since the bucket is taken from the low
// bits alone. The unsigned arithmetic wraps by design of the hash.
uint32_t SearchNodePool::HashRef(NavMeshPolyRef ref)
{
    uint64_t k = ref;
    k = (~k) + (k << 18);
    k = k ^ (k >> 31);
    k = k * 21;
    k = k ^ (k >> 11);
    k = k + (k << 6);
    k = k ^ (k >> 22);
    return uint32_t(k);
}

// Slots are 16-bit indices with 0xFFFF as the end of a chain. The limit of 65534 nodes keeps the
// highest index at 65533, clear of that mark, and lets index plus one fit in 16 bits too. A failed
// allocation leaves its pointer null, so each array is tested before it is filled.
SearchNodePool::SearchNodePool(int maxNodes, int bucketCount)
    : m_MaxNodes(std::min(std::max(maxNodes, 1), 65534)), m_BucketCount(std::max(bucketCount, 1)), m_UsedCount(0)
{
    m_Nodes = static_cast<SearchNode*>(
        ORVEX_MALLOC_ALIGNED_NULL(kMemAI, sizeof(SearchNode) * size_t(m_MaxNodes), alignof(SearchNode)));
    m_First = static_cast<uint16_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemAI, 2 * size_t(m_BucketCount), 2));
    m_Next = static_cast<uint16_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemAI, 2 * size_t(m_MaxNodes), 2));
    if (m_Nodes != nullptr)
        std::memset(static_cast<void*>(m_Nodes), 0, sizeof(SearchNode) * size_t(m_MaxNodes));
    if (m_Next != nullptr)
        std::memset(m_Next, 0xFF, 2 * size_t(m_MaxNodes));
    if (m_First != nullptr)
        Reset();
}

SearchNodePool::~SearchNodePool()
{
    ORVEX_FREE(kMemAI, m_Nodes);
    ORVEX_FREE(kMemAI, m_First);
    ORVEX_FREE(kMemAI, m_Next);
}

// Emptying the buckets is enough to forget every node: the old contents of the nodes and of m_Next
// stay, and Acquire overwrites them as it hands slots out again. Node pointers from before a reset
// must not be used afterwards.
void SearchNodePool::Reset()
{
    std::memset(m_First, 0xFF, 2 * size_t(m_BucketCount));
    m_UsedCount = 0;
}

// Looks a node up without creating one; null when the reference has not been acquired since the
// last reset.
SearchNode* SearchNodePool::Find(NavMeshPolyRef ref) const
{
    const uint32_t bucket = HashRef(ref) & uint32_t(m_BucketCount - 1);
    for (uint16_t i = m_First[bucket]; i != 0xFFFF; i = m_Next[i])
        if (m_Nodes[i].ref == ref)
            return &m_Nodes[i];
    return nullptr;
}

// Returns the existing node of a reference, or takes the next free slot for it; null when the pool
// is full. Nodes are not given back one by one, only all together by Reset.
SearchNode* SearchNodePool::Acquire(NavMeshPolyRef ref)
{
    const uint32_t bucket = HashRef(ref) & uint32_t(m_BucketCount - 1);
    for (uint16_t i = m_First[bucket]; i != 0xFFFF; i = m_Next[i])
        if (m_Nodes[i].ref == ref)
            return &m_Nodes[i];
    if (m_UsedCount >= m_MaxNodes)
        return nullptr;
    const uint16_t i = uint16_t(m_UsedCount++);
    SearchNode& node = m_Nodes[i];
    // These values mark a node as new: no flags and no parent, a heuristic of -1 for not yet
    // computed, and a heap index of -1 for not in the heap. The position is not set here;
    // ExpandNeighbour fills it in when it sees that no flag is set.
    node.ref = ref;
    node.costSoFar = 0.0f;
    node.estimatedTotal = 0.0f;
    node.parentAndFlags = 0;
    node.heuristic = -1.0f;
    node.heapIndex = -1;
    // The new node becomes the head of its chain, so its link to the old head must be written
    // before the head is replaced.
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return &node;
}

OpenHeap::OpenHeap(int capacity) : m_Capacity(std::max(capacity, 1) + 1), m_Count(0)
{
    m_Heap = static_cast<SearchNode**>(
        ORVEX_MALLOC_ALIGNED_NULL(kMemAI, sizeof(SearchNode*) * size_t(m_Capacity), alignof(SearchNode*)));
}

OpenHeap::~OpenHeap()
{
    ORVEX_FREE(kMemAI, m_Heap);
}

// Lifts the hole at i past parents with a larger total and puts the node where it stops. Parents
// are moved down rather than swapped, so the node is placed just once.
void OpenHeap::MoveUp(int i, SearchNode* node)
{
    while (i > 0)
    {
        const int parent = (i - 1) / 2;
        if (!(m_Heap[parent]->estimatedTotal > node->estimatedTotal))
            break;
        Place(i, m_Heap[parent]);
        i = parent;
    }
    Place(i, node);
}

// Sinks the hole at i all the way to a leaf along the cheaper children, then lets MoveUp lift the
// node to its place. Popping from totals 1, 3, 2, 7 leaves 7 to place among three slots: 2 rises
// to the root, the hole lands in slot 2, and 7 stays there, giving 2, 3, 7.
void OpenHeap::MoveDown(int i, SearchNode* node)
{
    int child = i * 2 + 1;
    while (child < m_Count)
    {
        if (child + 1 < m_Count && m_Heap[child]->estimatedTotal > m_Heap[child + 1]->estimatedTotal)
            ++child;
        Place(i, m_Heap[child]);
        i = child;
        child = i * 2 + 1;
    }
    MoveUp(i, node);
}

void OpenHeap::Push(SearchNode* node)
{
    if (m_Count >= m_Capacity)
        return; // never with a pool of the same size
    ++m_Count;
    MoveUp(m_Count - 1, node);
}

SearchNode* OpenHeap::Pop()
{
    if (m_Count == 0)
        return nullptr;
    SearchNode* top = m_Heap[0];
    // The count drops first, so that MoveDown does not see the last slot, whose node is the one
    // being placed again.
    --m_Count;
    if (m_Count > 0)
        MoveDown(0, m_Heap[m_Count]);
    return top;
}

// Restores the order after a node's total has fallen. It only moves nodes up, so a total that has
// grown must not be handled this way.
void OpenHeap::Reorder(SearchNode* node)
{
    // Pop leaves the index of the node it returns as it was, so the index counts only if that slot
    // still holds this very node.
    const int i = node->heapIndex;
    if (i >= 0 && i < m_Count && m_Heap[i] == node)
        MoveUp(i, node);
}

// The pointers have to be null before Init runs, because Init tests them to decide what to create
// and what to delete.
NavMeshQuery::NavMeshQuery(const NavMesh* navMesh, int maxNodes)
    : m_NavMesh(nullptr), m_SmallNodePool(nullptr), m_MainNodePool(nullptr), m_OpenHeap(nullptr),
      m_GoalTile(nullptr), m_GoalInTile(0.0f, 0.0f, 0.0f)
{
    ClearSearchState();
    Init(navMesh, maxNodes);
}

// The pools and the heap are owned here; the navigation mesh is not, and it has to stay alive
// while the query is used.
NavMeshQuery::~NavMeshQuery()
{
    if (m_SmallNodePool)
        ORVEX_DELETE(m_SmallNodePool, kMemAI);
    if (m_MainNodePool)
        ORVEX_DELETE(m_MainNodePool, kMemAI);
    if (m_OpenHeap)
        ORVEX_DELETE(m_OpenHeap, kMemAI);
}

// Can be called again to change the mesh or the node limit: the small pool is kept, while the main
// pool and the heap are built anew. With maxNodes at 0 or below there is neither, and point
// queries still work but InitPathSearch refuses to start.
NavMeshStatus NavMeshQuery::Init(const NavMesh* navMesh, int maxNodes)
{
    m_NavMesh = navMesh;
    if (m_SmallNodePool == nullptr)
        m_SmallNodePool = ORVEX_NEW(SearchNodePool, kMemAI, kSmallPoolNodes, kSmallPoolBuckets);
    if (!m_SmallNodePool->IsValid())
        return kNavMeshFailure | kNavMeshOutOfMemory;
    if (m_MainNodePool)
        ORVEX_DELETE(m_MainNodePool, kMemAI);
    if (m_OpenHeap)
        ORVEX_DELETE(m_OpenHeap, kMemAI);
    m_MainNodePool = nullptr;
    m_OpenHeap = nullptr;
    if (maxNodes <= 0)
        return kNavMeshSuccess;
    maxNodes = std::min(maxNodes, 65534);
    m_MainNodePool = ORVEX_NEW(SearchNodePool, kMemAI, maxNodes, SearchNodeHashSize(maxNodes));
    // The heap holds as many entries as the pool has nodes. A node is pushed only when it is not
    // open already, so that is enough for every node at once.
    m_OpenHeap = ORVEX_NEW(OpenHeap, kMemAI, maxNodes);
    if (!m_MainNodePool->IsValid() || !m_OpenHeap->IsValid())
        return kNavMeshFailure | kNavMeshOutOfMemory;
    return kNavMeshSuccess;
}

// All zero means no status bits, no references and no nodes, a state in which UpdatePathSearch
// does nothing.
void NavMeshQuery::ClearSearchState()
{
    std::memset(static_cast<void*>(&m_State), 0, sizeof(m_State));
}

// Succeeds even when no polygon is found: outRef then receives 0 and outPoint is left untouched,
// so callers have to test the reference.
NavMeshStatus NavMeshQuery::FindNearestPolygon(const Vector3f& centre, const Vector3f& extents,
                                               const NavQueryFilter& filter, NavMeshPolyRef* outRef,
                                               Vector3f* outPoint) const
{
    NearestPolyQuery query(*this, filter, centre);
    m_NavMesh->CollectPolygonsInBox(filter.agentTypeID, centre, extents, query);
    if (outRef != nullptr)
        *outRef = query.bestRef;
    if (query.bestRef != 0 && m_NavMesh->IsRefValid(query.bestRef) && outPoint != nullptr)
        *outPoint = NavMeshTile::LocalToWorld(m_NavMesh->GetTileByRef(query.bestRef), query.bestPoint);
    return kNavMeshSuccess;
}

// With surface set, the height of the result comes from the detail triangles; without it, a point
// inside the outline keeps its own height and one outside gets the height of the nearest edge.
bool NavMeshQuery::ClosestPointOnOutline(NavMeshPolyRef ref, const Vector3f& point, Vector3f& outPoint,
                                         bool surface) const
{
    const NavMeshTile* tile = m_NavMesh->GetTileByRef(ref);
    Vector3f verts[kNavMeshVertsPerPoly];
    const int n = m_NavMesh->GetPolyGeometry(ref, verts, nullptr, 0);
    if (n == 0)
        return false;
    Vector3f local = ClosestPointOnPolygonOutline(NavMeshTile::WorldToLocal(tile, point), verts, n);
    if (surface)
        local.y = DetailHeight(tile, DecodeRefIndex(ref), local);
    outPoint = NavMeshTile::LocalToWorld(tile, local);
    return true;
}

NavMeshStatus NavMeshQuery::NearestOutlinePoint(NavMeshPolyRef ref, const Vector3f& point, Vector3f& outPoint) const
{
    if (!m_NavMesh->IsRefValid(ref))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // A link has no outline, so the answer is the nearer of its two ends, and the second one on a
    // tie. Both ends must be connected to the mesh, or the call fails.
    if (const OffMeshLinkRecord* r = m_NavMesh->GetOffMeshLinkByRef(ref))
    {
        if (r->ends[0].connectedRef == 0 || r->ends[1].connectedRef == 0)
            return kNavMeshFailure;
        const Vector3f& s = r->ends[0].segA;
        const Vector3f& e = r->ends[1].segA;
        outPoint = SqrMagnitude(point - e) > SqrMagnitude(point - s) ? s : e;
        return kNavMeshSuccess;
    }
    return ClosestPointOnOutline(ref, point, outPoint, false) ? kNavMeshSuccess
                                                              : kNavMeshFailure | kNavMeshInvalidParam;
}

NavMeshStatus NavMeshQuery::NearestSurfacePoint(NavMeshPolyRef ref, const Vector3f& point, Vector3f& outPoint) const
{
    if (m_NavMesh->GetOffMeshLinkByRef(ref) != nullptr)
        return NearestOutlinePoint(ref, point, outPoint);
    if (!m_NavMesh->IsRefValid(ref))
        return kNavMeshFailure | kNavMeshInvalidParam;
    return ClosestPointOnOutline(ref, point, outPoint, true) ? kNavMeshSuccess : kNavMeshFailure | kNavMeshInvalidParam;
}

namespace
{
// How far along a link from s to e a point lies, by its distances to the
// two ends: 0 at s, 1 at e. In double precision, so that a point far out
// (a distance that overflows a float) still gives a share.
float LinkEndShare(const Vector3f& p, const Vector3f& s, const Vector3f& e)
{
    // The coordinates are widened before they are subtracted and squared, which keeps large
    // differences finite.
    auto distance = [&p](const Vector3f& q)
    {
        const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, dz = double(p.z) - q.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    const double d0 = distance(s), d1 = distance(e);
    // Distances of 1 and 3 give 0.25. When both are 0 the ends coincide with the point, and the
    // test avoids dividing 0 by 0.
    return d0 + d1 > 0.0 ? float(d0 / (d0 + d1)) : 0.0f;
}
} // namespace

// For a polygon the point must be in the frame of its tile, and the height is in that frame too.
// For a link the point is compared with the ends as they are stored, without conversion.
NavMeshStatus NavMeshQuery::SampleSurfaceHeight(NavMeshPolyRef ref, const Vector3f& localPoint, float& outHeight) const
{
    if (!m_NavMesh->IsRefValid(ref))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (const OffMeshLinkRecord* r = m_NavMesh->GetOffMeshLinkByRef(ref))
    {
        const Vector3f& s = r->ends[0].segA;
        const Vector3f& e = r->ends[1].segA;
        const float u = LinkEndShare(localPoint, s, e);
        // A share of 0.25 between ends at heights 2 and 6 gives 3.
        outHeight = s.y * (1.0f - u) + e.y * u;
        return kNavMeshSuccess;
    }
    outHeight = DetailHeight(m_NavMesh->GetTileByRef(ref), DecodeRefIndex(ref), localPoint);
    return kNavMeshSuccess;
}

// Moves the point only along the tile's up direction; it is not pulled into the polygon. Use
// NearestSurfacePoint when the result has to lie within the outline.
NavMeshStatus NavMeshQuery::ProjectOntoSurface(Vector3f& outPoint, NavMeshPolyRef ref, const Vector3f& point) const
{
    // Set first, so that a failing call hands the input point back.
    outPoint = point;
    if (!m_NavMesh->IsRefValid(ref))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (const OffMeshLinkRecord* r = m_NavMesh->GetOffMeshLinkByRef(ref))
    {
        // The ends can be segments rather than points, so the link is taken to run between their
        // middles.
        const Vector3f s = (r->ends[0].segA + r->ends[0].segB) * 0.5f;
        const Vector3f e = (r->ends[1].segA + r->ends[1].segB) * 0.5f;
        const float u = LinkEndShare(point, s, e);
        outPoint = Lerp3(s, e, u);
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile = m_NavMesh->GetTileByRef(ref);
    Vector3f local = NavMeshTile::WorldToLocal(tile, point);
    local.y = DetailHeight(tile, DecodeRefIndex(ref), local);
    outPoint = NavMeshTile::LocalToWorld(tile, local);
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::GetUpAxis(NavMeshPolyRef ref, Vector3f& outUp) const
{
    if (!m_NavMesh->IsRefValid(ref))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (const OffMeshLinkRecord* r = m_NavMesh->GetOffMeshLinkByRef(ref))
        outUp = r->up;
    else
        outUp = NavMeshTile::RotateToWorld(m_NavMesh->GetTileByRef(ref), Vector3f(0.0f, 1.0f, 0.0f));
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::GetSharedEdge(NavMeshPolyRef from, NavMeshPolyRef to, Vector3f& left, Vector3f& right) const
{
    // References to off-mesh links skip the validity test and depend on the link search below. A
    // missing link then gives a plain failure, without the invalid-parameter bit that two
    // unconnected polygons get.
    const bool offMesh = IsOffMeshRef(from) || IsOffMeshRef(to);
    if (!offMesh && (!m_NavMesh->IsRefValid(from) || !m_NavMesh->IsRefValid(to)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(from);
    while (link != nullptr && link->target != to)
        link = m_NavMesh->GetNextLink(link);
    if (link == nullptr)
        return offMesh ? kNavMeshFailure : kNavMeshFailure | kNavMeshInvalidParam;
    return GetLinkEdge(from, *link, left, right) ? kNavMeshSuccess : kNavMeshFailure;
}

// The portal of one link of `from` (a valid reference): the off-mesh end's
// segment, or the polygon edge cut to the link's span across a tile border.
bool NavMeshQuery::GetLinkEdge(NavMeshPolyRef from, const NavMeshPolyLink& link, Vector3f& left,
                               Vector3f& right) const
{
    if (IsOffMeshRef(from) || IsOffMeshRef(link.target))
    {
        const OffMeshLinkRecord* record = m_NavMesh->GetOffMeshLinkByRef(IsOffMeshRef(from) ? from : link.target);
        if (record == nullptr)
            return false;
        // For these links the low bit of the edge index says which end of the record the portal
        // belongs to.
        const OffMeshLinkEnd& end = record->ends[link.edgeIndex & 1];
        left = end.segA;
        right = end.segB;
        // The span gives the used part of the segment in steps of 1/255: a span of 51 to 204 keeps
        // the stretch from 0.2 to 0.8. The full span takes the ends as they are, without
        // interpolation.
        if (!(link.spanMin == 0 && link.spanMax == 255))
        {
            left = Lerp3(end.segA, end.segB, std::max(link.spanMin / 255.0f, 0.0f));
            right = Lerp3(end.segA, end.segB, std::min(link.spanMax / 255.0f, 1.0f));
        }
        return true;
    }
    const NavMeshTile* tile = m_NavMesh->GetTileByRef(from);
    const NavMeshPoly& poly = tile->polys[DecodeRefIndex(from)];
    const int e = link.edgeIndex % poly.vertexCount;
    Vector3f a = tile->verts[poly.verts[e]];
    Vector3f b = tile->verts[poly.verts[e + 1 < poly.vertexCount ? e + 1 : 0]];
    if (link.borderSide != kNavMeshInsideTile && !(link.spanMin == 0 && link.spanMax == 255))
    {
        // Both new ends are measured from the original a, so it has to be kept before a is
        // overwritten.
        const Vector3f a0 = a;
        a = Lerp3(a0, b, std::max(link.spanMin / 255.0f, 0.0f));
        b = Lerp3(a0, b, std::min(link.spanMax / 255.0f, 1.0f));
    }
    left = NavMeshTile::LocalToWorld(tile, a);
    right = NavMeshTile::LocalToWorld(tile, b);
    return true;
}

// Starts a new search and drops any earlier one. Only the start is tested against the filter here;
// the goal is tested when a neighbour leads to it.
NavMeshStatus NavMeshQuery::InitPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos,
                                           const Vector3f& endPos, const NavQueryFilter* filter)
{
    ClearSearchState();
    // Failure stands until the search is really set up, so after an early return the later calls
    // fail as well.
    m_State.status = kNavMeshFailure;
    m_State.searchStartRef = startRef;
    m_State.searchGoalRef = endRef;
    m_State.searchStartPos = startPos;
    m_State.searchGoalPos = endPos;
    // Only the pointer is kept, so the filter must live until the last update of the search.
    m_State.filter = filter;
    if (filter == nullptr || m_MainNodePool == nullptr || m_OpenHeap == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (startRef == 0 || endRef == 0 || !m_NavMesh->IsRefValid(startRef) || !m_NavMesh->IsRefValid(endRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if ((m_NavMesh->GetRefFlags(startRef) & filter->allowedFlags) == 0)
        return kNavMeshFailure;
    // No nodes are needed when start and goal are the same polygon. The pool and the heap are left
    // alone, and the later calls recognise this case by comparing the two references.
    if (startRef == endRef)
    {
        m_State.status = kNavMeshSuccess;
        return kNavMeshSuccess;
    }
    m_MainNodePool->Reset();
    m_OpenHeap->Clear();
    Vector3f onStart = startPos;
    NearestSurfacePoint(startRef, endPos, onStart);
    // The estimate is measured from the point of the start polygon nearest to the goal, or from
    // startPos if that point cannot be found. The factor keeps it just below the straight
    // distance: 100 becomes 99.9.
    const float h = 0.999f * Magnitude(onStart - endPos);
    SearchNode* start = m_MainNodePool->Acquire(startRef);
    start->pos = startPos;
    start->costSoFar = 0.0f;
    start->estimatedTotal = h;
    start->parentAndFlags = kSearchNodeOpen;
    m_OpenHeap->Push(start);
    // With the start as the nearest node so far, even a search that gets nowhere has a path of one
    // polygon to return.
    m_State.nearestNode = start;
    m_State.nearestHeuristic = h;
    m_State.status = kNavMeshInProgress;
    return m_State.status;
}

// NearestOutlinePoint(ref, goal) for a polygon that passed the filter (so a
// valid reference), with the goal in the tile's frame kept from the last call.
bool NavMeshQuery::GoalOutlinePoint(NavMeshPolyRef ref, Vector3f& outPoint)
{
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    m_NavMesh->ResolvePolyRefUnchecked(ref, &tile, &poly);
    const int n = poly->vertexCount;
    if (n == 0)
        return false;
    // UpdatePathSearch clears m_GoalTile before it expands anything, so the first polygon of an
    // update converts the goal, and those that follow in the same tile reuse it.
    if (tile != m_GoalTile)
    {
        m_GoalTile = tile;
        m_GoalInTile = NavMeshTile::WorldToLocal(tile, m_State.searchGoalPos);
    }
    Vector3f verts[kNavMeshVertsPerPoly];
    for (int i = 0; i < n; ++i)
        verts[i] = tile->verts[poly->verts[i]];
    outPoint = NavMeshTile::LocalToWorld(tile, ClosestPointOnPolygonOutline(m_GoalInTile, verts, n));
    return true;
}

// One link of the node being expanded: a neighbour that passes the filter is
// reached at its portal point (fixed on its first visit) and opened, or moved
// up the heap when this way is cheaper. currentCost is the expanded
// polygon's cost per unit of distance.
void NavMeshQuery::ExpandNeighbour(SearchNode* current, float currentCost, const NavMeshPolyLink& link)
{
    const NavMeshPolyRef neighbourRef = link.target;
    const NavQueryFilter& filter = *m_State.filter;
    if ((m_NavMesh->GetRefFlags(neighbourRef) & filter.allowedFlags) == 0)
        return;
    SearchNode* node = m_MainNodePool->Acquire(neighbourRef);
    if (node == nullptr)
    {
        // A full pool does not stop the search: nodes already known can still be improved and
        // expanded, and the bit tells the caller that the result may have suffered.
        m_State.status |= kNavMeshOutOfNodes;
        return;
    }
    const uint32_t state = node->parentAndFlags & (kSearchNodeOpen | kSearchNodeClosed);
    if (state == 0)
    {
        Vector3f left, right;
        if (!GetLinkEdge(current->ref, link, left, right))
            return;
        const Vector3f d = right - left;
        const float len2 = SqrMagnitude(d);
        if (len2 > 0.0001f)
        {
            // The point of the portal nearest to the current position, kept 5% away from either
            // end: on a portal 10 long it lies between 0.5 and 9.5. Portals of at most 0.01 in
            // length use their left end, which also avoids dividing by a length of 0.
            float t = Dot(current->pos - left, d) / len2;
            t = std::min(0.95f, std::max(0.05f, t));
            node->pos = left + d * t;
        }
        else
            node->pos = left;
    }
    float cost = current->costSoFar + Magnitude(current->pos - node->pos) * currentCost;
    float heuristic;
    if (neighbourRef == m_State.searchGoalRef)
    {
        // The last stretch inside the goal polygon is added at that polygon's own cost, so the
        // goal's total is exact and needs no estimate. From a cost of 10, a step of 4 at cost 2
        // gives 18, and 3 more to the goal at cost 1 give 21.
        cost += Magnitude(node->pos - m_State.searchGoalPos) * GetPolyCost(neighbourRef, *m_NavMesh, filter);
        heuristic = 0.0f;
    }
    else
    {
        // A polygon's estimate depends on its outline alone, which stays while
        // its reference is valid: found once a search. An off-mesh link's
        // ends may be detached between updates, so it is asked each time.
        heuristic = node->heuristic;
        if (heuristic < 0.0f)
        {
            Vector3f outline;
            if (IsOffMeshRef(neighbourRef))
            {
                if (NavMeshStatusFailed(NearestOutlinePoint(neighbourRef, m_State.searchGoalPos, outline)))
                    return;
            }
            else if (!GoalOutlinePoint(neighbourRef, outline))
                return;
            heuristic = 0.999f * Magnitude(m_State.searchGoalPos - outline);
            if (!IsOffMeshRef(neighbourRef))
                node->heuristic = heuristic;
        }
    }
    // Remembers the node that seems closest to the goal, whatever it costs to reach; a search that
    // cannot reach the goal ends its path there.
    if (heuristic < m_State.nearestHeuristic)
    {
        m_State.nearestHeuristic = heuristic;
        m_State.nearestNode = node;
    }
    const float total = cost + heuristic;
    // A node seen before is changed only if this way is strictly cheaper, so equal routes keep the
    // first parent.
    if (state != 0 && total >= node->estimatedTotal)
        return;
    node->ref = neighbourRef;
    // Only the open bit survives, so a closed node reached more cheaply loses its closed mark and
    // is pushed again below.
    node->parentAndFlags = (node->parentAndFlags & kSearchNodeOpen) | m_MainNodePool->IndexOf(current);
    node->costSoFar = cost;
    node->estimatedTotal = total;
    if (state & kSearchNodeOpen)
        m_OpenHeap->Reorder(node);
    else
    {
        node->parentAndFlags |= kSearchNodeOpen;
        m_OpenHeap->Push(node);
    }
}

// Expands at most maxIterations nodes and can be called again while the status is in progress;
// outIterations receives the number of nodes taken from the heap, the goal included.
NavMeshStatus NavMeshQuery::UpdatePathSearch(int maxIterations, int* outIterations)
{
    int done = 0;
    if (outIterations != nullptr)
        *outIterations = 0;
    if ((m_State.status & kNavMeshInProgress) == 0)
        return m_State.status;
    // Tiles may have changed since the last update: the goal is placed anew.
    m_GoalTile = nullptr;
    if (!m_NavMesh->IsRefValid(m_State.searchStartRef) || !m_NavMesh->IsRefValid(m_State.searchGoalRef))
    {
        m_State.status = kNavMeshFailure;
        return m_State.status;
    }
    while (done < maxIterations && !m_OpenHeap->Empty())
    {
        SearchNode* best = m_OpenHeap->Pop();
        ++done;
        best->parentAndFlags = (best->parentAndFlags & ~kSearchNodeOpen) | kSearchNodeClosed;
        // The goal is accepted when it leaves the heap and not when it is first reached, since a
        // cheaper way to it may turn up while it waits.
        if (best->ref == m_State.searchGoalRef)
        {
            m_State.nearestNode = best;
            m_State.status = (m_State.status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
            break;
        }
        const SearchNode* parent = m_MainNodePool->NodeAt(ParentOf(best));
        // The mesh may change between updates, so a node stored earlier can refer to a polygon
        // that is gone; the whole search then fails rather than go on from it.
        if (!m_NavMesh->IsRefValid(best->ref) || (parent != nullptr && !m_NavMesh->IsRefValid(parent->ref)))
        {
            m_State.status = kNavMeshFailure;
            if (outIterations != nullptr)
                *outIterations = done;
            return m_State.status;
        }
        const NavMeshPolyRef parentRef = parent != nullptr ? parent->ref : 0;
        const float bestCost = GetPolyCost(best->ref, *m_NavMesh, *m_State.filter);
        // The link back to the parent is skipped, as returning at once cannot shorten the route.
        for (const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(best->ref); link != nullptr;
             link = m_NavMesh->GetNextLink(link))
            if (link->target != 0 && link->target != parentRef)
                ExpandNeighbour(best, bestCost, *link);
    }
    // Running out of open nodes without reaching the goal also counts as success;
    // FinalizePathSearch later marks the result as partial. If only the iteration limit was hit,
    // the status stays in progress.
    if (m_OpenHeap->Empty() && (m_State.status & kNavMeshInProgress) != 0)
        m_State.status = (m_State.status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
    if (outIterations != nullptr)
        *outIterations = done;
    return m_State.status;
}

// Turns a chain such as goal, A, start into start, A, goal, so that afterwards the parent field of
// each node names the next one. It must run only once per search, and no update may follow,
// because the search reads that field as the way back.
NavMeshStatus NavMeshQuery::FinalizeFrom(SearchNode* endNode, int* outPathLength)
{
    // Reverses the parent chain so that it runs from the start.
    SearchNode* previous = nullptr;
    SearchNode* node = endNode;
    int count = 0;
    while (node != nullptr && count <= m_MainNodePool->GetMaxNodes())
    {
        // The old parent has to be read before SetParent overwrites it.
        SearchNode* next = m_MainNodePool->NodeAt(ParentOf(node));
        SetParent(node, previous != nullptr ? m_MainNodePool->IndexOf(previous) : 0);
        previous = node;
        node = next;
        ++count;
    }
    m_State.pathHead = previous;
    if (outPathLength != nullptr)
        *outPathLength = count;
    return (m_State.status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
}

// Ends the path at the goal, or at the nearest node found if the goal was not reached. It may also
// be called while the search is in progress, and then uses what has been found so far.
NavMeshStatus NavMeshQuery::FinalizePathSearch(int* outPathLength)
{
    if (outPathLength != nullptr)
        *outPathLength = 0;
    if (m_State.status & kNavMeshFailure)
    {
        ClearSearchState();
        return kNavMeshFailure;
    }
    if (m_State.searchStartRef == m_State.searchGoalRef)
    {
        if (outPathLength != nullptr)
            *outPathLength = 1;
        return (m_State.status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
    }
    if (m_State.nearestNode == nullptr)
    {
        ClearSearchState();
        return kNavMeshFailure;
    }
    // The bit goes into the stored status, so GetPathSearchResult reports it as well.
    if (m_State.nearestNode->ref != m_State.searchGoalRef)
        m_State.status |= kNavMeshPartialResult;
    return FinalizeFrom(m_State.nearestNode, outPathLength);
}

// Ends the path at the furthest polygon of an existing path that this search has a node for, and
// not at the one nearest to the goal. It fails when none of them was touched.
NavMeshStatus NavMeshQuery::FinalizePathSearchPartial(const NavMeshPolyRef* existing, int existingLength,
                                                      int* outPathLength)
{
    if (outPathLength != nullptr)
        *outPathLength = 0;
    if ((m_State.status & kNavMeshFailure) || existing == nullptr || existingLength <= 0)
    {
        ClearSearchState();
        return kNavMeshFailure;
    }
    if (m_State.searchStartRef == m_State.searchGoalRef)
    {
        if (outPathLength != nullptr)
            *outPathLength = 1;
        return (m_State.status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
    }
    SearchNode* end = nullptr;
    for (int i = existingLength - 1; i >= 0 && end == nullptr; --i)
        end = m_MainNodePool->Find(existing[i]);
    if (end == nullptr)
    {
        ClearSearchState();
        return kNavMeshFailure;
    }
    return FinalizeFrom(end, outPathLength);
}

// Copies the references from start to end, following the reversed chain. It needs one of the
// finalize calls first, except when start and goal are the same polygon.
NavMeshStatus NavMeshQuery::GetPathSearchResult(NavMeshPolyRef* path, int* outCount, int maxPath)
{
    if (outCount != nullptr)
        *outCount = 0;
    if (m_State.status & kNavMeshFailure)
    {
        ClearSearchState();
        return kNavMeshFailure;
    }
    // Taken before the state is cleared, so that the detail bits reach the caller.
    NavMeshStatus details = m_State.status & kNavMeshStatusDetailMask;
    int n = 0;
    if (m_State.searchStartRef == m_State.searchGoalRef)
    {
        if (maxPath > 0)
            path[n++] = m_State.searchStartRef;
        else
            details |= kNavMeshBufferTooSmall;
    }
    else
    {
        if (m_State.pathHead == nullptr)
            return kNavMeshFailure;
        for (SearchNode* node = m_State.pathHead; node != nullptr; node = m_MainNodePool->NodeAt(ParentOf(node)))
        {
            if (n >= maxPath)
            {
                details |= kNavMeshBufferTooSmall;
                break;
            }
            path[n++] = node->ref;
            if (n == maxPath)
            {
                details |= kNavMeshBufferTooSmall;
                break;
            }
        }
    }
    if (outCount != nullptr)
        *outCount = n;
    // The search is over once its result has been read, so the path has to be fetched whole in a
    // single call.
    ClearSearchState();
    return details | kNavMeshSuccess;
}
} // namespace orvex
