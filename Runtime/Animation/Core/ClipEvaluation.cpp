/*
 * Samples a clip's curves at a given time and turns the resulting floats into transform values or
 * a human pose. One curve numbering runs through it all: streamed curves first, then the sampled
 * table, then the constants; human indices, binding tables, start and stop values and reference
 * poses all use it. CheckClipMuscleConstant belongs before the rest, since several readers index
 * by stored numbers without testing them again. A ClipMemory and a ClipOutput are then created per
 * clip, SampleClipCurves fills the output for a time, and ValuesFromClip or
 * HumanPoseFromClipValues reads it. The memory carries the stream position and current cubics from
 * one sample to the next, so playing forward decodes each frame once.
 */
#include "Runtime/Animation/Core/ClipEvaluation.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/PoseMath.h"

namespace
{
// A frame is its time and key count, followed by the keys, each a curve number and four
// coefficients. A frame with two keys thus takes 2 + 2 * 5 = 12 words.
constexpr uint32_t kFrameHeaderWords = 2;
constexpr uint32_t kKeyWords = 5;
// m_IndexArray entries 0..6 are the motion curves, 7..13 the root curves.
constexpr int32_t kMotionFirst = 0, kRootFirst = 7, kRootEnd = 14;
// Each goal takes seven entries, three for position and four for rotation, so 14..41 has room for
// four goals. The body follows at 42..96, the left hand at 97..116, the right hand at 117..136,
// and the translation triples start at 137.
constexpr int32_t kGoalFirst = 14, kBodyFirst = 42, kLeftHandFirst = 97, kRightHandFirst = 117, kTDoFFirst = 137;

// The stream keeps floats as raw bits in integer words; memcpy reinterprets them without a numeric
// conversion or an aliasing violation.
float WordToFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Summed in 64 bits so that three large 32-bit counts cannot wrap to a small total and pass the
// limit in CheckClipMuscleConstant.
uint64_t TotalCurves(const Clip& clip)
{
    return uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.m_DataCount;
}

bool AnyIndexSet(const ClipMuscleConstant& constant, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

// Walks the stream frame by frame without evaluating it and returns null when every frame and key
// fits, otherwise the end of a sentence for an error message.
const char* CheckStream(const StreamedClip& stream)
{
    const uint32_t* words = stream.data.Get();
    uint32_t offset = 0;
    while (offset < stream.m_DataCount)
    {
        // The loop condition keeps offset below m_DataCount, so this unsigned subtraction cannot
        // wrap. Once a header is known to fit, the subtraction in the next test cannot wrap
        // either.
        if (stream.m_DataCount - offset < kFrameHeaderWords)
            return "has a key-frame stream that ends inside a frame";
        const int32_t keys = int32_t(words[offset + 1]);
        // The product is taken in 64 bits, so a huge key count cannot wrap into range. With 13
        // words left, 11 follow the header: two keys (10 words) fit, three (15) are refused.
        if (keys < 0 || uint64_t(keys) * kKeyWords > stream.m_DataCount - offset - kFrameHeaderWords)
            return "has a key-frame whose keys pass the end of the stream";
        for (int32_t k = 0; k < keys; ++k)
        {
            const int32_t curve = int32_t(words[offset + kFrameHeaderWords + kKeyWords * uint32_t(k)]);
            if (curve < 0 || uint32_t(curve) >= stream.curveCount)
                return "has a key for a curve the stream does not hold";
        }
        // Even a frame without keys moves on by its header, so the walk ends, and the test above
        // keeps the new offset within m_DataCount.
        offset += kFrameHeaderWords + kKeyWords * uint32_t(keys);
    }
    return nullptr;
}

// values[k..k+n-1] when they exist.
bool HasCurves(int32_t k, uint32_t n, uint32_t count)
{
    // The sign is tested first because -1, an unbound curve, would become a huge unsigned number.
    // With 10 values, three curves starting at 7 fit, but three starting at 8 do not.
    return k >= 0 && uint64_t(k) + n <= count;
}

// The caller must have checked the range with HasCurves. Lanes from n on keep the fallback's
// value.
math::float4 Load4(const float* values, int32_t k, uint32_t n, const math::float4& fallback)
{
    math::float4 result = fallback;
    float* lanes = &result.x;
    for (uint32_t i = 0; i < n; ++i)
        lanes[i] = values[k + int32_t(i)];
    return result;
}

math::float3 ToFloat3(const math::float4& v)
{
    return math::float3(v.x, v.y, v.z);
}

// A missing table reads as -1 in every slot, which HasCurves rejects and EulerToQuaternionByOrder
// treats as order 0, so callers need no null test of their own.
int32_t Index(const OffsetPtr<int16_t>& table, uint32_t slot)
{
    return table.IsNull() ? -1 : int32_t(table[slot]);
}

float StartValue(const ValueDelta& delta)
{
    return delta.m_Start;
}
float StopValue(const ValueDelta& delta)
{
    return delta.m_Stop;
}

// The three Euler angles or four quaternion components of curve k in the
// deltas (start or stop) or the reference pose.
template<class Read>
math::float4 ReadDeltas(const ClipMuscleConstant& constant, int32_t k, uint32_t n, Read read)
{
    math::float4 v(0.0f, 0.0f, 0.0f, 0.0f);
    float* lanes = &v.x;
    for (uint32_t i = 0; i < n; ++i)
        lanes[i] = read(constant.m_ValueArrayDelta[k + int32_t(i)]);
    return v;
}

// Without a usable reference pose the start values stand in, so the reference then equals the
// start. For Euler curves both are still angles here; the caller converts them.
math::float4 ReadReference(const ClipMuscleConstant& constant, int32_t k, uint32_t n, const math::float4& start)
{
    if (!HasCurves(k, n, constant.m_ValueArrayReferencePoseCount))
        return start;
    math::float4 v(0.0f, 0.0f, 0.0f, 0.0f);
    float* lanes = &v.x;
    for (uint32_t i = 0; i < n; ++i)
        lanes[i] = constant.m_ValueArrayReferencePose[k + int32_t(i)];
    return v;
}

// The human pose from per-entry values v(j) (0 when absent, 1 for an
// absent quaternion w).
template<class Value>
void HumanPoseFromEntries(HumanPose& pose, Value v)
{
    // Four absent entries give (0, 0, 0, 1), the identity. Sampled components are interpolated one
    // by one and need not have unit length, hence the normalization.
    auto quaternion = [&](int32_t b)
    { return math::Normalize4(math::float4(v(b, 0), v(b + 1, 0), v(b + 2, 0), v(b + 3, 1))); };
    pose.m_RootX.t = math::float3(v(7, 0), v(8, 0), v(9, 0));
    pose.m_RootX.q = quaternion(10);
    // The entries hold no scale for the root, so it is set to one here instead of keeping whatever
    // the pose held before.
    pose.m_RootX.s = math::float3(1.0f, 1.0f, 1.0f);
    for (int32_t g = 0; g < int32_t(HumanPose::kGoalCount); ++g)
    {
        // Goal 1 starts at 14 + 7 = 21: its position reads entries 21..23 and its rotation 24..27.
        const int32_t b = kGoalFirst + 7 * g;
        pose.m_GoalArray[g].m_X.t = math::float3(v(b, 0), v(b + 1, 0), v(b + 2, 0));
        pose.m_GoalArray[g].m_X.q = quaternion(b + 3);
    }
    for (int32_t i = 0; i < int32_t(HumanPose::kDoFCount); ++i)
        pose.m_DoFArray[i] = v(kBodyFirst + i, 0);
    for (int32_t i = 0; i < int32_t(HandPose::kDoFCount); ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = v(kLeftHandFirst + i, 0);
        pose.m_RightHandPose.m_DoFArray[i] = v(kRightHandFirst + i, 0);
    }
    for (int32_t i = 0; i < int32_t(HumanPose::kTDoFCount); ++i)
        pose.m_TDoFArray[i] =
            math::float3(v(kTDoFFirst + 3 * i, 0), v(kTDoFFirst + 3 * i + 1, 0), v(kTDoFFirst + 3 * i + 2, 0));
}
} // namespace

// The sum is narrowed to 32 bits here, which is why the check of the curve limit uses TotalCurves
// directly.
uint32_t GetClipCurveCount(const Clip& clip)
{
    return uint32_t(TotalCurves(clip));
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    return constant.m_Clip.IsNull() ? 0 : GetClipCurveCount(*constant.m_Clip);
}

bool ClipHasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnyIndexSet(constant, kMotionFirst, kRootFirst);
}

