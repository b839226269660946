// The shape module's mesh source: the area-sorted triangle table built from
// a mesh's triangle submeshes, and the samplers that pick a triangle and a
// point on or in it (ShapeModule.h). The table is built on the main thread;
// the samplers run in the update job and read it only.

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/IndexTopology.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SkinningKernels.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The first test is written so that a value that is not a number fails it and gives 0.
// MaterialColor and SampleTrianglePerimeter rely on the result lying in 0..1.
float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The cross product's length is the area of the parallelogram over both edges, hence the half. A
// triangle whose corners lie on one line has area 0 and adds nothing to the running sum in
// PickTriangleByArea.
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

// Whether submesh s takes part in the table.
bool Included(uint32_t s, bool useMaterialIndex, int32_t materialIndex)
{
    // Both numbers are widened to 64 bits, so a negative material index matches no submesh instead
    // of wrapping to a large unsigned one.
    return !useMaterialIndex || int64_t(s) == int64_t(materialIndex);
}

MeshRenderer* ResolveMeshRenderer(int32_t instanceID)
{
    return PPtr<MeshRenderer>::FromInstanceID(instanceID).Resolve();
}

SkinnedMeshRenderer* ResolveSkinnedMeshRenderer(int32_t instanceID)
{
    return PPtr<SkinnedMeshRenderer>::FromInstanceID(instanceID).Resolve();
}

// A material's "_Color", else its "_TintColor", as bytes; white without
// either (or without a material).
uint32_t MaterialColor(Object* object)
{
    static const FastPropertyName kColor("_Color");
    static const FastPropertyName kTintColor("_TintColor");
    // The type is checked before the static_cast below, because the slot hands over a plain Object
    // that may be null or something other than a material.
    if (object == nullptr || !object->IsDerivedFrom(Material::GetTypeStatic()))
        return 0xFFFFFFFFu;
    Material& material = *static_cast<Material*>(object);
    const int32_t name = material.HasProperty(kColor.index)       ? kColor.index
                         : material.HasProperty(kTintColor.index) ? kTintColor.index
                                                                  : -1;
    if (name < 0)
        return 0xFFFFFFFFu;
    const Vector4f c = material.GetColor(name);
    const float channels[4] = {c.x, c.y, c.z, c.w};
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch)
        out |= uint32_t(Clamp01(channels[ch]) * 255.0f + 0.5f) << (8 * ch);
    // The first channel sits in the lowest byte, the layout EmitMesh multiplies with. A colour of
    // (1, 0.5, 0, 1) gives the bytes 255, 128, 0, 255 and so 0xFF0080FF.
    return out;
}
} // namespace

// Two numbers name a point in the unit square. A point beyond the diagonal is mirrored back into
// the lower triangle, which keeps the samples even over the area without drawing again. With u1
// 0.8 and u2 0.6 the sum is 1.4, so they become 0.2 and 0.4 and the third weight is 0.4.
void SampleBarycentric(Rand4& rand, Lanes4 weights[3])
{
    Lanes4 u1 = rand.GetFloat();
    Lanes4 u2 = rand.GetFloat();
    for (int k = 0; k < 4; ++k)
    {
        if (u1[k] + u2[k] > 1.0f)
        {
            u1[k] = 1.0f - u1[k];
            u2[k] = 1.0f - u2[k];
        }
        weights[0][k] = u1[k];
        weights[1][k] = u2[k];
        weights[2][k] = 1.0f - u1[k] - u2[k];
    }
}

// One number walks t around the outline: 0..1 runs from corner 0 to 1, 1..2 from corner 1 to 2,
// 2..3 from corner 2 back to 0. With u 0.5, t is 1.5 and the weights are 0, 0.5, 0.5, the middle
// of the second edge. Each edge gets a third of the samples whatever its length.
void SampleTrianglePerimeter(Rand4& rand, Lanes4 weights[3])
{
    const Lanes4 u = rand.GetFloat();
    for (int k = 0; k < 4; ++k)
    {
        const float t = 3.0f * (1.0f - u[k]);
        weights[0][k] = Clamp01(1.0f - t) + Clamp01(t - 2.0f);
        weights[1][k] = Clamp01(t) - Clamp01(t - 1.0f);
        weights[2][k] = Clamp01(t - 1.0f) - Clamp01(t - 2.0f);
    }
}

