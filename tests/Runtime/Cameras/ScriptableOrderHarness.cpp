// The scriptable pipeline's draw order, batch keys and shadow set-ups checked
// from outside (scriptable_order_check.py).
//
// Draws: hand-made nodes of one to three material slots, drawn by the
// DrawRenderers job functions through the graphics-job path on the recording
// device in three graphics jobs, once per sort order (none, quantized front
// to back, back to front).
// Shadows: a culled scene of one box caster, a spot light and a directional
// light; the spot set-up and the directional set-up of one and of two
// cascades.
//
// It prints the tables first, then what the engine made:
//   shader <id> <queue> <light mode of each pass>...
//   material <owner> <shader id> <render state hash> <8 keyword words>
//   node <index> <cx> <cy> <cz> <reserved word> <sheet hash word 0> <sub-batch word>
//        <sorting-group word> <first batch submesh> <material owner of each slot>...
//   camera <x> <y> <z> <pass name>
//   frame <sort flags>
//   draw <node> <submesh> <batch key>
// and
//   view <x> <y> <z> <qx> <qy> <qz> <qw> <near> <far> <fov> <aspect> <shadow distance>
//   light <name> <type> <x> <y> <z> <qx> <qy> <qz> <qw> <range> <spot angle> <shadow near plane>
//   casters <min x y z> <max x y z>
//   spot <view 16> <projection 16>
//   directional <cascade> <count> <ratio> <resolution> <near offset> <result 0|1>
//               <view 16> <projection 16> <sphere 4>
// Matrices are printed column by column. A draw's node and submesh are what
// the batch renderer handed to the node's callbacks; its key is the item's the job drew.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/ScriptableCulling.h"
#include "Runtime/Cameras/ScriptableDrawing.h"
#include "Runtime/Cameras/ScriptableRenderContext.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"

using namespace batchertest;

namespace
{
// The draw table. Shader 0 has the drawn pass as its second pass, shader 1
// in the transparent queue, shader 2 lacks it.
struct ShaderRow
{
    int32_t queue;
    std::vector<const char*> lightModes;
};
const ShaderRow kShaders[] = {
    {2000, {"OtherPass", "TestPass"}},
    {3000, {"TestPass"}},
    {2000, {"OtherPass"}},
};
struct MaterialRow
{
    int32_t shader;
    uint32_t renderState;
    uint32_t keywords[8];
};
const MaterialRow kMaterials[] = {
    {0, 0x00ABCDEFu, {0x12345678u, 0, 0, 0, 0, 0, 0, 0x9u}},
    {0, 0x00000011u, {0, 0, 0, 0, 0, 0, 0, 0}},
    {1, 0x0000FF80u, {0xFFFFFFFFu, 0x1u, 0, 0x80000000u, 0, 0, 0x00F00000u, 0}},
    {1, 0x00000042u, {0x5u, 0, 0, 0, 0, 0, 0, 0}},
    {2, 0x00000001u, {0x1u, 0, 0, 0, 0, 0, 0, 0}},
};
struct NodeRow
{
    Vector3f centre;
    float reserved;
    uint32_t sheetHash;
    int16_t subBatch;
    uint32_t groupWord;
    uint16_t firstSubMesh;
    std::vector<int32_t> materials; // -1: an empty slot
};
constexpr uint32_t kNoGroup = 0xFFFFF000u;
// Depths chosen so that quantized buckets hold several nodes, back-to-front
// ties fall to sorting groups, sub-batch words and material indices, and one
// node's reserved word moves it.
const NodeRow kNodes[] = {
    {{0.0f, 0.0f, 10.0f}, 0.0f, 0x11223344u, 0, kNoGroup, 0, {0, 2}},
    {{1.0f, 0.0f, 3.0f}, 0.0f, 0x0000BEEFu, 0, kNoGroup, 0, {1}},
    {{0.0f, 2.0f, 10.0f}, 0.0f, 0x00001234u, 2, kNoGroup, 0, {1, 1}},
    {{0.0f, -2.0f, 10.0f}, 0.0f, 0x00005678u, -1, kNoGroup, 4, {3}},
    {{2.0f, 0.0f, 10.0f}, 0.0f, 0x00000001u, 0, 0x00002000u, 0, {0}},
    {{-2.0f, 0.0f, 10.0f}, 0.0f, 0x00000002u, 0, 0x00001000u, 0, {2}},
    {{0.0f, 0.0f, 30.0f}, 0.0f, 0x0000CAFEu, 0, kNoGroup, 0, {4, 0}},
    {{0.0f, 0.0f, 5.0f}, -900.0f, 0x00009999u, 0, kNoGroup, 0, {3, -1, 0}},
    {{0.0f, 1.0f, 20.0f}, 0.0f, 0x00000F0Fu, 0, kNoGroup, 0, {0, 1}},
    {{0.0f, 0.0f, 7.5f}, 0.0f, 0x00007777u, 0, kNoGroup, 0, {2}},
};
const Vector3f kEye(0.0f, 0.0f, 0.0f);
const uint32_t kSortFlags[] = {0u, kDrawSortQuantizedFrontToBack, kDrawSortBackToFront};

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}

