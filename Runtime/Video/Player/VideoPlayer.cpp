/*
 * Turns the stored settings of a video component into one running VideoPlayback and shows its
 * frames. Prepare opens the playback through replaceable openers, Play starts it, and the
 * per-frame Update waits for its output, steps the clocks, presents the due frame and raises
 * events through a sink shared by the whole process. Setters store their value, and some also hand
 * it to the open playback. A seek asked for while no playback exists waits in m_PendingSeek until
 * Prepare applies it. Stop, deactivation and destruction delete the playback, so methods check
 * m_Playback for null before using it.
 */
#include "Runtime/Video/Player/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/Player/VideoPlayerManager.h"
#include "Runtime/Video/VideoClip.h"
#include "Runtime/Video/VideoMedia.h"

ORVEX_IMPLEMENT_CLASS(VideoPlayer, 328, .initCallback = VideoPlayer::InitializeClass,
                      .cleanupCallback = VideoPlayer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(VideoPlayer)

namespace
{
// SetPlaybackSpeed raises anything at or below this to it: 0 and -1 both become 0.001, so a speed
// set there neither halts nor reverses the clock.
constexpr float kMinPlaybackSpeed = 0.001f;

// One sink serves all players; while it is null, Raise drops events without a trace.
VideoPlayerEventSink s_EventSink = nullptr;
// Copied into m_GpuConversion by the constructor, so a change reaches players made afterwards and
// leaves existing ones as they are.
bool s_GpuConversionDefault = true;

// Declared ahead because the opener pointers below start out with the addresses of these two
// functions.
VideoPlayback* OpenClipPlayback(const VideoClip& clip, bool gpuConversion, VideoPlayer& player);
VideoPlayback* OpenUrlPlayback(const char* url, bool gpuConversion, VideoPlayer& player);
VideoClipPlaybackOpener s_ClipOpener = &OpenClipPlayback;
VideoUrlPlaybackOpener s_UrlOpener = &OpenUrlPlayback;

// The player goes along as raw user data for the loop callback, so the playback must not outlive
// it; CleanupBeforeDestroy sees to that. No error callback is passed: a failed open shows as a
// null result, which Prepare reports.
VideoPlayback* OpenClipPlayback(const VideoClip& clip, bool gpuConversion, VideoPlayer& player)
{
    // The byte range is handed over as 32-bit values.
    return OpenVideoPlaybackForClip(clip.GetResourcePath().c_str(), clip.GetOriginalPath().c_str(),
                                    uint32_t(clip.GetResourceOffset()), uint32_t(clip.GetResourceSize()),
                                    clip.GetFormat(), gpuConversion, clip.HasSplitAlpha(), nullptr, &VideoPlayer::OnLoopPoint,
                                    &player);
}

VideoPlayback* OpenUrlPlayback(const char* url, bool gpuConversion, VideoPlayer& player)
{
    return OpenVideoPlaybackForUrl(url, gpuConversion, nullptr, &VideoPlayer::OnLoopPoint, &player);
}

// Spaces and tabs off both ends.
void TrimUrl(CoreString& url)
{
    // The kept text is the half-open range from begin to end. For a URL of two spaces, "a.mp4" and
    // one space, the size is 8, begin stops at 2 and end at 7, which leaves 5 characters.
    size_t begin = 0;
    size_t end = url.size();
    while (begin < end && (url[begin] == ' ' || url[begin] == '\t'))
        ++begin;
    // Bounded by begin, so a URL of blanks alone ends with both equal and becomes empty.
    while (end > begin && (url[end - 1] == ' ' || url[end - 1] == '\t'))
        --end;
    // The new string is built completely from the old buffer before the assignment replaces it. A
    // URL with nothing to trim is not copied at all.
    if (begin != 0 || end != url.size())
        url = CoreString(url.c_str() + begin, CoreString::size_type(end - begin));
}

} // namespace

VideoPlayer::VideoPlayer(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_TargetAudioSources(label), m_DirectAudioVolumes(label), m_Url(label),
      m_TargetMaterialName(label), m_TargetMaterialProperty(label), m_EnabledAudioTracks(label),
      m_DirectAudioMutes(label), m_GpuConversion(s_GpuConversionDefault)
{
}

// Nothing is torn down here: CleanupBeforeDestroy has to run first to release the playback, the
// texture and the hooks.
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::InitializeClass()
{
    // The pointer is not kept, since CleanupClass finds the manager again through
    // GetVideoPlayerManager. A manager that already exists stays in use.
    if (GetVideoPlayerManager() == nullptr)
        ORVEX_NEW(VideoPlayerManager, kMemVideo);
}

void VideoPlayer::CleanupClass()
{
    // The slot is cleared just when it holds this manager, so a different module interface
    // installed there is left in place.
    VideoPlayerManager* manager = GetVideoPlayerManager();
    if (manager == nullptr)
        return;
    // The module slot never keeps a deleted manager.
    if (GetVideoModuleInterface() == manager)
        SetVideoModuleInterface(nullptr);
    ORVEX_DELETE(manager, kMemVideo);
}

// One body serves both reading and writing, so the names and the order of the calls define the
// stored layout. Moving, renaming or dropping a line changes how existing data is read.
template<class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_VideoClip, "m_VideoClip");
    transfer.Transfer(m_TargetCameraAlpha, "m_TargetCameraAlpha");
    transfer.Transfer(m_TargetCamera, "m_TargetCamera");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetMaterialRenderer, "m_TargetMaterialRenderer");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_DataSource, "m_DataSource");
    transfer.Transfer(m_PlaybackSpeed, "m_PlaybackSpeed");
    transfer.Transfer(m_AudioOutputMode, "m_AudioOutputMode");
    transfer.Transfer(m_TargetAudioSources, "m_TargetAudioSources");
    transfer.Transfer(m_DirectAudioVolumes, "m_DirectAudioVolumes");
    transfer.Transfer(m_Url, "m_Url");
    // Strings and arrays of bools can end at any byte, so the stream is brought back to its
    // alignment before the next field. Both directions must align at the same places.
    transfer.Align();
    transfer.Transfer(m_TargetMaterialName, "m_TargetMaterialName");
    transfer.Align();
    transfer.Transfer(m_TargetMaterialProperty, "m_TargetMaterialProperty");
    transfer.Align();
    transfer.Transfer(m_EnabledAudioTracks, "m_EnabledAudioTracks");
    transfer.Align();
    transfer.Transfer(m_DirectAudioMutes, "m_DirectAudioMutes");
    transfer.Align();
    transfer.Transfer(m_ControlledAudioTrackCount, "m_ControlledAudioTrackCount");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_SkipOnDrop, "m_SkipOnDrop");
    transfer.Transfer(m_Looping, "m_Looping");
    transfer.Transfer(m_WaitForFirstFrame, "m_WaitForFirstFrame");
    transfer.Transfer(m_FrameReadyEventEnabled, "m_FrameReadyEventEnabled");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // This block warns and changes nothing. The cap itself is applied in MakeTracksConsistent,
        // which also replaces the loaded count with the clip's own when the data source is a clip.
        if (m_ControlledAudioTrackCount > kVideoMaxControlledTracks)
        {
            const char* file = transfer.GetCachedReader().GetPathName();
            ORVEX_WARNING("The video player '%s' of '%s' controls %u audio tracks; at most %u are kept", GetName(),
                          file != nullptr ? file : "", unsigned(m_ControlledAudioTrackCount),
                          unsigned(kVideoMaxControlledTracks));
        }
    }
}

