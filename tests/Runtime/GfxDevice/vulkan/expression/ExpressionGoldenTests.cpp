// The golden table of texts, variable values, results and messages
// (data/expressions.golden): values bit for bit over all four slots, so the
// cleared slots past a result's count are checked too.

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/Runtime/GfxDevice/vulkan/expression/ExpressionTestSupport.h"

namespace
{
// A table line that passed the field count. `text` and `messages` are already unescaped;
// `variables` and `value` stay in the file's notation until the test reads them.
struct GoldenCase
{
    int line;
    std::string text, variables, value, messages;
};

// Turns a backslash followed by 'n' into a newline. A backslash before another character, or at
// the very end, is kept as it stands.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n')
        {
            out += '\n';
            ++i;
        }
        else
            out += text[i];
    }
    return out;
}

// Keeps empty fields, so "a;;b" gives three and an empty line gives one. The count check in
// ReadGolden relies on this.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true)
    {
        const size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

std::vector<GoldenCase> ReadGolden()
{
    std::ifstream in(ORVEX_EXPRESSION_TEST_DATA "/expressions.golden");
    std::vector<GoldenCase> cases;
    std::string line;
    // Comments and blank lines are counted before they are skipped, so `number` is the line an
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number)
    {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = Split(line, '\t');
        if (f.size() != 4)
        {
            // Records a failure without stopping, so one malformed line does not hide the results
            // of the others.
            ADD_FAILURE() << "golden line " << number << " has " << f.size() << " fields";
            continue;
        }
        cases.push_back({number, Unescape(f[0]), f[1], f[2], f[3] == "-" ? "" : Unescape(f[3])});
    }
    return cases;
}

std::vector<std::pair<std::string, std::string>> ReadVariables(const std::string& field)
{
    std::vector<std::pair<std::string, std::string>> variables;
    if (field == "-")
        return variables;
    for (const std::string& item : Split(field, ';'))
    {
        // Allows blanks after the ';': "a=int 1; b=int 2" gives the names "a" and "b", not " b".
        const std::string trimmed = item.substr(item.find_first_not_of(' '));
        const size_t equals = trimmed.find('=');
        variables.emplace_back(trimmed.substr(0, equals), trimmed.substr(equals + 1));
    }
    return variables;
}

TEST(ExpressionGolden, EveryTextGivesItsValueAndMessages)
{
    const std::vector<GoldenCase> cases = ReadGolden();
    // A file that cannot be opened yields no cases and the loop below would pass without checking
    // anything; this floor catches that.
    ASSERT_GT(cases.size(), 100u);
    for (const GoldenCase& c : cases)
    {
        SCOPED_TRACE("golden line " + std::to_string(c.line) + ": " + c.text);
        // The parser prints ambiguity reports to stdout. They are swallowed here, as only the
        // error text belongs to the table.
        testing::internal::CaptureStdout();
        const exprtest::Outcome out = exprtest::Run(c.text, ReadVariables(c.variables));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.messages, c.messages);
        if (c.value == "fail")
        {
            EXPECT_FALSE(out.parsed);
            // A refused text evaluates to the none value, whatever the parser built.
            EXPECT_TRUE(exprtest::SameValue(out.value, ExpressionValue())) << exprtest::Describe(out.value);
            continue;
        }
        EXPECT_TRUE(out.parsed);
        bool negativeNan = false;
        const ExpressionValue expected = exprtest::ReadValue(c.value, &negativeNan);
        // A NaN is not compared bit for bit: only the type, slot 0 and, for "-nan", the sign are
        // checked.
        const bool nan = c.value.find("nan") != std::string::npos;
        if (nan)
        {
            ASSERT_EQ(out.value.baseType, kExpressionTypeFloat);
            EXPECT_TRUE(std::isnan(out.value.GetFloat(0)));
            if (negativeNan)
            {
                EXPECT_TRUE(std::signbit(out.value.GetFloat(0)));
            }
            continue;
        }
        EXPECT_TRUE(exprtest::SameValue(out.value, expected))
            << "got " << exprtest::Describe(out.value) << ", expected " << exprtest::Describe(expected);
    }
}
} // namespace
