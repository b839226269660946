/*
 * Plays videos by decoding ahead on a manager's worker threads into a pool of output frames and
 * presenting those frames against a clock kept by each playback. A playback is made for a path,
 * URL or ready media, gets its output once the media is open, and joins the manager's list. Decode
 * threads then repeatedly pick the playback most in need, serve its pending seek or rewind, and
 * fill a frame, while presenting selects a frame, pushes its sound and handles the loop point.
 * Seeks cross between the two sides through atomics; the manager's lock guards the list and the
 * decode holds.
 */
#include "Runtime/Video/Playback/VideoPlayback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/SampleRing.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Video/Playback/VideoOutput.h"
#include "Runtime/Video/VideoMedia.h"

namespace
{
// Null until the first open. It is deleted again when the last playback goes, so a pointer or
// reference to the manager must not be kept across a release.
VideoPlaybackManager* s_Manager = nullptr;

double RealtimeFromTimeManager()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}
VideoPlaybackManager::RealtimeSource s_Realtime = &RealtimeFromTimeManager;

const VideoAudioHooks kNoAudioHooks = {};
VideoAudioHooks s_AudioHooks = kNoAudioHooks;

// A view without a detached flag counts as still in use, so such a channel keeps receiving
// samples.
bool IsChannelReleased(const VideoAudioChannelView& channel)
{
    return channel.detached != nullptr && *channel.detached;
}

// With 100 frames the loop points are 99, 198 and so on, which also covers an index that runs on
// past the end. Index 0 is excluded because 0 % 99 is 0 too, and count > 1 avoids a division by
// zero for a single frame.
bool IsLoopPoint(uint64_t index, uint64_t count)
{
    return index != 0 && count > 1 && index % (count - 1) == 0;
}

std::atomic<int32_t> s_AsyncOpenCount{0};

// Lowers the text but not the prefix, so the prefix must be given in lower case. A text shorter
// than the prefix fails at its terminator, before anything beyond it is read.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        const char a = (*text >= 'A' && *text <= 'Z') ? char(*text - 'A' + 'a') : *text;
        if (a != *prefix)
            return false;
    }
    return true;
}
} // namespace

void SetVideoAudioHooks(const VideoAudioHooks& hooks)
{
    s_AudioHooks = hooks;
}

const VideoAudioHooks& GetVideoAudioHooks()
{
    return s_AudioHooks;
}

bool VideoPathNeedsBackgroundOpen(const char* path)
{
    if (path == nullptr)
        return false;
    const char* p = path;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        ++p;
    if (p == path || std::strncmp(p, "://", 3) != 0)
        return false;
    return !StartsWithNoCase(path, "file://");
}

// A URL open in flight, shared by the background job and the playback: the
// job owns the media until the main thread hands it over; the playback's
// destruction only marks it aborted.
struct VideoAsyncOpen
{
    // Run moves kOpening to kOpened or kFailed. The playback's destructor stores kAborted over
    // whatever is there, so even a finished open that has not yet been handed over is then
    // discarded.
    enum State : int32_t
    {
        kOpening,
        kOpened,
        kFailed,
        kAborted,
    };
    // One reference belongs to the job and one to the playback, so neither side has to know which
    // of them ends first.
    std::atomic<int32_t> references{2};
    std::atomic<int32_t> state{kOpening};
    CoreString path;
    VideoPlayback* playback = nullptr;
    VideoMedia* media = nullptr;
    bool gpuConversion = false;
    uint32_t poolSize = 0;
    JobFence fence;

    VideoAsyncOpen() { s_AsyncOpenCount.fetch_add(1); }
    ~VideoAsyncOpen() { s_AsyncOpenCount.fetch_sub(1); }
    VideoAsyncOpen(const VideoAsyncOpen&) = delete;
    VideoAsyncOpen& operator=(const VideoAsyncOpen&) = delete;

    void Release()
    {
        if (references.fetch_sub(1) == 1)
        {
            // The media is still here if it was never handed over, as after a failed or aborted
            // open. Whoever drops the last reference then destroys it.
            if (media != nullptr)
                DestroyVideoMedia(media);
            ORVEX_DELETE(this, kMemVideo);
        }
    }
    // Background worker.
    static void Run(void* userData)
    {
        VideoAsyncOpen* open = static_cast<VideoAsyncOpen*>(userData);
        VideoMediaInfo request;
        request.SetAlphaMode(open->gpuConversion ? kVideoAlphaOpaque : kVideoAlphaNone);
        // An abort that came before the job started skips the open altogether; one that comes
        // during it reaches the media through RequestAbort.
        const bool ok = open->state.load() != kAborted &&
                        open->media->Open(open->path.c_str(), kVideoMediaOpenRead, &request);
        int32_t expected = kOpening;
        // The exchange succeeds only from kOpening, so a kAborted stored while Open was running
        // survives and Finish will not touch the destroyed playback.
        open->state.compare_exchange_strong(expected, ok ? kOpened : kFailed);
        if (!ok)
        {
            // Nothing is raised: the playback simply never opens.
            open->Release();
            return;
        }
        // Without the worker service (tools, tests) the open ran inline on
        // the main thread and hands over at once.
        BackgroundWorkerQueue* queue = GetBackgroundWorkerQueue();
        if (queue != nullptr)
            queue->Enqueue(&VideoAsyncOpen::Finish, open);
        else
            Finish(open);
    }
    // Main thread.
    static void Finish(void* userData)
    {
        // After an abort this skips the hand-over, and the release at the end, being the last one,
        // destroys the media.
        VideoAsyncOpen* open = static_cast<VideoAsyncOpen*>(userData);
        if (open->state.load() == kOpened && open->playback != nullptr)
        {
            VideoPlayback& playback = *open->playback;
            playback.m_AsyncOpen = nullptr;
            playback.m_Media = open->media;
            // Ownership has moved to the playback. Without this the final Release would destroy
            // media that is now in use.
            open->media = nullptr;
            playback.CreateOutput(open->gpuConversion, open->poolSize);
            // Track targets set while the open was pending were only recorded, since there was no
            // media to apply them to. They take effect here.
            for (uint16_t track = 0; track < playback.GetAudioTrackCount(); ++track)
                playback.ConfigureAudioTrack(track);
            // This is the playback's reference, given up because m_AsyncOpen is now null and its
            // destructor will no longer release it. The release below is the job's.
            open->Release();
        }
        open->Release();
    }
};

