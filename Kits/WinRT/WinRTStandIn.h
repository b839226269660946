#pragma once

// The stand-in Windows Runtime's control surface: functions with C linkage
// that tests and checks find with the dynamic loader's symbol lookup in the
// loaded module (the module is never linked). Any thread.
//
// The runtime module exports the eight functions of the core and string API
// sets (one library serves both sets). Strings are counted UTF-16: a heap
// string owns its characters, a fast-pass reference lives in its caller's
// header over the caller's text; deleting a reference does nothing and a
// duplicate of a reference is a heap string. Activatable classes:
// "Windows.Storage.StorageFile" (its factory answers IStorageFileStatics,
// whose GetFileFromPathAsync completes on the kit thread with the file, or
// 0x80070002 for a path that is not a regular file) and
// "Windows.Media.SpeechRecognition.SpeechRecognizer" (RoActivateInstance; the
// instance answers ISpeechRecognizer and ISpeechRecognizer2), and the factories
// of "Windows.Media.SpeechRecognition.SpeechRecognitionListConstraint" (the
// commands of an iterable of strings) and
// "Windows.Media.SpeechRecognition.SpeechRecognitionGrammarFileConstraint" (a
// StorageFile in our grammar format: a "<grammar>" root, one phrase per
// "<item>...</item>", semantic properties from "<tag>key=value</tag>"
// sections, "key=" a key without values; lines are bounded at 4,096 bytes,
// files at 1 MiB, tags at 64 per item; a file that does not parse makes a
// constraint whose compilation gives status 3) and
// "Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint" (a
// dictation topic keeping its scenario as given; it holds every phrase).
// Objects answer IUnknown,
// IInspectable and IAgileObject with one identity pointer.
//
// The recognizer: its constraint list (Clear, Append), compilation on the kit
// thread (status 0, or 3 when a listed grammar did not parse), and its
// continuous session, whose start, stop and pause actions complete on the
// kit thread (start from idle, pause from started, stop from started or
// paused; otherwise the action fails with E_UNEXPECTED) and whose Resume is
// synchronous (from paused). The recognizer's timeouts object and the
// session keep the initial-silence and auto-stop timeouts as given (5 s and
// 2 s at first). Hypotheses go to the recognizer's HypothesisGenerated
// handlers while the session is started. Results are made on the kit thread and go to
// the ResultGenerated handlers while the session is started: the text's
// constraint is the first compiled, enabled constraint holding the phrase
// (ASCII case ignored), null when none does. The session ends only when the
// control says so (Completed with the status). The control surface speaks to
// the recognizer activated last of those alive.
//
// With ORVEX_WINRT_UTTERANCES naming a file, the first session start of the
// process speaks its lines, one per line "<delay in seconds> <confidence>
// <text>", the delay counted from that start; each utterance then waits (at
// most a minute) until the session listens and a compiled, enabled
// constraint holds its phrase, so a slow start-up loses none. A text
// "h1|h2|text" raises the hypotheses h1 and h2 before the result; a line
// "<delay> end <status>" ends the session with the status.
//
// ORVEX_WINRT_INJECT="Name=result;Name=result" injects results (as
// winrtStandIn_InjectResult, the results in C notation) when the module
// first answers.
//
// With the environment variable ORVEX_WINRT_TRACE set to a non-empty value,
// each RoInitialize prints "RoInitialize(<apartment>)" and a line end to
// standard output.

#include <cstdint>

