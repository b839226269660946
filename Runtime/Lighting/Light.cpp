/*
 * Keeps a light's settings in a reference-counted LightRenderData record and derives from them
 * what rendering reads: final colour, spot factors, area range and a shader-ready GpuLightData.
 * The Light component holds one reference and makes the record private before writing, so another
 * holder of the old record keeps seeing unchanged values. Setters that affect derived values store
 * first and then run OnRangeOrAngleChanged, which recomputes the record and passes the result on
 * to the halo and the flare. Loading and transform changes end in the same refresh, after the
 * world matrices have been set.
 */
#include "Runtime/Lighting/Light.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Flare.h"
#include "Runtime/Cameras/FlareManager.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/Halo.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

// These strings are the stored field names. With "m_Shadows." in front, four of them also appear
// in kLightAnimatedProperties, so a rename has to cover both places.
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

// The stored names carry no m_ prefix here. They are keys of the saved data, so making them look
// like the other records would change the format.
template<class TransferFunction>
void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
    transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
    transfer.Transfer(lightmappingMask, "lightmappingMask");
}

// Other files (the light's readers and their tests) transfer both records
// directly, so every stream kind is emitted here, not only what the light's
// own transfer leaves out of line.
INSTANTIATE_TEMPLATE_TRANSFER(LightShadowSettings)
INSTANTIATE_TEMPLATE_TRANSFER(LightBakingOutput)

// --- LightRenderData --------------------------------------------------------

namespace
{
// Half the spot angle in radians, with pi as the single-precision value.
float HalfSpotAngleRadians(float spotAngle)
{
    // A spot angle of 30 gives 15 / 360 * 2 * pi, about 0.2618.
    return (spotAngle * 0.5f) / 360.0f * 2.0f * 3.1415927f;
}

// Compares the exact type, so a texture of a type derived from Cubemap does not count as one.
bool IsExactlyCubemap(const Texture& texture)
{
    return texture.GetType() == &Cubemap::GetTypeStatic();
}

// The reset values of the settings the consistency step bounds.
constexpr float kDefaultIntensity = 1.0f;
constexpr float kDefaultRange = 10.0f;
constexpr float kDefaultAreaSide = 1.0f;
constexpr float kDefaultSpotAngle = 30.0f;
constexpr float kDefaultCookieSize = 10.0f;
constexpr float kDefaultBounceIntensity = 1.0f;

// NaN passes std::max and std::clamp unchanged (every comparison is false),
// so a NaN setting is taken back to its reset value before it is bounded.
float UnlessNaN(float value, float fallback)
{
    return std::isnan(value) ? fallback : value;
}
} // namespace

LightRenderData::LightRenderData(MemoryLabel label) : m_Label(label)
{
    ResetSettings();
}

// The copy starts with its own count of 1 instead of taking over the source's. Members are listed
// by hand, so a new member left out here would fall back to its default whenever a shared record
// is made private. Derived values are copied too, which makes the copy usable without a refresh.
LightRenderData::LightRenderData(const LightRenderData& other)
    : m_RefCount(1), m_Label(other.m_Label), m_OwnerInstanceID(other.m_OwnerInstanceID), m_Color(other.m_Color),
      m_CullingMask(other.m_CullingMask), m_Type(other.m_Type), m_Intensity(other.m_Intensity),
      m_Range(other.m_Range), m_AreaSize(other.m_AreaSize), m_SpotAngle(other.m_SpotAngle),
      m_CookieSize(other.m_CookieSize), m_CotanHalfSpotAngle(other.m_CotanHalfSpotAngle),
      m_InvCosHalfSpotAngle(other.m_InvCosHalfSpotAngle), m_RenderMode(other.m_RenderMode),
      m_BakingOutput(other.m_BakingOutput), m_Lightmapping(other.m_Lightmapping), m_HasCookie(other.m_HasCookie),
      m_DrawHalo(other.m_DrawHalo), m_Cookie(other.m_Cookie), m_CookieTextureInfo(other.m_CookieTextureInfo),
      m_ColorTemperature(other.m_ColorTemperature), m_UseColorTemperature(other.m_UseColorTemperature),
      m_Shadows(other.m_Shadows), m_GpuLight(other.m_GpuLight), m_FinalColor(other.m_FinalColor),
      m_AreaRange(other.m_AreaRange), m_LocalToWorld(other.m_LocalToWorld), m_WorldToLocal(other.m_WorldToLocal),
      m_BounceIntensity(other.m_BounceIntensity)
{
}

