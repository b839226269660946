/*
 * Builds shapes by value with every radius given by the caller or a fixed default, so no result
 * depends on the polygonRadius setting in force when a test runs.
 */
#pragma once

// Short builders of poses and shapes for the 2D solver's tests.

#include "Runtime/Physics2D/Solver/Shapes.h"

namespace orvex::solvertest
{
inline b2Transform Pose(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

inline b2CircleShape Circle(float radius, b2Vec2 centre = b2Vec2(0.0f, 0.0f))
{
    b2CircleShape c;
    c.m_radius = radius;
    c.m_p = centre;
    return c;
}

inline b2PolygonShape Box(float hx, float hy, float radius = 0.01f)
{
    b2PolygonShape p;
    p.SetAsBox(hx, hy);
    p.m_radius = radius;
    return p;
}

// Starts without neighbours; a test sets those itself.
inline b2EdgeShape Edge(b2Vec2 v1, b2Vec2 v2)
{
    b2EdgeShape e;
    e.Set(v1, v2);
    e.m_radius = 0.01f;
    return e;
}
} // namespace orvex::solvertest
