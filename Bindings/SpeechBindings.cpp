// The internal calls of the speech classes of "OrvexEngine.Windows.Speech":
// PhraseRecognitionSystem (support, status, restart, shutdown), the phrase
// recognizers (creation from keywords or a grammar file, start, stop, the
// running flag, destruction on the main thread or from the finaliser) and
// the dictation recognizer (creation, start, stop, status, the two silence
// timeouts, destruction; Stop leaves the status to the stop action's
// completion). The managed objects keep the native
// recognizer as an IntPtr and pass it to every instance call; a zero pointer
// raises NullReferenceException.
//
// A creator's error text becomes OrvexException with the text as message:
// it is copied onto the stack and the heap text freed before the raise. A
// creator that answers no recognizer and no text (the platform has no
// constraint factory) raises "Speech recognition could not create the
// recognizer." so that the script never holds a zero pointer. Main thread,
// except DestroyThreaded.

#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/VR/Speech/DictationRecognizer.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"
#include "Runtime/VR/Speech/PhraseRecognizer.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

namespace
{
constexpr const char kNoRecognizer[] = "Speech recognition could not create the recognizer.";

// Raises the text after moving it onto the stack (longer texts are cut).
void RaiseErrorText(CoreString& error)
{
    char copy[1024];
    const size_t length = error.size() < sizeof(copy) - 1 ? error.size() : sizeof(copy) - 1;
    std::memcpy(copy, error.c_str(), length);
    copy[length] = 0;
    error = CoreString();
    Scripting::RaiseOrvexException("%s", copy);
}

// Writes the made recognizer out, or raises why there is none.
template<class T>
void FinishCreation(T* made, CoreString& error, void** out)
{
    *out = nullptr;
    if (!error.empty())
    {
        RaiseErrorText(error);
        return;
    }
    if (made == nullptr)
    {
        Scripting::RaiseOrvexException("%s", kNoRecognizer);
        return;
    }
    *out = made;
}

template<class T>
T* Native(void* pointer)
{
    if (pointer == nullptr)
        Scripting::RaiseNullException();
    return static_cast<T*>(pointer);
}

// ---- PhraseRecognitionSystem

bool PhraseSystem_get_isSupported()
{
    return IsSpeechRecognitionSupported();
}

int32_t PhraseSystem_get_Status()
{
    return GetPhraseRecognitionSystem().GetStatus();
}

void PhraseSystem_Restart()
{
    GetPhraseRecognitionSystem().StartSession();
}

void PhraseSystem_Shutdown()
{
    GetPhraseRecognitionSystem().Shutdown();
}

// ---- PhraseRecognizer

void Phrase_CreateFromKeywords(MonoObject* self, MonoArray* keywords, int32_t minimumConfidence, void** out)
{
    CoreString error;
    PhraseRecognizer* made = CreatePhraseRecognizerFromKeywords(self, keywords, minimumConfidence, error);
    FinishCreation(made, error, out);
}

void Phrase_CreateFromGrammarFile(MonoObject* self, MonoString* path, int32_t minimumConfidence, void** out)
{
    // The path's UTF-16 characters as they stand (null reads as empty).
    const char16_t* characters =
        path != nullptr ? reinterpret_cast<const char16_t*>(g_MonoFunctions.mono_string_chars(path)) : u"";
    const int length = path != nullptr ? g_MonoFunctions.mono_string_length(path) : 0;
    CoreString error;
    PhraseRecognizer* made = CreatePhraseRecognizerFromGrammarFile(
        self, characters, length > 0 ? static_cast<uint32_t>(length) : 0, minimumConfidence, error);
    FinishCreation(made, error, out);
}

void Phrase_Start(void* recognizer)
{
    if (PhraseRecognizer* native = Native<PhraseRecognizer>(recognizer))
        native->Start();
}

void Phrase_Stop(void* recognizer)
{
    if (PhraseRecognizer* native = Native<PhraseRecognizer>(recognizer))
        native->Stop();
}

bool Phrase_IsRunning(void* recognizer)
{
    PhraseRecognizer* native = Native<PhraseRecognizer>(recognizer);
    return native != nullptr && native->IsRunning();
}

void Phrase_Destroy(void* recognizer)
{
    if (PhraseRecognizer* native = Native<PhraseRecognizer>(recognizer))
        native->Destroy();
}

// The finaliser's thread: no exception, only the post.
void Phrase_DestroyThreaded(void* recognizer)
{
    if (recognizer != nullptr)
        static_cast<PhraseRecognizer*>(recognizer)->DestroyThreaded();
}

// ---- DictationRecognizer

void Dictation_Create(MonoObject* self, int32_t confidence, int32_t topic, void** out)
{
    *out = nullptr;
    if (!IsSpeechRecognitionSupported())
    {
        Scripting::RaiseOrvexException("Speech recognition is not supported on this machine.");
        return;
    }
    // A failed construction has released the recognizer before its text
    // is raised.
    CoreString error;
    DictationRecognizer* made = CreateDictationRecognizer(self, confidence, topic, error);
    FinishCreation(made, error, out);
}

void Dictation_Start(void* recognizer)
{
    if (DictationRecognizer* native = Native<DictationRecognizer>(recognizer))
        native->Start();
}

void Dictation_Stop(void* recognizer)
{
    if (DictationRecognizer* native = Native<DictationRecognizer>(recognizer))
        native->Stop();
}

void Dictation_Destroy(void* recognizer)
{
    if (DictationRecognizer* native = Native<DictationRecognizer>(recognizer))
        native->Destroy();
}

void Dictation_DestroyThreaded(void* recognizer)
{
    if (recognizer != nullptr)
        static_cast<DictationRecognizer*>(recognizer)->DestroyThreaded();
}

int32_t Dictation_GetStatus(void* recognizer)
{
    DictationRecognizer* native = Native<DictationRecognizer>(recognizer);
    return native != nullptr ? native->GetStatus() : kRecognitionStopped;
}

float Dictation_GetAutoSilenceTimeoutSeconds(void* recognizer)
{
    DictationRecognizer* native = Native<DictationRecognizer>(recognizer);
    return native != nullptr ? native->GetAutoSilenceTimeoutSeconds() : 0.0f;
}

void Dictation_SetAutoSilenceTimeoutSeconds(void* recognizer, float seconds)
{
    if (DictationRecognizer* native = Native<DictationRecognizer>(recognizer))
        native->SetAutoSilenceTimeoutSeconds(seconds);
}

float Dictation_GetInitialSilenceTimeoutSeconds(void* recognizer)
{
    DictationRecognizer* native = Native<DictationRecognizer>(recognizer);
    return native != nullptr ? native->GetInitialSilenceTimeoutSeconds() : 0.0f;
}

void Dictation_SetInitialSilenceTimeoutSeconds(void* recognizer, float seconds)
{
    if (DictationRecognizer* native = Native<DictationRecognizer>(recognizer))
        native->SetInitialSilenceTimeoutSeconds(seconds);
}

const char* const kSystemNames[] = {
    "OrvexEngine.Windows.Speech.PhraseRecognitionSystem::get_isSupported",
    "OrvexEngine.Windows.Speech.PhraseRecognitionSystem::get_Status",
    "OrvexEngine.Windows.Speech.PhraseRecognitionSystem::Restart",
    "OrvexEngine.Windows.Speech.PhraseRecognitionSystem::Shutdown",
    nullptr,
};
const void* const kSystemFunctions[] = {
    reinterpret_cast<const void*>(&PhraseSystem_get_isSupported),
    reinterpret_cast<const void*>(&PhraseSystem_get_Status),
    reinterpret_cast<const void*>(&PhraseSystem_Restart),
    reinterpret_cast<const void*>(&PhraseSystem_Shutdown),
    nullptr,
};

const char* const kPhraseNames[] = {
    "OrvexEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromKeywords",
    "OrvexEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromGrammarFile",
    "OrvexEngine.Windows.Speech.PhraseRecognizer::Start_Internal",
    "OrvexEngine.Windows.Speech.PhraseRecognizer::Stop_Internal",
    "OrvexEngine.Windows.Speech.PhraseRecognizer::IsRunning_Internal",
    "OrvexEngine.Windows.Speech.PhraseRecognizer::Destroy",
    "OrvexEngine.Windows.Speech.PhraseRecognizer::DestroyThreaded",
    nullptr,
};
const void* const kPhraseFunctions[] = {
    reinterpret_cast<const void*>(&Phrase_CreateFromKeywords),
    reinterpret_cast<const void*>(&Phrase_CreateFromGrammarFile),
    reinterpret_cast<const void*>(&Phrase_Start),
    reinterpret_cast<const void*>(&Phrase_Stop),
    reinterpret_cast<const void*>(&Phrase_IsRunning),
    reinterpret_cast<const void*>(&Phrase_Destroy),
    reinterpret_cast<const void*>(&Phrase_DestroyThreaded),
    nullptr,
};

const char* const kDictationNames[] = {
    "OrvexEngine.Windows.Speech.DictationRecognizer::INTERNAL_CALL_Create",
    "OrvexEngine.Windows.Speech.DictationRecognizer::Start",
    "OrvexEngine.Windows.Speech.DictationRecognizer::Stop",
    "OrvexEngine.Windows.Speech.DictationRecognizer::Destroy",
    "OrvexEngine.Windows.Speech.DictationRecognizer::DestroyThreaded",
    "OrvexEngine.Windows.Speech.DictationRecognizer::GetStatus",
    "OrvexEngine.Windows.Speech.DictationRecognizer::GetAutoSilenceTimeoutSeconds",
    "OrvexEngine.Windows.Speech.DictationRecognizer::SetAutoSilenceTimeoutSeconds",
    "OrvexEngine.Windows.Speech.DictationRecognizer::GetInitialSilenceTimeoutSeconds",
    "OrvexEngine.Windows.Speech.DictationRecognizer::SetInitialSilenceTimeoutSeconds",
    nullptr,
};
const void* const kDictationFunctions[] = {
    reinterpret_cast<const void*>(&Dictation_Create),
    reinterpret_cast<const void*>(&Dictation_Start),
    reinterpret_cast<const void*>(&Dictation_Stop),
    reinterpret_cast<const void*>(&Dictation_Destroy),
    reinterpret_cast<const void*>(&Dictation_DestroyThreaded),
    reinterpret_cast<const void*>(&Dictation_GetStatus),
    reinterpret_cast<const void*>(&Dictation_GetAutoSilenceTimeoutSeconds),
    reinterpret_cast<const void*>(&Dictation_SetAutoSilenceTimeoutSeconds),
    reinterpret_cast<const void*>(&Dictation_GetInitialSilenceTimeoutSeconds),
    reinterpret_cast<const void*>(&Dictation_SetInitialSilenceTimeoutSeconds),
    nullptr,
};

void RegisterPhraseRecognitionSystemBindings()
{
    RegisterInternalCallTable(InternalCallTable{kSystemNames, kSystemFunctions});
}

void RegisterPhraseRecognizerBindings()
{
    RegisterInternalCallTable(InternalCallTable{kPhraseNames, kPhraseFunctions});
}

void RegisterDictationRecognizerBindings()
{
    RegisterInternalCallTable(InternalCallTable{kDictationNames, kDictationFunctions});
}

const CoreInternalCallRegistration s_PhraseSystem(kCallsSpeech, RegisterPhraseRecognitionSystemBindings,
                                                  "Windows.Speech.PhraseRecognitionSystem");
const CoreInternalCallRegistration s_PhraseRecognizer(kCallsSpeech, RegisterPhraseRecognizerBindings,
                                                      "Windows.Speech.PhraseRecognizer");
const CoreInternalCallRegistration s_DictationRecognizer(kCallsSpeech, RegisterDictationRecognizerBindings,
                                                         "Windows.Speech.DictationRecognizer");
} // namespace
