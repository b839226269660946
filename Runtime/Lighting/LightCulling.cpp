/*
 * Gathers the active scene lights for one camera and turns them into visible-light entries.
 * FindVisibleLights sorts the global list into directional lights and spot or point candidates; a
 * candidate's index is the same in the light, sphere, shadow-flag, rectangle and eye-bit arrays.
 * The header must be filled before ScheduleLocalLightCulling, because its eye count sizes the
 * rectangles that the parallel blocks write. Once that fence has completed, BuildVisibleLightList
 * appends the surviving candidates after the directional entries. Each entry holds its own
 * reference on the light's record, so the job data can be destroyed while the entries live on.
 */
#include "Runtime/Lighting/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The weights add up to 1, so white gives 1 and the result scales with intensity; alpha plays no
// part.
float Luminance(const ColorRGBAf& color)
{
    return color.r * 0.30000001192092896f + color.g * 0.5899999737739563f + color.b * 0.10999999940395355f;
}

// The apex and the four far corners of a spot light's cone at its effective
// range.
void SpotConePoints(const LightRenderData& light, Vector3f points[5])
{
    CalculatePyramidPoints(light.GetEffectiveRange(), light.m_CotanHalfSpotAngle, light.m_LocalToWorld, points);
}

// Fills the fields that directional and local entries share. Each call takes one reference on the
// record, which whoever drops the entry must release.
void CopyCommonFields(const LightRenderData& light, VisibleLightEntry& entry)
{
    // The const is cast away because taking a reference changes the count inside the record; the
    // light's settings are not written.
    entry.lightData = AcquireLightRenderData(const_cast<LightRenderData*>(&light));
    entry.probeOcclusionLightIndex = light.m_BakingOutput.probeOcclusionLightIndex;
    entry.occlusionMaskChannel = light.m_BakingOutput.occlusionMaskChannel;
    entry.lightmappingMask = light.m_BakingOutput.lightmappingMask;
    entry.shadowedLightIndex = -1;
    entry.bakeMode = light.GetBakeMode();
    entry.cullingMask = light.m_CullingMask.m_Bits;
    entry.hasCookie = light.m_HasCookie ? 1 : 0;
    entry.renderMode = light.m_RenderMode;
    // Computed from the stored colour and intensity, not from m_FinalColor, as in the score of
    // FindMainLightIndex.
    entry.luminance = Luminance(light.m_Color) * light.m_Intensity;
}

// Runs on several threads at once. A block writes only the slots of its own candidates and its own
// two counters, which is why no lock is needed.
void CullLocalLightsJob(void* userData, unsigned block)
{
    LightCullingJobData& data = *static_cast<LightCullingJobData*>(userData);
    const BlockRange& range = data.ranges[block];
    CullLocalLightRange(data, range.startIndex, range.startIndex + range.rangeSize, int32_t(block));
    if (data.occlusionParams != nullptr)
        if (OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface())
        {
            OcclusionSphereCullingJob job;
            job.params = data.occlusionParams;
            job.spheres = data.spheres.data();
            job.sphereCount = int32_t(data.spheres.size());
            // A light that casts shadows is stopped by walls, so it also
            // takes the cluster flood; an unshadowed one shines through them
            // and only takes the depth-record test.
            job.flags = data.shadowFlags.size() == data.spheres.size() ? data.shadowFlags.data() : nullptr;
            job.entries = data.visible.data();
            OcclusionIndexRange lights;
            // The range indexes data.visible, not data.lights: the sphere test has packed this
            // block's survivors from startIndex on. A block starting at 64 with 5 survivors passes
            // 64 to 68. The count goes in as the number to test and is read back as the number
            // kept.
            lights.first = range.startIndex;
            lights.count = data.visibleCounts[block];
            occlusion->CullSpheresWithOcclusion(job, lights);
            // Only ever fewer lights, never other ones.
            data.visibleCounts[block] = std::clamp(lights.count, 0, data.visibleCounts[block]);
        }
}

