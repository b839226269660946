#pragma once

// The mixer's read-only routing and automation description: its groups (the
// tree of kit channel groups, index 0 the master), its effects in processing
// order, its snapshots (a full parameter value set each, with transition
// curves), the name buffers and the exposed parameters. Every float
// parameter of the mixer is an index into one flat parameter array whose
// values come from the snapshots.
//
// In memory the constant is one header with plain pointers to its arrays,
// every block taken from the owning mixer's label allocator (newly
// allocated arrays are zeroed; group arrays start with parent -1, effect
// arrays with their first five words -1). Its stored form
// (AudioMixerConstantData) is the "AudioMixerConstant" field of the mixer;
// a read goes through the stored form and is then copied into the blob and
// validated, so every index the runtime follows lies inside its arrays.
//
// Threading: main thread. Ownership: the mixer owns its constant and frees
// it with the allocator it was made from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

// An object holding a memory label that allocates and frees under it; every
// block is zeroed and 4-byte aligned at least.
class MixerLabelAllocator
{
public:
    explicit MixerLabelAllocator(MemoryLabel label = kMemAudio) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment = 4);
    void Free(void* pointer);
    MemoryLabel GetLabel() const { return m_Label; }
    // Blocks handed out and not yet freed (leak checks).
    int32_t GetLiveBlockCount() const { return m_LiveBlocks; }

private:
    MemoryLabel m_Label;
    int32_t m_LiveBlocks = 0;
};

constexpr uint32_t kMixerNoIndex = 0xFFFFFFFFu;

// Effect kinds below 0 are the mixer's own.
enum MixerEffectType : int32_t
{
    kMixerEffectKitMixer = -1,
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectSend = -3,
    kMixerEffectReceive = -4,
    kMixerEffectDuckVolume = -5,
    kMixerEffectFirstPlugin = 1000,
};

struct GroupConstant
{
    int32_t parentConstantIndex;
    uint32_t volumeIndex;
    uint32_t pitchIndex;
    bool mute;
    bool solo;
    bool bypassEffects;
};

struct EffectConstant
{
    int32_t type;
    uint32_t groupConstantIndex;
    uint32_t sendTargetEffectIndex;
    uint32_t wetMixLevelIndex;
    uint32_t prevEffectIndex;
    bool bypass;
    uint32_t parameterCount;
    uint32_t* parameterIndices;
};

struct SnapshotConstant
{
    uint32_t nameHash;
    uint32_t valueCount;
    float* values;
    uint32_t transitionType;
    uint32_t transitionCount;
    uint32_t* transitionTypes;
    uint32_t* transitionIndices;
};

struct AudioMixerConstant
{
    uint32_t groupCount;
    GroupConstant* groups;
    GUID* groupGUIDs;
    uint32_t effectCount;
    EffectConstant* effects;
    GUID* effectGUIDs;
    uint32_t numSideChainBuffers;
    uint32_t snapshotCount;
    SnapshotConstant* snapshots;
    GUID* snapshotGUIDs;
    uint32_t groupNameByteCount;
    char* groupNames;
    uint32_t snapshotNameByteCount;
    char* snapshotNames;
    uint32_t pluginNameByteCount;
    char* pluginNames;
    uint32_t exposedParameterCount;
    uint32_t* exposedParameterNames;
    uint32_t* exposedParameterIndices;

    uint32_t GetParameterCount() const { return snapshotCount > 0 ? snapshots[0].valueCount : 0; }
    // The index-th zero-terminated entry of a name buffer; null when there
    // are fewer entries.
    const char* GetGroupName(uint32_t index) const;
    const char* GetPluginName(uint32_t index) const;

    static int32_t FindSnapshotIndexByName(const AudioMixerConstant& constant, const char* name);
    static int32_t FindExposedParameterIndex(const AudioMixerConstant& constant, const char* name);
    static int32_t FindGroupIndexByGUID(const AudioMixerConstant& constant, const GUID& guid);
    // Depth first from the master, children in group order; a group whose
    // full path ("/Master/Music") contains the sub-path adds its GUID.
    static void FindGroupGUIDsByPath(const AudioMixerConstant& constant, const char* subPath, std::vector<GUID>& out);
    static void Free(AudioMixerConstant* constant, MixerLabelAllocator& allocator);
    // An empty header (no arrays).
    static AudioMixerConstant* CreateEmpty(MixerLabelAllocator& allocator);
    // The first rule the constant breaks, or null when it is sound.
    static const char* Validate(const AudioMixerConstant& constant);
};

const char* GetMixerNameEntry(const char* buffer, uint32_t byteCount, uint32_t index);

