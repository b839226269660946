// Pass application: ShaderPass::ApplyPass and what it calls (RuntimeShader.h).

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
// Counts the unsupported answers SelectSubPrograms accepts, over all stages and rounds, before it
// falls back to the error shader.
constexpr int32_t kMaxUnsupportedAttempts = 10;
// The OpenGL program type whose fragment program cannot draw alone.
constexpr int32_t kGpuProgramTypeGLFragmentOnly = 6;

// Values looked up in the material's sheet, then the global one; built-in
// vector and matrix names (the lights, the ambient, the camera's values the
// render loops write) read the device's own built-in values, as recorded
// values patched at replay do.
class SheetPair : public ShaderPropertySource
{
public:
    // `lastSource` false: another source follows (the global sheet of a
    // recording), so a texture found nowhere usable here is left to it.
    SheetPair(const ShaderPropertySheet* material, const ShaderPropertySheet* global, bool lastSource = true)
        : m_First(material != nullptr ? material : global), m_Second(material != nullptr ? global : nullptr),
          m_LastSource(lastSource)
    {
        // One sheet passed as both is kept once; otherwise GetPropertyCount would count its
        // properties twice.
        if (m_Second == m_First)
            m_Second = nullptr;
    }
    // Built-in vectors and matrices are settled first and never reach the sheets, so a material
    // value of the same name has no effect. Textures take their own path because a sheet can hold
    // an entry without a usable texture. For the other kinds the material's value wins over the
    // global one.
    bool FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const override
    {
        if ((kind == kShaderPropertyVector && IsVectorBuiltinPropertyId(name)) ||
            (kind == kShaderPropertyMatrix && IsMatrixBuiltinPropertyId(name)))
        {
            const ShaderValueRef builtin = FindBuiltinShaderValue(name);
            if (builtin.source != kShaderValueBuiltin || builtin.value == nullptr || builtin.count <= 0)
                return false;
            out.data = static_cast<const uint8_t*>(builtin.value);
            out.count = builtin.count;
            return true;
        }
        if (kind == kShaderPropertyTexture)
            return FindTexture(name, out);
        return (m_First != nullptr && m_First->FindProperty(name, kind, out)) ||
               (m_Second != nullptr && m_Second->FindProperty(name, kind, out));
    }
    int32_t GetPropertyCount(ShaderPropertyKind kind) const override
    {
        // A name held by both sheets counts twice, which matches the index ranges GetPropertyName
        // uses.
        return (m_First != nullptr ? m_First->GetPropertyCount(kind) : 0) +
               (m_Second != nullptr ? m_Second->GetPropertyCount(kind) : 0);
    }
    int32_t GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const override
    {
        const int32_t first = m_First != nullptr ? m_First->GetPropertyCount(kind) : 0;
        if (index < first)
            return m_First->GetPropertyName(kind, index, arrayLength);
        // Indices continue from the first sheet into the second: with 3 names in the first, index
        // 4 is the second's index 1. The index must be below GetPropertyCount, or m_Second may be
        // null here.
        return m_Second->GetPropertyName(kind, index - first, arrayLength);
    }

private:
    // A texture property with no texture of its own (a material that never
    // set the shader's declared "_MainTex") binds the built-in its declared
    // default names ("white", "bump" ...) when the device has one, else the
    // next sheet is asked; one found nowhere usable binds the default texture
    // of its declared dimension, so a program never samples a texture left
    // from an earlier draw or none at all.
    bool FindTexture(int32_t name, ShaderPropertyValue& out) const
    {
        // Keeps the first entry found without a texture; its declared dimension picks the final
        // fallback, so the material's declaration goes before the global one.
        const ShaderTextureValue* declared = nullptr;
        for (const ShaderPropertySheet* sheet : {m_First, m_Second})
        {
            ShaderPropertyValue value;
            if (sheet == nullptr || !sheet->FindProperty(name, kShaderPropertyTexture, value) || value.count <= 0)
                continue;
            const ShaderTextureValue* texture = reinterpret_cast<const ShaderTextureValue*>(value.data);
            if (texture->textureId != 0)
            {
                out = value;
                return true;
            }
            if (declared == nullptr)
                declared = texture;
            if (!IsTextureBuiltinPropertyId(texture->defaultName))
                continue;
            const void* slot =
                FindBuiltinTextureSlot(texture->expectedDimension, BuiltinPropertyIndex(texture->defaultName));
            if (slot == nullptr)
                continue;
            const BuiltinTextureValue& builtin = *static_cast<const BuiltinTextureValue*>(slot);
            // Copies the sheet's whole value and replaces just the texture and its dimension, so
            // the other fields stay as the sheet declared them.
            m_Resolved = *texture;
            m_Resolved.textureId = TextureID(builtin.textureId);
            m_Resolved.dimension = builtin.dimension;
            out.data = reinterpret_cast<const uint8_t*>(&m_Resolved);
            out.count = 1;
            return true;
        }
        // A name declared in neither sheet fails here, even for the last source, since there is no
        // dimension to choose a default by.
        if (declared == nullptr || !m_LastSource)
            return false;
        m_Resolved = *declared;
        const ShaderTextureValue& fallback = GetDefaultTexEnv(declared->expectedDimension);
        m_Resolved.textureId = fallback.textureId;
        m_Resolved.dimension = fallback.dimension;
        out.data = reinterpret_cast<const uint8_t*>(&m_Resolved);
        out.count = 1;
        return true;
    }