extern "C"
{
    // Heap strings alive now, made so far and deleted so far.
    typedef uint64_t (*WinRTStandInCountFunction)();
    uint64_t winrtStandIn_LiveStrings();
    uint64_t winrtStandIn_CreatedStrings();
    uint64_t winrtStandIn_DeletedStrings();
    // Runtime objects alive now.
    uint64_t winrtStandIn_LiveObjects();
    uint64_t winrtStandIn_RoInitializeCalls();
    // The apartment of the last RoInitialize, -1 before the first.
    typedef int32_t (*WinRTStandInApartmentFunction)();
    int32_t winrtStandIn_LastApartment();
    // Activations of a class (factories and instances), by its ASCII name.
    typedef uint64_t (*WinRTStandInActivationsFunction)(const char* className);
    uint64_t winrtStandIn_Activations(const char* className);
    // The result the next calls of an export give instead of doing anything
    // (0 clears it), e.g. ("RoActivateInstance", E_OUTOFMEMORY). Methods of
    // the speech objects take "Class.Method" names: Recognizer.Constraints,
    // Recognizer.CompileConstraintsAsync, Recognizer.ContinuousRecognitionSession,
    // Constraints.Clear, Constraints.Append, Constraint.put_IsEnabled,
    // Session.StartAsync, Session.StopAsync, Session.PauseAsync, Session.Resume,
    // Session.add_Completed, Session.add_ResultGenerated,
    // Session.get_AutoStopSilenceTimeout, Session.put_AutoStopSilenceTimeout,
    // Recognizer.Timeouts, Recognizer.add_HypothesisGenerated,
    // Timeouts.get_InitialSilenceTimeout, Timeouts.put_InitialSilenceTimeout,
    // TopicConstraint.Create, HypothesisGenerated.Hypothesis, Hypothesis.Text,
    // Compile.End (the compilation ends in error), Action.GetResults,
    // Compile.GetResults, CompilationResult.Status, Completed.Status,
    // ResultGenerated.Result, Result.Text, Result.Confidence,
    // Result.SemanticInterpretation, Result.GetAlternates, Result.Constraint,
    // Result.QueryResult2, Result.PhraseStartTime, Result.PhraseDuration,
    // Alternates.Size, Alternates.GetAt, Interpretation.Properties,
    // Properties.Size, Properties.QueryIterable, Properties.Current,
    // Values.Size, ListConstraint.Create, GrammarFileConstraint.Create,
    // GetFileFromPathAsync.
    typedef void (*WinRTStandInInjectFunction)(const char* exportName, int32_t result);
    void winrtStandIn_InjectResult(const char* exportName, int32_t result);
    // 0 the recognizer class as described, 1 unregistered (REGDB_E_CLASSNOTREG),
    // 2 registered without ISpeechRecognizer2.
    typedef void (*WinRTStandInModeFunction)(int32_t mode);
    void winrtStandIn_SetRecognizerMode(int32_t mode);
    // Clears the counts, injections and mode (the live counts stay true).
    typedef void (*WinRTStandInResetFunction)();
    void winrtStandIn_Reset();
    // The kit thread's kernel id (starting the thread when it has not run).
    typedef uint32_t (*WinRTStandInThreadIdFunction)();
    uint32_t winrtStandIn_KitThreadId();
    // Runs a function on the kit thread after the work queued before it.
    typedef void (*WinRTStandInRunFunction)(void (*function)(void* user), void* user);
    void winrtStandIn_RunOnKitThread(void (*function)(void* user), void* user);
    // While held the kit thread runs nothing; releasing lets it go on.
    typedef void (*WinRTStandInHoldFunction)(int32_t hold);
    void winrtStandIn_HoldKitThread(int32_t hold);
    // Returns once the kit thread has run everything queued so far (the
    // kit thread must not be held).
    typedef void (*WinRTStandInDrainFunction)();
    void winrtStandIn_DrainKitThread();

    // Speaks an utterance to the current recognizer's session (on the kit
    // thread, after the work queued before): the text with its confidence
    // (0-3) and alternates "text=confidence;text=confidence" (may be null).
    // Gives 1 when queued.
    typedef int32_t (*WinRTStandInSpeakFunction)(const char* text, int32_t confidence, const char* alternates);
    int32_t winrtStandIn_Speak(const char* text, int32_t confidence, const char* alternates);
    // Dictation: the hypotheses "h1;h2" (may be null), then the text as a
    // result with its confidence (kit thread). Gives 1 when queued.
    typedef int32_t (*WinRTStandInDictateFunction)(const char* text, int32_t confidence, const char* hypotheses);
    int32_t winrtStandIn_Dictate(const char* text, int32_t confidence, const char* hypotheses);
    // The scenario of the current recognizer's topic constraint, -1 without.
    typedef int32_t (*WinRTStandInScenarioFunction)();
    int32_t winrtStandIn_LastTopicScenario();
    // Ends the current session with the status (kit thread).
    typedef void (*WinRTStandInEndSessionFunction)(int32_t status);
    void winrtStandIn_EndSession(int32_t status);
    // The current session: 0 idle, 1 started, 2 paused, -1 no recognizer.
    typedef int32_t (*WinRTStandInSessionStateFunction)();
    int32_t winrtStandIn_SessionState();
    // What the recognizers did since the last call, "Clear;Append;Compile;
    // Start;Pause;Resume;Stop;End;" entries; copies it (cut to the size) and
    // gives its full length, then forgets it.
    typedef uint32_t (*WinRTStandInSpeechLogFunction)(char* buffer, uint32_t size);
    uint32_t winrtStandIn_SpeechLog(char* buffer, uint32_t size);
    // Value views hand back at most this many strings per GetMany (0: all).
    typedef void (*WinRTStandInLimitFunction)(uint32_t count);
    void winrtStandIn_LimitGetMany(uint32_t count);
}
