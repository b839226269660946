// The per-camera detail renderer: its materials and the missing-shader
// fallback, the window of patches around the camera (short distances, patch
// boundaries, huge distances), eviction with collecting and keeping without
// it, the unsupported billboard mode, the rebuilds a layer edit or a density
// change makes in every camera's renderer, a terrain without detail patches,
// and the shader values and lightmap slots of the submitted renderers.

#include <gtest/gtest.h>

#include <set>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/TerrainRendering.h"
#include "Support/LogCapture.h"
#include "Support/TestManager.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Indexed by render mode, and the tests rely on the order: entry 0 is the billboard shader, 1 the
// vertex-lit one, 2 the plain grass one. The same index picks the material, the patch cache and,
// in this fixture, the prototype.
const char* const kDetailShaders[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                       "Hidden/TerrainEngine/Details/Vertexlit",
                                       "Hidden/TerrainEngine/Details/WavingDoublePass"};

// Stands in for the shell's screen query, so that cameras see a fixed 640 x 480 screen wherever
// the tests run.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 640;
    height = 480;
}

class DetailRendererTest : public TerrainShaderFixture
{
protected:
    void SetUp() override
    {
        TerrainShaderFixture::SetUp();
        // Present in every test, because it is the shader the materials fall back to when the
        // detail shaders cannot be found.
        AddShader("Diffuse", {"_MainTex"});
        ShellScreenHooks screen;
        screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(screen);
        // The interface points at a member of this fixture, so TearDown has to reset it before the
        // fixture goes away.
        SetTerrainModuleInterface(&module);
    }
    void TearDown() override
    {
        // The renderers go first, while the cameras, terrains and shaders they were used with
        // still exist. The hooks and the module follow, and the base fixture is torn down last, in
        // the reverse order of SetUp.
        m_Renderers.clear();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        GetRenderManager().Clear();
        SetShellScreenHooks(ShellScreenHooks());
        SetTerrainModuleInterface(nullptr);
        TerrainShaderFixture::TearDown();
    }
    void AddDetailShaders(bool billboardSupported = true)
    {
        // Without billboard support the loop starts at mode 1, which leaves slot 0 free for the
        // unusable shader made below.
        for (int32_t mode = billboardSupported ? 0 : 1; mode < 3; ++mode)
            AddShader(kDetailShaders[mode], {"_MainTex", "_Cutoff"});
        if (!billboardSupported)
        {
            // No subshader: not supported on any device.
            Shader* shader = shadertest::ProduceReadShader(kDetailShaders[0]);
            // Whatever awakening this shader prints is captured and dropped, so it does not
            // clutter the test output.
            testing::internal::CaptureStdout();
            shader->AwakeAfterLoad(0);
            testing::internal::GetCapturedStdout();
            // Registered under the real name, so a lookup finds a shader that exists but cannot
            // run. That is a different case from a missing shader, which leads to the Diffuse
            // fallback.
            Shaders()[kDetailShaders[0]] = shader;
        }
    }
    // Creates an object with a Transform and the one named component. The object is recorded in
    // m_GameObjects, and TearDown destroys it, so callers must not.
    GameObject& MakeObject(const char* component, const Vector3f& position)
    {
        const char* classes[] = {"Transform", component, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(component), classes);
        m_GameObjects.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    Camera& MakeCamera(const Vector3f& position)
    {
        GameObject& gameObject = MakeObject("Camera", position);
        return *static_cast<Camera*>(gameObject.QueryComponentByType(Camera::GetTypeStatic()));
    }
    // 128 x 128 world units of sine ridges, 8 x 8 patches of 4 samples, one
    // quad prototype per render mode, every sample of the given modes'
    // layers holding one object.
    TerrainData& Data(std::initializer_list<int32_t> filledModes = {kDetailGrass})
    {
        TerrainData* data = MakeSineHeights(MakeTerrain(129, Vector3f(128, 30, 128)));
        DetailDatabase& details = data->GetDetailDatabase();
        // 8 patches of 4 samples give 32 x 32 samples over 128 units: a sample is 4 units wide and
        // a patch 16. The expected windows and the sample coordinates in the tests are all worked
        // out from these numbers.
        details.SetDetailResolution(8, 4);
        Texture2D* texture = MakeTexture(4, 4, [](int32_t, int32_t) { return ColorRGBA32(255, 255, 255, 255); });
        std::vector<DetailPrototype> prototypes(3);
        for (int32_t mode = 0; mode < 3; ++mode)
        {
            // Prototype i gets render mode i, so the layer number handed to SetLayers is also the
            // mode it fills. Changing the order here would break filledModes.
            prototypes[size_t(mode)].prototypeTexture = PPtr<Texture2D>(texture);
            prototypes[size_t(mode)].renderMode = mode;
        }
        details.SetDetailPrototypes(prototypes.data(), 3);
        // One count for each of the 32 x 32 samples, in the layout of a SetLayers call that covers
        // the whole terrain.
        std::vector<int32_t> ones(32 * 32, 1);
        for (int32_t mode : filledModes)
            details.SetLayers(0, 0, 32, 32, mode, ones.data());
        return *data;
    }
    // Each renderer is held by a unique_ptr, so the returned reference stays valid when a later
    // call makes the vector grow. Some tests use several renderers at once.
    DetailRenderer& Renderer(TerrainData& data, const Vector3f& position = Vector3f(0, 0, 0))
    {
        m_Renderers.push_back(std::make_unique<DetailRenderer>(PPtr<TerrainData>(&data), position));
        return *m_Renderers.back();
    }
    // Collects the key of every cached patch, including those cached as having no mesh, so the
    // result shows what was considered and not what was drawn.
    static std::set<int32_t> Keys(const DetailRenderer& renderer, int32_t mode)
    {
        std::set<int32_t> keys;
        for (const auto& [key, entry] : renderer.GetCache(mode))
            keys.insert(key);
        return keys;
    }
    // Builds the expected key set for an inclusive range of patches. A key is x + z * 8 with 8
    // patches in a row, so patch (2, 3) has key 26.
    static std::set<int32_t> Window(int32_t firstX, int32_t lastX, int32_t firstZ, int32_t lastZ)
    {
        std::set<int32_t> keys;
        for (int32_t z = firstZ; z <= lastZ; ++z)
            for (int32_t x = firstX; x <= lastX; ++x)
                keys.insert(x + z * 8);
        return keys;
    }
    // The cast holds because the detail renderers are the only ones the tests submit to these
    // cameras.
    static std::vector<MeshIntermediateRenderer*> Submitted(Camera& camera)
    {
        std::vector<MeshIntermediateRenderer*> out;
        const IntermediateRenderers& list = camera.GetIntermediateRenderers();
        for (size_t i = 0; i < list.GetCount(); ++i)
            out.push_back(static_cast<MeshIntermediateRenderer*>(list.GetNodes()[i].renderable));
        return out;
    }
    // Counts every Mesh object alive in the process, not just detail meshes, so tests compare it
    // with a count taken beforehand.
    static size_t MeshCount()
    {
        std::vector<Object*> meshes;
        Object::FindObjectsOfType(Mesh::GetTypeStatic(), meshes);
        return meshes.size();
    }

    TerrainModule module;
    std::vector<GameObject*> m_GameObjects;
    std::vector<std::unique_ptr<DetailRenderer>> m_Renderers;
};

TEST_F(DetailRendererTest, EachModeHasItsShadersMaterialWithTheCutoffOrDiffuseWithOneError)
{
    const int32_t cutoff = FastPropertyName("_Cutoff").index;
    // The pass with the shaders runs first, as the second pass starts by removing the shaders the
    // first one added.
    for (bool present : {true, false})
    {
        if (present)
            AddDetailShaders();
        else
            for (const char* name : kDetailShaders)
            {
                DestroyAndFreeObject(Shaders()[name]);
                // The map entry goes together with the shader, so no later lookup or clean-up
                // meets a pointer to a destroyed object.
                Shaders().erase(name);
            }
        // A new capture for each pass, so the error count below covers that pass alone.
        LogCapture log;
        TerrainData* empty = MakeTerrain(129, Vector3f(128, 30, 128));
        Camera& camera = MakeCamera(Vector3f(64, 50, 64));
        // A local renderer rather than one from Renderer(): it is gone before the next pass
        // destroys the shaders its materials use.
        DetailRenderer renderer(PPtr<TerrainData>(empty), Vector3f(0, 0, 0));
        renderer.Render(camera, 80, 0, 1.0f, true);
        EXPECT_EQ(renderer.GetMaterial(0), nullptr) << "no patches, no detail shaders asked for";
        EXPECT_TRUE(Lines(log).empty());
        // Called directly, since the render above returned without making materials for a terrain
        // that has no patches.
        renderer.CreateMaterials();
        for (int32_t mode = 0; mode < 3; ++mode)
        {
            Material* material = renderer.GetMaterial(mode);
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(material->GetShader(), Lookup(present ? kDetailShaders[mode] : "Diffuse")) << mode;
            // The cutoff must be set on the fallback too, although Diffuse is registered with
            // _MainTex only. 0.375 is exact in binary, so comparing with == is sound.
            EXPECT_EQ(material->GetFloat(cutoff), 0.375f) << mode;
            EXPECT_EQ(material->GetHideFlags(), 61u);
        }
        const std::vector<std::string> lines = Lines(log);
        // Three shaders are missing in the second pass but the message may appear just once, not
        // once for each mode.
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Unable to find shaders used for the terrain engine. Please include "
                             "Nature/Terrain/Diffuse shader in Graphics settings."),
                  present ? 0 : 1);
    }
}

