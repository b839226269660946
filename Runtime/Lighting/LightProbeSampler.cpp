/*
 * Finds the cell of the light probe mesh that a position falls in and blends the spherical
 * harmonics and baked-light occlusion of that cell's corner probes. Init, which Initialize reaches
 * with the current settings, has to run first, because it stores the pointers that the other
 * methods read. InterpolateLightProbe then walks from a hinted cell through its neighbours and
 * leaves a cell index with four weights. The interpolating getters look that index up again in the
 * same sampler, so a result belongs to the mesh it was found in. Interpolation without cells
 * yields the ambient probe, and without occlusion data it yields ones.
 */
#include "Runtime/Lighting/LightProbeSampler.h"

#include <cmath>

#include "Runtime/Core/Math/Barycentric.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Renderers/LightmapSettings.h"

namespace
{
constexpr double kThird = 1.0 / 3.0;
// Below this |u| the first Cardano term is unusable (p / u).
constexpr double kTinyCardanoTerm = 1e-12;
// 2 pi and 4 pi as floats.
constexpr double kTwoPi = double(6.2831855f);
constexpr double kFourPi = double(12.566371f);
constexpr float kQuadraticEpsilon = 1e-5f;

double SignedCubeRoot(double s)
{
    // std::pow gives NaN for a negative base with a fractional exponent, so the root is taken of
    // the magnitude and the sign is put back: -8 gives -2.
    return s > 0.0 ? std::pow(s, kThird) : -std::pow(-s, kThird);
}

Vector3f Difference(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Row `row` of the cell's matrix applied to (p, 1), summed y, x, z, offset.
float AffineRow(const Matrix3x4f& m, int row, const Vector3f& p)
{
    return float(double(m.Get(row, 1)) * p.y + double(m.Get(row, 0)) * p.x + double(m.Get(row, 2)) * p.z +
                 double(m.Get(row, 3)));
}

// A borrowed view of the mesh arrays for one search; it owns nothing, and its accessors check
// probe indices against the array sizes.
struct Mesh
{
    const Tetrahedron* cells;
    uint32_t cellCount;
    const Vector3f* positions;
    uint32_t probeCount;
    const Vector3f* hullRays;
    uint32_t hullRayCount;

    Vector3f Position(int32_t probe) const
    {
        // The cast turns a negative index into a huge one (-1 becomes 4294967295), so one
        // comparison rejects both ends of the range.
        return uint32_t(probe) < probeCount ? positions[probe] : Vector3f(0.0f, 0.0f, 0.0f);
    }
    Vector3f HullRay(int32_t probe) const
    {
        // A zero ray leaves its vertex in place for any finite t.
        return uint32_t(probe) < hullRayCount ? hullRays[probe] : Vector3f(0.0f, 0.0f, 0.0f);
    }
};

// The matrix's 3x3 part maps the offset from the fourth corner to the first three weights; its
// fourth column is not used here. At that corner the offset is zero and the weights are (0, 0, 0,
// 1). A negative weight tells the walk that p lies beyond the face opposite that corner.
void InnerCellWeights(const Mesh& mesh, const Tetrahedron& cell, const Vector3f& p, float w[4])
{
    const Vector3f d = Difference(p, mesh.Position(cell.indices[3]));
    const Matrix3x4f& m = cell.matrix;
    w[0] = float(double(m.Get(0, 1)) * d.y + double(m.Get(0, 0)) * d.x + double(m.Get(0, 2)) * d.z);
    w[1] = float(double(m.Get(1, 0)) * d.x + double(m.Get(1, 1)) * d.y + double(m.Get(1, 2)) * d.z);
    w[2] = float(double(m.Get(2, 0)) * d.x + double(m.Get(2, 1)) * d.y + double(m.Get(2, 2)) * d.z);
    // Taking the remainder keeps the sum at one up to rounding, so four equal probes blend to the
    // same probe.
    w[3] = float(1.0 - double(w[0]) - double(w[1]) - double(w[2]));
}

// Solves t^3 + a t^2 + b t + c = 0 for how far the hull face moves along its rays to reach the
// point. A single real root is returned as it is, even when negative.
float CubicCellParameter(float a, float b, float c)
{
    double r0 = 0.0, r1 = 0.0, r2 = 0.0;
    if (SolveCubicPolynomial(a, b, c, r0, r1, r2) == 1)
        return float(r0);
    // The smallest non-negative root; the largest when all are negative.
    double m = std::fmax(r0, std::fmax(r1, r2));
    // Starts from the largest root and steps down: roots 3, 1, 2 give 3, then 1, while -1, 5, 2
    // give 5, then 2.
    for (double r : {r0, r1, r2})
        if (r >= 0.0 && r < m)
            m = r;
    return float(m);
}

// Solves a t^2 + b t + c = 0 and takes the root with the positive square root: 1, 1, -6 has
// discriminant 25 and gives (5 - 1) x 0.5 = 2. Without a real root the result is 0, which leaves
// the face unmoved.
float QuadraticCellParameter(float a, float b, float c)
{
    // A tiny a would blow up the division by a below, so the equation is treated as linear: 0, 2,
    // -6 gives 3. If b is tiny too, there is nothing to divide by.
    if (std::fabs(a) < kQuadraticEpsilon)
        return std::fabs(b) > kQuadraticEpsilon ? -c / b : 0.0f;
    const float discriminant = float(double(b) * b - double(a * 4.0f) * c);
    if (discriminant < 0.0f)
        return 0.0f;
    return (float(std::sqrt(double(discriminant))) - b) * float(0.5 / double(a));
}

void OuterCellWeights(const Mesh& mesh, const Tetrahedron& cell, const Vector3f& p, float w[4], float& t)
{
    const Vector3f v[3] = {mesh.Position(cell.indices[0]), mesh.Position(cell.indices[1]),
                           mesh.Position(cell.indices[2])};
    const Vector3f e1 = Difference(v[1], v[0]);
    const Vector3f e2 = Difference(v[2], v[0]);
    // The order e2 x e1 fixes which side counts as outside. The normal stays unnormalised because
    // only the sign of the first t is tested.
    const Vector3f n(float(double(e2.y) * e1.z - double(e2.z) * e1.y), float(double(e2.z) * e1.x - double(e2.x) * e1.z),
                     float(double(e2.x) * e1.y - double(e2.y) * e1.x));
    const Vector3f d = Difference(p, v[0]);
    t = float(double(d.y) * n.y + double(d.x) * n.x + double(d.z) * n.z);
    if (t < 0.0f)
    {
        // Behind the hull face: the walk leaves into the inner cell.
        w[0] = w[1] = w[2] = 0.0f;
        // As the only negative weight, this makes InterpolateLightProbe choose neighbors[3].
        w[3] = -1.0f;
        return;
    }
    const float a = AffineRow(cell.matrix, 0, p);
    const float b = AffineRow(cell.matrix, 1, p);
    const float c = AffineRow(cell.matrix, 2, p);
    // From here t is the distance factor along the hull rays, no longer the scaled distance to the
    // face. A fourth index of -1 selects the cubic; other negative values select the quadratic.
    t = cell.indices[3] == -1 ? CubicCellParameter(a, b, c) : QuadraticCellParameter(a, b, c);
    Vector3f moved[3];
    for (int k = 0; k < 3; ++k)
    {
        const Vector3f ray = mesh.HullRay(cell.indices[k]);
        const float x = ray.x * t, y = ray.y * t, z = ray.z * t;
        moved[k] = Vector3f(v[k].x + x, v[k].y + y, v[k].z + z);
    }
    // The moved triangle is meant to pass through p, so its barycentric coordinates serve as
    // weights. One of them is negative when p lies beside this cell, which sends the walk
    // sideways.
    const Vector3f barycentric = CalculateBarycentric(moved, p);
    w[0] = barycentric.x;
    w[1] = barycentric.y;
    w[2] = barycentric.z;
    w[3] = 0.0f;
}

// The cell index when it names a cell of the sampler's mesh, else -1.
const Tetrahedron* CellOf(const LightProbeSampler& sampler, int32_t index)
{
    if (sampler.probeData == nullptr)
        return nullptr;
    const dynamic_array<Tetrahedron>& cells = sampler.probeData->m_Tetrahedralization.m_Tetrahedra;
    return uint32_t(index) < cells.size() ? &cells[size_t(index)] : nullptr;
}

int VertexCount(const Tetrahedron& cell)
{
    // In a hull cell the negative fourth index marks the kind of cell and names no probe, so
    // blending loops must stop at three.
    return cell.indices[3] < 0 ? 3 : 4;
}

const LightProbeOcclusion* OcclusionOf(const LightProbeSampler& sampler, int32_t probe)
{
    const dynamic_array<LightProbeOcclusion>* occlusion = sampler.bakedOcclusion;
    return occlusion != nullptr && uint32_t(probe) < occlusion->size() ? &(*occlusion)[size_t(probe)] : nullptr;
}

bool HasOcclusion(const LightProbeSampler& sampler)
{
    return sampler.bakedOcclusion != nullptr && !sampler.bakedOcclusion->empty();
}

// A probe without an entry lists no light.
float LightOcclusionAt(const LightProbeOcclusion* occlusion, int32_t light)
{
    if (occlusion != nullptr)
        for (int slot = 0; slot < LightProbeOcclusion::kSlotCount; ++slot)
            if (occlusion->m_ProbeOcclusionLightIndex[slot] == light)
                return occlusion->m_Occlusion[slot];
    return 1.0f;
}

// Channels from the file are used only when they name one of the four.
bool IsChannel(int8_t channel)
{
    return channel >= 0 && channel < 4;
}
} // namespace

// Finds the real roots of x^3 + a x^2 + b x + c. Substituting x = y - a / 3 leaves y^3 + 3 p y + 2
// q = 0, and the sign of d = q^2 + p^3 tells one root from three. When 1 is returned only r0 is
// written, so callers must not read r1 and r2.
int32_t SolveCubicPolynomial(double a, double b, double c, double& r0, double& r1, double& r2)
{
    const double a3 = a * kThird;
    const double q = a3 * a3 * a3 - a3 * b * 0.5 + c * 0.5;
    const double p = b * kThird - a3 * a3;
    const double d = q * q + p * p * p;
    if (d > 0.0)
    {
        const double root = std::sqrt(d);
        const double u = SignedCubeRoot(root - q);
        if (std::fabs(u) >= kTinyCardanoTerm)
        {
            r0 = u - (p / u + a3);
            return 1;
        }
        // u vanishes (p = 0 with q > 0): the other term v = -p / u carries
        // the root.
        const double v = SignedCubeRoot(-root - q);
        r0 = std::fabs(v) >= kTinyCardanoTerm ? v - (p / v + a3) : -a3;
        return 1;
    }
    // With d not positive, p cannot be positive, so the square root's argument is not negative.
    const double e = std::sqrt(-(p * p * p));
    if (e == 0.0)
    {
        // p = q = 0: the triple root.
        r0 = r1 = r2 = -a3;
        return 3;
    }
    // Rounding can push the ratio slightly past 1, where acos would return NaN.
    const double theta = std::acos(std::fmin(1.0, std::fmax(-1.0, -(q / e))));
    const double g = std::pow(e, kThird);
    // g equals sqrt(-p), so m is 2 sqrt(-p). For -6, 11, -6: p = -1/3, q = 0, theta is a quarter
    // turn and m about 1.155, which gives the roots 3, 1 and 2, in that order.
    const double m = g - p / g;
    r0 = std::cos(theta * kThird) * m - a3;
    r1 = std::cos((theta + kTwoPi) * kThird) * m - a3;
    r2 = std::cos((theta + kFourPi) * kThird) * m - a3;
    return 3;
}

// Returns false only when there are no cells, and then leaves the weights untouched. A hint near
// the position shortens the walk; one outside the mesh starts at cell 0. The field t is written
// only when a hull cell is visited.
bool InterpolateLightProbe(const LightProbeSampler& sampler, const Vector3f& position, int32_t hint,
                           LightProbeInterpolation& result)
{
    const LightProbeData* data = sampler.probeData;
    if (data == nullptr || data->m_Tetrahedralization.m_Tetrahedra.empty())
    {
        result.tetrahedronIndex = -1;
        return false;
    }
    const Mesh mesh{data->m_Tetrahedralization.m_Tetrahedra.data(),
                    uint32_t(data->m_Tetrahedralization.m_Tetrahedra.size()),
                    data->m_Positions.data(),
                    uint32_t(data->m_Positions.size()),
                    data->m_Tetrahedralization.m_HullRays.data(),
                    uint32_t(data->m_Tetrahedralization.m_HullRays.size())};
    int32_t h = uint32_t(hint) < mesh.cellCount ? hint : 0;
    int32_t previous = -1, beforePrevious = -1;
    float* w = result.weights;
    // The step limit ends walks around longer loops, which the two-cell check below does not
    // notice.
    for (uint32_t step = 0; step < mesh.cellCount; ++step)
    {
        const Tetrahedron& cell = mesh.cells[h];
        if (cell.indices[3] < 0)
            OuterCellWeights(mesh, cell, position, w, result.t);
        else
            InnerCellWeights(mesh, cell, position, w);
        // Written so that a NaN weight counts as negative.
        if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f)
            break;
        // Rounding on a shared face can make two cells point at each other. On the sequence A, B,
        // A the walk stops at the second A with the weights just computed for it.
        if (h == beforePrevious)
            break;
        beforePrevious = previous;
        previous = h;
        int32_t next;
        // Picks the neighbour opposite the smallest weight, with ties going to the later corner:
        // (0.5, -0.2, 0.9, -0.2) leads to neighbors[3].
        if (w[1] > w[0] && w[2] > w[0] && w[3] > w[0])
            next = cell.neighbors[0];
        else if (w[2] > w[1] && w[3] > w[1])
            next = cell.neighbors[1];
        else if (w[3] > w[2])
            next = cell.neighbors[2];
        else
            next = cell.neighbors[3];
        // A mesh that was never checked may name no cell: stay.
        if (uint32_t(next) >= mesh.cellCount)
            break;
        h = next;
    }
    result.tetrahedronIndex = h;
    return true;
}

