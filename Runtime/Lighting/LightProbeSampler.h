#pragma once

// What rendering samples light probes through: a plain record captured once
// per rendering pass (copied by value into jobs) with the render settings'
// ambient probe for rendering, the lightmap settings' indirect output scale
// and pointers into the scene's LightProbes (all null unless the probes have
// at least one position). The LightProbes object must outlive every sampler
// taken from it; a new sampler is taken after every change.
//
// InterpolateLightProbe walks the tetrahedral mesh from a hint cell (each
// sampled object keeps the cell it ended in as its next hint): in an inner
// cell the weights come from the cell's matrix; in an outer cell the hull
// triangle moves outward along its hull rays by the root t of the cell's
// cubic or quadratic polynomial and the weights are the point's barycentric
// coordinates in the moved triangle (weight 3 is 0). The walk crosses the
// face opposite the smallest weight, stops when all weights are >= 0, when
// it comes back to the cell of two steps earlier, or after as many steps as
// there are cells (then the weights are those of the last cell tested and
// the index names the neighbour chosen after it).
//
// Arithmetic: stored values are floats; every sum of products is taken in
// double and rounded once, every difference of two points is rounded per
// component, and the cubic is solved in double.
//
// Threading: the queries only read; any thread while no writer runs.

#include <cstdint>

#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/LightProbes.h"

class LightmapSettings;
class RenderSettings;

// The result of one interpolation.
struct LightProbeInterpolation
{
    // Of vertex k of the cell; 0 for vertex 3 of an outer cell.
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Outer cell: the parameter found, or the signed distance term when the
    // point lies behind the hull face. Not written for an inner cell.
    float t = 0.0f;
    // The cell the weights belong to; -1 without a mesh.
    int32_t tetrahedronIndex = -1;
};

struct LightProbeSampler
{
    enum Flags : uint8_t
    {
        kHasProbes = 1,
        kHasTetrahedra = 2,
    };

    // From the scene's lightmap settings (GetLightmapSettings) and render
    // settings (GetRenderSettings): Init below.
    void Initialize();
    // The ambient probe for rendering, the indirect output scale (1 without
    // settings) and the settings' probes.
    void Init(const LightmapSettings* lightmapSettings, const RenderSettings& renderSettings);
    // Over given probes (null for none).
    void Init(const LightProbes* probes, const SphericalHarmonicsL2& ambient, float indirectScale);

    bool HasProbes() const { return (flags & kHasProbes) != 0; }
    bool HasTetrahedra() const { return (flags & kHasTetrahedra) != 0; }

    // With a mesh of at least one cell the weighted probe sum, else the
    // ambient probe.
    void GetInterpolatedSH(const LightProbeInterpolation& interpolation, SphericalHarmonicsL2& out) const;
    // The weighted sum of the cell's probes (3 for an outer cell): baked
    // coefficients (zero beyond their count) plus realtime ones times the
    // indirect scale. All zero for a cell index outside the mesh.
    void BlendProbeSH(const LightProbeInterpolation& interpolation, SphericalHarmonicsL2& out) const;
    // One probe's coefficients, as in the sum.
    void GetProbeSH(uint32_t probe, SphericalHarmonicsL2& out) const;
    // The weighted occlusion of the baked light at the cell's probes (1 where
    // a probe lists the light in none of its slots). 1 for a negative light,
    // without occlusion data, or for a cell index outside the mesh.
    float GetInterpolatedLightOcclusion(const LightProbeInterpolation& interpolation, int32_t bakedLightIndex) const;
    // The first slot of the probe that names the light, 1 for none.
    float GetProbeLightOcclusion(int32_t probe, int32_t bakedLightIndex) const;
    // The summed occlusion per shadow-mask channel of the probe's slots;
    // (1, 1, 1, 1) without occlusion data or for a probe beyond it.
    void GetProbeOcclusionMask(int32_t probe, float out[4]) const;
    // The weighted occlusion per channel that the cell's probes use; the
    // other channels keep the caller's values (callers pass 1s).
    void GetInterpolatedOcclusionMask(const LightProbeInterpolation& interpolation, float mask[4]) const;

    SphericalHarmonicsL2 ambientProbe;
    float indirectOutputScale = 1.0f;
    const LightProbeData* probeData = nullptr;
    const dynamic_array<SphericalHarmonicsL2>* bakedCoefficients = nullptr;
    const dynamic_array<LightProbeOcclusion>* bakedOcclusion = nullptr;
    const dynamic_array<SphericalHarmonicsL2>* realtimeCoefficients = nullptr;
    uint8_t flags = 0;
};

// Finds the cell of `position` starting at `hint` (any value; one outside
// the mesh counts as 0) and stores it with its weights. False with index -1
// (weights and t untouched) when the sampler has no mesh.
bool InterpolateLightProbe(const LightProbeSampler& sampler, const Vector3f& position, int32_t hint,
                           LightProbeInterpolation& result);

// The real roots of t^3 + a t^2 + b t + c = 0 by Cardano's formula with the
// trigonometric case: 1 (r0 written) or 3 (r0, r1, r2; a triple root when
// all of a, b, c make it one).
int32_t SolveCubicPolynomial(double a, double b, double c, double& r0, double& r1, double& r2);
