// Command lists, the submission object and the core device's frames on the
// kit: the barriers each records (the kit's call log), the order in which
// lists reach the queue and the fence values frames wait for.

#include <atomic>
#include <thread>

#include "D3D12KitFixture.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"

namespace
{
using namespace d3d12backend;

constexpr uint32_t kPixelShaderResource = 0x80;

// A committed resource: a 4-byte-texel render target in the default heap,
// or a buffer of `width` bytes elsewhere (a read-back buffer starts as a
// copy destination).
d3d12::Resource* Committed(uint32_t heapType, uint64_t width, uint32_t height)
{
    const bool texture = heapType == d3d12::kHeapTypeDefault;
    d3d12::ResourceDesc desc = {};
    desc.dimension = texture ? d3d12::kDimensionTexture2D : d3d12::kDimensionBuffer;
    desc.width = width;
    desc.height = texture ? height : 1;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.format = texture ? 28u : 0u;
    desc.sampleDesc = {1, 0};
    desc.layout = texture ? d3d12::kLayoutUnknown : d3d12::kLayoutRowMajor;
    desc.flags = texture ? d3d12::kResourceFlagAllowRenderTarget : 0u;
    const d3d12::HeapProperties heap = {heapType, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1, 1};
    const uint32_t state = heapType == d3d12::kHeapTypeReadback ? d3d12::kStateCopyDest : d3d12::kStateCommon;
    void* out = nullptr;
    EXPECT_EQ(d3d12backend::GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, state, nullptr,
                                                                      d3d12::kIidResource, &out),
              d3d12::kOk);
    return static_cast<d3d12::Resource*>(out);
}

class D3D12CommandTest : public D3D12KitFixture
{
protected:
    void SetUp() override
    {
        D3D12KitFixture::SetUp();
        Use(d3d12kit::DeviceProfile(), {});
        ASSERT_TRUE(Start());
    }
    void TearDown() override
    {
        for (d3d12::Resource*& resource : m_Resources)
            d3d12::ReleaseAndNull(resource);
        D3D12KitFixture::TearDown();
    }
    d3d12::Resource* Texture()
    {
        m_Resources.push_back(Committed(d3d12::kHeapTypeDefault, 4, 4));
        return m_Resources.back();
    }
    std::vector<d3d12::Resource*> m_Resources;
};

TEST_F(D3D12CommandTest, AFirstUseRecordsNothingAndAStateChangeOneBarrier)
{
    D3D12CommandList list;
    ASSERT_TRUE(list.IsValid());
    d3d12::Resource* texture = Texture();
    d3d12kit::ClearCallLog();
    list.SetResourceState(texture, kD3D12StateRenderTarget);
    EXPECT_EQ(Count("ResourceBarrier"), 0);
    // A list that only recorded first uses is still empty.
    EXPECT_EQ(list.GetRecordingState(), 0);
    list.SetResourceState(texture, kPixelShaderResource);
    list.SetResourceState(texture, kPixelShaderResource);
    EXPECT_EQ(Count("ResourceBarrier 1"), 1);
    EXPECT_EQ(list.GetRecordingState(), 1);
    const ResourceStateRecord* record = list.GetResourceStates().find(texture);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->initialState, kD3D12StateRenderTarget);
    EXPECT_EQ(record->finalState, kPixelShaderResource);

    // Queued transitions go to the caller's array, not the list.
    D3D12BarrierArray barriers(kMemTempAlloc);
    list.QueueResourceState(texture, kD3D12StateRenderTarget, barriers);
    list.QueueResourceState(texture, kD3D12StateRenderTarget, barriers);
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].transition.stateBefore, kPixelShaderResource);
    EXPECT_EQ(barriers[0].transition.stateAfter, kD3D12StateRenderTarget);
    EXPECT_EQ(barriers[0].transition.subresource, d3d12::kAllSubresources);
    EXPECT_EQ(Count("ResourceBarrier"), 1);
    EXPECT_FALSE(list.TransitionSubresource(texture, 4, 4, 0));
    EXPECT_TRUE(list.TransitionSubresource(texture, 4, 8, 0));
    EXPECT_EQ(Count("ResourceBarrier"), 2);
}