std::string Floats(const float* values, int32_t count)
{
    std::string text;
    char word[32];
    for (int32_t i = 0; i < count; ++i)
    {
        std::snprintf(word, sizeof(word), " %.9g", double(values[i]));
        text += word;
    }
    return text;
}

// Each node and submesh the batch renderer handed to the nodes' callbacks,
// alone or in runs, in order.
std::vector<std::pair<int32_t, int32_t>>& Drawn()
{
    static std::vector<std::pair<int32_t, int32_t>> drawn;
    return drawn;
}
void DrawOne(const RenderNode*, int32_t nodeIndex, uint32_t, int32_t subMesh)
{
    Drawn().emplace_back(nodeIndex, subMesh);
}
void DrawRun(const RenderNode*, const RenderNodeBatchEntry* run, int32_t count, CustomRenderNodeBatcher, uint32_t,
             const InstancingProps*)
{
    for (int32_t i = 0; i < count; ++i)
        Drawn().emplace_back(run[i].nodeIndex, run[i].subMesh);
}

class ScriptableDrawHarness : public BatcherFixture
{
protected:
    void SetUp() override
    {
        BatcherFixture::SetUp();
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        ShadingContext::CreateGlobal(false);
        SetScriptableDrawPassApplication(&FakeApplyPass);
    }
    void TearDown() override
    {
        SetScriptableDrawPassApplication(nullptr);
        ShadingContext::DestroyGlobal();
        BatcherFixture::TearDown();
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
    }
    bool m_OwnNames = false;
    std::deque<std::vector<RenderNodeMaterial>> m_NodeSlots;
};

class ScriptableShadowHarness : public cameraloop::CameraLoopFixture
{
protected:
    void SetUp() override
    {
        CameraLoopFixture::SetUp();
        UseHDRAndMSAA();
        m_Quality->m_QualitySettings[0].shadows = 2;
        m_Quality->m_QualitySettings[0].shadowDistance = 50.0f;
    }
    void TearDown() override
    {
        if (m_Results != nullptr)
            ORVEX_DELETE(m_Results, kMemTempJobAlloc);
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        CameraLoopFixture::TearDown();
    }
    GameObject& Make(const char* name, const char* component, const Vector3f& position, const Quaternionf& rotation)
    {
        const char* classes[] = {component, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_Roots.push_back(gameObject);
        Transform& transform = *static_cast<Transform*>(gameObject->QueryTransform());
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        return *gameObject;
    }
    CullResults* m_Results = nullptr;
};

void PrintTransform(const Transform& transform)
{
    const Vector3f p = transform.GetPosition();
    const Quaternionf q = transform.GetRotation();
    const float values[] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    std::printf("%s", Floats(values, 7).c_str());
}
} // namespace

