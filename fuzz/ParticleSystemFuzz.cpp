// ParticleSystem and ParticleSystemRenderer objects read from bytes, then
// played. The first byte picks the class (bit 2: the renderer) and the
// reader (bit 0: the converting reader led by the class's own type tree;
// bit 1: swapped byte order); for the renderer, bit 3 reads the data as an
// older stored form (bits 4-5 its version, 1 to 3, 0 meaning 3) through the
// converting reader. The rest is the object's data. Whatever the data: a
// read system keeps the rules of a read (duration, speed, burst count,
// particle cap), a read renderer keeps its stream list ended within its
// buffer and builds a layout from it, the object written back reads again
// to the same writing, and the system plays a few frames without reading or
// writing outside its storage. For the fuzzer's memory the particle cap is
// lowered to 2000 before playing.

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/ParticleRendererStoredForms.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_SystemTree = nullptr;
TypeTree* s_RendererTree = nullptr;
// The older stored forms of versions 1 to 3.
TypeTree* s_OldRendererTrees[3] = {};

TypeTree* MakeOldRendererTree(int32_t version)
{
    OldParticleRendererForm form;
    form.version = version;
    TypeTree* tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    TypeTreeBuilder builder(*tree, 0, &form, sizeof(form));
    builder.TransferRoot(form, "ParticleSystemRenderer");
    return tree;
}

