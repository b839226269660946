#include <benchmark/benchmark.h>

// A 1025 x 1025 terrain (1024 x 200 x 1024 units, pixel error 5) seen by
// one camera, beside its floor:
// - the frame on Mesa's software Vulkan device (the engine started without a
//   window as the pixel probes start it, tests/Support/VulkanPixelProbe.*):
//   the camera's cull, the terrain's patch selection and renderers, the
//   forward path's draws into a 640 x 480 render texture and the wait for
//   the device, ms per frame; beside the same heightmap drawn as one mesh
//   (1024 x 1024 x 2 triangles, 32-bit indices, no selection, no stitching)
//   with the same material, in the same engine and target (FloorMesh).
//   Target: the terrain's frame at most 0.5x the floor's.
// - the terrain driver alone on the null device in a steady state (the
//   camera still, so no patch changes level and no vertices are uploaded):
//   RenderTerrains and the node adding of every patch renderer it made,
//   microseconds per frame. Target: under 10% of the terrain's frame above.
//
// Each benchmark starts the engine it needs once; the two devices cannot
// share a process, so a benchmark whose device is not the one running is
// skipped with an error (tools/bench runs each in its own process).
//
// Both draws use one hand-made program (the terrain pixel check's patch
// vertex stage and a fragment stage that writes the texture coordinates):
// the patches and the mesh cost the same per pixel.

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKGfxBuffer.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainQuadTree.h"
#include "Runtime/Terrain/TerrainRendering.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "bench/ConsoleToStderr.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's modules (glslangValidator --vn).
#include "terrainsplat.vert.h"
#include "uvcolour.frag.h"

constexpr int32_t kSide = 1025;
constexpr float kWidthUnits = 1024.0f;
constexpr float kHeightUnits = 200.0f;
constexpr int32_t kTargetWidth = 640;
constexpr int32_t kTargetHeight = 480;
constexpr float kCullBack = 2.0f;
constexpr float kZTestLessEqual = 4.0f;
constexpr uint32_t kCameraClearSolidColor = 2;
constexpr uint32_t kClearColorAndDepth = 3;
constexpr int32_t kBufferTargetVertex = 1;
constexpr int32_t kBufferTargetIndex = 2;
constexpr const char* kShaderName = "Bench/Terrain UV Colour";

// A camera south of the terrain, 250 units up, looking north 30 degrees
// down: the near rows fill the bottom of the view, the far edge lies below
// the horizon (position, Euler degrees, fov, near, far).
const std::vector<float> kCamera = {512.0f, 250.0f, -150.0f, 30.0f, 0.0f, 0.0f, 60.0f, 1.0f, 3000.0f};

float Surface(int32_t x, int32_t y)
{
    return 0.5f + 0.25f * std::sin(0.02f * float(x)) * std::cos(0.017f * float(y)) + 0.1f * std::sin(0.11f * float(x + y));
}

enum class Engine
{
    kNone,
    kVulkan,
    kNull,
};

Engine g_Engine = Engine::kNone;
bool g_EngineFailed = false;
std::string g_Program = "bench_terrain_render";

// The shader of both draws; its add-pass and base-map roles name itself, so
// every terrain material draws the same program.
Shader* InstallUVColourShader()
{
    VulkanTestProgram program = MakeVulkanTestProgram(
        VulkanTestModuleOf(kTerrainSplatVertexModule), VulkanTestModuleOf(kUVColourFragmentModule),
        {{kVertexChannelPosition, kVulkanTestInputLocation0}, {kVertexChannelTexCoord0, kVulkanTestInputLocation0 + 1}});
    SerializedShader form;
    form.m_Name = kShaderName;
    for (const char* role : {"AddPassShader", "BaseMapShader"})
    {
        SerializedShaderDependency dependency;
        dependency.from = role;
        dependency.to = kShaderName;
        form.m_Dependencies.push_back(dependency);
    }
    SerializedPass& pass = AddVulkanTestPass(form, "FORWARD", nullptr, kCullBack, kZTestLessEqual, true);
    form.m_SubShaders[0].m_Tags.Set("RenderType", "Opaque");
    AddVulkanTestSubPrograms(pass, program);
    Shader* shader = InstallVulkanTestShader(form, program);
    // A built shader finds its roles among its dependency list; the build
    // could not list itself (it was not yet findable by name), so it goes
    // in here.
    if (shader != nullptr && shader->GetDependencies().empty())
        shader->GetDependencies().push_back(PPtr<Shader>(shader));
    return shader;
}

