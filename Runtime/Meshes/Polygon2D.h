#pragma once

// A set of closed 2D outlines: an ordered list of paths, each a run of points
// closed implicitly (the last point joins the first), of any length. It owns
// its points and knows nothing of winding, holes or triangulation, which its
// users decide. A new polygon holds one path, the square (−1, −1), (1, −1),
// (1, 1), (−1, 1).
//
// Stored form "Polygon2D": "m_Paths", a vector of vectors of "Vector2f".
//
// Threading: a value is used by one thread at a time.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Sprite;

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> TPath;
    typedef dynamic_array<TPath> TPaths;

    Polygon2D();

    size_t GetPathCount() const { return m_Paths.size(); }
    const TPath& GetPath(size_t index) const { return m_Paths[TPaths::size_type(index)]; }
    const TPaths& GetPaths() const { return m_Paths; }
    // The number of points of all paths together.
    size_t GetTotalPointCount() const;

    // One path again, the default square.
    void Reset();
    // No paths.
    void Clear();
    // Shrinking frees the trailing paths; growing appends empty ones.
    void SetPathCount(size_t count);
    // Replaces one path's points by a copy. Index 0 on a polygon without
    // paths first makes one path; any other index outside the paths is
    // reported and changes nothing.
    void SetPath(int32_t index, const Vector2f* points, size_t count);
    void SetPath(int32_t index, const TPath& points) { SetPath(index, points.data(), points.size()); }
    // Exactly one path holding the given points.
    void SetPoints(const Vector2f* points, size_t count);

    // One path of `sides` points around `offset`, the first straight above
    // it at scale.y, the rest counter-clockwise.
    void GenerateRegularPolygon(int32_t sides, const Vector2f& scale, const Vector2f& offset);

    // The sprite's physics outline, moved by `offset`.
    void GenerateFromSprite(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection,
                            const Vector2f& offset);

    // Points with an infinite or NaN coordinate become (0, 0).
    void ClearNonFinitePoints();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "Polygon2D"; }

private:
    TPaths m_Paths;
};
