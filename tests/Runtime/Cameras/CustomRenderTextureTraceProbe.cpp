// One frame of the custom render texture manager over a recording device,
// written as a trace for custom_render_texture_trace_check.py: first the
// textures with their colour texture id, dimension, depth and the textures
// their update material samples (as the probe declared them), then every
// target binding (texture id, face, slice) and draw in the order made.
//
// "Reader" (2D) samples "Sampled", a volume of depth 4 whose zone reaches
// past its last slice; Reader is registered first, so only the manager's
// ordering draws Sampled before it.
//
//   custom-render-texture-trace-probe <trace out>

#include <cstdio>
#include <string>

#include "Runtime/Cameras/CustomRenderTexture.h"
#include "Runtime/Cameras/CustomRenderTextureManager.h"
#include "Runtime/Lighting/CustomRenderTextureSetup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Runtime/Cameras/ProbeShader.h"
#include "tests/Runtime/Cameras/SliceRecordingDevice.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
CustomRenderTexture* MakeTexture(const char* name, int32_t dimension, int32_t depth, Material* material)
{
    CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(
        Object::Produce(&CustomRenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->SetName(name);
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->SetDimension(dimension);
    texture->SetVolumeDepth(depth);
    texture->SetMaterial(material);
    texture->SetUpdateMode(kCustomTextureEveryFrame);
    texture->SetInitializationMode(kCustomTextureOnce);
    return texture;
}

void Describe(std::FILE* out, const CustomRenderTexture& texture, const char* samples)
{
    std::fprintf(out, "texture %s id=%d dimension=%d depth=%d samples=%s\n", texture.GetName(),
                 texture.GetColorTextureID(), texture.GetDimension(), texture.GetVolumeDepth(), samples);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: custom-render-texture-trace-probe <trace out>\n");
        return 2;
    }
    if (!StartFileProbe())
        return 1;
    FastPropertyName::StaticInitialize();
    ShaderModule::StaticInitialize();
    InstallShadersWiring();
    GraphicsCaps& caps = GetGraphicsCaps();
    gfxtest::AllowRenderTextures(caps);
    caps.maxTexturesPerProgram = 16;
    caps.npotRenderTextureSupport = 1;
    caps.d3d11FeatureLevelClass = 5;
    SliceRecordingDevice device;
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    ShadingContext::CreateGlobal(false);
    CreateCustomRenderTextureManager();

    Shader* shader = MakeNullRendererProbeShader("Probe/Update", "_Input");
    Material* readerMaterial = Material::CreateMaterial(shader, 0);
    Material* sampledMaterial = Material::CreateMaterial(shader, 0);
    const int32_t input = FastPropertyName("_Input").index;
    // As a loaded material holds it: a saved texture property.
    readerMaterial->GetSavedProperties().m_TexEnvs[input];
    CustomRenderTexture* reader = MakeTexture("Reader", kTexDim2D, 1, readerMaterial);
    CustomRenderTexture* sampled = MakeTexture("Sampled", kTexDim3D, 4, sampledMaterial);
    readerMaterial->SetTexture(input, sampled);
    dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
    zones.resize_initialized(1);
    zones[0].updateZoneCenter = Vector3f(0.5f, 0.5f, 0.75f);
    zones[0].updateZoneSize = Vector3f(1.0f, 1.0f, 1.0f);
    sampled->SetUpdateZones(zones);
    for (CustomRenderTexture* texture : {reader, sampled})
    {
        texture->CheckConsistency();
        texture->AwakeAfterLoad(0);
    }
    device.log.clear();
    GetCustomRenderTextureManagerPointer()->FrameUpdate(false, 1, 0.02f);

    bool ok = false;
    if (std::FILE* out = std::fopen(argv[1], "w"))
    {
        Describe(out, *reader, "Sampled");
        Describe(out, *sampled, "");
        for (const std::string& line : device.log)
        {
            if (line.rfind("Bind(", 0) == 0 || line.rfind("DrawNullGeometry(", 0) == 0)
                std::fprintf(out, "%s\n", line.c_str());
        }
        ok = std::fclose(out) == 0;
    }

    for (Object* object : {static_cast<Object*>(reader), static_cast<Object*>(sampled),
                           static_cast<Object*>(readerMaterial), static_cast<Object*>(sampledMaterial)})
        DestroyAndFreeObject(object);
    DestroyCustomRenderTextureManager();
    ShadingContext::DestroyGlobal();
    DestroyAndFreeObject(shader);
    ShaderModule::StaticDestroy();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