// Picks in proportion to area by walking the running sum until it reaches each lane's threshold.
// With areas 5, 3, 2 (total 10) and u 0.3 the threshold is 7; the sums are 5, then 8, so index 1
// is picked. One walk serves all four lanes and stops once every lane has its triangle. An empty
// table gives -1, so Emit checks for triangles first.
void PickTriangleByArea(Rand4& rand, const ShapeTriangle* table, uint32_t size, float totalArea, int32_t out[4])
{
    const Lanes4 u = rand.GetFloat();
    float threshold[4];
    int open = 4;
    for (int k = 0; k < 4; ++k)
    {
        threshold[k] = (1.0f - u[k]) * totalArea;
        out[k] = -1;
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < size && open > 0; ++i)
    {
        sum += table[i].area;
        for (int k = 0; k < 4; ++k)
            if (out[k] < 0 && sum >= threshold[k])
            {
                out[k] = int32_t(i);
                --open;
            }
    }
    // The total was added up in another order than this walk, so rounding can leave the sum just
    // under a threshold. Such a lane takes the last triangle.
    for (int k = 0; k < 4; ++k)
        if (out[k] < 0)
            out[k] = int32_t(size) - 1;
}

// Works in two passes: the first checks every included submesh and counts its triangles, the
// second fills the table. Nothing is written before the whole mesh has passed, so false always
// leaves the table empty. True does not promise triangles: a mesh with empty submeshes passes with
// none, and Emit tests for that separately.
bool ShapeModule::BuildTriangleTable(const Mesh* mesh, const char* systemName)
{
    triangles.clear();
    submeshColors.clear();
    totalArea = 0.0f;
    if (mesh == nullptr)
        return false;

    const uint32_t vertexCount = mesh->GetVertexCount();
    const uint32_t indexBytes = mesh->GetSharedMeshData().m_IndexBuffer.size();
    const ChannelInfo& position = mesh->GetVertexData().GetChannel(kVertexChannelPosition);
    // EmitMesh reads each position straight from the vertex data as three floats, so any other
    // format has to be refused here.
    const bool positionsUsable = mesh->GetVertexData().HasChannel(kVertexChannelPosition) &&
                                 position.format == kVertexFormatFloat && position.dimension >= 3;
    const char* problem = positionsUsable ? nullptr : "its positions are not three floats";

    // Counting pass: every included submesh must be a 16-bit triangle list
    // or strip inside the index data, with indices below the vertex count.
    uint32_t total = 0;
    uint32_t included = 0;
    for (uint32_t s = 0; s < mesh->GetSubMeshCount() && problem == nullptr; ++s)
    {
        if (!Included(s, m_UseMeshMaterialIndex, m_MeshMaterialIndex))
            continue;
        ++included;
        const SubMesh& submesh = mesh->GetSubMesh(s);
        const uint16_t* indices = mesh->GetSubMeshIndexData(s);
        // The order of the tests matters: the indices are read only after their byte range is
        // known to lie inside the index buffer. The end is computed in 64 bits so that a large
        // start and count cannot wrap. 300 indices from byte 600 need a buffer of at least 1200
        // bytes.
        if (submesh.topology != kPrimitiveTriangles && submesh.topology != kPrimitiveTriangleStrip)
            problem = "a submesh is neither a triangle list nor a strip";
        else if (submesh.indexCount > 0 &&
                 (indices == nullptr || uint64_t(submesh.firstByte) + uint64_t(submesh.indexCount) * 2u > indexBytes))
            problem = "a submesh's indices lie outside its index data";
        else
        {
            for (uint32_t i = 0; i < submesh.indexCount && problem == nullptr; ++i)
                if (indices[i] >= vertexCount)
                    problem = "an index reaches past the vertices";
            // A list's leftover one or two indices make no triangle and drop out of the division.
            // The second pass leaves out the same ones.
            if (problem == nullptr)
                total += submesh.topology == kPrimitiveTriangles
                             ? submesh.indexCount / 3
                             : uint32_t(CountTrianglesInStrip(indices, int32_t(submesh.indexCount)));
        }
    }
    if (problem != nullptr)
    {
        // The table may be rebuilt many times for the same mesh, so the warning is given only when
        // the refused mesh differs from the last one warned about.
        if (warnedMesh != mesh->GetInstanceID())
            ORVEX_WARNING("The mesh '%s' cannot be a particle shape of '%s': %s", mesh->GetName(), systemName, problem);
        warnedMesh = mesh->GetInstanceID();
        return false;
    }

    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(vertexCount);
    mesh->ReadPositions(positions.data());
    triangles.resize_uninitialized(total);
    dynamic_array<uint16_t> list(kMemTempAlloc);
    uint32_t written = 0;
    // Counts the included submeshes, not the mesh's own submesh numbers. With only submesh 2
    // included its triangles carry 0, which is the slot submeshColors keeps for it.
    int16_t s16 = 0;
    for (uint32_t s = 0; s < mesh->GetSubMeshCount(); ++s)
    {
        if (!Included(s, m_UseMeshMaterialIndex, m_MeshMaterialIndex))
            continue;
        const SubMesh& submesh = mesh->GetSubMesh(s);
        const uint16_t* indices = mesh->GetSubMeshIndexData(s);
        // Rounds down to whole triangles: 11 indices use 9.
        uint32_t count = submesh.indexCount / 3 * 3;
        // A strip is rewritten as a plain list so that the loop below handles both topologies. The
        // pointer then refers to the shared scratch list, which holds good until the next strip
        // clears it.
        if (submesh.topology == kPrimitiveTriangleStrip && indices != nullptr)
        {
            list.clear();
            AppendStripAsTriangleList16(indices, int32_t(submesh.indexCount), list);
            indices = list.data();
            count = list.size();
        }
        float area = 0.0f;
        // The table was sized from the counting pass, and the test against total keeps the writes
        // inside it.
        for (uint32_t i = 0; i + 2 < count && written < total; i += 3)
        {
            ShapeTriangle& t = triangles[written++];
            t.index[0] = indices[i];
            t.index[1] = indices[i + 1];
            t.index[2] = indices[i + 2];
            t.submesh = s16;
            t.area = TriangleArea(positions[t.index[0]], positions[t.index[1]], positions[t.index[2]]);
            area += t.area;
        }
        totalArea += area;
        // Steps on even when the submesh gave no triangles, because UpdateMeshColors also uses up
        // one slot per included submesh. Skipping empty ones would shift the colours of those that
        // follow.
        ++s16;
    }
    // Every slot needs a value here, since UpdateMeshColors returns early without mesh colours and
    // EmitMesh still multiplies by what the slots hold.
    submeshColors.resize_uninitialized(included);
    for (uint32_t& colour : submeshColors)
        colour = 0xFFFFFFFFu;
    // Largest first lets PickTriangleByArea reach most thresholds after few steps. After the sort
    // a triangle's submesh is known only from its own field, not from its place in the table.
    std::sort(triangles.begin(), triangles.end(),
              [](const ShapeTriangle& a, const ShapeTriangle& b) { return a.area > b.area; });
    return true;
}

