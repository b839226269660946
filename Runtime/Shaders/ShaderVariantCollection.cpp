/*
 * Keeps a sorted, duplicate-free variant list for each shader instance identifier and moves it to
 * and from the stored asset. Add, Remove and Contains find their place by binary search, so
 * whatever fills a list has to leave it in the order of ShaderVariantInfo::operator<: Add inserts
 * at the lower bound, and a read sorts after the transfer. Add and Remove clear m_WarmedUp only
 * when a list really changed, which lets the next WarmUp draw again. KeywordTextsToBits stands
 * apart and turns texts into the keyword bits these methods take.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <utility>

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Shaders/Shader.h"

ORVEX_IMPLEMENT_CLASS(ShaderVariantCollection, 200)
IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

namespace
{
// Light modes 0 "ALWAYS" .. 13 "NEVEREXECUTED".
constexpr int32_t kPassTypeCount = 14;

bool ValidPassType(int32_t passType)
{
    return passType >= 0 && passType < kPassTypeCount;
}

void SortAndUnique(dynamic_array<ShaderVariantInfo>& variants)
{
    // std::unique drops only neighbouring equals, so the sort has to come first: B, A, B becomes
    // A, B, B and then A, B.
    std::sort(variants.begin(), variants.end());
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
}
} // namespace

bool ShaderVariantInfo::operator<(const ShaderVariantInfo& other) const
{
    if (passType != other.passType)
        return passType < other.passType;
    // Every word takes part, so that two different variants never compare as equivalent; otherwise
    // the binary search in Contains would answer for the wrong one.
    for (int32_t word = kShaderKeywordWords - 1; word >= 0; --word)
        if (keywords.words[word] != other.keywords.words[word])
            return keywords.words[word] < other.keywords.words[word];
    return false;
}

template<class TransferFunction>
void ShaderVariantInfo::Transfer(TransferFunction& transfer)
{
    // Names are stored because bit positions belong to the global keyword table. A transfer that
    // neither reads nor writes passes an empty text and leaves the keywords alone.
    CoreString text(kMemTempAlloc);
    if constexpr (TransferFunction::IsWriting())
        KeywordBitsToString(keywords, text);
    transfer.Transfer(text, "keywords");
    if constexpr (TransferFunction::IsReading())
        ParseKeywordString(text.c_str(), keywords);
    transfer.Transfer(passType, "passType");
}

template<class TransferFunction>
void ShaderVariantShaderInfo::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(variants, "variants", "set", kNoTransferFlags);
    // A list saved in order can still arrive unsorted, since its names may have other bit
    // positions in this process.
    if constexpr (TransferFunction::IsReading())
        SortAndUnique(variants);
}

INSTANTIATE_TEMPLATE_TRANSFER(ShaderVariantInfo)
INSTANTIATE_TEMPLATE_TRANSFER(ShaderVariantShaderInfo)

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    typedef std::pair<PPtr<Shader>, ShaderVariantShaderInfo> Entry;
    dynamic_array<Entry> entries(kMemTempAlloc);
    // A remap also needs the entries filled, as it rewrites the pointers inside them.
    if constexpr (!TransferFunction::IsReading())
        for (const auto& entry : m_Shaders)
            entries.emplace_back(PPtr<Shader>::FromInstanceID(entry.first), entry.second);
    transfer.TransferWithTypeString(entries, "m_Shaders", "map", kNoTransferFlags);
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
    {
        // Keys rewritten in place by a remap give the map again.
        m_Shaders.clear();
        // emplace ignores a key already present. If a remap turns identifiers 5 and 9 both into
        // 12, the variants of 5 stay and those of 9 are dropped.
        for (const Entry& entry : entries)
            m_Shaders.emplace(entry.first.GetInstanceID(), entry.second);
    }
}

bool ShaderVariantCollection::Add(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords)
{
    if (shader == nullptr || !ValidPassType(passType))
        return false;
    // The subscript creates the entry of a new shader, so the arguments are checked before it; a
    // refused call leaves no empty entry behind.
    dynamic_array<ShaderVariantInfo>& variants = m_Shaders[shader->GetInstanceID()].variants;
    ShaderVariantInfo variant;
    variant.keywords = keywords;
    variant.passType = passType;
    auto at = std::lower_bound(variants.begin(), variants.end(), variant);
    if (at != variants.end() && *at == variant)
        return false;
    variants.insert(at, variant);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::Remove(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords)
{
    if (shader == nullptr || !ValidPassType(passType))
        return false;
    // Uses find, not the subscript, so that asking about an unknown shader adds no entry.
    auto found = m_Shaders.find(shader->GetInstanceID());
    if (found == m_Shaders.end())
        return false;
    dynamic_array<ShaderVariantInfo>& variants = found->second.variants;
    ShaderVariantInfo variant;
    variant.keywords = keywords;
    variant.passType = passType;
    auto at = std::lower_bound(variants.begin(), variants.end(), variant);
    // The lower bound is the first variant not less than the one sought, which may be a different
    // one or the end, so both are ruled out before erasing.
    if (at == variants.end() || !(*at == variant))
        return false;
    variants.erase(at);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::Contains(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords) const
{
    if (shader == nullptr || !ValidPassType(passType))
        return false;
    auto found = m_Shaders.find(shader->GetInstanceID());
    if (found == m_Shaders.end())
        return false;
    ShaderVariantInfo variant;
    variant.keywords = keywords;
    variant.passType = passType;
    return std::binary_search(found->second.variants.begin(), found->second.variants.end(), variant);
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

// A shader whose variants were all removed adds 0 here but still counts in GetShaderCount.
int32_t ShaderVariantCollection::GetVariantCount() const
{
    int32_t count = 0;
    for (const auto& entry : m_Shaders)
        count += static_cast<int32_t>(entry.second.variants.size());
    return count;
}

ShaderKeywordBits KeywordTextsToBits(const std::vector<CoreString>& texts)
{
    ShaderKeywordBits bits;
    for (const CoreString& text : texts)
    {
        const char* begin = text.c_str();
        const char* end = begin + text.size();
        while (begin < end && (*begin == ' ' || *begin == '\t'))
            ++begin;
        while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        if (begin == end)
            continue;
        // Create gets a zero-terminated text, so the trimmed range is copied. A blank inside the
        // text stays: "A B" is passed on as one name.
        const CoreString trimmed(begin, size_t(end - begin), kMemTempAlloc);
        bits.Enable(ShaderKeywordMap::Create(trimmed.c_str()));
    }
    return bits;
}
