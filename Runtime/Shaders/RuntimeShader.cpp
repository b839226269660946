/*
 * Holds the runtime form of a shader: passes with their programs and device states, sub-shaders
 * that own passes, and the choice of which sub-shader is active. After loading, unsupported passes
 * and sub-shaders are dropped, state property names are collected, and UpdateActiveSubShader picks
 * a sub-shader for each render path. Device states are built per key, the key being a hash of the
 * property values the states read, and stored in blocks that can be read without a lock. Passes
 * are reference counted and may be shared between sub-shaders.
 */
#include "Runtime/Shaders/RuntimeShader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
// The largest int32, so by default no sub-shader is ruled out by its LOD.
int32_t s_GlobalMaximumLOD = 2147483647;

// Created on first use and not deleted here, so the string does not depend on the order of static
// construction or destruction.
CoreString& GlobalRenderPipeline()
{
    static CoreString* pipeline = ORVEX_NEW(CoreString, kMemShader, kMemShader);
    return *pipeline;
}

// Answers 0 for a missing tag; callers that must tell a missing tag apart ask HasTag first.
int32_t FindTag(const ShaderTagMap& tags, KnownShaderTag tag)
{
    const ShaderTagMap::const_iterator at = tags.find(ShaderTag::GetKnownTag(tag));
    return at == tags.end() ? 0 : at->second;
}

bool HasTag(const ShaderTagMap& tags, KnownShaderTag tag)
{
    return tags.find(ShaderTag::GetKnownTag(tag)) != tags.end();
}

// Changes ASCII letters only, independent of the locale. The text must not be null.
std::string UpperCased(const char* text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void ReportUndefinedQueue(const char* shaderName, const CoreString& text, int32_t instanceID)
{
    ORVEX_REPORT(kLogModeError, instanceID, "Shader %s uses undefined Queue: '%s'",
                 shaderName != nullptr ? shaderName : "Unknown", text.c_str());
}

// A format with a single %s leaves `b` unread, so its null default does no harm.
void PrintShaderWarning(const char* format, const char* a, const char* b = nullptr)
{
    ConsolePrintf("WARNING: Shader ");
    ConsolePrintf(format, a, b);
}
} // namespace

int32_t GetGlobalMaximumShaderLOD()
{
    return s_GlobalMaximumLOD;
}

// Only stores the limit. A shader takes it up when its UpdateActiveSubShader next runs, and then
// only if its own maximumLOD is -1.
void SetGlobalMaximumShaderLOD(int32_t lod)
{
    s_GlobalMaximumLOD = lod;
}

const CoreString& GetGlobalRenderPipeline()
{
    return GlobalRenderPipeline();
}

// Null is stored as the empty name, under which UpdateActiveSubShader skips all sub-shaders that
// carry a pipeline tag.
void SetGlobalRenderPipeline(const char* pipeline)
{
    GlobalRenderPipeline() = pipeline != nullptr ? pipeline : "";
}

void InternShaderTags(const SerializedTagMap& tags, ShaderTagMap& out)
{
    // A key that occurs twice keeps its last value.
    for (const SerializedTagMap::Tag& tag : tags.tags)
        out[ShaderTag::Intern(tag.first.c_str())] = ShaderTag::Intern(tag.second.c_str());
}

