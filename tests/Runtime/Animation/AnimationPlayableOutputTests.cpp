#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Director/DirectorManager.h"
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
    void AddPlayable(Playable* source, int32_t) override
    {
        ++adds;
        for (Playable* p : playing)
            if (p == source)
                return;
        playing.push_back(source);
    }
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

std::map<int32_t, TestReceiver*> s_Receivers;
AnimationOutputTarget* Resolve(int32_t id)
{
    auto found = s_Receivers.find(id);
    return found != s_Receivers.end() ? found->second : nullptr;
}

std::vector<int32_t> s_StagePhases;
int32_t s_CurrentPhase = -1;
void Stage1(dynamic_array<PlayableOutput*>&)
{
    s_StagePhases.push_back(s_CurrentPhase * 10 + 1);
}
void Stage2(dynamic_array<PlayableOutput*>&)
{
    s_StagePhases.push_back(s_CurrentPhase * 10 + 2);
}

class AnimationOutput : public EngineFixture
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        m_Graph = std::make_unique<smtest::ScopedGraph>();
        SetAnimationOutputTargetResolver(Resolve);
        SetAnimatorStageHooks(AnimatorStageHooks{Stage1, Stage2});
        s_Receivers = {{2, &m_A}, {4, &m_B}};
        s_StagePhases.clear();
    }
    void TearDown() override
    {
        m_Graph.reset();
        SetAnimationOutputTargetResolver(nullptr);
        SetAnimatorStageHooks(AnimatorStageHooks());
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

    output->SetSourcePlayable(mixer);
    const int removes = m_B.removes;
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
    Graph().DestroyOutput(output);
    EXPECT_TRUE(m_A.playing.empty());
}

TEST_F(AnimationOutput, StageCallbacksRunInThePhasesOfTheUpdateMode)
{
    struct Case
    {
        int32_t target;
        int32_t mode;
        std::vector<int32_t> expected;
    };
    // Three fixed steps and one frame: phases 0 and 1 run three times.
    const Case cases[] = {
        {0, 0, {31, 42}},
        {2, 2, {31, 42}},
        {2, 1, {1, 12, 1, 12, 1, 12}},
    };
    for (const Case& c : cases)
    {
        smtest::ScopedGraph graph;
        m_A.mode = c.mode;
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph.Get(), "out");
        output->SetTarget(c.target);
        GetDirectorManager().QueueStart(graph.Get()->GetHandle());
        GetDirectorManager().BeginPhase();
        s_StagePhases.clear();
        for (int step = 0; step < 3; ++step)
            for (int32_t phase : {0, 1})
            {
                s_CurrentPhase = phase;
                GetDirectorManager().RunPhaseCallbacks(phase);
            }
        for (int32_t phase : {2, 3, 4, 5, 6})
        {
            s_CurrentPhase = phase;
            GetDirectorManager().RunPhaseCallbacks(phase);
        }
        EXPECT_EQ(s_StagePhases, c.expected) << c.mode;
        GetDirectorManager().QueueStop(graph.Get()->GetHandle());
    }
}
