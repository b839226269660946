/*
 * Finds the objects that may cast a visible shadow for a light given by a direction vector. From
 * the camera's depth record it fills a workspace: planes of the view frustum swept against the
 * light, and a 128 x 128 light-space map that keeps, per texel, the farthest depth at which a
 * shadow can be received. A caster passes when its box meets the swept volume and starts nearer
 * the light than the map's depth at some texel it covers. The workspace must be prepared before
 * casters are culled, and culling then reads it as const.
 */
#include "Runtime/Occlusion/OcclusionShadowCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionMath.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionViewState.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/Occlusion/PortalTraversal.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"

using namespace occlusion;

namespace
{
constexpr float kFloatMax = 3.4028235e38f;
constexpr int32_t kMapSize = 128;
constexpr int32_t kShadowVolumePlanes = 16;

void Normalise(float v[3])
{
    const float length = std::sqrt(OcclusionDot3(v, v));
    if (length != 0.0f)
        for (int32_t k = 0; k < 3; ++k)
            v[k] /= length;
}

const float* Row(const float m[16], int32_t r)
{
    return m + r * 4;
}

// m (rows) applied to the point p (w = 1), divided by w.
void TransformPoint(const float m[16], const float p[3], float out[3])
{
    float r[4];
    for (int32_t i = 0; i < 4; ++i)
        r[i] = m[i * 4] * p[0] + m[i * 4 + 1] * p[1] + m[i * 4 + 2] * p[2] + m[i * 4 + 3];
    for (int32_t k = 0; k < 3; ++k)
        out[k] = r[k] / r[3];
}

void Unproject(const float clipToWorld[16], float x, float y, float z, float out[3])
{
    const float p[3] = {x, y, z};
    TransformPoint(clipToWorld, p, out);
}

// The light-space box of a world box through rows 0..2 of a matrix.
void TransformBox(const float m[16], const float min[3], const float max[3], float outMin[3], float outMax[3])
{
    // Each term adds its smaller product to the low end and its larger one to the high end, which
    // bounds the box without visiting eight corners. For row (-1, 0, 0, 2) and x from 1 to 3 the
    // result is -1 to 1. Row 3 is not read, so the matrix must be affine.
    for (int32_t r = 0; r < 3; ++r)
    {
        float lo = m[r * 4 + 3], hi = m[r * 4 + 3];
        for (int32_t k = 0; k < 3; ++k)
        {
            const float a = m[r * 4 + k] * min[k], b = m[r * 4 + k] * max[k];
            lo += std::min(a, b);
            hi += std::max(a, b);
        }
        outMin[r] = lo;
        outMax[r] = hi;
    }
}

void GrowBox(float min[3], float max[3], const float p[3])
{
    for (int32_t k = 0; k < 3; ++k)
    {
        min[k] = std::min(min[k], p[k]);
        max[k] = std::max(max[k], p[k]);
    }
}

// trunc(value) clamped to [lo, hi]; a value that is not finite goes to
// `whenNotFinite`.
int32_t ClampedTrunc(float value, int32_t lo, int32_t hi, int32_t whenNotFinite)
{
    // The tests come before the cast because converting a float outside the range of int32_t is
    // undefined. Truncation goes toward zero: 80.9 gives 80 and -80.9 gives -80.
    if (!std::isfinite(value))
        return whenNotFinite;
    if (value <= float(lo))
        return lo;
    if (value >= float(hi))
        return hi;
    return int32_t(value);
}

// The plane's value at the box corner farthest along its normal.
float FarthestCorner(const float plane[4], const float min[3], const float max[3])
{
    float d = plane[3];
    // Each axis picks the side of the box that raises the value most, so a negative result puts
    // the whole box behind the plane. Plane (0, 0, -1, 50) and z from 60 to 70 use z = 60 and give
    // -10.
    for (int32_t k = 0; k < 3; ++k)
        d += plane[k] * (plane[k] >= 0.0f ? max[k] : min[k]);
    return d;
}

// The light rectangle and near light depth of a world box, as the caster
// tests read the map.
void CasterRect(const ShadowCullingWorkspace& ws, const float min[3], const float max[3], int32_t rect[4],
                int32_t& nearDepth)
{
    float lo[3], hi[3];
    TransformBox(ws.lightMatrix, min, max, lo, hi);
    // Light space -1..1 maps to texels 0..128 with an exclusive end: x from -0.5 to 0.25 gives 32
    // to 81. Values that are not finite widen the rectangle to the map's edge and pull the depth
    // to 0, so a box that cannot be placed is not lost. A box well beside the map clamps to an
    // empty rectangle.
    rect[0] = ClampedTrunc(lo[0] * 64.0f + 64.0f, 0, kMapSize, 0);
    rect[1] = ClampedTrunc(lo[1] * 64.0f + 64.0f, 0, kMapSize, 0);
    rect[2] = ClampedTrunc(hi[0] * 64.0f + 65.0f, 0, kMapSize, kMapSize);
    rect[3] = ClampedTrunc(hi[1] * 64.0f + 65.0f, 0, kMapSize, kMapSize);
    nearDepth = ClampedTrunc(lo[2] * 65534.0f, 0, 65534, 0);
}

bool MapDeeperThan(const ShadowCullingWorkspace& ws, const int32_t rect[4], int32_t nearDepth)
{
    // An empty rectangle gives false, and so does a texel at 0, because nearDepth is at least 0.
    // Texels written through LightBoxToRect hold at least 1.
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x)
            if (int32_t(ws.lightDepth[y * kMapSize + x]) > nearDepth)
                return true;
    return false;
}

