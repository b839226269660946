#pragma once

// The download handler that makes a Texture2D of a PNG or JPEG body: it keeps
// the bytes as the buffer handler does; once the body is complete the
// transfer's worker decodes them (OnTransferComplete: the decoders run on any
// thread) and the main thread makes the texture of the pixels and uploads it
// (CompleteContent, the request's main-thread completion: a texture is
// changed on the main thread only). Bytes that do not decode give no
// texture. The texture is not there before completion: the query refuses
// with "Texture has not yet finished downloading" until then.
//
// Threading: as the buffer handler; CompleteContent and the query on the
// main thread.

#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Web/Requests/DownloadHandler.h"

class Texture2D;

class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    static constexpr const char* kNotFinished = "Texture has not yet finished downloading";

    // `readable`: scripts may read the texture's pixels.
    static DownloadHandlerTexture* Create(bool readable);

    void OnTransferComplete() override;
    void CompleteContent() override;
    bool NeedsMainThreadCompletion() const override { return true; }

    // Until done: null with `refusal` set to kNotFinished; then the texture
    // (null when the bytes did not decode) and no refusal.
    Texture2D* GetTexture(const char** refusal);
    // The instance id of the texture made, 0 for none.
    int32_t GetTextureInstanceID() const { return m_Texture; }

    explicit DownloadHandlerTexture(bool readable) : m_NonReadable(!readable) {}

private:
    DecodedImage m_Decoded;
    int32_t m_Texture = 0;
    bool m_NonReadable;
};