TEST_F(DetailRendererTest, TheWindowReachesTwoPatchesPastTheCameraForShortDistancesAndIsClamped)
{
    AddDetailShaders();
    struct Case
    {
        const char* name;
        float x, z, distance;
        int32_t firstX, lastX, firstZ, lastZ;
    };
    // Patches are 16 units wide: x = 48 is a boundary, cx rounds to it.
    const Case cases[] = {
        {"inside a patch", 40, 72, 10, 1, 5, 3, 7},
        {"on a boundary", 48, 72, 10, 1, 5, 3, 7},
        {"just before it", 47.99f, 72, 10, 1, 5, 3, 7},
        {"just after it", 48.01f, 72, 10, 1, 5, 3, 7},
        {"at the corner", 0, 0, 10, 0, 2, 0, 2},
        {"a huge distance", 64, 64, 1e30f, 0, 7, 0, 7},
        {"far outside", -1e6f, 64, 10, 0, 0, 2, 6},
    };
    TerrainData& data = Data();
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera(Vector3f(c.x, 50, c.z));
        // A new renderer for each case starts with an empty cache, so the keys come from this
        // camera position alone.
        DetailRenderer& renderer = Renderer(data);
        renderer.Render(camera, c.distance, 0, 1.0f, true);
        EXPECT_EQ(Keys(renderer, kDetailGrass), Window(c.firstX, c.lastX, c.firstZ, c.lastZ)) << c.name;
        // Modes without objects in a patch are cached as having no mesh.
        EXPECT_EQ(Keys(renderer, kDetailVertexLit), Keys(renderer, kDetailGrass)) << c.name;
        // An empty patch is marked built and noMesh, which tells it apart from one still waiting
        // to be built.
        for (const auto& [key, entry] : renderer.GetCache(kDetailVertexLit))
            EXPECT_TRUE(entry.built && entry.noMesh && entry.mesh == nullptr) << c.name;
    }
}

