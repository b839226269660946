// AudioMixer objects read from bytes, then built on the sound kit in step
// mode. The first byte picks the reader (bit 0: the converting reader led by
// the class's own type tree; bit 1: swapped byte order); the rest is the
// stored mixer with its constant. Whatever the data: either the read kept no
// constant and every later call answers "Mixer is not initialized", or the
// runtime builds, every kit group of it has one parent, a few updates with
// transitions and mixed blocks run, and the mixer written back reads again
// to the same writing.

#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
TypeTree* s_Tree = nullptr;

void StartAudio()
{
    FMODKitConfig config;
    config.mixMode = kFMODMixStep;
    FMODKitSetConfig(config);
    AudioManager* manager = static_cast<AudioManager*>(
        Object::Produce(&AudioManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kAudioManagerSlot, manager);
    manager->ApplySettings();
    FUZZ_CHECK(manager->GetFMODSystem() != nullptr);
}

void CheckBuilt(AudioMixer& mixer)
{
    const AudioMixerConstant* constant = mixer.GetConstant();
    if (constant == nullptr)
    {
        FUZZ_CHECK(!mixer.EnsureRuntime());
        FUZZ_CHECK(!mixer.SetFloat("Volume", 1.0f));
        return;
    }
    FUZZ_CHECK(AudioMixerConstant::Validate(*constant) == nullptr);
    FUZZ_CHECK(mixer.EnsureRuntime());
    const AudioMixerRuntime& runtime = *mixer.GetRuntime();
    for (uint32_t g = 0; g < constant->groupCount; ++g)
    {
        FMOD::ChannelGroup* parent = nullptr;
        FUZZ_CHECK(runtime.groupChannelGroups[g] != nullptr);
        FUZZ_CHECK(runtime.groupChannelGroups[g]->getParentGroup(&parent) == FMOD::kResultOK && parent != nullptr);
    }
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    const int32_t target = static_cast<int32_t>(constant->snapshotCount - 1);
    AudioMixerRuntime::TransitionToSnapshot(*mixer.GetRuntime(), target, 0.1f);
    mixer.Update(0.05f);
    FMODKitStep(system, 256);
    const int32_t indices[2] = {0, target};
    const float weights[2] = {0.5f, 2.0f};
    AudioMixerRuntime::TransitionToSnapshots(*constant, *mixer.GetRuntime(), indices, weights, 2, 0.0f);
    mixer.ResumeProcessing();
    mixer.Update(0.05f);
    FMODKitStep(system, 256);
    mixer.UnloadRuntime();
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), StartAudio(), s_Tree = fuzzobjects::MakeClassTypeTree<AudioMixer>()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    std::vector<uint8_t> native;
    {
        fuzzobjects::TypedObjectHolder<AudioMixer> first;
        fuzzobjects::ReadByMode(*first.object, *s_Tree, stored, mode);
        native = fuzzobjects::Write(*first.object);
        // A mixer builds only with a start snapshot it can name: the one
        // object of the read gets one.
        fuzzobjects::TypedObjectHolder<AudioMixerSnapshot> start;
        start.object->SetName("Start");
        first.object->m_StartSnapshot = start.object;
        CheckBuilt(*first.object);
    }
    fuzzobjects::TypedObjectHolder<AudioMixer> again;
    FUZZ_CHECK(fuzzobjects::Read(*again.object, native, false));
    FUZZ_CHECK(fuzzobjects::Write(*again.object) == native);
    return 0;
}

