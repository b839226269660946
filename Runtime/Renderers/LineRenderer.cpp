/*
 * Draws a polyline as a ribbon, from stored points and a shape record to bounds, a render node and
 * per-camera geometry jobs. Point edits go through MakeUnique and then mark the transform info
 * dirty, so UpdateTransformInfo can rebuild the boxes. For each camera, PrepareGeometryJobsFor
 * picks the lines that need new vertices, takes a reference on both of their records and schedules
 * BuildLineGeometryJob, which gives the references back. The same source also holds the animation
 * binding for the width multiplier, with one slot for lines and one for trails.
 */
#include "Runtime/Renderers/LineRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

// --- Width binding ------------------------------------------------------------------

namespace
{
// The path joins the names under which LineRenderer::Transfer and LineParameters::Transfer store
// the field, so renaming either one means changing this string, and with it the CRC-32 attribute.
constexpr char kWidthMultiplierPath[] = "m_Parameters.widthMultiplier";

// The one float property; its attribute is the CRC-32 of the path. Objects
// the resolver does not know read 0 and ignore writes.
class LineWidthBinding : public AnimationBinding
{
public:
    explicit LineWidthBinding(LineParametersOfObject of) : m_Of(of) {}

    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        // On refusal the attribute is left untouched, so a caller may use it only after a true
        // result.
        if (pptrCurve || attributeName == nullptr || std::strcmp(attributeName, kWidthMultiplierPath) != 0)
            return false;
        attribute = ComputeCRC32OfString(kWidthMultiplierPath);
        return true;
    }
    const RuntimeTypeRecord* GetValueType(uint32_t attribute) const override
    {
        return attribute == ComputeCRC32OfString(kWidthMultiplierPath) ? &MessageParameterTypes::Float : nullptr;
    }
    float GetFloatValue(Object* target, uint32_t) const override
    {
        LineParameters** handle = Resolve(target);
        return handle != nullptr ? (*handle)->widthMultiplier : 0.0f;
    }
    // The write goes through the handle inside the object: when the record is shared, MakeUnique
    // points that handle at a fresh copy and the other holders keep the old value.
    void SetFloatValue(Object* target, uint32_t, float value) const override
    {
        if (LineParameters** handle = Resolve(target))
            LineParameters::MakeUnique(*handle)->widthMultiplier = value;
    }

private:
    LineParameters** Resolve(Object* target) const
    {
        return target != nullptr && m_Of != nullptr ? m_Of(*target) : nullptr;
    }

    // Maps an object to the address of its record handle, or to null for an object of another
    // class. It yields the handle and not the record, because a write may have to replace the
    // record.
    LineParametersOfObject m_Of;
};

// Slot 0 serves lines and slot 1 trails. Both start out null, and GetLineWidthBinding also returns
// null for an unknown kind, so its callers must accept null.
LineWidthBinding* s_WidthBindings[2] = {nullptr, nullptr};

LineWidthBinding** WidthSlot(int32_t kind)
{
    if (kind == kLineRendererBindingKind)
        return &s_WidthBindings[0];
    if (kind == kTrailRendererBindingKind)
        return &s_WidthBindings[1];
    return nullptr;
}

LineParameters** LineParametersOf(Object& target)
{
    LineRenderer* line = dynamic_cast<LineRenderer*>(&target);
    return line != nullptr ? &line->GetParametersHandle() : nullptr;
}
} // namespace

void RegisterLineWidthBinding(int32_t bindingKind, const RuntimeTypeRecord& type, LineParametersOfObject of)
{
    if (LineWidthBinding** slot = WidthSlot(bindingKind))
        RegisterClassAnimationBinding(*slot, type, bindingKind, of);
}

void UnregisterLineWidthBinding(int32_t bindingKind)
{
    if (LineWidthBinding** slot = WidthSlot(bindingKind))
        ReleaseClassAnimationBinding(*slot);
}

AnimationBinding* GetLineWidthBinding(int32_t bindingKind)
{
    LineWidthBinding** slot = WidthSlot(bindingKind);
    return slot != nullptr ? *slot : nullptr;
}

// The camera must not be null even when worldToCamera is given, since the clip matrix and the
// culling mask are read from it in both cases. A given matrix replaces only the camera's own view
// matrix, and cameraToWorld is inverted from whichever of the two was chosen.
LineCameraState MakeLineCameraState(void* camera, const void* worldToCamera)
{
    LineCameraState state;
    const Camera* cam = static_cast<const Camera*>(camera);
    state.worldToCamera = worldToCamera != nullptr ? *static_cast<const Matrix4x4f*>(worldToCamera)
                                                   : cam->GetWorldToCameraMatrix();
    InvertMatrix3x4(state.worldToCamera, state.cameraToWorld);
    state.worldToClip = cam->GetWorldToClipMatrix();
    state.cullingMask = int32_t(cam->GetSettings().cullingMask.m_Bits);
    return state;
}

