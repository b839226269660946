// The realtime GI manager's per-frame step and what it sends the kit: the
// material buffers, the albedo inputs, the lights and the worker
// properties, then the solve, the atlas uploads and the output
// notifications.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/Enlighten/GILightInputs.h"
#include "Runtime/GI/Enlighten/GIMetaPassImage.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GI/Enlighten/GIWorkerCommands.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/Interfaces/GIOutputListener.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Renderers/GISettings.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Both halves keep their order, so the same hash gives the same kit guid each time. UpdateLights
// relies on this: the guid it removes a light by must equal the one FillLightCommand put in the
// command that added it.
Geo::GeoGuid KitGuid(const Hash128& hash)
{
    return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
}

Geo::v128 Vector(float x, float y, float z, float w)
{
    Geo::v128 v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    return v;
}

// The fourth component is fixed at 1, and the position is the light's world position.
Geo::v128 LightPosition(const LightRenderData& data)
{
    const Vector3f position = data.GetWorldPosition();
    return Vector(position.x, position.y, position.z, 1.0f);
}

// What the kit must not be given: a light with a non-finite value.
bool LightValuesFinite(const LightRenderData& data)
{
    const Vector3f position = data.GetWorldPosition();
    const Vector3f forward = data.m_LocalToWorld.GetAxisZ();
    const float values[] = {position.x, position.y, position.z, forward.x, forward.y, forward.z,
                            data.m_Color.r, data.m_Color.g, data.m_Color.b, data.m_Color.a,
                            data.m_FinalColor.r, data.m_FinalColor.g, data.m_FinalColor.b, data.m_FinalColor.a,
                            data.m_Intensity, data.m_BounceIntensity, data.GetEffectiveRange(), data.m_SpotAngle};
    // One NaN or infinity rejects the whole light, even in a value its type does not send; a point
    // light with a NaN spot angle is refused too.
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A template because spot lights use one command type and directional and point lights another.
// Both need the key and the two value fields, which are zeroed here; the caller fills in the light
// itself.
template<class Command>
void FillLightCommand(Command& command, const Hash128& key)
{
    command.m_Key = KitGuid(key);
    command.m_FirstValue = 0;
    command.m_SecondValue = 0;
}
} // namespace

// Looks up in two steps, from system guid to system hash and from hash to cached data, so systems
// mapped to the same hash share one entry. The result points into the cache and is null when no
// entry is held; callers must check it and must not free it.
RadiosityData* EnlightenRuntimeManager::FindSystemData(const Hash128& systemGuid)
{
    auto found = m_DataCache.m_SystemData.find(GetSystemHash(systemGuid));
    return found != m_DataCache.m_SystemData.end() ? &found->second : nullptr;
}

// A guid that was never mapped gives the default hash rather than an error.
Hash128 EnlightenRuntimeManager::GetSystemHash(const Hash128& systemGuid) const
{
    auto mapped = m_GuidMap.find(systemGuid);
    return mapped != m_GuidMap.end() ? mapped->second : Hash128();
}

// Only records the guid. The buffers are built by a later Update call that gets past its early
// returns, which then empties this queue.
void EnlightenRuntimeManager::QueueMaterialUpdate(const Hash128& systemGuid)
{
    InsertSortedGuid(m_MaterialQueue, systemGuid);
}

// Allocated and filled on the first request, then shared by the spot and point lights that
// SendLightToKit builds. The table must stay allocated while a light sent to the kit still refers
// to it.
const float* EnlightenRuntimeManager::GetLightFalloffTable()
{
    if (m_LightFalloffTable == nullptr)
    {
        m_LightFalloffTable = static_cast<float*>(ORVEX_MALLOC_ALIGNED(kMemGI, sizeof(float) * kLightFalloffTableSize, 16));
        FillLightFalloffTable(m_LightFalloffTable);
    }
    return m_LightFalloffTable;
}

