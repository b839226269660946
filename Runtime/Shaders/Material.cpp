#include "Runtime/Shaders/Material.h"

#include "Runtime/Shaders/ImmediateDrawingRecord.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ImmediateDrawingRecord.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
void CreateDefaultMaterialAtGraphicsStart();
void RegisterMaterialGraphicsStart();
void ForgetBuiltinMaterials();
} // namespace

ORVEX_IMPLEMENT_CLASS(Material, 21, .initCallback = RegisterMaterialGraphicsStart,
                      .cleanupCallback = ForgetBuiltinMaterials)
IMPLEMENT_OBJECT_SERIALIZE(Material)

namespace
{

Material* s_DefaultMaterial = nullptr;
Material* s_DefaultStandardMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;

const char* NameText(int32_t name)
{
    FastPropertyName property;
    property.index = name;
    return property.GetName();
}

bool HasColorFlag(const ShaderPropertySheet& sheet, int32_t index)
{
    return (sheet.GetDescriptor(index) & kShaderPropertyColorBit) != 0;
}

// The name_ST companion of a texture property: (1, 1, 0, 0) without one.
Vector4f TextureScaleOffset(const ShaderPropertySheet& sheet, int32_t name)
{
    int32_t count = 0;
    const void* data = sheet.FindValue(name, kShaderPropertyTexture, count);
    if (data == nullptr)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    ShaderTextureValue texture;
    std::memcpy(&texture, data, sizeof(texture));
    if (texture.scaleOffsetIndex < 0)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    const int32_t index = sheet.GetTypeBegin(kShaderPropertyVector) + texture.scaleOffsetIndex;
    if (index >= sheet.GetTypeEnd(kShaderPropertyVector))
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    return sheet.GetVectorByIndex(index);
}

void BindTexture(ShaderPropertySheet& sheet, int32_t name, Texture* texture)
{
    if (texture != nullptr)
        sheet.SetTextureId(name, texture->GetTextureID(), texture->GetDimension());
    else
        sheet.SetTextureId(name, 0, 0);
}

// Byte-wise ascending by text.
template<class Value>
void SortByText(dynamic_array<std::pair<CoreString, Value>>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const std::pair<CoreString, Value>& a, const std::pair<CoreString, Value>& b)
                     { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
}

// One saved map as an array of {name, value} pairs: written sorted by the
// names' text; read keys interned, the first of a repeated name kept.
template<class TransferFunction, class Value>
void TransferSavedMap(TransferFunction& transfer, std::map<int32_t, Value>& map, const char* name, bool oldKeys)
{
    if constexpr (TransferFunction::IsReading())
    {
        map.clear();
        if (oldKeys)
        {
            dynamic_array<std::pair<FastPropertyName, Value>> pairs(kMemTempAlloc);
            transfer.TransferWithTypeString(pairs, name, "map", kNoTransferFlags);
            for (const std::pair<FastPropertyName, Value>& pair : pairs)
                map.emplace(pair.first.index, pair.second);
        }
        else
        {
            dynamic_array<std::pair<CoreString, Value>> pairs(kMemTempAlloc);
            transfer.TransferWithTypeString(pairs, name, "map", kNoTransferFlags);
            for (const std::pair<CoreString, Value>& pair : pairs)
                map.emplace(InternShaderPropertyName(pair.first.c_str()), pair.second);
        }
    }
    else
    {
        dynamic_array<std::pair<CoreString, Value>> pairs(kMemTempAlloc);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        for (const auto& entry : map)
        {
            pairs.emplace_back(CoreString(NameText(entry.first), kMemTempAlloc), entry.second);
            ids.push_back(entry.first);
        }
        if constexpr (TransferFunction::IsWriting())
            SortByText(pairs);
        transfer.TransferWithTypeString(pairs, name, "map", kNoTransferFlags);
        // The remapper may change the references: they go back in the same
        // (identifier) order.
        if constexpr (TransferFunction::IsRemapping())
            for (uint32_t i = 0; i < pairs.size(); ++i)
                map[ids[i]] = pairs[i].second;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Saved properties

template<class TransferFunction>
void OrvexTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "m_Texture");
    transfer.Transfer(scale, "m_Scale");
    transfer.Transfer(offset, "m_Offset");
}

template<class TransferFunction>
void OrvexPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    bool oldKeys = false;
    if constexpr (TransferFunction::IsReading())
        oldKeys = transfer.IsOldVersion(2) || transfer.IsOldVersion(1);
    TransferSavedMap(transfer, m_TexEnvs, "m_TexEnvs", oldKeys);
    TransferSavedMap(transfer, m_Floats, "m_Floats", oldKeys);
    TransferSavedMap(transfer, m_Colors, "m_Colors", oldKeys);
}

INSTANTIATE_TEMPLATE_TRANSFER(OrvexTexEnv)
INSTANTIATE_TEMPLATE_TRANSFER(OrvexPropertySheet)

