// The per-frame GI step and the lights it feeds the kit: which lights count,
// the light state hash, the spot cone, the falloff table, the exact-type
// look-ups, and frames that add, replace and keep lights, materials and
// albedo inputs, the solve and the atlas uploads.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/GILightInputs.h"
#include "Runtime/GI/Enlighten/GIWorkerCommands.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/GIOutputListener.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "tests/Runtime/GI/GISceneFixture.h"

namespace
{
// Fixture for the frame tests. It adds to the scene data fixture a graphics settings object in its
// manager slot, lights that it destroys itself, a runtime manager made on demand, and a baseline
// for counting the kit's commands.
class GIUpdateTest : public gitest::GISceneDataTest
{
protected:
    void SetUp() override
    {
        GISceneDataTest::SetUp();
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
    }
    // The order matters: the runtime manager goes while the lights and settings still exist, and
    // the settings slot is emptied before its object is freed, so the slot never points at freed
    // memory. A test that made no manager deletes a null pointer, which does nothing.
    void TearDown() override
    {
        delete m_Manager;
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        GISceneDataTest::TearDown();
    }
    Light& MakeLight(int32_t type = kLightPoint, const char* extra = nullptr)
    {
        // The class list ends at the first null, so without an extra class only the Light is
        // created. With "MeshRenderer" both components sit on one GameObject.
        const char* classes[] = {"Light", extra, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Light"), classes);
        // TearDown destroys what is listed here, so tests hold the returned reference without
        // owning it.
        m_Roots.push_back(gameObject);
        Light& light = *static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
        light.SetType(type);
        return light;
    }
    // A manager with its update manager, after one frame.
    EnlightenRuntimeManager& Manager()
    {
        // Made on first use, so a test can set up its lights and mapping before the first sync.
        // Tests that load GI data from disk assign m_Manager themselves instead, and TearDown
        // deletes it either way.
        if (m_Manager == nullptr)
        {
            m_Manager = new EnlightenRuntimeManager();
            m_Manager->SyncWithCache();
        }
        return *m_Manager;
    }
    // The kit's commands of a kind since the last call.
    int64_t Commands(Enlighten::CommandKind kind)
    {
        // The kit may run its commands on a worker, so the flush has to come before the statistics
        // are read, or queued commands would not be counted yet.
        m_Manager->GetUpdateManager()->Flush();
        const Enlighten::KitStatistics now = Enlighten::GetKitStatistics();
        const int64_t count = now.m_CommandsByKind[kind] - m_Seen.m_CommandsByKind[kind];
        // Only the baseline of the kind asked for moves. A test can therefore ask for the removed
        // lights and then for the sent lights of the same update without the first question hiding
        // the second.
        m_Seen.m_CommandsByKind[kind] = now.m_CommandsByKind[kind];
        return count;
    }
    void Frame()
    {
        m_Manager->Update();
        m_Manager->GetUpdateManager()->Flush();
        // The baseline becomes a default-constructed record, not the current totals. A test that
        // counts commands after this copies GetKitStatistics() into m_Seen first, as
        // FramesSendChangedLightsOnly does.
        m_Seen = Enlighten::KitStatistics();
    }

    GraphicsSettings* m_Graphics = nullptr;
    EnlightenRuntimeManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Roots;
    Enlighten::KitStatistics m_Seen;
};

Hash128 StateHash(const Light& light)
{
    Hash128 hash;
    ComputeLightStateHash(hash, light);
    return hash;
}
} // namespace

TEST(GILightInputs, SpotConeAndFalloffTable)
{
    LightRenderData data(kMemTempAlloc);
    // The angle is set for all the types, so the zeros expected in the loop come from the type
    // alone and not from an unset angle.
    data.m_SpotAngle = 90.0f;
    for (int32_t type : {kLightPoint, kLightDirectional, kLightArea})
    {
        data.m_Type = type;
        EXPECT_EQ(GetSpotOuterAngle(data), 0.0f) << type;
        EXPECT_EQ(GetSpotInnerAngle(data), 0.0f) << type;
    }
    data.m_Type = kLightSpot;
    // Both functions return full angles in radians: 90 degrees gives pi / 2.
    EXPECT_FLOAT_EQ(GetSpotOuterAngle(data), 3.1415927f / 2.0f);
    // The inner cone is narrowed in tangent space. Half of 90 degrees has tangent 1, the inner
    // half angle has tangent 0.71875, so it is atan(0.71875), about 0.6232, and twice that is
    // 1.2464.
    EXPECT_NEAR(GetSpotInnerAngle(data), 2.0 * std::atan(0.71875), 1e-6);
    EXPECT_NEAR(GetSpotInnerAngle(data), 1.2464, 1e-4);

    float table[kLightFalloffTableSize];
    FillLightFalloffTable(table);
    // The table runs from the far end to the light: entry 1 is the edge of the range, where
    // nothing arrives, and entry 15 is the light itself with full strength.
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[1], 0.0f);
    EXPECT_EQ(table[15], 1.0f);
    EXPECT_NEAR(table[2], 0.0793201, 1e-6);
    EXPECT_NEAR(table[8], 0.390244, 1e-6);
    EXPECT_NEAR(table[14], 0.886878, 1e-6);
    for (int i = 2; i <= 14; ++i)
    {
        // Solved for i, this reads i = 15 / (1 + 14 * x * x), with x the distance as a fraction of
        // the range. Distance 1 lands on entry 1 and distance 0 on entry 15; entry 14 lies at
        // sqrt(1 / 196), about 0.0714.
        const double x = std::sqrt(double(15 - i) / (14.0 * i));
        EXPECT_NEAR(kLightFalloffSamples[i - 2], x, 1e-7) << i;
        // The attenuation function takes the squared distance, hence the sample times itself. The
        // comparison is exact because the table must come from these very samples.
        EXPECT_EQ(table[i], LightAttenuationNormalized(kLightFalloffSamples[i - 2] * kLightFalloffSamples[i - 2])) << i;
    }
}

