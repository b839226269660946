#include "Runtime/VR/Speech/DictationRecognizer.h"

#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/VR/Speech/SpeechEvents.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

namespace
{
struct DestroyPayload
{
    DictationRecognizer* recognizer;
    ManagedObjectHandle handle;
};

SpeechEventCleanup& DestroyHandler()
{
    static SpeechEventCleanup handler(kDictationRecognizerDestroyEvent, &DictationRecognizer::OnDestroyEvent);
    return handler;
}
} // namespace

DictationRecognizer::DictationRecognizer(MonoObject*, int32_t confidence, int32_t topic)
    : m_Confidence(confidence), m_Topic(topic)
{
    GetPhraseRecognitionSystem().AddDictationRecognizer(this);
    DestroyHandler().RegisterOnce(GetPluginEventQueue());
}

DictationRecognizer::~DictationRecognizer()
{
    GetPhraseRecognitionSystem().RemoveDictationRecognizer(this);
}

DictationRecognizer* CreateDictationRecognizer(MonoObject* managedObject, int32_t confidence, int32_t topic,
                                               CoreString& error)
{
    error.clear();
    if (!IsSpeechRecognitionSupported())
    {
        error = "Speech recognition is not supported on this machine.";
        return nullptr;
    }
    void* memory = AllocateWithLabel(sizeof(DictationRecognizer), alignof(DictationRecognizer), kMemSpeech,
                                     kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) DictationRecognizer(managedObject, confidence, topic);
}

void DictationRecognizer::Destroy()
{
    this->~DictationRecognizer();
    FreeWithLabel(this, kMemSpeech);
}

void DictationRecognizer::DestroyThreaded()
{
    DestroyPayload payload;
    payload.recognizer = this;
    PostSpeechEvent(GetPluginEventQueue(), kDictationRecognizerDestroyEvent, &payload, sizeof(payload));
}

void DictationRecognizer::OnDestroyEvent(const void* payload)
{
    DestroyPayload read;
    __builtin_memcpy(&read, payload, sizeof(read));
    if (read.recognizer != nullptr)
        read.recognizer->Destroy();
    read.handle.Release();
}