// Gives back whatever is still held, in the order ReleaseMeshData uses, then deletes the node that
// ResolveMesh allocated under the same memory label.
ShapeMeshLink::~ShapeMeshLink()
{
    if (skinData != nullptr)
        ReleaseSkinMeshInfo(skinData);
    if (meshData != nullptr)
        meshData->Release();
    if (node != nullptr)
        ORVEX_DELETE(node, kMemParticles);
}

// Only detaches the node from its mesh. The node itself stays allocated, and ResolveMesh uses it
// again for the next mesh.
void ShapeModule::UnlinkMeshUser()
{
    if (meshSource.node != nullptr)
        meshSource.node->Unlink();
}

// Forgets the mesh and empties the table built from it, so that AcquireMeshData resolves the
// source afresh. A mesh data reference already held is not released here; that is left to
// ReleaseMeshData.
void ShapeModule::OnMeshCleared()
{
    meshSource.cachedMesh = nullptr;
    UnlinkMeshUser();
    triangles.clear();
    submeshColors.clear();
    totalArea = 0.0f;
}

// Takes the mesh from the user node rather than from cachedMesh. A mesh that failed the build has
// a null cachedMesh but is still linked, so once its data changes to something usable it is picked
// up here.
void ShapeModule::OnMeshDataChanged(const char* systemName)
{
    Mesh* mesh = meshSource.node != nullptr ? meshSource.node->GetMesh() : nullptr;
    meshSource.cachedMesh = BuildTriangleTable(mesh, systemName) ? mesh : nullptr;
}