TEST_F(GIUpdateTest, CollectsOnlyLitEnabledActiveSceneLights)
{
    // Only this light meets every condition. Each of the others fails exactly one, so a condition
    // dropped from the collection shows up as a count of two.
    Light& kept = MakeLight();
    Light& dark = MakeLight();
    dark.SetIntensity(0.0f);
    Light& disabled = MakeLight();
    disabled.SetEnabled(false);
    Light& inactive = MakeLight();
    inactive.GetGameObjectPtr()->SetActive(false);
    Light& asset = MakeLight();
    asset.SetIsPersistent(true);
    Light& baked = MakeLight();
    baked.GetWritableLightData().m_BakingOutput.lightmappingMask = kLightmappingAlreadyBaked;

    dynamic_array<Light*> lights(kMemTempAlloc);
    // A mask of 0 selects nothing, not even the light that qualifies under the realtime mask.
    EXPECT_EQ(CollectGILights(lights, 0), 0);
    EXPECT_TRUE(lights.empty());
    EXPECT_EQ(CollectGILights(lights, kGIRealtimeLightMask), 1);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0], &kept);
    // The light becomes an ordinary scene object again before TearDown destroys its GameObject.
    asset.SetIsPersistent(false);
}

TEST_F(GIUpdateTest, StateHashFollowsTheGIRelevantValues)
{
    Light& light = MakeLight(kLightDirectional);
    const Hash128 base = StateHash(light);
    EXPECT_EQ(StateHash(light), base);

    // Moving a directional light keeps it, rotating it does not.
    light.GetWritableLightData().m_LocalToWorld[12] = 5.0f;
    // Element 12 is the x translation. A directional light has no position that matters to GI, so
    // moving it must not make the kit drop and rebuild it.
    EXPECT_EQ(StateHash(light), base);
    EXPECT_EQ(ComputeGILightKey(light), ComputeGILightKey(light));

    const struct
    {
        const char* what;
        // Each change gets both the light's data and the graphics settings, because the
        // project-wide colour switches feed the hash as well. The colour temperature counts even
        // while the switch that applies it is off.
        std::function<void(LightRenderData&, GraphicsSettings&)> change;
        bool changes;
    } cases[] = {
        {"rotation", [](LightRenderData& d, GraphicsSettings&) { d.m_LocalToWorld[1] = 0.5f; }, true},
        {"element 1.0001 to 1.0003",
         [](LightRenderData& d, GraphicsSettings&) { d.m_LocalToWorld[0] = 1.0003f; }, false},
        {"element 1.0 to 1.001", [](LightRenderData& d, GraphicsSettings&) { d.m_LocalToWorld[0] = 1.001f; }, true},
        {"bounce", [](LightRenderData& d, GraphicsSettings&) { d.m_BounceIntensity = 2.0f; }, true},
        {"shadow type", [](LightRenderData& d, GraphicsSettings&) { d.m_Shadows.type = 2; }, true},
        {"colour temperature", [](LightRenderData& d, GraphicsSettings&) { d.m_ColorTemperature = 3000.0f; }, true},
        {"linear intensity", [](LightRenderData&, GraphicsSettings& g) { g.m_LightsUseLinearIntensity = true; }, true},
        {"colour temperature switch",
         [](LightRenderData&, GraphicsSettings& g) { g.m_LightsUseColorTemperature = true; }, true},
        {"intensity", [](LightRenderData& d, GraphicsSettings&) { d.m_Intensity = 3.0f; }, true},
    };
    for (const auto& c : cases)
    {
        LightRenderData& data = light.GetWritableLightData();
        data.m_LocalToWorld.SetIdentity();
        // Element 0 starts at 1.0001 in every case. Going to 1.0003 must keep the hash and going
        // to 1.001 must change it, so the matrix is hashed with reduced precision and tiny
        // transform jitter does not resend a light.
        data.m_LocalToWorld[0] = 1.0001f;
        const LightRenderData saved(data);
        const Hash128 before = StateHash(light);
        c.change(data, *m_Graphics);
        EXPECT_EQ(StateHash(light) != before, c.changes) << c.what;
        // Every field that a case can touch is put back by hand, together with both switches. A
        // new case that changes another field needs its own line here, or the check below fails.
        data.m_LocalToWorld = saved.m_LocalToWorld;
        data.m_BounceIntensity = saved.m_BounceIntensity;
        data.m_Shadows.type = saved.m_Shadows.type;
        data.m_ColorTemperature = saved.m_ColorTemperature;
        data.m_Intensity = saved.m_Intensity;
        m_Graphics->m_LightsUseLinearIntensity = false;
        m_Graphics->m_LightsUseColorTemperature = false;
        // Getting the first hash back shows that it depends on the present values only, and that
        // no case leaks into the next.
        EXPECT_EQ(StateHash(light), before) << c.what;
    }
}

