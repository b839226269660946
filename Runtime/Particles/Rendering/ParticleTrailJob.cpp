/*
 * Builds trail ribbons in two steps that the trail job slots tie together. Prepare constructs a
 * record from copied matrices and flags and borrowed pointers to the particles and modules; Write
 * later hands that record to WriteParticleTrails. The particle loop there gathers a ribbon's
 * points, width and base colour, and WriteParticleTrail turns them into strip vertices and returns
 * the next free address, so ribbons follow one another without gaps. The point array, segment
 * scratch and curve caches belong to one WriteParticleTrails call and are reused from ribbon to
 * ribbon.
 */
#include "Runtime/Particles/Rendering/ParticleTrailJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/Modules/ModuleEvaluation.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"

namespace
{
// Added to the particle's seed before the random lookup, so one seed yields separate fractions for
// the width and the two gradients. The unsigned sum wraps modulo 2^32, which is well defined.
constexpr uint32_t kWidthStream = 0xFEDC345Bu;
constexpr uint32_t kColorOverLifetimeStream = 0x591BC05Cu;
constexpr uint32_t kColorOverTrailStream = 0x6CF2AC20u;

ColorRGBA32 ToBytes(uint32_t color, bool swap)
{
    ColorRGBA32 out;
    std::memcpy(static_cast<void*>(&out), &color, sizeof(out));
    if (swap)
        std::swap(out.r, out.b);
    return out;
}

// The particle's width before the trail's own curve: its size after the
// size modules (with 3D sizes the cube root of the three in mesh mode, else
// the square root of x y), or 1.
float ParticleWidth(const ParticleTrailJobData& data, const ManagedParticle& particle)
{
    if (!data.sizeAffectsWidth)
        return 1.0f;
    const ParticleSystemModules& modules = *data.modules;
    const bool threeD = data.particles->uses3DSize;
    float sizes[3];
    GetCurrentParticleSize(modules.size, modules.sizeBySpeed, particle, threeD, sizes);
    if (!threeD)
        return sizes[0];
    // With sizes 1, 2 and 4, mesh mode gives cbrt(8) = 2, while the other modes ignore z and give
    // sqrt(2), about 1.41.
    return data.meshRenderMode ? std::cbrt(sizes[0] * sizes[1] * sizes[2]) : std::sqrt(sizes[0] * sizes[1]);
}

void Release(void*) {}

uint32_t Prepare(void* record, const ParticleSystem& system, const ParticleGeometryJobData& geometry)
{
    // Constructed before the early return, so without trail data the record's pointers are still
    // null and Write can tell that nothing was prepared.
    ParticleTrailJobData& data = *new (record) ParticleTrailJobData();
    const ParticleArrays& particles = system.GetParticles();
    const ParticleSystemModules& modules = system.GetModules();
    if (!particles.hasTrailData || particles.trailData.maxPoints == 0)
        return 0;
    const TrailModule& trail = modules.trail;
    data.particles = &particles;
    data.modules = &modules;
    // When the system already simulates in world space, stored points and particle positions share
    // one space, so the flag stays false and the head needs no transform.
    data.worldSpaceTrail = trail.worldSpace && system.main.moveWithTransform != kParticleSystemSimulationSpaceWorld;
    data.ribbonView = data.worldSpaceTrail ? geometry.worldToCamera : geometry.particleToCamera;
    data.cameraToWorld = geometry.cameraToWorld;
    data.simulationToWorld = system.state.simulationToWorld;
    data.emitterScale = system.state.emitterScale;
    data.sizeAffectsWidth = trail.sizeAffectsWidth;
    data.inheritParticleColor = trail.inheritParticleColor;
    data.meshRenderMode = geometry.settings.m_RenderMode == kParticleRenderModeMesh;
    data.swapColors = geometry.swapColors;
    return trail.vertexTotal;
}

void Write(void* record, uint8_t* vertices, uint32_t vertexCount)
{
    const ParticleTrailJobData& data = *static_cast<const ParticleTrailJobData*>(record);
    if (vertices != nullptr && data.particles != nullptr)
        WriteParticleTrails(data, vertices, vertexCount);
}
} // namespace

float TrailWidthRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kWidthStream);
}

float TrailColorOverLifetimeRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kColorOverLifetimeStream);
}

float TrailColorOverTrailRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kColorOverTrailStream);
}

