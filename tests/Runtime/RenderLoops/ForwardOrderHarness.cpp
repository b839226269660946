// The forward path's draw order checked from outside
// (forward_order_check.py): a scene of opaque cubes at three distances (two
// of them statically batched), five transparent quads of which two share a
// sorting group, a 6-pass skybox and one point light, rendered by a
// perspective camera at the origin looking down +z on the forward path of
// the recording device, once per opaque sort mode (1: distance buckets, 2:
// none).
//
// It prints the scene table first, then per frame each draw in order:
//   shader <name> <instance id> <queue tag or -> <light mode of each pass>...
//   material <name> <instance id> <shader name>
//   light point <x> <y> <z> <range>
//   group <index> <x> <y> <z> <sorting key>
//   object <id> <material> <custom queue> <cx> <cy> <cz> <ex> <ey> <ez> <mesh key>
//          <first batch submesh> <batch submesh count> <lightmap word> <sorting key> <sorting-group word>
//   skybox <shader>
//   camera <x> <y> <z> <forward x> <forward y> <forward z> perspective|orthographic
//   frame <opaque sort mode>
//   draw <light mode> <pass> <queue> <object id or "sky">
// The passes of a draw are known by the vertex program the device had when
// the node was drawn (the node draws nothing itself), the queue is the node
// material's as the shader resolved it ("-" for the skybox). Nodes never
// batch dynamically, so that every item is one draw.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"
#include "tests/Runtime/RenderLoops/ShadowFixture.h"
#include "tests/Runtime/RenderLoops/TableSceneSupport.h"

