#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/VR/Speech/DictationRecognizer.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"
#include "Runtime/VR/Speech/PhraseRecognizer.h"
#include "tests/Runtime/VR/Speech/StandInRuntime.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Scratch.h"

namespace
{
// What the script side heard, in order.
std::vector<std::string> g_Heard;
// The thread that ran SetUp, which stands for the main thread in the check that Note makes.
ThreadId g_MainThread = 0;
// Sticky: once one script call arrives on another thread it stays true until the next SetUp, and
// TearDown reports it.
bool g_OffMainThread = false;

// Narrows UTF-16 by casting each unit, so it suits ASCII text. It stops at the length or at the
// first NUL, whichever comes first; with the default length the NUL is the sole end, so the text
// must then be terminated.
std::string Ascii(const char16_t* text, size_t length = std::string::npos)
{
    std::string out;
    for (size_t i = 0; i < length && text[i] != 0; ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// Common end of the script overrides. It records the thread before it stores the entry, so one
// stray call is noticed even when the text itself is what the test expects.
void Note(const std::string& entry)
{
    g_OffMainThread = g_OffMainThread || CurrentThreadId() != g_MainThread;
    g_Heard.push_back(entry);
}

// "phrase:confidence:key=v1,v2|key=" or ":-" without meanings.
bool OnPhrase(PhraseRecognizer*, const PhraseRecognizedData& data)
{
    std::string entry = Ascii(data.text, data.textLength) + ":" + std::to_string(data.confidence) + ":";
    if (data.meanings == nullptr)
        entry += "-";
    else
    {
        // Runs on across the keys and is not reset for each one, because the values of the keys
        // lie one after another in a single array. With value counts 3 and 1, the first key reads
        // values 0 to 2 and the second reads value 3.
        int32_t value = 0;
        for (int32_t key = 0; key < data.meanings->keyCount; ++key)
        {
            entry += (key != 0 ? "|" : "") + Ascii(data.meanings->keys[key]) + "=";
            for (int32_t i = 0; i < data.meanings->valueCounts[key]; ++i, ++value)
                entry += (i != 0 ? "," : "") + Ascii(data.meanings->values[value]);
        }
    }
    Note(entry);
    return true;
}

// The entries are positional: error, status, exception, phrase, then four unused slots. The
// lambdas capture nothing, which lets them convert to plain function pointers. In the status
// entries 0 stands for stopped, 1 for running and 2 for failed.
const SpeechScriptOverrides kOverrides = {
    [](int32_t code) { Note("error " + std::to_string(code)); },
    [](int32_t status) { Note("status " + std::to_string(status)); },
    [](const char* message) { Note(std::string("exception ") + message); },
    &OnPhrase,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// A stand-in for a script's managed object: never dereferenced without a
// scripting runtime.
MonoObject* Script()
{
    // Static, so each call returns the same address and that address stays valid for the whole
    // run.
    static int object;
    return reinterpret_cast<MonoObject*>(&object);
}

// Creates the queue on first use and returns the existing one afterwards, so the tests share a
// single queue.
PluginEventQueue* Queue()
{
    if (GetPluginEventQueue() == nullptr)
        CreatePluginEventQueue(kMemSpeech);
    return GetPluginEventQueue();
}

// Every case crosses the stand-in's kit thread (completions, results,
// session ends) and the main-thread dispatch: the suite is a threading one.
class PhraseRecognitionThreads : public ::testing::Test
{
protected:
    // Some tests also call this by hand between the rows of a case table, after TearDown, to give
    // each row a fresh system.
    void SetUp() override
    {
        g_MainThread = CurrentThreadId();
        g_OffMainThread = false;
        Queue();
        m_Controls = BindLayer(StandInFolder());
        ASSERT_NE(m_Controls.speak, nullptr) << "the stand-in runtime is part of the build";
        SetSpeechScriptOverrides(&kOverrides);
        // Drops entries an earlier test left behind, since the list is global and outlives the
        // fixture.
        g_Heard.clear();
    }
    void TearDown() override
    {
        // Destroys the recognizers still registered in m_Made. A test that destroys one itself has
        // to call Forget first, or it would be destroyed a second time here.
        for (PhraseRecognizer* recognizer : m_Made)
            recognizer->Destroy();
        m_Made.clear();
        // Lets the steps the removals started finish: a shutdown waits for
        // the step in progress.
        Pump();
        System().Shutdown();
        Pump();
        // The pause flag is global, so a test that ended while paused would otherwise make the
        // next one lose its results.
        SetPlayerPause(kPlayerRunning);
        // Removed after the last Pump, so that calls caused by the shutdown still reach Note and
        // are checked for their thread.
        SetSpeechScriptOverrides(nullptr);
        EXPECT_EQ(System().GetRunningCount(), 0);
        EXPECT_TRUE(System().GetRecognizers().empty());
        EXPECT_FALSE(g_OffMainThread) << "script calls happen on the main thread";
        // Checked last, once the removals and the shutdown have run their course. The pointer is
        // null when binding failed.
        if (m_Controls.liveObjects != nullptr)
        {
            EXPECT_EQ(m_Controls.liveObjects(), 0u);
        }
    }

    static PhraseRecognitionSystem& System() { return GetPhraseRecognitionSystem(); }

    // Lets the kit thread and the main-thread dispatch run each other's
    // work until both are quiet.
    void Pump()
    {
        // A fixed number of rounds, not a test for quiet. In one round the kit thread finishes an
        // action and the dispatch takes its completion, which may begin the next step; recompiling
        // a running session needs a round for the pause and another for the compile. A chain of
        // steps longer than sixteen rounds would be cut short.
        for (int i = 0; i < 16; ++i)
        {
            m_Controls.drainKitThread();
            Queue()->Dispatch();
        }
    }
    std::string Log()
    {
        char text[4096];
        m_Controls.speechLog(text, sizeof(text));
        return text;
    }
    // Swaps the shared list out, so entries are returned once. Called without using the result, it
    // discards what was heard so far.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        heard.swap(g_Heard);
        return heard;
    }

    // Makes a recognizer that is listed but not yet started, and registers it for TearDown. Lower
    // confidence numbers mean more certain results: with a minimum of 1, a result of 1 is
    // delivered and one of 2 is rejected. A creation error fails the test here, so tests that
    // expect one call the creation function directly.
    PhraseRecognizer* Keywords(std::vector<const char16_t*> keywords, int32_t minimumConfidence = 3)
    {
        CoreString error;
        PhraseRecognizer* recognizer = CreatePhraseRecognizerFromWideKeywords(
            Script(), keywords.data(), static_cast<uint32_t>(keywords.size()), minimumConfidence, error);
        EXPECT_STREQ(error.c_str(), "");
        if (recognizer != nullptr)
            m_Made.push_back(recognizer);
        return recognizer;
    }
    // Hands the error text to the caller instead of checking it, because several tests expect
    // creation to fail. The path is widened byte by byte, which is right for ASCII paths.
    PhraseRecognizer* Grammar(const std::string& path, CoreString& error, int32_t minimumConfidence = 3)
    {
        std::u16string wide(path.begin(), path.end());
        PhraseRecognizer* recognizer = CreatePhraseRecognizerFromGrammarFile(
            Script(), wide.c_str(), static_cast<uint32_t>(wide.size()), minimumConfidence, error);
        if (recognizer != nullptr)
            m_Made.push_back(recognizer);
        return recognizer;
    }
    // The grammar is parsed at compilation, after the recognizer has been created, so the file has
    // to stay on disk. It is remembered here and removed by the fixture's destructor.
    std::string WriteGrammar(const char* text)
    {
        const std::string path = testsupport::TempPath("grammar.xml");
        FILE* file = std::fopen(path.c_str(), "w");
        std::fputs(text, file);
        std::fclose(file);
        m_Files.push_back(path);
        return path;
    }
    // Hands responsibility for the recognizer to the test, so that TearDown does not destroy it
    // again. A recognizer is registered once, so the loop may pass over the element that moves
    // into the erased place.
    void Forget(PhraseRecognizer* recognizer)
    {
        for (size_t i = 0; i < m_Made.size(); ++i)
        {
            if (m_Made[i] == recognizer)
                m_Made.erase(m_Made.begin() + i);
        }
    }
    // A running session whose placeholder and the recognizer are started,
    // the log and the heard list cleared.
    PhraseRecognizer* RunningWith(std::vector<const char16_t*> keywords, int32_t minimumConfidence = 3)
    {
        PhraseRecognizer* recognizer = Keywords(keywords, minimumConfidence);
        recognizer->Start();
        // Start merely begins the first step; the session state is 1 once the compile and start
        // completions have been dispatched.
        Pump();
        EXPECT_EQ(m_Controls.sessionState(), 1);
        Log();
        Heard();
        return recognizer;
    }

    // Runs after TearDown, including the calls made by hand inside a test, so no recognizer still
    // needs the files.
    ~PhraseRecognitionThreads() override
    {
        for (const std::string& file : m_Files)
            std::remove(file.c_str());
    }

    StandInControls m_Controls;
    // Recognizers that TearDown still has to destroy.
    std::vector<PhraseRecognizer*> m_Made;
    std::vector<std::string> m_Files;
};

// ---- the system

TEST_F(PhraseRecognitionThreads, RestartWithoutRecognizersRunsThePlaceholderAloneAndASecondRestartDoesNothing)
{
    System().StartSession();
    // Heard before any Pump: the status changes inside StartSession and does not wait for the
    // session's start to complete.
    EXPECT_EQ(Heard(), std::vector<std::string>({"status 1"}));
    Pump();
    EXPECT_EQ(Log(), "Clear;Append;Compile;Start;");
    EXPECT_EQ(m_Controls.sessionState(), 1);
    ASSERT_EQ(System().GetRecognizers().size(), 1u);
    EXPECT_EQ(System().GetRecognizers()[0], System().GetPlaceholder());
    EXPECT_EQ(System().GetRunningCount(), 1);
    EXPECT_FALSE(System().IsSessionIdle());

    // The generation grows by one when a start builds the session anew, so an unchanged number
    // shows that the second call left the running session alone.
    const uint32_t generation = System().GetGeneration();
    System().StartSession();
    Pump();
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(System().GetGeneration(), generation);

    // The placeholder's phrase reaches nobody.
    m_Controls.speak("qrtcxzcdddddjksfmjmadlsfbnsdjkclmfasxnemkzwlaxfngvzmklsdcnvmk", 0, nullptr);
    Pump();
    EXPECT_TRUE(Heard().empty());
}

TEST_F(PhraseRecognitionThreads, StartingARecognizerStartsTheSessionAndItsPhrasesArriveOnTheMainThread)
{
    PhraseRecognizer* recognizer = Keywords({u"hello", u"goodbye"});
    EXPECT_EQ(System().GetStatus(), kRecognitionStopped);
    recognizer->Start();
    EXPECT_EQ(System().GetStatus(), kRecognitionRunning);
    Pump();
    // One Append for each listed recognizer, not for each keyword: the placeholder gives one, and
    // "hello" and "goodbye" share the other.
    EXPECT_EQ(Log(), "Clear;Append;Append;Compile;Start;");
    EXPECT_EQ(System().GetRunningCount(), 2);

    m_Controls.speak("Hello", 0, nullptr);
    m_Controls.speak("goodbye", 2, nullptr);
    Pump();
    // The text is delivered as it was spoken: "Hello" matches the keyword "hello" and keeps its
    // capital letter.
    EXPECT_EQ(Heard(), std::vector<std::string>({"status 1", "Hello:0:-", "goodbye:2:-"}));

    // The placeholder keeps the session while no script recognizer runs.
    recognizer->Stop();
    Pump();
    EXPECT_EQ(System().GetRunningCount(), 1);
    EXPECT_EQ(m_Controls.sessionState(), 1);
    // Stopping a recognizer while the placeholder runs makes no session call and no recompilation,
    // hence the empty log.
    EXPECT_EQ(Log(), "");
    m_Controls.speak("hello", 0, nullptr);
    Pump();
    EXPECT_TRUE(Heard().empty());
}

TEST_F(PhraseRecognitionThreads, AddingAndRemovingARecognizerWhileRunningPausesRecompilesAndResumes)
{
    RunningWith({u"hello"});
    // Creation alone changes the list and causes the recompilation, although the new recognizer
    // has not been started. The three Appends are the placeholder, "hello" and "open".
    PhraseRecognizer* added = Keywords({u"open"});
    Pump();
    EXPECT_EQ(Log(), "Pause;Clear;Append;Append;Append;Compile;Resume;");
    EXPECT_FALSE(System().AreConstraintsChanged());

    // Destroying a running recognizer counts it out and recompiles.
    added->Start();
    Pump();
    EXPECT_EQ(System().GetRunningCount(), 3);
    Forget(added);
    added->Destroy();
    // The count falls inside Destroy, before any Pump, while the recompilation follows in the
    // later steps. Starting the recognizer added nothing to the log, so the sequence below belongs
    // to the removal alone.
    EXPECT_EQ(System().GetRunningCount(), 2);
    Pump();
    EXPECT_EQ(Log(), "Pause;Clear;Append;Append;Compile;Resume;");
    EXPECT_TRUE(Heard().empty());
}

TEST_F(PhraseRecognitionThreads, ActionCompletionsFollowTheStepInProgress)
{
    // start, constraints changed while it ran, recognizers running: pause,
    // recompile, resume.
    System().StartSession();
    m_Controls.drainKitThread();
    // The compile completion is already queued when the kit thread is held. The next dispatch
    // therefore issues the start but cannot see it complete, which keeps StartStep in progress
    // while the list changes.
    m_Controls.holdKitThread(1);
    Queue()->Dispatch();
    EXPECT_EQ(System().GetStepInProgress(), &PhraseRecognitionSystem::StartStep);
    // The change is merely flagged while a step is in progress. Once the start completes, the flag
    // leads to the pause and a second compile, now with two Appends instead of one.
    Keywords({u"hello"});
    EXPECT_TRUE(System().AreConstraintsChanged());
    m_Controls.holdKitThread(0);
    Pump();
    EXPECT_EQ(Log(), "Clear;Append;Compile;Start;Pause;Clear;Append;Append;Compile;Resume;");

    // stop, with the list changed meanwhile: recompile, then nothing (no
    // recognizer runs).
    PhraseRecognizer* placeholder = System().GetPlaceholder();
    // "hello" was never started, so with the placeholder gone nothing runs and the session is
    // stopped at once. The list changed too, so the stop is followed by a compile with "hello" as
    // its single Append, and no start.
    placeholder->Destroy();
    EXPECT_EQ(System().GetStepInProgress(), &PhraseRecognitionSystem::StopStep);
    EXPECT_EQ(System().GetPlaceholder(), nullptr);
    Pump();
    EXPECT_EQ(Log(), "Stop;Clear;Append;Compile;");
    EXPECT_TRUE(System().IsSessionIdle());
    EXPECT_TRUE(System().GetStepQueue().IsIdle());

    // A recognizer starting on an idle session starts it.
    m_Made.back()->Start();
    Pump();
    // The list was compiled after the stop and has not changed since, so the start needs no new
    // compile.
    EXPECT_EQ(Log(), "Start;");
    // Nothing was taken from the list earlier in this test, so this covers all of it: stopping and
    // restarting an idle session reported no further status.
    EXPECT_EQ(Heard(), std::vector<std::string>({"status 1"}));
}

TEST_F(PhraseRecognitionThreads, FailedStepsRaiseError9SetFailedAndLeaveTheQueueIdle)
{
    struct Case
    {
        const char* call;
        const char* expectedLog;
    };
    // Each log ends just before the effect of the failing call. A failing GetResults still shows
    // "Pause;", because the pause was issued and it was its completion that failed.
    const Case cases[] = {
        {"Session.PauseAsync", ""},
        {"Action.GetResults", "Pause;"},
        {"Constraints.Append", "Pause;Clear;"},
        {"Recognizer.CompileConstraintsAsync", "Pause;Clear;Append;Append;Append;"},
        {"Session.Resume", "Pause;Clear;Append;Append;Append;Compile;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        RunningWith({u"hello"});
        // Injected after the session is up, so the start succeeds and the failure hits the
        // recompilation caused by the next recognizer.
        m_Controls.inject(c.call, E_FAIL);
        Keywords({u"open"});
        Pump();
        // Cleared before TearDown, whose own steps would otherwise fail as well.
        m_Controls.inject(c.call, S_OK);
        EXPECT_EQ(Heard(), std::vector<std::string>({"error 9", "status 2"}));
        EXPECT_EQ(System().GetStatus(), kRecognitionFailed);
        EXPECT_TRUE(System().GetStepQueue().IsIdle());
        EXPECT_EQ(Log(), c.expectedLog);
        // A failed system must not leak into the next row, so the fixture is taken down and set up
        // again by hand.
        TearDown();
        SetUp();
    }
}

TEST_F(PhraseRecognitionThreads, SessionEndsRestartOrFailByTheirStatus)
{
    struct Case
    {
        int32_t status;
        std::vector<std::string> heard;
        const char* log;
        RecognitionStatus after;
    };
    // The first two ends restart the session without any script call and without a compile, as
    // "End;Start;" shows. The others raise their error before the failed status and leave the
    // session ended.
    const Case cases[] = {
        {SpeechResultPauseLimitExceeded, {}, "End;Start;", kRecognitionRunning},
        {SpeechResultSuccess, {}, "End;Start;", kRecognitionRunning},
        {SpeechResultNetworkFailure, {"error 7", "status 2"}, "End;", kRecognitionFailed},
        {SpeechResultTimeoutExceeded, {"error 6", "status 2"}, "End;", kRecognitionFailed},
        {SpeechResultMicrophoneUnavailable, {"error 8", "status 2"}, "End;", kRecognitionFailed},
        {SpeechResultAudioQualityFailure, {"error 4", "status 2"}, "End;", kRecognitionFailed},
        {SpeechResultUnknown, {"error 9", "status 2"}, "End;", kRecognitionFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        RunningWith({u"hello"});
        m_Controls.endSession(c.status);
        Pump();
        EXPECT_EQ(Heard(), c.heard);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(System().GetStatus(), c.after);
        TearDown();
        SetUp();
    }
}

TEST_F(PhraseRecognitionThreads, ARestartFromFailedBuildsANewGenerationAndOlderEventsAreIgnored)
{
    RunningWith({u"hello"});
    m_Controls.endSession(SpeechResultNetworkFailure);
    Pump();
    Heard();
    const uint32_t old = System().GetGeneration();
    System().StartSession();
    EXPECT_EQ(System().GetGeneration(), old + 1);
    Pump();
    // A restart from failed passes through stopped, so the script hears 0 before 1.
    EXPECT_EQ(Heard(), std::vector<std::string>({"status 0", "status 1"}));
    EXPECT_EQ(m_Controls.sessionState(), 1);
    // Only the new placeholder and the script recognizer are listed.
    EXPECT_EQ(System().GetRecognizers().size(), 2u);

    // A completion that carries the old generation and a status that would fail the system if it
    // were current. Staying at running proves that the generation is compared first.
    const uintptr_t stale[2] = {old, SpeechResultNetworkFailure};
    PostSpeechEvent(Queue(), kPhraseSessionCompletedEvent, stale, sizeof(stale));
    Pump();
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(System().GetStatus(), kRecognitionRunning);
    m_Controls.speak("hello", 1, nullptr);
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"hello:1:-"}));
}

TEST_F(PhraseRecognitionThreads, ShutdownOfAStoppedSystemStillReportsStopped)
{
    System().Shutdown();
    EXPECT_EQ(Heard(), std::vector<std::string>({"status 0"}));
}

TEST_F(PhraseRecognitionThreads, ThePlayerPauseDropsResultsShutsTheSystemDownAndResumingStartsIt)
{
    RunningWith({u"hello"});
    SetPlayerPause(kPlayerPaused);
    m_Controls.speak("hello", 0, nullptr);
    // The result reaches the kit thread while the player is paused, and the queue is dispatched
    // after the pause is lifted. Hearing nothing shows that it was dropped when it arrived, not at
    // the dispatch.
    m_Controls.drainKitThread();
    SetPlayerPause(kPlayerRunning);
    Pump();
    EXPECT_TRUE(Heard().empty());

    // The callback shuts a running system down at once and the matching resume starts it again,
    // which gives the status 0 and 1 checked below.
    GetGlobalCallbacks().playerPauseChanged.Invoke(true);
    EXPECT_EQ(System().GetStatus(), kRecognitionStopped);
    Pump();
    GetGlobalCallbacks().playerPauseChanged.Invoke(false);
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"status 0", "status 1"}));
    EXPECT_EQ(m_Controls.sessionState(), 1);
    m_Controls.speak("hello", 0, nullptr);
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"hello:0:-"}));

    // A stopped system stays stopped across a pause.
    System().Shutdown();
    Heard();
    GetGlobalCallbacks().playerPauseChanged.Invoke(true);
    GetGlobalCallbacks().playerPauseChanged.Invoke(false);
    // Shutdown reports status 0 even on a stopped system, so the empty list shows that the pause
    // did not call it here.
    EXPECT_TRUE(Heard().empty());
}

