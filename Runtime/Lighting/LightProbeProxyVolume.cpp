/*
 * Fills 3D textures with light probe lighting sampled on a grid over each volume's box, and builds
 * one record per volume that names the texture and the box to sample. Volumes join the manager's
 * list while active. The manager's update takes each volume through bounds, resolution, textures,
 * filling and record, in that order, because the later steps read what the earlier ones stored. In
 * automatic refresh, a change of bounds or resolution raises the volume's update flag, and a
 * finished fill clears it. The grid points are computed in jobs when the job system exists, and
 * the fill waits for them before it returns.
 */
#include "Runtime/Lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture3D.h"

ORVEX_IMPLEMENT_CLASS(LightProbeProxyVolume, 259)
IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolume)

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Compared with the squared length of a box's half-size: a renderer whose half-size is no longer
// than about 0.000345 counts as having no bounds and is left out of the volume's box.
constexpr float kMinExtentSqr = 1.1920929e-7f;
constexpr uint32_t kCoefficientHideFlags = 61;
constexpr uint32_t kProxyVolumeJobsPerThread = 8;
// Null before creation and after destruction. Volumes can outlive the manager, so they test this
// before they add or remove themselves.
LightProbeProxyVolumeManager* s_Manager = nullptr;

// Stands for a box size that has not been measured yet. InitializeCustomBox compares with it
// exactly, so a finite size, whether measured or stored, is kept.
const Vector3f kUnsetBoxSize(kInfinity, kInfinity, kInfinity);

bool IsUnsetBox(const MinMaxAABB& box)
{
    // A box counts as empty while its minimum is still plus infinity, or its maximum still minus
    // infinity, on all three axes. One finite point encapsulated ends both conditions.
    return (box.m_Min.x == kInfinity && box.m_Min.y == kInfinity && box.m_Min.z == kInfinity) ||
           (box.m_Max.x == -kInfinity && box.m_Max.y == -kInfinity && box.m_Max.z == -kInfinity);
}

// The renderers of a game object that sample a proxy volume.
template<class Visit>
void ForEachVolumeRenderer(const GameObject& gameObject, Visit&& visit)
{
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(Renderer::GetTypeStatic()))
            continue;
        Renderer& renderer = static_cast<Renderer&>(*component);
        GameObject* owner = renderer.GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActive() ||
            renderer.GetRecord().GetLightProbeUsage() != kLightProbeUsageProxyVolume)
            continue;
        // A false answer from the visitor ends the walk; FindStartingHint uses this to stop at its
        // first match, while the bounds search answers true to see every renderer.
        if (!visit(renderer))
            return;
    }
}

// The local (worldToFrame given) or world accumulation over the hierarchy
// under `transform`, with its fallback box at the end of every call.
void AccumulateBounds(const Transform& transform, const Matrix4x4f* worldToFrame, MinMaxAABB& box)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    // The children are walked inside this test as well, so an inactive object cuts off its whole
    // subtree.
    if (gameObject != nullptr && gameObject->IsActive())
    {
        ForEachVolumeRenderer(*gameObject,
                              [&](Renderer& renderer)
                              {
                                  renderer.UpdateTransformInfoNow();
                                  if (worldToFrame != nullptr)
                                  {
                                      const AABB local = renderer.GetLocalAABB();
                                      if (SqrMagnitude(local.m_Extent) > kMinExtentSqr)
                                      {
                                          Matrix4x4f toFrame;
                                          const Matrix4x4f world = renderer.GetRenderingWorldMatrix();
                                          MultiplyMatrices4x4(worldToFrame, &world, &toFrame);
                                          // A rotation can make any corner the outermost one in
                                          // the target frame, so all eight are transformed. The
                                          // minimum and maximum corners alone could give a box
                                          // that is too small.
                                          Vector3f corners[8];
                                          local.GetCornerPoints(corners);
                                          for (const Vector3f& corner : corners)
                                              box.Encapsulate(toFrame.MultiplyPoint3(corner));
                                      }
                                  }
                                  else
                                  {
                                      const AABB world = renderer.GetWorldAABB();
                                      if (SqrMagnitude(world.m_Extent) > kMinExtentSqr)
                                      {
                                          // The world box is already aligned to the axes of the
                                          // result, so its two extreme corners are enough.
                                          box.Encapsulate(world.GetMin());
                                          box.Encapsulate(world.GetMax());
                                      }
                                  }
                                  return true;
                              });
        for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
            if (const Transform* child = transform.GetChild(i))
                AccumulateBounds(*child, worldToFrame, box);
    }
    // Nested calls get here too: an object reached while the box is still empty adds a cube of
    // side 1, and renderers found later can only enlarge the box. The cube sits at the frame's
    // origin in the local case and at the object's position in the world case.
    if (!IsUnsetBox(box))
        return;
    const Vector3f half(0.5f, 0.5f, 0.5f);
    const Vector3f centre = worldToFrame != nullptr ? Vector3f(0.0f, 0.0f, 0.0f) : transform.GetPosition();
    box.Encapsulate(centre - half);
    box.Encapsulate(centre + half);
}

