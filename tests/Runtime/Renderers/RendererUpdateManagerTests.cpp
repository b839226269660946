// The renderer update manager over the transform-change dispatch: type
// registration, the order of begins, jobs and finishes across types, the
// counter written into every context, interest and dirty marks of a
// renderer's transform, single updates, and the same with job threads (the
// Job suite, which the thread-checking flavour runs).

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "tests/Support/EngineFixture.h"

namespace
{
// What the callbacks saw, in order; the jobs under a lock.
struct Record
{
    // Guards the three vectors below, because jobs may run on worker threads at the same time. The
    // test bodies read the vectors without it, which holds as long as they do so after an update
    // call has returned.
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<int32_t> countersSeen;
    std::vector<TransformAccess> nodes;
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
    }
};
// The callbacks are plain function pointers with no user argument, so they reach the current
// test's record through this global. It is set in SetUp and null again after TearDown, so no
// callback may run outside that span.
Record* s_Record = nullptr;

// The type index is a template argument, so each registered type gets its own function and its
// events can be told apart: Begin<4> logs "begin4". The head allocated here is the one Finish
// frees.
template<int Type>
RendererUpdateContextHead* Begin(void* nodes, MemoryLabel label)
{
    s_Record->Add("begin" + std::to_string(Type));
    return AllocateRendererUpdateContextHead(nodes, label);
}
template<int Type>
RendererUpdateContextHead* BeginSingle(void* nodes, Renderer&, MemoryLabel label)
{
    s_Record->Add("single" + std::to_string(Type));
    return AllocateRendererUpdateContextHead(nodes, label);
}
// Ends the life of a context made by either Begin or BeginSingle, so both paths must allocate the
// head the same way.
template<int Type>
void Finish(RendererUpdateContextHead* context, MemoryLabel label)
{
    s_Record->Add("finish" + std::to_string(Type));
    FreeRendererUpdateContextHead(context, label);
}
template<int Type>
void Job(RendererUpdateContextHead* context, int, const TransformAccess* nodes, int count)
{
    // Locks directly and pushes the event itself instead of calling Add, since std::mutex is not
    // recursive and Add would lock it a second time. Holding it to the end also keeps the event,
    // counter and nodes of one job together.
    std::lock_guard<std::mutex> guard(s_Record->lock);
    s_Record->events.push_back("job" + std::to_string(Type));
    s_Record->countersSeen.push_back(context->counter);
    // Appends the job's slice, so after an update the size of the vector is the number of
    // renderers handed to jobs, however they were split.
    s_Record->nodes.insert(s_Record->nodes.end(), nodes, nodes + count);
}
template<int Type>
RendererUpdateTypeCallbacks Callbacks()
{
    RendererUpdateTypeCallbacks callbacks;
    callbacks.begin = &Begin<Type>;
    callbacks.beginSingle = &BeginSingle<Type>;
    callbacks.finish = &Finish<Type>;
    callbacks.job = &Job<Type>;
    return callbacks;
}

class RendererUpdateFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The record must be in place before a test runs an update, because the callbacks
        // dereference it without a null check.
        s_Record = &record;
    }
    void TearDown() override
    {
        // The game objects go while the engine is still up, so this loop has to come before the
        // base TearDown.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        s_Record = nullptr;
        EngineFixture::TearDown();
    }
    // An active game object with a MeshRenderer of the type index.
    MeshRenderer& NewRenderer(uint32_t type)
    {
        // The class list has no count; the null pointer ends it.
        const char* names[] = {"MeshRenderer", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Renderer"), names);
        m_GameObjects.push_back(gameObject);
        MeshRenderer& renderer =
            *static_cast<MeshRenderer*>(gameObject->QueryComponentByType(MeshRenderer::GetTypeStatic()));
        // The type index picks the callbacks this renderer is updated with; a type nobody
        // registered, such as 7 in a later test, is left alone.
        renderer.SetRendererType(type);
        return renderer;
    }
    static TransformAccess AccessOf(Renderer& renderer) { return GetTransformFromObject(renderer)->GetTransformAccess(); }
    int Count(const std::string& event) const
    {
        int count = 0;
        for (const std::string& e : record.events)
            count += e == event ? 1 : 0;
        return count;
    }

    // A manager of the test's own, not the global one. gtest builds a new fixture for each test,
    // so registrations never carry over.
    RendererUpdateManager manager;
    Record record;

private:
    std::vector<GameObject*> m_GameObjects;
};