// The shadow-volume planes (in the view state's order) against a box: false
// when it lies wholly behind one, or outside the state's box.
bool InsideShadowVolume(const OcclusionViewState& volume, const float min[3], const float max[3],
                        const int32_t* planes, int32_t planeCount)
{
    for (int32_t k = 0; k < 3; ++k)
        if (max[k] < volume.frustumMin[k] || min[k] > volume.frustumMax[k])
            return false;
    for (int32_t i = 0; i < planeCount; ++i)
    {
        const int32_t p = planes != nullptr ? planes[i] : volume.planeOrder[i];
        if (FarthestCorner(volume.planes[p], min, max) < 0.0f)
            return false;
    }
    return true;
}

void SetShadowVolume(OcclusionViewState& volume, const float planes[][4], int32_t count)
{
    volume.planeCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        volume.planeOrder[i] = i;
        for (int32_t k = 0; k < 4; ++k)
        {
            volume.planes[i][k] = planes[i][k];
            volume.planeTable[i][k] = planes[i][k];
            volume.signTable[i][k] = planes[i][k] > 0.0f ? 0xFFFFFFFFu : 0u;
        }
    }
    for (int32_t k = 0; k < 4; ++k)
    {
        // The planes alone describe the swept volume, so the box is opened to the float range and
        // the box test in InsideShadowVolume rejects nothing finite.
        volume.frustumMin[k] = -kFloatMax;
        volume.frustumMax[k] = kFloatMax;
    }
}
} // namespace

int32_t PrepareShadowCasterCulling(ShadowCullingWorkspace& workspace, OcclusionVisibility* camera,
                                   const CullingSceneParams& lightParams, const float lightVector[3],
                                   const float* receiverBoxes, int32_t receiverCount)
{
    // Initialising first gives the culling a defined workspace to read even when the allocation
    // below fails.
    InitShadowCullingWorkspace(workspace);
    void* block = ORVEX_MALLOC_ALIGNED_NULL(kMemTempJobAlloc, kOcclusionQueryBlockSize, 16);
    if (block == nullptr)
        return kOcclusionResultOutOfMemory;
    OcclusionQuery* query = CreateOcclusionQuery(block, lightParams.occlusionData);
    query->SetPortalStateBits(lightParams.sceneOcclusionHandle);
    query->SetStatisticsSink(lightParams.occlusionStatistics);
    const int32_t result =
        ComputeShadowCullingVolume(*query, camera, workspace, lightVector, receiverBoxes, receiverCount);
    ORVEX_FREE(kMemTempJobAlloc, block);
    return result;
}

