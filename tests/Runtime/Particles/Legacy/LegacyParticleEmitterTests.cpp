// The legacy emitters: the seeded generators, the update's gating, timed and
// one-shot emission with the particle limit, the script-facing particle
// copies, the stored forms, and the births of the ellipsoid and mesh kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/ParticlesWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Particles/Legacy/LegacyParticleFixture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

using legacytest::LegacyParticleFixture;
using legacytest::ReferenceRand;

namespace
{
// Drives the legacy emitters from outside: each test spawns a game object, sets emitter fields,
// then emits through EmitFromScript, SetParticles or a run of UpdateLegacyParticleEmitters, and
// checks the particle array. The random generators are shared by all emitters, so expected values
// come from a ReferenceRand with the same seed that must take the same draws in the same order.
// The fixture reseeds them and sets a 0.02 s delta time before each test, which lets the births be
// predicted number by number. Stored-form tests write small structs under the emitter's field
// names and read them back through the converting transfer.
class LegacyEmitterTest : public LegacyParticleFixture
{
protected:
    // An ellipsoid emitter at the origin with no shape, velocity or spread:
    // particles are born where the emitter is.
    EllipsoidParticleEmitter& PointEmitter(GameObject*& gameObject, std::initializer_list<const char*> more = {})
    {
        // The emitter's class goes first and the extra classes follow. Spawn puts the Transform in
        // front of them, so callers must not list it.
        std::vector<const char*> classes{"EllipsoidParticleEmitter"};
        classes.insert(classes.end(), more.begin(), more.end());
        gameObject = Spawn("Emitter", classes);
        EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(gameObject);
        // A zero ellipsoid scales every birth offset to nothing, which leaves the emitter's own
        // position. Tests that need a shape set the field again afterwards.
        emitter.m_Ellipsoid = Vector3f(0.0f, 0.0f, 0.0f);
        return emitter;
    }
};

// The version-1 emitter fields the converting read needs.
struct OldEmitter
{
    // Reading the stored 2.0 has to give 0.05, a fortieth of it, so a value passed through
    // unconverted is noticed.
    float emitterVelocityScale = 2.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is part of the stored data and is what marks this value as one to convert.
        transfer.SetVersion(1);
        transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    }
};

// The old renderer kept a single tile count. The read has to carry this 4 into the xTile of the UV
// animation.
struct OldRenderer
{
    int32_t animatedTextureCount = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
};

// Stores a damping of 3, above the upper limit of 1 that the read must enforce. No version is set
// here, because the clamp is checked and not a conversion.
struct StoredDamping
{
    float damping = 3.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(damping, "damping");
    }
};
} // namespace

TEST_F(LegacyEmitterTest, EachGeneratorFollowsTheXorshiftFormulaFromItsSeedAndIsReseededBySceneLoads)
{
    // Pairs each generator with its own seed. The seeds all differ, so two generators swapped by
    // mistake would not match their references.
    const struct
    {
        LegacyParticleGenerator which;
        uint32_t seed;
    } cases[] = {{kLegacyRandEmission, 5}, {kLegacyRandEllipsoid, 3}, {kLegacyRandMesh, 4}, {kLegacyRandAnimator, 2}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetLegacyParticleRandSeed(c.which), c.seed);
        // Held by reference, so the draws below advance the shared generator itself. That is what
        // gives the later reset something to undo.
        Rand& rand = GetLegacyParticleRand(c.which);
        ReferenceRand reference(c.seed);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(rand.GetFloat(), reference.Float()) << c.seed << " draw " << i;
        // GetFloat uses just the low 23 bits of a draw. Comparing one raw draw covers the upper 9
        // bits as well.
        EXPECT_EQ(rand.GetNext(), reference.Next());
    }
    // The scene-load random reset list seeds all four again.
    GetGlobalCallbacks().levelLoadedRandomReset.Invoke();
    // Every generator is seven draws in by now, so matching the first draw of a fresh reference
    // shows that it really was seeded again.
    for (const auto& c : cases)
        EXPECT_EQ(GetLegacyParticleRand(c.which).GetNext(), ReferenceRand(c.seed).Next()) << c.seed;
}

