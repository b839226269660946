// The internal calls of OrvexEngine.RenderSettings (group kCallsGraphics,
// static): fog, ambient lighting (colours, mode, intensity, the ambient
// probe copied whole, the subtractive shadow colour), the default
// reflection, halo and flare values, the skybox material and the sun, Reset
// and the settings object itself. Each reads or writes the active scene's
// render settings, the setters through the settings' own setters (which
// re-apply what depends on the value); while no scene is loaded the getters
// answer the reset values and the setters do nothing. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

// The values a getter answers without render settings.
struct DefaultValues
{
    // The member initialisers make DefaultValues() a complete set by itself, so a getter builds a
    // temporary, reads one field and drops it; nothing is shared between calls. Other reset values
    // are not kept here but stand as literals in their getters, such as 0.5 for haloStrength, so a
    // changed default has to be looked for in both places.
    float fogDensity = 0.01f;
    float fogEnd = 300.0f;
    ColorRGBAf fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    // Backs two script properties, ambientSkyColor and ambientLight, which are registered with the
    // same fallback.
    ColorRGBAf sky{0.212f, 0.227f, 0.259f, 1.0f};
    ColorRGBAf equator{0.114f, 0.125f, 0.133f, 1.0f};
    ColorRGBAf ground{0.047f, 0.043f, 0.035f, 1.0f};
    ColorRGBAf shadow{0.42f, 0.478f, 0.627f, 1.0f};
};

// A value of the settings through its getter, `fallback` without settings.
template<class T, T (RenderSettings::*Getter)() const>
T Get(T fallback)
{
    // The settings are looked up again on each call instead of being kept in a static, so the
    // answer follows the active scene. The fallback has already been evaluated by the caller,
    // whether or not it is needed.
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? (settings->*Getter)() : fallback;
}

// The setter is a template argument, so one instantiation is an ordinary function taking just the
// value, and the table can register it directly. Get cannot be registered that way, because its
// fallback parameter is nothing a script passes; hence the small get_ functions below.
template<class T, void (RenderSettings::*Setter)(T)>
void Set(T value)
{
    // Without settings the value is dropped, not kept for later: a script that sets fogDensity to
    // 0.05 at that point still reads 0.01 back.
    if (RenderSettings* settings = GetRenderSettings())
        (settings->*Setter)(value);
}

bool get_fog()
{
    return Get<bool, &RenderSettings::GetFogEnabled>(false);
}
int32_t get_fogMode()
{
    // T is spelled out, so the fog mode constant converts to int32_t, the type the getter returns
    // and the script receives.
    return Get<int32_t, &RenderSettings::GetFogMode>(RenderSettings::kFogExponentialSquared);
}
float get_fogDensity()
{
    return Get<float, &RenderSettings::GetFogDensity>(DefaultValues().fogDensity);
}
float get_fogStartDistance()
{
    // Together with the fallback of fogEndDistance this gives a linear fog range of 0 to 300 while
    // there are no settings.
    return Get<float, &RenderSettings::GetLinearFogStart>(0.0f);
}
float get_fogEndDistance()
{
    return Get<float, &RenderSettings::GetLinearFogEnd>(DefaultValues().fogEnd);
}
int32_t get_ambientMode()
{
    // The mode crosses to script as a plain integer. Its setter in the table is a bare Set
    // instantiation, so an out-of-range number is not caught at this level.
    return Get<int32_t, &RenderSettings::GetAmbientMode>(RenderSettings::kAmbientSkybox);
}
float get_ambientIntensity()
{
    return Get<float, &RenderSettings::GetAmbientIntensity>(1.0f);
}
float get_reflectionIntensity()
{
    return Get<float, &RenderSettings::GetReflectionIntensity>(1.0f);
}
int32_t get_reflectionBounces()
{
    return Get<int32_t, &RenderSettings::GetReflectionBounces>(1);
}
int32_t get_defaultReflectionMode()
{
    return Get<int32_t, &RenderSettings::GetDefaultReflectionMode>(0);
}
int32_t get_defaultReflectionResolution()
{
    return Get<int32_t, &RenderSettings::GetDefaultReflectionResolution>(128);
}
float get_haloStrength()
{
    return Get<float, &RenderSettings::GetHaloStrength>(0.5f);
}
float get_flareStrength()
{
    return Get<float, &RenderSettings::GetFlareStrength>(1.0f);
}
float get_flareFadeSpeed()
{
    return Get<float, &RenderSettings::GetFlareFadeSpeed>(3.0f);
}

