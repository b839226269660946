// The sound manager and its handles over the kit in step mode: shared and
// new requests, the bank hint's retry, load polling, plays on loading,
// failed and disposed sounds, the kit's refusals of a play, streams played
// twice, disposal and flushing, clips unloaded and modified clips at the end
// of play mode, and the audio manager's ownership of the sound manager.

#include "SoundTestSupport.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"

namespace
{
using namespace soundtest;
using SoundManagerTest = SoundLayerFixture;

TEST_F(SoundManagerTest, ShareableRequestsShareOneInstanceAndOthersMakeNewSounds)
{
    SoundHandle first = LoadedSine("shared.wav", kSoundShareable);
    const StreamedResource resource = first.GetInstance()->m_Resource;
    // Forgets the calls that opened the first sound, so the counts below cover just the requests
    // made here.
    trace.calls.clear();

    // Same resource, mode and subsound index, with the share bit and without forceNew: the request
    // is answered from the existing instance and the kit is not called.
    SoundHandle again = sounds->GetHandle(resource, -1, kBlocking, kSoundShareable, nullptr, false);
    EXPECT_EQ(again.GetInstance(), first.GetInstance());
    EXPECT_TRUE(trace.Matching("createSound").empty());

    // Another mode, another subsound index, no share bit, or forceNew: a
    // new kit sound each.
    SoundHandle otherMode =
        sounds->GetHandle(resource, -1, kBlocking | FMOD::kModeLoopNormal, kSoundShareable, nullptr, false);
    // Index 0 and index -1 are different keys, even for a file with a single sound.
    SoundHandle otherIndex = sounds->GetHandle(resource, 0, kBlocking, kSoundShareable, nullptr, false);
    SoundHandle unshared = sounds->GetHandle(resource, -1, kBlocking, 0, nullptr, false);
    SoundHandle forced = sounds->GetHandle(resource, -1, kBlocking, kSoundShareable, nullptr, true);
    // Every handle is compared with the first one, which shows that none of them reused the shared
    // instance.
    for (const SoundHandle* handle : {&otherMode, &otherIndex, &unshared, &forced})
    {
        EXPECT_TRUE(handle->IsValid());
        EXPECT_NE(handle->GetInstance(), first.GetInstance());
    }
    // A blocking request asks with the bank hint first (which the kit
    // refuses) and once more without it.
    EXPECT_EQ(trace.Matching("createSound").size(), 8u);
}

TEST_F(SoundManagerTest, TheBankHintIsRetriedOnceAndTwoFailuresGiveAnEmptyHandle)
{
    SoundHandle good = sounds->GetHandle(SineResource("hint.ogg", 0.2, true), -1, kBlocking, 0, nullptr, false);
    // The trace shows the hinted call first and then the plain one. The second succeeds, so the
    // caller gets a valid handle and does not notice the refusal.
    EXPECT_EQ(trace.Joined(), "createSound(8);createSound(0);");
    EXPECT_TRUE(good.IsValid());

    trace.calls.clear();
    LogCapture log;
    // Data the kit cannot open makes the retry fail as well. The two attempts together must give
    // one error line, not two.
    const StreamedResource garbage = GarbageResource("garbage.bin");
    SoundHandle bad = sounds->GetHandle(garbage, -1, kBlocking, 0, nullptr, false);
    EXPECT_FALSE(bad.IsValid());
    EXPECT_EQ(trace.Joined(), "createSound(8);createSound(0);");
    EXPECT_EQ(log.Count(std::string("Error: Cannot create FMOD::Sound instance for resource ") +
                        garbage.m_Source.c_str() + ", ("),
              1);
    EXPECT_TRUE(sounds->GetLoadingList().empty() || sounds->GetLoadingList().size() == 1u);

    // A non-blocking request goes without the hint.
    trace.calls.clear();
    // The resource of the sound opened above is used again, so the only thing that changes is the
    // blocking mode.
    SoundHandle later = sounds->GetHandle(good.GetInstance()->m_Resource, -1, kNonBlocking, 0, nullptr, false);
    EXPECT_EQ(trace.Joined(), "createSound(0);");
}

TEST_F(SoundManagerTest, ANonBlockingOpenIsPolledOncePerFrameAndQueriesWaitForLoaded)
{
    SoundHandle handle = sounds->GetHandle(SineResource("poll.wav", 0.5), -1, kNonBlocking, 0, nullptr, false);
    // A non-blocking request hands out a valid handle at once, before the file is known to be
    // readable.
    ASSERT_TRUE(handle.IsValid());
    SoundHandle::Instance* instance = handle.GetInstance();
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoading);
    // Until the sound is loaded, length, channels and frequency all read as zero, so a caller must
    // check the load state before using them.
    EXPECT_EQ(handle->GetLengthPCM(), 0u);
    EXPECT_EQ(handle->GetLengthMS(), 0.0f);
    EXPECT_EQ(handle->GetNumChannels(), 0);
    EXPECT_EQ(handle->GetFrequency(), 0.0f);

