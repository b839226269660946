#pragma once

// The process-wide owner of the platform speech recognizer and its
// continuous recognition session, shared by every phrase recognizer. It keeps
// the recognizer's constraint list in step with the live recognizers (every
// change passes through pause or stop, recompilation, and resume or start),
// and routes each result to the recognizer whose constraint produced it,
// trying up to 32 alternates when that one does not take it. It also keeps
// the live dictation recognizers, because dictation and phrase recognition
// exclude each other.
//
// Every session set-up increments the generation; the sink of that
// generation reads the platform's callbacks on platform threads and posts
// them as plug-in events; the main-thread handlers ignore events of older
// generations. Failed platform calls raise error 9 and set Failed; result
// statuses raise their mapped codes (5 is never produced). Scripts hear of
// errors and status changes through the managed class's two static methods
// (or the native overrides below).
//
// Threading: everything on the main thread (the handlers at the plug-in
// event dispatch), except the sink, which only reads platform objects, sets
// the step queue's completion flag, reads the player's pause state and
// posts.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Plugins/PluginGUID.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/VR/Speech/AsyncStepQueue.h"
#include "Runtime/VR/Speech/EngineComObject.h"
#include "Runtime/VR/Speech/SpeechEvents.h"
#include "Runtime/VR/Speech/WinRTInterfaces.h"

class DictationRecognizer;
class PhraseRecognizer;
class PhraseRecognitionSystem;
struct PhraseRecognizedData;

enum RecognitionStatus : int32_t
{
    kRecognitionStopped = 0,
    kRecognitionRunning = 1,
    kRecognitionFailed = 2,
};

// Error codes given to scripts.
enum SpeechErrorCode : int32_t
{
    kSpeechErrorNoError = 0,
    kSpeechErrorTopicLanguageNotSupported = 1,
    kSpeechErrorGrammarLanguageMismatch = 2,
    kSpeechErrorGrammarCompilationFailure = 3,
    kSpeechErrorAudioQualityFailure = 4,
    kSpeechErrorTimeoutExceeded = 6,
    kSpeechErrorNetworkFailure = 7,
    kSpeechErrorMicrophoneUnavailable = 8,
    kSpeechErrorUnknown = 9,
};

// The script code of a platform result status.
int32_t SpeechErrorCodeOfResultStatus(int32_t resultStatus);

// The events the sink posts (first payload word: the generation).
constexpr PluginGUID kPhraseActionCompletedEvent = {0x8F2BBCF6D0D3452Dull, 0xAB51906569CAA8D2ull};
constexpr PluginGUID kPhraseCompilationCompletedEvent = {0x40AEBEDC7C9744B2ull, 0xB42AB8234303D476ull};
constexpr PluginGUID kPhraseSessionCompletedEvent = {0x8AAA6C6C407D4411ull, 0x94818557AC53A8B8ull};
constexpr PluginGUID kPhraseResultGeneratedEvent = {0x0A6EB1800C084AF5ull, 0xAEA4DC847B84F919ull};

// The placeholder's keyword: a phrase nobody says, so the session runs
// while no script recognizer does.
constexpr const char16_t kPlaceholderKeyword[] = u"qrtcxzcdddddjksfmjmadlsfbnsdjkclmfasxnemkzwlaxfngvzmklsdcnvmk";

// The most alternates a result is offered through.
constexpr uint32_t kMaxResultAlternates = 32;

// Native replacements of the script side (tests, benchmarks, programs
// without scripts): when installed, errors, status changes, refusals and
// recognized phrases go here instead of the managed methods and exceptions.
struct SpeechScriptOverrides
{
    void (*errorRaised)(int32_t code);
    void (*statusChanged)(int32_t status);
    // A refusal the script would see as an exception.
    void (*exceptionRaised)(const char* message);
    // Whether the script took it.
    bool (*phraseRecognized)(PhraseRecognizer* recognizer, const PhraseRecognizedData& data);
    // A dictation recognizer's four script events (texts in UTF-16 with
    // their length).
    void (*dictationResult)(DictationRecognizer* recognizer, const char16_t* text, uint32_t length, int32_t confidence);
    void (*dictationHypothesis)(DictationRecognizer* recognizer, const char16_t* text, uint32_t length);
    void (*dictationCompleted)(DictationRecognizer* recognizer, int32_t cause);
    void (*dictationError)(DictationRecognizer* recognizer, const char* message, int32_t result);
};
// Null restores the managed calls.
void SetSpeechScriptOverrides(const SpeechScriptOverrides* overrides);
const SpeechScriptOverrides* GetSpeechScriptOverrides();
// The engine's managed exception with the text (or the override's).
void RaiseSpeechException(const char* message);