    // Null only when both sheets are null; a null material moves the global sheet into first
    // place.
    const ShaderPropertySheet* m_First;
    const ShaderPropertySheet* m_Second;
    bool m_LastSource;
    // The texture value FindTexture answers with, read by the caller at once.
    mutable ShaderTextureValue m_Resolved;
};

const ShaderPropertySheet* GlobalSheet(const ShadingContext& context)
{
    return &context.values;
}

// The error shader's first pass of its active sub-shader supplies every
// stage it has.
void UseErrorShaderPrograms(ShaderSubProgram** selected)
{
    // Cleared before anything can return, so a missing error shader leaves all stages null rather
    // than the failed choice.
    for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
        selected[stage] = nullptr;
    Shader* error = Shader::GetDefault();
    const RuntimeShader* runtimeShader = error != nullptr ? error->GetRuntimeShader() : nullptr;
    if (runtimeShader == nullptr || runtimeShader->GetSubShaderCount() == 0)
        return;
    const SubShader& subShader = runtimeShader->GetActiveSubShader();
    if (subShader.GetPassCount() == 0)
        return;
    const ShaderPass& pass = *subShader.GetPass(0);
    for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
    {
        ShaderProgram* program = pass.GetProgram(stage);
        if (program == nullptr || program->GetVariantCount() == 0)
            continue;
        // Takes variant 0 without looking at keywords; a stage without variants stays null.
        ShaderSubProgram* first = program->GetVariant(0);
        // The GPU program has to exist before SetShaderSubPrograms asks the sub-program for it.
        first->EnsureGpuProgram();
        selected[stage] = first;
    }
}
} // namespace

namespace
{
// Written by SetShaderSubPrograms and ApplyNormalPass on the applying thread. The layouts and
// defaults in it are borrowed pointers, with no reference taken on their owners.
thread_local AppliedPassRecord t_LastAppliedPass;
// A count rather than a flag, so an inner scope that ends does not switch off an outer one.
thread_local int32_t t_RecordingScopes = 0;
} // namespace

// The reference is to the calling thread's own record, and a later apply on that thread changes
// what it shows.
const AppliedPassRecord& GetLastAppliedPass()
{
    return t_LastAppliedPass;
}

void ClearLastAppliedPass()
{
    t_LastAppliedPass = AppliedPassRecord();
}

PassRecordingScope::PassRecordingScope()
{
    ++t_RecordingScopes;
}

PassRecordingScope::~PassRecordingScope()
{
    --t_RecordingScopes;
}

// Binds the chosen programs and then sends their parameters in one pack. Stages without a
// sub-program stay null in both arrays and add nothing to the pack. The values come from the
// material first and the global sheet second, either resolved at once or, during a recording,
// split into stored values and patches.
void SetShaderSubPrograms(GfxDevice& device, ShaderSubProgram* const* selected, const ShaderPropertySheet* material,
                          const ShaderPropertySheet* global)
{
    GpuProgram* programs[kShaderProgramStageCount] = {};
    const GpuProgramParamLayout* layouts[kShaderProgramStageCount] = {};
    ShaderParameterPack pack(kMemTempAlloc);
    const SheetPair values(material, global);
    // A recording looks the global sheet up as a source of its own, whose
    // values (like the built-ins) each replay fetches again.
    const bool recording = t_RecordingScopes > 0 && global != nullptr && global != material;
    // Holds the material alone. A null material leaves both of its sheets null, so it answers just
    // the built-in vectors and matrices.
    const SheetPair materialValues(material, nullptr, false);
    for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
    {
        if (selected[stage] == nullptr)
            continue;
        programs[stage] = selected[stage]->GetGpuProgram();
        const GpuProgramParamLayout& layout = selected[stage]->GetParamLayout();
        layouts[stage] = &layout;
        ShaderParameterPack::Stage& entry = pack.BeginStage(stage);
        // The layout's size estimate: one allocation in the common case.
        if (layout.valuesBufferSize > 0)
            entry.values.reserve(static_cast<uint32_t>(layout.valuesBufferSize));
        if (recording)
        {
            bool needsPatching = false;
            layout.PrepareValuesRecording(&materialValues, global, entry.values, entry.patches, needsPatching);
        }
        else
            layout.PrepareValues(values, entry.values);
    }
    device.SetShadersMainThread(programs, layouts);
    device.ApplyShaderParameters(&pack);
    for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
        t_LastAppliedPass.layouts[stage] = layouts[stage];
    // ApplyNormalPass stores the shader's defaults after this call; stored earlier, they would be
    // wiped here.
    t_LastAppliedPass.defaults = nullptr;
}

