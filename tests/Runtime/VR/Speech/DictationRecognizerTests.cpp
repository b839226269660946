#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/VR/Speech/DictationRecognizer.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"
#include "Runtime/VR/Speech/PhraseRecognizer.h"
#include "tests/Runtime/VR/Speech/StandInRuntime.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Entries stand in delivery order, so comparing the whole vector checks order and count as well as
// content.
std::vector<std::string> g_Heard;
ThreadId g_MainThread = 0;
// Sticky: one call from another thread keeps it true until the next SetUp, and TearDown reports
// it.
bool g_OffMainThread = false;

// The override lambdas capture nothing, so they can reach the test's state only through these
// globals. The recognizer is not recorded, which means an entry does not tell which recognizer it
// came from.
void Note(DictationRecognizer* recognizer, const std::string& entry)
{
    g_OffMainThread = g_OffMainThread || CurrentThreadId() != g_MainThread;
    (void)recognizer;
    g_Heard.push_back(entry);
}

// Narrows each UTF-16 unit to one char, which keeps the text intact only for ASCII. The phrases
// dictated in these cases stay within that range.
std::string Ascii(const char16_t* text, uint32_t length)
{
    std::string out;
    for (uint32_t i = 0; i < length; ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// Initialised by position, so the order must follow the fields of SpeechScriptOverrides. Each
// entry is flattened to a word plus its values, for example "result this is a test:2" or
// "completed 3", and the cases compare these strings literally.
const SpeechScriptOverrides kOverrides = {
    nullptr,
    nullptr,
    [](const char* message) { Note(nullptr, std::string("exception ") + message); },
    nullptr,
    [](DictationRecognizer* r, const char16_t* text, uint32_t length, int32_t confidence)
    { Note(r, "result " + Ascii(text, length) + ":" + std::to_string(confidence)); },
    [](DictationRecognizer* r, const char16_t* text, uint32_t length) { Note(r, "hypothesis " + Ascii(text, length)); },
    [](DictationRecognizer* r, int32_t cause) { Note(r, "completed " + std::to_string(cause)); },
    [](DictationRecognizer* r, const char* message, int32_t result)
    {
        // Eight hexadecimal digits and the terminator need 9 bytes, so 16 suffice. The cast to
        // unsigned gives %X the type it expects: a negative result such as 0x80045509 prints as
        // "80045509", and zero prints as "0".
        char code[16];
        std::snprintf(code, sizeof(code), "%X", static_cast<unsigned>(result));
        Note(r, std::string("error ") + message + " " + code);
    },
};

// Supplies a non-null handle for the script object. It is only the address of a static int, so
// code under test must not look inside it.
MonoObject* Script()
{
    static int object;
    return reinterpret_cast<MonoObject*>(&object);
}

// Creates the queue on first use and then returns the same one, so it outlives a single case.
// SetUp calls this once so that the queue exists before any recognizer can post to it.
PluginEventQueue* Queue()
{
    if (GetPluginEventQueue() == nullptr)
        CreatePluginEventQueue(kMemSpeech);
    return GetPluginEventQueue();
}

// The two literals join into one string. It is compared with the script's error event and with the
// start of the logged line.
constexpr const char kPrivacyText[] = "ERROR:  Dictation support is not enabled on this device (see 'Get to know me' "
                                      "in Settings > Privacy > Speech, inking, & typing)";

// Every case crosses the stand-in's kit thread and the main-thread
// dispatch: a threading suite.
class DictationRecognizerThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Recorded before the callbacks are installed, because Note compares every later call with
        // this id.
        g_MainThread = CurrentThreadId();
        g_OffMainThread = false;
        Queue();
        m_Controls = BindLayer(StandInFolder());
        ASSERT_NE(m_Controls.dictate, nullptr) << "the stand-in runtime is part of the build";
        SetSpeechScriptOverrides(&kOverrides);
        g_Heard.clear();
        // TearDown compares against this baseline, so strings that were already alive before the
        // case are not counted as leaks.
        m_StringsBefore = m_Controls.liveStrings();
    }
    // The order matters. Recognizers are destroyed first and the pump lets their pending work
    // finish, then the phrase system shuts down and is pumped as well. The overrides stay
    // installed until after the last pump so that a late callback is still seen by Note, and the
    // counts are read only when nothing is left to run.
    void TearDown() override
    {
        for (DictationRecognizer* recognizer : m_Made)
            recognizer->Destroy();
        m_Made.clear();
        Pump();
        GetPhraseRecognitionSystem().Shutdown();
        Pump();
        SetSpeechScriptOverrides(nullptr);
        EXPECT_TRUE(GetPhraseRecognitionSystem().GetDictationRecognizers().empty());
        EXPECT_FALSE(g_OffMainThread) << "script calls happen on the main thread";
        EXPECT_EQ(m_Controls.liveObjects(), 0u) << "every platform object and the sink were released";
        EXPECT_EQ(m_Controls.liveStrings(), m_StringsBefore) << "every posted string was deleted";
    }

    // One round lets the kit thread finish its work and then delivers what it posted. A delivery
    // can start the next queued step, which needs the kit thread again, so several rounds are run.
    // The number is a fixed bound, not a wait for idleness.
    void Pump()
    {
        for (int i = 0; i < 16; ++i)
        {
            m_Controls.drainKitThread();
            Queue()->Dispatch();
        }
    }
    // The swap empties the global list, so each call returns only what arrived since the previous
    // one.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        heard.swap(g_Heard);
        return heard;
    }
    // Reading also consumes the log: cases that begin with Make later see "Start;" without the
    // earlier "Append;Compile;". Calling it and ignoring the result therefore discards earlier
    // steps.
    std::string Log()
    {
        char text[4096];
        m_Controls.speechLog(text, sizeof(text));
        return text;
    }
    // Returns after the pump, so compilation has already finished or failed. A compile failure
    // still yields an object, because it is reported later through the error event and not through
    // the creation error. The log is discarded so that a case sees only its own steps.
    DictationRecognizer* Make(int32_t minimumConfidence = 1, int32_t topic = 2)
    {
        CoreString error;
        DictationRecognizer* made = CreateDictationRecognizer(Script(), minimumConfidence, topic, error);
        EXPECT_STREQ(error.c_str(), "");
        if (made != nullptr)
            m_Made.push_back(made);
        Pump();
        Log();
        return made;
    }
    // Must accompany a Destroy made by a case itself; otherwise TearDown would destroy the same
    // pointer a second time.
    void Forget(DictationRecognizer* recognizer)
    {
        for (size_t i = 0; i < m_Made.size(); ++i)
        {
            if (m_Made[i] == recognizer)
                m_Made.erase(m_Made.begin() + i);
        }
    }
    // Gives a recognizer whose start has completed, with the log and the heard entries emptied.
    // Whatever a case reads afterwards was caused by the case.
    DictationRecognizer* Running(int32_t minimumConfidence = 1)
    {
        DictationRecognizer* made = Make(minimumConfidence);
        made->Start();
        Pump();
        EXPECT_EQ(made->GetStatus(), kRecognitionRunning);
        Log();
        Heard();
        return made;
    }

    StandInControls m_Controls;
    // Recognizers that TearDown still has to destroy.
    std::vector<DictationRecognizer*> m_Made;
    uint64_t m_StringsBefore = 0;
};