// Counts requests that still exist, including aborted ones whose job has not ended, so it can stay
// above zero after the playbacks themselves are gone.
int32_t GetVideoAsyncOpenCount()
{
    return s_AsyncOpenCount.load();
}

// ---------------------------------------------------------------- playback

VideoPlayback::VideoPlayback(VideoPlaybackManager& manager) : m_Manager(manager) {}

// Turns false both after the hand-over, which clears m_AsyncOpen, and after a failure, which
// leaves it set. False therefore does not mean that the playback is open.
bool VideoPlayback::IsOpenPending()
{
    Mutex::AutoLock lock(m_Lock);
    return m_AsyncOpen != nullptr && m_AsyncOpen->state.load() != VideoAsyncOpen::kFailed;
}

VideoPlayback::~VideoPlayback()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_AsyncOpen != nullptr)
    {
        // The state is stored before the abort request so that a job which has not begun sees it
        // and never opens, while a job already inside Open is told to give up. The media is left
        // to the shared request, because the job may still be using it.
        m_AsyncOpen->state.store(VideoAsyncOpen::kAborted);
        if (m_AsyncOpen->media != nullptr)
            m_AsyncOpen->media->RequestAbort();
        m_AsyncOpen->playback = nullptr;
        m_AsyncOpen->Release();
        m_AsyncOpen = nullptr;
    }
    if (m_Media != nullptr)
        DestroyVideoMedia(m_Media);
    m_Media = nullptr;
    if (m_Output != nullptr)
        ORVEX_DELETE(m_Output, kMemVideo);
    m_Output = nullptr;
    ReleaseAudioChannels();
}

// The seek to frame 0 is only posted here and is carried out later by a decode thread. It also
// replaces the callback of an earlier seek that has not been reported yet.
void VideoPlayback::Stop()
{
    Pause();
    if (m_Output != nullptr)
        m_Output->ResetAllFrames();
    SeekToFrame(0, nullptr, nullptr);
}

// A looping clock is wrapped: 23.5 s in a 10 s video gives 3.5 s. Otherwise the time is held just
// below the duration, so it never equals the end.
double VideoPlayback::GetTime() const
{
    const double clock = GetClock();
    const double duration = GetDuration();
    if (m_Looping)
        return duration > 0.0 ? std::fmod(clock, duration) : clock;
    // The machine epsilon below a duration of 2 s or more rounds back to
    // the duration itself: the next double below it is the limit then.
    double limit = duration - 2.220446049250313e-16;
    // With a duration of 5.0 the subtraction rounds back to 5.0, so the limit becomes the double
    // just below it. With 1.0 the subtraction already gives a smaller value and this is skipped.
    if (limit >= duration)
        limit = std::nextafter(duration, -HUGE_VAL);
    return std::min(clock, limit);
}

void VideoPlayback::SeekToTime(double time, VideoPlaybackCallback callback, void* userData)
{
    const int64_t frame = m_Media != nullptr ? m_Media->TimeToFrame(time) : 0;
    SeekToFrame(frame, callback, userData);
}

// Posts a seek for the decode thread and returns at once. The frame is clamped to the video: with
// 100 frames, 250 becomes 99 and -5 becomes 0, and an unknown or empty count gives 0. A second
// seek made before the first is reported replaces its callback, which is then not called.
void VideoPlayback::SeekToFrame(int64_t frame, VideoPlaybackCallback callback, void* userData)
{
    m_SeekCallback = callback;
    m_SeekUserData = userData;
    const uint64_t count = GetFrameCount();
    if (count == 0 || frame < 0)
        frame = 0;
    else if (uint64_t(frame) > count - 1)
        frame = int64_t(count - 1);
    // Stored last, so that the callback is in place before a decode thread can see the request.
    // The value -1 means no seek is pending; the clamp above keeps negative requests from being
    // mistaken for it.
    m_PendingSeek.store(int32_t(uint32_t(uint64_t(frame))), std::memory_order_seq_cst);
}

