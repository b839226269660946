/*
 * Packs a rotation curve into bit-packed vectors and rebuilds its keys from them. Compression
 * turns key times into whole steps counted from the previous key, and stores a second block of
 * slopes only when some key's two slopes differ. No flag records which layout was chosen:
 * decompression infers it from the number of stored slope floats. Since Transfer can fill the same
 * fields from stored data, the decoder checks the three vectors and reconciles their counts before
 * it writes to its outputs.
 */
#include "Runtime/Meshes/CompressedRotationCurve.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
constexpr int32_t kSlopeBits = 6;
// Must stay the inverse of the 0.01 the decoder multiplies by: a key at 0.5 s is stored as step 50
// and comes back as 50 * 0.01.
constexpr float kTimeStepsPerSecond = 100.0f;

// Exact comparison without a tolerance. A NaN component makes it false, which costs a second slope
// block but drops no data.
bool SameQuaternion(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

void CopyFloats(const float* from, Quaternionf& to)
{
    to = Quaternionf(from[0], from[1], from[2], from[3]);
}
} // namespace

void CompressedAnimationCurve::CompressQuatCurve(const CoreString& path, const AnimationCurveQuat& curve)
{
    const uint32_t count = uint32_t(curve.GetKeyCount());
    // Steps are unsigned, so a negative key time moves the base: keys at -0.5 and 1 become steps 0
    // and 150. Curves that start at 0 or later keep their times.
    float earliest = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        earliest = curve.GetKey(int(i)).time < earliest ? curve.GetKey(int(i)).time : earliest;

    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    times.resize_uninitialized(count);
    values.resize_uninitialized(count);
    uint32_t previous = 0;
    bool slopesEqual = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        const QuaternionKeyframe& key = curve.GetKey(int(i));
        const float scaled = (key.time - earliest) * kTimeStepsPerSecond;
        // Converting a float of 2^32 or more to uint32_t is undefined, so the step stops at
        // 4294967040, the largest float below that. A NaN time fails the first test and becomes 0.
        const uint32_t steps = scaled > 0.0f ? (scaled < 4294967040.0f ? uint32_t(scaled) : 0xFFFFFF00u) : 0;
        // Needs keys in ascending time. Keys at 0.25, 0.5 and 1 give steps 25, 50 and 100, stored
        // as 25, 25 and 50.
        times[i] = steps - previous;
        previous = steps;
        values[i] = key.value;
        slopesEqual = slopesEqual && SameQuaternion(key.inSlope, key.outSlope);
    }
    m_Times.PackInts(times.data(), count);
    m_Values.PackQuats(values.data(), count);

    const uint32_t slopeSets = slopesEqual ? 1 : 2;
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(count * 4 * slopeSets);
    for (uint32_t i = 0; i < count; ++i)
    {
        const QuaternionKeyframe& key = curve.GetKey(int(i));
        std::memcpy(&slopes[i * 4], &key.inSlope, 4 * sizeof(float));
        if (!slopesEqual)
            std::memcpy(&slopes[(count + i) * 4], &key.outSlope, 4 * sizeof(float));
    }
    m_Slopes.PackFloats(slopes.data(), slopes.size(), 0, 1, kSlopeBits, false);
    m_PreInfinity = curve.m_PreInfinity;
    m_PostInfinity = curve.m_PostInfinity;
    m_Path = path;
}

bool CompressedAnimationCurve::DecompressQuatCurve(CoreString& path, AnimationCurveQuat& curve) const
{
    if (!m_Times.CheckStorage("m_Times") || !m_Values.CheckStorage("m_Values") || !m_Slopes.CheckStorage("m_Slopes"))
    {
        ORVEX_ERROR("Corrupt compressed rotation curve '%s'", m_Path.c_str());
        return false;
    }
    // Values take 4 stored bytes each; times and slopes of 0 bits take none,
    // so only as many as the values use are read.
    const uint32_t valueCount = m_Values.m_NumItems;
    const uint32_t keyCount = m_Times.m_NumItems < valueCount ? m_Times.m_NumItems : valueCount;
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    times.resize_uninitialized(keyCount);
    values.resize_uninitialized(valueCount);
    m_Times.UnpackFirstInts(times.data(), keyCount, "m_Times");
    m_Values.UnpackQuats(values.data(), values.size(), "m_Values");
    const uint64_t slopeLimit = 8 * uint64_t(valueCount);
    slopes.resize_uninitialized(uint32_t(m_Slopes.m_NumItems < slopeLimit ? m_Slopes.m_NumItems : slopeLimit));
    if (!slopes.empty())
        m_Slopes.UnpackFloats(slopes.data(), slopes.size(), 0, 0, 1, "m_Slopes");
    if (m_Times.m_NumItems != valueCount)
        ORVEX_WARNING("Compressed rotation curve '%s' holds %u times and %u values: %u keys are decoded",
                      m_Path.c_str(), m_Times.m_NumItems, valueCount, keyCount);
    // Only a full second block counts as out-slopes: 3 values need exactly 24 floats, while 12
    // mean that each out-slope equals its in-slope.
    const bool separateOutSlopes = valueCount != 0 && uint64_t(m_Slopes.m_NumItems) == slopeLimit;
    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);

    curve.m_Curve.resize(keyCount);
    uint64_t steps = 0;
    for (uint32_t i = 0; i < keyCount; ++i)
    {
        QuaternionKeyframe& key = curve.GetKey(int(i));
        steps += times[i];
        key.time = float(double(steps) * 0.01);
        key.value = values[i];
        key.inSlope = zero;
        if (uint64_t(i) * 4 + 4 <= slopes.size())
            CopyFloats(&slopes[i * 4], key.inSlope);
        key.outSlope = key.inSlope;
        // The out-slope block starts after the in-slopes of all values, so the offset uses
        // valueCount even when fewer keys are decoded: with 3 values, key 1 reads from float 16.
        if (separateOutSlopes)
            CopyFloats(&slopes[(uint64_t(valueCount) + i) * 4], key.outSlope);
    }
    curve.m_PreInfinity = m_PreInfinity;
    curve.m_PostInfinity = m_PostInfinity;
    curve.InvalidateCache();
    path = m_Path;
    return true;
}

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Times, "m_Times");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}

INSTANTIATE_TEMPLATE_TRANSFER(CompressedAnimationCurve)