TEST_F(PhraseRecognitionThreads, RefusedSessionsRaiseTheirExceptions)
{
    CoreString creation;
    DictationRecognizer& dictation = *CreateDictationRecognizer(nullptr, 1, 0, creation);
    Pump();
    // Forces the status that blocks a phrase session, without running a real dictation session. It
    // is put back straight after the call.
    dictation.SetStatusForTests(kRecognitionRunning);
    System().StartSession();
    dictation.SetStatusForTests(kRecognitionStopped);
    EXPECT_EQ(Heard(), std::vector<std::string>({"exception Cannot start speech recognition system while a "
                                                 "dictation recognition session is in progress!"}));
    EXPECT_EQ(System().GetStatus(), kRecognitionStopped);

    // The player's resume is no script's call: the refusal is a warning.
    RunningWith({u"hello"});
    GetGlobalCallbacks().playerPauseChanged.Invoke(true);
    dictation.SetStatusForTests(kRecognitionRunning);
    {
        LogCapture logs;
        GetGlobalCallbacks().playerPauseChanged.Invoke(false);
        EXPECT_EQ(logs.Count("Cannot start speech recognition system while a dictation recognition session is in "
                             "progress!"),
                  1);
    }
    dictation.SetStatusForTests(kRecognitionStopped);
    // The status 0 comes from the pause. The refused resume adds neither an exception nor a
    // status.
    EXPECT_EQ(Heard(), std::vector<std::string>({"status 0"}));
    EXPECT_EQ(System().GetStatus(), kRecognitionStopped);
    dictation.Destroy();
    Pump();

    // Without a bound layer both starting a session and creating a recognizer are refused: the
    // first raises an exception, the second returns null with the same text as its error.
    BindLayer(nullptr);
    System().StartSession();
    EXPECT_EQ(Heard(), std::vector<std::string>({"exception Speech recognition is not supported on this machine."}));
    CoreString error;
    const char16_t* keyword = u"hello";
    EXPECT_EQ(CreatePhraseRecognizerFromWideKeywords(Script(), &keyword, 1, 1, error), nullptr);
    EXPECT_STREQ(error.c_str(), "Speech recognition is not supported on this machine.");
    DictationRecognizer* made = CreateDictationRecognizer(nullptr, 1, 0, error);
    EXPECT_EQ(made, nullptr);
    EXPECT_STREQ(error.c_str(), "Speech recognition is not supported on this machine.");
    // TearDown still has the recognizer made above to destroy, so the layer is bound again first.
    BindLayer(StandInFolder());
}