// The stored tetrahedron of the first renderer, depth first, that samples
// a proxy volume; -1 for none.
int32_t FindStartingHint(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return -1;
    int32_t hint = -1;
    bool found = false;
    ForEachVolumeRenderer(*gameObject,
                          [&](Renderer& renderer)
                          {
                              hint = renderer.GetRecord().lightProbeTetrahedronCache;
                              found = true;
                              return false;
                          });
    // A renderer found ends the search of this game object and its children.
    if (found)
        return hint;
    // A stored value of -1 in a child looks the same as no renderer, so the next sibling is tried.
    // On the object itself, the first matching renderer decides even when it holds -1.
    for (uint32_t i = 0; i < transform.GetChildrenCount() && hint == -1; ++i)
        if (const Transform* child = transform.GetChild(i))
            hint = FindStartingHint(*child);
    return hint;
}

// What every fill job reads: the grid, the sampler and where to write.
// Points are taken in batches of kProxyVolumePointsPerJob, x fastest; a
// batch starts its mesh walks from the starting hint and each point from
// the cell the one before ended in. A job runs a run of whole batches, so
// the batches (and so every texel) come out as if each were a job of its
// own, with fewer jobs to schedule.
struct FillContext
{
    LightProbeSampler sampler;
    int32_t hint = -1;
    Vector3f min;
    Vector3f size;
    // One over the resolution on each axis, which turns a texel index into a fraction of `size`.
    Vector3f step;
    Matrix4x4f volumeToWorld;
    bool transformPoints = false;
    bool xyzwOrder = true;
    uint32_t resolution[3] = {1, 1, 1};
    uint32_t batchCount = 0;
    uint32_t batchesPerJob = 1;
    // The whole texture's data, four floats per texel. Jobs write it without a lock because each
    // batch covers its own points and so its own texels.
    float* pixels = nullptr;
};

void StoreTexel(float* texel, float x, float y, float z, float w, bool xyzwOrder)
{
    if (xyzwOrder)
    {
        texel[0] = x;
        texel[1] = y;
        texel[2] = z;
        texel[3] = w;
    }
    else
    {
        // The other channel order puts w in front: (x, y, z, w) is stored as w, x, y, z.
        texel[0] = w;
        texel[1] = x;
        texel[2] = y;
        texel[3] = z;
    }
}

void FillBatch(const FillContext& context, uint32_t batch)
{
    const uint32_t rx = context.resolution[0], ry = context.resolution[1];
    const uint32_t count = rx * ry * context.resolution[2];
    const uint32_t first = batch * kProxyVolumePointsPerJob;
    const uint32_t end = std::min(first + kProxyVolumePointsPerJob, count);
    // Turns the running point number back into grid coordinates. With rx = 4 and ry = 2, point 9
    // gives ix = 1, iy = 0 and iz = 1, since 1 * 8 + 0 * 4 + 1 = 9.
    uint32_t ix = first % rx, iy = first / rx % ry, iz = first / (rx * ry);
    // Distance in floats between the same point's texels in two neighbouring blocks. The texture
    // is 4 * rx texels wide: red, green, blue and occlusion lie side by side along x.
    const size_t channelStride = size_t(rx) * 4;
    int32_t hint = context.hint;
    // BlendProbeSH clears it for every point.
    SphericalHarmonicsL2 sh;
    for (uint32_t point = first; point < end; ++point)
    {
        // Samples at texel centres, hence the half. With a minimum of -1, a size of 2 and a
        // resolution of 2, the positions on that axis are -0.5 and 0.5.
        Vector3f position(context.min.x + (context.size.x * (float(ix) + 0.5f)) * context.step.x,
                          context.min.y + (context.size.y * (float(iy) + 0.5f)) * context.step.y,
                          context.min.z + (context.size.z * (float(iz) + 0.5f)) * context.step.z);
        if (context.transformPoints)
            position = context.volumeToWorld.MultiplyPoint3(position);
        LightProbeInterpolation interpolation;
        InterpolateLightProbe(context.sampler, position, hint, interpolation);
        hint = interpolation.tetrahedronIndex;
        context.sampler.BlendProbeSH(interpolation, sh);
        float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        context.sampler.GetInterpolatedOcclusionMask(interpolation, occlusion);
        // A row holds 4 * rx texels and slices follow each other without gaps. For rx = 4, ry = 2
        // and the point (1, 0, 1), the row is 2 and the offset is (16 * 2 + 1) * 4 = 132 floats;
        // green follows 16 floats later, at 148.
        float* red = context.pixels + (size_t(4) * rx * (iz * ry + iy) + ix) * 4;
        for (uint32_t c = 0; c < 3; ++c)
        {
            const float* s = sh.sh + 9 * c;
            // Each colour has nine coefficients, of which five are used: the three linear ones as
            // x, y and z, and the constant one less the seventh as w. Coefficients 4, 5, 7 and 8
            // are not stored in the texture.
            StoreTexel(red + c * channelStride, s[3], s[1], s[2], s[0] - s[6], context.xyzwOrder);
        }
        StoreTexel(red + 3 * channelStride, occlusion[0], occlusion[1], occlusion[2], occlusion[3], context.xyzwOrder);
        // Steps the coordinates along with the point number, x first, then y, then z, which saves
        // the divisions for each point.
        if (++ix == rx)
        {
            ix = 0;
            if (++iy == ry)
            {
                iy = 0;
                ++iz;
            }
        }
    }
}