bool ClipHasRootCurves(const ClipMuscleConstant& constant)
{
    return AnyIndexSet(constant, kRootFirst, kRootEnd);
}

// Returns null for a usable clip, otherwise the first problem found, worded to follow the clip's
// name. The order matters: the later tests rely on the clip being present and on the total
// computed first.
const char* CheckClipMuscleConstant(const ClipMuscleConstant& constant)
{
    if (constant.m_Clip.IsNull())
        return "has no curve data";
    const Clip& clip = *constant.m_Clip;
    const uint64_t total = TotalCurves(clip);
    if (total > kMaxClipCurveCount)
        return "has more curves than a clip can bind";
    if (const char* problem = CheckStream(clip.m_StreamedClip))
        return problem;
    const DenseClip& dense = clip.m_DenseClip;
    // A table without curves may have no frames. Negative counts have to go first, because the
    // next test converts the frame count to unsigned.
    if (dense.m_FrameCount < 0 || (dense.m_CurveCount != 0 && dense.m_FrameCount == 0))
        return "has a sampled table without frames";
    // Sampling finds a row by frame * curve count, so 30 frames of 4 curves need exactly 120
    // samples.
    if (uint64_t(dense.m_SampleCount) != uint64_t(dense.m_FrameCount) * dense.m_CurveCount)
        return "has a sampled table whose size does not match its frames and curves";
    for (uint32_t i = 0; i < ClipMuscleConstant::kIndexCount; ++i)
    {
        const int32_t index = constant.m_IndexArray[i];
        // -1 marks an entry without a curve. Any other index must lie below the total, because the
        // human pose functions use it unchecked.
        if (index < -1 || (index >= 0 && uint64_t(index) >= total))
            return "has a human curve index out of range";
    }
    // Start and stop values are optional, but when present there must be one per curve, since they
    // are looked up by the same curve number. The same goes for the reference pose below.
    if (constant.m_ValueArrayDeltaCount != 0 && constant.m_ValueArrayDeltaCount != total)
        return "has start and stop values that do not match its curves";
    if (constant.m_ValueArrayReferencePoseCount != 0 && constant.m_ValueArrayReferencePoseCount != total)
        return "has a reference pose that does not match its curves";
    if (!clip.m_Binding.IsNull() && clip.m_Binding->m_Count > total)
        return "has more bound values than curves";
    return nullptr;
}

