// Light probes: the cell walk over a small mesh (hints, shared faces, outer
// cells and the face behind them, the cubic and quadratic parameter, cycles
// and the step limit), the cubic solver, the probe sums and occlusion, the
// stored form with its checks, the probe groups' list, the small lighting
// services and the Texture3D factory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/FlareFalloff.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SphericalHarmonicsSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TypeConverters.h"
#include "Runtime/Textures/Texture3D.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Lighting/LightProbeMeshBuilder.h"
#include "tests/Runtime/PlayerLoop/SettingsTestSupport.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Support/LogCapture.h"

using lightprobetest::MeshBuilder;

namespace
{
// Two unit-corner cells sharing the triangle P0 P1 P2 in the plane z = 0:
// T0 reaches up to P3 = (0, 0, 1), T1 down to P4 = (0, 0, -1); the six hull
// triangles carry outer cells with zero hull rays.
struct Bipyramid
{
    MeshBuilder mesh;
    // The inner cells are added first, so T0 and T1 take indices 0 and 1, the slanted outer cell
    // takes 2, and the eight cells run from 0 to 7. Tests further down use these positions as
    // plain numbers.
    int32_t t0 = 0, t1 = 0, slantedOuter = 0;

    Bipyramid()
    {
        mesh.AddProbe(Vector3f(0, 0, 0));
        mesh.AddProbe(Vector3f(1, 0, 0));
        mesh.AddProbe(Vector3f(0, 1, 0));
        mesh.AddProbe(Vector3f(0, 0, 1));
        mesh.AddProbe(Vector3f(0, 0, -1));
        t0 = mesh.AddInner(0, 1, 2, 3);
        t1 = mesh.AddInner(0, 1, 2, 4);
        // The fourth argument is the remaining corner of the inner cell behind the hull triangle.
        // For the slanted face P1 P2 P3 that is P0, so the outer side of this cell lies where x +
        // y + z exceeds 1.
        slantedOuter = mesh.AddOuter(1, 2, 3, 0);
        mesh.AddOuter(0, 2, 3, 1);
        mesh.AddOuter(0, 1, 3, 2);
        mesh.AddOuter(1, 2, 4, 0);
        mesh.AddOuter(0, 2, 4, 1);
        mesh.AddOuter(0, 1, 4, 2);
        // Link comes last because the walk moves between cells through their neighbour indices,
        // and those can be set only once all eight cells exist.
        mesh.Link();
    }
};

// Builds a sampler by hand from the parts a test needs. It stores plain pointers, so the data and
// both arrays must outlive the sampler. An array left out stays null.
LightProbeSampler SamplerOver(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>* baked = nullptr,
                              const dynamic_array<LightProbeOcclusion>* occlusion = nullptr)
{
    LightProbeSampler sampler;
    sampler.probeData = &data;
    sampler.bakedCoefficients = baked;
    sampler.bakedOcclusion = occlusion;
    // Both flags are set without a look at the data, so a mesh with no cells also claims to have
    // them. The test without a mesh relies on this to reach the walk's own check for an empty cell
    // list.
    sampler.flags = LightProbeSampler::kHasProbes | LightProbeSampler::kHasTetrahedra;
    return sampler;
}

LightProbeInterpolation Interpolate(const LightProbeSampler& sampler, const Vector3f& p, int32_t hint)
{
    LightProbeInterpolation result;
    // The check is not fatal: after a failed walk the result is still returned, and the caller's
    // own checks then fail as well.
    EXPECT_TRUE(InterpolateLightProbe(sampler, p, hint, result));
    return result;
}

// Compares within a few units in the last place. Where the expected weight is 0, that leaves
// practically no room, so such a weight must come out as zero rather than as a small remainder.
void ExpectWeights(const LightProbeInterpolation& result, float w0, float w1, float w2, float w3)
{
    EXPECT_FLOAT_EQ(result.weights[0], w0);
    EXPECT_FLOAT_EQ(result.weights[1], w1);
    EXPECT_FLOAT_EQ(result.weights[2], w2);
    EXPECT_FLOAT_EQ(result.weights[3], w3);
}

// One outer cell (its own neighbour) over the triangle (0,0,0) (1,0,0)
// (0,1,0), outward towards -z, whose polynomial has the constant
// coefficients given (zero hull rays: t does not move the triangle).
MeshBuilder OneOuterCell(int32_t marker, float a, float b, float c)
{
    MeshBuilder mesh;
    mesh.AddProbe(Vector3f(0, 0, 0));
    mesh.AddProbe(Vector3f(1, 0, 0));
    mesh.AddProbe(Vector3f(0, 1, 0));
    mesh.AddProbe(Vector3f(0, 0, 1));
    mesh.AddOuter(0, 1, 2, 3);
    // The cell is changed in place before Link. The reference points into the builder's array, so
    // no cell may be added while it is in use.
    Tetrahedron& cell = mesh.data.m_Tetrahedralization.m_Tetrahedra[0];
    // Slot 3 of an inner cell holds its fourth probe. In an outer cell it holds a negative marker
    // that picks the polynomial: -1 takes the cubic, while -2 and -3 take the quadratic.
    cell.indices[3] = marker;
    cell.matrix = Matrix3x4f();
    // The coefficients come from the matrix applied to the point, and column 3 is the part that
    // the position does not scale. With values in that column alone, a test sets the polynomial
    // directly, whatever point it samples.
    cell.matrix.Get(0, 3) = a;
    cell.matrix.Get(1, 3) = b;
    cell.matrix.Get(2, 3) = c;
    mesh.Link();
    return mesh;
}

// With one value in all 27 coefficients, a blend can be checked against a single number: weights
// 0.4 and 0.6 over values 1 and 2 give 1.6 in each slot.
SphericalHarmonicsL2 Uniform(float value)
{
    SphericalHarmonicsL2 sh;
    for (float& v : sh.sh)
        v = value;
    return sh;
}
} // namespace

