#pragma once

// The native side of the scripts' dictation recognizer: free-form dictation
// through its own platform speech recognizer with one topic constraint and
// that recognizer's continuous session. The phrase recognition system keeps
// the list of live dictation recognizers: dictation and phrase recognition
// never run at the same time, nor two dictation sessions.
//
// The platform calls back on its threads through the DictationEventSink,
// which posts plug-in events; the recognizer's handler entries take them on
// the main thread (ignoring other owners' events) and call the script's
// four invoke methods: hypotheses, results at least as confident as the
// minimum (the platform's scale, lower is more confident), session
// completions with their cause and errors. Platform operations (compile,
// start, stop) run one after another on the recognizer's step queue; the
// status becomes Running or Stopped only when the start or stop action
// completes. Failed platform calls log an error with the system's text of
// the code and hand the message to the script's error event; the recognizer
// is then Failed: Start and the timeout setters do nothing and the getters
// answer 0, until a session ends with Success, UserCanceled or
// TimeoutExceeded. A failed compilation leaves the queue holding the compile
// step: the recognizer does nothing more until destroyed.
//
// Lifetime: interlocked counts. The creator holds one reference and the sink
// a second; Destroy releases the creator's and the sink, and the object goes
// when the platform has released the sink (pending operations keep it).
//
// Threading: main thread, except the sink, ReportDictationFailure and
// ReportDictationError (any thread: they log and post) and DestroyThreaded
// (any thread: it only takes a handle and posts the destroy event).

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "Runtime/Core/Plugins/PluginGUID.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/VR/Speech/AsyncStepQueue.h"
#include "Runtime/VR/Speech/EngineComObject.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"
#include "Runtime/VR/Speech/SpeechEvents.h"
#include "Runtime/VR/Speech/WinRTInterfaces.h"

typedef struct _MonoObject MonoObject;

// The events of a dictation recognizer (first payload word: the owner).
// Result: text (string handle), confidence.
constexpr PluginGUID kDictationResultEvent = {0xBBC1C377E707B94Aull, 0xBA7B3A8059E9A1EDull};
// Hypothesis: text (string handle), 0.
constexpr PluginGUID kDictationHypothesisEvent = {0x71325B306276B442ull, 0x976AB25C6FBAC6A7ull};
// Session completed: the platform's completion status.
constexpr PluginGUID kDictationSessionCompletedEvent = {0x398A87DE20656A41ull, 0x9C17579FF8AD71BFull};
// Error: message (heap text under "Speech"), HRESULT.
constexpr PluginGUID kDictationErrorEvent = {0xB25E4F21DA1C1247ull, 0x8CD766AABE777E5Aull};
// Compilation completed: a byte, 1 when the operation completed.
constexpr PluginGUID kDictationCompilationEvent = {0xF2604B5C07A3E047ull, 0x87D95E05968B22D8ull};
// Action completed: the action's status.
constexpr PluginGUID kDictationActionEvent = {0x83E9879B57AA7045ull, 0x9A4757C26CA07536ull};
// {D0FF44D7-34EB-E7A6-2E81-AD8E0A9CB7B5}: payload (recognizer, strong
// managed handle).
constexpr PluginGUID kDictationRecognizerDestroyEvent = {0xE7A634EBD0FF44D7ull, 0xB5B79C0A8EAD812Eull};

// The platform's HRESULT when dictation is turned off in the privacy
// settings.
constexpr HRESULT kSpeechPrivacyPolicyNotAccepted = static_cast<HRESULT>(0x80045509u);

// The causes a script hears when a session completes.
enum DictationCompletionCause : int32_t
{
    kDictationCompleted = 0,
    kDictationAudioQualityFailure = 1,
    kDictationCanceled = 2,
    kDictationTimeoutExceeded = 3,
    kDictationPauseLimitExceeded = 4,
    kDictationNetworkFailure = 5,
    kDictationMicrophoneUnavailable = 6,
    kDictationUnknownError = 7,
};

// The cause of a platform completion status (4 is never produced).
int32_t DictationCompletionCauseOfStatus(int32_t completionStatus);
// The status a completion leaves: Stopped for Success, UserCanceled and
// TimeoutExceeded, otherwise Failed.
RecognitionStatus DictationStatusAfterCompletion(int32_t completionStatus);
// Seconds as the platform's 64-bit count of 100-nanosecond units, truncated
// toward zero; NaN and negative values give 0, values past the range the
// largest count.
int64_t DictationSecondsToTimeout(float seconds);
float DictationTimeoutToSeconds(int64_t units);

class DictationRecognizer;

// The COM object the platform calls back: the session's ResultGenerated and
// Completed, the recognizer's HypothesisGenerated and the completions of
// compilations and actions. It holds a counted reference on its recognizer.
class DictationEventSink final
    : public EngineComObject<DictationEventSink, ISessionResultGeneratedHandler, ISessionCompletedHandler,
                             IHypothesisGeneratedHandler, ICompilationCompletedHandler, IAsyncActionCompletedHandler>
{
public:
    static const IID kIids[];
    static const uint32_t kIidCount;

    explicit DictationEventSink(DictationRecognizer* owner);
    ~DictationEventSink();
    void* FindInterface(const IID& iid);

    HRESULT Invoke(ISpeechContinuousRecognitionSession* session,
                   ISpeechContinuousRecognitionResultGeneratedEventArgs* arguments) override;
    HRESULT Invoke(ISpeechContinuousRecognitionSession* session,
                   ISpeechContinuousRecognitionCompletedEventArgs* arguments) override;
    HRESULT Invoke(ISpeechRecognizer* recognizer, ISpeechRecognitionHypothesisGeneratedEventArgs* arguments) override;
    HRESULT Invoke(IAsyncOperationOfCompilationResult* operation, AsyncStatus status) override;
    HRESULT Invoke(IAsyncAction* action, AsyncStatus status) override;

    ISessionResultGeneratedHandler* AsResultHandler() { return this; }
    ISessionCompletedHandler* AsCompletedHandler() { return this; }
    IHypothesisGeneratedHandler* AsHypothesisHandler() { return this; }
    ICompilationCompletedHandler* AsCompilationHandler() { return this; }
    IAsyncActionCompletedHandler* AsActionHandler() { return this; }

private:
    DictationRecognizer* m_Owner;
};

