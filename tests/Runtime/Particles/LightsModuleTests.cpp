#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Support/TransferBytes.h"

namespace
{
// A detached system with `count` particles along +x (particle i at x = i),
// each 1 s old at 50 % of its life, size 1, white, all marked for a light,
// and a template held by the module.
struct LitSystem
{
    DetachedParticleSystem system;
    LightRenderData* light;

    explicit LitSystem(uint32_t count, int32_t type = kLightPoint)
    {
        light = ORVEX_NEW_ALIGNED(LightRenderData, kMemParticles, 16, kMemParticles);
        light->m_Type = type;
        light->m_Range = 2.0f;
        light->m_Intensity = 3.0f;
        ParticleArrays& particles = system.GetParticles();
        particles.SetCount(count);
        particles.lightData.resize_with_value(count, 0.0f);
        particles.hasLightData = true;
        for (uint32_t i = 0; i < count; ++i)
        {
            particles.position.x[i] = float(i);
            particles.invStartLifetime[i] = 1.0f;
            particles.agePercent[i] = 50.0f;
            particles.startSize.x[i] = 1.0f;
            particles.startColor[i] = 0xFFFFFFFFu;
            particles.randomSeed[i] = 100u + i;
            particles.lightData[i] = 1.0f;
        }
        Lights().enabled = true;
        Lights().HoldTemplate(light, 7);
        system.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    }
    ~LitSystem()
    {
        Lights().HoldTemplate(nullptr, 0);
        ReleaseLightRenderData(light);
    }
    LightsModule& Lights() { return system.GetModules().lights; }
    ParticleArrays& Particles() { return system.GetParticles(); }
    void Place() { Lights().Update(system.main, system.state, Particles(), system); }
    const LightRenderData& Instance(uint32_t i) { return *Lights().GetInstances()[i]; }
};

// The marks of `count` new particles after the first `first`.
std::vector<int> Marks(LightsModule& module, ParticleArrays& particles, uint32_t first, uint32_t count)
{
    particles.SetCount(first + count);
    particles.lightData.resize_with_value(first + count, 0.0f);
    particles.hasLightData = true;
    module.MarkNewParticles(particles, first, count, count);
    std::vector<int> marks;
    for (uint32_t i = first; i < first + count; ++i)
        marks.push_back(particles.lightData[i] != 0.0f ? 1 : 0);
    return marks;
}

// A culling pass of one plane keeping x >= 10 on its inner side.
struct Pass
{
    LightCullingHeader header;
    ExtraVisibleLights extra;
    int32_t counter = 0;
    ParticleLightCullingPass pass;

    explicit Pass(int32_t type)
    {
        header.cullingPlanes[0] = Plane(Vector3f(1.0f, 0.0f, 0.0f), -10.0f);
        header.cullingPlaneCount = 1;
        header.cullingMask = 0xFFFFFFFFu;
        pass.header = &header;
        pass.lightType = type;
        pass.extra = &extra;
        pass.counter = &counter;
    }
    ~Pass() { Release(); }
    dynamic_array<VisibleLightEntry>& Entries() { return pass.lightType == kLightSpot ? extra.spot : extra.point; }
    // What the culling results do with their entries.
    void Release()
    {
        for (VisibleLightEntry& entry : Entries())
            ReleaseLightRenderData(entry.lightData);
        Entries().clear();
    }
};
} // namespace

TEST(LightsModule, RatioChoosesTheLitParticlesInBothDistributions)
{
    DetachedParticleSystem system;
    LightsModule& module = system.GetModules().lights;
    ParticleArrays& particles = system.GetParticles();
    for (bool randomDistribution : {true, false})
    {
        module.randomDistribution = randomDistribution;
        module.ResetRandom(5);
        module.ratio = 0.0f;
        EXPECT_EQ(Marks(module, particles, 0, 8), std::vector<int>(8, 0)) << randomDistribution;
        module.ratio = 1.0f;
        EXPECT_EQ(Marks(module, particles, 0, 8), std::vector<int>(8, 1)) << randomDistribution;
    }
    // Every second particle, counting on across emissions.
    module.randomDistribution = false;
    module.ResetRandom(5);
    module.ratio = 0.5f;
    EXPECT_EQ(Marks(module, particles, 0, 3), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Marks(module, particles, 3, 3), (std::vector<int>{1, 0, 1}));
    // At random a share near the ratio, the same draws after a reseed.
    module.randomDistribution = true;
    module.ratio = 0.25f;
    module.ResetRandom(9);
    const std::vector<int> first = Marks(module, particles, 0, 400);
    module.ResetRandom(9);
    EXPECT_EQ(Marks(module, particles, 0, 400), first);
    int lit = 0;
    for (int mark : first)
        lit += mark;
    EXPECT_GT(lit, 60);
    EXPECT_LT(lit, 140);
}

