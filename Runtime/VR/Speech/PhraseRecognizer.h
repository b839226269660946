#pragma once

// The native side of the scripts' phrase recognizers: a keyword recognizer
// (a list constraint of phrases) or a grammar recognizer (a grammar-file
// constraint), each owning one platform constraint inside the shared
// recognizer of the phrase recognition system (PhraseRecognitionSystem.h).
// Starting and stopping enable and disable the constraint; results the
// system routes here are filtered by confidence and handed to the script:
// text, confidence, semantic meanings, start time and duration.
//
// Creators take an out error text; a non-empty text is the script's
// exception. A creator that cannot obtain its constraint factory answers
// null with an empty text.
//
// Threading: main thread, except DestroyThreaded (any thread: it only takes
// a handle and posts the destroy event, handled at the plug-in event
// dispatch).

#include <cstdint>

#include "Runtime/Core/Plugins/PluginGUID.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/VR/Speech/WinRTInterfaces.h"

typedef struct _MonoObject MonoObject;
typedef struct _MonoArray MonoArray;

// {91C74ED2-D9DB-D4D0-B41C-9915CBFF3894}: payload (recognizer, strong
// managed handle).
constexpr PluginGUID kPhraseRecognizerDestroyEvent = {0xD4D0D9DB91C74ED2ull, 0x9438FFCB15991CB4ull};

// The semantic meanings of a result as three parallel arrays: each key's
// zero-terminated UTF-16 characters, every value of every key one after
// another in key order, and the number of values of each key.
struct SemanticMeaningArrays
{
    const char16_t* const* keys;
    const char16_t* const* values;
    const int32_t* valueCounts;
    int32_t keyCount;
};

// What a recognized phrase hands to the script.
struct PhraseRecognizedData
{
    const char16_t* text;
    uint32_t textLength;
    int32_t confidence;
    // Null when the result has no semantic properties.
    const SemanticMeaningArrays* meanings;
    // The platform's date-time and duration, 100-nanosecond units.
    int64_t startTime;
    int64_t duration;
};

class PhraseRecognizer
{
public:
    // Keeps a counted reference to the constraint; a weak handle on the
    // managed object (none when it is null); registers with the system.
    PhraseRecognizer(ISpeechRecognitionConstraint* constraint, MonoObject* managedObject, int32_t minimumConfidence);
    ~PhraseRecognizer();
    PhraseRecognizer(const PhraseRecognizer&) = delete;
    PhraseRecognizer& operator=(const PhraseRecognizer&) = delete;

    void Start();
    void Stop();
    bool IsRunning() const { return m_Running; }
    // Stops it when running, takes it out of the system, frees it.
    void Destroy();
    // Any thread: posts the destroy event with a strong handle on the
    // managed object.
    void DestroyThreaded();
    // Main thread, from the system's routing: whether the script received
    // the result.
    bool DeliverResult(ISpeechRecognitionResult* result);

    ISpeechRecognitionConstraint* GetConstraint() const { return m_Constraint; }
    int32_t GetMinimumConfidence() const { return m_MinimumConfidence; }
    bool HasManagedObject() const { return m_HasManagedObject; }

    // The destroy event's handler: destroys the recognizer the payload
    // names and releases its handle.
    static void OnDestroyEvent(const void* payload);
    // Hands the phrase to the script (or the native hook): false without a
    // managed object.
    bool InvokeRecognizedEvent(const PhraseRecognizedData& data, MonoArray* meanings);

private:
    ISpeechRecognitionConstraint* m_Constraint;
    ManagedObjectHandle m_ManagedObject;
    int32_t m_MinimumConfidence;
    bool m_Running = false;
    bool m_HasManagedObject;
};

// The keywords are the managed string array's UTF-16 characters (each cut
// at an embedded NUL by its string reference).
PhraseRecognizer* CreatePhraseRecognizerFromKeywords(MonoObject* managedObject, MonoArray* keywords,
                                                     int32_t minimumConfidence, CoreString& error);
PhraseRecognizer* CreatePhraseRecognizerFromWideKeywords(MonoObject* managedObject, const char16_t* const* keywords,
                                                         uint32_t count, int32_t minimumConfidence,
                                                         CoreString& error);
PhraseRecognizer* CreateListConstraintRecognizer(MonoObject* managedObject, IIterableOfString* commands,
                                                 int32_t minimumConfidence, CoreString& error);
// Blocks the calling thread while the platform opens the file.
PhraseRecognizer* CreatePhraseRecognizerFromGrammarFile(MonoObject* managedObject, const char16_t* path,
                                                        uint32_t pathLength, int32_t minimumConfidence,
                                                        CoreString& error);

// Reads the interpretation's properties into arrays and hands them to
// `consume` (null properties, none read, or a failure before the first key:
// consume is not called and the answer is false).
typedef void (*SemanticMeaningConsumer)(const SemanticMeaningArrays& arrays, void* user);
bool MarshalSemanticMeanings(ISpeechRecognitionSemanticInterpretation* interpretation,
                             SemanticMeaningConsumer consume, void* user);
