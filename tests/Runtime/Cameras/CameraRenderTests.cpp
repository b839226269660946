// Rendering one culled camera and the render-loop driver on the recording
// device: re-entry from "OnPreRender", a camera made invalid or disabled
// there, flag 0x40, the built-in camera values with both projection flips,
// the driver's pass order and camera events, the rendering paths (fog off
// for the forward-only pass of deferred shading), the device state after the
// loop, the transparency sort mode, the camera's clears and its depth
// texture.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Shaders/UnsupportedShaders.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Support/EngineFixture.h"
#include "Support/TestManager.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"
#include "tests/Runtime/Renderers/RangeFiveLightmapScene.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Counted word for word in the captured log by the re-entry test, so a change to the engine's
// message has to be repeated here or the count drops to 0.
constexpr const char* kReentry = "Attempting to render from a camera that is currently rendering. Create a copy of "
                                 "the camera (Camera.CopyFrom) if you wish to do this.";
// Logged by the render when the camera fails its validity check after "OnPreRender". The table
// test below expects it once for the camera made invalid and not at all for the ones only
// disabled.
constexpr const char* kInvalidAfterPreRender =
    "After executing OnPreRender callback Camera is no longer valid to render.";
constexpr int32_t kPlainRendererType = 10;

// What the test saw, in order: camera events, node draws and messages.
std::vector<std::string>& Trace()
{
    // Built on first use and alive for the whole process, so entries outlive a test. Start()
    // clears it, and a test that renders several times clears it again before each render it
    // compares.
    static std::vector<std::string> trace;
    return trace;
}

// Start() installs this hook for each test. A test may put its own hook in place; the event number
// alone goes into the trace, so the order of the entries is what the tests compare.
void RecordEvent(Camera&, int32_t event)
{
    Trace().push_back("event " + std::to_string(event));
}

// One record stands for the class everywhere: GetType(), the class registration and the message
// registration all use the address of this object. A second record would be a different type to
// the engine, and the messages would not reach the probe.
RuntimeTypeRecord& RenderProbeType()
{
    static RuntimeTypeRecord type;
    return type;
}

// Runs the test's reactions to the camera's render messages.
class RenderProbe : public Component
{
public:
    RenderProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &RenderProbeType(); }
    // The factory handed to the type registry, reached when MakeCamera() asks for a "RenderProbe"
    // by name. The first label goes to the allocation, the second label and the mode to the
    // constructor.
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(RenderProbe, label, label, mode);
    }
    // Static because the tests never hold the component itself: one reaction serves every probe.
    // The lambdas put here capture a test's local variables by reference, so TearDown() empties it
    // before any object is destroyed.
    static inline std::function<void()> onPreRender;
};

// Serves both render messages and tells them apart by index. The trace entry is written before the
// reaction runs, so whatever the reaction causes appears after "OnPreRender" in the trace.
void ProbeMessage(Object*, int32_t index, MessageData&)
{
    const bool pre = index == kOnPreRender.GetMessageIndex();
    Trace().push_back(pre ? "OnPreRender" : "OnPostRender");
    if (pre && RenderProbe::onPreRender)
        RenderProbe::onPreRender();
}

// The screen as the cameras see it. Pixel values expected further down come from it: a normalized
// viewport of (0.5, 0, 0.5, 1) is x 200, y 0, width 200, height 200.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 200;
}

// Installed only by the test of the clears, halfway through; TearDown() takes the provider off
// again so that the next test starts without it.
int LinearSpace()
{
    return kLinearColorSpace;
}

// The horizontal skew of the projection each test node was drawn with.
std::vector<float>& DrawSkews()
{
    // Filled by each draw of a test node in draw order. Nothing in the fixture clears it, so the
    // jitter test does so before each render it measures.
    static std::vector<float> skews;
    return skews;
}

// The draw of a test node: its id (the layer word) and whether fog was on.
void DrawTestNode(const RenderNode* nodes, int32_t index, uint32_t, int32_t)
{
    // Read before the matrices are scrambled below, since this is the projection the pass set up
    // for the node. Element 8 is the one the tests change to 0.25 to mark a jittered projection.
    DrawSkews().push_back(GetGfxDevice().GetProjectionMatrix().m_Data[8]);
    Trace().push_back("draw " + std::to_string(nodes[index].layer) +
                      (GetRenderSettings()->GetFogEnabled() ? " fog" : ""));
    // A pass is free to change these; the driver puts them back.
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(false);
    Matrix4x4f scrambled;
    // A scale of 9 cannot be taken for a camera's view matrix, whose element 0 the loop test
    // expects to be 1. If the driver did not restore the matrices after the passes, that test
    // would see 9.
    scrambled.SetScale(Vector3f(9.0f, 9.0f, 9.0f));
    device.SetProjectionMatrix(scrambled);
    device.SetViewMatrix(scrambled);
}

// The smallest mesh the draw code accepts here: three vertices holding only a position, 3
// components in a stride of 12 bytes. The count matters to the batching test, where two such nodes
// drawn together must show as 6 vertices.
std::unique_ptr<MeshRenderingData> MakeTriangle()
{
    auto mesh = std::make_unique<MeshRenderingData>();
    mesh->layout.channels[0].offset = 0;
    mesh->layout.channels[0].dimension = 3;
    mesh->stride = 12;
    mesh->vertexCount = 3;
    mesh->vertices.resize_initialized(3 * 12);
    for (uint16_t i = 0; i < 3; ++i)
        mesh->indices.push_back(i);
    SubMeshRecord sub;
    sub.indexCount = 3;
    sub.topology = kPrimitiveTriangles;
    sub.vertexCount = 3;
    sub.triangleIndexCount = 3;
    mesh->subMeshes.push_back(sub);
    return mesh;
}

// The material of the test nodes: one ALWAYS pass with a vertex program, so
// that the forward loop draws them (the fixture makes it).
Material*& NodeMaterial()
{
    // The slot is returned by reference so that UseCasterShaderForNodes() can exchange the
    // material. The fixture fills it in Start() and sets it to null in TearDown(), together with
    // the destruction of the material itself.
    static Material* material = nullptr;
    return material;
}

// A drawable whose node draws through DrawTestNode with the test nodes'
// material at a fixed render queue.
class QueueRenderable : public RenderableBase
{
public:
    // The id is what the trace prints after "draw". The mesh is held by reference, so the
    // NodeScene that owns it has to outlive the renderable.
    QueueRenderable(int32_t id, int32_t queue, MeshRenderingData& mesh, uint32_t shadowMode)
        : RenderableBase(kPlainRendererType), m_Id(id), m_Queue(queue), m_ShadowMode(shadowMode), m_Mesh(mesh)
    {
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    // Left empty because the material does not travel this way: AddAsRenderNode() writes the
    // shared data of NodeMaterial() straight into the node.
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
    // Stands in for a real renderer's node set-up: it fills a node on the stack and passes it to
    // the queue, which returns the result for the caller. The node gets its draw function, mesh,
    // bounds and single material entry here, so no real renderer component is needed.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override
    {
        RenderNode node;
        node.sceneRecord.SetField(RendererSceneRecord::kTypeShift, 6, kRendererKindMesh);
        // Centred 10 units along z, in front of a camera at the origin. The object list test
        // derives its distances from this: -100 (minus 10 squared) for a perspective camera and
        // -10 for an orthographic one.
        node.sceneRecord.worldBounds = AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
        // Mode 1 is the default of NodeScene::Add(). Mode 3 keeps the node out of the opaque and
        // transparent lists and out of the camera's depth pass.
        node.sceneRecord.SetShadowCastingMode(m_ShadowMode);
        node.mesh = &m_Mesh;
        // Called when the node is drawn on its own. If dynamic batching combines nodes into one
        // draw, this function is not called and the trace shows no "draw" entry, which the
        // batching test relies on.
        node.draw = &DrawTestNode;
        // The layer word carries the id, not a layer; DrawTestNode() and the object list test read
        // it back from here. GetLayer() above answers 0 independently of it.
        node.layer = m_Id;
        node.materialCount = 1;
        // The array comes from the queue's own node storage, so nothing here frees it. Its length
        // must agree with materialCount, which is 1.
        node.materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(sizeof(RenderNodeMaterial)));
        // Looked up when the queue is prepared, not when the node is added, so the node takes
        // whichever material NodeMaterial() names at that moment. With no material the entry's
        // shared data is null.
        MaterialSharedData* shared = NodeMaterial() != nullptr ? NodeMaterial()->AcquireSharedData() : nullptr;
        // The queue number comes from the test and not from the material, so nodes sharing one
        // material can land on both sides of the opaque limit.
        node.materials[0] = RenderNodeMaterial{shared, m_Queue};
        return queue.AddNode(node, request.nodeIndex);
    }

private:
    int32_t m_Id;
    int32_t m_Queue;
    uint32_t m_ShadowMode;
    MeshRenderingData& m_Mesh;
};

