#pragma once

// The download handler whose bytes become an audio clip: it keeps them as
// the buffer handler does and appends them to a MemoryDownloadStream too
// (completed with the body), the clip data source the audio module reads. The
// first request for the clip asks the audio module to make one named after
// the URL with the script's audio type; later requests answer the same clip.
// Without the audio module (a player without audio) there is no clip. The
// module's operation takes no compressed flag: a clip of a download that is
// not streamed is decompressed.
//
// Threading: as the buffer handler; the clip request on the main thread.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/Requests/DownloadHandler.h"

class MemoryDownloadStream;
class Object;

class DownloadHandlerAudioClip : public DownloadHandlerBuffer
{
public:
    static DownloadHandlerAudioClip* Create(const CoreString& url, int32_t audioType);

    DownloadHandlerAudioClip(const CoreString& url, int32_t audioType);
    ~DownloadHandlerAudioClip() override;
    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint32_t length) override;
    void CompleteContent() override;

    // The clip (an AudioClip), made on first request; null without the
    // audio module or when the module refuses the data.
    Object* GetAudioClip();

private:
    CoreString m_Url{kMemWebRequest};
    int32_t m_AudioType;
    MemoryDownloadStream* m_Stream;
    int32_t m_Clip = 0;
    bool m_Asked = false;
};
