#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "tests/Runtime/Core/Log/LogTestSupport.h"
#include "tests/Runtime/Physics2D/Solver/WorldTestSupport.h"

namespace orvex
{
namespace
{
using namespace solvertest;

TEST(WorldTest, DestroyingABodyEndsEachTouchingContact)
{
    b2World world(b2Vec2(0, -10));
    RecordingListener listener;
    world.SetContactListener(&listener);
    b2CircleShape circle = Circle(0.5f);
    b2Body* middle = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
    AddShape(middle, circle, "m");
    AddShape(MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f, 0)), circle, "r");
    AddShape(MakeBody(&world, b2_dynamicBody, b2Vec2(-0.9f, 0)), circle, "l");
    // Boxes overlap, shapes do not: a contact that never touched.
    AddShape(MakeBody(&world, b2_dynamicBody, b2Vec2(0, 1.05f)), circle, "far");
    world.contactManager.FindNewContacts();
    world.contactManager.Collide();
    int middleContacts = 0;
    for (b2ContactEdge* edge = middle->contactList; edge; edge = edge->next)
        ++middleContacts;
    ASSERT_EQ(middleContacts, 3);
    int before = world.GetContactCount();
    listener.events.clear();

    world.DestroyBody(middle);
    EXPECT_EQ(world.GetBodyCount(), 3);
    EXPECT_EQ(world.GetContactCount(), before - 3);
    EXPECT_EQ(CountContactList(world), before - 3);
    std::vector<std::string> events = listener.events;
    std::sort(events.begin(), events.end());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("end"), std::string::npos);
    EXPECT_NE(events[1].find("end"), std::string::npos);
    for (b2Body* b = world.bodyList; b; b = b->next)
        for (b2ContactEdge* edge = b->contactList; edge; edge = edge->next)
            EXPECT_NE(edge->other, middle);
}

TEST(WorldTest, DestroyingTheWorldFreesEverything)
{
    int64_t live = b2GetLiveAllocationCount();
    {
        b2World world(b2Vec2(0, -10));
        RecordingListener listener;
        world.SetContactListener(&listener);
        b2ChainShape chain;
        const b2Vec2 points[] = {b2Vec2(-5, 0), b2Vec2(0, 0), b2Vec2(5, 0), b2Vec2(5, 5)};
        chain.CreateLoop(points, 4);
        b2CircleShape circle = Circle(0.5f);
        for (int i = 0; i < 50; ++i)
        {
            b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0.3f * i - 5.0f, 0.2f));
            AddShape(body, circle, "c");
            AddShape(body, chain, "chain");
        }
        world.contactManager.FindNewContacts();
        world.contactManager.Collide();
        EXPECT_GT(world.GetContactCount(), 0);
        listener.events.clear();
        // The destructor runs no callback.
        world.SetContactListener(&listener);
        struct Check
        {
            RecordingListener* listener;
            ~Check() { EXPECT_TRUE(listener->events.empty()); }
        } check{&listener};
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), live);
}

TEST(WorldTest, AChainNeverBuiltHasNoChildrenAndTakesNoPart)
{
    int64_t live = b2GetLiveAllocationCount();
    {
        b2ChainShape empty;
        EXPECT_EQ(empty.GetChildCount(), 0);
        b2World world(b2Vec2(0, -10));
        b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
        b2Fixture* hollow = AddShape(body, empty, "empty");
        b2CircleShape circle = Circle(0.5f);
        b2Fixture* ball = AddShape(body, circle, "ball");
        EXPECT_EQ(hollow->shape->GetChildCount(), 0);
        EXPECT_EQ(hollow->proxyCount, 0);

        for (int i = 0; i < 3; ++i)
            world.Step(1.0f / 60.0f, 8, 3);
        body->SetTransform(b2Vec2(2, 0), 0.5f);
        hollow->Refilter();

        struct Everything : b2QueryCallback
        {
            bool ReportFixture(b2Fixture* fixture) override
            {
                reported.push_back(fixture);
                return true;
            }
            std::vector<b2Fixture*> reported;
        } everything;
        b2AABB all;
        all.lowerBound = b2Vec2(-100, -100);
        all.upperBound = b2Vec2(100, 100);
        world.QueryAABB(&everything, all);
        EXPECT_EQ(everything.reported, (std::vector<b2Fixture*>{ball}));

        body->DestroyFixture(hollow);
        EXPECT_EQ(body->fixtureList, ball);
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), live);
}