// Visible test nodes, handed to a culling result as its render-scene data.
struct NodeScene
{
    // Shadow mode 3: the node only casts shadows.
    void Add(int32_t id, int32_t queue, uint32_t shadowMode = 1)
    {
        // Held through a pointer so that the renderable stays where it is when the vector grows;
        // the SceneNode made next keeps its bare address.
        renderables.push_back(std::make_unique<QueueRenderable>(id, queue, *mesh, shadowMode));
        SceneNode node;
        node.renderable = renderables.back().get();
        nodes.push_back(node);
        // Only a placeholder that keeps this array as long as the node array, since both are
        // indexed alike. The bounds that count are written in AddAsRenderNode().
        bounds.push_back(AABB());
        // Makes the new node visible by listing its own index: the first node adds 0, the second
        // 1. No culling is run, so every added node is visible.
        indices.push_back(int32_t(indices.size()));
    }
    // Points the culling parameters and the visible list at this object's vectors and has the
    // render-scene data prepared from them. The pointers are bare, so all nodes must be added
    // before the call, and the scene has to stay alive while the result is in use.
    void Into(CullResults& results)
    {
        params.nodeSets[kCullingDynamicNodes] = {nodes.data(), bounds.data(), int32_t(nodes.size())};
        output.visible[kCullingDynamicNodes] = {indices.data(), int32_t(indices.size()), int32_t(indices.size())};
        // A lambda without captures, so it can be stored as a plain function; the scene reaches it
        // through the untyped pointer given after it. It prepares the node queue from the visible
        // nodes and finishes that preparation in the same step.
        const RenderSceneDataSource source{[](void* scene, RenderNodeQueue& queue, int32_t flags)
                                           {
                                               NodeScene& s = *static_cast<NodeScene*>(scene);
                                               FinishRenderNodeQueue(PrepareRenderNodeQueue(
                                                   queue, s.params, s.output, RenderNodeLODFadeData(), flags, nullptr));
                                           },
                                           this};
        PrepareRenderSceneData(results.renderSceneData, source);
        // Drops the borrowed pointers into the index vector once the preparation call has
        // returned. The vectors keep their contents, so one scene can be handed to several culling
        // results in turn, as the table tests do.
        output.visible[kCullingDynamicNodes] = CullingVisibleList();
    }
    // Declared before the renderables, which refer to it: members are destroyed in reverse order,
    // so the mesh goes after them.
    std::unique_ptr<MeshRenderingData> mesh = MakeTriangle();
    std::vector<std::unique_ptr<QueueRenderable>> renderables;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> indices;
    CullingSceneParams params;
    CullingOutput output;
};

// The recording device that keeps the projection flip and the wireframe
// flag, as real devices do, and makes a supported program of any code (the
// test nodes' pass has one).
class RenderDevice : public gfxtest::TestGfxDevice
{
public:
    using TestGfxDevice::TestGfxDevice;
    // The code itself is not looked at, only its size is passed on. The program gets the same type
    // whatever renderer the device was made for, which is enough for a pass to count as having a
    // vertex program.
    GpuProgram* CreateGpuProgram(int32_t, const void*, size_t size, void*) override
    {
        return ORVEX_NEW(GenericGpuProgram, kMemGfxDevice, kGpuProgramVulkan, size);
    }
    // Calls the engine's base class directly, past the recording device, so that the flip is
    // really stored. The test of the built-in camera values reads its effect in
    // _ProjectionParams.x.
    void SetInvertProjectionMatrix(bool enable) override { GfxDevice::SetInvertProjectionMatrix(enable); }
    void SetWireframe(bool enable) override
    {
        // The recording device still gets the call; the copy kept afterwards is what
        // GetWireframe() returns, so a test can ask for the state a render left behind.
        TestGfxDevice::SetWireframe(enable);
        m_Wireframe = enable;
    }
    bool GetWireframe() const override { return m_Wireframe; }
    // With `slowClears`, a clear lasts until the engine clock has moved on.
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        TestGfxDevice::Clear(flags, color, depth, stencil);
        // Taken after the recorded clear. The loop then spins until the clock shows another value,
        // so a clear measured around this call takes more than zero time even when the clock's
        // steps are coarse.
        const double start = EngineSeconds();
        while (slowClears && EngineSeconds() == start)
        {
        }
    }
    // Off unless the test of the clear time turns it on, so other clears do not wait.
    bool slowClears = false;

private:
    bool m_Wireframe = false;
};

// Finds where a built-in vector sits in the device's parameter values. It uses EXPECT and not
// ASSERT because a fatal assertion returns without a value and does not compile in a function that
// returns one.
int32_t VectorIndex(const char* name)
{
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
    return index;
}

// Runs each test on a recording device with its own screen size, render settings and node
// material. Start() and TearDown() mirror each other and can be run again within a test, which is
// how one test goes through several renderers. Objects made through the helpers are destroyed by
// TearDown() and need no clean-up in the test.
class CameraRenderTest : public EngineFixture
{
protected:
    // OpenGL core is the renderer of every test that does not choose another. The work is in
    // Start() because SetUp() cannot take the renderer as an argument.
    void SetUp() override { Start(kGfxRendererOpenGLCore); }
    void Start(int32_t renderer)
    {
        // Up before the engine fixture and shut down after it in TearDown(), so the engine has its
        // job threads for as long as it exists.
        CreateJobSystem("Render Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        m_Device = std::make_unique<RenderDevice>(renderer);
        // Remembered before the device is replaced, so that TearDown() can put it back as both the
        // main device and the thread's device.
        m_PreviousMain = GetGfxDevicePointer();
        SetMainGfxDevice(m_Device.get());
        SetGfxDeviceForCurrentThread(m_Device.get());
        // The property names may already have been set up elsewhere. Only a fixture that made them
        // takes them down again; destroying a map it did not make would pull it away from its
        // owner.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        // Destroyed first because the module may already be running; either way the test goes on
        // with a newly initialised one.
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        GetGraphicsCaps().hasDepthRenderTexture = true;
        // Vulkan's texture origin is at the top, OpenGL core's at the bottom
        // (where the native depth range is).
        GetGraphicsCaps().usesNativeDepthRange = renderer == kGfxRendererOpenGLCore;
        ShadingContext::CreateGlobal(false);
        m_Screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(m_Screen);
        SetCameraEventHook(&RecordEvent);
        // The trace is shared by all tests of the process, so entries of an earlier test have to
        // go before the first render.
        Trace().clear();
        RenderProbe::onPreRender = nullptr;
        // The scene's render settings in their manager slot.
        m_Settings = static_cast<RenderSettings*>(
            Object::Produce(&RenderSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Settings->Reset();
        SetManagerInContext(kRenderSettingsSlot, m_Settings);
        // One pass, no shadow caster: nodes with this shader show up in the forward passes but
        // draw nothing into a depth texture. Tests that need them there switch to
        // UseCasterShaderForNodes().
        m_NodeShader = batchertest::MakeHandMadeShader({"P"}, true);
        m_NodeShader->GetRuntimeShader()->UpdateActiveSubShader(m_NodeShader->GetInstanceID());
        NodeMaterial() = Material::CreateMaterial(m_NodeShader, 0);
    }
    // Takes things down in dependency order: the settings and game objects first, then materials
    // before their shader, pooled textures before the remaining ones, and the shader system before
    // the device is exchanged. A new step belongs where everything it uses is still alive.
    void TearDown() override
    {
        RenderProbe::onPreRender = nullptr;
        SetCameraEventHook(nullptr);
        SetActiveColorSpaceProvider(nullptr);
        DestroyAndFreeObject(m_Settings);
        m_Settings = nullptr;
        // Destroys every game object made by MakeCamera(), with its camera and probe. Table tests
        // make a camera per case and leave them all to this loop.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        // The skybox, and the default material the node preparation makes.
        m_Skybox = nullptr;
        // Collected into a list first and destroyed afterwards, so the search does not run over
        // objects while they disappear.
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        // Only set to null, because the material was destroyed by the sweep above along with all
        // others. The shader it was made from follows after it.
        NodeMaterial() = nullptr;
        DestroyAndFreeObject(m_NodeShader);
        m_NodeShader = nullptr;
        // The pool gives up its own textures first. The sweep below then finds only those that
        // tests produced themselves, such as render targets that were released but not destroyed.
        GetRenderBufferManager().Cleanup();
        std::vector<Object*> textures;
        Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), textures);
        for (Object* texture : textures)
            DestroyAndFreeObject(texture);
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();

        ShadingContext::DestroyGlobal();
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        // The earlier device goes back in place while m_Device still exists. A further Start()
        // replaces m_Device and so deletes the old one, which by then nothing uses as the current
        // device.
        SetGfxDeviceForCurrentThread(m_PreviousMain);
        SetMainGfxDevice(m_PreviousMain);
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // Makes the class known under its name with Component as its base; without this,
        // MakeCamera() could not create the probe from the string "RenderProbe".
        registry.RegisterObjectClass(&RenderProbeType(), &Component::GetTypeStatic(), "RenderProbe", 1198,
                                     sizeof(RenderProbe), RenderProbe::Create);
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // Both messages go to the same function, which tells them apart by index. The parameter
        // type is taken from the message itself so that the registration agrees with it.
        for (const ScriptMessageId* message : {&kOnPreRender, &kOnPostRender})
            handler.RegisterMessageCallback(RenderProbeType(), *message, ProbeMessage, message->GetParameterType());
    }

    // Makes a game object with a camera and a probe and returns the camera. The class list ends
    // with a null pointer. The object is recorded in m_Roots, so the reference holds until
    // TearDown().
    Camera& MakeCamera()
    {
        const char* classes[] = {"Camera", "RenderProbe", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        m_Roots.push_back(gameObject);
        return *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    }
    // The test nodes' shader gains a second pass, a shadow caster, which the
    // depth pass draws and the forward pass leaves out.
    Shader* UseCasterShaderForNodes()
    {
        // Pass 0 is the ordinary pass the forward loop draws, pass 1 becomes the caster. The light
        // mode of the pass and the caster index of the subshader are both set, since they have to
        // name the same pass.
        Shader* caster = batchertest::MakeHandMadeShader({"P", "C"}, true);
        caster->GetRuntimeShader()->UpdateActiveSubShader(caster->GetInstanceID());
        caster->GetRuntimeShader()->GetActiveSubShader().GetPass(1)->lightMode = kLightModeShadowCaster;
        caster->GetRuntimeShader()->GetSubShader(0)->shadowCasterPass = 1;
        // Kept so that RestoreNodeShader() can put it back; the two helpers are meant to be called
        // as a pair, with the returned shader passed on.
        m_PlainNodeMaterial = NodeMaterial();
        NodeMaterial() = Material::CreateMaterial(caster, 0);
        return caster;
    }
    // Nodes are given the plain material again before the caster shader goes. The material made
    // for the caster is left to the sweep in TearDown().
    void RestoreNodeShader(Shader* caster)
    {
        NodeMaterial() = m_PlainNodeMaterial;
        DestroyAndFreeObject(caster);
    }
    // Creates the material on the first call and puts it into the render settings on every call,
    // so tests also call it just for that effect. TearDown() destroys it with the other materials
    // and forgets the pointer.
    Material& Skybox()
    {
        if (m_Skybox == nullptr)
            m_Skybox = Material::CreateMaterial(nullptr, 0);
        GetRenderSettings()->SetSkyboxMaterial(m_Skybox);
        return *m_Skybox;
    }
    // Marks a result as culled without any culling having run; a result not marked renders
    // nothing. The default path 1 is forward rendering, 3 is deferred shading.
    static void Culled(CullResults& results, int32_t path = 1)
    {
        results.culled = true;
        results.sceneParams.renderingPath = path;
    }
    // The trace of one forward render of the scene's nodes by the camera,
    // without messages.
    static std::vector<std::string> RenderForward(Camera& camera, NodeScene& scene)
    {
        // Cleared here, so the returned copy holds this render alone. Callers may clear or refill
        // the trace afterwards without touching their copy.
        Trace().clear();
        CullResults results;
        Culled(results, 1);
        scene.Into(results);
        camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget | kRenderFlagNoMessages,
                      DefaultRenderLoopCallback);
        return Trace();
    }
    // The events, draws and messages of the trace, without the clears'
    // device lines.
    static std::vector<std::string> Seen() { return Trace(); }
    // Returns the recorded device calls that start with the prefix, in order. Prefixes that end in
    // "(" match that one call; without it, calls with a longer name match as well.
    std::vector<std::string> DeviceLines(const char* prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Device->log)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    std::unique_ptr<RenderDevice> m_Device;
    RenderSettings* m_Settings = nullptr;
    GfxDevice* m_PreviousMain = nullptr;
    // True only if Start() itself set up the property names; TearDown() reads it to decide whether
    // to take them down.
    bool m_OwnNames = false;
    ShellScreenHooks m_Screen;
    std::vector<GameObject*> m_Roots;
    Material* m_Skybox = nullptr;
    Shader* m_NodeShader = nullptr;
    Material* m_PlainNodeMaterial = nullptr;
};
} // namespace

