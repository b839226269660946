#pragma once

// The engine resources of the default resource file ("Library/orvex default
// resources"): a fixed table of (name, class, local identifier) rows, each
// given an instance id at graphics start-up (RegisterBuiltinResources) and
// read from the file on first dereference. Engine code looks resources up by
// class and name; scripts through GetBuiltinResourceForScript.
//
// One manager per process, made empty by the start-up entry
// "BuiltinResourceManager" (InitializeBuiltinResourceManager, memory label
// Resource) and freed by its cleanup; the engine clean-up destroys the loaded
// resources after every other object (the error shader is what a material
// falls back on while its shader goes) and then empties the table
// (DestroyAllResources) when graphics had been initialised.
//
// Classes are looked up by their registry name at registration; a row whose
// class this build does not register keeps a null class, which orders before
// any class of the same name and matches no lookup by class.
//
// Threading: main thread only; the table has no lock.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Object;
struct RuntimeTypeRecord;

inline constexpr char kBuiltinResourceFilePath[] = "Library/orvex default resources";
// The second built-in resource file (the default material and its shader),
// beside the first in the data folder; scenes name it by this path
// lower-cased.
inline constexpr char kBuiltinExtraResourceFilePath[] = "Resources/orvex_builtin_extra";

struct BuiltinResourceEntry
{
    const char* name;
    const RuntimeTypeRecord* type;
    int64_t localIdentifier;
    int32_t instanceID;
};

class BuiltinResourceManager
{
public:
    BuiltinResourceManager();

    // Once, at graphics start-up: the path, the flag, an instance id for
    // every row (nothing is loaded), then the sort.
    void RegisterBuiltinResources();
    bool IsRegistered() const { return m_Registered; }

    // 0 when the pair is not in the table.
    int32_t FindInstanceID(const RuntimeTypeRecord* type, const char* name) const;
    // The resource when it loads and is of the class (or derives from it);
    // else logs "The resource <name> could not be loaded from the resource
    // file!" and answers null. Before registration every name but "Soft.psd"
    // answers null silently.
    Object* GetResource(const RuntimeTypeRecord* type, const CoreString& name) const;
    // The body of the script call: "Invalid path" raised for an empty path
    // (logged without a scripting runtime); the resource's managed wrapper
    // when its class is the managed type or derives from it, else null (always
    // null without a runtime).
    void* GetResourceForScript(void* systemType, const CoreString& path) const;

    // Destroys every loaded resource of the table (no loading), then empties
    // the table; the flag stays set.
    void DestroyAllResources();

    const dynamic_array<BuiltinResourceEntry>& GetEntries() const { return m_Entries; }
    const CoreString& GetResourceFilePath() const { return m_ResourceFilePath; }

private:
    dynamic_array<BuiltinResourceEntry> m_Entries;
    CoreString m_ResourceFilePath;
    bool m_Registered = false;
};

// Null before the start-up entry ran and after its cleanup.
BuiltinResourceManager* GetBuiltinResourceManager();
// The start-up entry's two callbacks (tests call them directly).
void InitializeBuiltinResourceManager();
void CleanupBuiltinResourceManager();

// The built-in resource's id, loaded first when `load` is set: 0 without the
// manager, or when the resource is not in the table or, loading, not in the
// file (the callers tolerate a missing resource).
int32_t FindBuiltinResourceInstanceID(const RuntimeTypeRecord* type, const char* name, bool load);

// The graphics start-up step: registers the rows once.
void InitializeBuiltinResources();
// The internal call "OrvexEngine.Resources::GetBuiltinResource"; null
// without a manager.
void* GetBuiltinResourceForScript(void* systemType, const CoreString& path);
