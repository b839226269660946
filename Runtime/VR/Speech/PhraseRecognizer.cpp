/*
 * Builds speech recognition constraints from keyword lists or a grammar file, wraps each in a
 * PhraseRecognizer, and turns platform results into calls on the script side. Both keyword
 * creators fill a string vector and meet in CreateListConstraintRecognizer; the grammar path does
 * the same work from a file. A new recognizer joins the shared PhraseRecognitionSystem in its
 * constructor with its constraint disabled; Start and Stop toggle the constraint and report to the
 * system. Results enter at DeliverResult, which filters by confidence, gathers text, timing and
 * semantic meanings, and ends in InvokeRecognizedEvent. Destroy unregisters and frees at once,
 * while DestroyThreaded posts the same work as a plug-in event.
 */
#include "Runtime/VR/Speech/PhraseRecognizer.h"

#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/VR/Speech/HStringVector.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"
#include "Runtime/VR/Speech/SpeechEvents.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

namespace
{
// Bounds what one key can make the marshalling allocate: at most 65536 string handles, 512 KiB of
// pointers on a 64-bit build, whatever size the platform reports.
constexpr uint32_t kMaxValuesPerKey = 65536;

// Payload of the destroy event: the recognizer, then the strong handle.
struct DestroyPayload
{
    // Travels as raw bytes through the event queue, so the recognizer must stay allocated until
    // OnDestroyEvent reads the pointer back.
    PhraseRecognizer* recognizer;
    // Owned by exactly one side at a time: DestroyThreaded until the post succeeds, then the
    // event, whose handler releases it.
    ManagedObjectHandle handle;
};

// The handler is built on first use and lives until the process ends. Each constructor asks for
// its registration, so it is in place before a recognizer can post its own destroy event.
SpeechEventCleanup& DestroyHandler()
{
    static SpeechEventCleanup handler(kPhraseRecognizerDestroyEvent, &PhraseRecognizer::OnDestroyEvent);
    return handler;
}

// Clears the error text; without speech recognition the text says so (the
// keyword creators ask before building their string vector, which needs the
// runtime's strings).
bool SpeechSupported(CoreString& error)
{
    // Cleared first so that a message left by an earlier call is not taken for the outcome of this
    // one.
    error.clear();
    if (IsSpeechRecognitionSupported())
        return true;
    error = "Speech recognition is not supported on this machine.";
    return false;
}

// The format must hold exactly one unsigned conversion such as %X. The cast shows a negative
// HRESULT as its usual eight digits: E_FAIL reads 0x80004005.
CoreString HResultText(const char* format, HRESULT result)
{
    return FormatString(format, static_cast<unsigned>(result));
}

// A terminated copy of counted UTF-16 characters.
void CopyTerminated(const char16_t* text, uint32_t length, dynamic_array<char16_t>& out)
{
    // One extra unit for the terminator: length 3 gives 4 units with the zero at index 3, and
    // length 0 still gives a valid empty string.
    out.resize_uninitialized(length + 1);
    for (uint32_t i = 0; i < length; ++i)
        out[i] = text[i];
    out[length] = 0;
}

// Allocates under kMemSpeech with placement new, so the object must end through Destroy, which
// runs the destructor and frees with the same label; plain delete would not match.
PhraseRecognizer* NewRecognizer(ISpeechRecognitionConstraint* constraint, MonoObject* managedObject,
                                int32_t minimumConfidence)
{
    void* memory = AllocateWithLabel(sizeof(PhraseRecognizer), alignof(PhraseRecognizer), kMemSpeech,
                                     kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) PhraseRecognizer(constraint, managedObject, minimumConfidence);
}

// Fills the vector from the references of zero-terminated texts; false when
// a reference or an append fails.
bool AppendAll(HStringVector* vector, const char16_t* const* texts, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // The reference lives for one pass of the loop, so its handle must not be used once Append
        // has returned. After a failure the texts already appended stay in the vector; the callers
        // then drop the whole vector.
        HStringReference reference(texts[i]);
        if (reference.GetResult() < 0 || vector->Append(reference.Get()) < 0)
            return false;
    }
    return true;
}

