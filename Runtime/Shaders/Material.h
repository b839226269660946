#pragma once

// The Material asset (persistent id 21): a shader and the values of its
// properties, its keywords, override tags, disabled passes and render queue.
//
// Two sides. The saved side (OrvexPropertySheet) keeps the values by
// property name as the author set them (colours in gamma space) and keeps
// values for names the current shader does not declare, so that they survive
// shader changes and are written back. The runtime side (MaterialSharedData)
// is a reference-counted record holding the sheet built from the shader's
// default sheet overlaid with the saved values, the keyword set, the override
// tags, the disabled passes and the two state hashes. Render jobs take
// references with AcquireSharedData; every writer calls UnshareData first, so
// a record someone else holds is never changed (copy-on-write).
//
// Stored, after the name: "m_Shader", "m_ShaderKeywords", "m_LightmapFlags",
// "m_EnableInstancingVariants" (aligned), "m_CustomRenderQueue",
// "stringTagMap" (tag name to value text), "disabledShaderPasses" and
// "m_SavedProperties" (version 3: three arrays of {name, value} pairs, written
// sorted by the names' text; version 2 and older keys are "FastPropertyName"
// records). A write of a material whose properties were never built first
// completes the saved maps from the shader's defaults. Damaged data (cut
// short, impossible counts) gives an error naming the material and leaves
// empty maps.
//
// A render texture's sampled texture exists only once its surfaces are made
// (often by the camera that draws into it, after the material was built):
// the build notes each render texture it bound, and the next acquisition
// whose texture has another identifier by then builds again, with the
// recorded passes dropped.
//
// Threading: everything on the main thread, reading on the loading thread;
// reference counts are atomic.

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Shader;
class ShaderPass;
class ShadingContext;
class Texture;
struct MaterialPassCache;

// One saved texture property.
struct OrvexTexEnv
{
    Vector2f scale{1.0f, 1.0f};
    Vector2f offset{0.0f, 0.0f};
    PPtr<Texture> texture;

