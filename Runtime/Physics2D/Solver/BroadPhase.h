#pragma once

// The broad phase: one tree proxy per fixture child, a buffer of the
// proxies that were created, moved out of their fat boxes or touched, and the
// pair update that queries the tree with each buffered proxy and hands every
// new overlapping pair to its client once, in sorted order.
//
// Threading: main thread. Ownership: the buffers are the broad phase's own
// (from b2Alloc); the client and the user data are the caller's.

#include <algorithm>
#include <cstdint>

#include "Runtime/Physics2D/Solver/DynamicTree.h"

namespace orvex
{
struct b2Pair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

class b2BroadPhase
{
public:
    enum
    {
        e_nullProxy = -1
    };

    b2BroadPhase();
    ~b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    void MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    // Buffers the proxy so the next update finds its pairs again.
    void TouchProxy(int32_t proxyId);

    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
    {
        return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
    }
    int32_t GetProxyCount() const { return m_proxyCount; }
    int32_t GetMoveCount() const { return m_moveCount; }
    const b2DynamicTree& GetTree() const { return m_tree; }

    // client->AddPair(userDataA, userDataB) once per overlapping pair of a
    // buffered proxy; the buffer is empty afterwards.
    template<typename T>
    void UpdatePairs(T* client);

    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const
    {
        m_tree.Query(callback, aabb);
    }

    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const
    {
        m_tree.RayCast(callback, input);
    }

    // The tree's query callback of the pair update.
    bool QueryCallback(int32_t proxyId);

private:
    void BufferMove(int32_t proxyId);

    b2DynamicTree m_tree;
    int32_t m_proxyCount;
    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;
    b2Pair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;
    int32_t m_queryProxyId;
};

template<typename T>
void b2BroadPhase::UpdatePairs(T* client)
{
    m_pairCount = 0;
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == e_nullProxy)
            continue;
        const b2AABB& fatAABB = m_tree.GetFatAABB(m_queryProxyId);
        m_tree.Query(this, fatAABB);
    }
    m_moveCount = 0;

    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount,
              [](const b2Pair& a, const b2Pair& b)
              { return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB); });

    int32_t i = 0;
    while (i < m_pairCount)
    {
        const b2Pair& primary = m_pairBuffer[i];
        client->AddPair(m_tree.GetUserData(primary.proxyIdA), m_tree.GetUserData(primary.proxyIdB));
        ++i;
        while (i < m_pairCount && m_pairBuffer[i].proxyIdA == primary.proxyIdA &&
               m_pairBuffer[i].proxyIdB == primary.proxyIdB)
            ++i;
    }
}
} // namespace orvex
