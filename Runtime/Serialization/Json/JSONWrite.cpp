#include "Runtime/Serialization/Json/JSONWrite.h"

#include <cstdio>

// NaN and the infinities are written as such. The pretty writer of this
// RapidJSON derives from the writer with the default flags whatever flags it
// is given, so the flag is made the default for this file.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

namespace
{
typedef rapidjson::GenericStringBuffer<JsonEncoding, JsonAllocator> JsonStringBuffer;
typedef rapidjson::Writer<JsonStringBuffer, JsonEncoding, JsonEncoding, JsonAllocator> CompactJsonWriter;
typedef rapidjson::PrettyWriter<JsonStringBuffer, JsonEncoding, JsonEncoding, JsonAllocator> PrettyJsonWriter;
static_assert(rapidjson::kWriteDefaultFlags == rapidjson::kWriteNanAndInfFlag);
constexpr size_t kWriterLevels = 32;
} // namespace

JSONWrite::JSONWrite(TransferFlags flags)
    : TransferBase(flags, nullptr, kMemTempAlloc), m_MetaFlags(kMemTempAlloc), m_CurrentNode(nullptr),
      m_Allocator(kJsonPoolChunkSize, &m_ChunkAllocator),
      m_Document(rapidjson::kObjectType, &m_Allocator, kJsonParseStackCapacity, &m_ChunkAllocator)
{
    m_MetaFlags.reserve(64);
    m_MetaFlags.push_back(kNoTransferFlags);
    m_CurrentNode = &m_Document;
}

JSONWrite::~JSONWrite() = default;

namespace
{
// A key referring to a copy of the name in the document's pool: made of two
// word stores, which the member list's copy of it reads back at once (a
// short string built byte by byte in the key itself stalls that read).
JsonValue CopyName(const char* name, JsonPoolAllocator& allocator)
{
    if (name == nullptr)
        name = "";
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(allocator.Malloc(length + 1));
    std::memcpy(copy, name, length + 1);
    return JsonValue(rapidjson::StringRef(copy, rapidjson::SizeType(length)));
}
} // namespace

bool JSONWrite::BeginField(FieldScope& scope, const char* name, TransferMetaFlags meta)
{
    if (HasFlag(kTransferSkipMarkedFields) && (meta & kMetaSkipMarked))
        return false;
    m_MetaFlags.push_back(meta | m_MetaFlags.back());
    JsonValue& parent = *m_CurrentNode;
    scope.parent = &parent;
    scope.inPlace = true;
    // A null (one zeroing store, read back whole by the append) becomes the
    // fresh object in its place.
    JsonValue placeholder;
    if (parent.IsObject())
    {
        JsonValue key = CopyName(name, m_Allocator);
        parent.AddMember(key, placeholder, m_Allocator);
        m_CurrentNode = &(parent.MemberEnd() - 1)->value;
        m_CurrentNode->SetObject();
    }
    else if (parent.IsArray())
    {
        parent.PushBack(placeholder, m_Allocator);
        m_CurrentNode = &parent[parent.Size() - 1];
        m_CurrentNode->SetObject();
    }
    else
    {
        scope.inPlace = false;
        scope.value.SetObject();
        m_CurrentNode = &scope.value;
    }
    return true;
}

void JSONWrite::EndField(FieldScope& scope)
{
    if (!scope.inPlace)
    {
        ORVEX_ERROR("Unexpected node type.");
        scope.value.SetNull();
    }
    m_MetaFlags.pop_back();
    m_CurrentNode = scope.parent;
}

void JSONWrite::AppendToParent(JsonValue& parent, const char* name, JsonValue& value)
{
    if (parent.IsObject())
    {
        JsonValue key = CopyName(name, m_Allocator);
        parent.AddMember(key, value, m_Allocator);
    }
    else if (parent.IsArray())
        parent.PushBack(value, m_Allocator);
    else
    {
        ORVEX_ERROR("Unexpected node type.");
        value.SetNull();
    }
}

void JSONWrite::SetVersion(int32_t version)
{
    TransferBase::SetVersion(version);
    char text[16];
    std::snprintf(text, sizeof(text), "%d", version);
    JsonValue value(text, m_Allocator);
    AppendToParent(*m_CurrentNode, "serializedVersion", value);
}

void JSONWrite::SetString(const char* text)
{
    m_CurrentNode->SetString(text, m_Allocator);
}

void JSONWrite::WriteSigned(int64_t value, bool is64)
{
    if (is64)
        m_CurrentNode->SetInt64(value);
    else
        m_CurrentNode->SetInt(int32_t(value));
}

void JSONWrite::WriteUnsigned(uint64_t value, bool is64)
{
    if (is64)
        m_CurrentNode->SetUint64(value);
    else
        m_CurrentNode->SetUint(uint32_t(value));
}

void JSONWrite::WriteHex(const void* bytes)
{
    char text[17];
    BytesToHex(static_cast<const uint8_t*>(bytes), 8, text);
    text[16] = '\0';
    m_CurrentNode->SetString(text, 16, m_Allocator);
}

void JSONWrite::WriteDouble(double value)
{
    // Negative zero is written as 0.0 like positive zero.
    m_CurrentNode->SetDouble(value == 0.0 ? 0.0 : value);
}

void JSONWrite::WriteBool(bool value)
{
    m_CurrentNode->SetBool(value);
}

void JSONWrite::TransferObjectReference(int32_t& instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (HasFlag(kTransferFileReferences))
        GetPersistentObjectStore().InstanceIDToFileAndPathID(instanceID, fileID, pathID);
    Transfer(fileID, "m_FileID", kMetaHideInEditor);
    Transfer(pathID, "m_PathID", kMetaHideInEditor);
}

void JSONWrite::OutputToString(CoreString& text, bool prettyPrint) const
{
    JsonAllocator allocator;
    JsonStringBuffer buffer(&allocator);
    if (prettyPrint)
    {
        PrettyJsonWriter writer(buffer, &allocator, kWriterLevels);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        CompactJsonWriter writer(buffer, &allocator, kWriterLevels);
        m_Document.Accept(writer);
    }
    text.assign(buffer.GetString(), CoreString::size_type(buffer.GetSize()));
}
