/*
 * Records the positions a moving transform passes through and has jobs build a line strip along
 * them. Before the renderer update, DispatchRecording reports changed transforms, and
 * RecordPosition adds a point to a ring, drops expired ones and maintains a min/max box.
 * UpdateTransformInfo turns that box into bounds, and PrepareGeometryJobsFor drops expired points
 * again and schedules one job per trail whose geometry cannot be reused. The head index, newest
 * index and live count together describe which ring slots are in use and must change together.
 * Jobs hold references to the history and the parameters, so writers call MakeUnique before
 * changing either.
 */
#include "Runtime/Renderers/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
// An inverted box: the first min and max with a real point replace it entirely.
// UpdateTransformInfo recognises it by its infinities as a trail without points.
const Vector3f kEmptyMin(kInf, kInf, kInf);
const Vector3f kEmptyMax(-kInf, -kInf, -kInf);

// The index means something only to the dispatch that issued it, so the two are kept together; -1
// stands for no system.
struct RecordingSystem
{
    TransformChangeDispatch* dispatch = nullptr;
    int32_t index = -1;
};
RecordingSystem s_Recording;

// The system for every change kind, registered again when the dispatch was
// made anew.
int32_t RecordingSystemIndex()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Registers once per dispatch. When the dispatch has gone, the pointer becomes null and the
    // index -1, which callers test for.
    if (dispatch != s_Recording.dispatch)
    {
        s_Recording.dispatch = dispatch;
        s_Recording.index = dispatch != nullptr
                                ? dispatch->RegisterSystem(TransformChangeDispatch::kPositionChange |
                                                           TransformChangeDispatch::kRotationChange |
                                                           TransformChangeDispatch::kScaleChange)
                                : -1;
    }
    return s_Recording.index;
}

// The time manager's current time; 0 without one (a stopped clock).
float GameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}

void RecordChangedTrails(void*, int, const TransformAccess* nodes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        const Vector3f position = transform->GetPosition();
        // Goes through all components because one game object may carry several trails; they all
        // get the same position.
        for (uint32_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(TrailRenderer::GetTypeStatic()))
                static_cast<TrailRenderer*>(component)->RecordPosition(position);
        }
    }
}

void RecordBeforeUpdate(void*, int32_t)
{
    TrailRenderer::DispatchRecording();
}

// Returns the address of the pointer rather than the block itself, so that a caller can exchange a
// shared block for a unique one before writing.
LineParameters** TrailParametersOf(Object& target)
{
    TrailRenderer* trail = dynamic_cast<TrailRenderer*>(&target);
    return trail != nullptr ? &trail->GetParametersHandle() : nullptr;
}

// The old layout's five packed colours.
struct DeprecatedColors
{
    uint32_t colors[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    static const char* GetTypeString() { return "DeprecatedColors"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
        {
            // Each colour passes through a wrapper and back, so the same code serves reading and
            // writing.
            Packed packed{colors[i]};
            transfer.Transfer(packed, kNames[i]);
            colors[i] = packed.rgba;
        }
    }
    struct Packed
    {
        uint32_t rgba;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(rgba, "rgba");
        }
    };
};
} // namespace

// --- The renderer -----------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(TrailRenderer, 96, .initCallback = TrailRenderer::InitializeClass,
                      .cleanupCallback = TrailRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeTrail, label, mode), m_History(ORVEX_NEW(TrailHistory, label, label)),
      m_BoundsMin(kEmptyMin), m_BoundsMax(kEmptyMax), m_Parameters(ORVEX_NEW(LineParameters, label, label))
{
    m_Record.SetReflectionProbeUsage(0);
    m_Record.SetLightProbeUsage(0);
}

// Gives up only this renderer's references. A geometry job that is still running holds its own, so
// both blocks outlive the renderer until the job releases them.
TrailRenderer::~TrailRenderer()
{
    LineParameters::Release(m_Parameters);
    TrailHistory::Release(m_History);
}

void TrailRenderer::InitializeClass()
{
    // Forgets any earlier dispatch, so the system is registered afresh on first use.
    s_Recording = RecordingSystem();
    RegisterTransformUpdate(kRendererTypeTrail);
    GetRendererUpdateManager().SetPreUpdateCallback(kRendererTypeTrail, &RecordBeforeUpdate);
    GetGlobalCallbacks().rendererTypePrepare[kRendererTypeTrail].Register(&TrailRenderer::PrepareGeometryJobs);
    RegisterLineWidthBinding(kTrailRendererBindingKind, TrailRenderer::GetTypeStatic(), &TrailParametersOf);
}

