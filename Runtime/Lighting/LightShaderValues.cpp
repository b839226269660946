/*
 * Fills the device's built-in shader table, the pass's keywords and its light texture from light
 * records. Each pass kind has its own entry point: an additive pass sets one light, a forward base
 * pass packs up to four vertex lights plus a main light, and a vertex-lit pass writes eight
 * view-space slots. They share one set of table indices, resolved once, and overwrite the same
 * slots, so the values last only until the next setup call. The vertex-lit path reads the view
 * matrix back from the table, which must therefore be current before it runs. The scissor helpers
 * at the end use the device alone.
 */
#include "Runtime/Lighting/LightShaderValues.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/TextureBindingInfo.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "Runtime/Lighting/Internal/LightingBuiltinValues.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
// Also the length of the slot runs that start at each "...0" vector below; the legacy path fills
// or clears this many, while the forward path uses the first four colours of the same run.
constexpr int32_t kMaxLegacyVertexLights = 8;
constexpr int32_t kMaxForwardVertexLights = 4;

struct LightValueIndices
{
    int32_t lightColor0 = builtinvalues::VectorIndex("_LightColor0");
    int32_t worldSpaceLightPos0 = builtinvalues::VectorIndex("_WorldSpaceLightPos0");
    int32_t worldToLight = builtinvalues::MatrixIndex("orvex_WorldToLight");
    int32_t view = builtinvalues::MatrixIndex("orvex_MatrixV");
    int32_t fourLightPos[3] = {builtinvalues::VectorIndex("orvex_4LightPosX0"),
                               builtinvalues::VectorIndex("orvex_4LightPosY0"),
                               builtinvalues::VectorIndex("orvex_4LightPosZ0")};
    int32_t fourLightAtten = builtinvalues::VectorIndex("orvex_4LightAtten0");
    int32_t lightColor = builtinvalues::VectorIndex("orvex_LightColor0");
    int32_t lightPosition = builtinvalues::VectorIndex("orvex_LightPosition0");
    int32_t spotDirection = builtinvalues::VectorIndex("orvex_SpotDirection0");
    int32_t lightAtten = builtinvalues::VectorIndex("orvex_LightAtten0");
    int32_t vertexLightParams = builtinvalues::VectorIndex("orvex_VertexLightParams");
    int32_t legacyAmbient = builtinvalues::VectorIndex("glstate_lightmodel_ambient");
    int32_t stereoEyeIndex = builtinvalues::VectorIndex("orvex_StereoEyeIndex");
};

// The eight-light vectors are consecutive in the built-in table.
const LightValueIndices& Indices()
{
    // The name lookups run once, on the first call; later calls only return the same object.
    static const LightValueIndices indices;
    return indices;
}

Vector4f Scaled(const Vector4f& v, float f)
{
    return Vector4f(v.x * f, v.y * f, v.z * f, v.w * f);
}

// A light shines along its local +Z, so the negated axis points towards the light. The zero in w
// marks a direction, where positions carry 1.
Vector4f NegatedForward(const Matrix4x4f& localToWorld)
{
    const Vector3f z = localToWorld.GetAxisZ();
    return Vector4f(-z.x, -z.y, -z.z, 0.0f);
}

// The "_LightTexture0" snapshot of a light, or null to leave it.
const TextureBindingInfo* ChooseLightTexture(int32_t type, bool hasCookie, const TextureBindingInfo& cookie,
                                             const TextureBindingInfo& spotCookie, const TextureBindingInfo& falloff)
{
    // A spot or point light has a fallback texture, so the slot is replaced for it either way. A
    // directional light without a cookie yields null, which SetLightTexture takes as "keep what is
    // bound".
    switch (type)
    {
    case kLightSpot:
        return hasCookie ? &cookie : &spotCookie;
    case kLightDirectional:
        return hasCookie ? &cookie : nullptr;
    case kLightPoint:
        return hasCookie ? &cookie : &falloff;
    default:
        return nullptr;
    }
}

void SetLightTexture(ShadingContext& context, const TextureBindingInfo* texture)
{
    if (texture == nullptr)
        return;
    static const int32_t name = FastPropertyName("_LightTexture0").index;
    ShaderTextureInfo info;
    info.textureId = texture->textureID;
    info.dimension = texture->dimension;
    info.vrUsage = texture->vrUsage;
    // Packed as the per-texel step in x and y and the texture's size in z and w.
    info.texelSize = Vector4f(texture->texelSize[0], texture->texelSize[1], texture->size[0], texture->size[1]);
    info.hdrDecode = texture->decodeValues;
    context.values.SetTextureFromInfo(name, &info);
}

