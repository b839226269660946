/*
 * Prepares the scene's lights for the GI kit: it picks those that take part, computes keys that
 * change with their state, and converts direction, cone angles, colour and falloff into the kit's
 * form. CollectGILights yields the lights, and the other functions then work on one light or its
 * render data at a time. The functions keep no state of their own, but the hash and the colour
 * both read the global graphics settings.
 */
#include "Runtime/GI/Enlighten/GILightInputs.h"

#include <cmath>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
void Chain(Hash128& hash, const void* data, size_t bytes)
{
    SpookyHash128(data, bytes, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

template<class T>
T* FindExact(int32_t instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    // The type must match exactly, so an object of a derived class gives null just as an unknown
    // ID does. This check is what makes the static cast valid.
    if (object == nullptr || object->GetType() != &T::GetTypeStatic())
        return nullptr;
    return static_cast<T*>(object);
}
} // namespace

// In falling order, which FillLightFalloffTable relies on to run its table from far to near.
const float kLightFalloffSamples[13] = {0.68138516f, 0.5345225f,  0.44320264f, 0.37796447f, 0.32732683f,
                                        0.2857143f,  0.25f,       0.2182179f,  0.18898223f, 0.1611646f,
                                        0.13363062f, 0.10482848f, 0.071428575f};

// Appends without clearing the list; the result counts only the lights added by this call.
int32_t CollectGILights(dynamic_array<Light*>& lights, int32_t mask)
{
    if (mask == 0)
        return 0;
    int32_t count = 0;
    const LightManager& manager = GetLightManager();
    for (const LightListNode* node = manager.First(); node != manager.End(); node = node->next)
    {
        Light* light = node->light;
        if (light == nullptr || light->IsPersistent() || !light->GetEnabled())
            continue;
        GameObject* owner = light->GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActive())
            continue;
        const LightRenderData& data = light->GetLightData();
        // Written as a negated comparison so that a NaN intensity is skipped too. One shared mask
        // bit is enough: 6 accepts a light with 4.
        if (!(data.m_Intensity > 0.0f) || (mask & data.GetLightmappingMask()) == 0)
            continue;
        lights.push_back(light);
        ++count;
    }
    return count;
}

void ComputeLightStateHash(Hash128& hash, const Light& light)
{
    const LightRenderData& data = light.GetLightData();
    hash = Hash128();
    Chain(hash, &data.m_Type, 4);

    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = data.m_LocalToWorld[i];
    if (data.m_Type == kLightDirectional)
    {
        // A directional light shines the same from anywhere, so its translation is dropped and
        // moving it does not change the hash.
        matrix[12] = matrix[13] = matrix[14] = 0.0f;
        matrix[15] = 1.0f;
    }
    int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = int32_t(double(matrix[i]) * 1000.0 + 0.5);
    Hash128 matrixHash;
    Chain(matrixHash, quantised, sizeof(quantised));
    Chain(hash, &matrixHash, sizeof(matrixHash));

    const float range = data.GetEffectiveRange();
    Chain(hash, &range, 4);
    Chain(hash, &data.m_SpotAngle, 4);
    Chain(hash, &data.m_Color, 16);
    Chain(hash, &data.m_Intensity, 4);
    Chain(hash, &data.m_BounceIntensity, 4);
    // Copied to a fixed 32-bit integer so that exactly four bytes are hashed.
    const int32_t shadowType = data.m_Shadows.type;
    Chain(hash, &shadowType, 4);
    Chain(hash, &data.m_ColorTemperature, 4);
    const GraphicsSettings* graphics = GetGraphicsSettings();
    // These global switches are hashed with each light, so toggling one changes the hashes of all
    // lights. Missing settings count as off.
    const uint8_t linearIntensity = graphics != nullptr && graphics->m_LightsUseLinearIntensity ? 1 : 0;
    const uint8_t colorTemperature = graphics != nullptr && graphics->m_LightsUseColorTemperature ? 1 : 0;
    Chain(hash, &linearIntensity, 1);
    Chain(hash, &colorTemperature, 1);
    // Constant bytes tell no lights apart, but removing them would change every hash.
    const uint8_t tail[16] = {};
    Chain(hash, tail, sizeof(tail));
}

