// Sound channels: the buffered parameters sent in their fixed order when a
// kit channel is bound (traced through the kit wrapper), the values a bound
// and an unbound channel send, seeks the kit refuses, volume and pitch from
// the engine's factors, the kit's end and virtual callbacks with the owner's
// hooks, foreign user data, detaching, and the main-thread check.

#include "SoundTestSupport.h"

#include <thread>

namespace
{
using namespace soundtest;
class SoundChannelTest : public SoundLayerFixture
{
protected:
    // Mixes 0.1 s (past the end of the tests' short clips), then the kit's
    // update delivers the end callbacks.
    void MixPastTheEnd()
    {
        ASSERT_EQ(FMODKitStep(audio->GetFMODSystem(), 48000 / 10), FMOD::kResultOK);
        audio->GetFMODSystem()->update();
    }
};

// Every buffered setter on `channel`, in an order unlike the apply order.
void SetEverything(SoundChannelInstance& channel, FMOD::ChannelGroup* group)
{
    const FMOD::Vector position{1, 2, 3};
    const FMOD::Vector velocity{4, 5, 6};
    FMOD::Vector orientation{0, 0, 1};
    const FMOD::ReverbChannelProperties reverb{-100, -200, 0, 0};
    channel.set3DSpread(90.0f);
    channel.set3DPanLevel(0.75f);
    channel.set3DMinMaxDistance(2.0f, 50.0f);
    channel.set3DDopplerLevel(0.5f);
    channel.set3DConeOrientation(&orientation);
    channel.set3DAttributes(&position, &velocity);
    channel.setPan(-0.5f);
    channel.setDelay(FMOD::kDelayDSPClockPause, 0, 3000);
    channel.setDelay(FMOD::kDelayDSPClockEnd, 0, 2000);
    channel.setDelay(FMOD::kDelayDSPClockStart, 0, 1000);
    channel.setDelay(FMOD::kDelayEndMS, 0, 5);
    channel.setReverbProperties(&reverb);
    channel.setPriority(64);
    channel.setChannelGroup(group);
    channel.SetPositionPCM(100);
    channel.SetPositionMS(250);
    channel.SetLoop(true);
    channel.setMute(true);
}

TEST_F(SoundChannelTest, BindingSendsTheBufferedGroupsInTheirFixedOrder)
{
    SoundHandle handle = sounds->GetHandle(SineResource("order.wav", 1.0), -1, kNonBlocking, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    trace.calls.clear();
    SetEverything(*channel.GetInstance(), audio->GetChannelGroup_FX_UseVolume());
    EXPECT_TRUE(trace.calls.empty());
    ASSERT_TRUE(FramesUntilOpened(handle));
    ASSERT_NE(channel->GetFMODChannel(), nullptr);

    const std::vector<std::string> expected = {
        "playSound(1)",
        "setUserData(ptr)",
        "setCallback(ptr)",
        "setMute(1)",
        "setMode(2)",
        "setPosition(100,2)",
        "setPosition(250,1)",
        "setChannelGroup(ptr)",
        "setPriority(64)",
        "setReverbProperties(ptr)",
        "setDelay(1,0,1000)",
        "setDelay(2,0,2000)",
        "setDelay(3,0,3000)",
        "setPan(-0.5)",
        "set3DAttributes((1 2 3),(4 5 6))",
        "set3DConeOrientation((0 0 1))",
        "set3DDopplerLevel(0.5)",
        "set3DMinMaxDistance(2,50)",
        "set3DPanLevel(0.75)",
        "set3DSpread(90)",
        "setVolume(1)",
        "setFrequency(44100)",
        "setPaused(0)",
        // The manager's pass applies once more (nothing is pending) and
        // sets the volume and pause state again.
        "setVolume(1)",
        "setFrequency(44100)",
        "setPaused(0)",
        "setVolume(1)",
        "setPaused(0)",
    };
    EXPECT_EQ(trace.calls, expected);
    const SoundChannelInstance::ParameterBuffer& buffer = channel->GetParameterBuffer();
    EXPECT_EQ(buffer.pendingA, 0);
    EXPECT_EQ(buffer.pendingB, 0);
    EXPECT_EQ(buffer.pendingC, 0);
    // The delay-type-0 words stay in the buffer.
    EXPECT_EQ(buffer.pendingDelay, SoundChannelInstance::ParameterBuffer::DelayHighBit(0) |
                                       SoundChannelInstance::ParameterBuffer::DelayLowBit(0));
}

TEST_F(SoundChannelTest, ValuesSentByABoundAndByAnUnboundChannel)
{
    SoundHandle loaded = LoadedSine("bound.wav", 0, nullptr, 1.0);
    SoundChannel bound = loaded.CreateChannel(false);
    ASSERT_NE(bound->GetFMODChannel(), nullptr);
    SoundHandle loading = sounds->GetHandle(SineResource("unbound.wav", 1.0), -1, kNonBlocking, 0, nullptr, false);
    SoundChannel unbound = loading.CreateChannel(false);

    // Unbound: virtual and not playing; the buffered values are kept as given.
    bool isVirtual = false;
    bool playing = true;
    EXPECT_EQ(unbound->isVirtual(&isVirtual), FMOD::kResultOK);
    EXPECT_EQ(unbound->isPlaying(&playing), FMOD::kResultOK);
    EXPECT_TRUE(isVirtual);
    EXPECT_FALSE(playing);

    struct Case
    {
        float min, max;
        const char* sent;
    };
    for (const Case& entry :
         {Case{-1.0f, -2.0f, "set3DMinMaxDistance(0,0)"}, Case{5.0f, 2.0f, "set3DMinMaxDistance(5,5)"},
          Case{1.0f, 9.0f, "set3DMinMaxDistance(1,9)"}})
    {
        trace.calls.clear();
        bound->set3DMinMaxDistance(entry.min, entry.max);
        EXPECT_EQ(trace.calls, std::vector<std::string>{entry.sent});
        EXPECT_EQ(bound->GetParameterBuffer().minDistance, entry.min);
    }
    trace.calls.clear();
    bound->set3DPanLevel(3.0f);
    bound->set3DSpread(-10.0f);
    EXPECT_EQ(trace.Joined(), "set3DPanLevel(1);set3DSpread(0);");
    EXPECT_EQ(bound->GetParameterBuffer().panLevel3D, 3.0f);

    // Made while unbound, (-1, -2) reaches the kit as it is; a velocity
    // alone is not sent (the position bit decides); a PCM position after a
    // pending millisecond one is the only seek.
    const FMOD::Vector velocity{1, 1, 1};
    unbound->set3DMinMaxDistance(-1.0f, -2.0f);
    unbound->set3DAttributes(nullptr, &velocity);
    unbound->SetPositionMS(500);
    unbound->SetPositionPCM(7);
    trace.calls.clear();
    ASSERT_TRUE(FramesUntilOpened(loading));
    EXPECT_EQ(trace.Matching("set3DMinMaxDistance"), std::vector<std::string>{"set3DMinMaxDistance(-1,-2)"});
    EXPECT_TRUE(trace.Matching("set3DAttributes").empty());
    EXPECT_EQ(trace.Matching("setPosition"), std::vector<std::string>{"setPosition(7,2)"});
}

TEST_F(SoundChannelTest, ASeekTheKitRefusesAsNotReadyIsRetriedEveryFrame)
{
    SoundHandle handle = LoadedSine("seek.wav", 0, nullptr, 1.0);
    SoundChannel channel = handle.CreateChannel(false);
    trace.calls.clear();
    trace.Force("setPosition", FMOD::kResultNotReady, 2);
    EXPECT_EQ(channel->SetPositionPCM(300), FMOD::kResultOK);
    EXPECT_TRUE(channel->GetParameterBuffer().pendingA & SoundChannelInstance::ParameterBuffer::kPositionPCM);
    sounds->Update();
    EXPECT_TRUE(channel->GetParameterBuffer().pendingA & SoundChannelInstance::ParameterBuffer::kPositionPCM);
    sounds->Update();
    EXPECT_FALSE(channel->GetParameterBuffer().pendingA & SoundChannelInstance::ParameterBuffer::kPositionPCM);
    sounds->Update();
    EXPECT_EQ(trace.Matching("setPosition").size(), 3u);
    uint32_t position = 0;
    channel->GetPositionPCM(&position);
    EXPECT_EQ(position, 300u);
}

TEST_F(SoundChannelTest, VolumeAndPitchComeFromTheEngineFactors)
{
    SoundHandle handle = LoadedSine("factors.wav", 0, nullptr, 1.0);
    SoundChannel channel = handle.CreateChannel(false);
    trace.calls.clear();
    channel->SetVolume(0.5f);
    channel->SetOneShotVolume(0.5f);
    channel->SetFlags(kSoundChannelOneShot);
    channel->UpdateVolume();
    channel->SetPitch(2.0f);
    channel->SetDopplerPitch(0.5f);
    channel->SetPitch(1.5f);
    EXPECT_EQ(trace.Joined(), "setVolume(0.5);setVolume(0.5);setVolume(0.25);setFrequency(88200);"
                              "setFrequency(44100);setFrequency(33075);");
    float frequency = 0.0f;
    channel->GetFMODChannel()->getFrequency(&frequency);
    EXPECT_EQ(frequency, 33075.0f);
}

TEST_F(SoundChannelTest, TheEndCallbackTellsTheOwnerAndDestroysTheInstance)
{
    SoundHandle handle = LoadedSine("end.wav", 0, nullptr, 0.05);
    SoundChannel channel = handle.CreateChannel(false);
    RecordingOwner owner;
    channel->SetOwner(&owner);
    MixPastTheEnd();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_EQ(owner.log, "inactive;finished;");
    EXPECT_TRUE(sounds->GetChannelInstances().empty());

    // A stop of a bound channel ends it in the kit's next update.
    SoundChannel stopped = handle.CreateChannel(false);
    stopped->SetOwner(&owner);
    owner.log.clear();
    LogCapture log;
    stopped->Stop();
    EXPECT_TRUE(stopped.IsValid());
    // Stopped again before that update (the sound's disposal stops its
    // channels): nothing left to stop, nothing said.
    stopped->Stop();
    EXPECT_EQ(log.Count("Error executing"), 0);
    audio->GetFMODSystem()->update();
    EXPECT_FALSE(stopped.IsValid());
    EXPECT_EQ(owner.log, "inactive;finished;");
}

TEST_F(SoundChannelTest, AStreamOfAResourceFileThatEndsTellsItsClipAndOwner)
{
    TestClip& clip = MakeClip();
    SoundHandle handle = LoadedSine("stream-end.wav", 0, &clip, 0.05, FMOD::kModeCreateStream | FMOD::kMode2D);
    ASSERT_NE(handle.GetInstance()->m_Resource.m_Size, 0u);
    SoundChannel channel = handle.CreateChannel(false);
    RecordingOwner owner;
    channel->SetOwner(&owner);
    MixPastTheEnd();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_EQ(owner.log, "inactive;stream-ended;finished;");
    EXPECT_EQ(clip.streamEnded, 1);
    EXPECT_EQ(clip.lastEnded, handle.GetLink());

    // A sample of the same file does not.
    SoundHandle sample = LoadedSine("sample-end.wav", 0, &clip, 0.05);
    SoundChannel played = sample.CreateChannel(false);
    MixPastTheEnd();
    EXPECT_FALSE(played.IsValid());
    EXPECT_EQ(clip.streamEnded, 1);
}

TEST_F(SoundChannelTest, AKitCallbackWithForeignUserDataIsIgnored)
{
    SoundHandle handle = LoadedSine("foreign.wav", 0, nullptr, 1.0);
    SoundChannel channel = handle.CreateChannel(false);
    FMOD::Channel* kitChannel = static_cast<TracingChannel*>(channel->GetFMODChannel())->Real();
    RecordingOwner owner;
    channel->SetOwner(&owner);
    void* record = nullptr;
    kitChannel->getUserData(&record);

    SoundUserDataGeneric foreign;
    foreign.Set(handle.GetInstance());
    kitChannel->setUserData(&foreign);
    EXPECT_EQ(SoundChannelInstance::FMODChannelCallback(kitChannel, FMOD::kChannelCallbackEnd, nullptr, nullptr),
              FMOD::kResultOK);
    kitChannel->setUserData(nullptr);
    SoundChannelInstance::FMODChannelCallback(kitChannel, FMOD::kChannelCallbackEnd, nullptr, nullptr);
    EXPECT_TRUE(channel.IsValid());
    EXPECT_EQ(owner.log, "");

    // The channel's own record: a virtual change tells the owner.
    kitChannel->setUserData(record);
    SoundChannelInstance::FMODChannelCallback(kitChannel, FMOD::kChannelCallbackVirtualVoice, record, nullptr);
    EXPECT_EQ(owner.log, "inactive;");
    EXPECT_TRUE(channel.IsValid());
    channel->SetOwner(nullptr);
    EXPECT_NE(SoundUserDataGeneric::GetTypeTag<SoundChannelInstance>(),
              SoundUserDataGeneric::GetTypeTag<SoundHandle::Instance>());
}

TEST_F(SoundChannelTest, DetachingEmptiesEveryCopyAndTheChannelPlaysOn)
{
    SoundHandle handle = LoadedSine("detach.wav", 0, nullptr, 1.0);
    SoundChannel channel = handle.CreateChannel(false);
    SoundChannel copy = channel;
    SoundChannelInstance* instance = channel.GetInstance();
    channel.Detach();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.operator->(), nullptr);
    bool playing = false;
    instance->isPlaying(&playing);
    EXPECT_TRUE(playing);
}

TEST_F(SoundChannelTest, AnEntryOffTheMainThreadReportsAndCarriesOn)
{
    SoundHandle handle = LoadedSine("thread-check.wav", 0, nullptr, 1.0);
    SoundChannel channel = handle.CreateChannel(false);
    SoundChannelInstance* instance = channel.GetInstance();
    LogCapture log;
    FMOD::Result result = FMOD::kResultInvalidParam;
    std::thread other([&] { result = instance->setPan(0.25f); });
    other.join();
    EXPECT_EQ(result, FMOD::kResultOK);
    EXPECT_EQ(log.Count("Function FMOD_RESULT __thiscall SoundChannelInstance::setPan(float) may only be called from "
                        "main thread!"),
              1);
    instance->setPan(0.5f);
    EXPECT_EQ(log.Count("may only be called from main thread!"), 1);
}
} // namespace