// Fills the workspace in stages, and an early return leaves what was done so far: without a depth
// record just the light vector, with empty bounds the planes but no map. depthMapValid and
// objectBitsValid tell the culling which stages were reached. They are not reset here, so the
// workspace must come in freshly initialised.
int32_t ComputeShadowCullingVolume(OcclusionQuery& query, OcclusionVisibility* camera, ShadowCullingWorkspace& ws,
                                   const float lightVector[3], const float* receivers, int32_t receiverCount)
{
    OcclusionQueryScope scope(query, 0);
    if (query.data == nullptr)
        return kOcclusionResultNoData;
    const OcclusionDataHeader* data = query.data;
    std::copy(lightVector, lightVector + 3, ws.lightVector);
    ws.extraPlaneSetCount = 0;
    const OcclusionDepthRecord* record = camera != nullptr ? camera->depthRecord : nullptr;
    if (record == nullptr || !record->valid || record->depths == nullptr)
        return kOcclusionResultNoCells;

    const float* m = record->view.worldToClip;
    const float* c = record->view.cameraPosition;
    float inverse[16];
    std::memcpy(inverse, m, sizeof(inverse));
    InvertMatrix4x4InPlace(inverse);

    // The farthest visible distance: the screen centre at the record's
    // farthest depth.
    float far[3];
    Unproject(inverse, 0.0f, 0.0f, record->farthest, far);
    const float offset[3] = {far[0] - c[0], far[1] - c[1], far[2] - c[2]};
    float distance = std::sqrt(OcclusionDot3(offset, offset));
    // Not finite: no distance.
    if (!std::isfinite(distance))
        distance = kFloatMax;

    float dir[3] = {lightVector[0], lightVector[1], lightVector[2]};
    Normalise(dir);

    float planes[6][4];
    const float* r0 = Row(m, 0);
    const float* r1 = Row(m, 1);
    const float* r2 = Row(m, 2);
    const float* r3 = Row(m, 3);
    for (int32_t k = 0; k < 4; ++k)
    {
        // Each combination is one clip condition, positive inside: z >= 0, z <= w, x <= w, x >=
        // -w, y <= w, y >= -w. FrustumCorners and ShadowVolumePlanes rely on this order and on the
        // inward normals.
        planes[0][k] = r2[k];
        planes[1][k] = r3[k] - r2[k];
        planes[2][k] = r3[k] - r0[k];
        planes[3][k] = r3[k] + r0[k];
        planes[4][k] = r3[k] - r1[k];
        planes[5][k] = r3[k] + r1[k];
    }
    for (float* plane : planes)
    {
        const float length = std::sqrt(OcclusionDot3(plane, plane));
        if (length != 0.0f)
            for (int32_t k = 0; k < 4; ++k)
                plane[k] /= length;
    }
    // A projection with no far limit can give a zero normal, or one that does not oppose the near
    // plane. The reversed near normal then stands in, provided a farthest distance is known.
    const bool usableFar = OcclusionDot3(planes[1], planes[1]) != 0.0f && OcclusionDot3(planes[1], planes[0]) < 0.0f;
    float depthLimit = 1.0f;
    if (distance < kFloatMax)
    {
        float f[3];
        for (int32_t k = 0; k < 3; ++k)
            f[k] = usableFar ? planes[1][k] : -planes[0][k];
        float point[3];
        // The far plane is set at the farthest distance the camera saw. f points back at the
        // camera, so the step is subtracted: from the origin with f = (0, 0, -1) and distance 50
        // the point is (0, 0, 50) and the plane (0, 0, -1, 50), negative beyond z = 50.
        for (int32_t k = 0; k < 3; ++k)
            point[k] = c[k] - f[k] * distance;
        for (int32_t k = 0; k < 3; ++k)
            planes[1][k] = f[k];
        planes[1][3] = -OcclusionDot3(f, point);
        ws.farPlaneValid = true;
        for (int32_t k = 0; k < 4; ++k)
        {
            ws.farPlane[k] = planes[1][k];
            ws.farCornerMask[k] = planes[1][k] >= 0.0f ? -1 : 0;
        }
        float view[3] = {planes[0][0], planes[0][1], planes[0][2]};
        Normalise(view);
        float p[4];
        for (int32_t k = 0; k < 3; ++k)
            p[k] = c[k] + view[k] * distance;
        p[3] = 1.0f;
        // The same distance straight ahead, expressed as a clip depth, caps the tile depths in
        // ReprojectDepthRecord.
        const float z = r2[0] * p[0] + r2[1] * p[1] + r2[2] * p[2] + r2[3];
        const float w = r3[0] * p[0] + r3[1] * p[1] + r3[2] * p[2] + r3[3];
        depthLimit = z / w;
        if (!std::isfinite(depthLimit))
            depthLimit = 1.0f;
    }
    else if (!usableFar)
        return kOcclusionResultInvalidArgument;

    float volume[kShadowVolumePlanes][4];
    int32_t volumeCount = 0;
    ShadowVolumePlanes(dir, planes, volume, kShadowVolumePlanes, volumeCount);
    SetShadowVolume(ws.shadowVolume, volume, volumeCount);
    std::copy(c, c + 3, ws.cameraPosition);

    // The union of the data bounds and the receivers.
    float unionMin[3], unionMax[3];
    for (int32_t k = 0; k < 3; ++k)
    {
        unionMin[k] = HeaderFloat(data, kHeaderBoundsMin + 4 * uint32_t(k));
        unionMax[k] = HeaderFloat(data, kHeaderBoundsMax + 4 * uint32_t(k));
    }
    for (int32_t i = 0; i < receiverCount; ++i)
    {
        GrowBox(unionMin, unionMax, receivers + i * 6);
        GrowBox(unionMin, unionMax, receivers + i * 6 + 3);
    }
    // The negated comparison also catches NaN. This still counts as success: the shadow volume is
    // set, and casters are tested without a map.
    for (int32_t k = 0; k < 3; ++k)
        if (!(unionMax[k] >= unionMin[k]))
            return kOcclusionResultOk;

    float rotation[16];
    LightRotation(rotation, m, lightVector);
    float boundsMin[3], boundsMax[3];
    LightSpaceBounds(rotation, planes, unionMin, unionMax, boundsMin, boundsMax);
    // A zero extent would make OrthoProjection divide by zero, and a negative one means that the
    // frustum and the union do not overlap in light space.
    for (int32_t k = 0; k < 3; ++k)
        if (!(boundsMax[k] > boundsMin[k]))
            return kOcclusionResultOk;
    float projection[16];
    OrthoProjection(projection, boundsMin, boundsMax);
    MultiplyMatrix4x4Rows(projection, rotation, ws.lightMatrix);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t k = 0; k < 4; ++k)
            ws.lightMatrixTransposed[k * 4 + r] = ws.lightMatrix[r * 4 + k];

    ReprojectDepthRecord(ws, inverse, ws.lightMatrix, *record, depthLimit);
    ws.depthMapValid = true;
    for (int32_t i = 0; i < receiverCount; ++i)
        AddReceiverBox(ws, receivers + i * 6, receivers + i * 6 + 3);

    const uint32_t objects = HeaderWord(data, kHeaderStaticObjectCount);
    // The bits let objects the camera saw skip most tests in CullStaticShadowCasters. If the
    // workspace cannot hold them, static objects take the full test.
    if (ShadowWorkspaceHoldsObjectBits(objects))
    {
        ws.objectBitsValid = true;
        uint32_t* bits = ws.ObjectBits();
        const size_t words = WordsForBits(objects);
        // camera is not null here: without it there was no depth record and the function had
        // already returned.
        if (camera->objectBits != nullptr)
            std::memcpy(bits, camera->objectBits, words * 4);
        else
        {
            std::memset(bits, 0, words * 4);
            if (camera->objects != nullptr)
                for (int32_t i = 0; i < GetIndexListSize(*camera->objects); ++i)
                {
                    const int32_t object = camera->objects->entries[i];
                    if (object >= 0 && uint32_t(object) < objects)
                        bits[object >> 5] |= 1u << (object & 31);
                }
        }
    }
    return kOcclusionResultOk;
}

