/*
 * Exercises how particle storage is created, grown, shared between owners and released, through
 * detached systems that need no scene. Module settings drive most results: a system's modules
 * decide how many particles may be reserved, which optional arrays exist and how long sub-emitter
 * chains last. Particle arrays are reference counted and keep the module record reachable, so a
 * worker can outlive the system. Systems also share two global registries, the manager list and
 * the instance map, and the tests that touch them compare against the starting size or unregister
 * at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Particles/DetachedParticleSystem.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Support/EngineFixture.h"
#include "Support/TransferBytes.h"

using particlestest::MakeCurve;

namespace
{
// Puts a curve pair into keyed mode with the given keys as its upper curve; the lower curve is
// left alone. The rebuild comes last so that the optimized form is derived from the new mode,
// scalar and keys.
void SetCurve(MinMaxCurve& curve, const AnimationCurve& keys, float scalar = 1.0f)
{
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = scalar;
    curve.maxCurve = keys;
    curve.RebuildOptimizedCurves();
}

// Value 1 with zero slopes at both ends keeps the curve at 1 over the whole range, so the scalar
// passed to SetCurve becomes the value the curve yields.
const AnimationCurve kFlatOne = MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)});
} // namespace

TEST(ParticleSystemModules, AFreshRecordHoldsTheModulesInStoredOrderOnlyInitialShapeAndEmissionEnabled)
{
    // Create and Destroy are a pair: the record is used through a raw pointer and nothing frees it
    // but the call at the end.
    ParticleSystemModules* modules = ParticleSystemModules::Create();
    const char* expected[] = {"InitialModule",      "ShapeModule",          "EmissionModule",
                              "SizeModule",         "RotationModule",       "ColorModule",
                              "UVModule",           "VelocityModule",       "InheritVelocityModule",
                              "ForceModule",        "ExternalForcesModule", "ClampVelocityModule",
                              "NoiseModule",        "SizeBySpeedModule",    "RotationBySpeedModule",
                              "ColorBySpeedModule", "CollisionModule",      "TriggerModule",
                              "SubModule",          "LightsModule",         "TrailModule",
                              "CustomDataModule"};
    // Adding or removing a module breaks the build here until the list of names is brought up to
    // date, so the loop below cannot read past the array.
    static_assert(sizeof(expected) / sizeof(expected[0]) == ParticleSystemModules::kModuleCount);
    // Starting from null lets the first module pass the address comparison; after that each
    // address has to lie above the one before.
    const char* previous = nullptr;
    for (int i = 0; i < ParticleSystemModules::kModuleCount; ++i)
    {
        EXPECT_STREQ(ParticleSystemModules::GetModuleName(i), expected[i]);
        ParticleSystemModule* module = modules->GetModule(i);
        ASSERT_NE(module, nullptr);
        // The initial, shape and emission modules start enabled, every other
        // one off.
        EXPECT_EQ(module->enabled, i <= 2) << expected[i];
        // Members follow the stored order.
        EXPECT_LT(previous, reinterpret_cast<const char*>(module)) << expected[i];
        previous = reinterpret_cast<const char*>(module);
    }
    // Valid indices run from 0 to 21. One past the end and -1 both give null instead of reading
    // outside the record.
    EXPECT_EQ(modules->GetModule(22), nullptr);
    EXPECT_EQ(ParticleSystemModules::GetModuleName(-1), nullptr);
    // The resets ran: the start values and the random streams seeded from 0.
    EXPECT_EQ(modules->initial.maxNumParticles, 1000);
    // A constant-mode value is carried by the scalar alone, which is why mode and scalar are
    // checked together.
    EXPECT_EQ(modules->initial.startLifetime.scalar, 5.0f);
    EXPECT_EQ(modules->initial.startLifetime.minMaxState, kMinMaxCurveConstant);
    EXPECT_EQ(modules->initial.startSize.scalar, 1.0f);
    // The last word of the last lane depends on every seeding step before it, so one comparison
    // covers the whole chain for that lane.
    EXPECT_EQ(modules->initial.randomState.state.GetLane(3).w, Random(0).w);
    // Seed 0 gives the second state word 0 * 1812433253 + 1 = 1, which tells a seeded stream from
    // zeroed memory.
    EXPECT_EQ(modules->lights.random.y, 1u);
    EXPECT_EQ(modules->initial.startColor.maxColor.g, 1.0f);
    ParticleSystemModules::Destroy(modules);
}

TEST(ParticleSystemModules, DestroyingARecordWithKeyedCurvesFreesEveryKeyArray)
{
    // Taken before Create, so the final comparison covers the record itself as well as what its
    // members allocate.
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    ParticleSystemModules* modules = ParticleSystemModules::Create();
    // The picks sit in different modules, including a nested array element, so a member whose
    // destructor is skipped would leave its keys counted.
    for (MinMaxCurve* curve : {&modules->initial.startSize, &modules->noise.remapZ, &modules->customData.vector[1][3],
                               &modules->trail.widthOverTrail, &modules->sizeBySpeed.z})
    {
        SetCurve(*curve, kFlatOne);
        // Each pair owns two curves, so both get keys. No rebuild follows, because this test looks
        // only at memory and never evaluates the curve.
        curve->minCurve = kFlatOne;
    }
    // The sub-emitter list is a separate allocation that has to be freed along with the curves.
    modules->sub.subEmitters.push_back(SubEmitterData());
    // The sanitizer flavours hand blocks to malloc (no counts kept); there the
    // leak and double-free checks see the same.
#if !ORVEX_MEMORY_PASSTHROUGH
    EXPECT_GT(GetMemoryManager().GetTotalAllocatedMemory(), before);
#endif
    ParticleSystemModules::Destroy(modules);
#if !ORVEX_MEMORY_PASSTHROUGH
    EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), before);
#else
    (void)before;
#endif
}

TEST(ParticleSystemModules, AJobReferenceKeepsTheArraysAndModulesAfterTheSystemGoes)
{
    // Declared outside the block so that the pointer survives the system; only the extra reference
    // taken below keeps it valid.
    ParticleArrays* held;
    {
        DetachedParticleSystem system;
        SetCurve(system.GetModules().sizeBySpeed.curve, kFlatOne);
        // Both are passed by reference: the call may lower the request and reports through the
        // second where the new particles begin.
        uint32_t requested = 10, first = 0;
        ParticleSystem::ReserveNewParticles(system, system.GetParticles(), requested, first);
        held = &system.GetParticles();
        // Has to happen while the system is still alive. After its destructor drops its own
        // reference, this is the only one left.
        held->Retain();
    }
    EXPECT_EQ(held->GetRefCount(), 1);
    // The count of 12 is the request of 10 rounded up to a multiple of four.
    std::thread job(
        [held]
        {
            EXPECT_EQ(held->modules->sizeBySpeed.curve.maxCurve.GetKeyCount(), 2);
            EXPECT_EQ(held->GetCount(), 12u);
            // This is the last reference, so the arrays are freed on the worker thread and the
            // pointer must not be used after the join.
            held->Release();
        });
    job.join();
}

TEST(Rand4, LanesAreTheCoreGeneratorsStatesAndFloatsComeFromOneStep)
{
    // The seeds cover both ends of the 32-bit range; seed 0 still yields a usable state because
    // its second word becomes 1.
    const uint32_t seeds[4] = {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu};
    Rand4 random;
    random.Seed(seeds);
    const Lanes4 values = Rand4::FloatFromSeed(seeds);
    for (int k = 0; k < 4; ++k)
    {
        // Unsigned arithmetic wraps modulo 2^32, so each word follows from the one before by the
        // same multiply and add, even for the largest seed.
        const uint32_t x0 = seeds[k], x1 = x0 * 1812433253u + 1u, x2 = x1 * 1812433253u + 1u,
                       x3 = x2 * 1812433253u + 1u;
        const Random lane = random.state.GetLane(k);
        EXPECT_EQ(lane.x, x0);
        EXPECT_EQ(lane.w, x3);
        // Word-major: word j of lane k at 4 j + k.
        EXPECT_EQ(random.state.words[4 + k], x1);
        // One xorshift step written out in scalar form. It combines the oldest word x0 with the
        // newest word x3, so the expected value does not rely on the code being tested.
        const uint32_t t = x0 ^ (x0 << 11);
        const uint32_t w = x3 ^ (x3 >> 19) ^ t ^ (t >> 8);
        // The low 23 bits divided by 2^23 are exact in a float. The largest result is 8388607 /
        // 8388608, which is why 1.0 is never reached.
        EXPECT_EQ(values[k], float(w & 0x7FFFFFu) / 8388608.0f);
        EXPECT_LT(values[k], 1.0f);
    }
    // Mapping 2..6 onto 0..1 is (v - 2) / 4, that is v * 0.25 - 0.5: 2 gives 0 and 6 gives 1.
    const InverseLerpOffsetScale mapping = CalculateInverseLerpOffsetScale(Vector2f(2.0f, 6.0f));
    EXPECT_EQ(mapping.scale, 0.25f);
    EXPECT_EQ(mapping.offset, -0.5f);
}

TEST(ParticleStorage, ReserveNewParticlesCutsTheRequestToTheRoomLeft)
{
    // The first three fields are the input; the rest are the request after the cut, the array
    // count, the old live count and the returned start index.
    struct Case
    {
        uint32_t count, requested;
        int32_t maximum;
        uint32_t requestedAfter, size, first, result;
    };
    // In the first row 5 particles under a maximum of 12 leave room for 7. The new ones start at 5
    // rounded up to a group of four, 8, and 7 rounds up to 8 more, so the count becomes 16, above
    // the maximum. The request itself stays at the exact 7.
    const Case cases[] = {
        {5, 10, 12, 7, 16, 5, 8},
        {0, 3, 1000, 3, 4, 0, 0},
        {12, 4, 12, 0, 12, 12, 12},
        // A maximum lowered below the live count leaves no room at all.
        {9, 5, 4, 0, 12, 9, 12},
        {8, 0xFFFFFFFFu, 20, 12, 20, 8, 8},
    };
    // A negative maximum (from a file or a script) reads as huge, yet the
    // arrays never wrap past the request: a huge request is cut to what fits.
    {
        DetachedParticleSystem system;
        // Read as unsigned, -1 is the largest 32-bit value, so the request of 5 passes uncut and
        // the count rounds up to 8.
        system.GetModules().initial.maxNumParticles = -1;
        uint32_t requested = 5, first = 0;
        EXPECT_EQ(ParticleSystem::ReserveNewParticles(system, system.GetParticles(), requested, first), 0u);
        EXPECT_EQ(requested, 5u);
        EXPECT_EQ(system.GetParticles().GetCount(), 8u);
    }
    for (const Case& c : cases)
    {
        DetachedParticleSystem system;
        system.GetModules().initial.maxNumParticles = c.maximum;
        ParticleArrays& particles = system.GetParticles();
        particles.SetCount(c.count);
        // A start value that matches no expected result shows that the call really writes it, also
        // when no room is left.
        uint32_t requested = c.requested, first = 0xFFFF;
        const uint32_t result = ParticleSystem::ReserveNewParticles(system, particles, requested, first);
        SCOPED_TRACE(testing::Message() << "count " << c.count << " requested " << c.requested);
        EXPECT_EQ(requested, c.requestedAfter);
        EXPECT_EQ(particles.GetCount(), c.size);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(result, c.result);
        // Capacity grows in steps of 32 while the count grows in steps of 4, so the two are
        // checked separately.
        EXPECT_EQ(particles.GetCapacity() % 32, 0u);
        EXPECT_GE(particles.GetCapacity(), c.size);
    }
}

TEST(ParticleStorage, EstimateMaxParticlesFromRatesAndBurstWindows)
{
    {
        // Constants: the ranges begin at 0.
        DetachedParticleSystem system;
        // With a lower bound of 0 for a constant the estimate is 0, so joining the manager
        // reserves nothing up front.
        EXPECT_EQ(ParticleSystem::EstimateMaxParticles(system), 0);
        ParticleSystem::AddToManager(system);
        EXPECT_EQ(system.GetParticles().GetCapacity(), 0u);
    }
    {
        DetachedParticleSystem system;
        ParticleSystemModules& modules = system.GetModules();
        // The slopes of 10 match the rise from 10 to 20 over one unit of time, so the rate is a
        // straight line with its extremes at the keys.
        SetCurve(modules.emission.rateOverTime,
                 MakeCurve({Keyframe(0.0f, 10.0f, 10.0f, 10.0f), Keyframe(1.0f, 20.0f, 10.0f, 10.0f)}));
        SetCurve(modules.initial.startLifetime, kFlatOne, 3.0f);
        // 30 is the lowest rate, 10, times the lifetime of 3; the peak rate would give 60. The
        // reservation then rounds 30 up to 32.
        EXPECT_EQ(ParticleSystem::EstimateMaxParticles(system), 30);
        ParticleSystem::AddToManager(system);
        EXPECT_EQ(system.GetParticles().GetCapacity(), 32u);
        EXPECT_GE(system.managerIndex, 0);
        // Listed already: nothing more is reserved.
        system.GetParticles().SetCount(0);
        // These settings would raise the estimate to 10 * 300 = 3000, so an unchanged capacity
        // shows that the second call reserves nothing.
        modules.initial.maxNumParticles = 5000;
        SetCurve(modules.initial.startLifetime, kFlatOne, 300.0f);
        const int32_t index = system.managerIndex;
        ParticleSystem::AddToManager(system);
        EXPECT_EQ(system.GetParticles().GetCapacity(), 32u);
        EXPECT_EQ(system.managerIndex, index);
    }
    {
        DetachedParticleSystem system;
        ParticleSystemModules& modules = system.GetModules();
        // A zero rate leaves the bursts as the only source of particles.
        SetConstantCurve(modules.emission.rateOverTime, 0.0f);
        SetConstantCurve(modules.initial.startLifetime, 2.0f);
        // With a lifetime of 2 the bursts at 0 and 1 overlap and sum to 50, while the one at 10
        // stands alone with 50.
        const float times[] = {0.0f, 1.0f, 10.0f};
        const uint32_t counts[] = {30, 20, 50};
        for (int i = 0; i < 3; ++i)
        {
            modules.emission.m_Bursts[i].time = times[i];
            modules.emission.m_Bursts[i].maxCount = counts[i];
        }
        modules.emission.m_BurstCount = 3;
        EXPECT_EQ(ParticleSystem::EstimateMaxParticles(system), 50);
        // A burst count past the fixed array reads only the eight bursts.
        modules.emission.m_BurstCount = 1000;
        // The five untouched bursts add 30 each at time 0, giving 200 in all. This also proves the
        // overlap of the bursts at 0 and 1, since the lone 50 at time 10 could not reach that sum.
        EXPECT_EQ(ParticleSystem::EstimateMaxParticles(system), 50 + 30 * 5);
    }
    {
        // A rate too large for an integer saturates instead of converting
        // out of range.
        DetachedParticleSystem system;
        SetCurve(system.GetModules().emission.rateOverTime, kFlatOne, 1e30f);
        SetCurve(system.GetModules().initial.startLifetime, kFlatOne, 2.0f);
        EXPECT_EQ(ParticleSystem::EstimateMaxParticles(system), INT32_MAX);
        ParticleSystem::AddToManager(system);
        // The default maximum of 1000 limits the saturated estimate, and 1000 rounds up to 1024,
        // the next multiple of 32.
        EXPECT_EQ(system.GetParticles().GetCapacity(), 1024u);
    }
    {
        // A negative estimate counts as huge: the cap and the maximum decide.
        for (int32_t maximum : {100, 1000000})
        {
            DetachedParticleSystem system;
            ParticleSystemModules& modules = system.GetModules();
            // A rate of -10 over a lifetime of 2 gives an estimate below zero.
            SetCurve(modules.emission.rateOverTime, kFlatOne, -10.0f);
            SetCurve(modules.initial.startLifetime, kFlatOne, 2.0f);
            modules.initial.maxNumParticles = maximum;
            EXPECT_LT(ParticleSystem::EstimateMaxParticles(system), 0);
            ParticleSystem::AddToManager(system);
            // A maximum of 100 rounds up to 128. With the large maximum the reservation stops at
            // 50000, which rounds up to 50016.
            EXPECT_EQ(system.GetParticles().GetCapacity(), maximum == 100 ? 128u : 50016u);
        }
    }
}

TEST(ParticleStorage, TheManagersListKeepsIndicesWhenSystemsLeave)
{
    // The list is global, so sizes are compared with the starting one instead of with fixed
    // numbers.
    const uint32_t before = GetParticleSystemManagerList().size();
    DetachedParticleSystem a, b;
    {
        DetachedParticleSystem c;
        for (ParticleSystem* s : {&a, &b, &c})
            ParticleSystem::AddToManager(*s);
        // The entry added first leaves while two later ones remain. Whichever entry moves to close
        // the gap must have its managerIndex updated, or the lookups below would find the wrong
        // system.
        ParticleSystem::RemoveFromManager(a);
        EXPECT_EQ(a.managerIndex, -1);
        EXPECT_EQ(GetParticleSystemManagerList()[c.managerIndex], &c);
    }
    // Only b is left: a was removed by hand and c left the list when its block ended.
    EXPECT_EQ(GetParticleSystemManagerList().size(), before + 1);
    EXPECT_EQ(GetParticleSystemManagerList()[b.managerIndex], &b);
}

namespace
{
// Sub-emitter entries resolve their systems through the instance map.
class ParticleStorageLinks : public EngineFixture
{
};
} // namespace

TEST_F(ParticleStorageLinks, SubEmitterLifetimesFollowChainsAndStopAtASystemAlreadyOnIt)
{
    DetachedParticleSystem root, child, grandchild;
    // An ID is needed before linking, because an entry stores the target's instance ID and not a
    // pointer.
    for (ParticleSystem* system : {&root, &child, &grandchild})
        Object::AssignNewInstanceID(system);
    SetConstantCurve(root.GetModules().initial.startLifetime, 1.0f);
    SetConstantCurve(child.GetModules().initial.startLifetime, 2.0f);
    SetConstantCurve(grandchild.GetModules().initial.startLifetime, 3.0f);
    // A null target is stored as ID 0, an entry that leads to no system.
    auto link = [](ParticleSystem& from, ParticleSystem* to)
    {
        SubEmitterData entry;
        entry.emitter = to != nullptr ? to->GetInstanceID() : 0;
        from.GetModules().sub.subEmitters.push_back(entry);
    };
    link(root, &child);
    link(root, nullptr);
    link(root, &root);
    link(child, &grandchild);
    // The start value 0.5 plus child 2 plus grandchild 3 gives 5.5. The root's own lifetime of 1
    // is not added, and the empty and self links contribute nothing.
    EXPECT_FLOAT_EQ(ParticleSystem::GetMaxSubEmitterLifetime(root, 0.5f), 5.5f);
    // A loop back to the root (and to the child) ends there.
    link(grandchild, &root);
    link(grandchild, &child);
    EXPECT_FLOAT_EQ(ParticleSystem::GetMaxSubEmitterLifetime(root, 0.5f), 5.5f);
    // From here the longest chain is root 1 plus child 2; the child's link back to the grandchild
    // ends it.
    EXPECT_FLOAT_EQ(ParticleSystem::GetMaxSubEmitterLifetime(grandchild, 0.0f), 3.0f);
    // The map must forget these systems before they leave the stack, or their IDs would lead to
    // destroyed objects.
    for (ParticleSystem* system : {&root, &child, &grandchild})
        Object::UnregisterInstanceID(system);
}

TEST_F(ParticleStorageLinks, SubEmitterLifetimesWalkEachSystemOnce)
{
    // 24 levels of two systems, each feeding both of the next level: 2^24
    // chains, but the walk takes each system once. The longest chain adds
    // the larger lifetime of every level.
    constexpr int kLevels = 24;
    // Each system is allocated on its own so that its address stays fixed while the vector grows;
    // the instance map relies on that address.
    std::vector<std::unique_ptr<DetachedParticleSystem>> systems;
    for (int i = 0; i < 2 * kLevels + 1; ++i)
    {
        systems.push_back(std::make_unique<DetachedParticleSystem>());
        Object::AssignNewInstanceID(systems.back().get());
    }
    float expected = 0.0f;
    for (int level = 0; level < kLevels; ++level)
    {
        // Index 0 is the root and level n holds 1 + 2n and 2 + 2n. The second lifetime peaks at
        // 0.5 + 0.23 = 0.73, so the first system of each level, with 1, is always the longer
        // choice.
        SetConstantCurve(systems[1 + 2 * level]->GetModules().initial.startLifetime, 1.0f);
        SetConstantCurve(systems[2 + 2 * level]->GetModules().initial.startLifetime, 0.5f + 0.01f * float(level));
        expected += 1.0f;
    }
    // Level 0 is fed by the root alone; level n by the pair 2n - 1 and 2n. Level 1, for example,
    // links systems 1 and 2 to 3 and 4.
    for (int level = 0; level < kLevels; ++level)
        for (int from = level == 0 ? 0 : 2 * level - 1; from <= (level == 0 ? 0 : 2 * level); ++from)
            for (int to : {1 + 2 * level, 2 + 2 * level})
            {
                SubEmitterData entry;
                entry.emitter = systems[to]->GetInstanceID();
                systems[from]->GetModules().sub.subEmitters.push_back(entry);
            }
    EXPECT_FLOAT_EQ(ParticleSystem::GetMaxSubEmitterLifetime(*systems[0], 0.25f), expected + 0.25f);
    for (const auto& system : systems)
        Object::UnregisterInstanceID(system.get());
}

TEST(ParticleStorage, UpdateOptionalArraysAllocatesWhatTheModulesNeed)
{
    DetachedParticleSystem system;
    ParticleSystemModules& modules = system.GetModules();
    ParticleArrays& particles = system.GetParticles();
    particles.SetCount(4);
    ParticleRendererData renderer;
    // Mesh rendering is what calls for a rotation axis here, so a renderer has to be attached
    // before the update.
    renderer.m_RenderMode = kParticleRenderModeMesh;
    system.renderer = &renderer;
    modules.initial.enabled = true;
    modules.initial.size3D = true;
    modules.rotationBySpeed.enabled = true;
    modules.rotationBySpeed.separateAxes = true;
    modules.inheritVelocity.enabled = true;
    // Keyed mode matters: with a constant curve the enabled module would not bring in the initial
    // velocities.
    SetCurve(modules.inheritVelocity.m_Curve, kFlatOne);
    modules.trail.enabled = true;
    modules.lights.enabled = true;
    modules.customData.enabled = true;
    // Only the second stream gets a mode, which shows that the two custom data arrays are
    // allocated independently.
    modules.customData.mode[1] = 1;
    // Lifts the capacity to 64 while the count stays at 4, so the checks can tell trail data,
    // sized by capacity, from light data, sized by count.
    particles.Reserve(64);
    ParticleSystem::UpdateOptionalArrays(system);
    EXPECT_TRUE(particles.hasAxisOfRotation);
    EXPECT_TRUE(particles.uses3DSize);
    EXPECT_TRUE(particles.uses3DRotation);
    EXPECT_TRUE(particles.hasAngularVelocity);
    EXPECT_TRUE(particles.hasInitialVelocity);
    EXPECT_TRUE(particles.hasTrailData);
    EXPECT_EQ(particles.trailData.particleCapacity, 64u);
    EXPECT_EQ(particles.trailData.maxPoints, 4u);
    EXPECT_TRUE(particles.hasLightData);
    EXPECT_EQ(particles.lightData.size(), 4u);
    EXPECT_FALSE(particles.hasCustomData[0]);
    EXPECT_TRUE(particles.hasCustomData[1]);

    // Turning the settings off clears only the 3D switches and the trails;
    // the arrays stay.
    renderer.m_RenderMode = kParticleRenderModeBillboard;
    modules.initial.size3D = false;
    modules.rotationBySpeed.separateAxes = false;
    modules.trail.enabled = false;
    ParticleSystem::UpdateOptionalArrays(system);
    EXPECT_FALSE(particles.uses3DSize);
    EXPECT_FALSE(particles.uses3DRotation);
    EXPECT_FALSE(particles.hasTrailData);
    EXPECT_TRUE(particles.hasAxisOfRotation);
    EXPECT_TRUE(particles.hasAngularVelocity);
    // Still one entry per particle, although the 3D size switch is now off.
    EXPECT_EQ(particles.startSize.y.size(), 4u);

    // A script's request keeps 3D sizes; an inherit curve of constant mode
    // needs no initial velocity.
    system.uses3DSizeFromScript = true;
    // The arrays are switched on directly and the script flag only stops the next update from
    // switching them off, as size3D is still false.
    particles.Enable3DSize();
    ParticleSystem::UpdateOptionalArrays(system);
    EXPECT_TRUE(particles.uses3DSize);
    DetachedParticleSystem other;
    other.GetModules().inheritVelocity.enabled = true;
    ParticleSystem::UpdateOptionalArrays(other);
    EXPECT_FALSE(other.GetParticles().hasInitialVelocity);
}

TEST(ParticleStorage, CollisionEventsAndTriggerStateSwitchOff)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    arrays->SetCollisionEventsEnabled(true);
    // A pending event makes the check meaningful: switching off has to empty the list as well as
    // clear the flag.
    arrays->collisionEvents.push_back(ParticleCollisionEvent());
    arrays->SetCollisionEventsEnabled(false);
    EXPECT_FALSE(arrays->collectsCollisionEvents);
    EXPECT_EQ(arrays->collisionEvents.size(), 0u);
    arrays->Release();
}

TEST(ParticleSystemModules, TheEnabledFlagOpensTheStoredFormAligned)
{
    TypeTree tree(kMemTempAlloc);
    SizeBySpeedModule shape;
    TypeTreeBuilder builder(tree, 0, &shape, sizeof(shape));
    builder.TransferRoot(shape, SizeBySpeedModule::GetTypeString());
    const TypeTreeIterator enabled = tree.Root().Children();
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ(enabled.GetFieldName(), "enabled");
    EXPECT_STREQ(enabled.GetTypeName(), "bool");
    EXPECT_NE(enabled.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);

    // Flag, three bytes of padding, then the first curve's mode.
    SizeBySpeedModule module;
    // A set flag makes the first byte differ from the zero padding that follows it.
    module.enabled = true;
    const std::vector<uint8_t> bytes = transferbytes::Write(module);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0}));
}
