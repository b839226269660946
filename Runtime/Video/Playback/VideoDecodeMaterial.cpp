#include "Runtime/Video/Playback/VideoDecodeMaterial.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

const char* const kVideoDecodeShaderName = "Hidden/VideoDecode";

namespace
{
const char* const kPassNames[kVideoDecodePassCount] = {
    "YCbCr_TO_RGB1",
    "YCbCrA_TO_RGBAFull",
    "YCbCrA_TO_RGBA",
    "Flip_RGBA_To_RGBA",
    "Flip_RGBASplit_To_RGBA",
    "Flip_SemiPlanarYCbCr_To_RGB1",
    "Flip_SemiPlanarYCbCrA_To_RGBA",
};
const char* const kCompositePassName = "Composite_RGBA_TO_RGBA";

struct DecodeMaterialState
{
    bool looked = false;
    bool passesResolved = false;
    bool compositeResolved = false;
    Material* material = nullptr;
    int32_t passes[kVideoDecodePassCount] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t composite = -1;
};
DecodeMaterialState s_State;

void LogError(const char* format, const char* a, const char* b = "")
{
    LogMessageFormat(__FILE__, __LINE__, kLogModeError, 0, format, a, b);
}

int32_t FindPassLogged(Material& material, const char* name)
{
    const int32_t index = material.FindPass(name);
    if (index < 0)
        LogError("Could not find video decode shader pass %s", name);
    return index;
}
} // namespace

const char* GetVideoDecodePassName(int32_t pass)
{
    return pass >= 0 && pass < kVideoDecodePassCount ? kPassNames[pass] : "";
}

Material* GetVideoDecodeMaterial()
{
    if (s_State.looked)
        return s_State.material;
    s_State.looked = true;
    Shader* shader = FindShaderByName(kVideoDecodeShaderName);
    if (shader == nullptr)
    {
        LogError("Could not find material %s", kVideoDecodeShaderName);
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    if (material == nullptr || material->GetShader() == nullptr)
    {
        LogError("Material %s contains no shader.", kVideoDecodeShaderName);
        return nullptr;
    }
    if (material->GetShader()->GetRuntimeShader() == nullptr)
    {
        LogError("Shader %s in material %s contains no internal shader.", kVideoDecodeShaderName,
                 kVideoDecodeShaderName);
        return nullptr;
    }
    s_State.material = material;
    return material;
}

int32_t GetVideoDecodePass(int32_t pass)
{
    if (pass < 0 || pass >= kVideoDecodePassCount)
        return -1;
    Material* material = GetVideoDecodeMaterial();
    if (material == nullptr)
        return -1;
    if (!s_State.passesResolved)
    {
        s_State.passesResolved = true;
        for (int32_t i = 0; i < kVideoDecodePassCount; ++i)
            s_State.passes[i] = FindPassLogged(*material, kPassNames[i]);
    }
    return s_State.passes[pass];
}

int32_t GetVideoCompositePass()
{
    Material* material = GetVideoDecodeMaterial();
    if (material == nullptr)
        return -1;
    if (!s_State.compositeResolved)
    {
        s_State.compositeResolved = true;
        s_State.composite = FindPassLogged(*material, kCompositePassName);
    }
    return s_State.composite;
}

void ResetVideoDecodeMaterial()
{
    s_State = DecodeMaterialState();
}