TEST(LightProbeWalk, InnerCellWithTheRightHintGivesWeightsThatSumToOne)
{
    Bipyramid fixture;
    const LightProbeSampler sampler = SamplerOver(fixture.mesh.data);
    const LightProbeInterpolation result = Interpolate(sampler, Vector3f(0.2f, 0.3f, 0.1f), fixture.t0);
    EXPECT_EQ(result.tetrahedronIndex, fixture.t0);
    // p = 0.4 P0 + 0.2 P1 + 0.3 P2 + 0.1 P3.
    ExpectWeights(result, 0.4f, 0.2f, 0.3f, 0.1f);

    // From the other cell the walk crosses the shared face into T0.
    const LightProbeInterpolation walked = Interpolate(sampler, Vector3f(0.2f, 0.3f, 0.1f), fixture.t1);
    // Seen from T1 the same point has weight -0.1 for P4, since z = 0.1 lies on the other side of
    // the shared face. That negative weight sends the walk to the neighbour opposite P4, which is
    // T0.
    EXPECT_EQ(walked.tetrahedronIndex, fixture.t0);
    ExpectWeights(walked, 0.4f, 0.2f, 0.3f, 0.1f);
}

TEST(LightProbeWalk, APointOnASharedFaceStaysInTheFirstCellTested)
{
    Bipyramid fixture;
    const LightProbeSampler sampler = SamplerOver(fixture.mesh.data);
    for (int32_t hint : {fixture.t0, fixture.t1})
    {
        // With z = 0 the weight of P3 in T0 and of P4 in T1 is exactly 0. Zero does not count as
        // outside, so the walk ends in whichever cell it began with. If it did count, the two
        // cells could pass the point back and forth.
        const LightProbeInterpolation result = Interpolate(sampler, Vector3f(0.25f, 0.25f, 0.0f), hint);
        EXPECT_EQ(result.tetrahedronIndex, hint);
        ExpectWeights(result, 0.5f, 0.25f, 0.25f, 0.0f);
    }
}

TEST(LightProbeWalk, HintsOutsideTheMeshActAsZero)
{
    Bipyramid fixture;
    const LightProbeSampler sampler = SamplerOver(fixture.mesh.data);
    const int32_t cells = fixture.mesh.data.GetTetrahedronCount();
    // The three points end the walk in different ways: the first lies inside T1 because 0.1 + 0.1
    // + 0.5 is below 1, the second just beyond the slanted face of T0, and the third far outside
    // the mesh.
    for (const Vector3f& p : {Vector3f(0.1f, 0.1f, -0.5f), Vector3f(0.4f, 0.4f, 0.4f), Vector3f(3, -2, 7)})
    {
        const LightProbeInterpolation expected = Interpolate(sampler, p, 0);
        // Covers both ends of the valid range: the value just below it, the cell count itself as
        // the first index past the end, a larger one, and the lowest integer.
        for (int32_t hint : {-1, cells, cells + 100, INT32_MIN})
        {
            const LightProbeInterpolation result = Interpolate(sampler, p, hint);
            EXPECT_EQ(result.tetrahedronIndex, expected.tetrahedronIndex) << hint;
            // The weights are compared bit by bit, without a tolerance, because a replaced hint
            // must take the very same walk as hint 0 and not merely reach a similar answer.
            EXPECT_EQ(std::memcmp(result.weights, expected.weights, sizeof(result.weights)), 0) << hint;
        }
    }
}

TEST(LightProbeWalk, OutsideTheHullTheOuterCellGivesThreeWeights)
{
    Bipyramid fixture;
    const LightProbeSampler sampler = SamplerOver(fixture.mesh.data);
    // Beyond the slanted face x + y + z = 1 of T0, over its inside.
    const LightProbeInterpolation result = Interpolate(sampler, Vector3f(0.4f, 0.4f, 0.4f), fixture.t0);
    // In T0 the weight of P0 is 1 - 1.2 = -0.2, so the walk leaves through the face opposite P0
    // and arrives in the slanted outer cell.
    EXPECT_EQ(result.tetrahedronIndex, fixture.slantedOuter);
    // A hull triangle has three probes, so slot 3 must be exactly 0. A blend that reads four
    // weights then adds nothing for it.
    EXPECT_EQ(result.weights[3], 0.0f);
    for (int k = 0; k < 3; ++k)
        EXPECT_GE(result.weights[k], 0.0f);
    EXPECT_NEAR(result.weights[0] + result.weights[1] + result.weights[2], 1.0f, 1e-6f);
    // A parameter of zero or more goes with a point on the outward side of the hull triangle.
    EXPECT_GE(result.t, 0.0f);
}

TEST(LightProbeWalk, BehindTheHintedHullFaceTheWalkStepsInward)
{
    Bipyramid fixture;
    const LightProbeSampler sampler = SamplerOver(fixture.mesh.data);
    // The coordinates add up to 0.3, which is less than 1, so the point lies on the inner side of
    // the slanted face although the hint names its outer cell. The walk has to turn back into T0.
    const LightProbeInterpolation result = Interpolate(sampler, Vector3f(0.1f, 0.1f, 0.1f), fixture.slantedOuter);
    EXPECT_EQ(result.tetrahedronIndex, fixture.t0);
    ExpectWeights(result, 0.7f, 0.1f, 0.1f, 0.1f);

    // A mesh of that one cell stops after one step: the weights say "behind",
    // the index names the neighbour across the hull triangle (the cell itself).
    MeshBuilder single = OneOuterCell(-1, 0, 0, 0);
    const LightProbeInterpolation behind = Interpolate(SamplerOver(single.data), Vector3f(0.2f, 0.2f, 0.5f), 0);
    EXPECT_EQ(behind.tetrahedronIndex, 0);
    // A weight of -1 in slot 3 with zeros before it is the sign for "behind the face". It is not a
    // usable blend, and it remains in the result here because the one permitted step is used up.
    ExpectWeights(behind, 0, 0, 0, -1);
    EXPECT_LT(behind.t, 0.0f);
}