// The vector stays the caller's to release; the iterable reference obtained here is given back
// before returning.
PhraseRecognizer* CreateFromVector(MonoObject* managedObject, HStringVector* vector, int32_t minimumConfidence,
                                   CoreString& error)
{
    IIterableOfString* iterable = nullptr;
    vector->QueryInterface(IID_IIterableOfString, reinterpret_cast<void**>(&iterable));
    PhraseRecognizer* recognizer = CreateListConstraintRecognizer(managedObject, iterable, minimumConfidence, error);
    if (iterable != nullptr)
        iterable->Release();
    return recognizer;
}

// Keeps the key and value strings of a marshalling for deletion.
struct MeaningStrings
{
    // Three parallel lists: counts[i] says how many entries of the flat values list belong to
    // keys[i], in key order.
    dynamic_array<HSTRING> keys{kMemSpeech};
    dynamic_array<HSTRING> values{kMemSpeech};
    dynamic_array<int32_t> counts{kMemSpeech};

    ~MeaningStrings()
    {
        for (HSTRING key : keys)
            WindowsDeleteString(key);
        for (HSTRING value : values)
            WindowsDeleteString(value);
    }
};
} // namespace

// Takes its own reference on the constraint, so the creator still releases the one it holds. The
// managed object is held weakly, which lets the garbage collector reclaim it while the native
// recognizer lives. Whether one was given is kept apart in m_HasManagedObject, because a weak
// handle can later resolve to null.
PhraseRecognizer::PhraseRecognizer(ISpeechRecognitionConstraint* constraint, MonoObject* managedObject,
                                   int32_t minimumConfidence)
    : m_Constraint(constraint), m_MinimumConfidence(minimumConfidence), m_HasManagedObject(managedObject != nullptr)
{
    m_Constraint->AddRef();
    if (managedObject != nullptr)
        m_ManagedObject.Acquire(managedObject, kGCHandleWeak);
    GetPhraseRecognitionSystem().AddRecognizer(this);
    DestroyHandler().RegisterOnce(GetPluginEventQueue());
}

// Gives back what the constructor took, but does not leave the system's list; Destroy does that
// first.
PhraseRecognizer::~PhraseRecognizer()
{
    m_ManagedObject.Release();
    m_Constraint->Release();
}

void PhraseRecognizer::Start()
{
    if (m_Running)
    {
        ORVEX_WARNING("Warning: PhraseRecognizer.Start() was called when PhraseRecognizer was already running.");
        return;
    }
    // The platform call comes before any state change: if it fails, m_Running and the system's
    // running count stay as they were and Start can be tried again.
    const HRESULT result = m_Constraint->put_IsEnabled(true);
    if (result < 0)
    {
        ORVEX_ERROR("Failed to enable PhraseRecognizer constraint (hr = 0x%X)", static_cast<unsigned>(result));
        return;
    }
    m_Running = true;
    GetPhraseRecognitionSystem().OnRecognizerStarted();
}

void PhraseRecognizer::Stop()
{
    if (!m_Running)
    {
        ORVEX_WARNING("Warning: PhraseRecognizer.Stop() was called when PhraseRecognizer was not running.");
        return;
    }
    // Same order as in Start: on failure the recognizer still counts as running, in step with the
    // constraint that was not disabled.
    const HRESULT result = m_Constraint->put_IsEnabled(false);
    if (result < 0)
    {
        ORVEX_ERROR("Failed to disable PhraseRecognizer constraint (hr = 0x%X)", static_cast<unsigned>(result));
        return;
    }
    m_Running = false;
    GetPhraseRecognitionSystem().OnRecognizerStopped();
}

void PhraseRecognizer::Destroy()
{
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    // Corrects the running count directly rather than through Stop, which returns early when the
    // platform call fails and would leave the count one too high for a recognizer that no longer
    // exists.
    if (m_Running)
    {
        m_Running = false;
        system.OnRecognizerStopped();
    }
    system.RemoveRecognizer(this);
    // The object is gone after these two lines, so nothing may touch a member here or use the
    // pointer in the caller.
    this->~PhraseRecognizer();
    FreeWithLabel(this, kMemSpeech);
}

