#include "Runtime/Serialization/Json/JSONRead.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
// The parser's fast number conversion is kept (its full-precision path
// shifts by an undefined count for a zero significand such as 0e250): a
// double with more than 15 significant digits or a large exponent may read
// back one unit in the last place off; floats always read back exactly.
constexpr unsigned kJsonParseFlags = rapidjson::kParseNanAndInfFlag;
// A text with at most this many opening brackets is parsed recursively (the
// faster parser, its stack depth bounded by the count); any other
// iteratively, so deep nesting never deepens the stack.
constexpr size_t kRecursiveParseOpenings = 64;

// Truncation toward zero; NaN gives 0 and values outside the range saturate.
int64_t TruncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(value);
}

uint64_t TruncateToUInt64(double value)
{
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    if (value >= 9223372036854775808.0)
        return uint64_t(value);
    return uint64_t(TruncateToInt64(value));
}

// A number node's 32-bit integer form by the ReadInt32 and ReadUInt32 rules.
uint32_t NumberToWord(const JsonValue& node, bool isSigned)
{
    if (isSigned && node.IsInt())
        return uint32_t(node.GetInt());
    if (!isSigned && node.IsUint())
        return node.GetUint();
    if (node.IsInt64())
        return uint32_t(uint64_t(node.GetInt64()));
    if (node.IsUint64())
        return uint32_t(node.GetUint64());
    return uint32_t(uint64_t(TruncateToInt64(node.GetDouble())));
}

uint32_t ReadWord(const JsonValue* node, bool isSigned)
{
    if (node == nullptr)
        return 0;
    if (node->IsNumber())
        return NumberToWord(*node, isSigned);
    if (node->IsString())
        return uint32_t(StringToInt(node->GetString()));
    return 0;
}
} // namespace

JSONRead::JSONRead(const char* text, TransferFlags flags, MemoryLabel label)
    : TransferBase(flags, nullptr, label), m_CurrentTypeName(nullptr), m_DidReadLastField(false),
      m_CurrentNode(nullptr), m_Meta{-1, kNoTransferFlags}, m_RenameTable(nullptr),
      m_Allocator(kJsonPoolChunkSize, &m_ChunkAllocator),
      m_Document(&m_Allocator, kJsonParseStackCapacity, &m_ChunkAllocator)
{
    Parse(nullptr, text, false);
}

JSONRead::JSONRead(char* text, TransferFlags flags, MemoryLabel label, bool inSitu)
    : TransferBase(flags, nullptr, label), m_CurrentTypeName(nullptr), m_DidReadLastField(false),
      m_CurrentNode(nullptr), m_Meta{-1, kNoTransferFlags}, m_RenameTable(nullptr),
      m_Allocator(kJsonPoolChunkSize, &m_ChunkAllocator),
      m_Document(&m_Allocator, kJsonParseStackCapacity, &m_ChunkAllocator)
{
    Parse(text, text, inSitu);
}

JSONRead::~JSONRead() = default;

namespace
{
// What the nesting scan stops at: outside strings the quote, the brackets
// and the end; inside strings the quote, the backslash and the end. Every
// other byte is skipped in one table look-up.
enum ScanClass : uint8_t
{
    kScanPlain = 0,
    kScanEnd,
    kScanQuote,
    kScanEscape,
    kScanOpen,
    kScanClose,
};

struct ScanTable
{
    uint8_t classes[256] = {};
    constexpr ScanTable()
    {
        classes[0] = kScanEnd;
        classes[uint8_t('"')] = kScanQuote;
        classes[uint8_t('\\')] = kScanEscape;
        classes[uint8_t('[')] = kScanOpen;
        classes[uint8_t('{')] = kScanOpen;
        classes[uint8_t(']')] = kScanClose;
        classes[uint8_t('}')] = kScanClose;
    }
};
constexpr ScanTable kScanTable;

// Arrays and objects and strings alike: an upper bound of the nesting depth,
// counted in one vectorised pass.
size_t CountOpeningBrackets(const char* text)
{
    const size_t length = std::strlen(text);
    size_t opening = 0;
    // Blocks of at most 255 bytes count in bytes, so the loop stays on byte lanes.
    for (size_t start = 0; start < length; start += 255)
    {
        const size_t end = length - start < 255 ? length : start + 255;
        uint8_t block = 0;
        for (size_t i = start; i < end; ++i)
            block += uint8_t((text[i] | 0x20) == '{');
        opening += block;
    }
    return opening;
}

// Whether arrays and objects nest deeper than the limit anywhere in the
// text (brackets inside strings do not count). Nesting that deep needs more
// opening brackets than the limit, so a text with fewer is let through
// without the scan.
bool NestsTooDeeply(const char* text, size_t openingBrackets)
{
    if (openingBrackets <= size_t(JSONRead::kMaxNestingDepth))
        return false;
    const uint8_t* c = reinterpret_cast<const uint8_t*>(text);
    int depth = 0;
    for (;;)
    {
        uint8_t kind;
        while ((kind = kScanTable.classes[*c]) == kScanPlain || kind == kScanEscape)
            ++c;
        if (kind == kScanEnd)
            return false;
        if (kind == kScanQuote)
        {
            // Inside a string: a backslash takes the next byte with it unless
            // that is the end.
            ++c;
            for (;;)
            {
                while ((kind = kScanTable.classes[*c]) != kScanQuote && kind != kScanEscape && kind != kScanEnd)
                    ++c;
                if (kind == kScanEnd)
                    return false;
                if (kind == kScanQuote)
                    break;
                c += c[1] != 0 ? 2 : 1;
            }
        }
        else if (kind == kScanOpen)
        {
            if (++depth > JSONRead::kMaxNestingDepth)
                return true;
        }
        else if (depth > 0)
        {
            --depth;
        }
        ++c;
    }
}
} // namespace