// ---- routing

TEST_F(PhraseRecognitionThreads, AResultGoesThroughItsAlternatesUntilOneIsDelivered)
{
    struct Case
    {
        const char* text;
        int32_t confidence;
        const char* alternates;
        std::vector<std::string> heard;
    };
    // Alternates are written as text=confidence, separated by semicolons, and tried in that order.
    // In the fourth row the result and "open=3" are both above the minimum of 1, "hello=0" is
    // taken by the other recognizer, and the last entry is not reached.
    const Case cases[] = {
        // Rejected by the minimum confidence (1): the alternate that
        // matches the same recognizer with a high confidence is taken.
        {"open", 2, "open=0", {"open:0:-"}},
        {"open", 1, "open=0", {"open:1:-"}},
        // The first alternate without a constraint ends the search.
        {"open", 3, "nothing=0;open=0", {}},
        {"open", 3, "open=3;hello=0;open=0", {"hello:0:-"}},
        // A result without a constraint is not offered further.
        {"nothing", 0, "open=0", {}},
    };
    RunningWith({u"hello"});
    Keywords({u"open"}, 1)->Start();
    Pump();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " " + c.alternates);
        LogCapture logs;
        m_Controls.speak(c.text, c.confidence, c.alternates);
        Pump();
        EXPECT_EQ(Heard(), c.heard);
        // Rejecting a result or finding no taker is ordinary and logs nothing.
        EXPECT_TRUE(logs.Get().empty());
    }
}