void FillJobFunction(void* userData, unsigned index)
{
    const FillContext& context = *static_cast<const FillContext*>(userData);
    const uint32_t begin = index * context.batchesPerJob;
    // The last job may have fewer batches left than a full share, so its end is cut at the batch
    // count.
    const uint32_t end = std::min(begin + context.batchesPerJob, context.batchCount);
    for (uint32_t batch = begin; batch < end; ++batch)
        FillBatch(context, batch);
}

bool HasSceneLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    return probes != nullptr && probes->GetProbeCount() > 0;
}
} // namespace

ProbeVolumeRecord ProbeVolumeRecord::MakeDefault()
{
    ProbeVolumeRecord record;
    // Zeroes the padding and any field not assigned below, so that two default records do not
    // differ in leftover bytes.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.texture = GetDefaultTextureID(kTexDim3D);
    record.texelWidth = 1.0f;
    // An infinite extent around the origin: this box puts no limit on the positions it covers.
    record.samplingBox = AABB(Vector3f(0.0f, 0.0f, 0.0f), kUnsetBoxSize);
    record.worldToVolume.SetIdentity();
    record.localSpace = true;
    return record;
}

// Rounds to the nearest power of two, and upwards on a tie: 5 gives 4 (distance 1 against 3), 6
// gives 8 (2 against 2) and 3 gives 4. For 0 the subtraction wraps to all ones and the increment
// returns to 0, so the last line lifts the result to 1.
uint32_t RoundProxyVolumeResolution(uint32_t n)
{
    uint32_t next = n - 1;
    // Copies the highest set bit of n - 1 into every lower bit, so that adding one gives the first
    // power of two not below n. For n = 5, 4 becomes 7 and then 8.
    next |= next >> 1;
    next |= next >> 2;
    next |= next >> 4;
    next |= next >> 8;
    next |= next >> 16;
    ++next;
    const uint32_t previous = next / 2;
    const uint32_t rounded = (n - previous) < (next - n) ? previous : next;
    return rounded < 1 ? 1 : rounded;
}

uint32_t ProxyVolumeResolutionFromDensity(float size, float density)
{
    // The negated comparison sends a NaN density to the lower limit instead of letting it through.
    // The half added below rounds to the nearest whole number: size 10 at density 0.25 gives 3.0,
    // so n is 3 and the result is 4.
    const float d = !(density > 0.01f) ? 0.01f : (density > 1.0f ? 1.0f : density);
    const float scaled = size * d + 0.5f;
    // Anything at or past 64 ends at the limit; NaN and negatives count 0.
    uint32_t n = 0;
    if (scaled >= 64.0f)
        n = 64;
    else if (scaled > 0.0f)
        n = uint32_t(scaled);
    const uint32_t rounded = RoundProxyVolumeResolution(n);
    return rounded > kMaxProxyVolumeResolution ? kMaxProxyVolumeResolution : rounded;
}

