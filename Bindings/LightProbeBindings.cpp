// The internal calls of OrvexEngine.LightProbes and OrvexEngine.LightmapSettings
// (group kCallsGraphics) and of OrvexEngine.LightProbeGroup
// (group kCallsLightProbeGroup). The lightmap settings' calls: the probe
// reference, the lightmaps mode (0 or 1, else ArgumentException; the shared
// record is made private first), the lightmaps as LightmapData objects of
// three textures both ways (a null element refused with its index, leaving
// the list), and the reset to defaults. The interpolated probe takes a fresh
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
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// The class is looked up on each call. A null pointer with count 0 is used below to make an empty
// array.
MonoArray* NewVector3Array(const Vector3f* values, uintptr_t count)
{
    return Bindings::NewValueArray(Scripting::FindEngineClass("Vector3"), values, count);
}

void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, MonoObject* renderer,
                                                    SphericalHarmonicsL2* probe)
{
    // The steps depend on each other: Initialize prepares the sampler, InterpolateLightProbe fills
    // result for the position, and GetInterpolatedSH turns that result into the coefficients
    // written out at the end.
    LightProbeSampler sampler;
    sampler.Initialize();
    // The renderer is optional, so it is read with GetNativePointer, not GetRef, and its absence
    // is not an error here.
    const Renderer* source = static_cast<const Renderer*>(Bindings::GetNativePointer(renderer));
    // The stored cell only gives the search its starting point. It is read and not written back,
    // so this call leaves the renderer's cache as it was.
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
    // A reference to the probes' own array; the managed array is filled from it, so scripts
    // changing the result do not move any probe.
    const dynamic_array<Vector3f>& positions = probes->GetData().m_Positions;
    return NewVector3Array(positions.data(), positions.size());
}

MonoArray* LightProbes_get_bakedProbes(MonoObject* self)
{
    LightProbes* probes = GetRef<LightProbes>(self);
    if (probes == nullptr)
        return nullptr;
    // Returns the coefficients in the probes' own order, which is also the order the setter
    // expects back.
    const dynamic_array<SphericalHarmonicsL2>& baked = probes->GetBakedCoefficients();
    return Bindings::NewValueArray(Scripting::FindEngineClass("SphericalHarmonicsL2"), baked.data(), baked.size());
}

void LightProbes_set_bakedProbes(MonoObject* self, MonoArray* values)
{
    LightProbes* probes = GetRef<LightProbes>(self);
    if (probes == nullptr)
        return;
    dynamic_array<SphericalHarmonicsL2> coefficients(kMemTempAlloc);
    // A null array leaves coefficients empty, so it is treated as an array of length 0: accepted
    // only when there are no probes, refused by the size test otherwise.
    if (values != nullptr)
        Bindings::CopyArrayArgument(values, coefficients);
    // The sizes must match exactly. With 4 probes, arrays of 3 or 5 are both refused, and nothing
    // has been stored by then, so the old coefficients stay.
    if (coefficients.size() != size_t(probes->GetProbeCount()))
    {
        Scripting::RaiseArgumentException(
            "Coefficients array must have the same amount of elements as the probe count.");
        return;
    }
    // The buffer is a local temporary that is destroyed on return, so SetBakedCoefficients must
    // not keep the pointer.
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
    // The cells are the tetrahedra between the probes, so this number is separate from the probe
    // count.
    return probes != nullptr ? probes->GetTetrahedronCount() : 0;
}

MonoObject* LightmapSettings_get_lightProbes()
{
    // Static calls work on the one settings object. If there is none, the getter answers null and
    // the setter below does nothing; neither raises an exception.
    const LightmapSettings* settings = GetLightmapSettings();
    LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    return probes != nullptr ? Scripting::ScriptingWrapperFor(probes) : nullptr;
}

void LightmapSettings_set_lightProbes(MonoObject* value)
{
    // The pointer is passed on untested, so null reaches SetLightProbes as a value to store.
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightProbes(static_cast<LightProbes*>(Bindings::GetNativePointer(value)));
}

int32_t LightmapSettings_get_lightmapsMode()
{
    LightmapSettings* settings = GetLightmapSettings();
    // The fallback 1 is one of the two modes the setter accepts, so a value read here can always
    // be written back.
    return settings != nullptr ? settings->GetLightmapsMode() : 1;
}

void LightmapSettings_set_lightmapsMode(int32_t mode)
{
    // Tested before the settings are fetched, so a wrong mode is reported even when there is no
    // settings object to store it in.
    if (mode != 0 && mode != 1)
    {
        Scripting::RaiseArgumentException("Invalid value for lightmaps mode");
        return;
    }
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightmapsMode(mode);
}

// The three texture fields of the managed LightmapData, in the native order.
struct LightmapDataFields
{
    // Built anew at the start of each lightmap call, so no class or field pointer is kept between
    // calls.
    MonoClass* klass = nullptr;
    MonoClassField* fields[3] = {};

    LightmapDataFields()
    {
        klass = Scripting::FindEngineClass("LightmapData");
        // The order must match kLightmapTextures: both are indexed by the same number, and
        // changing one alone would put textures in the wrong slots.
        const char* const names[3] = {"m_Lightmap", "m_DirLightmap", "m_ShadowMask"};
        // If the class is not found the loop does not run, and the fields stay null for IsComplete
        // to notice.
        for (int i = 0; klass != nullptr && i < 3; ++i)
            fields[i] = g_MonoFunctions.mono_class_get_field_from_name(klass, names[i]);
    }
    // Must hold before any field is used. One missing field is enough to stop both callers, which
    // then return without touching the settings.
    bool IsComplete() const
    {
        return klass != nullptr && fields[0] != nullptr && fields[1] != nullptr && fields[2] != nullptr;
    }
};

