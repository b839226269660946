#pragma once

// The runtime form of a shader: a RuntimeShader holds its SubShaders in the
// order of the parsed form (then copies of the fallback's), each SubShader
// holds reference-counted ShaderPasses, and each pass up to six per-stage
// ShaderPrograms (ShaderProgram.h) indexed by stage: 0 unused, 1 vertex,
// 2 fragment, 3 geometry, 4 hull, 5 domain.
//
// A pass keeps its render state as SerializedShaderFloatValues (a constant,
// or a property read when device states are built) and a cache of device
// state objects per state key: the key-0 entry comes with the build, a
// material adds the entry of its key when its values change (PrepareStates).
// Passes whose state reads a property the shader does not declare as a float
// build their states at every application instead.
//
// Derived information (light modes, render paths, queues, the active
// sub-shader by level of detail and render pipeline) is recomputed from the
// tags by UpdateActiveSubShader; validation removes passes the device cannot
// draw, with every pass of the same light mode and render path, and
// sub-shaders left without passes.
//
// Ownership: the Shader asset owns its RuntimeShader; a runtime shader owns
// its sub-shaders (both lists) and one reference of its default property
// sheet; a sub-shader holds one reference of each of its passes (a fallback
// copy or a resolved use pass shares them); a pass holds one reference of
// each of its programs. Device state objects belong to the device's caches.
//
// Threading: built, validated and given derived information on the main
// thread before drawing sees it; the pass reference count is a plain integer
// changed only there (checked in debug builds). The device-state cache is
// appended on the main thread while other threads may read it: entries go
// into spare room and are published by the count, a full array is replaced
// by a larger copy published atomically, and replaced arrays are kept until
// the pass dies, so a reader never sees freed memory.
//
// Where the pieces live (runtime shaders): Runtime/Shaders/RuntimeShader.h
// (sub-shaders, counted passes, device-state cache, derived information,
// validation), ShaderProgram.h (keyword variants, selection, lazy GPU
// programs), ShaderProgramCreation.h (variants and layouts from serialized
// records), ShaderValues.h (value lookup, render-state descriptions),
// ShaderBuild.h (the runtime form built from the parsed form: passes, use
// passes, fallback, dependencies, default values), PassApplication.cpp
// (`ShaderPass::ApplyPass`), GrabPass.h (grab passes per camera; the camera
// through ShaderCameraHooks.h).

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

class GfxDevice;
class GrabPassTextureMap;
class Shader;
class ShaderPropertySheet;
class ShadingContext;
struct PassDeviceStates;
struct SerializedShader;
struct SerializedTagMap;

enum ShaderPassFlags : uint32_t
{
    kPassFlagSoftVegetation = 1,
    kPassFlagOnlyDirectional = 2,
};

// The global maximum LOD (2147483647 until set) and render pipeline text
// (empty until set).
int32_t GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int32_t lod);
const CoreString& GetGlobalRenderPipeline();
void SetGlobalRenderPipeline(const char* pipeline);

// Blend, depth, raster and stencil states of an entry; the stencil
// reference is `stencilRef` (its property's float, truncated), set with the
// stencil state only when the context's pass stencil is on.
void ApplyPassDeviceStates(GfxDevice& device, const PassDeviceStates& entry, const ShadingContext& context,
                           const ShaderPropertySheet* material, const SerializedShaderFloatValue& stencilRef);

// Binds the six sub-programs' GPU programs and uploads their parameter
// values, each looked up in the material's sheet, then the global one.
void SetShaderSubPrograms(GfxDevice& device, ShaderSubProgram* const* selected, const ShaderPropertySheet* material,
                          const ShaderPropertySheet* global);

// What the last normal pass applied on the calling thread bound: its six
// programs' parameter layouts (null where a stage has none) and its shader's
// default values (null when unknown). Instanced draws read the pass's
// per-instance arrays from it. Valid while the pass's programs live.
struct AppliedPassRecord
{
    const GpuProgramParamLayout* layouts[kShaderProgramStageCount] = {};
    const ShaderPropertySheet* defaults = nullptr;
};
const AppliedPassRecord& GetLastAppliedPass();
void ClearLastAppliedPass();

// While one lives, the passes applied on the calling thread go into a device
// recording that is replayed later (the material pass cache): their values
// are prepared with patches, so that what changes between replays (the
// global sheet, the device's built-in lights and matrices) is fetched again
// by each replay.
class PassRecordingScope
{
public:
    PassRecordingScope();
    ~PassRecordingScope();
    PassRecordingScope(const PassRecordingScope&) = delete;
    PassRecordingScope& operator=(const PassRecordingScope&) = delete;
};

// Interns every tag of a parsed tag map into `out`.
void InternShaderTags(const SerializedTagMap& tags, ShaderTagMap& out);

// The queue of a queue text ("Transparent", "Geometry-10" ...), or false with
// `queue` untouched.
bool ParseRenderQueue(const char* text, int32_t& queue);

