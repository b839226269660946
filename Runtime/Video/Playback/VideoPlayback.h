#pragma once

// One playing video (VideoPlayback): its media, the output that buffers its
// decoded frames, the routing of its audio tracks, a clock in seconds and the
// play, loop and seek state. Every playback of the process belongs to the one
// VideoPlaybackManager, which runs four decode threads that share the work by
// a fair-share rule and advances every clock from the real-time clock.
//
// Threading: the main thread creates, presents, seeks, steps the clocks and
// destroys; the decode threads run decode steps under each playback's lock,
// chosen under the manager's lock (outermost). The pending seek frame and
// the clock are atomics; a URL opens on a background worker, handing its
// media over on the main thread.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Video/VideoAudioHooks.h"

class Texture;
class VideoMedia;
class VideoOutput;
struct VideoOutputFrame;
class VideoPlaybackManager;
struct VideoAsyncOpen;

// Statuses of a playback.
enum : int32_t
{
    kVideoPlaybackOk = 0,
    // No media, or its open failed.
    kVideoPlaybackNoMedia = 2,
    // The output needs the decode shader and its first pass is missing.
    kVideoPlaybackNoDecodeShader = 8,
};

typedef void (*VideoPlaybackCallback)(void* userData);
typedef void (*VideoPlaybackErrorCallback)(void* userData, const char* message);

// One audio track's routing.
struct VideoAudioTrack
{
    // The target source's instance identifier; 0 for none.
    int32_t source = 0;
    VideoAudioChannelView channel;
    uint16_t channelCount = 0;
    bool enabled = false;
};