// The camera is asked to render again from within its own "OnPreRender". The inner call has to be
// refused with one message, and the outer render has to run through to its last event as if
// nothing had happened.
TEST_F(CameraRenderTest, RenderingFromTheCamerasOwnPreRenderIsRefusedAndTheOuterRenderCompletes)
{
    Camera& camera = MakeCamera();
    int inner = 0;
    RenderProbe::onPreRender = [&]
    {
        // Only the first call renders again. If the inner render were let through, it would send
        // "OnPreRender" itself, and without this count the test would recurse without end instead
        // of failing.
        if (inner++ != 0)
            return;
        CullResults again;
        Culled(again);
        camera.Render(again, kRenderFlagSetRenderTarget);
    };
    LogCapture log;
    CullResults results;
    Culled(results);
    camera.Render(results, kRenderFlagSetRenderTarget);
    // One refusal, and a trace with a single "OnPreRender": the inner call was stopped before it
    // sent messages or fired events of its own.
    EXPECT_EQ(log.Count(kReentry), 1);
    EXPECT_EQ(Seen(),
              (std::vector<std::string>{"OnPreRender", "event 10", "event 11", "event 12", "event 13", "event 16",
                                        "event 17", "OnPostRender", "event 18", "event 19", "event 20"}));
    EXPECT_FALSE(camera.IsRendering());
    EXPECT_EQ(camera.GetRenderLoop().GetContext(), nullptr) << "the context is released by the clean-up";

    // Unculled and invalid cameras render nothing, silently.
    Trace().clear();
    CullResults unculled;
    camera.Render(unculled, kRenderFlagSetRenderTarget);
    // A near plane of 2000 makes the camera invalid before the render starts. Unlike the change
    // made during "OnPreRender" in the next test, this one must not be reported.
    camera.SetNear(2000.0f);
    camera.Render(results, kRenderFlagSetRenderTarget);
    EXPECT_TRUE(Seen().empty());
    // Still the single entry of the refused inner render, so neither of the two later calls logged
    // anything.
    EXPECT_EQ(log.Get().size(), 1u);
}

// Compares three changes made during "OnPreRender". An invalid camera stops right there; a
// disabled one still draws its scene and sends "OnPostRender" but leaves out events 18 to 20,
// unless the render was asked for explicitly.
TEST_F(CameraRenderTest, ACameraMadeInvalidOrDisabledInPreRender)
{
    NodeScene scene;
    scene.Add(1, 2000);
    struct Case
    {
        const char* what;
        uint32_t flags;
        std::function<void(Camera&)> change;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"made invalid: nothing drawn", 0, [](Camera& c) { c.SetNear(5000.0f); }, {"OnPreRender"}},
        {"disabled: the scene only",
         0,
         [](Camera& c) { c.SetEnabled(false); },
         {"OnPreRender", "event 10", "draw 1", "event 11", "event 12", "event 13", "event 16", "event 17",
          "OnPostRender"}},
        {"disabled but explicit: everything",
         kRenderFlagExplicitRender,
         [](Camera& c) { c.SetEnabled(false); },
         {"OnPreRender", "event 10", "draw 1", "event 11", "event 12", "event 13", "event 16", "event 17",
          "OnPostRender", "event 18", "event 19", "event 20"}},
    };
    for (const Case& c : cases)
    {
        // A new camera per case, because the case before has left its own invalid or disabled.
        Camera& camera = MakeCamera();
        RenderProbe::onPreRender = [&] { c.change(camera); };
        Trace().clear();
        LogCapture log;
        CullResults results;
        Culled(results);
        scene.Into(results);
        camera.Render(results, kRenderFlagSetRenderTarget | c.flags);
        EXPECT_EQ(Seen(), c.expected) << c.what;
        // The one-entry trace marks the case of the invalid camera, the only one that ends after
        // "OnPreRender". It must log the message once, the other two not at all.
        EXPECT_EQ(log.Count(kInvalidAfterPreRender), c.expected.size() == 1 ? 1 : 0) << c.what;
        EXPECT_FALSE(camera.IsRendering()) << c.what;
    }
}

TEST_F(CameraRenderTest, NoMessagesWithFlag40ButTheLastEventRuns)
{
    Camera& camera = MakeCamera();
    CullResults results;
    Culled(results);
    camera.Render(results, kRenderFlagSetRenderTarget | kRenderFlagNoMessages);
    // The same nine events as in a render with messages, without "OnPreRender" before them and
    // "OnPostRender" between 17 and 18.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"event 10", "event 11", "event 12", "event 13", "event 16", "event 17",
                                                "event 18", "event 19", "event 20"}));
    EXPECT_EQ(camera.GetHideFlags() & 0x40u, 0u) << "the hide flag of the messages is taken off again";
}

