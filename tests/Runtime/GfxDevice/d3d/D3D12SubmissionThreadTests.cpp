// The submission thread without a Direct3D 12 device: the stream's commands
// run in order on "D3D12 Submission Thread", and the state map and fix-up
// pool stay whole while a plug-in thread executes its own lists. Lists made
// without a device have no API objects, so only the back end's own
// bookkeeping runs (what the thread sanitizer is asked to watch).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"

namespace
{
using namespace d3d12backend;

d3d12::Resource* FakeResource(uintptr_t index)
{
    return reinterpret_cast<d3d12::Resource*>(0x10000 + index * 64);
}

std::vector<int>* g_Order = nullptr;
void Append(void* value)
{
    g_Order->push_back(static_cast<int>(reinterpret_cast<intptr_t>(value)));
}

// Counts its releases.
class CountedObject : public d3d12::Unknown
{
public:
    d3d12::HResult QueryInterface(const d3d12::InterfaceId&, void**) override { return d3d12::kNoInterface; }
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    std::atomic<uint32_t> count{1};
};

class D3D12SubmissionThreadTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(d3d12backend::GetD3D12Device(), nullptr); }
};

TEST_F(D3D12SubmissionThreadTest, CommandsRunInOrderUnknownOnesAreSkippedAndTheStopCommandEndsTheThread)
{
    D3D12SubmissionQueue queue(true, nullptr, nullptr);
    queue.Start();
    EXPECT_STREQ(queue.GetThreadName(), "D3D12 Submission Thread");
    ASSERT_TRUE(queue.IsThreadRunning());
    std::vector<int> order;
    g_Order = &order;
    CountedObject object;
    object.AddRef();
    queue.RunOnSubmissionThread(&Append, reinterpret_cast<void*>(1));
    queue.WriteCommandForTests(4242);
    queue.SignalFrameFence(9);
    queue.WaitForCopyFence(7);
    queue.ReleaseAfterSubmission(&object);
    // An empty job fence is written, read and not waited for; the writer's
    // copy is cleared either way.
    JobFence fence;
    fence.version = 3;
    queue.WaitForJobFence(fence);
    EXPECT_EQ(fence.version, 0u);
    // A returned context device reaches the pool's callback on the thread.
    static void* s_Returned = nullptr;
    queue.SetContextDeviceReturn([](void* device) { s_Returned = device; });
    queue.ReturnContextDevice(&order);
    queue.RunOnSubmissionThread(&Append, reinterpret_cast<void*>(2));
    queue.WaitForIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(s_Returned, &order);
    EXPECT_EQ(queue.GetLastSignalledValue(), 9u);
    EXPECT_EQ(queue.GetPendingCopyFenceWait(), 7u);
    EXPECT_EQ(object.count.load(), 1u);
    // Many small commands wrap the 64 KiB ring several times.
    for (int i = 0; i < 20000; ++i)
        queue.SignalFrameFence(static_cast<uint64_t>(10 + i));
    queue.WaitForIdle();
    EXPECT_EQ(queue.GetLastSignalledValue(), 20009u);
    queue.StopSubmissionThread();
    EXPECT_FALSE(queue.IsThreadRunning());
}

TEST_F(D3D12SubmissionThreadTest, APluginThreadAndTheSubmissionThreadKeepTheStateMapAndFixUpPoolWhole)
{
    D3D12SubmissionQueue queue(true, nullptr, nullptr);
    queue.Start();
    constexpr int kRounds = 200;
    constexpr uintptr_t kShared = 8;
    d3d12::Resource* own = FakeResource(100);
    for (uintptr_t r = 0; r < kShared; ++r)
        queue.SetResourceState(FakeResource(r), kD3D12StateCommon);
    queue.SetResourceState(own, kD3D12StateCommon);
    std::vector<D3D12CommandList*> lists;
    for (int i = 0; i < kRounds; ++i)
    {
        lists.push_back(new D3D12CommandList());
        // First needed as render targets, left common: one fix-up each.
        for (uintptr_t r = 0; r < kShared; ++r)
        {
            lists.back()->SetResourceState(FakeResource(r), kD3D12StateRenderTarget);
            lists.back()->SetResourceState(FakeResource(r), kD3D12StateCommon);
        }
    }
    std::thread plugin(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                const ExternalResourceState states[2] = {
                    {own, static_cast<int32_t>(kD3D12StateCopyDest), static_cast<int32_t>(kD3D12StateCommon)},
                    {FakeResource(500), 4, 8}};
                queue.ExecuteExternalCommandList(4, nullptr, 2, states);
                // Registering and forgetting a resource of its own meanwhile.
                queue.SetResourceState(FakeResource(1000 + static_cast<uintptr_t>(i)), kD3D12StateCopyDest);
                queue.ForgetResourceState(FakeResource(1000 + static_cast<uintptr_t>(i)));
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        D3D12CommandListBase* one[1] = {lists[i]};
        queue.SubmitCommandLists(4, 1, one);
    }
    plugin.join();
    queue.WaitForIdle();
    for (uintptr_t r = 0; r < kShared; ++r)
        EXPECT_EQ(queue.GetResourceState(FakeResource(r)), static_cast<int32_t>(kD3D12StateCommon));
    EXPECT_EQ(queue.GetResourceState(own), static_cast<int32_t>(kD3D12StateCommon));
    EXPECT_EQ(queue.GetResourceState(FakeResource(500)), -1);
    EXPECT_EQ(queue.GetResourceState(FakeResource(1000)), -1);
    EXPECT_EQ(queue.GetFixUpListCount(), 2u * kRounds);
    // Reached, they go back to the pool and are taken again.
    queue.RecycleFixUpLists(4);
    EXPECT_EQ(queue.GetFixUpListCount(), 2u * kRounds);
    queue.StopSubmissionThread();
    for (D3D12CommandList* list : lists)
        delete list;
}
} // namespace
