// The per-camera tree renderer on the recording device: which trees are
// near, billboarded or skipped, each near tree's fade, squash and shadows,
// the far-to-near billboard list mesh, a zero scale kept but not collected,
// the light arrays, leaf meshes remade in another colour space, LOD trees
// (matrices, masks, the group size, one wind computation per tree and
// frame), and the joins to the terrain driver and module.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/TerrainRendering.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Drives the tree renderer with fixed inputs: a 640 by 480 screen, a colour space the tests can
// switch, and a wide terrain with the camera at its middle. A test plants trees with Trees, builds
// a renderer over that database with Renderer, usually renders for a camera, and then reads back
// the near list, the billboard list, the scene entries and the meshes. The order matters, since
// the renderer takes up the instances when it is created and is told of later changes through
// AddTree or UpdateTree. The last test goes through the terrain component and the module instead.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 640;
    height = 480;
}

// Shared by all the tests in this file, so SetUp puts it back to gamma; the leaf mesh test leaves
// it at linear.
int s_ColorSpace = kGammaColorSpace;
int ColorSpace()
{
    return s_ColorSpace;
}

// The terrain is 1024 units across, so that the positions below are exact.
constexpr float kSize = 1024.0f;
const Vector3f kCameraAt(512.0f, 2.0f, 512.0f);

// Owns the renderers and tracks the game objects a test makes. Meshes, assets and the terrain data
// belong to the base fixture's object list, which is emptied later, so they outlive the renderers
// that use them.
class TreeRendererTest : public TerrainShaderFixture
{
protected:
    void SetUp() override
    {
        TerrainShaderFixture::SetUp();
        // Registered before "Tree", whose BillboardShader dependency refers to it by name.
        AddShader("Imposter", {});
        AddShader("Tree", {}, {{"BillboardShader", "Imposter"}});
        // The one shader here with _WindQuality; MeshObject looks for that property to decide
        // whether to give a material wind.
        AddShader("Windy", {"_WindQuality"});
        AddShader("Plain", {});
        AddShader("Hidden/TerrainEngine/BillboardTree", {"_MainTex"});
        AddShader("Diffuse", {"_MainTex"});
        ShellScreenHooks screen;
        screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(screen);
        // The capabilities are global, so they are saved before the changes below and put back in
        // TearDown.
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        // A global shading context may already exist. Remembering who made it keeps TearDown from
        // destroying one that belongs to somebody else.
        m_OwnContext = ShadingContext::GetGlobal() == nullptr;
        if (m_OwnContext)
            ShadingContext::CreateGlobal(false);
        s_ColorSpace = kGammaColorSpace;
        SetActiveColorSpaceProvider(&ColorSpace);
        SetTerrainModuleInterface(&module);
    }
    void TearDown() override
    {
        // Renderers go first: they keep the tree database given to Create and have nodes made from
        // the prefabs, so both must still exist. The game objects follow, then the terrain data's
        // own clean-up, and the base fixture frees the data object last.
        m_Renderers.clear();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        // Null when a test stopped before it made a terrain.
        if (m_Data != nullptr)
            m_Data->CleanupBeforeDestroy();
        GetRenderManager().Clear();
        SetTerrainModuleInterface(nullptr);
        SetActiveColorSpaceProvider(nullptr);
        if (m_OwnContext)
            ShadingContext::DestroyGlobal();
        GetGraphicsCaps() = m_Caps;
        SetShellScreenHooks(ShellScreenHooks());
        TerrainShaderFixture::TearDown();
    }