std::vector<uint8_t> WriteOldRenderer(OldParticleRendererForm& form)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter backend(buffer);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.TransferRoot(form, "ParticleSystemRenderer");
    FUZZ_CHECK(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

void CheckSystem(ParticleSystem& system)
{
    const ParticleSystemMainSettings& main = system.main;
    FUZZ_CHECK(main.lengthInSec >= 0.1f && main.lengthInSec <= 100000.0f);
    FUZZ_CHECK(main.simulationSpeed >= 0.0f && main.simulationSpeed <= 100.0f);
    FUZZ_CHECK(main.looping || !main.prewarm);
    const ParticleSystemModules& modules = system.GetModules();
    FUZZ_CHECK(modules.emission.m_BurstCount >= 0 && modules.emission.m_BurstCount <= EmissionModule::kMaxBursts);
    FUZZ_CHECK(modules.initial.maxNumParticles >= 0);
    const ShapeModule& shape = modules.shape;
    FUZZ_CHECK(shape.type >= 0 && shape.type < kShapeTypeCount);
    FUZZ_CHECK(shape.placementMode >= kPlaceVertex && shape.placementMode <= kPlaceTriangle);
    FUZZ_CHECK(shape.radius.value >= 0.01f && shape.angle >= 0.0f && shape.angle <= 90.0f);
    FUZZ_CHECK(shape.arc.value >= 0.0f && shape.arc.value <= 360.0f);
    FUZZ_CHECK(shape.radius.spread >= 0.0f && shape.radius.spread <= 1.0f);
    FUZZ_CHECK(shape.arc.spread >= 0.0f && shape.arc.spread <= 1.0f);
    FUZZ_CHECK(shape.length >= 0.0f && shape.boxX >= 0.0f && shape.boxY >= 0.0f && shape.boxZ >= 0.0f);
    FUZZ_CHECK(shape.m_MeshMaterialIndex >= 0);
    // The motion modules' read rules.
    const NoiseModule& noise = modules.noise;
    FUZZ_CHECK(noise.frequency >= 0.0001f && noise.frequency <= 100000.0f);
    FUZZ_CHECK(noise.octaves >= 1 && noise.octaves <= 4);
    FUZZ_CHECK(noise.octaveMultiplier >= 0.0f && noise.octaveMultiplier <= 1.0f);
    FUZZ_CHECK(noise.octaveScale >= 1.0f && noise.octaveScale <= 4.0f);
    FUZZ_CHECK(noise.quality >= 0 && noise.quality <= 2);
    for (const MinMaxCurve* curve : {&noise.strength, &noise.strengthY, &noise.strengthZ, &noise.scrollSpeed,
                                     &noise.remap, &noise.remapY, &noise.remapZ, &modules.inheritVelocity.m_Curve})
        FUZZ_CHECK(curve->scalar >= -100000.0f && curve->scalar <= 100000.0f);
    FUZZ_CHECK(modules.clampVelocity.dampen >= 0.0f && modules.clampVelocity.dampen <= 1.0f);
    FUZZ_CHECK(!(modules.rotationBySpeed.range.y < modules.rotationBySpeed.range.x + 0.001f));
    for (int32_t count : modules.customData.vectorComponentCount)
        FUZZ_CHECK(count >= 1 && count <= 4);
    const LightsModule& lights = modules.lights;
    FUZZ_CHECK(lights.ratio >= 0.0f && lights.ratio <= 1.0f);
    FUZZ_CHECK(lights.maxLights >= 0);
    FUZZ_CHECK(!(lights.rangeCurve.scalar < 0.0f) && !(lights.intensityCurve.scalar < 0.0f));
}

void Play(ParticleSystem& system)
{
    InitialModule& initial = system.GetModules().initial;
    if (initial.maxNumParticles > 2000)
        initial.maxNumParticles = 2000;
    system.state.playState = kParticleSystemPlaying;
    system.ReseedModules();
    Matrix4x4f matrix;
    for (int frame = 0; frame < 4; ++frame)
    {
        matrix.SetTranslate(Vector3f(float(frame), 0.0f, 0.0f));
        system.ApplyTransformInfo(matrix);
        system.Update(0.05f);
        const ParticleArrays& particles = system.GetParticles();
        FUZZ_CHECK(particles.GetCount() <= uint32_t(initial.maxNumParticles));
        FUZZ_CHECK(particles.agePercent.size() == particles.GetCount());
    }
    // The read system as a sub-emitter target: a death spawn from its first
    // burst and a spawn living through a backlog, both under the cap.
    EmissionState emission;
    SubEmitterSpawn spawn;
    spawn.position = Vector3f(1.0f, 2.0f, 3.0f);
    spawn.velocity = Vector3f(0.0f, 0.0f, 4.0f);
    spawn.colour = 0x80FF00FFu;
    spawn.size = Vector3f(2.0f, 2.0f, 2.0f);
    spawn.parentPendingTime = 0.05f;
    spawn.emission = &emission;
    const EmissionModule& emissionModule = system.GetModules().emission;
    spawn.count = emissionModule.GetBurstCount() > 0 ? int32_t(std::min<uint32_t>(emissionModule.m_Bursts[0].maxCount, 64))
                                                     : 8;
    ParticleSystem::EmitIntoSubEmitter(system, spawn);
    const ParticleArrays& particles = system.GetParticles();
    FUZZ_CHECK(particles.GetCount() <= uint32_t(initial.maxNumParticles));
    FUZZ_CHECK(particles.agePercent.size() == particles.GetCount());
    FUZZ_CHECK(initial.inheritedColor == 0xFFFFFFFFu);
}

void CheckRenderer(ParticleSystemRenderer& renderer)
{
    FUZZ_CHECK(renderer.GetRendererTypeIndex() == kRendererTypeParticleSystem);
    ParticleRendererData& d = renderer.GetData();
    FUZZ_CHECK(std::find(d.m_VertexStreams, d.m_VertexStreams + kParticleStreamBufferSize,
                         uint8_t(kParticleStreamEnd)) != d.m_VertexStreams + kParticleStreamBufferSize);
    FUZZ_CHECK(d.GetDrawnRenderMode() < kParticleRenderModeCount);
    FUZZ_CHECK(d.GetDrawnAlignment() >= 0 && d.GetDrawnAlignment() < kParticleAlignmentCount);
    FUZZ_CHECK(d.GetDrawnSortMode() < kParticleSortModeCount);
    int32_t ids[64];
    FUZZ_CHECK(renderer.GetActiveVertexStreams(ids, 64) <= kParticleStreamBufferSize);
    // Any stored list builds a layout within the stream sizes.
    UpdateVertexLayout(renderer);
    FUZZ_CHECK(d.vertexStride <= 12 + 12 + 16 + 4 + kMaxParticleStreams * 16);
    renderer.CheckConsistency();
    FUZZ_CHECK(d.m_MinParticleSize >= 0.0f && d.m_MaxParticleSize >= d.m_MinParticleSize);
    FUZZ_CHECK(d.m_NormalDirection >= 0.0f && d.m_NormalDirection <= 1.0f);
}
} // namespace