namespace
{
void AddGroup(AudioMixerConstantData& d, const char* name, int32_t parent)
{
    GroupConstantData group;
    group.parentConstantIndex = parent;
    group.volumeIndex = static_cast<uint32_t>(d.groups.size() * 2);
    group.pitchIndex = group.volumeIndex + 1;
    d.groups.push_back(group);
    d.groupGUIDs.push_back(GUID(0x100 + static_cast<uint32_t>(d.groups.size()), 1, 2, 3));
    for (const char* c = name; *c != '\0'; ++c)
        d.groupNameBuffer.push_back(*c);
    d.groupNameBuffer.push_back('\0');
}

void AddSnapshot(AudioMixerConstantData& d, const char* name, uint32_t parameters, float volume)
{
    SnapshotConstantData snapshot;
    snapshot.nameHash = ComputeCRC32OfString(name);
    for (uint32_t k = 0; k < parameters; ++k)
        snapshot.values.push_back(k % 2 == 0 ? volume : 1.0f);
    snapshot.transitionTypes.push_back(1);
    snapshot.transitionIndices.push_back(0);
    d.snapshots.push_back(snapshot);
    d.snapshotGUIDs.push_back(GUID(0x200 + static_cast<uint32_t>(d.snapshots.size()), 0, 0, 0));
    for (const char* c = name; *c != '\0'; ++c)
        d.snapshotNameBuffer.push_back(*c);
    d.snapshotNameBuffer.push_back('\0');
}

uint32_t AddEffect(AudioMixerConstantData& d, int32_t type, uint32_t group, uint32_t wet)
{
    EffectConstantData effect;
    effect.type = type;
    effect.groupConstantIndex = group;
    effect.wetMixLevelIndex = wet;
    d.effects.push_back(effect);
    d.effectGUIDs.push_back(GUID(0x300 + static_cast<uint32_t>(d.effects.size()), 0, 0, 0));
    return static_cast<uint32_t>(d.effects.size() - 1);
}

std::vector<uint8_t> WriteMixer(const AudioMixerConstantData& data, int32_t outputGroupID)
{
    fuzzobjects::TypedObjectHolder<AudioMixer> mixer;
    mixer.object->SetName("Seed");
    mixer.object->m_OutputGroup = PPtr<AudioMixerGroup>::FromInstanceID(outputGroupID);
    mixer.object->SetConstant(data.Build(mixer.object->GetAllocator()));
    return fuzzobjects::Write(*mixer.object);
}
} // namespace

// audio_mixer_constant: one group with one snapshot for each reader; a tree
// with a send, a receive, a duck, a fader and a kit effect with two
// snapshots; and a mixer whose output names a group of another mixer (the
// reference stays unresolved in a single-object read).
void SeedAudioMixerConstant(const std::filesystem::path& folder)
{
    const char* const target = "audio_mixer_constant";
    AudioMixerConstantData one;
    AddGroup(one, "Master", -1);
    AddSnapshot(one, "Snapshot", 2, 0.0f);
    {
        fuzzobjects::TypedObjectHolder<AudioMixer> mixer;
        mixer.object->SetName("One");
        mixer.object->SetConstant(one.Build(mixer.object->GetAllocator()));
        fuzzobjects::SeedEachReader(folder, target, "one-group", *mixer.object);
    }

    AudioMixerConstantData tree;
    AddGroup(tree, "Master", -1);
    AddGroup(tree, "Music", 0);
    AddGroup(tree, "Voice", 0);
    AddGroup(tree, "Stems", 1);
    const uint32_t parameters = 10;
    const uint32_t duck = AddEffect(tree, kMixerEffectDuckVolume, 1, kMixerNoIndex);
    const uint32_t receive = AddEffect(tree, kMixerEffectReceive, 3, kMixerNoIndex);
    const uint32_t send = AddEffect(tree, kMixerEffectSend, 2, 4);
    tree.effects[send].sendTargetEffectIndex = duck;
    const uint32_t second = AddEffect(tree, kMixerEffectSend, 2, 6);
    tree.effects[second].sendTargetEffectIndex = receive;
    tree.effects[second].prevEffectIndex = send;
    AddEffect(tree, kMixerEffectEmbeddedFader, 3, kMixerNoIndex);
    const uint32_t lowPass = AddEffect(tree, FMOD::kDSPTypeLowPass, 1, 8);
    tree.effects[lowPass].parameterIndices.push_back(9);
    tree.numSideChainBuffers = 2;
    AddSnapshot(tree, "Start", parameters, 0.0f);
    AddSnapshot(tree, "Quiet", parameters, -20.0f);
    tree.exposedParameterNames.push_back(ComputeCRC32OfString("Volume"));
    tree.exposedParameterIndices.push_back(0);
    FuzzSeed(folder, target, "sends-receive-duck", FuzzWith(0, WriteMixer(tree, 0)));
    FuzzSeed(folder, target, "sends-receive-duck-converting", FuzzWith(1, WriteMixer(tree, 0)));
    FuzzSeed(folder, target, "routed-into-another", FuzzWith(0, WriteMixer(one, 4242)));
}
FUZZ_SEEDS(SeedAudioMixerConstant)