// Prepares the key cache to read the stream from its first frame. If the keys cannot be allocated
// the count becomes 0, which no longer matches the clip, and SampleClipCurves leaves the streamed
// curves out.
void InitStreamedClipCache(const Clip& clip, ClipMemory& memory, BlobAllocator& allocator)
{
    const uint32_t count = clip.m_StreamedClip.curveCount;
    memory.m_Keys.Set(count != 0 ? allocator.Construct<StreamedCurveKey>(count) : nullptr);
    memory.m_Count = memory.m_Keys.IsNull() ? 0 : count;
    // Every finite time is later than minus infinity, so the first sample always seeks.
    memory.m_Time = -std::numeric_limits<float>::infinity();
    memory.m_ReadOffset = 0;
}

// Only the constants are limited by curveCount. With 4 streamed and 3 sampled curves, a count of
// 10 leaves 3 constants to copy, or 2 if the clip holds only 2.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, BlobAllocator& allocator)
{
    ClipMemory* memory = allocator.Construct<ClipMemory>();
    if (memory == nullptr)
        return nullptr;
    // A count below the streamed and dense curves copies no constants; one
    // above them copies no more than the clip holds.
    const int64_t constants =
        int64_t(curveCount) - int64_t(clip.m_DenseClip.m_CurveCount) - int64_t(clip.m_StreamedClip.curveCount);
    memory->m_ConstantCount = int32_t(
        constants < 0 ? 0
                      : (constants > clip.m_ConstantClip.m_DataCount ? clip.m_ConstantClip.m_DataCount : constants));
    InitStreamedClipCache(clip, *memory, allocator);
    return memory;
}

