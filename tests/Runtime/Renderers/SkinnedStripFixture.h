#pragma once

// The skinned strip of the outside skinning checks (skinning_check.py writes
// it), read from its text file and built as a scene: the mesh, a
// SkinnedMeshRenderer on a game object "Strip" and its bone chain.
//
// File:
//   vertices N
//   N lines: px py pz nx ny nz tx ty tz tw bone0 bone1 weight0 weight1
//   bones B
//   B lines: parent x y z zDegrees bind[16] (parent -1: the renderer;
//            the bind pose column-major)

#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace skinnedstrip
{
struct Bone
{
    int parent;
    float x, y, z, degrees;
    Matrix4x4f bind;
};

struct Fixture
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<BoneWeights4> weights;
    std::vector<Bone> bones;
};

// False for a missing or malformed file (a parent not before its child).
inline bool ReadFixture(const char* path, Fixture& out)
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
        out.positions.push_back(p);
        out.normals.push_back(n);
        out.tangents.push_back(t);
        out.weights.push_back(w);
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
        out.bones.push_back(bone);
    }
    std::fclose(file);
    return ok;
}

// The fixture's mesh: its vertices, triangles (i, i + 1, i + 2) for every
// i, bone weights and bind poses.
inline Mesh* MakeMesh(const Fixture& fixture)
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mesh == nullptr)
        return nullptr;
    const uint32_t count = uint32_t(fixture.positions.size());
    mesh->SetVertices(fixture.positions.data(), count);
    mesh->SetNormals(fixture.normals.data(), count);
    mesh->SetTangents(fixture.tangents.data(), count);
    std::vector<int32_t> indices;
    for (uint32_t i = 0; i + 2 < count; ++i)
        indices.insert(indices.end(), {int32_t(i), int32_t(i + 1), int32_t(i + 2)});
    mesh->SetIndicesForSubMesh(indices.data(), uint32_t(indices.size()), -1, kPrimitiveTriangles, true);
    mesh->SetBoneWeights(fixture.weights.data(), count);
    std::vector<Matrix4x4f> poses;
    for (const Bone& bone : fixture.bones)
        poses.push_back(bone.bind);
    mesh->SetBindposes(poses.data(), uint32_t(poses.size()));
    return mesh;
}

// A game object "Strip" with `rendererClasses` (null-terminated, a
// SkinnedMeshRenderer among them) drawing `mesh`, the fixture's bones under
// it, two-bone quality. Null when the object could not be made; `root`
// receives the game object.
inline SkinnedMeshRenderer* MakeRenderer(const Fixture& fixture, Mesh* mesh, const char* const* rendererClasses,
                                         GameObject*& root)
{
    root = CreateGameObject(CoreString("Strip"), rendererClasses);
    if (root == nullptr)
        return nullptr;
    SkinnedMeshRenderer* renderer =
        static_cast<SkinnedMeshRenderer*>(root->QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    if (renderer == nullptr)
        return nullptr;
    std::vector<Transform*> transforms;
    dynamic_array<PPtr<Transform>> boneReferences;
    const char* boneClasses[] = {"Transform", nullptr};
    for (const Bone& bone : fixture.bones)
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
    return renderer;
}
} // namespace skinnedstrip
