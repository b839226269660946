// The device in front of the threaded client: render-thread events run on
// the client's worker, in stream order with the commands around them, and
// the fences of each mode wait for the worker; the direct client runs them on
// the main thread.

#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "tests/Runtime/VR/VRTestSupport.h"

namespace
{
using namespace vrtest;

constexpr int32_t kRenderer = kGfxRendererOpenGLCore;

GfxDevice* MakeFenceDevice(int32_t renderer, uint32_t)
{
    return ORVEX_NEW(FenceDevice, kMemGfxDevice, renderer);
}

class VRDeviceThreadTest : public VRFixture
{
protected:
    void TearDown() override
    {
        VRDeviceManager::UnloadDevice();
        if (m_Client != nullptr)
        {
            m_Client->FinishRendering();
            UseDevice(nullptr);
            ORVEX_DELETE(m_Client, kMemGfxDevice);
            m_Client = nullptr;
        }
        SetGfxDeviceFactory(kRenderer, nullptr);
        SetPlayModeActiveThisFrame(false);
        m_Cameras.DestroyAll();
        VRFixture::TearDown();
    }
    // A client over a fence-logging device; threaded or direct.
    void UseClient(bool threaded)
    {
        SetGfxDeviceFactory(kRenderer, &MakeFenceDevice);
        testing::internal::CaptureStdout();
        m_Client = MakeGfxDeviceClient(kRenderer, threaded ? 1u : 0u);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, m_Client);
        UseDevice(m_Client);
    }

    GfxDevice* m_Client = nullptr;
    settingstest::ProducedObjects<Camera> m_Cameras;
};

TEST_F(VRDeviceThreadTest, RenderEventsRunOnTheWorkerInStreamOrderAndFencesWaitForIt)
{
    for (bool threaded : {true, false})
    {
        SCOPED_TRACE(threaded);
        for (int32_t mode : {1, 2})
        {
            SCOPED_TRACE(mode);
            UseClient(threaded);
            Configured().fenceMode = mode;
            ASSERT_NE(nullptr, StartRecorder());
            Camera* camera = m_Cameras.Make();
            const std::thread::id mainThread = std::this_thread::get_id();
            VRDevice* device = GetVRDevice();
            for (int32_t frame = 0; frame < 2; ++frame)
            {
                device->PreUpdate();
                device->LateUpdate();
                device->BeginEyeRender(*camera, 0, 0);
                const float black[4] = {0, 0, 0, 1};
                m_Client->Clear(7, black, 1.0f, 0);
                device->EndEyeRender(*camera, 0);
                device->EndOfFrame();
                device->PostPresent();
            }
            m_Client->FinishRendering();
            std::vector<std::string> lines;
            std::vector<std::thread::id> threads;
            {
                std::lock_guard<std::mutex> guard(Events().lock);
                lines = Events().lines;
                threads = Events().threads;
            }
            Events().Take();
            // The clear reaches the device between the eye's begin and end.
            std::vector<std::string> render;
            for (size_t i = 0; i < lines.size(); ++i)
            {
                // The client keeps its own fences; the device's may not see them.
                if (lines[i].rfind("insert", 0) == 0 || lines[i].rfind("wait", 0) == 0)
                    continue;
                const bool renderSide = lines[i].rfind("render", 0) == 0 || lines[i].rfind("clear", 0) == 0;
                if (renderSide)
                    render.push_back(lines[i]);
                EXPECT_EQ(renderSide && threaded, threads[i] != mainThread) << lines[i];
            }
            const std::string one = std::to_string(0x3F800000);
            EXPECT_EQ((std::vector<std::string>{"render 0 0", "render 7 " + one, "render 8 0", "clear 7", "render 1 0",
                                                "render 2 0", "render 3 0", "render 0 1", "render 7 " + one,
                                                "render 8 1", "clear 7", "render 1 0", "render 2 1", "render 3 1"}),
                      render);
            // RenderThreadIdle where the mode puts it: before the main end of
            // frame (mode 1) or before the late update (mode 2).
            std::vector<std::string> main;
            for (const std::string& line : lines)
            {
                if (line.rfind("main", 0) == 0)
                    main.push_back(line);
            }
            const std::vector<std::string> expected =
                mode == 1 ? std::vector<std::string>{"main 0 0", "main 3 0", "main 6 0", "main 4 " + one,
                                                     "main 5 0", "main 2 0", "main 8 0", "main 9 0",
                                                     "main 0 1", "main 3 1", "main 6 0", "main 4 " + one,
                                                     "main 5 1", "main 2 0", "main 8 1", "main 9 1"}
                          : std::vector<std::string>{"main 0 0",      "main 2 0", "main 3 0", "main 6 0",
                                                     "main 4 " + one, "main 5 0", "main 8 0", "main 9 0",
                                                     "main 0 1",      "main 2 0", "main 3 1", "main 6 0",
                                                     "main 4 " + one, "main 5 1", "main 8 1", "main 9 1"};
            EXPECT_EQ(expected, main);
            VRDeviceManager::UnloadDevice();
            m_Client->FinishRendering();
            UseDevice(nullptr);
            ORVEX_DELETE(m_Client, kMemGfxDevice);
            m_Client = nullptr;
            Events().Take();
        }
    }
}
} // namespace
