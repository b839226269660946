/*
 * Builds a physics scene whose allocations, errors, tasks and simulation events can be checked
 * from a test. Start creates the foundation, the physics object, the scene and a default material
 * in that order, and hands in the fixture's allocator, recorders, shader and the chosen
 * dispatcher. Ground and Body add actors and list them in actors, so that Stop can release them
 * before the objects they depend on and then check that no allocation is left. Step advances
 * recorder.step and runs one simulate and fetchResults pair at a time, during which the scene
 * reports into recorder.
 */
#pragma once

// What the physics kit's suites share: the callbacks the engine would install
// (a counting allocator, an error recorder, an inline and a threaded
// dispatcher, a recording event callback), a filter shader shaped like the
// engine's, and a fixture that makes the foundation, physics object and
// scene and releases them.

#include "Kits/PhysX/include/PxRigidBodyExt.h"
#include "Kits/PhysX/include/PxScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace physxtest
{
using namespace orvexpx;

class CountingAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to the next 16: 20 becomes 35 & ~15 = 32.
        void* p = std::aligned_alloc(16, (size + 15) & ~size_t(15));
        ++allocations;
        ++live;
        // These allocations are counted here as well as in the two totals above. The comparison
        // needs a type name that is not null.
        if (std::strcmp(typeName, "Bullet") == 0)
            ++libraryAllocations;
        return p;
    }
    void deallocate(void* ptr) override
    {
        // A null pointer was not counted in live on the way in, so it must not be subtracted here.
        if (ptr != nullptr)
            --live;
        std::free(ptr);
    }
    // Atomic because worker threads of a dispatcher may allocate during a step.
    std::atomic<long> allocations{0}, live{0}, libraryAllocations{0};
};

class ErrorRecorder : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        // Both vectors grow under one lock, so entry i of codes and entry i of messages belong to
        // the same report.
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(code);
        messages.emplace_back(message);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes.size();
    }
    std::mutex mutex;
    std::vector<PxErrorCode::Enum> codes;
    std::vector<std::string> messages;
};

class InlineDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        // The task runs on the submitting thread before this call returns. Its release comes after
        // run, because that is what lets a continuation go ahead.
        ++submitted;
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
    std::atomic<int> submitted{0};
};

// Two worker threads taking tasks off a queue, as the engine's job workers.
class ThreadDispatcher : public PxCpuDispatcher
{
public:
    ThreadDispatcher()
    {
        // Started in the constructor's body, when the mutex, the queue and the stopping flag that
        // Work reads already exist.
        for (std::thread& t : workers)
            t = std::thread([this] { Work(); });
    }
    ~ThreadDispatcher() override
    {
        {
            // Set under the mutex, so a worker that has just tested its wait condition cannot miss
            // the wake-up and sleep through the join.
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers)
            t.join();
    }
    void submitTask(PxBaseTask& task) override
    {
        ++submitted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(&task);
        }
        wake.notify_one();
    }
    PxU32 getWorkerCount() const override { return 2; }
    std::atomic<int> submitted{0};
    std::atomic<size_t> ranOn{0};

private:
    void Work()
    {
        for (;;)
        {
            PxBaseTask* task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The condition covers spurious wake-ups and tasks queued before the worker began
                // to wait.
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                // Reached with an empty queue only when stopping. Tasks still queued at that
                // moment are run before the workers leave.
                if (queue.empty())
                    return;
                task = queue.front();
                queue.erase(queue.begin());
            }
            // From here on the mutex is free: a task that submits another one would otherwise
            // block on it for good.
            ranOn.store(std::hash<std::thread::id>()(std::this_thread::get_id()));
            task->run();
            task->release();
        }
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<PxBaseTask*> queue;
    bool stopping = false;
    std::thread workers[2];
};

// Words as the engine writes them: word 0 = report flags << 8, word 2 bit 4
// = collisions off (suppress); tests only: word 2 bit 5 = kill, word 3 =
// exact pair flags.
inline std::atomic<int> gShaderCalls{0};
// The checks are ordered: suppress wins over kill, kill over exact flags, and those over the flags
// from word 0. Either side's word is enough. The first two leave pairFlags as they came in.
inline PxFilterFlags TestShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1,
                                PxFilterData d1, PxPairFlags& pairFlags, const void*, PxU32)
{
    ++gShaderCalls;
    if ((d0.word2 | d1.word2) & 0x10)
        return PxFilterFlag::eSUPPRESS;
    if ((d0.word2 | d1.word2) & 0x20)
        return PxFilterFlag::eKILL;
    if (d0.word3 | d1.word3)
    {
        pairFlags = PxPairFlags(d0.word3 | d1.word3);
        return PxFilterFlag::eDEFAULT;
    }
    pairFlags = PxPairFlags((d0.word0 >> 8) | (d1.word0 >> 8));
    // Added to the requested flags: a word 0 of 0x1000 gives 0x10, and a pair without a trigger
    // ends with 0x411.
    pairFlags |= ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) ? 0x414 : 0x401;
    return PxFilterFlag::eDEFAULT;
}

