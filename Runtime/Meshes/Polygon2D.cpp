/*
 * Builds and edits a list of 2D outlines, from given points, a regular polygon or a sprite's
 * physics shape. The methods that change the number of paths go through SetPathCount, which leaves
 * the surviving paths' points alone, so each caller decides whether to refill or empty them.
 */
#include "Runtime/Meshes/Polygon2D.h"

#include <cmath>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
void FillDefaultSquare(Polygon2D::TPath& path)
{
    path.clear_dealloc();
    path.reserve(4);
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}
} // namespace

Polygon2D::Polygon2D()
{
    Reset();
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const TPath& path : m_Paths)
        total += path.size();
    return total;
}

void Polygon2D::Reset()
{
    SetPathCount(1);
    FillDefaultSquare(m_Paths[0]);
}

void Polygon2D::Clear()
{
    SetPathCount(0);
}

void Polygon2D::SetPathCount(size_t count)
{
    if (count == m_Paths.size())
        return;
    if (count < m_Paths.size())
    {
        // The paths about to be cut off release their points here, while they are still elements
        // of the array.
        for (size_t i = count; i < m_Paths.size(); ++i)
            m_Paths[TPaths::size_type(i)].clear_dealloc();
    }
    m_Paths.resize_initialized(TPaths::size_type(count));
}

void Polygon2D::SetPath(int32_t index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.size() == 0)
        SetPathCount(1);
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    ORVEX_ERROR_RETURN_VOID(index >= 0 && size_t(index) < m_Paths.size(),
                            "Failed setting path. Index is out of bounds.");
    TPath& path = m_Paths[TPaths::size_type(index)];
    // The old points are dropped before the copy, so `points` must not refer to this path's own
    // storage.
    path.clear();
    path.reserve(TPath::size_type(count));
    for (size_t i = 0; i < count; ++i)
        path.push_back(points[i]);
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    SetPathCount(1);
    // SetPathCount keeps an existing first path, so its storage is freed here. The source points
    // must therefore lie outside this polygon.
    m_Paths[0].clear_dealloc();
    SetPath(0, points, count);
}

void Polygon2D::GenerateRegularPolygon(int32_t sides, const Vector2f& scale, const Vector2f& offset)
{
    // Going through zero paths guarantees that the one made next is empty, which is what a side
    // count of 0 or less leaves behind.
    Clear();
    SetPathCount(1);
    if (sides <= 0)
        return;
    TPath& path = m_Paths[0];
    path.resize_initialized(TPath::size_type(sides));
    const float step = 6.2831855f / float(sides);
    float angle = 0.0f;
    for (int32_t i = 0; i < sides; ++i)
    {
        // Negating the sine makes the order counter-clockwise for positive scales. Four sides with
        // scale (1, 1) and no offset give about (0, 1), (-1, 0), (0, -1), (1, 0).
        path[TPath::size_type(i)] =
            Vector2f(offset.x - std::sin(angle) * scale.x, offset.y + std::cos(angle) * scale.y);
        angle += step;
    }
}

void Polygon2D::GenerateFromSprite(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection,
                                   const Vector2f& offset)
{
    Clear();
    sprite.GeneratePhysicsShape(detail, alphaTolerance, holeDetection, -1, *this);
    // The shape is generated without the offset, so a zero offset needs no pass over the points.
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (TPath& path : m_Paths)
        for (Vector2f& point : path)
            point = point + offset;
}

void Polygon2D::ClearNonFinitePoints()
{
    for (TPath& path : m_Paths)
        for (Vector2f& point : path)
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                point = Vector2f(0.0f, 0.0f);
}

template<class TransferFunction>
void Polygon2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Paths, "m_Paths");
}

INSTANTIATE_TEMPLATE_TRANSFER(Polygon2D)
