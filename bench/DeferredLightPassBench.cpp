// The deferred light pass set-up for 500 visible lights on the null device
// (target: under 1 ms): the light list built (no shadowed light, so no
// shadow jobs), then each light's keywords, matrices, cookie, colour and
// stencil states, the volume marking of the lights wholly inside the
// clipping planes and the light's pass applied, with the volume draws going
// to the null device; the main directional light last. Beside it the
// floor: the same per-light globals (world-to-light matrix, position,
// direction, colour, fade and shadow vectors) set by pre-looked-up names,
// without passes, states or draws.
//
// Lights: one directional main light, 250 spot and 249 point lights spread
// over a 200 x 20 x 200 box in front of the camera; every tenth point light
// holds the camera (inside its volume), every tenth light is mixed.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/RenderLoops/DeferredLightPass.h"
#include "Runtime/RenderLoops/DeferredShading.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "bench/BenchShaderPass.h"
#include "tests/Support/BuiltinResourceFileStore.h"

namespace
{
// LightWorld hard-codes the split that goes with this count: index 0 is directional, 1 to 250 are
// spots and 251 to 499 are points. If it changes, the type choice and the three counts in that
// constructor must still add up to it.
constexpr int32_t kLights = 500;

// The null device, counting the volume meshes and quads it is asked to draw.
class CountingDevice : public NullGfxDevice
{
public:
    // The base is not called, so a volume draw costs one increment and the timing holds the
    // caller's work up to the draw.
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBufferRange*, int32_t,
                     VertexDeclaration*, ChannelAssigns) override
    {
        ++meshes;
    }
    void ImmediateEnd() override
    {
        NullGfxDevice::ImmediateEnd();
        ++quads;
    }
    int64_t meshes = 0;
    int64_t quads = 0;
};

// Kept at namespace scope so that the lookup lambda can read it without a capture; null until
// LightWorld has made the shader.
Shader* s_StencilWrite = nullptr;
// The mesh stays registered and is not destroyed here; the resource store keeps only its instance
// ID.
Mesh* MakeTriangleMesh()
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const int32_t indices[3] = {0, 1, 2};
    mesh->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
    mesh->UploadMeshData();
    return mesh;
}

// The scene the benchmarks of this file share. It is filled once and then only read by them, apart
// from the device's counters and whatever the light pass writes through its context and layer map.
struct LightWorld
{
    LightWorld()
    {
        // The order matters: core and object model come first because the meshes, settings and
        // camera below are produced as engine objects, and the device is set before the shader and
        // resource set-up. The device member is already constructed when this body runs, so its
        // address can be handed out.
        InitializeCore();
        InitializeObjectModel();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        // The name map is process-wide, so it is created only if nothing has done so yet.
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
        ShaderModule::StaticInitialize();
        InstallShadersWiring();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxTexturesPerProgram = 16;
        caps.npotRenderTextureSupport = 1;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        ShadingContext::CreateGlobal(false);

        // The built-in light volumes (icosphere, icosahedron, pyramid) are
        // triangles made here.
        for (int64_t localID : {10211, 10212, 10213})
            resources.existing[localID] = MakeTriangleMesh()->GetInstanceID();
        // The store is filled before it is installed, and installed before the built-in resources
        // are initialised, so the volume meshes can be found by their local IDs.
        SetPersistentObjectStore(&resources);
        InitializeBuiltinResourceManager();
        InitializeBuiltinResources();
        s_StencilWrite = MakeBenchShader("Hidden/Internal-StencilWrite", 1, 4);
        // The lambda reads the pointer when it is called, not when it is installed. Any other
        // shader name gives null.
        SetShaderLookupByName(
            [](const char* name)
            { return std::string(name) == "Hidden/Internal-StencilWrite" ? s_StencilWrite : nullptr; });
        graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kGraphicsSettingsSlot, graphics);
        graphics->m_Deferred.m_Shader =
            PPtr<Shader>::FromInstanceID(MakeBenchShader("Hidden/Deferred", 2, 16)->GetInstanceID());