// ---- creation

TEST_F(DictationRecognizerThreads, ConstructionFailuresGiveTheirTextsAndReleaseTheRecognizer)
{
    // A row either makes one named platform call fail with the given result, or selects a
    // recognizer mode under which creation reports no support. The text is the exact creation
    // error, including the result in hexadecimal where a call failed.
    struct Case
    {
        const char* injected;
        int32_t result;
        int32_t mode;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, 0, 1, "Speech recognition is not supported on this machine."},
        {nullptr, 0, 2, "Speech recognition is not supported on this machine."},
        {"RoActivateInstance", static_cast<int32_t>(0x8007000E), 0,
         "Failed to activate Windows.Media.SpeechRecognition.SpeechRecognizer (hr = 0x8007000E)"},
        {"Recognizer.ContinuousRecognitionSession", static_cast<int32_t>(0x80004005), 0,
         "Failed to get continuous recognition session from ISpeechRecognizer2 (hr = 0x80004005)"},
        {"Recognizer.add_HypothesisGenerated", static_cast<int32_t>(0x80070057), 0,
         "Failed to register ISpeechRecognizer2::HypothesisGenerated callback (hr = 0x80070057)"},
        {"Session.add_ResultGenerated", static_cast<int32_t>(0x80004005), 0,
         "Failed to register ISpeechContinuousRecognitionSession::ResultGenerated callback (hr = 0x80004005)"},
        {"Session.add_Completed", static_cast<int32_t>(0x80004005), 0,
         "Failed to register ISpeechContinuousRecognitionSession::Completed callback (hr = 0x80004005)"},
        {"RoGetActivationFactory", static_cast<int32_t>(0x80040154), 0,
         "Failed to get ISpeechRecognitionTopicConstraintFactory (hr = 0x80040154)"},
        {"TopicConstraint.Create", static_cast<int32_t>(0x80004005), 0,
         "Failed to create ISpeechRecognitionTopicConstraint (hr = 0x80004005)"},
        {"Recognizer.Constraints", static_cast<int32_t>(0x80004005), 0,
         "Failed to get speech recognition constraints (hr = 0x80004005)"},
        {"Constraints.Append", static_cast<int32_t>(0x80004005), 0,
         "Failed to append dictation topic constraint to ISpeechRecognizer::Constraints (hr = 0x80004005)"},
        {"Recognizer.Timeouts", static_cast<int32_t>(0x80004005), 0,
         "Failed to read ISpeechRecognizer::Timeouts (hr = 0x80004005)"},
    };
    // Answered (and kept) before the modes change: the construction's own
    // steps are what is checked.
    ASSERT_TRUE(IsSpeechRecognitionSupported());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Clears the previous row's failure and mode, so that only this row's fault is active.
        m_Controls.reset();
        m_Controls.setRecognizerMode(c.mode);
        if (c.injected != nullptr)
            m_Controls.inject(c.injected, c.result);
        CoreString error;
        EXPECT_EQ(CreateDictationRecognizer(Script(), 1, 2, error), nullptr);
        EXPECT_STREQ(error.c_str(), c.text);
        // The fault is lifted before pumping, so the release work left over from the failed
        // construction runs under normal conditions. After it no recognizer may be registered and
        // no platform object may be alive.
        m_Controls.reset();
        Pump();
        EXPECT_TRUE(GetPhraseRecognitionSystem().GetDictationRecognizers().empty());
        EXPECT_EQ(m_Controls.liveObjects(), 0u);
    }
    EXPECT_TRUE(Heard().empty());

    BindLayer(nullptr);
    CoreString error;
    EXPECT_EQ(CreateDictationRecognizer(Script(), 1, 2, error), nullptr);
    EXPECT_STREQ(error.c_str(), "Speech recognition is not supported on this machine.");
    m_Controls = BindLayer(StandInFolder());
}