bool OrvexPropertySheet::AddMissingFromSheet(const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int32_t i = sheet.GetTypeBegin(kShaderPropertyFloat); i < sheet.GetTypeEnd(kShaderPropertyFloat); ++i)
        added |= m_Floats.emplace(sheet.GetNameByIndex(i), sheet.GetFloatByIndex(i)).second;
    for (int32_t i = sheet.GetTypeBegin(kShaderPropertyVector); i < sheet.GetTypeEnd(kShaderPropertyVector); ++i)
    {
        if ((sheet.GetDescriptor(i) & kShaderPropertyCompanionBit) != 0)
            continue;
        const Vector4f value = sheet.GetVectorByIndex(i);
        added |= m_Colors.emplace(sheet.GetNameByIndex(i), ColorRGBAf(value.x, value.y, value.z, value.w)).second;
    }
    for (int32_t i = sheet.GetTypeBegin(kShaderPropertyTexture); i < sheet.GetTypeEnd(kShaderPropertyTexture); ++i)
    {
        const int32_t name = sheet.GetNameByIndex(i);
        if (m_TexEnvs.count(name) != 0)
            continue;
        const Vector4f st = TextureScaleOffset(sheet, name);
        OrvexTexEnv entry;
        entry.scale = Vector2f(st.x, st.y);
        entry.offset = Vector2f(st.z, st.w);
        m_TexEnvs.emplace(name, entry);
        added = true;
    }
    return added;
}

void OrvexPropertySheet::ApplyToSheet(ShaderPropertySheet& sheet) const
{
    for (const auto& entry : m_Floats)
    {
        const int32_t index = sheet.FindIndex(entry.first, kShaderPropertyFloat);
        if (index >= 0)
            sheet.SetFloat(entry.first, entry.second,
                           HasColorFlag(sheet, index) ? uint32_t(kShaderPropertyFlagColor) : 0u);
    }
    for (const auto& entry : m_Colors)
    {
        const int32_t index = sheet.FindIndex(entry.first, kShaderPropertyVector);
        if (index < 0)
            continue;
        const ColorRGBAf& c = entry.second;
        sheet.SetVector(entry.first, Vector4f(c.r, c.g, c.b, c.a),
                        HasColorFlag(sheet, index) ? uint32_t(kShaderPropertyFlagColor) : 0u);
    }
    for (const auto& entry : m_TexEnvs)
    {
        if (sheet.FindIndex(entry.first, kShaderPropertyTexture) < 0)
            continue;
        Texture* texture = entry.second.texture.Resolve();
        if (texture != nullptr)
            BindTexture(sheet, entry.first, texture);
        const OrvexTexEnv& env = entry.second;
        sheet.SetTextureScaleOffset(entry.first, env.scale.x, env.scale.y, env.offset.x, env.offset.y);
    }
}

void OrvexPropertySheet::AddMissingFrom(const OrvexPropertySheet& other)
{
    for (const auto& entry : other.m_TexEnvs)
        m_TexEnvs.emplace(entry.first, entry.second);
    for (const auto& entry : other.m_Floats)
        m_Floats.emplace(entry.first, entry.second);
    for (const auto& entry : other.m_Colors)
        m_Colors.emplace(entry.first, entry.second);
}

void OrvexPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}

// ---------------------------------------------------------------------------
// Shared data

MaterialSharedData::MaterialSharedData() = default;

MaterialSharedData::MaterialSharedData(const MaterialSharedData& other)
    : shader(other.shader), properties(kMemMaterial, other.properties), keywords(other.keywords),
      variantStateHash(other.variantStateHash), renderStateHash(other.renderStateHash),
      flags(other.flags & (kMaterialPropertiesBuilt | kMaterialInstancingVariants | kMaterialStateHashesOutOfDate)),
      ownerMaterial(other.ownerMaterial), disabledPasses(other.disabledPasses), tags(other.tags)
{
}

MaterialSharedData::~MaterialSharedData()
{
    ClearCachedPasses();
}

void MaterialSharedData::Release() const
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MaterialSharedData* self = const_cast<MaterialSharedData*>(this);
        ORVEX_DELETE(self, kMemMaterial);
    }
}

void MaterialSharedData::ClearCachedPasses()
{
    for (MaterialPassCache* cache : passCaches)
    {
        if (cache == nullptr)
            continue;
        cache->ReleaseEntries();
        ORVEX_DELETE(cache, kMemMaterial);
    }
    passCaches.clear_dealloc();
    cachedPasses.clear_dealloc();
}

// ---------------------------------------------------------------------------
// Material: lifecycle and shared data

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_ShaderKeywords(label) {}

Material::~Material()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

