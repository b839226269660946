// Realtime reflection probe updates: the probe camera's renders of cube faces
// and card images, the mip filtering and the publish of the result, spread
// over frames by each probe's time slicing mode, in render textures pooled by
// format. Main thread; the camera renders through its own paths.

#include <algorithm>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CubemapPasses.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int32_t kOpenGLES20Device = 8;
constexpr uint32_t kProbeObjectHideFlags = 61;
constexpr int32_t kTrilinearFilter = 2;

// Holds the installed callbacks by value. A default-constructed set means no callback is
// installed, and readers must test a callback for null before calling it.
ReflectionProbeUpdateHooks s_UpdateHooks;

// Without a callback the answer is yes. Otherwise the refresh-on-awake steps that
// UpdateTimeSlicedProbes holds back would wait for a signal that nobody sends.
bool IsRealtimeGIReady()
{
    return s_UpdateHooks.isRealtimeGIReady == nullptr || s_UpdateHooks.isRealtimeGIReady();
}

// The frame count of the time manager, the id of a started update (0
// without one).
int32_t CurrentFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

int32_t ReflectionBounces()
{
    // One without a scene's settings (which keep 1 to 5).
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

// Classifies by the numeric value of the render texture format, so a change to that numbering has
// to be carried over here. RenderCubeProbeFaces sets the camera's HDR flag from the result.
bool IsHDRFormat(int32_t format)
{
    return (format >= 1 && format <= 3) || (format >= 11 && format <= 15) || format == 22;
}

int32_t ProbeColorFormat(const ReflectionProbe& probe)
{
    const GfxDevice& device = GetGfxDevice();
    return probe.GetHDR() ? device.GetDefaultHDRRenderTextureFormat() : device.GetDefaultRenderTextureFormat();
}

// sRGB conversion applies only to a non-HDR texture in linear colour space. In any other colour
// space, or with HDR on, the texture is read and written without it.
bool ProbeUsesSRGB(const ReflectionProbe& probe)
{
    return GetActiveColorSpace() == kLinearColorSpace && !probe.GetHDR();
}

// The face size a probe's realtime textures are made with (the script
// target's width when it resolves), clamped to the limits, with the warnings
// when `warn`; `mips` stays requested only when the target has mip maps.
int32_t RealtimeProbeResolution(const ReflectionProbe& probe, bool& mips, bool warn)
{
    int32_t resolution = probe.GetResolution();
    if (const RenderTexture* target = probe.targetTexture.Resolve())
    {
        // Only the target's width counts, since the result is used for both width and height. A
        // target 4096 wide gives 2048 after the clamp below, whatever the probe's own resolution
        // says.
        resolution = target->GetWidth();
        mips = mips && target->HasMipMap();
    }
    if (resolution < kReflectionProbeMinResolution)
    {
        if (warn)
            ORVEX_WARNING("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                          "instead when baking the cubemap.",
                          kReflectionProbeMinResolution, probe.GetName());
        resolution = kReflectionProbeMinResolution;
    }
    else if (resolution > kReflectionProbeMaxResolution)
    {
        if (warn)
            ORVEX_WARNING("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                          "instead when baking the cubemap.",
                          kReflectionProbeMaxResolution, probe.GetName());
        resolution = kReflectionProbeMaxResolution;
    }
    return resolution;
}

// The background colour quantised to 8 bits per channel, alpha 1.
ColorRGBAf QuantisedBackground(const ColorRGBAf& color)
{
    // Adding 0.5 before the truncating cast rounds to the nearest step: 0.5 becomes 127.5, then
    // 128, and returns as 128/255. An input of 1.7 is clamped first and returns as exactly 1.
    const auto quantise = [](float value)
    { return float(int32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f)) / 255.0f; };
    return ColorRGBAf(quantise(color.r), quantise(color.g), quantise(color.b), 1.0f);
}

// The quality level's shadow distance replaced by the probe's for the
// duration of a render.
class ScopedProbeShadowDistance
{
public:
    // The quality settings are shared state, so the old distance is saved here and put back by the
    // destructor. Without quality settings both do nothing.
    explicit ScopedProbeShadowDistance(const ReflectionProbe& probe) : m_Quality(GetQualitySettings())
    {
        if (m_Quality == nullptr)
            return;
        m_Previous = m_Quality->GetShadowDistance();
        m_Quality->SetShadowDistance(probe.GetShadowDistance());
    }
    ~ScopedProbeShadowDistance()
    {
        if (m_Quality != nullptr)
            m_Quality->SetShadowDistance(m_Previous);
    }
    // A copy would run the restoring destructor a second time, possibly after another scope has
    // set its own distance.
    ScopedProbeShadowDistance(const ScopedProbeShadowDistance&) = delete;
    ScopedProbeShadowDistance& operator=(const ScopedProbeShadowDistance&) = delete;

private:
    QualitySettings* m_Quality;
    float m_Previous = 0.0f;
};