// ---- object life ----------------------------------------------------------------------------

void VideoPlayer::Reset()
{
    // Sets plain fields and nothing else: the open playback, the pending seek, the material target
    // and the camera hook stay as they are, unlike in ResetFromContext. The render mode is left
    // unset and no tracks are controlled.
    Super::Reset();
    m_VideoClip = PPtr<VideoClip>();
    m_TargetCameraAlpha = 1.0f;
    m_TargetCamera = PPtr<Camera>();
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetMaterialRenderer = PPtr<Renderer>();
    m_RenderMode = kVideoRenderUnset;
    m_AspectRatio = 2;
    m_DataSource = 0;
    m_PlaybackSpeed = 1.0f;
    m_AudioOutputMode = 0;
    m_TargetAudioSources.clear();
    m_DirectAudioVolumes.clear();
    m_Url.clear();
    m_TargetMaterialName.clear();
    m_TargetMaterialProperty.clear();
    m_EnabledAudioTracks.clear();
    m_DirectAudioMutes.clear();
    m_ControlledAudioTrackCount = 0;
    m_PlayOnAwake = true;
    m_SkipOnDrop = true;
    m_Looping = false;
    m_WaitForFirstFrame = false;
    m_FrameReadyEventEnabled = false;
}

void VideoPlayer::ResetFromContext()
{
    Super::ResetFromContext();
    // Released first, because the clip, URL and targets it was opened with are cleared below.
    ReleasePlayback();
    m_PendingSeek = -1.0;
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_AspectRatio = 2;
    m_VideoClip = PPtr<VideoClip>();
    m_Url.clear();
    m_DataSource = 0;
    m_TargetCamera = PPtr<Camera>();
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetMaterialRenderer = PPtr<Renderer>();
    UpdateMaterialTarget(kVideoRenderApiOnly);
    m_TargetMaterialName.clear();
    m_TargetMaterialProperty.clear();
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_WaitForFirstFrame = false;
    m_PlayOnAwake = true;
    m_SkipOnDrop = true;
    m_ControlledAudioTrackCount = 1;
    // The arrays are emptied before the resize because a resize fills just the added elements;
    // without this, the first track would keep its old flag, source, volume and mute.
    m_EnabledAudioTracks.clear();
    m_TargetAudioSources.clear();
    m_DirectAudioVolumes.clear();
    m_DirectAudioMutes.clear();
    ResizeTrackArrays(1);

    GameObject* gameObject = GetGameObjectPtr();
    // Picks the target from what sits on the same game object: a renderer wins over a camera when
    // both are there, and with neither, or with no game object, the mode becomes render texture.
    Component* renderer = gameObject != nullptr ? gameObject->QueryComponentByType(Renderer::GetTypeStatic()) : nullptr;
    Component* camera = gameObject != nullptr ? gameObject->QueryComponentByType(Camera::GetTypeStatic()) : nullptr;
    if (renderer != nullptr)
    {
        m_RenderMode = kVideoRenderMaterialOverride;
        m_TargetMaterialRenderer = PPtr<Renderer>(static_cast<Renderer*>(renderer));
    }
    else if (camera != nullptr)
    {
        m_RenderMode = kVideoRenderCameraFarPlane;
        m_TargetCamera = PPtr<Camera>(static_cast<Camera*>(camera));
    }
    else
        m_RenderMode = kVideoRenderTexture;
    // The audio library is above this one: its source is found by class name.
    const RuntimeTypeRecord* sourceType = FindTypeByName("AudioSource");
    // The type lookup gives null when no such class is registered; that case ends in output mode
    // 2, as does a game object without the component.
    Component* source = gameObject != nullptr && sourceType != nullptr ? gameObject->QueryComponentByType(*sourceType)
                                                                        : nullptr;
    if (source != nullptr)
    {
        // Index 0 exists because ResizeTrackArrays(1) ran above.
        m_AudioOutputMode = 1;
        m_TargetAudioSources[0] = PPtr<Object>(source);
    }
    else
        m_AudioOutputMode = 2;
}