// The COM object the platform calls back: the session's Completed and
// ResultGenerated handlers and the completion handlers of compilations and
// actions, for one generation.
class PhraseEventSink final
    : public EngineComObject<PhraseEventSink, ISessionCompletedHandler, ISessionResultGeneratedHandler,
                             ICompilationCompletedHandler, IAsyncActionCompletedHandler>
{
public:
    static const IID kIids[];
    static const uint32_t kIidCount;

    PhraseEventSink(PhraseRecognitionSystem* system, uint32_t generation)
        : m_System(system), m_Generation(generation)
    {
    }
    void* FindInterface(const IID& iid);

    HRESULT Invoke(ISpeechContinuousRecognitionSession* session,
                   ISpeechContinuousRecognitionCompletedEventArgs* arguments) override;
    HRESULT Invoke(ISpeechContinuousRecognitionSession* session,
                   ISpeechContinuousRecognitionResultGeneratedEventArgs* arguments) override;
    HRESULT Invoke(IAsyncOperationOfCompilationResult* operation, AsyncStatus status) override;
    HRESULT Invoke(IAsyncAction* action, AsyncStatus status) override;

    ISessionCompletedHandler* AsCompletedHandler() { return this; }
    ISessionResultGeneratedHandler* AsResultHandler() { return this; }
    ICompilationCompletedHandler* AsCompilationHandler() { return this; }
    IAsyncActionCompletedHandler* AsActionHandler() { return this; }
    uint32_t GetGeneration() const { return m_Generation; }

private:
    PhraseRecognitionSystem* m_System;
    uint32_t m_Generation;
};

class PhraseRecognitionSystem
{
public:
    PhraseRecognitionSystem();
    PhraseRecognitionSystem(const PhraseRecognitionSystem&) = delete;
    PhraseRecognitionSystem& operator=(const PhraseRecognitionSystem&) = delete;

    RecognitionStatus GetStatus() const { return m_Status; }
    // Restart: sets the session up unless it runs; refusals reach the
    // script as exceptions.
    void StartSession();
    void Shutdown();

    void AddRecognizer(PhraseRecognizer* recognizer);
    void RemoveRecognizer(PhraseRecognizer* recognizer);
    void OnRecognizerStarted();
    void OnRecognizerStopped();
    void AddDictationRecognizer(DictationRecognizer* recognizer);
    void RemoveDictationRecognizer(DictationRecognizer* recognizer);
    const dynamic_array<DictationRecognizer*>& GetDictationRecognizers() const { return m_DictationRecognizers; }

    void RaiseError(int32_t code);
    void SetStatus(RecognitionStatus status);
    void FailWithResultStatus(int32_t resultStatus);

    // Whether the recognizer the constraint belongs to took the result.
    bool DispatchResult(ISpeechRecognitionConstraint* constraint, ISpeechRecognitionResult* result);

    // Sink invocations (platform threads).
    void PostActionCompleted(uint32_t generation, HRESULT result);
    void PostCompilationCompleted(uint32_t generation, int32_t resultStatus);
    void PostSessionCompleted(uint32_t generation, int32_t completionStatus);
    // Drops the result while the player is paused; else posts it with a
    // counted reference.
    void PostResult(uint32_t generation, ISpeechRecognitionResult* result);

    // Main-thread handlers.
    void OnActionCompleted(HRESULT result);
    void OnCompilationCompleted(int32_t resultStatus);
    void OnSessionCompleted(int32_t completionStatus);
    void OnResultGenerated(ISpeechRecognitionResult* result);

    static void OnPlayerPause(const void* user, bool paused);

    // The steps (main thread, from the step queue; the owner is the system).
    static void StartStep(void* owner);
    static void RecompileStep(void* owner);
    static void StopStep(void* owner);
    static void PauseStep(void* owner);
    static void ResumeStep(void* owner);

    // Read-outs (tests and checks).
    uint32_t GetGeneration() const { return m_Generation.load(std::memory_order_relaxed); }
    bool IsSessionIdle() const { return m_SessionIdle; }
    bool AreConstraintsChanged() const { return m_ConstraintsChanged; }
    int32_t GetRunningCount() const { return m_RunningCount; }
    PhraseRecognizer* GetPlaceholder() const { return m_Placeholder; }
    const dynamic_array<PhraseRecognizer*>& GetRecognizers() const { return m_Recognizers; }
    AsyncStepQueue& GetStepQueue() { return m_Steps; }
    // The step in progress, or null.
    AsyncStep GetStepInProgress() const;

private:
    void FailStep();
    // A refused session start: the script's exception, or a warning when no
    // script asked (the player's resume).
    void Refuse(const char* message);
    void ScheduleAfterListChange();
    void ReleasePlatformObjects();

    RecognitionStatus m_Status = kRecognitionStopped;
    bool m_SessionIdle = true;
    PhraseRecognizer* m_Placeholder = nullptr;
    dynamic_array<PhraseRecognizer*> m_Recognizers;
    dynamic_array<DictationRecognizer*> m_DictationRecognizers;
    bool m_ConstraintsChanged = false;
    int32_t m_RunningCount = 0;
    // Written on the main thread, compared by the sink on platform threads.
    std::atomic<uint32_t> m_Generation{0};
    ISpeechRecognizer* m_Recognizer = nullptr;
    ISpeechContinuousRecognitionSession* m_Session = nullptr;
    PhraseEventSink* m_Sink = nullptr;
    EventRegistrationToken m_CompletedToken = {0};
    EventRegistrationToken m_ResultToken = {0};
    SpeechEventHandler m_ActionHandler;
    SpeechEventHandler m_CompilationHandler;
    SpeechEventHandler m_SessionHandler;
    SpeechEventHandler m_ResultHandler;
    AsyncStepQueue m_Steps;
    bool m_ResumeAfterPause = false;
    bool m_RaiseRefusals = true;
};

// Created on the first call under the "Speech" label; never destroyed.
PhraseRecognitionSystem& GetPhraseRecognitionSystem();
// Whether the instance exists (nothing is made).
bool HasPhraseRecognitionSystem();