// Corners 0 to 3 lie on the near plane and 4 to 7 on the far plane, with i and i + 4 on the same
// side edge. The face and edge tables in ShadowVolumePlanes index this order and must change with
// it.
void FrustumCorners(const float planes[6][4], float corners[8][3])
{
    // (depth plane, side plane, vertical plane) per corner.
    static const int32_t kCorners[8][3] = {{0, 2, 5}, {0, 2, 4}, {0, 3, 4}, {0, 3, 5},
                                           {1, 2, 5}, {1, 2, 4}, {1, 3, 4}, {1, 3, 5}};
    for (int32_t i = 0; i < 8; ++i)
        IntersectThreePlanes(planes[kCorners[i][0]], planes[kCorners[i][1]], planes[kCorners[i][2]], corners[i]);
}

// Sweeps the frustum against dir, so that it also holds what lies between the light and the
// visible space. Planes whose inward normal opposes dir still bound the sweep and are copied;
// planes through the silhouette edges close the rest. With dir (0, 0, 1) a near normal (0, 0, 1)
// gives 1 and is dropped, while a far normal (0, 0, -1) gives -1 and stays. A plane that finds no
// room in out is left off, which widens the volume.
void ShadowVolumePlanes(const float dir[3], const float planes[6][4], float out[][4], int32_t capacity,
                        int32_t& count)
{
    count = 0;
    for (int32_t i = 0; i < 6; ++i)
        if (OcclusionDot3(planes[i], dir) < 0.0f && count < capacity)
        {
            std::copy(planes[i], planes[i] + 4, out[count]);
            ++count;
        }
    float corners[8][3];
    FrustumCorners(planes, corners);
    static const int32_t kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {4, 5, 1, 0},
                                         {5, 6, 2, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}};
    // Faces are not numbered like the planes: face 3 is plane 4 and face 4 is plane 3. The
    // windings agree across the table, so a mirrored camera flips the signs together and the
    // comparison of neighbours below still works.
    float facing[6];
    for (int32_t f = 0; f < 6; ++f)
    {
        const float* c0 = corners[kFaces[f][0]];
        const float* c1 = corners[kFaces[f][1]];
        const float* c2 = corners[kFaces[f][2]];
        const float a[3] = {c2[0] - c1[0], c2[1] - c1[1], c2[2] - c1[2]};
        const float b[3] = {c0[0] - c1[0], c0[1] - c1[1], c0[2] - c1[2]};
        float n[3];
        OcclusionCross3(a, b, n);
        Normalise(n);
        facing[f] = OcclusionDot3(n, dir);
    }
    float centre[3] = {0, 0, 0};
    for (const float* corner : corners)
        for (int32_t k = 0; k < 3; ++k)
            centre[k] += corner[k] * 0.125f;
    static const int32_t kEdges[12][4] = {{0, 1, 0, 2}, {1, 2, 0, 3}, {2, 3, 0, 4}, {3, 0, 0, 5},
                                          {7, 6, 1, 4}, {6, 5, 1, 3}, {5, 4, 1, 2}, {4, 7, 1, 5},
                                          {7, 3, 4, 5}, {5, 1, 2, 3}, {2, 6, 4, 3}, {0, 4, 2, 5}};
    for (const int32_t* edge : kEdges)
    {
        // An edge is on the silhouette when its two faces differ in their turn toward dir. Each
        // entry names two corners, then the two faces that share the edge.
        const bool f = facing[edge[2]] > 0.0f, g = facing[edge[3]] > 0.0f;
        if (f == g || count >= capacity)
            continue;
        const float* a = corners[edge[0]];
        const float* b = corners[edge[1]];
        const float along[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float n[3];
        OcclusionCross3(along, dir, n);
        Normalise(n);
        const float toCentre[3] = {centre[0] - a[0], centre[1] - a[1], centre[2] - a[2]};
        // The sign of the cross product depends on the order of the corners, so the frustum's
        // centre decides which side is inside.
        if (OcclusionDot3(n, toCentre) < 0.0f)
            for (float& v : n)
                v = -v;
        float plane[4] = {n[0], n[1], n[2], -OcclusionDot3(n, a)};
        // This length includes the offset, so the plane's value is not a distance as it is for the
        // frustum planes. Dividing by a positive number keeps the sign, which is what
        // InsideShadowVolume reads.
        const float length = std::sqrt(OcclusionDot3(plane, plane) + plane[3] * plane[3]);
        if (length != 0.0f)
            for (float& v : plane)
                v /= length;
        std::copy(plane, plane + 4, out[count]);
        ++count;
    }
}

