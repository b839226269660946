// Records a fixed script of commands into a command buffer, writes the
// recorded stream and its size, then runs the buffer at a camera's end event
// (20) on a recording device and writes what the device saw, for
// command_buffer_stream_check.py (which encodes the same script on its own).
//
// Script: the target script of CommandBufferProbeScript.h on "_ProbeTemp"
// (GetTemporaryRT, SetRenderTarget, ClearRenderTarget, Blit to the camera
// target), then SetGlobalFloat "_ProbeValue" 3.5, SetComputeFloats "_ProbeValues" of
// compute shader id 1234 with (1, 2, 3).
//
// Outputs: <stream out> (the bytes), <facts out> ("temp <id>", "value <id>",
// "values <id>", "size <sizeInBytes>"), <trace out> ("target <w>x<h>
// back|texture", "clear <flags> <r> <g> <b> <a> <depth> <stencil>", "draw").
//
//   command-buffer-stream-probe <stream out> <facts out> <trace out>

#include <cstdio>
#include <string>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/Cameras/CommandBufferProbeScript.h"
#include "tests/Runtime/Cameras/ProbeShader.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
std::FILE* s_Trace = nullptr;

// The null renderer's recording device tracing targets, clears and draws.
class TraceDevice final : public gfxtest::TestGfxDevice
{
public:
    TraceDevice() : TestGfxDevice(kGfxRendererNull) {}
    void SetRenderTargets(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t mip,
                          int32_t face, uint32_t flags) override
    {
        const RenderSurfaceBase* color = count > 0 ? colors[0] : nullptr;
        if (s_Trace != nullptr && color != nullptr)
            std::fprintf(s_Trace, "target %dx%d %s\n", color->width, color->height,
                         color->backBuffer ? "back" : "texture");
        TestGfxDevice::SetRenderTargets(count, colors, depth, mip, face, flags);
    }
    void SetViewport(const Rectf& rect) override
    {
        TestGfxDevice::SetViewport(rect);
        m_Viewport = rect;
    }
    Rectf GetViewport() const override { return m_Viewport; }
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        if (s_Trace != nullptr)
            std::fprintf(s_Trace, "clear %u %.9g %.9g %.9g %.9g %.9g %u\n", flags, color[0], color[1], color[2],
                         color[3], depth, stencil);
        TestGfxDevice::Clear(flags, color, depth, stencil);
    }
    void ImmediateEnd() override
    {
        if (s_Trace != nullptr)
            std::fprintf(s_Trace, "draw\n");
        TestGfxDevice::ImmediateEnd();
    }

private:
    Rectf m_Viewport;
};

Shader* s_BlitShader = nullptr;

// The copy blit's shader, made on first use.
Shader* LookupShader(const char* name)
{
    if (std::string(name) != "Hidden/BlitCopy")
        return nullptr;
    if (s_BlitShader == nullptr)
        s_BlitShader = MakeNullRendererProbeShader(name, "_MainTex");
    return s_BlitShader;
}

void RecordScript(CommandBuffer& buffer, int32_t temp, int32_t value, int32_t values)
{
    RecordProbeTargetScript(buffer, temp);
    buffer.SetGlobalFloat(value, 3.5f);
    const float three[3] = {1.0f, 2.0f, 3.0f};
    buffer.SetComputeValueParam(1234, values, three, int32_t(sizeof(three)));
}

bool WriteFile(const char* path, const void* data, size_t size)
{
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: command-buffer-stream-probe <stream out> <facts out> <trace out>\n");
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
    TraceDevice device;
    // The test programs make no device programs: a vertex stage reads as
    // active, so passes draw.
    device.activeStages = 1u << 1;
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    ShadingContext::CreateGlobal(false);
    SetShaderLookupByName(&LookupShader);

    const int32_t temp = FastPropertyName("_ProbeTemp").index;
    const int32_t value = FastPropertyName("_ProbeValue").index;
    const int32_t values = FastPropertyName("_ProbeValues").index;
    CommandBuffer* buffer = ORVEX_NEW(CommandBuffer, kMemRenderer);
    RecordScript(*buffer, temp, value, values);

    bool ok = WriteFile(argv[1], buffer->GetData(), buffer->GetSizeInBytes());
    const std::string facts = "temp " + std::to_string(temp) + "\nvalue " + std::to_string(value) + "\nvalues " +
                              std::to_string(values) + "\nsize " + std::to_string(buffer->GetSizeInBytes()) + "\n";
    ok = WriteFile(argv[2], facts.data(), facts.size()) && ok;

    Camera* camera =
        static_cast<Camera*>(Object::Produce(&Camera::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    camera->GetCommandBuffers().Add(kCameraEventAfterEverything, buffer, kShadowPassMaskAll);
    GetRenderManager().SetCurrentCameraOnly(camera);
    s_Trace = std::fopen(argv[3], "w");
    ok = s_Trace != nullptr && ok;
    if (s_Trace != nullptr)
    {
        ExecuteCameraEvent(*camera, kCameraEventAfterEverything);
        std::fprintf(s_Trace, "end\n");
        ok = std::fclose(s_Trace) == 0 && ok;
        s_Trace = nullptr;
    }
    camera->CleanupAfterRender(nullptr);
    GetRenderManager().SetCurrentCameraOnly(nullptr);
    DestroyAndFreeObject(camera);
    buffer->Release();

    SetShaderLookupByName(nullptr);
    GetRenderBufferManager().Cleanup();
    std::vector<Object*> materials;
    Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
    for (Object* material : materials)
        DestroyAndFreeObject(material);
    if (s_BlitShader != nullptr)
        DestroyAndFreeObject(s_BlitShader);
    ShadingContext::DestroyGlobal();
    ShaderModule::StaticDestroy();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
