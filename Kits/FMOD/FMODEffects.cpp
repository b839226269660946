// The kit's built-in effect units (System::createDSPByType): low-pass and
// high-pass biquads, an echo on a delay line, a soft-clipping distortion,
// a three-tap chorus and a small feedback-delay reverb. Each is an ordinary unit whose description (read,
// create, release, parameter callbacks, parameter table) is the kit's own;
// the state is made at creation from the system's output rate and touched
// only by the unit's callbacks (the read on the mixer, the parameter
// callbacks under the graph lock), so it needs no lock of its own.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/FMOD/FMODInternal.h"

namespace FMOD
{
namespace
{
constexpr int32_t kMaxEffectChannels = 16;
constexpr double kPi = 3.14159265358979323846;

int32_t RateOf(DSPState* state)
{
    return static_cast<UnitImpl*>(state->instance)->system->SampleRate();
}

float* AllocFloats(size_t count)
{
    float* block = static_cast<float*>(KitAlloc(static_cast<uint32_t>(count * sizeof(float)), kMemoryDSPBuffer));
    if (block != nullptr)
        std::memset(block, 0, count * sizeof(float));
    return block;
}

// An interleaved delay line of `capacity` frames; (re)made for another
// channel count or a larger capacity, then silent.
struct DelayLine
{
    uint32_t capacity = 0;
    float* frames = nullptr;
    uint32_t at = 0;
    int32_t channels = 0;
    ~DelayLine() { KitFree(frames, kMemoryDSPBuffer); }
    bool Ensure(uint32_t wanted, int32_t lineChannels)
    {
        if (frames != nullptr && channels == lineChannels && capacity >= wanted)
            return true;
        KitFree(frames, kMemoryDSPBuffer);
        capacity = wanted;
        frames = AllocFloats(size_t(capacity) * size_t(lineChannels));
        channels = lineChannels;
        at = 0;
        return frames != nullptr;
    }
    // `frame` below twice the capacity (a position behind the write point
    // plus the capacity): one subtraction wraps it.
    float& At(uint32_t frame, int32_t channel)
    {
        const uint32_t wrapped = frame >= capacity ? frame - capacity : frame;
        return frames[size_t(wrapped) * channels + channel];
    }
};

// One second-order section per channel (direct form I), with the RBJ
// coefficients of a low-pass or high-pass at the cutoff and resonance.
struct BiquadState : KitObject
{
    bool highPass = false;
    int32_t rate = 48000;
    float cutoff = 5000.0f;
    float resonance = 1.0f;
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1[kMaxEffectChannels] = {}, x2[kMaxEffectChannels] = {};
    double y1[kMaxEffectChannels] = {}, y2[kMaxEffectChannels] = {};