// --- The renderer -------------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(LineRenderer, 120, .initCallback = LineRenderer::InitializeClass,
                      .cleanupCallback = LineRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

LineRenderer::LineRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeLine, label, mode), m_Parameters(ORVEX_NEW(LineParameters, label, label)),
      m_Positions(ORVEX_NEW(LinePointStorage, label, label))
{
    m_Record.SetMotionVectorMode(0);
    m_Record.SetReflectionProbeUsage(0);
    m_Record.SetLightProbeUsage(0);
}

LineRenderer::~LineRenderer()
{
    // The renderer gives up its references instead of deleting the records, because a geometry job
    // may still be reading them; the last holder frees them.
    LineParameters::Release(m_Parameters);
    LinePointStorage::Release(m_Positions);
}

void LineRenderer::InitializeClass()
{
    RegisterSerializedFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterTransformUpdate(kRendererTypeLine);
    GetGlobalCallbacks().rendererTypePrepare[kRendererTypeLine].Register(&LineRenderer::PrepareGeometryJobs);
    RegisterLineWidthBinding(kLineRendererBindingKind, LineRenderer::GetTypeStatic(), &LineParametersOf);
}

void LineRenderer::CleanupClass()
{
    // Unregister takes the same function pointer that InitializeClass registered, so the two calls
    // must be changed together.
    GetGlobalCallbacks().rendererTypePrepare[kRendererTypeLine].Unregister(&LineRenderer::PrepareGeometryJobs);
    UnregisterLineWidthBinding(kLineRendererBindingKind);
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // Reading fills the points and parameters in place, so both records are made unique before the
    // first field is transferred. Otherwise a running job could see a half-loaded line. Writing
    // only reads them and needs no copy.
    if constexpr (TransferFunction::IsReading())
    {
        LinePointStorage::MakeUnique(m_Positions);
        LineParameters::MakeUnique(m_Parameters);
    }
    transfer.Transfer(m_Positions->points, "m_Positions");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    // A reset line has two points one unit apart on the z axis, the fewest that still produce a
    // node and geometry.
    dynamic_array<Vector3f>& points = LinePointStorage::MakeUnique(m_Positions)->points;
    points.clear();
    points.reserve(2);
    points.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    points.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    GetParametersForWrite().Reset();
}

void LineRenderer::CheckConsistency()
{
    GetParametersForWrite().CheckConsistency();
}

void LineRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The bounds are computed from the positions, so newly loaded points need a new
    // UpdateTransformInfo.
    SetTransformInfoDirty();
}

void LineRenderer::SetPositionCount(int32_t count)
{
    if (count < 0)
    {
        ORVEX_ERROR("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!");
        // After the error a negative count acts as 0 and empties the line.
        count = 0;
    }
    dynamic_array<Vector3f>& points = LinePointStorage::MakeUnique(m_Positions)->points;
    // New positions start at the origin rather than undefined.
    points.resize_with_value(uint32_t(count), Vector3f(0.0f, 0.0f, 0.0f));
    SetTransformInfoDirty();
}

Vector3f LineRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= GetPositionCount())
    {
        ORVEX_ERROR("LineRenderer.GetPosition index out of bounds!");
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return m_Positions->points[uint32_t(index)];
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    dynamic_array<Vector3f>& points = LinePointStorage::MakeUnique(m_Positions)->points;
    if (index < 0 || index >= int32_t(points.size()))
        ORVEX_ERROR("LineRenderer.SetPosition index out of bounds!");
    else
        points[uint32_t(index)] = position;
    SetTransformInfoDirty();
}

int32_t LineRenderer::GetPositions(Vector3f* destination, int32_t length) const
{
    const int32_t count = GetPositionCount();
    if (length < count)
        ORVEX_ERROR("LineRenderer.GetPositions array is too small!");
    // With 5 positions and a length of 3 this logs, copies the first 3 and returns 3. The outer
    // max turns a negative length into 0, which would otherwise become a huge size in the memcpy.
    const int32_t copied = std::max(0, std::min(count, length));
    if (copied > 0 && destination != nullptr)
        std::memcpy(destination, m_Positions->points.data(), size_t(copied) * sizeof(Vector3f));
    return copied;
}

