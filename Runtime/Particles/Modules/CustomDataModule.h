#pragma once

// The custom-data module: fills the particles' two custom data groups
// (stream 0 the first, stream 1 the second; four floats each) with values
// over each particle's life: per stream nothing (mode 0), up to four curves
// (mode 1, `vectorComponentCount` of them, the others left as they are) or a
// colour from a MinMaxGradient (mode 2, as unclamped floats, for every
// particle of the system). Random choices are per particle for life and
// independent per stream and component (keys 0x73A7F7BB + 4 s + i for the
// curves, 0x73A7F7BA - s for the colours). The system creates the groups of
// the streams in use before the module pass.
//
// Stored as "CustomDataModule": "enabled" (aligned), then per stream s
// "mode<s>", "vectorComponentCount<s>" (int), "color<s>"
// ("MinMaxGradient"), "vector<s>_0" .. "vector<s>_3" ("MinMaxCurve"). After
// every read the component counts lie in 1..4; counts stored by scripts are
// bounded the same way where they are used.
//
// Threading: the update runs in the system's update job and writes only the
// custom data groups; settings change on the main thread after the job
// completed.

#include <cstdint>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;

enum CustomDataMode : int32_t
{
    kCustomDataDisabled = 0,
    kCustomDataVector = 1,
    kCustomDataColor = 2,
};

struct CustomDataModule : ParticleSystemModule
{
    static const char* GetTypeString() { return "CustomDataModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr int kStreams = 2;
    static constexpr int kComponents = 4;

    int32_t mode[kStreams] = {kCustomDataDisabled, kCustomDataDisabled};
    int32_t vectorComponentCount[kStreams] = {4, 4};
    MinMaxCurve vector[kStreams][kComponents];
    MinMaxGradient color[kStreams];

    CustomDataModule() { SetDefaults(); }
    void SetDefaults();
    void Reset() { SetDefaults(); }
    void CheckConsistency();
    // A stream's component count bounded to 1..4.
    int32_t GetUsableComponentCount(int stream) const;

    // Writes the streams in use for [first, end) (colours for every
    // particle).
    void Update(ParticleArrays& particles, uint32_t first, uint32_t end) const;

    static constexpr uint32_t kAnimatedPropertyCount = 24;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    float GetAnimatedProperty(uint32_t index) const;
    void SetAnimatedProperty(uint32_t index, float value);

private:
    float* AnimatedValue(uint32_t index);
};
