/*
 * Connects the audio code to the engine through one module interface object and several tables of
 * function pointers. Installing puts the module in the engine's slot and then points the video,
 * loading and player-loop hooks at functions here; uninstalling clears the hooks first and the
 * slot after. The loop and scene-unload hooks reach the module through that slot and do nothing
 * while it is empty, whereas the video hooks work directly on the source or clip they are given.
 * The module has no data members of its own and forwards its calls to the manager, clip, filter
 * and movie code.
 */
#include "Runtime/Audio/AudioWiring.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/VideoAudioChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "Runtime/Video/VideoAudioHooks.h"
#include "Runtime/Web/DownloadStream.h"
#include "Runtime/Web/WWW.h"

namespace
{
// The engine's view of the audio manager; every operation answers neutrally
// without a manager.
class AudioModule : public AudioModuleInterface
{
public:
    void SetPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetListenerPause(paused);
    }
    void SetApplicationPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetApplicationPause(paused);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    // The sound layer's own update follows once it exists.
    void Update() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            // The sound layer is fetched only after this call, so the pointer used below is the
            // one the manager holds once its own update is done.
            manager->Update();
            // The sound layer's frame follows the manager's.
            if (SoundManager* sounds = manager->GetSoundManager())
                sounds->Update();
        }
    }

    void PauseMovies() override { PauseVideoTextures(); }
    void UpdateMovies() override { UpdateVideoTextures(); }
    void StopMovies() override { StopAndReloadVideoTextures(); }
    void ResumeMovies() override { MovieTexture::ResumeAll(); }
    void ReleaseMovies() override { MovieTexture::ReleaseAll(); }
    // The stream is the legacy download object.
    Texture* CreateMovieTexture(void* stream) override
    {
        if (stream == nullptr)
            return nullptr;
        // The untyped pointer must be a WWW here, while CreateAudioClipFromStream reads a
        // parameter of the same name as a DownloadStream. static_cast checks neither, so mixing
        // them up is undefined behaviour.
        return MovieTexture::CreateFromDownload(static_cast<WWW*>(stream));
    }

    // A clip of a download: `threeD` is the clip's legacy 3D flag and
    // `stream2D` plays while the bytes arrive. The stream is the clip's
    // from here on, and goes with it when the clip is refused.
    Object* CreateAudioClipFromStream(void* stream, const char* url, bool threeD, bool stream2D, int32_t type) override
    {
        DownloadStream* download = static_cast<DownloadStream*>(stream);
        // Nothing to play without a download.
        if (download == nullptr)
            return nullptr;
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->Reset();
        // Written after Reset, so that Reset cannot overwrite the caller's flag.
        clip->m_Legacy3D = threeD;
        clip->CreateLegacyData();
        // The download is the source here and the playback argument is null;
        // InitClipMovieStreamHook makes the opposite call. After a failure the caller gets null
        // and must not use the stream again.
        if (!clip->InitStream(download, url, nullptr, stream2D, false, static_cast<FMOD::SoundType>(type)))
        {
            // A refused stream was never stored in the clip.
            DestroyDownloadStream(download);
            DestroyAndFreeObject(clip);
            return nullptr;
        }
        return clip;
    }
    // Neutral (false) while there is no kit system, as every operation.
    bool IsAudioTypeStreamable(const char* url) override
    {
        // Without a sound manager the URL is not looked at. The leading :: picks the free
        // function; the plain name would find this method, which takes a URL and not a type.
        return GetSoundManager() != nullptr && ::IsAudioTypeStreamable(GetAudioTypeFromURL(url));
    }

    // The script filters: the record (made for a behaviour with
    // OnAudioFilterRead), its unit, and the unit's bypass.
    void* GetCustomFilterDSP(void* filter) override
    {
        return filter != nullptr ? static_cast<AudioCustomFilter*>(filter)->GetDSP() : nullptr;
    }
    void* CreateCustomFilter(Object& behaviour) override
    {
        // The type test is what makes the static_cast below valid. The null returned here is
        // accepted by the calls that take a filter record.
        if (::IsAudioDisabled() || !behaviour.IsDerivedFrom(Behaviour::GetTypeStatic()))
            return nullptr;
        AudioCustomFilter* filter = ORVEX_NEW(AudioCustomFilter, kMemAudio, static_cast<Behaviour&>(behaviour));
        filter->Init();
        return filter;
    }
    void DestroyCustomFilter(void* filter) override
    {
        // The pointer must come from CreateCustomFilter, and the label matches the one the record
        // was allocated with there.
        if (filter != nullptr)
            ORVEX_DELETE(static_cast<AudioCustomFilter*>(filter), kMemAudio);
    }
    void* GetCustomFilterDSPIfAny(void* filter) override
    {
        return filter != nullptr ? static_cast<AudioCustomFilter*>(filter)->GetDSPIfAny() : nullptr;
    }
    void SetCustomFilterBypass(void* dsp, bool bypass) override
    {
        if (dsp == nullptr)
            return;
        // The argument is the FMOD unit, not the filter record. A unit that belongs to a script
        // filter is switched through its record; for any other unit the flag goes straight to
        // FMOD.
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(static_cast<FMOD::DSP*>(dsp)))
            filter->SetBypass(bypass);
        else
            ORVEX_FMOD_CHECK(static_cast<FMOD::DSP*>(dsp)->setBypass(bypass));
    }

    void ApplySettings() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->ApplySettings();
    }
    bool SetOutputDevice(const void* identifier) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        // False means either that there is no manager or that the manager refused. The identifier
        // is read as an FMOD::GUID, and a null one is passed on unchanged.
        return manager != nullptr && manager->SetOutputDevice(static_cast<const FMOD::GUID*>(identifier));
    }
    void SetPreferredRecordDevice(const void* identifier) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPreferredRecordDevice(static_cast<const FMOD::GUID*>(identifier));
    }
    int32_t GetOutputDriverCount() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetOutputDriverCount() : 0;
    }
    // Without the :: this method would call itself endlessly.
    bool IsAudioDisabled() override { return ::IsAudioDisabled(); }
};

