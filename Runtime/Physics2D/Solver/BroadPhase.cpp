/*
 * Records which proxies need their pairs looked up and collects the pairs the tree reports.
 * Creating, moving or touching a proxy appends its id to the move buffer; UpdatePairs later
 * queries the tree for each id, and QueryCallback stores every hit for sorting and deduplication.
 */
#include "Runtime/Physics2D/Solver/BroadPhase.h"

#include <cstring>

namespace orvex
{
namespace
{
constexpr int32_t kInitialBufferCapacity = 16;

// Doubles a buffer's capacity, keeping its count entries.
template<typename T>
T* GrowBuffer(T* buffer, int32_t count, int32_t* capacity)
{
    *capacity *= 2;
    T* grown = static_cast<T*>(b2Alloc(*capacity * static_cast<int32_t>(sizeof(T))));
    // A raw byte copy, so T must be trivially copyable.
    memcpy(static_cast<void*>(grown), buffer, static_cast<size_t>(count) * sizeof(T));
    b2Free(buffer);
    return grown;
}
} // namespace

b2BroadPhase::b2BroadPhase()
{
    m_proxyCount = 0;
    m_pairCapacity = kInitialBufferCapacity;
    m_pairCount = 0;
    m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * static_cast<int32_t>(sizeof(b2Pair))));
    m_moveCapacity = kInitialBufferCapacity;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * static_cast<int32_t>(sizeof(int32_t))));
    m_queryProxyId = e_nullProxy;
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    // Entries are blanked rather than removed, and UpdatePairs skips them. The scan runs to the
    // end because a proxy can be buffered more than once.
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        if (m_moveBuffer[i] == proxyId)
            m_moveBuffer[i] = e_nullProxy;
    }
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    // Buffered only when the tree reports a change; otherwise its earlier pairs still stand.
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::TouchProxy(int32_t proxyId)
{
    BufferMove(proxyId);
}

void b2BroadPhase::BufferMove(int32_t proxyId)
{
    if (m_moveCount == m_moveCapacity)
        m_moveBuffer = GrowBuffer(m_moveBuffer, m_moveCount, &m_moveCapacity);
    m_moveBuffer[m_moveCount++] = proxyId;
}

bool b2BroadPhase::QueryCallback(int32_t proxyId)
{
    // A proxy always overlaps itself. Returning true keeps the query going.
    if (proxyId == m_queryProxyId)
        return true;
    if (m_pairCount == m_pairCapacity)
        m_pairBuffer = GrowBuffer(m_pairBuffer, m_pairCount, &m_pairCapacity);
    // Smaller id first, so proxies 3 and 7 yield (3,7) whichever one was queried, and the
    // duplicates end up adjacent after sorting.
    m_pairBuffer[m_pairCount].proxyIdA = proxyId < m_queryProxyId ? proxyId : m_queryProxyId;
    m_pairBuffer[m_pairCount].proxyIdB = proxyId < m_queryProxyId ? m_queryProxyId : proxyId;
    ++m_pairCount;
    return true;
}
} // namespace orvex