void JSONRead::Parse(char* mutableText, const char* text, bool inSitu)
{
    if (text == nullptr)
        text = mutableText = const_cast<char*>("");
    const size_t openingBrackets = CountOpeningBrackets(text);
    m_NestsTooDeeply = NestsTooDeeply(text, openingBrackets);
    if (m_NestsTooDeeply)
        m_Document.SetObject();
    else if (openingBrackets > kRecursiveParseOpenings)
    {
        if (inSitu && mutableText != nullptr && *mutableText != '\0')
            m_Document.ParseInsitu<kJsonParseFlags | rapidjson::kParseIterativeFlag>(mutableText);
        else
            m_Document.Parse<kJsonParseFlags | rapidjson::kParseIterativeFlag>(text);
    }
    else
    {
        if (inSitu && mutableText != nullptr && *mutableText != '\0')
            m_Document.ParseInsitu<kJsonParseFlags>(mutableText);
        else
            m_Document.Parse<kJsonParseFlags>(text);
        // Both parsers report the same errors but for a document that starts
        // with a closing bracket, a comma or a colon: the iterative one calls
        // it empty, and its report stands.
        if (m_Document.GetParseError() == rapidjson::kParseErrorValueInvalid)
        {
            const size_t offset = m_Document.GetErrorOffset();
            const char first = text[offset];
            m_StartsWithoutValue = (first == ']' || first == '}' || first == ',' || first == ':') &&
                                   std::strspn(text, " \t\n\r") == offset;
        }
    }
    m_CurrentNode = &m_Document;
}

const char* JSONRead::GetParseErrorText(int code)
{
    static const char* const kTexts[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
        "The document nests arrays and objects too deeply.",
    };
    if (code < 0 || code >= int(sizeof(kTexts) / sizeof(kTexts[0])))
        return "Unknown error.";
    return kTexts[code];
}

const JsonValue* JSONRead::FindMemberExact(const JsonValue& node, const char* name)
{
    if (node.IsObject())
    {
        if (name == nullptr)
            return nullptr;
        return FindNamedMember(node, name, std::strlen(name));
    }
    if (node.IsArray())
    {
        uint32_t& position = m_ArrayPosition;
        if (position >= node.Size())
            return nullptr;
        return &node[position++];
    }
    return nullptr;
}

const JsonValue* JSONRead::FindMemberInTable(const SerializedFieldRenameTable& table, const JsonValue& node,
                                             const char* name)
{
    uint32_t count = 0;
    const SerializedFieldRename* former = table.FindFormerNames(m_CurrentTypeName, name, count);
    for (uint32_t i = 0; i < count; ++i)
        if (const JsonValue* member = FindMemberExact(node, former[i].oldName))
            return member;
    return nullptr;
}

const JsonValue* JSONRead::FindMember(const JsonValue& node, const char* name)
{
    if (const JsonValue* member = FindMemberExact(node, name))
        return member;
    return FindRenamedMember(node, name);
}

const JsonValue* JSONRead::FindRenamedMember(const JsonValue& node, const char* name)
{
    if (m_CurrentTypeName == nullptr || name == nullptr)
        return nullptr;
    if (m_RenameTable != nullptr)
        if (const JsonValue* member = FindMemberInTable(*m_RenameTable, node, name))
            return member;
    return FindMemberInTable(GetSerializedFieldRenameTable(), node, name);
}