TEST_F(CameraRenderTest, TheDriverRunsThePassesInTheirOrderOnEveryPath)
{
    // With a skybox the trace gains events 14 and 15, and the clear of the target leaves out the
    // colour.
    Skybox();
    GetRenderSettings()->SetFogEnabled(true);
    NodeScene scene;
    // Added out of queue order on purpose: 2000 and 2500 are both opaque and drawn in that order
    // as nodes 1 and 3, while node 2 at 3000 waits for the transparent pass.
    scene.Add(1, 2000);
    scene.Add(2, 3000);
    scene.Add(3, 2500);
    // The nodes' shader has no deferred pass: the deferred paths hand every
    // opaque node back to the forward pass, which fires the opaque events
    // around them as on the forward paths. Fog is off for the forward-only
    // objects of deferred shading and back for the transparent ones.
    const std::vector<std::string> forward = {"event 10", "draw 1 fog", "draw 3 fog", "event 11", "event 14",
                                              "event 15", "event 12",   "event 13",   "event 16", "draw 2 fog",
                                              "event 17", "event 18",   "event 19",   "event 20"};
    const std::vector<std::string>& legacyDeferred = forward;
    // Deferred shading without a deferred shading shader in the graphics
    // settings draws no opaque object and hands none back (no clear either).
    const std::vector<std::string> deferredShading(forward.begin() + 4, forward.end());
    // The cases hold references to the lists above, which have to outlive them. The numbers 7 and
    // -1 name no path of their own and are expected to behave like forward rendering.
    const struct
    {
        int32_t path;
        const std::vector<std::string>& expected;
    } cases[] = {{0, forward}, {1, forward}, {2, legacyDeferred}, {3, deferredShading}, {7, forward}, {-1, forward}};
    for (const auto& c : cases)
    {
        Camera& camera = MakeCamera();
        Trace().clear();
        m_Device->log.clear();
        CullResults results;
        Culled(results, c.path);
        scene.Into(results);
        camera.Render(results, kRenderFlagSetRenderTarget | kRenderFlagNoMessages);
        EXPECT_EQ(Seen(), c.expected) << "path " << c.path;
        // The path must leave fog as it found it, also where it was switched off for part of the
        // render.
        EXPECT_TRUE(GetRenderSettings()->GetFogEnabled()) << "path " << c.path;
        // One clear of the camera's target by its clear flags (skybox: depth
        // and stencil), whatever the path.
        EXPECT_EQ(DeviceLines("Clear("), c.path == 3
                                             ? std::vector<std::string>{}
                                             : std::vector<std::string>{"Clear(flags=6, r=0, depth=1, stencil=0)"})
            << "path " << c.path;
    }
}

TEST_F(CameraRenderTest, TheLoopLeavesWireframeAndTheCamerasMatricesAndResolvesTheSortMode)
{
    NodeScene scene;
    scene.Add(1, 2000);
    Camera& camera = MakeCamera();
    // Moved along x so that the view matrix has a translation to recognise; the scaling matrix
    // that DrawTestNode() leaves behind has none.
    static_cast<Transform*>(camera.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    Matrix4x4f jittered = camera.GetProjectionMatrix();
    jittered.m_Data[8] = 0.25f;
    camera.SetProjectionMatrix(jittered);

    struct Seen
    {
        bool wireframe = false;

        Matrix4x4f view, projection;
        int32_t sortMode = -1;
    };
    // The loop callback has no captures, so what it sees is stored in a static. render() resets it
    // each time, so no value can be left from the render before.
    static Seen s_Seen;
    const auto loop = [](Camera& c, int32_t path, CullResults& results)
    {
        // The state is read after the default loop has run but before Render() finishes. It has to
        // happen here: the clean-up at the end of the render releases the context that holds the
        // sort mode.
        DefaultRenderLoopCallback(c, path, results);
        GfxDevice& device = GetGfxDevice();
        s_Seen.wireframe = device.GetWireframe();

        s_Seen.view = device.GetViewMatrix();
        s_Seen.projection = device.GetProjectionMatrix();
        s_Seen.sortMode = c.GetRenderLoop().GetContext()->transparencySortMode;
    };
    const auto render = [&]
    {
        s_Seen = Seen();
        // Switched on before the render, while the test node switches it off when drawn. Finding
        // it on afterwards shows that the driver put the earlier state back.
        m_Device->SetWireframe(true);
        CullResults results;
        Culled(results);
        scene.Into(results);
        camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget | kRenderFlagNoMessages, loop);
    };
    render();
    EXPECT_TRUE(s_Seen.wireframe);
    EXPECT_EQ(s_Seen.view.m_Data[12], camera.GetWorldToCameraMatrix().m_Data[12]);
    EXPECT_EQ(s_Seen.view.m_Data[0], 1.0f) << "not the pass's scale";
    // The expected matrix is sent through the device and read back, so it has passed the same
    // conversion as the one the loop set. Comparing with the camera's own matrix would mix in
    // whatever the device changes.
    m_Device->SetProjectionMatrix(camera.GetProjectionMatrix());
    const Matrix4x4f expected = m_Device->GetProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s_Seen.projection.m_Data[i], expected.m_Data[i]) << "the jittered projection, element " << i;
    EXPECT_EQ(s_Seen.sortMode, 1) << "default: distance for a perspective camera";

    camera.SetOrthographic(true);
    render();
    EXPECT_EQ(s_Seen.sortMode, 2) << "default: view depth for an orthographic camera";
    camera.SetTransparencySortMode(3);
    render();
    EXPECT_EQ(s_Seen.sortMode, 3) << "the camera's own mode";
    // The camera is still orthographic at this point, so dropping its own mode 3 leads back to 2
    // and not to 1.
    camera.ResetTransparencySortSettings();
    render();
    EXPECT_EQ(s_Seen.sortMode, 2) << "the settings' default again";
}

TEST_F(CameraRenderTest, ClearsFollowTheClearFlagsAndTheColourSpace)
{
    Camera& camera = MakeCamera();
    camera.GetSettings().backGroundColor = ColorRGBAf{0.5f, 0.25f, 1.0f, 0.5f};
    // The right half of the 400 x 200 screen, which gives the scissor (200, 0, 200, 200) expected
    // around every clear below.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // In the device's flags 1 is the colour and 6 depth with stencil, together 7. Clear flag 1
    // with a skybox clears 6, but 7 when there is no skybox to draw; 2 clears 7, 3 clears 6, 4
    // nothing, and 0 acts like 2. Asking for colour only keeps just the colour bit, so 3 then
    // clears nothing.
    const struct
    {
        uint32_t clearFlags;
        bool skybox;
        bool colorOnly;
        const char* expected; // none: no clear
        bool colorUnderSkybox = false;
    } cases[] = {
        {1, true, false, "Clear(flags=6, r=0, depth=1, stencil=0)"},
        {1, true, false, "Clear(flags=7, r=0, depth=1, stencil=0)", true},
        {1, true, true, "Clear(flags=1, r=0, depth=1, stencil=0)", true},
        {1, false, false, "Clear(flags=7, r=0.5, depth=1, stencil=0)"},
        {2, true, false, "Clear(flags=7, r=0.5, depth=1, stencil=0)"},
        {3, false, false, "Clear(flags=6, r=0.5, depth=1, stencil=0)"},
        {4, false, false, nullptr},
        {0, false, false, "Clear(flags=7, r=0.5, depth=1, stencil=0)"},
        {1, true, true, nullptr},
        {2, false, true, "Clear(flags=1, r=0.5, depth=1, stencil=0)"},
        {3, false, true, nullptr},
    };
    for (const auto& c : cases)
    {
        // Set for each case, null included, since the skybox of the case before would otherwise
        // still be in the settings.
        GetRenderSettings()->SetSkyboxMaterial(c.skybox ? &Skybox() : nullptr);
        camera.GetSettings().clearFlags = c.clearFlags;
        GetGraphicsCaps().clearColorUnderSkybox = c.colorUnderSkybox;
        m_Device->log.clear();
        camera.Clear(c.colorOnly);
        const std::string what = std::to_string(c.clearFlags) + (c.skybox ? " skybox" : "") +
                                 (c.colorOnly ? " colour only" : "") +
                                 (c.colorUnderSkybox ? " device clears colour under skyboxes" : "");
        // No clear also means no scissor: the log has to be completely empty, not merely without a
        // "Clear" line.
        if (c.expected == nullptr)
        {
            EXPECT_TRUE(m_Device->log.empty()) << what;
            continue;
        }
        EXPECT_EQ(m_Device->log,
                  (std::vector<std::string>{"SetScissorRect(200, 0, 200, 200)", c.expected, "DisableScissor()"}))
            << what;
    }
    // The capability belongs to the device's shared caps and not to the camera, so it is set back
    // before the part on linear space.
    GetGraphicsCaps().clearColorUnderSkybox = false;

    // In linear space the background's colour (not its alpha) is linearised.
    SetActiveColorSpaceProvider(&LinearSpace);
    camera.GetSettings().clearFlags = 2;
    m_Device->log.clear();
    camera.Clear();
    char expected[96];
    // Built with the engine's own conversion and printed with %g, so that it can be compared as
    // text with the recorded line.
    std::snprintf(expected, sizeof(expected), "Clear(flags=7, r=%g, depth=1, stencil=0)", GammaToLinearSpace(0.5f));
    EXPECT_EQ(DeviceLines("Clear("), (std::vector<std::string>{expected}));
}

// A realtime lighting module whose debug view is on or off.
class DebugViewModule final : public GIModuleInterface
{
public:
    bool HasGIDebugVisualisation() const override { return on; }
    // Keeps the instance ID of each camera the view was drawn for, so a test sees both whether it
    // was drawn and for which camera.
    void GetGIDebugVisualisation(Object& camera) override { drawnFor.push_back(camera.GetInstanceID()); }
    bool on = false;
    std::vector<int32_t> drawnFor;
};