AABB ProxyVolumeSamplingBox(const AABB& bounds, const uint32_t resolution[3], int32_t probePositionMode)
{
    AABB box = bounds;
    if (probePositionMode == 0)
        for (int axis = 0; axis < 3; ++axis)
        {
            // Widens the box so that the outermost texel centres land on the faces of `bounds`.
            // With a half-size of 1.5 and r = 4, the half-size becomes 1.5 * 4 / 3 = 2, and the
            // centres lie at -1.5, -0.5, 0.5 and 1.5. A resolution of 1 keeps the size and puts
            // its one centre in the middle.
            const uint32_t r = resolution[axis];
            box.m_Extent[axis] *= float(r) / float(r > 1 ? r - 1 : 1);
        }
    return box;
}

void FillProxyVolumeGrid(const LightProbeSampler& sampler, const ProxyVolumeGrid& grid, int32_t hint, float* pixels,
                         bool xyzwOrder)
{
    const uint32_t count = grid.resolution[0] * grid.resolution[1] * grid.resolution[2];
    if (count == 0)
        return;
    FillContext context;
    context.sampler = sampler;
    context.hint = hint;
    context.min = grid.box.GetMin();
    context.size = grid.box.m_Extent * 2.0f;
    context.step =
        Vector3f(1.0f / float(grid.resolution[0]), 1.0f / float(grid.resolution[1]), 1.0f / float(grid.resolution[2]));
    context.volumeToWorld = grid.volumeToWorld;
    context.transformPoints = grid.transformPoints;
    context.xyzwOrder = xyzwOrder;
    std::memcpy(context.resolution, grid.resolution, sizeof(context.resolution));
    // Rounded up, so a last batch that is only partly full is still counted; FillBatch cuts it at
    // the number of points.
    context.batchCount = (count + kProxyVolumePointsPerJob - 1) / kProxyVolumePointsPerJob;
    context.pixels = pixels;
    if (!IsJobSystemCreated())
    {
        // Without a job system, a single call on this thread takes all the batches.
        context.batchesPerJob = context.batchCount;
        FillJobFunction(&context, 0);
        return;
    }
    // A few jobs per thread (the waiting main thread runs jobs too) keep the
    // threads busy to the end without paying for a job per batch.
    const uint32_t jobTarget = uint32_t(GetJobQueueThreadCount() + 1) * kProxyVolumeJobsPerThread;
    // Rounded up, and at least 1. With 3 worker threads the target is (3 + 1) * 8 = 32 jobs: 100
    // batches give 4 per job and so 25 jobs, while 10 batches give 1 per job and 10 jobs.
    context.batchesPerJob = std::max(1u, (context.batchCount + jobTarget - 1) / jobTarget);
    const uint32_t jobCount = (context.batchCount + context.batchesPerJob - 1) / context.batchesPerJob;
    JobFence fence;
    ScheduleJobForEach(fence, &FillJobFunction, &context, int(jobCount), nullptr);
    // The jobs read `context` from this stack frame, so returning before they finish would leave
    // them with a dead pointer. The wait also means that the pixels are complete for the caller.
    SyncFence(fence);
}

bool IsLightProbeProxyVolumeSupported()
{
    const GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return false;
    // Direct3D 11 and 12, OpenGL core, the two consoles, Vulkan and Metal.
    const int32_t renderers[] = {
        kGfxRendererD3D11, kGfxRendererD3D12, kGfxRendererOpenGLCore, 14, 13, kGfxRendererVulkan, 16};
    const int32_t renderer = device->GetRenderer();
    if (std::find(std::begin(renderers), std::end(renderers), renderer) == std::end(renderers))
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // One of the two float formats is enough; FillTextures picks the channel order by which one is
    // there.
    return caps.supports3DTextures &&
           (caps.supportsTextureFormat[kTexFormatARGBFloat] || caps.supportsTextureFormat[kTexFormatRGBAFloat]);
}

LightProbeProxyVolume::LightProbeProxyVolume(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BoundingBoxSize(kUnsetBoxSize), m_BoundingBoxOrigin(0.0f, 0.0f, 0.0f)
{
}

LightProbeProxyVolume::~LightProbeProxyVolume()
{
    // The manager keeps plain pointers, so a volume has to leave the list before its memory goes.
    if (s_Manager != nullptr)
        s_Manager->Remove(*this);
}

void LightProbeProxyVolume::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    // The volume owns both coefficient textures. They are separate objects known here by instance
    // id, and would stay behind if they were not destroyed with it.
    DestroyTextures();
}

void LightProbeProxyVolume::DestroyTextures()
{
    for (int32_t& id : m_Textures)
    {
        DestroyAndFreeObject(FindObjectInInstanceIDMap(id));
        id = 0;
    }
}