TEST(LightProbeWalk, OuterCellParameterFromTheCubicOrTheQuadratic)
{
    // For marker -1 the values are those of t^3 + a t^2 + b t + c, and for the other markers those
    // of a t^2 + b t + c. First row: (t + 1)(t - 2)(t - 3) = t^3 - 4t^2 + t + 6, so a = -4, b = 1
    // and c = 6. The smallest root that is not negative is 2.
    struct Case
    {
        const char* name;
        int32_t marker;
        float a, b, c;
        // The expected parameter. The rows fix which root wins: the cubic takes the smallest one
        // that is not negative, or the largest if all are negative, while the quadratic with roots
        // 1 and 2 takes 2. Leading values of 1e-6 count as zero, so 2t - 4 is solved as a line,
        // and a quadratic without a usable root gives 0.
        float t;
    } cases[] = {
        {"roots -1, 2, 3: smallest non-negative", -1, -4, 1, 6, 2},
        {"roots 1, 2, 3", -1, -6, 11, -6, 1},
        {"roots -1, -2, -3: largest", -1, 6, 11, 6, -1},
        {"one real root", -1, 0, 0, -8, 2},
        {"t^3 + 8: the other Cardano term", -1, 0, 0, 8, -2},
        {"all zero: triple root", -1, 0, 0, 0, 0},
        {"quadratic 0, 0, c", -2, 1e-6f, 1e-6f, 5, 0},
        {"quadratic linear", -2, 1e-6f, 2, -4, 2},
        {"quadratic negative discriminant", -2, 1, 0, 1, 0},
        {"quadratic (t - 1)(t - 2)", -3, 1, -3, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshBuilder mesh = OneOuterCell(c.marker, c.a, c.b, c.c);
        // z = -1 puts the point on the outward side in all the rows. The row with t = -1 still
        // gets ordinary weights, so a negative parameter alone does not mean "behind"; the -1 in
        // weight slot 3 does.
        const LightProbeInterpolation result = Interpolate(SamplerOver(mesh.data), Vector3f(0.2f, 0.3f, -1.0f), 0);
        EXPECT_EQ(result.tetrahedronIndex, 0);
        // The parameter is compared with a tolerance, because the roots pass through trigonometric
        // functions and cube roots and need not come out exact.
        EXPECT_NEAR(result.t, c.t, 1e-5f);
        // Zero hull rays: the point's barycentric coordinates in the triangle.
        ExpectWeights(result, 0.5f, 0.2f, 0.3f, 0.0f);
    }
}

TEST(LightProbeWalk, CyclesAndTheStepLimitEndTheWalk)
{
    // T0 and T1 of the bipyramid, each naming the other on every face: a
    // point far outside bounces between them.
    MeshBuilder mesh;
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                              Vector3f(0, 0, -1)})
        mesh.AddProbe(p);
    mesh.AddInner(0, 1, 2, 3);
    mesh.AddInner(0, 1, 2, 4);
    dynamic_array<Tetrahedron>& cells = mesh.data.m_Tetrahedralization.m_Tetrahedra;
    for (int k = 0; k < 4; ++k)
    {
        // The neighbours are written by hand and Link is not called, so the two cells form a
        // closed loop with no outer cell in which the walk could end.
        cells[0].neighbors[k] = 1;
        cells[1].neighbors[k] = 0;
    }
    const Vector3f far(5, 5, 5);
    // Two cells, two steps: T1's weights under the index of T0, chosen after it.
    LightProbeInterpolation limited = Interpolate(SamplerOver(mesh.data), far, 0);
    // The limit equals the number of cells. Step one tests T0 and moves to T1, step two tests T1
    // and moves back to T0, and there the walk stops. The index has already moved on, while the
    // weights are still those of the cell tested last.
    EXPECT_EQ(limited.tetrahedronIndex, 0);
    // In T1 the point (5, 5, 5) has weight -5 for P4, 5 for P1 and for P2, and 1 - 5 - 5 + 5 = -4
    // for P0.
    ExpectWeights(limited, -4, 5, 5, -5);

    // With a third cell the walk may go on: back in T0 it stops, with T0's
    // weights.
    Tetrahedron unused = cells[0];
    // No neighbour index names this cell, so it is not visited. Its one effect is to raise the
    // limit from two steps to three, which lets the walk return to T0 and notice the cycle.
    cells.push_back(unused);
    LightProbeInterpolation cycled = Interpolate(SamplerOver(mesh.data), far, 0);
    EXPECT_EQ(cycled.tetrahedronIndex, 0);
    // T0 gives weight 5 to P1, P2 and P3, and 1 - 15 = -14 to P0. Index and weights belong to the
    // same cell this time, unlike at the step limit.
    ExpectWeights(cycled, -14, 5, 5, 5);
}

TEST(LightProbeWalk, WithoutAMeshTheResultNamesNoCell)
{
    LightProbeSampler empty;
    LightProbeInterpolation result;
    // The result is filled with values a failed walk could leave behind. The index must be reset,
    // but the weights are not, so a caller has to look at the return value or the index before
    // using them.
    result.tetrahedronIndex = 7;
    result.weights[0] = 0.5f;
    EXPECT_FALSE(InterpolateLightProbe(empty, Vector3f(0, 0, 0), 0, result));
    EXPECT_EQ(result.tetrahedronIndex, -1);
    EXPECT_EQ(result.weights[0], 0.5f) << "weights untouched";

    LightProbeData noCells;
    noCells.m_Positions.push_back(Vector3f(0, 0, 0));
    // SamplerOver sets both flags although there are no cells, so this passes only if the walk
    // checks the cell count itself.
    EXPECT_FALSE(InterpolateLightProbe(SamplerOver(noCells), Vector3f(0, 0, 0), 0, result));
    EXPECT_EQ(result.tetrahedronIndex, -1);
}

TEST(SolveCubicPolynomial, RootsIncludingTheDegenerateCases)
{
    // 99 is a root of none of the polynomials below, so a variable that still holds it was not
    // written.
    double r0 = 99, r1 = 99, r2 = 99;
    EXPECT_EQ(SolveCubicPolynomial(0, 0, -8, r0, r1, r2), 1);
    EXPECT_EQ(r0, 2.0);
    EXPECT_EQ(r1, 99.0) << "only r0 written";

    // The roots are not sorted: 3 comes first, then 1 and 2. A caller that needs the smallest one
    // has to compare them. Shifting by t = s + 2 turns the polynomial into s^3 - s, whose roots 1,
    // -1 and 0 lead back to 3, 1 and 2.
    EXPECT_EQ(SolveCubicPolynomial(-6, 11, -6, r0, r1, r2), 3);
    EXPECT_NEAR(r0, 3.0, 1e-12);
    EXPECT_NEAR(r1, 1.0, 1e-6);
    EXPECT_NEAR(r2, 2.0, 1e-6);
    // The angle offsets are float constants: not exactly 1 and 2.
    EXPECT_NE(r1, 1.0);

    // p = 0 with q > 0 made u = -0 and the root NaN; t^3 + 8 = 0 at -2.
    EXPECT_EQ(SolveCubicPolynomial(0, 0, 8, r0, r1, r2), 1);
    EXPECT_DOUBLE_EQ(r0, -2.0);
    // (t + 1)^3 and t^3: the triple root rather than NaN.
    EXPECT_EQ(SolveCubicPolynomial(3, 3, 1, r0, r1, r2), 3);
    // A triple root counts as three roots, so r0, r1 and r2 are all written. (t + 1)^3 is t^3 +
    // 3t^2 + 3t + 1.
    EXPECT_DOUBLE_EQ(r0, -1.0);
    EXPECT_DOUBLE_EQ(r2, -1.0);
    EXPECT_EQ(SolveCubicPolynomial(0, 0, 0, r0, r1, r2), 3);
    EXPECT_EQ(r0, 0.0);
}

