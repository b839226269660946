/*
 * Holds the settings of a particle renderer, loads and saves them, and turns its mesh references
 * into a packed cache for drawing. On awake it builds that cache and gives the particle system on
 * the same game object a raw pointer to its settings, which it takes back before destruction.
 * Geometry jobs read the strip triangle lists on workers, so both the cache rebuild and the
 * cleanup wait for those jobs first. User nodes registered with the meshes let a deleted mesh drop
 * out of the cache.
 */
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Particles/ParticleReadChecks.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Rendering/ParticleRenderNodes.h"
#include "Runtime/Particles/Rendering/ParticleRendererTransforms.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(ParticleSystemRenderer, 199, .initCallback = ParticleSystemRenderer::InitializeClass,
                      .postInitCallback = ParticleSystemRenderer::PostInitializeClass,
                      .cleanupCallback = ParticleSystemRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

namespace
{
// The tools' marker on the custom-streams toggle.
constexpr TransferMetaFlags kMetaCustomStreamsToggle = 0x800000;
// The mask older files kept in place of the list (position, normal, colour,
// UV).
constexpr int32_t kDefaultStreamMask = 27;

// The message carries the mesh's address as an integer; it is only compared with the cached
// pointers and never dereferenced.
void HandleMeshDeleted(Object* receiver, int32_t, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(reinterpret_cast<const Mesh*>(data.data));
}

// The ids of a stored stream mask's bits, in bit order.
int32_t StreamsFromMask(int32_t mask, uint8_t out[kParticleStreamBufferSize])
{
    struct Bit
    {
        int32_t bit;
        uint8_t ids[3];
        int32_t count;
    };
    // A bit can stand for several ids, and bits outside the table are ignored. Mask 27 (0x1 + 0x2
    // + 0x8 + 0x10) yields 0, 1, 3, 4, 5. All fourteen bits together yield 23 ids, so with the end
    // mark the output needs room for 24 bytes.
    static const Bit kBits[] = {{0x1, {0}, 1},        {0x2, {1}, 1},        {0x4, {2}, 1},        {0x8, {3}, 1},
                                {0x10, {4, 5}, 2},    {0x20, {5, 8, 9}, 3}, {0x40, {10, 11}, 2},  {0x80, {14, 12}, 2},
                                {0x100, {16, 15}, 2}, {0x200, {19, 31}, 2}, {0x400, {21, 22}, 2}, {0x800, {34}, 1},
                                {0x1000, {38}, 1},    {0x2000, {25, 27}, 2}};
    int32_t n = 0;
    for (const Bit& bit : kBits)
    {
        if ((mask & bit.bit) == 0)
            continue;
        for (int32_t k = 0; k < bit.count; ++k)
            out[n++] = bit.ids[k];
    }
    out[n] = kParticleStreamEnd;
    return n;
}

int32_t StoredStreamCount(const uint8_t streams[kParticleStreamBufferSize])
{
    // The bound on n also stops the scan in a list that has no end mark.
    int32_t n = 0;
    while (n < kMaxParticleStreams && streams[n] != kParticleStreamEnd)
        ++n;
    return n;
}
} // namespace

// Accepts a mesh only if it has exactly one submesh, made of triangles or a triangle strip, whose
// 16-bit indices lie inside the index buffer and name existing vertices. Anything else answers
// null, and RefreshMeshCache then leaves the mesh out. The check visits every index, so it costs
// time in proportion to the mesh.
const SubMesh* GetParticleMeshSubMesh(const Mesh& mesh)
{
    if (mesh.GetSubMeshCount() != 1)
        return nullptr;
    const SubMesh& submesh = mesh.GetSubMesh(0);
    if (submesh.topology != kPrimitiveTriangles && submesh.topology != kPrimitiveTriangleStrip)
        return nullptr;
    const uint32_t indexBytes = mesh.GetSharedMeshData().m_IndexBuffer.size();
    const uint16_t* indices = mesh.GetSubMeshIndexData(0);
    // The sum is done in 64 bits because in 32 bits an index count of 0x80000000 would double to 0
    // and pass. A submesh without indices is accepted even when it has no index data.
    if (submesh.indexCount > 0 &&
        (indices == nullptr || uint64_t(submesh.firstByte) + uint64_t(submesh.indexCount) * 2u > indexBytes))
        return nullptr;
    const uint32_t vertexCount = mesh.GetVertexCount();
    for (uint32_t i = 0; i < submesh.indexCount; ++i)
        if (indices[i] >= vertexCount)
            return nullptr;
    return &submesh;
}

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeParticleSystem, label, mode)
{
    // No shadows cast or received, no probes.
    m_Record.SetShadowCastingMode(0);
    m_Record.SetReceiveShadows(false);
    m_Record.SetReflectionProbeUsage(0);
    m_Record.SetLightProbeUsage(0);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // The renderer owns its nodes. RefreshMeshCache creates them on demand, so an entry may still
    // be null.
    for (MeshUserNode*& node : m_MeshNodes)
    {
        if (node != nullptr)
            ORVEX_DELETE(node, kMemParticles);
        node = nullptr;
    }
}

