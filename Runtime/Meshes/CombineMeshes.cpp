/*
 * Merges the vertices, skin and triangles of several mesh instances into one target mesh.
 * CombineMeshes filters the instances, reporting most of those it drops, and hands the same
 * filtered list to CombineMeshVertices and CombineMeshIndices; static batching calls these two as
 * separate steps, vertices first. The vertex step gathers the union of channels, sizes the target,
 * writes the instances one after another and then lets CombineSkin lay out the bones. Vertex and
 * bone numbers stay right only while these passes walk the instances in the same order and skip
 * the same ones.
 */
#include "Runtime/Meshes/CombineMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// The limit is inclusive: a result of exactly 65535 vertices is still built.
constexpr uint32_t kMaxCombinedVertices = 65535;
// Serves both as the tolerance when scales are compared and as the length below which a direction
// counts as zero.
constexpr float kScaleEpsilon = 1e-5f;

// x and y hold the scale, z and w the offset. The comparison is exact, so even a tiny deviation
// counts as a real transform and can cause a UV set to be created.
bool IsIdentityScaleOffset(const Vector4f& v)
{
    return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f;
}

bool Has(const Mesh* mesh, uint32_t channel)
{
    return mesh != nullptr && mesh->GetVertexData().HasChannel(channel);
}

// The mesh that supplies the channel: the additional streams when they
// have it.
const Mesh* SourceOf(const CombineInstance& instance, uint32_t channel)
{
    return Has(instance.additionalStreams, channel) ? instance.additionalStreams : instance.mesh;
}

// Leaves `out` untouched when the mesh lacks the channel, so the defaults the caller filled in
// survive. `out` needs room for one element of `format` per vertex of this mesh.
void ReadConverted(const Mesh& mesh, uint32_t channel, ChannelFormat format, void* out)
{
    const VertexData& vertices = mesh.GetVertexData();
    if (!vertices.HasChannel(channel) || vertices.GetDataPtr() == nullptr)
        return;
    VertexData destination(out, vertices.GetVertexCount(), channel, format);
    VertexData::CopyChannels(vertices.GetVertexCount(), 1u << channel, vertices, destination);
}

// How directions turn under the upper-left 3x3 of a transform.
struct DirectionTransform
{
    Matrix4x4f matrix;
    bool normalize = false;

    // Picks the cheapest matrix that turns directions correctly: the transform itself when it has
    // no scale, the transform divided by a uniform scale, or else the inverse transpose with
    // renormalised results.
    explicit DirectionTransform(const Matrix4x4f& transform)
    {
        float lengths[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const float x = transform.Get(0, axis), y = transform.Get(1, axis), z = transform.Get(2, axis);
            // Squared length of one column, which is the squared scale along that axis. The square
            // root is put off until a case needs it.
            lengths[axis] = x * x + y * y + z * z;
        }
        const float smallest = std::min(lengths[0], std::min(lengths[1], lengths[2]));
        const float largest = std::max(lengths[0], std::max(lengths[1], lengths[2]));
        matrix = transform;
        // No scale to remove: unit directions stay unit length under the transform as it is.
        if (smallest >= 1.0f - kScaleEpsilon && largest <= 1.0f + kScaleEpsilon)
            return;
        // A scale of 2 on all axes gives squared lengths of 4 and a ratio of 1, so it is uniform.
        // Scales of 1, 2 and 1 give a ratio of 2 and fall through to the inverse transpose. The
        // zero test keeps a flattened axis from dividing by zero.
        if (smallest != 0.0f && std::sqrt(largest) / std::sqrt(smallest) < 1.0f + kScaleEpsilon)
        {
            // A uniform scale: divided out, the results stay unit length.
            const float scale = std::sqrt(lengths[0]);
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    matrix.Get(row, column) = transform.Get(row, column) / scale;
            return;
        }
        // A transform that cannot be inverted, such as one with a zero scale, leaves directions
        // unturned.
        if (!InvertMatrix3x4(transform, matrix))
            matrix.SetIdentity();
        // Under uneven scale the plain matrix would tilt normals off their surface; the inverse
        // transpose keeps them perpendicular. It also changes their length, hence the
        // normalisation in Apply.
        matrix.Transpose();
        normalize = true;
    }

