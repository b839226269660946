#pragma once

// A contact joins one child of one fixture to one child of another whose
// broad-phase boxes overlap: it owns their manifold, mixes their friction
// and restitution and reports to the listener when the pair starts and
// stops touching. A 5 x 5 table over the two shape types picks one of
// eleven contact classes; capsules and chain segments are evaluated as
// temporary two-point polygons or child edges on the stack.
//
// Threading: main thread. Ownership: contacts come from the world's block
// allocator and belong to its contact manager; the components also create
// temporary contacts outside any list and destroy them with Destroy.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Collision.h"
#include "Runtime/Physics2D/Solver/Fixture.h"

namespace orvex
{
class b2Body;
class b2BlockAllocator;
class b2Contact;
class b2ContactListener;

// One link of a body's contact list.
struct b2ContactEdge
{
    b2Body* other = nullptr;
    b2Contact* contact = nullptr;
    b2ContactEdge* prev = nullptr;
    b2ContactEdge* next = nullptr;
};

using b2ContactCreateFcn = b2Contact* (*)(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                          b2BlockAllocator* allocator);
using b2ContactDestroyFcn = void (*)(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn createFcn = nullptr;
    b2ContactDestroyFcn destroyFcn = nullptr;
    bool primary = false;
};

// Friction and restitution of two fixtures meeting.
inline float b2MixFriction(float friction1, float friction2)
{
    return std::sqrt(friction1 * friction2);
}

inline float b2MixRestitution(float restitution1, float restitution2)
{
    return restitution1 > restitution2 ? restitution1 : restitution2;
}

class b2Contact
{
public:
    enum Flags : uint32_t
    {
        e_islandFlag = 0x01,
        e_touchingFlag = 0x02,
        e_enabledFlag = 0x04,
        e_filterFlag = 0x08,
        e_toiFlag = 0x20,
        e_persistentDisableFlag = 0x40,
        e_pairFlag = 0x80
    };

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    virtual ~b2Contact() = default;

    b2Contact(const b2Contact&) = delete;
    b2Contact& operator=(const b2Contact&) = delete;

    // Null when the two shape types have no contact class; the created
    // contact's fixture A may be the second argument.
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator);
    // Wakes both bodies when the manifold has points and neither fixture is
    // a sensor, then frees the contact by its class.
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);
    static void DestroyAny(b2Contact* contact, b2BlockAllocator* allocator);

    // Re-evaluates the manifold, carries impulses over from old points with
    // the same key and reports begin, end and pre-solve to the listener (may
    // be null).
    void Update(b2ContactListener* listener);

    bool IsTouching() const { return (flags & e_touchingFlag) != 0; }
    bool IsEnabled() const { return (flags & e_enabledFlag) != 0; }
    void SetEnabled(bool flag) { flag ? flags |= e_enabledFlag : flags &= ~uint32_t(e_enabledFlag); }
    void FlagForFiltering() { flags |= e_filterFlag; }

    uint32_t flags;
    b2Contact* prev = nullptr;
    b2Contact* next = nullptr;
    b2ContactEdge nodeA;
    b2ContactEdge nodeB;
    b2Fixture* fixtureA;
    b2Fixture* fixtureB;
    int32_t indexA;
    int32_t indexB;
    b2Manifold manifold;
    float radiusA;
    float radiusB;
    int32_t toiCount = 0;
    float toi = 0.0f;
    float friction;
    float restitution;
    float tangentSpeed = 0.0f;

protected:
    b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);

private:
    static void InitializeRegisters();
    static void AddType(b2ContactCreateFcn createFcn, b2ContactDestroyFcn destroyFcn, b2Shape::Type typeA,
                        b2Shape::Type typeB);
};

// The eleven contact classes, named by their (fixture A, fixture B) shapes.
#define ORVEX_B2_CONTACT_CLASS(Name)                                                                                   \
    class Name : public b2Contact                                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);                                \
        static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,             \
                                 b2BlockAllocator* allocator);                                                         \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;                  \
    };

ORVEX_B2_CONTACT_CLASS(b2CircleContact)
ORVEX_B2_CONTACT_CLASS(b2EdgeAndCircleContact)
ORVEX_B2_CONTACT_CLASS(b2EdgeAndPolygonContact)
ORVEX_B2_CONTACT_CLASS(b2PolygonAndCircleContact)
ORVEX_B2_CONTACT_CLASS(b2PolygonContact)
ORVEX_B2_CONTACT_CLASS(b2CapsuleAndCircleContact)
ORVEX_B2_CONTACT_CLASS(b2PolygonAndCapsuleContact)
ORVEX_B2_CONTACT_CLASS(b2CapsuleContact)
ORVEX_B2_CONTACT_CLASS(b2ChainAndCircleContact)
ORVEX_B2_CONTACT_CLASS(b2ChainAndPolygonContact)
ORVEX_B2_CONTACT_CLASS(b2ChainAndCapsuleContact)
#undef ORVEX_B2_CONTACT_CLASS
} // namespace orvex
