// Visibility expressions and presets of procedural materials, over a small
// material of named inputs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Procedural/ProceduralPresets.h"
#include "Runtime/Procedural/VisibleIf.h"
#include "tests/Runtime/Procedural/ProceduralTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using proceduraltest::ProceduralFixture;

SubstanceInput Input(const char* name, int32_t type, int32_t internalType, float x = 0, float y = 0, float z = 0)
{
    SubstanceInput input;
    input.name = name;
    input.type = type;
    input.internalType = internalType;
    input.value.scalar[0] = x;
    input.value.scalar[1] = y;
    input.value.scalar[2] = z;
    return input;
}

class ProceduralExpressionTest : public ProceduralFixture
{
protected:
    // a float 0.7, b boolean, c three floats, "$outputsize" two integers.
    ProceduralMaterial* Fixture(float b)
    {
        ProceduralMaterial* material = MakeMaterial("Mat", 0, false);
        std::vector<SubstanceInput>& inputs = material->GetData().inputs;
        inputs.push_back(Input("a", kProceduralFloat, kSubstanceInputFloat, 0.7f));
        inputs.push_back(Input("b", kProceduralBoolean, kSubstanceInputInteger, b));
        inputs.push_back(Input("c", 3, kSubstanceInputFloat3, 1, 2, 3));
        inputs.push_back(Input("$outputsize", 5, kSubstanceInputInteger2, 8, 9));
        // The last input pushed is "$outputsize", so it can also be reached as input.Size, without
        // brackets and quotes.
        inputs.back().label = "Size";
        return material;
    }
    bool Visible(ProceduralMaterial& material, const char* expression)
    {
        material.GetData().inputs[0].visibleIf = expression;
        return IsProceduralPropertyVisible(material, "a");
    }
};

// One expression with the value of input b and the answer expected for input a. An expression that
// fails answers visible, so a mistake in it leaves the input in sight.
struct ExpressionCase
{
    const char* expression;
    float b;
    bool visible;
    // A text the log must hold (empty: no message).
    const char* message;
};

// In the error cases !!input.b fails because the first ! is applied as soon as the second arrives,
// before an operand is there; brackets around the inner !input.b give it one. In truex the word
// true is read first and the x is left over. Two numbers without an operator leave two results
// where one is wanted.
TEST_F(ProceduralExpressionTest, ExpressionsEvaluateAndErrorsAnswerVisible)
{
    // Input a is 0.7, so -input.a is less than 2 but not above -0.5. A minus after a number
    // subtracts and one after an operator is a sign: 3 -1 is 2, 3 - -1 is 4. Division groups from
    // the left, 8 / 2 / 2 = 4 / 2 = 2, where the other way would give 8. Dividing by zero is no
    // error and counts as above 1000. An input of two numbers named without a component stands for
    // its first, here 8. A missing input acts as true, so input.missing && input.b follows b.
    const ExpressionCase cases[] = {
        {"input.a > 0.5 && !input.b", 0, true, ""},
        {"input.a > 0.5 && !input.b", 1, false, ""},
        {"-input.a < 2", 0, true, ""},
        {"-input.a > -0.5", 0, false, ""},
        {"3 -1 == 2", 0, true, ""},
        {"3 - -1 == 4", 0, true, ""},
        {"3 - -1 == 2", 0, false, ""},
        {"2 + 3 * 4 == 14", 0, true, ""},
        {"(2 + 3) * 4 == 20", 0, true, ""},
        {"8 / 2 / 2 == 2", 0, true, ""},
        {"1 / 0 > 1000", 0, true, ""},
        {"input[\"$outputsize\"].y == 9", 0, true, ""},
        {"input[\"$outputsize\"] == 8", 0, true, ""},
        {"input.Size.y == 9", 0, true, ""},
        {"input.c.z == 3 && input.c.x == 1", 0, true, ""},
        {"input.c.w == 3", 1, true, "component w does not exist for input c."},
        {"input.missing && input.b", 0, false, ""},
        {"input.missing && input.b", 1, true, ""},
        {"(input.a == 1", 1, true, "unrecognized operand during RPN evaluation."},
        {"input.a == 1)", 1, true, "mismatched parentheses."},
        {"1 2", 1, true, "too many operands left in the stack"},
        {"&&", 1, true, "not enough operands during RPN evaluation."},
        {"!!input.b", 1, true, "not enough operands during RPN evaluation."},
        {"!(!input.b)", 1, true, ""},
        {"!(!input.b)", 0, false, ""},
        {"[input.b || false]", 0, false, ""},
        {"true", 0, true, ""},
        {"  true  ", 0, true, ""},
        {"false", 0, false, ""},
        {"truex", 0, true, "unrecognized token at the end of the visibleIf expression: x"},
        {"+1 >= 1 && 1 <= 1 && 1 != 2", 0, true, ""},
        {"()", 0, true, ""},
        {"!", 0, true, "not enough operands during RPN evaluation."},
    };
    for (const ExpressionCase& c : cases)
    {
        SCOPED_TRACE(c.expression);
        ProceduralMaterial* material = Fixture(c.b);
        LogCapture log;
        EXPECT_EQ(c.visible, Visible(*material, c.expression));
        // With no message expected the whole log must be empty. Its first entry is read only when
        // that check has failed, so front() is not called on an empty log.
        if (c.message[0] == '\0')
            EXPECT_TRUE(log.Get().empty()) << log.Get().front();
        else
            EXPECT_EQ(1, log.Count(std::string("ProceduralInput VisibleIf evaluator error: ") + c.message));
        DestroyMaterial(material);
    }
}