TEST_F(GIUpdateTest, LookUpsAreByExactTypeWithoutLoading)
{
    // Both components share one GameObject and both ids are loaded, so only the type can decide
    // whether a look-up answers.
    Light& light = MakeLight(kLightPoint, "MeshRenderer");
    MeshRenderer* renderer =
        static_cast<MeshRenderer*>(light.GetGameObjectPtr()->QueryComponentByType(MeshRenderer::GetTypeStatic()));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(FindLightByID(light.GetInstanceID()), &light);
    // An id of the wrong type must give null. Otherwise the caller would use a renderer as a
    // light.
    EXPECT_EQ(FindLightByID(renderer->GetInstanceID()), nullptr);
    EXPECT_EQ(FindMeshRendererByID(renderer->GetInstanceID()), renderer);
    EXPECT_EQ(FindMeshRendererByID(light.GetInstanceID()), nullptr);
    EXPECT_EQ(FindMeshRendererByID(123456), nullptr) << "an id not loaded";
    EXPECT_EQ(FindLightByID(0), nullptr);
}

TEST_F(GIUpdateTest, FramesSendChangedLightsOnly)
{
    Light& point = MakeLight(kLightPoint);
    Light& spot = MakeLight(kLightSpot);
    MakeLight(kLightDirectional);
    Light& unbounced = MakeLight(kLightPoint);
    // With no bounce the light adds nothing to indirect lighting. It is still held in the set,
    // which the counts below rely on.
    unbounced.SetBounceIntensity(0.0f);
    Light& area = MakeLight(kLightArea);
    area.GetWritableLightData().m_BakingOutput.lightmappingMask = kLightmappingUnsetMask;
    EnlightenRuntimeManager& manager = Manager();
    Frame();
    // Area lights carry the baked mask: four lights are held, three sent.
    EXPECT_EQ(manager.GetLightSet().Size(), 4u);
    // Five lights were made. The area light is not held, which leaves four, and the one without
    // bounce is held but not sent, which leaves three.
    EXPECT_EQ(Enlighten::GetKitStatistics().m_LightsHeld, 3);
    const Enlighten::KitStatistics first = Enlighten::GetKitStatistics();
    EXPECT_EQ(first.m_LightsAddedByKind[Enlighten::kLightSpot], 1);
    // Two point lights exist, but only the one with bounce reaches the kit.
    EXPECT_EQ(first.m_LightsAddedByKind[Enlighten::kLightPoint], 1);
    EXPECT_EQ(first.m_LightsAddedByKind[Enlighten::kLightDirectional], 1);

    // Nothing changed: no light, property or albedo command.
    m_Seen = Enlighten::GetKitStatistics();
    manager.Update();
    EXPECT_EQ(Commands(Enlighten::kCommandLight), 0);
    EXPECT_EQ(Commands(Enlighten::kCommandRemoveLight), 0);
    EXPECT_EQ(Commands(Enlighten::kCommandWorkerProperties), 0);
    EXPECT_EQ(Commands(Enlighten::kCommandSystemGuid), 0);

    // A new intensity: the old key leaves and the new one comes the same frame.
    point.SetIntensity(2.0f);
    manager.Update();
    // The key is derived from the light's state, so a changed light is a new light to the kit: one
    // removal and one addition, with the number held unchanged.
    EXPECT_EQ(Commands(Enlighten::kCommandRemoveLight), 1);
    EXPECT_EQ(Commands(Enlighten::kCommandLight), 1);
    EXPECT_EQ(Enlighten::GetKitStatistics().m_LightsHeld, 3);

    // A non-finite value keeps the key held and never reaches the kit.
    spot.GetWritableLightData().m_Range = NAN;
    manager.Update();
    // The old key is removed as for any change, but no light follows it.
    EXPECT_EQ(Commands(Enlighten::kCommandRemoveLight), 1);
    EXPECT_EQ(Commands(Enlighten::kCommandLight), 0);
    manager.Update();
    // The second frame shows why the key stays in the set: it matches the light's state, so the
    // same bad value is neither removed nor tried again each frame.
    EXPECT_EQ(Commands(Enlighten::kCommandRemoveLight), 0);
    EXPECT_EQ(manager.GetLightSet().Size(), 4u);

    // Realtime lightmaps off: the frame is skipped, the set kept.
    m_Settings->GetGISettings().m_EnableRealtimeLightmaps = false;
    const uint64_t frames = manager.GetFrameCounter();
    point.SetIntensity(3.0f);
    manager.Update();
    // The frame counter counts only frames that did their work, so it shows directly whether an
    // update was skipped.
    EXPECT_EQ(manager.GetFrameCounter(), frames);
    EXPECT_EQ(Commands(Enlighten::kCommandRemoveLight), 0);
    EXPECT_EQ(manager.GetLightSet().Size(), 4u);
    m_Settings->GetGISettings().m_EnableRealtimeLightmaps = true;
    manager.Update();
    EXPECT_EQ(manager.GetFrameCounter(), frames + 1);
    // The intensity changed while realtime lightmaps were off. Since the set still held the old
    // key, the first frame afterwards finds the difference and sends the point light once; the
    // spot light is not retried.
    EXPECT_EQ(Commands(Enlighten::kCommandLight), 1);
}