void VideoPlayer::AwakeStep(int32_t awakeMode)
{
    // An inactive player skips everything here; RegisterActive runs this step again when it is
    // activated.
    if (!IsActiveAndEnabled())
        return;
    m_InAwake = true;
    // Mode 3 is the one RegisterActive passes. The texture and the material target are set up
    // before playback may start; other modes merely reapply the settings.
    if (awakeMode == 3)
    {
        EnsureTexture();
        UpdateMaterialTarget(m_RenderMode);
        StartIfPlayOnAwake();
    }
    // Has to follow the start above: Prepare does not hand the speed or the looping flag to the
    // playback it opens, so a playback started a moment ago gets them here.
    ApplySettings();
    m_InAwake = false;
}

void VideoPlayer::AwakeAfterLoad(int32_t awakeMode)
{
    AwakeStep(awakeMode);
    Behaviour::AwakeAfterLoad(awakeMode);
}

void VideoPlayer::CheckConsistency()
{
    Super::CheckConsistency();
    MakeTracksConsistent();
}

// With a clip as data source the count comes from the clip, or is 0 without one; otherwise the
// stored count stands. It is capped before the arrays are resized, so the arrays and the count
// agree: a clip with 2 audio tracks gives four arrays of 2 entries.
void VideoPlayer::MakeTracksConsistent()
{
    uint16_t count;
    if (m_DataSource == 0)
    {
        const VideoClip* clip = GetClip();
        count = clip != nullptr ? clip->GetAudioTrackCount() : uint16_t(0);
    }
    else
        count = m_ControlledAudioTrackCount;
    m_ControlledAudioTrackCount = std::min(count, kVideoMaxControlledTracks);
    ResizeTrackArrays(m_ControlledAudioTrackCount);
    // A URL made of blanks alone becomes empty here, which Prepare takes as no URL.
    TrimUrl(m_Url);
}