TEST_F(DetailRendererTest, CollectingEvictsWhatLeftTheWindowAndOtherwiseEverythingIsBuiltAndKept)
{
    AddDetailShaders();
    TerrainData& data = Data();
    Camera& camera = MakeCamera(Vector3f(8, 50, 8));
    DetailRenderer& collecting = Renderer(data);
    // Taken after the terrain is set up and before the first render, so the difference is made up
    // of patch meshes only.
    const size_t before = MeshCount();
    collecting.Render(camera, 10, 0, 1.0f, true);
    // cx = floor(8 * 8 / 128 + 0.5) = 1: patches 0 .. 3.
    EXPECT_EQ(Keys(collecting, kDetailGrass), Window(0, 3, 0, 3));
    // 4 x 4 patches with one mesh each. Only the grass layer holds objects, so the other two modes
    // add cache entries but no meshes.
    EXPECT_EQ(MeshCount(), before + 16);
    // At 120 the centre is floor(7.5 + 0.5) = 8, so the window 6 to 10 is clamped to 6 to 7. It
    // shares no patch with the old window, so all 16 old meshes must go and 4 new ones remain.
    static_cast<Transform*>(camera.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(120, 50, 120));
    collecting.Render(camera, 10, 0, 1.0f, true);
    EXPECT_EQ(Keys(collecting, kDetailGrass), Window(6, 7, 6, 7));
    EXPECT_EQ(MeshCount(), before + 4) << "the evicted patches' meshes are destroyed";

    // Without collecting, a camera far away builds every patch, draws none.
    Camera& far = MakeCamera(Vector3f(-1e4f, 50, -1e4f));
    // A second renderer on the same terrain data has its own cache, so the 4 patches held by the
    // first do not count here.
    DetailRenderer& keeping = Renderer(data);
    keeping.Render(far, 10, 0, 1.0f, false);
    EXPECT_EQ(Keys(keeping, kDetailGrass), Window(0, 7, 0, 7));
    for (const auto& [key, entry] : keeping.GetCache(kDetailGrass))
        EXPECT_TRUE(entry.built && entry.mesh != nullptr && !entry.visible) << key;
    EXPECT_TRUE(Submitted(far).empty());
    keeping.Render(far, 10, 0, 1.0f, false);
    EXPECT_EQ(Keys(keeping, kDetailGrass).size(), 64u) << "kept";
}

