// The mixer assets over the kit in step mode: the lazy runtime, routing
// into the manager's group or another mixer's group with the cycle refusal
// (set and loaded), mute and solo, exposed values by name, snapshots by
// name, the group search, unloading the mixers that depend on one, the
// stored form and a source routed into a mixer group.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "AudioMixerTestSupport.h"
#include "AudioTestSupport.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace mixertest;

namespace
{
constexpr char kCycleError[] = "creates curcular routing.";

class AudioMixerAssetTest : public audiotest::AudioFixture
{
protected:
    void TearDown() override
    {
        m_Made.Clear();
        AudioFixture::TearDown();
    }
    // A mixer with its group and snapshot objects: Master with Music (its
    // child Stems) and Effects; snapshots "Start" and "Quiet".
    AudioMixer& MakeMixer(const char* name, MixerBuilder* custom = nullptr)
    {
        MixerBuilder builder;
        if (custom == nullptr)
        {
            builder.AddGroup("Master", -1);
            builder.AddGroup("Music", 0);
            builder.AddGroup("Stems", 1);
            builder.AddGroup("Effects", 0);
            builder.Expose("MusicVolume", builder.data.groups[1].volumeIndex);
            builder.Expose("Silent", builder.Parameter(-INFINITY));
            builder.data.snapshotNameBuffer.clear();
            for (char c : std::string("Start", 6))
                builder.data.snapshotNameBuffer.push_back(c);
            builder.data.snapshots[0].nameHash = ComputeCRC32OfString("Start");
            builder.AddSnapshot("Quiet");
            builder.SetValue(1, builder.data.groups[1].volumeIndex, -20.0f);
            custom = &builder;
        }
        AudioMixer& mixer = m_Made.Make<AudioMixer>();
        mixer.SetName(name);
        const AudioMixerConstantData& data = custom->data;
        std::vector<AudioMixerGroup*> groups;
        for (uint32_t g = 0; g < data.groups.size(); ++g)
        {
            AudioMixerGroup& group = m_Made.Make<AudioMixerGroup>();
            group.m_AudioMixer = &mixer;
            group.m_GroupID = data.groupGUIDs[g];
            groups.push_back(&group);
            if (data.groups[g].parentConstantIndex >= 0)
                groups[data.groups[g].parentConstantIndex]->m_Children.push_back(&group);
        }
        mixer.m_MasterGroup = groups[0];
        for (const char* snapshotName : {"Start", "Quiet"})
        {
            AudioMixerSnapshot& snapshot = m_Made.Make<AudioMixerSnapshot>();
            snapshot.SetName(snapshotName);
            snapshot.m_AudioMixer = &mixer;
            mixer.m_Snapshots.push_back(&snapshot);
        }
        mixer.m_StartSnapshot = mixer.m_Snapshots[0];
        mixer.SetConstant(custom->Build(mixer.GetAllocator()));
        mixer.AwakeAfterLoad(0);
        m_Groups[&mixer] = groups;
        return mixer;
    }
    AudioMixerGroup* Group(AudioMixer& mixer, uint32_t index) { return m_Groups[&mixer][index]; }
    static FMOD::ChannelGroup* Parent(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    }
    static FMOD::ChannelGroup* Master(AudioMixer& mixer) { return mixer.GetRuntime()->groupChannelGroups[0]; }

