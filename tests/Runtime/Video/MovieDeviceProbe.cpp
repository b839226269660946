// The probe of the movie texture's check on the Vulkan device
// (movie_device_check.py).
//
//   movie-device-probe <image file> <cache folder> <data folder> movie=<ogg file> frame=<n>
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), with the
//     built-in resources of <data folder> (the blit's copy shader). The movie
//     loads into a MovieTexture as its stored bytes and plays through the
//     video texture list's update with a clock stepped by 1/25 s until its
//     upload number <n>; the device texture is then blitted into a render
//     texture of the movie's size, read back into <image file> (rows from
//     the bottom, RGBA).
//
// Output: "size <width> <height>", "uploads <count>", "log <type> <text>"
// for every message; "skip <reason>" without the Vulkan loader or the
// software device (exit 77). Exit 0 when the image was read, 1 otherwise, 2
// for a bad command line.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
constexpr int kMaxSteps = 400;
// The blit's copy shader among the extra built-in resources (by the
// builder's path id).
constexpr int64_t kBlitCopyPathID = 10303;

double s_Now = 0.0;

template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

void ListBlitShader()
{
    ScriptMapper* mapper = GetScriptMapper();
    if (mapper == nullptr)
        return;
    const int32_t id = GetPlayerPersistentObjectStore()->GetInstanceIDFromPathAndPathID(
        "resources/orvex_builtin_extra", kBlitCopyPathID);
    if (Shader* shader = dynamic_cast<Shader*>(LoadObjectByInstanceID(id)))
        mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(shader->GetName()));
}

bool DrawMovie(const std::string& path, int frame, const char* imageFile)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        std::fprintf(stderr, "error: %s cannot be read\n", path.c_str());
        return false;
    }
    InitializeBuiltinResources();
    ListBlitShader();
    MovieClockSource clock;
    clock.realtimeSinceStartup = [] { return s_Now; };
    clock.frameTime = [] { return s_Now; };
    clock.captureFrameRate = [] { return int32_t(0); };
    SetMovieClockSource(clock);

    MovieTexture* movie = Produce<MovieTexture>();
    movie->GetMovieData().resize_uninitialized(bytes.size());
    std::memcpy(movie->GetMovieData().data(), bytes.data(), bytes.size());
    movie->AwakeAfterLoad(0);
    std::printf("size %d %d\n", movie->GetDataWidth(), movie->GetDataHeight());
    movie->Play();
    int uploads = 0;
    for (int step = 0; step < kMaxSteps && uploads <= frame && movie->IsPlaying(); ++step)
    {
        s_Now = (step + 1) / 25.0;
        UpdateVideoTextures();
        uploads += movie->DidUpdateThisFrame() ? 1 : 0;
    }
    std::printf("uploads %d\n", uploads);
    bool read = false;
    RenderTexture* target = Produce<RenderTexture>();
    target->SetWidth(movie->GetDataWidth());
    target->SetHeight(movie->GetDataHeight());
    target->SetSRGBReadWrite(false);
    if (uploads == frame + 1 && target->Create())
    {
        BlitToCurrentTarget(movie, target);
        read = WriteVulkanProbeImage(*target, imageFile);
    }
    else
        std::fprintf(stderr, "error: upload %d was not reached or the target not made\n", frame);
    DestroyAndFreeObject(target);
    DestroyAndFreeObject(movie);
    ResetMovieClockSource();
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    std::string movie;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (i >= 4 && std::strncmp(argv[i], "movie=", 6) == 0)
            movie = argv[i] + 6;
        else
            rest.push_back(argv[i]);
    }
    if (movie.empty())
    {
        std::fprintf(stderr, "usage: movie-device-probe <image> <cache> <data> movie=<ogg> frame=<n>\n");
        return 2;
    }
    return RunVulkanProbe(int(rest.size()), rest.data(), "movie-device-probe", {{"frame", 1}},
                          [&](VulkanProbeValues& values, const char* imageFile)
                          { return DrawMovie(movie, int(values["frame"][0]), imageFile); });
}
