#pragma once

// The materials a terrain draws with: one splat material per pass of four
// splat layers (pass 0 with the first-pass shader, further passes with its
// "AddPassShader" dependency, each at the shader's queue + its pass index)
// and one base-map material for the patches beyond the base-map distance
// ("BaseMapShader"). The shaders come from the material type's table or from
// a custom template material (whose properties are copied into every
// material, again whenever its property hash changes; a changed template
// shader re-creates all nine materials). Missing shaders fall back to
// "Diffuse" with one error per ResolveShaders. Every material is made with
// hide flags 61 and owned by the set.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/ObjectModel/PPtr.h"

class Material;
class Shader;
class TerrainData;

inline constexpr int32_t kTerrainMaxPassMaterials = 8;

// The table of a material type: 0 standard, 1 diffuse, 2 specular; custom
// (3) and anything outside 0..3 use the diffuse table.
int32_t TerrainShaderTableForMaterialType(int32_t materialType);
// The first-pass, add-pass and base-map shader names of a table.
const char* TerrainShaderName(int32_t table, int32_t entry);

class TerrainMaterialSet
{
public:
    TerrainMaterialSet(PPtr<TerrainData> data, PPtr<Material> templateMaterial, int32_t shaderTable,
                       ColorRGBA32 legacySpecular, float legacyShininess);
    ~TerrainMaterialSet();
    TerrainMaterialSet(const TerrainMaterialSet&) = delete;
    TerrainMaterialSet& operator=(const TerrainMaterialSet&) = delete;

    void SetTerrainData(PPtr<TerrainData> data);
    // A changed template or table re-creates every material.
    void SetTemplate(PPtr<Material> templateMaterial, int32_t shaderTable);
    void SetLegacy(ColorRGBA32 specular, float shininess);

    void ResolveShaders();
    void Update();
    void DestroyMaterials();

    int32_t PassMaterialCount() const;
    Material* GetPassMaterial(int32_t pass) const { return m_PassMaterials[pass]; }
    Material* GetBaseMapMaterial() const { return m_BaseMapMaterial; }
    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBaseMapShader() const { return m_BaseMapShader; }

private:
    TerrainData* ResolveTerrainData() const;
    Material* ResolveTemplate() const;
    void UpdatePassMaterials(Material* templ, bool copy, bool applyLegacy);
    void SetupPassMaterial(TerrainData* data, Material& material, int32_t pass);
    void UpdateBaseMapMaterial(Material* templ, bool copy, bool applyLegacy);
    void ApplyLegacy(Material& material);
    bool AnyPassHas(int32_t name) const;

    PPtr<TerrainData> m_TerrainData;
    PPtr<Material> m_Template;
    int32_t m_TemplateCheck = -1;
    int32_t m_TemplateShader = 0;
    int32_t m_ShaderTable = 1;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess = 0.0f;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Material* m_PassMaterials[kTerrainMaxPassMaterials] = {};
    Material* m_BaseMapMaterial = nullptr;
};
