/*
 * Turns parsed shaders into the objects that rendering uses, driven by
 * Shader::SetDefaultShaderOnError, which handles successful builds as well as failed ones. It
 * passes the parsed form through CreateRuntimeShader to BuildFromSerialized, where default values
 * come first, then the shader's own sub-shaders, then the fallback's, and last the dependency
 * check and the purge of unsupported sub-shaders. A null result moves up as a decision: a null
 * pass is skipped, a null sub-shader is left out, and a null runtime shader selects the default
 * one. The dependency list is shared by every lookup of one build.
 */
#include "Runtime/Shaders/ShaderBuild.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ImmediateDrawingRecord.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgramCreation.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
// Compares interned tag ids, so `wantedTag` must come from ShaderTag. A missing tag matches
// nothing, not even a default.
bool TagValueIs(const SerializedTagMap& tags, const char* name, int32_t wantedTag)
{
    const CoreString* value = tags.Find(name);
    return value != nullptr && ShaderTag::Intern(value->c_str()) == wantedTag;
}

// True only for a literal 1: a value with a valid name is driven by a property, and its `val` does
// not decide what is drawn.
bool IsUnboundOne(const SerializedShaderFloatValue& value)
{
    return !value.name.IsValid() && value.val == 1.0f;
}
} // namespace

ShaderPropertySheet* CreateDefaultPropertySheet(const SerializedProperties& properties)
{
    ShaderPropertySheet* sheet = ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    for (const SerializedProperty& property : properties.m_Props)
    {
        const int32_t name = InternShaderPropertyName(property.m_Name.c_str());
        // The gamma flag counts for every property type, so a gamma float is marked as a colour
        // just like a declared colour.
        const bool colour =
            property.m_Type == kSerializedPropertyColor || (property.m_Flags & kSerializedPropertyFlagGamma) != 0;
        const uint32_t flags = colour ? uint32_t(kShaderPropertyFlagColor) : 0u;
        switch (property.m_Type)
        {
        case kSerializedPropertyFloat:
        case kSerializedPropertyRange:
            sheet->SetFloat(name, property.m_DefValue[0], flags);
            break;
        case kSerializedPropertyColor:
        case kSerializedPropertyVector:
            sheet->SetVector(name,
                             Vector4f(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2],
                                      property.m_DefValue[3]),
                             flags);
            break;
        case kSerializedPropertyTexture:
        {
            // -1 stands for a texture declared without a default name, which keeps it apart from
            // an interned name.
            ShaderTextureDefault declared;
            declared.dimension = property.m_DefTexture.m_TexDim;
            declared.defaultName = property.m_DefTexture.m_DefaultName.empty()
                                       ? -1
                                       : InternShaderPropertyName(property.m_DefTexture.m_DefaultName.c_str());
            // With two texture declarations of one name the first wins; the later one is ignored
            // together with its default.
            if (sheet->FindIndex(name, kShaderPropertyTexture) < 0)
                sheet->AddTextureProperty(name, &declared);
            break;
        }
        default:
            break;
        }
    }
    return sheet;
}