    audiotest::MadeObjects m_Made;
    std::map<AudioMixer*, std::vector<AudioMixerGroup*>> m_Groups;
};

TEST_F(AudioMixerAssetTest, TheRuntimeIsBuiltOnFirstUseAndRoutedToTheManagersGroup)
{
    AudioManager& manager = StartManager();
    AudioMixer& mixer = MakeMixer("Main");
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
    ASSERT_TRUE(mixer.EnsureRuntime());
    EXPECT_EQ(Parent(Master(mixer)), manager.GetChannelGroup_FX_UseVolume());
    EXPECT_EQ(mixer.GetGroupChannelGroup(Group(mixer, 1)->m_GroupID), mixer.GetRuntime()->groupChannelGroups[1]);
    // A mixer that wakes after load joins the manager's list at the front.
    AudioMixer& second = MakeMixer("Second");
    EXPECT_EQ(manager.GetMixerList().begin()->GetOwner(), static_cast<AudioMixerMember*>(&second));
    mixer.AwakeAfterLoad(0);
    EXPECT_EQ(manager.GetMixerList().begin()->GetOwner(), static_cast<AudioMixerMember*>(&mixer));
    EXPECT_EQ(manager.GetMixerList().size(), 2u);
    // Update mode 1 follows the unscaled clock.
    EXPECT_FALSE(mixer.UsesUnscaledTime());
    mixer.m_UpdateMode = 1;
    EXPECT_TRUE(mixer.UsesUnscaledTime());
}

TEST_F(AudioMixerAssetTest, OutputsThatCloseACycleAreRefusedWhetherSetOrLoaded)
{
    AudioManager& manager = StartManager();
    AudioMixer& a = MakeMixer("A");
    AudioMixer& b = MakeMixer("B");
    ASSERT_TRUE(a.EnsureRuntime());
    ASSERT_TRUE(b.EnsureRuntime());
    LogCapture logs;
    a.SetOutputAudioMixerGroup(Group(a, 1));
    EXPECT_EQ(logs.Count("Cannot set Output Mixer for AudioMixer: A, creates curcular routing."), 1);
    EXPECT_TRUE(a.m_OutputGroup.IsNull());
    a.SetOutputAudioMixerGroup(Group(b, 3));
    EXPECT_EQ(Parent(Master(a)), b.GetRuntime()->groupChannelGroups[3]);
    b.SetOutputAudioMixerGroup(Group(a, 1));
    EXPECT_EQ(logs.Count(kCycleError), 2);
    EXPECT_TRUE(b.m_OutputGroup.IsNull());
    // The same output again changes nothing, not even the routing.
    manager.GetChannelGroup_NoFX_UseVolume()->addGroup(Master(a));
    a.SetOutputAudioMixerGroup(Group(b, 3));
    EXPECT_EQ(Parent(Master(a)), manager.GetChannelGroup_NoFX_UseVolume());
    // No group: the manager's group.
    a.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>());
    EXPECT_EQ(Parent(Master(a)), manager.GetChannelGroup_FX_UseVolume());

    // Loaded data routed A -> B -> A: refused on routing, with no endless walk.
    a.m_OutputGroup = Group(b, 1);
    b.m_OutputGroup = Group(a, 1);
    a.UnloadRuntime();
    EXPECT_EQ(b.GetConstant(), nullptr);
    AudioMixer& c = MakeMixer("C");
    AudioMixer& d = MakeMixer("D");
    c.m_OutputGroup = Group(d, 1);
    d.m_OutputGroup = Group(c, 1);
    ASSERT_TRUE(c.EnsureRuntime());
    EXPECT_GE(logs.Count(kCycleError), 3);
    c.ResumeProcessing();
    EXPECT_TRUE(AudioMixer::CreatesRoutingCycle(&c, Group(d, 1)));
    EXPECT_EQ(Parent(Master(c)), manager.GetChannelGroup_FX_UseVolume());
}