// Leaves the manager first and then drops the camera and material hooks. The playback goes before
// the texture it presents into, and before the object itself, whose address it holds for its
// callbacks.
void VideoPlayer::CleanupBeforeDestroy()
{
    if (VideoPlayerManager* manager = GetVideoPlayerManager())
        manager->Remove(*this);
    UpdateCameraHook(kVideoRenderApiOnly);
    UpdateMaterialTarget(kVideoRenderApiOnly);
    ReleasePlayback();
    ReleaseTexture();
    Super::CleanupBeforeDestroy();
}

void VideoPlayer::RegisterActive()
{
    if (VideoPlayerManager* manager = GetVideoPlayerManager())
        manager->Add(*this);
    // Runs at each activation, not just after loading. As UnregisterActive deletes the playback, a
    // player set to play on awake opens a new one every time it is enabled in play mode.
    AwakeStep(3);
}

void VideoPlayer::UnregisterActive()
{
    // Deletes the playback instead of pausing it, so the position is lost and the next activation
    // begins anew.
    Stop();
    if (VideoPlayerManager* manager = GetVideoPlayerManager())
        manager->Remove(*this);
    UpdateCameraHook(kVideoRenderApiOnly);
    UpdateMaterialTarget(kVideoRenderApiOnly);
}

bool VideoPlayer::IsActiveAndEnabled() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return GetEnabled() && gameObject != nullptr && gameObject->IsActive();
}

// ---- playback control -----------------------------------------------------------------------

void VideoPlayer::Prepare()
{
    // Keeps the playback there is, which lets Play call Prepare without checking whether it has
    // been done.
    if (m_Playback != nullptr)
        return;
    VideoClip* clip = GetClip();
    // With neither a clip nor a URL this returns without an event. A source that does not fit the
    // data source is an error instead: data source 1 with a clip but an empty URL opens nothing
    // and reports that it can't play.
    if (clip == nullptr && m_Url.empty())
        return;
    if (m_DataSource == 0 && clip != nullptr)
        m_Playback = s_ClipOpener(*clip, m_GpuConversion, *this);
    else if (m_DataSource == 1 && !m_Url.empty() && IsPlayableVideoPath(m_Url.c_str()))
        m_Playback = s_UrlOpener(m_Url.c_str(), m_GpuConversion, *this);
    if (m_Playback == nullptr)
    {
        RaiseCantPlay(m_Url.c_str());
        return;
    }
    // The playback is still paused at this point, so the audio routing and the stored seek are in
    // place before Play can start it.
    ConfigureAudioTracks();
    ApplyPendingSeek();
    // Makes Update go through its output-ready and first-frame steps again for the new playback.
    m_Open = false;
    m_FirstFrame = false;
    UpdateCameraHook(m_RenderMode);
}

void VideoPlayer::ConfigureAudioTracks()
{
    // Direct output (mode 2) has no back end: no track is configured.
    if (m_AudioOutputMode != 1)
        return;
    for (uint16_t track = 0; track < m_ControlledAudioTrackCount; ++track)
    {
        bool enabled = track < m_EnabledAudioTracks.size() && m_EnabledAudioTracks[track];
        // Read as an identifier because the playback's track record stores an instance ID, not a
        // pointer.
        const int32_t source =
            track < m_TargetAudioSources.size() ? m_TargetAudioSources[track].GetInstanceID() : 0;
        // A track stays enabled only if its source is set and still exists. An enabled track with
        // source 0 is passed on as disabled with target 0, so each controlled track is configured
        // either way.
        enabled = enabled && source != 0 && InstanceIDToObject(source) != nullptr;
        m_Playback->SetAudioTrackTarget(track, enabled, enabled ? source : 0);
    }
}

void VideoPlayer::ApplyPendingSeek()
{
    // Any negative value means that no seek is waiting.
    if (m_PendingSeek < 0.0 || m_Playback == nullptr)
        return;
    // The flag gives the unit: a stored 90 is frame 90 or second 90. No callback is passed, so a
    // seek stored before opening raises no seek-completed event, unlike one made on an open
    // playback.
    if (m_PendingSeekIsFrame)
        m_Playback->SeekToFrame(int64_t(m_PendingSeek), nullptr, nullptr);
    else
        m_Playback->SeekToTime(m_PendingSeek, nullptr, nullptr);
    m_PendingSeek = -1.0;
}

