/*
 * Checks how a particle shape module places particles and sets their directions, and also its
 * defaults, clamping, stored form and emission bounds. The placement tests share one path: Seeded
 * builds a module with a fixed random seed, Emit resets a batch of particles and hands it to the
 * module, and the test reads positions and velocities back through Emitted. Shapes that draw at
 * random are judged either by geometry that must hold for each particle or by the share of hits,
 * which ExpectShare compares with a binomial tolerance. The mode pickers, the alignment step and
 * the bounds are called directly, with inputs worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
constexpr float kPi = 3.14159265f;

// n particles at the origin moving along +z with unit speed, placed by the
// module in one emission call of n.
struct Emitted
{
    // Each Create here is matched by the one Release in the destructor, so an Emitted is handed on
    // by reference and not copied.
    ParticleArrays* arrays = ParticleArrays::Create();
    ~Emitted() { arrays->Release(); }
    float x(uint32_t i) const { return arrays->position.x[i]; }
    float y(uint32_t i) const { return arrays->position.y[i]; }
    float z(uint32_t i) const { return arrays->position.z[i]; }
    Vector3f v(uint32_t i) const
    {
        return Vector3f(arrays->velocity.x[i], arrays->velocity.y[i], arrays->velocity.z[i]);
    }
};

void Emit(ShapeModule& shape, Emitted& out, uint32_t n, const ParticleSystemState& state = ParticleSystemState(),
          const EmissionState& emission = EmissionState())
{
    // The count is set before the loop writes the elements. Every particle then gets the same
    // input, so whatever a test reads back afterwards comes from the module. Unit speed lets the
    // resulting velocity be compared directly with a unit direction.
    out.arrays->SetCount(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        out.arrays->position.x[i] = out.arrays->position.y[i] = out.arrays->position.z[i] = 0.0f;
        out.arrays->velocity.x[i] = out.arrays->velocity.y[i] = 0.0f;
        out.arrays->velocity.z[i] = 1.0f;
    }
    EmissionState atOnce = emission;
    shape.Emit(state, *out.arrays, atOnce, Matrix4x4f(), 0, false, n);
}

// The seed reaches the module only through ResetRandom, which takes it from the main settings.
// Because it is fixed, the share checks see the same draws in each run and cannot pass one time
// and fail the next.
ShapeModule Seeded(int32_t type, uint32_t seed = 1)
{
    ShapeModule shape;
    shape.type = type;
    ParticleSystemMainSettings main;
    main.randomSeed = seed;
    shape.ResetRandom(main);
    return shape;
}

float Degrees(float x, float y)
{
    // atan2 answers from -180 to 180 degrees, so a point at (0, -2) gives -90 and is returned as
    // 270. The small negative threshold keeps a rounding error just below zero near 0 instead of
    // turning it into almost 360.
    float a = std::atan2(y, x) * 180.0f / kPi;
    return a < -0.01f ? a + 360.0f : a;
}

// |share - p| within five binomial standard deviations of n draws.
void ExpectShare(uint32_t hits, uint32_t n, double p, const char* what)
{
    // For n = 20000 and p = 1/3 one standard deviation is sqrt(0.2222 / 20000), about 0.0033, so
    // the share may be off by about 0.017. A p of 0 or 1 would leave no tolerance at all.
    const double share = double(hits) / double(n);
    EXPECT_NEAR(share, p, 5.0 * std::sqrt(p * (1.0 - p) / double(n))) << what;
}

// A version-3 and version-2 module: radius and arc as plain floats, and the
// old random-direction switch.
struct OldShapeModule
{
    int32_t version = 3;
    bool randomDirection = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes in ahead of the fields, and the fields follow in the order of the old
        // layout; the reading module picks its conversion by that version.
        transfer.SetVersion(version);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        // The test below expects this number to come back as kShapeDisc.
        int32_t type = 10;
        transfer.Transfer(type, "type");
        float radius = 2.5f;
        float arc = 180.0f;
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
        if (version <= 2)
        {
            transfer.Transfer(randomDirection, "randomDirection");
            transfer.Align();
        }
    }
};
} // namespace

TEST(ShapeModule, DefaultsAreAnEnabledRandomConeWithUnitSizesAndMeshColours)
{
    ShapeModule shape;
    // Two fields are overwritten first, so that the checks on them show what SetDefaults writes
    // and not what the constructor left behind.
    shape.type = 0;
    shape.radius.mode = kMultiModeLoop;
    shape.SetDefaults();
    EXPECT_TRUE(shape.enabled);
    EXPECT_EQ(shape.type, kShapeConeBase);
    EXPECT_EQ(shape.radius.value, 1.0f);
    EXPECT_EQ(shape.angle, 25.0f);
    EXPECT_EQ(shape.length, 5.0f);
    EXPECT_EQ(shape.boxX * shape.boxY * shape.boxZ, 1.0f);
    EXPECT_EQ(shape.arc.value, 360.0f);
    EXPECT_EQ(shape.radius.mode, kMultiModeRandom);
    EXPECT_EQ(shape.arc.mode, kMultiModeRandom);
    EXPECT_EQ(shape.radius.speed.scalar, 1.0f);
    EXPECT_EQ(shape.arc.speed.scalar, 1.0f);
    EXPECT_TRUE(shape.m_UseMeshColors);
    EXPECT_TRUE(shape.AllowsCulling());
}

TEST(ShapeModule, ValidationClampsEveryValueThatSelectsAShapeOrSizesIt)
{
    // A NaN compares false with everything, so a clamp that only asks whether a value is below the
    // floor would let it through. The last row wants the floor instead: 0.01 for the radius, 0 for
    // the length and the box.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One input column drives several fields: spread also fills both direction amounts, and type
    // also fills the placement mode and the mesh material index. The expected columns hold the
    // values after clamping, so a row already in range, or exactly on the floor, must come back
    // unchanged.
    struct Case
    {
        const char* name;
        int32_t type;
        float radius, angle, spread, length, box, arc;
        int32_t wantType;
        float wantRadius, wantAngle, wantSpread, wantLength, wantBox, wantArc;
    };
    const Case cases[] = {
        {"in range", 3, 2.0f, 30.0f, 0.5f, 4.0f, 2.0f, 90.0f, 3, 2.0f, 30.0f, 0.5f, 4.0f, 2.0f, 90.0f},
        {"above", 20, 2.0f, 120.0f, 1.5f, 4.0f, 2.0f, 400.0f, 16, 2.0f, 90.0f, 1.0f, 4.0f, 2.0f, 360.0f},
        {"below", -1, -1.0f, -5.0f, -0.5f, -4.0f, -2.0f, -10.0f, 0, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"radius at the floor", 4, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"not a number", 4, nan, 10.0f, 0.0f, nan, nan, 10.0f, 4, 0.01f, 10.0f, 0.0f, 0.0f, 0.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        ShapeModule shape;
        shape.type = c.type;
        shape.radius.value = c.radius;
        shape.angle = c.angle;
        shape.radius.spread = shape.arc.spread = c.spread;
        shape.length = c.length;
        shape.boxX = shape.boxY = shape.boxZ = c.box;
        shape.arc.value = c.arc;
        shape.placementMode = c.type;
        shape.randomDirectionAmount = shape.sphericalDirectionAmount = c.spread;
        shape.m_MeshMaterialIndex = c.type;
        shape.ValidateAfterTransfer();
        EXPECT_EQ(shape.type, c.wantType) << c.name;
        EXPECT_EQ(shape.radius.value, c.wantRadius) << c.name;
        EXPECT_EQ(shape.angle, c.wantAngle) << c.name;
        EXPECT_EQ(shape.radius.spread, c.wantSpread) << c.name;
        EXPECT_EQ(shape.arc.spread, c.wantSpread) << c.name;
        EXPECT_EQ(shape.randomDirectionAmount, c.wantSpread) << c.name;
        EXPECT_EQ(shape.length, c.wantLength) << c.name;
        EXPECT_EQ(shape.boxX, c.wantBox) << c.name;
        EXPECT_EQ(shape.boxZ, c.wantBox) << c.name;
        EXPECT_EQ(shape.arc.value, c.wantArc) << c.name;
        // These fields were given the type column, so they are checked by range only: 20 has to
        // come down to 2 or less, and -1 has to rise to 0 or more.
        EXPECT_GE(shape.placementMode, 0) << c.name;
        EXPECT_LE(shape.placementMode, 2) << c.name;
        EXPECT_GE(shape.m_MeshMaterialIndex, 0) << c.name;
    }
}

TEST(ShapeModule, StoredFormRoundTripsAndOlderVersionsConvertRadiusArcAndRandomDirection)
{
    ShapeModule written;
    // Radius, radius mode, arc and arc speed get values other than the defaults, so a field
    // dropped from the stored form would show up as its default after reading.
    written.type = kShapeBoxEdges;
    written.radius.value = 3.0f;
    written.radius.mode = kMultiModePingPong;
    written.radius.spread = 0.25f;
    written.arc.value = 45.0f;
    written.arc.speed.SetScalar(2.0f);
    written.alignToDirection = true;
    written.sphericalDirectionAmount = 0.5f;
    written.m_Mesh = 0;
    StoredObject stored(written, "ShapeModule");
    ShapeModule read;
    stored.ReadInto(read, 0, "ShapeModule");
    EXPECT_EQ(read.type, kShapeBoxEdges);
    EXPECT_EQ(read.radius.value, 3.0f);
    EXPECT_EQ(read.radius.mode, kMultiModePingPong);
    EXPECT_EQ(read.radius.spread, 0.25f);
    EXPECT_EQ(read.arc.value, 45.0f);
    EXPECT_EQ(read.arc.speed.scalar, 2.0f);
    EXPECT_TRUE(read.alignToDirection);
    EXPECT_EQ(read.sphericalDirectionAmount, 0.5f);

    for (int32_t version : {3, 2})
    {
        OldShapeModule old;
        old.version = version;
        StoredObject oldStored(old, "ShapeModule");
        ShapeModule module;
        // The target starts with a loop mode and a speed of 5. Old data holds only plain floats,
        // so the conversion itself must put back the random mode and the constant speed of 1 and
        // not keep what was there.
        module.radius.mode = kMultiModeLoop;
        module.arc.speed.SetScalar(5.0f);
        oldStored.ReadInto(module, 0, "ShapeModule");
        EXPECT_EQ(module.type, kShapeDisc) << version;
        EXPECT_EQ(module.radius.value, 2.5f) << version;
        EXPECT_EQ(module.radius.mode, kMultiModeRandom) << version;
        EXPECT_EQ(module.radius.spread, 0.0f) << version;
        EXPECT_EQ(module.arc.value, 180.0f) << version;
        EXPECT_EQ(module.arc.speed.minMaxState, kMinMaxCurveConstant) << version;
        EXPECT_EQ(module.arc.speed.scalar, 1.0f) << version;
        // Only version 2 stores the switch, and it stores true, which becomes a full amount of 1.
        // Version 3 has nothing to convert and ends at 0.
        EXPECT_EQ(module.randomDirectionAmount, version == 2 ? 1.0f : 0.0f) << version;
    }
}

TEST(ShapeModule, ModePickersSnapLoopAndTurnBack)
{
    // Random with spread 0.25 over a full circle: quarter turns only.
    Rand4 rand;
    rand.Seed(7u);
    const float v = 2.0f * kPi;
    for (int draw = 0; draw < 200; ++draw)
    {
        const Lanes4 a = PickMultiModeRandom(rand, v, 0.25f * v);
        for (int k = 0; k < 4; ++k)
        {
            // The step is a quarter of the full circle, so dividing by pi / 2 must give a whole
            // number: a pick of pi gives 2. Each call fills four lanes, and each of them is
            // checked.
            const float quarters = a[k] / (0.5f * kPi);
            EXPECT_NEAR(quarters, std::round(quarters), 1e-5f);
            EXPECT_LE(a[k], v);
        }
    }

    // Loop, speed 1: one particle per step of dt advances 2 pi dt and wraps.
    const float dt = 0.3f;
    float previousValue = 0.0f;
    float phase = 0.0f;
    for (int step = 1; step <= 10; ++step)
    {
        const float before = phase;
        phase += dt;
        Lanes4 counter(0.0f, 1.0f, 2.0f, 3.0f);
        // Lane 0 has counter 0 and so yields the current phase itself. At step 4 the phase is 1.2
        // turns, which wraps to 0.2 turns, about 1.257.
        const float value = PickMultiModeLoop(v, 0.0f, phase * v, before * v, 0.0f, counter)[0];
        EXPECT_NEAR(value, std::fmod(double(phase) * v, double(v)), 1e-4f) << step;
        // One call serves four particles, so each lane's counter moves on by four.
        EXPECT_EQ(counter[0], 4.0f);
        // A value below the previous one means the phase has wrapped, as from 0.9 to 0.2 turns,
        // and the plain difference is then no step. The first step has no earlier pick to compare
        // with.
        if (step > 1 && value > previousValue)
            EXPECT_NEAR(value - previousValue, dt * v, 1e-4f) << step;
        previousValue = value;
    }

    // Ping-pong over 180 degrees at speed 0.5: out during the first second,
    // back during the next; the turning point gives 0.
    const float half = kPi;
    auto pingPong = [half](float turns)
    {
        Lanes4 counter;
        // Current and previous phase are equal, so only the folding is tested. With 0.75 turns the
        // phase is 1.5 pi, which is half a pi past the end at pi and folds back to 0.5 pi.
        return PickMultiModePingPong(half, 0.0f, turns * 2.0f * kPi, turns * 2.0f * kPi, 0.0f, counter)[0];
    };
    EXPECT_NEAR(pingPong(0.5f * 0.5f), 0.5f * half, 1e-4f);
    EXPECT_NEAR(pingPong(0.5f * 1.5f), 0.5f * half, 1e-4f);
    EXPECT_NEAR(pingPong(0.5f * 0.9f), 0.9f * half, 1e-4f);
    EXPECT_NEAR(pingPong(0.5f * 1.1f), 0.9f * half, 1e-4f);
    EXPECT_EQ(pingPong(0.5f), 0.0f);
    // A zero arc has nothing to wrap over.
    Lanes4 counter;
    // The phases are deliberately not zero: a remainder taken over a zero range would be NaN, so
    // the pickers have to return 0 themselves.
    EXPECT_EQ(PickMultiModeLoop(0.0f, 0.0f, 3.0f, 2.0f, 0.0f, counter)[0], 0.0f);
    EXPECT_EQ(PickMultiModePingPong(0.0f, 0.0f, 3.0f, 2.0f, 0.0f, counter)[0], 0.0f);
}

TEST(ShapeModule, SpreadingEvenlyPlacesTheCallsParticlesAtEqualSteps)
{
    struct Case
    {
        int32_t type;
        float arc;
        uint32_t count;
        std::vector<float> want; // degrees on the rim, x on the line
    };
    // On a full circle the first and last places would coincide, so 4 particles step by 360 / 4 =
    // 90 degrees. An open arc includes both ends, so 3 particles step by 180 / (3 - 1) = 90. The
    // line runs from -radius to radius, so 5 particles step by 4 / 4 = 1. A single particle stays
    // at the start.
    const Case cases[] = {
        {kShapeConeBaseRim, 360.0f, 4, {0.0f, 90.0f, 180.0f, 270.0f}},
        {kShapeConeBaseRim, 180.0f, 3, {0.0f, 90.0f, 180.0f}},
        {kShapeDiscRim, 360.0f, 1, {0.0f}},
        {kShapeLine, 360.0f, 5, {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f}},
    };
    for (const Case& c : cases)
    {
        ShapeModule shape = Seeded(c.type);
        shape.arc.value = c.arc;
        shape.arc.mode = shape.radius.mode = kMultiModeSpreadEvenly;
        shape.radius.value = 2.0f;
        Emitted out;
        Emit(shape, out, c.count);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            const float got = c.type == kShapeLine ? out.x(i) : Degrees(out.x(i), out.y(i));
            EXPECT_NEAR(got, c.want[i], 2e-3f) << c.type << " " << i;
            if (c.type != kShapeLine)
                EXPECT_NEAR(std::hypot(out.x(i), out.y(i)), 2.0f, 1e-4f);
        }
    }
}

TEST(ShapeModule, ShapesPlaceOnTheirSurfacesWithTheirShares)
{
    const uint32_t n = 20000;
    {
        // A disc's distance is linear, a cone base's the root of a uniform.
        ShapeModule disc = Seeded(kShapeDisc);
        ShapeModule cone = Seeded(kShapeConeBase);
        Emitted a, b;
        Emit(disc, a, n);
        Emit(cone, b, n);
        uint32_t discInside = 0, coneInside = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            discInside += std::hypot(a.x(i), a.y(i)) < 0.5f;
            coneInside += std::hypot(b.x(i), b.y(i)) < 0.5f;
            EXPECT_EQ(a.z(i), 0.0f);
            EXPECT_LE(std::hypot(b.x(i), b.y(i)), 1.0f + 1e-5f);
        }
        // Both uniforms start at 0.005, not at 0. The disc's distance is below 0.5 for 0.495 /
        // 0.995, about 0.497 of the draws. The cone base takes the root, so its uniform must be
        // below 0.25, which gives 0.245 / 0.995, about 0.246.
        ExpectShare(discInside, n, (0.5 - 0.005) / (1.0 - 0.005), "disc within 0.5");
        ExpectShare(coneInside, n, (0.25 - 0.005) / (1.0 - 0.005), "cone base within 0.5");
    }
    {
        // Box surface: each axis's pair of faces a third of the time.
        ShapeModule box = Seeded(kShapeBoxSurface);
        // Unequal sizes show that the axis is picked evenly and not by area: the x faces hold 48
        // of the total area of 88, yet must receive only a third of the particles.
        box.boxX = 2.0f;
        box.boxY = 4.0f;
        box.boxZ = 6.0f;
        Emitted out;
        Emit(box, out, n);
        uint32_t faces[3] = {};
        for (uint32_t i = 0; i < n; ++i)
        {
            // The faces lie at half of each size, and the comparison is exact because the
            // coordinate across the face is expected to be exactly that half.
            const bool onX = std::fabs(out.x(i)) == 1.0f, onY = std::fabs(out.y(i)) == 2.0f;
            const bool onZ = std::fabs(out.z(i)) == 3.0f;
            EXPECT_TRUE(onX || onY || onZ) << i;
            faces[0] += onX;
            faces[1] += onY;
            faces[2] += onZ;
            EXPECT_EQ(out.v(i), Vector3f(0.0f, 0.0f, 1.0f));
        }
        for (uint32_t axis = 0; axis < 3; ++axis)
            ExpectShare(faces[axis], n, 1.0 / 3.0, "box face");
    }
    {
        // Sphere surface of radius 2: on it, moving straight out.
        ShapeModule sphere = Seeded(kShapeSphereSurface);
        sphere.radius.value = 2.0f;
        Emitted out;
        Emit(sphere, out, 1000);
        for (uint32_t i = 0; i < 1000; ++i)
        {
            const Vector3f p(out.x(i), out.y(i), out.z(i));
            EXPECT_NEAR(Magnitude(p), 2.0f, 1e-4f);
            // Dividing a point on the surface by the radius of 2 gives the outward unit normal,
            // which must equal the velocity since the input speed is 1.
            EXPECT_LT(Magnitude(out.v(i) - p * 0.5f), 1e-4f);
        }
    }
}

TEST(ShapeModule, ConeAngleTurnsTheDirectionFromTheAxisToThePlane)
{
    for (float angle : {0.0f, 90.0f})
    {
        ShapeModule cone = Seeded(kShapeConeBase);
        cone.angle = angle;
        Emitted out;
        Emit(cone, out, 64);
        for (uint32_t i = 0; i < 64; ++i)
        {
            const Vector3f v = out.v(i);
            EXPECT_NEAR(Magnitude(v), 1.0f, 1e-4f);
            if (angle == 0.0f)
                EXPECT_LT(Magnitude(v - Vector3f(0.0f, 0.0f, 1.0f)), 1e-5f);
            else
            {
                // In the plane, straight away from the axis.
                EXPECT_NEAR(v.z, 0.0f, 1e-5f);
                // By the shares tested above, a cone base of radius 1 keeps its particles at least
                // sqrt(0.005), about 0.07, from the axis, so r does not become zero here.
                const float r = std::hypot(out.x(i), out.y(i));
                EXPECT_NEAR(v.x, out.x(i) / r, 1e-3f);
                EXPECT_NEAR(v.y, out.y(i) / r, 1e-3f);
            }
        }
    }
}

TEST(ShapeModule, AFixedSeedRepeatsItsShapesAfterARestart)
{
    ShapeModule shape = Seeded(kShapeSphereVolume, 42);
    Emitted first, again, other;
    Emit(shape, first, 16);
    ParticleSystemMainSettings main;
    main.randomSeed = 42;
    // Resetting with the same seed rewinds the random state, so the next emission repeats the
    // first. The one after it follows without a reset, continues the sequence and must differ for
    // each particle.
    shape.ResetRandom(main);
    Emit(shape, again, 16);
    Emit(shape, other, 16);
    for (uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(first.x(i), again.x(i));
        EXPECT_EQ(first.z(i), again.z(i));
        EXPECT_NE(first.x(i), other.x(i));
    }
}

TEST(ShapeModule, AlignToDirectionAddsTheRotationsThatFaceTheDirection)
{
    struct Case
    {
        Vector3f direction;
        // The y rotation as a magnitude: its sign follows a signed zero.
        float wantX, wantY;
    };
    const Case cases[] = {{Vector3f(0.0f, 0.0f, 1.0f), 0.0f, kPi},
                          {Vector3f(0.0f, 1.0f, 0.0f), -0.5f * kPi, 0.5f * kPi}};
    for (const Case& c : cases)
    {
        ShapeModule shape;
        Emitted out;
        out.arrays->Enable3DRotation();
        out.arrays->SetCount(4);
        // The module adds its rotations to those already present, so they start at zero and the
        // values read back are the added part alone.
        for (uint32_t i = 0; i < 4; ++i)
            out.arrays->rotation.x[i] = out.arrays->rotation.y[i] = 0.0f;
        Lanes4x3 p, d;
        d.x = Lanes4(c.direction.x);
        d.y = Lanes4(c.direction.y);
        d.z = Lanes4(c.direction.z);
        // Calling the placement step directly gives it a chosen direction, the same in all four
        // lanes, with no random draw involved. Reading lane 0 is therefore enough.
        shape.PlaceParticles4(Matrix4x4f(), Vector3f(1.0f, 1.0f, 1.0f), *out.arrays, 0, p, d, 0.0f, 0.0f, true, false);
        EXPECT_NEAR(out.arrays->rotation.x[0], c.wantX, 1e-5f);
        EXPECT_NEAR(std::fabs(out.arrays->rotation.y[0]), c.wantY, 1e-5f);
    }
}

TEST(ShapeModule, EmissionBoundsCoverTheScaledShapeAndTheSpeedTerms)
{
    ShapeModule sphere;
    sphere.type = kShapeSphereVolume;
    sphere.radius.value = 2.0f;
    // One box takes the result of each call in turn. A call replaces it and does not grow it: the
    // box shape's -0.5 is expected right after the sphere's -5.
    MinMaxAABB box;
    sphere.CalculateEmissionBounds(box, Vector3f(1.0f, 2.0f, 1.0f), 0.0f, 0.0f);
    EXPECT_EQ(box.m_Min, Vector3f(-2.0f, -4.0f, -2.0f));
    EXPECT_EQ(box.m_Max, Vector3f(2.0f, 4.0f, 2.0f));
    // The last argument is the larger speed term and widens the sphere on every side: 2 + 3 = 5.
    sphere.CalculateEmissionBounds(box, Vector3f(1.0f, 1.0f, 1.0f), 1.0f, 3.0f);
    EXPECT_EQ(box.m_Min, Vector3f(-5.0f, -5.0f, -5.0f));
    EXPECT_EQ(box.m_Max, Vector3f(5.0f, 5.0f, 5.0f));

    // A box shape flies along +z only; a cone of 90 degrees spreads to the
    // side by its full speed.
    ShapeModule box2;
    box2.type = kShapeBoxVolume;
    // Only the far z side moves, to 0.5 + 4 = 4.5. The near side stays at -0.5 because nothing
    // flies backwards.
    box2.CalculateEmissionBounds(box, Vector3f(1.0f, 1.0f, 1.0f), 2.0f, 4.0f);
    EXPECT_EQ(box.m_Min, Vector3f(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(box.m_Max, Vector3f(0.5f, 0.5f, 4.5f));
    ShapeModule cone;
    cone.angle = 90.0f;
    // The default radius of 1 plus the speed term of 2 gives 3 to the side. Along z the bounds
    // still cover the full 2, even though the cone is opened flat.
    cone.CalculateEmissionBounds(box, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 2.0f);
    EXPECT_NEAR(box.m_Max.x, 3.0f, 1e-5f);
    EXPECT_NEAR(box.m_Max.z, 2.0f, 1e-5f);
}
