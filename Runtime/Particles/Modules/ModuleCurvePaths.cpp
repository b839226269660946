/*
 * Helpers that turn a module's curves into four-lane values: one path is chosen from three axis
 * curves, then each axis is evaluated on that path. Seeded draws and age fractions supply the
 * inputs, four particles at a time, and IntegratedComponent covers the same curves in integrated
 * form. Nothing here keeps state between calls, so a result depends only on the arguments and the
 * object's own built curves.
 */
#include "Runtime/Particles/Modules/ModuleCurvePaths.h"

#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

// The flags are ANDed over the three axes, so one differing axis rules a path out. A constant
// beside two keyed, unoptimized curves clears all but possibly the random flag and ends on the
// exact path.
AxisCurvePath ChooseAxisCurvePath(const MinMaxCurve* const curves[3])
{
    bool constant = true;
    bool twoConstants = true;
    bool optimized = true;
    bool random = true;
    for (int axis = 0; axis < 3; ++axis)
    {
        const MinMaxCurve& c = *curves[axis];
        constant &= c.minMaxState == kMinMaxCurveConstant;
        twoConstants &= c.minMaxState == kMinMaxCurveTwoConstants;
        optimized &= c.isOptimized;
        random &= c.IsRandomBetweenTwo();
    }
    if (constant)
        return kAxisPathAllConstant;
    if (twoConstants)
        return kAxisPathAllTwoConstants;
    if (optimized)
        return random ? kAxisPathOptimizedRandom : kAxisPathOptimizedMax;
    return kAxisPathExact;
}

Lanes4 EvaluateOnAxisPath(AxisCurvePath path, const MinMaxCurve& curve, const Lanes4& t, const Lanes4& u)
{
    switch (path)
    {
    case kAxisPathAllConstant:
    case kAxisPathAllTwoConstants:
        return curve.Evaluate4(t, u);
    case kAxisPathOptimizedRandom:
        return curve.Evaluate4Optimized(t, u);
    case kAxisPathOptimizedMax:
        return curve.polyCurves.maxPolyCurve.Evaluate4(t);
    default:
        return IsConstantCurveMode(curve) ? curve.Evaluate4(t, u) : curve.Evaluate4Exact(t, u);
    }
}

const Matrix4x4f* ModuleSpaceMatrix(bool inWorldSpace, const ParticleSystemMainSettings& main,
                                    const ParticleSystemState& state)
{
    const bool worldSystem = main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
    if (worldSystem && !inWorldSpace)
        return &state.simulationToWorld;
    if (!worldSystem && inWorldSpace)
        return &state.worldToSimulation;
    return nullptr;
}

void IntegratedComponent::Build(const MinMaxCurve& curve, bool useOptimized, bool doubleIntegral)
{
    // Both branches integrate a private copy in place, so the module's own curve stays as it was.
    // The two flags are kept because Evaluate must read the same pair with the matching integral
    // form.
    optimized = useOptimized;
    twice = doubleIntegral;
    if (optimized)
    {
        poly = curve.polyCurves;
        if (twice)
            poly.DoubleIntegrate();
        else
            poly.Integrate();
    }
    else
    {
        segmented.BuildCurves(curve.maxCurve, curve.minCurve, curve.scalar, curve.minMaxState);
        if (twice)
            segmented.DoubleIntegrate();
        else
            segmented.Integrate();
    }
}

// Needs a prior Build. A fraction of 0 gives the min integral, 1 the max, and 0.25 with integrals
// 2 and 6 gives 3.
Lanes4 IntegratedComponent::Evaluate(const Lanes4& t, const Lanes4& u) const
{
    Lanes4 high, low;
    if (optimized)
    {
        high = twice ? poly.maxPolyCurve.EvaluateDoubleIntegrated4(t) : poly.maxPolyCurve.EvaluateIntegrated4(t);
        low = twice ? poly.minPolyCurve.EvaluateDoubleIntegrated4(t) : poly.minPolyCurve.EvaluateIntegrated4(t);
    }
    else
    {
        high = twice ? segmented.maxCurve.EvaluateDoubleIntegrated4(t) : segmented.maxCurve.EvaluateIntegrated4(t);
        low = twice ? segmented.minCurve.EvaluateDoubleIntegrated4(t) : segmented.minCurve.EvaluateIntegrated4(t);
    }
    return low + (high - low) * u;
}

Lanes4 StartLifetimes4(const float* invStartLifetime, uint32_t base, uint32_t lanes)
{
    Lanes4 out;
    for (uint32_t k = 0; k < lanes; ++k)
        out[int(k)] = 1.0f / invStartLifetime[base + k];
    return out;
}

Lanes4 NormalizedAges4(const ParticleArrays& particles, uint32_t base, uint32_t lanes)
{
    Lanes4 t;
    // An age percent of 25 becomes 0.25, the 0..1 position the curves are read at.
    for (uint32_t k = 0; k < lanes; ++k)
        t[int(k)] = particles.agePercent[base + k] * 0.01f;
    return t;
}

void SeedBatchRandom(Rand4& random, const ParticleArrays& particles, uint32_t base, uint32_t lanes, uint32_t key)
{
    uint32_t seeds[4] = {key, key, key, key};
    // The unsigned sum wraps, and an unchanged seed and key repeat the same draws on a later call.
    for (uint32_t k = 0; k < lanes; ++k)
        seeds[k] = particles.randomSeed[base + k] + key;
    random.Seed(seeds);
}

Lanes4 BatchRandom4(const ParticleArrays& particles, uint32_t base, uint32_t lanes, uint32_t key)
{
    Rand4 random;
    SeedBatchRandom(random, particles, base, lanes, key);
    return random.GetFloat();
}

MinMaxAABB TurnDisplacementBox(const MinMaxAABB& box, const Matrix4x4f& matrix)
{
    // Elements 12 to 14 are the translation. A displacement is a difference of positions, so
    // keeping them would shift the box by the emitter's location.
    Matrix4x4f rotation = matrix;
    rotation.m_Data[12] = 0.0f;
    rotation.m_Data[13] = 0.0f;
    rotation.m_Data[14] = 0.0f;
    return TransformMinMaxAABB(box, rotation);
}
