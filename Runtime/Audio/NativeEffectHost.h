#pragma once

// The native audio effect host: the records shared with the game's effect
// plug-ins (effect and parameter definitions, the per-instance effect state,
// the spatializer data), the process's host clock, and the kit DSP units the
// host makes from a definition. Each unit's callbacks are the host's
// trampolines, which refresh the unit's state from the host clock and call
// the plug-in's functions; a plug-in function answering anything but 0 makes
// the kit see result 80 (unsupported) for that call.
//
// The records are natural C structs of this (64-bit) machine: the size fields
// the host writes come from sizeof, and parameter arrays are stepped by the
// size the definition declares. The host announces API version 0x10300.
//
// Threading: records are built and released on the main thread; the
// trampolines run on the kit's mixer thread. The host clock's fields are
// relaxed atomics: the main thread writes the rate and flags once per frame,
// the master unit advances the tick on the mixer thread. The copies inside
// the plug-in-visible state are plain fields (their layout is the plug-ins').
//
// Ownership: a NativeEffectRecord is reference counted; every instance state
// holds one reference, so a record outlives its definition's removal from the
// manager's list while a unit made from it lives. A NativeEffectHandle owns
// one reference of the record it names.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Kits/FMOD/FMODApi.h"

constexpr uint32_t kNativeEffectHostAPIVersion = 0x10300;

enum NativeEffectDefinitionFlags : uint32_t
{
    kNativeEffectWantsSideChain = 1u << 0,
    kNativeEffectIsSpatializer = 1u << 1,
};

enum NativeEffectStateFlags : uint32_t
{
    kNativeEffectStateActive = 1u << 0,
    kNativeEffectStatePaused = 1u << 1,
    // Host-clock bits the state copies.
    kNativeEffectStateClockBits = kNativeEffectStateActive | kNativeEffectStatePaused,
    kNativeEffectStateSideChain = 1u << 3,
};

struct NativeEffectState;

typedef int32_t (*NativeEffectCallback)(NativeEffectState* state);
typedef int32_t (*NativeEffectProcessCallback)(NativeEffectState* state, float* input, float* output, uint32_t length,
                                               int32_t inChannels, int32_t outChannels);
typedef int32_t (*NativeEffectSetPositionCallback)(NativeEffectState* state, uint32_t position);
typedef int32_t (*NativeEffectSetFloatParameterCallback)(NativeEffectState* state, int32_t index, float value);
typedef int32_t (*NativeEffectGetFloatParameterCallback)(NativeEffectState* state, int32_t index, float* value,
                                                         char* valueText);
typedef int32_t (*NativeEffectDistanceAttenuationCallback)(NativeEffectState* state, float distance, float gain,
                                                           float* result);

extern "C"
{
    struct NativeEffectParameterDefinition
    {
        char name[16];
        char unit[16];
        const char* description;
        float min;
        float max;
        float defaultValue;
        // Not read by the host.
        float displayScale;
        float displayExponent;
    };

    struct NativeEffectDefinition
    {
        uint32_t structSize;
        uint32_t parameterStructSize;
        // Not read by the host.
        uint32_t apiVersion;
        uint32_t pluginVersion;
        uint32_t channels;
        uint32_t parameterCount;
        uint32_t flags;
        uint32_t reserved;
        char name[32];
        NativeEffectCallback create;
        NativeEffectCallback release;
        NativeEffectCallback reset;
        NativeEffectProcessCallback process;
        NativeEffectSetPositionCallback setPosition;
        NativeEffectParameterDefinition* parameters;
        NativeEffectSetFloatParameterCallback setFloatParameter;
        NativeEffectGetFloatParameterCallback getFloatParameter;
        void* unused[2];
    };

    struct NativeEffectSpatializerData
    {
        float listenerMatrix[16];
        float sourceMatrix[16];
        float spatialBlend;
        float reverbZoneMix;
        float spread;
        float stereoPan;
        NativeEffectDistanceAttenuationCallback distanceAttenuation;
    };

    struct NativeEffectState
    {
        // offsetof(NativeEffectState, hostReserved): the part the plug-ins see.
        uint32_t structSize;
        uint32_t sampleRate;
        uint64_t currentDSPTick;
        uint64_t previousDSPTick;
        float* sideChainBuffer;
        void* effectData;
        uint32_t flags;
        void* hostClock;
        NativeEffectSpatializerData* spatializerData;
        uint32_t dspBufferSize;
        uint32_t hostAPIVersion;
        uint32_t reserved[7];
        // The host's own fields (zero, then the record and the unit).
        uint32_t hostReserved[8];
        struct NativeEffectRecord* hostRecord;
        FMOD::DSP* dsp;
    };
}