void ParticleSystemRenderer::InitializeClass()
{
    RegisterParticleRenderNodes();
    RegisterParticleRendererTransforms();
}

void ParticleSystemRenderer::PostInitializeClass()
{
    // The callback is registered only when the message has an index; a negative one means there is
    // nothing to attach to.
    if (kOnDidModifyMeshDelete.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(ParticleSystemRenderer::GetTypeStatic(), kOnDidModifyMeshDelete,
                                                    HandleMeshDeleted, kOnDidModifyMeshDelete.GetParameterType());
}

void ParticleSystemRenderer::CleanupClass()
{
    UnregisterParticleRenderNodes();
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    ParticleRendererData& d = m_Data;
    // Kept so that the end of a read can tell whether the render mode changed. If it did, the
    // applied toggle is set to the opposite of the wanted one, so comparing the two must show a
    // difference.
    const uint16_t modeBefore = d.m_RenderMode;
    // A remapping pass is concerned with object references, so it skips the plain values and
    // visits only the mesh references below.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(d.m_RenderMode, "m_RenderMode");
        transfer.Transfer(d.m_SortMode, "m_SortMode");
        transfer.Transfer(d.m_MinParticleSize, "m_MinParticleSize");
        transfer.Transfer(d.m_MaxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(d.m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(d.m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(d.m_LengthScale, "m_LengthScale");
        transfer.Transfer(d.m_SortingFudge, "m_SortingFudge");
        transfer.Transfer(d.m_NormalDirection, "m_NormalDirection");
        transfer.Transfer(d.m_RenderAlignment, "m_RenderAlignment");
        transfer.Transfer(d.m_Pivot, "m_Pivot");
        transfer.Transfer(d.m_UseCustomVertexStreams, "m_UseCustomVertexStreams", kMetaCustomStreamsToggle);
        transfer.Align();

        // The file stores a list of exact length, while memory holds a fixed buffer closed by an
        // end mark; this temporary array converts between the two.
        dynamic_array<uint8_t> streams(kMemTempAlloc);
        if constexpr (!TransferFunction::IsReading())
        {
            const int32_t n = StoredStreamCount(d.m_VertexStreams);
            streams.resize_uninitialized(uint32_t(n));
            // An empty list has no storage to copy into (a null pointer).
            if (n > 0)
                std::memcpy(streams.data(), d.m_VertexStreams, size_t(n));
        }
        transfer.Transfer(streams, "m_VertexStreams");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // When the field is absent from the data, the current stream list stays as it is.
            if (transfer.DidReadLastField())
            {
                uint32_t n = streams.size();
                if (n > uint32_t(kMaxParticleStreams))
                {
                    ORVEX_WARNING("The ParticleSystemRenderer '%s' in '%s' stores %u vertex streams: the first %d "
                                  "are kept",
                                  GetName(), ParticleReadSource(transfer), unsigned(n), kMaxParticleStreams);
                    n = kMaxParticleStreams;
                }
                if (n != 0)
                    std::memcpy(d.m_VertexStreams, streams.data(), n);
                // Overwrites whatever followed the new, possibly shorter list. With the maximum
                // number of streams the mark lands at index kMaxParticleStreams, so the buffer
                // needs one byte more than that.
                d.m_VertexStreams[n] = kParticleStreamEnd;
            }
        }
        if constexpr (TransferFunction::IsMatchingReader())
        {
            // Older data has a bit mask instead of the list. It is expanded after the list has
            // been read, so its ids are the ones that remain; if the mask is missing too, the
            // default 27 applies.
            if (transfer.IsOldVersion(2))
            {
                int32_t mask = kDefaultStreamMask;
                transfer.Transfer(mask, "m_VertexStreamMask");
                if (!transfer.DidReadLastField())
                    mask = kDefaultStreamMask;
                StreamsFromMask(mask, d.m_VertexStreams);
                // For the oldest data a mask other than the default also turns custom streams on.
                if (transfer.IsOldVersion(1) && mask != kDefaultStreamMask)
                    d.m_UseCustomVertexStreams = true;
            }
        }
    }
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
    if constexpr (TransferFunction::IsReading())
    {
        // A new render mode needs a new layout even with the same streams.
        if (d.m_RenderMode != modeBefore)
            d.appliedCustomStreams = !d.m_UseCustomVertexStreams;
    }
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    ParticleRendererData& d = m_Data;
    // The settings are copied from a fresh object one at a time, so a setting added to
    // ParticleRendererData must be added here as well or it will survive a reset.
    const ParticleRendererData defaults;
    d.m_RenderMode = defaults.m_RenderMode;
    d.m_SortMode = defaults.m_SortMode;
    d.m_MinParticleSize = defaults.m_MinParticleSize;
    d.m_MaxParticleSize = defaults.m_MaxParticleSize;
    d.m_CameraVelocityScale = defaults.m_CameraVelocityScale;
    d.m_VelocityScale = defaults.m_VelocityScale;
    d.m_LengthScale = defaults.m_LengthScale;
    d.m_SortingFudge = defaults.m_SortingFudge;
    d.m_NormalDirection = defaults.m_NormalDirection;
    d.m_RenderAlignment = defaults.m_RenderAlignment;
    d.m_Pivot = defaults.m_Pivot;
    d.m_UseCustomVertexStreams = false;
    std::memcpy(d.m_VertexStreams, defaults.m_VertexStreams, sizeof(d.m_VertexStreams));
    std::memcpy(d.appliedStreams, defaults.appliedStreams, sizeof(d.appliedStreams));
    d.vertexStride = 0;
    d.texCoordBytes = 0;
    d.uvSetCount = 0;
    d.meshExtent = 0.0f;
    for (int32_t k = 0; k < kMaxParticleMeshes; ++k)
    {
        m_Mesh[k] = PPtr<Mesh>();
        ClearMeshEntry(k);
    }
    m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void ParticleSystemRenderer::ResetFromContext()
{
    Super::ResetFromContext();
    Reset();
}

void ParticleSystemRenderer::CleanupBeforeDestroy()
{
    // Geometry jobs in flight read the strip triangle lists.
    GetParticleSystemManager().WaitRendererJobs();
    // The meshes must not keep a link to a renderer that is going away.
    for (MeshUserNode* node : m_MeshNodes)
        if (node != nullptr)
            node->Unlink();
    UnlinkFromSystem();
    Super::CleanupBeforeDestroy();
}

ParticleSystem* ParticleSystemRenderer::GetSystem() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<ParticleSystem*>(gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()));
}

void ParticleSystemRenderer::UnlinkFromSystem()
{
    ParticleSystem* system = GetSystem();
    // Clears the link only while it still points at this renderer's settings, so a link to another
    // renderer's data survives. This also makes a second call harmless, as when both game object
    // destruction and CleanupBeforeDestroy come through here.
    if (system != nullptr && system->renderer == &m_Data)
        system->renderer = nullptr;
}

void ParticleSystemRenderer::PrepareForGameObjectDestruction()
{
    UnlinkFromSystem();
    Super::PrepareForGameObjectDestruction();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleRendererData& d = m_Data;
    // The negated comparisons also catch NaN, which fails every ordered test. The minimum is
    // settled first because the maximum is raised to it: a minimum of 0.5 with a maximum of 0.2
    // ends as 0.5 and 0.5.
    if (!(d.m_MinParticleSize > 0.0f))
        d.m_MinParticleSize = 0.0f;
    if (!(d.m_MaxParticleSize >= d.m_MinParticleSize))
        d.m_MaxParticleSize = d.m_MinParticleSize;
    if (!(d.m_NormalDirection >= 0.0f))
        d.m_NormalDirection = 0.0f;
    if (d.m_NormalDirection > 1.0f)
        d.m_NormalDirection = 1.0f;
}

void ParticleSystemRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (GetMaterialCount() < 2)
        SetMaterialCount(2);
    RefreshMeshCache();
    // The system receives a raw pointer into this object, so it must be withdrawn through
    // UnlinkFromSystem before the object dies.
    if (ParticleSystem* system = GetSystem())
        system->renderer = &m_Data;
}