void LightProbeProxyVolume::Reset()
{
    Super::Reset();
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    m_BoundingBoxSize = kUnsetBoxSize;
    m_BoundingBoxOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    m_BoundingBoxMode = kProxyVolumeBoundsLocal;
    m_ResolutionMode = 0;
    m_ProbePositionMode = 0;
    m_RefreshMode = kProxyVolumeRefreshAutomatic;
    m_NeedsUpdate = true;
}

void LightProbeProxyVolume::CheckConsistency()
{
    Super::CheckConsistency();
    for (uint32_t* axis : {&m_ResolutionX, &m_ResolutionY, &m_ResolutionZ})
        *axis = *axis < 1 ? 1 : (*axis > kMaxProxyVolumeResolution ? kMaxProxyVolumeResolution : *axis);
    // Both tests are negated so that NaN is caught: it fails the first comparison and becomes
    // 0.01.
    if (!(m_ResolutionProbesPerUnit > 0.01f))
        m_ResolutionProbesPerUnit = 0.01f;
    else if (!(m_ResolutionProbesPerUnit < 1.0f))
        m_ResolutionProbesPerUnit = 1.0f;
    // Only the three box modes are meaningful; anything else is the local one.
    if (m_BoundingBoxMode < kProxyVolumeBoundsLocal || m_BoundingBoxMode > kProxyVolumeBoundsCustom)
        m_BoundingBoxMode = kProxyVolumeBoundsLocal;
    // Has to follow the repair of the mode, because it acts only on a custom box.
    InitializeCustomBox();
}

template<class TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    // Only the settings are transferred. The bounds, the resolution in use and the texture ids are
    // worked out again by the manager's updates.
    Super::Transfer(transfer);
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ResolutionProbesPerUnit, "m_ResolutionProbesPerUnit");
    transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize");
    transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin");
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
}

void LightProbeProxyVolume::RegisterActive()
{
    if (s_Manager != nullptr)
        s_Manager->Add(*this);
}

void LightProbeProxyVolume::UnregisterActive()
{
    if (s_Manager != nullptr)
        s_Manager->Remove(*this);
}

Texture3D* LightProbeProxyVolume::GetTexture(int32_t slot) const
{
    // The mask keeps the index within the two slots. The lookup goes by id on every call, so a
    // texture that no longer exists comes back as null instead of a dangling pointer.
    Object* object = FindObjectInInstanceIDMap(m_Textures[slot & 1]);
    return object != nullptr && object->IsDerivedFrom(Texture3D::GetTypeStatic()) ? static_cast<Texture3D*>(object)
                                                                                  : nullptr;
}

Transform* LightProbeProxyVolume::GetVolumeTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// Measures a custom box once, from the renderers in the hierarchy, and leaves it alone after that.
// Without a transform the size stays unset, and the next call, from CheckConsistency or
// UpdateBounds, tries again.
void LightProbeProxyVolume::InitializeCustomBox()
{
    if (m_BoundingBoxMode != kProxyVolumeBoundsCustom || !(m_BoundingBoxSize == kUnsetBoxSize))
        return;
    Transform* transform = GetVolumeTransform();
    if (transform == nullptr)
        return;
    MinMaxAABB box;
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    AccumulateBounds(*transform, &worldToLocal, box);
    // The extent is half the size, so it is doubled here; UpdateBounds halves it again.
    m_BoundingBoxSize = box.GetExtent() * 2.0f;
    m_BoundingBoxOrigin = box.GetCenter();
}

Matrix4x4f LightProbeProxyVolume::GetVolumeToWorldMatrix() const
{
    Matrix4x4f matrix;
    // A world box already holds world positions, so the object's transform plays no part.
    if (m_BoundingBoxMode == kProxyVolumeBoundsWorld)
        return matrix;
    if (const Transform* transform = GetVolumeTransform())
        matrix = transform->GetLocalToWorldMatrix();
    // The custom box is kept centred on zero in m_LocalBounds, so its origin has to come in
    // through the matrix. GetRenderData applies the matching opposite step.
    if (m_BoundingBoxMode == kProxyVolumeBoundsCustom)
        matrix.Translate(m_BoundingBoxOrigin);
    return matrix;
}