FUZZ_INITIALIZER((Initialize(), s_SystemTree = MakeClassTypeTree<ParticleSystem>(),
                  s_RendererTree = MakeClassTypeTree<ParticleSystemRenderer>(),
                  s_OldRendererTrees[0] = MakeOldRendererTree(1), s_OldRendererTrees[1] = MakeOldRendererTree(2),
                  s_OldRendererTrees[2] = MakeOldRendererTree(3)))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    const uint8_t mode = head & 3;
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((head & 4) != 0)
    {
        if ((head & 8) != 0)
        {
            const int32_t version = (head >> 4) & 3;
            const TypeTree& tree = *s_OldRendererTrees[version == 0 ? 2 : version - 1];
            ReadCheckAndRewrite<ParticleSystemRenderer>(tree, stored, uint8_t(mode | 1), CheckRenderer);
        }
        else
            ReadCheckAndRewrite<ParticleSystemRenderer>(*s_RendererTree, stored, mode, CheckRenderer);
        return 0;
    }
    ReadCheckAndRewrite<ParticleSystem>(*s_SystemTree, stored, mode, CheckSystem);
    TypedObjectHolder<ParticleSystem> played;
    ReadByMode(*played.object, *s_SystemTree, stored, mode);
    Play(*played.object);
    return 0;
}

