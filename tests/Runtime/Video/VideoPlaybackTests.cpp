// Playbacks over a scripted media: the loop point, seeks, the clocks, the
// fair-share choice of the decode threads, the buffered output's selection
// and the audio tracks written into rings handed out by test hooks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/LoopbackHttpServer.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/SampleRing.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/Playback/VideoDecodeMaterial.h"
#include "Runtime/Video/Playback/VideoOutput.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/VideoMedia.h"
#include "Runtime/Web/WWW.h"
#include "tools/webm-writer/WebMWriter.h"
#include "ScriptedVideoMedia.h"

namespace
{
// Drives video playbacks, their outputs and the decode material step by step, and checks exact
// frame indices, clocks, plane sizes, ring contents and log lines. Most tests keep the decode
// threads off: a decode call does its work on the test's own thread, and a present then shows what
// it produced. Time is read from s_Now, so clocks move only when a test assigns it and updates the
// manager. The realtime source, audio hooks, graphics devices, caps and shader lookup are shared
// by the whole process, so a test that replaces one puts it back. The last two tests use real
// threads instead and poll with a bound.
double s_Now = 0.0;
double FakeNow()
{
    return s_Now;
}

class VideoPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests leave s_Now at values such as 9.0, and the next test counts its time steps from 0.
        s_Now = 0.0;
        VideoPlaybackManager::SetRealtimeSource(&FakeNow);
        manager = ORVEX_NEW(VideoPlaybackManager, kMemVideo);
        // Done before a playback is adopted, so frames appear only through Decode and counts such
        // as "4 in use after 4 calls" are exact.
        manager->SetDecodeThreadsEnabled(false);
    }
    void TearDown() override
    {
        // The manager goes while the hooks are still installed. Some tests leave a playback with
        // an attached audio channel to it, and that channel can only be handed back through
        // DestroyTestChannel.
        ORVEX_DELETE(manager, kMemVideo);
        VideoPlaybackManager::SetRealtimeSource(nullptr);
        SetVideoAudioHooks(VideoAudioHooks());
    }
    // The pointer stored in `media` is borrowed: tests script and inspect the media through it but
    // never free it. The result is null when no output can be made, as with a count of 0.
    VideoPlayback* Make(float rate, uint64_t count, ScriptedMedia** media = nullptr)
    {
        ScriptedMedia* made = ORVEX_NEW(ScriptedMedia, kMemVideo, rate, count);
        if (media != nullptr)
            *media = made;
        return manager->AdoptPlayback(made, false);
    }
    // Runs decode-thread work on this thread until `count` frames are ready.
    static void Decode(VideoPlayback& playback, int count)
    {
        // The count is a number of service calls, not a promise of frames. One call carries out a
        // pending seek and also decodes, and calls past the last frame add nothing, so a generous
        // count such as 40 simply runs to the end.
        for (int i = 0; i < count; ++i)
            playback.ServiceOnDecodeThread();
    }
    // Returns the index of the frame shown, or -1 when PresentAtTime reports none. The null target
    // means that only the selection of frames is observed.
    static int64_t Present(VideoPlayback& playback, double time)
    {
        int64_t index = -1;
        playback.PresentAtTime(nullptr, time, index);
        return index;
    }
    static void Count(void* counter) { ++*static_cast<int*>(counter); }

    VideoPlaybackManager* manager = nullptr;
};

TEST_F(VideoPlaybackTest, TheLoopPointPausesAtTheEndOrRewindsAndIsSignalledOnce)
{
    struct Case
    {
        uint64_t frames;
        bool looping;
        int signals;
        bool pausedAfter;
    };
    // A single-frame video reaches its end at once, yet neither signals nor pauses. With 100
    // frames the end signals once; it pauses the playback only when it is not looping.
    const Case cases[] = {{1, false, 0, false}, {100, false, 1, true}, {100, true, 1, false}};
    for (const Case& c : cases)
    {
        ScriptedMedia* media;
        VideoPlayback* playback = Make(25.0f, c.frames, &media);
        ASSERT_NE(playback, nullptr);
        playback->SetLooping(c.looping);
        int signals = 0;
        playback->SetLoopPointCallback(&Count, &signals);
        playback->Start();
        for (uint64_t frame = 0; frame < c.frames; ++frame)
        {
            Decode(*playback, 1);
            EXPECT_EQ(Present(*playback, double(frame) / 25.0), int64_t(frame));
        }
        EXPECT_EQ(playback->IsPlaying(), !c.pausedAfter);
        // The end shown twice signals once.
        playback->Pause();
        // Frame 99 at 25 frames per second is due at 3.96 s, the time already presented by the
        // last pass of the loop, so a repeated signal would raise the count to 2.
        Present(*playback, double(c.frames - 1) / 25.0);
        EXPECT_EQ(signals, c.signals) << c.frames << (c.looping ? " looping" : "");
        if (c.looping)
        {
            playback->Start();
            EXPECT_EQ(playback->GetClock(), 0.0);
            // Start only asks for the rewind. The media itself is rewound by the next decode call,
            // which is why media->rewinds is read after Decode.
            EXPECT_TRUE(playback->IsRewindRequested());
            Decode(*playback, 1);
            EXPECT_EQ(media->rewinds, 1);
        }
        manager->DestroyPlayback(playback);
    }
}

