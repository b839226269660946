// The internal calls of OrvexEngine.Light (group kCallsLight): type, colour,
// colour temperature, intensities, range, spot angle, cookie size, cookie
// and flare, shadow settings, render mode, culling mask, the baked state,
// the global pixel-light count (the same bodies as the QualitySettings
// pair) and the lights of a type on a layer. Every writer makes the light's
// render data private first (copy-on-write). The validated setters test
// their value before the light, so a bad value raises ArgumentException
// even on a destroyed light; other calls on a wrapper without a native light
// raise NullReferenceException. Main thread.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/Internal/PixelLightCount.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightShaderValues.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

// A light's stored value: the getter reads the render data, the setter
// unshares and stores (no refresh).
template<class T, T LightRenderData::*Field>
T GetField(MonoObject* self)
{
    // Reads through GetLightData, which leaves shared render data shared. T() is zero for the
    // int32_t and float fields registered below.
    const Light* light = GetRef<Light>(self);
    return light != nullptr ? light->GetLightData().*Field : T();
}

template<class T, T LightRenderData::*Field>
void SetField(MonoObject* self, T value)
{
    // The write must go through GetWritableLightData: the record may be shared, and storing into
    // the shared copy would change the value for its other holders too.
    if (Light* light = GetRef<Light>(self))
        light->GetWritableLightData().*Field = value;
}

// A pointer to a LightRenderData member cannot name a member inside the nested m_Shadows, so the
// shadow settings need this second pair of templates, one level deeper.
template<class T, T LightShadowSettings::*Field>
T GetShadowField(MonoObject* self)
{
    const Light* light = GetRef<Light>(self);
    return light != nullptr ? light->GetLightData().m_Shadows.*Field : T();
}

template<class T, T LightShadowSettings::*Field>
void SetShadowField(MonoObject* self, T value)
{
    // The whole render data is made private, not just the shadow part, even when a single shadow
    // value changes.
    if (Light* light = GetRef<Light>(self))
        light->GetWritableLightData().m_Shadows.*Field = value;
}

// A setter through the Light's own operation (the full refresh there).
template<class T, void (Light::*Setter)(T)>
void CallSetter(MonoObject* self, T value)
{
    // Use this instead of SetField for a property whose change must reach more than the stored
    // value, such as type, intensity, range or spot angle. Setter has to take exactly T, or the
    // instantiation does not compile.
    if (Light* light = GetRef<Light>(self))
        (light->*Setter)(value);
}

void Light_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value)
{
    if (const Light* light = GetRef<Light>(self))
        Bindings::WriteStruct(light->GetLightData().m_Color, value);
}

void Light_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value)
{
    // Colour also goes through the Light's own operation, but it arrives as a pointer to a struct,
    // so it is read out first and cannot use CallSetter.
    if (Light* light = GetRef<Light>(self))
        light->SetColor(Bindings::ReadStruct(value));
}

void Light_set_shadows(MonoObject* self, int32_t type)
{
    // The unsigned cast lets one comparison refuse both ends: 0, 1 and 2 pass, 3 is too large, and
    // -1 becomes 4294967295 and fails as well.
    if (uint32_t(type) > 2u)
    {
        // Returning right after the raise keeps the bad value from reaching the light.
        Scripting::RaiseArgumentException("Invalid value for shadows");
        return;
    }
    CallSetter<int32_t, &Light::SetShadows>(self, type);
}

void Light_set_shadowStrength(MonoObject* self, float strength)
{
    // The NaN test has to come first. NaN is neither below 0 nor above 1, so without it the chain
    // would fall through and store NaN. Examples: -0.5 gives 0, 1.75 gives 1, 0.3 stays 0.3, NaN
    // gives 1.
    const float clamped = std::isnan(strength) ? 1.0f : strength < 0.0f ? 0.0f : strength > 1.0f ? 1.0f : strength;
    // An in-range strength is passed through unchanged and compares equal, so it logs nothing. NaN
    // differs from every number, 1.0 included, so it is reported too.
    if (clamped != strength)
    {
        // The light is wanted here only for the log's instance ID, with 0 standing in when there
        // is none. NativeObjectOf is used so that a missing light is left to the GetRef inside
        // SetShadowField. The message shows the strength as given, not the clamped one.
        const Light* light = NativeObjectOf<Light>(self);
        ORVEX_REPORT(kLogModeWarning, light != nullptr ? light->GetInstanceID() : 0,
                     "Shadow strength %f was clamped to 0..1 range.", double(strength));
    }
    // Unlike a bad shadow type, a bad strength does not stop the call: the clamped value is
    // stored, without the refresh that CallSetter brings.
    SetShadowField<float, &LightShadowSettings::strength>(self, clamped);
}

