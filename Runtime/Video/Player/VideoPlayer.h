#pragma once

// The component that plays a video clip or a URL (class 328 on Behaviour).
// It owns at most one playback (Runtime/Video/Playback/VideoPlayback.h),
// shows its frames by the render mode (behind or in front of a camera, into
// a render texture, on a material property, or only as a texture for
// scripts), routes the audio tracks to audio sources and raises the script
// events through the event sink the scripting bindings install.
//
// Render modes ("m_RenderMode"): 0 behind the target camera's scene, 1 in
// front of it, 2 into the target texture, 3 on a material property of the
// target renderer, 4 none, 5 the construction default (nothing drawn). Any
// other stored value draws nothing. Aspect rules ("m_AspectRatio") 0 .. 4;
// any other value stretches over the whole target. Sources ("m_DataSource"):
// 0 clip, 1 URL; any other value opens nothing. Audio output modes
// ("m_AudioOutputMode"): 0 none, 1 audio sources, 2 direct (stored and
// answered; no back end outputs directly, so it configures no track).
//
// The per-track lists are read by their own lengths; the consistency step
// gives all four the controlled track count, which it caps at 64.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"

class Camera;
class Material;
class GfxDevice;
class RenderTexture;
class Renderer;
class Texture;
class VideoClip;
class VideoPlayback;

inline constexpr char kAudioSourceReferenceTypeName[] = "PPtr<AudioSource>";

// The script events, in the order of the managed class's callbacks.
enum VideoPlayerEvent : int32_t
{
    kVideoEventErrorReceived = 0,
    kVideoEventFrameDropped = 1,
    kVideoEventFrameReady = 2,
    kVideoEventLoopPointReached = 3,
    kVideoEventPrepareCompleted = 4,
    kVideoEventSeekCompleted = 5,
    kVideoEventStarted = 6,
    kVideoEventCount = 7,
};

enum VideoRenderMode : int32_t
{
    kVideoRenderCameraFarPlane = 0,
    kVideoRenderCameraNearPlane = 1,
    kVideoRenderTexture = 2,
    kVideoRenderMaterialOverride = 3,
    kVideoRenderApiOnly = 4,
    kVideoRenderUnset = 5,
};

// The camera hook stage when no camera is hooked.
inline constexpr int32_t kVideoNoCameraHook = 3;
inline constexpr uint16_t kVideoMaxControlledTracks = 64;

class VideoPlayer;
// `frame` is the frame index of the frame-ready event, `message` the text of
// the error event (null otherwise).
typedef void (*VideoPlayerEventSink)(VideoPlayer& player, int32_t event, int64_t frame, const char* message);
// How a player opens its playback (the playback layer's factories unless
// replaced, as tests do).
typedef VideoPlayback* (*VideoClipPlaybackOpener)(const VideoClip& clip, bool gpuConversion, VideoPlayer& player);
typedef VideoPlayback* (*VideoUrlPlaybackOpener)(const char* url, bool gpuConversion, VideoPlayer& player);

