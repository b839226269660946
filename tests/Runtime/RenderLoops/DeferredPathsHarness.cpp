// The deferred paths checked from outside (deferred_paths_check.py): one
// scene of a shadowed mixed directional sun (the main light), a realtime
// point light and a baked spot light containing the camera, two of them
// excluding light layers; lightmapped and dynamic objects of a shader with
// forward, deferred, prepass and shadow-caster passes and of a forward-only
// shader; three cameras at the origin looking down +z on rendering paths 1
// (forward), 2 (legacy deferred) and 3 (deferred shading). Each camera
// renders one frame through Camera::Render on the recording device.
//
// It prints the scene table first, then per camera what the device saw:
//   caps <format 8 renderable> <max targets> <native shadow maps> <tier cascades>
//   builtin <deferred|reflections|legacy|screenspace> <pass count> <mode>
//   quality <shadows> <shadow distance>
//   shader <name> <light mode of each pass>...
//   material <name> <shader>
//   lights <hasMainLight> <anyDirectionalFlag8> <anyLocalFlag8>
//   light <name> <type> <bake mode> <culling mask> <shadow type> <on screen> <crosses near> <crosses far>
//   object <id> <material> <layer> <lightmap index> <receives shadows> <cx> <cy> <cz> <ex> <ey> <ez>
//   camera <name> <path> <x> <y> <z> <forward x> <forward y> <forward z> <hdr> <far> <depth texture mode>
//   frame <camera name> <path>
//   target <texture name, blanks as "_", or "camera"> <colour format, -1 for the camera's>
//          (each change of the bound target; the camera's is its active texture)
//   draw <light mode> <object id> <stencil reference or -1>
//   stencil <light name or -> <reference> <read mask> <write mask> <front compare>
// A draw's pass is known by the vertex program the device had when the node
// drew; the stencil reference is the last enabled one set (-1 after a
// disabled state). An enabled stencil state belongs to the light whose
// "_LightColor" was current (each light has its own colour; "-" before any).
// The visible lights, the sun's shadow casters (every object) and the
// camera's shadow culling input are made here as the culling would leave
// them; the lights' crossing flags are the table's.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/ForwardShadows.h"
#include "Runtime/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"
#include "tests/Runtime/RenderLoops/ShadowFixture.h"
#include "tests/Runtime/RenderLoops/TableSceneSupport.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

