// The shape module's settings, their limits and stored form, the mode
// pickers, the samplers and generators of the non-mesh shapes, the placement
// stage and the emission bounds (ShapeModule.h).

#include "Runtime/Particles/Modules/ShapeModule.h"

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemSupport.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Named arrays, because a string literal cannot be a template argument of ClassNamedPPtr.
constexpr char kMeshReferenceTypeName[] = "PPtr<Mesh>";
constexpr char kMeshRendererReferenceTypeName[] = "PPtr<MeshRenderer>";
constexpr char kSkinnedMeshRendererReferenceTypeName[] = "PPtr<SkinnedMeshRenderer>";

constexpr float kTwoPi = 6.2831855f;
constexpr float kMinimumRadius = 0.01f;

// A value that is not a number fails the first test and gives 0, so LanePhase falls back to the
// newest phase.
float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Weighs both ends instead of adding a difference, so t 0 gives exactly a and t 1 exactly b.
float Lerp(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

float DegreesToRadians(float degrees)
{
    return float(double(degrees) / 360.0 * 2.0 * 3.1415927);
}

// sin(2 pi a) for a in [-0.25, 0.25].
float TurnPolynomial(float a)
{
    const float a2 = a * a;
    return a * (6.283185f + a2 * (-41.34166f + a2 * (81.60182f + a2 * (-76.56862f + a2 * 39.657032f))));
}

// Cuts x down to its distance from the nearest whole turn, 0 to 0.5, and uses cos(2 pi x) = sin(2
// pi (0.25 - x)) to stay inside the polynomial's range. For x 1.5 the distance is 0.5, the
// argument -0.25 and the result -1.
float CosTurn(float x)
{
    return TurnPolynomial(0.25f - std::fabs(x - std::nearbyint(x)));
}

// The cube root as 2^(log2(c) / 3) by the module's polynomials, for c > 0.
float CubeRoot(float c)
{
    int exponent = 0;
    // Splits c into 2^(exponent - 1) * (1 + mantissa) with mantissa in 0..1. For c 8 the mantissa
    // is 0 and the exponent 4, so the logarithm is 3, a third of it 1, and the result 2.
    const float mantissa = std::frexp(c, &exponent) * 2.0f - 1.0f;
    const float log2c =
        float(exponent - 1) + mantissa * (1.4379071f + mantissa * (-0.6322882f + mantissa * 0.19438113f));
    float q = log2c / 3.0f;
    q = q < -127.0f ? -127.0f : q;
    const float whole = std::floor(q);
    const float f = q - whole;
    // The coefficients add up to 1, so the factor runs from 1 to 2 as f runs from 0 to 1 and meets
    // the next power of two without a jump. Changing one coefficient alone would break that.
    return std::ldexp(1.0f + f * (0.6822701f + f * 0.31772992f), int(whole));
}

// d / |d| when |d|^2 > 1e-5, else (1, 0, 0).
void NormalizeOrX(float& x, float& y, float& z)
{
    // This is the squared length, so vectors shorter than about 0.003 count as having no
    // direction.
    const float l = x * x + y * y + z * z;
    if (l > 1e-5f)
    {
        const float m = 1.0f / std::sqrt(l);
        x *= m;
        y *= m;
        z *= m;
    }
    else
    {
        x = 1.0f;
        y = 0.0f;
        z = 0.0f;
    }
}

// The phase of lane k at its share of the step, snapped to the step.
float LanePhase(float phase, float previousPhase, float spacing, float counter, float step)
{
    // The share runs backwards in time: lane counter 0 gets the newest phase, and a full share the
    // previous one. With phase 2, previous 1, spacing 0.25 and counter 1 the result is 1.75; a
    // step of 0.5 snaps it down to 1.5.
    const float f = Clamp01(counter * spacing);
    float p = phase + (previousPhase - phase) * f;
    if (step > 0.0f)
        p = std::floor(p / step) * step;
    return p;
}

// The spread-evenly value of the call's k-th particle over n intervals.
float SpreadEvenly(float v, float step, uint32_t k, uint32_t n)
{
    // With v 6 and three intervals, particles 0 to 3 get 0, 2, 4 and 6; a step of 4 snaps them to
    // 0, 0, 4 and 4. No intervals counts as one, to avoid dividing by zero.
    float value = v * float(k) / float(n == 0 ? 1 : n);
    if (step > 0.0f)
        value = std::floor(value / step) * step;
    return value;
}
} // namespace

Lanes4 CosTurns(const Lanes4& x)
{
    return MapLanes(x, CosTurn);
}

// The sine is the cosine a quarter turn earlier: x 0.25 becomes 0 and gives 1.
Lanes4 SinTurns(const Lanes4& x)
{
    return MapLanes(x, [](float v) { return CosTurn(v - 0.25f); });
}

// Divides the smaller magnitude by the larger, so the polynomial only sees 0..1, then undoes the
// reduction: the steep swap first, the left half next, the sign of y last. For y 1 and x -1 the
// ratio gives pi/4 and the left half makes it 3 pi/4. Two zeros give 0, and a negative zero x
// counts as the right half.
float ShapeAtan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const bool steep = ay > ax;
    const float q = steep ? ax / ay : (ax > 0.0f ? ay / ax : 0.0f);
    const float q2 = q * q;
    float angle =
        q * (0.99999946f +
             q2 * (-0.3332646f +
                   q2 * (0.19881524f +
                         q2 * (-0.13487266f + q2 * (0.08387136f + q2 * (-0.037013143f + q2 * 0.007862508f))))));
    if (steep)
        angle = 1.5707964f - angle;
    if (x < 0.0f)
        angle = 3.1415927f - angle;
    return std::copysign(angle, y);
}

