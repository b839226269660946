#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleGameObjectFixture.h"

namespace
{
class SubEmitterSpawn_ : public ParticleGameObjectFixture
{
protected:
    // A target that only receives: world space, no shape, no rate, speed 1,
    // lifetime 5, and one burst of `min`..`max` when `min` is given.
    ParticleSystem& Target(const char* name, int min = -1, int max = -1)
    {
        ParticleSystem& target = Spawn(name);
        target.main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
        ParticleSystemModules& modules = target.GetModules();
        modules.shape.enabled = false;
        modules.emission.rateOverTime.SetScalar(0.0f);
        modules.initial.startSpeed.SetScalar(1.0f);
        modules.initial.startLifetime.SetScalar(5.0f);
        if (min >= 0)
        {
            modules.emission.m_Bursts[0].minCount = uint32_t(min);
            modules.emission.m_Bursts[0].maxCount = uint32_t(max);
            modules.emission.m_BurstCount = 1;
        }
        return target;
    }

    static void Feed(ParticleSystem& from, ParticleSystem& to, int32_t type, uint32_t properties = 0)
    {
        from.GetModules().sub.enabled = true;
        from.GetModules().sub.subEmitters.push_back({to.GetInstanceID(), type, properties});
    }

    // A playing parent at `position` that emits nothing of its own, with
    // particles as given.
    ParticleSystem& Parent(const Vector3f& position, const std::vector<ManagedParticle>& particles)
    {
        ParticleSystem& parent = Spawn("Parent");
        static_cast<Transform*>(parent.GetGameObjectPtr()->QueryTransform())->SetPosition(position);
        parent.GetModules().emission.rateOverTime.SetScalar(0.0f);
        parent.GetModules().shape.enabled = false;
        parent.Play();
        parent.RefreshTransformInfo();
        parent.SetParticles(particles.data(), uint32_t(particles.size()));
        return parent;
    }

    // A particle with `remaining` of its 1 s left.
    static ManagedParticle Particle(const Vector3f& position, const Vector3f& velocity, float remaining,
                                    uint32_t colour = 0xFF0000FFu)
    {
        ManagedParticle p;
        std::memset(&p, 0, sizeof(p));
        p.position = position;
        p.velocity = velocity;
        p.axisOfRotation = Vector3f(0.0f, 1.0f, 0.0f);
        p.startSize = Vector3f(1.0f, 1.0f, 1.0f);
        p.startColor = colour;
        p.randomSeed = 11u;
        p.remainingLifetime = remaining;
        p.startLifetime = 1.0f;
        return p;
    }
};
} // namespace

TEST_F(SubEmitterSpawn_, ADeathBurstSpawnsAtTheDyingParticleAlongItsMotion)
{
    ParticleSystem& target = Target("Target", 3, 5);
    ParticleSystem& parent = Parent(Vector3f(5.0f, 0.0f, 0.0f),
                                    {Particle(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 0.0f, 0.0f), 0.005f),
                                     Particle(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -3.0f), 0.005f),
                                     Particle(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 0.5f)});
    Feed(parent, target, kParticleSubEmitterDeath);
    // One step shorter than the target's fixed step: no backlog to live
    // through, the spawned particles stay where they were born.
    parent.Update(0.01f);
    ASSERT_EQ(parent.GetParticles().GetCount(), 1u);
    const ParticleArrays& spawned = target.GetParticles();
    const uint32_t n = spawned.GetCount();
    // Both deaths share the step's generator: the same count for each.
    ASSERT_EQ(n % 2, 0u);
    EXPECT_GE(n / 2, 3u);
    EXPECT_LE(n / 2, 5u);
    // Local space moved by the parent's transform, after the step's motion.
    const Vector3f places[2] = {Vector3f(6.02f, 2.0f, 3.0f), Vector3f(5.0f, 0.0f, -0.03f)};
    const Vector3f directions[2] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f)};
    for (uint32_t i = 0; i < n; ++i)
    {
        int which = std::fabs(spawned.position.x[i] - 6.02f) < 1e-4f ? 0 : 1;
        EXPECT_NEAR(spawned.position.x[i], places[which].x, 1e-4f) << i;
        EXPECT_NEAR(spawned.position.y[i], places[which].y, 1e-4f) << i;
        EXPECT_NEAR(spawned.position.z[i], places[which].z, 1e-4f) << i;
        EXPECT_NEAR(spawned.velocity.x[i], directions[which].x, 1e-5f) << i;
        EXPECT_NEAR(spawned.velocity.z[i], directions[which].z, 1e-5f) << i;
        // Colour not inherited: white.
        EXPECT_EQ(spawned.startColor[i], 0xFFFFFFFFu);
    }
}