TEST_F(GIUpdateTest, LightRecordsCarryTheGIColour)
{
    Light& light = MakeLight(kLightPoint);
    light.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    light.SetIntensity(2.0f);
    light.SetBounceIntensity(1.5f);
    EnlightenRuntimeManager& manager = Manager();
    const LightRenderData& data = light.GetLightData();
    const Geo::v128 gamma = GetGILightColour(data);
    // Intensity 2 times bounce 1.5 gives the factor 3. Red and green are converted from gamma to
    // linear first, blue is 1 and stays 1, and alpha 0.5 is only scaled, to 1.5.
    EXPECT_FLOAT_EQ(gamma.x, GammaToLinearSpace(0.5f) * 3.0f);
    EXPECT_FLOAT_EQ(gamma.y, GammaToLinearSpace(0.25f) * 3.0f);
    EXPECT_FLOAT_EQ(gamma.z, 3.0f);
    EXPECT_FLOAT_EQ(gamma.w, 1.5f) << "alpha is not converted";
    m_Graphics->m_LightsUseLinearIntensity = true;
    const Geo::v128 linear = GetGILightColour(data);
    // With linear intensity on, the light's final colour is used and only the bounce of 1.5 is
    // applied to it.
    EXPECT_FLOAT_EQ(linear.x, data.m_FinalColor.r * 1.5f);
    EXPECT_FLOAT_EQ(linear.w, data.m_FinalColor.a * 1.5f);
    ASSERT_TRUE(manager.SendLightToKit(Hash128(7, 7), data, manager.GetUpdateManager()));
    // Zero bounce and the area type never reach the kit.
    LightRenderData odd(data);
    odd.m_BounceIntensity = 0.0f;
    EXPECT_FALSE(manager.SendLightToKit(Hash128(8, 8), odd, manager.GetUpdateManager()));
    // The bounce is restored so that the area type alone is the reason for the next refusal.
    odd.m_BounceIntensity = 1.0f;
    odd.m_Type = kLightArea;
    EXPECT_FALSE(manager.SendLightToKit(Hash128(8, 8), odd, manager.GetUpdateManager()));
    EXPECT_FALSE(manager.SendLightToKit(Hash128(8, 8), data, nullptr));
    EXPECT_EQ(manager.GetLightFalloffTable(), manager.GetLightFalloffTable());
}