TEST_F(LegacyEmitterTest, TheUpdateIsGatedByTheDeltaTimeTheActiveStateAndTheEnabledFlag)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject, {"ParticleAnimator"});
    ASSERT_TRUE(emitter.IsInActiveList());
    emitter.EmitFromScript(3);
    // Copied by value, because the later steps compare against the energy at birth while the
    // particle itself is aged in place.
    const float energy = emitter.GetParticleArray()[0].energy;

    // Below 0.0001 s nothing at all happens, not even a draw.
    SetDeltaTime(0.00005f);
    // A copy of the generator's state. If the skipped update had drawn even once, the next number
    // of the live generator would differ from the copy's next number.
    const Rand before = GetLegacyParticleRand(kLegacyRandEmission);
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 3);
    EXPECT_EQ(emitter.GetParticleArray()[0].energy, energy);
    EXPECT_EQ(GetLegacyParticleRand(kLegacyRandEmission).GetNext(), Rand(before).GetNext());

    // Off: neither emission nor animation.
    SetDeltaTime(0.1f);
    emitter.SetEnabled(false);
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 3);
    EXPECT_EQ(emitter.GetParticleArray()[0].energy, energy);

    // Not emitting: the animator still ages the particles.
    emitter.SetEnabled(true);
    // Emission and animation are separate switches: this stops births only, while
    // SetEnabled(false) above stopped both.
    emitter.SetEmit(false);
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 3);
    EXPECT_FLOAT_EQ(emitter.GetParticleArray()[0].energy, energy - 0.1f);

    // An inactive game object leaves the list and keeps its particles.
    emitter.SetEmit(true);
    gameObject->SetActive(false);
    EXPECT_FALSE(emitter.IsInActiveList());
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 3);
    EXPECT_FLOAT_EQ(emitter.GetParticleArray()[0].energy, energy - 0.1f);
    gameObject->SetActive(true);
    EXPECT_TRUE(emitter.IsInActiveList());
}

TEST_F(LegacyEmitterTest, FiftyPerSecondAtSixteenMillisecondFramesCarriesTheRemainder)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject);
    SetDeltaTime(0.016f);
    float accumulator = 0.0f;
    int32_t expectedCount = 0;
    // Starts from the emission generator's seed. The emitter takes one draw per frame for its
    // rate, even though the minimum and maximum are both 50 here.
    ReferenceRand rates(5);
    for (int32_t frame = 0; frame < 40; ++frame)
    {
        const int32_t before = emitter.GetParticleCount();
        UpdateLegacyParticleEmitters();
        const float r = rates.Float();
        // The blend is written out, not shortened to 50, to repeat the emitter's rounding. The sum
        // comes close to whole numbers, where a tiny difference would move a birth to another
        // frame.
        const float rate = (1.0f - r) * 50.0f + r * 50.0f;
        // Each frame adds 50 * 0.016 = 0.8. From zero the sums run 0.8, 1.6, 1.4, 1.2, 1.0, so the
        // first frame emits nothing and the next four one particle each, then the pattern repeats.
        const float a = rate * 0.016f + accumulator;
        const int32_t whole = int32_t(a);
        accumulator = a - float(whole);
        expectedCount += whole;
        const int32_t emitted = emitter.GetParticleCount() - before;
        EXPECT_TRUE(emitted == 0 || emitted == 1) << frame;
        EXPECT_EQ(emitter.GetParticleCount(), expectedCount) << frame;
        EXPECT_FLOAT_EQ(emitter.emissionAccumulator, accumulator) << frame;
    }
    // 40 frames of 0.8 particles make 32. Dropping the remainder each frame would give none at
    // all, since 0.8 truncates to 0.
    EXPECT_EQ(expectedCount, 32);
}