// Closes the gaps between the blocks' results after all blocks are done. Copying forward in place
// works because a block never yields more indices than it has candidates, so the write position
// cannot overtake the read position. With blocks starting at 0 and 32 that kept 3 and 2 lights,
// slots 32 and 33 move to 3 and 4.
void CombineLocalLightCulling(void* userData)
{
    LightCullingJobData& data = *static_cast<LightCullingJobData*>(userData);
    int32_t visible = 0, offScreen = 0;
    for (int32_t block = 0; block < data.blockCount; ++block)
    {
        const int32_t start = data.ranges[block].startIndex;
        for (int32_t i = 0; i < data.visibleCounts[block]; ++i)
            data.visible[uint32_t(visible++)] = data.visible[uint32_t(start + i)];
        for (int32_t i = 0; i < data.offScreenCounts[block]; ++i)
        {
            data.offScreen[uint32_t(offScreen)] = data.offScreen[uint32_t(start + i)];
            // The counter advances only here, after the index above was stored, so an index and
            // its fade land in the same slot.
            data.offScreenFades[uint32_t(offScreen++)] = data.offScreenFades[uint32_t(start + i)];
        }
    }
    data.visibleCount = visible;
    data.offScreenCount = offScreen;
}

// Tells whether a light can touch the sphere in which shadows are visible, cheapest test first.
// With a light radius of 5, a shadow radius of 20 and centres 26 apart, 676 exceeds 625 and the
// light is rejected at once.
bool LightReachesShadowSphere(const LightCullingHeader& header, const Vector4f& sphere, const AABB& bounds)
{
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const Vector3f toShadow = centre - header.shadowSphereCentre;
    const float reach = sphere.w + header.shadowSphereRadius;
    if (Dot(toShadow, toShadow) > reach * reach)
        return false;
    // A box whose centre lies inside the shadow sphere certainly overlaps it, which saves the full
    // box test below. For a spot light the box follows the cone, so that test can reject lights
    // whose bounding sphere passed.
    const Vector3f boundsToShadow = bounds.m_Center - header.shadowSphereCentre;
    if (Dot(boundsToShadow, boundsToShadow) <= header.shadowSphereRadiusSquared)
        return true;
    return IntersectSphereAABB(bounds, Sphere(header.shadowSphereCentre, header.shadowSphereRadius));
}
} // namespace

// The label here must stay the same as the one DestroyLightCullingJobData frees with.
LightCullingJobData* CreateLightCullingJobData()
{
    return ORVEX_NEW_ALIGNED(LightCullingJobData, kMemTempJobAlloc, 16);
}

// Call it only when the culling jobs have finished, since they work directly on this data. Null is
// accepted. The directional lights are plain pointers without a reference, so nothing is released
// for them.
void DestroyLightCullingJobData(LightCullingJobData* data)
{
    if (data == nullptr)
        return;
    // Entries added by callbacks own a reference each. BuildVisibleLightList takes a further one
    // for its copies, so releasing these does not affect the finished list.
    for (dynamic_array<VisibleLightEntry>* list : {&data->extra.spot, &data->extra.point})
        for (VisibleLightEntry& entry : *list)
            ReleaseLightRenderData(entry.lightData);
    for (LightRenderData* light : data->lights)
        ReleaseLightRenderData(light);
    ORVEX_DELETE(data, kMemTempJobAlloc);
}

// Appends to the arrays without clearing them. It reads the Light objects themselves, so it
// belongs on the main thread; the jobs afterwards see only the referenced records.
void FindVisibleLights(LightCullingJobData& data, uint32_t cameraCullingMask)
{
    LightManager& manager = GetLightManager();
    for (const LightListNode* node = manager.First(); node != manager.End(); node = node->next)
    {
        Light* light = node->light;
        const LightRenderData& d = light->GetLightData();
        // Area lights never become candidates, so the code further down deals with spot, point and
        // directional lights only.
        if (d.m_Type == kLightArea || !d.IsRealtimeActive(cameraCullingMask))
            continue;
        switch (d.m_Type)
        {
        case kLightSpot:
        case kLightPoint:
        {
            float radius = d.GetEffectiveRange();
            // The sphere is centred on the apex, so it must reach the rim of the cone's base,
            // which is farther away than the range. A range of 10 with a half angle of 30 degrees
            // gives 10 × 1.155, about 11.5.
            if (d.m_Type == kLightSpot)
                radius *= d.m_InvCosHalfSpotAngle;
            const Vector3f position = d.GetWorldPosition();
            // The reference freezes the settings for the jobs: a later change to the Light goes to
            // a private copy. This push and the two below must stay together, or the shared index
            // breaks.
            data.lights.push_back(AcquireLightRenderData(light->GetSharedLightData()));
            data.spheres.push_back(Vector4f(position.x, position.y, position.z, radius));
            data.shadowFlags.push_back(d.m_Shadows.type != 0 ? 1 : 0);
            break;
        }
        case kLightDirectional:
            data.directional.push_back(light);
            break;
        default:
            ORVEX_REPORT(kLogModeError, light->GetInstanceID(), "Unsupported light type");
            break;
        }
    }
}

