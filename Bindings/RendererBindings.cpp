// The internal calls of OrvexEngine.Renderer (group kCallsGraphics):
// enabled (through the scene membership rule), isVisible, the two lightmap
// indices (-1 for none; a value outside -1..65535 is logged and stores none),
// shadowCastingMode (masked to 2 bits), receiveShadows, sortingLayerID,
// sortingOrder (kept in 16 bits) and isPartOfStaticBatch; and of
// OrvexEngine.Rendering.GraphicsSettings (group kCallsGraphicsSettings): the
// built-in shader modes by type number (a number outside 0..7 reaches the
// deferred shading record) and the two light switches, through the setters
// that refresh the lights. Calls on a wrapper without a native renderer
// raise NullReferenceException; without graphics settings the static calls
// read defaults and write nothing. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// A getter of the renderer's value, the default without a native renderer.
template<class Value, Value (*Read)(const Renderer&)>
Value RendererValue(MonoObject* self)
{
    const Renderer* renderer = GetRef<Renderer>(self);
    return renderer != nullptr ? Read(*renderer) : Value();
}

template<class Value, void (*Write)(Renderer&, Value)>
void SetRendererValue(MonoObject* self, Value value)
{
    if (Renderer* renderer = GetRef<Renderer>(self))
        Write(*renderer, value);
}

bool ReadEnabled(const Renderer& r) { return r.GetEnabled(); }
void WriteEnabled(Renderer& r, bool on) { r.SetEnabled(on); }
bool ReadVisible(const Renderer& r) { return r.IsVisibleInScene(); }
int32_t ReadLightmapIndex(const Renderer& r) { return r.GetLightmapIndex(0); }
void WriteLightmapIndex(Renderer& r, int32_t index) { r.SetLightmapIndex(index, 0); }
int32_t ReadRealtimeLightmapIndex(const Renderer& r) { return r.GetLightmapIndex(1); }
void WriteRealtimeLightmapIndex(Renderer& r, int32_t index) { r.SetLightmapIndex(index, 1); }
int32_t ReadShadowCastingMode(const Renderer& r) { return int32_t(r.GetRecord().GetShadowCastingMode()); }
void WriteShadowCastingMode(Renderer& r, int32_t mode) { r.SetShadowCastingMode(uint32_t(mode)); }
bool ReadReceiveShadows(const Renderer& r) { return r.GetRecord().GetReceiveShadows(); }
void WriteReceiveShadows(Renderer& r, bool on) { r.GetRecord().SetReceiveShadows(on); }
int32_t ReadSortingLayerID(const Renderer& r) { return int32_t(r.GetSortingLayerID()); }
void WriteSortingLayerID(Renderer& r, int32_t id) { r.SetSortingLayerID(uint32_t(id)); }
int32_t ReadSortingOrder(const Renderer& r) { return r.GetSettings().sortingOrder; }
void WriteSortingOrder(Renderer& r, int32_t order) { r.SetSortingOrder(int16_t(order)); }
bool ReadPartOfStaticBatch(const Renderer& r) { return r.IsPartOfStaticBatch(); }

int32_t GraphicsSettings_GetShaderMode(int32_t type)
{
    GraphicsSettings* settings = GetGraphicsSettings();
    return settings != nullptr ? settings->GetBuiltinShaderSetting(type).m_Mode : 1;
}

void GraphicsSettings_SetShaderMode(int32_t type, int32_t mode)
{
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->GetBuiltinShaderSetting(type).m_Mode = mode;
}

bool GraphicsSettings_get_lightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    return settings != nullptr && settings->m_LightsUseLinearIntensity;
}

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

void RegisterRendererBindings()
{
    const BindingEntry renderer[] = {
        {"get_enabled", BindingFunction(&RendererValue<bool, ReadEnabled>)},
        {"set_enabled", BindingFunction(&SetRendererValue<bool, WriteEnabled>)},
        {"get_isVisible", BindingFunction(&RendererValue<bool, ReadVisible>)},
        {"get_lightmapIndex", BindingFunction(&RendererValue<int32_t, ReadLightmapIndex>)},
        {"set_lightmapIndex", BindingFunction(&SetRendererValue<int32_t, WriteLightmapIndex>)},
        {"get_realtimeLightmapIndex", BindingFunction(&RendererValue<int32_t, ReadRealtimeLightmapIndex>)},
        {"set_realtimeLightmapIndex", BindingFunction(&SetRendererValue<int32_t, WriteRealtimeLightmapIndex>)},
        {"get_shadowCastingMode", BindingFunction(&RendererValue<int32_t, ReadShadowCastingMode>)},
        {"set_shadowCastingMode", BindingFunction(&SetRendererValue<int32_t, WriteShadowCastingMode>)},
        {"get_receiveShadows", BindingFunction(&RendererValue<bool, ReadReceiveShadows>)},
        {"set_receiveShadows", BindingFunction(&SetRendererValue<bool, WriteReceiveShadows>)},
        {"get_sortingLayerID", BindingFunction(&RendererValue<int32_t, ReadSortingLayerID>)},
        {"set_sortingLayerID", BindingFunction(&SetRendererValue<int32_t, WriteSortingLayerID>)},
        {"get_sortingOrder", BindingFunction(&RendererValue<int32_t, ReadSortingOrder>)},
        {"set_sortingOrder", BindingFunction(&SetRendererValue<int32_t, WriteSortingOrder>)},
        {"get_isPartOfStaticBatch", BindingFunction(&RendererValue<bool, ReadPartOfStaticBatch>)},
    };
    RegisterBindings("OrvexEngine.Renderer", renderer);
}

void RegisterGraphicsSettingsBindings()
{
    const BindingEntry settings[] = {
        {"GetShaderMode", BindingFunction(&GraphicsSettings_GetShaderMode)},
        {"SetShaderMode", BindingFunction(&GraphicsSettings_SetShaderMode)},
        {"get_lightsUseLinearIntensity", BindingFunction(&GraphicsSettings_get_lightsUseLinearIntensity)},
        {"set_lightsUseLinearIntensity", BindingFunction(&GraphicsSettings_set_lightsUseLinearIntensity)},
        {"get_lightsUseColorTemperature", BindingFunction(&GraphicsSettings_get_lightsUseColorTemperature)},
        {"set_lightsUseColorTemperature", BindingFunction(&GraphicsSettings_set_lightsUseColorTemperature)},
    };
    RegisterBindings("OrvexEngine.Rendering.GraphicsSettings", settings);
}

const CoreInternalCallRegistration s_Renderer(kCallsGraphics, RegisterRendererBindings, "Renderer");
const CoreInternalCallRegistration s_GraphicsSettings(kCallsGraphicsSettings, RegisterGraphicsSettingsBindings,
                                                      "Rendering.GraphicsSettings");
} // namespace
