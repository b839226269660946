#pragma once

// Sampling a muscle clip: the clip's curves (a key-frame stream of cubic
// segments, a uniformly sampled table and a list of constants, numbered in
// that order) are evaluated at a time into one flat float array
// (ClipOutput), then handed to their destinations: the typed slots of a
// ValueArray through the per-slot curve tables of ClipBindings, and the
// human curves (root, goals, muscles) into a HumanPose through the clip's
// 161-entry m_IndexArray. Also the mapping of a normalized playing time to
// clip time (loops, cycle offset, playing backwards) and the start, stop and
// reference values of additive and loop blending.
//
// The key-frame stream: frames of {time (float bits), key count K, K keys of
// {curve number, c0, c1, c2, c3}} (8 + 20 K bytes), ascending in time; from
// its frame's time on, a key's curve follows ((c0 d + c1) d + c2) d + c3
// with d = t - frame time. ClipMemory caches each streamed curve's current
// key and the stream cursor: sampling forward reads only the frames crossed,
// the same time again reads nothing, an earlier time rewinds to the start.
//
// A clip read from a file passes CheckClipMuscleConstant before it is
// sampled; the samplers still stop at the end of their data and skip keys
// naming no curve, so no input reads outside the clip.
//
// Threading: the sampling functions touch only the records passed in and
// allocate nothing; they run in the evaluation jobs, the clip shared and
// read-only. The creators allocate from the allocator passed in.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

// The cached current segment of one streamed curve.
struct StreamedCurveKey
{
    float time = 0.0f;
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
};

struct ClipMemory
{
    OffsetPtr<StreamedCurveKey> m_Keys;
    uint32_t m_Count = 0;
    float m_Time = 0.0f;
    uint32_t m_ReadOffset = 0;
    int32_t m_ConstantCount = 0;
};

// One value per curve: streamed, then dense, then constant.
struct ClipOutput
{
    OffsetPtr<float> m_Values;
    uint32_t m_Count = 0;
};

// Per slot of a destination ValueArray, the curve number that feeds it (-1
// for none): x of a position, quaternion or scale (the rest follow), the
// Euler x in degrees of a rotation with its order 0..5, a float, an int.
// An int curve's value selects a 32-bit word of the int table, whose
// entries are `intTableStride` bytes apart (m_IntTableCount of them).
struct ClipBindings
{
    OffsetPtr<int16_t> m_PositionIndex;
    OffsetPtr<int16_t> m_QuaternionIndex;
    OffsetPtr<int16_t> m_EulerIndex;
    OffsetPtr<int16_t> m_EulerOrder;
    OffsetPtr<int16_t> m_ScaleIndex;
    OffsetPtr<int16_t> m_FloatIndex;
    OffsetPtr<int16_t> m_IntIndex;
    OffsetPtr<const uint8_t> m_IntTable;
    uint32_t m_IntTableCount = 0;
};

// The time parameters of one clip evaluation.
struct ClipMotionInput
{
    float m_NormalizedTime = 0.0f;
    float m_PreviousNormalizedTime = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_RelativeToStart = false;
    bool m_AccumulateCycles = false;
};

// Clips with more curves than this are refused: the binding tables hold
// curve numbers as int16.
constexpr uint32_t kMaxClipCurveCount = 32767;

uint32_t GetClipCurveCount(const Clip& clip);
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
bool ClipHasMotionCurves(const ClipMuscleConstant& constant);
bool ClipHasRootCurves(const ClipMuscleConstant& constant);

// Null when the muscle clip is sound, else the first problem found, as a
// phrase that completes "the muscle clip ...": every key-frame of the stream
// lies inside it and names a streamed curve, the sampled table holds frames
// times curves values, the human index table, the start and stop values and
// the reference pose match the curve count, which stays within
// kMaxClipCurveCount. (Int curves index their table through a clamp when
// sampled: a cubic segment can reach any value between its keys.)
const char* CheckClipMuscleConstant(const ClipMuscleConstant& constant);

// curveCount evaluated curves; the constant count is curveCount minus the
// streamed and dense curves, kept within the clip's constants. Null without
// memory.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, BlobAllocator& allocator);
ClipMemory* CreateClipMemory(const Clip& clip, BlobAllocator& allocator);
// Zeroed keys, the time at -infinity and the cursor at the start.
void InitStreamedClipCache(const Clip& clip, ClipMemory& memory, BlobAllocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, BlobAllocator& allocator);
// The record's array, then the record; null is accepted.
void FreeRecordAndFirstArray(ClipMemory* memory, BlobAllocator& allocator);
void FreeRecordAndFirstArray(ClipOutput* output, BlobAllocator& allocator);

// Reads the frames at or before `time` into the key cache.
void SeekStreamedClip(const StreamedClip& clip, ClipMemory& memory, float time);
void EvaluateStreamedCurves(const ClipMemory& memory, float time, float* values);
// The two frames around `time` (clamped to the table) and the fraction
// between them.
void GetDenseClipFrames(const DenseClip& clip, float time, const float*& first, const float*& second, float& fraction);
void LerpFloatArray(uint32_t count, const float* a, const float* b, float fraction, float* out);
// Every curve's value at `time` into the output.
void SampleClipCurves(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);

// Clip time of normalized time `t`; `negative` is whether the current
// normalized time is below 0 (passed alike for a previous and a current
// time computed together).
float ComputeClipTime(float t, float start, float stop, float cycleOffset, bool loop, float speed,
                      float& normalizedInCycle, float& cycle, bool negative);

// Euler angles in degrees to a quaternion for rotation order 0..5, with the
// runtime's polynomial sine and cosine; not normalized.
math::float4 EulerToQuaternionByOrder(const math::float4& degrees, int32_t order);

// The clip's values into `out`'s slots (bools untouched); a slot without a
// curve takes the default and `defaultFlag` as its written flag.
void ValuesFromClip(const ValueArray& defaults, const ClipMuscleConstant& constant, const ClipOutput& output,
                    const ClipBindings& bindings, int32_t intTableStride, ValueArray& out, ValueArrayMask& mask,
                    bool defaultFlag);
// The start, stop and reference values of the flagged, bound position,
// quaternion, scale and float slots.
void ComputeClipDeltaValues(const ClipMuscleConstant& constant, const ClipBindings& bindings,
                            const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);

void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
void HumanPoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
