#include "Runtime/Physics2D/Solver/Distance.h"

#include <cmath>

#include "Runtime/Core/Log/Assert.h"

namespace orvex
{
namespace
{
constexpr int32_t kMaxDistanceIterations = 20;
// Ten times FLT_EPSILON: closer than this, two children overlap.
constexpr float kOverlapThreshold = 10.0f * b2_epsilon;

struct SimplexVertex
{
    b2Vec2 wA;
    b2Vec2 wB;
    b2Vec2 w;
    float a;
    int32_t indexA;
    int32_t indexB;
};

struct Simplex
{
    SimplexVertex v[3];
    int32_t count;

    // Whether the cache's indices fit both proxies.
    static bool CacheFits(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2DistanceProxy* proxyB)
    {
        if (cache->count > 3)
            return false;
        for (int32_t i = 0; i < cache->count; ++i)
        {
            if (cache->indexA[i] >= proxyA->m_count || cache->indexB[i] >= proxyB->m_count)
                return false;
        }
        return true;
    }

    void SetVertex(SimplexVertex* vertex, const b2DistanceProxy* proxyA, const b2Transform& xfA,
                   const b2DistanceProxy* proxyB, const b2Transform& xfB)
    {
        vertex->wA = b2Mul(xfA, proxyA->GetVertex(vertex->indexA));
        vertex->wB = b2Mul(xfB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;
    }

    void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& xfA,
                   const b2DistanceProxy* proxyB, const b2Transform& xfB)
    {
        count = 0;
        if (CacheFits(cache, proxyA, proxyB))
        {
            count = cache->count;
            for (int32_t i = 0; i < count; ++i)
            {
                v[i].indexA = cache->indexA[i];
                v[i].indexB = cache->indexB[i];
                SetVertex(&v[i], proxyA, xfA, proxyB, xfB);
                v[i].a = 0.0f;
            }
            // A simplex whose size changed a lot is no good start.
            if (count > 1)
            {
                float metric1 = cache->metric;
                float metric2 = GetMetric();
                if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
                    count = 0;
            }
        }
        if (count == 0)
        {
            v[0].indexA = 0;
            v[0].indexB = 0;
            SetVertex(&v[0], proxyA, xfA, proxyB, xfB);
            v[0].a = 1.0f;
            count = 1;
        }
    }

    void WriteCache(b2SimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = static_cast<uint16_t>(count);
        for (int32_t i = 0; i < count; ++i)
        {
            cache->indexA[i] = static_cast<uint8_t>(v[i].indexA);
            cache->indexB[i] = static_cast<uint8_t>(v[i].indexB);
        }
    }

    b2Vec2 GetSearchDirection() const
    {
        if (count == 1)
            return -v[0].w;
        b2Vec2 e12 = v[1].w - v[0].w;
        float sgn = b2Cross(e12, -v[0].w);
        return sgn > 0.0f ? b2Cross(1.0f, e12) : b2Cross(e12, 1.0f);
    }

    void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
    {
        switch (count)
        {
        case 1:
            *pA = v[0].wA;
            *pB = v[0].wB;
            break;
        case 2:
            *pA = v[0].a * v[0].wA + v[1].a * v[1].wA;
            *pB = v[0].a * v[0].wB + v[1].a * v[1].wB;
            break;
        default:
            *pA = v[0].a * v[0].wA + v[1].a * v[1].wA + v[2].a * v[2].wA;
            *pB = *pA;
            break;
        }
    }

    float GetMetric() const
    {
        switch (count)
        {
        case 2:
            return b2Distance(v[0].w, v[1].w);
        case 3:
            return b2Cross(v[1].w - v[0].w, v[2].w - v[0].w);
        default:
            return 0.0f;
        }
    }

    void Solve2()
    {
        b2Vec2 w1 = v[0].w;
        b2Vec2 w2 = v[1].w;
        b2Vec2 e12 = w2 - w1;
        float d12_2 = -b2Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        float d12_1 = b2Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            v[1].a = 1.0f;
            count = 1;
            v[0] = v[1];
            return;
        }
        SolveEdge(0, 1, d12_1, d12_2);
    }

    // The closest point on the edge of vertices i and j, from their two
    // positive barycentric numerators, which sum to the edge's squared
    // length; i and j end as vertices 0 and 1. An edge so short that the
    // sum's reciprocal overflows (denormal points) is one point: vertex i.
    void SolveEdge(int32_t i, int32_t j, float di, float dj)
    {
        float inv = 1.0f / (di + dj);
        SimplexVertex first = v[i], second = v[j];
        v[0] = first;
        if (!std::isfinite(inv))
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        v[1] = second;
        v[0].a = di * inv;
        v[1].a = dj * inv;
        count = 2;
    }