// A step of 0 picks anywhere in the range, otherwise the value lands on a multiple of the step.
// With v 8, step 2 and u 0.4 there are n = 4 slots, 4 * 0.6 = 2.4 rounds down to 2, and the value
// is 4. The numbers are drawn before the branch, so both ways use up equally many.
Lanes4 PickMultiModeRandom(Rand4& rand, float v, float step)
{
    const Lanes4 u = rand.GetFloat();
    Lanes4 out;
    if (step > 0.0f)
    {
        const float n = std::ceil(v / step);
        for (int k = 0; k < 4; ++k)
            out[k] = std::floor(n * step * (1.0f - u[k]) / step) * step;
    }
    else
        for (int k = 0; k < 4; ++k)
            out[k] = v * (1.0f - u[k]);
    return out;
}

namespace
{
// The phase of each lane at its place in the step, turned into a value by
// `wrap`; a zero (or not-a-number) value has nothing to wrap over and gives
// 0, as does a phase that is not finite.
template<class Wrap>
Lanes4 PickPhased(float v, float step, float phase, float previousPhase, float spacing, Lanes4& counter, Wrap wrap)
{
    Lanes4 out;
    for (int k = 0; k < 4; ++k)
    {
        const float p = LanePhase(phase, previousPhase, spacing, counter[k], step);
        // Steps on for every lane, even one that gives 0, so that the next group of four continues
        // where this one ended.
        counter[k] += 4.0f;
        if (v != 0.0f && std::isfinite(p))
            out[k] = wrap(p);
    }
    return out;
}
} // namespace

// Wraps the phase into the range by its remainder. Truncation keeps the phase's sign, so a
// negative remainder is lifted by v: with v 10 a phase of 23 gives 3 and a phase of -3 gives 7.
Lanes4 PickMultiModeLoop(float v, float step, float phase, float previousPhase, float spacing, Lanes4& counter)
{
    return PickPhased(v, step, phase, previousPhase, spacing, counter,
                      [v](float p)
                      {
                          const float value = p - std::trunc(p / v) * v;
                          return value < 0.0f ? value + v : value;
                      });
}

// Measures the phase in lengths of v, keeps the remainder of a there-and-back trip of 2 and
// mirrors its second half. With v 10, a phase of 13 is 1.3 lengths, mirrored to 0.7, and gives 7;
// a phase of 25 leaves 0.5 and gives 5.
Lanes4 PickMultiModePingPong(float v, float step, float phase, float previousPhase, float spacing, Lanes4& counter)
{
    return PickPhased(v, step, phase, previousPhase, spacing, counter,
                      [v](float p)
                      {
                          float h = p * (1.0f / v);
                          h = std::fabs(h - std::trunc(h / 2.0f) * 2.0f);
                          if (h >= 1.0f)
                              h = 2.0f - h;
                          h -= std::floor(h);
                          return h * v;
                      });
}

// Equal steps in z cut a sphere into bands of equal area, so an even z and an even angle cover the
// surface evenly. With u1 0.25, z is 0.5 and the ring's radius is about 0.866.
Lanes4x3 SampleUnitSphereSurface(Rand4& rand)
{
    const Lanes4 u1 = rand.GetFloat();
    const Lanes4 u2 = rand.GetFloat();
    Lanes4x3 out;
    Lanes4 turns;
    Lanes4 rho;
    for (int k = 0; k < 4; ++k)
    {
        out.z[k] = 1.0f - 2.0f * u1[k];
        // Rounding could take this just below 0, where the square root would not give a number.
        const float r2 = 1.0f - out.z[k] * out.z[k];
        rho[k] = std::sqrt(r2 > 0.0f ? r2 : 0.0f);
        turns[k] = 1.0f - u2[k];
    }
    out.x = rho * CosTurns(turns);
    out.y = rho * SinTurns(turns);
    return out;
}

// Shell volume grows with the cube of the radius, so the cube root of an even number fills the
// ball evenly. The lower end 0.005 keeps CubeRoot's argument above 0 and the points at least about
// 0.17 from the centre.
Lanes4x3 SampleSphereVolume(Rand4& rand)
{
    Lanes4x3 out = SampleUnitSphereSurface(rand);
    const Lanes4 u3 = rand.GetFloat();
    const Lanes4 scale = MapLanes(u3, [](float u) { return CubeRoot(Lerp(1.0f, 0.005f, u)); });
    out.x = out.x * scale;
    out.y = out.y * scale;
    out.z = out.z * scale;
    return out;
}

void SampleUnitCircle(Rand4& rand, Lanes4& x, Lanes4& y)
{
    const Lanes4 turns = MapLanes(rand.GetFloat(), [](float u) { return 1.0f - u; });
    x = CosTurns(turns);
    y = SinTurns(turns);
}

// lo and hi are squared radii, and the square root makes the points even over the area. With lo 0,
// hi 1 and u 0.75 the squared radius is 0.25 and the radius 0.5.
void SampleDisc(Rand4& rand, float lo, float hi, Lanes4& x, Lanes4& y)
{
    SampleUnitCircle(rand, x, y);
    const Lanes4 scale = MapLanes(rand.GetFloat(), [lo, hi](float u) { return std::sqrt(Lerp(hi, lo, u)); });
    x = x * scale;
    y = y * scale;
}