// A row of fixtures for the queries: three boxes at x = 0, 3, 6 and a chain
// over them.
struct QueryWorld
{
    QueryWorld()
    {
        for (int i = 0; i < 3; ++i)
            boxes[i] = AddShape(MakeBody(&world, b2_staticBody, b2Vec2(3.0f * i, 0)), box, names[i]);
        const b2Vec2 points[] = {b2Vec2(-1, 5), b2Vec2(1, 5), b2Vec2(3, 5), b2Vec2(5, 5)};
        chain.CreateChain(points, 4);
        path = AddShape(MakeBody(&world, b2_staticBody, b2Vec2()), chain, "path");
    }

    b2World world{b2Vec2(0, 0)};
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2ChainShape chain;
    const char* names[3] = {"b0", "b1", "b2"};
    b2Fixture* boxes[3];
    b2Fixture* path;
};

struct FixtureRecorder : b2QueryCallback
{
    bool ReportFixture(b2Fixture* fixture) override
    {
        reported.push_back(fixture);
        return static_cast<int>(reported.size()) < stopAfter;
    }
    std::vector<b2Fixture*> reported;
    int stopAfter = 1000;
};

struct ProxyRecorder : b2ProxyQueryCallback
{
    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        reported.push_back(proxy);
        return true;
    }
    std::vector<b2FixtureProxy*> reported;
};

b2AABB QueryBox(float x0, float y0, float x1, float y1)
{
    b2AABB aabb;
    aabb.lowerBound = b2Vec2(x0, y0);
    aabb.upperBound = b2Vec2(x1, y1);
    return aabb;
}

TEST(WorldQueryTest, BoxQueriesReportOverlappingFatBoxesAndStopOnFalse)
{
    QueryWorld q;
    FixtureRecorder none;
    // The fat boxes reach 0.61 from each centre; this box starts past them.
    q.world.QueryAABB(&none, QueryBox(0.62f, -0.2f, 2.38f, 0.2f));
    EXPECT_TRUE(none.reported.empty());

    FixtureRecorder all;
    q.world.QueryAABB(&all, QueryBox(-1, -1, 7, 1));
    EXPECT_EQ(all.reported.size(), 3u);

    FixtureRecorder first;
    first.stopAfter = 1;
    q.world.QueryAABB(&first, QueryBox(-1, -1, 7, 1));
    EXPECT_EQ(first.reported.size(), 1u);
}

TEST(WorldQueryTest, AChainCrossingTheBoxIsReportedOncePerSegment)
{
    QueryWorld q;
    // Covers the chain's segments 0 and 1 (x from -1 to 3) but not 2.
    b2AABB aabb = QueryBox(0.5f, 4.9f, 1.5f, 5.1f);
    FixtureRecorder fixtures;
    q.world.QueryAABB(&fixtures, aabb);
    ASSERT_EQ(fixtures.reported.size(), 2u);
    EXPECT_EQ(fixtures.reported[0], q.path);
    EXPECT_EQ(fixtures.reported[1], q.path);

    ProxyRecorder proxies;
    q.world.QueryAABBProxies(&proxies, aabb);
    ASSERT_EQ(proxies.reported.size(), 2u);
    std::vector<int> children = {proxies.reported[0]->childIndex, proxies.reported[1]->childIndex};
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<int>{0, 1}));
    EXPECT_EQ(proxies.reported[0]->fixture, q.path);
}

struct RayRecorder : b2RayCastCallback
{
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        hits.push_back({fixture, point, normal, fraction});
        return answer(fixture, fraction);
    }
    struct Hit
    {
        b2Fixture* fixture;
        b2Vec2 point;
        b2Vec2 normal;
        float fraction;
    };
    std::vector<Hit> hits;
    std::function<float(b2Fixture*, float)> answer;
};

TEST(WorldQueryTest, RayCastAnswersClipSkipOrStop)
{
    QueryWorld q;
    // Along y = 0 from x = -2 to 8: the boxes' near faces at -0.5, 2.5 and
    // 5.5 are fractions 0.15, 0.45 and 0.75.
    b2Vec2 p1(-2, 0), p2(8, 0);

    RayRecorder closest;
    closest.answer = [](b2Fixture*, float fraction) { return fraction; };
    q.world.RayCast(&closest, p1, p2);
    ASSERT_FALSE(closest.hits.empty());
    // Every hit after the first is closer than the best so far.
    float best = 2.0f;
    for (const RayRecorder::Hit& hit : closest.hits)
    {
        EXPECT_LT(hit.fraction, best);
        best = hit.fraction;
    }
    EXPECT_EQ(closest.hits.back().fixture, q.boxes[0]);
    EXPECT_NEAR(closest.hits.back().fraction, 0.15f, 1e-5f);
    EXPECT_NEAR(closest.hits.back().point.x, -0.5f, 1e-5f);
    EXPECT_EQ(closest.hits.back().normal, b2Vec2(-1, 0));

    RayRecorder skip;
    skip.answer = [](b2Fixture*, float) { return -1.0f; };
    q.world.RayCast(&skip, p1, p2);
    EXPECT_EQ(skip.hits.size(), 3u);

    RayRecorder stop;
    stop.answer = [](b2Fixture*, float) { return 0.0f; };
    q.world.RayCast(&stop, p1, p2);
    EXPECT_EQ(stop.hits.size(), 1u);
}

