/*
 * Runs one speech recognition session for the phrase recognizers as a chain of asynchronous steps.
 * StartSession makes the platform objects and a sink; the sink turns platform callbacks into queue
 * events that carry the session's generation, and the handlers pass them on to the system. There
 * the next step is chosen from m_ConstraintsChanged, m_RunningCount and m_SessionIdle, put into
 * m_Steps, and the queue is advanced. A change to the phrase list while listening goes through
 * pause, recompile and resume. Shutdown undoes StartSession and can be followed by a new session
 * with a new generation.
 */
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"

#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/VR/Speech/DictationRecognizer.h"
#include "Runtime/VR/Speech/PhraseRecognizer.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

namespace
{
// While set, errors, status changes and exceptions from this code go to these callbacks instead of
// to managed code; a null callback drops its event.
const SpeechScriptOverrides* g_Overrides = nullptr;
PhraseRecognitionSystem* g_System = nullptr;

// The session's generation, as the handlers compare it with the payload.
uintptr_t CurrentGeneration(void* owner)
{
    return static_cast<PhraseRecognitionSystem*>(owner)->GetGeneration();
}

int32_t PayloadValue(const void* payload)
{
    // Word 0 is the generation and word 1 the value. The value was posted as 32 unsigned bits, so
    // E_FAIL travels as 0x80004005 and turns back into a negative number here.
    return static_cast<int32_t>(static_cast<uint32_t>(SpeechPayloadWord(payload, 1)));
}

void HandleActionCompleted(void* owner, const void* payload)
{
    static_cast<PhraseRecognitionSystem*>(owner)->OnActionCompleted(PayloadValue(payload));
}

void HandleCompilationCompleted(void* owner, const void* payload)
{
    static_cast<PhraseRecognitionSystem*>(owner)->OnCompilationCompleted(PayloadValue(payload));
}

void HandleSessionCompleted(void* owner, const void* payload)
{
    static_cast<PhraseRecognitionSystem*>(owner)->OnSessionCompleted(PayloadValue(payload));
}

void HandleResultGenerated(void* owner, const void* payload)
{
    static_cast<PhraseRecognitionSystem*>(owner)->OnResultGenerated(
        reinterpret_cast<ISpeechRecognitionResult*>(SpeechPayloadWord(payload, 1)));
}

// The result event's payload owns a counted reference.
SpeechEventCleanup& ResultCleanup()
{
    // Built on first use, by the constructor of the system, and then kept for the life of the
    // process.
    static SpeechEventCleanup cleanup(kPhraseResultGeneratedEvent, &SpeechCleanupReleaseObject);
    return cleanup;
}

void Post(PluginGUID key, uint32_t generation, uintptr_t value)
{
    const uintptr_t payload[2] = {generation, value};
    PostSpeechEvent(GetPluginEventQueue(), key, payload, sizeof(payload));
}

// A managed static method of the system's class with one int, skipped
// when the engine assembly lacks it.
void CallManagedWithInt(MonoMethod* method, int32_t value)
{
    if (method == nullptr)
        return;
    ScriptingMethod scripting;
    scripting.method = method;
    ManagedMethodCall call(scripting);
    call.AddInt(value);
    call.Invoke(nullptr);
}

template<class T>
void Unsubscribe(ISpeechContinuousRecognitionSession* session, EventRegistrationToken& token, T remove)
{
    // Zero stands for no subscription. Clearing the token afterwards makes a second call do
    // nothing.
    if (token.value == 0)
        return;
    (session->*remove)(token);
    token.value = 0;
}

// Takes the pointer by reference and nulls it, so a later teardown does not release the object
// again.
template<class T>
void ReleaseAndForget(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}
} // namespace

int32_t SpeechErrorCodeOfResultStatus(int32_t resultStatus)
{
    // Statuses in this range have the same number in both sets and pass through; three others are
    // mapped by name and the rest become unknown.
    if (resultStatus >= SpeechResultSuccess && resultStatus <= SpeechResultAudioQualityFailure)
        return resultStatus;
    switch (resultStatus)
    {
        case SpeechResultTimeoutExceeded:
            return kSpeechErrorTimeoutExceeded;
        case SpeechResultNetworkFailure:
            return kSpeechErrorNetworkFailure;
        case SpeechResultMicrophoneUnavailable:
            return kSpeechErrorMicrophoneUnavailable;
        default:
            return kSpeechErrorUnknown;
    }
}