TEST_F(ScriptableDrawHarness, PrintsTheNodesAndTheDrawsOfEachSortOrder)
{
    const int32_t passName = ShaderTag::Intern("TestPass");
    const int32_t lightMode = ShaderTag::GetKnownTag(kTagLightMode);
    std::vector<Shader*> shaders;
    for (const ShaderRow& row : kShaders)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < row.lightModes.size(); ++i)
            names.push_back("P" + std::to_string(i));
        Shader* shader = MakeShader(0, names);
        shader->GetRuntimeShader()->renderQueue = row.queue;
        std::string line = "shader " + std::to_string(shader->GetInstanceID()) + " " + std::to_string(row.queue);
        for (size_t i = 0; i < row.lightModes.size(); ++i)
        {
            PassOf(shader, int32_t(i))->tags[lightMode] = ShaderTag::Intern(row.lightModes[i]);
            line += std::string(" ") + row.lightModes[i];
        }
        std::printf("%s\n", line.c_str());
        shaders.push_back(shader);
    }
    std::vector<MaterialSharedData*> materials;
    for (size_t m = 0; m < std::size(kMaterials); ++m)
    {
        const MaterialRow& row = kMaterials[m];
        MaterialSharedData& material = MakeMaterial(shaders[size_t(row.shader)], int32_t(m));
        material.renderStateHash = row.renderState;
        std::memcpy(material.keywords.words, row.keywords, sizeof(row.keywords));
        std::string line = "material " + std::to_string(m) + " " +
                           std::to_string(shaders[size_t(row.shader)]->GetInstanceID()) + " " + Hex(row.renderState);
        for (uint32_t word : row.keywords)
            line += " " + Hex(word);
        std::printf("%s\n", line.c_str());
        materials.push_back(&material);
    }
    for (size_t n = 0; n < std::size(kNodes); ++n)
    {
        const NodeRow& row = kNodes[n];
        RenderNode& node = AddNode();
        node.sceneRecord.worldBounds = AABB(row.centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.sceneRecord.sortingGroupWord = row.groupWord;
        node.sceneRecord.staticBatchFirstSubMesh = row.firstSubMesh;
        node.sortingFudge = row.reserved;
        node.propertySheetHash[0] = row.sheetHash;
        node.draw = &DrawOne;
        node.batchDraw = &DrawRun;
        node.subBatchWord = row.subBatch;
        std::vector<RenderNodeMaterial>& slots = m_NodeSlots.emplace_back();
        std::string owners;
        for (int32_t m : row.materials)
        {
            slots.push_back({m >= 0 ? materials[size_t(m)] : nullptr, -1});
            owners += " " + std::to_string(m);
        }
        node.materials = slots.data();
        node.materialCount = int32_t(slots.size());
        const float values[] = {row.centre.x, row.centre.y, row.centre.z, row.reserved};
        std::printf("node %zu%s %s %d %s %u%s\n", n, Floats(values, 4).c_str(), Hex(row.sheetHash).c_str(),
                    int32_t(row.subBatch), Hex(row.groupWord).c_str(), uint32_t(row.firstSubMesh), owners.c_str());
    }
    std::printf("camera%s TestPass\n", Floats(&kEye.x, 3).c_str());

    DrawRendererSettings settings;
    settings.shaderPassName = passName;
    settings.renderQueueMin = 0;
    settings.renderQueueMax = 5000;
    settings.layerMask = 0xFFFFFFFFu;
    settings.sorting.cameraPosition = kEye;
    for (uint32_t flags : kSortFlags)
    {
        Drawn().clear();
        settings.sorting.sortFlags = flags;
        PreparedScriptDraw* draw = ORVEX_NEW(PreparedScriptDraw, kMemTempJobAlloc);
        draw->settings = settings;
        draw->nodes = Nodes();
        draw->nodeCount = int32_t(m_Nodes.size());
        CollectScriptDrawItems(settings, Nodes(), draw->nodeCount, draw->items);
        SortScriptDrawItems(draw->items, Nodes(), flags, draw->order);
        // Three graphics jobs (fewer for fewer items), so that the draws
        // cross the ranges the items are split into.
        draw->jobCount = std::min(3, int32_t(draw->items.size()));
        ScriptableRenderContext::DrawPreparedRenderers(draw);
        std::printf("frame %u\n", flags);
        const size_t count = draw->items.size();
        ASSERT_EQ(Drawn().size(), count) << "one draw per item";
        for (size_t i = 0; i < count; ++i)
        {
            const ScriptDrawItem& item = draw->order.empty() ? draw->items[i] : draw->items[draw->order[i]];
            const auto [node, subMesh] = Drawn()[i];
            EXPECT_EQ(node, item.nodeIndex) << "the item drawn at " << i;
            std::printf("draw %d %d %s\n", node, subMesh, Hex(item.batchKey).c_str());
        }
        draw->Release();
    }
}