TEST_F(LegacyEmitterTest, AOneShotEmitterFiresOneBurstOnlyWhileItIsEmpty)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject);
    emitter.m_OneShot = true;
    // In one-shot mode the emission value is the size of the burst, not a rate: 20 per second over
    // the 0.02 s step would give 0.4 of a particle.
    emitter.minEmission = emitter.maxEmission = 20.0f;
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 20);
    UpdateLegacyParticleEmitters();
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 20);
    // Emptying the emitter is enough to arm it again; no flag has to be reset.
    emitter.ClearParticles();
    UpdateLegacyParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 20);
}

TEST_F(LegacyEmitterTest, EmissionStopsAtTheLimitAndScriptCountsBelowOneDoNothing)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject);
    emitter.EmitFromScript(20000);
    EXPECT_EQ(emitter.GetParticleCount(), kMaxLegacyParticles);
    // The single-particle path has to respect the same limit as the counted one, so a full emitter
    // drops this birth.
    emitter.EmitOne(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    EXPECT_EQ(emitter.GetParticleCount(), kMaxLegacyParticles);

    // A negative count would wrap past the live particles.
    emitter.ClearParticles();
    emitter.EmitFromScript(2);
    for (int32_t count : {0, -1, -2147483647})
        emitter.EmitFromScript(count);
    EXPECT_EQ(emitter.GetParticleCount(), 2);
    // The count alone would not show an overwritten entry, so the last live particle is checked
    // for its energy too.
    EXPECT_GT(emitter.GetParticleArray()[1].energy, 0.0f);
}

TEST_F(LegacyEmitterTest, ScriptParticlesConvertUnitsDropTheDeadAndCheckTheirRanges)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject);
    std::vector<LegacyScriptParticle> in;
    // Zero and negative energies count as dead. Entries 1 and 3 are dropped and 0, 2 and 4 close
    // up in their original order, which the x positions make visible.
    const float energies[] = {1.0f, 0.0f, 2.0f, -1.0f, 3.0f};
    for (int32_t i = 0; i < 5; ++i)
        in.push_back(LegacyScriptParticle{Vector3f(float(i), 0, 0), Vector3f(0, float(i), 0), 0.5f, 90.0f, 180.0f,
                                          energies[i], 2.5f, ColorRGBAf(1.0f, 0.5f, 0.0f, 2.0f)});
    emitter.SetParticles(in.data(), 5);
    ASSERT_EQ(emitter.GetParticleCount(), 3);
    const float kept[] = {0.0f, 2.0f, 4.0f};
    for (int32_t i = 0; i < 3; ++i)
    {
        const ParticleRecord& p = emitter.GetParticleArray()[uint32_t(i)];
        EXPECT_EQ(p.position.x, kept[i]);
        // The start energy is never below the current energy: energies 1 and 2 keep the given 2.5,
        // while 3 raises it to 3.
        EXPECT_EQ(p.startEnergy, std::max(p.energy, 2.5f));
        EXPECT_FLOAT_EQ(p.rotation, 3.1415927f / 2.0f);
        // Channels are clamped and rounded to bytes: 0.5 * 255 = 127.5 becomes 128, and the alpha
        // of 2.0 becomes 255.
        EXPECT_EQ(p.color, ColorRGBA32(255, 128, 0, 255));
    }
    std::vector<LegacyScriptParticle> out(3);
    ASSERT_TRUE(emitter.GetParticles(out.data(), 0, 3));
    EXPECT_FLOAT_EQ(out[1].rotation, 90.0f);
    EXPECT_FLOAT_EQ(out[1].angularVelocity, 180.0f);
    // Colours do not survive the round trip exactly. The 0.5 that went in comes back as 128 / 255,
    // about 0.502.
    EXPECT_FLOAT_EQ(out[1].color.g, 128.0f / 255.0f);
    EXPECT_EQ(emitter.GetInfo().aabb.m_Max.x, 4.0f);

    LogCapture logs;
    // The arguments are a start and a count. Start 2 with count 2 would need four particles where
    // three exist; the next call fails on its negative start alone.
    EXPECT_FALSE(emitter.GetParticles(out.data(), 2, 2));
    EXPECT_FALSE(emitter.GetParticles(out.data(), -1, 1));
    EXPECT_EQ(logs.Count("Reading out of bounds particles"), 2);

    // Copies of entry 0, which has energy 1, so none is dropped as dead and the limit alone
    // decides the final count.
    std::vector<LegacyScriptParticle> many(kMaxLegacyParticles + 5, in[0]);
    emitter.SetParticles(many.data(), int32_t(many.size()));
    EXPECT_EQ(logs.Count("You are assigning more than 16250 particles"), 1);
    EXPECT_EQ(emitter.GetParticleCount(), kMaxLegacyParticles);
    // A null array is accepted together with a count of zero, and empties the emitter.
    emitter.SetParticles(nullptr, 0);
    EXPECT_EQ(emitter.GetParticleCount(), 0);
}

