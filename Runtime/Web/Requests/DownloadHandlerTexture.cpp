#include "Runtime/Web/Requests/DownloadHandlerTexture.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"

DownloadHandlerTexture* DownloadHandlerTexture::Create(bool readable)
{
    return ORVEX_NEW(DownloadHandlerTexture, kMemWebRequest, readable);
}

void DownloadHandlerTexture::OnTransferComplete()
{
    if (m_Texture == 0 && GetLength() > 0)
        DecodeImageBytes(GetData(), GetLength(), m_Decoded);
}

void DownloadHandlerTexture::CompleteContent()
{
    if (m_Texture == 0 && m_Decoded.IsValid())
    {
        Texture2D* texture = CreateUploadedTextureFromDecodedImage(m_Decoded, m_NonReadable);
        m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    }
    m_Decoded = DecodedImage();
    SetDone();
}

Texture2D* DownloadHandlerTexture::GetTexture(const char** refusal)
{
    if (!IsDone())
    {
        if (refusal != nullptr)
            *refusal = kNotFinished;
        return nullptr;
    }
    if (refusal != nullptr)
        *refusal = nullptr;
    return m_Texture != 0 ? static_cast<Texture2D*>(InstanceIDToObject(m_Texture)) : nullptr;
}