TEST_F(D3D12CommandTest, OnlyAClosedListIsResetAndResetForgetsItsStates)
{
    D3D12CommandList list;
    d3d12::Resource* texture = Texture();
    list.SetResourceState(texture, kD3D12StateCopyDest);
    EXPECT_EQ(list.Reset(), nullptr);
    EXPECT_EQ(list.GetResourceStates().size(), 1u);
    list.Close();
    EXPECT_EQ(list.GetRecordingState(), 2);
    EXPECT_NE(list.Reset(), nullptr);
    EXPECT_EQ(list.GetRecordingState(), 0);
    EXPECT_TRUE(list.GetResourceStates().empty());
    EXPECT_FALSE(list.IsBarrierList());
    D3D12CommandListBase barrierList;
    EXPECT_TRUE(barrierList.IsBarrierList());
}

// Submission: one direct queue of lists in order, their states reconciled.
struct SubmissionCase
{
    const char* name;
    bool threaded;
};

class D3D12SubmissionTest : public D3D12CommandTest, public testing::WithParamInterface<SubmissionCase>
{
protected:
    void SetUp() override
    {
        D3D12CommandTest::SetUp();
        m_FrameFence = new D3D12Fence(3);
        m_CopyFence = new D3D12Fence(0);
        m_Queue = new D3D12SubmissionQueue(GetParam().threaded, m_FrameFence, m_CopyFence);
        m_Queue->Start();
    }
    void TearDown() override
    {
        delete m_Queue;
        delete m_FrameFence;
        delete m_CopyFence;
        D3D12CommandTest::TearDown();
    }
    void Submit(std::initializer_list<D3D12CommandListBase*> lists, uint64_t value = 4)
    {
        std::vector<D3D12CommandListBase*> all(lists);
        m_Queue->SubmitCommandLists(value, static_cast<uint32_t>(all.size()), all.data());
        m_Queue->WaitForIdle();
        // The software device runs the lists on a thread of its own: wait
        // for them too (out of the call log), so that the lists and
        // resources a test frees afterwards are no longer in use.
        d3d12kit::SetCallLogging(false);
        m_Queue->SignalFrameFence(value);
        m_Queue->WaitForIdle();
        m_FrameFence->Wait(value);
        d3d12kit::SetCallLogging(true);
    }
    D3D12Fence* m_FrameFence = nullptr;
    D3D12Fence* m_CopyFence = nullptr;
    D3D12SubmissionQueue* m_Queue = nullptr;
};

TEST_P(D3D12SubmissionTest, TheBarrierAListNeedsGoesAtTheEndOfThePreviousOne)
{
    d3d12::Resource* texture = Texture();
    m_Queue->SetResourceState(texture, kPixelShaderResource);
    D3D12CommandList first, second;
    first.SetResourceState(texture, kPixelShaderResource);
    second.SetResourceState(texture, kD3D12StateRenderTarget);
    d3d12kit::ClearCallLog();
    Submit({&first, &second});
    EXPECT_EQ(d3d12kit::GetCallLog(), (std::vector<std::string>{"ResourceBarrier 1", "ExecuteCommandLists 2"}));
    EXPECT_EQ(m_Queue->GetFixUpListCount(), 0u);
    EXPECT_EQ(m_Queue->GetResourceState(texture), static_cast<int32_t>(kD3D12StateRenderTarget));
}

TEST_P(D3D12SubmissionTest, AFirstListOutOfStateGetsAFixUpListAndAMatchingOneRunsAlone)
{
    d3d12::Resource* texture = Texture();
    d3d12::Resource* unregistered = Texture();
    m_Queue->SetResourceState(texture, kD3D12StateCopyDest);
    D3D12CommandList matching;
    matching.SetResourceState(texture, kD3D12StateCopyDest);
    matching.SetResourceState(unregistered, kD3D12StateRenderTarget);
    d3d12kit::ClearCallLog();
    Submit({&matching});
    EXPECT_EQ(d3d12kit::GetCallLog(), (std::vector<std::string>{"ExecuteCommandLists 1"}));
    EXPECT_EQ(m_Queue->GetResourceState(unregistered), -1);

    D3D12CommandList needsMore;
    needsMore.SetResourceState(texture, kPixelShaderResource);
    d3d12kit::ClearCallLog();
    Submit({&needsMore}, 5);
    EXPECT_EQ(d3d12kit::GetCallLog(), (std::vector<std::string>{"ResourceBarrier 1", "ExecuteCommandLists 2"}));
    EXPECT_EQ(m_Queue->GetFixUpListCount(), 1u);
    // Forgotten, the pointer starts again from its new state.
    m_Queue->ForgetResourceState(texture);
    EXPECT_EQ(m_Queue->GetResourceState(texture), -1);
    m_Queue->SetResourceState(texture, kPixelShaderResource);
    EXPECT_EQ(m_Queue->GetResourceState(texture), static_cast<int32_t>(kPixelShaderResource));
}