TEST(LightProbeSamplerSums, WeightedProbesRealtimePartsAndAmbient)
{
    Bipyramid fixture;
    dynamic_array<SphericalHarmonicsL2> baked;
    // Probe i holds i + 1 everywhere; probe 4 has no baked entry.
    for (int i = 0; i < 4; ++i)
        baked.push_back(Uniform(float(i + 1)));
    // The sampler keeps pointers to the arrays, not copies, so they must stay alive and in place
    // for as long as it is used.
    LightProbeSampler sampler = SamplerOver(fixture.mesh.data, &baked);
    const LightProbeInterpolation inT0 = Interpolate(sampler, Vector3f(0.2f, 0.3f, 0.1f), 0);
    SphericalHarmonicsL2 out;
    sampler.GetInterpolatedSH(inT0, out);
    // 0.4·1 + 0.2·2 + 0.3·3 + 0.1·4.
    for (float v : out.sh)
        EXPECT_FLOAT_EQ(v, 2.1f);

    dynamic_array<SphericalHarmonicsL2> realtime;
    for (int i = 0; i < 5; ++i)
        realtime.push_back(Uniform(10.0f));
    sampler.realtimeCoefficients = &realtime;
    // The scale applies to the realtime part alone: 10 becomes 5, while the baked sum of 1.7 stays
    // as it is. Since the weights add up to 1, the realtime share is 5 at any point inside the
    // mesh.
    sampler.indirectOutputScale = 0.5f;
    // In T1: 0.4·1 + 0.2·2 + 0.3·3 + 0.1·0 (probe 4 beyond the baked array),
    // plus 5 from every realtime probe.
    const LightProbeInterpolation inT1 = Interpolate(sampler, Vector3f(0.2f, 0.3f, -0.1f), 1);
    ASSERT_EQ(inT1.tetrahedronIndex, 1);
    sampler.BlendProbeSH(inT1, out);
    EXPECT_FLOAT_EQ(out.sh[13], 1.7f + 5.0f);
    // Probe 4 has no baked entry, which counts as zero, so the scaled realtime 5 is the whole
    // answer.
    sampler.GetProbeSH(4, out);
    EXPECT_FLOAT_EQ(out.sh[0], 5.0f);

    LightProbeInterpolation stale = inT1;
    // An index past the last cell, as may be left over from another mesh, must give zeros, without
    // the realtime part and without reading past the cell array.
    stale.tetrahedronIndex = 1000;
    sampler.BlendProbeSH(stale, out);
    EXPECT_EQ(out.sh[0], 0.0f);

    LightProbeSampler none;
    none.ambientProbe = Uniform(0.25f);
    // Without probes the ambient probe is returned whatever the result names; here it still names
    // a cell of the other sampler. Slot 26 is the last of the 27, which shows that the copy
    // reaches the end.
    none.GetInterpolatedSH(inT1, out);
    EXPECT_EQ(out.sh[26], 0.25f);
}

TEST(LightProbeSamplerOcclusion, EmptyDataIsUnoccludedAndMasksReplaceOnlyUsedChannels)
{
    Bipyramid fixture;
    const LightProbeInterpolation inT0 =
        Interpolate(SamplerOver(fixture.mesh.data), Vector3f(0.2f, 0.3f, 0.1f), fixture.t0);
    // The array exists but has no entries. That case has to read as fully lit, with 1 in all the
    // answers, and not as fully occluded.
    dynamic_array<LightProbeOcclusion> empty;
    const LightProbeSampler without = SamplerOver(fixture.mesh.data, nullptr, &empty);
    // The sevens show that the mask is really overwritten when there is no occlusion data.
    float mask[4] = {7, 7, 7, 7};
    EXPECT_EQ(without.GetInterpolatedLightOcclusion(inT0, 0), 1.0f);
    EXPECT_EQ(without.GetProbeLightOcclusion(0, 0), 1.0f);
    without.GetInterpolatedOcclusionMask(inT0, mask);
    EXPECT_EQ(std::vector<float>(mask, mask + 4), std::vector<float>({1, 1, 1, 1}));

    // Every probe of T0 lists light 5 on channel 0 (occlusion 0.5) and light
    // 9 on channel 2 (occlusion 0.25); probe 3 also names channel 7, which
    // is no channel.
    dynamic_array<LightProbeOcclusion> occlusion;
    for (int i = 0; i < 5; ++i)
    {
        LightProbeOcclusion entry;
        entry.m_ProbeOcclusionLightIndex[0] = 5;
        entry.m_Occlusion[0] = 0.5f;
        entry.m_OcclusionMaskChannel[0] = 0;
        entry.m_ProbeOcclusionLightIndex[1] = 9;
        entry.m_Occlusion[1] = 0.25f;
        entry.m_OcclusionMaskChannel[1] = 2;
        if (i == 3)
            entry.m_OcclusionMaskChannel[2] = 7;
        occlusion.push_back(entry);
    }
    const LightProbeSampler with = SamplerOver(fixture.mesh.data, nullptr, &occlusion);
    // The four probes of T0 agree and their weights add up to 1, so the blend returns the stored
    // value unchanged.
    EXPECT_FLOAT_EQ(with.GetInterpolatedLightOcclusion(inT0, 5), 0.5f);
    EXPECT_FLOAT_EQ(with.GetInterpolatedLightOcclusion(inT0, 9), 0.25f);
    EXPECT_FLOAT_EQ(with.GetInterpolatedLightOcclusion(inT0, 3), 1.0f) << "an unlisted light";
    // Unused slots hold -1 as their light index, so -1 stands for no light, and the answer must be
    // 1.
    EXPECT_EQ(with.GetInterpolatedLightOcclusion(inT0, -1), 1.0f);
    // The blended mask writes only the channels that the probes use. Channels 1 and 3 keep what
    // the caller put in, so the array has to be filled before the call.
    float caller[4] = {1, 1, 1, 1};
    with.GetInterpolatedOcclusionMask(inT0, caller);
    EXPECT_FLOAT_EQ(caller[0], 0.5f);
    EXPECT_EQ(caller[1], 1.0f);
    EXPECT_FLOAT_EQ(caller[2], 0.25f);
    EXPECT_EQ(caller[3], 1.0f);
    // The mask of a single probe needs no preparation: it writes all four values and leaves unused
    // channels at 0, where the blended mask keeps the caller's value. Probe 3 is read because its
    // channel 7 would land outside these four elements if it were not skipped.
    float single[4];
    with.GetProbeOcclusionMask(3, single);
    EXPECT_EQ(std::vector<float>(single, single + 4), std::vector<float>({0.5f, 0, 0.25f, 0}));
    EXPECT_EQ(with.GetProbeLightOcclusion(2, 9), 0.25f);
    EXPECT_EQ(with.GetProbeLightOcclusion(2, 4), 1.0f);
}

