/*
 * Assembles mixer constant data in memory and gives tests a steady signal to measure through
 * channel groups. The builder's add calls return the indices that later calls take, so groups come
 * before the effects, exposed names and snapshot values that refer to them. Build then turns the
 * collected data into the constant. On the playback side, a custom DSP feeds a channel group and
 * RMS reads that group's level back.
 */
#pragma once

// Mixers for the mixer suites: a builder of the stored form (groups with a
// volume and a pitch parameter each, effects, snapshots that copy the
// first snapshot's values) and a generator unit that plays a constant.

#include <cmath>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Core/Utilities/Crc32.h"

namespace mixertest
{
inline GUID GroupGuid(uint32_t index)
{
    return GUID(0x6000 + index, 1, 2, 3);
}

struct MixerBuilder
{
    AudioMixerConstantData data;

    // Parameter reads snapshots[0] for its index, so one snapshot must exist before the first
    // group is added.
    MixerBuilder() { AddSnapshot("Snapshot"); }

    uint32_t Parameter(float value)
    {
        // Each snapshot gets the value, which keeps their arrays equal in length and one index
        // valid in all of them.
        for (SnapshotConstantData& snapshot : data.snapshots)
            snapshot.values.push_back(value);
        return static_cast<uint32_t>(data.snapshots[0].values.size() - 1);
    }
    void SetValue(uint32_t snapshot, uint32_t parameter, float value)
    {
        data.snapshots[snapshot].values[parameter] = value;
    }
    // The parent is stored unchecked, so a test can build an invalid tree, such as group 1 with
    // parent 1. Volume takes the first new index and pitch the next: with no other parameters,
    // group 0 gets 0 and 1, group 1 gets 2 and 3.
    uint32_t AddGroup(const char* name, int32_t parent, float volume = 0.0f)
    {
        GroupConstantData group;
        group.parentConstantIndex = parent;
        group.volumeIndex = Parameter(volume);
        group.pitchIndex = Parameter(1.0f);
        data.groups.push_back(group);
        data.groupGUIDs.push_back(GroupGuid(static_cast<uint32_t>(data.groups.size() - 1)));
        for (const char* c = name; *c != '\0'; ++c)
            data.groupNameBuffer.push_back(*c);
        // Names lie back to back in group order, each ended by its zero, as in "Master\0Music\0".
        data.groupNameBuffer.push_back('\0');
        return static_cast<uint32_t>(data.groups.size() - 1);
    }
    uint32_t AddEffect(int32_t type, uint32_t group, uint32_t wetIndex = kMixerNoIndex,
                       std::vector<uint32_t> parameters = {})
    {
        EffectConstantData effect;
        effect.type = type;
        effect.groupConstantIndex = group;
        effect.wetMixLevelIndex = wetIndex;
        for (uint32_t p : parameters)
            effect.parameterIndices.push_back(p);
        data.effects.push_back(effect);
        // The size is read after the push, so effect 0 gets 0x7001; snapshot GUIDs count from one
        // in the same way.
        data.effectGUIDs.push_back(GUID(0x7000 + static_cast<uint32_t>(data.effects.size()), 0, 0, 0));
        return static_cast<uint32_t>(data.effects.size() - 1);
    }
    uint32_t AddSnapshot(const char* name)
    {
        SnapshotConstantData snapshot;
        snapshot.nameHash = ComputeCRC32OfString(name);
        // A snapshot added late starts with a value for each existing parameter; SetValue can then
        // change it alone.
        if (!data.snapshots.empty())
            for (float v : data.snapshots[0].values)
                snapshot.values.push_back(v);
        data.snapshots.push_back(snapshot);
        data.snapshotGUIDs.push_back(GUID(0x8000 + static_cast<uint32_t>(data.snapshots.size()), 0, 0, 0));
        for (const char* c = name; *c != '\0'; ++c)
            data.snapshotNameBuffer.push_back(*c);
        data.snapshotNameBuffer.push_back('\0');
        return static_cast<uint32_t>(data.snapshots.size() - 1);
    }
    void Expose(const char* name, uint32_t parameter)
    {
        // Only the hash of the name is kept, paired by position with the parameter index.
        data.exposedParameterNames.push_back(ComputeCRC32OfString(name));
        data.exposedParameterIndices.push_back(parameter);
    }
    void AddPluginName(const char* name)
    {
        for (const char* c = name; *c != '\0'; ++c)
            data.pluginEffectNameBuffer.push_back(*c);
        data.pluginEffectNameBuffer.push_back('\0');
    }
    AudioMixerConstant* Build(MixerLabelAllocator& allocator) const { return data.Build(allocator); }
};

// A unit that writes `value` to every sample.
struct ConstantGenerator
{
    static FMOD::Result Read(FMOD::DSPState* state, float*, float* out, uint32_t length, int32_t, int32_t channels)
    {
        float value = 0.5f;
        // The user data is a pointer read again on each call, so the float must outlive its use by
        // the unit; without one, 0.5 plays.
        void* user = nullptr;
        state->instance->getUserData(&user);
        if (user != nullptr)
            value = *static_cast<float*>(user);
        for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
            out[i] = value;
        return FMOD::kResultOK;
    }
    // A generator channel playing into `group`.
    static FMOD::Channel* Play(FMOD::System* system, FMOD::ChannelGroup* group, FMOD::DSP** unit)
    {
        FMOD::DSPDescription description = {};
        description.read = &Read;
        system->createDSP(&description, unit);
        FMOD::Channel* channel = nullptr;
        system->playDSP(FMOD::kChannelFree, *unit, false, &channel);
        channel->setChannelGroup(group);
        return channel;
    }
};

// Measures channel 0 only, and frames must be above zero because it divides the sum. A constant
// 0.5 gives 0.5.
inline double RMS(FMOD::ChannelGroup* group, int32_t frames)
{
    std::vector<float> wave(static_cast<size_t>(frames));
    group->getWaveData(wave.data(), frames, 0);
    double sum = 0.0;
    for (float value : wave)
        sum += double(value) * value;
    return std::sqrt(sum / frames);
}
} // namespace mixertest