class VideoPlayer : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    VideoPlayer(MemoryLabel label, ObjectCreationMode mode);
    ~VideoPlayer() override;

    ORVEX_DECLARE_CLASS(VideoPlayer, Behaviour)

    // Class callbacks: make and delete the manager.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void ResetFromContext() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    // Playback control.
    void Prepare();
    void Play();
    void Pause();
    void Stop();
    void StepForward();
    bool IsPlaying() const;
    bool IsPrepared() const { return m_Open && m_FirstFrame; }
    bool CanSetTime() const { return m_Playback != nullptr; }
    bool CanStep() const { return m_Playback != nullptr; }
    bool CanSetSkipOnDrop() const;
    bool CanSetDirectAudioVolume() const;
    double GetTime() const;
    void SetTime(double time);
    int64_t GetFrame() const;
    void SetFrame(int64_t frame);
    uint64_t GetFrameCount() const;
    float GetFrameRate() const;

    // Settings.
    int32_t GetSource() const { return m_DataSource; }
    void SetSource(int32_t source);
    const CoreString& GetUrl() const { return m_Url; }
    void SetUrl(const char* url);
    VideoClip* GetClip() const;
    void SetClip(VideoClip* clip);
    int32_t GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int32_t mode);
    Camera* GetTargetCamera() const;
    void SetTargetCamera(Camera* camera);
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    Renderer* GetTargetMaterialRenderer() const;
    void SetTargetMaterialRenderer(Renderer* renderer);
    const CoreString& GetTargetMaterialName() const { return m_TargetMaterialName; }
    void SetTargetMaterialName(const char* name);
    const CoreString& GetTargetMaterialProperty() const { return m_TargetMaterialProperty; }
    void SetTargetMaterialProperty(const char* name);
    int32_t GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(int32_t rule) { m_AspectRatio = rule; }
    float GetTargetCameraAlpha() const { return m_TargetCameraAlpha; }
    void SetTargetCameraAlpha(float alpha);
    // The output texture while a playback exists and the player is prepared.
    Texture* GetTexture() const;
    bool GetWaitForFirstFrame() const { return m_WaitForFirstFrame; }
    void SetWaitForFirstFrame(bool wait) { m_WaitForFirstFrame = wait; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    // At most 0.001 (and NaN) become 0.001.
    void SetPlaybackSpeed(float speed);
    bool IsLooping() const { return m_Looping; }
    void SetLooping(bool looping) { m_Looping = looping; }
    bool GetSkipOnDrop() const { return m_SkipOnDrop; }
    void SetSkipOnDrop(bool skip) { m_SkipOnDrop = skip; }
    bool GetSendFrameReadyEvents() const { return m_FrameReadyEventEnabled; }
    void SetSendFrameReadyEvents(bool send) { m_FrameReadyEventEnabled = send; }
    int32_t GetAudioOutputMode() const { return m_AudioOutputMode; }
    void SetAudioOutputMode(int32_t mode) { m_AudioOutputMode = mode; }

    // Audio tracks (16-bit indices).
    uint16_t GetAudioTrackCount() const;
    uint16_t GetAudioChannelCount(uint16_t track) const;
    CoreString GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetControlledAudioTrackCount() const { return m_ControlledAudioTrackCount; }
    // The caller refuses values above 64; with a clip source nothing changes.
    void SetControlledAudioTrackCount(uint16_t count);
    void EnableAudioTrack(uint16_t track, bool enabled);
    bool IsAudioTrackEnabled(uint16_t track) const;
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioVolume(uint16_t track, float volume);
    bool GetDirectAudioMute(uint16_t track) const;
    void SetDirectAudioMute(uint16_t track, bool mute);
    // Null out of range or for none.
    Object* GetTargetAudioSource(uint16_t track) const;
    void SetTargetAudioSource(uint16_t track, Object* source);
    size_t GetTargetAudioSourceListSize() const { return m_TargetAudioSources.size(); }
    size_t GetEnabledTrackListSize() const { return m_EnabledAudioTracks.size(); }

    // Display (VideoPlayerDisplay.cpp).
    void EnsureTexture();
    void UpdateCameraHook(int32_t mode);
    void UpdateMaterialTarget(int32_t mode);
    // Draws the current frame into the camera rectangle or the target
    // texture, keeping the active target and the matrices as they were.
    void DrawInto(const Rectf& target);
    // The target texture's draw for a caller that has made the texture
    // active and loaded the full-screen orthographic matrices itself (the
    // manager does it once for every render-texture player of a frame).
    void DrawIntoActiveTexture(RenderTexture& texture);
    static void CameraDrawCallback(Camera& camera, void* player);
    // The centred rectangle in normalised target coordinates (x, y, width,
    // height) that the aspect rule gives a w x h video in a W x H target.
    static Rectf ComputeAspectRect(int32_t rule, float targetWidth, float targetHeight, float videoWidth,
                                   float videoHeight);

    // The per-frame step (VideoPlayerManager::UpdatePlayers).
    void Update();
    // Applies speed, looping and the tracks' direct values to the playback,
    // after re-hooking the camera and rebinding the material.
    void ApplySettings();

    // What the display and the manager read.
    VideoPlayback* GetPlayback() const { return m_Playback; }
    Texture* GetOutputTexture() const { return m_Texture; }
    // Null when the hooked camera or the bound material is gone.
    Camera* GetHookedCamera() const;
    int32_t GetHookedStage() const { return m_HookedStage; }
    Material* GetBoundMaterial() const;
    int32_t GetBoundProperty() const { return m_BoundProperty; }
    bool HasPendingSeek() const { return m_PendingSeek >= 0.0; }
    bool IsActiveAndEnabled() const;

    // The playback's loop-point and seek completions (user data: the player).
    static void OnLoopPoint(void* player);
    static void OnSeekCompleted(void* player);

    static void SetEventSink(VideoPlayerEventSink sink);
    static VideoPlayerEventSink GetEventSink();
    // Null restores the playback layer's factories.
    static void SetPlaybackOpeners(VideoClipPlaybackOpener clip, VideoUrlPlaybackOpener url);
    // The conversion the next players ask for: GPU conversion into a
    // pooled render texture (the default; it needs the decode shader), or
    // the CPU conversion into a Texture2D.
    static void SetGpuConversionDefault(bool gpu);

    // Serialized.
    PPtr<VideoClip> m_VideoClip;
    float m_TargetCameraAlpha = 1.0f;
    PPtr<Camera> m_TargetCamera;
    PPtr<RenderTexture> m_TargetTexture;
    PPtr<Renderer> m_TargetMaterialRenderer;
    int32_t m_RenderMode = kVideoRenderUnset;
    int32_t m_AspectRatio = 2;
    int32_t m_DataSource = 0;
    float m_PlaybackSpeed = 1.0f;
    int32_t m_AudioOutputMode = 0;
    dynamic_array<ClassNamedPPtr<kAudioSourceReferenceTypeName>> m_TargetAudioSources;
    dynamic_array<float> m_DirectAudioVolumes;
    CoreString m_Url;
    CoreString m_TargetMaterialName;
    CoreString m_TargetMaterialProperty;
    dynamic_array<bool> m_EnabledAudioTracks;
    dynamic_array<bool> m_DirectAudioMutes;
    uint16_t m_ControlledAudioTrackCount = 0;
    bool m_PlayOnAwake = true;
    bool m_SkipOnDrop = true;
    bool m_Looping = false;
    bool m_WaitForFirstFrame = false;
    bool m_FrameReadyEventEnabled = false;

private:
    // The clear of a texture target and the composite draw of the frame into
    // area, on the target and matrices the caller set.
    void DrawFrame(const Rectf& area, GfxDevice& device);
    void Raise(int32_t event, int64_t frame = 0, const char* message = nullptr);
    void RaiseCantPlay(const char* url);
    // The setters' common tail: the texture, the material target, and the
    // play-on-awake start while play mode is active.
    void OnSourceChanged();
    void StartIfPlayOnAwake();
    void ResizeTrackArrays(uint16_t count);
    // The player's part of the consistency step (the setters of the source
    // run it too): the controlled count and the lists, the URL trimmed.
    void MakeTracksConsistent();
    void ReleasePlayback();
    void ReleaseTexture();
    void ConfigureAudioTracks();
    void ApplyPendingSeek();
    // The player's own awake part (RegisterActive runs it with mode 3).
    void AwakeStep(int32_t awakeMode);

    VideoPlayback* m_Playback = nullptr;
    Texture* m_Texture = nullptr;
    int32_t m_TextureID = 0;
    bool m_TextureIsTemporary = false;
    double m_PendingSeek = -1.0;
    bool m_PendingSeekIsFrame = false;
    bool m_GpuConversion = false;
    bool m_Open = false;
    bool m_FirstFrame = false;
    bool m_InAwake = false;
    // Kept by instance id: the camera or the material may be destroyed
    // before the player lets them go.
    int32_t m_HookedCameraID = 0;
    int32_t m_HookedStage = kVideoNoCameraHook;
    int32_t m_BoundMaterialID = 0;
    int32_t m_BoundProperty = -1;
    // The target texture as last found through the instance-id map, kept
    // while the reference is the same and the map has lost no entry since
    // (only what was found is kept: a missing texture may load later).
    mutable RenderTexture* m_TargetTextureFound = nullptr;
    mutable int32_t m_TargetTextureFoundID = 0;
    mutable uint64_t m_TargetTextureFoundErasures = 0;
    // The aspect rectangle of the last draw and what it was computed from
    // (rule, target width and height, video width and height).
    float m_AspectInputs[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    Rectf m_AspectRect;
};