    // Inside the fixture this name hides the engine's Object class, which is why the class is
    // written ::Object here; the Renderer method does the same to ::Renderer. The class list must
    // end with a null pointer.
    GameObject* Object(const char* const* classes, const char* name = "Oak")
    {
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }
    template<class T>
    static T* Get(GameObject& gameObject)
    {
        return static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }
    static Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryTransform()); }
    // A child drawing the tree mesh with one material of `shader`.
    GameObject* MeshObject(const char* shader, const char* name = "Oak")
    {
        const char* classes[] = {"Transform", "MeshFilter", "MeshRenderer", "Tree", nullptr};
        GameObject* gameObject = Object(classes, name);
        Mesh* mesh = TreeMesh();
        Get<MeshFilter>(*gameObject)->SetSharedMesh(PPtr<::Object>(mesh));
        Get<MeshRenderer>(*gameObject)->SetMesh(mesh->GetInstanceID());
        auto* renderer = Get<::Renderer>(*gameObject);
        renderer->SetMaterialCount(1);
        Material* material = Material::CreateMaterial(Lookup(shader), 0);
        // Asked first because just the "Windy" shader declares the property. With 3 set, the nodes
        // of such a material report takesWind in the LOD test; those of "Plain" do not.
        if (material->HasProperty(FastPropertyName("_WindQuality").index))
            material->SetFloat(FastPropertyName("_WindQuality").index, 3.0f);
        renderer->SetMaterial(0, material);
        return gameObject;
    }
    // Trees of prototype 0 (a mesh tree) at `positions` (world x and z).
    TreeDatabase& Trees(const std::vector<Vector2f>& positions, GameObject* prefab = nullptr)
    {
        // Kept in m_Data for TearDown and for the test that attaches the data to a terrain
        // component.
        m_Data = MakeTerrain(33, Vector3f(kSize, 10, kSize));
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(prefab != nullptr ? prefab : MeshObject("Tree"));
        TreeDatabase& trees = m_Data->GetTreeDatabase();
        trees.SetTreePrototypes(&prototype, 1);
        for (const Vector2f& p : positions)
        {
            TreeInstance tree;
            // Instances store positions as fractions of the terrain's size. Dividing by 1024, a
            // power of two, loses nothing, so x = 512 is stored as 0.5 and comes back as exactly
            // 512, and the tests can compare positions for equality.
            tree.position = Vector3f(p.x / kSize, 0.0f, p.y / kSize);
            trees.GetInstances().push_back(tree);
        }
        return trees;
    }
    // Plant the trees before calling this, as the renderer makes its entries from the instances
    // present at Create. The vector holds pointers, so a returned reference stays valid when
    // another renderer is added.
    TreeRenderer& Renderer(TreeDatabase& trees)
    {
        m_Renderers.push_back(std::make_unique<TreeRenderer>());
        m_Renderers.back()->Create(trees, Vector3f(0, 0, 0));
        return *m_Renderers.back();
    }
    Camera& MakeCamera(const Vector3f& position)
    {
        const char* classes[] = {"Transform", "Camera", nullptr};
        GameObject* gameObject = Object(classes, "Camera");
        TransformOf(*gameObject).SetPosition(position);
        auto* camera = Get<Camera>(*gameObject);
        GetRenderManager().SetCurrentCamera(camera, nullptr);
        return *camera;
    }
    // Reads component `c` of a property. A missing sheet or value gives -999, which no test
    // expects, so an absent property shows up as a failed comparison instead of a null access.
    static float SheetFloat(const ShaderPropertySheet* sheet, const char* name, ShaderPropertyKind kind, int32_t c = 0)
    {
        int32_t count = 0;
        const void* value = sheet != nullptr ? sheet->FindValue(FastPropertyName(name).index, kind, count) : nullptr;
        return value != nullptr ? static_cast<const float*>(value)[c] : -999.0f;
    }
    // Goes through two tables: the tree's index gives an entry number, and that number gives the
    // scene entry. The tree must have an entry, that is, a number of 0 or more.
    const TreeRenderer::SceneEntry& MeshEntry(const TreeRenderer& renderer, int32_t tree)
    {
        return renderer.GetMeshEntries()[size_t(renderer.GetTreeEntries()[size_t(tree)])];
    }
    // More than a count: collecting also starts a new frame for the wind, which the LOD test
    // relies on.
    static size_t Collected(TreeRenderer& renderer)
    {
        dynamic_array<SceneNode> nodes(kMemTempAlloc);
        dynamic_array<AABB> bounds(kMemTempAlloc);
        renderer.CollectSceneNodes(nodes, bounds);
        return nodes.size();
    }

    TerrainModule module;
    TerrainData* m_Data = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<std::unique_ptr<TreeRenderer>> m_Renderers;
    GraphicsCaps m_Caps;
    bool m_OwnContext = false;
};