void LineRenderer::SetPositions(const Vector3f* source, int32_t length)
{
    dynamic_array<Vector3f>& points = LinePointStorage::MakeUnique(m_Positions)->points;
    // The point count is never changed here: with 4 positions and a length of 10, the first 4 are
    // copied and the rest ignored. To store more, call SetPositionCount first.
    const int32_t copied = std::max(0, std::min(int32_t(points.size()), length));
    if (copied > 0 && source != nullptr)
        std::memcpy(points.data(), source, size_t(copied) * sizeof(Vector3f));
    SetTransformInfoDirty();
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    m_UseWorldSpace = worldSpace;
    SetTransformInfoDirty();
}

int64_t LineRenderer::GetVertexCount() const
{
    const int32_t count = GetPositionCount();
    if (count < 2)
        return 0;
    // A loop counts its first point again to close the ribbon, so 4 looped positions are counted
    // as 5. PrepareGeometryJobsFor adds the same 1 to the job's pointCount, and the two must stay
    // in step because this result sizes the vertices the job fills.
    return ComputeLineVertexCount(m_Loop ? count + 1 : count, m_Parameters->numCornerVertices,
                                  m_Parameters->numCapVertices, m_Loop);
}

// --- Bounds ---------------------------------------------------------------------------

AABB InverseTransformLineBox(const Matrix4x4f& world, const Vector3f& centre, const Vector3f& extents)
{
    // The inverse of the 3 × 3 part by cofactors (identity when singular).
    float m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = world.Get(r, c);
    // Starts as the identity so that a flattened transform, such as one with a scale of 0 on an
    // axis, skips the division below and still yields finite bounds.
    float inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det) > 1e-30f)
    {
        const float k = 1.0f / det;
        inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
        inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
        inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
        inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
        inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
        inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
        inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
        inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
        inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
    }
    const Vector3f t = world.GetPosition();
    // The translation comes off before the inverse is applied. With a uniform scale of 2 and a
    // position of (10, 0, 0), a centre of (14, 0, 0) becomes (4, 0, 0) and then (2, 0, 0).
    const float d[3] = {centre.x - t.x, centre.y - t.y, centre.z - t.z};
    const float e[3] = {extents.x, extents.y, extents.z};
    float c[3], x[3];
    for (int r = 0; r < 3; ++r)
    {
        c[r] = inv[r][0] * d[0] + inv[r][1] * d[1] + inv[r][2] * d[2];
        // Absolute values add up the reach of every axis, so the box still encloses the rotated
        // one and no extent turns negative. A quarter turn about z simply swaps the x and y
        // extents.
        x[r] = std::fabs(inv[r][0]) * e[0] + std::fabs(inv[r][1]) * e[1] + std::fabs(inv[r][2]) * e[2];
    }
    return AABB(Vector3f(c[0], c[1], c[2]), Vector3f(x[0], x[1], x[2]));
}