namespace
{
// Handed to RenderableBase by every TableRenderable, so the eight objects count as one renderer
// type.
constexpr int32_t kTableRendererType = 10;
constexpr float kShadowDistance = 40.0f;

struct ShaderRow
{
    const char* name;
    // Position in this list is the pass index: MakeShader creates one pass per entry and gives
    // pass i the mode at i.
    std::vector<int32_t> lightModes;
};
// MaterialRow::shader indexes this table, and the test finds the shaders as the last two entries
// of m_Shaders. Adding a row here means changing the 2 in that index calculation as well.
const ShaderRow kShaders[] = {
    {"Standard",
     {kLightModeForwardBase, kLightModeForwardAdd, kLightModeShadowCaster, kLightModeDeferred, kLightModePrepassBase,
      kLightModePrepassFinal}},
    {"ForwardOnly", {kLightModeForwardBase, kLightModeForwardAdd, kLightModeShadowCaster}},
};
struct MaterialRow
{
    const char* name;
    int32_t shader;
};
const MaterialRow kMaterials[] = {{"Stone", 0}, {"Glow", 1}};

// One mesh-like object of the scene. The row feeds three places that must agree: the printed
// object line, the scene node's bounds and the render node that TableRenderable builds.
struct ObjectRow
{
    int32_t id;
    // Index into kMaterials, and through it to the shader: 0 leads to Standard, 1 to ForwardOnly.
    int32_t material;
    int32_t layer;
    uint16_t lightmapIndex;
    bool receives;
    Vector3f centre;
};
// Half-size, the second argument of AABB, so an object reaches 0.5 to either side of its centre on
// each axis.
const Vector3f kExtent(0.5f, 0.5f, 0.5f);
const ObjectRow kObjects[] = {
    // Dynamic and lightmapped deferred objects inside the shadow distance.
    {1, 0, 0, kNoLightmapIndex, true, {-1.0f, 0.0f, 10.0f}},
    {2, 0, 0, 0, true, {1.0f, 0.0f, 12.0f}},
    // In the layers the point and the spot light exclude.
    {3, 0, 9, kNoLightmapIndex, true, {0.0f, 1.0f, 20.0f}},
    {4, 0, 10, 1, true, {0.0f, -1.0f, 60.0f}},
    // Forward-only objects: a receiver in the shadow distance and a
    // lightmapped one beyond it.
    {5, 1, 0, kNoLightmapIndex, true, {2.0f, 0.0f, 15.0f}},
    {6, 1, 9, 0, false, {-2.0f, 0.0f, 80.0f}},
    // A dynamic deferred object beyond the shadow distance that does not
    // receive; one that straddles the shadow distance.
    {7, 0, 0, kNoLightmapIndex, false, {0.0f, 2.0f, 50.0f}},
    {8, 0, 10, kNoLightmapIndex, true, {0.0f, 0.0f, kShadowDistance + 0.25f}},
};

// One light of the scene. The values go into the light's render data and again into each camera's
// visible-light entry, which also takes the bake mode, culling mask and crossing flags straight
// from here.
struct LightRow
{
    const char* name;
    int32_t type;
    int32_t bakeMode;
    // A cleared bit excludes that layer. The spot light's mask is 0xfffff9ff and the point light's
    // 0xfffffdff, so object 3 in layer 9 is excluded by both, while object 4 in layer 10 is
    // excluded by the spot light alone.
    uint32_t cullingMask;
    int32_t shadowType;
    Vector3f position;
    float pitchDegrees;
    float range;
    // Written by hand and not computed from position and range, so moving a light or changing its
    // range means setting these two again.
    bool crossesNear, crossesFar;
    // Doubles as the light's identity: SetStencilState compares the current _LightColor with it
    // for exact equality. Rows therefore need different colours, none of them black, since black
    // is what the property is reset to before a frame.
    ColorRGBAf colour;
};
// Main light first, as the visible-light search lists it; then spot, point.
const LightRow kLights[] = {
    {"sun",
     kLightDirectional,
     1,
     0xFFFFFFFFu,
     kShadowTypeHard,
     {0.0f, 10.0f, 0.0f},
     50.0f,
     10.0f,
     true,
     true,
     ColorRGBAf(0.5f, 0.0f, 0.0f, 1.0f)},
    {"spot",
     kLightSpot,
     2,
     ~((1u << 9) | (1u << 10)),
     kShadowTypeNone,
     {0.0f, 1.0f, -1.0f},
     0.0f,
     8.0f,
     true,
     false,
     ColorRGBAf(0.0f, 0.5f, 0.0f, 1.0f)},
    {"point",
     kLightPoint,
     0,
     ~(1u << 9),
     kShadowTypeNone,
     {2.0f, 0.0f, 11.0f},
     0.0f,
     4.0f,
     false,
     false,
     ColorRGBAf(0.0f, 0.0f, 0.5f, 1.0f)},
};

struct CameraRow
{
    const char* name;
    int32_t path;
};
const CameraRow kCameras[] = {{"forward", 1}, {"legacy", 2}, {"deferred", 3}};

// Gives the words for both the shader lines and the draw lines, so a reader of the output can
// match a draw to a pass by text. A mode without a case here prints as OTHER.
const char* LightModeName(int32_t mode)
{
    switch (mode)
    {
    case kLightModeForwardBase:
        return "FORWARDBASE";
    case kLightModeForwardAdd:
        return "FORWARDADD";
    case kLightModeShadowCaster:
        return "SHADOWCASTER";
    case kLightModeDeferred:
        return "DEFERRED";
    case kLightModePrepassBase:
        return "PREPASSBASE";
    case kLightModePrepassFinal:
        return "PREPASSFINAL";
    default:
        return "OTHER";
    }
}

// The recording device: remembers the vertex program of the last pass
// applied, the stencil reference in force and the targets bound, and writes
// the frame's lines.
class PathDevice : public gfxtest::TestGfxDevice
{
public:
    using TestGfxDevice::TestGfxDevice;
    // Ignores the program bytes and returns a new object on every call. The address is what
    // identifies a pass later on, as the key of lightModeOf, so handing out a shared program here
    // would make draws of different passes look alike.
    GpuProgram* CreateGpuProgram(int32_t, const void*, size_t size, void*) override
    {
        return ORVEX_NEW(GenericGpuProgram, kMemGfxDevice, kGpuProgramVulkan, size);
    }
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* parameters) override
    {
        // Slot 1 is the vertex program, the same slot LearnPrograms reads from the passes. If the
        // two slots differed, the lookup after the frame would find no mode and print UNKNOWN.
        vertexProgram = programs[1];
        TestGfxDevice::SetShadersMainThread(programs, parameters);
    }
    // Keeps the reference for the draws that follow and writes a stencil line for an enabled
    // state. A null or disabled state writes no line and sets the reference to -1, so later draws
    // do not show a stale value.
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override
    {
        // The device's state handle is read as a StencilStateDesc, so this holds as long as the
        // base device hands out pointers to that type.
        const StencilStateDesc* desc = reinterpret_cast<const StencilStateDesc*>(state);
        if (desc == nullptr || !desc->enabled)
            stencilReference = -1;
        else
        {
            stencilReference = reference;
            // The light is not passed to the device, so it is worked out from the global colour at
            // this moment. A colour of (0, 0.5, 0) gives "spot"; one that equals no row exactly,
            // such as a scaled colour, leaves "-".
            const Vector4f colour = Shader::GetGlobalVector(GetPropertyNameId("_LightColor"));
            std::string light = "-";
            for (const LightRow& row : kLights)
                if (colour.x == row.colour.r && colour.y == row.colour.g && colour.z == row.colour.b)
                    light = row.name;
            char line[128];
            std::snprintf(line, sizeof(line), "stencil %s 0x%02x 0x%02x 0x%02x %d", light.c_str(), reference,
                          desc->readMask, desc->writeMask, desc->front.func);
            Add(line);
        }
        TestGfxDevice::SetStencilState(state, reference);
    }
    // Turns the bound surfaces back into a texture name by searching the live render textures. The
    // first colour surface decides; the depth surface counts when there is no colour surface, as
    // in a depth-only pass. Further colour targets are not named.
    void SetRenderTargets(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t mip,
                          int32_t face, uint32_t flags) override
    {
        const RenderSurfaceHandle colour = count > 0 ? colors[0] : nullptr;
        // The answer when no texture matches, which also covers the camera's own active texture,
        // as the loop skips it on purpose.
        std::string name = "camera";
        int32_t format = -1;
        std::vector<Object*> textures;
        Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), textures);
        for (Object* object : textures)
        {
            const RenderTexture& texture = *static_cast<RenderTexture*>(object);
            const bool isColour = colour != nullptr && texture.GetColorSurface() == colour;
            const bool isDepthOnly = colour == nullptr && depth != nullptr && texture.GetDepthSurface() == depth;
            // Without this test the camera's target would print under its texture name whenever
            // the camera renders into a texture, and the output would depend on how that texture
            // is called.
            const bool cameraTarget = camera != nullptr && camera->GetActiveTexture() == &texture;
            if ((isColour || isDepthOnly) && !cameraTarget)
            {
                name = texture.GetName();
                format = texture.GetColorFormat();
            }
        }
        // The output is split at blanks, so a name containing them would shift the format to
        // another column.
        for (char& c : name)
            if (c == ' ')
                c = '_';
        const std::string line = "target " + name + " " + std::to_string(format);
        // Repeated binds of the same target are folded into one line. Mip, face and flags are not
        // part of the text, so a bind that differs in those alone adds nothing.
        if (line != lastTarget)
            Add(line);
        lastTarget = line;
        TestGfxDevice::SetRenderTargets(count, colors, depth, mip, face, flags);
    }
    // Pushes to both vectors so that lines[i] and programs[i] stay in step. The null program marks
    // the line as complete, to be printed as it stands.
    void Add(const std::string& line)
    {
        lines.push_back(line);
        programs.push_back(nullptr);
    }
    // The camera being rendered: its active texture is "camera".
    const Camera* camera = nullptr;
    // Stays in force until another pass is applied, so several nodes drawn with one pass share it.
    const GpuProgram* vertexProgram = nullptr;
    // A draw's line has its program here (the passes' programs are made when
    // first applied), every other line null.
    std::vector<const GpuProgram*> programs;
    int32_t stencilReference = -1;
    // Cleared before each frame, so the first bind of a frame is written even if the previous
    // camera ended on the same target.
    std::string lastTarget;
    std::vector<std::string> lines;
    // Filled by LearnPrograms after a frame and kept from camera to camera.
    std::map<const GpuProgram*, int32_t> lightModeOf;
};
// The node draw callback is a plain function without a context argument, so it reaches the device
// through this pointer. SetUp sets it and TearDown clears it.
PathDevice* s_Device = nullptr;