TEST_F(ProceduralExpressionTest, MissingInputsAndEmptyExpressionsAreVisible)
{
    ProceduralMaterial* material = Fixture(1);
    LogCapture log;
    EXPECT_TRUE(IsProceduralPropertyVisible(*material, "nothing"));
    ASSERT_EQ(1u, log.Logs().size());
    EXPECT_EQ(kLogTypeWarning, log.Logs()[0].type);
    EXPECT_EQ(1, log.Count("ProceduralMaterial Mat does not have an input named or labeled 'nothing'."));
    // An empty expression sets no condition: the input is visible, and the log stays at its one
    // entry.
    EXPECT_TRUE(Visible(*material, ""));
    EXPECT_EQ(1u, log.Logs().size());
}

TEST_F(ProceduralExpressionTest, LongNamesAreCutByTheScanner)
{
    ProceduralMaterial* material = Fixture(0);
    // 127 characters reach the look-up; the rest is an unknown token.
    const std::string name(200, 'n');
    // Input b gets the shortened name, so the cut look-up finds it and only the 200 - 127 = 73
    // characters left over cause the error.
    material->GetData().inputs[1].name = std::string(127, 'n').c_str();
    LogCapture log;
    const VisibleIfSequence sequence = ParseVisibleIf(("input." + name).c_str(), *material);
    EXPECT_TRUE(sequence.empty());
    EXPECT_EQ(1, log.Count("unrecognized token at the end of the visibleIf expression: " + std::string(73, 'n')));
    const VisibleIfSequence exact = ParseVisibleIf(("input." + std::string(127, 'n')).c_str(), *material);
    ASSERT_EQ(1u, exact.size());
    // The entry points at the material's own input and holds no copy, so the inputs must stay in
    // place while the sequence is in use.
    EXPECT_EQ(&material->GetData().inputs[1], exact[0].input);
}