void SetSpeechScriptOverrides(const SpeechScriptOverrides* overrides)
{
    g_Overrides = overrides;
}

const SpeechScriptOverrides* GetSpeechScriptOverrides()
{
    return g_Overrides;
}

void RaiseSpeechException(const char* message)
{
    if (g_Overrides != nullptr)
    {
        if (g_Overrides->exceptionRaised != nullptr)
            g_Overrides->exceptionRaised(message);
        return;
    }
    Scripting::RaiseOrvexException("%s", message);
}

// ---- the sink

const IID PhraseEventSink::kIids[] = {IID_ISessionCompletedHandler, IID_ISessionResultGeneratedHandler,
                                      IID_ICompilationCompletedHandler, IID_IAsyncActionCompletedHandler};
const uint32_t PhraseEventSink::kIidCount = 4;

void* PhraseEventSink::FindInterface(const IID& iid)
{
    if (iid == IID_ISessionCompletedHandler)
        return AsCompletedHandler();
    if (iid == IID_ISessionResultGeneratedHandler)
        return AsResultHandler();
    if (iid == IID_ICompilationCompletedHandler)
        return AsCompilationHandler();
    if (iid == IID_IAsyncActionCompletedHandler)
        return AsActionHandler();
    return nullptr;
}

HRESULT PhraseEventSink::Invoke(ISpeechContinuousRecognitionSession*,
                                ISpeechContinuousRecognitionCompletedEventArgs* arguments)
{
    SpeechRecognitionResultStatus status = SpeechResultUnknown;
    // A status that cannot be read counts as unknown, which OnSessionCompleted treats as a
    // failure.
    if (arguments == nullptr || arguments->get_Status(&status) < 0)
        status = SpeechResultUnknown;
    m_System->PostSessionCompleted(m_Generation, status);
    return S_OK;
}

HRESULT PhraseEventSink::Invoke(ISpeechContinuousRecognitionSession*,
                                ISpeechContinuousRecognitionResultGeneratedEventArgs* arguments)
{
    ISpeechRecognitionResult* result = nullptr;
    if (arguments != nullptr && arguments->get_Result(&result) >= 0 && result != nullptr)
    {
        // PostResult takes a reference of its own, so the one from get_Result is released here
        // whether or not the event was queued.
        m_System->PostResult(m_Generation, result);
        result->Release();
    }
    return S_OK;
}

HRESULT PhraseEventSink::Invoke(IAsyncOperationOfCompilationResult* operation, AsyncStatus status)
{
    // Stays unknown unless the operation completed and its status could be read, so a canceled or
    // failed compilation still reaches the system, as a failure.
    int32_t value = SpeechResultUnknown;
    if (status == AsyncStatusCompleted && operation != nullptr)
    {
        ISpeechRecognitionCompilationResult* result = nullptr;
        if (operation->GetResults(&result) >= 0 && result != nullptr)
        {
            SpeechRecognitionResultStatus read = SpeechResultUnknown;
            if (result->get_Status(&read) >= 0)
                value = read;
            result->Release();
        }
    }
    m_System->PostCompilationCompleted(m_Generation, value);
    return S_OK;
}

HRESULT PhraseEventSink::Invoke(IAsyncAction* action, AsyncStatus)
{
    // GetResults carries the action's error, so the status argument is not needed; a missing
    // action counts as a failure too.
    const HRESULT result = action != nullptr ? action->GetResults() : E_POINTER;
    m_System->PostActionCompleted(m_Generation, result);
    return S_OK;
}

// ---- the system

