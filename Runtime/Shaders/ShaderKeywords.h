#pragma once

// Shader keywords: every keyword text of the process gets a small index in one
// global table, and a set of enabled keywords is a fixed 256-bit set
// (ShaderKeywordBits, bit k % 32 of word k / 32), so variant selection works
// on bit sets only. The table starts with the 32 built-in keywords at fixed
// indices (render loops switch them by index); other texts get the next free
// index the first time they are seen. A full table (256) gives every new text
// index 255 and logs, once, the error that lists the table.
//
// Threading: the table is guarded by one ReadWriteSpinLock (shared for
// lookups, exclusive to insert); bit sets are plain values owned by their
// holders.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"

enum : int32_t
{
    kMaxShaderKeywords = 256,
    kShaderKeywordWords = kMaxShaderKeywords / 32,
};

enum BuiltinShaderKeyword : int32_t
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowmask = 15,
    kKeywordFogLinear = 16,
    kKeywordFogExp = 17,
    kKeywordFogExp2 = 18,
    kKeywordEmission = 19,
    kKeywordVertexLightOn = 20,
    kKeywordSoftParticlesOn = 21,
    kKeywordHdrOn = 22,
    kKeywordLodFadePercentage = 23,
    kKeywordLodFadeCrossfade = 24,
    kKeywordInstancingOn = 25,
    kKeywordProceduralInstancingOn = 26,
    kKeywordSinglePassStereo = 27,
    kKeywordEtc1ExternalAlpha = 28,
    kKeywordStereoInstancingOn = 29,
    kKeywordStereoMultiviewOn = 30,
    kKeywordEditorVisualization = 31,
    kBuiltinShaderKeywordCount = 32,
};

struct ShaderKeywordBits
{
    uint32_t words[kShaderKeywordWords] = {};

    void Enable(int32_t keyword) { words[Word(keyword)] |= Bit(keyword); }
    void Disable(int32_t keyword) { words[Word(keyword)] &= ~Bit(keyword); }
    bool IsEnabled(int32_t keyword) const { return (words[Word(keyword)] & Bit(keyword)) != 0; }
    void Reset()
    {
        for (uint32_t& word : words)
            word = 0;
    }
    ShaderKeywordBits& operator|=(const ShaderKeywordBits& other)
    {
        for (int32_t i = 0; i < kShaderKeywordWords; ++i)
            words[i] |= other.words[i];
        return *this;
    }
    bool operator==(const ShaderKeywordBits& other) const
    {
        for (int32_t i = 0; i < kShaderKeywordWords; ++i)
            if (words[i] != other.words[i])
                return false;
        return true;
    }
    bool operator!=(const ShaderKeywordBits& other) const { return !(*this == other); }

private:
    static int32_t Word(int32_t keyword) { return (keyword >> 5) & (kShaderKeywordWords - 1); }
    static uint32_t Bit(int32_t keyword) { return 1u << (keyword & 31); }
};

class ShaderKeywordMap
{
public:
    // The index of the text, creating it when new; 255 when the table is
    // full and the text is not in it.
    static int32_t Create(const char* text);
    // The text of an index; "" when no keyword has it.
    static const char* GetName(int32_t index);
    // The number of keywords in the table.
    static int32_t GetCount();
    // Creates the table with the built-in keywords in their order; nothing
    // happens while it exists.
    static void StaticInitialize();
    static void StaticDestroy();
};

// Clears `bits` and sets the bit of each keyword of a blank-separated list.
void ParseKeywordString(const char* text, ShaderKeywordBits& bits);
// The texts of the set bits, sorted byte-wise.
void KeywordBitsToNames(const ShaderKeywordBits& bits, std::vector<CoreString>& names);
// KeywordBitsToNames joined by single blanks.
void KeywordBitsToString(const ShaderKeywordBits& bits, CoreString& text);
int32_t CountKeywordBits(const ShaderKeywordBits& bits);
