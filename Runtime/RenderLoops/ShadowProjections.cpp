/*
 * Fills one light's shadow record: it gathers the drawables that cast shadows, fits the matrices
 * for the light's type and, for a directional light, marks the cascades each caster can touch.
 * CullShadowCastersJob drives it, copying the light's values first, then collecting casters, then
 * computing projections. That order is needed because the collection reads the light type and
 * produces the bounds and ranges that the projections start from. All state lives in the
 * ShadowJobData passed through each step. Its ranges and entries point into the nodes of its own
 * caster queue, so the queue must stay unchanged while they are in use.
 */
#include "Runtime/RenderLoops/ShadowProjections.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{

// x, y and z from [-1, 1] to [0, 1].
Matrix4x4f ClipToTextureBias()
{
    Matrix4x4f bias;
    for (int32_t i = 0; i < 3; ++i)
    {
        // Maps -1 to 0, 0 to 0.5 and 1 to 1. The offset sits in the column multiplied by w, so the
        // mapping also holds after the perspective divide of a spot light.
        bias.Get(i, i) = 0.5f;
        bias.Get(i, 3) = 0.5f;
    }
    return bias;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

// Negating row 2 of a projection flips the sign of clip z. After the texture bias the near plane
// then lands on 1 and the far plane on 0. The matrix is taken by value, so the caller's projection
// keeps its ordinary depth direction.
Matrix4x4f WithNegatedRow(Matrix4x4f m, int32_t row)
{
    for (int32_t c = 0; c < 4; ++c)
        m.Get(row, c) = -m.Get(row, c);
    return m;
}

// Gives a cascade that could not be fitted a defined frame and projection. The cleared flag is
// what makes the caster culling and the tile placement pass over it.
void SetFallbackCascade(ShadowCascadeInfo& cascade)
{
    cascade.lightToWorld.SetIdentity();
    cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    cascade.valid = false;
}

// A light value that sizes a projection, or `fallback` when it is not a
// positive finite number.
float PositiveOr(float value, float fallback)
{
    return std::isfinite(value) && value > 0.0f ? value : fallback;
}

void SetupPointLightFaces(ShadowJobData& job)
{
    const float range = PositiveOr(job.range, 1.0f);
    // The near plane is raised to the limit for the range but not capped from above, so the far
    // plane has to follow it. With range 10 and near plane 20, the far plane becomes max(10.1,
    // 20.2) = 20.2, which keeps the depth interval positive.
    const float nearPlane = std::max(PositiveOr(job.lightNearPlane, 0.0f), CalculateShadowNearPlaneLimit(range));
    float farPlane = PositiveOr(job.light->GetEffectiveRange(), range) * 1.01f;
    farPlane = std::max(farPlane, nearPlane * 1.01f);
    Matrix4x4f translate;
    translate.SetTranslate(-job.lightPosition);
    for (int32_t f = 0; f < 6; ++f)
    {
        const Matrix4x4f rotation = GetCubeFaceViewRotation(f);
        job.faceView[f] = Multiply(rotation, translate);
        job.faceDirection[f] = -Vector3f(rotation.Get(2, 0), rotation.Get(2, 1), rotation.Get(2, 2));
        job.faceProjection[f].SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
    }
}

void SetupSpotLight(ShadowJobData& job)
{
    // The light looks along its local +z, while the projection expects the view to look along -z,
    // so z is mirrored after the world-to-local transform.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    job.spotView = Multiply(flip, job.light->m_WorldToLocal);
    const float farPlane = PositiveOr(job.range, 1.0f);
    // Here the far plane is fixed by the range and the near plane gives way: range 10 with near
    // plane 20 yields 9.9.
    const float nearPlane = std::min(
        std::max(PositiveOr(job.lightNearPlane, 0.0f), CalculateShadowNearPlaneLimit(farPlane)), farPlane * 0.99f);
    job.spotProjection.SetPerspectiveCotan(PositiveOr(job.light->m_CotanHalfSpotAngle, 1.0f), nearPlane, farPlane);
    const Matrix4x4f projection = job.reversedZ ? WithNegatedRow(job.spotProjection, 2) : job.spotProjection;
    job.worldToShadow[0] = Multiply(ClipToTextureBias(), Multiply(projection, job.spotView));
}

void SetupDirectionalCascades(ShadowJobData& job)
{
    const int32_t count = job.cascadeCount;
    // Two cascades sit side by side and four form a 2 x 2 grid. A 2048 x 2048 map thus has tiles
    // of 1024 x 2048 or 1024 x 1024.
    job.tilesX = count == 2 || count == 4 ? 2 : 1;
    job.tilesY = count == 4 ? 2 : 1;
    job.tileWidth = job.width / job.tilesX;
    job.tileHeight = job.height / job.tilesY;
    // The fit divides by the tile size to get world units per texel, so a tile that rounds down to
    // 0 is passed on as 1.
    const int32_t tileWidth = std::max(job.tileWidth, 1);
    const int32_t tileHeight = std::max(job.tileHeight, 1);
    job.cascadeCounter = 0;
    for (int32_t y = 0; y < job.tilesY; ++y)
        for (int32_t x = 0; x < job.tilesX; ++x)
        {
            const int32_t c = job.cascadeCounter;
            ShadowCascadeInfo& cascade = job.cascades[c];
            cascade.lightToWorld.SetIdentity();
            cascade.sphereCentre = Vector3f(0.0f, 0.0f, 0.0f);
            // The close fit does not write a sphere, so it keeps this radius and its stored square
            // is about 1e18, large enough to hold any point at a practical distance.
            cascade.sphereRadius = -1e9f;
            cascade.valid =
                CalculateDirectionalShadowCascades(job, c, tileWidth, tileHeight, job.casterBounds, cascade);
            const Vector3f& centre = cascade.sphereCentre;
            job.cascadeSpheres[c] = Vector4f(centre.x, centre.y, centre.z, cascade.sphereRadius * cascade.sphereRadius);
            ++job.cascadeCounter;
        }
    // Runs after the whole first loop because it reads the validity, sphere and split distances of
    // the fitted cascades.
    CullCastersByCascades(job);
    for (int32_t y = 0; y < job.tilesY; ++y)
        for (int32_t x = 0; x < job.tilesX; ++x)
        {
            const ShadowCascadeInfo& cascade = job.cascades[y * job.tilesX + x];
            if (!cascade.valid)
                continue;
            // Squeezes the cascade's 0 to 1 coordinates into its tile. Cascade 3 of four has x = 1
            // and y = 1, so both axes are scaled by 0.5 and moved by 0.5, covering 0.5 to 1.
            // Invalid cascades keep the cleared matrix set by CalculateShadowProjections.
            Matrix4x4f tile;
            tile.SetScale(Vector3f(1.0f / float(job.tilesX), 1.0f / float(job.tilesY), 1.0f));
            tile.Get(0, 3) = float(x) / float(job.tilesX);
            tile.Get(1, 3) = float(y) / float(job.tilesY);
            job.worldToShadow[y * job.tilesX + x] = Multiply(tile, cascade.worldToShadow);
        }
}
} // namespace

