/*
 * Draws the screen-space shadow mask of a directional light: one full-screen pass of the collector
 * material into a pooled texture. RenderScreenSpaceShadows drives the work: it fetches the
 * collector, sets the shadow keywords, activates and clears the mask, binds the shadow map,
 * chooses a pass and, once that pass is applied, has the quad drawn. The quad takes its corner
 * rays from CalculateScreenSpaceShadowRays, whose corner order it must share. Between calls the
 * code keeps just the collector's instance id, so a lost material is rebuilt on the next use.
 */
#include "Runtime/RenderLoops/ScreenSpaceShadows.h"

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/RenderLoops/ForwardShadows.h"
#include "Runtime/RenderLoops/ShadowMapDrawing.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int32_t kFormatARGB32 = 0;
constexpr int32_t kNoDepthBuffer = 0;
constexpr int32_t kScreenSize = -1;

// The kept collector, by instance id: one destroyed since is made again.
int32_t s_Collector = 0;

// In these modes the mask has two slices and a single quad carries both eyes' rays; mode 1 instead
// draws two quads side by side.
bool StereoArray(int32_t mode)
{
    return mode == 2 || mode == 3;
}

// The index of the active sub-shader's first pass whose "ShadowmapFilter"
// tag has this value, or -1.
int32_t FindFilterPass(const Shader& shader, const char* value)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    // The active index is checked against the sub-shader count before GetActiveSubShader is used.
    // A shader that fails this counts as having no tagged pass, so the chooser ends at pass 0.
    if (runtime == nullptr || runtime->GetSubShaderCount() <= 0 || runtime->activeSubShader < 0 ||
        runtime->activeSubShader >= runtime->GetSubShaderCount())
        return -1;
    // Both strings become interned ids, so the loop compares integers and not text.
    const int32_t tag = ShaderTag::Intern("ShadowmapFilter");
    const int32_t wanted = ShaderTag::Intern(value);
    const SubShader& subShader = runtime->GetActiveSubShader();
    for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
    {
        const ShaderPass* pass = subShader.GetPass(i);
        // A null pass is skipped but still counted, so the returned index is the pass's real
        // position and can go straight to SetPass.
        if (pass == nullptr)
            continue;
        const ShaderTagMap::const_iterator found = pass->tags.find(tag);
        if (found != pass->tags.end() && found->second == wanted)
            return i;
    }
    return -1;
}

// Each way out of RenderScreenSpaceShadows calls this once, so the map goes back to the pool a
// single time. With stereo enabled the map stays with the caller.
void ReleaseMapUnlessStereo(const Camera& camera, RenderTexture* shadowMap)
{
    if (shadowMap != nullptr && !camera.GetStereoEnabled())
        GetRenderBufferManager().ReleaseTempBuffer(shadowMap);
}

// The parameter u is separate from x because side-by-side stereo needs both: the right edge of the
// first eye's quad has x = 1 but u = 0.5.
void QuadVertex(GfxDevice& device, float x, float y, float u, const Vector3f& ray, const Vector3f* secondRay)
{
    device.ImmediateTexCoord(0, u, y, 0.0f);
    device.ImmediateTexCoord(1, ray.x, ray.y, ray.z);
    if (secondRay != nullptr)
        device.ImmediateTexCoord(2, secondRay->x, secondRay->y, secondRay->z);
    device.ImmediateVertex(x, y, 0.1f);
}
} // namespace

Material* GetScreenSpaceShadowCollector()
{
    // The cast gives null for a missing object and for an object of another type, so either case
    // leads to a new material.
    if (Material* kept = dynamic_cast<Material*>(InstanceIDToObject(s_Collector)))
        return kept;
    // Cleared ahead of the early returns, so a failure below leaves no stale id and the next call
    // tries again.
    s_Collector = 0;
    GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return nullptr;
    Shader* shader = settings->GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).m_Shader.Resolve();
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    s_Collector = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void ReleaseScreenSpaceShadowCollector()
{
    s_Collector = 0;
}

// Tests the shader reference without resolving it. A true result therefore does not promise a
// collector, and RenderScreenSpaceShadows still checks for null.
bool ScreenSpaceShadowsAvailable()
{
    GraphicsSettings* settings = GetGraphicsSettings();
    return GetGraphicsCaps().hasShadows && settings != nullptr &&
           !settings->GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).m_Shader.IsNull();
}

bool UseScreenSpaceShadowFilter(int32_t shadowType)
{
    return shadowType == kShadowTypeSoft && AreSoftShadowsAllowedForCurrentQuality() &&
           GetGraphicsCaps().shaderCaps >= 30;
}

bool NeedsInverseProjectionInCollector(const Camera& camera)
{
    if (camera.GetMatrixState().implicitProjection)
        return false;
    const Matrix4x4f& m = camera.GetProjectionMatrix();
    // A last row of (0, 0, 0, 1) keeps w at 1 for each point, as in an orthographic matrix, and
    // gives false. A perspective matrix with the last row (0, 0, -1, 0) fails the third test and
    // gives true.
    return !(m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f);
}