void VideoPlayer::Play()
{
    if (m_Playback != nullptr && m_Playback->IsPlaying())
        return;
    Prepare();
    if (m_Playback != nullptr)
    {
        // When the first frame is to be waited for and the playback is not prepared, it stays
        // paused here. Update calls Play again after presenting that frame if play on awake is set
        // too.
        if (IsPrepared() || !m_WaitForFirstFrame)
            m_Playback->Start();
        m_PendingSeek = -1.0;
        Raise(kVideoEventStarted);
    }
    // Looked up after Prepare because the manager does not exist until the first playback is
    // opened, and it may still be null when that open failed.
    if (VideoPlaybackManager* playbacks = GetVideoPlaybackManager())
        playbacks->ResetClock();
}

void VideoPlayer::Pause()
{
    if (m_Playback != nullptr)
        m_Playback->Pause();
    // Also drops a seek stored without a playback, so a later Prepare begins at the start.
    m_PendingSeek = -1.0;
}

void VideoPlayer::Stop()
{
    ReleasePlayback();
    m_Open = false;
    m_FirstFrame = false;
    m_PendingSeek = -1.0;
}

void VideoPlayer::ReleasePlayback()
{
    if (m_Playback == nullptr)
        return;
    // The member is cleared before the two calls, so code reached from them finds no playback
    // instead of one being deleted. The release also deletes the playback manager along with its
    // last playback, so a manager pointer fetched earlier must not be used afterwards.
    VideoPlayback* playback = m_Playback;
    m_Playback = nullptr;
    playback->Stop();
    ReleaseVideoPlayback(playback);
}

void VideoPlayer::StepForward()
{
    if (m_Playback != nullptr)
        m_Playback->StepForward();
}

bool VideoPlayer::IsPlaying() const
{
    return m_Playback != nullptr && m_Playback->IsPlaying();
}

bool VideoPlayer::CanSetSkipOnDrop() const
{
    return m_Playback != nullptr && m_Playback->CanSetSkipOnDrop();
}

bool VideoPlayer::CanSetDirectAudioVolume() const
{
    // False with or without a playback, since CanOutputDirectAudio returns false.
    return m_Playback != nullptr && m_Playback->CanOutputDirectAudio();
}

double VideoPlayer::GetTime() const
{
    return m_Playback != nullptr ? m_Playback->GetTime() : 0.0;
}

void VideoPlayer::SetTime(double time)
{
    if (m_Playback != nullptr)
    {
        // The playback keeps this player's address for the completion callback, one more reason it
        // must be released before the player goes.
        m_Playback->SeekToTime(time, &VideoPlayer::OnSeekCompleted, this);
        m_PendingSeek = -1.0;
        return;
    }
    // A negative time stored here counts as no seek, and ApplyPendingSeek passes over it.
    m_PendingSeek = time;
    m_PendingSeekIsFrame = false;
}

int64_t VideoPlayer::GetFrame() const
{
    if (m_Playback == nullptr)
        return 0;
    // Adding 0.5 rounds to the nearest frame: 1.0 s at 29.97 frames per second gives 30.47 and so
    // frame 30, where plain truncation would give 29.
    return int64_t(m_Playback->GetTime() * m_Playback->GetFrameRate() + 0.5);
}

void VideoPlayer::SetFrame(int64_t frame)
{
    if (m_Playback != nullptr)
    {
        m_Playback->SeekToFrame(frame, &VideoPlayer::OnSeekCompleted, this);
        m_PendingSeek = -1.0;
        return;
    }
    // Shares the field with SetTime; a double holds whole frame numbers exactly up to 2^53.
    m_PendingSeek = double(frame);
    m_PendingSeekIsFrame = true;
}

uint64_t VideoPlayer::GetFrameCount() const
{
    return m_Playback != nullptr ? m_Playback->GetFrameCount() : 0;
}

float VideoPlayer::GetFrameRate() const
{
    return m_Playback != nullptr ? float(m_Playback->GetFrameRate()) : 0.0f;
}

// ---- settings -------------------------------------------------------------------------------

void VideoPlayer::StartIfPlayOnAwake()
{
    // Outside play mode nothing starts by itself. Waiting for the first frame opens the playback
    // without starting it and leaves the call to Play to Update.
    if (!IsPlayModeActive() || !m_PlayOnAwake)
        return;
    if (m_WaitForFirstFrame)
        Prepare();
    else
        Play();
}

void VideoPlayer::OnSourceChanged()
{
    // Callers must store the new source before calling this, because the start at the end reads
    // the data source, the clip and the URL.
    EnsureTexture();
    UpdateMaterialTarget(m_RenderMode);
    StartIfPlayOnAwake();
}

void VideoPlayer::SetSource(int32_t source)
{
    if (source == m_DataSource)
        return;
    m_DataSource = source;
    OnSourceChanged();
}