// Fills the spot factors and the area range as well, so they match the settings before the first
// UpdateDerivedData. For the default angle of 30 the cotangent is about 3.732 and the inverse
// cosine about 1.035.
void LightRenderData::ResetSettings()
{
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_CullingMask = BitField(0xFFFFFFFFu);
    m_Type = kLightPoint;
    m_Intensity = kDefaultIntensity;
    m_Range = kDefaultRange;
    m_AreaSize = Vector2f(kDefaultAreaSide, kDefaultAreaSide);
    m_SpotAngle = kDefaultSpotAngle;
    const float half = HalfSpotAngleRadians(m_SpotAngle);
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);
    m_CookieSize = kDefaultCookieSize;
    m_RenderMode = kLightRenderModeAuto;
    m_Lightmapping = 4;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_CookieTextureInfo = TextureBindingInfo();
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    m_Shadows = LightShadowSettings();
    m_FinalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_BounceIntensity = kDefaultBounceIntensity;
    UpdateAreaRange();
}

void LightRenderData::Reset()
{
    ResetSettings();
}

// Intensity 1 with a longer side of 1 gives sqrt(1 / 0.005 - 1) = sqrt(199), about 14.1, times
// 0.5, so a range of about 7.05. Only the longer side counts, and doubling it doubles the range.
void LightRenderData::UpdateAreaRange()
{
    // Below an intensity of 0.005 the radicand is negative: the range is 0.
    const float radicand = std::max(m_Intensity / 0.004999999888241291f - 1.0f, 0.0f);
    const float side = m_AreaSize.y > m_AreaSize.x ? m_AreaSize.y : m_AreaSize.x;
    m_AreaRange = std::sqrt(radicand) * side * 0.5f;
}

// Bounds the settings in place without recomputing anything derived from them, so the setters that
// call this run OnRangeOrAngleChanged afterwards.
void LightRenderData::CheckConsistency()
{
    if (Texture* cookie = m_Cookie.Resolve())
    {
        // A point light keeps only a cubemap cookie and the other types only one that is not a
        // cubemap; a mismatch is dropped silently. A spot cookie that is not square, say 256 x
        // 128, is dropped with an error.
        const bool cube = IsExactlyCubemap(*cookie);
        if (m_Type == kLightPoint ? !cube : cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ORVEX_REPORT(kLogModeError, m_OwnerInstanceID,
                         "Spotlight cookies must be square (width and height must be equal)");
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    if (m_Lightmapping != 1 && m_Lightmapping != 2 && m_Lightmapping != 4)
        m_Lightmapping = 4;
    // Comes after the value check, so an area light ends with 2 whatever it held before. SetType
    // stores the same value.
    if (m_Type == kLightArea)
        m_Lightmapping = 2;
    const LightShadowSettings shadowDefaults;
    m_Range = std::max(UnlessNaN(m_Range, kDefaultRange), 0.0f);
    m_Intensity = std::max(UnlessNaN(m_Intensity, kDefaultIntensity), 0.0f);
    m_AreaSize.x = std::max(UnlessNaN(m_AreaSize.x, kDefaultAreaSide), 0.0f);
    m_AreaSize.y = std::max(UnlessNaN(m_AreaSize.y, kDefaultAreaSide), 0.0f);
    m_CookieSize = std::max(UnlessNaN(m_CookieSize, kDefaultCookieSize), 0.0f);
    m_SpotAngle = std::clamp(UnlessNaN(m_SpotAngle, kDefaultSpotAngle), 1.0f, 179.0f);
    m_Shadows.bias = std::clamp(UnlessNaN(m_Shadows.bias, shadowDefaults.bias), 0.0f, 10.0f);
    m_Shadows.normalBias = std::clamp(UnlessNaN(m_Shadows.normalBias, shadowDefaults.normalBias), 0.0f, 3.0f);
    // Needs the range bounded above: a NaN or negative range would spoil the lower limit. Range 5
    // gives 0.05, and from range 10 on the limit stays at 0.1.
    const float lowerNear = std::min(0.01f * m_Range, 0.1f);
    m_Shadows.nearPlane = std::clamp(UnlessNaN(m_Shadows.nearPlane, shadowDefaults.nearPlane), lowerNear, 10.0f);
    m_Shadows.strength = std::clamp(UnlessNaN(m_Shadows.strength, shadowDefaults.strength), 0.0f, 1.0f);
    m_BounceIntensity = std::max(UnlessNaN(m_BounceIntensity, kDefaultBounceIntensity), 0.0f);
}

// The colour has to be worked out before UpdateGpuLight, which converts m_FinalColor for the
// shader.
void LightRenderData::UpdateDerivedData()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    const float intensity = m_Intensity;
    // This branch scales the colour before the gamma conversion and ignores the colour
    // temperature; the other converts first and scales the linear result. With the usual sRGB
    // curve, a channel of 0.5 at intensity 2 becomes 1.0 here but only about 0.43 there without a
    // tint.
    if (settings == nullptr || !settings->m_LightsUseLinearIntensity)
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(m_Color.r * intensity), GammaToLinearSpace(m_Color.g * intensity),
                                  GammaToLinearSpace(m_Color.b * intensity), m_Color.a * intensity);
    else
    {
        const ColorRGBAf tint =
            m_UseColorTemperature ? ColorTemperatureToRGB(m_ColorTemperature) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        const float r = GammaToLinearSpace(m_Color.r) * tint.r;
        const float g = GammaToLinearSpace(m_Color.g) * tint.g;
        const float b = GammaToLinearSpace(m_Color.b) * tint.b;
        const float a = m_Color.a * tint.a;
        m_FinalColor = ColorRGBAf(r * intensity, g * intensity, b * intensity, a * intensity);
    }

    const float half = HalfSpotAngleRadians(m_SpotAngle);
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);

    // The shader-ready record reads the area range of the previous update.
    UpdateGpuLight();
    UpdateAreaRange();
}