ShadowJobData::ShadowJobData(LightRenderData* lightData, const MinMaxAABB& receivers)
    : light(AcquireLightRenderData(lightData)), receiverBounds(receivers)
{
    for (Matrix4x4f& m : worldToShadow)
        m.SetZero();
}

ShadowJobData::~ShadowJobData()
{
    casterQueue.Clear();
    ReleaseLightRenderData(light);
}

void ShadowJobData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by earlier owners visible before the destructor runs.
    // The record must have been allocated under the same memory label.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemTempJobAlloc);
}

Matrix4x4f GetCubeFaceViewRotation(int32_t face)
{
    // Each row is a view axis in world space. For face 0 the world point (5, 0, 0) becomes (0, 0,
    // -5), straight ahead for a view that looks along -z.
    static const float kFaceRows[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    Matrix4x4f rotation;
    rotation.SetIdentity();
    if (face < 0 || face > 5)
        return rotation;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            rotation.Get(r, c) = kFaceRows[face][r][c];
    return rotation;
}

float CalculateShadowNearPlaneLimit(float range)
{
    // A range of 5 gives 0.05; from a range of 10 upward the limit stays at 0.1.
    return std::min(range * 0.01f, 0.1f);
}

void CollectShadowCasters(ShadowJobData& job)
{
    const ShadowCullingInput& input = job.cullingInput;
    const ShaderReplacement replacement{input.replacementShader, input.replacementTag};
    const bool directional = job.lightType == kLightDirectional;
    MinMaxAABB outsideBounds;
    const RenderNode* nodes = job.casterQueue.GetNodes();
    const int32_t nodeCount = job.casterQueue.GetNodeCount();
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        const RenderNode& node = nodes[i];
        const AABB& bounds = node.sceneRecord.worldBounds;
        // Only directional lights separate casters in the camera's view from the others. For other
        // light types every caster goes to the outside bounds.
        const bool inView = directional && IntersectAABBFrustum(bounds, input.cameraPlanes);
        const int32_t first = int32_t(job.entries.size());
        const int32_t batchCount = node.sceneRecord.staticBatchSubMeshCount;
        for (int32_t k = 0; k < node.materialCount; ++k)
        {
            const RenderNodeMaterial& slot = node.materials[k];
            if (slot.shared == nullptr)
                continue;
            const Shader* shader = replacement.shader != nullptr ? replacement.shader : slot.shared->shader;
            if (shader == nullptr)
                continue;
            // A material casts only if a sub-shader is found for it under the replacement and that
            // sub-shader has a shadow-caster pass; otherwise the slot adds no entry.
            const int32_t subShader = GetReplacementSubShaderIndex(slot.shared->shader, replacement, slot.shared);
            if (subShader < 0)
                continue;
            int32_t passIndex = 0;
            if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
                continue;
            // A batched node with more materials than sub-meshes reuses its last sub-mesh: with 2
            // sub-meshes, material 2 draws sub-mesh 1 of the batch.
            const int32_t slotIndex = batchCount != 0 ? std::min(k, batchCount - 1) : k;
            job.entries.push_back(ShadowCasterEntry{node.sceneRecord.staticBatchFirstSubMesh + slotIndex, passIndex,
                                                    shader, &slot, subShader});
        }
        const int32_t end = int32_t(job.entries.size());
        // A node without a usable material gets no range and does not enlarge the caster bounds,
        // so empty ranges never occur.
        if (end == first)
            continue;
        job.ranges.push_back(ShadowCasterRange{&bounds, i, 1u, first, end});
        (inView ? job.casterBounds : outsideBounds).EncapsulateBox(MinMaxAABB(bounds));
    }
    // Casters outside the view count only when none is inside. This keeps distant casters from
    // stretching the bounds, yet leaves valid bounds whenever there is a caster at all.
    if (!job.casterBounds.IsValid() && outsideBounds.IsValid())
        job.casterBounds.EncapsulateBox(outsideBounds);
}

