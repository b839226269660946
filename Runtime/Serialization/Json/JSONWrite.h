#pragma once

// The JSON writing stream kind: every transferred field becomes a member of
// the JSON object standing for the value being written, a nested value a
// nested object, an array a JSON array. The same member templates as the
// binary kinds (TransferBase.h) run the classes' transfer routines.
//
//   JSONWrite writer(flags);
//   writer.Transfer(value, "name");           // a member of the root object
//   writer.OutputToString(text, prettyPrint);
//
// Meta flags honoured: kMetaSkipMarked (left out under
// kTransferSkipMarkedFields), kMetaTreatIntegerAsBoolean (a UInt8 is written
// true or false) and kMetaTransferUsingFlowMappingStyle (a 64-bit integer is
// written as 16 lower-case hex digits of its bytes in memory order). The
// checks use the field's flags ORed with those of every enclosing field.
// References are written {"m_FileID", "m_PathID"}: the pair of the file
// being written with kTransferFileReferences, else (instance id, 0).
//
// Members are added in transfer order; names are copied; duplicates are not
// checked. Which value types have which JSON form: JsonValueForms.h.
//
// Threading: a writer and its document belong to the thread that made it
// (all its memory is that thread's temporary allocator).

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Json/JsonAllocator.h"
#include "Runtime/Serialization/Json/JsonValueForms.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

class JSONWrite : public TransferBase
{
public:
    static constexpr bool IsWriting() { return true; }

    explicit JSONWrite(TransferFlags flags);
    ~JSONWrite();
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags meta = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, nullptr, meta);
    }
    // The type name plays no part in writing.
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags meta);
    template<class T>
    void TransferRoot(T& object, const char*)
    {
        object.Transfer(*this);
    }

    // A basic value into the current node.
    template<class T>
    void TransferBasicData(T& data);
    // The current node becomes a JSON array of the elements ("data", meta 0
    // each); a CoreString becomes a JSON string instead.
    template<class C>
    void TransferSTLStyleArray(C& container, TransferMetaFlags meta);
    void TransferObjectReference(int32_t& instanceID);

    // Adds "serializedVersion" as the decimal text of the version to the
    // current node.
    void SetVersion(int32_t version);
    // The current node becomes a copy of the zero-terminated text.
    void SetString(const char* text);
    void Align() {}

    // Moves `value` into `parent`: a member named `name` of an object, the
    // next element of an array (the name unused); any other parent logs
    // "Unexpected node type." and drops the value.
    void AppendToParent(JsonValue& parent, const char* name, JsonValue& value);

    // Renders the document, compact or pretty (indent of four spaces),
    // replacing `text`.
    void OutputToString(CoreString& text, bool prettyPrint) const;

    JsonDocument& GetDocument() { return m_Document; }
    JsonValue* GetCurrentNode() { return m_CurrentNode; }
    void SetCurrentNode(JsonValue* node) { m_CurrentNode = node; }
    JsonPoolAllocator& GetAllocator() { return m_Allocator; }
    TransferMetaFlags GetMetaFlags() const { return m_MetaFlags; }

    // Opens a member: adds its meta flags to the current ones (the scope
    // keeps the enclosing field's to put back) and makes a fresh empty object,
    // appended to the current node under `name` as AppendToParent would, the
    // current node; EndField closes it. The value is built in its place in
    // the parent (the parent gains nothing else meanwhile, so the place
    // stays). A parent that is neither object nor array gets the value in
    // the scope instead, and EndField logs and drops it as AppendToParent
    // does. For the managed field commands, which write nested objects by
    // hand.
    struct FieldScope
    {
        JsonValue* parent;
        JsonValue value;
        TransferMetaFlags enclosingFlags;
        bool inPlace;
    };
    bool BeginField(FieldScope& scope, const char* name, TransferMetaFlags meta)
    {
        // Inline, so that the length of a name given as a literal is worked
        // out where the field is transferred.
        if (name == nullptr)
            name = "";
        return BeginNamedField(scope, name, std::strlen(name), meta);
    }
    void EndField(FieldScope& scope);

private:
    // BeginField with the `length` bytes of `name` (its zero follows them).
    bool BeginNamedField(FieldScope& scope, const char* name, size_t length, TransferMetaFlags meta);
    void WriteSigned(int64_t value, bool is64);
    void WriteUnsigned(uint64_t value, bool is64);
    void WriteHex(const void* bytes);
    void WriteDouble(double value);
    void WriteBool(bool value);

    // The flags of the field being written ORed with those of every
    // enclosing field; each open field's scope holds the value to restore,
    // so opening and closing a field moves no stack.
    TransferMetaFlags m_MetaFlags;
    JsonValue* m_CurrentNode;
    JsonAllocator m_ChunkAllocator;
    JsonPoolAllocator m_Allocator;
    JsonDocument m_Document;
};

// The scalar stores are inline: they run for every basic value written.
inline void JSONWrite::WriteSigned(int64_t value, bool is64)
{
    if (is64)
        m_CurrentNode->SetInt64(value);
    else
        m_CurrentNode->SetInt(int32_t(value));
}

inline void JSONWrite::WriteUnsigned(uint64_t value, bool is64)
{
    if (is64)
        m_CurrentNode->SetUint64(value);
    else
        m_CurrentNode->SetUint(uint32_t(value));
}

inline void JSONWrite::WriteDouble(double value)
{
    // Negative zero is written as 0.0 like positive zero.
    m_CurrentNode->SetDouble(value == 0.0 ? 0.0 : value);
}

inline void JSONWrite::WriteBool(bool value)
{
    m_CurrentNode->SetBool(value);
}

template<class T>
void JSONWrite::TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags meta)
{
    FieldScope scope;
    if (!BeginField(scope, name, meta))
        return;
    JsonFormTraits<T>::Transfer(data, *this);
    EndField(scope);
}

template<class T>
void JSONWrite::TransferBasicData(T& data)
{
    if constexpr (std::is_same_v<T, bool>)
        WriteBool(data);
    else if constexpr (std::is_same_v<T, uint8_t>)
    {
        if (GetMetaFlags() & kMetaTreatIntegerAsBoolean)
            WriteBool(data != 0);
        else
            WriteUnsigned(data, false);
    }
    else if constexpr (std::is_floating_point_v<T>)
        WriteDouble(static_cast<double>(data));
    else if constexpr (sizeof(T) == 8)
    {
        if (GetMetaFlags() & kMetaTransferUsingFlowMappingStyle)
            WriteHex(&data);
        else if constexpr (std::is_signed_v<T>)
            WriteSigned(data, true);
        else
            WriteUnsigned(data, true);
    }
    else if constexpr (std::is_signed_v<T>)
        WriteSigned(data, false);
    else
        WriteUnsigned(data, false);
}

template<class C>
void JSONWrite::TransferSTLStyleArray(C& container, TransferMetaFlags)
{
    if constexpr (std::is_same_v<C, CoreString>)
    {
        SetString(container.c_str());
    }
    else
    {
        typedef SerializeTraits<C> Traits;
        m_CurrentNode->SetArray();
        const uint32_t count = Traits::Size(container);
        auto* elements = Traits::Data(container);
        for (uint32_t i = 0; i < count; ++i)
            Transfer(elements[i], "data");
    }
}
