#pragma once

// The parsed form of a shader asset ("m_ParsedForm" of a Shader): its
// property list, sub-shaders with their passes, per-stage program lists, tag
// maps and named dependencies, down to the sub-program records
// (SerializedSubProgram.h) and the render state (SerializedShaderState.h).
// The runtime shader is built from it once after loading, and it is then
// released.
//
// Parameter records store no names in the stream: each pass keeps one name
// table ("m_NameIndices", name to index, ordered by name) that the records
// refer to by m_NameIndex. After any read of a pass ResolvePassNames gives
// every record its name (indices not in the table leave the name empty) and
// each sub-program its keyword set (creating the keywords in the global
// table); before a write RebuildPassNameTable
// numbers the names again 0, 1, 2 ... in first-use order (parameters in the
// fixed record order, then each sub-program's keywords in ascending bit order), whatever the stored
// numbering was.
//
// Every record keeps the default version 1. None holds object references.
//
// Threading: owned by the one shader being read or built.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/SerializedSubProgram.h"

// Property kinds (m_Type): 3 is a float like 2; other values are carried only.
enum SerializedPropertyType
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};

// Property flags (m_Flags); only kSerializedPropertyFlagGamma is read.
enum : uint32_t
{
    kSerializedPropertyFlagHideInInspector = 1,
    kSerializedPropertyFlagPerRendererData = 2,
    kSerializedPropertyFlagNoScaleOffset = 4,
    kSerializedPropertyFlagNormal = 8,
    kSerializedPropertyFlagHDR = 16,
    kSerializedPropertyFlagGamma = 32,
};

struct SerializedTextureProperty
{
    // A built-in default texture's name.
    CoreString m_DefaultName{kMemShader};
    int32_t m_TexDim = 1;

    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedProperty
{
    CoreString m_Name{kMemShader};
    CoreString m_Description{kMemShader};
    dynamic_array<CoreString> m_Attributes{kMemShader};
    int32_t m_Type = kSerializedPropertyColor;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;

    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedProperties
{
    dynamic_array<SerializedProperty> m_Props{kMemShader};

    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Role name ("from") and the name of the shader that plays it ("to").
struct SerializedShaderDependency
{
    CoreString from{kMemShader};
    CoreString to{kMemShader};

    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Every compiled variant of one stage.
struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms{kMemShader};

    static const char* GetTypeString() { return "SerializedProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum SerializedPassType
{
    kPassTypeNormal = 0,
    kPassTypeUse = 1,
    kPassTypeGrab = 2,
};

enum
{
    kSerializedProgramSlotCount = 6
};

class SerializedPass
{
public:
    typedef std::pair<CoreString, int32_t> NameIndex;

    // After a read: names of the parameter records and keyword sets of the
    // sub-programs of every slot whose mask bit is set, from the name table.
    void ResolvePassNames();
    // Before a write: the name table and every m_NameIndex and
    // m_KeywordIndices, numbered in first-use order.
    void RebuildPassNameTable();
    // The index of a name, added with the next number when new.
    int32_t GetOrAddNameIndex(const CoreString& name);

    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Ordered by name, byte-wise.
    dynamic_array<NameIndex> m_NameIndices{kMemShader};
    int32_t m_Type = kPassTypeNormal;
    SerializedShaderState m_State;
    // Bit i: slot i holds a program (files use bits 1..5).
    uint32_t m_ProgramMask = 0;
    // Indexed by stage; slot 0 is never stored.
    SerializedProgram m_Programs[kSerializedProgramSlotCount];
    bool m_HasInstancingVariant = false;
    // A use-pass: "<shader name>/<pass name>".
    CoreString m_UseName{kMemShader};
    // A grab pass: its name, texture property and tags.
    CoreString m_Name{kMemShader};
    CoreString m_TextureName{kMemShader};
    SerializedTagMap m_Tags;
};

struct SerializedSubShader
{
    dynamic_array<SerializedPass> m_Passes{kMemShader};
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders{kMemShader};
    CoreString m_Name{kMemShader};
    CoreString m_CustomEditorName{kMemShader};
    CoreString m_FallbackName{kMemShader};
    dynamic_array<SerializedShaderDependency> m_Dependencies{kMemShader};
    bool m_DisableNoSubshadersMessage = false;

    // The "to" of the first dependency whose "from" is `roleName`, or null.
    const CoreString* FindDependency(const char* roleName) const;

    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