    Vector3f Apply(const Vector3f& v) const
    {
        Vector3f turned = matrix.MultiplyVector3(v);
        if (!normalize)
            return turned;
        const float length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
        // Too short to normalise reliably, so the result is a zero vector and not one blown up
        // from rounding noise.
        if (length <= kScaleEpsilon)
            return Vector3f(0.0f, 0.0f, 0.0f);
        return Vector3f(turned.x / length, turned.y / length, turned.z / length);
    }
};

// Sums in 64 bits and saturates. A plain cast could wrap a huge total to a small number that
// passes the vertex limit.
uint32_t TotalVertexCount(const CombineInstance* instances, size_t count)
{
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i)
        if (IsCombinable(instances[i]))
            total += instances[i].mesh->GetVertexCount();
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

// Lays the instances' bind poses end to end and shifts bone indices to match. The target's
// vertices must already have their final count, as the skin array is sized from it.
void CombineSkin(const CombineInstance* instances, size_t count, Mesh& target)
{
    uint32_t totalPoses = 0;
    for (size_t i = 0; i < count; ++i)
        if (IsCombinable(instances[i]))
            totalPoses += instances[i].mesh->GetSharedMeshData().m_BindPose.size();
    // Unsharing comes before the reference is taken, so that the writes below go to the data the
    // target holds afterwards.
    target.UnshareMeshData();
    SharedMeshData& data = target.GetSharedMeshData();
    data.m_Skin.resize_initialized(data.m_VertexData.GetVertexCount());
    data.m_BindPose.resize_uninitialized(totalPoses);
    dynamic_array<uint32_t> hashes(kMemTempAlloc);
    // Bones of a mesh without a matching list of name hashes keep this initial value, so the hash
    // array still lines up with the poses.
    hashes.resize_initialized(totalPoses);
    uint32_t vertices = 0;
    uint32_t poses = 0;
    bool rootTaken = false;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsCombinable(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const SharedMeshData& source = mesh.GetSharedMeshData();
        const uint32_t vertexCount = mesh.GetVertexCount();
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            BoneWeights4 record;
            // Vertices without a skin record, such as those of an unskinned mesh in the mix, get
            // the default one: four zero weights on bone 0.
            if (v < source.m_Skin.size())
            {
                record = source.m_Skin[v];
                // If 20 poses came before this mesh, its bone 3 becomes bone 23. Unused slots are
                // shifted as well, but their weight of 0 keeps them without effect.
                for (int32_t& bone : record.boneIndex)
                    bone += int32_t(poses);
            }
            data.m_Skin[vertices + v] = record;
        }
        const uint32_t poseCount = source.m_BindPose.size();
        if (poseCount != 0)
            std::memcpy(data.m_BindPose.data() + poses, source.m_BindPose.data(), poseCount * sizeof(Matrix4x4f));
        // Copied only if there is one hash per pose; with another count they could not be matched
        // to bones by position.
        if (mesh.GetBoneNameHashes().size() == poseCount && poseCount != 0)
            std::memcpy(hashes.data() + poses, mesh.GetBoneNameHashes().data(), poseCount * 4);
        if (!rootTaken)
        {
            // The first combined instance names the root bone.
            target.SetRootBoneNameHash(mesh.GetRootBoneNameHash());
            rootTaken = true;
        }
        vertices += vertexCount;
        poses += poseCount;
    }
    data.ClearSkinCaches();
    target.SetBoneNameHashes(hashes.data(), hashes.size());
    target.ClearDerivedData();
}