// Finds the mesh for the current source type, notes its bounds for CalculateEmissionBounds, links
// the user node and builds the table. Renderer sources give world bounds, a mesh asset its own
// local ones. Without a mesh the bounds are a point at the origin and the table ends up empty.
void ShapeModule::ResolveMesh(Object& owner, const char* systemName)
{
    Mesh* mesh = nullptr;
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (type == kShapeMeshRendererSource)
    {
        if (MeshRenderer* renderer = ResolveMeshRenderer(m_MeshRenderer))
        {
            mesh = renderer->GetCachedMesh();
            bounds = renderer->GetWorldAABB();
        }
    }
    else if (type == kShapeSkinnedMeshSource)
    {
        if (SkinnedMeshRenderer* renderer = ResolveSkinnedMeshRenderer(m_SkinnedMeshRenderer))
        {
            mesh = renderer->GetMesh();
            bounds = renderer->GetWorldAABB();
        }
    }
    else
    {
        mesh = PPtr<Mesh>::FromInstanceID(m_Mesh).Resolve();
        if (mesh != nullptr)
            bounds = mesh->GetBounds();
    }
    sourceCenter = bounds.m_Center;
    sourceExtent = bounds.m_Extent;
    // Done even when no mesh was found, so the node does not stay with the former one, and before
    // AddUser so that it is free to join the new one.
    UnlinkMeshUser();
    if (mesh != nullptr)
    {
        if (meshSource.node == nullptr)
            meshSource.node = ORVEX_NEW(MeshUserNode, kMemParticles, owner);
        mesh->AddUser(*meshSource.node);
        // The upper limit goes first and the lower one last, so a mesh without submeshes (last is
        // -1) still ends at 0. With three submeshes a stored 7 becomes 2. This must come before
        // the table is built, because Included reads the index.
        const int32_t last = int32_t(mesh->GetSubMeshCount()) - 1;
        m_MeshMaterialIndex = m_MeshMaterialIndex > last ? last : m_MeshMaterialIndex;
        m_MeshMaterialIndex = m_MeshMaterialIndex < 0 ? 0 : m_MeshMaterialIndex;
    }
    meshSource.cachedMesh = BuildTriangleTable(mesh, systemName) ? mesh : nullptr;
}