    ASSERT_TRUE(FramesUntilOpened(handle));
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    // The number of frames depends on the loader thread, so just a lower bound can be tested.
    EXPECT_GE(instance->m_FramesLoading, 1u);
    // A sound that has opened moves from the loading list to the front of the loaded list; it is
    // not kept in both.
    EXPECT_TRUE(sounds->GetLoadingList().empty());
    EXPECT_EQ(sounds->GetLoadedList().front(), instance);
    // Half a second at 44100 Hz is 22050 frames, or 500 ms.
    EXPECT_EQ(handle->GetLengthPCM(), 22050u);
    EXPECT_EQ(handle->GetLengthMS(), 500.0f);
    EXPECT_EQ(handle->GetNumChannels(), 1);
    EXPECT_EQ(handle->GetFrequency(), 44100.0f);

    // An empty handle answers neutrally.
    SoundHandle empty;
    // The arrow on an empty handle works and reports unloaded and zero, so callers need no check
    // before such queries.
    EXPECT_EQ(empty->GetLoadState(), SoundHandleShared::kUnloaded);
    EXPECT_EQ(empty->GetLengthPCM(), 0u);
    EXPECT_FALSE(empty.CreateChannel(false).IsValid());
}

TEST_F(SoundManagerTest, AnOpenErrorFailsIsDisposedInThatFrameAndDestroyedInTheNext)
{
    SoundHandle handle = sounds->GetHandle(GarbageResource("open-error.bin"), -1, kNonBlocking, 0, nullptr, false);
    // The bad data is not noticed by the request itself; the error comes up later, when the open
    // state is polled.
    ASSERT_TRUE(handle.IsValid());
    SoundHandle::Instance* instance = handle.GetInstance();
    // Wait for the loader without polling through the manager.
    FMOD::OpenState state = FMOD::kOpenStateLoading;
    // Asks the kit directly, because a call to Update would already handle the error that the next
    // part wants to observe. The wait ends after 5000 steps of at least 1 ms.
    for (int i = 0; i < 5000 && state == FMOD::kOpenStateLoading; ++i)
    {
        instance->m_FSB->getOpenState(&state, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, FMOD::kOpenStateError);

    // This Update finds the error, marks the sound failed and files it as disposed. The instance
    // outlives the call, so the handle can still report the failure.
    sounds->Update();
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kFailed);
    EXPECT_EQ(sounds->GetDisposedList().front(), instance);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    // Destroying the instance empties every handle to it, including the one still held here.
    sounds->Update();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(sounds->GetDisposedList().empty());
}

TEST_F(SoundManagerTest, TheLastOutsideHandleOfALoadingSoundDoesNotDisposeIt)
{
    SoundHandle::Instance* instance = nullptr;
    {
        // The inner scope drops the sole outside handle while the open is still under way.
        SoundHandle handle = sounds->GetHandle(SineResource("dropped.wav"), -1, kNonBlocking, 0, nullptr, false);
        instance = handle.GetInstance();
    }
    EXPECT_EQ(sounds->GetLoadingList().front(), instance);
    EXPECT_TRUE(sounds->GetDisposedList().empty());
    // Making a handle from the raw pointer is allowed here because the instance is still on the
    // loading list, as just checked.
    SoundHandle watch(instance);
    ASSERT_TRUE(FramesUntilOpened(watch));
    EXPECT_EQ(sounds->GetLoadedList().front(), instance);

    // Once loaded, dropping the last outside handle disposes it, and the
    // next frame destroys it.
    watch.Release();
    // From here on the pointer is compared and not followed, as the next Update frees the
    // instance.
    EXPECT_EQ(sounds->GetDisposedList().front(), instance);
    sounds->Update();
    EXPECT_TRUE(sounds->GetDisposedList().empty());
    // Shows that the frame really looked at the disposed list and found the one sound there.
    EXPECT_EQ(sounds->GetStatistics().disposedVisited, 1u);
}

