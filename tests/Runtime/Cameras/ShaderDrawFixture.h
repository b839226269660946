#pragma once

// The fixture of the suites that draw through built test shaders (blits, GUI
// textures): the texture fixture's object world with the null renderer's
// recording device as main device (the test shaders' programs are made for
// it), a fresh shader module and global shading context, render textures
// allowed, and a suite's shader lookup by name. Tear-down releases the
// pool's textures and destroys every material and the shaders the suite
// made.

#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/Cameras/SliceRecordingDevice.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace camerastest
{
class ShaderDrawFixture : public texturetest::TextureFixture
{
protected:
    void StartDrawing(ShaderLookupByName lookup)
    {
        TextureFixture::SetUp();
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        InstallShadersWiring();
        shadertest::GiveUsualCaps();
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        ShadingContext::CreateGlobal(false);
        SetShaderLookupByName(lookup);
    }
    void StopDrawing(std::vector<Shader*>& shaders)
    {
        SetShaderLookupByName(nullptr);
        GetRenderBufferManager().Cleanup();
        std::vector<Object*> textures;
        Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), textures);
        for (Object* texture : textures)
            static_cast<RenderTexture*>(texture)->Release();
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        for (Shader* shader : shaders)
            DestroyAndFreeObject(shader);
        shaders.clear();
        ShadingContext::DestroyGlobal();
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        SetGfxDeviceForCurrentThread(&device);
        SetMainGfxDevice(&device);
        TextureFixture::TearDown();
    }

    SliceRecordingDevice m_Device;
    bool m_OwnNames = false;
};
} // namespace camerastest
