// The physics kit's step as dispatcher tasks: the completion task on a
// threaded dispatcher, and a 20-box stack whose 200 steps hash the same in
// two runs, on the inline and the threaded dispatcher, and to the constant
// taken with the Bullet version tools/install-deps installs.

#include "PhysXTestSupport.h"

namespace physxtest
{
namespace
{
class CompletionTask : public PxLightCpuTask
{
public:
    void run() override { ++runs; }
    // The worker's last touch of the task: the test ends only after it.
    void release() override
    {
        PxLightCpuTask::release();
        ++releases;
    }
    const char* getName() const override { return "Completion Task"; }
    std::atomic<int> runs{0};
    std::atomic<int> releases{0};
};

class PhysXThreadDispatcher : public PhysXFixture
{
protected:
    void SetUp() override { Start(threads); }
    ThreadDispatcher threads;
};

TEST_F(PhysXThreadDispatcher, StepRunsAsTasksAndTheCompletionTaskRunsOnce)
{
    Ground();
    PxRigidDynamic* ball = Body(PxSphereGeometry(0.5f), PxVec3(0, 2, 0));
    CompletionTask completion;
    for (int i = 0; i < 10; ++i)
    {
        completion.runs = 0;
        completion.setContinuation(*scene->getTaskManager(), nullptr);
        int submitted = threads.submitted;
        scene->simulate(kDt, &completion);
        completion.removeReference(); // the caller's initial reference
        while (completion.runs.load() == 0)
            std::this_thread::yield();
        ASSERT_TRUE(scene->fetchResults(true));
        EXPECT_EQ(completion.runs.load(), 1);
        EXPECT_EQ(threads.submitted - submitted, 2) << "the step task and the completion task";
    }
    while (completion.releases.load() < 10)
        std::this_thread::yield();
    EXPECT_NE(threads.ranOn.load(), std::hash<std::thread::id>()(std::this_thread::get_id()));
    EXPECT_LT(ball->getGlobalPose().p.y, 2.0f);
}

// 20 unit boxes stacked with a small offset each, 200 steps; FNV-1a over the
// bits of every position and rotation after each step.
uint64_t StackHash(PhysXFixture& f)
{
    f.Ground();
    std::vector<PxRigidDynamic*> boxes;
    for (int i = 0; i < 20; ++i)
        boxes.push_back(
            f.Body(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(0.01f * float(i % 3), 0.5f + 1.001f * float(i), 0)));
    uint64_t hash = 1469598103934665603ull;
    for (int step = 0; step < 200; ++step)
    {
        f.scene->simulate(PhysXFixture::kDt);
        f.scene->fetchResults(true);
        for (PxRigidDynamic* b : boxes)
        {
            PxTransform t = b->getGlobalPose();
            float values[7] = {t.p.x, t.p.y, t.p.z, t.q.x, t.q.y, t.q.z, t.q.w};
            unsigned char bytes[sizeof(values)];
            std::memcpy(bytes, values, sizeof(values));
            for (unsigned char c : bytes)
                hash = (hash ^ c) * 1099511628211ull;
        }
    }
    // The stack stands: the top box is still at its height.
    EXPECT_NEAR(boxes.back()->getGlobalPose().p.y, 19.5f, 0.25f);
    return hash;
}

// Taken with Bullet 3.24 (libbullet-dev 3.24+dfsg-2, Debian 12).
constexpr uint64_t kStackHash = 0xf5535bacb738c2dfull;
constexpr PxU32 kStackHashLibrary = 324;

TEST_F(PhysXThreadDispatcher, StackHashesTheSameInlineThreadedAndTwice)
{
    uint64_t threaded = StackHash(*this);
    Stop();
    InlineDispatcher inlineOne;
    Start(inlineOne);
    uint64_t first = StackHash(*this);
    Stop();
    Start(inlineOne);
    uint64_t second = StackHash(*this);
    EXPECT_EQ(first, second) << "two runs in one process";
    EXPECT_EQ(first, threaded) << "inline and threaded dispatchers";
    ASSERT_EQ(PxGetRigidBodyLibraryVersion(), kStackHashLibrary)
        << "the constant was taken with Bullet 3.24 (libbullet-dev 3.24+dfsg-2); this build runs "
        << PxGetRigidBodyLibraryVersion();
    EXPECT_EQ(first, kStackHash) << std::hex << "0x" << first << ": taken with Bullet 3.24 (libbullet-dev 3.24+dfsg-2)";
    Stop();
    Start(threads);
}

} // namespace
} // namespace physxtest