// The capture settings every probe render shares.
void ApplyProbeCameraSettings(Camera& camera, const ReflectionProbe& probe, bool occlusionCulling)
{
    // One camera serves all probes, so every render has to write these values again. A setting
    // left out here would carry over from the probe rendered before.
    camera.SetNear(probe.GetNearClip());
    camera.SetFar(probe.GetFarClip());
    CameraSettings& settings = camera.GetSettings();
    settings.clearFlags = probe.GetClearFlags();
    settings.backGroundColor = QuantisedBackground(probe.GetBackgroundColor());
    settings.cullingMask.m_Bits = probe.GetCullingMask();
    settings.occlusionCulling = occlusionCulling;
}

// Returns null when the camera has no game object. Both render functions then skip the placement
// and draw from wherever the camera is.
Transform* CameraTransform(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// Null both when the probe holds no pool entry and when the entry's texture no longer resolves, so
// a caller that needs the image has to test the result.
RenderTexture* WorkTexture(const ReflectionProbe& probe)
{
    return probe.currentTargets != nullptr ? probe.currentTargets->workTexture.Resolve() : nullptr;
}
} // namespace

// The callbacks are copied, so the caller's struct need not outlive the call. Passing null goes
// back to the empty set.
void SetReflectionProbeUpdateHooks(const ReflectionProbeUpdateHooks* hooks)
{
    s_UpdateHooks = hooks != nullptr ? *hooks : ReflectionProbeUpdateHooks();
}

const ReflectionProbeUpdateHooks& GetReflectionProbeUpdateHooks()
{
    return s_UpdateHooks;
}

// Tells whether probe textures are made with mip maps. The OpenGL ES 2.0 device needs two separate
// capabilities, while other devices are judged by shader level alone.
bool IsRealtimeProbeMipSupported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (GetGfxDevice().GetRenderer() == kOpenGLES20Device)
        return caps.supportsMipLevelRendering && caps.hasHalfTextureFiltering;
    return caps.shaderCaps > 20;
}

int32_t ReflectionProbe::RenderProbe(int32_t timeSlicing, RenderTexture* target, bool force)
{
    ReflectionProbes* manager = GetReflectionProbes();
    const bool listed = manager != nullptr && manager->IsListed(*this);
    if (!listed)
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "Attempting to update a disabled Reflection Probe. Action will be ignored.");
    // An unforced call during a pending update changes nothing and returns the earlier id. This
    // lets RenderEveryFrameProbes ask again each time without restarting an update that is spread
    // over several steps.
    if (updatePending && !force)
        return pendingRenderId;

    targetTexture = PPtr<RenderTexture>(target);
    updatePending = false;
    // With no entry held, the first step of the new update acquires one. The later steps find it
    // here and go on with the same work texture.
    currentTargets = nullptr;
    dirty = true;
    if (timeSlicing == 2)
    {
        if (manager != nullptr)
            manager->ScheduleProbeUpdate(kProbeStepWholeUpdate, *this, kProbeAllFaces);
    }
    else if (listed)
    {
        // Mode 1 queues one step per face, with masks 1, 2, 4, 8, 16 and 32, so together with the
        // two filter steps below it makes eight. Modes other than 1 and 2 queue three steps in
        // all.
        if (timeSlicing == 1)
            for (int32_t face = 0; face < 6; ++face)
                manager->ScheduleProbeUpdate(kProbeStepRenderFaces, *this, 1 << face);
        else
            manager->ScheduleProbeUpdate(kProbeStepRenderFaces, *this, kProbeAllFaces);
        // The filter steps must be queued after the faces, because they work on the image the face
        // steps leave in the work texture. The last one also publishes it and gives the targets
        // back.
        manager->ScheduleProbeUpdate(kProbeStepFilterFirstMip, *this, kProbeAllFaces);
        manager->ScheduleProbeUpdate(kProbeStepFilterAndPublish, *this, kProbeAllFaces);
        updatePending = true;
    }
    // The id is a frame count, so two updates started in the same frame share it.
    pendingRenderId = CurrentFrameCount();
    return pendingRenderId;
}

