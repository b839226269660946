// TerrainData objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader, led by the class's own tree, or with bit 2 by
// the version-1 tree; bit 1: swapped byte order); the rest is the object's
// data. Properties: the object written back reads again to the same
// writing; after the consistency step the heightmap's sides, samples and
// tables agree with its levels, every tree stands inside 0..1 on a valid
// prototype, the detail patches are the patch count squared with counts of
// their layers' size, and the splat resolutions lie in 16..2048. Then, with
// no physics module and no renderer, the after-load step (for data small
// enough to awake quickly) and a few operations: heights at the corners and
// the centre, the alphamaps, one patch painted, the trees at the centre
// removed and the base map made at 16 x 16; each keeps its own invariant.
// Last, with two built-in prototypes (a quad and a small mesh) in place of
// the stored ones' geometry, the patch meshes of the first patches in every
// render mode at density 1: each stays inside the vertex and index budgets
// with every index below its vertex count. Then the trees, over two
// built-in prototypes (a mesh tree, and a LOD tree of one level) in place of
// the stored ones, render once from a camera over the terrain on the null
// device: every near tree has a node and lies within the fade end, the
// billboard list runs far to near, and culling collects no more nodes than
// the near trees and the LOD levels give.

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/TerrainStoredForms.h"

namespace
{
TypeTree* s_Tree = nullptr;
TypeTree* s_Version1Tree = nullptr;

void ScreenSize(int32_t& width, int32_t& height)
{
    width = 320;
    height = 240;
}

void Initialize()
{
    fuzzobjects::Initialize();
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    ShaderModule::StaticInitialize();
    NullGfxDevice* device = new NullGfxDevice;
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
        supported = true;
    if (ShadingContext::GetGlobal() == nullptr)
        ShadingContext::CreateGlobal(false);
    ShellScreenHooks screen;
    screen.getScreenSize = &ScreenSize;
    SetShellScreenHooks(screen);
    s_Tree = fuzzobjects::MakeClassTypeTree<TerrainData>();
    fuzzobjects::TypedObjectHolder<TerrainData> layout;
    s_Version1Tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    FUZZ_CHECK(terrainforms::MakeVersion1Tree(*layout.object, *s_Version1Tree));
}

void Read(TerrainData& terrain, const std::vector<uint8_t>& bytes, uint8_t mode)
{
    const TypeTree& tree = (mode & 4) != 0 ? *s_Version1Tree : *s_Tree;
    fuzzobjects::ReadByMode(terrain, tree, bytes, mode & 3);
}

void CheckConsistent(const TerrainData& terrain)
{
    const Heightmap& heightmap = terrain.GetHeightmap();
    FUZZ_CHECK(heightmap.GetLevels() >= 1 && heightmap.GetLevels() <= Heightmap::kMaxLevels);
    FUZZ_CHECK(heightmap.GetWidth() == 16 * (1 << heightmap.GetLevels()) + 1);
    FUZZ_CHECK(heightmap.GetHeight() == heightmap.GetWidth());
    FUZZ_CHECK(heightmap.GetSamples().size() == uint32_t(heightmap.GetWidth() * heightmap.GetHeight()));
    FUZZ_CHECK(heightmap.GetPrecomputedErrors().size() == uint32_t(heightmap.GetPatchCount()));
    FUZZ_CHECK(heightmap.GetMinMaxPatchHeights().size() == 2 * uint32_t(heightmap.GetPatchCount()));

    const TreeDatabase& trees = terrain.GetTreeDatabase();
    for (const TreeInstance& tree : trees.GetInstances())
    {
        for (float value : {tree.position.x, tree.position.y, tree.position.z})
            FUZZ_CHECK(value >= 0.0f && value <= 1.0f);
        FUZZ_CHECK(tree.index >= 0 && uint32_t(tree.index) < trees.GetPrototypes().size());
    }

    const DetailDatabase& details = terrain.GetDetailDatabase();
    const uint64_t count = uint64_t(details.GetPatchCount());
    FUZZ_CHECK(details.GetPatchSamples() >= 1 && details.GetPatchSamples() <= DetailDatabase::kMaxPatchSamples);
    FUZZ_CHECK(uint64_t(details.GetPatches().size()) == count * count);
    const uint64_t block = uint64_t(details.GetPatchSamples()) * uint64_t(details.GetPatchSamples());
    for (const DetailPatch& patch : details.GetPatches())
    {
        FUZZ_CHECK(uint64_t(patch.numberOfObjects.size()) == uint64_t(patch.layerIndices.size()) * block);
        for (uint8_t layer : patch.layerIndices)
            FUZZ_CHECK(layer < details.GetDetailPrototypes().size());
    }

    const SplatDatabase& splats = terrain.GetSplatDatabase();
    for (int32_t resolution : {splats.GetAlphamapResolution(), splats.GetBaseMapResolution()})
        FUZZ_CHECK(resolution >= SplatDatabase::kMinResolution && resolution <= SplatDatabase::kMaxResolution);
}

void Operate(TerrainData& terrain)
{
    const Heightmap& heightmap = terrain.GetHeightmap();
    const float scale = heightmap.GetScale().y;
    for (const auto& [u, v] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f},
                               std::pair{1.0f, 1.0f}, std::pair{0.5f, 0.5f}})
    {
        const float height = heightmap.GetInterpolatedHeight(u, v);
        if (std::isfinite(scale))
            FUZZ_CHECK(std::fabs(height) <= 32768.0f / 32766.0f * std::fabs(scale) * 1.0001f + 1e-6f);
    }

    SplatDatabase& splats = terrain.GetSplatDatabase();
    const int32_t side = std::min(splats.GetAlphamapResolution(), 64);
    if (splats.GetDepth() > 0 && splats.GetDepth() <= 16)
    {
        std::vector<float> weights(size_t(side) * size_t(side) * size_t(splats.GetDepth()), -1.0f);
        splats.GetAlphamaps(0, 0, side, side, weights.data());
        for (float weight : weights)
            FUZZ_CHECK(weight >= 0.0f && weight <= 1.0f);
    }

    DetailDatabase& details = terrain.GetDetailDatabase();
    if (details.GetPatchCount() > 0 && !details.GetDetailPrototypes().empty() && details.GetPatchSamples() <= 64)
    {
        const int32_t samples = details.GetPatchSamples();
        std::vector<int32_t> map(size_t(samples) * size_t(samples), 300);
        details.SetLayers(0, 0, samples, samples, 0, map.data());
        const DetailPatch& patch = details.GetPatches()[0];
        FUZZ_CHECK(patch.numberOfObjects.size() == patch.layerIndices.size() * uint32_t(samples * samples));
        std::vector<int32_t> read(map.size(), -1);
        details.GetLayer(0, 0, samples, samples, 0, read.data());
        for (int32_t value : read)
            FUZZ_CHECK(value == 255);
    }

    TreeDatabase& trees = terrain.GetTreeDatabase();
    const int32_t before = trees.GetTreeCount();
    const int32_t removed = trees.RemoveTrees(0.5f, 0.5f, 0.25f, -1);
    FUZZ_CHECK(removed >= 0 && trees.GetTreeCount() == before - removed);

    if (splats.GetDepth() <= 16 && splats.GetAlphamapResolution() <= 256)
    {
        splats.SetBaseMapResolution(16);
        FUZZ_CHECK(splats.GetBaseMap() != nullptr && splats.GetBaseMap()->GetDataWidth() == 16);
        FUZZ_CHECK(splats.GetMetallicBaseMap()->GetDataWidth() == std::min(splats.GetAlphamapResolution(), 4));
        FUZZ_CHECK(!splats.IsBasemapDirty());
    }
}