TEST_F(PhraseRecognitionThreads, AResultOfAGoneRecognizerIsOfferedThroughAtMost32Alternates)
{
    PhraseRecognizer* gone = RunningWith({u"hello"});
    Keywords({u"open"}, 0)->Start();
    Pump();
    Log();

    // The result is made while "hello" is listed, then its recognizer goes.
    m_Controls.speak("hello", 0, "open=0");
    // Produces the result on the kit thread but leaves it undispatched, so it still refers to the
    // "hello" constraint when that recognizer is destroyed. It then has no taker and "open=0" is
    // delivered in its place.
    m_Controls.drainKitThread();
    Forget(gone);
    gone->Destroy();
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"open:0:-"}));

    std::string alternates;
    for (int i = 0; i < 32; ++i)
        alternates += "open=3;";
    // The minimum is 0, so the 32 entries with confidence 3 are all rejected. The good one stands
    // at place 33, beyond the limit, and is not tried.
    m_Controls.speak("open", 3, (alternates + "open=0").c_str());
    Pump();
    EXPECT_TRUE(Heard().empty());
    // One "open=3;" is 7 characters long, so 31 * 7 = 217 characters keep 31 entries and "open=0"
    // becomes the 32nd, the last one still tried.
    m_Controls.speak("open", 3, (alternates.substr(0, 31 * 7) + "open=0").c_str());
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"open:0:-"}));
}