void ReflectionProbe::PublishRealtimeTexture()
{
    RenderTexture* work = WorkTexture(*this);
    if (RenderTexture* target = targetTexture.Resolve())
    {
        // Blending the work texture with itself gives the same image, so this call serves as a
        // copy into the target.
        BlendCubemap(work, work, 1.0f, target);
        // Once the script's target receives the image, the probe's own texture is destroyed and
        // its reference cleared. A later update without a target makes a new one in the branch
        // below.
        if (RenderTexture* texture = realtimeTexture.Resolve())
            DestroyAndFreeObject(texture);
        realtimeTexture = PPtr<RenderTexture>();
    }
    else
    {
        RenderTexture* texture = realtimeTexture.Resolve();
        if (texture == nullptr)
            if (ReflectionProbes* manager = GetReflectionProbes())
            {
                texture = manager->CreateRealtimeProbeTexture(*this, IsRealtimeProbeMipSupported());
                realtimeTexture = PPtr<RenderTexture>(texture);
            }
        if (texture != nullptr)
            BlendCubemap(work, work, 1.0f, texture);
    }
    realtimeTextureValid = true;
    updatePending = false;
    // IsFinishedRendering compares this frame with the id from RenderProbe. An update started in
    // frame 100 and published in frame 107 reads as unfinished while the stored frame is below
    // 100, and as finished from here on.
    SetLastFinishedFrame(CurrentFrameCount());
}

void ReflectionProbes::RenderEveryFrameProbes()
{
    // Indexed: a render may list or unlist probes.
    for (uint32_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe& probe = *m_Probes[i];
        if (probe.GetMode() == kReflectionProbeModeRealtime &&
            probe.GetRefreshMode() == kReflectionProbeRefreshEveryFrame)
            probe.RenderProbe(probe.GetTimeSlicingMode(), nullptr, false);
    }
}

// Runs the immediate steps that are ready, then at most one time-sliced step, so a sliced update
// advances by one step per call.
void ReflectionProbes::UpdateTimeSlicedProbes()
{
    if (const QualitySettings* quality = GetQualitySettings())
    {
        const int32_t setting = quality->GetCurrent().realtimeReflectionProbes ? 1 : 0;
        if (m_RealtimeProbesSetting == -1 || m_RealtimeProbesSetting != setting)
            m_RealtimeProbesSetting = setting;
    }
    else
        m_RealtimeProbesSetting = 0;
    // Leaving here keeps both queues as they are, so steps already queued can still run once the
    // setting is on again. Missing quality settings count as off.
    if (m_RealtimeProbesSetting == 0)
        return;

    // The steps queued when the walk starts; each is taken out before it
    // runs, so a render that queues or removes steps leaves the walk sound.
    const bool giReady = IsRealtimeGIReady();
    uint32_t waiting = 0;
    // `remaining` limits the walk to the number of steps present at the start, and `waiting`
    // counts those passed over. With an on-awake step A held back and a ready step B behind it, A
    // stays at index 0 while B is removed from index 1 and run. The size test covers steps that
    // vanish while another one runs.
    for (uint32_t remaining = m_ImmediateUpdates.size(); remaining > 0 && waiting < m_ImmediateUpdates.size();
         --remaining)
    {
        // Taken as a copy, because the erase below shifts the queue and would leave a reference
        // pointing at a different step.
        const ProbeUpdateStep step = m_ImmediateUpdates[waiting];
        if (step.probe->GetRefreshMode() == kReflectionProbeRefreshOnAwake && !giReady)
        {
            ++waiting;
            continue;
        }
        m_ImmediateUpdates.erase(m_ImmediateUpdates.begin() + waiting);
        ExecuteProbeUpdateStep(step);
    }

    if (m_TimeSlicedCount > 0)
    {
        const ProbeUpdateStep step = GetTimeSlicedStep(0);
        // Popped before it runs, so that a render which queues further steps does not find this
        // one still at the head. The copy above stays valid when the slot is reused.
        PopTimeSlicedStep();
        ExecuteProbeUpdateStep(step);
    }
}