// Returns the index of the strongest light, or -1 when there is none or all are marked not
// important. Starting from -1 lets a black light with score 0 still be chosen, and the strict
// comparison keeps the earlier light on a tie.
int32_t FindMainLightIndex(Light* const* lights, int32_t count)
{
    int32_t best = -1;
    float bestScore = -1.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const LightRenderData& d = lights[i]->GetLightData();
        if (d.m_RenderMode == kLightRenderModeNotImportant)
            continue;
        float score = Luminance(d.m_Color) * d.m_Intensity;
        // Shadows outweigh brightness up to a factor of 16: a white shadowed light of intensity 1
        // scores 16 and beats an unshadowed one of intensity 10.
        if (d.m_Shadows.type != 0)
            score *= 16.0f;
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// A directional light has no place or extent, so position, range, bounding sphere and the near and
// far plane flags are not set here.
void SetupDirectionalVisibleLight(const Light& light, VisibleLightEntry& entry)
{
    const LightRenderData& d = light.GetLightData();
    CopyCommonFields(d, entry);
    entry.castsVisibleShadows = 1;
    entry.onScreen = 1;
    const float infinity = std::numeric_limits<float>::infinity();
    // The infinite extent keeps the light from being limited to a region, and the rectangles below
    // cover the full view of both eyes as x, y, width and height.
    entry.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(infinity, infinity, infinity));
    entry.screenRects[0] = entry.screenRects[1] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    entry.cookieTexture.Init(d.m_Cookie.Resolve(), true);
    entry.lightType = kLightDirectional;
    entry.offScreen = 0;
    entry.fade = 1.0f;
}

// Puts the main light first and the others after it in list order. The entry list must be empty on
// the call, because directionalCount is taken from its final size.
void AddDirectionalLights(Light* const* lights, int32_t count, VisibleLights& visible)
{
    visible.anyDirectionalShadows = false;
    visible.anyDirectionalFlag8 = false;
    const int32_t main = FindMainLightIndex(lights, count);
    visible.hasMainLight = main >= 0;
    if (main >= 0)
    {
        VisibleLightEntry& entry = visible.entries.emplace_back();
        SetupDirectionalVisibleLight(*lights[main], entry);
        visible.anyDirectionalFlag8 = (entry.lightmappingMask & kLightmappingShadowMask) != 0;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        // Checked before the main light is skipped, so its shadows count towards the flag too.
        if (lights[i]->GetLightData().m_Shadows.type != 0)
            visible.anyDirectionalShadows = true;
        if (i == main)
            continue;
        VisibleLightEntry& entry = visible.entries.emplace_back();
        SetupDirectionalVisibleLight(*lights[i], entry);
        visible.anyDirectionalFlag8 |= (entry.lightmappingMask & kLightmappingShadowMask) != 0;
    }
    visible.directionalCount = int32_t(visible.entries.size());
}

