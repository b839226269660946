/*
 * Checks how contacts between 2D fixtures are created, filtered, updated and reported. The first
 * tests call b2Contact::Create directly on bodiless fixtures from ShapeSet, to see the pair table,
 * the fixture order and the mixed material values. The later ones build bodies in a ContactWorld
 * and drive its contact manager by hand: FindNewContacts turns buffered broad-phase moves into
 * contacts, then Collide refreshes them and calls the recording listener. No test steps the world,
 * so bodies move only through SetTransform.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "tests/Runtime/Physics2D/Solver/WorldTestSupport.h"

namespace orvex
{
namespace
{
using namespace solvertest;

// One shape of each type, as standalone fixtures (no body), the way the
// components build them for their queries.
struct ShapeSet
{
    // The order of the shapes array must match the numeric shape types (circle 0, edge 1, polygon
    // 2, chain 3, capsule 4), because the tests index fixtures by type and compare GetType() with
    // that index.
    ShapeSet()
    {
        circle = Circle(0.5f);
        edge = Edge(b2Vec2(-1, 0), b2Vec2(1, 0));
        polygon = Box(0.5f, 0.5f);
        // Three points give the chain two segments, so child indices 0 and 1 both exist.
        const b2Vec2 points[] = {b2Vec2(-1, 0), b2Vec2(0, 0), b2Vec2(1, 0)};
        chain.CreateChain(points, 3);
        capsule.Set(0.25f, 1.0f);
        const b2Shape* shapes[] = {&circle, &edge, &polygon, &chain, &capsule};
        for (int i = 0; i < 5; ++i)
        {
            b2FixtureDef def;
            def.shape = shapes[i];
            fixtures[i].Create(&allocator, nullptr, &def);
        }
    }
    // The fixtures go back to the allocator that made them, in the destructor body, while all
    // members are still alive.
    ~ShapeSet()
    {
        for (b2Fixture& f : fixtures)
            f.Destroy(&allocator);
    }

    // Declared first, so it is destroyed last, after the shapes and fixtures.
    b2BlockAllocator allocator;
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chain;
    b2CapsuleShape capsule;
    b2Fixture fixtures[5];
};

TEST(ContactTest, TheTablePicksAClassAndPutsItsFirstShapeFirst)
{
    ShapeSet set;
    // -1: no contact; otherwise the shape type that becomes fixture A.
    const int expectedA[5][5] = {
        {0, 1, 2, 3, 4},   // circle with circle, edge, polygon, chain, capsule
        {1, -1, 1, -1, 1}, // edge
        {2, 1, 2, 3, 2},   // polygon
        {3, -1, 3, -1, 3}, // chain
        {4, 1, 2, 3, 4},   // capsule
    };
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
        {
            b2Contact* c = b2Contact::Create(&set.fixtures[a], 0, &set.fixtures[b], 0, &set.allocator);
            // A refused pair yields null, so the loop moves on before anything is dereferenced or
            // destroyed.
            if (expectedA[a][b] < 0)
            {
                EXPECT_EQ(c, nullptr) << a << " " << b;
                continue;
            }
            ASSERT_NE(c, nullptr) << a << " " << b;
            EXPECT_EQ(c->fixtureA->GetType(), expectedA[a][b]) << a << " " << b;
            // For circle (0) with polygon (2) the table says 2, so the polygon becomes A and
            // swapped is true. On the diagonal both arguments are the same fixture and swapped
            // stays false.
            bool swapped = c->fixtureA != &set.fixtures[a];
            EXPECT_EQ(swapped, expectedA[a][b] != a) << a << " " << b;
            EXPECT_EQ(c->fixtureA, &set.fixtures[swapped ? b : a]);
            EXPECT_EQ(c->fixtureB, &set.fixtures[swapped ? a : b]);
            // Only the enabled flag is set: no touching bit before a first update, and no pair
            // flag, which contacts made through the contact manager do carry.
            EXPECT_EQ(c->flags, uint32_t(b2Contact::e_enabledFlag));
            b2Contact::Destroy(c, &set.allocator);
        }
}

TEST(ContactTest, OnlyChainClassesKeepChildIndices)
{
    ShapeSet set;
    b2Fixture* circle = &set.fixtures[b2Shape::e_circle];
    b2Fixture* chain = &set.fixtures[b2Shape::e_chain];
    b2Fixture* polygon = &set.fixtures[b2Shape::e_polygon];
    // The arguments are swapped to put the chain first, and each child index must travel with its
    // fixture: chain child 1 ends up in indexA, and the circle's 7 in indexB.
    b2Contact* c = b2Contact::Create(circle, 7, chain, 1, &set.allocator);
    EXPECT_EQ(c->fixtureA, chain);
    EXPECT_EQ(c->indexA, 1);
    EXPECT_EQ(c->indexB, 7);
    b2Contact::Destroy(c, &set.allocator);
    // Without a chain the passed indices 3 and 5 are dropped and both read 0.
    c = b2Contact::Create(polygon, 3, circle, 5, &set.allocator);
    EXPECT_EQ(c->indexA, 0);
    EXPECT_EQ(c->indexB, 0);
    b2Contact::Destroy(c, &set.allocator);
}

TEST(ContactTest, FrictionAndRestitutionMix)
{
    ShapeSet set;
    set.fixtures[0].friction = 0.2f;
    set.fixtures[2].friction = 0.8f;
    set.fixtures[0].restitution = 0.1f;
    set.fixtures[2].restitution = 0.5f;
    b2Contact* c = b2Contact::Create(&set.fixtures[0], 0, &set.fixtures[2], 0, &set.allocator);
    // Friction mixes as a geometric mean, sqrt(0.2 * 0.8) = 0.4, while restitution takes the
    // larger of 0.1 and 0.5.
    EXPECT_FLOAT_EQ(c->friction, 0.4f);
    EXPECT_FLOAT_EQ(c->restitution, 0.5f);
    // The polygon is fixture A although it was passed second, so its radius comes first.
    EXPECT_FLOAT_EQ(c->radiusA, set.polygon.m_radius);
    EXPECT_FLOAT_EQ(c->radiusB, 0.5f);
    b2Contact::Destroy(c, &set.allocator);
}

TEST(ContactFilterTest, GroupsDecideBeforeTheBits)
{
    ShapeSet set;
    b2Fixture* a = &set.fixtures[0];
    b2Fixture* b = &set.fixtures[2];
    struct Case
    {
        // Equal nonzero groups settle the result by their sign. Otherwise each category must share
        // a bit with the other side's mask: in the fifth case B's category 1 & A's mask 2 is 0, so
        // the pair is refused.
        uint16_t categoryA, maskA, categoryB, maskB;
        int16_t groupA, groupB;
        bool collide;
    } cases[] = {
        {1, 0xFFFF, 1, 0xFFFF, 0, 0, true},    // defaults
        {1, 0xFFFF, 1, 0xFFFF, -3, -3, false}, // equal negative groups, matching bits
        {1, 0x0002, 1, 0x0002, 4, 4, true},    // equal positive groups, refusing bits
        {1, 0xFFFF, 1, 0xFFFF, -3, -4, true},  // different groups: the bits decide
        {1, 0x0002, 1, 0xFFFF, 0, 0, false},   // A's mask refuses B's category
        {2, 0xFFFF, 1, 0x0001, 0, 0, false},   // B's mask refuses A's category
    };
    b2ContactFilter filter;
    for (const Case& c : cases)
    {
        a->filter = {c.categoryA, c.maskA, c.groupA};
        b->filter = {c.categoryB, c.maskB, c.groupB};
        EXPECT_EQ(filter.ShouldCollide(a, b), c.collide);
        // The answer must not depend on argument order.
        EXPECT_EQ(filter.ShouldCollide(b, a), c.collide);
    }
}

// A world with a listener and bodies built by the tests.
struct ContactWorld
{
    ContactWorld() { world.SetContactListener(&listener); }
    // Pairs come first, so that contacts created here are already updated by the same call.
    void Update()
    {
        world.contactManager.FindNewContacts();
        world.contactManager.Collide();
    }

    b2World world{b2Vec2(0, 0)};
    RecordingListener listener;
    b2CircleShape circle = Circle(0.5f);
    b2PolygonShape box = Box(0.5f, 0.5f);
};

TEST(ContactTest, PersistentDisableHoldsThroughUpdatesAndStillReports)
{
    ContactWorld w;
    b2Body* a = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0, 0));
    b2Body* b = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0.9f, 0));
    AddShape(a, w.circle, "a");
    AddShape(b, w.circle, "b");
    w.world.contactManager.FindNewContacts();
    b2Contact* c = w.world.contactManager.contactList;
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->flags & b2Contact::e_pairFlag, 0u);
    // A Box2D update re-enables a contact, so SetEnabled(false) alone would last for one Collide;
    // this flag makes it hold.
    c->flags |= b2Contact::e_persistentDisableFlag;
    c->SetEnabled(false);
    w.world.contactManager.Collide();
    w.world.contactManager.Collide();
    EXPECT_FALSE(c->IsEnabled());
    EXPECT_TRUE(c->IsTouching());
    // The circles touch up to a distance of 1.0, so 1.05 ends the touch. The fattened boxes, 0.1
    // wider on each side, still overlap, which keeps the contact alive and c valid.
    b->SetTransform(b2Vec2(1.05f, 0), 0);
    w.world.contactManager.Collide();
    EXPECT_FALSE(c->IsEnabled());
    EXPECT_EQ(w.listener.events, (std::vector<std::string>{"begin a b", "presolve a b", "presolve a b", "end a b"}));
}

TEST(ContactTest, SensorsTouchByOverlapWithoutPointsOrPreSolve)
{
    ContactWorld w;
    b2Body* a = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0, 0));
    b2Body* b = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0.2f, 0));
    AddShape(a, w.box, "zone", 1.0f, true);
    AddShape(b, w.circle, "ball");
    w.Update();
    // The second update shows that a lasting overlap reports begin just once.
    w.Update();
    b2Contact* c = w.world.contactManager.contactList;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsTouching());
    EXPECT_EQ(c->manifold.pointCount, 0);
    ASSERT_EQ(w.listener.events.size(), 1u);
    // Only the event kind is compared, which leaves the order of the two names open.
    EXPECT_EQ(w.listener.events[0].substr(0, 5), "begin");
}

TEST(ContactTest, NewSensorContactsWakeOnlyThroughStaticSensors)
{
    struct Case
    {
        b2BodyType sensorBody;
        bool wakes;
    } cases[] = {{b2_staticBody, true}, {b2_dynamicBody, false}};
    for (const Case& c : cases)
    {
        ContactWorld w;
        b2Body* zone = MakeBody(&w.world, c.sensorBody, b2Vec2(0, 0));
        b2Body* sleeper = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0.2f, 0));
        AddShape(zone, w.box, "zone", 1.0f, true);
        AddShape(sleeper, w.circle, "sleeper");
        // Sleep is forced after the shapes are attached, so an awake body afterwards can only come
        // from creating the contact.
        zone->SetAwake(false);
        sleeper->SetAwake(false);
        w.world.contactManager.FindNewContacts();
        // The contact is made in both cases; only the waking differs.
        EXPECT_EQ(w.world.GetContactCount(), 1);
        EXPECT_EQ(sleeper->IsAwake(), c.wakes) << c.sensorBody;
    }
}

TEST(ContactTest, BodyTypesThatPairUp)
{
    // The boxes overlap in each case, so the count depends on body types alone. Only static with
    // static is refused here; two kinematic bodies do get a contact.
    struct Case
    {
        b2BodyType a, b;
        int contacts;
    } cases[] = {{b2_staticBody, b2_staticBody, 0},
                 {b2_kinematicBody, b2_kinematicBody, 1},
                 {b2_kinematicBody, b2_staticBody, 1},
                 {b2_dynamicBody, b2_staticBody, 1}};
    for (const Case& c : cases)
    {
        ContactWorld w;
        AddShape(MakeBody(&w.world, c.a, b2Vec2(0, 0)), w.box, "a");
        AddShape(MakeBody(&w.world, c.b, b2Vec2(0.5f, 0)), w.box, "b");
        w.world.contactManager.FindNewContacts();
        EXPECT_EQ(w.world.GetContactCount(), c.contacts) << c.a << " " << c.b;
    }
}

TEST(ContactTest, EdgesAndChainsNeverPairWithEachOther)
{
    ContactWorld w;
    b2EdgeShape edge = Edge(b2Vec2(-1, 0), b2Vec2(1, 0));
    b2ChainShape chain;
    const b2Vec2 points[] = {b2Vec2(-1, 0.001f), b2Vec2(0, 0.001f), b2Vec2(1, 0.001f)};
    chain.CreateChain(points, 3);
    // All four bodies are dynamic, so body types cannot exclude a pair. What does is the missing
    // contact class for edge and chain combinations.
    AddShape(MakeBody(&w.world, b2_dynamicBody, b2Vec2()), edge, "e1");
    AddShape(MakeBody(&w.world, b2_dynamicBody, b2Vec2()), edge, "e2");
    AddShape(MakeBody(&w.world, b2_dynamicBody, b2Vec2()), chain, "c1");
    AddShape(MakeBody(&w.world, b2_dynamicBody, b2Vec2()), chain, "c2");
    w.Update();
    EXPECT_EQ(w.world.GetContactCount(), 0);
}

TEST(ContactTest, ImpulsesCarryOverFromPointsWithTheSameKey)
{
    ContactWorld w;
    b2Body* a = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0, 0));
    b2Body* b = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0, 0.99f));
    AddShape(a, w.box, "a");
    AddShape(b, w.box, "b");
    w.Update();
    b2Contact* c = w.world.contactManager.contactList;
    ASSERT_EQ(c->manifold.pointCount, 2);
    // The two points get different impulses, and the second keeps a tangent impulse of 0, so a
    // mix-up would show.
    c->manifold.points[0].normalImpulse = 3.0f;
    c->manifold.points[0].tangentImpulse = -1.0f;
    c->manifold.points[1].normalImpulse = 5.0f;
    // Points are recognised by key, not by index, since an update may list them in another order.
    uint32_t key0 = c->manifold.points[0].id.Key();
    // A small slide keeps the features.
    b->SetTransform(b2Vec2(0.01f, 0.99f), 0.0f);
    w.world.contactManager.Collide();
    ASSERT_EQ(c->manifold.pointCount, 2);
    for (int i = 0; i < 2; ++i)
    {
        const b2ManifoldPoint& p = c->manifold.points[i];
        EXPECT_EQ(p.normalImpulse, p.id.Key() == key0 ? 3.0f : 5.0f);
        EXPECT_EQ(p.tangentImpulse, p.id.Key() == key0 ? -1.0f : 0.0f);
    }
    // Apart, the points and their impulses are gone.
    b->SetTransform(b2Vec2(0.0f, 1.05f), 0.0f);
    w.world.contactManager.Collide();
    // The gap of 0.05 empties the manifold, but the fat boxes still overlap, so the contact itself
    // remains and can be read.
    EXPECT_EQ(c->manifold.pointCount, 0);
}

TEST(ContactTest, UpdatePairsOnlyConsumesTheMovesWithoutContacts)
{
    ContactWorld w;
    AddShape(MakeBody(&w.world, b2_dynamicBody, b2Vec2(0, 0)), w.box, "a");
    AddShape(MakeBody(&w.world, b2_dynamicBody, b2Vec2(0.5f, 0)), w.box, "b");
    // The overlapping pair is found but not turned into a contact, and the move buffer is emptied.
    // The later FindNewContacts therefore has nothing to look at, although the suppression flag is
    // off again.
    w.world.contactManager.UpdatePairsOnly();
    EXPECT_EQ(w.world.GetContactCount(), 0);
    EXPECT_EQ(w.world.contactManager.broadPhase.GetMoveCount(), 0);
    EXPECT_FALSE(w.world.contactManager.addPairSuppressed);
    w.world.contactManager.FindNewContacts();
    EXPECT_EQ(w.world.GetContactCount(), 0);
}
} // namespace
} // namespace orvex