void TrailRenderer::CleanupClass()
{
    GetGlobalCallbacks().rendererTypePrepare[kRendererTypeTrail].Unregister(&TrailRenderer::PrepareGeometryJobs);
    UnregisterLineWidthBinding(kTrailRendererBindingKind);
    s_Recording = RecordingSystem();
}

// Registered the first time a trail enters the scene (a session without
// trails takes none of the 32 systems).
int32_t TrailRenderer::GetRecordingSystem()
{
    return RecordingSystemIndex();
}

void TrailRenderer::DispatchRecording()
{
    const int32_t system = GetRecordingSystem();
    // GetRecordingSystem has just brought s_Recording up to date, so an index of 0 or more implies
    // a dispatch to call.
    if (system >= 0)
        s_Recording.dispatch->DispatchChanges(system, &RecordChangedTrails, nullptr, nullptr, 0);
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Reading writes into the block, which a geometry job may share, so the renderer gets its own
    // first.
    if constexpr (TransferFunction::IsReading())
        LineParameters::MakeUnique(m_Parameters);
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.IsOldVersion(1))
        {
            LineParameters& params = *m_Parameters;
            float startWidth = 1.0f, endWidth = 1.0f;
            transfer.Transfer(startWidth, "m_StartWidth");
            bool hasWidth = transfer.DidReadLastField();
            transfer.Transfer(endWidth, "m_EndWidth");
            // The new read is asked first and the earlier result merged in, so one stored width is
            // enough. If only an end width of 0.2 is found, the start width stays 1.
            hasWidth = transfer.DidReadLastField() || hasWidth;
            if (hasWidth)
                params.SetWidthsFromOldLayout(startWidth, endWidth);
            DeprecatedColors colors;
            transfer.Transfer(colors, "m_Colors");
            if (transfer.DidReadLastField())
            {
                GradientColorKey colorKeys[5];
                GradientAlphaKey alphaKeys[5];
                for (int i = 0; i < 5; ++i)
                {
                    const uint32_t c = colors.colors[i];
                    // Takes byte k, the lowest being red, and scales it to 0..1. For 0x80FF0000,
                    // red and green are 0, blue is 1 and alpha is 128 / 255, about 0.5. The five
                    // keys sit at 0, 0.25, 0.5, 0.75 and 1.
                    auto channel = [c](int k) { return float(double(uint8_t(c >> (8 * k))) / 255.0); };
                    colorKeys[i] = {ColorRGBAf(channel(0), channel(1), channel(2), 1.0f), float(i) * 0.25f};
                    alphaKeys[i] = {channel(3), float(i) * 0.25f};
                }
                params.colorGradient.SetColorKeys(colorKeys, 5);
                params.colorGradient.SetAlphaKeys(alphaKeys, 5);
            }
        }
    }
    if constexpr (TransferFunction::IsReading())
    {
        if (!m_Autodestruct)
            m_HasHadPoints = false;
    }
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    GetParametersForWrite().Reset();
    Clear();
}

void TrailRenderer::CheckConsistency()
{
    GetParametersForWrite().CheckConsistency();
}

void TrailRenderer::Clear()
{
    // MakeUnique leaves a history that a job is reading untouched. With the storage gone, the next
    // AddPosition takes its growing branch and starts again at slot 0.
    TrailHistory::MakeUnique(m_History)->points.clear_dealloc();
    m_NewestIndex = 0;
    m_HeadIndex = 0;
    m_LiveCount = 0;
    m_BoundsMin = kEmptyMin;
    m_BoundsMax = kEmptyMax;
}

// Index 0 is the oldest live point. With 4 slots and the head at 3, index 2 is slot (3 + 2) % 4 =
// 1. Needs at least one live point, since an empty ring would mean a remainder by 0.
const TrailPoint& TrailRenderer::LivePoint(int32_t index) const
{
    const int32_t size = int32_t(m_History->points.size());
    return m_History->points[uint32_t((m_HeadIndex + index) % size)];
}

