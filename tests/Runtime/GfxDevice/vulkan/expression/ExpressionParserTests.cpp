// The parser's result codes, its limits on hostile texts, the ambiguity
// report, and what a program shares through its variable-name table.

#include <gtest/gtest.h>
#include <string>

#include "Runtime/GfxDevice/vulkan/expression/Expression.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionParser.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionScanner.h"
#include "tests/Runtime/GfxDevice/vulkan/expression/ExpressionTestSupport.h"

namespace
{
std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// What one parse leaves behind: the returned code, the error text, and whatever was printed to
// stdout.
struct ParseRun
{
    int result;
    std::string messages;
    std::string console;
};

// The parser alone over one text, with a context of its own.
ParseRun ParseText(const std::string& text)
{
    // The context is given pointers to these two locals, so both are declared before it and stay
    // alive throughout the parse.
    ExpressionVariableNames names(kMemString);
    CoreString errors(kMemString);
    ExpressionParseContext context(kMemUtility);
    context.SetVariableNames(&names);
    context.SetErrorText(&errors);
    ExpressionScanState* scanner = nullptr;
    // The scanner made here is ended once, after the parse has read its last token.
    ExpressionBeginScan(text.data(), text.size(), &scanner);
    testing::internal::CaptureStdout();
    ParseRun run;
    run.result = ExpressionParser::Parse(scanner, context);
    run.console = testing::internal::GetCapturedStdout();
    ExpressionEndScan(scanner);
    // Copied with an explicit length, because `errors` goes away when the function returns.
    run.messages.assign(errors.c_str(), errors.size());
    return run;
}

TEST(ExpressionParser, ResultCodesTellAcceptanceSyntaxErrorsAndExhaustion)
{
    // The three texts are a clean parse, a second operand with no operator, and an ambiguity. The
    // last has no code of its own and comes back as a syntax error.
    EXPECT_EQ(ParseText("a + 1").result, ExpressionParser::kAccepted);
    EXPECT_EQ(ParseText("1 2").result, ExpressionParser::kSyntaxError);
    EXPECT_EQ(ParseText("(float)v.x").result, ExpressionParser::kSyntaxError);

    // Each "(" stays on the stack until its ")": 10000 of them pass the item cap.
    const ParseRun deep = ParseText(Repeat("(", 10000) + "1" + Repeat(")", 10000));
    EXPECT_EQ(deep.result, ExpressionParser::kMemoryExhausted);
    EXPECT_EQ(deep.messages, "memory exhausted\n");
    // With the 10000 above, this brackets the limit: 4000 open parentheses must still fit. A
    // change to the cap has to stay between the two or move these numbers.
    EXPECT_EQ(ParseText(Repeat("(", 4000) + "1" + Repeat(")", 4000)).result, ExpressionParser::kAccepted);
}

TEST(ExpressionParser, HostileConflictChainsEndWithAResultCode)
{
    // Every cast splits the stacks once more at the swizzle; every swizzle keeps two stacks alive.
    const ParseRun casts = ParseText(Repeat("(float)", 5000) + "v.x");
    // Either failing code will do here; what matters is that the parse ends and does not accept
    // the text.
    EXPECT_NE(casts.result, ExpressionParser::kAccepted);
    const ParseRun swizzles = ParseText("a + b" + Repeat(".x", 6000));
    // The same shape is run at two lengths: 6000 swizzles run out of room, while 500 are accepted,
    // so the failure comes from length and not from the grammar.
    EXPECT_EQ(swizzles.result, ExpressionParser::kMemoryExhausted);
    EXPECT_EQ(ParseText("a + b" + Repeat(".x", 500)).result, ExpressionParser::kAccepted);
    const ParseRun ambiguousLate = ParseText("(float)v" + Repeat(".x", 300) + ";");
    // The ambiguity is followed by 300 swizzles, yet the error text holds its message exactly
    // once.
    EXPECT_EQ(ambiguousLate.result, ExpressionParser::kSyntaxError);
    EXPECT_EQ(ambiguousLate.messages, "syntax is ambiguous\n");
}

TEST(ExpressionParser, AnAmbiguityPrintsBothDerivations)
{
    // Three tokens: "(float)" is 1, "v" is 2 and ".x" is 3. Option 1 casts v and then takes .x of
    // the result; option 2 takes v.x and then casts it. The error text gets one line, while both
    // trees go to stdout.
    const ParseRun run = ParseText("(float)v.x");
    EXPECT_EQ(run.messages, "syntax is ambiguous\n");
    EXPECT_EQ(run.console, "Ambiguity detected.\n"
                           "Option 1,\n"
                           "  EXPRESSION -> <Rule 11, tokens 1 .. 3>\n"
                           "    EXPRESSION -> <Rule 14, tokens 1 .. 2>\n"
                           "      FLOAT_CAST <tokens 1 .. 1>\n"
                           "      EXPRESSION -> <Rule 10, tokens 2 .. 2>\n"
                           "        IDENTIFIER <tokens 2 .. 2>\n"
                           "    SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
                           "      SWZ <tokens 3 .. 3>\n"
                           "\n"
                           "Option 2,\n"
                           "  EXPRESSION -> <Rule 14, tokens 1 .. 3>\n"
                           "    FLOAT_CAST <tokens 1 .. 1>\n"
                           "    EXPRESSION -> <Rule 11, tokens 2 .. 3>\n"
                           "      EXPRESSION -> <Rule 10, tokens 2 .. 2>\n"
                           "        IDENTIFIER <tokens 2 .. 2>\n"
                           "      SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
                           "        SWZ <tokens 3 .. 3>\n"
                           "\n");
}

TEST(ExpressionParser, WithoutAnErrorTextNothingIsKeptAndTheResultIsTheSame)
{
    // Each text gets a fresh name table and is parsed once without and once with an error text.
    // Only the agreement of the two answers is checked, not which answer it is.
    for (const char* text : {"1 2", "(float)v.x", "1 && true", "vec2(1, v.xy)"})
    {
        SCOPED_TRACE(text);
        ExpressionVariableNames names(kMemString);
        Expression quiet(CoreString(text), kMemUtility);
        testing::internal::CaptureStdout();
        const bool parsed = quiet.Parse(names, nullptr);
        const bool parsedWithText = exprtest::Run(text).parsed;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(parsed, parsedWithText);
    }
}

TEST(ExpressionParser, ExpressionsOfOneProgramShareTheirVariableEntries)
{
    // Both expressions enter names into this one table, in order of first use. "t" occurs in both
    // but gets a single entry, hence three names and not four.
    ExpressionVariableNames names(kMemString);
    Expression first(CoreString("t > 0.5 && q = 1.0"), kMemUtility);
    Expression second(CoreString("u.x = t"), kMemUtility);
    ASSERT_TRUE(first.Parse(names, nullptr));
    ASSERT_TRUE(second.Parse(names, nullptr));
    // "q" and "u" are only assigned, and are entered all the same.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].c_str(), "t");
    EXPECT_STREQ(names[1].c_str(), "q");
    EXPECT_STREQ(names[2].c_str(), "u");

    // Sized after both parses, since each may add names. Entry i holds the value of names[i].
    ExpressionVariableValues values(names.size(), ExpressionValue(), kMemTempAlloc);
    values[0] = ExpressionValue::Scalar(kExpressionTypeFloat, 0);
    values[0].SetFloat(0, 0.75f);
    ExpressionValue result;
    // With t = 0.75, "t > 0.5" holds, so the result is true and the assignment has stored 1.0 in
    // the entry of "q".
    first.Evaluate(result, values);
    EXPECT_EQ(result.baseType, kExpressionTypeBool);
    EXPECT_EQ(result.GetBool(0), 1);
    EXPECT_EQ(values[1].GetFloat(0), 1.0f);
    // Runs over the same values: t's 0.75 is read from entry 0 and written to entry 2, "u".
    second.Evaluate(result, values);
    EXPECT_EQ(values[2].GetFloat(0), 0.75f);
}

TEST(ExpressionParser, AnUnparsedExpressionEvaluatesToNone)
{
    ExpressionVariableValues values(kMemTempAlloc);
    // Starts as int 7 so that the check below proves Evaluate overwrote the result rather than
    // left it alone.
    ExpressionValue result = ExpressionValue::Scalar(kExpressionTypeInt, 7);
    Expression never(CoreString("1"), kMemUtility);
    never.Evaluate(result, values);
    EXPECT_TRUE(exprtest::SameValue(result, ExpressionValue()));

    // "1 2" leaves a whole program over "1" behind; it is not run.
    ExpressionVariableNames names(kMemString);
    Expression refused(CoreString("1 2"), kMemUtility);
    EXPECT_FALSE(refused.Parse(names, nullptr));
    // Set again, because the evaluation above has already turned it into none.
    result = ExpressionValue::Scalar(kExpressionTypeInt, 7);
    refused.Evaluate(result, values);
    EXPECT_TRUE(exprtest::SameValue(result, ExpressionValue()));
}

TEST(ExpressionParser, ABinaryNodeWithAUnaryOrUnknownCodeGivesNone)
{
    ExpressionParseContext context(kMemUtility);
    // One constant node serves as both operands below, and as the operand of the unary node.
    ExpressionNode* one = context.Create<ConstantNode>(ExpressionValue::Scalar(kExpressionTypeInt, 1));
    ExpressionVariableValues values(kMemTempAlloc);
    // The casts give the braced list a single element type; enumerators mixed with plain ints
    // would not deduce.
    for (int32_t code : {int32_t(kExpressionOpNot), int32_t(kExpressionOpNeg), int32_t(14), int32_t(-1)})
    {
        SCOPED_TRACE(code);
        BinaryOpNode* node = context.Create<BinaryOpNode>(one, one, code);
        // A result of int 5 beforehand shows that the node itself clears both type and count.
        ExpressionValue result = ExpressionValue::Scalar(kExpressionTypeInt, 5);
        node->Evaluate(result, values);
        EXPECT_EQ(result.baseType, kExpressionTypeNone);
        EXPECT_EQ(result.count, 0u);
    }
    // A unary node with a binary code passes its operand through.
    UnaryOpNode* unary = context.Create<UnaryOpNode>(one, int32_t(kExpressionOpPlus));
    // The operand is int 1, so int 1 must come back, although the code given is the one for plus.
    ExpressionValue result;
    unary->Evaluate(result, values);
    EXPECT_TRUE(exprtest::SameValue(result, ExpressionValue::Scalar(kExpressionTypeInt, 1)));
}
} // namespace
