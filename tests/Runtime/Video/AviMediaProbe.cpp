// avi-media-probe FILE OUTDIR rgba|planes: opens FILE through the video
// media factory (alpha mode 0 for rgba, the opaque mode 2 for planes, which
// decodes YV12 at the full width), prints its description, decodes frames
// 0 .. 10 and writes frame 10: as OUTDIR/frame10.png for rgba, as
// OUTDIR/frame10.y, .cb and .cr for planes (each image's rows as they lie
// in memory, bottom-up). Lines: "size W H", "rate R", "frames N",
// "frame N TIME" per decode.

#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/VideoMedia.h"

namespace
{
bool WriteRaw(const Image& image, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = true;
    for (int32_t row = 0; row < image.GetHeight() && ok; ++row)
        ok = std::fwrite(image.GetRow(row), 1, size_t(image.GetWidth()), file) == size_t(image.GetWidth());
    return std::fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[3], "rgba") != 0 && std::strcmp(argv[3], "planes") != 0))
    {
        std::fprintf(stderr, "usage: avi-media-probe FILE OUTDIR rgba|planes\n");
        return 2;
    }
    InitializeCore();
    CreateFileSystem();
    const bool planes = std::strcmp(argv[3], "planes") == 0;
    VideoMediaInfo request;
    request.SetAlphaMode(planes ? kVideoAlphaOpaque : kVideoAlphaNone);
    VideoMedia* media = CreateAndOpenVideoMediaForPath(argv[1], &request);
    if (media == nullptr)
    {
        std::fprintf(stderr, "avi-media-probe: %s does not open\n", argv[1]);
        return 1;
    }
    const VideoMediaInfo& info = *media->GetInfo();
    uint32_t width, height;
    info.GetSize(width, height);
    std::printf("size %u %u\nrate %.4f\nframes %llu\n", width, height, info.GetFrameRate(),
                static_cast<unsigned long long>(info.GetFrameCount()));
    const int32_t w = int32_t(width), h = int32_t(height);
    Image rgba(w, h, kTexFormatRGBA32);
    Image y(w, h, kTexFormatAlpha8), cb(w / 2, h / 2, kTexFormatAlpha8), cr(w / 2, h / 2, kTexFormatAlpha8);
    const std::string folder = argv[2];
    bool ok = true;
    for (int frame = 0; frame <= 10 && ok; ++frame)
    {
        VideoFrameInfo frameInfo;
        ok = planes ? media->DecodePlanes(&y, &cb, &cr, &frameInfo) : media->DecodeRGBA(rgba, &frameInfo);
        if (ok)
            std::printf("frame %lld %.6f\n", static_cast<long long>(frameInfo.frame), frameInfo.time);
    }
    if (ok && planes)
        ok = WriteRaw(y, folder + "/frame10.y") && WriteRaw(cb, folder + "/frame10.cb") &&
             WriteRaw(cr, folder + "/frame10.cr");
    else if (ok)
        ok = WriteImageToPNGFile(rgba, CoreString((folder + "/frame10.png").c_str()));
    DestroyVideoMedia(media);
    if (!ok)
        std::fprintf(stderr, "avi-media-probe: decoding failed\n");
    return ok ? 0 : 1;
}