// Prototype i gets the quad (even i) or a five-vertex mesh (odd i).
void GiveBuiltInGeometry(DetailPrototype& prototype, uint32_t i)
{
    const uint32_t vertices = i % 2 == 0 ? 4 : 5;
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0}, small[9] = {0, 1, 2, 2, 3, 0, 3, 4, 0};
    prototype.vertices.resize_with_value(vertices, Vector3f(0.5f, 1.0f, 0.0f));
    prototype.normals.resize_with_value(i % 2 == 0 ? 0 : vertices, Vector3f(0.0f, 1.0f, 0.0f));
    prototype.uvs.resize_with_value(vertices, Vector2f(0.5f, 0.5f));
    prototype.colors.resize_with_value(vertices, ColorRGBA32(255, 255, 255, 255));
    prototype.triangles.clear();
    for (uint16_t index : i % 2 == 0 ? std::vector<uint16_t>(quad, quad + 6) : std::vector<uint16_t>(small, small + 9))
        prototype.triangles.push_back(index);
}

void BuildPatchMeshes(TerrainData& terrain)
{
    DetailDatabase& details = terrain.GetDetailDatabase();
    if (details.GetPatchSamples() > 64)
        return;
    for (uint32_t i = 0; i < details.GetDetailPrototypes().size(); ++i)
        GiveBuiltInGeometry(details.GetDetailPrototypes()[i], i);
    const int32_t count = details.GetPatchCount();
    int32_t built = 0;
    for (int32_t py = 0; py < count && built < 8; ++py)
        for (int32_t px = 0; px < count && built < 8; ++px, ++built)
            for (int32_t mode = 0; mode < 3; ++mode)
            {
                Mesh* mesh = details.BuildPatchMesh(px, py, terrain.GetHeightmap().GetSize(), mode, 1.0f);
                if (mesh == nullptr)
                    continue;
                FUZZ_CHECK(mesh->GetVertexCount() <= DetailDatabase::kPatchVertexBudget);
                dynamic_array<int32_t> indices(kMemTempAlloc);
                mesh->GetTriangles(indices);
                FUZZ_CHECK(indices.size() <= DetailDatabase::kPatchIndexBudget);
                for (int32_t index : indices)
                    FUZZ_CHECK(index >= 0 && uint32_t(index) < mesh->GetVertexCount());
                DestroyAndFreeObject(mesh);
            }
}