TEST_F(SubEmitterSpawn_, InheritedColourAndTheBurstRuleDecideWhatArrives)
{
    ParticleSystem& coloured = Target("Coloured", 2, 2);
    ParticleSystem& noBursts = Target("NoBursts");
    ParticleSystem& parent =
        Parent(Vector3f(0.0f, 0.0f, 0.0f), {Particle(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 0.005f,
                                                     0xFF00FF00u)});
    Feed(parent, coloured, kParticleSubEmitterDeath, kParticleSubEmitterInheritColor);
    Feed(parent, noBursts, kParticleSubEmitterDeath);
    parent.Update(0.01f);
    ASSERT_EQ(coloured.GetParticles().GetCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(coloured.GetParticles().startColor[i], 0xFF00FF00u);
    // A target without bursts gets nothing from a death or a collision.
    EXPECT_EQ(noBursts.GetParticles().GetCount(), 0u);
    ParticleSystemJobData job;
    job.system = &parent;
    ParticleSystem::BuildSubEmitterTables(job, parent);
    ASSERT_EQ(job.subEmitterCounts[kParticleSubEmitterDeath], 2);
    parent.SetParticles(std::vector<ManagedParticle>{Particle(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(), 0.5f)}.data(), 1);
    for (int32_t k = 0; k < 2; ++k)
    {
        EmissionState emission;
        const SubEmitterEntry& entry = job.SubEmittersOf(kParticleSubEmitterDeath)[k];
        ParticleSystem::EmitSubEmitterParticles(emission, entry, job, parent.GetParticles(),
                                                kParticleSubEmitterCollision, k, 0, 0.0001f, 0.0001f, 1.0f);
    }
    EXPECT_EQ(noBursts.GetParticles().GetCount(), 0u);
    EXPECT_EQ(coloured.GetParticles().GetCount(), 4u);
}

TEST_F(SubEmitterSpawn_, ASpawnLivesThroughTheParentsBacklogUnlessItWouldBeDeadByThen)
{
    ParticleSystem& target = Target("Target");
    EmissionState emission;
    SubEmitterSpawn spawn;
    spawn.velocity = Vector3f(0.0f, 2.0f, 0.0f);
    spawn.count = 3;
    spawn.emission = &emission;
    // A backlog at least the target's start lifetime: nothing.
    spawn.parentPendingTime = 5.0f;
    ParticleSystem::EmitIntoSubEmitter(target, spawn);
    EXPECT_EQ(target.GetParticles().GetCount(), 0u);
    // A shorter one: the particles move on through whole fixed steps of it
    // (0.1 s is five steps of 0.02 at speed 1 along +y).
    spawn.parentPendingTime = 0.1f;
    ParticleSystem::EmitIntoSubEmitter(target, spawn);
    const ParticleArrays& particles = target.GetParticles();
    ASSERT_EQ(particles.GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(particles.position.y[i], 0.1f, 1e-4f) << i;
        EXPECT_NEAR(particles.agePercent[i], 2.0f, 1e-3f) << i;
    }
    // A backlog no step can shorten ends the advance instead of running on.
    target.GetModules().initial.startLifetime.SetScalar(1e30f);
    target.main.lengthInSec = 0.2f;
    spawn.parentPendingTime = 1e9f;
    ParticleSystem::EmitIntoSubEmitter(target, spawn);
    EXPECT_EQ(particles.GetCount(), 6u);
    // A count of 0 adds nothing, and the inherited values are reset after.
    spawn.count = 0;
    ParticleSystem::EmitIntoSubEmitter(target, spawn);
    EXPECT_EQ(particles.GetCount(), 6u);
    EXPECT_EQ(target.GetModules().initial.inheritedColor, 0xFFFFFFFFu);
}

TEST_F(SubEmitterSpawn_, BirthTargetsReceiveTheirRateWhileTheParentLives)
{
    ParticleSystem& target = Target("Trail");
    target.GetModules().emission.rateOverTime.SetScalar(20.0f);
    ParticleSystem& parent =
        Parent(Vector3f(0.0f, 0.0f, 0.0f), {Particle(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.0f)});
    parent.GetModules().initial.startLifetime.SetScalar(1.0f);
    Feed(parent, target, kParticleSubEmitterBirth);
    for (int frame = 0; frame < 25; ++frame)
        parent.Update(0.02f);
    // Half a second of 20 per second.
    const uint32_t n = target.GetParticles().GetCount();
    EXPECT_GE(n, 9u);
    EXPECT_LE(n, 11u);
}

TEST_F(SubEmitterSpawn_, TablesListBirthCollisionDeathAndLeaveOutTheSystemItself)
{
    ParticleSystem& parent = Parent(Vector3f(0.0f, 0.0f, 0.0f), {});
    ParticleSystem& a = Target("A");
    ParticleSystem& b = Target("B");
    Feed(parent, b, kParticleSubEmitterDeath);
    Feed(parent, a, kParticleSubEmitterBirth);
    Feed(parent, parent, kParticleSubEmitterBirth);
    Feed(parent, a, kParticleSubEmitterCollision);
    Feed(parent, b, 7);
    ParticleSystemJobData job;
    job.system = &parent;
    ParticleSystem::BuildSubEmitterTables(job, parent);
    EXPECT_EQ(job.subEmitterCounts[kParticleSubEmitterBirth], 1);
    EXPECT_EQ(job.subEmitterCounts[kParticleSubEmitterCollision], 1);
    EXPECT_EQ(job.subEmitterCounts[kParticleSubEmitterDeath], 1);
    ASSERT_EQ(job.subEmitters.size(), 3u);
    EXPECT_EQ(job.subEmitters[0].system, &a);
    EXPECT_EQ(job.subEmitters[1].system, &a);
    EXPECT_EQ(job.subEmitters[2].system, &b);
    // The birth entry knows the target's timing; targets never emit alone.
    EXPECT_FLOAT_EQ(job.subEmitters[0].startLifetime, 5.0f);
    EXPECT_TRUE(a.state.isSubEmitter && a.state.stopEmitting && b.state.isSubEmitter);
    EXPECT_EQ(parent.GetParticles().auxiliaryCount, ParticleArrays::kMaxAuxiliary);
}

namespace
{
// The manager's frames over a two-level chain (R's deaths feed M, M's
// deaths feed L) and a diamond (R's births feed B and C, both feed D's
// births), with fixed seeds, hashed over every system's particles.
uint64_t RunChainAndDiamond(ParticleGameObjectFixture& fixture, ParticleSystem& (*spawn)(ParticleGameObjectFixture&,
                                                                                          const char*))
{
    SeedParticleSystemManagerRandom(1234u);
    std::vector<ParticleSystem*> systems;
    for (const char* name : {"R", "M", "L", "B", "C", "D"})
        systems.push_back(&spawn(fixture, name));
    uint32_t seed = 17;
    for (ParticleSystem* system : systems)
    {
        system->main.autoRandomSeed = false;
        system->main.randomSeed = seed++;
        system->GetModules().initial.startLifetime.SetScalar(0.2f);
        ParticleSystemEmissionBurst& burst = system->GetModules().emission.m_Bursts[0];
        burst.minCount = 1;
        burst.maxCount = 3;
        system->GetModules().emission.m_BurstCount = 1;
        system->GetModules().emission.rateOverTime.SetScalar(30.0f);
    }
    auto feed = [](ParticleSystem& from, ParticleSystem& to, int32_t type)
    {
        from.GetModules().sub.enabled = true;
        from.GetModules().sub.subEmitters.push_back({to.GetInstanceID(), type, kParticleSubEmitterInheritColor});
    };
    feed(*systems[0], *systems[1], kParticleSubEmitterDeath);
    feed(*systems[1], *systems[2], kParticleSubEmitterDeath);
    feed(*systems[0], *systems[3], kParticleSubEmitterBirth);
    feed(*systems[0], *systems[4], kParticleSubEmitterBirth);
    feed(*systems[3], *systems[5], kParticleSubEmitterBirth);
    feed(*systems[4], *systems[5], kParticleSubEmitterBirth);
    for (ParticleSystem* system : systems)
        system->Play();
    ParticleSystemManager& manager = GetParticleSystemManager();
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    uint32_t reached[2] = {};
    for (int frame = 1; frame <= 30; ++frame)
    {
        manager.UpdateAll(0.02f, 0.02 * frame);
        manager.SyncJobs(0.02f);
        for (ParticleSystem* system : systems)
        {
            const ParticleArrays& particles = system->GetParticles();
            const uint32_t n = particles.GetCount();
            mix(&n, sizeof(n));
            mix(particles.position.x.data(), n * sizeof(float));
            mix(particles.position.y.data(), n * sizeof(float));
            mix(particles.agePercent.data(), n * sizeof(float));
        }
        reached[0] = std::max(reached[0], systems[2]->GetParticles().GetCount());
        reached[1] = std::max(reached[1], systems[5]->GetParticles().GetCount());
    }
    EXPECT_GT(reached[0], 0u) << "the chain's second level";
    EXPECT_GT(reached[1], 0u) << "the diamond's foot";
    return hash;
}

class SubEmitterJobs : public ParticleGameObjectFixture
{
public:
    static ParticleSystem& SpawnIn(ParticleGameObjectFixture& fixture, const char* name)
    {
        return static_cast<SubEmitterJobs&>(fixture).Spawn(name);
    }
    void DestroyAll()
    {
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
    }
};
} // namespace

// Spawns write the targets' storage from the feeders' jobs: the result is the
// same on one worker and on four.
TEST_F(SubEmitterJobs, AChainAndADiamondGiveTheSameParticlesOnOneAndFourWorkers)
{
    uint64_t hashes[2] = {};
    const int workers[2] = {1, 4};
    for (int run = 0; run < 2; ++run)
    {
        CreateJobSystem("Particle Jobs", "Worker Thread", workers[run]);
        hashes[run] = RunChainAndDiamond(*this, &SubEmitterJobs::SpawnIn);
        DestroyAll();
        ShutdownJobSystem();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}