TEST_F(LegacyEmitterTest, OlderStoredFormsConvertAndTheDampingIsClamped)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject, {"ParticleAnimator", "ParticleRenderer"});
    OldEmitter oldEmitter;
    StoredObject storedEmitter(oldEmitter, "EllipsoidParticleEmitter");
    storedEmitter.Read([&](TypeTreeMatchingReader& reader) { emitter.TransferMatchingRead(reader); });
    EXPECT_FLOAT_EQ(emitter.emitterVelocityScale, 0.05f);

    ParticleAnimator& animator = Get<ParticleAnimator>(gameObject);
    StoredDamping damping;
    StoredObject storedDamping(damping, "ParticleAnimator");
    storedDamping.Read([&](TypeTreeMatchingReader& reader) { animator.TransferMatchingRead(reader); });
    EXPECT_EQ(animator.damping, 1.0f);

    ParticleRenderer& renderer = Get<ParticleRenderer>(gameObject);
    OldRenderer oldRenderer;
    StoredObject storedRenderer(oldRenderer, "ParticleRenderer");
    storedRenderer.Read([&](TypeTreeMatchingReader& reader) { renderer.TransferMatchingRead(reader); });
    EXPECT_EQ(renderer.GetUVAnimation().xTile, 4);
}

namespace
{
// Mixes unusable values with a usable one, to show that the read repairs field by field and does
// not reject the whole object.
struct BadEmitter
{
    float maxSize = NAN;
    // Only y is infinite. The repair works per component, so the result is (1, 0, 2) and the
    // finite x and z stay.
    Vector3f worldVelocity{1.0f, INFINITY, 2.0f};
    float maxEnergy = 5.0f;
    // A field of the ellipsoid emitter itself, not of its base. It is what brings about the second
    // report.
    float minEmitterRange = -4.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(maxSize, "maxSize");
        transfer.Transfer(maxEnergy, "maxEnergy");
        transfer.Transfer(worldVelocity, "worldVelocity");
        transfer.Transfer(minEmitterRange, "m_MinEmitterRange");
    }
};
} // namespace