void ReflectionProbes::PopTimeSlicedStep()
{
    if (m_TimeSlicedCount == 0)
        return;
    // The queue is a ring, so the head wraps to the start: with 8 slots, head 7 moves to 0. The
    // slot's contents are left in place and only the head and count change.
    m_TimeSlicedHead = (m_TimeSlicedHead + 1) % int32_t(m_TimeSliced.size());
    --m_TimeSlicedCount;
}

// The non-final pass has to come before the final one, an order kept both by the queue in
// RenderProbe and by the whole update. If the work texture is missing or not created, the pass is
// skipped.
void ReflectionProbes::FilterProbeMips(ReflectionProbe& probe, bool final)
{
    if (probe.currentTargets == nullptr)
        AcquireRealtimeTargets(probe);
    RenderTexture* work = WorkTexture(probe);
    if (work == nullptr || !work->IsCreated())
        return;
    RenderTexture* scratch = probe.currentTargets->scratchTexture.Resolve();
    if (final)
        ConvolveCubemap(work, scratch, false, kCubeFaceMaskAll, 2, -1, true);
    else
        ConvolveCubemap(work, scratch, false, kCubeFaceMaskAll, 1, 1, false);
}

// The entry stays in the pool with its textures for the next probe with an equal key. The probe's
// pointer has to be cleared as well, or it could draw into an entry that another probe has since
// taken.
void ReflectionProbes::ReturnTargets(ReflectionProbe& probe)
{
    if (probe.currentTargets != nullptr)
        probe.currentTargets->free = true;
    probe.currentTargets = nullptr;
}

void ReflectionProbes::ExecuteProbeUpdateStep(const ProbeUpdateStep& step)
{
    ReflectionProbe& probe = *step.probe;
    switch (step.kind)
    {
    case kProbeStepRenderFaces:
        RenderProbeFaces(probe, step.faceMask);
        break;
    case kProbeStepFilterFirstMip:
        FilterProbeMips(probe, false);
        break;
    case kProbeStepFilterAndPublish:
        FilterProbeMips(probe, true);
        FinishProbeUpdate(probe);
        break;
    case kProbeStepWholeUpdate:
    {
        // Each bounce sees the previous one's result in the table.
        const int32_t bounces = ReflectionBounces();
        // The targets go back at the end of each round, and the next round acquires them again
        // through RenderProbeFaces. With 3 bounces the probe is rendered, filtered and published
        // three times within this one step.
        for (int32_t bounce = 0; bounce < bounces; ++bounce)
        {
            RenderProbeFaces(probe, kProbeAllFaces);
            FilterProbeMips(probe, false);
            FilterProbeMips(probe, true);
            probe.PublishRealtimeTexture();
            UpdateProbeRecord(probe, probe.recordIndex);
            probe.dirty = false;
            ReturnTargets(probe);
        }
        break;
    }
    default:
        break;
    }
}

void ReflectionProbes::FinishProbeUpdate(ReflectionProbe& probe)
{
    if (probe.currentTargets == nullptr)
        AcquireRealtimeTargets(probe);
    // Publishing comes first because it reads the work texture, which is only on loan until
    // ReturnTargets. The record follows, so that it is refreshed after the new image is in place.
    probe.PublishRealtimeTexture();
    UpdateProbeRecord(probe, probe.recordIndex);
    probe.dirty = false;
    ReturnTargets(probe);
}

void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int32_t faceMask)
{
    // With a single bounce a probe must not show other probes' reflections, so the textures in the
    // table's records are cleared for the render. With more bounces they stay, which is how one
    // result feeds the next.
    const bool oneBounce = ReflectionBounces() == 1;
    if (oneBounce)
        for (ReflectionProbe* listed : m_TableProbes)
            UpdateProbeRecordTexture(*listed, nullptr);
    if (probe.currentTargets == nullptr)
        AcquireRealtimeTargets(probe);
    RenderTexture* work = WorkTexture(probe);
    if (probe.IsCube())
        RenderCubeProbeFaces(probe, work, faceMask, probe.GetUseOcclusionCulling());
    else
        RenderCardProbe(probe, work, probe.GetUseOcclusionCulling());
    // Has to follow the render, since the records were blanked above and other renderers use the
    // same table.
    if (oneBounce)
        UpdateFrameProbeData();
}