    static const char* GetTypeString() { return "OrvexTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The saved property values, keyed by property name identifier.
class OrvexPropertySheet
{
public:
    typedef std::map<int32_t, OrvexTexEnv> TexEnvMap;
    typedef std::map<int32_t, float> FloatMap;
    typedef std::map<int32_t, ColorRGBAf> ColorMap;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    // Saved entries for the sheet's properties that the maps lack (in the
    // gamma space of the file); true when anything was added.
    bool AddMissingFromSheet(const ShaderPropertySheet& sheet);
    // The saved values of the names the sheet has, into the sheet.
    void ApplyToSheet(ShaderPropertySheet& sheet) const;
    // Every entry of `other` whose name this one lacks.
    void AddMissingFrom(const OrvexPropertySheet& other);
    void Clear();

    static const char* GetTypeString() { return "OrvexPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum MaterialSharedDataFlags : uint32_t
{
    kMaterialPropertiesBuilt = 1u << 0,
    kMaterialInstancingVariants = 1u << 1,
    kMaterialStateHashesOutOfDate = 1u << 2,
};

// The runtime side of a material; count 1 at creation.
class MaterialSharedData
{
public:
    MaterialSharedData();
    // The copy-on-write copy: everything but the pass caches.
    explicit MaterialSharedData(const MaterialSharedData& other);
    MaterialSharedData& operator=(const MaterialSharedData&) = delete;
    ~MaterialSharedData();

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the record.
    void Release() const;
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    bool IsBuilt() const { return (flags & kMaterialPropertiesBuilt) != 0; }
    bool HashesOutOfDate() const { return (flags & kMaterialStateHashesOutOfDate) != 0; }

    // Releases every cache entry's recorded object and empties both lists.
    void ClearCachedPasses();

    Shader* shader = nullptr;
    ShaderPropertySheet properties{kMemMaterial};
    ShaderKeywordBits keywords;
    uint32_t variantStateHash = 0;
    uint32_t renderStateHash = 0;
    uint32_t flags = 0;
    int32_t ownerMaterial = 0;
    dynamic_array<int32_t> disabledPasses{kMemMaterial};
    // Sorted by tag identifier.
    std::vector<std::pair<int32_t, int32_t>> tags;
    dynamic_array<const ShaderPass*> cachedPasses{kMemDynamicArray};
    dynamic_array<MaterialPassCache*> passCaches{kMemDynamicArray};

private:
    mutable std::atomic<int32_t> m_RefCount{1};
};

class Material : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Material(MemoryLabel label, ObjectCreationMode mode);
    ~Material() override;

    ORVEX_DECLARE_CLASS(Material, NamedObject)

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override;

    // Shared data.
    void UnshareData();
    void BuildProperties();
    void UpdateStateHashes();
    // One more reference for the caller, built and with current hashes.
    MaterialSharedData* AcquireSharedData();
    // The same only when already built and current; otherwise null.
    MaterialSharedData* TryAcquireSharedData() const;
    // The material's own record (may be null before the first awake); no
    // reference is taken.
    const MaterialSharedData* PeekSharedData() const { return m_SharedData; }
    const ShaderPropertySheet& GetProperties();
    void ClearCachedPasses();
    // The sheet freed, caches dropped, built flag cleared (shutdown).
    void ClearProperties();

    OrvexPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const OrvexPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }

    // Values (names are property name identifiers).
    void SetFloat(int32_t name, float value);
    void SetInt(int32_t name, int32_t value) { SetFloat(name, static_cast<float>(value)); }
    void SetColor(int32_t name, const Vector4f& value);
    // Runtime sheet only.
    void SetVector(int32_t name, const Vector4f& value);
    void SetColorComponent(int32_t name, int32_t component, float value);
    void SetMatrix(int32_t name, const Matrix4x4f& value);
    void SetBuffer(int32_t name, ComputeBufferID buffer);
    void SetFloatArray(int32_t name, const float* values, int32_t count);
    void SetVectorArray(int32_t name, const Vector4f* values, int32_t count);
    void SetMatrixArray(int32_t name, const Matrix4x4f* values, int32_t count);
    void SetTexture(int32_t name, Texture* texture);
    void SetTextureOffsetScale(int32_t name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(int32_t name, int32_t component, float value);
    float GetFloat(int32_t name);
    int32_t GetInt(int32_t name) { return static_cast<int32_t>(GetFloat(name)); }
    Vector4f GetColor(int32_t name);
    Vector4f GetVector(int32_t name) { return GetColor(name); }
    Matrix4x4f GetMatrix(int32_t name);
    Texture* GetTexture(int32_t name);
    // (scale x, scale y, offset x, offset y).
    Vector4f GetTextureScaleAndOffset(int32_t name);
    bool HasProperty(int32_t name);

    // Keywords.
    void EnableKeyword(const char* keyword);
    void DisableKeyword(const char* keyword);
    bool IsKeywordEnabled(const char* keyword);
    std::vector<CoreString> GetShaderKeywords() const;
    void SetShaderKeywords(const std::vector<CoreString>& keywords);
    void SetKeywordBits(const ShaderKeywordBits& bits);
    const CoreString& GetShaderKeywordString() const { return m_ShaderKeywords; }

    // Tags and passes.
    void SetOverrideTag(const char* tag, const char* value);
    void SetTag(int32_t tag, int32_t value);
    CoreString GetTag(const char* tag, bool activeSubShaderOnly, const char* defaultValue);
    int32_t GetTagById(int32_t tag, bool activeSubShaderOnly);
    void SetShaderPassEnabled(const char* passName, bool enabled);
    bool GetShaderPassEnabled(const char* passName) const;
    int32_t GetPassCount();
    CoreString GetPassName(int32_t index);
    int32_t FindPass(const char* name);
    // The result of the cached pass application: the vertex channel mask, or
    // -1 (nothing applied).
    int32_t SetPass(int32_t passIndex, ShadingContext& context, int32_t subShaderIndex, uint32_t flags);
    // A script's pass setting: a pass outside the first sub-shader's passes
    // logs "Trying to access pass %d, but material '%s' subshader (0) has
    // only %d valid passes." and answers false; otherwise the pass is set up
    // with the global context and recorded (this material, the pass, or -1
    // when the set-up failed) for immediate mesh drawing
    // (ImmediateDrawingRecord.h). True when the set-up succeeded. A pass the
    // caller refuses (`allowed` false) is recorded as failed, nothing set up.
    bool SetPassFromScript(int32_t passIndex, bool allowed = true);
    uint32_t ComputeContentHash() const;

    // Render queue and flags.
    int32_t GetRenderQueue();
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    uint32_t GetGlobalIlluminationFlags() const { return m_LightmapFlags; }
    void SetGlobalIlluminationFlags(uint32_t flags) { m_LightmapFlags = flags; }
    bool GetEnableInstancing() const { return m_EnableInstancingVariants; }
    void SetEnableInstancing(bool enabled);

    // Shader: the error shader when none is set or it cannot be resolved.
    Shader* GetShader() const;
    void SetShader(Shader* shader);
    static void OnShaderUnloaded(Shader* shader);

    int32_t GetOwner() const { return m_Owner; }

    // Creation and copying.
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateFromMaterial(Material& source, uint32_t hideFlags);
    // The owner's own copy of `material` (null: the default standard
    // material), named "<name> (Instance)".
    static Material* GetInstantiatedMaterial(Material* material, Object* owner, bool allowOutsidePlayMode);
    // A subclass's own instance copy (GetInstantiatedMaterial names it and
    // records its owner); null: the plain copy.
    virtual Material* CreateInstanceCopy() { return nullptr; }
    void CopySettingsFrom(Material& source);
    void CopyPropertiesFromMaterial(Material& source);
    // t clamped to 0..1; saved values unchanged.
    static void Lerp(Material& destination, Material& start, Material& end, float t);

private:
    void EnsureSharedData();
    void EnsureBuilt();
    void OnShaderChanged();
    void OnPropertyChanged(int32_t name);
    void UpdateKeywordString();
    // Steps 2 to 4 of every value setter: built, unshared, caches dropped.
    ShaderPropertySheet& PrepareRuntimeChange();
    // Whether a render texture the build bound is sampled under another
    // identifier now.
    bool RenderTextureBindingsChanged() const;
    ShaderPass* GetPassOfSubShader(int32_t subShaderIndex, int32_t passIndex);

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_Owner = 0;
    OrvexPropertySheet m_SavedProperties;
    CoreString m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    uint32_t m_LightmapFlags = 4;
    MaterialSharedData* m_SharedData = nullptr;
    // The render textures of the last build and the identifiers bound then.
    struct RenderTextureBinding
    {
        int32_t texture;
        int32_t bound;
    };
    std::vector<RenderTextureBinding> m_RenderTextureBindings;
};

// The built-in materials, made once (hide flags 61) and forgotten by the
// class cleanup: the shader-less fallback (made when graphics start), and
// the materials of "Standard" and "Hidden/Internal-StencilWrite" (the error
// shader when there is none).
Material* GetDefaultMaterial();
// Material::ClearProperties on every loaded material (shutdown: the sheets
// and recorded passes go before the device and the shaders).
void ClearPropertiesOfAllMaterials();
// Material::ClearCachedPasses on every loaded material.
void ClearCachedPassesOfAllMaterials();
Material* GetDefaultStandardMaterial();
Material* GetStencilWriteMaterial();