float InverseSquaredRange(float range)
{
    // A range of 10 gives 25 / 100 = 0.25. A zero range would divide by zero, so it gives 0
    // instead.
    const float squared = range * range;
    return squared > 0.0f ? 25.0f / squared : 0.0f;
}
} // namespace

void SetupLightShaderValues(const LightRenderData& light, float multiplier, ShadingContext& context,
                            const TextureBindingInfo& cookie, const TextureBindingInfo& defaultSpotCookie,
                            const TextureBindingInfo& defaultFalloff)
{
    // All four components are scaled, alpha included.
    builtinvalues::SetVector(Indices().lightColor0, Scaled(light.m_GpuLight.color, multiplier));
    SetLightTexture(context,
                    ChooseLightTexture(light.m_Type, light.m_HasCookie, cookie, defaultSpotCookie, defaultFalloff));
}

void CalculateWorldToLightMatrix(const LightRenderData& light, Matrix4x4f& out)
{
    const float range = light.GetEffectiveRange();
    // A zero range collapses the scale to zero instead of putting infinities into the matrix.
    const float inverseRange = range != 0.0f ? 1.0f / range : 0.0f;
    Matrix4x4f scale;
    switch (light.m_Type)
    {
    case kLightSpot:
    {
        // After this scale a point at the light's full range lies at distance 1 from it.
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        Matrix4x4f projection;
        // The last row makes w = z * 2 / cotangent. On the cone's edge x = z / cotangent, so x / w
        // is 0.5 whatever the angle: with a 90 degree cone the cotangent is 1, w = 2z, and the
        // edge x = z divides to 0.5. Element (3, 3) must be zero or w would gain a constant and
        // the divide would no longer follow the cone.
        projection.Get(3, 2) = light.m_CotanHalfSpotAngle != 0.0f ? 2.0f / light.m_CotanHalfSpotAngle : 0.0f;
        projection.Get(3, 3) = 0.0f;
        Matrix4x4f scaled;
        MultiplyMatrices4x4(&scale, &light.m_WorldToLocal, &scaled);
        MultiplyMatrices4x4(&projection, &scaled, &out);
        return;
    }
    case kLightDirectional:
    {
        // Callers here pass the live table entry as `out`, so it keeps the matrix of whichever
        // light was written before.
        if (!light.m_HasCookie)
            return;
        const float inverseSize = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 0.0f;
        // One cookie tile spans the cookie size, centred on the light: with size 10, local x from
        // -5 to 5 becomes -0.5 to 0.5, and the translation below moves it to 0 to 1. The zero z
        // scale drops depth, since the projection is parallel.
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f scaled;
        MultiplyMatrices4x4(&scale, &light.m_WorldToLocal, &scaled);
        MultiplyMatrices4x4(&translate, &scaled, &out);
        return;
    }
    case kLightPoint:
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        MultiplyMatrices4x4(&scale, &light.m_WorldToLocal, &out);
        return;
    default:
        return;
    }
}

