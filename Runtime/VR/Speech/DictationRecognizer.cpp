/*
 * Drives a Windows continuous speech recognition session for a managed dictation object.
 * Compiling, starting and stopping are asynchronous operations, run as steps of an AsyncStepQueue
 * so that they never overlap. The platform calls a DictationEventSink, which turns each callback
 * into a plug-in event; the registered handlers then update the status and call the managed object
 * or the script overrides. Recognizer and sink hold references to each other, so an object must go
 * through Destroy, which detaches the callbacks, closes the queue and breaks that cycle.
 */
#include "Runtime/VR/Speech/DictationRecognizer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Kits/Win32/Win32ErrorText.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

namespace
{
constexpr const char kNotSupported[] = "Speech recognition is not supported on this machine.";
// Windows counts time spans in units of 100 nanoseconds, ten million to the second.
constexpr double kUnitsPerSecond = 10.0 * 1000.0 * 1000.0;

// The destroy event's payload, copied as raw bytes through the event queue. The handle is not
// released by a destructor on the way: whoever ends up with the payload releases it by hand.
struct DestroyPayload
{
    DictationRecognizer* recognizer;
    ManagedObjectHandle handle;
};

// A function-local static is built on first use, so it exists before the first recognizer
// registers it and serves all recognizers.
SpeechEventCleanup& DestroyHandler()
{
    static SpeechEventCleanup handler(kDictationRecognizerDestroyEvent, &DictationRecognizer::OnDestroyEvent);
    return handler;
}

// The result handler is given this cleanup because the event payload owns its string;
// OnResultGenerated only reads the text and must not delete it.
SpeechEventCleanup& ResultCleanup()
{
    static SpeechEventCleanup cleanup(kDictationResultEvent, &SpeechCleanupDeleteString);
    return cleanup;
}

SpeechEventCleanup& HypothesisCleanup()
{
    static SpeechEventCleanup cleanup(kDictationHypothesisEvent, &SpeechCleanupDeleteString);
    return cleanup;
}

// An error payload owns a message from FormatHeapMessage, so its cleanup is the freeing one and
// OnError must not keep the pointer.
SpeechEventCleanup& ErrorCleanup()
{
    static SpeechEventCleanup cleanup(kDictationErrorEvent, &SpeechCleanupFreeMessage);
    return cleanup;
}

DictationRecognizer* Owner(void* owner)
{
    return static_cast<DictationRecognizer*>(owner);
}

// Undoes the widening done when posting: only the low 32 bits count, and their sign returns. The
// HRESULT 0x80004005 travels as the positive word 0x80004005 and comes back as -2147467259.
int32_t Word(const void* payload, size_t index)
{
    return static_cast<int32_t>(static_cast<uint32_t>(SpeechPayloadWord(payload, index)));
}

HSTRING StringWord(const void* payload)
{
    return reinterpret_cast<HSTRING>(SpeechPayloadWord(payload, 1));
}

// This and the following Handle functions are plain function pointers for the event handlers: they
// unpack the payload words in the order Post, PostString and PostError wrote them and forward to
// the member function. A change of word order must be made on both sides.
void HandleResult(void* owner, const void* payload)
{
    Owner(owner)->OnResultGenerated(StringWord(payload), Word(payload, 2));
}

void HandleHypothesis(void* owner, const void* payload)
{
    Owner(owner)->OnHypothesisGenerated(StringWord(payload));
}

void HandleSessionCompleted(void* owner, const void* payload)
{
    Owner(owner)->OnSessionCompleted(Word(payload, 1));
}

void HandleError(void* owner, const void* payload)
{
    Owner(owner)->OnError(reinterpret_cast<const char*>(SpeechPayloadWord(payload, 1)), Word(payload, 2));
}

void HandleCompilation(void* owner, const void* payload)
{
    // The word was posted as 1 or 0; only its low byte is tested.
    Owner(owner)->OnCompilationCompleted((SpeechPayloadWord(payload, 1) & 0xFF) != 0);
}

void HandleAction(void* owner, const void* payload)
{
    Owner(owner)->OnActionCompleted(static_cast<AsyncStatus>(Word(payload, 1)));
}

// Every event but the destroy one has this three-word layout: owner, first value, second value.
// Nothing here is owned by the payload, so a refused post needs no clean-up.
void Post(PluginGUID key, DictationRecognizer* owner, uintptr_t first, uintptr_t second)
{
    const uintptr_t payload[3] = {reinterpret_cast<uintptr_t>(owner), first, second};
    PostSpeechEvent(GetPluginEventQueue(), key, payload, sizeof(payload));
}

// Posts an event whose payload owns the string; deletes it when refused.
void PostString(PluginGUID key, DictationRecognizer* owner, HSTRING text, uintptr_t second)
{
    const uintptr_t payload[3] = {reinterpret_cast<uintptr_t>(owner), reinterpret_cast<uintptr_t>(text), second};
    if (!PostSpeechEvent(GetPluginEventQueue(), key, payload, sizeof(payload)))
        WindowsDeleteString(text);
}

// The message in a heap buffer of exactly its length plus the terminator.
char* FormatHeapMessage(const char* format, va_list args)
{
    va_list measure;
    // The measuring pass consumes its argument list, so it works on a copy and leaves `args` for
    // the pass that writes.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A text of 5 characters gets 6 bytes. An empty text, or a negative length from a formatting
    // error, gets one byte that holds just the terminator.
    const size_t size = length > 0 ? static_cast<size_t>(length) + 1 : 1;
    // Failure is tolerated here, so callers must expect null; they then log the bare format string
    // and post no error event.
    char* message = static_cast<char*>(
        AllocateWithLabel(size, 1, kMemSpeech, kAllocateOptionTolerateFailure, __FILE__, __LINE__));
    if (message == nullptr)
        return nullptr;
    if (length > 0)
        std::vsnprintf(message, size, format, args);
    else
        message[0] = 0;
    return message;
}

// Takes over `message`: the event owns it once the post is accepted, and it is freed here when the
// post is refused.
void PostError(DictationRecognizer* owner, char* message, HRESULT result)
{
    const uintptr_t payload[3] = {reinterpret_cast<uintptr_t>(owner), reinterpret_cast<uintptr_t>(message),
                                  static_cast<uint32_t>(result)};
    if (!PostSpeechEvent(GetPluginEventQueue(), kDictationErrorEvent, payload, sizeof(payload)))
        FreeWithLabel(message, kMemSpeech);
}

MonoString* NewManagedString(HSTRING text)
{
    uint32_t length = 0;
    // A null HSTRING is the valid empty string in the Windows Runtime. The length is passed on
    // explicitly, so a text with an embedded null character is not cut short.
    const char16_t* characters = WindowsGetStringRawBuffer(text, &length);
    return g_MonoFunctions.mono_string_new_utf16(Scripting::GetCurrentDomain(),
                                                 reinterpret_cast<const mono_unichar2*>(characters != nullptr ? characters : u""),
                                                 characters != nullptr ? static_cast<int32_t>(length) : 0);
}

// An instance method of the managed recognizer with the arguments `fill`
// adds, skipped when the engine assembly lacks it.
template<class Fill>
void CallInstance(MonoObject* target, MonoMethod* method, Fill fill)
{
    // A null target is the ordinary case of a managed object that was collected between the
    // caller's check and this call.
    if (target == nullptr || method == nullptr)
        return;
    ScriptingMethod scripting;
    scripting.method = method;
    scripting.isInstance = true;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(target, scripting);
    fill(call);
    call.Invoke(nullptr);
}

// Takes the pointer by reference and clears it, so a second call on the same field does nothing.
template<class T>
void ReleaseAndForget(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}
} // namespace

