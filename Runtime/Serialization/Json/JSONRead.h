#pragma once

// The JSON reading stream kind: runs a transfer routine against a parsed
// document. Every named field is looked up as a member of the current JSON
// object (the first member of that name; then the former names registered
// for the containing type, the reader's own table before the global one);
// a missing member leaves the field unchanged, DidReadLastField telling
// whether it was there. Values of another JSON kind than the field's are
// converted (ReadInt32 and the others below), never refused.
//
//   JSONRead reader(text, flags);            // copies the strings
//   if (!reader.HasParseError() && reader.GetRoot()->IsObject())
//       reader.Transfer(value, "name");
//
// Parsing accepts NaN, Inf and Infinity (with a sign) as numbers; a text
// with many brackets is parsed iteratively, so deep nesting fails with a
// parse error instead of exhausting the stack. Rendered floats read back unchanged; long doubles may differ in
// the last place. In-situ parsing decodes the strings inside the
// caller's buffer, which must then outlive the reader unchanged.
//
// Versions: GetSerializedVersion reads "serializedVersion" (a number or a
// decimal string) of the value being read, else of the nodes that enclose
// it, innermost first, 1 when none has one; IsOldVersion(v) holds for
// stored versions up to v.
//
// Threading: a reader belongs to the thread that parsed its document.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Json/JsonAllocator.h"
#include "Runtime/Serialization/Json/JsonValueForms.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

class SerializedFieldRenameTable;

class JSONRead : public TransferBase
{
public:
    static constexpr bool IsReading() { return true; }

    // Parses a copy of the strings of `text`; the text is left as it is.
    JSONRead(const char* text, TransferFlags flags, MemoryLabel label = kMemDefault);
    // With inSitu the strings are decoded inside `text` and point into it.
    JSONRead(char* text, TransferFlags flags, MemoryLabel label, bool inSitu);
    ~JSONRead();
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    // Arrays and objects nested deeper than this fail as a parse error
    // (kParseErrorTooDeep).
    static constexpr int kMaxNestingDepth = 1000;
    static constexpr int kParseErrorTooDeep = 18;
    bool HasParseError() const { return m_NestsTooDeeply || m_Document.HasParseError(); }
    int GetParseErrorCode() const
    {
        if (m_NestsTooDeeply)
            return kParseErrorTooDeep;
        return m_StartsWithoutValue ? int(rapidjson::kParseErrorDocumentEmpty) : int(m_Document.GetParseError());
    }
    size_t GetParseErrorOffset() const { return m_Document.GetErrorOffset(); }
    // The parser's English text for an error code; "Unknown error." outside
    // the table.
    static const char* GetParseErrorText(int code);
    const JsonValue& GetRoot() const { return m_Document; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags meta = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, JsonFormTraits<T>::GetTypeString(), meta);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags meta);
    template<class T>
    void TransferRoot(T& object, const char*)
    {
        object.Transfer(*this);
    }
    // The current node converted into a basic value.
    template<class T>
    void TransferBasicData(T& data);
    // The current node into an array (null empties it; another kind logs
    // "Unexpected node type." and keeps it) or, for a CoreString, a string.
    template<class C>
    void TransferSTLStyleArray(C& container, TransferMetaFlags meta);
    void TransferObjectReference(int32_t& instanceID);
    void Align() {}

    int32_t GetSerializedVersion();
    bool IsCurrentVersion() { return GetSerializedVersion() == m_DeclaredVersion; }
    bool IsOldVersion(int32_t version) { return GetSerializedVersion() <= version; }
    bool IsVersion(int32_t version) { return GetSerializedVersion() == version; }
    bool DidReadLastField() const { return m_DidReadLastField; }

    // A member of an object node (renames through the current type name), or
    // the next element of an array node; null when there is none.
    const JsonValue* FindMember(const JsonValue& node, const char* name);

    // Conversions of the current node.
    int32_t ReadInt32() const;
    uint32_t ReadUInt32() const;
    // With kMetaTransferUsingFlowMappingStyle in the flags the node's string
    // of 16 hex digits gives the value's bytes; anything else leaves `value`.
    void ReadInt64(void* value, bool isSigned) const;
    double ReadDouble() const;
    bool ReadBool() const;
    void ReadString(CoreString& text) const;

    const JsonValue* GetCurrentNode() const { return m_CurrentNode; }
    void SetCurrentNode(const JsonValue* node) { m_CurrentNode = node; }
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    void SetCurrentTypeName(const char* typeName) { m_CurrentTypeName = typeName; }
    TransferMetaFlags GetMetaFlags() const { return m_Meta.flags; }
    void SetDidReadLastField(bool found) { m_DidReadLastField = found; }
    // Consulted before the global rename table; may be null.
    void SetRenameTable(const SerializedFieldRenameTable* table) { m_RenameTable = table; }

    // The flags and the version of the value being read; a field found
    // enters a fresh one (its version not yet looked up) and its scope keeps
    // the enclosing value's to put back, so no stack moves per field.
    struct MetaEntry
    {
        int32_t version;
        TransferMetaFlags flags;
    };

    // Looks a named member up as the family's first steps do: false when the
    // field is skipped or the current node is no object. On true the member
    // (null when missing) is the current node and `scope` restores the
    // previous state; the managed field commands use it for nested objects.
    // One field being read: what was current when it began (its enclosing
    // node). The open scopes form the enclosing-node stack, innermost first,
    // through `outer`.
    struct FieldScope
    {
        const JsonValue* node;
        const char* typeName;
        MetaEntry enclosing;
        bool pushed;
        const FieldScope* outer;
    };
    bool BeginField(FieldScope& scope, const char* name, const char* typeName, TransferMetaFlags meta);
    void EndField(FieldScope& scope);
    // Logs "Unexpected node type." (a member of the wrong kind for an array).
    void LogUnexpectedNode() const;