namespace
{
// What an older or foreign writer stored: only the name, the coefficients
// and occlusion lists of any length (no "m_Data").
struct ForeignOcclusion
{
    // Growable arrays stand in for the fixed lists of four, so that a test can store one element
    // or six.
    dynamic_array<int32_t> lights{kMemTempAlloc};
    dynamic_array<float> occlusion{kMemTempAlloc};
    dynamic_array<int8_t> channels{kMemTempAlloc};
    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The lists are stored under the names and the "staticvector" type that the engine's own
        // entries use. To the reader the length is then the one difference.
        transfer.TransferWithTypeString(lights, "m_ProbeOcclusionLightIndex", "staticvector", kNoTransferFlags);
        transfer.TransferWithTypeString(occlusion, "m_Occlusion", "staticvector", kNoTransferFlags);
        transfer.TransferWithTypeString(channels, "m_OcclusionMaskChannel", "staticvector", kNoTransferFlags);
    }
};

struct ForeignProbes
{
    CoreString m_Name;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemTempAlloc};
    dynamic_array<ForeignOcclusion> m_BakedLightOcclusion{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
        transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
    }
};

// A group as authoring tools store it: the Behaviour part and positions.
struct AuthoredProbeGroup
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    uint8_t enabled = 1;
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The owner is left null, because the group is loaded on its own without a GameObject.
        PPtr<GameObject> owner;
        transfer.Transfer(owner, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The enabled flag takes a single byte. The padding brings the stream back to its
        // alignment before the element count of the positions.
        transfer.Align();
        transfer.Transfer(positions, "m_SourcePositions");
    }
};

// Gives the tests a counter on the global "probes changed" callback and owns the objects they
// make. The counter is static because the callback is a plain function with no pointer to the
// fixture.
class LightProbesTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Static state survives from one test to the next, so the count is set to zero before the
        // callback can run.
        s_Changes = 0;
        GetGlobalCallbacks().lightProbesChanged.Register(&CountChange);
    }
    void TearDown() override
    {
        // The callback goes first so that nothing destroyed below is counted. The settings slot is
        // emptied before the settings object is destroyed, or the context would hold a dangling
        // pointer. The base fixture closes last, because destroying objects still needs the
        // engine.
        GetGlobalCallbacks().lightProbesChanged.Unregister(&CountChange);
        SetManagerInContext(kLightmapSettingsSlot, nullptr);
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        m_Probes.DestroyAll();
        m_Settings.DestroyAll();
        EngineFixture::TearDown();
    }
    static void CountChange() { ++s_Changes; }

    // Probes over the bipyramid with coefficients i + 1 and probe i's own
    // light in slot 0.
    LightProbes& MakeBipyramid()
    {
        Bipyramid fixture;
        dynamic_array<SphericalHarmonicsL2> coefficients;
        dynamic_array<LightProbeOcclusion> occlusion;
        for (int i = 0; i < 5; ++i)
        {
            coefficients.push_back(Uniform(float(i + 1)));
            LightProbeOcclusion entry;
            entry.m_ProbeOcclusionLightIndex[0] = i;
            // Probe i lists light i with occlusion i / 8, so light 2 has 0.25 at probe 2 and is
            // listed by no other probe. That makes a blended occlusion easy to work out by hand.
            entry.m_Occlusion[0] = 0.125f * float(i);
            occlusion.push_back(entry);
        }
        LightProbes& probes = *m_Probes.Make();
        probes.SetName("probes");
        // Tests that count notifications set the counter back to zero after this helper, so that
        // filling the object does not enter their count.
        probes.SetProbeData(fixture.mesh.data, coefficients, occlusion);
        return probes;
    }

    static int s_Changes;
    settingstest::ProducedObjects<LightProbes> m_Probes;
    settingstest::ProducedObjects<LightmapSettings> m_Settings;
    // Raw pointers that TearDown destroys. A test that destroys one of its GameObjects itself must
    // take it out of this list, or it would be destroyed twice.
    std::vector<GameObject*> m_Objects;
};
int LightProbesTest::s_Changes = 0;

// Lists the direct children in stored order, so comparing the result checks the order of the
// fields as well as their names.
std::vector<std::string> ChildNames(TypeTreeIterator node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.GetFieldName());
    return names;
}

template<class T>
void AppendBytes(std::vector<uint8_t>& out, const T& value)
{
    // Copies the bytes as they lie in memory, so the result has the byte order of the machine
    // running the test. T must be a plain value without pointers or padding.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}
} // namespace