void SetupLightCullingHeader(const CullingSceneParams& params, const ShadowCullingInput& input,
                             LightCullingJobData& data)
{
    LightCullingHeader& header = data.header;
    const Vector3f forward = input.viewDirection;
    header.cameraForward = forward;
    header.cameraPosition = input.position;
    // With this offset, the distance of a point to the plane is its depth in front of the camera.
    // For a camera at z 5 looking along +z, a point at z 12 has depth 7.
    header.viewPlane = Plane(forward, -Dot(forward, header.cameraPosition));
    header.nearDistance = input.nearClip;
    header.farDistance = input.farClip;
    header.shadowDistance = input.shadowDistance;
    header.shadowDistanceAboveNear = input.shadowDistance > input.nearClip;
    header.cullingMask = input.cullingMask;
    // The count is limited to what the header can hold; planes beyond the limit are ignored.
    header.cullingPlaneCount = std::clamp(params.cullingPlaneCount, 0, kMaxCullingPlanes);
    for (int32_t i = 0; i < header.cullingPlaneCount; ++i)
        header.cullingPlanes[i] = params.cullingPlanes[i];
    // Without stereo only matrix 0 is written, so readers must loop up to eyeCount.
    header.eyeCount = input.stereo ? 2 : 1;
    if (input.stereo)
    {
        header.eyeWorldToClip[0] = input.eyeWorldToClip[0];
        header.eyeWorldToClip[1] = input.eyeWorldToClip[1];
    }
    else
        header.eyeWorldToClip[0] = input.worldToClip;
    header.shadowSphereCentre = input.sphereCentre;
    header.shadowSphereRadius = input.sphereRadius;
    header.shadowSphereRadiusSquared = input.sphereRadiusSquared;
    header.shadowSphereValid = input.sphereValid;
}

// Lets registered callbacks add their own spot and point entries to data.extra, once per type. It
// has to run before BuildVisibleLightList, which copies them. An added entry must bring a
// reference on its record, because DestroyLightCullingJobData releases one for each.
void InvokeLightCullingCallbacks(LightCullingJobData& data, CullResults& results)
{
    CallbackArray<void*, void*, void*>& callbacks = GetGlobalCallbacks().addVisibleLights;
    if (callbacks.GetCount() == 0)
        return;
    int32_t counters[2] = {0, 0};
    const int32_t types[2] = {kLightSpot, kLightPoint};
    for (int32_t i = 0; i < 2; ++i)
    {
        LightCullingPassValues values{&data.extra, &counters[i], types[i]};
        callbacks.Invoke(&data, &results, &values);
    }
}

