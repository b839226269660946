#pragma once

// Shared pieces of the 2D solver's world tests: a body owner that records
// its calls, a listener that logs contact events, and short builders for
// bodies and fixtures.

#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"
#include "Runtime/Physics2D/Solver/b2BodyOwner.h"
#include "tests/Runtime/Physics2D/Solver/ShapeTestSupport.h"

namespace orvex::solvertest
{
// Stands in for the owning component: plain fields, every call recorded.
class TestOwner : public b2BodyOwner
{
public:
    float GetMass() const override { return mass; }
    bool GetUseAutoMass() const override { return useAutoMass; }
    void SetAutoMass(float value) override
    {
        mass = value;
        autoMassWrites.push_back(value);
    }
    bool HasCustomCenterOfMass() const override { return hasCenter; }
    b2Vec2 GetCustomCenterOfMass() const override { return center; }
    bool HasCustomInertia() const override { return hasInertia; }
    float GetCustomInertia() const override { return inertia; }
    void OnMassDataChanged(bool recreateJoints) override { notifications.push_back(recreateJoints); }

    float mass = 1.0f;
    bool useAutoMass = false;
    bool hasCenter = false;
    b2Vec2 center;
    bool hasInertia = false;
    float inertia = 1.0f;
    std::vector<float> autoMassWrites;
    std::vector<bool> notifications;
};

// Logs "begin A B", "end A B" and "presolve A B" with the fixtures' names
// (their user data, a const char*).
class RecordingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* c) override { Record("begin", c); }
    void EndContact(b2Contact* c) override { Record("end", c); }
    void PreSolve(b2Contact* c, const b2Manifold*) override { Record("presolve", c); }

    static std::string Name(const b2Fixture* f) { return f->userData ? static_cast<const char*>(f->userData) : "?"; }
    void Record(const char* what, const b2Contact* c)
    {
        events.push_back(std::string(what) + " " + Name(c->fixtureA) + " " + Name(c->fixtureB));
    }

    std::vector<std::string> events;
};

inline b2Body* MakeBody(b2World* world, b2BodyType type, b2Vec2 position, float angle = 0.0f,
                        b2BodyOwner* owner = nullptr)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.angle = angle;
    def.userData = owner;
    return world->CreateBody(&def);
}

inline b2Fixture* AddShape(b2Body* body, const b2Shape& shape, const char* name = nullptr, float density = 1.0f,
                           bool sensor = false)
{
    b2FixtureDef def;
    def.shape = &shape;
    def.density = density;
    def.isSensor = sensor;
    def.userData = const_cast<char*>(name);
    return body->CreateFixture(&def);
}

// The number of contacts in the world's list, walked.
inline int CountContactList(const b2World& world)
{
    int n = 0;
    for (const b2Contact* c = world.contactManager.contactList; c; c = c->next)
        ++n;
    return n;
}
} // namespace orvex::solvertest