TEST_F(CameraRenderTest, ThePostRenderDrawsTheLightingDebugViewAndDealsWithUnsupportedShaders)
{
    DebugViewModule module;
    SetGIModuleInterface(&module);
    Camera& camera = MakeCamera();
    // The view is drawn when the module has it switched on and the camera is either enabled or
    // rendered explicitly; the third case fails only on the second condition.
    const struct
    {
        bool on;
        bool enabled;
        uint32_t flags;
        bool drawn;
    } cases[] = {
        {false, true, 0, false},
        {true, true, 0, true},
        {true, false, 0, false},
        {true, false, kRenderFlagExplicitRender, true},
    };
    for (const auto& c : cases)
    {
        module.on = c.on;
        module.drawnFor.clear();
        camera.SetEnabled(c.enabled);
        // The post-render step is called by itself here, without a render before it, and without
        // messages so that only the debug view is seen.
        camera.PostRender(c.flags | kRenderFlagNoMessages);
        EXPECT_EQ(module.drawnFor, c.drawn ? std::vector<int32_t>{camera.GetInstanceID()} : std::vector<int32_t>{})
            << "on " << c.on << " enabled " << c.enabled << " flags " << c.flags;
    }
    // The module is a local variable, so the engine has to let go of it before the test ends.
    SetGIModuleInterface(nullptr);

    // A shader marked while drawing is dealt with once the render is over.
    Shader* shader = batchertest::MakeHandMadeShader({"P"}, false);
    Shader::MarkForReplacement(shader);
    // Makes sure the shader really is on the list; otherwise the empty list checked after the
    // post-render step would prove nothing.
    ASSERT_EQ(GetShadersMarkedForReplacement().size(), 1u);
    camera.PostRender(kRenderFlagNoMessages);
    EXPECT_TRUE(GetShadersMarkedForReplacement().empty());
    DestroyAndFreeObject(shader);
}

TEST_F(CameraRenderTest, SinglePassStereoClearsThroughOneScissorPerEyeAndClearTimeIsCounted)
{
    Camera& camera = MakeCamera();
    camera.GetSettings().clearFlags = 2;
    camera.GetSettings().backGroundColor = ColorRGBAf{0.5f, 0.25f, 1.0f, 0.5f};
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    target->Reset();
    // Odd on purpose. Side by side, each eye gets (301 + 1) / 2 = 151 pixels and the right eye
    // starts at 151.
    target->SetWidth(301);
    target->SetHeight(100);
    ASSERT_TRUE(target->Create());
    // The stereo scissors follow the size of the active target, 301 x 100, while the plain scissor
    // of mode 0 comes from the camera's viewport on the 400 x 200 screen.
    RenderTexture::SetActive(target);
    const struct
    {
        int32_t mode;
        const char* scissor;
    } cases[] = {
        {0, "SetScissorRect(200, 0, 200, 200)"},
        // Side by side: the odd width's halves round up, the right eye
        // starting where the left one ends.
        {1, "SetStereoScissorRects(0 0 151 100, 151 0 151 100)"},
        {2, "SetStereoScissorRects(0 0 301 100, 0 0 301 100)"},
        {3, "SetStereoScissorRects(0 0 301 100, 0 0 301 100)"},
    };
    for (const auto& c : cases)
    {
        m_Device->SetSinglePassStereo(c.mode);
        m_Device->log.clear();
        camera.Clear();
        EXPECT_EQ(m_Device->log, (std::vector<std::string>{c.scissor, "Clear(flags=7, r=0.5, depth=1, stencil=0)",
                                                           "DisableScissor()"}))
            << "mode " << c.mode;
    }
    // Back to the plain mode before the timing part, which looks only at how long the clears take.
    m_Device->SetSinglePassStereo(0);

    // The time of a clear goes into the frame statistics only while they
    // are recorded.
    m_Device->slowClears = true;
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // A reset leaves the statistics not recording, so the clear that follows must add nothing.
    // BeginFrameStats() starts the recording for the two clears after it.
    stats.ResetFrame();
    camera.Clear();
    EXPECT_EQ(stats.clearTime, 0.0) << "not recording";
    stats.BeginFrameStats(EngineSeconds());
    camera.Clear();
    const double once = stats.clearTime;
    EXPECT_GT(once, 0.0);
    camera.Clear();
    EXPECT_GT(stats.clearTime, once) << "added up";
    stats.ResetFrame();
    m_Device->slowClears = false;
    // No longer active before TearDown() destroys the texture.
    RenderTexture::SetActive(nullptr);
}

TEST_F(CameraRenderTest, BuiltinCameraValuesAndTheProjectionFlip)
{
    // Vulkan's texture origin is at the top: a render texture that allows
    // the flip inverts the projection; OpenGL core's is at the bottom.
    const struct
    {
        int32_t renderer;
        bool toTexture;
        float expected;
    } cases[] = {{kGfxRendererVulkan, true, -1.0f},
                 {kGfxRendererVulkan, false, 1.0f},
                 {kGfxRendererOpenGLCore, true, 1.0f},
                 {kGfxRendererOpenGLCore, false, 1.0f}};
    for (const auto& c : cases)
    {
        // Each case needs a device of its own renderer, so the fixture is taken down and started
        // again. The first round replaces the one SetUp() made, and the last one is taken down by
        // the test framework as usual.
        TearDown();
        Start(c.renderer);
        // The frame's times reach the shaders with the camera's values.
        TestManager<TimeManager> time(kTimeManagerSlot);
        // _Time holds multiples of this: 2 / 20 = 0.1 in x, 2 itself in y and 2 * 3 = 6 in w.
        time->SetCurTime(2.0);
        time->SetDeltaTime(0.1f, 0.1f);
        Camera& camera = MakeCamera();
        // Far over near is 100 / 0.5 = 200. From it follow _ZBufferParams.x = 1 - 200 = -199 and w
        // = 200 / 100 = 2, checked below for both renderers.
        camera.SetNear(0.5f);
        camera.SetFar(100.0f);
        RenderTexture* texture = nullptr;
        if (c.toTexture)
        {
            texture = static_cast<RenderTexture*>(
                Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            texture->Reset();
            texture->SetWidth(128);
            texture->SetHeight(64);
            ASSERT_TRUE(texture->Create());
            camera.SetTargetTexture(texture);
        }
        // The values as the loop sees them.
        static float s_ProjectionX;
        static Vector4f s_Screen, s_ZBuffer, s_Time;
        // Set to 0, which no case expects, so a callback that did not run cannot pass with the
        // value of the round before.
        s_ProjectionX = 0.0f;
        // Replaces the render loop altogether: nothing is drawn, the callback only reads the
        // built-in values that the camera set before calling it.
        const auto watch = [](Camera&, int32_t, CullResults&)
        {
            const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
            s_ProjectionX = values.vectors[VectorIndex("_ProjectionParams")].x;
            s_Screen = values.vectors[VectorIndex("_ScreenParams")];
            s_ZBuffer = values.vectors[VectorIndex("_ZBufferParams")];
            s_Time = values.vectors[VectorIndex("_Time")];
        };
        CullResults results;
        Culled(results);
        camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget, watch);
        const float projectionX = s_ProjectionX;
        const std::string what = std::to_string(c.renderer) + (c.toTexture ? " texture" : " screen");
        EXPECT_EQ(projectionX, c.expected) << what;
        const float width = c.toTexture ? 128.0f : 400.0f, height = c.toTexture ? 64.0f : 200.0f;
        EXPECT_EQ(s_Screen.x, width) << what;
        // For the texture this is 1 + 1 / 64 = 1.015625, for the screen 1 + 1 / 200 = 1.005.
        EXPECT_FLOAT_EQ(s_Screen.w, 1.0f + 1.0f / height) << what;
        EXPECT_FLOAT_EQ(s_ZBuffer.x, 1.0f - 200.0f) << what;
        EXPECT_FLOAT_EQ(s_ZBuffer.w, 200.0f / 100.0f) << what;
        EXPECT_FLOAT_EQ(s_Time.x, 0.1f) << what;
        EXPECT_FLOAT_EQ(s_Time.y, 2.0f) << what;
        EXPECT_FLOAT_EQ(s_Time.w, 6.0f) << what;
        if (texture != nullptr)
        {
            // Taken off the camera before it is released, so that the camera does not keep
            // pointing at a texture that is gone.
            camera.SetTargetTexture(nullptr);
            texture->Release();
        }
    }
}