    void Compute()
    {
        // The cutoff stays below the Nyquist frequency of the output.
        const double nyquist = 0.5 * rate;
        const double frequency = std::fmin(static_cast<double>(cutoff), nyquist * 0.99);
        const double w0 = 2.0 * kPi * frequency / rate;
        // A resonance of 1 is the flat (Butterworth) response.
        const double q = static_cast<double>(resonance) * 0.70710678118654752;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double cosw = std::cos(w0);
        const double a0 = 1.0 + alpha;
        if (highPass)
        {
            b0 = (1.0 + cosw) / 2.0 / a0;
            b1 = -(1.0 + cosw) / a0;
        }
        else
        {
            b0 = (1.0 - cosw) / 2.0 / a0;
            b1 = (1.0 - cosw) / a0;
        }
        b2 = b0;
        a1 = -2.0 * cosw / a0;
        a2 = (1.0 - alpha) / a0;
    }
};

template<bool kHigh>
struct BiquadOf : BiquadState
{
    void Start(int32_t outputRate)
    {
        highPass = kHigh;
        rate = outputRate;
        Compute();
    }
};

// Makes the state of an effect for the system's output rate.
template<class T>
Result EffectCreate(DSPState* state)
{
    T* effect = new T();
    effect->Start(RateOf(state));
    state->pluginData = effect;
    return kResultOK;
}

template<class T>
Result EffectRelease(DSPState* state)
{
    delete static_cast<T*>(state->pluginData);
    state->pluginData = nullptr;
    return kResultOK;
}

Result BiquadRead(DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    BiquadState& f = *static_cast<BiquadState*>(state->pluginData);
    const int32_t channels = inChannels < kMaxEffectChannels ? inChannels : kMaxEffectChannels;
    for (int32_t c = 0; c < inChannels; ++c)
    {
        if (c >= channels)
        {
            for (uint32_t i = 0; i < length; ++i)
                out[i * inChannels + c] = in[i * inChannels + c];
            continue;
        }
        double x1 = f.x1[c], x2 = f.x2[c], y1 = f.y1[c], y2 = f.y2[c];
        for (uint32_t i = 0; i < length; ++i)
        {
            const double x = in[i * inChannels + c];
            const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i * inChannels + c] = static_cast<float>(y);
        }
        f.x1[c] = x1;
        f.x2[c] = x2;
        f.y1[c] = y1;
        f.y2[c] = y2;
    }
    return kResultOK;
}

Result BiquadSetParameter(DSPState* state, int32_t index, float value)
{
    BiquadState& f = *static_cast<BiquadState*>(state->pluginData);
    if (index == 0)
        f.cutoff = value;
    else
        f.resonance = value;
    f.Compute();
    return kResultOK;
}

// Echo: a delay line per channel of up to 5 s; the echo feeds back by the
// decay ratio, the output is dry x input + wet x delayed.
struct EchoState : KitObject
{
    void Start(int32_t outputRate) { rate = outputRate; }
    int32_t rate = 48000;
    DelayLine line;
    float delayMs = 500.0f;
    float decay = 0.5f;
    float dry = 1.0f;
    float wet = 1.0f;
};

Result EchoRead(DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    EchoState& e = *static_cast<EchoState*>(state->pluginData);
    const uint32_t delay = static_cast<uint32_t>(std::lround(e.delayMs * 0.001 * e.rate));
    const uint32_t needed = (delay > 0 ? delay : 1u);
    // Room for the longest delay, so a later change needs no new line.
    if (!e.line.Ensure(static_cast<uint32_t>(5.0 * e.rate) + 1, inChannels))
        return kResultMemory;
    DelayLine& line = e.line;
    for (uint32_t i = 0; i < length; ++i)
    {
        const uint32_t read = line.at + line.capacity - needed;
        for (int32_t c = 0; c < inChannels; ++c)
        {
            const float x = in[i * inChannels + c];
            const float delayed = line.At(read, c);
            line.At(line.at, c) = x + delayed * e.decay;
            out[i * inChannels + c] = e.dry * x + e.wet * delayed;
        }
        line.at = (line.at + 1) % line.capacity;
    }
    return kResultOK;
}

Result EchoSetParameter(DSPState* state, int32_t index, float value)
{
    EchoState& e = *static_cast<EchoState*>(state->pluginData);
    switch (index)
    {
    case 0:
        e.delayMs = value;
        break;
    case 1:
        e.decay = value;
        break;
    case 3:
        e.dry = value;
        break;
    case 4:
        e.wet = value;
        break;
    default:
        break;
    }
    return kResultOK;
}

// Distortion: the soft clipper (1 + k) x / (1 + k |x|), k = 2 l / (1 - l).
struct DistortionState : KitObject
{
    void Start(int32_t) {}
    float level = 0.5f;
};

Result DistortionRead(DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    const float level = std::fmin(static_cast<DistortionState*>(state->pluginData)->level, 0.9999f);
    const float k = 2.0f * level / (1.0f - level);
    const size_t count = size_t(length) * size_t(inChannels);
    for (size_t i = 0; i < count; ++i)
        out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
    return kResultOK;
}

Result DistortionSetParameter(DSPState* state, int32_t, float value)
{
    static_cast<DistortionState*>(state->pluginData)->level = value;
    return kResultOK;
}

// Chorus: three taps read from one delay line per channel at the delay
// modulated by a sine of the rate (the taps a quarter turn apart), each with
// its wet mix, plus the dry signal.
struct ChorusState : KitObject
{
    void Start(int32_t outputRate) { rate = outputRate; }
    int32_t rate = 48000;
    DelayLine line;
    double phase = 0.0;
    float mix[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float delayMs = 40.0f;
    float rateHz = 0.8f;
    float depth = 0.03f;
};

Result ChorusRead(DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    ChorusState& s = *static_cast<ChorusState*>(state->pluginData);
    // Twice the longest delay: the modulation swings up to the delay.
    if (!s.line.Ensure(static_cast<uint32_t>(0.2 * s.rate) + 4, inChannels))
        return kResultMemory;
    DelayLine& line = s.line;
    const double base = s.delayMs * 0.001 * s.rate;
    const double step = 2.0 * kPi * s.rateHz / s.rate;
    for (uint32_t i = 0; i < length; ++i)
    {
        for (int32_t c = 0; c < inChannels; ++c)
            line.At(line.at, c) = in[i * inChannels + c];
        // The three taps' read positions, shared by every channel.
        uint32_t whole[3];
        float frac[3];
        for (int32_t tap = 0; tap < 3; ++tap)
        {
            const double lfo = std::sin(s.phase + tap * 0.5 * kPi);
            const double delay = std::fmax(1.0, base * (1.0 + s.depth * lfo));
            const double position = static_cast<double>(line.at) - delay + line.capacity;
            whole[tap] = static_cast<uint32_t>(position);
            frac[tap] = static_cast<float>(position - whole[tap]);
        }
        for (int32_t c = 0; c < inChannels; ++c)
        {
            float sum = s.mix[0] * in[i * inChannels + c];
            for (int32_t tap = 0; tap < 3; ++tap)
            {
                const float a = line.At(whole[tap], c);
                const float b = line.At(whole[tap] + 1, c);
                sum += s.mix[tap + 1] * (a + (b - a) * frac[tap]);
            }
            out[i * inChannels + c] = sum;
        }
        line.at = (line.at + 1) % line.capacity;
        s.phase = std::fmod(s.phase + step, 2.0 * kPi);
    }
    return kResultOK;
}

Result ChorusSetParameter(DSPState* state, int32_t index, float value)
{
    ChorusState& s = *static_cast<ChorusState*>(state->pluginData);
    if (index >= 0 && index <= 3)
        s.mix[index] = value;
    else if (index == 4)
        s.delayMs = value;
    else if (index == 5)
        s.rateHz = value;
    else if (index == 6)
        s.depth = value;
    return kResultOK;
}

// The SFX reverb: the input's mono sum through a pre-delay, four parallel
// feedback combs with a one-pole damping in the loop (the feedback reaches
// -60 dB after the decay time, the high band decaying faster by the HF
// ratio), then two allpasses whose gain follows the diffusion; the wet
// level is room x reverb level (millibels), added to the dry input at the
// dry level.
constexpr int32_t kReverbCombs = 4;
constexpr double kCombSeconds[kReverbCombs] = {0.0297, 0.0371, 0.0411, 0.0437};
constexpr double kAllpassSeconds[2] = {0.005, 0.0017};

double GainOfMillibels(float millibels)
{
    return millibels <= -10000.0f ? 0.0 : std::pow(10.0, millibels / 2000.0);
}

struct ReverbState : KitObject
{
    void Start(int32_t outputRate)
    {
        rate = outputRate;
        predelay.Ensure(static_cast<uint32_t>(0.5 * rate) + 2, 1);
        for (int32_t i = 0; i < kReverbCombs; ++i)
            combs[i].Ensure(static_cast<uint32_t>(kCombSeconds[i] * 2.0 * rate) + 2, 1);
        for (int32_t i = 0; i < 2; ++i)
            allpasses[i].Ensure(static_cast<uint32_t>(kAllpassSeconds[i] * rate) + 2, 1);
        Compute();
    }
    void Compute()
    {
        // Denser rooms use longer combs.
        const double stretch = 0.5 + 0.5 * std::fmin(std::fmax(params[10], 0.0f), 100.0f) / 100.0;
        const double decay = std::fmax(params[3], 0.1f);
        for (int32_t i = 0; i < kReverbCombs; ++i)
        {
            combLength[i] = std::max<uint32_t>(1, static_cast<uint32_t>(kCombSeconds[i] * stretch * rate));
            const double seconds = static_cast<double>(combLength[i]) / rate;
            feedback[i] = std::pow(10.0, -3.0 * seconds / decay);
            const double highDecay = decay * std::fmin(std::fmax(params[4], 0.1f), 2.0f);
            const double highFeedback = std::pow(10.0, -3.0 * seconds / highDecay);
            // The damping pole: the high band keeps highFeedback / feedback.
            damping[i] = std::fmin(std::fmax(1.0 - highFeedback / feedback[i], 0.0), 0.95);
        }
        const double delaySeconds = std::fmax(params[8], 0.0f) + std::fmin(std::fmax(params[6], 0.0f), 0.3f);
        predelayFrames = std::min<uint32_t>(static_cast<uint32_t>(delaySeconds * rate), predelay.capacity - 1);
        allpassGain = 0.7 * std::fmin(std::fmax(params[9], 0.0f), 100.0f) / 100.0;
        dry = GainOfMillibels(params[0]);
        wet = GainOfMillibels(params[1]) * GainOfMillibels(std::fmin(params[7], 2000.0f)) * 0.25;
    }