// One per process, shared by every unit the host makes.
struct NativeEffectHostClock
{
    std::atomic<uint64_t> dspTick{0};
    // Bit 0 always set, bit 1 while the player is paused.
    std::atomic<uint32_t> flags{kNativeEffectStateActive};
    std::atomic<int32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferLength{0};
};
NativeEffectHostClock& GetNativeEffectHostClock();

// The host's record of one definition: the kit description whose callbacks
// are the trampolines, and private copies of the definition and its
// parameters (label "Audio").
struct NativeEffectRecord
{
    explicit NativeEffectRecord(const NativeEffectDefinition& definition);
    ~NativeEffectRecord();
    NativeEffectRecord(const NativeEffectRecord&) = delete;
    NativeEffectRecord& operator=(const NativeEffectRecord&) = delete;

    void Retain() { ++referenceCount; }
    // Destroys the record when the last reference goes.
    void Release();
    const char* GetName() const { return definition.name; }
    const NativeEffectParameterDefinition& GetParameter(uint32_t index) const;

    FMOD::DSPDescription description;
    NativeEffectDefinition definition;
    // definition.parameterCount entries of sizeof(NativeEffectParameterDefinition).
    NativeEffectParameterDefinition* parameters = nullptr;
    // The kit's parameter descriptions with their own description texts.
    FMOD::DSPParameterDesc* kitParameters = nullptr;
    char** descriptionTexts = nullptr;
    int32_t referenceCount = 1;
};

// An entry of the manager's definition list and the holder of one record
// reference: either a record or a kit DSP type (kDSPTypeNone when none).
struct NativeEffectHandle
{
    NativeEffectRecord* record = nullptr;
    bool present = false;
    FMOD::DSPType dspType = FMOD::kDSPTypeNone;

    NativeEffectHandle() = default;
    // Owns a new record of the definition.
    explicit NativeEffectHandle(const NativeEffectDefinition& definition);
    explicit NativeEffectHandle(FMOD::DSPType type) : dspType(type) {}

    // A unit of the definition with its own state (the creator's value at
    // effectData), or of the kit type; null on failure. spatializerData (may
    // be null) receives a spatializer's data. A side-chain buffer holds the
    // DSP buffer length x the larger of the unit's input and output channel
    // counts; a stale one is cleared for length x input channels.
    FMOD::DSP* CreateDSP(FMOD::System* system, void* userData, float* sideChainBuffer,
                         NativeEffectSpatializerData** spatializerData) const;
    // Drops the record reference.
    void Release();
};

// The kit DSP callbacks of every unit the host makes.
FMOD::Result NativeEffectCreate(FMOD::DSPState* state);
FMOD::Result NativeEffectRelease(FMOD::DSPState* state);
FMOD::Result NativeEffectReset(FMOD::DSPState* state);
FMOD::Result NativeEffectProcess(FMOD::DSPState* state, float* input, float* output, uint32_t length,
                                 int32_t inChannels, int32_t outChannels);
FMOD::Result NativeEffectSetPosition(FMOD::DSPState* state, uint32_t position);
FMOD::Result NativeEffectSetParameter(FMOD::DSPState* state, int32_t index, float value);
FMOD::Result NativeEffectGetParameter(FMOD::DSPState* state, int32_t index, float* value, char* valueText);

// Live instance states (test and leak checks).
int32_t GetLiveNativeEffectStateCount();