TEST_F(DictationRecognizerThreads, ConstructionCompilesTheTopicAsGivenAndCountsTheSinksReference)
{
    CoreString error;
    // The script's topic value reaches the platform unchanged, even one
    // the platform has no name for.
    for (int32_t topic : {0, 2, 7})
    {
        // Created directly instead of through Make, since Make would pump before the compile step
        // could be observed and would also discard the log checked at the end.
        DictationRecognizer* made = CreateDictationRecognizer(Script(), 1, topic, error);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(m_Controls.lastTopicScenario(), topic);
        EXPECT_EQ(made->CountForTests(), 2u) << "the creator's and the sink's";
        EXPECT_EQ(made->GetStepInProgress(), &DictationRecognizer::CompileStep) << "compiling inside the constructor";
        Pump();
        EXPECT_TRUE(made->GetStepQueue().IsIdle());
        EXPECT_EQ(made->GetStatus(), kRecognitionStopped);
        // Never added to m_Made, so no Forget is needed.
        made->Destroy();
        Pump();
    }
    // Three topics give three pairs of steps. Destroying a recognizer that was never started adds
    // no "Stop;".
    EXPECT_EQ(Log(), "Append;Compile;Append;Compile;Append;Compile;");
}

// ---- start and stop

TEST_F(DictationRecognizerThreads, StartAndStopChangeTheStatusWhenTheirActionsComplete)
{
    DictationRecognizer* dictation = Make();
    // Holding the kit thread keeps the start action from completing, which makes the state between
    // the request and its completion visible.
    m_Controls.holdKitThread(1);
    dictation->Start();
    EXPECT_EQ(dictation->GetStatus(), kRecognitionStopped);
    m_Controls.holdKitThread(0);
    Pump();
    EXPECT_EQ(dictation->GetStatus(), kRecognitionRunning);
    {
        LogCapture logs;
        // Start on a running recognizer only warns. The log checked at the end holds a single
        // "Start;", which shows that this call did not reach the platform.
        dictation->Start();
        EXPECT_EQ(logs.Count("Warning: DictationRecognizer.Start() was called when DictationRecognizer was already "
                             "running."),
                  1);
    }
    m_Controls.holdKitThread(1);
    // The same holds in the other direction: the status stays Running until the stop action has
    // completed.
    dictation->Stop();
    EXPECT_EQ(dictation->GetStatus(), kRecognitionRunning);
    m_Controls.holdKitThread(0);
    Pump();
    EXPECT_EQ(dictation->GetStatus(), kRecognitionStopped);
    {
        LogCapture logs;
        dictation->Stop();
        EXPECT_EQ(logs.Count("Warning: DictationRecognizer.Stop() was called when DictationRecognizer was not running."),
                  1);
    }
    Pump();
    EXPECT_EQ(Log(), "Start;Stop;");
    EXPECT_TRUE(Heard().empty());
}