namespace
{
// These counters are file-wide because the callbacks are plain functions without an argument for
// context. They keep their values between tests, so each test that counts resets them or compares
// with an earlier value.
int s_ProbesChanged = 0;
int s_Rendered = 0;
int32_t s_RenderedWidth = 0;
void CountProbesChanged()
{
    ++s_ProbesChanged;
}

// Counts output changes only. Data changes are ignored, so loading the scene data cannot disturb
// the counts.
class CountingListener : public GIOutputListener
{
public:
    void OnGIDataChanged() override {}
    void OnGIOutputChanged() override { ++m_Calls; }
    int m_Calls = 0;
};

// A meta pass that fills the albedo image grey and the emission image black.
std::vector<MetaPassRendererEntry> s_Renderers;
bool GreyImages(const Hash128&, const dynamic_array<MetaPassRendererEntry>& renderers, int32_t width, int32_t height,
                bool emission, uint8_t* pixels)
{
    // Each call replaces the list, so after an update it holds the renderers of the last image
    // rendered.
    s_Renderers.assign(renderers.begin(), renderers.end());
    ++s_Rendered;
    s_RenderedWidth = width;
    // Four bytes per texel. Every byte gets the same value, so the image can be scaled to another
    // size without changing what the test expects.
    std::memset(pixels, emission ? 0 : 128, size_t(width) * size_t(height) * 4);
    return true;
}
} // namespace

TEST_F(GIUpdateTest, FramesBuildMaterialsSolveAndUploadOutput)
{
    const Hash128 system = AddSystem(1);
    Place(0, 0, 0);
    AddAtlas(64, 0);
    const Hash128 probeSet = AddProbeSet(2);
    MakeLightProbes(3, {{probeSet, 0, 3}});
    // Made directly rather than through Manager(), because here the system, atlas and probe set
    // come from the folder written by the fixture.
    m_Manager = new EnlightenRuntimeManager();
    EnlightenRuntimeManager& manager = *m_Manager;
    manager.LoadSceneGIData(CoreString(kFolder));
    ASSERT_TRUE(manager.HasSystem(system));
    CountingListener listener;
    SetGIOutputListener(&listener);
    s_ProbesChanged = 0;
    GetGlobalCallbacks().lightProbesChanged.Register(&CountProbesChanged);

    // Without a meta pass the material queue drops the system silently.
    LogCapture logs;
    manager.UpdateAllGIMaterials();
    ASSERT_EQ(manager.GetMaterialQueue().size(), 1u);
    manager.Update();
    EXPECT_TRUE(manager.GetMaterialQueue().empty());
    EXPECT_EQ(manager.GetAlbedoUpdateCounter(), 0);
    EXPECT_TRUE(logs.Get().empty());
    // A frame is skipped while the kit is busy, so pending work is finished before the next update
    // is checked.
    manager.GetUpdateManager()->Flush();

    // With one: both images are rendered, the albedo input goes out once.
    s_Rendered = 0;
    manager.SetMaterialImageRenderer(&GreyImages);
    manager.UpdateAllGIMaterials();
    // Statistics and counters already moved during the load and the first frame. The baselines
    // taken here let the checks below look at this one update.
    const int64_t inputs = Enlighten::GetKitStatistics().m_AlbedoInputs;
    manager.SetSynchronousMode(true);
    const int outputsBefore = manager.GetOutputUpdateCounter();
    const int listenedBefore = listener.m_Calls;
    manager.Update();
    manager.GetUpdateManager()->Flush();
    // One call for the albedo image and one for the emission image of the single system.
    EXPECT_EQ(s_Rendered, 2);
    EXPECT_EQ(s_RenderedWidth, 128) << "twice the system's 64 texels";
    const RadiosityData& images = manager.GetDataCache().m_SystemData.begin()->second;
    // 64 * 32 * 4 - 1 is 8191, the last byte of a 64 x 32 image. The image was rendered 128 wide,
    // and its uniform grey of 128 survives the reduction.
    EXPECT_EQ(static_cast<const uint8_t*>(images.m_AlbedoTextureData)[64 * 32 * 4 - 1], 128);
    EXPECT_EQ(manager.GetAlbedoUpdateCounter(), 1);
    EXPECT_TRUE(manager.GetAlbedoUpdateQueue().empty());
    EXPECT_EQ(Enlighten::GetKitStatistics().m_AlbedoInputs, inputs + 1);
    // Synchronous: solved until nothing is pending; the written slots were
    // uploaded once and the listener told once.
    Enlighten::CpuSystem* kitSystem = manager.GetKitSystem(system);
    ASSERT_NE(kitSystem, nullptr);
    EXPECT_EQ(kitSystem->GetPendingUpdateCount(), 0);
    EXPECT_GE(kitSystem->GetSolveCount(), 1);
    EXPECT_EQ(manager.GetOutputUpdateCounter(), outputsBefore + 1);
    EXPECT_EQ(listener.m_Calls, listenedBefore + 1);
    const GIAtlasRecord& record = *manager.GetAtlasMap().begin()->second;
    // A cleared flag means that the slot's new contents went to its texture; one left set would be
    // uploaded again.
    for (int32_t slot = 0; slot < GIAtlasRecord::kSlotCount; ++slot)
        EXPECT_EQ(record.m_Dirty[slot], 0) << slot;
    EXPECT_GE(s_ProbesChanged, 1) << "the probe set wrote output";

    // Not synchronous: one solve call per frame; the listener hears of each
    // frame whose output moved and of no other.
    manager.SetSynchronousMode(false);
    for (int frame = 0; frame < 3; ++frame)
    {
        const uint64_t frames = manager.GetFrameCounter();
        const int outputs = manager.GetOutputUpdateCounter();
        const int probes = s_ProbesChanged;
        const int calls = listener.m_Calls;
        // The flush lets the previous frame's solve finish, since a busy kit would skip this
        // update and the frame counter would not advance.
        manager.GetUpdateManager()->Flush();
        manager.Update();
        EXPECT_EQ(manager.GetFrameCounter(), frames + 1) << frame;
        // Either an atlas upload or a probe change counts as moved output. When both happen in one
        // frame, the listener still hears of it only once.
        const bool moved = manager.GetOutputUpdateCounter() != outputs || s_ProbesChanged != probes;
        EXPECT_EQ(listener.m_Calls, calls + (moved ? 1 : 0)) << frame;
    }
    manager.GetUpdateManager()->Flush();
    GetGlobalCallbacks().lightProbesChanged.Unregister(&CountProbesChanged);
    // The listener lives on this function's stack, so it must be taken out before the function
    // returns.
    SetGIOutputListener(nullptr);
}