// ---- conversions

int32_t DictationCompletionCauseOfStatus(int32_t completionStatus)
{
    // Maps the platform's completion status to the cause handed to the script. A status without
    // its own case, SpeechResultUnknown among them, becomes the unknown error.
    switch (completionStatus)
    {
        case SpeechResultSuccess:
            return kDictationCompleted;
        case SpeechResultAudioQualityFailure:
            return kDictationAudioQualityFailure;
        case SpeechResultUserCanceled:
            return kDictationCanceled;
        case SpeechResultTimeoutExceeded:
            return kDictationTimeoutExceeded;
        case SpeechResultNetworkFailure:
            return kDictationNetworkFailure;
        case SpeechResultMicrophoneUnavailable:
            return kDictationMicrophoneUnavailable;
        default:
            return kDictationUnknownError;
    }
}

// A user's cancel and a timeout are normal ends, so the recognizer counts as stopped and Start may
// run again. With the other statuses it counts as failed, and Start then returns without queuing
// anything.
RecognitionStatus DictationStatusAfterCompletion(int32_t completionStatus)
{
    return completionStatus == SpeechResultSuccess || completionStatus == SpeechResultUserCanceled ||
                   completionStatus == SpeechResultTimeoutExceeded
               ? kRecognitionStopped
               : kRecognitionFailed;
}

int64_t DictationSecondsToTimeout(float seconds)
{
    // The product is formed in double, as a float holds only about seven digits. 1.5 seconds gives
    // 15,000,000 units, while a negative number or NaN gives 0.
    const double units = static_cast<double>(seconds) * 10.0 * 1000.0 * 1000.0;
    if (std::isnan(units) || units <= 0.0)
        return 0;
    // 2^63: the first value past the range.
    if (units >= 9223372036854775808.0)
        return INT64_MAX;
    return static_cast<int64_t>(units);
}

// The reverse conversion, again through double: 50,000,000 units give 5 seconds.
float DictationTimeoutToSeconds(int64_t units)
{
    return static_cast<float>(static_cast<double>(units) / kUnitsPerSecond);
}

// ---- reports

bool ReportDictationFailure(DictationRecognizer* owner, HRESULT result, const char* format, ...)
{
    // Success codes are those with the sign bit clear, so S_FALSE (1) passes as well.
    if (result >= 0)
        return true;
    va_list args;
    va_start(args, format);
    char* message = FormatHeapMessage(format, args);
    va_end(args);
    CoreString system = FormatWindowsError(result);
    // The system's texts end with a line end: the log line is one line.
    while (!system.empty() && (system.back() == '\n' || system.back() == '\r'))
        system.Resize(system.size() - 1);
    ORVEX_ERROR("%s [%s]", message != nullptr ? message : format, system.c_str());
    // From here on the message belongs to PostError, so it must not be read again; that is why the
    // log line comes first.
    if (message != nullptr)
        PostError(owner, message, result);
    return false;
}

// For failures without a system error code. The event carries S_OK, yet OnError still marks the
// recognizer failed, as it does not look at the code.
void ReportDictationError(DictationRecognizer* owner, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* message = FormatHeapMessage(format, args);
    va_end(args);
    ORVEX_ERROR("%s", message != nullptr ? message : format);
    if (message != nullptr)
        PostError(owner, message, S_OK);
}

// ---- the sink

const IID DictationEventSink::kIids[] = {IID_ISessionResultGeneratedHandler, IID_ISessionCompletedHandler,
                                         IID_IHypothesisGeneratedHandler, IID_ICompilationCompletedHandler,
                                         IID_IAsyncActionCompletedHandler};