TEST_F(DictationRecognizerThreads, ASecondStartBeforeTheFirstCompletesQueuesASecondStartStep)
{
    DictationRecognizer* dictation = Make();
    m_Controls.holdKitThread(1);
    dictation->Start();
    // The status is still Stopped here, so the check for a running recognizer does not catch this
    // call and a second start step waits behind the first. Once the first completes, the second
    // runs and is refused.
    dictation->Start();
    EXPECT_EQ(dictation->GetStepInProgress(), &DictationRecognizer::StartStep);
    m_Controls.holdKitThread(0);
    Pump();
    // The platform refuses to start a started session: that action fails.
    EXPECT_EQ(Log(), "Start;");
    EXPECT_EQ(dictation->GetStatus(), kRecognitionFailed);
    EXPECT_TRUE(dictation->GetStepQueue().IsIdle());
}

TEST_F(DictationRecognizerThreads, StartRefusesWhilePhraseRecognitionOrAnotherDictationRuns)
{
    DictationRecognizer* first = Running();
    DictationRecognizer* second = Make();
    // The exception is raised inside Start itself, so no pump is needed before reading it.
    second->Start();
    EXPECT_EQ(Heard(), std::vector<std::string>({"exception Cannot start dictation recognition session while another "
                                                 "dictation recognition session is in progress!"}));
    // The first dictation has to end, or its own refusal could hide the one from the phrase system
    // tested next.
    first->Stop();
    Pump();

    // The phrase system's refusal comes first, whatever this recognizer's
    // status.
    CoreString error;
    const char16_t* keyword = u"hello";
    PhraseRecognizer* phrase = CreatePhraseRecognizerFromWideKeywords(Script(), &keyword, 1, 3, error);
    ASSERT_NE(phrase, nullptr);
    phrase->Start();
    Pump();
    ASSERT_EQ(GetPhraseRecognitionSystem().GetStatus(), kRecognitionRunning);
    Heard();
    // Failed and Stopped lead to different behaviour elsewhere in Start. Getting the same
    // exception for both shows that the phrase system is checked before the recognizer's own
    // status.
    second->SetStatusForTests(kRecognitionFailed);
    second->Start();
    second->SetStatusForTests(kRecognitionStopped);
    second->Start();
    EXPECT_EQ(Heard(), std::vector<std::string>(
                           2, "exception Cannot start dictation recognition session while PhraseRecognitionSystem is "
                              "running."));
    // The phrase system must be down before the last part, so that only the Failed status can keep
    // Start from acting.
    phrase->Destroy();
    Pump();
    GetPhraseRecognitionSystem().Shutdown();
    Pump();
    Log();

    // Failed: nothing reaches the platform.
    second->SetStatusForTests(kRecognitionFailed);
    second->Start();
    Pump();
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(Heard().empty());
}