void VideoPlayer::SetUrl(const char* url)
{
    const char* text = url != nullptr ? url : "";
    // A path that can't be played raises the error and leaves the current source untouched. Null
    // is treated as an empty path.
    if (!IsPlayableVideoPath(text))
    {
        RaiseCantPlay(text);
        return;
    }
    m_DataSource = 1;
    m_Url = text;
    OnSourceChanged();
    MakeTracksConsistent();
}

VideoClip* VideoPlayer::GetClip() const
{
    return m_VideoClip.Resolve();
}

void VideoPlayer::SetClip(VideoClip* clip)
{
    if (clip == GetClip())
        return;
    m_VideoClip = PPtr<VideoClip>(clip);
    m_DataSource = 0;
    OnSourceChanged();
    MakeTracksConsistent();
}

void VideoPlayer::SetRenderMode(int32_t mode)
{
    if (mode == m_RenderMode)
        return;
    m_RenderMode = mode;
    EnsureTexture();
    UpdateMaterialTarget(mode);
    UpdateCameraHook(mode);
}

Camera* VideoPlayer::GetTargetCamera() const
{
    return m_TargetCamera.Resolve();
}

void VideoPlayer::SetTargetCamera(Camera* camera)
{
    m_TargetCamera = PPtr<Camera>(camera);
    UpdateCameraHook(m_RenderMode);
}

// Saves resolving the reference on each call. The found pointer is reused while the ID is
// unchanged and nothing has been erased from the instance map. With ID 40 found at erase count 7,
// any erasure moves the count to 8 and forces a new lookup, so a pointer to a destroyed texture is
// not handed out. A null result is not reused, as the object may turn up later.
RenderTexture* VideoPlayer::GetTargetTexture() const
{
    const int32_t id = m_TargetTexture.GetInstanceID();
    // Read before resolving, so an erasure during the lookup leaves an older count behind and the
    // next call looks again.
    const uint64_t erasures = GetInstanceIDMapEraseCount();
    if (m_TargetTextureFound != nullptr && id == m_TargetTextureFoundID && erasures == m_TargetTextureFoundErasures)
        return m_TargetTextureFound;
    m_TargetTextureFound = m_TargetTexture.Resolve();
    m_TargetTextureFoundID = id;
    m_TargetTextureFoundErasures = erasures;
    return m_TargetTextureFound;
}

void VideoPlayer::SetTargetTexture(RenderTexture* texture)
{
    m_TargetTexture = PPtr<RenderTexture>(texture);
}

Renderer* VideoPlayer::GetTargetMaterialRenderer() const
{
    return m_TargetMaterialRenderer.Resolve();
}

void VideoPlayer::SetTargetMaterialRenderer(Renderer* renderer)
{
    if (renderer == GetTargetMaterialRenderer())
        return;
    m_TargetMaterialRenderer = PPtr<Renderer>(renderer);
    UpdateMaterialTarget(m_RenderMode);
}

void VideoPlayer::SetTargetMaterialName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    if (m_TargetMaterialName == text)
        return;
    m_TargetMaterialName = text;
    UpdateMaterialTarget(m_RenderMode);
}

void VideoPlayer::SetTargetMaterialProperty(const char* name)
{
    const char* text = name != nullptr ? name : "";
    if (m_TargetMaterialProperty == text)
        return;
    m_TargetMaterialProperty = text;
    UpdateMaterialTarget(m_RenderMode);
}

void VideoPlayer::SetTargetCameraAlpha(float alpha)
{
    if (alpha != m_TargetCameraAlpha)
        m_TargetCameraAlpha = alpha;
}

Texture* VideoPlayer::GetTexture() const
{
    // m_Texture can exist well before the video is prepared; callers get null until then.
    return m_Playback != nullptr && IsPrepared() ? m_Texture : nullptr;
}

void VideoPlayer::SetPlaybackSpeed(float speed)
{
    // NaN fails the comparison as well.
    m_PlaybackSpeed = speed > kMinPlaybackSpeed ? speed : kMinPlaybackSpeed;
    if (m_Playback != nullptr)
        m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
}

void VideoPlayer::ApplySettings()
{
    // The hooks are refreshed even without a playback, since they depend on the render mode and
    // targets alone.
    UpdateCameraHook(m_RenderMode);
    UpdateMaterialTarget(m_RenderMode);
    if (m_Playback == nullptr)
        return;
    m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
    m_Playback->SetLooping(m_Looping);
    for (uint16_t track = 0; track < m_ControlledAudioTrackCount; ++track)
    {
        // VideoPlayback ignores both calls, having no direct audio output; the values live on in
        // this player's arrays.
        m_Playback->SetDirectAudioVolume(track, GetDirectAudioVolume(track));
        m_Playback->SetDirectAudioMute(track, track < m_DirectAudioMutes.size() && m_DirectAudioMutes[track]);
    }
}