TEST_F(CameraRenderTest, TheDepthTextureIsRenderedBetweenItsEventsAndReleasedAfterwards)
{
    NodeScene scene;
    scene.Add(1, 2000);
    // Events 0 and 1 frame the depth texture. No draw stands between them, because the shader of
    // the test nodes has no shadow caster pass; the caster test further down covers the drawing.
    const struct
    {
        int32_t path;
        uint32_t modes;
        std::vector<std::string> expected;
        bool gbufferDepth = false;
    } cases[] = {
        {1, kDepthTextureDepth, {"event 0", "event 1", "event 10", "draw 1", "event 11"}},
        {1, 0, {"event 10", "draw 1", "event 11"}},
        // Deferred renders its own depth texture first, and never
        // depth-normals; without a deferred shading shader the opaque
        // objects are not drawn.
        {3, kDepthTextureDepthNormals, {"event 0", "event 1", "event 12", "event 13", "event 16"}},
        // A device whose G-buffer depth serves as the depth texture: none of
        // the camera's own, even when asked for.
        {3, kDepthTextureDepth, {"event 12", "event 13", "event 16"}, true},
    };
    GetGraphicsCaps().supportsDeferredShading = true;
    for (const auto& c : cases)
    {
        GetGraphicsCaps().readsGBufferDepth = c.gbufferDepth;
        Camera& camera = MakeCamera();
        // The path is given twice, in the camera's settings and in the culling result, and the two
        // have to agree.
        camera.GetSettings().renderingPath = c.path;
        camera.SetDepthTextureMode(c.modes);
        static RenderTexture* s_Depth;
        s_Depth = nullptr;
        // Asks for the texture before the default loop runs: it must already be there when the
        // loop starts, and it is gone once Render() returns.
        const auto loop = [](Camera& cam, int32_t path, CullResults& results)
        {
            s_Depth = cam.GetDepthTexture();
            DefaultRenderLoopCallback(cam, path, results);
        };
        Trace().clear();
        CullResults results;
        Culled(results, c.path);
        scene.Into(results);
        camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget | kRenderFlagNoMessages, loop);
        std::vector<std::string> seen = Seen();
        // Only the start of the trace is compared. Taking the smaller size keeps a trace that is
        // too short from being padded with empty strings, so a failure shows what was really seen.
        seen.resize(std::min<size_t>(seen.size(), c.expected.size()));
        EXPECT_EQ(seen, c.expected) << "path " << c.path << " modes " << c.modes;
        const bool depth = c.expected[0] == "event 0";
        EXPECT_EQ(s_Depth != nullptr, depth);
        if (s_Depth != nullptr)
        {
            EXPECT_STREQ(s_Depth->GetName(), "Camera DepthTexture");
            EXPECT_EQ(s_Depth->GetColorFormat(), 1);
            EXPECT_EQ(s_Depth->GetWidth(), 400);
            EXPECT_EQ(Shader::GetGlobalTextureId(FastPropertyName("_CameraDepthTexture").index),
                      s_Depth->GetTextureID())
                << "a depth-only texture is sampled through its depth surface";
            EXPECT_NE(s_Depth->GetTextureID(), 0);
        }
        EXPECT_EQ(camera.GetDepthTexture(), nullptr) << "released by the clean-up";
        // Every texture the pool has made is free again, so the render kept none of them.
        EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), GetRenderBufferManager().GetTextureCount());
    }
    GetGraphicsCaps().readsGBufferDepth = false;
}

TEST_F(CameraRenderTest, TheDepthTextureAndThePostRenderStepLeaveTheWindingUninverted)
{
    // A mirrored renderer leaves the device's winding inverted: once inside
    // the depth texture (before its first event), once in the render loop.
    SetCameraEventHook(
        [](Camera&, int32_t event)
        {
            auto& device = static_cast<gfxtest::TestGfxDevice&>(GetGfxDevice());
            if (event == kCameraEventBeforeDepthTexture)
                device.SetRasterFlag(true);
            if (event == kCameraEventAfterDepthTexture)
                Trace().push_back(device.rasterFlag ? "inverted after the depth texture" : "plain");
        });
    // Inverts the winding after all passes have run, where only the step after the loop can still
    // set it back.
    const auto mirroredLoop = [](Camera& cam, int32_t path, CullResults& results)
    {
        DefaultRenderLoopCallback(cam, path, results);
        GetGfxDevice().SetRasterFlag(true);
    };
    Camera& camera = MakeCamera();
    camera.SetDepthTextureMode(kDepthTextureDepth);
    NodeScene scene;
    CullResults results;
    Culled(results, 1);
    scene.Into(results);
    Trace().clear();
    camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget | kRenderFlagNoMessages,
                  mirroredLoop);
    // This hook writes just one entry, after the depth texture. "plain" means that the inversion
    // made at the event before it was undone in between.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"plain"}));
    EXPECT_FALSE(m_Device->rasterFlag) << "the post-render step sets it back";
    SetCameraEventHook(&RecordEvent);
}

TEST_F(CameraRenderTest, AForwardCameraRendersADepthTextureForScreenSpaceShadows)
{
    NodeScene scene;
    scene.Add(1, 2000);
    // The test brings its own graphics settings, since both the cascade switch and the collector
    // shader are read from there.
    GraphicsSettings* graphics = static_cast<GraphicsSettings*>(
        Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kGraphicsSettingsSlot, graphics);
    Shader* collector = batchertest::MakeHandMadeShader({"P"}, false);
    Shader* noShadows = batchertest::MakeHandMadeShader({"P"}, false);
    // Turns this one into a replacement shader that casts no shadows, to tell it from the
    // collector, which serves as a replacement that does.
    noShadows->GetRuntimeShader()->GetActiveSubShader().castsShadows = false;
    LightRenderData light(kMemRenderer);
    light.m_Type = kLightDirectional;
    // The depth texture appears only when everything holds at once: cascades on, a light with a
    // shadow type other than 0, a collector shader, and no replacement shader or one that casts
    // shadows. Each failing case breaks a single condition.
    const struct
    {
        bool cascades;
        int32_t shadowType;
        bool collector;
        Shader* replacement;
        bool depth;
    } cases[] = {
        {true, 1, true, nullptr, true},   {false, 1, true, nullptr, false},  {true, 0, true, nullptr, false},
        {true, 2, false, nullptr, false}, {true, 2, true, noShadows, false}, {true, 2, true, collector, true},
    };
    for (const auto& c : cases)
    {
        // Set in every tier, so the outcome does not depend on which tier is active.
        for (auto& tier : graphics->m_TierSettings)
            tier.useCascadedShadowMaps = c.cascades;
        graphics->m_ScreenSpaceShadows.m_Shader =
            c.collector ? PPtr<Shader>::FromInstanceID(collector->GetInstanceID()) : PPtr<Shader>();
        light.m_Shadows.type = c.shadowType;
        // The camera does not ask for a depth texture itself; if "event 0" appears, the light's
        // shadows are the reason.
        Camera& camera = MakeCamera();
        Trace().clear();
        CullResults results;
        Culled(results, 1);
        results.replacement.shader = c.replacement;
        // Places the light in the result by hand, as culling would. The count of directional
        // lights has to be set along with the entry. The entry points to the local light data, and
        // the list is emptied before the next round.
        VisibleLightEntry entry;
        entry.lightData = &light;
        results.visibleLights.entries.push_back(entry);
        results.visibleLights.directionalCount = 1;
        scene.Into(results);
        camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget | kRenderFlagNoMessages,
                      DefaultRenderLoopCallback);
        const std::vector<std::string> seen = Seen();
        const bool rendered = !seen.empty() && seen[0] == "event 0";
        EXPECT_EQ(rendered, c.depth) << "cascades " << c.cascades << " shadows " << c.shadowType << " collector "
                                     << c.collector << " replacement " << (c.replacement != nullptr);
        results.visibleLights.entries.clear();
    }
    // The slot is emptied before the object in it is destroyed, so that nothing can fetch it in
    // between.
    SetManagerInContext(kGraphicsSettingsSlot, nullptr);
    DestroyAndFreeObject(graphics);
    DestroyAndFreeObject(collector);
    DestroyAndFreeObject(noShadows);
}

TEST_F(CameraRenderTest, TheDepthTextureDrawsTheQueuesCastersButNotItsShadowOnlyNodes)
{
    Shader* caster = UseCasterShaderForNodes();
    NodeScene scene;
    scene.Add(1, 2000);
    // Shares queue and shader with node 1 and differs only in shadow mode 3, so its absence can
    // only come from that mode.
    scene.Add(2, 2000, 3);
    Camera& camera = MakeCamera();
    camera.SetDepthTextureMode(kDepthTextureDepth);
    std::vector<std::string> seen = RenderForward(camera, scene);
    seen.resize(std::min<size_t>(seen.size(), 6));
    // Node 1 is drawn twice, once into the depth texture and once in the forward pass.
    const std::vector<std::string> expected = {"event 0", "draw 1", "event 1", "event 10", "draw 1", "event 11"};
    EXPECT_EQ(seen, expected) << "the shadow-only node is left out of the queue's depth pass";
    RestoreNodeShader(caster);
}

TEST_F(CameraRenderTest, TheForwardPassesRunTheCamerasRenderCallbacksAroundTheirEvents)
{
    NodeScene scene;
    scene.Add(1, 2000);
    scene.Add(2, 3000);
    Camera& camera = MakeCamera();
    const auto record = [](Camera&, void* key) {
        Trace().push_back("callback " + std::to_string(*static_cast<int32_t*>(key)));
    };
    // Static because the camera keeps pointers to the keys. Each key is also passed as the
    // position of its callback: in the expected order 1 comes before event 10, 0 after event 11
    // and 2 between events 16 and 17.
    static int32_t keys[3] = {0, 1, 2};
    for (int32_t& key : keys)
        camera.AddRenderCallback(record, &key, key);
    m_Device->contentFlagResets = 0;
    // Keeps the callbacks and the four events around the two forward passes. Draws and other
    // events are dropped, so the order is checked only between these.
    std::vector<std::string> seen;
    for (const std::string& line : RenderForward(camera, scene))
        if (line.rfind("callback", 0) == 0 || line == "event 10" || line == "event 11" || line == "event 16" ||
            line == "event 17")
            seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{"callback 1", "event 10", "event 11", "callback 0", "event 16",
                                              "callback 2", "event 17"}));
    EXPECT_EQ(m_Device->contentFlagResets, 1) << "the transparent pass draws over the opaque one's target";
}