Hash128 ReflectionProbes::ComputeTargetsKey(const ReflectionProbe& probe) const
{
    // Needed only as an argument, because the resolution helper takes it by reference; it is not
    // part of the key. Passing false for `warn` keeps a mere pool lookup from logging the clamp
    // warnings.
    bool mips = IsRealtimeProbeMipSupported();
    // All values are 32-bit integers in one array, so the bytes hashed contain no padding and
    // equal settings give equal keys.
    const int32_t words[6] = {GetGfxDevice().GetDefaultRenderTextureFormat(),
                              probe.GetProbeType(),
                              RealtimeProbeResolution(probe, mips, false),
                              probe.GetHDR() ? 1 : 0,
                              GetActiveColorSpace(),
                              ProbeUsesSRGB(probe) ? 1 : 0};
    Hash128 key;
    HashAppend(words, sizeof(words), key);
    return key;
}

// Reuses the first free entry with the same key, or else makes a new one with two textures.
// Entries are allocated one by one and the pool stores pointers, so a probe's currentTargets stays
// valid when the pool grows.
RealtimeProbeTargets* ReflectionProbes::AcquireRealtimeTargets(ReflectionProbe& probe)
{
    const Hash128 key = ComputeTargetsKey(probe);
    for (RealtimeProbeTargets* entry : m_TargetPool)
        if (entry->free && entry->key == key)
        {
            entry->free = false;
            probe.currentTargets = entry;
            return entry;
        }
    RealtimeProbeTargets* entry = ORVEX_NEW(RealtimeProbeTargets, kMemRenderer);
    entry->key = key;
    const bool mips = IsRealtimeProbeMipSupported();
    entry->workTexture = PPtr<RenderTexture>(CreateRealtimeProbeTexture(probe, mips));
    entry->scratchTexture = PPtr<RenderTexture>(CreateRealtimeProbeTexture(probe, mips));
    entry->ownsTextures = true;
    m_TargetPool.push_back(entry);
    probe.currentTargets = entry;
    return entry;
}

RenderTexture* ReflectionProbes::CreateRealtimeProbeTexture(ReflectionProbe& probe, bool mips)
{
    // Must run before the mip settings below, since it can switch `mips` off when the script's
    // target has none. This is the call that logs the clamp warnings.
    const int32_t resolution = RealtimeProbeResolution(probe, mips, true);
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kProbeObjectHideFlags);
    texture->SetName(probe.GetName());
    texture->SetWidth(resolution);
    texture->SetHeight(resolution);
    texture->SetColorFormat(ProbeColorFormat(probe));
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.IsCube() ? kTexDimCube : kTexDim2D);
    texture->SetSRGBReadWrite(ProbeUsesSRGB(probe));
    texture->SetMipMap(mips);
    // The mip levels are written by the convolution in FilterProbeMips, and automatic generation
    // could replace them with plain downsampled ones.
    texture->SetAutoGenerateMips(false);
    if (mips)
        texture->SetFilterMode(kTrilinearFilter);
    texture->GetSettings().m_Aniso = 0;
    texture->Create();
    return texture;
}

// Creates the shared camera on first use, and again if the stored reference stops resolving. It
// gives null when objects cannot be created, so callers have to check.
Camera* ReflectionProbes::GetProbeCamera()
{
    if (Camera* camera = m_ProbeCamera.Resolve())
        return camera;
    const ObjectLifecycleHooks& hooks = GetObjectLifecycleHooks();
    if (hooks.createGameObject == nullptr)
        return nullptr;
    const char* const components[] = {"Camera", nullptr};
    GameObject* gameObject = hooks.createGameObject(CoreString("Reflection Probes Camera"), components);
    if (gameObject == nullptr)
        return nullptr;
    gameObject->SetHideFlags(kProbeObjectHideFlags);
    Camera* camera = static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    if (camera == nullptr)
        return nullptr;
    m_ProbeCamera = PPtr<Camera>(camera);
    // Never in the render manager's lists: rendered only when called.
    camera->SetEnabled(false);
    return camera;
}

// Compacts the pool in place and keeps the order: from used A, free B, used C, the pool becomes A,
// C with `kept` at 2. Entries in use are left alone because a probe still points at them. `kept`
// never passes `i`, so no unread entry is overwritten.
void ReflectionProbes::ReleaseFreeRealtimeTargets(bool destroyTextures)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_TargetPool.size(); ++i)
    {
        RealtimeProbeTargets* entry = m_TargetPool[i];
        if (!entry->free)
        {
            m_TargetPool[kept++] = entry;
            continue;
        }
        // When `destroyTextures` is false only the entry is deleted and its textures are left
        // alone. Resolving first skips a texture that is already gone.
        if (destroyTextures && entry->ownsTextures)
            for (PPtr<RenderTexture>* slot : {&entry->workTexture, &entry->scratchTexture})
                if (RenderTexture* texture = slot->Resolve())
                    DestroyAndFreeObject(texture);
        ORVEX_DELETE(entry, kMemRenderer);
    }
    m_TargetPool.resize_uninitialized(kept);
}