// Adds the lightmapping mask, which the state hash leaves out, so a light whose mask alone changes
// gets a new key.
Hash128 ComputeGILightKey(const Light& light)
{
    Hash128 key;
    ComputeLightStateHash(key, light);
    const int32_t mask = light.GetLightData().GetLightmappingMask();
    Chain(key, &mask, 4);
    return key;
}

Geo::v128 GetGILightDirection(const LightRenderData& data)
{
    Geo::v128 direction;
    // A point light has no direction and gets the default-constructed vector.
    if (data.m_Type == kLightPoint)
        return direction;
    const Vector3f forward = data.m_LocalToWorld.GetAxisZ();
    direction.x = forward.x;
    direction.y = forward.y;
    direction.z = forward.z;
    return direction;
}

float GetSpotOuterAngle(const LightRenderData& data)
{
    if (data.m_Type != kLightSpot)
        return 0.0f;
    // The full cone angle in radians: 90 degrees gives 0.25 * 2 * pi = 1.571.
    return data.m_SpotAngle / 360.0f * 2.0f * 3.1415927f;
}

float GetSpotInnerAngle(const LightRenderData& data)
{
    if (data.m_Type != kLightSpot)
        return 0.0f;
    // The tangent is scaled, not the angle, so the inner cone is a fixed fraction of the outer
    // one's radius. For 90 degrees the half-angle tangent is 1, atan(0.71875) is about 0.623, and
    // the result is about 1.246 radians, or 71.4 degrees. The spot angle must stay below 180
    // degrees, where the tangent has its pole.
    const float half = (data.m_SpotAngle * 0.5f) / 360.0f * 2.0f * 3.1415927f;
    const float tangent = std::tan(half);
    const float scaled = 0.71875f * tangent;
    const float angle = std::atan(scaled);
    return 2.0f * angle;
}

Geo::v128 GetGILightColour(const LightRenderData& data)
{
    const GraphicsSettings* graphics = GetGraphicsSettings();
    const float bounce = data.m_BounceIntensity;
    if (graphics != nullptr && graphics->m_LightsUseLinearIntensity)
    {
        // Only the bounce factor is applied to the final colour here; intensity is not multiplied
        // in on this path.
        const ColorRGBAf& c = data.m_FinalColor;
        return {c.r * bounce, c.g * bounce, c.b * bounce, c.a * bounce};
    }
    // The scale is applied after the conversion to linear: intensity 2 with bounce 1.5 multiplies
    // the linear colour by 3. Alpha is scaled but not converted.
    const float scale = data.m_Intensity * bounce;
    const ColorRGBAf& c = data.m_Color;
    return {GammaToLinearSpace(c.r) * scale, GammaToLinearSpace(c.g) * scale, GammaToLinearSpace(c.b) * scale,
            c.a * scale};
}

// The caller provides room for 16 floats. Entries 0 and 1 are the dark end, 2 to 14 come from the
// samples, and 15 is full strength.
void FillLightFalloffTable(float* table)
{
    table[0] = table[1] = 0.0f;
    for (int i = 0; i < 13; ++i)
    {
        const float x = kLightFalloffSamples[i];
        // The attenuation function is given the squared sample: sample 6 is 0.25, so entry 8 is
        // evaluated at 0.0625.
        table[i + 2] = LightAttenuationNormalized(x * x);
    }
    table[15] = 1.0f;
}

Light* FindLightByID(int32_t instanceID)
{
    return FindExact<Light>(instanceID);
}

MeshRenderer* FindMeshRendererByID(int32_t instanceID)
{
    return FindExact<MeshRenderer>(instanceID);
}