// A game object drawing a small box mesh with one material of no shader.
GameObject* MeshObject(Mesh*& mesh)
{
    const char* classes[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Fuzz tree"), classes);
    mesh = CreateMeshObject(0, kMemBaseObject);
    const Vector3f positions[3] = {{-1, 0, -1}, {1, 4, 1}, {0, 2, 0}};
    mesh->SetVertices(positions, 3);
    const int32_t triangle[3] = {0, 1, 2};
    mesh->SetIndicesForSubMesh(triangle, 3, -1, 0, true);
    static_cast<MeshFilter*>(gameObject->QueryComponentByType(MeshFilter::GetTypeStatic()))
        ->SetSharedMesh(PPtr<Object>(mesh));
    auto* renderer = static_cast<MeshRenderer*>(gameObject->QueryComponentByType(MeshRenderer::GetTypeStatic()));
    renderer->SetMesh(mesh->GetInstanceID());
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, Material::CreateMaterial(nullptr, kHideAndDontSave));
    return gameObject;
}

void RenderTrees(TerrainData& terrain)
{
    TreeDatabase& trees = terrain.GetTreeDatabase();
    Mesh* meshes[2] = {};
    GameObject* meshTree = MeshObject(meshes[0]);
    GameObject* level = MeshObject(meshes[1]);
    const char* rootClasses[] = {"Transform", "LODGroup", nullptr};
    GameObject* lodTree = CreateGameObject(CoreString("Fuzz LOD tree"), rootClasses);
    static_cast<Transform*>(level->QueryTransform())->SetParent(static_cast<Transform*>(lodTree->QueryTransform()));
    dynamic_array<LOD> lods;
    lods.emplace_back(0.25f, 0.0f).renderers.push_back(
        LODRenderer{PPtr<Renderer>(static_cast<Renderer*>(level->QueryComponentByType(Renderer::GetTypeStatic())))});
    static_cast<LODGroup*>(lodTree->QueryComponentByType(LODGroup::GetTypeStatic()))->SetLODsNative(lods);
    for (TreeInstance& tree : trees.GetInstances())
        tree.index = tree.index % 2;
    TreePrototype prototypes[2];
    prototypes[0].prefab = PPtr<GameObject>(meshTree);
    prototypes[1].prefab = PPtr<GameObject>(lodTree);
    trees.SetTreePrototypes(prototypes, 2);
    trees.RefreshPrototypes();

    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    const Vector3f size = terrain.GetHeightmap().GetSize();
    if (std::isfinite(size.x + size.y + size.z))
        static_cast<Transform*>(cameraObject->QueryTransform())->SetPosition(Vector3f(size.x / 2, 2, size.z / 3));
    {
        TreeRenderer renderer;
        renderer.Create(trees, Vector3f(0, 0, 0));
        dynamic_array<Light*> lights(kMemTempAlloc);
        renderer.Render(camera, lights, 2000.0f, 50.0f, 5.0f, 50, 0);
        const auto& instances = trees.GetInstances();
        for (int32_t tree : renderer.GetNearTrees())
        {
            FUZZ_CHECK(renderer.GetTreeEntries()[size_t(tree)] >= 0);
            FUZZ_CHECK(instances[size_t(tree)].temporaryDistance < 55.0f * 55.0f);
        }
        const auto& list = renderer.GetBillboardList();
        for (size_t i = 1; i < list.size(); ++i)
            FUZZ_CHECK(!(instances[size_t(list[i])].temporaryDistance >
                         instances[size_t(list[i - 1])].temporaryDistance));
        dynamic_array<SceneNode> nodes(kMemTempAlloc);
        dynamic_array<AABB> bounds(kMemTempAlloc);
        renderer.CollectSceneNodes(nodes, bounds);
        FUZZ_CHECK(nodes.size() == bounds.size());
        FUZZ_CHECK(nodes.size() <= renderer.GetNearTrees().size() + renderer.GetLODEntries().size());
        camera.GetIntermediateRenderers().ClearFrom(0);
    }
    DestroyObjectHighLevel(cameraObject, true);
    trees.DestroyRenderRecords();
    for (GameObject* gameObject : {meshTree, lodTree})
    {
        Renderer* renderer = static_cast<Renderer*>(
            (gameObject == meshTree ? meshTree : level)->QueryComponentByType(Renderer::GetTypeStatic()));
        if (Object* material = renderer->GetMaterial(0).Resolve())
            DestroyAndFreeObject(material);
        DestroyObjectHighLevel(gameObject, true);
    }
    for (Mesh* mesh : meshes)
        DestroyAndFreeObject(mesh);
}

