#pragma once

// The crowd's one path search at a time: a request names its start and end
// polygons and points and a copy of the agent's filter; each update spends
// at most the given number of search iterations, finishes the search when
// it ends and keeps the path; a finished search waits three idle updates
// for its result to be taken, then frees the slot. A result records the
// navmesh version at the search's start, or 0 when the search ran out of
// nodes (so the path counts as stale).
//
// Threading: main thread. Ownership: the slot owns its query (AI label)
// and its result array; the navmesh is the caller's.

#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
class PathRequestSlot
{
public:
    PathRequestSlot();
    ~PathRequestSlot();
    PathRequestSlot(const PathRequestSlot&) = delete;
    PathRequestSlot& operator=(const PathRequestSlot&) = delete;

    // A query of maxNodes nodes over the navmesh; false when it cannot be
    // made. A null navmesh only releases the query.
    bool Init(const NavMesh* navMesh, int maxNodes);
    void Release();

    // The request's id, or 0 while the slot is busy.
    uint32_t Request(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                     const NavQueryFilter& filter);
    void Update(int budget, int& used);
    NavMeshStatus GetResult(uint32_t id, NavMeshPolyRef* buffer, int& count, Vector3f& end, uint32_t& version, int max);
    // Frees the slot (its search is dropped).
    void Cancel();
    // The result of a search running now arrives stale.
    void InvalidateVersion() { m_NavMeshVersion = 0; }

    uint32_t GetRequestId() const { return m_RequestId; }
    NavMeshStatus GetStatus() const { return m_Status; }
    int GetResultCount() const { return m_ResultCount; }
    bool HasQuery() const { return m_Query != nullptr; }
    void SetNextRequestIdForTest(uint32_t id) { m_NextRequestId = id; }

private:
    uint32_t m_RequestId = 0;
    Vector3f m_StartPos = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_EndPos = Vector3f(0.0f, 0.0f, 0.0f);
    NavMeshPolyRef m_StartRef = 0;
    NavMeshPolyRef m_EndRef = 0;
    dynamic_array<NavMeshPolyRef> m_Result;
    int32_t m_ResultCount = 0;
    NavMeshStatus m_Status = 0;
    int32_t m_IdleCount = 0;
    uint32_t m_NavMeshVersion = 0;
    NavQueryFilter m_Filter;
    uint32_t m_NextRequestId = 1;
    int32_t m_ResultGrowth = 32;
    NavMeshQuery* m_Query = nullptr;
};
} // namespace orvex