TEST_P(D3D12SubmissionTest, FenceSignalsCopyWaitsTilesAndUnknownCommandsReachTheQueueInOrder)
{
    m_Queue->WaitForCopyFence(7);
    m_Queue->WriteCommandForTests(4242);
    m_Queue->SignalFrameFence(4);
    m_Queue->WaitForIdle();
    EXPECT_EQ(m_Queue->GetLastSignalledValue(), 4u);
    EXPECT_EQ(m_Queue->GetPendingCopyFenceWait(), 7u);
    D3D12CommandList list;
    d3d12kit::ClearCallLog();
    Submit({&list});
    // The copy fence is still at 0: one wait, and the pending value cleared.
    EXPECT_EQ(d3d12kit::GetCallLog(), (std::vector<std::string>{"Wait 7", "ExecuteCommandLists 1"}));
    EXPECT_EQ(m_Queue->GetPendingCopyFenceWait(), 0u);
    D3D12CommandList again;
    d3d12kit::ClearCallLog();
    Submit({&again});
    EXPECT_EQ(Count("Wait"), 0);
    m_FrameFence->Wait(4);

    // The tile commands reach UpdateTileMappings (the software device keeps
    // no tiles, so they are logged only).
    d3d12::Resource* texture = Texture();
    const d3d12::TiledResourceCoordinate coordinate = {1, 2, 0, 0};
    const d3d12::TileRegionSize size = {1, 0, 1, 1, 1};
    const uint32_t flags[2] = {0, 0};
    const uint32_t offsets[2] = {0, 4};
    const uint32_t counts[2] = {1, 1};
    d3d12kit::ClearCallLog();
    m_Queue->UpdateTileMappings(texture, 1, &coordinate, &size, nullptr, 2, flags, offsets, counts, 0);
    m_Queue->UnmapTileRegion(texture, coordinate, size);
    m_Queue->WaitForIdle();
    EXPECT_EQ(d3d12kit::GetCallLog(),
              (std::vector<std::string>{"UpdateTileMappings unnamed 1 2 null", "UpdateTileMappings unnamed 1 1 null"}));
}

int g_Called = 0;
void CountCall(void* argument)
{
    g_Called += *static_cast<int*>(argument);
}

