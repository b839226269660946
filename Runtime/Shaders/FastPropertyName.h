#pragma once

// Interned shader property names. A FastPropertyName is the 32-bit
// identifier of a property text; -1 means none. File-scope names are built
// before the shader module's name map exists: their texts wait in a pending
// list (at most kMaxPendingShaderPropertyNames) and receive their identifiers
// when InitializeShaderPropertyNames creates the map and replays the list in
// order. Built-in names (known to the built-in lookup, which the shader module
// installs) receive their tagged identifiers (kind tag | table index); every other text receives the
// next number of a counter, the empty text "" being the first.
//
// Threading: names are built by static initializers and replayed on the main
// thread; lookups after that take the map's lock.

#include <cstdint>

enum : uint32_t
{
    kMaxPendingShaderPropertyNames = 500,
    kShaderPropertyVectorTag = 0x40000000u,
    kShaderPropertyMatrixTag = 0x80000000u,
    kShaderPropertyTextureTag = 0xC0000000u,
};

// The tagged identifier of a built-in name, or -1.
typedef int32_t (*BuiltinShaderPropertyLookup)(const char* name);

class FastPropertyName
{
public:
    FastPropertyName() = default;
    // Interns the text, or queues it while the name map does not exist.
    explicit FastPropertyName(const char* name) { Init(name); }

    // "<noninit>" gives -1; a text already known gives its identifier.
    void Init(const char* name);
    bool IsValid() const { return index != -1; }
    // The text of a non-built-in identifier; null when unknown.
    const char* GetName() const;

    int32_t index = -1;
};

// Creates the name map and the identifier-to-text array, interns "" and
// replays the pending names in order. Refuses a second call while the map
// exists.
void InitializeShaderPropertyNames();
// Frees every copied text, the map and the array.
void CleanupShaderPropertyNames();
bool HasShaderPropertyNameMap();
uint32_t GetPendingShaderPropertyNameCount();
// Null: no built-in names. Installed from the start: the device layer's
// built-in tables (LookupBuiltinShaderPropertyName).
void SetBuiltinShaderPropertyLookup(BuiltinShaderPropertyLookup lookup);
// The device's built-in vector, matrix and texture names (with their aliases
// and array names), tagged with their kind.
int32_t LookupBuiltinShaderPropertyName(const char* name);
// The identifier of a text without keeping a reference to the caller: before
// the name map exists only built-in names are known (others give -1).
int32_t InternShaderPropertyName(const char* name);