// Renders the system's albedo and emission images on the calling thread and turns them into the
// kit's material buffers. False means a missing input, a failed allocation, a failed render or a
// kit failure; Update then drops the system from its queue.
bool EnlightenRuntimeManager::InitialiseMaterialBuffers(const Hash128& systemGuid, bool withEmission)
{
    RadiosityData* data = FindSystemData(systemGuid);
    if (data == nullptr)
        return false;
    if (data->m_AlbedoTextureData == nullptr || data->m_EmissiveTextureData == nullptr ||
        data->m_AlbedoBuffer == nullptr || data->m_EmissiveBuffer == nullptr ||
        data->m_DynamicMaterialWorkspace == nullptr)
        data->EnsureMaterialBuffers();
    // Checked again because EnsureMaterialBuffers reports no result here. The material data is
    // tested only at this point, since its absence alone does not trigger the call above.
    if (data->m_AlbedoTextureData == nullptr || data->m_EmissiveTextureData == nullptr ||
        data->m_AlbedoBuffer == nullptr || data->m_EmissiveBuffer == nullptr ||
        data->m_DynamicMaterialWorkspace == nullptr || data->m_MaterialData == nullptr)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    if (!data->GetTextureSize(width, height) || width <= 0 || height <= 0 || m_MaterialImageRenderer == nullptr)
        return false;
    // One block holds both images: the final one first, then the render at twice the width and
    // height, which needs four times the bytes. For 64 by 32 texels that is 8192 bytes plus 32768
    // for the 128 by 64 render, 40960 in all.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    const size_t renderedBytes = bytes * 4;
    uint8_t* scratch = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemTempAlloc, bytes + renderedBytes, 16));
    if (scratch == nullptr)
        return false;
    uint8_t* rendered = scratch + bytes;
    dynamic_array<MetaPassRendererEntry> renderers(kMemTempAlloc);
    if (const LightmapSettings* settings = GetLightmapSettings())
        CollectSystemRenderers(systemGuid, settings->GetSceneMapping(), renderers);
    // Renders one image at twice the size and dilates and averages it into
    // the destination.
    auto render = [&](bool emission, void* destination) {
        // The destination is written only after both the render and the downsample succeed, so a
        // failure leaves the image that was there before.
        if (!m_MaterialImageRenderer(systemGuid, renderers, width * 2, height * 2, emission, rendered) ||
            !DilateAndDownsampleImage(rendered, width * 2, height * 2, 1, 1, scratch, data->m_TexelRegionMap))
            return false;
        std::memcpy(destination, scratch, bytes);
        return true;
    };
    // Emission is rendered only if albedo succeeded. Without emission the image is cleared,
    // otherwise the emissive buffer built below would take in whatever the memory held before.
    bool done = render(false, data->m_AlbedoTextureData);
    if (done && withEmission)
        done = render(true, data->m_EmissiveTextureData);
    else if (done)
        std::memset(data->m_EmissiveTextureData, 0, bytes);
    // Freed before the result is tested, so the success and failure paths both release the block.
    // The rendered pointer lies inside it and must not be freed by itself.
    ORVEX_FREE(kMemTempAlloc, scratch);
    if (!done)
        return false;
    const Enlighten::TextureParameters albedo{data->m_AlbedoTextureData, width, height, width * 4};
    const Enlighten::TextureParameters emissive{data->m_EmissiveTextureData, width, height, width * 4};
    // The emissive buffer is built only if the albedo buffer was, and the function succeeds only
    // when both are.
    return Enlighten::InitialiseAlbedoBufferFromTexture(data->m_DynamicMaterialWorkspace, data->m_MaterialData, albedo,
                                                        1, data->m_AlbedoBuffer) &&
           Enlighten::InitialiseEmissiveBufferFromTexture(data->m_DynamicMaterialWorkspace, data->m_MaterialData,
                                                          emissive, Enlighten::kEmissiveFixedPointMaximum, 1,
                                                          data->m_EmissiveBuffer);
}

