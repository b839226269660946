// The scanner: longest match, the earlier rule on a tie, values, echoed bytes.

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "Runtime/GfxDevice/vulkan/expression/Expression.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionScanner.h"

namespace
{
// Reads the semantic value just for the kinds that carry one, so a value left over from an earlier
// token cannot show up. Floats print with six decimals, "1.500000"; a kind not listed prints its
// number, which makes it visible in a failed comparison.
std::string TokenText(int token, const ExpressionSemanticValue& value)
{
    switch (token)
    {
        case kExpressionTokenFloat: return "FLOAT " + std::to_string(value.floatValue);
        case kExpressionTokenInteger: return "INTEGER " + std::to_string(value.intValue);
        case kExpressionTokenBoolean: return "BOOLEAN " + std::to_string(value.boolValue);
        case kExpressionTokenIdentifier: return std::string("IDENTIFIER ") + value.text;
        case kExpressionTokenSwz: return std::string("SWZ ") + value.text;
        case kExpressionTokenLeft: return "LEFT";
        case kExpressionTokenRight: return "RIGHT";
        case kExpressionTokenAnd: return "AND";
        case kExpressionTokenOr: return "OR";
        case kExpressionTokenNotEquals: return "NEQUALS";
        case kExpressionTokenEquals: return "EQUALS";
        case kExpressionTokenAssignment: return "ASSIGNMENT";
        case kExpressionTokenLessEqual: return "LE";
        case kExpressionTokenGreater: return "GT";
        case kExpressionTokenNot: return "NOT";
        case kExpressionTokenMinus: return "MINUS";
        case kExpressionTokenPlus: return "PLUS";
        case kExpressionTokenDiv: return "DIV";
        case kExpressionTokenFloatCast: return "FLOAT_CAST";
        case kExpressionTokenIntCast: return "INT_CAST";
        case kExpressionTokenBoolCast: return "BOOL_CAST";
        case kExpressionTokenFVec2: return "FVEC2";
        case kExpressionTokenIVec3: return "IVEC3";
        case kExpressionTokenBVec4: return "BVEC4";
        case kExpressionTokenReturn: return "RETURN";
        default: return "token " + std::to_string(token);
    }
}

// `echoed` collects the bytes that matched no rule, which the scanner writes to its output stream.
struct Scanned
{
    std::string tokens; // "A, B, C"
    std::string echoed;
};

Scanned Scan(const std::string& text)
{
    char* echoBuffer = nullptr;
    size_t echoSize = 0;
    // A stream into memory that grows as needed. The buffer and its size may be read only after a
    // flush or close, and the buffer has to be freed by the caller.
    FILE* echo = open_memstream(&echoBuffer, &echoSize);
    ExpressionScanState* scanner = nullptr;
    ExpressionBeginScan(text.data(), text.size(), &scanner);
    // Set before the first token is asked for, so that no unmatched byte goes to another stream.
    Expressionset_out(echo, scanner);
    Scanned out;
    ExpressionSemanticValue value;
    // Token 0 marks the end of the text. `value` is reused by each call, so it is turned into text
    // before the next one.
    for (int token; (token = Expressionlex(&value, scanner)) != 0;)
        out.tokens += (out.tokens.empty() ? "" : ", ") + TokenText(token, value);
    // After the end every call answers 0.
    EXPECT_EQ(Expressionlex(&value, scanner), 0);
    ExpressionEndScan(scanner);
    // Closing brings echoBuffer and echoSize up to date, so it must come before the copy below.
    std::fclose(echo);
    // Copied by size, since an echoed zero byte would cut a plain C string short.
    out.echoed.assign(echoBuffer, echoSize);
    std::free(echoBuffer);
    return out;
}

TEST(ExpressionScanner, CutsTextsIntoTokens)
{
    struct Case
    {
        const char* text;
        const char* tokens;
        const char* echoed;
    };
    // Longest match decides first: "truex" is one identifier, and "!==" is "!=" followed by "=".
    // Where no rule fits, one byte is echoed and the scan resumes after it: "_9" echoes "_" and
    // gives INTEGER 9. Integers beyond the 32-bit range are clamped, so 99999999999 reads as
    // 2147483647.
    const Case cases[] = {
        {"truex", "IDENTIFIER truex", ""},
        {"true_ TRUE true false", "IDENTIFIER true_, IDENTIFIER TRUE, BOOLEAN 1, BOOLEAN 0", ""},
        {"__a", "IDENTIFIER __a", ""},
        {"_ a", "IDENTIFIER a", "_"},
        {"_9", "INTEGER 9", "_"},
        {"a\rb", "IDENTIFIER a, IDENTIFIER b", "\r"},
        {"$#\xc3\xa9", "", "$#\xc3\xa9"},
        {".xyzwx", "SWZ xyzw, IDENTIFIER x", ""},
        {"a.xyzw.x", "IDENTIFIER a, SWZ xyzw, SWZ x", ""},
        {".rgba .X", "IDENTIFIER rgba, IDENTIFIER X", ".."},
        {"1.5F", "FLOAT 1.500000, IDENTIFIER F", ""},
        {"0.5f1", "FLOAT 0.500000, INTEGER 1", ""},
        {"1.", "INTEGER 1", "."},
        {"1.0.x", "FLOAT 1.000000, SWZ x", ""},
        {"-1", "MINUS, INTEGER 1", ""},
        {"99999999999", "INTEGER 2147483647", ""},
        {"2147483647", "INTEGER 2147483647", ""},
        {"(float) x", "FLOAT_CAST, IDENTIFIER x", ""},
        {"( float)", "LEFT, IDENTIFIER float, RIGHT", ""},
        {"(int)(bool)(Int)", "INT_CAST, BOOL_CAST, LEFT, IDENTIFIER Int, RIGHT", ""},
        {"&&& |", "AND, AND, OR", ""},
        {"!==", "NEQUALS, ASSIGNMENT", ""},
        {"<=>", "LE, GT", ""},
        {"!a == b", "NOT, IDENTIFIER a, EQUALS, IDENTIFIER b", ""},
        {"a / b // note", "IDENTIFIER a, DIV, IDENTIFIER b", ""},
        {"// note\na", "IDENTIFIER a", ""},
        {"vec2 ivec3 uvec3 bvec4 vec5 return", "FVEC2, IVEC3, IVEC3, BVEC4, IDENTIFIER vec5, RETURN", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Scanned s = Scan(c.text);
        EXPECT_EQ(s.tokens, c.tokens);
        EXPECT_EQ(s.echoed, c.echoed);
    }
    // A zero byte inside the text is an ordinary byte: echoed, and the scan goes on.
    const Scanned zero = Scan(std::string("a\0b", 3));
    EXPECT_EQ(zero.tokens, "IDENTIFIER a, IDENTIFIER b");
    EXPECT_EQ(zero.echoed, std::string("\0", 1));
}

TEST(ExpressionScanner, LongIdentifiersKeepTheirFirst127BytesAndATerminatingZero)
{
    const std::string name(200, 'q');
    // The " + 1" shows that all 200 bytes are consumed: the 73 cut off do not come back as a
    // second identifier.
    const Scanned s = Scan(name + " + 1");
    EXPECT_EQ(s.tokens, "IDENTIFIER " + std::string(127, 'q') + ", PLUS, INTEGER 1");

    // The variable node and the name table get the cut name too.
    ExpressionVariableNames names(kMemString);
    // Parsing the same long name shows that the cut happens before the name is entered, so two
    // names that differ only after byte 127 would share an entry.
    Expression expression(CoreString(name.c_str()), kMemUtility);
    ASSERT_TRUE(expression.Parse(names, nullptr));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(names[0].c_str()), std::string(127, 'q'));
}

TEST(ExpressionScanner, ABufferOverCallerBytesNeedsTwoClosingZeros)
{
    // Supplies a valid scanner state for the calls below; its own text "x" is not scanned.
    ExpressionScanState* scanner = nullptr;
    ExpressionBeginScan("x", 1, &scanner);
    // Has a zero, but not as its last two bytes: it ends in 'b'. The one-byte buffer below is too
    // short to hold two zeros at all.
    char bad[] = {'a', 0, 'b'};
    EXPECT_EQ(Expression_scan_buffer(bad, sizeof(bad), scanner), nullptr);
    char tooShort[] = {0};
    EXPECT_EQ(Expression_scan_buffer(tooShort, 1, scanner), nullptr);
    ExpressionEndScan(scanner);
}
} // namespace