void PhraseRecognizer::DestroyThreaded()
{
    DestroyPayload payload;
    payload.recognizer = this;
    // A strong handle keeps the managed object alive until the posted destruction has run. If the
    // object was already collected, Resolve gives null and the event travels with an empty handle.
    if (m_HasManagedObject)
    {
        if (ScriptingObjectPtr object = m_ManagedObject.Resolve())
            payload.handle.AcquireStrong(object);
    }
    // A successful post hands the handle to the event; when posting fails, no handler will run for
    // this payload, so the handle is released here.
    if (!PostSpeechEvent(GetPluginEventQueue(), kPhraseRecognizerDestroyEvent, &payload, sizeof(payload)))
        payload.handle.Release();
}

void PhraseRecognizer::OnDestroyEvent(const void* payload)
{
    DestroyPayload read;
    // Copied out bytewise, so the queue's payload memory need not be aligned for the struct.
    __builtin_memcpy(&read, payload, sizeof(read));
    if (read.recognizer != nullptr)
        read.recognizer->Destroy();
    // Released after Destroy, so the managed object outlasts its native recognizer.
    read.handle.Release();
}

// ---- creation

PhraseRecognizer* CreatePhraseRecognizerFromKeywords(MonoObject* managedObject, MonoArray* keywords,
                                                     int32_t minimumConfidence, CoreString& error)
{
    // Callers must judge success by the returned pointer, not by the text: a failed vector or
    // append returns null with the error still empty.
    if (!SpeechSupported(error))
        return nullptr;
    // A null array counts as zero keywords, and a null element further down becomes an empty
    // keyword rather than a failure.
    const uintptr_t count = keywords != nullptr ? Scripting::GetArrayLength(keywords) : 0;
    HStringVector* vector = HStringVector::Create();
    if (vector == nullptr)
        return nullptr;
    dynamic_array<char16_t> text(kMemSpeech);
    bool appended = true;
    for (uintptr_t i = 0; appended && i < count; ++i)
    {
        MonoString* keyword = reinterpret_cast<MonoString*>(Scripting::GetArrayElementObject(keywords, i));
        const char16_t* characters =
            keyword != nullptr ? reinterpret_cast<const char16_t*>(g_MonoFunctions.mono_string_chars(keyword)) : u"";
        const int length = keyword != nullptr ? g_MonoFunctions.mono_string_length(keyword) : 0;
        // Copied at once into a native buffer, since the characters belong to a managed string.
        // The buffer is reused for the next keyword, whose copy overwrites this one.
        CopyTerminated(characters, static_cast<uint32_t>(length), text);
        const char16_t* one = text.data();
        appended = AppendAll(vector, &one, 1);
    }
    PhraseRecognizer* recognizer =
        appended ? CreateFromVector(managedObject, vector, minimumConfidence, error) : nullptr;
    vector->Release();
    return recognizer;
}

PhraseRecognizer* CreatePhraseRecognizerFromWideKeywords(MonoObject* managedObject, const char16_t* const* keywords,
                                                         uint32_t count, int32_t minimumConfidence,
                                                         CoreString& error)
{
    if (!SpeechSupported(error))
        return nullptr;
    HStringVector* vector = HStringVector::Create();
    if (vector == nullptr)
        return nullptr;
    PhraseRecognizer* recognizer = AppendAll(vector, keywords, count)
                                       ? CreateFromVector(managedObject, vector, minimumConfidence, error)
                                       : nullptr;
    vector->Release();
    return recognizer;
}