int32_t ChooseScreenSpaceShadowPass(const Shader& shader, bool pcf, bool forceInverseProjection)
{
    int32_t found = -1;
    if (pcf && forceInverseProjection)
    {
        // A shader without the combined pass falls back to the plain 5 x 5 pass: the filter is
        // kept and the per-pixel inversion is given up.
        found = FindFilterPass(shader, "PCF_5x5_FORCE_INV_PROJECTION_IN_PS");
        if (found == -1)
            found = FindFilterPass(shader, "PCF_5x5");
    }
    else if (pcf)
        found = FindFilterPass(shader, "PCF_5x5");
    else if (forceInverseProjection)
        found = FindFilterPass(shader, "HardShadow_FORCE_INV_PROJECTION_IN_PS");
    // Hard shadows without the inversion search for no tag, so found is still -1 here and becomes
    // pass 0, as does a search that failed.
    return found > 0 ? found : 0;
}

RenderTexture* RenderScreenSpaceShadows(Camera& camera, const LightRenderData& light, RenderTexture* shadowMap,
                                        int32_t shadowType, int32_t projectionMode, ShadingContext& context,
                                        uint32_t renderFlags)
{
    Material* collector = GetScreenSpaceShadowCollector();
    if (collector == nullptr)
    {
        LogMessageOnce("Screenspace cascaded shadow map support is disabled in graphics settings", kLogModeWarning, 0);
        // The map is given up on failure too, so a caller that gets null must not release it again
        // for a non-stereo camera.
        ReleaseMapUnlessStereo(camera, shadowMap);
        return nullptr;
    }

    // Set before SetPass, which receives this context, so that the collector is applied with the
    // light's shadow type and projection mode.
    SetShadowKeywords(context, kLightDirectional, shadowType, projectionMode, false, false);

    GfxDevice& device = GetGfxDevice();
    const bool stereoArray = StereoArray(device.GetSinglePassStereo());
    RenderTexture* mask = GetRenderBufferManager().GetTempBufferWithFlags(
        kScreenSize, kScreenSize, kNoDepthBuffer, kFormatARGB32, stereoArray ? kRTFlag2DArray : 0u, stereoArray ? 2 : 1,
        0, GetRenderBufferManager().GetDefaultVRUsage(), 1);
    if (mask == nullptr)
    {
        ReleaseMapUnlessStereo(camera, shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(mask, 0, -1, stereoArray ? -1 : 0, renderFlags);
    // A pooled texture may hold old contents. If no pass can be applied below, this colour is also
    // what the returned mask contains, so the clear must not depend on the draw.
    const float clearColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    device.Clear(1, clearColor, 1.0f, 0);

    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
    collector->SetTexture(GetPropertyNameId("_ShadowMapTexture"), shadowMap);

    RenderNodeQueue queue(kMemRenderer);
    RunLightShadowEvent(&light, kLightEventBeforeScreenspaceMask, kShadowPassMaskAll, context, queue);

    const bool pcf = UseScreenSpaceShadowFilter(shadowType);
    const Shader* shader = collector->GetShader();
    const int32_t pass =
        shader != nullptr ? ChooseScreenSpaceShadowPass(*shader, pcf, NeedsInverseProjectionInCollector(camera)) : 0;
    // A collector shader short of passes draws nothing.
    if (pass < collector->GetPassCount())
    {
        // The pass index was searched in the active sub-shader and has a meaning only there, so
        // SetPass must get the same sub-shader.
        const int32_t subShader = shader != nullptr && shader->GetRuntimeShader() != nullptr
                                      ? shader->GetRuntimeShader()->activeSubShader
                                      : 0;
        const int32_t channels = collector->SetPass(pass, context, subShader, 0);
        // With -1 there are no vertex channels to draw with, so the quad is left out and the mask
        // keeps its clear colour.
        if (channels != -1)
            DrawScreenSpaceShadowQuad(device, camera, channels);
    }

    // Must follow the quad, which samples the map; once back in the pool, the texture can be
    // handed to another user.
    ReleaseMapUnlessStereo(camera, shadowMap);
    SetShadowKeywords(context, kLightDirectional, shadowType, projectionMode, true, true);
    RunLightShadowEvent(&light, kLightEventAfterScreenspaceMask, kShadowPassMaskAll, context, queue);
    return mask;
}

void CalculateScreenSpaceShadowRays(const Camera& camera, int32_t eye, bool stereo, Vector3f rays[4])
{
    const float far = camera.GetProjectionFar();
    const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    if (!stereo)
    {
        // Goes through world space and so suits whatever projection the camera has. Camera space
        // looks down negative z, hence the sign change: a corner at z = -1000 gives a ray with z =
        // 1000.
        const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
        for (int32_t i = 0; i < 4; ++i)
        {
            const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corners[i][0], corners[i][1], far));
            Vector3f ray = worldToCamera.MultiplyPoint3(world);
            ray.z = -ray.z;
            rays[i] = ray;
        }
        return;
    }
    // Both eyes get the same rays here, as the eye index is not read. With a field of view of 90,
    // an aspect of 1.5 and far = 100, h is 100, w is 150 and the first ray is (-150, -100, 100).
    if (camera.GetMatrixState().implicitProjection)
    {
        const float h = std::tan(camera.GetFov() * 0.5f * 3.14159265358979f / 180.0f) * far;
        const float w = camera.GetAspect() * h;
        rays[0] = Vector3f(-w, -h, far);
        rays[1] = Vector3f(w, -h, far);
        rays[2] = Vector3f(w, h, far);
        rays[3] = Vector3f(-w, h, far);
        return;
    }
    Matrix4x4f inverse;
    InvertMatrix4x4Full(camera.GetStereoProjectionMatrix(eye), inverse);
    for (int32_t i = 0; i < 4; ++i)
    {
        const float x = corners[i][0] * 2.0f - 1.0f;
        const float y = corners[i][1] * 2.0f - 1.0f;
        // The depth picked here does not matter for a projection through the eye: each point on
        // the corner's line gives the same ray once it is scaled to the far distance.
        const float z = 0.95f;
        const float px = inverse.Get(0, 0) * x + inverse.Get(0, 1) * y + inverse.Get(0, 2) * z + inverse.Get(0, 3);
        const float py = inverse.Get(1, 0) * x + inverse.Get(1, 1) * y + inverse.Get(1, 2) * z + inverse.Get(1, 3);
        const float pz = inverse.Get(2, 0) * x + inverse.Get(2, 1) * y + inverse.Get(2, 2) * z + inverse.Get(2, 3);
        const float pw = inverse.Get(3, 0) * x + inverse.Get(3, 1) * y + inverse.Get(3, 2) * z + inverse.Get(3, 3);
        Vector3f point(0.0f, 0.0f, 0.0f);
        // With w near zero the division would give huge or infinite values. The point then stays
        // zero, the scale becomes 0 and the ray is the zero vector.
        if (std::fabs(pw) > 1e-7f)
            point = Vector3f(px / pw, py / pw, -pz / pw);
        // A point on the eye's plane has no direction to scale.
        const float scale = point.z != 0.0f ? far / point.z : 0.0f;
        // Stretches the point until z equals far: (0.5, 0.25, 0.5) with far = 100 has the scale
        // 200 and becomes (100, 50, 100).
        rays[i] = Vector3f(point.x * scale, point.y * scale, point.z * scale);
    }
}

