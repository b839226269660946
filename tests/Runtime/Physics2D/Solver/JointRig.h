#pragma once

// A world of a few bodies whose solver arrays the joint tests drive by hand:
// each body gets its index in creation order and the arrays start from the
// bodies' own centres, angles and velocities.

#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "tests/Runtime/Physics2D/Solver/WorldTestSupport.h"

namespace orvex::solvertest
{
struct JointRig
{
    static constexpr float kDt = 1.0f / 60.0f;

    // A dynamic unit box (mass 4 at density 1 on a 2 x 2 box).
    b2Body* Add(b2BodyType type, b2Vec2 position, float angle = 0.0f)
    {
        b2Body* body = MakeBody(&world, type, position, angle);
        if (type == b2_dynamicBody)
            AddShape(body, box);
        body->islandIndex = static_cast<int32_t>(bodies.size());
        bodies.push_back(body);
        return body;
    }
    // Copies the bodies into the arrays and sets up a step of kDt.
    b2SolverData& Load(bool warmStarting = false)
    {
        positions.resize(bodies.size());
        velocities.resize(bodies.size());
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            positions[i] = {bodies[i]->sweep.c, bodies[i]->sweep.a};
            velocities[i] = {bodies[i]->linearVelocity, bodies[i]->angularVelocity};
        }
        data.step.dt = kDt;
        data.step.inv_dt = 1.0f / kDt;
        data.step.dtRatio = 1.0f;
        data.step.warmStarting = warmStarting;
        data.positions = positions.data();
        data.velocities = velocities.data();
        return data;
    }
    template<typename Joint>
    Joint* Create(const b2JointDef& def)
    {
        return static_cast<Joint*>(world.CreateJoint(&def));
    }

    b2World world{b2Vec2(0, 0)};
    b2PolygonShape box = Box(1.0f, 1.0f);
    std::vector<b2Body*> bodies;
    std::vector<b2Position> positions;
    std::vector<b2Velocity> velocities;
    b2SolverData data;
};

// Captures b2Log output while alive.
struct DumpCapture
{
    DumpCapture()
    {
        Text().clear();
        previous = b2SetLogSink(&Append);
    }
    ~DumpCapture() { b2SetLogSink(previous); }
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static void Append(const char* text) { Text() += text; }

    b2LogSink previous;
};
} // namespace orvex::solvertest
