/*
 * Opens kit sounds, tracks them until they are destroyed, and starts the channels that waited for
 * them. An instance is created outside the lists, then joins the loading or loaded list in
 * IntegrateFMODSound. Update polls the loading list, serves waiting channels and moves finished
 * sounds on; DisposeSound moves an instance to the disposal list, from which a later Update
 * destroys it once its open has ended. Teardown and UnloadClip run the same steps in a blocking
 * loop. Apart from CreateFMODSoundFromJob, the list and creation methods expect the main thread.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

namespace
{
constexpr int32_t kAACCompressionFormat = 7;
constexpr uint32_t kAACPrimingSamples = 2112;
constexpr double kFlushSleepSeconds = 0.01;

// Gives log messages a clip to refer to; 0 stands for an instance that has no clip or whose clip
// is gone.
int32_t ClipInstanceID(const SoundHandle::Instance& instance)
{
    SampleClip* clip = instance.GetSampleClip();
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// Equal requests: the same resource and, for sounds without one, the same
// clip (an empty resource names no file, so it alone identifies nothing).
bool SameSource(const SoundHandle::Instance& instance, const StreamedResource& resource, const SampleClip* clip)
{
    if (!(instance.m_Resource == resource))
        return false;
    return !resource.m_Source.empty() || instance.GetSampleClip() == clip;
}
} // namespace

// Null while there is no audio manager, so callers have to test the result.
SoundManager* GetSoundManager()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr ? audio->GetSoundManager() : nullptr;
}

SoundManager::SoundManager(FMOD::System* system) : m_System(system), m_Sleep(&ThreadSleep)
{
    GetGlobalCallbacks().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    GetGlobalCallbacks().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    // Loading sounds are driven to an end first: each becomes loaded or is disposed as failed.
    // After that the loaded list holds what is left to dispose, and the flush can empty the
    // disposal list.
    while (!m_Loading.empty())
    {
        Update();
        m_System->update();
    }
    m_Loaded.ForEach([this](SoundHandle::Instance& instance) { DisposeSound(&instance); });
    FlushDisposedSounds();
    // Channels whose kit end callback can no longer come (the system closes
    // next) go now; their kit channels no longer name them.
    while (!m_ChannelInstances.empty())
    {
        SoundChannelInstance* channel = m_ChannelInstances.front();
        if (FMOD::Channel* kitChannel = channel->GetFMODChannel())
        {
            // The user data is cleared before the stop, so an end callback raised by stop() finds
            // no record and cannot reach the channel deleted below.
            kitChannel->setUserData(NULL);
            kitChannel->stop();
        }
        ORVEX_DELETE(channel, kMemAudio);
    }
    m_ModifiedClips.clear();
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subSoundIndex, uint32_t mode,
                                    uint32_t flags, SampleClip* clip, bool forceNew)
{
    CheckIsMainThread("class SoundHandle __thiscall SoundManager::GetHandle(const struct StreamedResource &,int,"
                      "unsigned int,unsigned int,class SampleClip *,bool)");
    // Only a shareable request is handed a shareable instance: another one
    // owns its sound (its data may be written).
    if (!forceNew)
    {
        // The search covers loaded instances and not loading ones, so two equal requests made
        // before the first has finished get separate instances.
        for (ListNode<SoundHandle::Instance>* node = m_Loaded.begin(); node != m_Loaded.end(); node = node->GetNext())
        {
            SoundHandle::Instance& instance = *node->GetOwner();
            if ((flags & kSoundShareable) && SameSource(instance, resource, clip) &&
                instance.m_SubSoundIndex == subSoundIndex && instance.m_Mode == mode &&
                (instance.m_Flags & kSoundShareable))
                return SoundHandle(&instance);
        }
    }
    // The kit addresses a span inside a file with 32-bit numbers: a span it
    // cannot address is refused rather than read from the wrong place.
    if (resource.m_Offset > UINT32_MAX || resource.m_Size > UINT32_MAX ||
        resource.m_Offset + resource.m_Size > UINT32_MAX)
    {
        // The sum is tested as well as the parts: offset 0xFFFFFF00 and size 0x200 each fit in 32
        // bits, but the span would end at 0x100000100.
        ORVEX_ERROR("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", resource.m_Source.c_str(),
                    FMODResultText(FMOD::kResultFileCouldNotSeek));
        return SoundHandle();
    }
    SoundHandle::Instance* instance = nullptr;
    // The cause of a failure has already been logged by CreateFMODSound, so an empty handle is
    // enough here.
    if (CreateFMODSound(&instance, resource.m_Source.c_str(), mode, clip, static_cast<uint32_t>(resource.m_Size),
                        static_cast<uint32_t>(resource.m_Offset), nullptr) != FMOD::kResultOK)
        return SoundHandle();
    // Loading is passed for blocking opens too; the subsound still has to be selected, normally by
    // the polls in Update.
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandleShared::kLoading);
}

FMOD::Result SoundManager::CreateFMODSound(SoundHandle::Instance** out, const char* path, uint32_t mode,
                                           SampleClip* clip, uint32_t length, uint32_t fileOffset,
                                           FMOD::CreateSoundInfo* info)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundManager::CreateFMODSound(class SoundHandle::Instance **,const "
                      "char *,unsigned int,class SampleClip *,unsigned int,unsigned int,FMOD_CREATESOUNDEXINFO *)");
    return CreateFMODSoundUnchecked(out, path, mode, clip, length, fileOffset, info, true);
}

FMOD::Result SoundManager::CreateFMODSoundFromJob(SoundHandle::Instance** out, const char* path, uint32_t mode,
                                                  SampleClip* clip, uint32_t length, uint32_t fileOffset)
{
    // Skips the main-thread check and the error log, so the returned result is the caller's one
    // notice of a failure. The new instance is in no list until it is passed to IntegrateFMODSound
    // on the main thread.
    return CreateFMODSoundUnchecked(out, path, mode, clip, length, fileOffset, nullptr, false);
}

FMOD::Result SoundManager::CreateFMODSoundUnchecked(SoundHandle::Instance** out, const char* path, uint32_t mode,
                                                    SampleClip* clip, uint32_t length, uint32_t fileOffset,
                                                    FMOD::CreateSoundInfo* info, bool report)
{
    if (out == nullptr)
        return FMOD::kResultInvalidParam;
    // The kit is asked with a copy: the caller's record stays as it was.
    FMOD::CreateSoundInfo ownInfo = {};
    // With a caller's record, the length and fileOffset arguments are ignored; the span comes from
    // the record.
    if (info != nullptr)
        ownInfo = *info;
    else
    {
        ownInfo.size = sizeof(ownInfo);
        ownInfo.length = length;
        ownInfo.fileOffset = fileOffset;
        // A blocking open proposes the bank type up front. If the kit rejects the format, the
        // second createSound below lets it detect the type.
        if (!(mode & FMOD::kModeNonBlocking))
            ownInfo.suggestedSoundType = FMOD::kSoundTypeSampleBank;
    }
    info = &ownInfo;
    SoundHandle::Instance* instance = ORVEX_NEW_ALIGNED(SoundHandle::Instance, kMemAudio, 16);
    // Provisional: IntegrateFMODSound overwrites the state with the one it settles on.
    instance->m_LoadState =
        (mode & FMOD::kModeNonBlocking) ? SoundHandleShared::kLoading : SoundHandleShared::kLoadingSubSound;
    instance->m_Mode = mode;
    // The instance refers to the clip through its link, so a clip that dies first leaves an empty
    // target rather than a dangling pointer.
    instance->m_Clip.Reset(clip != nullptr ? clip->GetLink() : nullptr);
    // The caller's pointer has to be saved before the next line replaces it. GetKitUserData then
    // returns that pointer, or the instance's own record when the caller gave none.
    instance->m_CallerUserData = info->userData;
    info->userData = instance->GetKitUserData();

    FMOD::Sound* sound = nullptr;
    FMOD::Result result = m_System->createSound(path, mode, info, &sound);
    if (result == FMOD::kResultFormat)
    {
        // This also replaces a type suggested by the caller's record, but in the copy alone.
        info->suggestedSoundType = FMOD::kSoundTypeUnknown;
        result = m_System->createSound(path, mode, info, &sound);
    }
    if (result != FMOD::kResultOK)
    {
        if (report)
            ORVEX_ERROR("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", path != nullptr ? path : "",
                        FMODResultText(result));
        // Destroyed directly instead of through the disposal list, since no list or handle knows
        // the instance yet.
        DestroySoundInstance(instance);
        *out = nullptr;
        return result;
    }
    // Every new sound starts in m_FSB, bank or not. It becomes playable when SelectSubSound
    // chooses the sound, or when CreateSoundInternal moves it to m_Sound.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    *out = instance;
    return FMOD::kResultOK;
}

// Completes a created instance and gives it to the manager: after this call a list owns it, and
// the returned handle holds one more reference on its link.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t flags, int32_t subSoundIndex, SoundHandleShared::LoadState state)
{
    CheckIsMainThread("class SoundHandle __thiscall SoundManager::IntegrateFMODSound(class SoundHandle::Instance *,"
                      "const struct StreamedResource &,unsigned int,int,enum SoundHandleShared::LoadState)");
    instance->m_SubSoundIndex = subSoundIndex;
    SampleClip* clip = instance->GetSampleClip();
    // A blocking open whose clip has a stale background read does not wait for Update: the
    // subsound is selected here and the instance goes straight to the loaded list. The test on
    // m_FSB matters because the selection starts from that sound.
    if (!(instance->m_Mode & FMOD::kModeNonBlocking) && state == SoundHandleShared::kLoading && clip != nullptr &&
        clip->HasStaleBackgroundRead() && instance->m_FSB != nullptr)
    {
        SelectSubSound(*instance);
        state = SoundHandleShared::kLoaded;
    }
    instance->m_LoadState = state;
    instance->m_Flags = flags;
    instance->m_Resource = resource;
    // A selected subsound is a kit object of its own, so it needs the user data set here for
    // callbacks to find the instance.
    if (instance->m_Sound != nullptr)
        ORVEX_SOUND_CHECK_TEXT(instance->m_Sound->setUserData(instance->GetKitUserData()),
                               "instance->m_Sound->setUserData(&instance->m_UserData)");
    // The list must agree with the state: Update polls the loading list alone, and GetHandle
    // shares from the loaded list alone.
    if (state == SoundHandleShared::kLoaded)
        m_Loaded.push_back(instance->m_ManagerNode);
    else
        m_Loading.push_back(instance->m_ManagerNode);
    if (FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound)
        SetAACLoopPoints(clip, sound);
    return SoundHandle(instance);
}

FMOD::Result SoundManager::CreateSoundInternal(const char* name, uint32_t mode, FMOD::CreateSoundInfo* info,
                                               SoundHandle& out, uint32_t flags, SampleClip* clip)
{
    CheckIsMainThread("FMOD_RESULT __thiscall SoundManager::CreateSoundInternal(const char *,unsigned int,"
                      "FMOD_CREATESOUNDEXINFO *,class SoundHandle &,unsigned int,class SampleClip *)");
    SoundHandle::Instance* instance = nullptr;
    const FMOD::Result result = CreateFMODSound(&instance, name, mode, clip, 0, 0, info);
    if (result != FMOD::kResultOK)
    {
        // A failure also empties a handle that held another sound before the call.
        out = SoundHandle();
        return result;
    }
    // The sound is played as it is, without a subsound: it moves from m_FSB to m_Sound, takes
    // index -1 and enters as Loaded, so it is never polled. Its resource is empty, which leaves
    // the clip to identify it in SameSource.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoaded);
    return FMOD::kResultOK;
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* fresh, uint32_t flags, SampleClip* clip)
{
    CheckIsMainThread("class SoundHandle __thiscall SoundManager::GetHandleFromFMODSound(class "
                      "SoundHandle::Instance *,unsigned int,class SampleClip *)");
    if (fresh == nullptr || (fresh->m_FSB == nullptr && fresh->m_Sound == nullptr))
        return SoundHandle();
    // Instances are matched by kit sound pointer, so a sound already in the loaded list gets
    // another handle on its existing instance.
    FMOD::Sound* sound = fresh->m_FSB != nullptr ? fresh->m_FSB : fresh->m_Sound;
    for (ListNode<SoundHandle::Instance>* node = m_Loaded.begin(); node != m_Loaded.end(); node = node->GetNext())
    {
        SoundHandle::Instance& instance = *node->GetOwner();
        if (instance.m_LoadState == SoundHandleShared::kLoaded && instance.m_Sound == sound)
            return SoundHandle(&instance);
    }
    // A clip the instance already has is kept; the argument fills in a missing one.
    if (clip != nullptr && fresh->GetSampleClip() == nullptr)
        fresh->m_Clip.Reset(clip->GetLink());
    // The sound goes back to m_FSB because the loading path starts from there; Update then brings
    // the instance to Loaded.
    fresh->m_FSB = sound;
    fresh->m_Sound = nullptr;
    return IntegrateFMODSound(fresh, StreamedResource(), flags, -1, SoundHandleShared::kLoading);
}

void SoundManager::SetAACLoopPoints(SampleClip* clip, FMOD::Sound* sound)
{
    if (clip == nullptr || sound == nullptr || clip->m_CompressionFormat != kAACCompressionFormat)
        return;
    // Both points are shifted by the priming samples: a clip of 2 seconds at 44100 Hz loops from
    // 2112 to 88200 + 2112 = 90312. The product is taken in double because a float cannot hold
    // every whole number above 16777216.
    const uint32_t end =
        static_cast<uint32_t>(static_cast<double>(clip->m_Frequency) * clip->m_Length) + kAACPrimingSamples;
    ORVEX_SOUND_CHECK(sound->setLoopPoints(kAACPrimingSamples, FMOD::kTimeUnitPCM, end, FMOD::kTimeUnitPCM));
}

// Starts the kit channel paused, so that ServePendingChannels can apply volume and parameters
// before anything is heard. On failure the channel instance is left without a kit channel and the
// result tells the caller whether to try again.
FMOD::Result SoundManager::PlayPending(SoundHandle::Instance& instance, SoundChannelInstance& channel)
{
    FMOD::Channel* kitChannel = nullptr;
    const FMOD::Result result = m_System->playSound(FMOD::kChannelFree, instance.m_Sound, true, &kitChannel);
    if (result == FMOD::kResultChannelAlloc)
    {
        ORVEX_REPORT(kLogModeWarning, ClipInstanceID(instance),
                     "Ran out of virtual channels. Sound will not be played.");
        return result;
    }
    if (result == FMOD::kResultNotReady)
    {
        ORVEX_REPORT(kLogModeWarning, ClipInstanceID(instance),
                     "Streaming system overload -- deferring playback. FMOD Error: %s", FMODResultText(result));
        return result;
    }
    if (result != FMOD::kResultOK || kitChannel == nullptr)
    {
        ORVEX_REPORT(kLogModeError, ClipInstanceID(instance), "Sound could not be played. FMOD Error: %s",
                     FMODResultText(result));
        // A success without a channel is turned into an error, so that OK guarantees a kit channel
        // was set.
        return result != FMOD::kResultOK ? result : FMOD::kResultInvalidHandle;
    }
    channel.SetFMODChannel(kitChannel);
    return FMOD::kResultOK;
}

// Runs when a sound has loaded and decides where its instance goes. If plays were requested and
// all were stopped meanwhile, the sound is disposed unheard. If the kit answered NotReady for one,
// the instance stays in the loading list and the next Update tries again. Otherwise it joins the
// loaded list. With three waiting channels, one stopped, one started and one NotReady, the first
// two leave the pending list and the third brings the instance back here next frame.
void SoundManager::ServePendingChannels(SoundHandle::Instance& instance)
{
    const bool hadPending = !instance.m_PendingChannels.empty();
    bool allStopped = true;
    bool deferred = false;
    instance.m_PendingChannels.ForEach(
        [&](SoundChannelInstance& channel)
        {
            if (channel.IsStopped())
            {
                channel.m_PendingNode.RemoveFromList();
                return;
            }
            allStopped = false;
            const FMOD::Result result = PlayPending(instance, channel);
            if (result == FMOD::kResultNotReady)
                deferred = true;
            if (result != FMOD::kResultOK)
                return;
            // These calls need the kit channel that PlayPending just set. The pause state comes
            // last because it may let the sound run, which should happen with its parameters and
            // volume in place.
            channel.ApplyBufferedParameters();
            channel.UpdateVolume();
            channel.UpdatePauseState();
            channel.m_PendingNode.RemoveFromList();
        });
    if (hadPending && allStopped)
        DisposeSound(&instance);
    else if (!deferred)
        m_Loaded.push_back(instance.m_ManagerNode);
}

void SoundManager::Update()
{
    CheckIsMainThread("void __thiscall SoundManager::Update(void)");
    UpdateChannels();
    Statistics statistics;
    // Marks the tail before the walk below appends to the list. With an empty list the mark equals
    // end() and the destroying loop does not run.
    ListNode<SoundHandle::Instance>* const disposedBefore = m_Disposed.last();
    m_Loading.ForEach(
        [&](SoundHandle::Instance& instance)
        {
            ++statistics.loadingVisited;
            ++instance.m_FramesLoading;
            instance.UpdateLoadState();
            if (instance.m_LoadState == SoundHandleShared::kLoaded)
                ServePendingChannels(instance);
            else if (instance.m_LoadState == SoundHandleShared::kFailed)
            {
                // The clip is told the reason before the instance is disposed, while the instance
                // still holds it.
                if (SampleClip* clip = instance.GetSampleClip())
                    clip->OnSoundFailed(instance.m_OpenResult);
                DisposeSound(&instance);
            }
        });
    // The instances disposed before this frame: one disposed by the walk
    // above is destroyed in the next frame.
    ListNode<SoundHandle::Instance>* const last = disposedBefore;
    for (ListNode<SoundHandle::Instance>* node = m_Disposed.begin();
         last != m_Disposed.end() && node != m_Disposed.end();)
    {
        // The successor and the comparison with the mark are taken now, because destroying the
        // instance frees the node inside it.
        ListNode<SoundHandle::Instance>* next = node->GetNext();
        const bool reachedLast = node == last;
        SoundHandle::Instance& instance = *node->GetOwner();
        ++statistics.disposedVisited;
        // An instance disposed in the middle of its open is polled here instead, since it has left
        // the loading list. The poll that sees the open end does not destroy it; the next Update
        // does.
        if (instance.m_LoadState == SoundHandleShared::kLoaded || instance.m_LoadState == SoundHandleShared::kFailed)
            DestroySoundInstance(&instance);
        else
        {
            ++statistics.disposedLoading;
            instance.UpdateLoadState();
        }
        if (reachedLast)
            break;
        node = next;
    }
    // The counts are gathered in a local and stored together, so m_Statistics describes one
    // complete Update.
    statistics.loadedCount = static_cast<uint32_t>(m_Loaded.size());
    m_Statistics = statistics;
}

void SoundManager::UpdateChannels()
{
    CheckIsMainThread("void __thiscall SoundManager::UpdateChannels(void)");
    m_ChannelInstances.ForEach(
        [](SoundChannelInstance& channel)
        {
            // A channel still waiting for its sound has no kit channel to position, so it is
            // passed over.
            if (channel.GetFMODChannel() != nullptr)
                channel.RetryPendingPositions();
        });
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    CheckIsMainThread("void __thiscall SoundManager::DisposeSound(class SoundHandle::Instance *)");
    // A repeated call must not move the node again: it would land behind the mark held by Update
    // and put off the destruction.
    if (instance == nullptr || instance->m_Disposed)
        return;
    m_Disposed.push_back(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

void SoundManager::FlushDisposedSounds()
{
    CheckIsMainThread("void __thiscall SoundManager::FlushDisposedSounds(void)");
    // Blocks until the disposal list is empty. Finished instances go in the first pass without a
    // sleep; one still opening costs further passes, each after a 10 ms sleep. Every pass is a
    // full Update, so other sounds may finish loading, start their channels or fail during the
    // wait.
    for (bool first = true; !m_Disposed.empty(); first = false)
    {
        if (!first)
            m_Sleep(kFlushSleepSeconds);
        Update();
        m_System->update();
    }
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    CheckIsMainThread("void __thiscall SoundManager::UnloadClip(class SampleClip *)");
    if (clip == nullptr)
        return;
    auto disposeMatching = [clip](SoundHandle::Instance& instance)
    {
        // For a clip with a named resource this matches by resource alone, so instances that
        // another clip opened on an equal resource are disposed too. Dispose stops the channels
        // and detaches the handles, which DisposeSound alone does not do.
        if (SameSource(instance, clip->GetResource(), clip))
            instance.Dispose();
    };
    m_Loading.ForEach(disposeMatching);
    m_Loaded.ForEach(disposeMatching);
    // Waits for the destruction, so that no matched instance still uses the clip's data when this
    // returns.
    FlushDisposedSounds();
    clip->m_ModifiedNode.RemoveFromList();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    CheckIsMainThread("void __thiscall SoundManager::RegisterModifiedClip(class SampleClip *)");
    // A clip is listed once however often it is modified; its node can be in one place only.
    if (clip != nullptr && !clip->m_ModifiedNode.IsInList())
        m_ModifiedClips.push_back(clip->m_ModifiedNode);
}

void SoundManager::OnExitPlayMode()
{
    CheckIsMainThread("void __thiscall SoundManager::OnExitPlayMode(void)");
    m_ModifiedClips.ForEach(
        [](SampleClip& clip)
        {
            // Clips that do not preload just drop their modified data. The others are read back
            // from the store, to have their original data ready again.
            if (!clip.m_PreloadAudioData)
            {
                clip.m_ModifiedNode.RemoveFromList();
                clip.UnloadAudioData();
                return;
            }
            // Taken off before the reload, so that a registration made during it would not be lost
            // afterwards.
            clip.m_ModifiedNode.RemoveFromList();
            if (clip.IsPersistent())
                if (PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore())
                    store->ReloadFromDisk(clip);
        });
}

void SoundManager::OnExitPlayModeStatic()
{
    // The callback can arrive when no manager exists, and then there is nothing to restore.
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}