// The draws go z, y, x. Changing their order would give the same seed other points.
Lanes4x3 SampleBoxVolume(Rand4& rand, float hx, float hy, float hz)
{
    Lanes4x3 out;
    out.z = MapLanes(rand.GetFloat(), [hz](float u) { return hz * (1.0f - 2.0f * u); });
    out.y = MapLanes(rand.GetFloat(), [hy](float u) { return hy * (1.0f - 2.0f * u); });
    out.x = MapLanes(rand.GetFloat(), [hx](float u) { return hx * (1.0f - 2.0f * u); });
    return out;
}

// max itself is never returned. From 0 to 3 the word 7 gives 7 % 3 = 1. When max lies below min
// the range runs downwards: from 5 to 2 the word 4 gives 5 - 1 = 4. Equal limits give min. The
// differences are taken in 64 bits so that wide ranges do not overflow, and the words are drawn in
// every case.
void SampleIntRange(Rand4& rand, int32_t min, int32_t max, int32_t out[4])
{
    uint32_t words[4];
    rand.GetUInt(words);
    for (int k = 0; k < 4; ++k)
    {
        if (max > min)
            out[k] = int32_t(int64_t(min) + int64_t(words[k] % uint32_t(int64_t(max) - min)));
        else if (max < min)
            out[k] = int32_t(int64_t(min) - int64_t(words[k] % uint32_t(int64_t(min) - max)));
        else
            out[k] = min;
    }
}

// Also the way data with bare values is read: ShapeModule::Transfer passes the stored number and
// gets the other settings at their defaults.
void MultiModeParameter::Reset(float initialValue)
{
    value = initialValue;
    mode = kMultiModeRandom;
    spread = 0.0f;
    SetConstantCurve(speed, 1.0f);
}

// The order of the calls is the order of the stored fields, so they must not be rearranged.
template<class TransferFunction>
void MultiModeParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(mode, "mode");
    transfer.Transfer(spread, "spread");
    transfer.Transfer(speed, "speed");
}

// The fixed seed only gives the generator a defined state; ResetRandom puts the system's seed in
// its place.
ShapeModule::ShapeModule()
{
    const uint32_t zero[4] = {0, 0, 0, 0};
    rand.Seed(zero);
    SetDefaults();
}

// Leaves the three stored object ids, the random state and the mesh link alone.
void ShapeModule::SetDefaults()
{
    enabled = true;
    type = kShapeConeBase;
    radius.Reset(1.0f);
    angle = 25.0f;
    length = 5.0f;
    boxX = boxY = boxZ = 1.0f;
    arc.Reset(360.0f);
    placementMode = kPlaceVertex;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_MeshScale = 1.0f;
    totalArea = 0.0f;
    sourceCenter = sourceExtent = Vector3f(0.0f, 0.0f, 0.0f);
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    alignToDirection = false;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    radiusPhase = radiusPhasePrevious = arcPhase = arcPhasePrevious = 0.0f;
}

// Brings stored settings back into the ranges the generators count on. clampRange tests
// greater-than first, so a value that is not a number becomes the lower limit; an arc of 400
// becomes 360.
void ShapeModule::ValidateAfterTransfer()
{
    auto clampRange = [](float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; };
    type = type < 0 ? 0 : (type > kShapeBoxEdges ? kShapeBoxEdges : type);
    placementMode = placementMode < 0 ? 0 : (placementMode > kPlaceTriangle ? kPlaceTriangle : placementMode);
    angle = clampRange(angle, 0.0f, 90.0f);
    // A value that is not a number fails every greater-than test.
    if (!(radius.value > kMinimumRadius))
        radius.value = kMinimumRadius;
    radius.spread = clampRange(radius.spread, 0.0f, 1.0f);
    if (!(length > 0.0f))
        length = 0.0f;
    if (!(boxX > 0.0f))
        boxX = 0.0f;
    if (!(boxY > 0.0f))
        boxY = 0.0f;
    if (!(boxZ > 0.0f))
        boxZ = 0.0f;
    arc.value = clampRange(arc.value, 0.0f, 360.0f);
    arc.spread = clampRange(arc.spread, 0.0f, 1.0f);
    randomDirectionAmount = clampRange(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = clampRange(sphericalDirectionAmount, 0.0f, 1.0f);
    // Only the lower limit can be applied here. The upper one depends on the mesh's submesh count,
    // and ResolveMesh applies it.
    if (m_MeshMaterialIndex < 0)
        m_MeshMaterialIndex = 0;
}

void ShapeModule::ResetForSystem(const ParticleSystemMainSettings& main)
{
    ResetRandom(main);
}

// The same seed replays the same sequence of shapes. The previous phases are cleared along with
// the current ones, so the first emission does not sweep over a stale interval.
void ShapeModule::ResetRandom(const ParticleSystemMainSettings& main)
{
    rand.Seed(main.randomSeed);
    radiusPhase = radiusPhasePrevious = arcPhase = arcPhasePrevious = 0.0f;
}

// Must run before the step's emission, because the pickers place each particle between the
// previous and the current phase. The curves are read at the system's time as a share of its
// length. The phases grow without wrapping, and a speed of 2 over 0.5 seconds adds 1; the loop and
// ping-pong pickers fold them back.
void ShapeModule::AdvancePhases(const ParticleSystemMainSettings& main, const ParticleSystemState& state, float dt)
{
    const Lanes4 t(state.time / main.lengthInSec);
    const Lanes4 top(1.0f);
    radiusPhasePrevious = radiusPhase;
    radiusPhase += radius.speed.Evaluate4(t, top)[0] * dt;
    arcPhasePrevious = arcPhase;
    arcPhase += arc.speed.Evaluate4(t, top)[0] * dt;
}

// One function reads, writes and remaps references. Remapping visits only the two speed curves and
// the three object references and skips the plain values. For the other transfers the order of the
// calls is the stored order.
template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    ClassNamedPPtr<kMeshReferenceTypeName> mesh;
    ClassNamedPPtr<kMeshRendererReferenceTypeName> meshRenderer;
    ClassNamedPPtr<kSkinnedMeshRendererReferenceTypeName> skinnedMeshRenderer;
    // The ids go through typed references for the transfer and are copied back afterwards, so the
    // module itself keeps plain numbers.
    mesh.SetInstanceID(m_Mesh);
    meshRenderer.SetInstanceID(m_MeshRenderer);
    skinnedMeshRenderer.SetInstanceID(m_SkinnedMeshRenderer);
    if constexpr (!TransferFunction::IsRemapping())
    {
        TransferEnabled(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        bool plainFloats = false;
        if constexpr (TransferFunction::IsMatchingReader())
            plainFloats = transfer.IsOldVersion(3);
        if (plainFloats)
        {
            // Older data stores the bare values: random mode, no spread,
            // speed 1.
            float radiusValue = radius.value;
            float arcValue = arc.value;
            transfer.Transfer(radiusValue, "radius");
            transfer.Transfer(arcValue, "arc");
            // Reset comes after the reading because it overwrites the whole parameter, the value
            // included.
            radius.Reset(radiusValue);
            arc.Reset(arcValue);
        }
        else
        {
            transfer.Transfer(radius, "radius");
            transfer.Transfer(arc, "arc");
        }
        transfer.Transfer(placementMode, "placementMode");
    }
    else
    {
        transfer.Transfer(radius.speed, "speed");
        transfer.Transfer(arc.speed, "speed");
    }
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(meshRenderer, "m_MeshRenderer");
    transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    m_Mesh = mesh.GetInstanceID();
    m_MeshRenderer = meshRenderer.GetInstanceID();
    m_SkinnedMeshRenderer = skinnedMeshRenderer.GetInstanceID();
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
        transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
        transfer.Transfer(m_MeshScale, "m_MeshScale");
        transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
        transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
        transfer.Transfer(alignToDirection, "alignToDirection");
        // Pads after the run of bools so that the floats that follow start aligned.
        transfer.Align();
        transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
        transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
        if constexpr (TransferFunction::IsMatchingReader())
            if (transfer.IsOldVersion(2))
            {
                bool randomDirection = false;
                transfer.Transfer(randomDirection, "randomDirection");
                randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
            }
    }
}