// ---- audio tracks ---------------------------------------------------------------------------

void VideoPlayer::ResizeTrackArrays(uint16_t count)
{
    // The four arrays are indexed by track and resized together. Added tracks start enabled,
    // without a source, at volume 1 and unmuted, and shrinking drops the last entries.
    // SetTargetAudioSource can lengthen its own array alone, so accessors check the size of the
    // array they read.
    m_EnabledAudioTracks.resize_with_value(count, true);
    m_TargetAudioSources.resize_with_value(count, ClassNamedPPtr<kAudioSourceReferenceTypeName>());
    m_DirectAudioVolumes.resize_with_value(count, 1.0f);
    m_DirectAudioMutes.resize_with_value(count, false);
}

uint16_t VideoPlayer::GetAudioTrackCount() const
{
    // An open playback answers from its media. Before that, a URL's tracks are unknown and count
    // as 0, while a clip carries its own track data. The channel count and the language below
    // follow the same order.
    if (m_Playback != nullptr)
        return m_Playback->GetAudioTrackCount();
    if (m_DataSource == 1)
        return 0;
    const VideoClip* clip = GetClip();
    return clip != nullptr ? clip->GetAudioTrackCount() : uint16_t(0);
}

uint16_t VideoPlayer::GetAudioChannelCount(uint16_t track) const
{
    if (m_Playback != nullptr)
        return m_Playback->GetAudioChannelCount(track);
    if (m_DataSource == 1)
        return 0;
    const VideoClip* clip = GetClip();
    return clip != nullptr ? clip->GetAudioChannelCount(track) : uint16_t(0);
}

CoreString VideoPlayer::GetAudioLanguageCode(uint16_t track) const
{
    if (m_Playback != nullptr)
        return m_Playback->GetAudioLanguage(track);
    if (m_DataSource == 1)
        return CoreString();
    const VideoClip* clip = GetClip();
    return clip != nullptr ? clip->GetAudioLanguage(track) : CoreString();
}

void VideoPlayer::SetControlledAudioTrackCount(uint16_t count)
{
    // With a clip the count follows the clip (CheckConsistency).
    if (m_DataSource == 0)
        return;
    m_ControlledAudioTrackCount = std::min(count, kVideoMaxControlledTracks);
    ResizeTrackArrays(m_ControlledAudioTrackCount);
}

void VideoPlayer::EnableAudioTrack(uint16_t track, bool enabled)
{
    // Changes the stored flag alone; Prepare passes it on to the playback it opens. Tracks beyond
    // the array are ignored.
    if (track < m_EnabledAudioTracks.size())
        m_EnabledAudioTracks[track] = enabled;
}

bool VideoPlayer::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_EnabledAudioTracks.size() && m_EnabledAudioTracks[track];
}

float VideoPlayer::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioVolumes.size() ? m_DirectAudioVolumes[track] : 0.0f;
}

void VideoPlayer::SetDirectAudioVolume(uint16_t track, float volume)
{
    if (track < m_DirectAudioVolumes.size())
        m_DirectAudioVolumes[track] = volume;
    if (m_Playback != nullptr)
        m_Playback->SetDirectAudioVolume(track, volume);
}

bool VideoPlayer::GetDirectAudioMute(uint16_t track) const
{
    return m_Playback != nullptr && m_Playback->GetDirectAudioMute(track);
}

void VideoPlayer::SetDirectAudioMute(uint16_t track, bool mute)
{
    if (track < m_DirectAudioMutes.size())
        m_DirectAudioMutes[track] = mute;
    if (m_Playback != nullptr)
        m_Playback->SetDirectAudioMute(track, mute);
}

Object* VideoPlayer::GetTargetAudioSource(uint16_t track) const
{
    return track < m_TargetAudioSources.size() ? m_TargetAudioSources[track].Resolve() : nullptr;
}

