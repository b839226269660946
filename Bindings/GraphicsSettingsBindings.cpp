// The internal calls of OrvexEngine.Rendering.GraphicsSettings (group
// kCallsGraphicsSettings), static: the built-in shader records by type
// number (a number outside 0..7 reaches the deferred shading record) with
// their mode and custom shader (kept by instance id), the transparency sort
// mode and axis (stored as given, without normalising, and only when
// changed), the two light switches through the setters that refresh the
// lights, the scriptable render pipeline asset (kept by instance id; the
// managed side cleans the old pipeline up) and the settings object itself.
// Without graphics settings the getters read defaults and the setters write
// nothing. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// Maps a null wrapper to id 0 without calling GetInstanceIDFromWrapper. Both object setters, for
// the custom shader and for the pipeline asset, therefore take a managed null and store a pointer
// made from id 0.
int32_t InstanceIDOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? Scripting::GetInstanceIDFromWrapper(wrapper) : 0;
}

// The mode read without settings is 1, not 0, so a caller cannot tell missing settings from a
// record whose mode is 1. The type number is passed on as it came.
int32_t GraphicsSettings_GetShaderMode(int32_t type)
{
    GraphicsSettings* settings = GetGraphicsSettings();
    return settings != nullptr ? settings->GetBuiltinShaderSetting(type).m_Mode : 1;
}

void GraphicsSettings_SetShaderMode(int32_t type, int32_t mode)
{
    // GetBuiltinShaderSetting hands back the record itself, not a copy, so the assignment lands in
    // the settings object. The mode is stored without a range check here.
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->GetBuiltinShaderSetting(type).m_Mode = mode;
}

// The record holds a PPtr, so the shader is resolved at each call and nothing is cached here
// between calls.
MonoObject* GraphicsSettings_GetCustomShader(int32_t type)
{
    GraphicsSettings* settings = GetGraphicsSettings();
    return settings != nullptr
               ? Scripting::ScriptingWrapperFor(settings->GetBuiltinShaderSetting(type).m_Shader.Resolve())
               : nullptr;
}

// Changes the shader alone: the record's m_Mode stays as it was, and a caller who wants both
// changed also calls SetShaderMode.
void GraphicsSettings_SetCustomShader(int32_t type, MonoObject* shader)
{
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->GetBuiltinShaderSetting(type).m_Shader = PPtr<Shader>::FromInstanceID(InstanceIDOf(shader));
}

int32_t GraphicsSettings_get_transparencySortMode()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    return settings != nullptr ? settings->m_TransparencySortMode : 0;
}

void GraphicsSettings_set_transparencySortMode(int32_t mode)
{
    GraphicsSettings* settings = GetGraphicsSettings();
    // A plain field write: unlike the light switches, no setter runs here, so no other object is
    // told of the change. The null test comes first because the comparison already reads the
    // field.
    if (settings != nullptr && settings->m_TransparencySortMode != mode)
        settings->m_TransparencySortMode = mode;
}

void GraphicsSettings_INTERNAL_get_transparencySortAxis(Vector3f* axis)
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    // The output is written on both paths. Without settings it receives the z axis (0, 0, 1), so
    // the managed caller gets a defined vector either way.
    Bindings::WriteStruct(settings != nullptr ? settings->m_TransparencySortAxis : Vector3f(0.0f, 0.0f, 1.0f), axis);
}

void GraphicsSettings_INTERNAL_set_transparencySortAxis(const Vector3f* axis)
{
    GraphicsSettings* settings = GetGraphicsSettings();
    // The argument is read before settings is tested, so axis must be valid even when nothing will
    // be stored.
    const Vector3f value = Bindings::ReadStruct(axis);
    // With (0, 0, 1) stored, a given (0, 0, 2) compares unequal and is kept with its length of 2.
    // Code that needs a unit vector has to normalise it itself.
    if (settings != nullptr && !(settings->m_TransparencySortAxis == value))
        settings->m_TransparencySortAxis = value;
}

bool GraphicsSettings_get_lightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    // The && stops before the field is read when settings is null, so false means either that the
    // switch is off or that there are no settings.
    return settings != nullptr && settings->m_LightsUseLinearIntensity;
}

