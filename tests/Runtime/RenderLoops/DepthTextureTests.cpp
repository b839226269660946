// The depth, replacement and motion-vector passes over hand-made nodes: which
// objects reach the depth pass (queue, shadow-caster pass, shadows-only
// nodes in the queue pass only), the "RenderType" match through the
// material's shader, the depth order, the chunk counts, and the motion
// vectors' depth bit, per-object entries, depth reuse and quiet ends with
// short built-in shaders.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"

namespace
{
using namespace batchertest;

// The nodes of the batcher fixture copied into a scene's node queue (each
// queued slot holds one more reference on its material, which the queue
// drops).
class DepthPassTest : public BatcherFixture
{
protected:
    // TearDown undoes these steps in reverse. The scene is made last because the passes run over
    // it on the job system with interned tags.
    void SetUp() override
    {
        BatcherFixture::SetUp();
        CreateJobSystem("Depth Jobs", "Worker Thread", 2);
        // An id of 0 for "RenderType" is taken to mean that the tag table is not up yet. The
        // answer is kept in m_OwnTags so that TearDown destroys the table only when this fixture
        // made it.
        m_OwnTags = ShaderTag::Intern("RenderType") == 0;
        if (m_OwnTags)
            ShaderTag::StaticInitialize();
        m_Scene = ORVEX_NEW(RenderSceneData, kMemTempJobAlloc);
    }
    void TearDown() override
    {
        // The scene goes first, while the job system and the tag table it was used with still
        // exist.
        m_Scene->Release();
        ShutdownJobSystem();
        if (m_OwnTags)
            ShaderTag::StaticDestroy();
        BatcherFixture::TearDown();
    }
    // A shader whose sub-shader has a pass "P" and, with `caster`, a
    // shadow-caster pass "Caster".
    Shader* MakeDepthShader(bool caster, int32_t queue = 2000)
    {
        Shader* shader = caster ? MakeShader(0, {"P", "Caster"}, true) : MakeShader(0, {"P"}, true);
        RuntimeShader* runtime = shader->GetRuntimeShader();
        runtime->renderQueue = queue;
        if (caster)
        {
            // The caster pass is marked in two places, by its light mode and by its index in the
            // sub-shader. Index 1 is "Caster", the second name given to MakeShader.
            PassOf(shader, 1)->lightMode = kLightModeShadowCaster;
            runtime->GetSubShader(0)->shadowCasterPass = 1;
        }
        return shader;
    }
    // With `customQueue` at -1 the shader's own queue counts. Any other value used here replaces
    // it: 2000 on a material whose shader says 3000 makes the object opaque.
    RenderNode& AddNodeWith(MaterialSharedData& material, int32_t customQueue = -1)
    {
        RenderNode& node = AddNode();
        SetMaterial(node, material);
        // The slot edited is the one SetMaterial has just filled, so this line has to follow that
        // call.
        m_Slots.back().customRenderQueue = customQueue;
        return node;
    }
    // Call this once, after the nodes are fully set up: the queue gets copies, so later changes to
    // m_Nodes do not reach the passes. On an empty queue the nodes keep their positions, which is
    // why the tests can name them by index.
    void QueueNodes()
    {
        for (RenderNode& node : m_Nodes)
        {
            for (int32_t m = 0; m < node.materialCount; ++m)
                node.materials[m].shared->AddRef();
            m_Scene->nodeQueue.AddNode(node);
        }
    }
    // Builds one object per node, in node order, without setting a material index. A step of 10
    // gives nodes 0 to 3 the depths 0, 10, 20 and 30; the default step gives them all depth 0.
    dynamic_array<RenderObjectData> ObjectsOfAllNodes(float depthStep = 0.0f)
    {
        dynamic_array<RenderObjectData> objects(kMemTempAlloc);
        for (int32_t n = 0; n < int32_t(m_Nodes.size()); ++n)
        {
            RenderObjectData& object = objects.emplace_back();
            object.nodeIndex = n;
            object.cameraDepth = depthStep * float(n);
        }
        return objects;
    }
    // "node:pass" of every node drawn, sorted.
    std::vector<std::string> NodesWithPasses() const
    {
        std::vector<std::string> drawn;
        for (const DrawRecord& draw : Draws())
            for (int32_t node : draw.nodes)
                drawn.push_back(std::to_string(node) + ":" + draw.pass);
        // Sorting lets a test compare what was drawn without depending on how the draws were
        // ordered or batched.
        std::sort(drawn.begin(), drawn.end());
        return drawn;
    }
    // Unlike NodesWithPasses this keeps the order of the draws, which the nearest-first test
    // compares directly. Tests that care just about the set sort the result themselves.
    std::vector<int32_t> DrawnNodes() const
    {
        std::vector<int32_t> nodes;
        for (const DrawRecord& draw : Draws())
            nodes.insert(nodes.end(), draw.nodes.begin(), draw.nodes.end());
        return nodes;
    }