PhraseRecognizer* CreateListConstraintRecognizer(MonoObject* managedObject, IIterableOfString* commands,
                                                 int32_t minimumConfidence, CoreString& error)
{
    // Asked again because this creator can also be called directly with a ready iterable. For the
    // keyword creators the second clearing loses nothing, as no error text has been written by
    // then.
    if (!SpeechSupported(error))
        return nullptr;
    HStringReference className(kRuntimeClassListConstraint);
    ISpeechRecognitionListConstraintFactory* factory = nullptr;
    if (RoGetActivationFactory(className.Get(), IID_ISpeechRecognitionListConstraintFactory,
                               reinterpret_cast<void**>(&factory)) < 0 ||
        factory == nullptr)
        return nullptr;
    IInspectable* list = nullptr;
    HRESULT result = factory->Create(commands, &list);
    factory->Release();
    // A success code with a null object also counts as failure; the message then shows hr = 0x0.
    if (result < 0 || list == nullptr)
    {
        error = HResultText("Failed to create SpeechRecognitionListConstraint (hr = 0x%X)", result);
        return nullptr;
    }
    ISpeechRecognitionConstraint* constraint = nullptr;
    result = list->QueryInterface(IID_ISpeechRecognitionConstraint, reinterpret_cast<void**>(&constraint));
    list->Release();
    if (result < 0 || constraint == nullptr)
    {
        error = HResultText("Failed to cast ISpeechRecognitionListConstraint to ISpeechRecognitionConstraint (hr = 0x%X)",
                            result);
        return nullptr;
    }
    // The constraint must start out disabled to agree with m_Running, which Start sets when it
    // enables the constraint.
    result = constraint->put_IsEnabled(false);
    if (result < 0)
    {
        constraint->Release();
        error = HResultText("Failed to disable ISpeechRecognitionConstraint for initial creation (hr = 0x%X)", result);
        return nullptr;
    }
    PhraseRecognizer* recognizer = NewRecognizer(constraint, managedObject, minimumConfidence);
    // The recognizer took its own reference in its constructor, so this one is surplus.
    constraint->Release();
    return recognizer;
}

PhraseRecognizer* CreatePhraseRecognizerFromGrammarFile(MonoObject* managedObject, const char16_t* path,
                                                        uint32_t pathLength, int32_t minimumConfidence,
                                                        CoreString& error)
{
    // From here the steps depend on each other: grammar factory, storage statics, file,
    // constraint. The factory is held throughout, so each early exit before its use must release
    // it.
    error.clear();
    HStringReference grammarClass(kRuntimeClassGrammarFileConstraint);
    ISpeechRecognitionGrammarFileConstraintFactory* factory = nullptr;
    if (RoGetActivationFactory(grammarClass.Get(), IID_ISpeechRecognitionGrammarFileConstraintFactory,
                               reinterpret_cast<void**>(&factory)) < 0 ||
        factory == nullptr)
        return nullptr;

    HStringReference storageClass(kRuntimeClassStorageFile);
    IStorageFileStatics* statics = nullptr;
    HRESULT result =
        RoGetActivationFactory(storageClass.Get(), IID_IStorageFileStatics, reinterpret_cast<void**>(&statics));
    if (result < 0 || statics == nullptr)
    {
        factory->Release();
        error = HResultText("Failed get activation factory of Windows.Storage.StorageFile (hr = 0x%X)", result);
        return nullptr;
    }

    dynamic_array<char16_t> terminated(kMemSpeech);
    // A null path is read as an empty one and its length is ignored.
    CopyTerminated(path != nullptr ? path : u"", path != nullptr ? pathLength : 0, terminated);
    HStringReference pathString(terminated.data());
    IAsyncOperationOfStorageFile* operation = nullptr;
    // The string's own result seeds the check: if the reference failed, the lookup is skipped, the
    // operation stays null and the common failure branch below handles both cases.
    result = pathString.GetResult();
    if (result >= 0)
        result = statics->GetFileFromPathAsync(pathString.Get(), &operation);
    statics->Release();
    if (result < 0 || operation == nullptr)
    {
        factory->Release();
        error = HResultText("Failed to start getting storage file from path (hr = 0x%X)", result);
        return nullptr;
    }

    IStorageFile* file = nullptr;
    // The constraint factory needs the file itself, so the asynchronous lookup must be finished
    // before going on.
    result = WaitForAsyncOperation(operation, kMemSpeech, &file);
    operation->Release();
    if (result < 0 || file == nullptr)
    {
        factory->Release();
        error = HResultText("Failed to get storage file from path (hr = 0x%X)", result);
        return nullptr;
    }

    IInspectable* grammar = nullptr;
    result = factory->Create(file, &grammar);
    factory->Release();
    file->Release();
    if (result < 0 || grammar == nullptr)
    {
        error = HResultText("Failed to create SpeechRecognitionGrammarFileConstraint (hr = 0x%X)", result);
        return nullptr;
    }
    ISpeechRecognitionConstraint* constraint = nullptr;
    result = grammar->QueryInterface(IID_ISpeechRecognitionConstraint, reinterpret_cast<void**>(&constraint));
    grammar->Release();
    if (result < 0 || constraint == nullptr)
    {
        error = HResultText(
            "Failed to cast ISpeechRecognitionGrammarFileConstraint to ISpeechRecognitionConstraint (hr = 0x%X)", result);
        return nullptr;
    }
    result = constraint->put_IsEnabled(false);
    if (result < 0)
    {
        constraint->Release();
        error = HResultText("Failed to disable ISpeechRecognitionConstraint for initial creation (hr = 0x%X)", result);
        return nullptr;
    }
    PhraseRecognizer* recognizer = NewRecognizer(constraint, managedObject, minimumConfidence);
    constraint->Release();
    return recognizer;
}