// The stored form, field for field as the mixer's file carries it.
struct GroupConstantData
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parentConstantIndex, "parentConstantIndex");
        transfer.Transfer(volumeIndex, "volumeIndex");
        transfer.Transfer(pitchIndex, "pitchIndex");
        transfer.Transfer(mute, "mute");
        transfer.Transfer(solo, "solo");
        transfer.Transfer(bypassEffects, "bypassEffects");
        transfer.Align();
    }
};

struct EffectConstantData
{
    int32_t type = kMixerEffectKitMixer;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    dynamic_array<uint32_t> parameterIndices{kMemAudio};

    static const char* GetTypeString() { return "EffectConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(groupConstantIndex, "groupConstantIndex");
        transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
        transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
        transfer.Transfer(prevEffectIndex, "prevEffectIndex");
        transfer.Transfer(bypass, "bypass");
        transfer.Align();
        transfer.Transfer(parameterIndices, "parameterIndices");
    }
};

struct SnapshotConstantData
{
    uint32_t nameHash = 0;
    dynamic_array<float> values{kMemAudio};
    dynamic_array<uint32_t> transitionTypes{kMemAudio};
    dynamic_array<uint32_t> transitionIndices{kMemAudio};

    static const char* GetTypeString() { return "SnapshotConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(values, "values");
        transfer.Transfer(transitionTypes, "transitionTypes");
        transfer.Transfer(transitionIndices, "transitionIndices");
    }
};

struct AudioMixerConstantData
{
    dynamic_array<GroupConstantData> groups{kMemAudio};
    dynamic_array<GUID> groupGUIDs{kMemAudio};
    dynamic_array<EffectConstantData> effects{kMemAudio};
    dynamic_array<GUID> effectGUIDs{kMemAudio};
    uint32_t numSideChainBuffers = 0;
    dynamic_array<SnapshotConstantData> snapshots{kMemAudio};
    dynamic_array<GUID> snapshotGUIDs{kMemAudio};
    dynamic_array<char> groupNameBuffer{kMemAudio};
    dynamic_array<char> snapshotNameBuffer{kMemAudio};
    dynamic_array<char> pluginEffectNameBuffer{kMemAudio};
    dynamic_array<uint32_t> exposedParameterNames{kMemAudio};
    dynamic_array<uint32_t> exposedParameterIndices{kMemAudio};

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(groups, "groups");
        transfer.Transfer(groupGUIDs, "groupGUIDs");
        transfer.Transfer(effects, "effects");
        transfer.Transfer(effectGUIDs, "effectGUIDs");
        transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
        transfer.Transfer(snapshots, "snapshots");
        transfer.Transfer(snapshotGUIDs, "snapshotGUIDs");
        transfer.Transfer(groupNameBuffer, "groupNameBuffer");
        transfer.Align();
        transfer.Transfer(snapshotNameBuffer, "snapshotNameBuffer");
        transfer.Align();
        transfer.Transfer(pluginEffectNameBuffer, "pluginEffectNameBuffer");
        transfer.Align();
        transfer.Transfer(exposedParameterNames, "exposedParameterNames");
        transfer.Transfer(exposedParameterIndices, "exposedParameterIndices");
    }

    // Copies into a new blob of the allocator. Paired arrays of different
    // counts keep their own counts here; Validate refuses them.
    AudioMixerConstant* Build(MixerLabelAllocator& allocator) const;
    void Assign(const AudioMixerConstant& constant);
    // Whether the paired arrays of the stored form have equal counts.
    const char* CheckPairs() const;
};

// Transfers the constant through its stored form: readers build a new blob
// (null when the stored pairs do not match, with the rule in *failedRule),
// the other kinds transfer a copy of the blob (or an empty constant).
template<class TransferFunction>
void TransferMixerConstant(AudioMixerConstant*& constant, MixerLabelAllocator& allocator, TransferFunction& transfer,
                           const char** failedRule)
{
    AudioMixerConstantData data;
    if constexpr (!TransferFunction::IsReading())
    {
        if (constant != nullptr)
            data.Assign(*constant);
    }
    transfer.Transfer(data, "m_MixerConstant");
    if constexpr (TransferFunction::IsReading())
    {
        if (constant != nullptr)
            AudioMixerConstant::Free(constant, allocator);
        constant = nullptr;
        const char* rule = data.CheckPairs();
        if (rule == nullptr)
        {
            constant = data.Build(allocator);
            rule = AudioMixerConstant::Validate(*constant);
            // Invalid data builds no runtime: the mixer keeps no constant.
            if (rule != nullptr)
            {
                AudioMixerConstant::Free(constant, allocator);
                constant = nullptr;
            }
        }
        if (failedRule != nullptr)
            *failedRule = rule;
    }
}
