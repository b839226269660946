/*
 * Draws the emitter's particles in two separate stages. AddAsRenderNode takes a snapshot for the
 * current camera: particles, tile table, matrices and size limits go into a node data block. The
 * node's draw callback later builds quads from that block without going back to the renderer or
 * emitter, and its clean-up callback frees the particle copy. UpdateTransformInfo works out the
 * bounds separately from the emitter's state. The tile table is derived data: loading and the tile
 * setters rebuild it from m_UVAnimation, while SetUVTiles replaces it with the caller's rectangles
 * until the next rebuild.
 */
#include "Runtime/Particles/Legacy/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Particles/Legacy/LegacyParticleGeometry.h"
#include "Runtime/Particles/Legacy/LegacyParticleSupport.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

namespace
{
// The emitter is looked up at each use and not cached, so callers must handle null: the component
// may have no game object, or the object no emitter.
ParticleEmitter* EmitterOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<ParticleEmitter*>(gameObject->QueryComponentByType(ParticleEmitter::GetTypeStatic()))
               : nullptr;
}

// The node's draw: one quad chunk of the device's dynamic geometry.
void DrawLegacyParticleNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t)
{
    // Everything the draw needs comes from the node's data block. The sub-mesh argument is ignored
    // because a node holds a single set of quads.
    const RenderNode& node = nodes[nodeIndex];
    const auto* data = static_cast<const LegacyParticleRenderNodeData*>(node.nodeData);
    if (data == nullptr || data->particleCount <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    // Four corners per particle, so 10 particles ask for 40 vertices. The index count stays 0
    // because the quad primitive takes its vertices in order.
    const uint32_t vertexCount = 4u * uint32_t(data->particleCount);
    DynamicGeometryChunk chunk;
    // Without a buffer, or when no chunk can be had, the node draws nothing this time; nothing has
    // been claimed yet that would need giving back.
    if (buffer == nullptr || !buffer->GetChunk(sizeof(LegacyParticleVertex), vertexCount, 0, kPrimitiveQuads, chunk) ||
        chunk.vertices == nullptr)
        return;
    WriteLegacyParticleQuads(*data, reinterpret_cast<LegacyParticleVertex*>(chunk.vertices),
                             GetGraphicsCaps().usesSwappedVertexColors);
    // The chunk is released with the number of vertices written before DrawChunk uses it; writing
    // to chunk.vertices after this point is not allowed.
    buffer->ReleaseChunk(chunk, vertexCount, 0);
    // The identity matrix goes with vertices that were already placed by WriteLegacyParticleQuads
    // from the matrices in the node data; an object matrix here would move them a second time.
    device.SetWorldMatrixAndType(Matrix4x4f(), 0);
    if (node.passParameters != nullptr)
        device.ApplyShaderParametersForward(node.passParameters);
    const VertexChannelsInfo layout = LegacyParticleVertexLayout();
    buffer->DrawChunk(chunk, ChannelAssigns(channels), layout.GetChannelMask(), device.GetVertexDeclaration(layout),
                      nullptr, 0);
}

void DrawLegacyParticleNodeBatch(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                                 CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps*)
{
    // A custom batcher takes over the whole run. Otherwise each entry is drawn on its own with its
    // own chunk, so a run of 3 nodes gives up to 3 draws.
    if (custom != nullptr)
    {
        custom(nodes, run, count, channels);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        DrawLegacyParticleNode(nodes, run[i].nodeIndex, channels, run[i].subMesh);
}

// Frees just the particle copy, the one block taken from the heap. The data block and the tile
// copy lie in the queue's frame memory and must not be freed here.
void ReleaseLegacyParticleNode(RenderNode* nodes, int32_t nodeIndex)
{
    auto* data = static_cast<LegacyParticleRenderNodeData*>(nodes[nodeIndex].nodeData);
    if (data == nullptr || data->particles == nullptr)
        return;
    ORVEX_FREE(kMemTempJobAlloc, const_cast<ParticleRecord*>(data->particles));
    // Clearing the pointer makes a second clean-up of the same node return early instead of
    // freeing twice.
    data->particles = nullptr;
}

// The box through a rigid matrix: the centre as a point, the extents
// through the matrix's absolute values.
AABB TransformParticleBox(const AABB& box, const Matrix4x4f& m)
{
    // Absolute values keep the result an axis-aligned box that encloses the turned one. Extents
    // (2, 1, 1) turned 90 degrees about z become (1, 2, 1); extents (1, 1, 1) turned 45 degrees
    // about z grow to about (1.41, 1.41, 1).
    const Vector3f c = m.MultiplyPoint3(box.m_Center);
    const Vector3f e = box.m_Extent;
    Vector3f x;
    for (int32_t r = 0; r < 3; ++r)
        (&x.x)[r] = std::fabs(m.Get(r, 0)) * e.x + std::fabs(m.Get(r, 1)) * e.y + std::fabs(m.Get(r, 2)) * e.z;
    return AABB(c, x);
}

// The queue's frame memory in multiples of 4 bytes.
void* AllocateFrameBytes(RenderNodeQueue& queue, size_t bytes)
{
    // Adding 3 and clearing the two low bits rounds up: 5 bytes become 8, while 8 stay 8.
    return queue.AllocateNodeData((bytes + 3u) & ~size_t(3u));
}
} // namespace

template<class TransferFunction>
void UVAnimation::Transfer(TransferFunction& transfer)
{
    // These names are the stored keys, spaces included; changing one would lose the value in
    // existing data.
    transfer.Transfer(xTile, "x Tile");
    transfer.Transfer(yTile, "y Tile");
    transfer.Transfer(cycles, "cycles");
}

ORVEX_IMPLEMENT_CLASS(ParticleRenderer, 26, .initCallback = ParticleRenderer::InitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

ParticleRenderer::ParticleRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeLegacyParticle, label, mode)
{
}

ParticleRenderer::~ParticleRenderer()
{
    FreeUVTiles();
}

void ParticleRenderer::InitializeClass()
{
    // Both registrations are made for the renderer type that the constructor passes to Renderer,
    // so the three uses of that constant must agree.
    RegisterTransformUpdate(kRendererTypeLegacyParticle);
    RegisterRendererType(kRendererTypeLegacyParticle, &AddRenderNodesDefault, &CollectRenderNodesDefault);
}

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    // Only a matching reader can meet data of another version, so for other transfer kinds the
    // flag stays false and the current layout is used.
    bool older = false;
    if constexpr (TransferFunction::IsMatchingReader())
        older = !transfer.IsCurrentVersion();
    // Older data fills the tile columns alone; yTile and cycles keep the values they had before
    // the read.
    if (older)
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
    else
        transfer.Transfer(m_UVAnimation, "UV Animation");
    if constexpr (TransferFunction::IsReading())
    {
        const bool badMode =
            m_StretchParticles < kLegacyParticleBillboard || m_StretchParticles > kLegacyParticleVerticalBillboard;
        // The warning comes before the clamps so that it prints the stored numbers: 0 x 4 is
        // reported as such and then becomes 1 x 4. The mode is reported but left unchanged.
        if (badMode || m_UVAnimation.xTile < 1 || m_UVAnimation.yTile < 1)
            ORVEX_WARNING("%s: particle renderer \"%s\" stores mode %d and tiles %d x %d; tiles below 1 become 1, "
                          "unknown modes draw billboards",
                          ParticleReadSource(transfer), GetName(), int(m_StretchParticles), int(m_UVAnimation.xTile),
                          int(m_UVAnimation.yTile));
        m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
        m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
        LegacyStoredValues values;
        // The second arguments repeat the defaults that Reset sets, so the two places should be
        // changed together.
        values.Check(m_CameraVelocityScale, 0.0f);
        values.Check(m_LengthScale, 2.0f);
        values.Check(m_VelocityScale, 0.0f);
        values.Check(m_MaxParticleSize, 0.25f, 0.0f);
        values.Check(m_UVAnimation.cycles, 1.0f, 0.0f);
        values.Report(transfer, GetType()->className, GetName());
    }
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_StretchParticles = 0;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison also catches NaN, which fails every comparison and so becomes 0; a
    // plain "less than 0" test would let it through.
    if (!(m_MaxParticleSize >= 0.0f))
        m_MaxParticleSize = 0.0f;
    if (!(m_UVAnimation.cycles >= 0.0f))
        m_UVAnimation.cycles = 0.0f;
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
}

void ParticleRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The table itself is not stored, so it has to be built again from the tile counts after each
    // load.
    RebuildUVTiles();
}

void ParticleRenderer::FreeUVTiles()
{
    if (m_UVTiles != nullptr)
        ORVEX_FREE(kMemParticles, m_UVTiles);
    // Pointer and count are cleared together, because AddAsRenderNode takes a count above 0 as
    // proof that the table exists.
    m_UVTiles = nullptr;
    m_UVTileCount = 0;
}

void ParticleRenderer::RebuildUVTiles()
{
    UVAnimation& uv = m_UVAnimation;
    // Clamped here as well, since the divisions and the modulo below need counts of at least 1
    // whoever calls this.
    uv.xTile = std::max(uv.xTile, 1);
    uv.yTile = std::max(uv.yTile, 1);
    // The old table goes first, including one given through SetUVTiles, so each early return below
    // leaves the renderer without a table.
    FreeUVTiles();
    // The product is taken in 64 bits because two large 32-bit counts could overflow. A 1024 x
    // 1024 grid is exactly at the limit and is kept; 1025 x 1024 is refused.
    const int64_t n = int64_t(uv.xTile) * int64_t(uv.yTile);
    if (n == 1 || uint64_t(n) * sizeof(Rectf) > 0xFFFFFFFFull || n > kMaxLegacyParticleTiles)
        return;
    m_UVTiles = static_cast<Rectf*>(ORVEX_MALLOC_ALIGNED(kMemParticles, size_t(n) * sizeof(Rectf), 16));
    if (m_UVTiles == nullptr)
        return;
    m_UVTileCount = int32_t(n);
    const float w = 1.0f / float(uv.xTile), h = 1.0f / float(uv.yTile);
    // Tiles run left to right, then down, while v grows upwards, hence the subtraction from 1. In
    // a 4 x 2 grid w is 0.25 and h is 0.5: tile 0 starts at (0, 0.5), and tile 5, in column 1 of
    // row 1, at (0.25, 0).
    for (int32_t i = 0; i < m_UVTileCount; ++i)
        m_UVTiles[i] =
            Rectf(float(i % uv.xTile) / float(uv.xTile), 1.0f - h - float(i / uv.xTile) / float(uv.yTile), w, h);
}

