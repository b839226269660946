/*
 * Tests object deletion on a background thread, and instance ids used by several threads at once.
 * The batch tests create a batch, fill its slots, set the count and commit; the commit unregisters
 * the objects on the calling thread, and the deletion thread then runs the destructors. Widgets
 * report to probes that outlive them, so the results of a destruction are read only after
 * StopBatchDeleteThread has returned. The second fixture starts no deletion thread and runs its
 * own threads against id allocation, registration and lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "tests/Runtime/ObjectModel/ObjectTestClasses.h"

namespace
{
// TearDown stops the thread before the base fixture is torn down, so no destructor is still
// running by then. Many tests stop the thread themselves, so the stop in TearDown also has to work
// as a second call.
class ObjectBatchDeleteThread : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        StartBatchDeleteThread();
        // A fatal failure here makes googletest skip the test body, while TearDown still runs.
        ASSERT_TRUE(IsBatchDeleteThreadRunning());
    }
    void TearDown() override
    {
        StopBatchDeleteThread();
        ObjectTest::TearDown();
    }
};

// Shared between the callback and its test, which resets it before it registers the callback.
int s_BatchEvents = 0;
void CountBatchEvent(void*, Object*, int32_t kind)
{
    // The comparison adds 1 for the will-destroy event and 0 for other kinds.
    s_BatchEvents += kind == kObjectEventWillDestroy;
}

TEST_F(ObjectBatchDeleteThread, CommitUnregistersAtOnceAndTheDeletionThreadDestroysOnlyTheFilledSlots)
{
    // The first object's destructor holds the deletion thread until the test
    // has looked at the state CommitBatchDelete left.
    std::promise<void> release;
    WidgetProbe gateProbe, committedProbe, spareProbes[2];
    gateProbe.gate = release.get_future().share();
    TestWidget* gate = NewWidget(0, &gateProbe);
    TestWidget* committed = NewWidget(0, &committedProbe);
    TestWidget* spare[2] = {NewWidget(0, &spareProbes[0]), NewWidget(0, &spareProbes[1])};
    // The ids are saved now because the two objects must not be touched once the commit has handed
    // them to the deletion thread.
    int32_t gateID = gate->GetInstanceID(), committedID = committed->GetInstanceID();
    s_BatchEvents = 0;
    committed->AddEvent(CountBatchEvent, nullptr);

    BatchDelete batch;
    CreateBatchDelete(batch, 4);
    ASSERT_EQ(batch.capacity, 4u);
    EXPECT_EQ(batch.count, 0u);
    // The gate has to be in slot 0: while its destructor waits, the object in slot 1 cannot have
    // been destroyed yet.
    batch.slots[0] = gate;
    batch.slots[1] = committed;
    // Filled but outside the committed count: must reach the thread as null.
    batch.slots[2] = spare[0];
    batch.slots[3] = spare[1];
    batch.count = 2;
    CommitBatchDelete(batch);

    // These checks run while the deletion thread is held at the gate, so the unregistering, the
    // event and the cleanup must come from the commit itself.
    EXPECT_EQ(InstanceIDToObject(gateID), nullptr);
    EXPECT_EQ(InstanceIDToObject(committedID), nullptr);
    EXPECT_EQ(s_BatchEvents, 1);
    EXPECT_EQ(committedProbe.cleanups, 1);
    EXPECT_EQ(InstanceIDToObject(spare[0]->GetInstanceID()), spare[0]);
    EXPECT_EQ(InstanceIDToObject(spare[1]->GetInstanceID()), spare[1]);
    // Four widgets were made and two committed, which leaves the two spares.
    EXPECT_EQ(GetLiveObjectCount(), 2u);

    // The release must come before the stop, which waits for the thread that is itself waiting at
    // the gate.
    release.set_value();
    StopBatchDeleteThread();
    EXPECT_EQ(gateProbe.destroyed, 1);
    EXPECT_EQ(committedProbe.destroyed, 1);
    EXPECT_TRUE(gateProbe.destroyedOnDeletionThread);
    EXPECT_TRUE(committedProbe.destroyedOnDeletionThread);
    for (WidgetProbe& probe : spareProbes)
    {
        EXPECT_EQ(probe.destroyed, 0);
        EXPECT_EQ(probe.cleanups, 0);
    }
    // The commit never took the spares, so the test still owns them.
    DestroyAndFreeObject(spare[0]);
    DestroyAndFreeObject(spare[1]);
}

TEST_F(ObjectBatchDeleteThread, NullSlotInsideTheRangeIsSkippedByBothHalves)
{
    WidgetProbe probes[2];
    BatchDelete batch;
    CreateBatchDelete(batch, 3);
    // Slot 1 is left as the null it was created with. The count must still be 3, or slot 2 would
    // fall outside the range.
    batch.slots[0] = NewWidget(0, &probes[0]);
    batch.slots[2] = NewWidget(0, &probes[1]);
    batch.count = 3;
    CommitBatchDelete(batch);
    EXPECT_EQ(GetLiveObjectCount(), 0u);
    StopBatchDeleteThread();
    for (WidgetProbe& probe : probes)
    {
        EXPECT_EQ(probe.cleanups, 1);
        EXPECT_EQ(probe.destroyed, 1);
        EXPECT_TRUE(probe.destroyedOnDeletionThread);
    }
}

// Committing one batch publishes what the stream holds; a second batch
// created while the first is still being filled must not be published with
// it, whichever of the two is committed first.
TEST_F(ObjectBatchDeleteThread, ABatchStillBeingFilledIsNeverHandedOverByAnotherCommit)
{
    for (bool openFirstCommitsFirst : {true, false})
    {
        WidgetProbe openProbe, otherProbe;
        BatchDelete open, other;
        // The order of creation matters: open is made first and holds the stream, so other is the
        // one that has to wait elsewhere.
        CreateBatchDelete(open, 2);
        CreateBatchDelete(other, 2);
        TestWidget* openWidget = NewWidget(0, &openProbe);
        open.slots[0] = openWidget;
        open.count = 1;
        other.slots[0] = NewWidget(0, &otherProbe);
        other.count = 1;
        if (openFirstCommitsFirst)
        {
            CommitBatchDelete(open);
            CommitBatchDelete(other);
        }
        else
        {
            CommitBatchDelete(other);
            // Not committed: its object is still registered and alive.
            EXPECT_EQ(InstanceIDToObject(openWidget->GetInstanceID()), openWidget);
            EXPECT_EQ(openProbe.cleanups, 0);
            CommitBatchDelete(open);
        }
        StopBatchDeleteThread();
        EXPECT_EQ(openProbe.destroyed, 1) << openFirstCommitsFirst;
        EXPECT_EQ(otherProbe.destroyed, 1) << openFirstCommitsFirst;
        EXPECT_TRUE(openProbe.destroyedOnDeletionThread);
        // The other batch waits on the heap; it goes to the thread when the
        // stream is free at its commit, else it is finished by the caller.
        EXPECT_EQ(otherProbe.destroyedOnDeletionThread, openFirstCommitsFirst);
        // The stop above ended the thread, and the next pass needs it running again.
        StartBatchDeleteThread();
    }
}

TEST_F(ObjectBatchDeleteThread, StoppingWithAnOpenBatchFinishesTheCommittedOnesAndEndsAtItsCommit)
{
    WidgetProbe before, later;
    BatchDelete committed;
    CreateBatchDelete(committed, 1);
    committed.slots[0] = NewWidget(0, &before);
    committed.count = 1;
    CommitBatchDelete(committed);

    BatchDelete open;
    CreateBatchDelete(open, 3);
    // The stop returns although open is uncommitted. It reports the thread as not running, yet the
    // thread can still take the open batch later.
    StopBatchDeleteThread();
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    EXPECT_EQ(before.destroyed, 1);

    // The open batch's slots stay usable after the stop.
    open.slots[1] = NewWidget(0, &later);
    open.count = 2;
    // This commit has to return only after the thread has destroyed the object, because the probe
    // is read next with no further stop.
    CommitBatchDelete(open);
    EXPECT_EQ(later.destroyed, 1);
    EXPECT_TRUE(later.destroyedOnDeletionThread);
    EXPECT_EQ(GetLiveObjectCount(), 0u);
}

// Enough full batches to go round the deletion stream several times.
TEST_F(ObjectBatchDeleteThread, BatchesGoRoundTheStreamInOrder)
{
    const int kBatches = 700;
    // Sized once and never grown, because each widget keeps the address of its probe.
    std::vector<WidgetProbe> probes(kBatches);
    for (int i = 0; i < kBatches; ++i)
    {
        BatchDelete batch;
        CreateBatchDelete(batch, kMaxBatchDeleteCapacity);
        ASSERT_EQ(batch.capacity, kMaxBatchDeleteCapacity);
        // The one object changes slot from batch to batch: with 256 slots, batch 255 uses slot 255
        // and batch 256 starts again at slot 0. The count still covers the full capacity, so a
        // whole range is committed each time.
        batch.slots[i % kMaxBatchDeleteCapacity] = NewWidget(0, &probes[i]);
        batch.count = kMaxBatchDeleteCapacity;
        CommitBatchDelete(batch);
    }
    StopBatchDeleteThread();
    for (int i = 0; i < kBatches; ++i)
    {
        EXPECT_EQ(probes[i].destroyed, 1) << i;
        EXPECT_TRUE(probes[i].destroyedOnDeletionThread) << i;
    }
}

TEST_F(ObjectBatchDeleteThread, ObjectsByIdGoInBatchesAndUnknownIdsAreSkipped)
{
    const int kObjects = 600;
    std::vector<WidgetProbe> probes(kObjects);
    std::vector<int32_t> ids;
    for (int i = 0; i < kObjects; ++i)
        ids.push_back(NewWidget(0, &probes[i])->GetInstanceID());
    // An id never given out and one already gone leave their slots null.
    ids.insert(ids.begin() + 300, 0);
    // Inserting at 10 moves the 0 from index 300 to 301, and the list ends up with 602 ids for 600
    // live objects.
    TestWidget* gone = NewWidget();
    ids.insert(ids.begin() + 10, gone->GetInstanceID());
    DestroyAndFreeObject(gone);

    // A batch holds at most 256 slots, so 602 ids need at least three batches.
    DeleteObjectsInBatches(ids.data(), static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids)
        EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
    StopBatchDeleteThread();
    for (int i = 0; i < kObjects; ++i)
    {
        EXPECT_EQ(probes[i].destroyed, 1) << i;
        EXPECT_TRUE(probes[i].destroyedOnDeletionThread) << i;
    }
    DeleteObjectsInBatches(ids.data(), 0);
}

TEST_F(ObjectBatchDeleteThread, CapacityIsClampedAndWithoutTheThreadTheCallerDeletes)
{
    struct Case
    {
        uint32_t requested;
        uint32_t capacity;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{256, 256}, Case{1000, 256}})
    {
        BatchDelete batch;
        CreateBatchDelete(batch, c.requested);
        EXPECT_EQ(batch.capacity, c.capacity) << c.requested;
        EXPECT_TRUE(std::all_of(batch.slots, batch.slots + batch.capacity, [](Object* o) { return o == nullptr; }));
        // The count is still 0, but the commit is needed all the same: an open batch would keep
        // the stream from the next one.
        CommitBatchDelete(batch);
    }

    StopBatchDeleteThread();
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    WidgetProbe probe;
    BatchDelete batch;
    CreateBatchDelete(batch, 2);
    batch.slots[0] = NewWidget(0, &probe);
    batch.count = 1;
    // With no thread to hand over to, the commit also runs the destructor, so the probe can be
    // read at once.
    CommitBatchDelete(batch);
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_FALSE(probe.destroyedOnDeletionThread);
}

// The tests rely on a fresh object system, where the first id handed out is -12 and the map has
// its initial bucket count.
class InstanceIDConcurrency : public ObjectTest
{
};

TEST_F(InstanceIDConcurrency, ConcurrentAllocationHandsOutEveryIdOnceFromMinusTwelve)
{
    constexpr int kThreads = 4, kPerThread = 2000;
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::vector<std::vector<Object*>> objects(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // Each thread writes only to its own ids[t] and objects[t], so the lists need no lock. t is
    // captured by value because the loop goes on changing it.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Threads spin here until the last one has been created, so that their allocations
                // overlap.
                while (!go.load())
                {
                }
                for (int i = 0; i < kPerThread; ++i)
                {
                    // Even steps take a bare id and odd steps a registered object, so both ways of
                    // getting an id compete for the same sequence.
                    if (i % 2 == 0)
                    {
                        ids[t].push_back(Object::AllocateInstanceID());
                        continue;
                    }
                    Object* object =
                        Object::Produce(&GetTestObjectRecords().widget, 0, kMemBaseObject, kObjectCreateRegisterLocked);
                    objects[t].push_back(object);
                    ids[t].push_back(object->GetInstanceID());
                }
            });
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int32_t> all;
    for (const std::vector<int32_t>& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    // Sorted from high to low, the ids must read -12, -14, -16 and so on, whichever thread got
    // them. The last, at i = 7999, is -12 - 15998 = -16010; a duplicate or a gap breaks the run.
    std::sort(all.begin(), all.end(), std::greater<int32_t>());
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], -12 - 2 * static_cast<int32_t>(i));
    // Only the odd steps made objects: 4 * 2000 / 2 = 4000.
    EXPECT_EQ(GetLiveObjectCount(), static_cast<uint32_t>(kThreads * kPerThread / 2));
    for (const std::vector<Object*>& list : objects)
        for (Object* object : list)
            DestroyAndFreeObject(object);
}

TEST_F(InstanceIDConcurrency, LookupsStayCorrectWhileAnotherThreadInsertsPastAResize)
{
    // More entries than half the initial buckets, so the map grows while the
    // main thread reads it.
    constexpr int kCount = 70000;
    // Half of 131072 is 65536, which 70000 entries exceed.
    ASSERT_EQ(GetInstanceIDMapBucketCount(), 131072u);
    TestWidget* known = NewWidget(5);
    std::vector<Object*> made;
    made.reserve(kCount);
    std::atomic<bool> done{false};
    std::thread loader(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
                made.push_back(Object::Produce(&GetTestObjectRecords().widget, 1000 + i, kMemBaseObject,
                                               kObjectCreateRegisterLocked));
            done.store(true);
        });
    // Misses are counted and checked after the join. A fatal assertion inside the loop would
    // return while the loader is still joinable, and that ends the process.
    int misses = 0;
    while (!done.load())
        misses += InstanceIDToObject(5) != known;
    loader.join();
    EXPECT_EQ(misses, 0);
    EXPECT_GT(GetInstanceIDMapBucketCount(), 131072u);
    EXPECT_EQ(InstanceIDToObject(1000 + kCount - 1), made.back());
    for (Object* object : made)
        DestroyAndFreeObject(object);
    DestroyAndFreeObject(known);
}
} // namespace
