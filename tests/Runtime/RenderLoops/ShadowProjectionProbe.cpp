// Shadow map sizes and projections for an outside check. Reads requests
// from stdin, one a line, and answers each with lines of its own:
//
//   size <type> <custom> <shift> <pixelWidth> <pixelHeight> <sx> <sy> <memoryMB> <maxRT> <maxCube>
//       -> "size <side>" from the set-up's map size;
//   cascades <camX> <camY> <camZ> <camYaw> <fov> <aspect> <near> <far> <shadowDistance>
//            <lightYaw> <lightPitch> <cx> <cy> <cz> <ex> <ey> <ez> <mapSize>
//       -> a 4-cascade stable-fit directional light over the caster box
//          (centre, extent): "split <i> <distance>" for the five boundaries,
//          then "cascade <c> <sphere x y z> <radius> <snapped centre x y z>";
//   spot <x> <y> <z> <yaw> <pitch> <range> <spotAngle> <nearPlane> <reversed>
//       -> "spot" and the 16 elements of the world-to-shadow matrix, row by
//          row.
//
// Cameras and lights turn by yaw about y after pitch about x (degrees).
// Checked by shadow_projection_check.py.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "tests/Runtime/RenderLoops/ShadowFixture.h"

namespace
{
void AnswerSize(std::istringstream& in)
{
    int32_t type = 0, custom = 0, shift = 0, maxRT = 0, maxCube = 0;
    float pixelWidth = 0, pixelHeight = 0, sx = 0, sy = 0, memory = 0;
    in >> type >> custom >> shift >> pixelWidth >> pixelHeight >> sx >> sy >> memory >> maxRT >> maxCube;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.videoMemoryMB = memory;
    caps.maxRenderTextureSize = maxRT;
    caps.maxCubeMapSize = maxCube;
    ShadowCullingInput input;
    input.pixelWidth = pixelWidth;
    input.pixelHeight = pixelHeight;
    std::printf("size %d\n", CalculateShadowMapSize(input, type, Vector2f(sx, sy), shift, custom));
}

void AnswerCascades(std::istringstream& in)
{
    shadowtest::CameraSetup camera;
    float lightYaw = 0, lightPitch = 0;
    Vector3f centre, extent;
    int32_t mapSize = 0;
    in >> camera.position.x >> camera.position.y >> camera.position.z >> camera.yawDegrees >> camera.fieldOfView >>
        camera.aspect >> camera.nearClip >> camera.farClip >> camera.shadowDistance >> lightYaw >> lightPitch >>
        centre.x >> centre.y >> centre.z >> extent.x >> extent.y >> extent.z >> mapSize;
    LightRenderData* light =
        shadowtest::MakeLight(kLightDirectional, Vector3f(0, 0, 0), shadowtest::YawPitch(lightYaw, lightPitch));
    ShadowJobData* job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, light, MinMaxAABB());
    shadowtest::MakeCameraInput(camera, job->cullingInput);
    QualitySetting quality;
    quality.shadowCascades = 4;
    quality.shadowProjection = kShadowProjectionStableFit;
    InitShadowJobSettings(*job, quality, true);
    job->width = job->height = mapSize;
    shadowtest::TakeLightValues(*job);
    const AABB box(centre, extent);
    shadowtest::AddRange(*job, box);
    CalculateShadowProjections(*job);
    for (int32_t i = 0; i <= kMaxShadowCascades; ++i)
        std::printf("split %d %.9g\n", i, job->splitDistances[i]);
    const Vector3f forward = light->m_LocalToWorld.GetAxisZ();
    for (int32_t c = 0; c < kMaxShadowCascades; ++c)
    {
        const ShadowCascadeInfo& cascade = job->cascades[c];
        // The eye stands 1.2 half depths behind the snapped centre.
        const Vector3f snapped = cascade.lightToWorld.GetPosition() + forward * (cascade.farPlane / 2.3f * 1.2f);
        std::printf("cascade %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d\n", c, cascade.sphereCentre.x,
                    cascade.sphereCentre.y, cascade.sphereCentre.z, cascade.sphereRadius, snapped.x, snapped.y,
                    snapped.z, cascade.valid ? 1 : 0);
    }
    job->Release();
    ReleaseLightRenderData(light);
}

void AnswerSpot(std::istringstream& in)
{
    Vector3f position;
    float yaw = 0, pitch = 0, range = 0, angle = 0, nearPlane = 0;
    int32_t reversed = 0;
    in >> position.x >> position.y >> position.z >> yaw >> pitch >> range >> angle >> nearPlane >> reversed;
    LightRenderData* light = shadowtest::MakeLight(kLightSpot, position, shadowtest::YawPitch(yaw, pitch));
    light->m_Range = range;
    light->m_SpotAngle = angle;
    light->m_Shadows.nearPlane = nearPlane;
    light->UpdateDerivedData();
    ShadowJobData* job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, light, MinMaxAABB());
    job->reversedZ = reversed != 0;
    shadowtest::TakeLightValues(*job);
    const AABB box(position, Vector3f(1, 1, 1));
    shadowtest::AddRange(*job, box);
    CalculateShadowProjections(*job);
    std::printf("spot");
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            std::printf(" %.9g", job->worldToShadow[0].Get(r, c));
    std::printf("\n");
    job->Release();
    ReleaseLightRenderData(light);
}
} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line))
    {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "size")
            AnswerSize(in);
        else if (kind == "cascades")
            AnswerCascades(in);
        else if (kind == "spot")
            AnswerSpot(in);
        else if (!kind.empty())
        {
            std::fprintf(stderr, "error: unknown request \"%s\"\n", kind.c_str());
            return 1;
        }
    }
    return 0;
}