ClipMemory* CreateClipMemory(const Clip& clip, BlobAllocator& allocator)
{
    return CreateClipMemory(clip, GetClipCurveCount(clip), allocator);
}

// When the values cannot be allocated the record is still returned, with a count of 0: sampling
// then writes nothing and ValuesFromClip falls back to its defaults.
ClipOutput* CreateClipOutput(const Clip& clip, BlobAllocator& allocator)
{
    ClipOutput* output = allocator.Construct<ClipOutput>();
    if (output == nullptr)
        return nullptr;
    const uint32_t count = GetClipCurveCount(clip);
    output->m_Values.Set(count != 0 ? allocator.Construct<float>(count) : nullptr);
    output->m_Count = output->m_Values.IsNull() ? 0 : count;
    return output;
}

// The key array hangs off the record, so its address is read while the record is still alive and
// both are handed back together. Null is accepted.
void FreeRecordAndFirstArray(ClipMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    allocator.FreeWithChildArray(memory, memory->m_Keys.Get());
}

void FreeRecordAndFirstArray(ClipOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.FreeWithChildArray(output, output->m_Values.Get());
}

// Applies every frame from the saved position up to and including `time`; later keys overwrite
// earlier ones, leaving the latest cubic of each curve. It only moves forward, so the caller
// rewinds for an earlier time. With frames at 0, 0.5 and 1, seeking to 0.7 applies the first two
// and stops before the third.
void SeekStreamedClip(const StreamedClip& clip, ClipMemory& memory, float time)
{
    const uint32_t* words = clip.data.Get();
    // m_ReadOffset counts bytes while the stream is indexed in words, hence the division here and
    // the multiplication at the end.
    uint32_t offset = memory.m_ReadOffset / 4;
    while (offset + kFrameHeaderWords <= clip.m_DataCount)
    {
        const float frameTime = WordToFloat(words[offset]);
        // Written as a negated comparison so that a NaN on either side also stops the walk.
        if (!(frameTime <= time))
            break;
        const uint32_t keys = words[offset + 1];
        if (uint64_t(keys) * kKeyWords > clip.m_DataCount - offset - kFrameHeaderWords)
            break;
        const uint32_t* key = words + offset + kFrameHeaderWords;
        for (uint32_t k = 0; k < keys; ++k, key += kKeyWords)
        {
            // A key for a curve beyond the cache is passed over, but the loop still steps across
            // its words, so the following keys stay aligned.
            if (key[0] >= memory.m_Count)
                continue;
            StreamedCurveKey& cached = memory.m_Keys[key[0]];
            cached.time = frameTime;
            cached.c0 = WordToFloat(key[1]);
            cached.c1 = WordToFloat(key[2]);
            cached.c2 = WordToFloat(key[3]);
            cached.c3 = WordToFloat(key[4]);
        }
        offset += kFrameHeaderWords + kKeyWords * keys;
    }
    // The frame that stopped the loop has not been applied, so the next call starts with it.
    memory.m_ReadOffset = offset * 4;
}

// Each cubic runs on the time since its own key. With a key at 0.5 and coefficients 0, 0, 2, 1,
// time 1 gives d = 0.5 and the value 2. After a curve's last key its cubic simply continues.
void EvaluateStreamedCurves(const ClipMemory& memory, float time, float* values)
{
    const StreamedCurveKey* keys = memory.m_Keys.Get();
    for (uint32_t i = 0; i < memory.m_Count; ++i)
    {
        const float d = time - keys[i].time;
        values[i] = ((keys[i].c0 * d + keys[i].c1) * d + keys[i].c2) * d + keys[i].c3;
    }
}