// Refreshes the system's albedo and emissive buffers and queues a command that hands them to the
// solver. It does not render the images; InitialiseMaterialBuffers must have done that first,
// which is why Update fills the albedo queue only from its successes.
bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Hash128& systemGuid)
{
    RadiosityData* data = FindSystemData(systemGuid);
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    if (data->m_AlbedoBuffer == nullptr || data->m_EmissiveBuffer == nullptr ||
        data->m_DynamicMaterialWorkspace == nullptr)
        data->EnsureMaterialBuffers();
    if (data->m_AlbedoBuffer == nullptr || data->m_EmissiveBuffer == nullptr ||
        data->m_DynamicMaterialWorkspace == nullptr || data->m_MaterialData == nullptr)
        return false;
    Enlighten::UpdateAlbedoBuffer(data->m_DynamicMaterialWorkspace, data->m_MaterialData, data->m_AlbedoBuffer);
    Enlighten::UpdateEmissiveBuffer(data->m_DynamicMaterialWorkspace, data->m_MaterialData, data->m_EmissiveBuffer);
    // The input refers to the system's own buffers, so they must outlive the queued command and
    // the solver's use of them.
    Enlighten::AlbedoInput input;
    input.m_Albedo = data->m_AlbedoBuffer;
    input.m_Emissive = data->m_EmissiveBuffer;
    m_UpdateManager->EnqueueCommand(GIGuidCommand56(KitGuid(systemGuid), &Enlighten::CpuSystem::SetAlbedoInput, input));
    return true;
}

bool EnlightenRuntimeManager::SendLightToKit(const Hash128& key, const LightRenderData& data,
                                             Enlighten::IUpdateManager* kit)
{
    // A light with no bounce adds nothing to indirect light, so it is not sent. UpdateLights has
    // already stored its key by then, and false here does not undo that.
    if (kit == nullptr || data.m_BounceIntensity == 0.0f)
        return false;
    if (data.m_Type != kLightSpot && data.m_Type != kLightDirectional && data.m_Type != kLightPoint)
        return false;
    // The key stays held, so a bad light is not tried again every frame.
    if (!LightValuesFinite(data))
        return false;
    const Geo::v128 colour = GetGILightColour(data);
    if (data.m_Type == kLightSpot)
    {
        GILightCommand command;
        FillLightCommand(command, key);
        Enlighten::SpotLight& spot = command.m_Light;
        spot.m_Position = LightPosition(data);
        spot.m_Direction = GetGILightDirection(data);
        spot.m_Colour = colour;
        spot.m_Range = data.m_Range;
        spot.m_OuterConeAngle = GetSpotOuterAngle(data);
        spot.m_InnerConeAngle = GetSpotInnerAngle(data);
        spot.m_FalloffTable = GetLightFalloffTable();
        kit->EnqueueCommand(command);
        return true;
    }
    // Directional and point lights share this command type. The first flag is 1 for directional
    // and 0 for point, while the second is 1 for both.
    GISmallLightCommand command;
    FillLightCommand(command, key);
    if (data.m_Type == kLightDirectional)
    {
        // Starts from a default light so that fields not assigned below hold defined values.
        command.m_Light.m_Directional = Enlighten::DirectionalLight();
        command.m_Light.m_Directional.m_Direction = GetGILightDirection(data);
        command.m_Light.m_Directional.m_Colour = colour;
        command.m_FirstFlag = 1;
        command.m_SecondFlag = 1;
    }
    else
    {
        // Only point lights get here: spot lights have returned above and other types were refused
        // at the start.
        Enlighten::PointLight& point = command.m_Light.m_Point;
        point.m_Position = LightPosition(data);
        point.m_Colour = colour;
        point.m_Range = data.m_Range;
        point.m_FalloffTable = GetLightFalloffTable();
        command.m_FirstFlag = 0;
        command.m_SecondFlag = 1;
    }
    kit->EnqueueCommand(command);
    return true;
}

bool EnlightenRuntimeManager::ProjectSkyboxToSphericalHarmonics(Material& skybox, int32_t faceSize,
                                                                 SphericalHarmonicsL2& probe)
{
    return ComputeAmbientProbeFromSkybox(&skybox, faceSize, probe);
}