class VideoPlayback
{
public:
    explicit VideoPlayback(VideoPlaybackManager& manager);
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    void Start() { m_Paused.store(false); }
    void Pause() { m_Paused.store(true); }
    // Pauses, frees every pooled frame and seeks to frame 0 without callback.
    void Stop();
    bool IsPlaying() const { return !m_Paused.load(); }
    bool CanSetTime() const { return true; }
    // Looping: the clock modulo the duration; otherwise the clock, kept
    // below the duration.
    double GetTime() const;
    void SeekToTime(double time, VideoPlaybackCallback callback, void* userData);
    // Clamped to the frames there are; the decode thread performs it.
    void SeekToFrame(int64_t frame, VideoPlaybackCallback callback, void* userData);
    bool CanStep() const { return true; }
    void StepForward();
    bool IsLooping() const { return m_Looping; }
    void SetLooping(bool looping) { m_Looping = looping; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    double GetFrameRate() const;
    double GetDuration() const;
    uint64_t GetFrameCount() const;
    int32_t GetAlphaMode() const;
    int32_t GetStatus() const { return m_Status; }
    bool IsOutputReady() const { return m_Open; }
    // A background open not finished: running, or opened and waiting for
    // the main thread's hand-over.
    bool IsOpenPending();
    // The frame due at `time` into the texture (a render texture with GPU
    // conversion, else a Texture2D); false when none is due.
    bool PresentAtTime(Texture* texture, double time, int64_t& frameIndex);
    bool PresentAtClock(Texture* texture, int64_t& frameIndex);
    bool CanSetSkipOnDrop() const { return true; }
    // At the smaller of the clock and the earliest ready frame's time.
    bool PresentNext(Texture* texture, int64_t& frameIndex);
    float GetPlaybackSpeed() const { return m_Speed; }
    void SetPlaybackSpeed(float speed) { m_Speed = speed; }
    uint16_t GetAudioTrackCount() const;
    CoreString GetAudioLanguage(uint16_t track) const;
    uint16_t GetAudioChannelCount(uint16_t track) const;
    bool CanOutputDirectAudio() const { return false; }
    float GetDirectAudioVolume(uint16_t) const { return 0.0f; }
    void SetDirectAudioVolume(uint16_t, float) {}
    bool GetDirectAudioMute(uint16_t) const { return false; }
    void SetDirectAudioMute(uint16_t, bool) {}
    // Forgets every channel the audio side has let go.
    void DropReleasedChannels();
    void ConfigureAudioTrack(uint16_t track);

    void SetAudioTrackTarget(uint16_t track, bool enabled, int32_t sourceInstanceId);
    void PushAudio(VideoOutputFrame* frame);
    bool WriteAudioRing(uint16_t track, const float* samples, uint32_t frames);
    void ReleaseAudioChannels();
    size_t GetAudioTrackRecordCount() const { return m_AudioTracks.size(); }
    bool IsAudioTrackEnabled(uint16_t track) const
    {
        return track < m_AudioTracks.size() && m_AudioTracks[track].enabled;
    }
    const VideoAudioTrack* GetAudioTrack(uint16_t track) const
    {
        return track < m_AudioTracks.size() ? &m_AudioTracks[track] : nullptr;
    }

    void SetLoopPointCallback(VideoPlaybackCallback callback, void* userData)
    {
        m_LoopCallback = callback;
        m_LoopUserData = userData;
    }
    // Called once at the start of the next decode step.
    void SetOneShotCallback(VideoPlaybackCallback callback, void* userData);
    void SetDecodePriority(float priority) { m_DecodePriority = priority; }
    float GetDecodePriority() const { return m_DecodePriority; }

    // The playback's clock in seconds (any thread).
    double GetClock() const { return m_Clock.load(); }
    void SetClock(double seconds) { m_Clock.store(seconds); }
    int32_t GetPendingSeek() const { return m_PendingSeek.load(); }
    bool IsRewindRequested() const { return m_RewindRequested.load(); }
    bool IsOpen() const { return m_Open; }
    VideoMedia* GetMedia() const { return m_Media; }
    VideoOutput* GetOutput() const { return m_Output; }
    double GetFrameDuration() const { return m_FrameDuration; }

    // Takes the media (opened) and makes its output.
    void CreateOutput(bool gpuConversion, uint32_t poolSize);
    // Decode thread, under the playback's lock.
    bool DecodeStep();
    // Decode thread: the pending seek, the rewind and one decode step.
    void ServiceOnDecodeThread();

private:
    friend class VideoPlaybackManager;
    friend struct VideoAsyncOpen;

    std::vector<VideoAudioTrack> m_AudioTracks;
    bool m_Open = false;
    // The decode thread working on the playback (manager lock).
    const void* m_DecodeHolder = nullptr;
    Mutex m_Lock;
    std::atomic<int32_t> m_PendingSeek{-1};
    std::atomic<bool> m_RewindRequested{false};
    std::atomic<bool> m_SeekDone{false};
    VideoMedia* m_Media = nullptr;
    VideoOutput* m_Output = nullptr;
    std::atomic<double> m_Clock{0.0};
    std::atomic<bool> m_Paused{false};
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    double m_FrameDuration = 0.0;
    float m_DecodePriority = 1.0f;
    bool m_Looping = false;
    float m_Speed = 1.0f;
    int32_t m_Status = kVideoPlaybackOk;
    VideoPlaybackCallback m_LoopCallback = nullptr;
    void* m_LoopUserData = nullptr;
    bool m_LoopSignalled = false;
    VideoPlaybackCallback m_OneShotCallback = nullptr;
    void* m_OneShotUserData = nullptr;
    VideoPlaybackCallback m_SeekCallback = nullptr;
    void* m_SeekUserData = nullptr;
    // The URL open in flight; null when none.
    VideoAsyncOpen* m_AsyncOpen = nullptr;
    VideoPlaybackManager& m_Manager;
};

class VideoPlaybackManager
{
public:
    enum
    {
        kDecodeThreadCount = 4,
        kDefaultPoolSize = 16,
        kHistoryPerPlayback = 60,
    };
    typedef double (*RealtimeSource)();

    VideoPlaybackManager();
    // Stops and joins the decode threads and deletes every listed playback.
    ~VideoPlaybackManager();
    VideoPlaybackManager(const VideoPlaybackManager&) = delete;
    VideoPlaybackManager& operator=(const VideoPlaybackManager&) = delete;

