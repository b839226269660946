#pragma once

// The parameters of one solve and the island's compact position and
// velocity arrays that contacts and joints work on, indexed by each body's
// islandIndex.
//
// Threading: plain values of one step on the main thread.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Math2D.h"

namespace orvex
{
struct b2TimeStep
{
    float dt = 0.0f;
    // 1/dt, or 0 when dt is not positive.
    float inv_dt = 0.0f;
    // dt times the previous step's inv_dt: scales the warm-starting impulses.
    float dtRatio = 0.0f;
    int32_t velocityIterations = 0;
    int32_t positionIterations = 0;
    bool warmStarting = false;
};

// Centre of mass in world coordinates and angle.
struct b2Position
{
    b2Vec2 c;
    float a = 0.0f;
};

struct b2Velocity
{
    b2Vec2 v;
    float w = 0.0f;
};

struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions = nullptr;
    b2Velocity* velocities = nullptr;
};
} // namespace orvex