// Finds the two rows around `time` and the blend between them. Starting at 0 with 30 samples a
// second, time 0.05 gives x = 1.5: rows 1 and 2, fraction 0.5. The clip must have at least one
// frame, or `last` would be negative.
void GetDenseClipFrames(const DenseClip& clip, float time, const float*& first, const float*& second, float& fraction)
{
    float x = (time - clip.m_BeginTime) * clip.m_SampleRate;
    // NaN would pass through both comparisons of clampFrame, and converting it to an integer is
    // undefined.
    if (std::isnan(x))
        x = 0.0f;
    float whole = 0.0f;
    fraction = std::modf(x, &whole);
    const float last = float(clip.m_FrameCount - 1);
    auto clampFrame = [last](float frame) { return frame < 0.0f ? 0.0f : (frame > last ? last : frame); };
    // Clamping comes before the conversion because a negative or oversized float has no defined
    // unsigned value. Past the end both rows become the last one, so the fraction no longer
    // matters: with 10 frames, x = 12.3 gives row 9 twice.
    const uint32_t i0 = uint32_t(clampFrame(whole));
    const uint32_t i1 = uint32_t(clampFrame(whole + 1.0f));
    first = clip.m_SampleArray.Get() + size_t(i0) * clip.m_CurveCount;
    second = clip.m_SampleArray.Get() + size_t(i1) * clip.m_CurveCount;
}

void LerpFloatArray(uint32_t count, const float* a, const float* b, float fraction, float* out)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = a[i] + (b[i] - a[i]) * fraction;
}

// Fills the output in curve order; with 4 streamed, 3 sampled and 2 constant curves these are
// values 0..3, 4..6 and 7..8. Memory and output must have been created for this clip, since the
// block sizes come from the clip and not from the output.
void SampleClipCurves(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* cursor = output.m_Values.Get();
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed > 0 && memory.m_Count == streamed && cursor != nullptr)
    {
        // The same time again needs no seek, as the cached keys are still the right ones; only the
        // cubics are evaluated.
        if (time != memory.m_Time)
        {
            // The stream can only be read forward, so an earlier time starts over at the first
            // frame.
            if (time < memory.m_Time)
            {
                memory.m_Time = -std::numeric_limits<float>::infinity();
                memory.m_ReadOffset = 0;
            }
            SeekStreamedClip(clip.m_StreamedClip, memory, time);
            memory.m_Time = time;
        }
        EvaluateStreamedCurves(memory, time, cursor);
    }
    // Advances even when the streamed block was skipped, so the sampled and constant curves keep
    // their places.
    if (cursor != nullptr)
        cursor += streamed;
    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_CurveCount > 0 && dense.m_FrameCount > 0 && cursor != nullptr)
    {
        const float* a = nullptr;
        const float* b = nullptr;
        float fraction = 0.0f;
        GetDenseClipFrames(dense, time, a, b, fraction);
        LerpFloatArray(dense.m_CurveCount, a, b, fraction, cursor);
    }
    if (cursor != nullptr)
        cursor += dense.m_CurveCount;
    if (memory.m_ConstantCount > 0 && cursor != nullptr)
        std::memcpy(cursor, clip.m_ConstantClip.data.Get(), sizeof(float) * size_t(memory.m_ConstantCount));
}

// Maps a normalized time to clip time. Looping with t = 2.25 and offset 0.5 gives cycle 2 and
// value 0.75, which between start 1 and stop 3 is time 2.5. normalizedInCycle receives the value
// after any mirroring for reverse play.
float ComputeClipTime(float t, float start, float stop, float cycleOffset, bool loop, float speed,
                      float& normalizedInCycle, float& cycle, bool negative)
{
    float value;
    if (loop)
    {
        float whole = 0.0f;
        value = std::modf(t + cycleOffset, &whole);
        cycle = whole;
        // modf keeps the sign of its argument, so a sum of -0.25 leaves -0.25, and adding one
        // turns it into 0.75.
        if (negative)
            value += 1.0f;
    }
    else
    {
        value = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        cycle = 0.0f;
    }
    // signbit also catches a speed of -0.0, which a comparison with zero would take as forward.
    if (std::signbit(speed))
        value = 1.0f - value;
    normalizedInCycle = value;
    return start + (stop - start) * value;
}

