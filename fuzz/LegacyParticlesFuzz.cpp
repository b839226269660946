// A legacy particle group read from bytes and played: an ellipsoid or mesh
// emitter, an animator and a renderer on one active game object, the mesh
// emitter over a small mesh made from the input. Layout: a head byte (bits
// 0-1 the reader as in the stored-object targets, bit 2 the mesh emitter,
// bits 3-4 its systematic and triangle flags), the mesh (vertex count
// 0..16, index count 0..24, a topology byte, the positions and normals as
// floats, the indices as raw 16-bit values, any of them past the
// vertices), two 16-bit lengths, then the emitter's, the animator's and
// (the rest) the renderer's stored data. Whatever the data: every read
// stays within the rules of its fields, ten updates of 0.02 s keep the
// particle count within 0..16250, the bounds are computed, and the quads
// written into a buffer of exactly four vertices a particle hold only
// finite floats and leave the guard behind the buffer untouched.

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/LegacyParticleGeometry.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_EllipsoidTree = nullptr;
TypeTree* s_MeshTree = nullptr;
TypeTree* s_AnimatorTree = nullptr;
TypeTree* s_RendererTree = nullptr;
TimeManager* s_Time = nullptr;

constexpr float kDeltaTime = 0.02f;
constexpr uint32_t kGuard = 0xA5A5A5A5u;

void InitializeTarget()
{
    fuzzobjects::Initialize();
    s_EllipsoidTree = MakeClassTypeTree<EllipsoidParticleEmitter>();
    s_MeshTree = MakeClassTypeTree<MeshParticleEmitter>();
    s_AnimatorTree = MakeClassTypeTree<ParticleAnimator>();
    s_RendererTree = MakeClassTypeTree<ParticleRenderer>();
    s_Time = static_cast<TimeManager*>(
        Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kTimeManagerSlot, s_Time);
    s_Time->SetDeltaTime(kDeltaTime, kDeltaTime);
}

// The mesh part of the input, made into `mesh`.
void ReadMesh(FuzzInput& input, Mesh& mesh)
{
    const uint32_t vertexCount = input.Take<uint8_t>() % 17u;
    const uint32_t indexCount = input.Take<uint8_t>() % 25u;
    const int32_t topology = int32_t(input.Take<uint8_t>() % 6u);
    std::vector<Vector3f> positions(vertexCount), normals(vertexCount);
    for (Vector3f& p : positions)
        p = Vector3f(input.Take<float>(), input.Take<float>(), input.Take<float>());
    for (Vector3f& n : normals)
        n = Vector3f(input.Take<float>(), input.Take<float>(), input.Take<float>());
    if (vertexCount > 0)
    {
        mesh.SetVertices(positions.data(), vertexCount);
        mesh.SetNormals(normals.data(), vertexCount);
    }
    mesh.UnshareMeshData();
    SharedMeshData& data = mesh.GetSharedMeshData();
    data.m_IndexBuffer.resize_uninitialized(indexCount * 2u);
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        const uint16_t index = input.Take<uint16_t>();
        std::memcpy(data.m_IndexBuffer.data() + 2 * i, &index, 2);
    }
    data.m_SubMeshes.resize_initialized(1);
    data.m_SubMeshes[0] = SubMesh();
    data.m_SubMeshes[0].indexCount = indexCount;
    data.m_SubMeshes[0].topology = topology;
}

bool Finite(const LegacyParticleVertex& v)
{
    const float values[] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.u, v.v};
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

// The renderer's node data for a camera 10 units back looking at the
// origin, with a perspective size limit.
LegacyParticleRenderNodeData NodeOf(const ParticleRenderer& renderer, const ParticleEmitter& emitter)
{
    LegacyParticleRenderNodeData data;
    data.worldToCamera.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
    data.particleToWorld.SetIdentity();
    data.useWorldSpace = emitter.GetInfo().useWorldSpace;
    data.sizeDepthFactor = -(20.0f * renderer.m_MaxParticleSize) / 100.0f;
    data.cameraVelocity = Vector3f(0.5f, 0.0f, 0.0f);
    data.cameraVelocityScale = renderer.m_CameraVelocityScale;
    data.velocityScale = renderer.m_VelocityScale;
    data.lengthScale = renderer.m_LengthScale;
    data.renderMode = renderer.m_StretchParticles;
    data.uvTileCount = renderer.GetUVTileCount();
    data.uvTiles = renderer.GetUVTiles();
    data.uvFrameCount = LegacyUVFrameCount(renderer.GetUVAnimation().cycles, renderer.GetUVTileCount());
    data.particleCount = emitter.GetParticleCount();
    data.particles = emitter.GetParticleArray().data();
    return data;
}

