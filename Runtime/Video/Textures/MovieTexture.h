#pragma once

// The legacy movie texture (class 152): a video texture that plays an Ogg
// Theora/Vorbis movie through its MoviePlayback, from its stored bytes
// ("m_MovieData") or from a download, with the clip that carries its sound
// ("m_AudioClip"). The loop flag lives in the playback (which hands it to
// the sound channel), the colour space in the texture base, the duration in
// the playback (-1 while not known).
//
// Stored form after the name: "m_Loop" (bool, aligned after),
// "m_AudioClip" (PPtr<AudioClip>, meta 16), "m_MovieData" (byte vector,
// aligned after), "m_ColorSpace" (int).
//
// Threading: main thread. Ownership: the texture owns its playback and one
// reference of its download; the clip is a separate object.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Video/Textures/BaseVideoTexture.h"
#include "Runtime/Video/Textures/MoviePlayback.h"

class WWW;

inline constexpr char kAudioClipPPtrTypeName[] = "PPtr<AudioClip>";

class MovieTexture : public BaseVideoTexture
{
    DECLARE_OBJECT_SERIALIZE()

public:
    MovieTexture(MemoryLabel label, ObjectCreationMode mode);
    ~MovieTexture() override;

    ORVEX_DECLARE_CLASS(MovieTexture, BaseVideoTexture)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    bool LoadMovie();
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;
    void Update() override;

    // The loop flag is the playback's (which hands it to the audio channel).
    void SetLoop(bool loop) { m_Playback.SetLoop(loop); }
    bool GetLoop() const { return m_Playback.GetLoop(); }
    float GetDuration() const { return m_Playback.GetDuration(); }
    void SetDuration(float duration) { m_Playback.SetDuration(duration); }
    // The clip the stored reference resolves to (an AudioClip), or null.
    Object* GetAudioClip() const;
    int32_t GetAudioClipInstanceID() const { return m_AudioClip.GetInstanceID(); }
    void SetAudioClipInstanceID(int32_t clip) { m_AudioClip.SetInstanceID(clip); }
    bool IsReadyToPlay();
    MoviePlayback& GetMoviePlayback() { return m_Playback; }
    const MoviePlayback& GetMoviePlayback() const { return m_Playback; }
    dynamic_array<uint8_t>& GetMovieData() { return m_MovieData; }

    // Release and re-create of the device texture (the quit sequence's
    // stop and reload).
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // Keeps the download (one reference) and gives the movie a new audio
    // clip, told about the playback.
    void SetMovieDownload(WWW* download);
    // A new movie texture over a download, awake (null when no texture can
    // be made).
    static MovieTexture* CreateFromDownload(WWW* download);

    // What the audio module's interface reaches beyond the list walks:
    // resumes what the list paused, and lets every movie's channel go.
    static void ResumeAll();
    static void ReleaseAll();
    static int32_t GetLiveCount();

private:
    dynamic_array<uint8_t> m_MovieData;
    MoviePlayback m_Playback;
    ClassNamedPPtr<kAudioClipPPtrTypeName> m_AudioClip;
    WWW* m_Download = nullptr;
};