void LineRenderer::UpdateTransformInfo(int32_t frame)
{
    const dynamic_array<Vector3f>& points = m_Positions->points;
    // Half the width lies on each side of the centre line. Points (0, 0, 0) and (0, 0, 4) with a
    // multiplier of 1 give the centre (0, 0, 2) and extents (0.5, 0.5, 2.5).
    const float grow = m_Parameters->widthMultiplier * 0.5f;
    Vector3f centre(0.0f, 0.0f, 0.0f), extents(0.0f, 0.0f, 0.0f);
    const bool empty = points.size() == 0;
    if (!empty)
    {
        // Seeded from the first point and not from the origin, which would stretch the box of a
        // line lying far away.
        Vector3f lo = points[0], hi = points[0];
        for (const Vector3f& p : points)
        {
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        centre = Vector3f((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
        extents = Vector3f((hi.x - lo.x) * 0.5f + grow, (hi.y - lo.y) * 0.5f + grow, (hi.z - lo.z) * 0.5f + grow);
    }
    if (!m_UseWorldSpace)
    {
        // Points in the transform's space: the base takes the box through
        // the world matrix (an empty line sits at the transform).
        m_Record.localBounds = AABB(centre, extents);
        Renderer::UpdateTransformInfo(frame);
        return;
    }
    // Here the base runs first, the reverse of the local case: its world matrix is needed below,
    // and the world box is then set straight from the points so that the transform does not move
    // them.
    Renderer::UpdateTransformInfo(frame);
    const Matrix4x4f& world = m_Record.worldMatrix;
    // An empty line has zero extents, without the width added, and sits at the transform's
    // position.
    if (empty)
        centre = world.GetPosition();
    m_Record.worldBounds = AABB(centre, extents);
    m_Record.localBounds = InverseTransformLineBox(world, centre, extents);
    // The scene keeps a bounding box of its own for this handle, so it has to be given the box
    // that was just replaced in the record.
    if (IsInScene())
        GetRendererScene().GetBoundingBox(GetSceneHandle()) = m_Record.worldBounds;
}

// --- Node and geometry --------------------------------------------------------------------

int32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    // Returns -1, meaning no node, for the same lines that PrepareGeometryJobsFor skips for having
    // too few points.
    if (GetPositionCount() < 2)
        return -1;
    return AddLineGeometryRenderNode(queue, *this, m_Geometry, GetVertexCount(), kRendererTypeLine, request.lodFade,
                                     request.nodeIndex, true, nullptr);
}

namespace
{
// What one job needs to build a ribbon without touching the renderer. Matrices and flags are
// copied, while the two records are shared by reference; a later edit on the main thread finds a
// count above 1 and copies the record first.
struct LineGeometryJob
{
    LineParameters* parameters;
    LinePointStorage* positions;
    Matrix4x4f input;
    Matrix4x4f output;
    int32_t pointCount;
    bool loop;
    bool swapColors;
};

void BuildLineGeometryJob(DynamicGeometryRequest* request)
{
    LineGeometryJob& job = *static_cast<LineGeometryJob*>(request->userData);
    // Without a vertex buffer the build is skipped, but the two releases below must still run, or
    // the references taken for this job would never be returned.
    if (request->vertices != nullptr)
    {
        LineStripInput input;
        input.output = reinterpret_cast<LineVertex*>(request->vertices);
        input.parameters = job.parameters;
        input.inputMatrix = job.input;
        input.outputMatrix = job.output;
        input.points = job.positions->points.data();
        input.pointCount = job.pointCount;
        input.loop = job.loop;
        input.swapColorBytes = job.swapColors;
        BuildLineStrip(input);
    }
    // If the renderer has since been destroyed or has moved on to new copies, these calls drop the
    // last references and free the records here.
    LinePointStorage::Release(job.positions);
    LineParameters::Release(job.parameters);
}
} // namespace

void LineRenderer::PrepareGeometryJobs(void* renderers, int32_t count, void* camera, const void* worldToCamera)
{
    // Must come before MakeLineCameraState, which dereferences the camera.
    if (camera == nullptr || count <= 0)
        return;
    dynamic_array<LineRenderer*> typed(kMemTempAlloc);
    RenderersOfRenderables(renderers, count, typed);
    PrepareGeometryJobsFor(typed.data(), count, MakeLineCameraState(camera, worldToCamera));
}

void LineRenderer::PrepareGeometryJobsFor(LineRenderer* const* renderers, int32_t count, const LineCameraState& camera)
{
    LineGeometryJobList<LineGeometryJob> list;
    // The count is cast to unsigned for the reserve, so callers must not pass a negative one.
    list.jobs.reserve(uint32_t(count));
    const bool swapColors = GetGraphicsCaps().usesSwappedVertexColors;
    for (int32_t i = 0; i < count; ++i)
    {
        LineRenderer& line = *renderers[i];
        if (CanReuseLineGeometry(line.m_Geometry, camera) || line.GetPositionCount() < 2)
            continue;
        const int64_t vertexCount = line.GetVertexCount();
        // The count is 64-bit, so it can be compared with the limit before anything narrows it. A
        // line above the limit gets no job.
        if (vertexCount <= 0 || vertexCount > kLineMaxVertexCount)
            continue;
        LineGeometryJob job;
        job.parameters = line.m_Parameters;
        job.positions = line.m_Positions;
        // Each AddRef is matched by one Release in BuildLineGeometryJob. Any test that skips a
        // line therefore belongs above this point, since a later continue would leak both records.
        // The references are taken before scheduling so that an edit made afterwards cannot change
        // data the job is reading.
        job.parameters->AddRef();
        job.positions->AddRef();
        const Matrix4x4f& world = line.m_Record.worldMatrix;
        ChooseLineMatrices(job.parameters->alignment, camera, world, !line.m_UseWorldSpace, job.input, job.output);
        job.pointCount = line.GetPositionCount() + (line.m_Loop ? 1 : 0);
        job.loop = line.m_Loop;
        job.swapColors = swapColors;
        list.Add(job, vertexCount, line.m_Geometry);
    }
    list.Schedule(&BuildLineGeometryJob, camera);
}
