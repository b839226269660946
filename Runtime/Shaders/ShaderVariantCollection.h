#pragma once

// The ShaderVariantCollection asset (persistent id 200): shaders with, for
// each, the variants (a pass light mode and a keyword set) to prepare before
// the game first draws with them.
//
// Stored after the name: "m_Shaders", a map from "PPtr<Shader>" to
// "ShaderInfo", whose "variants" set holds "VariantInfo" records ("keywords":
// the keyword names joined by single blanks, "passType": the light mode).
// Reading makes keyword texts into bits in the global keyword table; each
// shader's variants are kept sorted by light mode, then by the keyword bits
// as one 256-bit number (word 7 most significant), without duplicates, so a
// read list in another order is sorted again; a repeated shader keeps its
// first entry.
//
// Threading: main thread; read on the loading thread.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;

struct ShaderVariantInfo
{
    ShaderKeywordBits keywords;
    int32_t passType = 0;

    bool operator<(const ShaderVariantInfo& other) const;
    bool operator==(const ShaderVariantInfo& other) const
    {
        return passType == other.passType && keywords == other.keywords;
    }

    static const char* GetTypeString() { return "VariantInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ShaderVariantShaderInfo
{
    // Sorted, no duplicates.
    dynamic_array<ShaderVariantInfo> variants{kMemShader};

    static const char* GetTypeString() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ShaderVariantCollection : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ORVEX_DECLARE_CLASS(ShaderVariantCollection, NamedObject)

    // False for a null shader or a pass type not below 14; Add answers
    // whether the variant was new, Remove whether it was there (the shader's
    // entry stays). A change clears the warmed-up state.
    bool Add(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords);
    bool Remove(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords);
    bool Contains(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords) const;
    void Clear();
    int32_t GetShaderCount() const { return static_cast<int32_t>(m_Shaders.size()); }
    int32_t GetVariantCount() const;
    bool IsWarmedUp() const { return m_WarmedUp; }
    // Draws each listed variant once with the first pass of its light mode
    // (ShaderWarmup.cpp); once until the next change.
    void WarmUp();

    // By shader instance identifier.
    const std::map<int32_t, ShaderVariantShaderInfo>& GetShaders() const { return m_Shaders; }

private:
    std::map<int32_t, ShaderVariantShaderInfo> m_Shaders;
    bool m_WarmedUp = false;
};

// The bits of script keyword texts: each trimmed of blanks and tabs at both
// ends; empty texts set nothing.
ShaderKeywordBits KeywordTextsToBits(const std::vector<CoreString>& texts);
