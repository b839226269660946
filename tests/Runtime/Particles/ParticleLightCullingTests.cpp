#include <gtest/gtest.h>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGameObjectFixture.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
class ParticleLightCulling : public ParticleGameObjectFixture
{
protected:
    // A Light of `type` and range 1 in a game object of its own.
    Light& MakeLight(int32_t type)
    {
        const char* names[] = {"Light", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Template"), names);
        m_Roots.push_back(gameObject);
        Light& light = *static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
        light.SetType(type);
        light.SetRange(1.0f);
        return light;
    }

    // Four lit particles at x = 0, 1, 2, 3 of a world-space system.
    static void Light4(ParticleSystem& system, const Light& light)
    {
        system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
        LightsModule& lights = system.GetModules().lights;
        lights.enabled = true;
        lights.light = light.GetInstanceID();
        ParticleArrays& particles = system.GetParticles();
        particles.SetCount(4);
        particles.lightData.resize_with_value(4, 1.0f);
        particles.hasLightData = true;
        for (uint32_t i = 0; i < 4; ++i)
        {
            particles.position.x[i] = float(i);
            particles.position.y[i] = particles.position.z[i] = 0.0f;
            particles.startSize.x[i] = 1.0f;
            particles.startColor[i] = 0xFFFFFFFFu;
            particles.invStartLifetime[i] = 1.0f;
            particles.agePercent[i] = 10.0f;
        }
        lights.PrepareFrame();
        lights.Update(system.main, system.state, particles, system);
    }

    static ParticleSystemRenderer& RendererOf(ParticleSystem& system)
    {
        return *static_cast<ParticleSystemRenderer*>(
            system.GetGameObjectPtr()->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()));
    }
};
} // namespace

// The callback that the light culling raises twice per culling: a visible
// particle renderer's system hands its instances to the pass of its
// template's type.
TEST_F(ParticleLightCulling, VisibleRenderersHandTheirInstancesToThePassOfTheirType)
{
    Light& point = MakeLight(kLightPoint);
    ParticleSystem& shown = Spawn("Shown");
    ParticleSystem& hidden = Spawn("Hidden");
    Light4(shown, point);
    Light4(hidden, point);
    // The template's record is held with one more reference.
    EXPECT_EQ(point.GetSharedLightData()->m_RefCount.load(), 3);
    ASSERT_EQ(shown.GetModules().lights.GetInstances().size(), 4u);

    LightCullingJobData* data = CreateLightCullingJobData();
    data->header.cullingMask = 0xFFFFFFFFu;
    data->header.cullingPlaneCount = 0;
    CullResults results;
    results.visibleByType[kRendererTypeParticleSystem].push_back(
        static_cast<RenderableBase*>(&RendererOf(shown)));
    int32_t counters[2] = {};
    LightCullingPassValues spots{&data->extra, &counters[0], kLightSpot};
    LightCullingPassValues points{&data->extra, &counters[1], kLightPoint};
    ParticleSystem::CullLights(data, &results, &spots);
    ParticleSystem::CullLights(data, &results, &points);
    EXPECT_TRUE(data->extra.spot.empty());
    ASSERT_EQ(data->extra.point.size(), 4u);
    EXPECT_EQ(counters[1], 4);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(data->extra.point[i].lightData, shown.GetModules().lights.GetInstances()[i]);
    // The culling's data releases its entries.
    DestroyLightCullingJobData(data);
    for (const LightRenderData* instance : shown.GetModules().lights.GetInstances())
        EXPECT_EQ(instance->m_RefCount.load(), 1);

    // A first end of update with the module on joins the callback list once.
    CallbackArray<void*, void*, void*>& list = GetGlobalCallbacks().addVisibleLights;
    UnregisterParticleLightCulling();
    const int32_t before = list.GetCount();
    shown.EndUpdate();
    shown.EndUpdate();
    EXPECT_TRUE(list.IsRegistered(&ParticleSystem::CullLights));
    EXPECT_EQ(list.GetCount(), before + 1);
    UnregisterParticleLightCulling();
    EXPECT_FALSE(list.IsRegistered(&ParticleSystem::CullLights));
}

TEST_F(ParticleLightCulling, AReferenceToAnotherClassOrAnotherLightChangesTheTemplate)
{
    Light& point = MakeLight(kLightPoint);
    Light& spot = MakeLight(kLightSpot);
    ParticleSystem& system = Spawn("System");
    Light4(system, point);
    LightsModule& lights = system.GetModules().lights;
    EXPECT_EQ(lights.GetTemplate(), point.GetSharedLightData());
    // Another light: the instances go back at the next preparation.
    lights.light = spot.GetInstanceID();
    lights.PrepareFrame();
    EXPECT_EQ(lights.GetTemplate(), spot.GetSharedLightData());
    EXPECT_TRUE(lights.GetInstances().empty());
    EXPECT_EQ(point.GetSharedLightData()->m_RefCount.load(), 1);
    // An object that is no light holds no template.
    lights.light = system.GetInstanceID();
    lights.PrepareFrame();
    EXPECT_EQ(lights.GetTemplate(), nullptr);
    EXPECT_EQ(spot.GetSharedLightData()->m_RefCount.load(), 1);
}