void LightProbeSampler::Initialize()
{
    // Without render settings (no scene loaded) the ambient probe is black.
    const RenderSettings* renderSettings = GetRenderSettings();
    if (renderSettings != nullptr)
    {
        Init(GetLightmapSettings(), *renderSettings);
        return;
    }
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    Init(lightmapSettings != nullptr ? lightmapSettings->GetLightProbes() : nullptr, SphericalHarmonicsL2(),
         lightmapSettings != nullptr ? lightmapSettings->GetGISettings().m_IndirectOutputScale : 1.0f);
}

void LightProbeSampler::Init(const LightmapSettings* lightmapSettings, const RenderSettings& renderSettings)
{
    Init(lightmapSettings != nullptr ? lightmapSettings->GetLightProbes() : nullptr,
         renderSettings.GetAmbientProbeForRendering(),
         lightmapSettings != nullptr ? lightmapSettings->GetGISettings().m_IndirectOutputScale : 1.0f);
}

// Clears every pointer before the early return, so reusing a sampler without probes keeps nothing
// from the previous set. The pointers stored afterwards are borrowed and hold only as long as the
// probe object's arrays do.
void LightProbeSampler::Init(const LightProbes* probes, const SphericalHarmonicsL2& ambient, float indirectScale)
{
    ambientProbe = ambient;
    indirectOutputScale = indirectScale;
    probeData = nullptr;
    bakedCoefficients = nullptr;
    bakedOcclusion = nullptr;
    realtimeCoefficients = nullptr;
    flags = 0;
    if (probes == nullptr || probes->GetProbeCount() == 0)
        return;
    probeData = &probes->GetData();
    bakedCoefficients = &probes->GetBakedCoefficients();
    bakedOcclusion = &probes->GetBakedLightOcclusion();
    realtimeCoefficients = probes->GetRealtimeCoefficients();
    flags = kHasProbes;
    // Probes can exist without cells; GetInterpolatedSH then falls back to the ambient probe.
    if (probes->GetTetrahedronCount() > 0)
        flags |= kHasTetrahedra;
}