TEST_F(LightProbesTest, StoredFormKeysOrderAndSpellings)
{
    TypeTree tree;
    settingstest::BuildTypeTree(MakeBipyramid(), tree);
    EXPECT_EQ(ChildNames(tree.Root()),
              (std::vector<std::string>{"m_Name", "m_Data", "m_BakedCoefficients", "m_BakedLightOcclusion"}));
    const TypeTreeIterator data = tree.Root().FindByPath("m_Data");
    EXPECT_STREQ(data.GetTypeName(), "LightProbeData");
    EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"m_Tetrahedralization", "m_ProbeSets", "m_Positions",
                                                          "m_NonTetrahedralizedProbeSetIndexMap"}));
    EXPECT_STREQ(data.FindByPath("m_NonTetrahedralizedProbeSetIndexMap").GetTypeName(), "map");
    const TypeTreeIterator cell = data.FindByPath("m_Tetrahedralization.m_Tetrahedra.Array.data");
    EXPECT_EQ(ChildNames(cell), (std::vector<std::string>{"indices[0]", "indices[1]", "indices[2]", "indices[3]",
                                                          "neighbors[0]", "neighbors[1]", "neighbors[2]",
                                                          "neighbors[3]", "matrix"}));
    EXPECT_EQ(ChildNames(cell.FindByPath("matrix")),
              (std::vector<std::string>{"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22",
                                        "e23"}));
    const std::vector<std::string> sh = ChildNames(tree.Root().FindByPath("m_BakedCoefficients.Array.data"));
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(sh.size(), 27u);
    // The index is padded to two characters, with a space before a single digit. The name is part
    // of the stored form, so "sh[0]" would be a different key.
    EXPECT_EQ(sh[0], "sh[ 0]");
    EXPECT_EQ(sh[9], "sh[ 9]");
    EXPECT_EQ(sh[10], "sh[10]");
    const TypeTreeIterator occlusion = tree.Root().FindByPath("m_BakedLightOcclusion.Array.data");
    EXPECT_EQ(ChildNames(occlusion), (std::vector<std::string>{"m_ProbeOcclusionLightIndex", "m_Occlusion",
                                                               "m_OcclusionMaskChannel"}));
    EXPECT_STREQ(occlusion.FindByPath("m_OcclusionMaskChannel").GetTypeName(), "staticvector");
    EXPECT_STREQ(occlusion.FindByPath("m_OcclusionMaskChannel.Array.data").GetTypeName(), "SInt8");
}

TEST_F(LightProbesTest, MatricesAreWrittenRowByRowAndOcclusionListsWithFourElements)
{
    LightProbes& probes = MakeBipyramid();
    LightProbeData data = probes.GetData();
    // The reference points into the local copy of the data, so the object itself changes only when
    // SetProbeData is called.
    Matrix3x4f& matrix = data.m_Tetrahedralization.m_Tetrahedra[0].matrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            matrix.Get(r, c) = float(100 + 10 * r + c);
    LightProbeOcclusion one;
    one.m_ProbeOcclusionLightIndex[1] = 3;
    one.m_Occlusion[1] = 0.5f;
    one.m_OcclusionMaskChannel[1] = 2;
    dynamic_array<LightProbeOcclusion> occlusion;
    occlusion.push_back(one);
    // One occlusion entry for five probes is accepted: this list need not match the probe count.
    probes.SetProbeData(data, probes.GetBakedCoefficients(), occlusion);
    const dynamic_array<uint8_t> written = settingstest::WriteObject(probes);

    std::vector<uint8_t> rows;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            AppendBytes(rows, float(100 + 10 * r + c));
    // The values encode their place: 101 is row 0, column 1. Written by rows they run 100, 101,
    // 102, 103, 110; by columns they would run 100, 110, 120. Searching for all 48 bytes in one
    // piece proves the order without knowing where the matrix starts.
    EXPECT_NE(std::search(written.begin(), written.end(), rows.begin(), rows.end()), written.end());

    // The end of the object: one entry, each list with count 4.
    std::vector<uint8_t> tail;
    AppendBytes(tail, int32_t(1));
    AppendBytes(tail, int32_t(4));
    for (int32_t v : {-1, 3, -1, -1})
        AppendBytes(tail, v);
    AppendBytes(tail, int32_t(4));
    for (float v : {1.0f, 0.5f, 1.0f, 1.0f})
        AppendBytes(tail, v);
    AppendBytes(tail, int32_t(4));
    // The loop variable is int8_t, so one byte is appended per value although the literals are
    // ints. The four bytes end on a multiple of four, which is why no padding follows at the end
    // of the object.
    for (int8_t v : {-1, 2, -1, -1})
        AppendBytes(tail, v);
    ASSERT_GE(written.size(), tail.size());
    // The size check before this is fatal, since the iterator would otherwise point before the
    // start of the buffer.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), written.end() - std::ptrdiff_t(tail.size())));

    // Read back (plain reader), the matrix is in memory column by column.
    LightProbes& read = *m_Probes.Make();
    dynamic_array<uint8_t> bytes = written;
    // The reader must use up exactly the bytes written. A smaller count would mean that the two
    // sides disagree about a field.
    EXPECT_EQ(settingstest::ReadObject(bytes, read), bytes.size());
    // With three rows, the element at row r and column c lies at 3c + r in memory, so row 0,
    // column 1 is at 3.
    EXPECT_EQ(read.GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix.m_Data[3], 101.0f) << "e01";
    EXPECT_EQ(read.GetTetrahedronCount(), probes.GetTetrahedronCount());
    EXPECT_EQ(read.GetBakedLightOcclusion()[0].m_OcclusionMaskChannel[1], 2);
    const dynamic_array<uint8_t> again = settingstest::WriteObject(read);
    // The form of std::equal with four iterators compares the lengths too, so a second write must
    // match the first in size and in content.
    EXPECT_TRUE(std::equal(again.begin(), again.end(), written.begin(), written.end()));
}

