#include "Runtime/Serialization/Json/JSONWrite.h"

#include <cstdio>
#include <cstring>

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
typedef rapidjson::PrettyWriter<JsonStringBuffer, JsonEncoding, JsonEncoding, JsonAllocator> PrettyJsonWriter;
static_assert(rapidjson::kWriteDefaultFlags == rapidjson::kWriteNanAndInfFlag);
constexpr size_t kWriterLevels = 32;

// The writer's escape of each byte; 0 for none.
struct EscapeTable
{
    char codes[256] = {};
    constexpr EscapeTable()
    {
        for (int i = 0; i < 0x20; ++i)
            codes[i] = 'u';
        codes[uint8_t('\b')] = 'b';
        codes[uint8_t('\t')] = 't';
        codes[uint8_t('\n')] = 'n';
        codes[uint8_t('\f')] = 'f';
        codes[uint8_t('\r')] = 'r';
        codes[uint8_t('"')] = '"';
        codes[uint8_t('\\')] = '\\';
    }
};
constexpr EscapeTable kEscapes;

// The compact text of a value, byte for byte what rapidjson::Writer with
// kWriteNanAndInfFlag writes: numbers through the library's own integer and
// shortest-double conversions, strings with the writer's escapes (quote,
// backslash, \b \f \n \r \t, other control bytes as \u00XX), every other
// byte as it is. The text grows in a buffer on the stack, then in blocks of
// the temporary allocator doubling in size.
class CompactRenderer
{
public:
    CompactRenderer() : m_Begin(m_Inline), m_End(m_Inline), m_Limit(m_Inline + sizeof(m_Inline)) {}
    ~CompactRenderer()
    {
        if (m_Begin != m_Inline)
            JsonAllocator::Free(m_Begin);
    }
    CompactRenderer(const CompactRenderer&) = delete;
    CompactRenderer& operator=(const CompactRenderer&) = delete;

    const char* Data() const { return m_Begin; }
    size_t Size() const { return size_t(m_End - m_Begin); }

    void Value(const JsonValue& value)
    {
        switch (value.GetType())
        {
        case rapidjson::kNullType:
            Put("null", 4);
            break;
        case rapidjson::kFalseType:
            Put("false", 5);
            break;
        case rapidjson::kTrueType:
            Put("true", 4);
            break;
        case rapidjson::kStringType:
            String(value.GetString(), value.GetStringLength());
            break;
        case rapidjson::kNumberType:
            Number(value);
            break;
        case rapidjson::kObjectType:
        {
            // One byte stays free after every member, for the comma or the
            // closing bracket.
            Reserve(2);
            *m_End++ = '{';
            bool first = true;
            for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            {
                if (!first)
                    *m_End++ = ',';
                first = false;
                String(it->name.GetString(), it->name.GetStringLength());
                // String leaves room for one byte more.
                *m_End++ = ':';
                Value(it->value);
                Reserve(1);
            }
            *m_End++ = '}';
            break;
        }
        case rapidjson::kArrayType:
        {
            Reserve(1);
            *m_End++ = '[';
            bool first = true;
            for (auto it = value.Begin(); it != value.End(); ++it)
            {
                Reserve(1);
                if (!first)
                    *m_End++ = ',';
                first = false;
                Value(*it);
            }
            Reserve(1);
            *m_End++ = ']';
            break;
        }
        }
    }

private:
    void Number(const JsonValue& value)
    {
        // The longest: 24 bytes of a double, 20 of an int64, 9 of "-Infinity".
        Reserve(25);
        if (value.IsDouble())
        {
            const double d = value.GetDouble();
            const rapidjson::internal::Double bits(d);
            if (bits.IsNanOrInf())
            {
                if (bits.IsNan())
                    PutUnsafe("NaN", 3);
                else if (bits.Sign())
                    PutUnsafe("-Infinity", 9);
                else
                    PutUnsafe("Infinity", 8);
            }
            else
                m_End = rapidjson::internal::dtoa(d, m_End);
        }
        else if (value.IsInt())
            m_End = rapidjson::internal::i32toa(value.GetInt(), m_End);
        else if (value.IsUint())
            m_End = rapidjson::internal::u32toa(value.GetUint(), m_End);
        else if (value.IsInt64())
            m_End = rapidjson::internal::i64toa(value.GetInt64(), m_End);
        else
            m_End = rapidjson::internal::u64toa(value.GetUint64(), m_End);
    }