// Reads a queue name in any letter case with an optional signed offset: "Geometry" gives 2000,
// "Geometry+10" gives 2010 and "Transparent-100" gives 2900. On failure `queue` is left untouched,
// and callers rely on that to keep the default they stored beforehand.
bool ParseRenderQueue(const char* text, int32_t& queue)
{
    static const struct
    {
        const char* name;
        int32_t queue;
    } kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    const std::string upper = UpperCased(text);
    for (const auto& entry : kQueues)
    {
        const size_t length = std::strlen(entry.name);
        if (upper.size() < length || std::strncmp(upper.c_str(), entry.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = entry.queue;
            return true;
        }
        const char* number = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(number, &end, 10);
        // strtol leaves `end` at the start when it finds no number, so "GeometryLast" is refused.
        // Text after a number is ignored.
        if (end != number)
        {
            queue = entry.queue + static_cast<int32_t>(offset);
            return true;
        }
    }
    return false;
}

// ShaderPassStateValues

void ShaderPassStateValues::SetFrom(const SerializedShaderState& state)
{
    separateTargetBlending = state.rtSeparateBlend;
    // Targets beyond the used count are not written and keep what they held, which is 0 from the
    // ShaderPass constructor in a new pass.
    for (int32_t t = 0; t < state.GetUsedBlendStateCount(); ++t)
    {
        const SerializedShaderRTBlendState& source = state.rtBlend[t];
        SerializedShaderFloatValue* target = blend[t];
        target[kBlendValueSrc] = source.srcBlend;
        target[kBlendValueDst] = source.destBlend;
        target[kBlendValueSrcAlpha] = source.srcBlendAlpha;
        target[kBlendValueDstAlpha] = source.destBlendAlpha;
        target[kBlendValueOp] = source.blendOp;
        target[kBlendValueOpAlpha] = source.blendOpAlpha;
        target[kBlendValueWriteMask] = source.colMask;
    }
    alphaToMask = state.alphaToMask;
    depthWrite = state.zWrite;
    depthTest = state.zTest;
    cull = state.culling;
    offsetUnits = state.offsetUnits;
    offsetFactor = state.offsetFactor;
    stencilReadMask = state.stencilReadMask;
    stencilWriteMask = state.stencilWriteMask;
    // The two arrays are paired by index, so their order has to stay the same.
    const SerializedStencilOp* ops[3] = {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack};
    ShaderStencilOpValues* faces[3] = {&stencilBoth, &stencilFront, &stencilBack};
    for (int32_t i = 0; i < 3; ++i)
    {
        faces[i]->comp = ops[i]->comp;
        faces[i]->pass = ops[i]->pass;
        faces[i]->fail = ops[i]->fail;
        faces[i]->zFail = ops[i]->zFail;
    }
}

// ShaderPass

ShaderPass::ShaderPass(int32_t passType) : type(passType)
{
    // Gives blend values that SetFrom does not copy a defined 0.
    for (auto& target : state.blend)
        for (SerializedShaderFloatValue& value : target)
            value = SerializedShaderFloatValue(0.0f);
}

ShaderPass::~ShaderPass()
{
    for (ShaderProgram*& program : m_Programs)
        if (program != nullptr)
            program->Release();
    if (StateBlock* block = m_States.load(std::memory_order_acquire))
        ORVEX_FREE(kMemShader, block);
    // Blocks outgrown by AppendDeviceStates are kept until now, because a reader may still hold a
    // pointer into one.
    for (StateBlock* block : m_RetiredStates)
        ORVEX_FREE(kMemShader, block);
}

void ShaderPass::CheckOwnerThread() const
{
    ORVEX_ASSERT(IsMainThread(), "pass references change on the main thread only");
}

void ShaderPass::AddRef()
{
    CheckOwnerThread();
    ++m_RefCount;
}

void ShaderPass::Release()
{
    CheckOwnerThread();
    // The pass may delete itself here, so a caller must not touch it after giving up its
    // reference.
    if (--m_RefCount == 0)
        ORVEX_DELETE(this, kMemShader);
}

// Stores the program and takes a reference to it. Null leaves the stage as it was, while a program
// without variants is not stored and marks the whole pass unsupported.
void ShaderPass::SetProgram(int32_t stage, ShaderProgram* program)
{
    if (program == nullptr)
        return;
    if (!program->ReceivedVariant() || program->GetVariantCount() == 0)
    {
        unsupported = true;
        return;
    }
    // Sets the program has already excluded are carried over to the pass, so
    // HasUnsupportedVariants knows them from the start.
    MergeUnsupportedVariants(program);
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    m_Programs[stage] = program;
    program->AddRef();
    program->UpdateShadowVariantFlag();
}

void ShaderPass::MergeUnsupportedVariants(ShaderProgram* program)
{
    // Exclusive because the shared list is written; HasUnsupportedVariants reads it under the
    // shared lock.
    ReadWriteSpinLock::ExclusiveLock lock(m_UnsupportedLock);
    program->CopyExcludedSets(m_UnsupportedVariants);
}

// True only while some program still holds a variant from the list. The list is not emptied after
// a removal, so its being non-empty is not enough, and SelectSubPrograms relies on a false answer
// to stop its loop.
bool ShaderPass::HasUnsupportedVariants()
{
    ReadWriteSpinLock::SharedLock lock(m_UnsupportedLock);
    if (m_UnsupportedVariants.empty())
        return false;
    for (ShaderProgram* program : m_Programs)
        if (program != nullptr && program->ContainsAnyVariant(m_UnsupportedVariants))
            return true;
    return false;
}

void ShaderPass::RemoveUnsupportedVariants()
{
    if (!HasUnsupportedVariants())
        return;
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(m_UnsupportedVariants);
        // One emptied program makes the whole pass unsupported, which SelectSubPrograms treats as
        // a failure.
        if (!program->ReceivedVariant() || program->GetVariantCount() == 0)
            unsupported = true;
    }
}