// --- Meshes ---------------------------------------------------------------------------

int32_t ParticleSystemRenderer::CountSetMeshes() const
{
    // Counts references to existing meshes, whether drawable or not. A mesh with two submeshes
    // counts here but not in GetUsableMeshCount.
    int32_t count = 0;
    for (const PPtr<Mesh>& mesh : m_Mesh)
        if (!mesh.IsNull() && InstanceIDToObject(mesh.GetInstanceID()) != nullptr)
            ++count;
    return count;
}

// Empties one cache entry and leaves the mesh reference alone. The node is only unlinked, so a
// later refresh can use it again.
void ParticleSystemRenderer::ClearMeshEntry(int32_t entry)
{
    m_Data.meshes[entry] = nullptr;
    if (m_MeshNodes[entry] != nullptr)
        m_MeshNodes[entry]->Unlink();
    m_StripTriangles[entry].clear();
}

// Rebuilds the cache from the references: `slot` walks the references while `k` counts the entries
// packed so far. References {none, A, B} give the entries A, B and then null. As k never exceeds
// slot, clearing an entry at `slot` cannot touch one already packed.
void ParticleSystemRenderer::RefreshMeshCache()
{
    // Geometry jobs in flight read the strip triangle lists.
    GetParticleSystemManager().WaitRendererJobs();
    int32_t k = 0;
    for (int32_t slot = 0; slot < kMaxParticleMeshes; ++slot)
    {
        m_Data.meshes[slot] = nullptr;
        Mesh* mesh = m_Mesh[slot].Resolve();
        const SubMesh* submesh = mesh != nullptr ? GetParticleMeshSubMesh(*mesh) : nullptr;
        if (submesh == nullptr)
        {
            if (m_MeshNodes[slot] != nullptr)
                m_MeshNodes[slot]->Unlink();
            m_StripTriangles[slot].clear();
            continue;
        }
        m_Data.meshes[k] = mesh;
        dynamic_array<uint16_t>& strip = m_StripTriangles[k];
        strip.clear();
        if (submesh->topology == kPrimitiveTriangleStrip)
        {
            const uint16_t* indices = mesh->GetSubMeshIndexData(0);
            // Turns the strip into a plain triangle list. Written as i + 2 < count, the test gives
            // no triangles for fewer than three indices and cannot wrap below zero.
            for (uint32_t i = 0; i + 2 < submesh->indexCount; ++i)
            {
                const uint16_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
                // A triangle with a repeated index has no area and is dropped, but i still
                // advances, so the winding of the later ones stays right.
                if (a == b || b == c || a == c)
                    continue;
                // Every second triangle of a strip has reversed winding, so its first two indices
                // are swapped. The strip 0, 1, 2, 3 becomes (0, 1, 2) and (2, 1, 3).
                const uint16_t triangle[3] = {(i & 1) == 0 ? a : b, (i & 1) == 0 ? b : a, c};
                for (uint16_t index : triangle)
                    strip.push_back(index);
            }
        }
        // One node of this renderer per mesh.
        bool joined = false;
        // When two references name the same mesh, the earlier entry's node already watches it and
        // the later entry does not register again.
        for (int32_t j = 0; j < k; ++j)
            joined = joined || (m_MeshNodes[j] != nullptr && m_MeshNodes[j]->GetMesh() == mesh);
        if (m_MeshNodes[k] == nullptr)
            m_MeshNodes[k] = ORVEX_NEW(MeshUserNode, kMemParticles, *this);
        if (!joined && m_MeshNodes[k]->GetMesh() != mesh)
            mesh->AddUser(*m_MeshNodes[k]);
        const Vector3f& extent = mesh->GetBounds().m_Extent;
        // Keeps the largest extent met since the last Reset; a refresh with smaller meshes does
        // not lower it.
        m_Data.meshExtent = std::max(m_Data.meshExtent, Magnitude(extent));
        ++k;
    }
}