void ReflectionProbes::OnActiveSceneChanged(int32_t, int32_t)
{
    // Updates under way keep their targets across the scene change, because only free entries are
    // released.
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->ReleaseFreeRealtimeTargets(true);
}

bool RenderCubeProbeFaces(ReflectionProbe& probe, RenderTexture* texture, int32_t faceMask, bool occlusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbes();
    Camera* camera = manager != nullptr ? manager->GetProbeCamera() : nullptr;
    if (texture == nullptr || camera == nullptr)
        return false;
    // The old colour may be dropped only when all six faces are redrawn. A step that draws a
    // single face has to keep those drawn by earlier steps.
    texture->DiscardContents(faceMask == kProbeAllFaces, true);
    Transform* transform = CameraTransform(*camera);
    // Cube faces follow the world axes, so the rotation a previous card render left on the shared
    // camera has to be cleared.
    if (transform != nullptr)
        transform->SetRotation(Quaternionf::Identity());
    camera->SetOrthographic(false);
    camera->GetSettings().hdr = IsHDRFormat(texture->GetColorFormat());

    BeginCubeProbeRender();
    if (transform != nullptr)
        transform->SetPosition(probe.GetPosition());
    // The result is kept in a variable rather than returned at once, so that EndCubeProbeRender
    // still runs when the render fails. The inner scope puts the shadow distance back before that
    // call.
    bool rendered;
    {
        ScopedProbeShadowDistance shadowDistance(probe);
        ApplyProbeCameraSettings(*camera, probe, occlusionCulling);
        camera->SetAspect(1.0f);
        rendered = camera->RenderToCubemap(texture, faceMask);
    }
    EndCubeProbeRender();
    return rendered;
}

bool RenderCardProbe(ReflectionProbe& probe, RenderTexture* texture, bool occlusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbes();
    Camera* camera = manager != nullptr ? manager->GetProbeCamera() : nullptr;
    const Transform* probeTransform = probe.GetTransform();
    if (texture == nullptr || camera == nullptr || probeTransform == nullptr)
        return false;
    const Matrix4x4f frame = probeTransform->GetLocalToWorldMatrixNoScale();
    const Vector3f scale = probeTransform->GetLossyScale();
    // The lower limit keeps zero or negative scales from giving an empty view or a division by
    // zero in the aspect. A scale of 4 by 2 gives an orthographic size of 2 and an aspect of 2.
    const float sizeX = std::max(scale.x, 0.01f), sizeY = std::max(scale.y, 0.01f);
    // Columns 1, 2 and 3 of the matrix are the up axis, the forward axis and the position. Scale
    // is left out of the matrix, so the near clip offset below is in world units.
    const Vector3f up(frame.Get(0, 1), frame.Get(1, 1), frame.Get(2, 1));
    const Vector3f forward(frame.Get(0, 2), frame.Get(1, 2), frame.Get(2, 2));
    const Vector3f translation(frame.Get(0, 3), frame.Get(1, 3), frame.Get(2, 3));
    if (Transform* transform = CameraTransform(*camera))
    {
        Quaternionf rotation;
        LookRotationWithFallback(-forward, -up, rotation);
        // The camera stands in front of the card by the near distance and looks back along
        // -forward, so its near plane falls exactly on the card. With a near clip of 0.3 it is 0.3
        // units away.
        transform->SetPositionAndRotation(translation + forward * probe.GetNearClip(), rotation);
    }
    ScopedProbeShadowDistance shadowDistance(probe);
    ApplyProbeCameraSettings(*camera, probe, occlusionCulling);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // The cube path switches this off again, as both paths share the camera. Each has to set its
    // own projection and aspect before rendering.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(sizeY);
    camera->SetAspect(sizeX / sizeY);
    camera->SetTargetTexture(texture);
    camera->RenderFromScript(kRenderFlagSetRenderTarget, nullptr, "");
    return true;
}