TEST_F(DictationRecognizerThreads, AStartRefusedForPrivacyReachesTheErrorEventWithoutTheSystemText)
{
    DictationRecognizer* dictation = Make();
    // The injected failure hits the start request, so the step ends in an error event and not in a
    // running session.
    m_Controls.inject("Session.StartAsync", static_cast<int32_t>(kSpeechPrivacyPolicyNotAccepted));
    LogCapture logs;
    dictation->Start();
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({std::string("error ") + kPrivacyText + " 80045509"}));
    EXPECT_EQ(dictation->GetStatus(), kRecognitionFailed);
    // The log line carries the privacy text followed by a bracketed part with the system's
    // description, while the event above carries only the text and the code. Trailing newlines are
    // removed so that the closing bracket can be checked as the last character.
    ASSERT_EQ(logs.Get().size(), 1u);
    std::string logged = logs.Get()[0];
    while (!logged.empty() && logged.back() == '\n')
        logged.pop_back();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(logged.rfind(std::string(kPrivacyText) + " [Operation has failed with error 0x80045509", 0), 0u)
        << logged;
    EXPECT_EQ(logged.back(), ']');
    EXPECT_TRUE(dictation->GetStepQueue().IsIdle());

    // Any other failure has the general text.
    m_Controls.inject("Session.StartAsync", static_cast<int32_t>(0x80004005));
    // A Failed recognizer ignores Start, so the status is put back for the second attempt.
    dictation->SetStatusForTests(kRecognitionStopped);
    dictation->Start();
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>(
                           {"error ERROR:  StartAsync on the continuous recognition session failed unexpectedly! 80004005"}));
}

// ---- results and hypotheses

TEST_F(DictationRecognizerThreads, ResultsPassTheMinimumConfidenceAndHypothesesArriveInOrder)
{
    // Smaller numbers mean higher confidence, and a result is delivered when its confidence is not
    // above the minimum. With a minimum of 1, confidence 0 passes and confidence 2 is dropped;
    // equal values pass.
    struct Case
    {
        int32_t minimum;
        int32_t confidence;
        bool delivered;
    };
    const Case cases[] = {{2, 2, true}, {1, 2, false}, {0, 0, true}, {3, 3, true}, {1, 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.minimum) + " " + std::to_string(c.confidence));
        DictationRecognizer* dictation = Running(c.minimum);
        // The counts are taken as differences around one dictation. Two hypotheses and one result
        // make three strings, and a result dropped for low confidence must have its string deleted
        // as well.
        const uint64_t created = m_Controls.createdStrings();
        const uint64_t deleted = m_Controls.deletedStrings();
        // The semicolon separates hypotheses, so "this;this is" produces two events before the
        // result.
        m_Controls.dictate("this is a test", c.confidence, "this;this is");
        Pump();
        std::vector<std::string> expected = {"hypothesis this", "hypothesis this is"};
        if (c.delivered)
            expected.push_back("result this is a test:" + std::to_string(c.confidence));
        EXPECT_EQ(Heard(), expected);
        EXPECT_EQ(m_Controls.createdStrings() - created, 3u);
        EXPECT_EQ(m_Controls.deletedStrings() - deleted, 3u) << "each string deleted once after delivery";
        // A recognizer that kept running would make the next row's Start raise the other-dictation
        // exception.
        dictation->Destroy();
        Forget(dictation);
        Pump();
    }
}

TEST_F(DictationRecognizerThreads, StringsAreDeletedOnceWhenTheirOwnerWentAndOtherOwnersHearNothing)
{
    // A second registered recognizer is present so that an event wrongly passed on to a surviving
    // one would show up in the heard list.
    DictationRecognizer* other = Make();
    DictationRecognizer* dictation = Running(3);
    const uint64_t deleted = m_Controls.deletedStrings();
    // Confidence 0 passes a minimum of 3, so silence later on cannot be explained by the
    // confidence filter.
    m_Controls.dictate("gone", 0, "go");
    // Only the kit thread runs: both events are now in the queue, but neither has been dispatched.
    m_Controls.drainKitThread();
    // Posted; the owner goes before the dispatch.
    dictation->Destroy();
    Forget(dictation);
    Pump();
    EXPECT_TRUE(Heard().empty()) << "neither the destroyed owner nor the other recognizer";
    // One hypothesis and one result. Their strings must be freed although no callback received
    // them.
    EXPECT_EQ(m_Controls.deletedStrings() - deleted, 2u);
    EXPECT_EQ(other->GetStatus(), kRecognitionStopped);
}