// The colours travel by address.
template<const ColorRGBAf& (RenderSettings::*Getter)() const, ColorRGBAf DefaultValues::*Fallback>
void GetColor(ColorRGBAf* value)
{
    // The `.*` binds tighter than `?:`, so the fallback operand is the chosen field of a temporary
    // DefaultValues. That temporary lives until the end of the full expression, so it is still
    // there while WriteStruct reads the colour.
    const RenderSettings* settings = GetRenderSettings();
    Bindings::WriteStruct(settings != nullptr ? (settings->*Getter)() : DefaultValues().*Fallback, value);
}

// The counterpart of Set for colours: script hands over an address, and the settings' setter takes
// a const reference, so the signature void(T) of Set does not fit.
template<void (RenderSettings::*Setter)(const ColorRGBAf&)>
void SetColor(const ColorRGBAf* value)
{
    // The colour is read inside the branch, so without settings the pointer is not touched.
    if (RenderSettings* settings = GetRenderSettings())
        (settings->*Setter)(Bindings::ReadStruct(value));
}

void INTERNAL_get_ambientProbe(SphericalHarmonicsL2* value)
{
    const RenderSettings* settings = GetRenderSettings();
    // Zeroed explicitly so that the answer without settings is a probe whose coefficients are all
    // zero, which means no ambient light. With settings this local is built too but not used.
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    Bindings::WriteStruct(settings != nullptr ? settings->GetAmbientProbe() : probe, value);
}

void INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value)
{
    // The probe is replaced as a whole. A script that wants to change one coefficient has to get
    // the probe, alter its copy and set it again.
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetAmbientProbe(Bindings::ReadStruct(value));
}

MonoObject* get_customReflection()
{
    const RenderSettings* settings = GetRenderSettings();
    // Scripts get the managed wrapper of the native object, not its address. Without settings the
    // function returns null itself and does not ask for a wrapper.
    return settings != nullptr ? Scripting::ScriptingWrapperFor(settings->GetCustomReflection()) : nullptr;
}

void set_customReflection(MonoObject* cubemap)
{
    // The managed reference is turned into a native Cubemap pointer first, because the settings
    // work on native objects only. The skybox and sun setters do the same with Material and Light.
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetCustomReflection(NativeObjectOf<Cubemap>(cubemap));
}

MonoObject* get_skybox()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? Scripting::ScriptingWrapperFor(settings->GetSkyboxMaterial()) : nullptr;
}

void set_skybox(MonoObject* material)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSkyboxMaterial(NativeObjectOf<Material>(material));
}

MonoObject* get_sun()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? Scripting::ScriptingWrapperFor(settings->GetSun()) : nullptr;
}

void set_sun(MonoObject* light)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSun(NativeObjectOf<Light>(light));
}

void Reset()
{
    if (RenderSettings* settings = GetRenderSettings())
    {
        // The order matters: Reset puts the default values in place, then AwakeAfterLoad runs on
        // them. The other way round, AwakeAfterLoad would work on the values that are about to be
        // thrown away.
        settings->Reset();
        settings->AwakeAfterLoad(0);
    }
}

// Registered under the script name GetRenderSettings but named differently here, because a
// function of that name without parameters in this namespace would clash with the native
// GetRenderSettings that the other functions call.
MonoObject* GetRenderSettingsObject()
{
    // There is no branch here as in the getters above: without settings the null pointer goes on
    // to ScriptingWrapperFor, which decides the answer.
    return Scripting::ScriptingWrapperFor(GetRenderSettings());
}

// Expands to the getter and setter rows of one colour. NAME must be a string literal, since it is
// joined to the prefix by literal concatenation: "fogColor" gives INTERNAL_get_fogColor and
// INTERNAL_set_fogColor. The expansion ends without a comma, so the table supplies it.
#define ORVEX_RENDER_COLOR(NAME, GETTER, SETTER, FALLBACK)                                                             \
    {"INTERNAL_get_" NAME, BindingFunction(&GetColor<&RenderSettings::GETTER, &DefaultValues::FALLBACK>)},             \
        {"INTERNAL_set_" NAME, BindingFunction(&SetColor<&RenderSettings::SETTER>)}