void Light_set_shadowResolution(MonoObject* self, int32_t resolution)
{
    // Accepts -1 to 3. Adding 1 in unsigned arithmetic moves that range to 0..4: -1 wraps to 0 and
    // passes, 3 becomes 4 and passes, 4 becomes 5 and is refused, and -2 becomes 4294967295 and is
    // refused.
    if (uint32_t(resolution) + 1u > 4u)
    {
        Scripting::RaiseArgumentException("Invalid value for shadowResolution");
        return;
    }
    SetShadowField<int32_t, &LightShadowSettings::resolution>(self, resolution);
}

void Light_set_renderMode(MonoObject* self, int32_t mode)
{
    // The same unsigned test as in Light_set_shadows: modes 0 to 2 pass, negative ones turn into
    // huge values and fail.
    if (uint32_t(mode) > 2u)
    {
        Scripting::RaiseArgumentException("Invalid value for renderMode");
        return;
    }
    // The mode is only stored in the private copy of the render data; no Light operation runs for
    // it.
    SetField<int32_t, &LightRenderData::m_RenderMode>(self, mode);
}

// Soft shadows have no softness or fade settings of their own any more:
// fixed answers, setters that change nothing.
float Light_get_shadowSoftness(MonoObject*)
{
    // self is never read, so this answers the same for a wrapper whose light is gone and raises
    // nothing.
    return 4.0f;
}

float Light_get_shadowSoftnessFade(MonoObject*)
{
    return 1.0f;
}

// One body registered for both softness setters. It does not call GetRef, so it accepts a wrapper
// without a light silently.
void Light_set_ignored(MonoObject*, float) {}

float Light_get_range(MonoObject* self)
{
    const Light* light = GetRef<Light>(self);
    // The range is computed by the render data, not read from one field, so GetField cannot serve
    // it.
    return light != nullptr ? light->GetLightData().GetEffectiveRange() : 0.0f;
}

MonoObject* Light_get_cookie(MonoObject* self)
{
    const Light* light = GetRef<Light>(self);
    // m_Cookie is a reference that must be resolved to an object before its managed wrapper can be
    // looked up.
    return light != nullptr ? Scripting::ScriptingWrapperFor(light->GetLightData().m_Cookie.Resolve()) : nullptr;
}

void Light_set_cookie(MonoObject* self, MonoObject* cookie)
{
    // The cookie is not tested here: a null result of NativeObjectOf goes on to SetCookie.
    if (Light* light = GetRef<Light>(self))
        light->SetCookie(NativeObjectOf<Texture>(cookie));
}

MonoObject* Light_get_flare(MonoObject* self)
{
    Light* light = GetRef<Light>(self);
    return light != nullptr ? Scripting::ScriptingWrapperFor(light->GetFlare().Resolve()) : nullptr;
}

void Light_set_flare(MonoObject* self, MonoObject* flare)
{
    // The flare travels as a plain Object pointer, so this code does not depend on the Flare type.
    if (Light* light = GetRef<Light>(self))
        light->SetFlare(static_cast<Object*>(Bindings::GetNativePointer(flare)));
}

// alreadyLightmapped and isBaked: the baking output says the light was baked.
bool Light_get_alreadyLightmapped(MonoObject* self)
{
    const Light* light = GetRef<Light>(self);
    // Any set bit counts as baked. The null test comes first in the &&, so a missing light answers
    // false without being dereferenced.
    return light != nullptr && light->GetLightData().m_BakingOutput.lightmappingMask != 0;
}

void Light_set_alreadyLightmapped(MonoObject* self, bool lightmapped)
{
    // The setter does not write the mask itself; the Light decides how the flag is kept in its
    // baking output.
    if (Light* light = GetRef<Light>(self))
        light->SetAlreadyLightmapped(lightmapped);
}

int32_t Light_get_cullingMask(MonoObject* self)
{
    const Light* light = GetRef<Light>(self);
    // The mask's 32 bits are carried in a signed integer. A mask with every layer set, 0xFFFFFFFF,
    // reads as -1 in scripts, and the setter's cast turns -1 back into 0xFFFFFFFF, so a value
    // survives the round trip.
    return light != nullptr ? int32_t(light->GetLightData().m_CullingMask.m_Bits) : 0;
}