void LightProbeProxyVolume::UpdateBounds()
{
    InitializeCustomBox();
    Transform* transform = GetVolumeTransform();
    // A custom box comes from its stored size and ignores later changes in the hierarchy. Without
    // a transform, the other modes fall back to a cube of side 1.
    if (m_BoundingBoxMode == kProxyVolumeBoundsCustom || transform == nullptr)
        m_LocalBounds =
            AABB(Vector3f(0.0f, 0.0f, 0.0f),
                 m_BoundingBoxMode == kProxyVolumeBoundsCustom ? m_BoundingBoxSize * 0.5f : Vector3f(0.5f, 0.5f, 0.5f));
    else
    {
        MinMaxAABB box;
        if (m_BoundingBoxMode == kProxyVolumeBoundsWorld)
            AccumulateBounds(*transform, nullptr, box);
        else
        {
            const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
            AccumulateBounds(*transform, &worldToLocal, box);
        }
        m_LocalBounds = box.ToAABB();
    }
    const AABB world = TransformAABBByCorners(m_LocalBounds, GetVolumeToWorldMatrix());
    // Compared exactly, so even a slight change of the world box asks for a refill. The other
    // refresh modes leave the flag alone here, but the new box is stored for them as well.
    if (m_RefreshMode == kProxyVolumeRefreshAutomatic &&
        (!(world.m_Center == m_WorldBounds.m_Center) || !(world.m_Extent == m_WorldBounds.m_Extent)))
        m_NeedsUpdate = true;
    m_WorldBounds = world;
}

// Reads m_LocalBounds, so UpdateBounds has to run first.
void LightProbeProxyVolume::UpdateResolution()
{
    uint32_t resolution[3];
    if (m_ResolutionMode == 0)
    {
        Vector3f size = m_LocalBounds.m_Extent * 2.0f;
        // Density counts probes per unit after scaling, so a box measured in the object's frame is
        // multiplied by the object's scale; a world box already includes it. The absolute value
        // keeps a mirrored object from giving a negative size. Size 10 with scale 2 and density
        // 0.25 gives 5 and is rounded to 4.
        if (m_BoundingBoxMode != kProxyVolumeBoundsWorld)
            if (const Transform* transform = GetVolumeTransform())
            {
                const Vector3f scale = transform->GetLocalScale();
                for (int axis = 0; axis < 3; ++axis)
                    size[axis] = std::fabs(size[axis] * scale[axis]);
            }
        for (int axis = 0; axis < 3; ++axis)
            resolution[axis] = ProxyVolumeResolutionFromDensity(size[axis], m_ResolutionProbesPerUnit);
    }
    else
    {
        const uint32_t custom[3] = {m_ResolutionX, m_ResolutionY, m_ResolutionZ};
        // Custom values are limited to the allowed range but not rounded to a power of two.
        for (int axis = 0; axis < 3; ++axis)
            resolution[axis] = custom[axis] < 1 ? 1
                                                : (custom[axis] > kMaxProxyVolumeResolution ? kMaxProxyVolumeResolution
                                                                                            : custom[axis]);
    }
    // Has to compare before the copy below overwrites the resolution of the previous update.
    if (m_RefreshMode == kProxyVolumeRefreshAutomatic &&
        std::memcmp(resolution, m_Resolution, sizeof(m_Resolution)) != 0)
        m_NeedsUpdate = true;
    std::memcpy(m_Resolution, resolution, sizeof(m_Resolution));
}

bool LightProbeProxyVolume::EnsureTextures()
{
    // Four blocks along x: one for each colour and one for occlusion.
    const int32_t width = int32_t(4 * m_Resolution[0]);
    const int32_t height = int32_t(m_Resolution[1]);
    const int32_t depth = int32_t(m_Resolution[2]);
    bool complete = true;
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        Texture3D* texture = GetTexture(slot);
        // A texture of another size is replaced, since FillBatch computes its offsets from the
        // current resolution and would write to the wrong texels or past the end.
        if (texture != nullptr &&
            (texture->GetDataWidth() != width || texture->GetDataHeight() != height || texture->GetDepth() != depth))
        {
            DestroyAndFreeObject(texture);
            texture = nullptr;
        }
        // Cleared first, so a slot whose texture cannot be created does not keep the id of one
        // destroyed above.
        m_Textures[slot] = 0;
        if (texture == nullptr)
        {
            Object* object =
                Object::Produce(&Texture3D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
            texture = static_cast<Texture3D*>(object);
            if (texture != nullptr)
            {
                texture->SetHideFlags(kCoefficientHideFlags);
                texture->SetName("LPPV_SHCoefficients");
                // A texture without writable data is of no use to the fill, so it is treated like
                // a failed creation and destroyed.
                if (!texture->InitTexture(width, height, depth, kTexFormatARGBFloat, false) ||
                    texture->GetWritableData() == nullptr)
                {
                    DestroyAndFreeObject(texture);
                    texture = nullptr;
                }
                else
                {
                    GLTextureSettings& settings = texture->GetSettings();
                    settings.m_FilterMode = 1;
                    settings.m_Aniso = 0;
                    settings.m_WrapMode = 1;
                }
            }
        }
        if (texture != nullptr)
            m_Textures[slot] = texture->GetInstanceID();
        else
            complete = false;
    }
    return complete;
}