// Reads m_LocalToWorld and m_FinalColor, so both must be current. A caller that moves the light
// sets the matrices first and refreshes afterwards.
void LightRenderData::UpdateGpuLight()
{
    GpuLightData& gpu = m_GpuLight;
    gpu.type = m_Type;
    const float range = GetEffectiveRange();
    // This is k in the falloff 1 / (1 + k d^2). Range 10 gives k = 0.25, so at distance 10 the
    // light is down to 1 / 26. A range of 0 gives 0 instead of a division by zero.
    const float attenuation = range > 0.0f ? 25.0f / (range * range) : 0.0f;
    const Vector3f position = m_LocalToWorld.GetPosition();
    const Vector3f forward = m_LocalToWorld.GetAxisZ();
    switch (m_Type)
    {
    case kLightSpot:
        gpu.position = Vector4f(position.x, position.y, position.z, 1.0f);
        gpu.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        gpu.spotAngle = m_SpotAngle;
        gpu.attenuation = attenuation;
        break;
    case kLightDirectional:
        // A directional light puts its forward axis into position with w 0, where spot and point
        // lights put a place with w 1. The angle of -1 and the fixed direction stand where a spot
        // light has real values.
        gpu.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        gpu.attenuation = 0.0f;
        gpu.spotAngle = -1.0f;
        gpu.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case kLightPoint:
        gpu.position = Vector4f(position.x, position.y, position.z, 1.0f);
        gpu.spotAngle = -1.0f;
        gpu.attenuation = attenuation;
        gpu.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case kLightArea:
        // Position, attenuation and the spot fields keep their earlier values for an area light;
        // type, colour and range are still written.
        break;
    default:
        ORVEX_REPORT(kLogModeError, m_OwnerInstanceID, "Unsupported light type");
        break;
    }
    // Only an explicit gamma colour space converts; no player settings (-1)
    // count as linear here.
    const bool gamma = GetActiveColorSpace() == kGammaColorSpace;
    const auto channel = [gamma](float value) { return gamma ? LinearToGammaSpace(value) : value; };
    // w is fixed at 1, so the alpha of m_FinalColor does not reach the shader colour, nor the halo
    // and flare colours made from it.
    gpu.color = Vector4f(channel(m_FinalColor.r), channel(m_FinalColor.g), channel(m_FinalColor.b), 1.0f);
    gpu.range = range;
}

// Only position and rotation go in, so the object's scale does not affect the light, and the
// inverse is built from the same two values without a general matrix inversion.
void LightRenderData::SetTransformMatrices(const Transform& transform)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    m_LocalToWorld.SetTR(position, rotation);
    m_WorldToLocal.SetTRInverse(position, rotation);
}

void LightRenderData::UpdateCookieTextureInfo()
{
    m_CookieTextureInfo.Init(m_Cookie.Resolve(), true);
}

// Keeps the binding info in step with the pointer. m_HasCookie is not touched here;
// Light::OnRangeOrAngleChanged sets it.
void LightRenderData::SetCookie(Texture* texture)
{
    m_Cookie = PPtr<Texture>(texture);
    UpdateCookieTextureInfo();
}

// A stored mask of 0 stands for "not set" and is replaced by kLightmappingUnsetMask. An area light
// ignores the stored mask.
int32_t LightRenderData::GetLightmappingMask() const
{
    if (m_Type == kLightArea)
        return kLightmappingAlreadyBaked;
    return m_BakingOutput.lightmappingMask != 0 ? m_BakingOutput.lightmappingMask : kLightmappingUnsetMask;
}