TEST_F(GIUpdateTest, TerrainRectanglesQueueTheirChunkSystems)
{
    // A 3 x 2 chunked terrain (systems 1..6) after one other system; its
    // renderer entry names the terrain by id 900.
    EnlightenSceneMapping& mapping = m_Settings->GetSceneMapping();
    // System 0 is unrelated to the terrain, so the chunk in column x and row y is system 1 + y * 3
    // + x. The first word of each hash is 100 plus that index, which makes the queue readable.
    for (uint8_t n = 0; n < 7; ++n)
    {
        EnlightenSystemInformation info;
        info.inputSystemHash = Hash128(100 + n, 1);
        info.rendererIndex = 0;
        mapping.GetSystems().push_back(info);
    }
    EnlightenRendererInformation renderer;
    renderer.renderer = PPtr<Object>::FromInstanceID(900);
    renderer.systemId = 1;
    mapping.GetRenderers().push_back(renderer);
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 1;
    chunks.numChunksInX = 3;
    chunks.numChunksInY = 2;
    mapping.GetTerrainChunks().push_back(chunks);
    // The lists were edited directly, so the look-up by renderer id has to be rebuilt before id
    // 900 can be found.
    mapping.RebuildLookup();
    EnlightenRuntimeManager& manager = Manager();

    const struct
    {
        // Offset and size as fractions of the terrain. For (0.5, 0.6, 0.1, 0.1), columns run from
        // 1.5 to 1.8 and rows from 1.2 to 1.4, so only column 1 of row 1 is touched: system 1 + 3
        // + 1 = 5, hash 105. Parts outside the terrain are cut off, and a zero width or a NaN
        // selects nothing.
        Vector4f rectangle;
        std::vector<uint64_t> systems;
    } cases[] = {
        {Vector4f(0, 0, 1, 1), {101, 102, 103, 104, 105, 106}},
        {Vector4f(1.0f / 3.0f, 0, 0, 1), {}},
        {Vector4f(0.5f, 0.6f, 0.1f, 0.1f), {105}},
        {Vector4f(-5, 0, 100, 0.25f), {101, 102, 103}},
        {Vector4f(NAN, 0, 1, 1), {}},
    };
    for (const auto& c : cases)
    {
        // A frame empties the material queue, so each case sees only what its own rectangle adds.
        Frame();
        ASSERT_TRUE(manager.GetMaterialQueue().empty());
        // True means that the id is a known terrain, not that something was queued: the empty
        // rectangles return true as well.
        EXPECT_TRUE(manager.UpdateGIMaterialsForTerrain(900, c.rectangle));
        std::vector<uint64_t> queued;
        for (const Hash128& guid : manager.GetMaterialQueue())
            queued.push_back(guid.hashData.u64[0]);
        // Sorted because only the set of queued systems matters here, not their order.
        std::sort(queued.begin(), queued.end());
        EXPECT_EQ(queued, c.systems) << c.rectangle.x << " " << c.rectangle.z;
    }
    // Chunks past the end of the system list are skipped.
    mapping.GetTerrainChunks()[0].numChunksInY = 4;
    Frame();
    EXPECT_TRUE(manager.UpdateGIMaterialsForTerrain(900, Vector4f(0, 0, 1, 1)));
    // Four rows of three would be systems 1 to 12, but the list ends at 6.
    EXPECT_EQ(manager.GetMaterialQueue().size(), 6u);
    // Not a terrain: the renderer's own system, or false when unknown.
    EXPECT_FALSE(manager.UpdateGIMaterialsForTerrain(901, Vector4f(0, 0, 1, 1)));
    EXPECT_FALSE(manager.UpdateGIMaterialsForRenderer(901));
    EXPECT_TRUE(manager.UpdateGIMaterialsForRenderer(900));
    manager.Update();
}