void Light_set_cullingMask(MonoObject* self, int32_t mask)
{
    // Stored directly in the private render data, with no refresh and no test, since each 32-bit
    // pattern is a possible mask.
    if (Light* light = GetRef<Light>(self))
        light->GetWritableLightData().m_CullingMask.m_Bits = uint32_t(mask);
}

// The listed lights of the type whose culling mask has the layer's bit (the
// layer taken modulo 32), in list order.
MonoArray* Light_GetLights(int32_t type, int32_t layer)
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    // The mask keeps the low five bits, so the layer is always 0 to 31 and usable as a bit index.
    // Layer 33 is treated as 1, and -1 as 31.
    GetLightManager().GetLights(lights, type, int32_t(uint32_t(layer) & 31u));
    MonoClass* lightClass = Scripting::FindEngineClass("Light");
    // Without the managed class no array can be typed, so the script gets null, not an empty
    // array.
    if (lightClass == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(lightClass, lights.size());
    // The null test sits in the loop condition: if the array could not be made, no element is
    // touched and null is returned. No matching lights gives an array of length 0.
    for (size_t i = 0; array != nullptr && i < lights.size(); ++i)
        Scripting::SetArrayElementObject(array, i, Scripting::ScriptingWrapperFor(lights[i]));
    return array;
}

// The legacy per-vertex light values of the given lights (null elements and
// destroyed lights are skipped) into the global keywords; a null array
// raises NullReferenceException.
void Graphics_SetupVertexLights(MonoArray* lights)
{
    if (lights == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("lights array is null");
        return;
    }
    const uintptr_t length = Scripting::GetArrayLength(lights);
    dynamic_array<const Light*> natives(kMemTempAlloc);
    natives.reserve(length);
    // One entry is pushed per element, null or not, so natives holds exactly length pointers and
    // matches the count passed below. Skipping nulls here would make that count run past the end.
    for (uintptr_t i = 0; i < length; ++i)
        natives.push_back(NativeObjectOf<Light>(Scripting::GetArrayElementObject(lights, i)));
    // Without a global context the keywords are written to a local set that is thrown away, so the
    // call still has somewhere to store them.
    ShadingContext* global = ShadingContext::GetGlobal();
    ShaderKeywordBits unused;
    // The length is a pointer-sized unsigned value and the count an int32_t. Capping before the
    // cast keeps a huge length from turning negative.
    SetupLegacyVertexLightsForLights(natives.data(), int32_t(std::min<uintptr_t>(length, INT32_MAX)),
                                     global != nullptr ? global->keywords : unused);
}

int32_t Light_get_pixelLightCount()
{
    // A static property: there is no self, so nothing to look up and no light needed.
    return Bindings::GetPixelLightCount();
}

void Light_set_pixelLightCount(int32_t count)
{
    Bindings::SetPixelLightCount(count);
}

// Expands to two table rows, getter and setter, without a trailing comma, so the use supplies it.
// NAME must be a string literal, because it is joined to the prefix by literal concatenation. Only
// for fields that need neither validation nor a refresh; a property with its own setter gets its
// rows written out, as intensity does.
#define ORVEX_LIGHT_FIELD(NAME, TYPE, FIELD)                                                                           \
    {"get_" NAME, BindingFunction(&GetField<TYPE, &LightRenderData::FIELD>)},                                          \
        {"set_" NAME, BindingFunction(&SetField<TYPE, &LightRenderData::FIELD>)}
// The same pair of rows for a member of m_Shadows, under the same conditions.
#define ORVEX_LIGHT_SHADOW_FIELD(NAME, TYPE, FIELD)                                                                    \
    {"get_" NAME, BindingFunction(&GetShadowField<TYPE, &LightShadowSettings::FIELD>)},                                \
        {"set_" NAME, BindingFunction(&SetShadowField<TYPE, &LightShadowSettings::FIELD>)}