// The order of the tests decides when several bits are set: realtime wins over baked, and baked
// over mixed. A mask with none of the three counts as realtime.
int32_t LightRenderData::GetBakeMode() const
{
    if (m_Type == kLightArea)
        return kLightBakeBaked;
    const int32_t mask = GetLightmappingMask();
    if ((mask & kLightmappingRealtime) != 0)
        return kLightBakeRealtime;
    if ((mask & kLightmappingBaked) != 0)
        return kLightBakeBaked;
    if ((mask & kLightmappingMixed) != 0)
        return kLightBakeMixed;
    return kLightBakeRealtime;
}

// Looks only at settings and the camera's layers, not at whether the light is in view or its
// component is enabled.
bool LightRenderData::IsRealtimeActive(uint32_t cameraCullingMask) const
{
    if (m_Type == kLightArea)
        return false;
    const int32_t mask = GetLightmappingMask();
    // Rejects a mask that has the baked bit without the realtime bit. With both bits, or with
    // neither, the remaining tests decide.
    if ((mask & kLightmappingRealtime) == 0 && (mask & kLightmappingBaked) != 0)
        return false;
    // Camera and light must share a layer bit: masks 6 and 4 do, 6 and 8 do not.
    if ((cameraCullingMask & m_CullingMask.m_Bits) == 0)
        return false;
    if (m_Intensity < 0.001f)
        return false;
    if (m_Type == kLightSpot && (m_Range < 0.001f || m_SpotAngle < 0.001f))
        return false;
    if (m_Type == kLightPoint && m_Range < 1e-8f)
        return false;
    return true;
}

// The caller must already be sure that the record is alive, normally through an existing
// reference. Relaxed order is enough because adding a reference publishes no data.
LightRenderData* AcquireLightRenderData(LightRenderData* data)
{
    if (data != nullptr)
        data->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return data;
}

// fetch_sub returns the count before the subtraction, so 1 means this was the last reference. The
// acquire-release order makes the other holders' earlier accesses happen before the deletion.
void ReleaseLightRenderData(LightRenderData* data)
{
    if (data == nullptr)
        return;
    if (data->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first, because the label lives inside the record that is about to be
        // destroyed.
        const MemoryLabel label = data->m_Label;
        ORVEX_DELETE(data, label);
    }
}

// --- Light -------------------------------------------------------------------

namespace
{
// The cast relies on PostInitializeClass registering this handler for the Light type.
void HandleLightTransformChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<Light*>(receiver)->OnTransformChanged();
}

// Null when the light has no game object; the callers then leave the matrices as they are.
const Transform* LightTransform(const Light& light)
{
    GameObject* gameObject = light.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
}

// Needs an active game object and an enabled component. A true result also guarantees that the
// game object pointer is not null, which UpdateHalo and UpdateFlare rely on when they ask for the
// layer.
bool IsLightShown(const Light& light)
{
    GameObject* gameObject = light.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && light.GetEnabled();
}

// The animated properties: each name with its value type, reader and
// writer. Every writer makes the record private first.
struct LightAnimatedProperty
{
    const char* name;
    // Marks a true/false property. It changes only the reported value type; get and set still pass
    // the value as a float.
    bool flag;
    float (*get)(const Light& light);
    void (*set)(Light& light, float value);
};

// Indexes onward from r, so it depends on r, g, b and a being consecutive floats, and Channel must
// be 0 to 3.
template<int Channel>
float GetColorChannel(const Light& light)
{
    return (&light.GetLightData().m_Color.r)[Channel];
}

template<int Channel>
void SetColorChannel(Light& light, float value)
{
    (&light.GetWritableLightData().m_Color.r)[Channel] = value;
    // The write above bypasses SetColor, so the refresh is needed here or the final and shader
    // colours would stay old.
    light.OnRangeOrAngleChanged();
}

template<float LightShadowSettings::*Field>
float GetShadowValue(const Light& light)
{
    return light.GetLightData().m_Shadows.*Field;
}

// No refresh follows, because UpdateDerivedData, the halo and the flare take nothing from the
// shadow settings. The value is stored as given; bounds are applied by CheckConsistency.
template<float LightShadowSettings::*Field>
void SetShadowValue(Light& light, float value)
{
    light.GetWritableLightData().m_Shadows.*Field = value;
}