PhraseRecognitionSystem::PhraseRecognitionSystem()
    : m_ActionHandler(kPhraseActionCompletedEvent, &HandleActionCompleted, nullptr, &CurrentGeneration),
      m_CompilationHandler(kPhraseCompilationCompletedEvent, &HandleCompilationCompleted, nullptr,
                           &CurrentGeneration),
      m_SessionHandler(kPhraseSessionCompletedEvent, &HandleSessionCompleted, nullptr, &CurrentGeneration),
      m_ResultHandler(kPhraseResultGeneratedEvent, &HandleResultGenerated, &ResultCleanup(), &CurrentGeneration),
      m_Steps(this)
{
    GetGlobalCallbacks().playerPauseChanged.Register(nullptr, &PhraseRecognitionSystem::OnPlayerPause, this);
}

PhraseRecognitionSystem& GetPhraseRecognitionSystem()
{
    if (g_System == nullptr)
    {
        void* memory = AllocateWithLabel(sizeof(PhraseRecognitionSystem), alignof(PhraseRecognitionSystem),
                                         kMemSpeech, kAllocateOptionNone, __FILE__, __LINE__);
        g_System = new (memory) PhraseRecognitionSystem();
    }
    return *g_System;
}

bool HasPhraseRecognitionSystem()
{
    return g_System != nullptr;
}

AsyncStep PhraseRecognitionSystem::GetStepInProgress() const
{
    const uintptr_t current = m_Steps.GetCurrent();
    // The word holds either one of these markers or a node's address, so the markers must be
    // sorted out before the cast.
    if (current == AsyncStepQueue::kIdle || current == AsyncStepQueue::kClaimed || current == AsyncStepQueue::kClosed)
        return nullptr;
    return reinterpret_cast<const AsyncStepNode*>(current)->Step();
}

void PhraseRecognitionSystem::RaiseError(int32_t code)
{
    if (g_Overrides != nullptr)
    {
        if (g_Overrides->errorRaised != nullptr)
            g_Overrides->errorRaised(code);
        return;
    }
    CallManagedWithInt(GetCoreScriptingClasses().phraseRecognitionSystemInvokeErrorEvent, code);
}

void PhraseRecognitionSystem::SetStatus(RecognitionStatus status)
{
    // Stored before anyone is told, so a listener that asks for the status sees the new one.
    m_Status = status;
    if (g_Overrides != nullptr)
    {
        if (g_Overrides->statusChanged != nullptr)
            g_Overrides->statusChanged(status);
        return;
    }
    CallManagedWithInt(GetCoreScriptingClasses().phraseRecognitionSystemInvokeStatusChangedEvent, status);
}

void PhraseRecognitionSystem::FailWithResultStatus(int32_t resultStatus)
{
    RaiseError(SpeechErrorCodeOfResultStatus(resultStatus));
    SetStatus(kRecognitionFailed);
}