    void Solve3()
    {
        b2Vec2 w1 = v[0].w;
        b2Vec2 w2 = v[1].w;
        b2Vec2 w3 = v[2].w;

        b2Vec2 e12 = w2 - w1;
        float d12_1 = b2Dot(w2, e12);
        float d12_2 = -b2Dot(w1, e12);
        b2Vec2 e13 = w3 - w1;
        float d13_1 = b2Dot(w3, e13);
        float d13_2 = -b2Dot(w1, e13);
        b2Vec2 e23 = w3 - w2;
        float d23_1 = b2Dot(w3, e23);
        float d23_2 = -b2Dot(w2, e23);

        float n123 = b2Cross(e12, e13);
        float d123_1 = n123 * b2Cross(w2, w3);
        float d123_2 = n123 * b2Cross(w3, w1);
        float d123_3 = n123 * b2Cross(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            SolveEdge(0, 1, d12_1, d12_2);
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            SolveEdge(0, 2, d13_1, d13_2);
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            v[1].a = 1.0f;
            count = 1;
            v[0] = v[1];
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            v[2].a = 1.0f;
            count = 1;
            v[0] = v[2];
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            SolveEdge(2, 1, d23_2, d23_1);
            return;
        }
        // The origin is inside the triangle. One of (nearly) no area, whose
        // numerators' sum (its doubled area squared) has no finite
        // reciprocal, is thinner than 1e-19: the origin lies on it, and its
        // corners weigh the same.
        float inv = 1.0f / (d123_1 + d123_2 + d123_3);
        count = 3;
        if (!std::isfinite(inv))
        {
            v[0].a = v[1].a = v[2].a = 1.0f / 3.0f;
            return;
        }
        v[0].a = d123_1 * inv;
        v[1].a = d123_2 * inv;
        v[2].a = d123_3 * inv;
    }
};
} // namespace

void b2DistanceProxy::SetSegment(const b2Vec2& a, const b2Vec2& b, float radius)
{
    m_buffer[0] = a;
    m_buffer[1] = b;
    m_vertices = m_buffer;
    m_count = 2;
    m_radius = radius;
}

void b2DistanceProxy::Set(const b2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        m_vertices = &circle->m_p;
        m_count = 1;
        m_radius = circle->m_radius;
        break;
    }
    case b2Shape::e_edge:
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        SetSegment(edge->m_vertex1, edge->m_vertex2, edge->m_radius);
        break;
    }
    case b2Shape::e_capsule:
    {
        const auto* capsule = static_cast<const b2CapsuleShape*>(shape);
        SetSegment(capsule->m_point1, capsule->m_point2, capsule->m_radius);
        break;
    }
    case b2Shape::e_polygon:
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        m_vertices = polygon->m_vertices;
        m_count = polygon->m_count;
        m_radius = polygon->m_radius;
        break;
    }
    case b2Shape::e_chain:
    {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        ORVEX_ASSERT(index >= 0 && index < chain->m_count, "chain child %d out of range", index);
        SetSegment(chain->m_vertices[index],
                   index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0], chain->m_radius);
        break;
    }
    default:
        m_vertices = nullptr;
        m_count = 0;
        m_radius = 0.0f;
        break;
    }
}

int32_t b2DistanceProxy::GetSupport(const b2Vec2& d) const
{
    int32_t bestIndex = 0;
    float bestValue = b2Dot(m_vertices[0], d);
    for (int32_t i = 1; i < m_count; ++i)
    {
        float value = b2Dot(m_vertices[i], d);
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    b2Transform xfA = input->transformA;
    b2Transform xfB = input->transformB;
    if (proxyA->m_count <= 0 || proxyB->m_count <= 0)
    {
        // A shape with no vertices (an unbuilt polygon or chain) has no
        // closest points.
        *output = b2DistanceOutput();
        cache->count = 0;
        return;
    }

    Simplex simplex;
    simplex.ReadCache(cache, proxyA, xfA, proxyB, xfB);
    SimplexVertex* vertices = simplex.v;

    int32_t saveA[3], saveB[3];
    int32_t iter = 0;
    while (iter < kMaxDistanceIterations)
    {
        int32_t saveCount = simplex.count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }

        if (simplex.count == 2)
            simplex.Solve2();
        else if (simplex.count == 3)
            simplex.Solve3();
        if (simplex.count == 3)
            break;

        b2Vec2 d = simplex.GetSearchDirection();
        if (d.LengthSquared() < b2_epsilon * b2_epsilon)
            break;

        SimplexVertex* vertex = vertices + simplex.count;
        vertex->indexA = proxyA->GetSupport(b2MulT(xfA.q, -d));
        vertex->indexB = proxyB->GetSupport(b2MulT(xfB.q, d));
        simplex.SetVertex(vertex, proxyA, xfA, proxyB, xfB);
        ++iter;

        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            break;
        ++simplex.count;
    }

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = b2Distance(output->pointA, output->pointB);
    output->iterations = iter;
    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        float rA = proxyA->m_radius;
        float rB = proxyB->m_radius;
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    b2SimplexCache cache;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance < kOverlapThreshold;
}
} // namespace orvex