// Must equal the number of entries in kIids, and each entry needs its branch in FindInterface.
const uint32_t DictationEventSink::kIidCount = 5;

// The sink holds a reference to its owner, so a callback that arrives while the platform still
// holds the sink finds a live recognizer. The recognizer holds the sink in turn; Destroy ends the
// cycle by releasing m_Sink.
DictationEventSink::DictationEventSink(DictationRecognizer* owner) : m_Owner(owner)
{
    m_Owner->AddRef();
}

DictationEventSink::~DictationEventSink()
{
    m_Owner->Release();
}

// Each handler interface is a separate base with its own address inside the object, so the
// matching As function must supply the pointer. An unknown id gives null.
void* DictationEventSink::FindInterface(const IID& iid)
{
    if (iid == IID_ISessionResultGeneratedHandler)
        return AsResultHandler();
    if (iid == IID_ISessionCompletedHandler)
        return AsCompletedHandler();
    if (iid == IID_IHypothesisGeneratedHandler)
        return AsHypothesisHandler();
    if (iid == IID_ICompilationCompletedHandler)
        return AsCompilationHandler();
    if (iid == IID_IAsyncActionCompletedHandler)
        return AsActionHandler();
    return nullptr;
}

// Reads text and confidence of a finished phrase and posts them. Problems go to the script as
// error events, and the platform is told S_OK in every case.
HRESULT DictationEventSink::Invoke(ISpeechContinuousRecognitionSession*,
                                   ISpeechContinuousRecognitionResultGeneratedEventArgs* arguments)
{
    constexpr const char kFailure[] = "ERROR:  unexpected error retrieving dictation result!";
    ISpeechRecognitionResult* result = nullptr;
    HRESULT hr = arguments != nullptr ? arguments->get_Result(&result) : E_POINTER;
    // A success that delivers no object is turned into a failure, so that the call on `result`
    // below cannot meet null. The same pattern recurs throughout this code.
    if (hr >= 0 && result == nullptr)
        hr = E_POINTER;
    if (!ReportDictationFailure(m_Owner, hr, kFailure))
        return S_OK;
    HSTRING text = nullptr;
    SpeechRecognitionConfidence confidence = SpeechConfidenceRejected;
    hr = result->get_Text(&text);
    if (hr >= 0)
        hr = result->get_Confidence(&confidence);
    result->Release();
    if (!ReportDictationFailure(m_Owner, hr, kFailure))
    {
        // The text may have been read before get_Confidence failed; nobody has taken it over yet,
        // so it is deleted here.
        if (text != nullptr)
            WindowsDeleteString(text);
        return S_OK;
    }
    // Ownership of the string passes to PostResult. A null string is passed on too, since it
    // stands for an empty text.
    m_Owner->PostResult(text, confidence);
    return S_OK;
}

HRESULT DictationEventSink::Invoke(ISpeechContinuousRecognitionSession*,
                                   ISpeechContinuousRecognitionCompletedEventArgs* arguments)
{
    SpeechRecognitionResultStatus status = SpeechResultUnknown;
    const HRESULT hr = arguments != nullptr ? arguments->get_Status(&status) : E_POINTER;
    // When the status cannot be read, the error event takes the place of the completion event, so
    // the script is still told that something ended the session.
    if (ReportDictationFailure(m_Owner, hr, "ERROR:  unable to retrieve speech recognition status!"))
        m_Owner->PostSessionCompleted(status);
    return S_OK;
}

// Hypotheses are interim guesses, so unlike results they carry no confidence and are not filtered
// by one.
HRESULT DictationEventSink::Invoke(ISpeechRecognizer*, ISpeechRecognitionHypothesisGeneratedEventArgs* arguments)
{
    ISpeechRecognitionHypothesis* hypothesis = nullptr;
    HRESULT hr = arguments != nullptr ? arguments->get_Hypothesis(&hypothesis) : E_POINTER;
    if (hr >= 0 && hypothesis == nullptr)
        hr = E_POINTER;
    if (!ReportDictationFailure(m_Owner, hr, "ERROR:  unexpected error retrieving hypothesis!"))
        return S_OK;
    HSTRING text = nullptr;
    hr = hypothesis->get_Text(&text);
    hypothesis->Release();
    if (ReportDictationFailure(m_Owner, hr, "ERROR:  unexpected error retrieving hypothesis text!"))
        m_Owner->PostHypothesis(text);
    return S_OK;
}

HRESULT DictationEventSink::Invoke(IAsyncOperationOfCompilationResult*, AsyncStatus status)
{
    // An operation that was cancelled or ended in an error counts as a failed compilation.
    m_Owner->PostCompilationCompleted(status == AsyncStatusCompleted);
    return S_OK;
}

HRESULT DictationEventSink::Invoke(IAsyncAction*, AsyncStatus status)
{
    // Serves both StartAsync and StopAsync; OnActionCompleted tells them apart by the step in
    // progress.
    m_Owner->PostActionCompleted(status);
    return S_OK;
}

// ---- construction

