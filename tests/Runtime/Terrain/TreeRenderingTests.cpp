// Terrain trees. Prototype render records: a mesh tree's per-material
// values, its billboard measures and the prefab scale; the refusals, each
// one warning naming the prefab; LOD trees with their billboard; the
// records' materials freed on every rebuild and by the owner's clean-up.
// The imposter atlas: its layout, pitch terms, when it redraws and what a
// redraw sets on the device.

#include <gtest/gtest.h>

#include <functional>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Terrain/Trees/TreeBillboardBatches.h"
#include "Runtime/Terrain/Trees/TreeImposter.h"
#include "Runtime/Terrain/Trees/TreeRenderRules.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Fixture for the tests that need shaders and prefabs. Prefabs made through its helpers are
// destroyed in TearDown, but the records kept by Build are not: a test that calls Build must end
// with TearDownRecords, or the materials those records made stay alive.
class TreeTest : public TerrainShaderFixture
{
protected:
    void SetUp() override
    {
        TerrainShaderFixture::SetUp();
        AddShader("Imposter", {"_HalfOverCutoff"});
        // "Tree" names "Imposter" as its BillboardShader, which is how a record finds the shader
        // for its imposter material. "Plain" has neither that entry nor "_Cutoff", so it stands
        // for a shader unsuited to billboards.
        AddShader("Tree", {"_Cutoff"}, {{"BillboardShader", "Imposter"}});
        AddShader("Plain", {});
        // The query is process-wide state that bounds a LOD tree through its billboard. TearDown
        // sets it back to null so that it doesn't outlast this fixture.
        SetLODBillboardBoundsQuery(&QueryBillboardLODBounds);
    }
    void TearDown() override
    {
        SetLODBillboardBoundsQuery(nullptr);
        // Prefabs go before the base TearDown, while the rest of the fixture is still set up.
        for (GameObject* gameObject : m_Prefabs)
            DestroyObjectHighLevel(gameObject, true);
        TerrainShaderFixture::TearDown();
    }

public:
    // `classes` must end with a null pointer. The fixed name "Oak" matters: the expected warnings
    // spell it out.
    GameObject* Prefab(const char* const* classes)
    {
        GameObject* gameObject = CreateGameObject(CoreString("Oak"), classes);
        m_Prefabs.push_back(gameObject);
        return gameObject;
    }
    template<class T>
    static T* Get(GameObject& gameObject)
    {
        // Renderer is asked for by its base type although the prefab holds a MeshRenderer, so
        // MeshTree relies on this lookup accepting derived components.
        return static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }
    // A mesh tree with one material per shader name ("" leaves the slot
    // empty); no mesh when `mesh` is false.
    GameObject* MeshTree(const std::vector<std::string>& shaders, bool mesh = true)
    {
        const char* classes[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject* gameObject = Prefab(classes);
        if (mesh)
            Get<MeshFilter>(*gameObject)->SetSharedMesh(PPtr<Object>(TreeMesh()));
        auto* renderer = Get<Renderer>(*gameObject);
        // The count covers the empty names too, so {"Tree", ""} gives two slots with the second
        // unfilled, while an empty list gives a renderer with no slots. These are two different
        // refusals.
        renderer->SetMaterialCount(int32_t(shaders.size()));
        for (size_t i = 0; i < shaders.size(); ++i)
            if (!shaders[i].empty())
            {
                Material* material = Material::CreateMaterial(Lookup(shaders[i].c_str()), 0);
                if (shaders[i] == "Tree")
                    material->SetFloat(FastPropertyName("_Cutoff").index, 0.25f);
                renderer->SetMaterial(int32_t(i), material);
            }
        return gameObject;
    }
    // A LOD tree: a billboard renderer (with an asset when `asset`) listed
    // in level `billboardLevel` of `levels`; the other levels list a mesh
    // renderer of its own child, or nothing resolvable when `broken`.
    GameObject* LODTree(int32_t levels, int32_t billboardLevel, bool asset = true, bool broken = false)
    {
        const char* classes[] = {"Transform", "LODGroup", "BillboardRenderer", nullptr};
        GameObject* gameObject = Prefab(classes);
        auto* billboard = Get<BillboardRenderer>(*gameObject);
        if (asset)
        {
            auto* data = Make<BillboardAsset>();
            data->SetWidth(2.0f);
            data->SetHeight(4.0f);
            billboard->SetBillboard(PPtr<BillboardAsset>(data));
        }
        dynamic_array<LOD> lods;
        for (int32_t level = 0; level < levels; ++level)
        {
            // Heights fall as a LOD group expects: 0.7, 0.4, 0.1. Three levels is the most this
            // formula serves, since a fourth would get -0.2. A level that isn't the billboard's
            // keeps an empty renderer list unless `broken` adds a null entry. The reference is
            // used up before the next emplace_back, which may move the elements.
            LOD& lod = lods.emplace_back(1.0f - 0.3f * float(level + 1), 0.0f);
            if (level == billboardLevel)
                lod.renderers.push_back(LODRenderer{PPtr<Renderer>(billboard)});
            else if (broken)
                lod.renderers.push_back(LODRenderer{});
        }
        Get<LODGroup>(*gameObject)->SetLODsNative(lods);
        return gameObject;
    }
    // Builds a record straight from a prefab, without a TreeDatabase. The returned record and the
    // copy in m_Records refer to the same materials, so the returned one must not be used for them
    // after TearDownRecords.
    TreePrototypeRenderRecord Build(GameObject* prefab, bool unscaled = false)
    {
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(prefab);
        prototype.bendFactor = 0.75f;
        TreePrototypeRenderRecord record;
        BuildTreePrototypeRenderData(record, prototype, unscaled);
        m_Records.push_back(record);
        return record;
    }
    // Frees through the kept copies and then empties the list, so a second call finds nothing to
    // destroy twice.
    void TearDownRecords()
    {
        for (TreePrototypeRenderRecord& record : m_Records)
            DestroyTreePrototypeRenderData(record);
        m_Records.clear();
    }

    std::vector<GameObject*> m_Prefabs;
    std::vector<TreePrototypeRenderRecord> m_Records;
};

TEST_F(TreeTest, MeshTreeKeepsPerMaterialValuesBillboardMeasuresAndPrefabScale)
{
    GameObject* prefab = MeshTree({"Tree", "Plain"});
    // A scale other than 1 is needed to tell the scaled build from the unscaled one.
    static_cast<Transform*>(prefab->QueryTransform())->SetLocalScale(Vector3f(2, 2, 2));
    LogCapture log;
    for (bool unscaled : {false, true})
    {
        const TreePrototypeRenderRecord record = Build(prefab, unscaled);
        ASSERT_EQ(record.kind, kTreePrototypeMesh);
        EXPECT_EQ(record.prefab, prefab->GetInstanceID());
        EXPECT_EQ(record.bendFactor, 0.75f);
        const float s = unscaled ? 1.0f : 2.0f;
        EXPECT_EQ(record.prefabScale, Vector3f(s, s, s));
        // The mesh's own box has centre (0, 5, 0) and extent (2, 5, 3). With the prefab scale of 2
        // it becomes (0, 10, 0) and (4, 10, 6); an unscaled build keeps the mesh's numbers.
        EXPECT_EQ(record.boundsCenter, Vector3f(0, 5 * s, 0));
        EXPECT_EQ(record.boundsExtent, Vector3f(2 * s, 5 * s, 3 * s));
        // Measured before the prefab scale.
        EXPECT_FLOAT_EQ(record.billboardHeight, 10.0f);
        EXPECT_FLOAT_EQ(record.billboardTop, 10.0f);
        EXPECT_FLOAT_EQ(record.billboardWidth, 5.7f);
        // Width over height: 5.7 / 10 = 0.57. The imposter test further down depends on this value
        // for its atlas width.
        EXPECT_FLOAT_EQ(record.billboardAspect, 0.57f);
        // "_Cutoff" 0.25 gives 2; the plain shader has no cutoff and no
        // billboard shader.
        ASSERT_EQ(record.halfOverCutoff.size(), 2u);
        // Half divided by the cutoff: 0.5 / 0.25 = 2. A material without the property gets 1.
        EXPECT_EQ(record.halfOverCutoff[0], 2.0f);
        EXPECT_EQ(record.halfOverCutoff[1], 1.0f);
        EXPECT_EQ(record.colors[0], ColorRGBAf(1, 1, 1, 1));
        ASSERT_NE(record.materials[0].Resolve(), nullptr);
        EXPECT_EQ(record.materials[0]->GetHideFlags(), uint32_t(kHideAndDontSave));
        Material* imposter = record.imposterMaterials[0].Resolve();
        ASSERT_NE(imposter, nullptr);
        EXPECT_EQ(imposter->GetShader(), Lookup("Imposter"));
        EXPECT_EQ(imposter->GetHideFlags(), uint32_t(kHideAndDontSave));
        // The imposter material carries the same ratio as the record, so its alpha test can follow
        // the tree's own cutoff.
        EXPECT_EQ(imposter->GetFloat(FastPropertyName("_HalfOverCutoff").index), 2.0f);
        // A material with no billboard shader leaves a null entry instead of being skipped, which
        // keeps imposterMaterials in step with materials by index.
        EXPECT_TRUE(record.imposterMaterials[1].IsNull());
    }
    // One warning for each of the two builds, on account of the Plain material. It is a warning
    // only: the record is still built as a usable mesh tree.
    EXPECT_EQ(log.Count("The tree Oak must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting "
                        "will not work correctly."),
              2);
    TearDownRecords();
}

TEST_F(TreeTest, EachRefusalIsOneWarningNamingThePrefabAndKindZero)
{
    const struct
    {
        const char* name;
        // Takes the fixture as an argument because the table is built before any prefab exists.
        // The helpers have to be public for this: a test class derived from TreeTest can't reach
        // protected members through a plain TreeTest reference.
        std::function<GameObject*(TreeTest&)> make;
        int32_t kind;
        // Null marks a prefab that is accepted; the loop then checks the LOD references instead of
        // the log.
        const char* warning;
    } cases[] = {
        {"billboard only", [](auto& t) { return t.LODTree(1, 0); }, kTreePrototypeLOD, nullptr},
        {"billboard last of two", [](auto& t) { return t.LODTree(2, 1); }, kTreePrototypeLOD, nullptr},
        {"billboard first of two", [](auto& t) { return t.LODTree(2, 0); }, kTreePrototypeUnusable,
         "billboard can only appear as the last LOD."},
        {"unresolvable renderer", [](auto& t) { return t.LODTree(2, 1, true, true); }, kTreePrototypeUnusable,
         "one of its LODs contains renderer of type other than MeshRenderer and BillboardRenderer."},
        {"no bounds", [](auto& t) { return t.LODTree(1, 0, false); }, kTreePrototypeUnusable,
         "bounds could not be determined."},
        {"no mesh", [](auto& t) { return t.MeshTree({"Tree"}, false); }, kTreePrototypeUnusable,
         "the prefab contains no valid mesh renderer."},
        {"no material", [](auto& t) { return t.MeshTree({}); }, kTreePrototypeUnusable, "it has no material."},
        {"missing material", [](auto& t) { return t.MeshTree({"Tree", ""}); }, kTreePrototypeUnusable,
         "one of the materials is missing."},
    };
    for (const auto& c : cases)
    {
        // A new capture per case keeps the count of 1 from including warnings of earlier rows.
        LogCapture log;
        GameObject* prefab = c.make(*this);
        const TreePrototypeRenderRecord record = Build(prefab);
        EXPECT_EQ(record.kind, c.kind) << c.name;
        if (c.warning != nullptr)
        {
            EXPECT_EQ(log.Count(std::string("The tree Oak couldn't be instanced because ") + c.warning), 1) << c.name;
            // The "missing material" row is the telling one: its first slot is valid, yet the
            // refused record must not keep anything made for that slot.
            EXPECT_TRUE(record.materials.empty() && record.imposterMaterials.empty()) << c.name;
        }
        else
        {
            // An accepted LOD tree refers to the prefab's own components, not to copies of them.
            EXPECT_EQ(record.lodGroup.Resolve(), Get<LODGroup>(*prefab)) << c.name;
            EXPECT_EQ(record.billboardRenderer.Resolve(), Get<BillboardRenderer>(*prefab)) << c.name;
            EXPECT_GT(record.boundsExtent.y, 0.0f) << c.name;
        }
    }
    TearDownRecords();
}

TEST_F(TreeTest, RebuildsAndTheOwnersCleanUpFreeTheRecordsMaterials)
{
    // Counts the live Material objects of the whole process, so a leaked material shows up even
    // when no record refers to it any more.
    auto materialCount = [] {
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        return materials.size();
    };
    TerrainData* data = MakeTerrain();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(MeshTree({"Tree"}));
    // Taken after the prefab is made, so the prefab's own material is part of the baseline and
    // must survive the clean-up.
    const size_t before = materialCount();
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.SetTreePrototypes(&prototype, 1);
    ASSERT_EQ(trees.GetRenderRecords()[0].kind, kTreePrototypeMesh);
    EXPECT_EQ(materialCount(), before + 2); // the copy and the imposter material
    // A refresh builds the records anew. An unchanged count means that the two earlier materials
    // were freed; if they leaked, it would be `before` + 4.
    trees.RefreshPrototypes();
    EXPECT_EQ(materialCount(), before + 2);
    data->CleanupBeforeDestroy();
    EXPECT_EQ(materialCount(), before);
}
} // namespace