TEST_F(DictationRecognizerThreads, SinkFailuresAreReportedAsErrors)
{
    // Each row fails one read inside an event handler. The last field tells whether a hypothesis
    // has to be sent for that handler to run.
    struct Case
    {
        const char* injected;
        const char* message;
        bool hypothesis;
    };
    const Case cases[] = {
        {"HypothesisGenerated.Hypothesis", "ERROR:  unexpected error retrieving hypothesis!", true},
        {"Hypothesis.Text", "ERROR:  unexpected error retrieving hypothesis text!", true},
        {"ResultGenerated.Result", "ERROR:  unexpected error retrieving dictation result!", false},
        {"Result.Text", "ERROR:  unexpected error retrieving dictation result!", false},
        {"Result.Confidence", "ERROR:  unexpected error retrieving dictation result!", false},
        {"Completed.Status", "ERROR:  unable to retrieve speech recognition status!", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.injected);
        DictationRecognizer* dictation = Running();
        m_Controls.inject(c.injected, static_cast<int32_t>(0x80004005));
        // The completion status is read only when a session ends, so this row ends the session
        // instead of dictating.
        if (std::string(c.injected) == "Completed.Status")
            m_Controls.endSession(0);
        else
            m_Controls.dictate("words", 0, c.hypothesis ? "wor" : nullptr);
        Pump();
        // The failure stays in force until it is set to 0, so it is removed before the next row.
        m_Controls.inject(c.injected, 0);
        std::vector<std::string> heard = Heard();
        ASSERT_FALSE(heard.empty());
        // Only the first event is compared; the case leaves open whether more follow.
        EXPECT_EQ(heard[0], std::string("error ") + c.message + " 80004005");
        EXPECT_EQ(dictation->GetStatus(), kRecognitionFailed);
        dictation->Destroy();
        Forget(dictation);
        Pump();
    }
}

// ---- completion

TEST_F(DictationRecognizerThreads, CompletionsSetTheStatusAndGiveTheirCauses)
{
    // Statuses 0, 5 and 7 leave the recognizer Stopped and the other rows leave it Failed. Codes
    // without a cause of their own, here 1, 6, 8 and -3, all map to cause 7.
    struct Case
    {
        int32_t status;
        RecognitionStatus after;
        int32_t cause;
    };
    const Case cases[] = {
        {0, kRecognitionStopped, 0}, {4, kRecognitionFailed, 1}, {5, kRecognitionStopped, 2},
        {7, kRecognitionStopped, 3}, {9, kRecognitionFailed, 5}, {10, kRecognitionFailed, 6},
        {1, kRecognitionFailed, 7},  {6, kRecognitionFailed, 7}, {8, kRecognitionFailed, 7},
        {-3, kRecognitionFailed, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(DictationCompletionCauseOfStatus(c.status), c.cause);
        EXPECT_EQ(DictationStatusAfterCompletion(c.status), c.after);
    }
    // Covers statuses -2 to 15: none of them may be turned into the pause limit cause.
    for (int32_t status = -2; status < 16; ++status)
        EXPECT_NE(DictationCompletionCauseOfStatus(status), kDictationPauseLimitExceeded);

    DictationRecognizer* dictation = Running();
    // Status 7 arrives while no step is in progress, and it must change only the status and raise
    // the event.
    m_Controls.endSession(7);
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"completed 3"}));
    EXPECT_EQ(dictation->GetStatus(), kRecognitionStopped);
    EXPECT_TRUE(dictation->GetStepQueue().IsIdle()) << "a completion does not advance the queue";

    // Failed stays Failed until a completion with 0, 5 or 7.
    dictation->Start();
    Pump();
    m_Controls.endSession(9);
    Pump();
    EXPECT_EQ(dictation->GetStatus(), kRecognitionFailed);
    // Another completion can be reported after the session has ended. Status 10 keeps the
    // recognizer Failed, while status 5 further down brings it back to Stopped.
    m_Controls.endSession(10);
    Pump();
    EXPECT_EQ(dictation->GetStatus(), kRecognitionFailed);
    m_Controls.endSession(5);
    Pump();
    EXPECT_EQ(dictation->GetStatus(), kRecognitionStopped);
    // The causes follow the order of the completions: status 9 gives 5, status 10 gives 6 and
    // status 5 gives 2.
    EXPECT_EQ(Heard(), std::vector<std::string>({"completed 5", "completed 6", "completed 2"}));
}