    RenderSceneData* m_Scene = nullptr;
    bool m_OwnTags = false;
};

// Each node differs from node 0 in one respect that decides whether it is drawn, so a wrong index
// in the result points at the rule that broke. Both entry points run over the same nodes.
TEST_F(DepthPassTest, OnlyOpaqueObjectsWithACasterPassReachTheDepthPassAndShadowsOnlyNodesOnlyByList)
{
    Shader* caster = MakeDepthShader(true);
    Shader* noCaster = MakeDepthShader(false);
    Shader* transparent = MakeDepthShader(true, 3000);
    MaterialSharedData& casting = MakeMaterial(caster, 2);
    AddNodeWith(casting);                                     // 0: drawn
    AddNodeWith(casting, 2501);                               // 1: custom queue above 2500
    AddNodeWith(casting, 2500);                               // 2: drawn, last opaque queue
    AddNodeWith(MakeMaterial(noCaster, 4));                   // 3: no shadow-caster pass
    AddNodeWith(MakeMaterial(transparent, 6));                // 4: shader queue 3000
    AddNodeWith(MakeMaterial(transparent, 8), 2000);          // 5: custom opaque queue wins
    AddNodeWith(casting).sceneRecord.SetShadowCastingMode(3); // 6: shadows only
    // Queued after the shadow casting mode is set, because AddNodeWith returns a reference to the
    // fixture's node and not to the queue's copy.
    QueueNodes();

    // An empty ShaderReplacement leaves the objects to their own shaders, so the pass expected
    // below is their "Caster".
    RenderDepthPassForQueue(*m_Scene, ShaderReplacement(), true, m_Context);
    std::vector<int32_t> drawn = DrawnNodes();
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int32_t>{0, 2, 5}));
    for (const DrawRecord& draw : Draws())
        EXPECT_EQ(draw.pass, "Caster");

    // Draws accumulate from call to call; without this the list pass would be compared together
    // with the queue pass's draws.
    Draws().clear();
    // The list names all seven nodes, so 1, 3 and 4 are again refused by queue or missing caster
    // pass, while node 6 now gets through.
    RenderDepthPassForList(ObjectsOfAllNodes(), *m_Scene, ShaderReplacement(), true, m_Context);
    drawn = DrawnNodes();
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int32_t>{0, 2, 5, 6})) << "the list pass keeps the shadows-only node";
}

// All four nodes share one material and one shader, which leaves depth as the difference that can
// order their entries.
TEST_F(DepthPassTest, DepthEntriesOfOneMaterialAreDrawnNearestFirst)
{
    MaterialSharedData& material = MakeMaterial(MakeDepthShader(true), 2);
    for (int32_t i = 0; i < 4; ++i)
        AddNodeWith(material);
    QueueNodes();
    // Depths 30, 20, 10, 0 for nodes 0..3.
    dynamic_array<RenderObjectData> objects = ObjectsOfAllNodes(10.0f);
    std::reverse(objects.begin(), objects.end());
    // Depth is set from the node index and not from the place in the list, replacing the helper's
    // values: node 3 gets 10 * (3 - 3) = 0 and node 0 gets 10 * (3 - 0) = 30.
    for (RenderObjectData& object : objects)
        object.cameraDepth = 10.0f * float(3 - object.nodeIndex);
    RenderDepthPassForList(objects, *m_Scene, ShaderReplacement(), true, m_Context);
    // Compared unsorted, since the order itself is what is tested.
    EXPECT_EQ(DrawnNodes(), (std::vector<int32_t>{3, 2, 1, 0}));
}

