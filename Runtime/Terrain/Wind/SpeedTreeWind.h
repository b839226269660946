#pragma once

// The tree-modelling tool's wind: its exported parameters (SParams, 333
// floats), three anchor values, the first branch level's length and 28
// option bytes (the serialized part), followed by the run-time state of the
// simulation: current and target strength and direction with their blends,
// the last advance time (-1: never), ten oscillation increments and totals,
// and the 15 output vectors the tree shaders read.
//
// SetWind gives new targets (a unit direction and a strength); Advance moves
// the state to a time and rewrites the outputs. The outputs are laid out as
// the value block of a mesh-layout wind sheet after ResetWindProperties
// ("_WindEnabled", then the 15 vectors), so SetWindProperties is one block
// copy, ten stores (a tree's own oscillation offsets in place of the
// totals) and a hash. The billboard layout holds "_WindEnabled",
// "_ST_WindVector", "_ST_WindGlobal" (x always 0) and
// "_ST_WindBranchAdherences".
//
// Stored data are game data: every float is kept as read. A strength that is
// not finite advances as 0, a blend whose start or end is not finite
// completes at once, and a zero response time follows at once.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class ShaderPropertySheet;

// One branch level: 33 floats.
struct SBranchWindLevel
{
    float m_afDistance[10] = {};
    float m_afDirectionAdherence[10] = {};
    float m_afWhip[10] = {};
    float m_fTurbulence = 0.3f;
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    static const char* GetTypeString() { return "SBranchWindLevel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SBranchWindLevel) == 33 * 4, "a branch level is 33 floats");

// One leaf group: 56 floats.
struct SWindGroup
{
    float m_afRippleDistance[10] = {};
    float m_afTumbleFlip[10] = {};
    float m_afTumbleTwist[10] = {};
    float m_afTumbleDirectionAdherence[10] = {};
    float m_afTwitchThrow[10] = {};
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    float m_fLeewardScalar = 1.0f;

    static const char* GetTypeString() { return "SWindGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SWindGroup) == 56 * 4, "a leaf group is 56 floats");

// The exported parameters: 333 floats in this order.
struct SParams
{
    float m_fStrengthResponse = 5.0f;
    float m_fDirectionResponse = 2.5f;
    float m_fAnchorOffset = 0.0f;
    float m_fAnchorDistanceScale = 1.0f;
    // Ten curves of ten samples: "Oscillation<k>_<j>".
    float m_afOscillation[10][10] = {};
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    float m_afGlobalDistance[10] = {};
    float m_afGlobalDirectionAdherence[10] = {};
    SBranchWindLevel BranchLevel1;
    SBranchWindLevel BranchLevel2;
    SWindGroup LeafGroup1;
    SWindGroup LeafGroup2;
    float m_afFrondRippleDistance[10] = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    static const char* GetTypeString() { return "SParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SParams) == 333 * 4, "the parameters are 333 floats");

// The option flags, one byte each, in their stored order.
enum SpeedTreeWindOption : int32_t
{
    GLOBAL_WIND,
    GLOBAL_PRESERVE_SHAPE,
    BRANCH_SIMPLE_1,
    BRANCH_DIRECTIONAL_1,
    BRANCH_DIRECTIONAL_FROND_1,
    BRANCH_TURBULENCE_1,
    BRANCH_WHIP_1,
    BRANCH_OSC_COMPLEX_1,
    BRANCH_SIMPLE_2,
    BRANCH_DIRECTIONAL_2,
    BRANCH_DIRECTIONAL_FROND_2,
    BRANCH_TURBULENCE_2,
    BRANCH_WHIP_2,
    BRANCH_OSC_COMPLEX_2,
    LEAF_RIPPLE_VERTEX_NORMAL_1,
    LEAF_RIPPLE_COMPUTED_1,
    LEAF_TUMBLE_1,
    LEAF_TWITCH_1,
    LEAF_OCCLUSION_1,
    LEAF_RIPPLE_VERTEX_NORMAL_2,
    LEAF_RIPPLE_COMPUTED_2,
    LEAF_TUMBLE_2,
    LEAF_TWITCH_2,
    LEAF_OCCLUSION_2,
    FROND_RIPPLE_ONE_SIDED,
    FROND_RIPPLE_TWO_SIDED,
    FROND_RIPPLE_ADJUST_LIGHTING,
    ROLLING,
    kSpeedTreeWindOptionCount,
};

// The output vectors, in shader-property order.
enum SpeedTreeWindOutput : int32_t
{
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
    kSpeedTreeWindOutputCount,
};

enum : int32_t
{
    kWindOscillationCount = 10,
    // Floats of a sheet's value block in each layout.
    kMeshWindValueFloats = 1 + kSpeedTreeWindOutputCount * 4,
    kBillboardWindValueFloats = 1 + 3 * 4,
};

// A tree's own running totals of the oscillations: the wind-manager time
// they were advanced at, then one offset per curve.
struct TreeWindOffsets
{
    float time = 0.0f;
    float offsets[kWindOscillationCount] = {};
};

class SpeedTreeWind
{
public:
    SpeedTreeWind();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SpeedTreeWind"; }

    // New targets: `wind` is a unit direction and a strength in w.
    void SetWind(const Vector4f& wind);
    void SetWind(const Vector3f& direction, float strength) { SetWind(Vector4f(direction.x, direction.y, direction.z, strength)); }
    // Advances to `time` (seconds) and rewrites the outputs; disabled, the
    // outputs become the rest values and the state stays.
    void Advance(bool enabled, double time);
    // The strength interpolation of a ten-sample array at the last advance.
    float Interpolate(const float* samples) const;
    // The serialized part copied from `other`; the run-time part stays.
    void CopySerializedPart(const SpeedTreeWind& other);

    bool GetOption(int32_t option) const { return m_Options[option] != 0; }
    void SetOption(int32_t option, bool value) { m_Options[option] = value ? 1 : 0; }
    const Vector4f& GetOutput(int32_t index) const { return m_Outputs[index]; }
    const float* GetOutputFloats() const { return &m_Outputs[0].x; }

    // At rest: no strength wanted, and the current state equal to the
    // targets.
    bool IsAtRest() const;
    // Settled: the current state equal to the targets.
    bool IsSettled() const;

    // --- serialized ---
    SParams m_sParams;
    float BranchWindAnchor0 = 0.0f;
    float BranchWindAnchor1 = 0.0f;
    float BranchWindAnchor2 = 0.0f;
    float m_fMaxBranchLevel1Length = 0.0f;
    uint8_t m_Options[kSpeedTreeWindOptionCount] = {};

    // --- run-time state ---
    float m_CurrentStrength = 0.0f;
    Vector3f m_CurrentDirection{1.0f, 0.0f, 0.0f};
    double m_LastTime = -1.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthStart = 0.0;
    double m_StrengthEnd = 0.0;
    float m_PreviousStrength = 0.0f;
    Vector3f m_TargetDirection{1.0f, 0.0f, 0.0f};
    Vector3f m_MiddleDirection{1.0f, 0.0f, 0.0f};
    double m_DirectionStart = 0.0;
    double m_DirectionEnd = 0.0;
    Vector3f m_PreviousDirection{1.0f, 0.0f, 0.0f};
    float m_Increments[kWindOscillationCount] = {};
    float m_Totals[kWindOscillationCount] = {};
    Vector4f m_Outputs[kSpeedTreeWindOutputCount];

private:
    void WriteRestOutputs();
    // The blend position of the last advance (i0, i1, f).
    int32_t m_Sample0 = 0;
    int32_t m_Sample1 = 0;
    float m_SampleFraction = 0.0f;
};

// The property names of the wind values, in layout order.
extern const char* const kWindPropertyNames[1 + kSpeedTreeWindOutputCount];

// Clears the sheet and adds "_WindEnabled" = 0 and the layout's vectors as
// zeros, in layout order.
void ResetWindProperties(ShaderPropertySheet& sheet, bool billboard);
// With a wind: its outputs (mesh: all 15, the totals replaced by the
// offsets; billboard: three, the global x 0) and "_WindEnabled" 1. Without:
// the value block zeroed unless the sheet already hashes as an all-zero one.
// A sheet without the layout's form is reset first. The hash is recomputed.
void SetWindProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind,
                       const TreeWindOffsets& offsets);
// A billboard-layout sheet in `destination` from a mesh-layout `source`.
void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source);
// The hashes of all-zero sheets of the two layouts (start-up), and the
// stored ones.
void ComputeZeroWindHashes();
uint32_t GetZeroWindHash(bool billboard);
// The tree's offsets advanced to the manager time `time` with the wind's
// increments; zeroed without a wind.
void AdvanceTreeWindOffsets(TreeWindOffsets& offsets, const SpeedTreeWind* wind, float time);