// Fills the caller's buffer from the ambient settings and returns false when there is no buffer or
// no settings. UpdateGIEnvironment relies on the null test when its allocation has failed.
bool EnlightenRuntimeManager::RenderGIEnvironment(int32_t faceSize, float* buffer) const
{
    const RenderSettings* settings = GetRenderSettings();
    if (buffer == nullptr || settings == nullptr)
        return false;
    const int32_t mode = settings->GetAmbientMode();
    if (mode == 0 && settings->GetSkyboxMaterial() != nullptr)
        return RenderSkyboxEnvironment(*settings->GetSkyboxMaterial(), faceSize, buffer,
                                       settings->GetAmbientIntensity());
    // Mode 0 without a skybox material falls through to here and gets the flat sky colour, as does
    // any mode other than 1. The ambient intensity is passed on only in the skybox case.
    if (mode == 1)
        FillTrilightEnvironment(faceSize, buffer, settings->GetAmbientSkyColor(), settings->GetAmbientEquatorColor(),
                                settings->GetAmbientGroundColor());
    else
        FillFlatEnvironment(faceSize, buffer, settings->GetAmbientSkyColor());
    return true;
}

// Sends the environment only when its hash changes. The default hash stands for no environment, so
// turning off the realtime environment or losing the render settings removes what was sent. Needs
// a live update manager, which Update checks beforehand.
void EnlightenRuntimeManager::UpdateGIEnvironment()
{
    const RenderSettings* settings = GetRenderSettings();
    const Hash128 hash = settings != nullptr && GetDynamicGISettings().UsesRealtimeEnvironment()
                             ? ComputeGIEnvironmentHash(*settings)
                             : Hash128();
    if (hash == m_Environment.m_LastHash)
        return;
    const Geo::GeoGuid guid = m_Environment.m_Guid;
    if (hash != Hash128())
    {
        const int32_t n = m_Environment.m_FaceResolution;
        // With a face resolution of 8 this gives 8 * 8 * 96 = 6144 bytes. The buffer is replaced
        // only when this size changes.
        const int32_t bytes = n * n * 96;
        if (m_Environment.m_BufferBytes != bytes)
        {
            // The worker may still read the old buffer.
            m_UpdateManager->Flush();
            ORVEX_FREE(kMemGI, m_Environment.m_Buffer);
            // Zeroed before allocating, so a failed allocation leaves a size that will not match
            // and the next hash change tries again. The null buffer meanwhile makes
            // RenderGIEnvironment return false, and the environment is removed.
            m_Environment.m_BufferBytes = 0;
            m_Environment.m_Buffer = ORVEX_MALLOC_ALIGNED_NULL(kMemGI, size_t(bytes), 16);
            if (m_Environment.m_Buffer != nullptr)
                m_Environment.m_BufferBytes = bytes;
        }
        if (RenderGIEnvironment(n, static_cast<float*>(m_Environment.m_Buffer)))
            m_UpdateManager->UpdateEnvironmentInfo(guid, n, m_Environment.m_Buffer);
        else
            m_UpdateManager->RemoveEnvironment(guid);
    }
    else
        m_UpdateManager->RemoveEnvironment(guid);
    m_UpdateManager->UpdateAll();
    // Stored even when rendering failed, so the same settings are not rendered again each frame;
    // another attempt needs a different hash.
    m_Environment.m_LastHash = hash;
}

// Compares the lights wanted now with those held and sends only the difference. A changed light is
// not updated in place: its new key counts as an addition and its old key as a removal. A setting
// that does not alter the key therefore never reaches the kit from here.
void EnlightenRuntimeManager::UpdateLights()
{
    const GISettings& gi = GetDynamicGISettings();
    dynamic_array<Light*> lights(kMemTempAlloc);
    CollectGILights(lights, gi.m_EnableRealtimeLightmaps ? kGIRealtimeLightMask : 0);
    HashedSet<HashedKeyWithID> requested(kMemTempAlloc);
    for (Light* light : lights)
    {
        HashedKeyWithID entry;
        entry.key = ComputeGILightKey(*light);
        entry.instanceID = light->GetInstanceID();
        requested.Append(entry);
    }
    dynamic_array<HashedKeyWithID> additions(kMemTempAlloc);
    dynamic_array<HashedKeyWithID> removals(kMemTempAlloc);
    if (DiffHashedSets(m_LightSet, requested, additions, removals) == 0)
        return;
    // Keys are gathered first and taken out of the held set in one call, before any addition is
    // appended.
    dynamic_array<Hash128> removedKeys(kMemTempAlloc);
    for (const HashedKeyWithID& entry : removals)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveLight(KitGuid(entry.key));
        removedKeys.push_back(entry.key);
    }
    m_LightSet.RemoveMany(removedKeys.data(), removedKeys.size());
    for (const HashedKeyWithID& entry : additions)
    {
        // Appended before the lookup and the send, so the key is held even if the light cannot be
        // found or is refused.
        m_LightSet.Append(entry);
        if (Light* light = FindLightByID(entry.instanceID))
            SendLightToKit(entry.key, light->GetLightData(), m_UpdateManager);
    }
}

