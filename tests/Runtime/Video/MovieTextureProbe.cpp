// The probe of the legacy movie texture's outside check
// (movie_texture_check.py).
//
//   movie-texture-probe bytes <movie file> <png prefix> <steps>
//     loads the movie into a MovieTexture as its stored bytes ("m_MovieData"),
//     plays it for <steps> steps of a clock stepped by 1/25 s through the
//     video texture list's update, and writes the texture's image after
//     each upload into <png prefix><upload number>.png (RGBA, rows as the
//     image holds them). Lines: "duration <seconds>", "size <width>
//     <height>", "pattern <one 0 or 1 per step: the texture's update flag>",
//     "uploads <count>".
//   movie-texture-probe download <movie file>
//     serves the movie on 127.0.0.1 in pieces with pauses, makes a movie
//     texture over a download of it and asks isReadyToPlay every few
//     milliseconds until the download is done. Lines: "ready <received bytes>
//     <done 0|1> <0|1>" per query, "duration <seconds>" at the end.
//
// Exit 0 when every step ran, 1 when the movie does not load or an image
// cannot be written, 2 for a bad command line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "Runtime/Web/WWW.h"
#include "tests/Support/LoopbackHttpServer.h"

namespace
{
double s_Now = 0.0;

void InstallClock()
{
    MovieClockSource clock;
    clock.realtimeSinceStartup = [] { return s_Now; };
    clock.frameTime = [] { return s_Now; };
    clock.captureFrameRate = [] { return int32_t(0); };
    SetMovieClockSource(clock);
}

bool ReadFile(const char* path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

MovieTexture* NewMovie()
{
    return static_cast<MovieTexture*>(
        Object::Produce(&MovieTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// The ARGB image as RGBA.
bool WritePNG(const MovieTexture& movie, const char* path)
{
    const uint8_t* argb = movie.GetImageBuffer();
    if (argb == nullptr)
        return false;
    const int32_t width = movie.GetDataWidth(), height = movie.GetDataHeight();
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4u);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i + 0] = argb[i + 1];
        rgba[i + 1] = argb[i + 2];
        rgba[i + 2] = argb[i + 3];
        rgba[i + 3] = argb[i + 0];
    }
    const ImageReference image(width, height, width * 4, kTexFormatRGBA32, rgba.data());
    return WriteImageToPNGFile(image, CoreString(path));
}

int PlayBytes(const std::vector<uint8_t>& bytes, const std::string& prefix, int steps)
{
    MovieTexture* movie = NewMovie();
    movie->GetMovieData().resize_uninitialized(bytes.size());
    std::memcpy(movie->GetMovieData().data(), bytes.data(), bytes.size());
    movie->AwakeAfterLoad(0);
    std::printf("duration %.4f\n", movie->GetDuration());
    std::printf("size %d %d\n", movie->GetDataWidth(), movie->GetDataHeight());
    if (movie->GetImageBuffer() == nullptr)
    {
        DestroyAndFreeObject(movie);
        return 1;
    }
    movie->Play();
    std::string pattern;
    int uploads = 0;
    bool written = true;
    for (int step = 0; step < steps; ++step)
    {
        s_Now = (step + 1) / 25.0;
        UpdateVideoTextures();
        const bool updated = movie->DidUpdateThisFrame();
        pattern += updated ? '1' : '0';
        if (updated)
            written = WritePNG(*movie, (prefix + std::to_string(uploads++) + ".png").c_str()) && written;
    }
    std::printf("pattern %s\nuploads %d\n", pattern.c_str(), uploads);
    DestroyAndFreeObject(movie);
    return written ? 0 : 1;
}

int PlayDownload(const std::vector<uint8_t>& bytes)
{
    testsupport::LoopbackHttpServer server;
    testsupport::HttpRoute route;
    route.kind = testsupport::HttpRoute::kSlow;
    route.body.assign(bytes.begin(), bytes.end());
    route.pieceSize = 2048;
    route.pieceDelayMs = 25;
    server.SetRoute("/movie.ogv", route);
    const std::string url = server.Url("/movie.ogv");
    WWW* download = WWW::Create(url.c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false, Hash128(), 0);
    MovieTexture* movie = MovieTexture::CreateFromDownload(download);
    if (movie == nullptr)
    {
        download->Release();
        return 1;
    }
    for (;;)
    {
        const bool done = download->IsDone();
        download->LockData();
        const size_t received = download->GetSizeNoWait();
        download->UnlockData();
        const bool ready = movie->IsReadyToPlay();
        std::printf("ready %zu %d %d\n", received, done ? 1 : 0, ready ? 1 : 0);
        if (done)
            break;
        ThreadSleep(0.005);
    }
    std::printf("duration %.4f\n", movie->GetDuration());
    DestroyAndFreeObject(movie);
    download->Release();
    WWW::AbortAllDownloads();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const bool bytesMode = argc == 5 && std::strcmp(argv[1], "bytes") == 0;
    const bool downloadMode = argc == 3 && std::strcmp(argv[1], "download") == 0;
    if (!bytesMode && !downloadMode)
    {
        std::fprintf(stderr, "usage: movie-texture-probe bytes MOVIE PNG_PREFIX STEPS | download MOVIE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(argv[2], bytes))
    {
        std::fprintf(stderr, "movie-texture-probe: cannot read %s\n", argv[2]);
        return 2;
    }
    if (!InitializeObjectModel())
        return 1;
    InstallClock();
    const int result =
        bytesMode ? PlayBytes(bytes, argv[3], std::atoi(argv[4])) : PlayDownload(bytes);
    std::fflush(stdout);
    CleanupObjectModel();
    return result;
}