// Rows are found by the hash of their name, so their order does not matter, but changing a name
// cuts off bindings made from the old one.
const LightAnimatedProperty kLightAnimatedProperties[] = {
    {"m_Color.r", false, &GetColorChannel<0>, &SetColorChannel<0>},
    {"m_Color.g", false, &GetColorChannel<1>, &SetColorChannel<1>},
    {"m_Color.b", false, &GetColorChannel<2>, &SetColorChannel<2>},
    {"m_Color.a", false, &GetColorChannel<3>, &SetColorChannel<3>},
    {"m_CookieSize", false, [](const Light& light) { return light.GetLightData().m_CookieSize; },
     [](Light& light, float value) { light.SetCookieSize(value); }},
    {"m_DrawHalo", true, [](const Light& light) { return light.GetLightData().m_DrawHalo ? 1.0f : 0.0f; },
     [](Light& light, float value) {
         // A curve can deliver values between 0 and 1: 0.5 counts as true, 0.0005 as false.
         // UpdateHalo alone is enough, since no derived value depends on this setting.
         light.GetWritableLightData().m_DrawHalo = value > 0.001f || value < -0.001f;
         light.UpdateHalo();
     }},
    {"m_Intensity", false, [](const Light& light) { return light.GetLightData().m_Intensity; },
     [](Light& light, float value) { light.SetIntensity(value); }},
    {"m_Range", false, [](const Light& light) { return light.GetLightData().GetEffectiveRange(); },
     [](Light& light, float value) { light.SetRange(value); }},
    {"m_Shadows.m_Strength", false, &GetShadowValue<&LightShadowSettings::strength>,
     &SetShadowValue<&LightShadowSettings::strength>},
    {"m_Shadows.m_Bias", false, &GetShadowValue<&LightShadowSettings::bias>,
     &SetShadowValue<&LightShadowSettings::bias>},
    {"m_Shadows.m_NormalBias", false, &GetShadowValue<&LightShadowSettings::normalBias>,
     &SetShadowValue<&LightShadowSettings::normalBias>},
    {"m_Shadows.m_NearPlane", false, &GetShadowValue<&LightShadowSettings::nearPlane>,
     &SetShadowValue<&LightShadowSettings::nearPlane>},
    {"m_SpotAngle", false, [](const Light& light) { return light.GetLightData().m_SpotAngle; },
     [](Light& light, float value) { light.SetSpotAngle(value); }},
    // Kelvin as a float, with the full refresh (a true/false binding would
    // store 1 or 0 kelvin).
    {"m_ColorTemperature", false, [](const Light& light) { return light.GetLightData().m_ColorTemperature; },
     [](Light& light, float value) { light.SetColorTemperature(value); }},
};

// The attribute is the CRC-32 of the exact property name.
class LightAnimationBinding : public AnimationBinding
{
public:
    // Object-reference curves, a null name and unknown names are refused, and attribute is then
    // left at 0.
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        attribute = 0;
        if (pptrCurve || attributeName == nullptr || Find(ComputeCRC32OfString(attributeName)) == nullptr)
            return false;
        attribute = ComputeCRC32OfString(attributeName);
        return true;
    }
    const RuntimeTypeRecord* GetValueType(uint32_t attribute) const override
    {
        const LightAnimatedProperty* property = Find(attribute);
        if (property == nullptr)
            return nullptr;
        return property->flag ? &MessageParameterTypes::Bool : &MessageParameterTypes::Float;
    }
    // An unknown attribute, or a target that is null or not a Light, reads as 0; SetFloatValue
    // does nothing in the same cases.
    float GetFloatValue(Object* target, uint32_t attribute) const override
    {
        const LightAnimatedProperty* property = Find(attribute);
        const Light* light = LightOf(target);
        return property != nullptr && light != nullptr ? property->get(*light) : 0.0f;
    }
    void SetFloatValue(Object* target, uint32_t attribute, float value) const override
    {
        const LightAnimatedProperty* property = Find(attribute);
        if (Light* light = LightOf(target); property != nullptr && light != nullptr)
            property->set(*light, value);
    }

private:
    static Light* LightOf(Object* target)
    {
        return target != nullptr && target->IsDerivedFrom(Light::GetTypeStatic()) ? static_cast<Light*>(target)
                                                                                  : nullptr;
    }
    // Hashes the names again on each call and returns the first match, or null when no row fits.
    static const LightAnimatedProperty* Find(uint32_t attribute)
    {
        for (const LightAnimatedProperty& property : kLightAnimatedProperties)
            if (ComputeCRC32OfString(property.name) == attribute)
                return &property;
        return nullptr;
    }
};

LightAnimationBinding* s_AnimationBinding = nullptr;
} // namespace

ORVEX_IMPLEMENT_CLASS(Light, 108, .initCallback = Light::InitializeClass,
                      .postInitCallback = Light::PostInitializeClass, .cleanupCallback = Light::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Light)

Light::Light(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // The back pointer leads from the node linked into the light manager to this component.
    m_LightNode.light = this;
    // This is the light's own reference, given back in CleanupBeforeDestroy.
    m_LightData = ORVEX_NEW_ALIGNED(LightRenderData, label, 16, label);
}

void Light::InitializeClass()
{
    // Lets data saved with the name m_IndirectIntensity load into the field that Transfer calls
    // m_BounceIntensity.
    RegisterSerializedFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterAnimationBinding();
}

