#pragma once

// A scripted video media for the playback and player suites: frames
// 0 .. count-1 at a rate, decoded as RGBA or planes, with the seeks,
// rewinds and enabled tracks it was asked for; and one of a planar layout
// for the GPU conversion.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/VideoMedia.h"
#include "Runtime/Video/VideoMediaInfo.h"

// Frames 0 .. count-1 at `rate`, decoded as RGBA or planes; every decode
// carries `samplesPerFrame` samples on each enabled track.
class ScriptedMedia : public VideoMedia
{
public:
    ScriptedMedia(float rate, uint64_t count, uint32_t width = 4, uint32_t height = 2)
    {
        m_Info.SetFrameRate(rate);
        m_Info.SetFrameCount(count);
        m_Info.SetSize(width, height);
    }
    const VideoMediaInfo* GetInfo() const override { return &m_Info; }
    void SetAudioTrackEnabled(uint16_t track, bool enabled) override
    {
        if (enabled)
            enabledTracks.push_back(track);
    }
    bool TakeAudioSamples(uint16_t, dynamic_array<float>& samples) override
    {
        samples.resize_uninitialized(samplesPerFrame);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i);
        return true;
    }
    bool SeekToFrame(int64_t frame) override
    {
        seeks.push_back(frame);
        if (failSeeks)
            return false;
        m_Next = frame;
        return true;
    }
    const CoreString& GetPath() const override { return m_Path; }
    bool Open(const char*, uint64_t, uint64_t, int32_t, const VideoMediaInfo*) override { return true; }
    void Close() override {}
    bool DecodeRGBA(ImageReference& image, VideoFrameInfo* info) override
    {
        lastWidth = image.GetWidth();
        return Advance(info);
    }
    bool DecodePlanes(ImageReference* y, ImageReference* cb, ImageReference* cr, VideoFrameInfo* info) override
    {
        planeSizes = {y->GetWidth(), y->GetHeight(), cb->GetWidth(), cb->GetHeight(),
                      cr != nullptr ? cr->GetWidth() : 0, cr != nullptr ? cr->GetHeight() : 0};
        // Each plane's bytes name the frame and the plane.
        const uint8_t mark = uint8_t(10 * (m_Next + 1));
        ImageReference* planes[3] = {y, cb, cr};
        for (int plane = 0; plane < 3; ++plane)
            if (planes[plane] != nullptr)
                for (int32_t row = 0; row < planes[plane]->GetHeight(); ++row)
                    std::fill_n(planes[plane]->GetRow(row), planes[plane]->GetWidth(), uint8_t(mark + plane));
        return Advance(info);
    }
    bool SkipFrames(int64_t) override { return true; }
    bool Rewind() override
    {
        ++rewinds;
        m_Next = 0;
        return true;
    }

    VideoMediaInfo& Info() { return m_Info; }
    int decodes = 0;
    int rewinds = 0;
    bool failSeeks = false;
    size_t samplesPerFrame = 0;
    int32_t lastWidth = 0;
    std::vector<int32_t> planeSizes;
    std::vector<int64_t> seeks;
    std::vector<uint16_t> enabledTracks;

private:
    bool Advance(VideoFrameInfo* info)
    {
        if (uint64_t(m_Next) >= m_Info.GetFrameCount())
            return false;
        ++decodes;
        info->frame = m_Next;
        info->time = double(m_Next) / m_Info.GetFrameRate();
        ++m_Next;
        return true;
    }
    VideoMediaInfo m_Info;
    CoreString m_Path;
    int64_t m_Next = 0;
};

// A media whose info answers a given pixel layout.
class PlanarInfo : public VideoMediaInfo
{
public:
    int32_t GetPixelFormat() const override { return format; }
    int32_t format = kVideoPixelFormatWebM;
};

// A scripted media of a planar layout, with separate or interleaved chroma.
class PlanarMedia : public ScriptedMedia
{
public:
    PlanarMedia(uint32_t width, uint32_t height, int32_t format, int32_t alphaMode, bool separate)
        : ScriptedMedia(25.0f, 10, width, height), m_Separate(separate)
    {
        info.SetSize(width, height);
        info.SetFrameCount(10);
        info.SetFrameRate(25.0f);
        info.SetAlphaMode(alphaMode);
        info.format = format;
    }
    const VideoMediaInfo* GetInfo() const override { return &info; }
    bool HasSeparatePlanes() const override { return m_Separate; }
    PlanarInfo info;

private:
    bool m_Separate;
};