// Prepares a mesh source for emission: drops a stale mesh, resolves a missing one, takes a
// reference on its data, then refreshes the colours and the skinning record. Each successful call
// needs a ReleaseMeshData; while data is held a further call returns at once. When no usable mesh
// is found nothing is held and Emit places nothing.
void ShapeModule::AcquireMeshData(Object& owner, const char* systemName, const Matrix4x4f* worldToEmitter)
{
    if ((type != kShapeMeshAsset && type != kShapeMeshRendererSource && type != kShapeSkinnedMeshSource) ||
        meshSource.meshData != nullptr)
        return;
    MeshRenderer* meshRenderer = type == kShapeMeshRendererSource ? ResolveMeshRenderer(m_MeshRenderer) : nullptr;
    SkinnedMeshRenderer* skinnedRenderer =
        type == kShapeSkinnedMeshSource ? ResolveSkinnedMeshRenderer(m_SkinnedMeshRenderer) : nullptr;
    Renderer* renderer = meshRenderer != nullptr ? static_cast<Renderer*>(meshRenderer) : skinnedRenderer;
    // A renderer that is gone, or that now draws another mesh, leaves the
    // cached one to be resolved again.
    const Mesh* drawn = meshRenderer != nullptr      ? meshRenderer->GetCachedMesh()
                        : skinnedRenderer != nullptr ? skinnedRenderer->GetMesh()
                                                     : nullptr;
    // A mesh asset has no renderer to compare with, so only the two renderer sources are checked
    // for a change of mesh.
    if (type != kShapeMeshAsset && (renderer == nullptr || drawn != meshSource.cachedMesh))
        OnMeshCleared();
    if (meshSource.cachedMesh == nullptr)
        ResolveMesh(owner, systemName);
    if (meshSource.cachedMesh == nullptr)
        return;
    meshSource.meshData = meshSource.cachedMesh->AcquireSharedMeshData();
    UpdateMeshColors(renderer);
    if (skinnedRenderer != nullptr)
        AcquireSkinData(*skinnedRenderer, worldToEmitter != nullptr ? *worldToEmitter : Matrix4x4f());
}

void ShapeModule::AcquireSkinData(SkinnedMeshRenderer& renderer, const Matrix4x4f& worldToEmitter)
{
    // Bad bone data makes the renderer refuse the record (and say so); the
    // source then places the mesh at rest.
    SkinMeshInfo* info = renderer.PrepareSkinningWithRoot(worldToEmitter);
    if (info == nullptr)
        return;
    const VertexData& vertices = meshSource.meshData->m_VertexData;
    // EmitMesh reads deformed positions from a copy of stream 0 by the mesh's own vertex numbers.
    // The record is therefore kept only when it is skinned on the CPU, has source vertices,
    // matches the vertex count and finds the positions in stream 0. A refused record is released
    // here, as nothing else would hold it.
    if (info->gpuSkinning || info->sourceVertices == nullptr ||
        info->vertexCount != int32_t(vertices.GetVertexCount()) ||
        vertices.GetChannel(kVertexChannelPosition).stream != 0)
    {
        ReleaseSkinMeshInfo(info);
        return;
    }
    meshSource.skinData = info;
    meshSource.skinned = false;
    // Only makes room; SkinnedVertices fills it. A stride of 24 bytes and 1000 vertices take 24000
    // bytes.
    meshSource.skinnedVertices.resize_uninitialized(size_t(info->sourceStride) * size_t(info->vertexCount));
}

// Deforms the mesh on the first request after an acquisition and returns the same copy from then
// on, so a step that emits nothing costs no skinning. Null means there is no skinning record, and
// the caller stays with the mesh's own vertices.
uint8_t* ShapeModule::SkinnedVertices()
{
    SkinMeshInfo* info = meshSource.skinData;
    if (info == nullptr)
        return nullptr;
    if (!meshSource.skinned)
    {
        info->outputVertices = meshSource.skinnedVertices.data();
        // Keeping the source stride means that the stream's channel offsets hold in the copy as
        // well.
        info->outputStride = info->sourceStride;
        DeformSkinnedMesh(*info);
        meshSource.skinned = true;
    }
    return meshSource.skinnedVertices.data();
}