// Sets the prebuilt blend, depth and raster states, then the stencil with a reference worked out
// on each call. The reference is no part of the state objects, so a material can change it without
// new states being built.
void ApplyPassDeviceStates(GfxDevice& device, const PassDeviceStates& entry, const ShadingContext& context,
                           const ShaderPropertySheet* material, const SerializedShaderFloatValue& stencilRef)
{
    device.SetBlendState(entry.blend);
    device.SetDepthState(entry.depth);
    device.SetRasterState(entry.raster);
    const float value = stencilRef.name.IsValid()
                            ? FindShaderFloat(material, GlobalSheet(context), stencilRef.name.index).AsFloat()
                            : stencilRef.val;
    // Truncation toward zero, with the float clamped into int32 first.
    const float clamped = value != value           ? 0.0f
                          : value < -2147483648.0f ? -2147483648.0f
                          : value > 2147483520.0f  ? 2147483520.0f
                                                   : value;
    // 2147483520 is the largest float below 2^31, so the cast cannot overflow. 2.9 gives 2, -2.9
    // gives -2, and NaN, the one value unequal to itself, has already become 0.
    const int32_t reference = static_cast<int32_t>(clamped);
    // With passStencil off, the pass's stencil state is not set and the device receives the
    // reference alone.
    if (context.passStencil)
        device.SetStencilState(entry.stencil, reference);
    else
        device.SetPassStencilRef(reference);
}

// Asks each stage's program for the variant matching the context's keywords and repeats the whole
// choice when a variant proves unsupported. Failing variants are excluded first, then removed from
// the programs, after which the choice is made again among the rest. If that cannot succeed, the
// error shader's programs fill `selected` and the shader is marked for later treatment.
void ShaderPass::SelectSubPrograms(Shader* shader, ShaderSubProgram** selected, const ShadingContext& context)
{
    const ShaderKeywordBits& request = context.keywords;
    ShaderKeywordBits unsupportedKeywords;
    bool failed = false;
    bool hadUnsupported = false;
    int32_t attempts = 0;
    for (;;)
    {
        for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
        {
            ShaderProgram* program = m_Programs[stage];
            if (program == nullptr)
            {
                selected[stage] = nullptr;
                continue;
            }
            int32_t status = kShaderVariantNormal;
            selected[stage] = program->GetSubProgramForKeywords(request, &unsupportedKeywords, status);
            if (status != kShaderVariantUnsupported)
                continue;
            hadUnsupported = true;
            // Both sets are marked in all programs, not just the failing one, so the repeated
            // choice excludes them in all stages together.
            for (ShaderProgram* other : m_Programs)
                if (other != nullptr)
                {
                    other->MarkKeywordsUnsupported(request);
                    other->MarkKeywordsUnsupported(unsupportedKeywords);
                }
            // Stages chosen before the failure go too, as they were picked to run with a variant
            // that cannot be used.
            for (int32_t j = 0; j < kShaderProgramStageCount; ++j)
                selected[j] = nullptr;
            ++attempts;
            // The loop's own increment turns -1 into stage 0. On the tenth failure the loop runs
            // on to its end instead, and whatever it still selects is replaced by the error
            // shader.
            if (attempts < kMaxUnsupportedAttempts)
                stage = -1; // the whole choice again
            else
                failed = true;
        }
        // The usual exit: with all variants supported, neither the merge nor its lock is reached.
        if (!hadUnsupported)
            break;
        for (ShaderProgram* program : m_Programs)
            if (program != nullptr)
                MergeUnsupportedVariants(program);
        // hadUnsupported stays true in later rounds, so it is this flag that ends the loop: once
        // no program holds an unsupported variant, nothing is removed and the current choice
        // stands.
        bool removed = false;
        if (HasUnsupportedVariants())
        {
            if (context.graphicsJobs)
                ORVEX_REPORT(kLogModeWarning, shader != nullptr ? shader->GetInstanceID() : 0,
                             "ShaderProgram is unsupported, but because jobified rendering is enabled the "
                             "ShaderProgram can not be removed.");
            else
            {
                RemoveUnsupportedVariants();
                removed = true;
            }
        }
        // RemoveUnsupportedVariants sets this member when a program has lost its last variant,
        // which leaves the pass nothing to draw with.
        if (unsupported)
            failed = true;
        if (!removed || failed)
            break;
        if (attempts >= kMaxUnsupportedAttempts)
        {
            failed = true;
            break;
        }
        // The variants are gone: choose again among those left.
    }
    bool useErrorShader = failed;
    // Stages 1 and 2 are vertex and fragment. A missing vertex stage is accepted unless the
    // fragment program is of the type that cannot draw alone.
    if (!useErrorShader && selected[1] == nullptr && selected[2] != nullptr)
    {
        const GpuProgram* fragment = selected[2]->GetGpuProgram();
        useErrorShader = fragment != nullptr && selected[2]->GetGpuProgramType() == kGpuProgramTypeGLFragmentOnly;
    }
    if (!useErrorShader)
        return;
    UseErrorShaderPrograms(selected);
    // The marks only note the shader; the current apply already goes on with the error shader's
    // programs.
    if (hadUnsupported)
        Shader::MarkForPurge(shader);
    else
        Shader::MarkForReplacement(shader);
}