void CheckRead(const ParticleEmitter& emitter, const ParticleAnimator& animator, const ParticleRenderer& renderer)
{
    FUZZ_CHECK(emitter.minSize >= 0.0f && emitter.maxSize >= 0.0f);
    FUZZ_CHECK(std::isfinite(emitter.worldVelocity.x) && std::isfinite(emitter.rndVelocity.y));
    FUZZ_CHECK(animator.damping >= 0.0f && animator.damping <= 1.0f);
    FUZZ_CHECK(animator.sizeGrow >= -1.0f);
    FUZZ_CHECK(renderer.GetUVAnimation().xTile >= 1 && renderer.GetUVAnimation().yTile >= 1);
    FUZZ_CHECK(renderer.GetUVTileCount() >= 0 && renderer.GetUVTileCount() <= kMaxLegacyParticleTiles);
    FUZZ_CHECK(renderer.m_MaxParticleSize >= 0.0f && renderer.GetUVAnimation().cycles >= 0.0f);
}
} // namespace

FUZZ_INITIALIZER(InitializeTarget())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    const uint8_t mode = head & 3;
    const bool meshEmitter = (head & 4) != 0;
    TypedObjectHolder<Mesh> mesh;
    ReadMesh(input, *mesh.object);
    const uint16_t emitterBytes = input.Take<uint16_t>();
    const uint16_t animatorBytes = input.Take<uint16_t>();
    const std::vector<uint8_t> emitterData = input.TakeBytes(emitterBytes);
    const std::vector<uint8_t> animatorData = input.TakeBytes(animatorBytes);
    const std::vector<uint8_t> rendererData = input.TakeRest();

    TypedObjectHolder<GameObject> gameObject;
    TypedObjectHolder<Transform> transform;
    TypedObjectHolder<EllipsoidParticleEmitter> ellipsoid;
    TypedObjectHolder<MeshParticleEmitter> meshKind;
    TypedObjectHolder<ParticleAnimator> animator;
    TypedObjectHolder<ParticleRenderer> renderer;
    ParticleEmitter* emitter = meshEmitter ? static_cast<ParticleEmitter*>(meshKind.object) : ellipsoid.object;
    ReadByMode(*emitter, meshEmitter ? *s_MeshTree : *s_EllipsoidTree, emitterData, mode);
    ReadByMode(*animator.object, *s_AnimatorTree, animatorData, mode);
    ReadByMode(*renderer.object, *s_RendererTree, rendererData, mode);
    CheckRead(*emitter, *animator.object, *renderer.object);
    if (meshEmitter)
    {
        meshKind.object->m_Mesh = PPtr<Mesh>::FromInstanceID(mesh.object->GetInstanceID());
        meshKind.object->m_Systematic = (head & 8) != 0;
        meshKind.object->m_InterpolateTriangles = (head & 16) != 0;
    }

    for (Component* component : {static_cast<Component*>(transform.object), static_cast<Component*>(emitter),
                                 static_cast<Component*>(animator.object), static_cast<Component*>(renderer.object)})
        gameObject.object->AddComponentInternal(component);
    renderer.object->RebuildUVTiles();
    gameObject.object->Activate();
    FUZZ_CHECK(gameObject.object->IsActive());

    for (int32_t frame = 0; frame < 10; ++frame)
    {
        emitter->UpdateParticleSystem(kDeltaTime);
        FUZZ_CHECK(emitter->GetParticleCount() >= 0 && emitter->GetParticleCount() <= kMaxLegacyParticles);
    }
    renderer.object->UpdateTransformInfo(1);

    const LegacyParticleRenderNodeData node = NodeOf(*renderer.object, *emitter);
    const size_t vertices = size_t(4 * node.particleCount);
    std::vector<LegacyParticleVertex> out(vertices + 1);
    std::memset(static_cast<void*>(&out[vertices]), 0xA5, sizeof(LegacyParticleVertex));
    WriteLegacyParticleQuads(node, out.data(), (head & 32) != 0);
    for (size_t i = 0; i < vertices; ++i)
        FUZZ_CHECK(Finite(out[i]));
    const uint32_t* guard = reinterpret_cast<const uint32_t*>(&out[vertices]);
    for (size_t i = 0; i < sizeof(LegacyParticleVertex) / 4; ++i)
        FUZZ_CHECK(guard[i] == kGuard);

    gameObject.object->Deactivate(0);
    // The holders free the components; the game object lets go of them first.
    for (Component* component : {static_cast<Component*>(renderer.object), static_cast<Component*>(animator.object),
                                 static_cast<Component*>(emitter), static_cast<Component*>(transform.object)})
        gameObject.object->RemoveComponent(component);
    return 0;
}

namespace
{
void Append(std::vector<uint8_t>& out, const void* bytes, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + size);
}

struct SeedMesh
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    uint8_t topology = 0;
};

