// The visible-light search through a camera's culling: the main light and
// the list order (directional, spot, point, off-screen spot, off-screen
// point), the off-screen fade, a spot beyond the far plane, the camera's
// culling mask, the references the entries hold, extra lights from the
// callbacks, and the sun rule.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Support/EngineFixture.h"

namespace
{
// Culls real cameras against real lights on a fixed-size screen with a null graphics device, then
// checks the resulting entries. The fixture's Make helpers build the objects and record them for
// teardown. A test culls into a CullResults, calls SyncJobs, and only then reads visibleLights.
// Lights are recognised by the address of their shared data record, so the same comparison covers
// order, selection and record identity. The callback for extra lights gets only untyped pointers,
// so it exchanges data with its test through static members.
void ScreenSize(int32_t& width, int32_t& height)
{
    // The 2 to 1 ratio enters the expected numbers: at depth 10 the view's half height is 10 tan
    // 30, so its half width is 20 tan 30.
    width = 400;
    height = 200;
}

class LightCullingJobTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The job system starts before the base fixture and is shut down after it, so it covers
        // the whole life of the engine objects.
        CreateJobSystem("Light Culling Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        // Kept so that TearDown can give the thread back the device it had before.
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(m_Screen);
    }
    void TearDown() override
    {
        // The objects go first, while the test's device, screen hooks and job system are still in
        // place.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        // Default-constructed hooks take the place of the ones that report the 400 by 200 screen.
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }

    GameObject& Make(const char* name, const char* component, const Vector3f& position)
    {
        // The class list ends with a null pointer.
        const char* classes[] = {component, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        // TearDown destroys what is recorded here, so callers hold plain references and must not
        // destroy the object themselves.
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    Camera& MakeCamera()
    {
        GameObject& gameObject = Make("Camera", "Camera", Vector3f(0, 0, 0));
        return *static_cast<Camera*>(gameObject.QueryComponentByType(Camera::GetTypeStatic()));
    }
    // The defaults show up in later checks: range 2 is the bounds extent of the on-screen point,
    // and intensity 1 its luminance.
    Light& MakeLight(int32_t type, const Vector3f& position, float range = 2.0f, float intensity = 1.0f)
    {
        GameObject& gameObject = Make("Light", "Light", position);
        Light& light = *static_cast<Light*>(gameObject.QueryComponentByType(Light::GetTypeStatic()));
        light.SetType(type);
        light.SetRange(range);
        light.SetIntensity(intensity);
        return light;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    ShellScreenHooks m_Screen;
    std::vector<GameObject*> m_Roots;
};

// Keeps the entry order and takes no references, so the pointers are for comparing while the
// lights or the results still hold the records.
std::vector<const LightRenderData*> EntryLights(const VisibleLights& lights)
{
    std::vector<const LightRenderData*> data;
    for (const VisibleLightEntry& entry : lights.entries)
        data.push_back(entry.lightData);
    return data;
}

// The test sets the record and zeroes the count before it registers the callback. The pointer is
// borrowed from a light that must stay alive meanwhile.
struct ExtraLightRecord
{
    static inline LightRenderData* data = nullptr;
    static inline int calls = 0;
};

void AddExtraLight(void*, void*, void* passValues)
{
    LightCullingPassValues& values = *static_cast<LightCullingPassValues*>(passValues);
    // Counted before the type check, so the call for spot lights is seen too.
    ++ExtraLightRecord::calls;
    // The callback runs once per light type; without this return the light would be added to the
    // spot pass as well.
    if (values.lightType != kLightPoint)
        return;
    VisibleLightEntry entry;
    // The entry needs a reference of its own, because the results give one back for it when they
    // go.
    entry.lightData = AcquireLightRenderData(ExtraLightRecord::data);
    entry.lightType = kLightPoint;
    entry.onScreen = 1;
    values.extra->point.push_back(entry);
    // The counter has to grow with the list, or the pass would report fewer lights than it holds.
    ++*values.counter;
}
} // namespace

TEST_F(LightCullingJobTest, EntriesComeInTypeOrderWithTheMainLightFirst)
{
    Camera& camera = MakeCamera();
    // Lights are created out of type order on purpose, so the expected list can't simply mirror
    // creation order.
    Light& pointFar = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    Light& dimSun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f);
    // At z -1.2 with range 1 the sphere spans -2.2 to -0.2, wholly behind the camera at the
    // origin.
    Light& offPoint = MakeLight(kLightPoint, Vector3f(0, 0, 0.3f - 1.5f), 1.0f);
    // Intensity 8 equals the shadowed sun's 0.5 x 16, so the render mode is what has to keep this
    // light from the first place.
    Light& unimportant = MakeLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 8.0f);
    unimportant.GetWritableLightData().m_RenderMode = kLightRenderModeNotImportant;
    Light& shadowedSun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 0.5f);
    shadowedSun.SetShadows(1);
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, 5));
    // With range 2 at z -50 it is far out of reach and must give no entry at all.
    Light& gone = MakeLight(kLightPoint, Vector3f(0, 0, -50));
    // 1.5 beyond the right plane only (half width 20 tan 30 at depth 10,
    // the plane's normal at cos(atan(2 tan 30)) to the x axis).
    const float halfWidth = 20.0f * std::tan(3.14159265f / 6.0f);
    // The ratio is 1.1547, so the cosine is about 0.6547. Moving 1.5 / 0.6547, about 2.29, along x
    // puts the centre exactly 1.5 from the slanted plane.
    const float cosine = 1.0f / std::sqrt(1.0f + (halfWidth / 10.0f) * (halfWidth / 10.0f));
    Light& sidePoint = MakeLight(kLightPoint, Vector3f(halfWidth + 1.5f / cosine, 0, 10), 1.0f);

    CullResults results;
    camera.Cull(results);
    // Culling runs in jobs; the entries and counts may be read only after this call.
    results.SyncJobs();
    const VisibleLights& lights = results.visibleLights;
    // 0.5 x 16 with shadows beats 1 without; render mode 2 never wins.
    EXPECT_TRUE(lights.hasMainLight);
    // The shadowed sun moves to the front although it was created last of the three; the other two
    // directionals keep their creation order.
    EXPECT_EQ(EntryLights(lights),
              (std::vector<const LightRenderData*>{
                  &shadowedSun.GetLightData(), &dimSun.GetLightData(), &unimportant.GetLightData(),
                  &spot.GetLightData(), &pointFar.GetLightData(), &sidePoint.GetLightData(),
                  &offPoint.GetLightData()}));
    (void)gone;
    EXPECT_EQ(lights.directionalCount, 3);
    EXPECT_TRUE(lights.anyDirectionalShadows);
    EXPECT_EQ(lights.spotCount, 1);
    EXPECT_EQ(lights.pointCount, 1);
    EXPECT_EQ(lights.offScreenSpotCount, 0);
    EXPECT_EQ(lights.offScreenPointCount, 2);
    // Stops the test before the fixed indices below could run past the end. The counts add up to
    // the same size: 3 + 1 + 1 + 0 + 2.
    ASSERT_EQ(lights.entries.size(), 7u);

    const VisibleLightEntry& sun = lights.entries[0];
    EXPECT_EQ(sun.lightType, kLightDirectional);
    EXPECT_EQ(sun.onScreen, 1);
    EXPECT_EQ(sun.screenRects[0].z, 1.0f);
    // A directional light has no position that limits it, so its bounds are infinite.
    EXPECT_TRUE(std::isinf(sun.bounds.m_Extent.x));

    const VisibleLightEntry& point = lights.entries[4];
    EXPECT_EQ(point.onScreen, 1);
    EXPECT_EQ(point.fade, 1.0f);
    EXPECT_GT(point.screenRects[0].z, 0.0f);
    EXPECT_LT(point.screenRects[0].z, 1.0f);
    // The light sits on the view axis, so left edge plus half the width is the middle of a screen
    // measured from 0 to 1.
    EXPECT_NEAR(point.screenRects[0].x + point.screenRects[0].z * 0.5f, 0.5f, 1e-4f) << "centred";
    EXPECT_EQ(point.bounds.m_Extent.x, 2.0f);
    EXPECT_FLOAT_EQ(point.luminance, 1.0f);

    // 1.5 outside a plane with radius 1: fade 1 - (1.5 - 1) / 1.
    const VisibleLightEntry& off = lights.entries[5];
    EXPECT_EQ(off.onScreen, 0);
    EXPECT_EQ(off.offScreen, 1);
    EXPECT_NEAR(off.fade, 0.5f, 1e-3f);
    EXPECT_EQ(off.screenRects[0].z, 0.0f);
    // Behind the camera within its radius of the planes: no rectangle on any
    // eye, so off-screen with fade 1 after the culled ones.
    EXPECT_EQ(lights.entries[6].offScreen, 1);
    EXPECT_EQ(lights.entries[6].fade, 1.0f);

    const VisibleLightEntry& cone = lights.entries[3];
    EXPECT_EQ(cone.lightType, kLightSpot);
    EXPECT_EQ(cone.intersectsNearPlane, 0);
    EXPECT_NEAR(cone.bounds.m_Center.z, 6.0f, 1e-4f) << "the box around the cone from 5 to 7";
    // The light itself holds the other reference.
    EXPECT_EQ(spot.GetLightData().m_RefCount.load(), 2) << "the entry holds a reference";
}