// Appends the instance's triangles at `base`, reversed under a mirroring
// transform.
void AppendInstanceTriangles(const CombineInstance& instance, uint32_t base, dynamic_array<int32_t>& out)
{
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    instance.mesh->GetTrianglesForSubMesh(triangles, instance.subMeshIndex);
    const Matrix4x4f& m = instance.transform;
    // Determinant of the upper-left 3x3. It is negative when the transform mirrors, which flips
    // the facing of the triangles; zero counts as not mirrored.
    const float determinant = m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
                              m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
                              m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
    const size_t n = triangles.size();
    // Reading the whole list backwards reverses the winding of each triangle: 0 1 2, 3 4 5 becomes
    // 5 4 3, 2 1 0. The order of the triangles is reversed with it.
    for (size_t i = 0; i < n; ++i)
        out.push_back(int32_t(base) + triangles[determinant >= 0.0f ? i : n - 1 - i]);
}
} // namespace

// The shared filter of the vertex count, the channel scan, the vertex writing and the skin. A
// change here reaches all of them together, which keeps their running offsets equal. Additional
// streams must match the mesh's vertex count because they are read vertex for vertex alongside it.
bool IsCombinable(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || mesh->GetVertexData().GetDataPtr() == nullptr)
        return false;
    if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    return instance.additionalStreams == nullptr ||
           instance.additionalStreams->GetVertexCount() == mesh->GetVertexCount();
}