TEST_F(LightProbesTest, StoredOcclusionListsOfOtherLengthsKeepFourAndPad)
{
    RegisterNumericTypeConverters();
    // Only the occlusion lists are filled. The name and the coefficients stay empty, and there is
    // no mesh at all, so the read also has to cope with the absent "m_Data".
    ForeignProbes foreign;
    ForeignOcclusion shortList, longList;
    shortList.lights.push_back(7);
    shortList.occlusion.push_back(0.25f);
    shortList.channels.push_back(1);
    for (int i = 0; i < 6; ++i)
    {
        longList.lights.push_back(i);
        longList.occlusion.push_back(0.1f * float(i));
        longList.channels.push_back(int8_t(i % 4));
    }
    foreign.m_BakedLightOcclusion.push_back(shortList);
    foreign.m_BakedLightOcclusion.push_back(longList);
    StoredObject stored(foreign, "LightProbes");
    ASSERT_TRUE(stored.written);
    LightProbes& probes = *m_Probes.Make();
    stored.Read([&](TypeTreeMatchingReader& reader) { probes.TransferMatchingRead(reader); });
    ASSERT_EQ(probes.GetBakedLightOcclusion().size(), 2u);
    const LightProbeOcclusion& a = probes.GetBakedLightOcclusion()[0];
    // Missing elements take the values of an unused slot: light -1, occlusion 1 and channel -1.
    // Padding with zeros would instead name light 0 as fully occluded on channel 0.
    EXPECT_EQ(std::vector<int32_t>(a.m_ProbeOcclusionLightIndex, a.m_ProbeOcclusionLightIndex + 4),
              (std::vector<int32_t>{7, -1, -1, -1}));
    EXPECT_EQ(std::vector<float>(a.m_Occlusion, a.m_Occlusion + 4), (std::vector<float>{0.25f, 1, 1, 1}));
    EXPECT_EQ(std::vector<int8_t>(a.m_OcclusionMaskChannel, a.m_OcclusionMaskChannel + 4),
              (std::vector<int8_t>{1, -1, -1, -1}));
    const LightProbeOcclusion& b = probes.GetBakedLightOcclusion()[1];
    // Elements five and six are dropped, and they must not be written past the four slots of the
    // entry.
    EXPECT_EQ(std::vector<int32_t>(b.m_ProbeOcclusionLightIndex, b.m_ProbeOcclusionLightIndex + 4),
              (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(b.m_OcclusionMaskChannel[3], 3);
    EXPECT_EQ(s_Changes, 1) << "one pass, one notification";
}

TEST_F(LightProbesTest, EveryTransferPassNotifiesOnce)
{
    LightProbes& probes = MakeBipyramid();
    s_Changes = 0;
    TypeTree tree;
    settingstest::BuildTypeTree(probes, tree);
    // Building the type tree and writing count as passes too, although neither changes the object.
    // A listener can therefore be called when the data is the same as before.
    EXPECT_EQ(s_Changes, 1);
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(probes);
    EXPECT_EQ(s_Changes, 2);
    settingstest::ReadObject(bytes, *m_Probes.Make());
    EXPECT_EQ(s_Changes, 3);
}

TEST_F(LightProbesTest, AMalformedMeshIsReportedAndSampledAsAmbient)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing. Each one
        // damages a copy of the data, so the source object stays intact.
        void (*spoil)(LightProbeData&);
    } cases[] = {
        {"neighbour beyond the cells", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[2].neighbors[1] = 8; }},
        {"negative neighbour", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].neighbors[0] = -1; }},
        {"vertex beyond the probes", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[1].indices[2] = 5; }},
        {"negative vertex before index 3",
         [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[3].indices[0] = -1; }},
        {"too few hull rays", [](LightProbeData& d) { d.m_Tetrahedralization.m_HullRays.resize_initialized(4); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightProbes& source = MakeBipyramid();
        LightProbeData data = source.GetData();
        c.spoil(data);
        EXPECT_FALSE(data.IsMeshConsistent());
        // Written around the check (the object holds the data as given), read
        // back through the plain reader.
        LightProbes& holder = *m_Probes.Make();
        {
            // Takes in the report that the damaged mesh is expected to cause. The inner scope ends
            // the capture right after the call.
            LogCapture quiet;
            holder.SetProbeData(data, source.GetBakedCoefficients(), source.GetBakedLightOcclusion());
        }
        // The object reports no cells although it was given eight. With that, later code treats
        // the mesh as absent and does not follow the bad indices.
        EXPECT_EQ(holder.GetTetrahedronCount(), 0);
        LightProbeSampler sampler;
        sampler.Init(&holder, Uniform(0.75f), 1.0f);
        // The two questions have separate answers: the probes themselves remain available, and
        // only the walk over the cells is switched off.
        EXPECT_TRUE(sampler.HasProbes());
        EXPECT_FALSE(sampler.HasTetrahedra());
        LightProbeInterpolation result;
        EXPECT_FALSE(InterpolateLightProbe(sampler, Vector3f(0.1f, 0.1f, 0.1f), 0, result));
        SphericalHarmonicsL2 out;
        // The failed walk has set the index to -1, and for such a result the sampler answers with
        // the ambient probe, 0.75.
        sampler.GetInterpolatedSH(result, out);
        EXPECT_EQ(out.sh[4], 0.75f);
    }
    // The report names the asset.
    LightProbes& source = MakeBipyramid();
    LightProbeData data = source.GetData();
    data.m_Tetrahedralization.m_Tetrahedra[2].neighbors[1] = 8;
    LightProbes& named = *m_Probes.Make();
    // The name has to be set before the data, because the report is made while SetProbeData runs.
    named.SetName("broken probes");
    LogCapture log;
    named.SetProbeData(data, source.GetBakedCoefficients(), source.GetBakedLightOcclusion());
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_NE(log.Logs()[0].text.find("'broken probes'"), std::string::npos) << log.Logs()[0].text;
    EXPECT_NE(log.Logs()[0].text.find("neighbour 8 of 8 cells"), std::string::npos) << log.Logs()[0].text;
}