// The last stage for every shape. p and d are in the shape's own space and d may have any length.
// Each particle must come in with its speed in its velocity: the direction is replaced and the
// speed kept. The direction is normalized, blended with a random one, then with the outward one,
// and only then turned by the emitter matrix.
void ShapeModule::PlaceParticles4(const Matrix4x4f& emitterMatrix, const Vector3f& shapeScale,
                                  ParticleArrays& particles, uint32_t i, Lanes4x3 p, Lanes4x3 d, float randomAmount,
                                  float sphericalAmount, bool align, bool writeAxis)
{
    for (int k = 0; k < 4; ++k)
        NormalizeOrX(d.x[k], d.y[k], d.z[k]);
    // Draws only when there is something to blend, so switching the amount on also changes the
    // random numbers that later particles get.
    if (randomAmount > 0.0f)
    {
        const Lanes4x3 r = SampleUnitSphereSurface(rand);
        for (int k = 0; k < 4; ++k)
        {
            // The blend is not normalized again: (1, 0, 0) mixed half and half with (0, 1, 0)
            // gives (0.5, 0.5, 0), and the particle leaves at about 0.71 of its speed.
            d.x[k] += (r.x[k] - d.x[k]) * randomAmount;
            d.y[k] += (r.y[k] - d.y[k]) * randomAmount;
            d.z[k] += (r.z[k] - d.z[k]) * randomAmount;
        }
    }
    if (sphericalAmount > 0.0f)
        for (int k = 0; k < 4; ++k)
        {
            // The outward direction runs from the shape's origin through the point, before the
            // shape scale. A point at the origin counts as +X.
            float qx = p.x[k], qy = p.y[k], qz = p.z[k];
            NormalizeOrX(qx, qy, qz);
            d.x[k] += (qx - d.x[k]) * sphericalAmount;
            d.y[k] += (qy - d.y[k]) * sphericalAmount;
            d.z[k] += (qz - d.z[k]) * sphericalAmount;
        }

    const float* m = emitterMatrix.m_Data;
    const uint32_t count = particles.GetCount();
    const bool rotate = align && particles.uses3DRotation;
    const bool axis = writeAxis && particles.hasAxisOfRotation;
    // Lanes past the count hold no particle: drawn for, never stored.
    for (uint32_t k = 0; k < 4 && i + k < count; ++k)
    {
        const uint32_t n = i + k;
        // The scale stretches the positions only; directions keep their angle.
        const float px = p.x[k] * shapeScale.x, py = p.y[k] * shapeScale.y, pz = p.z[k] * shapeScale.z;
        const float dx = d.x[k], dy = d.y[k], dz = d.z[k];
        const float vx = particles.velocity.x[n], vy = particles.velocity.y[n], vz = particles.velocity.z[n];
        // Only the length of the incoming velocity is used: (0, 3, 4) means speed 5.
        const float s = std::sqrt(vx * vx + vy * vy + vz * vz);
        particles.velocity.x[n] = (m[0] * dx + m[4] * dy + m[8] * dz) * s;
        particles.velocity.y[n] = (m[1] * dx + m[5] * dy + m[9] * dz) * s;
        particles.velocity.z[n] = (m[2] * dx + m[6] * dy + m[10] * dz) * s;
        // Uses the matrix without its translation and adds the result, so the position the
        // particle already holds serves as the emitter's place.
        const float wx = m[0] * px + m[4] * py + m[8] * pz;
        const float wy = m[1] * px + m[5] * py + m[9] * pz;
        const float wz = m[2] * px + m[6] * py + m[10] * pz;
        particles.position.x[n] += wx;
        particles.position.y[n] += wy;
        particles.position.z[n] += wz;
        if (rotate)
        {
            // Builds a level side vector at right angles to the direction, from which pitch and
            // yaw follow; a direction of +Z gives pitch 0 and yaw pi. It uses the direction before
            // the emitter matrix.
            const float xz = dx * dx + dz * dz;
            float ax, az;
            if (xz > 1e-5f)
            {
                const float inv = 1.0f / std::sqrt(xz);
                ax = dz * inv;
                az = -dx * inv;
            }
            else
            {
                // A direction straight up or down has no level part to build the side vector from,
                // so a fixed one is used. For +Y both angles come out as -pi/2.
                ax = 0.0f;
                az = dy;
            }
            const float h = ax * dz - az * dx;
            particles.rotation.x[n] += ShapeAtan2(-dy, h);
            particles.rotation.y[n] += ShapeAtan2(-az, -ax);
        }
        if (axis)
        {
            // The axis lies in the XY plane at right angles to the direction: +X gives (0, 1).
            // When the direction runs nearly along Z, the particle's offset from the emitter is
            // used instead, and when that is too short as well, +Y.
            float cx = -dy, cy = dx;
            if (cx * cx + cy * cy <= 0.01f)
            {
                cx = -wy;
                cy = wx;
            }
            const float l = cx * cx + cy * cy;
            if (l <= 0.01f)
            {
                cx = 0.0f;
                cy = 1.0f;
            }
            else
            {
                const float inv = 1.0f / std::sqrt(l);
                cx *= inv;
                cy *= inv;
            }
            particles.axisOfRotation.x[n] = cx;
            particles.axisOfRotation.y[n] = cy;
            particles.axisOfRotation.z[n] = 0.0f;
        }
    }
}

