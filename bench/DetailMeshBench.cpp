/*
 * Times building a terrain patch's detail mesh and rendering a terrain's details, each next to a
 * plain loop that sets a lower bound. MakeTerrain supplies the terrain for both pairs, and the
 * engine must be started through EnsureWorld before it runs. The mesh pair makes and destroys a
 * mesh in every iteration. The render pair shares one scene whose constructor renders once to fill
 * the patch cache, and the floor loop then reads that cache without changing it.
 */
#include <benchmark/benchmark.h>

// The terrain details' hot paths beside their floors:
// - the patch mesh of 16 x 16 samples with four quad layers of 15 objects a
//   sample at density 1 (61,440 vertices, near the 65,000 budget), beside a
//   plain loop writing the same quads translated to the same sample
//   positions (no noise, height, normal or dither) into the same channels of
//   a reused mesh. Target: within 3x of the floor; the per-object noise,
//   height and normal are the rule's, and their share is the ratio's rest.
// - one render of the detail renderer over a 64 x 64-patch terrain with
//   collecting and a still camera (every patch mesh cached after the first
//   render), beside a loop that makes only the window's distance and frustum
//   tests over the same cached bounds. Target: within 2x of the floor.

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The product is 15,360 objects of four vertices. The floor writes 16-bit indices, so the total
// has to stay within 65,536 vertices: 17 objects a sample would make 69,632 and the indices would
// wrap.
constexpr int32_t kSamples = 16, kLayers = 4, kPerSample = 15;