TEST_F(LegacyEmitterTest, StoredValuesOutOfRangeTakeTheirDefaultsAndAreReported)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject);
    BadEmitter bad;
    StoredObject stored(bad, "EllipsoidParticleEmitter");
    LogCapture logs;
    stored.Read([&](TypeTreeMatchingReader& reader) { emitter.TransferMatchingRead(reader); });
    EXPECT_EQ(emitter.maxSize, 0.1f);
    EXPECT_EQ(emitter.maxEnergy, 5.0f);
    EXPECT_EQ(emitter.worldVelocity, Vector3f(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(emitter.m_MinEmitterRange, 0.0f);
    // Once for the base's fields, once for the ellipsoid's, each naming the object.
    EXPECT_EQ(logs.Count("EllipsoidParticleEmitter \"Emitter\" stores values out of range"), 2);
}

TEST_F(LegacyEmitterTest, AnEllipsoidBirthDrawsItsNumbersInOrder)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject);
    // Three different radii, so that an exchanged axis shows up in the position checks.
    emitter.m_Ellipsoid = Vector3f(2.0f, 1.0f, 3.0f);
    emitter.minSize = 0.5f;
    emitter.maxSize = 1.5f;
    emitter.minEnergy = 1.0f;
    emitter.maxEnergy = 2.0f;
    emitter.rndVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    emitter.rndAngularVelocity = 30.0f;
    emitter.angularVelocity = 10.0f;
    // The rotation draw is taken only when random rotation is on. Running both ways shows that the
    // later draws move by one place accordingly.
    for (bool rotation : {false, true})
    {
        emitter.rndRotation = rotation;
        emitter.ClearParticles();
        // The generator has to restart on each pass, since the reference below begins again at
        // seed 3.
        ResetLegacyParticleRand(kLegacyRandEllipsoid);
        emitter.EmitFromScript(1);
        const ParticleRecord& p = emitter.GetParticleArray()[0];

        ReferenceRand r(3);
        const float dt = 0.02f;
        const float life = r.Float();
        // The blend runs from maximum to minimum: a draw of 0 gives an energy of 2 and a draw of 1
        // gives 1. Size further down follows the same direction.
        EXPECT_FLOAT_EQ(p.startEnergy, (1 - life) * 2.0f + life * 1.0f);
        EXPECT_FLOAT_EQ(p.energy, p.startEnergy + dt + 0.001f);
        r.Float(), r.Float(); // the spread along the first frame and the emitter's path (both zero here)
        // A uniform z with a uniform angle around the axis spreads the directions evenly over the
        // sphere.
        const float z = 1.0f - 2.0f * r.Float();
        const float phi = (1.0f - r.Float()) * 6.2831855f;
        const float s3 = r.Float();
        // The cube root spreads births evenly through the volume, not crowded at the centre. A
        // draw of 0.875 leaves 0.125 and so a scale of 0.5.
        const float s = std::pow(s3 * 0.0f + (1.0f - s3), 0.33333334f);
        const Vector3f d(std::cos(phi) * std::sqrt(1 - z * z), std::sin(phi) * std::sqrt(1 - z * z), z);
        EXPECT_NEAR(p.position.x, d.x * 2.0f * s, 1e-5f);
        EXPECT_NEAR(p.position.y, d.y * 1.0f * s, 1e-5f);
        EXPECT_NEAR(p.position.z, d.z * 3.0f * s, 1e-5f);
        // These values are not checked, but they have to be consumed; otherwise every later
        // comparison would use the wrong draw.
        r.Float(), r.Float(), r.Float(); // the random velocity
        const float rotationDraw = rotation ? r.Float() : 0.0f;
        EXPECT_FLOAT_EQ(p.rotation, rotation ? (1 - rotationDraw) * 6.2831855f : 0.0f);
        const float a = r.Float();
        // The random part spans plus or minus 30 degrees around the fixed 10, so the result lies
        // between -20 and 40 degrees per second before the conversion to radians.
        EXPECT_FLOAT_EQ(p.angularVelocity, ((1 - a) * 30.0f - a * 30.0f + 10.0f) * 3.1415927f / 180.0f);
        const float size = r.Float();
        EXPECT_FLOAT_EQ(p.size, (1 - size) * 1.5f + size * 0.5f) << "rotation " << rotation;
        EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
    }
}

TEST_F(LegacyEmitterTest, AFullMinimumRangePutsEveryParticleOnTheSurface)
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject);
    emitter.m_Ellipsoid = Vector3f(2.0f, 1.0f, 3.0f);
    // With the minimum at 1 the radial scale can only be 1, whatever is drawn.
    emitter.m_MinEmitterRange = 1.0f;
    emitter.EmitFromScript(200);
    for (const ParticleRecord& p : emitter.GetParticleArray())
    {
        // The ellipsoid's equation with radii 2, 1 and 3: a point on the surface gives 1, one
        // inside gives less. The emitter sits at the origin, so positions need no shift.
        const float q = (p.position.x / 2) * (p.position.x / 2) + p.position.y * p.position.y +
                        (p.position.z / 3) * (p.position.z / 3);
        EXPECT_NEAR(q, 1.0f, 1e-4f);
    }
    // The box holds every birth.
    EXPECT_LE(emitter.GetInfo().aabb.m_Max.z, 3.0f + 1e-5f);
    EXPECT_GE(emitter.GetInfo().aabb.m_Min.z, -3.0f - 1e-5f);
}

