#include "Runtime/Core/Utilities/CommonTypeNameBuffer.h"

namespace
{
// The exact common-strings table of stored type trees (101 names, 1057
// bytes): offsets into it are written to files, so never reorder or extend
// it. The literal's own terminator is the final empty text.
const char kCommonTypeNameBuffer[] = "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0"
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
} // namespace

const char* GetCommonTypeNameBufferBegin()
{
    return kCommonTypeNameBuffer;
}

const char* GetCommonTypeNameBufferEnd()
{
    return kCommonTypeNameBuffer + sizeof(kCommonTypeNameBuffer);
}

size_t GetCommonTypeNameBufferSize()
{
    return sizeof(kCommonTypeNameBuffer);
}

const char* GetCommonTypeNameEmptyText()
{
    return kCommonTypeNameBuffer + sizeof(kCommonTypeNameBuffer) - 1;
}