// Stands in for the mesh draw: it issues nothing to the device and only records. The light mode is
// not known yet, so the line holds just the id and the stencil reference; "3 -1" is later printed
// as "draw FORWARDBASE 3 -1" if that was the pass. It must push to both vectors, as Add does.
void DrawTableNode(const RenderNode* nodes, int32_t index, uint32_t, int32_t)
{
    s_Device->lines.push_back(std::to_string(nodes[index].rendererInstanceID) + " " +
                              std::to_string(s_Device->stencilReference));
    s_Device->programs.push_back(s_Device->vertexProgram);
}

// A renderer backed by a table row. It holds references to the row and the material and owns
// neither; the rows are static, and the materials are destroyed in TearDown, after the test body
// has dropped the renderables.
class TableRenderable : public RenderableBase
{
public:
    TableRenderable(const ObjectRow& row, Material& material)
        : RenderableBase(kTableRendererType), m_Row(row), m_Material(material)
    {
    }
    int32_t GetLayer() const override { return m_Row.layer; }
    int32_t GetMaterialCount() const override { return 1; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(&m_Material); }
    // Builds the node that the render loops see instead of a real mesh renderer's. The index
    // AddNode returns is passed back to the caller unchanged.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override
    {
        RenderNode node;
        RendererSceneRecord& record = node.sceneRecord;
        record.SetField(RendererSceneRecord::kTypeShift, 6, kRendererKindMesh);
        record.worldMatrix.SetTranslate(m_Row.centre);
        record.localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), kExtent);
        // The matrix is a pure translation, so the world bounds are the local ones moved to the
        // centre, with the same extents.
        record.worldBounds = AABB(m_Row.centre, kExtent);
        record.lightmapIndex = m_Row.lightmapIndex;
        record.SetReceiveShadows(m_Row.receives);
        // The same mode 1 is set in the scene node's flags in the test body; change the two
        // together.
        record.SetShadowCastingMode(1);
        record.SetLightProbeUsage(0);
        // DrawTableNode reports the one node at its index, so the nodes are marked to stay out of
        // dynamic batches.
        node.nodeFlags = kRenderNodeNoDynamicBatching;
        node.draw = &DrawTableNode;
        node.rendererInstanceID = m_Row.id;
        node.layer = m_Row.layer;
        node.materialCount = 1;
        // The memory belongs to the queue, so nothing here frees it. One element is allocated, to
        // match materialCount.
        node.materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(sizeof(RenderNodeMaterial)));
        node.materials[0] = RenderNodeMaterial{m_Material.AcquireSharedData(), -1};
        return queue.AddNode(node, request.nodeIndex);
    }