// ---- timeouts

TEST_F(DictationRecognizerThreads, TimeoutsAreWrittenAsCountsOf100NanosecondsAndReadBack)
{
    // One second is 10,000,000 units, so 1.5 becomes 15,000,000. Negative values and NaN become 0,
    // and 2.5e-8 is a quarter of a unit and truncates to 0. Values too large for the type are
    // clamped: 1e12 seconds would be 1e19 units, above INT64_MAX. The 4096 second row needs more
    // than 32 bits.
    struct Case
    {
        float seconds;
        int64_t units;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.5f, 15000000},  {0.0f, 0},         {-2.0f, 0},          {nan, 0},
        {-infinity, 0},    {infinity, INT64_MAX}, {1e30f, INT64_MAX}, {2.5e-8f, 0},
        {1e-7f, 1},        {1e12f, INT64_MAX},  {4096.0f, 40960000000ll},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        // The reference: the product in double precision, truncated.
        EXPECT_EQ(DictationSecondsToTimeout(c.seconds), c.units);
    }
    EXPECT_EQ(DictationTimeoutToSeconds(15000000), 1.5f);

    DictationRecognizer* dictation = Make();
    EXPECT_EQ(dictation->GetAutoSilenceTimeoutSeconds(), 2.0f) << "the platform's default until a script writes one";
    EXPECT_EQ(dictation->GetInitialSilenceTimeoutSeconds(), 5.0f);
    // 1.5 and 0.25 are exact in binary and give whole numbers of units, so they can be compared
    // for equality after the round trip.
    dictation->SetAutoSilenceTimeoutSeconds(1.5f);
    dictation->SetInitialSilenceTimeoutSeconds(0.25f);
    EXPECT_EQ(dictation->GetAutoSilenceTimeoutSeconds(), 1.5f);
    EXPECT_EQ(dictation->GetInitialSilenceTimeoutSeconds(), 0.25f);

    // The two flags select the accessor to call: read chooses getter or setter, and autoStop
    // chooses which of the two timeouts.
    struct Failure
    {
        const char* injected;
        const char* message;
        bool read;
        bool autoStop;
    };
    const Failure failures[] = {
        {"Session.get_AutoStopSilenceTimeout",
         "WARNING:  unable to read auto stop silence timeout from continuous recognition session!", true, true},
        {"Session.put_AutoStopSilenceTimeout",
         "WARNING:  unable to write auto stop silence timeout to continuous recognition session!", false, true},
        {"Timeouts.get_InitialSilenceTimeout", "WARNING:  unable to read initial silence timeout!", true, false},
        {"Timeouts.put_InitialSilenceTimeout", "WARNING:  unable to write initial silence timeout!", false, false},
    };
    for (const Failure& f : failures)
    {
        SCOPED_TRACE(f.injected);
        // Every failure leaves the recognizer Failed, and in that state the getters return 0
        // without an error. Without this reset, the later rows would not reach the injected call.
        dictation->SetStatusForTests(kRecognitionStopped);
        m_Controls.inject(f.injected, static_cast<int32_t>(0x80004005));
        if (f.read)
            EXPECT_EQ(f.autoStop ? dictation->GetAutoSilenceTimeoutSeconds() : dictation->GetInitialSilenceTimeoutSeconds(),
                      0.0f);
        else if (f.autoStop)
            dictation->SetAutoSilenceTimeoutSeconds(3.0f);
        else
            dictation->SetInitialSilenceTimeoutSeconds(3.0f);
        m_Controls.inject(f.injected, 0);
        Pump();
        EXPECT_EQ(Heard(), std::vector<std::string>({std::string("error ") + f.message + " 80004005"}));
    }
    EXPECT_EQ(dictation->GetStatus(), kRecognitionFailed);
    // The value returned is 0 because of the status, not because the stored timeout was lost. Once
    // the status is Stopped again, the platform's 1.5 is visible.
    EXPECT_EQ(dictation->GetAutoSilenceTimeoutSeconds(), 0.0f);
    dictation->SetStatusForTests(kRecognitionStopped);
    EXPECT_EQ(dictation->GetAutoSilenceTimeoutSeconds(), 1.5f) << "the failed writes changed nothing";
    EXPECT_EQ(dictation->GetInitialSilenceTimeoutSeconds(), 0.25f);
}