TEST_F(AudioMixerAssetTest, SoloKeepsTheSoloedSubtreeAndMuteSilencesOne)
{
    StartManager();
    MixerBuilder builder;
    builder.AddGroup("Master", -1);
    builder.AddGroup("Music", 0);
    builder.AddGroup("Stems", 1);
    builder.AddGroup("Effects", 0);
    builder.AddSnapshot("Quiet");
    builder.data.groups[1].solo = true;
    AudioMixer& mixer = MakeMixer("Solo", &builder);
    ASSERT_TRUE(mixer.EnsureRuntime());
    const uint8_t* muted = mixer.GetRuntime()->groupMuted;
    EXPECT_EQ(std::vector<int>(muted, muted + 4), (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(mixer.GetGroupChannelGroup(GroupGuid(3)), mixer.GetRuntime()->muteGroup);

    MixerBuilder master = builder;
    master.data.groups[1].solo = false;
    master.data.groups[0].solo = true;
    AudioMixer& soloMaster = MakeMixer("SoloMaster", &master);
    ASSERT_TRUE(soloMaster.EnsureRuntime());
    muted = soloMaster.GetRuntime()->groupMuted;
    EXPECT_EQ(std::vector<int>(muted, muted + 4), (std::vector<int>{0, 0, 0, 0}));

    MixerBuilder mute = builder;
    mute.data.groups[1].solo = false;
    mute.data.groups[1].mute = true;
    AudioMixer& muteMusic = MakeMixer("Mute", &mute);
    ASSERT_TRUE(muteMusic.EnsureRuntime());
    muted = muteMusic.GetRuntime()->groupMuted;
    EXPECT_EQ(std::vector<int>(muted, muted + 4), (std::vector<int>{0, 1, 1, 0}));
}

TEST_F(AudioMixerAssetTest, ExposedValuesAndSnapshotsGoByName)
{
    StartManager();
    AudioMixer& mixer = MakeMixer("Main");
    LogCapture logs;
    float value = 123.0f;
    EXPECT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(mixer.GetFloat("Nothing", &value));
    EXPECT_EQ(logs.Count("Exposed name does not exist: Nothing"), 1);
    EXPECT_FALSE(mixer.GetFloat("MusicVolume", nullptr));
    // An effective value of minus infinity answers false and leaves the slot.
    value = 7.0f;
    EXPECT_FALSE(mixer.GetFloat("Silent", &value));
    EXPECT_EQ(value, 7.0f);
    EXPECT_TRUE(mixer.SetFloat("MusicVolume", -INFINITY));
    mixer.Update(0.0f);
    // Minus infinity is unset: the current value answers, which was the
    // override of the last update.
    EXPECT_TRUE(mixer.SetFloat("MusicVolume", -10.0f));
    mixer.Update(0.0f);
    EXPECT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -10.0f);
    EXPECT_TRUE(mixer.ClearFloat("MusicVolume"));
    mixer.Update(0.0f);
    EXPECT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);

    // A snapshot transition by object.
    PPtr<AudioMixerSnapshot> quiet = mixer.FindSnapshot("Quiet");
    ASSERT_FALSE(quiet.IsNull());
    EXPECT_TRUE(mixer.FindSnapshot("quiet").IsNull());
    mixer.TransitionToSnapshot(quiet, 1.0f);
    mixer.Update(0.5f);
    const uint32_t volume = mixer.GetConstant()->groups[1].volumeIndex;
    EXPECT_FLOAT_EQ(mixer.GetRuntime()->currentValues[volume], -10.0f);
    // One unknown snapshot among known ones leaves the transition running.
    AudioMixerSnapshot& stranger = m_Made.Make<AudioMixerSnapshot>();
    stranger.SetName("Stranger");
    const PPtr<AudioMixerSnapshot> targets[2] = {mixer.m_Snapshots[0], &stranger};
    const float weights[2] = {1.0f, 1.0f};
    mixer.TransitionToSnapshots(targets, weights, 2, 1.0f);
    EXPECT_EQ(logs.Count("Snapshot name does not exist: Stranger"), 1);
    EXPECT_FALSE(mixer.GetRuntime()->weighted);
    mixer.Update(0.5f);
    EXPECT_FLOAT_EQ(mixer.GetRuntime()->currentValues[volume], -20.0f);
    mixer.ResetToStartSnapshot();
    mixer.Update(0.0f);
    EXPECT_FLOAT_EQ(mixer.GetRuntime()->currentValues[volume], 0.0f);
}

