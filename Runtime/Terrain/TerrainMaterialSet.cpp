/*
 * Builds and refreshes the materials a terrain is drawn with: one per alpha texture for the splat
 * passes, plus one for the base map. Shaders are resolved first, from the template material or a
 * built-in table. Update then compares the template with what it remembered, recreates or recopies
 * materials as needed, and fills in the terrain's textures and values. The splat passes must be
 * updated before the base map and the splat database's requirements, since both ask which
 * properties the pass materials have. The asset and the template are held by id and looked up
 * again for each use, so either may disappear between updates.
 */
#include "Runtime/Terrain/TerrainMaterialSet.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
constexpr uint32_t kMaterialHideFlags = 61;

// Rows are the shader tables for material types 0, 1 and 2; columns are the first pass, the add
// pass and the base map, the entry numbers TerrainShaderName takes.
const char* const kShaderTables[3][3] = {
    {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"},
    {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
    {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
     "Hidden/TerrainEngine/Splatmap/Specular-Base"},
};

const char* kNormalMapKeyword = "_TERRAIN_NORMAL_MAP";

// The interned names, made on first use.
struct TerrainPropertyNames
{
    int32_t mainTex, control, specColor, shininess, specularTex, metallicTex;
    int32_t splat[4], normal[4], specular[4], metallic[4], smoothness[4];

    TerrainPropertyNames()
    {
        auto id = [](const char* name) { return FastPropertyName(name).index; };
        mainTex = id("_MainTex");
        control = id("_Control");
        specColor = id("_SpecColor");
        shininess = id("_Shininess");
        specularTex = id("_SpecularTex");
        metallicTex = id("_MetallicTex");
        const char* const splatNames[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
        const char* const normalNames[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
        const char* const specularNames[4] = {"_Specular0", "_Specular1", "_Specular2", "_Specular3"};
        const char* const metallicNames[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
        const char* const smoothnessNames[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
        for (int32_t j = 0; j < 4; ++j)
        {
            splat[j] = id(splatNames[j]);
            normal[j] = id(normalNames[j]);
            specular[j] = id(specularNames[j]);
            metallic[j] = id(metallicNames[j]);
            smoothness[j] = id(smoothnessNames[j]);
        }
    }
};

// Reads the name behind an interned index back as text; a mismatch means the index no longer
// belongs to that name.
bool StillNames(int32_t id, const char* text)
{
    FastPropertyName name;
    name.index = id;
    return std::strcmp(name.GetName(), text) == 0;
}

// Interned once; again when the name map was made anew (the first and the
// last name no longer read back).
const TerrainPropertyNames& Names()
{
    static TerrainPropertyNames names;
    if (!StillNames(names.mainTex, "_MainTex") || !StillNames(names.smoothness[3], "_Smoothness3"))
        names = TerrainPropertyNames();
    return names;
}

// Takes the pointer by reference and clears it, so the slot reads as empty afterwards and the next
// update can create a new material in it.
void DestroyOwnedMaterial(Material*& material)
{
    if (material != nullptr)
        DestroyObjectHighLevel(material, true);
    material = nullptr;
}

bool IsLive(const PPtr<Texture2D>& texture)
{
    return texture.GetInstanceID() != 0 && FindObjectInInstanceIDMap(texture.GetInstanceID()) != nullptr;
}

// Finds only a texture that is already loaded; it never triggers a load. An object of another type
// under that id gives null, which keeps the cast valid.
Texture2D* Resolve(const PPtr<Texture2D>& texture)
{
    Object* object = texture.GetInstanceID() != 0 ? FindObjectInInstanceIDMap(texture.GetInstanceID()) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Texture2D::GetTypeStatic()) ? static_cast<Texture2D*>(object)
                                                                                  : nullptr;
}

// A generated texture as the materials get it: null without an identifier.
Texture* Usable(Texture2D* texture)
{
    return texture != nullptr && texture->GetInstanceID() != 0 ? texture : nullptr;
}
} // namespace

// Types 0 and 2 have a table of their own. Everything else gives 1, so a custom material (3) and a
// damaged value such as -5 both fall back to the diffuse row.
int32_t TerrainShaderTableForMaterialType(int32_t materialType)
{
    return materialType == 0 || materialType == 2 ? materialType : 1;
}

// An out-of-range table becomes 1, but the entry is used as it comes and must be 0, 1 or 2.
const char* TerrainShaderName(int32_t table, int32_t entry)
{
    return kShaderTables[table >= 0 && table < 3 ? table : 1][entry];
}

TerrainMaterialSet::TerrainMaterialSet(PPtr<TerrainData> data, PPtr<Material> templateMaterial, int32_t shaderTable,
                                       ColorRGBA32 legacySpecular, float legacyShininess)
    : m_TerrainData(data), m_Template(templateMaterial), m_ShaderTable(shaderTable), m_LegacySpecular(legacySpecular),
      m_LegacyShininess(legacyShininess)
{
    // Update looks shaders up itself only when the template's shader differs from the remembered
    // one, so they have to be resolved here before the first materials are created.
    ResolveShaders();
    Update();
}

TerrainMaterialSet::~TerrainMaterialSet()
{
    DestroyMaterials();
}

TerrainData* TerrainMaterialSet::ResolveTerrainData() const
{
    Object* object = m_TerrainData.GetInstanceID() != 0 ? FindObjectInInstanceIDMap(m_TerrainData.GetInstanceID()) : nullptr;
    return object != nullptr && object->IsDerivedFrom(TerrainData::GetTypeStatic()) ? static_cast<TerrainData*>(object)
                                                                                    : nullptr;
}

Material* TerrainMaterialSet::ResolveTemplate() const
{
    Object* object = m_Template.GetInstanceID() != 0 ? FindObjectInInstanceIDMap(m_Template.GetInstanceID()) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic()) ? static_cast<Material*>(object)
                                                                                 : nullptr;
}

// There is no early return for an unchanged asset, so setting the same one again refreshes
// everything. Existing materials are kept and refilled, and their number follows the new asset's
// alpha texture count.
void TerrainMaterialSet::SetTerrainData(PPtr<TerrainData> data)
{
    m_TerrainData = data;
    Update();
}

void TerrainMaterialSet::SetTemplate(PPtr<Material> templateMaterial, int32_t shaderTable)
{
    if (templateMaterial.GetInstanceID() == m_Template.GetInstanceID() && shaderTable == m_ShaderTable)
        return;
    m_Template = templateMaterial;
    m_ShaderTable = shaderTable;
    // A material gets its shader when it is created, so the old ones cannot be carried over to a
    // new template or table. They go before the shaders are resolved, and Update then creates
    // their successors.
    DestroyMaterials();
    ResolveShaders();
    Update();
}

// The values are stored even while a template is in use, but Update applies them only without one.
// A NaN shininess never compares equal, so it updates on each call.
void TerrainMaterialSet::SetLegacy(ColorRGBA32 specular, float shininess)
{
    if (specular == m_LegacySpecular && shininess == m_LegacyShininess)
        return;
    m_LegacySpecular = specular;
    m_LegacyShininess = shininess;
    Update();
}

// Each shader is sought in steps. The first pass comes from the template, or from the table when
// there is none; the other two come from the first pass shader's named dependencies, then from the
// table. With table 1 and a template shader that declares no "AddPassShader", the add pass becomes
// "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass".
void TerrainMaterialSet::ResolveShaders()
{
    m_FirstPassShader = m_AddPassShader = m_BaseMapShader = nullptr;
    if (Material* templ = ResolveTemplate())
        m_FirstPassShader = templ->GetShader();
    else
        m_FirstPassShader = FindShaderByName(TerrainShaderName(m_ShaderTable, 0));
    if (m_FirstPassShader != nullptr)
    {
        m_AddPassShader = m_FirstPassShader->GetDependency("AddPassShader");
        m_BaseMapShader = m_FirstPassShader->GetDependency("BaseMapShader");
    }
    if (m_AddPassShader == nullptr)
        m_AddPassShader = FindShaderByName(TerrainShaderName(m_ShaderTable, 1));
    if (m_BaseMapShader == nullptr)
        m_BaseMapShader = FindShaderByName(TerrainShaderName(m_ShaderTable, 2));
    bool failed = false;
    // The list holds the addresses of the members, so the "Diffuse" fallback is written straight
    // into them. Up to three misses lead to one error, and a member stays null if "Diffuse" is
    // missing too.
    for (Shader** shader : {&m_BaseMapShader, &m_FirstPassShader, &m_AddPassShader})
        if (*shader == nullptr)
        {
            *shader = FindShaderByName("Diffuse");
            failed = true;
        }
    if (failed)
        ORVEX_REPORT(kLogModeError, 0,
                     "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                     "in Graphics settings.");
}

void TerrainMaterialSet::DestroyMaterials()
{
    for (Material*& material : m_PassMaterials)
        DestroyOwnedMaterial(material);
    DestroyOwnedMaterial(m_BaseMapMaterial);
    // Forgets the template along with the materials made from it. Without a template Update
    // computes 0 for the check, which also differs from -1, so the next update counts as a change
    // either way.
    m_TemplateCheck = -1;
    m_TemplateShader = 0;
}

// Counts the unbroken run from slot 0. A slot whose material could not be created ends the count,
// even when later slots are filled.
int32_t TerrainMaterialSet::PassMaterialCount() const
{
    int32_t count = 0;
    while (count < kTerrainMaxPassMaterials && m_PassMaterials[count] != nullptr)
        ++count;
    return count;
}

bool TerrainMaterialSet::AnyPassHas(int32_t name) const
{
    for (Material* material : m_PassMaterials)
        if (material != nullptr && material->HasProperty(name))
            return true;
    return false;
}

// Distinguishes two kinds of template change. A different content hash only copies the properties
// again into the existing materials; a different shader, including gaining or losing the template,
// destroys them and resolves the shaders anew. Terrain textures and values are written in both
// cases, and also when nothing about the template changed.
void TerrainMaterialSet::Update()
{
    Material* templ = ResolveTemplate();
    const int32_t check = templ != nullptr ? int32_t(templ->ComputeContentHash()) : 0;
    Shader* templateShader = templ != nullptr ? templ->GetShader() : nullptr;
    const int32_t shaderID = templateShader != nullptr ? templateShader->GetInstanceID() : 0;
    bool copy = check != m_TemplateCheck;
    if (shaderID != m_TemplateShader)
    {
        DestroyMaterials();
        ResolveShaders();
        copy = true;
    }
    UpdatePassMaterials(templ, copy, templ == nullptr);
    UpdateBaseMapMaterial(templ, copy, templ == nullptr);
    // Asked only now because the answer depends on the pass materials just created: the splat
    // database learns whether any of them takes metallic or smoothness values.
    if (TerrainData* data = ResolveTerrainData())
        data->GetSplatDatabase().SetMaterialRequirements(AnyPassHas(Names().metallic[0]),
                                                         AnyPassHas(Names().smoothness[0]));
    // Stored last, since DestroyMaterials above resets both members and would otherwise wipe the
    // new values.
    m_TemplateCheck = check;
    m_TemplateShader = shaderID;
}

// Each property is set only if the material's shader has it. Colour bytes become fractions of 255,
// so a channel of 127 is passed as about 0.498.
void TerrainMaterialSet::ApplyLegacy(Material& material)
{
    const TerrainPropertyNames& names = Names();
    if (material.HasProperty(names.specColor))
        material.SetColor(names.specColor, Vector4f(m_LegacySpecular.r / 255.0f, m_LegacySpecular.g / 255.0f,
                                                    m_LegacySpecular.b / 255.0f, m_LegacySpecular.a / 255.0f));
    if (material.HasProperty(names.shininess))
        material.SetFloat(names.shininess, m_LegacyShininess);
}

void TerrainMaterialSet::UpdatePassMaterials(Material* templ, bool copy, bool applyLegacy)
{
    TerrainData* data = ResolveTerrainData();
    // Each alpha texture needs its own pass. Without an asset, or with one that has no alpha
    // textures, one pass remains, so the terrain still has a first-pass material.
    int32_t passCount = data != nullptr ? data->GetSplatDatabase().GetAlphaTextureCount() : 1;
    if (passCount < 1)
        passCount = 1;
    for (int32_t i = 0; i < kTerrainMaxPassMaterials; ++i)
    {
        Material*& material = m_PassMaterials[i];
        // Slots beyond the count are emptied, so materials do not linger after splat layers are
        // removed.
        if (i >= passCount)
        {
            DestroyOwnedMaterial(material);
            continue;
        }
        bool copyThis = copy;
        if (material == nullptr)
        {
            material = Material::CreateMaterial(i == 0 ? m_FirstPassShader : m_AddPassShader, kMaterialHideFlags);
            if (material == nullptr)
                continue;
            // Raises each later pass by its index, which keeps passes in order when their shaders
            // share a queue: with an add-pass shader at 2000, pass 2 gets 2002.
            material->SetRenderQueue(material->GetRenderQueue() + i);
            copyThis = true;
        }
        if (templ != nullptr && copyThis)
        {
            // The custom queue is saved and set back around the copy, so the pass keeps its offset
            // whatever queue the template has.
            const int32_t queue = material->GetCustomRenderQueue();
            material->CopyPropertiesFromMaterial(*templ);
            material->SetRenderQueue(queue);
        }
        // Must follow the copy, because the terrain's own textures and values have to replace
        // those taken from the template.
        SetupPassMaterial(data, *material, i);
        if (applyLegacy)
            ApplyLegacy(*material);
    }
}

// Fills one pass with its control texture and four splat layers: pass 1 takes layers 4 to 7. Each
// property is checked first, since template shaders may lack some of them.
void TerrainMaterialSet::SetupPassMaterial(TerrainData* data, Material& material, int32_t pass)
{
    const TerrainPropertyNames& names = Names();
    // Without an asset the texture slots are cleared, so the material does not hold on to textures
    // of the former one. Scales, numbers and the keyword stay as they were.
    if (data == nullptr)
    {
        for (int32_t name : {names.mainTex, names.control})
            if (material.HasProperty(name))
                material.SetTexture(name, nullptr);
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t name : {names.splat[j], names.normal[j]})
                if (material.HasProperty(name))
                    material.SetTexture(name, nullptr);
        return;
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    if (material.HasProperty(names.mainTex))
    {
        // The base map belongs to the colour space it was generated in, so a change of the active
        // space means generating it again before it is handed out.
        if (GetActiveColorSpace() != splats.GetColorSpace())
            splats.RecalculateBasemap(false);
        material.SetTexture(names.mainTex, Usable(splats.GetBaseMap()));
    }
    const Heightmap& heightmap = data->GetHeightmap();
    // The extent counts the intervals between samples, not the samples: 33 samples spaced 2 units
    // apart span 64 units.
    const float sizeX = float(heightmap.GetWidth() - 1) * heightmap.GetScale().x;
    const float sizeZ = float(heightmap.GetHeight() - 1) * heightmap.GetScale().z;
    if (material.HasProperty(names.control))
        material.SetTexture(names.control,
                            pass < splats.GetAlphaTextureCount() ? splats.GetAlphamapTexture(pass) : nullptr);
    bool normalMaps = false;
    const dynamic_array<SplatPrototype>& prototypes = splats.GetSplatPrototypes();
    for (int32_t j = 0; j < 4; ++j)
    {
        const int32_t layer = 4 * pass + j;
        if (layer < int32_t(prototypes.size()))
        {
            const SplatPrototype& prototype = prototypes[uint32_t(layer)];
            Texture2D* texture = Resolve(prototype.texture);
            if (material.HasProperty(names.splat[j]))
            {
                material.SetTexture(names.splat[j], texture);
                // The scale is the number of tile repeats across the terrain, and the offset is
                // turned from world units into tiles. On a 64 unit side with tile size 16 and tile
                // offset 8, the scale is 4 and the offset 8 / 64 * 4 = 0.5.
                const Vector2f scale(sizeX / prototype.tileSize.x, sizeZ / prototype.tileSize.y);
                material.SetTextureOffsetScale(
                    names.splat[j], scale,
                    Vector2f(prototype.tileOffset.x / sizeX * scale.x, prototype.tileOffset.y / sizeZ * scale.y));
            }
            if (material.HasProperty(names.normal[j]))
            {
                material.SetTexture(names.normal[j], Resolve(prototype.normalMap));
                // One live normal map among the four layers is enough to switch the keyword on,
                // but only if the shader has the slot. The flag is kept per pass, so passes of the
                // same terrain can differ.
                normalMaps = normalMaps || IsLive(prototype.normalMap);
            }
            // One stored vector serves both workflows: x, y and z are the specular colour, and w
            // is the metallic value used below.
            if (material.HasProperty(names.specular[j]))
                material.SetColor(names.specular[j], Vector4f(prototype.specularMetallic.x, prototype.specularMetallic.y,
                                                              prototype.specularMetallic.z, 0.0f));
            if (material.HasProperty(names.metallic[j]))
                material.SetFloat(names.metallic[j], prototype.specularMetallic.w);
            if (material.HasProperty(names.smoothness[j]))
            {
                // A splat texture whose format has an alpha channel gets the full value 1; the
                // prototype's own number counts only for a texture without alpha or one that is
                // not loaded.
                const bool alpha = texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat());
                material.SetFloat(names.smoothness[j], alpha ? 1.0f : prototype.smoothness);
            }
        }
        else
        {
            // The last pass is often only partly used: with 6 layers, pass 1 fills slots 0 and 1
            // and clears 2 and 3. Otherwise those slots would keep textures of removed layers or
            // of the template.
            for (int32_t name : {names.splat[j], names.normal[j]})
                if (material.HasProperty(name))
                    material.SetTexture(name, nullptr);
            if (material.HasProperty(names.specular[j]))
                material.SetColor(names.specular[j], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
            if (material.HasProperty(names.metallic[j]))
                material.SetFloat(names.metallic[j], 0.0f);
        }
    }
    // Set both ways on each update, because an earlier update or the template copy may have left
    // the keyword on.
    if (normalMaps)
        material.EnableKeyword(kNormalMapKeyword);
    else
        material.DisableKeyword(kNormalMapKeyword);
}

void TerrainMaterialSet::UpdateBaseMapMaterial(Material* templ, bool copy, bool applyLegacy)
{
    TerrainData* data = ResolveTerrainData();
    // Unlike the splat passes, the base map material is not kept without an asset.
    if (data == nullptr || m_BaseMapShader == nullptr)
    {
        DestroyOwnedMaterial(m_BaseMapMaterial);
        return;
    }
    if (m_BaseMapMaterial == nullptr)
    {
        m_BaseMapMaterial = Material::CreateMaterial(m_BaseMapShader, kMaterialHideFlags);
        if (m_BaseMapMaterial == nullptr)
            return;
        // A new material has none of the template's properties yet, so the copy is needed even if
        // the template did not change.
        copy = true;
    }
    const TerrainPropertyNames& names = Names();
    // The second texture goes to the metallic slot if any pass has a metallic property, else to
    // the specular slot. This reads the pass materials, so they must be up to date.
    const int32_t second = AnyPassHas(names.metallic[0]) ? names.metallicTex : names.specularTex;
    if (templ != nullptr && copy)
    {
        m_BaseMapMaterial->CopyPropertiesFromMaterial(*templ);
        OrvexPropertySheet::TexEnvMap& textures = m_BaseMapMaterial->GetSavedProperties().m_TexEnvs;
        // Makes sure both texture names have an entry after the copy, even if the template has
        // none; emplace leaves an existing entry alone.
        for (int32_t name : {names.mainTex, second})
            textures.emplace(name, OrvexTexEnv());
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    // Checked here as well, because a pass shader without "_MainTex" skips the same check in
    // SetupPassMaterial.
    if (GetActiveColorSpace() != splats.GetColorSpace())
        splats.RecalculateBasemap(false);
    m_BaseMapMaterial->SetTexture(names.mainTex, Usable(splats.GetBaseMap()));
    m_BaseMapMaterial->SetTexture(second, Usable(splats.GetMetallicBaseMap()));
    if (applyLegacy)
        ApplyLegacy(*m_BaseMapMaterial);
}
