#pragma once

// The global manager that makes shaders findable by name (manager table slot
// 4, "ScriptMapper"): every shader the game's data lists under its name, and
// the fixed rename table of old built-in shader names (FindLegacyShaderRename,
// Shader.h) that keeps those names working.
//
// NameToObjectMap keeps the stored map (shader to name, one entry per shader,
// in instance-id order) and, in memory only, a name index rebuilt after every
// read: the names in byte order (a prefix before the longer name), equal names
// in insertion order. Among shaders of one name the last one whose hide flags
// are not the full set 61 wins; when all carry it, the first one does.
//
// Stored after the manager base: "m_Shaders" ("NameToObjectMap" with the one
// member "m_ObjectToName", a "map" of "pair" {"first" "PPtr<Shader>",
// "second" "string"}), then "m_PreloadShaders". The unused-asset scan's
// reference walk (kTransferUnusedAssetScan) skips the map unless
// m_PreloadShaders is set.
//
// The class's start-up points the shader layer's lookup by name
// (SetShaderLookupByName) at the manager of slot 4; with no manager loaded
// nothing is found.
//
// Threading: main thread.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Shaders/Shader.h"

class NameToObjectMap
{
public:
    typedef std::pair<PPtr<Shader>, CoreString> Entry;
    typedef std::pair<CoreString, PPtr<Shader>> IndexEntry;

    explicit NameToObjectMap(MemoryLabel label = kMemShader) : m_ObjectToName(label), m_NameIndex(label) {}

    // The shader of that name (loaded when it is not in memory), or null.
    Shader* Find(const char* name) const;
    // Rebuilds the name index from the stored map.
    void Rebuild();

    // Sets (or replaces) the name of a shader, keeping the map in instance-id
    // order and the index current; for tools and tests.
    void Add(PPtr<Shader> shader, const CoreString& name);

    const dynamic_array<Entry>& GetEntries() const { return m_ObjectToName; }

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void SortEntries();

    dynamic_array<Entry> m_ObjectToName;
    dynamic_array<IndexEntry> m_NameIndex;
};

class ScriptMapper : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    ScriptMapper(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(ScriptMapper, GlobalGameManager)

    // By name, then by the current name of an old built-in name; null when
    // neither finds a shader.
    Shader* FindShader(const char* name) const;

    NameToObjectMap& GetShaders() { return m_Shaders; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

    static void InitializeClass();
    static void CleanupClass();

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

// The manager of slot 4, or null.
ScriptMapper* GetScriptMapper();