TEST(LightsModule, PlacementScalesTheTemplateFromTheParticle)
{
    LitSystem lit(2);
    ParticleArrays& particles = lit.Particles();
    // Red at alpha 51, size 2; the second particle was born with lifetime 0.
    particles.startColor[0] = 0x330000FFu;
    particles.startSize.x[0] = 2.0f;
    particles.invStartLifetime[1] = std::numeric_limits<float>::infinity();
    // Range over the age from 1 to 3: 2 at half the life, 1 at age 0.
    MinMaxCurve& range = lit.Lights().rangeCurve;
    range.minMaxState = kMinMaxCurveCurve;
    range.maxCurve = particlestest::MakeCurve({Keyframe(0.0f, 1.0f, 2.0f, 2.0f), Keyframe(1.0f, 3.0f, 2.0f, 2.0f)});
    range.SetScalar(1.0f);
    lit.Place();
    ASSERT_EQ(lit.Lights().GetInstances().size(), 2u);
    const LightRenderData& a = lit.Instance(0);
    EXPECT_FLOAT_EQ(a.m_Color.r, 1.0f);
    EXPECT_FLOAT_EQ(a.m_Color.g, 0.0f);
    EXPECT_NEAR(a.m_Intensity, 3.0f * 0.2f, 1e-6f);
    EXPECT_NEAR(a.m_Range, 2.0f * 2.0f * 2.0f, 1e-4f);
    EXPECT_NEAR(lit.Instance(1).m_Range, 2.0f * 1.0f * 1.0f, 1e-4f);
    EXPECT_NE(a.m_OwnerInstanceID, lit.Instance(1).m_OwnerInstanceID);

    // Colour and alpha off: the template's colour and intensity.
    lit.Lights().useParticleColor = false;
    lit.Lights().alphaAffectsIntensity = false;
    lit.Lights().sizeAffectsRange = false;
    lit.light->m_Color = ColorRGBAf(0.0f, 0.5f, 1.0f, 1.0f);
    lit.Place();
    EXPECT_FLOAT_EQ(lit.Instance(0).m_Color.g, 0.5f);
    EXPECT_FLOAT_EQ(lit.Instance(0).m_Intensity, 3.0f);
    EXPECT_NEAR(lit.Instance(0).m_Range, 2.0f * 2.0f, 1e-4f);

    // A zero emitter scale shrinks the range to 0.00001 of it.
    lit.system.state.emitterScale = Vector3f(0.0f, 0.0f, 0.0f);
    lit.Place();
    EXPECT_NEAR(lit.Instance(0).m_Range, 2.0f * 2.0f * 0.00001f, 1e-9f);
}

TEST(LightsModule, PointLightsStayUnrotatedSpotsLookAlongTheMotion)
{
    for (int32_t type : {kLightPoint, kLightSpot})
    {
        LitSystem lit(2, type);
        lit.Particles().velocity.y[1] = 4.0f;
        lit.Place();
        // The matrix's third column is the light's forward axis.
        const Matrix4x4f& rest = lit.Instance(0).m_LocalToWorld;
        const Matrix4x4f& moving = lit.Instance(1).m_LocalToWorld;
        EXPECT_FLOAT_EQ(moving.Get(0, 3), 1.0f);
        if (type == kLightPoint)
        {
            EXPECT_FLOAT_EQ(moving.Get(2, 2), 1.0f);
            EXPECT_FLOAT_EQ(rest.Get(2, 2), 1.0f);
            continue;
        }
        EXPECT_NEAR(rest.Get(0, 2), 1.0f, 1e-6f);
        EXPECT_NEAR(moving.Get(1, 2), 1.0f, 1e-6f);
        // The inverse is stored beside it.
        const Vector3f back = lit.Instance(1).m_WorldToLocal.MultiplyPoint3(Vector3f(1.0f, 0.0f, 0.0f));
        EXPECT_NEAR(Magnitude(back), 0.0f, 1e-6f);
    }
}

TEST(LightsModule, CullingGetsTheLowestVisibleIndicesUpToMaxLights)
{
    LitSystem lit(50);
    lit.light->m_Range = 1.0f;
    lit.Place();
    ASSERT_EQ(lit.Lights().GetInstances().size(), 50u);
    Pass pass(kLightPoint);
    lit.Lights().AddVisibleLights(pass.pass);
    // x >= 10 is inside; a light reaching 1 past the plane is not enough
    // below x = 10.
    ASSERT_EQ(pass.Entries().size(), 20u);
    EXPECT_EQ(pass.counter, 20);
    for (uint32_t k = 0; k < 20; ++k)
    {
        EXPECT_FLOAT_EQ(pass.Entries()[k].position.x, float(10 + k)) << k;
        EXPECT_EQ(pass.Entries()[k].lightData, &lit.Instance(10 + k));
    }
    // The spot pass and an unrealtime template get nothing.
    Pass spots(kLightSpot);
    lit.Lights().AddVisibleLights(spots.pass);
    EXPECT_TRUE(spots.Entries().empty());
    lit.light->m_Intensity = 0.0f;
    Pass dark(kLightPoint);
    lit.Lights().AddVisibleLights(dark.pass);
    EXPECT_TRUE(dark.Entries().empty());
}

