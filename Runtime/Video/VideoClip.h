#pragma once

// The imported video asset (class 329): its size, frame rate and count, the
// media kind to play it with, its audio tracks and the byte range of the
// resource file its data lies in. It holds no decoder and no pixels; a
// player opens the range through a media back end, which describes the
// video from the data itself (the values here are what scripts read and are
// never used to size anything).
//
// Threading: main thread (loading reads it on the loading thread).

#include <cstdint>

#include "Runtime/Core/Plugins/StreamedResource.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"

class VideoClip : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    VideoClip(MemoryLabel label, ObjectCreationMode mode);
    ~VideoClip() override;

    ORVEX_DECLARE_CLASS(VideoClip, NamedObject)

    const CoreString& GetOriginalPath() const { return m_OriginalPath; }
    // The size scripts see.
    uint32_t GetWidth() const { return m_ProxyWidth; }
    uint32_t GetHeight() const { return m_ProxyHeight; }
    uint64_t GetFrameCount() const { return m_FrameCount; }
    double GetFrameRate() const { return m_FrameRate; }
    // Seconds; 0 unless the frame rate is above 0.
    double GetLength() const;
    // The tracks are the entries of the channel counts.
    uint16_t GetAudioTrackCount() const;
    // 0 or an empty text for a track the stored list does not have.
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    CoreString GetAudioLanguage(uint16_t track) const;

    // What a player opens.
    const CoreString& GetResourcePath() const { return m_ExternalResources.m_Source; }
    uint64_t GetResourceOffset() const { return m_ExternalResources.m_Offset; }
    uint64_t GetResourceSize() const { return m_ExternalResources.m_Size; }
    int32_t GetFormat() const { return m_Format; }
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }

    CoreString m_OriginalPath;
    uint32_t m_ProxyWidth = 0;
    uint32_t m_ProxyHeight = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    double m_FrameRate = 0.0;
    uint64_t m_FrameCount = 0;
    int32_t m_Format = 6;
    dynamic_array<uint16_t> m_AudioChannelCount;
    dynamic_array<uint32_t> m_AudioSampleRate;
    dynamic_array<CoreString> m_AudioLanguage;
    StreamedResource m_ExternalResources;
    bool m_HasSplitAlpha = false;
};