TEST_F(CameraRenderTest, BothForwardPassesDrawWithTheScenesLightmapDecodeValues)
{
    static std::vector<Vector4f> s_Decode;
    s_Decode.clear();
    SetCameraEventHook([](Camera&, int32_t event) {
        if (event != kCameraEventBeforeForwardOpaque && event != kCameraEventBeforeForwardAlpha)
            return;
        // Reads both values at each of the two events, which gives four entries: baked and
        // realtime for the opaque pass, then the same for the transparent one.
        for (const char* name : {"orvex_Lightmap_HDR", "orvex_DynamicLightmap_HDR"})
            s_Decode.push_back(RangeFiveLightmapScene::In(*ShadingContext::GetGlobal(), name));
    });
    NodeScene scene;
    scene.Add(1, 2000);
    {
        // In a scope of its own, so the lightmap scene exists during the render and is gone before
        // the values are compared.
        RangeFiveLightmapScene lightmaps;
        RenderForward(MakeCamera(), scene);
    }
    SetCameraEventHook(&RecordEvent);

    // Realtime: the range-5 output of the realtime GI in gamma space.
    const Vector4f baked = RangeFiveLightmapScene::Decode();
    const Vector4f realtime = GetDynamicLightmapDecodeValues(0);
    EXPECT_EQ(s_Decode, (std::vector<Vector4f>{baked, realtime, baked, realtime})) << "opaque, then transparent";
}

TEST_F(CameraRenderTest, TheObjectListsSplitAt2500AndSkipShadowOnlyNodes)
{
    // The limit itself belongs to the opaque list: 2500 is opaque, 2501 transparent. Node 3 would
    // be opaque by its queue but must be in neither list, as it only casts shadows.
    NodeScene scene;
    scene.Add(1, 2500);
    scene.Add(2, 2501);
    scene.Add(3, 2000, 3);
    Camera& camera = MakeCamera();
    struct Entry
    {
        int32_t id;
        int32_t queue;
        float sortDistance;
        float cameraDepth;
    };
    static std::vector<Entry> s_Opaque, s_Transparent;
    // The lists belong to the loop's context, which is released after the render, so the callback
    // copies out what the checks need.
    const auto loop = [](Camera& c, int32_t path, CullResults& results)
    {
        DefaultRenderLoopCallback(c, path, results);
        const RenderLoopContext& context = *c.GetRenderLoop().GetContext();
        const RenderNode* nodes = context.renderNodeQueue->GetNodes();
        for (const auto& [list, out] :
             {std::pair{&context.opaqueObjects, &s_Opaque}, std::pair{&context.transparentObjects, &s_Transparent}})
            for (const RenderObjectData& object : *list)
                out->push_back(
                    {nodes[object.nodeIndex].layer, object.renderQueue, object.sortDistance, object.cameraDepth});
    };
    for (const bool orthographic : {false, true})
    {
        camera.SetOrthographic(orthographic);
        s_Opaque.clear();
        s_Transparent.clear();
        CullResults results;
        Culled(results);
        scene.Into(results);
        camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget | kRenderFlagNoMessages, loop);
        // Stops the test if a list has the wrong size, since the checks below read its first
        // element.
        ASSERT_EQ(s_Opaque.size(), 1u);
        ASSERT_EQ(s_Transparent.size(), 1u);
        EXPECT_EQ(s_Opaque[0].id, 1);
        EXPECT_EQ(s_Opaque[0].queue, 2500);
        EXPECT_EQ(s_Transparent[0].id, 2);
        // 10 in front of the camera: minus the squared distance when
        // perspective, the view depth when orthographic.
        EXPECT_FLOAT_EQ(s_Transparent[0].sortDistance, orthographic ? -10.0f : -100.0f);
        EXPECT_FLOAT_EQ(s_Transparent[0].cameraDepth, 10.0f);
    }
}

TEST_F(CameraRenderTest, StereoInstancingHoldsForTheRenderAndImageEffectTemporariesFollowIt)
{
    Camera& camera = MakeCamera();
    static std::vector<std::string> s_Stereo;
    s_Stereo.clear();
    // Records three things at every event: the device's stereo mode, the layout for temporary
    // textures and the shader keyword. Together they show when each is switched on and off during
    // the render.
    SetCameraEventHook(
        [](Camera&, int32_t event)
        {
            const int32_t keyword = ShaderKeywordMap::Create("STEREO_INSTANCING_ON");
            s_Stereo.push_back(std::to_string(event) + ": mode " +
                               std::to_string(GetGfxDevice().GetSinglePassStereo()) + " usage " +
                               std::to_string(GetRenderBufferManager().GetDefaultVRUsage()) +
                               (ShadingContext::GetGlobal()->keywords.IsEnabled(keyword) ? " keyword" : ""));
        });
    CullResults results;
    Culled(results);
    camera.Render(results, kRenderFlagSetRenderTarget | kRenderFlagNoMessages | kRenderFlagStereoInstancing);
    // The mode and the keyword hold for the whole render and are off by event 20. The usage for
    // temporaries is 2 only at events 12, 13, 18 and 19, where image effects run, and 0 at the
    // opaque and transparent passes.
    EXPECT_EQ(s_Stereo, (std::vector<std::string>{
                            "10: mode 2 usage 0 keyword", "11: mode 2 usage 0 keyword", "12: mode 2 usage 2 keyword",
                            "13: mode 2 usage 2 keyword", "16: mode 2 usage 0 keyword", "17: mode 2 usage 0 keyword",
                            "18: mode 2 usage 2 keyword", "19: mode 2 usage 2 keyword", "20: mode 0 usage 0"}));
    EXPECT_EQ(m_Device->GetSinglePassStereo(), 0);
    EXPECT_EQ(GetRenderBufferManager().GetDefaultVRUsage(), 0);
}

TEST_F(CameraRenderTest, PixelSpaceHelpersSetupCurrentAndClearWithSkybox)
{
    Camera& camera = MakeCamera();
    // A quarter of the 400 x 200 screen: x 0, y 100, width 200, height 100.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.5f, 0.5f, 0.5f));
    camera.SetupCurrent();
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &camera);
    EXPECT_EQ(DeviceLines("SetViewport").back(), "SetViewport(0, 100, 200, 100)") << "bound with its viewport";

    m_Device->log.clear();
    SetupScreenPixelMatrices();
    LoadPixelMatrix(Rectf(10.0f, 20.0f, 100.0f, 50.0f), *m_Device, false);
    // Rounded to whole pixels on its way to the device: 1.4 becomes 1, 2.6 becomes 3, the width
    // 10.5 becomes 11 and the height 20.2 becomes 20.
    SetViewportRect(Rectf(1.4f, 2.6f, 10.5f, 20.2f));
    // Orthographic x scales are 2 / width: the screen's 400, then 100.
    EXPECT_EQ(m_Device->log, (std::vector<std::string>{"SetViewport(0, 0, 400, 200)", "SetProjectionMatrix(m0=0.005)",
                                                       "SetViewMatrix(tx=0)", "SetProjectionMatrix(m0=0.02)",
                                                       "SetViewport(1, 3, 11, 20)"}));

    m_Device->log.clear();
    // First without a camera, then with one but while the settings hold no skybox material yet.
    // Neither call may reach the device.
    ClearWithSkybox(true, nullptr);
    ClearWithSkybox(true, &camera);
    EXPECT_TRUE(m_Device->log.empty()) << "nothing without a camera or a skybox material";
    Skybox();
    ClearWithSkybox(true, &camera);
    // Draws the skybox without clearing. The two calls therefore leave one clear but two
    // projection set-ups in the log.
    ClearWithSkybox(false, &camera);
    EXPECT_EQ(DeviceLines("Clear("), (std::vector<std::string>{"Clear(flags=6, r=0, depth=1, stencil=0)"}));
    EXPECT_EQ(DeviceLines("SetProjectionMatrix").size(), 2u);
}

TEST_F(CameraRenderTest, TheCamerasGrabTexturesGoBackToThePoolAfterItsRender)
{
    // Connects the shader code to the cameras for this test only; the hooks are taken off again at
    // its end.
    InstallCameraShaderHooks();
    Camera& camera = MakeCamera();
    static uint32_t s_Named;
    const auto loop = [](Camera& c, int32_t, CullResults&)
    {
        bool already = false;
        GrabPass::Grab(c, FastPropertyName("_Behind").index, false, false, already);
        // Counted while the render is still running, as the clean-up that follows gives the
        // grabbed texture back.
        s_Named = GrabPass::GetNamedCount();
    };
    CullResults results;
    Culled(results);
    camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget | kRenderFlagNoMessages, loop);
    EXPECT_EQ(s_Named, 1u);
    EXPECT_EQ(GrabPass::GetNamedCount(), 0u);
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), GetRenderBufferManager().GetTextureCount());
    // Exactly one texture was made and it is free, so the grab took its texture from the pool and
    // returned it there.
    EXPECT_EQ(GetRenderBufferManager().GetTextureCount(), 1);
    SetShaderCameraHooks(nullptr);
}