void LightProbeSampler::GetInterpolatedSH(const LightProbeInterpolation& interpolation, SphericalHarmonicsL2& out) const
{
    if (probeData != nullptr && probeData->GetTetrahedronCount() > 0)
        BlendProbeSH(interpolation, out);
    else
        out = ambientProbe;
}

// An index that names no cell gives zero coefficients here, not the ambient probe.
void LightProbeSampler::BlendProbeSH(const LightProbeInterpolation& interpolation, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    const Tetrahedron* cell = CellOf(*this, interpolation.tetrahedronIndex);
    if (cell == nullptr)
        return;
    double sum[SphericalHarmonicsL2::kCoeffCount] = {};
    SphericalHarmonicsL2 probe;
    for (int k = 0, count = VertexCount(*cell); k < count; ++k)
    {
        GetProbeSH(uint32_t(cell->indices[k]), probe);
        const double weight = interpolation.weights[k];
        for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
            sum[i] += double(probe.sh[i]) * weight;
    }
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        out.sh[i] = float(sum[i]);
}

// Adds the realtime coefficients, scaled by the indirect output scale, to the baked ones. Each
// array is checked on its own, so a probe missing from one still gets the other's part.
void LightProbeSampler::GetProbeSH(uint32_t probe, SphericalHarmonicsL2& out) const
{
    if (bakedCoefficients != nullptr && probe < bakedCoefficients->size())
        out = (*bakedCoefficients)[probe];
    else
        out.SetZero();
    if (realtimeCoefficients != nullptr && probe < realtimeCoefficients->size())
        out.AddWeighted((*realtimeCoefficients)[probe], indirectOutputScale);
}