namespace
{
constexpr int32_t kTableRendererType = 10;

// The scene. Cubes have extent 0.5, quads 0.5 x 0.5 x 0.01.
struct ShaderRow
{
    const char* name;
    const char* queueTag; // null: the shader's default queue
    std::vector<int32_t> lightModes;
};
// Made in this order, so instance ids fall: Matte's is above Lit's while
// Clay's material key is below the Lit materials', and the shader key decides.
const ShaderRow kShaders[] = {
    {"Matte", nullptr, {kLightModeForwardBase}},
    {"Lit", nullptr, {kLightModeForwardBase, kLightModeForwardAdd}},
    {"Cutout", "AlphaTest", {kLightModeAlways}},
    {"Fade", "Transparent", {kLightModeForwardBase, kLightModeForwardAdd}},
};
struct MaterialRow
{
    const char* name;
    int32_t shader;
};
const MaterialRow kMaterials[] = {{"Stone", 1}, {"Wood", 1}, {"Leaves", 2}, {"Glass", 3}, {"Smoke", 3}, {"Clay", 0}};
struct ObjectRow
{
    int32_t id;
    int32_t material;
    int32_t customQueue;
    Vector3f centre;
    bool quad;
    int32_t meshKey;
    uint16_t batchFirst, batchCount;
    uint32_t sortingKey;
    uint32_t groupWord;
    uint16_t lightmapIndex = kNoLightmapIndex;
};
constexpr uint32_t kKey = 0x80008000u;
constexpr uint32_t kNoGroup = kDefaultSortingGroupWord;
const ObjectRow kObjects[] = {
    // Cubes at 4, 16 and 64 in front of the camera.
    {1, 0, -1, {-1.0f, 0.0f, 64.0f}, false, 11, 0, 0, kKey, kNoGroup},
    {2, 1, -1, {1.0f, 0.0f, 4.0f}, false, 11, 0, 0, kKey, kNoGroup},
    // In lightmap 0.
    {3, 0, -1, {-1.0f, 0.0f, 16.0f}, false, 12, 0, 0, kKey, kNoGroup, 0},
    {4, 1, -1, {1.0f, 0.0f, 64.0f}, false, 12, 0, 0, kKey, kNoGroup},
    {5, 0, -1, {-1.0f, 0.0f, 4.0f}, false, 13, 0, 0, kKey, kNoGroup},
    {6, 1, -1, {1.0f, 0.0f, 16.0f}, false, 13, 0, 0, kKey, kNoGroup},
    {7, 2, -1, {0.0f, 2.0f, 16.0f}, false, 14, 0, 0, kKey, kNoGroup},
    {8, 2, -1, {0.0f, 2.0f, 4.0f}, false, 14, 0, 0, kKey, kNoGroup},
    // Statically batched: second and first submesh of one batch.
    {9, 0, -1, {0.0f, -2.0f, 64.0f}, false, 15, 1, 1, kKey, kNoGroup},
    {10, 0, -1, {0.0f, -2.0f, 4.0f}, false, 15, 0, 1, kKey, kNoGroup},
    // Another shader in the same queue.
    {17, 5, -1, {3.0f, 0.0f, 4.0f}, false, 17, 0, 0, kKey, kNoGroup},
    // A custom queue just past the shader's.
    {11, 1, 2001, {3.0f, 0.0f, 16.0f}, false, 16, 0, 0, kKey, kNoGroup},
    // Transparent quads: two in group 0 (rank 1 listed first, with the lower
    // material key), one farther and one nearer than the group, one in a
    // higher sorting order.
    {12, 4, -1, {1.0f, 0.0f, 10.0f}, true, 21, 0, 0, kKey, 1},
    {13, 3, -1, {-1.0f, 0.0f, 10.0f}, true, 22, 0, 0, kKey, 0},
    {14, 3, -1, {0.0f, 0.0f, 20.0f}, true, 23, 0, 0, kKey, kNoGroup},
    {15, 4, -1, {0.0f, 1.0f, 5.0f}, true, 24, 0, 0, kKey, kNoGroup},
    {16, 3, -1, {0.0f, 0.0f, 30.0f}, true, 25, 0, 0, kKey + 1, kNoGroup},
};
const Vector3f kGroupCentre(0.0f, 0.0f, 12.0f);
const Vector3f kLightPosition(0.0f, 0.0f, 6.0f);
constexpr float kLightRange = 12.0f;

const char* LightModeName(int32_t mode)
{
    switch (mode)
    {
    case kLightModeForwardBase:
        return "FORWARDBASE";
    case kLightModeForwardAdd:
        return "FORWARDADD";
    case kLightModeAlways:
        return "ALWAYS";
    default:
        return "OTHER";
    }
}

struct Draw
{
    const GpuProgram* program;
    int32_t object; // 0: the skybox
    int32_t queue;
};
std::vector<Draw>& Draws()
{
    static std::vector<Draw> draws;
    return draws;
}

// The recording device that makes a program of any code and remembers the
// vertex program of the last pass applied; a buffer draw is the skybox's.
class OrderDevice : public gfxtest::TestGfxDevice
{
public:
    using TestGfxDevice::TestGfxDevice;
    GpuProgram* CreateGpuProgram(int32_t, const void*, size_t size, void*) override
    {
        return ORVEX_NEW(GenericGpuProgram, kMemGfxDevice, kGpuProgramVulkan, size);
    }
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* parameters) override
    {
        vertexProgram = programs[1];
        TestGfxDevice::SetShadersMainThread(programs, parameters);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override
    {
        Draws().push_back({vertexProgram, 0, -1});
        TestGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
    }
    const GpuProgram* vertexProgram = nullptr;
};
OrderDevice* s_Device = nullptr;

void DrawTableNode(const RenderNode* nodes, int32_t index, uint32_t, int32_t)
{
    const RenderNode& node = nodes[index];
    const RenderNodeMaterial& material = node.materials[0];
    const int32_t queue = material.customRenderQueue >= 0 ? material.customRenderQueue
                                                          : material.shared->shader->GetRuntimeShader()->renderQueue;
    Draws().push_back({s_Device->vertexProgram, node.rendererInstanceID, queue});
}

// A table row as a drawable whose node draws through DrawTableNode.
class TableRenderable : public RenderableBase
{
public:
    TableRenderable(const ObjectRow& row, Material& material)
        : RenderableBase(kTableRendererType), m_Row(row), m_Material(material)
    {
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(&m_Material); }
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override
    {
        const Vector3f extent = m_Row.quad ? Vector3f(0.5f, 0.5f, 0.01f) : Vector3f(0.5f, 0.5f, 0.5f);
        RenderNode node;
        RendererSceneRecord& record = node.sceneRecord;
        record.SetField(RendererSceneRecord::kTypeShift, 6, kRendererKindMesh);
        record.worldMatrix.SetTranslate(m_Row.centre);
        record.localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), extent);
        record.worldBounds = AABB(m_Row.centre, extent);
        record.staticBatchFirstSubMesh = m_Row.batchFirst;
        record.staticBatchSubMeshCount = m_Row.batchCount;
        record.sortingKey = m_Row.sortingKey;
        record.sortingGroupWord = m_Row.groupWord;
        record.lightmapIndex = m_Row.lightmapIndex;
        node.nodeFlags = kRenderNodeNoDynamicBatching;
        node.draw = &DrawTableNode;
        node.rendererInstanceID = m_Row.id;
        // A renderer's node keeps its mesh key here.
        node.lightmapWord = m_Row.meshKey;
        node.materialCount = 1;
        node.materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(sizeof(RenderNodeMaterial)));
        node.materials[0] = RenderNodeMaterial{m_Material.AcquireSharedData(), m_Row.customQueue};
        return queue.AddNode(node, request.nodeIndex);
    }

