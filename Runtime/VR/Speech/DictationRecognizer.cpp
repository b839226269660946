#include "Runtime/VR/Speech/DictationRecognizer.h"

#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

DictationRecognizer::DictationRecognizer(MonoObject*, int32_t confidence, int32_t topic)
    : m_Confidence(confidence), m_Topic(topic)
{
    GetPhraseRecognitionSystem().AddDictationRecognizer(this);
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

void DestroyDictationRecognizer(DictationRecognizer* recognizer)
{
    if (recognizer == nullptr)
        return;
    recognizer->~DictationRecognizer();
    FreeWithLabel(recognizer, kMemSpeech);
}
