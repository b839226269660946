#include "Runtime/Video/VideoClip.h"

#include <cmath>
#include <cstdint>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"

ORVEX_IMPLEMENT_CLASS(VideoClip, 329)
IMPLEMENT_OBJECT_SERIALIZE(VideoClip)

VideoClip::VideoClip(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_OriginalPath(label), m_AudioChannelCount(label), m_AudioSampleRate(label),
      m_AudioLanguage(label)
{
}

VideoClip::~VideoClip() = default;

template<class TransferFunction>
void VideoClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OriginalPath, "m_OriginalPath", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(m_ProxyWidth, "m_ProxyWidth", kMetaHideInEditor);
    transfer.Transfer(m_ProxyHeight, "m_ProxyHeight", kMetaHideInEditor);
    transfer.Transfer(m_Width, "Width", kMetaHideInEditor);
    transfer.Transfer(m_Height, "Height", kMetaHideInEditor);
    transfer.Transfer(m_FrameRate, "m_FrameRate", kMetaHideInEditor);
    transfer.Transfer(m_FrameCount, "m_FrameCount", kMetaHideInEditor);
    transfer.Transfer(m_Format, "m_Format", kMetaHideInEditor);
    transfer.Transfer(m_AudioChannelCount, "m_AudioChannelCount", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(m_AudioSampleRate, "m_AudioSampleRate", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(m_AudioLanguage, "m_AudioLanguage", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(m_ExternalResources, "m_ExternalResources");
    transfer.Transfer(m_HasSplitAlpha, "m_HasSplitAlpha");
    if constexpr (TransferFunction::IsReading())
    {
        // Kept as stored: the media describes the video from its own data.
        const bool badRate = !std::isfinite(m_FrameRate) || m_FrameRate < 0.0;
        const bool badRange = m_ExternalResources.m_Offset > uint64_t(INT64_MAX) ||
                              m_ExternalResources.m_Size > uint64_t(INT64_MAX);
        if (badRate || badRange)
        {
            const char* file = transfer.GetCachedReader().GetPathName();
            ORVEX_WARNING("The video clip '%s' of '%s' has an invalid %s", GetName(), file != nullptr ? file : "",
                          badRate ? "frame rate" : "resource range");
        }
    }
}

double VideoClip::GetLength() const
{
    return m_FrameRate > 0.0 ? double(m_FrameCount) / m_FrameRate : 0.0;
}

uint16_t VideoClip::GetAudioTrackCount() const
{
    return uint16_t(m_AudioChannelCount.size());
}

uint16_t VideoClip::GetAudioChannelCount(uint16_t track) const
{
    return track < m_AudioChannelCount.size() ? m_AudioChannelCount[track] : uint16_t(0);
}

uint32_t VideoClip::GetAudioSampleRate(uint16_t track) const
{
    return track < m_AudioSampleRate.size() ? m_AudioSampleRate[track] : 0u;
}

CoreString VideoClip::GetAudioLanguage(uint16_t track) const
{
    return track < m_AudioLanguage.size() ? m_AudioLanguage[track] : CoreString();
}