void Material::CleanupBeforeDestroy()
{
    if (m_SharedData != nullptr)
    {
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
    {
        m_SharedData = ORVEX_NEW_ALIGNED(MaterialSharedData, kMemMaterial, 16);
        m_SharedData->ownerMaterial = GetInstanceID();
    }
}

void Material::UnshareData()
{
    EnsureSharedData();
    if (m_SharedData->GetRefCount() <= 1)
        return;
    MaterialSharedData* copy = ORVEX_NEW_ALIGNED(MaterialSharedData, kMemMaterial, 16, *m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader.IsNull() ? nullptr : m_Shader.Resolve();
    return shader != nullptr ? shader : Shader::GetDefault();
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    UnshareData();
    MaterialSharedData& data = *m_SharedData;
    const ShaderPropertySheet* defaults = shader->GetRuntimeShader()->GetDefaultProperties();
    if (defaults != nullptr)
    {
        data.properties.CopyFrom(*defaults);
        m_SavedProperties.AddMissingFromSheet(*defaults);
    }
    else
        data.properties.Clear();
    m_SavedProperties.ApplyToSheet(data.properties);
    m_RenderTextureBindings.clear();
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        if (const RenderTexture* texture = dynamic_cast<const RenderTexture*>(entry.second.texture.Resolve()))
            m_RenderTextureBindings.push_back({texture->GetInstanceID(), texture->GetTextureID()});
    data.flags |= kMaterialPropertiesBuilt;
    data.shader = shader;
    data.ownerMaterial = GetInstanceID();
    UpdateStateHashes();
}

void Material::EnsureBuilt()
{
    EnsureSharedData();
    // A shader that changed or went away since the build (compared, never
    // followed) builds again.
    if (!m_SharedData->IsBuilt() || m_SharedData->shader == nullptr || m_SharedData->shader != GetShader())
        BuildProperties();
    else if (RenderTextureBindingsChanged())
    {
        // The recorded passes hold the old identifier too.
        ClearCachedPasses();
        BuildProperties();
    }
}

bool Material::RenderTextureBindingsChanged() const
{
    for (const RenderTextureBinding& binding : m_RenderTextureBindings)
        if (const RenderTexture* texture = dynamic_cast<const RenderTexture*>(InstanceIDToObject(binding.texture)))
            if (texture->GetTextureID() != binding.bound)
                return true;
    return false;
}

void Material::UpdateStateHashes()
{
    UnshareData();
    MaterialSharedData& data = *m_SharedData;
    data.flags &= ~kMaterialStateHashesOutOfDate;
    data.variantStateHash = 0;
    data.renderStateHash = 0;
    if (data.shader == nullptr || !data.IsBuilt())
        return;
    RuntimeShader* runtime = data.shader->GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    ShadingContext* global = ShadingContext::GetGlobal();
    const ShaderPropertySheet* globalValues = global != nullptr ? &global->values : nullptr;
    // The active sub-shader's first pass stands for the variants' parameters.
    SubShader& subShader = runtime->GetActiveSubShader();
    if (subShader.GetPassCount() > 0)
    {
        ShaderKeywordBits keywords = data.keywords;
        if (global != nullptr)
            keywords |= global->keywords;
        data.variantStateHash =
            subShader.GetPass(0)->ComputeVariantParamsHash(keywords, &data.properties, globalValues);
    }
    data.renderStateHash = runtime->ComputeStateKey(&data.properties, globalValues);
    runtime->PrepareStates(data.renderStateHash, &data.properties, globalValues);
}

MaterialSharedData* Material::AcquireSharedData()
{
    EnsureBuilt();
    if (m_SharedData->HashesOutOfDate())
        UpdateStateHashes();
    m_SharedData->AddRef();
    return m_SharedData;
}

MaterialSharedData* Material::TryAcquireSharedData() const
{
    if (m_SharedData == nullptr || !m_SharedData->IsBuilt() || m_SharedData->HashesOutOfDate())
        return nullptr;
    m_SharedData->AddRef();
    return m_SharedData;
}

const ShaderPropertySheet& Material::GetProperties()
{
    EnsureBuilt();
    return m_SharedData->properties;
}

void Material::ClearCachedPasses()
{
    if (m_SharedData == nullptr)
        return;
    UnshareData();
    m_SharedData->ClearCachedPasses();
}

void Material::ClearProperties()
{
    UnshareData();
    m_SharedData->properties.Clear();
    m_SharedData->ClearCachedPasses();
    m_SharedData->flags &= ~kMaterialPropertiesBuilt;
}

void Material::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UnshareData();
    ParseKeywordString(m_ShaderKeywords.c_str(), m_SharedData->keywords);
    m_SharedData->properties.Clear();
    m_SharedData->ClearCachedPasses();
    m_SharedData->flags &= ~kMaterialPropertiesBuilt;
    if (m_EnableInstancingVariants)
        m_SharedData->flags |= kMaterialInstancingVariants;
    else
        m_SharedData->flags &= ~kMaterialInstancingVariants;
    BuildProperties();
}

void Material::Reset()
{
    Super::Reset();
    UnshareData();
    m_SharedData->properties.Clear();
    m_SharedData->ClearCachedPasses();
    m_SharedData->flags &= ~kMaterialPropertiesBuilt;
    m_SavedProperties.Clear();
    Shader* shader = m_Shader.IsNull() ? nullptr : m_Shader.Resolve();
    m_SharedData->shader = shader;
    if (shader != nullptr || Shader::GetDefault() != nullptr)
        OnShaderChanged();
}

int64_t Material::GetRuntimeMemorySize() const
{
    int64_t size = Super::GetRuntimeMemorySize();
    if (m_SharedData != nullptr && m_SharedData->IsBuilt())
        size += int64_t(m_SharedData->properties.GetFlatSize()) + int64_t(sizeof(ShaderPropertySheet));
    return size;
}

// ---------------------------------------------------------------------------
// Serialized form

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Shader, "m_Shader");
    if constexpr (TransferFunction::IsRemapping())
    {
        // Only the references: the shader, then each texture.
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        return;
    }
    else
    {
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
        transfer.Align();
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

        typedef std::pair<CoreString, CoreString> TextPair;
        dynamic_array<TextPair> tagTexts(kMemTempAlloc);
        dynamic_array<CoreString> disabledTexts(kMemTempAlloc);
        if constexpr (TransferFunction::IsWriting())
        {
            if (m_SharedData != nullptr)
            {
                for (const std::pair<int32_t, int32_t>& tag : m_SharedData->tags)
                    tagTexts.emplace_back(ShaderTag::GetName(tag.first), ShaderTag::GetName(tag.second));
                std::stable_sort(tagTexts.begin(), tagTexts.end(),
                                 [](const TextPair& a, const TextPair& b)
                                 { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
                for (int32_t pass : m_SharedData->disabledPasses)
                    disabledTexts.push_back(ShaderTag::GetName(pass));
            }
            if (m_SharedData == nullptr || !m_SharedData->IsBuilt())
            {
                Shader* shader = m_Shader.IsNull() ? nullptr : m_Shader.Resolve();
                if (shader != nullptr && shader->GetRuntimeShader() != nullptr &&
                    shader->GetRuntimeShader()->GetDefaultProperties() != nullptr)
                    m_SavedProperties.AddMissingFromSheet(*shader->GetRuntimeShader()->GetDefaultProperties());
            }
        }
        transfer.TransferWithTypeString(tagTexts, "stringTagMap", "map", kNoTransferFlags);
        transfer.Transfer(disabledTexts, "disabledShaderPasses");
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");

        if constexpr (TransferFunction::IsReading())
        {
            UnshareData();
            MaterialSharedData& data = *m_SharedData;
            if (transfer.GetCachedReader().HasFailed())
            {
                m_SavedProperties.Clear();
                tagTexts.clear();
                disabledTexts.clear();
                ORVEX_REPORT(kLogModeError, GetInstanceID(),
                             "Material '%s' in '%s' is damaged: its stored data is cut short or holds impossible "
                             "counts",
                             GetName(), transfer.GetCachedReader().GetPathName());
            }
            data.tags.clear();
            for (const TextPair& text : tagTexts)
            {
                const int32_t tag = ShaderTag::Intern(text.first.c_str());
                const int32_t value = ShaderTag::Intern(text.second.c_str());
                auto at = std::lower_bound(data.tags.begin(), data.tags.end(), tag,
                                           [](const std::pair<int32_t, int32_t>& entry, int32_t key)
                                           { return entry.first < key; });
                if (at != data.tags.end() && at->first == tag)
                    at->second = value;
                else
                    data.tags.insert(at, std::make_pair(tag, value));
            }
            data.disabledPasses.clear();
            for (const CoreString& pass : disabledTexts)
                data.disabledPasses.push_back(ShaderTag::Intern(pass.c_str()));
        }
    }
}

// ---------------------------------------------------------------------------
// Built-in materials

namespace
{
Material* NewMaterialObject()
{
    Material* material = static_cast<Material*>(
        Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->AwakeAfterLoad(0);
    return material;
}

Material* CreateBuiltinMaterial(const char* shaderName)
{
    Shader* shader = FindShaderByName(shaderName);
    if (shader == nullptr)
        shader = Shader::GetDefault();
    return Material::CreateMaterial(shader, kHideAndDontSave);
}

void CreateDefaultMaterialAtGraphicsStart()
{
    GetDefaultMaterial();
}

void RegisterMaterialGraphicsStart()
{
    GetGlobalCallbacks().graphicsInitialized.Register(CreateDefaultMaterialAtGraphicsStart);
}

void ForgetBuiltinMaterials()
{
    GetGlobalCallbacks().graphicsInitialized.Unregister(CreateDefaultMaterialAtGraphicsStart);
    s_DefaultMaterial = nullptr;
    s_DefaultStandardMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
}

// A cached built-in that was destroyed since is made again.
bool StillAlive(Material* material)
{
    return material != nullptr && InstanceIDToObject(material->GetInstanceID()) == material;
}
} // namespace

Material* GetDefaultMaterial()
{
    if (!StillAlive(s_DefaultMaterial))
    {
        s_DefaultMaterial = NewMaterialObject();
        if (s_DefaultMaterial != nullptr)
            s_DefaultMaterial->SetHideFlags(kHideAndDontSave);
    }
    return s_DefaultMaterial;
}

Material* GetDefaultStandardMaterial()
{
    if (!StillAlive(s_DefaultStandardMaterial))
        s_DefaultStandardMaterial = CreateBuiltinMaterial("Standard");
    return s_DefaultStandardMaterial;
}

Material* GetStencilWriteMaterial()
{
    if (!StillAlive(s_StencilWriteMaterial))
        s_StencilWriteMaterial = CreateBuiltinMaterial("Hidden/Internal-StencilWrite");
    return s_StencilWriteMaterial;
}

// ---------------------------------------------------------------------------
// Values

ShaderPropertySheet& Material::PrepareRuntimeChange()
{
    EnsureBuilt();
    UnshareData();
    m_SharedData->ClearCachedPasses();
    return m_SharedData->properties;
}

void Material::OnPropertyChanged(int32_t name)
{
    if (m_SharedData == nullptr || !m_SharedData->IsBuilt())
        return;
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    UnshareData();
    m_SharedData->shader = shader;
    RuntimeShader& runtime = *shader->GetRuntimeShader();
    bool affectsState = false;
    for (int32_t stateName : runtime.statePropertyNames)
        affectsState |= stateName == name;
    // The variants' parameters: what the programs of the standing pass read.
    if (!affectsState && runtime.GetSubShaderCount() > 0 && runtime.GetActiveSubShader().GetPassCount() > 0)
        affectsState = runtime.GetActiveSubShader().GetPass(0)->GetProgramPropertyNames().Contains(name);
    if (affectsState)
        m_SharedData->flags |= kMaterialStateHashesOutOfDate;
}

void Material::SetFloat(int32_t name, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    PrepareRuntimeChange().SetFloat(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetColor(int32_t name, const Vector4f& value)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = ColorRGBAf(value.x, value.y, value.z, value.w);
    PrepareRuntimeChange().SetVector(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetVector(int32_t name, const Vector4f& value)
{
    PrepareRuntimeChange().SetVector(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetColorComponent(int32_t name, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    PrepareRuntimeChange().SetVectorComponent(name, component, value, Vector4f(0, 0, 0, 0), 0);
    OnPropertyChanged(name);
}

void Material::SetMatrix(int32_t name, const Matrix4x4f& value)
{
    PrepareRuntimeChange().SetMatrix(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetBuffer(int32_t name, ComputeBufferID buffer)
{
    PrepareRuntimeChange().SetBuffer(name, buffer, 0);
    OnPropertyChanged(name);
}

void Material::SetFloatArray(int32_t name, const float* values, int32_t count)
{
    PrepareRuntimeChange().SetArrayProperty(name, kShaderPropertyFloat, values, count);
    OnPropertyChanged(name);
}

void Material::SetVectorArray(int32_t name, const Vector4f* values, int32_t count)
{
    PrepareRuntimeChange().SetArrayProperty(name, kShaderPropertyVector, values, count);
    OnPropertyChanged(name);
}

void Material::SetMatrixArray(int32_t name, const Matrix4x4f* values, int32_t count)
{
    PrepareRuntimeChange().SetArrayProperty(name, kShaderPropertyMatrix, values, count);
    OnPropertyChanged(name);
}

void Material::SetTexture(int32_t name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.texture = PPtr<Texture>(texture);
    Shader* shader = m_Shader.IsNull() ? nullptr : m_Shader.Resolve();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    BindTexture(PrepareRuntimeChange(), name, texture);
    OnPropertyChanged(name);
}

void Material::SetTextureOffsetScale(int32_t name, const Vector2f& scale, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.scale = scale;
        saved->second.offset = offset;
    }
    PrepareRuntimeChange().SetTextureScaleOffset(name, scale.x, scale.y, offset.x, offset.y);
    OnPropertyChanged(name);
}

void Material::SetTextureScaleOffsetComponent(int32_t name, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        OrvexTexEnv& env = saved->second;
        float* words[4] = {&env.scale.x, &env.scale.y, &env.offset.x, &env.offset.y};
        *words[component] = value;
    }
    PrepareRuntimeChange().SetTextureScaleOffsetComponent(name, component, value);
    OnPropertyChanged(name);
}

float Material::GetFloat(int32_t name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int32_t index = sheet.FindIndex(name, kShaderPropertyFloat);
    return index >= 0 ? sheet.GetFloatByIndex(index) : 0.0f;
}

Vector4f Material::GetColor(int32_t name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int32_t index = sheet.FindIndex(name, kShaderPropertyVector);
    return index >= 0 ? sheet.GetVectorByIndex(index) : Vector4f(0, 0, 0, 0);
}

Matrix4x4f Material::GetMatrix(int32_t name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    int32_t count = 0;
    const void* value = sheet.FindValue(name, kShaderPropertyMatrix, count);
    if (value == nullptr)
        return Matrix4x4f();
    Matrix4x4f matrix;
    std::memcpy(&matrix, value, sizeof(matrix));
    return matrix;
}

Texture* Material::GetTexture(int32_t name)
{
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.texture.Resolve() : nullptr;
}

Vector4f Material::GetTextureScaleAndOffset(int32_t name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    if (sheet.FindIndex(name, kShaderPropertyTexture) >= 0)
        return TextureScaleOffset(sheet, name);
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        return Vector4f(saved->second.scale.x, saved->second.scale.y, saved->second.offset.x, saved->second.offset.y);
    return Vector4f(1, 1, 0, 0);
}

bool Material::HasProperty(int32_t name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
        if (sheet.FindIndex(name, ShaderPropertyKind(kind)) >= 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Keywords

void Material::UpdateKeywordString()
{
    if (m_SharedData == nullptr)
    {
        m_ShaderKeywords.clear();
        return;
    }
    KeywordBitsToString(m_SharedData->keywords, m_ShaderKeywords);
    UnshareData();
    m_SharedData->flags |= kMaterialStateHashesOutOfDate;
}

void Material::EnableKeyword(const char* keyword)
{
    UnshareData();
    const int32_t index = ShaderKeywordMap::Create(keyword);
    if (m_SharedData->keywords.IsEnabled(index))
        return;
    m_SharedData->keywords.Enable(index);
    UpdateKeywordString();
}

void Material::DisableKeyword(const char* keyword)
{
    UnshareData();
    const int32_t index = ShaderKeywordMap::Create(keyword);
    if (!m_SharedData->keywords.IsEnabled(index))
        return;
    m_SharedData->keywords.Disable(index);
    UpdateKeywordString();
}

bool Material::IsKeywordEnabled(const char* keyword)
{
    EnsureSharedData();
    return m_SharedData->keywords.IsEnabled(ShaderKeywordMap::Create(keyword));
}

std::vector<CoreString> Material::GetShaderKeywords() const
{
    std::vector<CoreString> names;
    if (m_SharedData != nullptr)
        KeywordBitsToNames(m_SharedData->keywords, names);
    return names;
}

void Material::SetShaderKeywords(const std::vector<CoreString>& keywords)
{
    std::vector<CoreString> sorted(keywords);
    std::sort(sorted.begin(), sorted.end(),
              [](const CoreString& a, const CoreString& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    CoreString joined(kMemTempAlloc);
    for (const CoreString& keyword : sorted)
    {
        if (!joined.empty())
            joined += " ";
        joined += keyword.c_str();
    }
    ShaderKeywordBits bits;
    ParseKeywordString(joined.c_str(), bits);
    SetKeywordBits(bits);
}

void Material::SetKeywordBits(const ShaderKeywordBits& bits)
{
    UnshareData();
    if (m_SharedData->keywords == bits)
        return;
    m_SharedData->keywords = bits;
    UpdateKeywordString();
}

// ---------------------------------------------------------------------------
// Tags and passes

void Material::SetOverrideTag(const char* tag, const char* value)
{
    SetTag(ShaderTag::Intern(tag != nullptr ? tag : ""), ShaderTag::Intern(value != nullptr ? value : ""));
}

void Material::SetTag(int32_t tag, int32_t value)
{
    UnshareData();
    auto& tags = m_SharedData->tags;
    auto at = std::lower_bound(tags.begin(), tags.end(), tag,
                               [](const std::pair<int32_t, int32_t>& entry, int32_t key) { return entry.first < key; });
    const bool found = at != tags.end() && at->first == tag;
    if (value > 0)
    {
        if (found)
            at->second = value;
        else
            tags.insert(at, std::make_pair(tag, value));
    }
    else if (found)
        tags.erase(at);
}

int32_t Material::GetTagById(int32_t tag, bool activeSubShaderOnly)
{
    if (m_SharedData != nullptr)
        for (const std::pair<int32_t, int32_t>& entry : m_SharedData->tags)
            if (entry.first == tag && entry.second > 0)
                return entry.second;
    Shader* shader = m_Shader.IsNull() ? nullptr : m_Shader.Resolve();
    if (shader != nullptr && shader->GetRuntimeShader() != nullptr)
        return shader->GetRuntimeShader()->GetTag(tag, activeSubShaderOnly);
    return 0;
}

CoreString Material::GetTag(const char* tag, bool activeSubShaderOnly, const char* defaultValue)
{
    const int32_t value = GetTagById(ShaderTag::Intern(tag != nullptr ? tag : ""), activeSubShaderOnly);
    if (value > 0)
        return ShaderTag::GetName(value);
    return CoreString(defaultValue != nullptr ? defaultValue : "");
}

void Material::SetShaderPassEnabled(const char* passName, bool enabled)
{
    const int32_t id = ShaderTag::Intern(passName != nullptr ? passName : "");
    UnshareData();
    dynamic_array<int32_t>& disabled = m_SharedData->disabledPasses;
    if (!enabled)
    {
        for (int32_t pass : disabled)
            if (pass == id)
                return;
        disabled.push_back(id);
        return;
    }
    for (uint32_t i = 0; i < disabled.size();)
    {
        if (disabled[i] == id)
        {
            disabled[i] = disabled.back();
            disabled.pop_back();
        }
        else
            ++i;
    }
}

bool Material::GetShaderPassEnabled(const char* passName) const
{
    if (m_SharedData == nullptr)
        return true;
    const int32_t id = ShaderTag::Intern(passName != nullptr ? passName : "");
    for (int32_t pass : m_SharedData->disabledPasses)
        if (pass == id)
            return false;
    return true;
}

int32_t Material::GetPassCount()
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr ||
        shader->GetRuntimeShader()->GetSubShaderCount() == 0)
        return 0;
    return shader->GetRuntimeShader()->GetActiveSubShader().GetPassCount();
}

CoreString Material::GetPassName(int32_t index)
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr ||
        shader->GetRuntimeShader()->GetSubShaderCount() == 0)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Trying to access pass %d, but material '%s' has no shader.",
                     index, GetName());
        return CoreString();
    }
    const SubShader& subShader = shader->GetRuntimeShader()->GetActiveSubShader();
    if (index < 0 || index >= subShader.GetPassCount())
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Trying to access pass %d, but material '%s' has only %d passes.",
                     index, GetName(), subShader.GetPassCount());
        return CoreString();
    }
    return subShader.GetPass(index)->name;
}

int32_t Material::FindPass(const char* name)
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr ||
        shader->GetRuntimeShader()->GetSubShaderCount() == 0)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Trying to find pass %s, but material '%s' has no shader.",
                     name != nullptr ? name : "", GetName());
        return -1;
    }
    const SubShader& subShader = shader->GetRuntimeShader()->GetActiveSubShader();
    for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
        if (name != nullptr && std::strcmp(subShader.GetPass(i)->name.c_str(), name) == 0)
            return i;
    return -1;
}