// Evaluates the pass's state values against the two sheets and creates the four device objects
// from them. The entry's key is not set here; PrepareStates fills it in before storing the entry.
PassDeviceStates ShaderPass::CreateDeviceStates(GfxDevice& device, const ShaderPropertySheet* material,
                                                const ShaderPropertySheet* global) const
{
    BlendStateDesc blend;
    DepthStateDesc depth;
    RasterStateDesc raster;
    StencilStateDesc stencil;
    BuildBlendStateDesc(state, material, global, blend);
    BuildDepthStateDesc(state, material, global, depth);
    BuildRasterStateDesc(state, material, global, raster);
    // Also takes the raster description, so it has to come after the raster build.
    BuildStencilStateDesc(state, material, global, raster, stencil);
    PassDeviceStates entry;
    entry.blend = device.CreateBlendState(blend);
    entry.depth = device.CreateDepthState(depth);
    entry.raster = device.CreateRasterState(raster);
    entry.stencil = device.CreateStencilState(stencil);
    return entry;
}

uint32_t ShaderPass::GetDeviceStateCount() const
{
    const StateBlock* block = m_States.load(std::memory_order_acquire);
    return block == nullptr ? 0 : block->count.load(std::memory_order_acquire);
}

// Finds the states built for a key, without a lock. An unknown key gets the first entry rather
// than null, so null means that no states have been built at all.
const PassDeviceStates* ShaderPass::FindDeviceStates(uint32_t key) const
{
    const StateBlock* block = m_States.load(std::memory_order_acquire);
    if (block == nullptr)
        return nullptr;
    // Pairs with the release store in AppendDeviceStates: entries below this count are completely
    // written.
    const uint32_t count = block->count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        if (block->entries[i].key == key)
            return &block->entries[i];
    return count == 0 ? nullptr : &block->entries[0];
}

// Adds an entry while other threads may be reading. Readers are protected by the order of the
// stores, but two appends must not overlap, since nothing here keeps them from taking the same
// slot.
void ShaderPass::AppendDeviceStates(const PassDeviceStates& entry)
{
    StateBlock* block = m_States.load(std::memory_order_acquire);
    const uint32_t count = block == nullptr ? 0 : block->count.load(std::memory_order_relaxed);
    if (block == nullptr || count == block->capacity)
    {
        // Capacity starts at 4 and doubles, so the fifth entry moves the list to a block of 8.
        // StateBlock already contains one entry, hence capacity - 1 in the size below.
        const uint32_t capacity = block == nullptr ? 4 : block->capacity * 2;
        StateBlock* grown = static_cast<StateBlock*>(
            ORVEX_MALLOC_ALIGNED(kMemShader, sizeof(StateBlock) + sizeof(PassDeviceStates) * (capacity - 1), 16));
        grown->capacity = capacity;
        for (uint32_t i = 0; i < count; ++i)
            grown->entries[i] = block->entries[i];
        // The memory is raw, so the atomic is constructed in place.
        new (&grown->count) std::atomic<uint32_t>(count);
        // Retired instead of freed: a reader may have loaded the old block just before the swap,
        // and pointers from FindDeviceStates lead into it.
        if (block != nullptr)
            m_RetiredStates.push_back(block);
        // Published only after entries, capacity and count are filled in, so no reader can see a
        // half-built block.
        m_States.store(grown, std::memory_order_release);
        block = grown;
    }
    // The entry is written before the count that makes it visible; in the other order a reader
    // could use an unfinished entry.
    block->entries[count] = entry;
    block->count.store(count + 1, std::memory_order_release);
}

// Builds the states for a key once: true when an entry was added, false when the key was already
// there. The existing entry is not updated, so the key must stand for all the values the states
// depend on.
bool ShaderPass::PrepareStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    const StateBlock* block = m_States.load(std::memory_order_acquire);
    const uint32_t count = block == nullptr ? 0 : block->count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        if (block->entries[i].key == key)
            return false;
    PassDeviceStates entry = CreateDeviceStates(GetGfxDevice(), material, global);
    entry.key = key;
    AppendDeviceStates(entry);
    return true;
}