namespace
{
TEST(TreeImposterLayout, AtlasWidthAndRectanglesFollowTheAspects)
{
    // Each tree asks for aspect x 256 pixels plus one, and the sum goes to the nearest power of
    // two. Twelve square trees ask for 12 x 257 = 3084, which is nearer 4096 than 2048, so that
    // row shows the upper limit at work and not the rounding.
    const struct
    {
        std::vector<float> aspects;
        int32_t width;
    } cases[] = {
        {{1.0f}, 256},                   // Σ 257: nearer 256 than 512
        {{1.0f, 1.0f}, 512},             // Σ 514
        {{0.5f, 1.0f, 1.0f}, 512},       // Σ 643: nearer 512 than 1024
        {std::vector<float>(12, 1.0f), 2048}, // at most 2048
    };
    for (const auto& c : cases)
    {
        dynamic_array<Rectf> rects;
        const int32_t width = LayoutTreeImposterAtlas(c.aspects.data(), int32_t(c.aspects.size()), rects);
        EXPECT_EQ(width, c.width) << c.aspects.size();
        float sum = 0.0f;
        for (float a : c.aspects)
            sum += a * 256.0f + 1.0f;
        float offset = 0.0f;
        for (size_t i = 0; i < c.aspects.size(); ++i)
        {
            // Cells are shares of the unrounded sum, not of the atlas width, so they scale with
            // the atlas when it is rounded up or down.
            const float share = 256.0f * c.aspects[i] / sum;
            // Each cell is drawn in by one texel on both sides: x moves right by 1 / width and the
            // width loses 2 / width. `offset` advances by the full share, so the margins don't add
            // up from cell to cell.
            EXPECT_FLOAT_EQ(rects[i].x, offset + 1.0f / float(width));
            EXPECT_FLOAT_EQ(rects[i].width, share - 2.0f / float(width));
            EXPECT_EQ(rects[i].y, 0.0f);
            EXPECT_EQ(rects[i].height, 1.0f);
            offset += share;
        }
    }
    // The same rule with literal numbers, independent of the loop's arithmetic: 256 / 257 - 2 /
    // 256 is about 0.988.
    dynamic_array<Rectf> one;
    const float aspect = 1.0f;
    LayoutTreeImposterAtlas(&aspect, 1, one);
    EXPECT_FLOAT_EQ(one[0].x, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(one[0].width, 256.0f / 257.0f - 2.0f / 256.0f);
}

TEST(TreeImposterLayout, PitchTerms)
{
    // p is 1 - cos(pitch). q holds at 0.1 for the shallow pitches and rises to 0.5 at 65 and 1 at
    // 90 degrees. Without the wrap, 330 would count as a steep pitch and miss q = 0.1; p can't
    // show this, as the cosine is the same for 330 and 30.
    const struct
    {
        float degrees, p, q;
    } cases[] = {
        {0.0f, 0.0f, 0.1f},
        {30.0f, 1.0f - std::cos(30.0f * 3.14159265f / 180.0f), 0.1f},
        {65.0f, 1.0f - std::cos(65.0f * 3.14159265f / 180.0f), 0.5f},
        {90.0f, 1.0f, 1.0f},
        {330.0f, 1.0f - std::cos(30.0f * 3.14159265f / 180.0f), 0.1f}, // wrapped to -30
    };
    for (const auto& c : cases)
    {
        // -1 lies outside the range of both terms, so an output that is never written fails the
        // check.
        float p = -1.0f, q = -1.0f;
        ComputeTreeImposterPitchTerms(c.degrees, p, q);
        EXPECT_NEAR(p, c.p, 1e-5f) << c.degrees;
        EXPECT_NEAR(q, c.q, 1e-5f) << c.degrees;
    }
}

TEST_F(TreeTest, ImposterRedrawsOnPitchOrYawOnlyAndRestoresTheCameraAndTarget)
{
    TerrainData* data = MakeTerrain();
    TreePrototype prototypes[2];
    prototypes[0].prefab = PPtr<GameObject>(MeshTree({"Tree"}));
    prototypes[1].prefab = PPtr<GameObject>(LODTree(1, 0));
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.SetTreePrototypes(prototypes, 2);

    // The caps are global. They are saved whole here and put back at the end, since the next lines
    // claim support for a large target and for every format.
    const GraphicsCaps capsBefore = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
        supported = true;
    // Creates the global shading context only when none exists, and remembers this so that the end
    // of the test doesn't destroy a context it didn't make.
    const bool ownContext = ShadingContext::GetGlobal() == nullptr;
    if (ownContext)
        ShadingContext::CreateGlobal(false);
    TreeImposter imposter;
    imposter.Create(trees);
    RenderTexture* texture = imposter.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Tree Imposter Texture");
    EXPECT_EQ(texture->GetHideFlags(), uint32_t(kHideAndDontSave));
    // The sum is 403.92, which is 108 away from 512 and 148 away from 256.
    EXPECT_EQ(imposter.GetAtlasWidth(), 512); // Σ = 0.57 x 256 + 1 + 257, nearer 512
    EXPECT_EQ(imposter.GetCamera()->GetGameObjectPtr()->GetHideFlags(), uint32_t(kHideAndDontSave));
    // The imposter's camera stays disabled; its drawing is started by Update.
    EXPECT_FALSE(imposter.GetCamera()->GetEnabled());

    const char* classes[] = {"Transform", "Camera", nullptr};
    GameObject* viewer = Prefab(classes);
    auto* camera = static_cast<Camera*>(viewer->QueryComponentByType(Camera::GetTypeStatic()));
    auto* transform = static_cast<Transform*>(viewer->QueryTransform());
    // Gives Update a current camera to put back, which is checked after the first redraw.
    GetRenderManager().SetCurrentCamera(camera, nullptr);
    const float degree = 3.14159265f / 180.0f;
    // Turns the viewer to angles in degrees and runs one Update. Clearing the device log first
    // limits the recorded calls to that Update, while the returned redraw count keeps adding up
    // over the test.
    auto turn = [&](float pitch, float yaw, float roll) {
        transform->SetRotation(EulerToQuaternion(Vector3f(pitch, yaw, roll) * degree, kOrderZXY));
        device.log.clear();
        imposter.Update(*camera);
        return imposter.GetRedrawCount();
    };
    EXPECT_EQ(turn(30, 10, 0), 1);
    EXPECT_EQ(device.Calls("DrawBuffers").size(), 1u); // the mesh tree's one imposter material
    // The mesh tree's cell is the drawn viewport; the LOD tree gets none.
    const Rectf area = imposter.GetAreas()[0];
    const std::vector<std::string> viewports = device.Calls("SetViewport");
    char expected[128];
    // The camera's pixel rectangle is rounded to whole pixels.
    const long left = std::lround(area.x * 512.0f);
    const long right = std::lround((area.x + area.width) * 512.0f);
    std::snprintf(expected, sizeof(expected), "SetViewport(%ld, 0, %ld, 256)", left, right - left);
    EXPECT_NE(std::find(viewports.begin(), viewports.end(), expected), viewports.end())
        << expected << " " << testing::PrintToString(viewports);
    // A redraw happens in the middle of the viewer's frame, so the current camera and the active
    // target must be as they were before it.
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), camera);
    EXPECT_EQ(GetActiveRenderTexture(0), nullptr);
    float p = 0.0f, q = 0.0f;
    imposter.GetPitchTerms(p, q);
    EXPECT_NEAR(q, 0.1f, 1e-5f);
    EXPECT_NEAR(p, 1.0f - std::cos(30.0f * degree), 1e-4f);