ShaderPass* Material::GetPassOfSubShader(int32_t subShaderIndex, int32_t passIndex)
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return nullptr;
    RuntimeShader& runtime = *shader->GetRuntimeShader();
    if (subShaderIndex < 0 || subShaderIndex >= runtime.GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = *runtime.GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return nullptr;
    return subShader.GetPass(passIndex);
}

int32_t Material::SetPass(int32_t passIndex, ShadingContext& context, int32_t subShaderIndex, uint32_t flags)
{
    ShaderPass* pass = GetPassOfSubShader(subShaderIndex, passIndex);
    if (pass == nullptr)
        return -1;
    MaterialSharedData* data = AcquireSharedData();
    // Bit 0 of the flags asks for no caching.
    const int32_t result = ApplyMaterialPass(*data, context, GetShader(), pass, nullptr, (flags & 1u) == 0, nullptr);
    data->Release();
    return result;
}

bool Material::SetPassFromScript(int32_t passIndex, bool allowed)
{
    const int32_t count = GetPassCount();
    if (passIndex < 0 || passIndex >= count)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", passIndex,
                     GetName(), count);
        return false;
    }
    ShadingContext* context = ShadingContext::GetGlobal();
    const int32_t channels = allowed && context != nullptr ? SetPass(passIndex, *context, 0, 0) : -1;
    ImmediateDrawingRecord& record = GetImmediateDrawingRecord();
    record.materialInstanceID = GetInstanceID();
    record.shaderInstanceID = m_Shader.GetInstanceID();
    record.pass = channels != -1 ? passIndex : -1;
    record.channels = channels != -1 ? uint32_t(channels) : 0u;
    return channels != -1;
}