TEST_F(SoundManagerTest, PlaysQueuedWhileLoadingAndAllStoppedDisposeTheSoundWithoutAKitChannel)
{
    SoundHandle handle = sounds->GetHandle(SineResource("queued.wav"), -1, kNonBlocking, 0, nullptr, false);
    SoundHandle::Instance* instance = handle.GetInstance();
    RecordingOwner owner;
    // Both plays are accepted while the sound is loading; they wait in line and have no kit
    // channel yet.
    SoundChannel a = handle.CreateChannel(false);
    SoundChannel b = handle.CreateChannel(false);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    a->SetOwner(&owner);
    EXPECT_TRUE(a->IsPending());
    // Both must be stopped before the sound opens, or the remaining one would start and keep the
    // sound in use.
    a->Stop();
    b->Stop();
    // The owner hears of the stop at once.
    EXPECT_EQ(owner.log, "finished;");

    ASSERT_TRUE(FramesUntilOpened(handle));
    EXPECT_TRUE(trace.Matching("playSound").empty());
    // The outside handle is still held, so the disposal comes from the queued plays having all
    // been stopped and not from a dropped handle.
    EXPECT_EQ(sounds->GetDisposedList().front(), instance);
    sounds->Update();
    // The held handle and both channel handles become empty together when the instance is
    // destroyed.
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
}

