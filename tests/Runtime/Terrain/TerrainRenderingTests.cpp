// The per-camera terrain driver on the recording device: renderer sets kept,
// expired and rebuilt, near and far patch renderers, neighbours of another
// resolution, buffers released when patches split and merge, and the patch
// node's draw.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainMaterialSet.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/TerrainQuadTree.h"
#include "Runtime/Terrain/TerrainRendering.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Runs RenderTerrains for cameras above generated terrains and checks what it leaves behind: the
// renderer set a terrain keeps for a camera, the node states in that set's quad tree, and the
// patch renderers on the camera's intermediate list. Frame clears that list before it runs the
// driver, and each renderer on it points at a quad tree node. Some tests go on to call
// EnsureBuffers or to queue render nodes, which leads to device buffers and recorded draws. The
// screen hooks, the module slot and the log-once set are global, so SetUp prepares them before a
// terrain is made and TearDown destroys the objects before it resets the hooks and the slot.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 640;
    height = 480;
}

class TerrainRenderingTest : public TerrainShaderFixture
{
protected:
    void SetUp() override
    {
        TerrainShaderFixture::SetUp();
        AddStandardShaders();
        ShellScreenHooks screen;
        screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(screen);
        SetTerrainModuleInterface(&module);
        // The neighbour warnings are logged once through the start-up
        // table's set.
        if (!HasLogMessageOnceSet())
            RunInitCallbacks();
        // A neighbour warning remembered from an earlier test would be suppressed, and the test
        // that counts those warnings would find none.
        ClearLogMessageOnceSet();
    }
    void TearDown() override
    {
        // The objects go first, while the module, the screen hooks and the base fixture's shaders
        // are still in place.
        for (GameObject* gameObject : m_GameObjects)
            if (gameObject != nullptr)
                DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        // The alphamap textures are objects of their own, destroyed here one by one. They are
        // reached through the terrain data, which must therefore still be alive at this point.
        for (TerrainData* data : m_WithLayers)
            for (int32_t t = 0; t < data->GetSplatDatabase().GetAlphaTextureCount(); ++t)
                DestroyAndFreeObject(data->GetSplatDatabase().GetAlphamapTexture(t));
        GetRenderManager().Clear();
        SetShellScreenHooks(ShellScreenHooks());
        // The module is a member of the fixture, so the global slot must not keep its address
        // after the test ends.
        SetTerrainModuleInterface(nullptr);
        TerrainShaderFixture::TearDown();
    }
    GameObject& MakeObject(const char* component, const Vector3f& position)
    {
        // The list of classes ends at the null pointer. The Transform has to be in it because the
        // position is set through it below.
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
    static void MoveTo(Component& component, const Vector3f& position)
    {
        static_cast<Transform*>(component.GetGameObjectPtr()->QueryTransform())->SetPosition(position);
    }
    // A 129 x 129 terrain (L = 3) of sine ridges with `layers` splat layers.
    Terrain& MakeTerrainObject(int32_t layers = 1, const Vector3f& position = Vector3f(0, 0, 0),
                               int32_t resolution = 129)
    {
        // The terrain stays 128 x 128 units at any resolution, so 257 samples a side halve the
        // spacing to 0.5 instead of widening the terrain.
        TerrainData* data = MakeSineHeights(MakeTerrain(resolution, Vector3f(128, 30, 128)));
        std::vector<SplatPrototype> prototypes(static_cast<size_t>(layers));
        data->GetSplatDatabase().SetSplatPrototypes(prototypes.data(), layers);
        m_WithLayers.push_back(data);
        GameObject& gameObject = MakeObject("Terrain", position);
        Terrain& terrain = *GetTerrainComponent(gameObject);
        terrain.SetTerrainData(PPtr<TerrainData>(data));
        return terrain;
    }
    static std::vector<QuadTreeNodeRenderer*> Renderers(Camera& camera)
    {
        std::vector<QuadTreeNodeRenderer*> out;
        const IntermediateRenderers& list = camera.GetIntermediateRenderers();
        // The cast is unchecked. It relies on the terrain driver being the only one to put
        // renderers on these cameras' lists.
        for (size_t i = 0; i < list.GetCount(); ++i)
            out.push_back(static_cast<QuadTreeNodeRenderer*>(list.GetNodes()[i].renderable));
        return out;
    }
    static size_t DrawnCount(TerrainQuadTree& tree)
    {
        size_t drawn = 0;
        for (const QuadTreeNode& node : tree.GetNodes())
            drawn += node.state == kNodeDrawn ? 1 : 0;
        return drawn;
    }
    // One frame of the camera: its renderers cleared, then the driver.
    std::vector<QuadTreeNodeRenderer*> Frame(Camera& camera)
    {
        // Without this the renderers of the previous frame would stay on the list and be counted
        // again. Pointers returned by an earlier Frame must not be used past this point.
        camera.GetIntermediateRenderers().ClearFrom(0);
        RenderTerrains(camera, 0xFFFFFFFFu);
        return Renderers(camera);
    }

    TerrainModule module;
    std::vector<GameObject*> m_GameObjects;
    std::vector<TerrainData*> m_WithLayers;
};

TEST_F(TerrainRenderingTest, SetsLiveAHundredIdleFramesAndAsLongAsTheirCameraAndMoveWithTheTerrain)
{
    Terrain& terrain = MakeTerrainObject();
    Camera& camera = MakeCamera(Vector3f(64, 200, 64));
    Frame(camera);
    ASSERT_EQ(terrain.GetRendererSets().size(), 1u);
    const int32_t frame = terrain.GetRendererSets()[0].lastUsedFrame;
    // Moving the stamp back takes the place of running idle frames. An age of 100 is kept and one
    // of 101 is dropped, so the limit itself is still allowed.
    terrain.GetRendererSets()[0].lastUsedFrame = frame - int32_t(kTerrainRendererSetIdleFrames);
    DropExpiredRendererSets(terrain);
    ASSERT_EQ(terrain.GetRendererSets().size(), 1u) << "exactly a hundred idle frames stay";
    terrain.GetRendererSets()[0].lastUsedFrame = frame - int32_t(kTerrainRendererSetIdleFrames) - 1;
    DropExpiredRendererSets(terrain);
    EXPECT_TRUE(terrain.GetRendererSets().empty());

    Frame(camera);
    // Even a shift of a thousandth must rebuild the tree. The old set is replaced and not joined
    // by a second one, so the count stays 1.
    MoveTo(terrain, Vector3f(0.001f, 0, 0));
    Frame(camera);
    ASSERT_EQ(terrain.GetRendererSets().size(), 1u);
    EXPECT_EQ(terrain.GetRendererSets()[0].quadTree->GetTerrainPosition().x, 0.001f) << "rebuilt in the same frame";

    GameObject* cameraObject = camera.GetGameObjectPtr();
    // The object leaves the list first, or TearDown would destroy it a second time. The camera
    // reference is dead once the object is destroyed.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), cameraObject));
    DestroyObjectHighLevel(cameraObject, true);
    DropExpiredRendererSets(terrain);
    EXPECT_TRUE(terrain.GetRendererSets().empty()) << "a destroyed camera drops its set";
}

TEST_F(TerrainRenderingTest, NearPatchesDrawEachSplatPassFarOnesTheBaseMap)
{
    Terrain& terrain = MakeTerrainObject(6);
    Camera& camera = MakeCamera(Vector3f(64, 60, 64));
    TerrainMaterialSet& materials = *terrain.GetMaterialSet();
    // Two pass materials let the renderer count tell the cases apart: a patch drawn with its splat
    // passes has two renderers, one drawn with the base map has one.
    ASSERT_EQ(materials.PassMaterialCount(), 2);
    struct Case
    {
        int32_t editorFlags;
        float baseMapDistance;
        bool castShadows;
        int32_t renderersPerPatch;
        uint32_t shadowMode;
    };
    // Distance 0 leaves no patch near, so each gets the single base-map renderer, while 1e6 makes
    // them all near. In the last row the heightmap flag alone brings both passes although the
    // distance is 0. The shadow mode follows the cast flag, 2 or 0.
    for (const Case& c : {Case{kTerrainRenderAll, 0.0f, true, 1, 2}, Case{kTerrainRenderAll, 1e6f, false, 2, 0},
                          Case{kTerrainRenderHeightmap, 0.0f, true, 2, 2}})
    {
        terrain.SetEditorRenderFlags(c.editorFlags);
        terrain.m_SplatMapDistance = c.baseMapDistance;
        terrain.m_CastShadows = c.castShadows;
        const std::vector<QuadTreeNodeRenderer*> renderers = Frame(camera);
        TerrainQuadTree& tree = *terrain.GetRendererSets()[0].quadTree;
        ASSERT_GT(DrawnCount(tree), 1u);
        EXPECT_EQ(renderers.size(), DrawnCount(tree) * size_t(c.renderersPerPatch)) << c.editorFlags;
        for (QuadTreeNodeRenderer* renderer : renderers)
        {
            EXPECT_EQ(renderer->GetRecord().GetShadowCastingMode(), c.shadowMode);
            const Material* material = renderer->GetMaterialObject();
            if (c.renderersPerPatch == 1)
                EXPECT_EQ(material, materials.GetBaseMapMaterial());
            else
                EXPECT_TRUE(material == materials.GetPassMaterial(0) || material == materials.GetPassMaterial(1));
        }
    }
    camera.GetIntermediateRenderers().ClearFrom(0);
}

TEST_F(TerrainRenderingTest, AZeroSizeTerrainGetsASetAndDrawsNothing)
{
    Terrain& terrain = MakeTerrainObject();
    // Only the width is zero, so one empty dimension is enough to keep the patches from being
    // drawn.
    terrain.GetTerrainData()->GetHeightmap().SetSize(Vector3f(0, 30, 128));
    Camera& camera = MakeCamera(Vector3f(64, 60, 64));
    EXPECT_TRUE(Frame(camera).empty());
    EXPECT_EQ(terrain.GetRendererSets().size(), 1u);
}

TEST_F(TerrainRenderingTest, ANeighbourOfAnotherResolutionIsNotStitchedAndWarnsOnce)
{
    Terrain& left = MakeTerrainObject(1, Vector3f(0, 0, 0), 129);
    Terrain& right = MakeTerrainObject(1, Vector3f(128, 0, 0), 257);
    // Each terrain warns about its own side, so both links are set: the third argument is the
    // right neighbour, the first the left one.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    Camera& camera = MakeCamera(Vector3f(128, 40, 64));
    LogCapture log;
    Frame(camera);
    // The second frame meets the same mismatch again, which is what gives the expected count of 1
    // its meaning.
    Frame(camera);
    EXPECT_EQ(log.Count("Right neighbor of the terrain has a different heightmap resolution. Stop neighboring."), 1);
    EXPECT_EQ(log.Count("Left neighbor of the terrain has a different heightmap resolution. Stop neighboring."), 1);
    EXPECT_EQ(left.GetRendererSets()[0].quadTree->GetNeighbour(TerrainQuadTree::kRight), nullptr);
    camera.GetIntermediateRenderers().ClearFrom(0);
}

TEST_F(TerrainRenderingTest, SplittingAndMergingReturnTheDrawnPatchesBuffers)
{
    Terrain& terrain = MakeTerrainObject();
    Camera& camera = MakeCamera(Vector3f(64, 100000, 64));
    // Frame selects patches but does not fetch their buffers. Calling EnsureBuffers on the drawn
    // nodes stands in for drawing them.
    auto drawAll = [&](TerrainQuadTree& tree) {
        for (QuadTreeNode& node : tree.GetNodes())
            if (node.state == kNodeDrawn)
                node.EnsureBuffers(tree);
    };
    Frame(camera);
    TerrainQuadTree& tree = *terrain.GetRendererSets()[0].quadTree;
    ASSERT_EQ(DrawnCount(tree), 1u);
    drawAll(tree);
    EXPECT_EQ(tree.GetFreeVertexBufferCount(), 0u);
    MoveTo(camera, Vector3f(64, 20, 64));
    Frame(camera);
    const size_t near = DrawnCount(tree);
    ASSERT_GT(near, 4u);
    EXPECT_EQ(tree.GetFreeVertexBufferCount(), 1u) << "the root's buffer went back when it split";
    drawAll(tree);
    // The new patches take buffers from the free list first, so the root's old one is in use
    // again.
    EXPECT_EQ(tree.GetFreeVertexBufferCount(), 0u);
    MoveTo(camera, Vector3f(64, 100000, 64));
    Frame(camera);
    // drawAll has not run since the merge, so the root has not taken a buffer back and the count
    // equals the number of patches drawn before.
    EXPECT_EQ(tree.GetFreeVertexBufferCount(), near) << "every formerly drawn descendant's buffer went back";
    camera.GetIntermediateRenderers().ClearFrom(0);
}

TEST_F(TerrainRenderingTest, APatchNodeDrawsItsIndexBufferAndHoldsItsBuffersUntilCleanUp)
{
    Terrain& terrain = MakeTerrainObject();
    // Refinement stops at level 2, which has 2 x 2 nodes on this terrain, so at most four patches
    // are drawn.
    terrain.m_HeightmapMaximumLOD = 2;
    Camera& camera = MakeCamera(Vector3f(10, 20, 10));
    const std::vector<QuadTreeNodeRenderer*> renderers = Frame(camera);
    ASSERT_FALSE(renderers.empty());
    RenderNodeQueue queue;
    // The record starts empty so that it holds index + 1 draws once the node at `index` has been
    // drawn.
    device.drawnRanges.clear();
    for (QuadTreeNodeRenderer* renderer : renderers)
    {
        RenderNodeAddRequest request;
        request.nodeIndex = queue.GetNodeCount();
        const int32_t index = renderer->AddAsRenderNode(queue, request);
        ASSERT_GE(index, 0);
        const RenderNode& node = queue.GetNodes()[index];
        const RenderNodeBatchEntry entry = {index, 0};
        node.batchDraw(queue.GetNodes(), &entry, 1, nullptr, 0x1B, nullptr);
        ASSERT_EQ(device.drawnRanges.size(), size_t(index + 1));
        const int32_t mask = renderer->node->edgeMask;
        int32_t clear = 0;
        for (int32_t bit = 0; bit < 4; ++bit)
            clear += (mask & (1 << bit)) == 0 ? 1 : 0;
        // Mask 15 gives the full 1536 indices; mask 3, with two edges clear, gives 1488.
        EXPECT_EQ(device.drawnRanges[size_t(index)].indexCount, uint32_t(1536 - 24 * clear)) << mask;
        EXPECT_EQ(device.drawnRanges[size_t(index)].vertexCount, 289u);
        // One reference is the quad tree node's and one the queued render node's. The single layer
        // matters here: a second pass would queue the same patch again and add another reference.
        EXPECT_EQ(renderer->node->vertexBuffer->refCount, 2) << "the node's data holds one";
    }
    // Each queued node needs its cleanup, which gives back the reference it took and leaves the
    // quad tree node's own.
    for (int32_t i = 0; i < queue.GetNodeCount(); ++i)
        queue.GetNodes()[i].cleanup(queue.GetNodes(), i);
    EXPECT_EQ(renderers[0]->node->vertexBuffer->refCount, 1);
    camera.GetIntermediateRenderers().ClearFrom(0);
}
} // namespace