Vector3f TrailRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= m_LiveCount)
    {
        ORVEX_ERROR("TrailRenderer.GetPosition index out of bounds!");
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return LivePoint(index).position;
}

int32_t TrailRenderer::GetPositions(Vector3f* destination, int32_t length) const
{
    if (length < m_LiveCount)
        ORVEX_ERROR("TrailRenderer.GetPositions array is too small!");
    // A negative length gives 0. With a null destination nothing is written, yet the count is
    // still returned. Points come oldest first.
    const int32_t copied = std::max(0, std::min(m_LiveCount, length));
    for (int32_t i = 0; i < copied && destination != nullptr; ++i)
        destination[i] = LivePoint(i).position;
    return copied;
}

void TrailRenderer::AddPosition(const Vector3f& p)
{
    if (m_LiveCount != 0)
    {
        const Vector3f& newest = m_History->points[uint32_t(m_NewestIndex)].position;
        const double dx = double(newest.x) - p.x, dy = double(newest.y) - p.y, dz = double(newest.z) - p.z;
        // Squared lengths avoid a square root. With a minimum of 0.1, a move of 0.05 gives 0.0025
        // against 0.01 and is dropped. A move of exactly the minimum is dropped too, so even a
        // minimum of 0 rejects a repeated position.
        const double limit = double(m_MinVertexDistance) * double(m_MinVertexDistance);
        if (dx * dx + dy * dy + dz * dz <= limit)
            return;
    }
    // Done after the distance test, so a rejected position never copies a shared history.
    dynamic_array<TrailPoint>& ring = TrailHistory::MakeUnique(m_History)->points;
    const int32_t size = int32_t(ring.size());
    // The ring grows by one slot only when every slot is live; otherwise the slot after the newest
    // one, freed by expiry, is used again.
    if (size == m_LiveCount)
    {
        // The live points are put back in order from slot 0, because a slot appended to a wrapped
        // ring would fall between the wrong neighbours. For example, slots C, A, B with the head
        // at 1 become A, B, C and the new point, with the head at 0 and the newest index at 3.
        dynamic_array<TrailPoint> live(kMemTempAlloc);
        live.resize_uninitialized(uint32_t(m_LiveCount));
        for (int32_t i = 0; i < m_LiveCount; ++i)
            live[uint32_t(i)] = ring[uint32_t((m_HeadIndex + i) % std::max(size, 1))];
        ring.push_back_uninitialized();
        for (int32_t i = 0; i < m_LiveCount; ++i)
            ring[uint32_t(i)] = live[uint32_t(i)];
        m_HeadIndex = 0;
        m_NewestIndex = m_LiveCount;
    }
    else
        m_NewestIndex = (m_NewestIndex + 1) % size;
    ++m_LiveCount;
    ring[uint32_t(m_NewestIndex)] = TrailPoint{p, GameTime()};
}

void TrailRenderer::RemoveExpiredPoints(bool fromTransformUpdate)
{
    const float now = GameTime();
    const int32_t size = int32_t(m_History->points.size());
    // A point recorded at 2 with a lifetime of 5 is still live at 7 and goes once the time is past
    // 7. Points are stored in order of time, so the loop can stop at the first one that stays.
    while (m_LiveCount != 0 && double(now) > double(LivePoint(0).time) + double(m_Time))
    {
        // Only the indices move and the ring itself is not written, so no unique copy is needed
        // even while a job reads it.
        m_HeadIndex = (m_HeadIndex + 1) % size;
        --m_LiveCount;
        // Until RecordPosition rebuilds the box, the old one still encloses the points that
        // remain.
        m_BoundsDirty = true;
    }
    if (m_LiveCount >= 1)
        m_HasHadPoints = true;
    else if (!fromTransformUpdate && m_Autodestruct && m_HasHadPoints && IsPlayModeActive())
    {
        if (GameObject* gameObject = GetGameObjectPtr())
            DestroyObjectDelayed(gameObject, -100.0f);
    }
}