TEST_F(VideoPlaybackTest, SeeksAreClampedAndCompleteAtTheNextFrameEvenWhenTheMediaRefuses)
{
    ScriptedMedia* media;
    VideoPlayback* playback = Make(10.0f, 10, &media);
    // With 10 frames the valid targets are 0 to 9, so 1000 becomes 9 and -5 becomes 0. A later
    // seek replaces the one still pending.
    playback->SeekToFrame(1000, nullptr, nullptr);
    EXPECT_EQ(playback->GetPendingSeek(), 9);
    playback->SeekToFrame(-5, nullptr, nullptr);
    EXPECT_EQ(playback->GetPendingSeek(), 0);
    // Carries out the pending seek to 0 and decodes frame 0, so the media stands before frame 1
    // when its seeks begin to fail.
    Decode(*playback, 1);

    media->failSeeks = true;
    playback->SetClock(0.35);
    int done = 0;
    playback->SeekToFrame(7, &Count, &done);
    EXPECT_EQ(Present(*playback, 0.0), -1) << "nothing shows while a seek is pending";
    Decode(*playback, 2);
    EXPECT_EQ(playback->GetPendingSeek(), -1);
    // The refused seek leaves the clock at the 0.35 set before it; frame 7 would have been 0.7 s.
    EXPECT_EQ(playback->GetClock(), 0.35);
    // The media stayed where it was: frames 1 and 2 follow.
    EXPECT_EQ(Present(*playback, 0.1), 1);
    EXPECT_EQ(Present(*playback, 0.2), 2);
    // Read after two presented frames, so it shows both that the callback came despite the refusal
    // and that the second frame did not repeat it.
    EXPECT_EQ(done, 1);

    // Stop: paused, every pooled frame free, a seek to 0 without callback.
    playback->Start();
    playback->Stop();
    EXPECT_FALSE(playback->IsPlaying());
    EXPECT_EQ(playback->GetOutput()->GetFramesInUse(), 0u);
    EXPECT_EQ(playback->GetPendingSeek(), 0);
    media->failSeeks = false;
    Decode(*playback, 1);
    Present(*playback, 0.0);
    EXPECT_EQ(done, 1);
}

TEST_F(VideoPlaybackTest, ClocksFollowRealTimeSpeedAndStepping)
{
    VideoPlayback* looping = Make(10.0f, 100);
    looping->SetLooping(true);
    looping->SetClock(25.0);
    // 100 frames at 10 per second last 10 s, and a looping clock of 25 wraps to 5. Without looping
    // the same clock is held just below the duration, as the next check shows.
    EXPECT_DOUBLE_EQ(looping->GetTime(), 5.0);
    looping->SetLooping(false);
    EXPECT_LT(looping->GetTime(), looping->GetDuration());
    looping->SetClock(0.0);

    VideoPlayback* fast = Make(10.0f, 100);
    fast->SetPlaybackSpeed(2.0f);
    looping->Start();
    fast->Start();
    // This update at time 0 sets the starting point. The next one sees a step of 1.5 s, which adds
    // 1.5 at speed 1 and 3.0 at speed 2.
    manager->Update();
    s_Now = 1.5;
    manager->Update();
    EXPECT_DOUBLE_EQ(looping->GetClock(), 1.5);
    EXPECT_DOUBLE_EQ(fast->GetClock(), 3.0);

    // A second pause request steps every playback by one frame.
    looping->Pause();
    fast->Pause();
    manager->SetApplicationPaused(true);
    manager->Update();
    EXPECT_DOUBLE_EQ(looping->GetClock(), 1.5);
    manager->SetApplicationPaused(true);
    // The jump to 9 s must not reach the clocks. The step adds one frame of 0.1 s times the speed,
    // giving 1.5 + 0.1 = 1.6 and 3.0 + 0.2 = 3.2, even though both playbacks are paused
    // themselves.
    s_Now = 9.0;
    manager->Update();
    EXPECT_DOUBLE_EQ(looping->GetClock(), 1.6);
    EXPECT_DOUBLE_EQ(fast->GetClock(), 3.2);
}

TEST_F(VideoPlaybackTest, SteppingReleasesTheFramesDueBeforeTheNewTime)
{
    VideoPlayback* playback = Make(10.0f, 100);
    Decode(*playback, 4);
    EXPECT_EQ(playback->GetOutput()->GetFramesInUse(), 4u);
    playback->StepForward();
    EXPECT_DOUBLE_EQ(playback->GetClock(), 0.1);
    // Frames 0 to 3 were pooled. Frame 0, due at 0.0, lies before the new clock of 0.1 and is
    // freed, while frame 1 is due now and stays.
    EXPECT_EQ(playback->GetOutput()->GetFramesInUse(), 3u);
}

TEST_F(VideoPlaybackTest, TheFairShareChoiceFavoursTheEmptyAndSkipsTheHeld)
{
    VideoPlayback* full = Make(25.0f, 100);
    VideoPlayback* empty = Make(25.0f, 100);
    // Eight decoded frames fill half of the 16-frame pool, so `full` still has room and can be
    // picked, but is less urgent than `empty`.
    Decode(*full, 8);
    full->Start();
    empty->Start();
    // Only the addresses of these integers matter: each stands for one decode thread as the holder
    // of a playback.
    int threadA = 0, threadB = 0;
    VideoPlayback* first = manager->PickNextToDecode(&threadA);
    EXPECT_EQ(first, empty);
    // Held by A: B gets the other one.
    EXPECT_EQ(manager->PickNextToDecode(&threadB), full);
    int threadC = 0;
    // Both playbacks are held by other threads, so a third thread gets null rather than sharing
    // one. The holds must be released before either can be picked by someone else.
    EXPECT_EQ(manager->PickNextToDecode(&threadC), nullptr);
    manager->ReleaseHold(empty);
    manager->ReleaseHold(full);

    // Nothing playing: a paused playback with a free frame is chosen.
    full->Pause();
    empty->Pause();
    EXPECT_NE(manager->PickNextToDecode(&threadA), nullptr);

    for (int i = 0; i < 400; ++i)
    {
        full->Start();
        VideoPlayback* picked = manager->PickNextToDecode(&threadA);
        ASSERT_NE(picked, nullptr);
        manager->ReleaseHold(picked);
    }
    const std::vector<VideoPlayback*>& history = manager->GetHistory();
    // The history is a sliding window: after more than 400 picks only the latest 120 remain. The
    // pick counts have to drop as old entries leave the window, or they would exceed what
    // std::count finds in it.
    EXPECT_EQ(history.size(), 120u);
    for (VideoPlayback* playback : {full, empty})
        EXPECT_EQ(size_t(std::count(history.begin(), history.end(), playback)), manager->GetPickCount(playback));
}