// Moves the clock by one frame scaled by the speed: at 25 frames per second and speed 2 that is
// 0.08 s. Frames between the old and new time are then given back to the output, so that decoding
// can go on.
void VideoPlayback::StepForward()
{
    if (!m_Open)
        return;
    const double old = GetTime();
    SetClock(GetClock() + double(m_Speed) * m_FrameDuration);
    if (m_Output != nullptr)
        m_Output->ReleaseFramesBefore(*this, old, GetTime());
}

// Falls back to 30 when there is no media information, so callers can divide by the rate before
// the video is open.
double VideoPlayback::GetFrameRate() const
{
    const VideoMediaInfo* info = m_Media != nullptr ? m_Media->GetInfo() : nullptr;
    return info != nullptr ? double(info->GetFrameRate()) : 30.0;
}

double VideoPlayback::GetDuration() const
{
    return m_Media != nullptr ? m_Media->GetDuration() : 0.0;
}

uint64_t VideoPlayback::GetFrameCount() const
{
    return m_Media != nullptr ? m_Media->GetFrameCount() : 0;
}

int32_t VideoPlayback::GetAlphaMode() const
{
    const VideoMediaInfo* info = m_Media != nullptr ? m_Media->GetInfo() : nullptr;
    return info != nullptr ? info->GetAlphaMode() : 0;
}

uint16_t VideoPlayback::GetAudioTrackCount() const
{
    const VideoMediaInfo* info = m_Media != nullptr ? m_Media->GetInfo() : nullptr;
    return info != nullptr ? info->GetAudioTrackCount() : 0;
}

CoreString VideoPlayback::GetAudioLanguage(uint16_t track) const
{
    const VideoMediaInfo* info = m_Media != nullptr ? m_Media->GetInfo() : nullptr;
    return info != nullptr ? info->GetAudioLanguage(track) : CoreString();
}

uint16_t VideoPlayback::GetAudioChannelCount(uint16_t track) const
{
    const VideoMediaInfo* info = m_Media != nullptr ? m_Media->GetInfo() : nullptr;
    return info != nullptr ? info->GetAudioChannelCount(track) : 0;
}

void VideoPlayback::SetOneShotCallback(VideoPlaybackCallback callback, void* userData)
{
    // ServiceOnDecodeThread runs under this same lock, so a decode thread never sees a new
    // callback paired with old user data.
    Mutex::AutoLock lock(m_Lock);
    m_OneShotCallback = callback;
    m_OneShotUserData = userData;
}

// Needs m_Media to be set and open. On unusable media it sets m_Status, which the manager's
// creating methods check to delete the playback and return null.
void VideoPlayback::CreateOutput(bool gpuConversion, uint32_t poolSize)
{
    const VideoMediaInfo* info = m_Media != nullptr ? m_Media->GetInfo() : nullptr;
    if (info == nullptr)
    {
        m_Open = false;
        m_Status = kVideoPlaybackNoMedia;
        return;
    }
    info->GetSize(m_Width, m_Height);
    const float rate = info->GetFrameRate();
    // Sizes and counts come from outside: nothing is made for an empty video.
    if (m_Width == 0 || m_Height == 0 || m_Media->GetFrameCount() == 0 || !(rate > 0.0f))
    {
        m_Open = false;
        m_Status = kVideoPlaybackNoMedia;
        return;
    }
    m_FrameDuration = 1.0 / double(rate);
    // Neither back end renders into textures itself: the frames are buffered.
    m_Output = ORVEX_NEW(VideoMediaBufferedOutput, kMemVideo, *m_Media, gpuConversion, poolSize, m_FrameDuration,
                                                              m_Status);
    // Set after the output exists, since presenting, stepping and the decode pick all start by
    // testing m_Open.
    m_Open = true;
}

// Returns false without touching frameIndex while a seek is pending or no frame fits the time.
// Once a frame is selected it reports a finished seek, pushes sound, presents, and then handles
// the loop point.
bool VideoPlayback::PresentAtTime(Texture* texture, double time, int64_t& frameIndex)
{
    if (m_PendingSeek.load() != -1 || !m_Open || m_Output == nullptr)
        return false;
    VideoOutputFrame* frame = nullptr;
    if (!m_Output->SelectFrame(*this, time, frame) || frame == nullptr)
        return false;
    // A seek is reported when the first frame after it can be selected, not when the decoder has
    // moved. The fields are cleared before the call so that a callback which starts another seek
    // does not have its new request wiped out.
    if (m_SeekDone.load())
    {
        VideoPlaybackCallback callback = m_SeekCallback;
        void* userData = m_SeekUserData;
        m_SeekCallback = nullptr;
        m_SeekUserData = nullptr;
        m_SeekDone.store(false);
        if (callback != nullptr)
            callback(userData);
    }
    if (IsPlaying())
        PushAudio(frame);
    int64_t index = -1;
    const bool presented = m_Output->Present(texture, frame, *this, time, index);
    frameIndex = index;
    const uint64_t count = GetFrameCount();
    if (index >= 0 && IsLoopPoint(uint64_t(index), count))
    {
        // The last frame can be presented several times in a row. The flag lets it signal once and
        // is cleared as soon as a different frame, or none, is presented.
        if (!m_LoopSignalled)
        {
            if (!m_Looping)
                Pause();
            else if (!m_Output->BuffersFrames())
                m_RewindRequested.store(true);
            if (m_LoopCallback != nullptr)
                m_LoopCallback(m_LoopUserData);
            m_LoopSignalled = true;
            if (m_Looping)
                SetClock(0.0);
        }
    }
    else
        m_LoopSignalled = false;
    return presented;
}