TEST_F(SoundManagerTest, APlayOnALoadingSoundStartsWhenItLoads)
{
    SoundHandle handle = sounds->GetHandle(SineResource("pending.wav"), -1, kNonBlocking, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // A valid channel does not imply a kit channel: until the sound has loaded, this pointer is
    // null.
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    ASSERT_TRUE(FramesUntilOpened(handle));
    // Loading the sound is enough to start the waiting play; the caller does not ask again, and
    // the same channel handle now leads to the kit channel.
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    EXPECT_FALSE(channel->IsPending());
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
    // Started paused, then the pause state applied.
    EXPECT_EQ(trace.Matching("playSound"), std::vector<std::string>{"playSound(1)"});
    // The last call lifts the pause, so the channel ends up running as the request asked.
    EXPECT_EQ(trace.Matching("setPaused").back(), "setPaused(0)");
}

TEST_F(SoundManagerTest, KitRefusalsOfAPlay)
{
    SoundHandle handle = LoadedSine("refused.wav");
    LogCapture log;

    // 10: out of channels, the play is dropped.
    trace.Force("playSound", FMOD::kResultChannelAlloc);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_EQ(log.Count("Ran out of virtual channels. Sound will not be played."), 1);

    // Another failure: dropped with the kit's text.
    trace.Force("playSound", FMOD::kResultInvalidParam);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_EQ(log.Count("Sound could not be played. FMOD Error: "), 1);

    // 54: deferred, played in the next frame.
    trace.Force("playSound", FMOD::kResultNotReady);
    SoundChannel deferred = handle.CreateChannel(false);
    // Unlike the two refusals above, this one leaves a valid channel without a kit channel, and
    // the manager tries the play again by itself.
    ASSERT_TRUE(deferred.IsValid());
    EXPECT_EQ(log.Count("Streaming system overload -- deferring playback. FMOD Error: "), 1);
    EXPECT_EQ(deferred->GetFMODChannel(), nullptr);
    sounds->Update();
    EXPECT_NE(deferred->GetFMODChannel(), nullptr);
    // After the deferred start the sound is filed as loaded again, at the front of the list.
    EXPECT_EQ(sounds->GetLoadedList().front(), handle.GetInstance());
    // No channel instance is left behind by the dropped plays.
    EXPECT_EQ(sounds->GetChannelInstances().size(), 1u);
}

TEST_F(SoundManagerTest, FailedAndDisposedSoundsGiveNoChannel)
{
    SoundHandle handle = LoadedSine("disposed.wav");
    SoundHandle::Instance* instance = handle.GetInstance();
    LogCapture log;
    // Disposing files the instance for destruction but does not free it, so the handle still
    // reaches it and the play is refused with a message.
    sounds->DisposeSound(instance);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_EQ(log.Count("Error: Trying to play disposed sound!\n"), 1);
    // Disposal happens once.
    sounds->DisposeSound(instance);
    // A second entry for the same instance would have it destroyed twice.
    EXPECT_EQ(sounds->GetDisposedList().size(), 1u);
}

TEST_F(SoundManagerTest, ASoundOfOneChannelPerPlayPlayedTwiceMakesASiblingAndMovesTheHandle)
{
    SoundHandle handle = LoadedSine("twice.wav", kSoundOneChannelPerSound);
    SoundHandle::Instance* first = handle.GetInstance();
    SoundChannel one = handle.CreateChannel(false);
    ASSERT_TRUE(one.IsValid());
    // The first play uses the instance the handle already has; a new one is needed when that
    // instance's single channel is taken.
    EXPECT_EQ(handle.GetInstance(), first);

    // The second play makes another instance of the same sound and points this very handle at it.
    // Code that keeps the instance pointer across CreateChannel may therefore hold the older one.
    SoundChannel two = handle.CreateChannel(false);
    ASSERT_TRUE(two.IsValid());
    SoundHandle::Instance* second = handle.GetInstance();
    // Fatal on purpose: the ring checks below would mean nothing if both pointers were the same.
    ASSERT_NE(second, first);
    // Siblings form a closed ring: with two members each one points to the other, and a lone
    // member points to itself.
    EXPECT_EQ(first->m_SiblingNext, second);
    EXPECT_EQ(second->m_SiblingNext, first);
    EXPECT_EQ(two->GetSoundHandle().GetInstance(), second);
    // The second instance opens like the first and starts its channel then.
    ASSERT_TRUE(FramesUntilOpened(handle));
    sounds->Update();
    EXPECT_NE(two->GetFMODChannel(), nullptr);

    // Disposing one leaves the ring.
    second->Dispose();
    // The neighbour is linked around the leaving instance, so the ring of one closes on itself and
    // keeps no pointer to the disposed sound.
    EXPECT_EQ(first->m_SiblingNext, first);
    // Dispose on the instance empties its handles at once, whereas DisposeSound above leaves them
    // attached until the instance is destroyed.
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(SoundManagerTest, UnloadClipDisposesItsSoundsAndFlushes)
{
    TestClip& clip = MakeClip();
    SoundHandle handle = LoadedSine("unload.wav", 0, &clip);
    clip.m_Resource = handle.GetInstance()->m_Resource;
    // This sound belongs to no clip and must survive the unload.
    SoundHandle other = LoadedSine("kept.wav");
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    sounds->RegisterModifiedClip(&clip);
    // Registering the same clip twice keeps one entry, so the end of play mode handles it once.
    sounds->RegisterModifiedClip(&clip);
    EXPECT_EQ(sounds->GetModifiedClips().size(), 1u);

    // The sounds are destroyed within this call and not in a later frame, so a playing channel is
    // empty as soon as it returns. The clip also leaves the modified list, which would otherwise
    // keep a pointer to it.
    sounds->UnloadClip(&clip);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(other.IsValid());
    EXPECT_TRUE(sounds->GetDisposedList().empty());
    EXPECT_TRUE(sounds->GetModifiedClips().empty());
}

TEST_F(SoundManagerTest, FlushingAnEmptyDisposedListReturnsAtOnce)
{
    // Static, so the lambda can count without a capture; the reset below keeps a repeated run of
    // the test from starting with an old count.
    static int sleeps = 0;
    sleeps = 0;
    sounds->SetFlushSleep([](double) { ++sleeps; });
    sounds->FlushDisposedSounds();
    EXPECT_EQ(sleeps, 0);
    SoundHandle handle = LoadedSine("flush.wav");
    // Releasing the last handle disposes the loaded sound, so this flush has one entry to work on.
    // It finishes in one pass, without a sleep between tries.
    handle.Release();
    sounds->FlushDisposedSounds();
    EXPECT_EQ(sleeps, 0);
    EXPECT_TRUE(sounds->GetDisposedList().empty());
}

TEST_F(SoundManagerTest, AtTheEndOfPlayModeModifiedClipsAreReloadedOrUnloaded)
{
    TestClip& preloaded = MakeClip();
    // This flag decides the path at the end of play mode: a preloading clip is not unloaded, the
    // other one is.
    preloaded.m_PreloadAudioData = true;
    TestClip& streamed = MakeClip();
    sounds->RegisterModifiedClip(&preloaded);
    sounds->RegisterModifiedClip(&streamed);

    GetGlobalCallbacks().exitPlayMode.Invoke();
    // The list is emptied for both kinds of clip, so a second end of play mode does not handle
    // them again.
    EXPECT_TRUE(sounds->GetModifiedClips().empty());
    EXPECT_EQ(preloaded.unloaded, 0);
    EXPECT_EQ(streamed.unloaded, 1);
}

TEST_F(SoundManagerTest, TheAudioManagerOwnsTheSoundManagerAcrossARebuild)
{
    SoundHandle handle = LoadedSine("rebuild.wav");
    // Puts the manager on the audio manager's own kit system before that system is rebuilt.
    sounds->SetFMODSystem(audio->GetFMODSystem());
    audio->ReloadAfterDeviceChange();
    // The old sounds went with the old manager.
    EXPECT_FALSE(handle.IsValid());
    // The rebuild replaces the sound manager, so the old pointer must not be used again and is
    // fetched anew.
    sounds = GetSoundManager();
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->GetFMODSystem(), audio->GetFMODSystem());
    // The callback must be registered for the new manager after the old one is gone; Shutdown has
    // to take it off, or the event would call into a manager that no longer exists.
    EXPECT_TRUE(GetGlobalCallbacks().exitPlayMode.IsRegistered(&SoundManager::OnExitPlayModeStatic));
    audio->Shutdown();
    EXPECT_EQ(GetSoundManager(), nullptr);
    EXPECT_FALSE(GetGlobalCallbacks().exitPlayMode.IsRegistered(&SoundManager::OnExitPlayModeStatic));
    // The fixture's pointer would otherwise still refer to the destroyed manager.
    sounds = nullptr;
}

TEST_F(SoundManagerTest, ResourceSpansBeyondThe32BitRangeAreRefused)
{
    LogCapture log;
    StreamedResource resource = SineResource("far.wav");
    // 2^32 is the first offset that does not fit 32 bits. Cut to 32 bits it would be 0, and the
    // start of the file would be opened without an error.
    resource.m_Offset = 0x100000000ull;
    resource.m_Size = 64;
    EXPECT_FALSE(sounds->GetHandle(resource, -1, kBlocking, 0, nullptr, false).IsValid());
    // The span is refused before the kit is called, yet the message carries the kit's text for a
    // failed seek.
    EXPECT_TRUE(trace.Matching("createSound").empty());
    EXPECT_EQ(log.Count("Error: Cannot create FMOD::Sound instance for resource "), 1);
    EXPECT_EQ(log.Count(FMODResultText(FMOD::kResultFileCouldNotSeek)), 1);
    EXPECT_EQ(log.Count("does not describe"), 0);
    // A span outside the file fails the kit's open.
    resource.m_Offset = 1u << 20;
    EXPECT_FALSE(sounds->GetHandle(resource, -1, kBlocking, 0, nullptr, false).IsValid());
}
TEST_F(SoundManagerTest, KitSoundsMadeElsewhereAreWrappedOnceAndFiledAsTheyOpen)
{
    FMOD::CreateSoundInfo info = UserSoundInfo(FMOD::kSampleFormatPCM16, 1, 800, 8000);
    SoundHandle::Instance* fresh = nullptr;
    ASSERT_EQ(
        sounds->CreateFMODSound(&fresh, nullptr, FMOD::kModeOpenUser | FMOD::kModeCreateSample, nullptr, 0, 0, &info),
        FMOD::kResultOK);
    // Without a place to return the instance the call is refused, since nobody could own the
    // result.
    EXPECT_EQ(sounds->CreateFMODSound(nullptr, nullptr, 0, nullptr, 0, 0, &info), FMOD::kResultInvalidParam);
    // Before the sound is filed as loaded, the kit sound sits in m_FSB; the same pointer is
    // expected in m_Sound afterwards.
    FMOD::Sound* kitSound = fresh->m_FSB;
    SoundHandle handle = sounds->GetHandleFromFMODSound(fresh, 0, nullptr);
    // Even a user sound with nothing to read starts as loading and needs one Update to be filed as
    // loaded.
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoading);
    sounds->Update();
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(handle.GetInstance()->m_Sound, kitSound);
    EXPECT_EQ(handle->GetLengthPCM(), 800u);

    // The same kit sound again: the filed instance, the new one unused.
    SoundHandle::Instance* again = ORVEX_NEW_ALIGNED(SoundHandle::Instance, kMemAudio, 16);
    again->m_Sound = kitSound;
    // The lookup goes by kit sound, not by instance, so the filed instance is returned and the new
    // one stays with the caller.
    EXPECT_EQ(sounds->GetHandleFromFMODSound(again, 0, nullptr).GetInstance(), handle.GetInstance());
    // The kit sound belongs to the filed instance. The pointer is cleared first so that destroying
    // this spare one cannot release it.
    again->m_Sound = nullptr;
    DestroySoundInstance(again);
    EXPECT_FALSE(sounds->GetHandleFromFMODSound(nullptr, 0, nullptr).IsValid());
}