TEST_F(VideoPlaybackTest, TheBufferedOutputSelectsWithinTheToleranceAndSeeksAheadWhenFarBehind)
{
    ScriptedMedia* media;
    VideoPlayback* playback = Make(25.0f, 40, &media);
    // The pool holds 16 frames or the whole video if that is shorter: 16 for 40 frames here, 3 for
    // the 3-frame video below.
    EXPECT_EQ(static_cast<VideoMediaBufferedOutput*>(playback->GetOutput())->GetPoolSize(), 16u);
    playback->Pause();
    // Pools frames 0, 1 and 2, due at 0, 0.04 and 0.08 s. At 25 frames per second, 0.0003 s is
    // 0.0075 of a frame, just inside the tolerance.
    Decode(*playback, 3);
    // 0.0003 s before frame 1 lies within 0.01 of a frame.
    EXPECT_EQ(Present(*playback, 0.04 - 0.0003), 1);
    // Paused: the same frame shown again stays.
    EXPECT_EQ(Present(*playback, 0.04), 1);
    playback->Start();
    // 0.5 s past frame 2: a seek to the clock + 0.8 s, nothing shown.
    EXPECT_EQ(Present(*playback, 0.08 + 0.5), -1);
    // The clock of 0.58 s plus 0.8 s gives 1.38 s, or 34.5 frames. The expected index goes through
    // the media's own TimeToFrame so that test and output round alike.
    EXPECT_EQ(playback->GetPendingSeek(), int32_t(media->TimeToFrame(0.58 + 0.8)));
    // Forty calls carry out the seek and then decode to the end, so frame 39 is in the pool for
    // the next check.
    Decode(*playback, 40);
    // The last frame is shown however late.
    EXPECT_EQ(Present(*playback, 39 * 0.04 + 0.5), 39);

    VideoPlayback* tiny = Make(25.0f, 3);
    EXPECT_EQ(static_cast<VideoMediaBufferedOutput*>(tiny->GetOutput())->GetPoolSize(), 3u);
    EXPECT_EQ(Make(25.0f, 0), nullptr) << "an empty video makes no output";
}

TEST_F(VideoPlaybackTest, GpuConversionDecodesPlanesSizedByTheAlphaLayout)
{
    struct Case
    {
        int32_t alphaMode;
        std::vector<int32_t> sizes;
    };
    // Widths and heights of the three planes in turn. For a 640x360 picture the chroma planes are
    // 320x180; an alpha plane doubles every width, to 1280 and 640, and leaves the heights alone.
    const Case cases[] = {{kVideoAlphaPlane, {1280, 360, 640, 180, 640, 180}},
                          {kVideoAlphaNone, {640, 360, 320, 180, 320, 180}}};
    for (const Case& c : cases)
    {
        ScriptedMedia* media = ORVEX_NEW(ScriptedMedia, kMemVideo, 25.0f, 10, 640, 360);
        PlanarInfo info;
        info.CopyFrom(media->Info());
        info.SetAlphaMode(c.alphaMode);
        media->Info().CopyFrom(info);
        VideoPlayback* playback = manager->AdoptPlayback(media, true);
        // The scripted record answers no planar layout: CPU conversion.
        Decode(*playback, 1);
        // The media is asked for the picture's own width of 640, not the doubled 1280 of an alpha
        // layout, because the frame is converted on the CPU.
        EXPECT_EQ(media->lastWidth, 640);
        manager->DestroyPlayback(playback);
    }
    // No built-in "Hidden/VideoDecode" here: the planes decode, the status
    // tells that nothing can convert them, and the error comes once.
    ResetVideoDecodeMaterial();
    LogCapture logs;
    for (const Case& c : cases)
    {
        int32_t status = 0;
        // Hands out a PlanarInfo, which does answer a planar layout, in place of the scripted
        // record. The new `info` starts blank, so size, frame count and rate have to be set again
        // although the constructor received them.
        class Planar : public ScriptedMedia
        {
        public:
            using ScriptedMedia::ScriptedMedia;
            const VideoMediaInfo* GetInfo() const override { return &info; }
            PlanarInfo info;
        } media(25.0f, 10, 640, 360);
        media.info.SetSize(640, 360);
        media.info.SetFrameCount(10);
        media.info.SetFrameRate(25.0f);
        media.info.SetAlphaMode(c.alphaMode);
        VideoMediaBufferedOutput output(media, true, 16, 0.04, status);
        EXPECT_TRUE(output.UsesGpuConversion());
        // DecodeInto needs a playback to work for, so an unrelated one is lent. The output under
        // test is the local one, built directly over the planar media.
        VideoPlayback* holder = Make(25.0f, 10);
        int64_t index = -1;
        ASSERT_TRUE(output.DecodeInto(*holder, index));
        EXPECT_EQ(media.planeSizes, c.sizes) << c.alphaMode;
        EXPECT_EQ(output.GetPoolSize(), 10u);
        EXPECT_EQ(status, kVideoPlaybackNoDecodeShader);
    }
    EXPECT_EQ(logs.Count("Could not find material Hidden/VideoDecode"), 1);
    // A pass cannot be found without the material, and an index equal to the pass count is outside
    // the table; both answer -1.
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeYCbCrToRGB1), -1);
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodePassCount), -1);
    ResetVideoDecodeMaterial();
}

