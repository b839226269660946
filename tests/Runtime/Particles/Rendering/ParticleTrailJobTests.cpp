/*
 * Records particle trails, turns them into ribbon vertices and checks positions, widths, texture
 * coordinates and colours. TrailScene owns the particle storage and hands it, with its modules, to
 * the job data. Points exist only once the trail module's Update has run, and a position set after
 * the last update moves just the ribbon's head, so tests record first, move the particle if
 * needed, then write. One test runs the trail and geometry jobs on several threads over the same
 * scene, and the last one saves a ribbon and some particle sizes as text for an outside check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleCurveTestSupport.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleTrailJob.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Support/Scratch.h"

namespace
{
// One storage with its modules, `count` particles of size 0.5, 1 s life,
// age 10 %, trails on with points every step (minimum distance 0, point
// lifetime 10 s), seeds 900 + i; the camera at (0, 0, 10) looking down -z.
struct TrailScene
{
    ParticleArrays* arrays;
    ParticleSystemModules* modules;
    // Points into the arrays and modules above, so it must not be used once the scene is gone.
    ParticleTrailJobData data;
    Matrix4x4f identity;

    explicit TrailScene(uint32_t count)
    {
        arrays = ParticleArrays::Create();
        modules = ParticleSystemModules::Create();
        arrays->modules = modules;
        arrays->SetCount(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            arrays->invStartLifetime[i] = 1.0f;
            arrays->agePercent[i] = 10.0f;
            arrays->startSize.x[i] = 0.5f;
            arrays->startColor[i] = 0xFF336699u;
            arrays->randomSeed[i] = 900u + i;
        }
        // The trail storage is set up before any Update, and by the arrays' capacity rather than
        // by the current particle count.
        arrays->hasTrailData = true;
        arrays->trailData.Reserve(arrays->GetCapacity(), -1);
        TrailModule& trail = modules->trail;
        trail.enabled = true;
        trail.minVertexDistance = 0.0f;
        trail.lifetime.SetScalar(10.0f);
        data.particles = arrays;
        data.modules = modules;
        // The two matrices are inverses of each other: the view moves the camera's position (0, 0,
        // 10) to the origin and the other moves it back. Change them together.
        data.ribbonView.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
        data.cameraToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
    }
    // The arrays are counted references, given back with Release and not delete.
    ~TrailScene() { arrays->Release(); }

    // Particle p at x = 0.1 k for k = 1..steps, one trail update each.
    void Move(uint32_t p, int steps)
    {
        // The position is set before each update because the update records where the particle is
        // at that moment. Update runs over the whole storage, so other living particles get their
        // chance to record too. Afterwards the particle still stands on its newest point.
        for (int k = 1; k <= steps; ++k)
        {
            arrays->position.x[p] = 0.1f * float(k);
            modules->trail.Update(*arrays, 0, 1.0f / 60.0f, identity, false);
        }
    }
    std::vector<LineVertex> Write()
    {
        // The count and the writer must agree. The eight spare vertices give a writer that
        // produces too many room to do so, and the comparison then shows it; the resize drops the
        // spare ones.
        const uint32_t total = modules->trail.CountVertices(*arrays);
        std::vector<LineVertex> vertices(total + 8);
        const uint32_t written =
            WriteParticleTrails(data, reinterpret_cast<uint8_t*>(vertices.data()), uint32_t(vertices.size()));
        EXPECT_EQ(written, total);
        vertices.resize(written);
        return vertices;
    }
};

// Copies the four colour bytes into one integer, so that a colour can be compared exactly and in
// one step.
uint32_t Packed(const ColorRGBA32& c)
{
    uint32_t out;
    std::memcpy(&out, &c, sizeof(out));
    return out;
}

// Takes the two edge vertices of one ribbon point. A particle of size 0.5 with no emitter scale
// gives 0.25.
float HalfWidth(const LineVertex& a, const LineVertex& b)
{
    const Vector3f d = a.position - b.position;
    return 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
} // namespace

// A ribbon has a pair for the head and one for each stored point, plus a repeated vertex at either
// end: 2 * (points + 1) + 2. One point gives 6 and three give 10, while a particle without points
// writes nothing.
TEST(ParticleTrailJob, RibbonsCountTwoVerticesPerPointAndTwoMore)
{
    TrailScene scene(3);
    // Particle 0 never moves past its first point; particle 1 stores 3
    // points; particle 2 has no trail (ratio draws aside, it records
    // nothing once dead).
    scene.arrays->agePercent[2] = 150.0f;
    scene.arrays->position.x[1] = 0.0f;
    for (int k = 1; k <= 3; ++k)
    {
        scene.arrays->position.x[1] = 0.1f * float(k);
        scene.modules->trail.Update(*scene.arrays, 0, 0.01f, scene.identity, false);
    }
    // The vertex numbers below rest on these counts, so the test stops here if the recording
    // differs.
    ASSERT_EQ(scene.arrays->trailData.count[1], 3);
    ASSERT_EQ(scene.arrays->trailData.count[2], 0);
    // The head moves to 0.5 while the newest stored point stays at 0.3, so the ribbon does not
    // start with two pairs in one place.
    scene.arrays->position.x[1] = 0.5f;
    const std::vector<LineVertex> vertices = scene.Write();
    // 1 point + head: 6; 3 points + head: 10; none: 0.
    ASSERT_EQ(vertices.size(), 16u);
    // Each ribbon opens and closes on a repeated vertex.
    EXPECT_EQ(std::memcmp(&vertices[0], &vertices[1], sizeof(LineVertex)), 0);
    // The first ribbon fills vertices 0 to 5 and the second 6 to 15, so these pairs are their
    // closing and opening repeats. The second ribbon's head pair is 7 and 8.
    EXPECT_EQ(std::memcmp(&vertices[4], &vertices[5], sizeof(LineVertex)), 0);
    EXPECT_EQ(std::memcmp(&vertices[6], &vertices[7], sizeof(LineVertex)), 0);
    EXPECT_EQ(std::memcmp(&vertices[14], &vertices[15], sizeof(LineVertex)), 0);
    // u from 0 at the head to 1 at the oldest point; v 1 then 0.
    EXPECT_EQ(vertices[7].u, 0.0f);
    EXPECT_FLOAT_EQ(vertices[15].u, 1.0f);
    EXPECT_EQ(vertices[7].v, 1.0f);
    EXPECT_EQ(vertices[8].v, 0.0f);
}

// In mode 1, u is the distance from the head; in modes 0 and 7 it is that distance divided by the
// ribbon's length. The newest point, 1 behind the head on a ribbon of length 5, gets 1 or 0.2. The
// scale changes the width only: 0.5 * 0.5 * 2 gives a half width of 0.5, the sign of x does not
// matter, and the last u stays 5 in mode 1.
TEST(ParticleTrailJob, TextureModeAndEmitterScaleShapeTheRibbon)
{
    const struct
    {
        int32_t textureMode;
        Vector3f scale;
        float lastU;
        float halfWidth;
    } cases[] = {
        {0, Vector3f(1.0f, 1.0f, 1.0f), 1.0f, 0.25f},
        {1, Vector3f(1.0f, 1.0f, 1.0f), 5.0f, 0.25f},
        {7, Vector3f(2.0f, 2.0f, 2.0f), 1.0f, 0.5f},
        {1, Vector3f(-2.0f, 2.0f, 2.0f), 5.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.textureMode << " " << c.scale.x);
        TrailScene scene(1);
        scene.modules->trail.textureMode = c.textureMode;
        scene.data.emitterScale = c.scale;
        // Points at x = 1, then 5; the head at 6: a ribbon of length 5.
        for (float x : {1.0f, 5.0f})
        {
            scene.arrays->position.x[0] = x;
            scene.modules->trail.Update(*scene.arrays, 0, 0.01f, scene.identity, false);
        }
        scene.arrays->position.x[0] = 6.0f;
        const std::vector<LineVertex> v = scene.Write();
        // Two points and the head make three pairs, with two repeated vertices: 8.
        ASSERT_EQ(v.size(), 8u);
        EXPECT_EQ(v[0].u, 0.0f);
        // Pair p takes vertices 1 + 2p and 2 + 2p, because vertex 0 is the opening repeat. Pair 0
        // is the head and pair 1 the newest point.
        EXPECT_NEAR(v[1 + 2 * 1].u, c.textureMode == 1 ? 1.0f : 0.2f, 1e-5f);
        EXPECT_NEAR(v[7].u, c.lastU, 1e-5f);
        for (int pair = 0; pair < 3; ++pair)
            EXPECT_NEAR(HalfWidth(v[1 + 2 * pair], v[2 + 2 * pair]), c.halfWidth, 1e-5f) << pair;
    }
}

TEST(ParticleTrailJob, ColoursComeFromTheParticleAndBothTrailGradients)
{
    TrailScene scene(1);
    scene.Move(0, 2);
    TrailModule& trail = scene.modules->trail;
    trail.colorOverTrail.maxColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f);
    const uint32_t overTrail = PackColor32(trail.colorOverTrail.maxColor);
    // Inherited: the particle's colour times the trail colour, ((g + 1) c) >> 8.
    std::vector<LineVertex> v = scene.Write();
    uint32_t expected = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Done for each byte in integers: c = 153 with g = 51 gives (52 * 153) >> 8 = 31. Adding
        // one to g makes 255 neutral, since (256 * c) >> 8 is c again.
        const uint32_t c = (0xFF336699u >> (8 * i)) & 0xFFu, g = (overTrail >> (8 * i)) & 0xFFu;
        expected |= (((g + 1u) * c) >> 8) << (8 * i);
    }
    EXPECT_EQ(Packed(v[0].color), expected);
    // Not inherited with white over lifetime: the trail colour unchanged.
    scene.data.inheritParticleColor = false;
    v = scene.Write();
    for (const LineVertex& vertex : v)
        EXPECT_EQ(Packed(vertex.color), overTrail);
    // Two colours over the trail: the particle's own random picks.
    trail.colorOverTrail.minMaxState = 2;
    // Both colours have alpha 1, so the random pick changes the grey level and alpha stays 255.
    trail.colorOverTrail.minColor = ColorRGBAf(0, 0, 0, 1);
    trail.colorOverTrail.maxColor = ColorRGBAf(1, 1, 1, 1);
    v = scene.Write();
    // Repeats the blend in its own integer steps so the result can be compared exactly. The random
    // value is cut to 0..255, then black and white are mixed with rounding: t8 = 128 gives (32640
    // + 128) >> 8 = 128. The seed 900 is that of particle 0.
    const uint32_t t8 = uint32_t(TrailColorOverTrailRandom(900u) * 255.0f);
    const uint32_t grey = (255u * t8 + 128u) >> 8;
    EXPECT_EQ(Packed(v[0].color), grey | (grey << 8) | (grey << 16) | 0xFF000000u);
}

// Each property adds its own constant to the particle's seed, so width and the two colours draw
// separate values from one seed. The largest seed checks that the sum wraps at 32 bits: 0xFFFFFFF0
// + 0x591BC05C becomes 0x591BC04C.
TEST(ParticleTrailJob, RandomKeysAreTheRibbonsOwn)
{
    for (uint32_t seed : {0u, 900u, 0xFFFFFFF0u})
    {
        EXPECT_EQ(TrailWidthRandom(seed), ParticleRandom01(seed + 0xFEDC345Bu));
        EXPECT_EQ(TrailColorOverLifetimeRandom(seed), ParticleRandom01(seed + 0x591BC05Cu));
        EXPECT_EQ(TrailColorOverTrailRandom(seed), ParticleRandom01(seed + 0x6CF2AC20u));
    }
}

TEST(ParticleTrailJob, ADeadParticleOfAWorldSpaceTrailEndsAtItsNewestPoint)
{
    TrailScene scene(1);
    scene.Move(0, 3);
    scene.data.worldSpaceTrail = true;
    // The shift of 50 tells the two spaces apart: stored points are used as they are, while a
    // living particle's position is transformed first.
    scene.data.simulationToWorld.SetTranslate(Vector3f(50.0f, 0.0f, 0.0f));
    scene.arrays->position.x[0] = 9.0f;
    // The next float above 100, so the particle has only just passed the end of its life.
    scene.arrays->agePercent[0] = 100.00001f;
    std::vector<LineVertex> v = scene.Write();
    // Three points and a head, so the dead particle's ribbon keeps its head pair.
    ASSERT_EQ(v.size(), 10u);
    // The head repeats the newest point (x = 0.3), not the particle.
    EXPECT_NEAR(0.5f * (v[1].position.x + v[2].position.x), 0.3f, 1e-5f);
    EXPECT_NEAR(0.5f * (v[3].position.x + v[4].position.x), 0.3f, 1e-5f);
    // Alive, the head is the particle carried into world space.
    scene.arrays->agePercent[0] = 50.0f;
    v = scene.Write();
    // The middle of the head pair is the particle's x of 9 plus the shift of 50. The tolerance is
    // wider because floats are coarser near 59.
    EXPECT_NEAR(0.5f * (v[1].position.x + v[2].position.x), 59.0f, 1e-4f);
}

TEST(ParticleTrailJob, TrailAndGeometryJobsReadOneSystemAtOnce)
{
    TrailScene scene(64);
    // Ages 0 to 63 keep the whole set alive, so no particle drops out for being dead.
    for (uint32_t p = 0; p < 64; ++p)
        scene.arrays->agePercent[p] = float(p);
    for (int k = 1; k <= 6; ++k)
    {
        for (uint32_t p = 0; p < 64; ++p)
            scene.arrays->position.y[p] = 0.05f * float(k * int(p % 5));
        scene.modules->trail.Update(*scene.arrays, 0, 0.01f, scene.identity, false);
    }
    // Curves too long for the fast forms: every job reads the keyed curve.
    std::vector<Keyframe> keys;
    for (int i = 0; i <= 12; ++i)
        keys.push_back(Keyframe(float(i) / 12.0f, 0.5f + 0.4f * std::sin(float(i)), 0.0f, 0.0f));
    SizeModule& size = scene.modules->size;
    size.enabled = true;
    size.curve.maxCurve.Assign(keys.data(), keys.data() + keys.size());
    size.curve.RebuildOptimizedCurves();
    // If thirteen keys still fitted the fast form, the threads would never read the keyed curve
    // together and the test would prove nothing.
    ASSERT_FALSE(size.curve.isOptimized);
    scene.modules->trail.widthOverTrail.minMaxState = kMinMaxCurveCurve;
    scene.modules->trail.widthOverTrail.maxCurve = size.curve.maxCurve;
    scene.modules->trail.widthOverTrail.RebuildOptimizedCurves();

    ParticleGeometryJobData geometry;
    geometry.particles = scene.arrays;
    geometry.modules = scene.modules;
    // Each call allocates and frees its own values, so threads calling this share only the scene
    // and the job data.
    auto sizes = [&]
    {
        ParticleRenderValues values;
        values.Allocate(64, false, false, false);
        EvaluateParticleRenderValues(geometry, values);
        std::vector<float> out(values.sizeX, values.sizeX + 64);
        values.Free();
        return out;
    };
    // Both expected results are computed on this thread before the others start, so they come from
    // undisturbed runs.
    const std::vector<float> expectedSizes = sizes();
    const std::vector<LineVertex> expectedRibbons = scene.Write();
    std::vector<std::thread> threads;
    // One counter per thread means no two threads write the same element, so no lock is needed.
    // They are read only after the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 50; ++round)
                {
                    // Threads 0 and 2 evaluate sizes while 1 and 3 write ribbons, so each job runs
                    // beside itself and beside the other.
                    if (t % 2 == 0)
                        mismatches[t] += sizes() != expectedSizes;
                    else
                    {
                        // Each round writes into its own buffer of exactly the expected size. The
                        // bytes are then compared, so even the smallest difference in a float
                        // counts.
                        std::vector<LineVertex> v(expectedRibbons.size());
                        WriteParticleTrails(scene.data, reinterpret_cast<uint8_t*>(v.data()), uint32_t(v.size()));
                        mismatches[t] += std::memcmp(v.data(), expectedRibbons.data(),
                                                     v.size() * sizeof(LineVertex)) != 0;
                    }
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mismatches[t], 0) << t;
}

// Writes one ribbon for the outside check (particle_trail_check.py): a
// particle moved 0.1 along +x for 10 updates at 1/60 s, its head 0.1
// further, under the camera at (0, 0, 10). Lines:
//   view <16 floats, column-major world to camera>
//   width <full width>
//   point <x y z> (head first, then newest to oldest)
//   vertex <x y z> <r g b a> <u v>
//   size <start lifetime> <remaining> <start size> <GetCurrentSize> then the
//   curve keys (t v in out ...)
TEST(ParticleTrailJob, RibbonFile)
{
    // Moves to x = 1.0 in ten recorded steps; the next line puts the head at 1.1, beyond the
    // newest point.
    TrailScene scene(1);
    scene.Move(0, 10);
    scene.arrays->position.x[0] = 1.1f;
    const std::vector<LineVertex> vertices = scene.Write();
    const std::string path = testsupport::TestTempFolder() + "/particle-trail.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "view");
    for (float f : scene.data.ribbonView.m_Data)
        std::fprintf(out, " %.9g", f);
    // The width and the head's position are written as plain numbers, so they must follow any
    // change to the scene's start size or to the position set above. Nine significant digits are
    // enough to read a float back exactly.
    std::fprintf(out, "\nwidth %.9g\n", 0.5);
    std::fprintf(out, "point %.9g %.9g %.9g\n", 1.1f, 0.0f, 0.0f);
    const ParticleTrails& trails = scene.arrays->trailData;
    // Points are stored oldest first, so counting down gives the newest-to-oldest order the reader
    // expects after the head.
    for (int32_t i = trails.count[0] - 1; i >= 0; --i)
    {
        const ParticleTrailPoint& p = trails.Point(0, uint32_t(i));
        std::fprintf(out, "point %.9g %.9g %.9g\n", p.x, p.y, p.z);
    }
    for (const LineVertex& v : vertices)
        std::fprintf(out, "vertex %.9g %.9g %.9g %d %d %d %d %.9g %.9g\n", v.position.x, v.position.y, v.position.z,
                     v.color.r, v.color.g, v.color.b, v.color.a, v.u, v.v);

    SizeModule size;
    size.enabled = true;
    size.curve.minMaxState = kMinMaxCurveCurve;
    size.curve.scalar = 1.5f;
    size.curve.maxCurve = particlestest::MakeCurve(
        {Keyframe(0.0f, 0.2f, 0.0f, 2.0f), Keyframe(0.6f, 1.0f, 0.5f, 0.5f), Keyframe(1.0f, 0.4f, -1.0f, -1.0f)});
    size.curve.RebuildOptimizedCurves();
    SizeBySpeedModule bySpeed;
    // With a lifetime of 4 these are ages 0, 0.375 and 0.9 of the life: on the first key, between
    // the first two keys, and between the last two.
    for (float remaining : {4.0f, 2.5f, 0.4f})
    {
        ManagedParticle particle = {};
        particle.startLifetime = 4.0f;
        particle.remainingLifetime = remaining;
        particle.startSize = Vector3f(2.0f, 2.0f, 2.0f);
        float current;
        GetCurrentParticleSize(size, bySpeed, particle, false, &current);
        // The curve's scalar of 1.5 comes fifth, between the current size and the keys, so a
        // reader has to take it before the groups of four.
        std::fprintf(out, "size %.9g %.9g %.9g %.9g %.9g", 4.0f, remaining, 2.0f, current, size.curve.scalar);
        for (int i = 0; i < size.curve.maxCurve.GetKeyCount(); ++i)
        {
            const Keyframe& key = size.curve.maxCurve.GetKey(i);
            std::fprintf(out, " %.9g %.9g %.9g %.9g", key.time, key.value, key.inSlope, key.outSlope);
        }
        std::fprintf(out, "\n");
    }
    std::fclose(out);
}