int32_t ShaderPass::ApplyNormalPass(uint32_t stateKey, const ShaderPropertySheet* material, ShadingContext& context,
                                    Shader* shader, ShaderSubProgram** out)
{
    GfxDevice& device = GetGfxDevice();
    int32_t result = -1;
    ShaderSubProgram* selected[kShaderProgramStageCount] = {};
    SelectSubPrograms(shader, selected, context);
    // Copied after the selection is final, so the caller sees the error shader's sub-programs if
    // those were substituted.
    if (out != nullptr)
        for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
            out[stage] = selected[stage];
    const ShaderPropertySheet* global = GlobalSheet(context);
    SetShaderSubPrograms(device, selected, material, global);
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Must follow SetShaderSubPrograms, which resets this field to null.
    t_LastAppliedPass.defaults = runtime != nullptr ? runtime->GetDefaultProperties() : nullptr;
    if (selected[1] != nullptr)
        result = static_cast<int32_t>(selected[1]->GetChannelMask());
    // CollectStateProperties sets this when a state reads a property the shader's defaults do not
    // hold. Such states are created from the current values for this apply and are not added to
    // the pass's entries.
    if (evaluateStatePerApply)
    {
        const PassDeviceStates fresh = CreateDeviceStates(device, material, global);
        ApplyPassDeviceStates(device, fresh, context, material, stencilRef);
    }
    else if (const PassDeviceStates* entry = FindDeviceStates(stateKey))
        ApplyPassDeviceStates(device, *entry, context, material, stencilRef);
    else
    {
        // Built without a device: the states for the global values now.
        const PassDeviceStates fresh = CreateDeviceStates(device, material, global);
        ApplyPassDeviceStates(device, fresh, context, material, stencilRef);
    }
    return result;
}

// Dispatches on the pass type. A normal pass binds programs, parameters and states; a grab pass
// just captures its texture, from the prepared map if one is given and immediately otherwise.
// Passes that are not normal bind no programs, so they null the caller's array and answer -1.
int32_t ShaderPass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, ShadingContext& context,
                              Shader* shader, GrabPassTextureMap* grabTextures, ShaderSubProgram** selected)
{
    GetGfxDevice().AddBatchingStats();
    if (type == kPassTypeNormal)
        return ApplyNormalPass(stateKey, material, context, shader, selected);
    if (type == kPassTypeGrab)
    {
        if (grabTextures != nullptr)
            GrabPass::ApplyPrepared(grabTextureName, context, *grabTextures);
        else
            GrabPass::ApplyImmediate(grabTextureName, context);
    }
    // The caller's array may hold an earlier pass's sub-programs, so it is cleared even though
    // nothing was chosen.
    if (selected != nullptr)
        for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
            selected[stage] = nullptr;
    return -1;
}