TEST_F(DetailRendererTest, AnUnsupportedBillboardShaderSkipsTheBillboardMode)
{
    AddDetailShaders(false);
    // The billboard layer is filled on purpose: its empty cache must come from the unsupported
    // shader and not from a lack of objects.
    TerrainData& data = Data({kDetailGrassBillboard, kDetailGrass});
    Camera& camera = MakeCamera(Vector3f(64, 60, -20));
    DetailRenderer& renderer = Renderer(data);
    // The farthest ground corner is about 172 units from this camera, so a distance of 500 takes
    // in all 64 patches.
    renderer.Render(camera, 500, 0, 1.0f, true);
    EXPECT_TRUE(renderer.GetCache(kDetailGrassBillboard).empty()) << "neither built";
    EXPECT_EQ(renderer.GetCache(kDetailGrass).size(), 64u);
    const std::vector<MeshIntermediateRenderer*> submitted = Submitted(camera);
    EXPECT_FALSE(submitted.empty());
    for (MeshIntermediateRenderer* one : submitted)
        EXPECT_NE(one->GetMaterialObject(), renderer.GetMaterial(kDetailGrassBillboard)) << "nor drawn";
}

TEST_F(DetailRendererTest, ALayerEditRebuildsOnlyItsPatchesInEveryCameraAndADensityChangeEverything)
{
    AddDetailShaders();
    TerrainData& data = Data();
    Terrain& terrain = *GetTerrainComponent(MakeObject("Terrain", Vector3f(0, 0, 0)));
    terrain.SetTerrainData(PPtr<TerrainData>(&data));
    Camera* cameras[2] = {&MakeCamera(Vector3f(64, 50, 64)), &MakeCamera(Vector3f(10, 50, 10))};
    std::map<int32_t, Mesh*> meshes[2];
    DetailRenderer* renderers[2];
    for (int32_t c = 0; c < 2; ++c)
    {
        // These renderers belong to the terrain's per-camera sets, not to m_Renderers, so the test
        // can check that a change made through the data or the terrain reaches each camera's
        // renderer.
        TerrainRendererSet* set = GetRendererSet(terrain, *cameras[c], true);
        ASSERT_NE(set, nullptr);
        ASSERT_NE(set->detailRenderer, nullptr);
        renderers[c] = set->detailRenderer;
    }
    for (int32_t c = 0; c < 2; ++c)
    {
        // Rendering without collecting fills both caches with all 64 patches wherever the camera
        // stands, so the counts after the edit are the same for both.
        renderers[c]->Render(*cameras[c], 10, 0, 1.0f, false);
        for (const auto& [key, entry] : renderers[c]->GetCache(kDetailGrass))
            meshes[c][key] = entry.mesh;
    }
    // Samples of patch (2, 3) only, one of them set to what it holds.
    std::vector<int32_t> map = {2, 1, 1, 1};
    // Samples 8 to 9 and 12 to 13 divided by 4 samples per patch give patch (2, 3). The first
    // value changes from 1 to 2, while the other three repeat what is stored.
    data.GetDetailDatabase().SetLayers(8, 12, 2, 2, kDetailGrass, map.data());
    for (int32_t c = 0; c < 2; ++c)
    {
        const DetailRenderer::PatchCache& cache = renderers[c]->GetCache(kDetailGrass);
        // The edit drops the changed patch at once, 64 - 1 = 63, and it is built again only by the
        // next render.
        EXPECT_EQ(cache.size(), 63u) << c;
        EXPECT_EQ(cache.count(2 + 3 * 8), 0u) << c;
        // Comparing mesh pointers shows that the other patches kept their meshes instead of
        // getting equal new ones.
        for (const auto& [key, entry] : cache)
            EXPECT_EQ(entry.mesh, meshes[c][key]) << c << " " << key;
    }
    // The same values again change nothing.
    data.GetDetailDatabase().SetLayers(8, 12, 2, 2, kDetailGrass, map.data());
    // Brings the dropped patch back, so the cache is full again and the repeated edit that follows
    // would show up as a count below 64.
    renderers[0]->Render(*cameras[0], 10, 0, 1.0f, false);
    data.GetDetailDatabase().SetLayers(8, 12, 2, 2, kDetailGrass, map.data());
    EXPECT_EQ(renderers[0]->GetCache(kDetailGrass).size(), 64u);

    terrain.SetDetailObjectDensity(1.0f);
    EXPECT_EQ(renderers[0]->GetCache(kDetailGrass).size(), 64u) << "no change, no rebuild";
    // Density affects the mesh of every patch, so both cameras' caches are emptied, including that
    // of the camera not rendered since the edit.
    terrain.SetDetailObjectDensity(0.5f);
    for (DetailRenderer* renderer : renderers)
        EXPECT_TRUE(renderer->GetCache(kDetailGrass).empty());
}