typedef RendererUpdateFixture RendererUpdate;

TEST_F(RendererUpdate, RegistrationTakesOneDispatchBitPerTypeAndRefusesTheRest)
{
    EXPECT_TRUE(manager.RegisterTransformCallbacks(0, Callbacks<0>()));
    EXPECT_TRUE(manager.RegisterTransformCallbacks(9, Callbacks<9>()));
    EXPECT_FALSE(manager.RegisterTransformCallbacks(9, Callbacks<9>())) << "already registered";
    // Index 9 was accepted above and 10 is refused here, as is -1, so the usable indices run from
    // 0 to 9.
    EXPECT_FALSE(manager.RegisterTransformCallbacks(10, Callbacks<0>()));
    EXPECT_FALSE(manager.RegisterTransformCallbacks(-1, Callbacks<0>()));
    RendererUpdateTypeCallbacks noJob = Callbacks<3>();
    // A set of callbacks without a job is refused as a whole, and the type is left without a bit,
    // which the -1 below confirms.
    noJob.job = nullptr;
    EXPECT_FALSE(manager.RegisterTransformCallbacks(3, noJob));
    const int32_t first = manager.GetInterestBit(0), last = manager.GetInterestBit(9);
    EXPECT_GE(first, 1) << "bit 0 is the built-in has-changed system";
    EXPECT_NE(first, last);
    EXPECT_EQ(manager.GetInterestBit(3), -1);
    // The refused registrations must leave no trace in the mask. With bits 1 and 2, for example,
    // it would be exactly 6.
    EXPECT_EQ(manager.GetInterestMask(), (1u << first) | (1u << last));
}

TEST_F(RendererUpdate, AllBeginsRunBeforeAnyJobAndAllFinishesAfterWithTheCounterInEachContext)
{
    ASSERT_TRUE(manager.RegisterTransformCallbacks(1, Callbacks<1>()));
    ASSERT_TRUE(manager.RegisterTransformCallbacks(4, Callbacks<4>()));
    MeshRenderer& a = NewRenderer(1);
    MeshRenderer& b = NewRenderer(4);
    MeshRenderer& c = NewRenderer(4);
    NewRenderer(4); // interested, never changed
    for (MeshRenderer* renderer : {&a, &b, &c})
        manager.AddRendererInterest(*renderer);
    manager.SetUpdateCounter(41);
    record.events.clear();
    manager.UpdateAll(nullptr);
    // Type 4 has two changed renderers but a single job event: both nodes go to one call. That
    // also gives two counters and 1 + 2 = 3 nodes below.
    EXPECT_EQ(record.events,
              (std::vector<std::string>{"begin1", "begin4", "job1", "job4", "finish1", "finish4"}));
    EXPECT_EQ(record.countersSeen, (std::vector<int32_t>{41, 41}));
    ASSERT_EQ(record.nodes.size(), 3u);
    EXPECT_EQ(record.nodes[0].hierarchy, AccessOf(a).hierarchy);
    EXPECT_TRUE(manager.IsRendererUpToDate(a));
    EXPECT_TRUE(manager.IsRendererUpToDate(c));

    // Nothing changed: the types still begin and finish, no job runs.
    record.events.clear();
    // The counters and nodes of the first update stay in the record; just the events are cleared,
    // so they alone are compared here.
    manager.UpdateAll(nullptr);
    EXPECT_EQ(record.events, (std::vector<std::string>{"begin1", "begin4", "finish1", "finish4"}));
}

