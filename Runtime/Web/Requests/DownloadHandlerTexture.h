#pragma once

// The download handler that makes a Texture2D of a PNG or JPEG body: it keeps
// the bytes as the buffer handler does, and on the main thread, once the body
// is complete, decodes them into a new texture and uploads it (the request's
// main-thread completion). Bytes that do not decode give no texture (the
// decoder logs why). The texture is not there before completion: the query
// refuses with "Texture has not yet finished downloading" until then.
//
// Threading: as the buffer handler; CompleteContent and the query on the
// main thread.

#include "Runtime/Web/Requests/DownloadHandler.h"

class Texture2D;

class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    static constexpr const char* kNotFinished = "Texture has not yet finished downloading";

    // `readable`: scripts may read the texture's pixels.
    static DownloadHandlerTexture* Create(bool readable);

    void CompleteContent() override;
    bool NeedsMainThreadCompletion() const override { return true; }

    // Until done: null with `refusal` set to kNotFinished; then the texture
    // (null when the bytes did not decode) and no refusal.
    Texture2D* GetTexture(const char** refusal);
    // The instance id of the texture made, 0 for none.
    int32_t GetTextureInstanceID() const { return m_Texture; }

    explicit DownloadHandlerTexture(bool readable) : m_NonReadable(!readable) {}

private:
    int32_t m_Texture = 0;
    bool m_NonReadable;
};