TEST_F(SoundManagerTest, ACallersUserDataStaysTheSoundsAndItsRecordIsNotChanged)
{
    FMOD::CreateSoundInfo info = UserSoundInfo(FMOD::kSampleFormatPCM16, 1, 80, 8000);
    const uint32_t mode = FMOD::kModeOpenUser | FMOD::kModeCreateSample;
    int mine = 0;
    for (void* stored : {static_cast<void*>(&mine), static_cast<void*>(nullptr)})
    {
        SCOPED_TRACE(stored != nullptr ? "caller's" : "none");
        info.userData = stored;
        SoundHandle handle;
        ASSERT_EQ(sounds->CreateSoundInternal(nullptr, mode, &info, handle, 0, nullptr), FMOD::kResultOK);
        // The manager may need its own user data for the sound, but must not leave it in the
        // caller's record, which the second pass uses again.
        EXPECT_EQ(info.userData, stored);
        void* kitUserData = nullptr;
        ASSERT_EQ(handle.GetInstance()->m_Sound->getUserData(&kitUserData), FMOD::kResultOK);
        // Without one of the caller's, the sound leads to its record.
        EXPECT_EQ(kitUserData, stored != nullptr ? stored : &handle.GetInstance()->m_UserData);
        // OwnerOf must tell the manager's record from a foreign pointer: for the caller's int it
        // returns null instead of a wrong instance.
        EXPECT_EQ(SoundUserDataGeneric::OwnerOf<SoundHandle::Instance>(kitUserData),
                  stored != nullptr ? nullptr : handle.GetInstance());
    }
}