// Works in two passes: the first finds the channels and UV sizes the target needs, the second
// writes them. An instance lacking a channel that another one has gets default values there.
bool CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target,
                         bool useMatrices)
{
    const uint32_t total = TotalVertexCount(instances, count);
    // Checked before the target is touched, so a refused combine leaves it as it was.
    if (total > kMaxCombinedVertices)
    {
        ORVEX_REPORT(kLogModeError, target.GetInstanceID(),
                     "Cannot combine meshes into '%s': the result would have %u vertices, more than %u.", name, total,
                     kMaxCombinedVertices);
        return false;
    }

    ChannelFormat formats[kVertexChannelCount];
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    uint32_t mask = 1u << kVertexChannelPosition;
    uint8_t uvDimensions[4] = {0, 0, 0, 0};
    bool skinned = false;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsCombinable(instance))
            continue;
        uint32_t channels = instance.mesh->GetVertexData().GetChannelMask();
        if (instance.additionalStreams != nullptr)
            channels |= instance.additionalStreams->GetVertexData().GetChannelMask();
        uint8_t dimensions[4] = {0, 0, 0, 0};
        for (uint32_t set = 0; set < 4; ++set)
        {
            const uint32_t channel = kVertexChannelTexCoord0 + set;
            if ((channels & (1u << channel)) != 0)
                dimensions[set] = SourceOf(instance, channel)->GetVertexData().GetChannel(channel).dimension;
        }
        // The lightmap placement is baked into the second UV set. A mesh with only the first set
        // therefore gets a second one, later filled from the first, as otherwise there would be
        // nowhere to put the scale and offset. The third set is handled likewise for the realtime
        // lightmap.
        const uint32_t uv0 = 1u << kVertexChannelTexCoord0;
        if ((channels & uv0) != 0 && (channels & (1u << kVertexChannelTexCoord1)) == 0 &&
            !IsIdentityScaleOffset(instance.lightmapScaleOffset))
        {
            channels |= 1u << kVertexChannelTexCoord1;
            dimensions[1] = dimensions[0];
        }
        if ((channels & uv0) != 0 && (channels & (1u << kVertexChannelTexCoord2)) == 0 &&
            !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
        {
            channels |= 1u << kVertexChannelTexCoord2;
            dimensions[2] = dimensions[0];
        }
        mask |= channels;
        for (uint32_t set = 0; set < 4; ++set)
            uvDimensions[set] = std::max(uvDimensions[set], dimensions[set]);
        const SharedMeshData& data = instance.mesh->GetSharedMeshData();
        // One skinned instance is enough to give the whole result a skin. It needs both weights
        // and bind poses to count.
        skinned |= !data.m_Skin.empty() && !data.m_BindPose.empty();
    }
    // A missing set is filled from a lower one, so each set holds at least
    // the components of the set below.
    for (uint32_t set = 1; set < 4; ++set)
        uvDimensions[set] = std::max(uvDimensions[set], uvDimensions[set - 1]);
    // Sets with 2, 0, 3 and 0 components become 2, 2, 3 and 3 in the loop above. The minimum of 1
    // keeps the format valid when no instance has UVs; the mask still decides which sets exist.
    for (uint32_t set = 0; set < 4; ++set)
        formats[kVertexChannelTexCoord0 + set] =
            ChannelFormat{kVertexFormatFloat, uint8_t(std::max<uint8_t>(uvDimensions[set], 1))};

    target.Clear(true);
    target.ResizeVertices(total, mask, mask, formats, target.GetStreamsLayoutForNewData());
    target.SetName(name);
    // The colours below are written in plain RGBA order, so the target must not count as swizzled
    // until the call after the loop converts them.
    target.ClearColorsSwizzled();
    target.UnshareMeshData();
    VertexData& out = target.GetSharedMeshData().m_VertexData;

    uint32_t first = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsCombinable(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const uint32_t n = mesh.GetVertexCount();
        // Built once per instance, as it may involve a matrix inversion, and used for normals and
        // tangents alike.
        const DirectionTransform directions(instance.transform);

        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize_initialized(n);
        mesh.ReadPositions(positions.data());
        for (uint32_t v = 0; v < n; ++v)
        {
            const Vector3f p = useMatrices ? instance.transform.MultiplyPoint3(positions[v]) : positions[v];
            // The raw 12-byte copy relies on the target storing positions as three floats. `first
            // + v` is the vertex's place in the combined mesh.
            std::memcpy(out.GetChannelDataPointer(kVertexChannelPosition, first + v).address, &p, 12);
        }

        if ((mask & (1u << kVertexChannelNormal)) != 0)
        {
            const Mesh* source = SourceOf(instance, kVertexChannelNormal);
            // Instances without normals keep this upward default. It is written as it stands, not
            // turned by the instance's transform, which is why `present` is tested below.
            dynamic_array<Vector3f> normals(n, Vector3f(0.0f, 1.0f, 0.0f), kMemTempAlloc);
            ReadConverted(*source, kVertexChannelNormal, ChannelFormat{kVertexFormatFloat, 3}, normals.data());
            const bool present = Has(source, kVertexChannelNormal);
            for (uint32_t v = 0; v < n; ++v)
            {
                const Vector3f normal = present && useMatrices ? directions.Apply(normals[v]) : normals[v];
                std::memcpy(out.GetChannelDataPointer(kVertexChannelNormal, first + v).address, &normal, 12);
            }
        }

        if ((mask & (1u << kVertexChannelTangent)) != 0)
        {
            const Mesh* source = SourceOf(instance, kVertexChannelTangent);
            dynamic_array<Vector4f> tangents(n, Vector4f(1.0f, 0.0f, 0.0f, 1.0f), kMemTempAlloc);
            ReadConverted(*source, kVertexChannelTangent, ChannelFormat{kVertexFormatFloat, 4}, tangents.data());
            const bool present = Has(source, kVertexChannelTangent);
            for (uint32_t v = 0; v < n; ++v)
            {
                Vector4f t = tangents[v];
                if (present && useMatrices)
                {
                    const Vector3f turned = directions.Apply(Vector3f(t.x, t.y, t.z));
                    // Only the direction is turned; w is carried over from the source unchanged.
                    t = Vector4f(turned.x, turned.y, turned.z, t.w);
                }
                std::memcpy(out.GetChannelDataPointer(kVertexChannelTangent, first + v).address, &t, 16);
            }
        }

        for (uint32_t set = 0; set < 4; ++set)
        {
            const uint32_t channel = kVertexChannelTexCoord0 + set;
            if ((mask & (1u << channel)) == 0)
                continue;
            const uint32_t dimension = formats[channel].dimension;
            dynamic_array<float> values(kMemTempAlloc);
            values.resize_initialized(size_t(n) * dimension);
            const Mesh* source = SourceOf(instance, channel);
            // Takes the set itself or else the nearest lower one the source has: with only set 0
            // present, set 2 is filled from set 0. If there is none at all, the initial values are
            // written.
            for (int32_t lower = int32_t(set); lower >= 0; --lower)
            {
                const uint32_t from = kVertexChannelTexCoord0 + uint32_t(lower);
                if (!Has(source, from))
                    continue;
                // The lower set's values in this set's shape.
                const VertexData& vertices = source->GetVertexData();
                if (vertices.GetDataPtr() != nullptr)
                {
                    // The buffer is labelled with the channel read from, not the one being filled,
                    // because CopyChannels selects the same channel on both sides. The dimension
                    // is already that of the set being filled.
                    VertexData destination(values.data(), n, from,
                                           ChannelFormat{kVertexFormatFloat, uint8_t(dimension)});
                    VertexData::CopyChannels(n, 1u << from, vertices, destination);
                }
                break;
            }
            const Vector4f* scaleOffset = set == 1   ? &instance.lightmapScaleOffset
                                          : set == 2 ? &instance.realtimeLightmapScaleOffset
                                                     : nullptr;
            // A scale of 0.25 with an offset of 0.5 moves a coordinate of 0.5 to 0.625. Both x and
            // y are needed, so one-component sets are left alone.
            if (scaleOffset != nullptr && dimension >= 2 && !IsIdentityScaleOffset(*scaleOffset))
                for (uint32_t v = 0; v < n; ++v)
                {
                    float* uv = values.data() + size_t(v) * dimension;
                    uv[0] = uv[0] * scaleOffset->x + scaleOffset->z;
                    uv[1] = uv[1] * scaleOffset->y + scaleOffset->w;
                }
            for (uint32_t v = 0; v < n; ++v)
                std::memcpy(out.GetChannelDataPointer(int32_t(channel), first + v).address,
                            values.data() + size_t(v) * dimension, dimension * 4);
        }

        if ((mask & (1u << kVertexChannelColor)) != 0)
        {
            const Mesh* source = SourceOf(instance, kVertexChannelColor);
            // Instances without colours come out opaque white.
            dynamic_array<ColorRGBA32> colors(n, ColorRGBA32{255, 255, 255, 255}, kMemTempAlloc);
            if (Has(source, kVertexChannelColor))
                source->ReadColors32(colors.data());
            for (uint32_t v = 0; v < n; ++v)
                std::memcpy(out.GetChannelDataPointer(kVertexChannelColor, first + v).address, &colors[v], 4);
        }
        // Advances only for instances that were written; a skipped one leaves no gap in the
        // numbering.
        first += n;
    }
    target.SwizzleColorsIfNeeded(true);
    // Comes after the vertices because CombineSkin takes the size of the skin from the target's
    // vertex count.
    if (skinned)
        CombineSkin(instances, count, target);
    return true;
}