TEST_F(LightProbesTest, CoefficientsRealtimeArraysAndTheSceneSampler)
{
    LightProbes& probes = MakeBipyramid();
    s_Changes = 0;
    dynamic_array<SphericalHarmonicsL2> wrongSize;
    wrongSize.push_back(Uniform(1));
    // One entry for five probes does not fit. Realtime arrays must match the probe count, unlike
    // the baked ones, which may be shorter.
    probes.SetRealtimeCoefficients(&wrongSize);
    EXPECT_EQ(probes.GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_Changes, 0) << "ignored without a notification";
    dynamic_array<SphericalHarmonicsL2> realtime;
    for (int i = 0; i < 5; ++i)
        realtime.push_back(Uniform(2));
    probes.SetRealtimeCoefficients(&realtime);
    // The object keeps the address it was given, not a copy, so the array has to live as long as
    // it is attached.
    EXPECT_EQ(probes.GetRealtimeCoefficients(), &realtime);
    probes.SetRealtimeCoefficients(&wrongSize);
    EXPECT_EQ(probes.GetRealtimeCoefficients(), &realtime) << "the previous pointer stays";
    EXPECT_EQ(s_Changes, 1);
    // No array detaches whatever the probe count.
    probes.SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(probes.GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_Changes, 2);
    probes.SetRealtimeCoefficients(&realtime);
    const SphericalHarmonicsL2 three[3] = {Uniform(9), Uniform(8), Uniform(7)};
    // Three baked entries for five probes are accepted, and probes 3 and 4 count as zero. The
    // realtime array stays attached. Together with attaching it again just before, this brings the
    // count from 2 to 4.
    probes.SetBakedCoefficients(three, 3);
    EXPECT_EQ(probes.GetBakedCoefficients().size(), 3u);
    EXPECT_EQ(s_Changes, 4);

    // The scene's sampler: the lightmap settings' probes and indirect scale.
    LightProbeSampler sampler;
    // With no lightmap settings in the context, the sampler must come up without probes rather
    // than fail.
    sampler.Initialize();
    EXPECT_FALSE(sampler.HasProbes());
    LightmapSettings& settings = *m_Settings.Make();
    settings.GetGISettings().m_IndirectOutputScale = 0.5f;
    // The context now points at the settings object. TearDown empties the slot again before that
    // object goes away.
    SetManagerInContext(kLightmapSettingsSlot, &settings);
    EXPECT_FALSE(settings.HasLightProbes());
    settings.SetLightProbes(&probes);
    EXPECT_EQ(GetSceneLightProbes(), &probes);
    EXPECT_TRUE(settings.HasLightProbes());
    EXPECT_TRUE(settings.HasLightProbeTetrahedra());
    sampler.Initialize();
    ASSERT_TRUE(sampler.HasTetrahedra());
    EXPECT_EQ(sampler.realtimeCoefficients, &realtime);
    // A hint of -1 is what a caller without an earlier result can pass; the walk then starts at
    // cell 0.
    LightProbeInterpolation result = Interpolate(sampler, Vector3f(0.2f, 0.3f, 0.1f), -1);
    SphericalHarmonicsL2 out;
    sampler.GetInterpolatedSH(result, out);
    // 0.4·9 + 0.2·8 + 0.3·7 + 0.1·0 (probe 3 has no baked entry), plus 1.
    EXPECT_FLOAT_EQ(out.sh[0], 7.3f + 1.0f);
    // Only probe 2 lists light 2, with occlusion 0.25 and weight 0.3. The other probes count as
    // unoccluded for it and add their full weight of 0.7, which gives 0.775.
    EXPECT_FLOAT_EQ(sampler.GetInterpolatedLightOcclusion(result, 2), 0.3f * 0.25f + 0.7f);
    settings.SetLightProbes(nullptr);
    EXPECT_EQ(GetSceneLightProbes(), nullptr);
}

TEST_F(LightProbesTest, GroupsKeepOneListEntryAtTheFront)
{
    // The list of class names ends with a null pointer.
    const char* classes[] = {"LightProbeGroup", nullptr};
    GameObject* first = CreateGameObject(CoreString("first"), classes);
    GameObject* second = CreateGameObject(CoreString("second"), classes);
    m_Objects = {first, second};
    LightProbeGroup& a = *static_cast<LightProbeGroup*>(first->QueryComponentByType(LightProbeGroup::GetTypeStatic()));
    LightProbeGroup& b = *static_cast<LightProbeGroup*>(second->QueryComponentByType(LightProbeGroup::GetTypeStatic()));
    // The list is a ring in which the head is a node without an owner. An empty list is a head
    // that points to itself, and a walk ends when it comes back to the head's address.
    const LightProbeGroupListNode& head = GetActiveLightProbeGroups();
    const auto entries = [&head] {
        std::vector<const LightProbeGroup*> owners;
        for (const LightProbeGroupListNode* node = head.next; node != &head; node = node->next)
            owners.push_back(node->owner);
        return owners;
    };
    // Creating the component registers it, and new entries go to the front, so the second group
    // comes first.
    EXPECT_EQ(entries(), (std::vector<const LightProbeGroup*>{&b, &a}));
    a.SetEnabled(false);
    EXPECT_FALSE(a.GetListNode().IsLinked());
    // The group is already out of the list, so this second removal must leave b and the head
    // untouched.
    a.UnregisterActive();
    EXPECT_EQ(entries(), (std::vector<const LightProbeGroup*>{&b}));
    a.SetEnabled(true);
    EXPECT_EQ(entries(), (std::vector<const LightProbeGroup*>{&a, &b}));
    a.RegisterActive();
    EXPECT_EQ(entries(), (std::vector<const LightProbeGroup*>{&a, &b})) << "re-registering moves, never doubles";
    b.RegisterActive();
    EXPECT_EQ(entries(), (std::vector<const LightProbeGroup*>{&b, &a}));
    DestroyObjectHighLevel(first, true);
    // The first object is gone, so it leaves the list that TearDown will destroy.
    m_Objects = {second};
    EXPECT_EQ(entries(), (std::vector<const LightProbeGroup*>{&b}));
}

TEST_F(LightProbesTest, GroupDataWithAuthoringFieldsLoads)
{
    RegisterNumericTypeConverters();
    AuthoredProbeGroup authored;
    // A newly created group is enabled, so reading back false shows that the stored value arrived.
    authored.enabled = 0;
    authored.positions.push_back(Vector3f(1, 2, 3));
    StoredObject stored(authored, "LightProbeGroup");
    ASSERT_TRUE(stored.written);
    Object* group = Object::Produce(&LightProbeGroup::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    // The capture starts after the object has been made, so it holds only what the load itself
    // reports. The stored positions must not lead to a message.
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { group->TransferMatchingRead(reader); });
    EXPECT_FALSE(static_cast<LightProbeGroup*>(group)->GetEnabled());
    EXPECT_TRUE(log.Logs().empty());
    // The object was produced directly and is not in any of the fixture's lists, so the test has
    // to destroy it.
    DestroyAndFreeObject(group);
}

TEST_F(LightProbesTest, Texture3DFactoryMakesAnAlignedObject)
{
    Object* texture = Object::Produce(&Texture3D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetType(), &Texture3D::GetTypeStatic());
    // The address itself is checked, because the alignment has to come from the factory's
    // allocation.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(texture) % 16, 0u);
    DestroyAndFreeObject(texture);
}

TEST(FlareFalloffFactor, ZeroWithoutDistanceAndOneFarAway)
{
    EXPECT_EQ(FlareFalloffFactor(0.0f, 123.0f), 0.0f);
    EXPECT_EQ(FlareFalloffFactor(5.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(FlareFalloffFactor(1.0f, 1.0f), float(1.0 - std::exp(-1.0)));
    // The sign of the first argument has no effect, and a 2 counts the same in either position.
    EXPECT_FLOAT_EQ(FlareFalloffFactor(-2.0f, 1.0f), FlareFalloffFactor(1.0f, 2.0f));
    // The exponential becomes far too small for a float to show, so the result is exactly 1 and
    // can be compared without a tolerance.
    EXPECT_EQ(FlareFalloffFactor(100.0f, 100.0f), 1.0f);
}