    // The quoted text and room for one byte after it.
    void String(const char* chars, size_t length)
    {
        static const char kHexDigits[] = "0123456789ABCDEF";
        Reserve(3 + length * 6);
        *m_End++ = '"';
        const uint8_t* c = reinterpret_cast<const uint8_t*>(chars);
        for (const uint8_t* end = c + length; c != end; ++c)
        {
            const char escape = kEscapes.codes[*c];
            if (escape == 0)
            {
                *m_End++ = char(*c);
                continue;
            }
            *m_End++ = '\\';
            *m_End++ = escape;
            if (escape == 'u')
            {
                *m_End++ = '0';
                *m_End++ = '0';
                *m_End++ = kHexDigits[*c >> 4];
                *m_End++ = kHexDigits[*c & 0xF];
            }
        }
        *m_End++ = '"';
    }

    void Put(const char* chars, size_t length)
    {
        Reserve(length);
        PutUnsafe(chars, length);
    }
    void PutUnsafe(const char* chars, size_t length)
    {
        std::memcpy(m_End, chars, length);
        m_End += length;
    }

    void Reserve(size_t count)
    {
        if (size_t(m_Limit - m_End) < count)
            Grow(count);
    }
    void Grow(size_t count)
    {
        const size_t size = Size();
        size_t capacity = size_t(m_Limit - m_Begin) * 2;
        if (capacity < size + count)
            capacity = size + count;
        char* grown = static_cast<char*>(JsonAllocator().Malloc(capacity));
        std::memcpy(grown, m_Begin, size);
        if (m_Begin != m_Inline)
            JsonAllocator::Free(m_Begin);
        m_Begin = grown;
        m_End = grown + size;
        m_Limit = grown + capacity;
    }

    char* m_Begin;
    char* m_End;
    char* m_Limit;
    char m_Inline[2048];
};
} // namespace

JSONWrite::JSONWrite(TransferFlags flags)
    : TransferBase(flags, nullptr, kMemTempAlloc), m_MetaFlags(kNoTransferFlags), m_CurrentNode(nullptr),
      m_Allocator(kJsonPoolChunkSize, &m_ChunkAllocator),
      m_Document(rapidjson::kObjectType, &m_Allocator, kJsonParseStackCapacity, &m_ChunkAllocator)
{
    m_CurrentNode = &m_Document;
}

JSONWrite::~JSONWrite() = default;

namespace
{
// A key referring to a copy of the name in the document's pool: made of two
// word stores, which the member list's copy of it reads back at once (a
// short string built byte by byte in the key itself stalls that read).
JsonValue CopyName(const char* name, size_t length, JsonPoolAllocator& allocator)
{
    char* copy = static_cast<char*>(allocator.Malloc(length + 1));
    std::memcpy(copy, name, length + 1);
    return JsonValue(rapidjson::StringRef(copy, rapidjson::SizeType(length)));
}
} // namespace

bool JSONWrite::BeginNamedField(FieldScope& scope, const char* name, size_t length, TransferMetaFlags meta)
{
    if (HasFlag(kTransferSkipMarkedFields) && (meta & kMetaSkipMarked))
        return false;
    scope.enclosingFlags = m_MetaFlags;
    m_MetaFlags = meta | m_MetaFlags;
    JsonValue& parent = *m_CurrentNode;
    scope.parent = &parent;
    scope.inPlace = true;
    // A null (one zeroing store, read back whole by the append) becomes the
    // fresh object in its place.
    JsonValue placeholder;
    if (parent.IsObject())
    {
        JsonValue key = CopyName(name, length, m_Allocator);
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
    m_MetaFlags = scope.enclosingFlags;
    m_CurrentNode = scope.parent;
}

void JSONWrite::AppendToParent(JsonValue& parent, const char* name, JsonValue& value)
{
    if (parent.IsObject())
    {
        if (name == nullptr)
            name = "";
        JsonValue key = CopyName(name, std::strlen(name), m_Allocator);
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

void JSONWrite::WriteHex(const void* bytes)
{
    char text[17];
    BytesToHex(static_cast<const uint8_t*>(bytes), 8, text);
    text[16] = '\0';
    m_CurrentNode->SetString(text, 16, m_Allocator);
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
    if (!prettyPrint)
    {
        // The compact text is rendered by hand into a buffer on the stack
        // (the text of a script object mostly fits): the same bytes as the
        // library's writer, without its level stack, its per-value calls and
        // the growth of its string buffer.
        CompactRenderer renderer;
        renderer.Value(m_Document);
        text.assign(renderer.Data(), CoreString::size_type(renderer.Size()));
        return;
    }
    JsonAllocator allocator;
    JsonStringBuffer buffer(&allocator);
    PrettyJsonWriter writer(buffer, &allocator, kWriterLevels);
    writer.SetIndent(' ', 4);
    m_Document.Accept(writer);
    text.assign(buffer.GetString(), CoreString::size_type(buffer.GetSize()));
}