TEST_F(ProceduralExpressionTest, SignsAfterOperatorsAreUnaryAndEveryOperatorAssociatesLeft)
{
    ProceduralMaterial* material = Fixture(0);
    const VisibleIfSequence sequence = ParseVisibleIf("3 - -1", *material);
    // The order is postfix: 3, 1, negate, subtract. Negate turns 1 into -1, then 3 - (-1) gives 4.
    ASSERT_EQ(4u, sequence.size());
    EXPECT_EQ(kVisibleIfNumber, sequence[0].kind);
    EXPECT_EQ(kVisibleIfNumber, sequence[1].kind);
    EXPECT_EQ(kVisibleIfNegate, sequence[2].code);
    EXPECT_EQ(kVisibleIfSubtract, sequence[3].code);
    const VisibleIfSequence nots = ParseVisibleIf("!!true", *material);
    // Grouping from the left sends the first ! out ahead of its operand, as !, true, !. Evaluating
    // this runs out of operands at the first entry.
    ASSERT_EQ(3u, nots.size());
    EXPECT_EQ(kVisibleIfOperator, nots[0].kind);
    EXPECT_EQ(kVisibleIfBoolean, nots[1].kind);
}

// ---------------------------------------------------------------------------
// Presets

class ProceduralPresetTest : public ProceduralFixture
{
protected:
    ProceduralMaterial* MakePresetMaterial(const char* name, int32_t aType)
    {
        ProceduralMaterial* material = MakeMaterial(name, 0, false);
        std::vector<SubstanceInput>& inputs = material->GetData().inputs;
        inputs.push_back(Input("a", kProceduralFloat, aType, 0.5f));
        inputs.back().internalIdentifier = 7;
        inputs.push_back(Input("b", 5, kSubstanceInputInteger2, 3.7f, -2.2f));
        inputs.back().internalIdentifier = 8;
        return material;
    }
    static bool Apply(ProceduralMaterial& material, const std::string& text)
    {
        return material.SetPreset(text.data(), text.size());
    }
};

TEST_F(ProceduralPresetTest, WritesTheFixedLayout)
{
    ProceduralMaterial* material = MakePresetMaterial("Mat", kSubstanceInputFloat);
    material->GetData().inputs.push_back(Input("img", kProceduralTexture, kSubstanceInputImage, 1));
    // The type number follows the internal type: 0 for the float, 8 for two integers, 5 for the
    // image. Integers are cut towards zero, 3.7 to 3 and -2.2 to -2. The image is listed with an
    // empty value although its first component is 1.
    EXPECT_STREQ("<sbspresets formatversion=\"1.0\" count=\"1\">\n"
                 " <sbspreset pkgurl=\"pkg://Mat/Mat\" description=\"Exported from Orvex\" label=\"orvex\">\n"
                 " <presetinput identifier=\"a\" uid=\"7\" type=\"0\" value=\"0.500000\"/>\n"
                 " <presetinput identifier=\"b\" uid=\"8\" type=\"8\" value=\"3,-2\"/>\n"
                 " <presetinput identifier=\"img\" uid=\"0\" type=\"5\" value=\"\"/>\n"
                 " </sbspreset>\n"
                 "</sbspresets>\n",
                 material->GetPreset().c_str());
}

TEST_F(ProceduralPresetTest, AppliesMatchingLinesAndSkipsTheRest)
{
    ProceduralMaterial* source = MakePresetMaterial("Mat", kSubstanceInputFloat);
    // Input a is an integer here and a float in the source, so its line does not match and the 2
    // set below stays.
    ProceduralMaterial* target = MakePresetMaterial("Other", kSubstanceInputInteger);
    target->GetData().inputs[0].value.scalar[0] = 2;
    target->GetData().inputs[1].value.scalar[0] = 0;
    target->GetData().inputs[1].value.scalar[1] = 0;
    const int before = target->GetProcessingCount();
    EXPECT_TRUE(Apply(*target, source->GetPreset().c_str()));
    EXPECT_EQ(2.0f, target->GetData().inputs[0].value.scalar[0]);
    EXPECT_EQ(3.0f, target->GetData().inputs[1].value.scalar[0]);
    // The integer setter rounds half up: -2 becomes -1.
    EXPECT_EQ(-1.0f, target->GetData().inputs[1].value.scalar[1]);
    // One job is queued for the whole preset, not one per input.
    EXPECT_EQ(before + 1, target->GetProcessingCount());
    Pump();
}