// Writes one submesh for everything, or one per list entry with submesh i belonging to instance i.
// Without explicit offsets, the list must hold the same usable instances in the same order as the
// vertex step.
void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes,
                        bool useVertexOffsets)
{
    uint32_t running = 0;
    dynamic_array<int32_t> merged(kMemTempAlloc);
    if (mergeSubMeshes)
        target.SetSubMeshCount(1, true);
    else
        target.SetSubMeshCount(uint32_t(count), true);
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (instance.mesh == nullptr)
            continue;
        dynamic_array<int32_t> own(kMemTempAlloc);
        dynamic_array<int32_t>& list = mergeSubMeshes ? merged : own;
        if (instance.subMeshIndex >= 0 && uint32_t(instance.subMeshIndex) < instance.mesh->GetSubMeshCount())
        {
            const uint32_t base = useVertexOffsets ? uint32_t(instance.vertexOffset) : running;
            // Advances by the whole mesh and not just the submesh, since all its vertices were
            // copied: meshes of 100 and 50 vertices start at 0 and 100. The same mesh listed twice
            // is likewise copied and counted twice.
            running += instance.mesh->GetVertexCount();
            AppendInstanceTriangles(instance, base, list);
        }
        // An instance with an invalid submesh index gets an empty list, so the later submeshes
        // keep their numbers.
        if (!mergeSubMeshes)
            target.SetIndices(own.data(), own.size(), uint32_t(i), kPrimitiveTriangles, 0);
    }
    if (mergeSubMeshes)
        target.SetIndices(merged.data(), merged.size(), 0, kPrimitiveTriangles, 0);
}

