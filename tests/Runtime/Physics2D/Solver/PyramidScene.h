#pragma once

// The pyramid of boxes on a static ground that the determinism test, the
// scene tool and the step bench share: rows of unit boxes, each row one box
// shorter, resting on each other; and the hash of a world's final state
// (positions, angles and velocities as bits, in body-list order).

#include <cstdint>
#include <cstring>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/World.h"

namespace orvex::pyramid
{
constexpr float kStep = 1.0f / 60.0f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kBoxHalf = 0.5f;
constexpr float kSpacing = 1.0f;

// rows * (rows + 1) / 2 dynamic boxes on one static ground box.
inline void Build(b2World* world, int rows)
{
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2PolygonShape groundBox;
    groundBox.SetAsBox(rows * kSpacing + 10.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
    b2FixtureDef groundFixture;
    groundFixture.shape = &groundBox;
    ground->CreateFixture(&groundFixture);

    b2PolygonShape box;
    box.SetAsBox(kBoxHalf, kBoxHalf);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1.0f;
    fixture.friction = 0.6f;
    for (int row = 0; row < rows; ++row)
    {
        int count = rows - row;
        float left = -0.5f * kSpacing * float(count - 1);
        for (int i = 0; i < count; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position = b2Vec2(left + kSpacing * float(i), kBoxHalf + float(row) * 2.0f * kBoxHalf);
            world->CreateBody(&def)->CreateFixture(&fixture);
        }
    }
}

// FNV-1a over the bits of every body's position, angle and velocities.
inline uint64_t StateHash(const b2World& world)
{
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        for (int i = 0; i < 4; ++i)
        {
            hash ^= (bits >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    for (const b2Body* b = world.bodyList; b; b = b->next)
    {
        mix(b->xf.p.x);
        mix(b->xf.p.y);
        mix(b->sweep.a);
        mix(b->linearVelocity.x);
        mix(b->linearVelocity.y);
        mix(b->angularVelocity);
    }
    return hash;
}

// The number of touching contacts.
inline int TouchingCount(const b2World& world)
{
    int n = 0;
    for (const b2Contact* c = world.contactManager.contactList; c; c = c->next)
        n += (c->flags & 0x02) != 0;
    return n;
}

// The highest box centre.
inline float TopHeight(const b2World& world)
{
    float top = -1e30f;
    for (const b2Body* b = world.bodyList; b; b = b->next)
        if (b->type == b2_dynamicBody && b->xf.p.y > top)
            top = b->xf.p.y;
    return top;
}
} // namespace orvex::pyramid
