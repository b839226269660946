// The playable graph calls from a script (PlayableBindingsFixture.cs): a
// graph built, connected, evaluated and destroyed, then its stale handles;
// the refusals of a default graph, a playable of another graph, a null and a
// never-created playable, each with its exception and text.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// The fixture assembly is opened once and reused by later tests. If there is no engine image, null
// is kept instead and SetUp refuses to go on.
MonoImage* FixtureImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_PLAYABLE_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

// The tests drive the graph entirely from the script class Probe and compare the text it returns,
// one outcome after another with semicolons between them.
class PlayableBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(FixtureImage(), nullptr);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
        // The flag outlives the fixture object, so the three groups of calls are registered by the
        // first test only, although each test starts scripting anew.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            for (CoreInternalCallGroup group : {kCallsPlayableHandle, kCallsPlayableGraph, kCallsPlayableOutput})
                GetCoreInternalCallRegistrar(group)();
        }
    }
    void TearDown() override
    {
        // Destroyed playables are let go at a director phase, so one is run while the script
        // runtime and the object model are still there for them.
        GetDirectorManager().BeginPhase();
        CleanupScripting();
        StopObjectModel();
    }
    static std::string Probe(const char* method)
    {
        return MonoTestSupport::ProbeText(FixtureImage(), "OrvexPlayableFixture", "Probe", method, {});
    }
};
} // namespace

TEST_F(PlayableBindingsTest, AGraphFromAScriptPlaysAndItsHandlesDieWithIt)
{
    // The graph's handle dies at once; its playables go with the graph at
    // the next director phase.
    EXPECT_EQ(Probe("Lifecycle"), "True;2;1;1;0.5;0.25;True;False;1;True;True;False;True;"
                                  "InvalidOperationException: This PlayableGraph is invalid. It may have been deleted.;"
                                  "0.25");
    // The second probe asks about a root playable kept from the first, so the order matters: the
    // graph is destroyed in Lifecycle, this phase releases its playables, and only then is the old
    // handle expected to be refused.
    GetDirectorManager().BeginPhase();
    EXPECT_EQ(Probe("StaleRootAfterPhase"), "False;InvalidOperationException: The playable passed as an argument is "
                                            "invalid. It may have been deleted.");
}

TEST_F(PlayableBindingsTest, RefusalsRaiseTheirExceptionsOrAnswerFalse)
{
    // Only the playable of another graph is answered with False; the other three cases raise. The
    // two playable refusals differ in exception type and text, so they can't be merged into one
    // check.
    EXPECT_EQ(Probe("Refusals"),
              "InvalidOperationException: This PlayableGraph is invalid. To create a valid PlayableGraph, please use "
              "the CreateGraph method.;"
              "False;"
              "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.;"
              "ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please "
              "use the appropriate Create method");
}

TEST_F(PlayableBindingsTest, ScriptPlayablesHearTheCallbacksTheyOverride)
{
    // The text keeps the order in which the callbacks ran, so a callback that is missing, repeated
    // or moved fails the comparison.
    EXPECT_EQ(Probe("Callbacks"),
              "OnGraphStart;Playing;PrepareFrame 0.25 True;ProcessFrame 1 player data;OnGraphStop;OnDestroy;True;False");
}

TEST_F(PlayableBindingsTest, APlayablesTypeIsItsScriptClassElsePlayable)
{
    // The last outcome shows that asking an invalid playable for its type raises instead of
    // falling back to Playable.
    EXPECT_EQ(Probe("Types"), "OrvexEngine.Experimental.Director.Playable;Logger;Plain;Playable;"
                              "InvalidOperationException: The playable passed as an argument is invalid. It may "
                              "have been deleted.");
}
