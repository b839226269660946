// The probe of the outside check of the video frame output on the Vulkan
// device (video_output_check.py).
//
//   video-output-probe <image file> <cache folder> <data folder> clip=<webm file> gpu=<0|1> clock=<seconds>
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), with the
//     built-in resources of <data folder> (its "Hidden/VideoDecode"). The
//     clip opens through OpenVideoPlaybackForClip with GPU conversion or
//     without it; once the decode threads have filled the pool, it starts and
//     its clock runs to <seconds> under a real-time source of the probe's own;
//     the due frame is presented into a render texture of the clip's size
//     (GPU conversion) or a Texture2D (CPU conversion) blitted into one, and
//     the render texture is read back into <image file> (rows from the
//     bottom). With GPU conversion the presented frame is then drawn at
//     opacity 0.5 through the composite pass over a second target cleared to
//     (0, 64, 255), read back into <image file>.composite.
//
// Output: "presented <frame index>", "image <width> <height>", "log <type>
// <text>" for every message; "skip <reason>" without the Vulkan loader or the
// software device (exit 77). Exit 0 when a frame was presented and read, 1
// otherwise, 2 for a bad command line.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/Playback/VideoDecodeMaterial.h"
#include "Runtime/Video/Playback/VideoOutput.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/VideoMedia.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
constexpr int kWaitSteps = 2000;
constexpr uint32_t kClearColor = 1;
// The composite draw: the presented frame at this opacity over this colour.
constexpr float kCompositeAlpha = 0.5f;
const float kCompositeBackground[4] = {0.0f, 64.0f / 255.0f, 1.0f, 1.0f};

double s_Now = 0.0;
double ProbeNow()
{
    return s_Now;
}

template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// The extra resources' shaders the output looks up by name, listed as a
// game's shader map lists them (by the builder's path ids): the blit's copy
// and the video decode shader.
void ListVideoShaders()
{
    ScriptMapper* mapper = GetScriptMapper();
    if (mapper == nullptr)
        return;
    for (const int64_t pathID : {10303, 10322})
    {
        const int32_t id =
            GetPlayerPersistentObjectStore()->GetInstanceIDFromPathAndPathID("resources/orvex_builtin_extra", pathID);
        if (Shader* shader = dynamic_cast<Shader*>(LoadObjectByInstanceID(id)))
            mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(shader->GetName()));
    }
}

// The presented frame drawn over the whole of a second target cleared to the
// background, through the composite pass; read back into `path`.
bool DrawComposite(RenderTexture& frame, const std::string& path)
{
    RenderTexture* composite = Produce<RenderTexture>();
    composite->SetWidth(frame.GetDataWidth());
    composite->SetHeight(frame.GetDataHeight());
    composite->SetSRGBReadWrite(false);
    bool read = false;
    if (composite->Create())
    {
        RenderTexture::SetActive(composite);
        GetGfxDevice().Clear(kClearColor, kCompositeBackground, 1.0f, 0);
        {
            GfxDeviceMatricesScope matrices;
            LoadFullScreenOrthoMatrix();
            DrawVideoComposite(&frame, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kCompositeAlpha);
        }
        RenderTexture::SetActive(nullptr);
        read = WriteVulkanProbeImage(*composite, path.c_str());
    }
    DestroyAndFreeObject(composite);
    return read;
}

// Waits (bounded) until the decode threads have filled the pool.
bool WaitForFullPool(VideoPlayback& playback)
{
    for (int step = 0; step < kWaitSteps; ++step)
    {
        VideoOutput* output = playback.GetOutput();
        if (output != nullptr && !output->HasFreeFrame())
            return true;
        ThreadSleep(0.005);
    }
    return false;
}

bool PresentClip(const std::string& clip, bool gpu, double clock, const char* imageFile)
{
    InitializeBuiltinResources();
    ListVideoShaders();
    VideoPlaybackManager::SetRealtimeSource(&ProbeNow);
    struct stat info;
    if (stat(clip.c_str(), &info) != 0)
    {
        std::fprintf(stderr, "error: %s cannot be read\n", clip.c_str());
        return false;
    }
    VideoPlayback* playback = OpenVideoPlaybackForClip(clip.c_str(), clip.c_str(), 0, uint64_t(info.st_size),
                                                       kVideoMediaWebM, gpu, false, nullptr, nullptr, nullptr);
    if (playback == nullptr)
    {
        std::fprintf(stderr, "error: the clip does not open\n");
        return false;
    }
    bool read = false;
    const int32_t width = int32_t(playback->GetWidth()), height = int32_t(playback->GetHeight());
    RenderTexture* target = Produce<RenderTexture>();
    target->SetWidth(width);
    target->SetHeight(height);
    target->SetSRGBReadWrite(false);
    Texture2D* frame = nullptr;
    if (!gpu)
    {
        frame = Produce<Texture2D>();
        frame->Reset();
        frame->AwakeAfterLoad(0);
        frame->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
    }
    if (target->Create() && WaitForFullPool(*playback))
    {
        playback->Start();
        VideoPlaybackManager& manager = GetOrCreateVideoPlaybackManager();
        s_Now = 0.0;
        manager.UpdateClocks();
        s_Now = clock;
        manager.UpdateClocks();
        int64_t index = -1;
        if (playback->PresentAtClock(gpu ? static_cast<Texture*>(target) : frame, index) && index >= 0)
        {
            std::printf("presented %lld\n", static_cast<long long>(index));
            if (!gpu)
                BlitToCurrentTarget(frame, target);
            read = WriteVulkanProbeImage(*target, imageFile);
            if (gpu && read)
                read = DrawComposite(*target, std::string(imageFile) + ".composite");
        }
        else
            std::fprintf(stderr, "error: no frame was presented at %g s\n", clock);
    }
    else
        std::fprintf(stderr, "error: the target or the frames were not ready\n");
    ReleaseVideoPlayback(playback);
    VideoPlaybackManager::SetRealtimeSource(nullptr);
    if (frame != nullptr)
        DestroyAndFreeObject(frame);
    DestroyAndFreeObject(target);
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    std::string clip;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (i >= 4 && std::strncmp(argv[i], "clip=", 5) == 0)
            clip = argv[i] + 5;
        else
            rest.push_back(argv[i]);
    }
    if (clip.empty())
    {
        std::fprintf(stderr, "usage: video-output-probe <image> <cache> <data> clip=<webm> gpu=<0|1> clock=<s>\n");
        return 2;
    }
    return RunVulkanProbe(int(rest.size()), rest.data(), "video-output-probe", {{"gpu", 1}, {"clock", 1}},
                          [&](VulkanProbeValues& values, const char* imageFile)
                          { return PresentClip(clip, values["gpu"][0] != 0.0f, double(values["clock"][0]), imageFile); });
}