// Hashes the pass, the keywords and the parameter bytes of the variants chosen for them, stage by
// stage. The pass goes in as its address, so hashes mean nothing beyond this run or the pass's
// lifetime.
uint32_t ShaderPass::ComputeVariantParamsHash(const ShaderKeywordBits& keywords, const ShaderPropertySheet* material,
                                              const ShaderPropertySheet* global)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const ShaderPass* self = this;
    buffer.resize_uninitialized(sizeof(self) + sizeof(keywords.words));
    std::memcpy(buffer.data(), &self, sizeof(self));
    std::memcpy(buffer.data() + sizeof(self), keywords.words, sizeof(keywords.words));
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        int32_t status = 0;
        ShaderSubProgram* subProgram = program->GetSubProgramForKeywords(keywords, nullptr, status);
        if (subProgram == nullptr)
            continue;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        if (material != nullptr)
            subProgram->GetParamLayout().PrepareValues(*material, values);
        // When both arguments are the same sheet, its values are prepared once.
        if (global != nullptr && global != material)
            subProgram->GetParamLayout().PrepareValues(*global, values);
        const uint32_t at = buffer.size();
        buffer.resize_uninitialized(at + values.size());
        if (!values.empty())
            std::memcpy(buffer.data() + at, values.data(), values.size());
    }
    return XXH32(buffer.data(), buffer.size(), kShaderPropertySheetHashSeed);
}

// Derives the light mode and flags from the tags. A pass without a LightMode tag counts as Always,
// while a tag that matches no known mode makes it NeverExecuted. ComputeInfo and
// RemoveUnsupportedPasses depend on the result, so this has to run before they read lightMode.
void ShaderPass::ComputeFlags()
{
    lightMode = kLightModeAlways;
    const ShaderTagMap::const_iterator mode = tags.find(ShaderTag::GetKnownTag(kTagLightMode));
    if (mode != tags.end())
    {
        lightMode = kLightModeNeverExecuted;
        for (int32_t m = 0; m < kShaderLightModeCount; ++m)
            if (ShaderTag::GetLightModeTag(static_cast<ShaderLightMode>(m)) == mode->second)
            {
                lightMode = m;
                break;
            }
    }
    passFlags = 0;
    // The option is searched for as part of the text, so it may stand among others, and
    // upper-casing makes the letter case irrelevant.
    if (HasTag(tags, kTagRequireOptions) &&
        std::strstr(UpperCased(ShaderTag::GetName(FindTag(tags, kTagRequireOptions)).c_str()).c_str(),
                    "SOFTVEGETATION"))
        passFlags |= kPassFlagSoftVegetation;
    if (HasTag(tags, kTagPassFlags) &&
        std::strstr(UpperCased(ShaderTag::GetName(FindTag(tags, kTagPassFlags)).c_str()).c_str(), "ONLYDIRECTIONAL"))
        passFlags |= kPassFlagOnlyDirectional;
}

// SubShader

SubShader::SubShader(const SubShader& source)
    : tags(source.tags), lod(source.lod), castsShadows(source.castsShadows), shadowCasterPass(source.shadowCasterPass)
{
    // The copy shares the source's passes through added references instead of duplicating them, so
    // a change to a pass shows in both. renderPathMask, renderQueue and usesLighting are not
    // copied; ComputeInfo works them out.
    for (ShaderPass* pass : source.m_Passes)
    {
        pass->AddRef();
        m_Passes.push_back(pass);
    }
    m_PassCount = static_cast<int32_t>(m_Passes.size());
}

SubShader::~SubShader()
{
    for (ShaderPass* pass : m_Passes)
        pass->Release();
}

// Takes over the caller's reference without adding one; the destructor or RemovePassAt releases
// it.
void SubShader::AddPass(ShaderPass* pass)
{
    m_Passes.push_back(pass);
    m_PassCount = static_cast<int32_t>(m_Passes.size());
}

// Later passes move down by one, so a loop that removes must not advance its index, and a stored
// index such as shadowCasterPass has to be looked up again.
void SubShader::RemovePassAt(uint32_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + index);
    --m_PassCount;
}