TEST_F(AudioMixerAssetTest, TheGroupSearchAnswersInPreOrderOfTheGroupObjects)
{
    StartManager();
    AudioMixer& mixer = MakeMixer("Main");
    dynamic_array<int32_t> found(kMemTempAlloc);
    mixer.FindMatchingGroups("", found);
    std::vector<int32_t> expected;
    for (uint32_t g : {0u, 1u, 2u, 3u})
        expected.push_back(Group(mixer, g)->GetInstanceID());
    EXPECT_EQ(std::vector<int32_t>(found.begin(), found.end()), expected);
    mixer.FindMatchingGroups("Music", found);
    EXPECT_EQ(found.size(), 2u);
    // Loaded children that lead back up are not walked again.
    Group(mixer, 2)->m_Children.push_back(Group(mixer, 0));
    Group(mixer, 2)->m_Children.push_back(Group(mixer, 2));
    mixer.FindMatchingGroups("", found);
    EXPECT_EQ(std::vector<int32_t>(found.begin(), found.end()), expected);
}

TEST_F(AudioMixerAssetTest, AKitTearDownKeepsTheConstantAndTheNextUseRebuilds)
{
    AudioManager& manager = StartManager();
    AudioMixer& mixer = MakeMixer("Main");
    ASSERT_TRUE(mixer.EnsureRuntime());
    manager.ReloadAfterDeviceChange();
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
    ASSERT_NE(mixer.GetConstant(), nullptr);
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_TRUE(mixer.SetFloat("MusicVolume", -3.0f));
    ASSERT_NE(mixer.GetRuntime(), nullptr);
    EXPECT_EQ(Parent(Master(mixer)), manager.GetChannelGroup_FX_UseVolume());
    // New groups and snapshots take identities of their own when asked.
    AudioMixerGroup& group = *Group(mixer, 1);
    const GUID before = group.m_GroupID;
    group.AwakeAfterLoad(0);
    EXPECT_EQ(group.m_GroupID, before);
    group.AwakeAfterLoad(4);
    EXPECT_NE(group.m_GroupID, before);
    EXPECT_TRUE(group.m_GroupID.IsValid());
}

TEST_F(AudioMixerAssetTest, WakingAMixerWakesTheMixersItPlaysInto)
{
    StartManager();
    AudioMixer& a = MakeMixer("A");
    AudioMixer& b = MakeMixer("B");
    b.SetOutputAudioMixerGroup(Group(a, 1));
    ASSERT_NE(a.GetRuntime(), nullptr);
    const auto active = [](AudioMixer& mixer)
    {
        FMOD::DSP* head = nullptr;
        Master(mixer)->getDSPHead(&head);
        bool on = false;
        head->getActive(&on);
        return on;
    };
    // Suspension is on by default: both sleep from their creation.
    EXPECT_FALSE(active(a));
    EXPECT_FALSE(active(b));
    b.ResumeProcessing();
    EXPECT_TRUE(active(a));
    EXPECT_TRUE(active(b));
}

TEST_F(AudioMixerAssetTest, DestroyingAMixerUnloadsTheMixersThatPlayIntoIt)
{
    StartManager();
    AudioMixer& a = MakeMixer("A");
    AudioMixer& b = MakeMixer("B");
    AudioMixer& c = MakeMixer("C");
    b.SetOutputAudioMixerGroup(Group(a, 1));
    c.SetOutputAudioMixerGroup(Group(b, 1));
    ASSERT_NE(b.GetRuntime(), nullptr);
    a.CleanupBeforeDestroy();
    EXPECT_EQ(b.GetConstant(), nullptr);
    EXPECT_EQ(c.GetConstant(), nullptr);
    LogCapture logs;
    EXPECT_FALSE(c.SetFloat("MusicVolume", 1.0f));
    EXPECT_EQ(logs.Count("Mixer is not initialized"), 1);
}