// Trees straight ahead of the camera at these distances.
const float kDistances[5] = {5.0f, 25.0f, 30.0f, 60.0f, 150.0f};

TEST_F(TreeRendererTest, TreesSplitIntoNearBillboardedAndSkippedWithFadeSquashAndShadows)
{
    std::vector<Vector2f> positions;
    for (float d : kDistances)
        positions.push_back(Vector2f(kCameraAt.x, kCameraAt.z + d));
    TreeDatabase& trees = Trees(positions);
    TreeRenderer& renderer = Renderer(trees);
    Camera& camera = MakeCamera(kCameraAt);
    dynamic_array<Light*> lights(kMemTempAlloc);

    // In the first case the fade runs from 20 to 30. The tree at 25 is halfway through it and
    // squashed to 0.52, while the one at 30 is at the end and already a billboard. In the second
    // there is no fade, so 25 is drawn in full and 30 is again a billboard. In the third a
    // negative length gives no fade either, and 25 becomes a billboard at once. The tree at 150 is
    // beyond the tree distance and appears in neither list.
    struct Case
    {
        float billboard, crossFade;
        std::vector<int32_t> near;
        std::vector<float> squash;
        std::vector<int32_t> billboards; // far to near
    };
    // Tree distance 100: the last tree is never drawn; a tree exactly at S
    // is billboarded.
    const Case cases[] = {
        {20.0f, 10.0f, {0, 1}, {1.0f, 0.52f}, {3, 2}},
        {30.0f, 0.0f, {0, 1}, {1.0f, 1.0f}, {3, 2}},
        {20.0f, -4.0f, {0}, {1.0f}, {3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.billboard);
        // The camera is used for all the cases, so the list mesh of the case before must be
        // removed or the count of 1 below would not hold.
        camera.GetIntermediateRenderers().ClearFrom(0);
        // The last argument, 3, is the layer the entries are checked for below.
        renderer.Render(camera, lights, 100.0f, c.billboard, c.crossFade, 50, 3);
        ASSERT_EQ(std::vector<int32_t>(renderer.GetNearTrees().begin(), renderer.GetNearTrees().end()), c.near);
        EXPECT_EQ(std::vector<int32_t>(renderer.GetBillboardList().begin(), renderer.GetBillboardList().end()),
                  c.billboards);
        for (size_t i = 0; i < c.near.size(); ++i)
        {
            const TreeRenderer::SceneEntry& entry = MeshEntry(renderer, c.near[i]);
            const ShaderPropertySheet* sheet = entry.node->GetPropertyBlock();
            EXPECT_NEAR(SheetFloat(sheet, "_SquashAmount", kShaderPropertyFloat), c.squash[i], 1e-5f);
            // A squash of exactly 1 marks a tree outside the fade. A tree within it neither casts
            // nor receives shadows.
            const bool shown = c.squash[i] == 1.0f;
            EXPECT_EQ(entry.scene.flags >> SceneNode::kShadowModeShift, shown ? 1u : 0u);
            EXPECT_EQ(entry.node->GetRecord().GetReceiveShadows(), shown);
            EXPECT_EQ(entry.scene.layer, 3);
            EXPECT_EQ(SheetFloat(sheet, "_TreeInstanceScale", kShaderPropertyVector, 1), 1.0f);
        }
        // Billboarded trees are drawn through the list mesh, so the scene nodes cover the near
        // trees alone.
        EXPECT_EQ(Collected(renderer), c.near.size());
        // The partly near leaf is walked tree by tree: one list mesh, far to
        // near, of four vertices per billboard.
        ASSERT_EQ(camera.GetIntermediateRenderers().GetCount(), 1u);
        ASSERT_EQ(renderer.GetListMeshes().size(), 1u);
        Mesh& list = *renderer.GetListMeshes()[0];
        EXPECT_EQ(list.GetVertexCount(), 4u * uint32_t(c.billboards.size()));
        std::vector<Vector3f> vertices(list.GetVertexCount());
        list.ReadPositions(vertices.data());
        // Four vertices belong to one billboard, so vertex 4 * i opens the quad of the i-th. In
        // the first case these lie at z = 512 + 60 and then 512 + 30, which shows the far-to-near
        // order in the mesh itself.
        for (size_t i = 0; i < c.billboards.size(); ++i)
            EXPECT_EQ(vertices[4 * i].z, kCameraAt.z + kDistances[c.billboards[i]]);
    }
    // The billboard values: the tree distance squared.
    EXPECT_EQ(SheetFloat(renderer.GetBillboardSheet(), "_TreeBillboardDistances", kShaderPropertyVector), 10000.0f);
    // The atlas gets its device identifier at its first drawing: the
    // billboard material samples that one.
    const TextureID atlas = renderer.GetImposter().GetTexture()->GetTextureID();
    // Zero would mean that the atlas was never drawn, and the comparison after it could then match
    // two unset identifiers.
    EXPECT_NE(atlas, 0);
    EXPECT_EQ(renderer.GetBillboardMaterial()->GetProperties().GetTextureId(FastPropertyName("_MainTex").index), atlas);
}

TEST_F(TreeRendererTest, AZeroScaleKeepsTheNodeButIsNotCollectedUntilUpdated)
{
    TreeDatabase& trees = Trees({Vector2f(kCameraAt.x, kCameraAt.z + 5.0f), Vector2f(kCameraAt.x + 1, kCameraAt.z + 6)});
    // One scale is zero and the other infinite; both must be kept out of the collection. They are
    // set before the renderer exists, so Create has to cope with them.
    trees.GetInstances()[0].widthScale = 0.0f;
    trees.GetInstances()[1].heightScale = std::numeric_limits<float>::infinity();
    TreeRenderer& renderer = Renderer(trees);
    Camera& camera = MakeCamera(kCameraAt);
    dynamic_array<Light*> lights(kMemTempAlloc);
    renderer.Render(camera, lights, 100.0f, 50.0f, 5.0f, 50, 0);
    // Being near depends on distance alone: both trees are listed and the first has its entry, yet
    // nothing is collected.
    EXPECT_EQ(renderer.GetNearTrees().size(), 2u);
    EXPECT_GE(renderer.GetTreeEntries()[0], 0);
    EXPECT_EQ(Collected(renderer), 0u);
    for (int32_t i = 0; i < 2; ++i)
    {
        TreeInstance tree = trees.GetInstances()[size_t(i)];
        tree.widthScale = tree.heightScale = 1.0f;
        trees.GetInstances()[size_t(i)] = tree;
        // Writing to the instance array does not reach the renderer, so it has to be told which
        // tree to refresh.
        renderer.UpdateTree(i);
    }
    renderer.Render(camera, lights, 100.0f, 50.0f, 5.0f, 50, 0);
    EXPECT_EQ(Collected(renderer), 2u);
    const AABB& bounds = MeshEntry(renderer, 0).bounds;
    // The mesh's bounds centre (0, 5, 0) moved to the tree at (512, 0, 517) at scale 1. The 5 in y
    // comes from the mesh, the one in z from the tree's distance.
    EXPECT_EQ(bounds.m_Center, Vector3f(kCameraAt.x, 5.0f, kCameraAt.z + 5.0f));
}

TEST_F(TreeRendererTest, LightArraysLeafMeshesInAnotherColourSpaceAndAnAddedTree)
{
    // A cluster far ahead: one leaf wholly beyond S.
    std::vector<Vector2f> positions;
    // All four stand about 200 units away, between the billboard distance of 50 and the tree
    // distance of 500 used below.
    for (int32_t i = 0; i < 4; ++i)
        positions.push_back(Vector2f(kCameraAt.x + float(i), kCameraAt.z + 200.0f));
    TreeDatabase& trees = Trees(positions);
    trees.GetInstances()[0].color = ColorRGBA32(10, 200, 128, 255);
    TreeRenderer& renderer = Renderer(trees);
    Camera& camera = MakeCamera(kCameraAt);

    const char* classes[] = {"Transform", "Light", nullptr};
    GameObject* lightObject = Object(classes, "Sun");
    // A quarter turn about x, in radians, tips the light's forward axis straight down.
    TransformOf(*lightObject).SetRotation(EulerToQuaternion(Vector3f(1.5707964f, 0, 0), kOrderZXY));
    dynamic_array<Light*> lights(kMemTempAlloc);
    lights.push_back(Get<Light>(*lightObject));
    renderer.Render(camera, lights, 500.0f, 50.0f, 5.0f, 50, 0);

    int32_t count = 0;
    const auto* directions = static_cast<const Vector4f*>(ShadingContext::GetGlobal()->values.FindValue(
        FastPropertyName("_TerrainTreeLightDirections").index, kShaderPropertyVector, count));
    // The array has four elements however many lights there are. With one light the other three
    // must be zero, or values from an earlier camera could still light the trees.
    ASSERT_EQ(count, 4);
    EXPECT_NEAR(directions[0].y, 1.0f, 1e-5f); // pointing down: towards the light is up
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_EQ(directions[i], Vector4f(0, 0, 0, 0));

    // A leaf wholly beyond the billboard distance is drawn with a mesh of its own, so no list mesh
    // is built.
    ASSERT_EQ(renderer.GetVisibleLeaves().size(), 1u);
    ASSERT_TRUE(renderer.GetListMeshes().empty());
    // Fetches the mesh anew at each call, because the leaf's mesh may be remade between renders.
    // Vertex 0 belongs to tree 0, the one given its own colour.
    auto firstColor = [&]
    {
        Mesh* mesh = renderer.GetVisibleLeaves()[0]->mesh;
        std::vector<ColorRGBA32> colors(mesh->GetVertexCount());
        mesh->ReadColors32(colors.data());
        return colors[0];
    };
    EXPECT_EQ(firstColor().r, 10);
    // Nothing tells the renderer of the switch; the next Render has to notice it and remake the
    // leaf's colours.
    s_ColorSpace = kLinearColorSpace;
    renderer.Render(camera, lights, 500.0f, 50.0f, 5.0f, 50, 0);
    const ColorRGBA32 linear = firstColor();
    // The two channels take the two branches of the sRGB curve. Red 10 is on the straight part: 10
    // / 255 / 12.92 * 255 is about 0.77 and rounds to 1. Green 200 is on the power part and comes
    // to about 147.
    EXPECT_EQ(linear.r, uint8_t(std::floor(10.0f / 255.0f / 12.92f * 255.0f + 0.5f)));
    EXPECT_EQ(linear.g, uint8_t(std::floor(std::pow((200.0f / 255.0f + 0.055f) / 1.055f, 2.4f) * 255.0f + 0.5f)));

    // An added tree joins the partition's leaf and gets its node.
    TreeInstance added = trees.GetInstances()[1];
    // Four world units as a fraction of the terrain's size, which puts the new tree at x = 517,
    // next to the others.
    added.position.x += 4.0f / kSize;
    trees.GetInstances().push_back(added);
    // Takes no index, so the new tree must already be the last instance.
    renderer.AddTree();
    EXPECT_EQ(renderer.GetTreeEntries().size(), 5u);
    EXPECT_GE(renderer.GetTreeEntries()[4], 0);
    EXPECT_EQ(renderer.GetPartition()->trees.size(), 5u);
}

TEST_F(TreeRendererTest, LODTreesPlaceTheirLevelsAndShareOneWindComputationPerFrame)
{
    // Levels: 0 lists A and B, 1 lists B, C and the billboard. A and B draw
    // with wind.
    const char* rootClasses[] = {"Transform", "LODGroup", "BillboardRenderer", nullptr};
    GameObject* root = Object(rootClasses, "Fir");
    auto* billboardAsset = static_cast<BillboardAsset*>(
        ::Object::Produce(&BillboardAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Produced directly and not through Make, so it has to be put on the fixture's list by hand to
    // be destroyed; the wind asset below is treated the same way.
    m_Objects.push_back(billboardAsset);
    billboardAsset->SetWidth(2.0f);
    billboardAsset->SetHeight(4.0f);
    Get<BillboardRenderer>(*root)->SetBillboard(PPtr<BillboardAsset>(billboardAsset));
    GameObject* parts[3] = {MeshObject("Windy", "A"), MeshObject("Windy", "B"), MeshObject("Plain", "C")};
    auto* asset = static_cast<SpeedTreeWindAsset*>(
        ::Object::Produce(&SpeedTreeWindAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Objects.push_back(asset);
    for (int32_t i = 0; i < 3; ++i)
    {
        // The parent is set first, so that the position after it is relative to the root. The
        // parts sit at x = 1 and at heights 0, 1 and 2, which lets the matrix checks tell them
        // apart.
        TransformOf(*parts[i]).SetParent(&TransformOf(*root));
        TransformOf(*parts[i]).SetLocalPosition(Vector3f(1.0f, float(i), 0.0f));
        Get<Tree>(*parts[i])->SetWindAsset(PPtr<SpeedTreeWindAsset>(asset));
        // Destroyed with the root.
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), parts[i]));
    }
    dynamic_array<LOD> lods;
    // Neighbouring levels share a part: level 0 takes parts 0 and 1, level 1 takes parts 1 and 2.
    for (int32_t level = 0; level < 2; ++level)
    {
        LOD& lod = lods.emplace_back(0.5f - 0.25f * float(level), 0.0f);
        lod.renderers.push_back(LODRenderer{PPtr<::Renderer>(Get<::Renderer>(*parts[level]))});
        lod.renderers.push_back(LODRenderer{PPtr<::Renderer>(Get<::Renderer>(*parts[level + 1]))});
    }
    lods[1].renderers.push_back(LODRenderer{PPtr<::Renderer>(Get<BillboardRenderer>(*root))});
    auto* group = Get<LODGroup>(*root);
    group->SetLODsNative(lods);
    group->SetSize(4.0f);

    TreeDatabase& trees = Trees({Vector2f(100.0f, 200.0f)}, root);
    // The prefab has to be complete before it becomes a prototype, since its LOD group decides
    // this kind.
    ASSERT_EQ(trees.GetRenderRecords()[0].kind, kTreePrototypeLOD);
    TreeInstance& tree = trees.GetInstances()[0];
    // Width and height differ, so a mix-up of the two shows in the positions and in the group's
    // size.
    tree.widthScale = 2.0f;
    tree.heightScale = 3.0f;
    tree.rotation = 1.5707964f;
    TreeRenderer& renderer = Renderer(trees);

    // Three meshes and the billboard. B gets one entry although two levels list it.
    ASSERT_EQ(renderer.GetLODEntries().size(), 4u);
    // The billboard level: upright at the tree, its scale and the kept turn.
    const TreeRenderer::SceneEntry& board = renderer.GetLODEntries()[3];
    EXPECT_EQ(board.scene.lodMask, 2);
    EXPECT_EQ(board.node->billboard.GetInstanceID(), billboardAsset->GetInstanceID());
    EXPECT_EQ(board.node->GetRecord().worldMatrix.GetPosition(), Vector3f(100.0f, 0.0f, 200.0f));
    EXPECT_EQ(board.node->billboardParameters, Vector4f(2.0f, 3.0f, 1.5707964f, 0.0f));
    EXPECT_NE(renderer.GetWindRecords()[0].billboardSheet, nullptr);
    // Bit n stands for level n: A is in level 0 (1), B in both (1 + 2 = 3) and C in level 1 (2).
    const uint8_t masks[3] = {1, 3, 2};
    for (int32_t i = 0; i < 3; ++i)
    {
        const TreeRenderer::SceneEntry& entry = renderer.GetLODEntries()[size_t(i)];
        EXPECT_EQ(entry.scene.lodMask, masks[i]);
        EXPECT_EQ(entry.scene.lodArrayIndex, uint8_t(renderer.GetLODGroupManager()->GetSlot()));
        // Turned a quarter about up: the child's local x offset 1, scaled by
        // the width 2, lies along -z; its height along y times 3.
        const Vector3f at = entry.node->GetRecord().worldMatrix.GetPosition();
        EXPECT_NEAR(at.x, 100.0f, 1e-4f);
        EXPECT_NEAR(at.y, 3.0f * float(i), 1e-4f);
        EXPECT_NEAR(at.z, 198.0f, 1e-4f);
        // All three parts refer to the tree's one wind record, but C's material has no wind and so
        // does not use it.
        EXPECT_EQ(entry.node->windRecord, 0);
        EXPECT_EQ(entry.node->takesWind, i < 2);
    }
    // The terrain's baked probes: tree i takes probe first + i while i is
    // below the count.
    for (const auto& [first, count, expected] : {std::tuple{10, 1, 10}, std::tuple{10, 0, -1}, std::tuple{-1, 5, -1}})
    {
        // For tree 0 the range 10, 1 gives probe 10. A count of 0 covers no tree, and a first
        // index of -1 means no probes even with a count of 5; both give -1. The range is changed
        // on a live renderer, so entries that had a probe must lose it again.
        renderer.SetLightProbeRange(first, count);
        for (const TreeRenderer::SceneEntry& entry : renderer.GetLODEntries())
        {
            // Only nodes whose renderer uses light probes (not the billboard's).
            const int32_t want = entry.node->usesLightProbes ? expected : -1;
            EXPECT_EQ(entry.node->usesLightProbes, entry.node->billboard.IsNull());
            EXPECT_EQ(entry.node->bakedProbeIndex, want);
            EXPECT_EQ(entry.node->usesBakedProbe, want >= 0);
        }
    }
    // The low part of a node's flags holds the index of its tree's LOD group record.
    const uint32_t index = renderer.GetLODEntries()[0].scene.flags & SceneNode::kLODGroupMask;
    // The group's size of 4 grows with the larger scale: 4 * 3 = 12.
    EXPECT_EQ(renderer.GetLODGroupManager()->GetRecord(index).worldSize, 4.0f * std::max(2.0f, 3.0f));

    // Two drawn windy nodes: one computation; a new frame's collection
    // clears the flag.
    RenderNodeQueue queue;
    for (int32_t frame = 1; frame <= 2; ++frame)
    {
        // Has to come before the nodes are added, because it clears the flag that says this
        // frame's wind is done.
        EXPECT_EQ(Collected(renderer), 4u);
        for (const TreeRenderer::SceneEntry& entry : renderer.GetLODEntries())
        {
            RenderNodeAddRequest request;
            request.renderable = entry.node;
            request.nodeIndex = queue.GetNodeCount();
            entry.node->AddAsRenderNode(queue, request);
        }
        // The counter runs on across frames: 1 after the first and 2 after the second, although A
        // and B are both added each time.
        EXPECT_EQ(renderer.GetWindComputations(), frame);
        // A and B share the sheet that the one computation fills. C must have a different one, or
        // it would be given wind values it does not use.
        EXPECT_EQ(renderer.GetLODEntries()[0].node->GetPropertyBlock(),
                  renderer.GetLODEntries()[1].node->GetPropertyBlock());
        EXPECT_NE(renderer.GetLODEntries()[2].node->GetPropertyBlock(),
                  renderer.GetLODEntries()[0].node->GetPropertyBlock());
        queue.Clear();
    }
}

TEST_F(TreeRendererTest, TheDriverRendersTreesAndTheModuleCollectsThemAndTheirManager)
{
    TreeDatabase& trees = Trees({Vector2f(kCameraAt.x, kCameraAt.z + 5.0f), Vector2f(kCameraAt.x, kCameraAt.z + 80)});
    const char* classes[] = {"Transform", "Terrain", nullptr};
    GameObject* terrainObject = Object(classes, "Terrain");
    Terrain& terrain = *GetTerrainComponent(*terrainObject);
    terrain.SetTerrainData(PPtr<TerrainData>(m_Data));
    // The heightmap is left out so that the trees account for what the camera receives.
    terrain.m_DrawHeightmap = false;
    // With no cross-fade, 40 separates the two trees: the one at 5 is near and the one at 80 a
    // billboard.
    terrain.m_TreeBillboardDistance = 40.0f;
    terrain.m_TreeCrossFadeLength = 0.0f;
    terrain.SetTreeLODBiasMultiplier(2.0f);
    Camera& camera = MakeCamera(kCameraAt);
    // The lightmap settings' probes of this terrain's trees.
    auto* lightmaps = static_cast<LightmapSettings*>(
        ::Object::Produce(&LightmapSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Objects.push_back(lightmaps);
    // The driver looks the settings up through this slot. They are in it just for the render and
    // taken out right after, so the global table does not keep a pointer to an object the fixture
    // destroys.
    SetManagerInContext(kLightmapSettingsSlot, lightmaps);
    // First probe 7 and count 1, so tree 0 gets probe 7 and tree 1, past the range, gets -1.
    lightmaps->SetTreeLightProbeRange(terrain.GetInstanceID(), 7, 1);
    RenderTerrains(camera, ~0u);
    SetManagerInContext(kLightmapSettingsSlot, nullptr);
    TerrainRendererSet* set = GetRendererSet(terrain, camera, false);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->treeRenderer, nullptr);
    EXPECT_EQ(set->treeRenderer->GetLODBiasMultiplier(), 2.0f);
    EXPECT_EQ(set->treeRenderer->GetNearTrees().size(), 1u);
    EXPECT_EQ(MeshEntry(*set->treeRenderer, 0).node->bakedProbeIndex, 7);
    EXPECT_EQ(MeshEntry(*set->treeRenderer, 1).node->bakedProbeIndex, -1);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1u); // the list mesh

    struct Sink : TerrainNodeSink
    {
        void Add(const SceneNode& node, const AABB&) override { nodes.push_back(node); }
        std::vector<SceneNode> nodes;
    } sink;
    // The billboarded tree gives no scene node, which leaves the near one.
    module.CollectTreeRenderNodes(camera, nullptr, 0, sink);
    ASSERT_EQ(sink.nodes.size(), 1u);
    EXPECT_EQ(sink.nodes[0].renderable, MeshEntry(*set->treeRenderer, 0).node);
    dynamic_array<LODGroupManager*> table(kMemTempAlloc);
    module.RegisterTreeRenderNodes(camera, table);
    LODGroupManager* manager = set->treeRenderer->GetLODGroupManager();
    // The table is indexed by the manager's slot, so registering must have made it long enough to
    // hold that slot.
    ASSERT_GT(table.size(), size_t(manager->GetSlot()));
    EXPECT_EQ(table[size_t(manager->GetSlot())], manager);

    // A tree added through the terrain reaches the renderer at once; an
    // instance changed through the data is refreshed in place.
    TreeInstance tree;
    tree.position = Vector3f(kCameraAt.x / kSize, 0, (kCameraAt.z + 6.0f) / kSize);
    ASSERT_TRUE(terrain.AddTreeInstance(tree));
    EXPECT_EQ(set->treeRenderer->GetTreeEntries().size(), 3u);
    // A zero width makes the change visible: the tree keeps its entry, which becomes disabled.
    tree.widthScale = 0.0f;
    trees.SetTreeInstance(2, tree);
    EXPECT_TRUE(MeshEntry(*set->treeRenderer, 2).disabled);
}
} // namespace