TEST_P(D3D12SubmissionTest, CallbacksAndReleasesRunAfterWhatWasWrittenBefore)
{
    int add = 5;
    g_Called = 0;
    m_Queue->RunOnSubmissionThread(&CountCall, &add);
    d3d12::Resource* texture = Texture();
    texture->AddRef();
    m_Queue->ReleaseAfterSubmission(texture);
    m_Queue->WaitForIdle();
    EXPECT_EQ(g_Called, 5);
    // Without the thread, every effect is there when the call returns.
    if (!GetParam().threaded)
    {
        m_Queue->SignalFrameFence(9);
        EXPECT_EQ(m_Queue->GetLastSignalledValue(), 9u);
        m_Queue->WaitForCopyFence(3);
        EXPECT_EQ(m_Queue->GetPendingCopyFenceWait(), 3u);
        m_Queue->RunOnSubmissionThread(&CountCall, &add);
        EXPECT_EQ(g_Called, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, D3D12SubmissionTest,
                         testing::Values(SubmissionCase{"Direct", false}, SubmissionCase{"Queued", true}),
                         [](const testing::TestParamInfo<SubmissionCase>& info)
                         { return std::string(info.param.name); });

// The same as the device-free suite's (D3D12SubmissionThreadTests.cpp), with
// real lists reaching the software device's queue from both sides. (The
// driver's own synchronisation is invisible to the thread sanitizer, so
// this one stays out of the threading label's suites.)
TEST_F(D3D12CommandTest, QueuedSubmissionsAndAPluginListOnTheDeviceKeepTheStateMapWhole)
{
    D3D12Fence frame(3), copy(0);
    D3D12SubmissionQueue queue(true, &frame, &copy);
    queue.Start();
    d3d12::Resource* shared = Texture();
    d3d12::Resource* own = Texture();
    queue.SetResourceState(shared, kD3D12StateCommon);
    queue.SetResourceState(own, kD3D12StateCommon);
    constexpr int kRounds = 20;
    std::vector<D3D12CommandList*> lists;
    for (int i = 0; i < kRounds; ++i)
        lists.push_back(new D3D12CommandList());
    std::vector<D3D12CommandList*> pluginLists;
    for (int i = 0; i < kRounds; ++i)
    {
        pluginLists.push_back(new D3D12CommandList());
        pluginLists.back()->Close();
    }
    std::thread plugin(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                D3D12CommandList& pluginList = *pluginLists[i];
                // Expected out of the tracked state: a fix-up list each time.
                const ExternalResourceState state = {own, static_cast<int32_t>(kD3D12StateRenderTarget),
                                                     static_cast<int32_t>(kD3D12StateCommon)};
                queue.ExecuteExternalCommandList(4, pluginList.GetList(), 1, &state);
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        // First needed as a render target: a fix-up list in front each time.
        lists[i]->SetResourceState(shared, kD3D12StateRenderTarget);
        lists[i]->SetResourceState(shared, kD3D12StateCommon);
        D3D12CommandListBase* one[1] = {lists[i]};
        queue.SubmitCommandLists(4, 1, one);
    }
    plugin.join();
    queue.WaitForIdle();
    EXPECT_EQ(queue.GetResourceState(shared), static_cast<int32_t>(kD3D12StateCommon));
    EXPECT_EQ(queue.GetResourceState(own), static_cast<int32_t>(kD3D12StateCommon));
    // Both threads took fix-up lists from the one pool; none was reused
    // before its value was reached.
    EXPECT_EQ(queue.GetFixUpListCount(), 2u * kRounds);
    const uint64_t value = frame.NextValue();
    queue.SignalFrameFence(value);
    queue.WaitForIdle();
    frame.Wait(value);
    queue.PresentOnSubmissionThread(nullptr, nullptr, 0, 0);
    queue.WaitForIdle();
    EXPECT_EQ(queue.GetFixUpListCount(), 2u * kRounds);
    queue.StopSubmissionThread();
    for (D3D12CommandList* list : lists)
        delete list;
    for (D3D12CommandList* list : pluginLists)
        delete list;
}

TEST_F(D3D12CommandTest, APluginListOutOfStateRunsBehindItsFixUpList)
{
    D3D12Fence frame(3), copy(0);
    D3D12SubmissionQueue queue(false, &frame, &copy);
    d3d12::Resource* texture = Texture();
    queue.SetResourceState(texture, kD3D12StateCommon);
    D3D12CommandList pluginList;
    pluginList.Close();
    const ExternalResourceState states[2] = {
        {texture, static_cast<int32_t>(kD3D12StateRenderTarget), static_cast<int32_t>(kPixelShaderResource)},
        {reinterpret_cast<void*>(0x1234), 4, 8}};
    d3d12kit::ClearCallLog();
    queue.ExecuteExternalCommandList(4, pluginList.GetList(), 2, states);
    EXPECT_EQ(d3d12kit::GetCallLog(), (std::vector<std::string>{"ResourceBarrier 1", "ExecuteCommandLists 2"}));
    EXPECT_EQ(queue.GetResourceState(texture), static_cast<int32_t>(kPixelShaderResource));
    EXPECT_EQ(queue.GetFixUpListCount(), 1u);
    queue.SignalFrameFence(4);
    frame.Wait(4);
}

// A fence that does not reach its value keeps waiting, with the message at
// each timeout, until the device reports its removal.
TEST_F(D3D12CommandTest, AFenceWaitPastItsTimeoutSaysSoUntilTheDeviceIsRemoved)
{
    d3d12backend::ShutdownD3D12();
    d3d12kit::UnregisterD3D12KitModules();
    d3d12kit::DeviceProfile profile;
    profile.deviceRemovedAfter = 2;
    Use(profile, {});
    ASSERT_TRUE(Start());
    SetD3D12FenceTimeoutForTests(0.001);
    D3D12Fence fence(0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(fence.Wait(5));
    EXPECT_FALSE(fence.Wait(5));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "D3D12Fence::Wait(5) error: got 0. Possible device removal.\n";
    EXPECT_EQ(out, line + line + line + "d3d12: the device was removed (0x887a0005); nothing more is submitted.\n");
    EXPECT_TRUE(IsD3D12DeviceRemoved());
    EXPECT_EQ(Count("SetEventOnCompletion 5"), 3);
}

// A fence that reports an earlier signal's value after a later one was
// reached (the order forced here: 2, then 1 on the same queue) is signalled
// again with the highest value at the wait's first timeout, and the wait
// ends.
TEST_F(D3D12CommandTest, AFenceLeftBehindALaterSignalIsSignalledAgainAndTheWaitEnds)
{
    d3d12backend::ShutdownD3D12();
    d3d12kit::UnregisterD3D12KitModules();
    Use(d3d12kit::DeviceProfile(), {});
    ASSERT_TRUE(Start());
    D3D12Fence fence(0);
    d3d12::CommandQueue* queue = GetD3D12DirectQueue();
    ASSERT_TRUE(fence.Signal(2, queue));
    ASSERT_TRUE(fence.Wait(2));
    ASSERT_TRUE(fence.Signal(1, queue));
    while (fence.GetCompletedValue() != 1)
        std::this_thread::yield();
    SetD3D12FenceTimeoutForTests(0.001);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(fence.Wait(2));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("D3D12Fence::Wait(2) error: got 1. Possible device removal.\n", 0), 0u) << out;
    EXPECT_EQ(fence.GetCompletedValue(), 2u);
    EXPECT_FALSE(IsD3D12DeviceRemoved());
}

// A signal the queue refuses is never reached: the device is marked
// removed at once, so the teardown's wait for its last value (through the
// submission thread) does not wait for ever, and the device still goes
// whole.
TEST_F(D3D12CommandTest, ARefusedSignalMarksTheDeviceRemovedAndTheTeardownDoesNotWaitForIt)
{
    d3d12backend::ShutdownD3D12();
    d3d12kit::UnregisterD3D12KitModules();
    Use(d3d12kit::DeviceProfile(), {});
    ASSERT_NE(Create(), nullptr);
    GfxDeviceD3D12* core = static_cast<GfxDeviceD3D12*>(m_Device);
    ASSERT_TRUE(core->GetSubmissionQueue().IsThreaded());
    // A frame whose signals all went through first.
    core->PresentFrame();
    core->FinishRendering();
    d3d12kit::DeviceProfile refusing;
    refusing.failures["Signal"] = static_cast<int32_t>(0x8007000Eu);
    d3d12kit::SetDeviceProfile(refusing);
    const uint64_t last = core->GetFrameFence().GetLastValue() + 1;
    testing::internal::CaptureStdout();
    DestroyDevice();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "d3d12: signalling fence value " + std::to_string(last) +
                       " failed (0x8007000e); nothing more is submitted.\n");
    EXPECT_TRUE(IsD3D12DeviceRemoved());
}

// The core device's frames.
class D3D12FrameTest : public D3D12KitFixture
{
protected:
    void SetUp() override
    {
        D3D12KitFixture::SetUp();
        Use(d3d12kit::DeviceProfile(), {"-force-gfx-direct"});
        ASSERT_NE(Create(), nullptr);
        m_Core = static_cast<GfxDeviceD3D12*>(m_Device);
        d3d12kit::ClearCallLog();
    }
    GfxDeviceD3D12* m_Core = nullptr;
};

TEST_F(D3D12FrameTest, TheFirstThreeFramesNeverWaitAndEachSignalsTheNextValue)
{
    EXPECT_EQ(GetGfxDeviceD3D12(), m_Core);
    EXPECT_FALSE(m_Core->GetSubmissionQueue().IsThreaded());
    EXPECT_NE(m_Core->GetCurrentCommandList(), nullptr);
    EXPECT_NE(m_Core->GetCommandSignature(0), nullptr);
    EXPECT_NE(m_Core->GetCommandSignature(2), nullptr);
    // Frames one to three are recorded without a wait: the two ends of
    // frame before the third move into slots still at 3.
    m_Core->PresentFrame();
    m_Core->PresentFrame();
    EXPECT_EQ(Count("SetEventOnCompletion"), 0);
    EXPECT_EQ(d3d12kit::GetCallLog(),
              (std::vector<std::string>{"ExecuteCommandLists 1", "Signal 4", "ExecuteCommandLists 1", "Signal 5"}));
    // The third end of frame comes back to the slot of value 4.
    m_Core->PresentFrame();
    EXPECT_TRUE(Logged("Signal 6"));
    EXPECT_GE(m_Core->GetFrameFence().GetCompletedValue(), 4u);
    EXPECT_EQ(m_Core->GetFrameSlot(0).fenceValue, 4u);
    EXPECT_EQ(m_Core->GetFrameSlot(2).fenceValue, 6u);
    EXPECT_EQ(m_Core->GetFrameIndex(), 0u);
    EXPECT_EQ(m_Core->GetNextFrameFenceValue(), 7u);
}

TEST_F(D3D12FrameTest, AFlushedListCarriesTheFrameEndValueAndIsReusedOnlyAfterThatFrame)
{
    D3D12CommandList* flushed = m_Core->GetCurrentCommandList();
    m_Core->Flush();
    EXPECT_NE(m_Core->GetCurrentCommandList(), flushed);
    EXPECT_EQ(m_Core->GetInFlightCommandListCount(), 1u);
    m_Core->PresentFrame(); // frame value 4
    EXPECT_EQ(m_Core->GetInFlightCommandListCount(), 2u);
    m_Core->PresentFrame(); // 5
    EXPECT_EQ(m_Core->GetFreeCommandListCount(), 0u);
    // The slot of value 4 comes back: its two lists are free again, and the
    // frame takes one of them; the lists of frames 5 and 6 stay in flight.
    m_Core->PresentFrame();
    EXPECT_EQ(m_Core->GetInFlightCommandListCount(), 2u);
    EXPECT_EQ(m_Core->GetFreeCommandListCount(), 1u);
}

TEST_F(D3D12FrameTest, FinishWaitsForItsSignalAndAContextDeviceNeitherPresentsNorFlushes)
{
    m_Core->FinishRendering();
    EXPECT_EQ(m_Core->GetFrameFence().GetCompletedValue(), 4u);
    GfxDeviceD3D12Base context(kMemGfxDevice);
    d3d12kit::ClearCallLog();
    context.PresentFrame();
    context.Flush();
    context.FinishRendering();
    EXPECT_TRUE(d3d12kit::GetCallLog().empty());
    EXPECT_EQ(context.GetNativeGfxDevice(), d3d12backend::GetD3D12Device());
    EXPECT_EQ(context.GetRenderer(), 18);
}

std::vector<std::string>* g_Errors = nullptr;

TEST_F(D3D12FrameTest, TheNativeTextureCallsSayTheyAreMissingAndTheCoreRefusesContextData)
{
    testing::internal::CaptureStdout();
    m_Core->RegisterNativeTexture(TextureID(), nullptr);
    m_Core->UpdateNativeTexture(TextureID(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "d3d12: RegisterNativeTexture is not implemented.\nd3d12: UpdateNativeTexture is not implemented.\n");
    std::vector<std::string> errors;
    g_Errors = &errors;
    LogEntryListener previous = SetLogEntryListener([](const LogEntry& entry) { g_Errors->push_back(entry.message); });
    GfxDeviceD3D12Base context(kMemGfxDevice);
    m_Core->CopyContextDataFrom(context);
    SetLogEntryListener(previous);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("d3d12: CopyContextDataFrom call is invalid on core device."), std::string::npos);
    // The device event of the start-up named renderer 18.
    EXPECT_EQ(GetRecordedGfxRenderer(), kGfxRendererD3D12);
}

// A graphics job records through GetGfxDevice into its context device's
// list on another thread, and leaves that thread's device as it found it.
// (It records real barriers on the driver, so it stays out of the threading
// label's suites, as above.)
struct JobSeen
{
    GfxDevice* device = nullptr;
    GfxDevice* recordDevice = nullptr;
    d3d12::Resource* texture = nullptr;
};

void RecordJob(GfxDeviceAsyncContext* record, void* userData)
{
    JobSeen& seen = *static_cast<JobSeen*>(userData);
    seen.device = GetGfxDevicePointer();
    seen.recordDevice = record->device;
    GfxDeviceD3D12Base& device = static_cast<GfxDeviceD3D12Base&>(GetGfxDevice());
    device.GetCurrentCommandList()->SetResourceState(seen.texture, kD3D12StateCopyDest);
    device.GetCurrentCommandList()->SetResourceState(seen.texture, kD3D12StateCopySource);
}

TEST_F(D3D12FrameTest, AContextDeviceRecordsTheWorkOfAGraphicsTaskElsewhere)
{
    GfxDeviceD3D12Base* context = ORVEX_NEW(GfxDeviceD3D12Base, kMemGfxDevice, kMemGfxDevice);
    D3D12CommandList list;
    list.Close();
    context->SetCurrentCommandList(&list);
    JobSeen seen;
    seen.texture = Committed(d3d12::kHeapTypeDefault, 4, 4);
    GfxDeviceAsyncContext record;
    D3D12GraphicsJob* job = ORVEX_NEW(D3D12GraphicsJob, kMemGfxDevice);
    *job = {context, &RecordJob, &record, &seen};
    GfxDevice* before = nullptr;
    GfxDevice* after = nullptr;
    std::thread worker(
        [&]
        {
            before = GetGfxDevicePointer();
            RunD3D12GraphicsJob(job);
            after = GetGfxDevicePointer();
        });
    worker.join();
    EXPECT_EQ(seen.device, context);
    EXPECT_EQ(seen.recordDevice, context);
    EXPECT_EQ(record.device, nullptr);
    EXPECT_EQ(after, before);
    // The closed list was reset before the job recorded into it.
    EXPECT_EQ(list.GetRecordingState(), 1);
    EXPECT_EQ(list.GetResourceStates().find(seen.texture)->initialState, kD3D12StateCopyDest);

    // Given back through the submission object, it joins the idle pool bare.
    m_Core->GetSubmissionQueue().ReturnContextDevice(context);
    EXPECT_EQ(context->GetCurrentCommandList(), nullptr);
    EXPECT_EQ(m_Core->PopContextDevice(), context);
    EXPECT_EQ(m_Core->PopContextDevice(), nullptr);
    ORVEX_DELETE(context, kMemGfxDevice);
    seen.texture->Release();
}

// A clear of a committed render target through the core device's current
// list, read back after the frame: the values the clear colour gives.
TEST_F(D3D12FrameTest, AClearThroughTheCurrentListReadsBackAsItsColour)
{
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    d3d12::Resource* texture = Committed(d3d12::kHeapTypeDefault, 4, 4);
    d3d12::Resource* buffer = Committed(d3d12::kHeapTypeReadback, 256 * 4, 1);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(buffer, nullptr);
    const d3d12::DescriptorHeapDesc heapDesc = {d3d12::kDescriptorHeapRtv, 1, 0, 0};
    void* heap = nullptr;
    ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, d3d12::kIidDescriptorHeap, &heap), d3d12::kOk);
    d3d12::DescriptorHeap* rtvHeap = static_cast<d3d12::DescriptorHeap*>(heap);
    const d3d12::CpuDescriptorHandle rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
    device->CreateRenderTargetView(texture, nullptr, rtv);
    m_Core->GetSubmissionQueue().SetResourceState(texture, kD3D12StateCommon);

    D3D12CommandList* list = m_Core->GetCurrentCommandList();
    list->SetResourceState(texture, kD3D12StateRenderTarget);
    const float color[4] = {64 / 255.0f, 128 / 255.0f, 1.0f, 1.0f};
    list->Begin()->ClearRenderTargetView(rtv, color, 0, nullptr);
    list->SetResourceState(texture, kD3D12StateCopySource);
    m_Core->PresentFrame();

    list = m_Core->GetCurrentCommandList();
    list->SetResourceState(texture, kD3D12StateCopySource);
    d3d12::TextureCopyLocation destination = {};
    destination.resource = buffer;
    destination.type = d3d12::kCopyPlacedFootprint;
    destination.placedFootprint = {0, {28, 4, 4, 1, 256}};
    d3d12::TextureCopyLocation source = {};
    source.resource = texture;
    source.type = d3d12::kCopySubresourceIndex;
    source.subresourceIndex = 0;
    list->Begin()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    m_Core->FinishRendering();

    void* data = nullptr;
    const d3d12::Range range = {0, 256 * 4};
    ASSERT_EQ(buffer->Map(0, &range, &data), d3d12::kOk);
    const uint8_t* pixels = static_cast<const uint8_t*>(data);
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* pixel = pixels + row * 256 + x * 4;
            EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                      (std::vector<int>{64, 128, 255, 255}));
        }
    buffer->Unmap(0, nullptr);
    m_Core->GetSubmissionQueue().ForgetResourceState(texture);
    rtvHeap->Release();
    buffer->Release();
    texture->Release();
}
} // namespace
