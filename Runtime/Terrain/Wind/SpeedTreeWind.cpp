/*
 * Simulates the sway of one tree model in a wind and packs the result into shader property sheets.
 * SetWind records where direction and strength should go and how long the way takes; Advance walks
 * that blend, picks a position in the ten-sample curves from the current strength and integrates
 * the oscillation curves before it fills the output vectors. SetWindProperties copies those
 * vectors into a sheet, with the tree's own offsets, kept by AdvanceTreeWindOffsets, in place of
 * the shared totals. ComputeZeroWindHashes has to run before the stored zero hashes can match a
 * sheet. The Transfer templates handle the stored parameters, not the simulation state.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainTransfer.h"

namespace
{
// The stored names of a ten-sample array: the member's name with "_0" ..
// "_9" (constant texts: the converting reader keys on their addresses).
#define ORVEX_WIND_NAMES10(base)                                                                                       \
    {                                                                                                                  \
        base "_0", base "_1", base "_2", base "_3", base "_4", base "_5", base "_6", base "_7", base "_8", base "_9"    \
    }
typedef const char* const WindNames10[10];
// First index is the curve, second the sample: kOscillationNames[3][7] is "Oscillation3_7" and
// names m_afOscillation[3][7].
const WindNames10 kOscillationNames[10] = {
    ORVEX_WIND_NAMES10("Oscillation0"), ORVEX_WIND_NAMES10("Oscillation1"), ORVEX_WIND_NAMES10("Oscillation2"),
    ORVEX_WIND_NAMES10("Oscillation3"), ORVEX_WIND_NAMES10("Oscillation4"), ORVEX_WIND_NAMES10("Oscillation5"),
    ORVEX_WIND_NAMES10("Oscillation6"), ORVEX_WIND_NAMES10("Oscillation7"), ORVEX_WIND_NAMES10("Oscillation8"),
    ORVEX_WIND_NAMES10("Oscillation9"),
};
const WindNames10 kGlobalDistanceNames = ORVEX_WIND_NAMES10("m_afGlobalDistance");
const WindNames10 kGlobalAdherenceNames = ORVEX_WIND_NAMES10("m_afGlobalDirectionAdherence");
const WindNames10 kDistanceNames = ORVEX_WIND_NAMES10("m_afDistance");
const WindNames10 kDirectionAdherenceNames = ORVEX_WIND_NAMES10("m_afDirectionAdherence");
const WindNames10 kWhipNames = ORVEX_WIND_NAMES10("m_afWhip");
const WindNames10 kRippleDistanceNames = ORVEX_WIND_NAMES10("m_afRippleDistance");
const WindNames10 kTumbleFlipNames = ORVEX_WIND_NAMES10("m_afTumbleFlip");
const WindNames10 kTumbleTwistNames = ORVEX_WIND_NAMES10("m_afTumbleTwist");
const WindNames10 kTumbleAdherenceNames = ORVEX_WIND_NAMES10("m_afTumbleDirectionAdherence");
const WindNames10 kTwitchThrowNames = ORVEX_WIND_NAMES10("m_afTwitchThrow");
const WindNames10 kFrondRippleNames = ORVEX_WIND_NAMES10("m_afFrondRippleDistance");
#undef ORVEX_WIND_NAMES10

// Indexed by SpeedTreeWindOption, so the order must follow that enum. A surplus name fails to
// compile, but a forgotten one would only leave a null pointer at the end of the array.
const char* const kOptionNames[kSpeedTreeWindOptionCount] = {
    "GLOBAL_WIND",
    "GLOBAL_PRESERVE_SHAPE",
    "BRANCH_SIMPLE_1",
    "BRANCH_DIRECTIONAL_1",
    "BRANCH_DIRECTIONAL_FROND_1",
    "BRANCH_TURBULENCE_1",
    "BRANCH_WHIP_1",
    "BRANCH_OSC_COMPLEX_1",
    "BRANCH_SIMPLE_2",
    "BRANCH_DIRECTIONAL_2",
    "BRANCH_DIRECTIONAL_FROND_2",
    "BRANCH_TURBULENCE_2",
    "BRANCH_WHIP_2",
    "BRANCH_OSC_COMPLEX_2",
    "LEAF_RIPPLE_VERTEX_NORMAL_1",
    "LEAF_RIPPLE_COMPUTED_1",
    "LEAF_TUMBLE_1",
    "LEAF_TWITCH_1",
    "LEAF_OCCLUSION_1",
    "LEAF_RIPPLE_VERTEX_NORMAL_2",
    "LEAF_RIPPLE_COMPUTED_2",
    "LEAF_TUMBLE_2",
    "LEAF_TWITCH_2",
    "LEAF_OCCLUSION_2",
    "FROND_RIPPLE_ONE_SIDED",
    "FROND_RIPPLE_TWO_SIDED",
    "FROND_RIPPLE_ADJUST_LIGHTING",
    "ROLLING",
};

// Transfers ten separately named floats rather than one array. Both parameters are references to
// arrays of exactly ten, so an array or name table of another length does not compile.
template<class TransferFunction>
void TransferSamples(TransferFunction& transfer, float (&samples)[10], const WindNames10& names)
{
    for (int32_t i = 0; i < 10; ++i)
        transfer.Transfer(samples[i], names[i]);
}

// A zero vector stays zero instead of being divided by its length. SetWind relies on this when the
// new direction is exactly opposite to the current one and their average vanishes.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

float Clamp01(double value)
{
    // The clamp runs in double, the type of the times, and the value is narrowed to float only
    // once it lies between 0 and 1.
    return float(std::min(1.0, std::max(0.0, value)));
}

// The blend position between `start` and `end` at `t`: 1 once it is over,
// when both are equal, or when either is not finite.
float BlendPosition(double t, double start, double end)
{
    if (start == end || !std::isfinite(start) || !std::isfinite(end))
        return 1.0f;
    // With start 10 and end 15, t = 12 gives 0.4; t = 9 gives 0 and t = 20 gives 1.
    const float position = Clamp01((t - start) / (end - start));
    return std::isnan(position) ? 1.0f : position;
}

// The value-block offsets (in floats) of the ten totals in the mesh layout.
constexpr int32_t kTotalSlots[kWindOscillationCount] = {
    1 + kWindGlobal * 4,      1 + kWindBranch * 4,      1 + kWindBranch * 4 + 2,  1 + kWindLeaf1Ripple * 4,
    1 + kWindLeaf1Tumble * 4, 1 + kWindLeaf1Twitch * 4 + 2, 1 + kWindLeaf2Ripple * 4, 1 + kWindLeaf2Tumble * 4,
    1 + kWindLeaf2Twitch * 4 + 2, 1 + kWindFrondRipple * 4,
};
// The three outputs a billboard sheet holds, in sheet order. They land at floats 1, 5 and 9 of its
// value block, after "_WindEnabled" at float 0.
constexpr int32_t kBillboardOutputs[3] = {kWindVector, kWindGlobal, kWindBranchAdherences};

// Index 0 is the mesh layout, index 1 the billboard layout. Both stay 0 until
// ComputeZeroWindHashes has run.
uint32_t s_ZeroHash[2] = {0, 0};

// Judges the form by property count and byte size: 16 properties and 244 bytes for a mesh, 4
// properties and 52 bytes for a billboard. Property names are not compared.
bool HasLayout(const ShaderPropertySheet& sheet, bool billboard)
{
    const int32_t floats = billboard ? kBillboardWindValueFloats : kMeshWindValueFloats;
    return sheet.GetPropertyCount() == (billboard ? 4 : 1 + kSpeedTreeWindOutputCount) &&
           sheet.GetValueSize() == uint32_t(floats) * 4u;
}
} // namespace

// Entry 0 is the enabled flag, so the name of output n is entry n + 1. The order must follow
// SpeedTreeWindOutput, because SetWindProperties copies the outputs as one block without looking
// at names.
const char* const kWindPropertyNames[1 + kSpeedTreeWindOutputCount] = {
    "_WindEnabled",          "_ST_WindVector",     "_ST_WindGlobal",      "_ST_WindBranch",
    "_ST_WindBranchTwitch",  "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
    "_ST_WindTurbulences",   "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch",
    "_ST_WindLeaf2Ripple",   "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple",
};

// --- stored form ------------------------------------------------------------------------

template<class TransferFunction>
void SBranchWindLevel::Transfer(TransferFunction& transfer)
{
    // The calls follow the declaration order of the fields, as they do in the other parameter
    // structs. A new field needs a call here and a new count in the size assertion beside the
    // struct.
    TransferSamples(transfer, m_afDistance, kDistanceNames);
    TransferSamples(transfer, m_afDirectionAdherence, kDirectionAdherenceNames);
    TransferSamples(transfer, m_afWhip, kWhipNames);
    transfer.Transfer(m_fTurbulence, "m_fTurbulence");
    transfer.Transfer(m_fTwitch, "m_fTwitch");
    transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
}

template<class TransferFunction>
void SWindGroup::Transfer(TransferFunction& transfer)
{
    TransferSamples(transfer, m_afRippleDistance, kRippleDistanceNames);
    TransferSamples(transfer, m_afTumbleFlip, kTumbleFlipNames);
    TransferSamples(transfer, m_afTumbleTwist, kTumbleTwistNames);
    TransferSamples(transfer, m_afTumbleDirectionAdherence, kTumbleAdherenceNames);
    TransferSamples(transfer, m_afTwitchThrow, kTwitchThrowNames);
    transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
    transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
    transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
    transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
    transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
    transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
}

template<class TransferFunction>
void SParams::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
    transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
    transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
    transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
    // The curves go through one at a time, ten samples each, which makes 100 floats between the
    // anchor scale and the global height.
    for (int32_t k = 0; k < 10; ++k)
        TransferSamples(transfer, m_afOscillation[k], kOscillationNames[k]);
    transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
    transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
    TransferSamples(transfer, m_afGlobalDistance, kGlobalDistanceNames);
    TransferSamples(transfer, m_afGlobalDirectionAdherence, kGlobalAdherenceNames);
    transfer.Transfer(BranchLevel1, "BranchLevel1");
    transfer.Transfer(BranchLevel2, "BranchLevel2");
    transfer.Transfer(LeafGroup1, "LeafGroup1");
    transfer.Transfer(LeafGroup2, "LeafGroup2");
    TransferSamples(transfer, m_afFrondRippleDistance, kFrondRippleNames);
    transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
    transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
    transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
    transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
    transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
    transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
    transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
    transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
    transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
    transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
    transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
    transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
    transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
    transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
    transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
    transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
    transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
    transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
}

template<class TransferFunction>
void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_sParams, "m_sParams");
    transfer.Transfer(BranchWindAnchor0, "BranchWindAnchor0");
    transfer.Transfer(BranchWindAnchor1, "BranchWindAnchor1");
    transfer.Transfer(BranchWindAnchor2, "BranchWindAnchor2");
    transfer.Transfer(m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    for (int32_t i = 0; i < kSpeedTreeWindOptionCount; ++i)
    {
        // The flag is stored as a bool but kept as a byte. Going through a local works for reading
        // and writing alike, and leaves the byte at exactly 0 or 1.
        bool option = m_Options[i] != 0;
        transfer.Transfer(option, kOptionNames[i]);
        m_Options[i] = option ? 1 : 0;
    }
}

// The Transfer bodies are templates defined in this source file, so the versions used elsewhere
// have to be instantiated here.
INSTANTIATE_TERRAIN_TRANSFER(SpeedTreeWind, Transfer)

// --- simulation -------------------------------------------------------------------------

SpeedTreeWind::SpeedTreeWind()
{
    WriteRestOutputs();
}

// Copies field by field so that blends, totals and outputs of this wind carry on undisturbed. A
// new serialized field must be added here as well as in Transfer.
void SpeedTreeWind::CopySerializedPart(const SpeedTreeWind& other)
{
    m_sParams = other.m_sParams;
    BranchWindAnchor0 = other.BranchWindAnchor0;
    BranchWindAnchor1 = other.BranchWindAnchor1;
    BranchWindAnchor2 = other.BranchWindAnchor2;
    m_fMaxBranchLevel1Length = other.m_fMaxBranchLevel1Length;
    std::memcpy(m_Options, other.m_Options, sizeof(m_Options));
}

bool SpeedTreeWind::IsSettled() const
{
    // Exact comparison is meant: at the end of a strength blend the weight of the old strength is
    // 0 and that of the target 1, so the current strength takes the target's very value.
    return m_CurrentDirection.x == m_TargetDirection.x && m_CurrentDirection.y == m_TargetDirection.y &&
           m_CurrentDirection.z == m_TargetDirection.z && m_CurrentStrength == m_TargetStrength;
}

bool SpeedTreeWind::IsAtRest() const
{
    return m_TargetStrength == 0.0f && IsSettled();
}

void SpeedTreeWind::SetWind(const Vector4f& wind)
{
    const Vector3f d(wind.x, wind.y, wind.z);
    const float strength = wind.w;
    // Blends begin at the time of the last Advance, since the current direction and strength
    // belong to that moment.
    const double last = m_LastTime;
    // An unchanged target leaves the running blend alone. Restarting it on every call with the
    // same wind would push its end further away each time.
    if (d.x != m_TargetDirection.x || d.y != m_TargetDirection.y || d.z != m_TargetDirection.z)
    {
        // The blend starts from the current direction, not the old target, so a change in the
        // middle of a turn causes no jump. The previous and middle directions must be taken before
        // the next Advance overwrites the current one.
        m_PreviousDirection = m_CurrentDirection;
        m_DirectionStart = last;
        m_TargetDirection = d;
        m_MiddleDirection = NormalizeOrZero((d + m_CurrentDirection) * 0.5f);
        // How far the wind turns, from 0 for the same direction through 0.5 for a right angle to 1
        // for the opposite one, given unit directions.
        const float u = 1.0f - (Dot(m_CurrentDirection, d) + 1.0f) * 0.5f;
        // A turn takes between half and all of the response time. With a response of 2.5 a right
        // angle has u = 0.5, so the factor is 0.25 + 0.5 = 0.75 and the turn lasts 1.875 seconds.
        m_DirectionEnd = last + double(m_sParams.m_fDirectionResponse * (0.5f * (1.0f - u) + u));
    }
    // Strength has its own start and end, so a change of strength does not restart a turn, nor the
    // other way round.
    if (strength != m_TargetStrength)
    {
        m_StrengthStart = last;
        m_PreviousStrength = m_CurrentStrength;
        const float j = std::fabs(strength - m_CurrentStrength);
        // The same rule as for direction, with the size of the change as weight. With a response
        // of 5, going from 0 to 0.2 takes 5 * (0.4 + 0.2) = 3 seconds, and from 0 to 1 the full 5.
        m_StrengthEnd = last + double(m_sParams.m_fStrengthResponse * (0.5f * (1.0f - j) + j));
        m_TargetStrength = strength;
    }
}

// Reads the sample position that Advance derived from the strength, so within Advance it may be
// called only after that position is set. Before the first enabled Advance it returns sample 0.
float SpeedTreeWind::Interpolate(const float* samples) const
{
    return samples[m_Sample1] * m_SampleFraction + samples[m_Sample0] * (1.0f - m_SampleFraction);
}

void SpeedTreeWind::WriteRestOutputs()
{
    // The anchor's length is carried across the reset; its direction goes to zero with the other
    // vectors.
    const float anchorW = m_Outputs[kWindBranchAnchor].w;
    for (Vector4f& output : m_Outputs)
        output = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_Outputs[kWindVector] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    // The two ones stand where Advance puts the inverse global height and the height exponent.
    // Time and distance are 0, so there is no global sway.
    m_Outputs[kWindGlobal] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    // In both leaf ripple vectors z is the leeward scalar, which rests at 1 rather than 0. The w
    // of the frond ripple, the lighting scalar, does the same.
    m_Outputs[kWindLeaf1Ripple].z = 1.0f;
    m_Outputs[kWindLeaf2Ripple].z = 1.0f;
    m_Outputs[kWindFrondRipple] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    m_Outputs[kWindBranchAnchor].w = anchorW;
}

void SpeedTreeWind::Advance(bool enabled, double t)
{
    // The first call has no earlier time to measure from, so it advances the oscillations by
    // nothing.
    const double dt = m_LastTime == -1.0 ? 0.0 : t - m_LastTime;
    // Stored before the enabled test. Otherwise the first step after a disabled spell would cover
    // the whole spell and make the totals leap.
    m_LastTime = t;
    if (!enabled)
    {
        WriteRestOutputs();
        return;
    }

    // Direction: previous -> middle in the first half, middle -> target in
    // the second.
    const float tau = BlendPosition(t, m_DirectionStart, m_DirectionEnd);
    // Half smoothstep and half linear, so the turn eases in and out without coming to a stop at
    // the ends. For tau = 0.25 it is 0.078 + 0.125 = 0.203; for tau = 0.5 it is exactly 0.5, where
    // the two halves of the path meet.
    const float u = (3.0f - 2.0f * tau) * tau * tau * 0.5f + tau * 0.5f;
    Vector3f direction;
    if (u < 0.5f)
    {
        // Stretches the half in use to 0..1: u = 0.203 gives v = 0.406, so the result is about 41
        // percent middle and 59 percent previous direction.
        const float v = 2.0f * u;
        direction = m_MiddleDirection * v + m_PreviousDirection * (1.0f - v);
    }
    else
    {
        const float v = (u - 0.5f) * 2.0f;
        direction = m_TargetDirection * v + m_MiddleDirection * (1.0f - v);
    }
    // A weighted mix of two unit vectors is usually shorter than 1, so the length is restored
    // here.
    m_CurrentDirection = NormalizeOrZero(direction);

    const float sigma = BlendPosition(t, m_StrengthStart, m_StrengthEnd);
    // Plain smoothstep: a quarter of the way through the blend, 0.156 of the change in strength is
    // done.
    const float c = (3.0f - 2.0f * sigma) * sigma * sigma;
    m_CurrentStrength = m_PreviousStrength * (1.0f - c) + m_TargetStrength * c;

    // A strength that is not finite (stored data) blows as none.
    const float s = std::isfinite(m_CurrentStrength) ? std::min(1.0f, std::max(0.0f, m_CurrentStrength)) : 0.0f;
    // Ten samples span nine intervals. Strength 0.5 gives a = 4.5, which is halfway between
    // samples 4 and 5. The clamp is on the local s alone; m_CurrentStrength keeps its blended
    // value for IsSettled.
    const float a = s * 9.0f;
    const int32_t i = int32_t(a);
    // At full strength a is 9 and there is no sample 10 to blend with, so both indices take the
    // last sample.
    if (i + 1 >= 10)
    {
        m_Sample0 = m_Sample1 = 9;
        m_SampleFraction = 0.0f;
    }
    else if (i < 0)
    {
        m_Sample0 = m_Sample1 = 0;
        m_SampleFraction = 0.0f;
    }
    else
    {
        m_Sample0 = i;
        m_Sample1 = i + 1;
        m_SampleFraction = a - float(i);
    }

    const SParams& p = m_sParams;
    for (int32_t k = 0; k < kWindOscillationCount; ++k)
    {
        // The curve value is a speed, and its product with the time step is added up. Multiplying
        // speed by absolute time instead would make the phase jump whenever the strength changed.
        // A speed of 2 over 0.02 seconds adds 0.04. The increments are kept so that
        // AdvanceTreeWindOffsets can add them to a tree's own offsets.
        m_Increments[k] = float(double(Interpolate(p.m_afOscillation[k])) * dt);
        m_Totals[k] += m_Increments[k];
    }

    const Vector3f& dir = m_CurrentDirection;
    // The anchor offset tilts the wind direction up or down before it is scaled. The resulting
    // point is relative to the stored branch anchor added below.
    const Vector3f anchorDirection = NormalizeOrZero(Vector3f(dir.x, dir.y + p.m_fAnchorOffset, dir.z));
    const Vector3f anchor = anchorDirection * (m_fMaxBranchLevel1Length * p.m_fAnchorDistanceScale) +
                            Vector3f(BranchWindAnchor0, BranchWindAnchor1, BranchWindAnchor2);
    const float anchorLength = Magnitude(anchor);
    // The shader vector holds a unit direction in xyz and the distance in w. An anchor at the
    // origin has no direction and yields zeros.
    const Vector3f anchorUnit = anchorLength != 0.0f ? anchor / anchorLength : Vector3f(0.0f, 0.0f, 0.0f);

    // The directional option turns a level's adherence into a multiple of the first branch level's
    // length; without it the factor is 1. Both levels use that same length.
    const float m1 = GetOption(BRANCH_DIRECTIONAL_1) ? m_fMaxBranchLevel1Length : 1.0f;
    const float m2 = GetOption(BRANCH_DIRECTIONAL_2) ? m_fMaxBranchLevel1Length : 1.0f;
    const float osc5 = Interpolate(p.m_afOscillation[5]);
    const float osc8 = Interpolate(p.m_afOscillation[8]);
    // The sharpness is divided by the current speed of the twitch oscillation, the curve behind
    // total 5. A sharpness of 20 at speed 4 gives 50; a speed of nearly zero, or below it, gives 0
    // instead of a huge or negative quotient.
    const float t1 = osc5 < 1.1920929e-7f ? 0.0f : p.LeafGroup1.m_fTwitchSharpness * 10.0f / osc5;
    const float t2 = osc8 < 1.1920929e-7f ? 0.0f : p.LeafGroup2.m_fTwitchSharpness * 10.0f / osc8;
    const SBranchWindLevel& b1 = p.BranchLevel1;
    const SBranchWindLevel& b2 = p.BranchLevel2;
    const SWindGroup& g1 = p.LeafGroup1;
    const SWindGroup& g2 = p.LeafGroup2;
    const float* total = m_Totals;

    // The places of the totals in these vectors are repeated in kTotalSlots. Moving a total to
    // another component means changing that table too, or SetWindProperties overwrites the wrong
    // float.
    m_Outputs[kWindVector] = Vector4f(dir.x, dir.y, dir.z, s);
    // The height is handed over as its inverse, so 50 becomes 0.02. A height of 0 becomes 1 to
    // avoid the division.
    m_Outputs[kWindGlobal] = Vector4f(total[0], Interpolate(p.m_afGlobalDistance),
                                      p.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / p.m_fGlobalHeight,
                                      p.m_fGlobalHeightExponent);
    m_Outputs[kWindBranch] = Vector4f(total[1], Interpolate(b1.m_afDistance), total[2], Interpolate(b2.m_afDistance));
    m_Outputs[kWindBranchTwitch] = Vector4f(b1.m_fTwitch, b1.m_fTwitchFreqScale, b2.m_fTwitch, b2.m_fTwitchFreqScale);
    m_Outputs[kWindBranchWhip] = Vector4f(Interpolate(b1.m_afWhip), Interpolate(b2.m_afWhip), 0.0f, 0.0f);
    m_Outputs[kWindBranchAnchor] = Vector4f(anchorUnit.x, anchorUnit.y, anchorUnit.z, anchorLength);
    m_Outputs[kWindBranchAdherences] =
        Vector4f(Interpolate(p.m_afGlobalDirectionAdherence), Interpolate(b1.m_afDirectionAdherence) * m1,
                 Interpolate(b2.m_afDirectionAdherence) * m2, 0.0f);
    m_Outputs[kWindTurbulences] = Vector4f(b1.m_fTurbulence, b2.m_fTurbulence, 0.0f, 0.0f);
    m_Outputs[kWindLeaf1Ripple] = Vector4f(total[3], Interpolate(g1.m_afRippleDistance), g1.m_fLeewardScalar, 0.0f);
    m_Outputs[kWindLeaf1Tumble] = Vector4f(total[4], Interpolate(g1.m_afTumbleFlip), Interpolate(g1.m_afTumbleTwist),
                                           Interpolate(g1.m_afTumbleDirectionAdherence));
    m_Outputs[kWindLeaf1Twitch] = Vector4f(Interpolate(g1.m_afTwitchThrow), t1, total[5], 0.0f);
    m_Outputs[kWindLeaf2Ripple] = Vector4f(total[6], Interpolate(g2.m_afRippleDistance), g2.m_fLeewardScalar, 0.0f);
    m_Outputs[kWindLeaf2Tumble] = Vector4f(total[7], Interpolate(g2.m_afTumbleFlip), Interpolate(g2.m_afTumbleTwist),
                                           Interpolate(g2.m_afTumbleDirectionAdherence));
    m_Outputs[kWindLeaf2Twitch] = Vector4f(Interpolate(g2.m_afTwitchThrow), t2, total[8], 0.0f);
    m_Outputs[kWindFrondRipple] = Vector4f(total[9], Interpolate(p.m_afFrondRippleDistance), p.m_fFrondRippleTile,
                                           p.m_fFrondRippleLightingScalar);
}

// --- shader values ------------------------------------------------------------------------

void ResetWindProperties(ShaderPropertySheet& sheet, bool billboard)
{
    // The order of the calls below fixes the order of the value block: the flag first, then the
    // vectors. The block copies in SetWindProperties and CopyBillboardWindProperties depend on it.
    sheet.Clear(true);
    sheet.Reserve(billboard ? 4 : 1 + kSpeedTreeWindOutputCount);
    sheet.SetFloat(InternShaderPropertyName(kWindPropertyNames[0]), 0.0f, kShaderPropertyFlagAbsent);
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (billboard)
    {
        for (int32_t output : kBillboardOutputs)
            sheet.SetVector(InternShaderPropertyName(kWindPropertyNames[1 + output]), zero, kShaderPropertyFlagAbsent);
    }
    else
    {
        for (int32_t output = 0; output < kSpeedTreeWindOutputCount; ++output)
            sheet.SetVector(InternShaderPropertyName(kWindPropertyNames[1 + output]), zero, kShaderPropertyFlagAbsent);
    }
}

void SetWindProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind,
                       const TreeWindOffsets& offsets)
{
    if (!HasLayout(sheet, billboard))
        ResetWindProperties(sheet, billboard);
    // Fetched only after a possible reset, because the reset clears and refills the sheet.
    float* values = reinterpret_cast<float*>(sheet.GetValueData());
    if (wind == nullptr)
    {
        // A sheet that is already all zero is left untouched, which is the usual state of a tree
        // that stays without wind.
        if (sheet.ComputeHash() == GetZeroWindHash(billboard))
            return;
        std::memset(values, 0, size_t(billboard ? kBillboardWindValueFloats : kMeshWindValueFloats) * 4);
        sheet.ComputeHash();
        return;
    }
    values[0] = 1.0f;
    if (billboard)
    {
        for (int32_t i = 0; i < 3; ++i)
            std::memcpy(values + 1 + i * 4, &wind->GetOutput(kBillboardOutputs[i]), sizeof(Vector4f));
        // Float 5 is the x of the global vector, the running total. It is shared by the trees of
        // this wind, and the tree passes its own offset to the billboard separately.
        values[1 + 4] = 0.0f;
    }
    else
    {
        std::memcpy(values + 1, wind->GetOutputFloats(), sizeof(float) * 4 * kSpeedTreeWindOutputCount);
        // Runs after the block copy, which has just written the shared totals into these slots.
        for (int32_t k = 0; k < kWindOscillationCount; ++k)
            values[kTotalSlots[k]] = offsets.offsets[k];
    }
    sheet.ComputeHash();
}

void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source)
{
    // The reset leaves zeros and a disabled flag, and that is what the destination keeps if the
    // source is not in mesh layout.
    ResetWindProperties(destination, true);
    float* to = reinterpret_cast<float*>(destination.GetValueData());
    if (HasLayout(source, false))
    {
        const float* from = reinterpret_cast<const float*>(source.GetValueData());
        to[0] = from[0];
        // Picks floats 1, 5 and 25 of the mesh block and packs them at 1, 5 and 9.
        for (int32_t i = 0; i < 3; ++i)
            std::memcpy(to + 1 + i * 4, from + 1 + kBillboardOutputs[i] * 4, sizeof(Vector4f));
        to[1 + 4] = 0.0f;
    }
    destination.ComputeHash();
}

void ComputeZeroWindHashes()
{
    // Hashes sheets made by ResetWindProperties itself, so the stored values follow any change to
    // names, order or flags.
    for (int32_t billboard = 0; billboard < 2; ++billboard)
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        ResetWindProperties(sheet, billboard != 0);
        s_ZeroHash[billboard] = sheet.ComputeHash();
    }
}

uint32_t GetZeroWindHash(bool billboard)
{
    return s_ZeroHash[billboard ? 1 : 0];
}

void AdvanceTreeWindOffsets(TreeWindOffsets& offsets, const SpeedTreeWind* wind, float time)
{
    if (wind == nullptr)
    {
        offsets = TreeWindOffsets();
        return;
    }
    // Several calls with the same time add the increments once. A tree skipped for a while is not
    // caught up: it adds just the latest increments, so its phase goes on from where it stopped.
    if (offsets.time == time)
        return;
    offsets.time = time;
    for (int32_t k = 0; k < kWindOscillationCount; ++k)
        offsets.offsets[k] += wind->m_Increments[k];
}