TEST_F(ProceduralPresetTest, LineRulesPerInput)
{
    ProceduralMaterial* material = MakeMaterial("Mat", 0, false);
    std::vector<SubstanceInput>& inputs = material->GetData().inputs;
    inputs.push_back(Input("$outputsize", 5, kSubstanceInputInteger2, 8, 8));
    inputs.push_back(Input("$randomseed", 6, kSubstanceInputInteger, 0));
    inputs.push_back(Input("v", 3, kSubstanceInputFloat3, 9, 9, 9));
    inputs.push_back(Input("f", kProceduralFloat, kSubstanceInputFloat, 0));
    inputs.back().label = "Friendly";
    const std::string head = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    // Each case gives a line, the index of the input it aims at and the components expected
    // afterwards. "$outputsize" keeps its 8, 8, while "$randomseed" takes 12. An empty part counts
    // as 0 and so does text that is no number: 1,,2 gives 1, 0, 2 and x,y,4 gives 0, 0, 4. Two
    // values for three components, another type number, an identifier without quotes or another
    // tag leave the input as it was. A label works in place of the name.
    struct LineCase
    {
        const char* line;
        size_t input;
        float expected[3];
    } cases[] = {
        {" <presetinput identifier=\"$outputsize\" type=\"8\" value=\"5,5\"/>", 0, {8, 8, 0}},
        {" <presetinput identifier=\"$randomseed\" type=\"4\" value=\"12\"/>", 1, {12, 0, 0}},
        {" <presetinput identifier=\"v\" type=\"2\" value=\"1,,2\"/>", 2, {1, 0, 2}},
        {" <presetinput identifier=\"v\" type=\"2\" value=\"1,2\"/>", 2, {9, 9, 9}},
        {" <presetinput identifier=\"v\" type=\"1\" value=\"1,2,3\"/>", 2, {9, 9, 9}},
        {" <presetinput identifier=v type=\"2\" value=\"1,2,3\"/>", 2, {9, 9, 9}},
        {" <presetinput identifier=\"v\" type=\"2\" value=\"x,y,4\"/>", 2, {0, 0, 4}},
        {" <presetinput identifier=\"Friendly\" type=\"0\" value=\"0.25\"/>", 3, {0.25f, 0, 0}},
        {" <other identifier=\"f\" type=\"0\" value=\"0.25\"/>", 3, {0, 0, 0}},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The cases share one material, so the values go back to their start before each line.
        inputs[0].value.scalar[0] = inputs[0].value.scalar[1] = 8;
        inputs[1].value.scalar[0] = 0;
        inputs[2].value.scalar[0] = inputs[2].value.scalar[1] = inputs[2].value.scalar[2] = 9;
        inputs[3].value.scalar[0] = 0;
        // The previous case's render found no package.
        material->SetFlags(material->GetFlags() & ~kProceduralInvalid);
        // A refused line does not make the preset fail: the answer is true in each case.
        EXPECT_TRUE(Apply(*material, head + c.line + "\n </sbspreset>\n"));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.expected[k], inputs[c.input].value.scalar[k]);
        Pump();
    }
}

TEST_F(ProceduralPresetTest, TextsThatAreNotPresetsChangeNothing)
{
    ProceduralMaterial* material = MakePresetMaterial("Mat", kSubstanceInputFloat);
    // In turn: an empty text, a first line without the format version, and a version that comes
    // only in the second line because the text starts with a line break.
    const std::string texts[] = {
        "",
        "<sbspresets count=\"1\">\n <presetinput identifier=\"a\" type=\"0\" value=\"0.9\"/>\n",
        "\n<sbspresets formatversion=\"1.0\">\n <presetinput identifier=\"a\" type=\"0\" value=\"0.9\"/>\n",
    };
    for (const std::string& text : texts)
    {
        EXPECT_FALSE(Apply(*material, text));
        EXPECT_EQ(0.5f, material->GetData().inputs[0].value.scalar[0]);
        EXPECT_EQ(0, material->GetProcessingCount());
    }
    // Lines after the end of the preset are not read.
    EXPECT_TRUE(Apply(*material, "formatversion=\"1.0\"\n</sbspreset>\n <presetinput identifier=\"a\" type=\"0\" "
                                 "value=\"0.9\"/>\n"));
    // The version on the first line was enough for a true answer, but the input line comes after
    // the closing tag.
    EXPECT_EQ(0.5f, material->GetData().inputs[0].value.scalar[0]);
    Pump();
}