TEST_F(DetailRendererTest, WithoutPatchesNothingIsDrawnButThePhaseAndCountMove)
{
    AddDetailShaders();
    TestManager<TimeManager> time(kTimeManagerSlot);
    // The time does not advance between the two renders below, so the phase they add up comes from
    // the calls themselves.
    time->SetDeltaTime(0.1f, 0.1f);
    TerrainData* data = MakeTerrain(129, Vector3f(128, 30, 128));
    data->GetDetailDatabase().SetWavingGrassStrength(2.0f);
    Camera& camera = MakeCamera(Vector3f(64, 50, 64));
    DetailRenderer& renderer = Renderer(*data);
    renderer.Render(camera, 80, 0, 1.0f, true);
    renderer.Render(camera, 80, 0, 1.0f, true);
    EXPECT_EQ(renderer.GetRenderCount(), 2u);
    // Each render adds strength * delta time * 0.05 = 2 * 0.1 * 0.05 = 0.01, so two renders reach
    // 0.02 even though there is nothing to draw.
    EXPECT_FLOAT_EQ(renderer.GetWavePhase(), 2 * (2.0f * 0.1f * 0.05f));
    EXPECT_TRUE(Submitted(camera).empty());
}

TEST_F(DetailRendererTest, SubmittedPatchesCarryTheirModesValuesAndTheLightmapSlots)
{
    AddDetailShaders();
    TerrainData& data = Data({kDetailGrassBillboard, kDetailVertexLit, kDetailGrass});
    DetailDatabase& details = data.GetDetailDatabase();
    details.SetWavingGrassAmount(0.25f);
    details.SetWavingGrassSpeed(2.0f);
    // A terrain away from the origin makes world and terrain-relative camera positions differ: the
    // camera is at (164, 65, 180) in the world and at (64, 60, -20) relative to the terrain.
    const Vector3f position(100, 5, 200);
    Camera& camera = MakeCamera(position + Vector3f(64, 60, -20));
    DetailRenderer& renderer = Renderer(data, position);
    // The two lightmap indices share one value, the baked one in the low 16 bits and the realtime
    // one in the high 16. All numbers differ, so swapped slots or vectors would fail the checks.
    renderer.SetLightmapState(3u | (7u << 16), Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8));
    renderer.Render(camera, 500, 9, 1.0f, true);
    const std::vector<MeshIntermediateRenderer*> submitted = Submitted(camera);
    ASSERT_FALSE(submitted.empty());
    const int32_t wave = FastPropertyName("_WaveAndDistance").index;
    const int32_t cameraPosition = FastPropertyName("_CameraPosition").index;
    std::set<int32_t> modes;
    for (MeshIntermediateRenderer* one : submitted)
    {
        // The material is what tells which mode a submitted renderer belongs to. One that matches
        // none leaves -1 and stops the test.
        int32_t mode = -1;
        for (int32_t m = 0; m < 3; ++m)
            if (one->GetMaterialObject() == renderer.GetMaterial(m))
                mode = m;
        ASSERT_GE(mode, 0);
        modes.insert(mode);
        EXPECT_EQ(one->GetLayer(), 9);
        const RendererSceneRecord& record = one->GetRecord();
        EXPECT_EQ(record.lightmapIndex, 3);
        EXPECT_EQ(record.realtimeLightmapIndex, 7);
        EXPECT_EQ(record.lightmapScaleOffset, Vector4f(1, 2, 3, 4));
        EXPECT_EQ(record.realtimeLightmapScaleOffset, Vector4f(5, 6, 7, 8));
        const ShaderPropertySheet* sheet = one->GetPropertyBlock();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet, renderer.GetPropertySheet(mode)) << "one sheet for a mode's patches";
        int32_t count = 0;
        const auto* values = static_cast<const Vector4f*>(sheet->FindValue(wave, kShaderPropertyVector, count));
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values->y, 2.0f * 0.4f);
        // Vertex-lit details do not wave, so their amount is 0, while both grass modes get 0.25 *
        // 6 = 1.5.
        EXPECT_EQ(values->z, mode == kDetailVertexLit ? 0.0f : 0.25f * 6.0f) << mode;
        EXPECT_EQ(values->w, 500.0f * 500.0f);
        const auto* rel =
            static_cast<const Vector4f*>(sheet->FindValue(cameraPosition, kShaderPropertyVector, count));
        ASSERT_NE(rel, nullptr);
        // The last component is the inverse of the squared detail distance, 1 / 250000, matching
        // the squared distance kept in _WaveAndDistance.
        EXPECT_EQ(*rel, Vector4f(64, 60, -20, 1.0f / (500.0f * 500.0f))) << "relative to the terrain";
    }
    // The checks in the loop cover only what was submitted, so this makes sure that each of the
    // three modes was among it.
    EXPECT_EQ(modes, (std::set<int32_t>{0, 1, 2}));
    // Everything drawn was tested against the detail distance; the sheets
    // the first render's renderers still hold are left to them.
    const ShaderPropertySheet* held = renderer.GetPropertySheet(kDetailGrass);
    renderer.Render(camera, 30, 9, 1.0f, true);
    // The first sheet is still held by the renderers submitted earlier, so a new sheet cannot have
    // the same address and comparing pointers is enough.
    EXPECT_NE(renderer.GetPropertySheet(kDetailGrass), held);
    for (const auto& [key, entry] : renderer.GetCache(kDetailGrass))
        if (entry.visible)
            EXPECT_LE(CalculateSqrDistance(Vector3f(64, 60, -20), entry.mesh->GetBounds()), 30.0f * 30.0f);
}
} // namespace
