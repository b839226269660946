#pragma once

// Sampled velocity selection of one agent in its local frame (origin at the
// agent, rotated by the placement of the tile under it; everything kept in
// the frame's x-z plane): circles for agents and obstacle slices, rectangles
// for capsule segments and box hull edges, wall segments, and the adaptive
// pattern search that picks the velocity of the smallest penalty. Each list
// stops accepting entries at 104. The capsule and box slices by the agent's
// height band are shared with the collision pass.
//
// Threading: one query per job, reused for every agent of its slice.
// Ownership: fixed arrays inside the query.

#include <cfloat>

#include "Runtime/AI/Crowd/CrowdTypes.h"
#include "Runtime/Core/Math/Vector2.h"

namespace orvex
{
struct ObstacleAvoidanceParams;

// The capsule cut by the band [y0, y1]: 0, 1 or 2 points with the radius.
struct CapsuleSlice
{
    Vector3f points[2];
    float radius = 0.0f;
    int count = 0;
};
CapsuleSlice SliceCapsule(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis, float y0, float y1);
// The box's corners inside the band and its edges' crossings of the band's
// planes, as (x, z); answers the count (at most 32).
int SliceBox(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
             const Vector3f& axisZ, float y0, float y1, Vector2f* out);

class ObstacleAvoidanceQuery
{
public:
    static constexpr int kMaxShapes = 104;

    struct Circle
    {
        Vector2f position;
        Vector2f velocity;
        float radius;
        float weight;
        // Set by the sampling for every candidate of one agent: the blend of
        // the circle's and the agent's velocities and |position|^2 - radius^2.
        Vector2f blended;
        float offset;
    };
    struct Segment
    {
        Vector2f start;
        Vector2f end;
        float timeFactor;
    };
    struct Rectangle
    {
        Vector2f p0;
        Vector2f p1;
        Vector2f velocity;
        Vector2f midpoint;
        Vector2f direction;
        float halfLength;
        float radius;
        float weight;
    };

    // Empties the lists and sets the agent and its frame.
    void Reset(float radius, float height, const Vector3f& origin, const Quaternionf& rotation);

    void AddCircle(const Vector3f& position, float radius, float weight, const Vector3f& velocity);
    void AddCapsuleObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axis,
                            const Vector3f& velocity);
    void AddBoxObstacle(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ, const Vector3f& velocity);
    void AddWallSegment(const Vector3f& start, const Vector3f& end);

    // vel and dvel in world space; the chosen velocity comes back in world
    // space (y 0 in the local frame). Answers the number of samples.
    int SampleVelocityAdaptive(Vector3f& result, const Vector3f& vel, const Vector3f& dvel, float maxSpeed,
                               float horizon, const ObstacleAvoidanceParams& params);

    Vector3f ToLocalPoint(const Vector3f& p) const;
    Vector3f ToLocalDirection(const Vector3f& v) const;
    Vector3f ToWorldDirection(const Vector3f& v) const;

    int GetCircleCount() const { return m_CircleCount; }
    int GetSegmentCount() const { return m_SegmentCount; }
    int GetRectangleCount() const { return m_RectangleCount; }
    const Circle& GetCircle(int i) const { return m_Circles[i]; }
    const Segment& GetSegment(int i) const { return m_Segments[i]; }
    const Rectangle& GetRectangle(int i) const { return m_Rectangles[i]; }

    // The penalty of candidate v (local frame) against the lists. A
    // candidate whose velocity terms alone reach `best` cannot beat it: its
    // shapes are not looked at and those terms are answered.
    float Penalty(const Vector2f& v, const Vector2f& vel, const Vector2f& dvel, const ObstacleAvoidanceParams& params,
                  float horizon, float best = FLT_MAX) const;

private:
    void PushCircle(const Vector2f& position, float radius, float weight, const Vector2f& velocity);
    void PushRectangle(const Vector2f& p0, const Vector2f& p1, float radius, float weight, const Vector2f& velocity);

    Circle m_Circles[kMaxShapes];
    Segment m_Segments[kMaxShapes];
    Rectangle m_Rectangles[kMaxShapes];
    int m_CircleCount = 0;
    int m_SegmentCount = 0;
    int m_RectangleCount = 0;
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    Vector3f m_Origin = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_Rotation;
    float m_InvMaxSpeed = 0.0f;
};
} // namespace orvex
