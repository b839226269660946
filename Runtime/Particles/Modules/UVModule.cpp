#include "Runtime/Particles/Modules/UVModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/Modules/ModuleEvaluation.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
constexpr uint32_t kStartFrameStream = 0x56B3DBB0u;
constexpr uint32_t kFrameOverTimeStream = 0x13740583u;
constexpr uint32_t kRowStream = 0xAF502044u;
constexpr float kHighestFrameScalar = 0.9999f;

void ClampScalar(MinMaxCurve& curve)
{
    curve.scalar = std::clamp(curve.scalar, 0.0f, kHighestFrameScalar);
    curve.RebuildOptimizedCurves();
}
} // namespace

float SheetFraction(float v)
{
    // The nearest integer less one where it lies above v is v's floor; below
    // 2^23 the truncation less one where it lies above v gives the same, in
    // plain arithmetic (no call into the maths library per particle). Larger
    // values and NaN are their own whole part. The + 0 turns -0 into the +0
    // the nearest-integer form gives.
    const bool small = std::fabs(v) < 8388608.0f;
    const float inRange = small ? v : 0.0f;
    float whole = float(int32_t(inRange));
    whole = whole > inRange ? whole - 1.0f : whole;
    return v - (small ? whole : v) + 0.0f;
}

void UVModule::Reset()
{
    frameOverTime = MinMaxCurve();
    frameOverTime.minMaxState = kMinMaxCurveCurve;
    frameOverTime.scalar = kHighestFrameScalar;
    const Keyframe keys[2] = {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)};
    frameOverTime.maxCurve.Assign(keys, keys + 2);
    frameOverTime.minCurve.Assign(keys, keys + 2);
    frameOverTime.RebuildOptimizedCurves();
    startFrame = MinMaxCurve();
    startFrame.SetScalar(0.0f);
    tilesX = 1;
    tilesY = 1;
    animationType = 0;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    flipU = 0.0f;
    flipV = 0.0f;
    randomRow = true;
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    // Truncated toward zero, at least 1 (a value that is not a number too).
    cycles = cycles >= 1.0f ? float(int32_t(std::min(cycles, 2147483520.0f))) : 1.0f;
    rowIndex = rowIndex < 0 ? 0 : std::min(rowIndex, tilesY - 1);
    ClampScalar(frameOverTime);
    ClampScalar(startFrame);
    flipU = std::clamp(flipU, 0.0f, 1.0f);
    flipV = std::clamp(flipV, 0.0f, 1.0f);
}

void UVModule::UpdateFrames(const ParticleArrays& particles, float* frames) const
{
    const uint32_t count = particles.GetCount();
    const bool constant =
        frameOverTime.minMaxState == kMinMaxCurveConstant && startFrame.minMaxState == kMinMaxCurveConstant;
    // Script-set tile counts and rows never divide by 0 or leave the sheet.
    const int32_t rows = std::max(tilesY, 1);
    const bool singleRow = animationType == 1;
    const float h = singleRow ? 1.0f / float(rows) : 1.0f;
    float rowStart = 0.0f;
    if (singleRow && !randomRow)
        rowStart = std::floor((h * float(std::clamp(rowIndex, 0, rows - 1))) * float(rows)) * h;
    if (constant && !(singleRow && randomRow))
    {
        const float value = SheetFraction(frameOverTime.scalar * cycles + startFrame.scalar) * h + rowStart;
        std::fill(frames, frames + ((count + 3u) & ~3u), value);
        return;
    }
    // An optimized frame curve goes into `frames` first in one plain loop;
    // the groups below then read it back. The arrays' data go through local
    // pointers, which the stores cannot change.
    const float* age = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    const bool framesEvaluated = ForEachOptimizedValue(
        frameOverTime, count, [age](uint32_t i) { return age[i] * 0.01f; },
        [seeds](uint32_t i) { return ParticleRandom01(seeds[i] + kFrameOverTimeStream); },
        [frames](uint32_t i, float value) { frames[i] = value; });
    ModuleCurveCaches frameCaches;
    ModuleCurveCaches startCaches;
    // Only the curves between two values and the random row draw.
    const bool drawStart = startFrame.UsesMinCurve();
    const bool drawFrame = !framesEvaluated && frameOverTime.UsesMinCurve();
    const bool drawRow = singleRow && randomRow;
    for (uint32_t base = 0; base < count; base += 4)
    {
        const uint32_t lanes = count - base < 4 ? count - base : 4;
        Lanes4 t, us, uf, ur;
        for (uint32_t k = 0; k < lanes; ++k)
        {
            const uint32_t seed = particles.randomSeed[base + k];
            t[int(k)] = particles.agePercent[base + k] * 0.01f;
            if (drawStart)
                us[int(k)] = ParticleRandom01(seed + kStartFrameStream);
            if (drawFrame)
                uf[int(k)] = ParticleRandom01(seed + kFrameOverTimeStream);
            if (drawRow)
                ur[int(k)] = ParticleRandom01(seed + kRowStream);
        }
        Lanes4 f;
        if (framesEvaluated)
            for (uint32_t k = 0; k < lanes; ++k)
                f[int(k)] = frames[base + k];
        else
            f = frameCaches.Evaluate4(frameOverTime, t, uf);
        const Lanes4 s = startCaches.Evaluate4(startFrame, Lanes4(0.0f), us);
        for (uint32_t k = 0; k < lanes; ++k)
        {
            const float p = SheetFraction(f[int(k)] * cycles + s[int(k)]);
            const float start = singleRow && randomRow ? std::floor(ur[int(k)] * float(rows)) * h : rowStart;
            frames[base + k] = p * h + start;
        }
    }
}

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(startFrame, "startFrame");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

INSTANTIATE_TEMPLATE_TRANSFER(UVModule)
template void UVModule::Transfer<JSONWrite>(JSONWrite&);
template void UVModule::Transfer<JSONRead>(JSONRead&);