TEST_F(GIUpdateTest, ScriptInputsAndOutputReadiness)
{
    const Hash128 system = AddSystem(1);
    Place(0, 0, 0);
    AddAtlas(64, 0);
    m_Manager = new EnlightenRuntimeManager();
    EnlightenRuntimeManager& manager = *m_Manager;
    manager.LoadSceneGIData(CoreString(kFolder));
    ASSERT_TRUE(manager.HasSystem(system));
    manager.GetUpdateManager()->Flush();
    EXPECT_FALSE(manager.IsOutputReady()) << "nothing written yet";
    manager.SetMaterialImageRenderer(&GreyImages);
    manager.SetSynchronousMode(true);
    manager.Update();
    manager.GetUpdateManager()->Flush();
    // Output is ready only after a solve has written something; loading the system is not enough.
    EXPECT_TRUE(manager.IsOutputReady());

    // An unknown renderer's emission queues nothing.
    Light& light = MakeLight(kLightPoint, "MeshRenderer");
    Object* renderer = light.GetGameObjectPtr()->QueryComponentByType(MeshRenderer::GetTypeStatic());
    EXPECT_FALSE(manager.SetEmissive(renderer, ColorRGBAf(1, 1, 1, 1)));
    EXPECT_FALSE(manager.SetEmissive(nullptr, ColorRGBAf(1, 1, 1, 1)));
    EXPECT_TRUE(manager.GetAlbedoUpdateQueue().empty());
    // A known one queues its system for an albedo update.
    EnlightenRendererInformation info;
    info.renderer = PPtr<Object>::FromInstanceID(renderer->GetInstanceID());
    info.systemId = 0;
    info.instanceHash = Hash128(0xe1, 0xe2);
    m_Settings->GetSceneMapping().GetRenderers().push_back(info);
    m_Settings->GetSceneMapping().RebuildLookup();
    EXPECT_TRUE(manager.SetEmissive(renderer, ColorRGBAf(0.5f, 0.5f, 0.5f, 1)));
    ASSERT_EQ(manager.GetAlbedoUpdateQueue().size(), 1u);
    EXPECT_EQ(manager.GetAlbedoUpdateQueue()[0], system);
    manager.Update();
    manager.GetUpdateManager()->Flush();
    // One update from the synchronous frame above and one from the emissive change.
    EXPECT_EQ(manager.GetAlbedoUpdateCounter(), 2);
    EXPECT_TRUE(manager.GetAlbedoUpdateQueue().empty());
    // The system's renderer list reaches the meta pass (a gone one does not).
    m_Settings->GetSceneMapping().GetSystems()[0].rendererSize = 2;
    // This id belongs to no loaded object. The entry is inside the system's range of two
    // renderers, so it is the meta pass list that has to leave it out.
    info.renderer = PPtr<Object>::FromInstanceID(424242);
    info.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0);
    m_Settings->GetSceneMapping().GetRenderers().push_back(info);
    m_Settings->GetSceneMapping().GetRenderers()[0].dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f, 0);
    m_Settings->GetSceneMapping().RebuildLookup();
    manager.UpdateAllGIMaterials();
    manager.Update();
    manager.GetUpdateManager()->Flush();
    ASSERT_EQ(s_Renderers.size(), 1u);
    EXPECT_EQ(s_Renderers[0].m_Renderer, renderer);
    EXPECT_EQ(s_Renderers[0].m_LightmapST.z, 0.25f);
    EXPECT_EQ(s_Renderers[0].m_SecondST.x, 1.0f);

    // The input textures go and the next material build makes them again.
    RadiosityData& data = manager.GetDataCache().m_SystemData.begin()->second;
    ASSERT_NE(data.m_AlbedoBuffer, nullptr);
    // The reference to the cache entry stays good throughout: the reset drops the entry's buffers
    // and keeps the entry itself.
    manager.ResetRuntimeInputTextures();
    EXPECT_EQ(data.m_AlbedoBuffer, nullptr);
    EXPECT_EQ(data.m_AlbedoTextureData, nullptr);
    manager.UpdateAllGIMaterials();
    manager.Update();
    manager.GetUpdateManager()->Flush();
    EXPECT_NE(data.m_AlbedoBuffer, nullptr);
    // The third update came from the material build with two renderer entries, the fourth from the
    // build after the reset.
    EXPECT_EQ(manager.GetAlbedoUpdateCounter(), 4);

    // A mapping entry whose kit GUID the manager does not know: the albedo
    // update fails with the message and the system stays registered.
    EnlightenSystemInformation stray;
    stray.inputSystemHash = Hash128(77, 77);
    stray.radiositySystemHash = system;
    m_Settings->GetSceneMapping().GetSystems().push_back(stray);
    // The renderer now points at the second entry of the system list, the one just added.
    m_Settings->GetSceneMapping().GetRenderers()[0].systemId = 1;
    EXPECT_TRUE(manager.SetEmissive(renderer, ColorRGBAf(1, 0, 0, 1)));
    LogCapture logs;
    manager.Update();
    manager.GetUpdateManager()->Flush();
    EXPECT_EQ(logs.Count("Failed to issue albedo update."), 1);
    EXPECT_TRUE(manager.HasSystem(system));
    // The counter goes from 4 to 5 although the update failed, so it counts updates handled, not
    // inputs that reached the kit.
    EXPECT_EQ(manager.GetAlbedoUpdateCounter(), 5);

    manager.MarkEnvironmentDirty();
    // Marking the environment dirty replaces the remembered hash with one that has all 128 bits
    // set.
    EXPECT_EQ(manager.GetEnvironmentState().m_LastHash, Hash128(~uint64_t(0), ~uint64_t(0)));
}