uint32_t Material::ComputeContentHash() const
{
    uint32_t crc = Crc32Begin();
    const int32_t shaderId = m_Shader.GetInstanceID();
    crc = Crc32Update(crc, &shaderId, 4);
    ShaderKeywordBits keywords;
    if (m_SharedData != nullptr)
        keywords = m_SharedData->keywords;
    crc = Crc32Update(crc, keywords.words, sizeof(keywords.words));
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        const int32_t textureId = entry.second.texture.GetInstanceID();
        crc = Crc32Update(crc, &entry.first, 4);
        crc = Crc32Update(crc, &entry.second.scale, 8);
        crc = Crc32Update(crc, &entry.second.offset, 8);
        crc = Crc32Update(crc, &textureId, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        crc = Crc32Update(crc, &entry.first, 4);
        crc = Crc32Update(crc, &entry.second, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        crc = Crc32Update(crc, &entry.first, 4);
        crc = Crc32Update(crc, &entry.second, 16);
    }
    return Crc32Finish(crc);
}

int32_t Material::GetRenderQueue()
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    return shader != nullptr && shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->renderQueue : 2000;
}

void Material::SetEnableInstancing(bool enabled)
{
    m_EnableInstancingVariants = enabled;
    UnshareData();
    if (enabled)
        m_SharedData->flags |= kMaterialInstancingVariants;
    else
        m_SharedData->flags &= ~kMaterialInstancingVariants;
}