void ShapeModule::UpdateMeshColors(const Renderer* renderer)
{
    if (!m_UseMeshColors || meshSource.cachedMesh == nullptr)
        return;
    // Slots and submeshes are counted apart: with only submesh 2 included, s passes 0 and 1 and
    // then writes slot 0. The test against the slot count keeps the writes inside the table last
    // built.
    uint32_t next = 0;
    for (uint32_t s = 0; s < meshSource.cachedMesh->GetSubMeshCount() && next < submeshColors.size(); ++s)
    {
        if (!Included(s, m_UseMeshMaterialIndex, m_MeshMaterialIndex))
            continue;
        // Submeshes beyond the renderer's materials, and mesh assets, stay
        // white.
        Object* material = renderer != nullptr && int32_t(s) < renderer->GetMaterialCount()
                               ? renderer->GetMaterial(int32_t(s)).Resolve()
                               : nullptr;
        submeshColors[next++] = MaterialColor(material);
    }
}

// The pointers are cleared after the release, so a second call does nothing and the next
// AcquireMeshData no longer sees data as held.
void ShapeModule::ReleaseMeshData()
{
    if (meshSource.skinData != nullptr)
        ReleaseSkinMeshInfo(meshSource.skinData);
    meshSource.skinData = nullptr;
    meshSource.skinned = false;
    if (meshSource.meshData != nullptr)
        meshSource.meshData->Release();
    meshSource.meshData = nullptr;
}