// Static storage lets a hook without captures reach the list. It outlives the test, which is why
// it is cleared before use.
std::vector<std::string>& RaisedFrozenErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

TEST_F(ProceduralPresetTest, AFrozenMaterialRefusesPresetsUnderTheirOwnName)
{
    ProceduralMaterial* material = MakePresetMaterial("Mat", kSubstanceInputFloat);
    const std::string text = material->GetPreset().c_str();
    material->SetFlags(material->GetFlags() | kProceduralFrozen);
    RaisedFrozenErrors().clear();
    SetProceduralFrozenErrorHook([](const char* message) { RaisedFrozenErrors().push_back(message); });
    EXPECT_FALSE(Apply(*material, text));
    // Removed before the checks: an ASSERT that fails leaves the test at once and would leave the
    // hook set.
    SetProceduralFrozenErrorHook(nullptr);
    ASSERT_EQ(1u, RaisedFrozenErrors().size());
    EXPECT_EQ("ProceduralMaterial Mat has been frozen with FreezeAndReleaseSourceData() and SetPreset() cannot be "
              "used anymore.",
              RaisedFrozenErrors()[0]);
    EXPECT_EQ(0, material->GetProcessingCount());
    // Reading the preset is no setter.
    EXPECT_EQ(text, material->GetPreset().c_str());
}

TEST_F(ProceduralPresetTest, AnInvalidMaterialQueuesNothingThatAWaitWouldHangOn)
{
    ProceduralMaterial* material = MakePresetMaterial("Mat", kSubstanceInputFloat);
    material->SetFlags(material->GetFlags() | kProceduralInvalid);
    // The answer is true, yet no job is queued, so the rebuild below has nothing to wait for.
    EXPECT_TRUE(Apply(*material, material->GetPreset().c_str()));
    EXPECT_EQ(0, material->GetProcessingCount());
    material->RebuildTexturesImmediately();
    EXPECT_EQ(0, material->GetProcessingCount());
}

TEST(ProceduralPresetText, LinesAndAttributes)
{
    const std::string text = "one\n\ntwo";
    size_t position = 0;
    // An empty line comes back as an empty text, so the end shows only in the position, which
    // reaches 8, the length of the text.
    EXPECT_EQ("one", ReadPresetLine(text.data(), text.size(), position));
    EXPECT_EQ("", ReadPresetLine(text.data(), text.size(), position));
    EXPECT_EQ("two", ReadPresetLine(text.data(), text.size(), position));
    EXPECT_EQ(text.size(), position);
    std::vector<std::string> values;
    // An empty part between commas counts, one after the last comma does not, and the first of two
    // equal attributes is used. The value needs its opening quote, while a missing closing quote
    // lets it run to the end of the text.
    EXPECT_EQ(3u, ReadPresetAttribute("x value=\"1,,2\"", "value", values));
    EXPECT_EQ("", values[1]);
    EXPECT_EQ(1u, ReadPresetAttribute("value=\"1,\" value=\"5\"", "value", values));
    EXPECT_EQ("1", values[0]);
    EXPECT_EQ(0u, ReadPresetAttribute("value=\"", "value", values));
    EXPECT_EQ(0u, ReadPresetAttribute("value=1", "value", values));
    EXPECT_EQ(1u, ReadPresetAttribute("value=\"7", "value", values));
    EXPECT_EQ(0u, ReadPresetAttribute("value=\"\"", "value", values));
}
} // namespace