void PerpendicularBasis(float out[16], const float v[3])
{
    // The smallest component is left out of the first axis.
    int32_t smallest = 0;
    for (int32_t k = 1; k < 3; ++k)
        if (std::fabs(v[k]) < std::fabs(v[smallest]))
            smallest = k;
    const int32_t a = (smallest + 1) % 3, b = (smallest + 2) % 3;
    float x[3] = {0, 0, 0};
    // Swapping two components and negating one gives a right angle to v: -v[b] * v[a] + v[a] *
    // v[b] = 0. With the smallest left out, x has a length for any non-zero v. For v = (0, 0, 1) x
    // is (0, -1, 0) and y is (1, 0, 0).
    x[a] = -v[b];
    x[b] = v[a];
    Normalise(x);
    float z[3] = {v[0], v[1], v[2]};
    Normalise(z);
    float y[3];
    OcclusionCross3(z, x, y);
    Normalise(y);
    const float rows[16] = {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, 0, 0, 0, 1};
    std::copy(rows, rows + 16, out);
}

// Turns the light's axes about the light direction until x follows the camera's forward direction,
// taken from row 2 of its matrix. For light (0, -1, 0) and forward (0, 0, 1), x becomes (0, 0, 1)
// and y (-1, 0, 0).
void LightRotation(float out[16], const float cameraMatrix[16], const float lightVector[3])
{
    float f[3] = {cameraMatrix[8], cameraMatrix[9], cameraMatrix[10]};
    Normalise(f);
    float l[3] = {lightVector[0], lightVector[1], lightVector[2]};
    Normalise(l);
    PerpendicularBasis(out, l);
    const float* x0 = out;
    const float* y0 = out + 4;
    const float fx = OcclusionDot3(x0, f), fy = OcclusionDot3(y0, f);
    float v[3];
    for (int32_t k = 0; k < 3; ++k)
        v[k] = x0[k] * fx + y0[k] * fy;
    const float length = std::sqrt(OcclusionDot3(v, v));
    // The length is the sine of the angle between two unit vectors. When they are nearly parallel
    // v has no reliable direction, and the basis already written to out is kept.
    if (!(length > 0.001f))
        return;
    float x[3] = {v[0] / length, v[1] / length, v[2] / length};
    float y[3];
    OcclusionCross3(l, x, y);
    Normalise(y);
    const float rows[16] = {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, l[0], l[1], l[2], 0, 0, 0, 0, 1};
    std::copy(rows, rows + 16, out);
}

void LightSpaceBounds(const float rotation[16], const float planes[6][4], const float unionMin[3],
                      const float unionMax[3], float outMin[3], float outMax[3])
{
    float corners[8][3];
    FrustumCorners(planes, corners);
    float fMin[3] = {kFloatMax, kFloatMax, kFloatMax}, fMax[3] = {-kFloatMax, -kFloatMax, -kFloatMax};
    for (const float* corner : corners)
    {
        float p[3];
        TransformPoint(rotation, corner, p);
        GrowBox(fMin, fMax, p);
    }
    float uMin[3], uMax[3];
    TransformBox(rotation, unionMin, unionMax, uMin, uMax);
    for (int32_t k = 0; k < 3; ++k)
    {
        // Intersecting the two boxes spends no texels on space outside the frustum or without data
        // and receivers. With no overlap the minimum ends above the maximum, which the caller
        // tests for.
        outMin[k] = std::max(fMin[k], uMin[k]);
        outMax[k] = std::min(fMax[k], uMax[k]);
    }
}

void OrthoProjection(float out[16], const float min[3], const float max[3])
{
    // x and y go to -1..1 and z to 0..1, and max must lie above min on each axis. For x from 10 to
    // 30, sx is 0.1 and the offset -2, so 10 lands on -1 and 30 on 1.
    const float sx = 2.0f / (max[0] - min[0]), sy = 2.0f / (max[1] - min[1]), sz = 1.0f / (max[2] - min[2]);
    const float rows[16] = {sx, 0, 0, -min[0] * sx - 1.0f, 0, sy, 0, -min[1] * sy - 1.0f,
                            0,  0, sz, -min[2] * sz,      0, 0,  0, 1};
    std::copy(rows, rows + 16, out);
}