TEST_F(AudioMixerAssetTest, TheStoredFormReadsBackAndInvalidDataBuildsNoRuntime)
{
    StartManager();
    AudioMixer& mixer = MakeMixer("Main");
    mixer.m_SuspendThreshold = -60.0f;
    const std::vector<uint8_t> bytes = fuzzobjects::Write(mixer);
    AudioMixer& copy = m_Made.Make<AudioMixer>();
    ASSERT_TRUE(fuzzobjects::Read(copy, bytes, false));
    EXPECT_EQ(fuzzobjects::Write(copy), bytes);
    ASSERT_NE(copy.GetConstant(), nullptr);
    EXPECT_EQ(copy.GetConstant()->groupCount, 4u);
    EXPECT_STREQ(copy.GetConstant()->GetGroupName(2), "Stems");
    EXPECT_EQ(copy.m_SuspendThreshold, -60.0f);
    // The converting reader led by the class's own tree reads the same.
    TypeTree* tree = fuzzobjects::MakeClassTypeTree<AudioMixer>();
    AudioMixer& matched = m_Made.Make<AudioMixer>();
    ASSERT_TRUE(fuzzobjects::ReadMatching(matched, *tree, bytes));
    EXPECT_EQ(fuzzobjects::Write(matched), bytes);
    ORVEX_DELETE(tree, kMemTypeTree);

    // A constant handed over invalid is dropped.
    MixerBuilder bad;
    bad.AddGroup("Master", -1);
    bad.AddGroup("Loop", 1);
    AudioMixer& source = m_Made.Make<AudioMixer>();
    source.SetName("Broken");
    source.SetConstant(bad.Build(source.GetAllocator()));
    EXPECT_EQ(source.GetConstant(), nullptr);
    // Read with a group that is its own parent: one error naming the mixer,
    // its file and the rule, no runtime, "Mixer is not initialized" after.
    LogCapture logs;
    AudioMixer& broken = m_Made.Make<AudioMixer>();
    {
        // The stored mixer with group 1 made its own parent, as a file might hold it.
        std::vector<uint8_t> good = fuzzobjects::Write(mixer);
        // The parent index of group 1 sits right after group 0's record.
        const uint32_t needle[4] = {0xFFFFFFFFu, 0, 1, 0};
        auto at = std::search(good.begin(), good.end(), reinterpret_cast<const uint8_t*>(needle),
                              reinterpret_cast<const uint8_t*>(needle) + 16);
        ASSERT_NE(at, good.end());
        const size_t parentOfGroup1 = static_cast<size_t>(at - good.begin()) + 16;
        const int32_t self = 1;
        std::memcpy(good.data() + parentOfGroup1, &self, 4);
        ASSERT_TRUE(fuzzobjects::Read(broken, good, false));
    }
    EXPECT_EQ(broken.GetConstant(), nullptr);
    EXPECT_NE(broken.GetLoadFailure(), nullptr);
    EXPECT_EQ(logs.Count("holds invalid data: the group parents form a cycle"), 1);
    EXPECT_FALSE(broken.EnsureRuntime());
    EXPECT_FALSE(broken.SetFloat("MusicVolume", 0.0f));
    EXPECT_EQ(logs.Count("Mixer is not initialized"), 1);
}

TEST_F(AudioMixerAssetTest, ASourceRoutedIntoAGroupPlaysIntoItsChannelGroup)
{
    StartManager();
    AudioMixer& mixer = MakeMixer("Main");
    AudioSource& source = m_Made.Make<AudioSource>();
    source.m_OutputAudioMixerGroup = Group(mixer, 2);
    // The group's mixer builds its runtime on this first use.
    FMOD::ChannelGroup* output = source.GetOutputGroup();
    ASSERT_NE(mixer.GetRuntime(), nullptr);
    EXPECT_EQ(output, mixer.GetRuntime()->groupChannelGroups[2]);
    // A group that does not resolve falls back to the manager's group.
    source.m_OutputAudioMixerGroup = PPtr<AudioMixerGroup>::FromInstanceID(987654);
    EXPECT_EQ(source.GetOutputGroup(), GetAudioManager().GetChannelGroup_FX_UseVolume());
}
} // namespace