// The seeds: a reset system, one with bursts, a distance rate, velocity
// over lifetime and a world space, three with every motion module on (3D,
// 2D and 1D noise), one per shape type (with moving,
// stepped and evenly spread arcs and radii, random and spherical
// directions and alignment), and the renderer, for each reader.
void SeedParticleSystem(const std::filesystem::path& folder)
{
    {
        // The reset's automatic seed comes from the manager's generator.
        SeedParticleSystemManagerRandom(1);
        TypedObjectHolder<ParticleSystem> system;
        system.object->Reset();
        SeedEachReader(folder, "particle_system", "system", *system.object);
        ParticleSystemModules& modules = system.object->GetModules();
        system.object->main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
        system.object->main.randomSeed = 1234;
        modules.emission.rateOverDistance.SetScalar(3.0f);
        modules.emission.m_BurstCount = 2;
        modules.emission.m_Bursts[0] = {0.0f, 5, 8, 3, 0.5f};
        modules.emission.m_Bursts[1] = {1.0f, 2, 2, 0, 0.25f};
        modules.velocity.enabled = true;
        modules.velocity.x.SetScalar(2.0f);
        modules.initial.gravityModifier.SetScalar(0.5f);
        modules.initial.maxNumParticles = 50;
        SeedEachReader(folder, "particle_system", "bursts", *system.object);
        {
            // Every motion module on, with values off the defaults.
            modules.rotation.enabled = true;
            modules.rotation.separateAxes = true;
            modules.rotationBySpeed.enabled = true;
            modules.rotationBySpeed.range = Vector2f(1.0f, 4.0f);
            modules.force.enabled = true;
            modules.force.y.SetScalar(-2.0f);
            modules.force.randomizePerFrame = true;
            modules.inheritVelocity.enabled = true;
            modules.inheritVelocity.m_Mode = 1;
            modules.inheritVelocity.m_Curve.SetScalar(0.5f);
            modules.clampVelocity.enabled = true;
            modules.clampVelocity.dampen = 0.5f;
            modules.clampVelocity.separateAxis = true;
            modules.noise.enabled = true;
            modules.noise.octaves = 3;
            modules.noise.separateAxes = true;
            modules.noise.remapEnabled = true;
            modules.noise.scrollSpeed.SetScalar(0.5f);
            modules.externalForces.enabled = true;
            modules.externalForces.multiplier = 2.0f;
            modules.customData.enabled = true;
            modules.customData.mode[0] = kCustomDataVector;
            modules.customData.vectorComponentCount[0] = 3;
            modules.customData.mode[1] = kCustomDataColor;
            SeedEachReader(folder, "particle_system", "motion", *system.object);
            modules.noise.quality = 1;
            modules.clampVelocity.separateAxis = false;
            modules.inheritVelocity.m_Mode = 0;
            SeedEachReader(folder, "particle_system", "motion-2d", *system.object);
            modules.noise.quality = 0;
            SeedEachReader(folder, "particle_system", "motion-1d", *system.object);
            ParticleSystemModule* const motion[] = {&modules.rotation,        &modules.rotationBySpeed, &modules.force,
                                                    &modules.inheritVelocity, &modules.clampVelocity,   &modules.noise,
                                                    &modules.externalForces,  &modules.customData};
            for (ParticleSystemModule* module : motion)
                module->enabled = false;
        }

        // The appearance modules on, with values their reads must limit.
        modules.size.enabled = true;
        modules.size.separateAxes = true;
        modules.size.y.SetScalar(-2.0f);
        modules.sizeBySpeed.enabled = true;
        modules.sizeBySpeed.range = Vector2f(5.0f, 5.0f);
        modules.color.enabled = true;
        modules.color.gradient.minMaxState = 2;
        modules.colorBySpeed.enabled = true;
        modules.colorBySpeed.range = Vector2f(3.0f, 1.0f);
        modules.uv.enabled = true;
        modules.uv.tilesX = 0;
        modules.uv.tilesY = 4;
        modules.uv.animationType = 1;
        modules.uv.rowIndex = 9;
        modules.uv.cycles = 2.7f;
        modules.trail.enabled = true;
        modules.trail.ratio = 0.5f;
        modules.trail.minVertexDistance = -1.0f;
        modules.trail.textureMode = 1;
        modules.trail.worldSpace = true;
        modules.trail.dieWithParticles = false;
        modules.trail.sizeAffectsLifetime = true;
        SeedEachReader(folder, "particle_system", "appearance", *system.object);

        // The scene-interaction modules with values their reads and uses
        // must limit, and references that resolve to nothing, to the system
        // itself, or twice to one system: world collisions at a quality and
        // mode past their values, trigger actions past theirs, sub-emitter
        // entries of every type (one past them), and a light that is no
        // light.
        const int32_t self = system.object->GetInstanceID();
        CollisionModule& collision = modules.collision;
        collision.enabled = true;
        collision.type = 1;
        collision.quality = 5;
        collision.collisionMode = 7;
        collision.maxCollisionShapes = -3;
        collision.collisionMessages = true;
        collision.m_Planes[0] = self;
        collision.m_Planes[2] = 987654;
        TriggerModule& trigger = modules.trigger;
        trigger.enabled = true;
        trigger.inside = 9;
        trigger.exit = kParticleTriggerKill;
        trigger.radiusScale = 0.0f;
        trigger.m_CollisionShapes[1] = self;
        SubModule& sub = modules.sub;
        sub.enabled = true;
        sub.subEmitters.clear();
        sub.subEmitters.push_back({self, kParticleSubEmitterBirth, kParticleSubEmitterInheritColor});
        sub.subEmitters.push_back({self, kParticleSubEmitterDeath, 7});
        sub.subEmitters.push_back({self, kParticleSubEmitterDeath, 7});
        sub.subEmitters.push_back({123456, kParticleSubEmitterCollision, 0});
        sub.subEmitters.push_back({self, 3, 0});
        LightsModule& lights = modules.lights;
        lights.enabled = true;
        lights.ratio = 3.0f;
        lights.randomDistribution = false;
        lights.light = self;
        lights.maxLights = -4;
        lights.rangeCurve.SetScalar(-2.0f);
        SeedEachReader(folder, "particle_system", "interaction", *system.object);
        // A self cycle through every group, with the plane type and a
        // random light distribution.
        collision.type = 0;
        collision.quality = 1;
        sub.subEmitters.clear();
        for (int32_t type = 0; type < kParticleSubEmitterTypeCount; ++type)
            sub.subEmitters.push_back({self, type, 7});
        lights.randomDistribution = true;
        lights.ratio = 0.5f;
        SeedEachReader(folder, "particle_system", "interaction-self", *system.object);
        for (ParticleSystemModule* module : {static_cast<ParticleSystemModule*>(&collision),
                                             static_cast<ParticleSystemModule*>(&trigger),
                                             static_cast<ParticleSystemModule*>(&sub),
                                             static_cast<ParticleSystemModule*>(&lights)})
            module->enabled = false;

        ShapeModule& shape = modules.shape;
        for (int32_t type = 0; type < kShapeTypeCount; ++type)
        {
            shape.type = type;
            shape.radius.mode = type % 4;
            shape.arc.mode = (type + 1) % 4;
            shape.radius.spread = type % 3 == 0 ? 0.25f : 0.0f;
            shape.arc.spread = type % 5 == 0 ? 0.5f : 0.0f;
            shape.arc.value = type % 2 == 0 ? 360.0f : 135.0f;
            shape.radius.value = 0.5f + 0.25f * float(type);
            shape.angle = float(type * 6);
            shape.randomDirectionAmount = type % 3 == 1 ? 0.5f : 0.0f;
            shape.sphericalDirectionAmount = type % 3 == 2 ? 0.75f : 0.0f;
            shape.alignToDirection = type % 2 == 1;
            shape.placementMode = type % 3;
            const std::string name = "shape-" + std::to_string(type);
            SeedEachReader(folder, "particle_system", name.c_str(), *system.object);
        }
    }
    TypedObjectHolder<ParticleSystemRenderer> renderer;
    renderer.object->Reset();
    const std::vector<uint8_t> native = fuzzobjects::Write(*renderer.object);
    for (uint8_t mode = 0; mode < 2; ++mode)
        FuzzSeed(folder, "particle_system", mode == 0 ? "renderer-binary" : "renderer-converting",
                 FuzzWith(uint8_t(4 | mode), native));
    // The current form with custom streams (some ids past the table) and
    // every mode's neighbours.
    {
        ParticleRendererData& d = renderer.object->GetData();
        const int32_t ids[] = {0, 1, 2, 3, 4, 10, 38, 39, 200};
        renderer.object->SetActiveVertexStreams(ids, 9);
        d.m_RenderMode = kParticleRenderModeMesh;
        d.m_SortMode = kParticleSortByDistance;
        d.m_RenderAlignment = kParticleAlignmentFacingCameraPosition;
        d.m_MinParticleSize = -0.1f;
        const std::vector<uint8_t> custom = fuzzobjects::Write(*renderer.object);
        for (uint8_t mode = 0; mode < 2; ++mode)
            FuzzSeed(folder, "particle_system", mode == 0 ? "renderer-custom-binary" : "renderer-custom-converting",
                     FuzzWith(uint8_t(4 | mode), custom));
    }
    // No stream at all: the empty list has no storage to copy from or into.
    {
        renderer.object->GetData().m_VertexStreams[0] = kParticleStreamEnd;
        FuzzRegression(folder, "particle_system", "renderer-with-an-empty-stream-list",
                       FuzzWith(4, fuzzobjects::Write(*renderer.object)));
    }
    // Older stored forms: masks of versions 1 and 2, lists of version 3.
    struct OldSeed
    {
        const char* name;
        int32_t version;
        int32_t mask;
        int32_t streamCount;
    };
    const OldSeed olds[] = {
        {"renderer-v1-default-mask", 1, 27, 0},  {"renderer-v1-mask", 1, 0x10 | 0x20 | 0x2000, 0},
        {"renderer-v2-every-bit", 2, 0x3FFF, 0}, {"renderer-v2-mask", 2, 0x1 | 0x400, 0},
        {"renderer-v3-list", 3, 0, 6},           {"renderer-v3-long-list", 3, 0, 45},
    };
    for (const OldSeed& old : olds)
    {
        OldParticleRendererForm form;
        form.version = old.version;
        form.mask = old.mask;
        form.renderMode = uint16_t(old.version + 1);
        for (int32_t i = 0; i < old.streamCount; ++i)
            form.streams.push_back(uint8_t(i * 7 % 41));
        FuzzSeed(folder, "particle_system", old.name,
                 FuzzWith(uint8_t(4 | 8 | 1 | ((old.version & 3) << 4)), WriteOldRenderer(form)));
    }
}
FUZZ_SEEDS(SeedParticleSystem)