void DepthRecordTileMaxima(const OcclusionDepthRecord& record, float maxima[256])
{
    for (int32_t b = 0; b < 256; ++b)
    {
        float best = 0.0f;
        if (record.depths != nullptr)
            for (int32_t i = 0; i < 16; ++i)
            {
                const float d = record.depths[b * 16 + i];
                // A depth of exactly 1 is passed over: 0.4, 1 and 0.7 give 0.7, and a tile holding
                // nothing but 1 gives 0, which ReprojectDepthRecord skips.
                if (d != 1.0f && d > best)
                    best = d;
            }
        maxima[b] = best;
    }
}

// Carries the camera's visible space into the light's map. Each tile's piece of the frustum, from
// clip depth 0 to the tile's depth, is cut into four slices, and the light-space box of each slice
// is rasterised. Four boxes fit a slanted piece more tightly than one, and each still encloses its
// slice because it is built from the slice's eight corners.
void ReprojectDepthRecord(ShadowCullingWorkspace& ws, const float clipToWorld[16], const float light[16],
                          const OcclusionDepthRecord& record, float depthLimit)
{
    float maxima[256];
    DepthRecordTileMaxima(record, maxima);
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t j = 0; j < 16; ++j)
        {
            const float depth = std::min(maxima[i * 16 + j], depthLimit);
            if (!(depth > 0.0f))
                continue;
            // Tiles are 0.125 wide in clip space: j = 0 has its centre at -0.9375 and spans -1 to
            // -0.875.
            const float cx = (float(j) + 0.5f) * 0.125f - 1.0f, cy = (float(i) + 0.5f) * 0.125f - 1.0f;
            static const float kCornerSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            float nearQuad[4][3], farQuad[4][3];
            for (int32_t q = 0; q < 4; ++q)
            {
                const float x = cx + kCornerSigns[q][0] * 0.0625f, y = cy + kCornerSigns[q][1] * 0.0625f;
                Unproject(clipToWorld, x, y, 0.0f, nearQuad[q]);
                Unproject(clipToWorld, x, y, depth, farQuad[q]);
            }
            for (int32_t s = 0; s < 4; ++s)
            {
                float lo[3] = {kFloatMax, kFloatMax, kFloatMax}, hi[3] = {-kFloatMax, -kFloatMax, -kFloatMax};
                // GrowBox keeps its old bounds when it meets NaN, so a bad corner would silently
                // leave the box too small; hence a separate flag.
                bool finite = true;
                for (int32_t end = 0; end < 2; ++end)
                {
                    const float t = float(s + end) * 0.25f;
                    for (int32_t q = 0; q < 4; ++q)
                    {
                        float p[3], l[3];
                        for (int32_t k = 0; k < 3; ++k)
                            p[k] = nearQuad[q][k] + (farQuad[q][k] - nearQuad[q][k]) * t;
                        TransformPoint(light, p, l);
                        for (int32_t k = 0; k < 3; ++k)
                            finite &= std::isfinite(l[k]);
                        GrowBox(lo, hi, l);
                    }
                }
                if (!finite)
                {
                    // A point that cannot be placed: the whole map, at its
                    // farthest depth.
                    for (int32_t k = 0; k < 2; ++k)
                        lo[k] = -kFloatMax, hi[k] = kFloatMax;
                    lo[2] = 0.0f, hi[2] = 1.0f;
                }
                RasterizeLightBox(ws, lo, hi);
            }
        }
}

bool LightBoxToRect(const float min[3], const float max[3], int32_t rect[4], uint32_t& depth)
{
    rect[0] = ClampedTrunc((min[0] + 1.0f) * 0.5f * float(kMapSize), 0, kMapSize, 0);
    rect[1] = ClampedTrunc((min[1] + 1.0f) * 0.5f * float(kMapSize), 0, kMapSize, 0);
    // 1 - trunc(-x) is one past the texel that holds x, which makes the end exclusive: a maximum
    // of 0.25 gives 1 - (-80) = 81, as in CasterRect.
    rect[2] = std::min(kMapSize, 1 - ClampedTrunc((max[0] + 1.0f) * -0.5f * float(kMapSize), -kMapSize - 1, 1,
                                                  -kMapSize - 1));
    rect[3] = std::min(kMapSize, 1 - ClampedTrunc((max[1] + 1.0f) * -0.5f * float(kMapSize), -kMapSize - 1, 1,
                                                  -kMapSize - 1));
    // A far depth that is not finite counts as the farthest: a receiver
    // then keeps every caster over it.
    const float farDepth = std::isfinite(max[2]) ? max[2] : 1.0f;
    if (!(rect[0] < rect[2] && rect[1] < rect[3] && farDepth >= 0.0f))
        return false;
    // Depth is rounded up the same way: 0.5 becomes 1 - (-32767) = 32768, above the 32767 that
    // CasterRect gives, so a caster level with its receiver passes MapDeeperThan. The smallest
    // result is 1.
    depth = uint32_t(std::min(65535, 1 - ClampedTrunc(farDepth * -65534.0f, -65535, 0, -65535)));
    return true;
}

