#pragma once

// The shaders suites' fixture: the object world of EngineFixture, the
// property-name map (made here unless it exists) and a fresh shader module
// (keyword table and tag registry) per test, and the colour space the test
// chooses (gamma until set).
// Also shared: the property-name map for the test (made
// when the process has none, dropped again afterwards) and a device that
// reports the renderer a test picks, installed as the main device.

#include <gtest/gtest.h>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Support/EngineFixture.h"

class ShaderFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        SetColorSpace(kGammaColorSpace);
    }
    void TearDown() override
    {
        SetActiveColorSpaceProvider(nullptr);
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        StopObjectModel();
    }

    static int32_t Id(const char* name) { return GetPropertyNameId(name); }

    static void SetColorSpace(int space)
    {
        s_Space = space;
        SetActiveColorSpaceProvider([] { return s_Space; });
    }

private:
    static inline int s_Space = kGammaColorSpace;
    bool m_OwnNames = false;
};

namespace shadertest
{
class ScopedPropertyNames
{
public:
    ScopedPropertyNames() : m_Own(!HasShaderPropertyNameMap())
    {
        if (m_Own)
            FastPropertyName::StaticInitialize();
    }
    ~ScopedPropertyNames()
    {
        if (m_Own)
            FastPropertyName::StaticDestroy();
    }
    ScopedPropertyNames(const ScopedPropertyNames&) = delete;
    ScopedPropertyNames& operator=(const ScopedPropertyNames&) = delete;

private:
    bool m_Own;
};

// The keyword table and tag registry for a test that reads shaders without
// ShaderFixture (made when absent, dropped again afterwards).
class ScopedShaderModule
{
public:
    ScopedShaderModule() : m_Own(ShaderKeywordMap::GetCount() == 0)
    {
        if (m_Own)
            ShaderModule::StaticInitialize();
    }
    ~ScopedShaderModule()
    {
        if (m_Own)
            ShaderModule::StaticDestroy();
    }
    ScopedShaderModule(const ScopedShaderModule&) = delete;
    ScopedShaderModule& operator=(const ScopedShaderModule&) = delete;

private:
    bool m_Own;
};

// A null device reporting `renderer`, with the Direct3D 11 feature-level
// class given, installed as the main device and the calling thread's; the
// previous devices and capabilities come back after. GPU programs it is given
// back are freed (made under the device label, as the built-in factory does).
class ScopedRendererDevice : public NullGfxDevice
{
public:
    ScopedRendererDevice(int32_t renderer, int32_t featureLevelClass)
        : m_PreviousDevice(GetMainGfxDevice()), m_PreviousThreadDevice(GetGfxDevicePointer()),
          m_PreviousCaps(GetGraphicsCaps())
    {
        m_Renderer = renderer;
        GetGraphicsCaps().d3d11FeatureLevelClass = featureLevelClass;
        SetMainGfxDevice(this);
        SetGfxDeviceForCurrentThread(this);
    }
    ~ScopedRendererDevice() override
    {
        SetGfxDeviceForCurrentThread(m_PreviousThreadDevice);
        SetMainGfxDevice(m_PreviousDevice);
        GetGraphicsCaps() = m_PreviousCaps;
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        if (program != nullptr)
            DeleteGenericGpuProgram(program);
    }

private:
    GfxDevice* m_PreviousDevice;
    GfxDevice* m_PreviousThreadDevice;
    GraphicsCaps m_PreviousCaps;
};

// A variant record of program type `type` whose code is `code`, for the
// blank-separated keywords given; tier 3 fits every tier.
inline SerializedSubProgram Variant(int32_t type, const char* code, const char* keywords = "")
{
    SerializedSubProgram record;
    record.m_ShaderHardwareTier = 3;
    record.m_GpuProgramType = type;
    for (const char* c = code; *c != 0; ++c)
        record.m_ProgramCode.push_back(static_cast<uint8_t>(*c));
    ParseKeywordString(keywords, record.m_KeywordSet);
    return record;
}

// A normal pass named `name` with a vertex (type 15) and, unless `fragment`
// is false, a fragment (type 16) program of one variant each.
inline SerializedPass& AddPass(SerializedSubShader& subShader, const char* name, bool fragment = true)
{
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Type = kPassTypeNormal;
    pass.m_State.m_Name = name;
    pass.m_ProgramMask = fragment ? 0x6u : 0x2u;
    pass.m_Programs[1].m_SubPrograms.push_back(Variant(15, "vs"));
    if (fragment)
        pass.m_Programs[2].m_SubPrograms.push_back(Variant(16, "ps"));
    return pass;
}

// A shader as a read leaves it: named, parsed form named, marked for its
// build.
inline Shader* ProduceReadShader(const char* name)
{
    Shader* shader =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    shader->SetName(name);
    shader->GetParsedForm()->m_Name = name;
    shader->AwakeAfterLoadOnLoadingThread();
    return shader;
}

// A read shader of `passes` passes named "Pass" with the texture property
// `texture`, built (its build's output swallowed).
inline Shader* MakeBuiltShader(const char* name, int passes, const char* texture)
{
    Shader* shader = ProduceReadShader(name);
    SerializedShader& form = *shader->GetParsedForm();
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    for (int i = 0; i < passes; ++i)
        AddPass(subShader, "Pass");
    SerializedProperty& property = form.m_PropInfo.m_Props.emplace_back();
    property.m_Name = texture;
    property.m_Type = kSerializedPropertyTexture;
    testing::internal::CaptureStdout();
    shader->AwakeAfterLoad(0);
    testing::internal::GetCapturedStdout();
    return shader;
}

// Capabilities under which the baked shaders are usable: textures and
// random-write targets per program, render textures of any size, separate
// alpha blending and the blend operations.
inline void GiveUsualCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTexturesPerProgram = 16;
    caps.maxRandomWriteTargets = 8;
    caps.npotRenderTextureSupport = 1;
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = true;
    caps.hasIndependentTargetBlend = true;
}
} // namespace shadertest
