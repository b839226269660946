// Skins the fixture strip given in a text file twice, through the CPU
// buffer-write path (SkinNow into the renderer's vertex buffer on a recording
// device) and through BakeMesh, and prints both results for the outside
// check (skinning_check.py), which computes them on its own.
//
// Fixture file:
//   vertices N
//   N lines: px py pz nx ny nz tx ty tz tw bone0 bone1 weight0 weight1
//   bones B
//   B lines: parent x y z zDegrees bind[16] (parent -1: the renderer;
//            the bind pose column-major)
// Output: "cpu i px py pz nx ny nz tx ty tz tw" and "bake i ..." lines.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
struct Bone
{
    int parent;
    float x, y, z, degrees;
    Matrix4x4f bind;
};

bool ReadFixture(const char* path, std::vector<Vector3f>& positions, std::vector<Vector3f>& normals,
                 std::vector<Vector4f>& tangents, std::vector<BoneWeights4>& weights, std::vector<Bone>& bones)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    int count = 0;
    bool ok = std::fscanf(file, " vertices %d", &count) == 1 && count > 0 && count < 65536;
    for (int i = 0; ok && i < count; ++i)
    {
        Vector3f p, n;
        Vector4f t;
        BoneWeights4 w;
        ok = std::fscanf(file, "%f %f %f %f %f %f %f %f %f %f %d %d %f %f", &p.x, &p.y, &p.z, &n.x, &n.y, &n.z, &t.x,
                         &t.y, &t.z, &t.w, &w.boneIndex[0], &w.boneIndex[1], &w.weight[0], &w.weight[1]) == 14;
        positions.push_back(p);
        normals.push_back(n);
        tangents.push_back(t);
        weights.push_back(w);
    }
    int boneCount = 0;
    ok = ok && std::fscanf(file, " bones %d", &boneCount) == 1 && boneCount > 0 && boneCount < 256;
    for (int b = 0; ok && b < boneCount; ++b)
    {
        Bone bone;
        ok = std::fscanf(file, "%d %f %f %f %f", &bone.parent, &bone.x, &bone.y, &bone.z, &bone.degrees) == 5 &&
             bone.parent < b;
        for (int e = 0; ok && e < 16; ++e)
            ok = std::fscanf(file, "%f", &bone.bind.m_Data[e]) == 1;
        bones.push_back(bone);
    }
    std::fclose(file);
    return ok;
}

void Print(const char* kind, const uint8_t* vertices, uint32_t stride, uint32_t count, uint32_t normalOffset,
           uint32_t tangentOffset)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        float p[3], n[3], t[4];
        const uint8_t* v = vertices + size_t(i) * stride;
        std::memcpy(p, v, sizeof(p));
        std::memcpy(n, v + normalOffset, sizeof(n));
        std::memcpy(t, v + tangentOffset, sizeof(t));
        std::printf("%s %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", kind, i, p[0], p[1], p[2], n[0], n[1],
                    n[2], t[0], t[1], t[2], t[3]);
    }
}

int Run(const char* fixturePath)
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<BoneWeights4> weights;
    std::vector<Bone> bones;
    if (!ReadFixture(fixturePath, positions, normals, tangents, weights, bones))
    {
        std::fprintf(stderr, "skinning-probe: cannot read the fixture '%s'\n", fixturePath);
        return 1;
    }
    const uint32_t count = uint32_t(positions.size());
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    Mesh* baked = static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(normals.data(), count);
    mesh->SetTangents(tangents.data(), count);
    std::vector<int32_t> indices;
    for (uint32_t i = 0; i + 2 < count; ++i)
        indices.insert(indices.end(), {int32_t(i), int32_t(i + 1), int32_t(i + 2)});
    mesh->SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
    mesh->SetBoneWeights(weights.data(), count);
    std::vector<Matrix4x4f> poses;
    for (const Bone& bone : bones)
        poses.push_back(bone.bind);
    mesh->SetBindposes(poses.data(), uint32_t(poses.size()));

    const char* rendererClasses[] = {"SkinnedMeshRenderer", nullptr};
    GameObject* root = CreateGameObject(CoreString("Strip"), rendererClasses);
    SkinnedMeshRenderer* renderer =
        static_cast<SkinnedMeshRenderer*>(root->QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    std::vector<Transform*> transforms;
    dynamic_array<PPtr<Transform>> boneReferences;
    const char* boneClasses[] = {"Transform", nullptr};
    for (const Bone& bone : bones)
    {
        GameObject* gameObject = CreateGameObject(CoreString("Bone"), boneClasses);
        Transform* transform = GetTransformFromObject(*gameObject);
        transform->SetParent(bone.parent < 0 ? GetTransformFromObject(*root) : transforms[size_t(bone.parent)], 0);
        transform->SetLocalPosition(Vector3f(bone.x, bone.y, bone.z));
        transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, bone.degrees * float(M_PI) / 180.0f)));
        transforms.push_back(transform);
        boneReferences.push_back(PPtr<Transform>(transform));
    }
    renderer->SetBones(boneReferences);
    renderer->SetSharedMesh(mesh);
    renderer->SetQuality(2);

    int result = 0;
    const VertexData& data = mesh->GetVertexData();
    const uint32_t stride = data.GetStream(0).stride;
    if (!renderer->SkinNow() || renderer->GetCurrentSkinnedVertices() == nullptr)
    {
        std::fprintf(stderr, "skinning-probe: the renderer was not skinned\n");
        result = 1;
    }
    else
    {
        GetGfxDevice().WaitOnBufferWriteJobs(renderer->GetPendingSkinWrite());
        const auto& bytes = static_cast<gfxtest::TestGfxBuffer*>(renderer->GetCurrentSkinnedVertices()->buffer)->bytes;
        Print("cpu", bytes.data(), stride, count, data.GetChannel(kVertexChannelNormal).offset,
              data.GetChannel(kVertexChannelTangent).offset);
    }
    renderer->BakeMesh(*baked);
    const VertexData& bakedData = baked->GetVertexData();
    if (bakedData.GetVertexCount() != count || !baked->GetSharedMeshData().m_Skin.empty())
    {
        std::fprintf(stderr, "skinning-probe: the baked mesh is not the skinned strip\n");
        result = 1;
    }
    else
        Print("bake", bakedData.GetDataPtr() + bakedData.GetStream(0).offset, bakedData.GetStream(0).stride, count,
              bakedData.GetChannel(kVertexChannelNormal).offset, bakedData.GetChannel(kVertexChannelTangent).offset);
    DestroyObjectHighLevel(root, true);
    DestroyAndFreeObject(mesh);
    DestroyAndFreeObject(baked);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: skinning-probe <fixture>\n");
        return 2;
    }
    gfxtest::TestGfxDevice device(kGfxRendererVulkan);
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    if (!StartFileProbe())
        return 1;
    CreateJobSystem("Skinning Probe", "Worker Thread", 2);
    const int result = Run(argv[1]);
    device.EndAllBufferWriteJobs();
    ShutdownJobSystem();
    if (CleanupObjectModel() != 0)
        return 1;
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    return result;
}