// Relies on the packing done by RefreshMeshCache and stops at the first null. If the middle one of
// three entries is deleted, the answer is 1 until the next refresh closes the gap.
int32_t ParticleSystemRenderer::GetUsableMeshCount() const
{
    int32_t m = 0;
    while (m < kMaxParticleMeshes && m_Data.meshes[m] != nullptr)
        ++m;
    return m;
}

void ParticleSystemRenderer::OnMeshDeleted(const Mesh* mesh)
{
    // Does not stop at the first match, since one mesh may fill several entries. The serialized
    // references are left untouched.
    for (int32_t k = 0; k < kMaxParticleMeshes; ++k)
        if (m_Data.meshes[k] != nullptr && m_Data.meshes[k] == mesh)
        {
            m_Data.meshes[k] = nullptr;
            if (m_MeshNodes[k] != nullptr)
                m_MeshNodes[k]->Unlink();
        }
}

// --- Vertex streams -------------------------------------------------------------------

void ParticleSystemRenderer::SetActiveVertexStreams(const int32_t* ids, int32_t n)
{
    // Excess ids are cut off rather than refused, which leaves room for the end mark; a null list
    // counts as empty.
    n = std::clamp(n, 0, kMaxParticleStreams);
    if (ids == nullptr)
        n = 0;
    // Only the low byte of an id is kept, so 260 would be stored as 4.
    for (int32_t i = 0; i < n; ++i)
        m_Data.m_VertexStreams[i] = uint8_t(ids[i] & 0xFF);
    // The stored list is never left empty: without ids it becomes the position stream alone.
    if (n == 0)
        m_Data.m_VertexStreams[n++] = kParticleStreamPosition;
    m_Data.m_VertexStreams[n] = kParticleStreamEnd;
    m_Data.m_UseCustomVertexStreams = true;
}