template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

TerrainData* MakeTerrainData()
{
    TerrainData* data = Produce<TerrainData>();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(kSide);
    heightmap.SetSize(Vector3f(kWidthUnits, kHeightUnits, kWidthUnits));
    std::vector<float> heights(size_t(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            heights[size_t(y) * kSide + size_t(x)] = Surface(x, y);
    heightmap.SetHeights(0, 0, kSide, kSide, heights.data(), false);
    SplatPrototype layer;
    data->GetSplatDatabase().SetSplatPrototypes(&layer, 1);
    return data;
}

// The heightmap as one mesh in the patches' vertex layout (position, an
// upward normal the program does not read, uv): a vertex per sample at the terrain's own height (read back
// through the heightmap, so both draws show one surface), two triangles per
// cell wound as the patches are, 32-bit indices. The engine's meshes keep
// 16-bit indices and at most 65,535 vertices and its device binds 16-bit
// index buffers, so the floor records its one draw beneath the device: a
// one-triangle draw through the device binds the material's pipeline, the
// per-draw constants and the vertex stream, then the 32-bit index buffer is
// bound and the whole mesh drawn in the same render pass.
struct FloorMesh
{
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    GfxBuffer* seed = nullptr;
    VertexDeclaration* declaration = nullptr;
    uint32_t indexCount = 0;

    bool Make(const Heightmap& heightmap)
    {
        const float step = kWidthUnits / float(kSide - 1);
        std::vector<TerrainPatchVertex> mesh(size_t(kSide) * kSide);
        for (int32_t z = 0; z < kSide; ++z)
            for (int32_t x = 0; x < kSide; ++x)
            {
                TerrainPatchVertex& v = mesh[size_t(z) * kSide + size_t(x)];
                v.position = Vector3f(float(x) * step, heightmap.GetHeight(x, z), float(z) * step);
                v.normal = Vector3f(0.0f, 1.0f, 0.0f);
                v.uv[0] = float(x) / float(kSide - 1);
                v.uv[1] = float(z) / float(kSide - 1);
            }
        std::vector<uint32_t> list;
        list.reserve(size_t(kSide - 1) * (kSide - 1) * 6);
        for (uint32_t z = 0; z + 1 < uint32_t(kSide); ++z)
            for (uint32_t x = 0; x + 1 < uint32_t(kSide); ++x)
            {
                const uint32_t a = z * uint32_t(kSide) + x, b = a + 1, c = a + uint32_t(kSide), d = c + 1;
                for (uint32_t corner : {a, c, d, a, d, b})
                    list.push_back(corner);
            }
        indexCount = uint32_t(list.size());
        const uint16_t first[3] = {0, 0, 0};
        GfxDevice& device = GetGfxDevice();
        vertices = device.CreateBuffer({int32_t(mesh.size() * sizeof(TerrainPatchVertex)), kBufferTargetVertex, 0,
                                        kPatchVertexStride},
                                       mesh.data(), 0);
        indices = device.CreateBuffer({int32_t(list.size() * sizeof(uint32_t)), kBufferTargetIndex, 0, 4}, list.data(), 0);
        seed = device.CreateBuffer({int32_t(sizeof(first)), kBufferTargetIndex, 0, 2}, first, 0);
        VertexChannelsInfo layout;
        layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kVertexChannelNormal] = {0, 12, kVertexFormatFloat, 3};
        layout.channels[kVertexChannelTexCoord0] = {0, 24, kVertexFormatFloat, 2};
        declaration = device.GetVertexDeclaration(layout);
        return vertices != nullptr && indices != nullptr && seed != nullptr && declaration != nullptr;
    }

    // The camera's view of the floor into its target, as the forward path
    // draws an opaque mesh: the target cleared, the camera's matrices, the
    // material's pass, the draw.
    void Draw(Camera& camera, RenderTexture& target, Material& material) const
    {
        GfxDevice& device = GetGfxDevice();
        RenderTexture::SetActive(&target);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.Clear(kClearColorAndDepth, black, 1.0f, 0);
        device.SetProjectionMatrix(camera.GetProjectionMatrix());
        device.SetViewMatrix(camera.GetWorldToCameraMatrix());
        material.SetPassFromScript(0);
        device.SetWorldMatrix(Matrix4x4f());
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = kPatchVertexStride;
        DrawBufferRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 3;
        range.vertexCount = 1;
        const ChannelAssigns channels =
            (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) | (1u << kVertexChannelTexCoord0);
        device.DrawBuffers(seed, &stream, 1, &range, 1, declaration, channels);
        using namespace vkapi;
        auto& vk = static_cast<GfxDeviceVK&>(device);
        VKGfxBuffer* list = static_cast<VKGfxBuffer*>(indices);
        list->current->MarkUsed();
        const VkCommandBuffer commands = vk.GetCurrentCommandBuffer()->GetOpenBuffer();
        vkCmdBindIndexBuffer(commands, list->current->GetHandle(), 0, VK_INDEX_TYPE_UINT32);
        vkCmdDrawIndexed(commands, indexCount, 1, 0, 0, 0);
        RenderTexture::SetActive(nullptr);
    }
};

// The terrain, its floor's mesh and the camera, made once in the running
// engine.
struct Scene
{
    Material* material = nullptr;
    FloorMesh floor;
    Terrain* terrain = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;

    bool Make()
    {
        if (RenderSettings* settings = GetRenderSettings())
            settings->SetSkyboxMaterial(nullptr);
        Shader* shader = InstallUVColourShader();
        if (shader == nullptr)
            return false;
        material = Material::CreateMaterial(shader, 0);
        TerrainData* data = MakeTerrainData();

        const char* terrainClasses[] = {"Transform", "Terrain", nullptr};
        GameObject* terrainObject = CreateGameObject(CoreString("Terrain"), terrainClasses);
        terrain = VulkanProbeComponentOf<Terrain>(*terrainObject);
        terrain->SetMaterialTemplate(PPtr<Material>(material));
        terrain->SetMaterialType(kTerrainMaterialCustom);
        terrain->SetTerrainData(PPtr<TerrainData>(data));
        terrain->m_HeightmapPixelError = 5.0f;
        terrain->m_CastShadows = false;
        // Every patch in the splat pass (the base map's program would be the
        // same one).
        terrain->m_SplatMapDistance = 5000.0f;

        // The floor draws on the Vulkan device only.
        if (g_Engine == Engine::kVulkan && !floor.Make(data->GetHeightmap()))
        {
            std::fprintf(stderr, "error: the floor's buffers could not be made\n");
            return false;
        }

        const char* cameraClasses[] = {"Transform", "Camera", nullptr};
        GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
        camera = SetupVulkanProbeCamera(*cameraObject, kCamera, kVulkanProbeCameraForward);
        target = Produce<RenderTexture>();
        if (camera == nullptr || target == nullptr)
            return false;
        target->SetWidth(kTargetWidth);
        target->SetHeight(kTargetHeight);
        target->SetSRGBReadWrite(false);
        if (!target->Create())
        {
            std::fprintf(stderr, "error: the target could not be made\n");
            return false;
        }
        camera->GetSettings().clearFlags = kCameraClearSolidColor;
        camera->GetSettings().backGroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        camera->SetTargetTexture(target);
        GetRenderManager().ApplyPendingCameraChanges();
        return true;
    }

    // One frame of the camera over the terrain, or of the floor's draw,
    // waited for on the device.
    void Frame(bool terrainFrame)
    {
        if (terrainFrame)
        {
            PrepareRendererSceneForRender();
            GetRenderManager().SetCurrentCameraOnly(camera);
            RenderCameraOnce(*camera);
            GetRenderManager().SetCurrentCameraOnly(nullptr);
        }
        else
        {
            floor.Draw(*camera, *target, *material);
        }
        GetGfxDevice().FinishRendering();
    }

    // The target's pixels the draw covered (not the clear's black): both
    // draws show the same surface, so the counts agree to the silhouette.
    double CoveredPixels() const
    {
        std::vector<uint8_t> pixels(size_t(kTargetWidth) * kTargetHeight * 4, 0);
        RenderTexture::SetActive(target);
        const bool read = GetGfxDevice().ReadbackImage(0, 0, kTargetWidth, kTargetHeight, pixels.data(),
                                                       kTargetWidth * 4, kTexFormatRGBA32);
        RenderTexture::SetActive(nullptr);
        size_t covered = 0;
        for (size_t i = 0; read && i < pixels.size(); i += 4)
            covered += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0 ? 1 : 0;
        return double(covered);
    }

    int32_t DrawnPatches() const
    {
        TerrainRendererSet* set = GetRendererSet(*terrain, *camera, false);
        int32_t drawn = 0;
        if (set != nullptr && set->quadTree != nullptr)
            for (const QuadTreeNode& node : set->quadTree->GetNodes())
                drawn += node.state == kNodeDrawn ? 1 : 0;
        return drawn;
    }
};

Scene g_Scene;

std::string CacheFolder()
{
    char cwd[PATH_MAX] = {};
    const std::string base = getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "/tmp";
    return base + "/terrain-render-bench-cache";
}

// The engine on `wanted` with the scene made, or false with the state
// skipped.
bool Ready(benchmark::State& state, Engine wanted)
{
    if (g_Engine == Engine::kNone && !g_EngineFailed)
    {
        // The engine's start-up lines stay out of the report on stdout.
        const ConsoleToStderr console;
        bool started = false;
        if (wanted == Engine::kVulkan)
        {
            const std::string cache = CacheFolder();
            started = StartVulkanProbeEngine(g_Program.c_str(), cache.c_str(), nullptr) == 0;
        }
        else
        {
            const char* const args[] = {g_Program.c_str(), "-nographics"};
            started = StartProbeCheckEngine(2, args, nullptr);
        }
        g_EngineFailed = !started;
        if (started)
        {
            g_Engine = wanted;
            g_EngineFailed = !g_Scene.Make();
        }
    }
    if (g_EngineFailed)
        state.SkipWithError("the engine or the scene did not start (see stderr)");
    else if (g_Engine != wanted)
        state.SkipWithError("another device runs in this process: run this benchmark alone");
    return !g_EngineFailed && g_Engine == wanted;
}

void TimeFrames(benchmark::State& state, bool terrain)
{
    if (!Ready(state, Engine::kVulkan))
        return;
    // The first frames build the patches' buffers and the pipelines.
    for (int i = 0; i < 3; ++i)
        g_Scene.Frame(terrain);
    for (auto _ : state)
        g_Scene.Frame(terrain);
    state.counters["covered"] = g_Scene.CoveredPixels();
    if (terrain)
        state.counters["patches"] = double(g_Scene.DrawnPatches());
}

void BM_TerrainFrame_Patches(benchmark::State& state)
{
    TimeFrames(state, true);
}
BENCHMARK(BM_TerrainFrame_Patches)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TerrainFrame_Floor(benchmark::State& state)
{
    TimeFrames(state, false);
}
BENCHMARK(BM_TerrainFrame_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The driver's steady frame on the null device: the camera's renderers
// cleared, RenderTerrains, and every patch renderer's node added to a queue
// (then cleaned up, as the camera's render would).
void BM_PatchRenderersSteadyOnNullDevice(benchmark::State& state)
{
    if (!Ready(state, Engine::kNull))
        return;
    Camera& camera = *g_Scene.camera;
    RenderNodeQueue queue;
    auto frame = [&]() {
        camera.GetIntermediateRenderers().ClearFrom(0);
        RenderTerrains(camera, 0xFFFFFFFFu);
        const IntermediateRenderers& renderers = camera.GetIntermediateRenderers();
        for (size_t i = 0; i < renderers.GetCount(); ++i)
        {
            RenderNodeAddRequest request;
            request.renderable = renderers.GetNodes()[i].renderable;
            request.nodeIndex = queue.GetNodeCount();
            static_cast<IntermediateRenderer*>(request.renderable)->AddAsRenderNode(queue, request);
        }
        for (int32_t i = 0; i < queue.GetNodeCount(); ++i)
            queue.GetNodes()[i].cleanup(queue.GetNodes(), i);
        queue.Clear();
    };
    GetRenderManager().SetCurrentCameraOnly(&camera);
    // The first frame selects the patches and uploads their vertices.
    frame();
    for (auto _ : state)
        frame();
    state.counters["patches"] = double(g_Scene.DrawnPatches());
    state.counters["renderers"] = double(camera.GetIntermediateRenderers().GetCount());
    camera.GetIntermediateRenderers().ClearFrom(0);
    GetRenderManager().SetCurrentCameraOnly(nullptr);
}
BENCHMARK(BM_PatchRenderersSteadyOnNullDevice)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    g_Program = argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_Engine == Engine::kVulkan)
        StopVulkanProbeEngine();
    else if (g_Engine == Engine::kNull)
        StopProbeCheckEngine(false);
    return 0;
}