// The plane textures of the GPU conversion, the pass each layout converts
// with, and the planes' upload at presentation.
class VideoPlaneTextureTest : public EngineFixture
{
};

// Every 2D upload as "id WxH first-byte last-byte".
class UploadRecordingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID id, int32_t, const uint8_t* data, size_t size, int32_t width, int32_t height,
                         int32_t, int32_t, uint32_t, int32_t, int32_t) override
    {
        // An upload without data is recorded as "none", which keeps data[0] and data[size - 1]
        // from being read and still fails the comparison with the expected list.
        uploads.push_back(std::to_string(id) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                          (data != nullptr && size > 0 ? std::to_string(data[0]) + " " + std::to_string(data[size - 1])
                                                       : std::string("none")));
    }
    std::vector<std::string> uploads;
};

TEST_F(VideoPlaneTextureTest, PlaneTexturesAreSizedByTheLayoutAndUploadedWhenPresented)
{
    struct Case
    {
        int32_t format;
        int32_t alphaMode;
        bool separate;
        // Y, then the second plane, then Cr (0 x 0: none).
        std::vector<int32_t> sizes;
        int32_t pass;
    };
    // Separate chroma gives three textures, with 320x180 for each chroma plane. Interleaved chroma
    // gives two: the second is as wide as the luma plane, 640x180, and the third is absent. Alpha
    // again doubles the widths, and the pass depends on the format, the alpha mode and whether the
    // planes are separate.
    const Case cases[] = {
        {kVideoPixelFormatWebM, kVideoAlphaPlane, true, {1280, 360, 640, 180, 640, 180}, kVideoDecodeYCbCrAToRGBAFull},
        {kVideoPixelFormatWebM, kVideoAlphaNone, true, {640, 360, 320, 180, 320, 180}, kVideoDecodeYCbCrToRGB1},
        {1, kVideoAlphaNone, true, {640, 360, 320, 180, 320, 180}, kVideoDecodeYCbCrToRGB1},
        {1, kVideoAlphaSplit, true, {1280, 360, 640, 180, 640, 180}, kVideoDecodeYCbCrAToRGBA},
        {0, kVideoAlphaNone, false, {640, 360, 640, 180, 0, 0}, kVideoDecodeFlipSemiPlanarYCbCrToRGB1},
        {3, kVideoAlphaPlane, false, {1280, 360, 1280, 180, 0, 0}, kVideoDecodeFlipSemiPlanarYCbCrAToRGBA},
    };
    ResetVideoDecodeMaterial();
    LogCapture logs;
    VideoPlaybackManager manager;
    manager.SetDecodeThreadsEnabled(false);
    // A device of full non-power-of-two support: the plane textures keep the
    // planes' sizes.
    const GraphicsCaps caps = GetGraphicsCaps();
    // The caps are changed in place through the returned reference, so the copy taken above is
    // written back after the loop. The limit of 4096 leaves room for the widest plane, 1280.
    GetGraphicsCaps().npotSupport = 2;
    GetGraphicsCaps().maxTextureSize = 4096;
    for (const Case& c : cases)
    {
        PlanarMedia media(640, 360, c.format, c.alphaMode, c.separate);
        int32_t status = 0;
        VideoPlayback* holder = manager.AdoptPlayback(ORVEX_NEW(ScriptedMedia, kMemVideo, 25.0f, 10), false);
        {
            // This block ends the output, and with it the use of `media` and `holder`, before the
            // holder is destroyed below.
            VideoMediaBufferedOutput output(media, true, 16, 0.04, status);
            EXPECT_EQ(output.GetConversionPass(), c.pass) << c.format << " " << c.alphaMode;
            std::vector<int32_t> sizes;
            for (int32_t plane = 0; plane < 3; ++plane)
            {
                Texture2D* texture = output.GetPlaneTexture(plane);
                sizes.push_back(texture != nullptr ? texture->GetDataWidth() : 0);
                sizes.push_back(texture != nullptr ? texture->GetDataHeight() : 0);
                if (texture == nullptr)
                    continue;
                EXPECT_EQ(texture->GetHideFlags(), 61u);
                EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
                EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
            }
            EXPECT_EQ(sizes, c.sizes) << c.format << " " << c.alphaMode;
            // Nothing has been decoded yet, so the textures took their sizes from the layout
            // alone. The same sizes are expected from the decoder after the first DecodeInto.
            EXPECT_EQ(media.planeSizes.size(), 0u);
            int64_t index = -1;
            ASSERT_TRUE(output.DecodeInto(*holder, index));
            EXPECT_EQ(media.planeSizes, c.sizes) << "the frame's images match the textures";
            // Without the built-in shader nothing converts, yet the planes go
            // up: the first through the plane textures, the next straight
            // from the frame.
            UploadRecordingDevice recorder;
            GfxDevice* previousMain = GetMainGfxDevice();
            GfxDevice* previous = GetGfxDevicePointer();
            // Both the main device and this thread's device are replaced, so that an upload is
            // recorded whichever of the two it goes through.
            SetMainGfxDevice(&recorder);
            SetGfxDeviceForCurrentThread(&recorder);
            EXPECT_TRUE(output.Present(nullptr, output.FindDueFrame(0.0), *holder, 0.0, index));
            EXPECT_EQ(index, 0);
            for (int32_t plane = 0; plane < 3; ++plane)
                if (Texture2D* texture = output.GetPlaneTexture(plane))
                {
                    ImageReference pixels;
                    ASSERT_TRUE(texture->GetWriteImageReference(pixels, 0, 0));
                    // The media fills plane p of the n-th frame with the byte 10 * n + p. The
                    // first frame was copied into the textures' own pixels, so their last pixels
                    // read 10, 11 and 12.
                    EXPECT_EQ(pixels.GetRow(pixels.GetHeight() - 1)[pixels.GetWidth() - 1], 10 + plane) << plane;
                }
            // The two results are kept and checked after the devices are put back. Frame 1 is due
            // at 0.04 s, and Present is skipped if its decode fails.
            const bool decoded = output.DecodeInto(*holder, index);
            const bool presented = decoded && output.Present(nullptr, output.FindDueFrame(0.04), *holder, 0.04, index);
            SetMainGfxDevice(previousMain);
            SetGfxDeviceForCurrentThread(previous);
            EXPECT_TRUE(presented);
            EXPECT_EQ(index, 1);
            // One entry per plane texture for each of the two frames, in plane order. In the first
            // case the second frame's middle plane is "id 640x180 21 21". Layouts with interleaved
            // chroma have no third texture and so give four entries instead of six.
            std::vector<std::string> expected;
            for (int32_t frame = 1; frame <= 2; ++frame)
                for (int32_t plane = 0; plane < 3; ++plane)
                    if (Texture2D* texture = output.GetPlaneTexture(plane))
                        expected.push_back(std::to_string(texture->GetTextureID()) + " " +
                                           std::to_string(c.sizes[size_t(2 * plane)]) + "x" +
                                           std::to_string(c.sizes[size_t(2 * plane + 1)]) + " " +
                                           std::to_string(10 * frame + plane) + " " +
                                           std::to_string(10 * frame + plane));
            EXPECT_EQ(recorder.uploads, expected) << c.format << " " << c.alphaMode;
        }
        EXPECT_EQ(status, kVideoPlaybackNoDecodeShader);
        manager.DestroyPlayback(holder);
    }
    GetGraphicsCaps() = caps;
    // CPU conversion makes no plane textures.
    PlanarMedia media(640, 360, kVideoPixelFormatWebM, kVideoAlphaNone, true);
    int32_t status = 0;
    VideoMediaBufferedOutput output(media, false, 16, 0.04, status);
    EXPECT_EQ(output.GetPlaneTexture(0), nullptr);
    EXPECT_EQ(status, 0);
    // Six GPU outputs needed the material but only the first failed lookup is logged, and the CPU
    // output adds none.
    EXPECT_EQ(logs.Count("Could not find material Hidden/VideoDecode"), 1);
    ResetVideoDecodeMaterial();
}