namespace
{
// Adds a mesh emitter helper to the same fixture, so the seeding, delta time and clean-up of
// spawned objects stay as they are above.
class LegacyMeshEmitterTest : public LegacyEmitterTest
{
protected:
    MeshParticleEmitter& MeshEmitter(Mesh* mesh)
    {
        GameObject* gameObject = Spawn("MeshEmitter", {"MeshParticleEmitter"});
        MeshParticleEmitter& emitter = Get<MeshParticleEmitter>(gameObject);
        // The mesh is referenced by instance ID, and 0 is the empty reference, which gives an
        // emitter without a mesh.
        emitter.m_Mesh = PPtr<Mesh>::FromInstanceID(mesh != nullptr ? mesh->GetInstanceID() : 0);
        return emitter;
    }
};
} // namespace

TEST_F(LegacyMeshEmitterTest, SystematicEmissionWalksTheVerticesAcrossFrames)
{
    Mesh* mesh = MakeMesh();
    Fill(*mesh, 3, {0, 1, 2});
    MeshParticleEmitter& emitter = MeshEmitter(mesh);
    emitter.m_Systematic = true;
    emitter.EmitFromScript(5);
    // The walk continues where the first call stopped: 0, 1, 2, 0, 1 and then 2, 0, 1, 2, 0.
    // Starting over at each call would put a 0 in sixth place.
    emitter.EmitFromScript(5);
    std::vector<int32_t> vertices;
    // Fill places vertex i at x = i, so the position tells which vertex a particle came from.
    for (const ParticleRecord& p : emitter.GetParticleArray())
        vertices.push_back(int32_t(p.position.x));
    EXPECT_EQ(vertices, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
}

TEST_F(LegacyMeshEmitterTest, NormalVelocityAddsTwiceTheUnitWorldNormal)
{
    Mesh* mesh = MakeMesh();
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    // Lengths 3, 2 and 1 on purpose: without normalisation the speeds would differ from vertex to
    // vertex.
    const Vector3f normals[] = {Vector3f(3, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 1)};
    ASSERT_TRUE(mesh->SetVertices(positions, 3));
    ASSERT_TRUE(mesh->SetNormals(normals, 3));
    meshtest::MeshFixture::SetIndices(*mesh, {0, 1, 2}, kPrimitiveTriangles);
    MeshParticleEmitter& emitter = MeshEmitter(mesh);
    Transform& transform = TransformOf(emitter.GetGameObjectPtr());
    // A quarter turn about y and a non-uniform scale: the normal matrix
    // keeps the normals' directions.
    transform.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 3.1415927f / 2.0f, 0.0f)));
    transform.SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    // Systematic order ties particle i to vertex i, which the loop below relies on.
    emitter.m_Systematic = true;
    // Equal limits make the speed exactly 2, whatever the random draw is.
    emitter.m_MinNormalVelocity = emitter.m_MaxNormalVelocity = 2.0f;
    emitter.worldVelocity = Vector3f(0.0f, 5.0f, 0.0f);
    emitter.EmitFromScript(3);
    const Quaternionf rotation = transform.GetRotation();
    for (uint32_t i = 0; i < 3; ++i)
    {
        const Vector3f n = Normalize(RotateVectorByQuat(rotation, Normalize(normals[i])));
        // The world velocity is added without being rotated. For the second normal, which the turn
        // about y leaves alone, the result is (0, 5 + 2, 0).
        const Vector3f expected = Vector3f(0.0f, 5.0f, 0.0f) + n * 2.0f;
        const Vector3f v = emitter.GetParticleArray()[i].velocity;
        EXPECT_NEAR(v.x, expected.x, 1e-5f) << i;
        EXPECT_NEAR(v.y, expected.y, 1e-5f) << i;
        EXPECT_NEAR(v.z, expected.z, 1e-5f) << i;
    }
}