int32_t JSONRead::GetSerializedVersion()
{
    MetaEntry& entry = m_Meta;
    if (entry.version != -1)
        return entry.version;
    auto lookUp = [this](const JsonValue* node) -> const JsonValue*
    {
        if (node == nullptr)
            return nullptr;
        if (node->IsObject())
            return FindMemberExact(*node, "serializedVersion");
        if (node->IsArray())
        {
            const uint32_t position = m_ArrayPosition;
            return position < node->Size() ? &(*node)[position] : nullptr;
        }
        return nullptr;
    };
    const JsonValue* found = lookUp(m_CurrentNode);
    for (const FieldScope* scope = m_InnermostScope; found == nullptr && scope != nullptr; scope = scope->outer)
        found = lookUp(scope->node);
    entry.version = found != nullptr ? int32_t(ReadWord(found, true)) : 1;
    return entry.version;
}

int32_t JSONRead::ReadInt32() const
{
    return int32_t(ReadWord(m_CurrentNode, true));
}

uint32_t JSONRead::ReadUInt32() const
{
    return ReadWord(m_CurrentNode, false);
}

void JSONRead::ReadInt64(void* value, bool isSigned) const
{
    const JsonValue* node = m_CurrentNode;
    if (GetMetaFlags() & kMetaTransferUsingFlowMappingStyle)
    {
        // Exactly the bytes of the value, two digits each; a shorter text
        // would make HexToBytes read past it.
        if (node != nullptr && node->IsString() && node->GetStringLength() >= 16)
            HexToBytes(node->GetString(), 8, static_cast<uint8_t*>(value));
        return;
    }
    uint64_t bits = 0;
    if (node == nullptr)
        bits = 0;
    else if (node->IsInt64())
        bits = uint64_t(node->GetInt64());
    else if (node->IsUint64())
        bits = node->GetUint64();
    else if (node->IsNumber())
        bits = isSigned ? uint64_t(TruncateToInt64(node->GetDouble())) : TruncateToUInt64(node->GetDouble());
    else if (node->IsString())
        bits = isSigned ? uint64_t(std::strtoll(node->GetString(), nullptr, 10))
                        : uint64_t(std::strtoull(node->GetString(), nullptr, 10));
    std::memcpy(value, &bits, sizeof(bits));
}

double JSONRead::ReadDouble() const
{
    const JsonValue* node = m_CurrentNode;
    if (node == nullptr)
        return 0.0;
    if (node->IsNumber())
        return node->GetDouble();
    if (node->IsString())
        return StringToFloat(node->GetString());
    return 0.0;
}

bool JSONRead::ReadBool() const
{
    const JsonValue* node = m_CurrentNode;
    if (node == nullptr)
        return false;
    if (node->IsBool())
        return node->IsTrue();
    if (node->IsString())
        return StrICmp(node->GetString(), "true") == 0;
    if (node->IsNumber())
        return node->GetDouble() != 0.0;
    return false;
}

void JSONRead::ReadString(CoreString& text) const
{
    const JsonValue* node = m_CurrentNode;
    if (node == nullptr)
    {
        text.clear();
        return;
    }
    if (node->IsString())
    {
        text.assign(node->GetString(), node->GetStringLength());
        return;
    }
    if (node->IsBool())
    {
        text.assign(node->IsTrue() ? "true" : "false");
        return;
    }
    if (!node->IsNumber())
    {
        text.clear();
        return;
    }
    // "%f" of the largest doubles needs some 320 characters.
    char buffer[400];
    if (node->IsInt())
        std::snprintf(buffer, sizeof(buffer), "%d", node->GetInt());
    else if (node->IsUint())
        std::snprintf(buffer, sizeof(buffer), "%u", node->GetUint());
    else if (node->IsInt64())
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(node->GetInt64()));
    else if (node->IsUint64())
        std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(node->GetUint64()));
    else
        std::snprintf(buffer, sizeof(buffer), "%f", node->GetDouble());
    text.assign(buffer);
}

void JSONRead::TransferObjectReference(int32_t& instanceID)
{
    if (HasFlag(kTransferFileReferences))
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", kMetaHideInEditor);
        Transfer(pathID, "m_PathID", kMetaHideInEditor);
        instanceID = GetPersistentObjectStore().LocalFileIDToInstanceID(fileID, pathID);
        return;
    }
    Transfer(instanceID, "m_FileID", kMetaHideInEditor);
    int64_t pathID = 0;
    Transfer(pathID, "m_PathID", kMetaHideInEditor);
}

void JSONRead::LogUnexpectedNode() const
{
    ORVEX_ERROR("Unexpected node type.");
}