// The decode material over a "Hidden/VideoDecode" of some of its passes: a
// missing pass is -1 and named once, and only a missing first pass fails a
// GPU output.
class VideoDecodeMaterialTest : public ShaderFixture
{
protected:
    // Static because the lookup function installed by the test captures nothing and can reach only
    // static data.
    static inline Shader* s_Shader = nullptr;
};

TEST_F(VideoDecodeMaterialTest, MissingPassesAreNamedOnceAndOnlyTheFirstFailsTheOutput)
{
    struct Case
    {
        const char* missing;
        int32_t status;
    };
    // The output built below has no alpha. Without the alpha pass it still reports
    // kVideoPlaybackOk; without YCbCr_TO_RGB1 it reports that there is no decode shader.
    const Case cases[] = {{"YCbCrA_TO_RGBA", kVideoPlaybackOk}, {"YCbCr_TO_RGB1", kVideoPlaybackNoDecodeShader}};
    shadertest::ScopedRendererDevice device(kGfxRendererNull, 0);
    SetShaderLookupByName([](const char* name)
                          { return std::string(name) == kVideoDecodeShaderName ? s_Shader : nullptr; });
    for (const Case& c : cases)
    {
        s_Shader = shadertest::ProduceReadShader(kVideoDecodeShaderName);
        SerializedSubShader& subShader = s_Shader->GetParsedForm()->m_SubShaders.emplace_back();
        for (int32_t pass = 0; pass < kVideoDecodePassCount; ++pass)
            if (std::string(GetVideoDecodePassName(pass)) != c.missing)
                shadertest::AddPass(subShader, GetVideoDecodePassName(pass));
        shadertest::AddPass(subShader, "Composite_RGBA_TO_RGBA");
        testing::internal::CaptureStdout();
        s_Shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        // Must follow the creation of this round's shader: a remembered material or pass index
        // would belong to the shader of the previous case.
        ResetVideoDecodeMaterial();
        LogCapture logs;
        std::vector<int32_t> passes;
        // The second round must give the same answers without a second log line for the missing
        // pass.
        for (int round = 0; round < 2; ++round)
            for (int32_t pass = 0; pass < kVideoDecodePassCount; ++pass)
                passes.push_back(GetVideoDecodePass(pass));
        // The first round fills the list in pass order, so the position of the first -1 is itself
        // the number of the missing pass.
        const int32_t missing = int32_t(std::find(passes.begin(), passes.end(), -1) - passes.begin());
        EXPECT_STREQ(GetVideoDecodePassName(missing), c.missing);
        EXPECT_EQ(std::count(passes.begin(), passes.end(), -1), 2) << "missing in both rounds, and alone";
        // The composite pass was added last. With one decode pass left out, kVideoDecodePassCount
        // - 1 passes come before it, which makes that number its index.
        EXPECT_EQ(GetVideoCompositePass(), kVideoDecodePassCount - 1);
        EXPECT_EQ(logs.Count(std::string("Could not find video decode shader pass ") + c.missing), 1);
        EXPECT_EQ(logs.Logs().size(), 1u);
        int32_t status = kVideoPlaybackOk;
        {
            PlanarMedia media(64, 32, kVideoPixelFormatWebM, kVideoAlphaNone, true);
            VideoMediaBufferedOutput output(media, true, 16, 0.04, status);
        }
        EXPECT_EQ(status, c.status) << c.missing;
        // The material goes before the shader it was made from, and the reset between them drops
        // the remembered pointer to it.
        DestroyAndFreeObject(GetVideoDecodeMaterial());
        ResetVideoDecodeMaterial();
        DestroyAndFreeObject(s_Shader);
    }
    SetShaderLookupByName(nullptr);
}