void PhraseRecognitionSystem::StartSession()
{
    if (m_Status == kRecognitionRunning)
        return;
    if (!IsSpeechRecognitionSupported())
    {
        Refuse("Speech recognition is not supported on this machine.");
        return;
    }
    for (DictationRecognizer* dictation : m_DictationRecognizers)
    {
        if (dictation->GetStatus() == kRecognitionRunning)
        {
            Refuse("Cannot start speech recognition system while a dictation recognition session is in progress!");
            return;
        }
    }
    // A failed session may still hold platform objects, subscriptions and handler registrations;
    // they are cleared before new ones are made.
    if (m_Status == kRecognitionFailed)
        Shutdown();

    // The platform recognizer, its second face and the session.
    HStringReference className(kRuntimeClassSpeechRecognizer);
    IInspectable* instance = nullptr;
    ISpeechRecognizer2* recognizer2 = nullptr;
    // Each call runs only if the one before succeeded. After a failure m_Recognizer may already be
    // set; the failed status makes the next StartSession call Shutdown, which releases it.
    bool obtained = className.GetResult() >= 0 && RoActivateInstance(className.Get(), &instance) >= 0 &&
                    instance != nullptr &&
                    instance->QueryInterface(IID_ISpeechRecognizer, reinterpret_cast<void**>(&m_Recognizer)) >= 0 &&
                    instance->QueryInterface(IID_ISpeechRecognizer2, reinterpret_cast<void**>(&recognizer2)) >= 0 &&
                    recognizer2->get_ContinuousRecognitionSession(&m_Session) >= 0 && m_Session != nullptr;
    ReleaseAndForget(recognizer2);
    ReleaseAndForget(instance);
    if (!obtained)
    {
        RaiseError(kSpeechErrorUnknown);
        SetStatus(kRecognitionFailed);
        return;
    }

    // The number must change before the sink is made, since the sink stamps it on its events.
    // Events of an earlier session then no longer match the current generation.
    m_Generation.store(m_Generation.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    ReleaseAndForget(m_Sink);
    m_Sink = NewEngineComObject<PhraseEventSink>(kMemSpeech, this, GetGeneration());
    m_Steps.Reset();

    if (m_Sink == nullptr || m_Session->add_Completed(m_Sink->AsCompletedHandler(), &m_CompletedToken) < 0 ||
        m_Session->add_ResultGenerated(m_Sink->AsResultHandler(), &m_ResultToken) < 0)
    {
        RaiseError(kSpeechErrorUnknown);
        SetStatus(kRecognitionFailed);
        return;
    }

    // Recognizers that were there before this session, for example across a player pause, have yet
    // to be compiled into the new platform recognizer.
    m_ConstraintsChanged = !m_Recognizers.empty();
    PluginEventQueue* queue = GetPluginEventQueue();
    m_ActionHandler.Register(queue, this);
    m_CompilationHandler.Register(queue, this);
    m_SessionHandler.Register(queue, this);
    m_ResultHandler.Register(queue, this);
    // Running is set before the placeholder is made, because ScheduleAfterListChange ignores list
    // changes in other states.
    SetStatus(kRecognitionRunning);
    m_SessionIdle = true;

    CoreString error;
    const char16_t* keyword = kPlaceholderKeyword;
    m_Placeholder = CreatePhraseRecognizerFromWideKeywords(nullptr, &keyword, 1, SpeechConfidenceHigh, error);
    if (m_Placeholder == nullptr)
    {
        RaiseError(kSpeechErrorUnknown);
        SetStatus(kRecognitionFailed);
        return;
    }
    m_Placeholder->Start();
}

void PhraseRecognitionSystem::Refuse(const char* message)
{
    if (m_RaiseRefusals)
        RaiseSpeechException(message);
    else
        ORVEX_WARNING("%s", message);
}

void PhraseRecognitionSystem::ReleasePlatformObjects()
{
    ReleaseAndForget(m_Sink);
    ReleaseAndForget(m_Session);
    ReleaseAndForget(m_Recognizer);
}

void PhraseRecognitionSystem::Shutdown()
{
    PluginEventQueue* queue = GetPluginEventQueue();
    // The handlers go first, so events still queued from this session do not reach the system
    // during teardown.
    m_ActionHandler.Unregister(queue);
    m_CompilationHandler.Unregister(queue);
    m_SessionHandler.Unregister(queue);
    m_ResultHandler.Unregister(queue);
    if (m_Session != nullptr)
    {
        Unsubscribe(m_Session, m_ResultToken, &ISpeechContinuousRecognitionSession::remove_ResultGenerated);
        Unsubscribe(m_Session, m_CompletedToken, &ISpeechContinuousRecognitionSession::remove_Completed);
        // An idle session has nothing to stop. Otherwise StopStep is handed over, and it reads
        // m_Session and m_Sink, so the platform objects are released after this.
        if (m_SessionIdle)
            m_Steps.Close();
        else
            m_Steps.StopAtTeardown(&PhraseRecognitionSystem::StopStep);
    }
    ReleasePlatformObjects();
    SetStatus(kRecognitionStopped);
    if (m_Placeholder != nullptr)
    {
        // The member is cleared first and the status is already stopped, so if Destroy leads to
        // RemoveRecognizer, no step is scheduled for the list change.
        PhraseRecognizer* placeholder = m_Placeholder;
        m_Placeholder = nullptr;
        placeholder->Destroy();
    }
}

// Brings the compiled phrases in line with m_Recognizers. While a start, pause, stop or
// compilation is under way, setting the flag is enough, because its completion looks at the flag.
// With the queue idle, a listening session is paused first, then recompiled and resumed; with no
// recognizer running or an idle session it is recompiled at once.
void PhraseRecognitionSystem::ScheduleAfterListChange()
{
    if (m_Status != kRecognitionRunning)
        return;
    m_ConstraintsChanged = true;
    if (!m_Steps.IsIdle())
        return;
    if (m_RunningCount <= 0 || m_SessionIdle)
        m_Steps.Enqueue(&PhraseRecognitionSystem::RecompileStep);
    else
        m_Steps.Enqueue(&PhraseRecognitionSystem::PauseStep);
}

void PhraseRecognitionSystem::AddRecognizer(PhraseRecognizer* recognizer)
{
    m_Recognizers.push_back(recognizer);
    ScheduleAfterListChange();
}

void PhraseRecognitionSystem::RemoveRecognizer(PhraseRecognizer* recognizer)
{
    for (size_t i = 0; i < m_Recognizers.size(); ++i)
    {
        if (m_Recognizers[i] == recognizer)
        {
            // The last entry fills the gap, so the order of the list is not kept.
            m_Recognizers[i] = m_Recognizers.back();
            m_Recognizers.pop_back();
            break;
        }
    }
    // Without this, Shutdown would call Destroy on a recognizer that has already left.
    if (recognizer == m_Placeholder)
        m_Placeholder = nullptr;
    ScheduleAfterListChange();
}

// The session starts on demand, but only from the stopped state: after a failure this does not
// retry. The first running recognizer then queues a start or a resume if no step is busy; a second
// one, which takes the count from 1 to 2, queues nothing.
void PhraseRecognitionSystem::OnRecognizerStarted()
{
    if (m_Status == kRecognitionStopped)
        StartSession();
    ++m_RunningCount;
    if (m_Status == kRecognitionRunning && m_Steps.IsIdle() && m_RunningCount == 1)
        m_Steps.Enqueue(m_SessionIdle ? &PhraseRecognitionSystem::StartStep : &PhraseRecognitionSystem::ResumeStep);
}

void PhraseRecognitionSystem::OnRecognizerStopped()
{
    --m_RunningCount;
    // Only the last one to stop ends listening. While another step is busy nothing is queued here;
    // the completion of a pause or a compilation checks the count again.
    if (m_Status == kRecognitionRunning && m_Steps.IsIdle() && m_RunningCount == 0 && !m_SessionIdle)
        m_Steps.Enqueue(&PhraseRecognitionSystem::StopStep);
}

void PhraseRecognitionSystem::AddDictationRecognizer(DictationRecognizer* recognizer)
{
    m_DictationRecognizers.push_back(recognizer);
}

void PhraseRecognitionSystem::RemoveDictationRecognizer(DictationRecognizer* recognizer)
{
    for (size_t i = 0; i < m_DictationRecognizers.size(); ++i)
    {
        if (m_DictationRecognizers[i] == recognizer)
        {
            m_DictationRecognizers[i] = m_DictationRecognizers.back();
            m_DictationRecognizers.pop_back();
            return;
        }
    }
}

// ---- steps

void PhraseRecognitionSystem::FailStep()
{
    RaiseError(kSpeechErrorUnknown);
    SetStatus(kRecognitionFailed);
    // No completion is awaited for the failed step, so the queue has to be moved on here.
    m_Steps.Advance(true);
}

namespace
{
// Starts the action and hands it the sink's completion; false on failure.
template<class Start>
bool RunAction(ISpeechContinuousRecognitionSession* session, PhraseEventSink* sink, Start start)
{
    IAsyncAction* action = nullptr;
    // start is a member such as StartAsync or PauseAsync. After false the caller cannot count on a
    // completion and must end its step itself.
    if (session == nullptr || sink == nullptr || (session->*start)(&action) < 0 || action == nullptr)
        return false;
    const bool set = action->put_Completed(sink->AsActionHandler()) >= 0;
    action->Release();
    return set;
}
} // namespace

void PhraseRecognitionSystem::StartStep(void* owner)
{
    PhraseRecognitionSystem* self = static_cast<PhraseRecognitionSystem*>(owner);
    // The session may have failed or been shut down since the step was queued. Then nothing is
    // started and the queue is moved on at once.
    if (self->m_Status != kRecognitionRunning)
    {
        self->m_Steps.Advance(true);
        return;
    }
    if (!RunAction(self->m_Session, self->m_Sink, &ISpeechContinuousRecognitionSession::StartAsync))
        self->FailStep();
}

void PhraseRecognitionSystem::RecompileStep(void* owner)
{
    PhraseRecognitionSystem* self = static_cast<PhraseRecognitionSystem*>(owner);
    if (self->m_Status != kRecognitionRunning)
    {
        self->m_Steps.Advance(true);
        return;
    }
    IVectorOfConstraint* constraints = nullptr;
    if (self->m_Recognizer == nullptr || self->m_Recognizer->get_Constraints(&constraints) < 0 ||
        constraints == nullptr)
    {
        self->FailStep();
        return;
    }
    bool listed = constraints->Clear() >= 0;
    // The platform list is rebuilt from scratch, and the loop ends at the first constraint that
    // cannot be added.
    for (size_t i = 0; listed && i < self->m_Recognizers.size(); ++i)
        listed = constraints->Append(self->m_Recognizers[i]->GetConstraint()) >= 0;
    constraints->Release();
    if (!listed)
    {
        self->FailStep();
        return;
    }
    // Cleared before compiling starts: a list change made meanwhile sets it again, and
    // OnCompilationCompleted then queues another round.
    self->m_ConstraintsChanged = false;
    IAsyncOperationOfCompilationResult* operation = nullptr;
    if (self->m_Recognizer->CompileConstraintsAsync(&operation) < 0 || operation == nullptr)
    {
        self->FailStep();
        return;
    }
    const bool set = self->m_Sink != nullptr && operation->put_Completed(self->m_Sink->AsCompilationHandler()) >= 0;
    operation->Release();
    if (!set)
        self->FailStep();
}

void PhraseRecognitionSystem::StopStep(void* owner)
{
    PhraseRecognitionSystem* self = static_cast<PhraseRecognitionSystem*>(owner);
    // There is no status check, unlike in StartStep, because Shutdown also uses this step,
    // possibly after a failure.
    if (!RunAction(self->m_Session, self->m_Sink, &ISpeechContinuousRecognitionSession::StopAsync))
        self->FailStep();
}

void PhraseRecognitionSystem::PauseStep(void* owner)
{
    PhraseRecognitionSystem* self = static_cast<PhraseRecognitionSystem*>(owner);
    if (self->m_Status != kRecognitionRunning || self->m_SessionIdle)
    {
        self->m_Steps.Advance(true);
        return;
    }
    if (!RunAction(self->m_Session, self->m_Sink, &ISpeechContinuousRecognitionSession::PauseAsync))
        self->FailStep();
}

void PhraseRecognitionSystem::ResumeStep(void* owner)
{
    PhraseRecognitionSystem* self = static_cast<PhraseRecognitionSystem*>(owner);
    // Resume is a plain call with no completion to wait for, so this step advances the queue
    // itself on success.
    if (self->m_Status == kRecognitionRunning && (self->m_Session == nullptr || self->m_Session->Resume() < 0))
    {
        self->FailStep();
        return;
    }
    self->m_Steps.Advance(true);
}

// ---- sink invocations

void PhraseRecognitionSystem::PostActionCompleted(uint32_t generation, HRESULT result)
{
    // A late callback from an earlier session must not count as the completion of the current
    // session's step.
    if (generation == GetGeneration())
        m_Steps.MarkCompletionArrived();
    Post(kPhraseActionCompletedEvent, generation, static_cast<uint32_t>(result));
}

void PhraseRecognitionSystem::PostCompilationCompleted(uint32_t generation, int32_t resultStatus)
{
    if (generation == GetGeneration())
        m_Steps.MarkCompletionArrived();
    Post(kPhraseCompilationCompletedEvent, generation, static_cast<uint32_t>(resultStatus));
}

void PhraseRecognitionSystem::PostSessionCompleted(uint32_t generation, int32_t completionStatus)
{
    Post(kPhraseSessionCompletedEvent, generation, static_cast<uint32_t>(completionStatus));
}

void PhraseRecognitionSystem::PostResult(uint32_t generation, ISpeechRecognitionResult* result)
{
    if (GetPlayerPause() == kPlayerPaused)
        return;
    // The queued event owns this reference; if the event cannot be queued, the reference is given
    // back below.
    result->AddRef();
    const uintptr_t payload[2] = {generation, reinterpret_cast<uintptr_t>(result)};
    if (!PostSpeechEvent(GetPluginEventQueue(), kPhraseResultGeneratedEvent, payload, sizeof(payload)))
        result->Release();
}

// ---- main-thread handlers

void PhraseRecognitionSystem::OnActionCompleted(HRESULT result)
{
    if (result >= 0)
    {
        // Read before Advance, which ends the current step. A step queued in the branches below
        // follows it.
        const AsyncStep step = GetStepInProgress();
        if (step == &PhraseRecognitionSystem::StartStep)
        {
            // The session is listening now. If the list changed while the start was under way and
            // a recognizer is running, the chain is pause, recompile, resume; with none running it
            // is stop, then recompile.
            m_SessionIdle = false;
            if (m_ConstraintsChanged)
                m_Steps.Enqueue(m_RunningCount != 0 ? &PhraseRecognitionSystem::PauseStep
                                                    : &PhraseRecognitionSystem::StopStep);
        }
        else if (step == &PhraseRecognitionSystem::PauseStep)
        {
            // A changed list goes first, while the session is paused; after that the count and the
            // idle flag decide. The session can end by itself during the pause, and then it is
            // started afresh instead of resumed.
            if (m_ConstraintsChanged)
                m_Steps.Enqueue(&PhraseRecognitionSystem::RecompileStep);
            else if (m_RunningCount <= 0)
                m_Steps.Enqueue(&PhraseRecognitionSystem::StopStep);
            else if (m_SessionIdle)
                m_Steps.Enqueue(&PhraseRecognitionSystem::StartStep);
            else
                m_Steps.Enqueue(&PhraseRecognitionSystem::ResumeStep);
        }
        else if (step == &PhraseRecognitionSystem::StopStep)
        {
            m_SessionIdle = true;
            if (m_ConstraintsChanged)
                m_Steps.Enqueue(&PhraseRecognitionSystem::RecompileStep);
            else if (m_RunningCount > 0)
                m_Steps.Enqueue(&PhraseRecognitionSystem::StartStep);
        }
    }
    else if (m_Status != kRecognitionFailed)
    {
        RaiseError(kSpeechErrorUnknown);
        SetStatus(kRecognitionFailed);
    }
    m_Steps.Advance(true);
}

void PhraseRecognitionSystem::OnCompilationCompleted(int32_t resultStatus)
{
    if (m_Status == kRecognitionFailed)
    {
        m_Steps.Advance(true);
        return;
    }
    // On success with no further change, one running recognizer and an idle session lead to
    // StartStep, the same with a paused session to ResumeStep. With no recognizer running, a
    // paused session is stopped and an idle one left alone.
    if (resultStatus != SpeechResultSuccess)
        FailWithResultStatus(resultStatus);
    else if (m_ConstraintsChanged)
        m_Steps.Enqueue(&PhraseRecognitionSystem::RecompileStep);
    else if (m_RunningCount > 0)
        m_Steps.Enqueue(m_SessionIdle ? &PhraseRecognitionSystem::StartStep : &PhraseRecognitionSystem::ResumeStep);
    else if (!m_SessionIdle)
        m_Steps.Enqueue(&PhraseRecognitionSystem::StopStep);
    m_Steps.Advance(true);
}

void PhraseRecognitionSystem::OnSessionCompleted(int32_t completionStatus)
{
    if (m_Status == kRecognitionFailed)
        return;
    // These three are ordinary endings, not errors. With a step under way or nobody running,
    // noting the end is enough, since a pause or compilation that completes later reads
    // m_SessionIdle. If the session ended while a recognizer still runs, listening is started
    // again.
    if (completionStatus == SpeechResultSuccess || completionStatus == SpeechResultUserCanceled ||
        completionStatus == SpeechResultPauseLimitExceeded)
    {
        if (!m_Steps.IsIdle() || m_RunningCount == 0)
            m_SessionIdle = true;
        else
            m_Steps.Enqueue(&PhraseRecognitionSystem::StartStep);
        return;
    }
    // Set before the failure is reported, so that a later Shutdown closes the queue instead of
    // stopping a session that has already ended.
    m_SessionIdle = true;
    FailWithResultStatus(completionStatus);
}

bool PhraseRecognitionSystem::DispatchResult(ISpeechRecognitionConstraint* constraint,
                                             ISpeechRecognitionResult* result)
{
    for (PhraseRecognizer* recognizer : m_Recognizers)
    {
        // The same object can be seen through different interface pointers, so identity is
        // compared, not addresses. The return leaves the loop at once, so a list change during
        // delivery cannot disturb it.
        if (AreSameComObject(recognizer->GetConstraint(), constraint))
            return recognizer->DeliverResult(result);
    }
    return false;
}

// Offers the result to the owner of its constraint and, if it was not delivered, tries the
// platform's alternates in order. The result is not released here, since its event payload owns
// it; the constraints and alternates obtained here are.
void PhraseRecognitionSystem::OnResultGenerated(ISpeechRecognitionResult* result)
{
    ISpeechRecognitionConstraint* constraint = nullptr;
    if (result == nullptr || result->get_Constraint(&constraint) < 0)
    {
        RaiseError(kSpeechErrorUnknown);
        SetStatus(kRecognitionFailed);
        return;
    }
    if (constraint == nullptr)
        return;
    const bool delivered = DispatchResult(constraint, result);
    constraint->Release();
    if (delivered)
        return;

    IVectorViewOfRecognitionResult* alternates = nullptr;
    uint32_t size = 0;
    if (result->GetAlternates(kMaxResultAlternates, &alternates) < 0 || alternates == nullptr ||
        alternates->get_Size(&size) < 0)
    {
        if (alternates != nullptr)
            alternates->Release();
        RaiseError(kSpeechErrorUnknown);
        SetStatus(kRecognitionFailed);
        return;
    }
    // Sizes come from the platform: never more than were asked for.
    if (size > kMaxResultAlternates)
        size = kMaxResultAlternates;
    for (uint32_t i = 0; i < size; ++i)
    {
        ISpeechRecognitionResult* alternate = nullptr;
        ISpeechRecognitionConstraint* alternateConstraint = nullptr;
        if (alternates->GetAt(i, &alternate) < 0 || alternate == nullptr ||
            alternate->get_Constraint(&alternateConstraint) < 0)
        {
            if (alternate != nullptr)
                alternate->Release();
            RaiseError(kSpeechErrorUnknown);
            SetStatus(kRecognitionFailed);
            break;
        }
        // An alternate without a constraint ends the search just as a delivery does.
        const bool done = alternateConstraint == nullptr || DispatchResult(alternateConstraint, alternate);
        if (alternateConstraint != nullptr)
            alternateConstraint->Release();
        alternate->Release();
        if (done)
            break;
    }
    alternates->Release();
}

void PhraseRecognitionSystem::OnPlayerPause(const void* user, bool paused)
{
    PhraseRecognitionSystem* self = const_cast<PhraseRecognitionSystem*>(static_cast<const PhraseRecognitionSystem*>(user));
    if (paused)
    {
        // Shutdown neither clears m_Recognizers nor resets m_RunningCount, so the session started
        // after the pause takes them up again. A session that was stopped or failed at the time of
        // the pause is not brought back.
        self->m_ResumeAfterPause = self->m_Status == kRecognitionRunning;
        if (self->m_ResumeAfterPause)
            self->Shutdown();
    }
    else if (self->m_ResumeAfterPause)
    {
        // No script called: a refusal is logged, not raised.
        self->m_ResumeAfterPause = false;
        self->m_RaiseRefusals = false;
        self->StartSession();
        self->m_RaiseRefusals = true;
    }
}