TEST(LightsModule, ReferencesAreHandedOverAndHeldInstancesNeverReused)
{
    LitSystem lit(12);
    lit.light->m_Range = 1.0f;
    lit.Lights().maxLights = 100;
    lit.Place();
    std::vector<const LightRenderData*> first;
    for (uint32_t i = 0; i < 12; ++i)
        first.push_back(&lit.Instance(i));
    Pass pass(kLightPoint);
    lit.Lights().AddVisibleLights(pass.pass);
    ASSERT_EQ(pass.Entries().size(), 2u);
    EXPECT_EQ(first[10]->m_RefCount.load(), 2);
    EXPECT_EQ(first[0]->m_RefCount.load(), 1);

    // While culling holds 10 and 11 the next placement takes new ones for
    // them; the rest are reused in order.
    lit.Place();
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(&lit.Instance(i), first[i]) << i;
    EXPECT_NE(&lit.Instance(10), first[10]);
    EXPECT_NE(&lit.Instance(11), first[11]);
    EXPECT_EQ(lit.Lights().GetPooledCount(), 2u);

    // A second culling, then both results released: every count back at 1.
    Pass again(kLightPoint);
    lit.Lights().AddVisibleLights(again.pass);
    again.Release();
    pass.Release();
    for (const LightRenderData* instance : first)
        EXPECT_EQ(instance->m_RefCount.load(), 1);
    EXPECT_EQ(lit.Instance(10).m_RefCount.load(), 1);
}

TEST(LightsModule, WithoutATemplateOrAfterAChangeTheInstancesGoBackToThePool)
{
    LitSystem lit(4);
    lit.Place();
    EXPECT_EQ(lit.Lights().GetInstances().size(), 4u);
    // The template changes: every instance returns at the preparation.
    LightRenderData* other = ORVEX_NEW_ALIGNED(LightRenderData, kMemParticles, 16, kMemParticles);
    other->m_Range = 9.0f;
    lit.Lights().HoldTemplate(other, 8);
    EXPECT_TRUE(lit.Lights().GetInstances().empty());
    EXPECT_EQ(lit.Lights().GetPooledCount(), 4u);
    lit.Place();
    EXPECT_FLOAT_EQ(lit.Instance(0).m_Range, 9.0f);
    // No template: nothing placed, the in-use instances returned anyway.
    lit.Lights().HoldTemplate(nullptr, 8);
    lit.Place();
    EXPECT_TRUE(lit.Lights().GetInstances().empty());
    EXPECT_EQ(lit.Lights().GetPooledCount(), 4u);
    ReleaseLightRenderData(other);
    // Clearing the system returns them too.
    lit.Lights().HoldTemplate(lit.light, 7);
    lit.Place();
    lit.system.Clear();
    EXPECT_TRUE(lit.Lights().GetInstances().empty());
}

TEST(LightsModule, StoredFormKeepsEveryFieldAndReadsAreMadeConsistent)
{
    DetachedParticleSystem system;
    LightsModule& stored = system.GetModules().lights;
    stored.enabled = true;
    stored.ratio = 2.0f;
    stored.light = 4242;
    stored.randomDistribution = false;
    stored.useParticleColor = false;
    stored.sizeAffectsRange = false;
    stored.alphaAffectsIntensity = false;
    stored.rangeCurve.SetScalar(-1.0f);
    stored.intensityCurve.SetScalar(3.0f);
    stored.maxLights = -3;
    DetachedParticleSystem other;
    LightsModule& read = other.GetModules().lights;
    transferbytes::Read(read, transferbytes::Write(stored));
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.light, 4242);
    EXPECT_FALSE(read.randomDistribution || read.useParticleColor || read.sizeAffectsRange ||
                 read.alphaAffectsIntensity);
    EXPECT_FLOAT_EQ(read.intensityCurve.scalar, 3.0f);
    read.CheckConsistency();
    EXPECT_FLOAT_EQ(read.ratio, 1.0f);
    EXPECT_FLOAT_EQ(read.rangeCurve.scalar, 0.0f);
    EXPECT_EQ(read.maxLights, 0);
    // A reference to no light places nothing.
    read.PrepareFrame();
    EXPECT_EQ(read.GetTemplate(), nullptr);
}