bool CalculateDirectionalShadowCascades(ShadowJobData& job, int32_t c, int32_t tileWidth, int32_t tileHeight,
                                        const MinMaxAABB& casterBounds, ShadowCascadeInfo& cascade)
{
    if (!casterBounds.IsValid())
    {
        SetFallbackCascade(cascade);
        return false;
    }
    const ShadowCullingInput& input = job.cullingInput;
    const bool stable = job.projectionMode == kShadowProjectionStableFit;
    const float projectionNear = input.projectionNear;
    const float projectionFar = input.projectionFar;
    const float depthRange = projectionFar - projectionNear;
    // Written as a negated test so that NaN and infinite ranges are refused together with zero and
    // negative ones.
    if (!(std::isfinite(depthRange) && depthRange > 0.0f))
    {
        SetFallbackCascade(cascade);
        return false;
    }

    Matrix4x4f inverseProjection;
    float g = 1.0f;
    if (stable)
    {
        InvertMatrix4x4Full(job.stableProjection, inverseProjection);
        const float h = inverseProjection.Get(3, 0) + inverseProjection.Get(3, 1) + inverseProjection.Get(3, 2) +
                        inverseProjection.Get(3, 3);
        if (std::fabs(h) > 1e-7f)
        {
            // Unprojects the clip corner (1, 1, 1), a far corner of the frustum in view space. The
            // guard on h avoids dividing by a vanishing w.
            Vector3f corner;
            for (int32_t r = 0; r < 3; ++r)
                (&corner.x)[r] = (inverseProjection.Get(r, 0) + inverseProjection.Get(r, 1) +
                                  inverseProjection.Get(r, 2) + inverseProjection.Get(r, 3)) /
                                 h;
            // o is the far corner's distance relative to the far plane's. g solves for the depth,
            // as a fraction of the shadow distance, at which the corners lie on a sphere centred
            // at fraction w with radius 1 - w, so that the sphere ends at the shadow distance.
            // With w = 0 and o = 1.5, g is 0.667: at shadow distance 100 the slice ends at depth
            // 66.7, where its corners are 100 away.
            const float o = Magnitude(corner) / projectionFar;
            const float w = CalculateShadowSphereOffset(input.orthographic, input.fieldOfView);
            if (o > 0.0f)
                g = (w + std::sqrt(((1.0f - w) * (1.0f - w) - w * w) * o * o + w * w)) / (o * o);
        }
    }
    // The share of the projection's depth that is shadowed. With near 1, far 101, shadow distance
    // 51 and g = 1, f is 0.5, and a cascade ending at split fraction 0.25 ends at 1 + 0.125 x 100
    // = 13.5.
    const float f = (g * input.shadowDistance - projectionNear) / depthRange;
    if (!(f > 1e-5f))
        return false;

    Vector3f corners[8];
    // The stable fit works on view-space corners, which do not change as the camera turns; the
    // close fit needs world-space ones to clip against the receivers.
    GetFrustumCornersFromMatrix(stable ? inverseProjection : input.shadowClipToWorld, corners);
    const float a = job.splitFractions[c] * f;
    const float b = job.splitFractions[c + 1] * f;
    cascade.splitNear = projectionNear + a * depthRange;
    cascade.splitFar = projectionNear + b * depthRange;
    Vector3f slice[8];
    InterpolateFrustumCorners(corners, a, b, slice);

    dynamic_array<Vector3f> points{kMemTempJobAlloc};
    if (!stable)
    {
        CalculateClippedFrustumPoints(slice, job.lightDirection, job.receiverBounds, points);
        if (points.empty())
        {
            SetFallbackCascade(cascade);
            return false;
        }
    }

    const Matrix4x4f& lightMatrix = job.light->m_LocalToWorld;
    const Vector3f right = lightMatrix.GetAxisX();
    const Vector3f up = lightMatrix.GetAxisY();
    const Vector3f forward = lightMatrix.GetAxisZ();
    const Vector3f casterCentre = casterBounds.GetCenter();
    const float casterRadius = Magnitude(casterBounds.GetExtent());
    // A provisional eye that only serves as origin for measuring the box. The lambda below
    // captures it by reference, so it must not be called after the eye is reassigned further down.
    Vector3f eye = casterCentre - forward * (casterRadius * 1.2f);
    cascade.lightToWorld.SetPositionAndBasis(eye, right, up, forward);
    const auto toLight = [&](const Vector3f& p)
    {
        const Vector3f d = p - eye;
        return Vector3f(Dot(d, right), Dot(d, up), Dot(d, forward));
    };

    MinMaxAABB box;
    if (stable)
    {
        const Sphere sphere = CalculateFrustumSliceSphere(slice);
        // The sphere may reach deeper than the slice it encloses. A centre at z = -30 with radius
        // 25 reaches 55, which a shadow distance of 50 cuts to 50.
        cascade.splitFar = std::min(std::fabs(sphere.center.z) + sphere.radius, input.shadowDistance);
        cascade.sphereCentre = job.stableCameraToWorld.MultiplyPoint3(sphere.center);
        cascade.sphereRadius = sphere.radius;
        const Vector3f centre = toLight(cascade.sphereCentre);
        const Vector3f extent(sphere.radius, sphere.radius, sphere.radius);
        box = MinMaxAABB(centre - extent, centre + extent);
    }
    else
        for (const Vector3f& p : points)
            box.Encapsulate(toLight(p));

    Vector3f size = box.m_Max - box.m_Min;
    // Cascades sharing an atlas get a margin of ten texels per axis, five on each side, as the
    // centre stays put. A width of 102.4 on 1024 texels grows to 103.4. The texel size is taken
    // afterwards, since the snapping must use the final one.
    if (job.cascadeCount > 1)
    {
        size.x += size.x / float(tileWidth) * 10.0f;
        size.y += size.y / float(tileHeight) * 10.0f;
    }
    cascade.texelSizeX = size.x / float(tileWidth);
    cascade.texelSizeY = size.y / float(tileHeight);

    Vector3f centreWorld = cascade.lightToWorld.MultiplyPoint3(box.GetCenter());
    // Removes the remainder of the centre along each map axis, so the map moves in whole texels.
    // With texels of 0.25, a coordinate of 10.6 drops to 10.5. A zero texel size is left out
    // because fmod by zero gives NaN.
    const float snapX = cascade.texelSizeX > 0.0f ? std::fmod(Dot(centreWorld, right), cascade.texelSizeX) : 0.0f;
    const float snapY = cascade.texelSizeY > 0.0f ? std::fmod(Dot(centreWorld, up), cascade.texelSizeY) : 0.0f;
    centreWorld -= right * snapX + up * snapY;

    // The eye sits 1.2 half depths behind the centre, so the box spans 0.2 to 2.2 half depths and
    // the planes leave 0.1 spare at both ends. For half depth 10 the box lies at 2 to 22 and the
    // planes at 1 and 23. A positive offset pulls the near plane back, possibly below zero, which
    // an orthographic projection allows.
    const float halfDepth = size.z * 0.5f;
    cascade.farPlane = 2.3f * halfDepth;
    cascade.nearPlane = 0.1f * halfDepth - 10.0f * std::max(job.nearPlaneOffset, 0.0f);
    eye = centreWorld - forward * (halfDepth * 1.2f);
    cascade.lightToWorld.SetPositionAndBasis(eye, right, up, forward);
    cascade.projection.SetOrtho(-size.x * 0.5f, size.x * 0.5f, -size.y * 0.5f, size.y * 0.5f, cascade.nearPlane,
                                cascade.farPlane);

    // Only this copy has its forward axis negated for a view along -z; the stored lightToWorld
    // keeps the light's real forward.
    Matrix4x4f viewToWorld = cascade.lightToWorld;
    for (int32_t r = 0; r < 3; ++r)
        viewToWorld.Get(r, 2) = -viewToWorld.Get(r, 2);
    InvertMatrix4x4Full(viewToWorld, cascade.worldToLight);
    const Matrix4x4f projection = job.reversedZ ? WithNegatedRow(cascade.projection, 2) : cascade.projection;
    cascade.worldToClip = Multiply(projection, cascade.worldToLight);
    cascade.worldToShadow = Multiply(ClipToTextureBias(), cascade.worldToClip);
    return true;
}