    // Null for an empty path or when the status is not 0 afterwards.
    VideoPlayback* CreatePlayback(const char* path, const char* sourcePath, uint64_t offset, uint64_t size,
                                  int32_t kind, bool gpuConversion, bool splitAlpha);
    // Keeps a playback built by the caller around an opened media (the
    // factories above, and tests with media of their own).
    VideoPlayback* AdoptPlayback(VideoMedia* media, bool gpuConversion);
    void DestroyPlayback(VideoPlayback* playback);

    void UpdateClocks();
    // The per-frame entry: the clock step when some open playback plays or
    // the application is paused.
    void Update();
    void ResetClock();
    void SetApplicationPaused(bool paused);
    // The next playback for the decoding thread `holder` (manager lock);
    // null when none.
    VideoPlayback* PickNextToDecode(const void* holder);
    void ReleaseHold(VideoPlayback* playback);

    size_t GetPlaybackCount() const { return m_Playbacks.size(); }
    const std::vector<VideoPlayback*>& GetPlaybacks() const { return m_Playbacks; }
    const std::vector<VideoPlayback*>& GetHistory() const { return m_History; }
    size_t GetPickCount(const VideoPlayback* playback) const;
    bool HasDecodeThreads() const { return m_ThreadsRunning; }
    double GetLastRealtime() const { return m_LastRealtime; }
    // Decode threads are started with the first kept playback unless
    // turned off (the scheduling checks drive PickNextToDecode themselves).
    void SetDecodeThreadsEnabled(bool enabled) { m_ThreadsEnabled = enabled; }
    static void SetRealtimeSource(RealtimeSource source);

    Mutex& GetLock() { return m_Lock; }

private:
    struct DecodeThread
    {
        VideoPlaybackManager* manager = nullptr;
        Thread thread;
    };
    static void* DecodeThreadEntry(void* userData);
    void DecodeThreadLoop(DecodeThread& self);
    void StartThreads();
    void StopThreads();
    bool AnyOpenPlaying() const;
    void KeepPlayback(VideoPlayback* playback);

    DecodeThread m_Threads[kDecodeThreadCount];
    std::vector<VideoPlayback*> m_Playbacks;
    std::vector<VideoPlayback*> m_History;
    std::vector<std::pair<const VideoPlayback*, size_t>> m_PickCounts;
    Mutex m_Lock;
    double m_LastRealtime = -1.0;
    uint32_t m_PoolSize = kDefaultPoolSize;
    bool m_ApplicationPaused = false;
    bool m_StepOnce = false;
    bool m_ThreadsRunning = false;
    bool m_ThreadsEnabled = true;
};

// The process's manager; null before the first playback.
VideoPlaybackManager* GetVideoPlaybackManager();
VideoPlaybackManager& GetOrCreateVideoPlaybackManager();

// The playback is paused until Start. The error callback is accepted and not
// used (the player reports a null result).
VideoPlayback* OpenVideoPlaybackForClip(const char* resourcePath, const char* sourcePath, uint64_t offset,
                                        uint64_t size, int32_t kind, bool gpuConversion, bool splitAlpha,
                                        VideoPlaybackErrorCallback errorCallback,
                                        VideoPlaybackCallback loopCallback, void* userData);
VideoPlayback* OpenVideoPlaybackForUrl(const char* url, bool gpuConversion,
                                       VideoPlaybackErrorCallback errorCallback,
                                       VideoPlaybackCallback loopCallback, void* userData);
// Deletes the manager with its last playback.
void ReleaseVideoPlayback(VideoPlayback* playback);
// Whether the path opens on a background worker: a scheme other than file.
bool VideoPathNeedsBackgroundOpen(const char* path);
// Background opens not yet freed: running, or opened and waiting for the
// main thread's hand-over (which frees an open whose playback is gone).
int32_t GetVideoAsyncOpenCount();