// Turns the spread, a fraction of the range, into a step: 0.25 of 8 snaps to multiples of 2, and 0
// does not snap at all. Loop and ping-pong go by the counter, spread-evenly by k and n, and only
// the random mode draws numbers.
Lanes4 ShapeModule::PickValue(const MultiModeParameter& parameter, float v, float phase, float previousPhase,
                              const EmissionState& emission, Lanes4& counter, uint32_t k, uint32_t n)
{
    const float step = parameter.spread * v;
    switch (parameter.mode)
    {
    case kMultiModeLoop:
        return PickMultiModeLoop(v, step, phase, previousPhase, emission.spacing, counter);
    case kMultiModePingPong:
        return PickMultiModePingPong(v, step, phase, previousPhase, emission.spacing, counter);
    case kMultiModeSpreadEvenly:
        return Lanes4(SpreadEvenly(v, step, k, n), SpreadEvenly(v, step, k + 1, n), SpreadEvenly(v, step, k + 2, n),
                      SpreadEvenly(v, step, k + 3, n));
    default:
        // Every other stored mode draws as the random one.
        return PickMultiModeRandom(rand, v, step);
    }
}

// Places particles on the cones and discs: an angle along the arc first, then a distance from the
// axis for the filled types, then position and direction by type.
void ShapeModule::EmitArc(const ParticleSystemState& state, ParticleArrays& particles, const EmissionState& emission,
                          const Matrix4x4f& emitterMatrix, uint32_t first, bool writeAxis, uint32_t count)
{
    const float r = radius.value;
    const float v = DegreesToRadians(arc.value);
    const float alpha = DegreesToRadians(angle);
    const float sinAlpha = std::sin(alpha);
    const float cosAlpha = std::cos(alpha);
    // On a full circle both ends are the same point, so four particles use four intervals: 0, 90,
    // 180 and 270 degrees. On a 180 degree arc three intervals put them at 0, 60, 120 and 180,
    // with one at each end. A single particle keeps one interval to avoid dividing by zero.
    const uint32_t n = arc.value == 360.0f ? count : (count == 1 ? 1u : count - 1u);
    const bool coneBase = type == kShapeConeBase || type == kShapeConeBaseRim;
    const bool coneVolume = type == kShapeConeVolume || type == kShapeConeVolumeRim;
    const bool drawsRadius = type == kShapeConeBase || type == kShapeConeVolume || type == kShapeDisc;
    Lanes4 counter(emission.offset, emission.offset + 1.0f, emission.offset + 2.0f, emission.offset + 3.0f);
    const uint32_t end = particles.GetCount();
    for (uint32_t i = first; i < end; i += 4)
    {
        // The arc phases count turns, so they are scaled to radians to match v.
        const Lanes4 theta =
            PickValue(arc, v, arcPhase * kTwoPi, arcPhasePrevious * kTwoPi, emission, counter, i - first, n);
        // Back from radians to turns (1 / (2 pi)), the unit CosTurns and SinTurns take.
        const Lanes4 turns = MapLanes(theta, [](float t) { return t * 0.15915494f; });
        Lanes4 cx = CosTurns(turns);
        Lanes4 cy = SinTurns(turns);
        // Rim types keep this factor. The discs include the radius here, while the cones stay on
        // the unit circle and multiply by r below, because their direction needs the unscaled
        // value.
        Lanes4 f(type == kShapeDisc || type == kShapeDiscRim ? r : 1.0f);
        if (drawsRadius)
        {
            const Lanes4 u = rand.GetFloat();
            // The disc draws the radius itself, between r and 0.005. The cones draw the squared
            // radius and take the root, which spreads them evenly over the base.
            f = type == kShapeDisc ? MapLanes(u, [r](float w) { return Lerp(r, 0.005f, w); })
                                   : MapLanes(u, [](float w) { return std::sqrt(Lerp(1.0f, 0.005f, w)); });
        }
        cx = cx * f;
        cy = cy * f;
        Lanes4x3 p;
        Lanes4x3 d;
        float placementRandom = randomDirectionAmount;
        if (coneBase)
        {
            p.x = cx * Lanes4(r);
            p.y = cy * Lanes4(r);
            // The sideways part grows with the distance from the axis, so a particle at the centre
            // flies straight and one at the rim takes the full angle: at 30 degrees (0.5, 0,
            // 0.866).
            Lanes4 dx = cx, dy = cy;
            if (randomDirectionAmount > 0.0f)
            {
                Lanes4 rx, ry;
                SampleDisc(rand, 0.005f, 1.0f, rx, ry);
                const float a = randomDirectionAmount;
                for (int k = 0; k < 4; ++k)
                {
                    dx[k] = Lerp(cx[k], rx[k], a);
                    dy[k] = Lerp(cy[k], ry[k], a);
                }
            }
            d.x = dx * Lanes4(sinAlpha);
            d.y = dy * Lanes4(sinAlpha);
            d.z = Lanes4(cosAlpha);
            // The random share was already blended in above, within the cone. Passing it on would
            // mix in directions from the whole sphere.
            placementRandom = 0.0f;
        }
        else if (coneVolume)
        {
            d.x = cx * Lanes4(sinAlpha);
            d.y = cy * Lanes4(sinAlpha);
            d.z = Lanes4(cosAlpha);
            const Lanes4 u = rand.GetFloat();
            for (int k = 0; k < 4; ++k)
            {
                const float l = d.x[k] * d.x[k] + d.y[k] * d.y[k] + d.z[k] * d.z[k];
                // Slides the point from the base along its own direction by a random part of the
                // length. With r 1, angle 30, length 5 and u 0.4 a rim point moves 2 units, from x
                // 1 to x 2 and up to z 1.73.
                const float offset = l > 1e-5f ? length * u[k] / std::sqrt(l) : 0.0f;
                p.x[k] = r * cx[k] + d.x[k] * offset;
                p.y[k] = r * cy[k] + d.y[k] * offset;
                p.z[k] = d.z[k] * offset;
            }
        }
        else
        {
            // Discs send their particles outwards in their own plane, so the position also serves
            // as the direction.
            p.x = cx;
            p.y = cy;
            d = p;
        }
        PlaceParticles4(emitterMatrix, state.shapeScale, particles, i, p, d, placementRandom, sphericalDirectionAmount,
                        alignToDirection, writeAxis);
    }
}