// The alphamap textures the steps made belong to nobody else.
void DestroyMadeTextures(TerrainData& terrain)
{
    SplatDatabase& splats = terrain.GetSplatDatabase();
    for (int32_t t = 0; t < splats.GetAlphaTextureCount(); ++t)
        DestroyAndFreeObject(splats.GetAlphamapTexture(t));
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    std::vector<uint8_t> native;
    {
        fuzzobjects::TypedObjectHolder<TerrainData> first;
        Read(*first.object, stored, mode);
        native = fuzzobjects::Write(*first.object);
    }
    {
        fuzzobjects::TypedObjectHolder<TerrainData> again;
        FUZZ_CHECK(fuzzobjects::Read(*again.object, native, false));
        FUZZ_CHECK(fuzzobjects::Write(*again.object) == native);
    }
    fuzzobjects::TypedObjectHolder<TerrainData> terrain;
    Read(*terrain.object, stored, mode);
    terrain.object->CheckConsistency();
    CheckConsistent(*terrain.object);
    // Awake makes the missing alphamap textures and the stored base map:
    // only for data that do so quickly.
    const SplatDatabase& splats = terrain.object->GetSplatDatabase();
    if (splats.GetDepth() <= 8 && splats.GetAlphamapResolution() <= 64 && splats.GetBaseMapResolution() <= 64)
        terrain.object->AwakeAfterLoad(0);
    Operate(*terrain.object);
    CheckConsistent(*terrain.object);
    BuildPatchMeshes(*terrain.object);
    RenderTrees(*terrain.object);
    DestroyMadeTextures(*terrain.object);
    return 0;
}