private:
    const ObjectRow& m_Row;
    Material& m_Material;
};

using harnesstest::TableScene;

class ForwardOrderHarness : public EngineFixture
{
protected:
    void SetUp() override
    {
        CreateJobSystem("Render Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        m_Device = std::make_unique<OrderDevice>(kGfxRendererOpenGLCore);
        s_Device = m_Device.get();
        m_PreviousMain = GetGfxDevicePointer();
        SetMainGfxDevice(m_Device.get());
        SetGfxDeviceForCurrentThread(m_Device.get());
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        GetGraphicsCaps().hasDepthRenderTexture = true;
        GetGraphicsCaps().usesNativeDepthRange = true;
        ShadingContext::CreateGlobal(false);
        m_Screen.getScreenSize = harnesstest::TableScreenSize;
        SetShellScreenHooks(m_Screen);
        m_Settings = static_cast<RenderSettings*>(
            Object::Produce(&RenderSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Settings->Reset();
        SetManagerInContext(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        DestroyAndFreeObject(m_Settings);
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        ReleaseSkyboxMeshes();
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        for (Shader* shader : m_Shaders)
            DestroyAndFreeObject(shader);
        GetRenderBufferManager().Cleanup();
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();
        ShadingContext::DestroyGlobal();
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        SetGfxDeviceForCurrentThread(m_PreviousMain);
        SetMainGfxDevice(m_PreviousMain);
        s_Device = nullptr;
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }

    // A drawable hand-made shader with these light modes and queue tag.
    Shader* MakeShader(const char* name, const std::vector<int32_t>& lightModes, const char* queueTag)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < lightModes.size(); ++i)
            names.push_back(std::string(name) + std::to_string(i));
        Shader* shader = batchertest::MakeHandMadeShader(names, true);
        m_Shaders.push_back(shader);
        RuntimeShader& runtime = *shader->GetRuntimeShader();
        runtime.name = name;
        SubShader& subShader = *runtime.GetSubShader(0);
        for (size_t i = 0; i < lightModes.size(); ++i)
            subShader.GetPass(int32_t(i))->lightMode = lightModes[i];
        if (queueTag != nullptr)
            subShader.tags[ShaderTag::GetKnownTag(kTagQueue)] = ShaderTag::Intern(queueTag);
        runtime.UpdateActiveSubShader(shader->GetInstanceID());
        return shader;
    }

    std::unique_ptr<OrderDevice> m_Device;
    GfxDevice* m_PreviousMain = nullptr;
    bool m_OwnNames = false;
    ShellScreenHooks m_Screen;
    RenderSettings* m_Settings = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<GameObject*> m_Roots;
};

void PrintShader(const ShaderRow& row, const Shader& shader)
{
    std::string line = std::string("shader ") + row.name + " " + std::to_string(shader.GetInstanceID()) + " " +
                       (row.queueTag != nullptr ? row.queueTag : "-");
    for (int32_t mode : row.lightModes)
        line += std::string(" ") + LightModeName(mode);
    std::printf("%s\n", line.c_str());
}

std::string Word(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}
} // namespace

TEST_F(ForwardOrderHarness, PrintsTheSceneAndEachDrawOfOneFramePerOpaqueSortMode)
{
    // Shaders and materials.
    std::vector<Material*> materials;
    // Vertex program of each pass: (light mode, pass index).
    std::map<const GpuProgram*, std::pair<int32_t, int32_t>> passOf;
    for (const ShaderRow& row : kShaders)
        PrintShader(row, *MakeShader(row.name, row.lightModes, row.queueTag));
    for (const MaterialRow& row : kMaterials)
    {
        Material* material = Material::CreateMaterial(m_Shaders[size_t(row.shader)], 0);
        materials.push_back(material);
        std::printf("material %s %d %s\n", row.name, material->GetInstanceID(), kShaders[row.shader].name);
    }
    const ShaderRow skyRow = {"Sky", nullptr, std::vector<int32_t>(6, kLightModeAlways)};
    Shader* skyShader = MakeShader(skyRow.name, skyRow.lightModes, skyRow.queueTag);
    PrintShader(skyRow, *skyShader);
    Material* sky = Material::CreateMaterial(skyShader, 0);
    m_Settings->SetSkyboxMaterial(sky);
    std::printf("skybox %s\n", skyRow.name);

    // The point light, important so that it is per-pixel wherever it reaches.
    LightRenderData* light = shadowtest::MakeLight(kLightPoint, kLightPosition, Quaternionf::Identity());
    light->m_Range = kLightRange;
    light->m_RenderMode = kLightRenderModeImportant;
    light->UpdateDerivedData();
    std::printf("light point %.9g %.9g %.9g %.9g\n", kLightPosition.x, kLightPosition.y, kLightPosition.z, kLightRange);
    std::printf("group 0 %.9g %.9g %.9g %s\n", kGroupCentre.x, kGroupCentre.y, kGroupCentre.z, Word(kKey).c_str());

    std::vector<std::unique_ptr<TableRenderable>> renderables;
    TableScene scene;
    for (const ObjectRow& row : kObjects)
    {
        const MaterialRow& material = kMaterials[row.material];
        const Vector3f extent = row.quad ? Vector3f(0.5f, 0.5f, 0.01f) : Vector3f(0.5f, 0.5f, 0.5f);
        std::printf("object %d %s %d %.9g %.9g %.9g %.9g %.9g %.9g %d %d %d %s %s %s\n", row.id, material.name,
                    row.customQueue, row.centre.x, row.centre.y, row.centre.z, extent.x, extent.y, extent.z,
                    row.meshKey, row.batchFirst, row.batchCount,
                    Word(row.lightmapIndex | uint32_t(kNoLightmapIndex) << 16).c_str(), Word(row.sortingKey).c_str(),
                    Word(row.groupWord).c_str());
        renderables.push_back(std::make_unique<TableRenderable>(row, *materials[size_t(row.material)]));
        SceneNode node;
        node.renderable = renderables.back().get();
        scene.nodes.push_back(node);
        scene.bounds.push_back(AABB(row.centre, extent));
        scene.indices.push_back(int32_t(scene.indices.size()));
    }
    scene.params.nodeSets[kCullingDynamicNodes] = {scene.nodes.data(), scene.bounds.data(),
                                                   int32_t(scene.nodes.size())};

    const char* classes[] = {"Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), classes);
    m_Roots.push_back(cameraObject);
    Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    const Transform& transform = *static_cast<Transform*>(cameraObject->QueryTransform());
    const Vector3f eye = transform.GetPosition();
    const Vector3f forward = transform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    std::printf("camera %.9g %.9g %.9g %.9g %.9g %.9g %s\n", eye.x, eye.y, eye.z, forward.x, forward.y, forward.z,
                camera.GetSettings().orthographic ? "orthographic" : "perspective");

    for (const int32_t sortMode : {1, 2})
    {
        camera.GetRuntimeSettings().opaqueSortMode = sortMode;
        std::printf("frame %d\n", sortMode);
        CullResults results;
        results.culled = true;
        results.sceneParams.renderingPath = 1;
        VisibleLightEntry entry;
        AcquireLightRenderData(light);
        entry.lightData = light;
        entry.lightType = kLightPoint;
        entry.renderMode = kLightRenderModeImportant;
        entry.cullingMask = 0xFFFFFFFFu;
        entry.onScreen = 1;
        entry.position = kLightPosition;
        entry.range = kLightRange;
        entry.luminance = 1.0f;
        entry.bounds = AABB(kLightPosition, Vector3f(kLightRange, kLightRange, kLightRange));
        entry.boundingSphere = Vector4f(kLightPosition.x, kLightPosition.y, kLightPosition.z, kLightRange);
        entry.screenRects[0] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
        results.visibleLights.entries.push_back(entry);
        results.visibleLights.pointCount = 1;

        RenderSceneData& data = scene.PrepareInto(results, 1);
        data.sortingGroups.clear();
        SortingGroupRootRecord group;
        group.position = kGroupCentre;
        group.sortKey = kKey;
        data.sortingGroups.push_back(group);

        Draws().clear();
        camera.Render(results, kRenderFlagSetRenderTarget | kRenderFlagNoMessages);

        for (Shader* shader : m_Shaders)
        {
            const SubShader& subShader = *shader->GetRuntimeShader()->GetSubShader(0);
            for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            {
                const ShaderPass& pass = *subShader.GetPass(p);
                if (const GpuProgram* program = pass.GetProgram(1)->GetVariant(0)->GetGpuProgram())
                    passOf[program] = {pass.lightMode, p};
            }
        }
        for (const Draw& draw : Draws())
        {
            const auto found = passOf.find(draw.program);
            ASSERT_NE(found, passOf.end()) << "a draw with no known pass";
            const std::string queue = draw.object == 0 ? "-" : std::to_string(draw.queue);
            const std::string object = draw.object == 0 ? "sky" : std::to_string(draw.object);
            std::printf("draw %s %d %s %s\n", LightModeName(found->second.first), found->second.second, queue.c_str(),
                        object.c_str());
        }
    }
    ReleaseLightRenderData(light);
}