namespace
{
// Atomic because the test thread writes it while the kit's worker reads it.
std::atomic<bool> s_Release{false};
void HoldWorker(Enlighten::UpdateManagerWorker*, void*)
{
    while (!s_Release.load())
        std::this_thread::yield();
}
} // namespace

TEST_F(GIUpdateTest, ABusyKitSkipsTheFrame)
{
    EnlightenRuntimeManager& manager = Manager();
    Enlighten::IUpdateManager* kit = manager.GetUpdateManager();
    // HoldWorker returns only when this test sets s_Release. Run on the calling thread, it would
    // spin for ever, so a real worker is needed.
    if (!kit->HasWorker())
        GTEST_SKIP() << "the kit runs without a worker";
    // The worker is held by a command; the step queued behind it keeps the
    // kit busy until it is let go.
    s_Release = false;
    kit->EnqueueCommand(GICallbackCommand(&HoldWorker, nullptr, 0));
    kit->Update();
    ASSERT_TRUE(kit->IsBusy());
    // The light and the queued materials give the skipped frame something to pick up. The set
    // staying empty shows that nothing was collected.
    MakeLight(kLightPoint);
    manager.UpdateAllGIMaterials();
    const uint64_t frames = manager.GetFrameCounter();
    manager.Update();
    EXPECT_EQ(manager.GetFrameCounter(), frames);
    EXPECT_EQ(manager.GetLightSet().Size(), 0u);
    // The release must come before the flush, which waits for the held worker and would otherwise
    // never return.
    s_Release = true;
    kit->Flush();
    manager.Update();
    EXPECT_EQ(manager.GetFrameCounter(), frames + 1);
    // The light made during the busy frame was not lost; the next frame that runs collects it.
    EXPECT_EQ(manager.GetLightSet().Size(), 1u);
}