bool VideoPlayback::PresentAtClock(Texture* texture, int64_t& frameIndex)
{
    return PresentAtTime(texture, GetClock(), frameIndex);
}

// Presents at the earliest ready frame's time, but never later than the clock: with the clock at
// 1.5 s and the earliest frame at 2.0 s it asks for 1.5 s.
bool VideoPlayback::PresentNext(Texture* texture, int64_t& frameIndex)
{
    if (m_Output == nullptr)
        return false;
    double earliest = 0.0;
    if (!m_Output->GetEarliestReadyTime(earliest))
        return false;
    return PresentAtTime(texture, std::min(GetClock(), earliest), frameIndex);
}

// Decodes at most one frame and returns false when nothing was decoded, which makes the caller
// sleep briefly. The one-shot callback runs here, on the decode thread and with the playback's
// lock held, even if no frame follows.
bool VideoPlayback::DecodeStep()
{
    if (m_OneShotCallback != nullptr)
    {
        VideoPlaybackCallback callback = m_OneShotCallback;
        void* userData = m_OneShotUserData;
        m_OneShotCallback = nullptr;
        m_OneShotUserData = nullptr;
        callback(userData);
    }
    if (!m_Open || m_Output == nullptr)
        return false;
    int64_t index = -1;
    if (!m_Output->DecodeInto(*this, index))
        return false;
    // With 100 frames, decoding index 99 asks for the rewind, so the first frames of the next
    // round are buffered while the last ones are still being shown.
    if (m_Output->BuffersFrames() && m_Looping && index >= 0 && IsLoopPoint(uint64_t(index), GetFrameCount()))
        m_RewindRequested.store(true);
    return true;
}

// Called with the playback's lock held and after PickNextToDecode has checked that an output
// exists. The seek comes before the decode step so that the next frame decoded belongs to the new
// position.
void VideoPlayback::ServiceOnDecodeThread()
{
    const int32_t seek = m_PendingSeek.load();
    if (seek != -1 && m_Open)
    {
        // The earlier pause state is put back after the seek, so seeking does not start a paused
        // playback.
        const bool paused = m_Paused.load();
        m_Paused.store(true);
        m_Output->ResetAllFrames();
        // A failed seek leaves the clock, and still completes.
        if (m_Media->SeekToFrame(int64_t(uint32_t(seek))))
            SetClock(m_Media->FrameToTime(int64_t(uint32_t(seek))));
        m_Paused.store(paused);
        // Until this is cleared PresentAtTime refuses to present, so no frame is shown while the
        // buffers are being reset. The done flag then lets it report the seek.
        m_PendingSeek.store(-1);
        m_SeekDone.store(true);
    }
    // The request stays set when Rewind fails and is tried again on the next round.
    if (m_RewindRequested.load() && m_Media != nullptr && m_Media->Rewind())
        m_RewindRequested.store(false);
    if (!DecodeStep())
        ThreadSleep(0.001);
}

// ------------------------------------------------------------------- audio

void VideoPlayback::SetAudioTrackTarget(uint16_t track, bool enabled, int32_t sourceInstanceId)
{
    if (m_AudioTracks.size() <= track)
        m_AudioTracks.resize(size_t(track) + 1);
    m_AudioTracks[track].source = sourceInstanceId;
    m_AudioTracks[track].enabled = enabled;
    ConfigureAudioTrack(track);
}

// Applies the recorded target to the media. A track is enabled only if it has channels and a
// sample rate, was asked for, and its source is reported alive; without the liveness hook every
// track stays disabled.
void VideoPlayback::ConfigureAudioTrack(uint16_t track)
{
    const VideoMediaInfo* info = m_Media != nullptr ? m_Media->GetInfo() : nullptr;
    if (info == nullptr)
        return;
    const uint16_t channels = info->GetAudioChannelCount(track);
    const uint32_t rate = info->GetAudioSampleRate(track);
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    const bool sourceAlive = track < m_AudioTracks.size() && m_AudioTracks[track].source != 0 &&
                             hooks.isAudioSourceAlive != nullptr &&
                             hooks.isAudioSourceAlive(m_AudioTracks[track].source);
    const bool enabled =
        channels != 0 && rate != 0 && track < m_AudioTracks.size() && m_AudioTracks[track].enabled && sourceAlive;
    m_Media->SetAudioTrackEnabled(track, enabled);
    if (!enabled)
        return;
    VideoAudioTrack& record = m_AudioTracks[track];
    record.channelCount = channels;
    // An existing channel is kept, so repeated calls do not create a second one. A new one can be
    // made after DropReleasedChannels or ReleaseAudioChannels has cleared the view.
    if (record.channel.channel != nullptr || hooks.createVideoAudioChannel == nullptr)
        return;
    VideoAudioChannelView view;
    if (hooks.createVideoAudioChannel(record.source, int32_t(channels), int32_t(rate), view))
        record.channel = view;
}

