// webm-media-probe FILE OUTDIR: opens FILE through the video media factory,
// prints its description, decodes frames 0 .. 12 as RGBA, writes frame 10
// as OUTDIR/frame10.png, seeks to frame 40 and writes it as
// OUTDIR/frame40.png. Lines: "size W H", "rate R", "frames N", "alpha A",
// "tracks T", "track I CHANNELS RATE LANGUAGE", "frame N TIME" per decode.

#include <cstdio>
#include <string>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/VideoMedia.h"

namespace
{
bool Decode(VideoMedia& media, Image& image)
{
    VideoFrameInfo info;
    if (!media.DecodeRGBA(image, &info))
        return false;
    std::printf("frame %lld %.6f\n", static_cast<long long>(info.frame), info.time);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: webm-media-probe FILE OUTDIR\n");
        return 2;
    }
    InitializeCore();
    CreateFileSystem();
    VideoMedia* media = CreateAndOpenVideoMediaForPath(argv[1]);
    if (media == nullptr)
    {
        std::fprintf(stderr, "webm-media-probe: %s does not open\n", argv[1]);
        return 1;
    }
    const VideoMediaInfo& info = *media->GetInfo();
    uint32_t width, height;
    info.GetSize(width, height);
    std::printf("size %u %u\nrate %.4f\nframes %llu\nalpha %d\ntracks %u\n", width, height, info.GetFrameRate(),
                static_cast<unsigned long long>(info.GetFrameCount()), info.GetAlphaMode(),
                unsigned(info.GetAudioTrackCount()));
    for (uint16_t track = 0; track < info.GetAudioTrackCount(); ++track)
        std::printf("track %u %u %u %s\n", unsigned(track), unsigned(info.GetAudioChannelCount(track)),
                    info.GetAudioSampleRate(track), info.GetAudioLanguage(track).c_str());
    Image image(int32_t(width), int32_t(height), kTexFormatRGBA32);
    const std::string folder = argv[2];
    bool ok = true;
    for (int frame = 0; frame <= 12 && ok; ++frame)
    {
        ok = Decode(*media, image);
        if (ok && frame == 10)
            ok = WriteImageToPNGFile(image, CoreString((folder + "/frame10.png").c_str()));
    }
    ok = ok && media->SeekToFrame(40) && Decode(*media, image) &&
         WriteImageToPNGFile(image, CoreString((folder + "/frame40.png").c_str()));
    DestroyVideoMedia(media);
    if (!ok)
        std::fprintf(stderr, "webm-media-probe: decoding failed\n");
    return ok ? 0 : 1;
}
