#pragma once

// The sound manager: the one owner of the kit sounds the engine creates. It
// turns a clip's resource (or a kit sound made elsewhere) into a sound
// instance, shares instances between equal requests, polls non-blocking
// opens once per frame, starts the kit channels of plays that arrived while
// a sound was loading, and destroys sounds only after they went through its
// disposal list (destroying a sound whose open is in flight would block in
// the kit). It also keeps the clips whose samples were changed at run time,
// which get their stored data back when play mode ends.
//
// The audio manager creates it with its kit system and destroys it before
// it closes the system; GetSoundManager answers it.
//
// Threading: main thread; every public entry runs the main-thread check.
// Ownership: the lists own the sound instances (destroyed here); channel
// instances belong to their kit channels; clips are borrowed.

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Core/Plugins/StreamedResource.h"
#include "Runtime/Core/Utilities/List.h"

// Kit calls of the sound layer are reported under its own file names.
#define ORVEX_SOUND_CHECK(call) CheckFMODResult((call), "Runtime/Audio/sound/SoundManager", __LINE__, #call)
#define ORVEX_SOUND_CHECK_TEXT(call, text) CheckFMODResult((call), "Runtime/Audio/sound/SoundManager", __LINE__, text)
#define ORVEX_CHANNEL_CHECK_TEXT(call, text) CheckFMODResult((call), "Runtime/Audio/sound/SoundChannel", __LINE__, text)

class SoundManager
{
public:
    explicit SoundManager(FMOD::System* system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    FMOD::System* GetFMODSystem() const { return m_System; }
    // Test seam: a wrapper of the same system (tracing, injected results).
    void SetFMODSystem(FMOD::System* system) { m_System = system; }

    // A cached or new sound for a resource; empty on failure.
    SoundHandle GetHandle(const StreamedResource& resource, int32_t subSoundIndex, uint32_t mode, uint32_t flags,
                          SampleClip* clip, bool forceNew);
    // A sound from a name and caller-filled kit info, loaded at once.
    FMOD::Result CreateSoundInternal(const char* name, uint32_t mode, FMOD::CreateSoundInfo* info, SoundHandle& out,
                                     uint32_t flags, SampleClip* clip);
    // Wraps a kit sound made by CreateFMODSound with caller-made info.
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* fresh, uint32_t flags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                   int32_t subSoundIndex, SoundHandleShared::LoadState state);
    // Allocates the instance and asks the kit for the sound; length and
    // fileOffset are the span inside the file (0: the whole file).
    FMOD::Result CreateFMODSound(SoundHandle::Instance** out, const char* path, uint32_t mode, SampleClip* clip,
                                 uint32_t length, uint32_t fileOffset, FMOD::CreateSoundInfo* info);
    // The same from a background job (a clip's creation after load): no
    // main-thread check and no log, the caller reports a failure. The kit's
    // createSound may be called from any thread; the instance is touched by
    // nobody else until it is integrated.
    FMOD::Result CreateFMODSoundFromJob(SoundHandle::Instance** out, const char* path, uint32_t mode, SampleClip* clip,
                                        uint32_t length, uint32_t fileOffset);

    // The frame's work: seek retries, load polling, pending plays, disposal.
    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    void FlushDisposedSounds();
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();
    void SetAACLoopPoints(SampleClip* clip, FMOD::Sound* sound);
    // Starts the loaded sound on a kit channel (paused) and binds it to
    // `channel`; logs the refusals. 0 only when a channel was bound.
    FMOD::Result PlayPending(SoundHandle::Instance& instance, SoundChannelInstance& channel);

    // The four words of the last Update: loading instances visited, loaded
    // list length, disposed instances visited, disposed still loading.
    struct Statistics
    {
        uint32_t loadingVisited = 0;
        uint32_t loadedCount = 0;
        uint32_t disposedVisited = 0;
        uint32_t disposedLoading = 0;
    };
    const Statistics& GetStatistics() const { return m_Statistics; }
    List<SoundChannelInstance>& GetChannelInstances() { return m_ChannelInstances; }
    List<SoundHandle::Instance>& GetLoadingList() { return m_Loading; }
    List<SoundHandle::Instance>& GetLoadedList() { return m_Loaded; }
    List<SoundHandle::Instance>& GetDisposedList() { return m_Disposed; }
    List<SampleClip>& GetModifiedClips() { return m_ModifiedClips; }

    // Time the flush sleeps between passes (test seam).
    void SetFlushSleep(void (*sleep)(double seconds)) { m_Sleep = sleep; }

private:
    FMOD::Result CreateFMODSoundUnchecked(SoundHandle::Instance** out, const char* path, uint32_t mode,
                                          SampleClip* clip, uint32_t length, uint32_t fileOffset,
                                          FMOD::CreateSoundInfo* info, bool report);
    // Serves the pending plays of a loaded instance, then files it.
    void ServePendingChannels(SoundHandle::Instance& instance);

    List<SoundChannelInstance> m_ChannelInstances;
    List<SoundHandle::Instance> m_Loading;
    List<SoundHandle::Instance> m_Loaded;
    List<SoundHandle::Instance> m_Disposed;
    Statistics m_Statistics;
    List<SampleClip> m_ModifiedClips;
    FMOD::System* m_System;
    void (*m_Sleep)(double seconds);
};

// The audio manager's sound manager; null before the kit system exists.
SoundManager* GetSoundManager();
