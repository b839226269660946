#pragma once

// The per-pass cache of a material's recorded pass applications, and the
// material pass application that uses it.
//
// A cache keeps four entries (a display list, the keyword set the pass was
// applied with and the six chosen sub-programs) and four recency bytes: byte
// k names an entry in bits 0-6 and has bit 7 once the entry holds data; byte
// 0 is the most recent. A new cache has the bytes 3, 2, 1, 0, so entries fill
// in the order 0, 1, 2, 3; an insertion replaces the least recent one.
//
// Caching needs a device that records (GfxDevice::BeginRecording) and
// graphics jobs off; passes that grab or whose render state reads values
// outside the material are applied every time and never recorded.
//
// Threading: main thread only (graphics jobs off).

#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderProgram.h"

class GfxDisplayList;
class GrabPassTextureMap;
class MaterialSharedData;
class Shader;
class ShaderPass;
class ShadingContext;

struct MaterialPassCacheEntry
{
    GfxDisplayList* list = nullptr;
    ShaderKeywordBits keywords;
    ShaderSubProgram* subPrograms[kShaderProgramStageCount] = {};
};

struct MaterialPassCache
{
    enum : uint8_t
    {
        kEntryCount = 4,
        kFilled = 0x80,
        kIndexMask = 0x7F,
    };

    // Null on a miss; a hit becomes the most recent.
    MaterialPassCacheEntry* Find(const ShaderKeywordBits& keywords);
    // Into the least recent entry, releasing its list; takes over the list's
    // reference.
    void Insert(const MaterialPassCacheEntry& entry);
    // Releases every entry's list; the recency bytes return to 3, 2, 1, 0.
    void ReleaseEntries();

    MaterialPassCacheEntry entries[kEntryCount];
    uint8_t recency[kEntryCount] = {3, 2, 1, 0};
};

// The cache of `pass`, created (and listed) when the material has none yet.
MaterialPassCache& FindOrCreatePassCache(MaterialSharedData& data, const ShaderPass* pass);

// Applies `pass` with the material's values and keywords ORed into the
// context's for the call; answers the vertex channel mask or -1.
// `subProgramsOut` (may be null) receives the six chosen sub-programs.
int32_t ApplyMaterialPass(MaterialSharedData& data, ShadingContext& context, Shader* shader, ShaderPass* pass,
                          GrabPassTextureMap* grabTextures, bool useCache, ShaderSubProgram** subProgramsOut);
// The same without the keyword change.
int32_t ApplyPassCached(MaterialSharedData& data, ShadingContext& context, Shader* shader, ShaderPass* pass,
                        GrabPassTextureMap* grabTextures, bool useCache, ShaderSubProgram** subProgramsOut);