ShaderPass* CreateRuntimePass(const SerializedPass& serialized, Shader* shader)
{
    const SerializedShaderState& state = serialized.m_State;
    // Checked before the pass is allocated, so the early return has nothing to free. The caller
    // skips the null pass and keeps the rest of the sub-shader.
    if (!GetGraphicsCaps().supportsDeferredShading &&
        TagValueIs(state.m_Tags, "LightMode", ShaderTag::GetLightModeTag(kLightModeDeferred)))
        return nullptr;
    ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
    pass->state.SetFrom(state);
    pass->stencilRef = state.stencilRef;
    pass->gpuProgramID = state.gpuProgramID;
    // Shadow casters authored with the usual Offset 1, 1 draw without it: the
    // shadow bias is applied by the render loop instead.
    if (IsUnboundOne(state.offsetFactor) && IsUnboundOne(state.offsetUnits) &&
        TagValueIs(state.m_Tags, "LightMode", ShaderTag::GetKnownTag(kTagShadowCaster)))
    {
        pass->state.offsetFactor = SerializedShaderFloatValue(0.0f);
        pass->state.offsetUnits = SerializedShaderFloatValue(0.0f);
    }
    // A stencil reference driven by a material property must be listed among the names the pass
    // depends on. Built-in ids are left out of that list, and so is a plain number, whose name is
    // invalid.
    const int32_t stencilName = state.stencilRef.name.index;
    if (state.stencilRef.name.IsValid() && !IsBuiltinShaderPropertyId(stencilName))
        pass->GetProgramPropertyNames().Add(stencilName);

    InternShaderTags(state.m_Tags, pass->tags);
    // A pass with fixed lighting but no LightMode tag is treated as a Vertex pass. This has to
    // follow the interning of the authored tags, because an explicit LightMode takes precedence.
    const int32_t lightModeTag = ShaderTag::GetKnownTag(kTagLightMode);
    if (state.lighting && pass->tags.find(lightModeTag) == pass->tags.end())
        pass->tags[lightModeTag] = ShaderTag::GetKnownTag(kTagVertex);
    pass->hasInstancingVariant = serialized.m_HasInstancingVariant;
    pass->name = state.m_Name;

    for (int32_t slot = 0; slot < kSerializedProgramSlotCount; ++slot)
    {
        // Bit n of the mask says that slot n holds a program: a mask of 5 (binary 101) builds
        // slots 0 and 2 and leaves the others unset.
        if ((serialized.m_ProgramMask & (1u << slot)) == 0)
            continue;
        ShaderProgram* program = CreateShaderProgram(serialized.m_Programs[slot], slot, state.gpuProgramID,
                                                     &pass->GetProgramPropertyNames(), shader);
        pass->SetProgram(slot, program);
        // Drops the reference held by this function; from here on the program lives through the
        // one the pass took in SetProgram.
        program->Release();
    }
    // Needs every slot filled, and comes before the states are prepared so that they are made from
    // the variants that remain.
    pass->RemoveUnsupportedVariants();

    // The key-0 states, for the global values; a build without a device
    // (tools) leaves the cache empty.
    if (GetGfxDevicePointer() != nullptr)
    {
        const ShadingContext* context = ShadingContext::GetGlobal();
        // A device can exist before any global context does; the states are then prepared without
        // global values.
        const ShaderPropertySheet* global = context != nullptr ? &context->values : nullptr;
        pass->PrepareStates(0, nullptr, global);
    }
    return pass;
}

// Name and tags are read from the pass record itself here, whereas a normal pass takes them from
// its `m_State`. A grab texture name of -1 means that the pass names no texture.
ShaderPass* CreateGrabPass(const SerializedPass& serialized)
{
    ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeGrab);
    pass->name = serialized.m_Name;
    InternShaderTags(serialized.m_Tags, pass->tags);
    pass->grabTextureName =
        serialized.m_TextureName.empty() ? -1 : InternShaderPropertyName(serialized.m_TextureName.c_str());
    return pass;
}

void ResolveUsePass(const char* useName, dynamic_array<ShaderPass*>& passes, dynamic_array<PPtr<Shader>>& dependencies,
                    bool baked)
{
    if (useName == nullptr)
        return;
    // Splits at the last slash, because shader names may contain slashes themselves:
    // "Custom/Glass/BASE" means pass "BASE" of shader "Custom/Glass". Each failure below returns
    // silently with `passes` untouched, and the caller reads an empty array as unresolved.
    const char* slash = std::strrchr(useName, '/');
    if (slash == nullptr || slash == useName)
        return;
    const CoreString shaderName(useName, static_cast<size_t>(slash - useName), kMemTempAlloc);
    Shader* source = FindShaderForDependency(shaderName.c_str(), dependencies, baked);
    // A shader can be found and still have no runtime form, for instance when two shaders use each
    // other's passes and the other one is in the middle of its build.
    if (source == nullptr || source->GetRuntimeShader() == nullptr)
        return;
    const RuntimeShader& runtimeShader = *source->GetRuntimeShader();
    if (runtimeShader.GetSubShaderCount() == 0)
        return;
    runtimeShader.GetSubShader(0)->CollectPassesByName(slash + 1, passes);
}

