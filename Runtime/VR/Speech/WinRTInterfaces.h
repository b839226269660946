#pragma once

// The Windows Runtime surface the speech layer calls, declared on our own:
// string handles and their fast-pass header, result codes, interface
// identifiers, the base interfaces, the asynchronous StorageFile operation
// with its completion handler, the storage classes and the string
// collections, the speech recognizer with its constraints, continuous
// session, results and semantic properties, the dictation topic constraint,
// hypotheses and the silence timeouts; and the types of the eight exports of the core and string API
// sets. Interfaces are abstract classes whose function tables hold the
// methods in declaration order, so an object made by the runtime module and
// one made by the engine are called the same way. Declarations only: nothing
// to link, the standard library alone.

#include <cstdint>

typedef int32_t HRESULT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_BOUNDS = static_cast<HRESULT>(0x8000000Bu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
// The system's "file not found" as an HRESULT.
constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);

// A string handle; null is the empty string.
struct HSTRING__;
typedef HSTRING__* HSTRING;

// The caller-owned header a fast-pass reference lives in (24 bytes, the
// runtime's to fill).
struct HSTRING_HEADER
{
    void* reserved[3];
};

// The identifier of an interface (the platform's GUID record).
struct IID
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

inline bool operator==(const IID& a, const IID& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
    {
        if (a.data4[i] != b.data4[i])
            return false;
    }
    return true;
}
inline bool operator!=(const IID& a, const IID& b)
{
    return !(a == b);
}

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IInspectable = {0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
constexpr IID IID_IAgileObject = {0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
constexpr IID IID_IAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IVectorOfString = {0x98B9ACC1, 0x4B56, 0x532E, {0xAC, 0x73, 0x03, 0xD5, 0x29, 0x1C, 0xCA, 0x90}};
constexpr IID IID_IVectorViewOfString = {
    0x2F13C006, 0xA03A, 0x5F69, {0xB0, 0x90, 0x75, 0xA4, 0x3E, 0x33, 0x42, 0x3E}};
constexpr IID IID_IIterableOfString = {0xE2FCC7C1, 0x3BFC, 0x5A0B, {0xB2, 0xB0, 0x72, 0xE7, 0x69, 0xD1, 0xCB, 0x7E}};
constexpr IID IID_IIteratorOfString = {0x8C304EBB, 0x6615, 0x50A4, {0x88, 0x29, 0x87, 0x9E, 0xCD, 0x44, 0x32, 0x36}};
constexpr IID IID_IAsyncOperationCompletedHandlerOfStorageFile = {
    0xE521C894, 0x2C26, 0x5946, {0x9E, 0x61, 0x2B, 0x5E, 0x18, 0x8D, 0x01, 0xED}};
constexpr IID IID_IAsyncOperationOfStorageFile = {
    0x5E52F8CE, 0xACED, 0x5A42, {0x95, 0xB4, 0xF6, 0x74, 0xDD, 0x84, 0x88, 0x5E}};
constexpr IID IID_IStorageFileStatics = {0x5984C710, 0xDAF2, 0x43C8, {0x8B, 0xB4, 0xA4, 0xD3, 0xEA, 0xCF, 0xD0, 0x3F}};
constexpr IID IID_IStorageFile = {0xFA3F6186, 0x4214, 0x428C, {0xA6, 0x4C, 0x14, 0xC9, 0xAC, 0x73, 0x15, 0xEA}};
constexpr IID IID_ISpeechRecognizer2 = {0x63C9BAF1, 0x91E3, 0x4EA4, {0x86, 0xA1, 0x7C, 0x38, 0x67, 0xD0, 0x84, 0xA6}};

// The activatable class names.
constexpr const char16_t kRuntimeClassStorageFile[] = u"Windows.Storage.StorageFile";
constexpr const char16_t kRuntimeClassSpeechRecognizer[] = u"Windows.Media.SpeechRecognition.SpeechRecognizer";

class IUnknown
{
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// Trust levels of GetTrustLevel.
enum TrustLevel : int32_t
{
    BaseTrust = 0,
    PartialTrust = 1,
    FullTrust = 2,
};

class IInspectable : public IUnknown
{
public:
    // *iids is allocated with CoTaskMemAlloc and freed by the caller.
    virtual HRESULT GetIids(uint32_t* count, IID** iids) = 0;
    virtual HRESULT GetRuntimeClassName(HSTRING* name) = 0;
    virtual HRESULT GetTrustLevel(TrustLevel* level) = 0;

protected:
    ~IInspectable() = default;
};

enum AsyncStatus : int32_t
{
    AsyncStatusStarted = 0,
    AsyncStatusCompleted = 1,
    AsyncStatusCanceled = 2,
    AsyncStatusError = 3,
};

class IAsyncInfo : public IInspectable
{
public:
    virtual HRESULT get_Id(uint32_t* id) = 0;
    virtual HRESULT get_Status(AsyncStatus* status) = 0;
    virtual HRESULT get_ErrorCode(HRESULT* code) = 0;
    virtual HRESULT Cancel() = 0;
    virtual HRESULT Close() = 0;

protected:
    ~IAsyncInfo() = default;
};

class IStorageFile : public IInspectable
{
public:
    // The full path the file was found under.
    virtual HRESULT get_Path(HSTRING* path) = 0;

protected:
    ~IStorageFile() = default;
};

class IAsyncOperationOfStorageFile;

class IAsyncOperationCompletedHandlerOfStorageFile : public IUnknown
{
public:
    virtual HRESULT Invoke(IAsyncOperationOfStorageFile* operation, AsyncStatus status) = 0;

protected:
    ~IAsyncOperationCompletedHandlerOfStorageFile() = default;
};

// Also answers IAsyncInfo.
class IAsyncOperationOfStorageFile : public IInspectable
{
public:
    // The handler is called once, on a runtime thread, when the operation
    // ends (at once when it has ended already); a second handler is refused.
    virtual HRESULT put_Completed(IAsyncOperationCompletedHandlerOfStorageFile* handler) = 0;
    virtual HRESULT get_Completed(IAsyncOperationCompletedHandlerOfStorageFile** handler) = 0;
    virtual HRESULT GetResults(IStorageFile** file) = 0;

protected:
    ~IAsyncOperationOfStorageFile() = default;
};

class IStorageFileStatics : public IInspectable
{
public:
    virtual HRESULT GetFileFromPathAsync(HSTRING path, IAsyncOperationOfStorageFile** operation) = 0;

protected:
    ~IStorageFileStatics() = default;
};

class IIteratorOfString : public IInspectable
{
public:
    virtual HRESULT get_Current(HSTRING* current) = 0;
    virtual HRESULT get_HasCurrent(bool* hasCurrent) = 0;
    virtual HRESULT MoveNext(bool* hasCurrent) = 0;
    virtual HRESULT GetMany(uint32_t capacity, HSTRING* items, uint32_t* actual) = 0;

protected:
    ~IIteratorOfString() = default;
};

class IIterableOfString : public IInspectable
{
public:
    virtual HRESULT First(IIteratorOfString** first) = 0;

protected:
    ~IIterableOfString() = default;
};

class IVectorViewOfString : public IInspectable
{
public:
    virtual HRESULT GetAt(uint32_t index, HSTRING* item) = 0;
    virtual HRESULT get_Size(uint32_t* size) = 0;
    virtual HRESULT IndexOf(HSTRING value, uint32_t* index, bool* found) = 0;
    virtual HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual) = 0;

protected:
    ~IVectorViewOfString() = default;
};

class IVectorOfString : public IInspectable
{
public:
    virtual HRESULT GetAt(uint32_t index, HSTRING* item) = 0;
    virtual HRESULT get_Size(uint32_t* size) = 0;
    virtual HRESULT GetView(IVectorViewOfString** view) = 0;
    virtual HRESULT IndexOf(HSTRING value, uint32_t* index, bool* found) = 0;
    virtual HRESULT SetAt(uint32_t index, HSTRING item) = 0;
    virtual HRESULT InsertAt(uint32_t index, HSTRING item) = 0;
    virtual HRESULT RemoveAt(uint32_t index) = 0;
    virtual HRESULT Append(HSTRING item) = 0;
    virtual HRESULT RemoveAtEnd() = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual) = 0;
    virtual HRESULT ReplaceAll(uint32_t count, HSTRING* items) = 0;

protected:
    ~IVectorOfString() = default;
};

// ---- speech recognition

// Result statuses of compilations, session ends and results.
enum SpeechRecognitionResultStatus : int32_t
{
    SpeechResultSuccess = 0,
    SpeechResultTopicLanguageNotSupported = 1,
    SpeechResultGrammarLanguageMismatch = 2,
    SpeechResultGrammarCompilationFailure = 3,
    SpeechResultAudioQualityFailure = 4,
    SpeechResultUserCanceled = 5,
    SpeechResultUnknown = 6,
    SpeechResultTimeoutExceeded = 7,
    SpeechResultPauseLimitExceeded = 8,
    SpeechResultNetworkFailure = 9,
    SpeechResultMicrophoneUnavailable = 10,
};

// Confidence of a result: 0 high, 1 medium, 2 low, 3 rejected.
enum SpeechRecognitionConfidence : int32_t
{
    SpeechConfidenceHigh = 0,
    SpeechConfidenceMedium = 1,
    SpeechConfidenceLow = 2,
    SpeechConfidenceRejected = 3,
};

// An event registration; zero is no registration.
struct EventRegistrationToken
{
    int64_t value;
};

constexpr IID IID_ISpeechRecognizer = {0x0BC3C9CB, 0xC26A, 0x40F2, {0xAE, 0xB5, 0x80, 0x96, 0xB2, 0xE4, 0x80, 0x73}};
constexpr IID IID_ISpeechRecognitionConstraint = {
    0x79AC1628, 0x4D68, 0x43C4, {0x89, 0x11, 0x40, 0xDC, 0x41, 0x01, 0xB5, 0x5B}};
constexpr IID IID_ISpeechRecognitionListConstraintFactory = {
    0x40F3CDC7, 0x562A, 0x426A, {0x9F, 0x3B, 0x3B, 0x4E, 0x28, 0x2B, 0xE1, 0xD5}};
constexpr IID IID_ISpeechRecognitionGrammarFileConstraintFactory = {
    0x3DA770EB, 0xC479, 0x4C27, {0x9F, 0x19, 0x89, 0x97, 0x4E, 0xF3, 0x92, 0xD1}};
constexpr IID IID_ISpeechRecognitionResult2 = {
    0xAF7ED1BA, 0x451B, 0x4166, {0xA0, 0xC1, 0x1F, 0xFE, 0x84, 0x03, 0x2D, 0x03}};
constexpr IID IID_IIterableOfSemanticProperty = {
    0xA4CD6151, 0x2CC1, 0x56F1, {0x90, 0x14, 0xDF, 0x6B, 0xA3, 0x41, 0x0B, 0xEB}};
// The handler identifiers of the phrase system's event sink.
constexpr IID IID_ISessionCompletedHandler = {
    0x8103C018, 0x7952, 0x59F9, {0x9F, 0x41, 0x23, 0xB1, 0x7D, 0x6E, 0x45, 0x2D}};
constexpr IID IID_ISessionResultGeneratedHandler = {
    0x26192073, 0xA2C9, 0x527D, {0x9B, 0xD3, 0x91, 0x1C, 0x05, 0xE0, 0x01, 0x1E}};
constexpr IID IID_ICompilationCompletedHandler = {
    0x78C859BD, 0x14D4, 0x5C40, {0xAB, 0xFF, 0x49, 0x06, 0x16, 0xD5, 0xE9, 0x2D}};
constexpr IID IID_IAsyncActionCompletedHandler = {
    0xA4ED5C81, 0x76C9, 0x40BD, {0x8B, 0xE6, 0xB1, 0xD9, 0x0F, 0xB2, 0x0A, 0xE7}};
// Identifiers of our own for the interfaces the engine only receives.
constexpr IID IID_ISpeechContinuousRecognitionSession = {
    0x6A213C04, 0x6614, 0x49F8, {0x99, 0xA2, 0xB5, 0xE9, 0xB3, 0xA0, 0x85, 0xC8}};
constexpr IID IID_IAsyncAction = {0x5A648006, 0x843A, 0x4DA9, {0x86, 0x5B, 0x9D, 0x26, 0xE5, 0xDF, 0xAD, 0x7B}};
constexpr IID IID_IAsyncOperationOfCompilationResult = {
    0x2B6E8F57, 0x3C3D, 0x4E3A, {0x8A, 0x4F, 0x51, 0x0C, 0x6E, 0x92, 0x07, 0x11}};
constexpr IID IID_ISpeechRecognitionCompilationResult = {
    0x407E6C5D, 0x6AC7, 0x4DA4, {0x9C, 0xC1, 0x2F, 0xCE, 0x32, 0xEA, 0x4D, 0x11}};
constexpr IID IID_ISpeechRecognitionResult = {
    0x4E303157, 0x034E, 0x4652, {0x85, 0x7E, 0xD0, 0x45, 0x4C, 0xC4, 0xBE, 0xEC}};
constexpr IID IID_ISpeechRecognitionSemanticInterpretation = {
    0xAAE1DA9B, 0x7E32, 0x4C1F, {0x89, 0xFE, 0x0C, 0x65, 0xF4, 0x86, 0xF5, 0x2E}};

constexpr const char16_t kRuntimeClassListConstraint[] =
    u"Windows.Media.SpeechRecognition.SpeechRecognitionListConstraint";
constexpr const char16_t kRuntimeClassGrammarFileConstraint[] =
    u"Windows.Media.SpeechRecognition.SpeechRecognitionGrammarFileConstraint";
constexpr const char16_t kRuntimeClassTopicConstraint[] =
    u"Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint";

// Dictation: the topic-constraint factory, the hypothesis handler (the
// recognizer's HypothesisGenerated) and, of our own, the rest.
constexpr IID IID_ISpeechRecognitionTopicConstraintFactory = {
    0x6E6863DF, 0xEC05, 0x47D7, {0xA5, 0xDF, 0x56, 0xA3, 0x43, 0x1E, 0x58, 0xD2}};
constexpr IID IID_IHypothesisGeneratedHandler = {
    0x4CB45ABA, 0x7573, 0x545A, {0xB2, 0x9A, 0xE9, 0xBE, 0x35, 0xBD, 0x46, 0x82}};
constexpr IID IID_ISpeechRecognizerTimeouts = {
    0x2BF3C4A1, 0x5D2E, 0x4B7A, {0x9E, 0x10, 0x6C, 0x3A, 0x81, 0x0F, 0x42, 0x5B}};
constexpr IID IID_ISpeechRecognitionHypothesis = {
    0x7A9D1E33, 0x0C4B, 0x4E61, {0xB2, 0x7F, 0x15, 0xD0, 0x9A, 0x63, 0x2E, 0x88}};

class IAsyncAction;

class IAsyncActionCompletedHandler : public IUnknown
{
public:
    virtual HRESULT Invoke(IAsyncAction* action, AsyncStatus status) = 0;

protected:
    ~IAsyncActionCompletedHandler() = default;
};

// Also answers IAsyncInfo.
class IAsyncAction : public IInspectable
{
public:
    // Called once on a runtime thread when the action ends; a second
    // handler is refused.
    virtual HRESULT put_Completed(IAsyncActionCompletedHandler* handler) = 0;
    virtual HRESULT get_Completed(IAsyncActionCompletedHandler** handler) = 0;
    // The action's outcome: S_OK, or its error.
    virtual HRESULT GetResults() = 0;

protected:
    ~IAsyncAction() = default;
};

class ISpeechRecognitionConstraint : public IInspectable
{
public:
    virtual HRESULT get_IsEnabled(bool* enabled) = 0;
    virtual HRESULT put_IsEnabled(bool enabled) = 0;

protected:
    ~ISpeechRecognitionConstraint() = default;
};

// The recognizer's constraint list.
class IVectorOfConstraint : public IInspectable
{
public:
    virtual HRESULT GetAt(uint32_t index, ISpeechRecognitionConstraint** item) = 0;
    virtual HRESULT get_Size(uint32_t* size) = 0;
    virtual HRESULT Append(ISpeechRecognitionConstraint* item) = 0;
    virtual HRESULT Clear() = 0;

protected:
    ~IVectorOfConstraint() = default;
};

class ISpeechRecognitionCompilationResult : public IInspectable
{
public:
    virtual HRESULT get_Status(SpeechRecognitionResultStatus* status) = 0;

protected:
    ~ISpeechRecognitionCompilationResult() = default;
};

class IAsyncOperationOfCompilationResult;

class ICompilationCompletedHandler : public IUnknown
{
public:
    virtual HRESULT Invoke(IAsyncOperationOfCompilationResult* operation, AsyncStatus status) = 0;

protected:
    ~ICompilationCompletedHandler() = default;
};

// Also answers IAsyncInfo.
class IAsyncOperationOfCompilationResult : public IInspectable
{
public:
    virtual HRESULT put_Completed(ICompilationCompletedHandler* handler) = 0;
    virtual HRESULT get_Completed(ICompilationCompletedHandler** handler) = 0;
    virtual HRESULT GetResults(ISpeechRecognitionCompilationResult** result) = 0;

protected:
    ~IAsyncOperationOfCompilationResult() = default;
};

// One semantic property: a key and its values.
class IKeyValuePairOfSemanticProperty : public IInspectable
{
public:
    virtual HRESULT get_Key(HSTRING* key) = 0;
    virtual HRESULT get_Value(IVectorViewOfString** values) = 0;

protected:
    ~IKeyValuePairOfSemanticProperty() = default;
};

class IIteratorOfSemanticProperty : public IInspectable
{
public:
    virtual HRESULT get_Current(IKeyValuePairOfSemanticProperty** current) = 0;
    virtual HRESULT get_HasCurrent(bool* hasCurrent) = 0;
    virtual HRESULT MoveNext(bool* hasCurrent) = 0;

protected:
    ~IIteratorOfSemanticProperty() = default;
};

class IIterableOfSemanticProperty : public IInspectable
{
public:
    virtual HRESULT First(IIteratorOfSemanticProperty** first) = 0;

protected:
    ~IIterableOfSemanticProperty() = default;
};

// The map of a result's semantic properties (string to a view of strings);
// it also answers IIterableOfSemanticProperty.
class IMapViewOfSemanticProperties : public IInspectable
{
public:
    virtual HRESULT Lookup(HSTRING key, IVectorViewOfString** values) = 0;
    virtual HRESULT get_Size(uint32_t* size) = 0;
    virtual HRESULT HasKey(HSTRING key, bool* found) = 0;

protected:
    ~IMapViewOfSemanticProperties() = default;
};

class ISpeechRecognitionSemanticInterpretation : public IInspectable
{
public:
    virtual HRESULT get_Properties(IMapViewOfSemanticProperties** properties) = 0;

protected:
    ~ISpeechRecognitionSemanticInterpretation() = default;
};

class IVectorViewOfRecognitionResult;

// A recognition result; it also answers ISpeechRecognitionResult2.
class ISpeechRecognitionResult : public IInspectable
{
public:
    virtual HRESULT get_Status(SpeechRecognitionResultStatus* status) = 0;
    virtual HRESULT get_Text(HSTRING* text) = 0;
    virtual HRESULT get_Confidence(SpeechRecognitionConfidence* confidence) = 0;
    virtual HRESULT get_SemanticInterpretation(ISpeechRecognitionSemanticInterpretation** interpretation) = 0;
    virtual HRESULT GetAlternates(uint32_t maxAlternates, IVectorViewOfRecognitionResult** alternates) = 0;
    // The constraint whose phrase matched; null when none did.
    virtual HRESULT get_Constraint(ISpeechRecognitionConstraint** constraint) = 0;

protected:
    ~ISpeechRecognitionResult() = default;
};

class ISpeechRecognitionResult2 : public IInspectable
{
public:
    // A date-time in 100-nanosecond units.
    virtual HRESULT get_PhraseStartTime(int64_t* start) = 0;
    // 100-nanosecond units.
    virtual HRESULT get_PhraseDuration(int64_t* duration) = 0;

protected:
    ~ISpeechRecognitionResult2() = default;
};

class IVectorViewOfRecognitionResult : public IInspectable
{
public:
    virtual HRESULT GetAt(uint32_t index, ISpeechRecognitionResult** item) = 0;
    virtual HRESULT get_Size(uint32_t* size) = 0;

protected:
    ~IVectorViewOfRecognitionResult() = default;
};

class ISpeechContinuousRecognitionCompletedEventArgs : public IInspectable
{
public:
    virtual HRESULT get_Status(SpeechRecognitionResultStatus* status) = 0;

protected:
    ~ISpeechContinuousRecognitionCompletedEventArgs() = default;
};

class ISpeechContinuousRecognitionResultGeneratedEventArgs : public IInspectable
{
public:
    virtual HRESULT get_Result(ISpeechRecognitionResult** result) = 0;

protected:
    ~ISpeechContinuousRecognitionResultGeneratedEventArgs() = default;
};

class ISpeechContinuousRecognitionSession;

class ISessionCompletedHandler : public IUnknown
{
public:
    virtual HRESULT Invoke(ISpeechContinuousRecognitionSession* session,
                           ISpeechContinuousRecognitionCompletedEventArgs* arguments) = 0;

protected:
    ~ISessionCompletedHandler() = default;
};

class ISessionResultGeneratedHandler : public IUnknown
{
public:
    virtual HRESULT Invoke(ISpeechContinuousRecognitionSession* session,
                           ISpeechContinuousRecognitionResultGeneratedEventArgs* arguments) = 0;

protected:
    ~ISessionResultGeneratedHandler() = default;
};

class ISpeechContinuousRecognitionSession : public IInspectable
{
public:
    virtual HRESULT StartAsync(IAsyncAction** action) = 0;
    virtual HRESULT StopAsync(IAsyncAction** action) = 0;
    virtual HRESULT PauseAsync(IAsyncAction** action) = 0;
    // Synchronous.
    virtual HRESULT Resume() = 0;
    virtual HRESULT add_Completed(ISessionCompletedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT remove_Completed(EventRegistrationToken token) = 0;
    virtual HRESULT add_ResultGenerated(ISessionResultGeneratedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT remove_ResultGenerated(EventRegistrationToken token) = 0;
    // The silence after which the session ends itself, 100-nanosecond units.
    virtual HRESULT get_AutoStopSilenceTimeout(int64_t* value) = 0;
    virtual HRESULT put_AutoStopSilenceTimeout(int64_t value) = 0;

protected:
    ~ISpeechContinuousRecognitionSession() = default;
};

// The recognizer's timeouts: 64-bit counts of 100-nanosecond units.
class ISpeechRecognizerTimeouts : public IInspectable
{
public:
    virtual HRESULT get_InitialSilenceTimeout(int64_t* value) = 0;
    virtual HRESULT put_InitialSilenceTimeout(int64_t value) = 0;

protected:
    ~ISpeechRecognizerTimeouts() = default;
};

// What the recognizer has heard so far of the utterance being spoken.
class ISpeechRecognitionHypothesis : public IInspectable
{
public:
    virtual HRESULT get_Text(HSTRING* text) = 0;

protected:
    ~ISpeechRecognitionHypothesis() = default;
};

class ISpeechRecognitionHypothesisGeneratedEventArgs : public IInspectable
{
public:
    virtual HRESULT get_Hypothesis(ISpeechRecognitionHypothesis** hypothesis) = 0;

protected:
    ~ISpeechRecognitionHypothesisGeneratedEventArgs() = default;
};

class ISpeechRecognizer;

class IHypothesisGeneratedHandler : public IUnknown
{
public:
    virtual HRESULT Invoke(ISpeechRecognizer* recognizer, ISpeechRecognitionHypothesisGeneratedEventArgs* arguments) = 0;

protected:
    ~IHypothesisGeneratedHandler() = default;
};

class ISpeechRecognizer : public IInspectable
{
public:
    virtual HRESULT get_Constraints(IVectorOfConstraint** constraints) = 0;
    virtual HRESULT CompileConstraintsAsync(IAsyncOperationOfCompilationResult** operation) = 0;
    virtual HRESULT get_Timeouts(ISpeechRecognizerTimeouts** timeouts) = 0;

protected:
    ~ISpeechRecognizer() = default;
};

class ISpeechRecognizer2 : public IInspectable
{
public:
    virtual HRESULT get_ContinuousRecognitionSession(ISpeechContinuousRecognitionSession** session) = 0;
    virtual HRESULT add_HypothesisGenerated(IHypothesisGeneratedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT remove_HypothesisGenerated(EventRegistrationToken token) = 0;

protected:
    ~ISpeechRecognizer2() = default;
};

class ISpeechRecognitionListConstraintFactory : public IInspectable
{
public:
    // The constraint of the commands (its IInspectable face).
    virtual HRESULT Create(IIterableOfString* commands, IInspectable** constraint) = 0;

protected:
    ~ISpeechRecognitionListConstraintFactory() = default;
};

class ISpeechRecognitionGrammarFileConstraintFactory : public IInspectable
{
public:
    virtual HRESULT Create(IStorageFile* file, IInspectable** constraint) = 0;

protected:
    ~ISpeechRecognitionGrammarFileConstraintFactory() = default;
};

class ISpeechRecognitionTopicConstraintFactory : public IInspectable
{
public:
    // The constraint of the scenario (the platform's recognition scenario)
    // and the topic hint (null: none), its IInspectable face.
    virtual HRESULT Create(int32_t scenario, HSTRING topicHint, IInspectable** constraint) = 0;

protected:
    ~ISpeechRecognitionTopicConstraintFactory() = default;
};

// Apartment kinds of RoInitialize.
enum RoInitType : int32_t
{
    RO_INIT_SINGLETHREADED = 0,
    RO_INIT_MULTITHREADED = 1,
};

// The exports of "api-ms-win-core-winrt-l1-1-0".
typedef HRESULT (*RoInitializeFunction)(RoInitType type);
typedef void (*RoUninitializeFunction)();
typedef HRESULT (*RoGetActivationFactoryFunction)(HSTRING className, const IID& iid, void** factory);
typedef HRESULT (*RoActivateInstanceFunction)(HSTRING className, IInspectable** instance);
// The exports of "api-ms-win-core-winrt-string-l1-1-0". A reference's text
// must be terminated at `length`; it stays the caller's.
typedef HRESULT (*WindowsCreateStringReferenceFunction)(const char16_t* text, uint32_t length, HSTRING_HEADER* header,
                                                        HSTRING* string);
typedef HRESULT (*WindowsDeleteStringFunction)(HSTRING string);
typedef HRESULT (*WindowsDuplicateStringFunction)(HSTRING string, HSTRING* copy);
typedef const char16_t* (*WindowsGetStringRawBufferFunction)(HSTRING string, uint32_t* length);