void RegisterRenderSettingsBindings()
{
    // A new plain property needs a get_ function and two rows here, its setter being a Set
    // instantiation. ambientSkyColor and ambientLight name the same native getter and setter, so
    // writing one changes what the other reads.
    const BindingEntry entries[] = {
        {"get_fog", BindingFunction(&get_fog)},
        {"set_fog", BindingFunction(&Set<bool, &RenderSettings::SetFogEnabled>)},
        {"get_fogMode", BindingFunction(&get_fogMode)},
        {"set_fogMode", BindingFunction(&Set<int32_t, &RenderSettings::SetFogMode>)},
        ORVEX_RENDER_COLOR("fogColor", GetFogColor, SetFogColor, fogColor),
        {"get_fogDensity", BindingFunction(&get_fogDensity)},
        {"set_fogDensity", BindingFunction(&Set<float, &RenderSettings::SetFogDensity>)},
        {"get_fogStartDistance", BindingFunction(&get_fogStartDistance)},
        {"set_fogStartDistance", BindingFunction(&Set<float, &RenderSettings::SetLinearFogStart>)},
        {"get_fogEndDistance", BindingFunction(&get_fogEndDistance)},
        {"set_fogEndDistance", BindingFunction(&Set<float, &RenderSettings::SetLinearFogEnd>)},
        {"get_ambientMode", BindingFunction(&get_ambientMode)},
        {"set_ambientMode", BindingFunction(&Set<int32_t, &RenderSettings::SetAmbientMode>)},
        ORVEX_RENDER_COLOR("ambientSkyColor", GetAmbientSkyColor, SetAmbientSkyColor, sky),
        ORVEX_RENDER_COLOR("ambientLight", GetAmbientSkyColor, SetAmbientSkyColor, sky),
        ORVEX_RENDER_COLOR("ambientEquatorColor", GetAmbientEquatorColor, SetAmbientEquatorColor, equator),
        ORVEX_RENDER_COLOR("ambientGroundColor", GetAmbientGroundColor, SetAmbientGroundColor, ground),
        {"get_ambientIntensity", BindingFunction(&get_ambientIntensity)},
        {"set_ambientIntensity", BindingFunction(&Set<float, &RenderSettings::SetAmbientIntensity>)},
        {"INTERNAL_get_ambientProbe", BindingFunction(&INTERNAL_get_ambientProbe)},
        {"INTERNAL_set_ambientProbe", BindingFunction(&INTERNAL_set_ambientProbe)},
        ORVEX_RENDER_COLOR("subtractiveShadowColor", GetSubtractiveShadowColor, SetSubtractiveShadowColor, shadow),
        {"get_reflectionIntensity", BindingFunction(&get_reflectionIntensity)},
        {"set_reflectionIntensity", BindingFunction(&Set<float, &RenderSettings::SetReflectionIntensity>)},
        {"get_reflectionBounces", BindingFunction(&get_reflectionBounces)},
        {"set_reflectionBounces", BindingFunction(&Set<int32_t, &RenderSettings::SetReflectionBounces>)},
        {"get_defaultReflectionMode", BindingFunction(&get_defaultReflectionMode)},
        {"set_defaultReflectionMode", BindingFunction(&Set<int32_t, &RenderSettings::SetDefaultReflectionMode>)},
        {"get_defaultReflectionResolution", BindingFunction(&get_defaultReflectionResolution)},
        {"set_defaultReflectionResolution",
         BindingFunction(&Set<int32_t, &RenderSettings::SetDefaultReflectionResolution>)},
        {"get_customReflection", BindingFunction(&get_customReflection)},
        {"set_customReflection", BindingFunction(&set_customReflection)},
        {"get_haloStrength", BindingFunction(&get_haloStrength)},
        {"set_haloStrength", BindingFunction(&Set<float, &RenderSettings::SetHaloStrength>)},
        {"get_flareStrength", BindingFunction(&get_flareStrength)},
        {"set_flareStrength", BindingFunction(&Set<float, &RenderSettings::SetFlareStrength>)},
        {"get_flareFadeSpeed", BindingFunction(&get_flareFadeSpeed)},
        {"set_flareFadeSpeed", BindingFunction(&Set<float, &RenderSettings::SetFlareFadeSpeed>)},
        {"get_skybox", BindingFunction(&get_skybox)},
        {"set_skybox", BindingFunction(&set_skybox)},
        {"get_sun", BindingFunction(&get_sun)},
        {"set_sun", BindingFunction(&set_sun)},
        {"Reset", BindingFunction(&Reset)},
        {"GetRenderSettings", BindingFunction(&GetRenderSettingsObject)},
    };
    RegisterBindings("OrvexEngine.RenderSettings", entries);
}
#undef ORVEX_RENDER_COLOR

// Constructed during static initialisation, this object hands the group and the function to the
// registration class. Nothing else here refers to RegisterRenderSettingsBindings, so without the
// object the table would never be reached.
const CoreInternalCallRegistration s_RenderSettings(kCallsGraphics, RegisterRenderSettingsBindings, "RenderSettings");
} // namespace
