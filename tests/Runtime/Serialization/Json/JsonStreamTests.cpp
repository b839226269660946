/*
 * Checks the JSON transfer in both directions: text is parsed into a JSONRead whose members are
 * converted into fields, and fields go through a JSONWrite that is rendered as compact or indented
 * text. Many tests use ReadField and WriteField, which work on one member named f in a root
 * object; others drive the reader, the writer or the JsonSerialization entry points directly. A
 * true from ReadField means that the member was found and taken up, not that its value could be
 * converted, so tests of conversions also compare the value and start it from one that the result
 * must differ from. Rename registrations and the persistent object store are global state, which
 * two of the tests change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Json/JsonSerialization.h"
#include "Runtime/Serialization/Json/JsonTestSupport.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/Transfer/TransferTestTypes.h"
#include "Support/LogCapture.h"

// After the engine's JSON headers, which route the library's checks.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using jsontest::ReadField;
using jsontest::Record;
using jsontest::WriteField;

namespace
{
// Returns "ok" or the error text. The parser decodes strings in place, so it works on a mutable
// copy that lives until the reader has been released. A refused text gives a null reader, and
// ReleaseReader is called with that null as well.
std::string ParseError(std::string text)
{
    CoreString buffer(text.c_str());
    CoreString error;
    JSONRead* reader = JsonSerialization::ParseObject(0, buffer.MutableData(), true, error);
    JsonSerialization::ReleaseReader(reader);
    return reader != nullptr ? std::string("ok") : std::string(error.c_str());
}

// The string from GetTypeString is the key under which the rename tables are searched for a field
// held by this type.
struct Holder
{
    int32_t count = 0;
    static const char* GetTypeString() { return "JsonRenameHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "m_Count");
    }
};

// Transfers no field; it only captures which version the reader reports. Declaring version 2 does
// not decide the answer: an object without any stored version still reports 1.
struct Versioned
{
    int32_t stored = 0;
    static const char* GetTypeString() { return "Versioned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        stored = transfer.GetSerializedVersion();
    }
};
} // namespace

TEST(JsonDocument, ParseRefusalsNameTheParserErrorOrTheRootKind)
{
    struct Case
    {
        std::string text;
        const char* expected;
    };
    // Two kinds of refusal are told apart. A syntax error carries the prefix "JSON parse error:",
    // while a text that parses but has a root other than an object gets the message without it.
    // White space alone counts as an empty document, a raw control character in a string is
    // reported as an invalid escape, and NaN, -Infinity and Inf are accepted as numbers.
    const Case cases[] = {
        {"", "JSON parse error: The document is empty."},
        {"  \t\r\n", "JSON parse error: The document is empty."},
        {"{} x", "JSON parse error: The document root must not follow by other values."},
        {"{\"a\":1,}", "JSON parse error: Missing a name for object member."},
        {"{\"a\" 1}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":\"\x01\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":1e999}", "JSON parse error: Number too big to be stored in double."},
        {"{\"a\":tru}", "JSON parse error: Invalid value."},
        {"[1,2]", "JSON must represent an object type."},
        {"5", "JSON must represent an object type."},
        {"\"s\"", "JSON must represent an object type."},
        {"null", "JSON must represent an object type."},
        {"true", "JSON must represent an object type."},
        {"{}", "ok"},
        {" {\"a\":[NaN,-Infinity,Inf]} ", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseError(c.text), c.expected) << "text: " << c.text;
    // Codes outside the known range, negative ones included, get a fallback text.
    EXPECT_STREQ(JSONRead::GetParseErrorText(19), "Unknown error.");
    EXPECT_STREQ(JSONRead::GetParseErrorText(-1), "Unknown error.");
}

TEST(JsonDocument, DeepNestingFailsAsAParseErrorWithoutExhaustingTheStack)
{
    const char* const kTooDeep = "JSON parse error: The document nests arrays and objects too deeply.";
    // The brackets are never closed, yet the depth is what gets reported, not the missing end. The
    // balanced text after it is refused in the same way.
    std::string text = "{\"a\":" + std::string(100000, '[');
    EXPECT_EQ(ParseError(text), kTooDeep);
    text = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(ParseError(text), kTooDeep);
    // At the limit (the root object is one level) it parses; brackets in
    // strings do not count.
    text = "{\"a\":" + std::string(999, '[') + std::string(999, ']') + ",\"s\":\"" + std::string(2000, '[') + "\"}";
    EXPECT_EQ(ParseError(text), "ok");
    // One array more than above: with the root object this makes 1001 levels, the first depth that
    // is refused.
    text = "{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}";
    EXPECT_EQ(ParseError(text), kTooDeep);
    // An escaped quote does not end the string: the brackets after it are
    // still inside; an escaped backslash before the closing quote does end it.
    text = "{\"s\":\"\\\"" + std::string(2000, '[') + "\\\\\"}";
    EXPECT_EQ(ParseError(text), "ok");
    // The string here holds a single backslash and ends, so the brackets after the comma are
    // structure. The first of them stands where a member name belongs, but the depth error takes
    // precedence over that syntax error.
    text = "{\"s\":\"\\\\\"," + std::string(2000, '[');
    EXPECT_EQ(ParseError(text), kTooDeep);
}

// A text with few brackets and one with many are parsed by different means;
// both refuse and accept alike.
TEST(JsonDocument, TextsWithFewAndManyBracketsAreRefusedAndAcceptedAlike)
{
    struct Case
    {
        std::string text;
        const char* expected;
    };
    // A text that begins with a closing bracket, a comma or a colon is reported as empty, whereas
    // one that begins with a letter that starts no value is an invalid value.
    const Case cases[] = {
        {"]", "JSON parse error: The document is empty."},
        {" }", "JSON parse error: The document is empty."},
        {"\t,{}", "JSON parse error: The document is empty."},
        {":1", "JSON parse error: The document is empty."},
        {"x", "JSON parse error: Invalid value."},
        {"{\"a\":]", "JSON parse error: Invalid value."},
        {"{\"a\":[1,]}", "JSON parse error: Invalid value."},
        {"{\"a\":1,}", "JSON parse error: Missing a name for object member."},
        {"{\"a\":{\"b\" 1}}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":[1 2]}", "JSON parse error: Missing a comma or ']' after an array element."},
    };
    // Brackets in a string after the fault: enough to change the parser.
    const std::string many = " \"" + std::string(100, '[') + "\"";
    // The addition stands after the fault, so the first error met, and with it the message, has to
    // stay the same for both lengths.
    for (const Case& c : cases)
    {
        EXPECT_EQ(ParseError(c.text), c.expected) << "text: " << c.text;
        EXPECT_EQ(ParseError(c.text + many), c.expected) << "text: " << c.text << many;
    }
    // The depths lie just below, at and just above 64, with one far beyond it.
    for (int depth : {63, 64, 65, 200})
    {
        const std::string text = "{\"a\":" + std::string(depth, '[') + "1" + std::string(depth, ']') + "}";
        EXPECT_EQ(ParseError(text), "ok") << "depth " << depth;
        // Cutting the last two characters and putting back the brace drops one closing bracket.
        // The outermost array then meets the brace where a comma or its own end is due.
        EXPECT_EQ(ParseError(text.substr(0, text.size() - 2) + "}"),
                  "JSON parse error: Missing a comma or ']' after an array element.")
            << "depth " << depth;
    }
}

TEST(JsonDocument, InSituParsingDecodesStringsIntoTheCallersBuffer)
{
    // The text holds the escape as two characters, a backslash and a t. Its decoded form is one
    // character shorter, so it fits where the escaped form stood.
    CoreString text("{\"s\":\"a\\tb\"}");
    CoreString error;
    JSONRead* reader = JsonSerialization::ParseObject(0, text.MutableData(), true, error);
    ASSERT_NE(reader, nullptr);
    CoreString value;
    reader->Transfer(value, "s");
    EXPECT_STREQ(value.c_str(), "a\tb");
    // The pointer has to lie inside text, which shows that the document refers to the caller's
    // characters and holds no copy of them. The buffer must therefore outlive the reader.
    const char* inDocument = reader->GetRoot()["s"].GetString();
    EXPECT_TRUE(inDocument >= text.c_str() && inDocument < text.c_str() + text.size());
    JsonSerialization::ReleaseReader(reader);
}

TEST(JsonRendering, CompactAndPrettyForms)
{
    // A default Record has a = 5, v = (1, 2, 3) and b = true; the expected texts rest on these
    // values. Whole floats keep their ".0", so they stay distinct from integers.
    Record record;
    CoreString compact, pretty;
    JsonSerialization::ToJson(record, compact, false);
    JsonSerialization::ToJson(record, pretty, true);
    EXPECT_STREQ(compact.c_str(), "{\"a\":5,\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"b\":true}");
    EXPECT_STREQ(pretty.c_str(), "{\n"
                                 "    \"a\": 5,\n"
                                 "    \"v\": {\n"
                                 "        \"x\": 1.0,\n"
                                 "        \"y\": 2.0,\n"
                                 "        \"z\": 3.0\n"
                                 "    },\n"
                                 "    \"b\": true\n"
                                 "}");

    // Empty containers stay on one line even in the indented form. The same string is passed each
    // time, so the results also show that OutputToString replaces the old content instead of
    // appending to it.
    JSONWrite empty(0);
    dynamic_array<int32_t> none;
    empty.Transfer(none, "v");
    empty.OutputToString(pretty, true);
    EXPECT_STREQ(pretty.c_str(), "{\n    \"v\": []\n}");
    JSONWrite nothing(0);
    nothing.OutputToString(pretty, true);
    EXPECT_STREQ(pretty.c_str(), "{}");
}

// A float is widened to double before it is printed, so 0.1f shows the digits of its exact value
// while the double 0.1 stays short. Negative zero loses its sign, and the non-finite values are
// written as bare words, which the parser accepts again.
TEST(JsonRendering, NumbersAndStrings)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::string written;
        const char* expected;
    };
    const Case cases[] = {
        {WriteField(0.1f), "{\"f\":0.10000000149011612}"},
        {WriteField(0.1), "{\"f\":0.1}"},
        {WriteField(1.0f), "{\"f\":1.0}"},
        {WriteField(-0.0f), "{\"f\":0.0}"},
        {WriteField(std::nanf("")), "{\"f\":NaN}"},
        {WriteField(inf), "{\"f\":Infinity}"},
        {WriteField(-inf), "{\"f\":-Infinity}"},
        {WriteField(int32_t(-7)), "{\"f\":-7}"},
        {WriteField(uint32_t(4000000000u)), "{\"f\":4000000000}"},
        {WriteField(int64_t(-5000000000)), "{\"f\":-5000000000}"},
        {WriteField(uint8_t(2)), "{\"f\":2}"},
        {WriteField(uint8_t(2), kMetaTreatIntegerAsBoolean), "{\"f\":true}"},
        {WriteField(uint8_t(0), kMetaTreatIntegerAsBoolean), "{\"f\":false}"},
        {WriteField(false), "{\"f\":false}"},
        {WriteField(int64_t(1), kMetaTransferUsingFlowMappingStyle), "{\"f\":\"0100000000000000\"}"},
        {WriteField(uint64_t(0xABCDEF0123456789ull), kMetaTransferUsingFlowMappingStyle),
         "{\"f\":\"8967452301efcdab\"}"},
        {WriteField(CoreString("a\tb\x01\"\\/\x7f\n")), "{\"f\":\"a\\tb\\u0001\\\"\\\\/\x7f\\n\"}"},
        {WriteField(CoreString("\x1f\xc3\xa9")), "{\"f\":\"\\u001F\xc3\xa9\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.written, c.expected);
}

// The compact text against the library's own writer (NaN and the
// infinities allowed) on the same document: every byte value in a string,
// every kind of value, empty containers, and a text far longer than the
// renderer's first buffer.
TEST(JsonRendering, CompactTextIsTheLibraryWritersAtAnyLength)
{
    auto libraryText = [](const JsonValue& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer, JsonEncoding, JsonEncoding, rapidjson::CrtAllocator,
                          rapidjson::kWriteNanAndInfFlag>
            writer(buffer);
        value.Accept(writer);
        return std::string(buffer.GetString(), buffer.GetSize());
    };
    // Runs downwards so that the zero byte comes last. The value is built from pointer and length,
    // since a zero byte would end a plain C string.
    std::string everyByte;
    for (int i = 255; i >= 0; --i)
        everyByte += char(i);
    for (size_t members : {size_t(1), size_t(40), size_t(400)})
    {
        JSONWrite writer(0);
        JsonPoolAllocator& allocator = writer.GetAllocator();
        JsonValue& root = writer.GetDocument();
        for (size_t i = 0; i < members; ++i)
        {
            // The values cover the ends of the integer and double ranges, the smallest denormal,
            // an infinity and both empty containers, where a renderer's number and separator
            // handling is most likely to differ.
            JsonValue values(rapidjson::kArrayType);
            values.PushBack(JsonValue(everyByte.data(), rapidjson::SizeType(everyByte.size()), allocator), allocator);
            values.PushBack(JsonValue(), allocator);
            values.PushBack(JsonValue(rapidjson::kObjectType), allocator);
            values.PushBack(JsonValue(rapidjson::kArrayType), allocator);
            values.PushBack(JsonValue(std::numeric_limits<uint64_t>::max()), allocator);
            values.PushBack(JsonValue(std::numeric_limits<int64_t>::min()), allocator);
            values.PushBack(JsonValue(std::numeric_limits<int32_t>::min()), allocator);
            values.PushBack(JsonValue(std::numeric_limits<double>::denorm_min()), allocator);
            values.PushBack(JsonValue(-std::numeric_limits<double>::max()), allocator);
            values.PushBack(JsonValue(-std::numeric_limits<double>::infinity()), allocator);
            values.PushBack(JsonValue(1e21 * double(i)), allocator);
            values.PushBack(JsonValue(true), allocator);
            // Odd members get a name with a zero byte, a line feed and a quote; the length 3 is
            // given because the literal starts with the zero. The string dies with the iteration,
            // so the member name is copied into the writer's allocator.
            const std::string name = "m" + std::to_string(i) + (i % 2 ? std::string("\x00\n\"", 3) : "");
            root.AddMember(JsonValue(name.data(), rapidjson::SizeType(name.size()), allocator), values, allocator);
        }
        // An empty name with an empty string as its value.
        root.AddMember(JsonValue("", allocator), JsonValue(""), allocator);
        CoreString text;
        writer.OutputToString(text, false);
        const std::string expected = libraryText(root);
        // Guards the test's own premise: with 400 members the text must exceed 120000 characters,
        // or the growth of the buffer would not be exercised.
        EXPECT_GT(expected.size(), members * 300);
        EXPECT_EQ(std::string(text.c_str(), text.size()), expected) << members << " members";
    }
}

TEST(JsonWrite, ArraysNestingAndMemberOrder)
{
    dynamic_array<int32_t> values;
    values.push_back(1);
    values.push_back(2);
    values.push_back(3);
    EXPECT_EQ(WriteField(values), "{\"f\":[1,2,3]}");
    EXPECT_EQ(WriteField(dynamic_array<int32_t>()), "{\"f\":[]}");
    // The flags of the array field reach its elements.
    dynamic_array<uint8_t> flags;
    // The bytes 0 and 3 come out as false and true: under the flag a value other than 0 counts as
    // true, not just 1.
    flags.push_back(0);
    flags.push_back(3);
    EXPECT_EQ(WriteField(flags, kMetaTreatIntegerAsBoolean), "{\"f\":[false,true]}");
    dynamic_array<Vector3f> points;
    points.push_back(Vector3f(1, 2, 3));
    EXPECT_EQ(WriteField(points), "{\"f\":[{\"x\":1.0,\"y\":2.0,\"z\":3.0}]}");

    JSONWrite writer(0);
    int32_t one = 1, two = 2;
    // The writer appends without looking for an existing name, so both members n appear, in the
    // order of the calls. A lookup in such a text finds the first one.
    writer.Transfer(one, "n");
    writer.Transfer(two, "n");
    Record nested;
    writer.Transfer(nested, "r");
    CoreString text;
    writer.OutputToString(text, false);
    EXPECT_STREQ(text.c_str(), "{\"n\":1,\"n\":2,\"r\":{\"a\":5,\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"b\":true}}");
}

TEST(JsonWrite, AppendingToANodeThatIsNeitherObjectNorArrayIsReportedAndDropped)
{
    LogCapture logs;
    JSONWrite writer(0);
    JsonValue number(5);
    JsonValue value(1);
    writer.AppendToParent(number, "x", value);
    // Stops the test if nothing was logged, since the entry's type is read by index below.
    ASSERT_EQ(logs.Logs().size(), 1u);
    EXPECT_EQ(logs.Count("Unexpected node type."), 1);
    EXPECT_EQ(logs.Logs()[0].type, kLogTypeError);
    // The node keeps its kind; it is not turned into a container to hold the value.
    EXPECT_TRUE(number.IsInt());
}

TEST(JsonTransfer, MarkedFieldsAreLeftOutOnlyUnderTheSkipFlag)
{
    // Both halves are needed, the mark on the field and the skip flag on the transfer. With a
    // different transfer flag the marked field is written as usual.
    EXPECT_EQ(WriteField(int32_t(3), kMetaSkipMarked, kTransferSkipMarkedFields), "{}");
    EXPECT_EQ(WriteField(int32_t(3), kMetaSkipMarked, kTransferFileReferences), "{\"f\":3}");
    int32_t value = 1;
    // A skipped read returns false and leaves the value as it was, just like a missing member.
    EXPECT_FALSE(ReadField("{\"f\":9}", value, kMetaSkipMarked, kTransferSkipMarkedFields));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(ReadField("{\"f\":9}", value, kMetaSkipMarked));
    EXPECT_EQ(value, 9);
}

TEST(JsonRead, MemberLookup)
{
    // A missing member or a root that is no object keeps the field.
    int32_t value = 7;
    // The first text has an object without f, the second an array as its root. Both reads return
    // false.
    EXPECT_FALSE(ReadField("{\"g\":1}", value));
    EXPECT_FALSE(ReadField("[1]", value));
    EXPECT_EQ(value, 7);
    // Of duplicates the first wins; names compare by length and bytes.
    EXPECT_TRUE(ReadField("{\"ff\":2,\"f\":3,\"f\":4}", value));
    // The member ff stands first but does not match f, so a shared prefix is not enough; of the
    // two f members the value 3 is taken over 4.
    EXPECT_EQ(value, 3);

    // A renamed field is found under its former name, keyed by the type
    // that holds the field.
    RegisterSerializedFieldRename("JsonRenameHolder", "m_OldCount", "m_Count");
    Holder holder;
    EXPECT_TRUE(ReadField("{\"f\":{\"m_OldCount\":4}}", holder));
    EXPECT_EQ(holder.count, 4);
    // The current name wins over the former one, even though the former one comes first in the
    // text.
    EXPECT_TRUE(ReadField("{\"f\":{\"m_OldCount\":4,\"m_Count\":5}}", holder));
    EXPECT_EQ(holder.count, 5);
    JSONRead root("{\"m_OldCount\":6}", 0);
    root.TransferRoot(holder, "JsonRenameHolder");
    EXPECT_EQ(holder.count, 5) << "at the root no type name is set, so no rename applies";

    // The reader's own table comes before the global one.
    SerializedFieldRenameTable own(true);
    own.Register("JsonRenameHolder", "m_Mine", "m_Count");
    // Both former names are in the text and m_OldCount is still registered globally, so reading 2
    // rather than 1 shows which table is asked first. The table is declared before the reader,
    // which keeps its address, and so is destroyed after it.
    JSONRead reader("{\"f\":{\"m_OldCount\":1,\"m_Mine\":2}}", 0);
    reader.SetRenameTable(&own);
    reader.Transfer(holder, "f");
    EXPECT_EQ(holder.count, 2);
}

TEST(JsonRead, SerializedVersionReadsAsNumberOrDecimalText)
{
    // The search goes outwards and never into children: a version inside inner does not count for
    // f, and the result is 1. An f that is a plain number has no version of its own either and
    // takes the 5 of the root.
    const std::pair<const char*, int32_t> cases[] = {
        {"{\"f\":{\"serializedVersion\":\"2\"}}", 2},
        {"{\"f\":{\"serializedVersion\":2}}", 2},
        {"{\"f\":{\"serializedVersion\":\"3\"}}", 3},
        {"{\"f\":{}}", 1},
        {"{\"f\":{\"inner\":{\"serializedVersion\":2}}}", 1},
        // Without a version of its own the enclosing nodes are asked,
        // innermost first: the object around it, then the root.
        {"{\"serializedVersion\":5,\"f\":{}}", 5},
        {"{\"serializedVersion\":5,\"f\":7}", 5},
        {"{\"serializedVersion\":5,\"f\":{\"serializedVersion\":3}}", 3},
    };
    for (const auto& [json, expected] : cases)
    {
        // The field starts at 0, which no case expects, so a transfer that did not run would show.
        Versioned value;
        EXPECT_TRUE(ReadField(json, value));
        EXPECT_EQ(value.stored, expected) << json;
    }
}

TEST(JsonRead, BasicConversions)
{
    struct Case
    {
        const char* member;
        int64_t asInt;
        uint32_t asUnsigned;
        const char* asString;
        bool asBool;
    };
    // Fractions are cut towards zero and integers keep their low 32 bits: the text 99999999999
    // leaves 1215752191. The value 1e300 is first limited to the largest 64-bit integer, whose low
    // half is all ones, hence -1; -1e300 ends at the smallest, whose low half is 0. Number text
    // may have leading spaces and trailing characters. For a bool, text counts by the word and not
    // by its number, so "42" is false and "TRUE" is true. Null, objects and arrays give 0, an
    // empty string and false.
    const Case cases[] = {
        {"3.9", 3, 3, "3.900000", true},
        {"-3.9", -3, 0xFFFFFFFDu, "-3.900000", true},
        {"\"42\"", 42, 42, "42", false},
        {"\" -12x\"", -12, 0xFFFFFFF4u, " -12x", false},
        {"\"99999999999\"", int32_t(uint32_t(99999999999ull)), uint32_t(99999999999ull), "99999999999", false},
        {"true", 0, 0, "true", true},
        {"false", 0, 0, "false", false},
        {"null", 0, 0, "", false},
        {"{}", 0, 0, "", false},
        {"[1]", 0, 0, "", false},
        {"NaN", 0, 0, "nan", true},
        {"1e300", -1, 0xFFFFFFFFu, nullptr, true},
        {"-1e300", 0, 0, nullptr, true},
        {"5", 5, 5, "5", true},
        {"1.5", 1, 1, "1.500000", true},
        {"4294967295", -1, 0xFFFFFFFFu, "4294967295", true},
        {"-5000000000", int32_t(uint32_t(uint64_t(-5000000000ll))), uint32_t(uint64_t(-5000000000ll)), "-5000000000",
         true},
        {"\"TRUE\"", 0, 0, "TRUE", true},
        {"0", 0, 0, "0", false},
    };
    for (const Case& c : cases)
    {
        const std::string json = std::string("{\"f\":") + c.member + "}";
        // The starting values differ from what each case expects, the bool by being its opposite.
        // A read that returned true without storing anything would therefore fail.
        int32_t i = 11;
        uint32_t u = 11;
        CoreString s("old");
        bool b = !c.asBool;
        EXPECT_TRUE(ReadField(json.c_str(), i));
        EXPECT_TRUE(ReadField(json.c_str(), u));
        EXPECT_TRUE(ReadField(json.c_str(), s));
        EXPECT_TRUE(ReadField(json.c_str(), b));
        EXPECT_EQ(i, int32_t(c.asInt)) << json;
        EXPECT_EQ(u, c.asUnsigned) << json;
        // A null here means that the case makes no statement about the text form, as for the very
        // large numbers.
        if (c.asString != nullptr)
        {
            EXPECT_STREQ(s.c_str(), c.asString) << json;
        }
        EXPECT_EQ(b, c.asBool) << json;
    }
}

TEST(JsonRead, SmallIntegersFloatsAndBooleanBytes)
{
    uint8_t byte = 9;
    EXPECT_TRUE(ReadField("{\"f\":true}", byte, kMetaTreatIntegerAsBoolean));
    EXPECT_EQ(byte, 1);
    // Without the flag a byte is read as an integer, and a JSON true counts as 0 there, not as 1.
    EXPECT_TRUE(ReadField("{\"f\":true}", byte));
    EXPECT_EQ(byte, 0);
    EXPECT_TRUE(ReadField("{\"f\":\"1\"}", byte, kMetaTreatIntegerAsBoolean));
    EXPECT_EQ(byte, 1);
    // Small integers keep their low bits without clamping: 258 - 256 = 2, and below -70000 + 65536
    // = -4464.
    EXPECT_TRUE(ReadField("{\"f\":258}", byte));
    EXPECT_EQ(byte, 2);
    int16_t word = 0;
    EXPECT_TRUE(ReadField("{\"f\":-70000}", word));
    EXPECT_EQ(word, int16_t(-70000));

    // Text and JSON numbers are converted differently. The text "1e3" stops at the letter and
    // gives 1, while the number 1e3 gives 1000. Text without a leading digit is accepted, and text
    // that is no number gives 0.
    const std::pair<const char*, float> floats[] = {
        {"\"1e3\"", 1.0f}, {"\"-.5\"", -0.5f}, {"\"abc\"", 0.0f}, {"\"2.5\"", 2.5f},
        {"true", 0.0f},    {"7", 7.0f},        {"1e3", 1000.0f},  {"-5000000000", -5e9f},
    };
    for (const auto& [member, expected] : floats)
    {
        float f = 42.0f;
        const std::string json = std::string("{\"f\":") + member + "}";
        EXPECT_TRUE(ReadField(json.c_str(), f));
        EXPECT_EQ(f, expected) << json;
    }
    float f = 0;
    EXPECT_TRUE(ReadField("{\"f\":-Infinity}", f));
    EXPECT_EQ(f, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(ReadField("{\"f\":NaN}", f));
    EXPECT_TRUE(std::isnan(f));
    double d = 0;
    EXPECT_TRUE(ReadField("{\"f\":\"0.1\"}", d));
    EXPECT_EQ(d, double(0.1f)) << "text is read with float precision";
}

TEST(JsonRead, SixtyFourBitValues)
{
    struct Case
    {
        const char* member;
        TransferMetaFlags meta;
        int64_t expected;
    };
    // Plain numbers outside the signed range differ by form: 18446744073709551615 keeps its 64
    // bits and becomes -1, while 1e300 and overlong digit text are limited to the nearest end.
    // Under the flow mapping flag a string of 16 hex digits is needed, in either case of letters.
    // A string of 14 digits or a plain number leaves the value at 77, although the read still
    // returns true.
    const Case cases[] = {
        {"1", 0, 1},
        {"-5000000000", 0, -5000000000},
        {"18446744073709551615", 0, -1},
        {"3.9", 0, 3},
        {"-3.9", 0, -3},
        {"1e300", 0, INT64_MAX},
        {"-1e300", 0, INT64_MIN},
        {"NaN", 0, 0},
        {"\"123456789012\"", 0, 123456789012},
        {"\"99999999999999999999\"", 0, INT64_MAX},
        {"true", 0, 0},
        {"{}", 0, 0},
        {"\"0100000000000000\"", kMetaTransferUsingFlowMappingStyle, 1},
        {"\"FFFFFFFFFFFFFFFF\"", kMetaTransferUsingFlowMappingStyle, -1},
        {"\"01000000000000\"", kMetaTransferUsingFlowMappingStyle, 77},
        {"5", kMetaTransferUsingFlowMappingStyle, 77},
    };
    for (const Case& c : cases)
    {
        const std::string json = std::string("{\"f\":") + c.member + "}";
        int64_t value = 77;
        EXPECT_TRUE(ReadField(json.c_str(), value, c.meta));
        EXPECT_EQ(value, c.expected) << json;
    }
    uint64_t big = 0;
    // The unsigned read covers the full range, and the text below keeps its last digit, which a
    // detour through double would lose.
    EXPECT_TRUE(ReadField("{\"f\":18446744073709551615}", big));
    EXPECT_EQ(big, UINT64_MAX);
    EXPECT_TRUE(ReadField("{\"f\":1e300}", big));
    EXPECT_EQ(big, UINT64_MAX);
    EXPECT_TRUE(ReadField("{\"f\":\"18446744073709551614\"}", big));
    EXPECT_EQ(big, UINT64_MAX - 1);
    // WriteField returns the whole object with f in it, so its text can go straight back into
    // ReadField. The value -2 is written as fe followed by seven ff bytes.
    int64_t written = -2;
    const std::string hex = WriteField(written, kMetaTransferUsingFlowMappingStyle);
    int64_t back = 0;
    EXPECT_TRUE(ReadField(hex.c_str(), back, kMetaTransferUsingFlowMappingStyle));
    EXPECT_EQ(back, -2);
}

TEST(JsonRead, ArraysFromNullArraysAndOtherKinds)
{
    dynamic_array<int32_t> values;
    values.push_back(4);
    values.push_back(5);
    {
        // The capture is confined to this block. An object where an array is due is logged once
        // and leaves the two old elements, yet the read returns true.
        LogCapture logs;
        EXPECT_TRUE(ReadField("{\"f\":{\"a\":1}}", values));
        EXPECT_EQ(logs.Logs().size(), 1u);
        EXPECT_EQ(logs.Count("Unexpected node type."), 1);
        EXPECT_EQ(values.size(), 2u);
    }
    // The elements follow the rules for single integers: "2" gives 2, 3.5 is cut to 3 and true
    // counts as 0. The two old elements are replaced, not extended.
    EXPECT_TRUE(ReadField("{\"f\":[1,\"2\",3.5,true]}", values));
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 0);
    // Null is a valid empty array here: it clears the elements without being treated as a wrong
    // kind.
    EXPECT_TRUE(ReadField("{\"f\":null}", values));
    EXPECT_TRUE(values.empty());

    // An array without storage takes the reader's label.
    dynamic_array<uint8_t> flags(kMemDynamicArray);
    JSONRead reader("{\"f\":[true,false,1]}", 0, kMemTempAlloc);
    reader.Transfer(flags, "f", kMetaTreatIntegerAsBoolean);
    EXPECT_EQ(flags.get_label(), kMemTempAlloc);
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 1);

    dynamic_array<CoreString> texts;
    // Elements that are not strings are converted as single fields are: 5 becomes its digits and
    // null an empty string.
    EXPECT_TRUE(ReadField("{\"f\":[\"a\",5,null]}", texts));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_STREQ(texts[0].c_str(), "a");
    EXPECT_STREQ(texts[1].c_str(), "5");
    EXPECT_STREQ(texts[2].c_str(), "");
}

TEST(JsonRead, UnnamedReadsTakeTheNextElementOfAnArrayNode)
{
    JSONRead reader("[1,2]", 0);
    // There are three reads for two elements. The third finds nothing, so its value stays 9 and
    // DidReadLastField turns false.
    int32_t values[3] = {0, 0, 9};
    for (int32_t& value : values)
        reader.Transfer(value, nullptr);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 9);
    EXPECT_FALSE(reader.DidReadLastField());
}

TEST(JsonTransfer, ObjectReferencesInFileForm)
{
    TestObjectRef reference;
    // Without the file flag the instance ID itself is written as m_FileID, with m_PathID fixed at
    // 0.
    reference.instanceID = 1234;
    EXPECT_EQ(WriteField(reference), "{\"f\":{\"m_FileID\":1234,\"m_PathID\":0}}");
    TestObjectRef back;
    EXPECT_TRUE(ReadField("{\"f\":{\"m_FileID\":1234,\"m_PathID\":0}}", back));
    EXPECT_EQ(back.instanceID, 1234);
    EXPECT_TRUE(ReadField("{\"f\":{\"m_PathID\":5}}", back));
    EXPECT_EQ(back.instanceID, 1234) << "without the file flag a missing m_FileID keeps the reference";

    ArithmeticStore store;
    // The store is a local object behind a global pointer, so the previous one has to be put back
    // before the test ends. The checks in between do not leave the test early, so the restoring
    // call is reached.
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    // The store splits an ID by thousands: 3017 is file 3 and path 17, and file 4 with path 21
    // gives 4021. The path may also come as text.
    reference.instanceID = 3017;
    EXPECT_EQ(WriteField(reference, 0, kTransferFileReferences), "{\"f\":{\"m_FileID\":3,\"m_PathID\":17}}");
    EXPECT_TRUE(ReadField("{\"f\":{\"m_FileID\":4,\"m_PathID\":\"21\"}}", back, 0, kTransferFileReferences));
    EXPECT_EQ(back.instanceID, 4021);
    EXPECT_TRUE(ReadField("{\"f\":{}}", back, 0, kTransferFileReferences));
    EXPECT_EQ(back.instanceID, 0) << "with the file flag missing members count as 0";
    SetPersistentObjectStore(previous);
}

TEST(JsonSerialization, EntryPointsKeepOrReplaceTheValue)
{
    Record record;
    record.a = 1;
    // Only a and v.y are in the text. The overwriting form changes these two and keeps the rest,
    // so v.x is still 1, even though v itself is present.
    CoreString text("{\"a\":9,\"v\":{\"y\":8}}");
    CoreString error;
    ASSERT_TRUE(JsonSerialization::FromJsonOverwrite(text, record, error));
    EXPECT_EQ(record.a, 9);
    EXPECT_EQ(record.v.x, 1.0f);
    EXPECT_EQ(record.v.y, 8.0f);

    // FromJson starts from a default Record instead: a goes back to 5, although the record held 9
    // and the text does not mention a.
    CoreString other("{\"b\":false}");
    ASSERT_TRUE(JsonSerialization::FromJson(other, record, error));
    EXPECT_EQ(record.a, 5) << "a fresh value is filled";
    EXPECT_FALSE(record.b);

    CoreString refused("[]");
    // Neither the default 5 nor an earlier result, so a refused text that still touched the record
    // would show.
    record.a = 3;
    EXPECT_FALSE(JsonSerialization::FromJson(refused, record, error));
    EXPECT_STREQ(error.c_str(), "JSON must represent an object type.");
    EXPECT_EQ(record.a, 3);

    Record original;
    original.a = -4;
    original.v = Vector3f(0.1f, -2.5f, 1e-30f);
    CoreString rendered;
    JsonSerialization::ToJson(original, rendered, true);
    Record copy;
    // The default is true, so the flag is turned off first; otherwise the last check would pass
    // without b being read.
    copy.b = false;
    ASSERT_TRUE(JsonSerialization::FromJsonOverwrite(rendered, copy, error));
    EXPECT_EQ(copy.a, original.a);
    EXPECT_EQ(copy.v.x, original.v.x);
    EXPECT_EQ(copy.v.y, original.v.y);
    EXPECT_EQ(copy.v.z, original.v.z);
    EXPECT_TRUE(copy.b);
}

TEST(JsonRead, RenderedFloatsAndShortDoublesReadBackExactly)
{
    // The list holds the largest float, the smallest denormal and the smallest normal magnitude.
    // The literal 16777217.0f is already rounded to 16777216 when the program is built. Exact
    // equality is required, not closeness.
    for (float value : {0.1f, 3.4028235e38f, 1e-45f, -1.17549435e-38f, 16777217.0f, 0.3333333f})
    {
        const std::string json = WriteField(value);
        float back = 0;
        EXPECT_TRUE(ReadField(json.c_str(), back));
        EXPECT_EQ(back, value) << json;
    }
    // Among these are -2.5e19, which lies beyond the 64-bit integers, and 4503599627370497, which
    // is 2^52 + 1 and needs its last digit to survive.
    for (double value : {0.1, -2.5e19, 123456.789, 1e22, 4503599627370497.0})
    {
        const std::string json = WriteField(value);
        double back = 0;
        EXPECT_TRUE(ReadField(json.c_str(), back));
        EXPECT_EQ(back, value) << json;
    }
}