// A media that holds one frame at a time in a texture of its own.
class TextureMediaOperations : public VideoTextureMediaOperations
{
public:
    bool DecodeNextFrame(int64_t& frameIndex) override
    {
        frameIndex = ++next;
        return true;
    }
    bool PeekNextFrame(int64_t& frameIndex, double& time) override
    {
        // Both outputs are written even when nothing is held; the return value tells whether they
        // count. Frame 0 is at 0.0 s, frame 1 at 0.04 s.
        frameIndex = next;
        time = next * 0.04;
        return next >= 0;
    }
    bool PresentFrame(Texture*, int64_t& frameIndex) override
    {
        frameIndex = next;
        ++presented;
        return true;
    }
    void ResetFrames() override { next = -1; }
    // Index of the frame held, or -1 for none. Decoding overwrites the held frame by moving to the
    // next index, and a test may assign it to pretend that decoding has come further.
    int64_t next = -1;
    int presented = 0;
};

TEST_F(VideoPlaybackTest, ThePassThroughOutputSkipsAheadWhenFarBehindExceptOnTheLastFrame)
{
    ScriptedMedia* media;
    VideoPlayback* playback = Make(25.0f, 40, &media);
    TextureMediaOperations operations;
    VideoMediaTextureOutput output(*media, operations, 0.04);
    EXPECT_FALSE(output.BuffersFrames());
    VideoOutputFrame* frame = nullptr;
    EXPECT_FALSE(output.SelectFrame(*playback, 0.0, frame)) << "nothing decoded";
    int64_t index = -1;
    ASSERT_TRUE(output.DecodeInto(*playback, index));
    EXPECT_TRUE(output.SelectFrame(*playback, 0.0, frame));
    ASSERT_TRUE(output.Present(nullptr, frame, *playback, 0.0, index));
    EXPECT_EQ(index, 0);
    {
        LogCapture logs;
        // Frame 0 is 0.5 s late, so nothing is consumed and a seek to 0.5 + 0.8 = 1.3 s is left
        // pending on the playback.
        EXPECT_FALSE(output.ConsumeFrame(*playback, 0.5));
        EXPECT_EQ(logs.Count("VideoMediaTextureOutput::ConsumeFrame skips to frame 1.3s"), 1);
        EXPECT_EQ(playback->GetPendingSeek(), int32_t(media->TimeToFrame(1.3)));
    }
    operations.next = 39;
    EXPECT_TRUE(output.ConsumeFrame(*playback, 39 * 0.04 + 0.5)) << "the last frame is shown however late";
    // Only the explicit Present above counts: consuming a frame advances the output without
    // drawing it.
    EXPECT_EQ(operations.presented, 1);
}

// ------------------------------------------------------------------- audio

struct TestChannel
{
    SampleRing ring;
    // The playback sees this flag through a pointer. Setting it plays the part of the audio side
    // letting go of the channel.
    bool detached = false;
    int32_t source = 0;
};
std::vector<TestChannel*> s_Channels;
int s_HandedBack = 0;
// Capacity given to rings created from now on, so a test that wants another size sets it before
// attaching a track. 65536 bytes hold 8192 stereo sample frames of two 4-byte floats.
uint32_t s_RingBytes = 1u << 16;

bool CreateTestChannel(int32_t source, int32_t channels, int32_t rate, VideoAudioChannelView& out)
{
    // Allocated on its own because the view keeps pointers to its ring and flag; they stay valid
    // while s_Channels grows or shrinks.
    TestChannel* channel = new TestChannel;
    channel->source = source;
    channel->ring.Allocate(s_RingBytes, kMemAudio);
    s_Channels.push_back(channel);
    out.channel = channel;
    out.ring = &channel->ring;
    out.channelCount = channels;
    out.sampleRate = rate;
    out.detached = &channel->detached;
    return true;
}
void DestroyTestChannel(int32_t, const VideoAudioChannelView& view)
{
    ++s_HandedBack;
    TestChannel* channel = static_cast<TestChannel*>(view.channel);
    // The channel has to be in the list still, so each one may be handed back only once.
    s_Channels.erase(std::find(s_Channels.begin(), s_Channels.end(), channel));
    channel->ring.FreeBuffer();
    delete channel;
}
bool SourceAlive(int32_t source)
{
    return source > 0;
}

