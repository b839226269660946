/*
 * Runs one path search at a time, spread over several updates. Request only stores the inputs; the
 * next Update starts the search, runs it within the budget and collects the polygons, and
 * GetResult hands them out and frees the slot. The id and the status steer all of this: id 0 means
 * a free slot, status 0 a request whose search has not started. Init must succeed first, since
 * Request refuses work without a query.
 */
#include "Runtime/AI/Crowd/PathRequestSlot.h"

#include <algorithm>
#include <cstring>

namespace orvex
{
namespace
{
// The slot frees itself on the third update after its search ended.
const int kIdleUpdates = 3;
} // namespace

PathRequestSlot::PathRequestSlot() : m_Result(kMemAI) {}

PathRequestSlot::~PathRequestSlot()
{
    Release();
}

bool PathRequestSlot::Init(const NavMesh* navMesh, int maxNodes)
{
    Release();
    if (navMesh == nullptr)
        return false;
    m_Query = ORVEX_NEW(NavMeshQuery, kMemAI, navMesh, maxNodes);
    if (m_Query == nullptr || m_Query->GetMainNodePool() == nullptr || !m_Query->GetMainNodePool()->IsValid())
    {
        Release();
        return false;
    }
    return true;
}

void PathRequestSlot::Release()
{
    if (m_Query != nullptr)
        ORVEX_DELETE(m_Query, kMemAI);
    m_Query = nullptr;
    Cancel();
}

void PathRequestSlot::Cancel()
{
    m_RequestId = 0;
    m_Status = 0;
}

uint32_t PathRequestSlot::Request(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos,
                                  const Vector3f& endPos, const NavQueryFilter& filter)
{
    if (m_RequestId != 0 || m_Query == nullptr)
        return 0;
    // Id 0 stands for a free slot, so the counter steps from 0xFFFFFFFF to 1.
    m_RequestId = m_NextRequestId++;
    if (m_NextRequestId == 0)
        m_NextRequestId = 1;
    m_StartPos = startPos;
    m_EndPos = endPos;
    m_StartRef = startRef;
    m_EndRef = endRef;
    // Kept as a copy because the search starts in a later Update, when the caller's filter may be
    // gone.
    m_Filter = filter;
    m_Status = 0;
    m_IdleCount = 0;
    m_ResultCount = 0;
    return m_RequestId;
}

void PathRequestSlot::Update(int budget, int& used)
{
    used = 0;
    if (m_RequestId == 0)
        return;
    if (m_Status & (kNavMeshSuccess | kNavMeshFailure))
    {
        if (++m_IdleCount >= kIdleUpdates)
            Cancel();
        return;
    }
    // The blocks from here on are not exclusive: one Update can start, run and finish a short
    // search.
    if (m_Status == 0)
    {
        m_Status = m_Query->InitPathSearch(m_StartRef, m_EndRef, m_StartPos, m_EndPos, &m_Filter);
        m_NavMeshVersion = m_Query->GetNavMesh()->GetChangeCounter();
    }
    if (m_Status & kNavMeshInProgress)
    {
        int iterations = 0;
        m_Status = m_Query->UpdatePathSearch(std::max(budget, 0), &iterations);
        used = iterations;
    }
    if (m_Status & kNavMeshSuccess)
    {
        // Saved now because the calls below replace the status; GetResult still needs details such
        // as running out of nodes.
        const NavMeshStatus searched = m_Status & kNavMeshStatusDetailMask;
        int length = 0;
        NavMeshStatus status = m_Query->FinalizePathSearch(&length);
        if (!NavMeshStatusFailed(status))
        {
            const int step = std::max(m_ResultGrowth, 1);
            // Rounds up to whole growth steps: with a step of 32, a length of 40 gives 64 entries
            // and a length of 0 gives 32.
            const uint32_t size = uint32_t((std::max(length, 1) + step - 1) / step * step);
            if (m_Result.size() < size)
                m_Result.resize_uninitialized(size);
            status = m_Query->GetPathSearchResult(m_Result.data(), &m_ResultCount, int(m_Result.size()));
        }
        m_Status = NavMeshStatusFailed(status) ? kNavMeshFailure : (status | searched);
    }
}

NavMeshStatus PathRequestSlot::GetResult(uint32_t id, NavMeshPolyRef* buffer, int& count, Vector3f& end,
                                         uint32_t& version, int max)
{
    count = 0;
    if (id == 0 || id != m_RequestId)
        return kNavMeshFailure;
    const NavMeshStatus status = m_Status;
    // Frees the slot whatever the status, so a call during a running search drops it. The path and
    // end point survive Cancel and can still be read below.
    Cancel();
    if (NavMeshStatusFailed(status))
        return status;
    count = std::min(std::max(max, 0), int(m_ResultCount));
    if (count > 0)
        std::memcpy(buffer, m_Result.data(), size_t(count) * sizeof(NavMeshPolyRef));
    end = m_EndPos;
    version = (status & kNavMeshOutOfNodes) ? 0 : m_NavMeshVersion;
    return status;
}
} // namespace orvex