bool LightProbeProxyVolume::FillTextures(const LightProbeSampler& sampler)
{
    // Tested before the slot changes, so a failed call leaves m_CurrentTexture where it was.
    if (GetTexture(0) == nullptr || GetTexture(1) == nullptr)
        return false;
    // Alternates between the slots: 0 becomes 1 and 1 becomes 0. The fill writes the texture that
    // was not current and leaves the contents of the previous one untouched.
    m_CurrentTexture = (m_CurrentTexture - 1) & 1;
    Texture3D& texture = *GetTexture(m_CurrentTexture);
    ProxyVolumeGrid grid;
    // GetRenderData passes on the same box, so the positions sampled here and the box used to look
    // them up agree.
    grid.box = ProxyVolumeSamplingBox(m_LocalBounds, m_Resolution, m_ProbePositionMode);
    grid.transformPoints = m_BoundingBoxMode != kProxyVolumeBoundsWorld;
    grid.volumeToWorld = GetVolumeToWorldMatrix();
    std::memcpy(grid.resolution, m_Resolution, sizeof(m_Resolution));
    const Transform* transform = GetVolumeTransform();
    // Starting the mesh walks from a cell that a renderer below this object already found can
    // shorten them; -1 gives the walk no starting cell.
    const int32_t hint = transform != nullptr ? FindStartingHint(*transform) : -1;
    const bool xyzwOrder = GetGraphicsCaps().supportsTextureFormat[kTexFormatARGBFloat];
    FillProxyVolumeGrid(sampler, grid, hint, reinterpret_cast<float*>(texture.GetWritableData()), xyzwOrder);
    return true;
}

ProbeVolumeRecord LightProbeProxyVolume::GetRenderData() const
{
    const Texture3D* texture = GetTexture(m_CurrentTexture);
    // A volume missing either texture was never (or could not be) filled.
    if (texture == nullptr || GetTexture(m_CurrentTexture ^ 1) == nullptr)
        return ProbeVolumeRecord::MakeDefault();
    ProbeVolumeRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.texture = texture->GetTextureID();
    // Taken from the full texture width, so it is the size of one texel across all four blocks.
    record.texelWidth = 1.0f / float(texture->GetDataWidth());
    record.samplingBox = ProxyVolumeSamplingBox(m_LocalBounds, m_Resolution, m_ProbePositionMode);
    const Transform* transform = GetVolumeTransform();
    record.worldToVolume = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f();
    if (m_BoundingBoxMode == kProxyVolumeBoundsCustom)
    {
        Matrix4x4f toOrigin;
        // Undoes the custom case of GetVolumeToWorldMatrix: world to local first, then minus the
        // box origin, which leaves positions relative to a box centred on zero.
        toOrigin.SetTranslate(-m_BoundingBoxOrigin);
        // Copied so that the product is not written over one of its own inputs.
        Matrix4x4f worldToLocal = record.worldToVolume;
        MultiplyMatrices4x4(&toOrigin, &worldToLocal, &record.worldToVolume);
    }
    record.localSpace = m_BoundingBoxMode != kProxyVolumeBoundsWorld;
    return record;
}

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() : m_Volumes(kMemDynamicArray), m_Records(kMemRenderer)
{
    GetGlobalCallbacks().lightProbesChanged.Register(&OnLightProbesChanged);
}

LightProbeProxyVolumeManager::~LightProbeProxyVolumeManager()
{
    GetGlobalCallbacks().lightProbesChanged.Unregister(&OnLightProbesChanged);
    // Volumes may outlive the manager; -1 keeps them from naming a record that is gone.
    for (LightProbeProxyVolume* volume : m_Volumes)
        volume->SetVolumeIndex(-1);
}

void LightProbeProxyVolumeManager::OnLightProbesChanged()
{
    if (s_Manager == nullptr)
        return;
    for (LightProbeProxyVolume* volume : s_Manager->m_Volumes)
        if (volume->GetRefreshMode() == kProxyVolumeRefreshAutomatic)
            volume->RequestUpdate();
}