DictationRecognizer::DictationRecognizer(MonoObject* managedObject, int32_t minimumConfidence, int32_t topic,
                                         CoreString& error)
    : m_MinimumConfidence(minimumConfidence),
      m_ResultHandler(kDictationResultEvent, &HandleResult, &ResultCleanup()),
      m_HypothesisHandler(kDictationHypothesisEvent, &HandleHypothesis, &HypothesisCleanup()),
      m_SessionHandler(kDictationSessionCompletedEvent, &HandleSessionCompleted),
      m_ErrorHandler(kDictationErrorEvent, &HandleError, &ErrorCleanup()),
      m_CompilationHandler(kDictationCompilationEvent, &HandleCompilation),
      m_ActionHandler(kDictationActionEvent, &HandleAction)
{
    error.clear();
    void* memory = AllocateWithLabel(sizeof(AsyncStepQueue), alignof(AsyncStepQueue), kMemSpeech, kAllocateOptionNone,
                                     __FILE__, __LINE__);
    // Created before Construct, because Destroy closes this queue even when construction failed at
    // the first call.
    m_Steps = new (memory) AsyncStepQueue(this);
    if (managedObject != nullptr)
    {
        // A weak handle does not keep the managed object alive, so the handlers check that it
        // still exists before each call into it.
        m_ManagedObject.Acquire(managedObject, kGCHandleWeak);
        m_HasManagedObject = true;
    }
    Construct(managedObject, topic, error);
}

// Builds the platform objects in order: recognizer, session, sink with its three event
// registrations, topic constraint, timeouts. It releases its local objects on each early return
// and leaves the member fields to Destroy and the destructor. Handlers are registered and the
// compile step is queued only after the last call that can fail.
bool DictationRecognizer::Construct(MonoObject*, int32_t topic, CoreString& error)
{
    HStringReference className(kRuntimeClassSpeechRecognizer);
    IInspectable* instance = nullptr;
    HRESULT hr = className.GetResult();
    if (hr >= 0)
        hr = RoActivateInstance(className.Get(), &instance);
    if (hr < 0 || instance == nullptr)
    {
        // An unregistered runtime class means a system without this feature, which gets the plain
        // text instead of an error number.
        error = hr == REGDB_E_CLASSNOTREG
                    ? CoreString(kNotSupported)
                    : FormatStringFixedBuffer(
                          "Failed to activate Windows.Media.SpeechRecognition.SpeechRecognizer (hr = 0x%X)",
                          static_cast<unsigned>(hr));
        return false;
    }
    hr = instance->QueryInterface(IID_ISpeechRecognizer, reinterpret_cast<void**>(&m_Recognizer));
    if (hr < 0 || m_Recognizer == nullptr)
    {
        instance->Release();
        error = FormatStringFixedBuffer("Failed to cast IInspectable to ISpeechRecognizer (hr = 0x%X)",
                                        static_cast<unsigned>(hr));
        return false;
    }
    // The second interface is needed just for the session and the hypothesis event, so it is not
    // kept; Destroy queries it again to remove the handler.
    ISpeechRecognizer2* recognizer2 = nullptr;
    hr = instance->QueryInterface(IID_ISpeechRecognizer2, reinterpret_cast<void**>(&recognizer2));
    instance->Release();
    if (hr < 0 || recognizer2 == nullptr)
    {
        error = kNotSupported;
        return false;
    }
    hr = recognizer2->get_ContinuousRecognitionSession(&m_Session);
    if (hr < 0 || m_Session == nullptr)
    {
        recognizer2->Release();
        error = FormatStringFixedBuffer(
            "Failed to get continuous recognition session from ISpeechRecognizer2 (hr = 0x%X)",
            static_cast<unsigned>(hr));
        return false;
    }
    // One sink object receives all callbacks. It must exist before the first registration below,
    // and its constructor already takes a reference to this recognizer.
    m_Sink = NewEngineComObject<DictationEventSink>(kMemSpeech, this);
    if (m_Sink == nullptr)
    {
        recognizer2->Release();
        error = FormatStringFixedBuffer("Failed to register ISpeechRecognizer2::HypothesisGenerated callback (hr = 0x%X)",
                                        static_cast<unsigned>(E_OUTOFMEMORY));
        return false;
    }
    hr = recognizer2->add_HypothesisGenerated(m_Sink->AsHypothesisHandler(), &m_HypothesisToken);
    recognizer2->Release();
    if (hr < 0)
    {
        // A token of 0 means "not registered" to Destroy, so a failed call must not leave anything
        // else in it.
        m_HypothesisToken.value = 0;
        error = FormatStringFixedBuffer("Failed to register ISpeechRecognizer2::HypothesisGenerated callback (hr = 0x%X)",
                                        static_cast<unsigned>(hr));
        return false;
    }
    hr = m_Session->add_ResultGenerated(m_Sink->AsResultHandler(), &m_ResultToken);
    if (hr < 0)
    {
        m_ResultToken.value = 0;
        error = FormatStringFixedBuffer(
            "Failed to register ISpeechContinuousRecognitionSession::ResultGenerated callback (hr = 0x%X)",
            static_cast<unsigned>(hr));
        return false;
    }
    hr = m_Session->add_Completed(m_Sink->AsCompletedHandler(), &m_CompletedToken);
    if (hr < 0)
    {
        m_CompletedToken.value = 0;
        error = FormatStringFixedBuffer(
            "Failed to register ISpeechContinuousRecognitionSession::Completed callback (hr = 0x%X)",
            static_cast<unsigned>(hr));
        return false;
    }

    HStringReference topicClass(kRuntimeClassTopicConstraint);
    ISpeechRecognitionTopicConstraintFactory* factory = nullptr;
    hr = topicClass.GetResult();
    // The factory is fetched only if the class name string could be made; otherwise that error is
    // the one reported.
    if (hr >= 0)
        hr = RoGetActivationFactory(topicClass.Get(), IID_ISpeechRecognitionTopicConstraintFactory,
                                    reinterpret_cast<void**>(&factory));
    if (hr < 0 || factory == nullptr)
    {
        error = FormatStringFixedBuffer("Failed to get ISpeechRecognitionTopicConstraintFactory (hr = 0x%X)",
                                        static_cast<unsigned>(hr));
        return false;
    }
    // The script's topic is the platform's scenario as it stands.
    IInspectable* topicConstraint = nullptr;
    hr = factory->Create(topic, nullptr, &topicConstraint);
    factory->Release();
    if (hr < 0 || topicConstraint == nullptr)
    {
        error = FormatStringFixedBuffer("Failed to create ISpeechRecognitionTopicConstraint (hr = 0x%X)",
                                        static_cast<unsigned>(hr));
        return false;
    }
    ISpeechRecognitionConstraint* constraint = nullptr;
    hr = topicConstraint->QueryInterface(IID_ISpeechRecognitionConstraint, reinterpret_cast<void**>(&constraint));
    topicConstraint->Release();
    if (hr < 0 || constraint == nullptr)
    {
        error = FormatStringFixedBuffer(
            "Failed to cast ISpeechRecognitionTopicConstraint to ISpeechRecognitionConstraint (hr = 0x%X)",
            static_cast<unsigned>(hr));
        return false;
    }
    IVectorOfConstraint* constraints = nullptr;
    hr = m_Recognizer->get_Constraints(&constraints);
    if (hr < 0 || constraints == nullptr)
    {
        constraint->Release();
        error = FormatStringFixedBuffer("Failed to get speech recognition constraints (hr = 0x%X)",
                                        static_cast<unsigned>(hr));
        return false;
    }
    // The vector takes its own reference to the constraint, so the local one is released whether
    // or not the append succeeded. The constraint has to be in place before CompileStep runs,
    // since compiling works on this collection.
    hr = constraints->Append(constraint);
    constraints->Release();
    constraint->Release();
    if (hr < 0)
    {
        error = FormatStringFixedBuffer(
            "Failed to append dictation topic constraint to ISpeechRecognizer::Constraints (hr = 0x%X)",
            static_cast<unsigned>(hr));
        return false;
    }
    hr = m_Recognizer->get_Timeouts(&m_Timeouts);
    if (hr < 0 || m_Timeouts == nullptr)
    {
        error = FormatStringFixedBuffer("Failed to read ISpeechRecognizer::Timeouts (hr = 0x%X)",
                                        static_cast<unsigned>(hr));
        return false;
    }

    PluginEventQueue* queue = GetPluginEventQueue();
    // All six handlers are registered before the compile step starts, or its completion event
    // could arrive with nobody to advance the queue.
    m_ResultHandler.Register(queue, this);
    m_HypothesisHandler.Register(queue, this);
    m_SessionHandler.Register(queue, this);
    m_ErrorHandler.Register(queue, this);
    m_CompilationHandler.Register(queue, this);
    m_ActionHandler.Register(queue, this);
    m_Steps->Reset();
    DestroyHandler().RegisterOnce(queue);
    // Puts the recognizer on the list that Start searches for another running session.
    GetPhraseRecognitionSystem().AddDictationRecognizer(this);
    // The queue is idle after Reset, so CompileStep runs before this call returns. A Start made
    // before compilation has completed waits behind it.
    m_Steps->Enqueue(&DictationRecognizer::CompileStep);
    return true;
}