LineVertex* WriteParticleTrail(const Vector3f* points, int32_t n, const ParticleTrailRibbon& ribbon,
                               const ParticleTrailJobData& data, LineSegments& segments, ModuleCurveCaches& widths,
                               LineVertex* out)
{
    const TrailModule& trail = *ribbon.trail;
    // The scratch is shared between ribbons, so its settings are set anew. An open line without
    // corners or caps yields two vertices per point, which the pair handling below and the 2 n + 2
    // total depend on.
    segments.corners = 0;
    segments.caps = 0;
    segments.loop = false;
    segments.alignment = kLineAlignmentView;
    segments.Allocate(n);
    const float length = LineGeometry::PrepareSegments(segments, data.ribbonView, points, n);
    float inverse = 1.0f / length;
    // When all points coincide the length is 0 and its inverse infinite; using 0 instead puts them
    // all at t = 0 and keeps NaN out of the gradient and the width curve.
    if (!std::isfinite(inverse))
        inverse = 0.0f;
    const float textureScale = trail.textureMode == 1 ? length : 1.0f;
    float along = 0.0f;
    // Four points at a time: their colours and widths in one 4-wide sample.
    for (int32_t block = 0; block < n; block += 4)
    {
        const int32_t lanes = std::min(4, n - block);
        Lanes4 t;
        for (int32_t k = 0; k < lanes; ++k)
        {
            along += segments.lengths[block + k];
            t[k] = std::clamp(along * inverse, 0.0f, 1.0f);
        }
        // A last block of fewer than four points repeats its last fraction, so no unset lane is
        // sampled. With n = 6 the second block holds points 4 and 5, lanes 2 and 3 copy lane 1,
        // and their results go unused.
        for (int32_t k = lanes; k < 4; ++k)
            t[k] = t[lanes - 1];
        uint32_t gradients[4];
        trail.colorOverTrail.Evaluate4Color32(t, Lanes4(ribbon.colorRandom), gradients);
        const Lanes4 width = widths.Evaluate4(trail.widthOverTrail, t, Lanes4(ribbon.widthRandom));
        for (int32_t k = 0; k < lanes; ++k)
        {
            const int32_t j = block + k;
            const ColorRGBA32 color = ToBytes(MultiplyColor32Truncated(ribbon.color, gradients[k]), ribbon.swapColors);
            LineVertex* pair = out;
            out = LineGeometry::WritePointVertices(segments, j, out, data.cameraToWorld, color, t[k] * textureScale,
                                                   width[k] * ribbon.width * 0.5f);
            // The strip opens on its first vertex twice and closes on its
            // last twice, so ribbons of one draw stay apart.
            if (j == 0)
            {
                // The second vertex moves up before the first is copied over it; the other order
                // would lose it. The pair a, b becomes a, a, b.
                pair[2] = pair[1];
                pair[1] = pair[0];
                ++out;
            }
            if (j == n - 1)
            {
                *out = out[-1];
                ++out;
            }
        }
    }
    return out;
}

uint32_t WriteParticleTrails(const ParticleTrailJobData& data, uint8_t* vertices, uint32_t vertexCount)
{
    const ParticleArrays& particles = *data.particles;
    const ParticleTrails& trails = particles.trailData;
    const TrailModule& trail = data.modules->trail;
    const ParticleSystemModules& modules = *data.modules;
    const uint32_t count = std::min(particles.GetCount(), trails.particleCapacity);
    const Vector3f& s = data.emitterScale;
    // One factor stands for the scale of all three axes: (1, 1, 8) widens ribbons by 2. The
    // absolute value keeps a mirrored emitter from turning the width negative.
    const float widthScale = std::cbrt(std::fabs(s.x * s.y * s.z));

    dynamic_array<Vector3f> points(kMemTempJobAlloc);
    points.resize_uninitialized(trails.maxPoints + 1);
    LineSegments segments;
    ModuleCurveCaches widths;
    LineVertex* out = reinterpret_cast<LineVertex*>(vertices);
    LineVertex* const end = out + vertexCount;
    for (uint32_t p = 0; p < count; ++p)
    {
        const int32_t k = trails.count[p];
        if (k < 1)
            continue;
        // The k stored points and the head make n = k + 1, hence 2 (k + 1) + 2 = 2 k + 4 vertices.
        // The first ribbon that does not fit ends the loop, so no ribbon is cut part way and
        // later, shorter ones are not tried.
        if (out + (2 * k + 4) > end)
            break;
        // Points 1..k newest first, point 0 the head.
        for (int32_t i = 0; i < k; ++i)
        {
            // The storage runs from oldest to newest. With k = 3, points 1, 2 and 3 take stored
            // points 2, 1 and 0.
            const ParticleTrailPoint& point = trails.Point(p, uint32_t(k - 1 - i));
            points[uint32_t(i) + 1] = Vector3f(point.x, point.y, point.z);
        }
        ManagedParticle particle;
        particles.ReadParticles(&particle, 1, p);
        // Past 100 percent of its age the particle no longer leads a world-space ribbon: the head
        // sits on the newest stored point, and the first segment has zero length.
        if (data.worldSpaceTrail && particles.agePercent[p] > 100.0f)
            points[0] = points[1];
        else if (data.worldSpaceTrail)
            points[0] = data.simulationToWorld.MultiplyPoint3(particle.position);
        else
            points[0] = particle.position;

        ParticleTrailRibbon ribbon;
        ribbon.trail = &trail;
        ribbon.swapColors = data.swapColors;
        ribbon.width = ParticleWidth(data, particle) * widthScale;
        ribbon.widthRandom = TrailWidthRandom(particle.randomSeed);
        ribbon.colorRandom = TrailColorOverTrailRandom(particle.randomSeed);
        uint32_t color = data.inheritParticleColor
                             ? GetCurrentParticleColor(modules.color, modules.colorBySpeed, particle)
                             : 0xFFFFFFFFu;
        const float t = ParticleLifeFraction(particle.startLifetime, particle.remainingLifetime);
        color = MultiplyColor32Truncated(
            color, trail.colorOverLifetime.EvaluateColor32(t, TrailColorOverLifetimeRandom(particle.randomSeed)));
        ribbon.color = color;
        out = WriteParticleTrail(points.data(), k + 1, ribbon, data, segments, widths, out);
    }
    return uint32_t(out - reinterpret_cast<LineVertex*>(vertices));
}

void RegisterParticleTrailJob()
{
    // Prepare constructs its record in memory of recordSize bytes, so taking it from sizeof keeps
    // it right when ParticleTrailJobData gains a field.
    ParticleTrailJobSlots& slots = GetParticleTrailJobSlots();
    slots.recordSize = sizeof(ParticleTrailJobData);
    slots.prepare = &Prepare;
    slots.write = &Write;
    slots.release = &Release;
}