struct PassDeviceStates
{
    uint32_t key = 0;
    DeviceBlendState* blend = nullptr;
    DeviceDepthState* depth = nullptr;
    DeviceRasterState* raster = nullptr;
    DeviceStencilState* stencil = nullptr;
};

// Compare, pass, fail and depth-fail of one stencil face.
struct ShaderStencilOpValues
{
    SerializedShaderFloatValue comp{8.0f};
    SerializedShaderFloatValue pass;
    SerializedShaderFloatValue fail;
    SerializedShaderFloatValue zFail;
};

enum ShaderBlendValue : int32_t
{
    kBlendValueSrc = 0,
    kBlendValueDst,
    kBlendValueSrcAlpha,
    kBlendValueDstAlpha,
    kBlendValueOp,
    kBlendValueOpAlpha,
    kBlendValueWriteMask,
    kBlendValueCount
};

// The pass's render-state values as the device-state builders read them.
struct ShaderPassStateValues
{
    SerializedShaderFloatValue blend[8][kBlendValueCount];
    SerializedShaderFloatValue alphaToMask;
    bool separateTargetBlending = false;
    SerializedShaderFloatValue depthWrite;
    SerializedShaderFloatValue depthTest;
    SerializedShaderFloatValue cull;
    SerializedShaderFloatValue offsetUnits;
    SerializedShaderFloatValue offsetFactor;
    SerializedShaderFloatValue stencilReadMask{255.0f};
    SerializedShaderFloatValue stencilWriteMask{255.0f};
    ShaderStencilOpValues stencilBoth;
    ShaderStencilOpValues stencilFront;
    ShaderStencilOpValues stencilBack;

    // Takes the serialized pass state over (the used blend targets only).
    void SetFrom(const SerializedShaderState& state);
};

class ShaderPass
{
public:
    explicit ShaderPass(int32_t type);
    // Through Release only.
    ~ShaderPass();
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    void AddRef();
    // The last release destroys the pass.
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    // Programs.
    ShaderProgram* GetProgram(int32_t stage) const { return m_Programs[stage]; }
    // Stores P with a reference of its own, or marks the pass unsupported
    // when P never received or has no variant.
    void SetProgram(int32_t stage, ShaderProgram* program);
    void MergeUnsupportedVariants(ShaderProgram* program);
    bool HasUnsupportedVariants();
    void RemoveUnsupportedVariants();
    ShaderPassPropertyNames& GetProgramPropertyNames() { return m_ProgramPropertyNames; }
    const dynamic_array<ShaderKeywordBits>& GetUnsupportedVariants() const { return m_UnsupportedVariants; }

    // Device states.
    PassDeviceStates CreateDeviceStates(GfxDevice& device, const ShaderPropertySheet* material,
                                        const ShaderPropertySheet* global) const;
    bool PrepareStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    // The entry of `key`, else the first (key-0) entry; null before any.
    const PassDeviceStates* FindDeviceStates(uint32_t key) const;
    uint32_t GetDeviceStateCount() const;
    uint32_t ComputeVariantParamsHash(const ShaderKeywordBits& keywords, const ShaderPropertySheet* material,
                                      const ShaderPropertySheet* global);

    // Application (PassApplication.cpp): readies the current device to draw
    // with the pass and answers the chosen vertex variant's channel mask, or
    // -1 (grab and use passes, no vertex variant). `grabTextures` are the
    // prepared grabs of a recording context, or null; `selected` (may be
    // null) receives the six chosen sub-programs.
    int32_t ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, ShadingContext& context, Shader* shader,
                      GrabPassTextureMap* grabTextures, ShaderSubProgram** selected);
    int32_t ApplyNormalPass(uint32_t stateKey, const ShaderPropertySheet* material, ShadingContext& context,
                            Shader* shader, ShaderSubProgram** selected);
    // One variant per stage for the context's keywords; variants the device
    // cannot use are excluded and the choice repeated (at most ten times),
    // else the error shader's first pass supplies the programs and the shader
    // is queued for the per-frame processing.
    void SelectSubPrograms(Shader* shader, ShaderSubProgram** selected, const ShadingContext& context);

    // Information and validation.
    void ComputeFlags();
    bool IsRenderStateSupported() const;
    bool IsSupported(const char* shaderName) const;
    void CollectStateProperties(const ShaderPropertySheet* defaults, dynamic_array<int32_t>& shaderNames);

    ShaderPassStateValues state;
    SerializedShaderFloatValue stencilRef;
    bool unsupported = false;
    dynamic_array<int32_t> statePropertyNames{kMemShader};
    bool evaluateStatePerApply = false;
    int32_t lightMode = kLightModeAlways;
    int32_t gpuProgramID = -1;
    CoreString name{kMemShader};
    int32_t type;
    uint32_t passFlags = 0;
    ShaderTagMap tags;
    int32_t grabTextureName = -1;
    bool hasInstancingVariant = false;