// Needs held mesh data and a table with at least one triangle, which Emit checks. For each group
// of four it picks triangles, blends position, normal and colour by the corner weights, hands the
// points to PlaceParticles4 and then tints the start colours.
void ShapeModule::EmitMesh(const ParticleSystemState& state, ParticleArrays& particles, const Matrix4x4f& emitterMatrix,
                           uint32_t first, bool writeAxis)
{
    const VertexData& vertices = meshSource.meshData->m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    StridedPointer positions = vertices.GetChannelDataPointer(kVertexChannelPosition);
    const ChannelInfo& normal = vertices.GetChannel(kVertexChannelNormal);
    // Without usable normals the direction stays zero. PlaceParticles4 then turns it into +X, and
    // the normal offset moves nothing.
    const bool hasNormals =
        vertices.HasChannel(kVertexChannelNormal) && normal.format == kVertexFormatFloat && normal.dimension >= 3;
    StridedPointer normals = hasNormals ? vertices.GetChannelDataPointer(kVertexChannelNormal) : StridedPointer();
    // A skinned source reads positions and normals from its deformed copy
    // of stream 0, colours from the mesh.
    if (uint8_t* skinned = SkinnedVertices())
    {
        const SkinMeshInfo& info = *meshSource.skinData;
        positions.address = skinned + vertices.GetChannel(kVertexChannelPosition).offset;
        positions.stride = uint32_t(info.outputStride);
        // When the skinning record carries no normals, the mesh's undeformed ones are used with
        // the deformed positions.
        if (hasNormals && info.hasNormals)
        {
            normals.address = skinned + info.normalOffset;
            normals.stride = uint32_t(info.outputStride);
        }
    }
    const ChannelInfo& colour = vertices.GetChannel(kVertexChannelColor);
    const bool hasColours = m_UseMeshColors && vertices.HasChannel(kVertexChannelColor) &&
                            colour.format == kVertexFormatColor && colour.dimension == 4;
    const StridedPointer colours = hasColours ? vertices.GetChannelDataPointer(kVertexChannelColor) : StridedPointer();
    const uint32_t size = triangles.size();
    const uint32_t end = particles.GetCount();
    for (uint32_t i = first; i < end; i += 4)
    {
        int32_t picked[4];
        int32_t corner[4] = {0, 0, 0, 0};
        Lanes4 w[3];
        if (placementMode == kPlaceVertex)
        {
            // Here every triangle is equally likely whatever its area, and a vertex shared by
            // several triangles comes up more often. The corner is 0, 1 or 2, as the upper limit
            // is excluded.
            SampleIntRange(rand, 0, int32_t(size), picked);
            SampleIntRange(rand, 0, 3, corner);
        }
        else
        {
            PickTriangleByArea(rand, triangles.data(), size, totalArea, picked);
            if (placementMode == kPlaceEdge)
                SampleTrianglePerimeter(rand, w);
            else
                SampleBarycentric(rand, w);
        }
        Lanes4x3 p, d;
        uint32_t sampled[4];
        for (int k = 0; k < 4; ++k)
        {
            // The cast turns a negative pick into a huge number, so one comparison catches both
            // ends and falls back to the first triangle.
            const ShapeTriangle& t = triangles[uint32_t(picked[k]) < size ? uint32_t(picked[k]) : 0u];
            float weights[3] = {w[0][k], w[1][k], w[2][k]};
            if (placementMode == kPlaceVertex)
                for (int c = 0; c < 3; ++c)
                    weights[c] = c == corner[k] ? 1.0f : 0.0f;
            Vector3f position(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f);
            uint32_t rgba[4] = {0, 0, 0, 0};
            for (int c = 0; c < 3; ++c)
            {
                // The table was built against this data's vertex count; a
                // vertex past it contributes nothing.
                const uint32_t v = t.index[c];
                if (v >= vertexCount || weights[c] == 0.0f)
                    continue;
                const float* pv = reinterpret_cast<const float*>(positions.address + size_t(v) * positions.stride);
                position += Vector3f(pv[0], pv[1], pv[2]) * weights[c];
                if (hasNormals)
                {
                    const float* nv = reinterpret_cast<const float*>(normals.address + size_t(v) * normals.stride);
                    direction += Vector3f(nv[0], nv[1], nv[2]) * weights[c];
                }
                if (hasColours)
                {
                    const uint8_t* cv = colours.address + size_t(v) * colours.stride;
                    // The weight becomes a byte, and the two lines below divide by 255 with
                    // rounding using shifts. A channel of 200 at weight 0.5 (127) gives 25400 +
                    // 128 = 25528, then (25528 + 99) >> 8 = 100.
                    const uint32_t wb = uint32_t(weights[c] * 255.0f);
                    for (int ch = 0; ch < 4; ++ch)
                    {
                        const uint32_t x = uint32_t(cv[ch]) * wb + 128u;
                        rgba[ch] += (x + (x >> 8)) >> 8;
                    }
                }
            }
            // Vertex colours replace the submesh colour rather than multiply with it. Each sum is
            // capped at 255 so that it cannot spill into the next channel's byte.
            if (hasColours)
                sampled[k] = (rgba[0] > 255u ? 255u : rgba[0]) | (rgba[1] > 255u ? 255u : rgba[1]) << 8 |
                             (rgba[2] > 255u ? 255u : rgba[2]) << 16 | (rgba[3] > 255u ? 255u : rgba[3]) << 24;
            else
                sampled[k] =
                    uint32_t(t.submesh) < submeshColors.size() ? submeshColors[uint32_t(t.submesh)] : 0xFFFFFFFFu;
            // The scale applies to the mesh point only, the normal offset is added unscaled: x 3
            // with scale 2, normal 1 and offset 0.5 gives 6.5. The system's shape scale comes
            // later, in PlaceParticles4.
            position = position * m_MeshScale + direction * m_MeshNormalOffset;
            p.x[k] = position.x;
            p.y[k] = position.y;
            p.z[k] = position.z;
            d.x[k] = direction.x;
            d.y[k] = direction.y;
            d.z[k] = direction.z;
        }
        PlaceParticles4(emitterMatrix, state.shapeScale, particles, i, p, d, randomDirectionAmount,
                        sphericalDirectionAmount, alignToDirection, writeAxis);
        // The colour times the sampled one per channel, rounded.
        for (uint32_t k = 0; k < 4 && i + k < end; ++k)
        {
            uint32_t& c = particles.startColor[i + k];
            uint32_t out = 0;
            for (int ch = 0; ch < 4; ++ch)
            {
                // The same rounded division by 255: white leaves a channel as it was (255 * 255
                // gives 255), and 128 times 128 gives 64.
                const uint32_t x = ((c >> (8 * ch)) & 0xFFu) * ((sampled[k] >> (8 * ch)) & 0xFFu) + 128u;
                out |= ((x + (x >> 8)) >> 8) << (8 * ch);
            }
            c = out;
        }
    }
}
