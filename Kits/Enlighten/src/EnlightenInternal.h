#pragma once

// What the kit's source files share: record helpers, the output encoders and
// the statistics counters.

#include <cstddef>
#include <cstdint>

#include "Kits/Enlighten/include/EnlightenRecords.h"

namespace Enlighten
{
size_t InputLightingBufferBytes(int32_t pointCount);
// The point count of the input workspace's point block; false with a report
// (naming caller) when it does not parse.
bool ReadInputPoints(const InputWorkspace* workspace, int32_t* count, const char* caller);

uint32_t EncodeRgb9e5(const float rgb[3]);
// Red, green, blue and the multiplier byte, for the range kRgbmRange.
void EncodeRgbm(const float rgb[3], uint8_t out[4]);

enum KitCounter
{
    kCounterLightsHeld,
    kCounterSystemsRegistered,
    kCounterProbeSetsRegistered,
    kCounterSteps,
    kCounterSolves,
    kCounterProbeSetSolves,
    kCounterEnvironmentUpdates,
    kCounterEnvironmentRemovals,
    kCounterAlbedoInputs,
    kCounterCount
};
void AddKitCounter(KitCounter counter, int64_t amount);
void SetKitCounter(KitCounter counter, int64_t value);
void CountCommand(int kind);
void CountLightKind(int kind);
} // namespace Enlighten