// The tag value is looked up on the material first, then on the material's shader, and the
// replacement's sub-shader with the same value supplies the pass. The four nodes cover the
// shader's tag, no tag, the material's tag over the shader's, and a value without a match.
TEST_F(DepthPassTest, RenderTypeIsMatchedThroughTheMaterialsOwnShaderWhenTheMaterialHasNone)
{
    const int32_t renderType = ShaderTag::Intern("RenderType");
    const int32_t opaque = ShaderTag::Intern("Opaque");
    const int32_t cutout = ShaderTag::Intern("TransparentCutout");
    // The replacement: sub-shader 0 for "Opaque" (pass "R0"), 1 for
    // "TransparentCutout" (pass "R1").
    Shader* replacement = MakeShader(0, {"R0"}, true);
    {
        // MakeShader gave the replacement one sub-shader, so the second is put together by hand.
        // Distinct pass names, "R0" and "R1", show afterwards which sub-shader was chosen.
        SubShader* second = ORVEX_NEW(SubShader, kMemShader);
        ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
        pass->name = "R1";
        MakePassDrawable(*pass, "R1");
        second->AddPass(pass);
        replacement->GetRuntimeShader()->AddSubShader(second);
        // Tags are pairs of interned ids, so both the key and the value must come from
        // ShaderTag::Intern to compare equal.
        replacement->GetRuntimeShader()->GetSubShader(0)->tags[renderType] = opaque;
        replacement->GetRuntimeShader()->GetSubShader(1)->tags[renderType] = cutout;
    }
    Shader* tagged = MakeShader(0, {"P"});
    tagged->GetRuntimeShader()->GetSubShader(0)->tags[renderType] = cutout;
    Shader* untagged = MakeShader(0, {"P"});

    AddNodeWith(MakeMaterial(tagged, 2));   // 0: the shader's own tag -> R1
    AddNodeWith(MakeMaterial(untagged, 4)); // 1: no tag anywhere: not drawn
    MaterialSharedData& own = MakeMaterial(tagged, 6);
    own.tags.push_back({renderType, opaque});
    AddNodeWith(own); // 2: the material's tag wins -> R0
    MaterialSharedData& unmatched = MakeMaterial(untagged, 8);
    // A value that no sub-shader has leaves the node out; there is no fall back to sub-shader 0.
    unmatched.tags.push_back({renderType, ShaderTag::Intern("Sky")});
    AddNodeWith(unmatched); // 3: no sub-shader carries its value
    QueueNodes();

    RenderReplacementPassForListByTag(ObjectsOfAllNodes(), *m_Scene, replacement, "RenderType", m_Context);
    EXPECT_EQ(NodesWithPasses(), (std::vector<std::string>{"0:R1", "2:R0"}));

    // Cleared so that the queue pass has to produce the same two draws by itself.
    Draws().clear();
    RenderReplacementPassForQueue(*m_Scene, replacement, "RenderType", m_Context);
    EXPECT_EQ(NodesWithPasses(), (std::vector<std::string>{"0:R1", "2:R0"})) << "the queue pass chooses alike";
}