void VideoPlayback::PushAudio(VideoOutputFrame* frame)
{
    if (m_Output == nullptr)
        return;
    // The two counts can differ: targets may be recorded for tracks the media lacks, and media
    // tracks may have no target.
    const size_t count = std::min<size_t>(GetAudioTrackCount(), m_AudioTracks.size());
    for (size_t i = 0; i < count; ++i)
    {
        const VideoAudioTrack& record = m_AudioTracks[i];
        if (!record.enabled || record.channel.channel == nullptr || IsChannelReleased(record.channel))
            continue;
        dynamic_array<float>* samples = m_Output->GetAudioSamples(frame, uint16_t(i));
        const uint16_t channels = GetAudioChannelCount(uint16_t(i));
        if (samples == nullptr || samples->empty() || channels == 0)
            continue;
        // Samples are interleaved, so 4096 floats in stereo are 2048 sample frames. At speed 2 the
        // first 1024 of them are written; at speed 1 or below all are.
        uint32_t frames = uint32_t(samples->size() / channels);
        // Faster than real time: the rest of the frame's sound is dropped
        // so that audio keeps up with the clock.
        if (m_Speed > 1.0f)
            frames = uint32_t(double(frames) / double(m_Speed));
        WriteAudioRing(uint16_t(i), samples->data(), frames);
    }
}

// Takes interleaved samples and counts in sample frames. True means the channel could take sound,
// even if part of it was discarded for lack of room; false means there is no usable channel.
bool VideoPlayback::WriteAudioRing(uint16_t track, const float* samples, uint32_t frames)
{
    if (track >= m_AudioTracks.size())
        return false;
    const VideoAudioTrack& record = m_AudioTracks[track];
    if (record.channel.channel == nullptr || record.channel.ring == nullptr || IsChannelReleased(record.channel))
        return false;
    const uint32_t channels = record.channelCount;
    const uint64_t wanted = uint64_t(frames) * channels;
    if (wanted == 0)
        return true;
    // Limits the request to the largest multiple of the channel count that fits 32 bits, so a
    // sample frame is not cut: for 6 channels that is 4294967292. The early return above
    // guarantees channels is not zero here.
    const uint32_t asked = uint32_t(std::min<uint64_t>(wanted, UINT32_MAX / channels * channels));
    const uint32_t written = record.channel.ring->Write(samples, asked, channels);
    // For stereo with 2048 values asked and 1536 written, the warning reports (2048 - 1536) / 2 =
    // 256 sample frames.
    if (written < asked)
        LogMessageFormat(__FILE__, __LINE__, kLogModeWarning, 0,
                         "VideoPlayback audio buffer overflow.  %u sample frames discarded.",
                         (asked - written) / channels);
    return true;
}

void VideoPlayback::DropReleasedChannels()
{
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    for (VideoAudioTrack& record : m_AudioTracks)
        if (record.channel.channel != nullptr && IsChannelReleased(record.channel))
        {
            // The audio side has let it go: it is freed by the hand-back.
            if (hooks.destroyVideoAudioChannel != nullptr)
                hooks.destroyVideoAudioChannel(record.source, record.channel);
            // Clearing the view lets ConfigureAudioTrack create a fresh channel for the same track
            // and prevents a second hand-back.
            record.channel = VideoAudioChannelView();
        }
}

// Unlike DropReleasedChannels this hands back every channel, whether or not the audio side has let
// it go.
void VideoPlayback::ReleaseAudioChannels()
{
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    for (VideoAudioTrack& record : m_AudioTracks)
    {
        if (record.channel.channel != nullptr && hooks.destroyVideoAudioChannel != nullptr)
            hooks.destroyVideoAudioChannel(record.source, record.channel);
        record.channel = VideoAudioChannelView();
    }
}

// ----------------------------------------------------------------- manager

VideoPlaybackManager::VideoPlaybackManager()
{
    // A thread's entry function receives just its DecodeThread, so each needs the way back to the
    // manager.
    for (DecodeThread& thread : m_Threads)
        thread.manager = this;
}

VideoPlaybackManager::~VideoPlaybackManager()
{
    // The threads must have ended before any playback is deleted, because they use playbacks
    // without holding the manager's lock.
    StopThreads();
    std::vector<VideoPlayback*> playbacks;
    playbacks.swap(m_Playbacks);
    m_History.clear();
    m_PickCounts.clear();
    for (VideoPlayback* playback : playbacks)
        ORVEX_DELETE(playback, kMemVideo);
}

// Null restores the time manager's clock. The source is shared by the whole program rather than
// kept per manager.
void VideoPlaybackManager::SetRealtimeSource(RealtimeSource source)
{
    s_Realtime = source != nullptr ? source : &RealtimeFromTimeManager;
}

