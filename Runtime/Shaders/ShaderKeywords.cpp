/*
 * Keeps the process-wide table that gives each keyword text an index, and converts between keyword
 * lists and bit sets. StaticInitialize must run before anything is looked up; after that the table
 * only grows until StaticDestroy, so an index keeps its meaning. ParseKeywordString sends each
 * word through Create, which inserts unknown ones, while the functions for names go the other way
 * through GetName.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Shaders/Internal/ShaderTextMap.h"

namespace
{
// The position is the index: entry n must be the text of value n in BuiltinShaderKeyword. A text
// inserted twice would shift all later ones.
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED",
    "DYNAMICLIGHTMAP_ON",
    "LIGHTMAP_SHADOW_MIXING",
    "SHADOWS_SHADOWMASK",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "ORVEX_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "INSTANCING_ON",
    "PROCEDURAL_INSTANCING_ON",
    "ORVEX_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA",
    "STEREO_INSTANCING_ON",
    "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION",
};

// The answer for texts that get no index of their own. The 256th text inserted has this index as
// well.
constexpr int32_t kOverflowKeyword = kMaxShaderKeywords - 1;
// Texts of up to this many bytes (with the terminator) are split on the stack.
constexpr size_t kStackScratch = 2000;

struct KeywordTable
{
    ShaderTextMap indexByText;
    // Index -> the copied text.
    dynamic_array<char*> texts{kMemShader};
};

KeywordTable* s_Table = nullptr;
ReadWriteSpinLock s_Lock;

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(ORVEX_MALLOC_ALIGNED(kMemShader, length + 1, 16));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Caller holds the lock shared.
void ReportFullTable(const char* text)
{
    CoreString message(kMemTempAlloc);
    message = FormatString("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                           "You will have to delete some shaders or make them use less keywords.\n"
                           "Keywords used in project now:",
                           int(kMaxShaderKeywords), text);
    // Iterates over the table, hence the need for the caller's lock: an insertion could move the
    // array meanwhile.
    for (const char* keyword : s_Table->texts)
    {
        message += " ";
        message += keyword;
    }
    LogMessageOnce(message.c_str(), kLogModeError, 0);
}
} // namespace

int32_t ShaderKeywordMap::Create(const char* text)
{
    ORVEX_ASSERT(s_Table != nullptr, "the keyword table exists from start-up");
    if (s_Table == nullptr || text == nullptr)
        return kOverflowKeyword;
    {
        // Most calls end here, with a known keyword and only the shared lock.
        ReadWriteSpinLock::SharedLock lock(s_Lock);
        auto found = s_Table->indexByText.find(text);
        if (found != s_Table->indexByText.end())
            return found->second;
        if (s_Table->texts.size() >= static_cast<uint32_t>(kMaxShaderKeywords))
        {
            ReportFullTable(text);
            return kOverflowKeyword;
        }
    }
    // Copied between the two locks, so that no allocation happens while other threads spin.
    char* copy = CopyText(text);
    ReadWriteSpinLock::ExclusiveLock lock(s_Lock);
    // Another thread may have inserted the same text, or filled the table, after the shared lock
    // was dropped. Both tests are therefore repeated, and the unneeded copy is freed.
    auto found = s_Table->indexByText.find(text);
    if (found != s_Table->indexByText.end())
    {
        ORVEX_FREE(kMemShader, copy);
        return found->second;
    }
    if (s_Table->texts.size() >= static_cast<uint32_t>(kMaxShaderKeywords))
    {
        ORVEX_FREE(kMemShader, copy);
        return kOverflowKeyword;
    }
    const int32_t index = static_cast<int32_t>(s_Table->texts.size());
    s_Table->texts.push_back(copy);
    // Keyed with the table's own copy, because the caller's text may be a scratch buffer that is
    // soon overwritten.
    s_Table->indexByText.emplace(copy, index);
    return index;
}

const char* ShaderKeywordMap::GetName(int32_t index)
{
    if (s_Table == nullptr || index < 0)
        return "";
    ReadWriteSpinLock::SharedLock lock(s_Lock);
    // The pointer stays usable after the lock is released: texts are neither moved nor freed
    // before StaticDestroy.
    return static_cast<uint32_t>(index) < s_Table->texts.size() ? s_Table->texts[static_cast<uint32_t>(index)] : "";
}

int32_t ShaderKeywordMap::GetCount()
{
    if (s_Table == nullptr)
        return 0;
    ReadWriteSpinLock::SharedLock lock(s_Lock);
    return static_cast<int32_t>(s_Table->texts.size());
}

void ShaderKeywordMap::StaticInitialize()
{
    if (s_Table != nullptr)
        return;
    // Assigned before the loop, since Create returns the overflow index while there is no table.
    s_Table = ORVEX_NEW(KeywordTable, kMemShader);
    for (const char* keyword : kBuiltinKeywords)
        Create(keyword);
}

void ShaderKeywordMap::StaticDestroy()
{
    // Takes no lock: all users must be done with the table and with the pointers they got from
    // GetName.
    if (s_Table == nullptr)
        return;
    for (char* text : s_Table->texts)
        ORVEX_FREE(kMemShader, text);
    ORVEX_DELETE(s_Table, kMemShader);
    s_Table = nullptr;
}

void ParseKeywordString(const char* text, ShaderKeywordBits& bits)
{
    bits.Reset();
    if (text == nullptr || *text == '\0')
        return;
    const size_t size = std::strlen(text) + 1;
    char stackScratch[kStackScratch];
    // A single word can be as long as the entire text, so a buffer of the text's size fits any
    // word and its terminator.
    char* scratch = size < kStackScratch ? stackScratch : static_cast<char*>(ORVEX_MALLOC(kMemTempAlloc, size));
    const char* at = text;
    while (*at != '\0')
    {
        const char* end = std::strchr(at, ' ');
        if (end == nullptr)
            end = at + std::strlen(at);
        // Empty words are skipped: "SPOT  FOG_EXP" with two blanks sets just bits 0 and 17.
        if (end != at)
        {
            const size_t length = size_t(end - at);
            std::memcpy(scratch, at, length);
            scratch[length] = '\0';
            bits.Enable(ShaderKeywordMap::Create(scratch));
        }
        // Steps over the blank but stays on the terminator, which ends the loop.
        at = *end == '\0' ? end : end + 1;
    }
    if (scratch != stackScratch)
        ORVEX_FREE(kMemTempAlloc, scratch);
}

void KeywordBitsToNames(const ShaderKeywordBits& bits, std::vector<CoreString>& names)
{
    names.clear();
    names.reserve(static_cast<size_t>(CountKeywordBits(bits)));
    for (int32_t k = 0; k < kMaxShaderKeywords; ++k)
        if (bits.IsEnabled(k))
            names.emplace_back(ShaderKeywordMap::GetName(k));
    // Sorted by text because indices depend on the order in which keywords were first seen; the
    // same set thus reads the same in every run.
    std::sort(names.begin(), names.end(),
              [](const CoreString& a, const CoreString& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}

void KeywordBitsToString(const ShaderKeywordBits& bits, CoreString& text)
{
    std::vector<CoreString> names;
    KeywordBitsToNames(bits, names);
    text.clear();
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            text += " ";
        text += names[i];
    }
}

int32_t CountKeywordBits(const ShaderKeywordBits& bits)
{
    int32_t count = 0;
    for (uint32_t word : bits.words)
        count += __builtin_popcount(word);
    return count;
}