void CullCastersByCascades(ShadowJobData& job)
{
    const int32_t count = std::clamp(job.cascadeCount, 1, kMaxShadowCascades);
    // One bit per cascade: four cascades give 15. The tests below only clear bits, so a caster
    // stays in a cascade unless a test excludes it.
    const uint32_t all = (1u << count) - 1u;
    for (ShadowCasterRange& range : job.ranges)
        range.passMask = all;
    const bool stable = job.projectionMode == kShadowProjectionStableFit;
    if (!stable && count == 1)
        return;

    const Matrix4x4f& lightMatrix = job.light->m_LocalToWorld;
    const Vector3f right = lightMatrix.GetAxisX();
    const Vector3f up = lightMatrix.GetAxisY();
    if (stable)
        for (int32_t c = 0; c < count; ++c)
        {
            const ShadowCascadeInfo& cascade = job.cascades[c];
            if (!cascade.valid)
                continue;
            // Distances are measured in the plane across the light direction only, because a
            // caster far up the light can still throw its shadow into the sphere. With sphere
            // radius 10 and extent length 2 the reach is 12, so offsets of 9 and 9 (162 > 144)
            // drop the caster.
            const float cx = Dot(cascade.sphereCentre, right);
            const float cy = Dot(cascade.sphereCentre, up);
            for (ShadowCasterRange& range : job.ranges)
            {
                const Vector3f centre = range.bounds->m_Center;
                const float reach = cascade.sphereRadius + Magnitude(range.bounds->m_Extent);
                const float dx = Dot(centre, right) - cx;
                const float dy = Dot(centre, up) - cy;
                if (dx * dx + dy * dy > reach * reach)
                    range.passMask &= ~(1u << c);
            }
        }

    if (count == 1)
        return;
    const ShadowCullingInput& input = job.cullingInput;
    for (int32_t c = 0; c < count; ++c)
    {
        const ShadowCascadeInfo& cascade = job.cascades[c];
        if (!cascade.valid)
            continue;
        Plane planes[6];
        for (int32_t i = 0; i < 6; ++i)
            planes[i] = input.shadowPlanes[i];
        planes[kPlaneNear].d += cascade.splitNear - input.nearClip;
        planes[kPlaneFar].d += cascade.splitFar - input.shadowDistance;
        const bool skip[6] = {true, true, true, true, c == 0, c == count - 1};
        // A projection plane at distance 0 would divide by zero, so its scale falls back to 1.
        const float nearScale = input.projectionNear != 0.0f ? cascade.splitNear / input.projectionNear : 1.0f;
        const float farScale = input.projectionFar != 0.0f ? cascade.splitFar / input.projectionFar : 1.0f;
        ShadowCasterCullingPlanes casterPlanes;
        CalculateShadowCasterCullingPlanes(input.orthographic, planes, input.shadowClipToWorld, input.position,
                                           nearScale, farScale, kLightDirectional, job.lightDirection, casterPlanes,
                                           skip);
        // Casters already dropped by the sphere test are not tested again. A caster whose mask
        // reaches 0 still keeps its range in the list.
        for (ShadowCasterRange& range : job.ranges)
            if ((range.passMask & (1u << c)) != 0 &&
                !IntersectAABBPlanes(*range.bounds, casterPlanes.planes, casterPlanes.count))
                range.passMask &= ~(1u << c);
    }
}