TEST_F(PhraseRecognitionThreads, AnUnreadableResultFailsTheSystem)
{
    RunningWith({u"hello"});
    struct Case
    {
        const char* call;
        const char* alternates;
    };
    const Case cases[] = {{"Result.Constraint", nullptr}, {"Result.GetAlternates", nullptr},
                          {"Alternates.Size", nullptr}, {"Alternates.GetAt", "hello=0"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // A minimum of 0 rejects the result of confidence 3 spoken below, which forces the routing
        // to go on to the alternates and reach the calls that fail.
        RunningWith({u"open"}, 0);
        m_Controls.inject(c.call, E_FAIL);
        m_Controls.speak("open", 3, c.alternates);
        Pump();
        m_Controls.inject(c.call, S_OK);
        EXPECT_EQ(Heard(), std::vector<std::string>({"error 9", "status 2"}));
        EXPECT_EQ(System().GetStatus(), kRecognitionFailed);
        // Brings the failed system back to stopped, so that starting the next row's recognizer
        // starts a session. The status this reports is discarded.
        System().Shutdown();
        Heard();
    }
}

// ---- recognizers

TEST_F(PhraseRecognitionThreads, StartAndStopMisuseWarnsAndEnableFailuresKeepTheRunningFlag)
{
    PhraseRecognizer* recognizer = RunningWith({u"hello"});
    LogCapture logs;
    recognizer->Start();
    EXPECT_EQ(logs.Count("Warning: PhraseRecognizer.Start() was called when PhraseRecognizer was already running."),
              1);
    EXPECT_EQ(logs.Get().size(), 1u);
    // The placeholder and the recognizer: the refused second Start was not counted.
    EXPECT_EQ(System().GetRunningCount(), 2);
    recognizer->Stop();
    recognizer->Stop();
    EXPECT_EQ(logs.Count("Warning: PhraseRecognizer.Stop() was called when PhraseRecognizer was not running."), 1);

    m_Controls.inject("Constraint.put_IsEnabled", E_FAIL);
    recognizer->Start();
    // The flag changes only if the constraint could be switched. A failed enable leaves the
    // recognizer stopped, and the failed disable further down leaves it running.
    EXPECT_FALSE(recognizer->IsRunning());
    EXPECT_EQ(logs.Count("Failed to enable PhraseRecognizer constraint (hr = 0x80004005)"), 1);
    m_Controls.inject("Constraint.put_IsEnabled", S_OK);
    recognizer->Start();
    m_Controls.inject("Constraint.put_IsEnabled", E_FAIL);
    recognizer->Stop();
    EXPECT_TRUE(recognizer->IsRunning());
    EXPECT_EQ(logs.Count("Failed to disable PhraseRecognizer constraint (hr = 0x80004005)"), 1);
    m_Controls.inject("Constraint.put_IsEnabled", S_OK);
    // The recognizer whose disable failed is still counted, together with the placeholder.
    EXPECT_EQ(System().GetRunningCount(), 2);
}

TEST_F(PhraseRecognitionThreads, GrammarPhrasesCarryTheirSemanticMeanings)
{
    const std::string path = WriteGrammar("<grammar>\n"
                                          "<item>open the door<tag>action=open</tag></item>\n"
                                          "<item>paint it\n"
                                          "  <tag>colour=red</tag><tag>colour=green</tag><tag>colour=blue</tag>\n"
                                          "  <tag>finish=</tag>\n"
                                          "</item>\n"
                                          "<item>close</item>\n"
                                          "</grammar>\n");
    RunningWith({u"hello"});
    CoreString error;
    PhraseRecognizer* grammar = Grammar(path, error);
    ASSERT_NE(grammar, nullptr) << error.c_str();
    grammar->Start();
    Pump();
    m_Controls.speak("open the door", 0, nullptr);
    m_Controls.speak("paint it", 1, nullptr);
    m_Controls.speak("close", 2, nullptr);
    Pump();
    // Tags with the same key are gathered under one key in their order, so three colour tags give
    // "red,green,blue". A phrase without tags has null meanings, written as "-".
    EXPECT_EQ(Heard(), std::vector<std::string>(
                           {"open the door:0:action=open", "paint it:1:colour=red,green,blue|finish=", "close:2:-"}));

    // Values are read with the count the platform hands back.
    m_Controls.limitGetMany(1);
    m_Controls.speak("paint it", 0, nullptr);
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"paint it:0:colour=red|finish="}));
}