math::float4 EulerToQuaternionByOrder(const math::float4& degrees, int32_t order)
{
    // Rows of sign vectors A and B per order.
    static const float kA[6][4] = {{1, 1, 1, 1}, {1, 1, 1, 1},  {1, -1, 1, 1},
                                   {1, 1, 1, 1}, {1, -1, 1, 1}, {1, -1, 1, 1}};
    static const float kB[6][4] = {{-1, 1, -1, 1}, {1, 1, -1, -1}, {-1, 1, 1, 1},
                                   {-1, 1, 1, -1}, {1, 1, -1, 1},  {1, 1, 1, -1}};
    // Any unknown order, including the -1 read from a missing order table, is treated as order 0,
    // which keeps the table lookups in range.
    if (order < 0 || order > 5)
        order = 0;
    // Degrees to radians is pi / 180, and a quaternion uses half the angle, hence 360.
    const float kHalfDegree = math::kPi / 360.0f;
    const float hx = degrees.x * kHalfDegree, hy = degrees.y * kHalfDegree, hz = degrees.z * kHalfDegree;
    const float sx = math::PolySin(hx), cx = math::PolyCos(hx);
    const float sy = math::PolySin(hy), cy = math::PolyCos(hy);
    const float sz = math::PolySin(hz), cz = math::PolyCos(hz);
    const float e[4] = {sx * cz, sx * sz, cx * sz, cx * cz};
    const float e2[4] = {cx * sz, cx * cz, sx * cz, sx * sz};
    float q[4];
    // The orders share the same products and differ only in signs. For order 0 with x = 90 and the
    // others 0, e is about (0.707, 0, 0, 0.707), sy is 0 and cy is 1, so the result is a quarter
    // turn about x.
    for (int i = 0; i < 4; ++i)
        q[i] = cy * kA[order][i] * e[i] + sy * kB[order][i] * e2[i];
    return math::float4(q[0], q[1], q[2], q[3]);
}

// Each slot takes its curve's value when one is bound and the default otherwise. The mask records
// which slots were bound; defaultFlag marks the defaulted ones too. The counts in `out` drive the
// loops, so defaults, mask and any binding tables present must hold as many slots.
void ValuesFromClip(const ValueArray& defaults, const ClipMuscleConstant&, const ClipOutput& output,
                    const ClipBindings& bindings, int32_t intTableStride, ValueArray& out, ValueArrayMask& mask,
                    bool defaultFlag)
{
    const float* values = output.m_Values.Get();
    const uint32_t count = output.m_Count;
    for (uint32_t i = 0; i < out.m_PositionCount; ++i)
    {
        const int32_t k = Index(bindings.m_PositionIndex, i);
        const bool bound = HasCurves(k, 3, count);
        out.m_PositionValues[i] = bound ? ToFloat3(Load4(values, k, 3, math::float4())) : defaults.m_PositionValues[i];
        mask.m_PositionValues[i] = bound || defaultFlag;
    }
    for (uint32_t i = 0; i < out.m_QuaternionCount; ++i)
    {
        const int32_t k = Index(bindings.m_QuaternionIndex, i);
        const int32_t e = Index(bindings.m_EulerIndex, i);
        // Quaternion curves win over Euler curves for the same slot. Their components are stored
        // as sampled, without normalization.
        if (HasCurves(k, 4, count))
            out.m_QuaternionValues[i] = Load4(values, k, 4, math::float4());
        else if (HasCurves(e, 3, count))
            out.m_QuaternionValues[i] =
                EulerToQuaternionByOrder(Load4(values, e, 3, math::float4()), Index(bindings.m_EulerOrder, i));
        else
            out.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
        mask.m_QuaternionValues[i] = HasCurves(k, 4, count) || HasCurves(e, 3, count) || defaultFlag;
    }
    for (uint32_t i = 0; i < out.m_ScaleCount; ++i)
    {
        const int32_t k = Index(bindings.m_ScaleIndex, i);
        const bool bound = HasCurves(k, 3, count);
        out.m_ScaleValues[i] = bound ? ToFloat3(Load4(values, k, 3, math::float4())) : defaults.m_ScaleValues[i];
        mask.m_ScaleValues[i] = bound || defaultFlag;
    }
    for (uint32_t i = 0; i < out.m_FloatCount; ++i)
    {
        const int32_t k = Index(bindings.m_FloatIndex, i);
        const bool bound = HasCurves(k, 1, count);
        out.m_FloatValues[i] = bound ? values[k] : defaults.m_FloatValues[i];
        mask.m_FloatValues[i] = bound || defaultFlag;
    }
    const uint8_t* table = bindings.m_IntTable.Get();
    for (uint32_t i = 0; i < out.m_IntCount; ++i)
    {
        const int32_t k = Index(bindings.m_IntIndex, i);
        // An integer curve holds a row number of the table, not the integer itself, so without a
        // table the slot counts as unbound. Requiring a nonzero count also keeps the count minus
        // one below from wrapping.
        const bool bound = HasCurves(k, 1, count) && table != nullptr && bindings.m_IntTableCount != 0;
        if (bound)
        {
            // Truncation toward zero; a value past either end of the table
            // reads its nearest entry.
            const float raw = values[k];
            const float last = float(bindings.m_IntTableCount - 1);
            const float entry = std::isnan(raw) ? 0.0f : (raw < 0.0f ? 0.0f : (raw > last ? last : raw));
            int32_t word;
            // The stride is in bytes: a sampled 2.9 picks row 2, which with a stride of 8 starts
            // at byte 16. memcpy is used because the byte table promises no integer alignment.
            std::memcpy(&word, table + size_t(uint32_t(entry)) * size_t(intTableStride), sizeof(word));
            out.m_IntValues[i] = word;
        }
        else
            out.m_IntValues[i] = defaults.m_IntValues[i];
        mask.m_IntValues[i] = bound || defaultFlag;
    }
}