TEST_F(LegacyMeshEmitterTest, MeshesThatCannotGiveTrianglesInitialiseNothing)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        int32_t topology;
    };
    // In the last strip every run of three neighbouring indices (0 0 1, 0 1 1, 1 1 2, 1 2 2)
    // repeats a vertex, so no triangle has an area.
    const Case cases[] = {
        {"a strip of two indices", {0, 1}, kPrimitiveTriangleStrip},
        {"a list with an index past the vertices", {0, 1, 7}, kPrimitiveTriangles},
        {"lines", {0, 1, 1, 2}, kPrimitiveLines},
        {"a strip of degenerate triangles only", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = MakeMesh();
        Fill(*mesh, 3, c.indices, c.topology);
        MeshParticleEmitter& emitter = MeshEmitter(mesh);
        emitter.m_InterpolateTriangles = true;
        emitter.EmitFromScript(4);
        // The particles are still counted, even though their birth was not carried out. The zero
        // energy below is the sign of that.
        ASSERT_EQ(emitter.GetParticleCount(), 4) << c.name;
        for (const ParticleRecord& p : emitter.GetParticleArray())
            EXPECT_EQ(p.energy, 0.0f) << c.name;
    }
    // A strip with one good triangle among degenerate ones always finds it.
    Mesh* strip = MakeMesh();
    // The runs are 0 0 1, 0 1 1, 1 1 2 and 1 2 0, and only the last has three different vertices.
    // Twenty births make it likely that a random start lands on a degenerate run too.
    Fill(*strip, 3, {0, 0, 1, 1, 2, 0}, kPrimitiveTriangleStrip);
    MeshParticleEmitter& emitter = MeshEmitter(strip);
    emitter.m_InterpolateTriangles = true;
    emitter.EmitFromScript(20);
    for (const ParticleRecord& p : emitter.GetParticleArray())
    {
        EXPECT_GT(p.energy, 0.0f);
        // Inside the triangle (1, 2, 0): x = vertex index, y = x / 2.
        EXPECT_NEAR(p.position.y, 0.5f * p.position.x, 1e-5f);
    }
    // Without a mesh every particle is born at the mesh space's origin.
    MeshParticleEmitter& bare = MeshEmitter(nullptr);
    bare.EmitFromScript(3);
    for (const ParticleRecord& p : bare.GetParticleArray())
    {
        // A missing mesh differs from an unusable one: these births are carried out and have
        // energy.
        EXPECT_GT(p.energy, 0.0f);
        EXPECT_EQ(p.position, Vector3f(0.0f, 0.0f, 0.0f));
    }
}

TEST_F(LegacyEmitterTest, TheParticlesWiringFillsSlotEightyAndTheLevelLoadCleanupList)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    InstallParticlesWiring();
    EXPECT_EQ(table[PlayerLoopSlot::LegacyParticlesUpdate], &UpdateLegacyParticleEmitters);
    EXPECT_TRUE(GetGlobalCallbacks().levelLoadCleanup.IsRegistered(&UpdateLegacyParticleEmitters));

    // The list's run takes an active emitter one more step.
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter& emitter = PointEmitter(gameObject);
    // One step at the default 50 per second gives 50 * 0.1 = 5 particles, the count expected after
    // the list has run.
    SetDeltaTime(0.1f);
    GetGlobalCallbacks().levelLoadCleanup.Invoke();
    EXPECT_EQ(emitter.GetParticleCount(), 5);

    // The hook table and the callback lists are global, so the wiring has to be taken out again or
    // it would remain for later tests in the same process.
    UninstallParticlesWiring();
    EXPECT_EQ(table[PlayerLoopSlot::LegacyParticlesUpdate], nullptr);
    EXPECT_FALSE(GetGlobalCallbacks().levelLoadCleanup.IsRegistered(&UpdateLegacyParticleEmitters));
}