TEST_F(PhraseRecognitionThreads, CreationFailuresGiveTheirTexts)
{
    const std::string good = WriteGrammar("<grammar><item>yes</item></grammar>");
    struct Case
    {
        const char* call;
        bool grammar;
        const char* text;
    };
    const Case cases[] = {
        {"ListConstraint.Create", false, "Failed to create SpeechRecognitionListConstraint (hr = 0x80004005)"},
        {"Constraint.put_IsEnabled", false,
         "Failed to disable ISpeechRecognitionConstraint for initial creation (hr = 0x80004005)"},
        {"GetFileFromPathAsync", true, "Failed to start getting storage file from path (hr = 0x80004005)"},
        {"GrammarFileConstraint.Create", true,
         "Failed to create SpeechRecognitionGrammarFileConstraint (hr = 0x80004005)"},
        {"Constraint.put_IsEnabled", true,
         "Failed to disable ISpeechRecognitionConstraint for initial creation (hr = 0x80004005)"},
        // Without a factory: no recognizer and no text.
        {"RoGetActivationFactory", false, ""},
        {"RoGetActivationFactory", true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        m_Controls.inject(c.call, E_FAIL);
        // Fresh for each row, so an empty text means that nothing was written, not that an older
        // message was cleared.
        CoreString error;
        const char16_t* keyword = u"hello";
        PhraseRecognizer* made = c.grammar ? Grammar(good, error)
                                           : CreatePhraseRecognizerFromWideKeywords(Script(), &keyword, 1, 1, error);
        m_Controls.inject(c.call, S_OK);
        EXPECT_EQ(made, nullptr);
        EXPECT_STREQ(error.c_str(), c.text);
    }
    // A failed creation leaves nothing listed, not even a placeholder.
    EXPECT_TRUE(System().GetRecognizers().empty());
}

TEST_F(PhraseRecognitionThreads, ScriptInputEndsInRecognizersOrErrorTexts)
{
    // Keyword lists: empty, an empty string, an embedded NUL (cut there).
    EXPECT_NE(Keywords({}), nullptr);
    EXPECT_NE(Keywords({u""}), nullptr);
    // Passed as a bare pointer without a length, so the keyword ends at the first NUL and is just
    // "hi"; the "x" is not seen.
    static const char16_t kCut[] = {u'h', u'i', 0, u'x', 0};
    PhraseRecognizer* cut = Keywords({kCut});
    ASSERT_NE(cut, nullptr);
    cut->Start();
    Pump();
    m_Controls.speak("hi", 0, nullptr);
    Pump();
    EXPECT_EQ(Heard(), std::vector<std::string>({"status 1", "hi:0:-"}));

    // Paths: missing, relative, empty, a folder.
    const std::string missing = testsupport::TempPath("no-such-grammar.xml");
    for (const std::string& path : {missing, std::string("relative/grammar.xml"), std::string(),
                                    testsupport::TestTempFolder()})
    {
        SCOPED_TRACE(path);
        CoreString error;
        EXPECT_EQ(Grammar(path, error), nullptr);
        // 0x80070002 is the Windows code for a file that was not found. The four kinds of bad path
        // all end in this same text.
        EXPECT_STREQ(error.c_str(), "Failed to get storage file from path (hr = 0x80070002)");
    }
}

TEST_F(PhraseRecognitionThreads, AGrammarThatDoesNotParseFailsItsCompilationWithError3)
{
    // In order: no root element, an item left open, a tag without a phrase, a tag without an
    // equals sign, and a tag left open.
    const char* texts[] = {
        "<item>no root</item>",
        "<grammar><item>unclosed</grammar>",
        "<grammar><item><tag>key=value</tag></item></grammar>",
        "<grammar><item>no equals<tag>key</tag></item></grammar>",
        "<grammar><item>open<tag>key=value</item></grammar>",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        RunningWith({u"hello"});
        CoreString error;
        PhraseRecognizer* grammar = Grammar(WriteGrammar(text), error);
        // Creation succeeds because the contents are not parsed yet. The failure comes with the
        // compile and has its own error 3, unlike the 9 of other failed steps.
        ASSERT_NE(grammar, nullptr);
        Pump();
        EXPECT_EQ(Heard(), std::vector<std::string>({"error 3", "status 2"}));
        TearDown();
        SetUp();
    }
}

TEST_F(PhraseRecognitionThreads, DeliveryFailuresAreLoggedAndTheAlternatesTried)
{
    struct Case
    {
        const char* call;
        const char* text;
    };
    const Case cases[] = {
        {"Result.Confidence", "Failed to get confidence from ISpeechRecognitionResult (hr = 0x80004005)"},
        {"Result.Text", "Failed to get text from ISpeechRecognitionResult (hr = 0x80004005)"},
        {"Result.SemanticInterpretation",
         "Failed to get semantic interpretation from ISpeechRecognitionResult (hr = 0x80004005)"},
        {"Result.QueryResult2", "Failed to cast ISpeechRecognitionResult to ISpeechRecognitionResult2 (hr = 0x80004005)"},
        {"Result.PhraseStartTime", "Failed to get phrase start time from ISpeechRecognitionResult2 (hr = 0x80004005)"},
        {"Result.PhraseDuration", "Failed to get phrase duration from ISpeechRecognitionResult2 (hr = 0x80004005)"},
    };
    RunningWith({u"hello"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        LogCapture logs;
        m_Controls.inject(c.call, E_FAIL);
        // Both alternates match the same recognizer and are confident enough for its minimum of 3,
        // so each is attempted and meets the same injected failure.
        m_Controls.speak("hello", 0, "hello=1;hello=2");
        Pump();
        m_Controls.inject(c.call, S_OK);
        // The result and both alternates fail to deliver.
        EXPECT_EQ(logs.Count(c.text), 3);
        EXPECT_TRUE(Heard().empty());
        // A result that cannot be delivered is dropped and the session goes on, whereas one whose
        // constraint or alternates cannot be read fails the system.
        EXPECT_EQ(System().GetStatus(), kRecognitionRunning);
    }
    // Semantic properties that cannot be read give null meanings.
    for (const char* call : {"Interpretation.Properties", "Properties.Size", "Properties.QueryIterable",
                             "Properties.Current", "Values.Size"})
    {
        SCOPED_TRACE(call);
        m_Controls.inject(call, E_FAIL);
        m_Controls.speak("hello", 0, nullptr);
        Pump();
        m_Controls.inject(call, S_OK);
        // The phrase is still delivered at the first attempt; the failure costs it its meanings
        // and nothing else.
        EXPECT_EQ(Heard(), std::vector<std::string>({"hello:0:-"}));
    }
}

TEST_F(PhraseRecognitionThreads, DestroyThreadedOnlyPostsAndTheDestroyRunsAtTheDispatch)
{
    PhraseRecognizer* recognizer = RunningWith({u"hello"});
    Forget(recognizer);
    std::thread finaliser([recognizer] { recognizer->DestroyThreaded(); });
    // Joined before the checks, so the post has certainly been made and the unchanged counts show
    // that it has not been acted on.
    finaliser.join();
    EXPECT_EQ(System().GetRecognizers().size(), 2u);
    EXPECT_EQ(System().GetRunningCount(), 2);
    // A single dispatch is enough to remove the recognizer and count it out. The recompilation it
    // causes needs the kit thread and therefore the Pump.
    Queue()->Dispatch();
    EXPECT_EQ(System().GetRecognizers().size(), 1u);
    EXPECT_EQ(System().GetRunningCount(), 1);
    Pump();
    EXPECT_EQ(Log(), "Pause;Clear;Append;Compile;Resume;");
}
} // namespace
