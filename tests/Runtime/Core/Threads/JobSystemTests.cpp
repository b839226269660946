/*
 * Runs jobs on real worker threads and checks what callers may rely on: a job runs once, after its
 * dependency and that dependency's completion, and a fence stays done once its group is reused. A
 * schedule call fills a fence, which names a group and a version; SyncFence waits on it, and
 * another job can take it as dependency. Jobs get pointers to data on the test's stack, so tests
 * wait for their work before it goes out of scope. The JobRanges tests are plain arithmetic and
 * need no job system.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobBatchScheduler.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
class JobSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateJobSystem("Test Job System", "Worker Thread", 4); }
    void TearDown() override { ShutdownJobSystem(); }
};

void Increment(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

// Keeps its thread occupied until the gate is nonzero, so a fence can be observed while it is
// surely not done. A thread that waits for the job can't open the gate itself.
void WaitForGate(void* userData)
{
    std::atomic<int>* gate = static_cast<std::atomic<int>*>(userData);
    while (gate->load() == 0)
        std::this_thread::yield();
}

TEST(JobWorkerCount, OnePerProcessorButOneClampedTo1To128)
{
    // One less than the processors, then clamped: 200 gives 199, cut to 128; 129 gives exactly
    // 128; 1 and 0 give 0 and -1, raised to 1.
    const int cases[][2] = {{8, 7}, {1, 1}, {200, 128}, {2, 1}, {129, 128}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(JobWorkerCountForProcessors(c[0]), c[1]) << c[0];
}

// A process pinned to fewer cores than the machine has counts only those.
TEST(JobWorkerCount, ProcessorsAreThoseTheProcessMayRunOn)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(GetLogicalProcessorCount(), CPU_COUNT(&saved));
    int first = 0;
    // Looks for an allowed processor, as processor 0 may lie outside the mask and pinning to a
    // forbidden one fails.
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const int pinned = GetLogicalProcessorCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(pinned, 1);
}

TEST_F(JobSystemTest, CreatesNamedWorkersAndEmptyFencesAreDone)
{
    ASSERT_TRUE(IsJobSystemCreated());
    EXPECT_EQ(GetJobQueueThreadCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(GetJobQueue()->GetWorker(i)->GetName(), "Worker Thread");
    JobFence fence;
    EXPECT_TRUE(IsFenceDone(fence));
    SyncFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
}

TEST_F(JobSystemTest, FenceOfARecycledGroupStaysDone)
{
    std::atomic<int> count{0};
    JobFence fence;
    ScheduleJob(fence, Increment, &count);
    // The copy keeps group and version, so the finished work can still be asked about after the
    // group has gone to another job.
    JobFence old = fence;
    SyncFence(fence);
    EXPECT_TRUE(IsFenceDone(old));

    std::atomic<int> gate{0};
    JobFence busy;
    ScheduleJob(busy, WaitForGate, &gate);
    // Whichever group the busy job got (likely the recycled one), the old fence stays done.
    EXPECT_TRUE(IsFenceDone(old));
    EXPECT_FALSE(IsFenceDone(busy));
    gate = 1;
    SyncFence(busy);
    EXPECT_EQ(count.load(), 1);
}

struct Slow
{
    std::atomic<int> finished{0};
};

void SlowJob(void* userData)
{
    // Long enough that a second ScheduleJob which did not wait would very likely return while
    // finished is still 0.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    static_cast<Slow*>(userData)->finished = 1;
}

TEST_F(JobSystemTest, SchedulingIntoABusyFenceWaitsForItsWorkFirst)
{
    Slow slow;
    std::atomic<int> count{0};
    JobFence fence;
    ScheduleJob(fence, SlowJob, &slow);
    ScheduleJob(fence, Increment, &count);
    // Checked before any sync, so it was the second ScheduleJob itself that waited.
    EXPECT_EQ(slow.finished.load(), 1);
    SyncFence(fence);
    EXPECT_EQ(count.load(), 1);
}

// The dependent job copies what it finds in jobs and completions into the seen fields; -1 there
// means it never ran.
struct DependencyRecord
{
    std::atomic<int> jobs{0};
    std::atomic<int> completions{0};
    std::atomic<int> seenJobs{-1};
    std::atomic<int> seenCompletions{-1};
};

void CountJob(void* userData, unsigned)
{
    DependencyRecord* record = static_cast<DependencyRecord*>(userData);
    for (int i = 0; i < 200; ++i)
        std::this_thread::yield();
    record->jobs.fetch_add(1);
}

void CountCompletion(void* userData)
{
    static_cast<DependencyRecord*>(userData)->completions.fetch_add(1);
}

void LookAtDependency(void* userData)
{
    DependencyRecord* record = static_cast<DependencyRecord*>(userData);
    record->seenJobs = record->jobs.load();
    record->seenCompletions = record->completions.load();
}

TEST_F(JobSystemTest, DependentJobRunsAfterEveryJobAndTheCompletionOfItsDependency)
{
    const int flagsCases[] = {kJobScheduleNow, 0};
    for (int flags : flagsCases)
    {
        for (int round = 0; round < 10; ++round)
        {
            DependencyRecord record;
            JobFence first;
            JobFence second;
            ScheduleJobForEach(first, CountJob, &record, 8, CountCompletion, flags);
            ScheduleJobDepends(second, LookAtDependency, &record, first, flags);
            // Syncing the dependent alone is enough: it ran after the eight jobs and their
            // completion, so nothing still uses record when it goes out of scope.
            SyncFence(second);
            EXPECT_EQ(record.seenJobs.load(), 8);
            EXPECT_EQ(record.seenCompletions.load(), 1);
            EXPECT_TRUE(IsFenceDone(first));
        }
    }
}

struct ForEachRecord
{
    std::atomic<int> calls[10];
    std::atomic<int> total{0};
    std::atomic<int> completions{0};
    std::atomic<int> totalAtCompletion{-1};
};

void ForEachJob(void* userData, unsigned index)
{
    ForEachRecord* record = static_cast<ForEachRecord*>(userData);
    // An index out of range is kept out of the array but still counted in total, so one stray call
    // would make 11 instead of 10.
    if (index < 10)
        record->calls[index].fetch_add(1);
    record->total.fetch_add(1);
}

void ForEachCompletion(void* userData)
{
    ForEachRecord* record = static_cast<ForEachRecord*>(userData);
    record->totalAtCompletion = record->total.load();
    record->completions.fetch_add(1);
}

TEST_F(JobSystemTest, ForEachCallsEveryIndexOnceAndTheCompletionLast)
{
    for (int round = 0; round < 20; ++round)
    {
        ForEachRecord record;
        for (auto& call : record.calls)
            call = 0;
        JobFence fence;
        ScheduleJobForEach(fence, ForEachJob, &record, 10, ForEachCompletion);
        SyncFence(fence);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(record.calls[i].load(), 1) << i;
        EXPECT_EQ(record.completions.load(), 1);
        EXPECT_EQ(record.totalAtCompletion.load(), 10);
    }
}

TEST_F(JobSystemTest, DifferentJobsRunAllAndCountZeroLeavesTheFenceAlone)
{
    std::atomic<int> a{0}, b{0}, c{0};
    JobDescription jobs[] = {{Increment, &a}, {Increment, &b}, {Increment, &c}};
    JobFence fence;
    ScheduleDifferentJobs(fence, jobs, 3);
    SyncFence(fence);
    EXPECT_EQ(a.load() + b.load() + c.load(), 3);
    EXPECT_EQ(a.load(), 1);

    std::atomic<int> gate{0};
    JobFence busy;
    ScheduleJob(busy, WaitForGate, &gate);
    JobFence before = busy;
    // Must return at once and keep the fence's group and version. A call that first waited for the
    // busy fence would hang, since the gate opens only later.
    ScheduleDifferentJobs(busy, jobs, 0);
    EXPECT_EQ(busy.group, before.group);
    EXPECT_EQ(busy.version, before.version);
    EXPECT_FALSE(IsFenceDone(busy));
    gate = 1;
    SyncFence(busy);
}

TEST_F(JobSystemTest, GroupWithoutJobsCompletesAfterItsDependency)
{
    JobQueue* queue = GetJobQueue();
    // Alone: waiting for it returns, and its completion has run.
    std::atomic<int> completed{0};
    JobFence empty;
    JobGroup* group = queue->CreateGroup(0, JobFence(), 0);
    // The completion has to be attached before ScheduleGroup, because a group without jobs can
    // finish as soon as it is scheduled.
    queue->SetCompletion(group, Increment, &completed);
    queue->ScheduleGroup(empty, group, 0);
    SyncFence(empty);
    EXPECT_EQ(completed.load(), 1);

    // Behind a busy job: done only once the job is, and a job after it runs.
    std::atomic<int> gate{0};
    JobFence busy;
    ScheduleJob(busy, WaitForGate, &gate);
    JobFence behind;
    queue->ScheduleGroup(behind, queue->CreateGroup(0, busy, 0), 0);
    std::atomic<int> after{0};
    JobFence last;
    // Builds a chain of the busy job, the empty group and a counting job. An empty group that
    // finished early would let behind be done while the gate is shut.
    ScheduleJobDepends(last, Increment, &after, behind);
    EXPECT_FALSE(IsFenceDone(behind));
    gate = 1;
    SyncFence(last);
    EXPECT_TRUE(IsFenceDone(behind));
    EXPECT_EQ(after.load(), 1);
}

TEST_F(JobSystemTest, SingleJobOfAQueueRunsOnceAfterADependencyOfAnotherQueue)
{
    JobQueue own(1, 0x10000, -1, 3, "Own Queue", "Worker Thread");
    std::atomic<int> gate{0}, runs{0};
    JobFence held;
    ScheduleJob(held, WaitForGate, &gate);
    // The dependency lives on the job system's queue: waited for, not chained.
    std::thread opener([&gate] { gate.store(1); });
    // Blocks until held is done, which is why another thread opens the gate: this one could not do
    // it after the call.
    JobFence fence = own.ScheduleSingleJob(Increment, &runs, held);
    opener.join();
    own.WaitForGroup(fence.group, fence.version);
    EXPECT_TRUE(own.IsFenceDone(fence));
    EXPECT_TRUE(IsFenceDone(held));
    EXPECT_EQ(runs.load(), 1);
    JobFence second = own.ScheduleSingleJob(Increment, &runs);
    SyncFence(second);
    EXPECT_EQ(runs.load(), 2);
    own.Shutdown(JobQueue::kQuitWhenIdle);
}

TEST_F(JobSystemTest, ManyJobsFromSeveralThreadsAllRun)
{
    std::atomic<int> count{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    JobFence fence;
                    ScheduleJob(fence, Increment, &count, i % 2);
                    if (i % 3 == 0)
                        SyncFence(fence);
                    else
                        WaitForFence(fence);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(count.load(), 600);
}

// Work that arrives while workers go from polling to sleeping still wakes one. A thread that is no worker
// schedules each job (onto the ready stack or the group queue) after a growing pause and waits for a flag
// that only a worker sets, so the jobs meet workers polling, on their way to sleep and asleep. A lost
// wake-up hangs here.
TEST_F(JobSystemTest, WorkArrivingAsWorkersGoToSleepWakesOne)
{
    std::thread producer(
        []
        {
            for (int i = 0; i < 240; ++i)
            {
                // The pause grows from 0 to 184,000 turns over 24 jobs and then starts again, ten
                // times in all.
                for (int pause = 0; pause < (i % 24) * 8000; ++pause)
                    asm volatile(""); // kept: the compiler may not drop the pause
                std::atomic<int> ran{0};
                JobFence fence;
                ScheduleJob(fence, Increment, &ran, i % 2);
                // Polls instead of syncing, since a thread waiting in SyncFence might run the job
                // itself and hide a missed wake-up. The sync after it lets the group finish before
                // ran goes away.
                while (ran.load() == 0)
                    std::this_thread::yield();
                SyncFence(fence);
            }
        });
    producer.join();
}

struct NestedJobs
{
    std::atomic<int> count{0};
    std::atomic<int> wrongFences{0};
};

// Runs as a job and waits inside it. Sixteen are scheduled on four workers, so every worker can be
// waiting at once; the nested jobs still finish only if waiting threads run work too.
void ScheduleNestedPair(void* userData, unsigned)
{
    NestedJobs* nested = static_cast<NestedJobs*>(userData);
    JobFence first;
    JobFence second;
    ScheduleJob(first, Increment, &nested->count, 0);
    ScheduleJobDepends(second, Increment, &nested->count, first);
    JobFence old = first;
    SyncFence(second);
    // Syncing second covers first as well, so both the copy and the fence itself must read as
    // done, even if another thread has reused the group.
    if (!IsFenceDone(old) || !IsFenceDone(first))
        nested->wrongFences.fetch_add(1);
}

// Jobs that schedule jobs: records are taken and given back by the workers' own caches, the main thread's
// and the shared pools, and a group freed into one thread's cache is reused by another; every job still
// runs once and fences of recycled groups stay done.
TEST_F(JobSystemTest, JobsSchedulingJobsRecycleRecordsAcrossThreads)
{
    NestedJobs nested;
    for (int round = 0; round < 30; ++round)
    {
        JobFence outer;
        ScheduleJobForEach(outer, ScheduleNestedPair, &nested, 16, nullptr, round % 2);
        JobFence old = outer;
        SyncFence(outer);
        EXPECT_TRUE(IsFenceDone(old)) << round;
    }
    EXPECT_EQ(nested.count.load(), 30 * 16 * 2);
    EXPECT_EQ(nested.wrongFences.load(), 0);
}

// One link of a chain: progress is shared by the chain's links, position is this link's place, and
// outOfOrder is shared by all chains.
struct ChainLink
{
    std::atomic<int>* progress;
    int position;
    std::atomic<int>* outOfOrder;
};

void AdvanceChain(void* userData)
{
    ChainLink* link = static_cast<ChainLink*>(userData);
    // Each link runs only after the link before it, so it finds the chain at its own position.
    if (link->progress->load() != link->position)
        link->outOfOrder->fetch_add(1);
    // A plain store is enough, as links of one chain must never overlap; if two did, a link would
    // likely find a wrong number.
    link->progress->store(link->position + 1);
}

// Chains of dependent groups built from several threads, queued and published at once in turn, so that
// groups are taken by workers, by waiters and by the chaining of their dependents, and recycled meanwhile.
TEST_F(JobSystemTest, DependencyChainsFromSeveralThreadsRunInOrder)
{
    const int kThreads = 3;
    const int kLinks = 60;
    std::atomic<int> outOfOrder{0};
    std::atomic<int> progress[kThreads];
    // Sized once up front because jobs keep pointers to the links; growing the vector would move
    // them.
    std::vector<ChainLink> links(kThreads * kLinks);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        progress[t] = 0;
        threads.emplace_back(
            [&, t]
            {
                JobFence previous;
                for (int i = 0; i < kLinks; ++i)
                {
                    ChainLink& link = links[t * kLinks + i];
                    link = ChainLink{&progress[t], i, &outOfOrder};
                    JobFence fence;
                    // previous may be empty, running or already done and recycled. Adding t shifts
                    // the flag pattern, so the threads do not queue in step.
                    ScheduleJobDepends(fence, AdvanceChain, &link, previous, (i + t) % 3 == 0 ? 0 : kJobScheduleNow);
                    if (i % 7 == 6)
                        WaitForFence(fence);
                    previous = fence;
                }
                SyncFence(previous);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(outOfOrder.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(progress[t].load(), kLinks) << t;
}

TEST_F(JobSystemTest, BatchWithMaximumMinusTwoFlushesEveryWorkerCountJobs)
{
    std::atomic<int> count{0};
    JobBatchScheduler batch(0, JobBatchScheduler::kFlushPerWorkerCount);
    EXPECT_EQ(batch.GetMaximumBatch(), 4);
    JobFence fences[8];
    // The fourth job reaches the maximum and publishes the batch, which puts the count back to 0;
    // the eighth does so again.
    const int expectedInBatch[] = {1, 2, 3, 0, 1, 2, 3, 0};
    for (int i = 0; i < 8; ++i)
    {
        batch.ScheduleJobDepends(fences[i], Increment, &count, JobFence());
        EXPECT_EQ(batch.GetBatchJobCount(), expectedInBatch[i]) << i;
    }
    for (JobFence& fence : fences)
        SyncFence(fence);
    EXPECT_EQ(count.load(), 8);
}

// Waiting on a group the batch still holds publishes it, and the unpublished groups it depends on; the kick
// later skips what was published meanwhile. Either the dependency or the dependent job is waited on first.
TEST_F(JobSystemTest, BatchedJobsHonourDependenciesAndWaitersPublishHeldGroups)
{
    for (bool waitOnDependencyFirst : {true, false})
    {
        DependencyRecord record;
        // With no automatic flush, nothing leaves the batch until a wait or KickJobs, so both
        // paths can be forced.
        JobBatchScheduler batch(0, JobBatchScheduler::kNeverFlush);
        JobFence first;
        JobFence second;
        batch.ScheduleJobForEachDepends(first, CountJob, &record, 6, CountCompletion, JobFence());
        batch.ScheduleJobDepends(second, LookAtDependency, &record, first);
        EXPECT_EQ(batch.GetBatchJobCount(), 7);
        if (waitOnDependencyFirst)
        {
            SyncFence(first);
            EXPECT_EQ(record.jobs.load(), 6);
            batch.KickJobs();
        }
        SyncFence(second);
        EXPECT_EQ(record.seenJobs.load(), 6) << waitOnDependencyFirst;
        EXPECT_EQ(record.seenCompletions.load(), 1) << waitOnDependencyFirst;
        EXPECT_TRUE(IsFenceDone(first));
        // In the second round the wait has already published both groups; this kick must not run
        // them again.
        batch.KickJobs();
        EXPECT_EQ(record.jobs.load(), 6);
    }
}

TEST(JobRanges, JobCountForRange)
{
    // 1000 / 10 would be 100 jobs, but the cap is 2 * (workers + 1): 16 for 7 workers, 6 for 2.
    // Without workers it is one job, and a range below the minimum still gets one.
    EXPECT_EQ(ComputeJobCountForRangeWithWorkers(1000, 10, 7), 16);
    EXPECT_EQ(ComputeJobCountForRangeWithWorkers(30, 10, 7), 3);
    EXPECT_EQ(ComputeJobCountForRangeWithWorkers(1000, 10, 0), 1);
    EXPECT_EQ(ComputeJobCountForRangeWithWorkers(1000, 10, 2), 6);
    EXPECT_EQ(ComputeJobCountForRangeWithWorkers(1, 10, 7), 1);
}

TEST(JobRanges, SplitIntoBlockRangesAndStealing)
{
    BlockRange ranges[16];
    ASSERT_EQ(SplitIntoBlockRanges(ranges, 10, 4), 4);
    // 10 items in 4 ranges are cut in blocks of 10 / 4 rounded up, 3, and the last range takes the
    // remaining 1.
    const int expected[4][2] = {{0, 3}, {3, 3}, {6, 3}, {9, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].startIndex, expected[i][0]) << i;
        EXPECT_EQ(ranges[i].rangeSize, expected[i][1]) << i;
        EXPECT_EQ(ranges[i].rangesTotal, 4) << i;
    }
    EXPECT_EQ(SplitIntoBlockRanges(ranges, 0, 4), 0);
    EXPECT_EQ(SplitIntoBlockRanges(ranges, 5, 8), 5);

    ASSERT_EQ(SplitIntoBlockRanges(ranges, 10, 4), 4);
    // With range 1 empty, the steal for range 2 takes index 2, the last of range 0, which shrinks
    // from 3 to 2. The first range has nothing before it, so its steal gives -1.
    ranges[1].rangeSize = 0;
    EXPECT_EQ(GetPrecedingRangeEnd(ranges, 2), 3);
    EXPECT_EQ(GetPrecedingRangeEnd(ranges, 0), 0);
    EXPECT_EQ(StealFromPrecedingRange(ranges, 2, 0), 2);
    EXPECT_EQ(ranges[0].rangeSize, 2);
    EXPECT_EQ(StealFromPrecedingRange(ranges, 2, 1), -1);
    EXPECT_EQ(StealFromPrecedingRange(ranges, 0, 0), -1);
}

TEST(JobRanges, PackItemsIntoJobsCutsSourcesAtTheMaximum)
{
    JobPackerJob jobs[8];
    JobItemPacker packer;
    InitializeJobItemPacker(packer, jobs, 4);
    JobItemRange ranges[16];
    int sources[16];
    int rangeCount = 0;
    JobPackerJob a = PackItemsIntoJobs(packer, 3, ranges, sources, rangeCount);
    JobPackerJob b = PackItemsIntoJobs(packer, 6, ranges, sources, rangeCount);
    JobPackerJob c = PackItemsIntoJobs(packer, 2, ranges, sources, rangeCount);
    ASSERT_EQ(rangeCount, 5);
    // Columns are start within the source, count and source. With at most 4 items a job, source
    // 1's six items are cut in 1, 4 and 1: one fills job 0 beside source 0's three, four fill job
    // 1, and the last opens job 2, where source 2's two join it.
    const int expected[5][3] = {{0, 3, 0}, {0, 1, 1}, {1, 4, 1}, {5, 1, 1}, {0, 2, 2}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ranges[i].start, expected[i][0]) << i;
        EXPECT_EQ(ranges[i].count, expected[i][1]) << i;
        EXPECT_EQ(sources[i], expected[i][2]) << i;
    }
    EXPECT_EQ(packer.jobIndex, 2);
    const int expectedJobs[3][2] = {{0, 2}, {2, 1}, {3, 2}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(jobs[i].firstRange, expectedJobs[i][0]) << i;
        EXPECT_EQ(jobs[i].rangeCount, expectedJobs[i][1]) << i;
    }
    // The returned value spans the ranges made by one call, across jobs: source 1's call made
    // three, from index 1.
    EXPECT_EQ(a.firstRange, 0);
    EXPECT_EQ(a.rangeCount, 1);
    EXPECT_EQ(b.firstRange, 1);
    EXPECT_EQ(b.rangeCount, 3);
    EXPECT_EQ(c.firstRange, 4);
    EXPECT_EQ(c.rangeCount, 1);
}

TEST_F(JobSystemTest, CombinedFenceListStandsForEveryListedParallelFor)
{
    ForEachRecord records[3];
    for (ForEachRecord& record : records)
        for (auto& call : record.calls)
            call = 0;
    JobFenceList* list = AllocateJobFenceList(3);
    for (ForEachRecord& record : records)
        EXPECT_TRUE(ScheduleJobForEachIntoFenceList(list, ForEachJob, &record, 10, JobFence(), ForEachCompletion));
    // One sync on the combined fence must cover the three loops and their completions, which use
    // records on this stack.
    JobFence combined;
    CombineJobFenceList(combined, list);
    SyncFence(combined);
    for (ForEachRecord& record : records)
    {
        EXPECT_EQ(record.total.load(), 10);
        EXPECT_EQ(record.completions.load(), 1);
    }
}

// Starts both pools through InitializeJobSystem, so the job worker count follows the machine
// instead of the four used above.
class BackgroundJobTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeJobSystem(); }
    void TearDown() override { ShutdownJobSystem(); }
};

struct Callback
{
    // Has no lock: the callbacks that fill it all run on the thread that calls ExecuteAll.
    std::vector<int>* log;
    int value;
};

void RecordCallback(void* userData)
{
    Callback* callback = static_cast<Callback*>(userData);
    callback->log->push_back(callback->value);
}

TEST_F(BackgroundJobTest, StartsBothPoolsAndRunsMainThreadCallbacksInPerProducerOrder)
{
    EXPECT_EQ(GetJobQueueThreadCount(), JobWorkerCountForProcessors(GetLogicalProcessorCount()));
    BackgroundWorkerQueue* background = GetBackgroundWorkerQueue();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetQueue()->GetWorkerCount(), 16);
    EXPECT_STREQ(background->GetQueue()->GetWorker(15)->GetName(), "BackgroundWorker");

    const int kProducers = 4;
    const int kEach = 100;
    std::vector<int> log;
    std::vector<Callback> callbacks(kProducers * kEach);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kEach; ++i)
                {
                    Callback& callback = callbacks[p * kEach + i];
                    // Packs producer and item into one number: 2057 is item 57 of producer 2. This
                    // needs kEach to stay at or below 1000.
                    callback = Callback{&log, p * 1000 + i};
                    background->Enqueue(RecordCallback, &callback);
                }
            });
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(log.empty());
    background->ExecuteAll();
    ASSERT_EQ(log.size(), static_cast<size_t>(kProducers * kEach));
    int last[kProducers] = {-1, -1, -1, -1};
    for (int value : log)
    {
        int producer = value / 1000;
        // Items of one producer must rise strictly, starting above -1; together with the size
        // check this means none is lost or repeated. Order between producers is left open.
        EXPECT_GT(value % 1000, last[producer]);
        last[producer] = value % 1000;
    }

    std::atomic<int> count{0};
    JobFence mainFence;
    ScheduleJob(mainFence, Increment, &count);
    JobFence fence;
    background->ScheduleJobDepends(fence, Increment, &count, mainFence);
    SyncFence(fence);
    EXPECT_EQ(count.load(), 2);
}
} // namespace