// Sends the worker settings only when they differ from those last sent, using 1 for each scale and
// the threshold when there are no lightmap settings.
void EnlightenRuntimeManager::UpdateWorkerProperties()
{
    const LightmapSettings* settings = GetLightmapSettings();
    const GISettings* gi = settings != nullptr ? &settings->GetGISettings() : nullptr;
    const float bounce = gi != nullptr ? gi->m_BounceScale : 1.0f;
    const float indirect = gi != nullptr ? gi->m_IndirectOutputScale : 1.0f;
    const float coherence = gi != nullptr ? gi->m_TemporalCoherenceThreshold : 1.0f;
    Enlighten::UpdateManagerWorkerProperties& held = m_WorkerProperties;
    // Without this early return each frame would resend the properties and force an update. The
    // fifth value is not compared, so changing it alone sends nothing.
    if (held.m_BounceScale == bounce && held.m_IndirectOutputScale == indirect &&
        held.m_TemporalCoherenceThreshold == coherence && (held.m_Flags & 0x80u) == 0 && held.m_Mode == 2)
        return;
    held.m_BounceScale = bounce;
    held.m_IndirectOutputScale = indirect;
    held.m_TemporalCoherenceThreshold = coherence;
    held.m_Mode = 2;
    held.m_FifthValue = 0.2f;
    // Clears this one bit and keeps the others: 0x83 becomes 0x03. The test above treats a set bit
    // as a difference.
    held.m_Flags &= ~uint32_t(0x80);
    m_UpdateManager->SetWorkerProperties(held);
    m_UpdateManager->ForceUpdate(-1);
}

// Normally starts one update and returns without waiting, so results may arrive in a later frame.
// In synchronous mode it repeats and waits until no system has updates pending or progress stops.
// The frame counter counts solver updates, so one synchronous frame can raise it several times.
void EnlightenRuntimeManager::SolveStep()
{
    if (!m_SynchronousMode)
    {
        m_UpdateManager->Update();
        ++m_FrameCounter;
        return;
    }
    for (auto& entry : m_SystemMap)
        if (entry.second != nullptr)
            entry.second->SetPendingUpdateCount(1);
    // Each step is waited for; a step that lowers no count ends the loop
    // (a system the worker never solves would otherwise hold the frame
    // forever).
    int64_t pendingBefore = INT64_MAX;
    // With three systems each set to 1, totals of 2, 1 and 0 end the loop after three passes,
    // while 2 and then 2 again end it after the second. The starting maximum means the first pass
    // is never taken for a stall.
    for (;;)
    {
        m_UpdateManager->Update();
        ++m_FrameCounter;
        m_UpdateManager->Flush();
        int64_t pending = 0;
        for (auto& entry : m_SystemMap)
            if (entry.second != nullptr && entry.second->GetPendingUpdateCount() > 0)
                pending += entry.second->GetPendingUpdateCount();
        if (pending == 0 || pending >= pendingBefore)
            break;
        pendingBefore = pending;
    }
}