// Returns null if the open fails here. A URL of an explicit kind is returned while still opening,
// so its later failure shows only through IsOpenPending; a kind chosen by path is opened at once,
// even for a URL.
VideoPlayback* VideoPlaybackManager::CreatePlayback(const char* path, const char* sourcePath, uint64_t offset,
                                                    uint64_t size, int32_t kind, bool gpuConversion,
                                                    bool splitAlpha)
{
    Mutex::AutoLock lock(m_Lock);
    if (path == nullptr || *path == '\0')
        return nullptr;
    VideoPlayback* playback = ORVEX_NEW(VideoPlayback, kMemVideo, *this);
    const bool background = VideoPathNeedsBackgroundOpen(path);
    VideoMedia* media = nullptr;
    if (kind == kVideoMediaByPath)
        media = CreateAndOpenVideoMediaForPath(path);
    else
        media = CreateVideoMedia(VideoMediaKind(kind));
    if (media != nullptr && background && kind != kVideoMediaByPath)
    {
        VideoAsyncOpen* open = ORVEX_NEW(VideoAsyncOpen, kMemVideo);
        open->path = path;
        open->playback = playback;
        open->media = media;
        open->gpuConversion = gpuConversion;
        open->poolSize = m_PoolSize;
        // Everything in the request is filled in before scheduling, since the job may start on
        // another thread immediately.
        playback->m_AsyncOpen = open;
        BackgroundWorkerQueue* queue = GetBackgroundWorkerQueue();
        if (queue != nullptr)
            queue->ScheduleJobDepends(open->fence, &VideoAsyncOpen::Run, open, JobFence());
        else
            VideoAsyncOpen::Run(open);
    }
    else if (media != nullptr && kind != kVideoMediaByPath)
    {
        VideoMediaInfo request;
        request.SetAlphaMode(splitAlpha ? kVideoAlphaSplit : kVideoAlphaOpaque);
        if (!media->Open(path, sourcePath, offset, size, kVideoMediaOpenRead, &request))
        {
            DestroyVideoMedia(media);
            media = nullptr;
        }
        playback->m_Media = media;
    }
    else
        playback->m_Media = media;
    const bool opensInBackground = media != nullptr && background && kind != kVideoMediaByPath;
    // A background open has no media information yet, so its output is left to
    // VideoAsyncOpen::Finish.
    if (media == nullptr)
        playback->m_Status = kVideoPlaybackNoMedia;
    else if (!opensInBackground)
        playback->CreateOutput(gpuConversion, m_PoolSize);
    if (playback->m_Status != kVideoPlaybackOk)
    {
        // Deleting the playback also destroys the media it holds.
        ORVEX_DELETE(playback, kMemVideo);
        return nullptr;
    }
    KeepPlayback(playback);
    return playback;
}

// Takes ownership of the media in every case. If null is returned for media without a usable
// video, that media has already been destroyed with the playback.
VideoPlayback* VideoPlaybackManager::AdoptPlayback(VideoMedia* media, bool gpuConversion)
{
    Mutex::AutoLock lock(m_Lock);
    VideoPlayback* playback = ORVEX_NEW(VideoPlayback, kMemVideo, *this);
    playback->m_Media = media;
    if (media == nullptr)
        playback->m_Status = kVideoPlaybackNoMedia;
    else
        playback->CreateOutput(gpuConversion, m_PoolSize);
    if (playback->m_Status != kVideoPlaybackOk)
    {
        ORVEX_DELETE(playback, kMemVideo);
        return nullptr;
    }
    KeepPlayback(playback);
    return playback;
}

// Both callers hold m_Lock. The decode threads start with the first playback kept, and their first
// pick waits on that lock.
void VideoPlaybackManager::KeepPlayback(VideoPlayback* playback)
{
    if (!m_ThreadsRunning && m_ThreadsEnabled)
        StartThreads();
    m_Playbacks.push_back(playback);
}

// A playback that is not listed was never visible to the decode threads and is deleted directly. A
// listed one must first be let go by the thread decoding it.
void VideoPlaybackManager::DestroyPlayback(VideoPlayback* playback)
{
    if (playback == nullptr)
        return;
    m_Lock.Lock();
    const auto listed = std::find(m_Playbacks.begin(), m_Playbacks.end(), playback);
    if (listed == m_Playbacks.end())
    {
        m_Lock.Unlock();
        playback->Stop();
        ORVEX_DELETE(playback, kMemVideo);
        return;
    }
    playback->Stop();
    // The lock is dropped while sleeping because ReleaseHold needs it to clear the holder. The
    // last check and the erase happen under one hold of the lock, so no thread can pick the
    // playback in between.
    while (playback->m_DecodeHolder != nullptr)
    {
        m_Lock.Unlock();
        ThreadSleep(0.001);
        m_Lock.Lock();
    }
    // Searched again because the list may have changed while the lock was released, which would
    // leave the earlier iterator invalid.
    m_Playbacks.erase(std::find(m_Playbacks.begin(), m_Playbacks.end(), playback));
    // Both records are keyed by address. Left behind, they could be charged to a new playback
    // allocated at the same place.
    m_History.erase(std::remove(m_History.begin(), m_History.end(), playback), m_History.end());
    m_PickCounts.erase(std::remove_if(m_PickCounts.begin(), m_PickCounts.end(),
                                      [&](const std::pair<const VideoPlayback*, size_t>& entry)
                                      { return entry.first == playback; }),
                       m_PickCounts.end());
    m_Lock.Unlock();
    // No decode thread can pick it any more.
    ORVEX_DELETE(playback, kMemVideo);
}

bool VideoPlaybackManager::AnyOpenPlaying() const
{
    for (const VideoPlayback* playback : m_Playbacks)
        if (playback->m_Open && playback->IsPlaying())
            return true;
    return false;
}