void RegisterLightBindings()
{
    // Several rows share a body: alreadyLightmapped and isBaked read the same state, and the two
    // softness setters do nothing alike. isBaked has no setter row.
    const BindingEntry entries[] = {
        {"get_type", BindingFunction(&GetField<int32_t, &LightRenderData::m_Type>)},
        {"set_type", BindingFunction(&CallSetter<int32_t, &Light::SetType>)},
        {"INTERNAL_get_color", BindingFunction(&Light_INTERNAL_get_color)},
        {"INTERNAL_set_color", BindingFunction(&Light_INTERNAL_set_color)},
        ORVEX_LIGHT_FIELD("colorTemperature", float, m_ColorTemperature),
        {"get_intensity", BindingFunction(&GetField<float, &LightRenderData::m_Intensity>)},
        {"set_intensity", BindingFunction(&CallSetter<float, &Light::SetIntensity>)},
        ORVEX_LIGHT_FIELD("bounceIntensity", float, m_BounceIntensity),
        {"get_shadows", BindingFunction(&GetShadowField<int32_t, &LightShadowSettings::type>)},
        {"set_shadows", BindingFunction(&Light_set_shadows)},
        {"get_shadowStrength", BindingFunction(&GetShadowField<float, &LightShadowSettings::strength>)},
        {"set_shadowStrength", BindingFunction(&Light_set_shadowStrength)},
        {"get_shadowResolution", BindingFunction(&GetShadowField<int32_t, &LightShadowSettings::resolution>)},
        {"set_shadowResolution", BindingFunction(&Light_set_shadowResolution)},
        ORVEX_LIGHT_SHADOW_FIELD("shadowCustomResolution", int32_t, customResolution),
        ORVEX_LIGHT_SHADOW_FIELD("shadowBias", float, bias),
        ORVEX_LIGHT_SHADOW_FIELD("shadowNormalBias", float, normalBias),
        ORVEX_LIGHT_SHADOW_FIELD("shadowNearPlane", float, nearPlane),
        {"get_shadowSoftness", BindingFunction(&Light_get_shadowSoftness)},
        {"set_shadowSoftness", BindingFunction(&Light_set_ignored)},
        {"get_shadowSoftnessFade", BindingFunction(&Light_get_shadowSoftnessFade)},
        {"set_shadowSoftnessFade", BindingFunction(&Light_set_ignored)},
        {"get_range", BindingFunction(&Light_get_range)},
        {"set_range", BindingFunction(&CallSetter<float, &Light::SetRange>)},
        {"get_spotAngle", BindingFunction(&GetField<float, &LightRenderData::m_SpotAngle>)},
        {"set_spotAngle", BindingFunction(&CallSetter<float, &Light::SetSpotAngle>)},
        {"get_cookieSize", BindingFunction(&GetField<float, &LightRenderData::m_CookieSize>)},
        {"set_cookieSize", BindingFunction(&CallSetter<float, &Light::SetCookieSize>)},
        {"get_cookie", BindingFunction(&Light_get_cookie)},
        {"set_cookie", BindingFunction(&Light_set_cookie)},
        {"get_flare", BindingFunction(&Light_get_flare)},
        {"set_flare", BindingFunction(&Light_set_flare)},
        {"get_renderMode", BindingFunction(&GetField<int32_t, &LightRenderData::m_RenderMode>)},
        {"set_renderMode", BindingFunction(&Light_set_renderMode)},
        {"get_alreadyLightmapped", BindingFunction(&Light_get_alreadyLightmapped)},
        {"get_isBaked", BindingFunction(&Light_get_alreadyLightmapped)},
        {"set_alreadyLightmapped", BindingFunction(&Light_set_alreadyLightmapped)},
        {"get_cullingMask", BindingFunction(&Light_get_cullingMask)},
        {"set_cullingMask", BindingFunction(&Light_set_cullingMask)},
        {"get_pixelLightCount", BindingFunction(&Light_get_pixelLightCount)},
        {"set_pixelLightCount", BindingFunction(&Light_set_pixelLightCount)},
        {"GetLights", BindingFunction(&Light_GetLights)},
    };
    RegisterBindings("OrvexEngine.Light", entries);
    // SetupVertexLights belongs to another managed class, so it needs a second table, though it is
    // registered together with the light calls.
    const BindingEntry graphics[] = {
        {"SetupVertexLights", BindingFunction(&Graphics_SetupVertexLights)},
    };
    RegisterBindings("OrvexEngine.Graphics", graphics);
}
#undef ORVEX_LIGHT_FIELD
#undef ORVEX_LIGHT_SHADOW_FIELD

// Passes a function pointer, so both tables are registered when the kCallsLight group's calls are.
const CoreInternalCallRegistration s_Light(kCallsLight, RegisterLightBindings);
} // namespace

namespace Bindings
{
// Outside the unnamed namespace, so that other bindings can call it. Without quality settings it
// answers from a default-constructed QualitySetting, built once on the first call and reused.
int32_t GetPixelLightCount()
{
    static const QualitySetting kDefault;
    const QualitySettings* settings = GetQualitySettings();
    return (settings != nullptr ? settings->GetCurrent() : kDefault).pixelLightCount;
}

// Without quality settings the count is dropped silently, and a later read still gives the
// default. The value is passed on without a range test.
void SetPixelLightCount(int32_t count)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetPixelLightCount(count);
}
} // namespace Bindings