        const char* classes[] = {"Camera", nullptr};
        GameObject* cameraObject = CreateGameObject(CoreString("Camera"), classes);
        loop.camera = static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        // Flipping z puts the camera at the origin looking along world +z: a light at z = 20 lands
        // at view z = -20, in front of it.
        loop.worldToCameraMatrix.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        loop.AddRef();
        context.renderLoopContext = &loop;

        // The visible entries point at these lights. Each light is its own heap object, so its
        // address holds even if the vector grows; the reserve only saves reallocations.
        data.reserve(kLights);
        for (int32_t i = 0; i < kLights; ++i)
        {
            LightRenderData& light = *data.emplace_back(new LightRenderData(kMemRenderer));
            light.m_OwnerInstanceID = 1000 + i;
            light.m_Type = i == 0 ? kLightDirectional : i <= 250 ? kLightSpot : kLightPoint;
            // Ranges cycle from 4 to 10, so even the smallest reaches the camera from one unit
            // away.
            light.m_Range = 4.0f + float(i % 7);
            light.m_CotanHalfSpotAngle = 1.0f;
            // This picks indices 260, 270 and so on up to 490, which makes 24 point lights.
            const bool holdsCamera = light.m_Type == kLightPoint && i % 10 == 0;
            // Multiplying by 37 and 53, which share no factor with 200, scatters x and z without a
            // random generator, so each run sees the same scene. Light 3 lands at (11, 3, 179).
            // The pattern repeats after 200 indices, so light 203 shares that spot.
            const Vector3f position =
                holdsCamera ? Vector3f(0.0f, 0.0f, 1.0f)
                            : Vector3f(float(i * 37 % 200) - 100.0f, float(i % 20), 20.0f + float(i * 53 % 200));
            light.m_LocalToWorld.SetTranslate(position);
            // The light has a translation and no rotation, so the negated translation is the exact
            // inverse. The two matrices must be changed together.
            light.m_WorldToLocal.SetTranslate(-position);
            light.m_FinalColor = ColorRGBAf(1.0f, 0.9f, 0.8f, 1.0f);

            // The reference is good only until the next emplace_back may move the entries, so it
            // is not kept beyond this pass.
            VisibleLightEntry& entry = lights.entries.emplace_back();
            entry.lightData = &light;
            entry.lightType = light.m_Type;
            entry.onScreen = 1;
            entry.cullingMask = ~0u;
            entry.bakeMode = i % 10 == 5 ? 1 : 0;
            // No culling runs here, so the flag it would supply is set by hand and has to agree
            // with the position chosen above.
            entry.intersectsNearPlane = holdsCamera ? 1 : 0;
            entry.screenRects[0] = Vector4f(0.25f, 0.25f, 0.1f + float(i % 5) * 0.1f, 0.3f);
        }
        // These repeat what the loop produced, 1 + 250 + 249 = 500, and the entries lie in that
        // same order: directional, spots, points.
        lights.hasMainLight = true;
        lights.directionalCount = 1;
        lights.spotCount = 250;
        lights.pointCount = kLights - 251;
        // The two corners span a box that holds every light position generated above.
        receivers.Encapsulate(Vector3f(-100.0f, 0.0f, 0.0f));
        receivers.Encapsulate(Vector3f(100.0f, 20.0f, 220.0f));
    }
    CountingDevice device;
    BuiltinResourceFileStore resources;
    GraphicsSettings* graphics = nullptr;
    RenderLoopContext loop;
    DeferredShadingContext context;
    std::vector<LightRenderData*> data;
    VisibleLights lights;
    CullResults results;
    MinMaxAABB receivers;
    LightLayerStencilMap layers;
};

LightWorld& World()
{
    // Built on the first call, before any timed loop, and never deleted, so no engine teardown
    // runs at process exit.
    static LightWorld* world = new LightWorld();
    return *world;
}