void RasterizeLightBox(ShadowCullingWorkspace& ws, const float min[3], const float max[3])
{
    int32_t rect[4];
    uint32_t depth;
    if (!LightBoxToRect(min, max, rect, depth))
        return;
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x)
        {
            uint16_t& entry = ws.lightDepth[y * kMapSize + x];
            // Keeping the larger depth makes the map independent of the order in which tiles and
            // receivers are added.
            entry = uint16_t(std::max<uint32_t>(entry, depth));
        }
}

void AddReceiverBox(ShadowCullingWorkspace& ws, const float min[3], const float max[3])
{
    float lo[3], hi[3];
    TransformBox(ws.lightMatrix, min, max, lo, hi);
    RasterizeLightBox(ws, lo, hi);
}

// Culls one range of a node group into that range's own slice of the index array and returns the
// count, so ranges that do not overlap write apart. The static group goes through a temporary
// query block and takes part rangeIndex of range.rangeCount; the other groups test their boxes one
// by one. Missing inputs, a group outside the table or a failed allocation give 0.
int32_t CullShadowCasters(const OcclusionShadowCasterJob& job, const OcclusionIndexRange& range, int32_t rangeIndex)
{
    if (job.params == nullptr || job.workspace == nullptr || job.entries == nullptr ||
        job.entries->indices == nullptr || range.count <= 0)
        return 0;
    ScopedFloatExceptionMask masked;
    OcclusionIndexList out;
    out.entries = job.entries->indices + range.first;
    out.capacity = range.count;
    out.count = 0;
    if (job.nodeGroup == kCullingStaticNodes)
    {
        void* block = ORVEX_MALLOC_ALIGNED_NULL(kMemTempJobAlloc, kOcclusionQueryBlockSize, 16);
        if (block == nullptr)
            return 0;
        OcclusionQuery* query = CreateOcclusionQuery(block, job.params->occlusionData);
        query->SetPortalStateBits(job.params->sceneOcclusionHandle);
        query->SetStatisticsSink(job.params->occlusionStatistics);
        CullStaticShadowCasters(*query, *job.workspace, out, rangeIndex, range.rangeCount);
        ORVEX_FREE(kMemTempJobAlloc, block);
    }
    else if (job.nodeGroup > 0 && job.nodeGroup < kCullingNodeSetCount)
    {
        const CullingNodeSet& set = job.params->nodeSets[job.nodeGroup];
        for (int32_t i = 0; i < range.count; ++i)
        {
            const int32_t index = range.first + i;
            if (set.bounds == nullptr || index < 0 || index >= set.count)
                continue;
            const AABB& box = set.bounds[index];
            const float min[3] = {box.m_Center.x - box.m_Extent.x, box.m_Center.y - box.m_Extent.y,
                                  box.m_Center.z - box.m_Extent.z};
            const float max[3] = {box.m_Center.x + box.m_Extent.x, box.m_Center.y + box.m_Extent.y,
                                  box.m_Center.z + box.m_Extent.z};
            if (TestBoxAgainstShadowWorkspace(*job.workspace, min, max))
                AppendToIndexList(out, index);
        }
    }
    return GetIndexListSize(out);
}

bool TestBoxAgainstShadowWorkspace(const ShadowCullingWorkspace& ws, const float min[3], const float max[3])
{
    const OcclusionViewState& volume = ws.shadowVolume;
    if (!InsideShadowVolume(volume, min, max, nullptr, volume.planeCount))
        return false;
    // Without a map nothing more can be ruled out, so the box is kept.
    if (!ws.depthMapValid)
        return true;
    int32_t rect[4], nearDepth;
    CasterRect(ws, min, max, rect, nearDepth);
    return MapDeeperThan(ws, rect, nearDepth);
}

