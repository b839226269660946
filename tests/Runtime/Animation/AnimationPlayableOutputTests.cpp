/*
 * Checks how an animation output passes its source playable to the target it is bound to, using
 * recording receivers in place of real targets. An output knows its target by number, and the
 * resolver installed by the fixture turns that number into a receiver through a shared map.
 * Setting a source or target, or destroying the output, leads to add and remove calls whose counts
 * and resulting lists the tests compare. The last test reads the phases in which the output asks
 * for its two batch stages.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Support/EngineFixture.h"

namespace
{
// Stands in for the Animator: keeps the list of playables it plays.
class TestReceiver : public AnimationOutputTarget
{
public:
    // Counts every call but lists a source once, so a test can tell repeated calls from repeated
    // entries.
    void AddPlayable(Playable* source, int32_t) override
    {
        ++adds;
        for (Playable* p : playing)
            if (p == source)
                return;
        playing.push_back(source);
    }
    // Counts the call even if the source is not in the list, in which case the list stays as it
    // is.
    void RemovePlayable(Playable* source, int32_t) override
    {
        ++removes;
        std::erase(playing, source);
    }
    void OnPlayableChanged(Playable*, int32_t) override { ++changes; }
    int32_t GetUpdateMode() const override { return mode; }

    std::vector<Playable*> playing;
    int adds = 0, removes = 0, changes = 0;
    int32_t mode = 0;
};

// Holds plain pointers to members of the running fixture, so it is emptied in TearDown. Erasing an
// entry imitates a target that has been destroyed.
std::map<int32_t, TestReceiver*> s_Receivers;
// An unknown number gives null, which is how an output learns that it has no target. Number 0 is
// never entered.
AnimationOutputTarget* Resolve(int32_t id)
{
    auto found = s_Receivers.find(id);
    return found != s_Receivers.end() ? found->second : nullptr;
}

class AnimationOutput : public EngineFixture
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        m_Graph = std::make_unique<smtest::ScopedGraph>();
        SetAnimationOutputTargetResolver(Resolve);
        s_Receivers = {{2, &m_A}, {4, &m_B}};
    }
    void TearDown() override
    {
        // The graph goes first, while the resolver and the receivers still work, because an output
        // being released takes its source away from its target.
        m_Graph.reset();
        SetAnimationOutputTargetResolver(nullptr);
        s_Receivers.clear();
        StopObjectModel();
    }
    PlayableGraph& Graph() { return *m_Graph->Get(); }

    std::unique_ptr<smtest::ScopedGraph> m_Graph;
    TestReceiver m_A, m_B;
};
} // namespace

TEST_F(AnimationOutput, SettingTheSameSourceTwiceLeavesOneEntry)
{
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(Graph(), "AnimatorOuput");
    AnimationMixerPlayable* mixer = aptest::Add<AnimationMixerPlayable>(Graph());
    output->SetTarget(2);
    EXPECT_TRUE(output->SetSourcePlayable(mixer));
    // Setting a source first removes the old one, even if it is the same. The calls are add,
    // remove, add: two adds, one remove and a single entry.
    EXPECT_TRUE(output->SetSourcePlayable(mixer));
    EXPECT_EQ(m_A.playing, std::vector<Playable*>{mixer});
    EXPECT_EQ(m_A.adds, 2);
    EXPECT_EQ(m_A.removes, 1);
    EXPECT_EQ(output->GetOutputType(), uint32_t(kAnimationPlayableOutputType));
}

TEST_F(AnimationOutput, ChangingTheTargetMovesTheSourceAndADestroyedTargetIsAbsent)
{
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(Graph(), "out");
    AnimationMixerPlayable* mixer = aptest::Add<AnimationMixerPlayable>(Graph());
    output->SetSourcePlayable(mixer);
    // The source was set while there was no target, so binding one now has to hand it over.
    output->SetTarget(2);
    EXPECT_EQ(m_A.playing.size(), 1u);
    output->SetTarget(4);
    EXPECT_TRUE(m_A.playing.empty());
    EXPECT_EQ(m_B.playing, std::vector<Playable*>{mixer});

    // A source of another output type is refused after the old one left.
    Playable* plain = ORVEX_NEW(Playable, kMemDirector, 1u);
    Graph().AddPlayable(plain);
    EXPECT_FALSE(output->SetSourcePlayable(plain));
    EXPECT_TRUE(m_B.playing.empty());

    // The refused source left the output with none, so the mixer is set again to give the second
    // receiver something to lose.
    output->SetSourcePlayable(mixer);
    const int removes = m_B.removes;
    // The output still holds number 4, which no longer resolves. Leaving that target must
    // therefore look the number up again instead of using a remembered pointer.
    s_Receivers.erase(4);
    output->SetTarget(0);
    EXPECT_EQ(m_B.removes, removes) << "a destroyed target hears nothing";
    output->OnSourceChanged();
    EXPECT_EQ(m_B.changes, 0);
}

TEST_F(AnimationOutput, ReleaseRemovesTheSourceFromTheTarget)
{
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(Graph(), "out");
    AnimationMixerPlayable* mixer = aptest::Add<AnimationMixerPlayable>(Graph());
    output->SetTarget(2);
    output->SetSourcePlayable(mixer);
    // Destroying the output alone has to clear the receiver's list; nothing resets the source or
    // target beforehand.
    Graph().DestroyOutput(output);
    EXPECT_TRUE(m_A.playing.empty());
}

TEST_F(AnimationOutput, DeclaresTheAnimatorBatchStagesInThePhasesOfTheUpdateMode)
{
    struct Case
    {
        int32_t target;
        int32_t mode;
        int32_t stage1Phase;
        int32_t stage2Phase;
    };
    // Without a target the output runs in the frame's phases; animate
    // physics moves both stages to the fixed-step phases.
    const Case cases[] = {
        {0, 1, 3, 4},
        {2, 0, 3, 4},
        {2, 2, 3, 4},
        {2, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        // Number 2 resolves to this receiver, so its mode counts only in the cases with that
        // target. Mode 1 gives phases 0 and 1 in the last case, but 3 and 4 in the first, where
        // target 0 leaves nobody to ask.
        m_A.mode = c.mode;
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(Graph(), "out");
        output->SetTarget(c.target);
        dynamic_array<PlayablePhaseCallback> callbacks;
        output->GetPhaseCallbacks(callbacks);
        // Fatal on a wrong count, because the checks below index both entries.
        ASSERT_EQ(callbacks.size(), 2u) << c.mode;
        EXPECT_EQ(callbacks[0].callback, &AnimatorManager::Stage1) << c.mode;
        EXPECT_EQ(callbacks[0].phase, c.stage1Phase) << c.mode;
        EXPECT_EQ(callbacks[1].callback, &AnimatorManager::Stage2) << c.mode;
        EXPECT_EQ(callbacks[1].phase, c.stage2Phase) << c.mode;
        Graph().DestroyOutput(output);
    }
}
