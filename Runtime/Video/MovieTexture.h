#pragma once

// The legacy movie texture (class 152): a video texture with its stored loop
// flag and duration, the clip that carries its audio (by instance id, 0 for
// none), whether it is ready to play, and its MoviePlayback. Every live movie
// texture is on one list; the audio module's five movie operations walk it
// (pause, the end-of-frame update, stop, resume, release). Nothing decodes
// movies in this build: a movie texture is never ready to play.
//
// Threading: main thread. Ownership: the list does not own its members; a
// movie texture takes itself off when it goes.

#include <cstdint>

#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/MoviePlayback.h"

class MovieTexture : public BaseVideoTexture
{
public:
    MovieTexture(MemoryLabel label, ObjectCreationMode mode);
    ~MovieTexture() override;

    ORVEX_DECLARE_CLASS(MovieTexture, BaseVideoTexture)

    void Play() override;
    void Pause() override;
    void Stop() override;

    // The loop flag is the playback's (which hands it to the audio channel).
    void SetLoop(bool loop) { m_Playback.SetLoop(loop); }
    bool GetLoop() const { return m_Playback.GetLoop(); }
    float GetDuration() const { return m_Duration; }
    void SetDuration(float duration) { m_Duration = duration; }
    int32_t GetAudioClipInstanceID() const { return m_AudioClip; }
    void SetAudioClipInstanceID(int32_t clip) { m_AudioClip = clip; }
    bool ReadyToPlay() const { return false; }
    MoviePlayback& GetMoviePlayback() { return m_Playback; }

    // The end-of-frame step of one movie (nothing to decode here).
    void UpdateFrame() {}

    // The list walks behind the audio module's movie operations.
    static void PauseAll();
    static void UpdateAll();
    static void StopAll();
    static void ResumeAll();
    static void ReleaseAll();
    static int32_t GetLiveCount();

private:
    MoviePlayback m_Playback;
    bool m_PausedByList = false;
    float m_Duration = 0.0f;
    int32_t m_AudioClip = 0;
};