void TrailRenderer::RecordPosition(const Vector3f& p)
{
    AddPosition(p);
    RemoveExpiredPoints(true);
    // Expiry can shrink the box, which takes a scan of all live points; a mere addition can only
    // widen it, so the other branch looks at the newest point alone.
    if (m_BoundsDirty)
    {
        // Seeded with p so that the box is finite even if no live point is left.
        m_BoundsMin = p;
        m_BoundsMax = p;
        for (int32_t i = 0; i < m_LiveCount; ++i)
        {
            const Vector3f& q = LivePoint(i).position;
            if (i == 0)
                m_BoundsMin = m_BoundsMax = q;
            m_BoundsMin = Vector3f(std::min(m_BoundsMin.x, q.x), std::min(m_BoundsMin.y, q.y),
                                   std::min(m_BoundsMin.z, q.z));
            m_BoundsMax = Vector3f(std::max(m_BoundsMax.x, q.x), std::max(m_BoundsMax.y, q.y),
                                   std::max(m_BoundsMax.z, q.z));
        }
        m_BoundsDirty = false;
    }
    else if (m_LiveCount > 0)
    {
        const Vector3f& q = m_History->points[uint32_t(m_NewestIndex)].position;
        m_BoundsMin = Vector3f(std::min(m_BoundsMin.x, q.x), std::min(m_BoundsMin.y, q.y), std::min(m_BoundsMin.z, q.z));
        m_BoundsMax = Vector3f(std::max(m_BoundsMax.x, q.x), std::max(m_BoundsMax.y, q.y), std::max(m_BoundsMax.z, q.z));
    }
}

void TrailRenderer::SetRecordingInterest(bool on)
{
    const int32_t system = GetRecordingSystem();
    Transform* transform = GetRenderingTransform();
    if (system < 0 || transform == nullptr)
        return;
    // The interest is set per transform; without it the dispatch does not report this transform's
    // changes to the recording system.
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        s_Recording.dispatch->SetSystemInterest(*access.hierarchy, access.index, system, on);
}

void TrailRenderer::OnAddedToScene()
{
    SetRecordingInterest(true);
}

void TrailRenderer::OnRemovedFromScene()
{
    SetRecordingInterest(false);
}

int64_t TrailRenderer::GetVertexCount() const
{
    if (m_LiveCount == 0)
        return 0;
    // One point more than recorded, because the job puts the current position in front. An empty
    // trail has no vertices rather than a line of one point.
    return ComputeLineVertexCount(m_LiveCount + 1, m_Parameters->numCornerVertices, m_Parameters->numCapVertices,
                                  false);
}

void TrailRenderer::UpdateTransformInfo(int32_t frame)
{
    Renderer::UpdateTransformInfo(frame);
    const Matrix4x4f& world = m_Record.worldMatrix;
    const Vector3f c = world.GetPosition();
    Vector3f lo = m_BoundsMin, hi = m_BoundsMax;
    // The infinities must not reach the centre, where adding opposite ones would give NaN.
    if (lo.x == kInf || lo.y == kInf || lo.z == kInf || hi.x == -kInf || hi.y == -kInf || hi.z == -kInf)
        lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
    // The strip starts at the current position, which may not be recorded while it is within the
    // minimum distance of the newest point, so the box has to include it.
    lo = Vector3f(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
    hi = Vector3f(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
    // Half the width lies on each side of the line: a multiplier of 2 widens the box by 1 in every
    // direction.
    const float grow = m_Parameters->widthMultiplier * 0.5f;
    const Vector3f centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    const Vector3f extents((hi.x - lo.x) * 0.5f + grow, (hi.y - lo.y) * 0.5f + grow, (hi.z - lo.z) * 0.5f + grow);
    m_Record.worldBounds = AABB(centre, extents);
    // The points are kept in world space, so the local box is derived from the world box and not
    // the other way round.
    m_Record.localBounds = InverseTransformLineBox(world, centre, extents);
    // The scene keeps its own copy of the box, which would otherwise stay at the previous update's
    // value.
    if (IsInScene())
        GetRendererScene().GetBoundingBox(GetSceneHandle()) = m_Record.worldBounds;
}

int32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_LiveCount == 0)
        return -1;
    return AddLineGeometryRenderNode(queue, *this, m_Geometry, GetVertexCount(), kRendererTypeTrail, request.lodFade,
                                     request.nodeIndex, true, nullptr);
}