// Uploads changed atlas textures and detects new probe output. Both flags are only ever set to
// true here, so the caller must start them at false.
void EnlightenRuntimeManager::UploadOutput(bool& uploaded, bool& probesChanged)
{
    for (auto& entry : m_AtlasMap)
    {
        GIAtlasRecord& record = *entry.second;
        for (int32_t slot = 0; slot < GIAtlasRecord::kSlotCount; ++slot)
        {
            if (record.m_Dirty[slot] == 0)
                continue;
            // Cleared before the upload, so a mark made afterwards is left for the next call. The
            // slot counts as uploaded even if it has no texture or the texture no longer resolves.
            record.m_Dirty[slot] = 0;
            uploaded = true;
            if (record.m_TextureInstanceIds[slot] == 0)
                continue;
            if (Texture2D* texture = PPtr<Texture2D>::FromInstanceID(record.m_TextureInstanceIds[slot]).Resolve())
                texture->ApplyFromScript(false, false);
        }
    }
    for (auto& entry : m_ProbeSetMap)
    {
        if (entry.second.m_ProbeSet == nullptr)
            continue;
        const int32_t counter = entry.second.m_ProbeSet->GetOutputCounter();
        // Tested for inequality rather than growth, so a counter that restarts at a lower value is
        // still noticed.
        if (counter != entry.second.m_LastOutputCounter)
        {
            entry.second.m_LastOutputCounter = counter;
            probesChanged = true;
        }
    }
    // Raised at most once per call however many slots were dirty; probe changes alone do not raise
    // it.
    if (uploaded)
        ++m_OutputUpdateCounter;
}

// An atlas goes only when both its reference count and its busy count are zero; one still in use
// is looked at again on the next call.
void EnlightenRuntimeManager::ReleaseUnusedAtlases()
{
    for (auto at = m_AtlasMap.begin(); at != m_AtlasMap.end();)
    {
        GIAtlasRecord* record = at->second;
        if (record->m_ReferenceCount.load() != 0 || record->m_BusyCount.load() != 0)
        {
            ++at;
            continue;
        }
        ReleaseAtlas(*record);
        ORVEX_DELETE(record, kMemGI);
        // Erasing invalidates the current iterator, so the loop continues from the one returned
        // and advances by hand only for atlases it keeps.
        at = m_AtlasMap.erase(at);
    }
}

// Runs one frame in a fixed order: materials, environment, lights and worker properties, then
// albedo commands, the solve, uploads and notifications. Inputs come before the solve so that it
// can use them in the same step.
void EnlightenRuntimeManager::Update()
{
    const GISettings& gi = GetDynamicGISettings();
    if (!gi.m_EnableRealtimeLightmaps || m_UpdateManager == nullptr)
        return;
    if (NeedsUpdateManagerRebuild())
        CreateUpdateManager();
    // Tested again because the rebuild may leave no manager, and the steps below use it unchecked.
    // When the worker is busy the frame is skipped with both queues untouched, so their work waits
    // for a later call. Synchronous mode goes on regardless, since its solve step waits.
    if (m_UpdateManager == nullptr || (m_UpdateManager->IsBusy() && !m_SynchronousMode))
        return;

    // Materials: what fails to build is dropped.
    for (const Hash128& guid : m_MaterialQueue)
    {
        if (!InitialiseMaterialBuffers(guid, gi.m_EnableRealtimeLightmaps))
            continue;
        // Moves the system on to the second queue, which is handled further down in this same
        // call.
        InsertSortedGuid(m_AlbedoUpdateQueue, guid);
    }
    m_MaterialQueue.clear();

    UpdateGIEnvironment();
    UpdateLights();
    UpdateWorkerProperties();

    if (!m_AlbedoUpdateQueue.empty())
    {
        // A failure is logged and not retried, because the whole queue is cleared afterwards. The
        // counter goes up once per batch: five systems raise it by one.
        for (const Hash128& guid : m_AlbedoUpdateQueue)
            if (!IssueAlbedoUpdate(guid))
                LogMessageFormat("", 2132, kLogModeError, 0, "Failed to issue albedo update.");
        ++m_AlbedoUpdateCounter;
        m_AlbedoUpdateQueue.clear();
    }

    SolveStep();

    bool uploaded = false;
    bool probesChanged = false;
    if (m_OutputTexturesEnabled)
        UploadOutput(uploaded, probesChanged);
    // Runs after the uploads, so an atlas about to be freed has had its dirty slots handled, and
    // runs even when output textures are disabled.
    ReleaseUnusedAtlases();
    // The listener hears of texture or probe changes, while the global callback below fires for
    // probes only.
    if (uploaded || probesChanged)
        if (GIOutputListener* listener = GetGIOutputListener())
            listener->OnGIOutputChanged();
    if (probesChanged)
        GetGlobalCallbacks().lightProbesChanged.Invoke();
}