// Adds the real time since the last call, scaled by speed, to each playing clock: 0.02 s at speed
// 2 adds 0.04 s. A requested step replaces this with one frame for every playback that can step.
void VideoPlaybackManager::UpdateClocks()
{
    if (m_Playbacks.empty())
    {
        m_LastRealtime = -1.0;
        return;
    }
    const double now = s_Realtime();
    // A negative value means there is no earlier reading. The first call then measures zero
    // elapsed time instead of the whole time since startup.
    if (m_LastRealtime < 0.0)
        m_LastRealtime = now;
    const double elapsed = now - m_LastRealtime;
    m_LastRealtime = now;
    // The later calls of one frame add nothing.
    if (elapsed == 0.0 && !m_StepOnce)
        return;
    for (VideoPlayback* playback : m_Playbacks)
    {
        if (m_StepOnce)
        {
            if (playback->CanStep())
                playback->StepForward();
        }
        else if (playback->IsPlaying())
            playback->SetClock(playback->GetClock() + double(playback->m_Speed) * elapsed);
    }
    m_StepOnce = false;
}

void VideoPlaybackManager::Update()
{
    // While the application is paused the clocks still have to be visited, because a requested
    // step is carried out there.
    if (AnyOpenPlaying() || m_ApplicationPaused)
        UpdateClocks();
}

// Forgets the last reading so that the time passed until the next update is not added to the
// clocks. It also cancels a pause and a step still waiting.
void VideoPlaybackManager::ResetClock()
{
    if (!AnyOpenPlaying())
        return;
    m_LastRealtime = -1.0;
    m_ApplicationPaused = false;
    m_StepOnce = false;
}

void VideoPlaybackManager::SetApplicationPaused(bool paused)
{
    if (!paused)
    {
        m_ApplicationPaused = false;
        return;
    }
    // A second pause request steps every playback by one frame.
    if (m_ApplicationPaused)
        m_StepOnce = true;
    m_ApplicationPaused = true;
}

size_t VideoPlaybackManager::GetPickCount(const VideoPlayback* playback) const
{
    for (const auto& entry : m_PickCounts)
        if (entry.first == playback)
            return entry.second;
    return 0;
}

// Chooses one playback with work to do and marks it as held, or returns null. Playbacks held by
// another thread are skipped, so two threads never decode the same one; the caller must give it
// back with ReleaseHold.
VideoPlayback* VideoPlaybackManager::PickNextToDecode(const void* holder)
{
    Mutex::AutoLock lock(m_Lock);
    std::vector<VideoPlayback*> candidates;
    // Playing playbacks come first. Paused ones are considered only when no playing one has work,
    // which still lets them seek and fill their buffers.
    for (int pass = 0; pass < 2 && candidates.empty(); ++pass)
        for (VideoPlayback* playback : m_Playbacks)
        {
            if (!playback->m_Open || playback->m_Output == nullptr ||
                (playback->m_DecodeHolder != nullptr && playback->m_DecodeHolder != holder))
                continue;
            if (pass == 0 && !playback->IsPlaying())
                continue;
            if (playback->m_PendingSeek.load() != -1 || playback->m_Output->HasFreeFrame())
                candidates.push_back(playback);
        }
    if (candidates.empty())
        return nullptr;
    std::vector<double> buffered(candidates.size());
    std::vector<double> picks(candidates.size());
    double pickSum = 0.0;
    double largest = 0.0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        VideoPlayback* playback = candidates[i];
        const double rate = playback->GetFrameRate();
        // Seconds of video already buffered: 3 frames at 30 per second are 0.1 s. A pending seek
        // counts as nothing buffered, since those frames will be thrown away.
        buffered[i] = playback->m_PendingSeek.load() != -1 || !(rate > 0.0)
                          ? 0.0
                          : double(playback->m_Output->GetFramesInUse()) / rate;
        picks[i] = double(GetPickCount(playback));
        pickSum += picks[i];
        largest = std::max(largest, buffered[i]);
    }
    const double C = std::max(pickSum, 1.0);
    // M is at least twice the largest buffered time, so the factor (M - buffered) / M stays
    // between 0.5 and 1 and a full buffer lowers a priority without cancelling it.
    const double M = 2.0 * std::max(largest, 1.0);
    std::vector<double> weighted(candidates.size());
    double total = 0.0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        weighted[i] = double(candidates[i]->m_DecodePriority) * (M - buffered[i]) / M;
        total += weighted[i];
    }
    VideoPlayback* chosen = nullptr;
    double best = -1.0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        // The share of need minus the share of recent picks. For two of priority 1 with 0.1 s and
        // 0 s buffered, M is 2 and the weights are 0.95 and 1. With 6 and 4 earlier picks the
        // scores are 0.487 - 0.6 = -0.113 and 0.513 - 0.4 = 0.113, so the second is chosen. On a
        // tie the earlier one in the list wins.
        const double score = (total > 0.0 ? weighted[i] / total : 0.0) - picks[i] / C;
        if (score > best)
        {
            best = score;
            chosen = candidates[i];
        }
    }
    if (chosen == nullptr)
        return nullptr;
    chosen->m_DecodeHolder = holder;
    // With a single playback there is nothing to balance, so no history is kept.
    if (m_Playbacks.size() > 1)
    {
        m_History.insert(m_History.begin(), chosen);
        bool counted = false;
        for (auto& entry : m_PickCounts)
            if (entry.first == chosen)
            {
                ++entry.second;
                counted = true;
            }
        if (!counted)
            m_PickCounts.emplace_back(chosen, 1);
        // The oldest picks fall off the back and are taken out of the counts, so the counts cover
        // a sliding window and old picks stop weighing on the score. The loop can remove several
        // at once after the list of playbacks has shrunk.
        while (m_History.size() > size_t(kHistoryPerPlayback) * m_Playbacks.size())
        {
            const VideoPlayback* last = m_History.back();
            m_History.pop_back();
            for (auto& entry : m_PickCounts)
                if (entry.first == last && entry.second > 0)
                    --entry.second;
        }
    }
    return chosen;
}