private:
    const ObjectRow& m_Row;
    Material& m_Material;
};

using harnesstest::TableScene;

// The name lookup is a lambda without captures and can reach the shader only through a static. The
// shader itself is destroyed with the rest of m_Shaders.
Shader* s_StencilWrite = nullptr;

// Sets up the engine state a camera needs to render without a real graphics device: jobs, device,
// shader module, caps, screen hooks and three managers. TearDown takes it down roughly in reverse,
// which matters because the later pieces use the earlier ones.
class DeferredPathsHarness : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The job system comes up before the engine fixture and goes down after it, so the
        // fixture's own set-up and tear-down can rely on it.
        CreateJobSystem("Render Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        m_Device = std::make_unique<PathDevice>(kGfxRendererNull);
        s_Device = m_Device.get();
        // Must be read before the recording device replaces it, since TearDown puts this pointer
        // back.
        m_PreviousMain = GetGfxDevicePointer();
        SetMainGfxDevice(m_Device.get());
        SetGfxDeviceForCurrentThread(m_Device.get());
        // The property name map may already exist from elsewhere in the process. It is created
        // only when missing, and the flag makes TearDown destroy it only in that case.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        // Destroyed and initialised again so that the module starts fresh with the recording
        // device and the name map already in place.
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        InstallShadersWiring();
        shadertest::GiveUsualCaps();
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        // Adjusted after the two helpers, so these values win over whatever the helpers set. Both
        // deferred paths are declared supported, so cameras 2 and 3 are not denied their path for
        // lack of these caps.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDepthRenderTexture = true;
        caps.usesNativeDepthRange = true;
        caps.maxMRTs = 8;
        caps.supportsLegacyDeferred = true;
        caps.supportsDeferredShading = true;
        ShadingContext::CreateGlobal(false);
        m_Screen.getScreenSize = harnesstest::TableScreenSize;
        SetShellScreenHooks(m_Screen);
        ReleaseScreenSpaceShadowCollector();
        m_Settings = static_cast<RenderSettings*>(
            Object::Produce(&RenderSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Settings->Reset();
        SetManagerInContext(kRenderSettingsSlot, m_Settings);
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        // Set on every tier, so the result does not depend on which tier is active.
        for (TierGraphicsSettings& tier : m_Graphics->m_TierSettings)
            tier.useCascadedShadowMaps = true;
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Leaves a single quality level, so the current index has to be 0 and no default level can
        // influence the frame.
        m_Quality->m_QualitySettings.clear();
        m_Quality->m_QualitySettings.push_back(QualitySetting());
        m_Quality->m_CurrentQuality = 0;
        QualitySetting& level = m_Quality->m_QualitySettings[0];
        level.shadows = 1;
        level.shadowDistance = kShadowDistance;
        level.shadowCascades = 1;
        level.shadowProjection = 1;
        SetManagerInContext(kQualitySettingsSlot, m_Quality);
    }
    // The order is the point here: users go before what they use. Cameras go first, then textures
    // and materials, then the shaders the materials refer to, then the managers, and the device
    // last.
    void TearDown() override
    {
        // First, because the lookup would otherwise still hand out the stencil shader after it has
        // been destroyed below.
        SetShaderLookupByName(nullptr);
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        ReleaseScreenSpaceShadowCollector();
        GetRenderBufferManager().Cleanup();
        std::vector<Object*> textures;
        Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), textures);
        // Frees the device surfaces while the recording device is still installed; the texture
        // objects themselves are not destroyed here.
        for (Object* texture : textures)
            static_cast<RenderTexture*>(texture)->Release();
        // Searches by type instead of using a list, so materials created during rendering are
        // destroyed along with the two from the table.
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        for (Shader* shader : m_Shaders)
            DestroyAndFreeObject(shader);
        // Each manager leaves its slot before it is freed, so the slot never points to a destroyed
        // object.
        SetManagerInContext(kQualitySettingsSlot, nullptr);
        DestroyAndFreeObject(m_Quality);
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        SetManagerInContext(kRenderSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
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

    // A drawable hand-made shader with one pass per light mode (the mode
    // both as the pass's own and as its LightMode tag).
    Shader* MakeShader(const ShaderRow& row)
    {
        // The names differ per pass, from "Standard0" to "Standard5", and their count fixes the
        // number of passes that the loop below fills in.
        std::vector<std::string> names;
        for (size_t i = 0; i < row.lightModes.size(); ++i)
            names.push_back(std::string(row.name) + std::to_string(i));
        Shader* shader = batchertest::MakeHandMadeShader(names, true);
        m_Shaders.push_back(shader);
        RuntimeShader& runtime = *shader->GetRuntimeShader();
        runtime.name = row.name;
        SubShader& subShader = *runtime.GetSubShader(0);
        for (size_t i = 0; i < row.lightModes.size(); ++i)
        {
            ShaderPass& pass = *subShader.GetPass(int32_t(i));
            pass.lightMode = row.lightModes[i];
            pass.tags[ShaderTag::GetKnownTag(kTagLightMode)] =
                ShaderTag::GetLightModeTag(static_cast<ShaderLightMode>(row.lightModes[i]));
        }
        // Runs once the passes have their modes and tags, so the active subshader is chosen with
        // those in place.
        runtime.UpdateActiveSubShader(shader->GetInstanceID());
        return shader;
    }
    // A built-in shader of the paths: `passes` plain passes.
    Shader* UseBuiltin(BuiltinShaderSettings& setting, const char* name, int32_t passes)
    {
        Shader* shader = shadertest::MakeBuiltShader(name, passes, "_Tex");
        m_Shaders.push_back(shader);
        // The setting refers to the shader by instance ID and does not own it; m_Shaders keeps it
        // for destruction in TearDown.
        setting.m_Shader = PPtr<Shader>::FromInstanceID(shader->GetInstanceID());
        return shader;
    }
    // Maps each vertex program to its pass's light mode. It must run after a frame, because a pass
    // has no program until it is first applied. Passes not yet used are skipped and picked up
    // after a later camera; entries already known are just written again.
    void LearnPrograms()
    {
        for (Shader* shader : m_Shaders)
        {
            const RuntimeShader* runtime = shader->GetRuntimeShader();
            if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
                continue;
            const SubShader& subShader = *runtime->GetSubShader(0);
            for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            {
                const ShaderPass& pass = *subShader.GetPass(p);
                // Variant 0 of slot 1 is the one looked at; a pass without it cannot be matched to
                // a draw and is left out.
                if (pass.GetProgram(1) == nullptr || pass.GetProgram(1)->GetVariant(0) == nullptr)
                    continue;
                if (const GpuProgram* program = pass.GetProgram(1)->GetVariant(0)->GetGpuProgram())
                    m_Device->lightModeOf[program] = pass.lightMode;
            }
        }
    }

    std::unique_ptr<PathDevice> m_Device;
    GfxDevice* m_PreviousMain = nullptr;
    bool m_OwnNames = false;
    ShellScreenHooks m_Screen;
    RenderSettings* m_Settings = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    QualitySettings* m_Quality = nullptr;
    // Owns the shaders for TearDown. The order counts too: the two table shaders must be the last
    // entries when the materials are made.
    std::vector<Shader*> m_Shaders;
    std::vector<GameObject*> m_Roots;
};

// Fixed width with leading zeros, ten characters plus the terminator, which fits the buffer. The
// spot light's mask prints as 0xfffff9ff.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}
} // namespace