// Sizes the arrays up front, since the blocks write into them in parallel and must not resize
// them. The job data has to stay alive until the fence completes. With no candidates nothing is
// scheduled and the fence is left as it was.
void ScheduleLocalLightCulling(JobFence& fence, const JobFence& dependency, LightCullingJobData& data)
{
    const int32_t count = int32_t(data.lights.size());
    if (count == 0)
        return;
    const int32_t eyes = data.header.eyeCount;
    // One rectangle per candidate and eye, so candidate i starts at i × eyes; in stereo, candidate
    // 3 uses slots 6 and 7.
    data.screenRects.resize_with_value(uint32_t(count * eyes), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    data.eyeBits.resize_initialized(uint32_t(count));
    // The three index and fade arrays may stay uninitialized because only the slots counted by
    // each block are read later.
    data.visible.resize_uninitialized(uint32_t(count));
    data.offScreen.resize_uninitialized(uint32_t(count));
    data.offScreenFades.resize_uninitialized(uint32_t(count));
    data.blockCount = ConfigureBlockRanges(data.ranges, count, kMinimumLightsPerCullingJob);
    ScheduleJobForEachDepends(fence, &CullLocalLightsJob, &data, data.blockCount, dependency,
                              &CombineLocalLightCulling);
}

void CullLocalLightRange(LightCullingJobData& data, int32_t first, int32_t end, int32_t block)
{
    const LightCullingHeader& header = data.header;
    const int32_t eyes = header.eyeCount;
    int32_t* visible = data.visible.data() + first;
    int32_t* offScreen = data.offScreen.data() + first;
    float* fades = data.offScreenFades.data() + first;
    int32_t visibleCount = 0, offScreenCount = 0;
    for (int32_t i = first; i < end; ++i)
    {
        data.eyeBits[uint32_t(i)] = 0;
        const Vector4f& sphere = data.spheres[uint32_t(i)];
        const float r = sphere.w;
        const float d = CalculatePointOutsideDistance(Vector3f(sphere.x, sphere.y, sphere.z), header.cullingPlanes,
                                                      header.cullingPlaneCount);
        // Compares the radius with how far the centre lies outside the culling planes. For radius
        // 4, distance 3 is visible, distance 5 goes to the off-screen list, and distance 8 is
        // dropped.
        if (r > d)
        {
            visible[visibleCount++] = i;
            data.eyeBits[uint32_t(i)] =
                ComputeLightScreenRects(header, *data.lights[uint32_t(i)], data.screenRects.data() + i * eyes);
        }
        else if (2.0f * r > d)
        {
            offScreen[offScreenCount] = i;
            // Falls from 1 where the sphere just touches the volume to 0 one radius farther out:
            // radius 4 at distance 5 gives 1 − 1/4 = 0.75. A radius of 0 cannot reach this
            // division, since both conditions would need a negative distance and the first one
            // takes that case.
            fades[offScreenCount++] = 1.0f - (d - r) / r;
        }
    }
    data.visibleCounts[block] = visibleCount;
    data.offScreenCounts[block] = offScreenCount;
}

// Projects the light's hull for each eye and returns one bit per eye with a usable rectangle: 1
// for the first, 2 for the second, 3 for both, 0 for none.
int32_t ComputeLightScreenRects(const LightCullingHeader& header, const LightRenderData& light, Vector4f* rects)
{
    // The hull: a spot light's cone as its far quadrilateral and four side
    // triangles, a point light's cube of half size range as six faces.
    Vector3f points[24];
    // The cube is the larger case, with 6 faces of 4 points filling all 24 slots; a spot light
    // needs 4 + 4 × 3 = 16 points in 5 polygons.
    uint8_t counts[6];
    int32_t polygons = 0;
    const float range = light.GetEffectiveRange();
    if (light.m_Type == kLightSpot)
    {
        Vector3f cone[5];
        SpotConePoints(light, cone);
        int32_t p = 0;
        for (int32_t i = 1; i <= 4; ++i)
            points[p++] = cone[i];
        counts[polygons++] = 4;
        for (int32_t i = 1; i <= 4; ++i)
        {
            points[p++] = cone[0];
            points[p++] = cone[i];
            // The last side wraps back to corner 1, giving the triangles 0-1-2, 0-2-3, 0-3-4 and
            // 0-4-1.
            points[p++] = cone[i == 4 ? 1 : i + 1];
            counts[polygons++] = 3;
        }
    }
    else
    {
        // Each row walks around the edge of a face: neighbouring numbers differ in one bit,
        // meaning one axis. The table therefore depends on the corner order of GetCornerPoints.
        static const uint8_t kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        Vector3f corners[8];
        AABB(light.GetWorldPosition(), Vector3f(range, range, range)).GetCornerPoints(corners);
        int32_t p = 0;
        for (const auto& face : kFaces)
        {
            for (uint8_t corner : face)
                points[p++] = corners[corner];
            counts[polygons++] = 4;
        }
    }

    const Vector3f& forward = header.cameraForward;
    Plane nearPlane(forward, -Dot(forward, header.cameraPosition + forward * header.nearDistance));
    // Lowering d moves the plane slightly forward, by an amount that grows with the size of the
    // numbers involved, as rounding errors do. With a range of 10 and an offset of 90 the shift is
    // 0.01.
    nearPlane.d -= (range + std::fabs(nearPlane.d)) * 0.00009999999747378752f;

    int32_t bits = 0;
    for (int32_t eye = 0; eye < header.eyeCount; ++eye)
    {
        MinMaxAABB bounds;
        CalculateProjectedPolygonBounds(points, counts, polygons, nearPlane, header.eyeWorldToClip[eye], bounds);
        // A hull that leaves no area for this eye gets a zero rectangle and no bit.
        if (bounds.m_Min.x < bounds.m_Max.x && bounds.m_Min.y < bounds.m_Max.y)
        {
            // Maps clip coordinates from -1..1 to 0..1, stored as corner and size: x from -0.5 to
            // 0.5 becomes start 0.25 and width 0.5.
            rects[eye] = Vector4f((bounds.m_Min.x + 1.0f) * 0.5f, (bounds.m_Min.y + 1.0f) * 0.5f,
                                  (bounds.m_Max.x - bounds.m_Min.x) * 0.5f, (bounds.m_Max.y - bounds.m_Min.y) * 0.5f);
            bits |= 1 << eye;
        }
        else
            rects[eye] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return bits;
}

// Fills an entry for one spot or point light. The second rectangle is read only in stereo, and the
// fade is passed through unchanged.
void SetupLocalVisibleLight(const LightCullingHeader& header, const LightRenderData& light, const Vector4f& sphere,
                            const Vector4f* rects, bool stereo, bool onScreen, float fade, VisibleLightEntry& entry)
{
    CopyCommonFields(light, entry);
    entry.onScreen = onScreen ? 1 : 0;
    entry.offScreen = onScreen ? 0 : 1;
    entry.fade = fade;
    entry.stereo = stereo ? 1 : 0;
    entry.screenRects[0] = rects[0];
    if (stereo)
        entry.screenRects[1] = rects[1];
    entry.cookieTexture = light.m_CookieTextureInfo;
    entry.lightType = light.m_Type;
    entry.boundingSphere = sphere;
    entry.position = light.GetWorldPosition();
    entry.range = light.GetEffectiveRange();

    // The near distance is enlarged and the far distance reduced by 0.1 percent, so lights that
    // barely miss a plane are still flagged as crossing it.
    const float nearDistance = float(double(header.nearDistance) * 1.0010000467300415);
    const float farDistance = float(double(header.farDistance) * 0.9990000128746033);
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float c = header.viewPlane.GetDistanceToPoint(centre);
    const float r = sphere.w;
    float nearest;
    if (light.m_Type == kLightPoint)
    {
        entry.bounds = AABB(centre, Vector3f(r, r, r));
        // The radius is widened by 1.27 for the plane tests only. With depth 12.5, radius 10 and a
        // near distance of 0.3, 12.5 − 12.7 is below 0.3 and the flag is set, although the sphere
        // itself starts at 2.5.
        entry.intersectsNearPlane = double(c) - 1.2699999809265137 * double(r) <= double(nearDistance) ? 1 : 0;
        entry.intersectsFarPlane = double(c) + 1.2699999809265137 * double(r) >= double(farDistance) ? 1 : 0;
        nearest = c - r;
    }
    else
    {
        Vector3f cone[5];
        SpotConePoints(light, cone);
        MinMaxAABB box;
        float dmin = std::numeric_limits<float>::infinity(), dmax = -dmin;
        for (const Vector3f& point : cone)
        {
            const float distance = header.viewPlane.GetDistanceToPoint(point);
            dmin = std::min(dmin, distance);
            dmax = std::max(dmax, distance);
            box.Encapsulate(point);
        }
        entry.intersectsNearPlane = nearDistance >= dmin ? 1 : 0;
        entry.intersectsFarPlane = dmax >= farDistance ? 1 : 0;
        // Both values are lower limits for the light's depth, so the larger is the tighter one. A
        // spot light at depth 20 facing away from the camera, with radius 11.5, gives 8.5 from the
        // sphere but 20 from the cone.
        nearest = std::max(c - r, dmin);
        if (nearest > header.farDistance)
        {
            // The entry keeps its place and is still counted in its group; only its on-screen flag
            // and rectangles are cleared.
            entry.onScreen = 0;
            entry.screenRects[0] = entry.screenRects[1] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        entry.bounds = AABB(box.GetCenter(), box.GetExtent());
    }

    // Decides by distance and reach alone; whether the light has shadows switched on is not
    // considered here.
    bool shadows = nearest < header.shadowDistance && header.shadowDistanceAboveNear;
    if (shadows && header.shadowSphereValid)
        shadows = LightReachesShadowSphere(header, sphere, entry.bounds);
    entry.castsVisibleShadows = shadows ? 1 : 0;
}

// Needs the finished culling results. Appends four groups in fixed order: on-screen spots,
// on-screen points, off-screen spots, off-screen points. The counts stored for each group let a
// reader find where the next one begins, so the order and the counts must change together.
void BuildVisibleLightList(CullResults& results, LightCullingJobData& data)
{
    VisibleLights& visible = results.visibleLights;
    visible.anyLocalFlag8 = false;
    const LightCullingHeader& header = data.header;
    const int32_t eyes = header.eyeCount;
    const bool stereo = eyes == 2;
    // Candidates with no rectangle on any eye join the off-screen part with
    // fade 1, after the culled off-screen candidates of their type.
    dynamic_array<int32_t> collapsed(kMemTempJobAlloc);
    // The three tables below use the same index t as this one, spot first and point second.
    const int32_t types[2] = {kLightSpot, kLightPoint};
    dynamic_array<VisibleLightEntry>* extras[2] = {&data.extra.spot, &data.extra.point};
    int32_t* onScreenCounts[2] = {&visible.spotCount, &visible.pointCount};
    int32_t* offScreenCounts[2] = {&visible.offScreenSpotCount, &visible.offScreenPointCount};
    for (int32_t t = 0; t < 2; ++t)
    {
        int32_t count = 0;
        for (int32_t v = 0; v < data.visibleCount; ++v)
        {
            const int32_t i = data.visible[uint32_t(v)];
            const LightRenderData& light = *data.lights[uint32_t(i)];
            if (light.m_Type != types[t])
                continue;
            if (data.eyeBits[uint32_t(i)] == 0)
            {
                // Holds both types at this stage; addOffScreen picks out the matching ones in the
                // second pass.
                collapsed.push_back(i);
                continue;
            }
            VisibleLightEntry& entry = visible.entries.emplace_back();
            SetupLocalVisibleLight(header, light, data.spheres[uint32_t(i)], data.screenRects.data() + i * eyes,
                                   stereo, true, 1.0f, entry);
            visible.anyLocalFlag8 |= (entry.lightmappingMask & kLightmappingShadowMask) != 0;
            ++count;
        }
        for (const VisibleLightEntry& extra : *extras[t])
        {
            VisibleLightEntry& entry = visible.entries.emplace_back(extra);
            // The copied entry points to the same record, so it needs a reference of its own
            // besides the one the original gives up later.
            AcquireLightRenderData(entry.lightData);
            ++count;
        }
        *onScreenCounts[t] = count;
    }
    const Vector4f zeroRects[2] = {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)};
    for (int32_t t = 0; t < 2; ++t)
    {
        int32_t count = 0;
        const auto addOffScreen = [&](int32_t i, float fade)
        {
            const LightRenderData& light = *data.lights[uint32_t(i)];
            if (light.m_Type != types[t])
                return;
            VisibleLightEntry& entry = visible.entries.emplace_back();
            SetupLocalVisibleLight(header, light, data.spheres[uint32_t(i)], zeroRects, stereo, false, fade, entry);
            ++count;
        };
        for (int32_t o = 0; o < data.offScreenCount; ++o)
            addOffScreen(data.offScreen[uint32_t(o)], data.offScreenFades[uint32_t(o)]);
        for (int32_t i : collapsed)
            addOffScreen(i, 1.0f);
        *offScreenCounts[t] = count;
    }
}

// Returns a pointer that carries no ownership, or null when no directional light qualifies; lights
// marked not important are passed over by the scoring as well.
Light* FindMainDirectionalLight(bool onlyRealtime)
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    LightManager& manager = GetLightManager();
    for (const LightListNode* node = manager.First(); node != manager.End(); node = node->next)
    {
        const LightRenderData& d = node->light->GetLightData();
        if (d.m_Type != kLightDirectional)
            continue;
        if (onlyRealtime)
        {
            const int32_t mask = d.GetLightmappingMask();
            // Excludes a light with the baked bit but not the realtime bit: a mask of 2 is left
            // out, while 3 and 4 stay in.
            const bool bakedOnly = (mask & kLightmappingRealtime) == 0 && (mask & kLightmappingBaked) != 0;
            if (bakedOnly || d.m_CullingMask.m_Bits == 0 || d.m_Intensity < 0.001f)
                continue;
        }
        lights.push_back(node->light);
    }
    const int32_t index = FindMainLightIndex(lights.data(), int32_t(lights.size()));
    return index >= 0 ? lights[uint32_t(index)] : nullptr;
}

// A chosen sun wins without further checks. The fallback passes false, so baked or very dim
// directional lights can also become the sun.
Light* ResolveSunLight(Light* chosenSun)
{
    return chosenSun != nullptr ? chosenSun : FindMainDirectionalLight(false);
}