// Gives the index of the first pass tagged with the mode, or -1. It compares the tag itself, so an
// untagged pass is not found even when its lightMode is Always.
int32_t SubShader::FindPassWithLightMode(int32_t mode) const
{
    const int32_t wanted = ShaderTag::GetLightModeTag(static_cast<ShaderLightMode>(mode));
    for (uint32_t i = 0; i < m_Passes.size(); ++i)
    {
        const ShaderTagMap& passTags = m_Passes[i]->tags;
        const ShaderTagMap::const_iterator at = passTags.find(ShaderTag::GetKnownTag(kTagLightMode));
        if (at != passTags.end() && at->second == wanted)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Several passes may share a name, and all are added in order. Each carries a reference the
// receiver must release or hand on, for instance to AddPass.
void SubShader::CollectPassesByName(const char* passName, dynamic_array<ShaderPass*>& out) const
{
    for (ShaderPass* pass : m_Passes)
        if (pass->name == passName)
        {
            pass->AddRef();
            out.push_back(pass);
        }
}

// Summarises the passes for UpdateActiveSubShader: which render paths they serve, lighting and
// shadow use, and the queue. It reads each pass's lightMode and passFlags, so ComputeFlags must
// have run on them.
void SubShader::ComputeInfo(const char* shaderName, int32_t instanceID)
{
    renderPathMask = 0;
    forwardAddShadows = false;
    usesLighting = false;
    bool sawAlways = false;
    for (ShaderPass* pass : m_Passes)
    {
        const int32_t mode = pass->lightMode;
        const ShaderRenderPath path = GetRenderPathOfLightMode(static_cast<ShaderLightMode>(mode));
        if (path != kRenderPathNone)
            renderPathMask |= 1u << path;
        // Tests the mask gathered so far, before the fallback below widens it; a sub-shader of
        // Always passes alone therefore does not count as using lighting.
        usesLighting = usesLighting || (renderPathMask & ((1u << kRenderPathVertexLit) | (1u << kRenderPathForward) |
                                                          (1u << kRenderPathLegacyDeferred))) != 0;
        if (mode == kLightModeForwardAdd)
        {
            hasForwardAddPass = true;
            bool shadowVariants = false;
            for (int32_t stage = 0; stage < kShaderProgramStageCount; ++stage)
                if (ShaderProgram* program = pass->GetProgram(stage))
                    shadowVariants = shadowVariants || program->HasShadowVariants();
            // One add pass is enough, whether through shadow variants in some stage or through its
            // tag.
            forwardAddShadows = forwardAddShadows || shadowVariants || HasTag(pass->tags, kTagShadowSupport);
        }
        else if (mode == kLightModeForwardBase && (pass->passFlags & kPassFlagOnlyDirectional) != 0)
            forwardBaseOnlyDirectional = true;
        else if (mode == kLightModeAlways)
            sawAlways = true;
    }
    // Always passes belong to no path of their own, so a sub-shader made of them is entered for
    // vertex-lit and forward; with an empty mask no render path would pick it.
    if (renderPathMask == 0 && sawAlways)
        renderPathMask = (1u << kRenderPathVertexLit) | (1u << kRenderPathForward);
    shadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    if (HasTag(tags, kTagForceNoShadowCasting) &&
        FindTag(tags, kTagForceNoShadowCasting) == ShaderTag::GetKnownTag(kTagTrue))
        castsShadows = false;
    // -1 means no queue of its own, and GetSubShaderQueue then answers the shader's. A text that
    // cannot be parsed is reported and leaves -1 in place.
    renderQueue = -1;
    if (HasTag(tags, kTagQueue))
    {
        const CoreString text = ShaderTag::GetName(FindTag(tags, kTagQueue));
        if (!ParseRenderQueue(text.c_str(), renderQueue))
            ReportUndefinedQueue(shaderName, text, instanceID);
    }
}

// RuntimeShader

RuntimeShader::RuntimeShader() = default;

RuntimeShader::~RuntimeShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    // Removal moves a sub-shader from one list to the other, so none is deleted twice.
    for (SubShader* subShader : m_RemovedSubShaders)
        ORVEX_DELETE(subShader, kMemShader);
    for (SubShader* subShader : m_SubShaders)
        ORVEX_DELETE(subShader, kMemShader);
}

void RuntimeShader::AddSubShader(SubShader* subShader)
{
    m_SubShaders.push_back(subShader);
}

void RuntimeShader::SetDefaultProperties(ShaderPropertySheet* sheet)
{
    // The new reference is taken before the old one is dropped, so setting the same sheet again
    // cannot destroy it.
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = sheet;
}

void RuntimeShader::PrepareStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    // Covers all sub-shaders, not just the active one, so a later LOD or pipeline change finds its
    // states ready. Passes that already have the key skip the work.
    for (SubShader* subShader : m_SubShaders)
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
            subShader->GetPass(p)->PrepareStates(key, material, global);
}

// Hashes the current values of the properties the states read, so materials with equal values
// share their device states. With no such properties the key is 0 for all materials. The order of
// statePropertyNames enters the hash, so keys from before a new collection no longer compare.
uint32_t RuntimeShader::ComputeStateKey(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    if (statePropertyNames.empty())
        return 0;
    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(statePropertyNames.size());
    for (uint32_t i = 0; i < statePropertyNames.size(); ++i)
        values[i] = FindShaderFloat(material, global, statePropertyNames[i]).AsFloat();
    return XXH32(values.data(), values.size() * sizeof(float), kShaderPropertySheetHashSeed);
}