    int32_t rate = 48000;
    float params[14] = {0, -10000, 0, 1, 0.5f, -10000, 0.02f, 0, 0.04f, 100, 100, 5000, 0, 250};
    DelayLine predelay;
    DelayLine combs[kReverbCombs];
    DelayLine allpasses[2];
    uint32_t combLength[kReverbCombs] = {};
    double feedback[kReverbCombs] = {};
    double damping[kReverbCombs] = {};
    double lowpass[kReverbCombs] = {};
    uint32_t predelayFrames = 0;
    double allpassGain = 0.7;
    double dry = 1.0;
    double wet = 0.0;
};

Result ReverbRead(DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    ReverbState& r = *static_cast<ReverbState*>(state->pluginData);
    for (uint32_t i = 0; i < length; ++i)
    {
        float sum = 0.0f;
        for (int32_t c = 0; c < inChannels; ++c)
            sum += in[i * inChannels + c];
        sum /= static_cast<float>(inChannels > 0 ? inChannels : 1);
        DelayLine& pre = r.predelay;
        pre.At(pre.at, 0) = sum;
        const float delayed = pre.At(pre.at + pre.capacity - r.predelayFrames, 0);
        pre.at = (pre.at + 1) % pre.capacity;
        double tail = 0.0;
        for (int32_t k = 0; k < kReverbCombs; ++k)
        {
            DelayLine& comb = r.combs[k];
            const double echoed = comb.At(comb.at + comb.capacity - r.combLength[k], 0);
            r.lowpass[k] = echoed + (r.lowpass[k] - echoed) * r.damping[k];
            comb.At(comb.at, 0) = static_cast<float>(delayed + r.lowpass[k] * r.feedback[k]);
            comb.at = (comb.at + 1) % comb.capacity;
            tail += echoed;
        }
        for (int32_t k = 0; k < 2; ++k)
        {
            DelayLine& allpass = r.allpasses[k];
            const uint32_t length = static_cast<uint32_t>(kAllpassSeconds[k] * r.rate);
            const double buffered = allpass.At(allpass.at + allpass.capacity - length, 0);
            const double input = tail + buffered * r.allpassGain;
            allpass.At(allpass.at, 0) = static_cast<float>(input);
            allpass.at = (allpass.at + 1) % allpass.capacity;
            tail = buffered - input * r.allpassGain;
        }
        const float wet = static_cast<float>(tail * r.wet);
        for (int32_t c = 0; c < inChannels; ++c)
            out[i * inChannels + c] = static_cast<float>(in[i * inChannels + c] * r.dry) + wet;
    }
    return kResultOK;
}

Result ReverbSetParameter(DSPState* state, int32_t index, float value)
{
    ReverbState& r = *static_cast<ReverbState*>(state->pluginData);
    if (index >= 0 && index < 14)
        r.params[index] = value;
    r.Compute();
    return kResultOK;
}

DSPParameterDesc Param(float min, float max, float value, const char* name)
{
    DSPParameterDesc desc = {};
    desc.min = min;
    desc.max = max;
    desc.defaultValue = value;
    std::strncpy(desc.name, name, sizeof(desc.name) - 1);
    return desc;
}

DSPDescription Describe(const char* name, DSPCreateCallback create, DSPReleaseCallback release, DSPReadCallback read,
                        DSPSetParamCallback setParameter, DSPParameterDesc* params, int32_t count)
{
    DSPDescription desc = {};
    std::strncpy(desc.name, name, sizeof(desc.name) - 1);
    desc.create = create;
    desc.release = release;
    desc.read = read;
    desc.setParameter = setParameter;
    desc.paramDesc = params;
    desc.numParameters = count;
    return desc;
}
} // namespace

const DSPDescription* BuiltinEffectDescription(DSPType type)
{
    static DSPParameterDesc lowPass[] = {Param(10, 22000, 5000, "Cutoff freq"), Param(1, 10, 1, "Resonance")};
    static DSPParameterDesc highPass[] = {Param(10, 22000, 5000, "Cutoff freq"), Param(1, 10, 1, "Resonance")};
    static DSPParameterDesc echo[] = {Param(10, 5000, 500, "Delay"), Param(0, 1, 0.5f, "Decay ratio"),
                                      Param(0, 16, 0, "Max channels"), Param(0, 1, 1, "Drymix"),
                                      Param(0, 1, 1, "Wetmix")};
    static DSPParameterDesc distortion[] = {Param(0, 1, 0.5f, "Level")};
    static DSPParameterDesc chorus[] = {Param(0, 1, 0.5f, "Dry mix"),       Param(0, 1, 0.5f, "Wet mix tap 1"),
                                        Param(0, 1, 0.5f, "Wet mix tap 2"), Param(0, 1, 0.5f, "Wet mix tap 3"),
                                        Param(0.1f, 100, 40, "Delay"),      Param(0, 20, 0.8f, "Rate"),
                                        Param(0, 1, 0.03f, "Depth")};
    static const DSPDescription kLowPass =
        Describe("Lowpass", &EffectCreate<BiquadOf<false>>, &EffectRelease<BiquadOf<false>>, &BiquadRead,
                 &BiquadSetParameter, lowPass, 2);
    static const DSPDescription kHighPass =
        Describe("Highpass", &EffectCreate<BiquadOf<true>>, &EffectRelease<BiquadOf<true>>, &BiquadRead,
                 &BiquadSetParameter, highPass, 2);
    static const DSPDescription kEcho =
        Describe("Echo", &EffectCreate<EchoState>, &EffectRelease<EchoState>, &EchoRead, &EchoSetParameter, echo, 5);
    static const DSPDescription kDistortion =
        Describe("Distortion", &EffectCreate<DistortionState>, &EffectRelease<DistortionState>, &DistortionRead,
                 &DistortionSetParameter, distortion, 1);
    static const DSPDescription kChorus = Describe("Chorus", &EffectCreate<ChorusState>, &EffectRelease<ChorusState>,
                                                   &ChorusRead, &ChorusSetParameter, chorus, 7);
    // Ranges wide enough for every value the engine keeps (its own clamps
    // are the narrower ones); the reflections delay is clamped inside.
    static DSPParameterDesc reverb[] = {Param(-10000, 0, 0, "Dry Level"),
                                        Param(-10000, 0, -10000, "Room"),
                                        Param(-10000, 0, 0, "Room HF"),
                                        Param(0.1f, 20, 1, "Decay Time"),
                                        Param(0.1f, 2, 0.5f, "Decay HF Ratio"),
                                        Param(-10000, 1000, -10000, "Reflections"),
                                        Param(-1e9f, 1e9f, 0.02f, "Reflect Delay"),
                                        Param(-10000, 2000, 0, "Reverb"),
                                        Param(0, 0.1f, 0.04f, "Reverb Delay"),
                                        Param(0, 100, 100, "Diffusion"),
                                        Param(0, 100, 100, "Density"),
                                        Param(20, 20000, 5000, "HF Reference"),
                                        Param(-10000, 0, 0, "Room LF"),
                                        Param(20, 10000, 250, "LF Reference")};
    static const DSPDescription kReverb =
        Describe("SFX Reverb", &EffectCreate<ReverbState>, &EffectRelease<ReverbState>, &ReverbRead,
                 &ReverbSetParameter, reverb, 14);
    switch (type)
    {
    case kDSPTypeSFXReverb:
        return &kReverb;
    case kDSPTypeLowPass:
        return &kLowPass;
    case kDSPTypeHighPass:
        return &kHighPass;
    case kDSPTypeEcho:
        return &kEcho;
    case kDSPTypeDistortion:
        return &kDistortion;
    case kDSPTypeChorus:
        return &kChorus;
    default:
        return nullptr;
    }
}
} // namespace FMOD