// ---- results

bool MarshalSemanticMeanings(ISpeechRecognitionSemanticInterpretation* interpretation,
                             SemanticMeaningConsumer consume, void* user)
{
    // Returning true means that the consumer was called, not that it took the phrase. False means
    // that it was never called, which DeliverResult relies on to raise the event exactly once.
    IMapViewOfSemanticProperties* properties = nullptr;
    if (interpretation == nullptr || interpretation->get_Properties(&properties) < 0 || properties == nullptr)
        return false;
    MeaningStrings strings;
    uint32_t size = 0;
    IIterableOfSemanticProperty* iterable = nullptr;
    IIteratorOfSemanticProperty* iterator = nullptr;
    bool hasCurrent = false;
    bool ready = properties->get_Size(&size) >= 0;
    if (ready)
    {
        // The platform's size is a hint for the reservation only.
        const uint32_t reserve = size < 1024 ? size : 1024;
        strings.keys.reserve(reserve);
        strings.counts.reserve(reserve);
        // An empty map leaves ready false, so the loop is skipped and the function ends at the
        // check for no keys.
        ready = properties->QueryInterface(IID_IIterableOfSemanticProperty, reinterpret_cast<void**>(&iterable)) >=
                    0 &&
                iterable != nullptr && iterable->First(&iterator) >= 0 && iterator != nullptr &&
                iterator->get_HasCurrent(&hasCurrent) >= 0 && hasCurrent;
    }
    while (ready && hasCurrent)
    {
        IKeyValuePairOfSemanticProperty* pair = nullptr;
        HSTRING key = nullptr;
        IVectorViewOfString* values = nullptr;
        uint32_t count = 0;
        // The chain stops at the first failure, so the key may already be held when reading the
        // values fails. That is why each object is released on its own test below.
        bool read = iterator->get_Current(&pair) >= 0 && pair != nullptr && pair->get_Key(&key) >= 0 &&
                    pair->get_Value(&values) >= 0 && values != nullptr && values->get_Size(&count) >= 0;
        if (read)
        {
            // A size from the platform beyond any phrase's values is read
            // as the most values taken per key.
            if (count > kMaxValuesPerKey)
                count = kMaxValuesPerKey;
            const size_t first = strings.values.size();
            // Room for the reported count is made first and then cut to what arrived. With 2
            // values stored, a count of 3 and 2 handed back, the size goes from 2 to 5 to 4.
            strings.values.resize_initialized(first + count);
            uint32_t actual = 0;
            read = values->GetMany(0, count, count != 0 ? strings.values.data() + first : nullptr, &actual) >= 0;
            // A number larger than asked for cannot be trusted as a length, so the key is kept
            // with zero values.
            if (!read || actual > count)
                actual = 0;
            // Only what the platform actually handed back counts.
            strings.values.resize_initialized(first + actual);
            if (read)
            {
                strings.keys.push_back(key);
                // The list owns the string now; clearing the local keeps the cleanup below from
                // deleting it a second time.
                key = nullptr;
                strings.counts.push_back(static_cast<int32_t>(actual));
            }
        }
        if (key != nullptr)
            WindowsDeleteString(key);
        if (values != nullptr)
            values->Release();
        if (pair != nullptr)
            pair->Release();
        // A failure ends the reading but not the delivery: if the third pair fails, the first two
        // keys still reach the consumer.
        if (!read || iterator->MoveNext(&hasCurrent) < 0)
            break;
    }
    if (iterator != nullptr)
        iterator->Release();
    if (iterable != nullptr)
        iterable->Release();
    properties->Release();
    if (strings.keys.empty())
        return false;

    dynamic_array<const char16_t*> keyTexts(kMemSpeech);
    dynamic_array<const char16_t*> valueTexts(kMemSpeech);
    keyTexts.resize_uninitialized(strings.keys.size());
    valueTexts.resize_uninitialized(strings.values.size());
    // The raw buffers belong to the strings held in MeaningStrings, so these pointers are valid
    // until that object is destroyed on return.
    for (size_t i = 0; i < strings.keys.size(); ++i)
        keyTexts[i] = WindowsGetStringRawBuffer(strings.keys[i], nullptr);
    for (size_t i = 0; i < strings.values.size(); ++i)
        valueTexts[i] = WindowsGetStringRawBuffer(strings.values[i], nullptr);
    // Values are flat, so readers walk them with the counts: counts of 2 and 1 give the first key
    // values 0 and 1 and the second key value 2.
    const SemanticMeaningArrays arrays = {keyTexts.data(), valueTexts.data(), strings.counts.data(),
                                          static_cast<int32_t>(strings.keys.size())};
    consume(arrays, user);
    return true;
}