// Chooses the active sub-shader and one per render path, then takes the queue, projector and
// batching settings from the active one's tags. It must run again after the LOD limits, the
// pipeline or the list of sub-shaders change, because the results are stored as indices.
void RuntimeShader::UpdateActiveSubShader(int32_t instanceID)
{
    usesLighting = false;
    for (SubShader* subShader : m_SubShaders)
    {
        // Fills renderPathMask, which the path loop below reads.
        subShader->ComputeInfo(name.c_str(), instanceID);
        usesLighting = usesLighting || subShader->usesLighting;
    }
    // -1 means the shader sets no limit of its own. With a limit of 200, a sub-shader of LOD 300
    // is passed over and one of LOD 200 is accepted.
    const int32_t maxLOD = maximumLOD == -1 ? GetGlobalMaximumShaderLOD() : maximumLOD;
    const CoreString& pipeline = GetGlobalRenderPipeline();
    const int32_t pipelineTag = ShaderTag::GetKnownTag(kTagRenderPipeline);
    activeSubShader = -1;
    for (int32_t path = 0; path < 6; ++path)
    {
        subShaderPerRenderPath[path] = -1;
        for (uint32_t j = 0; j < m_SubShaders.size(); ++j)
        {
            const SubShader& subShader = *m_SubShaders[j];
            if (subShader.GetPassCount() <= 0 || subShader.lod > maxLOD)
                continue;
            // A sub-shader without the tag suits any pipeline; one with it needs an exact match
            // with a pipeline that is set.
            const ShaderTagMap::const_iterator tag = subShader.tags.find(pipelineTag);
            if (tag != subShader.tags.end())
            {
                const CoreString value = ShaderTag::GetName(tag->second);
                if (pipeline.empty() || value != pipeline)
                    continue;
            }
            // The first eligible sub-shader becomes active, whether or not it serves the path
            // being searched.
            if (activeSubShader == -1)
                activeSubShader = static_cast<int32_t>(j);
            if ((subShader.renderPathMask & (1u << path)) != 0)
            {
                subShaderPerRenderPath[path] = static_cast<int32_t>(j);
                break;
            }
        }
        // Sub-shaders listed earlier take precedence: if path 1 found sub-shader 0 and path 2
        // found sub-shader 1, path 2 is reset to -1. The lightmapped vertex-lit path is exempt and
        // keeps its own find.
        if (path != kRenderPathLightmappedVertexLit && subShaderPerRenderPath[path] != -1)
            for (int32_t q = 0; q < path; ++q)
                if (subShaderPerRenderPath[q] != -1 && subShaderPerRenderPath[q] < subShaderPerRenderPath[path])
                {
                    subShaderPerRenderPath[path] = -1;
                    break;
                }
    }
    // If none is eligible, sub-shader 0 is used despite its LOD or pipeline. In an empty shader
    // the index points at nothing, hence the return below before GetActiveSubShader.
    if (activeSubShader == -1)
        activeSubShader = 0;
    // 2000 is the Geometry queue; it also remains when the tag's text cannot be parsed.
    renderQueue = 2000;
    ignoreProjector = false;
    disableBatching = 0;
    if (m_SubShaders.empty())
        return;
    const ShaderTagMap& activeTags = GetActiveSubShader().tags;
    if (HasTag(activeTags, kTagQueue))
    {
        const CoreString text = ShaderTag::GetName(FindTag(activeTags, kTagQueue));
        if (!ParseRenderQueue(text.c_str(), renderQueue))
            ReportUndefinedQueue(name.c_str(), text, instanceID);
    }
    ignoreProjector = HasTag(activeTags, kTagIgnoreProjector) &&
                      FindTag(activeTags, kTagIgnoreProjector) == ShaderTag::GetKnownTag(kTagTrue);
    if (HasTag(activeTags, kTagDisableBatching))
    {
        // True gives 1 and LOD fading gives 2; other values leave 0.
        const int32_t value = FindTag(activeTags, kTagDisableBatching);
        if (value == ShaderTag::GetKnownTag(kTagTrue))
            disableBatching = 1;
        else if (value == ShaderTag::GetKnownTag(kTagLodFading))
            disableBatching = 2;
    }
}

void RuntimeShader::SetMaximumLOD(int32_t instanceID, int32_t lod)
{
    if (lod == maximumLOD)
        return;
    maximumLOD = lod;
    UpdateActiveSubShader(instanceID);
}

int32_t RuntimeShader::GetSubShaderQueue(int32_t index) const
{
    const int32_t own = GetSubShader(index)->renderQueue;
    return own != -1 ? own : renderQueue;
}

// Gives the tag's interned value or 0 if it is not set. With activeOnly false the sub-shaders are
// searched in order, and the first that has the tag answers.
int32_t RuntimeShader::GetTag(int32_t tagName, bool activeOnly) const
{
    if (m_SubShaders.empty())
        return 0;
    if (activeOnly)
    {
        const ShaderTagMap& activeTags = GetActiveSubShader().tags;
        const ShaderTagMap::const_iterator at = activeTags.find(tagName);
        return at == activeTags.end() ? 0 : at->second;
    }
    for (const SubShader* subShader : m_SubShaders)
    {
        const ShaderTagMap::const_iterator at = subShader->tags.find(tagName);
        if (at != subShader->tags.end())
            return at->second;
    }
    return 0;
}