SubShader* CreateRuntimeSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& dependencies,
                                  bool baked, Shader* shader)
{
    SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
    for (const SerializedPass& serializedPass : serialized.m_Passes)
    {
        switch (serializedPass.m_Type)
        {
        case kPassTypeNormal:
            // A normal pass that the device cannot use is merely left out. The sub-shader may thus
            // end up with no passes at all and is still returned.
            if (ShaderPass* pass = CreateRuntimePass(serializedPass, shader))
                subShader->AddPass(pass);
            break;
        case kPassTypeUse:
        {
            dynamic_array<ShaderPass*> found(kMemTempAlloc);
            ResolveUsePass(serializedPass.m_UseName.c_str(), found, dependencies, baked);
            // Stricter than for normal passes: a single unresolved use pass discards the entire
            // sub-shader, including passes already built, so that it is never drawn with a part
            // missing.
            if (found.empty())
            {
                ORVEX_DELETE(subShader, kMemShader);
                return nullptr;
            }
            // One use pass can add several passes, since every pass of that name is collected. The
            // reference each one carries in `found` goes over to the sub-shader.
            for (ShaderPass* pass : found)
                subShader->AddPass(pass);
            break;
        }
        case kPassTypeGrab:
            subShader->AddPass(CreateGrabPass(serializedPass));
            break;
        default:
            break;
        }
    }
    InternShaderTags(serialized.m_Tags, subShader->tags);
    subShader->lod = serialized.m_LOD;
    return subShader;
}

ShaderPass* FindFirstPassWithLightMode(const RuntimeShader& runtimeShader, int32_t lightMode, int32_t& index)
{
    for (int32_t s = 0; s < runtimeShader.GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = *runtimeShader.GetSubShader(s);
        const int32_t at = subShader.FindPassWithLightMode(lightMode);
        if (at >= 0)
        {
            // The index counts within the sub-shader that matched and does not tell which
            // sub-shader that was; the returned pointer identifies the pass.
            index = at;
            return subShader.GetPass(at);
        }
    }
    // 0 is also a valid index, so callers must test the returned pointer to learn whether a pass
    // was found.
    index = 0;
    return nullptr;
}

// RuntimeShader

void RuntimeShader::ResolveFallback(const SerializedShader& /*parsedForm*/, dynamic_array<PPtr<Shader>>& dependencies,
                                    bool baked, Shader* /*shader*/)
{
    // Also the case of a shader that names itself as fallback: BuildFromSerialized leaves the name
    // empty then.
    if (fallbackName.empty())
        return;
    Shader* fallback = FindShaderForDependency(fallbackName.c_str(), dependencies, baked);
    if (fallback == nullptr)
    {
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", name.c_str(), fallbackName.c_str());
        return;
    }
    const RuntimeShader* source = fallback->GetRuntimeShader();
    // Reached when the fallback is itself being built further up the call chain, which is how a
    // cycle ends.
    if (source == nullptr)
    {
        ConsolePrintf("Shader '%s': failed to set fallback shader '%s'\n", name.c_str(), fallbackName.c_str());
        return;
    }
    // Appended behind the shader's own sub-shaders, which therefore keep precedence. The source
    // already contains what it took from its own fallback, so one level is enough: with A falling
    // back to B and B to C, A receives C's sub-shaders through B.
    for (int32_t s = 0; s < source->GetSubShaderCount(); ++s)
        AddSubShader(ORVEX_NEW(SubShader, kMemShader, *source->GetSubShader(s)));
}

void RuntimeShader::ResolveDependencies(const SerializedShader& /*parsedForm*/,
                                        dynamic_array<PPtr<Shader>>& shaderDependencies, bool baked, Shader* /*shader*/)
{
    // A dependency that is not found is only reported; the build goes on without it.
    for (const Dependency& dependency : dependencies)
        if (FindShaderForDependency(dependency.to.c_str(), shaderDependencies, baked) == nullptr)
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", name.c_str(), dependency.from.c_str(),
                          dependency.to.c_str());
    // Must run after ResolveFallback, so that the fallback's sub-shaders are tested too.
    // CreateRuntimeShader judges success by the number left here, and the state properties are
    // gathered from the survivors only.
    PurgeUnsupportedSubShaders();
    CollectStateProperties();
}

