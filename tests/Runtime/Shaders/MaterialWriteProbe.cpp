// Developer probe over a material's stored form, checked from outside:
//   material-write-probe <out>   writes, in linear colour space, a material
//   without a shader whose saved properties hold floats named out of their
//   text order, a colour set to (0.5, 0.5, 0.5, 1) through SetColor, two
//   textures, a tag and a disabled pass, and stores its binary form in <out>.

#include <cstdio>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: material-write-probe <out>\n");
        return 2;
    }
    InitializeCore();
    if (!InitializeObjectModel())
        return 1;
    FastPropertyName::StaticInitialize();
    ShaderModule::StaticInitialize();
    SetActiveColorSpaceProvider([] { return int(kLinearColorSpace); });
    int status = 0;
    {
        Material* material = static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->SetName("Probe");
        OrvexPropertySheet& saved = material->GetSavedProperties();
        for (const char* name : {"_Zeta", "_Mid", "_Alpha"})
            saved.m_Floats[GetPropertyNameId(name)] = 0.25f;
        saved.m_Colors[GetPropertyNameId("_Tint")] = ColorRGBAf(0, 0, 0, 0);
        saved.m_Colors[GetPropertyNameId("_Color")] = ColorRGBAf(0, 0, 0, 0);
        saved.m_TexEnvs[GetPropertyNameId("_MainTex")] = OrvexTexEnv();
        saved.m_TexEnvs[GetPropertyNameId("_BumpMap")] = OrvexTexEnv();
        material->SetColor(GetPropertyNameId("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 1.0f));
        material->SetTextureOffsetScale(GetPropertyNameId("_MainTex"), Vector2f(2.0f, 3.0f), Vector2f(0.5f, 0.0f));
        material->SetOverrideTag("RenderType", "Opaque");
        material->SetShaderPassEnabled("Outline", false);
        material->SetShaderKeywords({CoreString("_NORMALMAP"), CoreString("_EMISSION")});
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(bytes, *material, 0);
        FILE* out = std::fopen(argv[1], "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            status = 1;
        if (out != nullptr)
            std::fclose(out);
        DestroyAndFreeObject(material);
    }
    ShaderModule::StaticDestroy();
    FastPropertyName::StaticDestroy();
    CleanupObjectModel();
    CleanupCore();
    return status;
}