void SetLightTypeKeywords(const LightRenderData& light, ShaderKeywordBits& keywords)
{
    // Clearing the whole run first leaves at most one type keyword on. The loop relies on the five
    // keyword values being consecutive, with spot first and point-cookie last.
    for (int32_t keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
    switch (light.m_Type)
    {
    case kLightSpot:
        keywords.Enable(kKeywordSpot);
        break;
    case kLightDirectional:
        // Spot lights have a single keyword because they sample a texture in both cases; the other
        // two types switch keyword with the cookie.
        keywords.Enable(light.m_HasCookie ? kKeywordDirectionalCookie : kKeywordDirectional);
        break;
    case kLightPoint:
        keywords.Enable(light.m_HasCookie ? kKeywordPointCookie : kKeywordPoint);
        break;
    default:
        break;
    }
}

void SetupLightPassValues(const LightRenderData& light, float multiplier, ShadingContext& context,
                          const TextureBindingInfo& cookie, const TextureBindingInfo& defaultSpotCookie,
                          const TextureBindingInfo& defaultFalloff)
{
    // The w written below tells the two cases apart: 0 for a direction towards the light, 1 for a
    // world position.
    const LightValueIndices& indices = Indices();
    if (light.m_Type == kLightDirectional)
        builtinvalues::SetVector(indices.worldSpaceLightPos0, NegatedForward(light.m_LocalToWorld));
    else
    {
        const Vector3f p = light.GetWorldPosition();
        builtinvalues::SetVector(indices.worldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
    }
    // A reference into the device's table, so the matrix is built in place and an early return in
    // the calculation leaves the entry as it was.
    Matrix4x4f& worldToLight = GetGfxDevice().GetBuiltinParamValues().matrices[indices.worldToLight];
    CalculateWorldToLightMatrix(light, worldToLight);
    SetLightTypeKeywords(light, context.keywords);
    SetupLightShaderValues(light, multiplier, context, cookie, defaultSpotCookie, defaultFalloff);
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, ShadingContext& context,
                            const TextureBindingInfo& defaultSpotCookie, const TextureBindingInfo& defaultFalloff)
{
    const LightValueIndices& indices = Indices();
    // A negative count is treated as none, and lights past the fourth are dropped.
    const int32_t count = std::clamp(block.vertexLightCount, 0, kMaxForwardVertexLights);
    if (count > 0)
    {
        // Stored by axis: positions[0] holds the x of all four lights, positions[1] the y,
        // positions[2] the z. With fewer than four lights the spare lanes keep these defaults, and
        // their black colour makes them contribute nothing.
        Vector4f positions[3] = {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
                                 Vector4f(0.0f, 0.0f, 0.0f, 0.0f)};
        Vector4f attenuation(1.0f, 1.0f, 1.0f, 1.0f);
        Vector4f colors[kMaxForwardVertexLights] = {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
                                                    Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)};
        const VisibleLightEntry* const* lights = block.GetVertexLights();
        const float* fades = block.GetVertexFades();
        for (int32_t i = 0; i < count; ++i)
        {
            const LightRenderData& light = *lights[i]->lightData;
            const Vector3f p = light.GetWorldPosition();
            positions[0][i] = p.x;
            positions[1][i] = p.y;
            positions[2][i] = p.z;
            attenuation[i] = InverseSquaredRange(light.GetEffectiveRange());
            // The lights at both ends of the list can be partly weighted. The first takes what the
            // last additional light left over, the last takes its own weight. With four lights,
            // lastAdditionalLightWeight 0.3 and lastVertexLightWeight 0.6 the weights are 0.7, 1,
            // 1, 0.6. A single light is both first and last: the remainder 0.7 wins, and
            // lastVertexLightWeight applies only when lastAdditionalLightWeight is exactly 1.
            float weight = 1.0f;
            if (i == 0 && block.lastAdditionalLightWeight != 1.0f)
                weight = 1.0f - block.lastAdditionalLightWeight;
            if (i == count - 1 && !(count == 1 && block.lastAdditionalLightWeight != 1.0f))
                weight = block.lastVertexLightWeight;
            colors[i] = Scaled(light.m_GpuLight.color, fades[i] * weight);
        }
        for (int32_t axis = 0; axis < 3; ++axis)
            builtinvalues::SetVector(indices.fourLightPos[axis], positions[axis]);
        builtinvalues::SetVector(indices.fourLightAtten, attenuation);
        // All four colours are written, not just `count`, so that colours from an earlier draw
        // cannot linger in the spare slots.
        for (int32_t i = 0; i < kMaxForwardVertexLights; ++i)
            builtinvalues::SetVector(indices.lightColor + i, colors[i]);
        context.keywords.Enable(kKeywordVertexLightOn);
    }
    else
        context.keywords.Disable(kKeywordVertexLightOn);

    // Without a main light only its colour and position are zeroed; the matrix, the type keywords
    // and the light texture stay as they were.
    if (block.mainLight == nullptr || block.mainLight->lightData == nullptr)
    {
        builtinvalues::SetVector(indices.lightColor0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        builtinvalues::SetVector(indices.worldSpaceLightPos0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        return;
    }
    const VisibleLightEntry& main = *block.mainLight;
    const LightRenderData& light = *main.lightData;
    // Written as a direction without looking at the type, so the block's main light is taken to be
    // directional.
    builtinvalues::SetVector(indices.worldSpaceLightPos0, NegatedForward(light.m_LocalToWorld));
    CalculateWorldToLightMatrix(light, GetGfxDevice().GetBuiltinParamValues().matrices[indices.worldToLight]);
    SetLightTypeKeywords(light, context.keywords);
    builtinvalues::SetVector(indices.lightColor0, Scaled(light.m_GpuLight.color, block.mainLightFade));
    // The cookie flag here comes from the visible entry, while the matrix and the keywords above
    // use light.m_HasCookie; the two need to agree for the texture to match them.
    SetLightTexture(context, ChooseLightTexture(light.m_Type, main.hasCookie != 0, main.cookieTexture,
                                                defaultSpotCookie, defaultFalloff));
}

void SetupLegacyVertexLights(int32_t count, const GpuLightData* lights, ShaderKeywordBits& keywords)
{
    const LightValueIndices& indices = Indices();
    count = std::clamp(count, 0, kMaxLegacyVertexLights);
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Read from the table rather than passed in, so the camera's view matrix has to be set before
    // this call.
    const Matrix4x4f& view = values.matrices[indices.view];
    bool anySpot = false, anyPositional = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const GpuLightData& light = lights[i];
        builtinvalues::SetVector(indices.lightColor + i, light.color);
        const Vector3f p(light.position.x, light.position.y, light.position.z);
        // For a directional light the record's position field holds the direction it shines in: it
        // is rotated without translation and negated to point towards the light.
        if (light.type == kLightDirectional)
        {
            const Vector3f d = view.MultiplyVector3(p);
            builtinvalues::SetVector(indices.lightPosition + i, Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f v = view.MultiplyPoint3(p);
            builtinvalues::SetVector(indices.lightPosition + i, Vector4f(v.x, v.y, v.z, 1.0f));
            anyPositional = true;
        }
        const float rangeSquared = light.range * light.range;
        // The spot branch depends on the angle alone, not on the type, so non-spot records must
        // carry an angle of zero or less.
        if (light.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f s =
                view.MultiplyVector3(Vector3f(light.spotDirection.x, light.spotDirection.y, light.spotDirection.z));
            builtinvalues::SetVector(indices.spotDirection + i, Vector4f(-s.x, -s.y, -s.z, 0.0f));
            // `radians` is the full cone angle, so c1 is the cosine at the cone's edge and c2 the
            // cosine halfway to it. At 60 degrees c1 = cos 30 = 0.866, c2 = cos 15 = 0.966 and
            // span is about 10, which makes (cosine - c1) * span rise from 0 at the edge to 1 at
            // the halfway angle. For a tiny angle both cosines can round to the same float, and
            // span falls back to 1 to avoid dividing by zero.
            const double radians = double(light.spotAngle) / 360.0 * 2.0 * 3.14159265358979323846;
            const float c1 = float(std::cos(radians / 2.0));
            const float c2 = float(std::cos(radians / 4.0));
            const float span = c2 != c1 ? 1.0f / (c2 - c1) : 1.0f;
            builtinvalues::SetVector(indices.lightAtten + i, Vector4f(c1, span, light.attenuation, rangeSquared));
        }
        else
        {
            builtinvalues::SetVector(indices.spotDirection + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
            // With a threshold of -1 and a slope of 1 the same formula is never negative, so no
            // direction is cut off.
            builtinvalues::SetVector(indices.lightAtten + i, Vector4f(-1.0f, 1.0f, light.attenuation, rangeSquared));
        }
    }
    // Unused slots turn black, for shaders that loop over all eight. Their position is a unit
    // direction rather than zero, so normalising it stays defined.
    for (int32_t i = count; i < kMaxLegacyVertexLights; ++i)
    {
        builtinvalues::SetVector(indices.lightColor + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        builtinvalues::SetVector(indices.lightPosition + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
    builtinvalues::SetVector(indices.vertexLightParams, Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    for (int32_t keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
    // One keyword covers the whole set, so the most demanding light decides: one spot among three
    // point lights selects spot. Directional lights alone leave all five off.
    if (anySpot)
        keywords.Enable(kKeywordSpot);
    else if (anyPositional)
        keywords.Enable(kKeywordPoint);
}

void SetupLegacyVertexLightsForObject(const ForwardLightsBlock& block, ShaderKeywordBits& keywords)
{
    const int32_t count = std::clamp(block.vertexLightCount, 0, kMaxLegacyVertexLights);
    GpuLightData records[kMaxLegacyVertexLights];
    const VisibleLightEntry* const* lights = block.GetVertexLights();
    const float* fades = block.GetVertexFades();
    for (int32_t i = 0; i < count; ++i)
    {
        // Worked on as a copy, because the colour is scaled per object and the light's own record
        // is shared.
        records[i] = lights[i]->lightData->m_GpuLight;
        // The object's fade and the entry's own fade multiply: 0.5 and 0.5 give a quarter of the
        // colour. Alpha is not faded but set to 1.
        const float f = fades[i] * lights[i]->fade;
        const Vector4f& c = records[i].color;
        records[i].color = Vector4f(c.x * f, c.y * f, c.z * f, 1.0f);
    }
    SetupLegacyVertexLights(count, records, keywords);
}

void SetupLegacyVertexLightsForLights(const Light* const* lights, int32_t count, ShaderKeywordBits& keywords)
{
    // Without render settings (no scene loaded) the ambient term is black.
    const RenderSettings* renderSettings = GetRenderSettings();
    const ColorRGBAf sky = renderSettings != nullptr
                               ? LinearColorFromGammaIfNeeded(renderSettings->GetAmbientSkyColor())
                               : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // Halved in all four components: a sky value of 0.8 is stored as 0.4. It is written even when
    // no light follows.
    builtinvalues::SetVector(Indices().legacyAmbient, Vector4f(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f));
    GpuLightData records[kMaxLegacyVertexLights];
    int32_t used = 0;
    // Null entries use up no slot, so the limit of eight counts real lights and their order is
    // kept. No fade is applied on this path.
    for (int32_t i = 0; i < count && used < kMaxLegacyVertexLights; ++i)
        if (lights[i] != nullptr)
            records[used++] = lights[i]->GetLightData().m_GpuLight;
    SetupLegacyVertexLights(used, records, keywords);
}

void SetLightScissorRect(const Vector4f screenRects[2], bool stereo, const Rectf& viewport, bool noOrigin,
                         GfxDevice& device)
{
    // Both eyes are set at once here, so `stereo` and the current eye index play no part.
    if (device.GetSinglePassStereo() == 1)
    {
        // Both eyes side by side in one target: each eye's rectangle in its
        // half, the right eye's half starting at half the target's width.
        const float halfWidth = viewport.width * 0.5f;
        // The right eye's offset comes from the target, the scale from the viewport. With both
        // 2000 wide, a rectangle at x 0.25 and width 0.5 becomes x 250, width 500 for the left eye
        // and x 1250 for the right.
        const float targetHalf = float(device.GetActiveRenderTargetWidth()) * 0.5f;
        Rectf eyes[2];
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            const Vector4f& r = screenRects[eye];
            Rectf rect(r.x * halfWidth, r.y * viewport.height, r.z * halfWidth, r.w * viewport.height);
            if (!noOrigin)
            {
                // The viewport spans both eyes, so its horizontal origin is halved like its width;
                // the vertical one is not.
                rect.x += viewport.x * 0.5f;
                rect.y += viewport.y;
            }
            if (eye == 1)
                rect.x += targetHalf;
            const RectInt whole = RectfRoundToRectInt(rect);
            eyes[eye] = Rectf(float(whole.x), float(whole.y), float(whole.width), float(whole.height));
        }
        device.SetStereoScissorRects(eyes);
        return;
    }
    int32_t eye = 0;
    if (stereo)
    {
        const int32_t index = Indices().stereoEyeIndex;
        // The eye index is stored as a float, hence the comparison with 0.5. If the vector is not
        // in the table its index is negative, and eye 0 is used.
        eye = index >= 0 && device.GetBuiltinParamValues().vectors[index].x >= 0.5f ? 1 : 0;
    }
    const Vector4f& r = screenRects[eye];
    Rectf rect(r.x * viewport.width, r.y * viewport.height, r.z * viewport.width, r.w * viewport.height);
    if (!noOrigin)
    {
        rect.x += viewport.x;
        rect.y += viewport.y;
    }
    const RectInt whole = RectfRoundToRectInt(rect);
    device.SetScissorRect(Rectf(float(whole.x), float(whole.y), float(whole.width), float(whole.height)));
}

void SetScissorEnabled(bool enable, const Rectf& rect, GfxDevice& device)
{
    // The rectangle is passed on unrounded, and ignored when disabling.
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