void VideoPlayer::SetTargetAudioSource(uint16_t track, Object* source)
{
    // Grows the array to reach the track even when the source is null, so the index below is
    // valid.
    if (m_TargetAudioSources.size() <= track)
        m_TargetAudioSources.resize_with_value(size_t(track) + 1, ClassNamedPPtr<kAudioSourceReferenceTypeName>());
    const int32_t id = source != nullptr ? source->GetInstanceID() : 0;
    if (m_TargetAudioSources[track].GetInstanceID() == id)
        return;
    if (id != 0)
    {
        // A source serves one track at a time, so the track that held it loses it. With sources 7
        // and 9, giving 7 to track 1 clears track 0 and leaves 0 and 7.
        for (size_t i = 0; i < m_TargetAudioSources.size(); ++i)
        {
            if (i != track && m_TargetAudioSources[i].GetInstanceID() == id)
            {
                m_TargetAudioSources[i] = PPtr<Object>();
                break;
            }
        }
    }
    m_TargetAudioSources[track] = PPtr<Object>(source);
}

// ---- per frame and events -------------------------------------------------------------------

void VideoPlayer::Update()
{
    if (m_Playback == nullptr)
        return;
    VideoPlaybackManager* playbacks = GetVideoPlaybackManager();
    // Until the output is ready there is nothing to present, but the clocks are still stepped.
    if (!m_Open)
    {
        if (!m_Playback->IsOutputReady())
        {
            if (playbacks != nullptr)
                playbacks->UpdateClocks();
            return;
        }
        m_Open = true;
        // Ensured again now that the output is ready, ahead of the first present that writes into
        // it.
        EnsureTexture();
    }
    // Stepped before presenting, so the frame is chosen by the current time and not by that of the
    // previous update.
    if (playbacks != nullptr)
        playbacks->UpdateClocks();
    int64_t frame = -1;
    // Skipping on drop shows the frame due at the clock. Otherwise a late frame is still shown:
    // with the clock at 2.0 s and the earliest ready frame at 1.5 s, PresentNext presents at 1.5
    // s. A player that is inactive or outside play mode presents nothing.
    bool presented = false;
    if (IsActiveAndEnabled() && IsPlayModeActive())
    {
        m_Playback->DropReleasedChannels();
        // The output converts into the pooled render texture or copies into
        // the hidden Texture2D, whichever the conversion made.
        presented =
            m_SkipOnDrop ? m_Playback->PresentAtClock(m_Texture, frame) : m_Playback->PresentNext(m_Texture, frame);
    }
    if (!presented)
        return;
    // Runs once for each opened playback, at its first presented frame. The settings are applied
    // here as well because a playback opened by a direct call to Play or Prepare has not received
    // its speed and looping yet.
    if (!m_FirstFrame)
    {
        UpdateMaterialTarget(m_RenderMode);
        m_FirstFrame = true;
        ApplySettings();
        if (m_PlayOnAwake && m_WaitForFirstFrame)
            Play();
        Raise(kVideoEventPrepareCompleted);
    }
    // A handler of an event raised above may have stopped the player, so code from here on must
    // not count on m_Playback being set.
    if (m_FrameReadyEventEnabled)
        Raise(kVideoEventFrameReady, frame);
}

void VideoPlayer::Raise(int32_t event, int64_t frame, const char* message)
{
    if (s_EventSink != nullptr)
        s_EventSink(*this, event, frame, message);
}

void VideoPlayer::RaiseCantPlay(const char* url)
{
    // The text lives in this local string, so a sink that needs it after the call has to copy it.
    CoreString message = FormatString("Can't play movie [%s]", url);
    Raise(kVideoEventErrorReceived, 0, message.c_str());
}

void VideoPlayer::OnLoopPoint(void* player)
{
    // The pointer must be the VideoPlayer pointer given to the opener; one of another type, even
    // of a base class, would not cast back correctly.
    static_cast<VideoPlayer*>(player)->Raise(kVideoEventLoopPointReached);
}

void VideoPlayer::OnSeekCompleted(void* player)
{
    static_cast<VideoPlayer*>(player)->Raise(kVideoEventSeekCompleted);
}

void VideoPlayer::SetEventSink(VideoPlayerEventSink sink)
{
    s_EventSink = sink;
}

VideoPlayerEventSink VideoPlayer::GetEventSink()
{
    return s_EventSink;
}

void VideoPlayer::SetPlaybackOpeners(VideoClipPlaybackOpener clip, VideoUrlPlaybackOpener url)
{
    // Null brings back the built-in opener. Both are set on each call, so replacing one and
    // passing null for the other resets that other. The change counts from the next Prepare.
    s_ClipOpener = clip != nullptr ? clip : &OpenClipPlayback;
    s_UrlOpener = url != nullptr ? url : &OpenUrlPlayback;
}

void VideoPlayer::SetGpuConversionDefault(bool gpu)
{
    s_GpuConversionDefault = gpu;
}