// One input of the layout above from objects' native writings.
std::vector<uint8_t> Compose(uint8_t head, const SeedMesh& mesh, Object& emitter, Object& animator, Object& renderer)
{
    std::vector<uint8_t> out{head, uint8_t(mesh.positions.size()), uint8_t(mesh.indices.size()), mesh.topology};
    for (const Vector3f& p : mesh.positions)
        Append(out, &p, sizeof(p));
    for (const Vector3f& p : mesh.positions)
    {
        const Vector3f n = Normalize(p + Vector3f(0.0f, 1.0f, 0.0f));
        Append(out, &n, sizeof(n));
    }
    for (uint16_t index : mesh.indices)
        Append(out, &index, sizeof(index));
    const std::vector<uint8_t> e = fuzzobjects::Write(emitter), a = fuzzobjects::Write(animator),
                               r = fuzzobjects::Write(renderer);
    const uint16_t el = uint16_t(e.size()), al = uint16_t(a.size());
    Append(out, &el, 2);
    Append(out, &al, 2);
    out.insert(out.end(), e.begin(), e.end());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), r.begin(), r.end());
    return out;
}
} // namespace

// The seeds: an ellipsoid group in each render mode (stretched ones with
// velocities and a camera share, tiles 4 x 2, rotations), a one-shot burst,
// and mesh emitters over a triangle list, a strip with degenerate
// triangles, a list whose index passes the vertices and lines, each
// systematic, on triangles and at random vertices; binary native data, one
// input per mode also through the converting reader.
void SeedLegacyParticles(const std::filesystem::path& folder)
{
    TypedObjectHolder<EllipsoidParticleEmitter> ellipsoid;
    TypedObjectHolder<MeshParticleEmitter> meshKind;
    TypedObjectHolder<ParticleAnimator> animator;
    TypedObjectHolder<ParticleRenderer> renderer;
    ellipsoid.object->Reset();
    meshKind.object->Reset();
    animator.object->Reset();
    renderer.object->Reset();
    ellipsoid.object->rndVelocity = Vector3f(1.0f, 2.0f, 0.5f);
    ellipsoid.object->worldVelocity = Vector3f(0.0f, 1.0f, 0.0f);
    ellipsoid.object->tangentVelocity = Vector3f(0.5f, 0.25f, 1.0f);
    ellipsoid.object->rndRotation = true;
    ellipsoid.object->rndAngularVelocity = 90.0f;
    ellipsoid.object->m_MinEmitterRange = 0.5f;
    animator.object->force = Vector3f(0.0f, -2.0f, 0.0f);
    animator.object->rndForce = Vector3f(1.0f, 1.0f, 1.0f);
    animator.object->worldRotationAxis = Vector3f(0.0f, 3.0f, 0.0f);
    animator.object->sizeGrow = 0.5f;
    animator.object->damping = 0.7f;
    renderer.object->m_VelocityScale = 0.1f;
    renderer.object->m_CameraVelocityScale = 0.5f;
    renderer.object->SetUVAnimationXTile(4);
    renderer.object->SetUVAnimationYTile(2);
    const SeedMesh none;
    for (int32_t mode = 0; mode <= 5; ++mode)
    {
        renderer.object->m_StretchParticles = mode;
        const std::string name = "ellipsoid-mode-" + std::to_string(mode);
        FuzzSeed(folder, "legacy_particles", (name + "-binary").c_str(),
                 Compose(0, none, *ellipsoid.object, *animator.object, *renderer.object));
        FuzzSeed(folder, "legacy_particles", (name + "-converting").c_str(),
                 Compose(1, none, *ellipsoid.object, *animator.object, *renderer.object));
    }
    ellipsoid.object->m_OneShot = true;
    ellipsoid.object->useWorldSpace = false;
    animator.object->SetAutodestruct(true);
    FuzzSeed(folder, "legacy_particles", "one-shot-local",
             Compose(0, none, *ellipsoid.object, *animator.object, *renderer.object));

    meshKind.object->m_MinNormalVelocity = 1.0f;
    meshKind.object->m_MaxNormalVelocity = 2.0f;
    meshKind.object->minEmission = meshKind.object->maxEmission = 400.0f;
    const std::vector<Vector3f> square = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const SeedMesh meshes[] = {
        {square, {0, 1, 2, 1, 3, 2}, 0},
        {square, {0, 0, 1, 1, 2, 3, 3}, 1},
        {square, {0, 1, 9}, 0},
        {square, {0, 1, 1, 2}, 3},
    };
    const char* names[] = {"list", "strip", "past-the-vertices", "lines"};
    for (int32_t m = 0; m < 4; ++m)
        for (uint8_t kind : {uint8_t(4 | 8), uint8_t(4 | 16), uint8_t(4)})
        {
            const std::string name = std::string("mesh-") + names[m] + "-" +
                                     (kind & 8    ? "systematic"
                                      : kind & 16 ? "triangles"
                                                  : "vertices");
            FuzzSeed(folder, "legacy_particles", name.c_str(),
                     Compose(kind, meshes[m], *meshKind.object, *animator.object, *renderer.object));
        }
}
FUZZ_SEEDS(SeedLegacyParticles)
