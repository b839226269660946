/*
 * Replaces what the movie playback reaches outside itself with state that a test reads and writes
 * directly. The clock and the clip queue plug in through process-wide function tables, so Install
 * has to run before a playback uses them and they have to be taken out again afterwards. The
 * channel and the download are handed over as objects behind their base classes. The clock's
 * values are shared by all users, while every channel, queue and download keeps its own.
 */
#pragma once

// Doubles of the legacy movie suites: a clock the test steps, a sound
// channel and an audio clip queue that record what the playback did, and a
// download whose bytes, progress and state the test sets.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Video/Textures/MoviePlayback.h"
#include "Runtime/Video/VideoAudioHooks.h"
#include "Runtime/Web/WWW.h"

namespace movietest
{
struct FakeClock
{
    // A static inside the function lets the header hold the variable without a source file.
    // Returning a reference lets a test assign to it and lets the hooks read it without a capture.
    static double& Real()
    {
        static double s_Real = 0.0;
        return s_Real;
    }
    static double& Frame()
    {
        static double s_Frame = 0.0;
        return s_Frame;
    }
    static int32_t& Capture()
    {
        static int32_t s_Capture = 0;
        return s_Capture;
    }
    static void Install()
    {
        // The statics keep their values from one test to the next, so each installation starts
        // from zero.
        Real() = 0.0;
        Frame() = 0.0;
        Capture() = 0;
        MovieClockSource source;
        source.realtimeSinceStartup = [] { return Real(); };
        source.frameTime = [] { return Frame(); };
        source.captureFrameRate = [] { return Capture(); };
        SetMovieClockSource(source);
    }
};

// Release only counts and never deletes, so a test can keep the channel on the stack. The count
// starts at 0 and covers the playback's references alone.
struct FakeChannel : MovieAudioChannel
{
    void Retain() override { ++references; }
    void Release() override { --references; }
    void SetLoop(bool value) override { loop = value; }
    // Stopping leaves the reference count alone, so tests can check the stop and the release
    // separately. Nothing sets playing back to true afterwards.
    void Stop() override
    {
        ++stops;
        playing = false;
    }
    void UpdatePauseState(bool value) override { paused = value; }
    bool IsPlaying() const override { return playing; }
    int references = 0;
    int stops = 0;
    bool loop = false;
    bool paused = false;
    bool playing = true;
};

// The clip's queue: refuses a write that would reach the limit, as the
// audio clip does. The playback only passes the clip pointer back to the
// hooks, so the queue object stands for the clip.
struct FakeClipQueue
{
    std::vector<uint8_t> bytes;
    uint32_t accepted = 0;
    uint32_t refused = 0;
    int clears = 0;
    MoviePlayback* playback = nullptr;
    bool loaded = true;

    // The result is only a handle for Of to turn back and must not be used as an Object.
    Object* AsClip() { return reinterpret_cast<Object*>(this); }
    static FakeClipQueue& Of(Object* clip) { return *reinterpret_cast<FakeClipQueue*>(clip); }

    static void Install()
    {
        // Starts from the current table, so hooks not set here stay as they are.
        VideoAudioHooks hooks = GetVideoAudioHooks();
        hooks.queueMovieAudio = [](Object* clip, const void* data, uint32_t count)
        {
            FakeClipQueue& queue = Of(clip);
            // The limit itself is refused: 49152 + 16384 = 65536 fails, so the queue holds at most
            // 65535 bytes. A refused write stores nothing.
            if (queue.bytes.size() + count >= 65536)
            {
                ++queue.refused;
                return false;
            }
            const uint8_t* from = static_cast<const uint8_t*>(data);
            // The samples are copied, so the caller may reuse its buffer.
            queue.bytes.insert(queue.bytes.end(), from, from + count);
            ++queue.accepted;
            return true;
        };
        hooks.clearMovieAudioQueue = [](Object* clip)
        {
            Of(clip).bytes.clear();
            ++Of(clip).clears;
        };
        hooks.setClipMoviePlayback = [](Object* clip, MoviePlayback* playback) { Of(clip).playback = playback; };
        hooks.getClipMoviePlayback = [](Object* clip) { return Of(clip).playback; };
        hooks.getClipLoadState = [](Object* clip) { return Of(clip).loaded; };
        // The assignment marks the clip as loaded, and its value, true, is the result.
        hooks.initClipMovieStream = [](Object* clip, MoviePlayback*) { return Of(clip).loaded = true; };
        SetVideoAudioHooks(hooks);
    }
    static void Uninstall()
    {
        VideoAudioHooks hooks = GetVideoAudioHooks();
        hooks.queueMovieAudio = nullptr;
        hooks.clearMovieAudioQueue = nullptr;
        hooks.setClipMoviePlayback = nullptr;
        hooks.getClipMoviePlayback = nullptr;
        hooks.getClipLoadState = nullptr;
        hooks.initClipMovieStream = nullptr;
        SetVideoAudioHooks(hooks);
    }
};

// A download of the given bytes of which `visible` have arrived.
class FakeDownload : public WWW
{
public:
    explicit FakeDownload(std::vector<uint8_t> bytes) : WWW(false, Hash128(), 0), m_Bytes(std::move(bytes)) {}

    // Returns the whole buffer however little has arrived; only GetSizeNoWait and
    // GetDownloadedBytes tell a reader where to stop.
    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetDataNoWait() override { return m_Bytes.data(); }
    size_t GetSize() override { return m_Bytes.size(); }
    size_t GetSizeNoWait() override { return visible; }
    uint64_t GetDownloadedBytes() override { return visible; }
    uint64_t GetTotalBytes() override { return m_Bytes.size(); }
    double GetEstimatedTimeRemaining() override { return done ? 0.0 : remaining; }
    // The count is back at 0 when each lock has been undone, which the tests check.
    void LockData() override { ++locks; }
    void UnlockData() override { --locks; }
    float GetProgress() override { return progress; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() const override { return "http://127.0.0.1/movie.ogv"; }
    bool IsDone() override { return done; }
    void BlockUntilDone() override {}
    AssetBundle* GetAssetBundle() override { return nullptr; }
    void Abort() override {}

    size_t visible = 0;
    float progress = 0.0f;
    // So large that a download does not look almost finished until a test sets a value.
    double remaining = 1e30;
    bool done = false;
    int locks = 0;

private:
    std::vector<uint8_t> m_Bytes;
};
} // namespace movietest