void BM_DeferredLightPassSetup(benchmark::State& state)
{
    LightWorld& world = World();
    RenderTexture* gbuffer[4] = {};
    const Vector4f fade(1.0f, 2.0f, 3.0f, 4.0f);
    // The world outlives a run and the library may call this function several times with different
    // iteration counts, so the counters restart here; otherwise the averages below would include
    // earlier runs.
    world.device.meshes = world.device.quads = 0;
    int32_t listed = 0;
    for (auto _ : state)
    {
        LightPassList list;
        BuildLightPassList(list, world.lights, world.results, nullptr, world.receivers);
        RenderDeferredLights(world.context, list, nullptr, gbuffer, 4, fade, world.layers, world.receivers, false);
        // The main light is held apart from the counted items, so a full list gives 499 + 1. The
        // count is read before the list is released.
        listed = list.count + (list.mainLight.light != nullptr ? 1 : 0);
        ReleaseLightPassList(list);
    }
    // These checks keep a run that dropped lights or drew nothing from reporting a flatteringly
    // low time.
    if (listed != kLights)
        state.SkipWithError("the list does not hold every light");
    if (world.device.meshes == 0)
        state.SkipWithError("no light volume was drawn");
    // Totals over the whole run are divided by the iterations, giving draws per light pass set-up.
    state.counters["mesh draws"] = double(world.device.meshes) / double(state.iterations());
    state.counters["quads"] = double(world.device.quads) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
BENCHMARK(BM_DeferredLightPassSetup)->Unit(benchmark::kMicrosecond);

// The list alone, for its share.
void BM_BuildLightPassListOnly(benchmark::State& state)
{
    LightWorld& world = World();
    for (auto _ : state)
    {
        LightPassList list;
        BuildLightPassList(list, world.lights, world.results, nullptr, world.receivers);
        // Without this the compiler could treat the list as unused and drop part of the work being
        // timed.
        benchmark::DoNotOptimize(list.items.data());
        ReleaseLightPassList(list);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
BENCHMARK(BM_BuildLightPassListOnly)->Unit(benchmark::kMicrosecond);

// The floor: each light's globals by names looked up once.
void BM_DeferredLightGlobalsFloor(benchmark::State& state)
{
    LightWorld& world = World();
    // The lookups stay outside the timed loop, so the floor pays only for computing and setting
    // values.
    const int32_t worldToLight = GetPropertyNameId("orvex_WorldToLight");
    const int32_t lightPos = GetPropertyNameId("_LightPos");
    const int32_t lightDir = GetPropertyNameId("_LightDir");
    const int32_t lightColor = GetPropertyNameId("_LightColor");
    const int32_t asQuad = GetPropertyNameId("_LightAsQuad");
    const int32_t lightmapFade = GetPropertyNameId("orvex_LightmapFade");
    const int32_t shadowData = GetPropertyNameId("_LightShadowData");
    const Vector4f fade(1.0f, 2.0f, 3.0f, 4.0f);
    for (auto _ : state)
    {
        for (const VisibleLightEntry& entry : world.lights.entries)
        {
            const LightRenderData& light = *entry.lightData;
            Matrix4x4f matrix;
            // When no matrix can be computed the set is skipped, and the global keeps the previous
            // light's value.
            if (CalculateWorldToLight(light, matrix))
                Shader::SetGlobalMatrix(worldToLight, matrix);
            const float range = light.GetEffectiveRange();
            const Vector3f p = light.m_LocalToWorld.GetPosition();
            const Vector3f d = light.m_LocalToWorld.GetAxisZ();
            Shader::SetGlobalFloat(asQuad, light.m_Type == kLightDirectional ? 1.0f : 0.0f);
            // The w component carries the inverse squared range: an effective range of 4 gives
            // 0.0625.
            Shader::SetGlobalVector(lightPos, Vector4f(p.x, p.y, p.z, 1.0f / (range * range)));
            Shader::SetGlobalVector(lightDir, Vector4f(d.x, d.y, d.z, 0.0f));
            const ColorRGBAf& c = light.m_FinalColor;
            Shader::SetGlobalVector(lightColor, Vector4f(c.r, c.g, c.b, c.a));
            Vector4f fadeValue, shadowValue;
            // One call fills both vectors from the bake mode and the shadow strength, so the mixed
            // lights take their own path here too.
            GetLightPassFadeValues(fade, 0, entry.bakeMode, light.m_Shadows.strength, fadeValue, shadowValue);
            Shader::SetGlobalVector(lightmapFade, fadeValue);
            Shader::SetGlobalVector(shadowData, shadowValue);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
BENCHMARK(BM_DeferredLightGlobalsFloor)->Unit(benchmark::kMicrosecond);
} // namespace