void SeedTerrainData(const std::filesystem::path& folder)
{
    const char* const target = "terrain_data";
    {
        fuzzobjects::TypedObjectHolder<TerrainData> empty;
        fuzzobjects::SeedEachReader(folder, target, "empty", *empty.object);
    }
    fuzzobjects::TypedObjectHolder<TerrainData> filled;
    filled.object->SetName("seed");
    terrainforms::FillSample(*filled.object, 5);
    filled.object->GetSplatDatabase().SetAlphamapResolution(16);
    filled.object->GetSplatDatabase().SetBaseMapResolution(32);
    const std::vector<uint8_t> native = fuzzobjects::SeedEachReader(folder, target, "filled", *filled.object);
    FuzzSeed(folder, target, "filled-version1-converting", FuzzWith(5, native));
    {
        TypeTree version1(kMemTypeTree);
        FUZZ_CHECK(terrainforms::MakeVersion1Tree(*filled.object, version1));
        fuzzobjects::TreeSwapper swapper(native);
        FUZZ_CHECK(swapper.Run(version1));
        FuzzSeed(folder, target, "filled-version1-converting-swapped", FuzzWith(7, swapper.Result()));
    }

    // Stored values that once sized or divided by what the file claimed: each
    // now resets its part with an error.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*filled.object, tree, 0);
    struct Damage
    {
        const char* name;
        const char* field;
        int32_t value;
    } damages[] = {
        {"levels-31", "m_Heightmap.m_Levels", 31},
        {"levels-negative", "m_Heightmap.m_Levels", -3},
        {"levels-without-samples", "m_Heightmap.m_Levels", 11},
        {"patch-samples-zero", "m_DetailDatabase.m_PatchSamples", 0},
        {"patch-samples-huge", "m_DetailDatabase.m_PatchSamples", 0x40000000},
        {"patch-count-without-patches", "m_DetailDatabase.m_PatchCount", 60000},
        {"alphamap-resolution-zero", "m_SplatDatabase.m_AlphamapResolution", 0},
        {"base-map-resolution-huge", "m_SplatDatabase.m_BaseMapResolution", 1 << 20},
    };
    for (const Damage& damage : damages)
    {
        const int64_t at = terrainforms::FieldOffsetFinder(native, damage.field).Find(tree);
        FUZZ_CHECK(at >= 0);
        std::vector<uint8_t> bytes = native;
        std::memcpy(&bytes[size_t(at)], &damage.value, 4);
        FuzzRegression(folder, target, damage.name, FuzzWith(0, bytes));
    }
    // A tree at NaN: it once passed both clamps.
    const int64_t tree0 =
        terrainforms::FieldOffsetFinder(native, "m_DetailDatabase.m_TreeInstances.Array.data").Find(tree);
    FUZZ_CHECK(tree0 >= 0);
    std::vector<uint8_t> nan = native;
    const float notANumber = std::nanf("");
    std::memcpy(&nan[size_t(tree0)], &notANumber, 4);
    FuzzRegression(folder, target, "tree-at-nan", FuzzWith(0, nan));
    terrainforms::DestroySampleTextures(*filled.object);
}
FUZZ_SEEDS(SeedTerrainData)