// Culls part k of n of the baked static objects. Data bounds outside the volume end the call at
// once; otherwise an object goes through its distance range, the planes, the light direction table
// and last the map, whose texel scan runs just for objects that passed the rest.
int32_t CullStaticShadowCasters(OcclusionQuery& query, const ShadowCullingWorkspace& ws, OcclusionIndexList& out,
                                int32_t k, int32_t n)
{
    OcclusionQueryScope scope(query, 0);
    if (query.data == nullptr)
        return kOcclusionResultNoData;
    if (k < 0 || k >= n)
        return kOcclusionResultInvalidArgument;
    const OcclusionDataHeader* data = query.data;
    const float* c = ws.cameraPosition;
    const float s2 = 1.0f;
    const LightDirectionCell cell = GetLightDirectionCell(-ws.lightVector[0], -ws.lightVector[1], -ws.lightVector[2]);
    out.count = 0;

    const OcclusionViewState& volume = ws.shadowVolume;
    float bounds[2][4];
    for (int32_t a = 0; a < 3; ++a)
    {
        bounds[0][a] = HeaderFloat(data, kHeaderBoundsMin + 4 * uint32_t(a));
        bounds[1][a] = HeaderFloat(data, kHeaderBoundsMax + 4 * uint32_t(a));
    }
    bounds[0][3] = bounds[1][3] = 1.0f;
    if (!volume.BoxInside(bounds[0], bounds[1]))
        return out.count > out.capacity ? kOcclusionResultOutOfMemory : kOcclusionResultOk;
    int32_t active[23];
    ActivePlanes(volume, bounds[0], bounds[1], active);

    const uint32_t objects = HeaderWord(data, kHeaderStaticObjectCount);
    const uint8_t* boxes = HeaderPart(data, kHeaderObjectBoxes);
    const uint8_t* distances = HeaderPart(data, kHeaderObjectDistances);
    const uint32_t* objectBits = ws.objectBitsValid ? const_cast<ShadowCullingWorkspace&>(ws).ObjectBits() : nullptr;
    const SplitRangeResult part = SplitRange(2, n, k, int32_t(objects));
    for (int32_t i = part.first; i < part.first + part.count; ++i)
    {
        float min[3], max[3];
        for (int32_t a = 0; a < 3; ++a)
        {
            // Without a box table the object gets a box as wide as floats reach, so it is not cut
            // for want of bounds.
            min[a] = boxes != nullptr ? LoadFloat(boxes + size_t(i) * kObjectBoxSize + 4 * size_t(a)) : -kFloatMax;
            max[a] = boxes != nullptr ? LoadFloat(boxes + size_t(i) * kObjectBoxSize + 12 + 4 * size_t(a)) : kFloatMax;
        }
        const bool seen = objectBits != nullptr && (objectBits[i >> 5] & (1u << (i & 31))) != 0;
        const bool behindFar = ws.farPlaneValid && FarthestCorner(ws.farPlane, min, max) < 0.0f;
        bool keep;
        // The camera's result already vouches for a seen object, so the direction table alone
        // decides. One wholly beyond the far plane takes the full test, like an unseen object.
        if (seen && !behindFar)
            keep = LightDirectionAllows(data, uint32_t(i), cell);
        else
        {
            keep = true;
            if (distances != nullptr)
            {
                const uint8_t* record = distances + size_t(i) * kObjectDistanceSize;
                float v2 = 0.0f;
                for (int32_t a = 0; a < 3; ++a)
                {
                    const float lo = LoadFloat(record + 4 * size_t(a)), hi = LoadFloat(record + 16 + 4 * size_t(a));
                    // v is the gap on one axis between the camera and the recorded box, 0 when the
                    // camera is within it: camera 5 and box 8 to 12 give 3. The limits are
                    // compared with the squared sum, so they must be stored as squares; the object
                    // passes for nearest <= v2 < farthest.
                    const float v = std::min(std::max(c[a], lo), hi) - c[a];
                    v2 += v * v;
                }
                const float nearest = LoadFloat(record + 12), farthest = LoadFloat(record + 28);
                keep = !(farthest <= v2 * s2 || v2 * s2 < nearest);
            }
            // active[0] holds the number of planes and the indices follow it.
            keep = keep && InsideShadowVolume(volume, min, max, active + 1, active[0]);
            keep = keep && LightDirectionAllows(data, uint32_t(i), cell);
            if (keep && ws.depthMapValid)
            {
                int32_t rect[4], nearDepth;
                CasterRect(ws, min, max, rect, nearDepth);
                keep = MapDeeperThan(ws, rect, nearDepth);
            }
        }
        if (!keep)
            continue;
        AppendToIndexList(out, i);
        if (out.count > out.capacity)
            return kOcclusionResultOutOfMemory;
    }
    return out.count > out.capacity ? kOcclusionResultOutOfMemory : kOcclusionResultOk;
}

// Gives part c of b over d items, each part starting at a multiple of a. When g is not negative,
// the first g / a parts take a more and the last part takes the remainder e: a = 2, b = 4, d = 19
// gives counts 6, 4, 4, 5 starting at 0, 6, 10, 14. Bad arguments or no items give an empty part.
SplitRangeResult SplitRange(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (d <= 0 || b <= 0 || a <= 0 || c < 0 || c >= b)
        return {0, 0};
    const int32_t e = d % a;
    const int32_t whole = d - e;
    int32_t f = whole / b;
    if (f % a != 0)
        f += a - f % a;
    const int32_t g = whole - f * b;
    if (g >= 0)
    {
        SplitRangeResult r = c < g / a ? SplitRangeResult{c * (f + a), f + a} : SplitRangeResult{c * f + g, f};
        if (c == b - 1)
            r.count += e;
        return r;
    }
    // Rounding f up asked for more than there is, so part t takes what is left and later parts are
    // empty: a = 2, b = 8, d = 8 has f = 2, g = -8 and t = 3, which makes four parts of 2 and four
    // empty ones.
    const int32_t t = b - 1 + g / a;
    if (c < t)
        return {c * f, f};
    if (c > t)
        return {0, 0};
    return {c * f, f + (b - 1 - t) * f + g + e};
}