TEST_F(DepthPassTest, ChunkCountsFollowTheDeviceJobsAndTheEntryCount)
{
    struct Case
    {
        int32_t entries, deviceJobs, chunks;
    };
    // The expected counts fit entries / 256 + 1, capped by the device jobs and never below 1. So
    // 1000 entries give 3 + 1 = 4, 255 give 1, 256 give 2, and 5000 would give 20 but stop at 8
    // jobs. Zero jobs still leave one chunk.
    const Case cases[] = {{1000, 8, 4}, {1000, 1, 1}, {5000, 8, 8}, {255, 8, 1}, {256, 8, 2}, {0, 8, 1}, {10, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetDepthPassChunkCount(c.entries, c.deviceJobs), c.chunks) << c.entries << " on " << c.deviceJobs;
    // Four chunks of 1000 entries hold 250 each.
    EXPECT_EQ(1000 / GetDepthPassChunkCount(1000, 8), 250);
    // The motion-vector sizes fit entries / jobs + 1 with a floor of 128: 100 / 8 + 1 = 13 is
    // raised to 128, 2000 / 8 + 1 = 251 stands, and zero jobs count as one, giving 2001.
    EXPECT_EQ(GetMotionVectorsChunkSize(100, 8), 128);
    EXPECT_EQ(GetMotionVectorsChunkSize(2000, 8), 251);
    EXPECT_EQ(GetMotionVectorsChunkSize(2000, 0), 2001);
}

TEST_F(DepthPassTest, EmptyInputsAndMissingSlotsDrawNothing)
{
    // Nothing has been queued yet, so this call and the next see an empty queue and an empty list.
    RenderDepthPassForQueue(*m_Scene, ShaderReplacement(), false, m_Context);
    RenderDepthPassForList(dynamic_array<RenderObjectData>(kMemTempAlloc), *m_Scene, ShaderReplacement(), false,
                           m_Context);
    AddNodeWith(MakeMaterial(MakeDepthShader(true), 2));
    QueueNodes();
    dynamic_array<RenderObjectData> objects = ObjectsOfAllNodes();
    // The node has a single material slot, so slot 3 does not exist. This spoils the one good
    // object, and the object added next names node 9 in a queue of one node.
    objects[0].materialIndex = 3;
    objects.emplace_back().nodeIndex = 9;
    RenderDepthPassForList(objects, *m_Scene, ShaderReplacement(), false, m_Context);
    // The tag variant gets a null replacement shader on top of the bad objects and must also
    // return without drawing.
    RenderReplacementPassForListByTag(objects, *m_Scene, nullptr, "RenderType", m_Context);
    EXPECT_TRUE(Draws().empty());
}

// --- Motion vectors --------------------------------------------------------------

// What a motion-vector draw was given: the pass and "_ForceNoMotion" (-1
// for a pass that does not read it).
struct MotionDraw
{
    std::string pass;
    float forceNoMotion;
};

// A camera rendering with a stack, the graphics settings' motion-vector
// shader (three built passes "Motion0" to "Motion2": cull 2, 1 and 0; the
// last a "MOTIONVECTORS" pass reading "_ForceNoMotion") and a render-loop
// context over hand-made nodes whose shader has a plain pass "P" and a
// shadow-caster pass "Caster". The passes draw through the material pass
// application.
class CameraPassTest : public camerastest::ShaderDrawFixture
{
protected:
    // The order matters: the settings and their shader must be in place before a camera renders,
    // the camera must be current with m_Stack, and the context comes last because it points at the
    // camera.
    void SetUp() override
    {
        StartDrawing(nullptr);
        m_Device.activeStages = 1u << 1;
        CreateJobSystem("Motion Jobs", "Worker Thread", 2);
        ClearMotionDraws();
        // The motion-vector material is released here and again in TearDown, so that none made
        // from one test's shader is carried into the next.
        ReleaseMotionVectorsMaterial();
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        m_Graphics->m_MotionVectors.m_Shader = MakeMotionShader(3);
        // The list of component class names ends with a null pointer.
        const char* classes[] = {"Camera", nullptr};
        m_CameraObject = CreateGameObject(CoreString("Camera"), classes);
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        // Gives a camera without a target texture a screen of 320 by 200 to size itself by.
        m_Screen.getScreenSize = [](int32_t& width, int32_t& height)
        {
            width = 320;
            height = 200;
        };
        SetShellScreenHooks(m_Screen);
        m_Stack.Init();
        GetRenderManager().SetCurrentCamera(m_Camera, &m_Stack);
        m_Object = Produce<Shader>();
        RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
        SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
        for (const char* name : {"P", "Caster"})
        {
            ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
            pass->name = name;
            batchertest::MakePassDrawable(*pass, name);
            subShader->AddPass(pass);
        }
        subShader->GetPass(1)->lightMode = kLightModeShadowCaster;
        subShader->shadowCasterPass = 1;
        runtime->AddSubShader(subShader);
        m_Object->SetRuntimeShader(runtime);

        m_Context = ORVEX_NEW(RenderLoopContext, kMemTempJobAlloc);
        m_Context->camera = m_Camera;
        m_Context->renderSceneData = ORVEX_NEW(RenderSceneData, kMemTempJobAlloc);
        // Points into the scene data made on the line before, so it holds only as long as the
        // context keeps that scene data.
        m_Context->renderNodeQueue = &m_Context->renderSceneData->nodeQueue;
    }
    void TearDown() override
    {
        // The context goes first, since its queued nodes and its camera pointer refer to things
        // that are taken down further on.
        m_Context->Release();
        ReleaseBuiltinRenderTextures(m_Stack.builtinTemporaries);
        GetRenderManager().Clear();
        DestroyObjectHighLevel(m_CameraObject, true);
        ReleaseMotionVectorsMaterial();
        // The slot is emptied before the settings are destroyed, so the manager table never points
        // at a freed object.
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        SetShellScreenHooks(ShellScreenHooks());
        ShutdownJobSystem();
        // The object shader joins the list only now, so that StopDrawing receives it with the
        // shaders the tests made. This comes last, after the users of those shaders are gone.
        m_Shaders.push_back(m_Object);
        StopDrawing(m_Shaders);
    }
    // The objects' draws since the last clear: each with the pass applied
    // for it and the "_ForceNoMotion" that pass read.
    std::vector<MotionDraw> MotionDraws()
    {
        std::vector<MotionDraw> draws;
        // Pass 2 is built to read "_ForceNoMotion" alone, so the first packed float of its values
        // is that property.
        for (const DrawRecord& draw : Draws())
            draws.push_back({draw.pass, gfxtest::FirstPackedFloat(draw.passValues)});
        return draws;
    }
    void ClearMotionDraws() { Draws().clear(); }
    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }
    // The passes are first described in serialized form, then AwakeAfterLoad builds the runtime
    // shader from it, and the built passes are named and made drawable last.
    Shader* MakeMotionShader(int32_t passes)
    {
        Shader* shader = shadertest::ProduceReadShader("Hidden/MotionVectors");
        SerializedShader& form = *shader->GetParsedForm();
        SerializedSubShader& serialized = form.m_SubShaders.emplace_back();
        // Pass i gets cull 2 - i, so passes 0, 1 and 2 have cull 2, 1 and 0. The raster state in
        // the device log then tells which pass was used.
        for (int32_t i = 0; i < passes; ++i)
            shadertest::AddPass(serialized, "Pass").m_State.culling.val = float(2 - i);
        // Whatever loading prints is captured and dropped, to keep it out of the test output.
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        // Recorded before the early return, so that a shader without passes is handed to
        // StopDrawing too.
        m_Shaders.push_back(shader);
        if (passes == 0)
            return shader;
        SubShader& subShader = shader->GetRuntimeShader()->GetActiveSubShader();
        for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
        {
            const std::string name = "Motion" + std::to_string(i);
            subShader.GetPass(i)->name = name.c_str();
            batchertest::MakePassDrawable(*subShader.GetPass(i), name, i == 2 ? "_ForceNoMotion" : nullptr);
        }
        if (passes > 2)
            subShader.GetPass(2)->lightMode = kLightModeMotionVectors;
        return shader;
    }
    // An opaque object over a node of this motion-vector mode, standing
    // still unless `moved`, with a material of the plain object shader.
    void AddObject(uint32_t mode, bool moved)
    {
        // Makes the material, its slot, the node and the object in that order, because each is
        // pointed at or indexed by the next.
        RenderNode node;
        node.sceneRecord.SetMotionVectorMode(mode);
        node.sceneRecord.worldMatrix.SetIdentity();
        node.sceneRecord.previousWorldMatrix.SetIdentity();
        // One matrix element that differs from the current matrix is enough for the object to
        // count as moving.
        if (moved)
            node.sceneRecord.previousWorldMatrix.m_Data[12] = 0.5f;
        node.draw = &RecordDraw;
        node.batchDraw = &RecordBatch;
        MaterialSharedData& material = m_Materials.emplace_back();
        material.shader = m_Object;
        // This is the reference that the queued slot drops, as in DepthPassTest; the material
        // itself lives in m_Materials.
        material.AddRef();
        m_SlotStore.push_back({&material, -1});
        node.materials = &m_SlotStore.back();
        node.materialCount = 1;
        const int32_t index = m_Context->renderNodeQueue->AddNode(node);
        RenderObjectData& object = m_Context->opaqueObjects.emplace_back();
        object.nodeIndex = index;
        object.shader = m_Object;
        object.renderQueue = 2000;
        object.materialIndex = 0;
    }
    // Null until RenderMotionVectors has made the texture, which the tests use to tell an early
    // end from a full run.
    RenderTexture* MotionTexture() const { return m_Stack.builtinTemporaries.entries[15]; }
    // Compares whole lines over the entire log, so clear the log first when one particular run is
    // meant.
    bool Logged(const std::string& line) const
    {
        for (const std::string& entry : m_Device.log)
            if (entry == line)
                return true;
        return false;
    }
    // Looks in the global property sheet, where texture id 0 means that nothing is bound under
    // that name.
    bool TextureBound() const
    {
        const ShaderPropertySheet& values = ShadingContext::GetGlobal()->values;
        return values.GetTextureId(GetPropertyNameId("_CameraMotionVectorsTexture")) != 0;
    }

    ShellScreenHooks m_Screen;
    std::vector<Shader*> m_Shaders;
    GraphicsSettings* m_Graphics = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    CameraStackState m_Stack;
    Shader* m_Object = nullptr;
    RenderLoopContext* m_Context = nullptr;
    // Nodes and slots keep pointers to these elements. A deque leaves existing elements in place
    // when it grows at the end; a vector could move them and leave the pointers dangling.
    std::deque<MaterialSharedData> m_Materials;
    std::deque<RenderNodeMaterial> m_SlotStore;
};