float LightProbeSampler::GetInterpolatedLightOcclusion(const LightProbeInterpolation& interpolation,
                                                      int32_t bakedLightIndex) const
{
    const Tetrahedron* cell = CellOf(*this, interpolation.tetrahedronIndex);
    if (bakedLightIndex < 0 || !HasOcclusion(*this) || cell == nullptr)
        return 1.0f;
    double sum = 0.0;
    // A probe that does not list the light counts as 1: weights 0.25 and 0.75 with occlusion 0.2
    // and no entry give 0.05 + 0.75 = 0.8.
    for (int k = 0, count = VertexCount(*cell); k < count; ++k)
        sum += double(interpolation.weights[k]) * LightOcclusionAt(OcclusionOf(*this, cell->indices[k]), bakedLightIndex);
    return float(sum);
}

float LightProbeSampler::GetProbeLightOcclusion(int32_t probe, int32_t bakedLightIndex) const
{
    if (bakedLightIndex < 0 || !HasOcclusion(*this))
        return 1.0f;
    return LightOcclusionAt(OcclusionOf(*this, probe), bakedLightIndex);
}

void LightProbeSampler::GetProbeOcclusionMask(int32_t probe, float out[4]) const
{
    const LightProbeOcclusion* occlusion = OcclusionOf(*this, probe);
    if (occlusion == nullptr)
    {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return;
    }
    // Slots that share a channel add up, so the sums must start from zero.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    for (int slot = 0; slot < LightProbeOcclusion::kSlotCount; ++slot)
        if (IsChannel(occlusion->m_OcclusionMaskChannel[slot]))
            out[occlusion->m_OcclusionMaskChannel[slot]] += occlusion->m_Occlusion[slot];
}

void LightProbeSampler::GetInterpolatedOcclusionMask(const LightProbeInterpolation& interpolation, float mask[4]) const
{
    const Tetrahedron* cell = CellOf(*this, interpolation.tetrahedronIndex);
    if (!HasOcclusion(*this) || cell == nullptr)
    {
        mask[0] = mask[1] = mask[2] = mask[3] = 1.0f;
        return;
    }
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    // One bit per channel that some slot named; channels without a bit keep the value the caller
    // had in mask.
    uint32_t touched = 0;
    for (int k = 0, count = VertexCount(*cell); k < count; ++k)
    {
        const LightProbeOcclusion* occlusion = OcclusionOf(*this, cell->indices[k]);
        if (occlusion == nullptr)
            continue;
        for (int slot = 0; slot < LightProbeOcclusion::kSlotCount; ++slot)
        {
            const int8_t channel = occlusion->m_OcclusionMaskChannel[slot];
            if (!IsChannel(channel))
                continue;
            sum[channel] += double(occlusion->m_Occlusion[slot]) * interpolation.weights[k];
            touched |= 1u << channel;
        }
    }
    for (int channel = 0; channel < 4; ++channel)
        if ((touched & (1u << channel)) != 0)
            mask[channel] = float(sum[channel]);
}