// ---------------------------------------------------------------------------
// Shader

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    OnShaderChanged();
}

void Material::OnShaderChanged()
{
    m_CustomRenderQueue = -1;
    SetTag(ShaderTag::Intern("RenderType"), 0);
    UnshareData();
    ParseKeywordString(m_ShaderKeywords.c_str(), m_SharedData->keywords);
    m_SharedData->flags &= ~kMaterialPropertiesBuilt;
    m_SharedData->ClearCachedPasses();
    BuildProperties();
}

void ClearPropertiesOfAllMaterials()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
    for (Object* material : materials)
        static_cast<Material*>(material)->ClearProperties();
}

void ClearCachedPassesOfAllMaterials()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
    for (Object* material : materials)
        static_cast<Material*>(material)->ClearCachedPasses();
}

void Material::OnShaderUnloaded(Shader* shader)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        material->UnshareData();
        if (material->m_SharedData->shader == shader)
            material->m_SharedData->shader = Shader::GetDefault();
        material->m_SharedData->ClearCachedPasses();
    }
}

// ---------------------------------------------------------------------------
// Creation and copying

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = NewMaterialObject();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = PPtr<Shader>(shader);
    material->UnshareData();
    material->m_SharedData->shader = shader;
    material->BuildProperties();
    return material;
}