// After this DestroyPlayback may delete the playback at any moment, so the caller must not touch
// it again.
void VideoPlaybackManager::ReleaseHold(VideoPlayback* playback)
{
    Mutex::AutoLock lock(m_Lock);
    playback->m_DecodeHolder = nullptr;
}

void* VideoPlaybackManager::DecodeThreadEntry(void* userData)
{
    DecodeThread* self = static_cast<DecodeThread*>(userData);
    self->manager->DecodeThreadLoop(*self);
    return nullptr;
}

// Picks, serves and releases one playback per round. The manager's lock is not held while
// decoding, so other threads can pick and the list can change meanwhile.
void VideoPlaybackManager::DecodeThreadLoop(DecodeThread& self)
{
    while (!self.thread.IsQuitSignaled())
    {
        VideoPlayback* playback = PickNextToDecode(&self);
        if (playback == nullptr)
        {
            bool busy;
            {
                // The lock covers the walk over the list but not the sleep, which would otherwise
                // block everyone else for up to 0.1 s.
                Mutex::AutoLock lock(m_Lock);
                busy = AnyOpenPlaying();
            }
            ThreadSleep(busy ? 0.001 : 0.1);
            continue;
        }
        {
            // This scope has to end before ReleaseHold: once the hold is gone the playback may be
            // deleted, and its mutex with it.
            Mutex::AutoLock lock(playback->m_Lock);
            playback->ServiceOnDecodeThread();
        }
        ReleaseHold(playback);
    }
}

void VideoPlaybackManager::StartThreads()
{
    for (DecodeThread& thread : m_Threads)
        thread.thread.Run(&VideoPlaybackManager::DecodeThreadEntry, &thread);
    m_ThreadsRunning = true;
}

// All threads are signalled before the first wait, so they wind down together. The caller must not
// hold m_Lock, since a decode thread needs it to get back to its quit test.
void VideoPlaybackManager::StopThreads()
{
    if (!m_ThreadsRunning)
        return;
    for (DecodeThread& thread : m_Threads)
        thread.thread.SignalQuit();
    for (DecodeThread& thread : m_Threads)
        thread.thread.WaitForExit();
    m_ThreadsRunning = false;
}

// --------------------------------------------------------------- factories

VideoPlaybackManager* GetVideoPlaybackManager()
{
    return s_Manager;
}

VideoPlaybackManager& GetOrCreateVideoPlaybackManager()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(VideoPlaybackManager, kMemVideo);
    return *s_Manager;
}

// Creates the manager on demand and returns the playback paused, so it does not run until the
// caller starts it. The loop callback gets the same user data on each call.
VideoPlayback* OpenVideoPlaybackForClip(const char* resourcePath, const char* sourcePath, uint64_t offset,
                                        uint64_t size, int32_t kind, bool gpuConversion, bool splitAlpha,
                                        VideoPlaybackErrorCallback /*errorCallback*/,
                                        VideoPlaybackCallback loopCallback, void* userData)
{
    VideoPlaybackManager& manager = GetOrCreateVideoPlaybackManager();
    VideoPlayback* playback =
        manager.CreatePlayback(resourcePath, sourcePath, offset, size, kind, gpuConversion, splitAlpha);
    if (playback == nullptr)
    {
        // A manager created just for this failed open is not left behind.
        if (manager.GetPlaybackCount() == 0)
        {
            ORVEX_DELETE(s_Manager, kMemVideo);
            s_Manager = nullptr;
        }
        return nullptr;
    }
    playback->SetLoopPointCallback(loopCallback, userData);
    playback->Pause();
    return playback;
}

// The kind is worked out from the URL and the rest follows the clip path, without split alpha.
// Whether the open runs in the background is decided in CreatePlayback.
VideoPlayback* OpenVideoPlaybackForUrl(const char* url, bool gpuConversion, VideoPlaybackErrorCallback errorCallback,
                                       VideoPlaybackCallback loopCallback, void* userData)
{
    return OpenVideoPlaybackForClip(url, "", 0, 0, GetVideoMediaKindForPath(url), gpuConversion, false,
                                    errorCallback, loopCallback, userData);
}

void ReleaseVideoPlayback(VideoPlayback* playback)
{
    if (s_Manager == nullptr || playback == nullptr)
        return;
    s_Manager->DestroyPlayback(playback);
    // Deleting the manager with the last playback also ends its decode threads; the next open
    // creates a new one.
    if (s_Manager->GetPlaybackCount() == 0)
    {
        ORVEX_DELETE(s_Manager, kMemVideo);
        s_Manager = nullptr;
    }
}