TEST_F(RendererUpdate, InterestDirtyMarksAndSingleUpdates)
{
    ASSERT_TRUE(manager.RegisterTransformCallbacks(2, Callbacks<2>()));
    MeshRenderer& renderer = NewRenderer(2);
    MeshRenderer& untyped = NewRenderer(7);
    EXPECT_FALSE(manager.IsRendererUpToDate(renderer)) << "not interested yet";
    EXPECT_FALSE(manager.IsRendererUpToDate(untyped)) << "a type without a bit";
    manager.AddRendererInterest(renderer);
    EXPECT_FALSE(manager.IsRendererUpToDate(renderer)) << "adding marks it changed";

    manager.SetUpdateCounter(5);
    record.events.clear();
    manager.UpdateSingleRenderer(renderer, nullptr);
    EXPECT_EQ(record.events, (std::vector<std::string>{"single2", "job2", "finish2"}));
    EXPECT_EQ(record.countersSeen, (std::vector<int32_t>{5}));
    EXPECT_TRUE(manager.IsRendererUpToDate(renderer));
    record.events.clear();
    // Nothing changed since the last update, so not even the single begin may run.
    manager.UpdateSingleRenderer(renderer, nullptr);
    manager.UpdateSingleRenderer(untyped, nullptr);
    EXPECT_TRUE(record.events.empty()) << "a current renderer and a type without an entry are left alone";

    manager.DirtyRenderer(renderer);
    EXPECT_FALSE(manager.IsRendererUpToDate(renderer));
    manager.RemoveRendererInterest(renderer);
    EXPECT_FALSE(manager.IsRendererUpToDate(renderer));
    // The change bits live in the hierarchy at the Transform's index, so the test can look at the
    // mark itself instead of asking IsRendererUpToDate, which is false without interest anyway.
    const TransformAccess access = AccessOf(renderer);
    EXPECT_EQ(access.hierarchy->changeBits[access.index] & manager.GetInterestMask(), 0u)
        << "removing the interest clears the mark";
    manager.DirtyRenderer(renderer);
    EXPECT_EQ(access.hierarchy->changeBits[access.index] & manager.GetInterestMask(), 0u)
        << "only bits it is interested in are marked";
    record.events.clear();
    manager.UpdateAll(nullptr);
    // Begin and finish still run for a registered type with nothing to do, so the test counts job
    // events instead of expecting none at all.
    EXPECT_EQ(Count("job2"), 0);
}

TEST_F(RendererUpdate, ASingleUpdateOutsideTheSceneWritesIntoTheCallersOutput)
{
    RendererUpdateTypeCallbacks callbacks = Callbacks<3>();
    // Static, so that the lambda below can use it without a capture; a capturing lambda would not
    // convert to a function pointer.
    static void* s_SeenNodes = nullptr;
    callbacks.job = [](RendererUpdateContextHead* context, int, const TransformAccess*, int)
    { s_SeenNodes = context->nodes; };
    ASSERT_TRUE(manager.RegisterTransformCallbacks(3, callbacks));
    MeshRenderer& renderer = NewRenderer(3);
    manager.AddRendererInterest(renderer);
    int sceneNodes = 0, output = 0;
    manager.UpdateSingleRenderer(renderer, &sceneNodes, &output);
    EXPECT_EQ(s_SeenNodes, &output);
    // Without a new mark the second update would be skipped as current, and the pointer seen would
    // still be that of the output.
    manager.DirtyRenderer(renderer);
    manager.UpdateSingleRenderer(renderer, &sceneNodes);
    EXPECT_EQ(s_SeenNodes, &sceneNodes);
}

class RendererUpdateJob : public RendererUpdateFixture
{
protected:
    void SetUp() override
    {
        RendererUpdateFixture::SetUp();
        CreateJobSystem("Test Job System", "Worker Thread", 2);
    }
    void TearDown() override
    {
        // The workers are stopped first, so none is left when the base TearDown destroys the
        // renderers and clears the record pointer.
        ShutdownJobSystem();
        RendererUpdateFixture::TearDown();
    }
};

TEST_F(RendererUpdateJob, ChangedRenderersOfEveryTypeReachTheirJobsOnceBetweenBeginAndFinish)
{
    ASSERT_TRUE(manager.RegisterTransformCallbacks(0, Callbacks<0>()));
    ASSERT_TRUE(manager.RegisterTransformCallbacks(5, Callbacks<5>()));
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 90; ++i)
    {
        // Even indices take type 0 and odd ones type 5, so each type gets 45 renderers.
        renderers.push_back(&NewRenderer(i % 2 == 0 ? 0 : 5));
        manager.AddRendererInterest(*renderers.back());
    }
    record.events.clear();
    manager.UpdateAll(nullptr);
    // Jobs may finish in any order on the workers, so just the two events at each end are fixed;
    // whatever lies between must be jobs.
    EXPECT_EQ(record.events.front(), "begin0");
    EXPECT_EQ(record.events[1], "begin5");
    EXPECT_EQ(record.events[record.events.size() - 2], "finish0");
    EXPECT_EQ(record.events.back(), "finish5");
    EXPECT_EQ(record.nodes.size(), 90u) << "every changed renderer once";
    for (MeshRenderer* renderer : renderers)
        EXPECT_TRUE(manager.IsRendererUpToDate(*renderer));
}
} // namespace
