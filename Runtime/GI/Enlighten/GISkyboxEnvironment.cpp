// The skybox as the GI kit's environment and as the scene's ambient probe:
// its six faces rendered on the graphics device along the cube bases and
// read back, and the hash of what the rendering depends on.

#include <algorithm>
#include <cstring>

#include "Runtime/Cameras/SavedRenderState.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// The pass a six-sided skybox draws each cube face with.
const int32_t kSkyPassOfFace[6] = {2, 3, 4, 5, 0, 1};

void Chain(Hash128& hash, const void* data, size_t bytes)
{
    SpookyHash128(data, bytes, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

void SetBuiltinVector(const char* name, const Vector4f& value)
{
    int32_t index = -1;
    if (FindBuiltinVectorParam(name, index) && index >= 0 && index < kBuiltinVectorCount)
        GetGfxDevice().GetBuiltinParamValues().vectors[index] = value;
}

int32_t PassCount(Material& material)
{
    const Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetActiveSubShader().GetPassCount() : 0;
}

// Renders the skybox's six faces one after the other into an N x N target
// (8-bit colour) and hands each face, read back with its rows from the top,
// to `use(face, texels, gamma)` (ARGB bytes). False when the device cannot
// render or no target can be had; every state is put back.
template<class Use>
bool RenderSkyboxFaces(Material& material, int32_t n, Use use)
{
    if (n <= 0 || !IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    const bool began = !device.IsInsideFrame();
    if (began)
        device.BeginFrame();
    if (!device.IsValidState())
    {
        if (began)
            device.EndFrame();
        return false;
    }
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* target = pool.GetTempBuffer(n, n, 1, device.GetDefaultRenderTextureFormat(), 0, 0, 0, 1);
    if (target == nullptr)
    {
        if (began)
            device.EndFrame();
        return false;
    }
    SavedRenderState saved;
    saved.Save(nullptr);
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    Image image(n, n, kTexFormatARGB32);
    std::vector<uint8_t> rows(size_t(n) * size_t(n) * 4);
    RenderTexture::SetActive(target, 0, -1, 0);
    device.SetUserBackfaceMode(true);
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    const Vector3f sun = GetSkyboxSunDirection();
    SetBuiltinVector("_WorldSpaceLightPos0", Vector4f(sun.x, sun.y, sun.z, 0.0f));
    SetBuiltinVector("_LightColor0", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    const bool sixSided = PassCount(material) == 6;
    const bool gamma = target->GetSRGBReadWrite() || GetActiveColorSpace() == kGammaColorSpace;
    bool read = image.GetData() != nullptr;
    for (int32_t face = 0; face < 6 && read; ++face)
    {
        Matrix4x4f view;
        for (int32_t row = 0; row < 3; ++row)
        {
            const Vector3f& basis = kGICubeFaceBases[face][row];
            view.Get(row, 0) = basis.x;
            view.Get(row, 1) = basis.y;
            view.Get(row, 2) = basis.z;
            view.Get(row, 3) = 0.0f;
        }
        device.SetViewMatrix(view);
        device.SetWorldMatrix(Matrix4x4f());
        const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(7, clear, 1.0f, 0);
        if (sixSided)
            DrawSkyboxFacePass(material, kSkyPassOfFace[face]);
        else
            DrawSkyboxMaterial(material);
        read = device.ReadbackImage(0, 0, n, n, image.GetData(), image.GetRowBytes(), kTexFormatARGB32);
        if (!read)
            break;
        // The device reads the bottom row first; the faces run from the top.
        for (int32_t row = 0; row < n; ++row)
            std::memcpy(&rows[size_t(row) * size_t(n) * 4], image.GetData() + size_t(n - 1 - row) * image.GetRowBytes(),
                        size_t(n) * 4);
        use(face, rows.data(), gamma);
    }
    device.SetUserBackfaceMode(false);
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    saved.Restore(nullptr);
    RenderTexture::SetActive(nullptr);
    pool.ReleaseTempBuffer(target);
    if (began)
        device.EndFrame();
    return read;
}
} // namespace

bool RenderSkyboxEnvironment(Material& material, int32_t faceSize, float* buffer, float intensity)
{
    if (buffer == nullptr)
        return false;
    return RenderSkyboxFaces(material, faceSize, [&](int32_t face, const uint8_t* texels, bool gamma) {
        ConvertFaceBytes(texels, faceSize, face, buffer, intensity / 255.0f, gamma);
    });
}

bool RenderSkyboxIntoSH(Material& material, int32_t faceSize, SphericalHarmonicsL2& sh)
{
    return RenderSkyboxFaces(material, faceSize, [&](int32_t face, const uint8_t* texels, bool gamma) {
        const Vector3f* basis = kGICubeFaceBases[face];
        ProjectFaceToSHBytes(texels, faceSize, basis[0], basis[1], -basis[2], 1.0f / 255.0f, gamma, sh);
    });
}

bool ComputeAmbientProbeFromSkybox(Material* material, int32_t faceSize, SphericalHarmonicsL2& sh)
{
    sh.SetZero();
    return material != nullptr && RenderSkyboxIntoSH(*material, faceSize, sh);
}

Hash128 ComputeMaterialHash(const Material* material)
{
    Hash128 hash;
    if (material == nullptr)
        return hash;
    dynamic_array<Hash128> properties(kMemTempAlloc);
    const OrvexPropertySheet& sheet = material->GetSavedProperties();
    auto named = [](int32_t id) {
        Hash128 property;
        FastPropertyName name;
        name.index = id;
        const char* text = name.GetName();
        Chain(property, text, std::strlen(text));
        return property;
    };
    for (const auto& [id, texture] : sheet.m_TexEnvs)
    {
        Hash128 property = named(id);
        Chain(property, &texture.scale, 8);
        Chain(property, &texture.offset, 8);
        properties.push_back(property);
    }
    for (const auto& [id, value] : sheet.m_Floats)
    {
        Hash128 property = named(id);
        Chain(property, &value, 4);
        properties.push_back(property);
    }
    for (const auto& [id, colour] : sheet.m_Colors)
    {
        Hash128 property = named(id);
        Chain(property, &colour, 16);
        properties.push_back(property);
    }
    std::sort(properties.begin(), properties.end(), [](const Hash128& a, const Hash128& b) {
        return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                      : a.hashData.u64[1] < b.hashData.u64[1];
    });
    if (!properties.empty())
        Chain(hash, properties.data(), properties.size() * sizeof(Hash128));
    const uint32_t flags = material->GetGlobalIlluminationFlags();
    Chain(hash, &flags, 4);
    const CoreString& keywords = material->GetShaderKeywordString();
    if (!keywords.empty())
        Chain(hash, keywords.c_str(), keywords.size());
    const int32_t colourSpace = GetActiveColorSpace();
    Chain(hash, &colourSpace, 4);
    const LightmapSettings* settings = GetLightmapSettings();
    const float boost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    Chain(hash, &boost, 4);
    return hash;
}

Hash128 HashSkyboxEnvironment(const Material& material)
{
    const Vector3f sun = GetSkyboxSunDirection();
    const int32_t quantised[3] = {int32_t(sun.x * 1000.0f + 0.5f), int32_t(sun.y * 1000.0f + 0.5f),
                                  int32_t(sun.z * 1000.0f + 0.5f)};
    Hash128 direction;
    Chain(direction, quantised, sizeof(quantised));
    Hash128 hash = ComputeMaterialHash(&material);
    Chain(hash, &direction, sizeof(direction));
    return hash;
}