void CullShadowCastersJob(void* userData)
{
    // The light must not be null here, although the constructor accepts null. The record has to
    // outlive the job, which holds only this raw pointer.
    ShadowJobData& job = *static_cast<ShadowJobData*>(userData);
    const LightRenderData& light = *job.light;
    job.lightPosition = light.m_LocalToWorld.GetPosition();
    job.lightDirection = light.m_LocalToWorld.GetAxisZ();
    job.range = light.m_Range;
    job.shadowType = light.m_Shadows.type;
    job.bias = light.m_Shadows.bias;
    job.normalBias = light.m_Shadows.normalBias;
    job.lightType = light.m_Type;
    job.lightNearPlane = light.m_Shadows.nearPlane;

    CollectShadowCasters(job);
    CalculateShadowProjections(job);
}

void CalculateShadowProjections(ShadowJobData& job)
{
    for (Matrix4x4f& m : job.worldToShadow)
    {
        m.SetZero();
        // A cleared matrix then yields depth 1 instead of 0, which is the near end under reversed
        // depth, so unused cascades sit at the near end in both conventions.
        if (job.reversedZ)
            m.Get(2, 3) = 1.0f;
    }
    // Without casters there are no bounds to fit, so the matrices stay cleared and the face, spot
    // and cascade data are left as they were.
    if (job.ranges.empty())
        return;

    // Point lights fill only the face arrays and leave worldToShadow cleared; spot lights use its
    // first element, directional lights one per valid cascade.
    switch (job.lightType)
    {
    case kLightPoint:
        SetupPointLightFaces(job);
        break;
    case kLightDirectional:
        SetupDirectionalCascades(job);
        break;
    case kLightSpot:
        SetupSpotLight(job);
        break;
    default:
        break;
    }
}