void DrawScreenSpaceShadowQuad(GfxDevice& device, const Camera& camera, int32_t passChannels)
{
    const int32_t mode = device.GetSinglePassStereo();
    const int32_t eyes = mode != 0 ? 2 : 1;
    GfxDeviceMatricesScope matrices(device);
    Vector3f rays[2][4];
    Matrix4x4f ortho;
    // Maps 0 to 1 onto the whole target, so the corner coordinates serve directly as vertex
    // positions.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int32_t e = 0; e < eyes; ++e)
    {
        // In mono only rays[0] is filled; rays[1] is read below just in the stereo modes, where
        // the loop has run twice.
        CalculateScreenSpaceShadowRays(camera, e, mode != 0, rays[e]);
        if (mode != 0)
        {
            device.SetStereoMatrix(e, kStereoMatrixProjection, ortho);
            device.SetStereoMatrix(e, kStereoMatrixView, identity);
        }
    }
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);

    const bool stereoArray = StereoArray(mode);
    // These corners must stay in the order used by CalculateScreenSpaceShadowRays, because index i
    // pairs a position with its ray.
    const float xs[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float ys[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const int32_t quads = mode == 1 ? 2 : 1;
    for (int32_t q = 0; q < quads; ++q)
    {
        // Each eye samples its own half of the width: the second quad (q = 1) runs from u = 0.5 to
        // 1, while its positions still span 0 to 1.
        const float u0 = mode == 1 ? 0.5f * float(q) : 0.0f;
        const float u1 = mode == 1 ? u0 + 0.5f : 1.0f;
        // Side by side, each half quad draws into its own eye only.
        if (mode == 1)
            device.SetStereoActiveEye(q + 1);
        device.ImmediateBegin(kPrimitiveQuads, passChannels);
        for (int32_t i = 0; i < 4; ++i)
            QuadVertex(device, xs[i], ys[i], xs[i] == 0.0f ? u0 : u1, rays[q][i], stereoArray ? &rays[1][i] : nullptr);
        device.ImmediateEnd();
    }
    // Ends the one-eye state of the loop, so that later draws are not confined to the second eye.
    if (mode == 1)
        device.SetStereoActiveEye(3);
}