// Made by GetAudioModule, freed and set back to null by CleanupAudioModule. It can exist while the
// wiring is not installed.
AudioModule* s_Module = nullptr;

AudioSource* FindAudioSource(int32_t instanceId)
{
    // An id of 0 gives null without a lookup, and the cast gives null for an object of another
    // type, so callers need only one null test.
    return instanceId != 0 ? dynamic_cast<AudioSource*>(InstanceIDToObject(instanceId)) : nullptr;
}

bool CreateVideoAudioChannelHook(int32_t sourceInstanceId, int32_t channels, int32_t sampleRate,
                                 VideoAudioChannelView& out)
{
    AudioSource* source = FindAudioSource(sourceInstanceId);
    VideoAudioChannel* record = source != nullptr ? source->CreateVideoAudioChannel(channels, sampleRate) : nullptr;
    // Covers both a missing source and a source that made no channel; the view is left untouched
    // in either case.
    if (record == nullptr)
        return false;
    out.channel = record;
    // The ring and the detached flag are handed out as pointers into the record, so the view sees
    // later changes but must not be used once the record is freed.
    out.ring = &record->ring;
    out.channelCount = record->channelCount;
    out.sampleRate = record->sampleRate;
    out.detached = &record->detached;
    return true;
}

// A live channel goes back to its source; one the source let go (or whose
// source is gone) is freed here.
void DestroyVideoAudioChannelHook(int32_t sourceInstanceId, const VideoAudioChannelView& channel)
{
    VideoAudioChannel* record = static_cast<VideoAudioChannel*>(channel.channel);
    if (record == nullptr)
        return;
    AudioSource* source = FindAudioSource(sourceInstanceId);
    // A detached record skips to the plain free below, even if its source still exists. An
    // attached record goes through its source, or, when the source is gone, is stopped and
    // unlinked here first.
    if (source != nullptr && !record->detached)
        source->DestroyVideoAudioChannel(record);
    else
    {
        if (!record->detached)
        {
            record->Stop();
            // Unlinking comes before the free, or the list would keep a node in released memory.
            record->node.RemoveFromList();
        }
        VideoAudioChannel::Free(record, kMemVideo);
    }
}

bool IsAudioSourceAliveHook(int32_t sourceInstanceId)
{
    return FindAudioSource(sourceInstanceId) != nullptr;
}

// The legacy movie's clip calls: the clip is an AudioClip.
AudioClip* MovieClip(Object* clip)
{
    // The whole && test decides the ?:, so null and objects that are not clips both give null. The
    // hooks below that receive a clip rely on this to ignore them.
    return clip != nullptr && clip->IsDerivedFrom(AudioClip::GetTypeStatic()) ? static_cast<AudioClip*>(clip) : nullptr;
}

bool QueueMovieAudioHook(Object* clip, const void* bytes, uint32_t count)
{
    AudioClip* audio = MovieClip(clip);
    return audio != nullptr && audio->QueueAudioData(bytes, count);
}

void ClearMovieAudioQueueHook(Object* clip)
{
    if (AudioClip* audio = MovieClip(clip))
        audio->ClearQueue();
}

void SetClipMoviePlaybackHook(Object* clip, MoviePlayback* playback)
{
    if (AudioClip* audio = MovieClip(clip))
        audio->InitMovie(playback);
}

MoviePlayback* GetClipMoviePlaybackHook(Object* clip)
{
    AudioClip* audio = MovieClip(clip);
    // The playback is asked for only on a legacy clip; AttachMovieSoundChannel applies the same
    // condition.
    return audio != nullptr && audio->IsLegacy() ? audio->GetMoviePlayback() : nullptr;
}