// The same object and camera are rendered twice, and just the depth bit is added in between, so
// the missing draw in the first run is due to that bit.
TEST_F(CameraPassTest, MotionVectorsNeedTheDepthBit)
{
    AddObject(2, false);
    m_Camera->GetRuntimeSettings().depthTextureMode = kDepthTextureMotionVectors;
    RenderMotionVectors(*m_Context);
    EXPECT_EQ(MotionTexture(), nullptr);
    EXPECT_TRUE(MotionDraws().empty());
    EXPECT_FALSE(TextureBound());

    m_Camera->GetRuntimeSettings().depthTextureMode = kDepthTextureMotionVectors | kDepthTextureDepth;
    RenderMotionVectors(*m_Context);
    ASSERT_NE(MotionTexture(), nullptr);
    EXPECT_EQ(MotionTexture()->GetColorFormat(), 13);
    EXPECT_TRUE(TextureBound());
    EXPECT_EQ(MotionDraws().size(), 1u);
}

TEST_F(CameraPassTest, StillModeOneObjectsGetNoEntryAndModeTwoObjectsDrawWithForceNoMotion)
{
    AddObject(1, false); // still: left out
    AddObject(2, false); // still but marked: drawn, no motion forced
    AddObject(1, true);  // moving: drawn
    AddObject(0, true);  // mode 0: never
    m_Camera->GetRuntimeSettings().depthTextureMode = kDepthTextureMotionVectors | kDepthTextureDepth;
    RenderMotionVectors(*m_Context);
    ASSERT_EQ(MotionDraws().size(), 2u);
    // The moving object of mode 1 reads 0 and the still one of mode 2 reads 1. The values are
    // sorted because the test does not fix which of them is drawn first.
    std::vector<float> forced;
    for (const MotionDraw& draw : MotionDraws())
    {
        EXPECT_EQ(draw.pass, "Motion2") << "the template pass of the motion-vector material";
        forced.push_back(draw.forceNoMotion);
    }
    std::sort(forced.begin(), forced.end());
    EXPECT_EQ(forced, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(CameraPassTest, ATargetWithoutAntiAliasingLendsItsDepthOtherwiseTheTextureHasItsOwn)
{
    struct Case
    {
        int32_t antiAliasing; // 0: on screen
        int32_t depthFormat;
        const char* cull;
    };
    // With an anti-aliasing of 1 the target lends its depth, so the texture has none (0) and pass
    // 1 draws (cull 1). On screen or with 2 samples the texture has its own depth, format 2, and
    // pass 2 draws (cull 0).
    const Case cases[] = {
        {0, 2, "SetRasterState(cull=0)"}, {1, 0, "SetRasterState(cull=1)"}, {2, 2, "SetRasterState(cull=0)"}};
    m_Camera->GetRuntimeSettings().depthTextureMode = kDepthTextureMotionVectors | kDepthTextureDepth;
    for (const Case& c : cases)
    {
        RenderTexture* target = nullptr;
        if (c.antiAliasing > 0)
        {
            target = GetRenderBufferManager().GetTempBuffer(64, 32, 2, 0, 0, 0, 0, c.antiAliasing);
            target->Create();
        }
        // On screen first: a camera set back to the screen sizes itself by
        // the recording device's back buffer, which has no size.
        if (target != nullptr)
        {
            m_Camera->SetTargetTexture(target);
            m_Camera->SetActiveTexture(target);
            // Re-registering the camera dropped it as the current one.
            GetRenderManager().SetCurrentCamera(m_Camera, &m_Stack);
        }
        // Logged searches the whole log, so without this the first case's cull=0 line would
        // satisfy the third case as well.
        m_Device.log.clear();
        RenderMotionVectors(*m_Context);
        ASSERT_NE(MotionTexture(), nullptr) << c.antiAliasing;
        EXPECT_EQ(MotionTexture()->GetDepthFormat(), c.depthFormat) << c.antiAliasing;
        EXPECT_TRUE(Logged(c.cull)) << c.antiAliasing << ": pass 2 culls nothing, pass 1 front faces";
        // The render target is unbound before the textures go back, so that no released texture
        // stays active. Returning the temporaries makes each case create its motion texture anew.
        RenderTexture::SetActive(nullptr);
        ReleaseBuiltinRenderTextures(m_Stack.builtinTemporaries);
        if (target != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(target);
    }
}

TEST_F(CameraPassTest, MissingOrShortMotionShadersEndQuietly)
{
    // A mode 2 object is drawn even when still, so the missing draws below come from the shader
    // and not from the object.
    AddObject(2, false);
    m_Camera->GetRuntimeSettings().depthTextureMode = kDepthTextureMotionVectors | kDepthTextureDepth;
    for (int32_t passes : {0, 2})
    {
        // Zero stands for no shader at all, two for a shader that lacks the third pass. Both end
        // before a motion texture is made.
        m_Graphics->m_MotionVectors.m_Shader = passes > 0 ? MakeMotionShader(passes) : nullptr;
        RenderMotionVectors(*m_Context);
        EXPECT_EQ(MotionTexture(), nullptr) << passes;
        EXPECT_TRUE(MotionDraws().empty()) << passes;
    }
    // Three passes but none of type "MOTIONVECTORS".
    Shader* shader = MakeMotionShader(3);
    // The pass count is now sufficient, but pass 2 no longer has the motion-vector light mode.
    // Here the checks are that nothing is drawn and nothing is bound; the texture itself is not
    // checked.
    shader->GetRuntimeShader()->GetActiveSubShader().GetPass(2)->lightMode = kLightModeAlways;
    m_Graphics->m_MotionVectors.m_Shader = shader;
    RenderMotionVectors(*m_Context);
    EXPECT_TRUE(MotionDraws().empty());
    EXPECT_FALSE(TextureBound());
}

TEST_F(CameraPassTest, DeferredDepthTexturesTakeTheObjectsOnlyWhenEveryPieceIsThere)
{
    // Set so that the capability does not stop the pass and each case fails or succeeds by its own
    // switches.
    GetGraphicsCaps().hasDepthRenderTexture = true;
    AddObject(1, false);
    RenderTexture* depth = GetRenderBufferManager().GetTempBuffer(64, 32, 2, 1);
    RenderTexture* normals = GetRenderBufferManager().GetTempBuffer(64, 32, 2, 0);
    ShadingContext& shading = *ShadingContext::GetGlobal();
    const dynamic_array<RenderObjectData> none(kMemTempAlloc);
    struct Case
    {
        uint32_t modes;
        bool withDepth, withObjects, skipDepth;
        size_t draws;
    };
    // The first row has every piece and draws once. The next three each take one away: the depth
    // target, the objects, or the depth pass itself through skipDepth. The last asks for
    // depth-normals while the settings have no shader for it.
    const Case cases[] = {
        {kDepthTextureDepth, true, true, false, 1},        {kDepthTextureDepth, false, true, false, 0},
        {kDepthTextureDepth, true, false, false, 0},       {kDepthTextureDepth, true, true, true, 0},
        {kDepthTextureDepthNormals, true, true, false, 0}, // no depth-normals shader set
    };
    for (const Case& c : cases)
    {
        ClearMotionDraws();
        m_Camera->GetRuntimeSettings().depthTextureMode = c.modes;
        RenderDepthTextures(c.withDepth ? depth : nullptr, normals, c.withObjects ? m_Context->opaqueObjects : none,
                            false, c.skipDepth, false, shading, *m_Context);
        ASSERT_EQ(MotionDraws().size(), c.draws) << c.modes << c.withDepth << c.withObjects << c.skipDepth;
        // Guards the index below, as most cases leave the list of draws empty.
        if (c.draws != 0)
        {
            EXPECT_EQ(MotionDraws()[0].pass, "Caster");
        }
    }

    // The depth-normals shader draws the object by its "RenderType" (its
    // shader's own tag, matching the replacement's second sub-shader).
    const int32_t renderType = ShaderTag::Intern("RenderType");
    m_Object->GetRuntimeShader()->GetSubShader(0)->tags[renderType] = ShaderTag::Intern("Opaque");
    Shader* replacement = Produce<Shader>();
    m_Shaders.push_back(replacement);
    RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
    // "Opaque" comes second on purpose: taking the first sub-shader without comparing tags would
    // draw "Transparent" and fail the check below.
    for (const char* value : {"Transparent", "Opaque"})
    {
        SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
        ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
        pass->name = value;
        batchertest::MakePassDrawable(*pass, value);
        subShader->AddPass(pass);
        subShader->tags[renderType] = ShaderTag::Intern(value);
        runtime->AddSubShader(subShader);
    }
    replacement->SetRuntimeShader(runtime);
    // With this shader set, the depth-normals mode that drew nothing in the last case above now
    // draws the object once.
    m_Graphics->m_DepthNormals.m_Shader = replacement;
    ClearMotionDraws();
    m_Camera->GetRuntimeSettings().depthTextureMode = kDepthTextureDepthNormals;
    RenderDepthTextures(depth, normals, m_Context->opaqueObjects, false, false, false, shading, *m_Context);
    ASSERT_EQ(MotionDraws().size(), 1u);
    EXPECT_EQ(MotionDraws()[0].pass, "Opaque");
    // Unbinds whatever the pass left active before both buffers are given back.
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(depth);
    GetRenderBufferManager().ReleaseTempBuffer(normals);
}
} // namespace