TEST_F(LightCullingJobTest, ReferencesOutliveSettersAndEndWithTheResults)
{
    Camera& camera = MakeCamera();
    Light& light = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    // Borrowed without a reference, so it is used only inside the block where the results keep the
    // record alive.
    LightRenderData* culled = nullptr;
    {
        CullResults results;
        camera.Cull(results);
        results.SyncJobs();
        ASSERT_EQ(results.visibleLights.entries.size(), 1u);
        culled = results.visibleLights.entries[0].lightData;
        // The record is shared with the entry at this point, so the setter must give the light a
        // new record instead of writing into the old one.
        light.SetIntensity(5.0f);
        EXPECT_NE(light.GetSharedLightData(), culled);
        EXPECT_EQ(culled->m_Intensity, 1.0f) << "the culling result keeps its values";
        EXPECT_EQ(culled->m_RefCount.load(), 1) << "only the entry holds the old record";
    }
    // The new record was never part of a culling, so the light is its only holder.
    EXPECT_EQ(light.GetSharedLightData()->m_RefCount.load(), 1);
}

TEST_F(LightCullingJobTest, FarSpotsMasksAndExtraLights)
{
    Camera& camera = MakeCamera();
    // The cone starts at 1005 and points away, but a sphere of range 10 around its tip reaches
    // back to 995. The light therefore stays in the list while nothing of it is on screen.
    Light& beyond = MakeLight(kLightSpot, Vector3f(0, 0, 1005), 10.0f);
    Light& masked = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    // 0x2 shares no bit with the camera's 0x1, so this light and the masked point below drop out.
    masked.GetWritableLightData().m_CullingMask = BitField(0x2);
    Light& maskedPoint = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    maskedPoint.GetWritableLightData().m_CullingMask = BitField(0x2);
    camera.GetSettings().cullingMask = BitField(0x1);
    // Far behind the camera, so normal culling leaves it out and its entry can come only from the
    // callback.
    Light& extraSource = MakeLight(kLightPoint, Vector3f(0, 0, -500));
    ExtraLightRecord::data = extraSource.GetSharedLightData();
    ExtraLightRecord::calls = 0;
    GetGlobalCallbacks().addVisibleLights.Register(&AddExtraLight);

    {
        CullResults results;
        camera.Cull(results);
        results.SyncJobs();
        const VisibleLights& lights = results.visibleLights;
        EXPECT_FALSE(lights.hasMainLight) << "the masked directional light is gone";
        EXPECT_EQ(EntryLights(lights), (std::vector<const LightRenderData*>{&beyond.GetLightData(),
                                                                            &extraSource.GetLightData()}));
        EXPECT_EQ(ExtraLightRecord::calls, 2) << "once for spot lights, once for point lights";
        EXPECT_EQ(lights.spotCount, 1);
        EXPECT_EQ(lights.pointCount, 1) << "extra entries count with the on-screen ones";
        ASSERT_EQ(lights.entries.size(), 2u);
        EXPECT_EQ(lights.entries[0].onScreen, 0) << "every cone point lies beyond the far plane";
        EXPECT_EQ(lights.entries[0].screenRects[0].z, 0.0f);
        EXPECT_EQ(lights.entries[0].intersectsFarPlane, 1);
        EXPECT_EQ(extraSource.GetLightData().m_RefCount.load(), 2);
    }
    // A callback left registered would go on adding its light to later cullings.
    GetGlobalCallbacks().addVisibleLights.Unregister(&AddExtraLight);
    // The results ended with the block above and returned the reference the callback had acquired.
    EXPECT_EQ(extraSource.GetLightData().m_RefCount.load(), 1);
}

TEST_F(LightCullingJobTest, TheSunIsTheChosenLightElseTheBrightestDirectional)
{
    // Without any light and without a choice there is no sun.
    EXPECT_EQ(ResolveSunLight(nullptr), nullptr);
    Light& baked = MakeLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 2.0f);
    baked.SetAlreadyLightmapped(true);
    Light& first = MakeLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f);
    Light& tie = MakeLight(kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f);
    // The strongest light of all, but a point light, so it must not be picked.
    MakeLight(kLightPoint, Vector3f(0, 0, 0), 1.0f, 50.0f);
    EXPECT_EQ(ResolveSunLight(nullptr), &baked) << "baked lights count for the sun";
    EXPECT_EQ(FindMainDirectionalLight(true), &first) << "realtime only; ties keep the earlier";
    // An explicit choice wins even though the baked light is twice as bright.
    EXPECT_EQ(ResolveSunLight(&tie), &tie);
}