// Null when there is no such key. The pointer leads into the dependency list, so it must not be
// kept across changes to that list.
const CoreString* RuntimeShader::FindDependency(const char* key) const
{
    for (const Dependency& dependency : dependencies)
        if (dependency.from == key)
            return &dependency.to;
    return nullptr;
}

// Validation

bool ShaderPass::IsRenderStateSupported() const
{
    if (unsupported)
        return false;
    // Device state objects do not give their description back: the key-0
    // entry's is evaluated again as the build made it, from the global values.
    const ShadingContext* context = ShadingContext::GetGlobal();
    const ShaderPropertySheet* global = context != nullptr ? &context->values : nullptr;
    BlendStateDesc desc;
    BuildBlendStateDesc(state, global, global, desc);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool separate = (desc.flags & BlendStateDesc::kSeparateTargets) != 0;
    if (separate && !caps.hasIndependentTargetBlend)
        return false;
    // Without separate blending only the first target's values apply, so the other seven are not
    // examined.
    const int32_t targets = separate ? 8 : 1;
    for (int32_t t = 0; t < targets; ++t)
    {
        const RenderTargetBlendDesc& target = desc.renderTargets[t];
        if (!caps.hasSeparateAlphaBlend &&
            (target.srcBlendAlpha != target.srcBlend || target.dstBlendAlpha != target.dstBlend ||
             target.blendOpAlpha != target.blendOp))
            return false;
        const uint8_t ops[2] = {target.blendOp, target.blendOpAlpha};
        for (uint8_t op : ops)
        {
            if ((op == 1 || op == 2) && !caps.hasBlendSubtract)
                return false;
            if ((op == 3 || op == 4) && !caps.hasBlendMinMax)
                return false;
        }
        if (target.blendOp >= 5 && target.blendOp <= 20 && !caps.hasBlendLogicOps)
            return false;
        // An operation from 21 up must be the same for colour and alpha. The next test covers the
        // reverse case, such as colour 0 with alpha 21.
        if (target.blendOp >= 21 && (!caps.hasBlendAdvanced || target.blendOpAlpha != target.blendOp))
            return false;
        if (target.blendOpAlpha >= 21 && target.blendOpAlpha != target.blendOp)
            return false;
    }
    return true;
}