// A listener that runs one action at the first BeginContact.
struct ActingListener : RecordingListener
{
    void BeginContact(b2Contact* c) override
    {
        RecordingListener::BeginContact(c);
        if (action)
        {
            logtest::ScopedEntryCapture capture;
            action(c);
            asserts += logtest::ScopedEntryCapture::Entries().size();
        }
    }
    std::function<void(b2Contact*)> action;
    size_t asserts = 0;
};

TEST(WorldLockTest, StructuralChangesFromAListenerDoNothing)
{
    b2World world(b2Vec2(0, 0));
    ActingListener listener;
    world.SetContactListener(&listener);
    b2CircleShape circle = Circle(0.5f);
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f, 0));
    b2Fixture* fa = AddShape(a, circle, "a");
    AddShape(b, circle, "b");
    b2Body* c = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.9f));
    AddShape(c, circle, "c");

    int attempts = 0;
    listener.action = [&](b2Contact* contact)
    {
        b2Body* other = contact->fixtureB->body;
        b2BodyDef def;
        EXPECT_EQ(world.CreateBody(&def), nullptr);
        world.DestroyBody(other);
        other->SetTransform(b2Vec2(10, 10), 1.0f);
        other->SetType(b2_staticBody);
        other->SetActive(false);
        b2FixtureDef fd;
        fd.shape = &circle;
        EXPECT_EQ(other->CreateFixture(&fd), nullptr);
        a->DestroyFixture(fa);
        ++attempts;
    };
    world.contactManager.FindNewContacts();
    world.contactManager.Collide();

    EXPECT_GT(attempts, 0);
    EXPECT_EQ(world.GetBodyCount(), 3);
    EXPECT_EQ(a->fixtureCount, 1);
    EXPECT_EQ(b->fixtureCount, 1);
    EXPECT_TRUE(b->IsActive());
    EXPECT_EQ(b->type, b2_dynamicBody);
    EXPECT_EQ(b->GetPosition(), b2Vec2(0.9f, 0));
    EXPECT_EQ(world.GetContactCount(), 3);
    EXPECT_EQ(CountContactList(world), 3);
#if ORVEX_ASSERTS_ENABLED
    EXPECT_GT(listener.asserts, 0u);
#endif
    // After the callbacks the same operations work again.
    b->SetActive(false);
    EXPECT_EQ(world.GetContactCount(), 1);
}

TEST(WorldLockTest, TheStepsLockRefusesSilently)
{
    b2World world(b2Vec2(0, 0));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
    world.flags |= b2World::e_locked;
    b2BodyDef def;
    logtest::ScopedEntryCapture capture;
    EXPECT_EQ(world.CreateBody(&def), nullptr);
    a->SetTransform(b2Vec2(3, 3), 0);
    world.DestroyBody(a);
    EXPECT_TRUE(logtest::ScopedEntryCapture::Entries().empty());
    EXPECT_EQ(a->GetPosition(), b2Vec2(0, 0));
    EXPECT_EQ(world.GetBodyCount(), 1);
    world.flags &= ~b2World::e_locked;
}

TEST(WorldLockTest, QueryCallbacksMayQueryButNotChangeTheWorld)
{
    QueryWorld q;
    struct Nested : b2QueryCallback
    {
        bool ReportFixture(b2Fixture* fixture) override
        {
            logtest::ScopedEntryCapture capture;
            FixtureRecorder inner;
            world->QueryAABB(&inner, QueryBox(-1, -1, 7, 1));
            innerCounts.push_back(inner.reported.size());
            world->DestroyBody(fixture->body);
            return true;
        }
        b2World* world;
        std::vector<size_t> innerCounts;
    } nested;
    nested.world = &q.world;
    q.world.QueryAABB(&nested, QueryBox(-1, -1, 7, 1));
    EXPECT_EQ(nested.innerCounts, (std::vector<size_t>{3, 3, 3}));
    EXPECT_EQ(q.world.GetBodyCount(), 4);
}
} // namespace
} // namespace orvex
