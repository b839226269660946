/*
 * Checks how the Direct3D 9 device gets through a lost device, from the failed present to the
 * reset and the return of its resources. The kit is scripted with the results that the next
 * present, cooperative level or reset calls give, in order. A failed present makes the device
 * invalid, and HandleInvalidState is then called until it answers true. The kit's strict reset
 * fails while something of the DEFAULT pool is alive, so a successful reset also proves that
 * everything was released in time. One test covers the queries that limit how many frames are
 * queued.
 */
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Support/LogCapture.h"

namespace
{
// The callback is a plain function without a context argument, so its count has to live outside
// the fixture. SetUp puts it back to 0 for each test.
int g_LostCallbacks = 0;
void CountLost()
{
    ++g_LostCallbacks;
}

class D3D9DeviceLoss : public D3D9KitFixture
{
protected:
    void SetUp() override
    {
        D3D9KitFixture::SetUp();
        d3d9kit::DeviceProfile profile = d3d9kit::MakeStandardProfile();
        profile.strictReset = true;
        profile.formats.insert({d3d9::kUsageRenderTarget, d3d9::kRTypeTexture, d3d9::kFmtA8R8G8B8});
        Use(profile);
        ASSERT_NE(Create(), nullptr);
        d3d9kit::ClearCalls();
        g_LostCallbacks = 0;
        // The callback list does not belong to the device, so TearDown has to take the entry out
        // again or it would outlast the test.
        GetDirect3D9BeforeResetCallbacks().Register(&CountLost);
    }
    void TearDown() override
    {
        GetDirect3D9BeforeResetCallbacks().Unregister(&CountLost);
        D3D9KitFixture::TearDown();
    }
    // Runs one whole frame. A scripted present result takes effect in its last step, so the device
    // turns invalid at the end of the frame.
    void Frame()
    {
        m_Device->BeginFrame();
        m_Device->EndFrame();
        m_Device->PresentFrame();
    }
};

TEST_F(D3D9DeviceLoss, LostPresentStopsFramesUntilTheResetSequenceSucceeds)
{
    d3d9kit::ScriptPresent({d3d9::kErrDeviceLost});
    Frame();
    EXPECT_FALSE(m_Device->IsValidState());
    // Clearing here also means that the reset check further down covers both recovery tries.
    d3d9kit::ClearCalls();
    // A lost device opens no scene and presents nothing.
    Frame();
    EXPECT_TRUE(d3d9kit::GetCalls().empty());

    // The two answers serve one try each: still lost gives false without a reset, and not reset
    // leads to the reset and gives true.
    d3d9kit::ScriptCooperativeLevel({d3d9::kErrDeviceLost, d3d9::kErrDeviceNotReset});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_Device->HandleInvalidState());
    EXPECT_TRUE(m_Device->HandleInvalidState());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("HandleD3DDeviceLost\n  HandleD3DDeviceLost: still lost\nHandleD3DDeviceLost\n"
                       "  HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\nResetD3DDevice\n"
                       "dev->Reset\nD3Dwindow device not lost anymore\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(m_Device->IsValidState());
    // Released before each try and before the reset; the strict reset found
    // nothing of the DEFAULT pool alive.
    EXPECT_GE(g_LostCallbacks, 3);
    // One reset in total, so the first try made none. It uses the 800 by 600 size of the back
    // buffer.
    EXPECT_EQ(CallsStartingWith("Reset"), std::vector<std::string>{"Reset 800 600 21 0"});

    d3d9kit::ClearCalls();
    Frame();
    EXPECT_EQ(CallsStartingWith("BeginScene").size(), 1u);
    EXPECT_EQ(CallsStartingWith("Present"), std::vector<std::string>{"Present 0"});
}

// An internal driver error on present counts as a loss too. Both resets then fail, the first with
// a driver error that is logged and the second with a lost device, and the device stays invalid,
// so the caller can try again.
TEST_F(D3D9DeviceLoss, DriverErrorsLoseTheDeviceAndFailedResetsKeepItLost)
{
    d3d9kit::ScriptPresent({d3d9::kErrDriverInternalError});
    Frame();
    ASSERT_FALSE(m_Device->IsValidState());
    d3d9kit::ScriptCooperativeLevel({d3d9::kErrDeviceNotReset, d3d9::kErrDeviceNotReset});
    d3d9kit::ScriptReset({d3d9::kErrDriverInternalError, d3d9::kErrDeviceLost});
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_Device->HandleInvalidState());
    EXPECT_FALSE(m_Device->HandleInvalidState());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.Count("D3D device reset failed [internal driver error]"), 1);
    EXPECT_NE(out.find("set device to lost\n"), std::string::npos) << out;
    EXPECT_FALSE(m_Device->IsValidState());
    // An answer the machine does not know fails without a reset.
    d3d9kit::ScriptCooperativeLevel({d3d9::kFail});
    d3d9kit::ClearCalls();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_Device->HandleInvalidState());
    // The text is not needed, but it has to be fetched to end the capture, as the framework allows
    // one at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(CallsStartingWith("Reset").empty());
}