TEST_F(CameraRenderTest, TheLoopDrawsWithTheCamerasShadowMapCacheWhichTheCleanUpEmptiesIntoThePool)
{
    Camera& camera = MakeCamera();
    static bool s_CacheHanded;
    s_CacheHanded = false;
    const auto loop = [](Camera& c, int32_t path, CullResults& results)
    {
        // Runs the default loop first so that the context exists, then compares the cache in it
        // with the camera's own. They have to be the same object for the clean-up to find the maps
        // that the passes add.
        DefaultRenderLoopCallback(c, path, results);
        const RenderLoopContext* context = c.GetRenderLoop().GetContext();
        s_CacheHanded = context != nullptr && context->cameraShadowCache == c.GetShadowMapCache();
        // A light's map drawn by one of the render's passes.
        ShadowMapCacheEntry entry;
        entry.texture = GetRenderBufferManager().GetTempBuffer(64, 64, 1, 1);
        AddToShadowMapCache(c.GetShadowMapCache(), entry, 42);
    };
    CullResults results;
    Culled(results);
    camera.Render(results, *ShadingContext::GetGlobal(), kRenderFlagSetRenderTarget | kRenderFlagNoMessages, loop);
    EXPECT_TRUE(s_CacheHanded);
    // The entry added in the callback is gone after the render. Its texture was not destroyed but
    // went back to the pool, which the counts below show.
    EXPECT_TRUE(camera.GetShadowMapCache()->entries.empty());
    EXPECT_GE(GetRenderBufferManager().GetTextureCount(), 1);
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), GetRenderBufferManager().GetTextureCount());
}

TEST_F(CameraRenderTest, ABuildWithoutDynamicBatchingDrawsTheForwardAndDepthPassesNodeByNode)
{
    Shader* caster = UseCasterShaderForNodes();
    NodeScene scene;
    // Same queue, same material and the same small mesh, so nothing but the build setting keeps
    // the two nodes from being combined.
    scene.Add(1, 2000);
    scene.Add(2, 2000);
    Camera& camera = MakeCamera();
    camera.SetDepthTextureMode(kDepthTextureDepth);
    TestManager<BuildSettings> build(kBuildSettingsSlot);
    for (const bool batching : {true, false})
    {
        build->enableDynamicBatching = batching;
        m_Device->log.clear();
        std::vector<std::string> seen = RenderForward(camera, scene);
        // Batched, the two triangles of a pass are one draw of both; else
        // each node draws itself, in the depth texture (events 0/1) and in
        // forward opaque (10/11).
        const std::vector<std::string> combined = DeviceLines("DrawChunk(vertices=6");
        // With batching there are two combined draws of 2 * 3 = 6 vertices, one in the depth
        // texture and one in the opaque pass. Without it none has 6.
        EXPECT_EQ(combined.size(), batching ? 2u : 0u) << batching;
        // Eight entries reach to "event 11" without batching. With it they reach to "event 17",
        // because combined nodes leave no "draw" entries.
        seen.resize(std::min<size_t>(seen.size(), 8));
        const std::vector<std::string> expected =
            batching ? std::vector<std::string>{"event 0",  "event 1",  "event 10", "event 11",
                                                "event 12", "event 13", "event 16", "event 17"}
                     : std::vector<std::string>{"event 0",  "draw 1", "draw 2", "event 1",
                                                "event 10", "draw 1", "draw 2", "event 11"};
        EXPECT_EQ(seen, expected) << batching;
    }
    RestoreNodeShader(caster);
}

TEST_F(CameraRenderTest, TargetsBindWithTheirViewportAndFloatTargetsRenderHDR)
{
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    const int32_t hdrKeyword = ShaderKeywordMap::Create("ORVEX_HDR_ON");
    ShadingContext& context = *ShadingContext::GetGlobal();

    m_Device->log.clear();
    camera.SetCameraShaderProps(context, kRenderFlagSetRenderTarget);
    EXPECT_FALSE(camera.IsRenderingHDR());
    EXPECT_FALSE(context.keywords.IsEnabled(hdrKeyword));
    EXPECT_EQ(DeviceLines("SetViewport").back(), "SetViewport(100, 0, 200, 200)") << "the screen: the pixel rectangle";

    // Formats 2, 11 and 22 have to switch the camera and the shader keyword to HDR, 0 and 16 must
    // not. The plain formats stand on both sides of the others, so the state is seen going on and
    // off again.
    const struct
    {
        int32_t colorFormat;
        bool hdr;
    } cases[] = {{0, false}, {2, true}, {11, true}, {22, true}, {16, false}};
    for (const auto& c : cases)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->SetWidth(64);
        texture->SetHeight(32);
        texture->SetColorFormat(c.colorFormat);
        // Made the active texture without being the camera's target texture, which is why the
        // viewport below covers all of it and not the camera's part.
        camera.SetActiveTexture(texture);
        m_Device->log.clear();
        camera.SetCameraShaderProps(context, kRenderFlagSetRenderTarget);
        EXPECT_TRUE(texture->IsCreated()) << "made when bound";
        EXPECT_EQ(camera.IsRenderingHDR(), c.hdr) << c.colorFormat;
        EXPECT_EQ(context.keywords.IsEnabled(hdrKeyword), c.hdr) << c.colorFormat;
        EXPECT_EQ(DeviceLines("SetRenderTargets").back().rfind("SetRenderTargets(count=1, color0=64x32,", 0), 0u);
        // A texture that is not the camera's target: the whole texture.
        EXPECT_EQ(DeviceLines("SetViewport").back(), "SetViewport(0, 0, 64, 32)");
        // The camera lets go of the texture before it is released.
        camera.SetActiveTexture(nullptr);
        texture->Release();
    }
}

TEST_F(CameraRenderTest, TheCameraPropertiesSetTheBillboardStateFromTheQualityLevel)
{
    Camera& camera = MakeCamera();
    const int32_t keyword = ShaderKeywordMap::Create("BILLBOARD_FACE_CAMERA_POS");
    ShadingContext& context = *ShadingContext::GetGlobal();
    // Without the render target flag, only the shader values and keywords are set.
    camera.SetCameraShaderProps(context, 0);
    EXPECT_FALSE(context.keywords.IsEnabled(keyword)) << "no quality settings: off";

    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    quality->SetBillboardsFaceCameraPosition(true);
    camera.SetCameraShaderProps(context, 0);
    EXPECT_TRUE(context.keywords.IsEnabled(keyword));
    // The camera's position and the yaw of its tangent.
    const BillboardCameraVectors vectors = ComputeBillboardCameraVectors(camera.GetWorldToCameraMatrix());
    const Vector4f& params = GetGfxDevice().GetBuiltinParamValues().vectors[kBuiltinVectorBillboardCameraParams];
    const Vector3f position = camera.GetPosition();
    EXPECT_EQ(params.x, position.x);
    EXPECT_EQ(params.z, position.z);
    EXPECT_EQ(params.w, vectors.angle);
    // Switched off again to show that the keyword is also cleared and not only set.
    quality->SetBillboardsFaceCameraPosition(false);
    camera.SetCameraShaderProps(context, 0);
    EXPECT_FALSE(context.keywords.IsEnabled(keyword));
    // The slot is emptied first, so the engine cannot reach the settings while they are destroyed.
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroyAndFreeObject(quality);
}

TEST_F(CameraRenderTest, TransparentObjectsTakeTheJitteredProjectionOnlyWhenTheCameraAsks)
{
    NodeScene scene;
    scene.Add(1, 2000);
    scene.Add(2, 3000);
    Camera& camera = MakeCamera();
    Matrix4x4f plain = camera.GetProjectionMatrix();
    Matrix4x4f jittered = plain;
    jittered.m_Data[8] = 0.25f;
    // The camera gets two projections that differ only in element 8: 0.25 in the jittered one, 0
    // in the plain one. The skew recorded at a draw therefore tells which of the two was used.
    camera.SetProjectionMatrix(jittered);
    camera.SetNonJitteredProjectionMatrix(plain);
    for (const bool useJittered : {true, false})
    {
        camera.GetRuntimeSettings().useJitteredProjectionForTransparent = useJittered;
        DrawSkews().clear();
        CullResults results;
        Culled(results);
        scene.Into(results);
        camera.Render(results, kRenderFlagSetRenderTarget | kRenderFlagNoMessages);
        // The first value is the opaque node 1, which takes the jittered projection either way.
        // The second is the transparent node 2: 0.25 when the camera asks for jitter there,
        // otherwise 0.
        EXPECT_EQ(DrawSkews(), (std::vector<float>{0.25f, useJittered ? 0.25f : 0.0f})) << useJittered;
    }
}