void Light::RegisterAnimationBinding()
{
    RegisterClassAnimationBinding(s_AnimationBinding, Light::GetTypeStatic(), kLightAnimationBindingKind);
}

void Light::ReleaseAnimationBinding()
{
    ReleaseClassAnimationBinding(s_AnimationBinding);
}

// The handler joins once the messages are numbered.
void Light::PostInitializeClass()
{
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(Light::GetTypeStatic(), kOnTransformChanged,
                                                    HandleLightTransformChanged, &MessageParameterTypes::Int);
}

void Light::CleanupClass()
{
    ReleaseAnimationBinding();
}

// Copies the record only if someone else holds it too; with a count of 1 this light is the sole
// holder and writes in place. A pointer or reference to the record taken before this call may
// afterwards refer to the old one, so fetch it again.
void Light::UnshareLightData()
{
    if (m_LightData == nullptr || m_LightData->m_RefCount.load(std::memory_order_acquire) == 1)
        return;
    LightRenderData* copy = ORVEX_NEW_ALIGNED(LightRenderData, GetMemoryLabel(), 16, *m_LightData);
    // The copy constructor took over the source's label, but this memory was allocated with the
    // light's own, and ReleaseLightRenderData frees with the label stored in the record.
    copy->m_Label = GetMemoryLabel();
    // Comes after the copy, since giving up the reference may delete the source if its other
    // holders have let go meanwhile.
    ReleaseLightRenderData(m_LightData);
    m_LightData = copy;
}

// Not for use after CleanupBeforeDestroy, which leaves m_LightData null. Whoever writes through
// the result must also run the refresh if a derived value depends on the field.
LightRenderData& Light::GetWritableLightData()
{
    UnshareLightData();
    return *m_LightData;
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_LightData->Reset();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_LightData->CheckConsistency();
}

// The matrices are set before the refresh because UpdateGpuLight copies position and direction out
// of them. A light not yet shown gets its matrices in AddToManager.
void Light::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UnshareLightData();
    // Gives the errors reported by the record, about its cookie or type, the light they belong to.
    m_LightData->m_OwnerInstanceID = GetInstanceID();
    if ((awakeMode & 1) == 0 && IsLightShown(*this))
        if (const Transform* transform = LightTransform(*this))
            m_LightData->SetTransformMatrices(*transform);
    OnRangeOrAngleChanged();
    m_LightData->UpdateCookieTextureInfo();
}

// Leaves the manager first, so that it cannot reach a light without a record. The pointer is then
// cleared, which OnTransformChanged and UpdateHalo check for.
void Light::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    RemoveFromManager();
    if (m_LightData != nullptr)
    {
        ReleaseLightRenderData(m_LightData);
        m_LightData = nullptr;
    }
}

// Reads the transform afresh, because OnTransformChanged ignores moves made while the light was
// not in the manager.
void Light::AddToManager()
{
    const Transform* transform = LightTransform(*this);
    UnshareLightData();
    if (transform != nullptr)
        m_LightData->SetTransformMatrices(*transform);
    GetLightManager().AddLight(m_LightNode);
    UpdateHalo();
    UpdateFlare();
}