private:
    struct StateBlock
    {
        uint32_t capacity;
        std::atomic<uint32_t> count;
        PassDeviceStates entries[1];
    };
    void AppendDeviceStates(const PassDeviceStates& entry);
    void CheckOwnerThread() const;

    std::atomic<StateBlock*> m_States{nullptr};
    dynamic_array<StateBlock*> m_RetiredStates{kMemShader};
    ShaderProgram* m_Programs[kShaderProgramStageCount] = {};
    dynamic_array<ShaderKeywordBits> m_UnsupportedVariants{kMemShader};
    ReadWriteSpinLock m_UnsupportedLock;
    int32_t m_RefCount = 1;
    ShaderPassPropertyNames m_ProgramPropertyNames;
};

class SubShader
{
public:
    SubShader() = default;
    // The fallback copy: the same passes (one more reference each), tags, LOD,
    // casts-shadows flag and shadow-caster pass; derived flags start cleared.
    explicit SubShader(const SubShader& source);
    ~SubShader();
    SubShader& operator=(const SubShader&) = delete;

    // Takes over the caller's reference.
    void AddPass(ShaderPass* pass);
    ShaderPass* GetPass(int32_t index) const { return m_Passes[static_cast<uint32_t>(index)]; }
    int32_t GetPassCount() const { return m_PassCount; }

    void ComputeInfo(const char* shaderName, int32_t instanceID);
    int32_t FindPassWithLightMode(int32_t lightMode) const;
    // Appends every pass named `name` exactly, with one more reference each.
    void CollectPassesByName(const char* name, dynamic_array<ShaderPass*>& out) const;
    // False when the whole sub-shader is unsupported.
    bool RemoveUnsupportedPasses(const char* shaderName);

    ShaderTagMap tags;
    int32_t lod = 0;
    uint32_t renderPathMask = 0;
    bool hasForwardAddPass = false;
    bool forwardBaseOnlyDirectional = false;
    bool forwardAddShadows = false;
    bool usesLighting = false;
    bool castsShadows = true;
    int32_t shadowCasterPass = -1;
    int32_t renderQueue = -1;

private:
    void RemovePassAt(uint32_t index);

    dynamic_array<ShaderPass*> m_Passes{kMemShader};
    int32_t m_PassCount = 0;
};

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Takes ownership.
    void AddSubShader(SubShader* subShader);
    SubShader* GetSubShader(int32_t index) const { return m_SubShaders[static_cast<uint32_t>(index)]; }
    int32_t GetSubShaderCount() const { return static_cast<int32_t>(m_SubShaders.size()); }
    SubShader& GetActiveSubShader() const { return *m_SubShaders[static_cast<uint32_t>(activeSubShader)]; }
    uint32_t GetRemovedSubShaderCount() const { return m_RemovedSubShaders.size(); }

    // Takes one reference of the sheet (the old one is released).
    void SetDefaultProperties(ShaderPropertySheet* sheet);
    ShaderPropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }

    // Device states.
    void PrepareStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    uint32_t ComputeStateKey(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;

    // Information (`instanceID` attaches the queue errors).
    void UpdateActiveSubShader(int32_t instanceID);
    void SetMaximumLOD(int32_t instanceID, int32_t lod);
    int32_t GetSubShaderQueue(int32_t index) const;
    int32_t GetTag(int32_t tagName, bool activeOnly) const;

    // The build's last steps (ShaderBuild.h): the fallback's sub-shaders
    // appended as copies sharing their passes; then the named dependencies
    // checked, the sub-shaders without a supported pass destroyed and the
    // state properties collected.
    void ResolveFallback(const SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& dependencies, bool baked,
                         Shader* shader);
    void ResolveDependencies(const SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& dependencies, bool baked,
                             Shader* shader);

    // Validation.
    void RemoveUnsupportedSubShaders();
    void PurgeUnsupportedSubShaders();
    // Every pass's state properties, gathered into the shader's list.
    void CollectStateProperties();
    const CoreString* FindDependency(const char* key) const;

    struct Dependency
    {
        CoreString from{kMemShader};
        CoreString to{kMemShader};
    };

    int32_t subShaderPerRenderPath[6] = {-1, -1, -1, -1, -1, -1};
    int32_t activeSubShader = 0;
    int32_t renderQueue = 2000;
    int32_t maximumLOD = -1;
    bool ignoreProjector = false;
    int32_t disableBatching = 0;
    bool usesLighting = false;
    dynamic_array<int32_t> statePropertyNames{kMemShader};
    CoreString name{kMemShader};
    CoreString customEditorName{kMemShader};
    CoreString fallbackName{kMemShader};
    dynamic_array<Dependency> dependencies{kMemShader};

private:
    dynamic_array<SubShader*> m_SubShaders{kMemShader};
    dynamic_array<SubShader*> m_RemovedSubShaders{kMemShader};
    ShaderPropertySheet* m_DefaultProperties = nullptr;
};