DictationRecognizer* CreateDictationRecognizer(MonoObject* managedObject, int32_t minimumConfidence, int32_t topic,
                                               CoreString& error)
{
    error.clear();
    if (!IsSpeechRecognitionSupported())
    {
        error = kNotSupported;
        return nullptr;
    }
    void* memory = AllocateWithLabel(sizeof(DictationRecognizer), alignof(DictationRecognizer), kMemSpeech,
                                     kAllocateOptionNone, __FILE__, __LINE__);
    DictationRecognizer* made = new (memory) DictationRecognizer(managedObject, minimumConfidence, topic, error);
    // The constructor cannot return a failure, so the error text is the signal. Destroy drops the
    // reference, and `made` must not be used afterwards.
    if (!error.empty())
    {
        made->Destroy();
        return nullptr;
    }
    return made;
}

// Reached through the last Release. The recognizer and sink pointers were already released by
// Destroy; session and timeouts are kept until here, because a stop step at teardown still uses
// the session.
DictationRecognizer::~DictationRecognizer()
{
    if (m_Steps != nullptr)
    {
        // The queue was built by placement new in labelled memory, so its destructor is called by
        // hand before the memory is freed.
        m_Steps->~AsyncStepQueue();
        FreeWithLabel(m_Steps, kMemSpeech);
    }
    ReleaseAndForget(m_Timeouts);
    ReleaseAndForget(m_Session);
}

HRESULT DictationRecognizer::QueryInterface(const IID& iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // IAgileObject has no methods of its own: answering to it tells COM that the object may be
    // called from any thread without a proxy.
    if (iid != IID_IUnknown && iid != IID_IAgileObject)
        return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
}