// A copy of one reported pair that outlives the callback. The actor and shape pointers are not
// owned and go stale once those objects are released.
struct ContactEvent
{
    PxRigidActor* actors[2];
    PxU16 headerFlags;
    PxShape* shapes[2];
    PxPairFlags events;
    PxU16 flags;
    std::vector<PxContactPairPoint> points;
    int step;
};

class Recorder : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            breaks.push_back(constraints[i]);
        // One letter for each callback, not for each item, so order shows the sequence of the
        // callbacks themselves.
        order.push_back('b');
    }
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            // The values follow the order of ContactEvent's fields, so a field added there needs
            // its place here too.
            ContactEvent e{{header.actors[0], header.actors[1]},
                           header.flags,
                           {pairs[i].shapes[0], pairs[i].shapes[1]},
                           pairs[i].events,
                           pairs[i].flags,
                           {},
                           step};
            // First sized for the announced count, then cut to the number of points actually
            // extracted.
            e.points.resize(pairs[i].contactCount);
            e.points.resize(pairs[i].extractContacts(e.points.data(), PxU32(e.points.size())));
            contacts.push_back(e);
        }
        order.push_back('c');
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            triggers.push_back(pairs[i]);
        order.push_back('t');
    }
    // Leaves step alone, so events recorded later still carry the running step number.
    void Clear()
    {
        contacts.clear();
        triggers.clear();
        breaks.clear();
        order.clear();
    }
    int step = 0;
    std::vector<ContactEvent> contacts;
    std::vector<PxTriggerPair> triggers;
    std::vector<PxConstraintInfo> breaks;
    std::string order;
};

class PhysXFixture : public ::testing::Test
{
public:
    void SetUp() override { Start(inlineDispatcher); }
    void TearDown() override { Stop(); }

    void Start(PxCpuDispatcher& dispatcher, PxSceneFlags flags = 0)
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        // Kept by address, so the dispatcher has to outlive the scene.
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = TestShader;
        desc.simulationEventCallback = &recorder;
        desc.flags = flags;
        scene = physics->createScene(desc);
        ASSERT_NE(scene, nullptr);
        material = physics->createMaterial(0.5f, 0.5f, 0);
    }

    void Stop()
    {
        // A null physics marks a stopped fixture, which makes a second Stop do nothing.
        if (physics == nullptr)
            return;
        for (PxRigidActor* a : actors)
            a->release();
        actors.clear();
        if (scene != nullptr)
            scene->release();
        scene = nullptr;
        material->release();
        physics->release();
        foundation->release();
        physics = nullptr;
        // Checked last, since the foundation itself holds allocations until its release. A test
        // may call Start again after this.
        EXPECT_EQ(allocator.live.load(), 0) << "every kit allocation is freed";
    }

    void Step(int count = 1, float dt = kDt)
    {
        for (int i = 0; i < count; ++i)
        {
            ++recorder.step;
            scene->simulate(dt);
            ASSERT_TRUE(scene->fetchResults(true));
        }
    }

    PxRigidStatic* Ground(PxFilterData data = {}, float top = 0)
    {
        // The box is 0.5 high on either side of its centre, so with top 0 it is centred at -0.5
        // and its upper face lies at 0.
        PxRigidStatic* g = physics->createRigidStatic(PxTransform(PxVec3(0, top - 0.5f, 0)));
        PxShape* s = g->createShape(PxBoxGeometry(10, 0.5f, 10), *material);
        // Set before the actor enters the scene, so the first filtering of its pairs already sees
        // these words.
        s->setSimulationFilterData(data);
        scene->addActor(*g);
        actors.push_back(g);
        return g;
    }

    PxRigidDynamic* Body(const PxGeometry& geometry, const PxVec3& at, float mass = 1, PxFilterData data = {},
                         PxMaterial* with = nullptr)
    {
        PxRigidDynamic* b = physics->createRigidDynamic(PxTransform(at));
        PxShape* s = b->createShape(geometry, with != nullptr ? *with : *material);
        s->setSimulationFilterData(data);
        // Must follow createShape, as the inertia is computed from the shapes attached to the
        // body.
        PxRigidBodyExt::setMassAndUpdateInertia(*b, mass);
        scene->addActor(*b);
        actors.push_back(b);
        return b;
    }

    void Release(PxRigidActor* a)
    {
        // The actor must be in the list, that is, made by Ground or Body and not yet released.
        // Taking it out keeps Stop from releasing it twice.
        actors.erase(std::find(actors.begin(), actors.end(), a));
        a->release();
    }

    static PxShape* FirstShape(PxRigidActor* a)
    {
        // Stays null when the actor has no shape.
        PxShape* s = nullptr;
        a->getShapes(&s, 1);
        return s;
    }

    static constexpr float kDt = 0.02f;
    CountingAllocator allocator;
    ErrorRecorder errors;
    InlineDispatcher inlineDispatcher;
    Recorder recorder;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxScene* scene = nullptr;
    PxMaterial* material = nullptr;
    std::vector<PxRigidActor*> actors;
};

} // namespace physxtest