void ParticleRenderer::SetUVAnimationXTile(int32_t tiles)
{
    tiles = std::max(tiles, 1);
    // An unchanged count returns before the rebuild, so a table from SetUVTiles survives; a
    // changed count replaces it with the regular grid.
    if (tiles == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = tiles;
    RebuildUVTiles();
}

void ParticleRenderer::SetUVAnimationYTile(int32_t tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = tiles;
    RebuildUVTiles();
}

void ParticleRenderer::SetUVAnimationCycles(float cycles)
{
    // NaN fails the comparison and becomes 0 too. The table does not depend on the cycles, so no
    // rebuild is needed; the next render node picks the value up.
    m_UVAnimation.cycles = cycles > 0.0f ? cycles : 0.0f;
}

void ParticleRenderer::SetUVTiles(const Rectf* rects, int32_t count)
{
    // The rectangles are copied and the caller keeps its array. As the old table is freed before
    // the copy, rects must not point into the one GetUVTiles returned. Null or an empty count just
    // removes the table.
    FreeUVTiles();
    if (rects == nullptr || count <= 0)
        return;
    m_UVTiles = static_cast<Rectf*>(ORVEX_MALLOC_ALIGNED(kMemParticles, size_t(count) * sizeof(Rectf), 16));
    if (m_UVTiles == nullptr)
        return;
    std::memcpy(static_cast<void*>(m_UVTiles), rects, size_t(count) * sizeof(Rectf));
    m_UVTileCount = count;
}

void ParticleRenderer::UpdateTransformInfo(int32_t frame)
{
    Renderer::UpdateTransformInfo(frame);
    const ParticleEmitter* emitter = EmitterOf(*this);
    // With no particles or no valid emitter box, both bounds stay a zero-sized box at the origin.
    AABB world(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    AABB local = world;
    if (emitter != nullptr && emitter->GetParticleCount() > 0 && emitter->GetInfo().aabb.IsValid())
    {
        const ParticleEmitterInfo& info = emitter->GetInfo();
        MinMaxAABB box = info.aabb;
        // In this mode a quad trails behind its particle, so the far end of the tail must be
        // inside the box too. With speed 4, size 0.5, length scale 2 and velocity scale 0.1 the
        // factor is 0.25 + 0.1 = 0.35, a tail of 1.4 units.
        if (m_StretchParticles == kLegacyParticleStretchedBehind)
            for (const ParticleRecord& p : emitter->GetParticleArray())
            {
                const float speed2 = SqrMagnitude(p.velocity);
                // Nearly still particles have no usable direction, and dividing by their speed
                // would blow up the tail.
                if (speed2 > 1e-5f)
                    box.Encapsulate(p.position -
                                    p.velocity * (m_LengthScale * p.size / std::sqrt(speed2) + m_VelocityScale));
            }
        // Half the diagonal of a square is its side times 0.7071, so a quad of size 2 needs about
        // 1.41 on each side however it is turned about its centre.
        const float pad = info.maxParticleSizeGrown * 0.70710677f;
        box.m_Min -= Vector3f(pad, pad, pad);
        box.m_Max += Vector3f(pad, pad, pad);
        // No null test is needed: an emitter was found, and EmitterOf finds one only through the
        // game object.
        const GameObject* gameObject = GetGameObjectPtr();
        const Transform* transform = static_cast<const Transform*>(gameObject->QueryTransform());
        // The emitter's box is in the space its particles live in; the other box is derived from
        // it. Both matrices leave out scale, which keeps them rigid as TransformParticleBox
        // expects.
        if (info.useWorldSpace)
        {
            world = box.ToAABB();
            local =
                transform != nullptr ? TransformParticleBox(world, transform->GetWorldToLocalMatrixNoScale()) : world;
        }
        else
        {
            local = box.ToAABB();
            world =
                transform != nullptr ? TransformParticleBox(local, transform->GetLocalToWorldMatrixNoScale()) : local;
        }
    }
    m_Record.worldBounds = world;
    m_Record.localBounds = local;
    // The scene holds its own copy of the world box, which would go stale if only m_Record were
    // updated.
    if (IsInScene())
        GetRendererScene().GetBoundingBox(GetSceneHandle()) = world;
}

int32_t ParticleRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    const ParticleEmitter* emitter = EmitterOf(*this);
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    // These tests come before the base call, so a renderer with nothing to draw never puts a node
    // in the queue.
    if (emitter == nullptr || emitter->GetParticleCount() == 0 || camera == nullptr)
        return -1;
    const int32_t index = Renderer::AddAsRenderNode(queue, request);
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNodes()[index];
    // The block is built in place in the queue's memory and is never deleted, only dropped with
    // that memory.
    auto* data = new (AllocateFrameBytes(queue, sizeof(LegacyParticleRenderNodeData))) LegacyParticleRenderNodeData();

    const int32_t count = emitter->GetParticleCount();
    auto* particles =
        static_cast<ParticleRecord*>(ORVEX_MALLOC(kMemTempJobAlloc, size_t(count) * sizeof(ParticleRecord)));
    // The copy lets the emitter change its array before the node is drawn. From here the node owns
    // it, and ReleaseLegacyParticleNode gives it back under the same memory label.
    std::memcpy(static_cast<void*>(particles), emitter->GetParticleArray().data(),
                size_t(count) * sizeof(ParticleRecord));
    data->particles = particles;
    data->particleCount = count;
    if (m_UVTileCount > 0)
    {
        // Copying the table keeps the node valid if a tile setter frees m_UVTiles before the draw.
        auto* tiles = static_cast<Rectf*>(AllocateFrameBytes(queue, size_t(m_UVTileCount) * sizeof(Rectf)));
        std::memcpy(static_cast<void*>(tiles), m_UVTiles, size_t(m_UVTileCount) * sizeof(Rectf));
        data->uvTiles = tiles;
        data->uvTileCount = m_UVTileCount;
    }

    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = static_cast<const Transform*>(gameObject->QueryTransform());
    const ParticleEmitterInfo& info = emitter->GetInfo();
    data->particleToWorld = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f();
    data->worldToCamera = camera->GetWorldToCameraMatrix();
    data->useWorldSpace = info.useWorldSpace;
    const Vector3f velocity = camera->GetRuntimeSettings().velocity;
    // The camera's velocity is brought into the particles' own space, so that it can be combined
    // with particle velocities; world-space particles take it as it is.
    data->cameraVelocity =
        !info.useWorldSpace && transform != nullptr ? transform->InverseTransformDirection(velocity) : velocity;
    const GameObject* cameraObject = camera->GetGameObjectPtr();
    const Transform* cameraTransform =
        cameraObject != nullptr ? static_cast<const Transform*>(cameraObject->QueryTransform()) : nullptr;
    data->cameraRotation = cameraTransform != nullptr ? cameraTransform->GetRotation() : Quaternionf::Identity();
    // The widest quad allowed at the far plane. A perspective view narrows in proportion to depth,
    // so the limit becomes a factor per unit of depth, negative because camera-space z is negative
    // in front of the camera. With far clip 1000, far width 1000 and a share of 0.25 the factor is
    // -0.25: at z = -10 the limit is 2.5, a quarter of the 10-unit view. An orthographic view is
    // equally wide at all depths and uses the constant.
    const float width = camera->GetFarPlaneWorldWidth() * m_MaxParticleSize;
    if (camera->GetSettings().orthographic)
    {
        data->sizeDepthFactor = 0.0f;
        data->sizeConstant = width;
    }
    else
    {
        data->sizeDepthFactor = -width / camera->GetSettings().farClip;
        data->sizeConstant = 0.0f;
    }
    data->cameraVelocityScale = m_CameraVelocityScale;
    data->velocityScale = m_VelocityScale;
    data->lengthScale = m_LengthScale;
    data->renderMode = m_StretchParticles;
    data->uvFrameCount = LegacyUVFrameCount(m_UVAnimation.cycles, m_UVTileCount);

    // Data and callbacks are set as a group: draw and cleanup both cast nodeData to this type, and
    // without the cleanup the particle copy would leak.
    node.nodeData = data;
    node.draw = &DrawLegacyParticleNode;
    node.batchDraw = &DrawLegacyParticleNodeBatch;
    node.cleanup = &ReleaseLegacyParticleNode;
    node.drawKind = kRenderNodeKindCustom;
    return index;
}