void ShapeModule::EmitLine(const ParticleSystemState& state, ParticleArrays& particles, const EmissionState& emission,
                           const Matrix4x4f& emitterMatrix, uint32_t first, bool writeAxis, uint32_t count)
{
    const float r = radius.value;
    // The line has two separate ends, so one interval fewer than particles puts one on each end.
    const uint32_t n = count == 1 ? 1u : count - 1u;
    Lanes4 counter(emission.offset, emission.offset + 1.0f, emission.offset + 2.0f, emission.offset + 3.0f);
    const uint32_t end = particles.GetCount();
    for (uint32_t i = first; i < end; i += 4)
    {
        const Lanes4 t = PickValue(radius, r, radiusPhase, radiusPhasePrevious, emission, counter, i - first, n);
        Lanes4x3 p;
        // Maps 0..r onto -r..r: with r 2 a value of 0.5 lands at -1.
        p.x = MapLanes(t, [r](float w) { return 2.0f * w - r; });
        Lanes4x3 d;
        d.y = Lanes4(1.0f);
        PlaceParticles4(emitterMatrix, state.shapeScale, particles, i, p, d, randomDirectionAmount,
                        sphericalDirectionAmount, alignToDirection, writeAxis);
    }
}

// Places the particles from first to the end of the arrays, which must already exist with their
// speeds set. count serves only the spread-evenly mode. The generators work in groups of four and
// draw for all four lanes even when fewer particles are left, so the use of random numbers depends
// on the number of groups.
void ShapeModule::Emit(const ParticleSystemState& state, ParticleArrays& particles, const EmissionState& emission,
                       const Matrix4x4f& emitterMatrix, uint32_t first, bool writeAxis, uint32_t count)
{
    const uint32_t end = particles.GetCount();
    const float r = radius.value;
    const float hx = boxX * 0.5f, hy = boxY * 0.5f, hz = boxZ * 0.5f;
    switch (type)
    {
    case kShapeSphereVolume:
    case kShapeSphereSurface:
    case kShapeHemisphereVolume:
    case kShapeHemisphereSurface:
        for (uint32_t i = first; i < end; i += 4)
        {
            Lanes4x3 p = type == kShapeSphereVolume || type == kShapeHemisphereVolume ? SampleSphereVolume(rand)
                                                                                      : SampleUnitSphereSurface(rand);
            // Mirrors the lower half onto the upper one, which keeps the points evenly spread
            // without drawing again.
            if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
                p.z = MapLanes(p.z, [](float z) { return std::fabs(z); });
            p.x = p.x * Lanes4(r);
            p.y = p.y * Lanes4(r);
            p.z = p.z * Lanes4(r);
            // The point is its own direction, straight out from the centre; PlaceParticles4 takes
            // care of the length.
            PlaceParticles4(emitterMatrix, state.shapeScale, particles, i, p, p, randomDirectionAmount,
                            sphericalDirectionAmount, alignToDirection, writeAxis);
        }
        break;
    case kShapeBoxVolume:
    case kShapeBoxSurface:
    case kShapeBoxEdges:
        for (uint32_t i = first; i < end; i += 4)
        {
            // Surface and edge points start as volume points and are then pushed outwards, each
            // coordinate to the side it is already on. If axis 1 is drawn, the surface type moves
            // y to its face and keeps x and z; the edge type moves x and z and keeps y.
            Lanes4x3 p = SampleBoxVolume(rand, hx, hy, hz);
            if (type != kShapeBoxVolume)
            {
                int32_t axis[4];
                SampleIntRange(rand, 0, 3, axis);
                Lanes4* rows[3] = {&p.x, &p.y, &p.z};
                const float half[3] = {hx, hy, hz};
                for (int k = 0; k < 4; ++k)
                    for (int a = 0; a < 3; ++a)
                        // Surface: the chosen axis goes to its face;
                        // edges: the other two go to theirs.
                        if ((a == axis[k]) == (type == kShapeBoxSurface))
                            (*rows[a])[k] = std::copysign(half[a], (*rows[a])[k]);
            }
            Lanes4x3 d;
            d.z = Lanes4(1.0f);
            PlaceParticles4(emitterMatrix, state.shapeScale, particles, i, p, d, randomDirectionAmount,
                            sphericalDirectionAmount, alignToDirection, writeAxis);
        }
        break;
    case kShapeConeBase:
    case kShapeConeBaseRim:
    case kShapeConeVolume:
    case kShapeConeVolumeRim:
    case kShapeDisc:
    case kShapeDiscRim:
        EmitArc(state, particles, emission, emitterMatrix, first, writeAxis, count);
        break;
    case kShapeLine:
        EmitLine(state, particles, emission, emitterMatrix, first, writeAxis, count);
        break;
    case kShapeMeshAsset:
    case kShapeMeshRendererSource:
    case kShapeSkinnedMeshSource:
        // Mesh shapes need AcquireMeshData to have run before. Without data or triangles the
        // particles keep the position and velocity they came with.
        if (meshSource.cachedMesh != nullptr && meshSource.meshData != nullptr && !triangles.empty())
            EmitMesh(state, particles, emitterMatrix, first, writeAxis);
        break;
    default:
        // Unknown types place nothing.
        break;
    }
}

