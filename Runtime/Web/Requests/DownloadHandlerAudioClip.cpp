#include "Runtime/Web/Requests/DownloadHandlerAudioClip.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Web/DownloadStream.h"

DownloadHandlerAudioClip* DownloadHandlerAudioClip::Create(const CoreString& url, int32_t audioType)
{
    return ORVEX_NEW(DownloadHandlerAudioClip, kMemWebRequest, url, audioType);
}

DownloadHandlerAudioClip::DownloadHandlerAudioClip(const CoreString& url, int32_t audioType)
    : m_Url(url, kMemWebRequest), m_AudioType(audioType),
      m_Stream(ORVEX_NEW(MemoryDownloadStream, kMemWebRequest, 0))
{
}

DownloadHandlerAudioClip::~DownloadHandlerAudioClip()
{
    DestroyDownloadStream(m_Stream);
}

size_t DownloadHandlerAudioClip::ReceiveData(const void* bytes, size_t length)
{
    const size_t taken = DownloadHandlerBuffer::ReceiveData(bytes, length);
    if (taken > 0)
        m_Stream->Append(bytes, taken);
    return taken;
}

void DownloadHandlerAudioClip::ReceiveContentLength(uint32_t length)
{
    DownloadHandlerBuffer::ReceiveContentLength(length);
    m_Stream->SetTotalSize(length);
}

void DownloadHandlerAudioClip::CompleteContent()
{
    m_Stream->SetTotalSize(GetLength());
    m_Stream->SetComplete();
    DownloadHandlerBuffer::CompleteContent();
}

Object* DownloadHandlerAudioClip::GetAudioClip()
{
    if (m_Asked)
        return m_Clip != 0 ? InstanceIDToObject(m_Clip) : nullptr;
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr)
        return nullptr;
    m_Asked = true;
    // The module takes a reference of its own (and drops it when it refuses).
    m_Stream->Retain();
    Object* clip = audio->CreateAudioClipFromStream(m_Stream, m_Url.c_str(), false, false, m_AudioType);
    m_Clip = clip != nullptr ? clip->GetInstanceID() : 0;
    return clip;
}