// The empty handle is 0 for the halo but -1 for the flare. Both are reset even if nothing was
// removed, so a second call does not delete an entry twice.
void Light::RemoveFromManager()
{
    GetLightManager().RemoveLight(m_LightNode);
    if (m_HaloHandle != 0)
        if (HaloList* list = GetHaloList())
            list->RemoveHalo(int32_t(m_HaloHandle));
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::OnTransformChanged()
{
    if (!IsAddedToManager() || m_LightData == nullptr)
        return;
    UnshareLightData();
    if (const Transform* transform = LightTransform(*this))
        m_LightData->SetTransformMatrices(*transform);
    OnRangeOrAngleChanged();
}

// Serves colour, type, intensity and cookie changes too, not just range and angle. The derived
// data must come before the halo and flare, since both read the shader colour and the halo also
// reads the effective range.
void Light::OnRangeOrAngleChanged()
{
    UnshareLightData();
    m_LightData->m_HasCookie = m_LightData->m_Cookie.Resolve() != nullptr;
    m_LightData->UpdateDerivedData();
    UpdateHalo();
    UpdateFlare();
}

void Light::SetType(int32_t type)
{
    UnshareLightData();
    m_LightData->m_Type = type;
    // Applied here because this setter does not run CheckConsistency. Changing to another type
    // later leaves the 2 in place.
    if (type == kLightArea)
        m_LightData->m_Lightmapping = 2;
    OnRangeOrAngleChanged();
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_LightData->m_Color = color;
    OnRangeOrAngleChanged();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    m_LightData->m_Intensity = std::max(intensity, 0.0f);
    OnRangeOrAngleChanged();
}

void Light::SetRange(float range)
{
    UnshareLightData();
    // Written as a comparison so that NaN, for which it is false, becomes 0.
    m_LightData->m_Range = range > 0.0f ? range : 0.0f;
    OnRangeOrAngleChanged();
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    m_LightData->m_SpotAngle = angle;
    // Bounds the angle before the refresh uses it: 0 becomes 1 and 200 becomes 179. An angle of 0
    // would make the cotangent divide by sin(0).
    m_LightData->CheckConsistency();
    OnRangeOrAngleChanged();
}

void Light::SetCookieSize(float size)
{
    UnshareLightData();
    m_LightData->m_CookieSize = size;
    m_LightData->CheckConsistency();
    OnRangeOrAngleChanged();
}

void Light::SetCookie(Texture* texture)
{
    // Returns before the record is made private, so setting the same cookie again costs no copy
    // and no refresh.
    if (m_LightData->m_Cookie.Resolve() == texture)
        return;
    UnshareLightData();
    m_LightData->SetCookie(texture);
    // May drop the new cookie again, for example a cubemap on a spot light; the refresh below
    // therefore decides m_HasCookie from what is left.
    m_LightData->CheckConsistency();
    OnRangeOrAngleChanged();
}

void Light::SetFlare(Object* flare)
{
    // Instance IDs are compared, with 0 for no flare, so the stored reference need not be
    // resolved. While the light is not shown only the reference changes, and AddToManager creates
    // the flare later.
    const int32_t id = flare != nullptr ? flare->GetInstanceID() : 0;
    if (id == m_Flare.GetInstanceID())
        return;
    m_Flare = PPtr<Object>(flare);
    if (IsLightShown(*this))
        UpdateFlare();
}

void Light::SetShadows(int32_t type)
{
    UnshareLightData();
    m_LightData->m_Shadows.type = type;
}

// Replaces the whole baking output, so the probe occlusion index and mask channel return to their
// defaults as well. Passing false stores 0, which GetLightmappingMask treats as not set.
void Light::SetAlreadyLightmapped(bool lightmapped)
{
    UnshareLightData();
    m_LightData->m_BakingOutput = LightBakingOutput();
    m_LightData->m_BakingOutput.lightmappingMask = lightmapped ? kLightmappingAlreadyBaked : 0;
}

void Light::SetBounceIntensity(float intensity)
{
    UnshareLightData();
    m_LightData->m_BounceIntensity = std::max(intensity, 0.0f);
    OnRangeOrAngleChanged();
}

// Shows in the final colour only if m_UseColorTemperature is set and the graphics settings use
// linear intensity; otherwise the value is just kept.
void Light::SetColorTemperature(float kelvin)
{
    UnshareLightData();
    m_LightData->m_ColorTemperature = kelvin;
    OnRangeOrAngleChanged();
}

// Makes the halo entry match the light's state: removed when the halo is off or the light not
// shown, added on first need, otherwise rewritten. A missing halo list clears the handle, so a
// later call starts with a new entry.
void Light::UpdateHalo()
{
    HaloList* list = GetHaloList();
    if (m_LightData == nullptr || !m_LightData->m_DrawHalo || !IsLightShown(*this))
    {
        if (m_HaloHandle != 0 && list != nullptr)
            list->RemoveHalo(int32_t(m_HaloHandle));
        m_HaloHandle = 0;
        return;
    }
    if (list == nullptr)
    {
        m_HaloHandle = 0;
        return;
    }
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    if (m_HaloHandle == 0)
        m_HaloHandle = list->AddHalo();
    const LightRenderData& data = *m_LightData;
    const Vector4f& shader = data.m_GpuLight.color;
    const ColorRGBAf color = GammaColorFromLinearIfNeeded(ColorRGBAf(shader.x, shader.y, shader.z, shader.w));
    // The colour is in gamma space by now, so the strength is converted before multiplying. The
    // size below uses the strength unconverted.
    const float scale = LinearToGammaSpace(strength);
    // With range 10 and a strength of 0.5 the halo size is 5; an area light starts from its longer
    // side instead.
    float size = data.m_Type == kLightArea ? std::max(data.m_AreaSize.x, data.m_AreaSize.y) : data.GetEffectiveRange();
    size *= strength;
    // Clamps before scaling, so bright lights saturate at 255 instead of wrapping around in the
    // byte. Adding 0.5 rounds to nearest: 0.5 becomes 128.
    const auto toByte = [scale](float channel)
    { return uint8_t(std::clamp(channel * scale, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const ColorRGBA32 packed(toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a));
    // The layer becomes a single-bit mask, so layer 5 gives 32. The modulo keeps the shift inside
    // the 32 bits.
    const uint32_t layer = GetGameObjectPtr()->GetLayer();
    list->UpdateHalo(int32_t(m_HaloHandle), data.GetWorldPosition(), packed, size, 1u << (layer % 32));
}

void Light::UpdateFlare()
{
    // m_Flare may refer to any object, so the type is checked, and anything but a Flare is handled
    // like no flare at all.
    Object* object = m_Flare.Resolve();
    const Flare* flare = object != nullptr && object->IsDerivedFrom(Flare::GetTypeStatic())
                             ? static_cast<const Flare*>(object)
                             : nullptr;
    FlareManager& manager = GetFlareManager();
    const GameObject* gameObject = GetGameObjectPtr();
    if (flare == nullptr || !IsLightShown(*this))
    {
        if (m_FlareHandle != -1)
            manager.DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    const bool directional = m_LightData->m_Type == kLightDirectional;
    // A directional light has no useful place, so its forward axis is passed instead, and the
    // directional argument tells the manager how to read the vector.
    const Vector3f position =
        directional ? m_LightData->m_LocalToWorld.GetAxisZ() : m_LightData->m_LocalToWorld.GetPosition();
    if (m_FlareHandle == -1)
        m_FlareHandle = manager.AddFlare();
    const Vector4f& gpu = m_LightData->m_GpuLight.color;
    const ColorRGBAf color = GammaColorFromLinearIfNeeded(ColorRGBAf(gpu.x, gpu.y, gpu.z, gpu.w));
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
    const float fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
    manager.UpdateFlare(m_FlareHandle, flare, position, directional, strength, color, fadeSpeed,
                        1u << (gameObject->GetLayer() % 32u), kLightFlareIgnoreLayers);
}

// Brings the lights up to date with inputs kept outside their records: the colour space, the
// linear-intensity setting and the halo and flare strengths.
void Light::RefreshAllLights()
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    Object::FindObjectsOfType(Light::GetTypeStatic(), lights);
    for (Object* light : lights)
        static_cast<Light*>(light)->OnRangeOrAngleChanged();
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    // Reading overwrites the fields, so other holders must be split off first. Writing only looks
    // at them and can leave the record shared.
    if constexpr (TransferFunction::IsReading())
        UnshareLightData();
    // A remapping pass alters the stored references only when it writes back, so only then is a
    // private copy needed.
    if constexpr (TransferFunction::IsRemapping())
        if (transfer.IsWritingBack())
            UnshareLightData();
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // Bound after the steps above, since making the record private can replace it and leave an
    // earlier reference on the old one.
    LightRenderData& d = *m_LightData;
    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    bool oldCookieSize = false;
    if constexpr (TransferFunction::IsReading())
        oldCookieSize = transfer.IsOldVersion(2);
    // Such data has no cookie size of its own and gets it from the spot angle, which must
    // therefore be read first: 30 degrees gives 60.
    if (oldCookieSize)
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    else
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    transfer.Transfer(d.m_Cookie, "m_Cookie");
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    // Pads the stream after the bool. The position of the Align calls is part of the stored
    // layout, as is the order of the fields.
    transfer.Align();
    transfer.Transfer(d.m_BakingOutput, "m_BakingOutput");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsOldVersion(6))
        {
            // Here one bool takes the place of the baking output. If the stream lacks it, the mask
            // just read above decides, so m_BakingOutput has to be transferred first. True becomes
            // kLightmappingAlreadyBaked and false becomes 0.
            bool lightmapped = false;
            transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
            transfer.Align();
            if (!transfer.DidReadLastField())
                lightmapped = d.m_BakingOutput.lightmappingMask != 0;
            d.m_BakingOutput = LightBakingOutput();
            d.m_BakingOutput.lightmappingMask = lightmapped ? kLightmappingAlreadyBaked : 0;
        }
    }
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    transfer.Transfer(d.m_CullingMask, "m_CullingMask");
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize");
    transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
    transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
    transfer.Transfer(d.m_UseColorTemperature, "m_UseColorTemperature");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsOldVersion(5))
        {
            // A stored 0.5 becomes 1. Only an explicit linear colour space adds the conversion,
            // applied to the doubled value; without player settings the doubled value stays.
            d.m_Intensity *= 2.0f;
            if (GetActiveColorSpace() == kLinearColorSpace)
                d.m_Intensity = LinearToGammaSpace(d.m_Intensity);
        }
        if (transfer.IsOldVersion(7))
        {
            // Runs after the fields were transferred, so it overrides whatever the stream supplied
            // with the same values that ResetSettings uses.
            d.m_ColorTemperature = 6570.0f;
            d.m_UseColorTemperature = false;
        }
    }
}
