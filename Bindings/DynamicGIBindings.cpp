// The internal calls of OrvexEngine.DynamicGI (group kCallsDynamicGI) and
// OrvexEngineInternal.GIDebugVisualisation (group
// kCallsGIDebugVisualisation), all static. The indirect scale (clamped to
// 0..5 with a warning) and the update threshold live in the lighting
// settings of the scene's lightmap settings (their defaults are read and
// nothing is written without them); the synchronous mode, the emission
// colour and the environment update reach the realtime GI manager, which is
// the GI module's interface (its slot, ModuleSlots.h): without it the mode
// reads false and every call does nothing else. The debug calls do nothing
// (getters answer false or 0) without the debug visualisation object.
// Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Renderers/GISettings.h"
#include "Runtime/Renderers/LightmapSettings.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

constexpr int32_t kMaxIndirectScale = 5;

GISettings* WritableGISettings()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

float DynamicGI_get_indirectScale()
{
    return GetDynamicGISettings().m_IndirectOutputScale;
}

void DynamicGI_set_indirectScale(float scale)
{
    if (scale < 0.0f || scale > float(kMaxIndirectScale))
    {
        ORVEX_WARNING("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.", kMaxIndirectScale,
                      double(scale));
        scale = scale < 0.0f ? 0.0f : float(kMaxIndirectScale);
    }
    if (GISettings* settings = WritableGISettings())
        settings->m_IndirectOutputScale = scale;
}

float DynamicGI_get_updateThreshold()
{
    return GetDynamicGISettings().m_TemporalCoherenceThreshold;
}

void DynamicGI_set_updateThreshold(float threshold)
{
    if (GISettings* settings = WritableGISettings())
        settings->m_TemporalCoherenceThreshold = threshold;
}

bool DynamicGI_get_synchronousMode()
{
    const GIModuleInterface* gi = GetGIModuleInterface();
    return gi != nullptr && gi->GetSynchronousMode();
}

void DynamicGI_set_synchronousMode(bool on)
{
    if (GIModuleInterface* gi = GetGIModuleInterface())
        gi->SetSynchronousMode(on);
}

void DynamicGI_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->UpdateAmbientFromSkybox();
    if (GIModuleInterface* gi = GetGIModuleInterface())
        gi->MarkEnvironmentDirty();
}

// A null renderer is handed on; the manager answers it as unknown.
void DynamicGI_INTERNAL_CALL_SetEmissive(MonoObject* renderer, const ColorRGBAf* colour)
{
    if (GIModuleInterface* gi = GetGIModuleInterface())
        gi->SetEmissive(static_cast<Object*>(Bindings::GetNativePointer(renderer)), Bindings::ReadStruct(colour));
}

void RegisterDynamicGIBindings()
{
    const BindingEntry entries[] = {
        {"get_indirectScale", BindingFunction(&DynamicGI_get_indirectScale)},
        {"set_indirectScale", BindingFunction(&DynamicGI_set_indirectScale)},
        {"get_updateThreshold", BindingFunction(&DynamicGI_get_updateThreshold)},
        {"set_updateThreshold", BindingFunction(&DynamicGI_set_updateThreshold)},
        {"get_synchronousMode", BindingFunction(&DynamicGI_get_synchronousMode)},
        {"set_synchronousMode", BindingFunction(&DynamicGI_set_synchronousMode)},
        {"UpdateEnvironment", BindingFunction(&DynamicGI_UpdateEnvironment)},
        {"INTERNAL_CALL_SetEmissive", BindingFunction(&DynamicGI_INTERNAL_CALL_SetEmissive)},
    };
    RegisterBindings("OrvexEngine.DynamicGI", entries);
}

// --- The debug visualisation ------------------------------------------------------

GIDebugVisualisationControl* DebugVisualisation()
{
    GIModuleInterface* gi = GetGIModuleInterface();
    return gi != nullptr ? gi->GetGIDebugVisualisationControl() : nullptr;
}

void GIDebug_ResetRuntimeInputTextures()
{
    if (GIModuleInterface* gi = GetGIModuleInterface())
        gi->ResetRuntimeInputTextures();
    if (GIDebugVisualisationControl* debug = DebugVisualisation())
        debug->Reset();
}

void GIDebug_PlayCycleMode()
{
    if (GIDebugVisualisationControl* debug = DebugVisualisation())
    {
        debug->SetCycleMode(true);
        debug->SetCyclePaused(false);
    }
}

void GIDebug_PauseCycleMode()
{
    if (GIDebugVisualisationControl* debug = DebugVisualisation())
        debug->SetCyclePaused(true);
}

void GIDebug_StopCycleMode()
{
    if (GIDebugVisualisationControl* debug = DebugVisualisation())
    {
        debug->SetCycleMode(false);
        debug->SetCyclePaused(false);
    }
}

bool GIDebug_get_cycleMode()
{
    const GIDebugVisualisationControl* debug = DebugVisualisation();
    return debug != nullptr && debug->GetCycleMode();
}

bool GIDebug_get_pauseCycleMode()
{
    const GIDebugVisualisationControl* debug = DebugVisualisation();
    return debug != nullptr && debug->GetCyclePaused();
}

int32_t GIDebug_get_texType()
{
    const GIDebugVisualisationControl* debug = DebugVisualisation();
    return debug != nullptr ? debug->GetTextureType() : 0;
}

void GIDebug_set_texType(int32_t type)
{
    if (GIDebugVisualisationControl* debug = DebugVisualisation())
        debug->SetTextureType(type);
}

void GIDebug_CycleSkipInstances(int32_t skip)
{
    if (GIDebugVisualisationControl* debug = DebugVisualisation())
        debug->SelectByOffset(skip);
}

void GIDebug_CycleSkipSystems(int32_t skip)
{
    if (GIDebugVisualisationControl* debug = DebugVisualisation())
        debug->SkipSystems(skip);
}

void RegisterGIDebugVisualisationBindings()
{
    const BindingEntry entries[] = {
        {"ResetRuntimeInputTextures", BindingFunction(&GIDebug_ResetRuntimeInputTextures)},
        {"PlayCycleMode", BindingFunction(&GIDebug_PlayCycleMode)},
        {"PauseCycleMode", BindingFunction(&GIDebug_PauseCycleMode)},
        {"StopCycleMode", BindingFunction(&GIDebug_StopCycleMode)},
        {"get_cycleMode", BindingFunction(&GIDebug_get_cycleMode)},
        {"get_pauseCycleMode", BindingFunction(&GIDebug_get_pauseCycleMode)},
        {"get_texType", BindingFunction(&GIDebug_get_texType)},
        {"set_texType", BindingFunction(&GIDebug_set_texType)},
        {"CycleSkipInstances", BindingFunction(&GIDebug_CycleSkipInstances)},
        {"CycleSkipSystems", BindingFunction(&GIDebug_CycleSkipSystems)},
    };
    RegisterBindings("OrvexEngineInternal.GIDebugVisualisation", entries);
}

const CoreInternalCallRegistration s_DynamicGI(kCallsDynamicGI, RegisterDynamicGIBindings);
const CoreInternalCallRegistration s_GIDebugVisualisation(kCallsGIDebugVisualisation,
                                                          RegisterGIDebugVisualisationBindings);
} // namespace
