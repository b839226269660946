// The probe of the webcam texture's check on the Vulkan device
// (webcam_device_check.py).
//
//   webcam-device-probe <image file> <cache folder> <data folder> width=<w> height=<h> seed=<d>
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), with the
//     built-in resources of <data folder> (the blit's copy shader). A
//     virtual camera of the capture kit with one w x h capability and
//     pattern seed d (no streaming thread) opens in a WebCamTexture with an
//     empty request; its frame 0 is delivered and the video texture list's
//     update copies and uploads it; the device texture is then blitted into
//     a render texture of the texture's size and read back into <image
//     file> (rows from the bottom, RGBA).
//
// Output: "size <width> <height>", "updated <0|1>", "log <type> <text>" for
// every message; "skip <reason>" without the Vulkan loader or the software
// device (exit 77). Exit 0 when the image was read, 1 otherwise.

#include <cstdio>
#include <string>

#include "Kits/DirectShow/include/DirectShowTestHook.h"
#include "Runtime/Cameras/Blit.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Video/Textures/WebCamTexture.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
// The blit's copy shader among the extra built-in resources (by the
// builder's path id).
constexpr int64_t kBlitCopyPathID = 10303;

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

bool DrawWebcam(int width, int height, int seed, const char* imageFile)
{
    InitializeBuiltinResources();
    ListBlitShader();
    orvexds::VirtualDeviceDesc desc;
    desc.friendlyName = "Probe Cam";
    desc.devicePath = "virtual:probe";
    desc.capabilities.push_back({width, height});
    desc.patternSeed = uint32_t(seed);
    desc.streamingThread = false;
    const int id = orvexds::RegisterVirtualDevice(desc);

    WebCamTexture* camera = Produce<WebCamTexture>();
    camera->Reset();
    camera->AwakeAfterLoad(4);
    camera->Play();
    std::printf("size %d %d\n", camera->GetDataWidth(), camera->GetDataHeight());
    UpdateVideoTextures(); // clears the open's upload
    orvexds::PumpVirtualDevice(id);
    UpdateVideoTextures();
    const bool updated = camera->DidUpdateThisFrame();
    std::printf("updated %d\n", updated ? 1 : 0);
    bool read = false;
    RenderTexture* target = Produce<RenderTexture>();
    target->SetWidth(camera->GetDataWidth());
    target->SetHeight(camera->GetDataHeight());
    target->SetSRGBReadWrite(false);
    if (updated && target->Create())
    {
        BlitToCurrentTarget(camera, target);
        read = WriteVulkanProbeImage(*target, imageFile);
    }
    else
        std::fprintf(stderr, "error: no frame was uploaded or the target not made\n");
    DestroyAndFreeObject(target);
    camera->Stop();
    DestroyAndFreeObject(camera);
    orvexds::ClearVirtualDevices();
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    return RunVulkanProbe(argc, argv, "webcam-device-probe", {{"width", 1}, {"height", 1}, {"seed", 1}},
                          [&](VulkanProbeValues& values, const char* imageFile)
                          {
                              return DrawWebcam(int(values["width"][0]), int(values["height"][0]),
                                                int(values["seed"][0]), imageFile);
                          });
}