TEST_F(ScriptableShadowHarness, PrintsTheLightsAndTheirShadowSetUps)
{
    Camera& camera = MakeCamera();
    Transform& eye = *static_cast<Transform*>(camera.GetGameObjectPtr()->QueryTransform());
    eye.SetPosition(Vector3f(1.0f, 2.0f, -3.0f));
    eye.SetRotation(EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.0f)));
    camera.SetNear(0.3f);
    camera.SetFar(200.0f);
    camera.SetFov(60.0f);

    const Vector3f casterCentre(1.0f, 1.0f, 10.0f);
    const Vector3f casterExtent(1.5f, 1.0f, 0.5f);
    MeshRenderer& renderer =
        *static_cast<MeshRenderer*>(Make("Caster", "MeshRenderer", casterCentre, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f))
                                        .QueryComponentByType(MeshRenderer::GetTypeStatic()));
    GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()) = AABB(casterCentre, casterExtent);

    struct LightRow
    {
        const char* name;
        int32_t type;
        Vector3f position;
        Vector3f euler;
        float range;
        float spotAngle;
    };
    const LightRow rows[] = {
        {"Spot", kLightSpot, Vector3f(0.5f, 1.5f, 6.0f), Vector3f(0.05f, 0.15f, 0.3f), 8.0f, 50.0f},
        {"Sun", kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.9f, -0.6f, 0.2f), 10.0f, 30.0f},
    };
    std::vector<Light*> lights;
    for (const LightRow& row : rows)
    {
        Light& light = *static_cast<Light*>(Make(row.name, "Light", row.position, EulerToQuaternion(row.euler))
                                                .QueryComponentByType(Light::GetTypeStatic()));
        light.SetType(row.type);
        light.SetRange(row.range);
        light.SetSpotAngle(row.spotAngle);
        light.SetShadows(1);
        lights.push_back(&light);
    }

    ScriptCullingParameters parameters;
    ASSERT_TRUE(GetCullingParameters(camera, parameters));
    parameters.shadowDistance = 30.0f;
    m_Results = CullFromScript(parameters);
    ASSERT_NE(m_Results, nullptr);
    m_Results->SyncJobs();

    std::printf("view");
    PrintTransform(eye);
    const float cameraValues[] = {0.3f, 200.0f, 60.0f, camera.GetAspect(), parameters.shadowDistance};
    std::printf("%s\n", Floats(cameraValues, 5).c_str());
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const Light& light = *lights[i];
        std::printf("light %s %d", rows[i].name, rows[i].type);
        PrintTransform(*static_cast<Transform*>(light.GetGameObjectPtr()->QueryTransform()));
        const float values[] = {rows[i].range, rows[i].spotAngle, light.GetLightData().m_Shadows.nearPlane};
        std::printf("%s\n", Floats(values, 3).c_str());
    }
    const Vector3f low = casterCentre - casterExtent;
    const Vector3f high = casterCentre + casterExtent;
    std::printf("casters%s%s\n", Floats(&low.x, 3).c_str(), Floats(&high.x, 3).c_str());

    auto find = [&](int32_t type)
    {
        for (int32_t i = 0; i < GetVisibleLightCount(*m_Results); ++i)
            if (GetVisibleLight(*m_Results, i).lightType == type)
                return i;
        return -1;
    };
    const int32_t spot = find(kLightSpot);
    const int32_t sun = find(kLightDirectional);
    ASSERT_GE(spot, 0);
    ASSERT_GE(sun, 0);
    AABB bounds;
    ASSERT_TRUE(GetShadowCasterBounds(*m_Results, sun, bounds)) << "the sun sees the caster";

    Matrix4x4f view, projection;
    ShadowSplitData split;
    ASSERT_TRUE(ComputeSpotShadowMatricesAndCullingPrimitives(*m_Results, spot, view, projection, split));
    std::printf("spot%s%s\n", Floats(view.m_Data, 16).c_str(), Floats(projection.m_Data, 16).c_str());

    struct CascadeRow
    {
        int32_t cascade, count;
        float ratio;
        int32_t resolution;
        float nearOffset;
    };
    const CascadeRow cascades[] = {{0, 1, 0.0f, 1024, 0.0f}, {0, 2, 0.4f, 512, 0.5f}, {1, 2, 0.4f, 512, 0.0f}};
    for (const CascadeRow& row : cascades)
    {
        const bool made = ComputeDirectionalShadowMatricesAndCullingPrimitives(
            *m_Results, sun, row.cascade, row.count, Vector3f(row.ratio, 0.0f, 0.0f), row.resolution, row.nearOffset,
            view, projection, split);
        std::printf("directional %d %d %.9g %d %.9g %d%s%s%s\n", row.cascade, row.count, double(row.ratio),
                    row.resolution, double(row.nearOffset), made ? 1 : 0, Floats(view.m_Data, 16).c_str(),
                    Floats(projection.m_Data, 16).c_str(), Floats(&split.cullingSphere.x, 4).c_str());
    }
}
