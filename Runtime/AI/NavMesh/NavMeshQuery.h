#pragma once

// The search object over one tile set: the query filter and its cost rule,
// the hashed search-node pools (a 64-node one for bounded local searches and
// a main one sized at construction) with the open list, the position queries
// (nearest polygon, outline and surface points, heights), the incremental
// path search and the path corners.
//
// Threading: one thread at a time per query object; queries on different
// objects may run in parallel while the tile set is not changed.
// Ownership: the query owns its pools and open list; the tile set and the
// filters are the caller's.

#include "Runtime/AI/NavMesh/NavMesh.h"

namespace orvex
{
struct NavQueryFilter
{
    float costPerArea[32];
    uint32_t allowedFlags = 0xFFFFFFFFu;
    int32_t agentTypeID = -1;

    NavQueryFilter()
    {
        for (float& c : costPerArea)
            c = 1.0f;
    }
};

// The cost per unit of distance of a polygon or off-mesh link.
float GetPolyCost(NavMeshPolyRef ref, const NavMesh& navMesh, const NavQueryFilter& filter);

enum : uint32_t
{
    kSearchNodeParentMask = 0x3FFFFFFFu,
    kSearchNodeOpen = 0x40000000u,
    kSearchNodeClosed = 0x80000000u,
};

struct SearchNode
{
    Vector3f pos;
    float costSoFar;
    float estimatedTotal;
    uint32_t parentAndFlags;
    NavMeshPolyRef ref;
    // The path search's estimate from this node to the goal, kept once known
    // (negative until then), and the node's slot in the open heap.
    float heuristic;
    int32_t heapIndex;
};

class SearchNodePool
{
public:
    // maxNodes is capped at 65534 and the hash size kept at least 1.
    SearchNodePool(int maxNodes, int bucketCount);
    ~SearchNodePool();
    SearchNodePool(const SearchNodePool&) = delete;
    SearchNodePool& operator=(const SearchNodePool&) = delete;

    bool IsValid() const { return m_Nodes != nullptr && m_First != nullptr && m_Next != nullptr; }
    SearchNode* Acquire(NavMeshPolyRef ref);
    SearchNode* Find(NavMeshPolyRef ref) const;
    void Reset();
    uint32_t IndexOf(const SearchNode* node) const { return uint32_t(node - m_Nodes) + 1; }
    SearchNode* NodeAt(uint32_t indexPlusOne) const { return indexPlusOne ? &m_Nodes[indexPlusOne - 1] : nullptr; }
    int GetMaxNodes() const { return m_MaxNodes; }
    int GetBucketCount() const { return m_BucketCount; }
    int GetUsedCount() const { return m_UsedCount; }

    static uint32_t HashRef(NavMeshPolyRef ref);

private:
    int m_MaxNodes;
    int m_BucketCount;
    int m_UsedCount;
    SearchNode* m_Nodes;
    uint16_t* m_First;
    uint16_t* m_Next;
};

class OpenHeap
{
public:
    explicit OpenHeap(int capacity);
    ~OpenHeap();
    OpenHeap(const OpenHeap&) = delete;
    OpenHeap& operator=(const OpenHeap&) = delete;

    bool IsValid() const { return m_Heap != nullptr; }
    void Clear() { m_Count = 0; }
    bool Empty() const { return m_Count == 0; }
    int Count() const { return m_Count; }
    void Push(SearchNode* node);
    SearchNode* Pop();
    void Reorder(SearchNode* node);
    SearchNode* At(int i) const { return m_Heap[i]; }

private:
    void MoveUp(int i, SearchNode* node);
    void MoveDown(int i, SearchNode* node);
    void Place(int i, SearchNode* node)
    {
        m_Heap[i] = node;
        node->heapIndex = i;
    }

    SearchNode** m_Heap;
    int m_Capacity;
    int m_Count;
};

// The smallest power of two not below maxNodes / 4, at least 1.
int SearchNodeHashSize(int maxNodes);

struct NavMeshRaycastHit
{
    float t;
    Vector3f normal;
    float travelCost;
    NavMeshPolyRef lastPolyRef;
    NavMeshPolyRef stopRef;
};

enum
{
    kCornerStart = 1,
    kCornerEnd = 2,
    kCornerOffMesh = 4,
};

class NavMeshQuery
{
public:
    NavMeshQuery(const NavMesh* navMesh, int maxNodes);
    ~NavMeshQuery();
    NavMeshQuery(const NavMeshQuery&) = delete;
    NavMeshQuery& operator=(const NavMeshQuery&) = delete;

    NavMeshStatus Init(const NavMesh* navMesh, int maxNodes);
    const NavMesh* GetNavMesh() const { return m_NavMesh; }
    const SearchNodePool* GetMainNodePool() const { return m_MainNodePool; }