namespace
{
// Holds copies of what the job needs plus one counted reference to each shared block, so the
// renderer may record, expire or clear points while the job runs.
struct TrailGeometryJob
{
    LineParameters* parameters;
    Matrix4x4f input;
    Matrix4x4f output;
    int32_t pointCount;
    int32_t headIndex;
    TrailHistory* history;
    Vector3f current;
    bool swapColors;
};

void BuildTrailGeometryJob(DynamicGeometryRequest* request)
{
    TrailGeometryJob& job = *static_cast<TrailGeometryJob*>(request->userData);
    if (request->vertices != nullptr)
    {
        const int32_t n = job.pointCount;
        // Short trails avoid a heap allocation; with a 12-byte Vector3f the array holds 166
        // points.
        constexpr int32_t kStackPoints = int32_t(1996 / sizeof(Vector3f));
        Vector3f stackPoints[kStackPoints];
        dynamic_array<Vector3f> heapPoints(kMemTempJobAlloc);
        Vector3f* points = stackPoints;
        if (n > kStackPoints)
        {
            heapPoints.resize_uninitialized(uint32_t(n));
            points = heapPoints.data();
        }
        // The current position first, then the newest recorded point down
        // to the oldest.
        const dynamic_array<TrailPoint>& ring = job.history->points;
        const int32_t size = int32_t(ring.size());
        points[0] = job.current;
        // Walks the ring from the oldest point and fills the array from its end. With n = 4, k = 0
        // goes to points[3] and k = 2 to points[1].
        for (int32_t k = 0; k < n - 1; ++k)
            points[n - 1 - k] = ring[uint32_t((job.headIndex + k) % size)].position;
        LineStripInput input;
        input.output = reinterpret_cast<LineVertex*>(request->vertices);
        input.parameters = job.parameters;
        input.inputMatrix = job.input;
        input.outputMatrix = job.output;
        input.points = points;
        input.pointCount = n;
        input.swapColorBytes = job.swapColors;
        BuildLineStrip(input);
    }
    // Outside the test for vertices, so the references taken at scheduling are given back even
    // when there was no memory to write to.
    TrailHistory::Release(job.history);
    LineParameters::Release(job.parameters);
}
} // namespace

void TrailRenderer::PrepareGeometryJobs(void* renderers, int32_t count, void* camera, const void* worldToCamera)
{
    if (camera == nullptr || count <= 0)
        return;
    dynamic_array<TrailRenderer*> typed(kMemTempAlloc);
    RenderersOfRenderables(renderers, count, typed);
    PrepareGeometryJobsFor(typed.data(), count, MakeLineCameraState(camera, worldToCamera));
}

void TrailRenderer::PrepareGeometryJobsFor(TrailRenderer* const* renderers, int32_t count,
                                           const LineCameraState& camera)
{
    LineGeometryJobList<TrailGeometryJob> list;
    list.jobs.reserve(uint32_t(count));
    const bool swapColors = GetGraphicsCaps().usesSwappedVertexColors;
    for (int32_t i = 0; i < count; ++i)
    {
        TrailRenderer& trail = *renderers[i];
        // Tested before expiry, so a trail that keeps its geometry also keeps the live count it
        // was built with.
        if (CanReuseLineGeometry(trail.m_Geometry, camera))
            continue;
        // May change the live count, so the vertices are counted afterwards. This is also the call
        // that can trigger autodestruct.
        trail.RemoveExpiredPoints(false);
        const int64_t vertexCount = trail.GetVertexCount();
        if (trail.m_LiveCount == 0 || vertexCount <= 0 || vertexCount > kLineMaxVertexCount)
            continue;
        TrailGeometryJob job;
        job.parameters = trail.m_Parameters;
        job.history = trail.m_History;
        // Taken before the job is listed and matched by the two releases at the end of
        // BuildTrailGeometryJob.
        job.parameters->AddRef();
        job.history->AddRef();
        const Matrix4x4f& world = trail.m_Record.worldMatrix;
        ChooseLineMatrices(job.parameters->alignment, camera, world, false, job.input, job.output);
        job.pointCount = trail.m_LiveCount + 1;
        job.headIndex = trail.m_HeadIndex;
        job.current = world.GetPosition();
        job.swapColors = swapColors;
        list.Add(job, vertexCount, trail.m_Geometry);
    }
    list.Schedule(&BuildTrailGeometryJob, camera);
}