namespace
{
MonoString* NewManagedString(const char16_t* text, uint32_t length)
{
    return g_MonoFunctions.mono_string_new_utf16(Scripting::GetCurrentDomain(),
                                                 reinterpret_cast<const mono_unichar2*>(text),
                                                 static_cast<int32_t>(length));
}
} // namespace

bool PhraseRecognizer::InvokeRecognizedEvent(const PhraseRecognizedData& data, MonoArray* meanings)
{
    // Checked before the overrides, so a recognizer made without a managed object never reports a
    // phrase, even to native replacements.
    if (!m_HasManagedObject)
        return false;
    if (const SpeechScriptOverrides* overrides = GetSpeechScriptOverrides())
        return overrides->phraseRecognized != nullptr && overrides->phraseRecognized(this, data);
    MonoObject* target = static_cast<MonoObject*>(m_ManagedObject.Resolve());
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    // The weak handle resolves to null once the script object is collected; the phrase then counts
    // as not taken.
    if (target == nullptr || classes.phraseRecognizerInvokePhraseRecognizedEvent == nullptr)
        return false;
    ScriptingMethod method;
    method.method = classes.phraseRecognizerInvokePhraseRecognizedEvent;
    method.isInstance = true;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(target, method);
    call.AddManagedString(NewManagedString(data.text, data.textLength));
    call.AddInt(data.confidence);
    call.AddObject(reinterpret_cast<MonoObject*>(meanings));
    // Each 64-bit time is passed as its low half, then its high half: 0x100000002 goes as 2 and 1.
    // The cast to unsigned keeps the sign bit out of the shift.
    call.AddValue64(static_cast<uint32_t>(data.startTime), static_cast<uint32_t>(static_cast<uint64_t>(data.startTime) >> 32));
    call.AddValue64(static_cast<uint32_t>(data.duration), static_cast<uint32_t>(static_cast<uint64_t>(data.duration) >> 32));
    call.Invoke(nullptr);
    return true;
}

namespace
{
// Inside the marshalling (the arrays live only there): with the native overrides
// the arrays are handed on as they are; otherwise the managed
// MarshalSemanticMeaning builds the script's array.
struct MeaningDelivery
{
    PhraseRecognizer* recognizer;
    PhraseRecognizedData* data;
    bool delivered;
};

void DeliverWithMeanings(const SemanticMeaningArrays& arrays, void* user)
{
    MeaningDelivery& self = *static_cast<MeaningDelivery*>(user);
    if (GetSpeechScriptOverrides() != nullptr)
    {
        // Points at arrays that end with the marshalling, so an override must copy what it wants
        // to keep.
        self.data->meanings = &arrays;
        self.delivered = self.recognizer->InvokeRecognizedEvent(*self.data, nullptr);
        return;
    }
    // Stays null when the managed class has no marshalling method; the event is then still raised,
    // without meanings.
    MonoArray* managed = nullptr;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    if (classes.phraseRecognizerMarshalSemanticMeaning != nullptr)
    {
        ScriptingMethod method;
        method.method = classes.phraseRecognizerMarshalSemanticMeaning;
        ManagedMethodCall call(method);
        call.AddIntPtr(const_cast<const char16_t**>(arrays.keys));
        call.AddIntPtr(const_cast<const char16_t**>(arrays.values));
        call.AddIntPtr(const_cast<int32_t*>(arrays.valueCounts));
        call.AddInt(arrays.keyCount);
        managed = reinterpret_cast<MonoArray*>(call.Invoke(nullptr));
    }
    self.delivered = self.recognizer->InvokeRecognizedEvent(*self.data, managed);
}
} // namespace