// Pointers to members let one loop handle the three textures. Index 1, for instance, pairs the
// managed m_DirLightmap with the native one.
PPtr<Texture2D> LightmapData::*const kLightmapTextures[3] = {&LightmapData::m_Lightmap, &LightmapData::m_DirLightmap,
                                                             &LightmapData::m_ShadowMask};

MonoArray* LightmapSettings_get_lightmaps()
{
    const LightmapDataFields data;
    if (!data.IsComplete())
        return nullptr;
    const LightmapSettings* settings = GetLightmapSettings();
    // Without settings the count is 0, and that is what keeps the loop below from dereferencing
    // the null pointer.
    const uint32_t count = settings != nullptr ? uint32_t(settings->GetLightmaps().size()) : 0;
    MonoArray* array = Scripting::NewArray(data.klass, count);
    for (uint32_t i = 0; array != nullptr && i < count; ++i)
    {
        const LightmapData& lightmap = settings->GetLightmaps()[i];
        MonoObject* element = Scripting::NewObject(data.klass);
        // Gives up the whole array, so a script never receives one with missing elements.
        if (element == nullptr)
            return nullptr;
        for (int f = 0; f < 3; ++f)
        {
            MonoObject* texture = Scripting::ScriptingWrapperForPPtr(lightmap.*kLightmapTextures[f]);
            // For a reference field Mono takes the object pointer itself as the value. The getter
            // call in set_lightmaps differs: it needs the address of a variable to fill.
            g_MonoFunctions.mono_field_set_value(element, data.fields[f], texture);
        }
        Scripting::SetArrayElementObject(array, i, element);
    }
    return array;
}

// A null element is refused with its index, and the settings keep their
// list; a null array empties it.
void LightmapSettings_set_lightmaps(MonoArray* lightmaps)
{
    const LightmapDataFields data;
    if (!data.IsComplete())
        return;
    // The list is converted completely before the settings are touched. With five elements and a
    // null at index 2, the first two have been converted but the settings have seen none of them.
    dynamic_array<LightmapData> converted(kMemTempAlloc);
    const uintptr_t count = lightmaps != nullptr ? Scripting::GetArrayLength(lightmaps) : 0;
    converted.reserve(size_t(count));
    for (uintptr_t i = 0; i < count; ++i)
    {
        MonoObject* element = Scripting::GetArrayElementObject(lightmaps, i);
        if (element == nullptr)
        {
            converted.clear();
            // The cast matches %d, which expects an int, while the index is pointer-sized.
            Scripting::RaiseNullExceptionFormatted("Element %d is null", int32_t(i));
            return;
        }
        LightmapData lightmap;
        for (int f = 0; f < 3; ++f)
        {
            MonoObject* texture = nullptr;
            g_MonoFunctions.mono_field_get_value(element, data.fields[f], &texture);
            // The native side keeps an instance ID, not a pointer. A null texture field becomes ID
            // 0, so a lightmap may lack any of its three textures.
            lightmap.*kLightmapTextures[f] =
                PPtr<Texture2D>::FromInstanceID(texture != nullptr ? Scripting::GetInstanceIDFromWrapper(texture) : 0);
        }
        converted.push_back(lightmap);
    }
    // Replaces the whole list at once. For a null or zero-length array converted is empty here,
    // which clears the lightmaps.
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightmaps(converted);
}

void LightmapSettings_Reset()
{
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        // The order matters: Reset puts the defaults in place, and AwakeAfterLoad then runs on
        // them as it would on loaded values. Swapped, it would run on the old ones.
        settings->Reset();
        settings->AwakeAfterLoad(0);
    }
}

MonoArray* LightProbeGroup_get_probePositions(MonoObject* self)
{
    // The group is looked up only to raise the exception for a missing native object; its contents
    // are not read. A valid group gets a zero-length array, while null goes only with the
    // exception.
    if (GetRef<LightProbeGroup>(self) == nullptr)
        return nullptr;
    return NewVector3Array(nullptr, 0);
}

void LightProbeGroup_set_probePositions(MonoObject* self, MonoArray*)
{
    // The result is dropped on purpose: the call is there for the exception GetRef raises. The
    // array is ignored, so a null one is accepted.
    GetRef<LightProbeGroup>(self);
}

void RegisterLightProbesBindings()
{
    // The first row is the only one without a self; it works on the scene's probes, while the
    // others need a LightProbes object.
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
    // None of these rows takes a self, since all act on the current settings object.
    const BindingEntry entries[] = {
        {"get_lightProbes", BindingFunction(&LightmapSettings_get_lightProbes)},
        {"set_lightProbes", BindingFunction(&LightmapSettings_set_lightProbes)},
        {"get_lightmapsMode", BindingFunction(&LightmapSettings_get_lightmapsMode)},
        {"set_lightmapsMode", BindingFunction(&LightmapSettings_set_lightmapsMode)},
        {"get_lightmaps", BindingFunction(&LightmapSettings_get_lightmaps)},
        {"set_lightmaps", BindingFunction(&LightmapSettings_set_lightmaps)},
        {"Reset", BindingFunction(&LightmapSettings_Reset)},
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

// Three registrations, because each function fills the table of one managed class. The probe
// group's calls are in a group of their own and so can be registered apart from the other two.
const CoreInternalCallRegistration s_LightProbes(kCallsGraphics, RegisterLightProbesBindings, "LightProbes");
const CoreInternalCallRegistration s_LightmapSettings(kCallsGraphics, RegisterLightmapSettingsBindings,
                                                      "LightmapSettings");
const CoreInternalCallRegistration s_LightProbeGroup(kCallsLightProbeGroup, RegisterLightProbeGroupBindings,
                                                     "LightProbeGroup");
} // namespace
