#pragma once

// Interned shader property names. A FastPropertyName is the 32-bit
// identifier of a property text; -1 means none ("<noninit>"). File-scope
// names are built before the shader module's name map exists: their texts
// wait in a pending list (at most kMaxPendingShaderPropertyNames) and receive
// their identifiers when FastPropertyName::StaticInitialize creates the map
// and replays the list in order.
//
// Identifiers: 0 .. 0x3FFFFFFF are ordinary names, numbered in interning
// order ("" is always 0) and indexing the name list; names the built-in lookup
// knows (by default the device layer's parameter tables) carry a kind tag in
// the top two bits over their table index: 0x40000000 vectors, 0x80000000
// matrices, 0xC0000000 textures. Tested as signed integers, vectors are the
// values >= 0x40000000, matrices those < -0x40000000, textures -0x40000000 ..
// -2. Built-in names enter the map (so they are found without asking the
// tables again) but not the list; their text reads back from the tables.
//
// Serialized form: a record of type "FastPropertyName" whose one field "name"
// ("string") holds the text; reading interns it.
//
// Threading: interning and lookups may run on any thread once the map exists;
// the map, the list and the counter are guarded by one ReadWriteSpinLock
// (shared for lookups, exclusive for insertions; text copies are made outside
// it). The pending list is used only by single-threaded static
// initialisation.
//
// Where the pieces live (shader values): Runtime/Shaders/FastPropertyName.h
// (interned names), ShaderPropertySheet.h (property sheets), ShaderKeywords.h,
// ShaderTags.h (tags, light modes, the shader module's start-up),
// ShadingContext.h (global values and time); the tables' lock:
// Runtime/Core/Threads/ReadWriteSpinLock.h; name_HDR constants:
// Runtime/Textures/TextureDecodeValues.h.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

enum : uint32_t
{
    kMaxPendingShaderPropertyNames = 500,
    kShaderPropertyVectorTag = 0x40000000u,
    kShaderPropertyMatrixTag = 0x80000000u,
    kShaderPropertyTextureTag = 0xC0000000u,
    kShaderPropertyTagMask = 0xC0000000u,
    kShaderPropertyIndexMask = 0x3FFFFFFFu,
};

// The tagged identifier of a built-in name, or -1.
typedef int32_t (*BuiltinShaderPropertyLookup)(const char* name);

class FastPropertyName
{
public:
    FastPropertyName() = default;
    // Interns the text, or queues it while the name map does not exist (the
    // text must then stay valid until start-up).
    explicit FastPropertyName(const char* name) { Init(name); }

    // "<noninit>" gives -1; a text already known gives its identifier.
    void Init(const char* name);
    // Sets the identifier of the interned name whose Hash28 equals the low 28
    // bits of `hash`; of several, the last in byte order of the texts; -1 when
    // none matches.
    void InitBy28BitHash(uint32_t hash);
    bool IsValid() const { return index != -1; }
    // The text of the identifier; "<noninit>" when it names nothing.
    const char* GetName() const;

    // CRC-32 of the text's bytes masked to 28 bits.
    static uint32_t Hash28(const char* text);

    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Creates the name map and the list, interns "" and replays the pending
    // names in order. Nothing happens while the map exists.
    static void StaticInitialize();
    // Frees every copied text, the map and the list.
    static void StaticDestroy();

    int32_t index = -1;
};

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
// The identifier of a text as a plain integer (animation bindings, scripts).
inline int32_t GetPropertyNameId(const char* name)
{
    return InternShaderPropertyName(name);
}

template<class TransferFunction>
void FastPropertyName::Transfer(TransferFunction& transfer)
{
    CoreString text(GetName());
    transfer.Transfer(text, "name");
    // Interned without queueing: the text is a temporary.
    if (transfer.IsReading())
        index = InternShaderPropertyName(text.c_str());
}

inline bool IsVectorBuiltinPropertyId(int32_t id)
{
    return id >= static_cast<int32_t>(kShaderPropertyVectorTag);
}
inline bool IsMatrixBuiltinPropertyId(int32_t id)
{
    return id < -static_cast<int32_t>(kShaderPropertyVectorTag);
}
inline bool IsTextureBuiltinPropertyId(int32_t id)
{
    return id >= -static_cast<int32_t>(kShaderPropertyVectorTag) && id <= -2;
}
inline int32_t BuiltinPropertyIndex(int32_t id)
{
    return static_cast<int32_t>(static_cast<uint32_t>(id) & kShaderPropertyIndexMask);
}