    // A change of 0.05 degrees in pitch or yaw keeps the atlas, one of 0.2 degrees redraws it, and
    // roll has no say even at 25 degrees. The last call repeats the pitch of the one before, so
    // its redraw comes from yaw alone.
    EXPECT_EQ(turn(30.05f, 10, 0), 1);
    EXPECT_EQ(turn(30, 10.05f, 0), 1);
    EXPECT_EQ(turn(30, 10, 25), 1);
    EXPECT_EQ(turn(30.2f, 10, 0), 2);
    EXPECT_EQ(turn(30.2f, 10.2f, 0), 3);
    // The viewer is destroyed in TearDown, so it must stop being the current camera first. The
    // imposter is then destroyed while the context it drew with still exists.
    GetRenderManager().SetCurrentCamera(nullptr, nullptr);
    imposter.Destroy();
    GetGraphicsCaps() = capsBefore;
    if (ownContext)
        ShadingContext::DestroyGlobal();
    data->CleanupBeforeDestroy();
}
} // namespace

namespace
{
// Adds a terrain with placed trees. The context handed out points into the terrain's database and
// to m_Areas, so it is usable only while the fixture and that terrain live.
class TreeBatchTest : public TreeTest
{
protected:
    // A terrain of 1000 x 1000 units with one mesh-tree prototype and the
    // trees at `positions` (normalised).
    TreeBillboardContext Trees(const std::vector<Vector3f>& positions)
    {
        TerrainData* data = MakeTerrain(33, Vector3f(1000, 10, 1000));
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(MeshTree({"Tree"}));
        TreeDatabase& trees = data->GetTreeDatabase();
        trees.SetTreePrototypes(&prototype, 1);
        for (const Vector3f& p : positions)
        {
            TreeInstance tree;
            tree.position = p;
            trees.GetInstances().push_back(tree);
        }
        m_Data = data;
        TreeBillboardContext context;
        context.database = &trees;
        // Must repeat the size given to MakeTerrain: it turns normalised positions into units, so
        // 0.1 becomes 100.
        context.terrainSize = Vector3f(1000, 10, 1000);
        context.areas = &m_Areas;
        // Areas are looked up by prototype, and the single prototype uses entry 0. A second call
        // appends an equal rectangle and leaves entry 0 as it was.
        m_Areas.push_back(Rectf(0.25f, 0, 0.5f, 1));
        return context;
    }
    static int32_t Leaves(const TreePartitionNode* node)
    {
        return node == nullptr ? 0 : node->IsLeaf() ? 1 : Leaves(node->left) + Leaves(node->right);
    }
    // The terrain frees its records before the base class destroys the prefab they were built
    // from. m_Data is null when a test never called Trees.
    void TearDown() override
    {
        if (m_Data != nullptr)
            m_Data->CleanupBeforeDestroy();
        TreeTest::TearDown();
    }
    TerrainData* m_Data = nullptr;
    dynamic_array<Rectf> m_Areas;
};

// Trees along x at i / count, so x stays below 1 and no two coincide. As z is shared, x is the
// only axis with any extent.
std::vector<Vector3f> Row(int32_t count, float z = 0.5f)
{
    std::vector<Vector3f> positions;
    for (int32_t i = 0; i < count; ++i)
        positions.push_back(Vector3f(float(i) / float(count), 0.0f, z));
    return positions;
}

TEST_F(TreeBatchTest, SplitStopsAtLeafSizeOrADegenerateBoxAndInsertRefusesAFullLeaf)
{
    TreeBillboardContext distinct = Trees(Row(501));
    TreePartitionNode* root = TreePartition::Build(distinct);
    // 501 trees are enough for one split, and the plane faces along x because the row has no
    // extent in z.
    EXPECT_EQ(Leaves(root), 2);
    EXPECT_EQ(root->planeNormal, Vector3f(1, 0, 0));
    TreePartition::Destroy(root);

    // 999 trees on one spot leave no extent to divide, so they stay in a single leaf however many
    // there are.
    TreeBillboardContext same = Trees(std::vector<Vector3f>(999, Vector3f(0.5f, 0, 0.5f)));
    root = TreePartition::Build(same);
    ASSERT_EQ(Leaves(root), 1);
    auto& instances = same.database->GetInstances();
    // The first insert fills the leaf to 1000 and succeeds; the second is refused and leaves the
    // leaf unchanged. The instance is appended to the database beforehand because Insert takes its
    // index, so a refused tree still remains in the database.
    for (int32_t expected : {1, 0})
    {
        instances.push_back(instances[0]);
        EXPECT_EQ(TreePartition::Insert(same, *root, int32_t(instances.size()) - 1), expected == 1);
    }
    EXPECT_EQ(root->trees.size(), 1000u);
    TreePartition::Destroy(root);
}

TEST_F(TreeBatchTest, SectorsOrderTheLeafTrianglesAndUnseenLeavesLoseTheirMesh)
{
    // The sector is column + 3 x row. The column is 0, 1 or 2 for a camera below, within or above
    // the box in x; the row runs the other way, 0 being above it in z. So (2, 0, -1) is 2 + 3 x 2
    // = 8, and 4 is inside.
    const struct
    {
        Vector3f camera;
        int32_t sector;
    } sectors[] = {{{-1, 0, 2}, 0}, {{0.5f, 0, 2}, 1}, {{2, 0, 2}, 2}, {{0.5f, 0, 0.5f}, 4}, {{2, 0, -1}, 8}};
    for (const auto& c : sectors)
        EXPECT_EQ(ComputeTreeLeafSector(c.camera, Vector3f(0, 0, 0), Vector3f(1, 1, 1)), c.sector);

    TreeBillboardContext context = Trees({{0.1f, 0, 0.1f}, {0.9f, 0, 0.95f}, {0.5f, 0, 0.2f}});
    TreePartitionNode* root = TreePartition::Build(context);
    // With a zero normal the distance to the plane is the constant alone: +1 puts every box
    // inside, and the -1 used further down puts every box outside.
    Plane all[6];
    for (Plane& plane : all)
        plane = Plane(Vector3f(0, 0, 0), 1.0f);
    TreeTraversal walk;
    // Far beyond the cross-fade band, outside the leaf's x and z extent.
    TreePartition::Traverse(context, *root, all, Vector3f(-5000, 0, 5000), 100.0f, 1e12f, walk);
    ASSERT_EQ(walk.visibleLeaves.size(), 1u);
    EXPECT_EQ(root->sortedSector, 0);
    ASSERT_NE(root->mesh, nullptr);
    EXPECT_STREQ(root->mesh->GetName(), "tree billboard");
    dynamic_array<int32_t> indices(kMemTempAlloc);
    root->mesh->GetTriangles(indices);
    // Keys -x + z: 0, 0.05, -0.3: the third tree first.
    ASSERT_EQ(indices.size(), 18u);
    // Four vertices and six indices per tree, so first indices 8, 0, 4 mean trees 2, 0, 1.
    // Ascending keys put the tree farthest from the camera first, which is the order blending
    // needs.
    EXPECT_EQ(std::vector<int32_t>({indices[0], indices[6], indices[12]}), std::vector<int32_t>({8, 0, 4}));
    // From inside the leaf no direction is preferred here, and the triangles come back in tree
    // order.
    SortLeafTriangles(context, *root, 4);
    root->mesh->GetTriangles(indices);
    EXPECT_EQ(std::vector<int32_t>({indices[0], indices[6], indices[12]}), std::vector<int32_t>({0, 4, 8}));

    // A frame in which it is out of view drops the mesh; seen again, it is
    // rebuilt.
    Plane none[6];
    for (Plane& plane : none)
        plane = Plane(Vector3f(0, 0, 0), -1.0f);
    // The order of a frame: mark last frame's leaves unseen, traverse, then release those still
    // marked. Marking after the traversal would also drop the leaves it had just found. The list
    // is copied because it has to outlive the walk that made it.
    dynamic_array<TreePartitionNode*> last = walk.visibleLeaves;
    MarkTreeLeavesUnseen(last);
    TreeTraversal hidden;
    TreePartition::Traverse(context, *root, none, Vector3f(-5000, 0, 5000), 100.0f, 1e12f, hidden);
    ReleaseUnseenTreeLeaves(last);
    EXPECT_EQ(root->mesh, nullptr);
    EXPECT_EQ(root->visible, 0);
    TreeTraversal again;
    TreePartition::Traverse(context, *root, all, Vector3f(-5000, 0, 5000), 100.0f, 1e12f, again);
    EXPECT_NE(root->mesh, nullptr);

    // Near the trees: the leaf is walked tree by tree.
    TreeTraversal close;
    // The near limit is passed squared: 100 x 100 stands for 100 units, and the plain 100 of the
    // earlier calls for 10.
    TreePartition::Traverse(context, *root, all, Vector3f(100, 0, 100), 100.0f * 100.0f, 1e12f, close);
    EXPECT_EQ(close.nearTrees.size() + close.billboards.size(), 3u);
    EXPECT_EQ(close.nearTrees.size(), 1u); // only the tree at (100, 100) is within S
    // The walk leaves each tree's squared distance in its instance. The third tree stands at (500,
    // 200), so it is 400 and 100 away from the camera.
    EXPECT_EQ(context.database->GetInstances()[2].temporaryDistance, 400.0f * 400.0f + 100.0f * 100.0f);
    TreePartition::Destroy(root);
}

TEST(TreeBillboardColor, ChannelsMultiplyAndConvertInLinearSpace)
{
    // Colour times lightmap, both taken as fractions of 255, then sRGB to linear if asked, rounded
    // to nearest. 10 lies on the straight part of the curve and becomes 1, 200 lies on the power
    // part and becomes 147, and 128 x 128 without conversion gives 64.
    const struct
    {
        uint8_t color, lightmap;
        bool linear, alpha;
        uint8_t expected;
    } cases[] = {
        {10, 255, false, false, 10},
        {10, 255, true, false, uint8_t(std::floor(10.0f / 255.0f / 12.92f * 255.0f + 0.5f))},
        {200, 255, true, false,
         uint8_t(std::floor(std::pow((200.0f / 255.0f + 0.055f) / 1.055f, 2.4f) * 255.0f + 0.5f))},
        {255, 255, true, false, 255},
        {200, 255, true, true, 200}, // alpha stays as it is
        {128, 128, false, false, uint8_t(std::floor(128.0f / 255.0f * 128.0f / 255.0f * 255.0f + 0.5f))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TreeBillboardColorChannel(c.color, c.lightmap, c.linear, c.alpha), c.expected)
            << int(c.color) << " " << c.linear;
}
} // namespace

namespace
{
TEST(TreeRenderRules, DistancesClampTheBillboardDistanceAndTheCrossFade)
{
    const struct
    {
        float tree, billboard, crossFade, expectedBillboard, expectedCrossFade;
    } cases[] = {
        {300, 40, 10, 40, 10},
        {300, 400, 10, 300, 0}, // billboard beyond the trees acts as equal
        {300, 40, -5, 40, 0},   // a negative cross-fade acts as 0
        {300, 40, 500, 40, 260}, // at most tree distance - billboard
    };
    for (const auto& c : cases)
    {
        const TreeRenderDistances d = ComputeTreeRenderDistances(c.tree, c.billboard, c.crossFade);
        EXPECT_EQ(d.billboard, c.expectedBillboard) << c.billboard;
        EXPECT_EQ(d.crossFade, c.expectedCrossFade) << c.crossFade;
        // The end of the fade follows from the clamped values, so in the last row it is 40 + 260 =
        // 300, exactly the tree distance.
        EXPECT_EQ(d.fadeEnd, c.expectedBillboard + c.expectedCrossFade);
        EXPECT_EQ(d.treeDistanceSquared, c.tree * c.tree);
    }
}

TEST(TreeRenderRules, FadeAndSquashAcrossTheBand)
{
    // With the billboard distance at 40, fade is 1 - (distance - 40) / band, and squash is 0.04 +
    // 0.96 x fade: half way, 0.04 + 0.48 = 0.52. A tree exactly at 40 still counts as full. The
    // first row has no band at all, where that division would have no meaning.
    const struct
    {
        float crossFade, distance, fade, squash;
        bool full;
    } cases[] = {
        {0, 39.9f, 1, 1, true},
        {20, 50, 0.5f, 0.52f, false}, // B + F / 2
        {20, 40, 1, 1, true},
        {20, 60, 0, 0.04f, false},
    };
    for (const auto& c : cases)
    {
        const TreeRenderDistances d = ComputeTreeRenderDistances(300, 40, c.crossFade);
        float fade = -1, squash = -1;
        EXPECT_EQ(ComputeTreeFade(d, c.distance, fade, squash), c.full) << c.distance;
        EXPECT_NEAR(fade, c.fade, 1e-6f) << c.distance;
        EXPECT_NEAR(squash, c.squash, 1e-6f) << c.distance;
    }
}

TEST_F(TreeTest, BendWithoutWindZonesIsTheIdentityAndNoWind)
{
    // Both outputs start with values that are wrong for the result, so the test fails if the
    // function returns early without writing them.
    Matrix4x4f bend;
    bend.Get(0, 1) = 5.0f;
    Vector4f wind(1, 1, 1, 1);
    ComputeTreeBend(AABB(Vector3f(12.5f, 0, 7.25f), Vector3f(1, 2, 1)), 0.8f, 3.0f, bend, wind);
    EXPECT_TRUE(bend.IsIdentity(1e-6f));
    EXPECT_EQ(wind, Vector4f(0, 0, 0, 0));
}
} // namespace