TEST_F(SoundManagerTest, ClipSettingsReachTheSound)
{
    // A blocking open of a clip whose background read was overtaken is
    // taken as it is at once.
    TestClip& stale = MakeClip();
    stale.staleRead = true;
    SoundHandle handle = sounds->GetHandle(SineResource("stale.wav"), -1, kBlocking, 0, &stale, false);
    // Loaded straight after the request, with no Update in between.
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(handle.GetInstance()->GetSampleClip(), &stale);

    // An AAC clip's loop skips the codec's priming samples.
    TestClip& aac = MakeClip();
    aac.m_CompressionFormat = 7;
    aac.m_Frequency = 44100;
    aac.m_Length = 0.05f;
    SoundHandle looped = LoadedSine("aac.wav", 0, &aac);
    uint32_t start = 0;
    uint32_t end = 0;
    looped.GetInstance()->m_Sound->getLoopPoints(&start, FMOD::kTimeUnitPCM, &end, FMOD::kTimeUnitPCM);
    EXPECT_EQ(start, 2112u);
    // 44100 * 0.05f is just above 2205 and is truncated to it, so the loop ends at 2205 + 2112 =
    // 4317. Start and end shift by the same amount, which keeps the loop as long as the clip.
    EXPECT_EQ(end, static_cast<uint32_t>(44100.0 * 0.05f) + 2112u);
}
} // namespace
