#pragma once

// The native side of the scripts' dictation recognizer, in its least form:
// a record registered with the phrase recognition system (dictation and
// phrase recognition exclude each other), with its status, confidence,
// topic and the two silence timeouts. Start and Stop do not reach the
// platform yet.
//
// Threading: main thread, except DestroyThreaded (any thread: it posts the
// destroy event, handled at the plug-in event dispatch).

#include <cstdint>

#include "Runtime/Core/Plugins/PluginGUID.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"

typedef struct _MonoObject MonoObject;

// {D0FF44D7-34EB-E7A6-2E81-AD8E0A9CB7B5}: payload (recognizer, strong
// managed handle).
constexpr PluginGUID kDictationRecognizerDestroyEvent = {0xE7A634EBD0FF44D7ull, 0xB5B79C0A8EAD812Eull};

class DictationRecognizer
{
public:
    // Registers with the phrase recognition system; status Stopped.
    DictationRecognizer(MonoObject* managedObject, int32_t confidence, int32_t topic);
    // Takes it out of the system.
    ~DictationRecognizer();
    DictationRecognizer(const DictationRecognizer&) = delete;
    DictationRecognizer& operator=(const DictationRecognizer&) = delete;

    void Start() {}
    void Stop() {}
    RecognitionStatus GetStatus() const { return m_Status; }
    float GetAutoSilenceTimeoutSeconds() const { return m_AutoSilenceTimeout; }
    void SetAutoSilenceTimeoutSeconds(float seconds) { m_AutoSilenceTimeout = seconds; }
    float GetInitialSilenceTimeoutSeconds() const { return m_InitialSilenceTimeout; }
    void SetInitialSilenceTimeoutSeconds(float seconds) { m_InitialSilenceTimeout = seconds; }
    int32_t GetConfidence() const { return m_Confidence; }
    int32_t GetTopic() const { return m_Topic; }

    // Takes it out of the system and frees it.
    void Destroy();
    // Any thread: posts the destroy event.
    void DestroyThreaded();
    static void OnDestroyEvent(const void* payload);

    // Tests: the status a running session would have.
    void SetStatusForTests(RecognitionStatus status) { m_Status = status; }

private:
    RecognitionStatus m_Status = kRecognitionStopped;
    int32_t m_Confidence;
    int32_t m_Topic;
    float m_AutoSilenceTimeout = 0.0f;
    float m_InitialSilenceTimeout = 0.0f;
};

// The error text "Speech recognition is not supported on this machine."
// and null when speech recognition is not supported; otherwise a new
// recognizer under the "Speech" label.
DictationRecognizer* CreateDictationRecognizer(MonoObject* managedObject, int32_t confidence, int32_t topic,
                                               CoreString& error);
