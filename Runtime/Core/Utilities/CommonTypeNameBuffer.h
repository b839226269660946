#pragma once

// The constant block of common type and field names shared by the
// serialized type trees and SharedConstString: zero-terminated texts one
// after another from "AABB" to "Type*", then one empty text at the very end.
// The first 1057 bytes are the stored format's common-strings table.
// Pointers into it are never counted or freed.
//
// Those 1057 bytes hold 101 names. Type trees
// (Runtime/Serialization/SerializedFile/CommonString.h) read their bit-31 name
// offsets from them, so the bytes are a stored format:
// CommonStringTable.OffsetsAndSizeAreTheStoredFormat guards them.

#include <cstddef>

// The exact common-strings table of stored type trees (101 names, 1057
// bytes): offsets into it are written to files, so never reorder or extend
// it. The literal's own terminator is the final empty text. One object for
// the whole program, so its texts have one address each.
inline constexpr char kCommonTypeNameBuffer[] =
    "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0"
    "bitset\0bool\0char\0ColorRGBA\0Component\0data\0deque\0double\0dynamic_array\0"
    "FastPropertyName\0first\0float\0Font\0GameObject\0Generic Mono\0GradientNEW\0"
    "GUID\0GUIStyle\0int\0list\0long long\0map\0Matrix4x4f\0MdFour\0MonoBehaviour\0"
    "MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0m_EditorHideFlags\0"
    "m_Enabled\0m_ExtensionPtr\0m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0"
    "m_MetaFlag\0m_Name\0m_ObjectHideFlags\0m_PrefabInternal\0m_PrefabParentObject\0"
    "m_Script\0m_StaticEditorFlags\0m_Type\0m_Version\0Object\0pair\0"
    "PPtr<Component>\0PPtr<GameObject>\0PPtr<Material>\0PPtr<MonoBehaviour>\0"
    "PPtr<MonoScript>\0PPtr<Object>\0PPtr<Prefab>\0PPtr<Sprite>\0PPtr<TextAsset>\0"
    "PPtr<Texture>\0PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0Quaternionf\0Rectf\0"
    "RectInt\0RectOffset\0second\0set\0short\0size\0SInt16\0SInt32\0SInt64\0SInt8\0"
    "staticvector\0string\0TextAsset\0TextMesh\0Texture\0Texture2D\0Transform\0"
    "TypelessData\0UInt16\0UInt32\0UInt64\0UInt8\0unsigned int\0unsigned long long\0"
    "unsigned short\0vector\0Vector2f\0Vector3f\0Vector4f\0"
    "m_ScriptingClassIdentifier\0Gradient\0Type*\0";

// The offset of a name of the block (the block's size when it has none);
// usable at compile time.
constexpr size_t FindCommonTypeNameOffset(const char* name)
{
    size_t offset = 0;
    while (offset + 1 < sizeof(kCommonTypeNameBuffer))
    {
        size_t i = 0;
        while (name[i] != 0 && kCommonTypeNameBuffer[offset + i] == name[i])
            ++i;
        if (name[i] == 0 && kCommonTypeNameBuffer[offset + i] == 0)
            return offset;
        while (kCommonTypeNameBuffer[offset] != 0)
            ++offset;
        ++offset;
    }
    return sizeof(kCommonTypeNameBuffer);
}

const char* GetCommonTypeNameBufferBegin();
// One past the final empty text's terminator.
const char* GetCommonTypeNameBufferEnd();
size_t GetCommonTypeNameBufferSize();
// The empty text at the end of the block.
const char* GetCommonTypeNameEmptyText();

inline bool IsInCommonTypeNameBuffer(const char* text)
{
    return text >= GetCommonTypeNameBufferBegin() && text < GetCommonTypeNameBufferEnd();
}