// Writes only slots that are masked and whose curves have delta values; all others, and all
// integers, keep what the three arrays held. The counts come from `start`, so stop and reference
// must be at least as large.
void ComputeClipDeltaValues(const ClipMuscleConstant& constant, const ClipBindings& bindings,
                            const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const uint32_t deltas = constant.m_ValueArrayDeltaCount;
    // The member pointer picks which array of the three ValueArrays is filled, so positions and
    // scales share this code.
    auto vector = [&](const OffsetPtr<int16_t>& table, uint32_t slots, const OffsetPtr<bool>& flags,
                      OffsetPtr<math::float3> ValueArray::*values)
    {
        for (uint32_t i = 0; i < slots; ++i)
        {
            const int32_t k = Index(table, i);
            // The mask alone is not enough: ValuesFromClip can also set it for a defaulted slot,
            // which has no curve to read.
            if (!flags[i] || !HasCurves(k, 3, deltas))
                continue;
            const math::float4 first = ReadDeltas(constant, k, 3, StartValue);
            (start.*values)[i] = ToFloat3(first);
            (stop.*values)[i] = ToFloat3(ReadDeltas(constant, k, 3, StopValue));
            (reference.*values)[i] = ToFloat3(ReadReference(constant, k, 3, first));
        }
    };
    vector(bindings.m_PositionIndex, start.m_PositionCount, mask.m_PositionValues, &ValueArray::m_PositionValues);
    vector(bindings.m_ScaleIndex, start.m_ScaleCount, mask.m_ScaleValues, &ValueArray::m_ScaleValues);
    for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        const int32_t k = Index(bindings.m_QuaternionIndex, i);
        const int32_t e = Index(bindings.m_EulerIndex, i);
        if (HasCurves(k, 4, deltas))
        {
            const math::float4 first = ReadDeltas(constant, k, 4, StartValue);
            start.m_QuaternionValues[i] = first;
            stop.m_QuaternionValues[i] = ReadDeltas(constant, k, 4, StopValue);
            reference.m_QuaternionValues[i] = ReadReference(constant, k, 4, first);
        }
        else if (HasCurves(e, 3, deltas))
        {
            const int32_t order = Index(bindings.m_EulerOrder, i);
            const math::float4 first = ReadDeltas(constant, e, 3, StartValue);
            start.m_QuaternionValues[i] = EulerToQuaternionByOrder(first, order);
            stop.m_QuaternionValues[i] = EulerToQuaternionByOrder(ReadDeltas(constant, e, 3, StopValue), order);
            // The angles are chosen first and converted afterwards, with the same order as start
            // and stop, so the fallback to the start angles gives the same rotation as the start.
            reference.m_QuaternionValues[i] = EulerToQuaternionByOrder(ReadReference(constant, e, 3, first), order);
        }
    }
    for (uint32_t i = 0; i < start.m_FloatCount; ++i)
    {
        const int32_t k = Index(bindings.m_FloatIndex, i);
        if (!mask.m_FloatValues[i] || !HasCurves(k, 1, deltas))
            continue;
        const math::float4 first = ReadDeltas(constant, k, 1, StartValue);
        start.m_FloatValues[i] = first.x;
        stop.m_FloatValues[i] = constant.m_ValueArrayDelta[k].m_Stop;
        reference.m_FloatValues[i] = ReadReference(constant, k, 1, first).x;
    }
}