void LightProbeProxyVolumeManager::Add(LightProbeProxyVolume& volume)
{
    // Registering twice has to leave one entry: a second one would survive Remove, which takes out
    // a single entry, and would later point to a destroyed volume.
    for (const LightProbeProxyVolume* listed : m_Volumes)
        if (listed == &volume)
            return;
    if (m_Volumes.capacity() == m_Volumes.size())
        m_Volumes.reserve(m_Volumes.empty() ? 1 : m_Volumes.capacity() * 2);
    // The index stays -1 until the next update builds the volume's record.
    m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::Remove(LightProbeProxyVolume& volume)
{
    // Reset even when the volume is not in the list.
    volume.SetVolumeIndex(-1);
    for (size_t i = 0; i < m_Volumes.size(); ++i)
        if (m_Volumes[i] == &volume)
        {
            // The last volume fills the gap, so order is not kept. Records are not touched here,
            // so the moved volume's old index still names its own record until the next update
            // renumbers everything.
            m_Volumes[i] = m_Volumes.back();
            m_Volumes.pop_back();
            return;
        }
}

void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    m_Records.clear();
    // Decided once per update. When it is false, volumes still get bounds, a resolution and a
    // record, but no new textures or fills, and GetVolumeIndex answers -1.
    m_Enabled = HasSceneLightProbes() && IsLightProbeProxyVolumeSupported();
    LightProbeSampler sampler;
    if (m_Enabled)
        sampler.Initialize();
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        // Indices past the 16-bit range cannot be named by a render node.
        volume.SetVolumeIndex(i < 0x7FFF ? int16_t(i) : int16_t(-1));
        // Both calls can raise the update flag tested below, so they have to come before it.
        volume.UpdateBounds();
        volume.UpdateResolution();
        if (m_Enabled && (volume.GetRefreshMode() == kProxyVolumeRefreshEveryUpdate || volume.GetNeedsUpdate()))
        {
            // Without both textures nothing is written; the flag stays so
            // that the next update tries again.
            if (volume.EnsureTextures() && volume.FillTextures(sampler))
            {
                volume.GetTexture(volume.GetCurrentTexture())->Apply(false);
                // Cleared only after the fill and Apply; an earlier failure leaves the request
                // standing.
                volume.ClearNeedsUpdate();
            }
        }
        if (m_Records.capacity() == m_Records.size())
            m_Records.reserve(m_Records.empty() ? 1 : m_Records.capacity() * 2);
        // Comes after the fill, so the record names the texture just written. Each volume adds
        // exactly one record, even a default one, which keeps record i in step with volume index
        // i.
        m_Records.push_back(volume.GetRenderData());
    }
}

int16_t LightProbeProxyVolumeManager::GetVolumeIndex(const RenderableBase& renderable,
                                                     const RendererSceneRecord& record) const
{
    if (!m_Enabled || record.GetLightProbeUsage() != kLightProbeUsageProxyVolume)
        return -1;
    // Has to come before the cast below, which assumes that the renderable is a Renderer.
    if (record.GetRendererType() >= kRendererTypeIntermediate)
        return -1;
    const Renderer& renderer = static_cast<const Renderer&>(renderable);
    // A volume on the renderer's own object wins over the override, even when its index is -1.
    if (const GameObject* own = renderer.GetGameObjectPtr())
        if (Component* volume = own->QueryComponentByType(LightProbeProxyVolume::GetTypeStatic()))
            return static_cast<LightProbeProxyVolume*>(volume)->GetVolumeIndex();
    Object* target = FindObjectInInstanceIDMap(renderer.GetSettings().lightProbeVolumeOverride.GetInstanceID());
    if (target == nullptr || !target->IsDerivedFrom(GameObject::GetTypeStatic()))
        return -1;
    Component* volume = static_cast<GameObject*>(target)->QueryComponentByType(LightProbeProxyVolume::GetTypeStatic());
    return volume != nullptr ? static_cast<LightProbeProxyVolume*>(volume)->GetVolumeIndex() : int16_t(-1);
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager()
{
    return s_Manager;
}

void CreateLightProbeProxyVolumeManager()
{
    // A second call keeps the existing manager and its list of volumes.
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(LightProbeProxyVolumeManager, kMemRenderer);
}

void DestroyLightProbeProxyVolumeManager()
{
    ORVEX_DELETE(s_Manager, kMemRenderer);
    // Volumes that are disabled or destroyed later test this pointer and then skip the manager.
    s_Manager = nullptr;
}