// Replaces the box: first the region where particles start, then what they reach by moving from it
// at speedFar, and last the directions times speedNear taken from the origin. A sphere of radius 1
// with speedFar 5 reaches from -6 to 6.
void ShapeModule::CalculateEmissionBounds(MinMaxAABB& bounds, const Vector3f& shapeScale, float speedNear,
                                          float speedFar) const
{
    const float r = radius.value;
    const float alpha = DegreesToRadians(angle);
    Vector3f pmin, pmax;
    switch (type)
    {
    case kShapeSphereVolume:
    case kShapeSphereSurface:
        pmin = Vector3f(-r, -r, -r);
        pmax = Vector3f(r, r, r);
        break;
    case kShapeHemisphereVolume:
    case kShapeHemisphereSurface:
        pmin = Vector3f(-r, -r, 0.0f);
        pmax = Vector3f(r, r, r);
        break;
    case kShapeConeBase:
    case kShapeConeBaseRim:
        pmin = Vector3f(-r, -r, 0.0f);
        pmax = Vector3f(r, r, 0.0f);
        break;
    case kShapeMeshAsset:
    case kShapeMeshRendererSource:
    case kShapeSkinnedMeshSource:
        pmin = sourceCenter - sourceExtent;
        pmax = sourceCenter + sourceExtent;
        break;
    case kShapeConeVolume:
    case kShapeConeVolumeRim:
    {
        // The rim point pushed along the slope gives the widest reach. With r 1, angle 30 and
        // length 5 that is 3.5 to the sides and 4.33 along Z.
        const float e = std::sin(alpha) * length + r;
        pmin = Vector3f(-e, -e, 0.0f);
        pmax = Vector3f(e, e, std::cos(alpha) * length);
        break;
    }
    case kShapeDisc:
    case kShapeDiscRim:
        // Flat shapes get 0.1 on each side so that the box has some thickness.
        pmin = Vector3f(-r, -r, -0.1f);
        pmax = Vector3f(r, r, 0.1f);
        break;
    case kShapeLine:
        pmin = Vector3f(-r, -0.1f, -0.1f);
        pmax = Vector3f(r, 0.1f, 0.1f);
        break;
    default:
        // Takes the boxes and any type without a case of its own. The stored sizes are full edge
        // lengths, hence the half.
        pmin = Vector3f(-boxX, -boxY, -boxZ) * 0.5f;
        pmax = Vector3f(boxX, boxY, boxZ) * 0.5f;
        break;
    }
    pmin = Vector3f(pmin.x * shapeScale.x, pmin.y * shapeScale.y, pmin.z * shapeScale.z);
    pmax = Vector3f(pmax.x * shapeScale.x, pmax.y * shapeScale.y, pmax.z * shapeScale.z);
    bounds.m_Min = pmin;
    bounds.m_Max = pmax;

    // Stands for shapes whose particles may leave in any direction: spheres, discs and meshes. The
    // branches below narrow it for the others.
    Vector3f dmin(-1.0f, -1.0f, -1.0f), dmax(1.0f, 1.0f, 1.0f);
    const bool coneBase = type == kShapeConeBase || type == kShapeConeBaseRim;
    // With a random share any direction is possible, so the full range stays and the sign of the
    // speeds no longer matters. The cone bases are left out because EmitArc blends their random
    // part within the cone.
    if (randomDirectionAmount > 0.0f && !coneBase)
    {
        speedNear = std::fabs(speedNear);
        speedFar = std::fabs(speedFar);
    }
    else if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
        dmin.z = 0.0f;
    else if (coneBase || type == kShapeConeVolume || type == kShapeConeVolumeRim)
    {
        const float s = std::sin(alpha);
        dmin = Vector3f(-s, -s, 0.0f);
        dmax = Vector3f(s, s, 1.0f);
    }
    else if (type == kShapeBoxVolume || type == kShapeBoxSurface || type == kShapeBoxEdges)
    {
        dmin = Vector3f(0.0f, 0.0f, 0.0f);
        dmax = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (type == kShapeLine)
    {
        dmin = Vector3f(0.0f, 0.0f, 0.0f);
        dmax = Vector3f(0.0f, 1.0f, 0.0f);
    }
    // The moved corners are added as points, so a negative speed grows the box the other way
    // instead of turning it inside out.
    bounds.Encapsulate(pmin + dmin * speedFar);
    bounds.Encapsulate(pmax + dmax * speedFar);
    const Vector3f a = dmin * speedNear;
    const Vector3f b = dmax * speedNear;
    bounds.Encapsulate(a);
    bounds.Encapsulate(b);
}

// The transfer templates are defined in a source file, so callers elsewhere can only link to the
// instances made here.
INSTANTIATE_TEMPLATE_TRANSFER(MultiModeParameter)
INSTANTIATE_TEMPLATE_TRANSFER(ShapeModule)

const char* const ShapeModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {"radius.value",
                                                                                 "radius.spread",
                                                                                 "radius.speed.scalar",
                                                                                 "angle",
                                                                                 "length",
                                                                                 "boxX",
                                                                                 "boxY",
                                                                                 "boxZ",
                                                                                 "arc.value",
                                                                                 "arc.spread",
                                                                                 "arc.speed.scalar",
                                                                                 "m_MeshMaterialIndex",
                                                                                 "m_MeshNormalOffset",
                                                                                 "m_MeshScale",
                                                                                 "alignToDirection",
                                                                                 "randomDirectionAmount",
                                                                                 "sphericalDirectionAmount",
                                                                                 "m_UseMeshMaterialIndex",
                                                                                 "m_UseMeshColors"};
// The names, these flags and the two switches below share one numbering. A new property has to go
// into all four at the same index; true here marks 14, 17 and 18, the ones handled as 0 or 1.
const bool ShapeModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {
    false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, true,  false, false, true,  true};

// Every property is handed out as a float, bools as 0 or 1. An index outside the table gives 0.
float ShapeModule::GetAnimatedProperty(uint32_t index) const
{
    switch (index)
    {
    case 0:
        return radius.value;
    case 1:
        return radius.spread;
    case 2:
        return radius.speed.scalar;
    case 3:
        return angle;
    case 4:
        return length;
    case 5:
        return boxX;
    case 6:
        return boxY;
    case 7:
        return boxZ;
    case 8:
        return arc.value;
    case 9:
        return arc.spread;
    case 10:
        return arc.speed.scalar;
    case 11:
        return float(m_MeshMaterialIndex);
    case 12:
        return m_MeshNormalOffset;
    case 13:
        return m_MeshScale;
    case 14:
        return alignToDirection ? 1.0f : 0.0f;
    case 15:
        return randomDirectionAmount;
    case 16:
        return sphericalDirectionAmount;
    case 17:
        return m_UseMeshMaterialIndex ? 1.0f : 0.0f;
    case 18:
        return m_UseMeshColors ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

// The counterpart of GetAnimatedProperty with the same indices; an unknown index changes nothing.
void ShapeModule::SetAnimatedProperty(uint32_t index, float value)
{
    switch (index)
    {
    case 0:
        radius.value = value;
        break;
    case 1:
        radius.spread = value;
        break;
    case 2:
        // Written through SetScalar, although reading takes the field directly; the arc speed does
        // the same.
        radius.speed.SetScalar(value);
        break;
    case 3:
        angle = value;
        break;
    case 4:
        length = value;
        break;
    case 5:
        boxX = value;
        break;
    case 6:
        boxY = value;
        break;
    case 7:
        boxZ = value;
        break;
    case 8:
        arc.value = value;
        break;
    case 9:
        arc.spread = value;
        break;
    case 10:
        arc.speed.SetScalar(value);
        break;
    case 11:
        m_MeshMaterialIndex = TruncateToInt32(value);
        break;
    case 12:
        m_MeshNormalOffset = value;
        break;
    case 13:
        m_MeshScale = value;
        break;
    case 14:
        // Anything but 0 switches it on, so a curve passing through 0.3 on its way from 0 to 1
        // already counts as true.
        alignToDirection = value != 0.0f;
        break;
    case 15:
        randomDirectionAmount = value;
        break;
    case 16:
        sphericalDirectionAmount = value;
        break;
    case 17:
        m_UseMeshMaterialIndex = value != 0.0f;
        break;
    case 18:
        m_UseMeshColors = value != 0.0f;
        break;
    default:
        break;
    }
}
