// The internal calls of OrvexEngine.LightProbes and OrvexEngine.LightmapSettings'
// probe reference (group kCallsGraphics) and of OrvexEngine.LightProbeGroup
// (group kCallsLightProbeGroup). The interpolated probe takes a fresh
// sampler of the scene's probes and walks from the renderer's stored cell
// (-1 without a renderer); positions and baked coefficients are copies;
// setting the coefficients needs one per probe, else ArgumentException.
// A group's positions are always an empty array. Calls on a wrapper without
// a native object raise NullReferenceException. Main thread.

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

MonoArray* NewVector3Array(const Vector3f* values, uintptr_t count)
{
    return Bindings::NewValueArray(Scripting::FindEngineClass("Vector3"), values, count);
}

void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, MonoObject* renderer,
                                                    SphericalHarmonicsL2* probe)
{
    LightProbeSampler sampler;
    sampler.Initialize();
    const Renderer* source = static_cast<const Renderer*>(Bindings::GetNativePointer(renderer));
    const int32_t hint = source != nullptr ? source->GetRecord().lightProbeTetrahedronCache : -1;
    LightProbeInterpolation result;
    InterpolateLightProbe(sampler, Bindings::ReadStruct(position), hint, result);
    SphericalHarmonicsL2 sh;
    sampler.GetInterpolatedSH(result, sh);
    Bindings::WriteStruct(sh, probe);
}

MonoArray* LightProbes_get_positions(MonoObject* self)
{
    LightProbes* probes = GetRef<LightProbes>(self);
    if (probes == nullptr)
        return nullptr;
    const dynamic_array<Vector3f>& positions = probes->GetData().m_Positions;
    return NewVector3Array(positions.data(), positions.size());
}

MonoArray* LightProbes_get_bakedProbes(MonoObject* self)
{
    LightProbes* probes = GetRef<LightProbes>(self);
    if (probes == nullptr)
        return nullptr;
    const dynamic_array<SphericalHarmonicsL2>& baked = probes->GetBakedCoefficients();
    return Bindings::NewValueArray(Scripting::FindEngineClass("SphericalHarmonicsL2"), baked.data(), baked.size());
}

void LightProbes_set_bakedProbes(MonoObject* self, MonoArray* values)
{
    LightProbes* probes = GetRef<LightProbes>(self);
    if (probes == nullptr)
        return;
    dynamic_array<SphericalHarmonicsL2> coefficients(kMemTempAlloc);
    if (values != nullptr)
        Bindings::CopyArrayArgument(values, coefficients);
    if (coefficients.size() != size_t(probes->GetProbeCount()))
    {
        Scripting::RaiseArgumentException(
            "Coefficients array must have the same amount of elements as the probe count.");
        return;
    }
    probes->SetBakedCoefficients(coefficients.data(), int32_t(coefficients.size()));
}

int32_t LightProbes_get_count(MonoObject* self)
{
    LightProbes* probes = GetRef<LightProbes>(self);
    return probes != nullptr ? probes->GetProbeCount() : 0;
}

int32_t LightProbes_get_cellCount(MonoObject* self)
{
    LightProbes* probes = GetRef<LightProbes>(self);
    return probes != nullptr ? probes->GetTetrahedronCount() : 0;
}

MonoObject* LightmapSettings_get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    return probes != nullptr ? Scripting::ScriptingWrapperFor(probes) : nullptr;
}

void LightmapSettings_set_lightProbes(MonoObject* value)
{
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightProbes(static_cast<LightProbes*>(Bindings::GetNativePointer(value)));
}

MonoArray* LightProbeGroup_get_probePositions(MonoObject* self)
{
    if (GetRef<LightProbeGroup>(self) == nullptr)
        return nullptr;
    return NewVector3Array(nullptr, 0);
}

void LightProbeGroup_set_probePositions(MonoObject* self, MonoArray*)
{
    GetRef<LightProbeGroup>(self);
}

void RegisterLightProbesBindings()
{
    const BindingEntry entries[] = {
        {"INTERNAL_CALL_GetInterpolatedProbe", BindingFunction(&LightProbes_INTERNAL_CALL_GetInterpolatedProbe)},
        {"get_positions", BindingFunction(&LightProbes_get_positions)},
        {"get_bakedProbes", BindingFunction(&LightProbes_get_bakedProbes)},
        {"set_bakedProbes", BindingFunction(&LightProbes_set_bakedProbes)},
        {"get_count", BindingFunction(&LightProbes_get_count)},
        {"get_cellCount", BindingFunction(&LightProbes_get_cellCount)},
    };
    RegisterBindings("OrvexEngine.LightProbes", entries);
}

void RegisterLightmapSettingsBindings()
{
    const BindingEntry entries[] = {
        {"get_lightProbes", BindingFunction(&LightmapSettings_get_lightProbes)},
        {"set_lightProbes", BindingFunction(&LightmapSettings_set_lightProbes)},
    };
    RegisterBindings("OrvexEngine.LightmapSettings", entries);
}

void RegisterLightProbeGroupBindings()
{
    const BindingEntry entries[] = {
        {"get_probePositions", BindingFunction(&LightProbeGroup_get_probePositions)},
        {"set_probePositions", BindingFunction(&LightProbeGroup_set_probePositions)},
    };
    RegisterBindings("OrvexEngine.LightProbeGroup", entries);
}

const CoreInternalCallRegistration s_LightProbes(kCallsGraphics, RegisterLightProbesBindings, "LightProbes");
const CoreInternalCallRegistration s_LightmapSettings(kCallsGraphics, RegisterLightmapSettingsBindings,
                                                      "LightmapSettings");
const CoreInternalCallRegistration s_LightProbeGroup(kCallsLightProbeGroup, RegisterLightProbeGroupBindings,
                                                     "LightProbeGroup");
} // namespace