bool GetClipLoadStateHook(Object* clip)
{
    AudioClip* audio = MovieClip(clip);
    return audio != nullptr && audio->GetLoadState();
}

bool InitClipMovieStreamHook(Object* clip, MoviePlayback* playback)
{
    AudioClip* audio = MovieClip(clip);
    if (audio == nullptr)
        return false;
    // The movie's playback is the source, with no download or URL. The answer comes from the load
    // state read afterwards, not from this call's result.
    audio->InitStream(nullptr, nullptr, playback, false, false, FMOD::kSoundTypeUnknown);
    return audio->GetLoadState();
}

Object* CreateMovieAudioClipHook()
{
    Object* clip = Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (clip != nullptr)
        clip->Reset();
    return clip;
}

Object* AsAudioClipHook(Object* object)
{
    return MovieClip(object);
}

void SetVideoHooks(bool installed)
{
    // This is a local copy, so fields not assigned below keep their values and the change takes
    // effect only when the copy is stored at the end.
    VideoAudioHooks hooks = GetVideoAudioHooks();
    hooks.createVideoAudioChannel = installed ? &CreateVideoAudioChannelHook : nullptr;
    hooks.destroyVideoAudioChannel = installed ? &DestroyVideoAudioChannelHook : nullptr;
    hooks.isAudioSourceAlive = installed ? &IsAudioSourceAliveHook : nullptr;
    hooks.queueMovieAudio = installed ? &QueueMovieAudioHook : nullptr;
    hooks.clearMovieAudioQueue = installed ? &ClearMovieAudioQueueHook : nullptr;
    hooks.setClipMoviePlayback = installed ? &SetClipMoviePlaybackHook : nullptr;
    hooks.getClipMoviePlayback = installed ? &GetClipMoviePlaybackHook : nullptr;
    hooks.getClipLoadState = installed ? &GetClipLoadStateHook : nullptr;
    hooks.initClipMovieStream = installed ? &InitClipMovieStreamHook : nullptr;
    hooks.createMovieAudioClip = installed ? &CreateMovieAudioClipHook : nullptr;
    hooks.asAudioClip = installed ? &AsAudioClipHook : nullptr;
    SetVideoAudioHooks(hooks);
}

// A single scene load pauses every video texture before the old scenes'
// objects go.
void PauseMoviesBeforeSceneUnloadHook()
{
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->PauseMovies();
}

void SetHooks(bool installed)
{
    SetVideoHooks(installed);
    LoadingHooks loading = GetLoadingHooks();
    loading.audioBeforeSceneUnload = installed ? &PauseMoviesBeforeSceneUnloadHook : nullptr;
    SetLoadingHooks(loading);
    // Unlike the two hook sets above, this is a reference, so each assignment changes the live
    // table at once and no store call follows.
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::AudioFixedUpdate] = installed ? &AudioFixedUpdateHook : nullptr;
    table[PlayerLoopSlot::AudioUpdate] = installed ? &AudioUpdateHook : nullptr;
    table[PlayerLoopSlot::AudioEndOfFrame] = installed ? &AudioMovieUpdateHook : nullptr;
}
} // namespace

AudioModuleInterface& GetAudioModule()
{
    // The test and the creation are not locked, so the first call must not be made from two
    // threads together.
    if (s_Module == nullptr)
        s_Module = ORVEX_NEW(AudioModule, kMemAudio);
    return *s_Module;
}

void InitializeAudioModule()
{
    GetAudioModule();
}

void CleanupAudioModule()
{
    if (s_Module == nullptr)
        return;
    // This must run while s_Module is still set, because uninstalling compares the slot with it.
    // Otherwise the slot would keep pointing at the deleted object.
    if (GetAudioModuleInterface() == s_Module)
        UninstallAudioWiring();
    ORVEX_DELETE(s_Module, kMemAudio);
    s_Module = nullptr;
}

void InstallAudioWiring()
{
    // Makes the module if InitializeAudioModule has not run, and fills the slot before any hook
    // can look for it.
    SetAudioModuleInterface(&GetAudioModule());
    SetHooks(true);
}

void UninstallAudioWiring()
{
    SetHooks(false);
    // A different module in the slot is left in place.
    if (s_Module != nullptr && GetAudioModuleInterface() == s_Module)
        SetAudioModuleInterface(nullptr);
}

void AudioFixedUpdateHook()
{
    if (!IsPlayModeActiveThisFrame())
        return;
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->FixedUpdate();
}

void AudioUpdateHook()
{
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->Update();
}

void AudioMovieUpdateHook()
{
    // The order matters: the device is fetched only after IsGfxDevice has confirmed that there is
    // one.
    if (!IsPlayerLoopActive() || !IsGfxDevice() || !GetGfxDevice().IsValidState())
        return;
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->UpdateMovies();
}