    // Position queries.
    NavMeshStatus FindNearestPolygon(const Vector3f& centre, const Vector3f& extents, const NavQueryFilter& filter,
                                     NavMeshPolyRef* outRef, Vector3f* outPoint) const;
    NavMeshStatus NearestOutlinePoint(NavMeshPolyRef ref, const Vector3f& point, Vector3f& outPoint) const;
    NavMeshStatus NearestSurfacePoint(NavMeshPolyRef ref, const Vector3f& point, Vector3f& outPoint) const;
    NavMeshStatus SampleSurfaceHeight(NavMeshPolyRef ref, const Vector3f& localPoint, float& outHeight) const;
    NavMeshStatus ProjectOntoSurface(Vector3f& outPoint, NavMeshPolyRef ref, const Vector3f& point) const;
    NavMeshStatus GetUpAxis(NavMeshPolyRef ref, Vector3f& outUp) const;

    // Path search.
    NavMeshStatus InitPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos,
                                 const Vector3f& endPos, const NavQueryFilter* filter);
    NavMeshStatus UpdatePathSearch(int maxIterations, int* outIterations);
    NavMeshStatus FinalizePathSearch(int* outPathLength);
    NavMeshStatus FinalizePathSearchPartial(const NavMeshPolyRef* existing, int existingLength, int* outPathLength);
    NavMeshStatus GetPathSearchResult(NavMeshPolyRef* path, int* outCount, int maxPath);
    NavMeshStatus GetSharedEdge(NavMeshPolyRef from, NavMeshPolyRef to, Vector3f& left, Vector3f& right) const;

    // The corners of the straight route through a corridor.
    NavMeshStatus FindPathCorners(const Vector3f& startPos, const Vector3f& endPos, const NavMeshPolyRef* path,
                                  int pathCount, Vector3f* corners, uint8_t* cornerFlags, NavMeshPolyRef* cornerRefs,
                                  int* cornerCount, int maxCorners) const;

    // Surface probes.
    NavMeshStatus SurfaceRaycast(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                 const NavQueryFilter& filter, NavMeshRaycastHit* hit, NavMeshPolyRef* visited,
                                 int* visitedCount, int maxVisited) const;
    NavMeshStatus FindNearestWall(NavMeshPolyRef startRef, const Vector3f& centre, const NavQueryFilter& filter,
                                  float* outDistance, Vector3f* outPosition, Vector3f* outNormal, uint32_t* outFlags);

    // Local searches of the agents, bounded by the 64-node pool and a queue
    // of 48.
    NavMeshStatus SlideAlongSurface(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                    const NavQueryFilter& filter, Vector3f* outPos, NavMeshPolyRef* visited,
                                    int* visitedCount, int maxVisited);
    NavMeshStatus CollectLocalPolygons(NavMeshPolyRef startRef, const Vector3f& centre, float radius,
                                       const NavQueryFilter& filter, NavMeshPolyRef* refs, NavMeshPolyRef* parents,
                                       int* count, int maxResult);
    // Wall and portal segments of one polygon, tile-local.
    NavMeshStatus GetPolygonBoundarySegments(NavMeshPolyRef ref, const NavQueryFilter& filter, Vector3f* segments,
                                             NavMeshPolyRef* segmentRefs, int* count, int maxSegments) const;

private:
    void ClearSearchState();
    void ExpandNeighbour(SearchNode* current, float currentCost, const NavMeshPolyLink& link);
    bool GetLinkEdge(NavMeshPolyRef from, const NavMeshPolyLink& link, Vector3f& left, Vector3f& right) const;
    bool GoalOutlinePoint(NavMeshPolyRef ref, Vector3f& outPoint);
    bool ClosestPointOnOutline(NavMeshPolyRef ref, const Vector3f& point, Vector3f& outPoint, bool surface) const;
    NavMeshStatus FinalizeFrom(SearchNode* endNode, int* outPathLength);
    NavMeshStatus AppendOffMeshCorners(int s, int e, const Vector3f& w, const NavMeshPolyRef* path, Vector3f* corners,
                                       uint8_t* flags, NavMeshPolyRef* refs, int& count, int maxCorners) const;

    const NavMesh* m_NavMesh;
    // The path-search state, cleared as one block.
    struct SearchState
    {
        NavMeshStatus status;
        SearchNode* nearestNode;
        SearchNode* pathHead;
        float nearestHeuristic;
        NavMeshPolyRef searchStartRef;
        NavMeshPolyRef searchGoalRef;
        Vector3f searchStartPos;
        Vector3f searchGoalPos;
        const NavQueryFilter* filter;
    } m_State;
    SearchNodePool* m_SmallNodePool;
    SearchNodePool* m_MainNodePool;
    OpenHeap* m_OpenHeap;
    // The path search's goal in the frame of the tile last asked about, within
    // one update.
    const NavMeshTile* m_GoalTile;
    Vector3f m_GoalInTile;
};
} // namespace orvex