class VideoPlaybackAudioTest : public VideoPlaybackTest
{
protected:
    void SetUp() override
    {
        VideoPlaybackTest::SetUp();
        VideoAudioHooks hooks;
        hooks.createVideoAudioChannel = &CreateTestChannel;
        hooks.destroyVideoAudioChannel = &DestroyTestChannel;
        hooks.isAudioSourceAlive = &SourceAlive;
        SetVideoAudioHooks(hooks);
        s_HandedBack = 0;
        // A test may have shrunk the ring size, and the next one expects the full size again.
        s_RingBytes = 1u << 16;
    }
    VideoPlayback* MakeWithTrack(uint16_t channels, uint32_t rate, ScriptedMedia** media)
    {
        VideoPlayback* playback = Make(25.0f, 10, media);
        (*media)->Info().SetAudioTrackCount(1);
        (*media)->Info().SetAudioChannelCount(0, channels);
        (*media)->Info().SetAudioSampleRate(0, rate);
        // The channel is created during this call from the channel count and rate, so the track is
        // described first. Callers can use s_Channels[0] straight away unless the track is silent.
        // `media` must not be null.
        playback->SetAudioTrackTarget(0, true, 7);
        return playback;
    }
};

TEST_F(VideoPlaybackAudioTest, PresentedFramesWriteWholeSampleFramesScaledBySpeed)
{
    // A video frame brings 2048 floats, which is 1024 stereo sample frames. Double speed halves
    // that to 512, while half speed writes the same 1024 and does not stretch them. At 8 bytes per
    // sample frame the first case leaves 8192 bytes in the ring.
    const struct
    {
        float speed;
        uint32_t frames;
    } cases[] = {{1.0f, 1024}, {2.0f, 512}, {0.5f, 1024}};
    for (const auto& c : cases)
    {
        ScriptedMedia* media;
        VideoPlayback* playback = MakeWithTrack(2, 48000, &media);
        media->samplesPerFrame = 2048;
        playback->SetPlaybackSpeed(c.speed);
        playback->Start();
        Decode(*playback, 1);
        Present(*playback, 0.0);
        ASSERT_EQ(s_Channels.size(), 1u);
        EXPECT_EQ(s_Channels[0]->ring.GetAvailableBytes(), c.frames * 8) << c.speed;
        manager->DestroyPlayback(playback);
        EXPECT_TRUE(s_Channels.empty()) << "destruction hands the channel back";
    }
    // One second of stereo floats at 48000 Hz is 384000 bytes; the capacity is the next power of
    // two.
    EXPECT_EQ(SampleRingCapacityFor(2, 48000), 524288u);
}

TEST_F(VideoPlaybackAudioTest, AFullRingTakesWhatFitsAndWarnsOfTheRest)
{
    ScriptedMedia* media;
    // Room for exactly 1024 stereo sample frames, set before the track creates its ring.
    s_RingBytes = 1024 * 8;
    VideoPlayback* playback = MakeWithTrack(2, 48000, &media);
    SampleRing& ring = s_Channels[0]->ring;
    std::vector<float> samples(2048);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i);
    std::vector<float> sink(2048);
    // The write position 24 sample frames before the end of the ring.
    ASSERT_TRUE(playback->WriteAudioRing(0, samples.data(), 1000));
    ring.Read(sink.data(), 1000 * 2, 2);
    // Across the end: 24 sample frames there, the other 900 at the start.
    ASSERT_TRUE(playback->WriteAudioRing(0, samples.data(), 924));
    // The write position keeps counting past the end and is reduced by the capacity here: 1000 +
    // 924 = 1924, which is 900 beyond 1024.
    EXPECT_EQ(ring.writePosition.load() % ring.capacity, 900u * 8);
    {
        LogCapture logs;
        // 924 of the 1024 places are taken, so the first 100 sample frames fit and the other 924
        // are dropped. The write still succeeds; the loss shows only in the log.
        ASSERT_TRUE(playback->WriteAudioRing(0, samples.data(), 1024));
        EXPECT_EQ(logs.Count("VideoPlayback audio buffer overflow.  924 sample frames discarded."), 1);
    }
    ASSERT_EQ(ring.GetAvailableBytes(), 1024u * 8);
    ASSERT_EQ(ring.Read(sink.data(), 2048, 2), 2048u);
    // The first 1848 floats are the 924 sample frames written across the end. The last 200 are the
    // start of the final write, so both parts compare from the beginning of `samples`.
    EXPECT_TRUE(std::equal(sink.begin(), sink.begin() + 1848, samples.begin()));
    EXPECT_TRUE(std::equal(sink.begin() + 1848, sink.end(), samples.begin()));
}

TEST_F(VideoPlaybackAudioTest, SilentTracksAreNeverEnabledAndReleasedChannelsAreForgotten)
{
    const struct
    {
        uint16_t channels;
        uint32_t rate;
    } silent[] = {{0, 48000}, {2, 0}};
    for (const auto& c : silent)
    {
        ScriptedMedia* media;
        VideoPlayback* playback = MakeWithTrack(c.channels, c.rate, &media);
        EXPECT_TRUE(media->enabledTracks.empty());
        EXPECT_TRUE(s_Channels.empty());
        manager->DestroyPlayback(playback);
    }
    ScriptedMedia* media;
    VideoPlayback* playback = MakeWithTrack(2, 48000, &media);
    ASSERT_EQ(s_Channels.size(), 1u);
    s_Channels[0]->detached = true;
    std::vector<float> samples(8, 1.0f);
    // A detached channel refuses samples at once, but it stays attached to the track until
    // DropReleasedChannels hands it back.
    EXPECT_FALSE(playback->WriteAudioRing(0, samples.data(), 4));
    playback->DropReleasedChannels();
    EXPECT_EQ(playback->GetAudioTrack(0)->channel.channel, nullptr);
    EXPECT_EQ(s_HandedBack, 1);
    manager->DestroyPlayback(playback);
    // Still 1: the track had already forgotten the channel, so destroying the playback does not
    // hand it back a second time.
    EXPECT_EQ(s_HandedBack, 1);
}