Material* Material::CreateFromMaterial(Material& source, uint32_t hideFlags)
{
    Material* material = NewMaterialObject();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->UnshareData();
    material->m_SharedData->shader = source.GetShader();
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFrom(source);
    return material;
}

void Material::CopySettingsFrom(Material& source)
{
    EnsureBuilt();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    UnshareData();
    source.EnsureSharedData();
    m_SharedData->keywords = source.m_SharedData->keywords;
    m_SharedData->tags = source.m_SharedData->tags;
    m_SharedData->disabledPasses = source.m_SharedData->disabledPasses;
    m_SharedData->flags = (m_SharedData->flags & ~kMaterialInstancingVariants) |
                          (source.m_SharedData->flags & kMaterialInstancingVariants);
}

void Material::CopyPropertiesFromMaterial(Material& source)
{
    m_SavedProperties = source.m_SavedProperties;
    UnshareData();
    source.EnsureBuilt();
    m_SharedData->properties.CopyFrom(source.m_SharedData->properties);
    m_SharedData->ClearCachedPasses();
    m_SharedData->flags |= kMaterialPropertiesBuilt;
    CopySettingsFrom(source);
    m_SharedData->flags |= kMaterialStateHashesOutOfDate;
}

Material* Material::GetInstantiatedMaterial(Material* material, Object* owner, bool allowOutsidePlayMode)
{
    if (material == nullptr)
        material = GetDefaultStandardMaterial();
    if (material == nullptr)
        return nullptr;
    const int32_t ownerId = owner != nullptr ? owner->GetInstanceID() : 0;
    if (ownerId != 0 && material->m_Owner == ownerId)
        return material;
    if (!allowOutsidePlayMode && !IsPlayModeActive())
        ORVEX_REPORT(kLogModeError, ownerId,
                     "Instantiating material due to calling renderer.material during edit mode. This will leak "
                     "materials into the scene. You most likely want to use renderer.sharedMaterial instead.");
    material->EnsureBuilt();
    CoreString name(material->GetName(), kMemTempAlloc);
    name += " (Instance)";
    if (Material* copy = material->CreateInstanceCopy())
    {
        copy->SetName(name.c_str());
        copy->m_Owner = ownerId;
        return copy;
    }
    Material* instance = NewMaterialObject();
    if (instance == nullptr)
        return nullptr;
    instance->SetName(name.c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_Owner = ownerId;
    instance->m_SharedData->Release();
    instance->m_SharedData = ORVEX_NEW_ALIGNED(MaterialSharedData, kMemMaterial, 16, *material->m_SharedData);
    instance->m_SharedData->ownerMaterial = instance->GetInstanceID();
    instance->CopySettingsFrom(*material);
    instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

void Material::Lerp(Material& destination, Material& start, Material& end, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    destination.EnsureBuilt();
    start.EnsureBuilt();
    end.EnsureBuilt();
    destination.UnshareData();
    destination.m_SharedData->ClearCachedPasses();
    destination.m_SharedData->properties.Lerp(start.m_SharedData->properties, end.m_SharedData->properties, t);
}