// ---- teardown

TEST_F(DictationRecognizerThreads, AFailedCompilationLeavesARecognizerThatDoesNothing)
{
    // Set before creation, because compilation completes during the pump inside Make.
    m_Controls.inject("Compile.End", static_cast<int32_t>(0x80004005));
    DictationRecognizer* dictation = Make();
    m_Controls.inject("Compile.End", 0);
    // The event ends in 0: the injected result is not passed on for this failure.
    EXPECT_EQ(Heard(), std::vector<std::string>({"error ERROR:  DictationRecognizer failed compilation step.  "
                                                 "Re-create the object and try again. 0"}));
    EXPECT_EQ(dictation->GetStatus(), kRecognitionFailed);
    // The compile step stays in progress for good, so the queue never advances and no later step
    // can run.
    EXPECT_EQ(dictation->GetStepInProgress(), &DictationRecognizer::CompileStep);
    Log();
    dictation->Start();
    dictation->SetAutoSilenceTimeoutSeconds(9.0f);
    dictation->SetInitialSilenceTimeoutSeconds(9.0f);
    EXPECT_EQ(dictation->GetAutoSilenceTimeoutSeconds(), 0.0f);
    EXPECT_EQ(dictation->GetInitialSilenceTimeoutSeconds(), 0.0f);
    {
        LogCapture logs;
        dictation->Stop();
        EXPECT_EQ(logs.Get().size(), 1u) << "the warning only";
    }
    Pump();
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(dictation->GetStepInProgress(), &DictationRecognizer::CompileStep);

    // CompileConstraintsAsync itself failing: reported, and the queue moves on.
    m_Controls.inject("Recognizer.CompileConstraintsAsync", static_cast<int32_t>(0x80004005));
    CoreString error;
    DictationRecognizer* refused = CreateDictationRecognizer(Script(), 1, 2, error);
    m_Controls.inject("Recognizer.CompileConstraintsAsync", 0);
    ASSERT_NE(refused, nullptr);
    m_Made.push_back(refused);
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"error ERROR:  CompileConstraintsAsync failed unexpectedly! 80004005"}));
    EXPECT_TRUE(refused->GetStepQueue().IsIdle());
}

TEST_F(DictationRecognizerThreads, DestroyingARunningRecognizerStopsItsSessionWithoutCallbacks)
{
    DictationRecognizer* dictation = Running();
    // Leaves a hypothesis and a result in the queue that must be dropped once their recognizer is
    // gone.
    m_Controls.dictate("late", 0, "la");
    m_Controls.drainKitThread();
    dictation->Destroy();
    Forget(dictation);
    // The recognizer leaves the list during Destroy itself, before any pumping.
    EXPECT_TRUE(GetPhraseRecognitionSystem().GetDictationRecognizers().empty());
    Pump();
    // Destroying a running recognizer still has to end its session on the platform, although the
    // script hears nothing of it.
    EXPECT_EQ(Log(), "Stop;");
    EXPECT_EQ(m_Controls.sessionState(), -1) << "the platform released the recognizer";
    EXPECT_TRUE(Heard().empty());
}

TEST_F(DictationRecognizerThreads, DestroyThreadedOnlyPostsAndTheDispatchDestroys)
{
    DictationRecognizer* dictation = Make();
    // The thread below takes over destruction, so TearDown must not destroy the recognizer again.
    Forget(dictation);
    std::thread finaliser([dictation] { dictation->DestroyThreaded(); });
    // Joining guarantees that the request has been posted before the checks and the dispatch.
    // Until that dispatch the recognizer is still registered and its status can be read.
    finaliser.join();
    EXPECT_EQ(GetPhraseRecognitionSystem().GetDictationRecognizers().size(), 1u);
    EXPECT_EQ(dictation->GetStatus(), kRecognitionStopped);
    Queue()->Dispatch();
    EXPECT_TRUE(GetPhraseRecognitionSystem().GetDictationRecognizers().empty());
}
} // namespace
