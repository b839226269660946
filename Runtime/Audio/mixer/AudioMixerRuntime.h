#pragma once

// The live form of one mixer: one kit channel group per mixer group linked
// as the mixer's tree (the master under the muted "MuteGroup" until it is
// connected to an output), one kit unit per effect in processing order, a
// fader unit per group that applies its volume, and wet/dry connections for
// effects with a wet level. Each update advances the snapshot transition,
// evaluates every parameter, lets exposed values override them and pushes
// only the values that changed into the kit. With suspension enabled the
// master's head unit is put to sleep while nothing plays and the level
// stays below the threshold.
//
// The five built-in effects ("EmbeddedFader", "VUFader", "Send", "Receive",
// "Duck Volume") are effect definitions of the native effect host; their
// process functions run on the kit's mixer thread.
//
// Threading: everything but the process functions runs on the main thread.
// The values both threads touch (a fader's target and current gain, level
// and countdown; an effect's wet and send level) are relaxed atomics, each
// read and written whole. Ownership: the runtime and all its arrays come
// from the mixer's label allocator; the constant is the mixer's.

#include <atomic>
#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/NativeEffectHost.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

enum MixerFaderFlags : uint32_t
{
    kMixerFaderGain = 1u << 0,
    kMixerFaderMeter = 1u << 1,
    kMixerFaderLevel = 1u << 2,
};

struct MixerFaderState
{
    std::atomic<float> targetGain;
    std::atomic<float> currentGain;
    float levelCoefficient;
    float meterConstants[2];
    std::atomic<float> level;
    uint32_t meterHoldLength;
    uint32_t flags;
    std::atomic<int32_t> countdown;
    // Written under the meter bit; nothing reads them.
    float meterData[8 * 2 + 2];
};

struct MixerEffectRecord
{
    FMOD::DSP* dsp;
    FMOD::DSPConnection* wetConnection;
    FMOD::DSPConnection* dryConnection;
    std::atomic<float> wetLevel;
    std::atomic<float> sendLevel;
    float* sideChainBuffer;
};

struct AudioMixerRuntime
{
    FMOD::ChannelGroup** groupChannelGroups;
    FMOD::DSP** vuFaderDSPs;
    MixerFaderState* embeddedFaderStates;
    MixerFaderState* vuStates;
    MixerEffectRecord* effects;
    uint32_t parameterCount;
    float* fromValues;
    float* currentValues;
    float* appliedValues;
    uint8_t* changed;
    float* exposedValues;
    float progress;
    float duration;
    float* blendValues;
    bool weighted;
    int32_t snapshotIndex;
    uint8_t* groupMuted;
    FMOD::ChannelGroup* muteGroup;
    float* sideChainMemory;
    const AudioMixerConstant* constant;
    // Sample rate and channels of the output at creation.
    int32_t sampleRate;

    static AudioMixerRuntime* Create(const AudioMixerConstant& constant, FMOD::System* system,
                                     MixerLabelAllocator& allocator, int32_t startSnapshot, bool suspensionEnabled);
    static void Destroy(AudioMixerRuntime* runtime, const AudioMixerConstant& constant, FMOD::System* system,
                        MixerLabelAllocator& allocator);
    static void Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime,
                       FMOD::System* system, float suspendThreshold);
    static void TransitionToSnapshot(AudioMixerRuntime& runtime, int32_t snapshotIndex, float duration);
    static void TransitionToSnapshots(const AudioMixerConstant& constant, AudioMixerRuntime& runtime,
                                      const int32_t* snapshotIndices, const float* weights, uint32_t count,
                                      float duration);
    static void EvaluateTransition(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
    static void ApplyParameters(FMOD::System* system, const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
    static void SetExposedParameter(AudioMixerRuntime& runtime, int32_t exposedIndex, float value);
    static void ClearExposedParameter(AudioMixerRuntime& runtime, int32_t exposedIndex);
    static void ClearAllExposedParameters(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
    static float GetExposedParameterValue(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime,
                                          int32_t exposedIndex);
    static FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant,
                                                    const AudioMixerRuntime& runtime, const GUID& guid);
    static void SetGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, uint32_t groupIndex,
                              bool muted);
    static void UpdateBypassStates(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
    static void Resume(AudioMixerRuntime& runtime);
    static void ConnectToOutput(AudioMixerRuntime& runtime, FMOD::ChannelGroup* output);
    static bool AnyChannelPlaying(FMOD::ChannelGroup* group);
};

// The fast power and the curves every decibel conversion, smoothing
// coefficient and transition goes through.
float FastLog2(float x);
float FastExp2(float y);
float FastPow(float x, float y);
float MixerDecibelToGain(float decibels);
float SmoothingCoefficient(float a, float b);
float SmoothStep(float a, float b, float t);
float MixerTransitionCurve(uint32_t type, float a, float b, float t);
void InitFaderState(MixerFaderState& state, float sampleRate);

// The built-in effects' process functions (the kit's mixer thread).
int32_t MixerFaderProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
                          int32_t outChannels);
int32_t MixerSendProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
                         int32_t outChannels);
int32_t MixerReceiveProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
                            int32_t outChannels);
int32_t DuckVolumeCreate(NativeEffectState* state);
int32_t DuckVolumeRelease(NativeEffectState* state);
int32_t DuckVolumeSetFloatParameter(NativeEffectState* state, int32_t index, float value);
int32_t DuckVolumeProcess(NativeEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
                          int32_t outChannels);
// Writes 10 log10 (envelope) and 20 log10 (last gain).
int32_t DuckVolumeGetMeters(NativeEffectState* state, float* meters);

// The duck's instance state: envelope (mean power), last gain, then its
// seven parameters in index order.
struct DuckVolumeState
{
    float envelope;
    float lastGain;
    float parameters[7];
    float padding[7];
};
static_assert(sizeof(DuckVolumeState) == 64, "the duck's state is 64 bytes");

enum DuckVolumeParameter : int32_t
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeupGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount,
};

// The definitions of the five built-in effects (the definition names are
// the texts above).
const NativeEffectDefinition& GetMixerSendDefinition();
const NativeEffectDefinition& GetMixerReceiveDefinition();
const NativeEffectDefinition& GetDuckVolumeDefinition();
const NativeEffectDefinition& GetEmbeddedFaderDefinition();
const NativeEffectDefinition& GetVUFaderDefinition();

// The plug-in definition a plug-in effect type names (the (type - 1000)-th
// plug-in name), among the manager's definitions; null when none.
const NativeEffectHandle* FindPluginEffectDefinition(const AudioMixerConstant& constant, int32_t type);