// ------------------------------------------------------------------ threads

TEST(VideoPlaybackThreadTest, DecodeThreadsRunAheadAndDestructionWaitsForTheHolder)
{
    // Nothing moves s_Now in this test, so the clocks stand still. The pools can fill and stay
    // full, and presenting at the clock must show frame 0.
    VideoPlaybackManager::SetRealtimeSource(&FakeNow);
    VideoPlaybackManager* manager = ORVEX_NEW(VideoPlaybackManager, kMemVideo);
    std::vector<VideoPlayback*> playbacks;
    for (int i = 0; i < 4; ++i)
    {
        VideoPlayback* playback = manager->AdoptPlayback(ORVEX_NEW(ScriptedMedia, kMemVideo, 25.0f, 200), false);
        playback->Start();
        playbacks.push_back(playback);
    }
    EXPECT_TRUE(manager->HasDecodeThreads());
    // Every pool fills; the main thread presents meanwhile.
    for (int round = 0; round < 2000; ++round)
    {
        bool full = true;
        for (VideoPlayback* playback : playbacks)
            full = full && !playback->GetOutput()->HasFreeFrame();
        if (full)
            break;
        ThreadSleep(0.001);
    }
    for (VideoPlayback* playback : playbacks)
    {
        int64_t index = -1;
        playback->PresentAtClock(nullptr, index);
        EXPECT_EQ(index, 0);
    }
    // The decode threads are still running, so a playback may be held by one of them at this
    // moment.
    for (VideoPlayback* playback : playbacks)
        manager->DestroyPlayback(playback);
    EXPECT_EQ(manager->GetPlaybackCount(), 0u);
    ORVEX_DELETE(manager, kMemVideo);
    VideoPlaybackManager::SetRealtimeSource(nullptr);
}
// Polls (a bounded number of times, running the main thread's queued
// callbacks each time) until `done` holds; answers whether it did.
template<class Predicate>
bool RunMainThreadUntil(Predicate done)
{
    for (int step = 0; step < 20000; ++step)
    {
        // Queued callbacks run before the check, so `done` sees their effects in the same step.
        // The queue may not exist, hence the test for null.
        if (BackgroundWorkerQueue* queue = GetBackgroundWorkerQueue())
            queue->ExecuteAll();
        if (done())
            return true;
        ThreadSleep(0.001);
    }
    return false;
}

// URL opens on the background workers against the loopback server: a 404
// leaves the playback without media and never open, with nothing logged; a
// playback destroyed while its open waits for a held body frees nothing the
// open still uses (ASan and TSan), and the open is freed once it ends.
TEST(VideoPlaybackThreadTest, BackgroundOpensFailQuietlyAndOutliveADestroyedPlayback)
{
    InitializeJobSystem();
    WebMWriterOptions options;
    options.frameCount = 5;
    const std::vector<uint8_t> clip = WriteWebM(options);
    testsupport::LoopbackHttpServer server;
    testsupport::HttpRoute slow;
    slow.kind = testsupport::HttpRoute::kSlow;
    slow.body.assign(clip.begin(), clip.end());
    slow.pieceSize = 1024;
    slow.pieceDelayMs = 1;
    // The flag is shared, so storing false through `slow` later reaches the route given to the
    // server as well.
    slow.holdBody = std::make_shared<std::atomic<bool>>(true);
    server.SetRoute("/slow.webm", slow);
    LogCapture logs;
    {
        VideoPlayback* missing =
            OpenVideoPlaybackForUrl(server.Url("/missing.webm").c_str(), false, nullptr, nullptr, nullptr);
        ASSERT_NE(missing, nullptr);
        ASSERT_TRUE(RunMainThreadUntil([&] { return !missing->IsOpenPending(); }));
        EXPECT_FALSE(missing->IsOutputReady());
        EXPECT_EQ(missing->GetOutput(), nullptr) << "no media, no output";
        ReleaseVideoPlayback(missing);
    }
    {
        VideoPlayback* held =
            OpenVideoPlaybackForUrl(server.Url("/slow.webm").c_str(), true, nullptr, nullptr, nullptr);
        ASSERT_NE(held, nullptr);
        // The first request was the missing clip, so a count of 2 means that this open has reached
        // the server and now waits for the held body.
        ASSERT_TRUE(RunMainThreadUntil([&] { return server.RequestCount() == 2; }));
        EXPECT_TRUE(held->IsOpenPending());
        ReleaseVideoPlayback(held);
        // Releasing the last playback also removes the manager, although the open is still running
        // in the background.
        EXPECT_EQ(GetVideoPlaybackManager(), nullptr);
        // Let go only after the playback is gone, so the open is certain to finish without it.
        slow.holdBody->store(false);
        EXPECT_TRUE(RunMainThreadUntil([] { return GetVideoAsyncOpenCount() == 0; }));
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(logs.Logs().empty()) << logs.Get().front();
    WWW::AbortAllDownloads();
    ShutdownJobSystem();
}

} // namespace