private:
    void Parse(char* mutableText, const char* text, bool inSitu);
    // The first member of an object named by the `length` bytes of `name`.
    // Inline, so that a field name given as a literal has its length (and
    // the comparison of its bytes) worked out where it is transferred.
    static const JsonValue* FindNamedMember(const JsonValue& object, const char* name, size_t length);
    // The look-up under the former names of the field, once its own name is
    // missing.
    const JsonValue* FindRenamedMember(const JsonValue& node, const char* name);
    const JsonValue* FindMemberExact(const JsonValue& node, const char* name);
    const JsonValue* FindMemberInTable(const SerializedFieldRenameTable& table, const JsonValue& node,
                                       const char* name);

    template<class Element>
    void ReadElement(Element& element);

    const char* m_CurrentTypeName;
    bool m_DidReadLastField;
    const JsonValue* m_CurrentNode;
    MetaEntry m_Meta;
    // The innermost open field (null outside every field).
    const FieldScope* m_InnermostScope = nullptr;
    const SerializedFieldRenameTable* m_RenameTable;
    JsonAllocator m_ChunkAllocator;
    JsonPoolAllocator m_Allocator;
    JsonDocument m_Document;
    // The next element a named look-up takes from an array node.
    uint32_t m_ArrayPosition = 0;
    bool m_NestsTooDeeply = false;
    bool m_StartsWithoutValue = false;
};

// Resizes a growable array for a JSON read: an array without storage takes
// the reader's label; existing elements are kept, added ones initialised.
template<class T, size_t Align>
void JsonResizeForRead(dynamic_array<T, Align>& data, uint32_t count, MemoryLabel label)
{
    if (data.capacity() == 0 && data.owns_data())
        data.set_label(label);
    data.resize_initialized(count);
}
template<class C>
void JsonResizeForRead(C& data, uint32_t count, MemoryLabel label)
{
    SerializeTraits<C>::ResizeForRead(data, count, label);
}

inline const JsonValue* JSONRead::FindNamedMember(const JsonValue& object, const char* name, size_t length)
{
    // Parsed names end in a zero, so the first bytes compare before the rest
    // even for an empty name; most names of the same length differ there.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    {
        if (it->name.GetStringLength() != length)
            continue;
        const char* memberName = it->name.GetString();
        if (memberName[0] == name[0] && std::memcmp(memberName, name, length) == 0)
            return &it->value;
    }
    return nullptr;
}