// Makes a terrain 16 units wide per patch, with the same object count in every sample of every
// layer. The result is a registered object that the callers keep for the life of the process.
TerrainData* MakeTerrain(int32_t patches, int32_t samples, int32_t layers, int32_t perSample)
{
    auto* data = static_cast<TerrainData*>(
        Object::Produce(&TerrainData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(129);
    heightmap.SetSize(Vector3f(float(patches) * 16.0f, 30.0f, float(patches) * 16.0f));
    std::vector<float> heights(129 * 129);
    // The heights roll smoothly between 0.3 and 0.7, so the surface is not flat and height and
    // normal lookups give varying results.
    for (int32_t y = 0; y < 129; ++y)
        for (int32_t x = 0; x < 129; ++x)
            heights[size_t(y) * 129 + size_t(x)] = 0.5f + 0.2f * std::sin(0.1f * float(x)) * std::cos(0.07f * float(y));
    heightmap.SetHeights(0, 0, 129, 129, heights.data(), false);
    DetailDatabase& details = data->GetDetailDatabase();
    // Resolution and prototypes are set before the layers, because each layer is written as a full
    // square of patches * samples cells under a prototype's index.
    details.SetDetailResolution(patches, samples);
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
    std::vector<DetailPrototype> prototypes(static_cast<size_t>(layers));
    for (DetailPrototype& prototype : prototypes)
        prototype.prototypeTexture = PPtr<Texture2D>(texture);
    details.SetDetailPrototypes(prototypes.data(), layers);
    const int32_t side = patches * samples;
    // One map serves every layer. With 64 patches of 4 samples the side is 256, so it holds 65,536
    // equal counts.
    std::vector<int32_t> map(size_t(side) * size_t(side), perSample);
    for (int32_t layer = 0; layer < layers; ++layer)
        details.SetLayers(0, 0, side, side, layer, map.data());
    return data;
}

struct World
{
    World()
    {
        InitializeCore();
        InitializeObjectModel();
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
    }
};

void EnsureWorld()
{
    // A function-local static starts the engine once, whichever benchmark a filter lets run first.
    static World world;
}

void BuildPatchMesh(benchmark::State& state)
{
    EnsureWorld();
    // Static because the library may enter this function several times; the terrain is built on
    // the first entry, outside the timed loop, and needs the engine already started.
    static TerrainData* data = MakeTerrain(1, kSamples, kLayers, kPerSample);
    DetailDatabase& details = data->GetDetailDatabase();
    const Vector3f size = data->GetHeightmap().GetSize();
    for (auto _ : state)
    {
        Mesh* mesh = details.BuildPatchMesh(0, 0, size, kDetailGrass, 1.0f);
        benchmark::DoNotOptimize(mesh);
        // The caller owns the new mesh. Freeing it is part of the timed work, as it is in the
        // floor, so the ratio compares like with like.
        DestroyAndFreeObject(mesh);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kSamples * kLayers * kPerSample);
}

void BuildPatchMeshFloorPlainQuads(benchmark::State& state)
{
    EnsureWorld();
    const int32_t objects = kSamples * kSamples * kLayers * kPerSample;
    // The arrays are allocated once and rewritten in each iteration, so their allocation is not
    // timed. Normals and colours are constant, so they are filled here and only handed to the mesh
    // in the loop.
    std::vector<Vector3f> positions(size_t(objects) * 4), normals(positions.size(), Vector3f(0, 1, 0));
    std::vector<Vector2f> uvs(positions.size()), uvs2(positions.size());
    std::vector<ColorRGBA32> colors(positions.size(), ColorRGBA32(255, 255, 255, 255));
    std::vector<uint16_t> indices(size_t(objects) * 6);
    // A unit quad standing on its bottom centre; the triangles below split it along the diagonal
    // from corner 0 to corner 2.
    const Vector3f corners[4] = {{-0.5f, 0, 0}, {-0.5f, 1, 0}, {0.5f, 1, 0}, {0.5f, 0, 0}};
    const Vector2f quadUVs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    for (auto _ : state)
    {
        Mesh* mesh = CreateMeshObject(0, kMemBaseObject);
        size_t v = 0, n = 0;
        for (int32_t layer = 0; layer < kLayers; ++layer)
            for (int32_t sy = 0; sy < kSamples; ++sy)
                for (int32_t sx = 0; sx < kSamples; ++sx)
                    for (int32_t o = 0; o < kPerSample; ++o)
                    {
                        // A sample is one unit wide here, and all 15 of its objects share its
                        // centre. Sample (3, 5) gives (3.5, 0, 5.5) and a second UV of (0.21875,
                        // 0.34375).
                        const Vector3f p(float(sx) + 0.5f, 0.0f, float(sy) + 0.5f);
                        for (int32_t i = 0; i < 4; ++i)
                        {
                            positions[v + size_t(i)] = p + corners[i];
                            uvs[v + size_t(i)] = quadUVs[i];
                            uvs2[v + size_t(i)] = Vector2f(p.x / 16.0f, p.z / 16.0f);
                        }
                        // Offsets the quad's corners by the vertices already written: the third
                        // object starts at v = 8 and gets 8, 9, 10, 10, 11, 8. The largest index
                        // is 61,439.
                        for (int32_t j = 0; j < 6; ++j)
                            indices[n + size_t(j)] = uint16_t(triangles[j] + v);
                        v += 4;
                        n += 6;
                    }
        mesh->SetVertices(positions.data(), uint32_t(v));
        mesh->SetNormals(normals.data(), uint32_t(v));
        mesh->SetColors32(colors.data(), uint32_t(v));
        mesh->SetUV(0, &uvs[0].x, 2, uint32_t(v));
        mesh->SetUV(1, &uvs2[0].x, 2, uint32_t(v));
        mesh->SetIndicesForSubMesh16(indices.data(), uint32_t(n), -1, 0, false);
        // Comes after the vertices are set, since the bounds are derived from them.
        mesh->RecalculateBounds();
        benchmark::DoNotOptimize(mesh);
        DestroyAndFreeObject(mesh);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * objects);
}

// --- the renderer ------------------------------------------------------------------------

constexpr int32_t kPatches = 64;

// The scene both render benchmarks use, so that the floor tests the very patches the renderer has
// cached.
struct RenderScene
{
    TerrainData* data = nullptr;
    Camera* camera = nullptr;
    DetailRenderer* renderer = nullptr;

    RenderScene()
    {
        EnsureWorld();
        data = MakeTerrain(kPatches, 4, 1, 1);
        const char* const classes[] = {"Transform", "Camera", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        // The terrain is 1024 units square and at most 30 high, so the camera hangs above it near
        // the middle, with patches within range on all sides.
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(Vector3f(512, 40, 500));
        camera = static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
        renderer = new DetailRenderer(PPtr<TerrainData>(data), Vector3f(0, 0, 0));
        // This untimed render builds the patch meshes in range, so the timed ones find them
        // cached. Without it the floor, run alone, would walk an empty cache.
        renderer->Render(*camera, 80.0f, 0, 1.0f, true);
        camera->GetIntermediateRenderers().ClearFrom(0);
    }
};

RenderScene& TheScene()
{
    static RenderScene scene;
    return scene;
}

void RenderStillCamera(benchmark::State& state)
{
    RenderScene& scene = TheScene();
    for (auto _ : state)
    {
        scene.renderer->Render(*scene.camera, 80.0f, 0, 1.0f, true);
        // Each render queues intermediate renderers on the camera. Clearing them in every
        // iteration keeps them from piling up and making later iterations dearer.
        scene.camera->GetIntermediateRenderers().ClearFrom(0);
    }
}

void RenderStillCameraFloorWindowTests(benchmark::State& state)
{
    RenderScene& scene = TheScene();
    const DetailRenderer::PatchCache& cache = scene.renderer->GetCache(kDetailGrass);
    // Squared, to compare with the squared distance without taking a root.
    const float limit = 80.0f * 80.0f;
    for (auto _ : state)
    {
        const Vector3f rel = scene.camera->GetPosition();
        Plane planes[6];
        ExtractProjectionPlanes(scene.camera->GetWorldToClipMatrix(), planes);
        int32_t visible = 0;
        // The mode only repeats the walk over the same cache: 100 cached meshes mean 300 tests.
        // Entries without a mesh are skipped, as they have no bounds.
        for (int32_t mode = 0; mode < 3; ++mode)
            for (const auto& [key, entry] : cache)
                if (entry.mesh != nullptr)
                {
                    const AABB& bounds = entry.mesh->GetBounds();
                    // The distance test comes first, so bounds beyond 80 units skip the frustum
                    // test. The result counts as 0 or 1.
                    visible += CalculateSqrDistance(rel, bounds) <= limit && IntersectAABBFrustum(bounds, planes);
                }
        benchmark::DoNotOptimize(visible);
    }
}
} // namespace

// Both members of a pair report in microseconds, so their ratio can be read straight from the
// output.
BENCHMARK(BuildPatchMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildPatchMeshFloorPlainQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderStillCamera)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderStillCameraFloorWindowTests)->Unit(benchmark::kMicrosecond);
