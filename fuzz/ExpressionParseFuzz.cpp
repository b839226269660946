// Expression texts as GPU program blobs carry them: the whole input is the
// text. Parse, then Evaluate twice against variable values drawn from a
// generator seeded by the text (every base type, one to four components, edge
// values among them). Properties: the two evaluations agree; and a text that
// parses with no message and reads no variable evaluates to the base type and
// count its tree announced.

#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/vulkan/expression/Expression.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
struct Random
{
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
};

uint32_t Component(Random& random)
{
    static const uint32_t kEdges[] = {0u, 1u, 0x80000000u, 0x7FFFFFFFu, 0x3F800000u, 0x7FC00000u, 0x7F800000u,
                                      0xFF800000u, 0xFFFFFFFFu, 2u};
    const uint32_t pick = random.Next();
    return pick % 3 == 0 ? random.Next() : kEdges[pick % (sizeof(kEdges) / sizeof(kEdges[0]))];
}

void FillValues(ExpressionVariableValues& values, const uint8_t* data, size_t size)
{
    Random random{0x9E3779B97F4A7C15ull ^ size};
    for (size_t i = 0; i < size; ++i)
        random.state = (random.state ^ data[i]) * 0x100000001B3ull + 1;
    for (size_t i = 0; i < values.size(); ++i)
    {
        ExpressionValue v;
        v.baseType = int32_t(random.Next() % 4);
        v.count = v.baseType == kExpressionTypeNone ? 0 : 1 + random.Next() % 4;
        for (uint32_t c = 0; c < v.count; ++c)
            v.slots[c] = v.baseType == kExpressionTypeBool ? random.Next() % 2 : Component(random);
        values[i] = v;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Expression expression(CoreString(reinterpret_cast<const char*>(data), CoreString::size_type(size)), kMemUtility);
    ExpressionVariableNames names(kMemString);
    CoreString messages(kMemString);
    const bool parsed = expression.Parse(names, &messages);

    ExpressionVariableValues first(names.size(), ExpressionValue(), kMemTempAlloc);
    FillValues(first, data, size);
    ExpressionVariableValues second(first);
    ExpressionValue a, b;
    expression.Evaluate(a, first);
    expression.Evaluate(b, second);
    FUZZ_CHECK(a.baseType == b.baseType && a.count == b.count && std::memcmp(a.slots, b.slots, sizeof(a.slots)) == 0);
    if (!parsed)
    {
        FUZZ_CHECK(a.baseType == kExpressionTypeNone && a.count == 0);
        return 0;
    }
    const ProgramNode* program = expression.GetParseContext().GetProgram();
    FUZZ_CHECK(program != nullptr);
    const ExpressionNode* last = program->GetResultStatement();
    FUZZ_CHECK(last != nullptr);
    if (messages.empty() && names.empty())
    {
        FUZZ_CHECK(a.baseType == last->GetBaseType());
        FUZZ_CHECK(a.count == last->GetCount());
    }
    return 0;
}

// expression_parse: every text of the expression suites' golden table (tab-separated, "\n" escaped),
// and the scanner's and parser's own texts.
void SeedExpressions(const std::filesystem::path& folder)
{
    std::ifstream golden(folder / ".." / "tests/Runtime/GfxDevice/vulkan/expression/data/expressions.golden");
    std::string line;
    for (int number = 1; std::getline(golden, line); ++number)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::string text = line.substr(0, line.find('\t'));
        for (size_t at; (at = text.find("\\n")) != std::string::npos;)
            text.replace(at, 2, "\n");
        FuzzSeed(folder, "expression_parse", ("golden-" + std::to_string(number)).c_str(), FuzzBytes(text));
    }
    const char* const kTexts[] = {
        "truex + TRUE",       "__a + _9 - a\r_ b", ".xyzwx a.xyzw.x", "1.5F 0.5f1 1. 99999999999",
        "( float) (float) x", "&&& !== <=> |",     "// note",         "vec2 ivec3 uvec3 bvec4 vec5 return",
        "t > 0.5 && q = 1.0", "u.x = t",           "v.xy 1",          "(float)v.x.x.x;",
    };
    int index = 0;
    for (const char* text : kTexts)
        FuzzSeed(folder, "expression_parse", ("text-" + std::to_string(index++)).c_str(), FuzzBytes(text));
    FuzzSeed(folder, "expression_parse", "long-identifier", FuzzBytes(std::string(200, 'q') + " + 1"));
    FuzzSeed(folder, "expression_parse", "deep-nesting",
             FuzzBytes(std::string(10000, '(') + "1" + std::string(10000, ')')));
    std::string casts;
    for (int i = 0; i < 300; ++i)
        casts += "(float)";
    FuzzSeed(folder, "expression_parse", "cast-chain", FuzzBytes(casts + "v.x"));
}
FUZZ_SEEDS(SeedExpressions)