// Inline: it runs for every field read.
inline bool JSONRead::BeginField(FieldScope& scope, const char* name, const char* typeName, TransferMetaFlags meta)
{
    m_DidReadLastField = false;
    if (HasFlag(kTransferSkipMarkedFields) && (meta & kMetaSkipMarked))
        return false;
    const JsonValue* member;
    if (name != nullptr)
    {
        if (m_CurrentNode == nullptr || !m_CurrentNode->IsObject())
            return false;
        member = FindNamedMember(*m_CurrentNode, name, std::strlen(name));
        if (member == nullptr)
            member = FindRenamedMember(*m_CurrentNode, name);
    }
    else
        member = m_CurrentNode != nullptr ? FindMember(*m_CurrentNode, name) : nullptr;
    scope.node = m_CurrentNode;
    scope.typeName = m_CurrentTypeName;
    scope.pushed = member != nullptr;
    scope.outer = m_InnermostScope;
    m_InnermostScope = &scope;
    m_CurrentNode = member;
    m_CurrentTypeName = typeName;
    if (member != nullptr)
    {
        scope.enclosing = m_Meta;
        m_Meta = {-1, meta | m_Meta.flags};
    }
    return true;
}

inline void JSONRead::EndField(FieldScope& scope)
{
    if (scope.pushed)
    {
        m_Meta = scope.enclosing;
        m_DidReadLastField = true;
    }
    m_CurrentNode = scope.node;
    m_CurrentTypeName = scope.typeName;
    m_InnermostScope = scope.outer;
}

template<class T>
void JSONRead::TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags meta)
{
    FieldScope scope;
    if (!BeginField(scope, name, typeName, meta))
        return;
    if (m_CurrentNode != nullptr)
    {
        if constexpr (SerializeTraits<T>::kIsBasicType)
            TransferBasicData(data);
        else
            JsonFormTraits<T>::Transfer(data, *this);
    }
    EndField(scope);
}

template<class T>
void JSONRead::TransferBasicData(T& data)
{
    if constexpr (std::is_same_v<T, bool>)
        data = ReadBool();
    else if constexpr (std::is_same_v<T, uint8_t>)
    {
        if (m_CurrentNode->IsBool() && (GetMetaFlags() & kMetaTreatIntegerAsBoolean))
            data = m_CurrentNode->IsTrue() ? 1 : 0;
        else
            data = static_cast<uint8_t>(ReadUInt32());
    }
    else if constexpr (std::is_floating_point_v<T>)
        data = static_cast<T>(ReadDouble());
    else if constexpr (sizeof(T) == 8)
        ReadInt64(&data, std::is_signed_v<T>);
    else if constexpr (std::is_signed_v<T>)
        data = static_cast<T>(ReadInt32());
    else
        data = static_cast<T>(ReadUInt32());
}

template<class Element>
void JSONRead::ReadElement(Element& element)
{
    typedef JsonFormTraits<Element> ElementTraits;
    if constexpr (SerializeTraits<Element>::kIsBasicType)
        TransferBasicData(element);
    else
    {
        // A value of its own: its version is looked up in its own node; the
        // flags stay those of the array field.
        const MetaEntry enclosing = m_Meta;
        m_Meta.version = -1;
        ElementTraits::Transfer(element, *this);
        m_Meta = enclosing;
    }
}

template<class C>
void JSONRead::TransferSTLStyleArray(C& container, TransferMetaFlags)
{
    if constexpr (std::is_same_v<C, CoreString>)
    {
        ReadString(container);
    }
    else
    {
        typedef SerializeTraits<C> Traits;
        typedef typename Traits::value_type Element;
        const JsonValue* arrayNode = m_CurrentNode;
        if (arrayNode->IsNull())
        {
            JsonResizeForRead(container, 0, m_MemLabel);
            return;
        }
        if (!arrayNode->IsArray())
        {
            LogUnexpectedNode();
            return;
        }
        const char* typeName = m_CurrentTypeName;
        const uint32_t count = arrayNode->Size();
        JsonResizeForRead(container, count, m_MemLabel);
        Element* elements = Traits::Data(container);
        for (uint32_t i = 0; i < count; ++i)
        {
            m_CurrentNode = &(*arrayNode)[i];
            m_CurrentTypeName = JsonFormTraits<Element>::GetTypeString();
            ReadElement(elements[i]);
        }
        m_CurrentNode = arrayNode;
        m_CurrentTypeName = typeName;
    }
}