// Shader

RuntimeShader* Shader::BuildFromSerialized(const SerializedShader& parsedForm,
                                           dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader)
{
    // A baked shader arrives with its dependency list already filled, and the lookups need it;
    // otherwise the list is gathered anew by this build.
    if (!baked)
        dependencies.clear();
    RuntimeShader* runtimeShader = ORVEX_NEW_ALIGNED(RuntimeShader, kMemShader, 16);
    if (parsedForm.m_FallbackName != parsedForm.m_Name)
        runtimeShader->fallbackName = parsedForm.m_FallbackName;
    runtimeShader->name = parsedForm.m_Name;
    runtimeShader->customEditorName = parsedForm.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : parsedForm.m_Dependencies)
    {
        RuntimeShader::Dependency& added = runtimeShader->dependencies.emplace_back();
        added.from = dependency.from;
        added.to = dependency.to;
    }
    ShaderPropertySheet* defaults = CreateDefaultPropertySheet(parsedForm.m_PropInfo);
    runtimeShader->SetDefaultProperties(defaults);
    // The runtime shader holds its own reference by now; without this release the sheet would
    // outlive it.
    defaults->Release();
    // Sub-shaders that came back null are skipped, and the others keep their authored order.
    for (const SerializedSubShader& serialized : parsedForm.m_SubShaders)
        if (SubShader* subShader = CreateRuntimeSubShader(serialized, dependencies, baked, shader))
            runtimeShader->AddSubShader(subShader);
    runtimeShader->ResolveFallback(parsedForm, dependencies, baked, shader);
    runtimeShader->ResolveDependencies(parsedForm, dependencies, baked, shader);
    return runtimeShader;
}

RuntimeShader* Shader::CreateRuntimeShader(const SerializedShader& parsedForm,
                                           dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader)
{
    RuntimeShader* runtimeShader = BuildFromSerialized(parsedForm, dependencies, baked, shader);
    // The count includes fallback sub-shaders and is taken after the purge, so a shader with none
    // of its own still succeeds through its fallback.
    if (runtimeShader->GetSubShaderCount() > 0)
        return runtimeShader;
    if (!parsedForm.m_DisableNoSubshadersMessage)
    {
        ConsolePrintf("ERROR: Shader ");
        // Ended by a line break, so that the next console line starts a line.
        ConsolePrintf("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n");
    }
    ORVEX_DELETE(runtimeShader, kMemShader);
    return nullptr;
}

void Shader::SetDefaultShaderOnError()
{
    // Cleared before the build starts: a lookup that leads back to this shader must not see it as
    // waiting and build it again.
    m_NeedsBuild = false;
    ImmediateDrawingRecord& record = GetImmediateDrawingRecord();
    // The immediate drawing record may still select a pass of the runtime form about to be
    // replaced. Its pass is reset while the old form is still set, since the test needs it; the
    // shared default form is not affected.
    if (m_RuntimeShader != nullptr && m_RuntimeShader != GetDefaultRuntimeShader() &&
        record.shaderInstanceID == GetInstanceID())
        record.pass = -1;
    // Without a runtime form while building: a fallback cycle that comes
    // back here finds none and reports it.
    SetRuntimeShader(nullptr);
    // The name is taken over before the parsed form is deleted, because the message below prints
    // it through GetName.
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        SetName(m_ParsedForm->m_Name.c_str());
    RuntimeShader* built = nullptr;
    if (m_ParsedForm != nullptr)
        built = CreateRuntimeShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this);
    if (m_ParsedForm != nullptr)
    {
        // The parsed form serves one build only. Another call without a new one skips the build
        // and ends with the default shader.
        ORVEX_DELETE(m_ParsedForm, kMemShader);
        m_ParsedForm = nullptr;
    }
    m_ProgramBlob.clear_dealloc();
    if (built == nullptr)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Setting to default shader.\n", GetName());
        // The error shader's runtime form, loading it when no shader has
        // asked yet (null while it is the one being built or cannot load).
        Shader::GetDefault();
        built = GetDefaultRuntimeShader();
    }
    SetRuntimeShader(built);
}