// Filters first and changes the target only afterwards. Unusable instances are skipped, while an
// unreadable target, the target among the inputs or too many vertices fails the whole call.
bool CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.IsReadable())
    {
        ORVEX_REPORT(kLogModeError, target.GetInstanceID(), "Cannot combine into mesh that does not allow access: %s",
                     target.GetName());
        return false;
    }
    dynamic_array<CombineInstance> good(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            ORVEX_REPORT(kLogModeWarning, target.GetInstanceID(), "Combine mesh instance %zu is null.", i);
            continue;
        }
        // The vertex step clears the target before it reads the inputs, so a target among them
        // would lose its data before being copied.
        if (mesh == &target)
        {
            ORVEX_REPORT(kLogModeError, target.GetInstanceID(),
                         "Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName());
            return false;
        }
        if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        {
            ORVEX_REPORT(kLogModeWarning, mesh->GetInstanceID(), "Submesh index %d is invalid for mesh %s.",
                         instance.subMeshIndex, mesh->GetName());
            continue;
        }
        if (!mesh->IsReadable())
        {
            ORVEX_REPORT(kLogModeWarning, mesh->GetInstanceID(), "Cannot combine mesh that does not allow access: %s",
                         mesh->GetName());
            continue;
        }
        // Empty meshes add nothing and are dropped without a warning.
        if (mesh->GetVertexCount() == 0)
            continue;
        if (!IsCombinable(instance))
        {
            ORVEX_REPORT(kLogModeWarning, mesh->GetInstanceID(), "Cannot combine mesh: %s", mesh->GetName());
            continue;
        }
        good.push_back(instance);
    }
    // The target is cleared and renamed during the vertex step, so its name is copied first and
    // not passed as a pointer into the target.
    const CoreString name(target.GetName());
    if (!CombineMeshVertices(good.data(), good.size(), name.c_str(), target, useMatrices))
        return false;
    // Submeshes are numbered by the filtered list: if input 1 of 3 was dropped, input 2 becomes
    // submesh 1.
    CombineMeshIndices(good.data(), good.size(), target, mergeSubMeshes, false);
    // Follows both steps so that the bounds are computed from the final vertices and triangles.
    target.RecalculateBounds();
    target.FormatVerticesForDevice();
    return true;
}

// First half of static batching: yields a new mesh with vertices but no triangles, always with the
// transforms applied. Returns null if the mesh cannot be created or the vertices exceed the limit.
Mesh* StaticBatching::CombineVertices(const CombineInstance* instances, size_t count, const char* meshName)
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeAfterLoad(0);
    if (!CombineMeshVertices(instances, count, meshName, *mesh, true))
    {
        // The new mesh has not been handed to anyone yet, so it must be destroyed here or it would
        // leak.
        DestroyAndFreeObject(mesh);
        return nullptr;
    }
    return mesh;
}

// Second half of static batching. Each instance's vertexOffset must name the place where its
// vertices start in the combined mesh, as no running count is used here. Each list entry gets its
// own submesh.
void StaticBatching::CombineIndices(const CombineInstance* instances, size_t count, Mesh& mesh)
{
    CombineMeshIndices(instances, count, mesh, false, true);
    // Both flags are set once the indices are written and before the mesh is awakened again, so
    // that it wakes in its final state.
    mesh.SetIsReadable(false);
    mesh.SetKeepIndices(true);
    mesh.AwakeAfterLoad(0);
}
