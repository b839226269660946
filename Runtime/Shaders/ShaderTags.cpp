/*
 * Turns tag texts into small integer ids and back, and maps light modes to render paths. One
 * registry holds a map from text to id and an array from id to text, and the two grow together
 * under the exclusive lock. ShaderModule start-up fills it from two fixed tables, after which
 * Intern adds whatever new texts callers bring. The registry pointer itself is read without the
 * lock, so creation and destruction must not overlap with other calls.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Indexed by KnownShaderTag, so entries must stay in the order of that enum.
const char* const kKnownTagTexts[kKnownShaderTagCount] = {
    "LIGHTMODE",   "SHADOWCASTER",         "SHADOWCOLLECTOR", "Vertex",        "VertexLM",  "VertexLMRGBM",
    "true",        "QUEUE",                "REQUIREOPTIONS",  "FORCENOSHADOWCASTING", "IGNOREPROJECTOR",
    "SHADOWSUPPORT", "PASSFLAGS",          "RenderType",      "DisableBatching", "LodFading", "RenderPipeline",
};

struct LightModeRow
{
    const char* text;
    ShaderRenderPath path;
};
// The row number is the ShaderLightMode value; both StaticInitialize and GetRenderPathOfLightMode
// index by it, so a new mode needs its row at the matching place.
const LightModeRow kLightModes[kShaderLightModeCount] = {
    {"ALWAYS", kRenderPathNone},
    {"VERTEX", kRenderPathVertexLit},
    {"VERTEXLM", kRenderPathLightmappedVertexLit},
    {"VERTEXLMRGBM", kRenderPathLightmappedVertexLit},
    {"FORWARDBASE", kRenderPathForward},
    {"FORWARDADD", kRenderPathForward},
    {"PREPASSBASE", kRenderPathLegacyDeferred},
    {"PREPASSFINAL", kRenderPathLegacyDeferred},
    {"SHADOWCASTER", kRenderPathNone},
    {"SHADOWCOLLECTOR", kRenderPathNone},
    {"DEFERRED", kRenderPathDeferred},
    {"META", kRenderPathNone},
    {"MOTIONVECTORS", kRenderPathMotionVectors},
    {"NEVEREXECUTED", kRenderPathNone},
};

struct TextLessNoCase
{
    bool operator()(const char* a, const char* b) const { return StrICmp(a, b) < 0; }
};

struct TagRegistry
{
    // The keys are the same pointers that texts holds; the map does not own them.
    std::map<const char*, int32_t, TextLessNoCase,
             LabelledAllocator<std::pair<const char* const, int32_t>, kMemShader>>
        idByText;
    // Id -> the copied text.
    dynamic_array<char*> texts{kMemShader};
    int32_t known[kKnownShaderTagCount] = {};
    int32_t lightModes[kShaderLightModeCount] = {};
};

TagRegistry* s_Registry = nullptr;
ReadWriteSpinLock s_Lock;

void StaticInitializeCallback(void*)
{
    ShaderModule::StaticInitialize();
}

void StaticDestroyCallback(void*)
{
    ShaderModule::StaticDestroy();
}

StaticRegistration s_ShaderModuleRegistration("ShaderModule", StaticInitializeCallback, StaticDestroyCallback, 0);
} // namespace

int32_t ShaderTag::Intern(const char* text)
{
    if (text == nullptr || *text == '\0' || s_Registry == nullptr)
        return 0;
    {
        ReadWriteSpinLock::SharedLock lock(s_Lock);
        auto found = s_Registry->idByText.find(text);
        if (found != s_Registry->idByText.end())
            return found->second;
    }
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(ORVEX_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, text, length + 1);
    // The shared lock was dropped while the copy was made, so another thread may have registered
    // the same text meanwhile. The second search catches that, frees the spare copy and keeps one
    // id per text.
    ReadWriteSpinLock::ExclusiveLock lock(s_Lock);
    auto found = s_Registry->idByText.find(text);
    if (found != s_Registry->idByText.end())
    {
        ORVEX_FREE(kMemShader, copy);
        return found->second;
    }
    const int32_t id = static_cast<int32_t>(s_Registry->texts.size());
    s_Registry->texts.push_back(copy);
    // The key must be the registry's copy, since the caller's text may not outlive the call.
    s_Registry->idByText.emplace(copy, id);
    return id;
}

CoreString ShaderTag::GetName(int32_t id)
{
    if (id == 0)
        return CoreString();
    if (s_Registry != nullptr && id > 0)
    {
        // The lock covers the array read as well as the size check, because a concurrent Intern
        // can move the array when it grows.
        ReadWriteSpinLock::SharedLock lock(s_Lock);
        if (static_cast<uint32_t>(id) < s_Registry->texts.size())
            return CoreString(s_Registry->texts[static_cast<uint32_t>(id)]);
    }
    return CoreString("<unknown tag>");
}

int32_t ShaderTag::GetKnownTag(KnownShaderTag tag)
{
    if (s_Registry == nullptr || tag < 0 || tag >= kKnownShaderTagCount)
        return 0;
    return s_Registry->known[tag];
}

int32_t ShaderTag::GetLightModeTag(ShaderLightMode mode)
{
    if (s_Registry == nullptr || mode < 0 || mode >= kShaderLightModeCount)
        return 0;
    return s_Registry->lightModes[mode];
}

void ShaderTag::StaticInitialize()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = ORVEX_NEW(TagRegistry, kMemShader);
    // Registered first to occupy id 0, the value Intern also answers for null or empty text. The
    // 17 known tags then take 1 to 17, so "ALWAYS" gets 18 while "VERTEX" finds the existing id 4.
    Intern("<invalid>");
    for (int32_t i = 0; i < kKnownShaderTagCount; ++i)
        s_Registry->known[i] = Intern(kKnownTagTexts[i]);
    for (int32_t i = 0; i < kShaderLightModeCount; ++i)
        s_Registry->lightModes[i] = Intern(kLightModes[i].text);
}

void ShaderTag::StaticDestroy()
{
    if (s_Registry == nullptr)
        return;
    for (char* text : s_Registry->texts)
        ORVEX_FREE(kMemShader, text);
    // The map's keys already point to freed memory here; destroying the map compares no keys, so
    // they are not read.
    ORVEX_DELETE(s_Registry, kMemShader);
    s_Registry = nullptr;
}

ShaderRenderPath GetRenderPathOfLightMode(ShaderLightMode mode)
{
    if (mode < 0 || mode >= kShaderLightModeCount)
        return kRenderPathNone;
    return kLightModes[mode].path;
}

void ShaderModule::StaticInitialize()
{
    ShaderKeywordMap::StaticInitialize();
    ShaderTag::StaticInitialize();
}

void ShaderModule::StaticDestroy()
{
    // Reverse order of start-up.
    ShaderTag::StaticDestroy();
    ShaderKeywordMap::StaticDestroy();
}