uint32_t DictationRecognizer::AddRef()
{
    return m_Count.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t DictationRecognizer::Release()
{
    // The acquire-release order makes everything other threads wrote before their Release visible
    // to the thread that runs the destructor.
    const uint32_t left = m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
    {
        this->~DictationRecognizer();
        FreeWithLabel(this, kMemSpeech);
    }
    return left;
}

// With script overrides installed, a recognizer that was given a managed object counts as having
// one without the weak handle being resolved. After Destroy the flag is false and both cases
// answer no.
bool DictationRecognizer::ManagedObjectExists() const
{
    if (!m_HasManagedObject)
        return false;
    if (GetSpeechScriptOverrides() != nullptr)
        return true;
    return m_ManagedObject.Resolve() != nullptr;
}

MonoObject* DictationRecognizer::ResolveManagedObject() const
{
    return m_HasManagedObject ? static_cast<MonoObject*>(m_ManagedObject.Resolve()) : nullptr;
}

// Reads the step from the node in the queue's current word. The three special values are not
// addresses and must be excluded before the cast; they give null.
AsyncStep DictationRecognizer::GetStepInProgress() const
{
    const uintptr_t current = m_Steps->GetCurrent();
    if (current == AsyncStepQueue::kIdle || current == AsyncStepQueue::kClaimed || current == AsyncStepQueue::kClosed)
        return nullptr;
    return reinterpret_cast<const AsyncStepNode*>(current)->Step();
}

// ---- start and stop

void DictationRecognizer::Start()
{
    if (m_Status == kRecognitionRunning)
    {
        ORVEX_WARNING("Warning: DictationRecognizer.Start() was called when DictationRecognizer was already running.");
        return;
    }
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    if (system.GetStatus() == kRecognitionRunning)
    {
        RaiseSpeechException("Cannot start dictation recognition session while PhraseRecognitionSystem is running.");
        return;
    }
    // This recognizer is on the list too, but it cannot match, as its own running status was ruled
    // out above.
    for (DictationRecognizer* other : system.GetDictationRecognizers())
    {
        if (other->GetStatus() == kRecognitionRunning)
        {
            RaiseSpeechException(
                "Cannot start dictation recognition session while another dictation recognition session is in progress!");
            return;
        }
    }
    if (m_Status == kRecognitionFailed)
        return;
    m_Steps->Enqueue(&DictationRecognizer::StartStep);
}

// Only a running session is stopped, so a Stop made before the start action has completed just
// logs the warning.
void DictationRecognizer::Stop()
{
    if (m_Status != kRecognitionRunning)
    {
        ORVEX_WARNING("Warning: DictationRecognizer.Stop() was called when DictationRecognizer was not running.");
        return;
    }
    m_Steps->Enqueue(&DictationRecognizer::StopStep);
}

// ---- steps

void DictationRecognizer::CompileStep(void* owner)
{
    DictationRecognizer* self = Owner(owner);
    IAsyncOperationOfCompilationResult* operation = nullptr;
    HRESULT hr = self->m_Recognizer != nullptr ? self->m_Recognizer->CompileConstraintsAsync(&operation) : E_POINTER;
    if (hr >= 0 && operation == nullptr)
        hr = E_POINTER;
    if (!ReportDictationFailure(self, hr, "ERROR:  CompileConstraintsAsync failed unexpectedly!"))
    {
        self->Advance();
        return;
    }
    hr = self->m_Sink != nullptr ? operation->put_Completed(self->m_Sink->AsCompilationHandler()) : E_POINTER;
    // The local reference is dropped at once; what matters from here on is the completion handler
    // handed to the operation.
    operation->Release();
    if (!ReportDictationFailure(self, hr, "ERROR:  unexpected failure setting callback from CompileAsync"))
        self->Advance();
}

namespace
{
// Starts or stops the session and hands the action the sink's completion;
// each failure reported with its text. False when the step is over.
template<class Action>
bool RunAction(DictationRecognizer* self, ISpeechContinuousRecognitionSession* session, DictationEventSink* sink,
               Action act, const char* privacyFailure, const char* failure, const char* callbackFailure)
{
    IAsyncAction* action = nullptr;
    // `act` is a pointer to either StartAsync or StopAsync, so both steps share this error
    // handling. A missing session is treated like a failed call.
    HRESULT hr = session != nullptr ? (session->*act)(&action) : E_POINTER;
    if (hr >= 0 && action == nullptr)
        hr = E_POINTER;
    if (hr < 0)
    {
        // The privacy text is chosen only if the caller gave one and the error is that particular
        // code; StopStep passes null and gets the general text. The text goes through "%s" so that
        // it is never read as a format.
        ReportDictationFailure(self, hr, "%s",
                               privacyFailure != nullptr && hr == kSpeechPrivacyPolicyNotAccepted ? privacyFailure
                                                                                                  : failure);
        return false;
    }
    hr = sink != nullptr ? action->put_Completed(sink->AsActionHandler()) : E_POINTER;
    action->Release();
    return ReportDictationFailure(self, hr, "%s", callbackFailure);
}
} // namespace

// RunAction returns false when no completion will follow, and only then does the step advance by
// itself. Otherwise OnActionCompleted advances, and doing both would skip ahead of the running
// action.
void DictationRecognizer::StartStep(void* owner)
{
    DictationRecognizer* self = Owner(owner);
    if (!RunAction(self, self->m_Session, self->m_Sink, &ISpeechContinuousRecognitionSession::StartAsync,
                   "ERROR:  Dictation support is not enabled on this device (see 'Get to know me' in Settings > "
                   "Privacy > Speech, inking, & typing)",
                   "ERROR:  StartAsync on the continuous recognition session failed unexpectedly!",
                   "WARNING:  unexpected failure setting callback from StartAsync"))
        self->Advance();
}

void DictationRecognizer::StopStep(void* owner)
{
    DictationRecognizer* self = Owner(owner);
    if (!RunAction(self, self->m_Session, self->m_Sink, &ISpeechContinuousRecognitionSession::StopAsync, nullptr,
                   "ERROR:  StopAsync on the continuous recognition session failed unexpectedly!",
                   "WARNING:  unexpected failure setting callback from StopAsync"))
        self->Advance();
}

// ---- sink invocations

void DictationRecognizer::PostResult(HSTRING text, int32_t confidence)
{
    // The cast through uint32_t keeps a negative value from being sign-extended into the upper
    // half of the word; Word restores it.
    PostString(kDictationResultEvent, this, text, static_cast<uint32_t>(confidence));
}

void DictationRecognizer::PostHypothesis(HSTRING text)
{
    PostString(kDictationHypothesisEvent, this, text, 0);
}

void DictationRecognizer::PostSessionCompleted(int32_t completionStatus)
{
    Post(kDictationSessionCompletedEvent, this, static_cast<uint32_t>(completionStatus), 0);
}

void DictationRecognizer::PostCompilationCompleted(bool completed)
{
    // The mark is needed besides the event: Close blocks the main thread while it waits, so the
    // event could not be handled there, and only this flag lets it go on.
    m_Steps->MarkCompletionArrived();
    Post(kDictationCompilationEvent, this, completed ? 1u : 0u, 0);
}

void DictationRecognizer::PostActionCompleted(AsyncStatus status)
{
    m_Steps->MarkCompletionArrived();
    Post(kDictationActionEvent, this, static_cast<uint32_t>(status), 0);
}

// ---- main-thread handlers

void DictationRecognizer::OnResultGenerated(HSTRING text, int32_t confidence)
{
    // Lower numbers mean higher confidence on this platform: high 0, medium 1, low 2, rejected 3.
    // With a minimum of medium, a result of 1 is delivered and one of 2 is dropped.
    if (!ManagedObjectExists() || confidence > m_MinimumConfidence)
        return;
    // Installed overrides replace the managed call altogether: when this particular callback is
    // null, the result goes nowhere. The other handlers follow the same rule.
    if (const SpeechScriptOverrides* overrides = GetSpeechScriptOverrides())
    {
        if (overrides->dictationResult != nullptr)
        {
            uint32_t length = 0;
            const char16_t* characters = WindowsGetStringRawBuffer(text, &length);
            overrides->dictationResult(this, characters != nullptr ? characters : u"", characters != nullptr ? length : 0,
                                       confidence);
        }
        return;
    }
    CallInstance(ResolveManagedObject(), GetCoreScriptingClasses().dictationRecognizerInvokeResultGeneratedEvent,
                 [&](ManagedMethodCall& call)
                 {
                     // The managed string is a copy of the text, so it stays valid after the
                     // event's cleanup has deleted the HSTRING.
                     call.AddManagedString(NewManagedString(text));
                     call.AddInt(confidence);
                 });
}

void DictationRecognizer::OnHypothesisGenerated(HSTRING text)
{
    if (!ManagedObjectExists())
        return;
    if (const SpeechScriptOverrides* overrides = GetSpeechScriptOverrides())
    {
        if (overrides->dictationHypothesis != nullptr)
        {
            uint32_t length = 0;
            const char16_t* characters = WindowsGetStringRawBuffer(text, &length);
            overrides->dictationHypothesis(this, characters != nullptr ? characters : u"",
                                           characters != nullptr ? length : 0);
        }
        return;
    }
    CallInstance(ResolveManagedObject(), GetCoreScriptingClasses().dictationRecognizerInvokeHypothesisGeneratedEvent,
                 [&](ManagedMethodCall& call) { call.AddManagedString(NewManagedString(text)); });
}

void DictationRecognizer::OnSessionCompleted(int32_t completionStatus)
{
    if (!ManagedObjectExists())
        return;
    // Set before the script is called, so that a completion callback sees the new status and may
    // call Start again. A timeout, for example, gives the stopped status together with the timeout
    // cause.
    m_Status = DictationStatusAfterCompletion(completionStatus);
    const int32_t cause = DictationCompletionCauseOfStatus(completionStatus);
    if (const SpeechScriptOverrides* overrides = GetSpeechScriptOverrides())
    {
        if (overrides->dictationCompleted != nullptr)
            overrides->dictationCompleted(this, cause);
        return;
    }
    CallInstance(ResolveManagedObject(), GetCoreScriptingClasses().dictationRecognizerInvokeCompletedEvent,
                 [&](ManagedMethodCall& call) { call.AddInt(cause); });
}

void DictationRecognizer::OnError(const char* message, HRESULT result)
{
    if (!ManagedObjectExists())
        return;
    // Each error event ends in the failed status, whatever its code. As above, this comes before
    // the callback so that the script sees it.
    m_Status = kRecognitionFailed;
    if (const SpeechScriptOverrides* overrides = GetSpeechScriptOverrides())
    {
        if (overrides->dictationError != nullptr)
            overrides->dictationError(this, message != nullptr ? message : "", result);
        return;
    }
    CallInstance(ResolveManagedObject(), GetCoreScriptingClasses().dictationRecognizerInvokeErrorEvent,
                 [&](ManagedMethodCall& call)
                 {
                     call.AddString(message);
                     call.AddInt(result);
                 });
}

void DictationRecognizer::OnCompilationCompleted(bool completed)
{
    if (completed)
    {
        Advance();
        return;
    }
    // The queue keeps the compile step: nothing more runs.
    m_Status = kRecognitionFailed;
    // Destroy can still close the queue held by this step, because PostCompilationCompleted has
    // already set the completion mark that Close waits for.
    ReportDictationError(this, "ERROR:  DictationRecognizer failed compilation step.  Re-create the object and try again.");
}

void DictationRecognizer::OnActionCompleted(AsyncStatus status)
{
    // Start and stop share one event, so the current step decides what the completion means. It
    // must be read before Advance, which replaces the node. A start that ends as cancelled gives
    // failed, not stopped.
    const AsyncStep step = GetStepInProgress();
    if (step == &DictationRecognizer::StartStep)
        m_Status = status == AsyncStatusCompleted ? kRecognitionRunning : kRecognitionFailed;
    else if (step == &DictationRecognizer::StopStep)
        m_Status = status == AsyncStatusCompleted ? kRecognitionStopped : kRecognitionFailed;
    Advance();
}

// ---- timeouts

float DictationRecognizer::GetAutoSilenceTimeoutSeconds()
{
    if (m_Status == kRecognitionFailed)
        return 0.0f;
    int64_t units = 0;
    if (!ReportDictationFailure(this, m_Session->get_AutoStopSilenceTimeout(&units),
                                "WARNING:  unable to read auto stop silence timeout from continuous recognition session!"))
        return 0.0f;
    return DictationTimeoutToSeconds(units);
}

void DictationRecognizer::SetAutoSilenceTimeoutSeconds(float seconds)
{
    if (m_Status == kRecognitionFailed)
        return;
    // The value is converted and clamped first: 0.5 seconds is written as 5,000,000 units, and a
    // negative number as 0. If the platform refuses it, the script learns of it through the error
    // event.
    ReportDictationFailure(this, m_Session->put_AutoStopSilenceTimeout(DictationSecondsToTimeout(seconds)),
                           "WARNING:  unable to write auto stop silence timeout to continuous recognition session!");
}

float DictationRecognizer::GetInitialSilenceTimeoutSeconds()
{
    if (m_Status == kRecognitionFailed)
        return 0.0f;
    int64_t units = 0;
    // This timeout belongs to the recognizer's timeouts object, whereas the auto-stop one is read
    // from the session.
    if (!ReportDictationFailure(this, m_Timeouts->get_InitialSilenceTimeout(&units),
                                "WARNING:  unable to read initial silence timeout!"))
        return 0.0f;
    return DictationTimeoutToSeconds(units);
}

void DictationRecognizer::SetInitialSilenceTimeoutSeconds(float seconds)
{
    if (m_Status == kRecognitionFailed)
        return;
    ReportDictationFailure(this, m_Timeouts->put_InitialSilenceTimeout(DictationSecondsToTimeout(seconds)),
                           "WARNING:  unable to write initial silence timeout!");
}

// ---- teardown

void DictationRecognizer::Destroy()
{
    GetPhraseRecognitionSystem().RemoveDictationRecognizer(this);
    if (m_Session != nullptr)
    {
        if (m_ResultToken.value != 0)
            m_Session->remove_ResultGenerated(m_ResultToken);
        if (m_CompletedToken.value != 0)
            m_Session->remove_Completed(m_CompletedToken);
    }
    if (m_HypothesisToken.value != 0 && m_Recognizer != nullptr)
    {
        ISpeechRecognizer2* recognizer2 = nullptr;
        if (m_Recognizer->QueryInterface(IID_ISpeechRecognizer2, reinterpret_cast<void**>(&recognizer2)) >= 0 &&
            recognizer2 != nullptr)
        {
            recognizer2->remove_HypothesisGenerated(m_HypothesisToken);
            recognizer2->Release();
        }
    }
    // Cleared so that no token can be used for a second removal.
    m_ResultToken.value = 0;
    m_CompletedToken.value = 0;
    m_HypothesisToken.value = 0;

    PluginEventQueue* queue = GetPluginEventQueue();
    // From here on completion events no longer reach this object, so the queue below cannot rely
    // on them and uses the completion mark instead.
    m_ResultHandler.Unregister(queue);
    m_HypothesisHandler.Unregister(queue);
    m_SessionHandler.Unregister(queue);
    m_ErrorHandler.Unregister(queue);
    m_CompilationHandler.Unregister(queue);
    m_ActionHandler.Unregister(queue);

    // A running session gets a last StopStep, which needs m_Session and m_Sink; both must
    // therefore still be held here. In any other state closing is enough, and it may block until
    // an operation in progress has completed.
    if (m_Status == kRecognitionRunning)
        m_Steps->StopAtTeardown(&DictationRecognizer::StopStep);
    else
        m_Steps->Close();

    m_ManagedObject.Release();
    m_HasManagedObject = false;
    ReleaseAndForget(m_Recognizer);
    // Breaks the reference cycle. If the stop action still holds the sink, the sink's own
    // reference keeps this object and its queue alive until that action lets go.
    ReleaseAndForget(m_Sink);
    Release();
}

// Hands the teardown over to the handler of the destroy event instead of doing it on the calling
// thread.
void DictationRecognizer::DestroyThreaded()
{
    DestroyPayload payload;
    payload.recognizer = this;
    if (m_HasManagedObject)
    {
        // The strong handle keeps the managed object from being collected while the event waits in
        // the queue. If the object is already gone, the payload travels with an empty handle.
        if (ScriptingObjectPtr object = m_ManagedObject.Resolve())
            payload.handle.AcquireStrong(object);
    }
    if (!PostSpeechEvent(GetPluginEventQueue(), kDictationRecognizerDestroyEvent, &payload, sizeof(payload)))
        payload.handle.Release();
}

void DictationRecognizer::OnDestroyEvent(const void* payload)
{
    DestroyPayload read;
    // The bytes are copied into a local of the right type, since the queue's buffer need not be
    // aligned for it.
    __builtin_memcpy(&read, payload, sizeof(read));
    if (read.recognizer != nullptr)
        read.recognizer->Destroy();
    // Released after Destroy, so the managed object lives through the whole teardown. The handle
    // was copied out of the payload, so this is valid even though the recognizer may already be
    // freed.
    read.handle.Release();
}
