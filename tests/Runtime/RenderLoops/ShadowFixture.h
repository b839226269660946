#pragma once

// Small builders for shadow records without a scene: a perspective camera's
// shadow input, a light's render data and a job over them with caster
// ranges given directly (no caster queue); and the view and projection a
// shadow map was drawn from, read off the recording device's log.

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/RenderLoops/ShadowProjections.h"

namespace shadowtest
{
struct CameraSetup
{
    Vector3f position{1.0f, 2.0f, -10.0f};
    float yawDegrees = 20.0f;
    float fieldOfView = 60.0f;
    float aspect = 16.0f / 9.0f;
    float nearClip = 0.3f;
    float farClip = 100.0f;
    float shadowDistance = 40.0f;
    float pixelWidth = 1920.0f;
    float pixelHeight = 1080.0f;
};

// The rotation about y by yaw applied after the one about x by pitch.
inline Quaternionf YawPitch(float yawDegrees, float pitchDegrees)
{
    const float halfYaw = yawDegrees * 3.14159265358979f / 360.0f;
    const float halfPitch = pitchDegrees * 3.14159265358979f / 360.0f;
    const Quaternionf yaw(0.0f, std::sin(halfYaw), 0.0f, std::cos(halfYaw));
    const Quaternionf pitch(std::sin(halfPitch), 0.0f, 0.0f, std::cos(halfPitch));
    return yaw * pitch;
}

inline void MakeCameraInput(const CameraSetup& setup, ShadowCullingInput& input)
{
    input.cameraToWorld.SetTR(setup.position, YawPitch(setup.yawDegrees, 0.0f));
    Matrix4x4f worldToCamera;
    InvertMatrix4x4Full(input.cameraToWorld, worldToCamera);
    input.projection.SetPerspective(setup.fieldOfView, setup.aspect, setup.nearClip, setup.farClip);
    MultiplyMatrices4x4(&input.projection, &worldToCamera, &input.worldToClip);
    InvertMatrix4x4Full(input.worldToClip, input.shadowClipToWorld);
    ExtractProjectionPlanes(input.worldToClip, input.cameraPlanes);
    Matrix4x4f shadowProjection, shadowWorldToClip;
    shadowProjection.SetPerspective(setup.fieldOfView, setup.aspect, setup.nearClip, setup.shadowDistance);
    MultiplyMatrices4x4(&shadowProjection, &worldToCamera, &shadowWorldToClip);
    ExtractProjectionPlanes(shadowWorldToClip, input.shadowPlanes);
    input.position = setup.position;
    input.orthographic = false;
    input.fieldOfView = setup.fieldOfView;
    input.nearClip = input.projectionNear = setup.nearClip;
    input.farClip = input.projectionFar = setup.farClip;
    input.shadowDistance = setup.shadowDistance;
    input.pixelWidth = setup.pixelWidth;
    input.pixelHeight = setup.pixelHeight;
}

// One reference, released by the caller (ReleaseLightRenderData).
inline LightRenderData* MakeLight(int32_t type, const Vector3f& position, const Quaternionf& rotation)
{
    LightRenderData* light = ORVEX_NEW(LightRenderData, kMemRenderer, kMemRenderer);
    light->m_Type = type;
    light->m_LocalToWorld.SetTR(position, rotation);
    light->m_WorldToLocal.SetTRInverse(position, rotation);
    return light;
}

// A caster range over `box` (no entries); the box must outlive the job.
inline void AddRange(ShadowJobData& job, const AABB& box)
{
    job.ranges.push_back(ShadowCasterRange{&box, int32_t(job.ranges.size()), 1u, 0, 0});
    job.casterBounds.Encapsulate(box.GetMin());
    job.casterBounds.Encapsulate(box.GetMax());
}

// The job's light values, as the job function takes them from the light.
inline void TakeLightValues(ShadowJobData& job)
{
    const LightRenderData& light = *job.light;
    job.lightPosition = light.m_LocalToWorld.GetPosition();
    job.lightDirection = light.m_LocalToWorld.GetAxisZ();
    job.range = light.m_Range;
    job.lightType = light.m_Type;
    job.lightNearPlane = light.m_Shadows.nearPlane;
}
// The device's last view and projection lines ("SetViewMatrix(tx=..)",
// "SetProjectionMatrix(m0=..)") before the first shadow map is cleared (the
// map's whole clear, flags 7): what the shadow pass starts from. Empty when
// the log has no such line.
struct MatricesAtMapClear
{
    std::string view, projection;
};
inline MatricesAtMapClear FindMatricesAtMapClear(const std::vector<std::string>& log)
{
    MatricesAtMapClear found;
    for (const std::string& line : log)
    {
        if (line.rfind("Clear(flags=7", 0) == 0)
            return found;
        if (line.rfind("SetViewMatrix(", 0) == 0)
            found.view = line;
        else if (line.rfind("SetProjectionMatrix(", 0) == 0)
            found.projection = line;
    }
    return MatricesAtMapClear{};
}
} // namespace shadowtest