class DictationRecognizer : public IUnknown
{
public:
    // Construction steps; a failure leaves its text in `error` (the caller
    // releases the half-made recognizer). The compile step runs before the
    // constructor returns.
    DictationRecognizer(MonoObject* managedObject, int32_t minimumConfidence, int32_t topic, CoreString& error);
    DictationRecognizer(const DictationRecognizer&) = delete;
    DictationRecognizer& operator=(const DictationRecognizer&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    void Start();
    void Stop();
    RecognitionStatus GetStatus() const { return m_Status; }
    int32_t GetMinimumConfidence() const { return m_MinimumConfidence; }
    float GetAutoSilenceTimeoutSeconds();
    void SetAutoSilenceTimeoutSeconds(float seconds);
    float GetInitialSilenceTimeoutSeconds();
    void SetInitialSilenceTimeoutSeconds(float seconds);

    // Main thread: out of the system, unsubscribed, handlers unregistered,
    // a running session stopped, the creator's reference released.
    void Destroy();
    // Any thread: posts the destroy event with a strong handle on the
    // managed object.
    void DestroyThreaded();
    static void OnDestroyEvent(const void* payload);

    // The steps (main thread, from the step queue; the owner is the
    // recognizer).
    static void CompileStep(void* owner);
    static void StartStep(void* owner);
    static void StopStep(void* owner);

    // Sink invocations (platform threads).
    void PostResult(HSTRING text, int32_t confidence);
    void PostHypothesis(HSTRING text);
    void PostSessionCompleted(int32_t completionStatus);
    void PostCompilationCompleted(bool completed);
    void PostActionCompleted(AsyncStatus status);

    // Main-thread handlers.
    void OnResultGenerated(HSTRING text, int32_t confidence);
    void OnHypothesisGenerated(HSTRING text);
    void OnSessionCompleted(int32_t completionStatus);
    void OnError(const char* message, HRESULT result);
    void OnCompilationCompleted(bool completed);
    void OnActionCompleted(AsyncStatus status);

    // Read-outs (tests and checks).
    AsyncStepQueue& GetStepQueue() { return *m_Steps; }
    // The step in progress, or null.
    AsyncStep GetStepInProgress() const;
    uint32_t CountForTests() const { return m_Count.load(std::memory_order_relaxed); }
    // Null after Destroy (benchmarks call its invocations directly).
    DictationEventSink* GetSink() const { return m_Sink; }
    bool HasManagedObject() const { return m_HasManagedObject; }
    // Tests: the status a running session would have.
    void SetStatusForTests(RecognitionStatus status) { m_Status = status; }

private:
    ~DictationRecognizer();
    bool Construct(MonoObject* managedObject, int32_t topic, CoreString& error);
    bool ManagedObjectExists() const;
    MonoObject* ResolveManagedObject() const;
    void Advance() { m_Steps->Advance(true); }

    // In the order of the record.
    std::atomic<uint32_t> m_Count{1};
    ISpeechRecognizer* m_Recognizer = nullptr;
    ISpeechContinuousRecognitionSession* m_Session = nullptr;
    ISpeechRecognizerTimeouts* m_Timeouts = nullptr;
    DictationEventSink* m_Sink = nullptr;
    AsyncStepQueue* m_Steps = nullptr;
    int32_t m_MinimumConfidence;
    ManagedObjectHandle m_ManagedObject;
    RecognitionStatus m_Status = kRecognitionStopped;
    EventRegistrationToken m_HypothesisToken = {0};
    EventRegistrationToken m_ResultToken = {0};
    EventRegistrationToken m_CompletedToken = {0};
    SpeechEventHandler m_ResultHandler;
    SpeechEventHandler m_HypothesisHandler;
    SpeechEventHandler m_SessionHandler;
    SpeechEventHandler m_ErrorHandler;
    SpeechEventHandler m_CompilationHandler;
    SpeechEventHandler m_ActionHandler;
    // Kept beside the handle: the native overrides have no scripting
    // runtime to resolve it.
    bool m_HasManagedObject = false;
};

// Speech recognition unsupported: null with the text "Speech recognition is
// not supported on this machine.". Otherwise a new recognizer under the
// "Speech" label; when its construction failed, the text says why and the
// recognizer has been released (null).
DictationRecognizer* CreateDictationRecognizer(MonoObject* managedObject, int32_t minimumConfidence, int32_t topic,
                                               CoreString& error);

// A failed platform call of the owner: a non-negative result does nothing
// and answers true. Otherwise logs "<message> [<system text>]" as an error,
// posts the error event (the message in a heap buffer of exactly its length
// under "Speech") and answers false.
bool ReportDictationFailure(DictationRecognizer* owner, HRESULT result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same without a code: logs the message and posts it with HRESULT 0.
void ReportDictationError(DictationRecognizer* owner, const char* format, ...) __attribute__((format(printf, 2, 3)));