// Decides whether the device can run the pass. Grab passes depend on a render texture capability
// alone and a Use pass is never supported; the others need a vertex and a fragment program before
// their blend state is checked. The first failure decides.
bool ShaderPass::IsSupported(const char* shaderName) const
{
    if (type == kPassTypeGrab)
        return GetGraphicsCaps().npotRenderTextureSupport >= 1;
    if (type == kPassTypeUse)
        return false;
    if (m_Programs[1] == nullptr)
    {
        PrintShaderWarning("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, name.c_str());
        return false;
    }
    if (m_Programs[2] == nullptr)
    {
        PrintShaderWarning("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, name.c_str());
        return false;
    }
    return IsRenderStateSupported();
}

// Gathers the properties the pass's states read, once each, for the pass and for the shader-wide
// list that ComputeStateKey hashes. It also decides whether states can be built ahead or must be
// evaluated on each apply. stencilRef is left out, since ApplyPassDeviceStates reads it anew every
// time.
void ShaderPass::CollectStateProperties(const ShaderPropertySheet* defaults, dynamic_array<int32_t>& shaderNames)
{
    statePropertyNames.clear();
    evaluateStatePerApply = false;
    auto collect = [&](const SerializedShaderFloatValue& value)
    {
        // -1 marks a plain constant. Neither constants nor built-in properties enter the list.
        const int32_t id = value.name.index;
        if (id == -1 || IsBuiltinShaderPropertyId(id))
            return;
        for (int32_t held : statePropertyNames)
            if (held == id)
                return;
        statePropertyNames.push_back(id);
        // A property missing from the shader's defaults switches the pass to states evaluated on
        // each apply, which also keeps it from being recorded by ApplyPassCached.
        if (defaults == nullptr || defaults->FindIndex(id, kShaderPropertyFloat) < 0)
            evaluateStatePerApply = true;
    };
    const int32_t targets = state.separateTargetBlending ? 8 : 1;
    static const ShaderBlendValue kOrder[kBlendValueCount] = {
        kBlendValueSrc,       kBlendValueDst, kBlendValueSrcAlpha, kBlendValueDstAlpha,
        kBlendValueWriteMask, kBlendValueOp,  kBlendValueOpAlpha};
    for (int32_t t = 0; t < targets; ++t)
        for (ShaderBlendValue which : kOrder)
            collect(state.blend[t][which]);
    collect(state.alphaToMask);
    collect(state.depthWrite);
    collect(state.depthTest);
    collect(state.cull);
    collect(state.offsetUnits);
    collect(state.offsetFactor);
    collect(state.stencilReadMask);
    collect(state.stencilWriteMask);
    for (const ShaderStencilOpValues* op : {&state.stencilBoth, &state.stencilFront, &state.stencilBack})
    {
        collect(op->comp);
        collect(op->pass);
        collect(op->fail);
        collect(op->zFail);
    }
    // Appends what the shader's list lacks, in the order met: 5, 7 joined with 7, 9 gives 5, 7, 9.
    for (int32_t id : statePropertyNames)
    {
        bool present = false;
        for (int32_t held : shaderNames)
            present = present || held == id;
        if (!present)
            shaderNames.push_back(id);
    }
}

// Removes passes the device cannot run; false means the sub-shader as a whole is unusable. On an
// early false, some passes may already be gone and the later ones have not had their flags
// computed.
bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    uint32_t removedModes = 0;
    uint32_t removedPaths = 0;
    bool changed = false;
    const int32_t lightModeTag = ShaderTag::GetKnownTag(kTagLightMode);
    uint32_t i = 0;
    while (i < m_Passes.size())
    {
        ShaderPass* pass = m_Passes[i];
        pass->ComputeFlags();
        if (pass->IsSupported(shaderName))
        {
            ++i;
            continue;
        }
        // An unsupported pass with no LightMode tag, or with one of the vertex-lit modes, rejects
        // the whole sub-shader instead of being dropped alone.
        const ShaderTagMap::const_iterator mode = pass->tags.find(lightModeTag);
        if (mode == pass->tags.end() || mode->second == ShaderTag::GetKnownTag(kTagVertex) ||
            mode->second == ShaderTag::GetKnownTag(kTagVertexLM) ||
            mode->second == ShaderTag::GetKnownTag(kTagVertexLMRGBM))
            return false;
        // Remembered before RemovePassAt, which may delete the pass.
        removedModes |= 1u << pass->lightMode;
        const ShaderRenderPath path = GetRenderPathOfLightMode(static_cast<ShaderLightMode>(pass->lightMode));
        if (path != kRenderPathNone)
            removedPaths |= 1u << path;
        RemovePassAt(i);
        changed = true;
    }
    // A second sweep also drops supported passes that share a light mode or render path with a
    // removed one, so no path is left with part of its passes. Because it needs the complete
    // masks, it cannot be joined to the first loop.
    if (removedModes != 0)
    {
        i = 0;
        while (i < m_Passes.size())
        {
            const int32_t mode = m_Passes[i]->lightMode;
            const ShaderRenderPath path = GetRenderPathOfLightMode(static_cast<ShaderLightMode>(mode));
            if ((removedModes & (1u << mode)) != 0 || (path != kRenderPathNone && (removedPaths & (1u << path)) != 0))
                RemovePassAt(i);
            else
                ++i;
        }
    }
    // Removals shift the passes, so the stored index may now name another pass or none.
    if (shadowCasterPass != -1 && changed)
        shadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    if (m_Passes.empty())
    {
        PrintShaderWarning("Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    return true;
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    // Runs backwards so that an erase moves only entries already visited.
    for (uint32_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (m_SubShaders[i]->RemoveUnsupportedPasses(name.c_str()))
            continue;
        // Set aside rather than deleted, so pointers to the sub-shader hold until a purge or the
        // destructor. The active and per-path indices are not adjusted here; UpdateActiveSubShader
        // computes them again.
        m_RemovedSubShaders.push_back(m_SubShaders[i]);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
}

// Also deletes sub-shaders set aside by earlier calls, so no pointer to a removed one may be in
// use.
void RuntimeShader::PurgeUnsupportedSubShaders()
{
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_RemovedSubShaders)
        ORVEX_DELETE(subShader, kMemShader);
    m_RemovedSubShaders.clear();
}

// Rebuilds the list behind ComputeStateKey from all passes. The default properties must be set
// first, because they decide which passes evaluate their states on each apply, and keys should be
// computed only afterwards, as the list determines them.
void RuntimeShader::CollectStateProperties()
{
    statePropertyNames.clear();
    for (SubShader* subShader : m_SubShaders)
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
            subShader->GetPass(p)->CollectStateProperties(m_DefaultProperties, statePropertyNames);
}
