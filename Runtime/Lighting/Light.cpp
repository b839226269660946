#include "Runtime/Lighting/Light.h"

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

template<class TransferFunction>
void LightShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(type, "m_Type");
    transfer.Transfer(resolution, "m_Resolution");
    transfer.Transfer(customResolution, "m_CustomResolution");
    transfer.Transfer(strength, "m_Strength");
    transfer.Transfer(bias, "m_Bias");
    transfer.Transfer(normalBias, "m_NormalBias");
    transfer.Transfer(nearPlane, "m_NearPlane");
}

template<class TransferFunction>
void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
    transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
    transfer.Transfer(lightmappingMask, "lightmappingMask");
}

void LightRenderData::Reset()
{
    const ClassNamedPPtr<kTextureReferenceTypeName> keptCookie = cookie;
    const LightBakingOutput keptBaking = bakingOutput;
    *this = LightRenderData();
    cookie = keptCookie;
    bakingOutput = keptBaking;
}

ORVEX_IMPLEMENT_CLASS(Light, 108)
IMPLEMENT_OBJECT_SERIALIZE(Light)

void Light::RefreshLightData()
{
    const LightRenderData& d = m_LightData;
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr || !settings->m_LightsUseLinearIntensity)
    {
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(d.color.r * d.intensity), GammaToLinearSpace(d.color.g * d.intensity),
                                  GammaToLinearSpace(d.color.b * d.intensity), d.color.a * d.intensity);
        return;
    }
    const ColorRGBAf tint = d.useColorTemperature ? ColorTemperatureToRGB(d.colorTemperature) : ColorRGBAf(1, 1, 1, 1);
    m_FinalColor = ColorRGBAf(GammaToLinearSpace(d.color.r) * tint.r * d.intensity,
                              GammaToLinearSpace(d.color.g) * tint.g * d.intensity,
                              GammaToLinearSpace(d.color.b) * tint.b * d.intensity, d.color.a * tint.a * d.intensity);
}

void Light::RefreshAllLights()
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    Object::FindObjectsOfType(Light::GetTypeStatic(), lights);
    for (Object* light : lights)
        static_cast<Light*>(light)->RefreshLightData();
}

void Light::Reset()
{
    Super::Reset();
    m_LightData.Reset();
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    LightRenderData& d = m_LightData;
    transfer.Transfer(d.type, "m_Type");
    transfer.Transfer(d.color, "m_Color");
    transfer.Transfer(d.intensity, "m_Intensity");
    transfer.Transfer(d.range, "m_Range");
    transfer.Transfer(d.spotAngle, "m_SpotAngle");
    transfer.Transfer(d.cookieSize, "m_CookieSize");
    transfer.Transfer(d.shadows, "m_Shadows");
    transfer.Transfer(d.cookie, "m_Cookie");
    transfer.Transfer(d.drawHalo, "m_DrawHalo");
    transfer.Align();
    transfer.Transfer(d.bakingOutput, "m_BakingOutput");
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(d.renderMode, "m_RenderMode");
    transfer.Transfer(d.cullingMask, "m_CullingMask");
    transfer.Transfer(d.lightmapping, "m_Lightmapping");
    transfer.Transfer(d.areaSize, "m_AreaSize");
    transfer.Transfer(d.bounceIntensity, "m_BounceIntensity");
    transfer.Transfer(d.colorTemperature, "m_ColorTemperature");
    transfer.Transfer(d.useColorTemperature, "m_UseColorTemperature");
    transfer.Align();
}