TEST_F(D3D9DeviceLoss, FrameLatencyKeepsAtMostTheQueuedFramesAndWaitsForTheOldest)
{
    // A query now answers "not done" twice before it is done, which makes waiting visible in the
    // poll count.
    d3d9kit::GetDeviceProfile().queryPendingPolls = 2;
    const int32_t pollsBefore = d3d9kit::GetQueryPollCount();
    // Two frames fill the queue without any wait. The third has to wait for the oldest query, with
    // 2 + 1 = 3 polls, and takes its place, so the count stays at 2.
    Frame();
    Frame();
    EXPECT_EQ(m_Device->GetFrameLatencyQueryCount(), 2u);
    EXPECT_EQ(d3d9kit::GetQueryPollCount(), pollsBefore);
    Frame();
    EXPECT_EQ(m_Device->GetFrameLatencyQueryCount(), 2u);
    // Two answers of not-done, then done.
    EXPECT_EQ(d3d9kit::GetQueryPollCount(), pollsBefore + 3);

    // A query that cannot be issued is dropped; a negative limit disables.
    d3d9kit::GetDeviceProfile().queryIssueFails = true;
    // This lets go of the two queries still queued; the 0 after the next frame then shows that the
    // failed one was not kept.
    m_Device->ReleaseDefaultPoolResources();
    Frame();
    EXPECT_EQ(m_Device->GetFrameLatencyQueryCount(), 0u);
    d3d9kit::GetDeviceProfile().queryIssueFails = false;
    m_Device->SetMaxBufferedFrames(-1);
    d3d9kit::ClearCalls();
    Frame();
    // With the limit disabled, a frame does not even create a query.
    EXPECT_TRUE(CallsStartingWith("CreateQuery").empty());
}

TEST_F(D3D9DeviceLoss, TheDynamicGeometryBufferIsReleasedBeforeAResetAndMadeAgain)
{
    // A chunk written and released: the pooled buffers live in the DEFAULT pool.
    DynamicGeometryBuffer* geometry = m_Device->GetDynamicGeometryBuffer();
    ASSERT_NE(geometry, nullptr);
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(geometry->GetChunk(12, 4, 6, 0, chunk));
    geometry->ReleaseChunk(chunk, 4, 6);
    // The kit counts buffers among the live surfaces, so more than the one depth surface means
    // that the pool holds buffers.
    ASSERT_GT(d3d9kit::GetLiveSurfaceCount(), 1) << "the back buffer's depth and the pooled buffers";
    d3d9kit::ScriptPresent({d3d9::kErrDeviceLost});
    Frame();
    d3d9kit::ScriptCooperativeLevel({d3d9::kErrDeviceNotReset});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_Device->HandleInvalidState()) << "the strict reset found nothing alive";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(CallsStartingWith("Reset"), std::vector<std::string>{"Reset 800 600 21 0"});
    // Used again, it is made again.
    geometry = m_Device->GetDynamicGeometryBuffer();
    ASSERT_NE(geometry, nullptr);
    EXPECT_TRUE(geometry->GetChunk(12, 4, 6, 0, chunk));
    // Nothing was written this time, so the chunk goes back with zero vertices and indices used.
    geometry->ReleaseChunk(chunk, 0, 0);
}
TEST_F(D3D9DeviceLoss, RenderTexturesAreLetGoBeforeTheResetAndMadeAgainAfterIt)
{
    // RenderTexture is given no device and finds it through the current thread, so this has to
    // come before the first Create.
    SetGfxDeviceForCurrentThread(m_Device);
    RenderTexture created(32, 32, 0, 0);
    RenderTexture idle(32, 32, 0, 0);
    ASSERT_TRUE(created.Create());
    // Taken after the creation, so that the same number at the end means the texture came back
    // once and left nothing extra alive.
    const int32_t liveBefore = d3d9kit::GetLiveSurfaceCount();
    d3d9kit::ScriptPresent({d3d9::kErrDeviceLost});
    Frame();
    // The first try finds the device still lost and makes no reset, yet the texture must be let go
    // already.
    d3d9kit::ScriptCooperativeLevel({d3d9::kErrDeviceLost, d3d9::kErrDeviceNotReset});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_Device->HandleInvalidState());
    EXPECT_FALSE(created.IsCreated()) << "let go while the device is lost";
    EXPECT_TRUE(m_Device->HandleInvalidState()) << "the strict reset found no render texture alive";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(CallsStartingWith("Reset"), std::vector<std::string>{"Reset 800 600 21 0"});
    EXPECT_TRUE(created.IsCreated()) << "made again on the reset device";
    EXPECT_NE(m_Device->GetNativeTexturePointer(created.GetColorTextureID()), nullptr);
    EXPECT_FALSE(idle.IsCreated()) << "only what was created comes back";
    EXPECT_EQ(d3d9kit::GetLiveSurfaceCount(), liveBefore);
    // The release needs the device, so it comes before the thread forgets it.
    created.Release();
    SetGfxDeviceForCurrentThread(nullptr);
}
} // namespace