int32_t ParticleSystemRenderer::GetActiveVertexStreams(int32_t* out, int32_t capacity) const
{
    const int32_t stored = StoredStreamCount(m_Data.m_VertexStreams);
    const int32_t total = GetActiveVertexStreamsCount();
    const int32_t copied = std::clamp(capacity, 0, total);
    // Ids past the stored ones can only be the position stream that the count adds when the list
    // lacks it. A stored list 3, 4 is reported as 3, 4 and position. A capacity of zero or less
    // copies nothing.
    for (int32_t i = 0; i < copied; ++i)
        out[i] = i < stored ? int32_t(m_Data.m_VertexStreams[i]) : int32_t(kParticleStreamPosition);
    return copied;
}

int32_t ParticleSystemRenderer::GetActiveVertexStreamsCount() const
{
    const int32_t stored = StoredStreamCount(m_Data.m_VertexStreams);
    const uint8_t* begin = m_Data.m_VertexStreams;
    const bool hasPosition = std::find(begin, begin + stored, uint8_t(kParticleStreamPosition)) != begin + stored;
    return stored + (hasPosition ? 0 : 1);
}

// --- Bounds ---------------------------------------------------------------------------

void ParticleSystemRenderer::SetWorldBounds(const AABB& bounds)
{
    m_WorldBounds = bounds;
    // The record's bounds are written by the transform update, so new particle bounds must request
    // one even when the transform has not moved.
    SetTransformInfoDirty();
}

AABB ParticleSystemRenderer::GetLocalAABB() const
{
    // World bounds expressed about the renderer's own origin.
    return TransformAABB(m_WorldBounds, GetWorldToLocalMatrix());
}
