// A peer's Animation state records fed to the legacy networking's sync
// interface. The first four bytes are the peer's state count (any value);
// the rest are 12-byte records, cut or padded with zeros to the three states
// the component has, in a buffer of exactly three. Whatever the count: the
// set reads at most the component's three records, sets the first
// clamped-count states to what they hold (enabled when byte 0 is not zero)
// and leaves the others as they were; an already enabled state keeps its
// enable time; the records read back within the same count are the ones
// set, and nothing past them is written.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/ObjectModel/Interfaces/AnimationNetworkSyncInterface.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
constexpr int32_t kStateCount = 3;
constexpr uint8_t kUntouched = 0xAB;

Animation* s_Animation = nullptr;

void MakeComponent()
{
    fuzzobjects::Initialize();
    FUZZ_CHECK(GetAnimationNetworkSyncInterface() != nullptr);
    s_Animation = static_cast<Animation*>(
        Object::Produce(&Animation::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    for (const char* name : {"A", "B", "C"})
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->SetName(name);
        clip->SetLegacy(true);
        FUZZ_CHECK(s_Animation->AddClip(*clip, CoreString(name)) != nullptr);
    }
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace

FUZZ_INITIALIZER(MakeComponent())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationNetworkSyncInterface& sync = *GetAnimationNetworkSyncInterface();
    Animation& animation = *s_Animation;
    FuzzInput input(data, size);
    const int32_t count = input.Take<int32_t>();
    std::vector<uint8_t> bytes = input.TakeRest();
    bytes.resize(kStateCount * sizeof(AnimationStateSyncRecord), 0);
    std::vector<AnimationStateSyncRecord> records(kStateCount);
    std::memcpy(records.data(), bytes.data(), bytes.size());

    FUZZ_CHECK(sync.GetStateCount(animation) == kStateCount);
    const std::vector<AnimationState*>& states = animation.GetStates();
    std::vector<bool> wasEnabled;
    std::vector<double> enableTimes;
    std::vector<float> weights;
    for (const AnimationState* state : states)
    {
        wasEnabled.push_back(state->IsEnabled());
        enableTimes.push_back(state->lastGlobalTime);
        weights.push_back(state->weight);
    }
    const int32_t expected = std::clamp(count, 0, kStateCount);
    FUZZ_CHECK(sync.SetStates(animation, records.data(), count) == expected);
    for (int32_t i = 0; i < kStateCount; ++i)
    {
        const AnimationState& state = *states[size_t(i)];
        if (i >= expected)
        {
            FUZZ_CHECK(state.IsEnabled() == wasEnabled[size_t(i)]);
            FUZZ_CHECK(SameBits(state.weight, weights[size_t(i)]));
            continue;
        }
        FUZZ_CHECK(state.IsEnabled() == (records[size_t(i)].enabled != 0));
        FUZZ_CHECK(SameBits(state.weight, records[size_t(i)].weight));
        if (wasEnabled[size_t(i)] && state.IsEnabled())
            FUZZ_CHECK(state.lastGlobalTime == enableTimes[size_t(i)]);
    }

    std::vector<AnimationStateSyncRecord> out(kStateCount);
    std::memset(out.data(), kUntouched, out.size() * sizeof(AnimationStateSyncRecord));
    FUZZ_CHECK(sync.GetStates(animation, out.data(), count) == expected);
    for (int32_t i = 0; i < kStateCount; ++i)
    {
        const AnimationStateSyncRecord& read = out[size_t(i)];
        FUZZ_CHECK(read.unused[0] == kUntouched && read.unused[1] == kUntouched && read.unused[2] == kUntouched);
        if (i >= expected)
        {
            FUZZ_CHECK(read.enabled == kUntouched);
            continue;
        }
        FUZZ_CHECK(read.enabled == (records[size_t(i)].enabled != 0 ? 1 : 0));
        FUZZ_CHECK(SameBits(read.weight, records[size_t(i)].weight));
        FUZZ_CHECK(SameBits(read.time, records[size_t(i)].time) || (read.time != read.time));
    }
    return 0;
}

// animation_network_sync: a count, then records: all three states set, a
// count past them, one state, a negative count, and no records at all.
void SeedAnimationNetworkSync(const std::filesystem::path& folder)
{
    const auto seed = [&](const char* name, int32_t count, const std::vector<AnimationStateSyncRecord>& records)
    {
        std::vector<uint8_t> bytes(sizeof(count) + records.size() * sizeof(AnimationStateSyncRecord));
        std::memcpy(bytes.data(), &count, sizeof(count));
        if (!records.empty())
            std::memcpy(bytes.data() + sizeof(count), records.data(),
                        records.size() * sizeof(AnimationStateSyncRecord));
        FuzzSeed(folder, "animation_network_sync", name, bytes);
    };
    const std::vector<AnimationStateSyncRecord> three = {
        {1, {0, 0, 0}, 1.0f, 0.5f}, {0, {0, 0, 0}, 0.25f, 2.0f}, {1, {0, 0, 0}, 0.75f, -1.0f}};
    seed("three", 3, three);
    seed("count-past-the-states", 1000, three);
    seed("one", 1, {three[0]});
    seed("negative-count", -7, three);
    seed("no-records", 2, {});
}
FUZZ_SEEDS(SeedAnimationNetworkSync)