// Keep this going through SetLightsUseLinearIntensity: assigning the field directly, as the sort
// mode setter does with its own, would skip the refresh of the lights.
void GraphicsSettings_set_lightsUseLinearIntensity(bool on)
{
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->SetLightsUseLinearIntensity(on);
}

bool GraphicsSettings_get_lightsUseColorTemperature()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    return settings != nullptr && settings->m_LightsUseColorTemperature;
}

void GraphicsSettings_set_lightsUseColorTemperature(bool on)
{
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->SetLightsUseColorTemperature(on);
}

MonoObject* GraphicsSettings_get_INTERNAL_renderPipelineAsset()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    // The stored pointer goes to ScriptingWrapperForPPtr unresolved, unlike the custom shader
    // getter, which calls Resolve first.
    return settings != nullptr ? Scripting::ScriptingWrapperForPPtr(settings->GetRenderPipeline()) : nullptr;
}

// The pointer is typed as plain Object, so nothing here checks which class the asset has.
void GraphicsSettings_set_INTERNAL_renderPipelineAsset(MonoObject* asset)
{
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->SetRenderPipeline(PPtr<Object>::FromInstanceID(InstanceIDOf(asset)));
}

// Has no null test of its own: whatever GetGraphicsSettings returns, null included, goes to
// ScriptingWrapperFor.
MonoObject* GraphicsSettings_GetGraphicsSettings()
{
    return Scripting::ScriptingWrapperFor(GetGraphicsSettings());
}

void RegisterGraphicsSettingsBindings()
{
    // Each name must match the managed method exactly, with the get_ or set_ of a property and any
    // INTERNAL_ part in its place. The entries hold functions of differing signatures in one type,
    // so the compiler cannot check parameters against the managed declaration: change both sides
    // together.
    const BindingEntry settings[] = {
        {"GetShaderMode", BindingFunction(&GraphicsSettings_GetShaderMode)},
        {"SetShaderMode", BindingFunction(&GraphicsSettings_SetShaderMode)},
        {"GetCustomShader", BindingFunction(&GraphicsSettings_GetCustomShader)},
        {"SetCustomShader", BindingFunction(&GraphicsSettings_SetCustomShader)},
        {"get_transparencySortMode", BindingFunction(&GraphicsSettings_get_transparencySortMode)},
        {"set_transparencySortMode", BindingFunction(&GraphicsSettings_set_transparencySortMode)},
        {"INTERNAL_get_transparencySortAxis", BindingFunction(&GraphicsSettings_INTERNAL_get_transparencySortAxis)},
        {"INTERNAL_set_transparencySortAxis", BindingFunction(&GraphicsSettings_INTERNAL_set_transparencySortAxis)},
        {"get_lightsUseLinearIntensity", BindingFunction(&GraphicsSettings_get_lightsUseLinearIntensity)},
        {"set_lightsUseLinearIntensity", BindingFunction(&GraphicsSettings_set_lightsUseLinearIntensity)},
        {"get_lightsUseColorTemperature", BindingFunction(&GraphicsSettings_get_lightsUseColorTemperature)},
        {"set_lightsUseColorTemperature", BindingFunction(&GraphicsSettings_set_lightsUseColorTemperature)},
        {"get_INTERNAL_renderPipelineAsset", BindingFunction(&GraphicsSettings_get_INTERNAL_renderPipelineAsset)},
        {"set_INTERNAL_renderPipelineAsset", BindingFunction(&GraphicsSettings_set_INTERNAL_renderPipelineAsset)},
        {"GetGraphicsSettings", BindingFunction(&GraphicsSettings_GetGraphicsSettings)},
    };
    RegisterBindings("OrvexEngine.Rendering.GraphicsSettings", settings);
}

// Built with the other namespace-scope statics. It passes the register function as a pointer and
// does not call it here.
const CoreInternalCallRegistration s_GraphicsSettings(kCallsGraphicsSettings, RegisterGraphicsSettingsBindings,
                                                      "Rendering.GraphicsSettings");
} // namespace
