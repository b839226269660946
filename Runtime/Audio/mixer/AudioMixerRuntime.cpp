/*
 * Turns a validated mixer description into a live FMOD network and drives it. Creation builds
 * channel groups, effect units and fader units, hands the units pointers to shared state, and runs
 * a first update. Each update advances the snapshot transition, lays exposed overrides on top,
 * marks the values that differ from the applied ones and sends just those on. Unit callbacks read
 * target gains and wet levels through relaxed atomics and ramp towards them over a block. Sends
 * and receivers meet in shared side-chain slices, and the master's level and countdown decide when
 * a silent mixer is suspended.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
constexpr const char* kRuntimeSourceName = "Runtime/Audio/mixer/audiomixerruntime";
// The widest unit the kit runs: a side-chain slice holds this many channels
// per frame, so a unit of any width stays inside its slice.
constexpr uint32_t kSideChainChannels = 16;
// Bit 2 of a kit or plug-in effect's state: its group is muted.
constexpr uint32_t kMixerEffectStateMuted = 4u;

// Every checked kit call of the runtime reports its failure on the console
// and the caller carries on.
FMOD::Result Check(FMOD::Result result, int line)
{
    if (result != FMOD::kResultOK)
        ConsolePrintf("FMOD error in %s line %d: code=%s (%d)\n", kRuntimeSourceName, line,
                      FMODResultText(static_cast<int32_t>(result)), static_cast<int32_t>(result));
    return result;
}
// A macro, so that __LINE__ names the line of the failing call and not a line inside Check. It
// yields the result, which callers may test.
#define MIXER_CHECK(call) Check((call), __LINE__)

// Marks "no value": an exposed slot without an override, and an applied value that has not been
// sent yet.
constexpr float kMinusInfinity = -INFINITY;

// Relaxed order is enough because each of these floats stands alone; no other memory is published
// through it.
float LoadRelaxed(const std::atomic<float>& value)
{
    return value.load(std::memory_order_relaxed);
}

void StoreRelaxed(std::atomic<float>& value, float v)
{
    value.store(v, std::memory_order_relaxed);
}

// Unlike AllocateArray, a count of 0 still requests room for one element, so an array such as
// effects gets a block even when the mixer has none.
template<class T>
T* AllocateZeroed(MixerLabelAllocator& allocator, uint32_t count)
{
    return static_cast<T*>(allocator.Allocate(sizeof(T) * (count == 0 ? 1 : count), alignof(T) < 4 ? 4 : alignof(T)));
}

// Output frame f channel c takes input channel c modulo the input's count.
void CopyFrames(const float* input, int32_t inChannels, float* output, int32_t outChannels, uint32_t length)
{
    // Equal widths are copied in one block, which requires that input and output do not overlap.
    if (inChannels == outChannels)
    {
        std::memcpy(output, input, sizeof(float) * length * static_cast<size_t>(outChannels));
        return;
    }
    // Stereo into four channels gives 0, 1, 0, 1, and mono fills each output channel. An input
    // without channels writes silence, which also avoids the modulo by zero.
    for (uint32_t f = 0; f < length; ++f)
        for (int32_t c = 0; c < outChannels; ++c)
            output[f * outChannels + c] = inChannels > 0 ? input[f * inChannels + c % inChannels] : 0.0f;
}

// Copying the bytes is the defined way to read a float's bit pattern; a pointer cast would break
// the aliasing rules.
uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Create asks this once to count the slices and again to hand them out. Both passes have to get
// the same answer, or slices would run past the allocation.
bool TakesSideChain(const AudioMixerConstant& constant, const EffectConstant& effect)
{
    if (effect.type == kMixerEffectReceive || effect.type == kMixerEffectDuckVolume)
        return true;
    if (effect.type < kMixerEffectFirstPlugin)
        return false;
    const NativeEffectHandle* handle = FindPluginEffectDefinition(constant, effect.type);
    return handle != nullptr && handle->record != nullptr &&
           (handle->record->definition.flags & kNativeEffectWantsSideChain) != 0;
}

// A built-in definition through a temporary host handle.
FMOD::DSP* CreateBuiltinDSP(FMOD::System* system, const NativeEffectDefinition& definition, void* value,
                            float* sideChain)
{
    NativeEffectHandle handle(definition);
    FMOD::DSP* dsp = handle.CreateDSP(system, value, sideChain, nullptr);
    handle.Release();
    return dsp;
}

// The wet level, the group's bypassEffects or the effect's own flag can ask for bypass, but the
// kind decides whether it is granted. Kit and plug-in effects follow all three; a send is bypassed
// just at wet level 0; receives, ducking and faders stay on.
void ApplyBypassRule(const AudioMixerConstant& constant, const EffectConstant& effect, MixerEffectRecord& record)
{
    const float w = LoadRelaxed(record.wetLevel);
    const bool off = w == 0.0f || constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass;
    const bool bypassed = off && (effect.type >= 0 || (effect.type == kMixerEffectSend && w == 0.0f));
    bool current = false;
    MIXER_CHECK(record.dsp->getBypass(&current));
    // The bypass state is set only when it differs, so repeated calls leave the unit alone.
    if (current != bypassed)
        MIXER_CHECK(record.dsp->setBypass(bypassed));
}

NativeEffectParameterDefinition MakeParameter(const char* name, const char* unit, const char* description, float min,
                                              float max, float defaultValue, float scale, float exponent)
{
    // Zero initialisation plus a copy of at most size minus one keeps name and unit terminated
    // even when the text is cut.
    NativeEffectParameterDefinition parameter{};
    std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.unit, unit, sizeof(parameter.unit) - 1);
    parameter.description = description;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultValue = defaultValue;
    parameter.displayScale = scale;
    parameter.displayExponent = exponent;
    return parameter;
}

// The array is static because the duck definition keeps a pointer to it. The order is binding:
// DuckVolumeCreate copies defaults by position, and DuckVolumeProcess reads the same positions
// through the kDuck indices.
NativeEffectParameterDefinition* GetDuckParameters()
{
    static NativeEffectParameterDefinition parameters[kDuckParameterCount] = {
        MakeParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f,
                      1.0f, 1.0f),
        MakeParameter("Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f),
        MakeParameter("Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f),
        MakeParameter("Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f),
        MakeParameter("Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f),
        MakeParameter("Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f),
        MakeParameter("Sidechain Mix", "%",
                      "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain "
                      "signal.",
                      0.0f, 1.0f, 1.0f, 100.0f, 1.0f),
    };
    return parameters;
}

NativeEffectDefinition MakeDefinition(const char* name, uint32_t flags, NativeEffectProcessCallback process)
{
    NativeEffectDefinition definition{};
    // The records are this machine's natural structs, sized by sizeof.
    definition.structSize = sizeof(NativeEffectDefinition);
    definition.parameterStructSize = sizeof(NativeEffectParameterDefinition);
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}
} // namespace

// Splits x into 2^e * (1 + f) and approximates log2(1 + f) by a cubic. For 10 the exponent field
// gives e = 3 and the mantissa f = 0.25, which yields about 3.322996. At f = 1 the cubic comes to
// 1, so neighbouring octaves join without a step. Meant for positive, normal x.
float FastLog2(float x)
{
    const uint32_t bits = BitsOf(x);
    const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 127);
    const float f = FloatOf((bits & 0x807FFFFFu) | (127u << 23)) - 1.0f;
    return e + 1.4379071f * f + (0.19438113f * f - 0.6322882f) * (f * f);
}

float FastExp2(float y)
{
    // NaN counts as the lowest exponent (gain 0), a value past the float
    // range as the highest.
    if (!(y >= -127.0f))
        y = -127.0f;
    if (y > 128.0f)
        y = 128.0f;
    // Rounds to nearest and steps back when that overshoots, which gives the floor: 1.5 rounds to
    // 2 and becomes 1, leaving r = 0.5.
    int32_t n = static_cast<int32_t>(std::nearbyint(y));
    if (static_cast<float>(n) > y)
        --n;
    const float r = y - static_cast<float>(n);
    // The biased exponent is written straight into the float. A floor of -127 gives field 0 and
    // thus scale 0, while 128 gives 255, which is infinity.
    const int32_t exponent = std::min(n + 127, 255);
    const float scale = FloatOf(static_cast<uint32_t>(exponent) << 23);
    // The quadratic is 1 at r = 0 and 2 at r = 1, so the curve is continuous across whole
    // exponents. For y = 1.5 it gives about 1.42 * 2 = 2.84, against the exact 2.83.
    return (1.0f + 0.6822701f * r + 0.31772992f * (r * r)) * scale;
}

float FastPow(float x, float y)
{
    // The constant is what FastLog2 returns for 10, so the shortcut saves work without changing
    // the result.
    const float log2x = x == 10.0f ? 3.322996f : FastLog2(x);
    return FastExp2(log2x * y);
}

// -80 dB and below is exact silence, and 0 dB gives exactly 1. Otherwise 10^(dB/20) is computed as
// a power of two: -20 dB becomes an exponent of -3.322996 and a gain of about 0.1005.
float MixerDecibelToGain(float decibels)
{
    if (decibels <= -80.0f)
        return 0.0f;
    return FastExp2(3.322996f * (decibels * 0.05f));
}

// Gives the per-step factor with which a one-pole filter covers the fraction a of its distance in
// b steps, since (1 - c)^b = 1 - a. A b of 0 or less returns 1, so the filter jumps to its input
// at once and the division is avoided.
float SmoothingCoefficient(float a, float b)
{
    if (b <= 0.0f)
        return 1.0f;
    return 1.0f - FastPow(1.0f - a, 1.0f / b);
}

float SmoothStep(float a, float b, float t)
{
    t = std::min(std::max(t, 0.0f), 1.0f);
    // This is 3t^2 - 2t^3; t = 0.25 gives 0.15625. The clamp above keeps the polynomial from
    // turning back outside 0 to 1.
    const float s = t * (3.0f * t) - t * (t * (2.0f * t));
    return (1.0f - s) * a + s * b;
}

// Blends a to b by curve type. From -80 to 0 at t = 0.25, type 0 gives -60, type 1 gives -67.5,
// type 2 gives -75 and type 3 gives -40; type 4 has already jumped to 0 and type 5 holds -80 until
// t reaches 1. Equal ends return before the switch, so even an unknown type leaves a resting
// parameter in place.
float MixerTransitionCurve(uint32_t type, float a, float b, float t)
{
    if (a == b)
        return b;
    switch (type)
    {
    case 0:
        return a + (b - a) * t;
    case 1:
        return a + (b - a) * SmoothStep(0.0f, 1.0f, t);
    case 2:
        return a + (b - a) * (t * t);
    case 3:
        return a + (b - a) * std::sqrt(t);
    case 4:
        return t > 1e-9f ? b : a;
    case 5:
        return t < 1.0f ? a : b;
    default:
        return 0.0f;
    }
}

// Derives the time constants from the sample rate and leaves flags, gains and level alone, so
// callers may set flags before or after it. At 48000 Hz the level filter covers 99 percent of a
// step in 14400 samples, a coefficient of about 0.0003, and the hold length is 96000 samples.
void InitFaderState(MixerFaderState& state, float sampleRate)
{
    state.levelCoefficient = SmoothingCoefficient(0.99f, 0.3f * sampleRate);
    state.meterConstants[0] = 1.0f - SmoothingCoefficient(0.9f, 1.7f * sampleRate);
    state.meterConstants[1] = FastPow(10.0f, -0.5f / sampleRate);
    state.meterHoldLength = static_cast<uint32_t>(static_cast<int32_t>(2.0f * sampleRate));
}

// One callback serves embedded and VU faders; the flags in the shared state choose between gain,
// peak meter and level. The order is fixed: meter and level read the output after the gain was
// applied.
int32_t MixerFaderProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
                          int32_t outChannels)
{
    MixerFaderState& fader = *static_cast<MixerFaderState*>(state->effectData);
    const float target = LoadRelaxed(fader.targetGain);
    CopyFrames(input, inChannels, output, outChannels, length);
    if ((fader.flags & kMixerFaderGain) != 0 && std::fabs(target - 1.0f) >= 0.001f)
    {
        float g = LoadRelaxed(fader.currentGain);
        // The gain moves in a straight line over the block to avoid clicks. From 0 to 0.8 over
        // four frames it applies 0, 0.2, 0.4 and 0.6, then stores 0.8 as the start of the next
        // block. Channels of one frame share a gain.
        const float step = length > 0 ? (target - g) / static_cast<float>(length) : 0.0f;
        for (uint32_t f = 0; f < length; ++f)
        {
            for (int32_t c = 0; c < outChannels; ++c)
                output[f * outChannels + c] *= g;
            g += step;
        }
        StoreRelaxed(fader.currentGain, g);
    }
    if ((fader.flags & kMixerFaderMeter) != 0)
        for (int32_t c = 0; c < std::min(outChannels, 8); ++c)
        {
            float peak = 0.0f;
            for (uint32_t f = 0; f < length; ++f)
                peak = std::max(peak, std::fabs(output[f * outChannels + c]));
            fader.meterData[c] = peak;
        }
    if ((fader.flags & kMixerFaderLevel) != 0)
    {
        float level = LoadRelaxed(fader.level);
        for (uint32_t f = 0; f < length; ++f)
        {
            float d = 0.0f;
            for (int32_t c = 0; c < outChannels; ++c)
                d = std::max(d, std::fabs(output[f * outChannels + c]));
            // The filter follows the square of the loudest channel, so level is a power and not an
            // amplitude, and the threshold given to Update is compared with that power. The tiny
            // constant keeps a silent level from decaying into denormals.
            level = level + (d * d - level) * fader.levelCoefficient + 1e-16f;
        }
        StoreRelaxed(fader.level, level);
        const int32_t countdown = fader.countdown.load(std::memory_order_relaxed);
        // Runs down by the block length and stops at 0: 100 remaining samples and a block of 512
        // give 0, not a negative number. Values of 0 and -1 are left alone, since Update gives
        // them a meaning of their own.
        if (countdown > 0)
            fader.countdown.store(std::max(countdown - static_cast<int32_t>(length), 0), std::memory_order_relaxed);
    }
    return 0;
}

// Passes the signal through unchanged and adds a scaled copy to the slice of its target. Adding
// rather than writing lets several sends feed one receiver.
int32_t MixerSendProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
                         int32_t outChannels)
{
    MixerEffectRecord& record = *static_cast<MixerEffectRecord*>(state->effectData);
    CopyFrames(input, inChannels, output, outChannels, length);
    float* sideChain = state->sideChainBuffer;
    const uint32_t n = length * static_cast<uint32_t>(std::max(inChannels, 0));
    if (sideChain == nullptr || n == 0)
        return 0;
    // The samples are stored flat, as interleaved in the input. A stereo block of 512 frames uses
    // 1024 of the 512 * 16 = 8192 floats; the limit keeps a wider input inside the slice.
    const uint32_t count = std::min(n, length * kSideChainChannels);
    float level = LoadRelaxed(record.sendLevel);
    // Ramps from the level reached in the last block to the wet level that ApplyParameters stored,
    // one small step per interleaved sample.
    const float step = (LoadRelaxed(record.wetLevel) - level) / static_cast<float>(n);
    for (uint32_t i = 0; i < count; ++i)
    {
        sideChain[i] += input[i] * level;
        level += step;
    }
    StoreRelaxed(record.sendLevel, level);
    return 0;
}

// Outputs the input plus what the sends have collected in the slice. Without a slice the plain
// copy stands, so the unit is transparent.
int32_t MixerReceiveProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
                            int32_t outChannels)
{
    CopyFrames(input, inChannels, output, outChannels, length);
    const float* sideChain = state->sideChainBuffer;
    if (sideChain == nullptr)
        return 0;
    // Limited by input, output and slice width, because one flat index runs over the three
    // buffers.
    const uint32_t n = std::min(length * static_cast<uint32_t>(std::max(std::min(inChannels, outChannels), 0)),
                                length * kSideChainChannels);
    for (uint32_t i = 0; i < n; ++i)
        output[i] = input[i] + sideChain[i];
    return 0;
}

// Allocates the unit's own state; DuckVolumeRelease is its counterpart and has to use the same
// label. A nonzero return reports that the allocation failed.
int32_t DuckVolumeCreate(NativeEffectState* state)
{
    DuckVolumeState* duck =
        static_cast<DuckVolumeState*>(ORVEX_CALLOC_ALIGNED_NULL(kMemAudio, 1, sizeof(DuckVolumeState), 16));
    if (duck == nullptr)
        return 1;
    // The definition's defaults until the mixer pushes its values.
    const NativeEffectParameterDefinition* parameters = GetDuckParameters();
    for (int32_t k = 0; k < kDuckParameterCount; ++k)
        duck->parameters[k] = parameters[k].defaultValue;
    state->effectData = duck;
    return 0;
}

int32_t DuckVolumeRelease(NativeEffectState* state)
{
    ORVEX_FREE(kMemAudio, state->effectData);
    state->effectData = nullptr;
    return 0;
}

int32_t DuckVolumeSetFloatParameter(NativeEffectState* state, int32_t index, float value)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->effectData);
    // An unknown index or missing state is ignored and still reported as success. Values are
    // stored without clamping to the declared range.
    if (duck != nullptr && index >= 0 && index < kDuckParameterCount)
        duck->parameters[index] = value;
    return 0;
}

int32_t DuckVolumeGetMeters(NativeEffectState* state, float* meters)
{
    const DuckVolumeState* duck = static_cast<const DuckVolumeState*>(state->effectData);
    if (duck == nullptr || meters == nullptr)
        return 0;
    // The envelope is a power and takes a factor of 10, while the gain is an amplitude and takes
    // 20. Both end up in decibels.
    meters[0] = 10.0f * std::log10(duck->envelope);
    meters[1] = 20.0f * std::log10(duck->lastGain);
    return 0;
}

// A compressor that works sample by sample on interleaved data: it smooths the power of the
// detector signal, relates it to the threshold, and multiplies the input by the resulting gain.
// Envelope and last gain are kept in the state so that blocks join smoothly.
int32_t DuckVolumeProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
                          int32_t outChannels)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->effectData);
    CopyFrames(input, inChannels, output, outChannels, length);
    // The loop below uses one flat index for input and output, so it needs equal widths; otherwise
    // the unadjusted copy stands.
    if (duck == nullptr || inChannels != outChannels)
        return 0;
    const float c = static_cast<float>(inChannels);
    const float rate = static_cast<float>(state->sampleRate);
    const float* p = duck->parameters;
    // The envelope steps once per channel sample, so the times are scaled by the channel count. An
    // attack of 0.1 s at 48000 Hz in stereo is 9600 steps, after which 1 percent of the distance
    // is left. A time of 0 gives a coefficient of 1, an immediate jump.
    const float attackProduct = p[kDuckAttackTime] * rate * c;
    const float releaseProduct = p[kDuckReleaseTime] * rate * c;
    const float attack = attackProduct > 0.0f ? 1.0f - std::pow(0.01f, 1.0f / attackProduct) : 1.0f;
    const float release = releaseProduct > 0.0f ? 1.0f - std::pow(0.01f, 1.0f / releaseProduct) : 1.0f;
    const float makeup = std::pow(10.0f, p[kDuckMakeupGain] * 0.05f);
    // The inverse of the threshold as a power: -10 dB gives 10, so an envelope of 0.1 yields a
    // level of exactly 1.
    const float thr = std::pow(10.0f, -p[kDuckThreshold] * 0.1f);
    const float knee = p[kDuckKnee];
    const float kneeLin = std::pow(10.0f, -knee * 0.1f);
    // Halved because the level is a power and the gain an amplitude. Ratio 2 gives m = -0.25: a
    // level of 100, which is 20 dB over, gets the gain 0.316 or -10 dB, leaving 10 dB over. A
    // ratio below 1 makes m positive and raises the gain instead.
    const float m = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    // Scaled so that the knee meets the straight part. With knee 10 and m = -0.25, d is 20 at the
    // upper edge and 10^(400 * -0.000625) equals 10^-0.25, just what pow(level, m) gives at level
    // 10. For knee 0 the divisor becomes 1 to avoid dividing by zero.
    const float kneeCoef = m * 0.025f / (knee > 0.0f ? knee : 1.0f);
    const float mix = p[kDuckSidechainMix];
    const float* sideChain = state->sideChainBuffer;
    const uint32_t n = length * static_cast<uint32_t>(std::max(inChannels, 0));
    float envelope = duck->envelope;
    float lastGain = duck->lastGain;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float side = sideChain != nullptr && i < length * kSideChainChannels ? sideChain[i] : 0.0f;
        // Mix 1 detects on the side chain alone, and 0 on the input alone. Samples outside the
        // slice, or without one, count as a silent side chain.
        const float x = (side - input[i]) * mix + input[i];
        // The added floor keeps the power above zero, and with it the envelope that is later
        // passed to a logarithm.
        const float power = x * x + 1e-11f;
        envelope = envelope + (power - envelope) * (envelope < power ? attack : release) + 1e-16f;
        const float level = envelope * thr;
        float g = makeup;
        // Below the knee only the make-up gain applies. With knee 0 both limits are 1, so the
        // inner branch is never taken and compression starts sharply at the threshold.
        if (level >= kneeLin)
        {
            if (level < 1.0f / kneeLin)
            {
                const float d = 10.0f * std::log10(level) + knee;
                g *= std::pow(10.0f, d * d * kneeCoef);
            }
            else
                g *= std::pow(level, m);
        }
        lastGain = g;
        output[i] = input[i] * g;
    }
    duck->envelope = envelope;
    duck->lastGain = lastGain;
    return 0;
}

// This and the following getters build their definition on first use and return the same object
// afterwards, so the reference stays valid beyond the call.
const NativeEffectDefinition& GetMixerSendDefinition()
{
    static const NativeEffectDefinition definition = MakeDefinition("Send", 0, MixerSendProcess);
    return definition;
}

const NativeEffectDefinition& GetMixerReceiveDefinition()
{
    static const NativeEffectDefinition definition =
        MakeDefinition("Receive", kNativeEffectWantsSideChain, MixerReceiveProcess);
    return definition;
}

const NativeEffectDefinition& GetDuckVolumeDefinition()
{
    static const NativeEffectDefinition definition = []
    {
        NativeEffectDefinition d = MakeDefinition("Duck Volume", kNativeEffectWantsSideChain, DuckVolumeProcess);
        d.parameterCount = kDuckParameterCount;
        d.parameters = GetDuckParameters();
        d.create = DuckVolumeCreate;
        d.release = DuckVolumeRelease;
        d.setFloatParameter = DuckVolumeSetFloatParameter;
        // The meters sit in the field after the get-parameter callback, which
        // the host does not read.
        d.unused[0] = reinterpret_cast<void*>(&DuckVolumeGetMeters);
        return d;
    }();
    return definition;
}

const NativeEffectDefinition& GetEmbeddedFaderDefinition()
{
    static const NativeEffectDefinition definition = MakeDefinition("EmbeddedFader", 0, MixerFaderProcess);
    return definition;
}

const NativeEffectDefinition& GetVUFaderDefinition()
{
    static const NativeEffectDefinition definition = MakeDefinition("VUFader", 0, MixerFaderProcess);
    return definition;
}

// Type 1002 means plug-in name 2 of the constant, which is then looked up by text among the
// handles the audio manager lists. Null covers a type below the plug-in range, a missing name or
// manager, and a plug-in that is not registered. The result points into the manager's array.
const NativeEffectHandle* FindPluginEffectDefinition(const AudioMixerConstant& constant, int32_t type)
{
    if (type < kMixerEffectFirstPlugin)
        return nullptr;
    const char* name = constant.GetPluginName(static_cast<uint32_t>(type - kMixerEffectFirstPlugin));
    AudioManager* manager = GetAudioManagerPtr();
    if (name == nullptr || manager == nullptr)
        return nullptr;
    uint32_t count = 0;
    const NativeEffectHandle* handles = manager->GetNativeEffectDefinitions(count);
    for (uint32_t i = 0; i < count; ++i)
        if (handles[i].record != nullptr && std::strcmp(handles[i].record->GetName(), name) == 0)
            return &handles[i];
    return nullptr;
}

// Expects a constant that passed Validate, because group, parent, target and value indices are
// used unchecked below. The steps depend on each other: groups, slices, effect units, VU faders,
// dry paths, value arrays, lifting the bypass, first update. A unit that cannot be created is
// reported and left null, and later steps skip it.
AudioMixerRuntime* AudioMixerRuntime::Create(const AudioMixerConstant& constant, FMOD::System* system,
                                             MixerLabelAllocator& allocator, int32_t startSnapshot,
                                             bool suspensionEnabled)
{
    if (system == nullptr || constant.groupCount == 0 || constant.snapshotCount == 0)
        return nullptr;
    // Clamped into range: of three snapshots, a request for 7 starts with 2, and a negative one
    // with 0.
    const int32_t start =
        startSnapshot < 0 ? 0 : std::min(startSnapshot, static_cast<int32_t>(constant.snapshotCount) - 1);
    const uint32_t groupCount = constant.groupCount;
    const uint32_t effectCount = constant.effectCount;

    AudioMixerRuntime* runtime = AllocateZeroed<AudioMixerRuntime>(allocator, 1);
    AudioMixerRuntime& r = *runtime;
    // Only the address is kept, so the constant has to outlive the runtime.
    r.constant = &constant;
    r.parameterCount = constant.GetParameterCount();
    r.groupChannelGroups = AllocateZeroed<FMOD::ChannelGroup*>(allocator, groupCount);
    r.vuFaderDSPs = AllocateZeroed<FMOD::DSP*>(allocator, groupCount);
    r.embeddedFaderStates = AllocateZeroed<MixerFaderState>(allocator, groupCount);
    r.vuStates = AllocateZeroed<MixerFaderState>(allocator, groupCount);
    r.effects = AllocateZeroed<MixerEffectRecord>(allocator, effectCount);
    r.groupMuted = AllocateZeroed<uint8_t>(allocator, groupCount);

    // A group that stays muted. The master hangs below it until ConnectToOutput moves it, and
    // GetGroupChannelGroup hands it out in place of muted groups.
    MIXER_CHECK(system->createChannelGroup("MuteGroup", &r.muteGroup));
    if (r.muteGroup != nullptr)
        MIXER_CHECK(r.muteGroup->setMute(true));

    int32_t rate = 48000;
    int32_t outChannels = 8;
    FMOD::SampleFormat format{};
    int32_t maxInput = 0, resample = 0, bits = 0;
    if (system->getSoftwareFormat(&rate, &format, &outChannels, &maxInput, &resample, &bits) != FMOD::kResultOK)
    {
        // Restored because a failed call gives no guarantee about what it left in the variables.
        rate = 48000;
        outChannels = 8;
    }
    uint32_t bufferLength = 0;
    int32_t bufferCount = 0;
    if (system->getDSPBufferSize(&bufferLength, &bufferCount) != FMOD::kResultOK)
        bufferLength = 0;
    r.sampleRate = rate;

    for (uint32_t g = 0; g < groupCount; ++g)
    {
        if (g == 0)
        {
            InitFaderState(r.vuStates[0], static_cast<float>(rate));
            r.vuStates[0].flags |= kMixerFaderMeter;
        }
        // Each VU fader starts as the one that applies the group's volume; an embedded fader found
        // among the effects takes the job over further down.
        r.vuStates[g].flags |= kMixerFaderGain;
        const char* name = constant.GetGroupName(g);
        MIXER_CHECK(system->createChannelGroup(name != nullptr ? name : "", &r.groupChannelGroups[g]));
    }
    if (r.muteGroup != nullptr && r.groupChannelGroups[0] != nullptr)
        MIXER_CHECK(r.muteGroup->addGroup(r.groupChannelGroups[0]));
    // A separate pass, since a parent may have a higher index than its child and has to exist
    // first. Group 0 has no parent and is skipped.
    for (uint32_t g = 1; g < groupCount; ++g)
    {
        FMOD::ChannelGroup* parent = r.groupChannelGroups[constant.groups[g].parentConstantIndex];
        if (parent != nullptr && r.groupChannelGroups[g] != nullptr)
            MIXER_CHECK(parent->addGroup(r.groupChannelGroups[g]));
    }

    // Side-chain slices, counted from the effects that take one (the stored
    // count may be smaller than what they need).
    uint32_t users = 0;
    for (uint32_t e = 0; e < effectCount; ++e)
        users += TakesSideChain(constant, constant.effects[e]) ? 1 : 0;
    // A buffer of 1024 frames gives 16384 floats per slice, so the second user starts at float
    // 16384. If the buffer size could not be read, this is 0 and no side-chain memory is made.
    const size_t sliceFloats = static_cast<size_t>(bufferLength) * kSideChainChannels;
    if (users > 0 && sliceFloats > 0)
        r.sideChainMemory = AllocateZeroed<float>(allocator, static_cast<uint32_t>(sliceFloats * users));
    uint32_t nextSlice = 0;
    // Slices are handed out before units are created, because a send may target an effect that
    // comes later in the list.
    for (uint32_t e = 0; e < effectCount; ++e)
        if (r.sideChainMemory != nullptr && TakesSideChain(constant, constant.effects[e]))
            r.effects[e].sideChainBuffer = r.sideChainMemory + sliceFloats * nextSlice++;

    for (uint32_t e = 0; e < effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectRecord& record = r.effects[e];
        FMOD::ChannelGroup* group = r.groupChannelGroups[effect.groupConstantIndex];
        int32_t kitType = 1;
        FMOD::DSP* dsp = nullptr;
        if (effect.type == kMixerEffectSend)
        {
            // A send without a target, or whose target has no slice, gets no unit at all. Its
            // record keeps a null dsp, which the later loops test for.
            if (effect.sendTargetEffectIndex == kMixerNoIndex ||
                r.effects[effect.sendTargetEffectIndex].sideChainBuffer == nullptr)
                continue;
            // Borrowed from the target: sender and receiver share this memory, and Destroy frees
            // it once as part of the whole block.
            record.sideChainBuffer = r.effects[effect.sendTargetEffectIndex].sideChainBuffer;
            dsp = CreateBuiltinDSP(system, GetMixerSendDefinition(), &record, record.sideChainBuffer);
        }
        else if (effect.type == kMixerEffectReceive)
            dsp = CreateBuiltinDSP(system, GetMixerReceiveDefinition(), &record, record.sideChainBuffer);
        else if (effect.type == kMixerEffectDuckVolume)
            dsp = CreateBuiltinDSP(system, GetDuckVolumeDefinition(), &record, record.sideChainBuffer);
        else if (effect.type == kMixerEffectEmbeddedFader)
        {
            MixerFaderState& fader = r.embeddedFaderStates[effect.groupConstantIndex];
            dsp = CreateBuiltinDSP(system, GetEmbeddedFaderDefinition(), &fader, nullptr);
            InitFaderState(fader, static_cast<float>(rate));
            fader.flags |= kMixerFaderGain;
            // Takes the gain away from the VU fader, otherwise the group's volume would be applied
            // twice.
            r.vuStates[effect.groupConstantIndex].flags &= ~kMixerFaderGain;
        }
        else if (effect.type < kMixerEffectFirstPlugin)
        {
            // Every other own kind is a plain mixing point; 1 to 999 are kit
            // types.
            kitType = effect.type < 0 ? 1 : effect.type;
            if (MIXER_CHECK(system->createDSPByType(static_cast<FMOD::DSPType>(kitType), &dsp)) != FMOD::kResultOK)
            {
                dsp = nullptr;
                ORVEX_ERROR("Could not initialise internal audio effect");
            }
        }
        else
        {
            kitType = 0;
            const NativeEffectHandle* handle = FindPluginEffectDefinition(constant, effect.type);
            if (handle == nullptr)
            {
                ORVEX_ERROR("Audio effect %s could not be found. Check that the project contains the correct native "
                            "audio plugin libraries and that the importer settings are set up correctly.",
                            constant.GetPluginName(static_cast<uint32_t>(effect.type - kMixerEffectFirstPlugin)));
                // Skips the general failure message below, since the missing plug-in has just been
                // reported.
                continue;
            }
            dsp = handle->CreateDSP(system, nullptr, record.sideChainBuffer, nullptr);
            if (dsp == nullptr)
                ORVEX_ERROR("Audio effect %s could not be found. Check that the project contains the correct native "
                            "audio plugin libraries and that the importer settings are set up correctly.",
                            handle->record->GetName());
        }
        if (dsp != nullptr)
        {
            // The built-in kinds start bypassed until the network is whole.
            if (effect.type <= kMixerEffectEmbeddedFader)
                MIXER_CHECK(dsp->setBypass(true));
            if (group != nullptr)
                MIXER_CHECK(group->addDSP(dsp, nullptr));
            record.dsp = dsp;
        }
        else
            ORVEX_ERROR("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem "
                        "to support it.\n",
                        kitType);
    }

    // Has to follow the effects loop, which decides whether a VU fader still owns the gain. With
    // an embedded fader, a group needs this unit only for metering, so just the master keeps one
    // then.
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        MixerFaderState& vu = r.vuStates[g];
        if ((vu.flags & (kMixerFaderGain | kMixerFaderMeter)) == 0)
            continue;
        FMOD::DSP* dsp = CreateBuiltinDSP(system, GetVUFaderDefinition(), &vu, nullptr);
        if (dsp == nullptr)
            continue;
        MIXER_CHECK(dsp->setBypass(true));
        if (r.groupChannelGroups[g] != nullptr)
            MIXER_CHECK(r.groupChannelGroups[g]->addDSP(dsp, nullptr));
        r.vuFaderDSPs[g] = dsp;
    }

    for (uint32_t e = 0; e < effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectRecord& record = r.effects[e];
        record.wetConnection = nullptr;
        record.dryConnection = nullptr;
        StoreRelaxed(record.wetLevel, record.dsp != nullptr ? 1.0f : 0.0f);
        // Sends, receives and ducking use or ignore the wet level by themselves and get no
        // parallel dry path.
        if (record.dsp == nullptr || effect.wetMixLevelIndex == kMixerNoIndex || effect.type == kMixerEffectSend ||
            effect.type == kMixerEffectReceive || effect.type == kMixerEffectDuckVolume)
            continue;
        FMOD::DSP* before = nullptr;
        FMOD::DSP* after = nullptr;
        // The neighbours are read from the chain, so the units have to be inserted by now. Linking
        // the unit before directly to the one after creates the dry path around this effect; its
        // own output connection carries the wet share.
        MIXER_CHECK(record.dsp->getInput(0, &before, nullptr));
        MIXER_CHECK(record.dsp->getOutput(0, &after, &record.wetConnection));
        if (before != nullptr && after != nullptr)
            MIXER_CHECK(after->addInput(before, &record.dryConnection));
    }

    const uint32_t p = r.parameterCount;
    r.fromValues = AllocateZeroed<float>(allocator, p);
    r.currentValues = AllocateZeroed<float>(allocator, p);
    r.appliedValues = AllocateZeroed<float>(allocator, p);
    r.blendValues = AllocateZeroed<float>(allocator, p);
    r.changed = AllocateZeroed<uint8_t>(allocator, p);
    r.exposedValues = AllocateZeroed<float>(allocator, constant.exposedParameterCount);
    // Minus infinity differs from the usual snapshot values, so the first update marks them as
    // changed and sends them, including values of 0.
    std::fill(r.appliedValues, r.appliedValues + p, kMinusInfinity);
    std::fill(r.exposedValues, r.exposedValues + constant.exposedParameterCount, kMinusInfinity);
    // Progress 1 with duration 0 means a finished transition: the mixer stands on its start
    // snapshot without a fade.
    r.progress = 1.0f;
    r.duration = 0.0f;
    r.weighted = false;
    r.snapshotIndex = start;
    if (p > 0)
        std::memcpy(r.fromValues, constant.snapshots[0].values, sizeof(float) * p);

    // Lifted before the first update, whose bypass rule may switch some units off again; the other
    // way round this loop would undo that.
    for (uint32_t e = 0; e < effectCount; ++e)
        if (r.effects[e].dsp != nullptr)
            MIXER_CHECK(r.effects[e].dsp->setBypass(false));
    for (uint32_t g = 0; g < groupCount; ++g)
        if (r.vuFaderDSPs[g] != nullptr)
            MIXER_CHECK(r.vuFaderDSPs[g]->setBypass(false));
    if (suspensionEnabled)
        r.vuStates[0].flags |= kMixerFaderLevel;
    // Sends the initial values. With suspension enabled, the level and countdown start at 0, and
    // the very high threshold lets a mixer with nothing playing go to sleep right away.
    Update(constant, r, 0.0f, system, 10000.0f);
    return runtime;
}

// Needs the constant the runtime was created from, since its counts bound the loops. The constant
// itself is not freed. Null is accepted.
void AudioMixerRuntime::Destroy(AudioMixerRuntime* runtime, const AudioMixerConstant& constant, FMOD::System* system,
                                MixerLabelAllocator& allocator)
{
    if (runtime == nullptr)
        return;
    AudioMixerRuntime& r = *runtime;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        if (r.effects[e].dsp != nullptr)
            MIXER_CHECK(r.effects[e].dsp->release());
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        if (r.vuFaderDSPs[g] != nullptr)
            MIXER_CHECK(r.vuFaderDSPs[g]->release());
        if (r.groupChannelGroups[g] != nullptr)
            MIXER_CHECK(r.groupChannelGroups[g]->release());
    }
    if (r.muteGroup != nullptr)
        MIXER_CHECK(r.muteGroup->release());
    // Placed between releasing the units and freeing memory: their callbacks work on the fader
    // states, effect records and slices that are freed next.
    if (system != nullptr)
        MIXER_CHECK(system->update());
    allocator.Free(r.groupMuted);
    allocator.Free(r.vuStates);
    allocator.Free(r.embeddedFaderStates);
    allocator.Free(r.groupChannelGroups);
    allocator.Free(r.vuFaderDSPs);
    allocator.Free(r.effects);
    allocator.Free(r.fromValues);
    allocator.Free(r.currentValues);
    allocator.Free(r.appliedValues);
    allocator.Free(r.changed);
    allocator.Free(r.blendValues);
    allocator.Free(r.exposedValues);
    allocator.Free(r.sideChainMemory);
    allocator.Free(runtime);
}

// Meant to be called regularly with the time passed in the unit used for the transition's
// duration. The sequence is fixed: transition, exposed overrides, change marks, application, and
// then the suspend decision.
void AudioMixerRuntime::Update(const AudioMixerConstant& constant, AudioMixerRuntime& r, float deltaTime,
                               FMOD::System* system, float suspendThreshold)
{
    // A duration of 0 or less ends the transition at once and avoids the division. With duration 2
    // and a step of 0.5, progress rises by 0.25 per call and stops at 1.
    if (r.duration <= 0.0f)
        r.progress = 1.0f;
    else
        r.progress = std::min(r.progress + deltaTime / r.duration, 1.0f);
    EvaluateTransition(constant, r);
    // Overrides come after the transition, which rewrites the current values on each call, and
    // before the comparison, so a changed override is noticed.
    for (uint32_t x = 0; x < constant.exposedParameterCount; ++x)
        if (r.exposedValues[x] != kMinusInfinity)
            r.currentValues[constant.exposedParameterIndices[x]] = r.exposedValues[x];
    // Compared with what was last sent, so a mixer at rest causes no parameter calls.
    for (uint32_t k = 0; k < r.parameterCount; ++k)
        r.changed[k] = r.appliedValues[k] == r.currentValues[k] ? 0 : 1;
    ApplyParameters(system, constant, r);

    FMOD::ChannelGroup* master = r.groupChannelGroups[0];
    if (master == nullptr)
        return;
    MixerFaderState& vu = r.vuStates[0];
    if (AnyChannelPlaying(master))
    {
        FMOD::DSP* head = nullptr;
        if (master->getDSPHead(&head) != FMOD::kResultOK || head == nullptr)
            return;
        bool active = false;
        // Refills one second of samples while something plays. At 48000 Hz and 1024 frames per
        // block, MixerFaderProcess needs 47 blocks to run it down, which leaves room for effect
        // tails.
        if (head->getActive(&active) == FMOD::kResultOK && active)
            vu.countdown.store(r.sampleRate, std::memory_order_relaxed);
        head->setActive(true);
    }
    else if ((vu.flags & kMixerFaderLevel) != 0 && suspendThreshold > LoadRelaxed(vu.level) &&
             vu.countdown.load(std::memory_order_relaxed) == 0)
    {
        // -1 fails both the test for 0 here and the test for a positive value in
        // MixerFaderProcess, so the suspension happens once and not on each update.
        vu.countdown.store(-1, std::memory_order_relaxed);
        FMOD::DSP* head = nullptr;
        if (master->getDSPHead(&head) == FMOD::kResultOK && head != nullptr)
            head->setActive(false);
    }
}

// Asking again for the current target changes just the duration and keeps the progress, so
// repeated calls do not restart a fade. After a weighted blend the index alone says nothing about
// the target, hence the second test. The index has to be valid; it is used unchecked later.
void AudioMixerRuntime::TransitionToSnapshot(AudioMixerRuntime& r, int32_t snapshotIndex, float duration)
{
    if (snapshotIndex != r.snapshotIndex || r.weighted)
    {
        // Starts from the values reached so far, so interrupting a running transition causes no
        // jump.
        std::memcpy(r.fromValues, r.currentValues, sizeof(float) * r.parameterCount);
        r.progress = 0.0f;
        r.weighted = false;
        r.snapshotIndex = snapshotIndex;
    }
    r.duration = duration;
}

// Mixes several snapshots into one target set. Weights 1 and 3 become 0.25 and 0.75, so values of
// -20 and 0 blend to -5. The blend works on stored values, decibels included, not on gains.
// Negative weights count as 0.
void AudioMixerRuntime::TransitionToSnapshots(const AudioMixerConstant& constant, AudioMixerRuntime& r,
                                              const int32_t* snapshotIndices, const float* weights, uint32_t count,
                                              float duration)
{
    std::fill(r.blendValues, r.blendValues + r.parameterCount, 0.0f);
    float sum = 0.0f;
    for (uint32_t j = 0; j < count; ++j)
        sum += std::max(weights[j], 0.0f);
    for (uint32_t j = 0; j < count; ++j)
    {
        const int32_t index = snapshotIndices[j];
        if (index < 0 || static_cast<uint32_t>(index) >= constant.snapshotCount)
            continue;
        // Weights that add up to 0 get the factor 0, which avoids dividing by zero.
        const float w = std::max(weights[j], 0.0f) * (sum > 0.0f ? 1.0f / sum : 0.0f);
        const float* values = constant.snapshots[index].values;
        for (uint32_t k = 0; k < r.parameterCount; ++k)
            r.blendValues[k] += values[k] * w;
    }
    std::memcpy(r.fromValues, r.currentValues, sizeof(float) * r.parameterCount);
    r.progress = 0.0f;
    r.weighted = true;
    r.duration = duration;
}

// Computes the current values from the fixed start values and the progress, not from the previous
// result, so rounding does not build up. Weighted blends are linear.
void AudioMixerRuntime::EvaluateTransition(const AudioMixerConstant& constant, AudioMixerRuntime& r)
{
    const uint32_t p = r.parameterCount;
    if (r.weighted)
    {
        for (uint32_t k = 0; k < p; ++k)
            r.currentValues[k] = r.fromValues[k] == r.blendValues[k]
                                     ? r.fromValues[k]
                                     : (r.blendValues[k] - r.fromValues[k]) * r.progress + r.fromValues[k];
        return;
    }
    const SnapshotConstant& target = constant.snapshots[r.snapshotIndex];
    for (uint32_t k = 0; k < p; ++k)
        r.currentValues[k] = MixerTransitionCurve(target.transitionType, r.fromValues[k], target.values[k], r.progress);
    // Overwrites the parameters that have a curve of their own. Each entry starts again from the
    // start value, so for a repeated index the last entry counts.
    for (uint32_t j = 0; j < target.transitionCount; ++j)
    {
        const uint32_t k = target.transitionIndices[j];
        r.currentValues[k] =
            MixerTransitionCurve(target.transitionTypes[j], r.fromValues[k], target.values[k], r.progress);
    }
}

// Sends the marked values to groups and units and then records them as applied. It relies on the
// change marks that Update has just written.
void AudioMixerRuntime::ApplyParameters(FMOD::System* system, const AudioMixerConstant& constant, AudioMixerRuntime& r)
{
    (void)system;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        const GroupConstant& group = constant.groups[g];
        FMOD::ChannelGroup* channelGroup = r.groupChannelGroups[g];
        if (channelGroup == nullptr)
            continue;
        if (r.changed[group.volumeIndex] != 0)
        {
            const float gain = MixerDecibelToGain(r.currentValues[group.volumeIndex]);
            // The gain goes to whichever fader holds the gain flag; Create leaves it either on the
            // VU fader or on the embedded one.
            for (MixerFaderState* fader : {&r.vuStates[g], &r.embeddedFaderStates[g]})
                if ((fader->flags & kMixerFaderGain) != 0)
                {
                    StoreRelaxed(fader->targetGain, gain);
                    MIXER_CHECK(channelGroup->setAudibilityFactor(gain));
                }
        }
        if (r.changed[group.pitchIndex] != 0)
            channelGroup->setPitch(r.currentValues[group.pitchIndex]);
    }
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectRecord& record = r.effects[e];
        if (record.dsp == nullptr)
            continue;
        if (effect.wetMixLevelIndex != kMixerNoIndex && r.changed[effect.wetMixLevelIndex] != 0)
        {
            const float w = MixerDecibelToGain(r.currentValues[effect.wetMixLevelIndex]);
            // MixerSendProcess and ApplyBypassRule read this value, so it is stored before the
            // rule runs below.
            StoreRelaxed(record.wetLevel, w);
            if (record.wetConnection != nullptr)
            {
                record.wetConnection->setMix(w);
                if (record.dryConnection != nullptr)
                {
                    // The previous effect's stored wet level scales the dry
                    // path when that effect has a dry path of its own.
                    float k = 1.0f;
                    if (effect.prevEffectIndex != kMixerNoIndex &&
                        r.effects[effect.prevEffectIndex].dryConnection != nullptr)
                        k = MixerDecibelToGain(LoadRelaxed(r.effects[effect.prevEffectIndex].wetLevel));
                    record.dryConnection->setMix((1.0f - w) * k);
                }
            }
            ApplyBypassRule(constant, effect, record);
        }
        // The position in the effect's list is the unit's own parameter number, while the entry is
        // the index into the mixer's flat value array.
        for (uint32_t k = 0; k < effect.parameterCount; ++k)
        {
            const uint32_t index = effect.parameterIndices[k];
            if (r.changed[index] == 0)
                continue;
            const FMOD::Result result = record.dsp->setParameter(static_cast<int32_t>(k), r.currentValues[index]);
            // A rejected float value is passed over without a message; other failures are
            // reported.
            if (result != FMOD::kResultOK && result != FMOD::kResultInvalidFloat)
                MIXER_CHECK(result);
        }
    }
    // Covers the whole array, so a value whose unit is missing or refused it is not sent again
    // until it changes.
    std::memcpy(r.appliedValues, r.currentValues, sizeof(float) * r.parameterCount);
}

// Only stores the override; the units hear of it at the next Update. The index is a position in
// the exposed arrays and has to be valid. Minus infinity would act like ClearExposedParameter.
void AudioMixerRuntime::SetExposedParameter(AudioMixerRuntime& r, int32_t exposedIndex, float value)
{
    r.exposedValues[exposedIndex] = value;
}

// The next Update falls back to the snapshot's value, at once and without a fade of its own.
void AudioMixerRuntime::ClearExposedParameter(AudioMixerRuntime& r, int32_t exposedIndex)
{
    r.exposedValues[exposedIndex] = kMinusInfinity;
}

void AudioMixerRuntime::ClearAllExposedParameters(const AudioMixerConstant& constant, AudioMixerRuntime& r)
{
    std::fill(r.exposedValues, r.exposedValues + constant.exposedParameterCount, kMinusInfinity);
}

// An override is returned as soon as it is set, even before an Update has applied it. Otherwise
// this is the value of the running transition.
float AudioMixerRuntime::GetExposedParameterValue(const AudioMixerConstant& constant, const AudioMixerRuntime& r,
                                                  int32_t exposedIndex)
{
    const float value = r.exposedValues[exposedIndex];
    if (value != kMinusInfinity)
        return value;
    return r.currentValues[constant.exposedParameterIndices[exposedIndex]];
}

// Gives the group into which a sound should be routed. For a muted group that is the silent mute
// group, and null means that the GUID is unknown.
FMOD::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const AudioMixerConstant& constant,
                                                            const AudioMixerRuntime& r, const GUID& guid)
{
    const int32_t index = AudioMixerConstant::FindGroupIndexByGUID(constant, guid);
    if (index < 0)
        return nullptr;
    return r.groupMuted[index] != 0 ? r.muteGroup : r.groupChannelGroups[index];
}

// Records the mute for later GetGroupChannelGroup calls and tells the group's kit and plug-in
// units through a flag in their state. Channels already playing in the group are not moved.
void AudioMixerRuntime::SetGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& r, uint32_t groupIndex,
                                      bool muted)
{
    r.groupMuted[groupIndex] = muted ? 1 : 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        if (effect.groupConstantIndex != groupIndex || effect.type < 0 || r.effects[e].dsp == nullptr)
            continue;
        void* userData = nullptr;
        if (r.effects[e].dsp->getUserData(&userData) != FMOD::kResultOK || userData == nullptr)
            continue;
        // The host refreshes the same word on the mixer thread: one atomic
        // operation each, so no bit is lost.
        std::atomic_ref<uint32_t> flags(static_cast<NativeEffectState*>(userData)->flags);
        if (muted)
            flags.fetch_or(kMixerEffectStateMuted, std::memory_order_relaxed);
        else
            flags.fetch_and(~kMixerEffectStateMuted, std::memory_order_relaxed);
    }
}

// ApplyParameters runs the rule only for effects whose wet level changed. This pass runs it for
// the others too, as needed after a change of the bypass flags in the constant.
void AudioMixerRuntime::UpdateBypassStates(const AudioMixerConstant& constant, AudioMixerRuntime& r)
{
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        if (r.effects[e].dsp != nullptr)
            ApplyBypassRule(constant, constant.effects[e], r.effects[e]);
}

// Wakes the master's head unit. If it is already active, the countdown is refilled, so the mixer
// stays awake for about another second of samples even when nothing plays.
void AudioMixerRuntime::Resume(AudioMixerRuntime& r)
{
    FMOD::ChannelGroup* master = r.groupChannelGroups[0];
    FMOD::DSP* head = nullptr;
    if (master == nullptr || master->getDSPHead(&head) != FMOD::kResultOK || head == nullptr)
        return;
    bool active = false;
    if (head->getActive(&active) == FMOD::kResultOK && active)
    {
        FMOD::System* system = nullptr;
        // Starts with the rate stored at creation, which serves as the fallback when the system
        // object cannot be reached.
        int32_t rate = r.sampleRate;
        FMOD::SampleFormat format{};
        int32_t channels = 0, maxInput = 0, resample = 0, bits = 0;
        if (head->getSystemObject(&system) == FMOD::kResultOK && system != nullptr)
            system->getSoftwareFormat(&rate, &format, &channels, &maxInput, &resample, &bits);
        r.vuStates[0].countdown.store(rate, std::memory_order_relaxed);
    }
    head->setActive(true);
}

// An FMOD channel group has one parent, so this takes the master away from the mute group and
// makes the mixer audible. A null output leaves the routing as it is.
void AudioMixerRuntime::ConnectToOutput(AudioMixerRuntime& r, FMOD::ChannelGroup* output)
{
    if (output != nullptr && r.groupChannelGroups[0] != nullptr)
        MIXER_CHECK(output->addGroup(r.groupChannelGroups[0]));
}

// Stops at the first playing channel. The group has to be non-null, as it is used without a test.
bool AudioMixerRuntime::AnyChannelPlaying(FMOD::ChannelGroup* group)
{
    // Depth first with a stack of its own, so a deep group tree stays off
    // the call stack; the kit's tree is acyclic (it refuses cyclic links).
    // Main thread only: the stack is kept, so an update allocates only when
    // a tree is deeper than any before.
    static std::vector<FMOD::ChannelGroup*> pending;
    pending.clear();
    pending.push_back(group);
    while (!pending.empty())
    {
        FMOD::ChannelGroup* at = pending.back();
        pending.pop_back();
        int32_t channels = 0;
        if (at->getNumChannels(&channels) == FMOD::kResultOK)
            for (int32_t i = 0; i < channels; ++i)
            {
                FMOD::Channel* channel = nullptr;
                bool playing = false;
                if (at->getChannel(i, &channel) == FMOD::kResultOK && channel != nullptr &&
                    channel->isPlaying(&playing) == FMOD::kResultOK && playing)
                    return true;
            }
        // A group whose subgroups cannot be counted adds none.
        int32_t groups = 0;
        if (at->getNumGroups(&groups) != FMOD::kResultOK)
            continue;
        // Pushed last first, so that subgroups are popped in their own order.
        for (int32_t i = groups; i-- > 0;)
        {
            FMOD::ChannelGroup* child = nullptr;
            if (at->getGroup(i, &child) == FMOD::kResultOK && child != nullptr)
                pending.push_back(child);
        }
    }
    return false;
}

// The macros of this file end with it.
#undef MIXER_CHECK
