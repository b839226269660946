#include "Runtime/Video/VideoMedia.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Video/Platform/WindowsVideoMedia.h"
#include "Runtime/Video/WebM/WebMVideoMedia.h"

bool VideoMedia::DecodeNextInto(ImageReference& image)
{
    VideoFrameInfo info;
    return DecodeRGBA(image, &info);
}

bool VideoMedia::SeekToTime(double seconds)
{
    return SeekToFrame(TimeToFrame(seconds));
}

bool VideoMedia::SeekToFrameAndDecode(int64_t frame, ImageReference& image)
{
    return SeekToFrame(frame) && DecodeNextInto(image);
}

bool VideoMedia::SeekToTimeAndDecode(double seconds, ImageReference& image)
{
    return SeekToTime(seconds) && DecodeNextInto(image);
}

double VideoMedia::GetFrameRateValue() const
{
    return GetInfo()->GetFrameRate();
}

double VideoMedia::GetDuration() const
{
    return double(GetFrameCount()) / GetFrameRateValue();
}

uint64_t VideoMedia::GetFrameCount() const
{
    return GetInfo()->GetFrameCount();
}

void VideoMedia::GetFrameRange(uint64_t& first, uint64_t& last) const
{
    first = 0;
    last = GetFrameCount();
}

int64_t VideoMedia::TimeToFrame(double seconds) const
{
    return SaturatingFrameFromDouble(GetFrameRateValue() * seconds + 0.5);
}

int64_t SaturatingFrameFromDouble(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return int64_t(value);
}

double VideoMedia::FrameToTime(int64_t frame) const
{
    return double(frame) / GetFrameRateValue();
}

bool VideoMedia::Open(const char* path, const char* sourcePath, uint64_t offset, uint64_t size, int32_t mode,
                      const VideoMediaInfo* request)
{
    (void)sourcePath;
    return Open(path, offset, size, mode, request);
}

bool VideoMedia::Open(const char* path, int32_t mode, const VideoMediaInfo* request)
{
    return Open(path, 0, 0, mode, request);
}

VideoMediaKind GetVideoMediaKindForPath(const char* path)
{
    if (path == nullptr)
        return kVideoMediaByPath;
    CoreString extension = GetPathExtension(CoreString(path));
    const size_t query = extension.Find('?');
    if (query != CoreString::npos)
        extension = extension.Substr(0, query);
    struct Extension
    {
        const char* text;
        VideoMediaKind kind;
    };
    static const Extension kExtensions[] = {
        {"mp4", kVideoMediaPlatform},     {"avi", kVideoMediaPlatform},     {"asf", kVideoMediaPlatform},
        {"wmv", kVideoMediaPlatform},     {"mov", kVideoMediaUnsupported},  {"dv", kVideoMediaUnsupported},
        {"m4v", kVideoMediaUnsupported},  {"mpg", kVideoMediaUnsupported},  {"mpeg", kVideoMediaUnsupported},
        {"ogv", kVideoMediaOggTheora},    {"vp8", kVideoMediaWebM},         {"webm", kVideoMediaWebM},
        {"resource", kVideoMediaWebM},
    };
    for (const Extension& known : kExtensions)
        if (StrICmp(extension.c_str(), known.text) == 0)
            return known.kind;
    if (IsURL(CoreString(path)) && !BeginsWithCaseInsensitive(path, "file://"))
        return kVideoMediaPlatform;
    return kVideoMediaByPath;
}

VideoMedia* CreateVideoMedia(VideoMediaKind kind)
{
    switch (kind)
    {
    case kVideoMediaPlatform:
        return ORVEX_NEW(WindowsVideoMedia, kMemVideo);
    case kVideoMediaWebM:
        return ORVEX_NEW(WebMVideoMedia, kMemVideo);
    default:
        return nullptr;
    }
}

VideoMedia* CreateAndOpenVideoMediaForPath(const char* path, const VideoMediaInfo* request)
{
    VideoMedia* media = CreateVideoMedia(GetVideoMediaKindForPath(path));
    if (media != nullptr && !media->Open(path, kVideoMediaOpenRead, request))
    {
        DestroyVideoMedia(media);
        return nullptr;
    }
    return media;
}

void DestroyVideoMedia(VideoMedia* media)
{
    if (media != nullptr)
        ORVEX_DELETE(media, kMemVideo);
}

bool IsPlayableVideoPath(const char* path)
{
    const VideoMediaKind kind = GetVideoMediaKindForPath(path);
    return kind == kVideoMediaUnsupported || kind == kVideoMediaPlatform || kind == kVideoMediaWebM;
}