// `values` is indexed by curve number, as SampleClipCurves lays it out. Apart from -1 the index is
// not tested, so the clip must have passed CheckClipMuscleConstant and the array must cover all
// its curves.
void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    HumanPoseFromEntries(pose,
                         [&](int32_t j, float absent)
                         {
                             const int32_t k = constant.m_IndexArray[j];
                             return k == -1 ? absent : values[k];
                         });
}

// Builds the same pose from the stored start values, without sampling. `deltas` must have an
// element for every curve the human indices name.
void HumanPoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    HumanPoseFromEntries(pose,
                         [&](int32_t j, float absent)
                         {
                             const int32_t k = constant.m_IndexArray[j];
                             return k == -1 ? absent : deltas[k].m_Start;
                         });
}

namespace
{
template<class T>
bool CopyArray(BlobAllocator& allocator, uint32_t& countField, OffsetPtr<T>& pointer, const T* source, uint32_t count)
{
    // Cleared first so that an empty source or a failed allocation leaves a zero count with a null
    // pointer; the count is set only once the elements exist. With a count of 0 the source is not
    // read and may be null.
    countField = 0;
    pointer.Set(nullptr);
    if (count == 0)
        return true;
    T* elements = allocator.Construct<T>(count);
    if (elements == nullptr)
        return false;
    std::memcpy(elements, source, sizeof(T) * count);
    countField = count;
    pointer.Set(elements);
    return true;
}
} // namespace

// Copies all the arrays, so the caller's data may go away afterwards. Any failed allocation makes
// the result null, and nothing partly filled is returned.
Clip* CreateClip(const ClipCurveData& data, BlobAllocator& allocator)
{
    Clip* clip = allocator.Construct<Clip>();
    if (clip == nullptr)
        return nullptr;
    // The number of floats read from denseSamples follows from the table's shape: 30 frames of 4
    // curves read 120. A negative frame count copies none but is stored as given, and
    // CheckClipMuscleConstant refuses it.
    const uint32_t samples = uint32_t(data.denseFrameCount > 0 ? data.denseFrameCount : 0) * data.denseCurveCount;
    clip->m_StreamedClip.curveCount = data.streamedCurveCount;
    clip->m_DenseClip.m_FrameCount = data.denseFrameCount;
    clip->m_DenseClip.m_CurveCount = data.denseCurveCount;
    clip->m_DenseClip.m_SampleRate = data.denseSampleRate;
    clip->m_DenseClip.m_BeginTime = data.denseBeginTime;
    if (!CopyArray(allocator, clip->m_StreamedClip.m_DataCount, clip->m_StreamedClip.data, data.streamedWords,
                   data.streamedWordCount) ||
        !CopyArray(allocator, clip->m_DenseClip.m_SampleCount, clip->m_DenseClip.m_SampleArray, data.denseSamples,
                   samples) ||
        !CopyArray(allocator, clip->m_ConstantClip.m_DataCount, clip->m_ConstantClip.data, data.constants,
                   data.constantCount))
        return nullptr;
    clip->m_Binding.Set(allocator.Construct<ValueArrayConstant>());
    return clip->m_Binding.IsNull() ? nullptr : clip;
}