bool PhraseRecognizer::DeliverResult(ISpeechRecognitionResult* result)
{
    SpeechRecognitionConfidence confidence = SpeechConfidenceRejected;
    HRESULT hr = result->get_Confidence(&confidence);
    if (hr < 0)
    {
        ORVEX_ERROR("Failed to get confidence from ISpeechRecognitionResult (hr = 0x%X)", static_cast<unsigned>(hr));
        return false;
    }
    // In the platform's enumeration a larger value means less confidence (high 0, medium 1, low 2,
    // rejected 3). A minimum of 1 therefore lets 0 and 1 through and turns 2 and 3 away.
    if (confidence > m_MinimumConfidence)
        return false;
    HSTRING text = nullptr;
    hr = result->get_Text(&text);
    if (hr < 0)
    {
        ORVEX_ERROR("Failed to get text from ISpeechRecognitionResult (hr = 0x%X)", static_cast<unsigned>(hr));
        return false;
    }
    bool delivered = false;
    ISpeechRecognitionSemanticInterpretation* interpretation = nullptr;
    ISpeechRecognitionResult2* timing = nullptr;
    int64_t start = 0;
    int64_t duration = 0;
    // All four reads must succeed before anything is delivered; the first failure is logged and
    // leaves delivered false. The else-if chain lets every outcome fall through to the shared
    // releases at the end.
    if ((hr = result->get_SemanticInterpretation(&interpretation)) < 0)
        ORVEX_ERROR("Failed to get semantic interpretation from ISpeechRecognitionResult (hr = 0x%X)",
                    static_cast<unsigned>(hr));
    else if ((hr = result->QueryInterface(IID_ISpeechRecognitionResult2, reinterpret_cast<void**>(&timing))) < 0 ||
             timing == nullptr)
        ORVEX_ERROR("Failed to cast ISpeechRecognitionResult to ISpeechRecognitionResult2 (hr = 0x%X)",
                    static_cast<unsigned>(hr));
    else if ((hr = timing->get_PhraseStartTime(&start)) < 0)
        ORVEX_ERROR("Failed to get phrase start time from ISpeechRecognitionResult2 (hr = 0x%X)",
                    static_cast<unsigned>(hr));
    else if ((hr = timing->get_PhraseDuration(&duration)) < 0)
        ORVEX_ERROR("Failed to get phrase duration from ISpeechRecognitionResult2 (hr = 0x%X)",
                    static_cast<unsigned>(hr));
    else
    {
        uint32_t length = 0;
        // The characters are borrowed from the text string, which is why it is deleted only after
        // the delivery.
        const char16_t* characters = WindowsGetStringRawBuffer(text, &length);
        PhraseRecognizedData data = {characters != nullptr ? characters : u"", characters != nullptr ? length : 0,
                                     confidence, nullptr, start, duration};
        MeaningDelivery delivery = {this, &data, false};
        const bool marshalled = MarshalSemanticMeanings(interpretation, &DeliverWithMeanings, &delivery);
        // When marshalling happened, the event was already raised inside it and its answer is in
        // the delivery. Otherwise it is raised here with no meanings, so phrases without semantic
        // properties still arrive.
        delivered = marshalled ? delivery.delivered : InvokeRecognizedEvent(data, nullptr);
    }
    if (timing != nullptr)
        timing->Release();
    if (interpretation != nullptr)
        interpretation->Release();
    WindowsDeleteString(text);
    return delivered;
}