// Builds the scene once, then renders it with each camera in turn. The scene lines are printed
// while building; a frame's lines are held by the device and printed after the frame. There are no
// assertions, as the printed text is the result.
TEST_F(DeferredPathsHarness, PrintsTheSceneAndWhatEachPathDrewInOneFrame)
{
    // The paths' built-in shaders.
    const struct
    {
        const char* key;
        // A reference into the graphics settings, so UseBuiltin changes the settings the render
        // paths read and not a copy.
        BuiltinShaderSettings& setting;
        const char* name;
        int32_t passes;
    } builtins[] = {
        {"deferred", m_Graphics->m_Deferred, "Hidden/Deferred", 2},
        {"reflections", m_Graphics->m_DeferredReflections, "Hidden/DeferredReflections", 2},
        {"legacy", m_Graphics->m_LegacyDeferred, "Hidden/LegacyDeferred", 2},
        {"screenspace", m_Graphics->m_ScreenSpaceShadows, "Hidden/ScreenSpaceShadows", 1},
    };
    for (const auto& builtin : builtins)
    {
        UseBuiltin(builtin.setting, builtin.name, builtin.passes);
        std::printf("builtin %s %d %d\n", builtin.key, builtin.passes, builtin.setting.m_Mode);
    }
    // Made before the table shaders, so that those remain the last two in m_Shaders.
    s_StencilWrite = shadertest::MakeBuiltShader("Hidden/Internal-StencilWrite", 1, "_Tex");
    m_Shaders.push_back(s_StencilWrite);
    SetShaderLookupByName([](const char* name)
                          { return std::string(name) == "Hidden/Internal-StencilWrite" ? s_StencilWrite : nullptr; });

    const GraphicsCaps& caps = GetGraphicsCaps();
    std::printf("caps %d %d %d %d\n", caps.supportsRenderTextureFormat[8] ? 1 : 0, caps.maxMRTs,
                caps.hasShadowMapRenderTexture ? 1 : 0,
                m_Graphics->m_TierSettings[caps.activeTier].useCascadedShadowMaps ? 1 : 0);
    std::printf("quality %d %.9g\n", m_Quality->m_QualitySettings[0].shadows, kShadowDistance);

    std::vector<Material*> materials;
    for (const ShaderRow& row : kShaders)
    {
        MakeShader(row);
        std::string line = std::string("shader ") + row.name;
        for (int32_t mode : row.lightModes)
            line += std::string(" ") + LightModeName(mode);
        std::printf("%s\n", line.c_str());
    }
    for (const MaterialRow& row : kMaterials)
    {
        // Seven shaders exist by now: four built-in ones, the stencil shader and the two of the
        // table. Index 7 - 2 + 0 = 5 is Standard and 7 - 2 + 1 = 6 is ForwardOnly.
        materials.push_back(Material::CreateMaterial(m_Shaders[m_Shaders.size() - 2 + size_t(row.shader)], 0));
        std::printf("material %s %s\n", row.name, kShaders[row.shader].name);
    }

    // The lights.
    std::vector<LightRenderData*> lights;
    for (const LightRow& row : kLights)
    {
        LightRenderData* light =
            shadowtest::MakeLight(row.type, row.position, shadowtest::YawPitch(0.0f, row.pitchDegrees));
        light->m_Range = row.range;
        light->m_SpotAngle = 60.0f;
        light->m_RenderMode = kLightRenderModeImportant;
        light->m_Shadows.type = row.shadowType;
        light->m_Shadows.strength = 1.0f;
        // Gives 1000, 1001 and 1002, distinct per light and clear of the object ids 1 to 8.
        light->m_OwnerInstanceID = 1000 + int32_t(lights.size());
        light->UpdateDerivedData();
        // Set after UpdateDerivedData, so that a colour derived there cannot replace the table's,
        // by which the stencil lines name the light.
        light->m_FinalColor = row.colour;
        lights.push_back(light);
    }
    // Written as constants, as is the on-screen 1 in the light lines; they have to be kept in line
    // with the visible lights filled in for each camera below.
    std::printf("lights 1 0 0\n");
    for (const LightRow& row : kLights)
        std::printf("light %s %d %d %s %d 1 %d %d\n", row.name, row.type, row.bakeMode, Hex(row.cullingMask).c_str(),
                    row.shadowType, row.crossesNear ? 1 : 0, row.crossesFar ? 1 : 0);

    // The scene nodes keep raw pointers to these. Holding them by unique_ptr keeps their addresses
    // fixed while the vector grows.
    std::vector<std::unique_ptr<TableRenderable>> renderables;
    TableScene scene;
    for (const ObjectRow& row : kObjects)
    {
        std::printf("object %d %s %d 0x%04x %d %.9g %.9g %.9g %.9g %.9g %.9g\n", row.id, kMaterials[row.material].name,
                    row.layer, row.lightmapIndex, row.receives ? 1 : 0, row.centre.x, row.centre.y, row.centre.z,
                    kExtent.x, kExtent.y, kExtent.z);
        renderables.push_back(std::make_unique<TableRenderable>(row, *materials[size_t(row.material)]));
        SceneNode node;
        node.renderable = renderables.back().get();
        node.flags = 1u << SceneNode::kShadowModeShift;
        scene.nodes.push_back(node);
        scene.bounds.push_back(AABB(row.centre, kExtent));
        // The size is taken before the push, so this yields 0 to 7: every object is visible, in
        // table order.
        scene.indices.push_back(int32_t(scene.indices.size()));
    }
    // Stores raw pointers into the two vectors, so it has to follow the loop; adding a node
    // afterwards could move the storage and leave the pointers dangling.
    scene.params.nodeSets[kCullingDynamicNodes] = {scene.nodes.data(), scene.bounds.data(),
                                                   int32_t(scene.nodes.size())};

    std::vector<Camera*> cameras;
    for (const CameraRow& row : kCameras)
    {
        const char* classes[] = {"Camera", nullptr};
        GameObject* cameraObject = CreateGameObject(CoreString(row.name), classes);
        m_Roots.push_back(cameraObject);
        Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        camera.GetSettings().hdr = false;
        camera.GetSettings().renderingPath = row.path;
        cameras.push_back(&camera);
        // The transform is not changed after creation. Its values are read back and printed, so
        // the table shows where the camera really is.
        const Transform& transform = *static_cast<Transform*>(cameraObject->QueryTransform());
        const Vector3f eye = transform.GetPosition();
        const Vector3f forward = transform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        std::printf("camera %s %d %.9g %.9g %.9g %.9g %.9g %.9g %d %.9g %u\n", row.name, row.path, eye.x, eye.y, eye.z,
                    forward.x, forward.y, forward.z, camera.GetSettings().hdr ? 1 : 0, camera.GetSettings().farClip,
                    camera.GetRuntimeSettings().depthTextureMode);
    }

    for (size_t c = 0; c < cameras.size(); ++c)
    {
        Camera& camera = *cameras[c];
        CullResults results;
        results.culled = true;
        // The path the camera settles on, which need not be the one it was asked for. The camera
        // line prints the request and the frame line prints this, so a fallback shows up in the
        // output.
        results.sceneParams.renderingPath = camera.CalculateRenderingPath();
        std::printf("frame %s %d\n", kCameras[c].name, results.sceneParams.renderingPath);

        // The visible lights as the search leaves them: the main light
        // first, every light on screen.
        VisibleLights& visible = results.visibleLights;
        for (size_t l = 0; l < lights.size(); ++l)
        {
            const LightRow& row = kLights[l];
            VisibleLightEntry entry;
            // The entry gets a reference of its own; the test's references are given back at the
            // very end, after the last camera.
            AcquireLightRenderData(lights[l]);
            entry.lightData = lights[l];
            entry.lightType = row.type;
            entry.renderMode = kLightRenderModeImportant;
            entry.bakeMode = row.bakeMode;
            entry.cullingMask = row.cullingMask;
            entry.onScreen = 1;
            entry.intersectsNearPlane = row.crossesNear ? 1 : 0;
            entry.intersectsFarPlane = row.crossesFar ? 1 : 0;
            entry.position = row.position;
            entry.range = row.range;
            entry.luminance = 1.0f;
            // A box of half-size range around the light. For the point light at (2, 0, 11) with
            // range 4 it covers z from 7 to 15.
            entry.bounds = AABB(row.position, Vector3f(row.range, row.range, row.range));
            entry.boundingSphere = Vector4f(row.position.x, row.position.y, row.position.z, row.range);
            entry.screenRects[0] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
            if (row.shadowType != kShadowTypeNone)
            {
                // Taken before the new element is added, so it is that element's index, 0 for the
                // sun. Together with lightIndex below it links the two lists in both directions.
                entry.shadowedLightIndex = int32_t(results.shadowedLights.size());
                entry.castsVisibleShadows = 1;
                ShadowedLight& shadowed = results.shadowedLights.emplace_back();
                shadowed.lightIndex = int32_t(l);
                shadowed.cullingParams.nodeSets[kCullingDynamicNodes] = scene.params.nodeSets[kCullingDynamicNodes];
                AllocateVisibleList(shadowed.casters[kCullingDynamicNodes], int32_t(scene.indices.size()));
                // Every object is a caster, whatever its distance or receive flag; the list holds
                // 0 to 7 and the count is set separately after the fill.
                for (int32_t index : scene.indices)
                    shadowed.casters[kCullingDynamicNodes].indices[index] = index;
                shadowed.casters[kCullingDynamicNodes].count = int32_t(scene.indices.size());
                if (row.type == kLightDirectional)
                    visible.anyDirectionalShadows = true;
            }
            visible.entries.push_back(entry);
            // The counts must match the entries, here one of each type. Whatever is neither
            // directional nor spot counts as a point light.
            if (row.type == kLightDirectional)
                ++visible.directionalCount;
            else if (row.type == kLightSpot)
                ++visible.spotCount;
            else
                ++visible.pointCount;
        }
        visible.hasMainLight = true;

        ShadowCullingInput input;
        PrepareShadowCullingInput(camera, ShaderReplacement(), results.sceneParams, kShadowDistance, 1, input);
        // The results only point to this local, which is why the pointer is cleared at the end of
        // the loop body.
        results.shadowCullingInput = &input;

        scene.PrepareInto(results, results.sceneParams.renderingPath);

        CameraStackState stack;
        stack.SetupForSingleCamera(camera);
        GetRenderManager().SetCurrentCamera(&camera, &stack);
        // The global keeps its value between frames. Without the reset, stencil states set before
        // the first light of this camera would be credited to the last light of the previous one.
        Shader::SetGlobalVector(GetPropertyNameId("_LightColor"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        m_Device->lines.clear();
        m_Device->programs.clear();
        m_Device->lastTarget.clear();
        m_Device->stencilReference = -1;
        // Set just for the duration of Render, as SetRenderTargets uses it to recognise the
        // camera's own target.
        m_Device->camera = &camera;
        camera.Render(results, kRenderFlagSetRenderTarget | kRenderFlagNoMessages);
        m_Device->camera = nullptr;
        stack.ReleaseTemporaries();
        // The stack is a local of this iteration, so the render manager must let go of it before
        // it is destroyed.
        GetRenderManager().SetCurrentCamera(nullptr, nullptr);
        // Has to come between rendering and printing: the programs used in this frame may not have
        // existed before it.
        LearnPrograms();
        for (size_t i = 0; i < m_Device->lines.size(); ++i)
        {
            const GpuProgram* program = m_Device->programs[i];
            if (program == nullptr)
            {
                std::printf("%s\n", m_Device->lines[i].c_str());
                continue;
            }
            const auto found = m_Device->lightModeOf.find(program);
            // UNKNOWN means that the program belongs to no pass learned from m_Shaders, whereas
            // OTHER means a known pass with a mode that LightModeName does not list.
            const char* mode = found != m_Device->lightModeOf.end() ? LightModeName(found->second) : "UNKNOWN";
            std::printf("draw %s %s\n", mode, m_Device->lines[i].c_str());
        }
        // The input is declared after the results and so destroyed before them; clearing the
        // pointer keeps the results from referring to a dead object while they are destroyed.
        results.shadowCullingInput = nullptr;
    }
    for (LightRenderData* light : lights)
        ReleaseLightRenderData(light);
}
